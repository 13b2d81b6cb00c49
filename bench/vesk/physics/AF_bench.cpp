// One time step of an articulated chain: n links of 16 x 2 x 2 units and
// density 1, held end to end by ball joints (three rows each), the first on
// a world pivot, let go straight at 60 degrees below level under gravity and
// swinging; 16 ms steps, no damping on either side.
//   ours/af/chain-step/<n>: kaPhysics_AF::Evaluate; the n - 1 joints between
//         links are the tree's primary constraints, the pivot's three rows
//         go through the LCP; the figure never comes to rest;
//   peer/af/chain-step/<n>: Bullet's multi-body world (reduced coordinates,
//         Featherstone's algorithm) stepping the same chain: a fixed base at
//         the pivot and n spherical links;
//   peer/af/chain-step-rigid/<n>: Bullet's rigid bodies (six degrees of
//         freedom each) and point-to-point constraints through its
//         sequential-impulse solver, bodies and rows as ours.
// Timed per step after 60 steps of warm-up, with the chain in full swing.
// Both report the links' mean height at the end ("height"; a chain let go
// from rest stays below the pivot's level unless it gains energy). Ours fails
// the case when its chain came to rest, came apart at a joint ("gap", the
// largest) or rose to the pivot's level. The yardstick's chain gains energy
// over long runs at this step (most runs end above the pivot's level);
// its cost per step does not depend on the motion, so it is only reported.
// At 30 links neither side keeps the chain at 16 ms steps (ours comes apart
// near the pivot, the yardstick gains energy until it spins), so the sizes
// stop at 20.
#include <benchmark/benchmark.h>

// the yardstick's headers leave parameters of empty virtual functions unused
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Featherstone/btMultiBody.h>
#include <BulletDynamics/Featherstone/btMultiBodyConstraintSolver.h>
#include <BulletDynamics/Featherstone/btMultiBodyDynamicsWorld.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/QuietCommon.h"
#include "kalib/services/Common.h"
#include "kalib/math/Simd.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/physics/Physics_AF.h"

namespace {

const float kLinkLength = 16.0f;
const kaVec3 kLinkHalf(8, 1, 1);
const kaVec3 kPivot(0, 0, 0);
const float kGravity = -1066.0f;
const int kWarmup = 60;
const float kTilt = 60.0f * kaMath::M_DEG2RAD;
// the links' direction from the pivot at the start, and their axis
const kaVec3 kDir(std::cos(kTilt), 0, -std::sin(kTilt));
const kaMat3 kAxis(kDir, kaVec3(0, 1, 0), kaVec3(-kDir.z, 0, kDir.x));
// the largest joint gap of a chain still held together, in units
const float kMaxGap = 1.0f;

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
	// The vector processor is the program's, shared with the other cases:
	// started when none is (a start on a started one changes nothing), and
	// left running (shutting it down left the mixer's case a null processor).
	Quiet() {
		kaMath::Init();
		kaSIMD::Init();
		oldCommon = common;
		common = kaLib::common = &quiet;
	}
	~Quiet() {
		// the links' box stays in the trace model cache, which a save writes whole
		kaClipModel::ClearTraceModelCache();
		common = kaLib::common = oldCommon;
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
		model->SetPosition(kPivot + kDir * (kLinkLength * (float(i) + 0.5f)), kAxis);
		const std::string name = "link" + std::to_string(i);
		kaAFBody *link = new kaAFBody(name.c_str(), model, 1.0f);
		link->SetFriction(0.0f, 0.0f, 0.0f);
		figure->AddBody(link);
		const std::string joint = "joint" + std::to_string(i);
		figure->AddConstraint(
			new ChainJoint(joint.c_str(), link, previous, kPivot + kDir * (kLinkLength * float(i))));
		previous = link;
	}
	figure->SetComeToRest(false);
	figure->AddGravity();
	return figure;
}

// The largest distance between the two ends a joint holds together.
float LargestGap(const kaPhysics_AF &figure) {
	const kaVec3 tip(kLinkHalf.x, 0, 0);
	float largest = (figure.GetBody(0)->GetWorldOrigin() - tip * figure.GetBody(0)->GetWorldAxis() - kPivot).Length();
	for (int i = 1; i < figure.GetNumBodies(); i++) {
		const kaAFBody *a = figure.GetBody(i - 1), *b = figure.GetBody(i);
		const float gap =
			(a->GetWorldOrigin() + tip * a->GetWorldAxis() - (b->GetWorldOrigin() - tip * b->GetWorldAxis())).Length();
		largest = gap > largest ? gap : largest;
	}
	return largest;
}

