// The common object's implementation, reached by the engine core's own start-up
// and its tests; everything else goes through the kaCommon interface.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "kalib/CmdArgs.h"
#include "kalib/LangDict.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/services/Common.h"

class kaCommonLocal : public kaCommon {
public:
	// A print or warning is formatted into this many bytes at most.
	static constexpr int MAX_PRINT_MSG = 4096;
	// The text of a report with its frame: an error's, or the two messages of
	// a recursed fatal error.
	static constexpr int MAX_REPORT_MSG = 2 * MAX_PRINT_MSG;
	// Warnings collected for one load.
	static constexpr int MAX_WARNING_LIST = 256;
	// Errors closer together than this (virtual clock) count as one burst;
	// the fourth error of a burst is fatal.
	static constexpr int ERROR_BURST_MSEC = 100;
	static constexpr int MAX_ERRORS_IN_BURST = 3;
	// "+" lines kept from the start-up command line.
	static constexpr int MAX_CONSOLE_LINES = 32;
	// The configuration file: archived variables and key bindings.
	static constexpr const char *CONFIG_FILE = "skarn.cfg";
	// Start-up steps after the initialisation.
	static constexpr int NUM_STARTUP_STEPS = 13;

	void Printf(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void DPrintf(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void Warning(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void DWarning(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	[[noreturn]] void Error(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	[[noreturn]] void FatalError(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);

	void Frame() override;
	void GUIFrame(bool execCmd, bool network) override;
	// The engine again over a restarted file system: the game stopped and
	// started, the declarations and GUIs read again; then the menu when asked
	// and the command kept for after the reload.
	void ReloadEngine(bool menu);
	void Shutdown() override;
	bool InitIncremental(int argc, const char *const *argv) override;
	void SetFrameSchedule(int hz) override;
	void SetTicRate(int hz) override;
	// Steps run (0 to NUM_STARTUP_STEPS).
	int StartupStepsDone() const { return stepsDone; }
	// Runs the command line's "set", "seta", "sets" and "setu" lines.
	void ApplyStartupSets();
	void StartupVariable(const char *name, bool once) override;
	bool IsInitialized() const override { return initialized; }
	// Start-up marks its end here; init-only variables are fixed from then on.
	void SetInitialized(bool set) { initialized = set; }
	void Quit() override;

	void SetRefreshOnPrint(bool set) override { refreshOnPrint = set; }
	void ClearWarnings(const char *reason) override;
	void PrintWarnings() override;

	void BeginRedirect(char *buffer, int buffersize, void (*flush)(const char *text)) override;
	void EndRedirect() override;

	bool GetAdditionalFunction(FunctionType ft, FunctionPointer *out_fnptr, void **out_userArg) override;
	const char *KeysFromBinding(const char *bind) override;
	const kaLangDict *GetLanguageDict() override { return &languageDict; }
	// The table start-up loads for the chosen language.
	kaLangDict &LanguageDict() { return languageDict; }
	void InitTool(int, const kaDict *) override {}

	// Registers the common object's commands.
	void AddCommands();
	// Splits the start-up command line into lines at the arguments that begin
	// with '+' (the '+' dropped); arguments before the first are not kept.
	void ParseCommandLine(int argc, const char *const *argv);
	int NumStartupLines() const { return numConsoleLines; }
	const kaCmdArgs &GetStartupLine(int i) const { return consoleLines[i]; }

	// Writes the configuration file when an archived variable or a binding
	// changed since it was last written.
	void WriteConfiguration();
	// "unbindall", the bindings and the archived variables as "seta" lines.
	void WriteConfigToFile(const char *filename);

	void VPrintf(const char *fmt, va_list args);

	bool GetRefreshOnPrint() const { return refreshOnPrint; }
	int NumWarnings() const { return warningList.Num(); }
	const char *GetWarning(int i) const { return warningList[i].c_str(); }

	// Forgets the error history: the burst count and the time of the last error.
	void ClearErrorHistory();
	// The error history, to be put back after work whose errors are about
	// outside input rather than the engine's own.
	struct errorHistory_t {
		int errorsInBurst;
		int lastErrorTime;
	};
	errorHistory_t GetErrorHistory() const { return {errorsInBurst, lastErrorTime}; }
	void SetErrorHistory(const errorHistory_t &history) {
		errorsInBurst = history.errorsInBurst;
		lastErrorTime = history.lastErrorTime;
	}

private:
	void InitFromCommandLine(int argc, const char *const *argv);
	void BufferStartupCommands();
	void PrintStartupReport();
	void PrintText(const char *text);
	void AddToRedirect(const char *text);
	void CollectWarning(const char *text);

	// What a report asks once its text is out.
	enum report_t {
		REPORT_WARNING,         // collected for the list at the end of a load
		REPORT_DROP,            // thrown as the drop error, to whoever runs the frame or the command
		REPORT_FATAL,           // the engine shut down, then the run ended through the fatal hook
		REPORT_RECURSED_FATAL,  // the run ended at once: the first fatal error is shutting down
	};
	// The one relay of the common object's warnings and errors: the report's
	// whole text goes out at once (to the redirect buffer, or to the console
	// and the log hook), then the report is handed on by its kind. Returns only
	// for a warning.
	void Relay(report_t report, const char *text, const char *message);

	bool initialized = false;
	bool refreshOnPrint = false;

	char *redirectBuffer = nullptr;
	int redirectBufferSize = 0;
	void (*redirectFlush)(const char *text) = nullptr;

	kaList<kaStr> warningList;
	kaStr warningCaption;

	kaLangDict languageDict;

	kaCmdArgs consoleLines[MAX_CONSOLE_LINES];
	int numConsoleLines = 0;

	int startupCalls = 0;  // Com_InitIncremental calls since the last shutdown
	int stepsDone = 0;
	int stepRunning = -1;  // the step an error left part way through, -1 when none
	bool shuttingDown = false;
	// Wall-clock time of the initialisation and of each step.
	int64_t stepMicroseconds[NUM_STARTUP_STEPS + 1] = {};

	int errorsInBurst = 0;
	int lastErrorTime = 0;
	bool fatalErrorEntered = false;
	char fatalMessage[MAX_PRINT_MSG] = {};
};

extern kaCommonLocal commonLocal;
