// The projectile: its placing and launch from its definition's keys, its
// flight (thrust, trail smoke, light), its impacts (bounce, ricochet or
// detonation with direct damage), its explosion (sound, effect model, the
// fading explosion light, splash damage) and its silent fizzle, and the
// save image.
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclParticle.h"
#include "kalib/BitMsg.h"
#include "renderer/material/Material.h"
#include "vesk/Game_local.h"
#include "vesk/effects/SmokeParticles.h"
#include "vesk/SysCvar.h"
#include "vesk/actors/Actor.h"
#include "vesk/af/AFEntity.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/net/EventQueue.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Debris.h"
#include "vesk/weapons/GuidedProjectile.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/weapons/WeaponCVars.h"
#include "vesk/weapons/WeaponOwner.h"

// Carries a projectile through its states: Spawn prepares a body that touches nothing, Create
// gives it owner and light, Launch gives it speed, collision and a timed end, and Explode or
// Fizzle finishes it. Create has to come before Launch, which reads the owner. Think moves the
// body and keeps trail and light up to date, while Collide decides whether a contact bounces or
// detonates. The state field ties these together: once it is EXPLODED or FIZZLED, neither ending
// can run again, and the entity only waits for its posted removal.
const kaEventDef EV_Explode("<explode>", nullptr);
const kaEventDef EV_Fizzle("<fizzle>", nullptr);
const kaEventDef EV_RadiusDamage("<radiusdmg>", "e");
const kaEventDef EV_GetProjectileState("getProjectileState", nullptr, 'd');
const kaEventDef EV_CreateProjectile("projectileCreateProjectile", "evv");
const kaEventDef EV_LaunchProjectile("projectileLaunchProjectile", "vvv");
const kaEventDef EV_SetGravity("setGravity", "f");

KA_GAME_CLASS_DEFINE(kaProjectile, kaEntity)
	KA_GAME_EVENT(EV_Explode, kaProjectile::Event_Explode)
	KA_GAME_EVENT(EV_Fizzle, kaProjectile::Event_Fizzle)
	KA_GAME_EVENT(EV_Touch, kaProjectile::Event_Touch)
	KA_GAME_EVENT(EV_RadiusDamage, kaProjectile::Event_RadiusDamage)
	KA_GAME_EVENT(EV_GetProjectileState, kaProjectile::Event_GetProjectileState)
	KA_GAME_EVENT(EV_CreateProjectile, kaProjectile::Event_CreateProjectile)
	KA_GAME_EVENT(EV_LaunchProjectile, kaProjectile::Event_LaunchProjectile)
	KA_GAME_EVENT(EV_SetGravity, kaProjectile::Event_SetGravity)
KA_GAME_CLASS_END

namespace {

// Contents and clip masks of the projectile's body.
const int CONTENTS_SOLID_BIT = 1;
const int CONTENTS_WATER_BIT = 4;
const int CONTENTS_MOVEABLECLIP_BIT = 32;
const int CONTENTS_PROJECTILE_BIT = 512;
const int CONTENTS_RENDERMODEL_BIT = 2048;
const int CONTENTS_TRIGGER_BIT = 4096;

// Shared by the flight, fizzle, explosion and surface impact sounds.
const int FLY_SOUND_CHANNEL = 3;
const int STOPPED_SOUND_CHANNEL = 4;
const int RICOCHET_SOUND_CHANNEL = 7;

// A contact without a material counts as type 1, so a detonation in mid-air still has a valid
// surface name and effect.
int SurfaceType(const trace_t &collision) {
	const kaMaterial *material = collision.contact.material;
	return material ? (material->surfaceFlags & SURF_TYPE_MASK) : 1;
}

}  // namespace

// The direction goes into axis[2], not axis[0]. Swapping two rows alone would mirror the basis;
// negating the third keeps it right-handed. The Mornak missile's launch reads its flight direction
// back from axis[2].
kaMat3 kaProjectile::AxisForDirection(const kaVec3 &dir) {
	const kaMat3 basis = dir.ToMat3();
	kaMat3 axis;
	axis[2] = basis[0];
	axis[1] = basis[1];
	axis[0] = -basis[2];
	return axis;
}

kaProjectile::kaProjectile()
	: launchFlags(0), thrust(0.0f), thrustEndTime(0), damageFactor(1.0f), light(), lightHandle(-1),
	  lightOffset(vec3_origin), lightFadeStart(0), lightFadeEnd(0), lightColor(vec3_origin), flySmoke(nullptr),
	  flySmokeStart(0), launchTimeGroup(0), state(SPAWNED), syncFullPhysics(false) {
	// AddDefaultDamageEffect sends its effect to the clients only while this is set.
	fl.networkSync = true;
}

kaProjectile::~kaProjectile() {
	StopSound(0, false);
	FreeLightDef();
	// the rigid body is a member: the entity must not keep pointing at it
	// once it is gone
	if (GetPhysics() == &rigidBody) {
		SetPhysics(nullptr);
	}
}

