// The engine's platform services on a libretro frontend: the system object's
// own operations and its system services. Paths come from the content's
// location, time from the virtual frame clock, files and threads from the C
// layer; what a desktop build does with windows, gamma, libraries or other
// processes has a fixed answer here.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <features/features_cpu.h>
#include <file/file_path_io.h>
#include <file/retro_dirent.h>
#include <rthreads/rthreads.h>

#include "kalib/Lib.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "host/libretro_host.h"

// Their value completions (the languages, "0" and "1", the layouts -1 to 3) come
// with the command system's completion helpers; none of them restricts its values.
static kaCVar sys_lang("sys_lang", "english", CVAR_SYSTEM | CVAR_ARCHIVE, "");
static kaCVar in_tty("in_tty", "1", CVAR_SYSTEM | CVAR_INIT | CVAR_BOOL, "terminal tab-completion and history");
static kaCVar in_mouse("in_mouse", "1", CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_BOOL, "legacy, unused");
static kaCVar m_strafe("m_strafe", "0.25", CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_FLOAT, "legacy, unused");
static kaCVar joy_gamepadLayout("joy_gamepadLayout", "-1", CVAR_SYSTEM | CVAR_ARCHIVE | CVAR_NOCHEAT | CVAR_INTEGER,
	"Button layout of gamepad. -1: auto (needs SDL 2.0.12 or newer), 0: XBox-style, 1: Nintendo-style, "
	"2: PS4/5-style, 3: PS2/3-style");

// Feature bits of the C layer's processor query that the engine knows.
static const uint64_t CPU_FEATURE_SSE = 1u << 0;
static const uint64_t CPU_FEATURE_SSE2 = 1u << 1;
static const uint64_t CPU_FEATURE_ALTIVEC = 1u << 2;
static const uint64_t CPU_FEATURE_SSE3 = 1u << 6;

// Mouse button n is key 186 + n: MOUSE1 is 187.
static const int KEY_MOUSE_BASE = 186;

static int exitStatus;
static char exitSpawnCommand[1024];

// Common may not exist yet, in which case the text is dropped. The argument always goes through as
// a string, so fmt needs exactly one %s; callers with plain text pass "%s" as fmt.
static void DevPrint(const char *fmt, const char *arg) {
	if (kaLib::common) {
		kaLib::common->DPrintf(fmt, arg);
	}
}

// ------------------------------------------------------------- system object

kaSysLocal sysLocal;
// The address is a constant, so sys is set before any static object's constructor runs, though
// sysLocal itself may not be constructed by then.
kaSys *sys = &sysLocal;

void kaSysLocal::DebugPrintf(const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	vprintf(fmt, args);
	va_end(args);
}

void kaSysLocal::DebugVPrintf(const char *fmt, va_list arg) {
	vprintf(fmt, arg);
}

// Only the low 32 bits of the millisecond count are kept, so the result turns negative after 2^31
// ms, just under 25 days, and later wraps to 0. Compare two readings by their difference, not by
// size.
int kaSysLocal::GetMilliseconds() {
	return static_cast<int>(static_cast<uint32_t>(Core_MicrosecondsPrecise() / 1000));
}

// The C layer and the engine number their features differently, so each bit is translated by
// itself: a mask of 3 (SSE and SSE2) gives CPUID_GENERIC | CPUID_SSE | CPUID_SSE2. Features
// without a constant above are ignored.
int kaSysLocal::GetProcessorId() {
	const uint64_t features = cpu_features_get();
	int id = CPUID_GENERIC;
	if (features & CPU_FEATURE_SSE) {
		id |= CPUID_SSE;
	}
	if (features & CPU_FEATURE_SSE2) {
		id |= CPUID_SSE2;
	}
	if (features & CPU_FEATURE_SSE3) {
		id |= CPUID_SSE3;
	}
	if (features & CPU_FEATURE_ALTIVEC) {
		id |= CPUID_ALTIVEC;
	}
	return id;
}

void kaSysLocal::DLL_GetFileName(const char *baseName, char *dllName, int maxLength) {
	if (dllName && maxLength > 0) {
		// snprintf cuts and still terminates: "game" with maxLength 6 gives "game.".
		snprintf(dllName, static_cast<size_t>(maxLength), "%s.dll", baseName);
	}
}

sysEvent_t kaSysLocal::GenerateMouseButtonEvent(int button, bool down) {
	return sysEvent_t{SE_KEY, KEY_MOUSE_BASE + button, down ? 1 : 0, 0, nullptr};
}

sysEvent_t kaSysLocal::GenerateMouseMoveEvent(int deltax, int deltay) {
	return sysEvent_t{SE_MOUSE, deltax, deltay, 0, nullptr};
}

