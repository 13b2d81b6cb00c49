// The core seen from the frontend: the exported entry points, the content load
// that picks the output path and builds the engine's command line, the boot
// that runs one engine start-up step per frontend frame, the frame driver with
// its audio hand-off, the GL context callbacks and the unload.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include <file/file_path_io.h>
#include <net/net_compat.h>
#include <vfs/vfs_implementation_hybrid.h>

#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "framework/session/Session.h"
#include "kalib/Heap.h"
#include "kalib/Lib.h"
#include "kalib/Str.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/sound.h"
#include "host/core_options.h"
#include "host/input_events.h"
#include "host/input_map.h"
#include "host/libretro_host.h"
#include "host/save_state.h"
#include "renderer/gl/gl_recorder.h"
#include "tools/compilers/aas/AASCommands.h"
#include "tools/compilers/roq/RoqCommands.h"

libretroHost_t host;

static const int AUDIO_MAX_FRAMES = 4096;
static int16_t audio_buffer_s16[AUDIO_MAX_FRAMES * 2];
static float audio_buffer_float[AUDIO_MAX_FRAMES * 2];

// ------------------------------------------------------------------ helpers

void LibRetro_Log(retro_log_level level, const char *fmt, ...) {
	if (!host.log_cb) {
		return;
	}
	char text[4096];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	host.log_cb(level, "%s", text);
}

// An option read at the load, checked against the values it offers.
static const char *GetVariable(const char *key) {
	return core_option_value(key);
}

static bool SetPixelFormat(retro_pixel_format format) {
	return host.environ_cb(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format);
}

// A frame without a new picture: a duplicate to a frontend that takes them,
// else the framebuffer presented as it is.
static void SendDuplicateFrame() {
	if (host.video_cb) {
		const void *data = host.display.can_dupe || !host.content_loaded ? nullptr : RETRO_HW_FRAME_BUFFER_VALID;
		host.video_cb(data, static_cast<unsigned>(host.scr_width), static_cast<unsigned>(host.scr_height), 0);
	}
}

static void GlsmCtl(glsmCtl_t op, void *data = nullptr) {
	renderSystem->GlsmCtl(op, data);
}

// The engine's console text, whole lines at a time, to the frontend's log; to
// standard output when there is none.
static char engineLine[4096];
static size_t engineLineLength;

static void FlushEngineLine() {
	if (!engineLineLength) {
		return;
	}
	engineLine[engineLineLength] = '\0';
	if (host.log_cb) {
		host.log_cb(RETRO_LOG_INFO, "%s\n", engineLine);
	} else {
		printf("%s\n", engineLine);
	}
	engineLineLength = 0;
}

// The engine's console text: common's Printf hands over what it printed,
// colour escapes removed (at most its 4096-byte message).
void kaSysLocal::Printf(const char *fmt, ...) {
	char text[4096];
	va_list args;
	va_start(args, fmt);
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	for (const char *c = text; *c; c++) {
		if (*c == '\n') {
			FlushEngineLine();
			continue;
		}
		if (engineLineLength == sizeof(engineLine) - 1) {
			FlushEngineLine();
		}
		engineLine[engineLineLength++] = *c;
	}
}

// A frontend may offer the log interface only once although it calls
// retro_set_environment again: the first callback is kept.
static void RequestLogInterface() {
	retro_log_callback logging = {nullptr};
	if (!host.log_cb && host.environ_cb && host.environ_cb(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging)) {
		host.log_cb = logging.log;
	}
}

// Runs engine work for an entry point. sys->Error and sys->FatalError have
// already handled their own failure when they unwind here; anything else that
// escapes the engine ends its run the same way, since nothing may unwind into
// the frontend.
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
	return false;
}

