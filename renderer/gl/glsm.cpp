// The state manager's record of GL state, its commands and the rgl wrappers.
#include "renderer/gl/glsm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "renderer/gl/rglgen_symbols.h"
#include "renderer/gl/gl_recorder.h"

// Capabilities of desktop GL that the record can name; an ES context refuses them.
static const GLenum GL_FOG_CAP = 0x0B60;
static const GLenum GL_ALPHA_TEST_CAP = 0x0BC0;
// Attribute indices 0 to 7 are recorded. Higher ones still reach GL through the wrappers, but
// state_bind does not restore them and state_unbind does not disable them.
static const int MAX_ATTRIBS = 8;

// One vertex attribute as last told to the wrappers. The pointer and the enabled flag are recorded
// apart, since GL lets either be set first.
struct glsm_attrib_t {
	// False until rglVertexAttribPointer fills the fields below, which keeps state_bind from
	// sending a size of 0.
	bool pointerRecorded;
	GLint size;
	GLenum type;
	GLboolean normalized;
	GLsizei stride;
	// Kept as given and not copied: a byte offset when buffer is non-zero, otherwise an address in
	// the caller's memory that must stay valid for as long as it may be replayed.
	const GLvoid *pointer;
	GLuint buffer;  // the array buffer bound when the pointer was recorded
	bool enabled;
};

// What state_bind replays after other code has used the context. A group with a used flag is
// replayed once its wrapper has been called; the clear colour, viewport, program, array buffer and
// texture names have no flag and are sent regardless.
struct glsm_state_t {
	GLuint *bind_textures;  // one name per unit, glsm_max_textures of them
	glsm_attrib_t vertex_attrib[MAX_ATTRIBS];
	struct { GLenum pname; GLint param; } pixelstore;
	struct { GLfloat r, g, b, a; } clear_color;
	struct { bool used; GLint x, y; GLsizei w, h; } scissor;
	struct { GLint x, y; GLsizei w, h; } viewport;
	struct { bool used; GLenum sfactor, dfactor; } blendfunc;
	struct { bool used; GLenum srcRGB, dstRGB, srcAlpha, dstAlpha; } blendfunc_separate;
	struct { bool used; GLboolean r, g, b, a; } colormask;
	struct { bool used; double depth; } cleardepth;
	struct { bool used; GLenum func; } depthfunc;
	struct { bool used; double zNear, zFar; } depthrange;
	struct { bool used; GLfloat factor, units; } polygonoffset;
	struct { bool used; GLenum func; GLint ref; GLuint mask; } stencilfunc;
	struct { bool used; GLenum sfail, dpfail, dppass; } stencilop;
	struct { bool used; GLenum mode; } frontface;
	struct { bool used; GLenum mode; } cullface;
	struct { bool used; GLuint mask; } stencilmask;
	struct { bool used; GLboolean mask; } depthmask;
	GLuint framebuf;
	GLuint array_buffer;
	GLuint program;
	GLenum active_texture;  // counted from 0
	// Indexed by the small capability number that rglEnable takes, not by the GL enum;
	// cap_translate holds the enum for the same index.
	bool cap_state[SGL_CAP_MAX];
	GLenum cap_translate[SGL_CAP_MAX];
};

// Static storage starts as zero bytes, so before the first set-up the used flags are false and
// bind_textures is null, which free accepts.
static glsm_state_t gl_state;
// How many entries of bind_textures may be used. It is 0 while there is no array, and that alone
// stops the loops and wrappers from indexing it.
static int glsm_max_textures;
// The engine samples at most this many units; bind and unbind walk those and
// any unit above them the wrappers were told of, not every unit GL has.
static const int GLSM_ENGINE_TEXTURE_UNITS = 8;
// One more than the highest valid unit chosen through rglActiveTexture since the last set-up.
static int glsm_units_touched;

// Takes the larger of the engine's 8 units and the touched count, capped by what GL offers. With
// 32 units and none touched it gives 8, with 12 touched it gives 12, and with only 4 units it
// gives 4. After a context destroy it gives 0.
static int units_in_use(void) {
	const int used = glsm_units_touched > GLSM_ENGINE_TEXTURE_UNITS ? glsm_units_touched : GLSM_ENGINE_TEXTURE_UNITS;
	return used < glsm_max_textures ? used : glsm_max_textures;
}
// Read from the frontend in state_setup and bound by state_bind, so a changed framebuffer name
// takes effect only after another set-up.
static GLuint default_framebuffer;

// The frontend's context functions, where the host's request holds them.
static const glsmFramebuffer_t no_framebuffer = nullptr;
static const glsmProcAddress_t no_proc_address = nullptr;
// A pointer to the host's function pointer, read anew at each use, so the host may fill its field
// after the init command. Starting at a null constant makes the dereference valid before any init.
static const glsmFramebuffer_t *current_framebuffer = &no_framebuffer;
static const glsmProcAddress_t *proc_address = &no_proc_address;