// The clip model is copied from the physics the entity has so far, so this must happen before
// SetPhysics puts the rigid body in its place. Contents and clip mask stay 0 until Launch, which
// keeps a projectile that is not yet fired from colliding.
void kaProjectile::Spawn() {
	rigidBody.SetSelf(this);
	kaClipModel *model = new kaClipModel(GetPhysics()->GetClipModel());
	rigidBody.SetClipModel(model, 1.0f, 0, true);
	if (rigidBody.GetClipModel() != model) {
		// refused (not a trace model): the body keeps none of it
		delete model;
	}
	rigidBody.SetContents(0);
	rigidBody.SetClipMask(0);
	rigidBody.PutToRest();
	SetPhysics(&rigidBody);
}

// May run again on the same projectile: the light description, fade times and damage factor are
// reset here.
void kaProjectile::Create(kaEntity *newOwner, const kaVec3 &start, const kaVec3 &dir) {
	Unbind();
	rigidBody.SetOrigin(start);
	rigidBody.SetAxis(AxisForDirection(dir));
	// a projectile without a definition's box has no clip model
	if (kaClipModel *clipModel = rigidBody.GetClipModel()) {
		clipModel->SetOwner(newOwner);
	}
	owner = newOwner;

	// A fresh description drops settings from an earlier use. Only a light shader fills in a
	// radius, and Think adds a light only for a radius above 0.
	light = renderLight_s();
	const char *lightShader = spawnArgs.GetString("mtr_light_shader");
	if (lightShader[0]) {
		light.material = declManager->FindMaterial(lightShader, false);
		light.pointLight = true;
		const float radius = spawnArgs.GetFloat("light_radius");
		light.lightRadius.Set(radius, radius, radius);
		const kaVec3 color = spawnArgs.GetVector("light_color", "1 1 1");
		light.shaderParms[0] = color[0];
		light.shaderParms[1] = color[1];
		light.shaderParms[2] = color[2];
		light.shaderParms[3] = 1.0f;
	}
	lightOffset = spawnArgs.GetVector("light_offset", "0 0 0");
	flySmokeStart = 0;
	lightFadeStart = lightFadeEnd = 0;
	damageFactor = 1.0f;
	if (spawnArgs.GetInt("reset_time_offset")) {
		// A negative time in seconds, -5 at 5000 ms, so that a material adding it to the clock
		// starts from 0 now.
		renderEntity.shaderParms[4] = -float(gameLocal.time) * 0.001f;
	}
	UpdateVisuals();
	state = CREATED;
	if (spawnArgs.GetInt("net_fullphysics")) {
		syncFullPhysics = true;
	}
}

