// A tool is its own host: the engine libraries it links ask the host for
// paths, memory, clocks and input, and a tool has no window, GL context,
// frames or input devices: its system object is the null one.
#include "kalib/services/SysNull.h"

static kaSysNull toolSys;
kaSys *sys = &toolSys;

// no GL context
void GLimp_SwapBuffers() {}
void GLimp_WarmPrograms() {}
int GLimp_ViewDepthTexture(int *width, int *height) {
	*width = *height = 0;
	return 0;
}
void GLimp_EndView3D() {}
bool HDR_GuiCorrectionActive(unsigned *) {
	return false;
}
