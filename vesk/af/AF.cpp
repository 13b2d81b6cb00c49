/*
 * Builds an articulated figure for an entity from its declaration and moves poses both ways
 * between the animated skeleton and the simulated bodies. Load creates or updates bodies and
 * constraints and records, in jointMods, where each body sits relative to the joint it is tied to;
 * posing and UpdateAnimation both depend on those records. While the entity uses another physics
 * object, the animation places the bodies through SetupPose and ChangePose; after Start the bodies
 * drive the skeleton through UpdateAnimation. An animator has to be set before Load, and the
 * bodies have to be posed before Start. Bind constraints come from the owner's spawn arguments,
 * and Restore rebuilds the figure by name before reading the saved physics state.
 */
#include "vesk/af/AF.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "framework/decl/DeclAF.h"
#include "framework/services/GameEdit.h"
#include "kalib/Lexer.h"
#include "kalib/geometry/TraceModel.h"
#include "renderer/models/Model.h"
#include "vesk/Game_local.h"
#include "vesk/af/AFCVars.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/SaveGame.h"

// The trailing space is part of both prefixes: what follows it in a key is the bare constraint or
// body name.
static const char *const BIND_CONSTRAINT_PREFIX = "bindConstraint ";
static const char *const BODY_KEY_PREFIX = "body ";
// Upper limit on the clip models one touch query can collect, and so on the entries that query can
// write to its caller's list.
static const int MAX_TOUCHING_CLIP_MODELS = 4096;

// The two times start at -1 so that a first pose at time 0 is not mistaken for one already made,
// nor a rest at time 0 for one already shown.
kaAF::kaAF()
	: owner(nullptr), animator(nullptr), modifiedAnim(0), baseOrigin(vec3_origin), baseAxis(mat3_identity),
	  poseTime(-1), restStartTime(-1), isLoaded(false), isActive(false), hasBindConstraints(false) {
	jointMods.SetGranularity(16);
	jointBody.SetGranularity(16);
}

kaAF::~kaAF() = default;

// Declaration types without a counterpart map to CONSTRAINT_INVALID, which makes LoadConstraint
// return false unless a constraint of that type is already there.
constraintType_t kaAF::ConstraintType(int declType) {
	switch (declType) {
	case DECLAF_CONSTRAINT_FIXED: return CONSTRAINT_FIXED;
	case DECLAF_CONSTRAINT_BALLANDSOCKETJOINT: return CONSTRAINT_BALLANDSOCKETJOINT;
	case DECLAF_CONSTRAINT_UNIVERSALJOINT: return CONSTRAINT_UNIVERSALJOINT;
	case DECLAF_CONSTRAINT_HINGE: return CONSTRAINT_HINGE;
	case DECLAF_CONSTRAINT_SLIDER: return CONSTRAINT_SLIDER;
	case DECLAF_CONSTRAINT_SPRING: return CONSTRAINT_SPRING;
	default: return CONSTRAINT_INVALID;
	}
}

const char *kaAF::OwnerName() const {
	return owner ? owner->GetName() : "";
}

// This is the position of body 0 in the physics object, not the entity's own origin, so the two
// can differ while the animation drives the entity.
const char *kaAF::OwnerOrigin() const {
	return physicsObj.GetOrigin(0).ToString(0);
}

// Finds where the model must be drawn so that its base body, placed as in the load pose, coincides
// with simulated body 0. Vectors are rows and multiply matrices from the left. With identity axes,
// a baseOrigin of (0, 0, 40) and body 0 at (100, 0, 50) give a renderOrigin of (100, 0, 10).
void kaAF::RenderFrame(kaMat3 &renderAxis, kaVec3 &renderOrigin) const {
	renderAxis = baseAxis.Transpose() * physicsObj.GetAxis(0);
	renderOrigin = physicsObj.GetOrigin(0) - baseOrigin * renderAxis;
}

// The joint of that name in the frame, for the declaration's joint forms.
static bool GetJointTransform(void *model, const kaJointMat *frame, const char *jointName, kaVec3 &origin,
	kaMat3 &axis) {
	// Load passes its animator to Finish as the untyped model argument, so this cast holds only as
	// long as both places agree on the type.
	const kaAnimator *animator = static_cast<const kaAnimator *>(model);
	const jointHandle_t joint = animator->GetJointHandle(jointName);
	// On an unknown joint the outputs are left untouched, and the false result is the caller's
	// only sign of it.
	if (joint < 0 || joint >= animator->NumJoints()) {
		return false;
	}
	origin = frame[joint].ToVec3();
	axis = frame[joint].ToMat3();
	return true;
}

//===============================================================
// Loading
//===============================================================

