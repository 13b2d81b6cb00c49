// RoQ frame decoding: the colour conversion, codebooks, the block tables of
// a frame size, painting with codebook entries and motion copies, and the
// refusal of sizes and motion that would leave the frame store.
#include <gtest/gtest.h>

#include <vector>

#include "support/RoqFixture.h"

namespace {

using tavro_test::RoqFrameCodes;
using tavro_test::RoqTest;
using tavro_test::RoqWriter;

TEST_F(RoqTest, ColourConversionAndTables) {
	struct Case {
		int y, u, v;
		uint32_t rgb;
	} cases[] = {
		{128, 128, 128, 129u | 128u << 8 | 129u << 16},
		{0, 128, 128, 1u | 0u << 8 | 1u << 16},
		{255, 128, 128, 255u | 255u << 8 | 255u << 16},
		{0, 0, 0, 0u | 139u << 8 | 0u << 16},  // green from both negative differences
		{255, 255, 255, 255u | 117u << 8 | 255u << 16},
	};
	for (const Case &c : cases) EXPECT_EQ(yuv_to_rgb24(c.y, c.u, c.v), c.rgb) << c.y << " " << c.u << " " << c.v;
	EXPECT_EQ(yuv_to_rgb(128, 128, 128), 16 << 11 | 32 << 5 | 16);
	// the end values fix the single-precision rounding of each product
	EXPECT_EQ(ROQ_VR_tab[0], -11535);
	EXPECT_EQ(ROQ_VR_tab[255], 11599);
	EXPECT_EQ(ROQ_UB_tab[0], -14555);
	EXPECT_EQ(ROQ_UB_tab[255], 14619);
	EXPECT_EQ(ROQ_UG_tab[0], 2935);
	EXPECT_EQ(ROQ_UG_tab[255], -2935);
	EXPECT_EQ(ROQ_VG_tab[0], 5986);
	EXPECT_EQ(ROQ_VG_tab[255], -5922);
	EXPECT_EQ(ROQ_YY_tab[255], 16383);
}

TEST_F(RoqTest, CodebookCountsComeFromTheArgumentAndStayInThePayload) {
	kaCinematicLocal player;
	struct Case {
		int argument, payload, taken;
	} cases[] = {
		{0x0000, 4000, 2560},           // 256 and 256
		{0x0100, 4000, 6},              // one 2 x 2 entry, no 4 x 4 entry
		{0x0005, 4000, 256 * 6 + 20},   // 256 and five
		{0x0000, 99, 96},               // a short chunk: whole entries only
		{0x0203, 6 * 2 + 4 * 3 - 1, 12 + 8},
	};
	for (const Case &c : cases) {
		std::vector<unsigned char> payload(size_t(c.payload), 128);
		EXPECT_EQ(player.decodeCodeBook(payload.data(), c.payload, c.argument), c.taken) << c.argument;
	}
}

TEST_F(RoqTest, FourAndEightEntriesAreBuiltFromTwoByTwoEntries) {
	kaCinematicLocal player;
	// four 2 x 2 entries with a different grey in each pixel, one 4 x 4 entry
	// made of them as d, c, b, a
	std::vector<unsigned char> payload;
	for (int e = 0; e < 4; e++) {
		for (int k = 0; k < 4; k++) payload.push_back(uint8_t(16 * e + 4 * k));
		payload.push_back(128);
		payload.push_back(128);
	}
	for (int e : {3, 2, 1, 0}) payload.push_back(uint8_t(e));
	player.decodeCodeBook(payload.data(), int(payload.size()), 0x0401);
	auto two = [](int e, int k) { return Grey(16 * e + 4 * k); };
	auto at = [](const unsigned char *entry, int width, int x, int y) { return Pixel(entry, width, x, y); };
	EXPECT_EQ(at(vq2 + 16 * 2, 2, 1, 1), two(2, 3));
	// row 1 of the 4 x 4 entry: the bottom rows of its first two quarters
	const uint32_t row1[4] = {two(3, 2), two(3, 3), two(2, 2), two(2, 3)};
	const uint32_t row2[4] = {two(1, 0), two(1, 1), two(0, 0), two(0, 1)};
	for (int x = 0; x < 4; x++) {
		EXPECT_EQ(at(vq4, 4, x, 1), row1[x]) << x;
		EXPECT_EQ(at(vq4, 4, x, 2), row2[x]) << x;
		// the 8 x 8 entry doubles both ways
		EXPECT_EQ(at(vq8, 8, 2 * x, 2), row1[x]) << x;
		EXPECT_EQ(at(vq8, 8, 2 * x + 1, 3), row1[x]) << x;
		EXPECT_EQ(at(vq8, 8, 2 * x + 1, 5), row2[x]) << x;
	}
}

TEST_F(RoqTest, BlockTablesOfAFrameSize) {
	kaCinematicLocal player;
	const unsigned char size[8] = {0, 1, 0, 1, 8, 0, 4, 0};  // 256 x 256
	ASSERT_TRUE(player.readQuadInfo(size, 8));
	EXPECT_EQ(player.tableFill, 5120);
	EXPECT_NE(player.blockTable[0][5119], nullptr);
	for (int i = 5120; i < 5184; i++) ASSERT_EQ(player.blockTable[0][i], nullptr) << i;
	unsigned char *base = player.frameStore;
	const int row = player.rowBytes;
	EXPECT_EQ(row, 1024);
	struct Case {
		int entry, x, y;
	} cases[] = {
		{0, 0, 0}, {1, 0, 0}, {2, 4, 0}, {3, 0, 4}, {4, 4, 4},  // a block, then its quarters
		{5, 8, 0}, {10, 0, 8}, {15, 8, 8},                      // the macroblock's other blocks
		{20, 16, 0}, {16 * 20, 0, 16},                          // the next macroblock and row
	};
	for (const Case &c : cases) {
		EXPECT_EQ(player.blockTable[0][c.entry], base + row * c.y + 4 * c.x) << c.entry;
		EXPECT_EQ(player.blockTable[1][c.entry], base + player.frameBytes + row * c.y + 4 * c.x) << c.entry;
	}
}

TEST_F(RoqTest, SizesThatDoNotFitTheTablesAreRefused) {
	struct Case {
		int width, height;
		bool accepted;
	} cases[] = {
		{0, 0, false}, {0, 16, false}, {4, 16, false}, {16, 4, false}, {12, 16, false}, {16, 20, false},
		{1024, 512, false},  // 8192 blocks
		{8, 8, true}, {24, 8, true}, {640, 480, true}, {1016, 408, true},  // 6477 blocks
	};
	for (const Case &c : cases) {
		kaCinematicLocal player;
		const unsigned char size[4] = {uint8_t(c.width), uint8_t(c.width >> 8), uint8_t(c.height),
			uint8_t(c.height >> 8)};
		EXPECT_EQ(player.readQuadInfo(size, 4), c.accepted) << c.width << " x " << c.height;
	}
	kaCinematicLocal player;
	const unsigned char cut[3] = {16, 0, 16};
	EXPECT_FALSE(player.readQuadInfo(cut, 3));
}

// A player after the frame size and a codebook of flat greys: entry k is
// grey 10 k + 5, for 2 x 2, 4 x 4 and 8 x 8 entries alike.
class Painting : public RoqTest {
protected:
	void Start(int width, int height) {
		const unsigned char size[4] = {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8)};
		ASSERT_TRUE(player.readQuadInfo(size, 4));
		player.framesDecoded = 0;
		std::vector<unsigned char> books;
		for (int k = 0; k < 20; k++) {
			for (int n = 0; n < 4; n++) books.push_back(uint8_t(10 * k + 5));
			books.push_back(128);
			books.push_back(128);
		}
		for (int k = 0; k < 20; k++) books.insert(books.end(), 4, uint8_t(k));
		player.decodeCodeBook(books.data(), int(books.size()), 20 << 8 | 20);
	}
	// A frame chunk as the player meets it.
	void Frame(const RoqFrameCodes &codes, int meanX = 0, int meanY = 0) {
		RoqWriter w;
		w.Frame(codes, meanX, meanY);
		w.bytes.append(8, '\0');  // the next chunk head
		player.meanX = meanX;
		player.meanY = meanY;
		player.chunkId = RQ_FRAME;
		player.chunkSize = int(codes.bytes.size());
		memcpy(buffer, w.bytes.data() + 16, w.bytes.size() - 16);
		frameChunk(buffer, int(codes.bytes.size()));
	}
	void frameChunk(const unsigned char *data, int size) {
		// the same steps as the player's frame chunk
		const bool odd = player.framesDecoded & 1;
		player.referenceOffset = odd ? -player.frameBytes : player.frameBytes;
		player.RoQPrepMcomp(player.meanX, player.meanY);
		player.blitVQQuad32fs(player.blockTable[odd ? 1 : 0], data, size);
		player.shownFrame = player.frameStore + (odd ? player.frameBytes : 0);
		if (player.framesDecoded == 0) memcpy(player.frameStore + player.frameBytes, player.frameStore, size_t(player.frameBytes));
		player.framesDecoded++;
	}
	uint32_t At(int x, int y) const { return Pixel(player.shownFrame, player.codedWidth, x, y); }
	static uint32_t Entry(int k) { return Grey(10 * k + 5); }

