// The GL state manager between the libretro host and the frontend's context.
// The frontend owns the OpenGL ES context and its framebuffer; the core borrows
// them for the stretch of each frontend frame in which the engine draws. The
// host asks the frontend for the context; glsm_ctl reads the frontend's
// framebuffer and get-proc-address from the host's request, resolves the
// extension entry points when the context is (re)created, re-applies its
// record of GL state before the engine draws ("bind") and puts GL back to
// defaults before control returns to the frontend ("unbind"). Beside it stand
// the rgl wrappers, thin GL calls of which some record state into that record.
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "framework/services/RenderSystem.h"  // glsmCtl_t, glsmContextParams_t

// Numbers of the capabilities that rglEnable, rglDisable and rglIsEnabled take.
enum {
	SGL_DEPTH_TEST = 0,
	SGL_BLEND = 1,
	SGL_POLYGON_OFFSET_FILL = 2,
	SGL_FOG = 3,
	SGL_CULL_FACE = 4,
	SGL_ALPHA_TEST = 5,
	SGL_SCISSOR_TEST = 6,
	SGL_STENCIL_TEST = 7,
	SGL_CAP_MAX = 11,
};

// The host's commands (see glsmCtl_t) and the answers: context init answers 0
// without its parameters, get-proc-address 0 (the slot untouched) when the
// frontend gave none; 7, 10 and 11 do nothing and answer 0; 8, 9, 0 and
// numbers above 12 do nothing and answer 1.
bool glsm_ctl(glsmCtl_t command, void *data);
// The frontend's current framebuffer through the hardware-render record.
uintptr_t glsm_get_current_framebuffer(void);

// One entry of an extension symbol table: the GL name and the address of the
// global function pointer that receives it.
struct rglgen_sym_map {
	const char *sym;
	void *ptr;
};
extern const rglgen_sym_map rglgen_symbol_map[];  // ended by a null name
extern const int rglgen_symbol_count;
// Stores get-proc-address(name) into every entry of the table; nothing for a
// null function.
void rglgen_resolve_symbols(glsmProcAddress_t proc);
void rglgen_resolve_symbols_custom(glsmProcAddress_t proc, const rglgen_sym_map *map);

// ------------------------------------------------------------ the wrappers

// Recording: call GL and remember the arguments.
void rglBlendFunc(GLenum sfactor, GLenum dfactor);
void rglBlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha);
void rglColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
void rglClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void rglClearDepth(double depth);
void rglDepthFunc(GLenum func);
void rglDepthMask(GLboolean flag);
void rglDepthRange(double zNear, double zFar);
void rglPolygonOffset(GLfloat factor, GLfloat units);
void rglStencilFunc(GLenum func, GLint ref, GLuint mask);
void rglStencilOp(GLenum sfail, GLenum dpfail, GLenum dppass);
void rglStencilMask(GLuint mask);
void rglFrontFace(GLenum mode);
void rglCullFace(GLenum mode);
void rglScissor(GLint x, GLint y, GLsizei width, GLsizei height);
void rglViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void rglPixelStorei(GLenum pname, GLint param);
void rglUseProgram(GLuint program);
void rglBindFramebuffer(GLenum target, GLuint framebuffer);
void rglActiveTexture(GLenum texture);
void rglBindTexture(GLenum target, GLuint texture);
void rglBindBuffer(GLenum target, GLuint buffer);
void rglEnable(GLenum capability);   // a capability number, above
void rglDisable(GLenum capability);
void rglEnableVertexAttribArray(GLuint index);
void rglDisableVertexAttribArray(GLuint index);
void rglVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
	const GLvoid *pointer);

// Query: the recorded state of a capability number, without calling GL.
GLboolean rglIsEnabled(GLenum capability);

// Forwarding: the GL function of the same name.
GLenum rglGetError(void);
void rglClear(GLbitfield mask);
void rglValidateProgram(GLuint program);
void rglLineWidth(GLfloat width);
void rglTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
	GLenum format, GLenum type, const GLvoid *pixels);
void rglCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
	GLint border, GLsizei imageSize, const GLvoid *data);
