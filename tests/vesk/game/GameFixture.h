// A fixture for the game object: the engine core's real common object,
// console variables, commands and declaration manager over files in memory
// that hold a minimal game (an empty event declaration file, a main script
// and the area-awareness types), with what a player needs to spawn: its
// script object, a figure with the joints its body turns, a start and the
// damage of arriving where another stands. The test entity classes below
// are game classes: include this header in one source file of a test
// program only.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "cm/CollisionModel.h"
#include "framework/UsercmdGen.h"
#include "framework/decl/DeclManager.h"
#include "kalib/MapFile.h"
#include "kalib/services/File.h"
#include "kalib/services/Sys.h"
#include "support/Caught.h"
#include "support/EngineCore.h"
#include "support/FigureModel.h"
#include "vesk/Game_local.h"
#include "vesk/entities/Entity.h"
#include "vesk/physics/Physics_Parametric.h"
#include "vesk/player/Player.h"
#include "vesk/script/Thread.h"

// An entity of no particular kind.
class TestEntity : public kaEntity {
public:
	KA_GAME_CLASS(TestEntity);
};

KA_GAME_CLASS_DEFINE(TestEntity, kaEntity)
KA_GAME_CLASS_END

// A mover: parametric physics that glides and turns at constant speeds from
// where the entity stands, without end, once told to.
class GlidingMover : public kaEntity {
public:
	KA_GAME_CLASS(GlidingMover);
	~GlidingMover() override { SetPhysics(nullptr); }
	void Glide(const kaVec3 &velocity, const kaAngles &turn = ang_zero) {
		const kaVec3 origin = GetPhysics()->GetOrigin();
		const kaAngles angles = GetPhysics()->GetAxis().ToAngles();
		mover.SetSelf(this);
		mover.SetOrigin(origin);
		mover.SetAxis(angles.ToMat3());
		SetPhysics(&mover);
		const extrapolation_t endless = extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP);
		mover.SetLinearExtrapolation(endless, gameLocal.time, 0, origin, velocity, vec3_origin);
		mover.SetAngularExtrapolation(endless, gameLocal.time, 0, angles, turn, ang_zero);
	}
	kaPhysics_Parametric mover;
};

KA_GAME_CLASS_DEFINE(GlidingMover, kaEntity)
KA_GAME_CLASS_END

class GameTest : public EngineCoreTest {
protected:
	void SetUp() override {
		EngineCoreTest::SetUp();
		static const bool libraryStarted = (kaLib::Init(), true);
		(void)libraryStarted;
		oldFiles = fileSystem;
		fileSystem = &services.files;
		Add("script/vorn_defs.script", "");
		Add("script/vorn_main.script", "#include \"script/player.script\"\nvoid main() {}\n");
		Add("def/aas.def", "entityDef aas_types { \"type0\" \"aas48\" }\n");
		// a player's inventory names its ammunition by these
		Add("def/ammo.def", "entityDef ammo_types { }\nentityDef ammo_names { }\n");
		Add("script/player.script", PLAYER_SCRIPT);
		Add("def/player_body.def", "model player_body { mesh models/player_body.md5mesh }\n");
		// in the files of the sample game's start and engine materials, so
		// that its content replaces them
		Add("def/world.def", "entityDef info_player_start { \"spawnclass\" \"TestEntity\" }\n");
		// what a player arriving on another deals it; the sample's player
		// file has its own
		Add("def/player.def",
			"entityDef damage_telefrag { \"damage\" \"1000\" \"noArmor\" \"1\" \"noGod\" \"1\" \"telefrag\" \"1\" }\n");
		Add("materials/engine.mtr", "_tracemodel\n{\n}\n");
	}
	void TearDown() override {
		entities.clear();
		if (clipWorld) {
			gameLocal.clip.Shutdown();
			collisionModelManager->FreeMap();
		}
		if (started) {
			game->Shutdown();
		}
		declManager->Shutdown();
		if (oldModels) {
			renderModelManager = oldModels;
		}
		fileSystem = oldFiles;
		Usercmd_SetRate(60);
		EngineCoreTest::TearDown();
	}

	void Add(const std::string &path, const std::string &text) { services.files.AddFile(path, text); }

	// Starts the declarations and the game; the game error Init raised, or "".
	std::string StartGame() {
		declManager->Init();
		started = true;
		try {
			game->Init();
		} catch (const kaException &e) {
			return e.error;
		}
		return "";
	}

	// The game started, its entity table as a map load leaves it: the client
	// slots reserved, nothing else.
	void StartWithEmptyTable() {
		ASSERT_EQ(StartGame(), "");
		gameLocal.firstFreeEntity = MAX_CLIENTS;
		gameLocal.numEntities = MAX_CLIENTS;
	}

	// The game error the call raises; "" when it raises none.
	template <class F>
	std::string GameError(F call) {
		return GameFailure(call).text;
	}
	// The error the call raises, if any: its kind, cause and text.
	template <class F>
	tavro_test::caught_t GameFailure(F call) {
		commonLocal.ClearErrorHistory();
		return tavro_test::Caught(call);
	}

	// The game saved to memory: the save game's bytes.
	static std::string SaveGameBytes() {
		kaFile_Memory file("save");
		game->SaveGame(&file);
		return std::string(file.GetDataPtr(), size_t(file.Length()));
	}

	// Runs the script function to its end; the error it raised, or "".
	std::string RunScript(const char *function) {
		const function_t *func = gameLocal.program.FindFunction(function);
		EXPECT_TRUE(func) << function;
		if (!func) {
			return "no function";
		}
		kaThread *thread = new kaThread(func);
		thread->ManualDelete();
		const std::string error = GameError([&] { thread->Execute(); });
		delete thread;
		return error;
	}

