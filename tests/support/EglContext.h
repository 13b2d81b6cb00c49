// An OpenGL ES context with no display, for tests that run real GL.
// Mesa's surfaceless EGL platform gives llvmpipe; drawing goes to a
// framebuffer object of the requested size with 8-bit RGBA colour, depth and
// stencil.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavro_test {

class EglContext {
public:
	// glesMajor: 2 or 3. On failure Ok() is false and Error() says why.
	EglContext(int width = 64, int height = 64, int glesMajor = 2);
	~EglContext();
	EglContext(const EglContext &) = delete;
	EglContext &operator=(const EglContext &) = delete;

	bool Ok() const { return ok; }
	const std::string &Error() const { return error; }
	int Width() const { return width; }
	int Height() const { return height; }
	unsigned Framebuffer() const { return fbo; }

	// Binds the context and its framebuffer object.
	void MakeCurrent();
	// The framebuffer's pixels as RGBA bytes, bottom row first.
	std::vector<uint8_t> ReadPixels();
	// Looks up a GL entry point, returning null for names the context lacks
	// (eglGetProcAddress hands back stubs for unknown names): a name must belong
	// to the context's GL ES version or to an extension it reports, and names
	// the table does not know are answered with null.
	void *GetProcAddress(const char *name) { return ProcAddress(name); }
	// The same for whichever EGL context is current (a window's, say).
	static void *ProcAddress(const char *name);
	static bool HasExtension(const char *name);
	// The current context's GL ES version as 10 * major + minor (20, 30, 32, ...).
	static int VersionNumber();

private:
	bool Fail(const std::string &why);

	bool ok = false;
	std::string error;
	int width, height;
	void *display = nullptr;
	void *context = nullptr;
	unsigned fbo = 0, color = 0, depthStencil = 0;
};

}  // namespace tavro_test
