// Handing a drawn frame to the frontend. The swap keeps supersampling in step
// with its console variable, composites the scene target through the display
// transform on the HDR paths (or resolves the supersampled stock frame), makes
// exactly one video call, binds whatever the engine draws next, and sends
// silent audio while a map change holds the engine's frames back.
#include "kalib/services/CVarSystem.h"
#include "framework/session/Session.h"
#include "framework/services/RenderSystem.h"
#include "sys/libretro/display/composite.h"
#include "sys/libretro/display/display.h"
#include "sys/libretro/display/programs.h"
#include "sys/libretro/display/scene_target.h"
#include "sys/libretro/libretro_host.h"
#include "renderer/gl/gl_recorder.h"

static void GlsmCtl(glsmCtl_t op) {
	renderSystem->GlsmCtl(op, nullptr);
}

static unsigned FrontendFramebuffer() {
	return host.hw_render.get_current_framebuffer ? static_cast<unsigned>(host.hw_render.get_current_framebuffer()) : 0;
}

// r_multiSamples is the console's view of supersampling: only 0 and 2 are
// kept; a core-option change is pushed to it, a console change is applied
// and told to the frontend.
static void SyncSupersampling() {
	if (!renderSystem->IsOpenGLRunning() || !cvarSystem->IsInitialized()) {
		return;
	}
	kaCVarSystem *cvars = cvarSystem;
	int samples = cvars->GetCVarInteger("r_multiSamples");
	if (samples != 0 && samples != 2) {
		samples = samples > 1 ? 2 : 0;
		cvars->SetCVarInteger("r_multiSamples", samples);
	}
	if (ssaa_push_cvar) {
		ssaa_push_cvar = false;
		cvars->SetCVarInteger("r_multiSamples", hdr_ssaa == 2 ? 2 : 0);
		return;
	}
	const int wanted = samples == 2 ? 2 : 1;
	if (wanted != hdr_ssaa) {
		ssaa_apply(wanted);
		retro_variable var = {"vorn_hdr_ssaa", wanted == 2 ? "2x2" : "disabled"};
		if (host.environ_cb) {
			host.environ_cb(RETRO_ENVIRONMENT_SET_VARIABLE, &var);
		}
	}
}

// Each output pixel samples the double-size target at its centre with linear
// filtering, which averages its 2x2 block.
static void ResolveSupersampled(unsigned frontend) {
	glrBindFramebuffer(GL_FRAMEBUFFER, frontend);
	hdr_discard(frontend, true);
	glrViewport(0, 0, host.scr_width, host.scr_height);
	glrDisable(GL_DEPTH_TEST);
	glrDisable(GL_BLEND);
	glrDisable(GL_CULL_FACE);
	ldr_program_ready();
	if (hdr_programs.blit) {
		glrUseProgram(hdr_programs.blit);
		glrActiveTexture(GL_TEXTURE0);
		glrBindTexture(GL_TEXTURE_2D, hdr_targets.ldr_tex);
		if (hdr_programs.blitTex >= 0) {
			glrUniform1i(hdr_programs.blitTex, 0);
		}
		lr_present_geometry(true);
		glrDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
	}
	glrDisableVertexAttribArray(0);
	glrUseProgram(0);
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

void GLimp_SwapBuffers() {
	SyncSupersampling();
	const unsigned frontend = FrontendFramebuffer();
	bool composed = false;
	if (hdr_composite_ready()) {
		hdr_composite_present(frontend);
		composed = true;
	} else if (!host.display.hdr_output_active && hdr_ssaa == 2 && hdr_targets.ldr_fbo) {
		ResolveSupersampled(frontend);
		composed = true;
	}
	const unsigned width = static_cast<unsigned>(host.scr_width), height = static_cast<unsigned>(host.scr_height);
	// a picture drawn through the scene target depends on more than the
	// frame's record: it is always drawn
	const bool duplicate = host.can_dupe && gl_recorder_frame_present(frontend, width, height, !composed);
	if (!host.libretro_shared_context) {
		GlsmCtl(GLSM_CTL_STATE_UNBIND);
	}
	if (host.video_cb) {
		host.video_cb(duplicate ? nullptr : RETRO_HW_FRAME_BUFFER_VALID, width, height, 0);
	}
	if (!host.libretro_shared_context) {
		GlsmCtl(GLSM_CTL_STATE_BIND);
	}
	// whatever the engine draws next lands in the right target
	glrBindFramebuffer(GL_FRAMEBUFFER, FrontendFramebuffer());
	hdr_bind_scene();
	renderSystem->InvalidateVertexBindings();
	audio_upload_silence();
}