bool kaAF::Load(kaEntity *ent, const char *fileName) {
	assert( ent );
	owner = ent;
	physicsObj.SetSelf(ent);

	if (!animator) {
		gameLocal.Warning("Couldn't load af '%s' for entity '%s' at (%s): NULL animator\n", fileName,
			ent->GetName(), OwnerOrigin());
		return false;
	}

	name = fileName;
	name.StripFileExtension();
	const kaDeclAF *file = static_cast<const kaDeclAF *>(declManager->FindType(DECL_AF, name.c_str()));
	if (!file) {
		gameLocal.Warning("Couldn't load af '%s' for entity '%s' at (%s)\n", name.c_str(), ent->GetName(),
			OwnerOrigin());
		return false;
	}

	// The first declared body has to be the one on the origin joint. It then receives id 0 before
	// other bodies record their ids in jointMods, and RenderFrame reads body 0 as the base.
	if (file->bodies.Num() == 0 || file->bodies[0]->jointName != "origin") {
		gameLocal.Warning("kaAF::Load: articulated figure '%s' for entity '%s' at (%s) has no body which modifies "
			"the origin joint.", name.c_str(), ent->GetName(), OwnerOrigin());
		return false;
	}

	const kaDeclModelDef *modelDef = animator->ModelDef();
	if (!modelDef || modelDef->GetState() == DS_DEFAULTED) {
		gameLocal.Warning("kaAF::Load: articulated figure '%s' for entity '%s' at (%s) has no or defaulted "
			"modelDef '%s'", name.c_str(), ent->GetName(), OwnerOrigin(), modelDef ? modelDef->GetName() : "");
		return false;
	}
	const kaRenderModel *model = animator->ModelHandle();
	if (!model || model->IsDefaultModel()) {
		gameLocal.Warning("kaAF::Load: articulated figure '%s' for entity '%s' at (%s) has no or defaulted "
			"model '%s'", name.c_str(), ent->GetName(), OwnerOrigin(), model ? model->Name() : "");
		return false;
	}

	// Index 0 means that no such anim exists. The index is kept because UpdateAnimation hands it
	// to FinishAFPose each time it writes the simulated pose.
	modifiedAnim = animator->GetAnim("af_pose");
	if (!modifiedAnim) {
		gameLocal.Warning("kaAF::Load: articulated figure '%s' for entity '%s' at (%s) has no modified animation "
			"'%s'", name.c_str(), ent->GetName(), OwnerOrigin(), "af_pose");
		return false;
	}

	// the joints of the load pose: the first frame of the pose anim
	const int numJoints = animator->NumJoints();
	// At least one element is allocated, so joints.data() points at storage even for a model
	// without joints.
	std::vector<kaJointMat> joints(size_t(numJoints > 0 ? numJoints : 1));
	gameEdit->ANIM_CreateAnimFrame(model, animator->GetAnim(modifiedAnim)->MD5Anim(0), numJoints, joints.data(), 1,
		modelDef->GetVisualOffset(), animator->RemoveOrigin());
	// Positions declared in terms of joints are resolved against this frame, so it has to happen
	// before LoadBody and LoadConstraint read their vectors.
	file->Finish(GetJointTransform, joints.data(), animator);

	physicsObj.SetGravity(gameLocal.GetGravity());
	physicsObj.SetClipMask(file->clipMask);
	physicsObj.SetDefaultFriction(file->defaultLinearFriction, file->defaultAngularFriction,
		file->defaultContactFriction);
	physicsObj.SetSuspendSpeed(file->suspendVelocity, file->suspendAcceleration);
	physicsObj.SetSuspendTolerance(file->noMoveTime, file->noMoveTranslation, file->noMoveRotation);
	physicsObj.SetSuspendTime(file->minMoveTime, file->maxMoveTime);
	physicsObj.SetSelfCollision(file->selfCollision);

	// Body ids and joint offsets from an earlier load no longer hold, so both tables are rebuilt.
	// In jointBody, -1 marks a joint that no body has claimed yet.
	jointMods.Clear();
	jointBody.AssureSize(numJoints);
	for (int i = 0; i < jointBody.Num(); i++) {
		jointBody[i] = -1;
	}

	// Leftovers go before loading, so that the lookups by name in LoadBody and LoadConstraint find
	// only parts the declaration still has.
	RemoveUnusedBodiesAndConstraints(file);
	for (int i = 0; i < file->bodies.Num(); i++) {
		LoadBody(file->bodies[i], joints.data());
	}
	for (int i = 0; i < file->constraints.Num(); i++) {
		LoadConstraint(file->constraints[i]);
	}

	physicsObj.UpdateClipModels();
	for (int i = 0; i < numJoints; i++) {
		if (jointBody[i] == -1) {
			gameLocal.Warning("kaAF::Load: articulated figure '%s' for entity '%s' at (%s) joint '%s' is not "
				"contained by a body", name.c_str(), ent->GetName(), OwnerOrigin(), animator->GetJointName(i));
		}
	}

	// The total mass is set after the loop over the bodies, since it concerns the figure as a
	// whole.
	physicsObj.SetMass(file->totalMass);
	physicsObj.SetChanged();
	// A loaded figure does not clip yet; Start, or Restore for an active figure, enables it.
	physicsObj.DisableClip();
	isLoaded = true;
	return true;
}

// Names are compared without regard to case. A constraint must also match in type, so one
// redeclared from hinge to slider is deleted here and made afresh by LoadConstraint. Constraints
// added after loading, such as bind constraints, are deleted too unless the declaration has one of
// the same name and type.
void kaAF::RemoveUnusedBodiesAndConstraints(const kaDeclAF *file) {
	for (int i = 0; i < physicsObj.GetNumBodies(); i++) {
		const kaAFBody *body = physicsObj.GetBody(i);
		bool declared = false;
		for (int j = 0; j < file->bodies.Num() && !declared; j++) {
			declared = file->bodies[j]->name.Icmp(body->GetName().c_str()) == 0;
		}
		if (!declared) {
			// Stepping i back makes the loop look at the same index again, which now holds the
			// next body: after deleting index 2, i becomes 1 and the loop returns to 2.
			physicsObj.DeleteBody(i--);
		}
	}
	for (int i = 0; i < physicsObj.GetNumConstraints(); i++) {
		const kaAFConstraint *constraint = physicsObj.GetConstraint(i);
		bool declared = false;
		for (int j = 0; j < file->constraints.Num() && !declared; j++) {
			declared = file->constraints[j]->name.Icmp(constraint->GetName().c_str()) == 0 &&
				ConstraintType(file->constraints[j]->type) == constraint->GetType();
		}
		if (!declared) {
			physicsObj.DeleteConstraint(i--);
		}
	}
}

