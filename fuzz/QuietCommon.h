// A common object for fuzz targets: prints nothing, a drop error throws
// kaException as the engine's does, a fatal error aborts (a finding).
#pragma once

#include <cstdlib>

#include "kalib/Lib.h"

class QuietCommon : public kaCommon {
public:
	void Printf(const char *, ...) override {}
	void DPrintf(const char *, ...) override {}
	void Warning(const char *, ...) override {}
	void DWarning(const char *, ...) override {}
	[[noreturn]] void Error(const char *, ...) override { throw kaException("error"); }
	[[noreturn]] void FatalError(const char *, ...) override { abort(); }
	void Shutdown() override {}
	void StartupVariable(const char *, bool) override {}
	bool IsInitialized() const override { return false; }
	void Quit() override {}
	void SetRefreshOnPrint(bool) override {}
	void ClearWarnings(const char *) override {}
	void PrintWarnings() override {}
	void BeginRedirect(char *, int, void (*)(const char *)) override {}
	void EndRedirect() override {}
	bool SetCallback(CallbackType, FunctionPointer, void *) override { return false; }
	bool GetAdditionalFunction(FunctionType, FunctionPointer *, void **) override { return false; }
	const char *KeysFromBinding(const char *) override { return ""; }
	const kaLangDict *GetLanguageDict() override { return nullptr; }
	void InitTool(int, const kaDict *) override {}
};
