// Barrels: the roll about the long axis, and the exploding barrel's burning,
// explosion, effects and respawn.
#include <cmath>

#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "kalib/BitMsg.h"
#include "kalib/math/Rotation.h"
#include "vesk/Game_local.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Debris.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/Moveable.h"

// Gives a barrel a visual roll on top of its rigid body's motion, and runs an exploding barrel
// from intact to exploded and back. A think compares the body's travel with its own turning and
// stores the missing roll, which the visual transform hands out. Damage, activation and the
// explode event lead to Killed, which either lights the barrel and posts a later explosion or sets
// off splash, effects and debris, then a timed respawn or removal. The state field guards against
// a second explosion, and the particle and light handles are -1 when empty.
const kaEventDef EV_Respawn("<respawn>", nullptr);
const kaEventDef EV_TriggerTargets("<triggertargets>", nullptr);

namespace {

// The barrel lies on its side while its axis is this far from upright.
const float LYING_COSINE = 0.7f;
const int EXPLODE_MESSAGE_BYTES = 128;
// Splash damage sets a barrel off this long after it reached it.
const int CHAIN_EXPLODE_DELAY_MS = 400;
// The explosion light of a barrel that is not burning lasts this long.
const int LIGHT_LIFE_MS = 250;
const float LIGHT_HEIGHT = 128.0f;
const float BURN_MARK_DEPTH = 128.0f;
const float BURN_MARK_SIZE = 96.0f;
// The particles' start time (negative seconds) and diversity.
const int SHADERPARM_TIMEOFFSET = 4;
const int SHADERPARM_DIVERSITY = 5;
// The debris fades by this parameter.
const int SHADERPARM_TIME_OF_DEATH = 7;

}  // namespace

// ---------------------------------------------------------------- rolling

KA_GAME_CLASS_DEFINE(kaBarrel, kaMoveable)
KA_GAME_CLASS_END

kaBarrel::kaBarrel()
	: radius(1.0f), barrelAxis(0), lastOrigin(vec3_origin), lastAxis(mat3_identity), additionalRotation(0.0f),
	  additionalAxis(mat3_identity) {}

// The roll is worked out about local axis 2, so the radius is half the body's x size: bounds from
// -12 to 12 give 12. The last origin and axis start at the current pose, or the first moving think
// would measure its travel from the world origin.
void kaBarrel::Spawn() {
	const kaBounds &bounds = GetPhysics()->GetBounds();
	radius = (bounds[1].x - bounds[0].x) * 0.5f;
	barrelAxis = 2;
	lastOrigin = GetPhysics()->GetOrigin();
	lastAxis = GetPhysics()->GetAxis();
	additionalRotation = 0.0f;
	additionalAxis.Identity();
	fl.networkSync = true;
}

void kaBarrel::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(radius);
	savefile->WriteInt(barrelAxis);
	savefile->WriteVec3(lastOrigin);
	savefile->WriteMat3(lastAxis);
	savefile->WriteFloat(additionalRotation);
	savefile->WriteMat3(additionalAxis);
}

void kaBarrel::Restore(kaRestoreGame *savefile) {
	savefile->ReadFloat(radius);
	savefile->ReadInt(barrelAxis);
	savefile->ReadVec3(lastOrigin);
	savefile->ReadMat3(lastAxis);
	savefile->ReadFloat(additionalRotation);
	savefile->ReadMat3(additionalAxis);
}