// The trace model of a declared body, its centre of mass at the origin;
// the body's origin moves to the centre of mass.
static void BodyTraceModel(const kaDeclAF_Body *fb, kaTraceModel &trm, kaVec3 &origin, kaMat3 &axis) {
	const kaVec3 &u1 = fb->v1.ToVec3();
	const kaVec3 &u2 = fb->v2.ToVec3();
	kaBounds bounds(u1, u2);
	switch (fb->modelType) {
	case TRMS_OCTAHEDRON: trm.SetupOctahedron(bounds); break;
	case TRMS_DODECAHEDRON: trm.SetupDodecahedron(bounds); break;
	case TRMS_CYLINDER: trm.SetupCylinder(bounds, fb->numSides); break;
	case TRMS_CONE:
		// Shifts the cone so that its top lies at z 0 while keeping its height: v1.z of 10 and
		// v2.z of 30 give a range from -20 to 0.
		bounds[0].z = u1.z - u2.z;
		bounds[1].z = 0.0f;
		trm.SetupCone(bounds, fb->numSides);
		break;
	case TRMS_BONE: {
		// the bone lies along the body's z axis; one whose ends coincide
		// keeps z upwards rather than a direction of NaN
		kaVec3 dir = u2 - u1;
		const float length = dir.Normalize();
		if (length == 0.0f) {
			dir.Set(0.0f, 0.0f, 1.0f);
		}
		// The declared angles are replaced by a frame whose third row is the bone's direction. For
		// a direction of (1, 0, 0) the rows become (0, 1, 0), (0, 0, 1) and (1, 0, 0), which is
		// right-handed. A vertical bone has no horizontal part to divide by, so x is taken as the
		// first row.
		axis[2] = dir;
		const float xy = std::sqrt(dir.x * dir.x + dir.y * dir.y);
		axis[0] = xy != 0.0f ? kaVec3(-dir.y / xy, dir.x / xy, 0.0f) : kaVec3(1.0f, 0.0f, 0.0f);
		axis[1] = -axis[0].Cross(dir);
		trm.SetupBone(length, fb->width);
		break;
	}
	default: trm.SetupBox(bounds); break;
	}
	float mass;
	kaVec3 centerOfMass;
	kaMat3 inertia;
	// Density 1 will do because the centre of mass of a uniform solid does not depend on it; the
	// mass and inertia computed here are dropped.
	trm.GetMassProperties(1.0f, mass, centerOfMass, inertia);
	trm.Translate(-centerOfMass);
	// The offset is in the body's own frame, so it is turned by axis first. This has to follow the
	// switch, because a bone replaces axis there. Moving the shape by the opposite offset keeps it
	// in the same place in the model.
	origin += centerOfMass * axis;
}

// Updates the body of that name if there is one, otherwise creates it, then ties it to its joint
// and claims the joints it contains. Origin and axis are in the space of the load pose at this
// stage; SetupPose later moves the body into the world.
bool kaAF::LoadBody(const kaDeclAF_Body *fb, const kaJointMat *joints) {
	kaVec3 origin = fb->origin.ToVec3();
	kaMat3 axis = fb->angles.ToMat3();
	kaTraceModel trm;
	BodyTraceModel(fb, trm, origin, axis);

	kaAFBody *body = physicsObj.GetBody(fb->name.c_str());
	if (body) {
		kaClipModel *clip = body->GetClipModel();
		// The clip model is replaced only when the shape has changed; otherwise the existing one
		// is kept and just its contents are refreshed.
		if (!clip->IsTraceModel() || *clip->GetTraceModel() != trm) {
			clip = new kaClipModel(trm);
			clip->SetContents(fb->contents);
			clip->Link(gameLocal.clip, owner, 0, origin, axis);
			body->SetClipModel(clip);
		}
		clip->SetContents(fb->contents);
		body->SetDensity(fb->density, fb->inertiaScale);
		body->SetWorldOrigin(origin);
		body->SetWorldAxis(axis);
	} else {
		kaClipModel *clip = new kaClipModel(trm);
		clip->SetContents(fb->contents);
		clip->Link(gameLocal.clip, owner, 0, origin, axis);
		body = new kaAFBody(fb->name, clip, fb->density);
		if (fb->inertiaScale != mat3_identity) {
			body->SetDensity(fb->density, fb->inertiaScale);
		}
		physicsObj.AddBody(body);
	}
	// A linear friction of -1 marks friction as not given for this body, and then none of the
	// three values is applied.
	if (fb->linearFriction != -1.0f) {
		body->SetFriction(fb->linearFriction, fb->angularFriction, fb->contactFriction);
	}
	body->SetClipMask(fb->clipMask);
	body->SetSelfCollision(fb->selfCollision);

	if (fb->jointName == "origin") {
		SetBase(body, joints);
	} else {
		// Any modifier other than both or origin is treated as axis only.
		const AFJointModType_t mod = fb->jointMod == DECLAF_JOINTMOD_BOTH ? AFJM_BOTH
			: fb->jointMod == DECLAF_JOINTMOD_ORIGIN                      ? AFJM_ORIGIN
																		  : AFJM_AXIS;
		AddBody(body, joints, fb->jointName.c_str(), mod);
	}

	// A zero vector stands for no direction given, here and for the contact motor.
	if (fb->frictionDirection.ToVec3() != vec3_origin) {
		body->SetFrictionDirection(fb->frictionDirection.ToVec3());
	}
	if (fb->contactMotorDirection.ToVec3() != vec3_origin) {
		body->SetContactMotorDirection(fb->contactMotorDirection.ToVec3());
	}

	// The id is read after SetBase, which may have changed it by forcing the body to id 0.
	const int id = physicsObj.GetBodyId(body);
	kaList<jointHandle_t> jointList;
	animator->GetJointList(fb->containedJoints.c_str(), jointList);
	for (int i = 0; i < jointList.Num(); i++) {
		const jointHandle_t joint = jointList[i];
		if (joint < 0 || joint >= jointBody.Num()) {
			continue;
		}
		if (jointBody[joint] != -1) {
			gameLocal.Warning("%s: joint '%s' is already contained by body '%s'", name.c_str(),
				animator->GetJointName(joint), physicsObj.GetBody(jointBody[joint])->GetName().c_str());
		}
		// When two bodies contain the same joint, the one loaded later keeps it, after the
		// warning.
		jointBody[joint] = id;
	}
	return true;
}

