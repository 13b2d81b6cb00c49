#include "kalib/Lib.h"

#include <csignal>
#include <cstdarg>
#include <cstring>

#include "kalib/Dict.h"
#include "kalib/Heap.h"
#include "kalib/Str.h"
#include "kalib/math/Math.h"
#include "kalib/math/Polynomial.h"
#include "kalib/math/Simd.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"
#include "kalib/services/SysNull.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the byte-order helpers assume a little-endian processor"
#endif

// Until a host or a test installs its own, the foundation's system object is
// the null one, so that code below the host never asks whether there is one.
namespace {
kaSysNull nullSys;
}  // namespace
kaSys *kaLib::sys = &nullSys;
kaCommon *kaLib::common = nullptr;
kaCVarSystem *kaLib::cvarSystem = nullptr;
kaFileSystem *kaLib::fileSystem = nullptr;

void kaLib::Init() {
	// Each step needs the ones before it.
	Mem_Init();
	kaStr::InitMemory();
	// the generic processor; the common object chooses the real one later
	kaSIMD::Init();
	kaMath::Init();
	// aborts through a failed assertion when the root finder is broken
	kaPolynomial::Test();
	kaDict::Init();
}

void kaLib::ShutDown() {
	// The dictionaries stop first; the heap goes last, after every other user.
	kaDict::Shutdown();
	kaStr::ShutdownMemory();
	kaSIMD::Shutdown();
	Mem_Shutdown();
}

void kaLib::Error(const char *fmt, ...) {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	kaStr::vsnPrintf(text, sizeof(text), fmt, args);  // cut at the buffer's end
	va_end(args);
	RaiseError(ERR_DROP, "%s", text);
}

// Raises common's Error with the text; the exception that unwinds carries the
// caller's kind and cause.
[[noreturn]] static void RaiseText(errorKind_t kind, errorCause_t cause, const char *text) {
	try {
		kaLib::common->Error("%s", text);
	} catch (kaException &e) {
		e.kind = kind;  // the same exception unwinds on, only its kind and cause are the caller's
		e.cause = cause;
		throw;
	}
	// the compiler cannot see through the virtual call that Error never returns
	throw kaException(text, kind, cause);
}

// The text of a raise, cut at RAISED_TEXT_LEN - 1 characters.
#define RAISED_FORMAT(text, fmt)                        \
	char text[kaLib::RAISED_TEXT_LEN];                  \
	{                                                   \
		va_list formatArgs;                             \
		va_start(formatArgs, fmt);                      \
		kaStr::vsnPrintf(text, sizeof(text), fmt, formatArgs); \
		va_end(formatArgs);                             \
	}

void kaLib::RaiseError(errorKind_t kind, const char *fmt, ...) {
	RAISED_FORMAT(text, fmt);
	RaiseText(kind, CAUSE_UNSPECIFIED, text);
}

void kaLib::RaiseError(errorKind_t kind, errorCause_t cause, const char *fmt, ...) {
	RAISED_FORMAT(text, fmt);
	RaiseText(kind, cause, text);
}

void kaLib::Error(errorCause_t cause, const char *fmt, ...) {
	RAISED_FORMAT(text, fmt);
	RaiseText(ERR_DROP, cause, text);
}

void kaLib::Warning(const char *fmt, ...) {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	kaStr::vsnPrintf(text, sizeof(text), fmt, args);
	va_end(args);
	common->Warning("%s", text);
}

bool kaLib::LockMemory(void *ptr, int bytes) {
	return !sys || sys->LockMemory(ptr, bytes);
}

bool kaLib::UnlockMemory(void *ptr, int bytes) {
	return !sys || sys->UnlockMemory(ptr, bytes);
}

kaException::kaException(const char *text, errorKind_t kind_, errorCause_t cause_) : kind(kind_), cause(cause_) {
	if (!text) {
		text = "";
	}
	size_t len = strlen(text);
	if (len > MAX_ERROR_LEN - 1) {
		len = MAX_ERROR_LEN - 1;
	}
	memcpy(error, text, len);
	error[len] = '\0';
}

void AssertFailed(const char *file, int line, const char *expression) {
	kaLib::sys->DebugPrintf("\n\nASSERTION FAILED!\n%s(%d): '%s'\n", file, line, expression);
	raise(SIGTRAP);
}

void SixtetsForInt(byte *out, int src) {
	const unsigned int b0 = src & 0xff;
	const unsigned int b1 = (src >> 8) & 0xff;
	const unsigned int b2 = (src >> 16) & 0xff;
	out[0] = static_cast<byte>(b0 >> 2);
	out[1] = static_cast<byte>(((b0 & 3) << 4) | (b1 >> 4));
	out[2] = static_cast<byte>(((b1 & 15) << 2) | (b2 >> 6));
	out[3] = static_cast<byte>(b2 & 63);
}

int IntForSixtets(byte *in) {
	const unsigned int b0 = ((in[0] << 2) | ((in[1] >> 4) & 3)) & 0xff;
	const unsigned int b1 = ((in[1] << 4) | ((in[2] >> 2) & 15)) & 0xff;
	const unsigned int b2 = ((in[2] & 3) << 6) | in[3];
	return static_cast<int>(b0 + (b1 << 8) + (b2 << 16));
}

short LittleShort(short l) {
	return l;
}

int LittleInt(int l) {
	return l;
}

float LittleFloat(float l) {
	return l;
}

int BigInt(int l) {
	const uint32_t u = static_cast<uint32_t>(l);
	return static_cast<int>((u >> 24) | ((u >> 8) & 0xff00u) | ((u << 8) & 0xff0000u) | (u << 24));
}

float FloatSwap(float f) {
	byte b[4];
	memcpy(b, &f, 4);
	const byte swapped[4] = { b[3], b[2], b[1], b[0] };
	float out;
	memcpy(&out, swapped, 4);
	return out;
}

static void SwapPair(byte *p) {
	const byte t = p[0];
	p[0] = p[1];
	p[1] = t;
}

void BigRevBytes(void *bp, int elsize, int elcount) {
	byte *p = static_cast<byte *>(bp);
	if (elsize <= 1) {
		return;
	}
	if (elsize == 2) {
		// sixteen pairs per pass, then the rest one at a time
		for (; elcount >= 16; elcount -= 16, p += 32) {
			for (int i = 0; i < 32; i += 2) {
				SwapPair(p + i);
			}
		}
		for (; elcount > 0; elcount--, p += 2) {
			SwapPair(p);
		}
		return;
	}
	for (; elcount > 0; elcount--, p += elsize) {
		for (int lo = 0, hi = elsize - 1; lo < hi; lo++, hi--) {
			const byte t = p[lo];
			p[lo] = p[hi];
			p[hi] = t;
		}
	}
}

void RevBytesSwap(void *bp, int elsize, int elcount) {
	BigRevBytes(bp, elsize, elcount);
}
