// Linked only into the test build of the core: scripted doubles of the
// engine's services take the real ones' place behind the service pointers
// when the core is loaded (test code; the engine itself has no such step).
#include "frontend/testcore/EngineDouble.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <GLES2/gl2.h>

#include "kalib/services/CmdSystem.h"
#include "framework/CommonLocal.h"
#include "framework/UsercmdGen.h"
#include "kalib/services/FileSystem.h"
#include "framework/session/Session.h"
#include "kalib/Heap.h"
#include "kalib/Lib.h"
#include "framework/services/sound.h"
#include "support/HostSession.h"
#include "support/NullRenderSystem.h"
#include "support/NullSoundSystem.h"
#include "support/TestCmdSystem.h"
#include "support/TestCommon.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/display/display.h"
#include "host/libretro_host.h"
#include "kalib/services/Sys.h"
#include "renderer/gl/gl_recorder.h"

static engineDouble_t script;

extern "C" __attribute__((visibility("default"))) engineDouble_t *tavro_engine_double(void) {
	return &script;
}

// Formats the variadic arguments after fmt into a local buffer named text.
#define FORMAT_TEXT(fmt) \
	char text[1024]; \
	va_list args_; \
	va_start(args_, fmt); \
	vsnprintf(text, sizeof(text), fmt, args_); \
	va_end(args_)

// The common object: start-up calls and frames as the script says. Its own
// output goes to the process's standard output through the host's system
// object, as does the real common object's printing and fatal end, which the
// script can use.
class DoubleCommon : public TestCommon {
public:
	void Printf(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3) {
		va_list args;
		va_start(args, fmt);
		sys->DebugVPrintf(fmt, args);
		va_end(args);
	}
	void DPrintf(const char *, ...) override KA_PRINTF_LIKE(2, 3) {}
	void Warning(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3) {
		FORMAT_TEXT(fmt);
		sys->DebugPrintf("WARNING: %s\n", text);
	}
	void DWarning(const char *, ...) override KA_PRINTF_LIKE(2, 3) {}
	// The engine's fatal path on this platform: print, then end in sys's
	// Error, which shuts the engine down.
	void FatalError(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3) {
		FORMAT_TEXT(fmt);
		sys->DebugPrintf("shutting down: %s\n", text);
		sys->Error("%s", text);
	}
	bool InitIncremental(int argc, const char *const *argv) override;
	void SetFrameSchedule(int hz) override { Com_SetFrameSchedule(hz); }
	void SetTicRate(int hz) override { Usercmd_SetRate(hz); }
	void Frame() override;
	void Shutdown() override { script.shutdowns++; }
	bool IsInitialized() const override { return script.initCalls > script.startupCalls; }
	void Quit() override { sys->Quit(); }
};

// Only the read count matters to the host.
class DoubleFileSystem : public kaFileSystem {
public:
	int ReadFile(const char *, void **buffer, fileTime_t *) override {
		if (buffer) *buffer = nullptr;
		return -1;
	}
	void FreeFile(void *) override {}
	const void *GetFileView(const char *, int *, fileTime_t *) override { return nullptr; }
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *, bool, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileRead(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	void CloseFile(kaFile *) override {}
	int GetReadCount() override { return readCount; }
	bool IsInitialized() const override { return true; }

	int readCount = 0;
};

class DoubleCmdSystem : public TestCmdSystem {
public:
	void BufferCommandText(cmdExecution_t exec, const char *text) override {
		if (exec == CMD_EXEC_NOW) script.immediateCommands++;
		script.bufferedCommands++;
		snprintf(script.lastCommand, sizeof(script.lastCommand), "%s", text);
	}
};

// The render system: its GL flag, counters and context request as the script
// says, every call the host makes counted; the display output is the
// renderer's own, which the engine's frames draw through.
class DoubleRenderSystem : public NullRenderSystem {
public:
	bool IsOpenGLRunning() const override { return script.glInitialized; }
	void SetDisplayOutput(displayOutput_t *display) override { tr.SetDisplayOutput(display); }
	void SetOutputSize(int width, int height) override { R_DisplaySetOutputSize(width, height); }
	void SetSupersampling(int factor) override { R_DisplaySetSupersampling(factor); }
	void BindDisplayScene(unsigned frontendFramebuffer) override { R_DisplayBindScene(frontendFramebuffer); }
	displayPicture_t TakePicture() override { return R_DisplayTakePicture(); }
	void ForgetDisplayOutput() override { hdr_pipeline_forget(); }
	void WarmDisplayPrograms() override {
		if (script.glInitialized) R_DisplayWarmPrograms();
	}
	bool GlsmCtl(glsmCtl_t op, void *data) override {
		script.glsmCalls[op & 7]++;
		return op != GLSM_CTL_STATE_CONTEXT_INIT || data;
	}
	void ReinitOpenGL() override { script.reinitCalls++; }
	void ResetPrimaryView() override { script.resetViewCalls++; }
	void RegenerateWorld() override { script.regenerateCalls++; }
	void FreeModelVertexCaches() override { script.freeVertexCacheCalls++; }
	void FreeDerivedData() override { script.freeDerivedCalls++; }
	unsigned StaticAllocCalls() const override { return allocs; }
	unsigned ProgramCount() const override { return script.programs; }
	unsigned ProgramMisses() const override { return script.programMisses; }