// Makes this body number 0 and remembers its load pose placement, from which RenderFrame later
// works out how far the model has moved.
void kaAF::SetBase(kaAFBody *body, const kaJointMat *joints) {
	physicsObj.ForceBodyId(body, 0);
	baseOrigin = body->GetWorldOrigin();
	baseAxis = body->GetWorldAxis();
	// the base drives the orientation of the first child of the origin joint
	const kaDeclModelDef *modelDef = animator->ModelDef();
	const int *parents = modelDef->JointParents();
	// The search starts at 1 because joint 0 is the origin joint itself. It stops at the first
	// child, so further children of the origin are not driven by the base; without a child no
	// entry is added.
	for (int i = 1; i < animator->NumJoints(); i++) {
		if (parents[i] == 0) {
			AddBody(body, joints, animator->GetJointName(i), AFJM_AXIS);
			break;
		}
	}
}

void kaAF::AddBody(kaAFBody *body, const kaJointMat *joints, const char *jointName, AFJointModType_t mod) {
	const jointHandle_t handle = animator->GetJointHandle(jointName);
	if (handle < 0) {
		gameLocal.Error(CAUSE_NOT_FOUND, "kaAF for entity '%s' at (%s) modifies unknown joint '%s'", OwnerName(),
			OwnerOrigin(), jointName);
	}
	assert( handle < animator->NumJoints() );
	const kaVec3 origin = joints[handle].ToVec3();
	const kaMat3 axisT = joints[handle].ToMat3().Transpose();

	jointConversion_s &mod_ = jointMods.Alloc();
	mod_.bodyId = physicsObj.GetBodyId(body);
	mod_.jointHandle = handle;
	mod_.jointMod = mod;
	// Stores the body's placement in the joint's own frame, so it stays valid however the joint
	// moves. With identity axes, a body at (10, 0, 20) on a joint at (10, 0, 15) gets the offset
	// (0, 0, 5). PoseBodies applies these two values to place the body from the joint.
	mod_.bodyOriginInJoint = (body->GetWorldOrigin() - origin) * axisT;
	mod_.bodyAxisInJoint = body->GetWorldAxis() * axisT;
}

// Two orthonormal rows, the first the axis, for a pyramid limit.
static void PyramidFrame(const kaVec3 &limitAxis, kaVec3 &row0, kaVec3 &row1) {
	const kaMat3 frame = limitAxis.ToMat3();
	row0 = frame[0];
	row1 = frame[1];
}

// Creates the named constraint or reuses one of the same type, then sets its parameters in either
// case. An unknown second body stays null, which ties the first body to something outside the
// figure rather than to another of its bodies.
bool kaAF::LoadConstraint(const kaDeclAF_Constraint *fc) {
	kaAFBody *body1 = physicsObj.GetBody(fc->body1.c_str());
	kaAFBody *body2 = physicsObj.GetBody(fc->body2.c_str());
	const constraintType_t type = ConstraintType(fc->type);
	if (!body1) {
		// every kind holds a first body
		gameLocal.Warning("articulated figure '%s': constraint '%s' has no body '%s'", name.c_str(),
			fc->name.c_str(), fc->body1.c_str());
		return false;
	}

	kaAFConstraint *constraint = physicsObj.GetConstraint(fc->name.c_str());
	if (constraint && constraint->GetType() == type) {
		constraint->SetBody1(body1);
		constraint->SetBody2(body2);
	} else {
		switch (type) {
		case CONSTRAINT_FIXED: constraint = new kaAFConstraint_Fixed(fc->name, body1, body2); break;
		case CONSTRAINT_BALLANDSOCKETJOINT:
			constraint = new kaAFConstraint_BallAndSocketJoint(fc->name, body1, body2);
			break;
		case CONSTRAINT_UNIVERSALJOINT:
			constraint = new kaAFConstraint_UniversalJoint(fc->name, body1, body2);
			break;
		case CONSTRAINT_HINGE: constraint = new kaAFConstraint_Hinge(fc->name, body1, body2); break;
		case CONSTRAINT_SLIDER: constraint = new kaAFConstraint_Slider(fc->name, body1, body2); break;
		case CONSTRAINT_SPRING: constraint = new kaAFConstraint_Spring(fc->name, body1, body2); break;
		default: return false;
		}
		physicsObj.AddConstraint(constraint);
	}

	switch (type) {
	case CONSTRAINT_BALLANDSOCKETJOINT: {
		kaAFConstraint_BallAndSocketJoint *c = static_cast<kaAFConstraint_BallAndSocketJoint *>(constraint);
		c->SetAnchor(fc->anchor.ToVec3());
		c->SetFriction(fc->friction);
		if (fc->limit == kaDeclAF_Constraint::LIMIT_CONE) {
			c->SetConeLimit(fc->limitAxis.ToVec3(), fc->limitAngles[0], fc->shaft[0].ToVec3());
		} else if (fc->limit == kaDeclAF_Constraint::LIMIT_PYRAMID) {
			kaVec3 row0, row1;
			PyramidFrame(fc->limitAxis.ToVec3(), row0, row1);
			c->SetPyramidLimit(row0, row1, fc->limitAngles[0], fc->limitAngles[1], fc->shaft[0].ToVec3());
		} else {
			// Set explicitly because a reused constraint may still carry the limit of an earlier
			// load.
			c->SetNoLimit();
		}
		break;
	}
	case CONSTRAINT_UNIVERSALJOINT: {
		kaAFConstraint_UniversalJoint *c = static_cast<kaAFConstraint_UniversalJoint *>(constraint);
		c->SetAnchor(fc->anchor.ToVec3());
		c->SetShafts(fc->shaft[0].ToVec3(), fc->shaft[1].ToVec3());
		c->SetFriction(fc->friction);
		if (fc->limit == kaDeclAF_Constraint::LIMIT_CONE) {
			c->SetConeLimit(fc->limitAxis.ToVec3(), fc->limitAngles[0]);
		} else if (fc->limit == kaDeclAF_Constraint::LIMIT_PYRAMID) {
			kaVec3 row0, row1;
			PyramidFrame(fc->limitAxis.ToVec3(), row0, row1);
			c->SetPyramidLimit(row0, row1, fc->limitAngles[0], fc->limitAngles[1]);
		} else {
			c->SetNoLimit();
		}
		break;
	}
	case CONSTRAINT_HINGE: {
		kaAFConstraint_Hinge *c = static_cast<kaAFConstraint_Hinge *>(constraint);
		const kaVec3 &axis = fc->axis.ToVec3();
		c->SetAnchor(fc->anchor.ToVec3());
		c->SetAxis(axis);
		c->SetFriction(fc->friction);
		// The first angle turns a vector perpendicular to the hinge to the middle of the allowed
		// range, the second is passed on as the width, and the third turns the same vector to give
		// the axis on the first body. A hinge has no pyramid form, so that kind ends up without a
		// limit.
		if (fc->limit == kaDeclAF_Constraint::LIMIT_CONE) {
			kaVec3 left, up;
			axis.OrthogonalBasis(left, up);
			const kaVec3 cone = left * kaRotation(vec3_origin, axis, fc->limitAngles[0]);
			const kaVec3 body1Axis = left * kaRotation(vec3_origin, axis, fc->limitAngles[2]);
			c->SetLimit(cone, fc->limitAngles[1], body1Axis);
		} else {
			c->SetNoLimit();
		}
		break;
	}
	case CONSTRAINT_SLIDER:
		static_cast<kaAFConstraint_Slider *>(constraint)->SetAxis(fc->axis.ToVec3());
		break;
	case CONSTRAINT_SPRING: {
		kaAFConstraint_Spring *c = static_cast<kaAFConstraint_Spring *>(constraint);
		c->SetAnchor(fc->anchor.ToVec3(), fc->anchor2.ToVec3());
		c->SetSpring(fc->stretch, fc->compress, fc->damping, fc->restLength);
		c->SetLimit(fc->minLength, fc->maxLength);
		break;
	}
	// A fixed constraint has no parameters beyond its two bodies.
	default: break;
	}
	return true;
}

