// The RoQ encoder end to end: the command's usage, the chunks of the file,
// the codebook cache, the frame data's flag words, and videos made from
// generated frames that the engine's own player decodes to exactly what the
// encoder reconstructed.
#include "tools/compilers/roq/Roq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kalib/CmdArgs.h"
#include "support/Caught.h"
#include "support/RoqFixture.h"
#include "support/RoqFrames.h"
#include "support/Fnv1a.h"
#include "support/TempDir.h"
#include "tools/compilers/roq/Codec.h"

namespace {

using Pixels = tavro_test::RoqPixels;
using tavro_test::MovingChecker;
const auto Tga = tavro_test::RoqTga;

struct chunk_t {
	int id = 0;
	uint32_t size = 0;
	int argument = 0;
	std::string data;
};

std::vector<chunk_t> Chunks(const std::string &file) {
	std::vector<chunk_t> chunks;
	auto u8 = [&](size_t at) { return uint32_t(static_cast<unsigned char>(file[at])); };
	for (size_t at = 0; at + 8 <= file.size();) {
		chunk_t c;
		c.id = int(u8(at) | u8(at + 1) << 8);
		c.size = u8(at + 2) | u8(at + 3) << 8 | u8(at + 4) << 16 | u8(at + 5) << 24;
		c.argument = int(u8(at + 6) | u8(at + 7) << 8);
		at += 8;
		if (c.size != 0xFFFFFFFF) {
			c.data = file.substr(at, c.size);
			at += c.size;
		}
		chunks.push_back(c);
	}
	return chunks;
}

double Psnr(const unsigned char *a, const unsigned char *b, int width, int height, int strideA, int strideB) {
	double sum = 0.0;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			for (int c = 0; c < 3; c++) {
				const double d = double(a[4 * (y * strideA + x) + c]) - double(b[4 * (y * strideB + x) + c]);
				sum += d * d;
			}
		}
	}
	const double mse = sum / (3.0 * width * height);
	return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class RoqEncoder : public tavro_test::RoqTest {
protected:
	void SetUp() override {
		RoqTest::SetUp();
		oldLibFiles = kaLib::fileSystem;
		kaLib::fileSystem = &files;
	}
	void TearDown() override { kaLib::fileSystem = oldLibFiles; }

	// Frames f0.tga .. of the picture function, and the parameter file.
	void MakeFrames(int width, int height, int frames, const Pixels &pixels, const std::string &extra = "") {
		for (int f = 0; f < frames; f++) files.AddFile("src/f" + std::to_string(f) + ".tga", Tga(width, height, f, pixels));
		files.AddFile("t.param", "filename video/m.roq\n" + extra + "input\nsrc/f*.tga [0-" + std::to_string(frames - 1) + "]\nend_input\n");
	}
	// Runs the encoder; the reconstruction of every coded frame.
	std::vector<std::vector<unsigned char>> Encode(const char *param = "t.param") {
		std::vector<std::vector<unsigned char>> made;
		roq encoder;
		theRoQ = &encoder;
		encoder.frameCoded = [&](const codec &coder) {
			const NSBitmapImageRep *image = coder.LastReconstruction();
			made.emplace_back(image->bitmapData(), image->bitmapData() + 4 * image->pixelsWide() * image->pixelsHigh());
			reconstructedWidth = image->pixelsWide();
		};
		encoder.EncodeStream(param);
		return made;
	}
	std::string Printed() const { return services.services.common.printed; }

	int reconstructedWidth = 0;
	kaFileSystem *oldLibFiles = nullptr;
};

TEST_F(RoqEncoder, TheCommandNeedsExactlyTheParameterFile) {
	for (const char *line : {"roq", "roq a b"}) {
		services.services.common.printed.clear();
		RoQFileEncode_f(kaCmdArgs(line, false));
		EXPECT_EQ(Printed(), "Usage: roq <paramfile>\n") << line;
	}
	RoQFileEncode_f(kaCmdArgs("roq missing.param", false));
	EXPECT_NE(Printed().find("Error: can't open param file missing.param\n"), std::string::npos);
	EXPECT_EQ(files.files.count("video/m.roq"), 0u);
}

TEST_F(RoqEncoder, AFrameMissingFromTheFolderEndsTheEncodingWithItsName) {
	MakeFrames(16, 16, 1, MovingChecker);
	files.AddFile("t.param", "filename video/m.roq\ninput\nsrc/f*.tga [0-1]\nend_input\n");
	const tavro_test::caught_t caught = tavro_test::Caught([&] { Encode(); });
	EXPECT_EQ(caught, tavro_test::Failure(ERR_DROP, CAUSE_NOT_FOUND, "src/f1.tga"));
}

