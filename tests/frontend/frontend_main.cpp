// Runs a core on content for a number of frames and writes what came out:
//
//   tavro_frontend --core tavro_libretro.so --content root/base/pak000.pk4
//       --frames 300 --out out/run [--set key=value]... [--input FILE] [--at FRAME:ACTION]...
//       [--float-audio] [--no-dupe] [--check]
//
// into the output folder: log.txt (the core's log and standard output, in
// order), frame.png (the last frame), audio.wav and report.txt (timings, and
// why the run ended when the core stopped it). The content is a .pk4 in a
// game directory or the game directory itself. --input and --at give the
// keyboard and mouse input of the frames (frontend/InputScript.h), and their
// "shot" lines the frames kept along the way, as PNGs beside frame.png (each
// noted in log.txt where it was taken). The exit
// status is 1 when the core stopped on an error, 2 for wrong arguments,
// among them an option the core does not have; --check stops after the
// arguments have been checked, before anything is written.
//
//   tavro_frontend --core tavro_libretro.so --list-options
//
// prints the core's options page (docs/options.md).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/CommandLine.h"
#include "frontend/Frontend.h"
#include "frontend/InputScript.h"

using tavro_test::ContentPath;
using tavro_test::CoreOptions;
using tavro_test::Frontend;
using tavro_test::FrontendOptions;
using tavro_test::KnownKeys;
using tavro_test::PositiveNumber;

static int Usage() {
	fprintf(stderr,
		"usage: tavro_frontend --core FILE --content FILE|DIR --out DIR [--frames N] [--set KEY=VALUE]... "
		"[--input FILE] [--at FRAME:ACTION]... [--float-audio] [--no-dupe] [--check]\n"
		"       tavro_frontend --core FILE --list-options\n");
	return 2;
}

// A wrong argument, named, then the usage.
static int Refuse(const std::string &why) {
	fprintf(stderr, "tavro_frontend: %s\n", why.c_str());
	return Usage();
}

// Boot frames send no audio: the boot ends with the first frame that did.
static int BootFrames(const Frontend &fe) {
	return fe.audioCalls.empty() ? fe.runs : fe.audioCalls.front().run;
}

// When the core stops on an error during its boot, the first warning the
// boot logged before it is usually the cause (an archive that is not one, a
// game folder that is missing) and the error only its consequence. The note
// that a missing archive's directory is read instead tells how the boot goes
// on, not what failed. Empty when there is no such warning, or the error
// came after the boot, when earlier warnings tell nothing of it.
static std::string FirstCause(const Frontend &fe) {
	if (!fe.audioCalls.empty()) return std::string();
	for (const tavro_test::LogLine &line : fe.log) {
		if (line.text == fe.shutdownError) break;
		const bool warning = line.level == RETRO_LOG_WARN || line.level == RETRO_LOG_ERROR ||
			line.text.find("WARNING: ") != std::string::npos;
		if (warning && line.text.find("; the game is read from its directory") == std::string::npos) return line.text;
	}
	return std::string();
}

