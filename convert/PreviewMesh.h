#pragma once
// What the window's preview shows of a file: the mesh that converting it
// to XM with the run's object choice would carry (an XM file's own mesh),
// the file's objects and which of them that choice takes, and the axis that
// points up in the file's world. A file that reads but whose mesh the
// conversion would refuse (more vertices than an XM file holds, say) still
// shows its geometry, with the conversion's reason beside it. Read into
// records of its own: it never touches CurrentMesh or CurrentDocument.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/JobOptions.h"
#include "convert/ObjectChoice.h"
#include "platform/Executor.h"
#include "xm/XmMesh.h"

namespace meshferry {

class TASEFile;

// Which of the file's axes is up: Y for XM, glTF and OBJ (their own
// conventions) and for the ASE scenes our XM to ASE direction writes; Z for
// ASE scenes an editor exported (3ds Max is Z up).
enum class TUpAxis { Y, Z };

// Triangles over positions, without the XM file's limits; TexCoords is
// empty or holds one pair per position.
struct TShownMesh {
  std::vector<std::array<float, 3>> Positions;
  std::vector<std::array<float, 2>> TexCoords;
  std::vector<std::array<std::uint32_t, 3>> Triangles;
};

struct TPreviewContent {
  TShownMesh Mesh;
  TUpAxis Up = TUpAxis::Y;
  // The file's objects (none for an XM file) and the numbers of those shown.
  std::vector<TChoosable> Objects;
  std::vector<std::size_t> Shown;
  // Why converting would fail although the file reads; the mesh shown is
  // then the file's geometry as read. Empty when it converts.
  std::string Refusal;
  // The file cannot be read, or has nothing to show: the message, and no
  // mesh. (A glTF file whose geometry would take more memory than its data
  // could need keeps the conversion's reason in Refusal beside it.)
  std::string Failure;
};

// Never raises for a file's faults: they become Failure or Refusal. An ASE
// or OBJ file is read on Executor's threads.
TPreviewContent ReadPreview(const std::string& Path, const TObjectChoice& Choice = {},
                            TExecutor& Executor = SerialExecutor());

// The triangles of an XM mesh; those naming a vertex it does not have are
// left out.
TShownMesh ShownMeshOf(const xmmesh& Mesh);

TUpAxis UpAxisOf(const TASEFile& Document);

}  // namespace meshferry