// Adds to the drawn roll the part of a lying barrel's travel that the body's own turning does not
// cover. With radius 10, a move of 5 across the axis and no turning, 5 * 180 / (10 * pi) gives
// about 28.6 degrees.
void kaBarrel::BarrelThink() {
	const bool wasAtRest = IsAtRest();
	RunPhysics();
	if (!wasAtRest) {
		const kaVec3 &origin = GetPhysics()->GetOrigin();
		const kaMat3 &axis = GetPhysics()->GetAxis();
		if (GetPhysics()->HasGroundContacts()) {
			const kaVec3 &gravityNormal = GetPhysics()->GetGravityNormal();
			kaVec3 move = origin - lastOrigin;
			// Takes out the part along gravity, so that dropping down a slope or a step does not
			// count as rolling.
			move -= (move * gravityNormal) * gravityNormal;
			const kaVec3 &a = axis[barrelAxis];
			const float length = move.Length();
			// An upright barrel slides instead of rolling, and a zero length is kept out of the
			// division below.
			if (length > 0.0f && std::fabs(a * gravityNormal) < LYING_COSINE) {
				const kaVec3 dir = move / length;
				// Sliding along the barrel's own axis adds nothing: the factor is 0 when the move
				// runs along it and 1 when it runs straight across.
				const float rolled = length * (1.0f - std::fabs(a * dir));
				// what the body itself turned about the barrel's axis
				const int k = (barrelAxis + 1) % 3;
				// Axis k stands at right angles to the barrel's axis, so the angle between its old
				// and new direction shows the turn. Rounding can push the dot product just past 1
				// or -1, where acos has no value, hence the two limits.
				const float c = lastAxis[k] * axis[k];
				const float turned = c <= -1.0f ? kaMath::PI : c >= 1.0f ? 0.0f : std::acos(c);
				if (rolled > turned * radius) {
					const float degrees = (rolled - turned * radius) * 180.0f / (radius * kaMath::PI);
					if ((gravityNormal.Cross(a)) * dir < 0.0f) {
						additionalRotation += degrees;
					} else {
						additionalRotation -= degrees;
					}
					kaVec3 rollAxis = vec3_origin;
					rollAxis[barrelAxis] = 1.0f;
					additionalAxis = kaRotation(vec3_origin, rollAxis, additionalRotation).ToMat3();
				}
			}
		}
		// Updated without ground contact as well; otherwise the distance flown would be turned
		// into roll at the landing.
		lastOrigin = origin;
		lastAxis = axis;
	}
	Present();
}

void kaBarrel::Think() {
	// The spline path is followed only while TH_THINK is set, and the flag is dropped as soon as
	// the path reports false. The physics and the roll run either way.
	if ((thinkFlags & TH_THINK) && !FollowInitialSplinePath()) {
		BecomeInactive(TH_THINK);
	}
	BarrelThink();
}

bool kaBarrel::GetPhysicsToVisualTransform(kaVec3 &origin, kaMat3 &axis) {
	origin = vec3_origin;
	axis = additionalAxis;
	return true;
}

void kaBarrel::ClientPredictionThink() {
	Think();
}

// ---------------------------------------------------------------- exploding

KA_GAME_CLASS_DEFINE(kaExplodingBarrel, kaBarrel)
	KA_GAME_EVENT(EV_Activate, kaExplodingBarrel::Event_Activate)
	KA_GAME_EVENT(EV_Respawn, kaExplodingBarrel::Event_Respawn)
	KA_GAME_EVENT(EV_Explode, kaExplodingBarrel::Event_Explode)
	KA_GAME_EVENT(EV_TriggerTargets, kaExplodingBarrel::Event_TriggerTargets)
KA_GAME_CLASS_END

kaExplodingBarrel::kaExplodingBarrel()
	: state(BARREL_INTACT), spawnOrigin(vec3_origin), spawnAxis(mat3_identity), particleModelDefHandle(-1),
	  lightDefHandle(-1), particleRenderEntity(), light(), particleTime(0), lightTime(0), time(0.0f), stable(true) {}

kaExplodingBarrel::~kaExplodingBarrel() {
	if (gameRenderWorld) {
		if (particleModelDefHandle >= 0) {
			gameRenderWorld->FreeEntityDef(particleModelDefHandle);
		}
		if (lightDefHandle >= 0) {
			gameRenderWorld->FreeLightDef(lightDefHandle);
		}
	}
}

