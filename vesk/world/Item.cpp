// Items and power-ups: pickup, removal, respawn, the spin and bob while they
// wait, the highlight shell and what clients are told.
#include "vesk/world/Item.h"
#include "vesk/Game_local.h"

#include <cmath>

#include "framework/decl/DeclManager.h"
#include "kalib/BitMsg.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/entities/Fx.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/player/Player.h"

// Carries an item from spawn through pickup to removal or respawn. A touch or a trigger leads to
// Pickup, which asks the virtual GiveToPlayer whether the player takes the item, then hides it and
// posts either its removal or its return; Event_Respawn undoes the hiding. While an item is
// pulsing, Present keeps a second render entity, the shell, whose callback sets the pulse strength
// for each view. Servers send pickups and respawns as events, and ClientReceiveEvent replays their
// visible part.
const kaEventDef EV_DropToFloor("<dropToFloor>", nullptr);
const kaEventDef EV_RespawnItem("respawn", nullptr);
const kaEventDef EV_RespawnFx("<respawnFx>", nullptr);
const kaEventDef EV_GetPlayerPos("<getplayerpos>", nullptr);
const kaEventDef EV_HideObjective("<hideobjective>", "e");
const kaEventDef EV_CamShot("<camshot>", nullptr);

namespace {

const int SND_CHANNEL_ITEM = 7;
// How far an item dropped to the floor falls at most.
const float DROP_TO_FLOOR_DISTANCE = 64.0f;
// One turn of a spinning item takes this many milliseconds.
const int SPIN_PERIOD_MS = 4096;
// The viewer looks at an item within this cosine of its view direction.
const float LOOK_AT_COSINE = 0.94f;
// Milliseconds of one pulse cycle of the highlight shell.
const float PULSE_CYCLE_MS = 2000.0f;
const int SHELL_PARM = 4;

}  // namespace

KA_GAME_CLASS_DEFINE(kaItem, kaEntity)
	KA_GAME_EVENT(EV_DropToFloor, kaItem::Event_DropToFloor)
	KA_GAME_EVENT(EV_Touch, kaItem::Event_Touch)
	KA_GAME_EVENT(EV_Activate, kaItem::Event_Trigger)
	KA_GAME_EVENT(EV_RespawnItem, kaItem::Event_Respawn)
	KA_GAME_EVENT(EV_RespawnFx, kaItem::Event_RespawnFx)
KA_GAME_CLASS_END

kaItem::kaItem()
	: spawnOrigin(vec3_origin), spinning(false), pulsing(false), touchPickup(true), shellHandle(-1),
	  shellMaterial(nullptr), lookedAt(false), lookStartTime(0), lastPulseCycle(0), lastShellViewTime(-1),
	  shell() {
	fl.networkSync = true;
}

kaItem::~kaItem() {
	FreeShell();
}

// The shell is a separate entry in the render world that this class added itself, so it has to be
// freed here. Resetting the handle makes a second call do nothing and lets Present add a new shell
// later.
void kaItem::FreeShell() {
	if (shellHandle != -1 && gameRenderWorld) {
		gameRenderWorld->FreeEntityDef(shellHandle);
	}
	shellHandle = -1;
}

void kaItem::Spawn() {
	if (spawnArgs.GetBool("dropToFloor")) {
		PostEventMS(&EV_DropToFloor, 0);
	}
	float triggerSize = 0.0f;
	// The size is half the edge of the box: 16 gives a cube 32 units wide centred on the item.
	if (spawnArgs.GetFloat("triggersize", "0", triggerSize)) {
		kaTraceModel trm;
		trm.SetupBox(kaBounds(kaVec3(-triggerSize, -triggerSize, -triggerSize), kaVec3(triggerSize, triggerSize, triggerSize)));
		GetPhysics()->SetClipModel(new kaClipModel(trm), 1.0f);
		GetPhysics()->LinkClip();
	}
	if (spawnArgs.GetBool("start_off")) {
		// Hiding alone does not stop touches; the trigger contents have to go as well.
		GetPhysics()->SetContents(0);
		Hide();
	} else {
		GetPhysics()->SetContents(CONTENTS_TRIGGER);
	}
	const char *ownerName = spawnArgs.GetString("owner");
	if (ownerName[0]) {
		kaEntity *owner = gameLocal.FindEntity(ownerName);
		if (!owner) {
			gameLocal.Error("Item couldn't find owner '%s'", ownerName);
			return;
		}
		// the owner picks the item up on the next event service
		PostEventMS(&EV_Touch, 0, owner, static_cast<trace_t *>(nullptr));
	}
	if (spawnArgs.GetBool("spin") || gameLocal.isMultiplayer) {
		spinning = true;
		BecomeActive(TH_THINK);
	}
	pulsing = false;
	spawnOrigin = GetPhysics()->GetOrigin();
	// Both keys start the item untouchable. The difference is that Event_Trigger later arms a
	// "triggerFirst" item for touching, while a "no_touch" item can only be taken by a player's
	// trigger.
	touchPickup = spawnArgs.GetBool("triggerFirst") ? false : !spawnArgs.GetBool("no_touch");
	// These start values keep the shell dark until the first look: at view time 0 the cycle count
	// is 1000 / 2000 = 0.5, already past the last cycle of -1.
	lookStartTime = -1000;
	lastPulseCycle = -1;
	shellHandle = -1;
	shellMaterial = declManager->FindMaterial("itemHighlightShell");
}

