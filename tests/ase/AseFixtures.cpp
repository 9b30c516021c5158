/*
 * Supplies two ASE scene texts as fixed test data. One is a minimal scene of a single triangle,
 * joined from separate lines with CR LF endings and returned as a new string on each call. The
 * other is a larger scene with materials, a group, vertex colours, normals and animation, kept as
 * one raw literal with plain line feeds and returned as a view. Between them they differ in line
 * endings, in tabs or blanks between numbers, and in the case of keywords.
 */
#include "AseTestSupport.h"

#include <initializer_list>

namespace meshferry::testing {

namespace {

// Ends each line, the last one included, with CR LF: "a" and "b" become "a\r\nb\r\n", six
// characters. An empty list gives an empty string. Tabs and blanks within a line are kept as they
// are.
std::string CrLfLines(std::initializer_list<std::string_view> Lines) {
  std::string Text;
  // The views refer to the caller's characters, which must live until the call returns. String
  // literals do.
  for (std::string_view Line : Lines) {
    Text += Line;
    Text += "\r\n";
  }
  return Text;
}

}  // namespace

// A mesh whose results are easy to work out by hand: one face over vertices 0, 1 and 2, with
// texture coordinates that repeat each vertex's x and y. Only vertex 2 leaves the plane, at z 0.5.
// TM_ROW3 holds 118.3499 and -17.9232 while TM_POS is zero, so a position read from this text
// shows which of the two it came from.
std::string WriterAseText() {
  // Each string is one line without its ending. Spacing is part of the data, such as the two
  // blanks after *MESH_NUMFACES, the blanks that end some lines and the unindented
  // *MESH_TVERTLIST, so tidying it changes the text callers get. The counts stand apart from their
  // lists and have to be changed with them: 3 vertices, 1 face, 3 texture vertices, 1 texture
  // face.
  return CrLfLines({
      "*3DSMAX_ASCIIEXPORT\t200",
      "*COMMENT \"AsciiExport of xbox xm by brox\"",
      "*SCENE {",
      "\t*SCENE_FILENAME \"\" ",
      "\t*SCENE_FIRSTFRAME 0 ",
      "\t*SCENE_LASTFRAME 100",
      "\t*SCENE_FRAMESPEED 30",
      "\t*SCENE_TICKSPERFRAME 160",
      "\t*SCENE_BACKGROUND_STATIC 0.0000\t0.0000\t0.0000",
      "\t*SCENE_AMBIENT_STATIC 0.0431\t0.0431\t0.0431",
      "}",
      "*GEOMOBJECT {",
      "\t*NODE_NAME \"XmMesh\"",
      "\t*NODE_TM {",
      "\t\t*NODE_NAME \"XmMesh\"",
      "\t\t*INHERIT_POS 0 0 0",
      "\t\t*INHERIT_ROT 0 0 0",
      "\t\t*INHERIT_SCL 0 0 0",
      "\t\t*TM_ROW0 1.0000\t0.0000\t0.0000",
      "\t\t*TM_ROW1 0.0000\t1.0000\t0.0000",
      "\t\t*TM_ROW2 0.0000\t0.0000\t1.0000",
      "\t\t*TM_ROW3 118.3499\t-17.9232\t0.0000",
      "\t\t*TM_POS 0.0000\t0.000\t0.0000",
      "\t\t*TM_ROTAXIS 0.0000\t0.0000\t0.0000",
      "\t\t*TM_ROTANGLE 0.0000",
      "\t\t*TM_SCALE 1.0000\t1.0000\t1.0000",
      "\t\t*TM_SCALEAXIS 0.0000\t0.0000\t0.0000",
      "\t\t*TM_SCALEAXISANG 0.0000",
      "\t}",
      "\t*MESH {",
      "\t\t*TIMEVALUE 0",
      "\t\t*MESH_NUMVERTEX 3",
      "\t\t*MESH_NUMFACES  1",
      "\t\t*MESH_VERTEX_LIST {",
      "\t\t\t*MESH_VERTEX    0 0 0 0",
      "\t\t\t*MESH_VERTEX    1 1 0 0",
      "\t\t\t*MESH_VERTEX    2 0 1 0.5",
      "\t\t}",
      "\t\t*MESH_FACE_LIST {",
      "\t\t\t*MESH_FACE    0:    A:    0 B:    1 c:    2 AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 1",
      "\t\t}",
      "\t\t*MESH_NUMTVERTEX 3",
      "*MESH_TVERTLIST {",
      "\t\t\t*MESH_TVERT 0 0 0 0",
      "\t\t\t*MESH_TVERT 1 1 0 0",
      "\t\t\t*MESH_TVERT 2 0 1 0",
      "\t\t}",
      "\t\t*MESH_NUMTVFACES 1",
      "\t\t*MESH_TFACELIST {",
      "\t\t\t*MESH_TFACE    0  0  1  2",
      "\t\t}",
      "\t}",
      "\t*PROP_MOTIONBLUR 0",
      "\t*PROP_CASTSHADOW 1",
      "\t*PROP_RECVSHADOW 1",
      "}",
  });
}

// The view points into a string literal, so it stays valid for the whole run and nothing is
// copied; a caller that wants to alter the text needs its own string. Indices lead from block to
// block. Ground Plane refers to material 1, whose submaterials are picked per face: face 0 has
// *MESH_MTLID 1, Yard Fence, and face 1 has 0, Yard Ground. *MATERIAL_COUNT 2 leaves those
// submaterials out. There are 3 colours for 4 vertices, so colours go by *MESH_CFACE: the last
// corner of face 0 is vertex 3 but colour 2.
std::string_view MaxSceneText() {
  // A raw literal keeps the quotes, tabs and the backslashes of the bitmap paths without escapes.
  // The text begins right after the parenthesis, because a line break there would put an empty
  // line ahead of the first keyword. Nothing can be noted inside, as it would become data.
  // Lower-case keywords such as *map_bump and *mesh_face, names with blanks, and the smoothing
  // values, which are empty, "1" and "1,2", are variants a reader meets here. With 160 ticks per
  // frame, the position sample at 160 is frame 1, where z has risen from 2.5 to 3.5.
  return R"ase(*3DSMAX_ASCIIEXPORT	200
*COMMENT "AsciiExport Version  2,00 - Mon Mar 03 10:12:40 2003"
*SCENE {
	*SCENE_FILENAME "crate yard.max"
	*SCENE_FIRSTFRAME 0
	*SCENE_LASTFRAME 100
	*SCENE_FRAMESPEED 30
	*SCENE_TICKSPERFRAME 160
	*SCENE_BACKGROUND_STATIC 0.2000	0.3000	0.4000
	*SCENE_AMBIENT_STATIC 0.0431	0.0431	0.0431
}
*MATERIAL_LIST {
	*MATERIAL_COUNT 2
	*MATERIAL 0 {
		*MATERIAL_NAME "Crate Wood"
		*MATERIAL_CLASS "Standard"
		*MATERIAL_AMBIENT 0.5882	0.5882	0.5882
		*MATERIAL_DIFFUSE 0.6000	0.4000	0.2000
		*MATERIAL_SPECULAR 0.9000	0.9000	0.9000
		*MATERIAL_SHINE 0.1000
		*MATERIAL_SHINESTRENGTH 0.0500
		*MATERIAL_TRANSPARENCY 0.0000
		*MATERIAL_WIRESIZE 1.0000
		*MATERIAL_SHADING Blinn
		*MATERIAL_XP_FALLOFF 0.0000
		*MATERIAL_SELFILLUM 0.2500
		*MATERIAL_FALLOFF In
		*MATERIAL_XP_TYPE Filter
		*MAP_DIFFUSE {
			*MAP_NAME "Map #1"
			*MAP_CLASS "Bitmap"
			*MAP_SUBNO 1
			*MAP_AMOUNT 1.0000
			*BITMAP "C:\maps\crate wood.tga"
			*MAP_TYPE Screen
			*UVW_U_OFFSET 0.1000
			*UVW_V_OFFSET 0.2000
			*UVW_U_TILING 1.0000
			*UVW_V_TILING 2.0000
			*UVW_ANGLE 0.5000
			*UVW_BLUR 1.0000
			*UVW_BLUR_OFFSET 0.0000
			*UVW_NOUSE_AMT 1.0000
			*UVW_NOISE_SIZE 1.0000
			*UVW_NOISE_LEVEL 1
			*UVW_NOISE_PHASE 0.0000
			*BITMAP_FILTER Pyramidal
		}
		*map_bump {
			*map_name "Map #2"
			*map_class "Bitmap"
			*map_subno 8
			*map_amount 0.3000
			*bitmap "C:\maps\crate bump.tga"
		}
	}
	*MATERIAL 1 {
		*MATERIAL_NAME "Yard Multi"
		*MATERIAL_CLASS "Multi/Sub-Object"
		*MATERIAL_AMBIENT 0.1000	0.1000	0.1000
		*MATERIAL_DIFFUSE 0.5000	0.5000	0.5000
		*MATERIAL_SPECULAR 0.9000	0.9000	0.9000
		*NUMSUBMTLS 2
		*SUBMATERIAL 0 {
			*MATERIAL_NAME "Yard Ground"
			*MATERIAL_CLASS "Standard"
			*MATERIAL_DIFFUSE 0.3000	0.2500	0.1000
			*MAP_OPACITY {
				*MAP_NAME "Mask"
				*MAP_CLASS "Bitmap"
				*BITMAP "C:\maps\mask.tga"
			}
		}
		*SUBMATERIAL 1 {
			*MATERIAL_NAME "Yard Fence"
			*MATERIAL_CLASS "Standard"
			*MATERIAL_SHADING Phong
		}
	}
}
*GROUP "Crate Stack" {
	*NODE_NAME "Crate Stack"
	*GROUP_TM {
		*TM_ROW0 1.0000	0.0000	0.0000
		*TM_ROW3 4.0000	4.0000	0.0000
	}
	*GEOMOBJECT {
		*NODE_NAME "Crate01"
		*NODE_PARENT "Crate Stack"
		*NODE_TM {
			*NODE_NAME "Crate01"
			*TM_ROW3 4.0000	4.0000	0.0000
			*TM_POS 4.0000	4.0000	0.0000
		}
		*MESH {
			*TIMEVALUE 0
			*MESH_NUMVERTEX 3
			*MESH_NUMFACES 1
			*MESH_VERTEX_LIST {
				*MESH_VERTEX    0	0.0000	0.0000	0.0000
				*MESH_VERTEX    1	2.0000	0.0000	0.0000
				*MESH_VERTEX    2	0.0000	2.0000	0.0000
			}
			*MESH_FACE_LIST {
				*MESH_FACE    0:    A:    0 B:    1 C:    2 AB:    1 BC:    1 CA:    1	 *MESH_SMOOTHING 	*MESH_MTLID 0
			}
		}
		*PROP_MOTIONBLUR 0
		*PROP_CASTSHADOW 1
		*PROP_RECVSHADOW 1
		*MATERIAL_REF 0
	}
}
*GEOMOBJECT {
	*NODE_NAME "Ground Plane"
	*NODE_TM {
		*NODE_NAME "Ground Plane"
		*INHERIT_POS 0 0 0
		*INHERIT_ROT 0 0 0
		*INHERIT_SCL 1 1 1
		*TM_ROW0 1.0000	0.0000	0.0000
		*TM_ROW1 0.0000	1.0000	0.0000
		*TM_ROW2 0.0000	0.0000	1.0000
		*TM_ROW3 10.0000	-5.0000	2.5000
		*TM_POS 10.0000	-5.0000	2.5000
		*TM_ROTAXIS 0.0000	0.0000	1.0000
		*TM_ROTANGLE 0.0000
		*TM_SCALE 1.0000	1.0000	1.0000
		*TM_SCALEAXIS 0.0000	0.0000	0.0000
		*TM_SCALEAXISANG 0.0000
	}
	*MESH {
		*TIMEVALUE 0
		*MESH_NUMVERTEX 4
		*MESH_NUMFACES 2
		*MESH_VERTEX_LIST {
			*MESH_VERTEX    0	-10.0000	-10.0000	0.0000
			*MESH_VERTEX    1	10.0000	-10.0000	0.0000
			*MESH_VERTEX    2	-10.0000	10.0000	0.0000
			*MESH_VERTEX    3	10.0000	10.0000	0.0000
		}
		*MESH_FACE_LIST {
			*MESH_FACE    0:    A:    0 B:    1 C:    3 AB:    1 BC:    1 CA:    0	 *MESH_SMOOTHING 1 	*MESH_MTLID 1
			*mesh_face    1:    A:    3 B:    2 C:    0 AB:    1 BC:    0 CA:    1	 *MESH_SMOOTHING 1,2 	*mesh_mtlid 0
		}
		*MESH_NUMTVERTEX 4
		*MESH_TVERTLIST {
			*MESH_TVERT 0	0.0000	0.0000	0.0000
			*MESH_TVERT 1	1.0000	0.0000	0.0000
			*MESH_TVERT 2	0.0000	1.0000	0.0000
			*MESH_TVERT 3	1.0000	1.0000	0.0000
		}
		*MESH_NUMTVFACES 2
		*MESH_TFACELIST {
			*MESH_TFACE 0	0	1	3
			*mesh_tface 1	3	2	0
		}
		*MESH_NUMCVERTEX 3
		*mesh_cvertlist {
			*mesh_vertcol 0	1.0000	0.0000	0.0000
			*mesh_vertcol 1	0.0000	1.0000	0.0000
			*mesh_vertcol 2	0.0000	0.0000	1.0000
		}
		*MESH_NUMCVFACES 2
		*MESH_CFACELIST {
			*MESH_CFACE 0	0	1	2
			*MESH_CFACE 1	2	1	0
		}
		*MESH_NORMALS {
			*MESH_FACENORMAL 0	0.0000	0.0000	1.0000
				*MESH_VERTEXNORMAL 0	0.0000	0.0000	1.0000
				*MESH_VERTEXNORMAL 1	0.0000	0.0000	1.0000
				*MESH_VERTEXNORMAL 3	0.0000	0.0000	1.0000
			*MESH_FACENORMAL 1	0.0000	0.0000	-1.0000
				*MESH_VERTEXNORMAL 3	0.0000	0.0000	-1.0000
				*MESH_VERTEXNORMAL 2	0.0000	0.0000	-1.0000
				*MESH_VERTEXNORMAL 0	0.0000	0.0000	-1.0000
		}
	}
	*PROP_MOTIONBLUR 0
	*PROP_CASTSHADOW 1
	*PROP_RECVSHADOW 0
	*TM_ANIMATION {
		*NODE_NAME "Ground Plane"
		*CONTROL_POS_TRACK {
			*CONTROL_POS_SAMPLE 0	10.0000	-5.0000	2.5000
			*CONTROL_POS_SAMPLE 160	10.0000	-5.0000	3.5000
		}
	}
	*MATERIAL_REF 1
}
)ase";
}

}  // namespace meshferry::testing
