// The session's console commands over the recording doubles: maps from the
// console, disconnecting, testing a GUI, view notes, precache lists, the
// server info and the sound hitch.
#include <string>

#include "framework/session/SessionDoubles.h"
#include "kalib/services/CmdSystem.h"

using namespace session_test;

namespace {

// A console map needs two entries: the map file, which the command looks for, and the name without
// extension in the render world, which lets the load succeed.
class SessionCommandsTest : public SessionTest {
protected:
	void SetUp() override {
		SessionTest::SetUp();
		services.files.AddFile("maps/testbox.map", "Version 2");
		render.world.maps["maps/testbox"] = true;
	}
};

}  // namespace

TEST_F(SessionCommandsTest, MapAndDevmapFromTheConsole) {
	struct Case {
		const char *command;
		const char *printed;  // empty: nothing
		bool starts;
		bool developer;
	};
	// The second row shows that an extension is dropped, as si_map must still read testbox. The
	// last row has no name and must neither print nor start anything.
	const Case cases[] = {
		{"map testbox", "", true, false},
		{"map testbox.map", "", true, false},
		{"devmap testbox", "", true, true},
		{"map missing", "Can't find map maps/missing.map\n", false, false},
		{"devmap", "", false, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.command);
		// A row that starts a map leaves its load at step 1. Stopping and clearing the server info
		// keep that from deciding the result of the next row.
		sessLocal.Stop();
		sessLocal.mapSpawnData.serverInfo.Clear();
		// The variable starts at the opposite value, so the command has to set it itself: map
		// turns it off and devmap turns it on.
		cvarSystem->SetCVarBool("developer", !c.developer);
		EXPECT_EQ(Run(c.command), c.printed);
		// No frame runs after the command, so a started load is still at its first step.
		EXPECT_EQ(sessLocal.mapLoadStep, c.starts ? 1 : 0);
		if (c.starts) {
			EXPECT_STREQ(sessLocal.mapSpawnData.serverInfo.GetString("si_map"), "testbox");
			EXPECT_STREQ(sessLocal.mapSpawnData.serverInfo.GetString("devmap"), "1") << "both start a developer map";
			EXPECT_FALSE(sessLocal.autosavePending);
			EXPECT_EQ(cvarSystem->GetCVarBool("developer"), c.developer);
		}
	}
}

TEST_F(SessionCommandsTest, MapWithoutANameNamesTheRunningMap) {
	EXPECT_EQ(Run("map"), "") << "no map, nothing to name";
	SpawnMap();
	EXPECT_EQ(Run("map"), "Current Map: testbox\n");
}

TEST_F(SessionCommandsTest, AMapInAnAddOnReloadsTheEngineWithTheCommand) {
	services.files.addonFiles.insert("maps/extra.map");
	const std::string out = Run("devmap extra");
	// Position 0 means that the message opens the output, ahead of the text about the reload.
	EXPECT_EQ(out.find("map maps/extra.map is in an addon pak - reloading\n"), 0u) << out;
	EXPECT_NE(out.find("'reloadEngine'"), std::string::npos) << "the reload is queued";
	EXPECT_EQ(sessLocal.mapLoadStep, 0);
	EXPECT_TRUE(cmdSystem->PostReloadEngine()) << "devmap extra is kept for after the reload";
}

TEST_F(SessionCommandsTest, TestmapReportsTheMissingCompilerAndStartsTheMap) {
	// No dmap command is registered here. The test pins that its failure does not keep the map
	// from starting.
	const std::string out = Run("testmap testbox.map");
	EXPECT_NE(out.find("Unknown command 'dmap'"), std::string::npos) << out;
	EXPECT_EQ(sessLocal.mapLoadStep, 1);
	EXPECT_STREQ(sessLocal.mapSpawnData.serverInfo.GetString("si_map"), "testbox");
}

TEST_F(SessionCommandsTest, DisconnectEndsTheGameAtTheMainMenuWithSound) {
	// Muting by hand makes the unmuted state below the work of disconnect.
	sound.muted = true;
	Run("disconnect");
	EXPECT_EQ(sessLocal.guiActive, mainMenu) << "also when no game ran";
	EXPECT_FALSE(sound.muted);

	SpawnMap();
	sound.muted = true;
	Run("disconnect");
	EXPECT_FALSE(sessLocal.mapSpawned);
	EXPECT_EQ(sessLocal.guiActive, mainMenu);
	EXPECT_FALSE(sound.muted);
	EXPECT_GT(gameWorld->stops, 0);
}

