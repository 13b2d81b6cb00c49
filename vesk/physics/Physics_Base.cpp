// The defaults of the physics kinds and the common base of the moving ones.
#include "vesk/physics/Physics_Base.h"

#include "framework/services/RenderWorld.h"
#include "kalib/Color.h"
#include "kalib/math/Math.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"

namespace {

// The smallest save record of a contact: nine 32-bit values and an empty
// material name.
const int SAVED_CONTACT_MIN_BYTES = 56;

}  // namespace

// ---------------------------------------------------------------- the defaults

void kaPhysics_Defaults::SetSelf(kaEntity *e) {
	// The owner may not be null; operations such as ClearContacts hand self on to other entities'
	// physics.
	assert( e );
	self = e;
}

void kaPhysics_Defaults::RestoreSelf(kaRestoreGame *savefile) {
	kaClass *object;
	savefile->ReadObject(object);
	kaEntity *owner = object ? gameCore->AsEntity(object) : nullptr;
	kaClass *restoring = savefile->RestoringObject();
	// The holder is null when the object being restored is not an entity, and the check below is
	// then skipped. It is also skipped when no owner was saved.
	kaEntity *holder = restoring ? gameCore->AsEntity(restoring) : nullptr;
	if (owner && holder && owner != holder) {
		savefile->Error("the physics of entity '%s' names another entity, a '%s', as its owner",
			gameCore->GetEntityName(holder), object->GetClassname());
	}
	self = owner;
}

void kaPhysics_Defaults::SetMass(float, int) {}

float kaPhysics_Defaults::GetMass(int) const {
	return 0.0f;
}

void kaPhysics_Defaults::UpdateTime(int) {}

int kaPhysics_Defaults::GetTime() const {
	return 0;
}

// The caller's record is overwritten with cleared values, so info must point to a valid record.
void kaPhysics_Defaults::GetImpactInfo(const int, const kaVec3 &, impactInfo_s *info) const {
	*info = impactInfo_s();
}

void kaPhysics_Defaults::ApplyImpulse(const int, const kaVec3 &, const kaVec3 &) {}

void kaPhysics_Defaults::AddForce(const int, const kaVec3 &, const kaVec3 &) {}

void kaPhysics_Defaults::Activate() {}

void kaPhysics_Defaults::PutToRest() {}

bool kaPhysics_Defaults::IsAtRest() const {
	// Without motion of its own the body counts as resting; moving kinds override this.
	return true;
}

int kaPhysics_Defaults::GetRestStartTime() const {
	return 0;
}

void kaPhysics_Defaults::SaveState() {}

void kaPhysics_Defaults::RestoreState() {}

void kaPhysics_Defaults::SetLinearVelocity(const kaVec3 &, int) {}

void kaPhysics_Defaults::SetAngularVelocity(const kaVec3 &, int) {}

const kaVec3 &kaPhysics_Defaults::GetLinearVelocity(int) const {
	return vec3_origin;
}

const kaVec3 &kaPhysics_Defaults::GetAngularVelocity(int) const {
	return vec3_origin;
}

bool kaPhysics_Defaults::EvaluateContacts() {
	return false;
}

void kaPhysics_Defaults::SetPushed(int) {}

const kaVec3 &kaPhysics_Defaults::GetPushedLinearVelocity(const int) const {
	return vec3_origin;
}

const kaVec3 &kaPhysics_Defaults::GetPushedAngularVelocity(const int) const {
	return vec3_origin;
}

const trace_t *kaPhysics_Defaults::GetBlockingInfo() const {
	return nullptr;
}

kaEntity *kaPhysics_Defaults::GetBlockingEntity() const {
	return nullptr;
}

int kaPhysics_Defaults::GetLinearEndTime() const {
	return 0;
}

int kaPhysics_Defaults::GetAngularEndTime() const {
	return 0;
}

KA_GAME_CLASS_DEFINE(kaPhysics_Base, kaPhysics)
KA_GAME_CLASS_END

int kaPhysics_Base::SpawnId(const kaEntity *ent) {
	if (!ent) {
		return 0;
	}
	const int num = gameCore->GetEntityNumber(ent);
	// The slot number fills the low bits and the spawn count the bits above: slot 5 with count 3
	// gives 5 | (3 << GENTITYNUM_BITS).
	return num | (gameCore->GetSpawnCount(num) << GENTITYNUM_BITS);
}