// Reads the flight settings anew from the definition's keys. Derived classes call this first and
// then change the body it has set up.
void kaProjectile::Launch(const kaVec3 &start, const kaVec3 &dir, const kaVec3 &pushVelocity, float timeSinceFire,
	float launchPower, float damagePower) {
	kaEntity *shooter = owner.GetEntity();
	// A shot takes the cinematic flag of its shooter unless that is a player; without a shooter it
	// is false.
	cinematic = shooter && !gameLocal.IsPlayer(shooter) ? shooter->cinematic : false;

	thrust = spawnArgs.GetFloat("thrust");
	const float thrustEnd = spawnArgs.GetFloat("thrust_end");
	// Only the length of the key is used, since the direction comes from dir. A velocity of "900 0
	// 0" at launch power 1.5 gives 1350 along dir, to which the push velocity is added.
	const float speed = spawnArgs.GetVector("velocity", "0 0 0").Length();
	damageFactor = damagePower;
	const kaAngles angularVelocity = spawnArgs.GetAngles("angular_velocity", "0 0 0");
	const float linearFriction = spawnArgs.GetFloat("linear_friction");
	const float angularFriction = spawnArgs.GetFloat("angular_friction");
	const float contactFriction = spawnArgs.GetFloat("contact_friction");
	const float bounce = spawnArgs.GetFloat("bounce");
	const float mass = spawnArgs.GetFloat("mass");
	const float gravity = spawnArgs.GetFloat("gravity");
	const float fuse = spawnArgs.GetFloat("fuse");

	launchFlags = 0;
	if (spawnArgs.GetInt("detonate_on_world")) {
		launchFlags |= LAUNCH_DETONATE_ON_WORLD;
	}
	if (spawnArgs.GetInt("detonate_on_actor")) {
		launchFlags |= LAUNCH_DETONATE_ON_ACTOR;
	}
	if (spawnArgs.GetInt("random_shader_spin")) {
		launchFlags |= LAUNCH_RANDOM_SHADER_SPIN;
	}
	// Checked before the mass is used for the thrust and the rigid body.
	if (mass <= 0.0f) {
		gameLocal.Error("Invalid mass on '%s'\n", GetEntityDefName());
	}
	// The key is an acceleration; times the mass it becomes the force Think applies, 200 for a
	// thrust of 100 and a mass of 2. A thrust_end of 0 gives an end time of now, and so no thrust
	// at all.
	thrust *= mass;
	thrustEndTime = gameLocal.time + int(thrustEnd * 1000.0f);
	lightFadeStart = lightFadeEnd = 0;
	// Only a projectile with health can be shot down, which leads to Killed.
	if (health) {
		fl.takedamage = true;
	}
	// The world supplies only the direction of gravity; its strength comes from the definition.
	kaVec3 gravityDir = gameLocal.GetGravity();
	gravityDir.Normalize();

	Unbind();
	const kaMat3 axis = AxisForDirection(dir);

	int contents = 0;
	int clipMask = 0;
	if (spawnArgs.GetInt("detonate_on_trigger")) {
		contents |= CONTENTS_TRIGGER_BIT;
	}
	// With no_contents the projectile still stops at solids and render models, but does not carry
	// the projectile bit and passes through other projectiles.
	if (!spawnArgs.GetInt("no_contents")) {
		contents |= CONTENTS_PROJECTILE_BIT;
		clipMask = CONTENTS_SOLID_BIT | CONTENTS_PROJECTILE_BIT | CONTENTS_RENDERMODEL_BIT;
	} else {
		clipMask = CONTENTS_SOLID_BIT | CONTENTS_RENDERMODEL_BIT;
	}
	// This one definition gives up all the bits chosen above and meets moveable clip only.
	if (kaStr::Cmp(GetEntityDefName(), "projectile_emberfall_killer") == 0) {
		contents = clipMask = CONTENTS_MOVEABLECLIP_BIT;
	}

	if (spawnArgs.GetInt("tracers") && gameLocal.random.RandomFloat() > 0.5f) {
		SetModel(spawnArgs.GetString("model_tracer"));
		launchFlags |= LAUNCH_TRACER;
	}

	rigidBody.SetMass(mass);
	rigidBody.SetFriction(linearFriction, angularFriction, contactFriction);
	if (contactFriction == 0.0f) {
		rigidBody.NoContact();
	}
	rigidBody.SetBouncyness(bounce);
	rigidBody.SetGravity(gravityDir * gravity);
	rigidBody.SetContents(contents);
	rigidBody.SetClipMask(clipMask);
	rigidBody.SetLinearVelocity(pushVelocity + dir * (speed * launchPower));
	const kaVec3 spin = angularVelocity.ToAngularVelocity();
	// The spin is given in the projectile's own axes; the sum turns it into world space.
	rigidBody.SetAngularVelocity(axis[0] * spin.x + axis[1] * spin.y + axis[2] * spin.z);
	rigidBody.SetOrigin(start);
	rigidBody.SetAxis(axis);

	// The force acts at the low x end of the body's bounds. It starts at zero and gets its value
	// in Think.
	thrustForce.SetPosition(&rigidBody, 0, kaVec3(rigidBody.GetBounds()[0].x, 0.0f, 0.0f));
	thrustForce.SetForce(vec3_origin);

	if (!gameLocal.isClient) {
		if (fuse <= 0.0f) {
			// no fuse: a projectile that meets nothing goes after a while
			RunPhysics();
			PostEventMS(&EV_Remove, spawnArgs.GetInt("remove_time", "1500"));
		} else {
			// Time already passed since firing is taken off the fuse: 2 seconds less 0.5 leaves
			// 1.5. A fuse that is already over fires at once instead of getting a negative delay.
			const float remaining = fuse - timeSinceFire < 0.0f ? 0.0f : fuse - timeSinceFire;
			PostEventSec(spawnArgs.GetInt("detonate_on_fuse") ? &EV_Explode : &EV_Fizzle, remaining);
		}
	}

	StartSound((launchFlags & LAUNCH_TRACER) ? "snd_tracer" : "snd_fly", FLY_SOUND_CHANNEL, 0, false, nullptr);

	flySmokeStart = 0;
	const char *smokeName = spawnArgs.GetString("smoke_fly");
	if (smokeName[0]) {
		flySmoke = static_cast<const kaDeclParticle *>(declManager->FindType(DECL_PARTICLE, smokeName, true));
		flySmokeStart = gameLocal.time;
	}
	// Think emits the trail under this time group's clock, even if the entity's own group changes
	// during the flight.
	launchTimeGroup = timeGroup;
	if (launchFlags & LAUNCH_RANDOM_SHADER_SPIN) {
		renderEntity.shaderParms[5] = gameLocal.random.RandomFloat() * 0.5f;
	}
	UpdateVisuals();
	// Set last, when body, timers and effects are ready; the guided classes steer only in this
	// state.
	state = LAUNCHED;
}

