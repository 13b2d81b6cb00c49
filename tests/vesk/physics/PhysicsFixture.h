// The physics tests' world: the collision model manager with a map of box
// brushes loaded, a clip world built over it, a render world whose entities
// have bounds and answer model traces as a test says, and a game core whose
// entities are PhysEntity objects (a slot, a name, a current physics object
// and, when bound, the position of its master). Warnings are recorded and
// the game error throws kaException.
//
// PhysEntity is a game class and the collision fixture defines the host's
// services: include this header in one source file of a test program only.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cm/CollisionFixture.h"
#include "cm/MapBuilder.h"
#include "kalib/services/File.h"
#include "support/Caught.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics.h"
#include "vesk/physics/Push.h"

inline void PrintTo(const kaVec3 &v, std::ostream *os) {
	*os << "(" << v.x << " " << v.y << " " << v.z << ")";
}
inline void PrintTo(const kaBounds &b, std::ostream *os) {
	PrintTo(b[0], os);
	*os << "-";
	PrintTo(b[1], os);
}
inline void PrintTo(const kaMat3 &m, std::ostream *os) {
	for (int i = 0; i < 3; i++) {
		PrintTo(m[i], os);
	}
}

// An entity as the physics sees one; its slot and name are saved.
class PhysEntity : public kaClass {
public:
	KA_GAME_CLASS(PhysEntity);
	void Save(kaSaveGame *savefile) const {
		savefile->WriteInt(entityNumber);
		savefile->WriteString(name.c_str());
	}
	void Restore(kaRestoreGame *savefile) {
		kaStr text;
		savefile->ReadInt(entityNumber);
		savefile->ReadString(text);
		name = text.c_str();
	}
	int entityNumber = 0;
	std::string name = "entity";
	kaPhysics *physics = nullptr;
	// where the entity is held while bound
	bool bound = false;
	kaVec3 masterOrigin{0.0f, 0.0f, 0.0f};
	kaMat3 masterAxis{1, 0, 0, 0, 1, 0, 0, 0, 1};
	int physicsResets = 0;  // SetPhysics(null) calls
	bool physicsActive = false;  // the physics think flag
	bool stopOnCollide = false;  // the answer to a collision
	int collisions = 0;
};

KA_GAME_CLASS_DEFINE(PhysEntity, kaClass)
KA_GAME_CLASS_END

inline kaEntity *Ent(PhysEntity *ent) {
	return reinterpret_cast<kaEntity *>(ent);
}
inline PhysEntity *Phys(const kaEntity *ent) {
	return reinterpret_cast<PhysEntity *>(const_cast<kaEntity *>(ent));
}

// Render entities by handle with their bounds; ModelTrace answers with the
// hit the test gave the handle, and debug drawing is counted.
class PhysRenderWorld : public kaRenderWorldLocal {
public:
	const renderEntity_s *GetRenderEntity(int handle) const override {
		auto found = entities.find(handle);
		return found == entities.end() ? nullptr : &found->second;
	}
	bool ModelTrace(modelTrace_s &trace, int handle, const kaVec3 &, const kaVec3 &, float) const override {
		modelTraces++;
		auto found = hits.find(handle);
		if (found == hits.end()) {
			trace.fraction = 1.0f;
			return false;
		}
		trace = found->second;
		return true;
	}
	void DebugLine(const kaVec4 &, const kaVec3 &, const kaVec3 &, const int, const bool) override { lines++; }
	void DebugArrow(const kaVec4 &, const kaVec3 &, const kaVec3 &, int, const int) override { arrows++; }
	void DebugBounds(const kaVec4 &, const kaBounds &, const kaVec3 &, const int) override { boxes++; }
	void DrawText(const char *text, const kaVec3 &, float, const kaVec4 &, const kaMat3 &, const int, const int,
		bool) override {
		texts.push_back(text);
	}

	void AddEntity(int handle, const kaBounds &bounds) {
		renderEntity_s re = renderEntity_s();
		re.bounds = bounds;
		entities[handle] = re;
	}

	std::map<int, renderEntity_s> entities;
	std::map<int, modelTrace_s> hits;
	mutable int modelTraces = 0;
	int lines = 0, arrows = 0, boxes = 0;
	std::vector<std::string> texts;
};

