// The articulated-figure time step and its solvers: the tree solve and the
// auxiliary system against a dense solve of the same equations on random
// trees, small figures whose motion has a closed form (free fall, a welded
// pair, a pendulum's period, a weld pulled back to its place), and the
// step's time scale, friction dents, damping and speed limits; a figure
// whose system cannot be solved rests instead of moving to NaN.
#include "AFFixture.h"

#include "kalib/math/Quat.h"
#include "support/Fnv1a.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

const float DT = 1.0f / 60.0f;

// Gaussian elimination with partial pivoting, in doubles.
std::vector<double> SolveDense(std::vector<double> a, std::vector<double> b) {
	const int n = int(b.size());
	for (int col = 0; col < n; col++) {
		int pivot = col;
		for (int r = col + 1; r < n; r++) {
			if (std::fabs(a[r * n + col]) > std::fabs(a[pivot * n + col])) {
				pivot = r;
			}
		}
		for (int k = 0; k < n; k++) {
			std::swap(a[col * n + k], a[pivot * n + k]);
		}
		std::swap(b[col], b[pivot]);
		for (int r = col + 1; r < n; r++) {
			const double f = a[r * n + col] / a[col * n + col];
			for (int k = col; k < n; k++) {
				a[r * n + k] -= f * a[col * n + k];
			}
			b[r] -= f * b[col];
		}
	}
	std::vector<double> x(n);
	for (int r = n - 1; r >= 0; r--) {
		double sum = b[r];
		for (int k = r + 1; k < n; k++) {
			sum -= a[r * n + k] * x[k];
		}
		x[r] = sum / a[r * n + r];
	}
	return x;
}

class AFStep : public AFTest {
protected:
	// A figure of random bodies in a random tree of constraints with 1 to 6
	// rows (each led by a different axis, so that body1's rows are independent),
	// plus a few auxiliary constraints (between bodies of the tree,
	// which closes loops, or to the world), with random forces, velocities
	// and right-hand sides. With exactAxes the bodies' orientations come from
	// random quaternions instead of angles, with no sine or cosine whose last
	// bits may differ between C libraries.
	std::unique_ptr<kaPhysics_AF> RandomFigure(std::mt19937 &rng, int numBodies, int numExtra, bool exactAxes = false) {
		std::uniform_real_distribution<float> unit(-1.0f, 1.0f), size(0.5f, 1.5f), angle(-180.0f, 180.0f);
		auto figure = Figure();
		for (int i = 0; i < numBodies; i++) {
			const std::string name = "b" + std::to_string(i);
			const kaMat3 axis = exactAxes ? RandomAxis(rng, unit) : Draw<kaAngles>(angle, rng).ToMat3();
			const kaVec3 origin = Draw<kaVec3>(unit, rng) * 50 + kaVec3(0, 0, 100);
			figure->AddBody(BoxBody(name.c_str(), Draw<kaVec3>(size, rng), origin, axis));
		}
		auto addRows = [&](const std::string &name, kaAFBody *b1, kaAFBody *b2, int rows) {
			RowsConstraint *c = new RowsConstraint(name.c_str(), b1, b2, rows);
			std::vector<int> axes = {0, 1, 2, 3, 4, 5};
			std::shuffle(axes.begin(), axes.end(), rng);
			for (int r = 0; r < rows; r++) {
				for (int k = 0; k < 6; k++) {
					const float lead = k == axes[r] ? 1.0f : 0.0f;
					c->Rows1()[r][k] = lead + 0.15f * unit(rng);
					c->Rows2()[r][k] = b2 ? -lead + 0.15f * unit(rng) : 0.0f;
				}
				c->Rhs1()[r] = unit(rng);
			}
			figure->AddConstraint(c);
		};
		int totalRows = 0;
		std::vector<int> parents(numBodies, -1), primaryRows(numBodies, 0);
		for (int i = 1; i < numBodies; i++) {
			std::uniform_int_distribution<int> parent(0, i - 1), rows(1, 6);
			const int n = rows(rng);
			totalRows += n;
			parents[i] = parent(rng);
			primaryRows[i] = n;
			addRows("p" + std::to_string(i), figure->GetBody(i), figure->GetBody(parents[i]), n);
		}
		// the extra rows leave some freedom, so that no row depends on the others
		for (int i = 0; i < numExtra; i++) {
			std::uniform_int_distribution<int> body(0, numBodies - 1), rows(1, 3);
			const int b1 = body(rng);
			const int b2 = body(rng);
			const int n = rows(rng);
			if (totalRows + n > 6 * numBodies - 4 || (b2 != b1 && PathFreedom(parents, primaryRows, b1, b2) <= n)) {
				continue;
			}
			totalRows += n;
			addRows("x" + std::to_string(i), figure->GetBody(b1), b2 == b1 ? nullptr : figure->GetBody(b2), n);
		}
		for (int i = 0; i < numBodies; i++) {
			kaAFBody *b = figure->GetBody(i);
			const kaVec3 at = b->GetWorldOrigin() + Draw<kaVec3>(unit, rng);
			b->AddForce(at, Draw<kaVec3>(unit, rng) * 20.0f);
			figure->SetLinearVelocity(Draw<kaVec3>(unit, rng) * 10.0f, i);
			figure->SetAngularVelocity(Draw<kaVec3>(unit, rng), i);
		}
		return figure;
	}