void kaItem::Save(kaSaveGame *savefile) const {
	savefile->WriteVec3(spawnOrigin);
	savefile->WriteBool(spinning);
	savefile->WriteBool(pulsing);
	savefile->WriteBool(touchPickup);
	savefile->WriteMaterial(shellMaterial);
	savefile->WriteBool(lookedAt);
	savefile->WriteInt(lookStartTime);
	savefile->WriteInt(lastPulseCycle);
	savefile->WriteInt(lastShellViewTime);
}

void kaItem::Restore(kaRestoreGame *savefile) {
	savefile->ReadVec3(spawnOrigin);
	savefile->ReadBool(spinning);
	savefile->ReadBool(pulsing);
	savefile->ReadBool(touchPickup);
	savefile->ReadMaterial(shellMaterial);
	savefile->ReadBool(lookedAt);
	savefile->ReadInt(lookStartTime);
	savefile->ReadInt(lastPulseCycle);
	savefile->ReadInt(lastShellViewTime);
	// The render world handle means nothing after a load, so the next Present of a pulsing item
	// adds the shell anew.
	shellHandle = -1;
}

void kaItem::GetAttributes(kaDict &attributes) const {
	for (int i = 0; i < spawnArgs.GetNumKeyVals(); i++) {
		const kaKeyValue *kv = spawnArgs.GetKeyVal(i);
		if (kv->GetKey().Cmpn("inv_", 4) == 0) {
			// Skips the four letters of the prefix: "inv_health" "25" becomes "health" "25".
			attributes.Set(kv->GetKey().c_str() + 4, kv->GetValue().c_str());
		}
	}
}

bool kaItem::GiveToPlayer(kaPlayer *player) {
	if (!player) {
		return false;
	}
	if (spawnArgs.GetBool("inv_carry")) {
		return player->GiveInventoryItem(&spawnArgs);
	}
	return player->GiveItem(this);
}

bool kaItem::Pickup(kaPlayer *player) {
	// Giving comes first, so a refusal leaves the item visible, touchable and without any event
	// sent.
	if (!GiveToPlayer(player)) {
		return false;
	}
	if (gameLocal.isServer) {
		ServerSendEvent(EVENT_PICKUP, nullptr, false, -1);
	}
	StartSound("snd_acquire", SND_CHANNEL_ITEM, 0, false, nullptr);
	ActivateTargets(player);
	GetPhysics()->SetContents(0);
	Hide();
	FreeShell();

	float respawn = spawnArgs.GetFloat("respawn");
	// A respawn time of 0 means no return in single player, but the default delay in multiplayer.
	if (respawn == 0.0f && gameLocal.isMultiplayer) {
		respawn = MULTIPLAYER_RESPAWN_SECONDS;
	}
	if (spawnArgs.GetBool("dropped") || spawnArgs.GetBool("no_respawn") || respawn == 0.0f) {
		// objectives and carried inventory entries stay, hidden
		if (!spawnArgs.GetBool("no_respawn") && !spawnArgs.GetBool("inv_objective") &&
			!spawnArgs.GetBool("inv_carry")) {
			// The delay keeps the entity alive for a while, along with the acquire sound just
			// started on it.
			PostEventMS(&EV_Remove, REMOVE_DELAY_MS);
		}
	} else {
		if (spawnArgs.GetString("fxRespawn", "")[0]) {
			// The effect leads the item by half a second: for a respawn of 20 it starts after 19.5
			// seconds.
			PostEventSec(&EV_RespawnFx, respawn - 0.5f);
		}
		PostEventSec(&EV_RespawnItem, respawn);
	}
	BecomeInactive(TH_THINK);
	return true;
}

