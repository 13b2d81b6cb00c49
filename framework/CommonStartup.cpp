// The common object's life: the start-up spread over frontend frames one step
// per call, the tic clock that turns frontend frames into game tics, the
// engine frame, and the shutdown that undoes the steps that ran.
#include <chrono>
#include <cstring>

#include "framework/CommonLocal.h"
#include "framework/Console.h"
#include "framework/EventLoop.h"
#include "framework/KeyInput.h"
#include "framework/UsercmdGen.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/NetAddress.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/FileSystemLocal.h"
#include "framework/services/Game.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "framework/session/Session.h"
#include "kalib/Lib.h"
#include "kalib/math/Simd.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Sys.h"

// ------------------------------------------------------------------ tic clock

// Fixed point: a frame adds 1024 * tic rate, a tic takes 1024 * frame rate.
static const int64_t TIC_ONE = 1024;

static int com_frameHz = 60;
static int64_t com_ticAccum = -TIC_ONE * 60;
static uint64_t com_framesCounted = 0;

// A rate above this would make a tic shorter than a millisecond.
static const int MAX_TIC_RATE = 1000;

void Com_SetFrameSchedule(int hz) {
	if (hz < 1) {
		hz = 60;
	}
	if (hz == com_frameHz) {
		return;
	}
	com_frameHz = hz;
	com_ticAccum = -TIC_ONE * hz;
}

int Com_FrameSchedule() {
	return com_frameHz;
}

void Usercmd_SetRate(int hz) {
	if (hz < 1) {
		hz = 60;
	}
	if (hz > MAX_TIC_RATE) {
		hz = MAX_TIC_RATE;
	}
	usercmd_hz = hz;
	usercmd_msec = 1000 / hz;
	usercmd_msecFloat = 1000.0f / float(hz);
	game->SetUsercmdRate(hz);
}

float Com_GetTicFraction() {
	const int64_t tic = TIC_ONE * com_frameHz;
	return float(double(com_ticAccum + tic) / double(tic));
}

void Com_AdvanceTicClock(int frames) {
	for (int i = 0; i < frames; i++) {
		com_ticAccum += TIC_ONE * usercmd_hz;
		while (com_ticAccum >= 0) {
			com_ticNumber++;
			com_ticAccum -= TIC_ONE * com_frameHz;
		}
	}
	com_frameTime = com_ticNumber * usercmd_msec;
}

void Com_UpdateFrameTime() {
	const uint64_t now = sys->Core_FrameCount();
	if (now <= com_framesCounted) {
		return;
	}
	const uint64_t frames = now - com_framesCounted;
	com_framesCounted = now;
	Com_AdvanceTicClock(int(frames > 1000000 ? 1000000 : frames));
}

void Com_ResetTicClock() {
	com_ticNumber = 0;
	com_frameTime = 0;
	com_ticAccum = -TIC_ONE * com_frameHz;
	com_framesCounted = sys->Core_FrameCount();
}

// ------------------------------------------------------------ the command buffer

void Com_ExecuteCommandBuffer() {
	// a drop error ends the command that raised it: reported by Error, it
	// must not end the frame nor, repeated line after line, the engine
	for (int guard = 0; guard < 100000; guard++) {
		try {
			cmdSystem->ExecuteCommandBuffer();
			return;
		} catch (const kaException &) {
			commonLocal.ClearErrorHistory();
		}
	}
}

// ------------------------------------------------------------ machine spec

static void SetMachineSpec_f(const kaCmdArgs &) {
	const int ram = sys->GetSystemRam();
	const int spec = ram >= 2048 ? 3 : (ram >= 1024 ? 2 : (ram >= 512 ? 1 : 0));
	common->Printf("machine spec %d from %d MB of memory\n", spec, ram);
	com_machineSpec.SetInteger(spec);
}

// The presets of the four machine specs, lowest first: texture downsizing and
// its limits, and the materials' high-quality images. The upper two are the
// variables' defaults.
struct machineSpecPreset_t {
	const char *name;
	const char *values[4];
};

const machineSpecPreset_t machineSpecPresets[] = {
	{"image_downSize", {"1", "0", "0", "0"}},
	{"image_downSizeLimit", {"256", "256", "256", "256"}},
	{"image_downSizeBump", {"1", "1", "0", "0"}},
	{"image_downSizeBumpLimit", {"128", "256", "128", "128"}},
	{"image_downSizeSpecular", {"1", "1", "0", "0"}},
	{"image_downSizeSpecularLimit", {"64", "64", "64", "64"}},
	{"image_ignoreHighQuality", {"1", "0", "0", "0"}},
};