	// Three draws in a fixed order: the order in which a call's arguments are
	// worked out differs between compilers' targets, and with it the figure.
	template <typename T>
	static T Draw(std::uniform_real_distribution<float> &d, std::mt19937 &rng) {
		const float x = d(rng);
		const float y = d(rng);
		const float z = d(rng);
		return T(x, y, z);
	}

	// A random quaternion's rotation, normalised by a square root (rounded
	// alike on every target), its parts drawn in a fixed order.
	static kaMat3 RandomAxis(std::mt19937 &rng, std::uniform_real_distribution<float> &unit) {
		for (;;) {
			kaQuat q;
			q.x = unit(rng);
			q.y = unit(rng);
			q.z = unit(rng);
			q.w = unit(rng);
			const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
			if (length > 0.25f) {
				q.x /= length;
				q.y /= length;
				q.z /= length;
				q.w /= length;
				return q.ToMat3();
			}
		}
	}

	// The freedom the tree leaves between two of its bodies: the unconstrained
	// directions of the primary constraints on the path between them. A loop
	// with as many rows would depend on the tree's rows.
	static int PathFreedom(const std::vector<int> &parents, const std::vector<int> &rows, int a, int b) {
		std::vector<int> up;
		for (int i = a; i != -1; i = parents[i]) {
			up.push_back(i);
		}
		int freedom = 0, j = b;
		for (; std::find(up.begin(), up.end(), j) == up.end(); j = parents[j]) {
			freedom += 6 - rows[j];
		}
		for (int i = a; i != j; i = parents[i]) {
			freedom += 6 - rows[i];
		}
		return freedom;
	}

	// Every row of the figure's constraints (primary first when the
	// auxiliary rows are left out) as the dense system J M^-1 J^T lm = rhs,
	// the auxiliary rows softened by their epsilons; its solution in row order.
	static std::vector<double> DenseMultipliers(const kaPhysics_AF &figure, bool withAuxiliary) {
		struct Row {
			const RowsConstraint *c;
			int j;
			bool auxiliary;
		};
		std::vector<Row> rows;
		for (int i = 0; i < figure.GetPrimaryConstraints().Num(); i++) {
			const auto *c = static_cast<const RowsConstraint *>(figure.GetPrimaryConstraints()[i]);
			for (int j = 0; j < c->GetNumRows(); j++) {
				rows.push_back({c, j, false});
			}
		}
		for (int i = 0; withAuxiliary && i < figure.GetAuxiliaryConstraints().Num(); i++) {
			const auto *c = static_cast<const RowsConstraint *>(figure.GetAuxiliaryConstraints()[i]);
			for (int j = 0; j < c->GetNumRows(); j++) {
				rows.push_back({c, j, true});
			}
		}
		// per row and body: M^-1 J^T of the row (6 values), and the free acceleration
		const int n = int(rows.size());
		auto minvTimes = [](const kaAFBody *b, const float *v, double *out) {
			const kaMatX &m = b->GetInverseWorldSpatialInertia();
			for (int r = 0; r < 6; r++) {
				out[r] = 0;
				for (int k = 0; k < 6; k++) {
					out[r] += double(m[r][k]) * v[k];
				}
			}
		};
		auto freeAcceleration = [&](const kaAFBody *b, double *out) {
			minvTimes(b, b->GetExternalForce().ToFloatPtr(), out);
			for (int k = 0; k < 3; k++) {
				out[k] += b->GetLinearVelocity()[k] / DT;
				out[k + 3] += b->GetAngularVelocity()[k] / DT;
			}
		};
		std::vector<double> a(size_t(n) * n, 0.0), rhs(n, 0.0);
		for (int p = 0; p < n; p++) {
			const Row &rp = rows[p];
			const kaAFBody *bp[2] = {rp.c->GetBody1(), rp.c->GetBody2()};
			const float *jp[2] = {rp.c->Rows1()[rp.j], rp.c->Rows2()[rp.j]};
			for (int side = 0; side < 2; side++) {
				if (!bp[side]) {
					continue;
				}
				double acc[6];
				freeAcceleration(bp[side], acc);
				double term = 0;
				for (int k = 0; k < 6; k++) {
					term += jp[side][k] * acc[k];
				}
				rhs[p] -= term;
			}
			rhs[p] -= double(rp.c->Rhs(rp.j)) / DT;
			for (int q = 0; q < n; q++) {
				const Row &rq = rows[q];
				const kaAFBody *bq[2] = {rq.c->GetBody1(), rq.c->GetBody2()};
				const float *jq[2] = {rq.c->Rows1()[rq.j], rq.c->Rows2()[rq.j]};
				for (int sp = 0; sp < 2; sp++) {
					for (int sq = 0; sq < 2; sq++) {
						if (!bp[sp] || bp[sp] != bq[sq]) {
							continue;
						}
						double m[6];
						minvTimes(bq[sq], jq[sq], m);
						for (int k = 0; k < 6; k++) {
							a[size_t(p) * n + q] += jp[sp][k] * m[k];
						}
					}
				}
			}
			if (rp.auxiliary) {
				a[size_t(p) * n + p] += rp.c->Epsilon(rp.j) / DT;
			}
		}
		return SolveDense(a, rhs);
	}

