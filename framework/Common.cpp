/*
 * Carries printed text, warnings and errors from the engine's subsystems to the console and the
 * platform log, and keeps the start-up command line and the configuration file. Text is formatted
 * into a fixed buffer and handed to PrintText, which sends it to the redirect buffer while a
 * redirect is active. Warnings and errors reach PrintText through Relay, which then collects,
 * throws or ends the run. Error counts its calls over time and turns into FatalError when errors
 * nest or come too fast. ParseCommandLine has to run before StartupVariable, which searches the
 * lines it stored.
 */
#include "framework/CommonLocal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/Console.h"
#include "framework/KeyInput.h"
#include "kalib/Dict.h"
#include "kalib/Heap.h"
#include "kalib/Lib.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"

kaCommonLocal commonLocal;
kaCommon *common = &commonLocal;


int com_ticNumber = 0;
int com_frameTime = 0;
int com_editors = 0;
bool com_editorActive = false;

kaCVar com_developer("developer", "0", CVAR_BOOL | CVAR_SYSTEM, "developer mode");
kaCVar com_forceGenericSIMD("com_forceGenericSIMD", "0", CVAR_BOOL | CVAR_SYSTEM,
	"force generic platform independent SIMD");
kaCVar com_machineSpec("com_machineSpec", "-1", CVAR_INTEGER | CVAR_ARCHIVE | CVAR_SYSTEM,
	"hardware class: -1 not yet detected, 0 low, 1 medium, 2 high, 3 ultra", -1, 3);
kaCVar com_purgeAll("com_purgeAll", "0", CVAR_BOOL | CVAR_ARCHIVE | CVAR_SYSTEM,
	"purge everything between level loads");
kaCVar com_makingBuild("com_makingBuild", "0", CVAR_BOOL | CVAR_SYSTEM, "set while making a content build");
kaCVar com_updateLoadSize("com_updateLoadSize", "0", CVAR_BOOL | CVAR_SYSTEM,
	"record the load size of each map after loading it");
kaCVar com_showAsyncStats("com_showAsyncStats", "0", CVAR_BOOL | CVAR_SYSTEM,
	"show the network statistics overlay");
kaCVar com_compressDemos("com_compressDemos", "0", CVAR_INTEGER | CVAR_ARCHIVE | CVAR_SYSTEM,
	"demo compression: 0 none, 1 to 3 stronger schemes", 0, 3);
kaCVar com_preloadDemos("com_preloadDemos", "0", CVAR_BOOL | CVAR_ARCHIVE | CVAR_SYSTEM,
	"read a whole demo file into memory before playing it");

namespace {

// The exception of a drop error. While one exists, thrown and not yet fully
// handled, the engine is handling an error: a further Error then is fatal.
int liveDropErrors = 0;

class kaDropError : public kaException {
public:
	explicit kaDropError(const char *text) : kaException(text) { liveDropErrors++; }
	// A throw or a catch by value may copy the exception, and each copy's destructor lowers the
	// count, so each copy has to raise it too.
	kaDropError(const kaDropError &other) : kaException(other) { liveDropErrors++; }
	// Assignment creates no object, so the count stays as it is.
	kaDropError &operator=(const kaDropError &) = default;
	~kaDropError() { liveDropErrors--; }
};

// Both queries stay null until their setters are called, and a null query is answered with false.
bool (*multiplayerQuery)() = nullptr;
bool (*demoQuery)() = nullptr;

bool IsDemoPlaying() {
	return demoQuery && demoQuery();
}

// "^" and a digit select a colour on the console; the platform log has none.
void StripColorEscapes(const char *in, char *out, int outSize) {
	int n = 0;
	// One byte is held back for the terminator, so longer text is cut.
	for (; *in && n < outSize - 1; in++) {
		// "^3WARNING: ^1low" becomes "WARNING: low". A '^' followed by anything but a digit is
		// kept, and at the end of the text in[1] is just the terminator.
		if (in[0] == '^' && in[1] >= '0' && in[1] <= '9') {
			in++;
			continue;
		}
		out[n++] = *in;
	}
	out[n] = '\0';
}

// Formats into out as a print does: a longer text is cut.
void FormatCut(char *out, size_t size, const char *fmt, ...) KA_PRINTF_LIKE(3, 4);
void FormatCut(char *out, size_t size, const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	vsnprintf(out, size, fmt, args);
	va_end(args);
}

void TrimTrailingNewlines(char *text) {
	size_t len = strlen(text);
	// The length is tested first, so text that is empty or made only of newlines never reads
	// before its start.
	while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r')) {
		text[--len] = '\0';
	}
}

}  // namespace

