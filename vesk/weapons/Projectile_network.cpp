// The projectile's network state: its snapshot, the state machine a client
// runs to follow the server's projectile (create, launch, fizzle, explode
// and back), the damage-effect event of a server impact, and the impacts a
// client predicts for itself.
#include "framework/decl/DeclManager.h"
#include "kalib/BitMsg.h"
#include "renderer/material/Material.h"
#include "vesk/Game_local.h"
#include "vesk/actors/Actor.h"
#include "vesk/af/AFEntity.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/weapons/WeaponOwner.h"

namespace {

// the rigid body's own bit counts of a velocity
const int VELOCITY_EXPONENT_BITS = 5;
const int VELOCITY_MANTISSA_BITS = 10;
const int CONTACT_NORMAL_BITS = 24;
const int STATE_BITS = 3;
const int STOPPED_SOUND_CHANNEL = 4;
// Steps from any state to any other: at most reset, create, launch, end.
const int MAX_STATE_STEPS = 4;

}  // namespace

void kaProjectile::WriteToSnapshot(kaBitMsgDelta &msg) const {
	msg.WriteBits(owner.GetSpawnId(), 32);
	msg.WriteBits(state, STATE_BITS);
	msg.WriteBits(fl.hidden, 1);
	msg.WriteBits(syncFullPhysics, 1);
	if (syncFullPhysics) {
		rigidBody.WriteToSnapshot(msg);
		return;
	}
	const kaVec3 &origin = rigidBody.GetOrigin();
	const kaVec3 &velocity = rigidBody.GetLinearVelocity();
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(origin[i]);
	}
	for (int i = 0; i < 3; i++) {
		msg.WriteDeltaFloat(0.0f, velocity[i], VELOCITY_EXPONENT_BITS, VELOCITY_MANTISSA_BITS);
	}
}

void kaProjectile::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	// an owner that is gone from this client keeps the old one
	owner.SetSpawnId(msg.ReadBits(32));
	const int newState = msg.ReadBits(STATE_BITS);
	if (msg.ReadBits(1)) {
		Hide();
	} else {
		Show();
	}
	if (newState < SPAWNED || newState > EXPLODED) {
		// no server sends such a state: the projectile stays as it is
		gameLocal.DWarning("projectile '%s': snapshot state %d is no projectile state", name.c_str(), newState);
	} else {
		for (int step = 0; step < MAX_STATE_STEPS && state != newState; step++) {
			StepTowardsState(newState);
		}
	}
	if (msg.ReadBits(1)) {
		rigidBody.ReadFromSnapshot(msg);
	} else {
		kaVec3 origin;
		kaVec3 velocity;
		for (int i = 0; i < 3; i++) {
			origin[i] = msg.ReadFloat();
		}
		for (int i = 0; i < 3; i++) {
			velocity[i] = msg.ReadDeltaFloat(0.0f, VELOCITY_EXPONENT_BITS, VELOCITY_MANTISSA_BITS);
		}
		rigidBody.SetOrigin(origin);
		rigidBody.SetLinearVelocity(velocity);
		// the projectile faces its flight
		const kaVec3 dir = velocity * kaMath::InvSqrt16(velocity.LengthSqr());
		rigidBody.SetAxis(AxisForDirection(dir));
	}
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}

void kaProjectile::StepTowardsState(int newState) {
	const kaVec3 forward(1.0f, 0.0f, 0.0f);
	switch (state) {
	case SPAWNED:
		Create(owner.GetEntity(), vec3_origin, forward);
		break;
	case CREATED:
		// a client's launch posts no fuse or removal
		Launch(vec3_origin, forward, vec3_origin, 0.0f, 1.0f, 1.0f);
		break;
	case LAUNCHED:
		if (newState == FIZZLED) {
			Fizzle();
		} else {
			trace_t collision = {};
			collision.endAxis = rigidBody.GetAxis();
			collision.endPos = rigidBody.GetOrigin();
			collision.contact.point = rigidBody.GetOrigin();
			collision.contact.normal.Set(0.0f, 0.0f, 1.0f);
			Explode(collision, nullptr);
		}
		break;
	default:
		// the server shows a projectile again that this client saw end
		StopSound(STOPPED_SOUND_CHANNEL, false);
		ParseSpawnArgsToRenderEntity(&spawnArgs, &renderEntity);
		state = SPAWNED;
		break;
	}
}

bool kaProjectile::ClientReceiveEvent(int event, int time, const kaBitMsg &msg) {
	if (event != EVENT_ADD_DAMAGE_EFFECT) {
		return kaEntity::ClientReceiveEvent(event, time, msg);
	}
	trace_t collision = {};
	collision.contact.point[0] = msg.ReadFloat();
	collision.contact.point[1] = msg.ReadFloat();
	collision.contact.point[2] = msg.ReadFloat();
	collision.contact.normal = msg.ReadDirection(CONTACT_NORMAL_BITS);
	const int index = gameLocal.ClientRemapDecl(DECL_MATERIAL, msg.ReadInt());
	// an index beyond the client's materials is treated as none
	if (index >= 0 && index < declManager->GetNumDecls(DECL_MATERIAL)) {
		collision.contact.material = declManager->MaterialByIndex(index);
	}
	kaVec3 velocity;
	velocity[0] = msg.ReadFloat(VELOCITY_EXPONENT_BITS, VELOCITY_MANTISSA_BITS);
	velocity[1] = msg.ReadFloat(VELOCITY_EXPONENT_BITS, VELOCITY_MANTISSA_BITS);
	velocity[2] = msg.ReadFloat(VELOCITY_EXPONENT_BITS, VELOCITY_MANTISSA_BITS);
	DefaultDamageEffect(this, spawnArgs, collision, velocity);
	return true;
}

void kaProjectile::ClientPredictionThink() {
	if (!renderEntity.hModel) {
		return;
	}
	Think();
}

bool kaProjectile::ClientPredictionCollide(kaEntity *soundEnt, const kaDict &projectileDef, const trace_t &collision,
	const kaVec3 &velocity, bool addDamageEffect) {
	if (collision.contact.material && (collision.contact.material->surfaceFlags & SURF_NOIMPACT)) {
		return false;
	}
	const int entityNum = collision.contact.entityNum;
	kaEntity *hit = entityNum >= 0 && entityNum < MAX_GENTITIES ? gameLocal.entities[entityNum] : nullptr;
	if (!hit) {
		return false;
	}
	if (kaWeaponOwner *player = gameLocal.WeaponOwner(hit); player && player->Noclipping()) {
		return false;
	}
	bool actor = hit->IsType(kaActor::Type);
	if (!actor && hit->IsType(kaAFAttachment::Type)) {
		const kaEntity *body = static_cast<kaAFAttachment *>(hit)->GetBody();
		actor = body && body->IsType(kaActor::Type);
	}
	if (!projectileDef.GetInt(actor ? "detonate_on_actor" : "detonate_on_world", "0")) {
		return false;
	}
	if (addDamageEffect && projectileDef.GetInt("impact_damage_effect", "0") &&
		!hit->spawnArgs.GetBool("bleed", "0")) {
		DefaultDamageEffect(soundEnt, projectileDef, collision, velocity);
	}
	return true;
}
