#include "support/EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>

namespace tavro_test {

bool EglContext::Fail(const std::string &why) {
	error = why;
	ok = false;
	return false;
}

EglContext::EglContext(int w, int h, int glesMajor) : width(w), height(h) {
	auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
		eglGetProcAddress("eglGetPlatformDisplayEXT"));
	if (!getPlatformDisplay) {
		Fail("no eglGetPlatformDisplayEXT");
		return;
	}
	EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
	if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
		Fail("surfaceless EGL display unavailable");
		return;
	}
	display = dpy;
	const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
		glesMajor >= 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT, EGL_NONE};
	EGLConfig config = nullptr;
	EGLint count = 0;
	if (!eglChooseConfig(dpy, configAttribs, &config, 1, &count) || count < 1) {
		// surfaceless displays may offer no configs; contexts then take none
		config = EGL_NO_CONFIG_KHR;
	}
	if (!eglBindAPI(EGL_OPENGL_ES_API)) {
		Fail("eglBindAPI(EGL_OPENGL_ES_API) failed");
		return;
	}
	const EGLint ctxAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, glesMajor, EGL_NONE};
	EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctxAttribs);
	if (ctx == EGL_NO_CONTEXT) {
		Fail("eglCreateContext failed");
		return;
	}
	context = ctx;
	if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
		Fail("eglMakeCurrent without a surface failed");
		return;
	}
	glGenFramebuffers(1, &fbo);
	glGenRenderbuffers(1, &color);
	glBindRenderbuffer(GL_RENDERBUFFER, color);
	glRenderbufferStorage(GL_RENDERBUFFER, glesMajor >= 3 ? 0x8058 /* GL_RGBA8 */ : GL_RGBA4, w, h);
	glGenRenderbuffers(1, &depthStencil);
	glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, w, h);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
	if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
		Fail("framebuffer incomplete");
		return;
	}
	glViewport(0, 0, w, h);
	ok = true;
}

EglContext::~EglContext() {
	EGLDisplay dpy = static_cast<EGLDisplay>(display);
	if (context) {
		eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context));
		if (fbo) glDeleteFramebuffers(1, &fbo);
		if (color) glDeleteRenderbuffers(1, &color);
		if (depthStencil) glDeleteRenderbuffers(1, &depthStencil);
		eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
		eglDestroyContext(dpy, static_cast<EGLContext>(context));
	}
	if (display) eglTerminate(dpy);
}

void EglContext::MakeCurrent() {
	eglMakeCurrent(static_cast<EGLDisplay>(display), EGL_NO_SURFACE, EGL_NO_SURFACE,
		static_cast<EGLContext>(context));
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

std::vector<uint8_t> EglContext::ReadPixels() {
	std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
	return pixels;
}

bool EglContext::HasExtension(const char *name) {
	const char *all = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
	if (!all) return false;
	size_t len = strlen(name);
	for (const char *p = strstr(all, name); p; p = strstr(p + 1, name)) {
		if ((p == all || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0')) return true;
	}
	return false;
}

void *EglContext::GetProcAddress(const char *name) {
	// Core GL ES 2 functions are always there; others only with their extension or
	// GL ES version. Callers that need a specific name check the extension first.
	return reinterpret_cast<void *>(eglGetProcAddress(name));
}

}  // namespace tavro_test
