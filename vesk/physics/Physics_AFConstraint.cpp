// The constraint base of the articulated figures and the fixed joint.
#include "vesk/physics/Physics_AF.h"

#include "kalib/Color.h"
#include "kalib/math/Math.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Physics_AFMath.h"

// Supplies the storage that constraint kinds share, up to six rows of Jacobians, error terms and
// multipliers, and the joint that locks one body to another, to the figure's master body or to the
// world. The fixed joint records the relative pose when it is built or given a new body. Evaluate
// then compares that pose with the present one and writes the difference into the rows. The
// multipliers in lm turn back into a force through GetForce, and they are saved along with the
// joint's pose.
kaMat3 AF_SkewSymmetric(const kaVec3 &v) {
	return kaMat3(0.0f, -v.z, v.y, v.z, 0.0f, -v.x, -v.y, v.x, 0.0f);
}

//===============================================================
// kaAFConstraint
//===============================================================

kaAFConstraint::kaAFConstraint()
	: type(CONSTRAINT_INVALID), name("noname"), body1(nullptr), body2(nullptr), physics(nullptr),
	  boxConstraint(nullptr), firstIndex(0) {
	lo.SetSize(6);
	hi.SetSize(6);
	e.SetSize(6);
	// Infinite bounds on both sides leave each multiplier free to take either sign until a kind
	// narrows them. Minus one in boxIndex is no valid row.
	for (int i = 0; i < 6; i++) {
		lo[i] = -vec6_infinity[i];
		hi[i] = vec6_infinity[i];
		e[i] = LCP_EPSILON;
		boxIndex[i] = -1;
	}
	fl.allowPrimary = false;
	fl.frameConstraint = false;
	fl.noCollision = false;
	fl.isPrimary = false;
	fl.zeroSolution = false;
}

kaAFConstraint::~kaAFConstraint() {}

// Sizes the rows for a kind: six columns each, three linear and three angular. The multipliers
// start at zero, so GetForce reports no force before a solve.
void kaAFConstraint::InitSize(int size) {
	assert( size >= 1 && size <= 6 );
	J1.Zero(size, 6);
	J2.Zero(size, 6);
	c1.Zero(size);
	c2.Zero(size);
	s.Zero(size);
	lm.Zero(size);
}

void kaAFConstraint::SetBody1(kaAFBody *body) {
	if (body1 != body) {
		body1 = body;
		// A constraint may get its bodies before it belongs to a figure, so physics can be null
		// here.
		if (physics) {
			physics->SetChanged();
		}
	}
}

void kaAFConstraint::SetBody2(kaAFBody *body) {
	if (body2 != body) {
		body2 = body;
		if (physics) {
			physics->SetChanged();
		}
	}
}

void kaAFConstraint::DebugDraw() {}

// Multiplies the transposed Jacobian of the given body by the multipliers. With an identity J1, as
// in the fixed joint, the force on body1 is lm itself.
void kaAFConstraint::GetForce(kaAFBody *body, kaVec6 &force) {
	force.Zero();
	const kaMatX *rows = body == body1 ? &J1 : (body == body2 && body ? &J2 : nullptr);
	// Restore can give lm another length than the Jacobian has rows; the force then stays zero
	// instead of the product reading past the end.
	if (rows && rows->GetNumRows() == lm.GetSize()) {
		kaAFMath::TransposeMulVec(force.ToFloatPtr(), *rows, lm.ToFloatPtr(), kaAFMath::SET);
	}
}

void kaAFConstraint::Translate(const kaVec3 &) {
	// A negated string literal is false, so this fires whenever asserts are enabled. With NDEBUG
	// the call does nothing.
	assert( !"kaAFConstraint::Translate: the kind does not move" );
}

void kaAFConstraint::Rotate(const kaRotation &) {
	assert( !"kaAFConstraint::Rotate: the kind does not turn" );
}

void kaAFConstraint::GetCenter(kaVec3 &center) {
	center.Zero();
}

void kaAFConstraint::Evaluate(float) {
	assert( !"kaAFConstraint::Evaluate: the kind writes no rows" );
}

void kaAFConstraint::ApplyFriction(float) {}

// The multipliers of the last solve go with the kind: a joint's friction
// bounds its next step by the force it last took, so a figure restored
// without them would take its first step after the restore unbraked.
void kaAFConstraint::Save(kaSaveGame *saveFile) const {
	saveFile->WriteInt(type);
	saveFile->WriteInt(lm.GetSize());
	for (int i = 0; i < lm.GetSize(); i++) {
		saveFile->WriteFloat(lm[i]);
	}
}

void kaAFConstraint::Restore(kaRestoreGame *saveFile) {
	int t;
	saveFile->ReadInt(t);
	// The kind is stored only as a check: the constraint must already exist with the right type
	// before it is restored.
	if (t != type) {
		saveFile->Error("constraint '%s' of kind %d was saved as kind %d", name.c_str(), int(type), t);
	}
	int rows;
	saveFile->ReadInt(rows);
	// Tested before the count is used as a size; six is also the most InitSize accepts.
	if (rows < 0 || rows > 6) {
		saveFile->Error("constraint '%s' was saved with %d multipliers", name.c_str(), rows);
	}
	lm.SetSize(rows);
	for (int i = 0; i < rows; i++) {
		saveFile->ReadFloat(lm[i]);
	}
}