//===============================================================
// Starting, stopping, posing
//===============================================================

void kaAF::Start() {
	if (!IsLoaded()) {
		return;
	}
	animator->ClearAllAnims(gameLocal.time, 0);
	animator->ClearAllJoints();
	owner->SetPhysics(&physicsObj);
	physicsObj.EnableClip();
	physicsObj.Activate();
	isActive = true;
}

// Poses the bodies from the current animation and starts the simulation. With an inherit time of
// 100 ms the bodies are posed as they were 100 ms ago and then as they are now, so they start with
// the speed the animation gave them; below 1 ms they get no velocity from it.
void kaAF::StartFromCurrentPose(int inheritVelocityTime) {
	if (!IsLoaded()) {
		return;
	}
	if (inheritVelocityTime < 1) {
		SetupPose(owner, gameLocal.time);
	} else {
		physicsObj.Rest();
		SetupPose(owner, gameLocal.time - inheritVelocityTime);
		ChangePose(owner, gameLocal.time);
	}
	// SetupPose does not update the clip models while the figure is inactive, so it is done here
	// before the simulation starts.
	physicsObj.UpdateClipModels();
	TestSolid();
	Start();
	// This has to follow Start, because UpdateAnimation does nothing until isActive is set.
	UpdateAnimation();
	owner->UpdateModel();
	owner->Present();
}

// The bodies stay loaded, and physicsObj stays the owner's physics until someone gives the owner
// another. Until then CanPose keeps refusing to pose from the animation.
void kaAF::Stop() {
	physicsObj.UnlinkClip();
	isActive = false;
}

void kaAF::Rest() {
	physicsObj.Rest();
}

// Posing is refused while the simulation drives the owner, as the animation would overwrite its
// result. Refusing the time of the last pose avoids repeated work and keeps the time step in
// ChangePose from being zero.
bool kaAF::CanPose(kaEntity *ent, int time) const {
	return IsLoaded() && ent && ent->GetAnimator() && ent->GetRenderEntity() && owner->GetPhysics() != &physicsObj &&
		time != poseTime;
}

// Places each recorded body from its joint, going from joint space through model space to the
// world of the render entity. An invDelta of 0 leaves velocities as they are; otherwise it is the
// inverse of the elapsed seconds.
void kaAF::PoseBodies(kaEntity *ent, int time, float invDelta) {
	kaAnimator *entAnimator = ent->GetAnimator();
	const renderEntity_s *renderEntity = ent->GetRenderEntity();
	poseTime = time;
	for (int i = 0; i < jointMods.Num(); i++) {
		const jointConversion_s &mod = jointMods[i];
		kaAFBody *body = physicsObj.GetBody(mod.bodyId);
		kaVec3 origin;
		kaMat3 axis;
		entAnimator->GetJointTransform(mod.jointHandle, time, origin, axis);
		const kaVec3 lastOrigin = body->GetWorldOrigin();
		body->SetWorldOrigin(renderEntity->origin + (origin + mod.bodyOriginInJoint * axis) * renderEntity->axis);
		body->SetWorldAxis(mod.bodyAxisInJoint * axis * renderEntity->axis);
		if (invDelta != 0.0f) {
			kaVec6 velocity = body->GetSpatialVelocity();
			// The first three components are the linear velocity; the angular part keeps its
			// previous value.
			velocity.SubVec3(0) = (body->GetWorldOrigin() - lastOrigin) * invDelta;
			body->SetSpatialVelocity(velocity);
		}
	}
}

void kaAF::SetupPose(kaEntity *ent, int time) {
	if (!CanPose(ent, time)) {
		return;
	}
	PoseBodies(ent, time, 0.0f);
	if (isActive) {
		physicsObj.UpdateClipModels();
	}
}

