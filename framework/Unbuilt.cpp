// Stand-ins for what the engine core calls outside itself but a build may not
// have: the services of the upper layers not built yet (their pointers stay
// null and their calls are skipped), the game's
// tic-rate hook, and the host's services for programs that link the engine
// core without the host (no events, no frames, no console key but the
// back-quote). Each is weak: the real definition, once linked in, takes its
// place.
#include "framework/session/Session.h"
#include "framework/UsercmdGen.h"
#include "renderer/RenderSystem.h"
#include "sound/sound.h"
#include "sys/sys_public.h"

#define WEAK __attribute__((weak))

WEAK kaRenderSystem *renderSystem = nullptr;
WEAK kaSession *session = nullptr;
WEAK kaSoundSystem *soundSystem = nullptr;

WEAK void Game_SetUsercmdRate(int) {}

// ------------------------------------------------------------ host

WEAK kaSys *sys = nullptr;
WEAK bool Sys_GetPath(sysPath_t, kaStr &out) {
	out.Clear();
	return false;
}
WEAK void Sys_Init() {}
WEAK void Sys_Shutdown() {}
WEAK int Sys_GetSystemRam() {
	return 512;
}
WEAK uint64_t Core_FrameCount() {
	return 0;
}
WEAK int64_t Core_RealMicroseconds() {
	return 0;
}

WEAK sysEvent_t Sys_GetEvent() {
	return sysEvent_t{SE_NONE, 0, 0, 0, nullptr};
}
WEAK void Sys_ClearEvents() {}
WEAK int Sys_PollKeyboardInputEvents() {
	return 0;
}
WEAK bool Sys_ReturnKeyboardInputEvent(int, int &, bool &) {
	return false;
}
WEAK void Sys_EndKeyboardInputEvents() {}
WEAK int Sys_PollMouseInputEvents() {
	return 0;
}
WEAK bool Sys_ReturnMouseInputEvent(int, int &, int &) {
	return false;
}
WEAK void Sys_EndMouseInputEvents() {}
WEAK unsigned char Sys_GetConsoleKey(bool shifted) {
	return shifted ? '~' : '`';
}
