// The ASE reader: what a small model's records hold, the token and block
// rules, the errors for malformed text (with file and line, nothing leaked),
// and loading through a file view or a file buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "renderer/models/Model_ase.h"
#include "support/Caught.h"
#include "support/ExactBuffer.h"
#include "support/TestServices.h"

namespace {

// Turns operating-system paths below "C:/game/base/" into relative ones, and
// lends file views only when asked to.
class AseFiles : public TestFileSystem {
public:
	// Every path is recorded before the prefix is looked for, so asked also holds paths outside
	// the game's folder. The result points into osPath itself and lives no longer than the
	// caller's text.
	const char *OSPathToRelativePath(const char *osPath) override {
		asked.push_back(osPath);
		const char *prefix = "C:/game/base/";
		return strncmp(osPath, prefix, strlen(prefix)) == 0 ? osPath + strlen(prefix) : osPath;
	}
	const void *GetFileView(const char *path, int *length, fileTime_t *timestamp) override {
		// With lending off, the null view and zero length send ASE_Load to its file buffer, so the
		// same files can be read both ways.
		if (!lendViews) {
			*length = 0;
			return nullptr;
		}
		return TestFileSystem::GetFileView(path, length, timestamp);
	}
	bool lendViews = true;
	std::vector<std::string> asked;
};

// Swaps the global common and fileSystem for the test's own and owns one model at a time. Results
// of ASE_Load are put into the same member, so that TearDown frees what a test leaves behind.
class AseReader : public ServicesTest {
protected:
	void SetUp() override {
		oldCommon = common;
		oldFiles = fileSystem;
		common = &services.common;
		fileSystem = &files;
	}
	void TearDown() override {
		// The model may be null here, as after a text that failed to parse. It is freed before the
		// globals go back to their old values.
		ASE_Free(model);
		common = oldCommon;
		fileSystem = oldFiles;
	}

	// The bytes are gone when this returns, while the tests go on to read names and arrays, so the
	// model has to hold copies of all it keeps. A throw from ASE_Parse skips the assignment to the
	// member.
	aseModel_s *Parse(const std::string &text, bool verbose = false) {
		ExactBuffer bytes(text);
		ASE_Free(model);
		model = ASE_Parse(bytes.data(), bytes.length(), verbose, "models/t.ase");
		return model;
	}
	// The error the text stops with ("" when it parses).
	std::string ErrorOf(const std::string &text) {
		// Caught runs the parse and hands back what was raised, so that one comparison covers the
		// kind of error, its cause and its text.
		const tavro_test::caught_t caught = tavro_test::Caught([&] { Parse(text); });
		// every failure of the reader is of the file's text
		EXPECT_TRUE(!caught.raised || caught == tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT)) << caught.text;
		return caught.text;
	}

	aseModel_s *model = nullptr;
	// The global fileSystem points at this member during a test, and for that reason TearDown has
	// to put the old one back.
	AseFiles files;
	kaCommon *oldCommon = nullptr;
	kaFileSystem *oldFiles = nullptr;
};

