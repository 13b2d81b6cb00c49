// Harvestable bodies: the harvestable that a player with the right weapon
// triggers by touching the body (burn, effect, give, removal), and the map
// ragdoll that brings its own.
#include "vesk/player/Harvest.h"
#include "vesk/Game_local.h"

#include <cstdlib>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/actors/Actor.h"
#include "vesk/entities/Fx.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Weapon.h"

namespace {

const int SND_CHANNEL_ANY = 0;
const int SHADERPARM_TIME_OF_DEATH = 7;
const int TRIGGER_CLIP_ID = 255;
const int CHARGE_BLEND_FRAMES = 8;

const kaEventDef EV_Harvest_SpawnHarvestTrigger("<spawnHarvestTrigger>", nullptr);
const kaEventDef EV_Harvest_SpawnHarvestEntity("<spawnHarvestEntity>", nullptr);

// The body's head: an actor's, or a headed ragdoll's; null for others.
kaEntity *HeadOf(kaEntity *body) {
	if (body->IsType(kaActor::Type)) {
		return static_cast<kaActor *>(body)->GetHead();
	}
	if (body->IsType(kaAFEntity_WithAttachedHead::Type)) {
		return static_cast<kaAFEntity_WithAttachedHead *>(body)->GetHead();
	}
	return nullptr;
}

// An empty name keeps the skin the entity already has, so each harvest skin is optional.
void SetSkinByName(kaEntity *ent, const char *skinName) {
	if (skinName[0]) {
		ent->SetSkin(declManager->FindSkin(skinName, true));
	}
}

// Burning: no shadow, and the burn's clock starts now.
void StartBurning(kaEntity *ent) {
	renderEntity_s *re = ent->GetRenderEntity();
	re->noShadow = true;
	// Game time is in milliseconds and the shader parameter in seconds: 12500 becomes 12.5.
	re->shaderParms[SHADERPARM_TIME_OF_DEATH] = float(gameLocal.time) * 0.001f;
	ent->UpdateVisuals();
}

// An axis whose third row is the direction.
kaMat3 AxisAlong(const kaVec3 &dir) {
	// The direction should have unit length, since it becomes a row of the axis unchanged; the
	// callers pass a gravity normal or a vector they have normalized.
	kaVec3 left, up;
	dir.OrthogonalBasis(left, up);
	return kaMat3(left, up, dir);
}

}  // namespace

//===============================================================
// kaHarvestable
//===============================================================

KA_GAME_CLASS_DEFINE(kaHarvestable, kaEntity)
	KA_GAME_EVENT(EV_Harvest_SpawnHarvestTrigger, kaHarvestable::Event_SpawnHarvestTrigger)
	KA_GAME_EVENT(EV_Touch, kaHarvestable::Event_Touch)
KA_GAME_CLASS_END

kaHarvestable::kaHarvestable()
	: triggerSize(120.0f), trigger(nullptr), giveDelay(3000.0f), removeDelay(0.0f), given(false), startTime(0),
	  fxFollowPlayer(true) {}

kaHarvestable::~kaHarvestable() {
	// The trigger's clip model belongs to this entity, not to the body, and goes with it.
	delete trigger;
	trigger = nullptr;
}

void kaHarvestable::Spawn() {
	startTime = 0;
	given = false;
	triggerSize = spawnArgs.GetFloat("triggersize", "120");
	// Both delays are given in seconds and kept in milliseconds, to be compared with game time:
	// "3" becomes 3000.
	giveDelay = spawnArgs.GetFloat("give_delay", "3") * 1000.0f;
	removeDelay = float(std::atof(spawnArgs.GetString("remove_delay", "0"))) * 1000.0f;
	fxFollowPlayer = std::atoi(spawnArgs.GetString("fx_follow_player", "1")) != 0;
	fxOrient = spawnArgs.GetString("fx_orient", "");
}

// Restore must read the same fields in the same order. Entity references are written as spawn ids,
// not as pointers.
void kaHarvestable::Save(kaSaveGame *savefile) const {
	savefile->WriteFloat(triggerSize);
	savefile->WriteClipModel(trigger);
	savefile->WriteFloat(giveDelay);
	savefile->WriteFloat(removeDelay);
	savefile->WriteBool(given);
	savefile->WriteInt(player.GetSpawnId());
	savefile->WriteInt(startTime);
	savefile->WriteBool(fxFollowPlayer);
	savefile->WriteInt(fx.GetSpawnId());
	savefile->WriteString(fxOrient.c_str());
	savefile->WriteInt(parentEnt.GetSpawnId());
}

