// The entity base's console variables, declared in EntityCVars.h.
#include "vesk/entities/EntityCVars.h"

// Effects and cameras
kaCVar g_skipFX("g_skipFX", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_debugCinematic("g_debugCinematic", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar g_showcamerainfo("g_showcamerainfo", "0", CVAR_GAME | CVAR_ARCHIVE,
	"displays the current frame # for the camera when playing cinematics");