// Two materials (the second with a sub-material whose diffuse map wins) and
// one object whose node transform turns x to y.
const char *const kTriangle = R"(*3DSMAX_ASCIIEXPORT	200
*COMMENT "AsciiExport Version  2,00 - Sat Dec 19 06:00:00 2026"
*SCENE {
	*SCENE_FILENAME "t.max"
}
*MATERIAL_LIST {
	*MATERIAL_COUNT 2
	*MATERIAL 0 {
		*MATERIAL_NAME "plain"
		*MAP_DIFFUSE {
			*BITMAP "C:\game\base\textures\wall.tga"
			*UVW_U_OFFSET 0.5
			*UVW_V_OFFSET -0.25
			*UVW_U_TILING 2.0
			*UVW_V_TILING 3.0
			*UVW_ANGLE 0.1
		}
		*MAP_BUMP {
			*BITMAP "C:\game\base\textures\bump.tga"
		}
	}
	*MATERIAL 1 {
		*MAP_DIFFUSE {
			*BITMAP "C:\game\base\textures\outer.tga"
		}
		*SUBMATERIAL 0 {
			*MAP_DIFFUSE {
				*BITMAP "C:\game\base\textures\inner.tga"
				*UVW_U_TILING 4.0
			}
		}
	}
}
*GEOMOBJECT {
	*NODE_NAME "Box 01"
	*NODE_TM {
		*NODE_NAME "Box 01"
		*TM_ROW0 0.0 1.0 0.0
		*TM_ROW1 -1.0 0.0 0.0
		*TM_ROW2 0.0 0.0 2.0
		*TM_ROW3 5.0 6.0 7.0
	}
	*MESH {
		*TIMEVALUE 0
		*MESH_NUMVERTEX 3
		*MESH_NUMFACES 1
		*MESH_VERTEX_LIST {
			*MESH_VERTEX 0 0.0 0.0 0.0
			*MESH_VERTEX 1 1.0 0.0 0.0
			*MESH_VERTEX 2 0.0 1.0 0.0
		}
		*MESH_FACE_LIST {
			*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0
		}
		*MESH_NUMTVERTEX 2
		*MESH_TVERTLIST {
			*MESH_TVERT 0 0.25 0.75 0.0
			*MESH_TVERT 1 1.0 0.0 0.0
		}
		*MESH_NUMTVFACES 1
		*MESH_TFACELIST {
			*MESH_TFACE 0 0 1 0
		}
		*MESH_NUMCVERTEX 3
		*MESH_CVERTLIST {
			*MESH_VERTCOL 0 1.0 0.5 -0.2
			*MESH_VERTCOL 1 0.0 0.0 1.0
			*MESH_VERTCOL 2 0.5 1.0 0.0
		}
		*MESH_NUMCVFACES 1
		*MESH_CFACELIST {
			*MESH_CFACE 0 0 1 2
		}
		*MESH_NORMALS {
			*MESH_FACENORMAL 0 0.0 0.0 1.0
				*MESH_VERTEXNORMAL 0 3.0 0.0 0.0
				*MESH_VERTEXNORMAL 1 0.0 0.0 0.0
				*MESH_VERTEXNORMAL 2 0.0 1.0 0.0
		}
	}
	*PROP_MOTIONBLUR 0
	*PROP_CASTSHADOW 1
	*PROP_RECVSHADOW 1
	*MATERIAL_REF 1
}
)";

// The tolerance is an absolute 0.005 for each component, which leaves room for the rounding of
// normals that were turned and scaled to unit length.
void ExpectVec(const kaVec3 &v, float x, float y, float z) {
	EXPECT_NEAR(v.x, x, 5e-3f);
	EXPECT_NEAR(v.y, y, 5e-3f);
	EXPECT_NEAR(v.z, z, 5e-3f);
}

