/*
 * Builds an offscreen GL ES context on Mesa's surfaceless platform and answers which GL entry
 * points the current context really has. The constructor works in stages, display, config,
 * context, then framebuffer object, storing each handle as soon as it is valid; a failing stage
 * records its reason and returns, and the destructor frees whatever was reached. The extension,
 * version and entry point queries are static and read whichever context is current on the calling
 * thread, so they need one current to give a meaningful answer.
 */
#include "support/EglContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstring>

namespace tavro_test {

// Records the reason for Error() and leaves the object unusable but fully constructed. Nothing is
// thrown, so the destructor still runs and cleans up the stages that did succeed.
bool EglContext::Fail(const std::string &why) {
	error = why;
	ok = false;
	return false;
}

EglContext::EglContext(int w, int h, int glesMajor) : width(w), height(h) {
	// An extension function, so its address is asked for at run time instead of being linked
	// against.
	auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
		eglGetProcAddress("eglGetPlatformDisplayEXT"));
	if (!getPlatformDisplay) {
		Fail("no eglGetPlatformDisplayEXT");
		return;
	}
	EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
	// The two null pointers mean that the EGL version numbers are not wanted.
	if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) {
		Fail("surfaceless EGL display unavailable");
		return;
	}
	// Stored only after eglInitialize succeeded: the destructor takes a non-null display as one
	// that needs eglTerminate.
	display = dpy;
	const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
		glesMajor >= 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT, EGL_NONE};
	EGLConfig config = nullptr;
	EGLint count = 0;
	// eglChooseConfig also succeeds when nothing matches and then reports a count of 0, so the
	// return value alone is not enough.
	if (!eglChooseConfig(dpy, configAttribs, &config, 1, &count) || count < 1) {
		// surfaceless displays may offer no configs; contexts then take none
		config = EGL_NO_CONFIG_KHR;
	}
	// eglCreateContext makes a context for the API bound to this thread, so this has to come
	// before it.
	if (!eglBindAPI(EGL_OPENGL_ES_API)) {
		Fail("eglBindAPI(EGL_OPENGL_ES_API) failed");
		return;
	}
	// The version asked for is a minimum. A driver may answer a request for 2 with a compatible
	// 3.2 context, which is why VersionNumber reads the version string instead of relying on
	// glesMajor.
	const EGLint ctxAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, glesMajor, EGL_NONE};
	EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctxAttribs);
	if (ctx == EGL_NO_CONTEXT) {
		Fail("eglCreateContext failed");
		return;
	}
	// Stored before eglMakeCurrent is tried, so that the destructor destroys the context even if
	// that call fails.
	context = ctx;
	// With no surface there is no default framebuffer to draw to; the framebuffer object made
	// below takes its place. The GL calls from here on, HasExtension's included, need this context
	// to be current.
	if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx)) {
		Fail("eglMakeCurrent without a surface failed");
		return;
	}
	// 8 bits a channel, as the framebuffers frontends hand the core: GL ES 2
	// offers them only through the extension, and without it every pixel read
	// back would be a multiple of 17
	if (glesMajor < 3 && !HasExtension("GL_OES_rgb8_rgba8")) {
		Fail("GL ES 2 context without GL_OES_rgb8_rgba8: no 8-bit colour renderbuffer");
		return;
	}
	// The names go straight into the members, so a later failure still leaves them to the
	// destructor. A name of 0 means not created.
	glGenFramebuffers(1, &fbo);
	glGenRenderbuffers(1, &color);
	glBindRenderbuffer(GL_RENDERBUFFER, color);
	// Storage goes to the renderbuffer bound at that moment, so each one is bound just before its
	// own call.
	glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h);
	glGenRenderbuffers(1, &depthStencil);
	glBindRenderbuffer(GL_RENDERBUFFER, depthStencil);
	// Depth and stencil share one packed renderbuffer, 24 + 8 bits a pixel. It is attached twice
	// below because core GL ES 2 has no combined depth-stencil attachment point.
	glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, w, h);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
	if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
		Fail("framebuffer incomplete");
		return;
	}
	// A context first made current without a surface starts with a 0 x 0 viewport, so nothing
	// would be rasterized until it is set.
	glViewport(0, 0, w, h);
	// The one place that sets ok to true, reached only when every stage has succeeded.
	ok = true;
}