void rglGenTextures(GLsizei n, GLuint *textures);
void rglDeleteTextures(GLsizei n, const GLuint *textures);
void rglGenerateMipmap(GLenum target);
void rglGenBuffers(GLsizei n, GLuint *buffers);
void rglDeleteBuffers(GLsizei n, const GLuint *buffers);
void rglBufferData(GLenum target, GLsizeiptr size, const GLvoid *data, GLenum usage);
void rglBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const GLvoid *data);
void rglGenFramebuffers(GLsizei n, GLuint *ids);
void rglDeleteFramebuffers(GLsizei n, const GLuint *framebuffers);
void rglFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level);
void rglFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer);
GLenum rglCheckFramebufferStatus(GLenum target);
void rglGenRenderbuffers(GLsizei n, GLuint *renderbuffers);
void rglDeleteRenderbuffers(GLsizei n, const GLuint *renderbuffers);
void rglBindRenderbuffer(GLenum target, GLuint renderbuffer);
void rglRenderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height);
void rglDrawArrays(GLenum mode, GLint first, GLsizei count);
void rglDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid *indices);
GLuint rglCreateShader(GLenum shaderType);
void rglDeleteShader(GLuint shader);
void rglShaderSource(GLuint shader, GLsizei count, const GLchar *const *string, const GLint *length);
void rglCompileShader(GLuint shader);
void rglGetShaderiv(GLuint shader, GLenum pname, GLint *params);
void rglGetShaderInfoLog(GLuint shader, GLsizei maxLength, GLsizei *length, GLchar *infoLog);
GLuint rglCreateProgram(void);
void rglDeleteProgram(GLuint program);
void rglAttachShader(GLuint program, GLuint shader);
void rglDetachShader(GLuint program, GLuint shader);
void rglLinkProgram(GLuint program);
void rglGetProgramiv(GLuint shader, GLenum pname, GLint *params);
void rglGetProgramInfoLog(GLuint shader, GLsizei maxLength, GLsizei *length, GLchar *infoLog);
GLboolean rglIsProgram(GLuint program);
GLint rglGetAttribLocation(GLuint program, const GLchar *name);
void rglBindAttribLocation(GLuint program, GLuint index, const GLchar *name);
GLint rglGetUniformLocation(GLuint program, const GLchar *name);
void rglGetActiveUniform(GLuint program, GLuint index, GLsizei bufsize, GLsizei *length, GLint *size, GLenum *type,
	GLchar *name);
void rglUniform1f(GLint location, GLfloat v0);
void rglUniform1fv(GLint location, GLsizei count, const GLfloat *value);
void rglUniform1i(GLint location, GLint v0);
void rglUniform1iv(GLint location, GLsizei count, const GLint *value);
void rglUniform2f(GLint location, GLfloat v0, GLfloat v1);
void rglUniform2fv(GLint location, GLsizei count, const GLfloat *value);
void rglUniform2i(GLint location, GLint v0, GLint v1);
void rglUniform2iv(GLint location, GLsizei count, const GLint *value);
void rglUniform3f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2);
void rglUniform3fv(GLint location, GLsizei count, const GLfloat *value);
void rglUniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3);
void rglUniform4fv(GLint location, GLsizei count, const GLfloat *value);
void rglUniform4i(GLint location, GLint v0, GLint v1, GLint v2, GLint v3);
void rglUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value);
void rglVertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
void rglVertexAttrib4fv(GLuint index, const GLfloat *v);
void rglBlendEquation(GLenum mode);
void rglBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha);
void rglBlendColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);

// Through the extension pointers; without one, nothing is mapped.
void *rglMapBuffer(GLenum target, GLenum access);
GLboolean rglUnmapBuffer(GLenum target);

// Not implemented on this context: a warning on standard output, 0 for results.
void rglProgramParameteri(GLuint program, GLenum pname, GLint value);
void rglGetActiveUniformBlockiv(GLuint program, GLuint uniformBlockIndex, GLenum pname, GLint *params);
void rglGetActiveUniformsiv(GLuint program, GLsizei uniformCount, const GLuint *uniformIndices, GLenum pname,
	GLint *params);
void rglGetUniformIndices(GLuint program, GLsizei uniformCount, const GLchar **uniformNames, GLuint *uniformIndices);
void rglBindBufferBase(GLenum target, GLuint index, GLuint buffer);
GLuint rglGetUniformBlockIndex(GLuint program, const GLchar *uniformBlockName);
void rglUniformBlockBinding(GLuint program, GLuint uniformBlockIndex, GLuint uniformBlockBinding);
void *rglMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access);
void rglMemoryBarrier(GLbitfield barriers);
void rglBindImageTexture(GLuint unit, GLuint texture, GLint level, GLboolean layered, GLint layer, GLenum access,
	GLenum format);