void kaHarvestable::Restore(kaRestoreGame *savefile) {
	int id;
	savefile->ReadFloat(triggerSize);
	savefile->ReadClipModel(trigger);
	savefile->ReadFloat(giveDelay);
	savefile->ReadFloat(removeDelay);
	savefile->ReadBool(given);
	savefile->ReadInt(id);
	player.SetSpawnId(id);
	savefile->ReadInt(startTime);
	savefile->ReadBool(fxFollowPlayer);
	savefile->ReadInt(id);
	fx.SetSpawnId(id);
	savefile->ReadString(fxOrient);
	savefile->ReadInt(id);
	parentEnt.SetSpawnId(id);
}

// Ties the harvestable to its body. The body's own spawn arguments supply the skins and the sound,
// while the harvestable's supply what is given, the weapons, the burn and the effect.
void kaHarvestable::Init(kaEntity *parent) {
	parentEnt = parent;
	// Moved onto the body before binding, so that the two origins coincide when the bind is made.
	GetPhysics()->SetOrigin(parent->GetPhysics()->GetOrigin());
	Bind(parent, true);

	SetSkinByName(parent, parent->spawnArgs.GetString("skin_harvest", ""));
	if (kaEntity *head = HeadOf(parent)) {
		SetSkinByName(head, parent->spawnArgs.GetString("skin_harvest_head", ""));
	}
	const char *sound = parent->spawnArgs.GetString("harvest_sound", "");
	if (sound[0]) {
		// The sound plays on the body until a harvest begins or the body is gibbed; both places
		// stop it on this same channel.
		parent->StartSound(sound, SND_CHANNEL_ANY, 0, false, nullptr);
	}
	// The trigger is built from the event queue rather than inside this call, after parentEnt has
	// been set.
	PostEventMS(&EV_Harvest_SpawnHarvestTrigger, 0);
}

// Without a parent the bounds are left untouched, so the caller checks for one first.
void kaHarvestable::CalcTriggerBounds(float size, kaBounds &bounds) const {
	const kaEntity *parent = parentEnt.GetEntity();
	if (!parent) {
		return;
	}
	// The world bounds are grown on every side and then made relative to the body's origin. A body
	// from 90 to 130 in x with its origin at 100 and a size of 120 gives -30 to 250, and so -130
	// to 150.
	bounds = parent->GetPhysics()->GetAbsBounds(-1).Expand(size);
	bounds.TranslateSelf(-parent->GetPhysics()->GetOrigin());
}

void kaHarvestable::Event_SpawnHarvestTrigger() {
	kaEntity *parent = parentEnt.GetEntity();
	if (!parent) {
		return;
	}
	kaBounds bounds;
	CalcTriggerBounds(triggerSize, bounds);
	kaTraceModel trm;
	trm.SetupBox(bounds);
	// a second trigger replaces the first
	delete trigger;
	trigger = new kaClipModel(trm);
	trigger->Link(gameLocal.clip, this, TRIGGER_CLIP_ID, parent->GetPhysics()->GetOrigin(), mat3_identity);
	trigger->SetContents(CONTENTS_TRIGGER);
	// Zero means that no harvest has begun, which is what lets Event_Touch accept a player.
	startTime = 0;
}

// The tests run from the body to the player, the weapon and the gift. A refused touch starts
// nothing, so the same body can be tried again later.
void kaHarvestable::Event_Touch(kaEntity *other, trace_t *) {
	kaEntity *parent = parentEnt.GetEntity();
	if (!parent || !other || startTime != 0) {
		return;
	}
	if (parent->IsType(kaAFEntity_Gibbable::Type) && static_cast<kaAFEntity_Gibbable *>(parent)->IsGibbed()) {
		return;
	}
	if (!other->IsType(kaPlayer::Type)) {
		return;
	}
	kaPlayer *toucher = static_cast<kaPlayer *>(other);
	// A player harvests one body at a time; the lock is held from the start of a harvest until
	// Think gives the item or removes the body.
	if (toucher->harvestLocked) {
		return;
	}
	// Set before the remaining tests, so it may name a player who is then refused. Whether a
	// harvest is under way is told by startTime, not by this reference.
	player = toucher;

	const char *requiredWeapons = spawnArgs.GetString("required_weapons", "");
	// An empty list lets any weapon pass. Otherwise the current weapon's name must occur in the
	// list's text, and having no weapon fails.
	if (requiredWeapons[0]) {
		const kaStr weaponName = toucher->GetCurrentWeapon();
		if (!weaponName.Length() || kaStr::FindText(requiredWeapons, weaponName.c_str(), false) < 0) {
			return;
		}
	}
	// Asked before anything starts, so a player who cannot take the item does not use up the body.
	if (!toucher->CanGive(spawnArgs.GetString("give_item", ""), spawnArgs.GetString("give_value", ""))) {
		return;
	}

	startTime = gameLocal.time;
	toucher->harvestLocked = true;
	if (kaWeapon *weapon = toucher->weapon.GetEntity()) {
		weapon->ProcessEvent(&EV_Weapon_State, "Charge", CHARGE_BLEND_FRAMES);
	}
	BeginBurn();
	// The effect may be oriented towards the player or the weapon, so player has to be set by now.
	BeginFX();
	if (parent->spawnArgs.GetString("harvest_sound", "")[0]) {
		parent->StopSound(SND_CHANNEL_ANY, false);
	}
	// the body collides and triggers no more
	parent->GetPhysics()->SetContents(0);
	parent->GetPhysics()->GetClipModel()->Unlink();
	if (trigger) {
		// The trigger is only emptied here; the clip model itself lives until the destructor.
		trigger->SetContents(0);
	}
}

