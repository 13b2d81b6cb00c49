// The moving physics, per evaluation, in a room of a floor, four walls and
// twelve boxes of 8 to 24 units high (seeded), built from brushes:
//   physics/player-move: one move of a walking player (16 ms) that runs
//         forward turning 2 degrees a tic, so that it steps up and down the
//         boxes and slides along the walls;
//   physics/pushed-mover-10-riders: one evaluation of a 256 x 128 platform
//         that rises and sinks at 32 units a second, carrying ten bodies of
//         32 x 32 x 64 that stand on it (each push moves all ten).
// peer/physics/player-move runs the same walk through Bullet's kinematic
// character controller (the yardstick) with the same box, step height,
// gravity and speed, in a collision world of the room's triangles. The
// pushed mover has no yardstick there.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletCollisionCommon.h>

#include <memory>
#include <random>
#include <vector>

#include "cm/CollisionModel_local.h"
#include "cm/MapBuilder.h"
#include "cm/ModelBuilder.h"
#include "cm/SolidDecls.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/MemoryFileSystem.h"
#include "fuzz/QuietCommon.h"
#include "kalib/math/Angles.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "support/NullDeclManager.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics_Monster.h"
#include "vesk/physics/Physics_Parametric.h"
#include "vesk/physics/Physics_Player.h"
#include "vesk/physics/Push.h"
#include "vesk/physics/SwappedServices.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

using PhysicsBenchDecls = cm_test::SolidDecls;

// An entity as the benchmark's game core knows one: its slot and its physics.
struct BenchEntity {
	int number;
	kaPhysics *physics;
};

BenchEntity *Bench(const kaEntity *ent) {
	return reinterpret_cast<BenchEntity *>(const_cast<kaEntity *>(ent));
}

class PhysicsBenchGame : public kaGameCoreNull {
public:
	explicit PhysicsBenchGame(kaClip &clip) : clip(clip) {
		for (BenchEntity *&slot : slots) {
			slot = nullptr;
		}
	}
	kaClip &GetClip() override { return clip; }
	const kaVec3 &GetGravity() const override { return gravity; }
	int GetEntityNumber(const kaEntity *ent) const override { return Bench(ent)->number; }
	kaEntity *GetEntity(int num) const override {
		return num >= 0 && num < MAX_GENTITIES ? reinterpret_cast<kaEntity *>(slots[num]) : nullptr;
	}
	int GetSpawnCount(int num) const override { return GetEntity(num) ? 1 : -1; }
	kaPhysics *GetPhysics(const kaEntity *ent) const override { return Bench(ent)->physics; }
	kaPush &GetPush() override { return push; }

	kaClip &clip;
	kaVec3 gravity{0, 0, -1066};
	BenchEntity *slots[MAX_GENTITIES];
	kaPush push;
};

kaBounds Box(float x0, float y0, float z0, float x1, float y1, float z1) {
	return kaBounds(kaVec3(x0, y0, z0), kaVec3(x1, y1, z1));
}

// The room and its entities, made for one benchmark and gone with it.
class Scene {
public:
	Scene() : game(clip) {

		boxes = {
			Box(-1024, -1024, -16, 1024, 1024, 0),
			Box(-1040, -1024, 0, -1024, 1024, 256),
			Box(1024, -1024, 0, 1040, 1024, 256),
			Box(-1024, -1040, 0, 1024, -1024, 256),
			Box(-1024, 1024, 0, 1024, 1040, 256),
		};
		std::mt19937 rng(7);
		std::uniform_real_distribution<float> pos(-900, 900), size(32, 160), height(8, 24);
		for (int i = 0; i < 12; i++) {
			const float x = pos(rng), y = pos(rng), w = size(rng), d = size(rng);
			boxes.push_back(Box(x, y, 0, x + w, y + d, height(rng)));
		}
		std::vector<kaMapPrimitive *> brushes;
		for (const kaBounds &b : boxes) {
			brushes.push_back(cm_test::BoxBrush(b));
		}
		cm_test::TestMap map("maps/physicsbench");
		map.Add(cm_test::Entity(brushes, {{"classname", "worldspawn"}}));
		collisionModelManagerLocal.LoadMap(&map);
		clip.Init();
	}
	~Scene() {
		// the slots empty first, as the game's are before entities go
		for (BenchEntity *&slot : game.slots) {
			slot = nullptr;
		}
		physics.clear();
		clip.Shutdown();
		kaClipModel::ClearTraceModelCache();
		collisionModelManagerLocal.FreeMap();
	}

	// The physics as the entity in the slot, with a box clip model.
	template <class T>
	T *Add(int num, const kaBounds &bounds) {
		physics.push_back(std::make_unique<T>());
		T *p = static_cast<T *>(physics.back().get());
		entities.push_back(std::make_unique<BenchEntity>());
		BenchEntity *e = entities.back().get();
		e->number = num;
		e->physics = p;
		game.slots[num] = e;
		p->SetSelf(reinterpret_cast<kaEntity *>(e));
		kaTraceModel trm;
		trm.SetupBox(bounds);
		p->SetClipModel(new kaClipModel(trm), 1.0f);
		return p;
	}

