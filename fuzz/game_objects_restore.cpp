// Any bytes as the objects of a save game, read into the real game with a
// small map loaded (its collision data, brush models and world entity and no
// other entity, as a load finds the game once the map's static data is in),
// so that the monsters' and the world objects' own readers meet the bytes:
// the object table naming the classes; the entity table, as the pairs of
// slot and object of the entities it holds (the game's own table is every
// slot, which would make every input 32 KB); both event queues, the sound
// commands, the trace models and every object's Restore chain. Each entity
// holds its own number afterwards, as the game's load checks, and the
// restored entities update and present their visuals as the first frames
// after a load do. Whatever the bytes, the load ends in the restore error or
// in success, and every object it made is deleted again.
//
// The seeds are the project's own save images: run the target with
// TAVRO_FUZZ_WRITE_SEEDS set to a folder and it spawns the map's monster and
// world objects a few at a time and writes each group there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "GameFiles.h"
#include "PhysicsFuzz.h"
#include "QuietCommon.h"
#include "QuietSys.h"
#include "framework/decl/DeclManager.h"
#include "kalib/MapFile.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"
#include "support/AreaWorld.h"
#include "support/FigureModel.h"
#include "support/MapBrush.h"
#include "vesk/Game_local.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/Event.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/Thread.h"
#include "vesk/world/Mover.h"

namespace {

const char *const DEFS = R"(
entityDef worldspawn { "spawnclass" "kaWorldspawn" }
entityDef func_mover { "spawnclass" "kaMover" }
entityDef func_door { "spawnclass" "kaDoor" }
entityDef func_rotating { "spawnclass" "kaRotater" }
entityDef func_bobbing { "spawnclass" "kaBobber" }
entityDef func_pendulum { "spawnclass" "kaPendulum" }
entityDef func_plat { "spawnclass" "kaPlat" }
entityDef func_elevator { "spawnclass" "kaElevator" }
entityDef trigger_multiple { "spawnclass" "kaTrigger_Multi" }
entityDef trigger_hurt { "spawnclass" "kaTrigger_Hurt" }
entityDef trigger_count { "spawnclass" "kaTrigger_Count" }
entityDef trigger_timer { "spawnclass" "kaTrigger_Timer" }
entityDef damage_painTrigger { "damage" "5" }
entityDef speaker { "spawnclass" "kaSound" }
entityDef light { "spawnclass" "kaLight" }
entityDef func_damagable { "spawnclass" "kaDamagable" }
entityDef func_spring { "spawnclass" "kaSpring" }
entityDef func_forcefield { "spawnclass" "kaForceField" }
entityDef func_static { "spawnclass" "kaStaticEntity" }
entityDef func_emitter { "spawnclass" "kaFuncEmitter" }
entityDef func_securitycamera { "spawnclass" "kaSecurityCamera" }
entityDef path_corner { "spawnclass" "kaPathCorner" }
entityDef target_setshaderparm { "spawnclass" "kaTarget_SetShaderParm" }
entityDef target_fadeentity { "spawnclass" "kaTarget_FadeEntity" }
entityDef item_box { "spawnclass" "kaItem" "model" "models/fuzz/box.md5mesh" "inv_item" "1" }
entityDef moveable_box { "spawnclass" "kaMoveable" "density" "0.5" }
entityDef barrel_box { "spawnclass" "kaBarrel" }

model monster_fig
{
	mesh				models/fuzz/box.md5mesh
	anim idle			models/fuzz/box_idle.md5anim
	anim walk			models/fuzz/box_walk.md5anim
}

entityDef monster_box
{
	"spawnclass"		"kaAI"
	"scriptobject"		"monster_box"
	"model"				"monster_fig"
	"mins"				"-10 -10 0"
	"maxs"				"10 10 70"
	"health"			"100"
	"neverDormant"		"1"
}
)";

