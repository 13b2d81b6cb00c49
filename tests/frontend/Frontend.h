// A libretro frontend for tests and for the main command: it loads a core with
// dlopen (a private copy each time, so every instance starts with fresh static
// state), answers the environment calls a core makes, each scriptable to
// accept or refuse, gives the core an OpenGL ES context on Mesa's surfaceless
// EGL with a framebuffer object to draw into, and records every video, audio,
// log and environment call.
//
//   tavro_test::Frontend fe;
//   ASSERT_TRUE(fe.Open(corePath)) << fe.Error();
//   ASSERT_TRUE(fe.LoadGame(contentPath));
//   fe.Run(20);
//   EXPECT_TRUE(fe.Logged("[tavro] renderer: ES2"));
#pragma once

#include <libretro.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavro_test {

class EglContext;

// A GL ES context the frontend draws in other than its own surfaceless one:
// a window's, made current before each retro_run.
class FrontendContext {
public:
	virtual ~FrontendContext() = default;
	virtual void MakeCurrent() = 0;
	// Null for names the context lacks.
	virtual void *GetProcAddress(const char *name) = 0;
};

// The core's entry points.
struct CoreApi {
	void (*set_environment)(retro_environment_t);
	void (*set_video_refresh)(retro_video_refresh_t);
	void (*set_audio_sample)(retro_audio_sample_t);
	void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
	void (*set_input_poll)(retro_input_poll_t);
	void (*set_input_state)(retro_input_state_t);
	void (*init)(void);
	void (*deinit)(void);
	unsigned (*api_version)(void);
	void (*get_system_info)(retro_system_info *);
	void (*get_system_av_info)(retro_system_av_info *);
	void (*set_controller_port_device)(unsigned, unsigned);
	void (*reset)(void);
	void (*run)(void);
	size_t (*serialize_size)(void);
	bool (*serialize)(void *, size_t);
	bool (*unserialize)(const void *, size_t);
	bool (*load_game)(const retro_game_info *);
	void (*unload_game)(void);
	unsigned (*get_region)(void);
};

// How the frontend answers; the defaults are those of a plain OpenGL ES
// frontend without this core's extensions.
// What the frontend reports through its HDR extension calls.
struct HdrReport {
	bool displayInfo = false;  // answers GET_HDR_DISPLAY_INFO (0x10066)
	bool outputInfo = false;   // answers GET_HDR_OUTPUT_INFO (0x10065)
	int enabled = 1;
	uint32_t flags = 0;
	float paperWhite = 200, peak = 1000;
	int gamutMode = 0;
	uint8_t passThrough = 1;
	bool primsValid = false;
	uint16_t prims[8] = {};  // chromaticities in 1/10000
	float displayMax = 0;
};

struct FrontendOptions {
	std::set<int> pixelFormats = {RETRO_PIXEL_FORMAT_XRGB8888};  // SET_PIXEL_FORMAT accepts these
	bool hwRender = true;            // SET_HW_RENDER with an OpenGL ES context type
	bool egl = true;                 // make a real context for an accepted request
	int glesMajor = 2;
	bool logInterface = true;
	int logInterfaceAnswers = -1;    // GET_LOG_INTERFACE answered this often (-1: always)
	bool perfInterface = true;
	unsigned coreOptionsVersion = 2; // 0 refuses GET_CORE_OPTIONS_VERSION
	bool acceptCoreOptions = true;
	std::map<std::string, std::string> variables;  // GET_VARIABLE; option defaults otherwise
	unsigned vfsVersion = 0;         // 0 refuses GET_VFS_INTERFACE; 1 to 3 offer a local one
	bool sharedContext = false;
	bool canDupe = true;             // GET_CAN_DUPE: a null frame repeats the last, as real frontends answer
	bool inputBitmasks = true;
	bool keyboardCallback = true;    // SET_KEYBOARD_CALLBACK accepted
	float refreshRate = 0;           // GET_TARGET_REFRESH_RATE; 0 refuses
	unsigned audioDeviceRate = 0;    // GET_AUDIO_DEVICE_RATE; 0 refuses
	bool floatAudio = false;         // GET_AUDIO_FLOAT_CALLBACK
	bool acceptShutdown = true;
	std::string saveDirectory;       // empty refuses GET_SAVE_DIRECTORY
	std::string systemDirectory;     // empty refuses GET_SYSTEM_DIRECTORY
	bool echoLog = false;            // also print log lines to standard output
	bool readFrames = true;          // read every presented frame back
	HdrReport hdr;
	bool floatSurfaceTexture = true; // with format 5, the float surface is a texture (else a renderbuffer)
	// A context to draw in instead of a surfaceless one of the frontend's own;
	// the framebuffer's colour is then a texture (ColorTexture) that a window
	// can show. Owned by the caller.
	FrontendContext *context = nullptr;
	// Takes each retro_run's 16-bit audio instead of `audio` keeping it.
	std::function<void(const int16_t *stereo, size_t frames)> audioSink;
};

struct LogLine {
	int level;
	std::string text;
};

// One video call: the data pointer's kind, the size and pitch, the
// retro_run it came in (1 for the first) and, for a hardware frame, the
// framebuffer and program the core left bound for the frontend.
struct VideoCall {
	enum Kind { DUPLICATE, HARDWARE, SOFTWARE } kind;
	unsigned width, height;
	size_t pitch;
	int run;
	unsigned framebuffer = 0, program = 0;
};

struct AudioCall {
	size_t frames;
	bool isFloat;
	int run;
};

// One core option as the core published it (its English table).
struct OptionDefinition {
	std::string key, label, info, defaultValue;
	std::vector<std::pair<std::string, std::string>> values;  // value and its label ("" when none)
};

