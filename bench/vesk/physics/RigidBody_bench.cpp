// Rigid bodies falling into a pile: 50 or 200 crates (16-unit cubes of
// density 1, so 4096 mass units each) in layers of a grid above the floor of
// the collision benchmark's room, each yawed a little (seeded), under the
// game's gravity of 1066 units/s², stepped at 16 ms. One iteration is one
// step of every crate; a case runs 240 steps (the fall, the bounces and the
// settling) and reports the mean (the benchmark's time) and the worst step
// ("worst ms").
//   ours/rigid/crates/<n>: our rigid bodies in our clip world; a crate that
//         has come to rest is not evaluated, as the game's active list skips it;
//   peer/rigid/crates/<n>: Bullet's discrete dynamics world with the same boxes,
//         masses, gravity and fixed step (no substeps), the room as a
//         triangle mesh, its own sleeping on.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <chrono>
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
#include "vesk/physics/SlotBodyGame.h"
#include "vesk/physics/Physics_RigidBody.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

constexpr int kSteps = 240;
constexpr int kStepMsec = 16;
constexpr float kRoom = 512.0f;
constexpr float kHalf = 8.0f;  // the crates' half size
constexpr float kGravity = 1066.0f;
constexpr int kFirstSlot = 32;

using RigidBenchDecls = cm_test::SolidDecls;

// The entities are slot numbers, each with its crate's physics.
class RigidBenchGame : public SlotBodyGame {
public:
	explicit RigidBenchGame(kaClip &clip) : SlotBodyGame(clip, kFirstSlot, kaVec3(0.0f, 0.0f, -kGravity)) {}
};

btVector3 Bt(const kaVec3 &v) {
	return btVector3(v.x, v.y, v.z);
}

// Where the crates start: layers of a square grid, 24 units apart, the
// lowest a unit above the floor, each yawed by up to 20 degrees.
struct Start {
	kaVec3 origin;
	float yaw;
};

std::vector<Start> Starts(int n) {
	std::mt19937 rng(9);
	std::uniform_real_distribution<float> yaw(-20, 20);
	const int side = n <= 50 ? 5 : 10;
	std::vector<Start> starts;
	for (int i = 0; i < n; i++) {
		const int layer = i / (side * side), cell = i % (side * side);
		const kaVec3 origin((cell % side - side / 2) * 24.0f, (cell / side - side / 2) * 24.0f,
			-kRoom + kHalf + 1.0f + layer * 24.0f);
		starts.push_back({origin, yaw(rng)});
	}
	return starts;
}

// Times each step and reports the worst.
template <class Step>
void RunSteps(benchmark::State &state, Step step) {
	double worst = 0.0;
	for (auto _ : state) {
		const auto begin = std::chrono::steady_clock::now();
		step();
		const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
		worst = took.count() > worst ? took.count() : worst;
	}
	state.counters["worst ms"] = worst;
}

