// Rigid-body physics.
//
// The orientation O maps a body-space vector b to the world as the row
// vector b * O; the mass centre is at position + centerOfMass * O; the world
// inverse inertia tensor is W = O^T I^-1 O, the angular velocity W L and the
// linear velocity P / mass.
#include "vesk/physics/Physics_RigidBody.h"

#include <cmath>

#include "cm/CollisionModel.h"
#include "framework/UsercmdGen.h"
#include "framework/services/RenderWorld.h"
#include "kalib/BitMsg.h"
#include "kalib/Color.h"
#include "kalib/Str.h"
#include "kalib/math/Quat.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/PhysicsCVars.h"

namespace {

// Serves twice: as the smallest separating speed CollisionImpulse aims for, and as the highest
// sideways speed TestIfAtRest accepts. Raising it makes soft hits bounce harder and lets faster
// sliding bodies fall asleep.
const float STOP_SPEED = 10.0f;
const float REST_GRAVITY_SPEED = 20.0f;
// Compared with a squared length, so the limit is about 3.16 radians per second, not 10.
const float REST_ANGULAR_SPEED_SQR = 10.0f;
const int REST_MIN_CONTACTS = 3;
// Cosine of the tilt allowed between the mean contact normal and straight up: 0.7 is about 45
// degrees.
const float REST_MIN_SUPPORT = 0.7f;
const int MAX_CONTACTS = 10;
const float CONTACT_DEPTH = 0.25f;
// A trace that got less than this share of its way counts as not having moved at all.
const float NO_MOVE_FRACTION = 0.0001f;
const float MAX_INERTIA_RATIO = 10.0f;
// Multiplied into the inverse tensor wherever it is computed, so inverseInertiaTensor is a sixth
// of the plain inverse of inertiaTensor and a given angular momentum turns the body six times
// slower. Code that recomputes the inverse must apply it again.
const float INVERSE_INERTIA_SCALE = 1.0f / 6.0f;
// The length of one downward trace. A body higher up needs several calls of Evaluate to reach the
// floor.
const float DROP_DISTANCE = 128.0f;
const float HULL_EPSILON = 0.1f;

// WriteToSnapshot and ReadFromSnapshot must use the same widths for a field, or all that follows
// it in the message is misread. Seven mantissa bits keep about two decimal digits, so momenta and
// forces arrive rounded.
const int RB_VELOCITY_EXPONENT_BITS = 5;
const int RB_VELOCITY_MANTISSA_BITS = 10;
const int RB_MOMENTUM_EXPONENT_BITS = 8;
const int RB_MOMENTUM_MANTISSA_BITS = 7;
const int RB_FORCE_EXPONENT_BITS = 8;
const int RB_FORCE_MANTISSA_BITS = 7;

// The motion state is cast to a plain float array and back: 3 for the position, 9 for the
// orientation, 3 for each momentum. A new member or padding would shift what the integrator reads.
static_assert(sizeof(rigidBodyOdeState_s) == 18 * sizeof(float), "the integrator steps 18 packed floats");

// The matrix times the column vector.
kaVec3 Apply(const kaMat3 &m, const kaVec3 &v) {
	return kaVec3(m[0] * v, m[1] * v, m[2] * v);
}

// Catches infinities and NaN, which a range test alone can let through because comparisons with
// NaN are false.
bool IsFinite(const kaVec3 &v) {
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const kaMat3 &m) {
	return IsFinite(m[0]) && IsFinite(m[1]) && IsFinite(m[2]);
}

// A point projected onto the plane through the origin orthogonal to the unit normal.
kaVec3 Flatten(const kaVec3 &p, const kaVec3 &normal) {
	return p - (p * normal) * normal;
}

// Exposes the bit pattern of a float so it can be sent as a 32-bit integer delta. FromBits undoes
// it without any rounding.
int Bits(float f) {
	return int(kaMath::FloatBits(f));
}

float FromBits(int bits) {
	return kaMath::BitsFloat(uint32_t(bits));
}

// Rebuilds a rotation from three quaternion components. The fourth need not be sent, since a unit
// quaternion's length fixes it up to its sign.
kaMat3 FromCQuat(float x, float y, float z) {
	kaCQuat q;
	q.x = x;
	q.y = y;
	q.z = z;
	return q.ToMat3();
}

// The order of the fields is the save format. RestorePState has to read the same fields in the
// same order. The external force and torque are included because they may have been added but not
// yet used by a step.
void SavePState(kaSaveGame *savefile, const rigidBodyPState_s &state) {
	savefile->WriteInt(state.atRest);
	savefile->WriteFloat(state.lastTimeStep);
	savefile->WriteVec3(state.localOrigin);
	savefile->WriteMat3(state.localAxis);
	savefile->WriteVec6(state.pushVelocity);
	savefile->WriteVec3(state.externalForce);
	savefile->WriteVec3(state.externalTorque);
	savefile->WriteVec3(state.motion.position);
	savefile->WriteMat3(state.motion.orientation);
	savefile->WriteVec3(state.motion.linearMomentum);
	savefile->WriteVec3(state.motion.angularMomentum);
}

void RestorePState(kaRestoreGame *savefile, rigidBodyPState_s &state) {
	savefile->ReadInt(state.atRest);
	savefile->ReadFloat(state.lastTimeStep);
	savefile->ReadVec3(state.localOrigin);
	savefile->ReadMat3(state.localAxis);
	savefile->ReadVec6(state.pushVelocity);
	savefile->ReadVec3(state.externalForce);
	savefile->ReadVec3(state.externalTorque);
	savefile->ReadVec3(state.motion.position);
	savefile->ReadMat3(state.motion.orientation);
	savefile->ReadVec3(state.motion.linearMomentum);
	savefile->ReadVec3(state.motion.angularMomentum);
}

// shared by every rigid body: the answers of GetLinearVelocity and GetAngularVelocity
kaVec3 sharedLinearVelocity;
kaVec3 sharedAngularVelocity;

}  // namespace