	std::vector<kaBounds> boxes;
	kaClip clip;
	PhysicsBenchGame game;
	PhysicsBenchDecls decls;
	QuietCommon quiet;
	MemoryFileSystem files;
	SwappedServices swapped{&decls, &game, &quiet, &files};
	std::vector<std::unique_ptr<BenchEntity>> entities;
	std::vector<std::unique_ptr<kaPhysics>> physics;
};

void PlayerMove(benchmark::State &state) {
	Scene scene;
	kaPhysics_Player *player = scene.Add<kaPhysics_Player>(1, Box(-16, -16, 0, 16, 16, 74));
	player->SetMass(100);
	player->SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);
	player->SetSpeed(220, 80);
	player->SetMaxStepHeight(16);
	player->SetMaxJumpHeight(48);
	player->SetOrigin(kaVec3(0, 0, 1));
	usercmd_t cmd = usercmd_t();
	cmd.forwardmove = 127;
	int time = 0;
	float yaw = 0;
	for (auto _ : state) {
		player->SetPlayerInput(cmd, kaAngles(0, yaw, 0));
		time += 16;
		player->Evaluate(16, time);
		yaw += 2.0f;
	}
	state.counters["x"] = player->PlayerGetOrigin().x;
}

void PushedMover(benchmark::State &state) {
	Scene scene;
	kaPhysics_Parametric *mover = scene.Add<kaPhysics_Parametric>(40, Box(-128, -64, -16, 128, 64, 0));
	mover->SetOrigin(kaVec3(0, 0, 100));
	mover->SetContents(CONTENTS_SOLID);
	mover->SetPusher(0);
	std::vector<kaPhysics_Monster *> riders;
	for (int i = 0; i < 10; i++) {
		kaPhysics_Monster *rider = scene.Add<kaPhysics_Monster>(50 + i, Box(-16, -16, 0, 16, 16, 64));
		rider->SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);
		rider->SetOrigin(kaVec3(-100.0f + 48.0f * float(i % 5), -24.0f + 48.0f * float(i / 5), 100.25f));
		rider->EvaluateContacts();
		riders.push_back(rider);
	}
	int time = 0, frames = 0;
	float speed = 32;
	for (auto _ : state) {
		if (frames++ % 64 == 0) {
			speed = -speed;
			mover->SetLinearExtrapolation(extrapolation_t(EXTRAPOLATION_LINEAR | EXTRAPOLATION_NOSTOP), time, 0,
				mover->GetOrigin(), kaVec3(0, 0, speed), vec3_origin);
		}
		scene.game.push.InitSavingPushedEntityPositions();
		time += 16;
		mover->Evaluate(16, time);
	}
	state.counters["pushed"] = scene.game.push.GetNumPushedEntities();
	state.counters["riderZ"] = riders[0]->GetOrigin().z;
}

btVector3 Bt(const kaVec3 &v) {
	return btVector3(v.x, v.y, v.z);
}

void PeerPlayerMove(benchmark::State &state) {
	Scene scene;  // for the same boxes
	btTriangleMesh mesh;
	for (const kaBounds &b : scene.boxes) {
		cm_test::ModelBuilder box("box");
		box.AddBox(b, CONTENTS_SOLID, true, false);
		for (const cm_test::PolySpec &p : box.polys) {
			mesh.addTriangle(Bt(p.points[0]), Bt(p.points[1]), Bt(p.points[2]));
			mesh.addTriangle(Bt(p.points[0]), Bt(p.points[2]), Bt(p.points[3]));
		}
	}
	btBvhTriangleMeshShape roomShape(&mesh, true);
	btCollisionObject room;
	room.setCollisionShape(&roomShape);
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher(&config);
	btDbvtBroadphase broadphase;
	btGhostPairCallback ghostCallback;
	broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
	btCollisionWorld world(&dispatcher, &broadphase, &config);
	world.addCollisionObject(&room);

	btBoxShape shape(btVector3(16, 16, 37));
	btPairCachingGhostObject ghost;
	ghost.setCollisionShape(&shape);
	ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
	btTransform start;
	start.setIdentity();
	start.setOrigin(btVector3(0, 0, 38));
	ghost.setWorldTransform(start);
	world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
		btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
	btKinematicCharacterController character(&ghost, &shape, 16, btVector3(0, 0, 1));
	character.setGravity(btVector3(0, 0, -1066));

	float yaw = 0;
	for (auto _ : state) {
		kaVec3 forward;
		kaAngles(0, yaw, 0).ToVectors(&forward);
		character.setWalkDirection(Bt(forward * 220.0f * 0.016f));
		character.updateAction(&world, 0.016f);
		yaw += 2.0f;
	}
	state.counters["x"] = ghost.getWorldTransform().getOrigin().x();
	world.removeCollisionObject(&ghost);
	world.removeCollisionObject(&room);
}

}  // namespace

BENCHMARK(PeerPlayerMove)->Name("peer/physics/player-move")->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayerMove)->Name("ours/physics/player-move")->Unit(benchmark::kMicrosecond);
BENCHMARK(PushedMover)->Name("ours/physics/pushed-mover-10-riders")->Unit(benchmark::kMicrosecond);