const char *const MONSTER_SCRIPT =
	"object monster_box {\n"
	"	boolean AI_TALK; boolean AI_DAMAGE; boolean AI_PAIN; float AI_SPECIAL_DAMAGE; boolean AI_DEAD;\n"
	"	boolean AI_ENEMY_VISIBLE; boolean AI_ENEMY_IN_FOV; boolean AI_ENEMY_DEAD; boolean AI_MOVE_DONE;\n"
	"	boolean AI_ONGROUND; boolean AI_ACTIVATED; boolean AI_FORWARD; boolean AI_JUMP; boolean AI_BLOCKED;\n"
	"	boolean AI_OBSTACLE_IN_PATH; boolean AI_DEST_UNREACHABLE; boolean AI_HIT_ENEMY; boolean AI_PUSHED;\n"
	"	void init(); void state_Killed();\n"
	"};\n"
	"void monster_box::init() { while (1) { sys.wait(1); } }\n"
	"void monster_box::state_Killed() {}\n"
	"void main() {}\n";

std::string Entity(const std::string &keys) { return "{\n" + keys + "\n}\n"; }

std::string BrushEntity(const char *classname, const char *name, const std::string &keys, const kaVec3 &mins,
	const kaVec3 &maxs) {
	return Entity(std::string("\"classname\" \"") + classname + "\" \"name\" \"" + name + "\" \"model\" \"" + name +
				  "\" " + keys + "\n" + BoxBrushText(mins, maxs));
}

std::string PointEntity(const char *classname, const char *name, const std::string &keys) {
	return Entity(std::string("\"classname\" \"") + classname + "\" \"name\" \"" + name + "\" " + keys);
}

// The map: a floor, the brush entities whose models a restore finds by
// name, and the point entities the seeds are written from.
std::string MapText() {
	std::string text = "Version 2\n{\n\"classname\" \"worldspawn\"\n" +
					   BoxBrushText(kaVec3(-512, -512, -16), kaVec3(512, 512, 0)) + "\n}\n";
	text += BrushEntity("func_mover", "mover", "\"move_time\" \"1\"", kaVec3(-8, -8, 8), kaVec3(8, 8, 24));
	text += BrushEntity("func_door", "door", "\"angle\" \"0\" \"speed\" \"50\"", kaVec3(100, -32, 0),
		kaVec3(160, 32, 8));
	text += BrushEntity("func_elevator", "car", "\"floorPos_1\" \"0 0 0\" \"floorPos_2\" \"0 0 128\"",
		kaVec3(200, -32, 0), kaVec3(264, 32, 8));
	text += BrushEntity("func_rotating", "spin", "\"speed\" \"90\"", kaVec3(300, -8, 8), kaVec3(316, 8, 24));
	text += BrushEntity("func_bobbing", "bob", "\"height\" \"32\"", kaVec3(400, -8, 8), kaVec3(416, 8, 24));
	text += BrushEntity("func_pendulum", "swing", "\"speed\" \"30\"", kaVec3(-100, -8, 8), kaVec3(-84, 8, 24));
	text += BrushEntity("func_plat", "plat", "", kaVec3(-200, -32, 0), kaVec3(-136, 32, 64));
	text += BrushEntity("trigger_multiple", "trig", "\"delay\" \"2\" \"target\" \"door\"", kaVec3(-300, -32, 0),
		kaVec3(-236, 32, 64));
	text += BrushEntity("trigger_hurt", "hurt", "", kaVec3(-400, -32, 0), kaVec3(-336, 32, 64));
	text += PointEntity("monster_box", "monster", "\"origin\" \"0 200 0\"");
	text += PointEntity("item_box", "item", "\"origin\" \"100 200 0\"");
	text += BrushEntity("moveable_box", "crate", "", kaVec3(192, 192, 32), kaVec3(208, 208, 48));
	text += BrushEntity("barrel_box", "barrel", "", kaVec3(292, 192, 32), kaVec3(308, 208, 48));
	text += PointEntity("light", "lamp", "\"origin\" \"0 -200 64\" \"light_radius\" \"100 100 100\"");
	text += PointEntity("speaker", "spk", "\"origin\" \"100 -200 0\" \"wait\" \"3\"");
	text += PointEntity("func_damagable", "glass", "\"origin\" \"200 -200 0\" \"count\" \"3\"");
	text += PointEntity("func_spring", "spring", "\"origin\" \"300 -200 0\" \"ent1\" \"crate\" \"ent2\" \"barrel\"");
	text += PointEntity("func_forcefield", "push", "\"origin\" \"400 -200 0\"");
	text += PointEntity("func_static", "statue", "\"origin\" \"-100 -200 0\"");
	text += BrushEntity("func_securitycamera", "cam", "\"origin\" \"-200 -200 64\"", kaVec3(-2, -2, -2),
		kaVec3(2, 2, 2));
	text += PointEntity("path_corner", "corner", "\"origin\" \"-300 -200 0\"");
	text += PointEntity("trigger_count", "counter", "\"count\" \"2\" \"target\" \"door\"");
	text += PointEntity("trigger_timer", "timer", "\"wait\" \"1\" \"target\" \"door\"");
	text += PointEntity("target_fadeentity", "fade", "\"target\" \"statue\"");
	return text;
}