// Formats the enclosing function's arguments into a new buffer msg; longer
// text is cut.
#define FORMAT_MESSAGE(msg, fmt) \
	char msg[MAX_PRINT_MSG]; \
	do { \
		va_list args_; \
		va_start(args_, fmt); \
		vsnprintf(msg, sizeof(msg), fmt, args_); \
		va_end(args_); \
	} while (0)

bool Com_IsMultiplayer() {
	return multiplayerQuery && multiplayerQuery();
}

void Com_SetMultiplayerQuery(bool (*query)()) {
	multiplayerQuery = query;
}

void Com_SetDemoQuery(bool (*query)()) {
	demoQuery = query;
}

// ------------------------------------------------------------------ printing

void kaCommonLocal::PrintText(const char *text) {
	// Redirected text goes to the buffer alone, with its colour escapes still in it.
	if (redirectBuffer) {
		AddToRedirect(text);
		return;
	}
	console->Print(text);
	// Sized for the longest text Relay is given, the two joined messages of a recursed fatal
	// error. Stripping only shortens text, so nothing is cut here.
	char plain[MAX_REPORT_MSG];
	StripColorEscapes(text, plain, sizeof(plain));
	// Passed as an argument, since a '%' inside the message must not be read as a format.
	sys->Printf("%s", plain);
}

void kaCommonLocal::VPrintf(const char *fmt, va_list args) {
	char msg[MAX_PRINT_MSG];
	vsnprintf(msg, sizeof(msg), fmt, args);  // longer text is cut
	PrintText(msg);
}

void kaCommonLocal::Printf(const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	VPrintf(fmt, args);
	va_end(args);
}

void kaCommonLocal::DPrintf(const char *fmt, ...) {
	if (!com_developer.GetBool()) {
		return;
	}
	va_list args;
	va_start(args, fmt);
	VPrintf(fmt, args);
	va_end(args);
}

// ------------------------------------------------------------- redirection

void kaCommonLocal::BeginRedirect(char *buffer, int buffersize, void (*flush)(const char *text)) {
	// Two bytes are the least that hold one character and the terminator. With one byte
	// AddToRedirect would find no room even after a flush and loop forever. A refused call leaves
	// the current redirect as it was.
	if (!buffer || buffersize < 2 || !flush) {
		return;
	}
	redirectBuffer = buffer;
	redirectBufferSize = buffersize;
	redirectFlush = flush;
	redirectBuffer[0] = '\0';
}

void kaCommonLocal::EndRedirect() {
	// Hands over what is still waiting. Without an active redirect, or with nothing waiting, the
	// flush callback is not called.
	if (redirectBuffer && redirectBuffer[0]) {
		redirectFlush(redirectBuffer);
	}
	redirectBuffer = nullptr;
	redirectBufferSize = 0;
	redirectFlush = nullptr;
}

void kaCommonLocal::AddToRedirect(const char *text) {
	// a text longer than the buffer goes out in buffer-sized pieces
	int used = int(strlen(redirectBuffer));
	int left = int(strlen(text));
	while (left > 0) {
		int room = redirectBufferSize - 1 - used;
		// Text that fits an empty buffer is not split. With a size of 10 and 6 characters waiting,
		// a text of 5 finds room for 3, so the 6 are flushed first and the 5 go in whole. A text
		// of 20 into an empty buffer goes in as 9, 9 and 2, with a flush before the second and
		// third piece; the last 2 wait for the next flush.
		if (room <= 0 || (left > room && used > 0)) {
			redirectFlush(redirectBuffer);
			redirectBuffer[0] = '\0';
			used = 0;
			room = redirectBufferSize - 1;
		}
		const int n = left < room ? left : room;
		memcpy(redirectBuffer + used, text, size_t(n));
		used += n;
		redirectBuffer[used] = '\0';
		text += n;
		left -= n;
	}
}

