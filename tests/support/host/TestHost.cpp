#include "support/host/TestHost.h"

#include <cstdio>

using tavro_test::testHost;

tavro_test::TestHost tavro_test::testHost;

kaSys *sys = nullptr;

// ------------------------------------------------------------ GL host

bool GLimp_Init(glimpParms_t parms) {
	testHost.initCalls++;
	testHost.lastParms = parms;
	if (testHost.refusalsLeft > 0) {
		testHost.refusalsLeft--;
		return false;
	}
	return !testHost.refuseInit;
}
void GLimp_Shutdown() { testHost.shutdownCalls++; }
void GLimp_SetGamma(unsigned short red[256], unsigned short *, unsigned short *) {
	testHost.gammaSets++;
	for (int i = 0; i < 256; i++) testHost.lastRamp[i] = red[i];
}
void GLimp_ResetGamma() { testHost.gammaResets++; }
int GLimp_RequestedRenderer() { return testHost.requestedRenderer; }
GLExtension_t GLimp_ExtensionPointer(const char *name) {
	return testHost.loader ? testHost.loader(name) : nullptr;
}
void GLimp_DeactivateContext() { testHost.deactivateCalls++; }
void Sys_InitInput() { testHost.inputInits++; }
void Sys_ShutdownInput() { testHost.inputShutdowns++; }

// ------------------------------------------------------------ clock

int64_t Core_MicrosecondsPrecise() {
	const int64_t now = testHost.microseconds;
	testHost.microseconds += testHost.clockStep;
	return now;
}
uint64_t Core_FrameCount() { return testHost.frameCount; }
int64_t Core_RealMicroseconds() { return testHost.realMicroseconds; }

// ------------------------------------------------------------ input

sysEvent_t Sys_GetEvent() {
	if (testHost.endlessKeys) return sysEvent_t{SE_KEY, 'a', 1, 0, nullptr};
	if (testHost.events.empty()) return sysEvent_t{SE_NONE, 0, 0, 0, nullptr};
	const sysEvent_t event = testHost.events.front();
	testHost.events.pop_front();
	return event;
}
void Sys_ClearEvents() {
	testHost.keys.clear();
	testHost.mouse.clear();
}
int Sys_PollKeyboardInputEvents() { return int(testHost.keys.size()); }
bool Sys_ReturnKeyboardInputEvent(int n, int &key, bool &state) {
	if (n < 0 || n >= int(testHost.keys.size())) return false;
	key = testHost.keys[size_t(n)].first;
	state = testHost.keys[size_t(n)].second;
	return true;
}
void Sys_EndKeyboardInputEvents() { testHost.keys.clear(); }
int Sys_PollMouseInputEvents() { return int(testHost.mouse.size()); }
bool Sys_ReturnMouseInputEvent(int n, int &action, int &value) {
	if (n < 0 || n >= int(testHost.mouse.size())) return false;
	action = testHost.mouse[size_t(n)].first;
	value = testHost.mouse[size_t(n)].second;
	return true;
}
void Sys_EndMouseInputEvents() { testHost.mouse.clear(); }
unsigned char Sys_GetConsoleKey(bool shifted) { return shifted ? '~' : '`'; }

// ------------------------------------------------------------ system

bool Sys_GetPath(sysPath_t, kaStr &out) {
	out.Clear();
	return false;
}
void Sys_Init() { testHost.sysInits++; }
void Sys_Shutdown() { testHost.sysShutdowns++; }
int Sys_GetSystemRam() { return testHost.systemRam; }
void Sys_SetInteractiveIngameGuiActive(bool active, kaUserInterface *gui) {
	testHost.ingameGuiActive = active;
	testHost.ingameGui = gui;
}
void Sys_SetPhysicalWorkMemory(int, int) {}
void Sys_GenerateEvents() {}
int Sys_GetDriveFreeSpace(const char *) {
	return testHost.driveFreeSpace;
}
// The stamp itself, a tab, and "time": enough to tell entries apart.
const char *Sys_TimeStampToStr(fileTime_t timeStamp) {
	static char text[64];
	snprintf(text, sizeof(text), "%lld\ttime", static_cast<long long>(timeStamp));
	return text;
}

// the host's save-state flag: a test sets it around what a save state runs
bool retro_savestate_active = false;