// One parse of kTriangle is followed from the materials through the object and its mesh to the
// single face, where the corner order, the colours and the node's transform meet.
TEST_F(AseReader, ReadsMaterialsAndTheObjectsMesh) {
	ASSERT_NE(Parse(kTriangle), nullptr);
	ASSERT_EQ(model->materials.Num(), 2);
	const aseMaterial_t *plain = model->materials[0];
	// The name is the diffuse bitmap's path and not the text of *MATERIAL_NAME, "plain".
	// Backslashes become slashes, then the file system takes off "C:/game/base/", which leaves
	// "textures/wall.tga".
	EXPECT_STREQ(plain->name, "textures/wall.tga");
	EXPECT_FLOAT_EQ(plain->uOffset, 0.5f);
	EXPECT_FLOAT_EQ(plain->vOffset, -0.25f);
	EXPECT_FLOAT_EQ(plain->uTiling, 2.0f);
	EXPECT_FLOAT_EQ(plain->vTiling, 3.0f);
	EXPECT_FLOAT_EQ(plain->angle, 0.1f);
	// The sub-material's diffuse map comes later and wins; tilings default to 1.
	EXPECT_STREQ(model->materials[1]->name, "textures/inner.tga");
	EXPECT_FLOAT_EQ(model->materials[1]->uTiling, 4.0f);
	EXPECT_FLOAT_EQ(model->materials[1]->vTiling, 1.0f);
	// The text has four bitmaps. Three are asked for: wall, outer and inner. The outer one is
	// still resolved although the sub-material's replaces it afterwards.
	EXPECT_EQ(files.asked.size(), 3u);  // the bump map's bitmap is not read
	EXPECT_EQ(files.asked[0], "C:/game/base/textures/wall.tga");

	ASSERT_EQ(model->objects.Num(), 1);
	const aseObject_t *object = model->objects[0];
	// A node name with a space comes back whole and keeps its quotes, unlike a bitmap path, which
	// loses the opening quote.
	EXPECT_STREQ(object->name, "\"Box 01\"");
	EXPECT_EQ(object->materialRef, 1);
	// A *MESH directly in the object fills object->mesh; frames come from *MESH_ANIMATION, which
	// this text does not have.
	EXPECT_EQ(object->frames.Num(), 0);
	const aseMesh_t &mesh = object->mesh;
	ExpectVec(mesh.transform[3], 5, 6, 7);
	ASSERT_EQ(mesh.numVertexes, 3);
	// The node's transform is stored but not applied to positions. With row 0 and row 3 applied,
	// (1, 0, 0) would have become (5, 7, 7).
	ExpectVec(mesh.vertexes[1], 1, 0, 0);
	ASSERT_EQ(mesh.numTVertexes, 2);
	EXPECT_FLOAT_EQ(mesh.tvertexes[0].x, 0.25f);
	// The second texture coordinate is turned over while reading: the file's 0.75 becomes 1 - 0.75
	// = 0.25. The first one, 0.25, stays as it is.
	EXPECT_FLOAT_EQ(mesh.tvertexes[0].y, 0.25f);
	EXPECT_TRUE(mesh.colorsParsed);
	EXPECT_TRUE(mesh.normalsParsed);

	ASSERT_EQ(mesh.numFaces, 1);
	const aseFace_t &face = mesh.faces[0];
	EXPECT_EQ(face.vertexNum[0], 0);  // the file's A, C, B
	EXPECT_EQ(face.vertexNum[1], 2);
	EXPECT_EQ(face.vertexNum[2], 1);
	// Texture corners are swapped like the position corners, or the two would no longer match: the
	// file's 0, 1, 0 is stored as 0, 0, 1.
	EXPECT_EQ(face.tVertexNum[0], 0);
	EXPECT_EQ(face.tVertexNum[1], 0);
	EXPECT_EQ(face.tVertexNum[2], 1);
	// Corner 0 takes colour vertex 0, corner 2 vertex 1, corner 1 vertex 2;
	// alpha stays opaque.
	const byte expected[3][4] = { { 255, 127, 0, 255 }, { 127, 255, 0, 255 }, { 0, 0, 255, 255 } };
	// Colours are scaled by 255 and cut to whole numbers, so 0.5 gives 127.5 and then 127. The
	// file's -0.2 is held at 0 instead of wrapping round to a large byte.
	for (int corner = 0; corner < 3; corner++) {
		for (int c = 0; c < 4; c++) {
			EXPECT_EQ(face.vertexColors[corner][c], expected[corner][c]) << corner << " " << c;
		}
	}
	// Turned by rows 0 to 2 and made unit length; a zero normal stays zero.
	ExpectVec(face.faceNormal, 0, 0, 1);
	// The file's (3, 0, 0) times row 0 is (0, 3, 0), which has length 3 and is scaled to (0, 1,
	// 0).
	ExpectVec(face.vertexNormals[0], 0, 1, 0);
	ExpectVec(face.vertexNormals[2], 0, 0, 0);
	// A vertex normal is placed by the vertex it names and not by its position in the block.
	// Vertex 2 sits at corner 1 after the swap, so its (0, 1, 0), turned by row 1 to (-1, 0, 0),
	// belongs here.
	ExpectVec(face.vertexNormals[1], -1, 0, 0);
	// Blocks and keys the model has no use for, such as *SCENE, *COMMENT and the *PROP_ keys, are
	// passed over without an "Unknown token" line.
	EXPECT_TRUE(services.common.printed.empty());
}

