// The engine's system services on the libretro host.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

#include "kalib/services/CmdSystem.h"
#include "support/TempDir.h"
#include "support/TestServices.h"
#include "host/libretro_host.h"

namespace {

// A set makes the comparison independent of the order in which the directory is read. It would
// also hide a name listed twice, so the caller checks the returned count as well.
std::set<std::string> Names(const kaStrList &list) {
	std::set<std::string> names;
	for (int i = 0; i < list.Num(); i++) names.insert(list[i].c_str());
	return names;
}

}  // namespace

// "/" keeps directories only, while a null or empty extension keeps files and directories alike.
// Another extension is matched against the end of the name without regard to case, and a directory
// can match it too, as sub.tga does. Names with a leading dot are expected in no case, not even
// .hidden.tga under ".tga".
TEST(SysListFiles, FiltersByExtensionOrKeepsDirectories) {
	TempDir dir;
	for (const char *file : {"a.tga", "b.TgA", "c.jpg", "noext", ".hidden.tga"}) dir.Write(file, "x");
	for (const char *sub : {"maps", "sub.tga", ".git"}) mkdir((dir / sub).c_str(), 0755);

	struct Case {
		const char *extension;
		std::set<std::string> names;
	};
	const Case cases[] = {
		{"/", {"maps", "sub.tga"}},
		{".tga", {"a.tga", "b.TgA", "sub.tga"}},
		{".TGA", {"a.tga", "b.TgA", "sub.tga"}},
		{".jpg", {"c.jpg"}},
		{".pk4", {}},
		{"", {"a.tga", "b.TgA", "c.jpg", "noext", "maps", "sub.tga"}},
		{nullptr, {"a.tga", "b.TgA", "c.jpg", "noext", "maps", "sub.tga"}},
	};
	for (const Case &c : cases) {
		kaStrList list;
		// This entry must be gone after the call: ListFiles replaces the contents of the list and
		// does not append to them.
		list.Append("left over");
		const int n = sys->ListFiles(dir.path().c_str(), c.extension, list);
		EXPECT_EQ(n, static_cast<int>(c.names.size())) << (c.extension ? c.extension : "null");
		EXPECT_EQ(Names(list), c.names) << (c.extension ? c.extension : "null");
	}
}

// A directory that can't be opened gives -1 and an empty list, which callers can tell from the 0
// of a directory without matches. fs_debug is set for the two printed lines the test looks for.
TEST(SysListFiles, ReportsAMissingDirectory) {
	ScopedServices services;
	services.cvars.Set("fs_debug", "1");
	TempDir dir;
	kaStrList list;
	EXPECT_EQ(sys->ListFiles((dir / "absent").c_str(), ".cfg", list), -1);
	EXPECT_EQ(list.Num(), 0);
	EXPECT_NE(services.common.printed.find("Sys_ListFiles: opendir " + (dir / "absent") + " failed"),
		std::string::npos);
	EXPECT_EQ(sys->ListFiles(dir.path().c_str(), ".cfg", list), 0);
	EXPECT_NE(services.common.printed.find("Sys_ListFiles: 0 entries in " + dir.path()), std::string::npos);
}

// The base, config and save paths all answer the content directory. PATH_SYSTEM depends on the
// frontend, so it fails while there is no environment callback, and a kind outside the enumeration
// fails as well.
TEST(SysPaths, ComeFromTheContentLocation) {
	strcpy(host.g_rom_dir, "/data/games/vorn");
	host.BUILD_DATADIR = host.g_rom_dir;
	host.environ_cb = nullptr;
	struct Case {
		sysPath_t kind;
		bool found;
		const char *path;
	};
	const Case cases[] = {
		{PATH_BASE, true, "/data/games/vorn"},
		{PATH_CONFIG, true, "/data/games/vorn"},
		{PATH_SAVE, true, "/data/games/vorn"},
		{PATH_EXE, true, "."},
		{PATH_GAME_NAME, false, ""},
		{PATH_SYSTEM, false, ""},
		{static_cast<sysPath_t>(6), false, ""},
	};
	for (const Case &c : cases) {
		// The old text shows that a failing call still empties the output: the cases that are not
		// found expect "" and not "stale".
		kaStr out = "stale";
		EXPECT_EQ(sys->GetPath(c.kind, out), c.found) << c.kind;
		EXPECT_STREQ(out.c_str(), c.path) << c.kind;
	}

	// Static, so that the lambda below can use it without a capture; only a lambda without
	// captures converts to the plain function pointer the host stores.
	static std::string systemDir;
	host.environ_cb = [](unsigned cmd, void *data) {
		if (cmd != RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY) return false;
		*static_cast<const char **>(data) = systemDir.c_str();
		return true;
	};
	kaStr out;
	systemDir = "/frontend/system";
	EXPECT_TRUE(sys->GetPath(PATH_SYSTEM, out));
	EXPECT_STREQ(out.c_str(), "/frontend/system");
	systemDir = "";
	EXPECT_FALSE(sys->GetPath(PATH_SYSTEM, out)) << "an empty answer is no directory";
	host.environ_cb = nullptr;
}