// The derivatives of the integrated state, whose orientation is held
// transposed (R = O^T).
void RigidBodyDerivatives(const float, const void *clientData, const float *state, float *derivatives) {
	// The client data is the body that the constructor handed to the integrator. Mass, friction
	// and external forces come from it, while the momenta and orientation come from the state
	// array.
	const kaPhysics_RigidBody *p = static_cast<const kaPhysics_RigidBody *>(clientData);
	const rigidBodyOdeState_s *s = reinterpret_cast<const rigidBodyOdeState_s *>(state);
	rigidBodyOdeState_s *d = reinterpret_cast<rigidBodyOdeState_s *>(derivatives);

	// With the orientation held transposed, this product is the same world inverse inertia tensor
	// that WorldInverseInertia computes from the untransposed one.
	const kaMat3 inverseWorldInertia = s->orientation * p->inverseInertiaTensor * s->orientation.Transpose();
	const kaVec3 w = Apply(inverseWorldInertia, s->angularMomentum);
	// The matrix that gives w x v when applied to a column vector v. Times the transposed
	// orientation it gives that orientation's rate of change, which is why Integrate transposes
	// before stepping.
	const kaMat3 cross(0.0f, -w.z, w.y, w.z, 0.0f, -w.x, -w.y, w.x, 0.0f);
	d->position = p->inverseMass * s->linearMomentum;
	d->orientation = cross * s->orientation;
	// Friction takes away a share of the momentum per second. With 0.6 and an Euler step of 0.016
	// seconds and no force, the momentum keeps 1 - 0.6 * 0.016 = 0.9904 of its size. Gravity is
	// absent here because Integrate adds it.
	d->linearMomentum = p->current.externalForce - p->linearFriction * s->linearMomentum;
	d->angularMomentum = p->current.externalTorque - p->angularFriction * s->angularMomentum;
}

KA_GAME_CLASS_DEFINE(kaPhysics_RigidBody, kaPhysics_Base)
KA_GAME_CLASS_END

kaPhysics_RigidBody::kaPhysics_RigidBody()
	: linearFriction(0.6f),
	  angularFriction(0.6f),
	  contactFriction(0.0f),
	  bouncyness(0.6f),
	  clipModel(nullptr),
	  mass(1.0f),
	  inverseMass(1.0f),
	  centerOfMass(vec3_origin),
	  inertiaTensor(mat3_identity),
	  inverseInertiaTensor(mat3_identity),
	  integrator(nullptr),
	  dropToFloor(false),
	  testSolid(false),
	  noImpact(false),
	  noContact(false),
	  hasMaster(false),
	  isOrientated(false) {
	// Negative means awake. Zero or more is the game time at which the body came to rest, so the
	// same field answers IsAtRest and GetRestStartTime.
	current.atRest = -1;
	current.lastTimeStep = float(usercmd_msec);
	current.localOrigin.Zero();
	current.localAxis.Identity();
	current.pushVelocity.Zero();
	current.externalForce.Zero();
	current.externalTorque.Zero();
	current.motion.position.Zero();
	current.motion.orientation.Identity();
	current.motion.linearMomentum.Zero();
	current.motion.angularMomentum.Zero();
	saved = current;
	// The integrator is given this object's address as its client data, so the body must not be
	// moved or copied bytewise while the integrator is in use.
	integrator = new kaODE_Euler(int(sizeof(rigidBodyOdeState_s) / sizeof(float)), RigidBodyDerivatives, this);
	SetClipMask(CONTENTS_SOLID);
}

// The body owns its clip model as well as its integrator. A model passed to SetClipModel must not
// be deleted by the caller while it is still set here.
kaPhysics_RigidBody::~kaPhysics_RigidBody() {
	delete clipModel;
	delete integrator;
}

// The base class goes first, then the fields in exactly the order Restore reads them. The
// integrator is left out because it holds no saved state of the body and the constructor creates
// it.
void kaPhysics_RigidBody::Save(kaSaveGame *savefile) const {
	kaPhysics_Base::Save(savefile);
	SavePState(savefile, current);
	SavePState(savefile, saved);
	savefile->WriteFloat(linearFriction);
	savefile->WriteFloat(angularFriction);
	savefile->WriteFloat(contactFriction);
	savefile->WriteFloat(bouncyness);
	savefile->WriteClipModel(clipModel);
	savefile->WriteFloat(mass);
	savefile->WriteFloat(inverseMass);
	savefile->WriteVec3(centerOfMass);
	savefile->WriteMat3(inertiaTensor);
	savefile->WriteMat3(inverseInertiaTensor);
	savefile->WriteBool(dropToFloor);
	savefile->WriteBool(testSolid);
	savefile->WriteBool(noImpact);
	savefile->WriteBool(noContact);
	savefile->WriteBool(hasMaster);
	savefile->WriteBool(isOrientated);
}

void kaPhysics_RigidBody::Restore(kaRestoreGame *savefile) {
	kaPhysics_Base::Restore(savefile);
	RestorePState(savefile, current);
	RestorePState(savefile, saved);
	savefile->ReadFloat(linearFriction);
	savefile->ReadFloat(angularFriction);
	savefile->ReadFloat(contactFriction);
	savefile->ReadFloat(bouncyness);
	savefile->ReadClipModel(clipModel);
	savefile->ReadFloat(mass);
	savefile->ReadFloat(inverseMass);
	savefile->ReadVec3(centerOfMass);
	savefile->ReadMat3(inertiaTensor);
	savefile->ReadMat3(inverseInertiaTensor);
	savefile->ReadBool(dropToFloor);
	savefile->ReadBool(testSolid);
	savefile->ReadBool(noImpact);
	savefile->ReadBool(noContact);
	savefile->ReadBool(hasMaster);
	savefile->ReadBool(isOrientated);
}

void kaPhysics_RigidBody::SetFriction(const float linear, const float angular, const float contact) {
	// One value outside 0 to 1 rejects the whole call, so the three frictions change together or
	// not at all. Both ends of the range are allowed.
	if (linear < 0.0f || linear > 1.0f || angular < 0.0f || angular > 1.0f || contact < 0.0f || contact > 1.0f) {
		return;
	}
	linearFriction = linear;
	angularFriction = angular;
	contactFriction = contact;
}

void kaPhysics_RigidBody::SetBouncyness(const float b) {
	if (b < 0.0f || b > 1.0f) {
		return;
	}
	bouncyness = b;
}

// Only sets flags. The trace is made by the next Evaluate that finds the body awake and unbound,
// and testSolid asks for a single check that it does not start inside something.
void kaPhysics_RigidBody::DropToFloor() {
	dropToFloor = true;
	testSolid = true;
}

// Makes Evaluate skip contacts altogether: no contact friction is applied and the test for coming
// to rest is not made.
void kaPhysics_RigidBody::NoContact() {
	noContact = true;
}

void kaPhysics_RigidBody::EnableImpact() {
	noImpact = false;
}

// While set, ApplyImpulse and AddForce do nothing and IsPushable is false. The body still moves,
// collides and answers GetImpactInfo.
void kaPhysics_RigidBody::DisableImpact() {
	noImpact = true;
}

const char *kaPhysics_RigidBody::OwnerName() const {
	return self ? gameCore->GetEntityName(self) : "";
}

const char *kaPhysics_RigidBody::OwnerClass() const {
	const kaClass *object = self ? gameCore->EntityObject(self) : nullptr;
	return object ? object->GetClassname() : "";
}

// Puts the clip model where the motion state says the body is. Contact and clip queries read the
// origin and axis from the clip model, so a change of position or orientation has to be followed
// by a link. Needs a clip model; most callers test for one first.
void kaPhysics_RigidBody::Link(int id) {
	clipModel->Link(gameCore->GetClip(), self, id, current.motion.position, current.motion.orientation);
}

void kaPhysics_RigidBody::SetClipModel(kaClipModel *model, const float density, int, bool freeOld) {
	// Written as a negated comparison so that a NaN density is refused too. On refusal the old
	// model and mass stay, and the new model is not taken over.
	if (!self || !model || !model->IsTraceModel() || !(density > 0.0f)) {
		gameCore->Warning("kaPhysics_RigidBody::SetClipModel: needs an owner, a trace model and a positive density");
		return;
	}
	// Setting the same model again, for instance with another density, must not delete it. With
	// freeOld false the old model is no longer reachable from here and is left for the caller to
	// free.
	if (clipModel && clipModel != model && freeOld) {
		delete clipModel;
	}
	clipModel = model;
	Link(0);

	float newMass;
	kaVec3 newCenterOfMass;
	kaMat3 newInertiaTensor;
	clipModel->GetMassProperties(density, newMass, newCenterOfMass, newInertiaTensor);
	// Falls back to a unit mass centred on the origin, because SetMassProperties divides by the
	// mass.
	if (!(newMass > 0.0f) || !std::isfinite(newMass)) {
		gameCore->Warning("kaPhysics_RigidBody::SetClipModel: invalid mass for entity '%s' type '%s'", OwnerName(),
			OwnerClass());
		newMass = 1.0f;
		newCenterOfMass.Zero();
		newInertiaTensor.Identity();
	}
	SetMassProperties(newMass, newCenterOfMass, newInertiaTensor);
	// The old momenta belong to the old mass and would mean a different velocity with the new one,
	// so the body starts still.
	current.motion.linearMomentum.Zero();
	current.motion.angularMomentum.Zero();
}

void kaPhysics_RigidBody::SetMassProperties(float newMass, const kaVec3 &newCenterOfMass,
	const kaMat3 &newInertiaTensor) {
	mass = newMass;
	centerOfMass = newCenterOfMass;
	inertiaTensor = newInertiaTensor;

	// the smallest diagonal element, ties going to the later one
	const float d[3] = {inertiaTensor[0][0], inertiaTensor[1][1], inertiaTensor[2][2]};
	int m;
	// For (2, 2, 5) the first test fails and the second picks index 1; for (3, 3, 3) both fail and
	// index 2 is taken.
	if (d[0] < d[1]) {
		m = d[0] < d[2] ? 0 : 2;
	} else {
		m = d[1] < d[2] ? 1 : 2;
	}
	bool balanced = true;
	for (int k = 0; k < 3; k++) {
		// A smallest element of zero gives infinity or NaN here. Neither passes as balanced, and
		// the test for a positive d[m] below then leaves the tensor to the degenerate case.
		balanced &= d[k] / d[m] <= MAX_INERTIA_RATIO;
	}
	if (!balanced && d[m] > 0.0f) {
		gameCore->DWarning("kaPhysics_RigidBody::SetClipModel: unbalanced inertia tensor for entity '%s' type '%s'",
			OwnerName(), OwnerClass());
		kaMat3 scale = mat3_identity;
		// Visits the two axes other than the smallest and brings both diagonal elements to ten
		// times the smallest. A diagonal of (1, 5, 40) gets the factors 2 and 0.25 and becomes (1,
		// 10, 10). Long thin shapes would otherwise spin very fast about their thin axis.
		for (int k = 1; k < 3; k++) {
			const int i = (m + k) % 3;
			scale[i][i] = MAX_INERTIA_RATIO * d[m] / d[i];
		}
		inertiaTensor = inertiaTensor * scale;
	}

	// a flat or broken shape has no inverse: it turns like a ball of its mass
	kaMat3 inverse = inertiaTensor;
	// The inversion works on a copy, so inertiaTensor is intact if it fails. The finite tests come
	// on both sides of it, as a finite but tiny tensor can still invert to infinity.
	if (!(d[m] > 0.0f) || !IsFinite(inertiaTensor) || !inverse.InverseSelf() || !IsFinite(inverse)) {
		gameCore->Warning("kaPhysics_RigidBody::SetClipModel: degenerate inertia tensor for entity '%s' type '%s'",
			OwnerName(), OwnerClass());
		inertiaTensor = mat3_identity * mass;
		inverse = mat3_identity * (1.0f / mass);
	}
	inverseMass = 1.0f / mass;
	inverseInertiaTensor = inverse * INVERSE_INERTIA_SCALE;
}

kaClipModel *kaPhysics_RigidBody::GetClipModel(int) const {
	return clipModel;
}

// The count is 1 even before a shape is set, so GetClipModel may still return null.
int kaPhysics_RigidBody::GetNumClipModels() const {
	return 1;
}

void kaPhysics_RigidBody::SetMass(float newMass, int) {
	if (!(newMass > 0.0f) || !std::isfinite(newMass)) {
		gameCore->Warning("kaPhysics_RigidBody::SetMass: invalid mass %f for entity '%s' type '%s'", newMass,
			OwnerName(), OwnerClass());
		return;
	}
	// For a fixed shape the inertia grows in proportion to the mass, so the tensor is scaled by
	// new over old; going from 10 to 20 doubles it. This must run before mass is overwritten. The
	// momenta are kept, so that change halves the linear velocity.
	inertiaTensor *= newMass / mass;
	kaMat3 inverse = inertiaTensor;
	if (inverse.InverseSelf()) {
		inverseInertiaTensor = inverse * INVERSE_INERTIA_SCALE;
	}
	mass = newMass;
	inverseMass = 1.0f / newMass;
}

float kaPhysics_RigidBody::GetMass(int) const {
	return mass;
}

void kaPhysics_RigidBody::SetContents(int contents, int) {
	if (clipModel) {
		clipModel->SetContents(contents);
	}
}

int kaPhysics_RigidBody::GetContents(int) const {
	return clipModel ? clipModel->GetContents() : 0;
}

// Without a shape the answer comes from the base class, so a caller gets a valid reference either
// way.
const kaBounds &kaPhysics_RigidBody::GetBounds(int) const {
	return clipModel ? clipModel->GetBounds() : kaPhysics_Base::GetBounds();
}

const kaBounds &kaPhysics_RigidBody::GetAbsBounds(int) const {
	return clipModel ? clipModel->GetAbsBounds() : kaPhysics_Base::GetAbsBounds();
}

kaVec3 kaPhysics_RigidBody::MassCenter() const {
	return current.motion.position + centerOfMass * current.motion.orientation;
}