class PhysicsGame : public kaGameCoreNull {
public:
	explicit PhysicsGame(kaClip &clip) : clip(clip) {
		for (PhysEntity *&slot : slots) {
			slot = nullptr;
		}
		for (int &count : spawnCounts) {
			count = -1;
		}
	}

	void Warning(const char *fmt, ...) override {
		va_list args;
		va_start(args, fmt);
		warnings.push_back(Format(fmt, args));
		va_end(args);
	}
	[[noreturn]] void Error(const char *fmt, ...) override {
		va_list args;
		va_start(args, fmt);
		lastError = Format(fmt, args);
		va_end(args);
		throw kaException(lastError.c_str(), ERR_GAME);
	}

	void DWarning(const char *fmt, ...) override {
		va_list args;
		va_start(args, fmt);
		warnings.push_back(Format(fmt, args));
		va_end(args);
	}
	int GetTime() const override { return time; }
	void ActivatePhysics(kaEntity *ent) override { Phys(ent)->physicsActive = true; }
	void DeactivatePhysics(kaEntity *ent) override { Phys(ent)->physicsActive = false; }
	bool Collide(kaEntity *ent, const trace_t &, const kaVec3 &) override {
		Phys(ent)->collisions++;
		return Phys(ent)->stopOnCollide;
	}

	kaEntity *AsEntity(kaClass *object) const override {
		return object->IsType(PhysEntity::Type) ? Ent(static_cast<PhysEntity *>(object)) : nullptr;
	}
	int GetEntityNumber(const kaEntity *ent) const override { return Phys(ent)->entityNumber; }
	const char *GetEntityName(const kaEntity *ent) const override { return Phys(ent)->name.c_str(); }
	kaEntity *GetEntity(int num) const override {
		return num >= 0 && num < MAX_GENTITIES ? Ent(slots[num]) : nullptr;
	}
	int GetSpawnCount(int num) const override { return num >= 0 && num < MAX_GENTITIES ? spawnCounts[num] : -1; }

	kaClip &GetClip() override { return clip; }
	kaRenderWorld *GetRenderWorld() const override { return renderWorld; }
	const kaVec3 &GetGravity() const override { return gravity; }
	kaClass *EntityObject(kaEntity *ent) const override { return Phys(ent); }
	kaPhysics *GetPhysics(const kaEntity *ent) const override { return Phys(ent)->physics; }
	void SetPhysics(kaEntity *ent, kaPhysics *phys) override {
		Phys(ent)->physics = phys;
		Phys(ent)->physicsResets += phys ? 0 : 1;
	}
	bool GetMasterPosition(const kaEntity *ent, kaVec3 &origin, kaMat3 &axis) const override {
		const PhysEntity *e = Phys(ent);
		origin = e->bound ? e->masterOrigin : vec3_origin;
		axis = e->bound ? e->masterAxis : mat3_identity;
		return e->bound;
	}

	// Impulses are counted, and the entities in actors are actors.
	void ApplyImpulse(kaEntity *ent, kaEntity *from, int id, const kaVec3 &point, const kaVec3 &impulse) override {
		impulses++;
		kaGameCoreNull::ApplyImpulse(ent, from, id, point, impulse);
	}
	bool IsActor(const kaEntity *ent) const override { return Has(actors, ent); }
	// Pushing: the kinds by list, and what becomes of blockers recorded by
	// the entity's name.
	kaPush &GetPush() override { return push; }
	kaAngles GetDeltaViewAngles(const kaEntity *ent) const override {
		auto found = deltaViewAngles.find(ent);
		return found == deltaViewAngles.end() ? ang_zero : found->second;
	}
	void SetDeltaViewAngles(kaEntity *ent, const kaAngles &angles) override { deltaViewAngles[ent] = angles; }
	bool IsMoveable(const kaEntity *ent) const override { return Has(moveables, ent); }
	bool IsNoclipPlayer(const kaEntity *ent) const override { return Has(noclipPlayers, ent); }
	bool IsProjectile(const kaEntity *ent) const override { return Has(projectiles, ent); }
	void Explode(kaEntity *ent) override { happened.push_back("explode " + Phys(ent)->name); }
	void Damage(kaEntity *ent, kaEntity *, kaEntity *, const kaVec3 &, const char *damageDefName, float,
		int) override {
		happened.push_back(std::string(damageDefName) + " " + Phys(ent)->name);
	}
	void GibBlocker(kaEntity *ent, bool moveableItems) override {
		happened.push_back(std::string(moveableItems ? "gib " : "gib body ") + Phys(ent)->name);
	}
	static bool Has(const std::vector<const kaEntity *> &list, const kaEntity *ent) {
		return std::find(list.begin(), list.end(), ent) != list.end();
	}