void kaProjectile::Think() {
	// The force must be evaluated before RunPhysics for this step to include it.
	if ((thinkFlags & TH_THINK) && thrust && gameLocal.time < thrustEndTime) {
		thrustForce.SetForce(GetPhysics()->GetAxis()[0] * thrust);
		thrustForce.Evaluate(gameLocal.time);
	}
	RunPhysics();
	Present();

	// The trail points against the velocity. A false result from EmitSmoke renews the start time,
	// which keeps the trail going for the whole flight. Explode and Fizzle stop it by zeroing
	// flySmokeStart.
	if (flySmoke && flySmokeStart && !IsHidden() && gameLocal.smokeParticles) {
		kaVec3 back = -GetPhysics()->GetLinearVelocity();
		back.Normalize();
		const kaMat3 smokeAxis = back.ToMat3();
		SetTimeState clock(launchTimeGroup);
		if (!gameLocal.smokeParticles->EmitSmoke(flySmoke, flySmokeStart, gameLocal.random.RandomFloat(),
				GetPhysics()->GetOrigin(), smokeAxis, timeGroup)) {
			flySmokeStart = gameLocal.time;
		}
	}

	// Serves both the flight light and the explosion light, as Explode refills the same
	// description. The offset is turned by the projectile's axis, so the light keeps its place on
	// a tumbling body.
	if (light.lightRadius.x > 0.0f && g_projectileLights.GetBool()) {
		const kaMat3 &axis = GetPhysics()->GetAxis();
		light.origin = GetPhysics()->GetOrigin() + axis[0] * lightOffset.x + axis[1] * lightOffset.y +
			axis[2] * lightOffset.z;
		light.axis = axis;
		if (lightHandle != -1) {
			// Accepts one frame past the end so that a last update can set the light to black. For
			// a fade from 1000 to 1500, 1250 gives half the color and 1500 gives black. The
			// division needs a span above 0, and has one: it is reached only while the end still
			// lies ahead of the current time.
			if (lightFadeEnd > 0 && gameLocal.time <= lightFadeEnd + gameLocal.msec) {
				kaVec3 color = vec3_origin;
				if (gameLocal.time < lightFadeEnd) {
					const float frac = float(gameLocal.time - lightFadeStart) / float(lightFadeEnd - lightFadeStart);
					color = lightColor * (1.0f - frac);
				}
				light.shaderParms[0] = color.x;
				light.shaderParms[1] = color.y;
				light.shaderParms[2] = color.z;
			}
			gameRenderWorld->UpdateLightDef(lightHandle, &light);
		} else {
			lightHandle = gameRenderWorld->AddLightDef(&light);
		}
	}
}

// Returns true when the flight is over, false when the projectile carries on, as after a bounce.
bool kaProjectile::Collide(const trace_t &collision, const kaVec3 &velocity) {
	// A further contact after the end must not deal damage a second time.
	if (state == EXPLODED || state == FIZZLED) {
		return true;
	}
	if (gameLocal.isClient) {
		// clients follow the server's state
		return false;
	}
	// Such surfaces swallow the projectile: no damage, no explosion, only the removal. It is
	// posted rather than carried out here, because the object is still in use by its caller.
	if (collision.contact.material && (collision.contact.material->surfaceFlags & SURF_NOIMPACT)) {
		PostEventMS(&EV_Remove, 0);
		gameLocal.DPrintf("Projectile collision no impact\n");
		return true;
	}
	kaEntity *hit = gameLocal.entities[collision.contact.entityNum];
	if (kaWeaponOwner *player = gameLocal.WeaponOwner(hit); player && player->Noclipping()) {
		PostEventMS(&EV_Remove, 0);
		return true;
	}
	kaVec3 dir = velocity;
	dir.Normalize();
	// The push depends on the key alone, not on the speed of the hit, because dir is normalized.
	if (hit && spawnArgs.FindKey("push") && spawnArgs.GetFloat("push") > 0.0f) {
		hit->ApplyImpulse(this, collision.contact.id, collision.contact.point, dir * spawnArgs.GetFloat("push"));
	}
	// a shot opens a closed door in multiplayer, where doors open for all
	if (gameLocal.isMultiplayer && gameLocal.IsClosedDoor(hit) && !hit->spawnArgs.GetBool("no_touch")) {
		hit->ProcessEvent(&EV_Activate, this);
	}

	// An attachment counts as an actor when the body it belongs to is one, so a hit on it obeys
	// detonate_on_actor.
	const bool actor = hit && (hit->IsType(kaActor::Type) ||
								  (hit->IsType(kaAFAttachment::Type) &&
									  static_cast<kaAFAttachment *>(hit)->GetBody() &&
									  static_cast<kaAFAttachment *>(hit)->GetBody()->IsType(kaActor::Type)));
	if (actor) {
		if (!(launchFlags & LAUNCH_DETONATE_ON_ACTOR)) {
			return false;
		}
	} else if (!(launchFlags & LAUNCH_DETONATE_ON_WORLD)) {
		// The bounce sound is tried only when no ricochet sound starts. Up to a speed of 200 it is
		// silent; from there the volume grows with the square root, 0.5 at 250, and reaches 1 at
		// 400.
		if (!StartSound("snd_ricochet", RICOCHET_SOUND_CHANNEL, 0, true, nullptr)) {
			const float speed = velocity.Length();
			if (speed > 200.0f) {
				const float volume = speed > 400.0f ? 1.0f : kaMath::Sqrt(speed - 200.0f) / kaMath::Sqrt(200.0f);
				SetSoundVolume(volume);
				StartSound("snd_bounce", 0, 0, true, nullptr);
			}
		}
		return false;
	}

	// The body is moved to the contact and taken out of the collision world before damage is
	// dealt.
	rigidBody.SetOrigin(collision.endPos);
	rigidBody.SetAxis(collision.endAxis);
	rigidBody.UnlinkClip();

	const char *damageDef = spawnArgs.GetString("def_damage");
	kaEntity *ignore = nullptr;
	if (hit && hit->fl.takedamage) {
		// A factor of 0 counts as 1 for the direct hit.
		float scale = damageFactor ? damageFactor : 1.0f;
		kaWeaponOwner *player = gameLocal.WeaponOwner(owner.GetEntity());
		if (player && hit->IsType(kaActor::Type)) {
			// a player's hit on an actor counts for its hit percentage and
			// carries berserk's projectile damage
			player->AddProjectileHits(1);
			scale *= player->PowerUpModifier(1);
		}
		if (damageDef[0]) {
			// Negative contact ids carry the hit location, shifted by one: -1 means location 0 and
			// -5 means 4. Other ids give -1, no location.
			const int location = collision.contact.id < 0 ? -1 - collision.contact.id : -1;
			hit->Damage(this, owner.GetEntity(), dir, damageDef, scale, location);
			// Set only when direct damage was dealt; the splash then leaves this entity out, and
			// it is not hurt twice.
			ignore = hit;
		}
	}
	// An entity that bleeds makes its own effect; on anything else the projectile's default sound
	// and decal are used.
	if (spawnArgs.GetInt("impact_damage_effect")) {
		if (hit && hit->spawnArgs.GetBool("bleed")) {
			hit->AddDamageEffect(collision, velocity, damageDef);
		} else {
			AddDefaultDamageEffect(collision, velocity);
		}
	}
	Explode(collision, ignore);
	return true;
}

