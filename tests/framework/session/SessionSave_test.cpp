// Save games in the session: the .save/.tga/.txt trio under "savegames/",
// the header and the game's record, autosaves, refusals, loading through the
// map load with its version and tic-rate checks, quick-save slots, and the
// memory files of the host's save states.
#include <cstring>

#include "SessionDoubles.h"
#include "framework/UsercmdGen.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/File.h"

namespace {

using session_test::SessionTest;

// Tests start in a running map with a living player, since a save is refused without health.
// Spawning that map autosaves, so the Autosave_testbox files exist from the start; the captures
// are cleared so that a test sees its own.
class SessionSave : public SessionTest {
protected:
	void SetUp() override {
		SessionTest::SetUp();
		oldHz = usercmd_hz;
		testGame.persistent.Set("health", "100");
		testGame.persistent.Set("ammo", "7");
		SpawnMap();
		render.captures.clear();
	}
	void TearDown() override {
		// Both are globals that tests change; a rate or a full drive left behind would reach the
		// next test.
		usercmd_hz = oldHz;
		tavro_test::testHost.driveFreeSpace = 1024000;
		SessionTest::TearDown();
	}
	bool Has(const std::string &path) { return services.files.files.count(path) != 0; }
	// Looking up an absent path through [] adds an empty entry, so ask Has first when absence
	// matters.
	std::string Bytes(const std::string &path) { return services.files.files[path].bytes; }
	// Runs frames until the map load that a load started has finished.
	void FinishLoad() {
		// mapLoadStep is 0 when no load is under way. The bound of 1000 frames turns a load that
		// does not end into failed checks in place of a hang.
		for (int i = 0; i < 1000 && sessLocal.mapLoadStep != 0; i++) RunFrames(1);
	}
	// A save file with that identification and version, a map and the game's tag.
	std::string SaveBytes(const char *id, int version, const char *map = "testbox") {
		// Builds the layout SaveGame writes: identification, version, map name, one dictionary per
		// client, the game's tag. Health 55 differs from the fixture's 100, so a test can tell
		// that a value came from this file.
		kaFile_Memory f("save");
		f.WriteString(id);
		f.WriteInt(version);
		f.WriteString(map);
		kaDict persistent;
		persistent.Set("health", "55");
		for (int i = 0; i < SESSION_MAX_CLIENTS; i++) (i == 0 ? persistent : kaDict()).WriteToFileHandle(&f);
		f.WriteInt(testGame.saveTag);
		return std::string(f.GetDataPtr(), size_t(f.Length()));
	}
	int oldHz = 60;
};

TEST_F(SessionSave, ASaveWritesTheTrioUnderItsScrubbedName) {
	ASSERT_TRUE(sessLocal.SaveGame("My Save: 1/2 \"q\\", false, nullptr, nullptr));
	// Space, colon, slash, quote and backslash become one underscore apiece, so the colon and
	// space after "Save" give two.
	const std::string save = Bytes("savegames/My_Save__1_2__q_.save");
	// "skarn 3", version 18, the map, 32 dictionaries, then the game's record
	ASSERT_GE(save.size(), 31u);
	// A string is stored as a four-byte length, low byte first, and its characters: 4 + 7 = 11
	// bytes for "skarn 3". The version then sits at 11 and the map at 15; 0x12 is 18.
	EXPECT_EQ(save.substr(0, 11), std::string("\x07\0\0\0skarn 3", 11));
	EXPECT_EQ(save.substr(11, 4), std::string("\x12\0\0\0", 4));
	EXPECT_EQ(save.substr(15, 11), std::string("\x07\0\0\0testbox", 11));
	int tag = 0;
	memcpy(&tag, save.data() + save.size() - 4, 4);
	EXPECT_EQ(tag, testGame.saveTag);
	// The description holds the title with quotes and backslashes escaped, the map, the picture
	// (empty for a save with its own screenshot) and the tic rate.
	EXPECT_EQ(Bytes("savegames/My_Save__1_2__q_.txt"), "\"My Save: 1/2 \\\"q\\\\\"\n\"testbox\"\n\"\"\n60\n");
	const std::vector<std::string> shot = {"crop 320x240", "capture savegames/My_Save__1_2__q_.tga", "uncrop"};
	EXPECT_EQ(render.captures, shot);
	EXPECT_TRUE(sessLocal.syncNextTic) << "the time spent saving is not caught up";
	EXPECT_EQ(services.files.filesOpen, 0);

	// a name's extension is dropped, colours removed, high-bit characters replaced
	struct Case {
		const char *name, *file;
	};
	for (const Case c : {Case{"a.b", "a"}, Case{"^1red", "red"}, Case{"x\xe9y", "x_y"}}) {
		kaStr n = c.name;
		kaSessionLocal::ScrubSaveGameFileName(n);
		EXPECT_STREQ(n.c_str(), c.file) << c.name;
	}
}

TEST_F(SessionSave, EachMapLoadAutosavesWithoutAScreenshot) {
	EXPECT_TRUE(Has("savegames/Autosave_testbox.save")) << "the map load of the fixture autosaved";
	EXPECT_EQ(Bytes("savegames/Autosave_testbox.txt"),
		"\"^3AutoSave:^0 testbox\"\n\"testbox\"\n\"guis/assets/autosave/testbox\"\n60\n");
	// For a map in a folder the slash becomes an underscore in the file name, while the picture
	// keeps the last part alone: a/b gives Autosave_a_b and autosave/b.
	sessLocal.mapSpawnData.serverInfo.Set("si_map", "a/b");
	ASSERT_TRUE(sessLocal.SaveGame(sessLocal.GetAutoSaveName("a/b"), true, "Autosave_a/b", nullptr));
	EXPECT_TRUE(Has("savegames/Autosave_a_b.save"));
	EXPECT_FALSE(Has("savegames/Autosave_a_b.tga"));
	EXPECT_TRUE(render.captures.empty());
	EXPECT_NE(Bytes("savegames/Autosave_a_b.txt").find("\n\"guis/assets/autosave/b\"\n"), std::string::npos);
}

TEST_F(SessionSave, SavesAreRefusedWithTheirReasons) {
	struct Case {
		const char *health;
		int freeSpace;
		const char *message;
	};
	for (const Case c : {Case{"0", 1024000, "You must be alive to save the game\n"},
			 Case{nullptr, 1024000, "You must be alive to save the game\n"},
			 Case{"100", 24, "Not enough drive space to save the game\n"}}) {
		// Clearing first leaves no health key at all in the null case, which must be refused like
		// health 0.
		testGame.persistent.Clear();
		if (c.health) testGame.persistent.Set("health", c.health);
		tavro_test::testHost.driveFreeSpace = c.freeSpace;
		const int boxes = msg->activations;
		logged.clear();
		EXPECT_FALSE(sessLocal.SaveGame("refused", false, nullptr, nullptr)) << c.message;
		EXPECT_NE(logged.find(c.message), std::string::npos) << c.message;
		EXPECT_EQ(msg->activations, boxes + 1) << "a box tells the player: " << c.message;
		EXPECT_FALSE(Has("savegames/refused.save"));
		sessLocal.StopBox();
	}
	// Health is 100 and free space still 24 here, yet the log must name the missing game.
	sessLocal.Stop();
	logged.clear();
	EXPECT_FALSE(sessLocal.SaveGame("x", false, nullptr, nullptr));
	EXPECT_NE(logged.find("Not playing a game.\n"), std::string::npos);
}

TEST_F(SessionSave, ALoadRestartsTheMapAndTheGameRestoresFromTheSave) {
	ASSERT_TRUE(sessLocal.SaveGame("slot", false, nullptr, nullptr));
	// Changed after the save, so the 7 found below has to come from the file.
	testGame.persistent.Set("ammo", "0");
	// True means that the save was accepted and the load has begun, not that the game is restored.
	ASSERT_TRUE(sessLocal.LoadGame("slot", nullptr));
	EXPECT_EQ(sessLocal.mapLoadStep, 1) << "the map loads over the frames that follow";
	FinishLoad();
	EXPECT_EQ(testGame.restores, std::vector<std::string>{"maps/testbox.map"});
	EXPECT_STREQ(sessLocal.mapSpawnData.persistentPlayerInfo[0].GetString("ammo"), "7");
	EXPECT_EQ(sessLocal.GetSaveGameVersion(), 18);
	EXPECT_EQ(sessLocal.saveFile, nullptr);
	EXPECT_FALSE(sessLocal.loadingSaveGame);
	EXPECT_EQ(services.files.filesOpen, 0);
}

TEST_F(SessionSave, ALoadWhoseMapFailsLeavesNoSaveForTheNextNewGame) {
	ASSERT_TRUE(sessLocal.SaveGame("slot", false, nullptr, nullptr));
	// The map goes after the save was made, so the load is accepted and fails in a later frame.
	// saveFile and loadingSaveGame must be cleared on that path as well.
	render.world.maps.erase("maps/testbox");
	ASSERT_TRUE(sessLocal.LoadGame("slot", nullptr));
	FinishLoad();
	EXPECT_FALSE(sessLocal.mapSpawned);
	EXPECT_EQ(sessLocal.saveFile, nullptr);
	EXPECT_FALSE(sessLocal.loadingSaveGame);
	EXPECT_EQ(services.files.filesOpen, 0);

	// a new game spawns its map rather than restoring the old save
	testGame.newMaps.clear();
	testGame.restores.clear();
	SpawnMap();
	EXPECT_EQ(testGame.newMaps, std::vector<std::string>{"maps/testbox.map"});
	EXPECT_TRUE(testGame.restores.empty());
}

TEST_F(SessionSave, TheHeaderDecidesWhatIsRestored) {
	struct Case {
		const char *id;
		int version;
		// accepted is what LoadGame returns; restored tells whether the game read its record.
		bool accepted, restored;
		const char *warning;
	};
	// Two identifications pass. Versions 15 and 19 lie outside what can be restored: the load
	// still goes on, but takes just the map and the dictionaries from the file. A foreign
	// identification is refused before a load begins.
	const Case cases[] = {
		{"VORN 3", 16, true, true, nullptr},
		{"skarn 3", 17, true, true, nullptr},
		{"skarn 3", 15, true, false, "Savegame Version mismatch: aborting loadgame and starting level with persistent data"},
		{"skarn 3", 19, true, false, "Savegame Version mismatch: aborting loadgame and starting level with persistent data"},
		{"other 3", 18, false, false, "Attempted to load an invalid savegame: savegames/h.save"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.version));
		services.files.AddFile("savegames/h.save", SaveBytes(c.id, c.version));
		testGame.restores.clear();
		testGame.newMaps.clear();
		logged.clear();
		EXPECT_EQ(sessLocal.LoadGame("h", nullptr), c.accepted);
		FinishLoad();
		EXPECT_EQ(testGame.restores.size(), c.restored ? 1u : 0u);
		if (c.accepted && !c.restored) {
			EXPECT_EQ(testGame.newMaps.size(), 1u) << "the map starts afresh";
			EXPECT_STREQ(sessLocal.mapSpawnData.persistentPlayerInfo[0].GetString("health"), "55");
		}
		if (c.warning) {
			EXPECT_NE(logged.find(c.warning), std::string::npos);
		}
		EXPECT_EQ(services.files.filesOpen, 0);
	}
}

