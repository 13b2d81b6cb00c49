// The AI's console variables: the monsters' switch, the monsters' debug
// drawing (ai_; ai_debugScript is the actors', ai_debugTrajectory the world's
// trajectories') and the area-awareness debug
// tests (aas_), which the game's frame runs at the local player.
#pragma once

#include "kalib/services/CVarSystem.h"

// Monsters
extern kaCVar g_monsters;

// Monster debugging (ai_)
extern kaCVar ai_debugMove;
extern kaCVar ai_testPredictPath;
extern kaCVar ai_showCombatNodes;
extern kaCVar ai_showPaths;
extern kaCVar ai_showObstacleAvoidance;
extern kaCVar ai_blockedFailSafe;
extern kaCVar ai_showHealth;

// Area-awareness debugging (aas_)
extern kaCVar aas_test;
extern kaCVar aas_showAreas;
extern kaCVar aas_showPath;
extern kaCVar aas_showFlyPath;
extern kaCVar aas_showWallEdges;
extern kaCVar aas_showHideArea;
extern kaCVar aas_pullPlayer;
extern kaCVar aas_randomPullPlayer;
extern kaCVar aas_goalArea;
extern kaCVar aas_showPushIntoArea;
