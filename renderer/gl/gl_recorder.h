// The GL recorder: the one route every GL call of the core takes. Between the
// start of a frame and its swap it holds the frame's calls back in a record
// (each call's opcode, its arguments and a copy of every client byte it reads)
// and replays them in order before any call it does not hold: one that returns
// a value, reads GL back, creates or deletes objects, compiles, maps a buffer
// or waits on a fence. At the swap the record is compared with the last four
// frames'; when all five are the same and the frame could not have drawn
// another picture, its draws and clears are left out (the framebuffer still
// holds the picture), the rest of its calls are replayed so that GL state and
// objects end as the frame leaves them, and the frontend is handed a
// duplicate.
//
// A frame counts as unchanged only when
// - it held every call from the swap before it to its own swap: nothing ran
//   through on the way, and the stretch after the swap (which runs at once,
//   recorded all the same) neither drew nor cleared;
// - it drew only into the frontend's framebuffer (the one named at its start)
//   and had cleared all of its colour there, with a full mask and no scissor
//   narrower than the frame, before the first draw; a draw that tests depth
//   or stencil needs that buffer cleared in full first as well;
// - no buffer was mapped, so no bytes reached GL outside the record;
// - the caller allows it (no display composite or supersampled resolve).
// Equal records in a row mean equal starting states once state set through
// inherited state has settled: a texture's parameters are set through the
// unit's binding, which is set through the active unit, so after three equal
// frames every frame starts from the state the one before started from. The
// state a frame's clears and draws depend on (framebuffer, masks, scissor,
// tests, buffer bindings, attribute arrays, unpack layout), and more that a
// frontend is likely to change (program, the active unit and its texture,
// blending, culling, depth function, viewport), is read from GL at the
// frame's start and recorded, so a frontend that changed it in between does
// not go unseen. Records are compared word for word, but for the names of
// buffers a frame gives a new store before it uses them (see SameFrame).
//
// The engine's files call the glr* functions below; the raw GL names are
// poisoned after the GL headers so that a direct call does not compile, and a
// test walks the sources for calls by name, through the capability table and
// through the extension table. The recorder's own file defines
// GL_RECORDER_RAW before including this header.
#pragma once

#include <GLES3/gl3.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "renderer/gl/gl_caps.h"

// ------------------------------------------------------------ frames

// Starts holding the calls of a frame that draws into `frontendFramebuffer`.
// Holds nothing (the frame runs as it comes) unless the last swap recorded
// everything after it.
void gl_recorder_frame_begin(unsigned frontendFramebuffer);
// At the swap, before the frontend is handed the frame: true when the frame is
// unchanged (see above; `mayDuplicate` false rules it out) and was replayed
// without its draws and clears, false when it was replayed whole and is to be
// presented. Either way the calls up to the next frame run at once and are
// recorded.
bool gl_recorder_frame_present(unsigned frontendFramebuffer, unsigned width, unsigned height, bool mayDuplicate);
// At the end of a frontend frame: calls still held (there was no swap) are
// replayed and the frame is no candidate.
void gl_recorder_run_end(void);
// Back to running every call at once with no history, as after a new context.
void gl_recorder_reset(void);

struct gl_recorder_stats_t {
	unsigned framesHeld;        // frames held to their swap
	unsigned duplicates;        // of them, dropped as unchanged
	unsigned runThroughs;       // calls that ended a frame's holding
	const char *lastRunThrough; // the GL name of the last of them
};
const gl_recorder_stats_t &gl_recorder_stats(void);

// ------------------------------------------------------------ the route

