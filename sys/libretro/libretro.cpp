// The core seen from the frontend: the exported entry points, the content load
// that picks the output path and builds the engine's command line, the boot
// that runs one engine start-up step per frontend frame, the frame driver with
// its audio hand-off, the GL context callbacks and the unload.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include <file/file_path_io.h>
#include <vfs/vfs_implementation_hybrid.h>

#include "framework/CmdSystem.h"
#include "framework/CommonLocal.h"
#include "framework/files/FileSystem.h"
#include "kalib/Heap.h"
#include "kalib/Lib.h"
#include "kalib/Str.h"
#include "sys/libretro/core_options.h"
#include "sys/libretro/input_events.h"
#include "sys/libretro/input_map.h"
#include "sys/libretro/libretro_host.h"
#include "sys/libretro/save_state.h"

// Table of optional calls into the engine and renderer. Each use in this host code tests the
// pointer first, so an entry left null skips that step or gives a default: no mixer means silence,
// no start-up hook means the boot ends at its first step.
engineHooks_t engineHooks;

retro_environment_t environ_cb;
retro_log_printf_t log_cb;
retro_video_refresh_t video_cb;
retro_input_poll_t poll_cb;
retro_input_state_t input_cb;
retro_audio_sample_batch_t audio_batch_cb;
retro_audio_sample_batch_float_t audio_float_cb;
retro_perf_get_time_usec_t perf_get_time_usec;
bool libretro_supports_bitmasks;

bool first_boot = true;
bool boot_started;
int fake_argc;
const char *fake_argv[16];
char game_base_arg[1024];
// Holds the full content path first; retro_load_game then cuts it in place, twice, down to the
// directory that holds the game directories. BUILD_DATADIR points at this same buffer, so writing
// here changes the engine's base path too.
char g_rom_dir[1024];
const char *BUILD_DATADIR = g_rom_dir;

retro_hw_render_callback hw_render;
bool libretro_shared_context;
int libretro_renderer;
bool hdr_output_active, hdr_pq_output, hdr_scrgb_output;
bool hdr_fp16_scene, hdr_fp32_scene;
bool hdr_unbounded_blend = true;
int scr_width = 1920, scr_height = 1080;
int framerate = 60;
int sample_rate = 44100;
bool audio_output_float;
int audio_rem_acc;
int audio_frame_carry;

unsigned census_frames, census_heap, census_renderer, census_read;
unsigned census_renderer_last, census_read_last;

// Also set by retro_unload_game around the shutdown, so that an error there does not ask the
// frontend to close content that is already closing.
bool quit_requested;

// The engine has run at least one start-up call and has not been shut down.
static bool engine_started;
// A fatal error ended the engine's run; every frame is a repeated one until unload.
static bool engine_failed;
// retro_load_game succeeded and retro_unload_game has not run since.
static bool content_loaded;

// The largest hand-off for one frontend frame. A frame is two interleaved samples, hence the
// doubled array sizes; audio_upload_frame clamps to this before it mixes.
static const int AUDIO_MAX_FRAMES = 4096;
static int16_t audio_buffer_s16[AUDIO_MAX_FRAMES * 2];
static float audio_buffer_float[AUDIO_MAX_FRAMES * 2];

// ------------------------------------------------------------------ helpers

void LibRetro_Log(retro_log_level level, const char *fmt, ...) {
	if (!log_cb) {
		return;
	}
	// The frontend's callback takes variable arguments but no va_list, so the text is formatted
	// here and cut at 4095 characters. It is then passed through "%s", so a percent sign in an
	// engine message or a path is not read as a format a second time.
	char text[4096];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	log_cb(level, "%s", text);
}

// Null when the frontend is not connected or does not know the key; callers then keep or choose
// their own default.
static const char *GetVariable(const char *key) {
	retro_variable var = {key, nullptr};
	if (environ_cb && environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE, &var)) {
		return var.value;
	}
	return nullptr;
}

static bool SetPixelFormat(retro_pixel_format format) {
	return environ_cb(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format);
}

// In libretro a null picture means "show the previous one again". It is used wherever a retro_run
// ends without the engine having drawn, so the frontend still gets its video call.
static void SendDuplicateFrame() {
	if (video_cb) {
		video_cb(nullptr, static_cast<unsigned>(scr_width), static_cast<unsigned>(scr_height), 0);
	}
}

static void GlsmCtl(glsmCtl_t op, void *data = nullptr) {
	if (engineHooks.glsmCtl) {
		engineHooks.glsmCtl(op, data);
	}
}

