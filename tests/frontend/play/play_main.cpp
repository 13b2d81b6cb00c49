// The test frontend's play mode: the core in a window, played.
//
//   tavro_play --core tavro_libretro.so --content root/base/pak000.pk4 --out out/play
//       [--set key=value]... [--window WxH] [--fullscreen]
//
// The window has an OpenGL ES 2 context through EGL; the keyboard, the mouse
// (its relative motion turns the view) and a game controller reach the core
// as its keyboard, mouse and RetroPad, the controller port set to the core's
// "Gamepad Modern"; the keys, with the text SDL types for each, also reach
// it through its keyboard callback, in the order they came. The sound goes to
// the sound server. A few keys are the
// frontend's own (Keys below). The core's log goes to log.txt in the output
// folder, which also holds the frontend's save and system folders and the
// state that F6 saves. The key list is keys.txt beside this file, which
// scripts/play --help prints too. The exit status is 1 when the core stopped on an
// error or could not start, 2 for wrong arguments.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/CommandLine.h"
#include "frontend/Frontend.h"
#include "frontend/play/PlayDevices.h"
#include "frontend/play/PlayKeys.h"
#include "frontend/play/PlayWindow.h"

using tavro_play::PlayDevices;
using tavro_play::PlayWindow;
using tavro_test::Frontend;
using tavro_test::FrontendOptions;

namespace {

int Usage(FILE *to) {
	fprintf(to,
		"usage: tavro_play --core FILE --content FILE|DIR --out DIR [--set KEY=VALUE]... [--window WxH] "
		"[--fullscreen]\n\n%s",
		KEYS);
	return 2;
}

int Refuse(const std::string &why) {
	fprintf(stderr, "tavro_play: %s\n", why.c_str());
	return Usage(stderr);
}

// "1280x720" as two positive numbers.
bool WindowSize(const std::string &text, int &width, int &height) {
	const size_t x = text.find('x');
	return x != std::string::npos && tavro_test::PositiveNumber(text.substr(0, x).c_str(), width) &&
		tavro_test::PositiveNumber(text.substr(x + 1).c_str(), height) && width <= 16384 && height <= 16384;
}

// The frontend's own save state, in one file beside the log.
class QuickState {
public:
	explicit QuickState(std::string path) : path(std::move(path)) {}

	void Save(Frontend &fe) const {
		std::vector<uint8_t> bytes(fe.Core().serialize_size());
		if (bytes.empty() || !fe.Core().serialize(bytes.data(), bytes.size())) {
			fprintf(stderr, "play: the core has no state to save yet\n");
			return;
		}
		std::ofstream out(path, std::ios::binary);
		out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
		out.close();
		fprintf(stderr, out ? "play: state saved to %s (%zu bytes)\n" : "play: cannot write the state to %s (%zu bytes)\n",
			path.c_str(), bytes.size());
	}

	void Load(Frontend &fe) const {
		std::ifstream in(path, std::ios::binary);
		const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		if (bytes.empty()) {
			fprintf(stderr, "play: no state saved in %s yet (F6 saves one)\n", path.c_str());
			return;
		}
		const bool ok = fe.Core().unserialize(bytes.data(), bytes.size());
		fprintf(stderr, ok ? "play: state loaded from %s\n" : "play: the core refused the state in %s (see log.txt)\n",
			path.c_str());
	}

private:
	std::string path;
};

// The sound, queued to the sound server's device as the frames make it.
class Sound {
public:
	~Sound() {
		if (device) SDL_CloseAudioDevice(device);
	}

	void Open(int rate) {
		SDL_AudioSpec want = {}, have = {};
		want.freq = rate;
		want.format = AUDIO_S16SYS;
		want.channels = 2;
		want.samples = 1024;
		device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
		if (!device) {
			fprintf(stderr, "play: no sound: %s\n", SDL_GetError());
			return;
		}
		bytesPerSecond = unsigned(rate) * 4;
		SDL_PauseAudioDevice(device, 0);
		fprintf(stderr, "play: sound through %s at %d Hz\n", SDL_GetCurrentAudioDriver(), rate);
	}

	// A frame's samples; those of a frame that comes while a quarter of a
	// second is still queued are dropped, so the sound does not fall behind.
	void Queue(const int16_t *stereo, size_t frames) {
		if (!device || SDL_GetQueuedAudioSize(device) > bytesPerSecond / 4) return;
		SDL_QueueAudio(device, stereo, Uint32(frames * 4));
	}

private:
	SDL_AudioDeviceID device = 0;
	unsigned bytesPerSecond = 0;
};

}  // namespace

