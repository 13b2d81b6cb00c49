// The GL capability table: what the current context offers beyond OpenGL ES 2.
// The context is probed once after the frontend has made it current; the
// optional entry points are fetched by name through a get-proc-address
// function, and one flag per feature says whether the renderer may use it.
// Plain functions over one file-static record; nothing here fails.
#pragma once

#include <GLES3/gl3.h>

// An entry point as a get-proc-address function hands it out.
typedef void (*gl_caps_proc_t)(void);
// Name to entry point, null when the context has no such function.
typedef gl_caps_proc_t (*gl_caps_loader_t)(const char *name);

struct gl_caps_t {
	// Optional entry points, null when not found.
	void *(GL_APIENTRY *glMapBufferRange)(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access);
	void(GL_APIENTRY *glFlushMappedBufferRange)(GLenum target, GLintptr offset, GLsizeiptr length);
	GLboolean(GL_APIENTRY *glUnmapBuffer)(GLenum target);
	void(GL_APIENTRY *glBufferStorage)(GLenum target, GLsizeiptr size, const void *data, GLbitfield flags);
	void(GL_APIENTRY *glCopyBufferSubData)(GLenum readTarget, GLenum writeTarget, GLintptr readOffset,
		GLintptr writeOffset, GLsizeiptr size);
	GLsync(GL_APIENTRY *glFenceSync)(GLenum condition, GLbitfield flags);
	GLenum(GL_APIENTRY *glClientWaitSync)(GLsync sync, GLbitfield flags, GLuint64 timeout);
	void(GL_APIENTRY *glDeleteSync)(GLsync sync);
	void(GL_APIENTRY *glDrawElementsBaseVertex)(GLenum mode, GLsizei count, GLenum type, const void *indices,
		GLint basevertex);
	void(GL_APIENTRY *glBindBufferRange)(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size);
	void(GL_APIENTRY *glBindBufferBase)(GLenum target, GLuint index, GLuint buffer);
	GLuint(GL_APIENTRY *glGetUniformBlockIndex)(GLuint program, const GLchar *uniformBlockName);
	void(GL_APIENTRY *glUniformBlockBinding)(GLuint program, GLuint uniformBlockIndex, GLuint uniformBlockBinding);
	void(GL_APIENTRY *glGetActiveUniformBlockiv)(GLuint program, GLuint uniformBlockIndex, GLenum pname,
		GLint *params);
	void(GL_APIENTRY *glGetUniformIndices)(GLuint program, GLsizei uniformCount, const GLchar *const *uniformNames,
		GLuint *uniformIndices);
	void(GL_APIENTRY *glGetActiveUniformsiv)(GLuint program, GLsizei uniformCount, const GLuint *uniformIndices,
		GLenum pname, GLint *params);
	void(GL_APIENTRY *glGetProgramBinary)(GLuint program, GLsizei bufSize, GLsizei *length, GLenum *binaryFormat,
		void *binary);
	void(GL_APIENTRY *glProgramBinary)(GLuint program, GLenum binaryFormat, const void *binary, GLsizei length);
	void(GL_APIENTRY *glProgramParameteri)(GLuint program, GLenum pname, GLint value);
	void(GL_APIENTRY *glTexStorage2D)(GLenum target, GLsizei levels, GLenum internalformat, GLsizei width,
		GLsizei height);
	void(GL_APIENTRY *glGenVertexArrays)(GLsizei n, GLuint *arrays);
	void(GL_APIENTRY *glBindVertexArray)(GLuint array);
	void(GL_APIENTRY *glDeleteVertexArrays)(GLsizei n, const GLuint *arrays);
	const GLubyte *(GL_APIENTRY *glGetStringi)(GLenum name, GLuint index);
	void(GL_APIENTRY *glBlitFramebuffer)(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0,
		GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter);
	void(GL_APIENTRY *glMultiDrawElementsIndirect)(GLenum mode, GLenum type, const void *indirect,
		GLsizei drawcount, GLsizei stride);
	GLuint64(GL_APIENTRY *glGetTextureHandleARB)(GLuint texture);
	GLuint64(GL_APIENTRY *glGetTextureSamplerHandleARB)(GLuint texture, GLuint sampler);
	void(GL_APIENTRY *glMakeTextureHandleResidentARB)(GLuint64 handle);
	void(GL_APIENTRY *glMakeTextureHandleNonResidentARB)(GLuint64 handle);
	void(GL_APIENTRY *glBindBufferBaseNV)(GLenum target, GLuint index, GLuint buffer);
	void(GL_APIENTRY *glProgramBufferParametersfvNV)(GLenum target, GLuint bindingIndex, GLuint wordIndex,
		GLsizei count, const GLfloat *params);
	void(GL_APIENTRY *glProgramEnvParameters4fvEXT)(GLenum target, GLuint index, GLsizei count,
		const GLfloat *params);
	void(GL_APIENTRY *glProgramEnvParameterI4uiNV)(GLenum target, GLuint index, GLuint x, GLuint y, GLuint z,
		GLuint w);
	void(GL_APIENTRY *glMakeBufferResidentNV)(GLenum target, GLenum access);
	void(GL_APIENTRY *glGetBufferParameterui64vNV)(GLenum target, GLenum pname, GLuint64 *params);
	void(GL_APIENTRY *glVertexAttribIPointer)(GLuint index, GLint size, GLenum type, GLsizei stride,
		const void *pointer);
	void(GL_APIENTRY *glVertexAttribDivisor)(GLuint index, GLuint divisor);
	void(GL_APIENTRY *glTransformFeedbackAttribsNV)(GLsizei count, const GLint *attribs, GLenum bufferMode);
	void(GL_APIENTRY *glBeginTransformFeedback)(GLenum primitiveMode);
	void(GL_APIENTRY *glEndTransformFeedback)(void);
	void(GL_APIENTRY *glGenTransformFeedbacks)(GLsizei n, GLuint *ids);
	void(GL_APIENTRY *glBindTransformFeedback)(GLenum target, GLuint id);
	void(GL_APIENTRY *glDrawTransformFeedback)(GLenum mode, GLuint id);
	void(GL_APIENTRY *glMemoryBarrier)(GLbitfield barriers);
	void(GL_APIENTRY *glGenQueries)(GLsizei n, GLuint *ids);
	void(GL_APIENTRY *glBeginQuery)(GLenum target, GLuint id);
	void(GL_APIENTRY *glEndQuery)(GLenum target);
	void(GL_APIENTRY *glGetQueryObjectuiv)(GLuint id, GLenum pname, GLuint *params);
	void(GL_APIENTRY *glTextureBarrier)(void);

