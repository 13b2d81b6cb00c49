// The renderer's console commands without a GL context: registration, the
// view size, screenshot names, cube-map sampling and convolution, the
// environment and ambient-map tools on files in memory, the reports, test
// images and videos, and the information commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "framework/session/Session.h"
#include "kalib/CmdArgs.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/material/Cinematic.h"
#include "renderer/material/ImageLocal.h"
#include "renderer/material/ImageTestFiles.h"
#include "renderer/material/Material.h"
#include "renderer/material/MegaTexture.h"
#include "support/DeclRecord.h"
#include "support/NullSoundSystem.h"
#include "support/NullUserInterface.h"
#include "support/RoqWriter.h"

namespace {

using image_test::Bytes;
using image_test::SolidTga;

// The session's screen refreshes and its sound world's sounds.
class CommandSession : public tavro_test::TestSession, public tavro_test::NullSoundWorld {
public:
	void UpdateScreen(bool) override { refreshes++; }
	// The session is its own sound world, so a command that asks it for the world and plays a
	// sound there ends up in PlayShaderDirectly below.
	kaSoundWorld *SoundWorld() override { return this; }
	// Name and channel are joined into one string, for example "video/clip.wav -1", so a test can
	// compare all sounds played and their order in a single check.
	void PlayShaderDirectly(const char *name, int channel) override {
		played.push_back(std::string(name) + " " + std::to_string(channel));
	}
	int refreshes = 0;
	std::vector<std::string> played;
};

class CommandGuis : public NullUserInterfaceManager {
public:
	void Touch(const char *name) override { touched.push_back(name); }
	std::vector<std::string> touched;
};

class RenderCommands : public ::testing::Test {
protected:
	// The members are built before this body runs, so the test services are already in place when
	// the two globals are redirected. Clearing tr gives each test a start without a primary view,
	// test image or test video left by another.
	RenderCommands() {
		oldSession = session;
		session = &screen;
		oldGuis = uiManager;
		uiManager = &guis;
		tr.Clear();
	}
	// This body runs before the members are destroyed, so the globals let go of screen and guis
	// while both still exist. glConfig is reset here because the graphics information test fills
	// it in, with pointers and sizes that later tests must not see.
	~RenderCommands() override {
		session = oldSession;
		uiManager = oldGuis;
		tr.Clear();
		glConfig = glconfig_t();
	}
	// The command function is called directly with the split line, so tests that use this need no
	// R_InitCommands and no command lookup.
	static void Run(cmdFunction_t command, const char *line) { command(kaCmdArgs(line, false)); }
	// Taking the text also empties it: each call returns only what was printed since the last one,
	// which lets tests compare whole outputs step by step.
	std::string Printed() { return files.TakePrinted(); }
	// A TGA written under the save path: width, height and the first pixel as R, G, B, A.
	std::vector<int> Written(const std::string &name) {
		auto it = files.files.written.find(name);
		// A file that was never written gives an empty vector, so a comparison fails cleanly and a
		// size of 6 is enough to prove that the file exists.
		if (it == files.files.written.end()) return {};
		const Bytes &b = it->second;
		// A TGA header is 18 bytes, with width and height as little-endian pairs at 12 and 14:
		// bytes 0 and 1 give 0 | 1 << 8 = 256. Pixels are stored blue, green, red, alpha, hence
		// the swapped indices. This holds for uncompressed 32-bit files without an image ID or
		// colour map.
		return {b[12] | b[13] << 8, b[14] | b[15] << 8, b[18 + 2], b[18 + 1], b[18], b[18 + 3]};
	}

