// The probe behind glCaps: the version text, the optional entry points by
// their names and fallback names, and the feature rules for ES and desktop
// contexts.
#include "renderer/gl/gl_caps.h"

#include <cstddef>
#include <cstring>

#include "renderer/gl/gl_recorder.h"

// Fills the one global record, glCaps, that other GL code reads for versions, flags and optional
// entry points. The probe runs in a fixed order, since later steps read what earlier ones wrote:
// version, profile, entry points, feature flags, texture barrier, uniform block limits. Its
// questions go through a replaceable query table and its name lookups through the loader given to
// gl_caps_init, so the context has to be current by then. Afterwards gl_caps_es31_missing answers
// from the record alone, while gl_caps_has_extension asks the context again on each call.
gl_caps_t glCaps;

// Set by gl_caps_init and used by load; while it is null, lookups give null.
static gl_caps_loader_t caps_loader;

static const GLenum CONTEXT_PROFILE_MASK = 0x9126;
static const GLint CONTEXT_CORE_PROFILE_BIT = 0x1;
static const GLenum NUM_EXTENSIONS = 0x821D;
static const GLenum UNIFORM_BUFFER_OFFSET_ALIGNMENT = 0x8A34;
static const GLenum MAX_UNIFORM_BLOCK_SIZE = 0x8A30;

// These are the recorder's wrappers, not bare GL: each one first runs the calls being held, so the
// answer reflects them, and a query inside a held frame ends the holding for that frame.
static const gl_caps_queries_t context_queries = {glrGetString, glrGetIntegerv, glrGetError};
static gl_caps_queries_t queries = context_queries;

void gl_caps_set_queries(const gl_caps_queries_t *replacement) {
	// The table is copied, so the caller's struct may go away afterwards. A replacement stays in
	// force across gl_caps_init until null is passed.
	queries = replacement ? *replacement : context_queries;
}

// Reads errors until none is left. A lost context may keep answering with an
// error, so the drain stops after a bounded number.
static void drain_errors(void) {
	for (int i = 0; i < 64 && queries.getError() != GL_NO_ERROR; i++) {
	}
}

// ------------------------------------------------------------------ version

static const char *parse_number(const char *s, int *out) {
	// Without a leading digit the result is 0 and the returned pointer is the one passed in.
	int value = 0;
	while (*s >= '0' && *s <= '9') {
		value = value * 10 + (*s - '0');
		s++;
	}
	*out = value;
	return s;
}

// Desktop text begins with the number, so "4.6.0" gives 4 and 6. Null text leaves the version at
// 0.0 and the context counted as desktop.
static void parse_version(const char *text) {
	if (!text) {
		return;
	}
	const char *s = text;
	if (const char *es = strstr(text, "OpenGL ES")) {
		glCaps.is_gles = 1;
		// Nine is the length of "OpenGL ES". The loop then passes over whatever stands before the
		// number: for "OpenGL ES 3.2" it skips the space and stops at the 3.
		s = es + 9;
		while (*s && (*s < '0' || *s > '9')) {
			s++;
		}
	}
	s = parse_number(s, &glCaps.major);
	// With no dot, minor keeps the 0 that gl_caps_init wrote.
	if (*s == '.') {
		parse_number(s + 1, &glCaps.minor);
	}
}

static bool at_least(int major, int minor) {
	// The minor number counts only when the majors are equal: 4.1 satisfies (3, 2), while 3.1 does
	// not.
	return glCaps.major > major || (glCaps.major == major && glCaps.minor >= minor);
}

// ---------------------------------------------------------- entry points

struct entry_point_t {
	size_t slot;            // offset of the slot in gl_caps_t
	const char *names[3];   // tried in order while the lookup answers null
};

#define SLOT(name) offsetof(gl_caps_t, name)