// Objects are found at any of the group depths used here, and each *MESH inside *MESH_ANIMATION
// becomes a frame with its own counts, lists and time value.
TEST_F(AseReader, ReadsAnimationFramesAndGroupedObjects) {
	ASSERT_NE(Parse(R"(*GROUP "crate" {
	*GROUP "inner" {
		*GEOMOBJECT {
			*NODE_NAME frames
			*MESH_ANIMATION {
				*MESH { *TIMEVALUE 0 *MESH_NUMVERTEX 1 *MESH_VERTEX_LIST { *MESH_VERTEX 0 1 2 3 } }
				*MESH { *TIMEVALUE 160
					*MESH_NUMVERTEX 3 *MESH_NUMFACES 1
					*MESH_VERTEX_LIST { *MESH_VERTEX 0 0 0 0 *MESH_VERTEX 1 1 0 0 *MESH_VERTEX 2 0 1 0 }
					*MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 1 C: 2
}
					*MESH_NORMALS { *MESH_FACENORMAL 0 0 0 1 *MESH_VERTEXNORMAL 1 0 0 1 }
				}
			}
		}
	}
	*SHAPEOBJECT { *NODE_NAME line }
}
*GEOMOBJECT { *NODE_NAME second
}
)"),
		nullptr);
	// The object two groups deep and the one after the groups count. The *SHAPEOBJECT inside the
	// outer group adds nothing, not even under its node name.
	ASSERT_EQ(model->objects.Num(), 2);
	const aseObject_t *object = model->objects[0];
	EXPECT_STREQ(object->name, "frames");
	EXPECT_STREQ(model->objects[1]->name, "second");
	ASSERT_EQ(object->frames.Num(), 2);
	EXPECT_EQ(object->frames[0]->timeValue, 0);
	ExpectVec(object->frames[0]->vertexes[0], 1, 2, 3);
	const aseMesh_t *frame = object->frames[1];
	EXPECT_EQ(frame->timeValue, 160);
	EXPECT_EQ(frame->numVertexes, 3);
	// A frame's transform is cleared, so its normals come out zero.
	ExpectVec(frame->faces[0].faceNormal, 0, 0, 0);
	// This corner was given (0, 0, 1). Turned by cleared rows it has length zero, and the scaling
	// to unit length must leave it at zero instead of dividing by that length.
	ExpectVec(frame->faces[0].vertexNormals[2], 0, 0, 0);
	// The object's own mesh stays empty when its meshes all stand inside *MESH_ANIMATION.
	EXPECT_EQ(object->mesh.numVertexes, 0);
}

// Puts many token forms into one text: carriage returns, tabs between values, faces with and
// without edge flags, an overlong name, numbers that are none and bytes above 127. A token rule
// that slips shows up in the values read after it.
TEST_F(AseReader, FollowsTheTokenRules) {
	const std::string longName(1500, 'n');
	ASSERT_NE(Parse("*GEOMOBJECT {\r\n*NODE_NAME " + longName +
						"\r\n*MESH {\r\n*MESH_NUMVERTEX 3 *MESH_NUMFACES 3 *MESH_NUMTVERTEX 4\r\n"
						"*MESH_FACE_LIST {\r\n"
						// Without edge flags the line ends at C: the next face is not swallowed.
						"*MESH_FACE 0: A: 0 B: 1 C: 2\r\n"
						"*MESH_FACE 1:\tA:\t1\tB:\t2\tC:\t0\tAB: 1 *MESH_SMOOTHING 1\n"
						"*MESH_FACE 2: A: 2 B: 0 C: 1\n"
						"}\n*MESH_VERTEX_LIST { *MESH_VERTEX 0 1e40 x7 0 }\n"
						// Bytes above 127 are part of a token, not separators.
						"*MESH_TVERTLIST { *MESH_TVERT 0 \xc3\xa9 0 0 }\n"
						"}\n}\n*MATERIAL_LIST { *MATERIAL 0 { *MAP_DIFFUSE { *BITMAP \"C:\\My Maps\\a.tga\" } } }\n"
						"garbage 12"),
		nullptr);
	const aseObject_t *object = model->objects[0];
	// The 1500 characters are cut to 127, and the rest of the name is dropped with them: the mesh
	// that follows is still read in full.
	EXPECT_EQ(strlen(object->name), 127u);
	const aseMesh_t &mesh = object->mesh;
	EXPECT_EQ(mesh.faces[0].vertexNum[1], 2);
	EXPECT_EQ(mesh.faces[1].vertexNum[0], 1);
	// Each face is checked by a value that tells it from the others. Had face 0 read past its line
	// looking for edge flags, faces 1 and 2 would not hold their own numbers.
	EXPECT_EQ(mesh.faces[2].vertexNum[0], 2);
	EXPECT_GT(mesh.vertexes[0].x, 1e38f);  // beyond float range: infinity, not undefined
	EXPECT_EQ(mesh.vertexes[0].y, 0.0f);   // a malformed number is 0
	// The two bytes make one token that is no number and reads as 0. Taken as separators, they
	// would leave two zeros for three values, and the closing brace would be read as the third.
	EXPECT_EQ(mesh.tvertexes[0].x, 0.0f);
	// The rest of the tokens after the object are unknown at the top level.
	EXPECT_EQ(services.common.printed, "Unknown token 'garbage'\nUnknown token '12'\n");
	// A path with a space keeps its first word, without the opening quote.
	EXPECT_STREQ(model->materials[0]->name, "C:/My");
}

