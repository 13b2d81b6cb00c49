// The energy projectile's beams: picked at launch, following their targets
// and hurting the first of them while it flies, widened and hurting every
// reachable target at the explosion, removed shortly after; its second,
// spinning model; its save image.
#include "vesk/weapons/QrvProjectile.h"

#include <cstring>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "renderer/models/Model.h"
#include "vesk/Game_local.h"
#include "vesk/actors/Actor.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/weapons/WeaponOwner.h"

const kaEventDef EV_RemoveBeams("<removeBeams>", nullptr);

KA_GAME_CLASS_DEFINE(kaQRVProjectile, kaProjectile)
	KA_GAME_EVENT(EV_RemoveBeams, kaQRVProjectile::Event_RemoveBeams)
KA_GAME_CLASS_END

namespace {

// Bounds the list on the stack in Launch and, with one more for the boss, the beam count Restore
// accepts.
const int MAX_LISTED = 4096;
const int BEAM_SOUND_CHANNEL = 4;
// Milliseconds the beams outlast an explosion that had a direct victim.
const int EXPLODE_REMOVE_DELAY = 750;

// The expansion's boss is beamed at its chest whenever it is in reach.
const char *const BOSS_DEF = "monster_boss_vesk_ostravel";
const char *const BOSS_NAME = "monster_boss_vesk_ostravel_1";
const char *const BOSS_JOINT = "Chest1";

// Beam render parameters: colour and alpha 0-3, diversity 5, the end point
// 8-10, the width 11.
const int PARM_DIVERSITY = 5;
const int PARM_END_X = 8;
const int PARM_WIDTH = 11;

// Alpha is written along with the colour, so 0 blanks a beam without giving up its render entity
// and 1 brings it back.
void SetBeamColor(renderEntity_s &beam, float value) {
	for (int i = 0; i < 4; i++) {
		beam.shaderParms[i] = value;
	}
}

// The boss's chest in the world at the game time of its own clock; false
// when it has no such joint.
bool BossChest(kaEntity *boss, kaVec3 &point) {
	if (!boss->IsType(kaAnimatedEntity::Type)) {
		return false;
	}
	kaAnimatedEntity *animated = static_cast<kaAnimatedEntity *>(boss);
	const jointHandle_t joint = animated->GetAnimator()->GetJointHandle(BOSS_JOINT);
	// On a missing joint point is left untouched, so a caller may preset a fallback; Think presets
	// the centre of the target's bounds.
	if (joint < 0) {
		return false;
	}
	SetTimeState clock(boss->timeGroup);
	kaMat3 axis;
	return animated->GetJointWorldTransform(joint, gameLocal.time, point, axis);
}

}  // namespace

// A handle of -1 means nothing is registered. 0 is a valid handle, which is why the tests are >=
// 0.
kaQRVProjectile::kaQRVProjectile() : coreModelHandle(-1), nextBeamDamageTime(0) {
	beams.SetGranularity(16);
	memset(&coreModel, 0, sizeof(coreModel));
}

kaQRVProjectile::~kaQRVProjectile() {
	FreeBeams();
	if (coreModelHandle >= 0 && gameRenderWorld) {
		gameRenderWorld->FreeEntityDef(coreModelHandle);
		coreModelHandle = -1;
	}
}

// Only fills in the description; Launch registers it with the render world. The old handle is
// overwritten, not freed, so no core may be registered at the call. Without a "model_two" key
// hModel stays null and Launch adds no core.
void kaQRVProjectile::BuildCoreModel() {
	memset(&coreModel, 0, sizeof(coreModel));
	coreModelHandle = -1;
	const char *modelName = spawnArgs.GetString("model_two");
	if (!modelName[0]) {
		return;
	}
	coreModel.hModel = renderModelManager->FindModel(modelName);
	if (coreModel.hModel) {
		coreModel.bounds = coreModel.hModel->Bounds(&coreModel);
	}
	SetBeamColor(coreModel, 1.0f);
	coreModel.noSelfShadow = true;
	coreModel.noShadow = true;
}

void kaQRVProjectile::Spawn() {
	// The handles live in the list, so they have to be freed before Clear drops the entries.
	FreeBeams();
	beams.Clear();
	BuildCoreModel();
	nextBeamDamageTime = 0;
	beamDamageDef.Clear();
}

