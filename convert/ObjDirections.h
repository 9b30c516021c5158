#pragma once
// The "XM to OBJ" and "OBJ to XM" directions: their loads, as rows of the
// direction table (convert/Directions.h) use them.

#include <memory>
#include <string>
#include <vector>

#include "convert/Directions.h"
#include "convert/ObjectChoice.h"
#include "obj/ObjDocument.h"

namespace meshferry {

// Loads the XM file at Path to be written as OBJ text, its one object named
// after the output file.
std::unique_ptr<TLoadedSource> LoadXmForObj(const std::string& Path, TRecordHome Home, const TJobOptions& Options);

// Loads the OBJ file at Path to write the objects TJobOptions::Object
// chooses as an XM file. An object the user chose must be there for the
// load to succeed.
std::unique_ptr<TLoadedSource> LoadObjSource(const std::string& Path, TRecordHome Home, const TJobOptions& Options);

// The file's objects as the chooser lists them, and how its messages name
// them: "object 1 \"Rock\"", "the file has 3 objects; ...".
std::vector<TChoosable> ObjChoosables(const TObjDocument& Document);
TChoiceWords ObjChoiceWords();

}  // namespace meshferry
