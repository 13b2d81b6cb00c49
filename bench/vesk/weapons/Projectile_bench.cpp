// Projectiles in the sample game's box room (maps/testbox.map as the content
// build made it, every material solid): the test projectile's body (a
// 2-unit box of mass 1, no gravity, no contacts, the projectile's clip mask)
// flying at 2000 units/s from the room's middle along seeded directions,
// stepped at 16 ms. A body that hits a wall stops there, as a projectile
// that detonates does, and is launched again from the middle the next tic,
// so that every one is always in flight.
//   ours/projectile/flight/200: one tic of 200 projectiles' rigid bodies;
//   ours/projectile/launch/20: one launch of 20 pellets within 10 degrees,
//         as the weapon makes it: the seeded directions, the one launch point
//         trace from the owner's middle to the muzzle, each body set up and
//         run for its first step;
//   peer/...: the yardstick, a plain loop of the same traces through the
//         same clip world: each projectile's box translated over its tic's
//         flight (and the launch point trace), nothing else.
// The rigid body's cost over the traces is what a projectile adds to the
// clip world's trace cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cm/CollisionModel_local.h"
#include "cm/SolidDecls.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/MemoryFileSystem.h"
#include "fuzz/QuietCommon.h"
#include "kalib/MapFile.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/SlotBodyGame.h"
#include "vesk/physics/Physics_RigidBody.h"
#include "vesk/physics/SwappedServices.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

constexpr int kStepMsec = 16;
constexpr float kSpeed = 2000.0f;
constexpr int kFirstSlot = 32;
constexpr int kShotMask = 1 | 512 | 2048;  // solid, projectile and render-model contents
const kaVec3 kMiddle(0.0f, 0.0f, 64.0f);
const kaBounds kBody(kaVec3(-1, -1, -1), kaVec3(1, 1, 1));

// The build folder: the benchmark program lives in its bench/ folder.
std::string BuildDir() {
	char exe[4096];
	const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	std::string path = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./bench/x");
	path = path.substr(0, path.rfind('/'));
	return path.substr(0, path.rfind('/'));
}

// The entities are slot numbers, each with its projectile's body; a body
// that meets a wall is marked and stops.
class ProjectileBenchGame : public SlotBodyGame {
public:
	explicit ProjectileBenchGame(kaClip &clip) : SlotBodyGame(clip, kFirstSlot, kaVec3(0.0f, 0.0f, -1066.0f)) {}
	bool Collide(kaEntity *ent, const trace_s &, const kaVec3 &) override {
		hit[size_t(GetEntityNumber(ent) - kFirstSlot)] = true;
		return true;
	}
	std::vector<bool> hit;
};