// The engine's console text, whole lines at a time, to the frontend's log; to
// standard output when there is none.
static char engineLine[4096];
// Characters gathered so far, at most 4095, which leaves the last byte for the terminator written
// by FlushEngineLine.
static size_t engineLineLength;

static void FlushEngineLine() {
	// An empty line is not logged, so blank lines in the console text vanish and callers may flush
	// at any time without producing an empty entry.
	if (!engineLineLength) {
		return;
	}
	engineLine[engineLineLength] = '\0';
	if (log_cb) {
		log_cb(RETRO_LOG_INFO, "%s\n", engineLine);
	} else {
		printf("%s\n", engineLine);
	}
	engineLineLength = 0;
}

static void EngineLog(const char *text) {
	for (; *text; text++) {
		if (*text == '\n') {
			FlushEngineLine();
			continue;
		}
		// A line longer than the buffer is split rather than cut: 5000 characters without a
		// newline come out as one entry of 4095 and one of 905. Text without a final newline waits
		// here for the next newline or for a flush on failure or unload.
		if (engineLineLength == sizeof(engineLine) - 1) {
			FlushEngineLine();
		}
		engineLine[engineLineLength++] = *text;
	}
}

// A frontend may offer the log interface only once although it calls
// retro_set_environment again: the first callback is kept.
static void RequestLogInterface() {
	retro_log_callback logging = {nullptr};
	if (!log_cb && environ_cb && environ_cb(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging)) {
		log_cb = logging.log;
	}
}

// Runs engine work for an entry point. Sys_Error has already handled its own
// failure when it unwinds here; anything else that escapes the engine ends its
// run the same way, since nothing may unwind into the frontend.
template <typename Work>
static bool GuardEngine(Work &&work) {
	try {
		work();
		return true;
	} catch (const sysErrorUnwind &) {
	} catch (const kaException &e) {
		char text[kaException::MAX_ERROR_LEN + 32];
		snprintf(text, sizeof(text), "engine error: %s", e.error);
		LibRetro_EngineFailed(text);
	} catch (const std::exception &e) {
		char text[1024];
		snprintf(text, sizeof(text), "engine error: %s", e.what());
		LibRetro_EngineFailed(text);
	} catch (...) {
		LibRetro_EngineFailed("engine error: unknown exception");
	}
	// The failure is already logged and the engine marked as failed here. retro_run uses the
	// result to send a repeated frame; the GL context callbacks ignore it.
	return false;
}

// Shuts a started engine down once. An error inside has reported itself
// through Sys_Error; the engine's run is over either way.
static void ShutdownEngine() {
	if (!engine_started || !kaLib::common) {
		engine_started = false;
		return;
	}
	// Cleared before the call, not after: a fatal error inside Shutdown comes back through
	// LibRetro_EngineFailed into this function, which must then find nothing left to shut down.
	engine_started = false;
	try {
		kaLib::common->Shutdown();
	} catch (const kaException &e) {
		LibRetro_Log(RETRO_LOG_ERROR, "[tavro] engine error during shutdown: %s\n", e.error);
	} catch (...) {
	}
}

bool LibRetro_EngineRunning() {
	return content_loaded && !engine_failed && !first_boot;
}

