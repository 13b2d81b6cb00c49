// Static physics: one clip model that moves when told or with its master.
#include "vesk/physics/Physics_Static.h"

#include "kalib/BitMsg.h"
#include "kalib/math/Quat.h"
#include "kalib/services/CVarSystem.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"

namespace {

// The float's raw bit pattern as an int, so that delta coding compares and sends exact bits
// instead of rounded values.
int Bits(float f) {
	return int(kaMath::FloatBits(f));
}

}  // namespace

// Computes the local pose that Follow turns back into the present world pose, so binding by itself
// doesn't move the object. The transpose serves as the inverse, which holds only while masterAxis
// is orthonormal. With a master at (10, 0, 0) and an identity axis, an origin of (12, 5, 0) gives
// a localOrigin of (2, 5, 0).
void staticPState_s::Bind(const kaVec3 &masterOrigin, const kaMat3 &masterAxis, bool orientated) {
	const kaMat3 toLocal = masterAxis.Transpose();
	localOrigin = (origin - masterOrigin) * toLocal;
	// Without orientation the local axis is the world axis itself, and Follow copies it back
	// unchanged.
	localAxis = orientated ? axis * toLocal : axis;
}

// Inverse of Bind: rebuilds the world pose from the local one and the master's present pose. It
// must get the same orientated flag as Bind did, since that decides which space localAxis is in.
bool staticPState_s::Follow(const kaVec3 &masterOrigin, const kaMat3 &masterAxis, bool orientated) {
	const kaVec3 oldOrigin = origin;
	const kaMat3 oldAxis = axis;
	origin = masterOrigin + localOrigin * masterAxis;
	axis = orientated ? localAxis * masterAxis : localAxis;
	// An exact comparison without a tolerance, so even the smallest change counts as movement.
	return origin != oldOrigin || axis != oldAxis;
}

// While bound, newOrigin is read as relative to the master: (1, 2, 3) under a master at (10, 0, 0)
// with an identity axis puts the world origin at (11, 2, 3). Unbound, local and world origin
// become equal.
void staticPState_s::SetOrigin(const kaVec3 &newOrigin, bool bound, const kaVec3 &masterOrigin,
	const kaMat3 &masterAxis) {
	localOrigin = newOrigin;
	origin = bound ? masterOrigin + newOrigin * masterAxis : newOrigin;
}

void staticPState_s::SetAxis(const kaMat3 &newAxis, bool followMaster, const kaMat3 &masterAxis) {
	localAxis = newAxis;
	axis = followMaster ? newAxis * masterAxis : newAxis;
}

void staticPState_s::Translate(const kaVec3 &translation) {
	localOrigin += translation;
	origin += translation;
}

void staticPState_s::Rotate(const kaRotation &rotation, bool bound, const kaVec3 &masterOrigin,
	const kaMat3 &masterAxis) {
	// The rotation is applied to the position as well as the axis, so a body away from the
	// rotation's own origin swings around it.
	origin *= rotation;
	axis *= rotation.ToMat3();
	if (bound) {
		localAxis *= rotation.ToMat3();
		// Derived from the origin already rotated above, so the next Follow keeps the new
		// position.
		localOrigin = (origin - masterOrigin) * masterAxis.Transpose();
	} else {
		localOrigin = origin;
		localAxis = axis;
	}
}

void staticPState_s::Save(kaSaveGame *savefile) const {
	savefile->WriteVec3(origin);
	savefile->WriteMat3(axis);
	savefile->WriteVec3(localOrigin);
	savefile->WriteMat3(localAxis);
}

void staticPState_s::Restore(kaRestoreGame *savefile) {
	savefile->ReadVec3(origin);
	savefile->ReadMat3(axis);
	savefile->ReadVec3(localOrigin);
	savefile->ReadMat3(localAxis);
}