// The box room's clip world and n projectile bodies, made for one benchmark
// and gone with it; the map is read from the content build's files.
class BoxRoom {
public:
	explicit BoxRoom(int n) : game(clip), random(1234) {

		std::ifstream in(BuildDir() + "/content/files/base/maps/testbox.map", std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		const std::string bytes = text.str();
		files.SetFile(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
		loaded = !bytes.empty() && map.Parse("maps/testbox.map");
		// the collision models are built from the map, not read from files
		files.SetFile(nullptr, 0);
		if (loaded) {
			collisionModelManagerLocal.LoadMap(&map);
			clip.Init();
		}
		trm.SetupBox(kBody);
		game.numbers.resize(size_t(n));
		game.hit.assign(size_t(n), false);
		for (int i = 0; i < n; i++) {
			game.numbers[size_t(i)] = kFirstSlot + i;
			bodies.push_back(std::make_unique<kaPhysics_RigidBody>());
			game.bodies.push_back(bodies.back().get());
			models.push_back(std::make_unique<kaClipModel>(trm));
			origins.push_back(kMiddle);
			velocities.push_back(vec3_origin);
		}
	}
	~BoxRoom() {
		for (size_t i = 0; i < bodies.size(); i++) {
			game.bodies[i] = nullptr;
			bodies[i].reset();
		}
		models.clear();
		if (loaded) {
			clip.Shutdown();
			kaClipModel::ClearTraceModelCache();
			collisionModelManagerLocal.FreeMap();
		}
	}

	// Whether the map loaded; the benchmark is skipped when it did not.
	bool Ready(benchmark::State &state) const {
		if (!loaded) {
			state.SkipWithError("no box room: build the sample content first");
		}
		return loaded;
	}

	// A direction within spread degrees of forward, drawn as the weapon draws.
	kaVec3 Direction(float spread) {
		const kaMat3 view = kaVec3(1, 0, 0).ToMat3();
		const float ang = std::sin(spread * kaMath::M_DEG2RAD * random.RandomFloat());
		const float spin = kaMath::TWO_PI * random.RandomFloat();
		kaVec3 dir = view[0] + view[2] * (ang * std::sin(spin)) - view[1] * (ang * std::cos(spin));
		dir.Normalize();
		return dir;
	}

	// The body set up as a projectile's launch sets it up, from start along dir.
	void Launch(int i, const kaVec3 &start, const kaVec3 &dir) {
		kaPhysics_RigidBody &body = *bodies[size_t(i)];
		body.SetSelf(game.GetEntity(kFirstSlot + i));
		if (!body.GetClipModel()) {
			body.SetClipModel(new kaClipModel(trm), 1.0f);
		}
		body.SetMass(1.0f);
		body.SetFriction(0.0f, 0.0f, 0.0f);
		body.NoContact();
		body.SetBouncyness(0.0f);
		body.SetGravity(vec3_origin);
		// (in the game the pellets of one shot pass each other through
		// their shared owner; here they are simply not solid to each other)
		body.SetContents(0);
		body.SetClipMask(kShotMask);
		body.SetLinearVelocity(dir * kSpeed);
		body.SetAngularVelocity(vec3_origin);
		body.SetOrigin(start);
		body.SetAxis(mat3_identity);
		game.hit[size_t(i)] = false;
	}

	// The box translated along the flight, as a plain trace; true on a hit.
	bool Trace(const kaVec3 &from, const kaVec3 &to, kaVec3 &end) {
		trace_t tr;
		clip.Translation(tr, from, to, models[0].get(), mat3_identity, kShotMask, nullptr);
		end = tr.endPos;
		return tr.fraction < 1.0f;
	}

	// The point the first pellet starts from: traced from the owner's middle
	// to the muzzle.
	kaVec3 LaunchPoint(const kaVec3 &muzzle) {
		kaVec3 end;
		Trace(muzzle - kaVec3(16.0f, 0.0f, 24.0f), muzzle, end);
		return end;
	}

	kaClip clip;
	ProjectileBenchGame game;
	cm_test::SolidDecls decls;
	QuietCommon quiet;
	MemoryFileSystem files;
	SwappedServices swapped{&decls, &game, &quiet, &files};
	kaMapFile map;
	bool loaded = false;
	kaTraceModel trm;
	kaRandom random;
	std::vector<std::unique_ptr<kaPhysics_RigidBody>> bodies;
	std::vector<std::unique_ptr<kaClipModel>> models;
	std::vector<kaVec3> origins, velocities;
};

void OursFlight(benchmark::State &state) {
	const int n = int(state.range(0));
	BoxRoom room(n);
	if (!room.Ready(state)) {
		return;
	}
	for (int i = 0; i < n; i++) {
		room.Launch(i, kMiddle, room.Direction(180.0f));
	}
	int relaunched = 0;
	for (auto _ : state) {
		room.game.time += kStepMsec;
		for (int i = 0; i < n; i++) {
			if (room.game.hit[size_t(i)]) {
				room.Launch(i, kMiddle, room.Direction(180.0f));
				relaunched++;
			}
			room.bodies[size_t(i)]->Evaluate(kStepMsec, room.game.time);
		}
	}
	state.counters["detonations/tic"] = double(relaunched) / double(state.iterations());
}

void PeerFlight(benchmark::State &state) {
	const int n = int(state.range(0));
	BoxRoom room(n);
	if (!room.Ready(state)) {
		return;
	}
	for (int i = 0; i < n; i++) {
		room.velocities[size_t(i)] = room.Direction(180.0f) * kSpeed;
	}
	const float seconds = float(kStepMsec) * 0.001f;
	int relaunched = 0;
	for (auto _ : state) {
		for (int i = 0; i < n; i++) {
			kaVec3 &origin = room.origins[size_t(i)];
			if (room.Trace(origin, origin + room.velocities[size_t(i)] * seconds, origin)) {
				origin = kMiddle;
				room.velocities[size_t(i)] = room.Direction(180.0f) * kSpeed;
				relaunched++;
			}
		}
	}
	state.counters["detonations/tic"] = double(relaunched) / double(state.iterations());
}

void OursLaunch(benchmark::State &state) {
	const int n = int(state.range(0));
	BoxRoom room(n);
	if (!room.Ready(state)) {
		return;
	}
	for (auto _ : state) {
		room.game.time += kStepMsec;
		kaVec3 start;
		for (int i = 0; i < n; i++) {
			const kaVec3 dir = room.Direction(10.0f);
			if (i == 0) {
				start = room.LaunchPoint(kMiddle);
			}
			room.Launch(i, start, dir);
			room.bodies[size_t(i)]->Evaluate(kStepMsec, room.game.time);
		}
	}
}

void PeerLaunch(benchmark::State &state) {
	const int n = int(state.range(0));
	BoxRoom room(n);
	if (!room.Ready(state)) {
		return;
	}
	const float seconds = float(kStepMsec) * 0.001f;
	for (auto _ : state) {
		kaVec3 start;
		for (int i = 0; i < n; i++) {
			const kaVec3 dir = room.Direction(10.0f);
			if (i == 0) {
				start = room.LaunchPoint(kMiddle);
			}
			kaVec3 end;
			benchmark::DoNotOptimize(room.Trace(start, start + dir * (kSpeed * seconds), end));
		}
	}
}

BENCHMARK(OursFlight)->Name("ours/projectile/flight")->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerFlight)->Name("peer/projectile/flight")->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursLaunch)->Name("ours/projectile/launch")->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerLaunch)->Name("peer/projectile/launch")->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
