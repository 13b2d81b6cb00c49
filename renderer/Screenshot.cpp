// Screenshots of any size, drawn in window-sized tiles and read back; the
// numbered screenshot names; environment shots of the six cube-map faces
// around the primary view and their convolution into ambient and specular
// cube maps.
#include "renderer/RenderCommands.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "framework/session/Session.h"
#include "kalib/CmdArgs.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/material/ImageFiles.h"
#include "renderer/gl/gl_recorder.h"

// ------------------------------------------------------------------ cube-map faces

const cubeMapFace_t r_cubeMapFaces[NUM_CUBE_FACES] = {
	{"_px.tga", {kaVec3(1, 0, 0), kaVec3(0, 0, 1), kaVec3(0, 1, 0)}},
	{"_nx.tga", {kaVec3(-1, 0, 0), kaVec3(0, 0, -1), kaVec3(0, 1, 0)}},
	{"_py.tga", {kaVec3(0, 1, 0), kaVec3(-1, 0, 0), kaVec3(0, 0, -1)}},
	{"_ny.tga", {kaVec3(0, -1, 0), kaVec3(-1, 0, 0), kaVec3(0, 0, 1)}},
	{"_pz.tga", {kaVec3(0, 0, 1), kaVec3(-1, 0, 0), kaVec3(0, 1, 0)}},
	{"_nz.tga", {kaVec3(0, 0, -1), kaVec3(1, 0, 0), kaVec3(0, 1, 0)}},
};

// Picks the face whose axis has the largest component of dir; the result indexes r_cubeMapFaces,
// so both must keep the same order. Ties go to the earlier test, x before y before z: (1, 1, 0)
// gives 0, not 2. dir need not be normalized.
int R_CubeMapFace(const kaVec3 &dir) {
	const float ax = fabsf(dir.x), ay = fabsf(dir.y), az = fabsf(dir.z);
	if (dir.x >= ay && dir.x >= az) {
		return 0;
	}
	if (-dir.x >= ay && -dir.x >= az) {
		return 1;
	}
	if (dir.y >= ax && dir.y >= az) {
		return 2;
	}
	if (-dir.y >= ax && -dir.y >= az) {
		return 3;
	}
	if (dir.z >= az && dir.z >= ay) {
		return 4;
	}
	return 5;
}

