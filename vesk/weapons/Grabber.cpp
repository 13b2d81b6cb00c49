// The grabber's frame: what is in reach, the hold with its pull, shake and
// hard stops, and its end by a throw or a drop; the pull itself; the beams;
// the save image the weapon carries.
#include "vesk/weapons/Grabber.h"

#include <cmath>

#include "framework/decl/DeclManager.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/actors/Actor.h"
#include "vesk/af/AFEntity.h"
#include "vesk/effects/Beam.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics_AF.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/weapons/Weapon.h"

// Lets a player seize an entity, carry it before the view and throw or drop it. Update runs the
// frame: it looks for a target, has StartDrag seize it, moves the goal with the view and lets
// kaForce_Grab pull. StartDrag takes over the object's gravity, time group and, for projectiles,
// collision settings; StopDrag gives them back, so a hold has to end there. The force keeps a bare
// physics pointer, which StopDrag clears. Both find the player through holder, which Update sets
// before seizing.
KA_GAME_CLASS_DEFINE(kaForce_Grab, kaForce)
KA_GAME_CLASS_END

KA_GAME_CLASS_DEFINE(kaGrabber, kaEntity)
KA_GAME_CLASS_END

namespace {

const float DEFAULT_REACH = 384.0f;
const float HOLD_DISTANCE = 72.0f;
// what the reach trace stops at: solids, moveable clips, projectiles, render
// models
const int GRAB_TRACE_MASK = 0xa21;
const float MAX_GRAB_RADIUS = 96.0f;
// Kept squared so that it compares with LengthSqr without a square root.
const float MAX_GRAB_SPEED_SQR = 1500.0f * 1500.0f;
const int COOLDOWN_TIME = 1000;
const float CLOSE_DISTANCE = 64.0f;
const int STRAY_TIME = 500;
const float THROW_SPEED = 1000.0f;
const int RELOAD_IMPULSE = 13;
const int GRABBER_SOUND_CHANNEL = 6;
const int ITEM_TOUCH_DELAY = 250;

// a caught projectile's body while held, and the emberfall killer's after
const int HELD_PROJECTILE_CLIPMASK = 0x101;
const int KILLER_CONTENTS = 512;
const int KILLER_CLIPMASK = 0xa01;
// a thrown item hits solids, bodies and moveable clips
const int THROWN_ITEM_CLIPMASK = 0x111;
// How long a thrown moveable damages what it hits, in seconds.
const float THROWN_DAMAGE_TIME = 2.5f;

const int WARP_DURATION = 2000;

kaMat3 ViewAlong(const kaVec3 &forward) {
	kaAngles angles = forward.ToAngles();
	// Tips the axis a quarter turn from the view: a level view with pitch 0 gives pitch 90.
	angles.pitch += 90.0f;
	return angles.ToMat3();
}

void PlayGrabberSound(kaWeaponOwner *player, const char *shaderName) {
	player->Actor()->StartSoundShader(declManager->FindSound(shaderName), GRABBER_SOUND_CHANNEL, 0, false, nullptr);
}

}  // namespace

// ---------------------------------------------------------------- the pull

kaForce_Grab::kaForce_Grab()
	: damping(0.5f), goalPosition(vec3_origin), distanceToGoal(0.0f), physics(nullptr), bodyId(0) {}

kaForce_Grab::~kaForce_Grab() = default;

// The physics pointer is not written; kaGrabber::Restore attaches it again from the held entity.
void kaForce_Grab::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(damping);
	savefile->WriteVec3(goalPosition);
	savefile->WriteFloat(distanceToGoal);
	savefile->WriteInt(bodyId);
}

void kaForce_Grab::Restore(kaRestoreGame *savefile) {
	savefile->ReadFloat(damping);
	savefile->ReadVec3(goalPosition);
	savefile->ReadFloat(distanceToGoal);
	savefile->ReadInt(bodyId);
}

void kaForce_Grab::Init(float newDamping) {
	// The factor multiplies the velocity, so 1 would take no speed away and more would add some. A
	// value out of range leaves the old one: 1.2 on a new force keeps 0.5.
	if (newDamping >= 0.0f && newDamping < 1.0f) {
		damping = newDamping;
	}
}

