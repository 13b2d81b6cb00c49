// The engine's common object: printing, warnings and errors for every subsystem.
// One implementation (kaCommonLocal) sets the global pointer before start-up.
#pragma once

#if defined(__GNUC__)
#define KA_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define KA_PRINTF_LIKE(fmt, args)
#endif

class kaCommon {
public:
	virtual ~kaCommon() {}

	// Prints to the console and the log; adds no newline.
	virtual void Printf(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
	// Prints only in developer mode.
	virtual void DPrintf(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
	// Prints "^3WARNING: ^1%s\n" and collects the text once for the end of a load.
	virtual void Warning(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
	// Like Warning, printed only in developer mode.
	virtual void DWarning(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
	// A drop error: prints the framed message and throws kaException.
	[[noreturn]] virtual void Error(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
	// Prints "shutting down: %s\n" and shuts the engine down; never returns.
	[[noreturn]] virtual void FatalError(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
};

extern kaCommon *common;
