// Doubles of what the render system reaches outside itself: the host's GL
// services and clock (define them once per test program by including this
// header in exactly one source), the declaration manager, the image manager,
// the game's editing interface, the command system and a file system that
// keeps background writes; and a scope that installs them with the real
// console-variable system and a recording common object.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/CVarSystem.h"
#include "framework/CmdSystem.h"
#include "framework/DeclManager.h"
#include "framework/GameEdit.h"
#include "framework/Session.h"
#include "kalib/Dict.h"
#include "kalib/Heap.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "support/NullDeclManager.h"
#include "support/TestSession.h"
#include "support/TestServices.h"
#include "sys/sys_public.h"

namespace tavro_test {

// What the host's GL services saw and answer.
struct HostGL {
	bool refuseInit = false;      // GLimp_Init answers false
	int refusalsLeft = 0;         // ... this many more times
	int requestedRenderer = 2;
	int initCalls = 0, shutdownCalls = 0, swaps = 0, warmCalls = 0, gammaSets = 0, gammaResets = 0;
	int inputInits = 0, inputShutdowns = 0;
	glimpParms_t lastParms = {};
	unsigned short lastRamp[256] = {};
	GLExtension_t (*loader)(const char *name) = nullptr;
	int64_t microseconds = 16000;  // the host clock; each reading adds clockStep
	int64_t clockStep = 0;
};
inline HostGL hostGL;

// A blank material without a declaration record: code may read its fields
// (the model manager's default cube does) but not ask for its name.
inline const kaMaterial *FakeMaterial(int n) {
	static kaMaterial materials[16];
	return &materials[n & 15];
}

// The rest of the manager is not reached by the render system.
class TestDeclManager : public NullDeclManager {
public:
	const kaMaterial *FindMaterial(const char *name, bool makeDefault) override {
		asked.push_back(std::string(name) + (makeDefault ? " (default)" : ""));
		if (std::string(name) == "_default") {
			return hasDefault ? FakeMaterial(0) : nullptr;
		}
		return makeDefault ? FakeMaterial(1) : nullptr;
	}
	bool hasDefault = true;
	std::vector<std::string> asked;
};

class TestImage : public kaImage {
public:
	void UploadScratch(const unsigned char *pixels, int width, int height) override {
		uploads++;
		lastPixels = pixels;
		lastWidth = width;
		lastHeight = height;
	}
	void SetImageFilterAndRepeat() const override { filterSets++; }
	int uploads = 0, lastWidth = 0, lastHeight = 0;
	const unsigned char *lastPixels = nullptr;
	mutable int filterSets = 0;
};

class TestImageManager : public kaImageManager {
public:
	void Init() override { calls.push_back("Init"); }
	void Shutdown() override { calls.push_back("Shutdown"); }
	void PurgeAllImages() override { calls.push_back("PurgeAllImages"); }
	void ReloadAllImages() override { calls.push_back("ReloadAllImages"); }
	void CheckCvars() override { checks++; }
	void PrintMemInfo(MemInfo_t *) override {}
	void BeginLevelLoad() override { calls.push_back("BeginLevelLoad"); }
	void EndLevelLoadStart() override { calls.push_back("EndLevelLoadStart"); }
	bool EndLevelLoadStep(int budget) override {
		budgets.push_back(budget);
		const int take = budget < queued ? budget : queued;
		queued -= take;
		return queued > 0;
	}
	kaImage *ImageFromFile(const char *name, textureFilter_t, bool, textureRepeat_t, textureDepth_t,
		cubeFiles_t) override {
		calls.push_back(std::string("ImageFromFile ") + name);
		return &images[name];
	}
	kaImage *GetImage(const char *name) const override {
		auto it = images.find(name);
		return it == images.end() ? nullptr : const_cast<TestImage *>(&it->second);
	}
	int SumOfUsedImages() override { return usedBytes; }
	int NumImages() const override { return int(list.size()); }
	kaImage *ImageByIndex(int index) const override { return list[size_t(index)]; }
	kaImage *ImageFromFunction(const char *name, imageGenerator_t) override { return &images[name]; }
	void ChangeTextureFilter() override { calls.push_back("ChangeTextureFilter"); }
	void BindNull() override {}
	void CompleteBackgroundImageLoads() override {}
	void EndLevelLoad() override { calls.push_back("EndLevelLoad"); }
	void StartBuild() override {}
	void FinishBuild(bool) override {}
	void AddDDSCommand(const char *) override {}