// Without a frontend function the answer is 0, which is GL's name for the default framebuffer.
uintptr_t glsm_get_current_framebuffer(void) {
	return *current_framebuffer ? (*current_framebuffer)() : 0;
}

// ------------------------------------------------------------ symbols

void rglgen_resolve_symbols_custom(glsmProcAddress_t proc, const rglgen_sym_map *map) {
	// A null argument leaves all the pointers in the table as they were.
	if (!proc || !map) {
		return;
	}
	// The table has no count; an entry with a null sym ends it.
	for (; map->sym; map++) {
		const GLExtension_t func = proc(map->sym);
		// Copies the bits of the function pointer into the slot, which avoids a cast between
		// unrelated pointer types. The slot must be as large as a function pointer. Whatever proc
		// returned replaces the old value, even if that is null.
		memcpy(map->ptr, &func, sizeof(func));
	}
}

void rglgen_resolve_symbols(glsmProcAddress_t proc) {
	rglgen_resolve_symbols_custom(proc, rglgen_symbol_map);
}

// ------------------------------------------------------------ commands

static void state_setup(void) {
	// The position in this list is the number callers pass to rglEnable and rglDisable: 0 is the
	// depth test, 1 blending, 6 the scissor test. Reordering it changes what those numbers switch.
	static const GLenum names[8] = {GL_DEPTH_TEST, GL_BLEND, GL_POLYGON_OFFSET_FILL, GL_FOG_CAP, GL_CULL_FACE,
		GL_ALPHA_TEST_CAP, GL_SCISSOR_TEST, GL_STENCIL_TEST};
	for (int i = 0; i < 8; i++) {
		gl_state.cap_translate[i] = names[i];
	}
	// Old pointers may refer to buffers of an earlier context, so they are marked as not recorded
	// rather than replayed.
	for (glsm_attrib_t &a : gl_state.vertex_attrib) {
		a.enabled = false;
		a.pointerRecorded = false;
	}

	// Stays 0 if the query fails, since GL then writes nothing; the record then covers no units.
	// The query needs a current context.
	GLint units = 0;
	glrGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
	glsm_max_textures = units > 0 ? units : 0;
	glsm_units_touched = 0;
	// a set-up without a destroy in between must not leak the previous array
	free(gl_state.bind_textures);
	// Zeroed memory means texture 0 on each unit. At least one element is requested because calloc
	// may return null for a size of 0, which would look like a lack of memory.
	gl_state.bind_textures = static_cast<GLuint *>(calloc(size_t(glsm_max_textures > 0 ? glsm_max_textures : 1),
		sizeof(GLuint)));
	// With a count of 0, units_in_use returns 0 and rglBindTexture skips its record, so the null
	// array is not touched.
	if (!gl_state.bind_textures) {
		glsm_max_textures = 0;
	}

	default_framebuffer = GLuint(glsm_get_current_framebuffer());
	gl_state.framebuf = default_framebuffer;

	// These are GL's own initial values, so the record agrees with a fresh context before a
	// wrapper has been called.
	gl_state.cullface.mode = GL_BACK;
	gl_state.frontface.mode = GL_CCW;
	gl_state.colormask.r = gl_state.colormask.g = gl_state.colormask.b = gl_state.colormask.a = GL_TRUE;
	gl_state.depthfunc.func = GL_LESS;
	gl_state.blendfunc_separate.srcRGB = GL_ONE;
	gl_state.blendfunc_separate.dstRGB = GL_ZERO;
	gl_state.blendfunc_separate.srcAlpha = GL_ONE;
	gl_state.blendfunc_separate.dstAlpha = GL_ZERO;
	// Only these four flags are cleared. The other flags, the capabilities, the program and the
	// viewport carry over from before a repeated set-up.
	gl_state.depthfunc.used = false;
	gl_state.blendfunc_separate.used = false;
	gl_state.polygonoffset.used = false;
	gl_state.colormask.used = false;
}