void kaForce_Grab::SetPhysics(kaPhysics *phys, int id, const kaVec3 &goal) {
	physics = phys;
	bodyId = id;
	goalPosition = goal;
}

float kaForce_Grab::PullStrength(float mass, float distance) {
	// The force grows with mass, so heavy and light objects accelerate alike. For mass 1, distance
	// 10 gives 5000 + 1000 = 6000, distance 20 gives 16000 + 1000 = 17000 and distance 100 gives
	// 51000. From distance 238 on, the cap of 120000 per unit of mass holds.
	const float k = distance > 12.0f && distance < 32.0f ? 16000.0f : 500.0f * distance;
	const float force = mass * k + mass * 1000.0f;
	return force < mass * 120000.0f ? force : mass * 120000.0f;
}

void kaForce_Grab::Evaluate(int) {
	if (!physics) {
		return;
	}
	const float mass = physics->GetMass(bodyId);
	// The pull acts on the centre of the body's bounds, not on its origin.
	kaVec3 center = physics->GetAbsBounds(bodyId).GetCenter();
	// The jitter shifts the point of attack itself, so it changes the direction of the pull, the
	// place it acts on and the distance reported to the grabber.
	if (!gameLocal.isMultiplayer && g_grabberRandomMotion.GetBool()) {
		const float s = std::sin(float(gameLocal.time) / 66.0f);
		const float r1 = gameLocal.random.RandomFloat();
		const float r2 = gameLocal.random.CRandomFloat();
		center.x += 3.5f * s * r1 + 1.2f * r2;
		center.y += 1.4f * r2 - 3.5f * s * r1;
		center.z += 2.4f * s * r1 + 1.6f * r2;
	}
	kaVec3 toGoal = goalPosition - center;
	const float length = toGoal.Length();
	distanceToGoal = length;
	// at the goal itself there is no direction to pull in
	if (length > 0.0f) {
		physics->AddForce(bodyId, center, toGoal * (PullStrength(mass, length) / length));
	}
	if (length < 196.0f) {
		// Without this the object would swing past the goal. The factor applies once per call
		// whatever the frame length: with 0.5, a speed of 400 goes to 200 and then to 100. Beyond
		// 196 units the object gathers speed freely.
		physics->SetLinearVelocity(physics->GetLinearVelocity(bodyId) * damping, bodyId);
	}
	if (length < 16.0f) {
		const kaVec3 &spin = physics->GetAngularVelocity(bodyId);
		// 64 is the square of the spin, so this begins above a spin of 8. The slowing is very
		// slight: 10 becomes 9.9999.
		if (spin.LengthSqr() > 64.0f) {
			physics->SetAngularVelocity(spin * 0.99999f, bodyId);
		}
	}
}

void kaForce_Grab::RemovePhysics(const kaPhysics *phys) {
	// A call for some other object's physics leaves the current pull in place.
	if (physics == phys) {
		physics = nullptr;
	}
}

// ---------------------------------------------------------------- the grabber

kaGrabber::kaGrabber()
	: savedGravity(vec3_origin), heldBodyId(0), holdPoint(vec3_origin), savedButtonFlags(0), holdingFigure(false),
	  shakeUp(false), releaseTime(0), lastReleaseTime(-1000), lastCloseTime(0), grabStartTime(0),
	  reachDistance(DEFAULT_REACH), savedContents(0), savedClipMask(0), warpHandle(-1) {}

kaGrabber::~kaGrabber() {
	// Ends the hold first, since StopDrag still uses the beams and gives the held entity its
	// settings back.
	StopDrag(true);
	delete muzzleBeam.GetEntity();
	delete targetBeam.GetEntity();
}

void kaGrabber::Initialize() {
	SpawnBeams();
	reachDistance = DEFAULT_REACH;
	releaseTime = 0;
}