	// Puts the entity into its slot with the next spawn count.
	void Place(PhysEntity *ent, int num) {
		ent->entityNumber = num;
		slots[num] = ent;
		spawnCounts[num] = nextSpawnCount++;
	}
	void Vacate(int num) {
		slots[num] = nullptr;
		spawnCounts[num] = -1;
	}

	kaClip &clip;
	PhysRenderWorld *renderWorld = nullptr;
	kaVec3 gravity{0.0f, 0.0f, -1066.0f};
	int time = 0;
	std::vector<std::string> warnings;  // developer warnings too
	std::string lastError;
	PhysEntity *slots[MAX_GENTITIES];
	int spawnCounts[MAX_GENTITIES];
	std::vector<const kaEntity *> actors, moveables, noclipPlayers, projectiles;
	std::map<const kaEntity *, kaAngles> deltaViewAngles;
	std::vector<std::string> happened;
	kaPush push;
	int impulses = 0;
	int nextSpawnCount = 1;

private:
	static std::string Format(const char *fmt, va_list args) {
		char text[kaException::MAX_ERROR_LEN];
		vsnprintf(text, sizeof(text), fmt, args);
		return text;
	}
};

// A brush of the planes, each given as an outward normal and a point on it.
inline kaMapBrush *PlaneBrush(const std::vector<std::pair<kaVec3, kaVec3>> &sides,
	const std::string &material = "textures/solid") {
	kaMapBrush *brush = new kaMapBrush;
	for (const auto &side : sides) {
		kaVec3 n = side.first;
		n.Normalize();
		kaMapBrushSide *s = new kaMapBrushSide;
		s->SetPlane(kaPlane(n.x, n.y, n.z, -(n * side.second)));
		s->SetMaterial(material.c_str());
		brush->AddSide(s);
	}
	return brush;
}

// A wedge from x0 (its high, vertical back) to x1 (its edge on the floor z =
// 0) between y0 and y1, whose slope has the normal (0.8, 0, 0.6): too steep
// to stand on.
inline kaMapBrush *SteepWedge(float x0, float x1, float y0, float y1) {
	return PlaneBrush({{kaVec3(0, 0, -1), kaVec3(0, 0, 0)}, {kaVec3(-1, 0, 0), kaVec3(x0, 0, 0)},
		{kaVec3(0, 1, 0), kaVec3(0, y1, 0)}, {kaVec3(0, -1, 0), kaVec3(0, y0, 0)},
		{kaVec3(0.8f, 0, 0.6f), kaVec3(x1, 0, 0)}});
}

inline kaBounds Bounds(float x0, float y0, float z0, float x1, float y1, float z1) {
	return kaBounds(kaVec3(x0, y0, z0), kaVec3(x1, y1, z1));
}

// The map of every physics test: a floor slab under z = 0 from -512 to 512
// on x and y, a wall at x = 256 to 288 and 512 up, and an entity "door", a
// 32-unit solid box brush at the origin; the clip world over it, the game
// core installed, and the event and class systems started.
class PhysicsTest : public cm_test::CollisionTest {
protected:
	void SetUp() override {
		CollisionTest::SetUp();
		cm_test::MaterialWith("textures/solid", CONTENTS_SOLID);
		oldGame = gameCore;
		oldCVars = cvarSystem;
		cvarSystem = &services.cvars;
		services.cvars.SetCVarString("g_gravity", "1066");
		gameCore = &game;
		kaEvent::Init();
		kaClass::Init();
		LoadMap();
		services.common.Clear();
	}
	void TearDown() override {
		// the physics objects, which name their entities, first
		std::stable_partition(restored.begin(), restored.end(),
			[](kaClass *obj) { return !obj->IsType(PhysEntity::Type); });
		for (kaClass *obj : restored) {
			delete obj;
		}
		models.clear();
		entities.clear();
		clip.Shutdown();
		kaClipModel::ClearTraceModelCache();
		kaEvent::Shutdown();
		kaClass::Shutdown();
		gameCore = oldGame;
		cvarSystem = oldCVars;
		CollisionTest::TearDown();
	}