void LibRetro_EngineFailed(const char *message) {
	// Puts out a half-finished console line first, so that the log keeps the order in which things
	// happened.
	FlushEngineLine();
	LibRetro_Log(RETRO_LOG_ERROR, "[tavro] %s\n", message);
	if (engine_failed) {
		return;  // an error while shutting down after the first one
	}
	// Set before the shutdown, so a second error raised by it is logged but stops at the check
	// above instead of starting the sequence again.
	engine_failed = true;
	ShutdownEngine();
	if (environ_cb && !quit_requested) {
		quit_requested = environ_cb(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
	}
}

// The common object's fatal end: it has printed the message and shut itself
// down; the run ends here without ending the process.
[[noreturn]] static void EngineFatalError(const char *message) {
	// The common object has shut itself down by now; clearing the flag keeps LibRetro_EngineFailed
	// from doing it a second time. The throw at the end then unwinds to GuardEngine, or to the
	// catch in ShutdownEngine if the error came from there.
	engine_started = false;
	char text[kaCommonLocal::MAX_PRINT_MSG + 16];
	snprintf(text, sizeof(text), "fatal error: %s", message);
	LibRetro_EngineFailed(text);
	throw sysErrorUnwind();
}

static void InstallEngineHooks() {
	commonLocal.SetFatalErrorHook(EngineFatalError);
	commonLocal.SetQuitHook(LibRetro_RequestShutdown);
	commonLocal.SetLogHook(EngineLog);
}

void LibRetro_RequestShutdown() {
	if (quit_requested || !environ_cb) {
		return;
	}
	// Stays false when the frontend refuses, so a later quit asks, and warns, again.
	quit_requested = environ_cb(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
	if (!quit_requested) {
		LibRetro_Log(RETRO_LOG_WARN, "[tavro] quit: the frontend does not close content on request\n");
	}
}

int GLimp_RequestedRenderer() {
	return libretro_renderer;
}

// The lookup function is filled in by the frontend once it has accepted the hardware context;
// until then each name yields null, since RequestHardwareContext zeroes the structure.
GLExtension_t GLimp_ExtensionPointer(const char *name) {
	if (!hw_render.get_proc_address || !name) {
		return nullptr;
	}
	return reinterpret_cast<GLExtension_t>(hw_render.get_proc_address(name));
}

void retro_set_rumble_strong() {
}

void retro_unset_rumble_strong() {
}

void destroy_opengl() {
	if (engineHooks.glsmCtl && !engineHooks.glsmCtl(GLSM_CTL_STATE_CONTEXT_DESTROY, nullptr)) {
		LibRetro_Log(RETRO_LOG_ERROR, "Could not destroy glsm context.\n");
	}
	libretro_shared_context = false;
}

static bool FramebufferLock(void *) {
	return false;
}

// ------------------------------------------------------------- entry points

unsigned retro_api_version(void) {
	return RETRO_API_VERSION;
}

void retro_set_environment(retro_environment_t cb) {
	environ_cb = cb;
	// Tried here and again in retro_init, because a frontend may not offer its log on the first
	// call. It comes before the VFS set-up, which is handed log_cb.
	RequestLogInterface();
	// a frontend VFS obtained by an earlier call stays installed
	if (!hyb_front) {
		vfs_hybrid_init(cb, log_cb);
	}
	core_options_register(cb);
	static const retro_core_options_update_display_callback display = {option_display_cb};
	cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_UPDATE_DISPLAY_CALLBACK,
		const_cast<retro_core_options_update_display_callback *>(&display));

	static const retro_controller_description devices[] = {
		{"Gamepad Classic", RETRO_DEVICE_JOYPAD},
		{"Gamepad Classic Alt", RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 1)},
		{"Gamepad Modern", RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_ANALOG, 2)},
		{"RetroKeyboard/RetroMouse", RETRO_DEVICE_KEYBOARD},
	};
	// The count must match the device table above, and the zeroed entry ends the list of ports, so
	// only one port is described.
	static const retro_controller_info ports[] = {
		{devices, 4},
		{nullptr, 0},
	};
	cb(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info *>(ports));

	retro_perf_callback perf = {};
	if (cb(RETRO_ENVIRONMENT_GET_PERF_INTERFACE, &perf) && perf.get_time_usec) {
		perf_get_time_usec = perf.get_time_usec;
	}
}

void retro_init(void) {
	RequestLogInterface();
	// Has to happen before any content boots: without the fatal hook an engine error would not be
	// turned into the unwinding that GuardEngine catches.
	InstallEngineHooks();
	libretro_supports_bitmasks = environ_cb && environ_cb(RETRO_ENVIRONMENT_GET_INPUT_BITMASKS, nullptr);
}

void retro_deinit(void) {
	libretro_supports_bitmasks = false;
}

void retro_get_system_info(struct retro_system_info *info) {
	memset(info, 0, sizeof(*info));
	info->library_name = "tavro";
	info->library_version = "v1.5.0";
	info->valid_extensions = "pk4";
	// The frontend passes a path and need not load the file; retro_load_game uses nothing but
	// info->path.
	info->need_fullpath = true;
	info->block_extract = false;
}

void retro_get_system_av_info(struct retro_system_av_info *info) {
	memset(info, 0, sizeof(*info));
	info->geometry.base_width = static_cast<unsigned>(scr_width);
	info->geometry.base_height = static_cast<unsigned>(scr_height);
	// The maximum equals the current size, so a later larger picture cannot be announced as a mere
	// geometry change; it needs the full audio and video info sent again.
	info->geometry.max_width = static_cast<unsigned>(scr_width);
	info->geometry.max_height = static_cast<unsigned>(scr_height);
	info->geometry.aspect_ratio = static_cast<float>(scr_width) / static_cast<float>(scr_height);
	info->timing.fps = static_cast<double>(framerate);
	info->timing.sample_rate = static_cast<double>(sample_rate);
}

