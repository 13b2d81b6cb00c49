// The shared test double of the engine's common object (kaCommon), usable by
// unit tests, the test build of the core and fuzz targets alike: it needs no
// test framework.
#pragma once

#include <cstdarg>
#include <stdexcept>
#include <string>
#include <vector>

#include "kalib/Lib.h"
#include "kalib/services/Common.h"

// The text of a printf-style format and its arguments.
std::string TestFormatV(const char *fmt, va_list args);

// What TestCommon::FatalError throws in place of ending the process.
class TestFatalError : public std::runtime_error {
public:
	explicit TestFatalError(const std::string &message) : std::runtime_error(message) {}
};

// The one test double of the common object. It records what is printed (unless
// quiet). Error throws kaException with the text, FatalError throws
// TestFatalError with it (or aborts, with abortOnFatal); both record the text
// in lastError first. The host's calls are recorded; InitIncremental answers
// false (no start-up step follows) unless a double derived from it says
// otherwise.
class TestCommon : public kaCommon {
public:
	void Printf(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void DPrintf(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void Warning(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void DWarning(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	[[noreturn]] void Error(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	[[noreturn]] void FatalError(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);

	bool InitIncremental(int, const char *const *) override {
		initCalls++;
		return false;
	}
	void SetFrameSchedule(int hz) override { frameSchedule = hz; }
	void SetTicRate(int hz) override { ticRate = hz; }

	// Frame and Shutdown are counted; the rest does nothing or answers false.
	void Frame() override { frames++; }
	void StartupVariable(const char *, bool) override {}
	void Shutdown() override { shutdowns++; }
	bool IsInitialized() const override { return false; }
	void Quit() override {}
	void SetRefreshOnPrint(bool) override {}
	void ClearWarnings(const char *) override {}
	void PrintWarnings() override {}
	void BeginRedirect(char *, int, void (*)(const char *)) override {}
	void EndRedirect() override {}
	bool GetAdditionalFunction(FunctionType, FunctionPointer *, void **) override { return false; }
	const char *KeysFromBinding(const char *) override { return ""; }
	const kaLangDict *GetLanguageDict() override { return nullptr; }
	void InitTool(int, const kaDict *) override {}

	void Clear();

	std::string printed;                // every Printf, concatenated
	std::string dprinted;               // every DPrintf, concatenated
	std::vector<std::string> warnings;  // Warning and DWarning texts, one each
	std::string lastError;              // the text of the last Error or FatalError
	int errorCount = 0;
	int fatalCount = 0;
	int frames = 0;
	int shutdowns = 0;
	int initCalls = 0;
	int frameSchedule = 0, ticRate = 0;  // the last rates set, 0 before any

	bool quiet = false;         // nothing is recorded (fuzz targets)
	bool abortOnFatal = false;  // FatalError aborts, a finding for a fuzz target
};

