// Frames, the command list, crops and 2D characters, with GL marked running
// but no context: the back end here records the lists it is given.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstring>
#include <vector>

#include "kalib/Heap.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "support/RendererDoubles.h"

namespace {

// Filled by RB_ExecuteBackEndCommands, one record per call. The copy and capture commands are
// stored by value because they live in frame memory, which EndFrame rewinds before a test looks at
// them. buffer and frameNumber stay -1 when a list holds no RC_SET_BUFFER.
struct Executed {
	std::vector<int> ids;
	int buffer = -1, frameNumber = -1;
	std::vector<copyRenderCommand_t> copies;
	std::vector<captureRenderCommand_t> captures;
};
// Shared by the whole file and emptied in SetUp, so its size is the number of lists the current
// test has sent to the back end.
std::vector<Executed> executed;

}  // namespace

// Defined outside the anonymous namespace to give it external linkage, so the renderer's own call
// from EndFrame lands here. The walk follows next to null and includes the RC_NOP head, which is
// why the expected id lists start with it.
void RB_ExecuteBackEndCommands(const emptyCommand_t *cmds) {
	Executed e;
	for (; cmds; cmds = cmds->next) {
		e.ids.push_back(cmds->commandId);
		if (cmds->commandId == RC_SET_BUFFER) {
			// The downcast is unchecked, so it is valid only after commandId has been compared. A
			// new command type needs its own id test before its fields are read.
			e.buffer = static_cast<const setBufferCommand_t *>(cmds)->buffer;
			e.frameNumber = static_cast<const setBufferCommand_t *>(cmds)->frameNumber;
		} else if (cmds->commandId == RC_COPY_RENDER) {
			e.copies.push_back(*static_cast<const copyRenderCommand_t *>(cmds));
		} else if (cmds->commandId == RC_CAPTURE_RENDER) {
			e.captures.push_back(*static_cast<const captureRenderCommand_t *>(cmds));
		}
	}
	executed.push_back(e);
}