// The beam's end point is still 0 0 0 here; Think writes the real one on its first pass in flight.
void kaQRVProjectile::AddBeam(kaEntity *target, float width, const kaDeclSkin *skin) {
	beamTarget_t &beam = beams.Alloc();
	memset(&beam.beamEntity, 0, sizeof(beam.beamEntity));
	beam.beamEntity.origin = GetPhysics()->GetOrigin();
	beam.beamEntity.axis = GetPhysics()->GetAxis();
	SetBeamColor(beam.beamEntity, 1.0f);
	beam.beamEntity.shaderParms[PARM_WIDTH] = width;
	beam.beamEntity.shaderParms[PARM_DIVERSITY] = gameLocal.random.CRandomFloat() * 0.75f;
	beam.beamEntity.hModel = renderModelManager->FindModel("_beam");
	beam.beamEntity.bounds.Clear();
	beam.beamEntity.skin = skin;
	beam.target = target;
	// A beam without a render handle stays in the list: it is not drawn, but Think and Explode
	// still hurt its target.
	beam.beamHandle = gameRenderWorld ? gameRenderWorld->AddEntityDef(&beam.beamEntity) : -1;
}

void kaQRVProjectile::Launch(const kaVec3 &start, const kaVec3 &dir, const kaVec3 &pushVelocity, float,
	float launchPower, float damagePower) {
	// the time since the shot is not passed on: the fuse starts whole
	kaProjectile::Launch(start, dir, pushVelocity, 0.0f, launchPower, damagePower);
	const float radius = spawnArgs.GetFloat("damageRadius", "512");
	const kaVec3 &origin = GetPhysics()->GetOrigin();
	// The reach is a cube, not a sphere: with a radius of 512 a body touching the box at an offset
	// of (500, 500, 500) is listed although it is about 866 away. The boss below is held to the
	// true distance.
	const kaBounds reach(origin - kaVec3(radius, radius, radius), origin + kaVec3(radius, radius, radius));
	const float beamWidth = spawnArgs.GetFloat("beam_WidthFly", "0");
	const kaDeclSkin *skin = declManager->FindSkin(spawnArgs.GetString("skin_beam"));

	BuildCoreModel();
	if (coreModel.hModel) {
		coreModel.origin = origin;
		coreModel.axis = GetPhysics()->GetAxis();
		coreModelHandle = gameRenderWorld ? gameRenderWorld->AddEntityDef(&coreModel) : -1;
	}

	kaEntity *listed[MAX_LISTED];
	int numListed = gameLocal.clip.EntitiesTouchingBounds(reach, CONTENTS_BODY, listed, MAX_LISTED);
	kaEntity *shooter = owner.GetEntity();
	for (int i = 0; i < numListed; i++) {
		kaEntity *ent = listed[i];
		kaVec3 damagePoint;
		// The cheap tests come first and CanDamage last. Its damagePoint is not used here; only
		// the yes or no counts.
		if (ent == this || ent == shooter || ent->IsHidden() || !ent->IsActive() || !ent->fl.takedamage ||
			ent->health < 1 || !ent->IsType(kaActor::Type) || !ent->CanDamage(origin, damagePoint)) {
			continue;
		}
		if (kaWeaponOwner *player = gameLocal.WeaponOwner(ent)) {
			player->SetQrvVision(true);
		}
		AddBeam(ent, beamWidth, skin);
	}
	if (kaEntity *boss = gameLocal.FindEntity(BOSS_NAME)) {
		kaVec3 chest;
		// chest is set only when BossChest succeeds, so the distance must be tested second.
		if (BossChest(boss, chest) && (chest - origin).Length() < radius) {
			AddBeam(boss, beamWidth, skin);
			numListed++;
		}
	}
	// bodies in reach that took no beam still hear it
	if (numListed) {
		StartSound("snd_beam", BEAM_SOUND_CHANNEL, 0, false, nullptr);
	}
	// Kept as a member because Think needs it at each damage step and the save image carries it.
	// When it is empty, a damage step hurts nobody and blanks the beam instead.
	beamDamageDef = spawnArgs.GetString("def_damageFreq");
	nextBeamDamageTime = gameLocal.time + BEAM_DAMAGE_INTERVAL;
	UpdateVisuals();
}

