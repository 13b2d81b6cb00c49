// Small map entities.
#include "vesk/world/Misc.h"
#include "vesk/net/EventQueue.h"
#include "vesk/Game_local.h"

#include "kalib/BitMsg.h"
#include "kalib/Color.h"
#include "kalib/bv/Bounds.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/entities/Camera.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/player/Player.h"
#include "vesk/script/Thread.h"

// Runs the player's start, the trigger-touching activator, the random choice of path corners and
// the default name of a location. A teleport enters through Event_TeleportPlayer, from an
// activation or from the server's network event. It either moves the player at once or goes
// through Event_TeleportStage, which posts itself again until its last stage; both ways end in
// TeleportPlayer. The stage counter belongs to the start entity and is saved with it. The
// activator and the path corners keep to themselves and work from their own think flag and target
// list.
const kaEventDef EV_TeleportStage("<TeleportStage>", "e");
const kaEventDef AI_RandomPath("randomPath", nullptr, 'e');

namespace {

const int SND_CHANNEL_ANY = 0;
// The staged teleport starts its sound on this channel and stops it by the same number, so both
// calls must keep using it.
const int SND_CHANNEL_BODY3 = 4;
// The most path corners one pick chooses among.
const int MAX_RANDOM_PATHS = 4096;

}  // namespace

KA_GAME_CLASS_DEFINE(kaSpawnableEntity, kaEntity)
KA_GAME_CLASS_END

// ---------------------------------------------------------------- the player's start

KA_GAME_CLASS_DEFINE(kaPlayerStart, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaPlayerStart::Event_TeleportPlayer)
	KA_GAME_EVENT(EV_TeleportStage, kaPlayerStart::Event_TeleportStage)
KA_GAME_CLASS_END

void kaPlayerStart::Spawn() {
	teleportStage = 0;
}

void kaPlayerStart::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(teleportStage);
}

void kaPlayerStart::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(teleportStage);
}

// Receives what Event_TeleportPlayer sends with ServerSendEvent. Other events go to the base
// class. A teleport event counts as handled even when its entity number leads to no player here.
bool kaPlayerStart::ClientReceiveEvent(int event, int time, const kaBitMsg &msg) {
	if (event != EVENT_TELEPORTPLAYER) {
		return kaEntity::ClientReceiveEvent(event, time, msg);
	}
	// The width must match the WriteBits call on the server, or the number is read wrongly.
	const int entityNumber = msg.ReadBits(GENTITYNUM_BITS);
	if (entityNumber >= 0 && entityNumber < MAX_GENTITIES) {
		kaEntity *ent = gameLocal.entities[entityNumber];
		if (ent && gameLocal.IsPlayer(ent)) {
			Event_TeleportPlayer(ent);
		}
	}
	return true;
}

void kaPlayerStart::Event_TeleportPlayer(kaEntity *activator) {
	// Anything but a player, such as a trigger, teleports the local player instead. With no local
	// player either, nothing happens.
	kaEntity *ent = gameLocal.IsPlayer(activator) ? activator : gameLocal.GetLocalPlayer();
	if (!ent) {
		return;
	}
	kaPlayer *player = static_cast<kaPlayer *>(ent);
	if (spawnArgs.GetBool("visualFx")) {
		// A fresh activation restarts the sequence from the first stage. This way returns before
		// the network event below is written.
		teleportStage = 0;
		Event_TeleportStage(player);
		return;
	}
	if (gameLocal.isServer) {
		kaBitMsg msg;
		byte msgBuf[MAX_EVENT_PARAM_SIZE];
		msg.Init(msgBuf, sizeof(msgBuf));
		msg.WriteBits(player->entityNumber, GENTITYNUM_BITS);
		ServerSendEvent(EVENT_TELEPORTPLAYER, &msg, false, -1);
	}
	TeleportPlayer(player);
}

// Each stage does its part, sets the next stage number and posts this event again with the same
// player. With a teleportDelay of 2, stage 0 runs at once, stage 1 after 2 seconds and stage 2
// after 2.25 seconds.
void kaPlayerStart::Event_TeleportStage(kaEntity *ent) {
	if (!gameLocal.IsPlayer(ent)) {
		common->Warning("kaPlayerStart::Event_TeleportStage: entity is not an kaPlayer\n");
		return;
	}
	kaPlayer *player = static_cast<kaPlayer *>(ent);
	const float delay = spawnArgs.GetFloat("teleportDelay");
	switch (teleportStage) {
	case 0:
		player->playerView.Flash(colorWhite, 125);
		player->influenceLevel = 3;
		player->SetInfluenceView(spawnArgs.GetString("mtr_teleportFx"), nullptr, 0.0f, nullptr);
		if (gameSoundWorld) {
			gameSoundWorld->FadeSoundClasses(0, -20.0f, delay);
		}
		player->StartSound("snd_teleport_start", SND_CHANNEL_BODY3, 0, false, nullptr);
		teleportStage = 1;
		PostEventSec(&EV_TeleportStage, delay, player);
		break;
	case 1:
		if (gameSoundWorld) {
			gameSoundWorld->FadeSoundClasses(0, 0.0f, 0.25f);
		}
		teleportStage = 2;
		PostEventSec(&EV_TeleportStage, 0.25f, player);
		break;
	case 2:
		// Stage 2 undoes what stage 0 set on the player: the influence view, the sound and the
		// influence level. The counter returns to 0 for the next use.
		player->SetInfluenceView(nullptr, nullptr, 0.0f, nullptr);
		TeleportPlayer(player);
		player->StopSound(SND_CHANNEL_BODY3, false);
		player->influenceLevel = 0;
		teleportStage = 0;
		break;
	default:
		break;
	}
}