// In slot order; glTextureBarrier follows its own rule.
static const entry_point_t entry_points[] = {
	{SLOT(glMapBufferRange), {"glMapBufferRange", "glMapBufferRangeEXT"}},
	{SLOT(glFlushMappedBufferRange), {"glFlushMappedBufferRange", "glFlushMappedBufferRangeEXT"}},
	{SLOT(glUnmapBuffer), {"glUnmapBuffer", "glUnmapBufferOES"}},
	{SLOT(glBufferStorage), {"glBufferStorage", "glBufferStorageEXT"}},
	{SLOT(glCopyBufferSubData), {"glCopyBufferSubData"}},
	{SLOT(glFenceSync), {"glFenceSync", "glFenceSyncAPPLE"}},
	{SLOT(glClientWaitSync), {"glClientWaitSync", "glClientWaitSyncAPPLE"}},
	{SLOT(glDeleteSync), {"glDeleteSync", "glDeleteSyncAPPLE"}},
	{SLOT(glDrawElementsBaseVertex),
		{"glDrawElementsBaseVertex", "glDrawElementsBaseVertexOES", "glDrawElementsBaseVertexEXT"}},
	{SLOT(glBindBufferRange), {"glBindBufferRange"}},
	{SLOT(glBindBufferBase), {"glBindBufferBase"}},
	{SLOT(glGetUniformBlockIndex), {"glGetUniformBlockIndex"}},
	{SLOT(glUniformBlockBinding), {"glUniformBlockBinding"}},
	{SLOT(glGetActiveUniformBlockiv), {"glGetActiveUniformBlockiv"}},
	{SLOT(glGetUniformIndices), {"glGetUniformIndices"}},
	{SLOT(glGetActiveUniformsiv), {"glGetActiveUniformsiv"}},
	{SLOT(glGetProgramBinary), {"glGetProgramBinary", "glGetProgramBinaryOES"}},
	{SLOT(glProgramBinary), {"glProgramBinary", "glProgramBinaryOES"}},
	{SLOT(glProgramParameteri), {"glProgramParameteri"}},
	{SLOT(glTexStorage2D), {"glTexStorage2D", "glTexStorage2DEXT"}},
	{SLOT(glGenVertexArrays), {"glGenVertexArrays", "glGenVertexArraysOES"}},
	{SLOT(glBindVertexArray), {"glBindVertexArray", "glBindVertexArrayOES"}},
	{SLOT(glDeleteVertexArrays), {"glDeleteVertexArrays", "glDeleteVertexArraysOES"}},
	{SLOT(glGetStringi), {"glGetStringi"}},
	{SLOT(glBlitFramebuffer), {"glBlitFramebuffer"}},
	{SLOT(glMultiDrawElementsIndirect), {"glMultiDrawElementsIndirect", "glMultiDrawElementsIndirectEXT"}},
	{SLOT(glGetTextureHandleARB), {"glGetTextureHandleARB"}},
	{SLOT(glGetTextureSamplerHandleARB), {"glGetTextureSamplerHandleARB"}},
	{SLOT(glMakeTextureHandleResidentARB), {"glMakeTextureHandleResidentARB"}},
	{SLOT(glMakeTextureHandleNonResidentARB), {"glMakeTextureHandleNonResidentARB"}},
	{SLOT(glBindBufferBaseNV), {"glBindBufferBaseNV"}},
	{SLOT(glProgramBufferParametersfvNV), {"glProgramBufferParametersfvNV"}},
	{SLOT(glProgramEnvParameters4fvEXT), {"glProgramEnvParameters4fvEXT"}},
	{SLOT(glProgramEnvParameterI4uiNV), {"glProgramEnvParameterI4uiNV"}},
	{SLOT(glMakeBufferResidentNV), {"glMakeBufferResidentNV"}},
	{SLOT(glGetBufferParameterui64vNV), {"glGetBufferParameterui64vNV"}},
	{SLOT(glVertexAttribIPointer), {"glVertexAttribIPointer", "glVertexAttribIPointerEXT"}},
	{SLOT(glVertexAttribDivisor), {"glVertexAttribDivisor", "glVertexAttribDivisorARB"}},
	{SLOT(glTransformFeedbackAttribsNV), {"glTransformFeedbackAttribsNV"}},
	{SLOT(glBeginTransformFeedback), {"glBeginTransformFeedback", "glBeginTransformFeedbackNV"}},
	{SLOT(glEndTransformFeedback), {"glEndTransformFeedback", "glEndTransformFeedbackNV"}},
	{SLOT(glGenTransformFeedbacks), {"glGenTransformFeedbacks", "glGenTransformFeedbacksNV"}},
	{SLOT(glBindTransformFeedback), {"glBindTransformFeedback", "glBindTransformFeedbackNV"}},
	{SLOT(glDrawTransformFeedback), {"glDrawTransformFeedback", "glDrawTransformFeedbackNV"}},
	{SLOT(glMemoryBarrier), {"glMemoryBarrierEXT", "glMemoryBarrier"}},
	{SLOT(glGenQueries), {"glGenQueries", "glGenQueriesARB", "glGenQueriesEXT"}},
	{SLOT(glBeginQuery), {"glBeginQuery", "glBeginQueryARB", "glBeginQueryEXT"}},
	{SLOT(glEndQuery), {"glEndQuery", "glEndQueryARB", "glEndQueryEXT"}},
	{SLOT(glGetQueryObjectuiv), {"glGetQueryObjectuiv", "glGetQueryObjectuivARB", "glGetQueryObjectuivEXT"}},
};