static void state_bind(void) {
	// Must come before the attribute loop, because glVertexAttribPointer ties a pointer to the
	// array buffer bound at that moment.
	glrBindBuffer(GL_ARRAY_BUFFER, gl_state.array_buffer);
	for (GLuint i = 0; i < MAX_ATTRIBS; i++) {
		const glsm_attrib_t &a = gl_state.vertex_attrib[i];
		if (a.enabled) {
			glrEnableVertexAttribArray(i);
		} else {
			glrDisableVertexAttribArray(i);
		}
		// A pointer recorded with another buffer is skipped, as sending it now would tie it to the
		// wrong one. If attribute 0 was recorded with buffer 5 and buffer 7 was bound last,
		// attribute 0 gets its enabled state back but not its pointer.
		if (a.pointerRecorded && a.buffer == gl_state.array_buffer) {
			glrVertexAttribPointer(i, a.size, a.type, a.normalized, a.stride, a.pointer);
		}
	}

	// Drawing resumes in the frontend's framebuffer, not in the one last bound through
	// rglBindFramebuffer. Code that renders to its own target has to bind it again after this.
	glrBindFramebuffer(GL_FRAMEBUFFER, default_framebuffer);

	if (gl_state.blendfunc.used) {
		glrBlendFunc(gl_state.blendfunc.sfactor, gl_state.blendfunc.dfactor);
	}
	// Sent after the plain blend function, so when both have been recorded the separate factors
	// are the ones in force.
	if (gl_state.blendfunc_separate.used) {
		glrBlendFuncSeparate(gl_state.blendfunc_separate.srcRGB, gl_state.blendfunc_separate.dstRGB,
			gl_state.blendfunc_separate.srcAlpha, gl_state.blendfunc_separate.dstAlpha);
	}
	glrClearColor(gl_state.clear_color.r, gl_state.clear_color.g, gl_state.clear_color.b, gl_state.clear_color.a);
	if (gl_state.depthfunc.used) {
		glrDepthFunc(gl_state.depthfunc.func);
	}
	if (gl_state.colormask.used) {
		glrColorMask(gl_state.colormask.r, gl_state.colormask.g, gl_state.colormask.b, gl_state.colormask.a);
	}
	if (gl_state.cullface.used) {
		glrCullFace(gl_state.cullface.mode);
	}
	if (gl_state.depthmask.used) {
		glrDepthMask(gl_state.depthmask.mask);
	}
	if (gl_state.polygonoffset.used) {
		glrPolygonOffset(gl_state.polygonoffset.factor, gl_state.polygonoffset.units);
	}
	if (gl_state.scissor.used) {
		glrScissor(gl_state.scissor.x, gl_state.scissor.y, gl_state.scissor.w, gl_state.scissor.h);
	}

	glrUseProgram(gl_state.program);
	glrViewport(gl_state.viewport.x, gl_state.viewport.y, gl_state.viewport.w, gl_state.viewport.h);

	// Only switches capabilities on. One recorded as off is taken to be off already, which holds
	// after state_unbind for those this record had enabled.
	for (int i = 0; i < SGL_CAP_MAX; i++) {
		if (gl_state.cap_state[i]) {
			glrEnable(gl_state.cap_translate[i]);
		}
	}

	if (gl_state.frontface.used) {
		glrFrontFace(gl_state.frontface.mode);
	}
	if (gl_state.stencilmask.used) {
		glrStencilMask(gl_state.stencilmask.mask);
	}
	if (gl_state.stencilop.used) {
		glrStencilOp(gl_state.stencilop.sfail, gl_state.stencilop.dpfail, gl_state.stencilop.dppass);
	}
	if (gl_state.stencilfunc.used) {
		glrStencilFunc(gl_state.stencilfunc.func, gl_state.stencilfunc.ref, gl_state.stencilfunc.mask);
	}

	// Calls the glr functions directly, since going through rglActiveTexture would overwrite the
	// recorded active unit that is needed after the loop.
	for (int i = 0, n = units_in_use(); i < n; i++) {
		glrActiveTexture(GLenum(GL_TEXTURE0 + i));
		glrBindTexture(GL_TEXTURE_2D, gl_state.bind_textures[i]);
	}
	// The loop leaves its last unit active. This puts back the recorded one, so that a following
	// rglBindTexture reaches the same unit in GL as in the record.
	glrActiveTexture(GL_TEXTURE0 + gl_state.active_texture);
}