// int() cuts toward zero, and a direction on the far edge of a face gives v == size, one past the
// last texel: 256 on a 256 face becomes 255.
static int ClampTexel(float v, int size) {
	const int i = int(v);
	return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

// Nearest texel, no filtering. Dividing by the forward part projects dir onto the face plane,
// where both ratios run from -1 to 1 and the length of dir cancels out. axis[1] points to column 0
// and axis[2] to row 0, hence 1 - ratio: with size 256, (1, 0, 0.5) lands on face 0 at column 128
// * (1 - 0.5) = 64, row 128. dir must not be zero.
void R_SampleCubeMap(const kaVec3 &dir, int size, unsigned char *faces[NUM_CUBE_FACES], unsigned char result[4]) {
	const int face = R_CubeMapFace(dir);
	const kaVec3 *axis = r_cubeMapFaces[face].axis;
	const float forward = dir * axis[0];
	const float half = float(size) * 0.5f;
	const int column = ClampTexel(half * (1.0f - (dir * axis[1]) / forward), size);
	const int row = ClampTexel(half * (1.0f - (dir * axis[2]) / forward), size);
	memcpy(result, faces[face] + (row * size + column) * 4, 4);
}

// -1 .. 1 across an output face; a face of one pixel looks straight ahead.
static float FaceCoordinate(int i, int size) {
	// The outermost pixels lie exactly on the face's edges: with size 32, pixel 0 gives -1 and
	// pixel 31 gives 1.
	return size > 1 ? 2.0f * float(i) / float(size - 1) - 1.0f : 0.0f;
}

// The mask keeps 15 bits, so the range is -1 to 1 whatever RAND_MAX is. As 32767 is odd, no value
// comes out as exactly 0, and a vector made of these always has a length to normalize by.
static float RandomComponent() {
	return -1.0f + 2.0f * float(rand() & 0x7fff) / 32767.0f;
}

// Accepted samples per output pixel. The channel sums reach at most 1000 * 255 = 255000, well
// inside an int.
static const int CONVOLUTION_SAMPLES = 1000;

// Each output pixel is the plain mean of random texels from a cone around its direction; cosLimit
// is the cosine of the cone's half angle. It must stay below 1, since the sampling loop ends only
// after enough directions fall inside the cone. out needs outSize * outSize * 4 bytes.
void R_ConvolveCubeFace(unsigned char *faces[NUM_CUBE_FACES], int faceSize, int face, float cosLimit, int outSize,
	unsigned char *out) {
	const kaVec3 *axis = r_cubeMapFaces[face].axis;
	for (int y = 0; y < outSize; y++) {
		for (int x = 0; x < outSize; x++) {
			// The inverse of R_SampleCubeMap's mapping: x = 0 gives coordinate -1 and so leans
			// toward +axis[1], which that function puts in column 0.
			kaVec3 dir = axis[0] - axis[1] * FaceCoordinate(x, outSize) - axis[2] * FaceCoordinate(y, outSize);
			dir.Normalize();
			int sums[3] = {0, 0, 0};
			for (int s = 0; s < CONVOLUTION_SAMPLES;) {
				kaVec3 test(RandomComponent(), RandomComponent(), RandomComponent());
				// Points outside the unit sphere are dropped, uncounted; normalizing them too
				// would crowd the directions toward the cube's corners.
				if (test.LengthSqr() > 1.0f) {
					continue;
				}
				test.Normalize();
				// A narrow cone costs more tries: at 0.95 it covers (1 - 0.95) / 2 = 2.5% of the
				// sphere, so about 40 directions are drawn for each one kept.
				if (test * dir <= cosLimit) {
					continue;
				}
				unsigned char texel[4];
				R_SampleCubeMap(test, faceSize, faces, texel);
				sums[0] += texel[0], sums[1] += texel[1], sums[2] += texel[2];
				s++;
			}
			unsigned char *pixel = out + (y * outSize + x) * 4;
			for (int c = 0; c < 3; c++) {
				pixel[c] = static_cast<unsigned char>(sums[c] / CONVOLUTION_SAMPLES);
			}
			pixel[3] = 255;
		}
	}
}

// ------------------------------------------------------------------ tiled read-back

// One frame of the whole image with the current tile in the frame buffer.
static void DrawTile(renderView_s *ref, int windowWidth, int windowHeight) {
	// Without a view of its own the tile shows whatever the session draws; with one, the frame is
	// begun and ended here.
	if (!ref) {
		session->UpdateScreen(false);
		return;
	}
	tr.BeginFrame(windowWidth, windowHeight);
	// the world of the latest scene: the primary view itself lives in frame
	// memory, which every frame reuses
	if (tr.mainWorld) {
		tr.mainWorld->RenderScene(ref);
	}
	tr.EndFrame(nullptr, nullptr);
}

// Fills buffer, width * height * 3 bytes owned by the caller, with RGB rows from bottom to top.
// The whole scene is drawn once per tile: a 2000 x 1000 image in an 800 x 600 window takes 3 x 2
// frames, the last tile being 400 x 400.
void R_ReadTiledPixels(int width, int height, unsigned char *buffer, renderView_s *ref) {
	const int windowWidth = glConfig.vidWidth;
	const int windowHeight = glConfig.vidHeight;
	// Without a usable window the image comes out black. This returns before any renderer state is
	// changed, so there is nothing to restore.
	if (!glConfig.isInitialized || windowWidth < 1 || windowHeight < 1) {
		memset(buffer, 0, size_t(width) * size_t(height) * 3);
		return;
	}
	// GL ES always reads RGBA bytes back; RGB bytes only on some drivers.
	unsigned char *tile = static_cast<unsigned char *>(R_StaticAlloc(windowWidth * windowHeight * 4));
	const bool scissor = r_useScissor.GetBool();
	tr.tiledImageSize[0] = width;
	tr.tiledImageSize[1] = height;
	r_useScissor.SetBool(false);

	for (int x0 = 0; x0 < width; x0 += windowWidth) {
		for (int y0 = 0; y0 < height; y0 += windowHeight) {
			// The negative offset moves the image so that the tile's lower left corner falls on
			// the window's origin, where the read below starts.
			tr.tileOffset[0] = -x0;
			tr.tileOffset[1] = -y0;
			DrawTile(ref, windowWidth, windowHeight);
			const int w = width - x0 < windowWidth ? width - x0 : windowWidth;
			const int h = height - y0 < windowHeight ? height - y0 : windowHeight;
			glrPixelStorei(GL_PACK_ALIGNMENT, 4);
			glrReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, tile);
			for (int row = 0; row < h; row++) {
				// Rows in tile are w pixels apart, not windowWidth: the read packs them tightly,
				// and RGBA rows always meet the 4-byte alignment.
				const unsigned char *src = tile + row * w * 4;
				unsigned char *dst = buffer + ((size_t(y0) + row) * width + x0) * 3;
				for (int col = 0; col < w; col++) {
					dst[col * 3 + 0] = src[col * 4 + 0];
					dst[col * 3 + 1] = src[col * 4 + 1];
					dst[col * 3 + 2] = src[col * 4 + 2];
				}
			}
		}
	}

	r_useScissor.SetBool(scissor);
	tr.tileOffset[0] = tr.tileOffset[1] = 0;
	tr.tiledImageSize[0] = tr.tiledImageSize[1] = 0;
	R_StaticFree(tile);
	glConfig.vidWidth = windowWidth;
	glConfig.vidHeight = windowHeight;
}

