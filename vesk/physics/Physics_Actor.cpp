// The common base of the walking kinds.
#include "vesk/physics/Physics_Actor.h"

#include "kalib/BitMsg.h"
#include "kalib/math/Math.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"

// Keeps one clip model that serves as both the shape and the position of a walking object, and
// builds its upright axis from gravity. Most queries and clip tests read the origin and axis
// straight from that model, so a model must have been set or restored before they are called.
// Gravity changes and SetClipModel relink it through Link, while traces run against the game's
// clip world with the owner skipped. The binding helpers convert points between the world and the
// master's frame, and the motion helpers write and read the same fields in the same order.
KA_GAME_CLASS_DEFINE(kaPhysics_Actor, kaPhysics_Base)
KA_GAME_CLASS_END

kaPhysics_Actor::kaPhysics_Actor()
	: clipModel(nullptr), mass(100.0f), inverseMass(1.0f / 100.0f), masterEntity(nullptr), masterYaw(0.0f),
	  masterDeltaYaw(0.0f), groundEntityPtr(0) {
	// The base constructor has already stored the game's gravity, so the axis can be built here.
	// The clip model is still null, so nothing is linked yet.
	SetClipModelAxis();
}

kaPhysics_Actor::~kaPhysics_Actor() {
	// The clip model is owned here: it is deleted on destruction, on Restore, and when
	// SetClipModel replaces it with freeOld set.
	delete clipModel;
	clipModel = nullptr;
}

void kaPhysics_Actor::Save(kaSaveGame *savefile) const {
	savefile->WriteClipModel(clipModel);
	savefile->WriteMat3(clipModelAxis);
	savefile->WriteFloat(mass);
	savefile->WriteFloat(inverseMass);
	// The master goes out as an object, or null when unbound, while the ground entity below is a
	// plain spawn id. Restore must read all fields in exactly this order.
	savefile->WriteObject(masterEntity ? gameCore->EntityObject(masterEntity) : nullptr);
	savefile->WriteFloat(masterYaw);
	savefile->WriteFloat(masterDeltaYaw);
	savefile->WriteInt(groundEntityPtr);
}

void kaPhysics_Actor::Restore(kaRestoreGame *savefile) {
	// Restore may run on an object that already holds a model, so the old one is freed and the
	// pointer cleared before a new one is read.
	delete clipModel;
	clipModel = nullptr;
	savefile->ReadClipModel(clipModel);
	// every operation of a walking kind needs its clip model
	if (!clipModel || !clipModel->IsTraceModel()) {
		savefile->Error("kaPhysics_Actor::Restore: no trace-model clip model");
	}
	savefile->ReadMat3(clipModelAxis);
	savefile->ReadFloat(mass);
	savefile->ReadFloat(inverseMass);
	kaClass *object;
	savefile->ReadObject(object);
	masterEntity = object ? gameCore->AsEntity(object) : nullptr;
	savefile->ReadFloat(masterYaw);
	savefile->ReadFloat(masterDeltaYaw);
	savefile->ReadInt(groundEntityPtr);
}

void kaPhysics_Actor::Link(const kaVec3 &origin, const kaMat3 &axis) {
	clipModel->Link(gameCore->GetClip(), self, 0, origin, axis);
}

void kaPhysics_Actor::Trace(trace_t &results, const kaVec3 &start, const kaVec3 &end) const {
	gameCore->GetClip().Translation(results, start, end, clipModel, clipModel->GetAxis(), clipMask, self);
}

void kaPhysics_Actor::SetClipModelAxis() {
	const kaVec3 &g = gravityNormal;
	// Gravity straight down, and no gravity at all, both give the identity axis. Without the zero
	// case the up row would be a zero vector.
	if (g.z == -1.0f || (g.x == 0.0f && g.y == 0.0f && g.z == 0.0f)) {
		clipModelAxis.Identity();
	} else {
		clipModelAxis[2] = -g;
		const float sideSqr = g.x * g.x + g.y * g.y;
		// Gravity straight up has no sideways part to build a side row from, and the scaling below
		// would divide by zero, so a fixed side row is used.
		if (sideSqr == 0.0f) {
			clipModelAxis[0].Set(1.0f, 0.0f, 0.0f);
		} else {
			// This row is at right angles to gravity, as g.x * g.y - g.y * g.x is 0. For g = (1,
			// 0, 0) the rows become (0, -1, 0), (0, 0, 1) and (-1, 0, 0).
			clipModelAxis[0] = kaVec3(g.y, -g.x, 0.0f) * kaMath::InvSqrt(sideSqr);
		}
		clipModelAxis[1] = clipModelAxis[2].Cross(clipModelAxis[0]);
	}
	if (clipModel) {
		// The model is relinked where it stands, so only its orientation changes.
		Link(clipModel->GetOrigin(), clipModelAxis);
	}
}