kaEntity *kaPhysics_Base::EntityOfSpawnId(int spawnId) {
	if (!spawnId) {
		return nullptr;
	}
	const int num = spawnId & (MAX_GENTITIES - 1);
	kaEntity *ent = gameCore->GetEntity(num);
	// A slot reused by a newer entity has another spawn count, so an old id gives null instead of
	// the newcomer. The shift is unsigned so that a set top bit does not turn the count negative.
	if (!ent || gameCore->GetSpawnCount(num) != int(unsigned(spawnId) >> GENTITYNUM_BITS)) {
		return nullptr;
	}
	return ent;
}

kaEntity *kaPhysics_Base::EntityInSlot(int entityNum) {
	// The range is checked before the lookup, so a contact whose number names no slot gives null.
	return entityNum >= 0 && entityNum < MAX_GENTITIES ? gameCore->GetEntity(entityNum) : nullptr;
}

kaPhysics_Base::kaPhysics_Base() : clipMask(0) {
	// The qualified call runs this class's version, as the derived parts do not exist yet during
	// construction.
	kaPhysics_Base::SetGravity(gameCore->GetGravity());
	kaPhysics_Base::ClearContacts();
}

kaPhysics_Base::~kaPhysics_Base() {
	// The owner may already have another physics; resetting it then would throw that one out.
	if (self && gameCore->GetPhysics(self) == this) {
		gameCore->SetPhysics(self, nullptr);
	}
	// The owner must still be known here, because each touched entity is asked to remove it from
	// its list.
	kaPhysics_Base::ClearContacts();
}

void kaPhysics_Base::Save(kaSaveGame *savefile) const {
	// The owner is written first because Restore starts with RestoreSelf.
	savefile->WriteObject(self ? gameCore->EntityObject(self) : nullptr);
	savefile->WriteInt(clipMask);
	savefile->WriteVec3(gravityVector);
	savefile->WriteVec3(gravityNormal);
	savefile->WriteInt(contacts.Num());
	for (int i = 0; i < contacts.Num(); i++) {
		savefile->WriteContactInfo(contacts[i]);
	}
	savefile->WriteInt(contactEntities.Num());
	for (int i = 0; i < contactEntities.Num(); i++) {
		// Spawn ids are saved as they are; an id whose entity is gone is dropped later, when the
		// list is next walked.
		savefile->WriteInt(contactEntities[i]);
	}
}

void kaPhysics_Base::Restore(kaRestoreGame *savefile) {
	RestoreSelf(savefile);
	savefile->ReadInt(clipMask);
	savefile->ReadVec3(gravityVector);
	savefile->ReadVec3(gravityNormal);

	int num;
	savefile->ReadInt(num);
	// The count is checked before it sizes the list, with the smallest possible record size to
	// judge it by.
	CheckRestoredCount(savefile, num, SAVED_CONTACT_MIN_BYTES, "kaPhysics_Base::Restore: contacts");
	contacts.SetNum(num);
	for (int i = 0; i < num; i++) {
		savefile->ReadContactInfo(contacts[i]);
	}
	savefile->ReadInt(num);
	// Each contact entity is one 32-bit spawn id, hence 4 bytes per entry.
	CheckRestoredCount(savefile, num, 4, "kaPhysics_Base::Restore: contact entities");
	contactEntities.SetNum(num);
	for (int i = 0; i < num; i++) {
		savefile->ReadInt(contactEntities[i]);
	}
}

void kaPhysics_Base::SetClipModel(kaClipModel *, float, int, bool) {}

kaClipModel *kaPhysics_Base::GetClipModel(int) const {
	return nullptr;
}

int kaPhysics_Base::GetNumClipModels() const {
	return 0;
}

void kaPhysics_Base::SetContents(int, int) {}

int kaPhysics_Base::GetContents(int) const {
	return 0;
}

void kaPhysics_Base::SetClipMask(int mask, int) {
	// One mask serves the whole object; the id is ignored.
	clipMask = mask;
}

int kaPhysics_Base::GetClipMask(int) const {
	return clipMask;
}

const kaBounds &kaPhysics_Base::GetBounds(int) const {
	return bounds_zero;
}

const kaBounds &kaPhysics_Base::GetAbsBounds(int) const {
	return bounds_zero;
}

bool kaPhysics_Base::Evaluate(int, int) {
	return false;
}

bool kaPhysics_Base::IsPushable() const {
	return true;
}

void kaPhysics_Base::SetOrigin(const kaVec3 &, int) {}

void kaPhysics_Base::SetAxis(const kaMat3 &, int) {}

void kaPhysics_Base::Translate(const kaVec3 &, int) {}

void kaPhysics_Base::Rotate(const kaRotation &, int) {}