TEST_F(AseReader, EndsQuietlyAtTheEndOfTheText) {
	// Open blocks end with the text; a key without its values keeps the key's
	// text, which reads as 0; a count whose list never came is 0.
	ASSERT_NE(Parse("*GEOMOBJECT { *MESH { *MESH_NUMFACES 4 *MESH_NUMVERTEX 2 *MESH_VERTEX_LIST {\n"
					"*MESH_VERTEX 0 1 2 3\n*MESH_VERTEX 1 4"),
		nullptr);
	const aseMesh_t &mesh = model->objects[0]->mesh;
	// The count of 4 is put back to 0 because no list was made for it, so a loop up to numFaces
	// does not touch the null pointer.
	EXPECT_EQ(mesh.numFaces, 0);
	EXPECT_EQ(mesh.faces, nullptr);
	// This list was opened, so its count of 2 stands although the text ends inside the second
	// vertex.
	ASSERT_EQ(mesh.numVertexes, 2);
	// The second vertex has x = 4 and then the text stops. The last token stays in place and is
	// read again for y and z, which gives 4, 4, 4.
	ExpectVec(mesh.vertexes[1], 4, 4, 4);

	// Empty text gives a model without objects and not null. ASE_Load differs: it answers an empty
	// file with null.
	ASSERT_NE(Parse(""), nullptr);
	EXPECT_EQ(model->objects.Num(), 0);
	// Words that are no keys are printed one by one at the top level and are no error there, while
	// inside most mesh lists they stop the parse.
	ASSERT_NE(Parse("not an ASE file"), nullptr);
	EXPECT_EQ(model->objects.Num(), 0);
	EXPECT_NE(services.common.printed.find("Unknown token 'ASE'\n"), std::string::npos);
}

// The counts are all 0 and the lists empty, so each key prints its line without any data behind
// it.
TEST_F(AseReader, PrintsProgressWhenVerbose) {
	Parse("*MATERIAL_LIST { *MATERIAL_COUNT 1 *MATERIAL 0 { } }\n"
		  "*GEOMOBJECT { *NODE_NAME box\n*MESH { *TIMEVALUE 5 *MESH_NUMVERTEX 0 *MESH_NUMTVERTEX 0 "
		  "*MESH_NUMCVERTEX 0 *MESH_NUMFACES 0 *MESH_NUMTVFACES 0 *MESH_NUMCVFACES 0 *MESH_VERTEX_LIST { } "
		  "*MESH_TVERTLIST { } *MESH_CVERTLIST { } *MESH_FACE_LIST { } }\n"
		  "*MESH_ANIMATION { *MESH { } } }",
		true);
	// The whole output is compared, so the order and the dots at the start of each line matter,
	// and any progress line added to the reader has to be added here too.
	EXPECT_EQ(services.common.printed,
		"MATERIAL_LIST\n..num materials: 1\n..material 0\n"
		"GEOMOBJECT box\n.....timevalue: 5\n.....num vertexes: 0\n.....num tvertexes: 0\n"
		".....num cvertexes: 0\n.....num faces: 0\n.....num tvfaces: 0\n.....num cvfaces: 0\n"
		".....parsing MESH_VERTEX_LIST\n.....parsing MESH_TVERTLIST\n.....parsing MESH_CVERTLIST\n"
		".....parsing MESH_FACE_LIST\n..found MESH_ANIMATION\n...found MESH\n");
}