namespace {

using tavro_test::RendererServices;

class RenderFrame : public ::testing::Test {
protected:
	// The services member is already constructed here, so Init finds its managers. isInitialized
	// is what lets BeginFrame, EndFrame and the crop calls do their work without a context, and
	// R_InitFrameData supplies the memory their commands are written to.
	void SetUp() override {
		executed.clear();
		tr.Init();
		glConfig.vidWidth = 1280;
		glConfig.vidHeight = 720;
		glConfig.isInitialized = true;
		R_InitFrameData();
	}
	// glConfig is global and would carry the running flag and the window size into the next test,
	// so it goes back to its defaults once Shutdown is done.
	void TearDown() override {
		tr.Shutdown();
		glConfig = glconfig_t();
	}
	// The top of the crop stack. Entry 0 is the whole frame, so this is valid right after
	// BeginFrame with nothing pushed.
	const renderCrop_t &Crop() const { return tr.cropStack[tr.currentRenderCrop]; }
	RendererServices services;
};

TEST_F(RenderFrame, EmptyFrameIsHeadSetBufferAndSwap) {
	tr.BeginFrame(1280, 720);
	EXPECT_EQ(glConfig.vidWidth, 1280);
	int front = -1, back = -1;
	// Planted between BeginFrame and EndFrame, so the times handed back through the pointers must
	// be these. EndFrame has to copy them out before it clears the counters.
	tr.pc.frontEndMsec = 7;
	backEnd.c.msec = 3;
	tr.EndFrame(&front, &back);
	EXPECT_EQ(front, 7);
	EXPECT_EQ(back, 3);
	EXPECT_EQ(tr.pc.frontEndMsec, 0) << "counters start again every frame";
	EXPECT_EQ(backEnd.c.msec, 0);
	ASSERT_EQ(executed.size(), 1u);
	EXPECT_EQ(executed[0].ids, (std::vector<int>{RC_NOP, RC_SET_BUFFER, RC_SWAP_BUFFERS}));
	EXPECT_EQ(executed[0].buffer, GL_BACK);
	// The frame number starts at 0 after Init, so the first list carries 1 and the second, below,
	// carries 2.
	EXPECT_EQ(executed[0].frameNumber, 1);
	EXPECT_EQ(services.images.checks, 1);

	r_frontBuffer.SetBool(true);
	tr.BeginFrame(1280, 720);
	// Null pointers are allowed when the caller does not want the times.
	tr.EndFrame(nullptr, nullptr);
	ASSERT_EQ(executed.size(), 2u);
	EXPECT_EQ(executed[1].buffer, GL_FRONT);
	EXPECT_EQ(executed[1].frameNumber, 2);
}

TEST_F(RenderFrame, FrameMemoryIsRewoundWhetherOrNotTheBackEndRuns) {
	r_skipBackEnd.SetBool(true);
	tr.BeginFrame(1280, 720);
	R_FrameAlloc(1000);
	// More than the 1000 bytes asked for, because the head of the command list is counted in the
	// same memory.
	EXPECT_GT(R_CountFrameData(), 1000);
	tr.EndFrame(nullptr, nullptr);
	EXPECT_TRUE(executed.empty()) << "nothing is drawn or presented";
	// Rounds down to a multiple of 16 and then adds 16, so a size that is already a multiple still
	// gains a full 16 bytes. A command of 16 bytes counts as 32, and so does one of 24.
	const int headBytes = int(sizeof(emptyCommand_t) & ~size_t(15)) + 16;
	EXPECT_EQ(R_CountFrameData(), headBytes) << "only the head of the next list";
	// Head and tail are the same command when the new list holds nothing but its head.
	EXPECT_EQ(frameData->cmdHead, frameData->cmdTail);
	// The mark keeps the largest use seen, so the rewind must not lower it.
	EXPECT_GT(frameData->memoryHighwaterMark, 1000);
}

TEST_F(RenderFrame, WindowSizeBelongsToTheFrame) {
	tr.BeginFrame(800, 600);
	// BeginFrame writes the size it is given into glConfig for the length of the frame, and
	// EndFrame puts the old values back. Code that reads vidWidth between frames therefore sees
	// 1280 again.
	EXPECT_EQ(glConfig.vidWidth, 800);
	EXPECT_EQ(Crop().width, 800);
	EXPECT_EQ(Crop().height, 600);
	tr.EndFrame(nullptr, nullptr);
	EXPECT_EQ(glConfig.vidWidth, 1280) << "the configuration's size comes back";
	EXPECT_EQ(glConfig.vidHeight, 720);

	// A tiled image size that is set wins over the arguments of BeginFrame: 800x600 is passed in,
	// but the frame and its first crop are 4000x3000.
	tr.tiledImageSize[0] = 4000;
	tr.tiledImageSize[1] = 3000;
	tr.BeginFrame(800, 600);
	EXPECT_EQ(glConfig.vidWidth, 4000);
	EXPECT_EQ(Crop().height, 3000);
	tr.EndFrame(nullptr, nullptr);
}

TEST_F(RenderFrame, ScreenFractionPushesACrop) {
	// Half of 1280x720 is 640x360. It is pushed as entry 1 above the whole frame, so views drawn
	// in this frame are scaled into it without knowing about the fraction.
	r_screenFraction.SetInteger(50);
	tr.BeginFrame(1280, 720);
	EXPECT_EQ(tr.currentRenderCrop, 1);
	EXPECT_EQ(Crop().x, 0);
	EXPECT_EQ(Crop().y, 0);
	EXPECT_EQ(Crop().width, 640);
	EXPECT_EQ(Crop().height, 360);
	renderView_s view = {};
	view.width = 640;
	view.height = 480;
	kaScreenRect r;
	tr.RenderViewToViewport(&view, &r);
	// A view covering all of 640x480 fills the crop. The far edges are inclusive, hence 639 and
	// 359 and not 640 and 360.
	EXPECT_EQ(r.x2, 639);
	EXPECT_EQ(r.y2, 359);
	tr.EndFrame(nullptr, nullptr);
}

TEST_F(RenderFrame, ViewsMapThroughTheCurrentCrop) {
	tr.BeginFrame(1280, 720);
	// Views are given in 640x480 units and scale here by 2 across and 1.5 down. With y flipped, y1
	// = 720 - (y + h) * 1.5 and y2 = 720 - y * 1.5 - 1. For y 0 and h 240 that gives 360 and 719.
	struct Case {
		int x, y, w, h;
		int x1, y1, x2, y2;
	} cases[] = {
		{0, 0, 640, 480, 0, 0, 1279, 719},
		{0, 0, 320, 240, 0, 360, 639, 719},    // the upper left quarter: GL rows grow upwards
		{320, 240, 320, 240, 640, 0, 1279, 359},
		{10, 10, 0, 0, 20, 705, 19, 704},      // zero size: an empty rectangle
		{0, 0, -10, -10, 0, 735, -21, 719},    // negative size: empty as well
	};
	for (const Case &c : cases) {
		renderView_s view = {};
		view.x = c.x;
		view.y = c.y;
		view.width = c.w;
		view.height = c.h;
		kaScreenRect r;
		tr.RenderViewToViewport(&view, &r);
		EXPECT_EQ(r.x1, c.x1) << c.x << "," << c.y << " " << c.w << "x" << c.h;
		EXPECT_EQ(r.y1, c.y1) << c.x << "," << c.y << " " << c.w << "x" << c.h;
		EXPECT_EQ(r.x2, c.x2) << c.x << "," << c.y << " " << c.w << "x" << c.h;
		EXPECT_EQ(r.y2, c.y2) << c.x << "," << c.y << " " << c.w << "x" << c.h;
		// With inclusive edges a rectangle is empty when its end lies before its start, as with x1
		// 20 and x2 19 for the view of zero width.
		EXPECT_EQ(r.IsEmpty(), c.w <= 0 || c.h <= 0);
	}
	tr.EndFrame(nullptr, nullptr);
}

TEST_F(RenderFrame, CropSizes) {
	tr.BeginFrame(1280, 720);
	// Unforced sizes are in 640x480 units: 640x480 becomes 1280x720, and pow2 then rounds down to
	// 1024x512. Forced sizes are taken as pixels: 4096 is halved to 2048 and then to 1024, the
	// first value within 1280, while the height of 100 already fits. Rounding 3x5 down gives 2x4,
	// and 1 stays 1.
	struct Case {
		int w, h;
		bool pow2, force;
		int expectW, expectH;
	} cases[] = {
		{640, 480, true, false, 1024, 512},
		{320, 240, false, false, 640, 360},
		{4096, 100, false, true, 1024, 100},   // forced sizes are halved until they fit the frame
		{3, 5, true, true, 2, 4},
		{1, 1, true, true, 1, 1},
	};
	for (const Case &c : cases) {
		tr.CropRenderSize(c.w, c.h, c.pow2, c.force);
		EXPECT_EQ(Crop().width, c.expectW) << c.w << "x" << c.h;
		EXPECT_EQ(Crop().height, c.expectH) << c.w << "x" << c.h;
		// The bitwise or is zero only when both offsets are zero.
		EXPECT_EQ(Crop().x | Crop().y, 0);
		tr.UnCrop();
	}
	EXPECT_EQ(tr.currentRenderCrop, 0);
	tr.EndFrame(nullptr, nullptr);
}

TEST_F(RenderFrame, CropErrorsLeaveTheStackAsItWas) {
	tr.BeginFrame(1280, 720);
	// Commands are allocated from frame memory, so an unchanged byte count shows that a refused
	// crop queued nothing.
	const int commandsBefore = R_CountFrameData();
	for (int size : {0, -1, -640}) {
		EXPECT_THROW(tr.CropRenderSize(size, 100), kaException);
		EXPECT_EQ(services.services.common.lastError, "CropRenderSize: bad sizes");
		// Width and height are checked separately, so a good width does not hide a bad height.
		EXPECT_THROW(tr.CropRenderSize(100, size), kaException);
	}
	EXPECT_EQ(tr.currentRenderCrop, 0);
	EXPECT_EQ(R_CountFrameData(), commandsBefore) << "nothing was queued";

	// Only entry 0 is on the stack here. Popping it would leave the frame without a crop, so the
	// call throws.
	EXPECT_THROW(tr.UnCrop(), kaException);
	EXPECT_EQ(services.services.common.lastError, "kaRenderSystemLocal::UnCrop: currentRenderCrop < 1");

	// Counting starts at 1 because BeginFrame has already used entry 0. Seven pushes fill the
	// eight entries, and the next one must throw without moving the index.
	for (int i = 1; i < MAX_RENDER_CROPS; i++) tr.CropRenderSize(320, 240);
	EXPECT_EQ(tr.currentRenderCrop, 7);
	EXPECT_THROW(tr.CropRenderSize(320, 240), kaException);
	EXPECT_EQ(services.services.common.lastError,
		"kaRenderSystemLocal::CropRenderSize: currentRenderCrop == MAX_RENDER_CROPS");
	EXPECT_EQ(tr.currentRenderCrop, 7);
	// the next frame starts from the whole frame whatever was left
	tr.EndFrame(nullptr, nullptr);
	tr.BeginFrame(1280, 720);
	EXPECT_EQ(tr.currentRenderCrop, 0);
	tr.EndFrame(nullptr, nullptr);
}

TEST_F(RenderFrame, CapturesQueueTheCurrentCrop) {
	tr.BeginFrame(1280, 720);
	tr.CropRenderSize(320, 240);
	tr.CaptureRenderToImage("_scratch");
	// Longer than the command's name field, so the name has to be cut to MAX_CAPTURE_FILE_NAME - 1
	// characters to leave room for the terminating zero.
	const std::string longName(5000, 'n');
	tr.CaptureRenderToFile(longName.c_str());
	// Popped before the list is run. The commands must have taken the 640x360 crop when they were
	// queued, since by EndFrame the current crop is the whole frame again.
	tr.UnCrop();
	tr.EndFrame(nullptr, nullptr);

	ASSERT_EQ(executed.size(), 1u);
	EXPECT_EQ(executed[0].ids,
		(std::vector<int>{RC_NOP, RC_SET_BUFFER, RC_COPY_RENDER, RC_CAPTURE_RENDER, RC_SWAP_BUFFERS}));
	ASSERT_EQ(executed[0].copies.size(), 1u);
	const copyRenderCommand_t &copy = executed[0].copies[0];
	EXPECT_EQ(copy.width, 640);
	EXPECT_EQ(copy.height, 360);
	EXPECT_EQ(copy.image, &services.images.images["_scratch"]);
	ASSERT_EQ(executed[0].captures.size(), 1u);
	EXPECT_EQ(strlen(executed[0].captures[0].fileName), size_t(MAX_CAPTURE_FILE_NAME - 1));
	EXPECT_EQ(executed[0].captures[0].width, 640);
}

TEST_F(RenderFrame, StatisticsLines) {
	r_showMemory.SetBool(true);
	r_showAlloc.SetBool(true);
	r_showPrimitives.SetInteger(1);
	// 3 << 20 bytes is exactly 3 MB, printed as 3.0. The 30 indexes set below make the 10
	// triangles of the same line, three to each.
	services.images.usedBytes = 3 << 20;
	tr.BeginFrame(1280, 720);
	tr.pc.c_alloc = 4;
	tr.pc.c_free = 2;
	backEnd.c.drawElements = 5;
	backEnd.c.drawIndexes = 30;
	// Throws away what was printed so far, so the text taken after EndFrame holds only that call's
	// output.
	services.TakePrinted();
	tr.EndFrame(nullptr, nullptr);
	const std::string printed = services.TakePrinted();
	EXPECT_NE(printed.find("views:0 draws:5 tris:10 (shdw:0) (vbo:0) image:  3.0 MB\n"), std::string::npos) << printed;
	EXPECT_NE(printed.find("alloc:4 free:2\n"), std::string::npos) << printed;
	EXPECT_NE(printed.find("frameData: "), std::string::npos) << printed;
	EXPECT_LT(printed.find("views:"), printed.find("alloc:")) << "in the fixed order";
}

TEST_F(RenderFrame, GammaFollowsItsVariablesBetweenFrames) {
	r_gammaInShader.SetBool(false);
	tr.BeginFrame(1280, 720);
	tr.EndFrame(nullptr, nullptr);
	EXPECT_NE(services.TakePrinted().find(
				  "Will apply r_gamma and r_brightness in hardware (possibly on all screens)\n"),
		std::string::npos);
	// The count so far is a baseline, as the number of sets made by the switch itself is left
	// open. What is fixed is that one changed variable causes exactly one more.
	const int sets = tavro_test::hostGL.gammaSets;
	EXPECT_GE(sets, 1);
	r_gamma.SetFloat(1.5f);
	tr.BeginFrame(1280, 720);
	tr.EndFrame(nullptr, nullptr);
	EXPECT_EQ(tavro_test::hostGL.gammaSets, sets + 1);
	// Moving gamma into the shaders must also undo the ramp set on the host, or both corrections
	// would apply. One reset is expected.
	r_gammaInShader.SetBool(true);
	tr.BeginFrame(1280, 720);
	tr.EndFrame(nullptr, nullptr);
	EXPECT_EQ(tavro_test::hostGL.gammaResets, 1);
	EXPECT_NE(services.TakePrinted().find("Will apply r_gamma and r_brightness in shaders\n"), std::string::npos);
}

TEST_F(RenderFrame, LockingSurfacesTurnsTheScissorOffUntilUnlocked) {
	r_lockSurfaces.SetBool(true);
	tr.BeginFrame(1280, 720);
	// The change is made by BeginFrame through the r_useScissor variable itself, so it stays in
	// force between frames until a BeginFrame finds r_lockSurfaces off again.
	EXPECT_FALSE(r_useScissor.GetBool());
	tr.EndFrame(nullptr, nullptr);
	r_lockSurfaces.SetBool(false);
	tr.BeginFrame(1280, 720);
	EXPECT_TRUE(r_useScissor.GetBool());
	tr.EndFrame(nullptr, nullptr);
}

// A render system that records what its 2D calls reach.
class Recording : public kaRenderSystemLocal {
public:
	using kaRenderSystemLocal::DrawStretchPic;
	struct Pic {
		float x, y, w, h, s1, t1, s2, t2;
	};
	// The character and string functions end in this virtual call, so nothing reaches a GUI model
	// and no Init is needed. The material is not recorded, which is why the tests pass null.
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
		const kaMaterial *) override {
		pics.push_back({x, y, w, h, s1, t1, s2, t2});
	}
	void SetColor(const kaVec4 &rgba) override { colors.push_back(rgba); }
	std::vector<Pic> pics;
	std::vector<kaVec4> colors;
};