// Shuts a started engine down once. An error inside has reported itself
// through sys->Error; the engine's run is over either way.
static void ShutdownEngine() {
	if (!host.engine_started) {
		return;
	}
	host.engine_started = false;
	try {
		common->Shutdown();
	} catch (const kaException &e) {
		LibRetro_Log(RETRO_LOG_ERROR, "[tavro] engine error during shutdown: %s\n", e.error);
	} catch (...) {
	}
}

bool LibRetro_EngineRunning() {
	return host.content_loaded && !host.engine_failed && !host.first_boot;
}

void LibRetro_EngineFailed(const char *message) {
	FlushEngineLine();
	LibRetro_Log(RETRO_LOG_ERROR, "[tavro] %s\n", message);
	if (host.engine_failed) {
		return;  // an error while shutting down after the first one
	}
	host.engine_failed = true;
	ShutdownEngine();
	if (host.environ_cb && !host.quit_requested) {
		host.quit_requested = host.environ_cb(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
	}
}

// The common object's fatal end: it has printed the message and shut itself
// down; the run ends here without ending the process.
void kaSysLocal::FatalError(const char *message) {
	host.engine_started = false;
	char text[4096 + 16];
	snprintf(text, sizeof(text), "fatal error: %s", message);
	LibRetro_EngineFailed(text);
	throw sysErrorUnwind();
}

void LibRetro_RequestShutdown() {
	if (host.quit_requested || !host.environ_cb) {
		return;
	}
	host.quit_requested = host.environ_cb(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
	if (!host.quit_requested) {
		LibRetro_Log(RETRO_LOG_WARN, "[tavro] quit: the frontend does not close content on request\n");
	}
}

int kaSysLocal::GLimp_RequestedRenderer() {
	return host.libretro_renderer;
}

GLExtension_t kaSysLocal::GLimp_ExtensionPointer(const char *name) {
	if (!host.hw_render.get_proc_address || !name) {
		return nullptr;
	}
	return reinterpret_cast<GLExtension_t>(host.hw_render.get_proc_address(name));
}

void retro_set_rumble_strong() {
}

void retro_unset_rumble_strong() {
}

void destroy_opengl() {
	if (!renderSystem->GlsmCtl(GLSM_CTL_STATE_CONTEXT_DESTROY, nullptr)) {
		LibRetro_Log(RETRO_LOG_ERROR, "Could not destroy glsm context.\n");
	}
	host.libretro_shared_context = false;
}

// The display output's links to the frontend.
static void DisplayLog(int level, const char *text) {
	LibRetro_Log(static_cast<retro_log_level>(level), "%s", text);
}

static bool DisplayEnvironment(unsigned cmd, void *data) {
	return host.environ_cb && host.environ_cb(cmd, data);
}

static void DisplaySetOption(const char *key, const char *value) {
	retro_variable var = {key, value};
	DisplayEnvironment(RETRO_ENVIRONMENT_SET_VARIABLE, &var);
}

// ------------------------------------------------------------- entry points

unsigned retro_api_version(void) {
	return RETRO_API_VERSION;
}

void retro_set_environment(retro_environment_t cb) {
	host.environ_cb = cb;
	RequestLogInterface();
	// a frontend VFS obtained by an earlier call stays installed
	if (!hyb_front) {
		vfs_hybrid_init(cb, host.log_cb);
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
	static const retro_controller_info ports[] = {
		{devices, 4},
		{nullptr, 0},
	};
	cb(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info *>(ports));
	// keys as they are typed, in order and with their characters; a frontend
	// that refuses leaves the keyboard to the poll
	static const retro_keyboard_callback keyboard = {LibRetro_KeyboardEvent};
	cb(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, const_cast<retro_keyboard_callback *>(&keyboard));

	retro_perf_callback perf = {};
	if (cb(RETRO_ENVIRONMENT_GET_PERF_INTERFACE, &perf) && perf.get_time_usec) {
		host.perf_get_time_usec = perf.get_time_usec;
	}
}

void retro_init(void) {
	RequestLogInterface();
	host.libretro_supports_bitmasks = host.environ_cb && host.environ_cb(RETRO_ENVIRONMENT_GET_INPUT_BITMASKS, nullptr);
}

void retro_deinit(void) {
	host.libretro_supports_bitmasks = false;
}

void retro_get_system_info(struct retro_system_info *info) {
	memset(info, 0, sizeof(*info));
	info->library_name = "tavro";
	info->library_version = "v1.5.0";
	info->valid_extensions = "pk4";
	info->need_fullpath = true;
	info->block_extract = false;
}

void retro_get_system_av_info(struct retro_system_av_info *info) {
	memset(info, 0, sizeof(*info));
	info->geometry.base_width = static_cast<unsigned>(host.scr_width);
	info->geometry.base_height = static_cast<unsigned>(host.scr_height);
	info->geometry.max_width = static_cast<unsigned>(host.scr_width);
	info->geometry.max_height = static_cast<unsigned>(host.scr_height);
	info->geometry.aspect_ratio = static_cast<float>(host.scr_width) / static_cast<float>(host.scr_height);
	info->timing.fps = static_cast<double>(host.framerate);
	info->timing.sample_rate = static_cast<double>(host.sample_rate);
}

void retro_set_video_refresh(retro_video_refresh_t cb) {
	host.video_cb = cb;
}

void retro_set_input_poll(retro_input_poll_t cb) {
	host.poll_cb = cb;
}

void retro_set_input_state(retro_input_state_t cb) {
	host.input_cb = cb;
}

void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) {
	host.audio_batch_cb = cb;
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
	retro_pixel_format request = RETRO_PIXEL_FORMAT_XRGB8888;
	const char *format = GetVariable("vorn_color_format");
	if (!format) {
		format = "24bit";
	}
	host.display.hdr_pq_output = false;
	host.display.hdr_scrgb_output = false;
	bool hdr10 = false;
	if (!strcmp(format, "16bit-scrgb")) {
		host.display.hdr_output_active = true;
		if (SetPixelFormat(RETRO_PIXEL_FORMAT_SCRGB_FP16)) {
			request = RETRO_PIXEL_FORMAT_SCRGB_FP16;
			host.display.hdr_pq_output = host.display.hdr_scrgb_output = true;
		} else {
			LibRetro_Log(RETRO_LOG_WARN, "[tavro] this frontend has no scRGB FP16 surface; asking for HDR10\n");
			hdr10 = true;
		}
	} else if (!strcmp(format, "30bit-hdr")) {
		hdr10 = true;
	} else {
		host.display.hdr_output_active = !strcmp(format, "24bit-tonemapped");
	}
	if (hdr10) {
		host.display.hdr_output_active = true;
		if (SetPixelFormat(RETRO_PIXEL_FORMAT_HDR10)) {
			request = RETRO_PIXEL_FORMAT_HDR10;
			host.display.hdr_pq_output = true;
		} else {
			LibRetro_Log(RETRO_LOG_WARN,
				"[tavro] this video driver has no HDR10 surface; running the 24-bit tone-mapped pipeline "
				"instead, so the display transform still applies\n");
		}
	}

	const char *path = "24-bit tone-mapped, full scene pipeline";
	if (!host.display.hdr_output_active) {
		path = "stock 24-bit, no scene pipeline - display transform and its options have no effect";
	} else if (host.display.hdr_scrgb_output) {
		path = "16-bit scRGB, linear Rec.709 at 80 nits";
	} else if (host.display.hdr_pq_output) {
		path = "30-bit HDR10, PQ encode";
	}
	LibRetro_Log(RETRO_LOG_INFO, "[tavro] output path: %s\n", path);

	if (host.display.hdr_output_active) {
		if (const char *precision = GetVariable("vorn_hdr_precision")) {
			host.display.hdr_fp16_scene = !strcmp(precision, "fp16");
			host.display.hdr_fp32_scene = !strcmp(precision, "fp32");
		}
		if (const char *blend = GetVariable("vorn_hdr_true_blend")) {
			host.display.hdr_unbounded_blend = strcmp(blend, "disabled") != 0;
		}
		if (host.display.hdr_fp16_scene || host.display.hdr_fp32_scene) {
			LibRetro_Log(RETRO_LOG_INFO, "[tavro] %s scene target, multi-pass blending %s\n",
				host.display.hdr_fp32_scene ? "FP32" : "FP16", host.display.hdr_unbounded_blend ? "unbounded" : "clamped per pass");
		}
	}
	return request;
}

// Asks the frontend for an OpenGL ES 2 context with depth and stencil. The GL
// state manager learns first where the frontend leaves its framebuffer query
// and its get-proc-address in the request's record, which it reads at each
// set-up and context reset.
static bool RequestHardwareContext() {
	memset(&host.hw_render, 0, sizeof(host.hw_render));
	host.hw_render.context_type = RETRO_HW_CONTEXT_OPENGLES2;
	host.hw_render.depth = true;
	host.hw_render.stencil = true;
	host.hw_render.bottom_left_origin = true;
	host.hw_render.cache_context = false;
	host.hw_render.context_reset = context_reset;
	host.hw_render.context_destroy = context_destroy;
	glsmContextParams_t params = {&host.hw_render.get_current_framebuffer, &host.hw_render.get_proc_address};
	return renderSystem->GlsmCtl(GLSM_CTL_STATE_CONTEXT_INIT, &params)
		&& host.environ_cb(RETRO_ENVIRONMENT_SET_HW_RENDER, &host.hw_render);
}

static void ChooseAudioFormat() {
	host.audio_float_cb = nullptr;
	host.audio_output_float = false;
	retro_audio_sample_batch_float_t floatCallback = nullptr;
	if (host.environ_cb(RETRO_ENVIRONMENT_GET_AUDIO_FLOAT_CALLBACK, &floatCallback) && floatCallback) {
		host.audio_float_cb = floatCallback;
		host.audio_output_float = true;
	}
	soundSystem->SetOutputFloat(host.audio_output_float);
	LibRetro_Log(RETRO_LOG_INFO, "[tavro] audio output format: %s\n",
		host.audio_output_float ? "float32 [-1,1] (negotiated)" : "int16 (deterministic integer mixer)");
	host.audio_rem_acc = 0;
	host.audio_frame_carry = 0;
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
		strcpy(path, ".");
	}
}

// The last component of a directory path, without its extension.
static void ContentDirectoryName(const char *dir, char *name, size_t size) {
	const char *slash = strrchr(dir, '/');
	const char *backslash = strrchr(dir, '\\');
	const char *last = slash > backslash ? slash : backslash;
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
		expansion = strcmp(game, "vorn3") != 0 && (veskDir || !strcmp(game, "vesk"));
	}
	host.fake_argc = 0;
	const char *title = "Vorn 3";
	if (expansion) {
		host.fake_argv[host.fake_argc++] = "+set";
		host.fake_argv[host.fake_argc++] = "fs_game";
		host.fake_argv[host.fake_argc++] = "vesk";
		title = "Vorn 3: Cindervale (fs_game vesk)";
	}
	host.game_base_arg[0] = '\0';
	if (dirName[0] && kaStr::Icmp(dirName, "base") != 0 && !veskDir) {
		kaStr::Copynz(host.game_base_arg, dirName, sizeof(host.game_base_arg));
		host.fake_argv[host.fake_argc++] = "+set";
		host.fake_argv[host.fake_argc++] = "fs_gamedirname";
		host.fake_argv[host.fake_argc++] = host.game_base_arg;
	}
	host.fake_argv[host.fake_argc] = nullptr;
	LibRetro_Log(RETRO_LOG_INFO, "[tavro] game: %s (content dir '%s')\n", title, dirName);
}

