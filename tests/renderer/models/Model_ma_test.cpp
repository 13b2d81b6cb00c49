// The Maya ASCII reader: axes and texture coordinates turned into the
// engine's, faces from edges with their winding reversed, normals shared on
// smooth edges, transforms and their parents, materials through the shading
// links, the errors of malformed text, and a scene loaded as a model.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "renderer/models/Model_ma.h"
#include "support/Caught.h"
#include "support/ExactBuffer.h"
#include "support/ModelFixture.h"

namespace {

using tavro_test::ModelTest;

// A triangle under a transform, a texture file and the shading links from
// the file to the mesh.
const char *const kScene = R"(//Maya ASCII scene
requires maya "8.5";
createNode transform -n "group1";
	setAttr ".t" -type "double3" 0 0 10 ;
createNode transform -n "tri1" -p "group1";
	setAttr ".t" -type "double3" 1 2 3 ;
	setAttr ".s" -type "double3" 2 2 2 ;
createNode mesh -n "triShape1" -p "tri1";
	setAttr -k off ".v";
	setAttr -s 3 ".vt[0:2]"  0 0 0 1 0 0 0 1 0;
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr -s 3 ".uvst[0].uvsp[0:2]" -type "float2" 0 0 0.25 0.75 0 1;
	setAttr -s 3 ".ed[0:2]"  0 1 0 1 2 1 2 0 1;
	setAttr -s 1 ".fc[0]" -type "polyFaces" f 3 0 1 2 mu 0 3 0 1 2;
createNode lambert -n "stone";
createNode shadingEngine -n "stoneSG";
createNode file -n "file1";
	setAttr ".ftn" -type "string" "textures/stone.tga";
connectAttr "file1.oc" "stone.c";
connectAttr "stone.oc" "stoneSG.ss";
connectAttr "triShape1.iog" "stoneSG.dsm" -na;
)";

class MaReader : public ModelTest {
protected:
	void TearDown() override {
		MA_Free(model);
		ModelTest::TearDown();
	}
	maModel_s *Parse(const std::string &text) {
		MA_Free(model);
		model = nullptr;
		ExactBuffer bytes(text);
		model = MA_Parse(bytes.data(), bytes.length(), "models/t.ma", false);
		return model;
	}
	// The error a text stops with, if any.
	tavro_test::caught_t CaughtOf(const std::string &text) {
		MA_Free(model);
		model = nullptr;
		ExactBuffer bytes(text);
		return tavro_test::Caught([&] { model = MA_Parse(bytes.data(), bytes.length(), "models/t.ma", false); });
	}
	// Its text, "" when it parses.
	std::string ErrorOf(const std::string &text) { return CaughtOf(text).text; }
	const maMesh_t &Mesh(int object = 0) { return model->objects[object]->mesh; }

	maModel_s *model = nullptr;
};

TEST_F(MaReader, SceneInTheEnginesAxes) {
	ASSERT_NE(Parse(kScene), nullptr);
	ASSERT_EQ(model->objects.Num(), 1);
	const maMesh_t &mesh = Mesh();
	EXPECT_STREQ(model->objects[0]->name, "triShape1");
	ASSERT_EQ(mesh.numVertexes, 3);
	// (x, y, z) of the file is (x, -z, y), then scaled 2 and moved by (1, -3, 2)
	// and by the group's (0, -10, 0)
	EXPECT_TRUE(mesh.vertexes[1].Compare(kaVec3(3, -13, 2), 1e-5f));
	EXPECT_TRUE(mesh.vertexes[2].Compare(kaVec3(1, -13, 4), 1e-5f));
	ASSERT_NE(mesh.transform, nullptr);
	ASSERT_NE(mesh.transform->parent, nullptr);
	EXPECT_EQ(mesh.transform->parent->translate, kaVec3(0, -10, 0));
	// texture coordinates (u, 1 - v)
	EXPECT_EQ(mesh.tvertexes[1], kaVec2(0.25f, 0.25f));
	// corners from the edges, corners 1 and 2 swapped
	ASSERT_EQ(mesh.numFaces, 1);
	const maFace_t &face = mesh.faces[0];
	EXPECT_EQ(face.vertexNum[0], 0);
	EXPECT_EQ(face.vertexNum[1], 2);
	EXPECT_EQ(face.vertexNum[2], 1);
	EXPECT_EQ(face.tVertexNum[1], 2);
	EXPECT_EQ(face.vertexColors[0], -1);
	// the material reached through the shading links
	EXPECT_STREQ(model->objects[0]->materialName, "stoneSG");
	ASSERT_EQ(model->objects[0]->materialRef, 0);
	EXPECT_STREQ(model->materials[0]->name, "textures/stone.tga");
}

