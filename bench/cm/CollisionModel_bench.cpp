// The collision queries the physics asks every tic, timed per query on fixed
// random data (seeded) in two worlds:
//   room: the inside of a 1024-unit box room (6 polygons; 12 triangles for the
//         yardstick);
//   soup: 10,000 triangles of up to 64 units scattered through a 4096-unit
//         cube, both sides of each a polygon (20,000 polygons), since the
//         yardstick's triangles block from either side.
// Cases, each timed per query over 1024 prepared queries:
//   cm/translation-point/<world>: a point moved up to 1500 units;
//   cm/translation-box/<world>: a 32 x 32 x 56 box moved the same way;
//   cm/rotation-box/soup: the box turned up to 90 degrees about an axis near it;
//   cm/contents-box/soup: what the box touches where it stands.
// peer/... runs the same queries through Bullet: a ray test, a convex sweep of
// a box shape, sweeps between turned transforms along the arc of the turn,
// and a contact test, all against a BVH triangle-mesh shape of the same
// triangles.
// A map load without a collision file builds its models at once:
//   cm/build/1000-brushes: the world entity of a map of 1,000 box brushes
//         (floors, walls and pillars on a 32-unit grid, many touching) made
//         into its optimised collision model, the whole time of a load step;
//   peer/cm/build/1000-brushes: each brush's corners from its planes and
//         their convex hull's faces (Bullet's geometry utility and hull
//         computer), as triangles (12,000) into a BVH triangle-mesh shape.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <LinearMath/btConvexHullComputer.h>
#include <LinearMath/btGeometryUtil.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kalib/services/Common.h"
#include "framework/decl/DeclManager.h"
#include "kalib/MapFile.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Quat.h"
#include "cm/LevelBrushes.h"
#include "cm/MapBuilder.h"
#include "cm/ModelBuilder.h"
#include "cm/SolidDecls.h"
#include "support/NullDeclManager.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

constexpr int kQueries = 1024;
const kaBounds kBox(kaVec3(-16, -16, -28), kaVec3(16, 16, 28));

struct Query {
	kaVec3 start, end;
	kaRotation rotation;
};

struct Triangle {
	kaVec3 v[3];
};

// The "_tracemodel" material the manager needs to load a map.
using BenchDecls = cm_test::SolidDecls;

struct World {
	std::vector<Triangle> triangles;  // the yardstick's mesh
	std::vector<Query> queries;
	cmHandle_t handle = 0;
	// the yardstick
	std::unique_ptr<btTriangleMesh> mesh;
	std::unique_ptr<btBvhTriangleMeshShape> shape;
	std::unique_ptr<btCollisionObject> object;
};

struct Bullet {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{&config};
	btDbvtBroadphase broadphase;
	btCollisionWorld world{&dispatcher, &broadphase, &config};
	btBoxShape box{btVector3(16, 16, 28)};
	btCollisionObject boxObject;
	Bullet() { boxObject.setCollisionShape(&box); }
};

btVector3 Bt(const kaVec3 &v) {
	return btVector3(v.x, v.y, v.z);
}

kaVec3 RandomDir(std::mt19937 &rng) {
	std::normal_distribution<float> n(0, 1);
	kaVec3 d(n(rng), n(rng), n(rng));
	d.Normalize();
	return d;
}

std::vector<Query> MakeQueries(unsigned seed, float extent) {
	std::mt19937 rng(seed);
	std::uniform_real_distribution<float> pos(-extent, extent), length(16, 1500), angle(-90, 90), near(-64, 64);
	std::vector<Query> out(kQueries);
	for (Query &q : out) {
		q.start.Set(pos(rng), pos(rng), pos(rng));
		q.end = q.start + RandomDir(rng) * length(rng);
		q.rotation = kaRotation(q.start + kaVec3(near(rng), near(rng), near(rng)), RandomDir(rng), angle(rng));
	}
	return out;
}

// The manager with a map loaded and both worlds in its table, and Bullet
// with each world as a mesh object (only one world is in a query at a time).
struct Fixture {
	kaCollisionModelManagerLocal &cm = collisionModelManagerLocal;
	BenchDecls decls;
	World room, soup;
	Bullet bullet;