// Undoes the constructor in reverse and copes with an object that failed part way: a null context
// skips the GL clean-up, a null display skips eglTerminate. A context is stored only after its
// display, so dpy is valid wherever context is set.
EglContext::~EglContext() {
	EGLDisplay dpy = static_cast<EGLDisplay>(display);
	if (context) {
		// The deletes below act on the current context, and a test may have made another one
		// current since.
		eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context));
		if (fbo) glDeleteFramebuffers(1, &fbo);
		if (color) glDeleteRenderbuffers(1, &color);
		if (depthStencil) glDeleteRenderbuffers(1, &depthStencil);
		// Released first, because EGL puts off destroying a context for as long as it is current
		// on a thread.
		eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
		eglDestroyContext(dpy, static_cast<EGLContext>(context));
	}
	if (display) eglTerminate(dpy);
}

// Meant for an object whose Ok() is true; EglSuite asserts that before calling. Only the context
// and the framebuffer binding are restored: other GL state, such as viewport or blending, stays as
// the last user of the context left it.
void EglContext::MakeCurrent() {
	eglMakeCurrent(static_cast<EGLDisplay>(display), EGL_NO_SURFACE, EGL_NO_SURFACE,
		static_cast<EGLContext>(context));
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
}

// Reads from the current context, so call MakeCurrent first if another one may be active.
// Afterwards the framebuffer object stays bound and the pack alignment stays at 1.
std::vector<uint8_t> EglContext::ReadPixels() {
	// The cast makes the whole product a size_t. A 64 x 32 framebuffer takes 64 * 32 * 4 = 8192
	// bytes.
	std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	// Code under test may have left a larger alignment. With 8, a 3 pixel row of 12 bytes would be
	// padded to 16, and the read would run past the end of the vector.
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
	return pixels;
}

// Matches whole names in the space-separated extension string. Without a current context
// glGetString gives null, and the answer is false.
bool EglContext::HasExtension(const char *name) {
	const char *all = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
	if (!all) return false;
	size_t len = strlen(name);
	// A hit inside a longer name does not end the search: GL_EXT_draw_buffers is also found at the
	// start of GL_EXT_draw_buffers_indexed, where the next character is '_', so the scan goes on
	// one character later.
	for (const char *p = strstr(all, name); p; p = strstr(p + 1, name)) {
		// The test for the start of the string comes first so that p[-1] is not read there. p[len]
		// is at most the terminating zero, since strstr matched len characters.
		if ((p == all || p[-1] == ' ') && (p[len] == ' ' || p[len] == '\0')) return true;
	}
	return false;
}

