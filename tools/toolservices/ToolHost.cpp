// A content tool is its own host: the engine libraries it links ask the host
// for paths, memory, clocks and input, and find no renderer, game or events.
// A tool that links the renderer or the game layer would take their service
// pointers from there instead.
#include "framework/UsercmdGen.h"
#include "kalib/Str.h"
#include "renderer/RenderSystem.h"
#include "sys/sys_public.h"

kaSys *sys = nullptr;
kaRenderSystem *renderSystem = nullptr;

void Game_SetUsercmdRate(int) {}

// paths are the working folder's: the file system's own defaults apply
bool Sys_GetPath(sysPath_t, kaStr &out) {
	out.Clear();
	return false;
}
void Sys_Init() {}
void Sys_Shutdown() {}
int Sys_GetSystemRam() {
	return 512;
}

// a tool runs no frames and keeps no clock
uint64_t Core_FrameCount() {
	return 0;
}
int64_t Core_RealMicroseconds() {
	return 0;
}

// and takes no input
sysEvent_t Sys_GetEvent() {
	return sysEvent_t{SE_NONE, 0, 0, 0, nullptr};
}
int Sys_PollKeyboardInputEvents() {
	return 0;
}
bool Sys_ReturnKeyboardInputEvent(int, int &, bool &) {
	return false;
}
void Sys_EndKeyboardInputEvents() {}
int Sys_PollMouseInputEvents() {
	return 0;
}
bool Sys_ReturnMouseInputEvent(int, int &, int &) {
	return false;
}
void Sys_EndMouseInputEvents() {}
unsigned char Sys_GetConsoleKey(bool shifted) {
	return shifted ? '~' : '`';
}
