// Loading a map: the batches of the spawn pump and their counts, the spawn
// inhibition by skill and game type, spawning from entity definitions by
// class or script function with the messages of each failure, the world
// entity and the player, the map's scripts, the deathmatch spawn spots,
// shutting the map down and the console commands of restarts.
#include <string>
#include <vector>

#include "GameFixture.h"
#include "support/RecordingNetwork.h"
#include "support/SnapshotBytes.h"
#include "tools/mkmd5/Md5Figure.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/MapFile.h"
#include "cm/CollisionModel.h"
#include "support/NullCollisionModelManager.h"
#include "vesk/gamesys/Event.h"
#include "vesk/SysCvar.h"
#include "vesk/anim/Anim.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/world/WorldSpawn.h"
#include "vesk/script/Thread.h"

namespace {

// Each definition serves one outcome: a class that spawns, one that does not exist, one that is no
// entity, a script function that exists or does not, and a definition with neither. The mapDef
// allows a single game type, which the restart test depends on.
const char *const DEFS =
	"entityDef worldspawn { \"spawnclass\" \"kaWorldspawn\" }\n"
	"entityDef thing { \"spawnclass\" \"TestEntity\" }\n"
	"entityDef weapon_fists { \"spawnclass\" \"TestEntity\" }\n"
	"entityDef world_of_things { \"spawnclass\" \"TestEntity\" }\n"
	"entityDef empty_def { \"editor_usage\" \"neither\" }\n"
	"entityDef missing_class { \"spawnclass\" \"kaNoSuchClass\" }\n"
	"entityDef thread_class { \"spawnclass\" \"kaThread\" }\n"
	"entityDef scripted { \"spawnfunc\" \"spawn_scripted\" }\n"
	"entityDef scripted_missing { \"spawnfunc\" \"no_such_function\" }\n"
	"entityDef info_player_deathmatch { \"spawnclass\" \"TestEntity\" }\n"
	"mapDef maps/tourney_only { \"Tourney\" \"1\" }\n";

// A map source: the world entity, then one entity per text of keys.
std::string MapText(const std::vector<std::string> &entities, const char *world = "worldspawn") {
	// The world always comes first, so a map of n texts holds n + 1 entities. Passing another
	// classname for it gives the maps whose world cannot spawn.
	std::string text = std::string("Version 2\n{\n\"classname\" \"") + world + "\"\n}\n";
	for (const std::string &keys : entities) {
		text += "{\n" + keys + "\n}\n";
	}
	return text;
}

// The dictionary of quoted keys and values.
kaDict Keys(const std::string &text) {
	std::vector<std::string> words;
	// at stands on an opening quote and end on the closing one. Moving at to end lets the loop's
	// step look for the next opening quote. The text must have its quotes in pairs.
	for (size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
		const size_t end = text.find('"', at + 1);
		words.push_back(text.substr(at + 1, end - at - 1));
		at = end;
	}
	kaDict dict;
	// Words are taken two at a time, key then value; a last word without a partner is left out.
	for (size_t i = 0; i + 1 < words.size(); i += 2) {
		dict.Set(words[i].c_str(), words[i + 1].c_str());
	}
	return dict;
}

std::vector<std::string> Things(int n, const std::string &keys = "\"classname\" \"thing\"") {
	return std::vector<std::string>(size_t(n), keys);
}

// Starts the game with a small set of definitions and scripts before each test. Load then brings
// up a map from text, and ScriptFloat and CountOf read the results from the script's variables and
// the list of spawned entities.
class MapLoad : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		// the collision map of these maps is not what they test
		oldCollision = collisionModelManager;
		collisionModelManager = &noCollision;
		// The definitions and the script have to be in place before StartGame, because Init reads
		// the definitions and compiles the main script.
		Add("def/test.def", DEFS);
		Add("def/player.def", PlayerDefs());
		Add("script/vorn_main.script",
			"#include \"script/player.script\"\n"
			"float spawned;\n"
			"float mainRan;\n"
			"void spawn_scripted() { spawned = spawned + 1; }\n"
			"void vorn_main() { mainRan = 1; }\n");
		UsePlayerFigure();
		ASSERT_EQ(StartGame(), "");
	}
	// SetUp calls this through the virtual function, so a derived fixture can change the player's
	// definitions before the game starts. The multiplayer definition is deliberately of a class
	// that is not a player.
	virtual std::string PlayerDefs() const {
		return "entityDef player_vornmarine { \"spawnclass\" \"kaPlayer\"" + PlayerKeys() + " }\n" +
			   "entityDef player_vornmarine_mp { \"spawnclass\" \"TestEntity\" }\n";
	}
	void TearDown() override {
		// Tests change the skill, which outlives the game object's map, so it goes back to 1 here.
		g_skill.SetInteger(1);
		GameTest::TearDown();
		// The game is torn down while its substitute collision manager is still installed. Only
		// then does the former one return, before the fixture and the substitute inside it are
		// destroyed.
		collisionModelManager = oldCollision;
	}
	kaCollisionModelManager *oldCollision = nullptr;
	tavro_test::NullCollisionModelManager noCollision;

	// Starts the map and runs the pump to its end; the pump's answers.
	std::vector<bool> Load(const std::string &text, bool isServer = false) {
		Add("maps/test.map", text);
		// The last argument is the random seed. Being fixed, it makes every load of the same map
		// behave alike, which the shuffle test relies on.
		game->InitFromNewMap("maps/test.map", nullptr, nullptr, isServer, false, 1234);
		std::vector<bool> pumps;
		// The closing false is recorded as well. The bound keeps a pump that never finishes from
		// hanging the test; its hundred answers then fail the comparison.
		for (int i = 0; i < 100; i++) {
			pumps.push_back(game->InitFromNewMapPump());
			if (!pumps.back()) {
				break;
			}
		}
		return pumps;
	}

	float ScriptFloat(const char *name) {
		const kaVarDef *def = gameLocal.program.GetDef(nullptr, name, &def_namespace);
		// The value -1 tells a variable that does not exist from one that is still 0.
		float f = -1.0f;
		if (def) {
			memcpy(&f, def->value.bytePtr, sizeof(f));
		}
		return f;
	}

	int CountOf(const char *defName) {
		int n = 0;
		// Names are compared without regard to case, and each match adds 1.
		for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
			n += kaStr::Icmp(ent->GetEntityDefName(), defName) == 0;
		}
		return n;
	}
};