// ---------------------------------------------------------------- events

void kaItem::Event_DropToFloor() {
	// A bound item stays where its master holds it.
	if (GetBindMaster()) {
		return;
	}
	kaTraceModel trm;
	trm.SetupBox(renderEntity.bounds);
	kaClipModel box(trm);
	const kaVec3 start = renderEntity.origin;
	trace_t trace;
	// Sweeps the unturned box of the visible bounds straight down. If nothing is in the way the
	// item still ends 64 units lower, for example from height 100 to 36.
	gameLocal.clip.Translation(trace, start, start - kaVec3(0.0f, 0.0f, DROP_TO_FLOOR_DISTANCE), &box, mat3_identity,
		CONTENTS_SOLID | CONTENTS_CORPSE, this);
	SetOrigin(trace.endPos);
}

void kaItem::Event_Touch(kaEntity *other, trace_t *) {
	if (gameLocal.IsPlayer(other) && touchPickup) {
		Pickup(static_cast<kaPlayer *>(other));
	}
}

void kaItem::Event_Trigger(kaEntity *activator) {
	// The first activation arms the item whoever sent it, and gives nothing.
	// kaMoveableItem::DropItem relies on this by activating the item with itself as the activator.
	if (!touchPickup && spawnArgs.GetBool("triggerFirst")) {
		// the trigger only arms the item
		touchPickup = true;
		return;
	}
	if (gameLocal.IsPlayer(activator)) {
		Pickup(static_cast<kaPlayer *>(activator));
	}
}

// Runs on clients too, called from ClientReceiveEvent; the server check keeps them from sending
// the event on.
void kaItem::Event_Respawn() {
	if (gameLocal.isServer) {
		ServerSendEvent(EVENT_RESPAWN, nullptr, false, -1);
	}
	BecomeActive(TH_THINK);
	Show();
	lastPulseCycle = -1;
	lookStartTime = -1000;
	GetPhysics()->SetContents(CONTENTS_TRIGGER);
	SetOrigin(spawnOrigin);
	StartSound("snd_respawn", SND_CHANNEL_ITEM, 0, false, nullptr);
	// If the respawn was caused some other way than by the posted event, the one still waiting
	// must not bring the item back a second time.
	CancelEvents(&EV_RespawnItem);
}

void kaItem::Event_RespawnFx() {
	if (gameLocal.isServer) {
		ServerSendEvent(EVENT_RESPAWNFX, nullptr, false, -1);
	}
	const char *fx = spawnArgs.GetString("fxRespawn");
	if (fx[0]) {
		kaEntityFx::StartFx(fx, nullptr, nullptr, this, true);
	}
}

// ---------------------------------------------------------------- waiting

void kaItem::Think() {
	if ((thinkFlags & TH_THINK) && spinning) {
		const int now = gameLocal.time;
		// The remainder is taken before the change to float, so precision does not fade as game
		// time grows. At 1024 ms into a turn the yaw is -90 degrees.
		const float yaw = -float(now % SPIN_PERIOD_MS) * 360.0f / float(SPIN_PERIOD_MS);
		SetAngles(kaAngles(0.0f, yaw, 0.0f));
		// each entity bobs at its own rate
		const float rate = 0.005f + float(entityNumber) * 0.00001f;
		// Height is worked out from the spawn origin each time, so it cannot drift; it swings
		// between 0 and 8 units above it. Entity 100 has a rate of 0.006 radians per ms, about one
		// bob every 1.05 seconds.
		SetOrigin(spawnOrigin + kaVec3(0.0f, 0.0f, 4.0f + 4.0f * std::cos(float(now + 2000) * rate)));
	}
	Present();
}

void kaItem::ClientPredictionThink() {
	// the spin advances once per game frame, not once per prediction pass
	if (gameLocal.isNewFrame) {
		Think();
	}
}

void kaItem::Present() {
	kaEntity::Present();
	if (IsHidden() || !pulsing || !gameRenderWorld) {
		return;
	}
	// The shell is a copy of the item's current render entity, taken anew each time so it follows
	// position and model. The entity number is what ModelCallback uses to find the item again.
	shell = renderEntity;
	shell.customMaterial = shellMaterial;
	shell.entityNum = entityNumber;
	shell.callback = kaItem::ModelCallback;
	if (shellHandle == -1) {
		shellHandle = gameRenderWorld->AddEntityDef(&shell);
	} else {
		gameRenderWorld->UpdateEntityDef(shellHandle, &shell);
	}
}