TEST_F(MaReader, EdgesNormalsColoursAndVertexTransforms) {
	const std::string mesh = R"(createNode mesh -n "m";
	setAttr -s 4 ".vt[0:3]" 1 2 3 0 0 0 1 0 0 0 1 0;
	setAttr -s 3 ".ed[0:2]" 1 2 1 2 3 1 3 1 0;
	setAttr -s 2 ".clr[0:1]" 2.0 0.5 -1 1 0 0 0 0;
	setAttr -s 2 ".pt[0:1]" -type "float3" 0 0 1 5 5 5;
	setAttr -s 5 ".n[0:4]" -type "float3" 0 0 2 0 1 0 1 0 0 0 0 1 0 0 1;
	setAttr -s 2 ".fc[0:1]" -type "polyFaces" f 3 0 1 2 fc 3 0 1 -999 f 3 -1 -3 -2;
)";
	ASSERT_NE(Parse(mesh), nullptr);
	const maMesh_t &m = Mesh();
	EXPECT_TRUE(m.vertexes[0].Compare(kaVec3(1, -4, 2), 1e-6f)) << "(1, -3, 2) moved by the transform (0, -1, 0)";
	EXPECT_TRUE(m.vertexes[1].Compare(kaVec3(5, -5, 5), 1e-6f));
	// colours clamp into 0..255
	EXPECT_EQ(memcmp(m.colors, "\xff\x7f\x00\xff", 4), 0);
	// edge -1 walks edge 0 backwards: its second vertex, 2
	const maFace_t &f1 = m.faces[1];
	EXPECT_EQ(f1.vertexNum[0], 2);
	EXPECT_EQ(f1.vertexColors[0], -1);
	EXPECT_EQ(m.faces[0].vertexColors[2], 1) << "after the swap";
	// face 0 takes normals 0 to 2, unit length; face 1 shares those of its
	// vertices on smooth edges with face 0 and takes the next one for the rest
	EXPECT_TRUE(m.faces[0].vertexNormals[0].Compare(kaVec3(0, -1, 0), 1e-6f)) << "(0, 0, 2) to (0, -2, 0), normalised";
	EXPECT_EQ(m.nextNormal, 3) << "face 1 shares all three";
	EXPECT_EQ(f1.vertexNormals[0], m.faces[0].vertexNormals[2]);
	EXPECT_TRUE(m.normalsParsed);
}