// ------------------------------------------------------------------ warnings

void kaCommonLocal::CollectWarning(const char *text) {
	if (warningList.Num() >= MAX_WARNING_LIST) {
		return;
	}
	char trimmed[MAX_PRINT_MSG];
	kaStr::Copynz(trimmed, text, sizeof(trimmed));
	// Trimmed before the comparison, so the same warning with and without a final newline is
	// listed once.
	TrimTrailingNewlines(trimmed);
	for (int i = 0; i < warningList.Num(); i++) {
		if (warningList[i] == trimmed) {
			return;
		}
	}
	warningList.Append(kaStr(trimmed));
}

void kaCommonLocal::Warning(const char *fmt, ...) {
	FORMAT_MESSAGE(msg, fmt);
	char text[MAX_PRINT_MSG];
	// Two forms are passed on: the framed, coloured text for printing and the bare message for the
	// list, which PrintWarnings frames again.
	FormatCut(text, sizeof(text), "^3WARNING: ^1%s\n", msg);
	Relay(REPORT_WARNING, text, msg);
}

void kaCommonLocal::DWarning(const char *fmt, ...) {
	// Outside developer mode the warning is not collected either.
	if (!com_developer.GetBool()) {
		return;
	}
	FORMAT_MESSAGE(msg, fmt);
	char text[MAX_PRINT_MSG];
	FormatCut(text, sizeof(text), "^3WARNING: %s\n", msg);
	Relay(REPORT_WARNING, text, msg);
}

void kaCommonLocal::ClearWarnings(const char *reason) {
	warningCaption = reason ? reason : "";
	warningList.Clear();
}

// Leaves the list as it is, so a second call prints it again until ClearWarnings runs. It prints
// with Printf because Warning would feed the entries back into the list.
void kaCommonLocal::PrintWarnings() {
	if (!warningList.Num()) {
		return;
	}
	Printf("------------- Warnings ---------------\n");
	Printf("during %s...\n", warningCaption.c_str());
	for (int i = 0; i < warningList.Num(); i++) {
		Printf("WARNING: %s\n", warningList[i].c_str());
	}
	if (warningList.Num() >= MAX_WARNING_LIST) {
		Printf("more than %d warnings\n", MAX_WARNING_LIST);
	} else {
		Printf("%d warnings\n", warningList.Num());
	}
}

// -------------------------------------------------------------------- errors

void kaCommonLocal::ClearErrorHistory() {
	errorsInBurst = 0;
	lastErrorTime = 0;
}

void kaCommonLocal::Error(const char *fmt, ...) {
	FORMAT_MESSAGE(msg, fmt);

	if (fatalErrorEntered) {
		// the run is already ending; this becomes the recursed fatal error
		FatalError("%s", msg);
	}
	if (liveDropErrors > 0) {
		FatalError("error while handling an error: %s", msg);
	}
	const int now = kaLib::sys->GetMilliseconds();
	// The gap is measured from the previous error, not from the start of the burst. Errors at
	// 1000, 1050, 1120 and 1190 ms are 50, 70 and 70 apart, so the fourth raises the count to 4,
	// above MAX_ERRORS_IN_BURST, and is fatal. A gap of exactly 100 starts a new burst.
	if (errorsInBurst > 0 && now - lastErrorTime < ERROR_BURST_MSEC) {
		errorsInBurst++;
	} else {
		errorsInBurst = 1;
	}
	lastErrorTime = now;
	if (errorsInBurst > MAX_ERRORS_IN_BURST) {
		// Reset first because FatalError does not come back here; if its end is caught further up,
		// counting starts afresh.
		errorsInBurst = 0;
		FatalError("too many errors in quick succession: %s", msg);
	}

	char text[MAX_REPORT_MSG];
	FormatCut(text, sizeof(text), "********************\nERROR: %s\n********************\n", msg);
	Relay(REPORT_DROP, text, msg);
	abort();  // not reached: an error's relay does not return
}

