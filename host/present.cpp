// Handing a frame to the frontend once the engine's frame has returned: the
// picture the renderer finished in the frontend's framebuffer goes to the video
// callback once, as a new picture or a duplicate, and silence joins the
// frame's audio while a map change holds the engine's frames back.
#include "framework/session/Session.h"
#include "host/libretro_host.h"

unsigned LibRetro_FrontendFramebuffer() {
	return host.hw_render.get_current_framebuffer ? static_cast<unsigned>(host.hw_render.get_current_framebuffer()) : 0;
}

void LibRetro_PresentPicture(displayPicture_t picture) {
	if (picture == DISPLAY_NO_PICTURE || !host.video_cb) {
		return;
	}
	const void *data = picture == DISPLAY_DUPLICATE ? nullptr : RETRO_HW_FRAME_BUFFER_VALID;
	host.video_cb(data, static_cast<unsigned>(host.scr_width), static_cast<unsigned>(host.scr_height), 0);
}

static const int SILENCE_FRAMES = 4096;
static int16_t silence_s16[SILENCE_FRAMES * 2];
static float silence_float[SILENCE_FRAMES * 2];

void audio_upload_silence() {
	if (host.first_boot || !session->InsideMapChange()) {
		return;
	}
	int n = audio_frames_due(host.load_rem_acc, host.load_frame_carry);
	if (n < 1) {
		return;
	}
	if (n > SILENCE_FRAMES) {
		n = SILENCE_FRAMES;
	}
	if (host.audio_output_float) {
		if (host.audio_float_cb) host.audio_float_cb(silence_float, static_cast<size_t>(n));
	} else if (host.audio_batch_cb) {
		host.audio_batch_cb(silence_s16, static_cast<size_t>(n));
	}
}