// Plays the effect locally, then passes it from the server to the clients.
void kaProjectile::AddDefaultDamageEffect(const trace_t &collision, const kaVec3 &velocity) {
	DefaultDamageEffect(this, spawnArgs, collision, velocity);
	if (!gameLocal.isServer || !fl.networkSync) {
		return;
	}
	byte msgBuf[MAX_EVENT_PARAM_SIZE];
	kaBitMsg msg;
	msg.Init(msgBuf, sizeof(msgBuf));
	msg.ResetWrite();
	// The receiver has to read these fields in the same order and with the same widths. The point
	// keeps full precision; normal and velocity are shortened, since small errors there hardly
	// show. A missing material is sent as index -1.
	msg.WriteFloat(collision.contact.point[0]);
	msg.WriteFloat(collision.contact.point[1]);
	msg.WriteFloat(collision.contact.point[2]);
	msg.WriteDirection(collision.contact.normal, 24);
	msg.WriteInt(gameLocal.ServerRemapDecl(-1, DECL_MATERIAL,
		collision.contact.material ? collision.contact.material->Index() : -1));
	msg.WriteFloat(velocity[0], 5, 10);
	msg.WriteFloat(velocity[1], 5, 10);
	msg.WriteFloat(velocity[2], 5, 10);
	// the owner's client predicted an instant hit's effect itself
	const int excluded = spawnArgs.GetBool("net_instanthit", "0") ? owner.GetEntityNum() : -1;
	ServerSendEvent(EVENT_ADD_DAMAGE_EFFECT, &msg, false, excluded);
}

// Works from a definition alone, so no live projectile is needed. A null soundEnt drops the sound
// but not the decal.
void kaProjectile::DefaultDamageEffect(kaEntity *soundEnt, const kaDict &projectileDef, const trace_t &collision,
	const kaVec3 &) {
	const char *typeName = surfaceTypeNames[SurfaceType(collision)];
	// Falls back from the surface's own sound to the metal one and then to the general one; with
	// none of them set the impact is silent.
	const char *sound = projectileDef.GetString(va("snd_%s", typeName));
	if (!sound[0]) {
		sound = projectileDef.GetString("snd_metal");
	}
	if (!sound[0]) {
		sound = projectileDef.GetString("snd_impact");
	}
	if (sound[0] && soundEnt) {
		soundEnt->StartSoundShader(declManager->FindSound(sound), FLY_SOUND_CHANNEL, 0, false, nullptr);
	}
	const char *decal = projectileDef.GetString(va("mtr_detonate_%s", typeName));
	if (!decal[0]) {
		decal = projectileDef.GetString("mtr_detonate");
	}
	if (decal[0]) {
		// Projected against the surface normal, into the surface. For a detonation without a
		// contact the normal points up, so the decal goes downward.
		gameLocal.ProjectDecal(collision.contact.point, -collision.contact.normal, 8.0f, true,
			projectileDef.GetFloat("decal_size", "6.0"), decal);
	}
}

// Stands in for a contact when the projectile ends without hitting anything. The entity number
// must be set explicitly: zero from the initializer would name a real entity slot, which Explode
// could then bind to.
trace_t kaProjectile::CollisionHere() const {
	trace_t collision = {};
	collision.endAxis = GetPhysics()->GetAxis();
	collision.endPos = GetPhysics()->GetOrigin();
	collision.contact.point = GetPhysics()->GetOrigin();
	collision.contact.normal.Set(0.0f, 0.0f, 1.0f);
	collision.contact.entityNum = ENTITYNUM_NONE;
	return collision;
}

// Reached when a projectile with health is shot down; it either detonates where it is or ends
// quietly.
void kaProjectile::Killed(kaEntity *, kaEntity *, int, const kaVec3 &, int) {
	if (spawnArgs.GetBool("detonate_on_death")) {
		Explode(CollisionHere(), nullptr);
		rigidBody.ClearContacts();
		rigidBody.PutToRest();
	} else {
		Fizzle();
	}
}