	image_test::ImageServices files;
	CommandSession screen;
	CommandGuis guis;
	kaSession *oldSession;
	kaUserInterfaceManager *oldGuis;
};

TEST_F(RenderCommands, RegistersEveryCommandWithItsFlagsAndDescription) {
	R_InitCommands();
	const int R = CMD_FL_RENDERER, RC = CMD_FL_RENDERER | CMD_FL_CHEAT;
	struct Case {
		const char *name;
		int flags;
		const char *description;
	} cases[] = {
		{"MakeMegaTexture", RC, "processes giant images"},
		{"sizeUp", R, "makes the rendered view larger"},
		{"sizeDown", R, "makes the rendered view smaller"},
		{"reloadGuis", R, "reloads guis"},
		{"listGuis", R, "lists guis"},
		{"touchGui", R, "touches a gui"},
		{"envshot", R, "takes an environment shot"},
		{"makeAmbientMap", RC, "makes an ambient map"},
		{"benchmark", R, "benchmark"},
		{"gfxInfo", R, "show graphics info"},
		{"modulateLights", RC, "modifies shader parms on all lights"},
		{"testImage", RC, "displays the given image centered on screen"},
		{"testVideo", RC, "displays the given cinematic"},
		{"reportSurfaceAreas", R, "lists all used materials sorted by surface area"},
		{"reportImageDuplication", R, "checks all referenced images for duplications"},
		{"regenerateWorld", R, "regenerates all interactions"},
		{"showInteractionMemory", R, "shows memory used by interactions"},
		{"showTriSurfMemory", R, "shows memory used by triangle surfaces"},
		{"vid_restart", R, "restarts renderSystem"},
		{"listRenderEntityDefs", R, "lists the entity defs"},
		{"listRenderLightDefs", R, "lists the light defs"},
		{"listModes", R, "lists all video modes"},
		{"reloadSurface", R, "reloads the decl and images for selected surface"},
	};
	auto &commands = files.renderer.commands.commands;
	// Equal sizes together with every name of the table being found mean that nothing else was
	// registered. A new command therefore needs a row here.
	EXPECT_EQ(commands.size(), sizeof(cases) / sizeof(cases[0]));
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// The name is counted before it is indexed, because indexing a map with a missing key
		// would add an empty entry instead of failing.
		ASSERT_EQ(commands.count(c.name), 1u);
		EXPECT_EQ(commands[c.name].flags, c.flags);
		EXPECT_EQ(commands[c.name].description, c.description);
		EXPECT_NE(commands[c.name].function, nullptr);
		const bool completes = !strcmp(c.name, "testImage") || !strcmp(c.name, "testVideo");
		EXPECT_EQ(commands[c.name].completion != nullptr, completes);
	}
	EXPECT_EQ(commands["MakeMegaTexture"].function, &kaMegaTexture::MakeMegaTexture_f);
}

// The completion callback below captures nothing, so its results go to a variable at namespace
// scope.
std::vector<std::string> completions;

TEST_F(RenderCommands, TestImageAndVideoCompleteTheirFileNames) {
	R_InitCommands();
	TestFileSystem &found = files.renderer.services.files;  // what the completion lists
	for (const char *name : {"textures/a.tga", "textures/b.jpg", "textures/c.txt", "textures/d.pcx",
			 "video/intro.roq", "video/notes.txt"}) {
		found.AddFile(name, "x");
	}
	// Clears the shared list before each run and returns a copy, so results of one completion do
	// not mix with the next.
	auto complete = [&](const char *command, const char *line) {
		completions.clear();
		files.renderer.commands.commands[command].completion(
			kaCmdArgs(line, false), [](const char *s) { completions.push_back(s); });
		return completions;
	};
	EXPECT_EQ(complete("testImage", "testImage textures/"),
		(std::vector<std::string>{"testImage textures/a.tga", "testImage textures/b.jpg", "testImage textures/d.pcx"}));
	// Without a folder in the line, testImage offers the folders to descend into, while testVideo
	// goes straight to the .roq file inside video. Files with other endings are offered by
	// neither.
	EXPECT_EQ(complete("testImage", "testImage "),
		(std::vector<std::string>{"testImage textures/", "testImage video/"}));
	EXPECT_EQ(complete("testVideo", "testVideo "), std::vector<std::string>{"testVideo video/intro.roq"});
}

// The step is taken first and the result then held to the limits: 95 + 10 = 105 becomes 100, and
// 19 - 10 = 9 becomes 10. Values are not rounded to a multiple of ten, as 55 going to 45 shows.
TEST_F(RenderCommands, SizeUpAndDownStepByTenWithinTenToAHundred) {
	struct Case {
		bool up;
		int from, to;
	} cases[] = {{true, 95, 100}, {true, 90, 100}, {true, 91, 100}, {true, 50, 60}, {true, 100, 100},
		{false, 10, 10}, {false, 19, 10}, {false, 20, 10}, {false, 55, 45}, {false, 100, 90}};
	for (const Case &c : cases) {
		r_screenFraction.SetInteger(c.from);
		Run(c.up ? R_SizeUp_f : R_SizeDown_f, c.up ? "sizeUp" : "sizeDown");
		EXPECT_EQ(r_screenFraction.GetInteger(), c.to) << (c.up ? "up from " : "down from ") << c.from;
	}
}

