// A fixture for the map's logic: maps written as text and loaded, the world objects' entity definitions, a recorder entity
// that notes every activation it gets, and tics run with the first client's
// command. Include it in one source file of a test program only (it holds
// game classes).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "kalib/services/File.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/UserInterface.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "support/AreaWorld.h"
#include "support/MapBrush.h"
#include "support/NullSoundSystem.h"
#include "vesk/game/GameFixture.h"
#include "vesk/gamesys/Event.h"
#include "vesk/gamesys/SaveGame.h"

// Notes the game time and the activator's name of each activation.
class Recorder : public kaEntity {
public:
	KA_GAME_CLASS(Recorder);
	struct Shot {
		int time;
		std::string activator;
	};
	static std::vector<Shot> shots;
	void Event_Activate(kaEntity *activator) {
		shots.push_back({gameLocal.time, activator ? activator->GetName() : ""});
	}
};

std::vector<Recorder::Shot> Recorder::shots;

KA_GAME_CLASS_DEFINE(Recorder, kaEntity)
	KA_GAME_EVENT(EV_Activate, Recorder::Event_Activate)
KA_GAME_CLASS_END

// A sound world whose emitters come back from a save game as the game's do:
// each keeps its index, 0 being the world's own, and a restore makes the
// saved number of them (the sounds themselves are not played).
class SavedSoundWorld : public tavro_test::NullSoundWorld {
public:
	SavedSoundWorld() { ClearAllSoundEmitters(); }
	void ClearAllSoundEmitters() override { count = 1; }
	kaSoundEmitter *AllocSoundEmitter() override {
		Make(count + 1);
		return emitters[size_t(count++)].get();
	}
	kaSoundEmitter *EmitterForIndex(int index) override {
		return index >= 0 && index < count ? emitters[size_t(index)].get() : nullptr;
	}
	int NumEmitters() const override { return count; }
	void WriteToSaveGame(kaFile *file) override { file->WriteInt(count); }
	void ReadFromSaveGame(kaFile *file) override {
		int saved = 0;
		file->ReadInt(saved);
		count = saved < 1 ? 1 : saved;
		Make(count);
	}

private:
	class Emitter : public tavro_test::NullSoundEmitter {
	public:
		explicit Emitter(int i) : index(i) {}
		int Index() const override { return index; }

	private:
		int index;
	};
	// emitters up to n, kept for the life of the world as entities hold them
	void Make(int n) {
		while (int(emitters.size()) < n) {
			emitters.push_back(std::make_unique<Emitter>(int(emitters.size())));
		}
	}
	std::deque<std::unique_ptr<Emitter>> emitters;
	int count = 1;
};

class WorldTest : public GameTest {
protected:
	void SetUp() override {
		GameTest::SetUp();
		Recorder::shots.clear();
		Add("def/test.def", DEFS);
		Add("def/own.def", OwnDefs());
		// the material of the brushes: the triggers' volumes
		Add("materials/engine.mtr", "_tracemodel\n{\n}\ntextures/trigger\n{\n\ttrigger\n}\n");
		Add("def/player.def", "entityDef player_vornmarine { \"spawnclass\" \"kaPlayer\"" + PlayerKeys() +
			" }\nentityDef damage_telefrag { \"damage\" \"1000\" }\n");
		Add("script/vorn_main.script", "#include \"script/player.script\"\n" + MainScript());
		UsePlayerFigure();
		// the materials, for the contents of the triggers' brushes
		tr.RegisterDeclClasses();
		BeforeStart();
		ASSERT_EQ(StartGame(), "");
	}
	void TearDown() override {
		if (gameLocal.GameState() != GAMESTATE_NOMAP) {
			game->MapShutdown();
		}
		GameTest::TearDown();
		// the GUIs the map's entities loaded stay with the GUI manager until
		// it shuts down, as they do in the engine
		uiManager->Shutdown();
		if (soundShadersInstalled) {
			declAllocators.sound = oldSoundAllocator;
		}
		if (renderWorld == &oneArea) {
			tavro_test::FreePortals(&oneArea);
			R_ShutdownTriSurfData();
		}
	}
	// What a test installs before the game starts.
	virtual void BeforeStart() {}
	// From BeforeStart: sound shaders are made as the sound system makes
	// them (else sound look-ups answer null); undone at the tear-down.
	void UseSoundShaders() {
		oldSoundAllocator = declAllocators.sound;
		declAllocators.sound = kaDeclAllocator<kaSoundShader>;
		soundShadersInstalled = true;
	}
	bool soundShadersInstalled = false;
	// From BeforeStart: maps load into a render world of one area that holds
	// everything (all in one another's sight), with the surfaces lights make.
	void UseOneAreaWorld() {
		const areaNode_t nodes[] = {{kaPlane(1.0f, 0.0f, 0.0f, 100000.0f), {-1, -1}, -2}};
		tavro_test::BuildAreas(&oneArea, 1, nodes, 1, {});
		R_InitTriSurfData();
		renderWorld = &oneArea;
	}
	kaRenderWorldLocal oneArea;
	kaDecl *(*oldSoundAllocator)() = nullptr;
	// The render world maps load into; none by default.
	kaRenderWorld *renderWorld = nullptr;
	// The sound world maps load into; none by default (then no entity has an
	// emitter).
	kaSoundWorld *soundWorld = nullptr;
	// The test's own functions in the main script.
	virtual std::string MainScript() const { return ""; }
	// The test's own entity definitions.
	virtual std::string OwnDefs() const { return ""; }