	byte *Global(const char *name) {
		kaVarDef *def = gameLocal.program.GetDef(nullptr, name, &def_namespace);
		EXPECT_TRUE(def) << name;
		return def ? def->value.bytePtr : nullptr;
	}
	float GlobalFloat(const char *name) {
		float f = 0;
		memcpy(&f, Global(name), sizeof(f));
		return f;
	}
	int GlobalEntity(const char *name) {
		int i = 0;
		memcpy(&i, Global(name), sizeof(i));
		return i;
	}

	// A new entity of the class, off the active list as its first visual
	// update leaves it once that is presented, so that only the think flags a
	// test sets put it there; the fixture deletes it at the end.
	template <class T>
	T *Spawn(const kaDict &args = kaDict()) {
		kaEntity *ent = gameLocal.SpawnEntityType(T::Type, &args);
		if (ent && ent->thinkFlags == TH_UPDATEVISUALS) {
			ent->thinkFlags = 0;
			ent->activeNode.Remove();
		}
		entities.emplace_back(ent);
		return static_cast<T *>(ent);
	}
	template <class T>
	T *SpawnAt(int entityNumber) {
		kaDict args;
		args.Set("spawn_entnum", std::to_string(entityNumber).c_str());
		return Spawn<T>(args);
	}

	// The script object of the player: the conditions the game links, the
	// init its thread starts with and the states a death and a cinematic
	// set. A main script that spawns players includes
	// "script/player.script".
	static constexpr const char *PLAYER_SCRIPT =
		"object player {\n"
		"	boolean AI_FORWARD; boolean AI_BACKWARD; boolean AI_STRAFE_LEFT; boolean AI_STRAFE_RIGHT;\n"
		"	boolean AI_ATTACK_HELD; boolean AI_WEAPON_FIRED; boolean AI_JUMP; boolean AI_CROUCH;\n"
		"	boolean AI_ONGROUND; boolean AI_ONLADDER; boolean AI_DEAD; boolean AI_RUN; boolean AI_PAIN;\n"
		"	boolean AI_HARDLANDING; boolean AI_SOFTLANDING; boolean AI_RELOAD; boolean AI_TELEPORT;\n"
		"	boolean AI_TURN_LEFT; boolean AI_TURN_RIGHT;\n"
		"	void init(); void Legs_Death(); void Torso_Death(); void EnterCinematic(); void ExitCinematic();\n"
		"};\n"
		"void player::init() {}\n"
		"void player::Legs_Death() {}\n"
		"void player::Torso_Death() {}\n"
		"void player::EnterCinematic() {}\n"
		"void player::ExitCinematic() {}\n";

	// The keys a player's definition needs: the script object, the model and
	// the joints the body turns, as "key" "value" pairs of a declaration.
	static std::string PlayerKeys() {
		std::string text;
		const kaDict keys = PlayerArgs();
		for (int i = 0; i < keys.GetNumKeyVals(); i++) {
			const kaKeyValue *kv = keys.GetKeyVal(i);
			text += " \"" + std::string(kv->GetKey().c_str()) + "\" \"" + kv->GetValue().c_str() + "\"";
		}
		return text;
	}
	static kaDict PlayerArgs() {
		kaDict args;
		args.Set("scriptobject", "player");
		args.Set("model", "player_body");
		args.Set("bone_hips", "hips");
		args.Set("bone_chest", "chest");
		args.Set("bone_head", "head");
		return args;
	}

	// Meshes come from the player's figure from here on; the fixture puts the
	// engine's model manager back at the end.
	void UsePlayerFigure() {
		if (oldModels) {
			return;
		}
		kaMd5Figure figure;
		figure.Parse("joint origin ( 0 0 0 )\n"
					 "joint hips parent origin ( 0 0 32 )\n"
					 "joint chest parent hips ( 0 0 48 )\n"
					 "joint head parent chest ( 0 0 64 )\n",
			"player_body.fig");
		figures.Add("models/player_body.md5mesh", figure);
		oldModels = renderModelManager;
		renderModelManager = &figures;
	}

	// Entities' clip models are linked into an empty clip world from here on,
	// unless a map is loaded; the fixture frees it at the end.
	void UseEmptyClipWorld() {
		if (gameLocal.GameState() == GAMESTATE_NOMAP && !clipWorld) {
			kaMapFile empty;
			collisionModelManager->LoadMap(&empty);
			gameLocal.clip.Init();
			clipWorld = true;
		}
	}

	// A player of the class in the client's slot, spawned from the player's
	// keys at a start (made here when there is none) as a map's player is.
	template <class T>
	T *SpawnPlayer(int client) {
		UsePlayerFigure();
		// the body's box needs a clip world
		UseEmptyClipWorld();
		if (!gameLocal.FindEntityUsingDef(nullptr, "info_player_start")) {
			// past the clients' slots, as a map load leaves them
			if (gameLocal.firstFreeEntity < MAX_CLIENTS) {
				gameLocal.firstFreeEntity = MAX_CLIENTS;
				gameLocal.numEntities = MAX_CLIENTS;
			}
			TestEntity *start = Spawn<TestEntity>();
			start->entityDefNumber = declManager->FindType(DECL_ENTITYDEF, "info_player_start", false)->Index();
		}
		kaDict args = PlayerArgs();
		args.Set("spawn_entnum", std::to_string(client).c_str());
		return Spawn<T>(args);
	}

	std::vector<std::unique_ptr<kaEntity>> entities;
	tavro_test::FigureModels figures;
	kaRenderModelManager *oldModels = nullptr;
	bool clipWorld = false;
	kaFileSystem *oldFiles = nullptr;
	bool started = false;
};