	// The map of the test instead: the world of the brushes.
	void LoadWorld(const std::vector<kaMapPrimitive *> &brushes) {
		clip.Shutdown();
		cm.FreeMap();
		cm_test::TestMap map("maps/world");
		map.Add(cm_test::Entity(brushes, {{"classname", "worldspawn"}}));
		cm.LoadMap(&map);
		clip.Init();
	}

	void LoadMap() {
		cm_test::TestMap map("maps/physics");
		map.Add(cm_test::Entity({cm_test::BoxBrush(kaBounds(kaVec3(-512, -512, -16), kaVec3(512, 512, 0))),
				cm_test::BoxBrush(kaBounds(kaVec3(256, -512, 0), kaVec3(288, 512, 512)))},
			{{"classname", "worldspawn"}}));
		map.Add(cm_test::Entity({cm_test::BoxBrush(cm_test::Cube(16))}, {{"classname", "func_door"}, {"name", "door"}}));
		cm.LoadMap(&map);
		clip.Init();
	}

	// A new entity in the slot; it lives until the test ends.
	PhysEntity *Spawn(int num, const std::string &name = "") {
		entities.push_back(std::make_unique<PhysEntity>());
		PhysEntity *ent = entities.back().get();
		ent->name = name.empty() ? "entity" + std::to_string(num) : name;
		game.Place(ent, num);
		return ent;
	}
	// A box clip model of the entity, linked at the origin.
	kaClipModel *Box(PhysEntity *ent, const kaBounds &bounds, const kaVec3 &origin, int id = 0) {
		models.push_back(std::make_unique<kaClipModel>(BoxTrm(bounds)));
		kaClipModel *model = models.back().get();
		model->Link(clip, Ent(ent), id, origin, mat3_identity);
		return model;
	}
	// A 16-unit box clip model placed (not linked) at the origin.
	kaClipModel *Feet(const kaVec3 &origin) {
		models.push_back(std::make_unique<kaClipModel>(BoxTrm(cm_test::Cube(8))));
		models.back()->SetPosition(origin, mat3_identity);
		return models.back().get();
	}
	static kaTraceModel BoxTrm(const kaBounds &bounds) {
		kaTraceModel trm;
		trm.SetupBox(bounds);
		return trm;
	}
	bool Warned(const std::string &text) const {
		for (const std::string &w : game.warnings) {
			if (w == text) {
				return true;
			}
		}
		return false;
	}
	template <class F>
	std::string GameError(F call) {
		return tavro_test::Caught(call).text;
	}
	template <class F>
	tavro_test::caught_t GameFailure(F call) {
		return tavro_test::Caught(call);
	}

	// A save of the objects (each with its Save chain), after write has
	// written the save's own fields.
	template <class W>
	std::string Save(const std::vector<kaClass *> &objects, W write) {
		kaFile_Memory file("save");
		{
			kaSaveGame savefile(&file);
			for (kaClass *obj : objects) {
				savefile.AddObject(obj);
			}
			savefile.WriteObjectList();
			write(savefile);
			savefile.Close();
		}
		std::string bytes(size_t(file.Length()), '\0');
		file.Seek(0, FS_SEEK_SET);
		file.Read(&bytes[0], file.Length());
		return bytes;
	}
	// Restores a save: read reads the save's own fields; the objects made
	// are deleted when the test ends.
	template <class R>
	void Restore(const std::string &bytes, R read) {
		kaFile_Memory file("save", bytes.data(), int(bytes.size()));
		kaRestoreGame savefile(&file);
		savefile.CreateObjects();
		read(savefile);
		savefile.RestoreObjects();
		for (int i = 0; i < savefile.GetRestoredEntities().Num(); i++) {
			restored.push_back(Phys(savefile.GetRestoredEntities()[i]));
		}
	}
	// A restored object that is no entity, to be deleted when the test ends.
	template <class T>
	T *Restored(kaClass *obj) {
		restored.push_back(obj);
		return static_cast<T *>(obj);
	}

	kaClip clip;
	PhysicsGame game{clip};
	std::vector<std::unique_ptr<PhysEntity>> entities;
	std::vector<std::unique_ptr<kaClipModel>> models;
	std::vector<kaClass *> restored;

private:
	kaGameCore *oldGame = nullptr;
	kaCVarSystem *oldCVars = nullptr;
};
