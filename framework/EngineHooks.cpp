// Hands the command system to the libretro host. Nothing references this file:
// the core links its layers whole, so the registration runs there and nowhere
// else (tests and tools never see the host's hooks).
#include "framework/CmdSystem.h"
#include "sys/sys_public.h"

namespace {

struct RegisterEngineCore {
	RegisterEngineCore() { engineHooks.cmdSystem = cmdSystem; }
} registerEngineCore;

}  // namespace