// A content path that names nothing is reported before the boot can stop
// on a missing file; the engine still starts on its directory, which may
// hold the game's files loose.
static void CheckContentPath(const char *path) {
	if (path_is_valid(path)) {
		return;
	}
	char dir[1024];
	kaStr::Copynz(dir, path, sizeof(dir));
	CutAtLastSeparator(dir);
	if (path_is_directory(dir)) {
		LibRetro_Log(RETRO_LOG_WARN, "[tavro] content path '%s' does not exist; the game is read from its directory '%s'\n",
			path, dir);
	} else {
		LibRetro_Log(RETRO_LOG_WARN, "[tavro] content path '%s' does not exist, nor does its directory '%s'\n", path, dir);
	}
}

static void MakeSaveDirectory(const char *dirName) {
	const char *saveDir = nullptr;
	if (!host.environ_cb(RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY, &saveDir) || !saveDir || !saveDir[0]) {
		return;
	}
	char path[1024];
	snprintf(path, sizeof(path), "%.511s/%.510s", saveDir, dirName);
	path_mkdir(path);
}

bool retro_load_game(const struct retro_game_info *info) {
	if (!host.environ_cb || !info) {
		return false;
	}
	if (!info->path || !info->path[0]) {
		LibRetro_Log(RETRO_LOG_ERROR, "[tavro] no content path: the core needs the full path of a .pk4 in a game directory\n");
		return false;
	}
	CheckContentPath(info->path);
	const retro_pixel_format request = ChooseOutputPath();
	if (!SetPixelFormat(request)) {
		LibRetro_Log(RETRO_LOG_INFO, "XRGB8888 is not supported.\n");
		return false;
	}
	uint64_t quirks = RETRO_SERIALIZATION_QUIRK_MUST_INITIALIZE | RETRO_SERIALIZATION_QUIRK_CORE_VARIABLE_SIZE |
		RETRO_SERIALIZATION_QUIRK_ENDIAN_DEPENDENT | RETRO_SERIALIZATION_QUIRK_PLATFORM_DEPENDENT;
	host.environ_cb(RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS, &quirks);

	host.libretro_renderer = 1;
	LibRetro_Log(RETRO_LOG_INFO, "[tavro] renderer: %s\n", "ES2");
	if (!RequestHardwareContext()) {
		LibRetro_Log(RETRO_LOG_ERROR, "Could not setup glsm.\n");
		LibRetro_Log(RETRO_LOG_ERROR, "tavro: the frontend refused an OpenGL ES 2 context.\n");
		return false;
	}
	host.libretro_shared_context = host.environ_cb(RETRO_ENVIRONMENT_SET_HW_SHARED_CONTEXT, nullptr);
	bool dupe = false;
	host.display.can_dupe = host.environ_cb(RETRO_ENVIRONMENT_GET_CAN_DUPE, &dupe) && dupe;
	host.display.log = DisplayLog;
	host.display.environment = DisplayEnvironment;
	host.display.setOption = DisplaySetOption;

	update_variables(true);
	ChooseAudioFormat();

	// The content directory names the game; its parent holds the game directories.
	const size_t pathLength = strlen(info->path);
	if (pathLength >= sizeof(host.g_rom_dir)) {
		LibRetro_Log(RETRO_LOG_WARN, "[tavro] content path of %zu characters cut to its first %zu\n", pathLength,
			sizeof(host.g_rom_dir) - 1);
	}
	kaStr::Copynz(host.g_rom_dir, info->path, sizeof(host.g_rom_dir));
	if (!strchr(host.g_rom_dir, '/') && !strchr(host.g_rom_dir, '\\')) {
		LibRetro_Log(RETRO_LOG_WARN, "[tavro] content path '%s' names no directory; game directories are looked up in '.'\n",
			host.g_rom_dir);
	}
	CutAtLastSeparator(host.g_rom_dir);
	char dirName[1024];
	ContentDirectoryName(host.g_rom_dir, dirName, sizeof(dirName));
	SetupGame(dirName);
	MakeSaveDirectory(dirName);
	CutAtLastSeparator(host.g_rom_dir);
	host.BUILD_DATADIR = host.g_rom_dir;
	// the file system's base path comes with the rest of the command line
	host.fake_argv[host.fake_argc++] = "+set";
	host.fake_argv[host.fake_argc++] = "fs_basepath";
	host.fake_argv[host.fake_argc++] = host.BUILD_DATADIR;
	host.fake_argv[host.fake_argc] = nullptr;
	renderSystem->SetDisplayOutput(&host.display);
	host.content_loaded = true;
	return true;
}