TEST(RenderFrameChars, SmallCharactersFromTheSheet) {
	Recording rs;
	// A small character is 16 high, so at y -17 it ends above the top of the screen and is
	// skipped. At -16, drawn further down, it is the first position kept.
	rs.DrawSmallChar(10, -17, 'A', nullptr);
	rs.DrawSmallChar(10, 20, ' ', nullptr);
	rs.DrawSmallChar(10, 20, 0x120, nullptr);  // its low byte is a space
	EXPECT_TRUE(rs.pics.empty());
	rs.DrawSmallChar(10, -16, 'A', nullptr);  // 0x41: column 1, row 4
	// 0xFF is column 15, row 15, the last cell of the 16 by 16 sheet. Its left edge is 15/16 =
	// 0.9375 and its bottom edge is exactly 1.
	rs.DrawBigChar(3, 4, 0xFF, nullptr);
	ASSERT_EQ(rs.pics.size(), 2u);
	const Recording::Pic &a = rs.pics[0];
	EXPECT_EQ(a.x, 10.0f);
	EXPECT_EQ(a.y, -16.0f);
	EXPECT_EQ(a.w, 8.0f);
	EXPECT_EQ(a.h, 16.0f);
	// Each cell is 1/16 = 0.0625 of the sheet wide and high. Column 1 spans 0.0625 to 0.125 and
	// row 4 spans 0.25 to 0.3125.
	EXPECT_EQ(a.s1, 0.0625f);
	EXPECT_EQ(a.t1, 0.25f);
	EXPECT_EQ(a.s2, 0.125f);
	EXPECT_EQ(a.t2, 0.3125f);
	EXPECT_EQ(rs.pics[1].w, 16.0f);
	EXPECT_EQ(rs.pics[1].s1, 0.9375f);
	EXPECT_EQ(rs.pics[1].t2, 1.0f);
}

