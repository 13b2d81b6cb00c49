// The GL recorder's record, its replay and the rule for unchanged frames.
#define GL_RECORDER_RAW
#include "renderer/gl/gl_recorder.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "renderer/gl/rglgen_symbols.h"

namespace {

// One entry of a record: the opcode, the entry's length in words, the
// arguments a word each (64-bit ones as two, low word first), then the client
// bytes the call reads, padded with zeros to a whole word.
enum op_t : uint32_t {
	OP_FrameStart,  // the state read at a frame's start; not replayed
	OP_FrameEnd,    // the frame's target and size; not replayed
	OP_ActiveTexture,
	OP_BindBuffer,
	OP_BindFramebuffer,
	OP_BindRenderbuffer,
	OP_BindTexture,
	OP_BlendColor,
	OP_BlendEquation,
	OP_BlendEquationSeparate,
	OP_BlendFunc,
	OP_BlendFuncSeparate,
	OP_BufferData,
	OP_BufferSubData,
	OP_Clear,
	OP_ClearColor,
	OP_ClearDepthf,
	OP_ClearStencil,
	OP_ColorMask,
	OP_CullFace,
	OP_DepthFunc,
	OP_DepthMask,
	OP_DepthRangef,
	OP_DiscardFramebuffer,
	OP_Disable,
	OP_DisableVertexAttribArray,
	OP_DrawArrays,
	OP_DrawElements,
	OP_Enable,
	OP_EnableVertexAttribArray,
	OP_FrontFace,
	OP_LineWidth,
	OP_PixelStorei,
	OP_PolygonOffset,
	OP_Scissor,
	OP_StencilFunc,
	OP_StencilMask,
	OP_StencilOp,
	OP_StencilOpSeparate,
	OP_TexImage2D,
	OP_TexParameterf,
	OP_TexParameteri,
	OP_TexSubImage2D,
	OP_Uniform1f,
	OP_Uniform1fv,
	OP_Uniform1i,
	OP_Uniform1iv,
	OP_Uniform2f,
	OP_Uniform2fv,
	OP_Uniform2i,
	OP_Uniform2iv,
	OP_Uniform3f,
	OP_Uniform3fv,
	OP_Uniform4f,
	OP_Uniform4fv,
	OP_Uniform4i,
	OP_UniformMatrix3fv,
	OP_UniformMatrix4fv,
	OP_UseProgram,
	OP_VertexAttrib4f,
	OP_VertexAttrib4fv,
	OP_VertexAttribPointer,
	OP_Viewport,
};

enum hold_mode_t {
	MODE_DIRECT,  // every call runs as it comes
	MODE_HOLD,    // calls are held back until the swap or a call that cannot be held
	MODE_TAIL,    // after the swap: calls run as they come and are recorded
};

// Attribute arrays the recorder follows (contexts with more are not held);
// the engine uses far fewer.
const int TRACKED_ATTRIBS = 32;
// A frame is unchanged when it is the same frame as this many before it.
// Equal records alone leave state that a call sets through state the record
// inherits (a texture's parameters through the unit's binding through the
// active unit: three steps) open for as many frames; after them each frame
// starts from the state the one before started from.
const int PAST_FRAMES = 4;
// Room a record keeps between frames however large one frame was (1 MiB).
const size_t RECORD_KEPT_WORDS = size_t(1) << 18;
// Stencil bits of the frontend's framebuffer that a clear must write.
const GLuint STENCIL_BITS_MASK = 0xFF;

// A rectangle of the framebuffer, x1 and y1 outside it.
struct box_t {
	int64_t x0, y0, x1, y1;
};
const box_t EVERYWHERE = {INT32_MIN, INT32_MIN, INT64_C(1) << 33, INT64_C(1) << 33};

bool Contains(const box_t &outer, const box_t &inner) {
	return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && outer.x1 >= inner.x1 && outer.y1 >= inner.y1;
}

struct buffer_t {
	bool clean;
	box_t cleared;
	bool read;
	box_t readClean;
};

struct recorder_t {
	hold_mode_t mode = MODE_DIRECT;
	std::vector<uint32_t> record;  // this frame's, from the last swap on
	std::vector<uint32_t> last;    // the frame before's
	// how many frames in a row, the last one last, are the same frame; 0 when
	// `last` does not count
	int history = 0;
	size_t replayed = 0;               // words of `record` that have run
	bool tailClean = false;            // the stretch after the swap neither drew nor cleared

	// this frame
	bool candidate = false;
	GLuint frontend = 0;
	// each buffer of the frontend's framebuffer: cleared with a full mask over
	// `cleared`, and what was cleared when the first draw that reads it came
	buffer_t colour, depth, stencil;

	// GL state as the calls so far leave it
	GLuint drawFramebuffer = 0, arrayBuffer = 0, elementBuffer = 0, unpackBuffer = 0;
	bool scissorTest = false, depthTest = false, stencilTest = false;
	box_t scissor = {};
	bool colourMask = true, depthMask = true;
	GLuint stencilMask = ~0u;
	GLint unpackAlignment = 4;
	uint32_t unpackExtras = 0;  // one bit per other unpack parameter that is not 0
	uint32_t attribEnabled = 0, attribClient = 0;
	GLint maxAttribs = -1;
	int mapped = 0;  // buffers mapped and not unmapped: bytes reach GL outside the record

