// The articulated-figure tests' figures: box bodies, an owner entity, and
// two constraint kinds of the tests' own: a ball joint (three rows holding
// a point of body1 on a point of body2 or of the world) and a kind whose
// rows are given outright, for solving arbitrary systems. Console variables
// are changed for one scope.
//
// Include it in one source file of a test program only (it includes the
// physics fixture).
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "PhysicsFixture.h"
#include "kalib/math/Simd.h"
#include "vesk/physics/PhysicsCVars.h"
#include "vesk/physics/Physics_AF.h"

// Makes the variable read value until the scope ends.
class CVarSetting {
public:
	CVarSetting(kaCVar &var, const char *value) : var(var) {
		Pool().emplace_back("af_test_setting", value, var.GetFlags(), "");
		var.SetInternalVar(&Pool().back());
	}
	~CVarSetting() { var.SetInternalVar(&var); }
	CVarSetting(const CVarSetting &) = delete;
	CVarSetting &operator=(const CVarSetting &) = delete;

private:
	// the values live as long as the program, as declared variables do
	static std::deque<kaCVar> &Pool() {
		static std::deque<kaCVar> pool;
		return pool;
	}
	kaCVar &var;
};

// Holds a point of body1 (anchor1, body space) on a point of body2 (anchor2,
// body space) or, without body2, on a world point (anchor2).
class BallJoint : public kaAFConstraint {
public:
	BallJoint(const char *jointName, kaAFBody *b1, kaAFBody *b2, const kaVec3 &worldAnchor) {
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
	// The distance between the two points.
	float Drift() const { return (Point2() - Point1()).Length(); }
	kaVec3 Point1() const { return anchor1 * body1->GetWorldAxis() + body1->GetWorldOrigin(); }
	kaVec3 Point2() const { return body2 ? anchor2 * body2->GetWorldAxis() + body2->GetWorldOrigin() : anchor2; }
	void Translate(const kaVec3 &) override {}
	void Rotate(const kaRotation &) override {}

protected:
	void Evaluate(float invTimeStep) override {
		const kaVec3 a1 = anchor1 * body1->GetWorldAxis();
		J1.Set(mat3_identity, -AF_SkewSymmetric(a1));
		if (body2) {
			const kaVec3 a2 = anchor2 * body2->GetWorldAxis();
			J2.Set(-mat3_identity, AF_SkewSymmetric(a2));
		} else {
			J2.Zero(3, 6);
		}
		c1.SubVec3(0) = -(invTimeStep * ERROR_REDUCTION) * (Point2() - Point1());
		c1.Clamp(-ERROR_REDUCTION_MAX, ERROR_REDUCTION_MAX);
	}

private:
	kaVec3 anchor1, anchor2;
};

// Rows set by the test; Evaluate keeps them.
class RowsConstraint : public kaAFConstraint {
public:
	RowsConstraint(const char *rowsName, kaAFBody *b1, kaAFBody *b2, int rows) {
		type = CONSTRAINT_PLANE;
		name = rowsName;
		body1 = b1;
		body2 = b2;
		InitSize(rows);
		fl.allowPrimary = true;
	}
	kaMatX &Rows1() { return J1; }
	kaMatX &Rows2() { return J2; }
	kaVecX &Rhs1() { return c1; }
	kaVecX &Rhs2() { return c2; }
	const kaMatX &Rows1() const { return J1; }
	const kaMatX &Rows2() const { return J2; }
	float Rhs(int i) const { return c1[i] + c2[i]; }
	float &Lo(int i) { return lo[i]; }
	float &Hi(int i) { return hi[i]; }
	float Epsilon(int i) const { return e[i]; }
	void Translate(const kaVec3 &) override {}
	void Rotate(const kaRotation &) override {}

protected:
	void Evaluate(float) override {}
};

class AFTest : public PhysicsTest {
protected:
	void SetUp() override {
		PhysicsTest::SetUp();
		kaMath::Init();
		kaSIMD::Init();
		owner = Spawn(40, "ragdoll");
	}
	void TearDown() override {
		PhysicsTest::TearDown();
		kaSIMD::Shutdown();
	}

	// An empty figure owned by the test's entity.
	std::unique_ptr<kaPhysics_AF> Figure() {
		auto figure = std::make_unique<kaPhysics_AF>();
		figure->SetSelf(Ent(owner));
		return figure;
	}
	// A box body of the half size at the origin with the axis; the body owns
	// its clip model.
	static kaAFBody *BoxBody(const char *name, const kaVec3 &halfSize, const kaVec3 &origin,
		const kaMat3 &axis = mat3_identity, float density = 1.0f) {
		kaTraceModel trm;
		trm.SetupBox(kaBounds(-halfSize, halfSize));
		kaClipModel *model = new kaClipModel(trm);
		model->SetPosition(origin, axis);
		return new kaAFBody(name, model, density);
	}
	static kaAFBody *Cube(const char *name, float halfSize, const kaVec3 &origin) {
		return BoxBody(name, kaVec3(halfSize, halfSize, halfSize), origin);
	}

	PhysEntity *owner = nullptr;
};