// Records the placed pose, which Event_Respawn puts the barrel back to, and starts with both
// handles at -1, the mark for no definition.
void kaExplodingBarrel::Spawn() {
	health = spawnArgs.GetInt("health", "5");
	stable = true;
	fl.takedamage = true;
	fl.networkSync = true;
	spawnOrigin = GetPhysics()->GetOrigin();
	spawnAxis = GetPhysics()->GetAxis();
	particleModelDefHandle = -1;
	lightDefHandle = -1;
	state = BARREL_INTACT;
	particleTime = 0;
	lightTime = 0;
	time = spawnArgs.GetFloat("time");
	particleRenderEntity = renderEntity_s();
	light = renderLight_s();
}

void kaExplodingBarrel::Save(kaSaveGame *savefile) const {
	savefile->WriteVec3(spawnOrigin);
	savefile->WriteMat3(spawnAxis);
	savefile->WriteInt(state);
	savefile->WriteInt(particleModelDefHandle);
	savefile->WriteInt(lightDefHandle);
	savefile->WriteRenderEntity(particleRenderEntity);
	savefile->WriteRenderLight(light);
	savefile->WriteInt(particleTime);
	savefile->WriteInt(lightTime);
	savefile->WriteFloat(time);
	savefile->WriteBool(stable);
}

// A saved handle tells just whether a definition existed. Its number means nothing to the new
// render world, so the light and the particles are added again from the restored structures and
// the new handles are kept.
void kaExplodingBarrel::Restore(kaRestoreGame *savefile) {
	savefile->ReadVec3(spawnOrigin);
	savefile->ReadMat3(spawnAxis);
	savefile->ReadInt(state);
	savefile->ReadInt(particleModelDefHandle);
	savefile->ReadInt(lightDefHandle);
	savefile->ReadRenderEntity(particleRenderEntity);
	savefile->ReadRenderLight(light);
	savefile->ReadInt(particleTime);
	savefile->ReadInt(lightTime);
	savefile->ReadFloat(time);
	savefile->ReadBool(stable);
	if (!gameRenderWorld) {
		lightDefHandle = particleModelDefHandle = -1;
		return;
	}
	if (lightDefHandle != -1) {
		lightDefHandle = gameRenderWorld->AddLightDef(&light);
	}
	if (particleModelDefHandle != -1) {
		particleModelDefHandle = gameRenderWorld->AddEntityDef(&particleRenderEntity);
	}
}

void kaExplodingBarrel::StartBurning() {
	state = BARREL_BURNING;
	AddParticles("barrelfire.prt", true);
}

void kaExplodingBarrel::StopBurning() {
	state = BARREL_INTACT;
	if (particleModelDefHandle >= 0 && gameRenderWorld) {
		gameRenderWorld->FreeEntityDef(particleModelDefHandle);
		particleModelDefHandle = -1;
		particleTime = 0;
		particleRenderEntity = renderEntity_s();
	}
}

void kaExplodingBarrel::AddParticles(const char *name, bool burn) {
	if (!name || !name[0] || !gameRenderWorld) {
		return;
	}
	SetTimeState clock(timeGroup);
	if (particleModelDefHandle >= 0) {
		gameRenderWorld->FreeEntityDef(particleModelDefHandle);
		particleModelDefHandle = -1;
	}
	particleRenderEntity = renderEntity_s();
	const kaDeclModelDef *modelDef = static_cast<const kaDeclModelDef *>(declManager->FindType(DECL_MODELDEF, name));
	if (!modelDef) {
		return;
	}
	particleRenderEntity.origin = GetPhysics()->GetAbsBounds().GetCenter();
	particleRenderEntity.axis = mat3_identity;
	particleRenderEntity.hModel = modelDef->ModelHandle();
	const float parm = burn ? 0.0f : 1.0f;
	for (int i = 0; i < 4; i++) {
		particleRenderEntity.shaderParms[i] = parm;
	}
	particleRenderEntity.shaderParms[SHADERPARM_TIMEOFFSET] = -float(gameLocal.time) * 0.001f;
	particleRenderEntity.shaderParms[SHADERPARM_DIVERSITY] =
		burn ? 1.0f : float(gameLocal.random.RandomInt(90));
	particleRenderEntity.timeGroup = timeGroup;
	if (!particleRenderEntity.hModel) {
		particleRenderEntity.hModel = renderModelManager->FindModel(name);
	}
	particleModelDefHandle = gameRenderWorld->AddEntityDef(&particleRenderEntity);
	// A burning barrel may move, so Think has to keep the flames on it; for an explosion this
	// wakes nothing.
	if (burn) {
		BecomeActive(TH_THINK);
	}
	particleTime = gameLocal.time;
}