TEST_F(MapLoad, ThePumpSpawnsSixtyFourEntitiesAFrameAndFinishesOnTheNextCall) {
	// Without things one call finishes the load and the next answers false. The 130 things need
	// three batches of up to 64, as 64 + 64 + 2, so three calls answer true. The summary counts
	// the world too, hence 1 and 131.
	struct Case {
		int things;
		std::vector<bool> pumps;
		const char *summary;
	} cases[] = {
		{0, {true, false}, "...1 entities spawned, 0 inhibited\n\n"},
		{130, {true, true, true, false}, "...131 entities spawned, 0 inhibited\n\n"},
	};
	for (const Case &c : cases) {
		logged.clear();
		EXPECT_EQ(Load(MapText(Things(c.things))), c.pumps) << c.things;
		// without a collision map the clip world covers a point; the map has
		// no navigation file, and loads without one
		EXPECT_NE(logged.find("----- Game Map Init -----\nmap bounds are (0.0, 0.0, 0.0)\n"
							  "max clip sector is (0.0, 0.0, 0.0)\n[Load AAS]\nloading maps/test.aas48\n"
							  "Spawning entities\n"),
			std::string::npos)
			<< logged;
		EXPECT_NE(logged.find(c.summary), std::string::npos) << logged;
		EXPECT_NE(logged.find("==== Processing events ====\n"), std::string::npos);
		EXPECT_EQ(gameLocal.GameState(), GAMESTATE_ACTIVE);
		EXPECT_EQ(gameLocal.populateState, 0);
		EXPECT_EQ(CountOf("thing"), c.things);
		// the world and the things, from slot 32 on
		EXPECT_EQ(gameLocal.spawnCount, c.things + 2);
		// The client slots are part of this count. For 130 things it is 32 + 131 = 163, while
		// spawnCount is 132, and the difference is 31.
		EXPECT_EQ(gameLocal.mapSpawnCount, gameLocal.spawnCount + 31);
		EXPECT_TRUE(gameLocal.world && gameLocal.entities[ENTITYNUM_WORLD] == gameLocal.world);
		// The slot is read only when the map has things; in the empty map nothing stands there to
		// ask for a name.
		EXPECT_EQ(c.things ? gameLocal.entities[MAX_CLIENTS]->GetEntityDefName() : "", std::string(c.things ? "thing" : ""));
		// The main script function has run by the time the pump is done.
		EXPECT_EQ(ScriptFloat("mainRan"), 1.0f);
		game->MapShutdown();
	}
}

