// A tool is its own host: the engine libraries it links ask the host for
// paths, memory, clocks and input, and a tool has no window, GL context,
// frames or input devices.
#include "kalib/Str.h"
#include "kalib/services/sys_public.h"

kaSys *sys = nullptr;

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

// no frames and no clock
uint64_t Core_FrameCount() {
	return 0;
}
int64_t Core_RealMicroseconds() {
	return 0;
}
int64_t Core_MicrosecondsPrecise() {
	return 0;
}

// no GL context
bool GLimp_Init(glimpParms_t) {
	return false;
}
void GLimp_Shutdown() {}
void GLimp_SetGamma(unsigned short[256], unsigned short *, unsigned short *) {}
void GLimp_ResetGamma() {}
int GLimp_RequestedRenderer() {
	return 0;
}
GLExtension_t GLimp_ExtensionPointer(const char *) {
	return nullptr;
}
void GLimp_DeactivateContext() {}

// no input
void Sys_InitInput() {}
void Sys_ShutdownInput() {}
sysEvent_t Sys_GetEvent() {
	return sysEvent_t{SE_NONE, 0, 0, 0, nullptr};
}
void Sys_ClearEvents() {}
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

void Sys_SetInteractiveIngameGuiActive(bool, kaUserInterface *) {}
void Sys_GenerateEvents() {}
void Sys_SetPhysicalWorkMemory(int, int) {}
const char *Sys_TimeStampToStr(fileTime_t) {
	return "\t";
}
int Sys_GetDriveFreeSpace(const char *) {
	return 1024000;
}

// a tool builds no save states
bool retro_savestate_active = false;