// Sets the presets of com_machineSpec; an undetected (negative) spec counts as
// the lowest, one above the highest as the highest.
static void ExecMachineSpec_f(const kaCmdArgs &) {
	int spec = com_machineSpec.GetInteger();
	spec = spec < 0 ? 0 : (spec > 3 ? 3 : spec);
	for (const machineSpecPreset_t &preset : machineSpecPresets) {
		cvarSystem->SetCVarString(preset.name, preset.values[spec]);
	}
}

// "reloadEngine [menu]"
static void ReloadEngine_f(const kaCmdArgs &args) {
	commonLocal.ReloadEngine(args.Argc() > 1 && !kaStr::Icmp(args.Argv(1), "menu"));
}

void kaCommonLocal::ReloadEngine(bool menu) {
	Printf("----- reloading the engine -----\n");
	session->Stop();
	game->Shutdown();
	// the search paths of the new game directories and restart checksums
	fileSystem->Restart();
	declManager->Reload(true);
	uiManager->Reload(true);
	game->Init();
	if (menu) {
		session->StartMenu(false);
	}
	cmdSystem->PostReloadEngine();
}

// --------------------------------------------------------------- start-up

namespace {

// Wall-clock microseconds for the start-up report: the frontend's clock,
// or the process's own when it offers none.
int64_t WallMicroseconds() {
	const int64_t us = sys->Core_RealMicroseconds();
	if (us) {
		return us;
	}
	return std::chrono::duration_cast<std::chrono::microseconds>(
		std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A game directory with nothing to read stops the start-up here, naming the
// folders and what was wrong with them, rather than at the first file the
// start-up needs.
void InitFileSystem() {
	fileSystem->Init();
	kaStr why;
	if (!fileSystem->FoundGameFiles(why)) {
		common->FatalError("%s", why.c_str());
	}
}

// The file system's map list: the map declarations, each with "path", the
// map's name, beside its own keys.
int MapDeclCount() {
	return declManager->GetNumDecls(DECL_MAPDEF);
}

bool MapDeclKeys(int index, kaDict &keys) {
	const kaDeclEntityDef *def =
		dynamic_cast<const kaDeclEntityDef *>(declManager->DeclByIndex(DECL_MAPDEF, index, true));
	if (!def) {
		return false;
	}
	keys = def->dict;
	keys.Set("path", def->GetName());
	return true;
}

// The subsystems above the framework install their declaration classes
// (materials, sound shaders) before the declarations are listed.
void InitDeclarations() {
	renderSystem->RegisterDeclClasses();
	soundSystem->RegisterDeclClasses();
	declManager->Init();
	fileSystemLocal.SetMapQuery(MapDeclCount, MapDeclKeys);
}

// The configuration read later keeps what the player chose over the presets.
void InitMachineSpec() {
	if (com_machineSpec.GetInteger() < 0) {
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "setMachineSpec");
	}
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "execMachineSpec");
}

void InitRenderer() {
	renderSystem->Init();
}

void InitLanguage() {
	const char *lang = cvarSystem->GetCVarString("sys_lang");
	if (!lang[0]) {
		lang = "english";
	}
	kaLangDict &dict = commonLocal.LanguageDict();
	if (!dict.Load(va("strings/%s.lang", lang)) && kaStr::Icmp(lang, "english") != 0) {
		dict.Load("strings/english.lang");
	}
}

void InitConsoleAndEvents() {
	console->Init();
	kaKeyInput::Init();
	eventLoop->Init();
}

void InitConfiguration() {
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "exec default.cfg\n");
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, va("exec %s\n", kaCommonLocal::CONFIG_FILE));
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "exec autoexec.cfg\n");
	Com_ExecuteCommandBuffer();
	// the command line wins over the configuration
	commonLocal.ApplyStartupSets();
	// what was read is what the file holds already
	cvarSystem->ClearModifiedFlags(CVAR_ARCHIVE);
}

void InitInputAndSound() {
	usercmdGen->Init();
	soundSystem->Init();
}

void InitNetworkAndGL() {
	kaAsyncNetwork::Init();
	renderSystem->InitOpenGL();
}

// The device context's materials and fonts, and the console's character sheet.
void InitGUIs() {
	uiManager->Init();
	console->LoadGraphics();
}

void InitGame() {
	game->Init();
}

void InitSession() {
	session->Init();
}