TEST_F(RenderCommands, ScreenshotNamesTakeTheFirstFreeNumberAfterTheLast) {
	for (const char *name : {"shot00001.tga", "shot00002.tga", "shot00003.tga", "shot00006.tga"}) {
		files.files.AddFile(name, "x");
	}
	files.files.AddFile("shot00004.tga", "");  // empty files count as free
	// The variable is switched on beforehand so that the last check can tell whether it is still
	// on after all the calls.
	cvarSystem->SetCVarBool("fs_restrict", true);
	struct Case {
		int last;
		const char *name;
		int number;
	} cases[] = {{0, "shot00004.tga", 4}, {4, "shot00005.tga", 5}, {5, "shot00007.tga", 7},
		{99998, "shot99999.tga", 99999}, {99999, "shot99999.tga", 99999}, {123456, "shot99999.tga", 99999}};
	// The search starts one past the last number. From 0, names 1 to 3 are taken and 4 is empty,
	// giving 4; from 5, name 6 is taken, giving 7, and the gap at 5 is not revisited. Numbers
	// beyond the end, such as 123456, are brought back to 99999.
	for (const Case &c : cases) {
		files.files.AddFile("shot99999.tga", "taken");  // the last name is used even when it exists
		// The function takes the number by reference and writes back the one it chose, so it works
		// on a copy and leaves the table row intact for the messages.
		int last = c.last;
		kaStr name;
		R_ScreenshotFilename(last, "shot", name);
		EXPECT_STREQ(name.c_str(), c.name) << "after " << c.last;
		EXPECT_EQ(last, c.number) << "after " << c.last;
	}
	EXPECT_TRUE(cvarSystem->GetCVarBool("fs_restrict"));
}

// Six 32 x 32 faces whose texel (row, column) of face f holds f, row, column, 255.
struct TaggedFaces {
	// Texel i lies in row i / size and column i % size: with size 32, texel 40 is row 1, column 8.
	// Both are stored in a byte, so size must not exceed 256. The face pointers refer to this
	// object's own storage, so a copy would still point into the original.
	TaggedFaces(int size) : size(size) {
		for (int f = 0; f < NUM_CUBE_FACES; f++) {
			store[f].resize(size_t(size * size * 4));
			for (int i = 0; i < size * size; i++) {
				unsigned char *t = &store[f][size_t(i * 4)];
				t[0] = (unsigned char)f, t[1] = (unsigned char)(i / size), t[2] = (unsigned char)(i % size), t[3] = 255;
			}
			faces[f] = store[f].data();
		}
	}
	// Returns face, row and column of the texel the sampler picked; the alpha byte, the same
	// everywhere, is dropped.
	std::array<int, 3> Sample(const kaVec3 &dir) {
		unsigned char t[4];
		R_SampleCubeMap(dir, size, faces, t);
		return {t[0], t[1], t[2]};
	}
	int size;
	std::vector<unsigned char> store[NUM_CUBE_FACES];
	unsigned char *faces[NUM_CUBE_FACES];
};

TEST_F(RenderCommands, CubeMapSamplesComeFromTheDominantFaceAtTheProjectedTexel) {
	TaggedFaces cube(32);
	struct Case {
		kaVec3 dir;
		std::array<int, 3> faceRowColumn;
	} cases[] = {
		{kaVec3(1, 0, 0), {0, 16, 16}},
		{kaVec3(-1, 0, 0), {1, 16, 16}},
		{kaVec3(0, 1, 0), {2, 16, 16}},
		{kaVec3(0, -1, 0), {3, 16, 16}},
		{kaVec3(0, 0, 1), {4, 16, 16}},
		{kaVec3(0, 0, -1), {5, 16, 16}},
		// +X face: columns run against +Z, rows against +Y
		{kaVec3(1, 0, 0.5f), {0, 16, 8}},
		{kaVec3(1, 0.5f, 0), {0, 8, 16}},
		{kaVec3(2, -1, -1), {0, 24, 24}},
		// the edges clamp into the face; ties go to the earlier face
		{kaVec3(1, 1, 0), {0, 0, 16}},
		{kaVec3(1, -1, -1), {0, 31, 31}},
		{kaVec3(0, 1, 1), {2, 31, 16}},
		{kaVec3(0.2f, -0.3f, -0.9f), {5, 21, 12}},
	};
	// The expected texels follow from dividing by the largest component and mapping -1..1 onto
	// 0..32. For (2, -1, -1) both ratios are -0.5 and run backwards, so row and column are (1 +
	// 0.5) * 16 = 24. For (1, -1, -1) the result is 32, one past the face, and is clamped to 31.
	// In the last row 0.3 / 0.9 gives row 21.3 and 0.2 / 0.9 gives column 12.4, both cut to whole
	// numbers.
	for (const Case &c : cases) {
		EXPECT_EQ(cube.Sample(c.dir), c.faceRowColumn) << c.dir.x << " " << c.dir.y << " " << c.dir.z;
	}
	// The first axis of each face must lead back to that face, which ties the axis table to the
	// face choice: a reordering of one without the other fails here.
	for (int f = 0; f < NUM_CUBE_FACES; f++) {
		EXPECT_EQ(R_CubeMapFace(r_cubeMapFaces[f].axis[0]), f);
	}
}