static void state_unbind(void) {
	// Turns off what the record has on but leaves cap_state as it is, so the next state_bind
	// enables the same set again.
	for (int i = 0; i < SGL_CAP_MAX; i++) {
		if (gl_state.cap_state[i]) {
			glrDisable(gl_state.cap_translate[i]);
		}
	}

	glrBlendFunc(GL_ONE, GL_ZERO);
	if (gl_state.colormask.used) {
		glrColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	}
	if (gl_state.blendfunc_separate.used) {
		glrBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
	}
	if (gl_state.cullface.used) {
		glrCullFace(GL_BACK);
	}
	if (gl_state.depthmask.used) {
		glrDepthMask(GL_TRUE);
	}
	if (gl_state.polygonoffset.used) {
		glrPolygonOffset(0, 0);
	}

	glrUseProgram(0);
	glrClearColor(0, 0, 0, 0);

	if (gl_state.depthrange.used) {
		// Here the record is reset along with GL, unlike the other groups, whose recorded values
		// survive for the next bind.
		gl_state.depthrange.zNear = 0;
		gl_state.depthrange.zFar = 1;
		glrDepthRangef(0, 1);
	}

	glrStencilMask(1);
	glrFrontFace(GL_CCW);
	if (gl_state.depthfunc.used) {
		glrDepthFunc(GL_LESS);
	}
	if (gl_state.stencilop.used) {
		glrStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
	}
	if (gl_state.stencilfunc.used) {
		glrStencilFunc(GL_ALWAYS, 0, 1);
	}

	// Clears the bindings in GL alone. The names stay in bind_textures, from which state_bind
	// restores them.
	for (int i = 0, n = units_in_use(); i < n; i++) {
		glrActiveTexture(GLenum(GL_TEXTURE0 + i));
		glrBindTexture(GL_TEXTURE_2D, 0);
	}
	glrActiveTexture(GL_TEXTURE0);

	// Disables the recorded range whatever its flags say, so that no array stays enabled for the
	// next user of the context. The enabled flags themselves are kept.
	for (GLuint i = 0; i < MAX_ATTRIBS; i++) {
		glrDisableVertexAttribArray(i);
	}
	glrBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Takes both pointers or neither: an incomplete request returns false and leaves the earlier ones
// in force. They are stored as pointers into the host's data, which must outlive their use here.
static bool context_init(const glsmContextParams_t *params) {
	if (!params || !params->currentFramebuffer || !params->procAddress) {
		return false;
	}
	current_framebuffer = params->currentFramebuffer;
	proc_address = params->procAddress;
	return true;
}

// Context init comes first, as the reset reads the procAddress it stored and the set-up reads its
// currentFramebuffer. Bind and unbind then surround the renderer's use of the context. The data
// argument matters only to context init and the proc address query.
bool glsm_ctl(glsmCtl_t command, void *data) {
	// The cast to int lets plain numbers stand as labels beside the enumerators.
	switch (int(command)) {
	case GLSM_CTL_STATE_SETUP:
		state_setup();
		return true;
	case GLSM_CTL_STATE_BIND:
		state_bind();
		return true;
	case GLSM_CTL_STATE_UNBIND:
		state_unbind();
		return true;
	case GLSM_CTL_STATE_CONTEXT_RESET:
		// If the host's function pointer is still null, nothing is resolved, yet the command
		// reports true.
		rglgen_resolve_symbols(*proc_address);
		return true;
	case GLSM_CTL_STATE_CONTEXT_DESTROY:
		free(gl_state.bind_textures);
		// Clearing the pointer makes a second destroy, or a later set-up, free null instead of the
		// same block twice.
		gl_state.bind_textures = nullptr;
		glsm_max_textures = 0;
		return true;
	case GLSM_CTL_STATE_CONTEXT_INIT:
		return context_init(static_cast<const glsmContextParams_t *>(data));
	// These numbers are refused outright, while other unlisted commands reach the default below
	// and are answered with true.
	case 7:
	case 10:
	case 11:
		return false;
	case GLSM_CTL_PROC_ADDRESS_GET:
		// Here data must point to a glsmProcAddress_t, which receives the function itself and not
		// the address of the host's field.
		if (!*proc_address || !data) {
			return false;
		}
		*static_cast<glsmProcAddress_t *>(data) = *proc_address;
		return true;
	default:
		return true;
	}
}

// ------------------------------------------------------------ recording

void rglBlendFunc(GLenum sfactor, GLenum dfactor) {
	// The wrappers in this section pass their arguments to GL and note the same values. They do
	// not look at GL errors, so a value GL refuses is recorded and replayed all the same.
	gl_state.blendfunc.used = true;
	gl_state.blendfunc.sfactor = sfactor;
	gl_state.blendfunc.dfactor = dfactor;
	glrBlendFunc(sfactor, dfactor);
}

void rglBlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) {
	gl_state.blendfunc_separate.used = true;
	gl_state.blendfunc_separate.srcRGB = srcRGB;
	gl_state.blendfunc_separate.dstRGB = dstRGB;
	gl_state.blendfunc_separate.srcAlpha = srcAlpha;
	gl_state.blendfunc_separate.dstAlpha = dstAlpha;
	glrBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
}

void rglColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
	glrColorMask(red, green, blue, alpha);
	gl_state.colormask.used = true;
	gl_state.colormask.r = red;
	gl_state.colormask.g = green;
	gl_state.colormask.b = blue;
	gl_state.colormask.a = alpha;
}

void rglClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
	glrClearColor(red, green, blue, alpha);
	gl_state.clear_color.r = red;
	gl_state.clear_color.g = green;
	gl_state.clear_color.b = blue;
	gl_state.clear_color.a = alpha;
}

void rglClearDepth(double depth) {
	// OpenGL ES takes this depth as a float, so GL gets the narrowed value while the record keeps
	// the double.
	glrClearDepthf(GLfloat(depth));
	gl_state.cleardepth.used = true;
	gl_state.cleardepth.depth = depth;
}

void rglDepthFunc(GLenum func) {
	gl_state.depthfunc.used = true;
	gl_state.depthfunc.func = func;
	glrDepthFunc(func);
}

void rglDepthMask(GLboolean flag) {
	glrDepthMask(flag);
	gl_state.depthmask.used = true;
	gl_state.depthmask.mask = flag;
}

void rglDepthRange(double zNear, double zFar) {
	// Narrowed to float for GL ES. The used flag set below is what makes state_unbind put the
	// range back to 0 and 1.
	glrDepthRangef(GLfloat(zNear), GLfloat(zFar));
	gl_state.depthrange.used = true;
	gl_state.depthrange.zNear = zNear;
	gl_state.depthrange.zFar = zFar;
}

void rglPolygonOffset(GLfloat factor, GLfloat units) {
	glrPolygonOffset(factor, units);
	gl_state.polygonoffset.used = true;
	gl_state.polygonoffset.factor = factor;
	gl_state.polygonoffset.units = units;
}