// Sends the world pose in full and the local pose as a delta against it. For an unbound object the
// two are usually equal, which leaves the deltas with nothing to change. Only three quaternion
// components are sent for each axis. The field order must match ReadFromSnapshot.
void staticPState_s::WriteToSnapshot(kaBitMsgDelta &msg) const {
	const kaCQuat quat = axis.ToCQuat();
	const kaCQuat localQuat = localAxis.ToCQuat();
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(origin[i]);
	}
	msg.WriteFloat(quat.x);
	msg.WriteFloat(quat.y);
	msg.WriteFloat(quat.z);
	for (int i = 0; i < 3; i++) {
		msg.WriteDelta(Bits(origin[i]), Bits(localOrigin[i]), 32);
	}
	msg.WriteDelta(Bits(quat.x), Bits(localQuat.x), 32);
	msg.WriteDelta(Bits(quat.y), Bits(localQuat.y), 32);
	msg.WriteDelta(Bits(quat.z), Bits(localQuat.z), 32);
}

void staticPState_s::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	kaCQuat quat, localQuat;
	for (int i = 0; i < 3; i++) {
		origin[i] = msg.ReadFloat();
	}
	quat.x = msg.ReadFloat();
	quat.y = msg.ReadFloat();
	quat.z = msg.ReadFloat();
	for (int i = 0; i < 3; i++) {
		// The base is the world value read just before, which has to be the one the writer used.
		// The world fields must therefore be decoded before the local ones.
		localOrigin[i] = kaMath::BitsFloat(uint32_t(msg.ReadDelta(Bits(origin[i]), 32)));
	}
	localQuat.x = kaMath::BitsFloat(uint32_t(msg.ReadDelta(Bits(quat.x), 32)));
	localQuat.y = kaMath::BitsFloat(uint32_t(msg.ReadDelta(Bits(quat.y), 32)));
	localQuat.z = kaMath::BitsFloat(uint32_t(msg.ReadDelta(Bits(quat.z), 32)));
	// ToMat3 works from the three components received; no fourth one is in the message.
	axis = quat.ToMat3();
	localAxis = localQuat.ToMat3();
}

// Clears the owner's physics pointer only if it still points here, so an owner that has since
// switched to another physics object keeps that one.
void kaPhysics_StaticCommon::ReleaseOwner() {
	if (self && gameCore->GetPhysics(self) == this) {
		gameCore->SetPhysics(self, nullptr);
	}
}

// Unbound callers get a zero origin and an identity axis, which lets them pass the result on
// without a separate case.
void kaPhysics_StaticCommon::MasterPosition(bool bound, kaVec3 &masterOrigin, kaMat3 &masterAxis) const {
	masterOrigin.Zero();
	masterAxis.Identity();
	if (bound) {
		gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
	}
}

// The mask is ignored and reads back as 0; the sweeps in kaPhysics_Static use a fixed
// CONTENTS_SOLID instead.
void kaPhysics_StaticCommon::SetClipMask(int, int) {}

int kaPhysics_StaticCommon::GetClipMask(int) const {
	return 0;
}

bool kaPhysics_StaticCommon::IsPushable() const {
	return false;
}

void kaPhysics_StaticCommon::SetGravity(const kaVec3 &) {}

const kaVec3 &kaPhysics_StaticCommon::GetGravity() const {
	// The cvar is read on the first call only, and every later call returns that same vector. A
	// positive value points down the z axis.
	static const kaVec3 gravity(0.0f, 0.0f, -cvarSystem->GetCVarFloat("g_gravity"));
	return gravity;
}

const kaVec3 &kaPhysics_StaticCommon::GetGravityNormal() const {
	static const kaVec3 down(0.0f, 0.0f, -1.0f);
	return down;
}

int kaPhysics_StaticCommon::GetNumContacts() const {
	return 0;
}

const contactInfo_t &kaPhysics_StaticCommon::GetContact(int) const {
	return NoContact();
}

void kaPhysics_StaticCommon::ClearContacts() {}

void kaPhysics_StaticCommon::AddContactEntity(kaEntity *) {}

void kaPhysics_StaticCommon::RemoveContactEntity(kaEntity *) {}

bool kaPhysics_StaticCommon::HasGroundContacts() const {
	return false;
}

bool kaPhysics_StaticCommon::IsGroundEntity(int) const {
	return false;
}

