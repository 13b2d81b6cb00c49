// The game half of a save game in the sample's box room: written into a
// memory file and read back through InitFromSaveGame, with the header line,
// the run after a restore matching the run without it, also while the
// player fires, the exact tic length
// at any tic rate, the refusals of a
// newer version and of a map with another area count, the visuals rebuilt
// in batches, and damaged files refused without harm.
#include <cstring>
#include <string>
#include <vector>

#include "SampleMapFixture.h"
#include "framework/services/UserInterface.h"
#include "kalib/services/File.h"
#include "vesk/entities/Camera.h"
#include "vesk/physics/Physics.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Weapon.h"

namespace {

class SaveTest : public SampleMap {
protected:
	void AddFiles() override {
		// a thread that draws random numbers and waits, started by the map's
		// script, after the sample's own scripts
		Add("script/vorn_main.script", SampleFile("script/vorn_main.script") +
			"float counter;\n"
			"void waiter() { while (1) { counter = counter + sys.random(10); sys.wait(0.05); } }\n"
			"void vorn_main() { thread waiter(); }\n");
	}

	// n tics, the first client's command `cmd`
	void Tics(int n, const usercmd_t &cmd = usercmd_t()) {
		usercmd_t cmds[MAX_CLIENTS] = {};
		cmds[0] = cmd;
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
		}
	}

	// What must come out the same after a restore.
	struct State {
		std::vector<std::string> origins;
		std::vector<int> waits;
		int seed;
		int times[6];
		bool operator==(const State &o) const {
			return origins == o.origins && waits == o.waits && seed == o.seed &&
				std::equal(std::begin(times), std::end(times), std::begin(o.times));
		}
	};
	State Capture() const {
		State s;
		for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
			const kaPhysics *phys = ent->GetPhysics();
			s.origins.push_back(std::string(ent->GetName()) + " " + (phys ? phys->GetOrigin().ToString() : "-"));
		}
		for (int i = 0; i < kaThread::NumThreads(); i++) {
			s.waits.push_back(kaThread::GetThreadByIndex(i)->GetWaitUntil());
		}
		s.seed = gameLocal.random.GetSeed();
		const int times[6] = {gameLocal.fast.time, gameLocal.fast.framenum, gameLocal.slow.time,
			gameLocal.slow.framenum, gameLocal.time, gameLocal.framenum};
		std::copy(std::begin(times), std::end(times), s.times);
		return s;
	}

	std::string Save() {
		kaFile_Memory file("save");
		game->SaveGame(&file);
		return std::string(file.GetDataPtr(), size_t(file.Length()));
	}

	// The restore of the bytes into the world (the box room's unless given);
	// its result, or false with the game error in `error`.
	bool Restore(const std::string &bytes, kaRenderWorld *into = nullptr) {
		kaFile_Memory file("save", bytes.data(), int(bytes.size()));
		commonLocal.ClearErrorHistory();
		bool restored = false;
		failure = tavro_test::Caught(
			[&] { restored = game->InitFromSaveGame("maps/testbox.map", into ? into : world, nullptr, &file); });
		error = failure.text;
		return restored;
	}

	static float Counter() {
		float f = 0;
		memcpy(&f, gameLocal.program.GetDef(nullptr, "counter", &def_namespace)->value.bytePtr, sizeof(f));
		return f;
	}

	tavro_test::caught_t failure;  // what the last restore raised
	std::string error;              // and its text
};

TEST_F(SaveTest, ARestoredGameRunsOnAsTheSavedOneWould) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	Tics(7);
	ASSERT_GE(kaThread::NumThreads(), 2);  // the frame command thread and the waiter
	const std::string saved = Save();

	Tics(20);
	const State straight = Capture();
	const float counter = Counter();

	logged.clear();
	ASSERT_TRUE(Restore(saved)) << error;
	EXPECT_NE(logged.find("----- Game Map Init SaveGame -----\n"), std::string::npos);
	EXPECT_NE(logged.find("Savegame was created by skarn3 1.5.5 on linux arm. BuildNumber was 1305, savegameversion 1\n"),
		std::string::npos)
		<< logged;
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_ACTIVE);
	EXPECT_EQ(gameLocal.time, 116);
	EXPECT_EQ(gameLocal.fast.msecPrecise, USERCMD_MSEC_PRECISE);
	ASSERT_NE(gameLocal.GetLocalPlayer(), nullptr);
	ASSERT_NE(gameLocal.locationEntities, nullptr);
	int steps = 0;
	while (game->RestoreVisualsStep(64)) {
		steps++;
	}
	EXPECT_EQ(steps, 0);  // a handful of entities: one batch

	Tics(20);
	EXPECT_TRUE(Capture() == straight);
	EXPECT_EQ(Counter(), counter);
	// threads made after the restore do not reuse a restored number
	kaThread *fresh = new kaThread();
	for (int i = 0; i < kaThread::NumThreads(); i++) {
		kaThread *other = kaThread::GetThreadByIndex(i);
		EXPECT_TRUE(other == fresh || other->GetThreadNum() != fresh->GetThreadNum());
	}
	delete fresh;
}