void kaAF::ChangePose(kaEntity *ent, int time) {
	if (!CanPose(ent, time)) {
		return;
	}
	// The step is worked out before PoseBodies overwrites poseTime. From 900 to 1000 ms it is 0.1
	// s, so invDelta is 10 and a body that moved 3 units gets 30 units per second.
	PoseBodies(ent, time, 1.0f / (0.001f * float(time - poseTime)));
	physicsObj.UpdateClipModels();
}

// Writes the simulated bodies back into the skeleton and returns whether it did, so a caller can
// tell if the model changed.
bool kaAF::UpdateAnimation() {
	if (!IsLoaded() || !isActive || !owner->GetRenderEntity()) {
		return false;
	}
	// A figure at rest is written once more for each new rest and then skipped, as long as its
	// rest start time stays the same.
	if (physicsObj.IsAtRest()) {
		const int restTime = physicsObj.GetRestStartTime();
		if (restTime == restStartTime) {
			return false;
		}
		restStartTime = restTime;
	}

	kaMat3 renderAxis;
	kaVec3 renderOrigin;
	RenderFrame(renderAxis, renderOrigin);
	const kaMat3 renderAxisT = renderAxis.Transpose();

	animator->InitAFPose();
	for (int i = 0; i < jointMods.Num(); i++) {
		const jointConversion_s &mod = jointMods[i];
		// The origin joint needs no modification, since RenderFrame already takes the model's
		// placement from body 0.
		if (mod.jointHandle == 0) {
			continue;
		}
		const kaAFBody *body = physicsObj.GetBody(mod.bodyId);
		// Solves the axis equation of PoseBodies for the joint: the render axis and then the
		// body's fixed turn within the joint are undone by their transposes.
		const kaMat3 axis = mod.bodyAxisInJoint.Transpose() * (body->GetWorldAxis() * renderAxisT);
		const kaVec3 origin = (body->GetWorldOrigin() - mod.bodyOriginInJoint * axis - renderOrigin) * renderAxisT;
		animator->SetAFPoseJointMod(mod.jointHandle, mod.jointMod, axis, origin);
	}
	animator->FinishAFPose(modifiedAnim, GetBounds().Expand(5.0f), gameLocal.time);
	animator->SetAFPoseBlendWeight(1.0f);
	return true;
}

// Bounds are in the model's own space, as drawn by RenderFrame, rather than the world. They are
// built from the bodies tied to joints; without any, the result stays cleared.
kaBounds kaAF::GetBounds() const {
	kaMat3 renderAxis;
	kaVec3 renderOrigin;
	RenderFrame(renderAxis, renderOrigin);
	const kaMat3 renderAxisT = renderAxis.Transpose();
	kaBounds bounds;
	bounds.Clear();
	for (int i = 0; i < jointMods.Num(); i++) {
		const kaAFBody *body = physicsObj.GetBody(jointMods[i].bodyId);
		kaBounds b;
		b.FromTransformedBounds(body->GetClipModel()->GetBounds(), (body->GetWorldOrigin() - renderOrigin) * renderAxisT,
			body->GetWorldAxis() * renderAxisT);
		bounds += b;
	}
	return bounds;
}

// Gives the fixed part of RenderFrame: the origin is turned by this axis, then both are carried
// along by the axis and position of body 0.
void kaAF::GetPhysicsToVisualTransform(kaVec3 &origin, kaMat3 &axis) const {
	origin = -baseOrigin;
	axis = baseAxis.Transpose();
}

// Returns how many entries were written. The caller's list needs room for one entry per clip model
// found, at most MAX_TOUCHING_CLIP_MODELS. An entity with several clip models can appear more than
// once.
int kaAF::EntitiesTouchingAF(afTouch_s touchList[]) const {
	if (!IsLoaded()) {
		return 0;
	}
	std::vector<kaClipModel *> clipModels(MAX_TOUCHING_CLIP_MODELS);
	const int numClipModels = gameLocal.clip.ClipModelsTouchingBounds(physicsObj.GetAbsBounds(), -1, clipModels.data(),
		MAX_TOUCHING_CLIP_MODELS);
	int numTouching = 0;
	for (int i = 0; i < jointMods.Num(); i++) {
		kaAFBody *body = physicsObj.GetBody(jointMods[i].bodyId);
		const kaClipModel *bodyClip = body->GetClipModel();
		for (int j = 0; j < numClipModels; j++) {
			kaClipModel *cm = clipModels[size_t(j)];
			if (!cm || cm->GetEntity() == owner || !cm->IsTraceModel()) {
				continue;
			}
			// The cheap bounds test spares most pairs the exact contents test that follows.
			if (!bodyClip->GetAbsBounds().IntersectsBounds(cm->GetAbsBounds())) {
				continue;
			}
			if (gameLocal.clip.ContentsModel(body->GetWorldOrigin(), bodyClip, body->GetWorldAxis(), -1, cm->Handle(),
					cm->GetOrigin(), cm->GetAxis())) {
				touchList[numTouching].touchedEntity = cm->GetEntity();
				touchList[numTouching].touchedClipModel = cm;
				touchList[numTouching].touchingBody = body;
				numTouching++;
				// Clearing the slot reports each clip model once, with the first body found
				// touching it.
				clipModels[size_t(j)] = nullptr;
			}
		}
	}
	return numTouching;
}

// Ids from 0 up are body ids already. Negative ones are the complement of a joint number, so -1 is
// joint 0 and -6 is joint 5. A joint beyond the table falls back to body 0.
int kaAF::BodyForClipModelId(int id) const {
	if (id >= 0) {
		return id;
	}
	const int joint = ~id;
	return joint < jointBody.Num() ? jointBody[joint] : 0;
}

void kaAF::GetImpactInfo(kaEntity *, int id, const kaVec3 &point, impactInfo_s *info) {
	// Brings the bodies to the current animation first, so the impact meets them where the entity
	// is now. It has no effect when they were posed at this time or the simulation drives them.
	// The same holds for ApplyImpulse and AddForce.
	SetupPose(owner, gameLocal.time);
	physicsObj.GetImpactInfo(BodyForClipModelId(id), point, info);
}