// The entry points of each GL ES version, and extension functions with the
// extension that brings them. eglGetProcAddress answers every name, with stubs
// for those the context lacks, so a name is looked up only when the context's
// version or extension string says it exists.
static const char *const gles2Functions[] = {"glActiveTexture", "glAttachShader", "glBindAttribLocation",
	"glBindBuffer", "glBindFramebuffer", "glBindRenderbuffer", "glBindTexture", "glBlendColor", "glBlendEquation",
	"glBlendEquationSeparate", "glBlendFunc", "glBlendFuncSeparate", "glBufferData", "glBufferSubData",
	"glCheckFramebufferStatus", "glClear", "glClearColor", "glClearDepthf", "glClearStencil", "glColorMask",
	"glCompileShader", "glCompressedTexImage2D", "glCompressedTexSubImage2D", "glCopyTexImage2D",
	"glCopyTexSubImage2D", "glCreateProgram", "glCreateShader", "glCullFace", "glDeleteBuffers",
	"glDeleteFramebuffers", "glDeleteProgram", "glDeleteRenderbuffers", "glDeleteShader", "glDeleteTextures",
	"glDepthFunc", "glDepthMask", "glDepthRangef", "glDetachShader", "glDisable", "glDisableVertexAttribArray",
	"glDrawArrays", "glDrawElements", "glEnable", "glEnableVertexAttribArray", "glFinish", "glFlush",
	"glFramebufferRenderbuffer", "glFramebufferTexture2D", "glFrontFace", "glGenBuffers", "glGenerateMipmap",
	"glGenFramebuffers", "glGenRenderbuffers", "glGenTextures", "glGetActiveAttrib", "glGetActiveUniform",
	"glGetAttachedShaders", "glGetAttribLocation", "glGetBooleanv", "glGetBufferParameteriv", "glGetError",
	"glGetFloatv", "glGetFramebufferAttachmentParameteriv", "glGetIntegerv", "glGetProgramiv",
	"glGetProgramInfoLog", "glGetRenderbufferParameteriv", "glGetShaderiv", "glGetShaderInfoLog",
	"glGetShaderPrecisionFormat", "glGetShaderSource", "glGetString", "glGetTexParameterfv",
	"glGetTexParameteriv", "glGetUniformfv", "glGetUniformiv", "glGetUniformLocation", "glGetVertexAttribfv",
	"glGetVertexAttribiv", "glGetVertexAttribPointerv", "glHint", "glIsBuffer", "glIsEnabled", "glIsFramebuffer",
	"glIsProgram", "glIsRenderbuffer", "glIsShader", "glIsTexture", "glLineWidth", "glLinkProgram",
	"glPixelStorei", "glPolygonOffset", "glReadPixels", "glReleaseShaderCompiler", "glRenderbufferStorage",
	"glSampleCoverage", "glScissor", "glShaderBinary", "glShaderSource", "glStencilFunc", "glStencilFuncSeparate",
	"glStencilMask", "glStencilMaskSeparate", "glStencilOp", "glStencilOpSeparate", "glTexImage2D",
	"glTexParameterf", "glTexParameterfv", "glTexParameteri", "glTexParameteriv", "glTexSubImage2D",
	"glUniform1f", "glUniform1fv", "glUniform1i", "glUniform1iv", "glUniform2f", "glUniform2fv", "glUniform2i",
	"glUniform2iv", "glUniform3f", "glUniform3fv", "glUniform3i", "glUniform3iv", "glUniform4f", "glUniform4fv",
	"glUniform4i", "glUniform4iv", "glUniformMatrix2fv", "glUniformMatrix3fv", "glUniformMatrix4fv",
	"glUseProgram", "glValidateProgram", "glVertexAttrib1f", "glVertexAttrib1fv", "glVertexAttrib2f",
	"glVertexAttrib2fv", "glVertexAttrib3f", "glVertexAttrib3fv", "glVertexAttrib4f", "glVertexAttrib4fv",
	"glVertexAttribPointer", "glViewport"};

// Names that ProcAddress accepts from version 30 on. Spelling counts: glBindVertexArray is listed
// here, while glBindVertexArrayOES depends on its extension in the table further down.
static const char *const gles3Functions[] = {"glReadBuffer", "glDrawRangeElements", "glTexImage3D",
	"glTexSubImage3D", "glCopyTexSubImage3D", "glCompressedTexImage3D", "glCompressedTexSubImage3D",
	"glGenQueries", "glDeleteQueries", "glIsQuery", "glBeginQuery", "glEndQuery", "glGetQueryiv",
	"glGetQueryObjectuiv", "glUnmapBuffer", "glGetBufferPointerv", "glDrawBuffers", "glUniformMatrix2x3fv",
	"glUniformMatrix3x2fv", "glUniformMatrix2x4fv", "glUniformMatrix4x2fv", "glUniformMatrix3x4fv",
	"glUniformMatrix4x3fv", "glBlitFramebuffer", "glRenderbufferStorageMultisample", "glFramebufferTextureLayer",
	"glMapBufferRange", "glFlushMappedBufferRange", "glBindVertexArray", "glDeleteVertexArrays",
	"glGenVertexArrays", "glIsVertexArray", "glGetIntegeri_v", "glBeginTransformFeedback",
	"glEndTransformFeedback", "glBindBufferRange", "glBindBufferBase", "glTransformFeedbackVaryings",
	"glGetTransformFeedbackVarying", "glVertexAttribIPointer", "glGetVertexAttribIiv", "glGetVertexAttribIuiv",
	"glVertexAttribI4i", "glVertexAttribI4ui", "glVertexAttribI4iv", "glVertexAttribI4uiv", "glGetUniformuiv",
	"glGetFragDataLocation", "glUniform1ui", "glUniform2ui", "glUniform3ui", "glUniform4ui", "glUniform1uiv",
	"glUniform2uiv", "glUniform3uiv", "glUniform4uiv", "glClearBufferiv", "glClearBufferuiv", "glClearBufferfv",
	"glClearBufferfi", "glGetStringi", "glCopyBufferSubData", "glGetUniformIndices", "glGetActiveUniformsiv",
	"glGetUniformBlockIndex", "glGetActiveUniformBlockiv", "glGetActiveUniformBlockName",
	"glUniformBlockBinding", "glDrawArraysInstanced", "glDrawElementsInstanced", "glFenceSync", "glIsSync",
	"glDeleteSync", "glClientWaitSync", "glWaitSync", "glGetInteger64v", "glGetSynciv", "glGetInteger64i_v",
	"glGetBufferParameteri64v", "glGenSamplers", "glDeleteSamplers", "glIsSampler", "glBindSampler",
	"glSamplerParameteri", "glSamplerParameteriv", "glSamplerParameterf", "glSamplerParameterfv",
	"glGetSamplerParameteriv", "glGetSamplerParameterfv", "glVertexAttribDivisor", "glBindTransformFeedback",
	"glDeleteTransformFeedbacks", "glGenTransformFeedbacks", "glIsTransformFeedback",
	"glPauseTransformFeedback", "glResumeTransformFeedback", "glGetProgramBinary", "glProgramBinary",
	"glProgramParameteri", "glInvalidateFramebuffer", "glInvalidateSubFramebuffer", "glTexStorage2D",
	"glTexStorage3D", "glGetInternalformativ"};