	// The multipliers of the figure's rows in the order of DenseMultipliers.
	static std::vector<double> Multipliers(const kaPhysics_AF &figure, bool withAuxiliary) {
		std::vector<double> lm;
		for (int i = 0; i < figure.GetPrimaryConstraints().Num(); i++) {
			const kaVecX &m = figure.GetPrimaryConstraints()[i]->GetMultiplier();
			for (int j = 0; j < m.GetSize(); j++) {
				lm.push_back(m[j]);
			}
		}
		for (int i = 0; withAuxiliary && i < figure.GetAuxiliaryConstraints().Num(); i++) {
			const kaVecX &m = figure.GetAuxiliaryConstraints()[i]->GetMultiplier();
			for (int j = 0; j < m.GetSize(); j++) {
				lm.push_back(m[j]);
			}
		}
		return lm;
	}

	// The largest |J1 a1 + J2 a2 + (c1 + c2) / dt| over the primary rows, with
	// a the accelerations of the bodies' total forces, relative to the
	// largest term.
	static double PrimaryResidual(const kaPhysics_AF &figure) {
		double worst = 0;
		for (int i = 0; i < figure.GetPrimaryConstraints().Num(); i++) {
			const auto *c = static_cast<const RowsConstraint *>(figure.GetPrimaryConstraints()[i]);
			for (int j = 0; j < c->GetNumRows(); j++) {
				double sum = double(c->Rhs(j)) / DT, scale = std::fabs(sum);
				const kaAFBody *bodies[2] = {c->GetBody1(), c->GetBody2()};
				const float *rows[2] = {c->Rows1()[j], c->Rows2()[j]};
				for (int side = 0; side < 2; side++) {
					const kaAFBody *b = bodies[side];
					const kaMatX &m = b->GetInverseWorldSpatialInertia();
					for (int r = 0; r < 6; r++) {
						double acc = (r < 3 ? b->GetLinearVelocity()[r] : b->GetAngularVelocity()[r - 3]) / DT;
						for (int k = 0; k < 6; k++) {
							acc += double(m[r][k]) * b->GetTotalForce()[k];
						}
						sum += rows[side][r] * acc;
						scale = std::max(scale, std::fabs(rows[side][r] * acc));
					}
				}
				worst = std::max(worst, std::fabs(sum) / std::max(scale, 1.0));
			}
		}
		return worst;
	}

	static double MaxDifference(const std::vector<double> &a, const std::vector<double> &b, double &scale) {
		double worst = 0;
		scale = 1;
		for (size_t i = 0; i < a.size(); i++) {
			worst = std::max(worst, std::fabs(a[i] - b[i]));
			scale = std::max(scale, std::fabs(b[i]));
		}
		return worst;
	}

	// Runs the step's solve up to the auxiliary forces on the figure.
	static void Solve(kaPhysics_AF &figure, bool auxiliary) {
		figure.BuildTrees();
		figure.EvaluateBodies(DT);
		figure.EvaluateConstraints(DT);
		ASSERT_TRUE(figure.PrimaryFactor());
		figure.PrimaryForces(DT);
		if (auxiliary) {
			figure.AuxiliaryForces(DT);
		}
	}