bool kaGrabber::grabbableAI(const char *classname) {
	// monster classnames begin with an 8-character prefix
	if (!classname || strlen(classname) <= 8) {
		return false;
	}
	const char *kind = classname + 8;
	// The first two kinds match by their beginning, the others in full: "monster_demon_trite_x"
	// passes, "monster_demon_tick_x" does not.
	return !kaStr::Cmpn(kind, "flying_lostsoul", 15) || !kaStr::Cmpn(kind, "demon_trite", 11) ||
		!kaStr::Cmp(kind, "flying_forgotten") || !kaStr::Cmp(kind, "demon_cherub") || !kaStr::Cmp(kind, "demon_tick");
}

kaVec3 kaGrabber::GoalPosition(const kaWeaponOwner *player) const {
	const kaMat3 &axis = player->FirstPersonAxis();
	// holdPoint is in view space, so turning the view swings the goal around the eye. A point (72,
	// 0, 0) lies 72 units straight ahead.
	return player->FirstPersonOrigin() + axis[0] * holdPoint.x + axis[1] * holdPoint.y + axis[2] * holdPoint.z;
}

// The grabbable entity the view points at within reach, with the body hit.
kaEntity *kaGrabber::TargetInReach(kaWeaponOwner *player, int *bodyId) {
	// the box lives for the trace only: its trace model stays in the clip
	// world's cache, which the map's end clears
	kaTraceModel box;
	// A box 6 units wide, in place of a thin line, also catches what the view just misses.
	box.SetupBox(kaBounds(kaVec3(-3, -3, -3), kaVec3(3, 3, 3)));
	const kaClipModel traceBox(box);
	const kaVec3 &eye = player->FirstPersonOrigin();
	trace_t tr;
	gameLocal.clip.Translation(tr, eye, eye + player->FirstPersonAxis()[0] * reachDistance, &traceBox, mat3_identity,
		GRAB_TRACE_MASK, player->Actor());
	if (tr.fraction >= 1.0f) {
		return nullptr;
	}
	const int num = tr.contact.entityNum;
	kaEntity *ent = num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
	// In multiplayer an entity that someone already holds cannot be taken.
	if (!ent || (gameLocal.isMultiplayer && ent->IsGrabbed())) {
		return nullptr;
	}
	const bool kindOk = gameLocal.IsMoveable(ent) || gameLocal.IsMoveableItem(ent) ||
		ent->IsType(kaProjectile::Type) || ent->IsType(kaAFEntity_Gibbable::Type);
	kaPhysics *phys = ent->GetPhysics();
	// Objects that are too large or too fast are refused: the radius must be under 96 and the
	// speed under 1500.
	if (!kindOk || ent->noGrab || phys->GetBounds().GetRadius() >= MAX_GRAB_RADIUS ||
		phys->GetLinearVelocity().LengthSqr() >= MAX_GRAB_SPEED_SQR) {
		return nullptr;
	}
	if (ent->IsType(kaAFEntity_Gibbable::Type)) {
		// The grabbable monsters need only be active; other figures must have their articulated
		// body running.
		const bool awake = grabbableAI(ent->spawnArgs.GetString("classname"))
			? ent->IsActive()
			: static_cast<kaAFEntity_Gibbable *>(ent)->IsActiveAF();
		if (!awake) {
			return nullptr;
		}
	}
	*bodyId = tr.contact.id;
	// The body id is written only together with a found entity; on a null return the caller's
	// value is untouched.
	return ent;
}