// Ends the flight without damage or effect model. The entity stays, hidden, until the posted
// removal.
void kaProjectile::Fizzle() {
	if (state == EXPLODED || state == FIZZLED) {
		return;
	}
	StopSound(FLY_SOUND_CHANNEL, false);
	StartSound("snd_fizzle", FLY_SOUND_CHANNEL, 0, false, nullptr);
	if (flySmoke && flySmokeStart) {
		flySmokeStart = 0;
	}
	fl.takedamage = false;
	// Without contents and unlinked from the collision world, the hidden body no longer gets in
	// anyone's way.
	rigidBody.SetContents(0);
	if (kaClipModel *clipModel = rigidBody.GetClipModel()) {
		clipModel->Unlink();
	}
	rigidBody.PutToRest();
	Hide();
	FreeLightDef();
	state = FIZZLED;
	if (!gameLocal.isClient) {
		// A fuse may still be waiting to fizzle the projectile; that event is no longer needed.
		CancelEvents(&EV_Fizzle);
		PostEventMS(&EV_Remove, spawnArgs.GetInt("remove_time", "1500"));
	}
}

// A short-lived splash emitter where the projectile burst under water.
void kaProjectile::SplashInWater() {
	kaDict args;
	args.Set("model", "sludgebulletimpact.prt");
	args.Set("start_off", "1");
	kaEntity *splash = gameLocal.SpawnEmitter(args);
	if (!splash) {
		return;
	}
	splash->SetOrigin(rigidBody.GetOrigin());
	// Activation is posted, so the emitter, created switched off, already stands at its origin
	// when it starts. It removes itself after 1500 ms, as no pointer to it is kept.
	splash->PostEventMS(&EV_Activate, 0, this);
	splash->PostEventMS(&EV_Remove, 1500);
}

// Shows the explosion on every machine, then deals damage and throws debris on the server alone.
// The ignored entity, which may be null, is spared by the splash.
void kaProjectile::Explode(const trace_t &collision, kaEntity *ignore) {
	if (state == EXPLODED || state == FIZZLED) {
		return;
	}
	StopSound(STOPPED_SOUND_CHANNEL, false);
	// The factor is cut to a whole number, so 2.7 picks the sound for 2. Values outside 2 to 4
	// take the plain one.
	const int power = int(damageFactor);
	const char *sound = power == 2 ? "snd_explode2" : power == 3 ? "snd_explode3" : power == 4 ? "snd_explode4"
																						: "snd_explode";
	StartSound(sound, FLY_SOUND_CHANNEL, 0, true, nullptr);
	if (flySmoke && flySmokeStart) {
		flySmokeStart = 0;
	}
	// Hides the flight model; it is shown again below only if there is an effect model to replace
	// it.
	Hide();
	// Resets the handle, so that the next Think adds the explosion's light as a new one.
	FreeLightDef();

	if (spawnArgs.FindKey("detonation_axis")) {
		rigidBody.SetAxis(spawnArgs.GetVector("detonation_axis").ToMat3());
	}
	// Two units off the surface, so that the effect, the water test and the splash do not start
	// inside the wall. The splash reads its center from here.
	rigidBody.SetOrigin(collision.endPos + collision.contact.normal * 2.0f);
	int removeDelay = spawnArgs.GetInt("remove_time", "1500");

	// the console's test particle stands in for every explosion's effect
	kaStr effect = g_testParticle.GetInteger() == 1 ? g_testParticleName.GetString()
												  : spawnArgs.GetString("model_detonate");
	if (!effect.Length()) {
		// Without an effect of its own the surface type decides: up to 2 the spark, 9 the
		// ricochet, all others plain smoke. A collision without a material has type 1 and gets the
		// spark.
		const int type = SurfaceType(collision);
		effect = spawnArgs.GetString(type <= 2 ? "model_smokespark" : type == 9 ? "model_ricochet" : "model_smoke");
	}
	if (gameLocal.clip.Contents(rigidBody.GetOrigin(), nullptr, mat3_identity, CONTENTS_WATER_BIT, this)) {
		SplashInWater();
		if (kaStr::Cmp(spawnArgs.GetString("def_damage"), "damage_bullet_chaingun") == 0) {
			// the splash stands in for the impact of a chaingun round
			effect.Clear();
		}
	}
	if (effect.Length()) {
		SetModel(effect.c_str());
		// Full color, a clock that starts now and a random value per explosion.
		renderEntity.shaderParms[0] = renderEntity.shaderParms[1] = renderEntity.shaderParms[2] =
			renderEntity.shaderParms[3] = 1.0f;
		renderEntity.shaderParms[4] = -float(gameLocal.time) * 0.001f;
		renderEntity.shaderParms[5] = gameLocal.random.CRandomFloat();
		Show();
		// The effect gets at least 3000 ms: a remove_time of 1500 is raised, one of 5000 stays.
		removeDelay = removeDelay > 3000 ? removeDelay : 3000;
	}

	const char *lightShader = spawnArgs.GetString("mtr_explode_light_shader");
	if (lightShader[0]) {
		light.material = declManager->FindMaterial(lightShader, false);
		light.pointLight = true;
		const float radius = spawnArgs.GetFloat("explode_light_radius");
		light.lightRadius.Set(radius, radius, radius);
		// The full color is kept apart, because Think overwrites the shader parameters with the
		// faded one.
		lightColor = spawnArgs.GetVector("explode_light_color", "1 1 1");
		light.shaderParms[0] = lightColor.x;
		light.shaderParms[1] = lightColor.y;
		light.shaderParms[2] = lightColor.z;
		light.shaderParms[3] = 1.0f;
		light.shaderParms[4] = -float(gameLocal.time) * 0.001f;
		lightFadeStart = gameLocal.time;
		lightFadeEnd = gameLocal.time + int(1000.0f * spawnArgs.GetFloat("explode_light_fadetime", "0.5"));
		// The fade is done in Think, so the entity must keep thinking after its body has come to
		// rest.
		BecomeActive(TH_THINK);
	}

	fl.takedamage = false;
	rigidBody.SetContents(0);
	rigidBody.PutToRest();
	// Set before any damage is dealt: should the splash lead back to this projectile, Explode and
	// Fizzle return at once.
	state = EXPLODED;
	// Clients have shown the effect by now; alerting, binding, damage, debris and removal belong
	// to the server.
	if (gameLocal.isClient) {
		return;
	}
	gameLocal.AlertAI(owner.GetEntity());
	// The number is checked against the array before it is used as an index. Binding follows the
	// move above, so the projectile sticks where it burst.
	if (collision.contact.entityNum != ENTITYNUM_NONE && collision.contact.entityNum >= 0 &&
		collision.contact.entityNum < MAX_GENTITIES && gameLocal.entities[collision.contact.entityNum] &&
		spawnArgs.GetBool("bindOnImpact")) {
		Bind(gameLocal.entities[collision.contact.entityNum], true);
	}
	if (!(launchFlags & LAUNCH_NO_SPLASH_DAMAGE)) {
		const float delay = spawnArgs.GetFloat("delay_splash");
		if (delay) {
			PostEventSec(&EV_RadiusDamage, delay, ignore);
			// The entity must outlive its delayed splash, which it deals itself. With a delay of 4
			// seconds and a removal after 3000 ms, the removal moves to about 4100 ms.
			if (delay * 1000.0f > float(removeDelay)) {
				removeDelay = int((delay + 0.1f) * 1000.0f);
			}
		} else {
			RadiusDamageNow(ignore);
		}
	}
	const int debrisCount = spawnArgs.GetInt("debris_count");
	if (debrisCount) {
		// the pieces scatter upward; the shrapnel flies up steeper
		ThrowDebris("projectile_debris", debrisCount, 4.0f, 0.0f);
		ThrowDebris("projectile_shrapnel", debrisCount, 8.0f, 8.0f);
	}
	// Stops a fuse that has not run out yet from setting off the explosion effects again.
	CancelEvents(&EV_Explode);
	PostEventMS(&EV_Remove, removeDelay);
}