kaMat3 kaPhysics_RigidBody::WorldInverseInertia() const {
	const kaMat3 &o = current.motion.orientation;
	return o.Transpose() * inverseInertiaTensor * o;
}

// Takes the tensor as an argument so that a caller can compute it once and reuse it while the
// angular momentum changes, as ContactFriction does. It stays valid only as long as the
// orientation does.
kaVec3 kaPhysics_RigidBody::AngularVelocityOf(const kaMat3 &worldInverseInertia) const {
	return Apply(worldInverseInertia, current.motion.angularMomentum);
}

// Steps the motion from current into next. The integrator wants the mass centre and a transposed
// orientation, so current is converted in place for the call and put back afterwards. The caller
// must have copied current into next, since only the motion and the rest time are written here.
void kaPhysics_RigidBody::Integrate(const float deltaTime, rigidBodyPState_s &next) {
	// Kept so that the position can be restored exactly, without the rounding of adding and
	// subtracting the mass centre offset.
	const kaVec3 position = current.motion.position;
	current.motion.position = MassCenter();
	current.motion.orientation.TransposeSelf();

	integrator->Evaluate(reinterpret_cast<const float *>(&current.motion), reinterpret_cast<float *>(&next.motion),
		0.0f, deltaTime);
	// Adding a scaled derivative to a rotation matrix leaves it slightly skewed. Unless corrected
	// at each step the error would build up and distort the body.
	next.motion.orientation.OrthoNormalizeSelf();
	// gravity is added outside the integrator
	next.motion.linearMomentum += deltaTime * gravityVector * mass;

	current.motion.orientation.TransposeSelf();
	next.motion.orientation.TransposeSelf();
	current.motion.position = position;
	// Turns the mass centre back into the body's origin. It has to use the new orientation, in its
	// untransposed form, so it comes after the transpose above.
	next.motion.position -= centerOfMass * next.motion.orientation;
	next.atRest = current.atRest;
}

bool kaPhysics_RigidBody::CheckForCollisions(const float, rigidBodyPState_s &next, trace_t &collision) {
	// With row vectors the new orientation is the old one times the turn, so the turn is the
	// transposed old one times the new.
	kaRotation rotation = (current.motion.orientation.Transpose() * next.motion.orientation).ToRotation();
	rotation.SetOrigin(current.motion.position);
	if (!gameCore->GetClip().Motion(collision, current.motion.position, next.motion.position, rotation, clipModel,
			current.motion.orientation, clipMask, self)) {
		return false;
	}
	// On a hit the body stops where the trace stopped and takes back the momenta from before the
	// step, dropping this step's gravity, forces and friction. CollisionImpulse then works from
	// those.
	next.motion.position = collision.endPos;
	next.motion.orientation = collision.endAxis;
	next.motion.linearMomentum = current.motion.linearMomentum;
	next.motion.angularMomentum = current.motion.angularMomentum;
	return true;
}

// Changes the momenta of this body for the hit and hands back the impulse, so that Evaluate can
// later apply its opposite to the other entity. Returns true when the game's collision handler
// asks the body to stop.
bool kaPhysics_RigidBody::CollisionImpulse(const trace_t &collision, kaVec3 &impulse) {
	// Stays zeroed if the slot holds no entity, which makes the other side count as motionless and
	// immovable.
	impactInfo_s info = impactInfo_s();
	kaEntity *ent = EntityInSlot(collision.contact.entityNum);
	if (ent) {
		gameCore->GetImpactInfo(ent, self, collision.contact.id, collision.contact.point, &info);
	}

	const kaMat3 w = WorldInverseInertia();
	const kaVec3 r = collision.contact.point - MassCenter();
	// Velocity of the contact point relative to the other body: linear part, plus spin about the
	// mass centre, minus the other side's motion. Negative along the normal means closing in.
	const kaVec3 velocity =
		inverseMass * current.motion.linearMomentum + AngularVelocityOf(w).Cross(r) - info.velocity;
	const kaVec3 &normal = collision.contact.normal;
	const float speed = velocity * normal;
	// The change wanted in the normal speed. With a bouncyness of 0.6, closing at 100 gives 160,
	// so the bodies part at 60. Closing at 5 is slower than STOP_SPEED and gives a flat 10, so
	// they part at 5 instead of sinking into each other.
	const float numerator = speed > -STOP_SPEED ? STOP_SPEED : -(1.0f + bouncyness) * speed;
	// How much the normal speed changes per unit of impulse: the share of the mass plus the share
	// of the turning it causes. A hit far from the mass centre turns the body more and so needs a
	// smaller impulse.
	float denominator = inverseMass + (Apply(w, r.Cross(normal)).Cross(r)) * normal;
	// A movable partner gives way as well, which raises the denominator and lowers the impulse. An
	// inverse mass of zero stands for one that cannot be moved.
	if (info.invMass != 0.0f) {
		denominator += info.invMass + (Apply(info.invInertiaTensor, info.position.Cross(normal)).Cross(info.position)) * normal;
	}
	impulse = (numerator / denominator) * normal;

	current.motion.linearMomentum += impulse;
	current.motion.angularMomentum += r.Cross(impulse);
	// stuck against something: lose energy rather than push on forever
	if (collision.fraction < NO_MOVE_FRACTION) {
		current.motion.linearMomentum *= 0.5f;
		current.motion.angularMomentum *= 0.5f;
	}
	// The handler receives the relative velocity from before the impulse, which is the speed of
	// the impact itself.
	return self && gameCore->Collide(self, collision, velocity);
}

void kaPhysics_RigidBody::ContactFriction(float) {
	// Tensor and mass centre are computed once because only momenta change in the loop. The
	// contacts are worked one after another, and each sees the velocity left by those before it,
	// so their order affects the result.
	const kaMat3 w = WorldInverseInertia();
	const kaVec3 massCenter = MassCenter();
	for (int i = 0; i < contacts.Num(); i++) {
		const kaVec3 &normal = contacts[i].normal;
		const kaVec3 r = contacts[i].point - massCenter;
		const kaVec3 velocity = inverseMass * current.motion.linearMomentum + AngularVelocityOf(w).Cross(r);
		const kaVec3 normalVelocity = (velocity * normal) * normal;

		kaVec3 dir = -(velocity - normalVelocity);
		float magnitude = dir.Normalize();
		float denominator = inverseMass + (Apply(w, r.Cross(dir)).Cross(r)) * dir;
		// Removes the share contactFriction of the sideways speed at this point: 0 leaves the
		// sliding alone, 1 stops the point dead.
		kaVec3 impulse = (contactFriction * magnitude / denominator) * dir;
		// no sideways motion leaves no direction to rub along
		if (magnitude > 0.0f) {
			current.motion.linearMomentum += impulse;
			current.motion.angularMomentum += r.Cross(impulse);
		}

		// If the point was also moving into the surface, that part is cancelled completely and
		// without bounce, which keeps gravity from driving a lying body into the floor. A point
		// moving away is left alone.
		if (normalVelocity * normal < 0.0f) {
			dir = -normalVelocity;
			magnitude = dir.Normalize();
			denominator = inverseMass + (Apply(w, r.Cross(dir)).Cross(r)) * dir;
			impulse = (magnitude / denominator) * dir;
			current.motion.linearMomentum += impulse;
			current.motion.angularMomentum += r.Cross(impulse);
		}
	}
}