void kaCommonLocal::FatalError(const char *fmt, ...) {
	FORMAT_MESSAGE(msg, fmt);

	if (fatalErrorEntered) {
		// each line as long as a print may be
		char text[MAX_REPORT_MSG];
		FormatCut(text, MAX_PRINT_MSG, "FATAL: recursed fatal error:\n%s\n", msg);
		// Each part is at most 4095 characters and a terminator, so the second, written over the
		// first's terminator, still ends within MAX_REPORT_MSG.
		const size_t first = strlen(text);
		FormatCut(text + first, MAX_PRINT_MSG, "%s\n", fatalMessage);
		// The platform is given the first fatal message, which is the original cause, while the
		// printed text shows both.
		Relay(REPORT_RECURSED_FATAL, text, fatalMessage);
		abort();  // not reached
	}

	// Set while this fatal error is handled; sys's fatal end unwinding clears
	// it, so that the common object is usable again after a caught fatal error.
	struct Entered {
		bool &flag;
		explicit Entered(bool &f) : flag(f) { flag = true; }
		~Entered() { flag = false; }
	} entered(fatalErrorEntered);
	// Stored before Relay runs, because an error raised during Shutdown comes back into the branch
	// above and reads it.
	kaStr::Copynz(fatalMessage, msg, sizeof(fatalMessage));

	char text[MAX_PRINT_MSG];
	FormatCut(text, sizeof(text), "shutting down: %s\n", msg);
	Relay(REPORT_FATAL, text, msg);
	abort();  // not reached
}

void kaCommonLocal::Relay(report_t report, const char *text, const char *message) {
	// The text goes out first, as the cases below may throw or shut the engine down.
	PrintText(text);
	switch (report) {
		case REPORT_WARNING: CollectWarning(message); return;
		case REPORT_DROP: throw kaDropError(message);
		// An error raised in here finds fatalErrorEntered set and is relayed as recursed, so
		// Shutdown is not started a second time from this path.
		case REPORT_FATAL: Shutdown(); break;
		case REPORT_RECURSED_FATAL: break;  // inside the first one's shutdown or its end
	}
	sys->FatalError(message);
	// the platform's end must not return
	abort();
}

// ----------------------------------------------------- the rest of the object

void kaCommonLocal::Quit() {
	sys->Quit();
}

const char *kaCommonLocal::KeysFromBinding(const char *bind) {
	return kaKeyInput::KeysFromBinding(bind);
}

// ------------------------------------------------------ the start-up command line

void kaCommonLocal::ParseCommandLine(int argc, const char *const *argv) {
	numConsoleLines = 0;
	for (int i = 0; i < argc; i++) {
		if (!argv[i]) {
			continue;
		}
		if (argv[i][0] == '+') {
			// Parsing ends at the first line beyond the limit; going on would attach that line's
			// arguments to the last one kept.
			if (numConsoleLines == MAX_CONSOLE_LINES) {
				break;
			}
			kaCmdArgs &line = consoleLines[numConsoleLines++];
			// The slot may still hold a line from an earlier parse.
			line.Clear();
			// A lone "+" opens an empty line, and the arguments after it become its words. For
			// "game +set a 1 +map x" the lines are "set a 1" and "map x".
			if (argv[i][1]) {
				line.AppendArg(argv[i] + 1);
			}
		} else if (numConsoleLines) {
			consoleLines[numConsoleLines - 1].AppendArg(argv[i]);
		}
	}
}

void kaCommonLocal::StartupVariable(const char *match, bool once) {
	for (int i = 0; i < numConsoleLines; i++) {
		kaCmdArgs &line = consoleLines[i];
		if (kaStr::Icmp(line.Argv(0), "set") != 0 || kaStr::Icmp(line.Argv(1), match) != 0) {
			continue;
		}
		// The search goes on after a match, so with several lines for one variable the last value
		// stays.
		cvarSystem->SetCVarString(line.Argv(1), line.Argv(2));
		// Clearing empties the line but keeps its slot, so the other lines keep their indices and
		// a later search no longer matches it.
		if (once) {
			line.Clear();
		}
	}
}