void kaSysLocal::OpenURL(const char *url, bool doexit) {
	// While this flag stands, later calls end here whatever their doexit, so a second quit is not
	// queued on top of the first.
	if (quitOpenRequested) {
		DevPrint("Sys_OpenURL: already in a doexit sequence, ignoring %s\n", url);
		return;
	}
	printf("Sys_OpenURL: unimplemented");
	if (doexit) {
		quitOpenRequested = true;
	}
	StartProcess("wewlad", doexit);
}

// No process is ever started; a quitting start quits through the command buffer.
void kaSysLocal::StartProcess(const char *exePath, bool doexit) {
	if (!doexit) {
		return;
	}
	DevPrint("Sys_StartProcess %s (delaying until final exit)\n", exePath);
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "quit\n");
}

// ---------------------------------------------------------------- paths, files

bool kaSysLocal::GetPath(sysPath_t type, kaStr &out) {
	// Cleared first, so a false return leaves an empty path and not the caller's old one.
	out = "";
	switch (type) {
	case PATH_BASE:
	case PATH_CONFIG:
	case PATH_SAVE:
		out = host.BUILD_DATADIR;
		return true;
	case PATH_EXE:
		out = ".";
		return true;
	case PATH_SYSTEM: {
		const char *dir = nullptr;
		// A frontend can report success and still hand back no directory, so the pointer and its
		// first character are tested as well.
		if (host.environ_cb && host.environ_cb(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &dir) && dir && dir[0]) {
			out = dir;
			return true;
		}
		return false;
	}
	default:
		return false;
	}
}

// With a filter ".ext", the name's text after its last '.' must equal "ext"
// without case.
static bool ExtensionMatches(const char *name, const char *filter) {
	// An empty filter takes every name. Otherwise a name without a dot never matches, and a filter
	// such as ".tar.gz" matches nothing: for "a.tar.gz" it compares "gz" with "tar.gz".
	if (!filter[0]) {
		return true;
	}
	const char *dot = strrchr(name, '.');
	return dot && kaStr::Icmp(dot + 1, filter + 1) == 0;
}

int kaSysLocal::ListFiles(const char *directory, const char *extension, kaStrList &list) {
	list.Clear();
	const bool debug = kaLib::cvarSystem && kaLib::cvarSystem->GetCVarBool("fs_debug");
	if (!extension) {
		extension = "";
	}
	// The extension "/" asks for directories and is no name ending; the type test below then takes
	// the place of the name test.
	const bool dirsOnly = strcmp(extension, "/") == 0;
	const char *filter = dirsOnly ? "" : extension;

	struct retro_vfs_dir_handle *dir = retro_opendir(directory);
	if (!dir) {
		if (debug && kaLib::common) {
			kaLib::common->Printf("Sys_ListFiles: opendir %s failed\n", directory);
		}
		// -1 tells a directory that could not be opened from one without matches, which returns 0;
		// the list is empty in both cases.
		return -1;
	}
	while (retro_readdir(dir)) {
		// the listing hands over every entry: hidden ones (".", "..", ".git")
		// are never game directories or game files
		const char *name = retro_dirent_get_name(dir);
		if (!name || !name[0] || name[0] == '.') {
			continue;
		}
		if (dirsOnly ? !retro_dirent_is_dir(dir, nullptr) : !ExtensionMatches(name, filter)) {
			continue;
		}
		list.Append(kaStr(name));
	}
	retro_closedir(dir);
	if (debug && kaLib::common) {
		kaLib::common->Printf("Sys_ListFiles: %d entries in %s\n", list.Num(), directory);
	}
	return list.Num();
}

void kaSysLocal::Mkdir(const char *path) {
	path_mkdir(path);
}

fileTime_t kaSysLocal::FileTimeStampPath(const char *path) {
	int64_t mtime = 0;
	if (!path || !path_get_mtime(path, &mtime)) {
		return 0;
	}
	return mtime;
}

void Sys_FormatTimeStamp(char *text, size_t size, fileTime_t timeStamp, bool english) {
	const time_t seconds = static_cast<time_t>(timeStamp);
	struct tm local;
	if (!localtime_r(&seconds, &local)) {
		text[0] = '\0';
		return;
	}
	const int year = local.tm_year + 1900;
	const int month = local.tm_mon + 1;
	if (english) {
		// On the 12-hour clock 0 becomes 12am, 12 stays 12pm and 13 becomes 01pm, so the half of
		// the day is settled before the hour is changed.
		int hour = local.tm_hour;
		const char *half = hour >= 12 ? "pm" : "am";
		if (hour > 12) {
			hour -= 12;
		} else if (hour == 0) {
			hour = 12;
		}
		snprintf(text, size, "%02d/%02d/%d\t%02d:%02d%s", month, local.tm_mday, year, hour, local.tm_min, half);
	} else {
		snprintf(text, size, "%02d/%02d/%d\t%02d:%02d", local.tm_mday, month, year, local.tm_hour, local.tm_min);
	}
}