void glrActiveTexture(GLenum texture);
void glrAttachShader(GLuint program, GLuint shader);
void glrBindAttribLocation(GLuint program, GLuint index, const GLchar *name);
void glrBindBuffer(GLenum target, GLuint buffer);
void glrBindFramebuffer(GLenum target, GLuint framebuffer);
void glrBindRenderbuffer(GLenum target, GLuint renderbuffer);
void glrBindTexture(GLenum target, GLuint texture);
void glrBlendColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void glrBlendEquation(GLenum mode);
void glrBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha);
void glrBlendFunc(GLenum sfactor, GLenum dfactor);
void glrBlendFuncSeparate(GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha);
void glrBufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage);
void glrBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data);
GLenum glrCheckFramebufferStatus(GLenum target);
void glrClear(GLbitfield mask);
void glrClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void glrClearDepthf(GLfloat d);
void glrClearStencil(GLint s);
void glrColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
void glrCompileShader(GLuint shader);
void glrCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void *data);
void glrCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border);
void glrCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height);
GLuint glrCreateProgram(void);
GLuint glrCreateShader(GLenum type);
void glrCullFace(GLenum mode);
void glrDeleteBuffers(GLsizei n, const GLuint *buffers);
void glrDeleteFramebuffers(GLsizei n, const GLuint *framebuffers);
void glrDeleteProgram(GLuint program);
void glrDeleteRenderbuffers(GLsizei n, const GLuint *renderbuffers);
void glrDeleteShader(GLuint shader);
void glrDeleteTextures(GLsizei n, const GLuint *textures);
void glrDepthFunc(GLenum func);
void glrDepthMask(GLboolean flag);
void glrDepthRangef(GLfloat n, GLfloat f);
void glrDetachShader(GLuint program, GLuint shader);
void glrDisable(GLenum cap);
void glrDisableVertexAttribArray(GLuint index);
void glrDrawArrays(GLenum mode, GLint first, GLsizei count);
void glrDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices);
void glrEnable(GLenum cap);
void glrEnableVertexAttribArray(GLuint index);
void glrFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer);
void glrFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level);
void glrFrontFace(GLenum mode);
void glrGenBuffers(GLsizei n, GLuint *buffers);
void glrGenFramebuffers(GLsizei n, GLuint *framebuffers);
void glrGenRenderbuffers(GLsizei n, GLuint *renderbuffers);
void glrGenTextures(GLsizei n, GLuint *textures);
void glrGenerateMipmap(GLenum target);
void glrGetActiveUniform(GLuint program, GLuint index, GLsizei bufSize, GLsizei *length, GLint *size, GLenum *type, GLchar *name);
GLint glrGetAttribLocation(GLuint program, const GLchar *name);
GLenum glrGetError(void);
void glrGetFloatv(GLenum pname, GLfloat *data);
void glrGetFramebufferAttachmentParameteriv(GLenum target, GLenum attachment, GLenum pname, GLint *params);
void glrGetIntegerv(GLenum pname, GLint *data);
void glrGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei *length, GLchar *infoLog);
void glrGetProgramiv(GLuint program, GLenum pname, GLint *params);
void glrGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei *length, GLchar *infoLog);
void glrGetShaderiv(GLuint shader, GLenum pname, GLint *params);
const GLubyte *glrGetString(GLenum name);
GLint glrGetUniformLocation(GLuint program, const GLchar *name);
GLboolean glrIsEnabled(GLenum cap);
GLboolean glrIsProgram(GLuint program);
void glrLineWidth(GLfloat width);
void glrLinkProgram(GLuint program);
void glrPixelStorei(GLenum pname, GLint param);
void glrPolygonOffset(GLfloat factor, GLfloat units);
void glrReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels);
void glrRenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height);
void glrScissor(GLint x, GLint y, GLsizei width, GLsizei height);
void glrShaderSource(GLuint shader, GLsizei count, const GLchar *const*string, const GLint *length);
void glrStencilFunc(GLenum func, GLint ref, GLuint mask);
void glrStencilMask(GLuint mask);
void glrStencilOp(GLenum fail, GLenum zfail, GLenum zpass);
void glrStencilOpSeparate(GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass);
void glrTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void *pixels);
void glrTexImage3D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels);
void glrTexParameterf(GLenum target, GLenum pname, GLfloat param);
void glrTexParameteri(GLenum target, GLenum pname, GLint param);
void glrTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const void *pixels);
void glrUniform1f(GLint location, GLfloat v0);
void glrUniform1fv(GLint location, GLsizei count, const GLfloat *value);
void glrUniform1i(GLint location, GLint v0);
void glrUniform1iv(GLint location, GLsizei count, const GLint *value);
void glrUniform2f(GLint location, GLfloat v0, GLfloat v1);
void glrUniform2fv(GLint location, GLsizei count, const GLfloat *value);
void glrUniform2i(GLint location, GLint v0, GLint v1);
void glrUniform2iv(GLint location, GLsizei count, const GLint *value);
void glrUniform3f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2);
void glrUniform3fv(GLint location, GLsizei count, const GLfloat *value);
void glrUniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3);
void glrUniform4fv(GLint location, GLsizei count, const GLfloat *value);
void glrUniform4i(GLint location, GLint v0, GLint v1, GLint v2, GLint v3);
void glrUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value);
void glrUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value);
void glrUseProgram(GLuint program);
void glrValidateProgram(GLuint program);
void glrVertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void glrVertexAttrib4fv(GLuint index, const GLfloat *v);
void glrVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void *pointer);
void glrViewport(GLint x, GLint y, GLsizei width, GLsizei height);