void rglStencilFunc(GLenum func, GLint ref, GLuint mask) {
	glrStencilFunc(func, ref, mask);
	gl_state.stencilfunc.used = true;
	gl_state.stencilfunc.func = func;
	gl_state.stencilfunc.ref = ref;
	gl_state.stencilfunc.mask = mask;
}

void rglStencilOp(GLenum sfail, GLenum dpfail, GLenum dppass) {
	glrStencilOp(sfail, dpfail, dppass);
	gl_state.stencilop.used = true;
	gl_state.stencilop.sfail = sfail;
	gl_state.stencilop.dpfail = dpfail;
	gl_state.stencilop.dppass = dppass;
}

void rglStencilMask(GLuint mask) {
	glrStencilMask(mask);
	gl_state.stencilmask.used = true;
	gl_state.stencilmask.mask = mask;
}

void rglFrontFace(GLenum mode) {
	glrFrontFace(mode);
	gl_state.frontface.used = true;
	gl_state.frontface.mode = mode;
}

void rglCullFace(GLenum mode) {
	glrCullFace(mode);
	gl_state.cullface.used = true;
	gl_state.cullface.mode = mode;
}

void rglScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
	glrScissor(x, y, width, height);
	// Records the rectangle only; the scissor test itself is switched by rglEnable with capability
	// 6.
	gl_state.scissor.used = true;
	gl_state.scissor.x = x;
	gl_state.scissor.y = y;
	gl_state.scissor.w = width;
	gl_state.scissor.h = height;
}

void rglViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
	glrViewport(x, y, width, height);
	gl_state.viewport.x = x;
	gl_state.viewport.y = y;
	gl_state.viewport.w = width;
	gl_state.viewport.h = height;
}

void rglPixelStorei(GLenum pname, GLint param) {
	glrPixelStorei(pname, param);
	gl_state.pixelstore.pname = pname;
	gl_state.pixelstore.param = param;
}

void rglUseProgram(GLuint program) {
	gl_state.program = program;
	glrUseProgram(program);
}

void rglBindFramebuffer(GLenum target, GLuint framebuffer) {
	glrBindFramebuffer(target, framebuffer);
	gl_state.framebuf = framebuffer;
}

void rglActiveTexture(GLenum texture) {
	glrActiveTexture(texture);
	// For GL_TEXTURE0 + 9 this gives 9. A value below GL_TEXTURE0 wraps to a huge unsigned number,
	// which the range checks here and in rglBindTexture reject.
	gl_state.active_texture = texture - GL_TEXTURE0;
	if (gl_state.active_texture < GLenum(glsm_max_textures) && int(gl_state.active_texture) >= glsm_units_touched) {
		// Widens the range that bind and unbind walk. Choosing unit 9 makes the count 10, so units
		// 0 to 9 are covered even though the engine's own limit is 8.
		glsm_units_touched = int(gl_state.active_texture) + 1;
	}
}

void rglBindTexture(GLenum target, GLuint texture) {
	glrBindTexture(target, texture);
	// Guards the record before set-up, after a destroy and for units beyond the array; the call to
	// GL has been made in any case. The slot holds the name without its target, and state_bind
	// gives it back to GL_TEXTURE_2D.
	if (gl_state.bind_textures && gl_state.active_texture < GLenum(glsm_max_textures)) {
		gl_state.bind_textures[gl_state.active_texture] = texture;
	}
}

void rglBindBuffer(GLenum target, GLuint buffer) {
	glrBindBuffer(target, buffer);
	// Other targets, such as the element array buffer, go to GL without a record, so state_bind
	// does not bring them back.
	if (target == GL_ARRAY_BUFFER) {
		gl_state.array_buffer = buffer;
	}
}

// A capability number outside the table names nothing and changes nothing.
void rglEnable(GLenum capability) {
	// The argument is an index into cap_translate, not a GL enum: blending is 1 here, not
	// GL_BLEND.
	if (capability >= GLenum(SGL_CAP_MAX)) {
		return;
	}
	// The table is filled by state_setup, so that command has to run before the first call.
	glrEnable(gl_state.cap_translate[capability]);
	gl_state.cap_state[capability] = true;
}

void rglDisable(GLenum capability) {
	if (capability >= GLenum(SGL_CAP_MAX)) {
		return;
	}
	glrDisable(gl_state.cap_translate[capability]);
	gl_state.cap_state[capability] = false;
}

void rglEnableVertexAttribArray(GLuint index) {
	glrEnableVertexAttribArray(index);
	// An index of 8 or more has no slot; the check keeps it from writing past the array.
	if (index < MAX_ATTRIBS) {
		gl_state.vertex_attrib[index].enabled = true;
	}
}

void rglDisableVertexAttribArray(GLuint index) {
	glrDisableVertexAttribArray(index);
	if (index < MAX_ATTRIBS) {
		gl_state.vertex_attrib[index].enabled = false;
	}
}

void rglVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
	const GLvoid *pointer) {
	glrVertexAttribPointer(index, size, type, normalized, stride, pointer);
	if (index < MAX_ATTRIBS) {
		glsm_attrib_t &a = gl_state.vertex_attrib[index];
		a.pointerRecorded = true;
		a.size = size;
		a.type = type;
		a.normalized = normalized;
		a.stride = stride;
		a.pointer = pointer;
		// Uses the recorded binding, so the buffer must have been bound through rglBindBuffer.
		// state_bind later compares this name with the bound buffer to decide whether the pointer
		// can be replayed.
		a.buffer = gl_state.array_buffer;
	}
}

GLboolean rglIsEnabled(GLenum capability) {
	// Answers from the record without asking GL, so a capability still reads as enabled after
	// state_unbind has turned it off. A number outside the table gives GL_FALSE.
	return capability < GLenum(SGL_CAP_MAX) && gl_state.cap_state[capability] ? GL_TRUE : GL_FALSE;
}

// ------------------------------------------------------------ forwarding

GLenum rglGetError(void) { return glrGetError(); }
// The wrappers in this section pass their arguments on and record nothing, so state that they
// change in the context is not replayed by state_bind.
void rglClear(GLbitfield mask) { glrClear(mask); }
void rglValidateProgram(GLuint program) { glrValidateProgram(program); }
void rglLineWidth(GLfloat width) { glrLineWidth(width); }
void rglTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
	GLenum format, GLenum type, const GLvoid *pixels) {
	glrTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
}
void rglCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
	GLint border, GLsizei imageSize, const GLvoid *data) {
	glrCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
}
void rglGenTextures(GLsizei n, GLuint *textures) { glrGenTextures(n, textures); }
void rglDeleteTextures(GLsizei n, const GLuint *textures) { glrDeleteTextures(n, textures); }
void rglGenerateMipmap(GLenum target) { glrGenerateMipmap(target); }
void rglGenBuffers(GLsizei n, GLuint *buffers) { glrGenBuffers(n, buffers); }
void rglDeleteBuffers(GLsizei n, const GLuint *buffers) { glrDeleteBuffers(n, buffers); }
void rglBufferData(GLenum target, GLsizeiptr size, const GLvoid *data, GLenum usage) {
	glrBufferData(target, size, data, usage);
}
void rglBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const GLvoid *data) {
	glrBufferSubData(target, offset, size, data);
}
void rglGenFramebuffers(GLsizei n, GLuint *ids) { glrGenFramebuffers(n, ids); }
void rglDeleteFramebuffers(GLsizei n, const GLuint *framebuffers) { glrDeleteFramebuffers(n, framebuffers); }
// Attaches to the framebuffer bound at the time. After state_bind that is the frontend's, so bind
// your own first.
void rglFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) {
	glrFramebufferTexture2D(target, attachment, textarget, texture, level);
}
void rglFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer) {
	glrFramebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
}
GLenum rglCheckFramebufferStatus(GLenum target) { return glrCheckFramebufferStatus(target); }
void rglGenRenderbuffers(GLsizei n, GLuint *renderbuffers) { glrGenRenderbuffers(n, renderbuffers); }
void rglDeleteRenderbuffers(GLsizei n, const GLuint *renderbuffers) { glrDeleteRenderbuffers(n, renderbuffers); }
void rglBindRenderbuffer(GLenum target, GLuint renderbuffer) { glrBindRenderbuffer(target, renderbuffer); }
void rglRenderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height) {
	glrRenderbufferStorage(target, internalFormat, width, height);
}
void rglDrawArrays(GLenum mode, GLint first, GLsizei count) { glrDrawArrays(mode, first, count); }
// With an element array buffer bound, indices is a byte offset into it. That binding is not
// recorded, so bind the buffer again after a state_bind.
void rglDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid *indices) {
	glrDrawElements(mode, count, type, indices);
}
GLuint rglCreateShader(GLenum shaderType) { return glrCreateShader(shaderType); }
void rglDeleteShader(GLuint shader) { glrDeleteShader(shader); }
void rglShaderSource(GLuint shader, GLsizei count, const GLchar *const *string, const GLint *length) {
	glrShaderSource(shader, count, string, length);
}
void rglCompileShader(GLuint shader) { glrCompileShader(shader); }
void rglGetShaderiv(GLuint shader, GLenum pname, GLint *params) { glrGetShaderiv(shader, pname, params); }
void rglGetShaderInfoLog(GLuint shader, GLsizei maxLength, GLsizei *length, GLchar *infoLog) {
	glrGetShaderInfoLog(shader, maxLength, length, infoLog);
}
GLuint rglCreateProgram(void) { return glrCreateProgram(); }
void rglDeleteProgram(GLuint program) { glrDeleteProgram(program); }
void rglAttachShader(GLuint program, GLuint shader) { glrAttachShader(program, shader); }
void rglDetachShader(GLuint program, GLuint shader) { glrDetachShader(program, shader); }
void rglLinkProgram(GLuint program) { glrLinkProgram(program); }
// The first argument is a program name, despite being called shader; the same goes for
// rglGetProgramInfoLog.
void rglGetProgramiv(GLuint shader, GLenum pname, GLint *params) { glrGetProgramiv(shader, pname, params); }
void rglGetProgramInfoLog(GLuint shader, GLsizei maxLength, GLsizei *length, GLchar *infoLog) {
	glrGetProgramInfoLog(shader, maxLength, length, infoLog);
}
GLboolean rglIsProgram(GLuint program) { return glrIsProgram(program); }
GLint rglGetAttribLocation(GLuint program, const GLchar *name) { return glrGetAttribLocation(program, name); }
void rglBindAttribLocation(GLuint program, GLuint index, const GLchar *name) {
	glrBindAttribLocation(program, index, name);
}
GLint rglGetUniformLocation(GLuint program, const GLchar *name) { return glrGetUniformLocation(program, name); }
void rglGetActiveUniform(GLuint program, GLuint index, GLsizei bufsize, GLsizei *length, GLint *size, GLenum *type,
	GLchar *name) {
	glrGetActiveUniform(program, index, bufsize, length, size, type, name);
}
// The uniform setters act on the program in use, so rglUseProgram comes first. GL stores the
// values in the program object, which is why they outlast unbind and bind without a record.
void rglUniform1f(GLint location, GLfloat v0) { glrUniform1f(location, v0); }
void rglUniform1fv(GLint location, GLsizei count, const GLfloat *value) { glrUniform1fv(location, count, value); }
void rglUniform1i(GLint location, GLint v0) { glrUniform1i(location, v0); }
void rglUniform1iv(GLint location, GLsizei count, const GLint *value) { glrUniform1iv(location, count, value); }
void rglUniform2f(GLint location, GLfloat v0, GLfloat v1) { glrUniform2f(location, v0, v1); }
void rglUniform2fv(GLint location, GLsizei count, const GLfloat *value) { glrUniform2fv(location, count, value); }
void rglUniform2i(GLint location, GLint v0, GLint v1) { glrUniform2i(location, v0, v1); }
void rglUniform2iv(GLint location, GLsizei count, const GLint *value) { glrUniform2iv(location, count, value); }
void rglUniform3f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2) { glrUniform3f(location, v0, v1, v2); }
void rglUniform3fv(GLint location, GLsizei count, const GLfloat *value) { glrUniform3fv(location, count, value); }
void rglUniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3) {
	glrUniform4f(location, v0, v1, v2, v3);
}
void rglUniform4fv(GLint location, GLsizei count, const GLfloat *value) { glrUniform4fv(location, count, value); }
void rglUniform4i(GLint location, GLint v0, GLint v1, GLint v2, GLint v3) { glrUniform4i(location, v0, v1, v2, v3); }
void rglUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value) {
	glrUniformMatrix4fv(location, count, transpose, value);
}
void rglVertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) { glrVertexAttrib4f(index, x, y, z, w); }
void rglVertexAttrib4fv(GLuint index, const GLfloat *v) { glrVertexAttrib4fv(index, v); }
// Blend equation and blend colour belong to the context and not to an object. With no record of
// them, code that depends on them should set them after state_bind.
void rglBlendEquation(GLenum mode) { glrBlendEquation(mode); }
void rglBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) { glrBlendEquationSeparate(modeRGB, modeAlpha); }
void rglBlendColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) { glrBlendColor(red, green, blue, alpha); }