// Six faces of one colour each.
struct ColouredFaces {
	// Each face is filled with opaque pixels of its colour. As with the tagged faces, the pointers
	// refer to the object's own vectors, so it should be used in place and not copied.
	explicit ColouredFaces(const unsigned char colours[NUM_CUBE_FACES][3], int size = 4) : size(size) {
		for (int f = 0; f < NUM_CUBE_FACES; f++) {
			for (int i = 0; i < size * size; i++) {
				store[f].insert(store[f].end(), {colours[f][0], colours[f][1], colours[f][2], 255});
			}
			faces[f] = store[f].data();
		}
	}
	int size;
	std::vector<unsigned char> store[NUM_CUBE_FACES];
	unsigned char *faces[NUM_CUBE_FACES];
};

TEST_F(RenderCommands, ConvolutionAveragesTheDirectionsWithinTheCone) {
	// A fixed seed makes directions drawn with rand the same on every run.
	srand(7);
	const unsigned char grey[NUM_CUBE_FACES][3] = {
		{90, 60, 30}, {90, 60, 30}, {90, 60, 30}, {90, 60, 30}, {90, 60, 30}, {90, 60, 30}};
	ColouredFaces uniform(grey);
	unsigned char out[3 * 3 * 4];
	// An average of equal colours is that colour whichever directions are chosen, so the result
	// can be compared exactly; a wrong divisor or a lost fraction would show. The buffer holds 3 x
	// 3 texels of four bytes.
	R_ConvolveCubeFace(uniform.faces, uniform.size, 2, 0.25f, 3, out);
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(std::vector<int>(out + i * 4, out + i * 4 + 4), (std::vector<int>{90, 60, 30, 255})) << i;
	}

	// a narrow cone around a face's centre sees only that face; a wide one mixes in the neighbours
	const unsigned char distinct[NUM_CUBE_FACES][3] = {
		{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {100, 100, 0}, {0, 100, 100}, {100, 0, 100}};
	ColouredFaces cube(distinct);
	for (int f = 0; f < NUM_CUBE_FACES; f++) {
		unsigned char centre[4];
		// Taken as a cosine, 0.95 allows about 18 degrees from the axis, while a neighbouring face
		// begins at 45 degrees. The single output texel looks along the axis, so no other colour
		// can enter the average.
		R_ConvolveCubeFace(cube.faces, cube.size, f, 0.95f, 1, centre);
		EXPECT_EQ(std::vector<int>(centre, centre + 4),
			(std::vector<int>{distinct[f][0], distinct[f][1], distinct[f][2], 255}))
			<< f;
	}
	unsigned char wide[4];
	// The bounds are loose because the exact mix depends on the directions drawn. Face 0 has no
	// green, so a green above zero must come from other faces, and their weaker red pulls the
	// result below 200. Alpha is not averaged down and stays 255.
	R_ConvolveCubeFace(cube.faces, cube.size, 0, 0.25f, 1, wide);
	EXPECT_GT(wide[0], 50);
	EXPECT_LT(wide[0], 200);
	EXPECT_GT(wide[1], 0);
	EXPECT_EQ(wide[3], 255);
}