	gl_recorder_stats_t stats = {};
};

recorder_t rec;

template <typename T>
uint32_t Word(T value) {
	static_assert(sizeof(T) <= 4, "one word");
	if constexpr (std::is_floating_point<T>::value) {
		uint32_t w;
		memcpy(&w, &value, 4);
		return w;
	} else {
		return static_cast<uint32_t>(value);
	}
}

template <typename T>
T Arg(uint32_t w) {
	if constexpr (std::is_floating_point<T>::value) {
		T value;
		memcpy(&value, &w, 4);
		return value;
	} else {
		return static_cast<T>(w);
	}
}

uint32_t Low(uint64_t v) { return static_cast<uint32_t>(v); }
uint32_t High(uint64_t v) { return static_cast<uint32_t>(v >> 32); }
uint64_t Wide(const uint32_t *a) { return uint64_t(a[0]) | uint64_t(a[1]) << 32; }
const void *Address(const uint32_t *a) { return reinterpret_cast<const void *>(static_cast<uintptr_t>(Wide(a))); }

// ------------------------------------------------------------ replay

template <typename... T, size_t... I>
void CallWith(void(GL_APIENTRY *call)(T...), const uint32_t *a, std::index_sequence<I...>) {
	call(Arg<T>(a[I])...);
}

// Runs a GL function on arguments a word each.
template <typename... T>
void Call(void(GL_APIENTRY *call)(T...), const uint32_t *a) {
	CallWith(call, a, std::index_sequence_for<T...>{});
}

// Runs one entry as the call it holds.
void Execute(const uint32_t *e) {
	const uint32_t *a = e + 2;
	switch (static_cast<op_t>(e[0])) {
	case OP_FrameStart:
	case OP_FrameEnd:
		break;
	case OP_ActiveTexture:
		Call(glActiveTexture, a);
		break;
	case OP_BindBuffer:
		Call(glBindBuffer, a);
		break;
	case OP_BindFramebuffer:
		Call(glBindFramebuffer, a);
		break;
	case OP_BindRenderbuffer:
		Call(glBindRenderbuffer, a);
		break;
	case OP_BindTexture:
		Call(glBindTexture, a);
		break;
	case OP_BlendColor:
		Call(glBlendColor, a);
		break;
	case OP_BlendEquation:
		Call(glBlendEquation, a);
		break;
	case OP_BlendEquationSeparate:
		Call(glBlendEquationSeparate, a);
		break;
	case OP_BlendFunc:
		Call(glBlendFunc, a);
		break;
	case OP_BlendFuncSeparate:
		Call(glBlendFuncSeparate, a);
		break;
	case OP_Clear:
		Call(glClear, a);
		break;
	case OP_ClearColor:
		Call(glClearColor, a);
		break;
	case OP_ClearDepthf:
		Call(glClearDepthf, a);
		break;
	case OP_ClearStencil:
		Call(glClearStencil, a);
		break;
	case OP_ColorMask:
		Call(glColorMask, a);
		break;
	case OP_CullFace:
		Call(glCullFace, a);
		break;
	case OP_DepthFunc:
		Call(glDepthFunc, a);
		break;
	case OP_DepthMask:
		Call(glDepthMask, a);
		break;
	case OP_DepthRangef:
		Call(glDepthRangef, a);
		break;
	case OP_Disable:
		Call(glDisable, a);
		break;
	case OP_DisableVertexAttribArray:
		Call(glDisableVertexAttribArray, a);
		break;
	case OP_Enable:
		Call(glEnable, a);
		break;
	case OP_EnableVertexAttribArray:
		Call(glEnableVertexAttribArray, a);
		break;
	case OP_FrontFace:
		Call(glFrontFace, a);
		break;
	case OP_LineWidth:
		Call(glLineWidth, a);
		break;
	case OP_PixelStorei:
		Call(glPixelStorei, a);
		break;
	case OP_PolygonOffset:
		Call(glPolygonOffset, a);
		break;
	case OP_Scissor:
		Call(glScissor, a);
		break;
	case OP_StencilFunc:
		Call(glStencilFunc, a);
		break;
	case OP_StencilMask:
		Call(glStencilMask, a);
		break;
	case OP_StencilOp:
		Call(glStencilOp, a);
		break;
	case OP_StencilOpSeparate:
		Call(glStencilOpSeparate, a);
		break;
	case OP_TexParameterf:
		Call(glTexParameterf, a);
		break;
	case OP_TexParameteri:
		Call(glTexParameteri, a);
		break;
	case OP_Uniform1f:
		Call(glUniform1f, a);
		break;
	case OP_Uniform1i:
		Call(glUniform1i, a);
		break;
	case OP_Uniform2f:
		Call(glUniform2f, a);
		break;
	case OP_Uniform2i:
		Call(glUniform2i, a);
		break;
	case OP_Uniform3f:
		Call(glUniform3f, a);
		break;
	case OP_Uniform4f:
		Call(glUniform4f, a);
		break;
	case OP_Uniform4i:
		Call(glUniform4i, a);
		break;
	case OP_UseProgram:
		Call(glUseProgram, a);
		break;
	case OP_VertexAttrib4f:
		Call(glVertexAttrib4f, a);
		break;
	case OP_Viewport:
		Call(glViewport, a);
		break;
	case OP_BufferData:
		glBufferData(Arg<GLenum>(a[0]), static_cast<GLsizeiptr>(Wide(a + 1)), a[4] ? a + 5 : nullptr,
			Arg<GLenum>(a[3]));
		break;
	case OP_BufferSubData:
		glBufferSubData(Arg<GLenum>(a[0]), static_cast<GLintptr>(Wide(a + 1)), static_cast<GLsizeiptr>(Wide(a + 3)),
			a + 5);
		break;
	case OP_DrawArrays:
		Call(glDrawArrays, a);
		break;
	case OP_DiscardFramebuffer:
		if (__rglgen_glDiscardFramebufferEXT) {
			__rglgen_glDiscardFramebufferEXT(Arg<GLenum>(a[0]), Arg<GLsizei>(a[1]), a + 2);
		}
		break;
	case OP_DrawElements:
		glDrawElements(Arg<GLenum>(a[0]), Arg<GLsizei>(a[1]), Arg<GLenum>(a[2]), a[5] ? a + 6 : Address(a + 3));
		break;
	case OP_TexImage2D:
		glTexImage2D(Arg<GLenum>(a[0]), Arg<GLint>(a[1]), Arg<GLint>(a[2]), Arg<GLsizei>(a[3]), Arg<GLsizei>(a[4]),
			Arg<GLint>(a[5]), Arg<GLenum>(a[6]), Arg<GLenum>(a[7]), a[8] ? a + 9 : nullptr);
		break;
	case OP_TexSubImage2D:
		glTexSubImage2D(Arg<GLenum>(a[0]), Arg<GLint>(a[1]), Arg<GLint>(a[2]), Arg<GLint>(a[3]), Arg<GLsizei>(a[4]),
			Arg<GLsizei>(a[5]), Arg<GLenum>(a[6]), Arg<GLenum>(a[7]), a[8] ? a + 9 : nullptr);
		break;
	case OP_Uniform1fv:
		glUniform1fv(Arg<GLint>(a[0]), Arg<GLsizei>(a[1]), reinterpret_cast<const GLfloat *>(a + 2));
		break;
	case OP_Uniform2fv:
		glUniform2fv(Arg<GLint>(a[0]), Arg<GLsizei>(a[1]), reinterpret_cast<const GLfloat *>(a + 2));
		break;
	case OP_Uniform3fv:
		glUniform3fv(Arg<GLint>(a[0]), Arg<GLsizei>(a[1]), reinterpret_cast<const GLfloat *>(a + 2));
		break;
	case OP_Uniform4fv:
		glUniform4fv(Arg<GLint>(a[0]), Arg<GLsizei>(a[1]), reinterpret_cast<const GLfloat *>(a + 2));
		break;
	case OP_Uniform1iv:
		glUniform1iv(Arg<GLint>(a[0]), Arg<GLsizei>(a[1]), reinterpret_cast<const GLint *>(a + 2));
		break;
	case OP_Uniform2iv:
		glUniform2iv(Arg<GLint>(a[0]), Arg<GLsizei>(a[1]), reinterpret_cast<const GLint *>(a + 2));
		break;
	case OP_UniformMatrix3fv:
		glUniformMatrix3fv(Arg<GLint>(a[0]), Arg<GLsizei>(a[1]), Arg<GLboolean>(a[2]),
			reinterpret_cast<const GLfloat *>(a + 3));
		break;
	case OP_UniformMatrix4fv:
		glUniformMatrix4fv(Arg<GLint>(a[0]), Arg<GLsizei>(a[1]), Arg<GLboolean>(a[2]),
			reinterpret_cast<const GLfloat *>(a + 3));
		break;
	case OP_VertexAttrib4fv:
		glVertexAttrib4fv(Arg<GLuint>(a[0]), reinterpret_cast<const GLfloat *>(a + 1));
		break;
	case OP_VertexAttribPointer:
		glVertexAttribPointer(Arg<GLuint>(a[0]), Arg<GLint>(a[1]), Arg<GLenum>(a[2]), Arg<GLboolean>(a[3]),
			Arg<GLsizei>(a[4]), Address(a + 5));
		break;
	}
}

bool Draws(uint32_t op) {
	return op == OP_Clear || op == OP_DrawArrays || op == OP_DrawElements || op == OP_DiscardFramebuffer;
}

// Runs what is held and not yet run, in the order it came; without the draws,
// clears and discards for an unchanged frame, whose picture the framebuffer still
// holds, so that GL state and objects end as the frame leaves them.
void Replay(bool draws = true) {
	const uint32_t *data = rec.record.data();
	const size_t end = rec.record.size();
	for (size_t at = rec.replayed; at < end; at += data[at + 1]) {
		if (draws || !Draws(data[at])) {
			Execute(data + at);
		}
	}
	rec.replayed = end;
}

// Buffer names of one record and the names they stand for in the other.
struct renaming_t {
	std::vector<std::pair<uint32_t, uint32_t>> pairs;