//===============================================================
// kaAFConstraint_Fixed
//===============================================================

kaAFConstraint_Fixed::kaAFConstraint_Fixed(const kaStr &name, kaAFBody *body1, kaAFBody *body2) {
	assert( body1 );
	type = CONSTRAINT_FIXED;
	this->name = name;
	this->body1 = body1;
	this->body2 = body2;
	InitSize(6);
	fl.allowPrimary = true;
	fl.noCollision = true;
	// Needs the bodies set above, already standing in the pose the joint is to hold.
	InitOffset();
}

// Stores the pose of body1 in the frame of body2, or in world space without one. With body2
// unrotated at (10,0,0) and body1 at (10,0,5), offset is (0,0,5).
void kaAFConstraint_Fixed::InitOffset() {
	if (body2) {
		const kaMat3 &axis2 = body2->GetWorldAxis();
		offset = axis2.Transpose() * (body1->GetWorldOrigin() - body2->GetWorldOrigin());
		relativeAxis = body1->GetWorldAxis() * axis2.Transpose();
	} else {
		offset = body1->GetWorldOrigin();
		relativeAxis = body1->GetWorldAxis();
	}
}

void kaAFConstraint_Fixed::SetBody1(kaAFBody *body) {
	if (body1 != body) {
		body1 = body;
		// The present pose becomes the new target, so swapping a body does not pull the pair
		// toward the old offset. The new body1 must not be null.
		InitOffset();
		if (physics) {
			physics->SetChanged();
		}
	}
}

void kaAFConstraint_Fixed::SetBody2(kaAFBody *body) {
	if (body2 != body) {
		body2 = body;
		InitOffset();
		if (physics) {
			physics->SetChanged();
		}
	}
}

void kaAFConstraint_Fixed::Evaluate(float invTimeStep) {
	// Without body2 the target follows the figure's master body if there is one, else it stands
	// fixed in the world.
	const kaAFBody *master = body2 ? body2 : (physics ? physics->GetMasterBody() : nullptr);
	kaVec3 a2, targetOrigin;
	kaMat3 targetAxis;
	if (master) {
		a2 = offset * master->GetWorldAxis();
		targetOrigin = a2 + master->GetWorldOrigin();
		targetAxis = relativeAxis * master->GetWorldAxis();
	} else {
		a2.Zero();
		targetOrigin = offset;
		targetAxis = relativeAxis;
	}

	J1.Identity(6, 6);
	if (body2) {
		// The linear rows ask body1 to move like the point of body2 at arm a2, so the spin of
		// body2 counts as well. With body2 turning at (0,0,1) and a2 at (2,0,0), that point moves
		// at (0,2,0).
		J2.Set(-mat3_identity, AF_SkewSymmetric(a2), mat3_zero, -mat3_identity);
	} else {
		J2.Zero(6, 6);
	}

	// Scales the error to a speed that removes a fraction of it per step. At invTimeStep 50, a
	// target 2 units higher gives -100 * ERROR_REDUCTION in the z row.
	const float k = invTimeStep * ERROR_REDUCTION;
	c1.SubVec3(0) = -k * (targetOrigin - body1->GetWorldOrigin());
	const kaRotation r = (body1->GetWorldAxis().Transpose() * targetAxis).ToRotation();
	// GetAngle is in degrees and the row needs radians, so 90 becomes about 1.571. The two minus
	// signs cancel.
	c1.SubVec3(1) = -k * (r.GetVec() * -(r.GetAngle() * kaMath::M_DEG2RAD));
	// Bounds each of the six terms, so a joint pulled far apart is not corrected with a huge speed
	// in one step.
	c1.Clamp(-ERROR_REDUCTION_MAX, ERROR_REDUCTION_MAX);
}

void kaAFConstraint_Fixed::ApplyFriction(float) {}

void kaAFConstraint_Fixed::Translate(const kaVec3 &translation) {
	// With a body2 the offset lies in that body's frame and follows it, so only a joint without
	// one has to be moved.
	if (!body2) {
		offset += translation;
	}
}

void kaAFConstraint_Fixed::Rotate(const kaRotation &rotation) {
	if (!body2) {
		// The position takes the whole rotation, while the axis needs only its matrix.
		offset *= rotation;
		relativeAxis *= rotation.ToMat3();
	}
}

void kaAFConstraint_Fixed::GetCenter(kaVec3 &center) {
	center = body1->GetWorldOrigin();
}

void kaAFConstraint_Fixed::DebugDraw() {
	const kaAFBody *master = body2 ? body2 : (physics ? physics->GetMasterBody() : nullptr);
	// The line ends at the origin of the other body, or at the world origin, not at the target
	// point.
	const kaVec3 other = master ? master->GetWorldOrigin() : vec3_origin;
	gameCore->DebugLine(colorRed, body1->GetWorldOrigin(), other, 0, false);
}

void kaAFConstraint_Fixed::Save(kaSaveGame *saveFile) const {
	kaAFConstraint::Save(saveFile);
	saveFile->WriteVec3(offset);
	saveFile->WriteMat3(relativeAxis);
}

void kaAFConstraint_Fixed::Restore(kaRestoreGame *saveFile) {
	// The base part was written first and must be read first. Setting a different body after this
	// would replace the restored offset.
	kaAFConstraint::Restore(saveFile);
	saveFile->ReadVec3(offset);
	saveFile->ReadMat3(relativeAxis);
}
