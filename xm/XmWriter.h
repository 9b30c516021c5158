#pragma once
#include <memory>
#include <string>

#include "platform/File.h"
#include "xm/XmMesh.h"

namespace meshferry {

// How the vertex records and indices go out: as they lie in memory, the
// arrays whole, where that is already the file's layout (a little-endian
// machine); else, and always with FieldByField, each field stored
// byte by byte. The bytes are the same; the tests compare the two.
enum class TXmCopy { Whole, FieldByField };

// Writes the bytes of Mesh as an XM file: the header as it stands, the
// vertex array its stride selects (VertexCount records) and IndexCount
// indices. A mesh whose arrays are shorter than its header says is refused.
void WriteXm(TBufferedOutput& Out, const xmmesh& Mesh, TXmCopy Copy = TXmCopy::Whole);

// Writes Mesh as an XM file at Path, replacing a file there as Question
// allows (by default it does); false when a file there was kept. The file
// appears whole or not at all. Failures: "Cannot create file
// \"<path>\". <reason>" when it cannot be created, the in/out texts
// ("Disk full", ...) when a write fails.
bool WriteXmFile(const std::string& Path, const xmmesh& Mesh, const TReplaceQuestion& Question = {});

// The file made for Path but not yet put in place (CommitFile does that).
std::unique_ptr<TAtomicOutputFile> MakeXmFile(const TOutputPath& Path, const xmmesh& Mesh);

}  // namespace meshferry