// Names accepted from version 31 on. The glProgramUniform family is not listed, as ProcAddress
// recognises it by its prefix.
static const char *const gles31Functions[] = {"glDispatchCompute", "glDispatchComputeIndirect",
	"glDrawArraysIndirect", "glDrawElementsIndirect", "glFramebufferParameteri", "glGetFramebufferParameteriv",
	"glGetProgramInterfaceiv", "glGetProgramResourceIndex", "glGetProgramResourceName", "glGetProgramResourceiv",
	"glGetProgramResourceLocation", "glUseProgramStages", "glActiveShaderProgram", "glCreateShaderProgramv",
	"glBindProgramPipeline", "glDeleteProgramPipelines", "glGenProgramPipelines", "glIsProgramPipeline",
	"glGetProgramPipelineiv", "glValidateProgramPipeline", "glGetProgramPipelineInfoLog", "glBindImageTexture",
	"glGetBooleani_v", "glMemoryBarrier", "glMemoryBarrierByRegion", "glTexStorage2DMultisample",
	"glGetMultisamplefv", "glSampleMaski", "glGetTexLevelParameteriv", "glGetTexLevelParameterfv",
	"glBindVertexBuffer", "glVertexAttribFormat", "glVertexAttribIFormat", "glVertexAttribBinding",
	"glVertexBindingDivisor"};

// One row ties a function to one extension that brings it. A function brought by several
// extensions can have a row for each, since ProcAddress keeps looking until one of them is
// reported.
struct ExtensionFunction {
	const char *function;
	const char *extension;
};

