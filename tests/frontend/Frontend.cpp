/*
 * Loads a libretro core and plays the frontend for it, keeping what the core does as records that
 * tests read. Open copies and loads the library, registers the callbacks and initialises the core;
 * LoadGame starts the content and makes the GL context if the core asked for one; Run then calls
 * the core frame by frame with timings. Meanwhile the callbacks append video, audio and log
 * entries, and Environment answers the core's questions from the options. Close does not unload
 * the content, so UnloadGame comes before it.
 */
#include "frontend/Frontend.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frontend/LocalVfs.h"
#include "support/EglContext.h"

namespace tavro_test {

// The callbacks are plain functions; they reach the one open frontend here.
static Frontend *current = nullptr;

// A steady clock does not jump when the system time is set, so differences between two readings
// stay usable as durations.
static int64_t MonotonicMicroseconds() {
	using namespace std::chrono;
	return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The CPU time of the calling thread: the core's own work and what the GL
// driver does on the core's thread, not the driver's worker threads.
static int64_t ThreadCpuMicroseconds() {
	timespec t{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
	return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The C functions handed to the core. libretro passes them no user pointer, hence the static one;
// those that need a frontend answer false, 0 or null, or do nothing, when none is open.
struct FrontendCallbacks {
	static bool Environment(unsigned cmd, void *data) { return current && current->Environment(cmd, data); }

	static void Log(enum retro_log_level level, const char *fmt, ...) {
		char text[8192];
		va_list args;
		va_start(args, fmt);
		// Cuts a message off at 8191 characters rather than overrun the buffer.
		vsnprintf(text, sizeof(text), fmt, args);
		va_end(args);
		if (!current) return;
		current->log.push_back(LogLine{static_cast<int>(level), text});
		if (current->options.echoLog) {
			static const char *const names[] = {"DEBUG", "INFO", "WARN", "ERROR"};
			// The mask keeps the index inside the four names whatever level the core passes.
			printf("[%s] %s", names[level & 3], text);
			fflush(stdout);
		}
	}

	static void Video(const void *data, unsigned width, unsigned height, size_t pitch) {
		if (!current) return;
		// DUPLICATE stands unless data says otherwise: a null pointer means that the core repeats
		// its last frame.
		VideoCall call{VideoCall::DUPLICATE, width, height, pitch, current->runs};
		// The marker for a hardware frame is a non-null pointer that must not be read, so it is
		// tested before data is taken as pixels.
		if (data == RETRO_HW_FRAME_BUFFER_VALID) {
			call.kind = VideoCall::HARDWARE;
			GLint framebuffer = 0, program = 0;
			// The bindings the core left are noted before ReadFramebuffer, which binds the
			// frontend's framebuffer itself.
			glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
			glGetIntegerv(GL_CURRENT_PROGRAM, &program);
			call.framebuffer = static_cast<unsigned>(framebuffer);
			call.program = static_cast<unsigned>(program);
			if (current->options.readFrames) current->ReadFramebuffer();
		} else if (data) {
			call.kind = VideoCall::SOFTWARE;
			current->frame.assign(static_cast<size_t>(width) * height * 4, 0);
			for (unsigned y = 0; y < height; y++) {
				// pitch is the distance between rows in bytes and can exceed width * 4; the copy
				// drops that padding and stores tight RGBA rows.
				const uint8_t *row = static_cast<const uint8_t *>(data) + y * pitch;
				for (unsigned x = 0; x < width; x++) {
					uint8_t *out = &current->frame[(static_cast<size_t>(y) * width + x) * 4];
					out[0] = row[x * 4 + 2];  // XRGB8888 is B, G, R, X in memory
					out[1] = row[x * 4 + 1];
					out[2] = row[x * 4 + 0];
					out[3] = 255;
				}
			}
			current->frameWidth = width;
			current->frameHeight = height;
			current->framesRead++;
		}
		current->video.push_back(call);
	}

	static size_t AudioBatch(const int16_t *data, size_t frames) {
		if (!current) return 0;
		// The record is made even when a sink takes the samples, so calls can be counted either
		// way.
		current->audioCalls.push_back(AudioCall{frames, false, current->runs});
		if (current->options.audioSink) {
			current->options.audioSink(data, frames);
		} else {
			// A frame is a left and a right sample, so frames * 2 values are copied.
			current->audio.insert(current->audio.end(), data, data + frames * 2);
		}
		// Reports the whole batch as taken, so the core has nothing to send again.
		return frames;
	}

	static size_t AudioFloat(const float *data, size_t frames) {
		if (!current) return 0;
		// Float audio is marked true here and is kept in audioFloat; the sink is not offered it.
		current->audioCalls.push_back(AudioCall{frames, true, current->runs});
		current->audioFloat.insert(current->audioFloat.end(), data, data + frames * 2);
		return frames;
	}

	static void AudioSample(int16_t left, int16_t right) {
		const int16_t frame[2] = {left, right};
		// Goes through the batch path, so a single sample shows up as a call of one frame.
		AudioBatch(frame, 1);
	}

	static void InputPoll() {
		if (!current) return;
		current->polls++;
		if (current->poll) current->poll();
	}

	static int16_t InputState(unsigned port, unsigned device, unsigned index, unsigned id) {
		return current && current->input ? current->input(port, device, index, id) : 0;
	}

	// Reads fbo at the time of the call, since a context reset makes a new framebuffer. Before
	// MakeContext and after FreeContext it is 0.
	static uintptr_t CurrentFramebuffer() { return current ? current->fbo : 0; }

	static retro_proc_address_t ProcAddress(const char *name) {
		if (!current || !current->gl) return nullptr;
		return reinterpret_cast<retro_proc_address_t>(current->gl->GetProcAddress(name));
	}

	static retro_time_t PerfTime() { return MonotonicMicroseconds(); }
	// Ticks are microseconds of the same clock as PerfTime, so a counter's total is in
	// microseconds too.
	static retro_perf_tick_t PerfCounter() { return static_cast<retro_perf_tick_t>(MonotonicMicroseconds()); }
	static uint64_t CpuFeatures() { return 0; }
	static void PerfLog() {}
	static void PerfRegister(retro_perf_counter *counter) { counter->registered = true; }
	static void PerfStart(retro_perf_counter *counter) { counter->start = PerfCounter(); }
	static void PerfStop(retro_perf_counter *counter) {
		counter->total += PerfCounter() - counter->start;
		counter->call_cnt++;
	}
};

// The frontend's own context: surfaceless, drawing into the frontend's
// framebuffer object.
class SurfacelessContext : public FrontendContext {
public:
	explicit SurfacelessContext(int glesMajor) : egl(16, 16, glesMajor) {}
	bool Ok() const { return egl.Ok(); }
	const std::string &Error() const { return egl.Error(); }
	void MakeCurrent() override { egl.MakeCurrent(); }
	void *GetProcAddress(const char *name) override { return egl.GetProcAddress(name); }

private:
	EglContext egl;
};

Frontend::Frontend(FrontendOptions opts) : options(std::move(opts)) {
}

Frontend::~Frontend() {
	Close();
}

// A private copy of the library: dlopen of the same path would hand back the
// instance already loaded, static state and all.
static std::string CopyLibrary(const std::string &path, std::string &error) {
	// mkdtemp writes the folder's final name over the X characters, so this has to be a writable
	// array.
	char dir[] = "/tmp/tavro_core_XXXXXX";
	if (!mkdtemp(dir)) {
		error = "mkdtemp failed";
		return std::string();
	}
	std::string copy = std::string(dir) + "/core.so";
	FILE *in = fopen(path.c_str(), "rb");
	FILE *out = in ? fopen(copy.c_str(), "wb") : nullptr;
	bool ok = in && out;
	char buffer[1 << 16];
	size_t n;
	while (ok && (n = fread(buffer, 1, sizeof(buffer), in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
	if (in) fclose(in);
	// Buffered bytes may reach the disk as late as fclose, so its result decides too whether the
	// copy is whole.
	if (out && fclose(out) != 0) ok = false;
	if (!ok) {
		error = "cannot copy " + path;
		unlink(copy.c_str());
		rmdir(dir);
		return std::string();
	}
	return copy;
}

static void RemoveCopy(const std::string &copy) {
	if (copy.empty()) return;
	// The file goes first, since rmdir removes only an empty folder. Cutting the path at its last
	// slash gives that folder.
	unlink(copy.c_str());
	rmdir(copy.substr(0, copy.rfind('/')).c_str());
}

bool Frontend::Open(const std::string &corePath) {
	// Opening again starts from a closed frontend, with a fresh copy and so with fresh static
	// state in the core.
	Close();
	libraryCopy = CopyLibrary(corePath, error);
	if (libraryCopy.empty()) return false;
	// RTLD_NOW makes an unresolved function fail here instead of in the middle of a run;
	// RTLD_LOCAL keeps the core's symbols from serving libraries loaded later.
	library = dlopen(libraryCopy.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!library) {
		error = dlerror();
		RemoveCopy(libraryCopy);
		libraryCopy.clear();
		return false;
	}
	struct Entry {
		const char *name;
		void **slot;
	};
	// Pairs a libretro entry point with its slot in core. The slots are reached as void pointers
	// so that one loop can fill them from dlsym.
	const Entry entries[] = {
		{"retro_set_environment", reinterpret_cast<void **>(&core.set_environment)},
		{"retro_set_video_refresh", reinterpret_cast<void **>(&core.set_video_refresh)},
		{"retro_set_audio_sample", reinterpret_cast<void **>(&core.set_audio_sample)},
		{"retro_set_audio_sample_batch", reinterpret_cast<void **>(&core.set_audio_sample_batch)},
		{"retro_set_input_poll", reinterpret_cast<void **>(&core.set_input_poll)},
		{"retro_set_input_state", reinterpret_cast<void **>(&core.set_input_state)},
		{"retro_init", reinterpret_cast<void **>(&core.init)},
		{"retro_deinit", reinterpret_cast<void **>(&core.deinit)},
		{"retro_api_version", reinterpret_cast<void **>(&core.api_version)},
		{"retro_get_system_info", reinterpret_cast<void **>(&core.get_system_info)},
		{"retro_get_system_av_info", reinterpret_cast<void **>(&core.get_system_av_info)},
		{"retro_set_controller_port_device", reinterpret_cast<void **>(&core.set_controller_port_device)},
		{"retro_reset", reinterpret_cast<void **>(&core.reset)},
		{"retro_run", reinterpret_cast<void **>(&core.run)},
		{"retro_serialize_size", reinterpret_cast<void **>(&core.serialize_size)},
		{"retro_serialize", reinterpret_cast<void **>(&core.serialize)},
		{"retro_unserialize", reinterpret_cast<void **>(&core.unserialize)},
		{"retro_load_game", reinterpret_cast<void **>(&core.load_game)},
		{"retro_unload_game", reinterpret_cast<void **>(&core.unload_game)},
		{"retro_get_region", reinterpret_cast<void **>(&core.get_region)},
	};
	for (const Entry &e : entries) {
		*e.slot = dlsym(library, e.name);
		if (!*e.slot) {
			error = std::string("the core lacks ") + e.name;
			Close();
			return false;
		}
	}
	// Set before the callbacks are registered, because a core may call the environment from within
	// set_environment or init; with current null it would be told false.
	current = this;
	core.set_environment(FrontendCallbacks::Environment);
	core.set_video_refresh(FrontendCallbacks::Video);
	core.set_audio_sample(FrontendCallbacks::AudioSample);
	core.set_audio_sample_batch(FrontendCallbacks::AudioBatch);
	core.set_input_poll(FrontendCallbacks::InputPoll);
	core.set_input_state(FrontendCallbacks::InputState);
	core.init();
	return true;
}

retro_environment_t Frontend::EnvironmentCallback() {
	return FrontendCallbacks::Environment;
}

void *Frontend::Symbol(const char *name) const {
	return library ? dlsym(library, name) : nullptr;
}

bool Frontend::LoadGame(const char *contentPath) {
	current = this;
	// Just the path is passed, with no data and size 0, so the core has to read the content
	// itself. A null contentPath starts the core without content.
	retro_game_info info = {contentPath, nullptr, 0, nullptr};
	if (!core.load_game(contentPath ? &info : nullptr)) return false;
	// Comes before MakeContext, which sizes the framebuffer from av.
	core.get_system_av_info(&av);
	// hwAccepted is set by the core's own request through Environment. With options.egl off the
	// request is still accepted, but no context is made.
	if (hwAccepted && options.egl) {
		if (!MakeContext()) return false;
		// The core may create GL objects in this call, so the context must be current and the
		// framebuffer complete by now.
		if (hw->context_reset) hw->context_reset();
	}
	return true;
}

void Frontend::Run(int frames) {
	current = this;
	for (int i = 0; i < frames; i++) {
		// Counted before the core runs, so the first frame's records carry run 1 and those made
		// earlier carry 0.
		runs++;
		// Another context may have been made current on this thread since the last frame.
		if (gl) gl->MakeCurrent();
		// Marks where this frame's log lines begin; the shutdown request looks for its error from
		// here on.
		runLogStart = log.size();
		// ReadFramebuffer adds its time to these during core.run, from within the video callback.
		readWall = readCpu = 0;
		const int64_t start = MonotonicMicroseconds(), startCpu = ThreadCpuMicroseconds();
		core.run();
		// the frontend's read-back of the frame is its own cost, not the core's
		runMicroseconds.push_back(MonotonicMicroseconds() - start - readWall);
		runCpuMicroseconds.push_back(ThreadCpuMicroseconds() - startCpu - readCpu);
		readMicroseconds.push_back(readWall);
	}
}

void Frontend::UnloadGame() {
	// With no library open the entry points are not usable, so the call does nothing.
	if (!library) return;
	current = this;
	core.unload_game();
}

void Frontend::Close() {
	if (library) {
		// The core may still log or use GL while it shuts down, so current is set and the context
		// is freed after deinit. The library goes last, as the core's functions are gone after
		// dlclose.
		current = this;
		core.deinit();
		FreeContext();
		dlclose(library);
		library = nullptr;
	}
	RemoveCopy(libraryCopy);
	libraryCopy.clear();
	// hw points at the core's own structure and must not outlive the library.
	hw = nullptr;
	hwAccepted = false;
	// A frontend that had nothing open leaves another one's place in current alone.
	if (current == this) current = nullptr;
}

void Frontend::DestroyContext() {
	current = this;
	// The core is told while its context still exists, so it can release its objects. hw is kept,
	// which lets ResetContext build a new context for the same request.
	if (hw && hw->context_destroy) hw->context_destroy();
	FreeContext();
}

void Frontend::ResetContext() {
	current = this;
	if (hwAccepted && options.egl && MakeContext() && hw->context_reset) hw->context_reset();
}

void Frontend::SetVariable(const std::string &key, const std::string &value) {
	options.variables[key] = value;
	// The core learns of the change when it next asks for GET_VARIABLE_UPDATE, which clears the
	// flag again.
	variablesUpdated = true;
}

bool Frontend::Logged(const std::string &text) const {
	for (const LogLine &line : log) {
		if (line.text.find(text) != std::string::npos) return true;
	}
	return false;
}

int Frontend::EnvCalls(unsigned cmd) const {
	// find instead of [] keeps the method const and adds no entry for a command that was not
	// called.
	auto it = envCalls.find(cmd);
	return it == envCalls.end() ? 0 : it->second;
}

// The frontend's framebuffer at the core's largest size: RGBA8 colour (the
// context is made only where GL ES offers it) or, for scRGB, half floats, with
// a packed depth and stencil buffer.
bool Frontend::MakeContext() {
	// Drops the objects of an earlier context, so a repeated reset does not leak them.
	FreeContext();
	fboWidth = av.geometry.max_width ? av.geometry.max_width : 640;
	fboHeight = av.geometry.max_height ? av.geometry.max_height : 480;
	if (options.context) {
		// A context from the options is borrowed: ownContext stays empty and FreeContext deletes
		// just the objects made in it.
		gl = options.context;
	} else {
		std::unique_ptr<SurfacelessContext> own(new SurfacelessContext(options.glesMajor));
		if (!own->Ok()) {
			error = own->Error();
			return false;
		}
		// The raw pointer stays valid over the move, since moving a unique_ptr does not move the
		// object it owns.
		gl = own.get();
		ownContext = std::move(own);
	}
	gl->MakeCurrent();
	const bool fp16 = pixelFormat == RETRO_PIXEL_FORMAT_SCRGB_FP16;
	glGenFramebuffers(1, &fbo);
	// The colour goes into a texture for scRGB when floatSurfaceTexture asks for it, and for the
	// 8-bit format when the context was passed in. Other cases, such as the frontend's own 8-bit
	// context, take a renderbuffer.
	if ((fp16 && options.floatSurfaceTexture) || (options.context && !fp16)) {
		glGenTextures(1, &fboTexture);
		glBindTexture(GL_TEXTURE_2D, fboTexture);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, fp16 ? GL_NEAREST : GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, fp16 ? GL_NEAREST : GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		glTexImage2D(GL_TEXTURE_2D, 0, fp16 ? GL_RGBA16F : GL_RGBA, static_cast<GLsizei>(fboWidth),
			static_cast<GLsizei>(fboHeight), 0, GL_RGBA, fp16 ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE, nullptr);
		glBindTexture(GL_TEXTURE_2D, 0);
	} else {
		glGenRenderbuffers(1, &fboColor);
		glBindRenderbuffer(GL_RENDERBUFFER, fboColor);
		glRenderbufferStorage(GL_RENDERBUFFER, fp16 ? GL_RGBA16F : GL_RGBA8_OES,
			static_cast<GLsizei>(fboWidth), static_cast<GLsizei>(fboHeight));
	}
	glGenRenderbuffers(1, &fboDepth);
	glBindRenderbuffer(GL_RENDERBUFFER, fboDepth);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, static_cast<GLsizei>(fboWidth),
		static_cast<GLsizei>(fboHeight));
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	// FreeContext zeroes the names, so a non-zero fboTexture means that the branch above made a
	// texture this time.
	if (fboTexture) {
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fboTexture, 0);
	} else {
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fboColor);
	}
	// One packed buffer serves both attachments. GL ES 2 has no combined depth and stencil
	// attachment point, so it is attached twice.
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fboDepth);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, fboDepth);
	if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
		error = "the frontend's framebuffer is incomplete";
		FreeContext();
		return false;
	}
	glViewport(0, 0, static_cast<GLsizei>(fboWidth), static_cast<GLsizei>(fboHeight));
	// New storage has undefined contents; clearing gives opaque black until the core draws.
	glClearColor(0, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
	return true;
}

void Frontend::FreeContext() {
	// A null gl means that nothing was made or that it is freed already, so repeated calls do no
	// harm.
	if (!gl) return;
	// The deletions act on whichever context is current, so it has to be this one.
	gl->MakeCurrent();
	if (fbo) glDeleteFramebuffers(1, &fbo);
	if (fboColor) glDeleteRenderbuffers(1, &fboColor);
	if (fboDepth) glDeleteRenderbuffers(1, &fboDepth);
	if (fboTexture) glDeleteTextures(1, &fboTexture);
	fbo = fboColor = fboDepth = fboTexture = 0;
	// Let go of before the owned context is destroyed, so gl does not dangle.
	gl = nullptr;
	ownContext.reset();
}

void Frontend::ForgetRecords() {
	video.clear();
	audioCalls.clear();
	audio.clear();
	audioFloat.clear();
	log.clear();
	// An index into the log just emptied; an old value would skip the lines logged next.
	runLogStart = 0;
	runMicroseconds.clear();
	runCpuMicroseconds.clear();
	readMicroseconds.clear();
}

bool Frontend::ReadFramebuffer() {
	if (!gl || !fbo) return false;
	// Reads the size the core shows now, which can be smaller than the framebuffer made for its
	// largest size. The region starts at the bottom left.
	const unsigned width = av.geometry.base_width ? av.geometry.base_width : fboWidth;
	const unsigned height = av.geometry.base_height ? av.geometry.base_height : fboHeight;
	const int64_t start = MonotonicMicroseconds(), startCpu = ThreadCpuMicroseconds();
	// The scratch buffers are members, so their memory is reused from frame to frame.
	std::vector<uint8_t> &pixels = readScratch;
	pixels.resize(static_cast<size_t>(width) * height * 4);
	glBindFramebuffer(GL_FRAMEBUFFER, fbo);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
		pixels.data());
	// GL rows run from the bottom; the record runs from the top
	frame.resize(pixels.size());
	const size_t rowBytes = static_cast<size_t>(width) * 4;
	for (unsigned y = 0; y < height; y++) {
		// For a height of 480, row 0 of the record comes from row 479 of the GL image.
		memcpy(&frame[y * rowBytes], &pixels[(height - 1 - y) * rowBytes], rowBytes);
	}
	if (pixelFormat == RETRO_PIXEL_FORMAT_SCRGB_FP16) {
		std::vector<float> &floats = readScratchFloat;
		floats.resize(static_cast<size_t>(width) * height * 4);
		// scRGB holds values outside 0 to 1, which bytes cannot express, so the floats are kept
		// beside them.
		glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_FLOAT, floats.data());
		frameFloat.resize(floats.size());
		const size_t rowFloats = static_cast<size_t>(width) * 4;
		for (unsigned y = 0; y < height; y++) {
			memcpy(&frameFloat[y * rowFloats], &floats[(height - 1 - y) * rowFloats], rowFloats * sizeof(float));
		}
	}
	frameWidth = width;
	frameHeight = height;
	framesRead++;
	// Added up rather than set, because the core can present more than once in a run; Run
	// subtracts the sum.
	readWall += MonotonicMicroseconds() - start;
	readCpu += ThreadCpuMicroseconds() - startCpu;
	return true;
}

