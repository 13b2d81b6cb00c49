// RoQ playback: file names, the frame due at a time, looping, restarts, the
// whole-file background read, wrapper chunks, refused chunks and files that
// never show a frame; and the sound output as a video source.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/services/sound.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "support/EngineDoubles.h"
#include "support/RoqFixture.h"

namespace {

using tavro_test::RoqBlockEncoder;
using tavro_test::RoqColour;
using tavro_test::RoqFrameCodes;
using tavro_test::RoqTest;
using tavro_test::RoqWriter;

// Picture i of a 16 x 16 test movie: four flat grey blocks; the last block
// never changes, so from the third picture on it is left alone.
uint8_t Luma(int picture, int block) {
	return block == 3 ? 200 : uint8_t((5 * picture + 40 * block + 3) % 190);
}

std::string Movie(int pictures, int rate = 30) {
	RoqBlockEncoder encoder(16, 16, rate);
	for (int i = 0; i < pictures; i++) {
		std::vector<RoqColour> blocks;
		for (int b = 0; b < 4; b++) blocks.push_back({Luma(i, b), 128, 128});
		encoder.AddPicture(blocks);
	}
	// the last chunk of a file is never handled: the player ends when the
	// bytes it has counted reach the file's length
	encoder.writer.Chunk(RQ_AUDIO_MONO, 0, "");
	return encoder.writer.bytes;
}

// A frame chunk painting all four blocks of a 16 x 16 video with entry k.
RoqFrameCodes Flat(int k) {
	RoqFrameCodes codes;
	for (int b = 0; b < 4; b++) codes.Code(2).Byte(k);
	return codes;
}

// The start of a 16 x 16 file: size and a codebook whose entry k is grey 10 k.
RoqWriter Start(int rate = 30) {
	RoqWriter w(rate);
	w.Size(16, 16);
	std::vector<std::array<uint8_t, 6>> twos;
	std::vector<std::array<uint8_t, 4>> fours;
	for (int k = 0; k < 8; k++) {
		const uint8_t y = uint8_t(10 * k);
		twos.push_back({y, y, y, y, 128, 128});
		fours.push_back({uint8_t(k), uint8_t(k), uint8_t(k), uint8_t(k)});
	}
	w.Books(twos, fours);
	return w;
}

class RoqPlayback : public RoqTest {
protected:
	// Every pixel of the frame is picture i of the test movie.
	::testing::AssertionResult ShowsPicture(const videoFrame_t &frame, int picture) {
		if (!frame.image || frame.imageWidth != 16 || frame.imageHeight != 16) {
			return ::testing::AssertionFailure() << "no 16 x 16 image";
		}
		for (int y = 0; y < 16; y++) {
			for (int x = 0; x < 16; x++) {
				const uint32_t want = Grey(Luma(picture, (y / 8) * 2 + x / 8));
				if (Pixel(frame.image, 16, x, y) != want) {
					return ::testing::AssertionFailure() << "pixel " << x << "," << y << " of picture " << picture;
				}
			}
		}
		return ::testing::AssertionSuccess();
	}
	static uint32_t Shade(const videoFrame_t &frame) { return frame.image ? Pixel(frame.image, 16, 0, 0) : 0xFFFFFFFFu; }
	// The time at which frame chunk f (from 1) is due at 30 per second.
	static int Due(int f) { return f * 1000 / 30 + 1; }
	// Starts the clock at 0 as the back end would while drawing a view.
	void StartClock() {
		viewDef_s view = {};
		backEnd.viewDef = &view;
		player.ResetTime(0);
		backEnd.viewDef = nullptr;
	}