void kaAF::ApplyImpulse(kaEntity *, int id, const kaVec3 &point, const kaVec3 &impulse) {
	SetupPose(owner, gameLocal.time);
	physicsObj.ApplyImpulse(BodyForClipModelId(id), point, impulse);
}

void kaAF::AddForce(kaEntity *, int id, const kaVec3 &point, const kaVec3 &force) {
	SetupPose(owner, gameLocal.time);
	physicsObj.AddForce(BodyForClipModelId(id), point, force);
}

// Moves bodies that start inside something solid and returns whether there were any. Although
// const, it changes the bodies themselves. With af_testSolid off nothing is tested or moved.
bool kaAF::TestSolid() const {
	if (!IsLoaded() || !af_testSolid.GetBool()) {
		return false;
	}
	bool solid = false;
	for (int i = 0; i < physicsObj.GetNumBodies(); i++) {
		kaAFBody *body = physicsObj.GetBody(i);
		trace_t trace;
		// Start and end are the same point, so a hit means the body is already in contact where it
		// stands; the owner is left out of the test.
		if (gameLocal.clip.Translation(trace, body->GetWorldOrigin(), body->GetWorldOrigin(), body->GetClipModel(),
				body->GetWorldAxis(), body->GetClipMask(), owner)) {
			const float depth = std::fabs(trace.contact.normal * trace.contact.point - trace.contact.dist);
			// Pushes the body out along the contact normal by the depth plus a margin of 8 units,
			// so a depth of 2 moves it by 10.
			body->SetWorldOrigin(body->GetWorldOrigin() + trace.contact.normal * (depth + 8.0f));
			gameLocal.DWarning("%s: body '%s' stuck in %d (normal = %.2f %.2f %.2f, depth = %.2f)", OwnerName(),
				body->GetName().c_str(), trace.contact.contents, trace.contact.normal.x, trace.contact.normal.y, trace.contact.normal.z,
				depth);
			solid = true;
		}
	}
	return solid;
}

//===============================================================
// Bind constraints
//===============================================================

void kaAF::AddBindConstraints() {
	if (!IsLoaded()) {
		return;
	}
	kaMat3 renderAxis;
	kaVec3 renderOrigin;
	RenderFrame(renderAxis, renderOrigin);
	const kaDict &args = owner->spawnArgs;
	const int prefixLength = int(strlen(BIND_CONSTRAINT_PREFIX));
	for (const kaKeyValue *kv = args.MatchPrefix(BIND_CONSTRAINT_PREFIX); kv;
		kv = args.MatchPrefix(BIND_CONSTRAINT_PREFIX, kv)) {
		const kaStr constraintName = kv->GetKey().c_str() + prefixLength;
		kaLexer lexer(kv->GetValue().c_str(), kv->GetValue().Length(), kv->GetKey().c_str(),
			LEXER_NO_ERRORS | LEXER_NO_WARNINGS | LEXER_ALLOW_PATH_NAMES);
		kaToken type, bodyName, jointName;
		lexer.ReadToken(&type);
		lexer.ReadToken(&bodyName);
		kaAFBody *body = physicsObj.GetBody(bodyName.c_str());
		if (!body) {
			gameLocal.Warning("kaAF::AddBindConstraints: body '%s' not found on entity '%s'", bodyName.c_str(),
				OwnerName());
			continue;
		}
		if (!type.Icmp("fixed")) {
			// A null second body marks the constraint as holding to something outside the figure,
			// which SetConstraintPosition checks for.
			physicsObj.AddConstraint(new kaAFConstraint_Fixed(constraintName, body, nullptr));
		} else if (!type.Icmp("ballAndSocket") || !type.Icmp("universal")) {
			lexer.ReadToken(&jointName);
			const jointHandle_t joint = animator->GetJointHandle(jointName.c_str());
			kaVec3 origin(vec3_origin);
			kaMat3 axis;
			if (joint < 0) {
				gameLocal.Warning("kaAF::AddBindConstraints: joint '%s' not found", jointName.c_str());
			}
			// a missing joint anchors at the model's origin
			animator->GetJointTransform(joint, gameLocal.time, origin, axis);
			// The joint's position is in model space and is brought into the world with the frame
			// the simulated bodies define.
			const kaVec3 anchor = renderOrigin + origin * renderAxis;
			if (!type.Icmp("ballAndSocket")) {
				kaAFConstraint_BallAndSocketJoint *c = new kaAFConstraint_BallAndSocketJoint(constraintName, body,
					nullptr);
				c->SetAnchor(anchor);
				physicsObj.AddConstraint(c);
			} else {
				kaAFConstraint_UniversalJoint *c = new kaAFConstraint_UniversalJoint(constraintName, body, nullptr);
				c->SetAnchor(anchor);
				c->SetShafts(kaVec3(0, 0, 1), kaVec3(0, 0, -1));
				physicsObj.AddConstraint(c);
			}
		} else {
			gameLocal.Warning("kaAF::AddBindConstraints: unknown constraint type '%s' on entity '%s'", type.c_str(),
				OwnerName());
		}
	}
	// Save stores this flag, and Restore uses it to decide whether to read the spawn arguments
	// again.
	hasBindConstraints = true;
}

void kaAF::RemoveBindConstraints() {
	if (!IsLoaded()) {
		return;
	}
	const kaDict &args = owner->spawnArgs;
	const int prefixLength = int(strlen(BIND_CONSTRAINT_PREFIX));
	for (const kaKeyValue *kv = args.MatchPrefix(BIND_CONSTRAINT_PREFIX); kv;
		kv = args.MatchPrefix(BIND_CONSTRAINT_PREFIX, kv)) {
		const char *constraintName = kv->GetKey().c_str() + prefixLength;
		// A key whose body or type was not recognised never produced a constraint, so its absence
		// here is normal.
		if (physicsObj.GetConstraint(constraintName)) {
			physicsObj.DeleteConstraint(constraintName);
		}
	}
	hasBindConstraints = false;
}

