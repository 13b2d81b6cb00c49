/*
 * Chooses and builds the framebuffer that the engine's 3D view is drawn into, and records it in
 * hdr_targets.core_view_fbo. hdr_bind_scene starts from the frontend's framebuffer, then tries
 * drawing HDR in place, then an own HDR scene target, or a doubled LDR target when HDR is off and
 * supersampling is on. Targets are kept between calls and rebuilt when the size they were made for
 * changes. R_DisplayEndView3D later drops the view's depth and stencil, and lr_present_geometry
 * supplies the vertices for the output passes.
 */
#include "renderer/display/scene_target.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstring>

#include "renderer/RenderSystemLocal.h"
#include "renderer/display/display.h"
#include "renderer/display/programs.h"
#include "renderer/gl/gl_recorder.h"

hdrTargets_t hdr_targets = {};

// The zeroed struct would read as "discard not supported"; -1 makes DiscardSupported ask the
// driver first.
static struct InitialTargets {
	InitialTargets() { hdr_targets.gles_discard_supported = -1; }
} initialTargets;

static GLuint FrontendFramebuffer() {
	return hdr_frame.frontend;
}

void hdr_targets_forget() {
	hdr_targets = hdrTargets_t();
	hdr_targets.gles_discard_supported = -1;
}

// ------------------------------------------------------------ helpers

static void DeleteFramebuffer(GLuint &fbo) {
	if (fbo) glrDeleteFramebuffers(1, &fbo);
	fbo = 0;
}

static void DeleteTexture(GLuint &tex) {
	if (tex) glrDeleteTextures(1, &tex);
	tex = 0;
}

static void DeleteRenderbuffer(GLuint &rb) {
	if (rb) glrDeleteRenderbuffers(1, &rb);
	rb = 0;
}

// GL's default minification filter expects mipmaps, and without them the texture would be
// incomplete, so the filter is set explicitly. Clamping keeps filtered reads at the border from
// wrapping to the opposite edge. The contents are undefined until something is drawn.
static GLuint LinearTexture(GLint internalFormat, GLenum format, GLenum type, int w, int h) {
	GLuint tex = 0;
	glrGenTextures(1, &tex);
	glrBindTexture(GL_TEXTURE_2D, tex);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glrTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, type, nullptr);
	glrBindTexture(GL_TEXTURE_2D, 0);
	return tex;
}

static GLuint DepthStencil(int w, int h) {
	GLuint rb = 0;
	glrGenRenderbuffers(1, &rb);
	glrBindRenderbuffer(GL_RENDERBUFFER, rb);
	glrRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
	glrBindRenderbuffer(GL_RENDERBUFFER, 0);
	return rb;
}