// The figure of the monster and the world's models, with a stand and a walk.
kaMd5Figure Figure() {
	kaMd5Figure figure;
	figure.Parse("figure box\n"
				 "joint origin ( 0 0 0 )\njoint hips parent origin ( 0 0 32 )\n"
				 "joint chest parent hips ( 0 0 48 )\njoint head parent chest ( 0 0 64 )\n"
				 "box chest ( -10 -6 40 ) ( 10 6 60 )\n"
				 "anim idle frames 2 rate 24\nturn chest ( 0 1 0 ) 0 2\n"
				 "anim walk frames 9 rate 24\nmove origin ( 0 0 0 ) ( 32 0 0 )\nturn hips ( 0 0 1 ) -10 10\n",
		"fuzz.fig");
	return figure;
}

GameFiles files;
tavro_test::FigureModels models;
QuietCommon quiet;
// one area that holds everything, all in sight of each other
kaRenderWorldLocal oneArea;

void StartGame() {
	static QuietSys clock;
	kaLib::sys = sys = &clock;
	kaLib::common = common = &quiet;
	kaLib::fileSystem = fileSystem = &files;
	kaLib::Init();
	const kaMd5Figure figure = Figure();
	models.Add("models/fuzz/box.md5mesh", figure);
	for (const md5FigureAnim_t &anim : figure.anims) {
		files.Add("models/fuzz/box_" + anim.name + ".md5anim", figure.AnimText(anim));
	}
	files.Add("script/vorn_defs.script", "scriptEvent void wait(float t);\n");
	files.Add("script/vorn_main.script", MONSTER_SCRIPT);
	files.Add("def/aas.def", "entityDef aas_types { \"type0\" \"aas48\" }\n");
	files.Add("def/ammo.def", "entityDef ammo_types { }\nentityDef ammo_names { }\n");
	files.Add("def/fuzz.def", DEFS);
	files.Add("materials/engine.mtr", "_tracemodel\n{\n}\ntextures/trigger\n{\n\ttrigger\n}\n");
	files.Add("maps/fuzz.map", MapText());
	kaLib::cvarSystem = cvarSystem;
	cvarSystem->Init();
	R_InitTriSurfData();
	cmdSystem->Init();
	tr.RegisterDeclClasses();
	declManager->Init();
	static kaMaterial fallback;
	tr.fallbackMaterial = &fallback;
	renderModelManager = &models;
	game->Init();
	const areaNode_t nodes[] = {{kaPlane(1.0f, 0.0f, 0.0f, 100000.0f), {-1, -1}, -2}};
	tavro_test::BuildAreas(&oneArea, 1, nodes, 1, {});
	game->InitFromNewMap("maps/fuzz.map", &oneArea, nullptr, false, false, 1234);
	while (game->InitFromNewMapPump()) {
	}
	// the game goes before the leak check at exit
	atexit([] {
		game->MapShutdown();
		game->Shutdown();
		declManager->Shutdown();
		tavro_test::FreePortals(&oneArea);
	});
}

// Every entity but the world goes, with the events and script threads they
// left (the game's own frame command thread stays): the game as a restore
// finds it once the map's static data is loaded.
void KeepOnlyTheWorld() {
	for (int i = 0; i < ENTITYNUM_WORLD; i++) {
		delete gameLocal.entities[i];
		gameLocal.entities[i] = nullptr;
		gameLocal.spawnIds[i] = -1;
	}
	kaEvent::ClearEventList();
	for (int i = kaThread::NumThreads() - 1; i >= 0; i--) {
		if (kaThread::GetThreadByIndex(i) != gameLocal.frameCommandThread) {
			delete kaThread::GetThreadByIndex(i);
		}
	}
}