void kaHarvestable::Think() {
	kaEntity *parent = parentEnt.GetEntity();
	if (!parent) {
		return;
	}
	// A body at rest needs no relinking; while it moves, the trigger is carried along.
	if (trigger && !parent->GetPhysics()->IsAtRest()) {
		trigger->Link(gameLocal.clip, this, 0, parent->GetPhysics()->GetOrigin(), parent->GetPhysics()->GetAxis());
	}

	if (startTime != 0) {
		// Both delays count from the touch. Touched at 10000 with delays of 3000 and 5000, the
		// player gets the item in the first frame after 13000 and the body goes in the first after
		// 15000. With a removal delay shorter than the give delay the body can go with nothing
		// given.
		const float elapsed = float(gameLocal.time - startTime);
		kaPlayer *harvester = player.GetEntity();
		if (elapsed > giveDelay && !given) {
			if (harvester) {
				harvester->Give(spawnArgs.GetString("give_item", ""), spawnArgs.GetString("give_value", ""));
				harvester->harvestLocked = false;
			}
			// Set even when the player no longer exists, so the gift is tried just once.
			given = true;
		}
		if (elapsed > removeDelay) {
			// removed before its give: the player may harvest another body
			if (!given && harvester) {
				harvester->harvestLocked = false;
			}
			// Removal is posted as an event because this entity is still in the middle of its own
			// Think.
			parent->PostEventMS(&EV_Remove, 0);
			PostEventMS(&EV_Remove, 0);
		}
	}

	kaMat3 axis;
	kaEntityFx *effect = fx.GetEntity();
	// The orientation is worked out anew each frame, so the effect keeps pointing at a player or
	// weapon that moves.
	if (fxFollowPlayer && effect && GetFxOrientationAxis(axis)) {
		effect->GetPhysics()->SetAxis(axis);
	}
}

void kaHarvestable::BeginBurn() {
	kaEntity *parent = parentEnt.GetEntity();
	if (!parent || !std::atoi(spawnArgs.GetString("burn", "0"))) {
		return;
	}
	SetSkinByName(parent, parent->spawnArgs.GetString("skin_harvest_burn", ""));
	StartBurning(parent);
	// The head is an entity of its own with its own render entity, so skin, shadow and burn time
	// must be set on it as well.
	if (kaEntity *head = HeadOf(parent)) {
		SetSkinByName(head, parent->spawnArgs.GetString("skin_harvest_burn_head", ""));
		StartBurning(head);
	}
}

void kaHarvestable::BeginFX() {
	const char *fxName = spawnArgs.GetString("fx", "");
	if (!fxName[0]) {
		return;
	}
	kaMat3 axis;
	const bool oriented = GetFxOrientationAxis(axis);
	// Without an orientation a null axis is passed. The effect is remembered so that Think can
	// turn it later.
	fx = kaEntityFx::StartFx(fxName, nullptr, oriented ? &axis : nullptr, this,
		std::atoi(spawnArgs.GetString("fx_bind", "0")) != 0);
}