// The HDR extension records: a 160-byte display info holding the 88-byte
// output info at offset 32.
static void FillHdrOutput(const HdrReport &r, uint8_t *o) {
	// Copied byte by byte, as o need not be aligned for the fields' types. Bytes not written here,
	// such as 24 to 27, keep what the caller had in them.
	memcpy(o + 8, &r.enabled, 4);
	memcpy(o + 12, &r.flags, 4);
	memcpy(o + 16, &r.paperWhite, 4);
	memcpy(o + 20, &r.peak, 4);
	memcpy(o + 28, &r.gamutMode, 4);
	o[48] = r.passThrough;
}

static std::string Text(const char *text) {
	// Building a std::string from a null pointer is undefined, and cores may leave descriptions
	// and labels null.
	return text ? text : "";
}

// Option definitions give the defaults GET_VARIABLE answers when the test set
// no value: version 2 and 1 tables, or "Description; first|second" variables.
template <typename Definition>
static void TakeDefinitions(const Definition *defs, std::map<std::string, std::string> &defaults,
	std::vector<OptionDefinition> &out) {
	out.clear();
	// A null key ends the table, and a null table gives an empty list.
	for (; defs && defs->key; defs++) {
		// Without a stated default the first value of the list counts as the default.
		const char *value = defs->default_value ? defs->default_value : defs->values[0].value;
		if (value) defaults[defs->key] = value;
		OptionDefinition def{defs->key, Text(defs->desc), Text(defs->info), Text(value), {}};
		for (int i = 0; i < RETRO_NUM_CORE_OPTION_VALUES_MAX && defs->values[i].value; i++) {
			def.values.emplace_back(defs->values[i].value, Text(defs->values[i].label));
		}
		out.push_back(def);
	}
}

