#pragma once
// The "XM to glTF" and "glTF to XM" directions: their loads, as rows of the
// direction table (convert/Directions.h) use them.

#include <memory>
#include <string>
#include <vector>

#include "convert/Directions.h"
#include "convert/ObjectChoice.h"
#include "gltf/GltfDocument.h"

namespace meshferry {

// Loads the XM file at Path to be written as a .glb, or with
// TJobOptions::SeparateGltf as a .gltf with its .bin (the companion).
std::unique_ptr<TLoadedSource> LoadXmForGltf(const std::string& Path, TRecordHome Home, const TJobOptions& Options);

// Loads the glTF file at Path (.glb or .gltf) to write the objects
// TJobOptions::Object chooses as an XM file. An object the user chose must
// be there for the load to succeed.
std::unique_ptr<TLoadedSource> LoadGltfSource(const std::string& Path, TRecordHome Home, const TJobOptions& Options);

// The file's objects as the chooser lists them, and how its messages name
// them: "object 1 \"Ship\"", "the scene has 3 objects; ...".
std::vector<TChoosable> GltfChoosables(const TGltfDocument& Document);
TChoiceWords GltfChoiceWords();

}  // namespace meshferry