// True only when axis has been filled in. An unknown or empty fxOrient gives false, and so does a
// missing body.
bool kaHarvestable::GetFxOrientationAxis(kaMat3 &axis) const {
	const kaEntity *parent = parentEnt.GetEntity();
	if (!parent) {
		return false;
	}
	const kaVec3 &bodyOrigin = parent->GetPhysics()->GetOrigin();
	if (fxOrient.Icmp("up") == 0) {
		// Away from gravity: a normal of (0, 0, -1) gives the direction (0, 0, 1). This case needs
		// no player, so it comes before that test.
		axis = AxisAlong(-parent->GetPhysics()->GetGravityNormal());
		return true;
	}
	kaPlayer *harvester = player.GetEntity();
	if (!harvester) {
		return false;
	}
	if (fxOrient.Icmp("weapon") == 0) {
		// The player's origin is the fallback target; it is replaced only when there is a weapon
		// and the named joint is found on it.
		kaVec3 target = harvester->GetPhysics()->GetOrigin();
		if (kaWeapon *weapon = harvester->weapon.GetEntity()) {
			const jointHandle_t joint =
				weapon->GetAnimator()->GetJointHandle(spawnArgs.GetString("fx_weapon_joint", ""));
			kaMat3 jointAxis;
			if (joint != -1) {
				weapon->GetJointWorldTransform(joint, gameLocal.time, target, jointAxis);
			}
		}
		kaVec3 dir = target - bodyOrigin;
		dir.Normalize();
		axis = AxisAlong(dir);
		return true;
	}
	if (fxOrient.Icmp("player") == 0) {
		kaVec3 dir = harvester->GetEyePosition() - bodyOrigin;
		dir.Normalize();
		axis[0] = kaVec3(-dir.z, 0.0f, dir.x);
		axis[1] = axis[0].Cross(dir);
		axis[2] = dir;
		return true;
	}
	return false;
}

// Only the sound is ended here; Event_Touch itself refuses a body that has been gibbed.
void kaHarvestable::Gib() {
	kaEntity *parent = parentEnt.GetEntity();
	if (parent && parent->spawnArgs.GetString("harvest_sound", "")[0]) {
		parent->StopSound(SND_CHANNEL_ANY, false);
	}
}

//===============================================================
// kaAFEntity_Harvest
//===============================================================

KA_GAME_CLASS_DEFINE(kaAFEntity_Harvest, kaAFEntity_WithAttachedHead)
	KA_GAME_EVENT(EV_Harvest_SpawnHarvestEntity, kaAFEntity_Harvest::Event_SpawnHarvestEntity)
KA_GAME_CLASS_END

kaAFEntity_Harvest::~kaAFEntity_Harvest() {
	// The harvestable is a separate entity, so it is told to go when its body does.
	if (kaHarvestable *harvestable = harvestEnt.GetEntity()) {
		harvestable->PostEventMS(&EV_Remove, 0);
	}
}

void kaAFEntity_Harvest::Spawn() {
	// Creating the harvestable waits for the event queue, so it does not happen inside the body's
	// own spawning.
	PostEventMS(&EV_Harvest_SpawnHarvestEntity, 0);
}

void kaAFEntity_Harvest::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(harvestEnt.GetSpawnId());
}

void kaAFEntity_Harvest::Restore(kaRestoreGame *savefile) {
	int id;
	savefile->ReadInt(id);
	harvestEnt.SetSpawnId(id);
}

void kaAFEntity_Harvest::Event_SpawnHarvestEntity() {
	// Without a valid definition no harvestable is made, and the body behaves as an ordinary
	// ragdoll.
	if (const kaDict *def = gameLocal.FindEntityDefDict(spawnArgs.GetString("def_harvest_type", ""), false)) {
		kaEntity *ent = nullptr;
		gameLocal.SpawnEntityDef(*def, &ent);
		if (ent && ent->IsType(kaHarvestable::Type)) {
			harvestEnt = static_cast<kaHarvestable *>(ent);
		}
	}
	if (kaHarvestable *harvestable = harvestEnt.GetEntity()) {
		// Init comes before thinking is switched on, since the harvestable's Think does nothing
		// without a parent.
		harvestable->Init(this);
		harvestable->BecomeActive(TH_THINK);
	}
}

void kaAFEntity_Harvest::Think() {
	// Physics runs before animation, and both before the model is presented, so that what is shown
	// belongs to this frame. The combat model is relinked only when the visuals changed.
	RunPhysics();
	UpdateAnimation();
	if (thinkFlags & TH_UPDATEVISUALS) {
		Present();
		LinkCombat();
	}
}

void kaAFEntity_Harvest::Gib(const kaVec3 &dir, const char *damageDefName) {
	if (kaHarvestable *harvestable = harvestEnt.GetEntity()) {
		harvestable->Gib();
	}
	if (gibbed) {
		return;
	}
	kaAFEntity_Gibbable::Gib(dir, damageDefName);
	// The head is a separate entity, so it has to be hidden apart from the gibbed body.
	if (kaAFAttachment *head = GetHead()) {
		head->Hide();
	}
}
