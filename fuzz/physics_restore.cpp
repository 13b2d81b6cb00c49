// Any bytes as a save game of physics objects: the object table (any class
// but the game's own entities, the physics kinds among them, and
// kaFuzzPhysEntity as their entities), the trace-model cache and every
// object's Restore chain, with clip models linked into a clip world over a
// small map. The restored physics objects are then evaluated, bounded,
// linked and unlinked, and written to and read from a snapshot. Whatever the bytes, the load ends in
// the restore error or in success, every object it made is deleted again,
// and only the clip world's own box still holds a trace model of the cache.
#include <cstdint>
#include <cstdlib>
#include <set>

#include "CollisionFuzz.h"
#include "PhysicsFuzz.h"
#include "kalib/BitMsg.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics.h"
#include "vesk/physics/Physics_Monster.h"
#include "vesk/physics/Physics_Parametric.h"
#include "vesk/physics/Physics_Player.h"

// The entities of the saves: a slot number and their physics object.
class kaFuzzPhysEntity : public kaClass {
public:
	KA_GAME_CLASS(kaFuzzPhysEntity);
	kaFuzzPhysEntity();
	~kaFuzzPhysEntity() override;
	void Restore(kaRestoreGame *savefile) {
		kaClass *obj;
		savefile->ReadInt(number);
		savefile->ReadObject(obj);
		physics = obj && obj->IsType(kaPhysics::Type) ? static_cast<kaPhysics *>(obj) : nullptr;
	}
	int number = 0;
	kaPhysics *physics = nullptr;
};

KA_GAME_CLASS_DEFINE(kaFuzzPhysEntity, kaClass)
KA_GAME_CLASS_END

namespace {

// The entities alive: a restore error deletes objects in table order, so a
// physics object may outlive its entity.
std::set<const kaEntity *> liveEntities;

const kaFuzzPhysEntity *Live(const kaEntity *ent) {
	return liveEntities.count(ent) ? reinterpret_cast<const kaFuzzPhysEntity *>(ent) : nullptr;
}

class FuzzPhysicsGame : public kaGameCoreNull {
public:
	void Warning(const char *, ...) override {}
	kaEntity *AsEntity(kaClass *object) const override {
		return object->IsType(kaFuzzPhysEntity::Type) ? reinterpret_cast<kaEntity *>(object) : nullptr;
	}
	int GetEntityNumber(const kaEntity *ent) const override {
		const kaFuzzPhysEntity *e = Live(ent);
		return e ? e->number : ENTITYNUM_NONE;
	}
	const char *GetEntityName(const kaEntity *) const override { return "fuzz"; }
	kaClip &GetClip() override { return clip; }
	kaClass *EntityObject(kaEntity *ent) const override {
		return Live(ent) ? reinterpret_cast<kaFuzzPhysEntity *>(ent) : nullptr;
	}
	kaPhysics *GetPhysics(const kaEntity *ent) const override {
		const kaFuzzPhysEntity *e = Live(ent);
		return e ? e->physics : nullptr;
	}
	void SetPhysics(kaEntity *ent, kaPhysics *phys) override {
		if (Live(ent)) {
			reinterpret_cast<kaFuzzPhysEntity *>(ent)->physics = phys;
		}
	}
	bool GetMasterPosition(const kaEntity *, kaVec3 &origin, kaMat3 &axis) const override {
		origin.Set(10, 20, 30);
		axis.Identity();
		return true;
	}
	kaClip clip;
};

FuzzPhysicsGame game;

// A snapshot written and read back into the same object.
void RoundTripSnapshot(kaPhysics *physics) {
	byte buffer[65536];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	kaBitMsgDelta writer;
	writer.Init(nullptr, nullptr, &msg);
	physics->WriteToSnapshot(writer);
	kaBitMsgDelta reader;
	reader.Init(nullptr, nullptr, static_cast<const kaBitMsg *>(&msg));
	physics->ReadFromSnapshot(reader);
}

void Exercise(kaPhysics *physics) {
	physics->GetBounds(-1);
	physics->GetAbsBounds(-1);
	physics->GetContents(-1);
	physics->Evaluate(16, 16);
	physics->UnlinkClip();
	physics->LinkClip();
	physics->ClipContents(nullptr);
	for (int i = 0; i < physics->GetNumContacts(); i++) {
		physics->GetContact(i);
	}
	physics->HasGroundContacts();
	physics->SetOrigin(kaVec3(1, 2, 3), -1);
	RoundTripSnapshot(physics);
}

// The game's own entities answer this target's game core for nothing (it
// knows kaFuzzPhysEntity alone), so a mover's physics would never hand
// itself back; savegame_restore restores them.
bool NamesAGameEntity(const kaRestoreGame &savefile) {
	const kaList<kaClass *> &objects = savefile.GetCreatedObjects();
	for (int i = 0; i < objects.Num(); i++) {
		if (objects[i] && objects[i]->IsType(kaEntity::Type)) {
			return true;
		}
	}
	return false;
}

}  // namespace

kaFuzzPhysEntity::kaFuzzPhysEntity() {
	liveEntities.insert(reinterpret_cast<kaEntity *>(this));
}

kaFuzzPhysEntity::~kaFuzzPhysEntity() {
	liveEntities.erase(reinterpret_cast<kaEntity *>(this));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	CollisionFuzzServices();
	static bool started = [] {
		kaEvent::Init();
		kaClass::Init();
		gameCore = &game;
		kaMapFile map;
		collisionModelManagerLocal.LoadMap(&map);
		game.clip.Init();
		return true;
	}();
	(void)started;
	// nothing an earlier input left: its models, its trace models, the work records
	static const int baseModels = collisionModelManagerLocal.numModels;
	KeepCollisionModels(baseModels);
	ResetTraceModelCache();
	// the moving kinds are in the class table, whatever else links them
	static const kaTypeInfo *moving[] = {&kaPhysics_Player::Type, &kaPhysics_Monster::Type,
		&kaPhysics_Parametric::Type};
	(void)moving;

	const int baseObjects = kaClass::numobjects;
	kaFile_Memory file("fuzz.save", reinterpret_cast<const char *>(data), int(size));
	kaRestoreGame savefile(&file);
	try {
		savefile.CreateObjects();
		if (NamesAGameEntity(savefile)) {
			savefile.DeleteObjects();
			return 0;
		}
		savefile.RestoreObjects();
		const kaList<kaEntity *> &entities = savefile.GetRestoredEntities();
		for (int i = 0; i < entities.Num(); i++) {
			kaPhysics *physics = reinterpret_cast<kaFuzzPhysEntity *>(entities[i])->physics;
			if (physics) {
				Exercise(physics);
			}
		}
	} catch (const kaException &) {
	}
	savefile.DeleteObjects();
	int references = 0;
	for (int i = 0; kaClipModel::GetTraceModelRefCount(i) >= 0; i++) {
		references += kaClipModel::GetTraceModelRefCount(i);
	}
	if (kaClass::numobjects != baseObjects || references != 1 || !game.clip.DefaultClipModel()->IsTraceModel()) {
		abort();
	}
	return 0;
}