static const ExtensionFunction extensionFunctions[] = {
	{"glDiscardFramebufferEXT", "GL_EXT_discard_framebuffer"},
	{"glTextureBarrierNV", "GL_NV_texture_barrier"},
	{"glBindVertexArrayOES", "GL_OES_vertex_array_object"},
	{"glDeleteVertexArraysOES", "GL_OES_vertex_array_object"},
	{"glGenVertexArraysOES", "GL_OES_vertex_array_object"},
	{"glIsVertexArrayOES", "GL_OES_vertex_array_object"},
	{"glMapBufferOES", "GL_OES_mapbuffer"},
	{"glUnmapBufferOES", "GL_OES_mapbuffer"},
	{"glGetBufferPointervOES", "GL_OES_mapbuffer"},
	{"glMapBufferRangeEXT", "GL_EXT_map_buffer_range"},
	{"glFlushMappedBufferRangeEXT", "GL_EXT_map_buffer_range"},
	{"glBufferStorageEXT", "GL_EXT_buffer_storage"},
	{"glTexStorage1DEXT", "GL_EXT_texture_storage"},
	{"glTexStorage2DEXT", "GL_EXT_texture_storage"},
	{"glTexStorage3DEXT", "GL_EXT_texture_storage"},
	{"glGetProgramBinaryOES", "GL_OES_get_program_binary"},
	{"glProgramBinaryOES", "GL_OES_get_program_binary"},
	{"glDebugMessageCallbackKHR", "GL_KHR_debug"},
	{"glDebugMessageControlKHR", "GL_KHR_debug"},
	{"glDebugMessageInsertKHR", "GL_KHR_debug"},
	{"glGetDebugMessageLogKHR", "GL_KHR_debug"},
	{"glPushDebugGroupKHR", "GL_KHR_debug"},
	{"glPopDebugGroupKHR", "GL_KHR_debug"},
	{"glObjectLabelKHR", "GL_KHR_debug"},
	{"glEGLImageTargetTexture2DOES", "GL_OES_EGL_image"},
	{"glDrawBuffersEXT", "GL_EXT_draw_buffers"},
	{"glRenderbufferStorageMultisampleEXT", "GL_EXT_multisampled_render_to_texture"},
	{"glFramebufferTexture2DMultisampleEXT", "GL_EXT_multisampled_render_to_texture"},
	{"glInsertEventMarkerEXT", "GL_EXT_debug_marker"},
	{"glPushGroupMarkerEXT", "GL_EXT_debug_marker"},
	{"glPopGroupMarkerEXT", "GL_EXT_debug_marker"},
	{"glGenQueriesEXT", "GL_EXT_disjoint_timer_query"},
	{"glDeleteQueriesEXT", "GL_EXT_disjoint_timer_query"},
	{"glBeginQueryEXT", "GL_EXT_disjoint_timer_query"},
	{"glEndQueryEXT", "GL_EXT_disjoint_timer_query"},
	{"glQueryCounterEXT", "GL_EXT_disjoint_timer_query"},
	{"glGetQueryObjectui64vEXT", "GL_EXT_disjoint_timer_query"},
	{"glGetQueryObjectuivEXT", "GL_EXT_disjoint_timer_query"},
	{"glCopyImageSubDataEXT", "GL_EXT_copy_image"},
	{"glFramebufferFetchBarrierEXT", "GL_EXT_shader_framebuffer_fetch_non_coherent"},
};

// Takes the table by reference so that its length N is deduced, and entries can be added without
// keeping a count. The comparison is exact and case-sensitive.
template <size_t N>
static bool Listed(const char *const (&names)[N], const char *name) {
	for (const char *entry : names) {
		if (!strcmp(entry, name)) return true;
	}
	return false;
}

// Falls back to 20 when there is no version string or it does not have the expected form, so the
// functions of later versions then count as absent.
int EglContext::VersionNumber() {
	// "OpenGL ES 3.2 Mesa ..." gives 32
	const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
	int major = 0, minor = 0;
	// Both numbers must be read for the result to count, hence the comparison with 2.
	if (version && sscanf(version, "OpenGL ES %d.%d", &major, &minor) == 2) return major * 10 + minor;
	return 20;
}

// Decides from the tables whether the name exists, and only then asks EGL for the address. A name
// in none of them gives null even if the driver has the function, so a test that needs a new
// function needs an entry for it.
void *EglContext::ProcAddress(const char *name) {
	if (!name) return nullptr;
	bool present = Listed(gles2Functions, name);
	// A context reporting 20 refuses glReadBuffer, one reporting 32 accepts it. GL ES 2 names,
	// checked above, need no version query.
	if (!present && Listed(gles3Functions, name)) present = VersionNumber() >= 30;
	// 16 is the length of "glProgramUniform", so the type and size suffixes, as in
	// glProgramUniform4fv, are left out of the comparison.
	if (!present && (Listed(gles31Functions, name) || !strncmp(name, "glProgramUniform", 16))) {
		present = VersionNumber() >= 31;
	}
	for (const ExtensionFunction &f : extensionFunctions) {
		// The extension string is searched only for a row whose function matches, and not at all
		// once the name is known to be present.
		if (!present && !strcmp(f.function, name)) present = HasExtension(f.extension);
	}
	return present ? reinterpret_cast<void *>(eglGetProcAddress(name)) : nullptr;
}

}  // namespace tavro_test