const char *kaSysLocal::TimeStampToStr(fileTime_t timeStamp) {
	// All calls share this buffer: the next one overwrites the text, so a caller that needs two
	// stamps at once must copy the first, and two threads must not call this together.
	static char text[1024];
	Sys_FormatTimeStamp(text, sizeof(text), timeStamp, kaStr::Icmp(sys_lang.GetString(), "english") == 0);
	return text;
}

// ---------------------------------------------------------------- machine

int Sys_RamMegabytes(long pages, long pageSize) {
	// sysconf answers -1 for a value it cannot give; 512 MB is assumed then.
	if (pages <= 0 || pageSize <= 0) {
		return 512;
	}
	// The product is taken in double because the byte count can exceed a 32-bit long. Adding 8 and
	// clearing the low four bits rounds to the nearest multiple of 16: 1000 becomes 1008, while
	// 999 goes to 1007 and then down to 992.
	int megabytes = static_cast<int>(static_cast<double>(pages) * static_cast<double>(pageSize) / 1048576.0);
	megabytes += 8;
	return megabytes & ~15;
}

int kaSysLocal::GetSystemRam() {
	return Sys_RamMegabytes(sysconf(_SC_PHYS_PAGES), sysconf(_SC_PAGESIZE));
}

int kaSysLocal::GetDriveFreeSpace(const char *) {
	DevPrint("%s", "TODO: Sys_GetDriveFreeSpace\n");
	return 1024000;
}

void kaSysLocal::SetPhysicalWorkMemory(int, int) {
	DevPrint("%s", "TODO: Sys_SetPhysicalWorkMemory\n");
}

// ---------------------------------------------------------------- threads

void kaSysLocal::CreateThread(xthread_t function, void *parms, xthreadInfo &info, const char *name) {
	sthread_handle *handle = sthread_create(function, parms);
	if (!handle) {
		if (kaLib::common) {
			kaLib::common->Warning("Sys_CreateThread: could not start '%s'", name);
		}
		// A failed start leaves info untouched, so threadHandle shows the failure only if it was
		// null before the call.
		return;
	}
	info.name = name;
	info.threadHandle = handle;
}

void kaSysLocal::DestroyThread(xthreadInfo &info) {
	// A null handle means there is no thread to wait for, which makes a second call harmless. The
	// join returns only when the thread function has returned, so the thread must have been told
	// to end beforehand.
	if (!info.threadHandle) {
		return;
	}
	sthread_join(info.threadHandle);
	info.name = nullptr;
	info.threadHandle = nullptr;
}

// ---------------------------------------------------------------- life cycle

void kaSysLocal::Init() {
	if (kaLib::common) {
		kaLib::common->StartupVariable("in_tty", false);
		kaLib::common->Printf("%d MB System Memory\n", GetSystemRam());
	}
}

void kaSysLocal::Shutdown() {
	LibRetro_Shutdown();
}

void kaSysLocal::Quit() {
	LibRetro_RequestShutdown();
}

void kaSysLocal::Error(const char *fmt, ...) {
	// Text beyond 4095 characters is cut; the 11 characters of the prefix fit in the 16 spare
	// bytes of message. The host gets the text before the throw, because handlers of
	// sysErrorUnwind such as the one in retro_serialize only return a failure and have no text to
	// report.
	char text[4096];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	printf("Sys_Error: %s\n", text);
	fflush(stdout);
	char message[4096 + 16];
	snprintf(message, sizeof(message), "Sys_Error: %s", text);
	LibRetro_EngineFailed(message);
	throw sysErrorUnwind();
}

void kaSysLocal::SetInteractiveIngameGuiActive(bool active, kaUserInterface *) {
	interactiveGuiActive = active;
}

void LibRetro_Shutdown() {
}

void LibRetro_Exit(int status) {
	exit(status);
}

void LibRetro_SetExit(int status) {
	exitStatus = status;
}

void LibRetro_SetExitSpawn(const char *command) {
	kaStr::Copynz(exitSpawnCommand, command ? command : "", sizeof(exitSpawnCommand));
}

void LibRetro_InitConsoleInput() {
	if (kaLib::common) {
		kaLib::common->StartupVariable("in_tty", false);
	}
}

const char *Libretro_Cwd() {
	static char cwd[4096];
	if (!getcwd(cwd, sizeof(cwd))) {
		cwd[0] = '\0';
	}
	return cwd;
}