	Fixture() {
		kaDeclManager *oldDecls = declManager;
		declManager = &decls;
		kaMapFile map;
		cm.LoadMap(&map);
		declManager = oldDecls;

		cm_test::ModelBuilder roomModel("room");
		roomModel.AddBox(kaBounds(kaVec3(-512, -512, -512), kaVec3(512, 512, 512)), CONTENTS_SOLID, false, false);
		for (const cm_test::PolySpec &p : roomModel.polys) {
			room.triangles.push_back({{p.points[0], p.points[1], p.points[2]}});
			room.triangles.push_back({{p.points[0], p.points[2], p.points[3]}});
		}
		room.handle = roomModel.Add(cm);
		room.queries = MakeQueries(1, 450);

		std::mt19937 rng(2);
		std::uniform_real_distribution<float> pos(-2048, 2048), offset(-32, 32);
		cm_test::ModelBuilder soupModel("soup");
		for (int i = 0; i < 10000; i++) {
			const kaVec3 c(pos(rng), pos(rng), pos(rng));
			Triangle t{{c + kaVec3(offset(rng), offset(rng), offset(rng)), c + kaVec3(offset(rng), offset(rng), offset(rng)),
				c + kaVec3(offset(rng), offset(rng), offset(rng))}};
			if ((t.v[1] - t.v[0]).Cross(t.v[2] - t.v[1]).LengthSqr() < 1.0f) {
				continue;
			}
			soupModel.AddPolygon({t.v[0], t.v[1], t.v[2]});
			soupModel.AddPolygon({t.v[2], t.v[1], t.v[0]});
			soup.triangles.push_back(t);
		}
		soup.handle = soupModel.Add(cm);
		soup.queries = MakeQueries(3, 2048);

		for (World *w : {&room, &soup}) {
			w->mesh = std::make_unique<btTriangleMesh>();
			for (const Triangle &t : w->triangles) {
				w->mesh->addTriangle(Bt(t.v[0]), Bt(t.v[1]), Bt(t.v[2]));
			}
			w->shape = std::make_unique<btBvhTriangleMeshShape>(w->mesh.get(), true);
			w->object = std::make_unique<btCollisionObject>();
			w->object->setCollisionShape(w->shape.get());
		}
	}
	// Puts one world alone into Bullet's collision world.
	void UseBulletWorld(World &w) {
		for (World *o : {&room, &soup}) {
			if (o->object->getBroadphaseHandle()) {
				bullet.world.removeCollisionObject(o->object.get());
			}
		}
		bullet.world.addCollisionObject(w.object.get());
		bullet.world.updateAabbs();
	}
};

// The fixture, made again when another benchmark loaded a map into the
// manager since (the clip world's scenes do), which frees the two worlds and
// leaves their handles naming other models or none.
Fixture &Get() {
	static std::unique_ptr<Fixture> fixture;
	const auto loaded = [](const World &w, const char *name) {
		const char *current = collisionModelManagerLocal.GetModelName(w.handle);
		return current && kaStr::Cmp(current, name) == 0;
	};
	if (!fixture || !loaded(fixture->room, "room") || !loaded(fixture->soup, "soup")) {
		fixture.reset();
		fixture = std::make_unique<Fixture>();
	}
	return *fixture;
}

World &WorldOf(Fixture &f, int soup) {
	return soup ? f.soup : f.room;
}

const char *WorldName(int soup) {
	return soup ? "soup" : "room";
}

// Runs one query per iteration, cycling through the prepared ones, and
// reports how many met something.
template <class Hit>
void RunQueries(benchmark::State &state, const std::vector<Query> &queries, Hit hit) {
	size_t i = 0, hits = 0;
	for (auto _ : state) {
		hits += hit(queries[i++ % kQueries]);
	}
	state.counters["hit%"] = 100.0 * double(hits) / double(i ? i : 1);
}

kaTraceModel BoxTrm() {
	kaTraceModel trm;
	trm.SetupBox(kBox);
	return trm;
}

btTransform At(const kaVec3 &origin) {
	btTransform t;
	t.setIdentity();
	t.setOrigin(Bt(origin));
	return t;
}

void OursTranslation(benchmark::State &state, bool box, int soup) {
	Fixture &f = Get();
	const World &w = WorldOf(f, soup);
	const kaTraceModel trm = BoxTrm();
	RunQueries(state, w.queries, [&](const Query &q) {
		trace_t tr;
		f.cm.Translation(&tr, q.start, q.end, box ? &trm : nullptr, mat3_identity, -1, w.handle, vec3_origin,
			mat3_identity);
		return tr.fraction < 1.0f;
	});
}