TEST_F(RenderCommands, EnvShotWritesTheSixFacesOfThePrimaryView) {
	Run(R_EnvShot_f, "envshot");
	// Four arguments are one more than the command takes, so it answers with its usage just as it
	// does for none.
	Run(R_EnvShot_f, "envshot a 1 2 3");
	EXPECT_EQ(Printed(), "USAGE: envshot <basename> [size] [blends]\nUSAGE: envshot <basename> [size] [blends]\n");
	Run(R_EnvShot_f, "envshot base 4");
	EXPECT_EQ(Printed(), "No primary view.\n");
	EXPECT_TRUE(files.files.written.empty());

	// The view lives on this test's stack. tr keeps only a pointer to it, which the fixture drops
	// with tr.Clear before another test starts.
	viewDef_s primary = {};
	tr.primaryView = &primary;
	Run(R_EnvShot_f, "envshot base 4");
	EXPECT_EQ(Printed(), "Wrote env/base_nz.tga, etc\n");
	for (const char *suffix : {"_px", "_nx", "_py", "_ny", "_pz", "_nz"}) {
		// without a context nothing is drawn: black, opaque
		EXPECT_EQ(Written(std::string("env/base") + suffix + ".tga"), (std::vector<int>{4, 4, 0, 0, 0, 255}))
			<< suffix;
	}
	EXPECT_EQ(files.files.written.size(), 6u);
	// With no size given, the faces come out 256 texels wide. The flag checked afterwards must be
	// off again once the shots are taken, or later drawing would still count as a screenshot.
	Run(R_EnvShot_f, "envshot big");
	EXPECT_EQ(Written("env/big_px.tga")[0], 256);
	EXPECT_FALSE(tr.screenshotActive);
}