void kaPlayerStart::TeleportPlayer(kaPlayer *player) {
	const float push = spawnArgs.GetFloat("push", "300");
	const float effect = spawnArgs.GetFloat("visualEffect", "0");
	kaEntity *view = gameLocal.FindEntity(spawnArgs.GetString("visualView", ""));

	// This object lives until the method returns, so it covers both the camera way and the direct
	// way.
	SetTimeState clock(player->timeGroup);
	// the player watches the camera a while before leaving the teleporter
	if (effect != 0.0f && view && view->IsType(kaCamera::Type)) {
		// The player waits at the camera's place, and this start is passed along; the direct move
		// below passes null. A client posts no exit event of its own.
		player->Teleport(view->GetPhysics()->GetOrigin(), ang_zero, this);
		player->StartSound("snd_teleport_enter", SND_CHANNEL_ANY, 0, false, nullptr);
		player->SetPrivateCameraView(static_cast<kaCamera *>(view));
		if (!gameLocal.isClient) {
			player->PostEventSec(&EV_Player_ExitTeleporter, effect);
		}
		return;
	}
	player->Teleport(GetPhysics()->GetOrigin(), GetPhysics()->GetAxis().ToAngles(), nullptr);
	if (gameLocal.isMultiplayer) {
		// Row 0 of the axis is the start's forward direction, so the player leaves the way the
		// start faces, at 300 units per second unless "push" says otherwise.
		player->GetPhysics()->SetLinearVelocity(GetPhysics()->GetAxis()[0] * push);
	}
}

// ---------------------------------------------------------------- the activator

KA_GAME_CLASS_DEFINE(kaActivator, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaActivator::Event_Activate)
KA_GAME_CLASS_END

void kaActivator::Spawn() {
	spawnArgs.GetBool("stay_on", "0", stayOn);
	kaTraceModel box;
	// Triggers are found by overlap, so the activator needs a volume: a cube 8 units wide around
	// its origin.
	box.SetupBox(kaBounds(kaVec3(-4.0f, -4.0f, -4.0f), kaVec3(4.0f, 4.0f, 4.0f)));
	GetPhysics()->SetClipModel(new kaClipModel(box), 1.0f);
	// it blocks nothing
	GetPhysics()->SetContents(0);
	if (!spawnArgs.GetBool("start_off")) {
		BecomeActive(TH_THINK);
	}
}

void kaActivator::Save(kaSaveGame *savefile) const {
	savefile->WriteBool(stayOn);
}

void kaActivator::Restore(kaRestoreGame *savefile) {
	savefile->ReadBool(stayOn);
	if (stayOn) {
		BecomeActive(TH_THINK);
	}
}

void kaActivator::Think() {
	RunPhysics();
	if (thinkFlags & TH_THINK) {
		// Without stay_on the activator keeps trying each time it thinks until a trigger is
		// touched, then switches itself off.
		if (TouchTriggers() && !stayOn) {
			BecomeInactive(TH_THINK);
		}
	}
	Present();
}

// This is a toggle: activating one that is still waiting for a trigger turns it off.
void kaActivator::Event_Activate(kaEntity *) {
	if (thinkFlags & TH_THINK) {
		BecomeInactive(TH_THINK);
	} else {
		BecomeActive(TH_THINK);
	}
}

// ---------------------------------------------------------------- path corners

KA_GAME_CLASS_DEFINE(kaPathCorner, kaEntity)
	KA_GAME_EVENT(AI_RandomPath, kaPathCorner::Event_RandomPath)
KA_GAME_CLASS_END

kaPathCorner *kaPathCorner::RandomPath(const kaEntity *source, const kaEntity *ignore) {
	// Being static keeps 4096 pointers off the stack. Each call refills it from the front, and
	// entries from num on are leftovers that are not read.
	static kaPathCorner *path[MAX_RANDOM_PATHS];
	int num = 0;
	for (int i = 0; i < source->targets.Num() && num < MAX_RANDOM_PATHS; i++) {
		kaEntity *ent = source->targets[i].GetEntity();
		if (ent && ent != ignore && ent->IsType(kaPathCorner::Type)) {
			path[num++] = static_cast<kaPathCorner *>(ent);
		}
	}
	// Leaving here also keeps RandomInt from being asked for a number out of an empty range.
	if (!num) {
		return nullptr;
	}
	// With three candidates the index is 0, 1 or 2. A corner listed twice among the targets is
	// twice as likely.
	return path[gameLocal.random.RandomInt(num)];
}

void kaPathCorner::Event_RandomPath() {
	kaThread::ReturnEntity(RandomPath(this, nullptr));
}

void kaPathCorner::DrawDebugInfo() {
	if (!gameRenderWorld) {
		return;
	}
	const kaBounds bnds(kaVec3(-4.0f, -4.0f, -8.0f), kaVec3(4.0f, 4.0f, 64.0f));
	for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kaPathCorner::Type)) {
			gameRenderWorld->DebugBounds(colorRed, bnds, ent->GetPhysics()->GetOrigin());
		}
	}
}

KA_GAME_CLASS_DEFINE(kaLocationEntity, kaEntity)
KA_GAME_CLASS_END

void kaLocationEntity::Spawn() {
	// The name is written into the spawn arguments because GetLocation reads it from there. A key
	// that exists but is empty is left alone.
	if (!spawnArgs.FindKey("location")) {
		spawnArgs.Set("location", GetName());
	}
}