void kaExplodingBarrel::AddLight(const char *name) {
	if (!gameRenderWorld) {
		return;
	}
	if (lightDefHandle >= 0) {
		gameRenderWorld->FreeLightDef(lightDefHandle);
	}
	light = renderLight_s();
	light.axis = mat3_identity;
	const float lightRadius = spawnArgs.GetFloat("light_radius");
	light.lightRadius.Set(lightRadius, lightRadius, lightRadius);
	light.origin = GetPhysics()->GetOrigin() + kaVec3(0.0f, 0.0f, LIGHT_HEIGHT);
	light.pointLight = true;
	light.material = declManager->FindMaterial(name);
	for (int i = 0; i < 4; i++) {
		light.shaderParms[i] = 2.0f;
	}
	lightDefHandle = gameRenderWorld->AddLightDef(&light);
	lightTime = gameLocal.time;
	BecomeActive(TH_THINK);
}

// Runs the roll directly instead of through kaBarrel::Think, so no spline path is followed. A live
// light is served first and returns early; the particles follow the barrel in thinks without one.
void kaExplodingBarrel::Think() {
	BarrelThink();
	if (!gameRenderWorld) {
		return;
	}
	if (lightDefHandle >= 0) {
		if (state == BARREL_BURNING) {
			light.origin = GetPhysics()->GetAbsBounds().GetCenter();
			light.axis = mat3_identity;
			// While the barrel burns the light fades in: 100 ms after lightTime the parameter is
			// 100 / 250 = 0.4, and from 250 ms on it stays 1.
			const float ramp = std::min(1.0f, float(gameLocal.time - lightTime) / float(LIGHT_LIFE_MS));
			for (int i = 0; i < 4; i++) {
				light.shaderParms[i] = ramp;
			}
			gameRenderWorld->UpdateLightDef(lightDefHandle, &light);
		} else if (gameLocal.time - lightTime > LIGHT_LIFE_MS) {
			gameRenderWorld->FreeLightDef(lightDefHandle);
			lightDefHandle = -1;
		}
		return;
	}
	if (!gameLocal.isClient && state != BARREL_BURNING && state != BARREL_EXPLODED) {
		BecomeInactive(TH_THINK);
		return;
	}
	if (particleModelDefHandle >= 0) {
		particleRenderEntity.origin = GetPhysics()->GetAbsBounds().GetCenter();
		particleRenderEntity.axis = mat3_identity;
		gameRenderWorld->UpdateEntityDef(particleModelDefHandle, &particleRenderEntity);
	}
}

// Splash damage passes health by: a damage definition with a radius posts the explosion whatever
// its amount, provided the barrel still has contents and is not bound to a master. Other damage
// goes on to kaEntity::Damage.
void kaExplodingBarrel::Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir,
	const char *damageDefName, float damageScale, int location) {
	const kaDict *damageDef = gameLocal.FindEntityDefDict(damageDefName);
	if (!damageDef) {
		gameLocal.Error("Unknown damageDef '%s'\n", damageDefName);
		return;
	}
	if (damageDef->FindKey("radius") && GetPhysics()->GetContents() != 0 && !GetBindMaster()) {
		// splash sets the barrel off a moment later: explosions run on
		// through the barrels standing near
		PostEventMS(&EV_Explode, CHAIN_EXPLODE_DELAY_MS);
		return;
	}
	kaEntity::Damage(inflictor, attacker, dir, damageDefName, damageScale, location);
}