bool Frontend::Environment(unsigned cmd, void *data) {
	// Counted before it is answered, so refused and unknown commands show in EnvCalls too.
	envCalls[cmd]++;
	switch (cmd) {
	case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
		// A negative logInterfaceAnswers sets no limit. With 1, the first request gets the
		// interface and the second is refused.
		if (!options.logInterface || (options.logInterfaceAnswers >= 0 && logAnswers >= options.logInterfaceAnswers)) {
			return false;
		}
		logAnswers++;
		static_cast<retro_log_callback *>(data)->log = FrontendCallbacks::Log;
		return true;
	case RETRO_ENVIRONMENT_GET_PERF_INTERFACE: {
		if (!options.perfInterface) return false;
		retro_perf_callback *perf = static_cast<retro_perf_callback *>(data);
		perf->get_time_usec = FrontendCallbacks::PerfTime;
		perf->get_cpu_features = FrontendCallbacks::CpuFeatures;
		perf->get_perf_counter = FrontendCallbacks::PerfCounter;
		perf->perf_register = FrontendCallbacks::PerfRegister;
		perf->perf_start = FrontendCallbacks::PerfStart;
		perf->perf_stop = FrontendCallbacks::PerfStop;
		perf->perf_log = FrontendCallbacks::PerfLog;
		return true;
	}
	case RETRO_ENVIRONMENT_GET_VFS_INTERFACE: {
		retro_vfs_interface_info *info = static_cast<retro_vfs_interface_info *>(data);
		// A vfsVersion of 0 offers no interface; otherwise the core is refused if it needs a newer
		// one than the options offer.
		if (!options.vfsVersion || info->required_interface_version > options.vfsVersion) return false;
		info->iface = LocalVfsInterface(&vfsCalls);
		return true;
	}
	case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO: {
		const retro_controller_info *ports = static_cast<const retro_controller_info *>(data);
		// Keeps the controller types of the first port.
		controllers.assign(ports[0].types, ports[0].types + ports[0].num_types);
		return true;
	}
	case RETRO_ENVIRONMENT_GET_INPUT_BITMASKS:
		return options.inputBitmasks;
	case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
		if (!options.keyboardCallback) return false;
		keyboard = static_cast<const retro_keyboard_callback *>(data)->callback;
		return true;
	case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: {
		const int format = *static_cast<const int *>(data);
		// Noted before the check, so tests also see the formats that were refused.
		pixelFormatRequests.push_back(format);
		if (!options.pixelFormats.count(format)) return false;
		pixelFormat = format;
		return true;
	}
	case RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS:
		serializationQuirks = *static_cast<const uint64_t *>(data);
		return true;
	case RETRO_ENVIRONMENT_SET_HW_RENDER: {
		retro_hw_render_callback *request = static_cast<retro_hw_render_callback *>(data);
		const bool gles = request->context_type == RETRO_HW_CONTEXT_OPENGLES2 ||
			request->context_type == RETRO_HW_CONTEXT_OPENGLES3 ||
			request->context_type == RETRO_HW_CONTEXT_OPENGLES_VERSION;
		if (!options.hwRender || !gles) return false;
		// Fills in the core's own structure and keeps a pointer to it, so the core has to keep
		// that structure alive while hw is in use.
		request->get_current_framebuffer = FrontendCallbacks::CurrentFramebuffer;
		request->get_proc_address = FrontendCallbacks::ProcAddress;
		hw = request;
		hwAccepted = true;
		return true;
	}
	case RETRO_ENVIRONMENT_SET_HW_SHARED_CONTEXT:
		return options.sharedContext;
	case RETRO_ENVIRONMENT_GET_CAN_DUPE:
		*static_cast<bool *>(data) = options.canDupe;
		return true;
	case RETRO_ENVIRONMENT_GET_AUDIO_FLOAT_CALLBACK:
		if (!options.floatAudio) return false;
		*static_cast<retro_audio_sample_batch_float_t *>(data) = FrontendCallbacks::AudioFloat;
		return true;
	case RETRO_ENVIRONMENT_GET_AUDIO_DEVICE_RATE:
		if (!options.audioDeviceRate) return false;
		*static_cast<unsigned *>(data) = options.audioDeviceRate;
		return true;
	case RETRO_ENVIRONMENT_GET_TARGET_REFRESH_RATE:
		if (options.refreshRate <= 0) return false;
		*static_cast<float *>(data) = options.refreshRate;
		return true;
	case RETRO_ENVIRONMENT_GET_VARIABLE: {
		retro_variable *var = static_cast<retro_variable *>(data);
		// Stays null for a key that has neither a set value nor a default, and the answer is then
		// false.
		var->value = nullptr;
		auto set = options.variables.find(var->key);
		if (set != options.variables.end()) {
			// The pointer leads into the stored string, so it holds until that option is set
			// again.
			var->value = set->second.c_str();
		} else if (auto def = optionDefaults.find(var->key); def != optionDefaults.end()) {
			var->value = def->second.c_str();
		}
		return var->value != nullptr;
	}
	case RETRO_ENVIRONMENT_SET_VARIABLES:
		optionDefinitions.clear();
		for (const retro_variable *var = static_cast<const retro_variable *>(data); var->key; var++) {
			// "Description; first|second|..."
			std::string text = var->value ? var->value : "";
			const size_t semicolon = text.find("; ");
			// For "Speed; slow|fast" the semicolon is at 5 and the values start at 7, so the
			// default is "slow". Without "; " the whole text is taken as values.
			const size_t start = semicolon == std::string::npos ? 0 : semicolon + 2;
			optionDefaults[var->key] = text.substr(start, text.find('|', start) - start);
			OptionDefinition def{var->key, semicolon == std::string::npos ? "" : text.substr(0, semicolon), "",
				optionDefaults[var->key], {}};
			// The end position itself is included, so "a|" gives "a" and an empty value. After the
			// last value at becomes size + 1, which ends the loop.
			for (size_t at = start; at <= text.size();) {
				const size_t bar = std::min(text.find('|', at), text.size());
				def.values.emplace_back(text.substr(at, bar - at), "");
				at = bar + 1;
			}
			optionDefinitions.push_back(def);
		}
		return true;
	case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
		*static_cast<bool *>(data) = variablesUpdated;
		// One change is reported once; the next question gets false until SetVariable is called
		// again.
		variablesUpdated = false;
		return true;
	case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
		if (!options.coreOptionsVersion) return false;
		*static_cast<unsigned *>(data) = options.coreOptionsVersion;
		return true;
	case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_INTL:
		if (!options.acceptCoreOptions || options.coreOptionsVersion < 1) return false;
		// Takes the us table; a translated one is not looked at.
		TakeDefinitions(static_cast<const retro_core_options_intl *>(data)->us, optionDefaults, optionDefinitions);
		return true;
	case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL: {
		if (!options.acceptCoreOptions || options.coreOptionsVersion < 2) return false;
		const retro_core_options_v2 *us = static_cast<const retro_core_options_v2_intl *>(data)->us;
		TakeDefinitions(us ? us->definitions : nullptr, optionDefaults, optionDefinitions);
		return true;
	}
	case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY:
		return options.acceptCoreOptions;
	case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_UPDATE_DISPLAY_CALLBACK:
		if (!options.acceptCoreOptions) return false;
		// Null data takes the callback away.
		displayCallback = data ? static_cast<const retro_core_options_update_display_callback *>(data)->callback : nullptr;
		return true;
	case RETRO_ENVIRONMENT_SET_VARIABLE:
		if (!data) return true;  // asks whether the call is known
		// A value set by the core itself does not raise variablesUpdated, so it is not reported
		// back as a change.
		if (const retro_variable *var = static_cast<const retro_variable *>(data); var->key && var->value) {
			options.variables[var->key] = var->value;
		}
		return true;
	case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
		if (options.saveDirectory.empty()) return false;
		*static_cast<const char **>(data) = options.saveDirectory.c_str();
		return true;
	case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
		if (options.systemDirectory.empty()) return false;
		*static_cast<const char **>(data) = options.systemDirectory.c_str();
		return true;
	case RETRO_ENVIRONMENT_GET_LANGUAGE:
		*static_cast<unsigned *>(data) = 0;  // English
		return true;
	case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
		return true;
	case 0x10066: {
		if (!options.hdr.displayInfo) return false;
		uint8_t *d = static_cast<uint8_t *>(data);
		FillHdrOutput(options.hdr, d + 32);
		memcpy(d + 120, &options.hdr.displayMax, 4);
		memcpy(d + 132, options.hdr.prims, 16);
		// The field is four bytes wide, so the bool is widened to an int before copying.
		const int32_t valid = options.hdr.primsValid ? 1 : 0;
		memcpy(d + 156, &valid, 4);
		return true;
	}
	case 0x10065:
		if (!options.hdr.outputInfo) return false;
		FillHdrOutput(options.hdr, static_cast<uint8_t *>(data));
		return true;
	case RETRO_ENVIRONMENT_SHUTDOWN:
		shutdownRequests++;
		// Keeps the first error logged since the current run began, or since the log's start
		// before a first run. Once shutdownError is filled, later requests leave it alone.
		for (size_t i = runLogStart; i < log.size() && shutdownError.empty(); i++) {
			if (log[i].level == RETRO_LOG_ERROR) shutdownError = log[i].text;
		}
		// Only the answer goes back to the core; Run goes on with the frames it was asked for.
		return options.acceptShutdown;
	default:
		return false;
	}
}

}  // namespace tavro_test
