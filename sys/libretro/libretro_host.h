// The libretro host's own state and services, shared by the host's files.
// Everything here lives in static objects touched only by the thread that
// calls the core's entry points.
#pragma once

#include <cstdint>

#include <libretro.h>

#include "sys/sys_public.h"

// ------------------------------------------------------------ frontend links

extern retro_environment_t environ_cb;
extern retro_log_printf_t log_cb;  // null: host messages are dropped
extern retro_video_refresh_t video_cb;
extern retro_input_poll_t poll_cb;
extern retro_input_state_t input_cb;
extern retro_audio_sample_batch_t audio_batch_cb;
extern retro_audio_sample_batch_float_t audio_float_cb;
extern retro_perf_get_time_usec_t perf_get_time_usec;
extern bool libretro_supports_bitmasks;

// ------------------------------------------------------------ content and boot

extern bool first_boot;    // from load until the last start-up step has run
extern bool boot_started;  // the network layer was initialised (once per process)
extern int fake_argc;
extern const char *fake_argv[16];
extern char game_base_arg[1024];
extern char g_rom_dir[1024];
// The engine's base, configuration and save path: the parent of the content's directory.
extern const char *BUILD_DATADIR;

// ------------------------------------------------------------ video and audio

extern retro_hw_render_callback hw_render;
extern bool libretro_shared_context;
extern int libretro_renderer;
extern bool hdr_output_active, hdr_pq_output, hdr_scrgb_output;
extern bool hdr_fp16_scene, hdr_fp32_scene, hdr_unbounded_blend;
extern int scr_width, scr_height;
extern int framerate;    // frontend frames per second
extern int sample_rate;  // audio output rate in Hz
extern bool audio_output_float;
extern int audio_rem_acc;      // remainder of sample_rate / framerate carried between frames
extern int audio_frame_carry;  // audio frames owed but not yet sent, 0 to 7

// Counters of steady-state game frames and what they allocated and read.
extern unsigned census_frames, census_heap, census_renderer, census_read;
extern unsigned census_renderer_last, census_read_last;

extern bool quit_requested;  // the frontend accepted a shutdown request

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

// The unwinding Sys_Error starts; caught only where the frontend called in.
struct sysErrorUnwind {};

// The frames of sample_rate due this frame in blocks of 8: the remainder of
// the division by the frame rate (60 when not positive) and the frames short
// of a block are carried in the two counters.
int audio_frames_due(int &remainder, int &carry);

// The per-frame audio hand-off: the frame's share of sample_rate, in multiples
// of 8 frames with the rest carried, at most 4096, mixed and sent.
void audio_upload_frame();

// Silent audio while a map change holds the engine's frames back: the
// frame's share of sample_rate in multiples of 8 frames, at most 4096.
void audio_upload_silence();
extern int load_rem_acc, load_frame_carry;

// The display-output pipeline's GL state: binds the framebuffer the engine
// draws its next view into; forgets every GL name after a context loss.
void hdr_bind_scene();
void hdr_pipeline_forget();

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

// Sys_TimeStampToStr's text: month/day/year and a 12-hour clock in English,
// day/month/year and a 24-hour clock otherwise, a tab between date and time.
void Sys_FormatTimeStamp(char *text, size_t size, fileTime_t timeStamp, bool english);

// Megabytes from a page count and size: truncated, plus 8, rounded down to a
// multiple of 16; 512 when either is not positive.
int Sys_RamMegabytes(long pages, long pageSize);
