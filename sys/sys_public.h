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

// What kind of address a netadr_t holds.
enum netadrtype_t {
	NA_BAD = 0,        // no address
	NA_LOOPBACK = 1,   // 127.0.0.1
	NA_BROADCAST = 2,  // 255.255.255.255, built only by a sender
	NA_IP = 3,
};

// A network address, passed by value.
struct netadr_t {
	netadrtype_t type;
	unsigned char ip[4];  // network order: ip[0] is the first number of the dotted form
	unsigned short port;  // host order; 0 when no port was given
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