// ------------------------------------------------- through extension pointers

void *rglMapBuffer(GLenum target, GLenum access) {
	// Core OpenGL ES 2.0 has no buffer mapping, so the context must offer GL_OES_mapbuffer for
	// this and for rglUnmapBuffer.
	return glrMapBufferOES(target, access);
}

GLboolean rglUnmapBuffer(GLenum target) {
	return glrUnmapBufferOES(target);
}

// ------------------------------------------------------- not implemented

static void not_implemented(void) {
	// Printed on each call, to standard output. No GL error is raised, so rglGetError will not
	// reveal the dropped call.
	printf("WARNING! Not implemented.\n");
}

void rglProgramParameteri(GLuint, GLenum, GLint) { not_implemented(); }
// Output arguments of the functions in this section are not written; callers see whatever they put
// there beforehand.
void rglGetActiveUniformBlockiv(GLuint, GLuint, GLenum, GLint *) { not_implemented(); }
void rglGetActiveUniformsiv(GLuint, GLsizei, const GLuint *, GLenum, GLint *) { not_implemented(); }
void rglGetUniformIndices(GLuint, GLsizei, const GLchar **, GLuint *) { not_implemented(); }
void rglBindBufferBase(GLenum, GLuint, GLuint) { not_implemented(); }
GLuint rglGetUniformBlockIndex(GLuint, const GLchar *) {
	not_implemented();
	return 0;
}
void rglUniformBlockBinding(GLuint, GLuint, GLuint) { not_implemented(); }
void *rglMapBufferRange(GLenum, GLintptr, GLsizeiptr, GLbitfield) {
	not_implemented();
	// Null is also what GL returns when mapping fails, so a caller that checks for that case
	// handles this one too.
	return nullptr;
}
void rglMemoryBarrier(GLbitfield) { not_implemented(); }
void rglBindImageTexture(GLuint, GLuint, GLint, GLboolean, GLint, GLenum, GLenum) { not_implemented(); }
void rglGetProgramBinary(GLuint, GLsizei, GLsizei *, GLenum *, void *) { not_implemented(); }
void rglProgramBinary(GLuint, GLenum, const void *, GLsizei) { not_implemented(); }