	int major, minor;    // the context's version
	int ubo_alignment;   // uniform buffer offset alignment, 256 unless the context says
	int max_ubo_size;    // largest uniform block in bytes, 16384 unless the context says

	unsigned char is_gles;
	unsigned char core_profile;
	unsigned char has_map_buffer_range;
	unsigned char has_buffer_storage;
	unsigned char has_sync;
	unsigned char has_copy_buffer;
	unsigned char has_base_vertex;
	unsigned char has_ubo;
	unsigned char has_program_binary;
	unsigned char has_texture_storage;
	unsigned char has_vao;
	unsigned char has_blit;
	unsigned char has_multi_draw_indirect;
	unsigned char has_bindless_texture;
	unsigned char has_gpu_program_parameters;
	unsigned char has_nv_parameter_buffer;
	unsigned char has_nv_gpu_program5;
	unsigned char has_nv_shader_buffer_load;
	unsigned char has_nv_transform_feedback;
	unsigned char has_occlusion_query;
	unsigned char has_texture_barrier;
};

extern gl_caps_t glCaps;

// Probes the context current now and rebuilds glCaps. With a null loader every
// entry point stays null and every feature that needs one is off.
void gl_caps_init(gl_caps_loader_t loader);
// 1 when the context advertises the extension, else 0 (also for null).
int gl_caps_has_extension(const char *name);
// Null when the renderer's ES 3.1 path can run, else a short text naming the
// first missing requirement.
const char *gl_caps_es31_missing(void);

// The GL queries the probe makes. They are the context's own functions; a test
// may put others in their place to play a context it cannot create (null puts
// the context's back).
struct gl_caps_queries_t {
	const GLubyte *(GL_APIENTRY *getString)(GLenum name);
	void(GL_APIENTRY *getIntegerv)(GLenum pname, GLint *data);
	GLenum(GL_APIENTRY *getError)(void);
};
void gl_caps_set_queries(const gl_caps_queries_t *queries);