// ------------------------------------------------------------------ frames

int audio_frames_due(int &remainder, int &carry) {
	const int rate = host.framerate < 1 ? 60 : host.framerate;
	const int owed = remainder + host.sample_rate;
	const int n = owed / rate;
	remainder = owed - n * rate;
	const int total = carry + n;
	carry = total % 8;
	return total - carry;
}

void audio_upload_frame() {
	audio_upload_silence();
	int frames = audio_frames_due(host.audio_rem_acc, host.audio_frame_carry);
	if (frames < 1) {
		return;
	}
	if (frames > AUDIO_MAX_FRAMES) {
		frames = AUDIO_MAX_FRAMES;  // the rest is dropped, not carried
	}
	if (host.audio_output_float) {
		soundSystem->MixFrameFloat(audio_buffer_float, frames);
		if (host.audio_float_cb) {
			host.audio_float_cb(audio_buffer_float, static_cast<size_t>(frames));
		}
	} else {
		soundSystem->MixFrameS16(audio_buffer_s16, frames);
		if (host.audio_batch_cb) {
			host.audio_batch_cb(audio_buffer_s16, static_cast<size_t>(frames));
		}
	}
}

// One start-up step; false while more steps follow, when the frame ends with
// a repeated one.
static bool BootStep() {
	// the network layer's process-wide start-up belongs to the first boot frame
	if (!host.boot_started) {
		network_init();
	}
	host.boot_started = true;
	host.engine_started = true;
	const bool glRan = renderSystem->IsOpenGLRunning();
	const bool more = common->InitIncremental(host.fake_argc, host.fake_argv);
	// the tools' commands join the engine's once the command system stands,
	// before any start-up line runs; a second registration is ignored
	AAS_AddCommands();
	RoQ_AddCommands();
	if (more) {
		// the GL programs the step that brought GL up left for later: one a
		// frame while the boot goes on, so that no frame compiles them all
		if (glRan) {
			renderSystem->BuildPendingPrograms(1);
		}
		if (!host.libretro_shared_context) {
			GlsmCtl(GLSM_CTL_STATE_UNBIND);
		}
		SendDuplicateFrame();
		return false;
	}
	host.first_boot = false;
	update_variables(false);
	gp_layout_set_bind(pending_layout);
	return true;
}

