// The AI's console variables, declared in AICVars.h.
#include "vesk/ai/AICVars.h"

// Monsters
kaCVar g_monsters("g_monsters", "1", CVAR_GAME | CVAR_BOOL, "");

// Monster debugging (ai_)
kaCVar ai_debugMove("ai_debugMove", "0", CVAR_GAME | CVAR_BOOL, "draws movement information for monsters");
// The empty last argument is the description, so the console has no help text to show for this
// variable.
kaCVar ai_testPredictPath("ai_testPredictPath", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar ai_showCombatNodes("ai_showCombatNodes", "0", CVAR_GAME | CVAR_BOOL, "draws attack cones for monsters");
kaCVar ai_showPaths("ai_showPaths", "0", CVAR_GAME | CVAR_BOOL, "draws path_* entities");
// An integer with three levels, not a switch. The limits 0 and 2 are given twice, once as the
// variable's range and once as template arguments for the console's completion, so a new level has
// to change both.
kaCVar ai_showObstacleAvoidance("ai_showObstacleAvoidance", "0", CVAR_GAME | CVAR_INTEGER,
	"draws obstacle avoidance information for monsters.  if 2, draws obstacles for player, as well",
	0, 2, kaCmdSystem::ArgCompletion_Integer<0, 2>);
// Unlike the other ai_ variables here, this one starts on.
kaCVar ai_blockedFailSafe("ai_blockedFailSafe", "1", CVAR_GAME | CVAR_BOOL, "enable blocked fail safe handling");
kaCVar ai_showHealth("ai_showHealth", "0", CVAR_GAME | CVAR_BOOL, "Draws the AI's health above its head");

// Area-awareness debugging (aas_)
kaCVar aas_test("aas_test", "0", CVAR_GAME | CVAR_INTEGER, "");
kaCVar aas_showAreas("aas_showAreas", "0", CVAR_GAME | CVAR_BOOL, "");
// Integer rather than CVAR_BOOL, so a number above 1 keeps its value. No range is given, in
// contrast to ai_showObstacleAvoidance.
kaCVar aas_showPath("aas_showPath", "0", CVAR_GAME | CVAR_INTEGER, "");
kaCVar aas_showFlyPath("aas_showFlyPath", "0", CVAR_GAME | CVAR_INTEGER, "");
kaCVar aas_showWallEdges("aas_showWallEdges", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar aas_showHideArea("aas_showHideArea", "0", CVAR_GAME | CVAR_INTEGER, "");
kaCVar aas_pullPlayer("aas_pullPlayer", "0", CVAR_GAME | CVAR_INTEGER, "");
kaCVar aas_randomPullPlayer("aas_randomPullPlayer", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar aas_goalArea("aas_goalArea", "0", CVAR_GAME | CVAR_INTEGER, "");
kaCVar aas_showPushIntoArea("aas_showPushIntoArea", "0", CVAR_GAME | CVAR_BOOL, "");