static gl_caps_proc_t load(const char *name) {
	return caps_loader && name ? caps_loader(name) : nullptr;
}

// The slots have differing function pointer types, so the pointer's bytes are copied to the slot's
// offset instead of being assigned. The offset must come from SLOT on a function pointer member,
// or other fields are overwritten.
static void store(size_t slot, gl_caps_proc_t proc) {
	memcpy(reinterpret_cast<char *>(&glCaps) + slot, &proc, sizeof(proc));
}

static void fetch_entry_points(void) {
	for (const entry_point_t &e : entry_points) {
		gl_caps_proc_t proc = nullptr;
		// The first name that resolves wins. Rows with fewer than three names are filled up with
		// nulls, which end the loop; glBindBufferRange, for example, has a single try.
		for (int i = 0; i < 3 && !proc && e.names[i]; i++) {
			proc = load(e.names[i]);
		}
		// Null is stored too, so a slot says plainly that nothing was found.
		store(e.slot, proc);
	}
}

// -------------------------------------------------------------- features

static bool ext(const char *name) {
	return gl_caps_has_extension(name) != 0;
}

// Whether the desktop context keeps the fixed-function (compatibility) profile.
static bool compatibility(void) {
	// The profile is read from desktop 3.2 on, so an older desktop context counts as compatible.
	return !glCaps.is_gles && !glCaps.core_profile;
}

