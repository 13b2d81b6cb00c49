// Stand-ins for the display-output pipeline's services that the core options
// call, for builds without the pipeline. Each is weak: the pipeline's own
// definition takes its place once it is linked in.
#include <cstring>

#include "sys/libretro/core_options.h"
#include "sys/libretro/libretro_host.h"

#define WEAK __attribute__((weak))

// Without a scene pipeline only the render size follows the factor.
WEAK void ssaa_apply(int factor) {
	if (factor == hdr_ssaa) {
		return;
	}
	hdr_ssaa = factor;
	if (engineHooks.setRenderSize) {
		engineHooks.setRenderSize(factor * scr_width, factor * scr_height);
	}
}

WEAK void ACES2_SetSurround(int) {
}

// The tone curves' numbers; the options' visibility depends on them.
WEAK int hdr_rolloff_from_string(const char *value) {
	static const char *const curves[] = {"reinhard", "aces", "hejl", "gt", "hable", "lottes", "drago", "unreal",
		"filmicalu", "rplain", "rext", "expo", "hable2017", "aces2", "tumblin", "ward", "schlick", "devlin",
		"filmiclog", "jodie", "acesfit", "neutral", "agx", "aces2full"};
	for (int i = 0; value && i < static_cast<int>(sizeof(curves) / sizeof(curves[0])); i++) {
		if (!strcmp(value, curves[i])) {
			return i;
		}
	}
	return 0;
}

WEAK bool hdr_programs_ready() {
	return false;
}

WEAK void ldr_program_ready() {
}
