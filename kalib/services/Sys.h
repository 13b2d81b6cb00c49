// The host as the engine reaches it: the system object `sys` (kaSys). Its
// methods are every service the engine asks of its platform:
//
//   - the system object's own operations and the system services (Sys_*):
//     paths, files, time, memory, threads, the life cycle;
//   - the engine's console text, its fatal end and a quit request;
//   - the virtual frame clock (Core_*): engine time advances one frontend
//     frame per retro_run, never with the wall clock;
//   - the GL host (GLimp_*): the frontend owns the window and the context;
//   - the input queues the event loop and user-command generation drain.
//
// The libretro host implements it (host/); a program without the host
// points `sys` at kaSysNull (kalib/services/SysNull.h) or a double built on it.
// The other direction, what the host calls in the engine, goes through the
// engine's service interfaces (common, renderSystem, soundSystem, session).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "kalib/Lib.h"  // KA_PRINTF_LIKE, fileTime_t
#include "kalib/Str.h"
#include "kalib/containers/List.h"

class kaUserInterface;

// Processor feature bits of GetProcessorId.
enum {
	CPUID_GENERIC = 0x02,
	CPUID_SSE = 0x40,
	CPUID_SSE2 = 0x80,
	CPUID_SSE3 = 0x100,
	CPUID_ALTIVEC = 0x200,
};

// A system event as the event loop queues it.
// Any int may arrive from outside; the event loop checks it.
enum sysEventType_t : int {
	SE_NONE = 0,   // the queue is empty
	SE_KEY = 1,    // value: key number, value2: down
	SE_CHAR = 2,   // value: character
	SE_MOUSE = 3,  // value, value2: relative movement
	SE_MOUSE_ABSOLUTE = 4,  // value, value2: position in output pixels
	SE_JOYSTICK = 5,        // value: axis, value2: deflection
};

struct sysEvent_t {
	sysEventType_t evType;
	int evValue;
	int evValue2;
	int evPtrLength;  // bytes of data behind evPtr
	void *evPtr;
};

// What GetPath is asked for.
enum sysPath_t {
	PATH_BASE = 0,       // game data
	PATH_CONFIG = 1,     // configuration files
	PATH_SAVE = 2,       // everything the engine writes
	PATH_EXE = 3,        // the program's own directory
	PATH_GAME_NAME = 4,  // the game directory's name; never recorded here
	PATH_SYSTEM = 5,     // the frontend's system directory
};

typedef void (*xthread_t)(void *parms);
struct sthread_handle;
struct xthreadInfo {
	const char *name = nullptr;  // not owned
	sthread_handle *threadHandle = nullptr;
};

struct glimpParms_t {
	int width;
	int height;
	bool fullScreen;
	bool stereo;
	int displayHz;
	int multiSamples;
};

typedef void (*GLExtension_t)();

class kaSys {
public:
	virtual ~kaSys() {}

	// ---- the system object's own operations