void retro_set_video_refresh(retro_video_refresh_t cb) {
	video_cb = cb;
}

void retro_set_input_poll(retro_input_poll_t cb) {
	poll_cb = cb;
}

void retro_set_input_state(retro_input_state_t cb) {
	input_cb = cb;
}

void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) {
	audio_batch_cb = cb;
}

// Single samples are never sent.
void retro_set_audio_sample(retro_audio_sample_t) {
}

void retro_reset(void) {
}

void retro_cheat_reset(void) {
}

void retro_cheat_set(unsigned, bool, const char *) {
}

unsigned retro_get_region(void) {
	return RETRO_REGION_NTSC;
}

void *retro_get_memory_data(unsigned) {
	return nullptr;
}

size_t retro_get_memory_size(unsigned) {
	return 0;
}

bool retro_load_game_special(unsigned, const struct retro_game_info *, size_t) {
	return false;
}

// ------------------------------------------------------------- content load

// The output path from "vorn_color_format": the pixel format to ask for, with
// the scRGB and HDR10 surfaces falling back when the frontend refuses them.
static retro_pixel_format ChooseOutputPath() {
	// The request that remains when no HDR surface is chosen or granted. An accepted HDR format
	// has already been set once while probing; retro_load_game simply sets the returned one again.
	retro_pixel_format request = RETRO_PIXEL_FORMAT_XRGB8888;
	const char *format = GetVariable("vorn_color_format");
	if (!format) {
		format = "24bit";
	}
	hdr_pq_output = false;
	hdr_scrgb_output = false;
	bool hdr10 = false;
	if (!strcmp(format, "16bit-scrgb")) {
		hdr_output_active = true;
		if (SetPixelFormat(RETRO_PIXEL_FORMAT_SCRGB_FP16)) {
			request = RETRO_PIXEL_FORMAT_SCRGB_FP16;
			// scRGB sets both flags, so hdr_pq_output alone does not mean HDR10. Code that tells
			// the two apart must test hdr_scrgb_output first, as the log text below does.
			hdr_pq_output = hdr_scrgb_output = true;
		} else {
			LibRetro_Log(RETRO_LOG_WARN, "[tavro] this frontend has no scRGB FP16 surface; asking for HDR10\n");
			hdr10 = true;
		}
	} else if (!strcmp(format, "30bit-hdr")) {
		hdr10 = true;
	} else {
		hdr_output_active = !strcmp(format, "24bit-tonemapped");
	}
	if (hdr10) {
		// Stays true even if HDR10 is refused. A request for "16bit-scrgb" can thus fall to HDR10
		// and then to XRGB8888, and still run the tone-mapped scene pipeline with both surface
		// flags false.
		hdr_output_active = true;
		if (SetPixelFormat(RETRO_PIXEL_FORMAT_HDR10)) {
			request = RETRO_PIXEL_FORMAT_HDR10;
			hdr_pq_output = true;
		} else {
			LibRetro_Log(RETRO_LOG_WARN,
				"[tavro] this video driver has no HDR10 surface; running the 24-bit tone-mapped pipeline "
				"instead, so the display transform still applies\n");
		}
	}

	const char *path = "24-bit tone-mapped, full scene pipeline";
	if (!hdr_output_active) {
		path = "stock 24-bit, no scene pipeline - display transform and its options have no effect";
	} else if (hdr_scrgb_output) {
		path = "16-bit scRGB, linear Rec.709 at 80 nits";
	} else if (hdr_pq_output) {
		path = "30-bit HDR10, PQ encode";
	}
	LibRetro_Log(RETRO_LOG_INFO, "[tavro] output path: %s\n", path);

	if (hdr_output_active) {
		// Read only when the scene pipeline is on. A value other than "fp16" or "fp32" clears both
		// flags, while a missing variable leaves them as they were.
		if (const char *precision = GetVariable("vorn_hdr_precision")) {
			hdr_fp16_scene = !strcmp(precision, "fp16");
			hdr_fp32_scene = !strcmp(precision, "fp32");
		}
		if (const char *blend = GetVariable("vorn_hdr_true_blend")) {
			hdr_unbounded_blend = strcmp(blend, "disabled") != 0;
		}
		if (hdr_fp16_scene || hdr_fp32_scene) {
			LibRetro_Log(RETRO_LOG_INFO, "[tavro] %s scene target, multi-pass blending %s\n",
				hdr_fp32_scene ? "FP32" : "FP16", hdr_unbounded_blend ? "unbounded" : "clamped per pass");
		}
	}
	return request;
}