// Beams, core and spin follow the projectile only while it is LAUNCHED; the base think runs in
// every state.
void kaQRVProjectile::Think() {
	if (state == LAUNCHED) {
		const kaVec3 &origin = GetPhysics()->GetOrigin();
		for (int i = 0; i < beams.Num(); i++) {
			beamTarget_t &beam = beams[i];
			kaEntity *target = beam.target.GetEntity();
			if (!target) {
				continue;
			}
			kaVec3 point = target->GetPhysics()->GetAbsBounds().GetCenter();
			bool reachable = false;
			const bool boss = !kaStr::Cmp(target->GetEntityDefName(), BOSS_DEF);
			if (boss) {
				BossChest(target, point);
				// The boss skips the CanDamage test, so cover does not protect it from the beam.
				reachable = true;
			}
			beam.beamEntity.origin = origin;
			beam.beamEntity.shaderParms[PARM_END_X] = point.x;
			beam.beamEntity.shaderParms[PARM_END_X + 1] = point.y;
			beam.beamEntity.shaderParms[PARM_END_X + 2] = point.z;
			// Undoes the blanking of an earlier damage step, so a beam that could not hurt its
			// target is dark for one think only.
			SetBeamColor(beam.beamEntity, 1.0f);
			// one damage step for all beams: the first beam that comes to it
			// takes it, the later ones stay visible
			if (gameLocal.time > nextBeamDamageTime) {
				// A target out of reach uses up the step as well: its beam goes dark, and no other
				// beam does damage until the interval has passed again.
				kaVec3 damagePoint = point;
				reachable = reachable || target->CanDamage(origin, damagePoint);
				bool vision = false;
				if (beamDamageDef.Length() && reachable) {
					kaVec3 dir = target->GetPhysics()->GetOrigin() - origin;
					dir.Normalize();
					target->Damage(this, owner.GetEntity(), dir, beamDamageDef.c_str(),
						damageFactor != 0.0f ? damageFactor : 1.0f, -1);
					vision = true;
				} else {
					SetBeamColor(beam.beamEntity, 0.0f);
				}
				if (kaWeaponOwner *player = gameLocal.WeaponOwner(target)) {
					player->SetQrvVision(vision);
				}
				nextBeamDamageTime = gameLocal.time + BEAM_DAMAGE_INTERVAL;
			}
			if (gameRenderWorld && beam.beamHandle >= 0) {
				gameRenderWorld->UpdateEntityDef(beam.beamHandle, &beam.beamEntity);
			}
		}
		if (coreModelHandle >= 0 && gameRenderWorld) {
			coreModel.origin = origin;
			gameRenderWorld->UpdateEntityDef(coreModelHandle, &coreModel);
		}
		// One turn in 4096 ms: at time 5120 the remainder is 1024, which gives -90 degrees. The
		// core turns twice as fast, so the same time gives it -180. Taking the remainder as an
		// integer first keeps the float exact however long the game has run.
		const float spin = -float(gameLocal.time % 4096) * 360.0f / 4096.0f;
		SetAngles(kaAngles(spin, spin, 0.0f));
		const float coreSpin = -float(gameLocal.time % 2048) * 360.0f / 2048.0f;
		// Set after the core's update above, so this axis reaches the render world with the next
		// think.
		coreModel.axis = kaAngles(coreSpin, coreSpin, 0.0f).ToMat3();
		UpdateVisuals();
	}
	kaProjectile::Think();
}