void OursCrates(benchmark::State &state) {
	const int n = int(state.range(0));
	kaClip clip;
	RigidBenchGame game(clip);
	RigidBenchDecls decls;
	QuietCommon quiet;
	MemoryFileSystem files;
	kaDeclManager *oldDecls = declManager;
	kaGameCore *oldGame = gameCore;
	kaCommon *oldCommon = common;
	kaFileSystem *oldFiles = fileSystem;
	declManager = &decls;
	gameCore = &game;
	common = kaLib::common = &quiet;
	fileSystem = kaLib::fileSystem = &files;

	cm_test::TestMap map("maps/rigidbench");
	std::vector<kaMapPrimitive *> walls;
	const float t = 16.0f;
	for (int axis = 0; axis < 3; axis++) {
		for (int side = 0; side < 2; side++) {
			kaBounds wall(kaVec3(-kRoom - t, -kRoom - t, -kRoom - t), kaVec3(kRoom + t, kRoom + t, kRoom + t));
			wall[side ? 0 : 1][axis] = side ? kRoom : -kRoom;
			walls.push_back(cm_test::BoxBrush(wall));
		}
	}
	map.Add(cm_test::Entity(walls, {{"classname", "worldspawn"}}));
	collisionModelManagerLocal.LoadMap(&map);
	clip.Init();
	{
		std::vector<std::unique_ptr<kaPhysics_RigidBody>> bodies;
		game.numbers.resize(size_t(n));
		const std::vector<Start> starts = Starts(n);
		for (int i = 0; i < n; i++) {
			game.numbers[size_t(i)] = kFirstSlot + i;
			bodies.push_back(std::make_unique<kaPhysics_RigidBody>());
			game.bodies.push_back(bodies.back().get());
		}
		for (int i = 0; i < n; i++) {
			kaPhysics_RigidBody *body = bodies[size_t(i)].get();
			body->SetSelf(game.GetEntity(kFirstSlot + i));
			body->SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);
			body->SetOrigin(starts[size_t(i)].origin);
			body->SetAxis(kaAngles(0, starts[size_t(i)].yaw, 0).ToMat3());
			kaTraceModel trm;
			trm.SetupBox(kHalf * 2.0f);
			body->SetClipModel(new kaClipModel(trm), 1.0f);
		}
		int resting = 0;
		RunSteps(state, [&] {
			game.time += kStepMsec;
			resting = 0;
			for (auto &body : bodies) {
				if (body->IsAtRest()) {
					resting++;
				} else {
					body->Evaluate(kStepMsec, game.time);
				}
			}
		});
		state.counters["resting"] = resting;
		// each crate leaves the table as it goes, since the others' contacts name it
		for (size_t i = 0; i < bodies.size(); i++) {
			game.bodies[i] = nullptr;
			bodies[i].reset();
		}
	}
	clip.Shutdown();
	kaClipModel::ClearTraceModelCache();
	collisionModelManagerLocal.FreeMap();
	declManager = oldDecls;
	gameCore = oldGame;
	common = kaLib::common = oldCommon;
	fileSystem = kaLib::fileSystem = oldFiles;
}

void PeerCrates(benchmark::State &state) {
	const int n = int(state.range(0));
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher(&config);
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
	world.setGravity(btVector3(0, 0, -kGravity));

	btTriangleMesh mesh;
	cm_test::ModelBuilder room("room");
	room.AddBox(kaBounds(kaVec3(-kRoom, -kRoom, -kRoom), kaVec3(kRoom, kRoom, kRoom)), CONTENTS_SOLID, false, false);
	for (const cm_test::PolySpec &p : room.polys) {
		mesh.addTriangle(Bt(p.points[0]), Bt(p.points[1]), Bt(p.points[2]));
		mesh.addTriangle(Bt(p.points[0]), Bt(p.points[2]), Bt(p.points[3]));
	}
	btBvhTriangleMeshShape roomShape(&mesh, true);
	btRigidBody roomBody(0.0f, nullptr, &roomShape);
	world.addRigidBody(&roomBody);

	const float mass = 8.0f * kHalf * kHalf * kHalf;
	btBoxShape box(btVector3(kHalf, kHalf, kHalf));
	btVector3 inertia;
	box.calculateLocalInertia(mass, inertia);
	std::vector<std::unique_ptr<btDefaultMotionState>> motions;
	std::vector<std::unique_ptr<btRigidBody>> bodies;
	for (const Start &s : Starts(n)) {
		btTransform at;
		at.setIdentity();
		at.setOrigin(Bt(s.origin));
		at.setRotation(btQuaternion(btVector3(0, 0, 1), s.yaw * kaMath::M_DEG2RAD));
		motions.push_back(std::make_unique<btDefaultMotionState>(at));
		bodies.push_back(std::make_unique<btRigidBody>(mass, motions.back().get(), &box, inertia));
		world.addRigidBody(bodies.back().get());
	}
	RunSteps(state, [&] { world.stepSimulation(kStepMsec * 0.001f, 0); });
	int resting = 0;
	for (auto &body : bodies) {
		resting += body->isActive() ? 0 : 1;
		world.removeRigidBody(body.get());
	}
	world.removeRigidBody(&roomBody);
	state.counters["resting"] = resting;
}

BENCHMARK(OursCrates)->Name("ours/rigid/crates")->Arg(50)->Arg(200)->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerCrates)->Name("peer/rigid/crates")->Arg(50)->Arg(200)->Iterations(kSteps)->Unit(benchmark::kMillisecond);

}  // namespace