// A map is loaded, no map load is in progress and the session is not inside
// a map change.
static bool SessionSteady() {
	return session->IsMapLoaded() && session->GetMapLoadState() == 0 && !session->InsideMapChange();
}

static void EngineFrame() {
	const bool steady = SessionSteady();
	common->Frame();

	const unsigned renderer = renderSystem->StaticAllocCalls();
	memoryStats_t allocs, frees;
	Mem_GetFrameStats(allocs, frees);
	Mem_ClearFrameStats();
	const unsigned read = static_cast<unsigned>(fileSystem->GetReadCount());
	if (steady && SessionSteady()) {
		host.census_frames++;
		host.census_heap += static_cast<unsigned>(allocs.count);
		host.census_renderer += renderer - host.census_renderer_last;
		if (read > host.census_read_last) {
			host.census_read += read - host.census_read_last;
		}
	}
	host.census_renderer_last = renderer;
	host.census_read_last = read;
}

void retro_run(void) {
	if (host.engine_failed || !host.content_loaded) {
		SendDuplicateFrame();
		return;
	}
	const bool ran = GuardEngine([] {
		Core_AdvanceFrame();
		// an unchanged frame can only be spared where the frontend takes duplicates
		if (host.display.can_dupe) {
			gl_recorder_frame_begin(LibRetro_FrontendFramebuffer());
		}
		if (!host.libretro_shared_context) {
			GlsmCtl(GLSM_CTL_STATE_BIND);
		}
		if (host.first_boot && !BootStep()) {
			return;
		}
		bool updated = false;
		if (host.environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated) {
			update_variables(false);
		}
		renderSystem->BindDisplayScene(LibRetro_FrontendFramebuffer());
		EngineFrame();
		// the frontend takes the picture with its own GL state
		if (!host.libretro_shared_context) {
			GlsmCtl(GLSM_CTL_STATE_UNBIND);
		}
		LibRetro_PresentPicture(renderSystem->TakePicture());
		if (!host.first_boot) {
			audio_upload_frame();
		}
	});
	gl_recorder_run_end();
	if (!ran) {
		SendDuplicateFrame();
	}
}