void PeerTranslation(benchmark::State &state, bool box, int soup) {
	Fixture &f = Get();
	World &w = WorldOf(f, soup);
	f.UseBulletWorld(w);
	RunQueries(state, w.queries, [&](const Query &q) {
		const btVector3 from = Bt(q.start), to = Bt(q.end);
		if (box) {
			btCollisionWorld::ClosestConvexResultCallback cb(from, to);
			f.bullet.world.convexSweepTest(&f.bullet.box, At(q.start), At(q.end), cb);
			return cb.hasHit();
		}
		btCollisionWorld::ClosestRayResultCallback cb(from, to);
		f.bullet.world.rayTest(from, to, cb);
		return cb.hasHit();
	});
}

void OursRotation(benchmark::State &state) {
	Fixture &f = Get();
	const kaTraceModel trm = BoxTrm();
	RunQueries(state, f.soup.queries, [&](const Query &q) {
		trace_t tr;
		f.cm.Rotation(&tr, q.start, q.rotation, &trm, mat3_identity, -1, f.soup.handle, vec3_origin, mat3_identity);
		return tr.fraction < 1.0f;
	});
}

// Bullet sweeps a shape along the chord between two poses, where ours turns
// it along the arc. To answer the same question the yardstick cuts the turn
// into steps short enough that no point of the box strays more than half a
// unit from its arc, and sweeps them in order until one meets something.
constexpr float kArcTolerance = 0.5f;

int ArcSteps(const kaRotation &rotation, const kaVec3 &start) {
	const kaVec3 fromAxis = start - rotation.GetOrigin();
	const kaVec3 along = rotation.GetVec() * (fromAxis * rotation.GetVec());
	const float radius = (fromAxis - along).Length() + kBox[1].Length();
	if (radius <= kArcTolerance) {
		return 1;
	}
	const float stepAngle = 2.0f * acosf(1.0f - kArcTolerance / radius) * (180.0f / 3.14159265f);
	return std::max(1, int(ceilf(fabsf(rotation.GetAngle()) / stepAngle)));
}

// The box's pose part of the way through the turn. Our matrices turn row
// vectors and Bullet's quaternions column vectors, so the quaternion of the
// same turn is the conjugate.
btTransform PoseAt(const kaRotation &rotation, const kaVec3 &start, float part) {
	const kaRotation partial = rotation * part;
	const kaQuat turn = partial.ToQuat();
	btTransform pose = At(partial * start);
	pose.setRotation(btQuaternion(-turn.x, -turn.y, -turn.z, turn.w));
	return pose;
}

void PeerRotation(benchmark::State &state) {
	Fixture &f = Get();
	f.UseBulletWorld(f.soup);
	RunQueries(state, f.soup.queries, [&](const Query &q) {
		const int steps = ArcSteps(q.rotation, q.start);
		btTransform from = At(q.start);
		for (int i = 1; i <= steps; i++) {
			const btTransform to = PoseAt(q.rotation, q.start, float(i) / float(steps));
			btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
			f.bullet.world.convexSweepTest(&f.bullet.box, from, to, cb);
			if (cb.hasHit()) {
				return true;
			}
			from = to;
		}
		return false;
	});
}

void OursContents(benchmark::State &state) {
	Fixture &f = Get();
	const kaTraceModel trm = BoxTrm();
	RunQueries(state, f.soup.queries, [&](const Query &q) {
		return f.cm.Contents(q.start, &trm, mat3_identity, -1, f.soup.handle, vec3_origin, mat3_identity) != 0;
	});
}

struct AnyContact : btCollisionWorld::ContactResultCallback {
	bool hit = false;
	btScalar addSingleResult(btManifoldPoint &, const btCollisionObjectWrapper *, int, int,
		const btCollisionObjectWrapper *, int, int) override {
		hit = true;
		return 0;
	}
};

void PeerContents(benchmark::State &state) {
	Fixture &f = Get();
	f.UseBulletWorld(f.soup);
	RunQueries(state, f.soup.queries, [&](const Query &q) {
		f.bullet.boxObject.setWorldTransform(At(q.start));
		AnyContact cb;
		f.bullet.world.contactTest(&f.bullet.boxObject, cb);
		return cb.hit;
	});
}

// A map entity of the level's box brushes.
kaMapEntity *LevelEntity(const std::vector<kaBounds> &boxes) {
	kaMapEntity *entity = new kaMapEntity;
	for (const kaBounds &b : boxes) {
		entity->AddPrimitive(cm_test::BoxBrush(b, "textures/bench"));
	}
	return entity;
}