TEST_F(SessionSave, ASaveMadeAtAnotherTicRateIsRefused) {
	struct Case {
		const char *txt;  // the description file, none when null
		int running;
		const char *warning;
	};
	// The rate is the fourth line of the description. A rate of 60 goes by the name Interpolation,
	// 75 and 90 by Fixed; 75 against 90 is refused with the same name on both sides, as the
	// numbers are compared. A missing or short description has no rate to check, so the save
	// loads.
	const Case cases[] = {
		{"\"d\"\n\"m\"\n\"\"\n60\n", 75,
			"this savegame needs Unlocked Framerate set to Interpolation; the session is running Fixed"},
		{"\"d\"\n\"m\"\n\"\"\n75\n", 60,
			"this savegame needs Unlocked Framerate set to Fixed; the session is running Interpolation"},
		{"\"d\"\n\"m\"\n\"\"\n75\n", 90, "this savegame needs Unlocked Framerate set to Fixed; the session is running Fixed"},
		{nullptr, 60, nullptr},
		{"\"d\"\n", 60, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.running);
		// Without this the null case would find the description of the case before it.
		services.files.files.clear();
		services.files.AddFile("savegames/r.save", SaveBytes("skarn 3", 18));
		if (c.txt) services.files.AddFile("savegames/r.txt", c.txt);
		usercmd_hz = c.running;
		logged.clear();
		EXPECT_EQ(sessLocal.LoadGame("r", nullptr), c.warning == nullptr);
		if (c.warning) {
			EXPECT_NE(logged.find(c.warning), std::string::npos);
		}
		FinishLoad();
	}
}