TEST_F(MaReader, MalformedTextIsRefused) {
	const std::string head = "createNode mesh -n \"m\";\n\tsetAttr -s 3 \".vt[0:2]\" 0 0 0 1 0 0 0 1 0;\n"
							 "\tsetAttr -s 3 \".ed[0:2]\" 0 1 0 1 2 0 2 0 0;\n";
	const std::string longName(200, 'n');
	struct Case {
		std::string text;
		std::string error;  // the file named, and the text where it is fixed
	};
	const Case cases[] = {
		{head + "\tsetAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 4 0 1 2 0;\n",
			"Maya Loader 'models/t.ma': Face is not a triangle."},
		{head + "\tsetAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 3 0 1 2 mu 0 2 0 1;\n",
			"Maya Loader 'models/t.ma': Invalid texture coordinates."},
		{head + "\tsetAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 3 0 1 2 fc 2 0 0;\n",
			"Maya Loader 'models/t.ma': Invalid vertex color."},
		{head + "\tsetAttr -s 2 \".n[0:1]\" 0 0 1 0 0 1;\n\tsetAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 3 0 1 2;\n",
			"Maya Loader 'models/t.ma': Invalid Normals Index."},
		{"createNode transform -n \"t\";\n\tsetAttr \".t\" 1 2 3;\n", "Maya Loader 'models/t.ma': Invalid Vec3"},
		{"connectAttr \"file1\" \"stone.c\";\n", "Maya Loader 'models/t.ma': Invalid Connect Attribute."},
		// what the fixed fields cannot hold, and indexes beyond the arrays
		{"createNode mesh -n \"" + longName + "\";\n", "Maya Loader 'models/t.ma': "},
		{"createNode mesh -n \"m\";\n\tsetAttr -s 2 \".vt[0:2]\" 0 0 0 1 0 0 0 1 0;\n",
			"Maya Loader 'models/t.ma': "},
		{"createNode mesh -n \"m\";\n\tsetAttr \".vt[0]\" 0 0 0;\n", "Maya Loader 'models/t.ma': "},
		{head + "\tsetAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 3 0 1 2 f 3 0 1 2;\n",
			"Maya Loader 'models/t.ma': "},
		{head + "\tsetAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 3 0 1 7;\n",
			"Maya Loader 'models/t.ma': "},
		{head + "\tsetAttr -s 1 \".fc[0]\" -type \"polyFaces\" f 3 0 1 2 fc 3 0 4 0;\n",
			"Maya Loader 'models/t.ma': Invalid vertex color."},
		{"createNode mesh -n \"m\";\n\tsetAttr -s 2000000000 \".vt[0:1]\" 0 0 0 0 0 0;\n",
			"Maya Loader 'models/t.ma': "},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(CaughtOf(c.text), tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT, c.error)) << c.text;
	}

	// a transform whose parent comes later is not linked; an unknown vertex's
	// transform is skipped with a warning
	ASSERT_EQ(ErrorOf("createNode transform -n \"child\" -p \"late\";\ncreateNode transform -n \"late\";\n"
					  "createNode mesh -n \"m\" -p \"child\";\n\tsetAttr -s 1 \".pt[9]\" 1 1 1;\n"),
		"");
	EXPECT_EQ(Mesh().transform->parent, nullptr);
	ASSERT_FALSE(Warnings().empty());
	EXPECT_EQ(Warnings().back(),
		"Model models/t.ma tried to set an out-of-bounds vertex transform (9, but max vert. index is -1)!");

	// shading links in a circle end without a material
	ASSERT_EQ(ErrorOf("createNode mesh -n \"m\";\ncreateNode lambert -n \"a\";\ncreateNode lambert -n \"b\";\n"
					  "connectAttr \"a.oc\" \"b.c\";\nconnectAttr \"b.oc\" \"a.c\";\nconnectAttr \"m.iog\" \"a.dsm\";\n"),
		"");
	EXPECT_EQ(model->objects[0]->materialRef, -1);
}

TEST_F(MaReader, LoadedAsAModel) {
	services.services.files.AddFile("models/t.ma", kScene);
	kaRenderModelStatic m;
	m.InitFromFile("models/t.ma");
	EXPECT_FALSE(m.IsDefaultModel());
	ASSERT_EQ(m.NumSurfaces(), 1);
	EXPECT_STREQ(m.Surface(0)->material->GetName(), "textures/stone.tga");
	EXPECT_EQ(m.Surface(0)->geometry->numIndexes, 3);
	EXPECT_EQ(m.Surface(0)->geometry->verts[1].st, kaVec2(0, 0)) << "corner 1 took texture vertex 2: (0, 1 - 1)";

	// a malformed file: a warning and the default cube
	services.services.files.AddFile("models/bad.ma", "createNode mesh -n \"m\";\n\tsetAttr \".vt[0]\" 0 0 0;\n");
	services.services.common.warnings.clear();
	kaRenderModelStatic bad;
	bad.InitFromFile("models/bad.ma");
	EXPECT_TRUE(bad.IsDefaultModel());
	ASSERT_GE(Warnings().size(), 2u);
	EXPECT_EQ(Warnings()[0], "Maya Loader 'models/bad.ma': Index out of range.");
	EXPECT_EQ(services.services.files.buffersOut, 0);
}

}  // namespace