	std::vector<std::string> calls;
	std::vector<int> budgets;
	std::map<std::string, TestImage> images;
	std::vector<kaImage *> list;  // the image list, filled by the test
	int queued = 0, checks = 0, usedBytes = 0;
};

class TestGameEdit : public kaGameEdit {
public:
	kaEntity *FindEntity(const char *name) const override {
		return std::string(name) == "world" && hasWorld ? reinterpret_cast<kaEntity *>(1) : nullptr;
	}
	const kaDict *EntityGetSpawnArgs(kaEntity *) const override { return &spawnArgs; }
	bool hasWorld = true;
	kaDict spawnArgs;
};

// Records the commands registered.
class RecordingCmdSystem : public ::TestCmdSystem {
public:
	void AddCommand(const char *name, cmdFunction_t function, int flags, const char *description,
		argCompletion_t completion) override {
		commands[name] = {function, flags, description, completion};
	}
	struct Command {
		cmdFunction_t function;
		int flags;
		std::string description;
		argCompletion_t completion;
	};
	std::map<std::string, Command> commands;
};

// Keeps what is written in the background (captured frames), in order; the
// last write is also kept apart.
class CapturingFiles : public ::TestFileSystem {
public:
	bool WriteFileInBackground(const char *name, void *buffer, int size, const char *basePath) override {
		if (refuse) return false;
		written.assign(static_cast<unsigned char *>(buffer), static_cast<unsigned char *>(buffer) + size);
		lastName = name;
		lastBase = basePath;
		writes.push_back({name, written});
		Mem_Free(buffer);
		return true;
	}
	bool refuse = false;
	std::vector<unsigned char> written;
	std::string lastName, lastBase;
	std::vector<std::pair<std::string, std::vector<unsigned char>>> writes;
};

// Installs the doubles and the real console-variable system for its lifetime.
// Every renderer variable is back at its default when it ends.
class RendererServices {
public:
	RendererServices() {
		oldCommon = common;
		common = &services.common;
		kaLib::cvarSystem = cvarSystem;
		cvarSystem->Init();
		oldCmdSystem = cmdSystem;
		cmdSystem = &commands;
		declManager = &decls;
		globalImages = &images;
		gameEdit = nullptr;
		static const bool libraryStarted = (kaLib::Init(), true);
		(void)libraryStarted;
		hostGL = HostGL();
	}
	~RendererServices() {
		declManager = nullptr;
		globalImages = nullptr;
		gameEdit = nullptr;
		cmdSystem = oldCmdSystem;
		cvarSystem->Shutdown();
		common = oldCommon;
	}
	RendererServices(const RendererServices &) = delete;
	RendererServices &operator=(const RendererServices &) = delete;

	// Everything printed since the last call.
	std::string TakePrinted() {
		std::string text = services.common.printed;
		services.common.printed.clear();
		return text;
	}

	ScopedServices services;
	TestDeclManager decls;
	TestImageManager images;
	TestGameEdit edit;
	RecordingCmdSystem commands;

private:
	kaCommon *oldCommon;
	kaCmdSystem *oldCmdSystem;
};

}  // namespace tavro_test

// ------------------------------------------------------------ host GL services

bool GLimp_Init(glimpParms_t parms) {
	tavro_test::hostGL.initCalls++;
	tavro_test::hostGL.lastParms = parms;
	if (tavro_test::hostGL.refusalsLeft > 0) {
		tavro_test::hostGL.refusalsLeft--;
		return false;
	}
	return !tavro_test::hostGL.refuseInit;
}
void GLimp_Shutdown() { tavro_test::hostGL.shutdownCalls++; }
void GLimp_SetGamma(unsigned short red[256], unsigned short *, unsigned short *) {
	tavro_test::hostGL.gammaSets++;
	for (int i = 0; i < 256; i++) tavro_test::hostGL.lastRamp[i] = red[i];
}
void GLimp_ResetGamma() { tavro_test::hostGL.gammaResets++; }
int GLimp_RequestedRenderer() { return tavro_test::hostGL.requestedRenderer; }
GLExtension_t GLimp_ExtensionPointer(const char *name) {
	return tavro_test::hostGL.loader ? tavro_test::hostGL.loader(name) : nullptr;
}
void GLimp_SwapBuffers() { tavro_test::hostGL.swaps++; }
void GLimp_WarmPrograms() { tavro_test::hostGL.warmCalls++; }
void Sys_InitInput() { tavro_test::hostGL.inputInits++; }
void Sys_ShutdownInput() { tavro_test::hostGL.inputShutdowns++; }
int64_t Core_MicrosecondsPrecise() {
	const int64_t now = tavro_test::hostGL.microseconds;
	tavro_test::hostGL.microseconds += tavro_test::hostGL.clockStep;
	return now;
}