// A framebuffer over the texture (and depth-stencil); true when complete.
static bool Attach(GLuint &fbo, GLuint tex, GLuint depth) {
	glrGenFramebuffers(1, &fbo);
	glrBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glrFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
	if (depth) {
		// One packed depth-stencil renderbuffer serves both attachment points.
		glrFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
		glrFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
	}
	return glrCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Clears errors left by rejected formats or queries, so later checks do not pick them up. The
// limit of 16 keeps a context that reports errors without end from hanging the loop.
static void DrainErrors() {
	for (int i = 0; i < 16 && glrGetError() != GL_NO_ERROR; i++) {
	}
}

static int AtLeastOne(int v) {
	return v < 1 ? 1 : v;
}

// A 1920x1080 scene gives 480x270 for targets 0 and 1 and 120x67 for 2 and 3, as the division
// rounds down.
void hdr_bloom_size(int sceneW, int sceneH, int target, int &w, int &h) {
	const int div = target < 2 ? 4 : 16;
	w = AtLeastOne(sceneW / div);
	h = AtLeastOne(sceneH / div);
}

// Level 0 is a quarter of the scene and each level halves that, rounding down: 1920x1080 runs from
// 480x270 at level 0 to 15x8 at level 5. The clamp matters for small scenes, where the shift
// reaches 0.
void hdr_conv_size(int sceneW, int sceneH, int level, int &w, int &h) {
	w = AtLeastOne((sceneW / 4) >> level);
	h = AtLeastOne((sceneH / 4) >> level);
}

// ------------------------------------------------------------ scene target

struct sceneFormat_t {
	GLint internalFormat;
	GLenum format, type;
};

// The 32-bit float setting wins if both float flags are set. Without either, the scene has 10 bits
// per colour and 2 bits of alpha.
static sceneFormat_t SceneFormat() {
	const displayOutput_t &d = hdr_display();
	if (d.hdr_fp32_scene) return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
	if (d.hdr_fp16_scene) return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
	return {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV};
}

static void DeleteScene() {
	DeleteFramebuffer(hdr_targets.hdr_fbo);
	DeleteTexture(hdr_targets.hdr_tex);
	DeleteRenderbuffer(hdr_targets.hdr_depth);
}

static void DeleteBloom() {
	for (int i = 0; i < 4; i++) {
		DeleteFramebuffer(hdr_targets.hdr_bloom_fbo[i]);
		DeleteTexture(hdr_targets.hdr_bloom_tex[i]);
	}
	for (int i = 0; i < 6; i++) {
		DeleteFramebuffer(hdr_targets.hdr_conv_fbo[i]);
		DeleteTexture(hdr_targets.hdr_conv_tex[i]);
	}
}

static bool MakeScene(int w, int h) {
	DeleteScene();
	const sceneFormat_t f = SceneFormat();
	hdr_targets.hdr_tex = LinearTexture(f.internalFormat, f.format, f.type, w, h);
	hdr_targets.hdr_depth = DepthStencil(w, h);
	const bool complete = Attach(hdr_targets.hdr_fbo, hdr_targets.hdr_tex, hdr_targets.hdr_depth);
	// Attach left the scene framebuffer bound, so the frontend's is restored before the outcome is
	// examined.
	glrBindFramebuffer(GL_FRAMEBUFFER, FrontendFramebuffer());
	if (complete) {
		return true;
	}
	DeleteScene();
	DeleteBloom();
	hdr_log(DISPLAY_LOG_ERROR,
		"[tavro] HDR: %s; disabling the HDR pass. Switch Color Format to 24-bit for correct colors.\n",
		"scene FBO incomplete");
	displayOutput_t &d = hdr_display();
	// With hdr_output_active cleared, the next hdr_bind_scene takes the non-HDR branch instead of
	// trying this target again.
	d.hdr_pq_output = d.hdr_scrgb_output = d.hdr_output_active = false;
	return false;
}

// The four classic targets and the six pyramid levels in one format; false
// at the first one that is not renderable.
static bool MakeBloom(const sceneFormat_t &f, int w, int h) {
	DeleteBloom();
	for (int i = 0; i < 4; i++) {
		int bw, bh;
		hdr_bloom_size(w, h, i, bw, bh);
		hdr_targets.hdr_bloom_tex[i] = LinearTexture(f.internalFormat, f.format, f.type, bw, bh);
		if (!Attach(hdr_targets.hdr_bloom_fbo[i], hdr_targets.hdr_bloom_tex[i], 0)) {
			return false;
		}
	}
	for (int i = 0; i < 6; i++) {
		int cw, ch;
		hdr_conv_size(w, h, i, cw, ch);
		hdr_targets.hdr_conv_tex[i] = LinearTexture(f.internalFormat, f.format, f.type, cw, ch);
		if (!Attach(hdr_targets.hdr_conv_fbo[i], hdr_targets.hdr_conv_tex[i], 0)) {
			return false;
		}
	}
	return true;
}

static void BuildBloomTargets(int w, int h) {
	// Assumed bad until an attempt succeeds. The packed float format comes first, at 32 bits per
	// pixel without alpha; the scene's own format is the fallback.
	hdr_targets.hdr_bloom_tex_bad = true;
	const sceneFormat_t formats[2] = {{GL_R11F_G11F_B10F, GL_RGB, GL_HALF_FLOAT}, SceneFormat()};
	for (int attempt = 0; attempt < 2; attempt++) {
		const bool ok = MakeBloom(formats[attempt], w, h);
		DrainErrors();
		if (ok) {
			hdr_targets.hdr_bloom_tex_bad = false;
			break;
		}
		hdr_log(DISPLAY_LOG_WARN, "[tavro] HDR: bloom target 0x%04X not renderable%s\n",
			static_cast<unsigned>(formats[attempt].internalFormat),
			attempt == 0 ? ", falling back to the scene format" : "; bloom disabled");
	}
	if (hdr_targets.hdr_bloom_tex_bad) {
		DeleteBloom();
	}
	glrBindFramebuffer(GL_FRAMEBUFFER, FrontendFramebuffer());
}

// In place there is no own scene target to make, so only the bloom targets follow the size.
bool hdr_ensure_target(int w, int h) {
	if (!hdr_programs_ready()) {
		return false;
	}
	const bool changed = hdr_targets.hdr_w != w || hdr_targets.hdr_h != h;
	if (!hdr_targets.hdr_inplace && (!hdr_targets.hdr_fbo || changed)) {
		if (!MakeScene(w, h)) {
			return false;
		}
	}
	if (!hdr_targets.hdr_bloom_fbo[0] || changed) {
		BuildBloomTargets(w, h);
	}
	// Recorded only after the scene step has succeeded, so a failure there does not pass the new
	// size off as built.
	hdr_targets.hdr_w = w;
	hdr_targets.hdr_h = h;
	return true;
}

// ------------------------------------------------------------ binding

typedef void (*barrier_t)();

// The lookup runs once until hdr_targets_forget clears the probed flag, and a missing entry point
// is remembered as well. The NV name is tried when the plain one is absent.
static bool BarrierAvailable() {
	if (!hdr_targets.hdr_texture_barrier_probed) {
		hdr_targets.hdr_texture_barrier_probed = true;
		GLExtension_t barrier = sys->GLimp_ExtensionPointer("glTextureBarrier");
		if (!barrier) {
			barrier = sys->GLimp_ExtensionPointer("glTextureBarrierNV");
		}
		hdr_targets.hdr_texture_barrier = reinterpret_cast<barrier_t>(barrier);
	}
	return hdr_targets.hdr_texture_barrier != nullptr;
}

// The frontend's surface can be read while it is drawn into when its colour
// attachment is a float texture.
static bool FrontendFloatTexture(GLuint frontend, GLuint &texture) {
	glrBindFramebuffer(GL_FRAMEBUFFER, frontend);
	GLint objectType = 0, componentType = 0, name = 0;
	glrGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
		GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &objectType);
	// Component type and name are asked for only when the attachment is a texture. For a default
	// framebuffer the first query itself raises an error and leaves objectType at 0, giving false;
	// DrainErrors removes that error.
	if (objectType == GL_TEXTURE) {
		glrGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
			GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &componentType);
		glrGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
			GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
	}
	DrainErrors();
	texture = static_cast<GLuint>(name);
	return objectType == GL_TEXTURE && componentType == GL_FLOAT && name != 0;
}

