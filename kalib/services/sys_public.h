// The system layer the engine runs on; the libretro host implements it.
//
//   - the system object `sys` (kaSys) and the free Sys_* services;
//   - the virtual frame clock (Core_*): engine time advances one frontend
//     frame per retro_run, never with the wall clock;
//   - the GL host (GLimp_*): the frontend owns the window and the context;
//   - the GL state manager's operations the host asks for.
//
// The other direction, what the host calls in the engine, goes through the
// engine's service interfaces (common, renderSystem, soundSystem, session).
#pragma once

#include <cstdarg>
#include <cstdint>

#include <libretro.h>

#include "kalib/Lib.h"  // KA_PRINTF_LIKE, fileTime_t
#include "kalib/NetAdr.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"

class kaCmdArgs;
class kaCmdSystem;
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

// What Sys_GetPath is asked for.
enum sysPath_t {
	PATH_BASE = 0,       // game data
	PATH_CONFIG = 1,     // configuration files
	PATH_SAVE = 2,       // everything the engine writes
	PATH_EXE = 3,        // the program's own directory
	PATH_GAME_NAME = 4,  // the game directory's name; never recorded here
	PATH_SYSTEM = 5,     // the frontend's system directory
};

class kaSys {
public:
	virtual ~kaSys() {}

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
};

extern kaSys *sys;

// ------------------------------------------------------------ system services

// out is emptied first; false when the platform has no such path.
bool Sys_GetPath(sysPath_t type, kaStr &out);
// The names in directory, of subdirectories only when extension is "/", else of
// entries whose extension matches ".tga" style filters without case (an empty or
// null extension keeps every entry). Hidden entries (a name starting with '.')
// never appear.
// Returns the number of names, or -1 when the directory cannot be read.
int Sys_ListFiles(const char *directory, const char *extension, kaStrList &list);
void Sys_Mkdir(const char *path);
// Seconds of the last modification, 0 when the path is null or cannot be examined.
fileTime_t Sys_FileTimeStampPath(const char *path);
// Local date and time as the language of sys_lang writes it; one static buffer.
const char *Sys_TimeStampToStr(fileTime_t timeStamp);
// Megabytes of physical memory, rounded to a multiple of 16; 512 when unknown.
int Sys_GetSystemRam();
int Sys_GetDriveFreeSpace(const char *path);
void Sys_SetPhysicalWorkMemory(int minBytes, int maxBytes);
bool Sys_LockMemory(void *ptr, int bytes);
bool Sys_UnlockMemory(void *ptr, int bytes);
int Sys_GetProcessorId();
void Sys_FPU_SetFTZ(bool enable);
void Sys_FPU_SetDAZ(bool enable);
void Sys_FPU_SetPrecision(int precision);
intptr_t Sys_DLL_Load(const char *dllName);
void *Sys_DLL_GetProcAddress(intptr_t dllHandle, const char *procName);
void Sys_DLL_Unload(intptr_t dllHandle);

typedef void (*xthread_t)(void *parms);
struct sthread_handle;
struct xthreadInfo {
	const char *name = nullptr;  // not owned
	sthread_handle *threadHandle = nullptr;
};
// On failure warns and leaves info untouched.
void Sys_CreateThread(xthread_t function, void *parms, xthreadInfo &info, const char *name);
// Joins the thread when info holds one, then clears info.
void Sys_DestroyThread(xthreadInfo &info);

void Sys_Init();
void Sys_Shutdown();
// Asks the frontend to close the content; the engine keeps running meanwhile.
void Sys_Quit();
// The end of the engine's run after a fatal error, without ending the process:
// logs "Sys_Error: <message>" as an error, shuts the engine down (once), asks
// the frontend to close the content and unwinds to the frontend's call into
// the core, which then answers every frame with a repeated one. Nothing on the
// way may catch the unwinding (catch only kaException, never "...").
[[noreturn]] void Sys_Error(const char *fmt, ...) KA_PRINTF_LIKE(1, 2);
void Sys_Printf(const char *fmt, ...) KA_PRINTF_LIKE(1, 2);
void Sys_VPrintf(const char *fmt, va_list arg);
void Sys_DebugPrintf(const char *fmt, ...) KA_PRINTF_LIKE(1, 2);
void Sys_DebugVPrintf(const char *fmt, va_list arg);
void Sys_ShowConsole(int visLevel, bool quitOnClose);
char *Sys_ConsoleInput();
char *Sys_GetClipboardData();
void Sys_SetClipboardData(const char *string);
void Sys_FreeClipboardData(char *data);
void Sys_SetInteractiveIngameGuiActive(bool active, kaUserInterface *ui);
int Sys_PollJoystickInputEvents(int deviceNum);
const char *Sys_GetScancodeName(int key);
const char *Sys_GetLocalizedScancodeName(int key);
const char *Sys_GetLocalizedJoyKeyName(int key);
int Sys_GetKeynumForScancodeName(const char *name);
// The console command "skarn3Settings": nothing to set on this platform.
void Com_Skarn3Settings_f(const kaCmdArgs &args);