TEST_F(MapLoad, InhibitedEntitiesCountAgainstTheBatchAndInTheSummary) {
	// At the fixture's skill of 1, not_medium keeps these 64 out, yet they use up the whole first
	// batch. The one remaining thing therefore spawns in the second call. If they were not
	// counted, the answers would be true, false.
	std::vector<std::string> ents = Things(64, "\"classname\" \"thing\"\n\"not_medium\" \"1\"");
	ents.push_back("\"classname\" \"thing\"");
	EXPECT_EQ(Load(MapText(ents)), (std::vector<bool>{true, true, false}));
	// The two that spawned are the world and the last thing.
	EXPECT_NE(logged.find("...2 entities spawned, 64 inhibited\n\n"), std::string::npos) << logged;
	EXPECT_EQ(CountOf("thing"), 1);
}

TEST_F(MapLoad, SkillAndGameTypeKeepEntitiesOut) {
	// Skills 0 to 3 go with not_easy, not_medium, not_hard and not_nightmare. Multiplayer ignores
	// not_easy and looks at not_multiplayer. Some names are kept out by themselves: medkits at
	// skill 3, whatever their case, and two weapons in multiplayer, even where not_multiplayer is
	// 0.
	struct Case {
		bool multiplayer;
		int skill;
		const char *keys;
		bool inhibited;
	} cases[] = {
		{false, 0, "\"classname\" \"thing\" \"not_easy\" \"1\"", true},
		{false, 1, "\"classname\" \"thing\" \"not_easy\" \"1\"", false},
		{false, 1, "\"classname\" \"thing\" \"not_medium\" \"1\"", true},
		{false, 2, "\"classname\" \"thing\" \"not_hard\" \"1\"", true},
		{false, 2, "\"classname\" \"thing\" \"not_nightmare\" \"1\"", false},
		{false, 3, "\"classname\" \"thing\" \"not_nightmare\" \"1\"", true},
		{false, 3, "\"classname\" \"thing\" \"not_multiplayer\" \"1\"", false},
		{false, 3, "\"classname\" \"moveable_item_medkit_small\"", true},
		{false, 3, "\"classname\" \"ITEM_MEDKIT\"", true},
		{false, 2, "\"classname\" \"moveable_item_medkit_small\"", false},
		{false, 2, "\"classname\" \"moveable_item_medkit_small\" \"not_hard\" \"1\"", true},
		{false, 1, "\"classname\" \"weapon_mornak\"", false},
		{true, 1, "\"classname\" \"weapon_mornak\"", true},
		{true, 1, "\"classname\" \"weapon_qrv\" \"not_multiplayer\" \"0\"", true},
		{true, 0, "\"classname\" \"thing\" \"not_easy\" \"1\"", false},
		{true, 1, "\"classname\" \"thing\" \"not_multiplayer\" \"1\"", true},
		{true, 3, "\"classname\" \"item_medkit\"", true},
	};
	for (const Case &c : cases) {
		kaDict args = Keys(c.keys);
		// The rule is asked directly, without loading a map, so the flag and the skill it reads
		// are set by hand for each row.
		gameLocal.isMultiplayer = c.multiplayer;
		g_skill.SetInteger(c.skill);
		EXPECT_EQ(gameLocal.InhibitEntitySpawn(args), c.inhibited) << c.keys << " skill " << c.skill;
	}
	gameLocal.isMultiplayer = false;
}

TEST_F(MapLoad, SkillIsClampedWhenSpawningStarts) {
	// The skill is held to 0 through 3 and the result is written back to the variable: 5 becomes
	// 3, -2 becomes 0 and 2 stays.
	for (const auto &c : {std::pair<int, int>{5, 3}, {-2, 0}, {2, 2}}) {
		g_skill.SetInteger(c.first);
		Load(MapText({}));
		EXPECT_EQ(g_skill.GetInteger(), c.second);
		game->MapShutdown();
	}
}