// A mesh of three vertexes, one face and one texture vertex, then the text given on line 9.
std::string Mesh(const std::string &rest) {
	return "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n*MESH_NUMTVERTEX 1\n"
		   "*MESH_VERTEX_LIST { *MESH_VERTEX 0 0 0 0 *MESH_VERTEX 1 0 0 0 *MESH_VERTEX 2 0 0 0 }\n"
		   "*MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 1 C: 2\n}\n" +
		rest + "\n}\n}\n";
}

// Each text breaks one rule, and the message must name the file and the line on which the reader
// stood when it met the fault.
TEST_F(AseReader, StopsMalformedTextWithFileAndLine) {
	struct Case {
		// Several texts leave their blocks open. As the end of the text is no error, the expected
		// one has to come from the last key or value itself.
		std::string text;
		// The error without its common start, "file models/t.ase, ", which the loop puts in front.
		std::string error;
	};
	// Equal counts can fail as well: *MESH_NUMTVFACES 3 before *MESH_NUMFACES 3 is compared with a
	// face count that is still 0. The last case asks for 2000000000 faces, which is measured
	// against the length of the text, so a few bytes cannot demand a huge allocation.
	const Case cases[] = {
		{ "*SCENE\n}", "line 2: Unexpected '}'" },
		{ "*GEOMOBJECT { *MESH { *MESH_NUMFACES 10 *MESH_NUMTVFACES 12", "line 1: MESH_NUMTVFACES != MESH_NUMFACES" },
		{ "*GEOMOBJECT { *MESH { *MESH_NUMTVFACES 3 *MESH_NUMFACES 3", "line 1: MESH_NUMTVFACES != MESH_NUMFACES" },
		{ Mesh("*MESH_NUMCVFACES 2"), "line 9: MESH_NUMCVFACES != MESH_NUMFACES" },
		{ Mesh("*MESH_VERTEX_LIST { *MESH_VERTEX 0 0 0 0 *MESH_VERTEX 1 0 0 0 *MESH_VERTEX 2 0 0 0 "
			   "*MESH_VERTEX 3 0 0 0 }"),
			"line 9: ase.currentVertex >= pMesh->numVertexes" },
		{ Mesh("*MESH_TVERTLIST { *MESH_TVERT 0 0 0 0 *MESH_TVERT 1 0 0 0 }"),
			"line 9: ase.currentVertex > pMesh->numTVertexes" },
		{ Mesh("*MESH_CVERTLIST { *MESH_VERTCOL 0 0 0 0 }"), "line 9: ase.currentVertex > pMesh->numCVertexes" },
		{ Mesh("*MESH_VERTEX_LIST { *MESH_TVERT 0 0 0 0 }"),
			"line 9: Unknown token '*MESH_TVERT' while parsing MESH_VERTEX_LIST" },
		{ Mesh("*MESH_TVERTLIST { x }"), "line 9: Unknown token 'x' while parsing MESH_TVERTLIST" },
		{ Mesh("*MESH_CVERTLIST { x }"), "line 9: Unknown token 'x' while parsing MESH_CVERTLIST" },
		{ Mesh("*MESH_FACE_LIST { x }"), "line 9: Unknown token 'x' while parsing MESH_FACE_LIST" },
		{ Mesh("*MESH_TFACELIST { x }"), "line 9: Unknown token 'x' in MESH_TFACE" },
		{ Mesh("*MESH_CFACELIST { x }"), "line 9: Unknown token 'x' in MESH_CFACE" },
		{ "*GEOMOBJECT { *MESH { *MESH_TFACELIST {", "line 1: *MESH_TFACELIST before *MESH_FACE_LIST" },
		{ "*GEOMOBJECT { *MESH { *MESH_CFACELIST {", "line 1: *MESH_CFACELIST before *MESH_FACE_LIST" },
		{ "*GEOMOBJECT { *MESH_ANIMATION { *MESH { } *TIMEVALUE 3 } }",
			"line 1: Unknown token '*TIMEVALUE' while parsing MESH_ANIMATION" },
		{ Mesh("*MESH_NORMALS { *MESH_FACENORMAL 1 0 0 1 }"), "line 9: MESH_NORMALS face index out of range: 1" },
		{ Mesh("*MESH_NORMALS { *MESH_FACENORMAL 0 0 0 1 *MESH_FACENORMAL 0 0 0 1 }"),
			"line 9: MESH_NORMALS face index != currentFace" },
		{ Mesh("*MESH_NORMALS { *MESH_FACENORMAL 0 0 0 1 *MESH_VERTEXNORMAL 3 0 0 1 }"),
			"line 9: MESH_NORMALS vertex index out of range: 3" },
		{ Mesh("*MESH_NORMALS { *MESH_FACENORMAL 0 0 0 1 *MESH_VERTEXNORMAL -1 0 0 1 }"),
			"line 9: MESH_NORMALS vertex index out of range: -1" },
		// Checks that keep every store inside its list.
		{ Mesh("*MESH_NORMALS { *MESH_VERTEXNORMAL 0 0 0 1 }"),
			"line 9: MESH_NORMALS vertex normal before a face normal" },
		{ "*GEOMOBJECT { *MESH { *MESH_NUMFACES 1 *MESH_NUMVERTEX 3 *MESH_NORMALS {\n*MESH_FACENORMAL 0 0 0 1",
			"line 2: *MESH_NORMALS before *MESH_FACE_LIST" },
		{ Mesh("*MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 1 C: 2\n*MESH_FACE 1: A: 0 B: 1 C: 2\n}"),
			"line 10: ase.currentFace >= pMesh->numFaces" },
		{ Mesh("*MESH_TFACELIST { *MESH_TFACE 0 0 0 0 *MESH_TFACE 1 0 0 0 }"),
			"line 9: ase.currentFace >= pMesh->numFaces" },
		{ Mesh("*MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 3 C: 2\n}"), "line 9: MESH_FACE vertex index out of range: 3" },
		{ Mesh("*MESH_TFACELIST { *MESH_TFACE 0 0 1 0 }"),
			"line 9: MESH_TFACE texture vertex index out of range: 1" },
		{ Mesh("*MESH_NUMCVERTEX 1 *MESH_CFACELIST { *MESH_CFACE 0 0 0 0 }"),
			"line 9: MESH_CFACE colour vertex index out of range: 0" },
		{ Mesh("*MESH_NUMVERTEX 4"), "line 9: MESH_NUMVERTEX changed after its list" },
		{ Mesh("*MESH_NUMFACES 2"), "line 9: MESH_NUMFACES changed after its list" },
		{ "*GEOMOBJECT { *MESH { *MESH_NUMVERTEX 3 *MESH_NUMFACES 1 *MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 1 C: 2\n"
		  "}\n*MESH_NUMVERTEX 2",
			"line 3: MESH_NUMVERTEX changed after MESH_FACE_LIST" },
		{ Mesh("*MESH_TFACELIST { *MESH_TFACE 0 0 0 0 }\n*MESH_NUMTVERTEX 2"),
			"line 10: MESH_NUMTVERTEX changed after MESH_TFACELIST" },
		// ... also when the base mesh is entered again after a textured frame.
		{ "*GEOMOBJECT { *MESH { *MESH_NUMTVERTEX 1 *MESH_NUMFACES 1 *MESH_FACE_LIST { } *MESH_TFACELIST { } }\n"
		  "*MESH_ANIMATION { *MESH { *MESH_NUMFACES 1 *MESH_FACE_LIST { } *MESH_TFACELIST { } } }\n"
		  "*MESH { *MESH_NUMTVERTEX 5 } }",
			"line 3: MESH_NUMTVERTEX changed after MESH_TFACELIST" },
		{ "*GEOMOBJECT { *MESH { *MESH_NUMTVERTEX -1", "line 1: MESH_NUMTVERTEX out of range: -1" },
		{ "*GEOMOBJECT { *MESH { *MESH_NUMFACES 2000000000 *MESH_FACE_LIST { } } }",
			"line 1: MESH_FACE_LIST of 2000000000 entries is longer than the file" },
	};
	for (const Case &c : cases) {
		// ErrorOf gives "" for a text that parses, so a rule that no longer stops its case shows
		// up here as a difference.
		EXPECT_EQ(ErrorOf(c.text), "file models/t.ase, " + c.error) << c.text;
		EXPECT_EQ(model, nullptr);  // what was built is freed (the sanitizer build sees it)
	}
}

