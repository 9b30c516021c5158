// The one unit that compiles tinygltf. It reads the JSON and the buffers and
// nothing else: no image decoding (images are taken out of the document
// before it parses, see GltfLoad.cpp), no file system of its own (every file
// it asks for comes through our callbacks), and no Draco of its own (its
// Draco path indexes buffer views unchecked; GltfDraco.cpp decodes with
// bounds checked).
#define TINYGLTF_IMPLEMENTATION
// Its writer (never called) needs the streams its NO_FS form leaves out.
#include <fstream>

#include "gltf/GltfModel.h"
