// The animation's console variables, declared in AnimCVars.h.
#include "vesk/anim/AnimCVars.h"

// Animation debugging
kaCVar g_debugBounds("g_debugBounds", "0", CVAR_GAME | CVAR_BOOL, "checks for models with bounds > 2048");
// The default of -1 names no entity, so nothing is displayed until the variable is set; 0 would be
// read as an entity number, not as off.
kaCVar g_debugAnim("g_debugAnim", "-1", CVAR_GAME | CVAR_INTEGER,
	"displays the animation blending of the entity of this number; -2 every entity, -1 none");

// The test model
kaCVar g_showTestModelFrame("g_showTestModelFrame", "0", CVAR_GAME | CVAR_BOOL,
	"displays the current animation and frame # for testmodels");
kaCVar g_testModelRotate("g_testModelRotate", "0", CVAR_GAME, "test model rotation speed");
// The range 0 to 4 stands here twice, as the variable's limits and as the arguments of the
// completion template: a new mode has to raise both and add its line to the text.
kaCVar g_testModelAnimate("g_testModelAnimate", "0", CVAR_GAME | CVAR_INTEGER,
	"test model animation,\n"
	"0 = cycle anim with origin reset\n"
	"1 = cycle anim with fixed origin\n"
	"2 = cycle anim with continuous origin\n"
	"3 = frame by frame with continuous origin\n"
	"4 = play anim once",
	0, 4, kaCmdSystem::ArgCompletion_Integer<0, 4>);
kaCVar g_testModelBlend("g_testModelBlend", "0", CVAR_GAME | CVAR_INTEGER, "number of frames to blend");

// Model export
kaCVar g_exportMask("g_exportMask", "", CVAR_GAME, "");