// Decides whether the body may fall asleep: enough contacts, pushing upwards, with the mass centre
// above the area they span, and little motion left. A body whose rest time is already set passes
// at once; Evaluate relies on this after a collision that asked for a stop.
bool kaPhysics_RigidBody::TestIfAtRest() const {
	if (current.atRest >= 0) {
		return true;
	}
	if (contacts.Num() < REST_MIN_CONTACTS) {
		return false;
	}
	kaVec3 average = vec3_origin;
	for (int i = 0; i < contacts.Num(); i++) {
		average += contacts[i].normal;
	}
	average /= float(contacts.Num());
	average.Normalize();
	// The gravity normal points down, so good support gives a value near -1. Contacts on a steep
	// slope or a wall come out above -0.7 and keep the body awake.
	if (average * gravityNormal > -REST_MIN_SUPPORT) {
		return false;
	}

	// The contacts are flattened along gravity and their convex hull is the area the body stands
	// on. A crate whose mass centre hangs beyond a ledge falls outside the hull and goes on
	// tipping.
	kaFixedWinding hull;
	for (int i = 0; i < contacts.Num(); i++) {
		hull.AddToConvexHull(Flatten(contacts[i].point, gravityNormal), gravityNormal, HULL_EPSILON);
	}
	// Contacts that coincide or lie in a line span no area, so a body balanced on an edge does not
	// rest.
	if (hull.GetNumPoints() < 3) {
		return false;
	}
	if (!hull.PointInside(gravityNormal, Flatten(MassCenter(), gravityNormal), 0.0f)) {
		return false;
	}

	const kaVec3 v = inverseMass * current.motion.linearMomentum;
	// Speed is split along and across gravity because the two have different limits, 20 and 10.
	// The fall speed is tested by its absolute value, so rising counts as well.
	const float gravitySpeed = v * gravityNormal;
	const kaVec3 sideways = v - gravitySpeed * gravityNormal;
	if (sideways.LengthSqr() > STOP_SPEED * STOP_SPEED || kaMath::Fabs(gravitySpeed) > REST_GRAVITY_SPEED) {
		return false;
	}
	const kaMat3 &o = current.motion.orientation;
	const kaVec3 w = Apply(o * inverseInertiaTensor * o.Transpose(), current.motion.angularMomentum);
	return w.LengthSqr() <= REST_ANGULAR_SPEED_SQR;
}

// The momenta are cleared so that nothing is left over when Activate wakes the body later.
void kaPhysics_RigidBody::Rest() {
	current.atRest = gameCore->GetTime();
	current.motion.linearMomentum.Zero();
	current.motion.angularMomentum.Zero();
	if (self) {
		gameCore->DeactivatePhysics(self);
	}
}

// One stage of the drop per call. A trace that moves the body leaves dropToFloor set, so the next
// Evaluate traces again from the new place; the drop ends when a trace cannot move at all, or
// outside the world.
void kaPhysics_RigidBody::DropToFloorAndRest() {
	kaClip &clip = gameCore->GetClip();
	// Tested once, before the first trace. A body that starts inside something is put to rest
	// where it is, since tracing down from there would mean nothing.
	if (testSolid) {
		testSolid = false;
		if (clip.Contents(current.motion.position, clipModel, current.motion.orientation, clipMask, self)) {
			gameCore->DWarning("rigid body in solid for entity '%s' type '%s' at (%s)", OwnerName(), OwnerClass(),
				current.motion.position.ToString(0));
			Rest();
			dropToFloor = false;
			return;
		}
	}

	trace_t tr;
	const kaVec3 down = current.motion.position + gravityNormal * DROP_DISTANCE;
	clip.Translation(tr, current.motion.position, down, clipModel, current.motion.orientation, clipMask, self);
	current.motion.position = tr.endPos;
	// Has to come before EvaluateContacts, which takes its position from the clip model.
	Link(clipModel->GetId());

	if (tr.fraction == 0.0f) {
		EvaluateContacts();
		if (!TestIfAtRest()) {
			gameCore->DWarning("rigid body not at rest for entity '%s' type '%s' at (%s)", OwnerName(), OwnerClass(),
				current.motion.position.ToString(0));
		}
		// The body is put to rest even if the test above failed; that case just leaves a warning
		// for the developer.
		Rest();
		dropToFloor = false;
	} else if (IsOutsideWorld()) {
		gameCore->Warning("rigid body outside world bounds for entity '%s' type '%s' at (%s)", OwnerName(),
			OwnerClass(), current.motion.position.ToString(0));
		Rest();
		dropToFloor = false;
	}
}

// Also called for sleeping bodies, so they stay visible with rb_showBodies. With rb_showActive
// alone, just those awake are drawn.
void kaPhysics_RigidBody::DebugDraw() {
	if (rb_showBodies.GetBool() || (rb_showActive.GetBool() && current.atRest < 0)) {
		if (collisionModelManager && clipModel) {
			collisionModelManager->DrawModel(clipModel->Handle(), clipModel->GetOrigin(), clipModel->GetAxis(),
				vec3_origin, 0.0f);
		}
	}
	kaRenderWorld *renderWorld = gameCore->GetRenderWorld();
	kaVec3 viewOrigin;
	kaMat3 viewAxis;
	if (renderWorld && (rb_showMass.GetBool() || rb_showInertia.GetBool()) &&
		gameCore->GetLocalPlayerView(viewOrigin, viewAxis)) {
		if (rb_showMass.GetBool()) {
			renderWorld->DrawText(va("\n%1.2f", mass), current.motion.position, 0.08f, colorCyan, viewAxis, 1);
		}
		if (rb_showInertia.GetBool()) {
			const kaMat3 &i = inertiaTensor;
			renderWorld->DrawText(va("\n\n\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )\n( %.1f %.1f %.1f )", i[0].x,
									  i[0].y, i[0].z, i[1].x, i[1].y, i[1].z, i[2].x, i[2].y, i[2].z),
				current.motion.position, 0.05f, colorCyan, viewAxis, 1);
		}
	}
	if (rb_showVelocity.GetBool() && clipModel) {
		DrawVelocity(clipModel->GetId(), 0.1f, 4.0f);
	}
}