	// The world with the keys, then one entity per text of keys; loaded
	// with the pump run to its end. The game error the load raised, or "".
	std::string Load(const std::vector<std::string> &entities, const std::string &world = "") {
		// the world's model is the first: the map has one, a slab far below
		std::string text = "Version 2\n{\n\"classname\" \"worldspawn\"\n" + world + "\n" +
						   BoxBrushText(kaVec3(-64, -64, -4096), kaVec3(64, 64, -4000)) + "\n}\n";
		for (const std::string &keys : entities) {
			text += "{\n" + keys + "\n}\n";
		}
		Add("maps/test.map", text);
		return GameError([this] {
			game->InitFromNewMap("maps/test.map", renderWorld, soundWorld, false, false, 1234);
			while (game->InitFromNewMapPump()) {
			}
		});
	}
	// The keys of a brush entity named `name` (its own model) with one box.
	static std::string BrushEntity(const std::string &name, const std::string &keys, const kaVec3 &mins,
		const kaVec3 &maxs) {
		return "\"name\" \"" + name + "\" \"model\" \"" + name + "\" " + keys + "\n" + BoxBrushText(mins, maxs);
	}

	// Loads the map and spawns the player in it.
	void LoadWithPlayer(const std::vector<std::string> &entities, const std::string &world = "") {
		// the player starts at the first start
		std::vector<std::string> all = {"\"classname\" \"info_player_start\" \"origin\" \"0 0 0\""};
		all.insert(all.end(), entities.begin(), entities.end());
		ASSERT_EQ(Load(all, world), "");
		game->SpawnPlayer(0);
	}