// The map's entity of the name, spawned afresh as the map load spawns it.
kaEntity *SpawnFromMap(const char *name) {
	for (int i = 0; i < gameLocal.mapFile->GetNumEntities(); i++) {
		const kaDict &args = gameLocal.mapFile->GetEntity(i)->keyValues;
		if (kaStr::Cmp(args.GetString("name"), name) == 0) {
			kaEntity *ent = nullptr;
			gameLocal.SpawnEntityDef(args, &ent);
			if (ent) {
				return ent;
			}
		}
	}
	fprintf(stderr, "game_objects_restore: no entity '%s' spawns from the map\n", name);
	for (const std::string &w : quiet.warnings) {
		fprintf(stderr, "  %s\n", w.c_str());
	}
	exit(1);
}

void RunFrames(int n) {
	usercmd_t cmds[MAX_CLIENTS] = {};
	for (int i = 0; i < n; i++) {
		game->RunFrame(cmds);
	}
}

// The entity table as the pairs of slot and object of the entities saved,
// with their teams.
void WriteSlots(kaSaveGame &save, const std::vector<kaEntity *> &entities) {
	std::vector<kaEntity *> saved;
	for (kaEntity *ent : entities) {
		for (kaEntity *link = ent; link; link = link->GetNextTeamEntity()) {
			saved.push_back(link);
		}
	}
	save.WriteInt(int(saved.size()));
	for (kaEntity *ent : saved) {
		int slot = 0;
		while (slot < MAX_GENTITIES - 1 && gameLocal.entities[slot] != ent) {
			slot++;
		}
		save.WriteInt(slot);
		save.WriteObject(ent);
	}
}

// A seed: the entities of the map spawned alone (so that the trace models
// saved are theirs), run for a while, then saved with their teams and every
// script thread as a save game writes its object list, events and objects.
void WriteSeed(const std::string &folder, const char *name, const std::vector<const char *> &names,
	const std::function<void(bool)> &alter = nullptr) {
	KeepOnlyTheWorld();
	ResetTraceModelCache();
	std::vector<kaEntity *> entities;
	for (const char *entityName : names) {
		entities.push_back(SpawnFromMap(entityName));
	}
	RunFrames(20);
	for (kaEntity *ent : entities) {
		ent->ProcessEvent(&EV_Activate, ent);
	}
	RunFrames(20);
	if (alter) {
		alter(true);
	}
	kaFile_Memory file(name);
	{
		kaSaveGame save(&file);
		for (kaEntity *ent : entities) {
			for (kaEntity *link = ent; link; link = link->GetNextTeamEntity()) {
				save.AddObject(link);
			}
		}
		for (int i = 0; i < kaThread::NumThreads(); i++) {
			save.AddObject(kaThread::GetThreadByIndex(i));
		}
		save.WriteObjectList();
		WriteSlots(save, entities);
		kaEvent::Save(&save);
		save.Close();
	}
	if (alter) {
		alter(false);
	}
	const std::string path = folder + "/" + name;
	FILE *out = fopen(path.c_str(), "wb");
	if (!out || fwrite(file.GetDataPtr(), 1, size_t(file.Length()), out) != size_t(file.Length())) {
		fprintf(stderr, "cannot write %s\n", path.c_str());
		exit(1);
	}
	fclose(out);
}