	// The kinetic and potential energy of the bodies (height from z = 0).
	float Energy(const kaPhysics_AF &figure) const {
		double e = 0;
		for (int i = 0; i < figure.GetNumBodies(); i++) {
			const kaAFBody *b = figure.GetBody(i);
			const kaVec3 &w = b->GetAngularVelocity();
			const kaMat3 worldInertia = b->GetWorldAxis().Transpose() * b->GetInertiaTensor() * b->GetWorldAxis();
			e += 0.5 * b->GetMass() * b->GetLinearVelocity().LengthSqr() + 0.5 * (w * (worldInertia * w)) -
				b->GetMass() * (game.gravity * b->GetWorldOrigin());
		}
		return float(e);
	}
};

TEST_F(AFStep, TreesSolveTheirPrimaryRowsExactlyAndEveryRowAsTheDenseSystemDoes) {
	std::mt19937 rng(68);
	for (const char *symmetry : {"1", "0"}) {
		CVarSetting useSymmetry(af_useSymmetry, symmetry);
		for (int trial = 0; trial < 40; trial++) {
			const int numBodies = 2 + trial % 11;
			const int numExtra = trial % 4;
			auto figure = RandomFigure(rng, numBodies, numExtra);
			SCOPED_TRACE("symmetry " + std::string(symmetry) + ", trial " + std::to_string(trial) + ", " +
				std::to_string(numBodies) + " bodies");
			Solve(*figure, false);
			ASSERT_EQ(figure->GetTrees().Num(), 1);
			EXPECT_LT(PrimaryResidual(*figure), 1e-3);
			double scale = 1;
			double diff = MaxDifference(Multipliers(*figure, false), DenseMultipliers(*figure, false), scale);
			EXPECT_LT(diff, 2e-3 * scale);

			if (figure->GetAuxiliaryConstraints().Num()) {
				const std::vector<double> dense = DenseMultipliers(*figure, true);
				figure->AuxiliaryForces(DT);
				EXPECT_EQ(figure->GetNumLCPSolves(), 1);
				EXPECT_LT(PrimaryResidual(*figure), 1e-3);
				diff = MaxDifference(Multipliers(*figure, true), dense, scale);
				EXPECT_LT(diff, 2e-3 * scale);
			}
		}
	}
	EXPECT_TRUE(game.warnings.empty()) << game.warnings.front();
}

TEST_F(AFStep, WithoutLinearTimeEveryConstraintGoesThroughTheLcpWithTheSameAnswer) {
	std::mt19937 rng(7);
	auto figure = RandomFigure(rng, 6, 2);
	Solve(*figure, true);
	const std::vector<double> tree = Multipliers(*figure, true);

	CVarSetting linearTime(af_useLinearTime, "0");
	figure->BuildTrees();
	EXPECT_EQ(figure->GetPrimaryConstraints().Num(), 0);
	EXPECT_EQ(figure->GetTrees().Num(), 6);
	figure->EvaluateBodies(DT);
	figure->EvaluateConstraints(DT);
	ASSERT_TRUE(figure->PrimaryFactor());
	figure->PrimaryForces(DT);
	figure->AuxiliaryForces(DT);
	// the constraints in list order: the same rows as primary then auxiliary
	std::vector<double> lcp = Multipliers(*figure, true);
	double scale = 1;
	const double diff = MaxDifference(lcp, tree, scale);
	EXPECT_LT(diff, 1e-3 * scale);
}

TEST_F(AFStep, FreeBodiesAndAWeldedPairFallAsTheIntegratorSaysWithoutTheLcp) {
	auto figure = Figure();
	figure->SetComeToRest(false);  // the solver alone, without the rest test
	figure->EnableCollision(false);  // the fall passes the floor
	kaAFBody *free = Cube("free", 4, kaVec3(-100, 0, 200));
	kaAFBody *a = Cube("a", 4, kaVec3(100, 0, 200));
	kaAFBody *b = BoxBody("b", kaVec3(8, 2, 2), kaVec3(100, 12, 200));
	for (kaAFBody *body : {free, a, b}) {
		body->SetFriction(0, 0, 0);
		figure->AddBody(body);
	}
	figure->AddConstraint(new kaAFConstraint_Fixed("weld", b, a));
	figure->SetAngularVelocity(kaVec3(0, 0, 2), 1);
	figure->SetAngularVelocity(kaVec3(0, 0, 2), 2);
	figure->SetLinearVelocity(kaVec3(0, 0, 0), 2);
	// the pair spins about a's origin: b's centre moves with it
	figure->SetLinearVelocity(kaVec3(0, 0, 2).Cross(kaVec3(0, 12, 0)), 2);
	figure->AddGravity();

	const int steps = 60;
	for (int i = 1; i <= steps; i++) {
		ASSERT_TRUE(figure->Evaluate(16, 16 * i));
	}
	EXPECT_EQ(figure->GetNumLCPSolves(), 0);
	// v_n = n g dt, z_n = z_0 + g dt^2 n (n + 1) / 2
	const float dt = 0.016f, g = -1066.0f;
	const float z = 200 + g * dt * dt * steps * (steps + 1) / 2;
	EXPECT_NEAR(free->GetWorldOrigin().z, z, 0.05f);
	EXPECT_NEAR(free->GetLinearVelocity().z, g * dt * steps, 0.05f);
	EXPECT_NEAR(a->GetWorldOrigin().z, z, 0.1f);
	EXPECT_NEAR(b->GetWorldOrigin().z, z, 0.1f);
	// the weld keeps b 12 units along a's y axis, turned with it
	const kaVec3 offset = a->GetWorldAxis().Transpose() * (b->GetWorldOrigin() - a->GetWorldOrigin());
	EXPECT_NEAR(offset.x, 0, 0.05f);
	EXPECT_NEAR(offset.y, 12, 0.05f);
	EXPECT_TRUE((b->GetWorldAxis() * a->GetWorldAxis().Transpose()).Compare(mat3_identity, 1e-3f));
	// and it turned at 2 rad/s for 0.96 s
	const float turned = std::atan2(a->GetWorldAxis()[0].y, a->GetWorldAxis()[0].x);
	EXPECT_NEAR(turned, 2 * dt * steps, 0.01f);
}