// A missing definition means no debris. The number of pieces is drawn anew for each call, with
// maxCount as its bound.
void kaProjectile::ThrowDebris(const char *defName, int maxCount, float spread, float lift) {
	const kaDict *def = gameLocal.FindEntityDefDict(defName, false);
	if (!def) {
		return;
	}
	const int count = gameLocal.random.RandomInt(maxCount);
	for (int i = 0; i < count; i++) {
		kaVec3 dir;
		dir.x = gameLocal.random.CRandomFloat() * spread;
		dir.y = gameLocal.random.CRandomFloat() * spread;
		// As the vector is normalized afterwards, only the ratio of height to spread matters: the
		// lift raises the lowest possible angle.
		dir.z = lift + gameLocal.random.RandomFloat() * 8.0f;
		dir.Normalize();
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(*def, &ent, false);
		if (!ent || !ent->IsType(kaDebris::Type)) {
			gameLocal.Error("'%s' is not an kaDebris", defName);
		}
		kaDebris *piece = static_cast<kaDebris *>(ent);
		piece->Create(owner.GetEntity(), rigidBody.GetOrigin(), dir.ToMat3());
		piece->Launch();
	}
}

// Uses the body's position at the time of the call, so a delayed splash follows a projectile bound
// to something that moves. Without a splash definition nothing happens.
void kaProjectile::RadiusDamageNow(kaEntity *ignore) {
	const char *splash = spawnArgs.GetString("def_splash_damage");
	if (splash[0]) {
		gameLocal.RadiusDamage(rigidBody.GetOrigin(), this, owner.GetEntity(), ignore, this, splash, damageFactor);
	}
}

// Gives the vector as written in the definition, while Launch uses only its length.
kaVec3 kaProjectile::GetVelocity(const kaDict *projectileDef) {
	return projectileDef->GetVector("velocity", "0 0 0");
}

// Straight down in world space whatever the map's gravity direction: a key of 800 gives (0, 0,
// -800).
kaVec3 kaProjectile::GetGravity(const kaDict *projectileDef) {
	return kaVec3(0.0f, 0.0f, -projectileDef->GetFloat("gravity"));
}

void kaProjectile::CatchProjectile(kaEntity *newOwner, const char *damageSuffix) {
	// a caught guided projectile turns on the one who fired it
	if (IsType(kaGuidedProjectile::Type)) {
		// Has to come before the owner is replaced, as it needs the one who fired.
		static_cast<kaGuidedProjectile *>(this)->SetEnemy(owner.GetEntity());
	}
	owner = newOwner;
	if (kaClipModel *clipModel = rigidBody.GetClipModel()) {
		clipModel->SetOwner(newOwner);
	}
	// The suffixed damage definition is taken only if it exists; otherwise the projectile keeps
	// its old damage. A null suffix leaves the name as it is.
	const kaStr damage = kaStr(spawnArgs.GetString("def_damage")) + (damageSuffix ? damageSuffix : "");
	if (gameLocal.FindEntityDef(damage.c_str(), false)) {
		spawnArgs.Set("def_damage", damage.c_str());
	}
}