int kaGrabber::Update(kaWeaponOwner *player, bool hide) {
	const int t = gameLocal.time;
	const int t0 = gameLocal.GetTimeGroupTime(0);
	// After a release no grab is possible for 1000 ms. The constructor's -1000 makes this sum 0,
	// so a new grabber is ready at time 0. The test comes first, so hiding the weapon during the
	// wait does not shorten it.
	if (lastReleaseTime + COOLDOWN_TIME > t) {
		return GRAB_RELEASED;
	}
	// The shorter wait is written after StopDrag because StopDrag stores the current time there: t
	// - 750 + 1000 ends the wait at t + 250.
	if (hide) {
		StopDrag(true);
		// the next grab may come 250 ms after the weapon is back
		lastReleaseTime = t - 750;
		return GRAB_RELEASED;
	}
	if (player->Actor()->health <= 0) {
		StopDrag(true);
		return GRAB_RELEASED;
	}
	const usercmd_t &cmd = gameLocal.PlayerCmd(player->Actor());
	// releaseTime is 0 when nothing is held, so this block concerns a running hold only. It drops
	// an object that is gone, hidden or a projectile past state 2.
	if (releaseTime > t) {
		kaEntity *held = heldEntity.GetEntity();
		// The lowest flag bit is compared with its value at the grab: saved 1 and now 0 differ, so
		// an impulse has arrived since. An old impulse number alone does not end the hold.
		const bool newImpulse = ((cmd.flags ^ savedButtonFlags) & 1) != 0;
		if (!held || (held->IsType(kaProjectile::Type) && static_cast<kaProjectile *>(held)->GetProjectileState() > 2) ||
			held->IsHidden() ||
			(!gameLocal.isMultiplayer && newImpulse && cmd.impulse == RELOAD_IMPULSE)) {
			StopDrag(true);
			return GRAB_RELEASED;
		}
	}
	// StartDrag, StopDrag and UpdateBeams find the player through holder, so it has to be set
	// before they run.
	holder = player->Actor();

	if (!heldEntity.GetEntity()) {
		int bodyId = 0;
		kaEntity *target = TargetInReach(player, &bodyId);
		if (!target && gameLocal.isMultiplayer) {
			return GRAB_NOTHING;
		}
		if (target) {
			// Without the attack button the target is only reported. With it, StartDrag seizes the
			// target and the same frame goes on to the first pull.
			if (!(cmd.buttons & BUTTON_ATTACK)) {
				return GRAB_IN_REACH;
			}
			StartDrag(target, bodyId);
		}
	}
	kaEntity *held = heldEntity.GetEntity();
	if (!held || (gameLocal.isMultiplayer && t0 < grabStartTime)) {
		return GRAB_NOTHING;
	}
	// Letting go of the button is the one end that asks for a throw; the other ends in this method
	// pass true for a plain drop.
	if (!(cmd.buttons & BUTTON_ATTACK)) {
		StopDrag(false);
		return GRAB_RELEASED;
	}
	// The time limit set by StartDrag has passed, so the object slips away without a throw.
	if (t > releaseTime) {
		StopDrag(true);
		return GRAB_RELEASED;
	}
	kaPhysics *phys = held->GetPhysics();
	if (!holdingFigure) {
		// the object under the player's feet is dropped
		const kaVec3 &feet = player->Actor()->GetPhysics()->GetOrigin();
		// The box reaches 8 units around the feet to each side, and from 9 below to 8 above them.
		// Figures are exempt.
		kaBounds feetBox(feet - kaVec3(0, 0, 1));
		feetBox.AddPoint(feet);
		feetBox.ExpandSelf(8.0f);
		if (feetBox.IntersectsBounds(phys->GetAbsBounds())) {
			StopDrag(true);
			return GRAB_RELEASED;
		}
	}
	if (g_grabberEnableShake.GetBool() && !gameLocal.isMultiplayer) {
		ApplyShake();
	}

	const kaVec3 goal = GoalPosition(player);
	// The goal must be moved before Evaluate, which measures the distance that the straying test
	// below reads.
	holdForce.SetGoalPosition(goal);
	holdForce.Evaluate(t);

	const kaVec3 &forward = player->FirstPersonAxis()[0];
	if (g_grabberHardStop.GetBool()) {
		const kaVec3 &velocity = phys->GetLinearVelocity(0);
		const kaVec3 center = phys->GetAbsBounds().GetCenter();
		// The products are dot products. The object must be coming back at more than 64 units per
		// second and already be nearer than the goal: a centre 60 ahead with the goal at 72 gives
		// -12. All its bodies are then stopped, so that it does not fly into the player.
		if (-(forward * velocity) > 64.0f && forward * center - forward * goal < -0.1f) {
			for (int i = 0; i < phys->GetNumClipModels(); i++) {
				phys->SetLinearVelocity(vec3_origin, i);
			}
		}
		const kaVec3 &spin = phys->GetAngularVelocity(0);
		const float spinSpeed = spin.Length();
		if (spinSpeed > 12.0f) {
			// Caps the spin at 12 and keeps its axis: a spin of 48 is scaled by 0.25.
			phys->SetAngularVelocity(spin * (12.0f / spinSpeed), 0);
		}
	}
	if (held->IsType(kaProjectile::Type)) {
		// A held projectile turns with the view, whatever the pull does to its rotation.
		phys->SetAxis(ViewAlong(forward));
	}
	UpdateBeams();

	if (holdForce.GetDistanceToGoal() > CLOSE_DISTANCE) {
		// Straying is allowed for 500 ms. With the last close moment at 2000, the object is still
		// held at 2500 and dropped at 2501. StartDrag sets that moment too, so a distant target
		// has the same time to come in.
		if (lastCloseTime < t0 - STRAY_TIME) {
			StopDrag(true);
			return GRAB_RELEASED;
		}
		return GRAB_HOLDING;
	}
	lastCloseTime = t0;
	return GRAB_HOLDING;
}

