// Doubles of the engine services the libretro host calls (common,
// renderSystem, soundSystem, session, cmdSystem), each recording what reached
// it, and a scope that installs them in the global service pointers and puts
// the previous ones back. Header only and free of the test framework: the
// test build of the core plays its scripted engine with them, the host's
// tests check the host against them.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/services/sound.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "support/HostSession.h"
#include "support/NullRenderSystem.h"
#include "support/NullSoundSystem.h"
#include "support/TestCmdSystem.h"
#include "support/TestCommon.h"

// The render system as the host sees it.
class HostRenderSystem : public NullRenderSystem {
public:
	bool IsOpenGLRunning() const override { return glRunning; }
	void SetDisplayOutput(displayOutput_t *output) override { display = output; }
	void SetOutputSize(int width, int height) override {
		outputWidth = width;
		outputHeight = height;
	}
	void SetSupersampling(int factor) override { supersampling = factor; }
	void BindDisplayScene(unsigned frontendFramebuffer) override {
		sceneBinds++;
		boundFramebuffer = frontendFramebuffer;
	}
	displayPicture_t TakePicture() override {
		const displayPicture_t taken = picture;
		picture = DISPLAY_NO_PICTURE;
		return taken;
	}
	void ForgetDisplayOutput() override { forgetCalls++; }
	void WarmDisplayPrograms() override { warmCalls++; }
	bool GlsmCtl(glsmCtl_t op, void *data) override {
		glsmCalls[op & 15]++;
		return op != GLSM_CTL_STATE_CONTEXT_INIT || data;
	}
	void ReinitOpenGL() override { reinitCalls++; }
	void ResetPrimaryView() override { resetViewCalls++; }
	void RegenerateWorld() override { regenerateCalls++; }
	void FreeModelVertexCaches() override { freeVertexCacheCalls++; }
	void FreeDerivedData() override { freeDerivedCalls++; }
	unsigned StaticAllocCalls() const override { return staticAllocs; }
	unsigned ProgramCount() const override { return programs; }
	unsigned ProgramMisses() const override { return programMisses; }

	// what it answers
	bool glRunning = true;
	unsigned staticAllocs = 0, programs = 0, programMisses = 0;
	displayPicture_t picture = DISPLAY_NO_PICTURE;  // what the next TakePicture hands over
	// what reached it
	displayOutput_t *display = nullptr;
	int outputWidth = 0, outputHeight = 0;
	int supersampling = 0;  // the last factor, 0 before any
	int sceneBinds = 0;
	unsigned boundFramebuffer = 0;
	int glsmCalls[16] = {};  // by operation
	int reinitCalls = 0, resetViewCalls = 0, regenerateCalls = 0;
	int freeVertexCacheCalls = 0, freeDerivedCalls = 0;
	int forgetCalls = 0, warmCalls = 0;
};

// The sound system and its one sound world: the mixer writes left = sample,
// right = -sample; the world's effect state is dspBytes bytes of a pattern,
// which a read checks.
class HostSoundSystem : public tavro_test::NullSoundSystem, public tavro_test::NullSoundWorld {
public:
	void SetSampleRate(int rate) override {
		setRateCalls++;
		sampleRate = rate;
	}
	void SetOutputFloat(bool on) override {
		setOutputFloatCalls++;
		outputFloat = on;
	}
	void MixFrameS16(int16_t *buffer, int frames) override {
		Mixed(frames);
		for (int i = 0; i < frames; i++) {
			buffer[2 * i] = sample;
			buffer[2 * i + 1] = static_cast<int16_t>(-sample);
		}
	}
	void MixFrameFloat(float *buffer, int frames) override {
		Mixed(frames);
		for (int i = 0; i < frames; i++) {
			buffer[2 * i] = sample / 32768.0f;
			buffer[2 * i + 1] = -sample / 32768.0f;
		}
	}
	kaSoundWorld *GetPlayingSoundWorld() override { return playing ? this : nullptr; }

	void WriteDSPState(kaFile *file) override;
	void ReadDSPState(kaFile *file) override;

	// what it answers
	int16_t sample = 1000;
	bool playing = false;
	int dspBytes = 64;
	// what reached it
	int mixCalls = 0, lastMixFrames = 0;
	int setRateCalls = 0, sampleRate = 0;
	int setOutputFloatCalls = 0;
	bool outputFloat = false;
	int dspWrites = 0, dspReads = 0, lastDspSize = 0;
	bool dspIntact = false;  // the state read back was the one written

private:
	void Mixed(int frames) {
		mixCalls++;
		lastMixFrames = frames;
	}
	static unsigned char DspByte(int i) { return static_cast<unsigned char>(0xd0 ^ i); }
};

// Records the command text buffered, and how much of it was to run at once.
class HostCmdSystem : public TestCmdSystem {
public:
	void BufferCommandText(cmdExecution_t exec, const char *text) override {
		if (exec == CMD_EXEC_NOW) immediate++;
		commands.push_back(text);
	}
	std::vector<std::string> commands;
	int immediate = 0;
};

// Installs the doubles into common, renderSystem, soundSystem, session and
// cmdSystem for its lifetime, and the given console variables and file
// system (a test's ScopedServices doubles, say) into cvarSystem and
// fileSystem.
class ScopedEngineDoubles {
public:
	explicit ScopedEngineDoubles(kaCVarSystem *cvars = nullptr, kaFileSystem *files = nullptr)
		: oldCommon(common), oldRender(renderSystem), oldSound(soundSystem), oldSession(session),
		  oldCommands(cmdSystem), oldCVars(cvarSystem), oldFiles(fileSystem) {
		common = &engine;
		renderSystem = &render;
		soundSystem = &sound;
		session = &game;
		cmdSystem = &commands;
		if (cvars) cvarSystem = cvars;
		if (files) fileSystem = files;
	}
	~ScopedEngineDoubles() {
		common = oldCommon;
		renderSystem = oldRender;
		soundSystem = oldSound;
		session = oldSession;
		cmdSystem = oldCommands;
		cvarSystem = oldCVars;
		fileSystem = oldFiles;
	}
	ScopedEngineDoubles(const ScopedEngineDoubles &) = delete;
	ScopedEngineDoubles &operator=(const ScopedEngineDoubles &) = delete;

	TestCommon engine;
	HostRenderSystem render;
	HostSoundSystem sound;
	HostSession game;
	HostCmdSystem commands;

private:
	kaCommon *oldCommon;
	kaRenderSystem *oldRender;
	kaSoundSystem *oldSound;
	kaSession *oldSession;
	kaCmdSystem *oldCommands;
	kaCVarSystem *oldCVars;
	kaFileSystem *oldFiles;
};

// ------------------------------------------------------------ out of line

inline void HostSoundSystem::WriteDSPState(kaFile *file) {
	dspWrites++;
	std::vector<unsigned char> bytes(static_cast<size_t>(dspBytes));
	for (int i = 0; i < dspBytes; i++) bytes[static_cast<size_t>(i)] = DspByte(i);
	file->Write(bytes.data(), dspBytes);
}

inline void HostSoundSystem::ReadDSPState(kaFile *file) {
	dspReads++;
	lastDspSize = file->Length();
	std::vector<unsigned char> bytes(static_cast<size_t>(lastDspSize));
	bool intact = file->Read(bytes.data(), lastDspSize) == lastDspSize && lastDspSize == dspBytes;
	for (int i = 0; intact && i < dspBytes; i++) intact = bytes[static_cast<size_t>(i)] == DspByte(i);
	dspIntact = intact;
}
