// Recording doubles of what the session drives: GUIs and their manager, the
// render system with one render world, the sound system with its worlds, and
// the game; and a fixture that installs them over the engine core's real
// services and starts the session on them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/KeyInput.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "kalib/services/FileSystem.h"
#include "framework/session/SessionLocal.h"
#include "kalib/Dict.h"
#include "support/EngineCore.h"
#include "support/NullDeclManager.h"
#include "support/NullGame.h"
#include "support/NullRenderWorld.h"
#include "support/NullRenderSystem.h"
#include "support/NullSoundSystem.h"
#include "support/RecordingGui.h"
#include "support/host/TestHost.h"
#include "framework/services/UserInterface.h"

namespace session_test {

using tavro_test::RecordingGui;

// A list GUI that records what it was given: its GUI, its name, its entries
// and their ids, and the index of the selected entry.
class RecordingListGui : public kaListGUI {
public:
	void Config(kaUserInterface *to, const char *as) override { gui = to, name = as; }
	void Add(int id, const char *text) override { entries.push_back(text), ids.push_back(id); }
	void Push(const char *text) override { Add(int(entries.size()), text); }
	bool Del(int) override { return false; }
	void Clear() override { entries.clear(), ids.clear(); }
	int Num() override { return int(entries.size()); }
	int GetSelection(char *, int, int) const override {
		return selected >= 0 && selected < int(ids.size()) ? ids[size_t(selected)] : -1;
	}
	void SetSelection(int index) override { selected = index; }
	int GetNumSelections() override { return GetSelection(nullptr, 0, 0) >= 0 ? 1 : 0; }
	bool IsConfigured() const override { return gui != nullptr; }
	void SetStateChanges(bool) override {}
	void Shutdown() override { gui = nullptr, Clear(); }

	kaUserInterface *gui = nullptr;
	std::string name;
	std::vector<std::string> entries;
	std::vector<int> ids;
	int selected = -1;
};

// GUIs by path: those added exist, every other path is missing.
class RecordingUiManager : public kaUserInterfaceManager {
public:
	RecordingGui *Add(const std::string &path) {
		guis[path] = std::make_unique<RecordingGui>(path);
		return guis[path].get();
	}
	RecordingGui *Gui(const std::string &path) {
		auto found = guis.find(path);
		return found == guis.end() ? nullptr : found->second.get();
	}
	void Init() override {}
	void Shutdown() override {}
	void Touch(const char *) override {}
	void WritePrecacheCommands(kaFile *) override {}
	void SetSize(float, float) override {}
	void BeginLevelLoad() override { beginLevelLoads++; }
	void EndLevelLoad() override { endLevelLoads++; }
	void Reload(bool) override { reloads++; }
	void ListGuis() const override {}
	bool CheckGui(const char *qpath) const override { return guis.count(qpath) != 0; }
	kaUserInterface *Alloc() override { return nullptr; }
	void DeAlloc(kaUserInterface *) override {}
	kaUserInterface *FindGui(const char *qpath, bool, bool, bool) override {
		found.push_back(qpath);
		return Gui(qpath);
	}
	kaUserInterface *FindDemoGui(const char *) override { return nullptr; }
	kaListGUI *AllocListGUI() const override { return new RecordingListGui; }
	// Keeps what the freed list held.
	void FreeListGUI(kaListGUI *list) override {
		freedLists.push_back(*static_cast<RecordingListGui *>(list));
		delete list;
	}

	std::map<std::string, std::unique_ptr<RecordingGui>> guis;
	std::vector<std::string> found;
	std::vector<RecordingListGui> freedLists;
	int beginLevelLoads = 0, endLevelLoads = 0, reloads = 0;
};

// A render world that loads the maps named in `maps` and nothing else.
class TestRenderWorld : public NullRenderWorld {
public:
	bool InitFromMap(const char *mapName) override {
		loaded.push_back(mapName);
		return maps.count(mapName) != 0;
	}
	void GenerateAllInteractions() override { interactionBuilds++; }
	// A render record of this double is one int: the frame number it ends,
	// or 0 for a record inside a frame.
	void StartWritingDemo(kaDemoFile *demo) override { writing = demo; }
	void StopWritingDemo() override { writing = nullptr; }
	bool ProcessDemoCommand(kaDemoFile *demo, renderView_s *view, int *) override {
		int frame = 0;
		demo->ReadInt(frame);
		records.push_back(frame);
		view->time = frame;
		return frame > 0;
	}
	void RenderScene(const renderView_s *view) override { scenes.push_back(view->time); }

