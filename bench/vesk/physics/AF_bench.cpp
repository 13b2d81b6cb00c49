// One time step of an articulated chain: n links of 16 x 2 x 2 units and
// density 1, held end to end by ball joints (three rows each), the first on
// a world pivot, let go level under gravity and swinging; 16 ms steps.
//   ours/af/chain-step/<n>: kaPhysics_AF::Evaluate; the n - 1 joints between
//         links are the tree's primary constraints, the pivot's three rows
//         go through the LCP;
//   peer/af/chain-step/<n>: Bullet's multi-body world (reduced coordinates,
//         Featherstone's algorithm) stepping the same chain: a fixed base at
//         the pivot and n spherical links.
// Timed per step after 60 steps of warm-up, with the chain in full swing.
#include <benchmark/benchmark.h>

// the yardstick's headers leave parameters of empty virtual functions unused
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Featherstone/btMultiBody.h>
#include <BulletDynamics/Featherstone/btMultiBodyConstraintSolver.h>
#include <BulletDynamics/Featherstone/btMultiBodyDynamicsWorld.h>
#pragma GCC diagnostic pop

#include <memory>
#include <string>

#include "fuzz/QuietCommon.h"
#include "framework/Common.h"
#include "kalib/math/Simd.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/physics/Physics_AF.h"

namespace {

const float kLinkLength = 16.0f;
const kaVec3 kLinkHalf(8, 1, 1);
const kaVec3 kPivot(0, 0, 0);
const float kGravity = -1066.0f;
const int kWarmup = 60;

// Holds a point of body1 on a point of body2, or on a world point.
class ChainJoint : public kaAFConstraint {
public:
	ChainJoint(const char *jointName, kaAFBody *b1, kaAFBody *b2, const kaVec3 &worldAnchor) {
		type = CONSTRAINT_BALLANDSOCKETJOINT;
		name = jointName;
		body1 = b1;
		body2 = b2;
		InitSize(3);
		fl.allowPrimary = true;
		fl.noCollision = true;
		anchor1 = b1->GetWorldAxis().Transpose() * (worldAnchor - b1->GetWorldOrigin());
		anchor2 = b2 ? b2->GetWorldAxis().Transpose() * (worldAnchor - b2->GetWorldOrigin()) : worldAnchor;
	}
	void Translate(const kaVec3 &) override {}
	void Rotate(const kaRotation &) override {}

protected:
	void Evaluate(float invTimeStep) override {
		const kaVec3 a1 = anchor1 * body1->GetWorldAxis();
		J1.Set(mat3_identity, -AF_SkewSymmetric(a1));
		kaVec3 p2 = anchor2;
		if (body2) {
			const kaVec3 a2 = anchor2 * body2->GetWorldAxis();
			J2.Set(-mat3_identity, AF_SkewSymmetric(a2));
			p2 = a2 + body2->GetWorldOrigin();
		}
		c1.SubVec3(0) = -(invTimeStep * ERROR_REDUCTION) * (p2 - (a1 + body1->GetWorldOrigin()));
		c1.Clamp(-ERROR_REDUCTION_MAX, ERROR_REDUCTION_MAX);
	}

private:
	kaVec3 anchor1, anchor2;
};

class Quiet {
public:
	Quiet() {
		kaMath::Init();
		kaSIMD::Init();
		oldCommon = common;
		common = kaLib::common = &quiet;
	}
	~Quiet() {
		common = kaLib::common = oldCommon;
		kaSIMD::Shutdown();
	}

private:
	QuietCommon quiet;
	kaCommon *oldCommon;
};

std::unique_ptr<kaPhysics_AF> OurChain(int n) {
	auto figure = std::make_unique<kaPhysics_AF>();
	figure->SetGravity(kaVec3(0, 0, kGravity));
	kaAFBody *previous = nullptr;
	for (int i = 0; i < n; i++) {
		kaTraceModel trm;
		trm.SetupBox(kaBounds(-kLinkHalf, kLinkHalf));
		kaClipModel *model = new kaClipModel(trm);
		model->SetPosition(kPivot + kaVec3(kLinkLength * (float(i) + 0.5f), 0, 0), mat3_identity);
		const std::string name = "link" + std::to_string(i);
		kaAFBody *link = new kaAFBody(name.c_str(), model, 1.0f);
		figure->AddBody(link);
		const std::string joint = "joint" + std::to_string(i);
		figure->AddConstraint(
			new ChainJoint(joint.c_str(), link, previous, kPivot + kaVec3(kLinkLength * float(i), 0, 0)));
		previous = link;
	}
	figure->AddGravity();
	return figure;
}

void OursChainStep(benchmark::State &state) {
	Quiet quiet;
	auto figure = OurChain(int(state.range(0)));
	int time = 0;
	for (int i = 0; i < kWarmup; i++) {
		time += 16;
		figure->Evaluate(16, time);
	}
	for (auto _ : state) {
		time += 16;
		benchmark::DoNotOptimize(figure->Evaluate(16, time));
	}
	state.counters["lcp"] = figure->GetNumLCPSolves();
}

// Bullet's multi-body chain with the same links and pivots.
class PeerChain {
public:
	explicit PeerChain(int n)
		: dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config),
		  body(n, 0.0f, btVector3(0, 0, 0), true, false) {
		world.setGravity(btVector3(0, 0, kGravity));
		const btScalar mass = 8 * kLinkHalf.x * kLinkHalf.y * kLinkHalf.z;
		const btVector3 inertia(mass / 3 * (kLinkHalf.y * kLinkHalf.y + kLinkHalf.z * kLinkHalf.z),
			mass / 3 * (kLinkHalf.x * kLinkHalf.x + kLinkHalf.z * kLinkHalf.z),
			mass / 3 * (kLinkHalf.x * kLinkHalf.x + kLinkHalf.y * kLinkHalf.y));
		body.setBasePos(btVector3(kPivot.x, kPivot.y, kPivot.z));
		const btVector3 half(kLinkHalf.x, 0, 0);
		for (int i = 0; i < n; i++) {
			body.setupSpherical(i, mass, inertia, i - 1, btQuaternion::getIdentity(),
				i == 0 ? btVector3(0, 0, 0) : half, half, true);
		}
		body.setLinearDamping(0);
		body.setAngularDamping(0);
		body.finalizeMultiDof();
		world.addMultiBody(&body);
	}
	~PeerChain() { world.removeMultiBody(&body); }

	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher;
	btDbvtBroadphase broadphase;
	btMultiBodyConstraintSolver solver;
	btMultiBodyDynamicsWorld world;
	btMultiBody body;
};

void PeerChainStep(benchmark::State &state) {
	PeerChain chain(int(state.range(0)));
	for (int i = 0; i < kWarmup; i++) {
		chain.world.stepSimulation(0.016f, 0);
	}
	for (auto _ : state) {
		chain.world.stepSimulation(0.016f, 0);
	}
	benchmark::DoNotOptimize(chain.body.getLink(0).m_cachedWorldTransform);
}

BENCHMARK(OursChainStep)->Name("ours/af/chain-step")->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerChainStep)->Name("peer/af/chain-step")->Arg(10)->Arg(20)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace
