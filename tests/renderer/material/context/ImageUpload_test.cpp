// Images on a real OpenGL ES context: formats and packing read back through
// a shader, mip chains, downsizing, normal-map channels, zero-clamp borders,
// frame-buffer copies, scratch uploads, the generated images' texels, the
// filter settings, the listing, the regeneration after a context loss and
// the debug aids (tinted mip levels, TGA copies).
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstring>

#include "../ImageTestFiles.h"
#include "kalib/CmdArgs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/material/ImageCVars.h"
#include "renderer/material/ImageLocal.h"
#include "support/EglSuite.h"

namespace {

using image_test::Bytes;

// Set by the fixture's SetUp from the suite's context. The free texel readers below have no
// fixture to ask, and need it to bind the test framebuffer again after reading through one of
// their own.
tavro_test::EglContext *gl;

GLuint Compile(GLenum kind, const char *source) {
	GLuint shader = glCreateShader(kind);
	glShaderSource(shader, 1, &source, nullptr);
	glCompileShader(shader);
	return shader;
}

// Reads texels of a 2D texture's level through texelFetch, so that luminance
// and alpha formats read back as the shader sees them.
std::vector<int> FetchTexel(const kaImage &image, int level, int x, int y) {
	// Built on the first call and kept for later ones. A program name holds only in the context
	// that made it, so the reuse relies on the tests sharing one context.
	static GLuint program = 0;
	if (!program) {
		program = glCreateProgram();
		// Vertices 0, 1 and 2 give p = (0,0), (1,0) and (0,1), so the positions are (-1,-1),
		// (3,-1) and (-1,3): one triangle that covers the whole viewport without a vertex buffer.
		glAttachShader(program, Compile(GL_VERTEX_SHADER, "#version 300 es\n"
														  "void main() { vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1);"
														  " gl_Position = vec4(p * 4.0 - 1.0, 0.0, 1.0); }\n"));
		// texelFetch takes whole texel coordinates and a level, so neither the image's filter nor
		// its wrap mode can change the value read.
		glAttachShader(program, Compile(GL_FRAGMENT_SHADER, "#version 300 es\nprecision highp float;\n"
															"uniform sampler2D t; uniform ivec3 at; out vec4 c;\n"
															"void main() { c = texelFetch(t, at.xy, at.z); }\n"));
		glLinkProgram(program);
	}
	GLuint rb = 0, fbo = 0;
	glGenRenderbuffers(1, &rb);
	glBindRenderbuffer(GL_RENDERBUFFER, rb);
	// The target is a single pixel, so the draw runs the fragment shader for the one texel asked
	// for.
	glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
	glGenFramebuffers(1, &fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
	glViewport(0, 0, 1, 1);
	glUseProgram(program);
	glActiveTexture(GL_TEXTURE0);
	glBindTexture(GL_TEXTURE_2D, GLuint(image.textureName));
	glUniform1i(glGetUniformLocation(program, "t"), 0);
	glUniform3i(glGetUniformLocation(program, "at"), x, y, level);
	glDrawArrays(GL_TRIANGLES, 0, 3);
	unsigned char px[4] = {};
	glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
	glBindFramebuffer(GL_FRAMEBUFFER, gl->Framebuffer());
	glDeleteFramebuffers(1, &fbo);
	glDeleteRenderbuffers(1, &rb);
	// The raw glBindTexture above went past the unit cache. Without this reset a later Bind of the
	// image still recorded there would skip the GL call and leave the wrong texture bound.
	backEnd.tmu[0].current2DMap = -1;
	return {px[0], px[1], px[2], px[3]};
}

// A texel of a colour-renderable level or cube face, through a framebuffer.
std::vector<int> ReadTexel(const kaImage &image, GLenum target, int level, int x, int y) {
	// The texture is attached, never bound to a unit, so the cache in backEnd.tmu stays true.
	// Luminance and alpha formats cannot be attached this way; images packed into those go through
	// FetchTexel.
	GLuint fbo = 0;
	glGenFramebuffers(1, &fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, GLuint(image.textureName), level);
	unsigned char px[4] = {};
	glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
	glBindFramebuffer(GL_FRAMEBUFFER, gl->Framebuffer());
	glDeleteFramebuffers(1, &fbo);
	return {px[0], px[1], px[2], px[3]};
}

// The rgba list must hold the four channels of one texel; it is repeated as it stands, so a
// shorter list would shift the texels that follow.
Bytes Solid(int texels, std::vector<unsigned char> rgba) {
	Bytes b;
	for (int i = 0; i < texels; i++) b.insert(b.end(), rgba.begin(), rgba.end());
	return b;
}

// Starts the renderer before each test and shuts it down afterwards, on the context EglSuite
// supplies. Tests therefore find the generated images of imageManager already made, and add their
// own through Make.
class ImageUpload : public tavro_test::EglSuite<64, 32, 3> {
protected:
	void SetUp() override {
		EglSuite::SetUp();
		// A fatal failure in the base SetUp returns only from that function, so it must be checked
		// here before the context is used.
		if (HasFatalFailure()) return;
		gl = context;
		// The loader, the display record and globalImages are all in place before tr.Init and
		// tr.InitOpenGL run.
		tavro_test::hostGL.loader = Lookup<GLExtension_t>;
		tr.SetDisplayOutput(&display);
		globalImages = &imageManager;
		tr.Init();
		glConfig.vidWidth = 64;
		glConfig.vidHeight = 32;
		tr.InitOpenGL();
		// Drops what the start-up printed, so that tests comparing printed text see only their
		// own.
		services.TakePrinted();
	}
	void TearDown() override {
		tr.Shutdown();
		// Also clears the fields that single tests set, such as textureCompressionAvailable.
		glConfig = glconfig_t();
		globalImages = nullptr;
		for (kaCVar *v : {&image_downSize, &image_downSizeLimit, &image_useNormalCompression, &image_filter}) {
			v->SetString(nullptr);
		}
		// The cvars outlive the fixture, so a changed value would reach the next test. The
		// normal-map and flat image tests count on starting from 2 here. image_colorMipLevels and
		// image_writeTGA are not restored in this place; the test that sets them turns them off
		// itself.
		image_downSize.SetString("0");
		image_downSizeLimit.SetString("256");
		image_useNormalCompression.SetString("2");
		image_filter.SetString("GL_LINEAR_MIPMAP_LINEAR");
		tr.SetDisplayOutput(nullptr);
	}
	// Downsizing is off unless asked for, so the image_downSize settings cannot alter the sizes
	// other tests expect. The filter is TF_DEFAULT, which makes these images follow image_filter.
	// The new image also counts in imageManager.imageList.
	kaImage *Make(const char *name, const Bytes &rgba, int width, int height, textureDepth_t depth = TD_DEFAULT,
		textureRepeat_t repeat = TR_REPEAT, bool allowDownSize = false) {
		kaImage *image = imageManager.AllocImage(name);
		image->GenerateImage(rgba.data(), width, height, TF_DEFAULT, allowDownSize, repeat, depth);
		return image;
	}
	image_test::ImageServices services;
	displayOutput_t display;  // the host's record the renderer reads
};

// Each picture fits just one packing: white with varying alpha, equal channels with full alpha,
// black with varying alpha, and a colour that needs all four channels.
TEST_F(ImageUpload, PackingChoosesTheFormat) {
	Bytes whiteAlpha, grey, blackAlpha, colour;
	for (int i = 0; i < 16; i++) {
		whiteAlpha.insert(whiteAlpha.end(), {255, 255, 255, (unsigned char)(i * 16)});
		grey.insert(grey.end(), {(unsigned char)(i * 10), (unsigned char)(i * 10), (unsigned char)(i * 10), 255});
		blackAlpha.insert(blackAlpha.end(), {0, 0, 0, (unsigned char)(i * 16 + 1)});
		colour.insert(colour.end(), {(unsigned char)i, 2, 3, 255});
	}
	struct Case {
		const char *name;
		const Bytes &rgba;
		int format;
		// In a picture 4 wide, texel (1, 1) has index 1 * 4 + 1 = 5, so the loop above gave it
		// alpha 5 * 16 = 80, grey 5 * 10 = 50, alpha 5 * 16 + 1 = 81 and red 5.
		std::vector<int> texel5;  // texel (1, 1) as sampled
	} cases[] = {
		{"whiteAlpha", whiteAlpha, GL_LUMINANCE8_ALPHA8_IMAGE, {255, 255, 255, 80}},
		{"grey", grey, GL_LUMINANCE8_IMAGE, {50, 50, 50, 255}},
		{"blackAlpha", blackAlpha, GL_ALPHA8_IMAGE, {0, 0, 0, 81}},
		{"colour", colour, GL_RGBA8, {5, 2, 3, 255}},
	};
	for (const Case &c : cases) {
		kaImage *image = Make(c.name, c.rgba, 4, 4);
		EXPECT_EQ(c.format, image->glInternalFormat) << c.name;
		EXPECT_EQ(c.texel5, FetchTexel(*image, 0, 1, 1)) << c.name;
	}
	EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(ImageUpload, MipChainsReachOneTexel) {
	Bytes ramp;
	for (int i = 0; i < 256; i++) ramp.insert(ramp.end(), {(unsigned char)i, 0, 0, 255});
	kaImage *image = Make("ramp", ramp, 256, 1);
	// Asserted first because the level count queried below is only meaningful for a texture with
	// immutable storage.
	ASSERT_TRUE(image->immutableStorage);
	GLint levels = 0;
	image->Bind();
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
	// Widths 256, 128, 64, 32, 16, 8, 4, 2 and 1 make nine levels; the height stays at 1
	// throughout.
	EXPECT_EQ(9, levels);
	// The averages round down: texels 0 and 1 give 0, 2 and 3 give 2, then 0 and 2 give 1, and so
	// on until 63 and 191 give 127. Rounding up would end at 128.
	EXPECT_EQ(127, FetchTexel(*image, 8, 0, 0)[0]);  // pairs of pairs of ... averaged down

	kaImage *one = Make("one", Solid(1, {9, 8, 7, 6}), 1, 1);
	one->Bind();
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
	EXPECT_EQ(1, levels);
	EXPECT_EQ(std::vector<int>({9, 8, 7, 6}), ReadTexel(*one, GL_TEXTURE_2D, 0, 0, 0));
}

TEST_F(ImageUpload, NotAPowerOfTwoIsAnError) {
	const Bytes pixels = Solid(300 * 200, {1, 2, 3, 4});
	// The error leaves GenerateImage as an exception, and the message stays in lastError for the
	// check below.
	EXPECT_THROW(Make("odd", pixels, 300, 200), kaException);
	EXPECT_EQ("R_CreateImage: not a power of 2 image", services.renderer.services.common.lastError);
}

TEST_F(ImageUpload, DownsizingFollowsTheSettings) {
	image_downSize.SetInteger(1);
	image_downSizeLimit.SetInteger(0);
	const Bytes pixels = Solid(1024 * 512, {1, 2, 3, 4});
	kaImage *allowed = Make("allowed", pixels, 1024, 512, TD_DEFAULT, TR_REPEAT, true);
	// With a limit of 0 the sides still stop at 256: 1024 x 512 is halved twice, to 512 x 256 and
	// then 256 x 128, which keeps the proportions.
	EXPECT_EQ(256, allowed->uploadedWidth);
	EXPECT_EQ(128, allowed->uploadedHeight);
	// Same pixels and settings; only the allowDownSize argument differs, and it alone keeps the
	// full size.
	kaImage *kept = Make("kept", pixels, 1024, 512, TD_DEFAULT, TR_REPEAT, false);
	EXPECT_EQ(1024, kept->uploadedWidth);
	EXPECT_EQ(512, kept->uploadedHeight);
}

TEST_F(ImageUpload, NormalMapsMoveRedIntoAlpha) {
	kaImage *image = Make("normals", Solid(4, {200, 100, 250, 255}), 2, 2, TD_BUMP);
	// With the setting at 2, red 200 takes the place of alpha, whose own 255 is lost, and red
	// becomes 0. With 1, below, the texel arrives unchanged.
	EXPECT_EQ(std::vector<int>({0, 100, 250, 200}), ReadTexel(*image, GL_TEXTURE_2D, 0, 0, 0));
	image_useNormalCompression.SetInteger(1);
	kaImage *kept = Make("normals1", Solid(4, {200, 100, 250, 255}), 2, 2, TD_BUMP);
	EXPECT_EQ(std::vector<int>({200, 100, 250, 255}), ReadTexel(*kept, GL_TEXTURE_2D, 0, 0, 0));
}

TEST_F(ImageUpload, ZeroClampPaintsTheBorder) {
	kaImage *zero = Make("zero", Solid(16, {255, 255, 255, 255}), 4, 4, TD_DEFAULT, TR_CLAMP_TO_ZERO);
	EXPECT_EQ(std::vector<int>({0, 0, 0, 255}), FetchTexel(*zero, 0, 0, 0));
	EXPECT_EQ(std::vector<int>({255, 255, 255, 255}), FetchTexel(*zero, 0, 1, 1));
	// Level 1 is 2 x 2, so all its texels lie on the border. Plain averaging of three black texels
	// and one white one would have given 63, so the border has to be painted again at each level.
	EXPECT_EQ(std::vector<int>({0, 0, 0, 255}), FetchTexel(*zero, 1, 1, 1));  // kept down the chain
	GLint wrap = 0;
	zero->Bind();
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
	// OpenGL ES 3.0 has no border clamp of its own. Clamping to the edge repeats the painted
	// border texels instead, which gives the same look outside the image.
	EXPECT_EQ(GL_CLAMP_TO_EDGE, wrap);
	kaImage *alphaZero = Make("azero", Solid(16, {9, 9, 9, 255}), 4, 4, TD_DEFAULT, TR_CLAMP_TO_ZERO_ALPHA);
	EXPECT_EQ(std::vector<int>({255, 255, 255, 0}), FetchTexel(*alphaZero, 0, 3, 3));
	EXPECT_EQ(std::vector<int>({9, 9, 9, 255}), FetchTexel(*alphaZero, 0, 2, 2));
}

TEST_F(ImageUpload, StorageAndListingLine) {
	kaImage *image = Make("textures/big", Solid(256 * 256, {1, 2, 3, 4}), 256, 256);
	// 256 * 256 texels of 4 bytes are 262144, and the mip chain adds a third: 349525 after
	// rounding down. The listing shows it in units of 1024 bytes, hence 341k.
	EXPECT_EQ(349525, image->StorageSize());
	services.TakePrinted();
	image->Print();
	EXPECT_EQ("   256  256 dflt RGBA8 rept  341k  textures/big\n", services.TakePrinted());
	image->PurgeImage();
	EXPECT_EQ(0, image->StorageSize());
	EXPECT_EQ(-1, image->textureName);
}

TEST_F(ImageUpload, CopyFramebufferRepeatsTheLastColumnAndRow) {
	// The suite's surface is only 64 x 32, so the copy needs a larger source framebuffer.
	GLuint rb = 0, fbo = 0;
	glGenRenderbuffers(1, &rb);
	glBindRenderbuffer(GL_RENDERBUFFER, rb);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1280, 720);
	glGenFramebuffers(1, &fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
	// glClear respects the scissor box, so the clears can paint single columns and rows.
	glEnable(GL_SCISSOR_TEST);
	glScissor(0, 0, 1280, 720);
	glClearColor(0, 0, 1, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	glScissor(1279, 0, 1, 720);
	glClearColor(1, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	// The width of 1279 spares the last column, so the corner pixel stays red.
	glScissor(0, 719, 1279, 1);
	glClearColor(0, 1, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	glDisable(GL_SCISSOR_TEST);

	kaImage *image = imageManager.imgCurrentRender;
	image->CopyFramebuffer(0, 0, 1280, 720, false);
	glDeleteFramebuffers(1, &fbo);
	glDeleteRenderbuffers(1, &rb);
	// Deleting the bound framebuffer falls back to framebuffer 0, which need not be the suite's,
	// so that one is bound explicitly.
	glBindFramebuffer(GL_FRAMEBUFFER, gl->Framebuffer());
	// 1280 x 720 goes into the next powers of two. The texels just past the copied area, column
	// 1280 and row 720, must repeat the last column and row, or linear filtering at the picture's
	// edge would blend in foreign texels.
	EXPECT_EQ(2048, image->uploadedWidth);
	EXPECT_EQ(1024, image->uploadedHeight);
	EXPECT_EQ(std::vector<int>({255, 0, 0, 255}), ReadTexel(*image, GL_TEXTURE_2D, 0, 1280, 5));
	EXPECT_EQ(std::vector<int>({0, 255, 0, 255}), ReadTexel(*image, GL_TEXTURE_2D, 0, 5, 720));
	EXPECT_EQ(std::vector<int>({0, 0, 255, 255}), ReadTexel(*image, GL_TEXTURE_2D, 0, 5, 5));
	EXPECT_EQ(1, backEnd.c.copyFrameBuffer);
}

TEST_F(ImageUpload, ScratchUploadsSwitchBetween2DAndCube) {
	kaImage *image = imageManager.imgCinematic;
	const Bytes flat = Solid(8 * 4, {10, 20, 30, 40});
	image->UploadScratch(flat.data(), 8, 4);
	EXPECT_EQ(TT_2D, image->kind);
	EXPECT_EQ(8, image->uploadedWidth);
	EXPECT_EQ(std::vector<int>({10, 20, 30, 40}), ReadTexel(*image, GL_TEXTURE_2D, 0, 7, 3));
	Bytes faces;
	for (int f = 0; f < 6; f++) {
		const Bytes face = Solid(4, {(unsigned char)(f * 40), 0, 0, 255});
		faces.insert(faces.end(), face.begin(), face.end());
	}
	// A height of six times the width is taken as six square faces stacked on each other, so 2 x
	// 12 becomes a cube of side 2. The last face, negative z, has red 5 * 40 = 200.
	image->UploadScratch(faces.data(), 2, 12);
	EXPECT_EQ(TT_CUBIC, image->kind);
	EXPECT_EQ(2, image->uploadedHeight);
	EXPECT_EQ(200, ReadTexel(*image, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, 1, 1)[0]);
	EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(ImageUpload, GeneratedImagesHoldTheirValues) {
	kaImage *fog = imageManager.imgFog;
	EXPECT_EQ(0, FetchTexel(*fog, 0, 64, 64)[3]);
	EXPECT_EQ(17, FetchTexel(*fog, 0, 63, 64)[3]);
	EXPECT_EQ(252, FetchTexel(*fog, 0, 64, 1)[3]);

	kaImage *specular = imageManager.imgSpecularTable;
	EXPECT_EQ(0, FetchTexel(*specular, 0, 191, 0)[0]);
	EXPECT_EQ(255, FetchTexel(*specular, 0, 255, 0)[0]);
	// The generator reads the shape from the display record when it runs, so the change shows only
	// after Reload.
	display.r_specularFalloffShape = 1;
	specular->Reload(false, false);
	EXPECT_EQ(27, FetchTexel(*specular, 0, 200, 0)[0]);

	// A direction almost along +x, coded around 128: red is close to its maximum, green and blue
	// lie slightly under the middle.
	EXPECT_EQ(std::vector<int>({254, 124, 124, 255}),
		ReadTexel(*imageManager.imgNormalCubeMap, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, 16, 16));

	kaImage *flat = imageManager.imgFlat;
	// The flat normal has x = 128, y = 128 and z = 255. With the setting at 2, x sits in alpha and
	// red is 255, unlike the 0 an uploaded normal map gets.
	EXPECT_EQ(std::vector<int>({255, 128, 255, 128}), ReadTexel(*flat, GL_TEXTURE_2D, 0, 0, 0));
	image_useNormalCompression.SetInteger(1);
	flat->Reload(false, false);
	EXPECT_EQ(std::vector<int>({128, 128, 255, 255}), ReadTexel(*flat, GL_TEXTURE_2D, 0, 1, 1));

	EXPECT_EQ(std::vector<int>({16, 32, 48, 96}), ReadTexel(*imageManager.imgScratch, GL_TEXTURE_2D, 0, 0, 0));
	EXPECT_EQ(GL_RGBA8, imageManager.imgScratch->glInternalFormat);
	// Immutable storage could not take a new size, which scratch uploads need.
	EXPECT_FALSE(imageManager.imgScratch->immutableStorage);
	EXPECT_EQ(std::vector<int>({0, 0, 0, 0}), ReadTexel(*imageManager.imgBorderClamp, GL_TEXTURE_2D, 0, 0, 0));
}

TEST_F(ImageUpload, FilterSettingsReachDefaultFilterTextures) {
	kaImage *image = Make("filtered", Solid(4, {1, 2, 3, 255}), 2, 2);
	kaImage *linear = imageManager.imgFog;
	image_filter.SetString("GL_NEAREST");
	// CheckCvars carries the new filter to textures that already exist. The fog image has a filter
	// of its own and must keep GL_LINEAR.
	imageManager.CheckCvars();
	GLint minFilter = 0;
	image->Bind();
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
	EXPECT_EQ(GL_NEAREST, minFilter);
	linear->Bind();
	glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
	EXPECT_EQ(GL_LINEAR, minFilter);

}

TEST_F(ImageUpload, BindUsesTheUnitCache) {
	kaImage *a = Make("a", Solid(4, {1, 2, 3, 4}), 2, 2);
	kaImage *cube = imageManager.imgNormalCubeMap;
	GL_SelectTexture(0);
	a->Bind();
	EXPECT_EQ(a->textureName, backEnd.tmu[0].current2DMap);
	EXPECT_EQ(TT_2D, backEnd.tmu[0].textureType);
	cube->Bind();
	// A unit's record names one kind of texture at a time: binding the cube clears the 2D entry,
	// so the next 2D Bind has to reach GL again.
	EXPECT_EQ(-1, backEnd.tmu[0].current2DMap);
	EXPECT_EQ(cube->textureName, backEnd.tmu[0].currentCubeMap);
	imageManager.BindNull();
	EXPECT_EQ(TT_DISABLED, backEnd.tmu[0].textureType);
	EXPECT_EQ(-1, backEnd.tmu[0].currentCubeMap);
}

TEST_F(ImageUpload, ListingOptions) {
	for (int i = 0; i < 2; i++) {
		Make(kaStr::Format("textures/extra%i", i).c_str(), Solid(4, {1, 2, 3, 4}), 2, 2);
	}
	// 23 images come from the renderer's start and two from the loop above. A new generated image
	// changes this count and the totals expected below.
	ASSERT_EQ(25, imageManager.imageList.Num());
	R_ListImages_f(kaCmdArgs("listImages sorted", false));
	std::string printed = services.TakePrinted();
	size_t separators = 0;
	// The trailing space lets a run of dashes match once only, however long it is, and at++ steps
	// past each match.
	for (size_t at = 0; (at = printed.find("-------- ", at)) != std::string::npos; at++) separators++;
	EXPECT_EQ(2u, separators);
	EXPECT_NE(std::string::npos, printed.find(" 25 images (25 total)\n"));

	// The start-up may have bound images already; zeroed counters leave _white as the only one
	// touched.
	for (int i = 0; i < imageManager.imageList.Num(); i++) imageManager.imageList[i]->bindCounter = 0;
	imageManager.imgWhite->Bind();
	R_ListImages_f(kaCmdArgs("listImages touched", false));
	printed = services.TakePrinted();
	// _white is packed to one byte a texel: 256 bytes, or 341 with its levels, which prints as 0k.
	EXPECT_NE(std::string::npos, printed.find("   1:F   16   16 dflt L8    rept    0k  _white\n")) << printed;
	R_ListImages_f(kaCmdArgs("listImages touched", false));
	// The listing before this one set the counters back, so nothing counts as touched now.
	EXPECT_NE(std::string::npos, services.TakePrinted().find(" 0 images (25 total)\n"));

	R_ListImages_f(kaCmdArgs("listImages classify", false));
	printed = services.TakePrinted();
	// The two images under textures/ fall into this class, the 23 generated ones into Other.
	EXPECT_NE(std::string::npos, printed.find(" Classification World Geometry contains 2 images using "));
	EXPECT_NE(std::string::npos, printed.find(" Classification Other contains 23 images using "));
}

TEST_F(ImageUpload, ContextLossRegeneratesTheGeneratedImages) {
	kaImage *white = imageManager.imgWhite;
	ASSERT_NE(-1, white->textureName);
	// Purging stands for the lost context: the names become -1, and ReloadAllImages must fill the
	// images from their generators again, as they have no file.
	imageManager.PurgeAllImages();
	EXPECT_EQ(-1, white->textureName);
	imageManager.ReloadAllImages();
	EXPECT_NE(-1, white->textureName);
	EXPECT_EQ(std::vector<int>({255, 255, 255, 255}), FetchTexel(*white, 0, 3, 3));
}

TEST_F(ImageUpload, DebugAidsTintLevelsAndWriteCopies) {
	// Tinting happens while the levels are built, so the setting must be on before Make.
	image_colorMipLevels.SetBool(true);
	kaImage *diffuse = Make("textures/tinted", Solid(16, {200, 200, 200, 255}), 4, 4, TD_DIFFUSE);
	EXPECT_EQ(GL_RGBA8, diffuse->glInternalFormat);  // no packing while tinting
	EXPECT_EQ(std::vector<int>({200, 200, 200, 255}), ReadTexel(*diffuse, GL_TEXTURE_2D, 0, 0, 0));
	// level 1 blended with (255, 0, 0, 128): (255 * 128 + 200 * 127) >> 9 and 200 * 127 >> 9
	EXPECT_EQ(std::vector<int>({113, 49, 49, 255}), ReadTexel(*diffuse, GL_TEXTURE_2D, 1, 0, 0));
	// Only the depth differs from the image above: TD_DEFAULT is left untinted even with the
	// setting on.
	kaImage *other = Make("textures/plain", Solid(16, {200, 200, 200, 255}), 4, 4, TD_DEFAULT);
	EXPECT_EQ(std::vector<int>({200, 200, 200, 255}), ReadTexel(*other, GL_TEXTURE_2D, 1, 0, 0));
	image_colorMipLevels.SetBool(false);

	image_writeTGA.SetBool(true);
	Make("textures/copied", Solid(4, {1, 2, 3, 4}), 2, 2);
	image_writeTGA.SetBool(false);
	// Checked before the lookup below, since indexing a map with a missing name would add an empty
	// entry.
	ASSERT_EQ(1u, services.files.written.count("dds/textures/copied.tga"));
	// A TGA header of 18 bytes and 2 * 2 texels of 4 bytes.
	EXPECT_EQ(18u + 16u, services.files.written["dds/textures/copied.tga"].size());
}

// A texel of a 3D texture's slice through a framebuffer.
std::vector<int> ReadSliceTexel(const kaImage &image, int level, int slice, int x, int y) {
	GLuint fbo = 0;
	glGenFramebuffers(1, &fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	// One slice of a 3D texture is attached as a layer. The slice number counts in the level's own
	// depth, so a volume 2 deep has only slice 0 at level 1.
	glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLuint(image.textureName), level, slice);
	unsigned char px[4] = {};
	glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
	glBindFramebuffer(GL_FRAMEBUFFER, gl->Framebuffer());
	glDeleteFramebuffers(1, &fbo);
	return {px[0], px[1], px[2], px[3]};
}

TEST_F(ImageUpload, VolumeTexturesUploadTheirSlicesAndLevels) {
	Bytes slices = Solid(16, {200, 0, 0, 255});
	const Bytes second = Solid(16, {0, 100, 0, 255});
	slices.insert(slices.end(), second.begin(), second.end());
	kaImage *image = imageManager.AllocImage("volume");
	image->Generate3DImage(slices.data(), 4, 4, 2, TF_LINEAR, false, TR_CLAMP, TD_DEFAULT);
	EXPECT_EQ(TT_3D, image->kind);
	EXPECT_EQ(4, image->uploadedWidth);
	EXPECT_EQ(2, image->uploadedDepth);
	EXPECT_EQ(std::vector<int>({0, 100, 0, 255}), ReadSliceTexel(*image, 0, 1, 3, 3));
	// level 1 is one slice, the average of both (the border colour is the
	// first texel's for clamped volumes)
	EXPECT_EQ(std::vector<int>({200, 0, 0, 255}), ReadSliceTexel(*image, 1, 0, 0, 0));
	// 4 * 4 * 2 * 4 = 128 bytes, with a third added for the levels as for 2D images, rounded down
	// from 170.67.
	EXPECT_EQ(170, image->StorageSize());  // 4 x 4 x 2 texels of 32 bits, with the levels
	EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

	Bytes repeated = Solid(16, {200, 0, 0, 255});
	repeated.insert(repeated.end(), second.begin(), second.end());
	image->Generate3DImage(repeated.data(), 4, 4, 2, TF_LINEAR, false, TR_REPEAT, TD_DEFAULT);
	// Without clamping no border is painted, so the true average shows: red 200 and 0 give 100,
	// green 0 and 100 give 50.
	EXPECT_EQ(std::vector<int>({100, 50, 0, 255}), ReadSliceTexel(*image, 1, 0, 1, 1));

	// a column of slices stops where a side of 1 meets several slices
	image->Generate3DImage(Solid(8, {1, 2, 3, 4}).data(), 2, 1, 4, TF_NEAREST, false, TR_REPEAT, TD_DEFAULT);
	GLint maxLevel = -1;
	glBindTexture(GL_TEXTURE_3D, GLuint(image->textureName));
	glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
	EXPECT_EQ(0, maxLevel);
	EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

	// A depth of 3 is no power of two. The buffer holds only two slices, so the refusal has to
	// come before the texels are read.
	EXPECT_THROW(image->Generate3DImage(slices.data(), 4, 4, 3, TF_LINEAR, false, TR_CLAMP, TD_DEFAULT),
		kaException);
}

TEST_F(ImageUpload, DepthCopiesAllocateADepthTexture) {
	kaImage *image = imageManager.imgCurrentDepth;
	image->CopyDepthbuffer(0, 0, 1280, 720, false, false);
	EXPECT_EQ(2048, image->uploadedWidth);
	EXPECT_EQ(1024, image->uploadedHeight);
	EXPECT_EQ(GL_DEPTH_COMPONENT24, image->glInternalFormat);
	// 2048 * 1024 texels at 4 bytes each, although the format has 24 bits. No third is added here,
	// as the depth copy has no mip levels.
	EXPECT_EQ(8388608, image->StorageSize());
	EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
	services.TakePrinted();
	image->Print();
	EXPECT_EQ("F 2048 1024 nrst D24   clmp 8192k  _currentDepth\n", services.TakePrinted());

	const int name = image->textureName;
	// The fifth argument lets a smaller copy reuse the larger texture, so size and name stay.
	// Without it, below, 640 x 360 gets its own next powers of two, 1024 x 512.
	image->CopyDepthbuffer(0, 0, 640, 360, true, false);  // fits the oversized texture
	EXPECT_EQ(2048, image->uploadedWidth);
	EXPECT_EQ(name, image->textureName);
	image->CopyDepthbuffer(0, 0, 640, 360, false, false);  // exact size wanted
	EXPECT_EQ(1024, image->uploadedWidth);
	EXPECT_EQ(512, image->uploadedHeight);
	EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(ImageUpload, BindFragmentBindsPastTheCache) {
	kaImage *a = Make("a", Solid(4, {1, 2, 3, 4}), 2, 2);
	GL_SelectTexture(0);
	a->Bind();
	glBindTexture(GL_TEXTURE_2D, 0);  // behind the cache's back
	a->Bind();
	GLint bound = -1;
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
	EXPECT_EQ(0, bound);  // the cache kept Bind from binding again
	const int binds = a->bindCounter;
	// Goes to GL even though the cache already names this texture, which repairs the binding
	// changed above.
	a->BindFragment();
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
	EXPECT_EQ(a->textureName, bound);
	EXPECT_EQ(binds + 1, a->bindCounter);

	// a full image without texture binds its partial copy
	kaImage *full = imageManager.AllocImage("full");
	full->partialCopy = Make("partial", Solid(4, {9, 9, 9, 9}), 2, 2);
	full->backgroundLoading = true;
	full->BindFragment();
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
	EXPECT_EQ(full->partialCopy->textureName, bound);
	EXPECT_EQ(-1, full->textureName);
	// BindFragment still records what it bound, so later Bind calls find the cache correct.
	EXPECT_EQ(bound, backEnd.tmu[0].current2DMap);
	full->partialCopy = nullptr;
}

// An uncompressed 2 x 2 DDS of 32-bit texels, stored blue first, with its
// 1 x 1 level.
std::string Dds(const Bytes &bgraLevels, const char *magic = "DDS ") {
	// Four bytes of magic and a 124-byte header, zero wherever nothing is written below. The
	// texels follow at once, largest level first.
	Bytes b(128);
	memcpy(b.data(), magic, 4);
	image_test::Put32(b, 8, 0x20000);
	image_test::Put32(b, 12, 2);
	image_test::Put32(b, 16, 2);
	image_test::Put32(b, 28, 2);
	image_test::Put32(b, 80, 0x41);
	image_test::Put32(b, 88, 32);
	b.insert(b.end(), bgraLevels.begin(), bgraLevels.end());
	return std::string(b.begin(), b.end());
}

TEST_F(ImageUpload, PrecompressedFilesLoadWhereTheContextTakesThem) {
	Bytes levels = Solid(4, {30, 20, 10, 255});  // blue, green, red, alpha
	// Level 1 gets a colour that averaging level 0 could not produce, so reading it back proves
	// that it came from the file.
	levels.insert(levels.end(), {60, 50, 40, 255});
	// The last argument is the file's time. At 20 against 10 the precompressed file is newer than
	// its source and may be used.
	services.files.AddFile("dds/textures/pre.dds", Dds(levels), 20);
	services.files.AddFile("textures/pre.tga", image_test::SolidTga(2, 2, 7, 7, 7), 10);
	services.files.AddFile("dds/textures/bad.dds", Dds(levels, "XXXX"), 20);
	services.files.AddFile("textures/bad.tga", image_test::SolidTga(2, 2, 7, 7, 7), 10);
	glConfig.textureCompressionAvailable = true;

	kaImage *image = imageManager.ImageFromFile("textures/pre", TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT);
	EXPECT_TRUE(image->fromPrecompressed);
	EXPECT_EQ(2, image->uploadedWidth);
	EXPECT_EQ(20, image->sourceTime);
	EXPECT_EQ(std::vector<int>({10, 20, 30, 255}), ReadTexel(*image, GL_TEXTURE_2D, 0, 1, 1));
	EXPECT_EQ(std::vector<int>({40, 50, 60, 255}), ReadTexel(*image, GL_TEXTURE_2D, 1, 0, 0));
	services.TakePrinted();
	image->Print();
	EXPECT_EQ("P    2    2 dflt RGBA8 rept    0k  textures/pre\n", services.TakePrinted());

	// a file older than its source is passed over
	image->PurgeImage();
	// A source time of 30 makes the DDS of time 20 out of date, so the load falls back to the TGA.
	image->sourceTime = 30;
	image->ActuallyLoadImage(true, false);
	EXPECT_FALSE(image->fromPrecompressed);
	EXPECT_EQ(std::vector<int>({7, 7, 7, 255}), FetchTexel(*image, 0, 1, 1));  // packed as luminance

	// The times would allow this DDS too; only its magic is wrong. The load prints a warning and
	// goes on with the TGA.
	kaImage *bad = imageManager.ImageFromFile("textures/bad", TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT);
	EXPECT_FALSE(bad->fromPrecompressed);
	EXPECT_NE(std::string::npos, services.TakePrinted().find("CheckPrecompressedImage( textures/bad ): magic != 'DDS '\n"));

	// a context without compressed textures never reads the file
	glConfig.textureCompressionAvailable = false;
	kaImage *plain = imageManager.AllocImage("textures/pre");
	plain->ActuallyLoadImage(true, false);
	EXPECT_FALSE(plain->fromPrecompressed);
	// Time 10 is the TGA's, so the newer DDS was not used although it is still there.
	EXPECT_EQ(10, plain->sourceTime);
	EXPECT_EQ(std::vector<int>({7, 7, 7, 255}), FetchTexel(*plain, 0, 0, 0));
}

}  // namespace
