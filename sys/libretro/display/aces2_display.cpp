/*
 * Answers each ACES 2.0 table build by switching the curve to the tone scale and returning false,
 * leaving the caller's nine floats unwritten.
 */
#include "sys/libretro/display/aces2_display.h"

#include "sys/libretro/display/display.h"
#include "sys/libretro/display/tone_curves.h"
#include "sys/libretro/libretro_host.h"

static void Fallback() {
	LibRetro_Log(RETRO_LOG_WARN, "[tavro] HDR: ACES 2.0 tables unavailable, using the tone scale\n");
	hdr_rolloff_mode = HDR_CURVE_ACES2_TONESCALE;
}

bool hdr_aces2_build(bool, float, float[9]) {
	Fallback();
	return false;
}

void hdr_aces2_forget() {
}

bool HDR_GuiCorrectionActive(unsigned *) {
	return false;
}