// The sample's ragdoll looks up its pose anim as its figure is built again
// on the restore, a lookup that draws at random: the game after the restore
// still draws what it would have drawn without it.
TEST_F(SaveTest, ARestoreThatDrawsAtRandomLeavesTheGameTheSavedDraws) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	kaDict args;
	args.Set("classname", "ragdoll_test");
	args.Set("name", "doll");
	args.Set("origin", "96 0 16");
	ASSERT_TRUE(gameLocal.SpawnEntityDef(args));
	Tics(7);
	const std::string saved = Save();
	Tics(20);
	const State straight = Capture();
	const float counter = Counter();

	ASSERT_TRUE(Restore(saved)) << error;
	while (game->RestoreVisualsStep(64)) {
	}
	Tics(20);
	EXPECT_EQ(Capture().seed, straight.seed);
	EXPECT_TRUE(Capture() == straight);
	EXPECT_EQ(Counter(), counter) << "the script's draws";
}

// The exact tic length is not saved: a whole-millisecond step of the tic
// rate comes back as the rate's exact one (8 or 9 ms at 120 Hz is 8.333),
// any other step (slow motion's) as itself.
TEST_F(SaveTest, TheExactTicLengthComesBackAtEveryTicRate) {
	const struct {
		int hz;
		int slowMsec;  // the slow group's saved step; 0 keeps the tic's
		float slowPrecise;
	} cases[] = {
		{60, 0, 0}, {120, 0, 0}, {144, 0, 0}, {50, 0, 0}, {30, 0, 0},
		{60, 8, 8.0f}, {120, 3, 3.0f}, {120, 9, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.hz);
		Usercmd_SetRate(c.hz);
		LoadBoxRoom();
		game->SpawnPlayer(0);
		Tics(7);
		if (c.slowMsec) {
			gameLocal.slow.msec = c.slowMsec;
		}
		const std::string saved = Save();
		gameLocal.fast.msecPrecise = gameLocal.slow.msecPrecise = 0.0f;
		ASSERT_TRUE(Restore(saved)) << error;
		EXPECT_EQ(gameLocal.fast.msecPrecise, USERCMD_MSEC_PRECISE);
		EXPECT_EQ(gameLocal.slow.msecPrecise, c.slowPrecise ? c.slowPrecise : USERCMD_MSEC_PRECISE);
		while (game->RestoreVisualsStep(64)) {
		}
		game->MapShutdown();
	}
	Usercmd_SetRate(60);
}

// The restored player runs its own restored script thread and channel
// states. A restore that fails after the player took its threads frees each
// object once (a second
// free shows in the sanitizer build), and the save still restores after it.
TEST_F(SaveTest, ARestoredPlayerOwnsItsScriptThread) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	Tics(3);
	const kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	ASSERT_NE(player->ScriptThread(), nullptr);
	const int number = player->ScriptThread()->GetThreadNum();
	const std::string saved = Save();

	// cut inside the last object's state, restored after the player's
	EXPECT_FALSE(Restore(saved.substr(0, saved.size() - 1)));
	EXPECT_EQ(failure, tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT));

	ASSERT_TRUE(Restore(saved)) << error;
	player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	ASSERT_NE(player->ScriptThread(), nullptr);
	EXPECT_EQ(player->ScriptThread()->GetThreadNum(), number);
	int listed = 0;
	for (int i = 0; i < kaThread::NumThreads(); i++) {
		listed += kaThread::GetThreadByIndex(i) == player->ScriptThread();
	}
	EXPECT_EQ(listed, 1);
	EXPECT_STREQ(player->GetAnimState(ANIMCHANNEL_LEGS), "Legs_Idle");
	Tics(2);
}

