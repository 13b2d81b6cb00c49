// Loading and uploading 100 TGA images of 256 x 256 through the image
// manager on an OpenGL ES context (llvmpipe): ms per batch of 100.
#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <string>
#include <vector>

#include "MemoryFiles.h"
#include "framework/services/RenderSystem.h"
#include "kalib/services/FileSystem.h"
#include "renderer/gl/gl_caps.h"
#include "renderer/material/ImageLocal.h"

namespace {

// Makes an uncompressed 32-bit TGA in memory: an 18-byte header, then side * side * 4 bytes from a
// generator started at the seed, so each seed gives the same picture on every run.
std::string Tga(int side, unsigned seed) {
	std::string b(18, '\0');
	b[2] = 2;
	// Width and height go in low byte first: 256 is stored as 0, 1.
	b[12] = char(side & 255), b[13] = char(side >> 8), b[14] = char(side & 255), b[15] = char(side >> 8);
	b[16] = 32;
	// Eight alpha bits in the low half, and the bit that puts the first row at the top.
	b[17] = 0x28;
	for (int i = 0; i < side * side * 4; i++) {
		seed = seed * 1103515245u + 12345u;
		b.push_back(char(seed >> 16));
	}
	return b;
}

// A surfaceless context made current for the whole run; false without one.
bool MakeContext() {
	static int state = 0;
	if (state) return state > 0;
	// Marked as failed before the first attempt, so that every early return below is remembered
	// and later calls don't try again; only the last step turns it to 1.
	state = -1;
	auto getPlatformDisplay =
		reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
	if (!getPlatformDisplay) return false;
	EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
	if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_ES_API)) return false;
	const EGLint attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
	EGLContext ctx = eglCreateContext(dpy, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
	if (ctx == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) return false;
	// The entry points are loaded and the texture limit is queried only now, since both need the
	// context made current above.
	gl_caps_init([](const char *name) { return reinterpret_cast<gl_caps_proc_t>(eglGetProcAddress(name)); });
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glConfig.maxTextureSize);
	glConfig.maxTextureUnits = 8;
	glConfig.maxTextureAnisotropy = 1.0f;
	glConfig.cubeMapAvailable = true;
	glConfig.isInitialized = true;
	state = 1;
	return true;
}

void LoadAndUpload(benchmark::State &state) {
	if (!MakeContext()) {
		state.SkipWithError("no surfaceless EGL context");
		return;
	}
	kaMemoryFiles files;
	files.views = true;
	for (int i = 0; i < 100; i++) {
		files.files["bench/img" + std::to_string(i) + ".tga"] = Tga(256, unsigned(i));
	}
	kaFileSystem *oldFiles = fileSystem;
	fileSystem = &files;
	for (auto _ : state) {
		for (int i = 0; i < 100; i++) {
			const std::string name = "bench/img" + std::to_string(i);
			kaImage *image = imageManager.ImageFromFile(name.c_str(), TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT);
			// An image that comes back without a texture is loaded here, inside the timing.
			if (image->textureName == -1) {
				image->ActuallyLoadImage(false, false);
			}
		}
		// Waits for GL to complete the uploads, which would otherwise run on past the measured
		// batch.
		glFinish();
		state.PauseTiming();
		// Drops the textures untimed, so that the next batch has to load them again.
		imageManager.PurgeAllImages();
		state.ResumeTiming();
	}
	// Shut down while the memory files are still installed; they are local, so the global pointer
	// must be put back before they go.
	imageManager.Shutdown();
	fileSystem = oldFiles;
}

}  // namespace

BENCHMARK(LoadAndUpload)->Unit(benchmark::kMillisecond)->Name("image/load_upload_100x256");