// Screenshots are held in memory whole: four bytes a pixel must fit an int.
static bool ScreenshotSizeOk(int width, int height) {
	// The cast comes first, so the product itself cannot overflow. 23170 x 23170 passes with
	// 2147395600 bytes; 23171 x 23171 does not.
	return width > 0 && height > 0 && int64_t(width) * height * 4 <= INT32_MAX;
}

// The mean of several jittered reads, so that edges come out smoothed.
static void ReadBlendedPixels(int width, int height, unsigned char *buffer, int blends, renderView_s *ref) {
	const int count = width * height * 3;
	// 32-bit sums: 16 bits would overflow past 257 blends
	uint32_t *sums = static_cast<uint32_t *>(R_ClearedStaticAlloc(count * int(sizeof(uint32_t))));
	r_jitter.SetBool(true);
	for (int i = 0; i < blends; i++) {
		// buffer serves as scratch space for each read and receives the mean only after the last
		// one.
		R_ReadTiledPixels(width, height, buffer, ref);
		for (int j = 0; j < count; j++) {
			sums[j] += buffer[j];
		}
	}
	for (int j = 0; j < count; j++) {
		// blends must not be 0; TakeScreenshot comes here only with 2 or more. The division rounds
		// down: 10, 11 and 11 give 10.
		buffer[j] = static_cast<unsigned char>(sums[j] / uint32_t(blends));
	}
	r_jitter.SetBool(false);
	R_StaticFree(sums);
}