	kaDemoFile *writing = nullptr;
	std::vector<int> records, scenes;
	std::map<std::string, bool> maps;
	std::vector<std::string> loaded;
	int interactionBuilds = 0;
};

// The render system with the one world; its level-load step has work for
// `mediaSteps` calls.
class TestRenderSystem : public NullRenderSystem {
public:
	bool IsOpenGLRunning() const override { return true; }
	kaRenderWorld *AllocRenderWorld() override { return &world; }
	void FreeRenderWorld(kaRenderWorld *) override {}
	void BeginLevelLoad() override { beginLevelLoads++; }
	void EndLevelLoadStart() override { mediaStarts++; }
	bool EndLevelLoadStep(int budget) override {
		EXPECT_EQ(budget, 128);
		return mediaStepsLeft-- > 0;
	}
	void BeginFrame(int, int) override { frames++; }
	void DrawStretchPic(float, float, float, float, float, float, float, float, const kaMaterial *) override {
		pictures++;
	}
	// "crop WxH", "capture <path>", "uncrop" in order
	void CropRenderSize(int width, int height, bool, bool) override {
		captures.push_back(va("crop %dx%d", width, height));
	}
	void CaptureRenderToFile(const char *fileName, bool) override {
		captures.push_back(std::string("capture ") + fileName);
	}
	void UnCrop() override { captures.push_back("uncrop"); }

	TestRenderWorld world;
	std::vector<std::string> captures;
	int mediaStepsLeft = 0;
	int beginLevelLoads = 0, mediaStarts = 0, frames = 0, pictures = 0;
};

class TestSoundWorld : public tavro_test::NullSoundWorld {
public:
	void ClearAllSoundEmitters() override { clears++; }
	void PlayShaderDirectly(const char *name, int channel) override { played.push_back({name, channel}); }
	void StartWritingDemo(kaDemoFile *demo) override { writing = demo; }
	void StopWritingDemo() override { writing = nullptr; }
	void ProcessDemoCommand(kaDemoFile *demo) override {
		int value = 0;
		demo->ReadInt(value);
		records.push_back(value);
	}
	void StopAllSounds() override { stops++; }
	void Pause() override { paused = true; }
	void UnPause() override { paused = false; }
	bool IsPaused() override { return paused; }

	std::vector<std::pair<std::string, int>> played;
	kaDemoFile *writing = nullptr;
	std::vector<int> records;
	bool paused = false;
	int clears = 0, stops = 0;
};

// Sound worlds made on demand (the session owns and deletes them); the
// level-load step has work for `soundSteps` calls.
class TestSoundSystem : public tavro_test::NullSoundSystem {
public:
	void SetMute(bool on) override { muted = on; }
	kaSoundWorld *AllocSoundWorld(kaRenderWorld *) override {
		worlds.push_back(new TestSoundWorld);
		return worlds.back();
	}
	void SetPlayingSoundWorld(kaSoundWorld *world) override { playing = world; }
	kaSoundWorld *GetPlayingSoundWorld() override { return playing; }
	void BeginLevelLoad() override { beginLevelLoads++; }
	int EndLevelLoadStep(int budget) override {
		EXPECT_EQ(budget, 32);
		return soundStepsLeft-- > 0;
	}

	std::vector<TestSoundWorld *> worlds;  // the game's, then the menus'
	kaSoundWorld *playing = nullptr;
	bool muted = false;
	int soundStepsLeft = 0, beginLevelLoads = 0;
};

// A game whose spawning has work for `pumps` calls, whose tics return the
// queued session commands, and that records what the session asked of it.
class TestGame : public tavro_test::NullGame {
public:
	void SetServerInfo(const kaDict &info) override { serverInfo = info; }
	const kaDict &GetPersistentPlayerInfo(int) override { return persistent; }
	void InitFromNewMap(const char *mapName, kaRenderWorld *, kaSoundWorld *, bool, bool, int) override {
		newMaps.push_back(mapName);
		mapTics = 0;
	}
	bool InitFromNewMapPump() override { return pumpsLeft-- > 0; }
	void SpawnPlayer(int) override { playersSpawned++; }
	void MapShutdown() override { mapShutdowns++; }
	gameFrameResult_t RunFrame(const usercmd_t *) override {
		gameFrameResult_t result = {};
		tics++;
		// the same tic of a map gives the same hash, unless the rules changed
		result.consistencyHash = 1000 + mapTics * 7 + (mapTics >= changedRulesFromTic ? 1 : 0);
		mapTics++;
		if (!commands.empty()) {
			kaStr::Copynz(result.sessionCommand, commands.front().c_str(), sizeof(result.sessionCommand));
			commands.erase(commands.begin());
		}
		result.syncNextGameFrame = syncAfterTic;
		return result;
	}
	bool Draw(int) override {
		draws++;
		return true;
	}
	escReply_t HandleESC(kaUserInterface **gui) override {
		*gui = escGui;
		return escReply;
	}
	void HandleMainMenuCommands(const char *word, kaUserInterface *) override { menuWords.push_back(word); }
	// The game's part of a save is its tag; a restore succeeds when it reads it back.
	void SaveGame(kaFile *file) override { file->WriteInt(saveTag); }
	bool InitFromSaveGame(const char *mapName, kaRenderWorld *, kaSoundWorld *, kaFile *file) override {
		int tag = 0;
		file->ReadInt(tag);
		restores.push_back(mapName);
		if (restoreErrors) {
			common->Error("the game's restore met a broken record");
		}
		return tag == saveTag;
	}