void rglGetProgramBinary(GLuint program, GLsizei bufsize, GLsizei *length, GLenum *binaryFormat, void *binary);
void rglProgramBinary(GLuint program, GLenum binaryFormat, const void *binary, GLsizei length);

// Constant answers.
const GLubyte *rglGetStringi(GLenum name, GLuint index);  // null
GLsync rglFenceSync(GLenum condition, GLbitfield flags);  // null
GLenum rglClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);  // GL_WAIT_FAILED

// Doing nothing.
void rglProvokingVertex(GLenum provokeMode);
void rglGetInteger64v(GLenum pname, GLint64 *data);
void rglSamplerParameteri(GLuint sampler, GLenum pname, GLint param);
void rglGenSamplers(GLsizei n, GLuint *samplers);
void rglBindSampler(GLuint unit, GLuint sampler);
void rglPolygonMode(GLenum face, GLenum mode);
void rglGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, GLvoid *data);
void rglBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
	GLint dstY1, GLbitfield mask, GLenum filter);
void rglReadBuffer(GLenum mode);
void rglFramebufferTexture(GLenum target, GLenum attachment, GLuint texture, GLint level);
void rglBindFragDataLocation(GLuint program, GLuint colorNumber, const char *name);
void rglGenQueries(GLsizei n, GLuint *ids);
void rglGetQueryObjectuiv(GLuint id, GLenum pname, GLuint *params);
void rglDeleteQueries(GLsizei n, const GLuint *ids);
void rglBeginQuery(GLenum target, GLuint id);
void rglEndQuery(GLenum target);
void rglUniform1ui(GLint location, GLuint v);
void rglUniform2ui(GLint location, GLuint v0, GLuint v1);
void rglUniform3ui(GLint location, GLuint v0, GLuint v1, GLuint v2);
void rglUniform4ui(GLint location, GLuint v0, GLuint v1, GLuint v2, GLuint v3);
void rglUniform2uiv(GLint location, GLsizei count, const GLuint *value);
void rglTexCoord2f(GLfloat s, GLfloat t);
void rglVertexAttribIPointer(GLuint index, GLint size, GLenum type, GLsizei stride, const GLvoid *pointer);
void rglVertexAttribLPointer(GLuint index, GLint size, GLenum type, GLsizei stride, const GLvoid *pointer);
void rglClearBufferfv(GLenum buffer, GLint drawBuffer, const GLfloat *value);
void rglClearBufferfi(GLenum buffer, GLint drawBuffer, GLfloat depth, GLint stencil);
void rglTexBuffer(GLenum target, GLenum internalFormat, GLuint buffer);
void rglRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width,
	GLsizei height);
void rglDrawBuffers(GLsizei n, const GLenum *bufs);
void rglTexStorage2DMultisample(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width,
	GLsizei height, GLboolean fixedsamplelocations);
void rglTexStorage2D(GLenum target, GLsizei levels, GLenum internalFormat, GLsizei width, GLsizei height);
void rglDrawRangeElementsBaseVertex(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
	GLvoid *indices, GLint basevertex);
void rglTexImage2DMultisample(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width,
	GLsizei height, GLboolean fixedsamplelocations);
void rglTexImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth,
	GLint border, GLenum format, GLenum type, const GLvoid *data);
void rglCopyImageSubData(GLuint srcName, GLenum srcTarget, GLint srcLevel, GLint srcX, GLint srcY, GLint srcZ,
	GLuint dstName, GLenum dstTarget, GLint dstLevel, GLint dstX, GLint dstY, GLint dstZ, GLsizei srcWidth,
	GLsizei srcHeight, GLsizei srcDepth);
void rglBindVertexArray(GLuint array);
void rglGenVertexArrays(GLsizei n, GLuint *arrays);
void rglDeleteVertexArrays(GLsizei n, const GLuint *arrays);
void rglDeleteSync(GLsync sync);
void rglWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);
void rglBufferStorage(GLenum target, GLsizeiptr size, const GLvoid *data, GLbitfield flags);
void rglTextureView(GLuint texture, GLenum target, GLuint origtexture, GLenum internalformat, GLuint minlevel,
	GLuint numlevels, GLuint minlayer, GLuint numlayers);
void rglFlushMappedBufferRange(GLenum target, GLintptr offset, GLsizeiptr length);
void rglDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, GLvoid *indices, GLint basevertex);