void kaPhysics_Actor::SetClipModel(kaClipModel *model, float density, int, bool freeOld) {
	if (!self) {
		gameCore->Warning("kaPhysics_Actor::SetClipModel: no owner");
		return;
	}
	if (!model || !model->IsTraceModel()) {
		gameCore->Warning("kaPhysics_Actor::SetClipModel: the clip model of '%s' is not a trace model",
			gameCore->GetEntityName(self));
		return;
	}
	// The density is only checked; the mass stays as SetMass or the constructor left it.
	if (density <= 0.0f) {
		gameCore->Warning("kaPhysics_Actor::SetClipModel: density %f of '%s' is not above 0", density,
			gameCore->GetEntityName(self));
		return;
	}
	// Setting the current model again must not delete it. With freeOld false the replaced model is
	// left to the caller.
	if (clipModel && clipModel != model && freeOld) {
		delete clipModel;
	}
	clipModel = model;
	Link(clipModel->GetOrigin(), clipModelAxis);
}

kaClipModel *kaPhysics_Actor::GetClipModel(int) const {
	return clipModel;
}

int kaPhysics_Actor::GetNumClipModels() const {
	return 1;
}

void kaPhysics_Actor::SetMass(float newMass, int) {
	// A mass above 0 keeps the inverse valid; both fields change together, so 50 gives 0.02.
	if (newMass <= 0.0f) {
		gameCore->Warning("kaPhysics_Actor::SetMass: mass %f of '%s' is not above 0", newMass,
			self ? gameCore->GetEntityName(self) : "");
		return;
	}
	mass = newMass;
	inverseMass = 1.0f / newMass;
}

float kaPhysics_Actor::GetMass(int) const {
	return mass;
}

void kaPhysics_Actor::SetContents(int contents, int) {
	clipModel->SetContents(contents);
}

int kaPhysics_Actor::GetContents(int) const {
	return clipModel->GetContents();
}

const kaBounds &kaPhysics_Actor::GetBounds(int) const {
	return clipModel->GetBounds();
}

const kaBounds &kaPhysics_Actor::GetAbsBounds(int) const {
	return clipModel->GetAbsBounds();
}

bool kaPhysics_Actor::IsPushable() const {
	// While bound to a master the object cannot be pushed.
	return masterEntity == nullptr;
}

const kaVec3 &kaPhysics_Actor::GetOrigin(int) const {
	return clipModel->GetOrigin();
}

const kaMat3 &kaPhysics_Actor::GetAxis(int) const {
	return clipModel->GetAxis();
}

void kaPhysics_Actor::SetGravity(const kaVec3 &newGravity) {
	// Unchanged gravity returns early, so the model is not relinked and a turn it was given is
	// kept.
	if (newGravity.x == gravityVector.x && newGravity.y == gravityVector.y && newGravity.z == gravityVector.z) {
		return;
	}
	// The base must store the new direction first, because SetClipModelAxis reads gravityNormal.
	kaPhysics_Base::SetGravity(newGravity);
	SetClipModelAxis();
}

void kaPhysics_Actor::ClipTranslation(trace_t &results, const kaVec3 &translation, const kaClipModel *model) const {
	const kaVec3 &start = clipModel->GetOrigin();
	// With a model given, the move is tested against that model alone; otherwise against the whole
	// clip world.
	if (model) {
		gameCore->GetClip().TranslationModel(results, start, start + translation, clipModel, clipModel->GetAxis(),
			clipMask, model->Handle(), model->GetOrigin(), model->GetAxis());
	} else {
		Trace(results, start, start + translation);
	}
}

void kaPhysics_Actor::ClipRotation(trace_t &results, const kaRotation &rotation, const kaClipModel *model) const {
	const kaVec3 &start = clipModel->GetOrigin();
	if (model) {
		gameCore->GetClip().RotationModel(results, start, rotation, clipModel, clipModel->GetAxis(), clipMask,
			model->Handle(), model->GetOrigin(), model->GetAxis());
	} else {
		gameCore->GetClip().Rotation(results, start, rotation, clipModel, clipModel->GetAxis(), clipMask, self);
	}
}

int kaPhysics_Actor::ClipContents(const kaClipModel *model) const {
	return gameCore->GetClip().ContentsWith(clipModel->GetOrigin(), clipModel, clipModel->GetAxis(), model);
}

void kaPhysics_Actor::DisableClip() {
	clipModel->Disable();
}

void kaPhysics_Actor::EnableClip() {
	clipModel->Enable();
}

void kaPhysics_Actor::UnlinkClip() {
	clipModel->Unlink();
}

