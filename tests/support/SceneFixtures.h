/*
 * Holds scene text as constants and joins them into complete ASCII export files. Each object
 * constant is a closed top-level block that ends in a newline, so SceneOf can put them after the
 * head in any choice and order without separators. The objects differ in form: the floor has a
 * transform and no texture vertices, the crate sits one level deeper inside a group and has
 * texture faces, and the pole has no transform and lists its face corners as 2, 1, 0. The counts
 * written in each mesh agree with the lists below them, so a vertex or face added to a list needs
 * its count raised too.
 */
#pragma once
// A small 3ds Max style scene of three geometry objects, made by hand for
// the tests: "Floor" and "Pole" at the top level, the textured "Crate" in the
// group "Props" between them. Every number is chosen so the XM bytes can be
// written out by hand.

#include <initializer_list>
#include <string>
#include <string_view>

namespace meshferry::testing {

// The head carries everything that comes before the objects, including the closing braces of its
// own blocks. Its one material has index 0, the number that the crate's MATERIAL_REF names, so
// removing or renumbering it would leave that reference pointing at nothing. Tabs, quotes and
// backslashes are escaped for C++: the bitmap path has single backslashes in the actual text.
inline constexpr std::string_view kSceneHead =
    "*3DSMAX_ASCIIEXPORT\t200\n"
    "*COMMENT \"AsciiExport Version  2,00 - Tue Dec 22 06:00:00 2026\"\n"
    "*SCENE {\n"
    "\t*SCENE_FILENAME \"yard.max\"\n"
    "\t*SCENE_FIRSTFRAME 0\n"
    "\t*SCENE_LASTFRAME 100\n"
    "\t*SCENE_FRAMESPEED 30\n"
    "\t*SCENE_TICKSPERFRAME 160\n"
    "\t*SCENE_BACKGROUND_STATIC 0.0000\t0.0000\t0.0000\n"
    "\t*SCENE_AMBIENT_STATIC 0.0431\t0.0431\t0.0431\n"
    "}\n"
    "*MATERIAL_LIST {\n"
    "\t*MATERIAL_COUNT 1\n"
    "\t*MATERIAL 0 {\n"
    "\t\t*MATERIAL_NAME \"Crate Wood\"\n"
    "\t\t*MATERIAL_CLASS \"Standard\"\n"
    "\t\t*MAP_DIFFUSE {\n"
    "\t\t\t*MAP_NAME \"Map #1\"\n"
    "\t\t\t*BITMAP \"C:\\maps\\crate.tga\"\n"
    "\t\t}\n"
    "\t}\n"
    "}\n";

// Vertices (-10, -10, 0), (10, -10, 0), (10, 10, 0); face 0 1 2.
inline constexpr std::string_view kFloorObject =
    "*GEOMOBJECT {\n"
    "\t*NODE_NAME \"Floor\"\n"
    "\t*NODE_TM {\n"
    "\t\t*NODE_NAME \"Floor\"\n"
    "\t\t*INHERIT_POS 0 0 0\n"
    "\t\t*TM_ROW0 1.0000\t0.0000\t0.0000\n"
    "\t\t*TM_ROW1 0.0000\t1.0000\t0.0000\n"
    "\t\t*TM_ROW2 0.0000\t0.0000\t1.0000\n"
    "\t\t*TM_ROW3 0.0000\t0.0000\t0.0000\n"
    "\t\t*TM_POS 0.0000\t0.0000\t0.0000\n"
    "\t}\n"
    "\t*MESH {\n"
    "\t\t*TIMEVALUE 0\n"
    "\t\t*MESH_NUMVERTEX 3\n"
    "\t\t*MESH_NUMFACES 1\n"
    "\t\t*MESH_VERTEX_LIST {\n"
    "\t\t\t*MESH_VERTEX    0\t-10.0000\t-10.0000\t0.0000\n"
    "\t\t\t*MESH_VERTEX    1\t10.0000\t-10.0000\t0.0000\n"
    "\t\t\t*MESH_VERTEX    2\t10.0000\t10.0000\t0.0000\n"
    "\t\t}\n"
    "\t\t*MESH_FACE_LIST {\n"
    "\t\t\t*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0\n"
    "\t\t}\n"
    "\t}\n"
    "\t*PROP_MOTIONBLUR 0\n"
    "\t*PROP_CASTSHADOW 1\n"
    "\t*PROP_RECVSHADOW 1\n"
    "}\n";

// Vertices (1, 2, 3), (4, 5, 6), (7, 8, 9.5) with texture vertices
// (0.25, 0.5), (0.75, 0.5), (0.5, 1); face and texture face 0 1 2.
inline constexpr std::string_view kCrateGroup =
    "*GROUP \"Props\" {\n"
    "\t*NODE_NAME \"Props\"\n"
    "\t*NODE_TM {\n"
    "\t\t*NODE_NAME \"Props\"\n"
    "\t\t*TM_POS 4.0000\t5.0000\t6.0000\n"
    "\t}\n"
    "\t*GEOMOBJECT {\n"
    "\t\t*NODE_NAME \"Crate\"\n"
    "\t\t*NODE_TM {\n"
    "\t\t\t*NODE_NAME \"Crate\"\n"
    "\t\t\t*TM_POS 4.0000\t5.0000\t6.0000\n"
    "\t\t}\n"
    "\t\t*MESH {\n"
    "\t\t\t*TIMEVALUE 0\n"
    "\t\t\t*MESH_NUMVERTEX 3\n"
    "\t\t\t*MESH_NUMFACES 1\n"
    "\t\t\t*MESH_VERTEX_LIST {\n"
    "\t\t\t\t*MESH_VERTEX    0\t1.0000\t2.0000\t3.0000\n"
    "\t\t\t\t*MESH_VERTEX    1\t4.0000\t5.0000\t6.0000\n"
    "\t\t\t\t*MESH_VERTEX    2\t7.0000\t8.0000\t9.5000\n"
    "\t\t\t}\n"
    "\t\t\t*MESH_FACE_LIST {\n"
    "\t\t\t\t*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    1\t *MESH_SMOOTHING 2 \t*MESH_MTLID 0\n"
    "\t\t\t}\n"
    "\t\t\t*MESH_NUMTVERTEX 3\n"
    "\t\t\t*MESH_TVERTLIST {\n"
    "\t\t\t\t*MESH_TVERT 0\t0.2500\t0.5000\t0.0000\n"
    "\t\t\t\t*MESH_TVERT 1\t0.7500\t0.5000\t0.0000\n"
    "\t\t\t\t*MESH_TVERT 2\t0.5000\t1.0000\t0.0000\n"
    "\t\t\t}\n"
    "\t\t\t*MESH_NUMTVFACES 1\n"
    "\t\t\t*MESH_TFACELIST {\n"
    "\t\t\t\t*MESH_TFACE 0\t0\t1\t2\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t\t*MATERIAL_REF 0\n"
    "\t}\n"
    "}\n";

// Vertices (0, 0, 0), (0, 0, 20), (1, 0, 20); face 2 1 0.
inline constexpr std::string_view kPoleObject =
    "*GEOMOBJECT {\n"
    "\t*NODE_NAME \"Pole\"\n"
    "\t*MESH {\n"
    "\t\t*MESH_NUMVERTEX 3\n"
    "\t\t*MESH_NUMFACES 1\n"
    "\t\t*MESH_VERTEX_LIST {\n"
    "\t\t\t*MESH_VERTEX    0\t0.0000\t0.0000\t0.0000\n"
    "\t\t\t*MESH_VERTEX    1\t0.0000\t0.0000\t20.0000\n"
    "\t\t\t*MESH_VERTEX    2\t1.0000\t0.0000\t20.0000\n"
    "\t\t}\n"
    "\t\t*MESH_FACE_LIST {\n"
    "\t\t\t*MESH_FACE    0:    A:    2 B:    1 C:    0 AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0\n"
    "\t\t}\n"
    "\t}\n"
    "}\n";

// Objects appear in the text in the order of the list, and one given twice appears twice. An empty
// list gives the head alone, a scene without geometry. The views are read only during the call and
// the result owns its text, so pieces built by a test need not outlive it.
inline std::string SceneOf(std::initializer_list<std::string_view> Objects) {
  // The copy has to be spelled out, since a string_view doesn't convert to a string implicitly.
  std::string Text(kSceneHead);
  for (std::string_view Object : Objects) Text += Object;
  return Text;
}

// Floor, then Crate in its group, then Pole.
inline std::string ThreeObjectScene() { return SceneOf({kFloorObject, kCrateGroup, kPoleObject}); }

}  // namespace meshferry::testing
