// The engine's common object: printing, warnings and errors for every subsystem.
// One implementation (kaCommonLocal) sets the global pointer before start-up.
#pragma once

#include "kalib/Lib.h"  // KA_PRINTF_LIKE

class kaCmdArgs;
class kaDict;
class kaLangDict;

class kaCommon {
public:
	virtual ~kaCommon() {}

	// Prints to the console and, colour escapes removed, through sys's Printf;
	// adds no newline.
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
	// Inside a libretro core it must not end the process: sys's FatalError
	// ends the engine's run and unwinds to the frontend's call.
	[[noreturn]] virtual void FatalError(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;

	// One start-up step per call (Com_InitIncremental): the first call in a
	// process initialises the common object from the command line, each later
	// one runs the next step; false once the after-game step has run.
	virtual bool InitIncremental(int argc, const char *const *argv) = 0;
	// The frontend's frame rate (Com_SetFrameSchedule) and the simulation's
	// tic rate (Usercmd_SetRate), each below 1 counting as 60.
	virtual void SetFrameSchedule(int hz) = 0;
	virtual void SetTicRate(int hz) = 0;

	// One engine frame: game tics from the elapsed frontend frames, the event
	// loop, the network frame, the session's frame and screen update. Drop
	// errors raised inside are caught here and end only that frame. (It does
	// nothing until the common object implements it.)
	virtual void Frame() {}
	// One frame for a GUI that runs inside another frame: the events (their
	// commands executed only with execCmd), the frame time, the network frame
	// when asked and the session's frame.
	virtual void GUIFrame(bool execCmd, bool network) { (void)execCmd, (void)network; }
	// Shuts the subsystems down in reverse order of start-up; a second call
	// does nothing.
	virtual void Shutdown() = 0;
	// Applies the start-up command line's "+set" of that variable; once removes it.
	virtual void StartupVariable(const char *name, bool once) = 0;
	// Whether start-up has run to its end.
	virtual bool IsInitialized() const = 0;
	// Asks the host to close the content (sys's Quit); the engine keeps
	// running meanwhile.
	virtual void Quit() = 0;

	// While on, every print is shown at once (a long command keeps the screen alive).
	virtual void SetRefreshOnPrint(bool set) = 0;
	// Empties the collected warnings; the next batch is listed under the reason.
	virtual void ClearWarnings(const char *reason) = 0;
	// Lists the warnings collected since ClearWarnings.
	virtual void PrintWarnings() = 0;

	// Output goes into buffer (size bytes with the terminator) instead of the
	// console; flush is called with the text whenever it fills and at the end.
	virtual void BeginRedirect(char *buffer, int buffersize, void (*flush)(const char *text)) = 0;
	virtual void EndRedirect() = 0;

	typedef void (*FunctionPointer)();
	enum FunctionType {
		FT_IsDemo = 1,          // bool (*)(): whether a demo is playing
		FT_UpdateDebugger = 2,  // answered, the pointer left as it is
	};
	// Gives the game an engine function; false, with a warning, for an unknown kind.
	virtual bool GetAdditionalFunction(FunctionType ft, FunctionPointer *out_fnptr, void **out_userArg) = 0;

	// The names of the keys bound to a command, ", " between them.
	virtual const char *KeysFromBinding(const char *bind) = 0;
	// The language table in use ("#str_" keys to texts).
	virtual const kaLangDict *GetLanguageDict() = 0;

	// The entry to the engine's editing tools, which this platform does not have.
	virtual void InitTool(int toolFlag, const kaDict *dict) = 0;
};

extern kaCommon *common;

// Tic counters and editor bits read by every subsystem.
extern int com_ticNumber;   // the game tic being run
extern int com_frameTime;   // game time in milliseconds, from the tic count
extern int com_editors;     // bit set of the editing tools in use
extern bool com_editorActive;

// Whether a network game is running. The session installs the query; until
// then there is none.
bool Com_IsMultiplayer();
void Com_SetMultiplayerQuery(bool (*query)());
// Whether a demo is playing, for the game's FT_IsDemo function; the session
// installs the query.
void Com_SetDemoQuery(bool (*query)());

// Console variables of the common object.
class kaCVar;
extern kaCVar com_developer;         // "developer"
extern kaCVar com_forceGenericSIMD;
extern kaCVar com_machineSpec;       // -1 until detected, then 0 (lowest) to 3
extern kaCVar com_purgeAll;
extern kaCVar com_makingBuild;
extern kaCVar com_updateLoadSize;
extern kaCVar com_showAsyncStats;
extern kaCVar com_compressDemos;
extern kaCVar com_preloadDemos;

// One start-up step per call. The first call in a process initialises the
// common object from the command line ("+" lines such as "+set fs_game vesk")
// and answers true; each later call runs the next step (0 nothing, 1 file
// system, 2 declarations, 3 machine spec, 4 renderer, 5 language, 6 console and
// events, 7 configuration, 8 input and sound, 9 networking and GL, 10 GUIs,
// 11 game, 12 session) and answers true; the call after step 12 runs the
// after-game step and answers false.
bool Com_InitIncremental(int argc, const char **argv);

// The name of a start-up step, "" for none.
const char *Com_StartupStepName(int step);

// ------------------------------------------------------------ the tic clock
// Frontend frames become game tics through a fixed-point accumulator: each
// frame adds 1024 * the tic rate, each tic takes 1024 * the frame rate.

// The frontend's frame rate: hz below 1 counts as 60; a new rate resets the
// accumulator.
void Com_SetFrameSchedule(int hz);
int Com_FrameSchedule();
// Advances com_ticNumber and com_frameTime for every frontend frame not yet
// counted; a second call in the same frame does nothing.
void Com_UpdateFrameTime();
// The clock run over that many frames.
void Com_AdvanceTicClock(int frames);
// Tic 0, time 0, an empty accumulator; the frames run so far count as done.
void Com_ResetTicClock();
// How much of the next tic has elapsed, 0 to below 1.
float Com_GetTicFraction();

// Runs the command buffer. A drop error ends only the command that raised
// it (Error has reported it); the rest of the buffer runs.
void Com_ExecuteCommandBuffer();