static bool TryInPlace(GLuint frontend) {
	// In-place work needs one scene pixel per output pixel, which rules out supersampling.
	// Chromatic aberration reads beside the pixel being written, and a texture barrier does not
	// make such reads dependable.
	if (!hdr_display().hdr_scrgb_output || hdr_ssaa != 1 || hdr_display().hdr_chroma_ab != 0 || !BarrierAvailable()) {
		return false;
	}
	GLuint texture = 0;
	if (!FrontendFloatTexture(frontend, texture)) {
		return false;
	}
	if (!hdr_targets.hdr_inplace) {
		DeleteScene();
		// Must be set before hdr_ensure_target below, which would otherwise build the scene target
		// just deleted.
		hdr_targets.hdr_inplace = true;
		hdr_log(DISPLAY_LOG_INFO,
			"[tavro] HDR: the scene draws into the frontend's surface and the display transform runs on it in place\n");
	}
	// Refreshed on each call, as the frontend may attach a different texture from one frame to the
	// next.
	hdr_targets.hdr_inplace_tex = texture;
	hdr_ensure_target(hdr_frame.width, hdr_frame.height);
	glrBindFramebuffer(GL_FRAMEBUFFER, frontend);
	return true;
}

static void BindLdrTarget() {
	hdrTargets_t &t = hdr_targets;
	// The doubling matches the factor 2 under which hdr_bind_scene calls this: a 1280x720 frame
	// gets a 2560x1440 target.
	const int w = 2 * hdr_frame.width, h = 2 * hdr_frame.height;
	if (!t.ldr_fbo || t.ldr_w != w || t.ldr_h != h) {
		DeleteFramebuffer(t.ldr_fbo);
		DeleteTexture(t.ldr_tex);
		DeleteRenderbuffer(t.ldr_depth);
		t.ldr_tex = LinearTexture(GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, w, h);
		t.ldr_depth = DepthStencil(w, h);
		t.ldr_w = w;
		t.ldr_h = h;
		if (!Attach(t.ldr_fbo, t.ldr_tex, t.ldr_depth)) {
			DeleteFramebuffer(t.ldr_fbo);
			DeleteTexture(t.ldr_tex);
			DeleteRenderbuffer(t.ldr_depth);
			t.ldr_w = t.ldr_h = 0;
			// Deleting a bound framebuffer makes GL fall back to framebuffer 0, so the frontend's
			// is bound explicitly. core_view_fbo already names it from hdr_bind_scene.
			glrBindFramebuffer(GL_FRAMEBUFFER, FrontendFramebuffer());
			return;
		}
	}
	glrBindFramebuffer(GL_FRAMEBUFFER, t.ldr_fbo);
	t.core_view_fbo = t.ldr_fbo;
}

