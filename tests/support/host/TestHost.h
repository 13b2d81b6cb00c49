// The libretro host as a test program without the host sees it: the system
// object `sys` points at testHost, a double of kaSys built on the null system
// object, with the GL host, the virtual clock, the input queues, the engine's
// output and the host's fixed answers as a test scripts them, and what reached
// them recorded. Every test program that links an engine layer but not the
// host gets it (tavro_add_tests links it in); the display output's free
// functions come with it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "kalib/services/SysNull.h"

namespace tavro_test {

class TestHost : public kaSysNull {
public:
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
	bool endlessKeys = false;  // every GetEvent answers a key event
	std::vector<std::pair<int, bool>> keys;
	std::vector<std::pair<int, int>> mouse;

	// ---- the system
	int systemRam = 512;
	int sysInits = 0, sysShutdowns = 0;
	// what SetInteractiveIngameGuiActive was told last
	bool ingameGuiActive = false;
	kaUserInterface *ingameGui = nullptr;
	// what GetDriveFreeSpace answers
	int driveFreeSpace = 1024000;
	// what SaveStateActive answers: a test sets it around what a save state runs
	bool saveStateActive = false;

	// ---- the engine's output: Printf's text, the quit requests and the fatal
	// ends. Error and FatalError throw TestFatalError with the message;
	// FatalError records it first and runs onFatalError, which may fail again.
	std::string printed;
	int quits = 0;
	std::vector<std::string> fatalErrors;
	void (*onFatalError)(const char *message) = nullptr;
	void ClearOutput();

	// the host's events: button 1 is MOUSE1, key 187
	sysEvent_t GenerateMouseButtonEvent(int button, bool down) override {
		return sysEvent_t{SE_KEY, 186 + button, down, 0, nullptr};
	}
	sysEvent_t GenerateMouseMoveEvent(int dx, int dy) override { return sysEvent_t{SE_MOUSE, dx, dy, 0, nullptr}; }
	bool GetPath(sysPath_t type, kaStr &out) override;
	const char *TimeStampToStr(fileTime_t timeStamp) override;
	int GetSystemRam() override { return systemRam; }
	int GetDriveFreeSpace(const char *) override { return driveFreeSpace; }

	void Init() override { sysInits++; }
	void Shutdown() override { sysShutdowns++; }
	void Printf(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void Quit() override { quits++; }
	[[noreturn]] void Error(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	[[noreturn]] void FatalError(const char *message) override;
	void SetInteractiveIngameGuiActive(bool active, kaUserInterface *gui) override {
		ingameGuiActive = active;
		ingameGui = gui;
	}
	bool SaveStateActive() override { return saveStateActive; }

	uint64_t Core_FrameCount() override { return frameCount; }
	int64_t Core_MicrosecondsPrecise() override;
	int64_t Core_RealMicroseconds() override { return realMicroseconds; }

	bool GLimp_Init(glimpParms_t parms) override;
	void GLimp_Shutdown() override { shutdownCalls++; }
	void GLimp_SetGamma(unsigned short red[256], unsigned short green[256], unsigned short blue[256]) override;
	void GLimp_ResetGamma() override { gammaResets++; }
	void GLimp_DeactivateContext() override { deactivateCalls++; }
	int GLimp_RequestedRenderer() override { return requestedRenderer; }
	GLExtension_t GLimp_ExtensionPointer(const char *name) override { return loader ? loader(name) : nullptr; }

	void InitInput() override { inputInits++; }
	void ShutdownInput() override { inputShutdowns++; }
	sysEvent_t GetEvent() override;
	void ClearEvents() override;
	int PollKeyboardInputEvents() override { return int(keys.size()); }
	bool ReturnKeyboardInputEvent(int n, int &key, bool &state) override;
	void EndKeyboardInputEvents() override { keys.clear(); }
	int PollMouseInputEvents() override { return int(mouse.size()); }
	bool ReturnMouseInputEvent(int n, int &action, int &value) override;
	void EndMouseInputEvents() override { mouse.clear(); }
	unsigned char GetConsoleKey(bool shifted) override { return shifted ? '~' : '`'; }
};

extern TestHost testHost;

// The GL host's part under the name the renderer's tests use.
using HostGL = TestHost;
inline TestHost &hostGL = testHost;

}  // namespace tavro_test