// Needs holder to resolve to a weapon owner, as the player is used without a test.
void kaGrabber::StartDrag(kaEntity *grabEnt, int id) {
	kaWeaponOwner *player = gameLocal.WeaponOwner(holder.GetEntity());
	holdingFigure = false;
	lastCloseTime = grabStartTime = gameLocal.GetTimeGroupTime(0);
	savedButtonFlags = gameLocal.PlayerCmd(player->Actor()).flags;

	grabEnt->SetGrabbedState(true);
	// Set before UpdateBeams, which does nothing without a held entity. The beams are placed
	// before they are shown, so they do not appear at their old position.
	heldEntity = grabEnt;
	if (muzzleBeam.GetEntity() && targetBeam.GetEntity()) {
		UpdateBeams();
		muzzleBeam.GetEntity()->Show();
		targetBeam.GetEntity()->Show();
	}
	grabEnt->timeGroup = 1;

	if (grabEnt->IsType(kaProjectile::Type)) {
		kaProjectile *projectile = static_cast<kaProjectile *>(grabEnt);
		projectile->CatchProjectile(player->Actor(), "_catch");
		kaPhysics *phys = grabEnt->GetPhysics();
		// Cmp gives zero for equal names, so this branch is for ordinary projectiles, whose own
		// settings are kept. The killer gets fixed ones instead, which StopDrag applies on
		// release.
		if (kaStr::Cmp(grabEnt->GetEntityDefName(), "projectile_emberfall_killer")) {
			savedContents = phys->GetContents();
			savedClipMask = phys->GetClipMask();
		} else {
			savedContents = KILLER_CONTENTS;
			savedClipMask = KILLER_CLIPMASK;
		}
		// While held, the projectile has no contents for others to hit, and only its own clip mask
		// decides what stops it.
		phys->SetContents(0);
		phys->SetClipMask(HELD_PROJECTILE_CLIPMASK);
	} else if (grabEnt->IsType(kaAFEntity_Gibbable::Type)) {
		holdingFigure = true;
		if (grabbableAI(grabEnt->spawnArgs.GetString("classname")) && grabEnt->IsType(kaActor::Type)) {
			static_cast<kaActor *>(grabEnt)->StartRagdoll();
		}
		// figures are always pulled by their first body
		id = 0;
	} else if (gameLocal.IsMoveableItem(grabEnt)) {
		// The item is touched on the player's behalf 250 ms after the grab.
		grabEnt->PostEventMS(&EV_Touch, ITEM_TOUCH_DELAY, player->Actor(), static_cast<trace_t *>(nullptr));
	} else {
		// a held barrel burns
		gameLocal.SetBarrelHeld(grabEnt, true);
	}

	// Fetched only after the branches above, so that a change of physics made by starting the
	// ragdoll is seen.
	kaPhysics *phys = grabEnt->GetPhysics();
	savedGravity = phys->GetGravity();
	// Without weight the object does not sag below the goal; StopDrag puts the saved gravity back.
	phys->SetGravity(vec3_origin);

	// straight ahead in view space
	const kaVec3 ahead = player->FirstPersonAxis()[0] * HOLD_DISTANCE;
	// Dot products with the three view axes turn the world vector into view space. As it runs
	// along the first axis, the result is (72, 0, 0).
	holdPoint.Set(ahead * player->FirstPersonAxis()[0], ahead * player->FirstPersonAxis()[1],
		ahead * player->FirstPersonAxis()[2]);
	// The setting is in seconds and the clock in milliseconds: 2.5 gives 2500 ms of hold.
	releaseTime = gameLocal.time + int(g_grabberHoldSeconds.GetFloat() * 1000.0f);
	heldBodyId = id;
	holdForce.Init(g_grabberDamping.GetFloat());
	holdForce.SetPhysics(phys, id, GoalPosition(player));
	warpHandle = player->AddViewWarp(phys->GetOrigin(), 320.0f, 240.0f, 160.0f, WARP_DURATION);
}