	// Print to the process's standard output.
	virtual void DebugPrintf(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
	virtual void DebugVPrintf(const char *fmt, va_list arg) = 0;
	// The virtual clock in milliseconds.
	virtual int GetMilliseconds() = 0;
	// Feature bits: CPUID_GENERIC always, the others where the platform reports them.
	virtual int GetProcessorId() = 0;
	virtual void FPU_SetFTZ(bool enable) = 0;
	virtual void FPU_SetDAZ(bool enable) = 0;
	virtual bool LockMemory(void *ptr, int bytes) = 0;
	virtual bool UnlockMemory(void *ptr, int bytes) = 0;
	// No library can be loaded on this platform: 0, null, nothing.
	virtual intptr_t DLL_Load(const char *dllName) = 0;
	virtual void *DLL_GetProcAddress(intptr_t dllHandle, const char *procName) = 0;
	virtual void DLL_Unload(intptr_t dllHandle) = 0;
	// "<baseName>.dll" into dllName, cut to maxLength bytes with its terminator.
	virtual void DLL_GetFileName(const char *baseName, char *dllName, int maxLength) = 0;
	// Button 1 is MOUSE1 (key 187).
	virtual sysEvent_t GenerateMouseButtonEvent(int button, bool down) = 0;
	virtual sysEvent_t GenerateMouseMoveEvent(int deltax, int deltay) = 0;
	// Nothing is opened or started; with doexit the engine quits instead.
	virtual void OpenURL(const char *url, bool doexit) = 0;
	virtual void StartProcess(const char *exePath, bool doexit) = 0;

	// ---- paths, files and the machine (Sys_*)

	// out is emptied first; false when the platform has no such path.
	virtual bool GetPath(sysPath_t type, kaStr &out) = 0;
	// The names in directory, of subdirectories only when extension is "/", else of
	// entries whose extension matches ".tga" style filters without case (an empty or
	// null extension keeps every entry). Hidden entries (a name starting with '.')
	// never appear.
	// Returns the number of names, or -1 when the directory cannot be read.
	virtual int ListFiles(const char *directory, const char *extension, kaStrList &list) = 0;
	// Creates the directory and its missing parents.
	virtual void Mkdir(const char *path) = 0;
	// Seconds of the last modification, 0 when the path is null or cannot be examined.
	virtual fileTime_t FileTimeStampPath(const char *path) = 0;
	// Local date and time as the language of sys_lang writes it; one static buffer.
	virtual const char *TimeStampToStr(fileTime_t timeStamp) = 0;
	// Megabytes of physical memory, rounded to a multiple of 16; 512 when unknown.
	virtual int GetSystemRam() = 0;
	virtual int GetDriveFreeSpace(const char *path) = 0;
	virtual void SetPhysicalWorkMemory(int minBytes, int maxBytes) = 0;
	// On failure warns and leaves info untouched.
	virtual void CreateThread(xthread_t function, void *parms, xthreadInfo &info, const char *name) = 0;
	// Joins the thread when info holds one, then clears info.
	virtual void DestroyThread(xthreadInfo &info) = 0;

	// ---- the life cycle and the engine's output

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	// The engine's console text, colour escapes removed, as the common object
	// prints it; the platform decides where it goes.
	virtual void Printf(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
	// Asks the frontend to close the content (the console's quit); the engine
	// keeps running meanwhile.
	virtual void Quit() = 0;
	// The end of the engine's run after a fatal error, without ending the process:
	// logs "Sys_Error: <message>" as an error, shuts the engine down (once), asks
	// the frontend to close the content and unwinds to the frontend's call into
	// the core, which then answers every frame with a repeated one. Nothing on the
	// way may catch the unwinding (catch only kaException, never "...").
	[[noreturn]] virtual void Error(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
	// The same end after the common object's fatal error, which has printed the
	// message and shut the engine down itself; must not return.
	[[noreturn]] virtual void FatalError(const char *message) = 0;
	virtual void ShowConsole(int visLevel, bool quitOnClose) = 0;
	virtual void SetInteractiveIngameGuiActive(bool active, kaUserInterface *ui) = 0;
	// True while the host builds or restores a save state: the session then
	// draws no wipe, loading GUI or screen update, and a load runs its whole
	// map change before it returns.
	virtual bool SaveStateActive() = 0;

	// ---- the virtual frame clock

	// Frontend frames run since the library was loaded; never reset.
	virtual uint64_t Core_FrameCount() = 0;
	// The clock in microseconds: 16000 at the start, then one frame per retro_run
	// at the current frame rate, computed afresh from the frames run since the
	// rate last changed.
	virtual int64_t Core_MicrosecondsPrecise() = 0;
	// The frontend's wall clock in microseconds, 0 when it offers none; only for
	// timing reports.
	virtual int64_t Core_RealMicroseconds() = 0;

	// ---- the GL host: the frontend owns the window and the context

	// These succeed or do nothing.
	virtual bool GLimp_Init(glimpParms_t parms) = 0;
	virtual void GLimp_Shutdown() = 0;
	virtual void GLimp_SetGamma(unsigned short red[256], unsigned short green[256], unsigned short blue[256]) = 0;
	virtual void GLimp_ResetGamma() = 0;
	virtual void GLimp_DeactivateContext() = 0;
	// The renderer level asked for at load: 1 is OpenGL ES 2.
	virtual int GLimp_RequestedRenderer() = 0;
	// A GL entry point through the frontend's get-proc-address, null when absent.
	virtual GLExtension_t GLimp_ExtensionPointer(const char *name) = 0;

	// ---- input

	// The per-frame keyboard and mouse poll lists, made and freed around the GL
	// context's start-up.
	virtual void InitInput() = 0;
	virtual void ShutdownInput() = 0;
	// The next system event of this pass: the frontend's input is polled once per
	// pass, then every mouse motion, every key and every character is handed out
	// in queue order, and the pass ends with one event of type SE_NONE.
	virtual sysEvent_t GetEvent() = 0;
	// Empties both poll lists (when a map load completes).
	virtual void ClearEvents() = 0;
	// The key and mouse events of the passes since the lists were last emptied,
	// for user-command generation. The return functions answer false and leave
	// their outputs alone when n is past the end.
	virtual int PollKeyboardInputEvents() = 0;
	virtual bool ReturnKeyboardInputEvent(int n, int &key, bool &state) = 0;
	virtual void EndKeyboardInputEvents() = 0;
	// action 8 is an x delta, 9 a y delta
	virtual int PollMouseInputEvents() = 0;
	virtual bool ReturnMouseInputEvent(int n, int &action, int &value) = 0;
	virtual void EndMouseInputEvents() = 0;
	// The console key of the keyboard layout in_kbd names, as a Latin-1 character.
	virtual unsigned char GetConsoleKey(bool shifted) = 0;
	// Terminal console input: none on this platform.
	virtual void GenerateEvents() = 0;
};

extern kaSys *sys;