// --------------------------------------------------------------- GL context

void context_reset() {
	if (host.engine_failed) {
		return;
	}
	GuardEngine([] {
		// the display output's names died with the old context
		gl_recorder_reset();
		renderSystem->ForgetDisplayOutput();
		if (!host.first_boot) {
			renderSystem->ReinitOpenGL();
			renderSystem->ResetPrimaryView();
			renderSystem->RegenerateWorld();
		}
		GlsmCtl(GLSM_CTL_STATE_CONTEXT_RESET);
		if (!host.libretro_shared_context) {
			GlsmCtl(GLSM_CTL_STATE_SETUP);
		}
	});
}

void context_destroy() {
	gl_recorder_reset();
	if (host.engine_failed || host.first_boot) {
		return;
	}
	if (!renderSystem->IsOpenGLRunning()) {
		return;
	}
	GuardEngine([] {
		renderSystem->FreeModelVertexCaches();
		renderSystem->FreeDerivedData();
	});
}

// ------------------------------------------------------------------ unload

void retro_unload_game(void) {
	// the image lives in the engine's heap, which the shutdown ends
	RetroStateRelease();
	if (!host.first_boot && !host.engine_failed) {
		const unsigned programs = renderSystem->ProgramCount();
		const unsigned misses = renderSystem->ProgramMisses();
		LibRetro_Log(RETRO_LOG_INFO, "tavro: gl programs %u, made on the draw path %u\n", programs, misses);
		LibRetro_Log(RETRO_LOG_INFO,
			"tavro: game frames %u, heap allocations %u, renderer allocations %u, file bytes read %u\n",
			host.census_frames, host.census_heap, host.census_renderer, host.census_read);
		const gl_recorder_stats_t &gl = gl_recorder_stats();
		LibRetro_Log(RETRO_LOG_INFO, "tavro: frames held %u, unchanged and sent as duplicates %u, held calls run early %u%s%s\n",
			gl.framesHeld, gl.duplicates, gl.runThroughs, gl.lastRunThrough ? ", the last by " : "",
			gl.lastRunThrough ? gl.lastRunThrough : "");
	}
	// an engine stopped in the middle of its boot is shut down too: its file
	// system's worker thread must not outlive the content
	// the content is closing already: an error while shutting down asks for nothing
	host.quit_requested = true;
	ShutdownEngine();
	FlushEngineLine();
	host.engine_failed = false;
	host.content_loaded = false;
	LibRetro_ResetInputQueues();
	LibRetro_ResetInputMapping();
	host.first_boot = true;
	initial_resolution_set = false;
	core_options_reset_refusals();
	host.audio_float_cb = nullptr;
	host.audio_output_float = false;
	host.quit_requested = false;
}
