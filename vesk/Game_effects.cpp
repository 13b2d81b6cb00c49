// What the game does to a region of the world or to the whole view: splash
// damage and the push it causes, decals thrown onto the world, the
// cinematic camera with its start, end and skip rules, and the material
// that overrides every view.
#include <cmath>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/sound.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/geometry/Winding.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/af/AFEntity.h"
#include "vesk/ai/AI.h"
#include "vesk/entities/Camera.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/Event.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/WorldSpawn.h"

namespace {

// At most this many entities or clip models take part in one area effect.
const int MAX_AREA_LIST = 4096;

// A monster whose enemy is active: it would fight on through a cinematic.
bool IsFighting(const kaEntity *ent) {
	if (!ent->IsType(kaAI::Type)) {
		return false;
	}
	// The cast holds only because the type test above has passed. A monster without an enemy gives
	// null here and counts as not fighting.
	const kaActor *enemy = static_cast<const kaAI *>(ent)->GetEnemy();
	return enemy && enemy->IsActive();
}

// An attachment (the head of a figure) is bound to the body it stands for.
kaEntity *BodyOf(kaEntity *ent) {
	// Null passes through, so callers can hand in an optional entity without testing it first. An
	// attachment that is not bound to anything stands for itself.
	if (ent && ent->IsType(kaAFAttachment::Type) && ent->GetBindMaster()) {
		return ent->GetBindMaster();
	}
	return ent;
}

// Whether the entity is the other one or an attachment of it.
bool IsOrAttachedTo(kaEntity *ent, const kaEntity *other) {
	return other && (ent == other || BodyOf(ent) == other);
}

// The distance from the point to the nearest point of the bounds.
float DistanceToBounds(const kaVec3 &point, const kaBounds &bounds) {
	// Each axis adds only the part by which the point lies outside. With bounds from 0 to 10 on
	// every axis, the point (13, 5, -4) gives v = (3, 0, 4) and a distance of 5; a point inside
	// gives 0.
	kaVec3 v;
	for (int i = 0; i < 3; i++) {
		if (point[i] < bounds[0][i]) {
			v[i] = bounds[0][i] - point[i];
		} else if (point[i] > bounds[1][i]) {
			v[i] = point[i] - bounds[1][i];
		} else {
			v[i] = 0.0f;
		}
	}
	return v.Length();
}

// The flag is read only once it is linked; until then the player counts as not dead by this test,
// and SetCamera relies on its separate health check.
bool PlayerDead(const kaPlayer *player) {
	return player->AI_DEAD.IsLinked() && player->AI_DEAD;
}

// The key is cleared first, so a later check of the same camera does not queue the command again.
// The near plane goes back to 3, the value SetCamera also restores when a cinematic ends. The
// command is appended to the buffer and runs later, so callers still finish their own work.
void QueueDisconnect(kaCamera *cam) {
	cam->spawnArgs.Set("disconnect", "0");
	cvarSystem->SetCVarFloat("r_znear", 3.0f);
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "disconnect\n");
}

}  // namespace

// ---------------------------------------------------------------- splash damage and push

void kaGameLocal::CheckDamageDefNumbers(const char *name, const kaDict *damageDef) {
	static const char *const numbers[] = {"damage", "radius", "push", "knockback", "attackerDamageScale",
		"attackerPushScale", "selfDamageScale", "kick_time", "kick_amplitude", "dv_time"};
	if (!damageDef || checkedDamageDefs.FindIndex(kaStr(name)) >= 0) {
		return;
	}
	// The name is remembered before the check, so a faulty declaration warns once and not at every
	// explosion. A null declaration returns earlier and is not remembered.
	checkedDamageDefs.Append(name);
	for (const char *key : numbers) {
		const kaKeyValue *kv = damageDef->FindKey(key);
		if (kv && (kv->GetValue().Length() == 0 || !kaStr::IsNumeric(kv->GetValue().c_str()))) {
			Warning("damage declaration '%s': \"%s\" is '%s', not a number", name, key, kv->GetValue().c_str());
		}
	}
}

