// Image programs: canonical text, each operation's pixels, depth, time
// stamps, failures of inner programs and prefetches.
#include <gtest/gtest.h>

#include <cstring>

#include "ImageTestFiles.h"
#include "kalib/Lexer.h"
#include "renderer/material/ImageFiles.h"
#include "renderer/material/ImageProgram.h"

namespace {

using image_test::Pixels;
using image_test::SolidTga;

// Loads image program strings against small TGA files held in memory and compares the first texel,
// depth and time stamp that come back. SetUp gives the five files different time stamps, so a
// returned stamp tells which file it came from. Run is the shared path: it loads one program into
// a Pixels, whose destructor frees the buffer, and returns an empty vector on failure. The parsing
// and prefetch tests use the lexer or the file system's list of prefetched names instead. TearDown
// shuts the decoders down while the services member still has its file system installed.
class ImageProgram : public ::testing::Test {
protected:
	void SetUp() override {
		Add("grey.tga", SolidTga(2, 2, 100, 100, 100), 3);
		Add("white.tga", SolidTga(2, 2, 255, 255, 255), 9);
		Add("tilt.tga", SolidTga(2, 2, 218, 128, 218), 4);
		Add("colour.tga", SolidTga(2, 2, 30, 60, 90, 7), 5);
		Add("bytes.tga", SolidTga(2, 2, 200, 100, 50, 200), 6);
	}
	void TearDown() override { R_ShutdownImageDecoders(); }
	void Add(const std::string &name, const std::string &bytes, fileTime_t time) {
		services.files.AddFile(name, bytes, time);
	}
	// The first texel of the program's result; empty when it failed.
	std::vector<int> Run(const char *program, textureDepth_t *depth = nullptr, fileTime_t *time = nullptr) {
		Pixels p;
		if (!R_LoadImageProgram(program, &p.data, &p.width, &p.height, time, depth)) {
			EXPECT_EQ(nullptr, p.data) << program;
			return {};
		}
		return p.Texel(0, 0);
	}
	image_test::ImageServices services;
};

TEST_F(ImageProgram, CanonicalTextOfAMaterialsProgram) {
	const char *text = "heightmap(models/a.tga,4) nextToken";
	kaLexer src(text, int(strlen(text)), "material", LEXER_ALLOW_PATH_NAMES);
	EXPECT_STREQ("heightmap( models/a.tga, 4)", R_ParsePastImageProgram(src));
	// Reading one more token shows that the parser stopped right after the closing parenthesis and
	// left the rest of the material text alone.
	kaToken next;
	src.ReadToken(&next);
	EXPECT_EQ("nextToken", next);

	const char *nested = "addnormals( a, smoothnormals(b))";
	kaLexer src2(nested, int(strlen(nested)), "material", LEXER_ALLOW_PATH_NAMES);
	EXPECT_STREQ("addnormals( a, smoothnormals( b))", R_ParsePastImageProgram(src2));

	std::string longName(300, 'x');
	kaLexer src3(longName.c_str(), int(longName.size()), "material", LEXER_ALLOW_PATH_NAMES);
	// A name of 300 characters comes back cut to 255.
	EXPECT_EQ(255u, strlen(R_ParsePastImageProgram(src3)));
}

TEST_F(ImageProgram, ByteOperations) {
	struct Case {
		const char *program;
		std::vector<int> texel;
	} cases[] = {
		{"colour", {30, 60, 90, 7}},
		{"makeAlpha(colour)", {255, 255, 255, 60}},
		{"makeIntensity(colour)", {30, 30, 30, 30}},
		{"invertAlpha(colour)", {30, 60, 90, 248}},
		{"invertColor(colour)", {225, 195, 165, 7}},
		{"scale(bytes, 1, 1, 1, 0.5)", {200, 100, 50, 100}},
		{"scale(bytes, 2, 0, 1.5, 1)", {144, 0, 75, 200}},  // 400 keeps its low 8 bits
		{"add(white, grey)", {255, 255, 255, 255}},
		{"add(grey, colour)", {130, 160, 190, 255}},
		{"ADD(grey, colour)", {130, 160, 190, 255}},  // keywords ignore case
	};
	// The colour texel is (30, 60, 90, 7): makeAlpha averages it to 180 / 3 = 60, invertAlpha
	// gives 255 - 7 = 248, and adding grey's alpha, 255 + 7, stops at 255.
	for (const Case &c : cases) {
		// Starts at a value other than the default, so the check below shows that these operations
		// leave the caller's depth alone.
		textureDepth_t depth = TD_DIFFUSE;
		EXPECT_EQ(c.texel, Run(c.program, &depth)) << c.program;
		EXPECT_EQ(TD_DIFFUSE, depth) << c.program;
	}
}

TEST_F(ImageProgram, NormalMapOperationsMakeBumpMaps) {
	struct Case {
		const char *program;
		std::vector<int> texel;
	} cases[] = {
		// flat: both gradients 0; the fast square root leaves z just short of 1
		{"heightmap(grey, 4)", {128, 128, 254, 255}},
		// x doubled: (2, 0, 1) / sqrt 5
		{"addnormals(tilt, tilt)", {241, 128, 184, 255}},
		// renormalised: (90, 0, 90) is a little longer than 127
		{"smoothnormals(tilt)", {217, 128, 217, 255}},
	};
	for (const Case &c : cases) {
		textureDepth_t depth = TD_DEFAULT;
		EXPECT_EQ(c.texel, Run(c.program, &depth)) << c.program;
		EXPECT_EQ(TD_BUMP, depth) << c.program;
	}
}

TEST_F(ImageProgram, SmoothingFillsHolesFromTheirNeighbours) {
	image_test::Bytes rgba;
	for (int i = 0; i < 16; i++) {
		// Alpha holds the texel's index, so the alpha of 5 expected at (1, 1), index 1 * 4 + 1,
		// shows that smoothing replaces the direction but keeps alpha.
		rgba.insert(rgba.end(), {128, 128, 255, (unsigned char)i});
	}
	rgba[5 * 4] = rgba[5 * 4 + 1] = rgba[5 * 4 + 2] = 0;  // no direction at (1, 1)
	Add("holes.tga", image_test::Tga(4, 4, rgba), 1);
	Pixels p;
	ASSERT_TRUE(R_LoadImageProgram("smoothnormals(holes)", &p.data, &p.width, &p.height, nullptr));
	EXPECT_EQ(std::vector<int>({128, 128, 255, 5}), p.Texel(1, 1));
}

TEST_F(ImageProgram, TimeStampsAreTheNewestFile) {
	fileTime_t time = -5;
	EXPECT_FALSE(Run("addnormals(grey, white)", nullptr, &time).empty());
	EXPECT_EQ(9, time);
	// time stamps alone
	EXPECT_TRUE(R_LoadImageProgram("add(tilt, colour)", nullptr, nullptr, nullptr, &time));
	// The variable still held 9 from the load before; getting 5 shows that the stamp is started
	// afresh and not merged with the caller's value.
	EXPECT_EQ(5, time);
}

TEST_F(ImageProgram, MissingFilesFailThePrograms) {
	const char *failing[] = {"missing", "heightmap(missing, 2)", "addnormals(grey, missing)",
		"add(missing, grey)", "smoothnormals(missing)", "makeAlpha(missing)", "scale(missing, 1, 1, 1, 1)"};
	// In addnormals(grey, missing) the first image has loaded by the time the second fails, so the
	// null check in Run also covers half-finished operations.
	for (const char *program : failing) {
		EXPECT_TRUE(Run(program).empty()) << program;
	}
	// a program nested past 128 operations fails as a whole
	std::string deep;
	for (int i = 0; i < 100000; i++) deep += "smoothnormals(";
	deep += "grey" + std::string(100000, ')');
	EXPECT_TRUE(Run(deep.c_str()).empty());
	EXPECT_FALSE(Run("smoothnormals(smoothnormals(grey))").empty());
	fileTime_t time = 0;
	EXPECT_FALSE(R_LoadImageProgram("add(white, missing)", nullptr, nullptr, nullptr, &time));
	EXPECT_EQ(9, time);  // the file that exists
	// File buffers and views must all be handed back, on the failing paths above too.
	EXPECT_EQ(0, services.files.buffersOut + services.files.viewsOut);
}

TEST_F(ImageProgram, PrefetchNamesEveryFile) {
	R_PrefetchImageProgram("addnormals(a, heightmap(b.tga, 3))");
	// No name is in prefetchable, so PrefetchFile returns 0 for each; the .jpg name follows the
	// .tga one, and files come in program order.
	EXPECT_EQ(std::vector<std::string>({"a.tga", "a.jpg", "b.tga", "b.jpg"}), services.files.prefetched);
	// without the prefetch a program with no outputs names nothing
	services.files.prefetched.clear();
	const char *text = "c";
	kaLexer src(text, 1, "material", LEXER_ALLOW_PATH_NAMES);
	R_ParsePastImageProgram(src);
	EXPECT_TRUE(services.files.prefetched.empty());
}

}  // namespace