TEST_F(AFStep, AFigureWokenWithAForcedTotalMassFallsAtTheGravityOfItsBodies) {
	// the mass forced before the bodies come and after them
	for (bool massFirst : {true, false}) {
		auto figure = Figure();
		figure->SetComeToRest(false);
		figure->EnableCollision(false);
		if (massFirst) {
			figure->SetMass(5.0f);  // far below what the density gives
		}
		for (int i = 0; i < 2; i++) {
			kaAFBody *body = Cube(i ? "b" : "a", 8, kaVec3(i * 40.0f, 0, 200));
			body->SetFriction(0, 0, 0);
			figure->AddBody(body);
		}
		if (!massFirst) {
			figure->SetMass(5.0f);
			EXPECT_NEAR(figure->GetBody(0)->GetMass() + figure->GetBody(1)->GetMass(), 5.0f, 1e-4f);
		}
		figure->PutToRest();
		figure->Activate();
		ASSERT_TRUE(figure->Evaluate(16, 16));
		EXPECT_NEAR(figure->GetMass(), 5.0f, 1e-4f);
		for (int i = 0; i < 2; i++) {
			EXPECT_NEAR(figure->GetBody(i)->GetLinearVelocity().z, -1066.0f * 0.016f, 0.01f) << massFirst << i;
		}
	}
}

TEST_F(AFStep, ABallJointPendulumKeepsItsSmallAnglePeriodAndItsEnergy) {
	// a 4-unit cube 64 units below its pivot, let go 5 degrees out
	const float length = 64.0f, start = 5.0f * kaMath::M_DEG2RAD;
	const kaVec3 pivot(0, 0, 300);
	auto figure = Figure();
	figure->SetComeToRest(false);  // the solver alone, without the rest test
	kaAFBody *bob = Cube("bob", 2, pivot + kaVec3(length * std::sin(start), 0, -length * std::cos(start)));
	bob->SetFriction(0, 0, 0);
	figure->AddBody(bob);
	BallJoint *joint = new BallJoint("pivot", bob, nullptr, pivot);
	figure->AddConstraint(joint);
	figure->AddGravity();

	const float inertia = bob->GetInertiaTensor()[1][1];
	const float g = 1066.0f;
	const float period = 2 * kaMath::PI *
		std::sqrt((inertia + bob->GetMass() * length * length) / (bob->GetMass() * g * length));
	const float e0 = Energy(*figure);
	const float swing = bob->GetMass() * g * length * (1 - std::cos(start));

	std::vector<float> crossings;
	float lastX = bob->GetWorldOrigin().x, maxDrift = 0, maxEnergyError = 0;
	for (int i = 1; i <= 600; i++) {
		ASSERT_TRUE(figure->Evaluate(16, 16 * i));
		const float x = bob->GetWorldOrigin().x;
		if (lastX < 0 && x >= 0) {
			crossings.push_back(0.016f * (i - 1 + lastX / (lastX - x)));
		}
		lastX = x;
		maxDrift = std::max(maxDrift, joint->Drift());
		maxEnergyError = std::max(maxEnergyError, std::fabs(Energy(*figure) - e0));
	}
	ASSERT_GE(crossings.size(), 5u);
	const float measured = (crossings.back() - crossings.front()) / float(crossings.size() - 1);
	EXPECT_NEAR(measured, period, 0.01f * period);
	EXPECT_LT(maxDrift, 0.05f);
	EXPECT_LT(maxEnergyError, 0.05f * swing);
}