TEST_F(AseReader, VertexNormalMustNameACornerOfTheLastFace) {
	// Vertex 3 is in range, as the mesh has four, so the range check lets it pass. The face's
	// corners are 0, 1 and 2, and a normal for vertex 3 has no corner to go to.
	EXPECT_EQ(ErrorOf("*GEOMOBJECT { *MESH { *MESH_NUMVERTEX 4 *MESH_NUMFACES 1\n"
					  "*MESH_VERTEX_LIST { *MESH_VERTEX 0 0 0 0 *MESH_VERTEX 1 0 0 0 *MESH_VERTEX 2 0 0 0 "
					  "*MESH_VERTEX 3 0 0 0 }\n*MESH_FACE_LIST { *MESH_FACE 0: A: 0 B: 1 C: 2\n}\n"
					  "*MESH_NORMALS {\n*MESH_FACENORMAL 0 0 0 1\n*MESH_VERTEXNORMAL 3 0 0 1"),
		"file models/t.ase, line 7: MESH_NORMALS vertex index doesn't match face");
	// A normals block ahead of the face list only warns while it stores nothing.
	ASSERT_NE(Parse("*GEOMOBJECT { *MESH { *MESH_NORMALS { x } } }"), nullptr);
	// The stray x inside the block is passed over. With a *MESH_FACENORMAL in its place the reader
	// would need a face to store into, and the same message becomes an error.
	EXPECT_EQ(services.common.warnings,
		std::vector<std::string>{ "file models/t.ase, line 1: *MESH_NORMALS before *MESH_FACE_LIST" });
	// The flag tells that a normals block was met, not that any normal was stored.
	EXPECT_TRUE(model->objects[0]->mesh.normalsParsed);
}