void kaQRVProjectile::Explode(const trace_t &collision, kaEntity *ignore) {
	kaEntity *shooter = owner.GetEntity();
	kaWeaponOwner *player = gameLocal.WeaponOwner(shooter);
	const float beamWidth = spawnArgs.GetFloat("beam_WidthExplode", "0");
	const char *damageDef = spawnArgs.GetString("def_damage");
	const kaVec3 &origin = GetPhysics()->GetOrigin();
	// With the shooter gone no beam does damage, but the clean-up below still runs.
	if (shooter) {
		for (int i = 0; i < beams.Num(); i++) {
			kaEntity *target = beams[i].target.GetEntity();
			kaVec3 damagePoint;
			if (!target || !target->CanDamage(origin, damagePoint)) {
				continue;
			}
			beams[i].beamEntity.shaderParms[PARM_WIDTH] = beamWidth;
			float scale = damageFactor != 0.0f ? damageFactor : 1.0f;
			if (player && target->IsType(kaActor::Type)) {
				player->SetLastHitTime(gameLocal.time);
				player->AddProjectileHits(1);
				// The power-up multiplies the launch's factor: 1.5 with a modifier of 2 gives 3.
				scale *= player->PowerUpModifier(1);
			}
			// the players' own entities are not hurt by the beams
			if (damageDef[0] && target->entityNumber >= MAX_CLIENTS) {
				kaVec3 dir = target->GetPhysics()->GetOrigin() - origin;
				dir.Normalize();
				// A negative contact id encodes a joint: -4 becomes joint 3. An id of 0 or more
				// names no joint and gives -1.
				const int location = collision.contact.id < 0 ? -1 - collision.contact.id : -1;
				target->Damage(this, shooter, dir, damageDef, scale, location);
			}
		}
	}
	if (coreModelHandle >= 0 && gameRenderWorld) {
		gameRenderWorld->FreeEntityDef(coreModelHandle);
	}
	// Keeps the destructor from freeing the core a second time.
	coreModelHandle = -1;
	int delay = EXPLODE_REMOVE_DELAY;
	// No direct victim means no splash and no lingering beams. The flag has to be set before the
	// base Explode is called below.
	if (!ignore) {
		launchFlags |= LAUNCH_NO_SPLASH_DAMAGE;
		delay = 0;
	}
	if (!gameLocal.isClient) {
		PostEventMS(&EV_RemoveBeams, delay);
	}
	kaProjectile::Explode(collision, ignore);
}

// Can be called repeatedly, since freed handles become -1. The entries themselves stay in the
// list, with their targets.
void kaQRVProjectile::FreeBeams() {
	for (int i = 0; i < beams.Num(); i++) {
		if (beams[i].beamHandle >= 0) {
			if (gameRenderWorld) {
				gameRenderWorld->FreeEntityDef(beams[i].beamHandle);
			}
			beams[i].beamHandle = -1;
		}
	}
	if (kaWeaponOwner *local = gameLocal.WeaponOwner(gameLocal.GetLocalPlayer())) {
		local->SetQrvVision(false);
	}
}

void kaQRVProjectile::Event_RemoveBeams() {
	FreeBeams();
	UpdateVisuals();
}

// Restore reads the fields in exactly this order, so a change here needs the same change there.
void kaQRVProjectile::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(beams.Num());
	for (int i = 0; i < beams.Num(); i++) {
		savefile->WriteInt(beams[i].target.GetSpawnId());
		savefile->WriteRenderEntity(beams[i].beamEntity);
		savefile->WriteInt(beams[i].beamHandle);
	}
	savefile->WriteRenderEntity(coreModel);
	savefile->WriteInt(coreModelHandle);
	savefile->WriteInt(nextBeamDamageTime);
	savefile->WriteString(beamDamageDef.c_str());
}

void kaQRVProjectile::Restore(kaRestoreGame *savefile) {
	int count = 0;
	savefile->ReadInt(count);
	// Launch can add at most 4096 listed bodies and the boss, so 4097 passes and 4098 is an error.
	if (count < 0 || count > MAX_LISTED + 1) {
		savefile->Error("kaQRVProjectile::Restore: %d beams", count);
	}
	beams.SetNum(count);
	for (int i = 0; i < count; i++) {
		int spawnId = 0;
		savefile->ReadInt(spawnId);
		beams[i].target.SetSpawnId(spawnId);
		savefile->ReadRenderEntity(beams[i].beamEntity);
		savefile->ReadInt(beams[i].beamHandle);
		// The saved number means nothing in the new render world; only its sign is used, to tell
		// whether the beam was registered. The entity must therefore be read before it is added
		// again. The core below is handled the same way.
		if (beams[i].beamHandle >= 0) {
			beams[i].beamHandle = gameRenderWorld ? gameRenderWorld->AddEntityDef(&beams[i].beamEntity) : -1;
		}
	}
	savefile->ReadRenderEntity(coreModel);
	savefile->ReadInt(coreModelHandle);
	if (coreModelHandle >= 0) {
		coreModelHandle = gameRenderWorld ? gameRenderWorld->AddEntityDef(&coreModel) : -1;
	}
	savefile->ReadInt(nextBeamDamageTime);
	savefile->ReadString(beamDamageDef);
}
