// The image console variables as the console finds them: names, defaults,
// flags and the filter names offered for image_filter.
#include <gtest/gtest.h>

#include "ImageTestFiles.h"
#include "kalib/CmdArgs.h"
#include "renderer/material/ImageCVars.h"

namespace {

TEST(ImageCVars, RegisteredWithTheirDefaults) {
	image_test::ImageServices services;
	struct Case {
		const char *name, *value;
		bool archived;
	} cases[] = {
		{"image_filter", "GL_LINEAR_MIPMAP_LINEAR", true}, {"image_anisotropy", "1", true},
		{"image_lodbias", "0", true}, {"image_downSize", "0", true}, {"image_forceDownSize", "0", true},
		{"image_roundDown", "1", true}, {"image_colorMipLevels", "0", false}, {"image_preload", "1", true},
		{"image_useCompression", "1", true}, {"image_useAllFormats", "1", true},
		{"image_useNormalCompression", "2", true}, {"image_usePrecompressedTextures", "1", true},
		{"image_writePrecompressedTextures", "0", false}, {"image_writeNormalTGA", "0", false},
		{"image_writeNormalTGAPalletized", "0", false}, {"image_writeTGA", "0", false},
		{"image_useOfflineCompression", "0", false}, {"image_cacheMinK", "200", true},
		{"image_cacheMegs", "20", true}, {"image_useCache", "0", true}, {"image_showBackgroundLoads", "0", false},
		{"image_downSizeSpecular", "0", true}, {"image_downSizeBump", "0", true},
		{"image_downSizeSpecularLimit", "64", true}, {"image_downSizeBumpLimit", "128", true},
		{"image_ignoreHighQuality", "0", true}, {"image_downSizeLimit", "256", true},
	};
	for (const Case &c : cases) {
		kaCVar *var = cvarSystem->Find(c.name);
		// Stops at a missing name, because the checks below dereference var.
		ASSERT_TRUE(var) << c.name;
		// Compared as text, so a default spelled another way, such as "1.0" for "1", fails even
		// though its number is equal.
		EXPECT_STREQ(c.value, var->GetString()) << c.name;
		EXPECT_TRUE(var->GetFlags() & CVAR_RENDERER) << c.name;
		// Checked in both directions: a variable listed as not archived must lack the flag, so a
		// debugging switch that starts being saved is noticed too.
		EXPECT_EQ(c.archived, (var->GetFlags() & CVAR_ARCHIVE) != 0) << c.name;
	}

	// The callback captures nothing and can reach the vector only because it is static. It
	// outlives the test for the same reason, so it is cleared in case the test is repeated within
	// one process.
	static std::vector<std::string> offered;
	offered.clear();
	// Each offer is the whole command line with the variable's name in front, not the filter name
	// alone.
	image_filter.GetValueCompletion()(kaCmdArgs("image_filter GL_", false), [](const char *s) { offered.push_back(s); });
	ASSERT_EQ(6u, offered.size());
	EXPECT_EQ("image_filter GL_NEAREST_MIPMAP_LINEAR", offered[5]);
}

}  // namespace