TEST(RenderFrameChars, StringsWithColourEscapes) {
	const kaVec4 given(0.5f, 0.5f, 0.5f, 0.25f);
	// An escape is a caret followed by a digit. It draws nothing and adds one SetColor, or none
	// when the colour is forced, though its two characters are still skipped. A caret at the end
	// of the text has no digit after it and is drawn, so "^0a^" draws two characters.
	struct Case {
		const char *text;
		bool force;
		int drawn;       // characters drawn
		int colorSets;   // SetColor calls, the first (given) and the last (white) included
	} cases[] = {
		{"ab", false, 2, 2},
		{"a^1b", false, 2, 3},
		{"a^1b", true, 2, 2},
		{"^", false, 1, 2},
		{"^ x", false, 2, 2},  // the caret drawn, the space only advances
		{"^0a^", false, 2, 3},
	};
	for (const Case &c : cases) {
		Recording rs;
		rs.DrawSmallStringExt(0, 0, c.text, given, c.force, nullptr);
		EXPECT_EQ(int(rs.pics.size()), c.drawn) << c.text;
		ASSERT_EQ(int(rs.colors.size()), c.colorSets) << c.text;
		EXPECT_TRUE(rs.colors.front() == given) << c.text;
		// White is set again at the end, so a string's colour does not tint whatever is drawn
		// next.
		EXPECT_TRUE(rs.colors.back() == kaVec4(1, 1, 1, 1)) << c.text;
	}
	// an escape digit takes its table colour with the given alpha; glyphs advance by 8
	Recording rs;
	rs.DrawSmallStringExt(100, 0, "^1xy", given, false, nullptr);
	ASSERT_EQ(rs.colors.size(), 3u);
	const kaVec4 &red = rs.colors[1];
	EXPECT_EQ(red[0], kaStr::ColorForIndex('1')[0]);
	EXPECT_EQ(red[3], 0.25f);
	ASSERT_EQ(rs.pics.size(), 2u);
	// The escape takes no width: x is drawn at the start position, 100, and y one glyph later at
	// 108.
	EXPECT_EQ(rs.pics[0].x, 100.0f);
	EXPECT_EQ(rs.pics[1].x, 108.0f);
	Recording big;
	big.DrawBigStringExt(0, 0, "a b", given, false, nullptr);
	ASSERT_EQ(big.pics.size(), 2u);
	// Big glyphs advance by 16, so the space moves b from 16 to 32.
	EXPECT_EQ(big.pics[1].x, 32.0f) << "a space advances without drawing";
}

