// The clip world's queries with many entities: the collision benchmark's
// room (the inside of a 1024-unit box, built here from six wall brushes; 12
// triangles for the yardstick) with 0, 100 or 1,000 boxes of 16 to 48 units
// scattered through it (seeded), each the clip model of its own entity.
// Cases, timed per query over 1024 prepared queries:
//   clip/translation-box/<n>: a 32 x 32 x 56 box moved up to 1500 units from
//         a random place in the room, against the world and the entities;
//   clip/contacts-box/<n>: the contacts of the box standing on the floor at a
//         random place, along gravity, at most 10.
// peer/... runs the same through Bullet (the collision yardstick): a convex
// sweep of a box shape and a contact test of a box object in a collision
// world of the room's mesh and one box object per entity, behind its
// dynamic-tree broadphase.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <memory>
#include <random>
#include <vector>

#include "fuzz/MemoryFileSystem.h"
#include "fuzz/QuietCommon.h"
#include "cm/CollisionModel_local.h"
#include "cm/MapBuilder.h"
#include "cm/ModelBuilder.h"
#include "cm/SolidDecls.h"
#include "kalib/services/Common.h"
#include "framework/decl/DeclManager.h"
#include "kalib/services/FileSystem.h"
#include "kalib/MapFile.h"
#include "support/NullDeclManager.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/SwappedServices.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

constexpr int kQueries = 1024;
constexpr float kRoom = 512.0f;  // the room's inside runs from -kRoom to kRoom
const kaBounds kBox(kaVec3(-16, -16, -28), kaVec3(16, 16, 28));

// Every material solid, "_tracemodel" included.
using ClipBenchDecls = cm_test::SolidDecls;

// The entities are slot numbers; the clip world needs no more of them.
class ClipBenchGame : public kaGameCoreNull {
public:
	explicit ClipBenchGame(kaClip &clip) : clip(clip) {}
	kaClip &GetClip() override { return clip; }
	int GetEntityNumber(const kaEntity *ent) const override { return *reinterpret_cast<const int *>(ent); }
	kaClip &clip;
};

struct Query {
	kaVec3 start, end;
};

btVector3 Bt(const kaVec3 &v) {
	return btVector3(v.x, v.y, v.z);
}

btTransform At(const kaVec3 &origin) {
	btTransform t;
	t.setIdentity();
	t.setOrigin(Bt(origin));
	return t;
}

// The map, the clip world and Bullet's world with n entity boxes, made for
// one benchmark and gone with it; the map loads quietly, from no files.
class Scene {
public:
	explicit Scene(int n) : game(clip) {

		cm_test::TestMap map("maps/clipbench");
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

		// the room's inside faces, as the collision benchmark gives them
		cm_test::ModelBuilder room("room");
		room.AddBox(kaBounds(kaVec3(-kRoom, -kRoom, -kRoom), kaVec3(kRoom, kRoom, kRoom)), CONTENTS_SOLID, false, false);
		for (const cm_test::PolySpec &p : room.polys) {
			mesh.addTriangle(Bt(p.points[0]), Bt(p.points[1]), Bt(p.points[2]));
			mesh.addTriangle(Bt(p.points[0]), Bt(p.points[2]), Bt(p.points[3]));
		}
		roomShape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
		roomObject.setCollisionShape(roomShape.get());
		world.addCollisionObject(&roomObject);
		boxObject.setCollisionShape(&boxShape);

		std::mt19937 rng(5);
		std::uniform_real_distribution<float> pos(-kRoom + 64, kRoom - 64), half(8, 24);
		numbers.resize(size_t(n));
		for (int i = 0; i < n; i++) {
			numbers[size_t(i)] = 32 + i;
			const kaVec3 h(half(rng), half(rng), half(rng));
			const kaVec3 origin(pos(rng), pos(rng), pos(rng));
			kaTraceModel trm;
			trm.SetupBox(kaBounds(-h, h));
			models.push_back(std::make_unique<kaClipModel>(trm));
			models.back()->Link(clip, reinterpret_cast<kaEntity *>(&numbers[size_t(i)]), 0, origin, mat3_identity);
			shapes.push_back(std::make_unique<btBoxShape>(Bt(h)));
			objects.push_back(std::make_unique<btCollisionObject>());
			objects.back()->setCollisionShape(shapes.back().get());
			objects.back()->setWorldTransform(At(origin));
			world.addCollisionObject(objects.back().get());
		}
		world.updateAabbs();

		std::uniform_real_distribution<float> length(16, 1500), floorPos(-kRoom + 32, kRoom - 32);
		std::normal_distribution<float> dir(0, 1);
		for (int i = 0; i < kQueries; i++) {
			Query q;
			q.start.Set(pos(rng), pos(rng), pos(rng));
			kaVec3 d(dir(rng), dir(rng), dir(rng));
			d.Normalize();
			q.end = q.start + d * length(rng);
			for (int a = 0; a < 3; a++) {
				q.end[a] = q.end[a] < -kRoom + 32 ? -kRoom + 32 : (q.end[a] > kRoom - 32 ? kRoom - 32 : q.end[a]);
			}
			moves.push_back(q);
			// the box's bottom a tenth of a unit above the floor
			standing.push_back(kaVec3(floorPos(rng), floorPos(rng), -kRoom + 28.1f));
		}
	}
	~Scene() {
		for (auto &object : objects) {
			world.removeCollisionObject(object.get());
		}
		world.removeCollisionObject(&roomObject);
		models.clear();
		clip.Shutdown();
		kaClipModel::ClearTraceModelCache();
		collisionModelManagerLocal.FreeMap();
	}