static bool RequestHardwareContext() {
	// Drops the function pointers a previous content's context left behind, so none is used before
	// the frontend fills in new ones.
	memset(&hw_render, 0, sizeof(hw_render));
	hw_render.context_type = RETRO_HW_CONTEXT_OPENGLES2;
	hw_render.depth = true;
	hw_render.stencil = true;
	hw_render.bottom_left_origin = true;
	// The frontend may discard the context while content runs, for example when its window is
	// rebuilt. context_reset can therefore come many times and has to restore the GL objects each
	// time.
	hw_render.cache_context = false;
	hw_render.context_reset = context_reset;
	hw_render.context_destroy = context_destroy;
	if (engineHooks.glsmCtl) {
		glsmContextParams_t params = {&hw_render, environ_cb, FramebufferLock, context_reset, context_destroy, true};
		return engineHooks.glsmCtl(GLSM_CTL_STATE_CONTEXT_INIT, &params);
	}
	return environ_cb(RETRO_ENVIRONMENT_SET_HW_RENDER, &hw_render);
}

// Prefers float output when the frontend supplies a callback and otherwise uses int16. The mixer
// is told the result here, so the format it produces and the buffer audio_upload_frame picks agree
// from the first frame.
static void ChooseAudioFormat() {
	audio_float_cb = nullptr;
	audio_output_float = false;
	retro_audio_sample_batch_float_t floatCallback = nullptr;
	if (environ_cb(RETRO_ENVIRONMENT_GET_AUDIO_FLOAT_CALLBACK, &floatCallback) && floatCallback) {
		audio_float_cb = floatCallback;
		audio_output_float = true;
	}
	if (engineHooks.setOutputFloat) {
		engineHooks.setOutputFloat(audio_output_float);
	}
	LibRetro_Log(RETRO_LOG_INFO, "[tavro] audio output format: %s\n",
		audio_output_float ? "float32 [-1,1] (negotiated)" : "int16 (deterministic integer mixer)");
	// New content starts owing no audio, whatever the last one left in the counters.
	audio_rem_acc = 0;
	audio_frame_carry = 0;
}

// Cuts the path at its last '/' (or, without one, its last '\'); a path with
// neither becomes ".".
static void CutAtLastSeparator(char *path) {
	char *cut = strrchr(path, '/');
	if (!cut) {
		cut = strrchr(path, '\\');
	}
	if (cut) {
		*cut = '\0';
	} else {
		// Needs room for two bytes, which matters for an empty string: a file in the root
		// directory gives "" after the first cut and "." after the second.
		strcpy(path, ".");
	}
}

// The last component of a directory path, without its extension.
static void ContentDirectoryName(const char *dir, char *name, size_t size) {
	const char *slash = strrchr(dir, '/');
	const char *backslash = strrchr(dir, '\\');
	const char *last = slash > backslash ? slash : backslash;
	// With no separator the whole string is the name. "/roms/vesk" gives "vesk"; "." gives an
	// empty name, because its only character is taken for the start of an extension.
	kaStr::Copynz(name, last ? last + 1 : dir, static_cast<int>(size));
	if (char *dot = strrchr(name, '.')) {
		*dot = '\0';
	}
}

// The game and the engine's command line from the content path and "vorn_game".
static void SetupGame(const char *dirName) {
	const bool veskDir = kaStr::Icmp(dirName, "vesk") == 0;
	bool expansion = veskDir;
	if (const char *game = GetVariable("vorn_game")) {
		// "vorn3" turns the expansion off even in a "vesk" directory, "vesk" turns it on in any
		// directory, and another value leaves the choice to the directory name.
		expansion = strcmp(game, "vorn3") != 0 && (veskDir || !strcmp(game, "vesk"));
	}
	// The list starts directly with "+set", without a program name. At its longest, a directory
	// "mymod" with the expansion chosen, it has six entries: +set fs_game vesk +set fs_gamedirname
	// mymod. The closing null fits easily in the 16 slots.
	fake_argc = 0;
	const char *title = "Vorn 3";
	if (expansion) {
		fake_argv[fake_argc++] = "+set";
		fake_argv[fake_argc++] = "fs_game";
		fake_argv[fake_argc++] = "vesk";
		title = "Vorn 3: Cindervale (fs_game vesk)";
	}
	game_base_arg[0] = '\0';
	if (dirName[0] && kaStr::Icmp(dirName, "base") != 0 && !veskDir) {
		// Copied into a global because fake_argv keeps the pointer and every boot step reads it,
		// long after the caller's local name is gone.
		kaStr::Copynz(game_base_arg, dirName, sizeof(game_base_arg));
		fake_argv[fake_argc++] = "+set";
		fake_argv[fake_argc++] = "fs_gamedirname";
		fake_argv[fake_argc++] = game_base_arg;
	}
	fake_argv[fake_argc] = nullptr;
	LibRetro_Log(RETRO_LOG_INFO, "[tavro] game: %s (content dir '%s')\n", title, dirName);
}