TEST(SysTime, StampsFilesAndWritesThemByLanguage) {
	// The expected texts are UTC clock times, so the zone is fixed first; tzset makes the C
	// library read TZ again.
	setenv("TZ", "UTC", 1);
	tzset();
	struct Case {
		bool english;
		int64_t stamp;
		const char *text;
	};
	// 7 March 2024 21:05 UTC is 1709845500, 00:30 that day 1709771400, noon 1709812800
	const Case cases[] = {
		{true, 1709845500, "03/07/2024\t09:05pm"},
		{true, 1709771400, "03/07/2024\t12:30am"},
		{true, 1709812800, "03/07/2024\t12:00pm"},
		{false, 1709845500, "07/03/2024\t21:05"},
		{false, 1709771400, "07/03/2024\t00:30"},
	};
	for (const Case &c : cases) {
		char text[64];
		Sys_FormatTimeStamp(text, sizeof(text), c.stamp, c.english);
		EXPECT_STREQ(text, c.text) << c.stamp;
	}
	EXPECT_STREQ(sys->TimeStampToStr(1709845500), "03/07/2024\t09:05pm") << "sys_lang starts as english";

	TempDir dir;
	const std::string file = dir.Write("f.cfg", "x");
	struct stat st;
	ASSERT_EQ(stat(file.c_str(), &st), 0);
	// The stamp is the file's modification time in seconds. 0 stands for no stamp, for a missing
	// file and for a null path alike.
	EXPECT_EQ(sys->FileTimeStampPath(file.c_str()), st.st_mtime);
	EXPECT_EQ(sys->FileTimeStampPath((dir / "absent").c_str()), 0);
	EXPECT_EQ(sys->FileTimeStampPath(nullptr), 0);
}

// The size is rounded to a multiple of 16 MB: 262144 pages of 4096 bytes are 1024 MB, plus 8 is
// 1032, and down to a multiple of 16 is 1024 again. A page count of 0 or a page size of -1, which
// is how sysconf reports failure, gives 512.
TEST(SysMachine, ReportsMemoryAndProcessor) {
	struct Case {
		long pages, pageSize;
		int megabytes;
	};
	const Case cases[] = {
		{1000000, 4096, 3904},  // 3906.25 truncated, plus 8, down to a multiple of 16
		{262144, 4096, 1024},
		{131072, 65536, 8192},
		{0, 4096, 512},
		{1000, -1, 512},
	};
	for (const Case &c : cases) EXPECT_EQ(Sys_RamMegabytes(c.pages, c.pageSize), c.megabytes) << c.pages;
	EXPECT_EQ(sys->GetSystemRam() % 16, 0);
	// More than the 512 that stands in for an unknown size, so the machine running the test needs
	// more memory than that.
	EXPECT_GT(sys->GetSystemRam(), 512);
	EXPECT_EQ(sys->GetProcessorId(), CPUID_GENERIC) << "no SSE or AltiVec bits from the C layer";
	EXPECT_TRUE(sys->LockMemory(nullptr, 0));
	EXPECT_EQ(sys->GetDriveFreeSpace("/"), 1024000);
}

TEST(SysObject, AnswersWithItsFixedValues) {
	EXPECT_EQ(sys->DLL_Load("game"), 0);
	EXPECT_EQ(sys->DLL_GetProcAddress(1, "GetGameAPI"), nullptr);
	// Eight bytes hold the seven letters and the terminating 0, so nothing of ".dll" fits. The 32
	// bytes further down take the whole name.
	char name[8];
	sys->DLL_GetFileName("gamex86", name, sizeof(name));
	EXPECT_STREQ(name, "gamex86") << "cut to the buffer";
	char full[32];
	sys->DLL_GetFileName("game", full, sizeof(full));
	EXPECT_STREQ(full, "game.dll");

	// Buttons count from 1 and their key numbers are consecutive, so button 1 is 187 and button 5
	// is 187 + 4 = 191. The second value is 1 for down.
	const sysEvent_t click = sys->GenerateMouseButtonEvent(1, true);
	EXPECT_EQ(click.evType, SE_KEY);
	EXPECT_EQ(click.evValue, 187);
	EXPECT_EQ(click.evValue2, 1);
	EXPECT_EQ(sys->GenerateMouseButtonEvent(5, false).evValue, 191);
	const sysEvent_t move = sys->GenerateMouseMoveEvent(-3, 7);
	EXPECT_EQ(move.evType, SE_MOUSE);
	EXPECT_EQ(move.evValue, -3);
	EXPECT_EQ(move.evValue2, 7);

	glimpParms_t parms = {640, 480, false, false, 60, 0};
	EXPECT_TRUE(sys->GLimp_Init(parms));
	EXPECT_EQ(sys->GLimp_ExtensionPointer("glClear"), nullptr) << "no frontend context";
}