// Also runs with nothing held: the beams are hidden, the view warp is freed and the cooldown
// starts. The player may be null here, as when the grabber is destroyed before any grab.
void kaGrabber::StopDrag(bool dropOnly) {
	kaWeaponOwner *player = gameLocal.WeaponOwner(holder.GetEntity());
	if (muzzleBeam.GetEntity() && targetBeam.GetEntity()) {
		muzzleBeam.GetEntity()->Hide();
		targetBeam.GetEntity()->Hide();
	}
	if (kaEntity *held = heldEntity.GetEntity()) {
		kaPhysics *phys = held->GetPhysics();
		held->SetGrabbedState(false);
		if (gameLocal.inCinematic) {
			held->cinematic = true;
		}
		phys->SetGravity(savedGravity);
		held->timeGroup = 0;

		if (holdingFigure) {
			kaAFEntity_Gibbable *figure = static_cast<kaAFEntity_Gibbable *>(held);
			// A grabbable monster takes this damage at the end of the hold, whether thrown or
			// dropped.
			if (grabbableAI(held->spawnArgs.GetString("classname"))) {
				held->Damage(holder.GetEntity(), holder.GetEntity(), vec3_origin, "damage_suicide", 1.0f, -1);
			}
			if (!dropOnly) {
				figure->SetThrown(true);
			}
			if (kaPhysics_AF *af = figure->GetAFPhysics()) {
				// The figure is stilled and woken before the throw below, as PutToRest afterwards
				// would take the throw's speed away.
				af->PutToRest();
				af->Activate();
				const float now = float(gameLocal.GetTimeGroupTime(0)) * 0.001f;
				// The ramp begins in the past: at 10 seconds it runs from 8.5 to 11, so the
				// release falls 1.5 seconds into its 2.5.
				af->SetTimeScaleRamp(now - 1.5f, now + 1.0f);
			}
		}

		const bool isProjectile = held->IsType(kaProjectile::Type);
		// A projectile is launched even on a drop. Anything else needs a wished throw and must
		// have been within 64 units of the goal at the last pull.
		if (player && (isProjectile || (!dropOnly && holdForce.GetDistanceToGoal() <= CLOSE_DISTANCE))) {
			const kaVec3 &forward = player->FirstPersonAxis()[0];
			// The impulse is scaled by mass, so the speed gained does not depend on it: mass 5
			// gets 5000, which adds 1000 units per second.
			held->ApplyImpulse(player->Actor(), 0, phys->GetOrigin(0), forward * THROW_SPEED * phys->GetMass());
			PlayGrabberSound(player, "grabber_release");
			if (isProjectile) {
				phys->SetAxis(ViewAlong(forward));
				phys->SetAngularVelocity(vec3_origin, 0);
				phys->SetContents(savedContents);
				phys->SetClipMask(savedClipMask);
			} else if (gameLocal.IsMoveableItem(held)) {
				phys->SetClipMask(THROWN_ITEM_CLIPMASK);
			} else {
				gameLocal.MoveableThrown(held, player->Actor(), THROWN_DAMAGE_TIME);
			}
		} else {
			// Takes away the speed the pull gave, so that a dropped object falls from where it is.
			phys->SetLinearVelocity(vec3_origin, 0);
			if (player) {
				PlayGrabberSound(player, "grabber_maindrop");
			}
			gameLocal.SetBarrelHeld(held, false);
		}
		// The force must not keep a pointer to physics whose entity may be removed after the
		// release.
		holdForce.RemovePhysics(phys);
	}
	// -1 means no warp. Without a player the handle is kept, since there is no one to free it
	// through.
	if (warpHandle != -1 && player) {
		player->FreeViewWarp(warpHandle);
		warpHandle = -1;
	}
	heldEntity = nullptr;
	releaseTime = 0;
	// Starts the cooldown that Update checks first.
	lastReleaseTime = gameLocal.time;
}

