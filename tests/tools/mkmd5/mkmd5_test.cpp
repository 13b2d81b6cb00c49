// The box-figure tool: sources refused with their file and line, the joints
// and boxes of a figure in its md5mesh text, and the program writing a file
// or, for a bad source, none.
#include "tools/mkmd5/Md5Figure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/TempDir.h"
#include "support/TestServices.h"
#include "tools/ToolRun.h"

namespace {

class FigureSource : public ServicesTest {};

TEST_F(FigureSource, BadSourcesNameTheirLine) {
	struct Case {
		const char *text;
		const char *message;
	};
	const Case cases[] = {
		{"joint a ( 0 0 0 )\njoint b parent c ( 0 0 0 )", "line 2: parent 'c' is not a joint given before"},
		{"joint a ( 0 0 0 )\njoint a ( 1 0 0 )", "line 2: joint 'a' is given twice"},
		{"joint a ( 0 0 x )", "line 1: expected the joint's position, found 'x'"},
		{"joint a ( 0 0 0 ) rotate ( 0 0 0 ) 90", "line 1: a turn needs an axis"},
		{"joint a ( 0 0 0 )\n\nbox b ( 0 0 0 ) ( 1 1 1 )", "line 3: box of unknown joint 'b'"},
		{"joint a ( 0 0 0 )\nbox a ( 2 0 0 ) ( 1 1 1 )", "line 2: a box's minimum lies above its maximum"},
		{"joint a ( 0 0 0 )\nanim idle", "line 2: unknown keyword 'anim'"},
		{"figure x  // no joint", "a figure needs a joint"},
		{"material textures", "expected a material name in double quotes, found 'textures'"},
	};
	for (const Case &c : cases) {
		ExpectRefused([](const std::string &text, const char *source) { kaMd5Figure().Parse(text, source); },
			"figure.fig", c.text, c.message);
	}
}

TEST_F(FigureSource, SampleFigureText) {
	const kaMd5Figure figure = Md5BoxFigure();
	ASSERT_EQ(figure.joints.size(), 5u);
	EXPECT_EQ(figure.FindJoint("flash"), 4);
	EXPECT_EQ(figure.joints[3].parent, 2);
	const std::string text = figure.MeshText();
	EXPECT_NE(text.find("numJoints 5\nnumMeshes 1\n"), std::string::npos);
	EXPECT_NE(text.find("\t\"head\"\t2 ( 0 0 64 ) ( 0 0 0 )\t\t// chest\n"), std::string::npos);
	EXPECT_NE(text.find("\tnumverts 72\n"), std::string::npos);
	EXPECT_NE(text.find("\tnumtris 36\n"), std::string::npos);
	// the head box's first corner, (-5, 5, 70), from the head joint at (0, 0, 64)
	EXPECT_NE(text.find("\tweight 48 3 1 ( -5 5 6 )\n"), std::string::npos);

	// a turned joint keeps its corners in place: the offsets are in its frame
	kaMd5Figure turned;
	turned.Parse("joint a ( 0 0 0 ) rotate ( 0 0 1 ) 90\nbox a ( 1 0 0 ) ( 2 1 1 )", "t");
	EXPECT_NEAR(turned.joints[0].quat[2], 0.70710678f, 1e-6f);
	EXPECT_NEAR(turned.joints[0].quat[3], 0.70710678f, 1e-6f);
	const std::string mesh = turned.MeshText();
	const size_t at = mesh.find("\tweight 0 0 1 (");
	ASSERT_NE(at, std::string::npos);
	float offset[3];
	ASSERT_EQ(sscanf(mesh.c_str() + at, "\tweight 0 0 1 ( %f %f %f )", &offset[0], &offset[1], &offset[2]), 3);
	// corner (1, 1, 1) along the joint's axes, which are x and y turned a quarter
	EXPECT_NEAR(offset[0], -1.0f, 1e-6f);
	EXPECT_NEAR(offset[1], 1.0f, 1e-6f);
	EXPECT_NEAR(offset[2], 1.0f, 1e-6f);
}

TEST(Mkmd5, WritesTheMeshOrNothing) {
	TempDir dir;
	dir.Write("ok.fig", "figure one\njoint root ( 0 0 0 )\nbox root ( -1 -1 -1 ) ( 1 1 1 )\n");
	const ToolRun ok = RunCommand(std::string(MKMD5) + " " + dir / "ok.fig" + " " + dir / "one.md5mesh");
	EXPECT_EQ(ok.status, 0) << ok.output;
	EXPECT_NE(ok.output.find("mkmd5: 1 joints and 1 boxes from "), std::string::npos) << ok.output;
	EXPECT_EQ(TempDir::Read(dir / "one.md5mesh").find("MD5Version 10\ncommandline \"mkmd5 one\"\n"), 0u);

	dir.Write("bad.fig", "joint root ( 0 0 0 )\nbox leg ( 0 0 0 ) ( 1 1 1 )\n");
	const ToolRun bad = RunCommand(std::string(MKMD5) + " " + dir / "bad.fig" + " " + dir / "bad.md5mesh");
	EXPECT_EQ(bad.status, 1);
	EXPECT_NE(bad.output.find("bad.fig, line 2: box of unknown joint 'leg'"), std::string::npos) << bad.output;
	EXPECT_FALSE(TempDir::Exists(dir / "bad.md5mesh"));
	EXPECT_EQ(RunCommand(MKMD5).status, 2);
}

}  // namespace