int main(int argc, char **argv) {
	std::string core, content, out;
	int width = 1280, height = 720;
	bool fullscreen = false;
	FrontendOptions options;
	for (int i = 1; i < argc; i++) {
		const std::string arg = argv[i];
		const bool takesValue = arg == "--core" || arg == "--content" || arg == "--out" || arg == "--set" ||
			arg == "--window";
		if (takesValue && i + 1 >= argc) return Refuse(arg + " needs a value");
		if (arg == "--help" || arg == "-h") {
			Usage(stdout);
			return 0;
		} else if (arg == "--core") {
			core = argv[++i];
		} else if (arg == "--content") {
			content = argv[++i];
		} else if (arg == "--out") {
			out = argv[++i];
		} else if (arg == "--set") {
			const std::string kv = argv[++i];
			const size_t eq = kv.find('=');
			if (eq == std::string::npos || eq == 0) return Refuse("--set needs KEY=VALUE, not '" + kv + "'");
			options.variables[kv.substr(0, eq)] = kv.substr(eq + 1);
		} else if (arg == "--window") {
			if (!WindowSize(argv[++i], width, height)) {
				return Refuse(std::string("--window needs WIDTHxHEIGHT, not '") + argv[i] + "'");
			}
		} else if (arg == "--fullscreen") {
			fullscreen = true;
		} else {
			return Refuse("unknown argument: " + arg);
		}
	}
	if (core.empty() || content.empty() || out.empty()) return Refuse("--core, --content and --out are needed");
	std::vector<tavro_test::OptionDefinition> defined;
	if (!tavro_test::CoreOptions("tavro_play", core, defined)) return 1;
	if (!tavro_test::KnownKeys("tavro_play", options, defined)) return 2;
	content = tavro_test::ContentPath(content);

	// the core's log goes to the log file; the terminal keeps the frontend's
	// own messages
	const std::string logPath = tavro_test::LogIntoOutputFolder("tavro_play", out, options);
	if (logPath.empty()) return 1;

	if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
		fprintf(stderr, "tavro_play: SDL cannot start: %s\n", SDL_GetError());
		return 1;
	}
	int status = 0;
	{
		PlayWindow window;
		std::string error;
		if (!window.Open("tavro", width, height, error)) {
			fprintf(stderr, "tavro_play: %s\n", error.c_str());
			SDL_Quit();
			return 1;
		}
		if (fullscreen) window.ToggleFullscreen();
		SDL_StartTextInput();  // the text each key types, for the keyboard callback
		Sound sound;
		PlayDevices devices;
		options.context = &window;
		options.readFrames = false;
		options.audioSink = [&sound](const int16_t *stereo, size_t frames) { sound.Queue(stereo, frames); };
		Frontend fe(options);
		fe.poll = [&devices] { devices.Poll(); };
		fe.input = [&devices](unsigned port, unsigned device, unsigned index, unsigned id) {
			return devices.State().Query(port, device, index, id);
		};
		if (!fe.Open(core)) {
			fprintf(stderr, "tavro_play: %s\n", fe.Error().c_str());
			SDL_Quit();
			return 1;
		}
		fe.Core().set_controller_port_device(0, RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_ANALOG, 2));
		if (!fe.LoadGame(content.c_str())) {
			fprintf(stderr, "tavro_play: the core refused %s (see %s)%s%s\n", content.c_str(), logPath.c_str(),
				fe.Error().empty() ? "" : ": ", fe.Error().c_str());
			SDL_Quit();
			return 1;
		}
		sound.Open(fe.av.timing.sample_rate > 0 ? int(fe.av.timing.sample_rate) : 44100);
		fprintf(stderr, "play: %s in a %dx%d window; the core's log goes to %s\n%s", content.c_str(), width, height,
			logPath.c_str(), KEYS);
		const QuickState quick(out + "/quick.state");

		bool grab = true, running = true;
		const double fps = fe.av.timing.fps > 1 ? fe.av.timing.fps : 60.0;
		const Uint64 ticksPerFrame = Uint64(double(SDL_GetPerformanceFrequency()) / fps);
		Uint64 due = SDL_GetPerformanceCounter();
		while (running) {
			SDL_Event event;
			while (SDL_PollEvent(&event)) {
				if (event.type == SDL_QUIT) {
					running = false;
				} else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
					SDL_SetRelativeMouseMode(grab ? SDL_TRUE : SDL_FALSE);
				} else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
					devices.ReleaseAll();
					SDL_SetRelativeMouseMode(SDL_FALSE);
				} else if (event.type == SDL_KEYDOWN && !event.key.repeat && event.key.keysym.sym == SDLK_F6) {
					quick.Save(fe);
				} else if (event.type == SDL_KEYDOWN && !event.key.repeat && event.key.keysym.sym == SDLK_F9) {
					quick.Load(fe);
				} else if (event.type == SDL_KEYDOWN && !event.key.repeat && event.key.keysym.sym == SDLK_F11) {
					window.ToggleFullscreen();
				} else if (event.type == SDL_KEYDOWN && !event.key.repeat && event.key.keysym.sym == SDLK_F12) {
					grab = !grab;
					SDL_SetRelativeMouseMode(grab ? SDL_TRUE : SDL_FALSE);
				} else if (event.type == SDL_CONTROLLERDEVICEADDED) {
					devices.Handle(event);
					if (devices.ControllerName()) fprintf(stderr, "play: gamepad %s\n", devices.ControllerName());
				} else {
					devices.Handle(event);
				}
			}
			// the keys typed since the last frame, in order, before the frame as
			// a frontend's event loop tells them
			for (const tavro_test::KeyEvent &e : devices.TakeTyped()) fe.Type(e.down, e.code, e.character, e.modifiers);
			fe.Run(1);
			window.Present(fe.ColorTexture(), fe.FramebufferWidth(), fe.FramebufferHeight(), fe.av.geometry.base_width,
				fe.av.geometry.base_height);
			if (fe.shutdownRequests) {
				if (!fe.shutdownError.empty()) {
					fprintf(stderr, "play: the core stopped on an error: %s", fe.shutdownError.c_str());
					status = 1;
				} else {
					fprintf(stderr, "play: the core asked to close the content\n");
				}
				running = false;
			}
			// a long session keeps no records of its calls
			fe.ForgetRecords();
			// the core's frame rate, on the performance counter; a frontend
			// that fell far behind starts counting again
			due += ticksPerFrame;
			const Uint64 now = SDL_GetPerformanceCounter();
			if (now + ticksPerFrame * 15 < due || now > due + ticksPerFrame * 15) due = now;
			if (due > now) SDL_Delay(Uint32((due - now) * 1000 / SDL_GetPerformanceFrequency()));
		}
		fe.UnloadGame();
		fe.Close();
		fflush(stdout);
	}
	SDL_Quit();
	return status;
}