	kaCinematicLocal player;
};

TEST_F(RoqPlayback, BareNamesOpenUnderTheVideoFolder) {
	struct Case {
		const char *name, *path;
	} cases[] = {
		{"intro.roq", "video/intro.roq"},
		{"video/intro.roq", "video/intro.roq"},
		{"movies\\intro.roq", "movies\\intro.roq"},
	};
	for (const Case &c : cases) {
		files.files.clear();
		files.AddFile(c.path, Movie(2));
		EXPECT_TRUE(player.InitFromFile(c.name, true)) << c.name;
		EXPECT_STREQ(player.fileName.c_str(), c.path);
	}
	player.Close();
	EXPECT_STREQ(player.fileName.c_str(), "");
}

TEST_F(RoqPlayback, MissingAndForeignFilesDoNotOpen) {
	EXPECT_FALSE(player.InitFromFile("missing.roq", true));
	files.offerPrefetch = true;
	files.AddFile("video/text.roq", std::string("not a video at all"));
	EXPECT_FALSE(player.InitFromFile("text.roq", true));
	EXPECT_EQ(files.orphans, 1);
	EXPECT_STREQ(player.fileName.c_str(), "");
	EXPECT_EQ(player.status, VIDEO_STOPPED);
	EXPECT_TRUE(services.services.common.warnings.empty());
}

TEST_F(RoqPlayback, FrameRateIsTheHeadsLowByte) {
	struct Case {
		int rate;
		float fps;
	} cases[] = {{30, 30.0f}, {32, 31.25f}, {0x0120, 31.25f}, {0x011E, 30.0f}};
	for (const Case &c : cases) {
		files.AddFile("video/m.roq", Movie(2, c.rate));
		ASSERT_TRUE(player.InitFromFile("m.roq", true));
		EXPECT_EQ(player.frameRate, c.fps) << c.rate;
	}
}

TEST_F(RoqPlayback, ALoopingVideoShowsAtOnceAnotherWaitsForResetTime) {
	files.AddFile("video/m.roq", Movie(5));
	ASSERT_TRUE(player.InitFromFile("m.roq", true));
	EXPECT_EQ(player.status, VIDEO_PLAY);
	EXPECT_TRUE(ShowsPicture(player.ImageForTime(0), 0));
	EXPECT_EQ(player.AnimationLength(), 100000);

	ASSERT_TRUE(player.InitFromFile("m.roq", false));
	EXPECT_EQ(player.status, VIDEO_STOPPED);
	EXPECT_EQ(player.ImageForTime(0).image, nullptr);
	player.ResetTime(12345);  // no view is drawn: the next request starts the clock
	EXPECT_EQ(player.startTime, -1);
	const videoFrame_t first = player.ImageForTime(5000);
	EXPECT_EQ(player.startTime, 5000);
	EXPECT_EQ(first.status, VIDEO_PLAY);
	EXPECT_TRUE(ShowsPicture(first, 0));

	viewDef_s view = {};
	view.floatTime = 7.5f;
	backEnd.viewDef = &view;
	player.ResetTime(0);
	backEnd.viewDef = nullptr;
	EXPECT_EQ(player.startTime, 7500);
}

TEST_F(RoqPlayback, DecodesEveryFrameInTurnThenStops) {
	const int pictures = 12;
	files.AddFile("video/m.roq", Movie(pictures));
	ASSERT_TRUE(player.InitFromFile("m.roq", false));
	player.ResetTime(0);
	ASSERT_TRUE(ShowsPicture(player.ImageForTime(0), 0));
	for (int f = 1; f <= pictures; f++) {
		const videoFrame_t frame = player.ImageForTime(Due(f));
		ASSERT_TRUE(ShowsPicture(frame, f - 1)) << f;
		EXPECT_EQ(frame.status, VIDEO_PLAY);
		EXPECT_EQ(player.framesDecoded, f);
	}
	// the request that meets the end shows the last frame and stops the video
	const videoFrame_t end = player.ImageForTime(Due(pictures + 1));
	EXPECT_EQ(end.status, VIDEO_STOPPED);
	EXPECT_TRUE(ShowsPicture(end, pictures - 1));
	EXPECT_EQ(player.ImageForTime(Due(pictures + 2)).image, nullptr);
}

// A file that cannot seek: a rewind goes on reading where the file was.
class UnseekableFiles : public tavro_test::PrefetchFileSystem {
public:
	kaFile *OpenFileRead(const char *path, bool allowCopy, const char *gameDir) override {
		kaFile *inner = PrefetchFileSystem::OpenFileRead(path, allowCopy, gameDir);
		return inner ? new NoSeek(inner) : nullptr;
	}
	void CloseFile(kaFile *f) override {
		PrefetchFileSystem::CloseFile(static_cast<NoSeek *>(f)->inner);
		delete f;
	}

private:
	struct NoSeek : kaFile {
		explicit NoSeek(kaFile *inner) : inner(inner) {}
		const char *GetName() override { return inner->GetName(); }
		const char *GetFullPath() override { return inner->GetFullPath(); }
		int Read(void *buffer, int len) override { return inner->Read(buffer, len); }
		int Write(const void *, int) override { return 0; }
		int Length() override { return inner->Length(); }
		fileTime_t Timestamp() override { return inner->Timestamp(); }
		int WriteFloatString(const char *, ...) override { return 0; }
		kaFile *inner;
	};
};

// After a rewind that could not seek, a damaged file met another frame size
// and the store was replaced under the frame on show; no frame handed out may
// lie outside the store at its reported size.
TEST_F(RoqPlayback, AStoreReplacedAfterARewindTakesTheShownFrameWithIt) {
	const char *dir = getenv("TAVRO_TEST_DATA");
	std::ifstream in(std::string(dir ? dir : "tests/data") + "/roq/size-after-rewind.roq", std::ios::binary);
	std::stringstream bytes;
	bytes << in.rdbuf();
	ASSERT_FALSE(bytes.str().empty());
	UnseekableFiles unseekable;
	unseekable.AddFile("video/damaged.roq", bytes.str());
	fileSystem = &unseekable;
	int sizes = 0, lastWidth = 0;
	{
		kaCinematicLocal looping;
		ASSERT_TRUE(looping.InitFromFile("damaged.roq", true));
		looping.ResetTime(0);
		for (int t : {0, 40, 1000, 300, 5000}) {
			const videoFrame_t frame = looping.ImageForTime(t);
			sizes += frame.imageWidth != lastWidth;
			lastWidth = frame.imageWidth;
			if (frame.image) {
				const size_t offset = size_t(frame.image - looping.frameStore);
				EXPECT_TRUE(frame.image >= looping.frameStore &&
					offset + 4 * size_t(frame.imageWidth) * size_t(frame.imageHeight) <= size_t(looping.frameStoreBytes))
					<< t;
			}
		}
		looping.Close();
	}
	EXPECT_GE(sizes, 2) << "the file no longer changes size after a rewind";
	fileSystem = &files;
	EXPECT_EQ(unseekable.filesOpen, 0);
}

TEST_F(RoqPlayback, DueFramesFollowTheStartTime) {
	files.AddFile("video/m.roq", Movie(40));
	ASSERT_TRUE(player.InitFromFile("m.roq", true));
	player.startTime = 1000;
	player.ImageForTime(1066);
	EXPECT_EQ(player.dueFrame, 1);
	EXPECT_TRUE(ShowsPicture(player.ImageForTime(2000), 29));
	EXPECT_EQ(player.dueFrame, 30);
	EXPECT_EQ(player.framesDecoded, 30);
	// an earlier time rewinds and decodes from the first chunk: the first
	// frame at once, the frames due at the next request
	const int earlier = 1000 + 5 * 1000 / 30 + 1;
	EXPECT_TRUE(ShowsPicture(player.ImageForTime(earlier), 0));
	EXPECT_EQ(player.framesDecoded, 1);
	EXPECT_TRUE(ShowsPicture(player.ImageForTime(earlier), 4));
	EXPECT_EQ(player.framesDecoded, 5);
	// a time before the start counts as frame 0
	EXPECT_TRUE(ShowsPicture(player.ImageForTime(10), 0));
}

TEST_F(RoqPlayback, ALoopingVideoRestartsWithTheRequestsTime) {
	files.AddFile("video/m.roq", Movie(3));
	ASSERT_TRUE(player.InitFromFile("m.roq", true));
	EXPECT_TRUE(ShowsPicture(player.ImageForTime(Due(3)), 2));
	// the next frame is past the end: the file rewinds, the request's time
	// becomes the start, and frame 0 follows
	const videoFrame_t again = player.ImageForTime(Due(4));
	EXPECT_EQ(again.status, VIDEO_PLAY);
	EXPECT_EQ(player.startTime, Due(4));
	EXPECT_TRUE(ShowsPicture(player.ImageForTime(Due(4) + Due(1)), 0));
	EXPECT_TRUE(ShowsPicture(player.ImageForTime(Due(4) + Due(2)), 1));
}

TEST_F(RoqPlayback, SkippingVideosLeavesTheDecodingWhereItWas) {
	files.AddFile("video/m.roq", Movie(5));
	ASSERT_TRUE(player.InitFromFile("m.roq", true));
	cvarSystem->SetCVarBool("r_skipROQ", true);
	const videoFrame_t frame = player.ImageForTime(Due(3));
	cvarSystem->SetCVarBool("r_skipROQ", false);
	EXPECT_EQ(frame.image, nullptr);
	EXPECT_EQ(frame.imageWidth, 0);
	EXPECT_EQ(player.framesDecoded, 1);
}

TEST_F(RoqPlayback, TheBackgroundCopyTakesOverAtTheSamePlace) {
	files.offerPrefetch = true;
	files.completeOnCall = 6;  // during playback
	files.AddFile("video/m.roq", Movie(10));
	ASSERT_TRUE(player.InitFromFile("m.roq", true));
	EXPECT_EQ(files.requests, 1);
	EXPECT_EQ(files.filesOpen, 2);
	for (int f = 1; f <= 10; f++) ASSERT_TRUE(ShowsPicture(player.ImageForTime(Due(f)), f - 1)) << f;
	EXPECT_TRUE(player.prefetchDone);
	EXPECT_EQ(files.filesOpen, 0);  // both handles closed
	EXPECT_EQ(player.stream, nullptr);
	// a rewind reads only the copy
	const size_t opens = files.opened.size();
	EXPECT_TRUE(ShowsPicture(player.ImageForTime(Due(2)), 0));
	EXPECT_TRUE(ShowsPicture(player.ImageForTime(Due(2)), 1));
	EXPECT_EQ(files.opened.size(), opens);
	player.Close();
	EXPECT_EQ(files.orphans, 1);
	EXPECT_EQ(player.prefetch, nullptr);
}

TEST_F(RoqPlayback, AWrapperWithAnArgumentDecodesItsChunkInTheSameStep) {
	for (int argument : {1, 0}) {
		RoqWriter w = Start();
		w.Frame(Flat(1));
		RoqWriter inner;
		inner.Frame(Flat(2));
		if (argument) {
			w.Chunk(RQ_WRAP, argument, inner.bytes.substr(8));
		} else {
			w.Chunk(RQ_WRAP, 0, "");
			w.bytes += inner.bytes.substr(8);
		}
		w.Frame(Flat(3));
		w.Chunk(RQ_AUDIO_MONO, 0, "");
		files.AddFile("video/w.roq", w.bytes);
		ASSERT_TRUE(player.InitFromFile("w.roq", true));
		EXPECT_EQ(player.framesDecoded, 1);
		player.RoQInterrupt();
		EXPECT_EQ(player.framesDecoded, argument ? 2 : 1) << argument;
		if (!argument) {
			player.RoQInterrupt();
			EXPECT_EQ(player.framesDecoded, 2);
		}
		EXPECT_EQ(Pixel(player.shownFrame, 16, 0, 0), Grey(20));
		player.RoQInterrupt();
		EXPECT_EQ(player.framesDecoded, 3) << argument;
		EXPECT_EQ(Pixel(player.shownFrame, 16, 0, 0), Grey(30));
	}
}

TEST_F(RoqPlayback, ChunksTooLargeForOneReadEndTheVideo) {
	struct Case {
		long size;
		bool refused;
	} cases[] = {{65537, true}, {65529, true}, {65528, false}};
	for (const Case &c : cases) {
		for (bool loop : {false, true}) {
			RoqWriter w = Start();
			w.Frame(Flat(1));
			w.Chunk(RQ_AUDIO_MONO, 0, std::string(size_t(c.size > 65528 ? 16 : c.size), '\0'), c.size);
			w.Frame(Flat(2));
			w.Chunk(RQ_AUDIO_MONO, 0, "");
			files.AddFile("video/big.roq", w.bytes);
			services.services.common.dprinted.clear();
			ASSERT_TRUE(player.InitFromFile("big.roq", loop));
			StartClock();
			const videoFrame_t frame = player.ImageForTime(Due(2));
			EXPECT_EQ(services.services.common.dprinted.find("roq_size>65536||roq_id==0x1084\n") != std::string::npos,
				c.refused) << c.size;
			if (!c.refused) {
				EXPECT_EQ(Shade(frame), Grey(20));
			} else {
				// the frame before the refused head stays; a looping video has rewound
				EXPECT_EQ(Shade(frame), Grey(10));
				EXPECT_EQ(frame.status, loop ? VIDEO_PLAY : VIDEO_STOPPED);
			}
		}
	}
	// the first head, taken from the start of the file, is held to the same limit
	RoqWriter w(30);
	w.Chunk(RQ_SIZE, 0, "", 0x7FFFFF);
	files.AddFile("video/big.roq", w.bytes);
	ASSERT_TRUE(player.InitFromFile("big.roq", false));
	EXPECT_EQ(player.shownFrame, nullptr);
}

TEST_F(RoqPlayback, FilesThatNeverShowAFrameEndEveryRequest) {
	RoqWriter noFrame = Start();
	noFrame.Chunk(RQ_AUDIO_STEREO, 0, std::string(100, '\1'));
	RoqWriter frameFirst(30);
	frameFirst.Frame(Flat(1));
	frameFirst.Size(16, 16);
	frameFirst.Frame(Flat(1));
	RoqWriter tiny(30);
	tiny.Size(0, 0);
	tiny.Frame(Flat(1));
	RoqWriter unknown = Start();
	unknown.Chunk(0x2222, 0, "xyz");
	unknown.Frame(Flat(1));
	RoqWriter onlyHead(30);
	for (const RoqWriter *file : {&noFrame, &frameFirst, &tiny, &unknown, &onlyHead}) {
		for (bool loop : {false, true}) {
			files.AddFile("video/x.roq", file->bytes);
			ASSERT_TRUE(player.InitFromFile("x.roq", loop));
			player.ResetTime(0);
			for (int t : {0, 500, 100, 3000}) EXPECT_EQ(player.ImageForTime(t).image, nullptr) << t;
		}
	}
}

TEST_F(RoqPlayback, AJpegChunkBeforeTheFirstFrameOnlyWarns) {
	RoqWriter w = Start();
	w.Chunk(RQ_JPEG, 0, "jpeg");
	w.Frame(Flat(1));
	w.Chunk(RQ_JPEG, 0, "jpeg");  // after a frame: ignored
	w.Frame(Flat(2));
	w.Chunk(RQ_AUDIO_MONO, 0, "");
	files.AddFile("video/j.roq", w.bytes);
	ASSERT_TRUE(player.InitFromFile("j.roq", true));
	const std::string warning =
		"Contrary to Torvel's assumption, JPEGBlit() is actually called! Please report that as a skarn3 bug!\n";
	EXPECT_EQ(player.framesDecoded, 2);  // the chunk counts as the first frame
	EXPECT_EQ(Shade(player.ImageForTime(Due(3))), Grey(20));
	EXPECT_EQ(services.services.common.warnings, std::vector<std::string>{warning});
	EXPECT_EQ(JPEGBlit(nullptr, nullptr, 0), 1);
	EXPECT_EQ(services.services.common.warnings.size(), 2u);
}

TEST_F(RoqPlayback, AStoppedVideoWithoutAFrameStillReleasesItsFile) {
	RoqWriter w(30);  // no frame size: no frame store either
	w.Chunk(RQ_AUDIO_MONO, 0, "ab");
	w.Chunk(RQ_AUDIO_MONO, 0, "cd");
	files.AddFile("video/s.roq", w.bytes);
	auto *local = new kaCinematicLocal;
	ASSERT_TRUE(local->InitFromFile("s.roq", false));
	EXPECT_EQ(files.filesOpen, 1);
	kaCinematic *base = local;
	delete base;
	EXPECT_EQ(files.filesOpen, 0);
}

class RecordingSound : public HostSoundSystem {
public:
	videoFrame_t ImageForTime(int ms, bool waveform) override {
		asked.push_back(std::to_string(ms) + (waveform ? " waveform" : " meters"));
		return videoFrame_t{256, 128, pixels, 1};
	}
	std::vector<std::string> asked;
	unsigned char pixels[4] = {};
};

TEST_F(RoqPlayback, TheSoundWindowShowsTheWaveformOnlyByName) {
	RecordingSound sound;
	kaSoundSystem *const oldSound = soundSystem;
	soundSystem = &sound;
	for (const char *name : std::vector<const char *>{"Waveform", "WAVEFORM", "levels", nullptr}) {
		kaSndWindow window;
		EXPECT_TRUE(window.InitFromFile(name, false));
		const videoFrame_t frame = window.ImageForTime(40);
		EXPECT_EQ(frame.image, sound.pixels);
		EXPECT_EQ(window.AnimationLength(), -1);
	}
	soundSystem = oldSound;
	EXPECT_EQ(sound.asked, (std::vector<std::string>{"40 waveform", "40 waveform", "40 meters", "40 meters"}));
	kaCinematic *made = kaCinematic::Alloc();
	EXPECT_EQ(made->AnimationLength(), 100000);
	delete made;
}

}  // namespace