// Rebuilds the contact list from the clip model's linked place, so the model has to be linked
// first. Without a shape the list is left empty.
bool kaPhysics_RigidBody::EvaluateContacts() {
	ClearContacts();
	if (!clipModel) {
		return false;
	}
	// Makes room for the query to write straight into the list; it is cut to the number found
	// afterwards.
	contacts.SetNum(MAX_CONTACTS, false);

	kaVec6 dir;
	// Contacts are sought in the direction the body is about to move, gravity of one step
	// included. A still body has no momentum, so gravity alone makes it look downwards and find
	// the floor.
	dir.SubVec3(0) = current.motion.linearMomentum + current.lastTimeStep * gravityVector * mass;
	dir.SubVec3(0).Normalize();
	dir.SubVec3(1) = current.motion.angularMomentum;
	dir.SubVec3(1).Normalize();
	const int num = gameCore->GetClip().Contacts(contacts.Ptr(), MAX_CONTACTS, clipModel->GetOrigin(), dir,
		CONTACT_DEPTH, clipModel, clipModel->GetAxis(), clipMask, self);
	contacts.SetNum(num, false);
	AddContactEntitiesForContacts();
	return contacts.Num() != 0;
}

// A bound body is not simulated: it is placed from its local origin and axis in the master's
// frame. Returns whether that moved or turned it.
bool kaPhysics_RigidBody::FollowMaster(float timeStep) {
	const kaVec3 oldOrigin = current.motion.position;
	const kaMat3 oldAxis = current.motion.orientation;
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
	current.motion.position = masterOrigin + current.localOrigin * masterAxis;
	current.motion.orientation = isOrientated ? current.localAxis * masterAxis : current.localAxis;
	Link(clipModel->GetId());
	// a step of no time leaves the momenta as they were rather than dividing by it
	if (timeStep > 0.0f) {
		// The momentum is derived from the distance covered, so that GetLinearVelocity and
		// GetImpactInfo answer for the carried body too. Moving 4 units in 0.016 seconds counts as
		// 250 units per second.
		current.motion.linearMomentum = mass * ((current.motion.position - oldOrigin) / timeStep);
		current.motion.angularMomentum =
			((current.motion.orientation * oldAxis.Transpose()).ToAngularVelocity() / timeStep) * inertiaTensor;
	}
	current.externalForce.Zero();
	current.externalTorque.Zero();
	return current.motion.position != oldOrigin || current.motion.orientation != oldAxis;
}

bool kaPhysics_RigidBody::Evaluate(int timeStepMSec, int) {
	const float timeStep = float(timeStepMSec) * kaMath::M_MS2SEC;
	current.lastTimeStep = timeStep;

	// a body is nothing to move until its owner gives it a shape
	if (!clipModel) {
		return false;
	}
	// Comes before the rest test, so a bound body follows its master even if it was asleep.
	if (hasMaster) {
		return FollowMaster(timeStep);
	}
	if (current.atRest >= 0 || timeStep <= 0.0f) {
		DebugDraw();
		return false;
	}
	if (dropToFloor) {
		DropToFloorAndRest();
		// The drop places the body without integrating, so forces added meanwhile are thrown away
		// instead of acting once it is done.
		current.externalForce.Zero();
		current.externalTorque.Zero();
		return true;
	}

	// Taken out of the clip world while it moves. It is linked again after the collision is
	// resolved and before contacts are evaluated.
	clipModel->Unlink();
	// Starts as a full copy, because Integrate leaves the local placement, push velocity and
	// forces alone and they must survive the assignment back to current.
	rigidBodyPState_s next = current;
	Integrate(timeStep, next);
	trace_t collision;
	const bool collided = CheckForCollisions(timeStep, next, collision);
	current = next;

	kaVec3 impulse;
	// Marking the body as resting here makes TestIfAtRest succeed below, and Rest then clears the
	// momenta.
	if (collided && CollisionImpulse(collision, impulse)) {
		current.atRest = gameCore->GetTime();
	}

	Link(clipModel->GetId());
	DebugDraw();

	bool cameToRest = false;
	if (!noContact) {
		EvaluateContacts();
		if (TestIfAtRest()) {
			Rest();
			cameToRest = true;
		} else {
			ContactFriction(timeStep);
		}
	}
	// A body still in motion wakes what it touches, so that a stack reacts when something in it
	// moves.
	if (current.atRest < 0) {
		ActivateContactEntities();
	}

	if (collided) {
		kaEntity *ent = EntityInSlot(collision.contact.entityNum);
		// Skipped when both sides are at rest. ApplyImpulse wakes its target, so two bodies lying
		// against each other could otherwise keep waking one another.
		if (ent && !(cameToRest && gameCore->IsAtRest(ent))) {
			gameCore->ApplyImpulse(ent, self, collision.contact.id, collision.contact.point, -impulse);
		}
	}

	current.lastTimeStep = timeStep;
	// Pushes and forces add up between steps and count for one step. A lasting force has to be
	// added anew for each step.
	current.pushVelocity.Zero();
	current.externalForce.Zero();
	current.externalTorque.Zero();

	// Put to rest so that a body that left the level does not fall on forever.
	if (IsOutsideWorld()) {
		gameCore->Warning("rigid body moved outside world bounds for entity '%s' type '%s' at (%s)", OwnerName(),
			OwnerClass(), current.motion.position.ToString(0));
		Rest();
	}
	return true;
}

int kaPhysics_RigidBody::GetTime() const {
	return gameCore->GetTime();
}

// The counterpart of what CollisionImpulse asks of the body it hits. The position handed out is
// the arm from the mass centre to the point, not a place in the world, and the velocity is that of
// the point, spin included.
void kaPhysics_RigidBody::GetImpactInfo(const int, const kaVec3 &point, impactInfo_s *info) const {
	const kaMat3 w = WorldInverseInertia();
	const kaVec3 r = point - MassCenter();
	info->invMass = inverseMass;
	info->invInertiaTensor = w;
	info->position = r;
	info->velocity = inverseMass * current.motion.linearMomentum + AngularVelocityOf(w).Cross(r);
}

void kaPhysics_RigidBody::ApplyImpulse(const int, const kaVec3 &point, const kaVec3 &impulse) {
	if (noImpact) {
		return;
	}
	current.motion.linearMomentum += impulse;
	// The further the impulse's line passes from the mass centre, the more it spins the body. An
	// impulse through the mass centre adds none.
	current.motion.angularMomentum += (point - MassCenter()).Cross(impulse);
	Activate();
}