	kaClip clip;
	ClipBenchGame game;
	ClipBenchDecls decls;
	QuietCommon quiet;
	MemoryFileSystem files;
	SwappedServices swapped{&decls, &game, &quiet, &files};
	std::vector<int> numbers;
	std::vector<std::unique_ptr<kaClipModel>> models;
	std::vector<Query> moves;
	std::vector<kaVec3> standing;

	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{&config};
	btDbvtBroadphase broadphase;
	btCollisionWorld world{&dispatcher, &broadphase, &config};
	btTriangleMesh mesh;
	std::unique_ptr<btBvhTriangleMeshShape> roomShape;
	btCollisionObject roomObject;
	btBoxShape boxShape{btVector3(16, 16, 28)};
	btCollisionObject boxObject;
	std::vector<std::unique_ptr<btBoxShape>> shapes;
	std::vector<std::unique_ptr<btCollisionObject>> objects;
};

// Runs one query per iteration, cycling through the prepared ones, and
// reports how many met something.
template <class Item, class Hit>
void RunQueries(benchmark::State &state, const std::vector<Item> &items, Hit hit) {
	size_t i = 0, hits = 0;
	for (auto _ : state) {
		hits += hit(items[i++ % kQueries]);
	}
	state.counters["hit%"] = 100.0 * double(hits) / double(i ? i : 1);
}

void OursTranslation(benchmark::State &state) {
	Scene scene(int(state.range(0)));
	kaTraceModel trm;
	trm.SetupBox(kBox);
	kaClipModel mover(trm);
	RunQueries(state, scene.moves, [&](const Query &q) {
		trace_t tr;
		return scene.clip.Translation(tr, q.start, q.end, &mover, mat3_identity, CONTENTS_SOLID | CONTENTS_BODY,
			nullptr);
	});
}

void PeerTranslation(benchmark::State &state) {
	Scene scene(int(state.range(0)));
	RunQueries(state, scene.moves, [&](const Query &q) {
		btCollisionWorld::ClosestConvexResultCallback cb(Bt(q.start), Bt(q.end));
		scene.world.convexSweepTest(&scene.boxShape, At(q.start), At(q.end), cb);
		return cb.hasHit();
	});
}

void OursContacts(benchmark::State &state) {
	Scene scene(int(state.range(0)));
	kaTraceModel trm;
	trm.SetupBox(kBox);
	kaClipModel mover(trm);
	kaVec6 down;
	down.Zero();
	down[2] = -1.0f;
	RunQueries(state, scene.standing, [&](const kaVec3 &at) {
		contactInfo_t contacts[10];
		return scene.clip.Contacts(contacts, 10, at, down, CM_CONTACT_EPSILON, &mover, mat3_identity,
			CONTENTS_SOLID | CONTENTS_BODY, nullptr) > 0;
	});
}

struct ContactCount : btCollisionWorld::ContactResultCallback {
	int count = 0;
	btScalar addSingleResult(btManifoldPoint &, const btCollisionObjectWrapper *, int, int,
		const btCollisionObjectWrapper *, int, int) override {
		count++;
		return 0;
	}
};

void PeerContacts(benchmark::State &state) {
	Scene scene(int(state.range(0)));
	RunQueries(state, scene.standing, [&](const kaVec3 &at) {
		// resting on the floor: the yardstick reports touching, not nearby, contacts
		scene.boxObject.setWorldTransform(At(at - kaVec3(0, 0, 0.1f)));
		ContactCount cb;
		scene.world.contactTest(&scene.boxObject, cb);
		return cb.count > 0;
	});
}

BENCHMARK(OursTranslation)->Name("ours/clip/translation-box")->Arg(0)->Arg(100)->Arg(1000);
BENCHMARK(PeerTranslation)->Name("peer/clip/translation-box")->Arg(0)->Arg(100)->Arg(1000);
BENCHMARK(OursContacts)->Name("ours/clip/contacts-box")->Arg(0)->Arg(100)->Arg(1000);
BENCHMARK(PeerContacts)->Name("peer/clip/contacts-box")->Arg(0)->Arg(100)->Arg(1000);

}  // namespace