	unsigned allocs = 0;
};

// The session and the sound system of the save-state and census scripts.
class DoubleSession : public HostSession {
public:
	bool IsMapLoaded() const override { return script.steady || script.mapLoaded; }
	int GetMapLoadState() const override { return script.loadInProgress ? 1 : 0; }
	bool InsideMapChange() const override { return script.insideMapChange; }
	kaUserInterface *GuiActive() const override {
		return script.guiActive ? reinterpret_cast<kaUserInterface *>(1) : nullptr;
	}
	bool SaveGame(const char *name, bool autosave, const char *description, kaFile *file) override;
	bool LoadGame(const char *name, kaFile *file) override;
};

class DoubleSoundSystem : public tavro_test::NullSoundSystem, public tavro_test::NullSoundWorld {
public:
	void SetSampleRate(int rate) override {
		script.setRateCalls++;
		script.lastSampleRate = rate;
	}
	void SetOutputFloat(bool on) override {
		script.setOutputFloatCalls++;
		script.outputFloat = on;
	}
	void MixFrameS16(int16_t *buffer, int frames) override {
		Mixed(frames);
		for (int i = 0; i < frames; i++) {
			buffer[2 * i] = script.sample;
			buffer[2 * i + 1] = static_cast<int16_t>(-script.sample);
		}
	}
	void MixFrameFloat(float *buffer, int frames) override {
		Mixed(frames);
		for (int i = 0; i < frames; i++) {
			buffer[2 * i] = script.sample / 32768.0f;
			buffer[2 * i + 1] = -script.sample / 32768.0f;
		}
	}
	kaSoundWorld *GetPlayingSoundWorld() override { return script.soundPlaying ? this : nullptr; }
	void WriteDSPState(kaFile *file) override;
	void ReadDSPState(kaFile *file) override;

private:
	static void Mixed(int frames) {
		script.mixCalls++;
		script.lastMixFrames = frames;
	}
};

static DoubleCommon doubleCommon;
static DoubleFileSystem doubleFileSystem;
static DoubleCmdSystem doubleCmdSystem;
static DoubleRenderSystem doubleRenderSystem;
static DoubleSession doubleSession;
static DoubleSoundSystem doubleSoundSystem;

static void Clear(uint32_t color) {
	glrClearColor(((color >> 16) & 0xff) / 255.0f, ((color >> 8) & 0xff) / 255.0f, (color & 0xff) / 255.0f, 1.0f);
	glrClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// What a renderer does at the least: clear the framebuffer of the 3D view
// (the frontend's, or the host's scene or supersample target), swap. With a
// top colour the upper half differs, which shows the frame's orientation
// (GL's rows run from the bottom).
static void Present(int picture) {
	uint32_t color = script.clearColor;
	if (script.stepColor) color = (color & 0x00ffff) | (static_cast<uint32_t>(picture & 0xff) << 16);
	const int width = hdr_ssaa * host.scr_width, height = hdr_ssaa * host.scr_height;
	glrBindFramebuffer(GL_FRAMEBUFFER, R_DisplayViewFramebuffer());
	glrViewport(0, 0, width, height);
	if (script.clearLinear) {
		const float *c = script.clearLinearColor;
		glrClearColor(c[0], c[1], c[2], 1.0f);
		glrClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
	} else {
		Clear(color);
	}
	if (script.topColor) {
		glrEnable(GL_SCISSOR_TEST);
		glrScissor(0, height / 2, width, height - height / 2);
		Clear(script.topColor);
		glrDisable(GL_SCISSOR_TEST);
	}
	R_DisplayEndView3D();
	R_DisplayFinishFrame();
}

// One event pass, as the event loop runs it.
static void PumpEvents() {
	for (sysEvent_t e = sys->GetEvent(); e.evType != SE_NONE; e = sys->GetEvent()) {
		if (e.evType == SE_KEY) {
			script.keyEvents++;
			script.lastKey = e.evValue;
			script.lastKeyDown = e.evValue2;
		} else if (e.evType == SE_CHAR) {
			script.charEvents++;
			script.lastChar = e.evValue;
		} else if (e.evType == SE_MOUSE) {
			script.mouseEvents++;
			script.mouseX += e.evValue;
			script.mouseY += e.evValue2;
		}
	}
	script.keyboardPolls = sys->PollKeyboardInputEvents();
	sys->EndKeyboardInputEvents();
	sys->EndMouseInputEvents();
}

void DoubleCommon::Frame() {
	const int frame = ++script.frames;
	com_ticNumber++;
	if (script.pumpEvents) PumpEvents();
	script.clockAtFrame = sys->Core_MicrosecondsPrecise();
	script.millisecondsAtFrame = sys->GetMilliseconds();
	script.frameCountAtFrame = sys->Core_FrameCount();
	script.realClockAtFrame = sys->Core_RealMicroseconds();
	// counted as the engine heap counts its allocations, in every build
	for (int i = 0; i < script.heapAllocsPerFrame; i++) {
		Mem_UpdateAllocStats(64);
	}
	doubleRenderSystem.allocs += script.rendererAllocsPerFrame;
	doubleFileSystem.readCount += script.bytesReadPerFrame;
	if (script.bloomAmount >= 0) host.display.hdr_bloom_amount = script.bloomAmount;
	if (script.rolloffMode >= 0) host.display.hdr_rolloff_mode = script.rolloffMode;
	if (script.present) {
		for (int i = 0; i < script.picturesPerFrame; i++) Present(frame * script.picturesPerFrame + i);
	}
	if (frame == script.quitAtFrame) sys->Quit();
	if (frame == script.startProcessAtFrame) sys->StartProcess("installer", true);
	if (frame == script.sysErrorAtFrame) sys->Error("frame %d went wrong", frame);
	if (frame == script.fatalAtFrame) FatalError("frame %d is fatal", frame);
	if (frame == script.commonPrintAtFrame) {
		commonLocal.Printf("engine line one\nengine ^1line^7 two");
		commonLocal.Printf(" continued\n");
	}
	if (frame == script.commonFatalAtFrame) commonLocal.FatalError("frame %d is fatal to the common object", frame);
}

bool DoubleCommon::InitIncremental(int argc, const char *const *argv) {
	const int call = ++script.initCalls;
	if (call == 1) {
		kaLib::common = &doubleCommon;
		kaLib::sys = sys;
		kaLib::fileSystem = &doubleFileSystem;
		script.argc = argc;
		for (int i = 0; i < argc && i < 16; i++) snprintf(script.argv[i], sizeof(script.argv[i]), "%s", argv[i]);
		kaStr path;
		sys->GetPath(PATH_BASE, path);
		snprintf(script.basePath, sizeof(script.basePath), "%s", path.c_str());
		script.systemPathFound = sys->GetPath(PATH_SYSTEM, path);
		snprintf(script.systemPath, sizeof(script.systemPath), "%s", path.c_str());
		sys->Init();
	}
	if (call == script.fatalAtCall) FatalError("start-up call %d is fatal", call);
	if (call == script.errorAtCall) Error("start-up call %d failed", call);
	return call <= script.startupCalls;
}

// The session's save game: "DSAV", the payload length, the payload (a pattern
// of the tic it was saved at). The load checks all of it.
static uint8_t SaveByte(int i, int tic) {
	return static_cast<uint8_t>(i * 7 + tic);
}

bool DoubleSession::SaveGame(const char *, bool, const char *, kaFile *file) {
	script.saves++;
	script.activeInSave = sys->SaveStateActive();
	if (script.saveThrows) common->Error("the session cannot save here");
	if (script.saveFails) return false;
	file->Write("DSAV", 4);
	file->WriteInt(script.saveBytes);
	file->WriteInt(com_ticNumber);
	std::vector<uint8_t> payload(static_cast<size_t>(script.saveBytes));
	for (int i = 0; i < script.saveBytes; i++) payload[static_cast<size_t>(i)] = SaveByte(i, com_ticNumber);
	file->Write(payload.data(), script.saveBytes);
	return true;
}

bool DoubleSession::LoadGame(const char *, kaFile *file) {
	script.loads++;
	script.activeInLoad = sys->SaveStateActive();
	script.lastLoadSize = file->Length();
	bool ok = false;
	char magic[4];
	int length = 0, tic = 0;
	if (file->Read(magic, 4) == 4 && !memcmp(magic, "DSAV", 4) && file->ReadInt(length) == 4 &&
		file->ReadInt(tic) == 4 && length >= 0 && length <= file->Length() - 12) {
		std::vector<uint8_t> payload(static_cast<size_t>(length));
		ok = file->Read(payload.data(), length) == length;
		for (int i = 0; ok && i < length; i++) ok = payload[static_cast<size_t>(i)] == SaveByte(i, tic);
	}
	delete file;  // the session owns the file it is given
	script.loadsAccepted += ok;
	return ok;
}

void DoubleSoundSystem::WriteDSPState(kaFile *file) {
	script.dspWrites++;
	std::vector<uint8_t> bytes(static_cast<size_t>(script.dspBytes));
	for (int i = 0; i < script.dspBytes; i++) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(0xd0 ^ i);
	file->Write(bytes.data(), script.dspBytes);
}

void DoubleSoundSystem::ReadDSPState(kaFile *file) {
	script.dspReads++;
	script.lastDspSize = file->Length();
	std::vector<uint8_t> bytes(static_cast<size_t>(file->Length()));
	bool intact = file->Read(bytes.data(), file->Length()) == file->Length() && file->Length() == script.dspBytes;
	for (int i = 0; intact && i < script.dspBytes; i++) intact = bytes[static_cast<size_t>(i)] == static_cast<uint8_t>(0xd0 ^ i);
	script.dspIntact = intact;
}

// The doubles take the engine's place behind the service pointers.
static void InstallDoubles() {
	common = &doubleCommon;
	cmdSystem = &doubleCmdSystem;
	fileSystem = &doubleFileSystem;
	renderSystem = &doubleRenderSystem;
	session = &doubleSession;
	soundSystem = &doubleSoundSystem;
}

// A frontend that cannot reach tavro_engine_double scripts the engine through
// the environment: TAVRO_ENGINE_SCRIPT="present startupCalls=3 clearColor=0x2040c0"
// (also topColor=, quitAtFrame=, fatalAtFrame= and stepColor).
static void ReadEnvironmentScript() {
	const char *text = getenv("TAVRO_ENGINE_SCRIPT");
	if (!text) return;
	char word[64];
	int used = 0;
	while (sscanf(text, " %63s%n", word, &used) == 1) {
		text += used;
		unsigned value = 0;
		if (!strcmp(word, "present")) script.present = true;
		if (!strcmp(word, "stepColor")) script.stepColor = true;
		if (sscanf(word, "startupCalls=%u", &value) == 1) script.startupCalls = static_cast<int>(value);
		if (sscanf(word, "clearColor=%x", &value) == 1) script.clearColor = value;
		if (sscanf(word, "topColor=%x", &value) == 1) script.topColor = value;
		if (sscanf(word, "quitAtFrame=%u", &value) == 1) script.quitAtFrame = static_cast<int>(value);
		if (sscanf(word, "fatalAtFrame=%u", &value) == 1) script.fatalAtFrame = static_cast<int>(value);
	}
}

// The core is loaded: the doubles are in place before the frontend's first call.
static struct DoubleInstallation {
	DoubleInstallation() {
		InstallDoubles();
		ReadEnvironmentScript();
	}
} doubleInstallation;
