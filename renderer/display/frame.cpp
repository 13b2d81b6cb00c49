// The end of a frame in the display output. The back end's swap keeps
// supersampling in step with its console variable, composites the scene
// target through the display transform on the HDR paths (or resolves the
// supersampled stock frame) into the frontend's framebuffer, judges the
// picture new or a duplicate of the last, and binds whatever the engine draws
// next. The picture waits there for the host, which hands it to the frontend
// once the engine's frame has returned.
#include "renderer/display/display.h"

#include "kalib/services/CVarSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEndUtils.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/display/composite.h"
#include "renderer/display/programs.h"
#include "renderer/display/scene_target.h"
#include "renderer/gl/gl_recorder.h"

// r_multiSamples is the console's view of supersampling: only 0 and 2 are
// kept; a core-option change is pushed to it, a console change is applied
// and told to the frontend.
static void SyncSupersampling() {
	if (!tr.IsOpenGLRunning() || !cvarSystem->IsInitialized()) {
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
		if (void (*setOption)(const char *, const char *) = hdr_display().setOption) {
			setOption("vorn_hdr_ssaa", wanted == 2 ? "2x2" : "disabled");
		}
	}
}

// Each output pixel samples the double-size target at its centre with linear
// filtering, which averages its 2x2 block.
static void ResolveSupersampled(unsigned frontend) {
	glrBindFramebuffer(GL_FRAMEBUFFER, frontend);
	hdr_discard(frontend, true);
	glrViewport(0, 0, hdr_frame.width, hdr_frame.height);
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

displayPicture_t R_DisplayFinishFrame() {
	SyncSupersampling();
	const unsigned frontend = hdr_frame.frontend;
	bool composed = false;
	if (hdr_composite_ready()) {
		hdr_composite_present(frontend);
		composed = true;
	} else if (!hdr_display().hdr_output_active && hdr_ssaa == 2 && hdr_targets.ldr_fbo) {
		ResolveSupersampled(frontend);
		composed = true;
	}
	const unsigned width = static_cast<unsigned>(hdr_frame.width), height = static_cast<unsigned>(hdr_frame.height);
	// a picture drawn through the scene target depends on more than the
	// frame's record: it is always drawn
	const bool duplicate = hdr_display().can_dupe && gl_recorder_frame_present(frontend, width, height, !composed);
	RB_GLSL_EndFrame();
	// whatever the engine draws next lands in the right target
	glrBindFramebuffer(GL_FRAMEBUFFER, frontend);
	hdr_bind_scene();
	vertexCache.InvalidateBindings();
	hdr_frame.picture = duplicate ? DISPLAY_DUPLICATE : DISPLAY_NEW_PICTURE;
	return hdr_frame.picture;
}

void R_DisplayWarmPrograms() {
	if (hdr_display().hdr_output_active) {
		hdr_programs_ready();
	}
	ldr_program_ready();
}