TEST_F(RoqEncoder, OneFrameIsHeaderInfoFullCodebookAndFrame) {
	MakeFrames(40, 24, 1, MovingChecker);  // not multiples of 16: only 32 x 16 is coded
	Encode();
	const std::vector<chunk_t> chunks = Chunks(files.files["video/m.roq"].bytes);
	ASSERT_EQ(chunks.size(), 4u);
	EXPECT_EQ(chunks[0].id, 0x1084);
	EXPECT_EQ(chunks[0].size, 0xFFFFFFFFu);
	EXPECT_EQ(chunks[0].argument, 30);
	EXPECT_EQ(chunks[1].id, 0x1001);
	EXPECT_EQ(chunks[1].argument, 0);
	EXPECT_EQ(chunks[1].data, std::string("\x28\0\x18\0\x08\0\x04\0", 8));
	EXPECT_EQ(chunks[2].id, 0x1002);
	EXPECT_EQ(chunks[2].size, 2560u);
	EXPECT_EQ(chunks[2].argument, 0);
	EXPECT_EQ(chunks[3].id, 0x1011);
	EXPECT_EQ(chunks[3].argument, 0);
}

TEST_F(RoqEncoder, ARepeatedNameIsAHangUnlessTheNextIsTheSame) {
	for (int f = 0; f < 2; f++) files.AddFile("src/" + std::string(1, char('a' + f)) + ".tga", Tga(16, 16, f, MovingChecker));
	struct Case {
		const char *names;
		std::vector<int> ids;  // after the header, info and first codebook chunks
	} cases[] = {
		{"src/a.tga\nsrc/a.tga\nsrc/b.tga\n", {0x1011, 0x1013, 0x1002, 0x1011}},
		// the repeats use no codebook entry: their frames have no codebook chunk
		{"src/a.tga\nsrc/a.tga\nsrc/a.tga\n", {0x1011, 0x1011, 0x1011}},
	};
	for (const Case &c : cases) {
		files.AddFile("h.param", std::string("filename video/h.roq\ninput\n") + c.names + "end_input\n");
		Encode("h.param");
		std::vector<int> ids;
		for (const chunk_t &chunk : Chunks(files.files["video/h.roq"].bytes)) ids.push_back(chunk.id);
		ASSERT_GE(ids.size(), 3u);
		ids.erase(ids.begin(), ids.begin() + 3);
		EXPECT_EQ(ids, c.ids) << c.names;
	}
	EXPECT_NE(Printed().find("writeCodeBook: false VQ DATA!!!!\n"), std::string::npos);
	const std::vector<chunk_t> chunks = Chunks(files.files["video/h.roq"].bytes);
	for (const chunk_t &chunk : chunks) {
		if (chunk.id == 0x1013) {
			EXPECT_EQ(chunk.size, 0u);
		}
	}
}

TEST_F(RoqEncoder, AFrameLikeTheOneTwoBackKeepsEveryBlock) {
	// frames 0 and 2 are the same flat colour under different names, one the
	// player shows as it is, so that frame 0 is reconstructed exactly
	const uint32_t shown = yuv_to_rgb24(128, 128, 128);
	MakeFrames(32, 32, 3, [shown](int x, int y, int frame, unsigned char *rgb) {
		if (frame == 1) {
			MovingChecker(x, y, frame, rgb);
		} else {
			for (int c = 0; c < 3; c++) rgb[c] = static_cast<unsigned char>(shown >> (8 * c));
		}
	});
	Encode();
	const std::vector<chunk_t> chunks = Chunks(files.files["video/m.roq"].bytes);
	ASSERT_EQ(chunks.back().id, 0x1011);
	ASSERT_NE(chunks[chunks.size() - 2].id, 0x1002);  // no entry used, no codebook
	// sixteen 8 x 8 cells coded MOT: two flag words of zeros, then the empty word
	EXPECT_EQ(chunks.back().data, std::string(6, '\0'));
}

TEST_F(RoqEncoder, FlagWordsGatherEightCodesAndEndWithAnEmptyWord) {
	// A flat first frame splits every 8 x 8 cell into four 4 x 4 vectors: the
	// codes 3 2 2 2 2 per cell, one index byte after each 2.
	struct Case {
		int width;
		size_t size;      // of the frame data
		size_t lastWord;  // offset of the last flag word
		int lastFlags;
	} cases[] = {
		{16, 22, 16, 0xAA00},  // 20 codes: the last word holds 4 in its top bits
		{32, 44, 42, 0x0000},  // 40 codes: a word of its own ends the data
		{48, 64, 58, 0xAA00},
	};
	for (const Case &c : cases) {
		MakeFrames(c.width, 16, 1, [](int, int, int, unsigned char *rgb) { rgb[0] = rgb[1] = rgb[2] = 90; });
		Encode();
		const std::vector<chunk_t> chunks = Chunks(files.files["video/m.roq"].bytes);
		ASSERT_EQ(chunks.size(), 4u);
		const std::string &data = chunks[3].data;
		auto word = [&](size_t at) { return static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8; };
		ASSERT_EQ(data.size(), c.size) << c.width;
		EXPECT_EQ(word(0), 0xEABA) << c.width;  // 3 2 2 2 2 3 2 2
		EXPECT_EQ(word(c.lastWord), c.lastFlags) << c.width;
	}
}