namespace {

// Keeps each buffered command as "mode:text" without running it, so a test sees both the execution
// mode's number and the exact text.
struct RecordingCmdSystem : TestCmdSystem {
	void BufferCommandText(cmdExecution_t exec, const char *text) override {
		buffered.push_back(std::to_string(exec) + ":" + text);
	}
	std::vector<std::string> buffered;
};

}  // namespace

TEST(SysObject, QuitsInsteadOfStartingProcessesOrOpeningPages) {
	ScopedServices services;
	services.common.Clear();
	RecordingCmdSystem commands;
	// The global pointer must be put back before the test returns, since commands is a local
	// object and dies with it.
	kaCmdSystem *const oldCommands = cmdSystem;
	cmdSystem = &commands;
	sys->StartProcess("setup.exe", false);
	EXPECT_TRUE(commands.buffered.empty());
	sys->StartProcess("setup.exe", true);
	EXPECT_EQ(commands.buffered, (std::vector<std::string>{"2:quit\n"}));
	EXPECT_NE(services.common.dprinted.find("Sys_StartProcess setup.exe (delaying until final exit)"),
		std::string::npos);

	sys->OpenURL("http://example.invalid/", false);
	EXPECT_EQ(commands.buffered.size(), 1u) << "no quit without doexit";
	// The quit that StartProcess buffered doesn't count as a doexit sequence here: this first
	// OpenURL with doexit still buffers one of its own, and only the next is ignored.
	sys->OpenURL("http://example.invalid/", true);
	EXPECT_EQ(commands.buffered.size(), 2u);
	sys->OpenURL("http://example.invalid/again", true);
	EXPECT_EQ(commands.buffered.size(), 2u) << "already in a quitting sequence";
	EXPECT_NE(services.common.dprinted.find("already in a doexit sequence, ignoring http://example.invalid/again"),
		std::string::npos);
	cmdSystem = oldCommands;
}

TEST(SysThreads, StartAndJoin) {
	static std::atomic<int> ran{0};
	// The thread gets the address of this variable, not its value, so it has to live until the
	// thread has read it.
	static int five = 5;
	xthreadInfo info;
	sys->CreateThread([](void *arg) { ran += *static_cast<int *>(arg); }, &five, info, "worker");
	ASSERT_NE(info.threadHandle, nullptr);
	EXPECT_STREQ(info.name, "worker");
	// DestroyThread waits for the thread to end, which is why the sum can be checked right after
	// it. It also clears the handle and the name, so a second call finds nothing to join.
	sys->DestroyThread(info);
	EXPECT_EQ(ran.load(), 5);
	EXPECT_EQ(info.threadHandle, nullptr);
	EXPECT_EQ(info.name, nullptr);
	sys->DestroyThread(info);  // nothing to join
}

namespace {

std::string logged;

// Lines are appended to one string, each cut to 255 characters, so a test can search everything
// logged so far.
void RecordLog(enum retro_log_level, const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	char text[256];
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	logged += text;
}

}  // namespace

TEST(SysLifecycle, InitPrintsTheMemoryAndQuitAsksTheFrontend) {
	ScopedServices services;
	sys->Init();
	EXPECT_NE(services.common.printed.find(std::to_string(sys->GetSystemRam()) + " MB System Memory\n"),
		std::string::npos);

	static int shutdowns;
	static bool accept;
	// Counts only shutdown requests and answers them with accept; other commands get false, the
	// libretro answer for an unsupported one.
	host.environ_cb = [](unsigned cmd, void *) {
		if (cmd != RETRO_ENVIRONMENT_SHUTDOWN) return false;
		shutdowns++;
		return accept;
	};
	host.log_cb = RecordLog;
	host.quit_requested = false;
	accept = false;
	sys->Quit();
	sys->Quit();
	EXPECT_EQ(shutdowns, 2) << "asked again while refused";
	EXPECT_NE(logged.find("[tavro] quit: the frontend does not close content on request\n"), std::string::npos);
	accept = true;
	sys->Quit();
	sys->Quit();
	EXPECT_EQ(shutdowns, 3) << "once accepted, never again";
	host.environ_cb = nullptr;
	host.log_cb = nullptr;
	// The host object outlives the test, so the flag is cleared again for whatever runs next.
	host.quit_requested = false;
}
