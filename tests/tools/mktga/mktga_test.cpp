// The image tool: every kind of image, raw and run-length encoded, read back
// by the engine's TGA decoder pixel for pixel; image lists refused with their
// file and line; the program.
#include "tools/mktga/ImageSource.h"

#include <gtest/gtest.h>

#include <formats/rtga.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/TestServices.h"
#include "tools/ToolRun.h"

namespace {

// The engine's decoder on the file: RGBA rows from the top.
kaRgbaImage Decode(const std::string &file) {
	// The decoder state is released before the result is checked, so a failed decode leaks nothing
	// into the tests that follow.
	rtga_state *state = rtga_alloc();
	// The callbacks are static because the sink takes plain function pointers. They find their
	// object again through the user pointer, so rows must stay alive until the decode call
	// returns.
	struct Rows {
		kaRgbaImage image;
		static int Begin(void *user, unsigned w, unsigned h) {
			static_cast<Rows *>(user)->image = kaRgbaImage(int(w), int(h));
			return 1;
		}
		// Relies on Begin having sized the image: both the target row and the byte count, four per
		// pixel, come from it.
		static void Done(void *user, unsigned y, const uint32_t *pixels) {
			kaRgbaImage &image = static_cast<Rows *>(user)->image;
			memcpy(image.At(0, int(y)), pixels, size_t(image.width) * 4);
		}
	} rows;
	image_row_sink sink = {Rows::Begin, nullptr, Rows::Done, &rows};
	int w = 0, h = 0;
	const int ok = rtga_decode_rows(state, reinterpret_cast<const uint8_t *>(file.data()), unsigned(file.size()), 1,
		&sink, &w, &h);
	rtga_free(state);
	// ASSERT_EQ cannot be used in a function that returns a value, so a failed decode is recorded
	// here and the caller still gets whatever rows arrived.
	EXPECT_EQ(ok, 1);
	return rows.image;
}

// Copies the four channels into a vector so that a mismatch compares and prints by value. The
// caller must keep x and y inside the image.
std::vector<uint8_t> Pixel(const kaRgbaImage &image, int x, int y) {
	return std::vector<uint8_t>(image.At(x, y), image.At(x, y) + 4);
}

class ImageTool : public ServicesTest {};

TEST_F(ImageTool, EveryKindReadsBackExactlyRawAndRunLengthEncoded) {
	// The fourth image alone carries the word rle. The picture gives two of its three rows, and
	// the first of those is two characters short, to exercise the filling.
	const std::vector<kaImageRecipe> images = ParseImageSource(
		"solid \"a/solid.tga\" 3 2 ( 10 20 30 40 )\n"
		"checker \"a/checker.tga\" 5 4 2 ( 255 0 0 255 ) ( 0 0 255 128 )\n"
		"ramp \"a/ramp.tga\" 5 1 ( 0 10 255 255 ) ( 255 20 0 0 )\n"
		"solid \"a/wide.tga\" 300 2 rle ( 1 2 3 4 )\n"
		"pixels \"a/picture.tga\" 4 3 colour \".\" ( 0 0 0 0 ) colour \"#\" ( 9 8 7 255 )\n"
		"  row \"#.\"\n  row \".###\"\n",
		"test.images");
	// Fatal, because the checks below index the list and the images made from it up to 4.
	ASSERT_EQ(images.size(), 5u);
	EXPECT_FALSE(images[0].rle);
	EXPECT_TRUE(images[3].rle);
	std::vector<kaRgbaImage> made;
	for (const kaImageRecipe &recipe : images) {
		made.push_back(MakeImage(recipe));
		EXPECT_EQ(made.back().width, recipe.width);
		EXPECT_EQ(made.back().height, recipe.height);
		// Both encodings are tried on each image whatever its recipe asks for, so the recipe's own
		// flag is checked only above.
		for (const bool rle : {false, true}) {
			SCOPED_TRACE(recipe.path + (rle ? " rle" : " raw"));
			const std::string file = EncodeTga(made.back(), rle);
			// Byte 2 of a TGA header is the image type, 2 for uncompressed true colour and 10 for
			// the run-length form. Byte 16 is the bits per pixel.
			EXPECT_EQ(file[2], rle ? 10 : 2);
			EXPECT_EQ(file[16], 32);
			const kaRgbaImage back = Decode(file);
			EXPECT_EQ(back.width, recipe.width);
			EXPECT_EQ(back.height, recipe.height);
			// Compares the whole buffer, alpha included, so swapped channels or flipped rows would
			// show in images that are not uniform.
			EXPECT_EQ(back.rgba, made.back().rgba);
		}
	}
	EXPECT_EQ(Pixel(made[0], 2, 1), (std::vector<uint8_t>{10, 20, 30, 40}));
	// cells of two from the top left: (0,0) first colour, (2,0) second, (2,2) first
	EXPECT_EQ(Pixel(made[1], 1, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
	EXPECT_EQ(Pixel(made[1], 2, 0), (std::vector<uint8_t>{0, 0, 255, 128}));
	// Pixel (3,3) lies in cell (1,1), whose sum is even, so it has the first colour again. The
	// last column and the cells cut off by the width of 5 are covered by the read-back above.
	EXPECT_EQ(Pixel(made[1], 3, 3), (std::vector<uint8_t>{255, 0, 0, 255}));
	// the ramp's ends are its colours, the steps between rounded: 255 * 1/4 = 63.75
	EXPECT_EQ(Pixel(made[2], 0, 0), (std::vector<uint8_t>{0, 10, 255, 255}));
	// Five pixels make four steps. At x = 1 the channels are 63.75, 12.5, 191.25 and 191.25,
	// giving 64, 13, 191 and 191, so a half rounds up. At x = 2 the rising and the falling channel
	// both reach 127.5 and both become 128.
	EXPECT_EQ(Pixel(made[2], 1, 0), (std::vector<uint8_t>{64, 13, 191, 191}));
	EXPECT_EQ(Pixel(made[2], 2, 0), (std::vector<uint8_t>{128, 15, 128, 128}));
	EXPECT_EQ(Pixel(made[2], 4, 0), (std::vector<uint8_t>{255, 20, 0, 0}));
	// a picture's characters are its colours; what its rows leave out, to the
	// right and below, is the first
	const std::vector<uint8_t> clear = {0, 0, 0, 0}, ink = {9, 8, 7, 255};
	// The dot is declared first, so it fills the last two pixels of the top row and the whole
	// third row.
	const std::vector<std::vector<uint8_t>> picture[] = {{ink, clear, clear, clear}, {clear, ink, ink, ink},
		{clear, clear, clear, clear}};
	for (int y = 0; y < 3; y++) {
		for (int x = 0; x < 4; x++) EXPECT_EQ(Pixel(made[4], x, y), picture[y][size_t(x)]) << x << ", " << y;
	}
	// 300 equal pixels a row: packets of 128, 128 and 44
	EXPECT_EQ(EncodeTga(made[3], true).size(), 18u + 2 * 3 * 5);
}

// Rows of runs and single pixels around the packets' limit of 128.
TEST_F(ImageTool, RunLengthPacketsSplitAtTheirLimits) {
	// Each inner list gives the lengths of successive runs of one colour, and their sum is the
	// row's width. 128 fills one packet exactly, 129 leaves a single pixel over and 130 leaves a
	// run of two.
	std::vector<std::vector<int>> rows = {
		{1}, {2}, {1, 1, 1}, {128}, {129}, {130}, {1, 127}, {127, 1, 1}, {2, 1, 2, 1, 1, 3}, {256, 1},
	};
	// 140 different pixels, more than one raw packet holds, then a run
	rows.push_back(std::vector<int>(140, 1));
	// The row is now 141 runs and 145 pixels wide, so a run has to start after a raw stretch that
	// was itself split.
	rows.back().push_back(5);
	for (const std::vector<int> &runs : rows) {
		int width = 0;
		for (int n : runs) width += n;
		kaRgbaImage image(width, 2);
		int x = 0;
		for (size_t r = 0; r < runs.size(); r++) {
			for (int i = 0; i < runs[r]; i++, x++) {
				// The run's index is the colour, so neighbouring runs always differ and cannot
				// merge into a longer one.
				const uint8_t c[4] = {uint8_t(r), uint8_t(r * 7), 0, 255};
				image.Set(x, 0, c);
				// The second row is the first one mirrored, so {1, 127} is also tried as 127 then
				// 1. The last pixel of the first row and the first of the second share a colour,
				// which puts equal pixels on both sides of the row boundary.
				image.Set(width - 1 - x, 1, c);
			}
		}
		EXPECT_EQ(Decode(EncodeTga(image, true)).rgba, image.rgba) << "width " << width;
	}
}

TEST_F(ImageTool, RefusesBadListsWithTheirLine) {
	// Some entries expect the line prefix and others just a fragment of the message. A good first
	// entry or a blank line before the bad one shows that the line count advances, and A.TGA after
	// a.tga shows that paths are compared without regard to case.
	const struct {
		const char *text;
		const char *message;
	} cases[] = {
		{"solid \"a.tga\" 1 1 ( 0 0 0 0 )\nsquare \"b.tga\" 1 1", "line 2: unknown image kind 'square'"},
		{"solid \"a.tga\" 0 1 ( 0 0 0 0 )", "line 1: width 0 is outside 1 to 4096"},
		{"solid \"a.tga\" 1 4097 ( 0 0 0 0 )", "height 4097 is outside 1 to 4096"},
		{"solid \"a.tga\" 1.5 1 ( 0 0 0 0 )", "width must be a whole number"},
		{"solid \"a.tga\" 1 1 ( 0 0 256 0 )", "colour channel 256 is outside 0 to 255"},
		{"solid \"a.tga\" 1 1 ( 0 0 0 )", "expected colour channel, found ')'"},
		{"solid \"a.tga\" 1 1 0 0 0 0", "expected '(', found '0'"},
		{"checker \"a.tga\" 4 4 0 ( 0 0 0 0 ) ( 0 0 0 0 )", "cell size 0 is outside"},
		{"solid \"../a.tga\" 1 1 ( 0 0 0 0 )",
			"image path '../a.tga' is not a relative path inside the game directory"},
		{"solid \"/a.tga\" 1 1 ( 0 0 0 0 )", "is not a relative path"},
		{"solid \"c:a.tga\" 1 1 ( 0 0 0 0 )", "is not a relative path"},
		{"solid \"a\\\\b.tga\" 1 1 ( 0 0 0 0 )", "is not a relative path"},
		{"solid \"a.png\" 1 1 ( 0 0 0 0 )", "image path 'a.png' does not end in .tga"},
		{"solid a.tga 1 1 ( 0 0 0 0 )", "expected image path in double quotes"},
		{"solid \"a.tga\" 1 1 ( 0 0 0 0 )\n\nsolid \"A.TGA\" 1 1 ( 0 0 0 0 )",
			"line 3: image path 'A.TGA' is made twice"},
		{"solid \"a.tga\" 1 1 ( 0 0 0", "line 1: expected colour channel at the end of the text"},
		{"pixels \"a.tga\" 2 2 row \"..\"", "line 1: a pixel picture needs its colours"},
		{"pixels \"a.tga\" 2 2 colour \"ab\" ( 0 0 0 0 )", "a colour's character is one character, not 'ab'"},
		{"pixels \"a.tga\" 2 2 colour \"a\" ( 0 0 0 0 )\ncolour \"a\" ( 1 1 1 1 )",
			"line 2: the character 'a' has a colour already"},
		{"pixels \"a.tga\" 2 2 colour \"a\" ( 0 0 0 0 ) row \"aaa\"", "the row is 3 pixels, the image 2 wide"},
		{"pixels \"a.tga\" 2 1 colour \"a\" ( 0 0 0 0 ) row \"a\" row \"a\"", "more rows than the image's height of 1"},
		{"pixels \"a.tga\" 2 1 colour \"a\" ( 0 0 0 0 ) row \"ab\"", "the row's character 'b' has no colour"},
	};
	for (const auto &c : cases) {
		// The lambda drops the parsed list, since only the refusal matters here.
		ExpectRefused(
			[](const std::string &text, const char *name) { ParseImageSource(text, name); },
			"list.images", c.text, c.message);
	}
}

TEST(ImageToolProgram, WritesTheListedImagesOrNamesTheBadLine) {
	TempDir dir;
	dir.Write("ok.images",
		"solid \"textures/x/one.tga\" 2 2 ( 1 2 3 4 )\n"
		"ramp \"two.tga\" 8 1 rle ( 0 0 0 0 ) ( 8 8 8 8 )\n");
	// Nothing in the test creates game or textures/x, so the program has to make the directories
	// itself.
	ToolRun run = RunCommand(std::string(MKTGA) + " " + (dir / "ok.images") + " " + (dir / "game"));
	ASSERT_EQ(run.status, 0) << run.output;
	EXPECT_NE(run.output.find("mktga: 2 images from"), std::string::npos) << run.output;
	// Two by two pixels of one colour are sixteen bytes, the same four repeated.
	EXPECT_EQ(Decode(TempDir::Read(dir / "game/textures/x/one.tga")).rgba,
		(std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
	// Type 10 shows that the word rle in the list reached the encoder.
	EXPECT_EQ(TempDir::Read(dir / "game/two.tga")[2], 10);

	// The first image is valid and the second lacks its alpha, so a tool that wrote while it
	// parsed would leave a.tga behind.
	dir.Write("bad.images", "solid \"a.tga\" 2 2 ( 1 2 3 4 )\nsolid \"b.tga\" 2 2 ( 1 2 3 )\n");
	// A fresh output directory, so that a file found there could only come from this run.
	run = RunCommand(std::string(MKTGA) + " " + (dir / "bad.images") + " " + (dir / "game2"));
	EXPECT_EQ(run.status, 1);
	EXPECT_NE(run.output.find("mktga: file " + (dir / "bad.images") + ", line 2: expected colour channel"),
		std::string::npos) << run.output;
	EXPECT_FALSE(TempDir::Exists(dir / "game2/a.tga")) << "nothing is written from a bad list";

	run = RunCommand(std::string(MKTGA) + " " + (dir / "missing.images") + " " + (dir / "game3"));
	EXPECT_EQ(run.status, 1);
	EXPECT_NE(run.output.find("mktga: cannot read " + (dir / "missing.images")), std::string::npos) << run.output;
	// Without arguments the status is 2, distinct from the 1 given for a bad or unreadable list.
	EXPECT_EQ(RunCommand(MKTGA).status, 2);
}

}  // namespace