// Fails our case when the chain is not the swinging chain it should be.
void Check(benchmark::State &state, float meanHeight, bool moving, float gap) {
	if (!moving) {
		state.SkipWithError("the chain came to rest");
	} else if (gap > kMaxGap) {
		state.SkipWithError("the chain came apart");
	} else if (meanHeight >= kPivot.z) {
		state.SkipWithError("the chain gained energy");
	}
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
	float height = 0;
	for (int i = 0; i < figure->GetNumBodies(); i++) {
		height += figure->GetBody(i)->GetWorldOrigin().z / float(figure->GetNumBodies());
	}
	const float gap = LargestGap(*figure);
	state.counters["gap"] = gap;
	state.counters["height"] = height;
	Check(state, height, !figure->IsAtRest(), gap);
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
		// the base's frame turned so that its x axis runs along the links
		body.setWorldToBaseRot(btQuaternion(btVector3(0, 1, 0), kTilt).inverse());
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
	float height = 0;
	for (int i = 0; i < chain.body.getNumLinks(); i++) {
		height += chain.body.localPosToWorld(i, btVector3(0, 0, 0)).z() / float(chain.body.getNumLinks());
	}
	state.counters["height"] = height;
}

// Bullet's rigid bodies with the same links, six degrees of freedom each,
// held by point-to-point constraints (three rows a joint, the first to the
// pivot) through its sequential-impulse solver: the work ours does, bodies
// and constraint rows, with an iterative solver in place of ours.
class PeerRigidChain {
public:
	explicit PeerRigidChain(int n)
		: dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config),
		  shape(btVector3(kLinkHalf.x, kLinkHalf.y, kLinkHalf.z)) {
		world.setGravity(btVector3(0, 0, kGravity));
		const btScalar mass = 8 * kLinkHalf.x * kLinkHalf.y * kLinkHalf.z;
		btVector3 inertia;
		shape.calculateLocalInertia(mass, inertia);
		const btVector3 dir(kDir.x, kDir.y, kDir.z);
		const btQuaternion turn(btVector3(0, 1, 0), kTilt);
		for (int i = 0; i < n; i++) {
			const btVector3 centre = btVector3(kPivot.x, kPivot.y, kPivot.z) + dir * (kLinkHalf.x * float(2 * i + 1));
			btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
			info.m_startWorldTransform = btTransform(turn, centre);
			info.m_linearDamping = 0;
			info.m_angularDamping = 0;
			links.emplace_back(new btRigidBody(info));
			links.back()->setActivationState(DISABLE_DEACTIVATION);
			// the links pass through each other, as the figure's do
			world.addRigidBody(links.back().get(), 0, 0);
		}
		const btVector3 half(kLinkHalf.x, 0, 0);
		joints.emplace_back(new btPoint2PointConstraint(*links[0], -half));
		for (int i = 1; i < n; i++) {
			joints.emplace_back(new btPoint2PointConstraint(*links[size_t(i - 1)], *links[size_t(i)], half, -half));
		}
		for (auto &joint : joints) {
			world.addConstraint(joint.get(), true);
		}
	}
	~PeerRigidChain() {
		for (auto &joint : joints) {
			world.removeConstraint(joint.get());
		}
		for (auto &link : links) {
			world.removeRigidBody(link.get());
		}
	}

	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher;
	btDbvtBroadphase broadphase;
	btSequentialImpulseConstraintSolver solver;
	btDiscreteDynamicsWorld world;
	btBoxShape shape;
	std::vector<std::unique_ptr<btRigidBody>> links;
	std::vector<std::unique_ptr<btPoint2PointConstraint>> joints;
};

void PeerRigidChainStep(benchmark::State &state) {
	PeerRigidChain chain(int(state.range(0)));
	for (int i = 0; i < kWarmup; i++) {
		chain.world.stepSimulation(0.016f, 0);
	}
	for (auto _ : state) {
		chain.world.stepSimulation(0.016f, 0);
	}
	float height = 0;
	for (const auto &link : chain.links) {
		height += link->getCenterOfMassPosition().z() / float(chain.links.size());
	}
	state.counters["height"] = height;
}

BENCHMARK(OursChainStep)->Name("ours/af/chain-step")->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerChainStep)->Name("peer/af/chain-step")->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursChainStep)->Name("ours/af/chain-step-rigid")->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerRigidChainStep)->Name("peer/af/chain-step-rigid")->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
