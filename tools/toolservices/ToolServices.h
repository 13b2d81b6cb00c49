// The services a content tool gives the project's libraries: a common object
// that prints to the terminal and turns a drop error into an exception the
// tool's main reports, and a file system that reads and writes the operating
// system's files by their paths. A tool's main is
//
//   int main(int argc, char **argv) {
//       return RunTool("mkthing", [&] { ...; return 0; });
//   }
//
// where everything may raise common->Error; RunTool prints "mkthing: <text>"
// and answers 1 for it.
#pragma once

#include <functional>
#include <string>

#include "kalib/Lib.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"

class kaToolCommon : public kaCommon {
public:
	void Printf(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void DPrintf(const char *, ...) override {}
	void Warning(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void DWarning(const char *, ...) override {}
	[[noreturn]] void Error(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	[[noreturn]] void FatalError(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	// a tool runs no engine: no start-up or clock
	bool InitIncremental(int, const char *const *) override { return false; }
	void SetFrameSchedule(int) override {}
	void SetTicRate(int) override {}
	void Shutdown() override {}
	void StartupVariable(const char *, bool) override {}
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

	// Printf goes to standard output unless quiet.
	bool quiet = false;
};

// Paths are the operating system's, relative to the working folder. A file
// opened for writing is held in memory and written whole when it is closed,
// replacing the old file only then; a failed write is remembered.
class kaToolFileSystem : public kaFileSystem {
public:
	int ReadFile(const char *path, void **buffer, fileTime_t *timestamp = nullptr) override;
	void FreeFile(void *buffer) override;
	const void *GetFileView(const char *, int *length, fileTime_t *timestamp) override;
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *path, bool = true, const char * = nullptr) override;
	kaFile *OpenExplicitFileRead(const char *path) override { return OpenFileRead(path); }
	kaFile *OpenFileWrite(const char *path, const char * = "fs_savepath") override;
	kaFile *OpenExplicitFileWrite(const char *path) override { return OpenFileWrite(path); }
	void CloseFile(kaFile *f) override;
	int GetReadCount() override { return 0; }

	// True when every file closed so far was written whole.
	bool AllWritten() const { return writeFailures == 0; }

private:
	int writeFailures = 0;
};

// Installs the services, starts the library, runs the tool and reports a drop
// error as "<tool>: <text>" on standard error with the answer 1.
int RunTool(const char *tool, const std::function<int()> &body);

// The common form of a content tool: "<tool> <source> <output>". Reads the
// source file and hands its text to make, which writes the output and gives
// a summary for the line "<tool>: <summary> from <source>"; a wrong argument
// count prints "usage: <tool> <usage>" and answers 2.
int RunSourceTool(const char *tool, const char *usage, int argc, char **argv,
	const std::function<std::string(const std::string &text, const char *source, const std::string &output)> &make);

// The services RunTool installed, for a tool that checks its writes.
kaToolCommon &ToolCommon();
kaToolFileSystem &ToolFileSystem();

// A whole file, or false with *error set ("cannot read <path>").
bool ReadWholeFile(const std::string &path, std::string &bytes, std::string *error = nullptr);
// Writes a whole file, creating its folders; the old file stays as it was
// when the write fails. Raises common->Error naming the path on failure.
void WriteWholeFile(const std::string &path, const std::string &bytes);