	// 1 when the pair is known, 0 when neither name is, -1 when either is
	// paired with another
	int Check(uint32_t a, uint32_t b) const {
		for (const auto &p : pairs) {
			if (p.first == a || p.second == b) {
				return p.first == a && p.second == b ? 1 : -1;
			}
		}
		return 0;
	}
};

// Two records are the same frame when they are equal word for word, except
// that a buffer whose store the record gives anew (bound, then its data set,
// before any other use) may have another name in the other record, one name
// for one name throughout: the vertex cache writes the buffers of even and
// odd frames in turn, and what a frame reads of such a buffer is what the
// frame wrote into it.
bool SameFrame(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
	if (a.size() != b.size()) {
		return false;
	}
	renaming_t names;
	const size_t end = a.size();
	for (size_t at = 0; at < end;) {
		const uint32_t length = a[at + 1];
		if (a[at] != b[at] || length != b[at + 1] || at + length > end) {
			return false;
		}
		if (a[at] == OP_BindBuffer && a[at + 2] == b[at + 2] && a[at + 3] != b[at + 3] && a[at + 3] && b[at + 3]) {
			const int known = names.Check(a[at + 3], b[at + 3]);
			const size_t next = at + length;
			const bool anew = next + 4 < end && a[next] == OP_BufferData && b[next] == OP_BufferData &&
				a[next + 2] == a[at + 2];
			if (known < 0 || (known == 0 && !anew)) {
				return false;
			}
			if (known == 0) {
				names.pairs.emplace_back(a[at + 3], b[at + 3]);
			}
		} else {
			const int known = a[at] == OP_BindBuffer ? names.Check(a[at + 3], b[at + 3]) : 1;
			if (known < 0 || memcmp(&a[at], &b[at], length * sizeof(uint32_t)) != 0) {
				return false;
			}
			if (known == 0 && a[at + 3]) {
				names.pairs.emplace_back(a[at + 3], b[at + 3]);  // the same name in both
			}
		}
		at += length;
	}
	return true;
}

// Being the same frame carries over (names paired along a chain pair up end
// to end), so one comparison with the frame before tells how many in a row
// this one matches.
bool SameAsPast(bool &sameAsLast) {
	sameAsLast = rec.history > 0 && SameFrame(rec.record, rec.last);
	return sameAsLast && rec.history >= PAST_FRAMES;
}

// The frame becomes the last.
void Remember(bool sameAsLast) {
	rec.history = !sameAsLast ? 1 : rec.history < PAST_FRAMES ? rec.history + 1 : PAST_FRAMES;
	std::swap(rec.last, rec.record);
}

// ------------------------------------------------------------ tracking

void Clean(buffer_t &buffer, const box_t &box) {
	if (!buffer.clean || Contains(box, buffer.cleared)) {
		buffer.clean = true;
		buffer.cleared = box;
	}
}

// A call that changes a framebuffer's contents: after the swap it makes the
// stretch up to the next frame one that draws; elsewhere than the frontend's
// framebuffer it makes the frame no candidate. True when it writes the
// frontend's framebuffer inside a held frame.
bool WritesFrontend() {
	if (rec.mode == MODE_TAIL) {
		rec.tailClean = false;
		return false;
	}
	if (rec.drawFramebuffer != rec.frontend) {
		rec.candidate = false;
		return false;
	}
	return true;
}

void ObserveClear(GLbitfield mask) {
	if (!WritesFrontend()) {
		return;
	}
	const box_t box = rec.scissorTest ? rec.scissor : EVERYWHERE;
	if ((mask & GL_COLOR_BUFFER_BIT) && rec.colourMask) {
		Clean(rec.colour, box);
	}
	if ((mask & GL_DEPTH_BUFFER_BIT) && rec.depthMask) {
		Clean(rec.depth, box);
	}
	if ((mask & GL_STENCIL_BUFFER_BIT) && (rec.stencilMask & STENCIL_BITS_MASK) == STENCIL_BITS_MASK) {
		Clean(rec.stencil, box);
	}
}

// The draw's picture depends on what the buffer held before the frame unless
// it was cleared first; the clear's reach is checked at the swap, when the
// frame's size is known.
void Read(buffer_t &buffer) {
	if (!buffer.clean) {
		rec.candidate = false;
	} else if (!buffer.read) {
		buffer.read = true;
		buffer.readClean = buffer.cleared;
	}
}

bool CleanOver(const buffer_t &buffer, unsigned width, unsigned height) {
	return !buffer.read || Contains(buffer.readClean, box_t{0, 0, int64_t(width), int64_t(height)});
}

// Colour always counts (blending and partly covered pixels keep what was
// there); depth and stencil only while tested.
void ObserveDraw() {
	if (!WritesFrontend()) {
		return;
	}
	Read(rec.colour);
	if (rec.depthTest) {
		Read(rec.depth);
	}
	if (rec.stencilTest) {
		Read(rec.stencil);
	}
}

// A discarded buffer holds nothing defined until it is cleared again; a
// discard elsewhere than the frontend's framebuffer changes what another
// frame may sample.
void ObserveDiscard(const uint32_t *a) {
	if (!WritesFrontend()) {
		return;
	}
	for (uint32_t i = 0; i < a[1]; i++) {
		const GLenum attachment = a[2 + i];
		if (attachment == GL_COLOR_EXT || attachment == GL_COLOR_ATTACHMENT0) {
			rec.colour.clean = false;
		}
		if (attachment == GL_DEPTH_EXT || attachment == GL_DEPTH_ATTACHMENT || attachment == GL_DEPTH_STENCIL_ATTACHMENT) {
			rec.depth.clean = false;
		}
		if (attachment == GL_STENCIL_EXT || attachment == GL_STENCIL_ATTACHMENT ||
			attachment == GL_DEPTH_STENCIL_ATTACHMENT) {
			rec.stencil.clean = false;
		}
	}
}

void SetBit(uint32_t &bits, uint32_t index, bool on) {
	if (index < uint32_t(TRACKED_ATTRIBS)) {
		bits = on ? bits | (1u << index) : bits & ~(1u << index);
	}
}

uint32_t UnpackExtraBit(GLenum pname) {
	switch (pname) {
	case GL_UNPACK_ROW_LENGTH: return 1;
	case GL_UNPACK_SKIP_ROWS: return 2;
	case GL_UNPACK_SKIP_PIXELS: return 4;
	case GL_UNPACK_IMAGE_HEIGHT: return 8;
	case GL_UNPACK_SKIP_IMAGES: return 16;
	default: return 0;
	}
}

void ObserveCapability(GLenum cap, bool on) {
	switch (cap) {
	case GL_SCISSOR_TEST: rec.scissorTest = on; break;
	case GL_DEPTH_TEST: rec.depthTest = on; break;
	case GL_STENCIL_TEST: rec.stencilTest = on; break;
	default: break;
	}
}

// Follows the state that decides whether a call can be held and whether the
// frame may count as unchanged.
void Observe(op_t op, const uint32_t *a) {
	switch (op) {
	case OP_BindFramebuffer:
		if (a[0] == GL_FRAMEBUFFER || a[0] == GL_DRAW_FRAMEBUFFER) {
			rec.drawFramebuffer = a[1];
		}
		break;
	case OP_BindBuffer:
		if (a[0] == GL_ARRAY_BUFFER) {
			rec.arrayBuffer = a[1];
		} else if (a[0] == GL_ELEMENT_ARRAY_BUFFER) {
			rec.elementBuffer = a[1];
		} else if (a[0] == GL_PIXEL_UNPACK_BUFFER) {
			rec.unpackBuffer = a[1];
		}
		break;
	case OP_Enable:
	case OP_Disable:
		ObserveCapability(a[0], op == OP_Enable);
		break;
	case OP_Scissor:
		rec.scissor = box_t{Arg<GLint>(a[0]), Arg<GLint>(a[1]), int64_t(Arg<GLint>(a[0])) + Arg<GLsizei>(a[2]),
			int64_t(Arg<GLint>(a[1])) + Arg<GLsizei>(a[3])};
		break;
	case OP_ColorMask:
		rec.colourMask = a[0] && a[1] && a[2] && a[3];
		break;
	case OP_DepthMask:
		rec.depthMask = a[0] != 0;
		break;
	case OP_StencilMask:
		rec.stencilMask = a[0];
		break;
	case OP_EnableVertexAttribArray:
	case OP_DisableVertexAttribArray:
		SetBit(rec.attribEnabled, a[0], op == OP_EnableVertexAttribArray);
		break;
	case OP_VertexAttribPointer:
		SetBit(rec.attribClient, a[0], rec.arrayBuffer == 0);
		break;
	case OP_PixelStorei:
		if (a[0] == GL_UNPACK_ALIGNMENT) {
			const GLint v = Arg<GLint>(a[1]);
			if (v == 1 || v == 2 || v == 4 || v == 8) {
				rec.unpackAlignment = v;  // GL refuses other values and keeps its own
			}
		} else if (const uint32_t bit = UnpackExtraBit(a[0])) {
			rec.unpackExtras = a[1] ? rec.unpackExtras | bit : rec.unpackExtras & ~bit;
		}
		break;
	case OP_Clear:
		ObserveClear(a[0]);
		break;
	case OP_DrawArrays:
	case OP_DrawElements:
		ObserveDraw();
		break;
	case OP_DiscardFramebuffer:
		ObserveDiscard(a);
		break;
	default:
		break;
	}
}

// ------------------------------------------------------------ holding

uint32_t *Append(op_t op, const uint32_t *args, uint32_t count, const void *bytes, size_t size) {
	const size_t at = rec.record.size();
	const uint32_t payloadWords = static_cast<uint32_t>((size + 3) / 4);
	const uint32_t length = 2 + count + payloadWords;
	rec.record.resize(at + length);
	uint32_t *e = rec.record.data() + at;
	e[0] = op;
	e[1] = length;
	memcpy(e + 2, args, count * sizeof(uint32_t));
	// resize zeroes the words, so the padding after the bytes compares equal
	if (size) {
		memcpy(e + 2 + count, bytes, size);
	}
	return e;
}

// Records a call; after the swap it also runs at once.
void Hold(op_t op, const uint32_t *args, uint32_t count, const void *bytes = nullptr, size_t size = 0) {
	const uint32_t *e = Append(op, args, count, bytes, size);
	Observe(op, e + 2);
	if (rec.mode == MODE_TAIL) {
		Execute(rec.record.data() + rec.replayed);
		rec.replayed = rec.record.size();
	}
}

// A call that cannot be held: what is held runs first, and the frame is no
// longer a candidate; the rest of it runs as it comes.
void RunThrough(const char *name) {
	if (rec.mode == MODE_DIRECT) {
		return;
	}
	if (rec.mode == MODE_HOLD) {
		Replay();
	}
	rec.mode = MODE_DIRECT;
	rec.history = 0;
	rec.stats.runThroughs++;
	rec.stats.lastRunThrough = name;
}

template <typename T>
struct as_given {
	using type = T;
};

// A call whose arguments are a word each: run at once outside a frame, else
// recorded.
template <typename... T>
void HoldOrRun(op_t op, void(GL_APIENTRY *call)(T...), typename as_given<T>::type... args) {
	if (rec.mode == MODE_DIRECT) {
		call(args...);
		return;
	}
	const uint32_t words[] = {Word(args)...};
	Hold(op, words, sizeof...(T));
}

bool ClientArraysEnabled() {
	return (rec.attribEnabled & rec.attribClient) != 0;
}

// The bytes a 2D upload reads from client memory, with the rows laid out by the
// unpack alignment; false for layouts and formats the recorder does not size.
bool UploadBytes(GLsizei width, GLsizei height, GLenum format, GLenum type, size_t &bytes) {
	if (rec.unpackBuffer || rec.unpackExtras || width < 0 || height < 0) {
		return false;
	}
	size_t channels = 0;
	switch (format) {
	case GL_ALPHA: case GL_LUMINANCE: case GL_RED: channels = 1; break;
	case GL_LUMINANCE_ALPHA: case GL_RG: channels = 2; break;
	case GL_RGB: channels = 3; break;
	case GL_RGBA: channels = 4; break;
	default: return false;
	}
	size_t pixel = 0;
	switch (type) {
	case GL_UNSIGNED_BYTE: pixel = channels; break;
	case GL_HALF_FLOAT: case GL_HALF_FLOAT_OES: pixel = channels * 2; break;
	case GL_FLOAT: pixel = channels * 4; break;
	case GL_UNSIGNED_SHORT_5_6_5: pixel = format == GL_RGB ? 2 : 0; break;
	case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_5_5_5_1: pixel = format == GL_RGBA ? 2 : 0; break;
	default: return false;
	}
	if (!pixel) {
		return false;
	}
	const size_t row = pixel * size_t(width);
	const size_t align = size_t(rec.unpackAlignment);
	const size_t stride = (row + align - 1) / align * align;
	bytes = width && height ? stride * size_t(height - 1) + row : 0;
	return true;
}

// Reads back the state a frame's holding and its rule depend on.
void ReadFrameStart() {
	GLint v = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &v);
	rec.drawFramebuffer = GLuint(v);
	glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &v);
	rec.arrayBuffer = GLuint(v);
	glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &v);
	rec.elementBuffer = GLuint(v);
	glGetIntegerv(GL_UNPACK_ALIGNMENT, &v);
	rec.unpackAlignment = v;
	glGetIntegerv(GL_STENCIL_WRITEMASK, &v);
	rec.stencilMask = GLuint(v);
	GLboolean mask[4] = {};
	glGetBooleanv(GL_COLOR_WRITEMASK, mask);
	rec.colourMask = mask[0] && mask[1] && mask[2] && mask[3];
	glGetBooleanv(GL_DEPTH_WRITEMASK, mask);
	rec.depthMask = mask[0] != 0;
	rec.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
	GLint scissor[4] = {};
	glGetIntegerv(GL_SCISSOR_BOX, scissor);
	rec.scissor = box_t{scissor[0], scissor[1], int64_t(scissor[0]) + scissor[2], int64_t(scissor[1]) + scissor[3]};
	rec.depthTest = glIsEnabled(GL_DEPTH_TEST);
	rec.stencilTest = glIsEnabled(GL_STENCIL_TEST);
	rec.unpackBuffer = 0;
	rec.unpackExtras = 0;
	if (glCaps.major >= 3) {
		glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &v);
		rec.unpackBuffer = GLuint(v);
		static const GLenum extras[] = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
			GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES};
		for (GLenum pname : extras) {
			glGetIntegerv(pname, &v);
			rec.unpackExtras |= v ? UnpackExtraBit(pname) : 0;
		}
	}
	rec.attribEnabled = rec.attribClient = 0;
	for (GLint i = 0; i < rec.maxAttribs && i < TRACKED_ATTRIBS; i++) {
		glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &v);
		SetBit(rec.attribEnabled, uint32_t(i), v != 0);
		glGetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &v);
		SetBit(rec.attribClient, uint32_t(i), v == 0);
	}
	// more of what a frontend may change between frames; the record holds it
	// so that a frame it changes is not taken for the one before
	static const GLenum others[] = {GL_CURRENT_PROGRAM, GL_ACTIVE_TEXTURE, GL_TEXTURE_BINDING_2D, GL_BLEND,
		GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB,
		GL_BLEND_EQUATION_ALPHA, GL_CULL_FACE, GL_DEPTH_FUNC, GL_RENDERBUFFER_BINDING};
	uint32_t other[sizeof(others) / sizeof(others[0]) + 4] = {};
	for (size_t i = 0; i < sizeof(others) / sizeof(others[0]); i++) {
		glGetIntegerv(others[i], &v);
		other[i] = uint32_t(v);
	}
	GLint viewport[4] = {};
	glGetIntegerv(GL_VIEWPORT, viewport);
	for (int i = 0; i < 4; i++) {
		other[sizeof(others) / sizeof(others[0]) + size_t(i)] = uint32_t(viewport[i]);
	}
	const uint32_t state[] = {rec.drawFramebuffer, rec.arrayBuffer, rec.elementBuffer, rec.unpackBuffer,
		uint32_t(rec.unpackAlignment), rec.unpackExtras, rec.stencilMask, rec.colourMask, rec.depthMask,
		rec.scissorTest, rec.depthTest, rec.stencilTest, Word(scissor[0]), Word(scissor[1]), Word(scissor[2]),
		Word(scissor[3]),
		rec.attribEnabled, rec.attribClient};
	Append(OP_FrameStart, state, sizeof(state) / sizeof(state[0]), other, sizeof(other));
}

}  // namespace