void kaGrabber::ApplyShake() {
	kaEntity *held = heldEntity.GetEntity();
	const float holdTime = g_grabberHoldSeconds.GetFloat() * 1000.0f;
	// A hold time of zero would make the division below meaningless.
	if (!held || holdTime <= 0.0f) {
		return;
	}
	// The share of the hold already used. With 3000 ms in all and 300 ms left it is 0.9; below
	// 0.8, the first 2400 ms, nothing shakes.
	const float u = 1.0f - float(releaseTime - gameLocal.time) / holdTime;
	if (u < 0.8f) {
		return;
	}
	// The direction flips with each call, so the object rattles up and down instead of drifting.
	shakeUp = !shakeUp;
	kaPhysics *phys = held->GetPhysics();
	const float magnitude = holdingFigure ? 120.0f : 450.0f;
	// At a share of 0.9 an object gets 450 * 0.9 = 405 per unit of mass and a figure 108, growing
	// towards the end as a warning that the hold is running out.
	const float lift = (shakeUp ? 1.0f : -1.0f) * magnitude * u * phys->GetMass();
	held->ApplyImpulse(nullptr, 0, phys->GetOrigin(0) + kaVec3(0, 1, 0), kaVec3(0, 0, lift));
}

void kaGrabber::SpawnBeams() {
	if (gameLocal.isMultiplayer) {
		return;
	}
	// Only beams that do not exist yet are made, so both Initialize and Restore can call this.
	if (!targetBeam.GetEntity()) {
		kaDict args;
		args.Set("origin", vec3_origin.ToString());
		args.Set("start_off", "1");
		targetBeam = static_cast<kaBeam *>(gameLocal.SpawnEntityType(kaBeam::Type, &args));
	}
	// The muzzle beam names the other as its target, so the target beam has to be spawned first.
	if (!muzzleBeam.GetEntity() && targetBeam.GetEntity()) {
		kaDict args;
		args.Set("target", targetBeam.GetEntity()->name.c_str());
		args.Set("origin", vec3_origin.ToString());
		args.Set("start_off", "1");
		args.Set("width", "6");
		args.Set("skin", "textures/smf/flareSizeable");
		args.Set("_color", "0.0235 0.843 0.969 0.2");
		muzzleBeam = static_cast<kaBeam *>(gameLocal.SpawnEntityType(kaBeam::Type, &args));
		if (muzzleBeam.GetEntity()) {
			muzzleBeam.GetEntity()->SetShaderParm(6, 1.0f);
		}
	}
}