TEST_F(MapLoad, SpawningFromADefinitionWarnsAndGoesOnWhenItCannot) {
	// The empty map gives the game a world, so that each definition can then be spawned by itself.
	Load(MapText({}));
	struct Case {
		// Up to two pairs of key and value; unused places are null, and the loop below stops at
		// the first null key.
		const char *keys[4];
		bool spawned;
		const char *warning;
	} cases[] = {
		{{"classname", "no_such_def"}, false, "Unknown classname 'no_such_def'."},
		{{"classname", "no_such_def", "name", "bob"}, false, "Unknown classname 'no_such_def' on 'bob'."},
		{{"name", "nameless"}, false, "Unknown classname '' on 'nameless'."},
		{{"classname", "empty_def"}, false, "empty_def doesn't include a spawnfunc or spawnclass."},
		{{"classname", "missing_class", "name", "m"}, false,
			"Could not spawn 'missing_class'.  Class 'kaNoSuchClass' not found  on 'm'."},
		{{"classname", "thread_class"}, false, "Could not spawn 'thread_class'.  Class 'kaThread' is not an entity ."},
		{{"classname", "scripted_missing"}, false,
			"Could not spawn 'scripted_missing'.  Script function 'no_such_function' not found."},
		{{"classname", "thing"}, true, nullptr},
		{{"classname", "scripted"}, true, nullptr},
	};
	// The difference is compared rather than the total, because the loaded map may already have
	// threads of its own.
	const int threads = kaThread::NumThreads();
	for (const Case &c : cases) {
		kaDict args;
		for (int i = 0; i < 4 && c.keys[i]; i += 2) {
			args.Set(c.keys[i], c.keys[i + 1]);
		}
		logged.clear();
		// The pointer starts as a value that is not null and is never followed. Finding null after
		// a failure therefore proves that SpawnEntityDef cleared it.
		kaEntity *ent = reinterpret_cast<kaEntity *>(1);
		EXPECT_EQ(gameLocal.SpawnEntityDef(args, &ent), c.spawned) << c.keys[1];
		if (c.warning) {
			EXPECT_NE(logged.find(std::string("WARNING: ") + c.warning), std::string::npos) << logged;
			EXPECT_EQ(ent, nullptr);
		}
	}
	// the script function runs when the events are serviced, not at once
	EXPECT_EQ(kaThread::NumThreads(), threads + 1);
	EXPECT_EQ(ScriptFloat("spawned"), 0.0f);
	// The thread's start waits as an event. Moving the clock to 1 makes it due, and the counter
	// goes from 0 to 1 when the events are serviced.
	gameLocal.time = 1;
	kaEvent::ServiceEvents();
	EXPECT_EQ(ScriptFloat("spawned"), 1.0f);
}

TEST_F(MapLoad, FastEntitiesKeepFullSpeedUnlessTheySaySo) {
	Load(MapText({}));
	// The name on the fast list is matched exactly. "weapon_fists" gets slowmo 0, while
	// "WEAPON_FISTS" finds the same definition but gets no key. A value given by the map is kept.
	struct Case {
		const char *classname;
		const char *slowmo;  // as the map gives it, null for none
		const char *spawned;
	} cases[] = {
		{"weapon_fists", nullptr, "0"},
		{"WEAPON_FISTS", nullptr, ""},
		{"weapon_fists", "1", "1"},
		{"thing", nullptr, ""},
	};
	for (const Case &c : cases) {
		kaDict args;
		args.Set("classname", c.classname);
		if (c.slowmo) {
			args.Set("slowmo", c.slowmo);
		}
		kaEntity *ent = nullptr;
		ASSERT_TRUE(gameLocal.SpawnEntityDef(args, &ent)) << c.classname;
		EXPECT_EQ(std::string(ent->spawnArgs.GetString("slowmo")), c.spawned) << c.classname;
	}
}