// Every seed holds the clip world's box in its trace models (about 3 KB):
// each gets a few objects so that they stay small.
void WriteSeeds(const std::string &folder) {
	WriteSeed(folder, "monster.bin", {"monster"});
	WriteSeed(folder, "door.bin", {"door"});
	WriteSeed(folder, "movers.bin", {"mover", "car"});
	WriteSeed(folder, "rotaters.bin", {"spin", "bob", "swing"});
	WriteSeed(folder, "plat.bin", {"plat"});
	WriteSeed(folder, "triggers.bin", {"trig", "hurt", "counter", "timer", "fade"});
	WriteSeed(folder, "props.bin", {"item", "lamp", "spk", "glass", "statue", "corner", "push"});
	WriteSeed(folder, "moveable.bin", {"crate", "spring"});
	WriteSeed(folder, "barrel.bin", {"barrel"});
	WriteSeed(folder, "camera.bin", {"cam"});
	// what the first runs found: an entity that says it is another's number
	// (the name lookup, indexed by it, came to run in a circle), and a mover
	// whose physics names another owner (it did not hand itself back as the
	// mover went)
	WriteSeed(folder, "number-of-another-entity.bin", {"counter", "timer"}, [](bool on) {
		static int own = 0;
		kaEntity *timer = gameLocal.FindEntity("timer");
		if (on) {
			own = timer->entityNumber;
		}
		timer->entityNumber = on ? gameLocal.FindEntity("counter")->entityNumber : own;
	});
	WriteSeed(folder, "mover-physics-of-another.bin", {"mover", "statue"}, [](bool on) {
		kaMover *mover = static_cast<kaMover *>(gameLocal.FindEntity("mover"));
		mover->Physics().SetSelf(on ? gameLocal.FindEntity("statue") : mover);
	});
}

// The entity table: the count, then each entry's slot and object. As the
// game's table does, each entity object takes its slot and number before the
// objects are restored; a slot outside the table, the world's or one taken,
// and an object that is no entity, are a damaged file. The slots given are
// noted, so that a failed load can take them back.
void ReadSlots(kaRestoreGame &savefile, std::vector<int> &given) {
	int num = 0;
	savefile.ReadInt(num);
	// each entry takes 8 bytes
	if (num < 0 || num > savefile.BytesLeft() / 8) {
		savefile.Error("entity table: %d entries", num);
	}
	for (int i = 0; i < num; i++) {
		int slot = 0;
		kaClass *object = nullptr;
		savefile.ReadInt(slot);
		savefile.ReadObject(object);
		kaEntity *ent = object ? gameLocal.AsEntity(object) : nullptr;
		if (slot < 0 || slot >= ENTITYNUM_WORLD || gameLocal.entities[slot] || !ent) {
			savefile.Error("entity table: entry %d (slot %d) is damaged", i, slot);
		}
		gameLocal.entities[slot] = ent;
		ent->entityNumber = slot;
		given.push_back(slot);
	}
}

// As the game's load does: each entity in the table restored its own number.
void CheckSlots(kaRestoreGame &savefile, const std::vector<int> &given) {
	for (int slot : given) {
		const kaEntity *ent = gameLocal.entities[slot];
		if (ent && ent->entityNumber != slot) {
			savefile.Error("entity table: the entity in slot %d says it is number %d", slot, ent->entityNumber);
		}
	}
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// what the load says is kept where seeds are written
	quiet.quiet = getenv("TAVRO_FUZZ_WRITE_SEEDS") == nullptr;
	try {
		StartGame();
		if (const char *folder = getenv("TAVRO_FUZZ_WRITE_SEEDS")) {
			WriteSeeds(folder);
			exit(0);
		}
	} catch (const kaException &e) {
		fprintf(stderr, "game_objects_restore: %s\n", e.error);
		abort();
	}
	KeepOnlyTheWorld();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	ResetTraceModelCache();
	kaFile_Memory file("fuzz.save", reinterpret_cast<const char *>(data), int(size));
	kaRestoreGame savefile(&file);
	std::vector<int> given;
	try {
		savefile.CreateObjects();
		ReadSlots(savefile, given);
		kaEvent::Restore(&savefile);
		savefile.RestoreObjects();
		CheckSlots(savefile, given);
		for (int i = 0; i < savefile.GetRestoredEntities().Num(); i++) {
			kaEntity *ent = savefile.GetRestoredEntities()[i];
			ent->UpdateVisuals();
			ent->Present();
		}
		savefile.DeleteObjects();
	} catch (const kaException &) {
		// the reader's own errors have deleted its objects, one an object
		// raised has not; their slots are taken back as the game's failed
		// load takes back its table
		savefile.DeleteObjects();
		for (int slot : given) {
			gameLocal.entities[slot] = nullptr;
		}
	}
	KeepOnlyTheWorld();
	return 0;
}