class Frontend {
public:
	explicit Frontend(FrontendOptions options = FrontendOptions());
	~Frontend();
	Frontend(const Frontend &) = delete;
	Frontend &operator=(const Frontend &) = delete;

	// Loads a private copy of the core, hands it the callbacks, then
	// retro_set_environment and retro_init. False with Error() on failure.
	bool Open(const std::string &corePath);
	// retro_load_game with the path (nullptr: a null content record); on
	// success makes the context and calls the core's context_reset.
	bool LoadGame(const char *contentPath);
	// One retro_run per frame, timed.
	void Run(int frames = 1);
	void UnloadGame();
	// retro_deinit and dlclose.
	void Close();
	// The context goes away and comes back, as when a window is rebuilt.
	void DestroyContext();
	void ResetContext();
	// Changes an option as a user would; the next GET_VARIABLE_UPDATE says so.
	void SetVariable(const std::string &key, const std::string &value);

	const CoreApi &Core() const { return core; }
	// The environment callback the frontend hands the core.
	static retro_environment_t EnvironmentCallback();
	// An exported symbol of the loaded core, or null.
	void *Symbol(const char *name) const;
	const std::string &Error() const { return error; }
	FrontendOptions &Options() { return options; }

	// True when a log line contains the text.
	bool Logged(const std::string &text) const;
	int EnvCalls(unsigned cmd) const;

	// Input: answered by `input` (zero without one); `polls` counts input
	// polls, each of which calls `poll` first when it is set.
	std::function<int16_t(unsigned port, unsigned device, unsigned index, unsigned id)> input;
	std::function<void()> poll;
	unsigned polls = 0;
	// The core's keyboard callback, once it gave one and it was accepted;
	// Type calls it (nothing without one).
	retro_keyboard_event_t keyboard = nullptr;
	void Type(bool down, unsigned code, uint32_t character, uint16_t modifiers) const {
		if (keyboard) keyboard(down, code, character, modifiers);
	}

	std::vector<LogLine> log;
	std::vector<VideoCall> video;
	std::vector<AudioCall> audioCalls;
	std::vector<int16_t> audio;      // every 16-bit sample, interleaved stereo
	std::vector<float> audioFloat;   // every float sample
	std::map<unsigned, int> envCalls;
	std::vector<int> pixelFormatRequests;
	int pixelFormat = RETRO_PIXEL_FORMAT_0RGB1555;  // the last accepted
	int shutdownRequests = 0;
	// The first error the core logged in the frame in which it asked to shut
	// down; empty when it asked without one, as a console quit does.
	std::string shutdownError;
	int vfsCalls = 0;  // calls into the offered VFS
	std::vector<retro_controller_description> controllers;  // port 0's devices
	std::map<std::string, std::string> optionDefaults;      // from the core's definitions
	std::vector<OptionDefinition> optionDefinitions;        // in the core's order
	uint64_t serializationQuirks = 0;
	retro_system_av_info av = {};
	retro_hw_render_callback *hw = nullptr;  // the core's record, once accepted
	bool hwAccepted = false;

	// The last frame read back: RGBA bytes, top row first; on the FP16 scRGB
	// surface also as floats.
	std::vector<uint8_t> frame;
	std::vector<float> frameFloat;
	unsigned frameWidth = 0, frameHeight = 0;
	int framesRead = 0;
	// Reads the framebuffer as it is now into `frame`.
	bool ReadFramebuffer();
	// The framebuffer's colour texture (0 when it is a renderbuffer) and size.
	unsigned ColorTexture() const { return fboTexture; }
	unsigned FramebufferWidth() const { return fboWidth; }
	unsigned FramebufferHeight() const { return fboHeight; }
	// Drops the records of the calls so far (video, audio, log, timings), as a
	// frontend that runs for hours does; the counters go on.
	void ForgetRecords();

	// Each retro_run: its wall time and its thread's CPU time without the
	// frontend's read-back of the frame, and the read-back's wall time (which
	// waits for the GPU to finish the frame).
	std::vector<int64_t> runMicroseconds;
	std::vector<int64_t> runCpuMicroseconds;
	std::vector<int64_t> readMicroseconds;
	int runs = 0;

private:
	friend struct FrontendCallbacks;
	bool Environment(unsigned cmd, void *data);
	bool MakeContext();
	void FreeContext();

	FrontendOptions options;
	CoreApi core = {};
	void *library = nullptr;
	std::string libraryCopy;
	std::string error;
	std::unique_ptr<FrontendContext> ownContext;
	FrontendContext *gl = nullptr;  // the context in use: ownContext or the options' one
	unsigned fbo = 0, fboColor = 0, fboDepth = 0, fboTexture = 0;
	unsigned fboWidth = 0, fboHeight = 0;
	int logAnswers = 0;
	size_t runLogStart = 0;  // the first log line of the current retro_run
	// read-backs reuse their buffers; their time within the current retro_run
	std::vector<uint8_t> readScratch;
	std::vector<float> readScratchFloat;
	int64_t readWall = 0, readCpu = 0;
	bool variablesUpdated = false;
	retro_core_options_update_display_callback_t displayCallback = nullptr;
};

// Files the main command writes.
bool WritePng(const std::string &path, const std::vector<uint8_t> &rgba, unsigned width, unsigned height);
bool WriteWav(const std::string &path, const std::vector<int16_t> &stereo, unsigned rate);
// Reads a PNG as WritePng writes them (8-bit RGB, unfiltered rows) into RGBA bytes.
bool ReadPng(const std::string &path, std::vector<uint8_t> &rgba, unsigned &width, unsigned &height);
// The options page (docs/options.md) from a core's definitions.
std::string OptionsPage(const std::vector<OptionDefinition> &options);

}  // namespace tavro_test