TEST_F(AFStep, AChainHangsTogetherAndLosesEnergyToDamping) {
	// five 16-unit links held end to end, the first on a world pivot, let go level
	auto figure = Figure();
	std::vector<BallJoint *> joints;
	kaAFBody *previous = nullptr;
	for (int i = 0; i < 5; i++) {
		const std::string name = "link" + std::to_string(i);
		kaAFBody *link = BoxBody(name.c_str(), kaVec3(8, 1, 1), kaVec3(8 + 16 * i, 0, 300));
		figure->AddBody(link);
		joints.push_back(new BallJoint(("joint" + std::to_string(i)).c_str(), link, previous, kaVec3(16 * i, 0, 300)));
		figure->AddConstraint(joints.back());
		previous = link;
	}
	figure->AddGravity();
	const float e0 = Energy(*figure);
	float maxDrift = 0, lowest = 300;
	for (int i = 1; i <= 300; i++) {
		ASSERT_TRUE(figure->Evaluate(16, 16 * i));
		for (BallJoint *joint : joints) {
			maxDrift = std::max(maxDrift, joint->Drift());
		}
		lowest = std::min(lowest, figure->GetBody(4)->GetWorldOrigin().z);
	}
	EXPECT_EQ(figure->GetPrimaryConstraints().Num(), 4);
	EXPECT_EQ(figure->GetNumLCPSolves(), 300);
	// the joints are held at the velocity level: a fast swing opens them by
	// about v^2 dt^2 / r per step until the correction closes them again
	EXPECT_LT(maxDrift, 3.0f);
	EXPECT_LT(joints.back()->Drift(), 0.5f);
	EXPECT_LT(lowest, 300 - 50);  // it swung down
	EXPECT_LT(Energy(*figure), e0);
	EXPECT_TRUE(game.warnings.empty()) << game.warnings.front();
}

TEST_F(AFStep, AWeldToTheWorldPullsItsBodyBackWhereTheWeldWasMoved) {
	struct Case {
		const char *what;
		kaVec3 translation;
		float turn;  // degrees about z
		int steps;
		kaVec3 origin;  // after the steps
	} cases[] = {
		{"moved 10 units", kaVec3(10, 0, 0), 0, 40, kaVec3(10, 0, 100)},
		{"turned 30 degrees", kaVec3(0, 0, 0), 30, 40, kaVec3(0, 0, 100)},
		// the correction is at most 256 units per second: one step moves 4.096
		// (less the row's softening, 0.3 % here)
		{"moved 10000 units", kaVec3(0, 10000, 0), 0, 1, kaVec3(0, 256 * 0.016f * 0.997f, 100)},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		auto figure = Figure();
		figure->SetComeToRest(false);  // the solver alone, without the rest test
		kaAFBody *body = Cube("body", 4, kaVec3(0, 0, 100));
		figure->AddBody(body);
		kaAFConstraint_Fixed *weld = new kaAFConstraint_Fixed("weld", body, nullptr);
		figure->AddConstraint(weld);
		figure->AddGravity();
		weld->Translate(c.translation);
		const kaRotation turn(kaVec3(0, 0, 100), kaVec3(0, 0, 1), c.turn);
		weld->Rotate(turn);
		for (int i = 1; i <= c.steps; i++) {
			ASSERT_TRUE(figure->Evaluate(16, 16 * i));
		}
		EXPECT_NEAR((body->GetWorldOrigin() - c.origin).Length(), 0, 0.01f) << body->GetWorldOrigin().ToString();
		EXPECT_TRUE(body->GetWorldAxis().Compare(turn.ToMat3(), 1e-3f)) << body->GetWorldAxis().ToString();
	}
}

TEST_F(AFStep, AFigureThatCannotBeSolvedRestsWhereItWasInsteadOfMovingToNaN) {
	auto figure = Figure();
	kaAFBody *a = Cube("a", 4, kaVec3(0, 0, 100));
	kaAFBody *b = Cube("b", 4, kaVec3(0, 20, 100));
	figure->AddBody(a);
	figure->AddBody(b);
	// rows of zeros: the constraint's block of the tree cannot be inverted
	figure->AddConstraint(new RowsConstraint("nothing", b, a, 3));
	figure->SetLinearVelocity(kaVec3(0, 0, 50), 0);
	figure->AddGravity();
	EXPECT_TRUE(owner->physicsActive);  // woken by the velocity

	game.time = 1234;
	EXPECT_FALSE(figure->Evaluate(16, 16));
	EXPECT_TRUE(figure->IsAtRest());
	EXPECT_EQ(figure->GetRestStartTime(), 1234);
	EXPECT_FALSE(owner->physicsActive);
	EXPECT_EQ(a->GetWorldOrigin(), kaVec3(0, 0, 100));
	EXPECT_EQ(a->GetLinearVelocity(), kaVec3(0, 0, 0));
	EXPECT_TRUE(Warned("kaAFTree::Factor: couldn't invert 3x3 matrix for constraint 'nothing'"));
	EXPECT_TRUE(Warned("articulated figure for entity 'ragdoll' type 'PhysEntity' is put to rest: "
					   "its primary constraints cannot be solved"));
	EXPECT_FALSE(figure->Evaluate(16, 32));  // and stays at rest
}