// ------------------------------------------------------------ frames

void gl_recorder_frame_begin(unsigned frontendFramebuffer) {
	if (rec.maxAttribs < 0) {
		glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &rec.maxAttribs);
	}
	// part of what ran since the last swap is not in the record, or the
	// context has attribute arrays the recorder does not follow
	if (rec.mode != MODE_TAIL || !rec.tailClean || rec.maxAttribs > TRACKED_ATTRIBS) {
		rec.history = 0;
		return;
	}
	ReadFrameStart();
	rec.replayed = rec.record.size();
	rec.mode = MODE_HOLD;
	rec.candidate = true;
	rec.frontend = frontendFramebuffer;
	rec.colour = rec.depth = rec.stencil = buffer_t{};
}

bool gl_recorder_frame_present(unsigned frontendFramebuffer, unsigned width, unsigned height, bool mayDuplicate) {
	bool duplicate = false;
	if (rec.mode == MODE_HOLD) {
		const uint32_t target[] = {frontendFramebuffer, width, height};
		Append(OP_FrameEnd, target, 3, nullptr, 0);
		const bool candidate = rec.candidate && mayDuplicate && frontendFramebuffer == rec.frontend && !rec.mapped &&
			CleanOver(rec.colour, width, height) && CleanOver(rec.depth, width, height) &&
			CleanOver(rec.stencil, width, height);
		bool sameAsLast = false;
		duplicate = candidate && SameAsPast(sameAsLast);
		Replay(!duplicate);
		rec.stats.framesHeld++;
		rec.stats.duplicates += duplicate;
		if (candidate) {
			Remember(sameAsLast);
		} else {
			rec.history = 0;
		}
	} else {
		rec.history = 0;
	}
	// a frame that uploaded much does not keep its room for all that follow
	if (rec.record.capacity() > RECORD_KEPT_WORDS && rec.record.capacity() / 4 > rec.last.size()) {
		std::vector<uint32_t>().swap(rec.record);
	}
	rec.record.clear();
	rec.replayed = 0;
	rec.mode = MODE_TAIL;
	rec.tailClean = true;
	return duplicate;
}

