// Doubles of what the render system reaches outside itself: the declaration
// manager, the image manager, the game's editing interface, the session, the
// command system and a file system that keeps background writes; and a scope
// that installs them with the real console-variable system and a recording
// common object. The host's GL services and clock are the test host's
// (support/host/TestHost.h, hostGL).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/decl/DeclManager.h"
#include "framework/services/GameEdit.h"
#include "framework/session/Session.h"
#include "kalib/Dict.h"
#include "kalib/Heap.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Sys.h"
#include "renderer/material/Image.h"
#include "renderer/material/Material.h"
#include "support/HostSession.h"
#include "support/NullDeclManager.h"
#include "support/TestServices.h"
#include "support/host/TestHost.h"

namespace tavro_test {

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

// A session that runs nothing; a test overrides what it watches.
class TestSession : public ::HostSession {};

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