// ------------------------------------------------------------ captured frames

using tavro_test::CapturingFiles;

TEST(RenderCapture, TgaHeaderAndRows) {
	RendererServices services;
	unsigned char *file = R_CaptureFile(300, 2);
	ASSERT_NE(file, nullptr);
	// The size is stored low byte first: 300 is 1 * 256 + 44, giving the bytes 44 and 1. Pixels
	// start right after these 18 bytes.
	const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 300 & 255, 300 >> 8, 2, 0, 32, 0};
	EXPECT_EQ(memcmp(file, header, 18), 0);
	// The returned block belongs to the caller and is released with Mem_Free.
	Mem_Free(file);
	EXPECT_EQ(R_CaptureFile(0, 5), nullptr);
	// 65536 * 65536 pixels is 2^32, which wraps to 0 in 32-bit arithmetic. The size has to be
	// rejected before a block is allocated from the wrapped product.
	EXPECT_EQ(R_CaptureFile(1 << 16, 1 << 16), nullptr) << "too large for one block";

	unsigned char row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	// Source and destination are the same row, so red and blue must be read before either is
	// written. Alpha is not copied but set to 255, as the 4 and the 8 show.
	R_CaptureRowRGBA8(row, row, 2);  // in place
	const unsigned char bgra[8] = {3, 2, 1, 255, 7, 6, 5, 255};
	EXPECT_EQ(memcmp(row, bgra, 8), 0);
}

