// The display output: where the engine's frame is drawn (the frontend's
// framebuffer, the scene render target of the HDR paths or the supersample
// target) and how it becomes the picture in the frontend's framebuffer (the
// display transform, bloom, the composite, the supersampled resolve). It runs
// on the host's record (displayOutput_t: the output path and the options'
// settings), the frontend's framebuffer of the frame and the output size, all
// three handed over through the render system; the host then hands the picture
// to the frontend. Everything here is touched only by the frontend's thread.
#pragma once

#include "framework/services/RenderSystem.h"
#include "kalib/Lib.h"  // KA_PRINTF_LIKE

// The record the display output runs on: the host's, or the plain defaults.
displayOutput_t &hdr_display();

// The levels of the frontend's log, as the record's log takes them.
enum displayLogLevel_t {
	DISPLAY_LOG_DEBUG = 0,
	DISPLAY_LOG_INFO = 1,
	DISPLAY_LOG_WARN = 2,
	DISPLAY_LOG_ERROR = 3,
};

// A message to the frontend's log through the host; dropped without one.
void hdr_log(displayLogLevel_t level, const char *fmt, ...) KA_PRINTF_LIKE(2, 3);

// ------------------------------------------------------------ the frame

struct hdrFrame_t {
	unsigned frontend;         // the frontend's framebuffer of this frame
	int width, height;         // the output size
	displayPicture_t picture;  // what the frames ended since the host asked left
};
extern hdrFrame_t hdr_frame;

// The output size; the frame is drawn at the supersampling multiple of it.
void R_DisplaySetOutputSize(int width, int height);
// The core option's supersampling factor: a change is applied at once and
// pushed to r_multiSamples at the next picture.
void R_DisplaySetSupersampling(int factor);
// Before the engine's frame: the frontend's framebuffer of the frame, and the
// framebuffer the 3D view is drawn into bound (hdr_bind_scene); an untaken
// picture of an earlier frame dropped.
void R_DisplayBindScene(unsigned frontendFramebuffer);
// The back end's swap: supersampling kept in step with r_multiSamples, the
// scene composited through the display transform on the HDR paths (or the
// supersampled stock frame resolved) into the frontend's framebuffer, the
// picture judged new or a duplicate, and the next view's target bound.
displayPicture_t R_DisplayFinishFrame();
// What the frames ended since the last call left; starts afresh.
displayPicture_t R_DisplayTakePicture();
// Compiles the output programs ahead of their first use.
void R_DisplayWarmPrograms();
// The context and every name in it are gone: nothing is deleted, everything
// is made again on demand.
void hdr_pipeline_forget();

// The framebuffer the engine's 3D view is drawn into this frame.
unsigned R_DisplayViewFramebuffer();
// 0 with both sizes 0: the scene's depth is a renderbuffer, never captured.
int R_DisplayViewDepthTexture(int *width, int *height);
// After the back end has drawn a 3D view: its depth and stencil are discarded.
void R_DisplayEndView3D();

// ------------------------------------------------------------ tone curve
extern float hdr_gt_s0_last;         // the GT shoulder start of the last frame
extern unsigned hdr_filmic_lut;      // GL texture of the contrast table; 0 rebuilds it
extern int hdr_filmic_lut_contrast;  // the contrast the table was made for
extern unsigned hdr_filmic_desat;    // GL texture of the desaturation table

// ------------------------------------------------------------ supersampling
extern int hdr_ssaa;          // 1 or 2
extern bool ssaa_push_cvar;   // push hdr_ssaa to r_multiSamples at the next picture

// ------------------------------------------------------------ ACES 2.0
extern float hdr_aces2_peak;  // peak the tables were built for; 0 rebuilds them