void kaGrabber::UpdateBeams() {
	kaEntity *held = heldEntity.GetEntity();
	kaWeaponOwner *player = gameLocal.WeaponOwner(holder.GetEntity());
	kaBeam *muzzleEnt = muzzleBeam.GetEntity();
	kaBeam *targetEnt = targetBeam.GetEntity();
	// The update needs both beams, a held entity and a player. In multiplayer SpawnBeams makes no
	// beams, so it ends here unless they came from elsewhere.
	if (!muzzleEnt || !targetEnt || !held || !player) {
		return;
	}
	targetEnt->SetOrigin(held->GetPhysics()->GetAbsBounds().GetCenter());
	kaVec3 muzzle = player->Actor()->GetPhysics()->GetOrigin();
	if (kaWeapon *weapon = player->HeldWeapon()) {
		const jointHandle_t joint = weapon->GetAnimator()->GetJointHandle("particle_upper");
		kaMat3 axis;
		if (joint < 0 || !weapon->GetJointWorldTransform(joint, gameLocal.time, muzzle, axis)) {
			// A failed joint lookup may have left something in muzzle, so it goes back to the
			// player's origin.
			muzzle = player->Actor()->GetPhysics()->GetOrigin();
		}
	}
	muzzleEnt->SetOrigin(muzzle);
	// The render origin is set and presented at once, so the beam does not trail a frame behind
	// the weapon.
	muzzleEnt->renderEntity.origin = muzzle;
	muzzleEnt->UpdateVisuals();
	muzzleEnt->Present();
}

void kaGrabber::Save(kaSaveGame *savefile) const {
	// Held entity and holder go out as spawn ids, the beams as objects. Restore depends on this
	// order.
	savefile->WriteInt(heldEntity.GetSpawnId());
	savefile->WriteStaticObject(holdForce);
	savefile->WriteVec3(savedGravity);
	savefile->WriteInt(heldBodyId);
	savefile->WriteVec3(holdPoint);
	savefile->WriteInt(holder.GetSpawnId());
	savefile->WriteBool(holdingFigure);
	savefile->WriteBool(shakeUp);
	savefile->WriteInt(releaseTime);
	savefile->WriteInt(lastReleaseTime);
	savefile->WriteInt(lastCloseTime);
	savefile->WriteInt(grabStartTime);
	savefile->WriteFloat(reachDistance);
	savefile->WriteInt(savedContents);
	savefile->WriteInt(savedClipMask);
	savefile->WriteObject(muzzleBeam.GetEntity());
	savefile->WriteObject(targetBeam.GetEntity());
	savefile->WriteInt(warpHandle);
}

void kaGrabber::Restore(kaRestoreGame *savefile) {
	int spawnId = 0;
	savefile->ReadInt(spawnId);
	heldEntity.SetSpawnId(spawnId);
	savefile->ReadStaticObject(holdForce);
	savefile->ReadVec3(savedGravity);
	savefile->ReadInt(heldBodyId);
	if (kaEntity *held = heldEntity.GetEntity()) {
		// Needs the force and the body id read just above. The object's own origin stands in as
		// the goal until the next Update sets the real one.
		holdForce.SetPhysics(held->GetPhysics(), heldBodyId, held->GetPhysics()->GetOrigin());
	}
	savefile->ReadVec3(holdPoint);
	savefile->ReadInt(spawnId);
	holder.SetSpawnId(spawnId);
	savefile->ReadBool(holdingFigure);
	savefile->ReadBool(shakeUp);
	savefile->ReadInt(releaseTime);
	savefile->ReadInt(lastReleaseTime);
	savefile->ReadInt(lastCloseTime);
	savefile->ReadInt(grabStartTime);
	savefile->ReadFloat(reachDistance);
	savefile->ReadInt(savedContents);
	savefile->ReadInt(savedClipMask);
	kaClass *object = nullptr;
	savefile->ReadObject(object);
	// The type is checked before the cast below. A null object passes and means there was no beam.
	if (object && !object->IsType(kaBeam::Type)) {
		savefile->Error("kaGrabber::Restore: the muzzle beam is a '%s'", object->GetClassname());
	}
	muzzleBeam = static_cast<kaBeam *>(object);
	savefile->ReadObject(object);
	if (object && !object->IsType(kaBeam::Type)) {
		savefile->Error("kaGrabber::Restore: the target beam is a '%s'", object->GetClassname());
	}
	targetBeam = static_cast<kaBeam *>(object);
	savefile->ReadInt(warpHandle);
	// Fills in beams the image did not hold; those just read are kept.
	SpawnBeams();
}
