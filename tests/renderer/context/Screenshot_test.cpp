// Screenshots read back from a real context: an image larger than the window
// comes together from window-sized tiles (the last column and row partial),
// and blended shots average jittered reads into the TGA written.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include "framework/session/Session.h"
#include "renderer/FrameData.h"
#include "renderer/RenderCommands.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/material/ImageTestFiles.h"
#include "support/EglSuite.h"

namespace {

const int WINDOW_WIDTH = 8, WINDOW_HEIGHT = 4;

// Draws the screen as the whole image would look: the pixel at image position
// (x, y) is (10 x, 20 y, 1 << (draw number % 8)), shifted into the window by the
// render system's tile offset.
class PatternSession : public tavro_test::TestSession {
public:
	void UpdateScreen(bool outOfSequence) override {
		outOfSequenceDraws += outOfSequence;
		jittered += r_jitter.GetBool();
		scissored += r_useScissor.GetBool();
		active += tr.screenshotActive;
		imageSizes.push_back({tr.tiledImageSize[0], tr.tiledImageSize[1]});
		glEnable(GL_SCISSOR_TEST);
		for (int y = 0; y < WINDOW_HEIGHT; y++) {
			for (int x = 0; x < WINDOW_WIDTH; x++) {
				const int ix = x - tr.tileOffset[0], iy = y - tr.tileOffset[1];
				glScissor(x, y, 1, 1);
				glClearColor(float(ix * 10) / 255.0f, float(iy * 20) / 255.0f, float(1 << (draws % 8)) / 255.0f,
					1.0f);
				glClear(GL_COLOR_BUFFER_BIT);
			}
		}
		glDisable(GL_SCISSOR_TEST);
		draws++;
	}
	int draws = 0, outOfSequenceDraws = 0, jittered = 0, scissored = 0, active = 0;
	std::vector<std::pair<int, int>> imageSizes;
};

class Screenshots : public tavro_test::EglSuite<WINDOW_WIDTH, WINDOW_HEIGHT, 3> {
protected:
	void SetUp() override {
		EglSuite::SetUp();
		if (HasFatalFailure()) return;
		oldSession = session;
		session = &screen;
		glConfig.isInitialized = true;
		glConfig.vidWidth = WINDOW_WIDTH;
		glConfig.vidHeight = WINDOW_HEIGHT;
	}
	void TearDown() override {
		session = oldSession;
		glConfig = glconfig_t();
	}
	image_test::ImageServices files;
	PatternSession screen;
	kaSession *oldSession = nullptr;
};

TEST_F(Screenshots, ALargeImageComesTogetherFromPartialTiles) {
	const int width = 20, height = 10;  // tiles of 8 x 4: three columns and three rows, the last ones partial
	r_useScissor.SetBool(true);
	std::vector<unsigned char> image(size_t(width * height * 3), 0xEE);
	R_ReadTiledPixels(width, height, image.data(), nullptr);

	EXPECT_EQ(screen.draws, 9);
	EXPECT_EQ(screen.outOfSequenceDraws, 0);
	EXPECT_EQ(screen.scissored, 0);
	const std::vector<std::pair<int, int>> sizes(9, std::make_pair(width, height));
	EXPECT_EQ(screen.imageSizes, sizes);
	int wrong = 0;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			const unsigned char *p = &image[size_t((y * width + x) * 3)];
			// the draw that showed this pixel: tiles go up each column first
			const int draw = (x / WINDOW_WIDTH) * 3 + y / WINDOW_HEIGHT;
			if (p[0] != x * 10 || p[1] != y * 20 || p[2] != (1 << (draw % 8))) {
				ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1]) << " "
							  << int(p[2]);
				if (++wrong > 5) return;
			}
		}
	}
	EXPECT_TRUE(r_useScissor.GetBool());
	EXPECT_EQ(tr.tileOffset[0], 0);
	EXPECT_EQ(tr.tileOffset[1], 0);
	EXPECT_EQ(tr.tiledImageSize[0], 0);
	EXPECT_EQ(glConfig.vidWidth, WINDOW_WIDTH);
	EXPECT_EQ(glConfig.vidHeight, WINDOW_HEIGHT);

	// a scissor the user had turned off stays off
	r_useScissor.SetBool(false);
	R_ReadTiledPixels(4, 2, image.data(), nullptr);
	EXPECT_FALSE(r_useScissor.GetBool());
}

TEST_F(Screenshots, BlendedShotsWriteTheIntegerMeanOfJitteredReads) {
	tr.TakeScreenshot(WINDOW_WIDTH, WINDOW_HEIGHT, "screenshots/shot00001.tga", 3, nullptr);
	EXPECT_EQ(screen.draws, 3);
	EXPECT_EQ(screen.jittered, 3);
	EXPECT_EQ(screen.active, 3);
	EXPECT_FALSE(r_jitter.GetBool());
	EXPECT_FALSE(tr.screenshotActive);

	const image_test::Bytes &tga = files.files.written["screenshots/shot00001.tga"];
	ASSERT_EQ(tga.size(), size_t(18 + WINDOW_WIDTH * WINDOW_HEIGHT * 4));
	EXPECT_EQ(tga[2], 2);
	EXPECT_EQ(tga[12] | tga[13] << 8, WINDOW_WIDTH);
	EXPECT_EQ(tga[14] | tga[15] << 8, WINDOW_HEIGHT);
	EXPECT_EQ(tga[16], 32);
	EXPECT_EQ(tga[17] & 0x20, 0) << "rows bottom to top";
	for (int y = 0; y < WINDOW_HEIGHT; y++) {
		for (int x = 0; x < WINDOW_WIDTH; x++) {
			const unsigned char *p = &tga[size_t(18 + (y * WINDOW_WIDTH + x) * 4)];
			// blue and green, red and alpha: (1 + 2 + 4) / 3 = 2
			EXPECT_EQ(std::vector<int>({p[2], p[1], p[0], p[3]}), std::vector<int>({x * 10, y * 20, 2, 255}))
				<< x << "," << y;
		}
	}

	tr.TakeScreenshot(3, 2, "screenshots/one.tga", 1, nullptr);
	EXPECT_EQ(screen.draws, 4);
	EXPECT_EQ(screen.jittered, 3);
	EXPECT_EQ(files.files.written["screenshots/one.tga"][18], 1 << 3);
}

}  // namespace