const kaVec3 &kaPhysics_Base::GetOrigin(int) const {
	return vec3_origin;
}

const kaMat3 &kaPhysics_Base::GetAxis(int) const {
	return mat3_identity;
}

void kaPhysics_Base::SetGravity(const kaVec3 &newGravity) {
	gravityVector = newGravity;
	// Scaling by the inverse length gives the direction: (0, 0, -800) has the squared length
	// 640000, is scaled by 1/800 and becomes (0, 0, -1).
	gravityNormal = newGravity * kaMath::InvSqrt(newGravity.LengthSqr());
}

const kaVec3 &kaPhysics_Base::GetGravity() const {
	return gravityVector;
}

const kaVec3 &kaPhysics_Base::GetGravityNormal() const {
	return gravityNormal;
}

void kaPhysics_Base::ClipTranslation(trace_t &results, const kaVec3 &, const kaClipModel *) const {
	ZeroTrace(results);
}

void kaPhysics_Base::ClipRotation(trace_t &results, const kaRotation &, const kaClipModel *) const {
	ZeroTrace(results);
}

int kaPhysics_Base::ClipContents(const kaClipModel *) const {
	return 0;
}

void kaPhysics_Base::DisableClip() {}

void kaPhysics_Base::EnableClip() {}

void kaPhysics_Base::UnlinkClip() {}

void kaPhysics_Base::LinkClip() {}

int kaPhysics_Base::GetNumContacts() const {
	return contacts.Num();
}

const contactInfo_t &kaPhysics_Base::GetContact(int num) const {
	// The index is not checked here; it must be from 0 to GetNumContacts() - 1.
	return contacts[num];
}

void kaPhysics_Base::ClearContacts() {
	for (int i = 0; i < contacts.Num(); i++) {
		kaEntity *ent = EntityInSlot(contacts[i].entityNum);
		kaPhysics *phys = ent ? gameCore->GetPhysics(ent) : nullptr;
		if (phys) {
			// Undoes what AddContactEntitiesForContacts told the touched entity. Several contacts
			// with one entity do no harm, since a later removal finds nothing to remove.
			phys->RemoveContactEntity(self);
		}
	}
	contacts.SetNum(0, false);
}

void kaPhysics_Base::AddContactEntity(kaEntity *e) {
	bool found = false;
	for (int i = 0; i < contactEntities.Num();) {
		const kaEntity *ent = EntityOfSpawnId(contactEntities[i]);
		if (!ent) {
			// The index stays put after a removal because another entry now fills this place;
			// advancing would skip it.
			contactEntities.RemoveIndex(i);
			continue;
		}
		// The walk goes on after a match, so that stale ids further along are dropped too.
		found |= ent == e;
		i++;
	}
	if (!found) {
		contactEntities.Append(SpawnId(e));
	}
}

void kaPhysics_Base::RemoveContactEntity(kaEntity *e) {
	for (int i = 0; i < contactEntities.Num();) {
		const kaEntity *ent = EntityOfSpawnId(contactEntities[i]);
		if (!ent) {
			contactEntities.RemoveIndex(i);
			continue;
		}
		if (ent == e) {
			contactEntities.RemoveIndex(i);
			// Stopping at the first match is enough, as AddContactEntity never lists an entity
			// twice.
			return;
		}
		i++;
	}
}

bool kaPhysics_Base::HasGroundContacts() const {
	for (int i = 0; i < contacts.Num(); i++) {
		// The negated gravity direction points up. With gravity along (0, 0, -1) a floor normal
		// (0, 0, 1) gives 1 and counts, while a wall normal (1, 0, 0) gives 0 and does not.
		if (contacts[i].normal * -gravityNormal > 0.0f) {
			return true;
		}
	}
	return false;
}

bool kaPhysics_Base::IsGroundEntity(int entityNum) const {
	for (int i = 0; i < contacts.Num(); i++) {
		// Both conditions must hold for the same contact: touching the entity's side while
		// standing on something else does not count.
		if (contacts[i].entityNum == entityNum && contacts[i].normal * -gravityNormal > 0.0f) {
			return true;
		}
	}
	return false;
}

bool kaPhysics_Base::IsGroundClipModel(int entityNum, int id) const {
	for (int i = 0; i < contacts.Num(); i++) {
		if (contacts[i].entityNum == entityNum && contacts[i].id == id &&
			contacts[i].normal * -gravityNormal > 0.0f) {
			return true;
		}
	}
	return false;
}

void kaPhysics_Base::SetMaster(kaEntity *, const bool) {}

void kaPhysics_Base::WriteToSnapshot(kaBitMsgDelta &) const {}