bool kaPhysics_StaticCommon::IsGroundClipModel(int, int) const {
	return false;
}

// Passing null only drops the flag: the world pose stays where the master last left it. A second
// master is ignored while one is set, so changing masters takes a call with null first.
void kaPhysics_StaticCommon::SetMaster(kaEntity *master, const bool orientated) {
	if (!master) {
		hasMaster = false;
		return;
	}
	if (hasMaster) {
		return;
	}
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
	// The local pose is taken from the current world pose through the derived class, before the
	// flags make Evaluate start following the master.
	BindStates(masterOrigin, masterAxis, orientated);
	isOrientated = orientated;
	hasMaster = true;
}

KA_GAME_CLASS_DEFINE(kaPhysics_Static, kaPhysics)
KA_GAME_CLASS_END

kaPhysics_Static::kaPhysics_Static() : clipModel(nullptr) {
	current.origin.Zero();
	current.axis.Identity();
	current.localOrigin.Zero();
	current.localAxis.Identity();
}

kaPhysics_Static::~kaPhysics_Static() {
	// The owner lets go of this object before its clip model is deleted.
	ReleaseOwner();
	delete clipModel;
}

// Restore reads these fields back in the same order, so a change here needs the matching change
// there.
void kaPhysics_Static::Save(kaSaveGame *savefile) const {
	savefile->WriteObject(self ? gameCore->EntityObject(self) : nullptr);
	current.Save(savefile);
	savefile->WriteClipModel(clipModel);
	savefile->WriteBool(hasMaster);
	savefile->WriteBool(isOrientated);
}

void kaPhysics_Static::Restore(kaRestoreGame *savefile) {
	RestoreSelf(savefile);
	current.Restore(savefile);
	delete clipModel;
	// The pointer is cleared after the delete so that it doesn't dangle while ReadClipModel fills
	// it in.
	clipModel = nullptr;
	savefile->ReadClipModel(clipModel);
	savefile->ReadBool(hasMaster);
	savefile->ReadBool(isOrientated);
}

// The pose in current is the authority and the clip model follows it. Whatever moves current has
// to call this afterwards, or collision goes on using the old place.
void kaPhysics_Static::LinkClipModel() {
	if (clipModel) {
		clipModel->Link(gameCore->GetClip(), self, 0, current.origin, current.axis);
	}
}

// Takes ownership of the model, which the destructor deletes. Density and id are ignored, as a
// static object has no mass. Setting the same model again merely relinks it, and with freeOld
// false the old model is left to the caller. Null is accepted and leaves the object without a clip
// model.
void kaPhysics_Static::SetClipModel(kaClipModel *model, float, int, bool freeOld) {
	assert( self );
	if (clipModel && clipModel != model && freeOld) {
		delete clipModel;
	}
	clipModel = model;
	LinkClipModel();
}

kaClipModel *kaPhysics_Static::GetClipModel(int) const {
	// Without a model of its own it hands out the clip world's default one, although
	// GetNumClipModels then answers 0. That default isn't owned here.
	return clipModel ? clipModel : gameCore->GetClip().DefaultClipModel();
}

int kaPhysics_Static::GetNumClipModels() const {
	return clipModel ? 1 : 0;
}

void kaPhysics_Static::SetContents(int contents, int) {
	if (clipModel) {
		clipModel->SetContents(contents);
	}
}

int kaPhysics_Static::GetContents(int) const {
	return clipModel ? clipModel->GetContents() : 0;
}

const kaBounds &kaPhysics_Static::GetBounds(int) const {
	return clipModel ? clipModel->GetBounds() : bounds_zero;
}

const kaBounds &kaPhysics_Static::GetAbsBounds(int) const {
	if (clipModel) {
		return clipModel->GetAbsBounds();
	}
	// With no model the bounds are a zero-size box at the origin. The box is shared by all static
	// objects, so copy it before another call overwrites it.
	static kaBounds absBounds;
	absBounds[0] = absBounds[1] = current.origin;
	return absBounds;
}