TEST_F(RoqEncoder, TheCodebookCacheIsFoundOrRemade) {
	MakeFrames(32, 32, 1, MovingChecker);
	Encode();
	ASSERT_EQ(files.files.count("src/f0.tga.cb"), 1u);
	const std::string cache = files.files["src/f0.tga.cb"].bytes;
	const std::string first = files.files["video/m.roq"].bytes;
	EXPECT_EQ(cache.size(), 2560u);
	EXPECT_NE(Printed().find("segment: making src/f0.tga.cb\n"), std::string::npos);

	services.services.common.printed.clear();
	Encode();
	EXPECT_NE(Printed().find("trying src/f0.tga.cb\n"), std::string::npos);
	EXPECT_EQ(Printed().find("segment: making"), std::string::npos);
	EXPECT_EQ(files.files["video/m.roq"].bytes, first);

	files.AddFile("src/f0.tga.cb", std::string(100, 'x'));
	services.services.common.printed.clear();
	Encode();
	EXPECT_NE(Printed().find("failed....\n"), std::string::npos);
	EXPECT_EQ(files.files["src/f0.tga.cb"].bytes, cache);
	EXPECT_EQ(files.files["video/m.roq"].bytes, first);
}

// Every frame the player decodes is the encoder's reconstruction within 1 per
// channel, and close to the source.
TEST_F(RoqEncoder, ThePlayerDecodesTheReconstructionOfEveryFrame) {
	const int width = 128, height = 96, frames = 8;
	MakeFrames(width, height, frames, MovingChecker);
	const std::vector<std::vector<unsigned char>> made = Encode();
	ASSERT_EQ(int(made.size()), frames);
	// the player stops on reaching the end of the file, before it shows the
	// last frame; every other frame is compared
	kaCinematicLocal player;
	ASSERT_TRUE(player.InitFromFile("video/m.roq", false));
	player.ResetTime(0);
	ASSERT_TRUE(player.ImageForTime(0).image);
	double worst = 99.0;
	for (int f = 0; f < frames; f++) {
		std::string source = Tga(width, height, f, MovingChecker).substr(18);
		for (size_t i = 0; i < source.size(); i += 4) std::swap(source[i], source[i + 2]);
		worst = std::min(worst, Psnr(made[size_t(f)].data(), reinterpret_cast<const unsigned char *>(source.data()),
									 width, height, width, width));
		if (f + 1 == frames) break;
		const videoFrame_t shown = player.ImageForTime((f + 1) * 1000 / 30 + 1);
		ASSERT_TRUE(shown.image) << f;
		ASSERT_EQ(shown.imageWidth, width);
		ASSERT_EQ(shown.imageHeight, height);
		int off = 0;
		for (int i = 0; i < width * height; i++) {
			for (int c = 0; c < 3; c++) {
				if (std::abs(int(shown.image[4 * i + c]) - int(made[size_t(f)][4 * i + c])) > 1) off++;
			}
		}
		EXPECT_EQ(off, 0) << "frame " << f;
	}
	printf("worst PSNR %.2f dB\n", worst);
	EXPECT_GT(worst, 27.0);
	player.Close();
}

// The coder's searches and clustering skip work but never change a choice,
// so a video of generated frames stays byte for byte the one recorded. A
// change of the coder's decisions changes it: record it again only with the
// quality measured (bench/tools/RoqEncode_bench.cpp reports it).
TEST_F(RoqEncoder, AVideoOfGeneratedFramesIsTheOneRecorded) {
	MakeFrames(256, 256, 3, MovingChecker);
	Encode();
	const std::string &video = files.files["video/m.roq"].bytes;
	const uint64_t digest = Fnv1a(video);
	EXPECT_EQ(video.size(), 30643u);
	EXPECT_EQ(digest, 7105795820169369206ull);
}

TEST_F(RoqEncoder, FfmpegDecodesTheFile) {
	if (system("command -v ffmpeg >/dev/null 2>&1") != 0) {
		GTEST_SKIP() << "ffmpeg is not installed";
	}
	const int width = 64, height = 64, frames = 4;
	MakeFrames(width, height, frames, MovingChecker);
	const std::vector<std::vector<unsigned char>> made = Encode();
	TempDir dir;
	const std::string video = dir.Write("m.roq", files.files["video/m.roq"].bytes);
	const std::string raw = dir / "m.rgba";
	const std::string command = "ffmpeg -v error -i '" + video + "' -f rawvideo -pix_fmt rgba '" + raw + "'";
	ASSERT_EQ(system(command.c_str()), 0);
	const std::string decoded = TempDir::Read(raw);
	ASSERT_EQ(decoded.size(), size_t(frames * width * height * 4));
	for (int f = 0; f < frames; f++) {
		const unsigned char *picture = reinterpret_cast<const unsigned char *>(decoded.data()) + size_t(f) * width * height * 4;
		EXPECT_GT(Psnr(picture, made[size_t(f)].data(), width, height, width, width), 30.0) << f;
	}
}

}  // namespace