	kaCinematicLocal player;
	unsigned char buffer[70000];
};

TEST_F(Painting, CodesPaintBlocksAndQuarters) {
	Start(16, 16);
	RoqFrameCodes codes;
	codes.Code(2).Byte(1);                                        // block 0: 8 x 8 entry 1
	codes.Code(3).Code(2).Byte(2).Code(3).Byte(3).Byte(4).Byte(5).Byte(6).Code(0).Code(2).Byte(7);
	codes.Code(2).Byte(8).Code(2).Byte(9);
	Frame(codes);
	EXPECT_EQ(At(7, 7), Entry(1));
	EXPECT_EQ(At(8, 0), Entry(2));   // quarter 1 of block 1: 4 x 4 entry
	EXPECT_EQ(At(12, 0), Entry(3));  // quarter 2: four 2 x 2 entries
	EXPECT_EQ(At(14, 0), Entry(4));
	EXPECT_EQ(At(12, 2), Entry(5));
	EXPECT_EQ(At(15, 3), Entry(6));
	EXPECT_EQ(At(8, 4), 0u);         // quarter 3 left as it was
	EXPECT_EQ(At(15, 7), Entry(7));
	EXPECT_EQ(At(0, 8), Entry(8));
	EXPECT_EQ(At(15, 15), Entry(9));
	// both halves hold the first picture
	EXPECT_EQ(memcmp(player.frameStore, player.frameStore + player.frameBytes, size_t(player.frameBytes)), 0);
}