// The session's commands start from straight ahead after a load: a view
// turned before the save looks the same way after the restore. The stamina
// setting is the save's, whatever the player's definition tunes.
TEST_F(SaveTest, ARestoredPlayerLooksWhereItLookedWithTheSavedStamina) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	usercmd_t turned = {};
	turned.angles[1] = 16384;  // a quarter turn
	Tics(3, turned);
	const kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	const float yaw = player->viewAngles.yaw;
	pm_stamina.SetFloat(17.0f);
	const std::string saved = Save();
	pm_stamina.SetFloat(99.0f);

	ASSERT_TRUE(Restore(saved)) << error;
	Tics(3);
	player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	EXPECT_NEAR(player->viewAngles.yaw, yaw, 0.01f);
	EXPECT_EQ(pm_stamina.GetFloat(), 17.0f);
}

// What hits and the HUD leave on the player comes back with it: the hit
// feedback, the heart's blend, the air, the health still to pay out, the
// last damage, the gibs, the tip and the powerup bar, the hit counts, and
// the screen's kick and fade.
TEST_F(SaveTest, ARestoredPlayerKeepsItsHurtItsHudAndItsScreen) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	Tics(2);
	kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	ASSERT_NE(player, nullptr);
	player->hitFeedbackTime = 1234;
	player->hitSoundTime = 1200;
	player->hitToggle = true;
	player->heartRate = 96;
	player->airCounter = 321;
	player->heartInfo.Init(100.0f, 2000.0f, 70.0f, 120.0f);
	player->armorSoundTime = 777;
	player->healthPool = 12.0f;
	player->nextHealthPulseTime = 4321;
	player->healthPulsePending = true;
	player->gibOnDeath = true;
	player->gibDirection = kaVec3(0, 1, 0);
	player->lastDamageDefIndex = 5;
	player->lastDamageDirection = kaVec3(1, 0, 0);
	player->lastDamageLocation = 3;
	player->tipShown = player->objectiveShown = true;
	player->hudPowerupNum = ENVIROTIME;
	player->hudPowerupLength = 30000;
	player->AddProjectilesFired(4);
	player->AddProjectileHits(1);
	player->playerView.kickEndTime = gameLocal.time + 300;
	player->playerView.kickAngles = kaAngles(5, 1, 2);
	player->playerView.Fade(kaVec4(0, 0, 0, 1), 1000);
	player->playerView.doubleVisionEndTime = 2500;
	player->playerView.screenBlobs[3].endTime = 900;
	player->playerView.screenBlobs[3].width = 48.0f;
	player->playerView.qrvVision = true;
	// an overlay's material comes from the image, not from the fresh view
	player->playerView.irGogglesMaterial = declManager->FindMaterial("textures/decals/tunnel");
	const kaPlayerView view = player->playerView;
	const std::string saved = Save();

	ASSERT_TRUE(Restore(saved)) << error;
	player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	ASSERT_NE(player, nullptr);
	EXPECT_EQ(player->hitFeedbackTime, 1234);
	EXPECT_EQ(player->hitSoundTime, 1200);
	EXPECT_TRUE(player->hitToggle);
	EXPECT_EQ(player->heartRate, 96);
	EXPECT_EQ(player->airCounter, 321);
	EXPECT_FLOAT_EQ(player->heartInfo.GetCurrentValue(1100.0f), 95.0f);
	EXPECT_EQ(player->armorSoundTime, 777);
	EXPECT_FLOAT_EQ(player->healthPool, 12.0f);
	EXPECT_EQ(player->nextHealthPulseTime, 4321);
	EXPECT_TRUE(player->healthPulsePending);
	EXPECT_TRUE(player->gibOnDeath);
	EXPECT_FALSE(player->gibsSpawned);
	EXPECT_EQ(player->gibDirection, kaVec3(0, 1, 0));
	EXPECT_EQ(player->lastDamageDefIndex, 5);
	EXPECT_EQ(player->lastDamageDirection, kaVec3(1, 0, 0));
	EXPECT_EQ(player->lastDamageLocation, 3);
	EXPECT_TRUE(player->tipShown && player->objectiveShown);
	EXPECT_EQ(player->hudPowerupNum, ENVIROTIME);
	EXPECT_EQ(player->hudPowerupLength, 30000);
	EXPECT_EQ(player->projectilesFired, 4);
	EXPECT_EQ(player->projectileHits, 1);
	EXPECT_EQ(player->playerView.kickEndTime, view.kickEndTime);
	EXPECT_EQ(player->playerView.kickAngles, view.kickAngles);
	EXPECT_EQ(player->playerView.fadeToColor, view.fadeToColor);
	EXPECT_EQ(player->playerView.fadeFromColor, view.fadeFromColor);
	EXPECT_FLOAT_EQ(player->playerView.fadeRate, view.fadeRate);
	EXPECT_EQ(player->playerView.fadeEndTime, view.fadeEndTime);
	EXPECT_EQ(player->playerView.doubleVisionEndTime, 2500);
	EXPECT_EQ(player->playerView.screenBlobs[3].endTime, 900);
	EXPECT_EQ(player->playerView.screenBlobs[3].width, 48.0f);
	EXPECT_TRUE(player->playerView.qrvVision);
	EXPECT_EQ(player->playerView.irGogglesMaterial, view.irGogglesMaterial);
	EXPECT_EQ(player->playerView.tunnelMaterial, view.tunnelMaterial);
	// the HUD is the box room's own, found again by its file
	ASSERT_NE(player->hud, nullptr);
	EXPECT_STREQ(player->hud->Name(), "guis/hud.gui");
}

