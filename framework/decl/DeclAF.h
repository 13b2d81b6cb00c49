// Articulated figures: the bodies and constraints of a ragdoll, placed
// against the joints of a model.
//
//   articulatedFigure af/test {
//       settings {
//           model "player_test"  skin "skins/test"
//           friction 0.01, 0.01, 0.8           // linear, angular, contact
//           suspendSpeed 20, 30, 40, 60        // velocity (linear, angular), acceleration
//           noMoveTime 1  noMoveTranslation 10  noMoveRotation 10
//           minMoveTime -1  maxMoveTime -1  totalMass -1
//           contents corpse  clipMask solid, corpse  selfCollision 1
//       }
//       body "hips" {
//           joint "hips"  mod orientation        // orientation, position or both
//           model box( ( -8, -8, -4 ), ( 8, 8, 4 ) )
//           origin bonecenter( "hips", "chest" )
//           density 0.2  friction 0.01, 0.01, 0.8  containedJoints "*hips -*chest"
//       }
//       body "chest" {
//           joint "chest"  mod both
//           model bone( joint( "chest" ), joint( "head" ), 4 )
//           origin joint( "chest" )
//       }
//       ballAndSocketJoint "waist" {
//           body1 "chest"  body2 "hips"  anchor joint( "chest" )
//           conelimit bonedir( "hips", "chest" ), 60, ( 0, 0, 1 )
//       }
//   }
//
// Other model forms: octahedron, dodecahedron as box; cylinder and cone with
// the two corners and a number of sides. Constraints: fixed, ballAndSocketJoint,
// universalJoint (shafts a, b), hinge (axis, limit a, b, c), slider (axis) and
// spring (anchor, anchor2, stretch, compress, damping, restLength, minLength,
// maxLength). A vector is "( x, y, z )", joint( "j" ), bonecenter( "a", "b" )
// or bonedir( "a", "b" ).
#pragma once

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaJointMat;

// The model's joint of that name in the frame: its origin and axis; false
// for a joint the model does not have.
typedef bool (*getJointTransform_t)(void *model, const kaJointMat *frame, const char *jointName, kaVec3 &origin,
	kaMat3 &axis);

enum declAFConstraintType_t {
	DECLAF_CONSTRAINT_INVALID,
	DECLAF_CONSTRAINT_FIXED,
	DECLAF_CONSTRAINT_BALLANDSOCKETJOINT,
	DECLAF_CONSTRAINT_UNIVERSALJOINT,
	DECLAF_CONSTRAINT_HINGE,
	DECLAF_CONSTRAINT_SLIDER,
	DECLAF_CONSTRAINT_SPRING
};

enum declAFJointMod_t {
	DECLAF_JOINTMOD_AXIS,
	DECLAF_JOINTMOD_ORIGIN,
	DECLAF_JOINTMOD_BOTH
};

// A vector of the declaration: coordinates, or a place taken from joints.
class kaAFVector {
public:
	enum {
		VEC_COORDS,
		VEC_JOINT,
		VEC_BONECENTER,
		VEC_BONEDIR
	};

	int type = VEC_COORDS;
	kaStr joint1;
	kaStr joint2;

	bool Parse(kaLexer &src);
	// Resolves a joint form through the callback; an unknown joint is warned
	// about (naming the declaration) and gives the zero vector.
	bool Finish(const char *declName, getJointTransform_t GetJointTransform, const kaJointMat *frame,
		void *model) const;
	const kaVec3 &ToVec3() const { return vec; }
	kaVec3 &ToVec3() { return vec; }

private:
	mutable kaVec3 vec = kaVec3(0.0f, 0.0f, 0.0f);
};

class kaDeclAF_Body {
public:
	kaStr name;
	kaStr jointName;
	declAFJointMod_t jointMod = DECLAF_JOINTMOD_AXIS;
	int modelType = 0;  // trmShape_t: box 1, octahedron 2, dodecahedron 3, cylinder 4, cone 5, bone 6
	kaAFVector v1, v2;
	int numSides = 0;
	float width = 0.0f;
	kaAFVector origin;
	kaAngles angles = kaAngles(0.0f, 0.0f, 0.0f);
	int contents = CONTENTS_CORPSE;
	int clipMask = CONTENTS_SOLID | CONTENTS_CORPSE;
	bool selfCollision = true;
	kaMat3 inertiaScale = mat3_identity;
	float linearFriction = -1.0f;  // -1: the figure's default
	float angularFriction = -1.0f;
	float contactFriction = -1.0f;
	float density = 0.2f;
	kaStr containedJoints;
	kaAFVector frictionDirection;
	kaAFVector contactMotorDirection;
};

class kaDeclAF_Constraint {
public:
	enum {
		LIMIT_NONE = -1,
		LIMIT_CONE,
		LIMIT_PYRAMID
	};

	kaStr name;
	kaStr body1;
	kaStr body2;  // the world when no body has this name
	declAFConstraintType_t type = DECLAF_CONSTRAINT_INVALID;
	float friction = -1.0f;
	float stretch = -1.0f;
	float compress = -1.0f;
	float damping = -1.0f;
	float restLength = -1.0f;
	float minLength = -1.0f;
	float maxLength = -1.0f;
	kaAFVector anchor;
	kaAFVector anchor2;
	kaAFVector shaft[2];
	kaAFVector axis;
	int limit = LIMIT_NONE;
	kaAFVector limitAxis;
	float limitAngles[3] = {0.0f, 0.0f, 0.0f};
};

class kaDeclAF : public kaDecl {
public:
	~kaDeclAF() override;
	size_t Size() const override;
	const char *DefaultDefinition() const override;
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override;

	// Resolves every joint form of the bodies' and constraints' vectors.
	void Finish(getJointTransform_t GetJointTransform, const kaJointMat *frame, void *model) const;

	bool modified = false;  // edited and not saved
	kaStr model;
	kaStr skin;
	float defaultLinearFriction = 0.01f;
	float defaultAngularFriction = 0.01f;
	float defaultContactFriction = 0.8f;
	float defaultConstraintFriction = 0.5f;
	float totalMass = -1.0f;
	kaVec2 suspendVelocity = kaVec2(20.0f, 30.0f);
	kaVec2 suspendAcceleration = kaVec2(40.0f, 60.0f);
	float noMoveTime = 1.0f;
	float noMoveTranslation = 10.0f;
	float noMoveRotation = 10.0f;
	float minMoveTime = -1.0f;
	float maxMoveTime = -1.0f;
	int contents = CONTENTS_CORPSE;
	int clipMask = CONTENTS_SOLID | CONTENTS_CORPSE;
	bool selfCollision = true;
	kaList<kaDeclAF_Body *> bodies;
	kaList<kaDeclAF_Constraint *> constraints;

private:
	bool ParseSettings(kaLexer &src);
	bool ParseBody(kaLexer &src);
	bool ParseConstraint(kaLexer &src, declAFConstraintType_t type);
};