void kaPhysics_Base::ReadFromSnapshot(const kaBitMsgDelta &) {}

void kaPhysics_Base::AddGroundContacts(const kaClipModel *clipModel) {
	kaVec6 dir;
	// The first half of the six-vector is the linear direction, along gravity; the second half,
	// the rotation, is zero.
	dir.SubVec3(0) = gravityNormal;
	dir.SubVec3(1) = vec3_origin;
	const int index = contacts.Num();
	// The list must grow before the address of its first new entry is taken, since growing may
	// move the storage. With 3 contacts held it grows to 13; if 4 are found, it is cut back to 7.
	contacts.SetNum(index + 10);
	const int num = gameCore->GetClip().Contacts(&contacts[index], 10, clipModel->GetOrigin(), dir,
		CM_CONTACT_EPSILON, clipModel, clipModel->GetAxis(), clipMask, self);
	contacts.SetNum(index + num, false);
}

void kaPhysics_Base::AddContactEntitiesForContacts() {
	for (int i = 0; i < contacts.Num(); i++) {
		kaEntity *ent = EntityInSlot(contacts[i].entityNum);
		// The owner itself is skipped, so it never lists itself as touching it.
		kaPhysics *phys = ent && ent != self ? gameCore->GetPhysics(ent) : nullptr;
		if (phys) {
			phys->AddContactEntity(self);
		}
	}
}

void kaPhysics_Base::ActivateContactEntities() {
	for (int i = 0; i < contactEntities.Num();) {
		const kaEntity *ent = EntityOfSpawnId(contactEntities[i]);
		if (!ent) {
			contactEntities.RemoveIndex(i);
			continue;
		}
		kaPhysics *phys = gameCore->GetPhysics(ent);
		if (phys) {
			// Waking matters when this object moves or goes away: a resting body on top of it has
			// to notice that its support changed.
			phys->Activate();
		}
		i++;
	}
}

bool kaPhysics_Base::IsOutsideWorld() const {
	// The world is widened by 128 units on each side, so an object just past the edge still counts
	// as inside.
	const kaBounds world = gameCore->GetClip().GetWorldBounds().Expand(128.0f);
	return !world.IntersectsBounds(GetAbsBounds(-1));
}

void kaPhysics_Base::DrawVelocity(int id, float linearScale, float angularScale) const {
	kaRenderWorld *renderWorld = gameCore->GetRenderWorld();
	if (!renderWorld) {
		return;
	}
	const kaVec3 origin = GetOrigin(id);

	kaVec3 dir = GetLinearVelocity(id) * linearScale;
	// Squared lengths are compared to avoid a square root. Arrows of 0.1 units or less are not
	// drawn, and longer ones stop at 10: a velocity of 300 at scale 0.1 would be 30 and is drawn
	// as 10.
	if (dir.LengthSqr() > 0.1f * 0.1f) {
		if (dir.LengthSqr() > 10.0f * 10.0f) {
			dir.Normalize();
			dir *= 10.0f;
		}
		renderWorld->DebugArrow(colorRed, origin, origin + dir, 1, 0);
	}

	kaVec3 vec = GetAngularVelocity(id);
	// Normalize returns the old length and leaves vec as a unit axis, which the rotations below
	// need; only the length is scaled.
	float length = vec.Normalize() * angularScale;
	if (length <= 0.1f) {
		return;
	}
	// at least a sixth of a turn, at most a whole one
	length = length < 60.0f ? 60.0f : (length > 360.0f ? 360.0f : length);
	const kaMat3 &axis = GetAxis(id);
	kaVec3 arm = axis[2];
	// An arm nearly parallel to the rotation axis would hardly move when turned, and the arc would
	// shrink to a point, so another axis row is taken.
	if (kaMath::Fabs(arm * vec) > 0.99f) {
		arm = axis[0];
	}
	arm.Normalize();
	arm *= 4.0f;
	kaVec3 start = origin + arm;
	// The arc is drawn in 20-degree steps, each starting where the last ended. For a length of 60
	// the lines end at 20 and 40, and the closing arrow covers 40 to 60.
	for (float a = 20.0f; a < length; a += 20.0f) {
		const kaVec3 end = origin + kaRotation(vec3_origin, vec, -a).ToMat3() * arm;
		renderWorld->DebugLine(colorBlue, start, end, 1);
		start = end;
	}
	const kaVec3 end = origin + kaRotation(vec3_origin, vec, -length).ToMat3() * arm;
	renderWorld->DebugArrow(colorBlue, start, end, 1, 0);
}