// A game saved while the player fires comes back firing as it was: the
// weapon's clip and state, the inventory's rounds, the heart and the air
// run on as in the run without the restore.
TEST_F(SaveTest, AStateTakenWhileFiringRunsOnLikeTheUnsavedRun) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	usercmd_t attack = {};
	attack.buttons = BUTTON_ATTACK;
	Tics(30);
	Tics(4, attack);
	kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	ASSERT_NE(player->weapon.GetEntity(), nullptr);
	const int clipBefore = player->weapon->AmmoInClip();
	const std::string saved = Save();

	struct Fired {
		int clip, rounds, status, heart, air, current, fired;
		std::string origins;
		bool operator==(const Fired &o) const {
			return clip == o.clip && rounds == o.rounds && status == o.status && heart == o.heart && air == o.air &&
				current == o.current && fired == o.fired && origins == o.origins;
		}
	};
	auto fireOn = [&]() {
		Tics(20, attack);
		Tics(5);
		kaPlayer *p = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
		Fired f{p->weapon->AmmoInClip(), p->inventory.HasAmmo(p->weapon->GetAmmoType(), 1), int(p->weapon->Status()),
			p->heartRate, p->airCounter, p->currentWeapon, p->projectilesFired, ""};
		for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
			f.origins += std::string(ent->GetName()) + " " + ent->GetPhysics()->GetOrigin().ToString() + "\n";
		}
		return f;
	};
	const Fired straight = fireOn();
	EXPECT_LT(straight.clip, clipBefore) << "the run fired on";

	ASSERT_TRUE(Restore(saved)) << error;
	while (game->RestoreVisualsStep(64)) {
	}
	const Fired after = fireOn();
	EXPECT_TRUE(after == straight) << after.origins << "\n" << straight.origins;
}

// A restore clears the command's impulse flag, so the first tic performs no
// impulse even when the saved command carried one.
TEST_F(SaveTest, TheFirstTicAfterARestorePerformsNoImpulse) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	Tics(2);
	usercmd_t impulse = {};
	impulse.impulse = 18;  // the view's centring
	impulse.flags = 1;
	Tics(1, impulse);
	kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	ASSERT_EQ(player->viewCentering.GetStartTime(), float(gameLocal.time)) << "performed before the save";
	player->hud->SetStateString("message", "before");
	const std::string saved = Save();
	EXPECT_STREQ(player->hud->GetStateString("message"), "before") << "the running game's HUD is as it was";

	ASSERT_TRUE(Restore(saved)) << error;
	player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	EXPECT_EQ(player->usercmd.flags, 0);
	EXPECT_EQ(player->prevCmdFlags, 0);
	EXPECT_STREQ(player->hud->GetStateString("message"), "") << "the save's notice goes";
	const float started = player->viewCentering.GetStartTime();
	impulse.flags = 0;
	Tics(1, impulse);
	EXPECT_EQ(player->viewCentering.GetStartTime(), started);
}

