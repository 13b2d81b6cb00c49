// The video modes (RenderSystem.cpp): r_mode's numbered screen sizes, and the
// lists of them that the GUI's choice windows offer.
#pragma once

// False for any mode but -1 (r_customWidth x r_customHeight) and 0 to 32.
bool R_GetModeInfo(int &width, int &height, int mode);
// The mode list and mode numbers for GUI choice windows.
const char *R_GetVidModeListString(bool addCustom);
const char *R_GetVidModeValsString(bool addCustom);

struct vidmode_t {
	const char *description;
	int width, height;
};
static const int NUM_VIDEO_MODES = 33;
extern const vidmode_t r_vidModes[NUM_VIDEO_MODES];