// Moves the outer anchor of a bind constraint to pos. Constraints between two bodies of the figure
// are refused, as are types other than the three with an anchor read below.
void kaAF::SetConstraintPosition(const char *constraintName, const kaVec3 &pos) {
	kaAFConstraint *constraint = physicsObj.GetConstraint(constraintName);
	if (!constraint) {
		gameLocal.Warning("can't find a constraint with the name '%s'", constraintName);
		return;
	}
	if (constraint->GetBody2()) {
		gameLocal.Warning("constraint '%s' does not bind to another entity", constraintName);
		return;
	}
	kaVec3 anchor;
	switch (constraint->GetType()) {
	case CONSTRAINT_BALLANDSOCKETJOINT:
		anchor = static_cast<kaAFConstraint_BallAndSocketJoint *>(constraint)->GetAnchor();
		break;
	case CONSTRAINT_UNIVERSALJOINT:
		anchor = static_cast<kaAFConstraint_UniversalJoint *>(constraint)->GetAnchor();
		break;
	case CONSTRAINT_HINGE: anchor = static_cast<kaAFConstraint_Hinge *>(constraint)->GetAnchor(); break;
	default: gameLocal.Warning("cannot set the constraint position for '%s'", constraintName); return;
	}
	// Translate takes an offset, not a position: an anchor at (0, 0, 10) and a pos of (5, 0, 10)
	// shift it by (5, 0, 0).
	constraint->Translate(pos - anchor);
}

//===============================================================
// Body poses as keys, save games
//===============================================================

void kaAF::SaveState(kaDict &args) const {
	for (int i = 0; i < jointMods.Num(); i++) {
		const kaAFBody *body = physicsObj.GetBody(jointMods[i].bodyId);
		const kaStr key = kaStr(BODY_KEY_PREFIX) + body->GetName();
		kaStr value = body->GetWorldOrigin().ToString(8);
		value += " ";
		value += body->GetWorldAxis().ToAngles().ToString(8);
		args.Set(key.c_str(), value.c_str());
	}
}

void kaAF::LoadState(const kaDict &args) {
	const int prefixLength = int(strlen(BODY_KEY_PREFIX));
	for (const kaKeyValue *kv = args.MatchPrefix(BODY_KEY_PREFIX); kv; kv = args.MatchPrefix(BODY_KEY_PREFIX, kv)) {
		const char *bodyName = kv->GetKey().c_str() + prefixLength;
		kaAFBody *body = physicsObj.GetBody(bodyName);
		if (!body) {
			gameLocal.Warning("Unknown body part %s in articulated figure %s", bodyName, name.c_str());
			continue;
		}
		// Numbers missing from the value keep these zeros, as sscanf stops at the first it cannot
		// read.
		kaVec3 origin(vec3_origin);
		kaAngles angles(0.0f, 0.0f, 0.0f);
		sscanf(kv->GetValue().c_str(), "%f %f %f %f %f %f", &origin.x, &origin.y, &origin.z, &angles.pitch,
			&angles.yaw, &angles.roll);
		body->SetWorldOrigin(origin);
		body->SetWorldAxis(angles.ToMat3());
	}
	physicsObj.UpdateClipModels();
}

// The order of writes has to match the reads in Restore. The joint tables and the pose anim index
// are not saved, because Load rebuilds them from the figure's name.
void kaAF::Save(kaSaveGame *savefile) const {
	savefile->WriteObject(owner);
	savefile->WriteString(name.c_str());
	savefile->WriteBool(hasBindConstraints);
	savefile->WriteVec3(baseOrigin);
	savefile->WriteMat3(baseAxis);
	savefile->WriteInt(poseTime);
	savefile->WriteInt(restStartTime);
	savefile->WriteBool(isLoaded);
	savefile->WriteBool(isActive);
	savefile->WriteStaticObject(physicsObj);
}

// Rebuilds the figure in the order its state depends on. addConstraints lets the owner add
// constraints of its own at the right moment and may be empty.
void kaAF::Restore(kaRestoreGame *savefile, const std::function<void()> &addConstraints) {
	kaClass *ownerObject = nullptr;
	savefile->ReadObject(ownerObject);
	owner = ownerObject ? gameLocal.AsEntity(ownerObject) : nullptr;
	if (ownerObject && !owner) {
		savefile->Error("articulated figure refers to an object of class '%s' as its owner",
			ownerObject->GetClassname());
	}
	savefile->ReadString(name);
	savefile->ReadBool(hasBindConstraints);
	savefile->ReadVec3(baseOrigin);
	savefile->ReadMat3(baseAxis);
	savefile->ReadInt(poseTime);
	savefile->ReadInt(restStartTime);
	savefile->ReadBool(isLoaded);
	savefile->ReadBool(isActive);

	animator = nullptr;
	modifiedAnim = 0;
	if (owner) {
		SetAnimator(owner->GetAnimator());
		Load(owner, name.c_str());
		if (hasBindConstraints) {
			AddBindConstraints();
		}
		if (addConstraints) {
			addConstraints();
		}
	}
	// Read after Load and the added constraints, so the bodies and constraints are in place and
	// the saved state follows the load pose instead of being overwritten by it.
	savefile->ReadStaticObject(physicsObj);

	// the anims and joints go as at the start and the pose is made again,
	// yet the owner's restored animator keeps the pending update it was
	// saved with: the new pose changes its frame at this time whatever the
	// flag, and a game saved again writes what it was read from
	const bool updatePending = animator && animator->ForceUpdatePending();
	if (owner && isActive) {
		// Follows the steps of Start, except that the owner's physics goes through RestorePhysics
		// and physicsObj is not activated, since its state has just been read.
		animator->ClearAllAnims(gameLocal.time, 0);
		animator->ClearAllJoints();
		owner->RestorePhysics(&physicsObj);
		physicsObj.EnableClip();
	}
	UpdateAnimation();
	if (animator && !updatePending) {
		animator->ClearForceUpdate();
	}
}