TEST_F(AFStep, AStepThatWouldMoveToInfinityLeavesTheFigureRestingWhereItWas) {
	auto figure = Figure();
	figure->SetComeToRest(false);  // the solver alone, without the rest test
	kaAFBody *a = Cube("a", 4, kaVec3(0, 0, 100));
	kaAFBody *b = Cube("b", 4, kaVec3(0, 20, 100));
	figure->AddBody(a);
	figure->AddBody(b);
	figure->AddConstraint(new kaAFConstraint_Fixed("weld", b, a));
	ASSERT_TRUE(figure->Evaluate(16, 16));
	const kaVec3 before = b->GetWorldOrigin();
	b->AddForce(b->GetWorldOrigin(), kaVec3(0, 0, std::numeric_limits<float>::infinity()));

	EXPECT_FALSE(figure->Evaluate(16, 32));
	EXPECT_TRUE(figure->IsAtRest());
	EXPECT_EQ(b->GetWorldOrigin(), before);
	EXPECT_EQ(a->GetLinearVelocity(), kaVec3(0, 0, 0));
	EXPECT_TRUE(Warned("articulated figure for entity 'ragdoll' type 'PhysEntity' is put to rest: "
					   "its motion is not finite"));
}

TEST_F(AFStep, MoreAuxiliaryRowsThanTheSolverTakesAreLeftOutWithAWarning) {
	// 86 bodies welded to the world: 516 rows
	auto figure = Figure();
	for (int i = 0; i < 86; i++) {
		const std::string name = "b" + std::to_string(i);
		kaAFBody *body = Cube(name.c_str(), 1, kaVec3(float(i * 4 - 172), 0, 100));
		body->SetFriction(0, 0, 0);
		figure->AddBody(body);
		figure->AddConstraint(new kaAFConstraint_Fixed(("w" + name).c_str(), body, nullptr));
	}
	figure->AddGravity();
	EXPECT_TRUE(figure->Evaluate(16, 16));
	EXPECT_EQ(figure->GetNumLCPSolves(), 0);
	EXPECT_TRUE(Warned("articulated figure for entity 'ragdoll' type 'PhysEntity' has 516 auxiliary constraint rows "
					   "for 86 bodies: more than the solver takes (511 rows, 32767 rows times bodies); they are left "
					   "out this step"));
	// the bodies fell freely for the step instead
	EXPECT_NEAR(figure->GetBody(0)->GetLinearVelocity().z, -1066 * 0.016f, 1e-3f);
}

TEST_F(AFStep, TheStepFollowsTheTimeScalesAndTheirRamp) {
	struct Case {
		const char *globalScale;
		float figureScale, rampStart, rampEnd;
		int endMs;
		float dt;
	} cases[] = {
		{"1", 1, 0, 0, 16, 0.016f},
		{"0.5", 0.25f, 0, 0, 16, 0.008f},
		{"1", 0.25f, 0, 0, 16, 0.004f},
		{"1", 1, 10, 12, 11000, 0.008f},
		{"1", 1, 10, 12, 12000, 0.016f},
		{"1", 1, 10, 12, 10000, 0.016f},
	};
	for (const Case &c : cases) {
		CVarSetting scale(af_timeScale, c.globalScale);
		auto figure = Figure();
		figure->AddBody(Cube("body", 4, kaVec3(0, 0, 100)));
		figure->SetTimeScale(c.figureScale);
		figure->SetTimeScaleRamp(c.rampStart, c.rampEnd);
		EXPECT_TRUE(figure->Evaluate(16, c.endMs));
		EXPECT_NEAR(figure->GetLastTimeStep(), c.dt, 1e-7f) << c.globalScale << " " << c.figureScale << " " << c.endMs;
	}
}

