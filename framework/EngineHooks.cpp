// Hands the command system, the start-up and the tic clock's rates to the
// libretro host. Nothing references this file: the core links its layers
// whole, so the registration runs there and nowhere else (tests and tools
// never see the host's hooks).
#include "framework/CmdSystem.h"
#include "framework/Common.h"
#include "framework/UsercmdGen.h"
#include "sys/sys_public.h"

namespace {

// A hook already filled (the test build's engine double) is kept.
struct RegisterEngineCore {
	RegisterEngineCore() {
		engineHooks.cmdSystem = cmdSystem;
		if (!engineHooks.initIncremental) {
			engineHooks.initIncremental = Com_InitIncremental;
		}
		if (!engineHooks.setFrameRate) {
			engineHooks.setFrameRate = Com_SetFrameSchedule;
		}
		if (!engineHooks.setTicRate) {
			engineHooks.setTicRate = Usercmd_SetRate;
		}
	}
} registerEngineCore;

}  // namespace
