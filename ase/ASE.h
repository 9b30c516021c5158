#pragma once
// The ASE document: the root of the tree that one ASE file parses into.
//
//   TASEFile Document;
//   Document.LoadFromFile("ship.ase");
//   const TASEMesh* Mesh = Document.GeomObject(0).Mesh.get();
//
// The document owns the whole tree. A failed load raises and leaves every
// record read so far in place, the one that failed included, partly filled;
// destroying the document releases all of it.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ase/ASEGeomObject.h"
#include "ase/ASEMaterial.h"
#include "ase/ASEMesh.h"
#include "ase/ASERecords.h"
#include "ase/TokenStream.h"

namespace meshferry {

// *3DSMAX_ASCIIEXPORT: the token after it, neither converted nor judged.
class TASEHeader {
 public:
  std::string Version;

  void Parse(TTokenStream& Stream);
};

// *COMMENT: the comment's words without the quotes. Its first token must
// begin with a double quote.
class TASEComment {
 public:
  std::string Text;

  void Parse(TTokenStream& Stream);
};

// *GROUP: a quoted name, then a block of geometry objects.
class TASEGroup {
 public:
  std::string Name;
  std::vector<std::unique_ptr<TASEGeomObject>> GeomObjects;

  void Parse(TTokenStream& Stream);
};

class TASEFile {
 public:
  // A later header, scene or material list replaces the earlier one; the
  // arrays keep file order. Objects inside groups are only in their group.
  std::unique_ptr<TASEHeader> Header;
  std::vector<std::unique_ptr<TASEComment>> Comments;
  std::unique_ptr<TASEScene> Scene;
  std::unique_ptr<TASEMaterialList> MaterialList;
  std::vector<std::unique_ptr<TASEGeomObject>> GeomObjects;
  std::vector<std::unique_ptr<TASEGroup>> Groups;
  // The encoding the text was read from.
  TTextEncoding Encoding = TTextEncoding::EightBit;
  // *GEOMOBJECT blocks the parse passed over because they stand inside a
  // block that holds no objects (a *SCENE, a material list). Counted only
  // when the document has no top-level object, the one case a message needs.
  std::size_t PassedOverGeomObjects = 0;

  // Reads the named file and parses it into this document, which is not
  // emptied first. The text lives only for this call. Options say how the
  // read runs, Limits what it allows a file; the document and every message
  // are the same whatever the options.
  void LoadFromFile(const std::string& FileName, const TReadOptions& Options = {}, const TReadLimits& Limits = {});
  // The same over bytes in memory (tests, fuzzing); Bytes need not outlive the call.
  void LoadFromBytes(std::string_view Bytes, const TReadOptions& Options = {}, const TReadLimits& Limits = {});
  // The top-level parse, to the end of the text.
  void Parse(TTokenStream& Stream);

 private:
  // LoadFromFile over a mapping of a large file, into an empty document:
  // false, with nothing changed, when the file is not mapped, or changed
  // while it was parsed and must be read instead.
  bool LoadFromMapping(const std::string& FileName, const TReadOptions& Options, const TReadLimits& Limits);

 public:

  // The top-level geometry object at Index, counted from 0 in file order.
  // Outside GeomObjects: an error saying the file has no object there.
  TASEGeomObject& GeomObject(std::ptrdiff_t Index) const;
};

// One geometry object of a document as a user counts them: every object,
// those inside groups included, numbered from 0 in file order.
struct TGeomObjectEntry {
  std::size_t Number = 0;
  const TASEGeomObject* Object = nullptr;
  // The group the object stands in; none for a top-level object.
  const TASEGroup* Group = nullptr;
};

// Where the geometry objects of a document without top-level ones are, in
// words that finish "The file has no geometry object ...: ": "it has no
// *GEOMOBJECT block", or how many stand inside groups and how many inside
// blocks that hold none.
std::string WhereGeomObjectsAre(const TASEFile& Document);

// All geometry objects of Document in file order. Objects that were not read
// from a text keep the document's order: top level first, then each group.
std::vector<TGeomObjectEntry> ListGeomObjects(const TASEFile& Document);

}  // namespace meshferry
