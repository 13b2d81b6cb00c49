// Handing a drawn frame to the frontend. This is the stock output path: the
// engine draws straight into the frontend's framebuffer, and the swap passes it
// on as a hardware frame.
#include "sys/libretro/libretro_host.h"

// GL_FRAMEBUFFER; the host reaches GL only through the frontend's loader.
static const unsigned GL_FRAMEBUFFER_TARGET = 0x8D40;

static void GlsmCtl(glsmCtl_t op) {
	if (engineHooks.glsmCtl) {
		engineHooks.glsmCtl(op, nullptr);
	}
}

void GLimp_SwapBuffers() {
	if (!libretro_shared_context) {
		GlsmCtl(GLSM_CTL_STATE_UNBIND);
	}
	if (video_cb) {
		video_cb(RETRO_HW_FRAME_BUFFER_VALID, static_cast<unsigned>(scr_width), static_cast<unsigned>(scr_height), 0);
	}
	if (!libretro_shared_context) {
		GlsmCtl(GLSM_CTL_STATE_BIND);
	}
	// whatever the engine draws next lands in the frontend's current framebuffer
	typedef void (*bindFramebuffer_t)(unsigned target, unsigned framebuffer);
	const bindFramebuffer_t bind = reinterpret_cast<bindFramebuffer_t>(GLimp_ExtensionPointer("glBindFramebuffer"));
	if (bind && hw_render.get_current_framebuffer) {
		bind(GL_FRAMEBUFFER_TARGET, static_cast<unsigned>(hw_render.get_current_framebuffer()));
	}
}