TEST_F(MapLoad, BadMapsAreGameErrorsAndTheNextLoadStillWorks) {
	// The first row adds no file, so the load fails on the name, which the message gives without
	// its extension. The second file can be read but holds no entities. The last two fail at the
	// world, once by its class and once by its definition.
	struct Case {
		const char *name;
		std::string text;
		errorCause_t cause;
		const char *error;
	} cases[] = {
		{"maps/none.map", "", CAUSE_NOT_FOUND, "Couldn't load maps/none"},
		{"maps/test.map", "Version 2\n", CAUSE_BAD_FORMAT, "...no entities"},
		{"maps/test.map", MapText({}, "world_of_things"), CAUSE_UNSPECIFIED, "Problem spawning world entity"},
		{"maps/test.map", MapText({}, "no_such_def"), CAUSE_UNSPECIFIED, "Problem spawning world entity"},
	};
	for (const Case &c : cases) {
		if (c.text.size()) {
			Add("maps/test.map", c.text);
		}
		EXPECT_EQ(GameFailure([&] { game->InitFromNewMap(c.name, nullptr, nullptr, false, false, 0); }),
			tavro_test::FailureText(ERR_GAME, c.cause, c.error));
		if (!strcmp(c.name, "maps/none.map")) {
			EXPECT_EQ(gameLocal.mapFile, nullptr);
		}
		// The load broke off partway. Shutting down must clear the pending work, or the pump
		// called next would go on with a map that is no longer there.
		game->MapShutdown();
		EXPECT_FALSE(game->InitFromNewMapPump()) << c.error;
		EXPECT_EQ(gameLocal.GameState(), GAMESTATE_NOMAP);
	}
	// an error in the middle of the pump: the shut-down map leaves nothing to pump
	Add("maps/test.map", MapText({"\"classname\" \"thing\"\n\"spawn_entnum\" \"5000\""}));
	// This call succeeds, because the world is sound and the bad number belongs to the first
	// thing. The error comes only from the pump that reaches it.
	game->InitFromNewMap("maps/test.map", nullptr, nullptr, false, false, 0);
	EXPECT_EQ(GameError([] { game->InitFromNewMapPump(); }),
		"kaGameLocal::RegisterEntity: spawn_entnum 5000 is outside the entity table");
	game->MapShutdown();
	EXPECT_FALSE(game->InitFromNewMapPump());

	// The same game object loads a good map after five failures, with two things and nothing left
	// over from before.
	EXPECT_EQ(Load(MapText(Things(2))), (std::vector<bool>{true, false}));
	EXPECT_EQ(CountOf("thing"), 2);
}

TEST_F(MapLoad, MultiplayerNeedsTheStandardTicRate) {
	Usercmd_SetRate(120);
	// No map file was added in this test, so getting the rate's message shows that the rate is
	// checked before the file is opened.
	EXPECT_EQ(GameError([&] { game->InitFromNewMap("maps/test.map", nullptr, nullptr, true, false, 0); }),
		"This build runs the simulation at 120 Hz; multiplayer requires the standard 60 Hz tick because the "
		"network protocol is built on it.");
	EXPECT_TRUE(gameLocal.isMultiplayer);
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_NOMAP);
	// The rate is shared by all tests and has to be the standard one again before the next.
	Usercmd_SetRate(60);
}

TEST_F(MapLoad, ThePlayerIsSpawnedInItsClientsSlot) {
	// the player's box needs the map's clip world
	collisionModelManager = oldCollision;
	Load(MapText({"\"classname\" \"info_player_start\""}));
	game->SpawnPlayer(0);
	EXPECT_TRUE(gameLocal.IsPlayer(gameLocal.entities[0]));
	// The name counts from one while the slot counts from zero: client 0 is "player1" in
	// entities[0].
	EXPECT_STREQ(gameLocal.entities[0]->spawnArgs.GetString("name"), "player1");
	EXPECT_EQ(gameLocal.numClients, 1);
	EXPECT_EQ(gameLocal.GetLocalPlayer(), gameLocal.entities[0]);
	// The slots run from 0 to 31, so 32 is the first number refused.
	EXPECT_EQ(GameFailure([] { game->SpawnPlayer(32); }), tavro_test::Failure(ERR_GAME, CAUSE_OUT_OF_RANGE));
	// The flag makes the game choose player_vornmarine_mp, which the fixture defines with
	// TestEntity. The spawn itself works but the class is refused, and numClients stays at 1.
	gameLocal.isMultiplayer = true;
	EXPECT_EQ(GameError([] { game->SpawnPlayer(1); }),
		"'player_vornmarine_mp' spawned the player as a 'TestEntity'.  Player spawnclass must be a subclass of "
		"kaPlayer.");
	gameLocal.isMultiplayer = false;
	EXPECT_EQ(gameLocal.numClients, 1);
}

class MapLoadWithoutPlayer : public MapLoad {
protected:
	// With an empty file there is no player definition at all, so the failure comes from the spawn
	// and not from the check of the class.
	std::string PlayerDefs() const override { return ""; }
};

TEST_F(MapLoadWithoutPlayer, ThePlayerThatCannotSpawnIsAGameError) {
	Load(MapText({}));
	EXPECT_EQ(GameError([] { game->SpawnPlayer(0); }), "Failed to spawn player as 'player_vornmarine'");
	// A player that failed to spawn must not be counted as a client.
	EXPECT_EQ(gameLocal.numClients, 0);
}

