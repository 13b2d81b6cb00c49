// The image manager without a GL context: lookups by name and options,
// upgrades, the generated images' names, level loads in budgeted steps,
// reloading when sources change, and the console commands' usage lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageTestFiles.h"
#include "framework/services/Game.h"
#include "framework/services/RenderSystem.h"
#include "kalib/CmdArgs.h"
#include "kalib/services/Common.h"
#include "renderer/material/ImageCVars.h"
#include "renderer/material/ImageFiles.h"
#include "renderer/material/ImageLocal.h"
#include "support/NullGame.h"

namespace {

using image_test::SolidTga;

// Each test runs against the global imageManager, freshly initialised in SetUp and shut down in
// TearDown. globalImages is pointed at it meanwhile, so code that goes through that pointer works
// on the same lists the tests inspect.
class ImageManager : public ::testing::Test {
protected:
	void SetUp() override {
		oldImages = globalImages;
		globalImages = &imageManager;
		imageManager.Init();
	}
	void TearDown() override {
		imageManager.Shutdown();
		// PreloadOffDefersLoadingToTheFirstBind turns this off, which would leave later tests with
		// images that are not loaded on request.
		image_preload.SetBool(true);
		globalImages = oldImages;
	}
	// Repeat and CF_2D are fixed here, so tests that need clamping or cube maps call ImageFromFile
	// directly.
	kaImage *FromFile(const char *name, textureFilter_t filter = TF_DEFAULT, textureDepth_t depth = TD_DEFAULT,
		bool allowDownSize = true) {
		return imageManager.ImageFromFile(name, filter, allowDownSize, TR_REPEAT, depth, CF_2D);
	}
	// Calls the command function directly with the parsed line, so no command needs to be looked
	// up by name.
	void Run(const char *line, void (*command)(const kaCmdArgs &)) { command(kaCmdArgs(line, false)); }
	image_test::ImageServices services;
	kaImageManager *oldImages = nullptr;
};

TEST_F(ImageManager, GeneratedImagesExistInOrder) {
	const char *names[] = {"_default", "_white", "_black", "_borderClamp", "_flat", "_ambient", "_specularTable",
		"_specular2DTable", "_ramp", "_alphaRamp", "_alphaNotch", "_fog", "_fogEnter", "_normalCubeMap",
		"_noFalloff", "_quadratic", "_cinematic", "_scratch", "_scratch2", "_accum", "_scratchCubeMap",
		"_currentRender", "_currentDepth"};
	// The count must stop the test if it is wrong, since the loop below indexes the list up to 22.
	ASSERT_EQ(23, imageManager.imageList.Num());
	for (int i = 0; i < 23; i++) {
		EXPECT_EQ(names[i], imageManager.imageList[i]->name) << i;
		EXPECT_TRUE(imageManager.imageList[i]->generator) << i;
	}
	EXPECT_EQ(imageManager.imgDefault, imageManager.GetImage("_default"));
	// An empty name yields the default image, whereas an unknown one yields null, as
	// NamesAndOptionsPickTheImage checks.
	EXPECT_EQ(imageManager.imgDefault, imageManager.GetImage(""));
	EXPECT_EQ(imageManager.imgDefault, FromFile("default"));
	EXPECT_EQ(imageManager.imgCurrentDepth, imageManager.GetImage("_currentDepth"));
	EXPECT_EQ(imageManager.imgFog, FromFile("_fog", TF_NEAREST));  // generated names ignore options
	EXPECT_EQ(4u, services.renderer.commands.commands.size());
	EXPECT_EQ("combines six images for roq compression",
		services.renderer.commands.commands["combineCubeImages"].description);
	EXPECT_EQ("finishes the build process", services.renderer.commands.commands["finishBuild"].description);
}

TEST_F(ImageManager, NamesAndOptionsPickTheImage) {
	kaImage *a = FromFile("textures/a.tga");
	// Backslashes become slashes and the ending is dropped before the lookup, so both spellings
	// reach the one image stored as "textures/a".
	EXPECT_EQ(a, FromFile("textures\\a"));
	EXPECT_EQ("textures/a", a->name);
	kaImage *upper = FromFile("textures/a.TGA");  // only ".tga" is removed
	EXPECT_NE(a, upper);
	// The two names share a hash although they are different images, so a lookup by hash must
	// still compare the names themselves.
	EXPECT_EQ(a->name.FileNameHash(), upper->name.FileNameHash());
	kaImage *nearest = FromFile("textures/a", TF_NEAREST);
	EXPECT_NE(a, nearest);
	EXPECT_EQ(nearest, FromFile("textures/a", TF_NEAREST));
	EXPECT_EQ(nearest, imageManager.GetImage("TEXTURES/A"));  // the newest of the name
	// GetImage only searches; unlike ImageFromFile it does not create an image for an unknown
	// name.
	EXPECT_EQ(nullptr, imageManager.GetImage("textures/b"));

	// FromFile asks for downsizing to be allowed, yet the font picture's name overrides that
	// request; another file in the same folder keeps it.
	EXPECT_FALSE(FromFile("fonts/fontImage_0_12")->downsizeAllowed);
	EXPECT_TRUE(FromFile("fonts/other")->downsizeAllowed);

	// The name already exists as a CF_2D image. A different filter makes a second image, but a
	// different cube layout under one name is an error.
	EXPECT_THROW(imageManager.ImageFromFile("textures/a", TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_NATIVE),
		kaException);
	EXPECT_NE(std::string::npos, services.renderer.services.common.lastError.find("conflicting cube map states"));
	EXPECT_THROW(FromFile(std::string(256, 'n').c_str()), kaException);
}

TEST_F(ImageManager, HigherDepthAndNoDownsizingUpgradeAnImage) {
	kaImage *hq = FromFile("textures/hq", TF_DEFAULT, TD_HIGH_QUALITY);
	// A request for lower depth is served by the existing better image, which keeps its depth.
	EXPECT_EQ(hq, FromFile("textures/hq", TF_DEFAULT, TD_DEFAULT));
	EXPECT_EQ(TD_HIGH_QUALITY, hq->depth);

	kaImage *plain = FromFile("textures/plain", TF_DEFAULT, TD_DEFAULT);
	// The upgrade happens in place: the same pointer comes back, so holders of the earlier pointer
	// see the new depth too.
	EXPECT_EQ(plain, FromFile("textures/plain", TF_DEFAULT, TD_HIGH_QUALITY));
	EXPECT_EQ(TD_HIGH_QUALITY, plain->depth);
	EXPECT_TRUE(plain->downsizeAllowed);
	// Refusing downsizing once changes the shared image for all its users, even though this
	// request asks for a lower depth.
	FromFile("textures/plain", TF_DEFAULT, TD_DEFAULT, false);
	EXPECT_FALSE(plain->downsizeAllowed);
}

TEST_F(ImageManager, MissingFilesLoadTheDefaultAndReloadWhenPresent) {
	kaImage *image = FromFile("textures/late");
	EXPECT_TRUE(image->fellBackToDefault);
	ASSERT_FALSE(services.Warnings().empty());
	EXPECT_EQ("Couldn't load image: textures/late", services.Warnings().back());

	// The time 50 differs from what the image recorded when the file was absent, which is what a
	// plain reloadImages acts on.
	services.files.AddFile("textures/late.tga", SolidTga(4, 4, 1, 2, 3), 50);
	image->fellBackToDefault = false;
	Run("reloadImages", R_ReloadImages_f);
	EXPECT_EQ(50, image->sourceTime);
	EXPECT_NE(std::string::npos, services.renderer.services.common.dprinted.find("reloading textures/late.\n"));

	services.renderer.services.common.dprinted.clear();
	Run("reloadImages", R_ReloadImages_f);  // unchanged: left alone
	EXPECT_EQ(std::string::npos, services.renderer.services.common.dprinted.find("reloading textures/late"));
	// With "all", unchanged files are read again and generated images such as _fog are rebuilt as
	// well.
	Run("reloadImages all", R_ReloadImages_f);
	EXPECT_NE(std::string::npos, services.renderer.services.common.dprinted.find("reloading textures/late.\n"));
	EXPECT_NE(std::string::npos, services.renderer.services.common.dprinted.find("regenerating _fog.\n"));

	services.renderer.services.common.dprinted.clear();
	// An unknown argument prints the usage line and reloads nothing, hence the empty debug output.
	Run("reloadImages some", R_ReloadImages_f);
	EXPECT_EQ("USAGE: reloadImages <all>\n", services.TakePrinted());
	EXPECT_EQ("", services.renderer.services.common.dprinted);
}

TEST_F(ImageManager, ReloadImagesLetsTheGameReloadItsOwnFirst) {
	// These are static because the member functions of a local class cannot use the automatic
	// variables of the enclosing function.
	static kaImage *image;
	static std::vector<std::string> seen;  // the arguments, and the image's time then
	struct ReloadingGame : tavro_test::NullGame {
		void ReloadImages(const kaCmdArgs &args) override {
			seen.push_back(std::string(args.Args()) + " at " + std::to_string(image->sourceTime));
		}
	} reloading;
	kaGame *const oldGame = game;
	game = &reloading;
	image = FromFile("textures/late");
	services.files.AddFile("textures/late.tga", SolidTga(4, 4, 1, 2, 3), 50);
	// A static vector outlives the test, so a repeated run in the same process would otherwise
	// still hold the earlier entries.
	seen.clear();
	Run("reloadImages all", R_ReloadImages_f);
	// The time was still 0 when the game was called and is 50 afterwards, which proves the order.
	// The recorded arguments leave out the command's own name.
	EXPECT_EQ(seen, std::vector<std::string>{"all at 0"});
	EXPECT_EQ(50, image->sourceTime);
	// reloading is a local object, so game must stop pointing at it before the function returns.
	game = oldGame;
}

// finishBuild lets the game end its build (a null dictionary) before the
// image build's list is written and emptied.
TEST_F(ImageManager, FinishBuildEndsTheGamesBuildThenWritesTheImageList) {
	static std::vector<std::string> seen;
	static kaImageManagerLocal *images;
	struct BuildingGame : tavro_test::NullGame {
		void CacheDictionaryMedia(const kaDict *dict) override {
			// Records how many build lines remain at the moment of the call. "null with 1" means
			// the list had not yet been emptied when the game was told.
			seen.push_back(std::string(dict ? "dict" : "null") + " with " + std::to_string(images->buildCommands.Num()));
		}
	} building;
	kaGame *const oldGame = game;
	game = &building;
	images = &imageManager;
	seen.clear();
	imageManager.StartBuild();
	imageManager.AddDDSCommand("compress a\n");
	Run("finishBuild", R_FinishBuild_f);
	EXPECT_EQ(seen, std::vector<std::string>{"null with 1"});
	EXPECT_EQ(0, imageManager.buildCommands.Num());
	void *buffer = nullptr;
	const int length = services.files.ReadFile("makedds.bat", &buffer);
	ASSERT_GT(length, 0);
	// Position 0 means the file begins with the added line; text may follow it.
	EXPECT_EQ(0u, std::string(static_cast<const char *>(buffer), size_t(length)).find("compress a\n"));
	services.files.FreeFile(buffer);
	game = oldGame;
}

TEST_F(ImageManager, MissingCubeFacesWarn) {
	// None of the faces exist. The warning gives the base name, not the name of a single face.
	imageManager.ImageFromFile("env/sky", TF_DEFAULT, false, TR_CLAMP, TD_DEFAULT, CF_NATIVE);
	ASSERT_FALSE(services.Warnings().empty());
	EXPECT_EQ("Couldn't load cube image: env/sky", services.Warnings().back());
}

TEST_F(ImageManager, LevelLoadRunsInBudgetedSteps) {
	kaImage *old = FromFile("textures/old");
	old->textureName = 77;  // as if loaded (no GL here: purging only forgets it)
	// The order matters: BeginLevelLoad, then the level's requests, then EndLevelLoadStart once to
	// purge and queue, then EndLevelLoadStep until it returns false.
	imageManager.BeginLevelLoad();
	for (int i = 0; i < 300; i++) {
		FromFile(kaStr::Format("textures/new%03i", i).c_str());
	}
	// With this flag clear and no request for it during the level, old counts as a leftover that
	// EndLevelLoadStart may purge.
	old->usedOutsideLevelLoad = false;
	imageManager.EndLevelLoadStart();
	EXPECT_EQ(-1, old->textureName);  // not referenced by the level: purged
	ASSERT_EQ(300, imageManager.loadQueue.Num());
	// Empties the printed text so that the check after the second step sees only what the steps
	// themselves print.
	services.TakePrinted();
	// The argument is the number of images to handle in one step. 300 images take 128, 128 and 44,
	// so the first two calls return true and the third returns false and prints the census.
	EXPECT_TRUE(imageManager.EndLevelLoadStep(128));
	EXPECT_EQ(128, imageManager.loadCursor);
	EXPECT_TRUE(imageManager.EndLevelLoadStep(128));
	EXPECT_EQ(256, imageManager.loadCursor);
	EXPECT_EQ("", services.TakePrinted());
	EXPECT_FALSE(imageManager.EndLevelLoadStep(128));
	const std::string census = services.TakePrinted();
	EXPECT_NE(std::string::npos, census.find("    1 purged from previous\n"));
	EXPECT_NE(std::string::npos, census.find("    0 kept from previous\n"));
	EXPECT_NE(std::string::npos, census.find("  300 new loaded\n"));
	EXPECT_NE(std::string::npos, census.find("all images loaded in "));
	// A further step with nothing left returns false again and counts from zero, reporting 0 new
	// loaded.
	EXPECT_FALSE(imageManager.EndLevelLoadStep(128));
	EXPECT_NE(std::string::npos, services.TakePrinted().find("    0 new loaded\n"));
	// the files of the next images are prefetched ahead of their loads
	EXPECT_NE(services.files.prefetched.end(),
		std::find(services.files.prefetched.begin(), services.files.prefetched.end(), "textures/new004.tga"));
}

TEST_F(ImageManager, PreloadOffDefersLoadingToTheFirstBind) {
	image_preload.SetBool(false);
	services.files.AddFile("textures/lazy.tga", SolidTga(2, 2, 1, 2, 3), 8);
	kaImage *image = FromFile("textures/lazy");
	// A time of 0 shows that the file, whose time is 8, has not been read yet; Bind reads it and
	// counts the use.
	EXPECT_EQ(0, image->sourceTime);
	image->Bind();
	EXPECT_EQ(8, image->sourceTime);
	EXPECT_EQ(1, image->bindCounter);
}

TEST_F(ImageManager, CommandUsageLines) {
	const char *usage = "usage: listImages [ sorted | partial | unloaded | cached | uncached | tagged | duplicated | "
						"touched | classify | showOverSized ]\n";
	// Only one option is accepted at a time, so two valid ones together give the usage text.
	Run("listImages sorted partial", R_ListImages_f);
	EXPECT_EQ(usage, services.TakePrinted());
	Run("listImages showOverSized", R_ListImages_f);
	EXPECT_EQ(usage, services.TakePrinted());
	Run("combineCubeImages", R_CombineCubeImages_f);
	EXPECT_EQ("usage: combineCubeImages <baseName>\n"
			  " combines basename[1-6][0001-9999].tga to basenameCM[0001-9999].tga\n"
			  " 1: forward 2:right 3:back 4:left 5:up 6:down\n",
		services.TakePrinted());
}

TEST_F(ImageManager, CombineCubeImagesStacksEachFrame) {
	for (int side = 1; side <= 6; side++) {
		// The side number comes before the four-digit frame number: side 3 of frame 1 is
		// env30001.tga. Each side is filled with its own number as red, so it can be recognised in
		// the result.
		services.files.AddFile(kaStr::Format("env%i0001.tga", side).c_str(), SolidTga(4, 4, (unsigned char)side, 0, 0));
	}
	// Frame 2 has only side 1. Side 3 is the next one read, so the command stops there and writes
	// no second file.
	services.files.AddFile("env10002.tga", SolidTga(4, 4, 1, 0, 0));
	Run("combineCubeImages env", R_CombineCubeImages_f);
	ASSERT_EQ(1u, services.files.written.size());
	const image_test::Bytes &tga = services.files.written["envCM0001.tga"];
	// 18 bytes of TGA header, then 4 columns by 24 rows at 4 bytes each: 402 in all.
	ASSERT_EQ(18u + 4 * 24 * 4, tga.size());
	// Byte 14 is the low byte of the height in a TGA header.
	EXPECT_EQ(24, tga[14]);  // six sides high
	// forward, back, left, right, up, down: side numbers 1, 3, 4, 2, 5, 6 (red, stored as B G R A)
	const int order[6] = {1, 3, 4, 2, 5, 6};
	for (int i = 0; i < 6; i++) {
		// One side takes 4 x 4 x 4 = 64 bytes and red is the third byte of a texel. For i = 1 that
		// is byte 84, which must hold 3. The sides are solid, so this checks their order but not
		// how each one is turned.
		EXPECT_EQ(order[i], tga[18 + i * 64 + 2]) << i;
	}
	const std::string printed = services.TakePrinted();
	EXPECT_NE(std::string::npos, printed.find("writing envCM0001.tga\n"));
	EXPECT_NE(std::string::npos, printed.find("reading env30002.tga\nnot found.\n"));
}

TEST_F(ImageManager, BuildListDropsRepeatedLines) {
	imageManager.StartBuild();
	imageManager.AddDDSCommand("compress a\n");
	// Lines are compared without regard to case, and empty or null lines are ignored, leaving only
	// a and b.
	imageManager.AddDDSCommand("COMPRESS A\n");
	imageManager.AddDDSCommand("");
	imageManager.AddDDSCommand(nullptr);
	imageManager.AddDDSCommand("compress b\n");
	EXPECT_EQ(2, imageManager.buildCommands.Num());
}

TEST_F(ImageManager, NormalPaletteLevels) {
	imageManager.SetNormalPalette();
	// the sixteen levels 43 ... 212 quantise to themselves
	const int levels[16] = {43, 72, 90, 103, 112, 119, 123, 126, 129, 132, 136, 143, 152, 165, 183, 212};
	// normalQuantizer maps a channel byte to the index of a level, so each level must map to its
	// own position.
	for (int i = 0; i < 16; i++) {
		EXPECT_EQ(i, imageManager.normalQuantizer[levels[i]]) << levels[i];
	}
	// Bytes beyond the outermost levels go to the nearest end: 0 to index 0, 255 to index 15.
	EXPECT_EQ(0, imageManager.normalQuantizer[0]);
	EXPECT_EQ(15, imageManager.normalQuantizer[255]);
	// 128 is none of the sixteen levels, so the last palette entry is filled separately from them.
	EXPECT_EQ(128, imageManager.normalPalette[255][0]);
}

TEST_F(ImageManager, SplitLoadDecodesThenUploads) {
	services.files.AddFile("textures/split.tga", SolidTga(4, 2, 200, 100, 50), 70);
	// AllocImage creates the image without loading it, which leaves decoding and uploading for the
	// test to run one at a time.
	kaImage *image = imageManager.AllocImage("heightmap(textures/split, 2)");
	// -1 is neither the initial 0 nor the file's 70, so any early write by the decode would show.
	image->sourceTime = -1;
	decodedImageData_t data;
	ASSERT_TRUE(image->DecodeImageData(true, data));
	EXPECT_EQ(4, data.width);
	EXPECT_EQ(2, data.height);
	EXPECT_EQ(70, data.timeStamp);
	EXPECT_EQ(TD_BUMP, data.depth);  // the height map makes a normal map
	EXPECT_EQ(-1, image->sourceTime);  // nothing recorded before the upload
	image->UploadImageData(data);
	// The upload takes over the pixels and clears the pointer, so the caller has nothing left to
	// release.
	EXPECT_EQ(nullptr, data.pixels);
	EXPECT_EQ(70, image->sourceTime);
	EXPECT_EQ(TD_BUMP, image->depth);

	kaImage *missing = imageManager.AllocImage("textures/none");
	decodedImageData_t nothing;
	// The worker variant reports failure only through its return value. DecodeImageData on the
	// same image also warns and marks it as fallen back, so exactly one warning is expected at the
	// end.
	EXPECT_FALSE(missing->DecodeImageDataWorker(nothing));  // quietly
	EXPECT_TRUE(services.Warnings().empty());
	EXPECT_FALSE(missing->fellBackToDefault);
	EXPECT_FALSE(missing->DecodeImageData(false, nothing));
	EXPECT_EQ(nullptr, nothing.pixels);
	EXPECT_TRUE(missing->fellBackToDefault);
	ASSERT_EQ(1u, services.Warnings().size());
	EXPECT_EQ("Couldn't load image: textures/none", services.Warnings()[0]);
}

TEST_F(ImageManager, ShapePicturesAreWrittenAsFiles) {
	CreatePitFogImage();
	CreatealphaSquareImage();
	// In pitFalloff alpha grows with the column whatever the row: column 3 gives 3 * 255 / 15 =
	// 51. In alphaSquare the outer ring of texels is transparent and the square from 1 to 14 is
	// opaque.
	struct Case {
		const char *file;
		int x, y;
		std::vector<int> texel;
	} cases[] = {
		{"shapes/pitFalloff.tga", 0, 0, {255, 255, 255, 0}},
		{"shapes/pitFalloff.tga", 15, 9, {255, 255, 255, 255}},
		{"shapes/pitFalloff.tga", 3, 15, {255, 255, 255, 51}},
		{"shapes/alphaSquare.tga", 0, 7, {255, 255, 255, 0}},
		{"shapes/alphaSquare.tga", 15, 15, {255, 255, 255, 0}},
		{"shapes/alphaSquare.tga", 1, 1, {255, 255, 255, 255}},
		{"shapes/alphaSquare.tga", 14, 8, {255, 255, 255, 255}},
	};
	for (const Case &c : cases) {
		// Checked before the lookup below, because indexing with a missing name would insert an
		// empty entry.
		ASSERT_TRUE(services.files.written.count(c.file)) << c.file;
		const image_test::Bytes &bytes = services.files.written[c.file];
		kaStr lowered(c.file);  // the reader asks for lower-case names
		lowered.ToLower();
		// The written bytes are offered back as a source file, so the picture is judged through
		// the ordinary loader rather than by its raw layout.
		services.files.AddFile(lowered.c_str(), std::string(bytes.begin(), bytes.end()), 1);
		image_test::Pixels p;
		R_LoadImage(c.file, &p.data, &p.width, &p.height, nullptr, false);
		ASSERT_NE(nullptr, p.data) << c.file;
		EXPECT_EQ(16, p.width);
		EXPECT_EQ(16, p.height);
		EXPECT_EQ(c.texel, p.Texel(c.x, c.y)) << c.file << " " << c.x << "," << c.y;
	}
}

TEST_F(ImageManager, PrecompressedFilesAreWantedOnlyWhereTheyCanServe) {
	// The fixture's TearDown does not restore glConfig or com_machineSpec, so this test does it at
	// its end.
	const glconfig_t saved = glConfig;
	kaImage *image = imageManager.AllocImage("lights/round");
	glConfig.isInitialized = glConfig.textureCompressionAvailable = true;
	com_machineSpec.SetInteger(0);
	EXPECT_TRUE(image->WantsPrecompressedImage());
	com_machineSpec.SetInteger(1);  // light shapes stay uncompressed on better machines
	EXPECT_FALSE(image->WantsPrecompressedImage());
	com_machineSpec.SetInteger(0);
	// For normal maps the setting image_useNormalCompression decides: 1 refuses the precompressed
	// file and 2 accepts it.
	image->depth = TD_BUMP;
	image_useNormalCompression.SetInteger(1);
	EXPECT_FALSE(image->WantsPrecompressedImage());
	image_useNormalCompression.SetInteger(2);
	EXPECT_TRUE(image->WantsPrecompressedImage());
	glConfig.textureCompressionAvailable = false;
	EXPECT_FALSE(image->WantsPrecompressedImage());
	glConfig = saved;
	com_machineSpec.SetInteger(-1);
}

TEST(ImageSizes, PowersOfTwoAndCopySizes) {
	const glconfig_t saved = glConfig;
	const int cases[][3] = {
		// n, power of two, copy size with sides of any size
		{-5, 1, -5}, {0, 1, 0}, {1, 1, 1}, {2, 2, 2}, {3, 4, 3}, {720, 1024, 720}, {1280, 2048, 1280}, {4096, 4096, 4096},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c[1], MakePowerOfTwo(c[0])) << c[0];
		glConfig.textureNonPowerOfTwoAvailable = false;
		// Without support for sides of any size the copy size is the next power of two, 720
		// becoming 1024. With support the number is returned unchanged, even 0 or -5, so callers
		// must not expect it to be corrected.
		EXPECT_EQ(c[1], R_CopySize(c[0])) << c[0];
		glConfig.textureNonPowerOfTwoAvailable = true;
		EXPECT_EQ(c[2], R_CopySize(c[0])) << c[0];
	}
	glConfig = saved;
}

TEST(ImageNames, PrecompressedFileNames) {
	struct Case {
		const char *program, *file;
	} cases[] = {
		{"textures/base/wall.tga", "dds/textures/base/wall_tga.dds"},
		{"a/b/c/d/e/f.tga", "dds/a/b/c/d/e f_tga.dds"},
		{"heightmap( a.tga, 4)", "dds/heightmap/a_tga 4.dds"},
		{"x<y>:|\"", "dds/x_y____.dds"},
	};
	for (const Case &c : cases) {
		char out[300];
		// Dots and characters unfit for file names become underscores, an opening bracket starts a
		// folder, and commas and closing brackets vanish. Four slashes of the name are kept and
		// the fifth turns into a space, as in "e f_tga". No buffer length is passed, so the caller
		// must provide enough room.
		kaImage::ImageProgramStringToCompressedFileName(c.program, out);
		EXPECT_STREQ(c.file, out) << c.program;
	}
}

}  // namespace