// Damages what the blast can reach, with a strength that falls off in a straight line to zero at
// the radius, and then hands the same blast to RadiusPush. An unknown declaration name ends the
// call with a warning, before any damage or push.
void kaGameLocal::RadiusDamage(const kaVec3 &origin, kaEntity *inflictor, kaEntity *attacker, kaEntity *ignoreDamage,
	kaEntity *ignorePush, const char *damageDefName, float dmgPower) {
	const kaDict *damageDef = FindEntityDefDict(damageDefName, false);
	if (!damageDef) {
		Warning("Unknown damageDef '%s'", damageDefName);
		return;
	}
	CheckDamageDefNumbers(damageDefName, damageDef);
	int damage = 0, radius = 0, push = 0;
	float attackerDamageScale = 0.0f, attackerPushScale = 0.0f;
	damageDef->GetInt("damage", "20", damage);
	damageDef->GetInt("radius", "50", radius);
	// The default push is built from the damage, so damage has to be read first: a declaration
	// with neither key gets damage 20 and push 2000.
	damageDef->GetInt("push", va("%d", damage * 100), push);
	damageDef->GetFloat("attackerDamageScale", "0.5", attackerDamageScale);
	damageDef->GetFloat("attackerPushScale", "0", attackerPushScale);
	// The radius is a divisor in the falloff below, so it must not be zero.
	if (radius < 1) {
		radius = 1;
	}

	// The box is only a coarse selection. Its corners lie farther away than the radius, and the
	// distance test in the loop drops what was listed there.
	const kaBounds bounds(origin - kaVec3(radius, radius, radius), origin + kaVec3(radius, radius, radius));
	kaEntity *entityList[MAX_AREA_LIST];
	const int numListed = clip.EntitiesTouchingBounds(bounds, -1, entityList, MAX_AREA_LIST);

	// Resolved once before the loop, so a blast credited to a head is compared, and passed on to
	// Damage, as one from the whole figure.
	inflictor = BodyOf(inflictor);
	attacker = BodyOf(attacker);
	ignoreDamage = BodyOf(ignoreDamage);

	for (int e = 0; e < numListed; e++) {
		kaEntity *ent = entityList[e];
		if (ent == inflictor || !ent->fl.takedamage || IsOrAttachedTo(ent, ignoreDamage) ||
			IsOrAttachedTo(ent, inflictor)) {
			continue;
		}
		// a dead player takes no further splash damage
		if (isMultiplayer && ent->entityNumber < MAX_CLIENTS && IsPlayer(ent) && ent->health < 0) {
			continue;
		}
		// Measured to the nearest point of the bounds, not to the entity's origin, so a large
		// entity is hit as soon as its edge is within reach, and one that contains the blast takes
		// the full scale.
		const float dist = DistanceToBounds(origin, ent->GetPhysics()->GetAbsBounds());
		if (dist >= float(radius)) {
			continue;
		}
		kaVec3 damagePoint;
		if (!ent->CanDamage(origin, damagePoint)) {
			continue;
		}
		// The direction runs from the blast to the target's origin and is not normalized. Raising
		// it by 24 gives a target on the same level an upward part.
		kaVec3 dir = ent->GetPhysics()->GetOrigin() - origin;
		dir[2] += 24.0f;
		// With power 1, radius 100 and a distance of 25 the scale is 0.75; for the attacker, at
		// the default attacker scale of 0.5, it becomes 0.375.
		float scale = dmgPower * (1.0f - dist / float(radius));
		if (IsOrAttachedTo(ent, attacker)) {
			scale *= attackerDamageScale;
		}
		ent->Damage(inflictor, attacker, dir, damageDefName, scale, -1);
	}

	// The push does not depend on anything having been damaged. The attacker goes in as the
	// inflictor, so attackerPushScale applies to the attacker's own body; at its default of 0 the
	// attacker is not moved. Players are left out, as pushPlayers is false.
	if (push) {
		RadiusPush(origin, float(radius), float(push) * dmgPower, attacker, ignorePush, attackerPushScale, false);
	}
}