TEST_F(MapLoad, DeathmatchSpotsWithoutInitialOnesAllBecomeInitialInASeededShuffle) {
	std::vector<std::string> spots;
	for (int i = 0; i < 6; i++) {
		spots.push_back("\"classname\" \"info_player_deathmatch\"\n\"name\" \"spot" + std::to_string(i) + "\"");
	}
	std::vector<std::string> orders[2];
	// The same map is loaded twice with the same seed, and the order of the initial spots is noted
	// each time for comparison.
	for (std::vector<std::string> &order : orders) {
		logged.clear();
		// The spots are collected only for a multiplayer game, so the map is loaded as a server's.
		Load(MapText(spots), true);
		EXPECT_NE(logged.find("6 spawns (0 initials)\n"), std::string::npos) << logged;
		EXPECT_NE(logged.find("WARNING: no info_player_deathmatch entities marked initial in map"), std::string::npos);
		EXPECT_EQ(gameLocal.spawnSpots.Num(), 6);
		for (int i = 0; i < gameLocal.initialSpots.Num(); i++) {
			order.push_back(gameLocal.initialSpots[i]->spawnArgs.GetString("name"));
		}
		game->MapShutdown();
	}
	// the load's seed drives the shuffle: the same order on every load, a
	// changed one against the map's
	EXPECT_EQ(orders[0], orders[1]);
	EXPECT_EQ(orders[0].size(), 6u);
	// This holds for the seed that Load passes; another seed could by chance leave the six spots
	// in the map's order.
	EXPECT_NE(orders[0], (std::vector<std::string>{"spot0", "spot1", "spot2", "spot3", "spot4", "spot5"}));

	logged.clear();
	// One spot is marked, so only that one is initial. The unmarked spot is not added, in contrast
	// to the map with no marks.
	Load(MapText({"\"classname\" \"info_player_deathmatch\"\n\"initial\" \"1\"", "\"classname\" \"info_player_deathmatch\""}),
		true);
	EXPECT_NE(logged.find("2 spawns (1 initials)\n"), std::string::npos) << logged;
	EXPECT_EQ(gameLocal.initialSpots.Num(), 1);
	game->MapShutdown();
	// A map without any spot still loads and only warns.
	Load(MapText({}), true);
	EXPECT_NE(logged.find("WARNING: no info_player_deathmatch in map"), std::string::npos);
}

TEST_F(MapLoad, ShuttingTheMapDownDeletesItsEntitiesAndScripts) {
	Load(MapText(Things(3)));
	ASSERT_NE(gameLocal.frameCommandThread, nullptr);
	logged.clear();
	game->MapShutdown();
	// The whole log is compared, so deleting the entities and threads must print nothing beyond
	// this line.
	EXPECT_EQ(logged, "----- Game Map Shutdown -----\n");
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_NOMAP);
	EXPECT_TRUE(gameLocal.spawnedEntities.IsListEmpty());
	EXPECT_EQ(gameLocal.world, nullptr);
	EXPECT_EQ(gameLocal.frameCommandThread, nullptr);
	EXPECT_EQ(std::string(gameLocal.GetMapName()), "");
	// the parsed map stays until the next load replaces it
	EXPECT_NE(gameLocal.mapFile, nullptr);
	// a second map load shuts the first map down itself
	Load(MapText(Things(1)));
	logged.clear();
	Load(MapText(Things(2)));
	// Finding the text at position 0 means that the shutdown comes first and the new map's start
	// follows directly. The count of 2 shows that the first map's thing is gone.
	EXPECT_EQ(logged.find("----- Game Map Shutdown -----\n----- Game Map Init -----\n"), 0u) << logged;
	EXPECT_EQ(CountOf("thing"), 2);
}

TEST_F(MapLoad, RestartCommandsNeedARunningServer) {
	struct Case {
		const char *command;
		const char *printed;
	} cases[] = {
		{"serverMapRestart", "server is not running - use spawnServer\n"},
		{"serverNextMap", "server is not running\n"},
	};
	// The fixture has started the game but no map, so each command must refuse with its own text.
	for (const Case &c : cases) {
		EXPECT_NE(Run(c.command).find(c.printed), std::string::npos) << c.command;
	}
}