TEST_F(AFStep, TheJointFrictionDentFallsToItsDepthAndBack) {
	auto figure = Figure();
	figure->SetJointFrictionDent(0.2f, 10, 12);
	struct Case {
		float endMs, scale;
	} cases[] = {{9000, 1}, {10001, 0.9992f}, {11000, 0.2f}, {11500, 0.6f}, {12000, 1}, {13000, 1}};
	for (const Case &c : cases) {
		figure->ApplyFriction(DT, c.endMs);
		EXPECT_NEAR(figure->GetJointFrictionScale(), c.scale, 1e-4f) << c.endMs;
	}
	// outside the dent the figure's scale, then the global one
	CVarSetting global(af_jointFrictionScale, "0.5");
	EXPECT_FLOAT_EQ(figure->GetJointFrictionScale(), 0.5f);
}

TEST_F(AFStep, DampingAndTheSpeedLimitsActOnTheNextVelocity) {
	struct Case {
		const char *what;
		float friction;  // linear and angular
		int msec;
		float timeScale;  // makes a step of exactly 1/60 s from 16 ms
		kaVec3 velocity;
		float expected;  // linear speed after the step
	} cases[] = {
		{"damping at 60 Hz", 0.005f, 16, DT / 0.016f, kaVec3(100, 0, 0), 99.5f},
		{"damping at 120 Hz", 0.005f, 16, 0.5f * DT / 0.016f, kaVec3(100, 0, 0), 100 * std::sqrt(0.995f)},
		{"speed limit at 60 Hz", 0, 16, DT / 0.016f, kaVec3(6000, 8000, 0), 7680},
		{"speed limit of a speed whose square overflows", 0, 16, DT / 0.016f, kaVec3(0, 0, 1e30f), 7680},
	};
	for (const Case &c : cases) {
		auto figure = Figure();
		figure->SetGravity(kaVec3(0, 0, 0));
		kaAFBody *body = Cube("body", 4, kaVec3(0, 0, 100));
		body->SetFriction(c.friction, c.friction, 0);
		figure->AddBody(body);
		figure->SetTimeScale(c.timeScale);
		figure->SetLinearVelocity(c.velocity, 0);
		EXPECT_TRUE(figure->Evaluate(c.msec, c.msec));
		EXPECT_NEAR(body->GetLinearVelocity().Length(), c.expected, 1e-2f) << c.what;
	}
}

// The bits of every body's place, orientation and velocities, folded into
// one number (FNV-1a over the floats' bytes).
uint64_t StateDigest(const kaPhysics_AF &figure) {
	uint64_t h = kFnv1aBasis;
	auto fold = [&h](const float *f, int n) { h = Fnv1a(f, sizeof(float) * size_t(n), h); };
	for (int i = 0; i < figure.GetNumBodies(); i++) {
		const kaAFBody *b = figure.GetBody(i);
		fold(b->GetWorldOrigin().ToFloatPtr(), 3);
		fold(b->GetWorldAxis().ToFloatPtr(), 9);
		fold(b->GetLinearVelocity().ToFloatPtr(), 3);
		fold(b->GetAngularVelocity().ToFloatPtr(), 3);
	}
	return h;
}

TEST_F(AFStep, FiguresStepToTheSameBitsAsTheyAlwaysDid) {
	// The solver's kernels may be reordered for speed but not change a sum:
	// a swinging chain of ball joints and a random tree of 1- to 6-row
	// constraints with loops, stepped 48 times (the tree's rows never change,
	// so it leaves the world soon after), land on the recorded bits (the
	// build forbids contracting products into fused ones). The recorded bits
	// are those of x86-64 and 32-bit ARM alike.
	auto chain = Figure();
	kaAFBody *previous = nullptr;
	for (int i = 0; i < 8; i++) {
		const std::string name = "link" + std::to_string(i);
		kaAFBody *link = BoxBody(name.c_str(), kaVec3(8, 1, 1), kaVec3(8 + 16 * i, 0, 300));
		chain->AddBody(link);
		chain->AddConstraint(new BallJoint(("joint" + std::to_string(i)).c_str(), link, previous, kaVec3(16 * i, 0, 300)));
		previous = link;
	}
	chain->AddGravity();
	std::mt19937 rng(128);
	auto tree = RandomFigure(rng, 9, 3, true);
	tree->AddGravity();
	tree->SetComeToRest(false);
	for (int i = 1; i <= 48; i++) {
		ASSERT_TRUE(chain->Evaluate(16, 16 * i));
		ASSERT_TRUE(tree->Evaluate(16, 16 * i));
	}
	EXPECT_LT(chain->GetBody(7)->GetWorldOrigin().z, 300 - 50);  // it swung down
	EXPECT_GT(tree->GetBody(0)->GetLinearVelocity().Length(), 1.0f);  // and moves
	EXPECT_EQ(StateDigest(*chain), 0x5b386e4c46cfda5cull);
	EXPECT_EQ(StateDigest(*tree), 0x094014c8fb60ca8eull);
}

}  // namespace