void OursBuild(benchmark::State &state) {
	Fixture &f = Get();
	static const std::unique_ptr<kaMapEntity> level(LevelEntity(LevelBrushes(1000)));
	kaDeclManager *oldDecls = declManager;
	declManager = &f.decls;
	int polygons = 0, merged = 0, nodes = 0;
	f.cm.SetupHash();
	for (auto _ : state) {
		cm_model_t *model = f.cm.CollisionModelForMapEntity(level.get());
		polygons = model->numPolygons;
		merged = model->numMergedPolygons;
		nodes = model->numNodes;
		state.PauseTiming();
		f.cm.FreeModel(model);
		state.ResumeTiming();
	}
	f.cm.ShutdownHash();
	declManager = oldDecls;
	state.counters["polygons"] = polygons;
	state.counters["merged"] = merged;
	state.counters["nodes"] = nodes;
}

// The yardstick makes each brush's polygons from its planes as ours does:
// the corners where three planes meet inside the rest, their convex hull with
// its faces and shared edges, and the faces as triangles into a bounding-volume
// tree. Ours also chops each face against the touching brushes and merges
// coplanar neighbours, which Bullet has no counterpart of.
void AddBrushFromPlanes(btTriangleMesh &mesh, const kaBounds &b, btConvexHullComputer &hull) {
	btAlignedObjectArray<btVector3> planes, corners;
	for (int axis = 0; axis < 3; axis++) {
		btVector3 n(0, 0, 0);
		n[axis] = 1;
		btVector3 outward = n;
		outward[3] = -b[1][axis];
		planes.push_back(outward);
		btVector3 inward = -n;
		inward[3] = b[0][axis];
		planes.push_back(inward);
	}
	btGeometryUtil::getVerticesFromPlaneEquations(planes, corners);
	hull.compute(&corners[0].x(), sizeof(btVector3), corners.size(), 0, 0);
	for (int f = 0; f < hull.faces.size(); f++) {
		const btConvexHullComputer::Edge *first = &hull.edges[hull.faces[f]];
		const btConvexHullComputer::Edge *edge = first->getNextEdgeOfFace();
		const btVector3 &a = hull.vertices[first->getSourceVertex()];
		for (const btConvexHullComputer::Edge *next = edge->getNextEdgeOfFace(); next != first;
			 edge = next, next = next->getNextEdgeOfFace()) {
			mesh.addTriangle(a, hull.vertices[edge->getSourceVertex()], hull.vertices[next->getSourceVertex()]);
		}
	}
}

void PeerBuild(benchmark::State &state) {
	static const std::vector<kaBounds> boxes = LevelBrushes(1000);
	int triangles = 0;
	for (auto _ : state) {
		btTriangleMesh mesh;
		btConvexHullComputer hull;
		for (const kaBounds &b : boxes) {
			AddBrushFromPlanes(mesh, b, hull);
		}
		btBvhTriangleMeshShape shape(&mesh, true);
		triangles = mesh.getNumTriangles();
		benchmark::DoNotOptimize(shape.getLocalAabbMin());
	}
	state.counters["triangles"] = triangles;
}

void RegisterAll() {
	for (int soup = 0; soup < 2; soup++) {
		for (int box = 0; box < 2; box++) {
			const std::string name = std::string(box ? "cm/translation-box/" : "cm/translation-point/") +
				WorldName(soup);
			benchmark::RegisterBenchmark(("ours/" + name).c_str(), OursTranslation, box != 0, soup);
			benchmark::RegisterBenchmark(("peer/" + name).c_str(), PeerTranslation, box != 0, soup);
		}
	}
	benchmark::RegisterBenchmark("ours/cm/rotation-box/soup", OursRotation);
	benchmark::RegisterBenchmark("peer/cm/rotation-box/soup", PeerRotation);
	benchmark::RegisterBenchmark("ours/cm/contents-box/soup", OursContents);
	benchmark::RegisterBenchmark("peer/cm/contents-box/soup", PeerContents);
	benchmark::RegisterBenchmark("ours/cm/build/1000-brushes", OursBuild)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("peer/cm/build/1000-brushes", PeerBuild)->Unit(benchmark::kMillisecond);
}

const bool registered = (RegisterAll(), true);

}  // namespace