// Unlike ApplyImpulse this leaves the momenta alone for now. The force and its torque are summed
// and take effect over the next integrated step.
void kaPhysics_RigidBody::AddForce(const int, const kaVec3 &point, const kaVec3 &force) {
	if (noImpact) {
		return;
	}
	current.externalForce += force;
	current.externalTorque += (point - MassCenter()).Cross(force);
	Activate();
}

// The methods that change the motion from outside end with this call. Without it Evaluate would
// return early for a sleeping body and the change would not be carried out.
void kaPhysics_RigidBody::Activate() {
	current.atRest = -1;
	if (self) {
		gameCore->ActivatePhysics(self);
	}
}

void kaPhysics_RigidBody::PutToRest() {
	Rest();
}

bool kaPhysics_RigidBody::IsAtRest() const {
	return current.atRest >= 0;
}

int kaPhysics_RigidBody::GetRestStartTime() const {
	return current.atRest;
}

bool kaPhysics_RigidBody::IsPushable() const {
	return !noImpact && !hasMaster;
}

void kaPhysics_RigidBody::SaveState() {
	saved = current;
}

// The saved state may lie elsewhere, so the clip model is moved back first and the contacts, which
// belong to the discarded place, are then found again.
void kaPhysics_RigidBody::RestoreState() {
	current = saved;
	if (clipModel) {
		Link(clipModel->GetId());
	}
	EvaluateContacts();
}

// While bound, the origin is taken in the master's frame. With an unrotated master at (100, 0, 0),
// setting (0, 0, 10) puts the body at (100, 0, 10). The link reuses the axis the clip model
// already has.
void kaPhysics_RigidBody::SetOrigin(const kaVec3 &newOrigin, int) {
	current.localOrigin = newOrigin;
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	if (hasMaster) {
		gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
		current.motion.position = masterOrigin + newOrigin * masterAxis;
	} else {
		current.motion.position = newOrigin;
	}
	if (clipModel) {
		clipModel->Link(gameCore->GetClip(), self, clipModel->GetId(), current.motion.position, clipModel->GetAxis());
	}
	Activate();
}

void kaPhysics_RigidBody::SetAxis(const kaMat3 &newAxis, int) {
	current.localAxis = newAxis;
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	// The axis is relative to the master only if the body was bound as orientated; otherwise it is
	// a world axis even while bound.
	if (hasMaster && isOrientated) {
		gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
		current.motion.orientation = newAxis * masterAxis;
	} else {
		current.motion.orientation = newAxis;
	}
	if (clipModel) {
		clipModel->Link(gameCore->GetClip(), self, clipModel->GetId(), clipModel->GetOrigin(),
			current.motion.orientation);
	}
	Activate();
}

void kaPhysics_RigidBody::Translate(const kaVec3 &translation, int) {
	current.localOrigin += translation;
	current.motion.position += translation;
	if (clipModel) {
		clipModel->Link(gameCore->GetClip(), self, clipModel->GetId(), current.motion.position, clipModel->GetAxis());
	}
	Activate();
}

void kaPhysics_RigidBody::Rotate(const kaRotation &rotation, int) {
	current.motion.orientation *= rotation.ToMat3();
	// The position turns too, about the rotation's own origin, so a body away from that point
	// swings around it.
	current.motion.position *= rotation;
	if (hasMaster) {
		kaVec3 masterOrigin;
		kaMat3 masterAxis;
		gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
		current.localAxis *= rotation.ToMat3();
		// Undoes the master's translation and rotation, so that FollowMaster arrives at the new
		// position instead of pulling the body back.
		current.localOrigin = (current.motion.position - masterOrigin) * masterAxis.Transpose();
	} else {
		current.localAxis = current.motion.orientation;
		current.localOrigin = current.motion.position;
	}
	if (clipModel) {
		Link(clipModel->GetId());
	}
	Activate();
}

const kaVec3 &kaPhysics_RigidBody::GetOrigin(int) const {
	return current.motion.position;
}

const kaMat3 &kaPhysics_RigidBody::GetAxis(int) const {
	return current.motion.orientation;
}

// Stored as momentum, so a later change of mass changes the velocity. A sleeping body is woken
// even by a velocity of zero.
void kaPhysics_RigidBody::SetLinearVelocity(const kaVec3 &newLinearVelocity, int) {
	current.motion.linearMomentum = newLinearVelocity * mass;
	Activate();
}

void kaPhysics_RigidBody::SetAngularVelocity(const kaVec3 &newAngularVelocity, int) {
	current.motion.angularMomentum = newAngularVelocity * inertiaTensor;
	Activate();
}

// The reference is to a variable shared by all rigid bodies and is overwritten by the next call on
// any of them. Copy the result before asking a second body.
const kaVec3 &kaPhysics_RigidBody::GetLinearVelocity(int) const {
	sharedLinearVelocity = current.motion.linearMomentum * inverseMass;
	return sharedLinearVelocity;
}

const kaVec3 &kaPhysics_RigidBody::GetAngularVelocity(int) const {
	sharedAngularVelocity = AngularVelocityOf(WorldInverseInertia());
	return sharedAngularVelocity;
}

void kaPhysics_RigidBody::ClipTranslation(trace_t &results, const kaVec3 &translation,
	const kaClipModel *model) const {
	// Without a shape there is nothing to trace, so the result is a zeroed trace and not whatever
	// the caller's structure held.
	if (!clipModel) {
		ZeroTrace(results);
		return;
	}
	kaClip &clip = gameCore->GetClip();
	const kaVec3 &origin = clipModel->GetOrigin();
	// A given model is the sole obstacle, at its own place. With null the trace runs against the
	// clip world and passes over this body's owner.
	if (model) {
		clip.TranslationModel(results, origin, origin + translation, clipModel, clipModel->GetAxis(), clipMask,
			model->Handle(), model->GetOrigin(), model->GetAxis());
	} else {
		clip.Translation(results, origin, origin + translation, clipModel, clipModel->GetAxis(), clipMask, self);
	}
}

void kaPhysics_RigidBody::ClipRotation(trace_t &results, const kaRotation &rotation, const kaClipModel *model) const {
	if (!clipModel) {
		ZeroTrace(results);
		return;
	}
	kaClip &clip = gameCore->GetClip();
	if (model) {
		clip.RotationModel(results, clipModel->GetOrigin(), rotation, clipModel, clipModel->GetAxis(), clipMask,
			model->Handle(), model->GetOrigin(), model->GetAxis());
	} else {
		clip.Rotation(results, clipModel->GetOrigin(), rotation, clipModel, clipModel->GetAxis(), clipMask, self);
	}
}

int kaPhysics_RigidBody::ClipContents(const kaClipModel *model) const {
	if (!clipModel) {
		return 0;
	}
	return gameCore->GetClip().ContentsWith(clipModel->GetOrigin(), clipModel, clipModel->GetAxis(), model);
}