// ---------------------------------------------------------- the configuration

void kaCommonLocal::WriteConfiguration() {
	// The archive bit of the modified flags is the only test; while it is clear, the file is left
	// alone.
	if (!(cvarSystem->GetModifiedFlags() & CVAR_ARCHIVE)) {
		return;
	}
	cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE);
	WriteConfigToFile(CONFIG_FILE);
}

void kaCommonLocal::WriteConfigToFile(const char *filename) {
	kaFileSystem *fs = kaLib::fileSystem;
	// A file system that is not there yet is treated like a failed open: a message and no file.
	kaFile *f = fs ? fs->OpenFileWrite(filename, "fs_configpath") : nullptr;
	if (!f) {
		Printf("Couldn't write %s.\n", filename);
		return;
	}
	kaKeyInput::WriteBindings(f);
	cvarSystem->WriteFlaggedVariables(CVAR_ARCHIVE, "seta", f);
	fs->CloseFile(f);
}

// ---------------------------------------------------------------- commands

static void WriteConfig_f(const kaCmdArgs &args) {
	// Without an argument the regular configuration file is written. This path does not look at
	// the modified flags, so it writes even when nothing changed.
	kaStr filename = args.Argc() > 1 ? args.Argv(1) : kaCommonLocal::CONFIG_FILE;
	filename.DefaultFileExtension(".cfg");
	commonLocal.Printf("Writing %s.\n", filename.c_str());
	commonLocal.WriteConfigToFile(filename.c_str());
}

// Needs cmdSystem to be set. Calling it again is harmless, since a name registered with the same
// handler is ignored.
void kaCommonLocal::AddCommands() {
	cmdSystem->AddCommand("memoryDump", Mem_Dump_f, CMD_FL_SYSTEM | CMD_FL_CHEAT, "creates a memory dump");
	cmdSystem->AddCommand("memoryDumpCompressed", Mem_DumpCompressed_f, CMD_FL_SYSTEM | CMD_FL_CHEAT,
		"creates a compressed memory dump");
	cmdSystem->AddCommand("showStringMemory", kaStr::ShowMemoryUsage_f, CMD_FL_SYSTEM,
		"shows memory used by strings");
	cmdSystem->AddCommand("showDictMemory", kaDict::ShowMemoryUsage_f, CMD_FL_SYSTEM,
		"shows memory used by dictionaries");
	cmdSystem->AddCommand("listDictKeys", kaDict::ListKeys_f, CMD_FL_SYSTEM | CMD_FL_CHEAT,
		"lists all keys used by dictionaries");
	cmdSystem->AddCommand("listDictValues", kaDict::ListValues_f, CMD_FL_SYSTEM | CMD_FL_CHEAT,
		"lists all values used by dictionaries");
	cmdSystem->AddCommand("writeConfig", WriteConfig_f, CMD_FL_SYSTEM, "writes a configuration file");
}

bool kaCommonLocal::GetAdditionalFunction(FunctionType ft, FunctionPointer *out_fnptr, void **out_userArg) {
	// The user argument is optional, but out_fnptr must be valid for every type except
	// FT_UpdateDebugger.
	if (out_userArg) {
		*out_userArg = nullptr;
	}
	switch (ft) {
		case FT_UpdateDebugger:
			// there is no script debugger: answered, and the pointer stays as it is
			return true;
		// Hands out IsDemoPlaying rather than the current query, so a pointer fetched early
		// follows later Com_SetDemoQuery calls. The caller has to cast it back to bool (*)()
		// before calling it.
		case FT_IsDemo:
			*out_fnptr = reinterpret_cast<FunctionPointer>(IsDemoPlaying);
			return true;
	}
	*out_fnptr = nullptr;
	Warning("Called kaCommon::GetAdditionalFunction() with unknown FunctionType %d!\n", int(ft));
	return false;
}