// The script debugger server does not exist on this platform.
class kaInterpreter;
class kaProgram;
bool DebuggerServerInit();
void DebuggerServerShutdown();
void DebuggerServerPrint(const char *text);
void DebuggerServerCheckBreakpoint(kaInterpreter *interpreter, const kaProgram *program, int instructionPointer);

// ------------------------------------------------------- virtual frame clock

// Frontend frames run since the library was loaded; never reset.
uint64_t Core_FrameCount();
// The clock in microseconds: 16000 at the start, then one frame per retro_run
// at the current frame rate, computed afresh from the frames run since the
// rate last changed.
int64_t Core_MicrosecondsPrecise();
double Core_MillisecondsPrecise();
// The frontend's wall clock in microseconds, 0 when it offers none; only for
// timing reports.
int64_t Core_RealMicroseconds();

// ------------------------------------------------------------------ GL host

struct glimpParms_t {
	int width;
	int height;
	bool fullScreen;
	bool stereo;
	int displayHz;
	int multiSamples;
};

typedef void (*GLExtension_t)();

// The frontend owns the window and the context: these succeed or do nothing.
bool GLimp_Init(glimpParms_t parms);
bool GLimp_SetScreenParms(glimpParms_t parms);
void GLimp_Shutdown();
void GLimp_SetGamma(unsigned short red[256], unsigned short green[256], unsigned short blue[256]);
void GLimp_ResetGamma();
void GLimp_ActivateContext();
void GLimp_DeactivateContext();
// The renderer level asked for at load: 1 is OpenGL ES 2.
int GLimp_RequestedRenderer();
// A GL entry point through the frontend's get-proc-address, null when absent.
GLExtension_t GLimp_ExtensionPointer(const char *name);

// The per-frame keyboard and mouse poll lists, made and freed around the GL
// context's start-up.
void Sys_InitInput();
void Sys_ShutdownInput();

// ------------------------------------------------------------------ input

// The next system event of this pass: the frontend's input is polled once per
// pass, then every mouse motion, every key and every character is handed out
// in queue order, and the pass ends with one event of type SE_NONE.
sysEvent_t Sys_GetEvent();
// Empties both poll lists (when a map load completes).
void Sys_ClearEvents();
// The key and mouse events of the passes since the lists were last emptied,
// for user-command generation. The return functions answer false and leave
// their outputs alone when n is past the end.
int Sys_PollKeyboardInputEvents();
bool Sys_ReturnKeyboardInputEvent(int n, int &key, bool &state);
void Sys_EndKeyboardInputEvents();
// action 8 is an x delta, 9 a y delta
int Sys_PollMouseInputEvents();
bool Sys_ReturnMouseInputEvent(int n, int &action, int &value);
void Sys_EndMouseInputEvents();
// The console key of the keyboard layout in_kbd names, as a Latin-1 character.
unsigned char Sys_GetConsoleKey(bool shifted);
// The key number's low 8 bits.
unsigned char Sys_MapCharForKey(int key);
// Terminal console input: none on this platform.
void Sys_GenerateEvents();
void Conbuf_AppendText(const char *text);

// ------------------------------------------------------- GL state manager

// What the host asks of the renderer's GL state manager (kaRenderSystem::GlsmCtl).
enum glsmCtl_t {
	GLSM_CTL_STATE_SETUP = 1,            // read the frontend's framebuffer, reset tracked state
	GLSM_CTL_STATE_BIND = 2,             // re-apply the engine's tracked GL state
	GLSM_CTL_STATE_UNBIND = 3,           // leave the GL state as the frontend expects it
	GLSM_CTL_STATE_CONTEXT_RESET = 4,    // resolve the GL entry points
	GLSM_CTL_STATE_CONTEXT_DESTROY = 5,  // free the tracked state
	GLSM_CTL_STATE_CONTEXT_INIT = 6,     // data: glsmContextParams_t; sends SET_HW_RENDER
	GLSM_CTL_PROC_ADDRESS_GET = 12,      // data: retro_hw_get_proc_address_t *, filled with the frontend's
};

struct glsmContextParams_t {
	retro_hw_render_callback *hw;  // the host's record, which the frontend fills in
	retro_environment_t environ_cb;
	bool (*framebufferLock)(void *data);
	retro_hw_context_reset_t contextReset;
	retro_hw_context_reset_t contextDestroy;
	bool stencil;
};

// Set by the host while the session saves or loads for a frontend save state:
// the session then draws no wipe, loading GUI or screen update, and a load
// runs its whole map change before it returns.
extern bool retro_savestate_active;