// A null ref captures the session's screen. Any blends of 1 or less, 0 and negatives included,
// means a single unjittered read.
void kaRenderSystemLocal::TakeScreenshot(int width, int height, const char *fileName, int blends,
	renderView_s *ref) {
	if (!ScreenshotSizeOk(width, height)) {
		common->Printf("TakeScreenshot: bad size %i x %i\n", width, height);
		return;
	}
	// Set only after the size check, so that the early return cannot leave it on.
	screenshotActive = true;
	const int pixels = width * height;
	unsigned char *rgb = static_cast<unsigned char *>(R_StaticAlloc(pixels * 3));
	if (blends > 1) {
		ReadBlendedPixels(width, height, rgb, blends, ref);
	} else {
		R_ReadTiledPixels(width, height, rgb, ref);
	}
	unsigned char *rgba = static_cast<unsigned char *>(R_StaticAlloc(pixels * 4));
	for (int i = 0; i < pixels; i++) {
		rgba[i * 4 + 0] = rgb[i * 3 + 0];
		rgba[i * 4 + 1] = rgb[i * 3 + 1];
		rgba[i * 4 + 2] = rgb[i * 3 + 2];
		rgba[i * 4 + 3] = 255;
	}
	// GL's rows run bottom to top, as a TGA's do without its top-origin bit
	R_WriteTGA(fileName, rgba, width, height, true);
	R_StaticFree(rgba);
	R_StaticFree(rgb);
	screenshotActive = false;
}

// ------------------------------------------------------------------ names

static const int MAX_SCREENSHOT_NUMBER = 99999;

// Always five digits, so that names sort by number: 42 gives base00042.tga. n must not exceed
// 99999, or the first field would print two digits.
static void NumberedName(kaStr &fileName, const char *base, int n) {
	fileName = va("%s%i%i%i%i%i.tga", base, n / 10000, n / 1000 % 10, n / 100 % 10, n / 10 % 10, n % 10);
}

// Finds the next free name and leaves its number in lastNumber, where the following call resumes.
// With 4 passed in and files 5 and 6 present, the result is 7.
void R_ScreenshotFilename(int &lastNumber, const char *base, kaStr &fileName) {
	// loose files count: a shot must not overwrite a file outside the archives
	const bool restrict = cvarSystem->GetCVarBool("fs_restrict");
	cvarSystem->SetCVarBool("fs_restrict", false);
	lastNumber = lastNumber < 0 ? 1 : lastNumber + 1;
	if (lastNumber > MAX_SCREENSHOT_NUMBER) {
		lastNumber = MAX_SCREENSHOT_NUMBER;
	}
	for (;;) {
		NumberedName(fileName, base, lastNumber);
		// The highest number is accepted even when its file exists, which bounds the search. An
		// empty file counts as free, like a missing one.
		if (lastNumber == MAX_SCREENSHOT_NUMBER || fileSystem->ReadFile(fileName.c_str(), nullptr, nullptr) < 1) {
			break;
		}
		lastNumber++;
	}
	cvarSystem->SetCVarBool("fs_restrict", restrict);
}

void R_StencilShot() {
	common->Printf("R_StencilShot: not supported on GLES2\n");
}

// ------------------------------------------------------------------ cube-map tools

void R_EnvShot_f(const kaCmdArgs &args) {
	if (args.Argc() < 2 || args.Argc() > 4) {
		common->Printf("USAGE: envshot <basename> [size] [blends]\n");
		return;
	}
	const char *base = args.Argv(1);
	const int size = args.Argc() > 2 ? atoi(args.Argv(2)) : 256;
	const int blends = args.Argc() > 3 ? atoi(args.Argv(3)) : 1;
	if (!tr.primaryView) {
		common->Printf("No primary view.\n");
		return;
	}
	// A copy, because the frames that TakeScreenshot draws reuse the memory the primary view lives
	// in.
	renderView_s ref = tr.primaryView->renderView;
	// the whole virtual screen, so that the 90 degree view fills the face
	ref.x = ref.y = 0;
	ref.width = SCREEN_WIDTH;
	ref.height = SCREEN_HEIGHT;
	// 90 degrees both ways makes the six faces meet at their edges without gap or overlap.
	ref.fov_x = ref.fov_y = 90.0f;
	kaStr fileName;
	for (int i = 0; i < NUM_CUBE_FACES; i++) {
		const kaVec3 *axis = r_cubeMapFaces[i].axis;
		ref.viewAxis = kaMat3(axis[0], axis[1], axis[2]);
		fileName = va("env/%s%s", base, r_cubeMapFaces[i].suffix);
		tr.TakeScreenshot(size, size, fileName.c_str(), blends, &ref);
	}
	common->Printf("Wrote %s, etc\n", fileName.c_str());
}

