// The box-figure tool: sources refused with their file and line, the joints
// and boxes of a figure in its md5mesh text, and the program writing a file
// or, for a bad source, none.
#include "tools/mkmd5/Md5Figure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "kalib/math/Math.h"
#include "support/TempDir.h"
#include "support/TestServices.h"
#include "tools/ToolRun.h"

namespace {

// the anims' quaternions come from the math library's tables
const bool mathReady = (kaMath::Init(), true);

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
		{"joint a ( 0 0 0 )\nanim idle", "line 2: expected 'frames' at the end of the text"},
		{"joint a ( 0 0 0 )\nanim idle frames 0 rate 24", "line 2: the frame count 0 is outside 1 to 10000"},
		{"joint a ( 0 0 0 )\nanim i frames 2 rate 24\nanim i frames 2 rate 24", "line 3: anim 'i' is given twice"},
		{"joint a ( 0 0 0 )\nturn a ( 0 0 1 ) 0 9", "line 2: a motion needs an anim before it"},
		{"joint a ( 0 0 0 )\nanim i frames 2 rate 24\nmove b ( 0 0 0 ) ( 1 0 0 )", "line 3: motion of unknown joint 'b'"},
		{"joint a ( 0 0 0 )\nanim i frames 2 rate 24\nturn a ( 0 0 0 ) 0 9", "line 3: a turn needs an axis"},
		{"joint a ( 0 0 0 )\nwobble", "line 2: unknown keyword 'wobble'"},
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

TEST_F(FigureSource, AnimsHoldTheMovingComponentsOfEveryFrame) {
	kaMd5Figure figure;
	figure.Parse("figure f\n"
				 "joint root ( 0 0 0 )\n"
				 "joint arm parent root ( 0 0 10 ) rotate ( 0 0 1 ) 90\n"
				 "box arm ( -1 -1 9 ) ( 1 1 11 )\n"
				 "anim swing frames 3 rate 12\n"
				 "move root ( 0 0 0 ) ( 8 0 0 )\n"
				 "turn arm ( 0 0 1 ) 0 90\n",
		"f.fig");
	ASSERT_EQ(figure.anims.size(), 1u);
	const std::string text = figure.AnimText(figure.anims[0]);
	EXPECT_EQ(text.find("MD5Version 10\ncommandline \"mkmd5 f swing\"\n\nnumFrames 3\nnumJoints 2\nframeRate 12\n"
						"numAnimatedComponents 2\n"),
		0u)
		<< text;
	// the root moves along x, the arm turns about z: one component each
	EXPECT_NE(text.find("\t\"root\"\t-1 1 0\n"), std::string::npos) << text;
	EXPECT_NE(text.find("\t\"arm\"\t0 32 1\t// root\n"), std::string::npos) << text;
	// the numbers after a mark in the text
	auto numbers = [&text](const std::string &mark, int n) {
		std::vector<float> v(size_t(n), -99.0f);
		const size_t at = text.find(mark);
		EXPECT_NE(at, std::string::npos) << mark;
		if (at != std::string::npos) {
			std::istringstream in(text.substr(at + mark.size()));
			for (float &f : v) {
				std::string word;
				while (in >> word && (word == "(" || word == ")")) {
				}
				f = std::stof(word);
			}
		}
		return v;
	};
	auto expectNear = [](const std::vector<float> &got, const std::vector<float> &want) {
		for (size_t i = 0; i < want.size(); i++) {
			EXPECT_NEAR(got[i], want[i], 1e-6f) << i;
		}
	};
	// the arm's base: 10 above the root, its bind turn of a quarter
	expectNear(numbers("baseframe {\n\t( 0 0 0 ) ( 0 0 0 )\n\t(", 5), {0, 0, 10, 0, 0});
	expectNear(numbers("( 0 0 10 ) ( 0 0", 1), {0.70710678f});
	// halfway: the root at 4, the arm turned 45 degrees past its bind turn
	expectNear(numbers("frame 1 {", 2), {4, 0.92387953f});
	expectNear(numbers("frame 2 {", 2), {8, 1});
	// the box goes with the root: its bounds move with it
	expectNear(numbers("bounds {\n", 12), {-1, -1, 9, 1, 1, 11, 2.5857864f, -1.4142135f, 9, 5.4142136f, 1.4142135f, 11});
}

TEST(Mkmd5, WritesTheMeshOrNothing) {
	TempDir dir;
	dir.Write("ok.fig", "figure one\njoint root ( 0 0 0 )\nbox root ( -1 -1 -1 ) ( 1 1 1 )\n");
	const ToolRun ok = RunCommand(std::string(MKMD5) + " " + dir / "ok.fig" + " " + dir / "one.md5mesh");
	EXPECT_EQ(ok.status, 0) << ok.output;
	EXPECT_NE(ok.output.find("mkmd5: 1 joints, 1 boxes and 0 anims from "), std::string::npos) << ok.output;
	EXPECT_EQ(TempDir::Read(dir / "one.md5mesh").find("MD5Version 10\ncommandline \"mkmd5 one\"\n"), 0u);

	// the anims are written beside the mesh
	dir.Write("two.fig", "figure two\njoint root ( 0 0 0 )\nanim idle frames 2 rate 24\nanim walk frames 3 rate 24\n");
	const ToolRun two = RunCommand(std::string(MKMD5) + " " + dir / "two.fig" + " " + dir / "two.md5mesh");
	EXPECT_EQ(two.status, 0) << two.output;
	EXPECT_EQ(TempDir::Read(dir / "two_idle.md5anim").find("MD5Version 10\ncommandline \"mkmd5 two idle\"\n"), 0u);
	EXPECT_TRUE(TempDir::Exists(dir / "two_walk.md5anim"));

	dir.Write("bad.fig", "joint root ( 0 0 0 )\nbox leg ( 0 0 0 ) ( 1 1 1 )\n");
	const ToolRun bad = RunCommand(std::string(MKMD5) + " " + dir / "bad.fig" + " " + dir / "bad.md5mesh");
	EXPECT_EQ(bad.status, 1);
	EXPECT_NE(bad.output.find("bad.fig, line 2: box of unknown joint 'leg'"), std::string::npos) << bad.output;
	EXPECT_FALSE(TempDir::Exists(dir / "bad.md5mesh"));
	EXPECT_EQ(RunCommand(MKMD5).status, 2);
}

}  // namespace