TEST_F(SessionSave, QuickSavesUseTheFirstFreeSlotThenTheOldest) {
	// without a language table the base name is its id
	const std::string base = "savegames/_str_07178";
	// The first slot has no number in its name. With it and slot 2 taken, the save goes to 3; the
	// title is the id with the slot's number appended, hence #str_071783.
	services.files.AddFile(base + ".save", SaveBytes("skarn 3", 18), 300);
	services.files.AddFile(base + "2.save", SaveBytes("skarn 3", 18), 100);
	ASSERT_TRUE(sessLocal.QuickSave());
	EXPECT_TRUE(Has(base + "3.save"));
	EXPECT_NE(Bytes(base + "3.txt").find("\"#str_071783\""), std::string::npos);

	// Now four slots are taken, at times 300, 100, 400 and 200, so the oldest is slot 2. A file
	// written by the session gets time 0 in the file double, which is how the overwrite shows.
	services.files.files[base + "3.save"].time = 400;
	services.files.AddFile(base + "4.save", SaveBytes("skarn 3", 18), 200);
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "saveGame quick");
	EXPECT_EQ(services.files.files[base + "2.save"].time, 0) << "the oldest slot was written again";

	// the newest slot loads: slot 3 at 400
	services.files.files[base + "2.save"].time = 50;
	// Another map name in slot 3 tells which file was loaded; the map has to exist for the load to
	// finish.
	services.files.files[base + "3.save"].bytes = SaveBytes("skarn 3", 18, "newest");
	render.world.maps["maps/newest"] = true;
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "loadGame");
	FinishLoad();
	EXPECT_STREQ(sessLocal.mapSpawnData.serverInfo.GetString("si_map"), "newest");
}

