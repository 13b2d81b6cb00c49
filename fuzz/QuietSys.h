// A system object for fuzz targets: the clock stands at 0, nothing is
// printed, loaded, opened or started.
#pragma once

#include <cstdarg>

#include "kalib/services/sys_public.h"

class QuietSys : public kaSys {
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
};