static std::string Report(const Frontend &fe) {
	const int boot = BootFrames(fe);
	int64_t bootLongest = 0, steadyLongest = 0, steadyTotal = 0, steadyCpu = 0, steadyRead = 0;
	int steady = 0;
	for (int i = 0; i < fe.runs; i++) {
		const int64_t us = fe.runMicroseconds[static_cast<size_t>(i)];
		if (i < boot) {
			bootLongest = std::max(bootLongest, us);
		} else {
			steadyLongest = std::max(steadyLongest, us);
			steadyTotal += us;
			steadyCpu += fe.runCpuMicroseconds[static_cast<size_t>(i)];
			steadyRead += fe.readMicroseconds[static_cast<size_t>(i)];
			steady++;
		}
	}
	const double perSteady = steady ? 1.0 / steady : 0.0;
	int presented = 0;
	for (const tavro_test::VideoCall &call : fe.video) presented += call.kind != tavro_test::VideoCall::DUPLICATE;
	int64_t bootTotal = 0;
	for (int i = 0; i < boot && i < fe.runs; i++) bootTotal += fe.runMicroseconds[static_cast<size_t>(i)];
	// the engine's own report of its start-up steps
	std::string startup = "start-up: no report in the log\n";
	for (const tavro_test::LogLine &line : fe.log) {
		if (line.text.compare(0, 10, "start-up: ") == 0) startup = line.text;
	}
	if (startup.empty() || startup.back() != '\n') startup += '\n';
	char text[2048];
	snprintf(text, sizeof(text),
		"frames: %d run, %d presented, %zu video calls\n"
		"boot: %d frames, longest retro_run %lld us, all boot frames %lld us\n"
		"%s"
		"steady: %d frames, %.1f us per retro_run, longest %lld us\n"
		"steady: %.1f us of the core's thread CPU per retro_run; the frontend's read-back %.1f us per frame, "
		"apart\n"
		"audio: %zu frames in %zu calls%s\n",
		fe.runs, presented, fe.video.size(), boot, static_cast<long long>(bootLongest),
		static_cast<long long>(bootTotal), startup.c_str(), steady, static_cast<double>(steadyTotal) * perSteady,
		static_cast<long long>(steadyLongest), static_cast<double>(steadyCpu) * perSteady,
		static_cast<double>(steadyRead) * perSteady,
		(fe.audio.size() + fe.audioFloat.size()) / 2, fe.audioCalls.size(), fe.audioFloat.empty() ? "" : ", float");
	std::string report = text;
	if (!fe.shutdownError.empty()) {
		const std::string cause = FirstCause(fe);
		report += "stopped: the core shut down on an error: " + (cause.empty() ? fe.shutdownError : cause);
		if (report.back() != '\n') report += '\n';
		if (!cause.empty()) report += "  and then: " + fe.shutdownError;
		if (report.back() != '\n') report += '\n';
	} else if (fe.shutdownRequests) {
		report += "stopped: the core asked to close the content\n";
	}
	return report;
}