// ------------------------------------------------------------ constants

const GLubyte *rglGetStringi(GLenum, GLuint) { return nullptr; }
// Null is GL's own failure value for a fence, and the wait below reports failure rather than
// claiming that the work has finished.
GLsync rglFenceSync(GLenum, GLbitfield) { return nullptr; }
GLenum rglClientWaitSync(GLsync, GLbitfield, GLuint64) { return 0x911D; /* GL_WAIT_FAILED */ }

// ------------------------------------------------------------ nothing

void rglProvokingVertex(GLenum) {}
// The functions in this section return without touching GL or their output arguments, so a caller
// must initialise a variable before passing it in.
void rglGetInteger64v(GLenum, GLint64 *) {}
void rglSamplerParameteri(GLuint, GLenum, GLint) {}
void rglGenSamplers(GLsizei, GLuint *) {}
void rglBindSampler(GLuint, GLuint) {}
void rglPolygonMode(GLenum, GLenum) {}
void rglGetBufferSubData(GLenum, GLintptr, GLsizeiptr, GLvoid *) {}
void rglBlitFramebuffer(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) {}
void rglReadBuffer(GLenum) {}
void rglFramebufferTexture(GLenum, GLenum, GLuint, GLint) {}
void rglBindFragDataLocation(GLuint, GLuint, const char *) {}
void rglGenQueries(GLsizei, GLuint *) {}
// The result is left alone: a loop that polls for a non-zero value would not end if its variable
// started at 0.
void rglGetQueryObjectuiv(GLuint, GLenum, GLuint *) {}
void rglDeleteQueries(GLsizei, const GLuint *) {}
void rglBeginQuery(GLenum, GLuint) {}
void rglEndQuery(GLenum) {}
void rglUniform1ui(GLint, GLuint) {}
void rglUniform2ui(GLint, GLuint, GLuint) {}
void rglUniform3ui(GLint, GLuint, GLuint, GLuint) {}
void rglUniform4ui(GLint, GLuint, GLuint, GLuint, GLuint) {}
void rglUniform2uiv(GLint, GLsizei, const GLuint *) {}
void rglTexCoord2f(GLfloat, GLfloat) {}
void rglVertexAttribIPointer(GLuint, GLint, GLenum, GLsizei, const GLvoid *) {}
void rglVertexAttribLPointer(GLuint, GLint, GLenum, GLsizei, const GLvoid *) {}
void rglClearBufferfv(GLenum, GLint, const GLfloat *) {}
void rglClearBufferfi(GLenum, GLint, GLfloat, GLint) {}
void rglTexBuffer(GLenum, GLenum, GLuint) {}
void rglRenderbufferStorageMultisample(GLenum, GLsizei, GLenum, GLsizei, GLsizei) {}
void rglDrawBuffers(GLsizei, const GLenum *) {}
void rglTexStorage2DMultisample(GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLboolean) {}
void rglTexStorage2D(GLenum, GLsizei, GLenum, GLsizei, GLsizei) {}
// Draws nothing, and neither does rglDrawElementsBaseVertex below; geometry has to go through
// rglDrawArrays or rglDrawElements to appear.
void rglDrawRangeElementsBaseVertex(GLenum, GLuint, GLuint, GLsizei, GLenum, GLvoid *, GLint) {}
void rglTexImage2DMultisample(GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLboolean) {}
void rglTexImage3D(GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid *) {}
void rglCopyImageSubData(GLuint, GLenum, GLint, GLint, GLint, GLint, GLuint, GLenum, GLint, GLint, GLint, GLint,
	GLsizei, GLsizei, GLsizei) {}
void rglBindVertexArray(GLuint) {}
// Writes no names, and binding a vertex array has no effect either. Attribute state is therefore
// shared by the whole context, which matches the single set kept in gl_state.
void rglGenVertexArrays(GLsizei, GLuint *) {}
void rglDeleteVertexArrays(GLsizei, const GLuint *) {}
void rglDeleteSync(GLsync) {}
void rglWaitSync(GLsync, GLbitfield, GLuint64) {}
void rglBufferStorage(GLenum, GLsizeiptr, const GLvoid *, GLbitfield) {}
void rglTextureView(GLuint, GLenum, GLuint, GLenum, GLuint, GLuint, GLuint, GLuint) {}
void rglFlushMappedBufferRange(GLenum, GLintptr, GLsizeiptr) {}
void rglDrawElementsBaseVertex(GLenum, GLsizei, GLenum, GLvoid *, GLint) {}