void gl_recorder_run_end(void) {
	if (rec.mode == MODE_HOLD) {
		Replay();
		rec.mode = MODE_DIRECT;
		rec.history = 0;
	}
}

void gl_recorder_reset(void) {
	gl_recorder_run_end();
	rec.mode = MODE_DIRECT;
	rec.history = 0;
	rec.mapped = 0;
	rec.maxAttribs = -1;
	rec.record.clear();
	rec.replayed = 0;
}

const gl_recorder_stats_t &gl_recorder_stats(void) {
	return rec.stats;
}

// ------------------------------------------------------------ held calls

void glrActiveTexture(GLenum texture) {
	HoldOrRun(OP_ActiveTexture, glActiveTexture, texture);
}

void glrBindBuffer(GLenum target, GLuint buffer) {
	HoldOrRun(OP_BindBuffer, glBindBuffer, target, buffer);
}

void glrBindFramebuffer(GLenum target, GLuint framebuffer) {
	HoldOrRun(OP_BindFramebuffer, glBindFramebuffer, target, framebuffer);
}

void glrBindRenderbuffer(GLenum target, GLuint renderbuffer) {
	HoldOrRun(OP_BindRenderbuffer, glBindRenderbuffer, target, renderbuffer);
}

void glrBindTexture(GLenum target, GLuint texture) {
	HoldOrRun(OP_BindTexture, glBindTexture, target, texture);
}

void glrBlendColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
	HoldOrRun(OP_BlendColor, glBlendColor, red, green, blue, alpha);
}

void glrBlendEquation(GLenum mode) {
	HoldOrRun(OP_BlendEquation, glBlendEquation, mode);
}

void glrBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) {
	HoldOrRun(OP_BlendEquationSeparate, glBlendEquationSeparate, modeRGB, modeAlpha);
}

void glrBlendFunc(GLenum sfactor, GLenum dfactor) {
	HoldOrRun(OP_BlendFunc, glBlendFunc, sfactor, dfactor);
}

void glrBlendFuncSeparate(GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha) {
	HoldOrRun(OP_BlendFuncSeparate, glBlendFuncSeparate, sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha);
}

void glrClear(GLbitfield mask) {
	HoldOrRun(OP_Clear, glClear, mask);
}

void glrClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
	HoldOrRun(OP_ClearColor, glClearColor, red, green, blue, alpha);
}