// Both times are ignored: the pose depends only on where the master is now. The result is true
// only if the pose changed, and an object without a master returns at once.
bool kaPhysics_Static::Evaluate(int, int) {
	if (!hasMaster) {
		return false;
	}
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
	const bool moved = current.Follow(masterOrigin, masterAxis, isOrientated);
	LinkClipModel();
	return moved;
}

void kaPhysics_Static::SetOrigin(const kaVec3 &newOrigin, int) {
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	MasterPosition(hasMaster, masterOrigin, masterAxis);
	current.SetOrigin(newOrigin, hasMaster, masterOrigin, masterAxis);
	LinkClipModel();
}

void kaPhysics_Static::SetAxis(const kaMat3 &newAxis, int) {
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	// The master's axis matters only if the object turns with it; otherwise newAxis is taken as a
	// world axis.
	MasterPosition(hasMaster && isOrientated, masterOrigin, masterAxis);
	current.SetAxis(newAxis, hasMaster && isOrientated, masterAxis);
	LinkClipModel();
}

void kaPhysics_Static::Translate(const kaVec3 &translation, int) {
	current.Translate(translation);
	LinkClipModel();
}

void kaPhysics_Static::Rotate(const kaRotation &rotation, int) {
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	MasterPosition(hasMaster, masterOrigin, masterAxis);
	current.Rotate(rotation, hasMaster, masterOrigin, masterAxis);
	LinkClipModel();
}

const kaVec3 &kaPhysics_Static::GetOrigin(int) const {
	return current.origin;
}

const kaMat3 &kaPhysics_Static::GetAxis(int) const {
	return current.axis;
}

// Sweeps from the current pose without moving the object. With a model given, the sweep is against
// that model alone at its own pose; otherwise it goes through the clip world, with self passed
// along.
void kaPhysics_Static::ClipTranslation(trace_t &results, const kaVec3 &translation, const kaClipModel *model) const {
	kaClip &clip = gameCore->GetClip();
	const kaVec3 end = current.origin + translation;
	if (model) {
		clip.TranslationModel(results, current.origin, end, clipModel, current.axis, CONTENTS_SOLID, model->Handle(),
			model->GetOrigin(), model->GetAxis());
	} else {
		clip.Translation(results, current.origin, end, clipModel, current.axis, CONTENTS_SOLID, self);
	}
}

void kaPhysics_Static::ClipRotation(trace_t &results, const kaRotation &rotation, const kaClipModel *model) const {
	kaClip &clip = gameCore->GetClip();
	if (model) {
		clip.RotationModel(results, current.origin, rotation, clipModel, current.axis, CONTENTS_SOLID, model->Handle(),
			model->GetOrigin(), model->GetAxis());
	} else {
		clip.Rotation(results, current.origin, rotation, clipModel, current.axis, CONTENTS_SOLID, self);
	}
}

int kaPhysics_Static::ClipContents(const kaClipModel *model) const {
	if (!clipModel) {
		return 0;
	}
	// Tests at the pose the clip model holds itself, not the one in current, so the two must have
	// been linked up first.
	return gameCore->GetClip().ContentsWith(clipModel->GetOrigin(), clipModel, clipModel->GetAxis(), model);
}

void kaPhysics_Static::DisableClip() {
	if (clipModel) {
		clipModel->Disable();
	}
}

void kaPhysics_Static::EnableClip() {
	if (clipModel) {
		clipModel->Enable();
	}
}

void kaPhysics_Static::UnlinkClip() {
	if (clipModel) {
		clipModel->Unlink();
	}
}

void kaPhysics_Static::LinkClip() {
	LinkClipModel();
}

// Called by SetMaster while hasMaster is still false, so current holds the unbound world pose.
void kaPhysics_Static::BindStates(const kaVec3 &masterOrigin, const kaMat3 &masterAxis, bool orientated) {
	current.Bind(masterOrigin, masterAxis, orientated);
}

void kaPhysics_Static::WriteToSnapshot(kaBitMsgDelta &msg) const {
	current.WriteToSnapshot(msg);
}

void kaPhysics_Static::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	current.ReadFromSnapshot(msg);
}