TEST(RenderCapture, DeliveredFlippedToTheSavePath) {
	RendererServices services;
	CapturingFiles files;
	kaFileSystem *old = fileSystem;
	fileSystem = &files;
	// two rows of one pixel, with row padding in the mapping
	const unsigned char pixels[16] = {10, 20, 30, 40, 0, 0, 0, 0, 50, 60, 70, 80, 0, 0, 0, 0};
	// One pixel per row takes 4 bytes, but the rows are 8 bytes apart, so the copy must step by
	// the pitch and leave the padding out. With the flip the second row comes first: 50, 60, 70 is
	// written as 70, 60, 50.
	R_CaptureDeliver(pixels, 1, 2, 8, true, R_CaptureRowRGBA8, "shot.tga");
	ASSERT_EQ(files.written.size(), 18u + 8u);
	const unsigned char body[8] = {70, 60, 50, 255, 30, 20, 10, 255};
	EXPECT_EQ(memcmp(files.written.data() + 18, body, 8), 0);
	EXPECT_EQ(files.lastName, "shot.tga");
	EXPECT_EQ(files.lastBase, "fs_savepath");
	files.refuse = true;  // a refused file is dropped and its buffer freed (the leak check sees it)
	R_CaptureDeliver(pixels, 1, 2, 8, false, R_CaptureRowRGBA8, "shot2.tga");
	// The global must be put back before files goes out of scope, or it would point at a dead
	// object.
	fileSystem = old;
}

}  // namespace