void glrClearDepthf(GLfloat d) {
	HoldOrRun(OP_ClearDepthf, glClearDepthf, d);
}

void glrClearStencil(GLint s) {
	HoldOrRun(OP_ClearStencil, glClearStencil, s);
}

void glrColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
	HoldOrRun(OP_ColorMask, glColorMask, red, green, blue, alpha);
}

void glrCullFace(GLenum mode) {
	HoldOrRun(OP_CullFace, glCullFace, mode);
}

void glrDepthFunc(GLenum func) {
	HoldOrRun(OP_DepthFunc, glDepthFunc, func);
}

void glrDepthMask(GLboolean flag) {
	HoldOrRun(OP_DepthMask, glDepthMask, flag);
}

void glrDepthRangef(GLfloat n, GLfloat f) {
	HoldOrRun(OP_DepthRangef, glDepthRangef, n, f);
}

void glrDisable(GLenum cap) {
	HoldOrRun(OP_Disable, glDisable, cap);
}

void glrDisableVertexAttribArray(GLuint index) {
	HoldOrRun(OP_DisableVertexAttribArray, glDisableVertexAttribArray, index);
}

void glrEnable(GLenum cap) {
	HoldOrRun(OP_Enable, glEnable, cap);
}

void glrEnableVertexAttribArray(GLuint index) {
	HoldOrRun(OP_EnableVertexAttribArray, glEnableVertexAttribArray, index);
}

void glrFrontFace(GLenum mode) {
	HoldOrRun(OP_FrontFace, glFrontFace, mode);
}

void glrLineWidth(GLfloat width) {
	HoldOrRun(OP_LineWidth, glLineWidth, width);
}

void glrPixelStorei(GLenum pname, GLint param) {
	HoldOrRun(OP_PixelStorei, glPixelStorei, pname, param);
}

void glrPolygonOffset(GLfloat factor, GLfloat units) {
	HoldOrRun(OP_PolygonOffset, glPolygonOffset, factor, units);
}

void glrScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
	HoldOrRun(OP_Scissor, glScissor, x, y, width, height);
}

void glrStencilFunc(GLenum func, GLint ref, GLuint mask) {
	HoldOrRun(OP_StencilFunc, glStencilFunc, func, ref, mask);
}

void glrStencilMask(GLuint mask) {
	HoldOrRun(OP_StencilMask, glStencilMask, mask);
}

void glrStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
	HoldOrRun(OP_StencilOp, glStencilOp, fail, zfail, zpass);
}

void glrStencilOpSeparate(GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass) {
	HoldOrRun(OP_StencilOpSeparate, glStencilOpSeparate, face, sfail, dpfail, dppass);
}

void glrTexParameterf(GLenum target, GLenum pname, GLfloat param) {
	HoldOrRun(OP_TexParameterf, glTexParameterf, target, pname, param);
}

void glrTexParameteri(GLenum target, GLenum pname, GLint param) {
	HoldOrRun(OP_TexParameteri, glTexParameteri, target, pname, param);
}

void glrUniform1f(GLint location, GLfloat v0) {
	HoldOrRun(OP_Uniform1f, glUniform1f, location, v0);
}

void glrUniform1i(GLint location, GLint v0) {
	HoldOrRun(OP_Uniform1i, glUniform1i, location, v0);
}

void glrUniform2f(GLint location, GLfloat v0, GLfloat v1) {
	HoldOrRun(OP_Uniform2f, glUniform2f, location, v0, v1);
}

void glrUniform2i(GLint location, GLint v0, GLint v1) {
	HoldOrRun(OP_Uniform2i, glUniform2i, location, v0, v1);
}

void glrUniform3f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2) {
	HoldOrRun(OP_Uniform3f, glUniform3f, location, v0, v1, v2);
}

void glrUniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3) {
	HoldOrRun(OP_Uniform4f, glUniform4f, location, v0, v1, v2, v3);
}

void glrUniform4i(GLint location, GLint v0, GLint v1, GLint v2, GLint v3) {
	HoldOrRun(OP_Uniform4i, glUniform4i, location, v0, v1, v2, v3);
}

void glrUseProgram(GLuint program) {
	HoldOrRun(OP_UseProgram, glUseProgram, program);
}

void glrVertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
	HoldOrRun(OP_VertexAttrib4f, glVertexAttrib4f, index, x, y, z, w);
}

void glrViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
	HoldOrRun(OP_Viewport, glViewport, x, y, width, height);
}

void glrDrawArrays(GLenum mode, GLint first, GLsizei count) {
	if (rec.mode != MODE_DIRECT && ClientArraysEnabled()) {
		RunThrough("glDrawArrays");
	}
	if (rec.mode == MODE_DIRECT) {
		glDrawArrays(mode, first, count);
		return;
	}
	const uint32_t args[] = {Word(mode), Word(first), Word(count)};
	Hold(OP_DrawArrays, args, 3);
}

// Indices in client memory are copied; in an element buffer they are an offset.
void glrDrawElements(GLenum mode, GLsizei count, GLenum type, const void *indices) {
	if (rec.mode != MODE_DIRECT && ClientArraysEnabled()) {
		RunThrough("glDrawElements");
	}
	const size_t size = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : type == GL_UNSIGNED_INT ? 4 : 0;
	if (rec.mode != MODE_DIRECT && !rec.elementBuffer && (!size || count < 0 || !indices)) {
		RunThrough("glDrawElements");
	}
	if (rec.mode == MODE_DIRECT) {
		glDrawElements(mode, count, type, indices);
		return;
	}
	const uint64_t offset = reinterpret_cast<uintptr_t>(indices);
	const bool copied = !rec.elementBuffer;
	const uint32_t args[] = {Word(mode), Word(count), Word(type), Low(offset), High(offset), copied};
	Hold(OP_DrawElements, args, 6, indices, copied ? size * size_t(count) : 0);
}

void glrVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
	const void *pointer) {
	if (rec.mode == MODE_DIRECT) {
		glVertexAttribPointer(index, size, type, normalized, stride, pointer);
		return;
	}
	const uint64_t address = reinterpret_cast<uintptr_t>(pointer);
	const uint32_t args[] = {Word(index), Word(size), Word(type), Word(normalized), Word(stride), Low(address),
		High(address)};
	Hold(OP_VertexAttribPointer, args, 7);
}

void glrBufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage) {
	if (rec.mode != MODE_DIRECT && size < 0) {
		RunThrough("glBufferData");
	}
	if (rec.mode == MODE_DIRECT) {
		glBufferData(target, size, data, usage);
		return;
	}
	const uint64_t bytes = static_cast<uint64_t>(size);
	const uint32_t args[] = {Word(target), Low(bytes), High(bytes), Word(usage), data != nullptr};
	Hold(OP_BufferData, args, 5, data, data ? size_t(size) : 0);
}

void glrBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data) {
	if (rec.mode != MODE_DIRECT && (size < 0 || (size > 0 && !data))) {
		RunThrough("glBufferSubData");
	}
	if (rec.mode == MODE_DIRECT) {
		glBufferSubData(target, offset, size, data);
		return;
	}
	const uint64_t at = static_cast<uint64_t>(offset), bytes = static_cast<uint64_t>(size);
	const uint32_t args[] = {Word(target), Low(at), High(at), Low(bytes), High(bytes)};
	Hold(OP_BufferSubData, args, 5, data, size_t(size));
}

void glrTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
	GLenum format, GLenum type, const void *pixels) {
	size_t bytes = 0;
	if (rec.mode != MODE_DIRECT && pixels && !UploadBytes(width, height, format, type, bytes)) {
		RunThrough("glTexImage2D");
	}
	if (rec.mode == MODE_DIRECT) {
		glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
		return;
	}
	const uint32_t args[] = {Word(target), Word(level), Word(internalformat), Word(width), Word(height), Word(border),
		Word(format), Word(type), pixels != nullptr};
	Hold(OP_TexImage2D, args, 9, pixels, bytes);
}

void glrTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
	GLenum format, GLenum type, const void *pixels) {
	size_t bytes = 0;
	if (rec.mode != MODE_DIRECT && (!pixels || !UploadBytes(width, height, format, type, bytes))) {
		RunThrough("glTexSubImage2D");
	}
	if (rec.mode == MODE_DIRECT) {
		glTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
		return;
	}
	const uint32_t args[] = {Word(target), Word(level), Word(xoffset), Word(yoffset), Word(width), Word(height),
		Word(format), Word(type), 1};
	Hold(OP_TexSubImage2D, args, 9, pixels, bytes);
}

// Uniform and attribute arrays: `components` values a element, copied.
template <typename T>
bool HoldArray(const char *name, op_t op, const uint32_t *w, uint32_t count, GLsizei elements, size_t components,
	const T *values) {
	if (rec.mode != MODE_DIRECT && (elements < 0 || (elements > 0 && !values))) {
		RunThrough(name);
	}
	if (rec.mode == MODE_DIRECT) {
		return false;
	}
	Hold(op, w, count, values, size_t(elements) * components * sizeof(T));
	return true;
}

// glUniform{1,2,3,4}{f,i}v: `N` values an element.
template <size_t N, typename T>
void UniformArray(const char *name, op_t op, void(GL_APIENTRY *call)(GLint, GLsizei, const T *), GLint location,
	GLsizei count, const T *value) {
	const uint32_t args[] = {Word(location), Word(count)};
	if (!HoldArray(name, op, args, 2, count, N, value)) call(location, count, value);
}

// glUniformMatrix{3,4}fv: `N` values a matrix.
template <size_t N>
void UniformMatrices(const char *name, op_t op, void(GL_APIENTRY *call)(GLint, GLsizei, GLboolean, const GLfloat *),
	GLint location, GLsizei count, GLboolean transpose, const GLfloat *value) {
	const uint32_t args[] = {Word(location), Word(count), Word(transpose)};
	if (!HoldArray(name, op, args, 3, count, N, value)) call(location, count, transpose, value);
}

void glrUniform1fv(GLint location, GLsizei count, const GLfloat *value) {
	UniformArray<1>("glUniform1fv", OP_Uniform1fv, glUniform1fv, location, count, value);
}
void glrUniform2fv(GLint location, GLsizei count, const GLfloat *value) {
	UniformArray<2>("glUniform2fv", OP_Uniform2fv, glUniform2fv, location, count, value);
}
void glrUniform3fv(GLint location, GLsizei count, const GLfloat *value) {
	UniformArray<3>("glUniform3fv", OP_Uniform3fv, glUniform3fv, location, count, value);
}
void glrUniform4fv(GLint location, GLsizei count, const GLfloat *value) {
	UniformArray<4>("glUniform4fv", OP_Uniform4fv, glUniform4fv, location, count, value);
}
void glrUniform1iv(GLint location, GLsizei count, const GLint *value) {
	UniformArray<1>("glUniform1iv", OP_Uniform1iv, glUniform1iv, location, count, value);
}
void glrUniform2iv(GLint location, GLsizei count, const GLint *value) {
	UniformArray<2>("glUniform2iv", OP_Uniform2iv, glUniform2iv, location, count, value);
}
void glrUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value) {
	UniformMatrices<9>("glUniformMatrix3fv", OP_UniformMatrix3fv, glUniformMatrix3fv, location, count, transpose, value);
}
void glrUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value) {
	UniformMatrices<16>("glUniformMatrix4fv", OP_UniformMatrix4fv, glUniformMatrix4fv, location, count, transpose,
		value);
}
void glrVertexAttrib4fv(GLuint index, const GLfloat *v) {
	const uint32_t args[] = {Word(index)};
	if (!HoldArray("glVertexAttrib4fv", OP_VertexAttrib4fv, args, 1, v ? 1 : -1, 4, v)) glVertexAttrib4fv(index, v);
}

// ------------------------------------------------------------ calls that run through