void hdr_bind_scene() {
	const GLuint frontend = FrontendFramebuffer();
	// The frontend is recorded first, so any path below that fails to make its target still leaves
	// a valid destination on record.
	hdr_targets.core_view_fbo = frontend;
	if (hdr_display().hdr_output_active) {
		if (TryInPlace(frontend)) {
			return;
		}
		if (hdr_targets.hdr_inplace) {
			hdr_targets.hdr_inplace = false;
			hdr_targets.hdr_inplace_tex = 0;
			hdr_targets.hdr_w = hdr_targets.hdr_h = 0;  // the own target is made again
		}
		if (hdr_ensure_target(hdr_ssaa * hdr_frame.width, hdr_ssaa * hdr_frame.height)) {
			glrBindFramebuffer(GL_FRAMEBUFFER, hdr_targets.hdr_fbo);
			hdr_targets.core_view_fbo = hdr_targets.hdr_fbo;
		}
		return;
	}
	if (hdr_ssaa == 2) {
		BindLdrTarget();
	}
}

// ------------------------------------------------------------ supersampling

void ssaa_apply(int factor) {
	if (factor == hdr_ssaa) {
		return;
	}
	hdr_ssaa = factor;
	// Only the LDR resources are freed here. The HDR scene target adjusts at the next
	// hdr_bind_scene, whose requested size includes the factor.
	if (factor == 1) {
		hdrTargets_t &t = hdr_targets;
		DeleteFramebuffer(t.ldr_fbo);
		DeleteTexture(t.ldr_tex);
		DeleteRenderbuffer(t.ldr_depth);
		t.ldr_w = t.ldr_h = 0;
		ldr_program_delete();
	}
	tr.SetRenderSize(factor * hdr_frame.width, factor * hdr_frame.height);
}

// ------------------------------------------------------------ geometry and discards

void lr_present_geometry(bool strip) {
	if (!hdr_targets.lr_present_vbo) {
		// Two shapes share the buffer: three points of a triangle reaching to 3, which covers the
		// whole -1 to 1 square, then four points of a strip over that square.
		static const float vertices[14] = {-1, -1, 3, -1, -1, 3, -1, -1, 1, -1, -1, 1, 1, 1};
		glrGenBuffers(1, &hdr_targets.lr_present_vbo);
		glrBindBuffer(GL_ARRAY_BUFFER, hdr_targets.lr_present_vbo);
		glrBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
	}
	glrBindBuffer(GL_ARRAY_BUFFER, hdr_targets.lr_present_vbo);
	glrEnableVertexAttribArray(0);
	// The strip begins after the triangle's 6 floats, 6 * 4 = 24 bytes in, so either shape is
	// drawn from vertex 0, with 3 or 4 vertices.
	glrVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void *>(strip ? 24 : 0));
}

static bool DiscardSupported() {
	if (hdr_targets.gles_discard_supported < 0) {
		const char *extensions = reinterpret_cast<const char *>(glrGetString(GL_EXTENSIONS));
		hdr_targets.gles_discard_supported = extensions && strstr(extensions, "GL_EXT_discard_framebuffer");
	}
	return hdr_targets.gles_discard_supported == 1;
}

// The argument only selects the attachment names; the discard acts on whatever is bound to
// GL_FRAMEBUFFER, so the caller must have that framebuffer bound. The extension names the default
// framebuffer's buffers differently from those of a framebuffer object.
void hdr_discard(unsigned framebuffer, bool colour) {
	if (!DiscardSupported()) {
		return;
	}
	GLenum attachments[3];
	int n = 0;
	if (framebuffer) {
		if (colour) attachments[n++] = GL_COLOR_ATTACHMENT0;
		attachments[n++] = GL_DEPTH_ATTACHMENT;
		attachments[n++] = GL_STENCIL_ATTACHMENT;
	} else {
		if (colour) attachments[n++] = GL_COLOR_EXT;
		attachments[n++] = GL_DEPTH_EXT;
		attachments[n++] = GL_STENCIL_EXT;
	}
	glrDiscardFramebufferEXT(GL_FRAMEBUFFER, n, attachments);
}

unsigned R_DisplayViewFramebuffer() {
	return hdr_targets.core_view_fbo;
}

// Reports no depth texture: the targets made here keep depth in renderbuffers, which cannot be
// sampled. Either pointer may be null.
int R_DisplayViewDepthTexture(int *width, int *height) {
	if (width) *width = 0;
	if (height) *height = 0;
	return 0;
}

void R_DisplayEndView3D() {
	// Colour is kept because the output passes still need the picture; dropping depth and stencil
	// spares a tiled GPU from writing them to memory.
	hdr_discard(hdr_targets.core_view_fbo, false);
}
