// The system object of a program without a host (tests, tools, fuzz targets):
// it does nothing and answers what a platform without paths, clocks, GL,
// input or frontend would. Doubles derive from it and override what they
// script or record.
#pragma once

#include <cstdlib>

#include "kalib/services/Sys.h"

class kaSysNull : public kaSys {
public:
	void DebugPrintf(const char *, ...) override {}
	void DebugVPrintf(const char *, va_list) override {}
	int GetMilliseconds() override { return 0; }
	int GetProcessorId() override { return CPUID_GENERIC; }
	void FPU_SetFTZ(bool) override {}
	void FPU_SetDAZ(bool) override {}
	bool LockMemory(void *, int) override { return true; }
	bool UnlockMemory(void *, int) override { return true; }
	intptr_t DLL_Load(const char *) override { return 0; }
	void *DLL_GetProcAddress(intptr_t, const char *) override { return nullptr; }
	void DLL_Unload(intptr_t) override {}
	void DLL_GetFileName(const char *, char *dllName, int maxLength) override {
		if (dllName && maxLength > 0) {
			dllName[0] = '\0';
		}
	}
	sysEvent_t GenerateMouseButtonEvent(int, bool) override { return sysEvent_t{}; }
	sysEvent_t GenerateMouseMoveEvent(int, int) override { return sysEvent_t{}; }
	void OpenURL(const char *, bool) override {}
	void StartProcess(const char *, bool) override {}

	// no paths: the file system's own defaults apply
	bool GetPath(sysPath_t, kaStr &out) override {
		out.Clear();
		return false;
	}
	int ListFiles(const char *, const char *, kaStrList &list) override {
		list.Clear();
		return -1;
	}
	void Mkdir(const char *) override {}
	fileTime_t FileTimeStampPath(const char *) override { return 0; }
	const char *TimeStampToStr(fileTime_t) override { return ""; }
	int GetSystemRam() override { return 512; }
	int GetDriveFreeSpace(const char *) override { return 1024000; }
	void SetPhysicalWorkMemory(int, int) override {}
	// no thread is started: info stays empty
	void CreateThread(xthread_t, void *, xthreadInfo &, const char *) override {}
	void DestroyThread(xthreadInfo &) override {}

	void Init() override {}
	void Shutdown() override {}
	void Printf(const char *, ...) override {}
	void Quit() override {}
	// without a frontend to return to, a fatal end ends the process
	[[noreturn]] void Error(const char *, ...) override { exit(1); }
	[[noreturn]] void FatalError(const char *) override { exit(1); }
	void ShowConsole(int, bool) override {}
	void SetInteractiveIngameGuiActive(bool, kaUserInterface *) override {}
	bool SaveStateActive() override { return false; }

	// no frames and no clock
	uint64_t Core_FrameCount() override { return 0; }
	int64_t Core_MicrosecondsPrecise() override { return 0; }
	int64_t Core_RealMicroseconds() override { return 0; }

	// no GL context
	bool GLimp_Init(glimpParms_t) override { return false; }
	void GLimp_Shutdown() override {}
	void GLimp_SetGamma(unsigned short[256], unsigned short[256], unsigned short[256]) override {}
	void GLimp_ResetGamma() override {}
	void GLimp_DeactivateContext() override {}
	int GLimp_RequestedRenderer() override { return 0; }
	GLExtension_t GLimp_ExtensionPointer(const char *) override { return nullptr; }

	// no input
	void InitInput() override {}
	void ShutdownInput() override {}
	sysEvent_t GetEvent() override { return sysEvent_t{SE_NONE, 0, 0, 0, nullptr}; }
	void ClearEvents() override {}
	int PollKeyboardInputEvents() override { return 0; }
	bool ReturnKeyboardInputEvent(int, int &, bool &) override { return false; }
	void EndKeyboardInputEvents() override {}
	int PollMouseInputEvents() override { return 0; }
	bool ReturnMouseInputEvent(int, int &, int &) override { return false; }
	void EndMouseInputEvents() override {}
	unsigned char GetConsoleKey(bool) override { return 0; }
	void GenerateEvents() override {}
};