TEST_F(AseReader, LoadsThroughViewsAndBuffersAndGivesThemBack) {
	const std::string text = "*GEOMOBJECT { *NODE_NAME box\n}";
	files.AddFile("models/box.ase", text, 1234);
	files.AddFile("models/empty.ase", "");
	files.AddFile("models/bad.ase", "*SCENE }");
	for (bool views : { true, false }) {
		files.lendViews = views;
		// The model is loaded straight into the member, without Parse, so each pass has to free it
		// and set it to null, or TearDown would free it a second time.
		model = ASE_Load("models/box.ase");
		ASSERT_NE(model, nullptr);
		EXPECT_EQ(model->timeStamp, 1234);
		EXPECT_STREQ(model->objects[0]->name, "box");
		ASE_Free(model);
		model = nullptr;
		EXPECT_EQ(ASE_Load("models/empty.ase"), nullptr);
		EXPECT_EQ(ASE_Load("models/missing.ase"), nullptr);
		// The error carries the path given to ASE_Load, and it leaves through the loader while the
		// file's bytes are still lent out.
		EXPECT_EQ(tavro_test::Caught([] { ASE_Load("models/bad.ase"); }),
			tavro_test::FailureText(ERR_DROP, CAUSE_BAD_FORMAT, "file models/bad.ase, line 1: Unexpected '}'"));
		// Counted after the good, the empty, the missing and the malformed file, so the view or
		// buffer must have been given back on the way out of the error too.
		EXPECT_EQ(files.viewsOut, 0);
		EXPECT_EQ(files.buffersOut, 0);
	}
	// Freeing null is allowed, and TearDown relies on it.
	ASE_Free(nullptr);
}

}  // namespace