// Reached from damage, activation and Event_Explode. With a burn of 3, an intact barrel turns to
// burning and posts EV_Explode for 3 seconds later; that event sets the state to burnt out and
// calls again, which passes both tests here and explodes.
void kaExplodingBarrel::Killed(kaEntity *, kaEntity *attacker, int, const kaVec3 &, int) {
	if (IsHidden() || state == BARREL_EXPLODED || state == BARREL_BURNING) {
		return;
	}
	const float burn = spawnArgs.GetFloat("burn");
	if (burn > 0.0f && state == BARREL_INTACT) {
		state = BARREL_BURNING;
		PostEventSec(&EV_Explode, burn);
		StartSound("snd_burn", 0, 0, false, nullptr);
		AddParticles(spawnArgs.GetString("model_burn"), true);
		return;
	}
	// Set before the splash damage goes out, so a call that comes back to this barrel ends at the
	// first test.
	state = BARREL_EXPLODED;
	if (gameLocal.isServer) {
		byte msgBuf[EXPLODE_MESSAGE_BYTES];
		kaBitMsg msg;
		msg.Init(msgBuf, sizeof(msgBuf));
		msg.WriteBits(gameLocal.time, 32);
		ServerSendEvent(EVENT_EXPLODE, &msg, false, -1);
	}
	Hide();
	// With no contents, Damage no longer takes its splash branch, so the blast cannot post another
	// explosion for this barrel.
	physicsObj.SetContents(0);

	const char *splash = spawnArgs.GetString("def_splash_damage", "damage_explosion");
	if (splash[0]) {
		gameLocal.RadiusDamage(GetPhysics()->GetOrigin(), this, attacker, this, this, splash, 1.0f);
	}
	ExplodingEffects();

	ThrowDebris();

	physicsObj.PutToRest();
	CancelEvents(&EV_Explode);
	CancelEvents(&EV_Activate);

	const float respawn = spawnArgs.GetFloat("respawn");
	if (respawn > 0.0f) {
		PostEventSec(&EV_Respawn, respawn);
	} else {
		// The destructor frees the particles and the light, so removing the barrel at once would
		// cut the explosion off.
		PostEventMS(&EV_Remove, 5000);
	}
	if (spawnArgs.GetBool("triggerTargets")) {
		ActivateTargets(this);
	}
}

void kaExplodingBarrel::ThrowDebris() {
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("def_debris"); kv; kv = spawnArgs.MatchPrefix("def_debris", kv)) {
		const kaDict *debrisDef = gameLocal.FindEntityDefDict(kv->GetValue().c_str(), false);
		if (!debrisDef) {
			continue;
		}
		// up the barrel's side axis, scattered wide
		kaVec3 dir = GetPhysics()->GetAxis()[1];
		// Side axis (0, 1, 0) with random values 0.5 and -0.25 gives (2, 0, 0), normalised to (1,
		// 0, 0). The z part gets no scatter.
		dir.x += 4.0f * gameLocal.random.CRandomFloat();
		dir.y += 4.0f * gameLocal.random.CRandomFloat();
		dir.Normalize();
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(*debrisDef, &ent, false);
		if (!ent || !ent->IsType(kaDebris::Type)) {
			gameLocal.Error("'projectile_debris' is not an kaDebris");
			return;
		}
		kaDebris *debris = static_cast<kaDebris *>(ent);
		debris->Create(this, GetPhysics()->GetOrigin(), dir.ToMat3());
		debris->Launch();
		debris->GetRenderEntity()->shaderParms[SHADERPARM_TIME_OF_DEATH] = float(gameLocal.time + 1500) * 0.001f;
		debris->UpdateVisuals();
	}
}