TEST_F(RenderCommands, MakeAmbientMapConvolvesTheEnvironmentFaces) {
	Run(R_MakeAmbientMap_f, "makeAmbientMap");
	EXPECT_EQ(Printed(), "USAGE: ambientshot <basename> [size]\n");
	Run(R_MakeAmbientMap_f, "makeAmbientMap room 512");
	EXPECT_EQ(Printed(), "makeAmbientMap: size must be 1 to 511\n");

	const char *suffixes[] = {"_px", "_nx", "_py", "_ny", "_pz", "_nz"};
	const unsigned char colours[NUM_CUBE_FACES][3] = {
		{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {100, 100, 0}, {0, 100, 100}, {100, 0, 100}};
	// Just five faces are added, so loading gets as far as _nz and fails there.
	for (int f = 0; f < 5; f++) {
		files.files.AddFile(std::string("env/room") + suffixes[f] + ".tga",
			SolidTga(8, 8, colours[f][0], colours[f][1], colours[f][2]));
	}
	Run(R_MakeAmbientMap_f, "makeAmbientMap room 1");
	const std::string failed = Printed();
	// The expected ending is 32 characters long: 24 for the loading line with its newline and 8
	// for the last line. Output shorter than that would wrap the unsigned start position and make
	// substr throw.
	EXPECT_EQ(failed.substr(failed.size() - 32), "loading env/room_nz.tga\nfailed.\n");
	EXPECT_TRUE(files.files.written.empty());

	// The last face now exists but is 4 x 4 beside five of 8 x 8. All six must share one size,
	// since they are sampled as one cube.
	files.files.AddFile("env/room_nz.tga", SolidTga(4, 4, 100, 0, 100));
	Run(R_MakeAmbientMap_f, "makeAmbientMap room 1");
	EXPECT_NE(Printed().find("failed.\n"), std::string::npos) << "a face of another size";
	files.files.AddFile("env/room_nz.tga", SolidTga(8, 8, 100, 0, 100));
	// The failed runs above may have refreshed the screen too, so the count starts again for the
	// run that succeeds.
	screen.refreshes = 0;
	Run(R_MakeAmbientMap_f, "makeAmbientMap room 1");
	std::string expected;
	for (const char *s : suffixes) expected += std::string("loading env/room") + s + ".tga\n";
	// All six faces of the _amb pass are written before the first of _spec, and the exact
	// comparison below holds the command to that order.
	for (const char *pass : {"_amb", "_spec"}) {
		for (const char *s : suffixes) expected += std::string("writing env/room") + pass + s + ".tga\n";
	}
	EXPECT_EQ(Printed(), expected);
	// 18 is the number of progress lines: six faces loaded and two passes of six faces written.
	EXPECT_EQ(screen.refreshes, 18);
	for (int f = 0; f < NUM_CUBE_FACES; f++) {
		// At size 1 the _spec texel sees only its own face and keeps that face's exact colour. The
		// _amb texel mixes in neighbours, so for it only the existence of the file is checked.
		EXPECT_EQ(Written(std::string("env/room_spec") + suffixes[f] + ".tga"),
			(std::vector<int>{1, 1, colours[f][0], colours[f][1], colours[f][2], 255}))
			<< suffixes[f];
		EXPECT_EQ(Written(std::string("env/room_amb") + suffixes[f] + ".tga").size(), 6u);
	}
	// Counts over the whole test, so the runs that failed halfway must also have given back the
	// file buffers they had already read.
	EXPECT_EQ(files.files.buffersOut, 0);
}

TEST_F(RenderCommands, TouchGuiLoadsTheNamedGui) {
	Run(R_TouchGui_f, "touchGui");
	EXPECT_EQ(Printed(), "USAGE: touchGui <guiName>\n");
	EXPECT_TRUE(guis.touched.empty());
	Run(R_TouchGui_f, "touchGui guis/mainmenu.gui");
	EXPECT_EQ(Printed(), "touchGui guis/mainmenu.gui\n");
	EXPECT_EQ(guis.touched, std::vector<std::string>{"guis/mainmenu.gui"});
	// The count covers both calls: the one that only printed its usage adds no refresh to that of
	// the real one.
	EXPECT_EQ(screen.refreshes, 1);
}

TEST_F(RenderCommands, TestImageTakesAnIndexOrAFileName) {
	tavro_test::TestImage first, second;
	files.renderer.images.list = {&first, &second};
	Run(R_TestImage_f, "testImage 1");
	EXPECT_EQ(tr.testImage, &second);
	// The image set just before makes this meaningful: an index past the end has to clear the test
	// image, not leave the old one. The same holds for index 0 followed by -1 below.
	Run(R_TestImage_f, "testImage 99999");
	EXPECT_EQ(tr.testImage, nullptr);
	Run(R_TestImage_f, "testImage 0");
	Run(R_TestImage_f, "testImage -1");
	EXPECT_EQ(tr.testImage, nullptr);
	// A word that is not a number is looked up as an image name, and the same lookup here must
	// return the same image.
	Run(R_TestImage_f, "testImage textures/base/wall");
	EXPECT_EQ(tr.testImage, files.renderer.images.GetImage("textures/base/wall"));
	Run(R_TestImage_f, "testImage");
	EXPECT_EQ(tr.testImage, nullptr);
}

TEST_F(RenderCommands, TestVideoOpensTheCinematicAndPlaysItsSound) {
	// Cinematics need their shared tables before a file is opened, and ShutdownCinematic at the
	// end releases them.
	kaCinematic::InitCinematic();
	tavro_test::RoqWriter movie(30);
	movie.Size(16, 16);
	// The file receives the bytes written so far, a header and a size without frames. The same
	// writer then goes on, so clip.roq begins identically and differs only by what follows.
	files.files.AddFile("video/empty.roq", movie.bytes);
	movie.Books({{50, 50, 50, 50, 128, 128}}, {{0, 0, 0, 0}});
	tavro_test::RoqFrameCodes flat;
	// A 16 x 16 RoQ picture is made of four 8 x 8 blocks. Each gets code 2, a codebook vector,
	// with index 0, the one entry written above.
	for (int block = 0; block < 4; block++) flat.Code(2).Byte(0);
	movie.Frame(flat).Frame(flat).Frame(flat);
	files.files.AddFile("video/clip.roq", movie.bytes);
	tr.mainRenderView.time = 2500;

	// a missing file, and one with a size but no frame, leave nothing to show
	for (const char *line : {"testVideo video/missing.roq", "testVideo video/empty.roq", "testVideo"}) {
		Run(R_TestVideo_f, line);
		EXPECT_EQ(tr.testVideo, nullptr) << line;
		EXPECT_EQ(tr.testImage, nullptr) << line;
	}
	EXPECT_EQ(Printed(), "");
	EXPECT_TRUE(screen.played.empty());

	Run(R_TestVideo_f, "testVideo video/clip.roq");
	ASSERT_NE(tr.testVideo, nullptr);
	EXPECT_EQ(tr.testImage, files.renderer.images.GetImage("_scratch"));
	// The length is taken from the opened video and formatted the same way, so the check does not
	// depend on how the length is rounded. The start time compared next is the view's 2500
	// milliseconds in seconds, 2.5.
	EXPECT_EQ(Printed(), "16 x 16 images\n" + std::string(va("%5.1f seconds of video\n",
		double(tr.testVideo->AnimationLength()) * 0.001)));
	EXPECT_FLOAT_EQ(tr.testVideoStart, 2.5f);
	Run(R_TestVideo_f, "testVideo video/clip.roq sound/vo/line.ogg");
	// Without a sound argument the name comes from the video's own, and a given name has its
	// ending replaced as well: clip.roq and line.ogg both become .wav.
	EXPECT_EQ(screen.played, (std::vector<std::string>{"video/clip.wav -1", "sound/vo/line.wav -1"}));
	// The video is ended while the cinematic system is still running, ahead of the shutdown below.
	Run(R_TestImage_f, "testImage");  // ends the video
	EXPECT_EQ(tr.testVideo, nullptr);
	kaCinematic::ShutdownCinematic();
}

TEST_F(RenderCommands, ReportSurfaceAreasListsMaterialsByArea) {
	struct Entry {
		const char *name;
		float area;
		bool referenced;
	} entries[] = {{"b_wall", 4096.0f * 3, true}, {"a_floor", 4096.0f * 3, true}, {"zz_unused", 4096.0f * 9, false},
		{"zero", 0.0f, true}, {"big", 4096.0f * 20 + 5, true}, {"small", 100.0f, true}};
	// Serves just the materials of the list and remembers whether any lookup asked for parsing,
	// since parsed is only ever switched on.
	class Decls : public tavro_test::TestDeclManager {
	public:
		int GetNumDecls(declType_t type) override { return type == DECL_MATERIAL ? int(list.size()) : 0; }
		const kaDecl *DeclByIndex(declType_t type, int index, bool parse) override {
			parsed |= parse;
			return type == DECL_MATERIAL ? list[size_t(index)] : nullptr;
		}
		std::vector<kaDecl *> list;
		bool parsed = false;
	} decls;
	class Record : public tavro_test::DeclRecord {
	public:
		using DeclRecord::DeclRecord;
		bool referenced = false;
		bool EverReferenced() const override { return referenced; }
	};
	std::vector<std::unique_ptr<kaMaterial>> materials;
	std::vector<std::unique_ptr<Record>> records;
	for (const Entry &e : entries) {
		materials.emplace_back(new kaMaterial);
		// The record's index is the size of the list before it is added, so it matches the
		// material's place in decls. The material points back to the record as its base, and
		// through it answers for its name and whether it was referenced.
		records.emplace_back(new Record(materials.back().get(), e.name, DECL_MATERIAL, int(records.size())));
		records.back()->referenced = e.referenced;
		materials.back()->base = records.back().get();
		materials.back()->surfaceArea = e.area;
		decls.list.push_back(materials.back().get());
	}
	declManager = &decls;
	Run(R_ReportSurfaceAreas_f, "reportSurfaceAreas");
	// decls is a local of this test, so the global goes back before it disappears.
	declManager = &files.renderer.decls;
	// unreferenced materials sort with the empty ones, then the leading empty ones are skipped
	EXPECT_EQ(Printed(), "      9 zz_unused\n      0 small\n      3 a_floor\n      3 b_wall\n     20 big\n");
	// A report must not make declarations load, so no lookup may ask for parsing.
	EXPECT_FALSE(decls.parsed);
}

TEST_F(RenderCommands, ReportImageDuplicationComparesPixelsOfLikeImages) {
	files.files.AddFile("textures/a.tga", SolidTga(2, 2, 9, 8, 7));
	files.files.AddFile("textures/b.tga", SolidTga(2, 2, 9, 8, 7));
	files.files.AddFile("textures/c.tga", SolidTga(2, 2, 9, 8, 6));
	tavro_test::TestImage a, b, c, aAgain, generated;
	struct Setup {
		tavro_test::TestImage *image;
		const char *name;
	} setups[] = {{&a, "textures/a"}, {&generated, "textures/a"}, {&c, "textures/c"}, {&b, "textures/b"},
		{&aAgain, "Textures/A"}};
	// Equal checksums and upload sizes make all five look like duplicates, so only the file
	// contents, names and generator can tell them apart. c differs from a in a single channel.
	for (const Setup &s : setups) {
		s.image->name = s.name;
		s.image->pixelChecksum = 77;
		s.image->uploadedWidth = s.image->uploadedHeight = 2;
	}
	// An image with a generator has no file to compare, so this one yields no match although it
	// shares its name and checksum with a.
	generated.generator = R_WhiteImage;
	files.renderer.images.list = {&a, &generated, &c, &b, &aAgain};
	Run(R_ReportImageDuplication_f, "reportImageDuplication");
	// the same name in another case is the same image: Textures/A matches b, not a
	EXPECT_EQ(Printed(),
		"Images with duplicated contents:\ntextures/b == textures/a\nTextures/A == textures/b\n2 / 5 collisions\n");
	EXPECT_EQ(screen.refreshes, 2);

	// b was the partner in both matches. Without it, a and Textures/A are left, and they count as
	// one image.
	b.uploadedWidth = 4;  // another upload size is not compared
	Run(R_ReportImageDuplication_f, "reportImageDuplication");
	EXPECT_EQ(Printed(), "Images with duplicated contents:\n0 / 5 collisions\n");
}

TEST_F(RenderCommands, GfxInfoPrintsTheConfiguration) {
	glConfig.vendor_string = "Vendor";
	glConfig.renderer_string = "Renderer";
	glConfig.version_string = "OpenGL ES 3.0";
	glConfig.extensions_string = "GL_A GL_B";
	glConfig.maxTextureSize = 4096;
	glConfig.maxTextureUnits = glConfig.maxTextureCoords = 8;
	glConfig.maxTextureImageUnits = 16;
	glConfig.colorBits = 24, glConfig.depthBits = 24, glConfig.stencilBits = 8;
	// One size is whole and the other is not, to show that a fraction is printed when there is one
	// and dropped when there is none.
	glConfig.winWidth = 1280.0f, glConfig.winHeight = 720.5f;
	const std::string head =
		"\nGL_VENDOR: Vendor\nGL_RENDERER: Renderer\nGL_VERSION: OpenGL ES 3.0\nGL_EXTENSIONS: GL_A GL_B\n"
		"GL_MAX_TEXTURE_SIZE: 4096\nGL_MAX_TEXTURE_UNITS_ARB: 8\nGL_MAX_TEXTURE_COORDS_ARB: 8\n"
		"GL_MAX_TEXTURE_IMAGE_UNITS_ARB: 16\n\nPIXELFORMAT: color(24-bits) Z(24-bit) stencil(8-bits)\n"
		"Logical Window size: 1280 x 720.5\nARB2 path disabled\n";
	// Availability decides first: with the variable on but no support, the line still says not
	// available. The variable matters only once support is there.
	struct Case {
		bool available, use;
		const char *line;
	} cases[] = {{false, true, "Two sided stencil not available\n"},
		{true, false, "Two sided stencil available but disabled\n"}, {true, true, "Using two sided stencil\n"}};
	for (const Case &c : cases) {
		glConfig.twoSidedStencilAvailable = c.available;
		r_useTwoSidedStencil.SetBool(c.use);
		Run(GfxInfo_f, "gfxInfo");
		// no context: the vertex cache holds geometry in client memory
		EXPECT_EQ(Printed(), head + c.line + "Vertex cache is SLOW\n");
	}
}

TEST_F(RenderCommands, ListModesPrintsEveryModeBetweenBlankLines) {
	Run(R_ListModes_f, "listModes");
	const std::string printed = Printed();
	// The first 19 characters reach just into the second mode's line, which shows that a single
	// newline separates the modes.
	EXPECT_EQ(printed.substr(0, 19), "\nMode  0: 320x240\nM");
	EXPECT_EQ(printed.substr(printed.size() - 20), "Mode 32: 7680x2160\n\n");
	// Each mode ends its line with one newline; the other two are the leading one and the one that
	// makes the blank line at the end.
	EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), NUM_VIDEO_MODES + 2);
}

TEST_F(RenderCommands, ViewCommandsNeedAPrimaryView) {
	Run(R_Benchmark_f, "benchmark");
	EXPECT_EQ(Printed(), "No primaryView for benchmarking\n");
	Run(R_ReloadSurface_f, "reloadSurface");
	Run(R_VidRestart_f, "vid_restart");  // GL is not running
	R_StencilShot();
	// Comparing the whole text also shows that reloadSurface without a view and vid_restart
	// without GL printed nothing.
	EXPECT_EQ(Printed(), "R_StencilShot: not supported on GLES2\n");
	// With GL not running, vid_restart has to return before it shuts anything down.
	EXPECT_EQ(tavro_test::hostGL.shutdownCalls, 0);
}

}  // namespace