void kaPhysics_RigidBody::DisableClip() {
	if (clipModel) {
		clipModel->Disable();
	}
}

void kaPhysics_RigidBody::EnableClip() {
	if (clipModel) {
		clipModel->Enable();
	}
}

void kaPhysics_RigidBody::UnlinkClip() {
	if (clipModel) {
		clipModel->Unlink();
	}
}

void kaPhysics_RigidBody::LinkClip() {
	if (clipModel) {
		Link(clipModel->GetId());
	}
}

// Binds the body to a master, or releases it when given null. A second master is ignored while
// bound, so the body has to be released before it can change masters.
void kaPhysics_RigidBody::SetMaster(kaEntity *master, const bool orientated) {
	if (!master) {
		if (hasMaster) {
			hasMaster = false;
			// Woken so that it starts to simulate. It keeps the momenta FollowMaster last derived
			// and so leaves a moving master at the speed it was carried.
			Activate();
		}
		return;
	}
	if (hasMaster) {
		return;
	}
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
	// The inverse of the placement in FollowMaster, so binding causes no jump. A body at (110, 0,
	// 0) and an unrotated master at (100, 0, 0) give a local origin of (10, 0, 0).
	current.localOrigin = (current.motion.position - masterOrigin) * masterAxis.Transpose();
	current.localAxis = orientated ? current.motion.orientation * masterAxis.Transpose() : current.motion.orientation;
	hasMaster = true;
	isOrientated = orientated;
	// Evaluate finds no contacts for a bound body, so the old ones would go stale.
	ClearContacts();
}

void kaPhysics_RigidBody::SetPushed(int deltaTime) {
	const float t = float(deltaTime) * kaMath::M_MS2SEC;
	current.pushVelocity.SubVec3(0) += (current.motion.position - saved.motion.position) / t;
	const kaRotation rotation = (saved.motion.orientation * current.motion.orientation).ToRotation();
	current.pushVelocity.SubVec3(1) += rotation.GetVec() * -(rotation.GetAngle() * kaMath::M_DEG2RAD) / t;
}

// The first half of the push velocity is linear, the second angular. SetPushed adds to both, and
// Evaluate clears them at the end of a simulated step.
const kaVec3 &kaPhysics_RigidBody::GetPushedLinearVelocity(const int) const {
	return current.pushVelocity.SubVec3(0);
}

const kaVec3 &kaPhysics_RigidBody::GetPushedAngularVelocity(const int) const {
	return current.pushVelocity.SubVec3(1);
}

// Position and orientation go out in full precision, momenta and forces shortened. The order and
// widths must match ReadFromSnapshot exactly.
void kaPhysics_RigidBody::WriteToSnapshot(kaBitMsgDelta &msg) const {
	const kaCQuat quat = current.motion.orientation.ToCQuat();
	const kaCQuat localQuat = current.localAxis.ToCQuat();
	msg.WriteInt(current.atRest);
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(current.motion.position[i]);
	}
	msg.WriteFloat(quat.x);
	msg.WriteFloat(quat.y);
	msg.WriteFloat(quat.z);
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(current.motion.linearMomentum[i], RB_MOMENTUM_EXPONENT_BITS, RB_MOMENTUM_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(current.motion.angularMomentum[i], RB_MOMENTUM_EXPONENT_BITS, RB_MOMENTUM_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		// The local origin is sent relative to the position, and the local axis to the
		// orientation. The reader needs the base value to decode them, so the bases have to be
		// written first.
		msg.WriteDelta(Bits(current.motion.position[i]), Bits(current.localOrigin[i]), 32);
	}
	msg.WriteDelta(Bits(quat.x), Bits(localQuat.x), 32);
	msg.WriteDelta(Bits(quat.y), Bits(localQuat.y), 32);
	msg.WriteDelta(Bits(quat.z), Bits(localQuat.z), 32);
	for (int i = 0; i < 3; i++) {
		// Push velocity, force and torque use zero as their base, which is what Evaluate resets
		// them to.
		msg.WriteDeltaFloat(0.0f, current.pushVelocity[i], RB_VELOCITY_EXPONENT_BITS, RB_VELOCITY_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		msg.WriteDeltaFloat(0.0f, current.externalForce[i], RB_FORCE_EXPONENT_BITS, RB_FORCE_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		msg.WriteDeltaFloat(0.0f, current.externalTorque[i], RB_FORCE_EXPONENT_BITS, RB_FORCE_MANTISSA_BITS);
	}
}

void kaPhysics_RigidBody::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	// Set directly, without Activate or Rest, so reading a snapshot does not itself tell the game
	// to start or stop this body's physics.
	current.atRest = msg.ReadInt();
	for (int i = 0; i < 3; i++) {
		current.motion.position[i] = msg.ReadFloat();
	}
	const float qx = msg.ReadFloat();
	const float qy = msg.ReadFloat();
	const float qz = msg.ReadFloat();
	for (int i = 0; i < 3; i++) {
		current.motion.linearMomentum[i] = msg.ReadFloat(RB_MOMENTUM_EXPONENT_BITS, RB_MOMENTUM_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		current.motion.angularMomentum[i] = msg.ReadFloat(RB_MOMENTUM_EXPONENT_BITS, RB_MOMENTUM_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		// Decoded against the position just read. It was sent in full, so both ends use the same
		// 32 bits as the base.
		current.localOrigin[i] = FromBits(msg.ReadDelta(Bits(current.motion.position[i]), 32));
	}
	const float lx = FromBits(msg.ReadDelta(Bits(qx), 32));
	const float ly = FromBits(msg.ReadDelta(Bits(qy), 32));
	const float lz = FromBits(msg.ReadDelta(Bits(qz), 32));
	for (int i = 0; i < 3; i++) {
		current.pushVelocity[i] = msg.ReadDeltaFloat(0.0f, RB_VELOCITY_EXPONENT_BITS, RB_VELOCITY_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		current.externalForce[i] = msg.ReadDeltaFloat(0.0f, RB_FORCE_EXPONENT_BITS, RB_FORCE_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		current.externalTorque[i] = msg.ReadDeltaFloat(0.0f, RB_FORCE_EXPONENT_BITS, RB_FORCE_MANTISSA_BITS);
	}
	// The matrices are built after the local quaternion has been decoded against the raw
	// components. Going through a matrix and back could change their bits and spoil that base.
	current.motion.orientation = FromCQuat(qx, qy, qz);
	current.localAxis = FromCQuat(lx, ly, lz);
	if (clipModel) {
		// The state was written directly, so the clip model is still at its old place until it is
		// linked.
		Link(clipModel->GetId());
	}
}