TEST_F(Painting, MotionCopiesFromTheOtherFrame) {
	Start(32, 32);
	RoqFrameCodes first;
	for (int b = 0; b < 16; b++) first.Code(2).Byte(b);
	Frame(first);
	// block order: macroblock (0,0) blocks 0-3 cover x 0-15, y 0-15
	const uint32_t topLeft = At(0, 0);
	RoqFrameCodes second;
	second.Code(1).Byte(0x88);                         // same place
	second.Code(1).Byte(RoqFrameCodes::Motion(-8, 0));  // from 8 pixels to the right
	second.Code(1).Byte(RoqFrameCodes::Motion(1, 0));   // from the left edge's outside: skipped
	second.Code(3).Code(1).Byte(RoqFrameCodes::Motion(0, 4)).Code(0).Code(0).Code(0);
	for (int b = 4; b < 16; b++) second.Code(0);
	Frame(second);
	EXPECT_EQ(At(0, 0), topLeft);
	EXPECT_EQ(At(0, 0), Entry(0));
	EXPECT_EQ(At(8, 0), At(16, 0));  // copied from x 16 of the first picture
	EXPECT_EQ(At(8, 0), Entry(4));
	EXPECT_EQ(At(0, 8), Entry(2));   // the refused copy keeps the first picture
	EXPECT_EQ(At(8, 8), Entry(1));   // a quarter from four rows up
	EXPECT_EQ(At(12, 12), Entry(3));  // the other quarters left alone
}

TEST_F(Painting, MeansShiftTheMotionAndAWideVideoDoublesIt) {
	Start(64, 16);  // four times as wide as high
	RoqFrameCodes first;
	for (int b = 0; b < 16; b++) first.Code(2).Byte(b);
	Frame(first);
	RoqFrameCodes second;
	// a coded displacement of 0 under mean x -8 is -8 pixels, doubled: from 16 to the right
	second.Code(1).Byte(RoqFrameCodes::Motion(0, 0));
	for (int b = 1; b < 16; b++) second.Code(0);
	Frame(second, -8, 0);
	EXPECT_EQ(At(0, 0), Entry(4));
}

TEST_F(Painting, AShortChunkPaintsOnlyWhatItHolds) {
	Start(16, 16);
	RoqFrameCodes codes;
	codes.Code(2).Byte(1).Code(2);  // the second block's entry is missing
	Frame(codes);
	EXPECT_EQ(At(0, 0), Entry(1));
	EXPECT_EQ(At(8, 0), 0u);
}

}  // namespace
