// The display output as a whole: the record it runs on, its messages, the
// frame the host gives it and what a context loss forgets.
#include "renderer/display/display.h"

#include <cstdarg>
#include <cstdio>

#include "renderer/RenderSystemLocal.h"
#include "renderer/display/aces2_display.h"
#include "renderer/display/composite.h"
#include "renderer/display/programs.h"
#include "renderer/display/scene_target.h"

hdrFrame_t hdr_frame = {0, 1920, 1080, DISPLAY_NO_PICTURE};
int hdr_ssaa = 1;
bool ssaa_push_cvar;
float hdr_aces2_peak;

displayOutput_t &hdr_display() {
	return *tr.display;
}

void hdr_log(displayLogLevel_t level, const char *fmt, ...) {
	void (*log)(int, const char *) = hdr_display().log;
	if (!log) {
		return;
	}
	char text[4096];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	log(int(level), text);
}

void R_DisplaySetOutputSize(int width, int height) {
	hdr_frame.width = width;
	hdr_frame.height = height;
	tr.SetRenderSize(hdr_ssaa * width, hdr_ssaa * height);
}

void R_DisplaySetSupersampling(int factor) {
	if (factor != hdr_ssaa) {
		ssaa_apply(factor);
		ssaa_push_cvar = true;
	}
}

void R_DisplayBindScene(unsigned frontendFramebuffer) {
	hdr_frame.frontend = frontendFramebuffer;
	// a picture no host took (the frame before ended in an error) is not
	// this frame's: it is never handed over
	hdr_frame.picture = DISPLAY_NO_PICTURE;
	hdr_bind_scene();
}

displayPicture_t R_DisplayTakePicture() {
	const displayPicture_t picture = hdr_frame.picture;
	hdr_frame.picture = DISPLAY_NO_PICTURE;
	return picture;
}

void hdr_pipeline_forget() {
	hdr_targets_forget();
	hdr_programs_forget();
	hdr_composite_forget();
	hdr_aces2_forget();
}
