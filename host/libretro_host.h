// The libretro host's own state and services, shared by the host's files.
// Everything here is touched only by the thread that calls the core's entry
// points. The host reaches the engine through its service interfaces only.
#pragma once

#include <cstdint>

#include <libretro.h>

#include "framework/services/RenderSystem.h"  // displayPicture_t, displayOutput_t
#include "kalib/services/Sys.h"

// ------------------------------------------------------------ host state

// Everything the host keeps between the frontend's calls, in one record.
// Initial values are those at library load.
struct libretroHost_t {
	// ---- frontend links
	retro_environment_t environ_cb = nullptr;
	retro_log_printf_t log_cb = nullptr;  // null: host messages are dropped
	retro_video_refresh_t video_cb = nullptr;
	retro_input_poll_t poll_cb = nullptr;
	retro_input_state_t input_cb = nullptr;
	retro_audio_sample_batch_t audio_batch_cb = nullptr;
	retro_audio_sample_batch_float_t audio_float_cb = nullptr;
	retro_perf_get_time_usec_t perf_get_time_usec = nullptr;
	bool libretro_supports_bitmasks = false;

	// ---- content and boot
	bool first_boot = true;        // from load until the last start-up step has run
	bool boot_started = false;     // the network layer was initialised (once per process)
	bool content_loaded = false;   // retro_load_game succeeded, retro_unload_game has not run since
	bool engine_started = false;   // the engine ran a start-up call and was not shut down since
	bool engine_failed = false;    // a fatal error ended the engine's run; frames repeat until unload
	int fake_argc = 0;             // the engine's command line, null-terminated
	const char *fake_argv[16] = {};
	char game_base_arg[1024] = {};
	char g_rom_dir[1024] = {};
	// The engine's base, configuration and save path: the parent of the
	// content's directory.
	const char *BUILD_DATADIR = g_rom_dir;

	// ---- video and audio
	retro_hw_render_callback hw_render = {};
	bool libretro_shared_context = false;
	int libretro_renderer = 0;
	// The output path, the display transform's settings and the frontend's
	// links the renderer's display output runs on (can_dupe: the frontend
	// answered GET_CAN_DUPE with yes), handed to it at load.
	displayOutput_t display;
	int scr_width = 1920, scr_height = 1080;
	int framerate = 60;             // frontend frames per second
	int sample_rate = 44100;        // audio output rate in Hz
	bool audio_output_float = false;
	int audio_rem_acc = 0;          // remainder of sample_rate / framerate carried between frames
	int audio_frame_carry = 0;      // audio frames owed but not yet sent, 0 to 7
	int load_rem_acc = 0, load_frame_carry = 0;  // the same for the silence of a map change

	// ---- counters of steady-state game frames and what they allocated and read
	unsigned census_frames = 0, census_heap = 0, census_renderer = 0, census_read = 0;
	unsigned census_renderer_last = 0, census_read_last = 0;

	bool quit_requested = false;  // the frontend accepted a shutdown request
};

extern libretroHost_t host;

// ------------------------------------------------------------ the system object