// Undoes a step. The file system, the renderer and the console are
// shut down only once their step ran, or began and was cut short by an
// error; a configuration read only in part is not written back.
void ShutdownStep(int step, bool complete) {
	switch (step) {
		case 12: session->Shutdown(); break;
		case 11: game->Shutdown(); break;
		case 10: uiManager->Shutdown(); break;
		case 9: kaAsyncNetwork::Shutdown(); break;
		case 8:
			soundSystem->Shutdown();
			usercmdGen->Shutdown();
			break;
		case 7:
			if (complete) {
				commonLocal.WriteConfiguration();
			}
			break;
		case 6:
			eventLoop->Shutdown();
			kaKeyInput::Shutdown();
			console->Shutdown();
			break;
		case 5: commonLocal.LanguageDict().Clear(); break;
		case 4: renderSystem->Shutdown(); break;
		case 2: declManager->Shutdown(); break;
		case 1: fileSystem->Shutdown(false); break;
		default: break;
	}
}

struct startupStep_t {
	const char *name;
	void (*run)();
};

const startupStep_t startupSteps[kaCommonLocal::NUM_STARTUP_STEPS] = {
	{"nothing", [] {}},
	{"file system", InitFileSystem},
	{"declarations", InitDeclarations},
	{"machine spec", InitMachineSpec},
	{"renderer", InitRenderer},
	{"language", InitLanguage},
	{"console and events", InitConsoleAndEvents},
	{"configuration", InitConfiguration},
	{"input and sound", InitInputAndSound},
	{"networking and GL", InitNetworkAndGL},
	{"GUIs", InitGUIs},
	{"game", InitGame},
	{"session", InitSession},
};

}  // namespace

const char *Com_StartupStepName(int step) {
	return step >= 0 && step < kaCommonLocal::NUM_STARTUP_STEPS ? startupSteps[step].name : "";
}

static bool IsSetLine(const kaCmdArgs &line) {
	const char *cmd = line.Argv(0);
	return !kaStr::Icmp(cmd, "set") || !kaStr::Icmp(cmd, "seta") || !kaStr::Icmp(cmd, "sets") ||
		!kaStr::Icmp(cmd, "setu");
}

void kaCommonLocal::ApplyStartupSets() {
	for (int i = 0; i < numConsoleLines; i++) {
		if (IsSetLine(consoleLines[i])) {
			cmdSystem->BufferCommandText(CMD_EXEC_NOW, consoleLines[i].Args(0, -1, true));
		}
	}
}

void kaCommonLocal::InitFromCommandLine(int argc, const char *const *argv) {
	kaLib::common = this;
	if (sys) {
		kaLib::sys = sys;
	}
	kaLib::cvarSystem = cvarSystem;
	kaLib::fileSystem = fileSystem;
	kaLib::Init();

	ParseCommandLine(argc, argv);
	cvarSystem->Init();
	cmdSystem->Init();
	AddCommands();
	cmdSystem->AddCommand("setMachineSpec", SetMachineSpec_f, CMD_FL_SYSTEM,
		"detects the machine spec from the system memory");
	cmdSystem->AddCommand("execMachineSpec", ExecMachineSpec_f, CMD_FL_SYSTEM,
		"sets the image settings of the machine spec");
	cmdSystem->AddCommand("reloadEngine", ReloadEngine_f, CMD_FL_SYSTEM, "reloads the engine down to the file system");
	// the file system's variables must hold their values before its step
	ApplyStartupSets();

	kaSIMD::InitProcessor("vorn", com_forceGenericSIMD.GetBool());
	com_forceGenericSIMD.ClearModified();
	sys->Init();
	Sys_InitNetworking();
	Com_ResetTicClock();
}

// Whether a "+" line of the command line starts a game, a demo or a
// connection: then the first frame runs it instead of opening the menu.
static bool StartupLineStartsAGame(const kaCmdArgs &line) {
	static const char *const starters[] = {"map", "devmap", "testmap", "playDemo", "timeDemo", "timeDemoQuit",
		"playCmdDemo", "timeCmdDemo", "loadGame", "connect", "spawnServer"};
	for (const char *starter : starters) {
		if (!kaStr::Icmp(line.Argv(0), starter)) {
			return true;
		}
	}
	return false;
}

// The non-set "+" lines of the command line, after the start-up.
void kaCommonLocal::BufferStartupCommands() {
	for (int i = 0; i < numConsoleLines; i++) {
		const kaCmdArgs &line = consoleLines[i];
		if (!line.Argc() || IsSetLine(line)) {
			continue;
		}
		cmdSystem->BufferCommandText(CMD_EXEC_APPEND, va("%s\n", line.Args(0, -1, true)));
	}
}