void kaExplodingBarrel::ExplodingEffects() {
	StartSound("snd_explode", 0, 0, false, nullptr);
	const char *damagedModel = spawnArgs.GetString("model_damage");
	if (damagedModel[0]) {
		SetModel(damagedModel);
		// Killed has hidden the barrel; without a damaged model it stays hidden.
		Show();
	}
	AddParticles(spawnArgs.GetString("model_detonate"), false);
	const char *lightMaterial = spawnArgs.GetString("mtr_lightexplode");
	if (lightMaterial[0]) {
		AddLight(lightMaterial);
	}
	const char *burnMark = spawnArgs.GetString("mtr_burnmark");
	if (burnMark[0]) {
		gameLocal.ProjectDecal(GetPhysics()->GetOrigin(), GetPhysics()->GetGravity(), BURN_MARK_DEPTH, true,
			BURN_MARK_SIZE, burnMark, 0.0f);
	}
}

void kaExplodingBarrel::WriteToSnapshot(kaBitMsgDelta &msg) const {
	physicsObj.WriteToSnapshot(msg);
	msg.WriteBits(IsHidden(), 1);
}

void kaExplodingBarrel::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	physicsObj.ReadFromSnapshot(msg);
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
	if (msg.ReadBits(1)) {
		Hide();
	} else {
		Show();
	}
}

// The time sent by Killed is compared with the client's clock: with the default lapse of 1000, an
// explosion 1200 ms old is taken as handled without effects.
bool kaExplodingBarrel::ClientReceiveEvent(int event, int eventTime, const kaBitMsg &msg) {
	if (event != EVENT_EXPLODE) {
		return kaEntity::ClientReceiveEvent(event, eventTime, msg);
	}
	const int explodeTime = msg.ReadBits(32);
	// effects that arrive too late are not shown
	if (gameLocal.time - explodeTime < spawnArgs.GetInt("explode_lapse", "1000")) {
		ExplodingEffects();
	}
	return true;
}

// ---------------------------------------------------------------- events

void kaExplodingBarrel::Event_Activate(kaEntity *activator) {
	// Activation passes health by, so it lights or explodes even an undamaged barrel.
	Killed(activator, activator, 0, vec3_origin, 0);
}

// Burnt out is neither intact nor burning, so Killed skips its burn branch and explodes. An event
// that arrives after the explosion changes nothing.
void kaExplodingBarrel::Event_Explode() {
	if (state == BARREL_INTACT || state == BARREL_BURNING) {
		state = BARREL_BURNT_OUT;
		Killed(nullptr, nullptr, 0, vec3_origin, 0);
	}
}

void kaExplodingBarrel::Event_TriggerTargets() {
	ActivateTargets(this);
}

// A respawn_range of 0 skips the check on players. Otherwise a player too near puts the respawn
// off by respawn_again seconds, 10 by default, and the check runs again then.
void kaExplodingBarrel::Event_Respawn() {
	const int range = spawnArgs.GetInt("respawn_range", "256");
	if (range) {
		float nearest = -1.0f;
		for (int i = 0; i < MAX_CLIENTS; i++) {
			kaEntity *ent = gameLocal.entities[i];
			if (ent && gameLocal.IsPlayer(ent)) {
				const float d = (ent->GetPhysics()->GetOrigin() - GetPhysics()->GetOrigin()).Length();
				if (nearest < 0.0f || d < nearest) {
					nearest = d;
				}
			}
		}
		// a player near the spot would see the barrel appear
		if (nearest < float(range)) {
			PostEventSec(&EV_Respawn, float(spawnArgs.GetInt("respawn_again", "10")));
			return;
		}
	}
	const char *model = spawnArgs.GetString("model");
	if (model[0]) {
		SetModel(model);
	}
	health = spawnArgs.GetInt("health", "5");
	fl.takedamage = true;
	physicsObj.SetOrigin(spawnOrigin);
	physicsObj.SetAxis(spawnAxis);
	// Undoes the clearing in Killed: without contents the splash branch in Damage would stay off.
	// The pose is set first because the drop to the floor starts from it.
	physicsObj.SetContents(CONTENTS_SOLID);
	physicsObj.DropToFloor();
	state = BARREL_INTACT;
	Show();
	UpdateVisuals();
}