void glrAttachShader(GLuint program, GLuint shader) {
	RunThrough("glAttachShader");
	glAttachShader(program, shader);
}
void glrBindAttribLocation(GLuint program, GLuint index, const GLchar *name) {
	RunThrough("glBindAttribLocation");
	glBindAttribLocation(program, index, name);
}
GLenum glrCheckFramebufferStatus(GLenum target) {
	RunThrough("glCheckFramebufferStatus");
	return glCheckFramebufferStatus(target);
}
void glrCompileShader(GLuint shader) {
	RunThrough("glCompileShader");
	glCompileShader(shader);
}
void glrCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void *data) {
	RunThrough("glCompressedTexImage2D");
	glCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
}
void glrCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border) {
	RunThrough("glCopyTexImage2D");
	glCopyTexImage2D(target, level, internalformat, x, y, width, height, border);
}
void glrCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width, GLsizei height) {
	RunThrough("glCopyTexSubImage2D");
	glCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
}
GLuint glrCreateProgram(void) {
	RunThrough("glCreateProgram");
	return glCreateProgram();
}
GLuint glrCreateShader(GLenum type) {
	RunThrough("glCreateShader");
	return glCreateShader(type);
}
void glrDeleteBuffers(GLsizei n, const GLuint *buffers) {
	RunThrough("glDeleteBuffers");
	glDeleteBuffers(n, buffers);
}
void glrDeleteFramebuffers(GLsizei n, const GLuint *framebuffers) {
	RunThrough("glDeleteFramebuffers");
	glDeleteFramebuffers(n, framebuffers);
}
void glrDeleteProgram(GLuint program) {
	RunThrough("glDeleteProgram");
	glDeleteProgram(program);
}
void glrDeleteRenderbuffers(GLsizei n, const GLuint *renderbuffers) {
	RunThrough("glDeleteRenderbuffers");
	glDeleteRenderbuffers(n, renderbuffers);
}
void glrDeleteShader(GLuint shader) {
	RunThrough("glDeleteShader");
	glDeleteShader(shader);
}
void glrDeleteTextures(GLsizei n, const GLuint *textures) {
	RunThrough("glDeleteTextures");
	glDeleteTextures(n, textures);
}
void glrDetachShader(GLuint program, GLuint shader) {
	RunThrough("glDetachShader");
	glDetachShader(program, shader);
}
void glrFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer) {
	RunThrough("glFramebufferRenderbuffer");
	glFramebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
}
void glrFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) {
	RunThrough("glFramebufferTexture2D");
	glFramebufferTexture2D(target, attachment, textarget, texture, level);
}
void glrGenBuffers(GLsizei n, GLuint *buffers) {
	RunThrough("glGenBuffers");
	glGenBuffers(n, buffers);
}
void glrGenFramebuffers(GLsizei n, GLuint *framebuffers) {
	RunThrough("glGenFramebuffers");
	glGenFramebuffers(n, framebuffers);
}
void glrGenRenderbuffers(GLsizei n, GLuint *renderbuffers) {
	RunThrough("glGenRenderbuffers");
	glGenRenderbuffers(n, renderbuffers);
}
void glrGenTextures(GLsizei n, GLuint *textures) {
	RunThrough("glGenTextures");
	glGenTextures(n, textures);
}
void glrGenerateMipmap(GLenum target) {
	RunThrough("glGenerateMipmap");
	glGenerateMipmap(target);
}
void glrGetActiveUniform(GLuint program, GLuint index, GLsizei bufSize, GLsizei *length, GLint *size, GLenum *type, GLchar *name) {
	RunThrough("glGetActiveUniform");
	glGetActiveUniform(program, index, bufSize, length, size, type, name);
}
GLint glrGetAttribLocation(GLuint program, const GLchar *name) {
	RunThrough("glGetAttribLocation");
	return glGetAttribLocation(program, name);
}
GLenum glrGetError(void) {
	RunThrough("glGetError");
	return glGetError();
}
void glrGetFloatv(GLenum pname, GLfloat *data) {
	RunThrough("glGetFloatv");
	glGetFloatv(pname, data);
}
void glrGetFramebufferAttachmentParameteriv(GLenum target, GLenum attachment, GLenum pname, GLint *params) {
	RunThrough("glGetFramebufferAttachmentParameteriv");
	glGetFramebufferAttachmentParameteriv(target, attachment, pname, params);
}
void glrGetIntegerv(GLenum pname, GLint *data) {
	RunThrough("glGetIntegerv");
	glGetIntegerv(pname, data);
}
void glrGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei *length, GLchar *infoLog) {
	RunThrough("glGetProgramInfoLog");
	glGetProgramInfoLog(program, bufSize, length, infoLog);
}
void glrGetProgramiv(GLuint program, GLenum pname, GLint *params) {
	RunThrough("glGetProgramiv");
	glGetProgramiv(program, pname, params);
}
void glrGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei *length, GLchar *infoLog) {
	RunThrough("glGetShaderInfoLog");
	glGetShaderInfoLog(shader, bufSize, length, infoLog);
}
void glrGetShaderiv(GLuint shader, GLenum pname, GLint *params) {
	RunThrough("glGetShaderiv");
	glGetShaderiv(shader, pname, params);
}
const GLubyte *glrGetString(GLenum name) {
	RunThrough("glGetString");
	return glGetString(name);
}
GLint glrGetUniformLocation(GLuint program, const GLchar *name) {
	RunThrough("glGetUniformLocation");
	return glGetUniformLocation(program, name);
}
GLboolean glrIsEnabled(GLenum cap) {
	RunThrough("glIsEnabled");
	return glIsEnabled(cap);
}
GLboolean glrIsProgram(GLuint program) {
	RunThrough("glIsProgram");
	return glIsProgram(program);
}
void glrLinkProgram(GLuint program) {
	RunThrough("glLinkProgram");
	glLinkProgram(program);
}
void glrReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels) {
	RunThrough("glReadPixels");
	glReadPixels(x, y, width, height, format, type, pixels);
}
void glrRenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
	RunThrough("glRenderbufferStorage");
	glRenderbufferStorage(target, internalformat, width, height);
}
void glrShaderSource(GLuint shader, GLsizei count, const GLchar *const* string, const GLint *length) {
	RunThrough("glShaderSource");
	glShaderSource(shader, count, string, length);
}
void glrTexImage3D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const void *pixels) {
	RunThrough("glTexImage3D");
	glTexImage3D(target, level, internalformat, width, height, depth, border, format, type, pixels);
}
void glrValidateProgram(GLuint program) {
	RunThrough("glValidateProgram");
	glValidateProgram(program);
}

// Mapping hands the caller memory GL reads outside any record.
void *glrMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
	RunThrough("glMapBufferRange");
	void *mapped = glCaps.glMapBufferRange(target, offset, length, access);
	rec.mapped += mapped != nullptr;
	return mapped;
}
GLboolean glrUnmapBuffer(GLenum target) {
	RunThrough("glUnmapBuffer");
	rec.mapped -= rec.mapped > 0;
	return glCaps.glUnmapBuffer(target);
}
void *glrMapBufferOES(GLenum target, GLenum access) {
	RunThrough("glMapBufferOES");
	void *mapped = __rglgen_glMapBufferOES ? __rglgen_glMapBufferOES(target, access) : nullptr;
	rec.mapped += mapped != nullptr;
	return mapped;
}
GLboolean glrUnmapBufferOES(GLenum target) {
	RunThrough("glUnmapBufferOES");
	rec.mapped -= rec.mapped > 0;
	return __rglgen_glUnmapBufferOES ? __rglgen_glUnmapBufferOES(target) : GL_FALSE;
}
void glrBufferStorage(GLenum target, GLsizeiptr size, const void *data, GLbitfield flags) {
	RunThrough("glBufferStorage");
	glCaps.glBufferStorage(target, size, data, flags);
}
void glrCopyBufferSubData(GLenum readTarget, GLenum writeTarget, GLintptr readOffset, GLintptr writeOffset,
	GLsizeiptr size) {
	RunThrough("glCopyBufferSubData");
	glCaps.glCopyBufferSubData(readTarget, writeTarget, readOffset, writeOffset, size);
}
GLsync glrFenceSync(GLenum condition, GLbitfield flags) {
	RunThrough("glFenceSync");
	return glCaps.glFenceSync(condition, flags);
}
GLenum glrClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
	RunThrough("glClientWaitSync");
	return glCaps.glClientWaitSync(sync, flags, timeout);
}
void glrDeleteSync(GLsync sync) {
	RunThrough("glDeleteSync");
	glCaps.glDeleteSync(sync);
}
void glrTexStorage2D(GLenum target, GLsizei levels, GLenum internalformat, GLsizei width, GLsizei height) {
	RunThrough("glTexStorage2D");
	glCaps.glTexStorage2D(target, levels, internalformat, width, height);
}
// The attachments are copied; a context without the extension ignores it, as
// the hint it is.
void glrDiscardFramebufferEXT(GLenum target, GLsizei count, const GLenum *attachments) {
	if (count < 0 || count > 8 || (count && !attachments)) {
		RunThrough("glDiscardFramebufferEXT");
	}
	if (rec.mode == MODE_DIRECT) {
		if (__rglgen_glDiscardFramebufferEXT) {
			__rglgen_glDiscardFramebufferEXT(target, count, attachments);
		}
		return;
	}
	uint32_t args[2 + 8] = {Word(target), Word(count)};
	for (GLsizei i = 0; i < count; i++) {
		args[2 + i] = Word(attachments[i]);
	}
	Hold(OP_DiscardFramebuffer, args, 2 + uint32_t(count));
}

void glrRunExternal(const char *name, void (*entry)(void)) {
	RunThrough(name);
	entry();
}

void glrTextureBarrier(void) {
	RunThrough("glTextureBarrier");
	glCaps.glTextureBarrier();
}
const GLubyte *glrGetStringi(GLenum name, GLuint index) {
	RunThrough("glGetStringi");
	return glCaps.glGetStringi(name, index);
}