// Works on clip models and not on entities, so an entity with several bodies in the box gets an
// impulse for each, addressed by the clip model's id. The radius only selects: the strength does
// not fall off with distance.
void kaGameLocal::RadiusPush(const kaVec3 &origin, float radius, float push, const kaEntity *inflictor,
	const kaEntity *ignore, float inflictorScale, bool pushPlayers) {
	const kaBounds bounds(origin - kaVec3(radius, radius, radius), origin + kaVec3(radius, radius, radius));
	kaClipModel *clipModelList[MAX_AREA_LIST];
	const int numListed = clip.ClipModelsTouchingBounds(bounds, -1, clipModelList, MAX_AREA_LIST);

	inflictor = BodyOf(const_cast<kaEntity *>(inflictor));
	ignore = BodyOf(const_cast<kaEntity *>(ignore));

	for (int i = 0; i < numListed; i++) {
		kaClipModel *clipModel = clipModelList[i];
		kaEntity *ent = clipModel->GetEntity();
		// projectiles keep their flight
		if (!ent || clipModel->IsRenderModel() || ent->IsType(kaProjectile::Type)) {
			continue;
		}
		if ((IsPlayer(ent) && !pushPlayers) || IsOrAttachedTo(ent, ignore)) {
			continue;
		}
		modelTrace_s result;
		// World geometry between the blast and the clip model's origin shields it. Without a
		// render world there is nothing to trace against, and the push goes through.
		if (gameRenderWorld && gameRenderWorld->FastWorldTrace(result, origin, clipModel->GetOrigin())) {
			continue;
		}
		const float scale = IsOrAttachedTo(ent, inflictor) ? inflictorScale : 1.0f;
		// The two modes differ in direction: with pushPlayers everything gets the same impulse
		// straight up, otherwise each body is driven away from the origin.
		if (pushPlayers) {
			ent->ApplyImpulse(world, clipModel->GetId(), clipModel->GetOrigin(), kaVec3(0.0f, 0.0f, scale * push));
		} else {
			RadiusPushClipModel(origin, scale * push, clipModel);
		}
	}
}

void kaGameLocal::RadiusPushClipModel(const kaVec3 &origin, float push, const kaClipModel *clipModel) {
	const kaBounds &bounds = clipModel->GetAbsBounds();
	kaVec3 impulse = (bounds[0] + bounds[1]) * 0.5f - origin;
	// Normalizing comes before the lift, so the lift weighs the same at any distance. A body level
	// with the blast gets a direction such as (1, 0, 1), one straight above gets (0, 0, 2), and
	// one straight below gets (0, 0, 0) and is not pushed.
	impulse.Normalize();
	impulse.z += 1.0f;
	clipModel->GetEntity()->ApplyImpulse(world, clipModel->GetId(), clipModel->GetOrigin(), push * impulse);
}

// ---------------------------------------------------------------- decals