TEST_F(SessionSave, SaveStatesLiveInTheirMemoryFile) {
	const auto onDisk = services.files.files.size();
	kaFile_Memory state("retro_state.save");
	sessLocal.syncNextTic = false;  // the autosave of the map load set it
	tavro_test::testHost.saveStateActive = true;
	// A file passed in receives the save in place of the disk. The test keeps it and reads it
	// afterwards.
	ASSERT_TRUE(sessLocal.SaveGame("retro_state", true, nullptr, &state));
	tavro_test::testHost.saveStateActive = false;
	EXPECT_EQ(services.files.files.size(), onDisk) << "nothing is written on disk";
	EXPECT_TRUE(render.captures.empty());
	EXPECT_FALSE(sessLocal.syncNextTic);
	const std::string bytes(state.GetDataPtr(), size_t(state.Length()));

	// a state that restores reloads the map within the call
	struct Case {
		std::string bytes;
		bool restored;
		bool mapLoaded;  // the map was loaded again, afresh or restored
		bool gameErrors = false;  // the game's restore raises an error
	};
	std::string otherVersion = bytes;
	// Byte 11 is the low byte of the version, after the 4 length bytes and 7 characters of the
	// identification.
	otherVersion[11] = 19;
	std::string otherGame = bytes;
	// The last byte belongs to the game's tag, so the header stays valid and the mismatch is the
	// game's to find.
	otherGame[otherGame.size() - 1] ^= 1;
	// a state of another version or with another identification changes nothing;
	// one the game cannot restore from, or whose restore raises an error,
	// starts the map afresh and says so
	const Case cases[] = {{bytes, true, true}, {otherVersion, false, false}, {otherGame, false, true},
		{std::string("\x03\0\0\0bad", 7), false, false}, {bytes, false, true, true}};
	for (const Case &c : cases) {
		testGame.restores.clear();
		testGame.newMaps.clear();
		// LoadGame takes the file over and closes it, also when it refuses, so it is made with new
		// and not deleted here. Writing leaves the position at the end; the seek lets the load
		// read from the start.
		kaFile_Memory *file = new kaFile_Memory("retro_state.save");
		file->Write(c.bytes.data(), int(c.bytes.size()));
		file->Seek(0, FS_SEEK_SET);
		testGame.restoreErrors = c.gameErrors;
		tavro_test::testHost.saveStateActive = true;
		EXPECT_EQ(sessLocal.LoadGame("retro_state", file), c.restored);
		tavro_test::testHost.saveStateActive = false;
		testGame.restoreErrors = false;
		// No frames are run in between: with a save state the map load is finished when the call
		// returns.
		EXPECT_EQ(sessLocal.mapLoadStep, 0);
		EXPECT_EQ(sessLocal.saveFile, nullptr) << "the session closed the file it took";
		EXPECT_TRUE(sessLocal.mapSpawned);
		EXPECT_EQ(!testGame.restores.empty() || !testGame.newMaps.empty(), c.mapLoaded);
		// A new map is expected just when the map was loaded but not restored, as for otherGame
		// and the restore that raises an error.
		EXPECT_EQ(testGame.newMaps.empty(), c.restored || !c.mapLoaded);
	}

	// a state whose map fails to load within the call leaves the session at
	// the menu, as a frame's error does, and its file closed
	render.world.maps.erase("maps/testbox");
	kaFile_Memory *file = new kaFile_Memory("retro_state.save");
	file->Write(bytes.data(), int(bytes.size()));
	file->Seek(0, FS_SEEK_SET);
	tavro_test::testHost.saveStateActive = true;
	// No frame is there to catch the error, so it reaches the caller. The session must have undone
	// the map-change flag and the mute and closed the file by then.
	EXPECT_THROW(sessLocal.LoadGame("retro_state", file), kaException);
	tavro_test::testHost.saveStateActive = false;
	EXPECT_FALSE(sessLocal.insideMapChange);
	EXPECT_FALSE(sound.muted);
	EXPECT_FALSE(sessLocal.mapSpawned);
	EXPECT_EQ(sessLocal.saveFile, nullptr);
	EXPECT_FALSE(sessLocal.loadingSaveGame);
	EXPECT_EQ(sessLocal.guiActive, mainMenu);
}

}  // namespace