bool kaItem::ModelCallback(renderEntity_s *renderEntity, const renderView_s *renderView) {
	if (!renderView) {
		return false;
	}
	const int num = renderEntity->entityNum;
	kaEntity *ent = num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
	if (!ent || !ent->IsType(kaItem::Type)) {
		gameLocal.Error("kaItem::ModelCallback: callback with NULL game entity");
		return false;
	}
	return static_cast<kaItem *>(ent)->UpdateRenderEntity(renderEntity, renderView);
}

bool kaItem::UpdateRenderEntity(renderEntity_s *entity, const renderView_s *view) {
	// A second call with the same view time changes nothing, so the pulse state below advances
	// once per time.
	if (lastShellViewTime == view->time) {
		return false;
	}
	lastShellViewTime = view->time;

	kaVec3 dir = entity->origin - view->viewOrigin;
	dir.Normalize();
	// Counts cycles since the look began: 3000 ms gives 1.5. The whole part is the cycle, the
	// fraction the place within it.
	float t = float(view->time - lookStartTime) / PULSE_CYCLE_MS;
	// Both vectors have length one, so their product is the cosine of the angle between them; 0.94
	// is about 20 degrees off the view's centre.
	if (dir * view->viewAxis[0] > LOOK_AT_COSINE) {
		if (!lookedAt) {
			lookedAt = true;
			// A new look restarts the pulse only when the previous one has run out; otherwise the
			// running cycle goes on without a jump.
			if (t > float(lastPulseCycle)) {
				lookStartTime = view->time;
				t = 0.0f;
			}
		}
	} else {
		if (lookedAt) {
			lookedAt = false;
			// Looking away lets the current cycle finish: leaving at 1.3 sets the end to 2, and
			// the shell goes dark once the count passes 2.
			lastPulseCycle = int(std::ceil(t));
		}
		if (t > float(lastPulseCycle)) {
			entity->shaderParms[SHELL_PARM] = 0.0f;
			return true;
		}
	}
	// a flash over the first 0.6 seconds of each cycle
	const float f = t - std::floor(t);
	// Rises over the first tenth of the cycle, holds for a tenth, falls over the next and then
	// stays dark: a fraction of 0.05 gives 0.5, 0.15 gives 1 and 0.25 gives 0.5.
	float parm;
	if (f < 0.1f) {
		parm = f * 10.0f;
	} else if (f < 0.2f) {
		parm = 1.0f;
	} else if (f < 0.3f) {
		parm = 1.0f - (f - 0.2f) * 10.0f;
	} else {
		parm = 0.0f;
	}
	entity->shaderParms[SHELL_PARM] = parm;
	return true;
}

// ---------------------------------------------------------------- clients

void kaItem::WriteToSnapshot(kaBitMsgDelta &msg) const {
	msg.WriteBits(IsHidden(), 1);
}

void kaItem::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	if (msg.ReadBits(1)) {
		Hide();
	} else {
		Show();
	}
}

// A client repeats only the sound and the hiding of a pickup; giving the item, firing targets and
// posting the respawn stay with Pickup. Events not listed here go to the base class.
bool kaItem::ClientReceiveEvent(int event, int time, const kaBitMsg &msg) {
	switch (event) {
	case EVENT_PICKUP:
		StartSound("snd_acquire", SND_CHANNEL_ITEM, 0, false, nullptr);
		Hide();
		FreeShell();
		return true;
	case EVENT_RESPAWN:
		Event_Respawn();
		return true;
	case EVENT_RESPAWNFX:
		Event_RespawnFx();
		return true;
	default:
		return kaEntity::ClientReceiveEvent(event, time, msg);
	}
}

// ---------------------------------------------------------------- power-ups

KA_GAME_CLASS_DEFINE(kaItemPowerup, kaItem)
KA_GAME_CLASS_END

void kaItemPowerup::Spawn() {
	duration = spawnArgs.GetInt("time", "30");
	powerupType = spawnArgs.GetInt("type", "0");
}

void kaItemPowerup::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(duration);
	savefile->WriteInt(powerupType);
}

void kaItemPowerup::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(duration);
	savefile->ReadInt(powerupType);
}

// Spectators and null players are refused, which leaves the item in place. Otherwise it counts as
// taken, with the duration turned from seconds into milliseconds: 30 becomes 30000.
bool kaItemPowerup::GiveToPlayer(kaPlayer *player) {
	if (!player || player->spectating) {
		return false;
	}
	player->GivePowerUp(powerupType, duration * 1000);
	return true;
}