// A loader may hand out a pointer for a function the context does not support, so a flag needs
// both its entry points and a version or extension. The order of the assignments matters: later
// rules read flags set further up.
static void set_features(void) {
	gl_caps_t &c = glCaps;
	const bool es = c.is_gles != 0;

	// The extension belongs to the desktop branch of the conditional only; an ES context needs
	// 3.0.
	c.has_map_buffer_range = c.glMapBufferRange && c.glFlushMappedBufferRange && c.glUnmapBuffer &&
		(es ? at_least(3, 0) : at_least(3, 0) || ext("GL_ARB_map_buffer_range"));
	// Here the parentheses close before the extension test, so the extension is enough on ES as
	// well.
	c.has_sync = c.glFenceSync && c.glClientWaitSync && c.glDeleteSync &&
		((es ? at_least(3, 0) : at_least(3, 2)) || ext("GL_ARB_sync"));
	// No ES version is enough by itself; an ES context needs one of the extensions.
	// has_map_buffer_range must already be set.
	c.has_buffer_storage = c.glBufferStorage && c.has_map_buffer_range &&
		((!es && at_least(4, 4)) || ext("GL_ARB_buffer_storage") || ext("GL_EXT_buffer_storage"));
	c.has_copy_buffer = c.glCopyBufferSubData && ((es ? at_least(3, 0) : at_least(3, 1)) || ext("GL_ARB_copy_buffer"));
	c.has_base_vertex = c.glDrawElementsBaseVertex &&
		(at_least(3, 2) || ext("GL_ARB_draw_elements_base_vertex") || ext("GL_OES_draw_elements_base_vertex") ||
			ext("GL_EXT_draw_elements_base_vertex"));
	c.has_ubo = c.glGetUniformBlockIndex && c.glUniformBlockBinding && c.glGetActiveUniformBlockiv &&
		c.glGetUniformIndices && c.glGetActiveUniformsiv && c.glBindBufferBase && c.glBindBufferRange &&
		((es ? at_least(3, 0) : at_least(3, 1)) || ext("GL_ARB_uniform_buffer_object"));
	c.has_program_binary = c.glGetProgramBinary && c.glProgramBinary && c.glProgramParameteri &&
		(es ? at_least(3, 0) : at_least(4, 1) || ext("GL_ARB_get_program_binary"));
	c.has_texture_storage = c.glTexStorage2D && (es ? at_least(3, 0) : at_least(4, 2) || ext("GL_ARB_texture_storage"));
	c.has_vao = c.glGenVertexArrays && c.glBindVertexArray && c.glDeleteVertexArrays &&
		(at_least(3, 0) || ext("GL_ARB_vertex_array_object") || ext("GL_OES_vertex_array_object"));
	c.has_blit = c.glBlitFramebuffer && at_least(3, 0);
	c.has_occlusion_query = c.glGenQueries && c.glBeginQuery && c.glEndQuery && c.glGetQueryObjectuiv &&
		(es ? at_least(3, 0) : at_least(1, 5) || ext("GL_ARB_occlusion_query"));
	if (es) {
		// The flags below keep the 0 from gl_caps_init's memset.
		return;  // the remaining features exist on desktop contexts only
	}

	// Below 4.6 the draw parameters extension is required as well: a 4.5 context without
	// GL_ARB_shader_draw_parameters stays off.
	c.has_multi_draw_indirect = c.glMultiDrawElementsIndirect &&
		(at_least(4, 6) ||
			((at_least(4, 3) || ext("GL_ARB_multi_draw_indirect")) && ext("GL_ARB_shader_draw_parameters")));
	c.has_bindless_texture = c.glGetTextureHandleARB && c.glGetTextureSamplerHandleARB &&
		c.glMakeTextureHandleResidentARB && c.glMakeTextureHandleNonResidentARB && ext("GL_ARB_bindless_texture");
	c.has_gpu_program_parameters =
		c.glProgramEnvParameters4fvEXT && compatibility() && ext("GL_EXT_gpu_program_parameters");
	const bool nvParameterEntries = c.glBindBufferBaseNV && c.glProgramBufferParametersfvNV;
	c.has_nv_parameter_buffer =
		nvParameterEntries && compatibility() && ext("GL_NV_gpu_program4") && ext("GL_NV_parameter_buffer_object");
	c.has_nv_gpu_program5 = nvParameterEntries && c.has_nv_parameter_buffer && ext("GL_NV_gpu_program5");
	// This inherits the compatibility profile requirement through has_nv_gpu_program5 and
	// has_nv_parameter_buffer, so a core context never gets it, nor the transform feedback flag
	// that builds on it.
	c.has_nv_shader_buffer_load = c.glProgramEnvParameterI4uiNV && c.glMakeBufferResidentNV &&
		c.glGetBufferParameterui64vNV && c.glVertexAttribIPointer && c.glVertexAttribDivisor &&
		c.has_multi_draw_indirect && c.has_buffer_storage && c.has_nv_gpu_program5 && c.has_sync &&
		c.has_base_vertex && (at_least(4, 2) || ext("GL_ARB_base_instance")) && ext("GL_NV_shader_buffer_load");
	c.has_nv_transform_feedback = c.glBindBufferRange && c.glTransformFeedbackAttribsNV &&
		c.glBeginTransformFeedback && c.glEndTransformFeedback && c.glGenTransformFeedbacks &&
		c.glBindTransformFeedback && c.glDrawTransformFeedback && c.glMemoryBarrier &&
		c.has_nv_shader_buffer_load && ext("GL_NV_geometry_program4") && ext("GL_NV_shader_buffer_store") &&
		ext("GL_NV_transform_feedback") &&
		(at_least(4, 0) || ext("GL_ARB_transform_feedback2") || ext("GL_NV_transform_feedback2"));
}

// The texture barrier exists on desktop contexts only, under the core name or
// the NV extension's.
static void fetch_texture_barrier(void) {
	if (glCaps.is_gles) {
		return;
	}
	gl_caps_proc_t proc = nullptr;
	// Only one name is looked up. If the first branch is taken and the loader finds nothing, the
	// NV name is not tried.
	if (at_least(4, 5) || ext("GL_ARB_texture_barrier")) {
		proc = load("glTextureBarrier");
	} else if (ext("GL_NV_texture_barrier")) {
		proc = load("glTextureBarrierNV");
	}
	store(SLOT(glTextureBarrier), proc);
	glCaps.has_texture_barrier = proc != nullptr;
}