// Can be called repeatedly: the handle of -1 marks that there is no light to free.
void kaProjectile::FreeLightDef() {
	if (lightHandle != -1) {
		gameRenderWorld->FreeLightDef(lightHandle);
		lightHandle = -1;
	}
}

// The launch flags go out as a single byte, so flags above the eighth bit would be lost. Restore
// reads the fields in the same order, with the damage factor after the state.
void kaProjectile::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(owner.GetSpawnId());
	savefile->WriteByte(byte(launchFlags));
	savefile->WriteFloat(thrust);
	savefile->WriteInt(thrustEndTime);
	savefile->WriteRenderLight(light);
	savefile->WriteInt(lightHandle);
	savefile->WriteVec3(lightOffset);
	savefile->WriteInt(lightFadeStart);
	savefile->WriteInt(lightFadeEnd);
	savefile->WriteVec3(lightColor);
	savefile->WriteParticle(flySmoke);
	savefile->WriteInt(flySmokeStart);
	savefile->WriteInt(launchTimeGroup);
	savefile->WriteInt(state);
	savefile->WriteFloat(damageFactor);
	savefile->WriteStaticObject(rigidBody);
	savefile->WriteStaticObject(thrustForce);
}

void kaProjectile::Restore(kaRestoreGame *savefile) {
	int spawnId = 0;
	savefile->ReadInt(spawnId);
	owner.SetSpawnId(spawnId);
	byte flags = 0;
	savefile->ReadByte(flags);
	launchFlags = flags;
	savefile->ReadFloat(thrust);
	savefile->ReadInt(thrustEndTime);
	savefile->ReadRenderLight(light);
	savefile->ReadInt(lightHandle);
	savefile->ReadVec3(lightOffset);
	savefile->ReadInt(lightFadeStart);
	savefile->ReadInt(lightFadeEnd);
	savefile->ReadVec3(lightColor);
	savefile->ReadParticle(flySmoke);
	savefile->ReadInt(flySmokeStart);
	savefile->ReadInt(launchTimeGroup);
	savefile->ReadInt(state);
	savefile->ReadFloat(damageFactor);
	savefile->ReadStaticObject(rigidBody);
	savefile->ReadStaticObject(thrustForce);
	// The entity and the thrust force refer to the rigid body member by pointer, so both links are
	// made again once its contents have been read.
	SetPhysics(&rigidBody);
	thrustForce.SetPhysics(&rigidBody);
	if (flySmoke && gameLocal.smokeParticles) {
		gameLocal.smokeParticles->EmitSmoke(flySmoke, gameLocal.time, gameLocal.random.RandomFloat(),
			GetPhysics()->GetOrigin(), GetPhysics()->GetAxis(), timeGroup);
	}
	// The saved handle belongs to the old render world and tells only that there was a light; a
	// new one is added and its handle kept.
	if (lightHandle >= 0) {
		lightHandle = gameRenderWorld->AddLightDef(&light);
	}
}

// ---------------------------------------------------------------- events

void kaProjectile::Event_Explode() {
	// Ends a fuse or a touch, where no trace exists; the impact effect then falls back on surface
	// type 1 and an upward normal.
	const trace_t collision = CollisionHere();
	AddDefaultDamageEffect(collision, kaVec3(0.0f, 0.0f, 1.0f));
	Explode(collision, nullptr);
}

void kaProjectile::Event_Fizzle() {
	Fizzle();
}

// The owner is left out, so the shooter does not set off the shot by touching it. A hidden
// projectile, such as a fizzled one, no longer reacts.
void kaProjectile::Event_Touch(kaEntity *other, trace_t *) {
	if (IsHidden() || other == owner.GetEntity()) {
		return;
	}
	Event_Explode();
}

// Arrives after delay_splash, with the entity that took the direct hit.
void kaProjectile::Event_RadiusDamage(kaEntity *ignore) {
	RadiusDamageNow(ignore);
}

void kaProjectile::Event_GetProjectileState() {
	kaThread::ReturnInt(state);
}

void kaProjectile::Event_CreateProjectile(kaEntity *newOwner, const kaVec3 &start, const kaVec3 &dir) {
	Create(newOwner, start, dir);
}

// Scripts launch at normal power with a full fuse. Launch is virtual, so a guided projectile also
// picks its enemy here.
void kaProjectile::Event_LaunchProjectile(const kaVec3 &start, const kaVec3 &dir, const kaVec3 &pushVelocity) {
	Launch(start, dir, pushVelocity, 0.0f, 1.0f, 1.0f);
}

// Replaces the strength from the definition and keeps the world's direction; 0 makes the
// projectile weightless.
void kaProjectile::Event_SetGravity(float gravity) {
	kaVec3 gravityDir = gameLocal.GetGravity();
	gravityDir.Normalize();
	rigidBody.SetGravity(gravityDir * gravity);
}