void kaGameLocal::ProjectDecal(const kaVec3 &origin, const kaVec3 &dir, float depth, bool parallel, float size,
	const char *materialName, float angle) {
	// The two tables are matched by index: corner (1, 1) carries texture coordinate (1, 1), and
	// corner (-1, -1) carries (0, 0).
	static const float corners[4][2] = {{1.0f, 1.0f}, {-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
	static const float texCoords[4][2] = {{1.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};
	if (!g_decals.GetBool() || !gameRenderWorld) {
		return;
	}
	// Zero asks for a random turn, so decals of one material do not all look alike. A caller that
	// wants a fixed orientation has to pass a nonzero angle.
	if (angle == 0.0f) {
		angle = random.RandomFloat() * kaMath::TWO_PI;
	}
	float s, c;
	kaMath::SinCosApprox(angle, s, c);

	kaVec3 axis2 = dir;
	axis2.Normalize();
	kaVec3 axis0;
	// A vertical direction has no horizontal part, and the division below would be by zero, so a
	// fixed axis is taken.
	if (axis2.x == 0.0f && axis2.y == 0.0f) {
		axis0.Set(1.0f, 0.0f, 0.0f);
	} else {
		const float inv = 1.0f / sqrtf(axis2.x * axis2.x + axis2.y * axis2.y);
		axis0.Set(-axis2.y * inv, axis2.x * inv, 0.0f);
	}
	const kaVec3 axis1 = axis0.Cross(axis2);
	const kaVec3 rotated0 = axis0 * c + axis1 * -s;
	const kaVec3 rotated1 = axis0 * -s + axis1 * -c;

	// The winding lies depth units ahead of the origin along the direction. A parallel projection
	// starts as far behind it, so surfaces on both sides of the origin are covered.
	const kaVec3 windingOrigin = origin + depth * axis2;
	const kaVec3 projectionOrigin = parallel ? origin - depth * axis2 : origin;
	// The size is the full edge length: 16 puts the corners 8 units from the center along each
	// axis.
	const float half = size * 0.5f;

	kaFixedWinding winding;
	for (int i = 0; i < 4; i++) {
		const kaVec3 p = windingOrigin + (rotated0 * corners[i][0] + rotated1 * corners[i][1]) * half;
		winding.AddPoint(kaVec5(p, kaVec2(texCoords[i][0], texCoords[i][1])));
	}
	gameRenderWorld->ProjectDecalOntoWorld(winding, projectionOrigin, parallel, depth * 0.5f,
		declManager->FindMaterial(materialName), GetTimeGroupTime(1));
}

void kaGameLocal::BloodSplat(const kaVec3 &origin, const kaVec3 &dir, float size, const char *materialName) {
	if (!g_bloodEffects.GetBool()) {
		return;
	}
	const float h = size * 0.5f;
	const kaVec3 points[4] = {kaVec3(0.0f, h, h), kaVec3(0.0f, h, -h), kaVec3(0.0f, -h, -h), kaVec3(0.0f, -h, h)};
	kaTraceModel trm;
	trm.SetupPolygon(points, 4);
	kaClipModel mdl(trm);
	const float r = random.RandomFloat();
	trace_t result;
	// A square of the full size is swept up to 64 units to find where the blood lands. Only
	// CONTENTS_SOLID stops it.
	clip.Translation(result, origin, origin + dir * 64.0f, &mdl, mat3_identity, CONTENTS_SOLID, nullptr);
	// The splat is between half and all of the given size. For size 32, h is 16 and s runs from 16
	// to 32, with a projection depth of 32 to 64. The angle of 0 passed below asks ProjectDecal
	// for a random turn.
	const float s = h + h * r;
	ProjectDecal(result.endPos, dir, 2.0f * s, true, s, materialName, 0.0f);
}

// ---------------------------------------------------------------- the cinematic camera

void kaGameLocal::SetCamera(kaCamera *cam) {
	// no cinematic starts while the player is dead
	kaEntity *local = GetLocalPlayer();
	if (local && (local->health <= 0 || (IsPlayer(local) && PlayerDead(static_cast<kaPlayer *>(local))))) {
		return;
	}
	camera = cam;
	if (!cam) {
		inCinematic = false;
		// Set one tic ahead, so a camera that starts in this tic or the next is treated as a cut
		// and keeps the running skip time.
		cinematicStopTime = time + msec;
		cvarSystem->SetCVarFloat("r_znear", 3.0f);
		for (int i = 0; i < MAX_CLIENTS; i++) {
			if (IsPlayer(entities[i])) {
				static_cast<kaPlayer *>(entities[i])->ExitCinematic();
			}
		}
		return;
	}

	inCinematic = true;
	// When the player is already skipping and this camera would end the session, the disconnect is
	// queued at once, and neither the players nor the monsters are prepared for a scene.
	if (skipCinematic && cam->spawnArgs.GetBool("disconnect")) {
		QueueDisconnect(cam);
		skipCinematic = false;
		return;
	}
	if (time > cinematicStopTime) {
		// a new sequence, not a cut inside the running one
		cinematicSkipTime = time + CINEMATIC_SKIP_DELAY;
	}
	cvarSystem->SetCVarFloat("r_znear", 1.0f);
	for (int i = 0; i < MAX_CLIENTS; i++) {
		if (IsPlayer(entities[i])) {
			static_cast<kaPlayer *>(entities[i])->EnterCinematic();
		}
	}
	// The key spares more than enemies: the return also keeps projectiles and entities marked
	// cinematic_remove.
	if (cam->spawnArgs.GetBool("ignore_enemies")) {
		return;
	}
	for (kaEntity *ent = spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		if (ent->cinematic || ent->fl.isDormant) {
			continue;
		}
		if (IsFighting(ent) || ent->IsType(kaProjectile::Type) || ent->spawnArgs.GetBool("cinematic_remove")) {
			DPrintf("removing '%s' for cinematic\n", ent->GetName());
			// The removal is posted as an event and not done here, so the entity's list node still
			// leads to the next one.
			ent->PostEventMS(&EV_Remove, 0);
		}
	}
}

bool kaGameLocal::SkipCinematic() {
	// The result is true only when the game should run on quickly through the scene. A disconnect
	// or an instant stop settles the matter here and gives false, with the sound left on.
	if (camera && camera->spawnArgs.GetBool("disconnect")) {
		QueueDisconnect(camera);
		skipCinematic = false;
		return false;
	}
	if (camera && camera->spawnArgs.GetBool("instantSkip")) {
		camera->Stop();
		return false;
	}
	soundSystem->SetMute(true);
	// The time limit is set by the first request only; asking again during the skip does not
	// extend it. A cvar value of 2.5 gives 2500 milliseconds.
	if (!skipCinematic) {
		skipCinematic = true;
		cinematicMaxSkipTime = time + int(g_cinematicMaxSkipTime.GetFloat() * 1000.0f);
	}
	return true;
}