static void MakeSaveDirectory(const char *dirName) {
	const char *saveDir = nullptr;
	if (!environ_cb(RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY, &saveDir) || !saveDir || !saveDir[0]) {
		return;
	}
	char path[1024];
	// The two limits add up to 511 + 1 + 510 characters, so the result fits the buffer with its
	// terminator and a long save path cannot push the directory name out.
	snprintf(path, sizeof(path), "%.511s/%.510s", saveDir, dirName);
	path_mkdir(path);
}

bool retro_load_game(const struct retro_game_info *info) {
	if (!environ_cb) {
		return false;
	}
	const retro_pixel_format request = ChooseOutputPath();
	if (!SetPixelFormat(request)) {
		LibRetro_Log(RETRO_LOG_INFO, "XRGB8888 is not supported.\n");
		return false;
	}
	// Tells the frontend that states work only once the engine is up, that their size can change,
	// and that they do not carry over to another byte order or platform.
	uint64_t quirks = RETRO_SERIALIZATION_QUIRK_MUST_INITIALIZE | RETRO_SERIALIZATION_QUIRK_CORE_VARIABLE_SIZE |
		RETRO_SERIALIZATION_QUIRK_ENDIAN_DEPENDENT | RETRO_SERIALIZATION_QUIRK_PLATFORM_DEPENDENT;
	environ_cb(RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS, &quirks);

	libretro_renderer = 1;
	LibRetro_Log(RETRO_LOG_INFO, "[tavro] renderer: %s\n", "ES2");
	if (!RequestHardwareContext()) {
		LibRetro_Log(RETRO_LOG_ERROR, "Could not setup glsm.\n");
		LibRetro_Log(RETRO_LOG_ERROR, "tavro: libretro frontend doesn't have OpenGL support.\n");
		return false;
	}
	// When the frontend grants a context of its own, the GLSM bind and unbind calls around each
	// frame are skipped throughout; otherwise GL state must be swapped at every crossing between
	// core and frontend.
	libretro_shared_context = environ_cb(RETRO_ENVIRONMENT_SET_HW_SHARED_CONTEXT, nullptr);

	if (!info) {
		return false;
	}
	if (!info->path || !info->path[0]) {
		LibRetro_Log(RETRO_LOG_ERROR, "[tavro] no content path: the core needs the full path of a .pk4 in a game directory\n");
		return false;
	}

	update_variables(true);
	ChooseAudioFormat();

	// The content directory names the game; its parent holds the game directories.
	const size_t pathLength = strlen(info->path);
	if (pathLength >= sizeof(g_rom_dir)) {
		LibRetro_Log(RETRO_LOG_WARN, "[tavro] content path of %zu characters cut to its first %zu\n", pathLength,
			sizeof(g_rom_dir) - 1);
	}
	kaStr::Copynz(g_rom_dir, info->path, sizeof(g_rom_dir));
	// Tested before the cut, since afterwards a bare file name has become "." and can no longer be
	// told from a real directory.
	if (!strchr(g_rom_dir, '/') && !strchr(g_rom_dir, '\\')) {
		LibRetro_Log(RETRO_LOG_WARN, "[tavro] content path '%s' names no directory; game directories are looked up in '.'\n",
			g_rom_dir);
	}
	// For "/roms/vesk/pak000.pk4" this cut leaves "/roms/vesk", from which the name "vesk" is
	// taken; the second cut below leaves "/roms" as the engine's base. The name must be read
	// between the two.
	CutAtLastSeparator(g_rom_dir);
	char dirName[1024];
	ContentDirectoryName(g_rom_dir, dirName, sizeof(dirName));
	SetupGame(dirName);
	MakeSaveDirectory(dirName);
	CutAtLastSeparator(g_rom_dir);
	BUILD_DATADIR = g_rom_dir;
	// Set last, so that after a load that failed at any earlier point retro_run only repeats
	// frames and never starts the boot.
	content_loaded = true;
	return true;
}