	// n tics, the first client's command `cmd`.
	void Tics(int n, const usercmd_t &cmd = usercmd_t()) {
		usercmd_t cmds[MAX_CLIENTS] = {};
		cmds[0] = cmd;
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
		}
	}

	static kaEntity *Named(const char *name) { return gameLocal.FindEntity(name); }
	static kaPlayer *Player() { return static_cast<kaPlayer *>(gameLocal.GetLocalPlayer()); }
	// The entity touches the trigger, as a moving body does.
	static void Touch(const char *trigger, kaEntity *other) {
		trace_t trace = {};
		Named(trigger)->ProcessEvent(&EV_Touch, other, &trace);
	}
	static void Activate(const char *target, kaEntity *activator) {
		Named(target)->ProcessEvent(&EV_Activate, activator);
	}
	// What the entity's own classes below kaEntity write of it to a save
	// game; references to other objects all write as none.
	static std::string SaveImage(const kaEntity *ent) {
		std::vector<const kaTypeInfo *> chain;
		for (const kaTypeInfo *t = ent->GetType(); t && t != &kaEntity::Type; t = t->superType) {
			chain.insert(chain.begin(), t);
		}
		kaFile_Memory file("image");
		kaSaveGame save(&file);
		for (const kaTypeInfo *t : chain) {
			if (t->superType->saveFunc != t->saveFunc) {
				(ent->*t->saveFunc)(&save);
			}
		}
		return std::string(file.GetDataPtr(), size_t(file.Length()));
	}
	// Reads the image back into the entity's own classes below kaEntity.
	static void RestoreImage(kaEntity *ent, const std::string &image) {
		std::vector<const kaTypeInfo *> chain;
		for (const kaTypeInfo *t = ent->GetType(); t && t != &kaEntity::Type; t = t->superType) {
			chain.insert(chain.begin(), t);
		}
		kaFile_Memory file("image", image.data(), int(image.size()));
		kaRestoreGame restore(&file);
		for (const kaTypeInfo *t : chain) {
			if (t->superType->restoreFunc != t->restoreFunc) {
				(ent->*t->restoreFunc)(&restore);
			}
		}
	}
	static std::vector<int> ShotTimes() {
		std::vector<int> times;
		for (const Recorder::Shot &s : Recorder::shots) {
			times.push_back(s.time);
		}
		return times;
	}

	static constexpr const char *DEFS =
		"entityDef worldspawn { \"spawnclass\" \"kaWorldspawn\" }\n"
		"entityDef info_player_start { \"spawnclass\" \"kaPlayerStart\" }\n"
		"entityDef thing { \"spawnclass\" \"TestEntity\" }\n"
		"entityDef recorder { \"spawnclass\" \"Recorder\" }\n"
		"entityDef trigger_multiple { \"spawnclass\" \"kaTrigger_Multi\" }\n"
		"entityDef trigger_entityname { \"spawnclass\" \"kaTrigger_EntityName\" }\n"
		"entityDef trigger_timer { \"spawnclass\" \"kaTrigger_Timer\" }\n"
		"entityDef trigger_count { \"spawnclass\" \"kaTrigger_Count\" }\n"
		"entityDef trigger_hurt { \"spawnclass\" \"kaTrigger_Hurt\" }\n"
		"entityDef trigger_touch { \"spawnclass\" \"kaTrigger_Touch\" }\n"
		"entityDef trigger_fade { \"spawnclass\" \"kaTrigger_Fade\" }\n"
		"entityDef func_activator { \"spawnclass\" \"kaActivator\" }\n"
		"entityDef damage_painTrigger { \"damage\" \"5\" }\n"
		"entityDef target_remove { \"spawnclass\" \"kaTarget_Remove\" }\n"
		"entityDef target_show { \"spawnclass\" \"kaTarget_Show\" }\n"
		"entityDef target_setshaderparm { \"spawnclass\" \"kaTarget_SetShaderParm\" }\n"
		"entityDef target_fadeentity { \"spawnclass\" \"kaTarget_FadeEntity\" }\n"
		"entityDef target_setglobalshadertime { \"spawnclass\" \"kaTarget_SetGlobalShaderTime\" }\n"
		"entityDef target_setkeyval { \"spawnclass\" \"kaTarget_SetKeyVal\" }\n"
		"entityDef target_callobjectfunction { \"spawnclass\" \"kaTarget_CallObjectFunction\" }\n"
		"entityDef target_endlevel { \"spawnclass\" \"kaTarget_EndLevel\" }\n"
		"entityDef target_sessioncommand { \"spawnclass\" \"kaTarget_SessionCommand\" }\n"
		"entityDef target_waitforbutton { \"spawnclass\" \"kaTarget_WaitForButton\" }\n"
		"entityDef target_enablestamina { \"spawnclass\" \"kaTarget_EnableStamina\" }\n"
		"entityDef target_setfov { \"spawnclass\" \"kaTarget_SetFov\" }\n"
		"entityDef path_corner { \"spawnclass\" \"kaPathCorner\" }\n"
		"entityDef speaker { \"spawnclass\" \"kaSound\" }\n"
		"entityDef func_damagable { \"spawnclass\" \"kaDamagable\" }\n"
		"entityDef func_explodable { \"spawnclass\" \"kaExplodable\" }\n"
		"entityDef func_spring { \"spawnclass\" \"kaSpring\" }\n"
		"entityDef func_forcefield { \"spawnclass\" \"kaForceField\" }\n"
		"entityDef func_securitycamera { \"spawnclass\" \"kaSecurityCamera\" }\n"
		"entityDef func_static { \"spawnclass\" \"kaStaticEntity\" }\n"
		"entityDef func_emitter { \"spawnclass\" \"kaFuncEmitter\" }\n"
		"entityDef func_splat { \"spawnclass\" \"kaFuncSplat\" }\n"
		"entityDef func_smoke { \"spawnclass\" \"kaFuncSmoke\" }\n"
		"entityDef text { \"spawnclass\" \"kaTextEntity\" }\n"
		"entityDef info_vacuumSeparator { \"spawnclass\" \"kaVacuumSeparatorEntity\" }\n"
		"entityDef info_locationSeparator { \"spawnclass\" \"kaLocationSeparatorEntity\" }\n"
		"entityDef info_vacuum { \"spawnclass\" \"kaVacuumEntity\" }\n"
		"entityDef info_location { \"spawnclass\" \"kaLocationEntity\" }\n"
		"entityDef func_beam { \"spawnclass\" \"kaBeam\" }\n"
		"entityDef target_setinfluence { \"spawnclass\" \"kaTarget_SetInfluence\" }\n"
		"entityDef light { \"spawnclass\" \"kaLight\" }\n"
		"entityDef func_mover { \"spawnclass\" \"kaMover\" }\n"
		"entityDef func_door { \"spawnclass\" \"kaDoor\" }\n"
		"entityDef func_rotating { \"spawnclass\" \"kaRotater\" }\n"
		"entityDef func_bobbing { \"spawnclass\" \"kaBobber\" }\n"
		"entityDef func_pendulum { \"spawnclass\" \"kaPendulum\" }\n"
		"entityDef func_riser { \"spawnclass\" \"kaRiser\" }\n"
		"entityDef func_plat { \"spawnclass\" \"kaPlat\" }\n"
		"entityDef func_elevator { \"spawnclass\" \"kaElevator\" }\n";
};