// Through the capability table's entry points.
void *glrMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access);
GLboolean glrUnmapBuffer(GLenum target);
void glrBufferStorage(GLenum target, GLsizeiptr size, const void *data, GLbitfield flags);
void glrCopyBufferSubData(GLenum readTarget, GLenum writeTarget, GLintptr readOffset, GLintptr writeOffset,
	GLsizeiptr size);
GLsync glrFenceSync(GLenum condition, GLbitfield flags);
GLenum glrClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);
void glrDeleteSync(GLsync sync);
void glrTexStorage2D(GLenum target, GLsizei levels, GLenum internalformat, GLsizei width, GLsizei height);
void glrTextureBarrier(void);
void glrDiscardFramebufferEXT(GLenum target, GLsizei count, const GLenum *attachments);
// An entry point the caller resolved itself (the texture barrier under
// either of its names): what is held runs first, then the entry.
void glrRunExternal(const char *name, void (*entry)(void));
const GLubyte *glrGetStringi(GLenum name, GLuint index);
// Through the extension table's entry points.
void *glrMapBufferOES(GLenum target, GLenum access);
GLboolean glrUnmapBufferOES(GLenum target);

#ifndef GL_RECORDER_RAW
#pragma GCC poison glActiveTexture glAttachShader glBindAttribLocation glBindBuffer glBindFramebuffer
#pragma GCC poison glBindRenderbuffer glBindSampler glBindTexture glBlendColor glBlendEquation
#pragma GCC poison glBlendEquationSeparate glBlendFunc glBlendFuncSeparate glBufferData glBufferSubData
#pragma GCC poison glCheckFramebufferStatus glClear glClearBufferfi glClearBufferfv glClearBufferiv glClearBufferuiv
#pragma GCC poison glClearColor glClearDepthf glClearStencil glColorMask glCompileShader glCompressedTexImage2D
#pragma GCC poison glCompressedTexImage3D glCompressedTexSubImage2D glCompressedTexSubImage3D glCopyTexImage2D
#pragma GCC poison glCopyTexSubImage2D glCopyTexSubImage3D glCreateProgram glCreateShader glCullFace glDeleteBuffers
#pragma GCC poison glDeleteFramebuffers glDeleteProgram glDeleteQueries glDeleteRenderbuffers glDeleteSamplers
#pragma GCC poison glDeleteShader glDeleteTextures glDeleteTransformFeedbacks glDepthFunc glDepthMask glDepthRangef
#pragma GCC poison glDetachShader glDisable glDisableVertexAttribArray glDrawArrays glDrawArraysInstanced
#pragma GCC poison glDrawBuffers glDrawElements glDrawElementsInstanced glDrawRangeElements glEnable
#pragma GCC poison glEnableVertexAttribArray glFinish glFlush glFramebufferRenderbuffer glFramebufferTexture2D
#pragma GCC poison glFramebufferTextureLayer glFrontFace glGenBuffers glGenFramebuffers glGenRenderbuffers
#pragma GCC poison glGenSamplers glGenTextures glGenerateMipmap glGetActiveAttrib glGetActiveUniform
#pragma GCC poison glGetActiveUniformBlockName glGetAttachedShaders glGetAttribLocation glGetBooleanv
#pragma GCC poison glGetBufferParameteri64v glGetBufferParameteriv glGetBufferPointerv glGetError glGetFloatv
#pragma GCC poison glGetFragDataLocation glGetFramebufferAttachmentParameteriv glGetInteger64i_v glGetInteger64v
#pragma GCC poison glGetIntegeri_v glGetIntegerv glGetInternalformativ glGetProgramInfoLog glGetProgramiv
#pragma GCC poison glGetQueryiv glGetRenderbufferParameteriv glGetSamplerParameterfv glGetSamplerParameteriv
#pragma GCC poison glGetShaderInfoLog glGetShaderPrecisionFormat glGetShaderSource glGetShaderiv glGetString
#pragma GCC poison glGetSynciv glGetTexParameterfv glGetTexParameteriv glGetTransformFeedbackVarying
#pragma GCC poison glGetUniformLocation glGetUniformfv glGetUniformiv glGetUniformuiv glGetVertexAttribIiv
#pragma GCC poison glGetVertexAttribIuiv glGetVertexAttribPointerv glGetVertexAttribfv glGetVertexAttribiv glHint
#pragma GCC poison glInvalidateFramebuffer glInvalidateSubFramebuffer glIsBuffer glIsEnabled glIsFramebuffer
#pragma GCC poison glIsProgram glIsQuery glIsRenderbuffer glIsSampler glIsShader glIsSync glIsTexture
#pragma GCC poison glIsTransformFeedback glIsVertexArray glLineWidth glLinkProgram glPauseTransformFeedback
#pragma GCC poison glPixelStorei glPolygonOffset glReadBuffer glReadPixels glReleaseShaderCompiler
#pragma GCC poison glRenderbufferStorage glRenderbufferStorageMultisample glResumeTransformFeedback glSampleCoverage
#pragma GCC poison glSamplerParameterf glSamplerParameterfv glSamplerParameteri glSamplerParameteriv glScissor
#pragma GCC poison glShaderBinary glShaderSource glStencilFunc glStencilFuncSeparate glStencilMask
#pragma GCC poison glStencilMaskSeparate glStencilOp glStencilOpSeparate glTexImage2D glTexImage3D glTexParameterf
#pragma GCC poison glTexParameterfv glTexParameteri glTexParameteriv glTexStorage3D glTexSubImage2D glTexSubImage3D
#pragma GCC poison glTransformFeedbackVaryings glUniform1f glUniform1fv glUniform1i glUniform1iv glUniform1ui
#pragma GCC poison glUniform1uiv glUniform2f glUniform2fv glUniform2i glUniform2iv glUniform2ui glUniform2uiv
#pragma GCC poison glUniform3f glUniform3fv glUniform3i glUniform3iv glUniform3ui glUniform3uiv glUniform4f
#pragma GCC poison glUniform4fv glUniform4i glUniform4iv glUniform4ui glUniform4uiv glUniformMatrix2fv
#pragma GCC poison glUniformMatrix2x3fv glUniformMatrix2x4fv glUniformMatrix3fv glUniformMatrix3x2fv
#pragma GCC poison glUniformMatrix3x4fv glUniformMatrix4fv glUniformMatrix4x2fv glUniformMatrix4x3fv glUseProgram
#pragma GCC poison glValidateProgram glVertexAttrib1f glVertexAttrib1fv glVertexAttrib2f glVertexAttrib2fv
#pragma GCC poison glVertexAttrib3f glVertexAttrib3fv glVertexAttrib4f glVertexAttrib4fv glVertexAttribI4i
#pragma GCC poison glVertexAttribI4iv glVertexAttribI4ui glVertexAttribI4uiv glVertexAttribPointer glViewport
#pragma GCC poison glWaitSync
#endif
