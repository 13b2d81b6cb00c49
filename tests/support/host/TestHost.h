// The libretro host's services as a test program without the host sees them:
// the GL host (GLimp_*), the virtual clock (Core_*), the input queues and the
// system calls of the engine core. Every test program that links an engine
// layer but not the host gets them (tavro_add_tests links them in); a test
// scripts what they answer and reads what reached them through testHost.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "kalib/services/sys_public.h"

namespace tavro_test {

struct TestHost {
	// ---- the GL host
	bool refuseInit = false;      // GLimp_Init answers false
	int refusalsLeft = 0;         // ... this many more times
	int requestedRenderer = 2;
	int initCalls = 0, shutdownCalls = 0, gammaSets = 0, gammaResets = 0;
	int inputInits = 0, inputShutdowns = 0;
	int deactivateCalls = 0;
	glimpParms_t lastParms = {};
	unsigned short lastRamp[256] = {};
	GLExtension_t (*loader)(const char *name) = nullptr;

	// ---- the clock
	int64_t microseconds = 16000;  // Core_MicrosecondsPrecise; each reading adds clockStep
	int64_t clockStep = 0;
	uint64_t frameCount = 0;       // Core_FrameCount
	int64_t realMicroseconds = 0;  // Core_RealMicroseconds: no wall clock

	// ---- input: the event passes and the poll lists
	std::deque<sysEvent_t> events;
	bool endlessKeys = false;  // every Sys_GetEvent answers a key event
	std::vector<std::pair<int, bool>> keys;
	std::vector<std::pair<int, int>> mouse;

	// ---- the system
	int systemRam = 512;
	int sysInits = 0, sysShutdowns = 0;
	// what Sys_SetInteractiveIngameGuiActive was told last
	bool ingameGuiActive = false;
	kaUserInterface *ingameGui = nullptr;
	// what Sys_GetDriveFreeSpace answers
	int driveFreeSpace = 1024000;

	// ---- the game's side of the tic rate, while the game is not linked either
	int gameUsercmdRate = 0;
};

extern TestHost testHost;

// The GL host's part under the name the renderer's tests use.
using HostGL = TestHost;
inline TestHost &hostGL = testHost;

}  // namespace tavro_test