// ------------------------------------------------------------------ frames

int audio_frames_due(int &remainder, int &carry) {
	// With 44100 Hz at 60 fps, 735 frames fall due. The first call returns 728 and carries 7; the
	// next has 742, returns 736 and carries 6. At 144 fps the division gives 306 and leaves 36 in
	// the remainder, so no fraction of a frame is lost over time.
	const int rate = framerate < 1 ? 60 : framerate;
	const int owed = remainder + sample_rate;
	const int n = owed / rate;
	remainder = owed - n * rate;
	const int total = carry + n;
	carry = total % 8;
	return total - carry;
}

void audio_upload_frame() {
	int frames = audio_frames_due(audio_rem_acc, audio_frame_carry);
	if (frames < 1) {
		return;
	}
	// Reached only at very low rates: 44100 Hz at 10 fps owes 4408 frames after rounding to
	// blocks, of which 312 are dropped.
	if (frames > AUDIO_MAX_FRAMES) {
		frames = AUDIO_MAX_FRAMES;  // the rest is dropped, not carried
	}
	if (audio_output_float) {
		if (engineHooks.mixFrameFloat) {
			engineHooks.mixFrameFloat(audio_buffer_float, frames);
		} else {
			// Without a mixer, silence of the right length is still sent, so a frontend that paces
			// itself by audio keeps running.
			memset(audio_buffer_float, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
		}
		if (audio_float_cb) {
			audio_float_cb(audio_buffer_float, static_cast<size_t>(frames));
		}
	} else {
		if (engineHooks.mixFrameS16) {
			engineHooks.mixFrameS16(audio_buffer_s16, frames);
		} else {
			memset(audio_buffer_s16, 0, sizeof(int16_t) * 2 * static_cast<size_t>(frames));
		}
		if (audio_batch_cb) {
			audio_batch_cb(audio_buffer_s16, static_cast<size_t>(frames));
		}
	}
}

// One start-up step; false while more steps follow, when the frame ends with
// a repeated one.
static bool BootStep() {
	// Not reset on unload, so content loaded later in the same process skips the network set-up
	// while the rest of the boot runs again.
	if (!boot_started) {
		if (engineHooks.networkInit) {
			engineHooks.networkInit();
		}
		boot_started = true;
	}
	bool more = false;
	if (engineHooks.initIncremental) {
		// Set before the call, so that an error in the very first step still leads to a shutdown
		// of what it had begun.
		engine_started = true;
		more = engineHooks.initIncremental(fake_argc, fake_argv);
	}
	if (more) {
		// The early return skips the unbind at the end of retro_run, so the GL state bound there
		// is handed back here, before the video call.
		if (!libretro_shared_context) {
			GlsmCtl(GLSM_CTL_STATE_UNBIND);
		}
		SendDuplicateFrame();
		return false;
	}
	// From here on the engine counts as running. The same frontend frame goes on to the first
	// engine frame, so the options and the pad layout are applied now, ahead of it.
	first_boot = false;
	update_variables(false);
	gp_layout_set_bind(pending_layout);
	return true;
}

static bool SessionSteady() {
	return engineHooks.sessionSteady && engineHooks.sessionSteady();
}

static void EngineFrame() {
	// Sampled before and after the frame: one in which a steady session begins or ends, such as
	// the start of a map load, is left out of the counters.
	const bool steady = SessionSteady();
	if (kaLib::common) {
		kaLib::common->Frame();
	}

	const unsigned renderer = engineHooks.staticAllocCalls ? engineHooks.staticAllocCalls() : 0;
	memoryStats_t allocs, frees;
	Mem_GetFrameStats(allocs, frees);
	// Cleared on every frame, counted or not, so that allocations of a loading phase are not
	// charged to the next steady frame.
	Mem_ClearFrameStats();
	const unsigned read = kaLib::fileSystem ? static_cast<unsigned>(kaLib::fileSystem->GetReadCount()) : 0;
	if (steady && SessionSteady()) {
		census_frames++;
		census_heap += static_cast<unsigned>(allocs.count);
		census_renderer += renderer - census_renderer_last;
		// The read counter may be smaller than last time, and the unsigned difference would then
		// wrap: 200 after 1000 would add 4294966496.
		if (read > census_read_last) {
			census_read += read - census_read_last;
		}
	}
	// Updated on uncounted frames as well, for the same reason as the heap statistics: the next
	// difference covers one frame only.
	census_renderer_last = renderer;
	census_read_last = read;
}

void retro_run(void) {
	if (engine_failed || !content_loaded) {
		SendDuplicateFrame();
		return;
	}
	const bool ran = GuardEngine([] {
		// The clock moves on once per frontend frame before any engine work, boot steps included,
		// so engine time follows the frames run and not the real time they took.
		Core_AdvanceFrame();
		if (!libretro_shared_context) {
			GlsmCtl(GLSM_CTL_STATE_BIND);
		}
		if (first_boot && !BootStep()) {
			return;
		}
		bool updated = false;
		if (environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated) {
			update_variables(false);
		}
		// Follows the GLSM bind and any option change, so that the engine's drawing starts in the
		// framebuffer that the current settings call for.
		hdr_bind_scene();
		EngineFrame();
		if (!libretro_shared_context) {
			GlsmCtl(GLSM_CTL_STATE_UNBIND);
		}
		if (!first_boot) {
			audio_upload_frame();
		}
	});
	// The exception may have struck before the swap made its video call, so the previous picture
	// is shown again. Later calls take the early exit above.
	if (!ran) {
		SendDuplicateFrame();
	}
}

// --------------------------------------------------------------- GL context

void context_reset() {
	if (engine_failed) {
		return;
	}
	GuardEngine([] {
		// the display pipeline's names died with the old context
		hdr_pipeline_forget();
		// The first reset arrives before the engine has booted, when it has no GL objects to
		// restore; the boot creates them. Only the GLSM steps below apply then.
		if (!first_boot) {
			if (engineHooks.reinitOpenGL) {
				engineHooks.reinitOpenGL();
			}
			if (engineHooks.resetPrimaryView) {
				engineHooks.resetPrimaryView();
			}
			if (engineHooks.regenerateWorld) {
				engineHooks.regenerateWorld();
			}
		}
		GlsmCtl(GLSM_CTL_STATE_CONTEXT_RESET);
		if (!libretro_shared_context) {
			GlsmCtl(GLSM_CTL_STATE_SETUP);
		}
	});
}

void context_destroy() {
	if (engine_failed || first_boot) {
		return;
	}
	// Without an initialised GL configuration there is nothing to free; a missing hook is treated
	// the same way.
	if (!engineHooks.glConfigInitialized || !engineHooks.glConfigInitialized()) {
		return;
	}
	GuardEngine([] {
		if (engineHooks.freeModelVertexCaches) {
			engineHooks.freeModelVertexCaches();
		}
		if (engineHooks.freeDerivedData) {
			engineHooks.freeDerivedData();
		}
	});
}

// ------------------------------------------------------------------ unload

void retro_unload_game(void) {
	// the image lives in the engine's heap, which the shutdown ends
	RetroStateRelease();
	// The figures mean something only after a completed boot and a run without a fatal error. They
	// are taken before the shutdown, while the renderer can still answer.
	if (!first_boot && !engine_failed) {
		const unsigned programs = engineHooks.programCount ? engineHooks.programCount() : 0;
		const unsigned misses = engineHooks.programMisses ? engineHooks.programMisses() : 0;
		LibRetro_Log(RETRO_LOG_INFO, "tavro: gl programs %u, made on the draw path %u\n", programs, misses);
		LibRetro_Log(RETRO_LOG_INFO,
			"tavro: game frames %u, heap allocations %u, renderer allocations %u, file bytes read %u\n",
			census_frames, census_heap, census_renderer, census_read);
	}
	// an engine stopped in the middle of its boot is shut down too: its file
	// system's worker thread must not outlive the content
	// the content is closing already: an error while shutting down asks for nothing
	quit_requested = true;
	ShutdownEngine();
	// The shutdown itself may print, so its last unfinished line is put out now and does not run
	// into the next content's first one.
	FlushEngineLine();
	engine_failed = false;
	content_loaded = false;
	LibRetro_ResetInputQueues();
	LibRetro_ResetInputMapping();
	// Puts the boot back to its start for the next content. The flags are reset only after the
	// shutdown, whose error handling reads them.
	first_boot = true;
	initial_resolution_set = false;
	audio_float_cb = nullptr;
	audio_output_float = false;
	quit_requested = false;
}
