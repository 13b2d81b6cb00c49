// Where the engine's 3D view is drawn: the frontend's framebuffer, the scene
// render target of the HDR paths (or the frontend's float surface itself, in
// place), or the LDR supersample target; the bloom targets sized from the
// scene; supersampling; the shared present geometry.
#pragma once

struct hdrTargets_t {
	unsigned core_view_fbo;  // framebuffer of the engine's 3D view this frame
	unsigned hdr_fbo, hdr_tex, hdr_depth;
	int hdr_w, hdr_h;  // size the scene and bloom targets were built for
	bool hdr_inplace;
	unsigned hdr_inplace_tex;
	void (*hdr_texture_barrier)();
	bool hdr_texture_barrier_probed;
	unsigned hdr_bloom_fbo[4], hdr_bloom_tex[4];
	unsigned hdr_conv_fbo[6], hdr_conv_tex[6];
	bool hdr_bloom_tex_bad;  // true while bloom targets are missing
	unsigned ldr_fbo, ldr_tex, ldr_depth;
	int ldr_w, ldr_h;
	unsigned lr_present_vbo;
	int gles_discard_supported;  // -1 not probed, 0 or 1
	int hdr_frame_counter;       // presented HDR frames
};
extern hdrTargets_t hdr_targets;

// Binds and records the framebuffer the engine's next view is drawn into,
// making the targets it needs (before the engine's frame and after a picture).
void hdr_bind_scene();
// Builds the scene and bloom targets at that size; false when the pipeline
// cannot run (the composite program or the scene framebuffer failed).
bool hdr_ensure_target(int width, int height);
// Supersampling factor 1 or 2; the engine then draws its views at that multiple.
void ssaa_apply(int factor);
// Binds the present geometry to attribute 0: the full-screen triangle, or
// the quad as a 4-vertex strip.
void lr_present_geometry(bool strip);
// Discards depth and stencil (and colour when asked) of a framebuffer when
// the driver can.
void hdr_discard(unsigned framebuffer, bool colour);
// The size of a bloom target, at least 1x1: the quarter size for classic
// targets 0 and 1, the sixteenth for 2 and 3; pyramid level i.
void hdr_bloom_size(int sceneW, int sceneH, int target, int &w, int &h);
void hdr_conv_size(int sceneW, int sceneH, int level, int &w, int &h);
// After a context loss: every GL name forgotten without deleting it.
void hdr_targets_forget();
