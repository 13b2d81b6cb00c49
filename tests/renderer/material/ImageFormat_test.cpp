// The format chosen for an image's pictures by depth, texels, compression
// settings and what the context offers.
#include <gtest/gtest.h>

#include "ImageTestFiles.h"
#include "framework/services/RenderSystem.h"
#include "renderer/material/ImageCVars.h"
#include "renderer/material/ImageLocal.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Each inner list must hold exactly four values, red to alpha, because Select divides the byte
// count by 4 to get the width.
Bytes Texels(std::initializer_list<std::vector<unsigned char>> texels) {
	Bytes b;
	for (const auto &t : texels) b.insert(b.end(), t.begin(), t.end());
	return b;
}

// SelectInternalFormat is steered by the global glConfig and by image_ settings, so each test
// changes those globals and TearDown puts them back for the next one. The copy in saved is taken
// when the fixture is built, before a test body can alter glConfig.
class ImageFormat : public ::testing::Test {
protected:
	void TearDown() override {
		glConfig = saved;
		image_useCompression.SetInteger(1);
		image_useNormalCompression.SetInteger(2);
		image_useAllFormats.SetBool(true);
	}
	// Passes the buffer as a single picture one row high: 8 bytes become a 2 x 1 picture.
	int Select(const Bytes &texels, textureDepth_t depth) {
		const unsigned char *sets[1] = {texels.data()};
		return SelectInternalFormat(sets, 1, int(texels.size() / 4), 1, depth);
	}
	image_test::ImageServices services;
	glconfig_t saved = glConfig;
};

TEST_F(ImageFormat, ByDepthTexelsAndContext) {
	const Bytes opaque = Texels({{10, 20, 30, 255}, {1, 2, 3, 255}});
	const Bytes clear = Texels({{10, 20, 30, 0}, {1, 2, 3, 0}});  // every alpha 0 needs none
	const Bytes alpha = Texels({{10, 20, 30, 255}, {1, 2, 3, 7}});
	// grey has equal colour channels but a separate alpha (9, 9, 9, 3), while equal repeats the
	// value in alpha too (9, 9, 9, 9). That difference separates GL_LUMINANCE8_ALPHA8_IMAGE from
	// GL_INTENSITY8_IMAGE in the table.
	const Bytes grey = Texels({{40, 40, 40, 255}, {9, 9, 9, 3}});
	const Bytes equal = Texels({{40, 40, 40, 40}, {9, 9, 9, 9}});
	enum { none, dxt, bc7, palette };
	const struct Case {
		int context, compression, normalCompression;
		const Bytes *texels;
		textureDepth_t depth;
		int format;
	} cases[] = {
		{dxt, 0, 2, &opaque, TD_BUMP, GL_RGBA8},
		{palette, 1, 1, &opaque, TD_BUMP, GL_COLOR_INDEX8_IMAGE},
		{dxt, 1, 2, &opaque, TD_BUMP, GL_DXT5_IMAGE},
		{bc7, 2, 2, &opaque, TD_BUMP, GL_BC7_IMAGE},
		{dxt, 1, 0, &opaque, TD_BUMP, GL_RGBA8},
		{none, 1, 2, &opaque, TD_BUMP, GL_RGBA8},
		{dxt, 1, 2, &alpha, TD_DIFFUSE, GL_DXT3_IMAGE},
		{dxt, 1, 2, &clear, TD_DIFFUSE, GL_DXT1_IMAGE},
		{bc7, 1, 2, &alpha, TD_DIFFUSE, GL_DXT3_IMAGE},  // BC7 only with compression 2
		{bc7, 2, 2, &alpha, TD_DIFFUSE, GL_BC7_IMAGE},
		{none, 1, 2, &alpha, TD_DIFFUSE, GL_RGBA4},
		{none, 1, 2, &opaque, TD_DIFFUSE, GL_RGB5_IMAGE},
		{dxt, 0, 2, &opaque, TD_DIFFUSE, GL_RGB8},  // no compression: high quality
		{dxt, 1, 2, &alpha, TD_SPECULAR, GL_DXT1_IMAGE},
		{none, 1, 2, &alpha, TD_SPECULAR, GL_RGB5_IMAGE},
		{none, 1, 2, &equal, TD_HIGH_QUALITY, GL_INTENSITY8_IMAGE},
		{dxt, 1, 2, &equal, TD_HIGH_QUALITY, GL_INTENSITY8_IMAGE},
		{none, 1, 2, &equal, TD_DEFAULT, GL_INTENSITY8_IMAGE},
		{dxt, 1, 2, &equal, TD_DEFAULT, GL_DXT3_IMAGE},
		{none, 1, 2, &alpha, TD_HIGH_QUALITY, GL_RGBA8},
		{dxt, 1, 2, &alpha, TD_DEFAULT, GL_DXT3_IMAGE},
		{none, 1, 2, &grey, TD_DEFAULT, GL_LUMINANCE8_ALPHA8_IMAGE},
		{none, 1, 2, &alpha, TD_DEFAULT, GL_RGBA4},
		{dxt, 1, 2, &opaque, TD_DEFAULT, GL_DXT1_IMAGE},
		{none, 1, 2, &opaque, TD_DEFAULT, GL_RGB5_IMAGE},
		{dxt, 1, 2, &opaque, TD_HIGH_QUALITY, GL_RGB8},
	};
	for (const Case &c : cases) {
		// A bc7 context also offers the older compression, so a BC7 result shows a preference and
		// a DXT result under bc7 shows the fallback.
		glConfig.textureCompressionAvailable = c.context == dxt || c.context == bc7;
		glConfig.bptcTextureCompressionAvailable = c.context == bc7;
		glConfig.sharedTexturePaletteAvailable = c.context == palette;
		image_useCompression.SetInteger(c.compression);
		image_useNormalCompression.SetInteger(c.normalCompression);
		EXPECT_EQ(c.format, Select(*c.texels, c.depth))
			<< "case " << (&c - cases) << " depth " << c.depth << " compression " << c.compression;
	}
	// without image_useAllFormats equal and grey texels take the general formats
	image_useAllFormats.SetBool(false);
	// The last table row left compression available, and with it equal texels at TD_DEFAULT would
	// get GL_DXT3_IMAGE instead of the uncompressed formats expected here.
	glConfig.textureCompressionAvailable = glConfig.sharedTexturePaletteAvailable = false;
	image_useCompression.SetInteger(1);
	EXPECT_EQ(GL_RGBA4, Select(equal, TD_DEFAULT));
	EXPECT_EQ(GL_RGBA8, Select(equal, TD_HIGH_QUALITY));
	EXPECT_EQ(GL_RGBA4, Select(grey, TD_DEFAULT));
}

TEST_F(ImageFormat, AlphaNeedSpansAllPictures) {
	const Bytes opaque = Texels({{10, 20, 30, 255}});
	const Bytes clear = Texels({{10, 20, 30, 0}});
	// Taken alone, neither picture needs alpha, one being 255 throughout and the other 0
	// throughout. Only the two together mix the values, so the choice must look across all the
	// pictures: one set gives GL_RGB5_IMAGE, both give GL_RGBA4.
	const unsigned char *sets[2] = {opaque.data(), clear.data()};
	glConfig.textureCompressionAvailable = false;
	image_useCompression.SetInteger(1);
	EXPECT_EQ(GL_RGB5_IMAGE, SelectInternalFormat(sets, 1, 1, 1, TD_DIFFUSE));
	EXPECT_EQ(GL_RGBA4, SelectInternalFormat(sets, 2, 1, 1, TD_DIFFUSE));
}

}  // namespace