	kaDict serverInfo, persistent;
	std::vector<std::string> newMaps, commands, menuWords, restores;
	int saveTag = 0x5a17e;
	int pumpsLeft = 0, tics = 0, playersSpawned = 0, mapShutdowns = 0, draws = 0;
	int mapTics = 0;                     // tics since the map was spawned
	int changedRulesFromTic = 1 << 30;  // tics from here on hash otherwise
	bool syncAfterTic = false;
	bool restoreErrors = false;  // InitFromSaveGame raises an error
	escReply_t escReply = ESC_MAIN;
	kaUserInterface *escGui = nullptr;
};

// The session started on the doubles, with the session's GUIs present;
// each test begins without a map at tic 0.
class SessionTest : public EngineCoreTest {
protected:
	void SetUp() override {
		EngineCoreTest::SetUp();
		saved = {renderSystem, soundSystem, uiManager, game, declManager, fileSystem};
		renderSystem = &render;
		soundSystem = &sound;
		uiManager = &guis;
		game = &testGame;
		declManager = &decls;
		fileSystem = &services.files;
		for (const char *path : {"guis/mainmenu.gui", "guis/restart.gui", "guis/gameover.gui", "guis/msg.gui",
				 "guis/takeNotes.gui", "guis/intro.gui", "guis/map/loading.gui"}) {
			guis.Add(path);
		}
		mainMenu = guis.Gui("guis/mainmenu.gui");
		msg = guis.Gui("guis/msg.gui");
		commonLocal.SetInitialized(true);
		tavro_test::testHost.frameCount = 0;
		Com_ResetTicClock();
		sessLocal.Init();
		sessLocal.latchedTic = sessLocal.lastGameTic = 0;
		gameWorld = sound.worlds.size() > 0 ? sound.worlds[0] : nullptr;
		menuWorld = sound.worlds.size() > 1 ? sound.worlds[1] : nullptr;
	}

	void TearDown() override {
		sessLocal.Shutdown();
		tavro_test::testHost.saveStateActive = false;
		renderSystem = saved.render;
		soundSystem = saved.sound;
		uiManager = saved.ui;
		game = saved.game;
		declManager = saved.decls;
		fileSystem = saved.files;
		EngineCoreTest::TearDown();
	}

	// One frontend frame of the common object: the clock, the session's
	// frame and its screen, and a drop error caught as the common frame does.
	void RunFrames(int n) {
		for (int i = 0; i < n; i++) {
			tavro_test::testHost.frameCount++;
			commonLocal.Frame();
		}
	}

	// The map loads over the frames that follow; answers how many it took.
	int LoadMap(const char *map) {
		render.world.maps["maps/" + std::string(map)] = true;
		sessLocal.StartNewGame(map);
		int frames = 0;
		while (sessLocal.mapLoadStep != 0 && frames < 1000) {
			RunFrames(1);
			frames++;
		}
		return frames;
	}

	// A map running, no GUI up, the tic clock where the session left it.
	void SpawnMap() {
		LoadMap("testbox");
		ASSERT_TRUE(sessLocal.mapSpawned);
		ASSERT_EQ(sessLocal.guiActive, nullptr);
		testGame.tics = 0;
	}

	sysEvent_t Key(int key, bool down = true) { return sysEvent_t{SE_KEY, key, down ? 1 : 0, 0, nullptr}; }

	TestRenderSystem render;
	TestSoundSystem sound;
	RecordingUiManager guis;
	TestGame testGame;
	tavro_test::NullDeclManager decls;
	RecordingGui *mainMenu = nullptr, *msg = nullptr;
	TestSoundWorld *gameWorld = nullptr, *menuWorld = nullptr;

private:
	struct {
		kaRenderSystem *render;
		kaSoundSystem *sound;
		kaUserInterfaceManager *ui;
		kaGame *game;
		kaDeclManager *decls;
		kaFileSystem *files;
	} saved = {};
};

}  // namespace session_test