// The engine's system object on this host. The fixed answers stand here; the
// other methods live beside what they reach: the system services in
// sys_libretro.cpp, the engine's output and the GL requests in libretro.cpp,
// the clock in core_clock.cpp, the input queues in input_events.cpp and the
// save-state flag in save_state.cpp.
class kaSysLocal : public kaSys {
public:
	void DebugPrintf(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void DebugVPrintf(const char *fmt, va_list arg) override;
	int GetMilliseconds() override;
	int GetProcessorId() override;
	void FPU_SetFTZ(bool) override {}
	void FPU_SetDAZ(bool) override {}
	bool LockMemory(void *, int) override { return true; }
	bool UnlockMemory(void *, int) override { return true; }
	intptr_t DLL_Load(const char *) override { return 0; }
	void *DLL_GetProcAddress(intptr_t, const char *) override { return nullptr; }
	void DLL_Unload(intptr_t) override {}
	void DLL_GetFileName(const char *baseName, char *dllName, int maxLength) override;
	sysEvent_t GenerateMouseButtonEvent(int button, bool down) override;
	sysEvent_t GenerateMouseMoveEvent(int deltax, int deltay) override;
	void OpenURL(const char *url, bool doexit) override;
	void StartProcess(const char *exePath, bool doexit) override;

	bool GetPath(sysPath_t type, kaStr &out) override;
	int ListFiles(const char *directory, const char *extension, kaStrList &list) override;
	void Mkdir(const char *path) override;
	fileTime_t FileTimeStampPath(const char *path) override;
	const char *TimeStampToStr(fileTime_t timeStamp) override;
	int GetSystemRam() override;
	int GetDriveFreeSpace(const char *path) override;
	void SetPhysicalWorkMemory(int minBytes, int maxBytes) override;
	void CreateThread(xthread_t function, void *parms, xthreadInfo &info, const char *name) override;
	void DestroyThread(xthreadInfo &info) override;

	void Init() override;
	void Shutdown() override;
	void Printf(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void Quit() override;
	[[noreturn]] void Error(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	[[noreturn]] void FatalError(const char *message) override;
	void ShowConsole(int, bool) override {}
	void SetInteractiveIngameGuiActive(bool active, kaUserInterface *ui) override;
	bool SaveStateActive() override;

	uint64_t Core_FrameCount() override;
	int64_t Core_MicrosecondsPrecise() override;
	int64_t Core_RealMicroseconds() override;

	bool GLimp_Init(glimpParms_t) override { return true; }
	void GLimp_Shutdown() override {}
	void GLimp_SetGamma(unsigned short[256], unsigned short[256], unsigned short[256]) override {}
	void GLimp_ResetGamma() override {}
	void GLimp_DeactivateContext() override {}
	int GLimp_RequestedRenderer() override;
	GLExtension_t GLimp_ExtensionPointer(const char *name) override;

	void InitInput() override;
	void ShutdownInput() override;
	sysEvent_t GetEvent() override;
	void ClearEvents() override;
	int PollKeyboardInputEvents() override;
	bool ReturnKeyboardInputEvent(int n, int &key, bool &state) override;
	void EndKeyboardInputEvents() override;
	int PollMouseInputEvents() override;
	bool ReturnMouseInputEvent(int n, int &action, int &value) override;
	void EndMouseInputEvents() override;
	unsigned char GetConsoleKey(bool shifted) override;
	void GenerateEvents() override {}

	// What SetInteractiveIngameGuiActive was told last; nothing reads it.
	bool interactiveGuiActive = false;

private:
	bool quitOpenRequested = false;
};

extern kaSysLocal sysLocal;

// ------------------------------------------------------------ services

// Sends a host message to the frontend's log; dropped when there is none.
void LibRetro_Log(retro_log_level level, const char *fmt, ...) KA_PRINTF_LIKE(2, 3);

// Asks the frontend to close the content (once); warns when it will not.
void LibRetro_RequestShutdown();
// Empties the terminal history: none is kept, no input comes from a terminal.
void LibRetro_Shutdown();
// Ends the process; nothing in the core calls it.
[[noreturn]] void LibRetro_Exit(int status);
void LibRetro_SetExit(int status);
void LibRetro_SetExitSpawn(const char *command);
void LibRetro_InitConsoleInput();
// The current directory, empty when unknown; one static buffer.
const char *Libretro_Cwd();

// After a fatal error in the engine: logs the message as an error, shuts the
// engine down once, asks the frontend to close the content and makes every
// later retro_run a repeated frame. Returns to its caller.
void LibRetro_EngineFailed(const char *message);

// The content is loaded, booted and its engine has not failed.
bool LibRetro_EngineRunning();

// The unwinding sys->Error and sys->FatalError start; caught only where the
// frontend called in.
struct sysErrorUnwind {};

// The frames of sample_rate due this frame in blocks of 8: the remainder of
// the division by the frame rate (60 when not positive) and the frames short
// of a block are carried in the two counters.
int audio_frames_due(int &remainder, int &carry);

// The per-frame audio hand-off, after the engine's frame: the silence of a map
// change (below) first, then the frame's share of sample_rate, in multiples
// of 8 frames with the rest carried, at most 4096, mixed and sent.
void audio_upload_frame();

// Silent audio while a map change holds the engine's frames back: the
// frame's share of sample_rate in multiples of 8 frames, at most 4096.
void audio_upload_silence();

// The frontend's current framebuffer, 0 before it gave its hardware-render
// record's callback.
unsigned LibRetro_FrontendFramebuffer();

// The picture the engine's frame left, handed to the frontend's video
// callback: a new one or a duplicate, nothing when no frame ended.
void LibRetro_PresentPicture(displayPicture_t picture);

// Hardware-render callbacks.
void context_reset();
void context_destroy();
void destroy_opengl();
void retro_set_rumble_strong();
void retro_unset_rumble_strong();

// The virtual frame clock's host side.
void Core_AdvanceFrame();
// fps below 1 counts as 60; the clock stays continuous across a change.
void Core_SetFramerate(int fps);

// The clock itself, so that the host's tests can make fresh ones.
class kaFrameClock {
public:
	void AdvanceFrame() {
		frameCount++;
		rateFrames++;
	}
	uint64_t FrameCount() const { return frameCount; }
	void SetFramerate(int fps);
	// base + rateFrames * 1000000 / fps, afresh each time so nothing accumulates.
	int64_t Microseconds() const { return baseUs + rateFrames * 1000000 / fps; }

private:
	uint64_t frameCount = 0;  // never reset
	int64_t rateFrames = 0;   // frames since the rate last changed
	int fps = 60;
	int64_t baseUs = 16000;   // the clock when the rate last changed
};

// TimeStampToStr's text: month/day/year and a 12-hour clock in English,
// day/month/year and a 24-hour clock otherwise, a tab between date and time.
void Sys_FormatTimeStamp(char *text, size_t size, fileTime_t timeStamp, bool english);

// Megabytes from a page count and size: truncated, plus 8, rounded down to a
// multiple of 16; 512 when either is not positive.
int Sys_RamMegabytes(long pages, long pageSize);