TEST_F(MapLoad, AnimationCommandsComeAndGoWithTheGame) {
	EXPECT_NE(Run("listAnims").find("memory used in 0 anims"), std::string::npos);
	EXPECT_NE(Run("nextFrame").find("No testModel active."), std::string::npos);
	// The commands leave with the game. Init at the end brings it back, since the fixture expects
	// a running game when it tears down.
	game->Shutdown();
	EXPECT_EQ(Run("listAnims").find("memory used"), std::string::npos);
	game->Init();
}

TEST_F(MapLoad, ARestartWithAChangedMapGoesToTheNextMapAndOtherChangesRestartInPlace) {
	Load(MapText(Things(2)), true);
	// The game gets exactly what the variables hold, so the first NeedRestart has no difference to
	// find.
	kaDict info = *cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO);
	game->SetServerInfo(info);
	EXPECT_FALSE(gameLocal.NeedRestart());

	// Another number of players does not call for the next map, so MapRestart restarts in place
	// and the two things are there again.
	cvarSystem->SetCVarString("si_maxPlayers", "4");
	EXPECT_FALSE(gameLocal.NeedRestart());
	logged.clear();
	gameLocal.MapRestart();
	EXPECT_NE(logged.find("----- Game Map Restart -----\n"), std::string::npos) << logged;
	EXPECT_EQ(CountOf("thing"), 2);
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_ACTIVE);

	cvarSystem->SetCVarString("si_map", "maps/other");
	EXPECT_TRUE(gameLocal.NeedRestart());
	logged.clear();
	gameLocal.MapRestart();
	EXPECT_EQ(logged.find("Game Map Restart"), std::string::npos) << logged;
	// The restart was passed to the console as a command. Running the buffer with nothing added
	// brings it out, and as no nextMap is registered here, the complaint is the proof that it was
	// issued.
	EXPECT_NE(Run("").find("Unknown command 'nextMap'"), std::string::npos);
	cvarSystem->SetCVarString("si_map", "game/mp/v3dm1");
}

// A network game's load clears the specular skip; with the switch off
// already, as the engine leaves every cheat on going multiplayer, it asks
// nothing of the console, which would refuse a cheat and say so at each map.
TEST_F(MapLoad, AMultiplayerLoadClearsTheSpecularSkipWithoutTouchingItWhenOff) {
	cvarSystem->SetCVarBool("r_skipSpecular", true, CVAR_CHEAT);
	Load(MapText({}), true);
	EXPECT_FALSE(cvarSystem->GetCVarBool("r_skipSpecular"));
	game->MapShutdown();

	// From here the program counts as being in a multiplayer game, where setting a cheat would be
	// refused with a message naming the variable. The query is removed straight after the load, so
	// later tests do not see it.
	Com_SetMultiplayerQuery([] { return true; });
	logged.clear();
	Load(MapText({}), true);
	Com_SetMultiplayerQuery(nullptr);
	EXPECT_FALSE(cvarSystem->GetCVarBool("r_skipSpecular"));
	EXPECT_EQ(logged.find("r_skipSpecular"), std::string::npos) << logged;
}

// The clients restart with the server and take its server info from the
// restart message; a map that cannot hold the chosen game type restarts
// with the one it can (the engine's rescan brings that into the server
// info), and the match goes back to its warm-up.
TEST_F(MapLoad, ARestartInPlaceTellsEveryClientWithTheServerInfoAndTheMatchWarmsUpAgain) {
	tavro_test::RecordingNetworkScope net;
	Load(MapText(Things(2)), true);
	// The definition of this map lists only Tourney, so the deathmatch chosen next cannot stay,
	// and MapRestart has to change the variable.
	cvarSystem->SetCVarString("si_map", "maps/tourney_only");
	cvarSystem->SetCVarString("si_gameType", "deathmatch");
	game->SetServerInfo(*cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO));
	// The match is put into play by hand, so that finding WARMUP afterwards shows a real change.
	gameLocal.mpGame.gameState = kaMultiplayerGame::GAMEON;
	// Messages from the load are dropped; what is counted below belongs to the restart alone.
	net.network.sent.clear();

	gameLocal.MapRestart();
	EXPECT_STREQ(cvarSystem->GetCVarString("si_gameType"), "Tourney");
	EXPECT_EQ(gameLocal.mpGame.GetGameState(), kaMultiplayerGame::WARMUP);
	ASSERT_EQ(net.network.sent.size(), 1u);
	// The expected bytes are the message's number, one set bit and the whole server info, written
	// as a difference against nothing.
	const std::string restart = tavro_test::MessageBytes([](kaBitMsg &m) {
		m.WriteByte(GAME_RELIABLE_MESSAGE_RESTART);
		m.WriteBits(1, 1);
		m.WriteDeltaDict(gameLocal.serverInfo, nullptr);
	});
	// The client number -1 addresses all clients, so one message is enough.
	EXPECT_EQ(net.network.sent[0].clientNum, -1);
	EXPECT_EQ(net.network.sent[0].bytes, restart);

	// a client takes the server info and restarts in place, sending nothing
	gameLocal.isServer = false;
	gameLocal.isClient = true;
	gameLocal.serverInfo.Clear();
	kaBitMsg msg;
	tavro_test::ReadingBytes(restart, msg);
	logged.clear();
	gameLocal.ClientProcessReliableMessage(0, msg);
	EXPECT_NE(logged.find("----- Game Map Restart -----\n"), std::string::npos) << logged;
	EXPECT_STREQ(gameLocal.serverInfo.GetString("si_map"), "maps/tourney_only");
	// The message still says deathmatch, because the change to Tourney has so far reached only the
	// variable and not the server info.
	EXPECT_EQ(gameLocal.gameType, GAME_DM);
	EXPECT_EQ(CountOf("thing"), 2);
	EXPECT_EQ(net.network.sent.size(), 1u);

	gameLocal.isClient = false;
	cvarSystem->SetCVarString("si_gameType", "singleplayer");
	cvarSystem->SetCVarString("si_map", "game/mp/v3dm1");
}