// The camera only the player looks through is the restored camera entity.
TEST_F(SaveTest, ARestoredPlayerLooksThroughItsPrivateCamera) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	kaDict args;
	args.Set("name", "privateview");
	args.Set("origin", "0 0 64");
	kaEntity *camera = gameLocal.SpawnEntityType(kaCameraView::Type, &args);
	static_cast<kaPlayer *>(gameLocal.GetLocalPlayer())->privateCamera = static_cast<kaCamera *>(camera);
	Tics(1);
	const std::string saved = Save();

	ASSERT_TRUE(Restore(saved)) << error;
	const kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	ASSERT_TRUE(player->privateCamera);
	EXPECT_STREQ(player->privateCamera->GetName(), "privateview");
	EXPECT_TRUE(player->privateCamera->IsType(kaCameraView::Type));
}

TEST_F(SaveTest, ANewerVersionOrAnotherAreaCountIsRefused) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	std::string saved = Save();

	std::string newer = saved;
	newer[4] = 2;  // the version after the build number
	logged.clear();
	EXPECT_FALSE(Restore(newer));
	EXPECT_EQ(error, "");
	EXPECT_NE(logged.find("Savegame from newer skarn3 version, don't know how to load! (its version is 2, only up to "
						  "1 supported)"),
		std::string::npos)
		<< logged;
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_STARTUP_MAP);

	// a render world without the map's areas
	kaRenderWorld *empty = tr.AllocRenderWorld();
	EXPECT_FALSE(Restore(saved, empty));
	EXPECT_NE(error.find("kaGameLocal::InitFromSaveGame: number of areas in map differs from save game."),
		std::string::npos)
		<< error;

	// the good save still loads after both (the failed load's world is shut down with its map)
	EXPECT_TRUE(Restore(saved)) << error;
	tr.FreeRenderWorld(empty);
}

// An entity whose saved number is not the slot the table gives it (outside
// the table, or another entity's) is refused as it is read, before the name
// lookup takes the number; the good save loads after each.
TEST_F(SaveTest, AnEntityNumberThatIsNotItsSlotIsRefused) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	Tics(2);
	kaEntity *player = gameLocal.GetLocalPlayer();
	kaEntity *start = gameLocal.FindEntityUsingDef(nullptr, "info_player_start");
	ASSERT_TRUE(player && start);
	const std::string good = Save();
	for (const int number : {-2, MAX_GENTITIES, 1 << 30, start->entityNumber}) {
		SCOPED_TRACE(number);
		player = gameLocal.GetLocalPlayer();
		const int own = player->entityNumber;
		player->entityNumber = number;
		const std::string bad = Save();
		player->entityNumber = own;
		EXPECT_FALSE(Restore(bad));
		EXPECT_EQ(failure, tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, "number " + std::to_string(number)));
		ASSERT_TRUE(Restore(good)) << error;
	}
}

TEST_F(SaveTest, VisualsAreRebuiltInBatchesOfTheBudget) {
	LoadBoxRoom();
	kaEntity *start = gameLocal.FindEntityUsingDef(nullptr, "info_player_start");
	ASSERT_NE(start, nullptr);
	const struct {
		int entries;
		int budget;
		std::vector<bool> answers;
	} cases[] = {
		{130, 64, {true, true, false}},
		{2, 0, {true, false}},
		{2, 1, {true, false}},
		{1, 64, {false}},
	};
	for (const auto &c : cases) {
		gameLocal.restoreVisualsList.Clear();
		for (int i = 0; i < c.entries; i++) {
			gameLocal.restoreVisualsList.Append(kaEntityPtr<kaEntity>());
			gameLocal.restoreVisualsList[i] = i % 2 ? start : nullptr;
		}
		std::vector<bool> answers;
		for (size_t i = 0; i < c.answers.size(); i++) {
			answers.push_back(game->RestoreVisualsStep(c.budget));
		}
		EXPECT_EQ(answers, c.answers) << c.entries << " " << c.budget;
		EXPECT_EQ(gameLocal.restoreVisualsList.Num(), 0);
	}
}

TEST_F(SaveTest, TruncatedAndFlippedSavesAreRefusedWithoutHarm) {
	LoadBoxRoom();
	game->SpawnPlayer(0);
	Tics(3);
	const std::string saved = Save();
	const size_t step = saved.size() / 23 + 1;
	for (size_t length = 0; length < saved.size(); length += step) {
		EXPECT_FALSE(Restore(saved.substr(0, length))) << length;
	}
	for (size_t at = 8; at < saved.size(); at += step) {
		std::string flipped = saved;
		flipped[at] = char(flipped[at] ^ 0x40);
		Restore(flipped);  // either result, never a crash or a leak
	}
	// the table names no deleted object after the failures
	EXPECT_TRUE(Restore(saved)) << error;
	Tics(2);
}

}  // namespace
