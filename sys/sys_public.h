// The system layer the engine runs on; the libretro host implements it.
#pragma once

#include <cstdarg>

#include "framework/Common.h"  // KA_PRINTF_LIKE

// Processor feature bits of GetProcessorId.
enum {
	CPUID_GENERIC = 0x02,
	CPUID_SSE = 0x40,
	CPUID_SSE2 = 0x80,
	CPUID_SSE3 = 0x100,
	CPUID_ALTIVEC = 0x200,
};

class kaSys {
public:
	virtual ~kaSys() {}

	// Print to the process's standard output.
	virtual void DebugPrintf(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
	virtual void DebugVPrintf(const char *fmt, va_list arg) = 0;
	// The virtual clock in milliseconds.
	virtual int GetMilliseconds() = 0;
	// Feature bits: CPUID_GENERIC always, the others where the platform reports them.
	virtual int GetProcessorId() = 0;
	virtual void FPU_SetFTZ(bool enable) = 0;
	virtual void FPU_SetDAZ(bool enable) = 0;
	virtual bool LockMemory(void *ptr, int bytes) = 0;
	virtual bool UnlockMemory(void *ptr, int bytes) = 0;
};

extern kaSys *sys;