TEST_F(SessionCommandsTest, TestGuiOpensAndCloses) {
	// The manager finds only GUIs that were added, so the path must be registered before the
	// command asks for it.
	RecordingGui *tested = guis.Add("guis/test.gui");
	Run("testGUI guis/test.gui");
	EXPECT_EQ(sessLocal.guiTest, tested);
	Run("testGUI");
	EXPECT_EQ(sessLocal.guiTest, nullptr);
}

TEST_F(SessionCommandsTest, ViewNotesNeedAMapAndFillTheNotesGui) {
	EXPECT_EQ(Run("takeViewNotes"), "No map loaded!\n");
	EXPECT_EQ(Run("takeViewNotes2 mine"), "No map loaded!\n");

	RecordingGui *notes = guis.Gui("guis/takeNotes.gui");
	// The fixture installs takeNotes.gui but not the extended one, which is therefore added here.
	RecordingGui *extended = guis.Add("guis/takeNotes2.gui");
	SpawnMap();
	notes->state.Set("note", "old text");
	Run("takeViewNotes walls");
	EXPECT_EQ(sessLocal.guiActive, notes);
	// The default "?" tells a missing key from an empty one: an empty result proves that the note
	// was set to nothing and not just left out.
	EXPECT_STREQ(notes->state.GetString("note", "?"), "");
	EXPECT_STREQ(notes->state.GetString("notefile"), "walls");
	EXPECT_STREQ(notes->state.GetString("extended"), "0");

	Run("takeViewNotes2");
	EXPECT_EQ(sessLocal.guiActive, extended);
	EXPECT_EQ(sessLocal.guiTakeNotes, extended) << "the note command answers the extended GUI";
	EXPECT_STREQ(extended->state.GetString("notefile", "?"), "");
	EXPECT_STREQ(extended->state.GetString("extended"), "1");
	// The manager copies a list before deleting it, so its entries can still be read. A count of
	// one after both commands also shows that the plain form freed no list.
	ASSERT_EQ(guis.freedLists.size(), 1u) << "the people's list is filled and given back";
	EXPECT_EQ(guis.freedLists[0].gui, extended);
	EXPECT_EQ(guis.freedLists[0].name, "person");
	EXPECT_EQ(guis.freedLists[0].entries.size(), 23u);
}

TEST_F(SessionCommandsTest, WritePrecacheWritesAConfigFile) {
	EXPECT_EQ(Run("writePrecache"), "USAGE: writePrecache <execFile>\n");
	EXPECT_EQ(Run("writePrecache a b"), "USAGE: writePrecache <execFile>\n");
	Run("writePrecache boxroom");
	// A name without an extension gets .cfg, while boxroom.txt below stays as it is.
	EXPECT_EQ(services.files.files.count("boxroom.cfg"), 1u);
	Run("writePrecache boxroom.txt");
	EXPECT_EQ(services.files.files.count("boxroom.txt"), 1u) << "an extension given is kept";
}

TEST_F(SessionCommandsTest, RescanSIReadsTheServerInfoVariables) {
	// This key belongs to no variable. Its absence afterwards shows that the server info is built
	// anew and not merged into the old one.
	sessLocal.mapSpawnData.serverInfo.Set("stale", "1");
	cvarSystem->SetCVarString("si_test", "b", CVAR_SERVERINFO);
	Run("rescanSI");
	EXPECT_STREQ(sessLocal.mapSpawnData.serverInfo.GetString("si_test"), "b");
	EXPECT_STREQ(sessLocal.mapSpawnData.serverInfo.GetString("stale"), "");
}

TEST_F(SessionCommandsTest, HitchLeavesThePlayingWorldPlayingAndSoundOn) {
	EXPECT_EQ(Run("hitch"), "") << "without a playing world nothing happens";
	// The double returns this pointer as the playing world, so the command finds one without a map
	// being loaded.
	sound.playing = gameWorld;
	Run("hitch");
	// Just the end state is checked: a pause or a mute that the command left on would show here.
	EXPECT_FALSE(gameWorld->paused);
	EXPECT_FALSE(sound.muted);
}