void kaCommonLocal::PrintStartupReport() {
	Printf("----- start-up report -----\n");
	Printf("  init: %.1f ms\n", double(stepMicroseconds[0]) / 1000.0);
	int longest = 0;
	int64_t total = stepMicroseconds[0];
	for (int i = 0; i < NUM_STARTUP_STEPS; i++) {
		const int64_t us = stepMicroseconds[i + 1];
		Printf("  step %2d %-20s %.1f ms\n", i, startupSteps[i].name, double(us) / 1000.0);
		total += us;
		if (us > stepMicroseconds[longest + 1]) {
			longest = i;
		}
	}
	Printf("start-up: longest step %d (%s) %.1f ms, whole boot %.1f ms\n", longest, startupSteps[longest].name,
		double(stepMicroseconds[longest + 1]) / 1000.0, double(total) / 1000.0);
}

bool kaCommonLocal::InitIncremental(int argc, const char *const *argv) {
	const int call = startupCalls++;
	const int64_t start = WallMicroseconds();
	if (call == 0) {
		memset(stepMicroseconds, 0, sizeof(stepMicroseconds));
		InitFromCommandLine(argc, argv);
		stepMicroseconds[0] = WallMicroseconds() - start;
		return true;
	}
	const int step = call - 1;
	if (step < NUM_STARTUP_STEPS) {
		Printf("----- start-up step %d: %s -----\n", step, startupSteps[step].name);
		// an error out of the step leaves it to the shutdown to undo
		stepRunning = step;
		startupSteps[step].run();
		stepRunning = -1;
		stepsDone = step + 1;
		stepMicroseconds[step + 1] = WallMicroseconds() - start;
		return true;
	}
	if (step == NUM_STARTUP_STEPS) {
		PrintStartupReport();
		SetInitialized(true);
		BufferStartupCommands();
		bool startsAGame = false;
		for (int i = 0; i < numConsoleLines; i++) {
			startsAGame = startsAGame || StartupLineStartsAGame(consoleLines[i]);
		}
		if (!startsAGame) {
			session->StartMenu(true);
		}
		// the boot's frames were not game time
		Com_ResetTicClock();
	}
	return false;
}

bool Com_InitIncremental(int argc, const char **argv) {
	return commonLocal.InitIncremental(argc, argv);
}

void kaCommonLocal::SetFrameSchedule(int hz) {
	Com_SetFrameSchedule(hz);
}

void kaCommonLocal::SetTicRate(int hz) {
	Usercmd_SetRate(hz);
}

// ------------------------------------------------------------------ frame

void kaCommonLocal::Frame() {
	try {
		Com_UpdateFrameTime();
		if (com_forceGenericSIMD.IsModified()) {
			kaSIMD::InitProcessor("vorn", com_forceGenericSIMD.GetBool());
			com_forceGenericSIMD.ClearModified();
		}
		WriteConfiguration();
		// what the file system's worker finished since the last frame: reads
		// marked completed, written files' buffers and slots given back
		fileSystem->CompleteBackgroundDownloads();
		eventLoop->RunEventLoop(true);
		kaAsyncNetwork::RunFrame();
		session->Frame();
		session->UpdateScreen(false);
	} catch (const kaException &) {
		// Error has reported it; the game is left as after a map shutdown
		session->Stop();
		session->StartMenu(false);
	}
}

void kaCommonLocal::GUIFrame(bool execCmd, bool network) {
	eventLoop->RunEventLoop(execCmd);
	Com_UpdateFrameTime();
	if (network) {
		kaAsyncNetwork::RunFrame();
	}
	session->Frame();
}

// ------------------------------------------------------------------ shutdown

void kaCommonLocal::Shutdown() {
	if (shuttingDown) {
		return;
	}
	shuttingDown = true;
	const bool started = startupCalls > 0;
	initialized = false;
	// what a step cut short by an error had made goes as after a whole step
	if (stepRunning >= 0) {
		const int step = stepRunning;
		stepRunning = -1;
		ShutdownStep(step, false);
	}
	for (int step = stepsDone - 1; step >= 0; step--) {
		stepsDone = step;
		ShutdownStep(step, true);
	}
	if (started) {
		cmdSystem->Shutdown();
		cvarSystem->Shutdown();
		sys->Shutdown();
		kaLib::ShutDown();
	}
	// a second content in the same process boots again from its start
	startupCalls = 0;
	stepsDone = 0;
	shuttingDown = false;
}