static void RefreshScreen() {
	session->UpdateScreen(true);
}

static void FreeFaces(unsigned char *faces[NUM_CUBE_FACES]) {
	for (int i = 0; i < NUM_CUBE_FACES; i++) {
		R_StaticFree(faces[i]);
		faces[i] = nullptr;
	}
}

// The six square faces of one size; false, with nothing kept, when one is
// missing or does not match the others.
static bool LoadEnvFaces(const char *base, unsigned char *faces[NUM_CUBE_FACES], int &size) {
	// faces must come in all null, since a failure part way frees the whole array. The first face
	// sets size, and the others are held to it.
	for (int i = 0; i < NUM_CUBE_FACES; i++) {
		const kaStr name = va("env/%s%s", base, r_cubeMapFaces[i].suffix);
		common->Printf("loading %s\n", name.c_str());
		RefreshScreen();
		int width = 0, height = 0;
		R_LoadImage(name.c_str(), &faces[i], &width, &height, nullptr, true);
		if (!faces[i] || width != height || (i > 0 && width != size)) {
			common->Printf("failed.\n");
			FreeFaces(faces);
			return false;
		}
		size = width;
	}
	return true;
}

// Output faces live in one buffer of at most 1 MiB.
static const int MAX_AMBIENT_MAP_SIZE = 511;

// Reads the six files that envshot writes for the same basename and writes twelve: an _amb and a
// _spec set. At the default size of 32 that takes 32 * 32 * 1000 * 12, about 12.3 million accepted
// samples.
void R_MakeAmbientMap_f(const kaCmdArgs &args) {
	if (args.Argc() != 2 && args.Argc() != 3) {
		common->Printf("USAGE: ambientshot <basename> [size]\n");
		return;
	}
	const char *base = args.Argv(1);
	const int outSize = args.Argc() == 3 ? atoi(args.Argv(2)) : 32;
	if (outSize < 1 || outSize > MAX_AMBIENT_MAP_SIZE) {
		common->Printf("makeAmbientMap: size must be 1 to %i\n", MAX_AMBIENT_MAP_SIZE);
		return;
	}
	unsigned char *faces[NUM_CUBE_FACES] = {};
	int faceSize = 0;
	if (!LoadEnvFaces(base, faces, faceSize)) {
		return;
	}
	// The limits are cones of about 75.5 degrees around the direction for the ambient set and 18.2
	// degrees for the specular one.
	static const struct {
		float cosLimit;
		const char *pattern;
	} passes[2] = {{0.25f, "env/%s_amb%s"}, {0.95f, "env/%s_spec%s"}};
	// One buffer serves all twelve outputs, so each face must be written out before the next is
	// convolved.
	unsigned char *out = static_cast<unsigned char *>(R_StaticAlloc(outSize * outSize * 4));
	for (const auto &pass : passes) {
		for (int i = 0; i < NUM_CUBE_FACES; i++) {
			R_ConvolveCubeFace(faces, faceSize, i, pass.cosLimit, outSize, out);
			const kaStr name = va(pass.pattern, base, r_cubeMapFaces[i].suffix);
			common->Printf("writing %s\n", name.c_str());
			RefreshScreen();
			// False here, unlike in TakeScreenshot: row 0 of a convolved face is its top, not its
			// bottom.
			R_WriteTGA(name.c_str(), out, outSize, outSize, false);
		}
	}
	R_StaticFree(out);
	FreeFaces(faces);
}