int main(int argc, char **argv) {
	std::string core, content, out;
	int frames = 300;
	bool listOptions = false, check = false;
	FrontendOptions options;
	tavro_test::InputScript script;
	for (int i = 1; i < argc; i++) {
		const std::string arg = argv[i];
		const bool takesValue = arg == "--core" || arg == "--content" || arg == "--out" || arg == "--frames" ||
			arg == "--set" || arg == "--input" || arg == "--at";
		if (takesValue && i + 1 >= argc) return Refuse(arg + " needs a value");
		std::string error;
		if (arg == "--core") {
			core = argv[++i];
		} else if (arg == "--content") {
			content = argv[++i];
		} else if (arg == "--out") {
			out = argv[++i];
		} else if (arg == "--frames") {
			if (!PositiveNumber(argv[++i], frames)) {
				return Refuse(std::string("--frames needs a positive number, not '") + argv[i] + "'");
			}
		} else if (arg == "--set") {
			const std::string kv = argv[++i];
			const size_t eq = kv.find('=');
			if (eq == std::string::npos || eq == 0) return Refuse("--set needs KEY=VALUE, not '" + kv + "'");
			options.variables[kv.substr(0, eq)] = kv.substr(eq + 1);
		} else if (arg == "--input") {
			if (!script.Load(argv[++i], error)) return Refuse("--input " + error);
		} else if (arg == "--at") {
			if (!script.Add(argv[++i], error)) return Refuse(std::string("--at '") + argv[i] + "': " + error);
		} else if (arg == "--float-audio") {
			options.floatAudio = true;
		} else if (arg == "--no-dupe") {
			options.canDupe = false;
		} else if (arg == "--list-options") {
			listOptions = true;
		} else if (arg == "--check") {
			check = true;
		} else {
			return Refuse("unknown argument: " + arg);
		}
	}
	std::vector<tavro_test::OptionDefinition> defined;
	if (listOptions) {
		if (core.empty()) return Usage();
		if (!CoreOptions("tavro_frontend", core, defined)) return 1;
		fputs(tavro_test::OptionsPage(defined).c_str(), stdout);
		return 0;
	}
	if (core.empty() || content.empty() || out.empty()) return Refuse("--core, --content and --out are needed");
	if (!CoreOptions("tavro_frontend", core, defined)) return 1;
	if (!KnownKeys("tavro_frontend", options, defined)) return 2;
	if (check) return 0;
	content = ContentPath(content);
	const std::string logPath = tavro_test::LogIntoOutputFolder("tavro_frontend", out, options);
	if (logPath.empty()) return 1;

	Frontend fe(options);
	// the script's state for a frame holds from its start, when the
	// keyboard's changes since the frame before are typed through the core's
	// callback; a poll after the frame's first sees no more motion
	tavro_test::DeviceState devices;
	int polledRun = 0;
	if (!script.Empty()) {
		fe.poll = [&] {
			if (fe.runs != polledRun) {
				polledRun = fe.runs;
			} else {
				devices.mouseX = devices.mouseY = 0;
				devices.wheelUp = devices.wheelDown = false;
			}
		};
		fe.input = [&devices](unsigned port, unsigned device, unsigned index, unsigned id) {
			return devices.Query(port, device, index, id);
		};
	}
	if (!fe.Open(core)) {
		fprintf(stderr, "tavro_frontend: %s\n", fe.Error().c_str());
		return 1;
	}
	if (!fe.LoadGame(content.c_str())) {
		fprintf(stderr, "tavro_frontend: the core refused %s (see %s)%s%s\n", content.c_str(), logPath.c_str(),
			fe.Error().empty() ? "" : ": ", fe.Error().c_str());
		return 1;
	}
	bool shotsWritten = true;
	for (int i = 0; i < frames && fe.shutdownRequests == 0; i++) {
		if (!script.Empty()) {
			const tavro_test::DeviceState now = script.Frame(fe.runs + 1);
			for (const tavro_test::KeyEvent &e : tavro_test::KeyEvents(devices, now)) {
				fe.Type(e.down, e.code, e.character, e.modifiers);
			}
			devices = now;
		}
		fe.Run();
		for (const std::string &file : script.Shots(fe.runs)) {
			if (fe.frame.empty()) fe.ReadFramebuffer();  // nothing presented yet: the framebuffer as it stands
			if (!tavro_test::WritePng(out + "/" + file, fe.frame, fe.frameWidth, fe.frameHeight)) {
				fprintf(stderr, "tavro_frontend: cannot write %s/%s\n", out.c_str(), file.c_str());
				shotsWritten = false;
			} else {
				// in the log, between the core's lines of the frames before and after it
				printf("tavro_frontend: shot %s after frame %d\n", file.c_str(), fe.runs);
			}
		}
	}
	const bool presented = !fe.frame.empty();
	if (!presented) fe.ReadFramebuffer();  // the framebuffer as it stands
	const std::vector<uint8_t> lastFrame = fe.frame;
	const unsigned width = fe.frameWidth, height = fe.frameHeight;
	fe.UnloadGame();
	fe.Close();
	fflush(stdout);

	std::vector<int16_t> audio = fe.audio;
	for (float sample : fe.audioFloat) {
		const float clamped = std::min(1.0f, std::max(-1.0f, sample));
		audio.push_back(static_cast<int16_t>(clamped * 32767.0f));
	}
	const unsigned rate = static_cast<unsigned>(fe.av.timing.sample_rate);
	const bool framed = tavro_test::WritePng(out + "/frame.png", lastFrame, width, height);
	const bool sounded = tavro_test::WriteWav(out + "/audio.wav", audio, rate ? rate : 44100);
	std::string report = Report(fe);
	if (!presented) report += "frame.png: no frame was presented; it shows the frontend's framebuffer as left\n";
	if (FILE *f = fopen((out + "/report.txt").c_str(), "w")) {
		fputs(report.c_str(), f);
		fclose(f);
	}
	fprintf(stderr, "%s", report.c_str());
	fprintf(stderr, "wrote %s/log.txt, %s%s/audio.wav and %s/report.txt\n", out.c_str(),
		framed ? (out + "/frame.png, ").c_str() : "", out.c_str(), out.c_str());
	return framed && sounded && shotsWritten && fe.shutdownError.empty() ? 0 : 1;
}