void kaPhysics_Actor::LinkClip() {
	// Links with the model's current axis, so unlike ResetClipModelAxis it does not undo a turn.
	Link(clipModel->GetOrigin(), clipModel->GetAxis());
}

bool kaPhysics_Actor::EvaluateContacts() {
	// The old contacts go first: the new ones are appended to the list, and the entities touched
	// before must drop the owner before those touched now are told.
	ClearContacts();
	AddGroundContacts(clipModel);
	AddContactEntitiesForContacts();
	return contacts.Num() != 0;
}

kaEntity *kaPhysics_Actor::GetGroundEntity() const {
	return EntityOfSpawnId(groundEntityPtr);
}

void kaPhysics_Actor::UpdateMasterYaw(const kaMat3 &masterAxis) {
	const float yaw = masterAxis[0].ToYaw();
	// The difference needs the old yaw, so it is taken before masterYaw is overwritten: from 30 to
	// 45 degrees it is 15.
	masterDeltaYaw = yaw - masterYaw;
	masterYaw = yaw;
}

void kaPhysics_Actor::BindTo(kaEntity *master, const kaVec3 &origin, kaVec3 &localOrigin) {
	if (!masterEntity) {
		kaVec3 masterOrigin;
		kaMat3 masterAxis;
		gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
		// The transpose of a rotation is its inverse. With the master at (100, 0, 0) turned 90
		// degrees left, the origin (100, 10, 0) becomes (10, 0, 0), ten units ahead of it.
		localOrigin = (origin - masterOrigin) * masterAxis.Transpose();
		masterEntity = master;
		// The yaw at binding is the starting point, so the first UpdateMasterYaw measures only the
		// turn made since then.
		masterYaw = masterAxis[0].ToYaw();
	}
	ClearContacts();
}

kaVec3 kaPhysics_Actor::WorldOfLocal(const kaVec3 &local) const {
	if (!masterEntity) {
		return local;
	}
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
	return masterOrigin + local * masterAxis;
}

kaVec3 kaPhysics_Actor::LocalOfWorld(const kaVec3 &world) const {
	if (!masterEntity) {
		return world;
	}
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
	return (world - masterOrigin) * masterAxis.Transpose();
}

void kaPhysics_Actor::ClipToPlane(kaVec3 &x, const kaVec3 &n) {
	// For n = (0, 0, 1), z = -10 gives b = -10.01 and leaves z at about 0.01, just off the plane;
	// z = 10 also leaves about 0.01.
	float b = x * n;
	if (b < 0.0f) {
		b *= 1.001f;
	} else {
		b /= 1.001f;
	}
	x -= b * n;
}

namespace {

const int VELOCITY_EXPONENT_BITS = 5;
const int VELOCITY_MANTISSA_BITS = 10;

int FloatBits(float f) {
	return int(kaMath::FloatBits(f));
}

}  // namespace

void kaPhysics_Actor::WriteMotion(kaBitMsgDelta &msg, const kaVec3 &origin, const kaVec3 &velocity,
	const kaVec3 &localOrigin, const kaVec3 &pushVelocity) {
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(origin[i]);
	}
	for (int i = 0; i < 3; i++) {
		// The velocity loses precision here, unlike the origin, which is written in full.
		// ReadMotion must use the same bit counts.
		msg.WriteFloat(velocity[i], VELOCITY_EXPONENT_BITS, VELOCITY_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		// The base is the origin's exact bit pattern, so the reader needs the origin bit for bit
		// before it can rebuild the local origin.
		msg.WriteDelta(FloatBits(origin[i]), FloatBits(localOrigin[i]), 32);
	}
	for (int i = 0; i < 3; i++) {
		msg.WriteDeltaFloat(0.0f, pushVelocity[i], VELOCITY_EXPONENT_BITS, VELOCITY_MANTISSA_BITS);
	}
}

void kaPhysics_Actor::ReadMotion(const kaBitMsgDelta &msg, kaVec3 &origin, kaVec3 &velocity, kaVec3 &localOrigin,
	kaVec3 &pushVelocity) {
	for (int i = 0; i < 3; i++) {
		origin[i] = msg.ReadFloat();
	}
	for (int i = 0; i < 3; i++) {
		velocity[i] = msg.ReadFloat(VELOCITY_EXPONENT_BITS, VELOCITY_MANTISSA_BITS);
	}
	for (int i = 0; i < 3; i++) {
		// Uses the origin read above as the base, so these loops cannot be reordered.
		localOrigin[i] = kaMath::BitsFloat(uint32_t(msg.ReadDelta(FloatBits(origin[i]), 32)));
	}
	for (int i = 0; i < 3; i++) {
		pushVelocity[i] = msg.ReadDeltaFloat(0.0f, VELOCITY_EXPONENT_BITS, VELOCITY_MANTISSA_BITS);
	}
}