// A restart in place spawns the map's entities again but keeps the
// players: each waits as a spectator and is placed at a start again. The
// animations nothing holds stay loaded through it; a new map drops them.
TEST_F(MapLoad, ALocalRestartRespawnsTheMapAndPlacesThePlayersAgainKeepingTheAnims) {
	// Placing a player needs real collision, so the substitute is taken out before the map loads.
	collisionModelManager = oldCollision;
	std::vector<std::string> entities = Things(2);
	entities.push_back("\"classname\" \"info_player_start\" \"origin\" \"100 0 0\"");
	const std::string map = MapText(entities);
	Load(map);
	game->SpawnPlayer(0);
	kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	ASSERT_NE(player, nullptr);
	// The player is moved from the start at 100 to 300, so that standing at 100 afterwards shows a
	// new placement.
	player->SetOrigin(kaVec3(300, 0, 0));
	// The power-up is set directly as a bit; the restart must take it away again.
	player->inventory.powerupBits = 1 << EMBERFALL;

	kaMd5Figure figure;
	figure.Parse("joint origin ( 0 0 0 )\nanim still frames 2 rate 24\n", "loose.fig");
	Add("models/loose.md5anim", figure.AnimText(figure.anims[0]));
	// The animation is loaded by name with no entity using it, which makes it one that a clean-up
	// would be free to drop.
	ASSERT_NE(animationLib.GetAnim("models/loose.md5anim"), nullptr);
	EXPECT_NE(Run("listAnims").find("in 1 anims"), std::string::npos);

	logged.clear();
	gameLocal.LocalMapRestart();
	EXPECT_NE(logged.find("----- Game Map Restart -----\n"), std::string::npos) << logged;
	EXPECT_EQ(gameLocal.GameState(), GAMESTATE_ACTIVE);
	EXPECT_EQ(CountOf("thing"), 2);
	// The pointer is compared and not just the name, since a player spawned anew would also be
	// called "player1".
	EXPECT_EQ(gameLocal.entities[0], player) << "the same player";
	EXPECT_EQ(gameLocal.FindEntity("player1"), player);
	EXPECT_TRUE(player->spectating);
	EXPECT_TRUE(player->respawnRequested);
	EXPECT_TRUE(player->useInitialSpawns);
	EXPECT_FALSE(player->PowerUpActive(EMBERFALL));
	EXPECT_TRUE(player->IsHidden());
	const kaVec3 origin = player->GetPhysics()->GetOrigin();
	// Only x and y are compared; the height is left out.
	EXPECT_EQ(kaVec3(origin.x, origin.y, 0), kaVec3(100, 0, 0)) << "at the start again";
	EXPECT_NE(Run("listAnims").find("in 1 anims"), std::string::npos);

	// A full load of the same map, unlike the restart, drops the unused animation, and the count
	// falls from 1 to 0.
	Load(map);
	EXPECT_NE(Run("listAnims").find("in 0 anims"), std::string::npos);
}

}  // namespace