static void read_uniform_block_limits(void) {
	// Without uniform buffers these enums may be unknown to the context, so the defaults stand.
	if (!glCaps.has_ubo) {
		return;
	}
	GLint value = 0;
	queries.getIntegerv(UNIFORM_BUFFER_OFFSET_ALIGNMENT, &value);
	// A failed query leaves value at 0, and the default from gl_caps_init stays.
	if (value > 0) {
		glCaps.ubo_alignment = value;
	}
	// Cleared again so that a failed second query cannot pass the alignment off as the block size.
	value = 0;
	queries.getIntegerv(MAX_UNIFORM_BLOCK_SIZE, &value);
	if (value > 0) {
		glCaps.max_ubo_size = value;
	}
}

// ------------------------------------------------------------- interface

void gl_caps_init(gl_caps_loader_t loader) {
	// Clears what an earlier probe found; the steps below write only what they find and rely on
	// zeros elsewhere.
	memset(&glCaps, 0, sizeof(glCaps));
	glCaps.ubo_alignment = 256;
	glCaps.max_ubo_size = 16384;
	caps_loader = loader;

	parse_version(reinterpret_cast<const char *>(queries.getString(GL_VERSION)));
	store(SLOT(glGetStringi), load("glGetStringi"));
	// The profile mask exists from desktop 3.2 on. If the query fails, mask stays 0 and the
	// context counts as compatible.
	if (!glCaps.is_gles && at_least(3, 2)) {
		GLint mask = 0;
		queries.getIntegerv(CONTEXT_PROFILE_MASK, &mask);
		glCaps.core_profile = (mask & CONTEXT_CORE_PROFILE_BIT) != 0;
		drain_errors();
	}

	// Flags need the pointers and version, the barrier's extension test needs the glGetStringi
	// slot, and the limits need has_ubo.
	fetch_entry_points();
	set_features();
	fetch_texture_barrier();
	read_uniform_block_limits();
	// Errors raised by the probe must not surface at a later glGetError elsewhere.
	drain_errors();
}

// Whether name occurs in the space-separated list as a whole word.
static bool in_list(const char *list, const char *name) {
	const size_t length = strlen(name);
	// An empty name would match at every position, so it counts as absent.
	if (!list || !length) {
		return false;
	}
	// A hit inside a longer name does not end the search. For "GL_EXT_texture" in
	// "GL_EXT_texture3D GL_EXT_texture", the first hit is followed by 3 and rejected, and the
	// second matches.
	for (const char *at = strstr(list, name); at; at = strstr(at + 1, name)) {
		// The test against list comes first, so at[-1] is never read before the start of the text.
		const bool starts = at == list || at[-1] == ' ';
		const bool ends = at[length] == ' ' || at[length] == '\0';
		if (starts && ends) {
			return true;
		}
	}
	return false;
}

int gl_caps_has_extension(const char *name) {
	if (!name) {
		return 0;
	}
	// Core profiles have no single extension string, so from 3.0 on the names are read by index;
	// older contexts, or a missing glGetStringi, use the string.
	if (glCaps.major >= 3 && glCaps.glGetStringi) {
		GLint count = 0;
		queries.getIntegerv(NUM_EXTENSIONS, &count);
		for (GLint i = 0; i < count; i++) {
			// This goes through the glCaps slot tested above, not the query table, so a test that
			// plays a 3.x context supplies glGetStringi through its loader.
			const char *e = reinterpret_cast<const char *>(glrGetStringi(GL_EXTENSIONS, GLuint(i)));
			if (e && !strcmp(e, name)) {
				return 1;
			}
		}
		return 0;
	}
	return in_list(reinterpret_cast<const char *>(queries.getString(GL_EXTENSIONS)), name) ? 1 : 0;
}

// The version is checked first, so a desktop 4.2 context reports "an OpenGL 4.3 context" whatever
// else it lacks. The texts are literals and must not be freed.
const char *gl_caps_es31_missing(void) {
	if (glCaps.is_gles && !at_least(3, 1)) {
		return "an OpenGL ES 3.1 context";
	}
	if (!glCaps.is_gles && !at_least(4, 3)) {
		return "an OpenGL 4.3 context";
	}
	// A sufficient version does not settle the features, since their flags also need the entry
	// points to have been found.
	if (!glCaps.has_sync) {
		return "fences";
	}
	if (!glCaps.has_map_buffer_range) {
		return "mapped buffer ranges";
	}
	if (!glCaps.has_ubo) {
		return "uniform buffers";
	}
	if (!glCaps.has_copy_buffer) {
		return "buffer copies";
	}
	return nullptr;
}
