// The game tic: the two time groups and slow motion, the active entities'
// thinks, the event queues, gravity and the tic's result for the session;
// and around it the drawing of a client's view between tics, the menu hooks
// and the field of view for wide screens.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/ContentsFlags.h"
#include "framework/UsercmdGen.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/sound.h"
#include "kalib/Color.h"
#include "kalib/Timer.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "vesk/commands/DebugLines.h"
#include "vesk/edit/EditEntities.h"
#include "vesk/Game_local.h"
#include "vesk/effects/SmokeParticles.h"
#include "vesk/SysCvar.h"
#include "vesk/af/AFEntity.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "vesk/ai/CombatNode.h"
#include "vesk/entities/Camera.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/Event.h"
#include "vesk/gamesys/FrameCost.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/physics/Physics_Actor.h"
#include "vesk/physics/Physics_Parametric.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/world/Misc.h"
#include "vesk/world/Trigger.h"
#include "vesk/world/WorldSpawn.h"

namespace {

// Slow motion eases toward this share of real speed.
const float SLOWMO_TARGET_SCALE = 0.25f;
// How long a hit or a wound counts toward the frame's combat value.
const int COMBAT_MSEC = 10000;
// An eye that moved this far in one tic (a teleport, a respawn) is not
// drawn in between.
const float MAX_INTERPOLATED_MOVE_SQR = 65536.0f;

// Ratio of the current step to a full tic, which the sound world takes as its playback speed: at
// 60 Hz a step of 16.67 ms gives 1.0 and the slow motion target of 4.17 ms gives 0.25.
float SlowmoSpeed(float slowmoMsec) {
	return slowmoMsec / USERCMD_MSEC_PRECISE;
}

}  // namespace

// ---------------------------------------------------------------- the tic grid

int kaGameLocal::TicMsec(int ticNumber, int rate) {
	// A rate of zero or less counts as 60, which also keeps the divisions below away from zero.
	if (rate <= 0) {
		rate = 60;
	}
	// 64 bits wide because the product with 100000 would pass the range of a 32-bit int after tic
	// 21474, about six minutes of play at 60 Hz.
	const int64_t n = ticNumber;
	// The length is the difference between the rounded-down end times of this tic and the one
	// before, so rounding does not pile up. At 60 Hz tics 1, 2 and 3 end at 16, 33 and 50 ms and
	// last 16, 17 and 17 ms; sixty tics add up to exactly 1000 ms.
	return int((n * 100000) / (int64_t(rate) * 100) - ((n - 1) * 100000) / (int64_t(rate) * 100));
}

// ---------------------------------------------------------------- RunFrame

gameFrameResult_t kaGameLocal::RunFrame(const usercmd_t *clientCmds) {
	const kaFrameCostScope cost(frameCost, FRAME_COST_THINK);
	gameFrameResult_t ret;
	// The stopped-clock branch below does not call FillFrameResult, so the result has to start out
	// zeroed here.
	memset(&ret, 0, sizeof(ret));
	kaEntity *player = GetLocalPlayer();

	// Must come before the clock is loaded: it settles slowmoMsec, from which the step is taken
	// below, and it reads msecPrecise as the previous frame left it.
	ComputeSlowMsec();
	// The frame starts on the slow group's clock, whichever group was selected when the last
	// caller finished.
	time = slow.time;
	previousTime = slow.previousTime;
	framenum = slow.framenum;
	realClientTime = slow.realClientTime;
	msecPrecise = slowmoMsec;
	// The whole-millisecond step drops the fraction, so 4.17 becomes 4. RunTic replaces both steps
	// with the tic grid's when slow motion is off.
	msec = int(slowmoMsec);

	if (!isMultiplayer && g_stopTime.GetBool()) {
		// time stands still; the player alone moves
		if (gameRenderWorld) {
			// RunTic is not run here, so time stays the same from frame to frame; the clear is
			// given a time one past it.
			gameRenderWorld->DebugClearLines(time + 1);
		}
		if (clientCmds) {
			memcpy(usercmds, clientCmds, sizeof(usercmd_t) * numClients);
		}
		if (player) {
			player->Think();
		}
	} else {
		// Runs one tic in normal play. While a cinematic is being skipped it keeps running tics
		// inside this one call until the cinematic and its stop time are over, a session command
		// appears or the skip limit is passed.
		do {
			RunTic(player, clientCmds);
			// Clears the result before filling it, so the session command has to be copied in
			// afterwards or it would be wiped.
			FillFrameResult(ret, player);
			if (sessionCommand.Length()) {
				kaStr::Copynz(ret.sessionCommand, sessionCommand.c_str(), sizeof(ret.sessionCommand));
				// A waiting session command ends the frame at once, even in the middle of a
				// skipped cinematic, so that the caller gets it before another tic runs.
				break;
			}
			// Bounds the loop: a cinematic that restarts itself would otherwise hold the game in
			// this call for good.
			if (skipCinematic && time > cinematicMaxSkipTime) {
				Warning("Exceeded maximum cinematic skip length.  Cinematic may be looping infinitely.");
				skipCinematic = false;
				break;
			}
		} while (skipCinematic && (inCinematic || time < cinematicStopTime));
	}

	// Read before the flag is cleared below. It tells the caller that this frame may have covered
	// many tics of game time.
	ret.syncNextGameFrame = skipCinematic;
	if (skipCinematic) {
		soundSystem->SetMute(false);
		skipCinematic = false;
	}
	RunDebugInfo();
	// after the tics, so that lines cleared by a stopped clock show too
	D_DrawDebugLines();
	return ret;
}

// Plays one tic. The slow clock moves on and group 0 thinks on it, then the fast clock moves on
// and group 1 thinks on that, then the event queues run, each on its own clock. The slow group is
// selected again at the end, which RecordTicEye and the next pass of RunFrame's loop rely on.
void kaGameLocal::RunTic(kaEntity *player, const usercmd_t *clientCmds) {
	frameCost.CountTic();
	framenum++;
	previousTime = time;
	// At full speed the step follows the tic grid, so whole milliseconds keep pace with real time.
	// In slow motion the step RunFrame took from slowmoMsec stands.
	if (slowmoState == 0) {
		msec = TicMsec(framenum, usercmd_hz);
		msecPrecise = USERCMD_MSEC_PRECISE;
	}
	time = previousTime + msec;
	realClientTime = time;
	// The new clock is mirrored into the slow group because SelectTimeGroup(0) loads the clock
	// from there later in the tic; a value left out here would fall back to its old one.
	slow.time = time;
	slow.previousTime = previousTime;
	slow.msec = msec;
	slow.msecPrecise = msecPrecise;
	slow.framenum = framenum;
	slow.realClientTime = realClientTime;

	// random events depend on the number of tics played
	random.RandomInt();

	if (player && gameRenderWorld) {
		// GUI videos play from the player's view time
		const renderView_s *view = player->GetRenderView();
		if (view) {
			gameRenderWorld->SetRenderView(view);
		}
	}
	if (gameRenderWorld) {
		gameRenderWorld->DebugClearLines(time);
		gameRenderWorld->DebugClearPolygons(time);
	}
	// Without new commands the players go on with those of the tic before. When given, the array
	// must hold as many commands as usercmds, since the whole of it is copied.
	if (clientCmds) {
		memcpy(usercmds, clientCmds, sizeof(usercmds));
	}

	if (smokeParticles) {
		smokeParticles->FreeSmokes();
	}
	if (isServer) {
		ServerProcessEntityNetworkEventQueue();
	}
	UpdateGravity();
	// Paired with FreePlayerPVS near the end of the tic, after the thinks and the events.
	SetupPlayerPVS();
	// Sorting relinks the active list, so it has to be finished before the walks over that list
	// begin.
	SortActiveEntityList();

	const bool everyGroup = g_timeEntities.GetFloat() != 0.0f || inCinematic;
	ThinkActiveEntities(0, everyGroup);
	// Moves the fast clock on and leaves it selected, so the walk that follows runs on it.
	RunTimeGroup2();
	ThinkActiveEntities(1, everyGroup);
	SelectTimeGroup(0);

	// Waits until both groups have thought, so the list is not thinned out between their walks.
	RemoveDeactivatedEntities();
	kaEvent::ServiceEvents();
	// The fast events are serviced on the fast group's clock, the others above on the slow one.
	SelectTimeGroup(1);
	kaEvent::ServiceFastEvents();
	SelectTimeGroup(0);
	FreePlayerPVS();
	// Runs after the slow group is selected again, because it stamps the eye with framenum and
	// PresentBetweenTics compares that stamp with the slow group's frame number.
	RecordTicEye(player);
	if (isMultiplayer && !isClient) {
		mpGame.Run();
	}
}

void kaGameLocal::ThinkActiveEntities(int timeGroupNumber, bool everyGroup) {
	// each entity thinks once a tic, on its own group's clock
	const bool timed = g_timeEntities.GetFloat() != 0.0f;
	const bool cinematicOnly = inCinematic && g_cinematic.GetBool();
	kaEntity *next;
	for (kaEntity *ent = activeEntities.Next(); ent; ent = next) {
		// Read before Think, so that the walk does not depend on what Think does to this entity's
		// own list node.
		next = ent->activeNode.Next();
		if (ent->timeGroup != timeGroupNumber) {
			continue;
		}
		if (everyGroup && cinematicOnly && !ent->cinematic) {
			// it waits out the cinematic: its physics only takes the time
			ent->GetPhysics()->UpdateTime(time);
			continue;
		}
		if (!timed) {
			ent->Think();
			continue;
		}
		kaTimer timer;
		timer.Start();
		ent->Think();
		timer.Stop();
		const float ms = float(timer.Milliseconds());
		// The setting is both the switch and the threshold: 0 turns timing off, and 5 prints the
		// entities that took five milliseconds or longer.
		if (ms >= g_timeEntities.GetFloat()) {
			Printf("%d: entity '%s': %f ms\n", time, ent->GetName(), ms);
		}
	}
}

void kaGameLocal::RunTimeGroup2() {
	// the full-speed group always takes the real tic length
	const int length = TicMsec(fast.framenum + 1, usercmd_hz);
	// The clock moves on by a whole tic even in slow motion: at the slow motion target and 60 Hz
	// the slow group gains 4 ms a tic while this one gains 16 or 17. The length is asked for
	// framenum + 1 because the number is raised only afterwards.
	fast.previousTime = fast.time;
	fast.time += length;
	fast.msec = length;
	fast.framenum++;
	fast.realClientTime = fast.time;
	// Leaves group 1 selected; the caller has to select group 0 again when it is done.
	SelectTimeGroup(1);
}

void kaGameLocal::RemoveDeactivatedEntities() {
	// The count lets tics in which nothing was deactivated skip the walk.
	if (!numEntitiesToDeactivate) {
		return;
	}
	kaEntity *next;
	for (kaEntity *ent = activeEntities.Next(); ent; ent = next) {
		next = ent->activeNode.Next();
		// Judged by the flags as they stand now, so an entity woken again since it was counted
		// keeps its place in the list.
		if (!ent->thinkFlags) {
			ent->activeNode.Remove();
		}
	}
	numEntitiesToDeactivate = 0;
}

void kaGameLocal::FillFrameResult(gameFrameResult_t &ret, kaEntity *player) const {
	memset(&ret, 0, sizeof(ret));
	// In multiplayer, or without a local player, the caller gets a result of zeros.
	if (isMultiplayer || !player) {
		return;
	}
	const kaPlayer *self = static_cast<const kaPlayer *>(player);
	ret.health = self->health;
	ret.heartRate = self->heartRate;
	ret.stamina = int(self->stamina);
	// each of the last damage taken and the last hit scored adds up to 50
	// over the ten seconds after it
	int combat = 0;
	// Grows with the time since the damage and drops to 0 at ten seconds. Damage 4 seconds ago
	// gives 50 * 4000 / 10000 = 20, and a hit scored 6 seconds ago adds 30 below, for 50 in total.
	// A time below 1 counts as no damage yet.
	if (self->lastDamageTime >= 1 && time < self->lastDamageTime + COMBAT_MSEC) {
		combat = int(50.0f * float(time - self->lastDamageTime) / float(COMBAT_MSEC));
	}
	if (self->hitFeedbackTime >= 1 && time < self->hitFeedbackTime + COMBAT_MSEC) {
		combat = int(50.0f * float(time - self->hitFeedbackTime) / float(COMBAT_MSEC) + float(combat));
	}
	ret.combat = combat;
}

// ---------------------------------------------------------------- slow motion

void kaGameLocal::ComputeSlowMsec() {
	// A one-shot request that drops to full speed at once, without easing out through state 3.
	if (quickSlowmoReset) {
		quickSlowmoReset = false;
		if (gameSoundWorld) {
			gameSoundWorld->SetSlowmo(false);
			gameSoundWorld->SetSlowmoSpeed(1.0f);
		}
		slowmoState = 0;
		slowmoMsec = USERCMD_MSEC_PRECISE;
	}

	kaPlayer *player = static_cast<kaPlayer *>(GetLocalPlayer());
	const bool wanted = (player && player->PowerUpActive(EMBERFALL)) || g_enableSlowmo.GetBool();
	// The states run in a ring: 0 is full speed, 1 eases in, 2 holds the target and 3 eases out.
	// Changes of mind are taken up in states 0 and 2, so a wish that ends during the ease-in waits
	// until the target is reached, and one that begins during the ease-out waits for full speed.
	if (wanted && slowmoState == 0) {
		slowmoState = 1;
		slowmoMsec = msecPrecise;
		if (gameSoundWorld) {
			gameSoundWorld->SetSlowmo(true);
			gameSoundWorld->SetSlowmoSpeed(SlowmoSpeed(slowmoMsec));
		}
	} else if (!wanted && slowmoState == 2) {
		slowmoState = 3;
		if (player) {
			player->PlayEmberfallStopSound();
		}
	}

	// Worked out on the first call and kept from then on, so SetUsercmdRate has to run before it.
	static const float target = USERCMD_MSEC_PRECISE * SLOWMO_TARGET_SCALE;
	// Serves twice: as the share of the remaining distance covered per frame and as the distance
	// in milliseconds at which the ease snaps to its end. With 0.1 at 60 Hz the step goes from
	// 16.67 to 15.42 to 14.29 ms and so on toward 4.17; without the snap it would close in but not
	// arrive.
	const float step = g_slowmoStepRate.GetFloat();
	if (slowmoState == 3) {
		const float delta = USERCMD_MSEC_PRECISE - slowmoMsec;
		if (fabsf(delta) < step) {
			slowmoState = 0;
			// Set to the exact full step, so no trace of the easing is left. State 0 also puts
			// RunTic back on the tic grid.
			slowmoMsec = USERCMD_MSEC_PRECISE;
			if (gameSoundWorld) {
				gameSoundWorld->SetSlowmo(false);
			}
		} else {
			slowmoMsec += delta * step;
		}
		if (gameSoundWorld) {
			gameSoundWorld->SetSlowmoSpeed(SlowmoSpeed(slowmoMsec));
		}
	} else if (slowmoState == 1) {
		const float delta = target - slowmoMsec;
		if (fabsf(delta) < step) {
			slowmoMsec = target;
			slowmoState = 2;
		} else {
			slowmoMsec += delta * step;
		}
		if (gameSoundWorld) {
			gameSoundWorld->SetSlowmoSpeed(SlowmoSpeed(slowmoMsec));
		}
	}
}

// ---------------------------------------------------------------- gravity and the active list

void kaGameLocal::UpdateGravity() {
	// The work is done once per change of the setting rather than in each tic.
	if (!g_gravity.IsModified()) {
		return;
	}
	// Zero is replaced with 1, so that the gravity vector still has a direction.
	if (g_gravity.GetFloat() == 0.0f) {
		g_gravity.SetFloat(1.0f);
	}
	// The setting is a positive strength: 800 becomes (0, 0, -800).
	gravity.Set(0.0f, 0.0f, -g_gravity.GetFloat());
	// the map's figures fall by the new gravity; other entities keep theirs
	for (kaEntity *ent = spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		if (ent->IsType(kaAFEntity_Generic::Type)) {
			ent->GetPhysics()->SetGravity(gravity);
		}
	}
	// Cleared last, so that the correction of a zero above does not count as a new change in the
	// next tic.
	g_gravity.ClearModified();
}

namespace {

// Whether an entity of the team (or the entity alone) moves by physics of the kind.
bool TeamHasPhysics(kaEntity *ent, const kaTypeInfo &kind) {
	// The walk goes from the given entity onward through the team, so it covers the whole team
	// when it starts at the master.
	for (kaEntity *part = ent; part; part = part->GetNextTeamEntity()) {
		if (part->GetPhysics()->IsType(kind)) {
			return true;
		}
	}
	return false;
}

// Moves every entity the test picks to the front of the list; each walk
// reads the successor before moving, so nothing is visited twice.
template <class Pick>
void MoveToFront(kaLinkList<kaEntity> &list, Pick pick) {
	// Picked entities end up in reverse order: picking A and C from A b C d gives C A b d.
	kaEntity *next;
	for (kaEntity *ent = list.Next(); ent; ent = next) {
		next = ent->activeNode.Next();
		if (pick(ent)) {
			ent->activeNode.Remove();
			ent->activeNode.AddToFront(list);
		}
	}
}

}  // namespace

void kaGameLocal::SortActiveEntityList() {
	// a team's master runs the team's physics: it thinks before its riders
	if (sortTeamMasters) {
		// An entity without a team has no master, so it fails the test and stays where it is.
		MoveToFront(activeEntities, [](kaEntity *ent) { return ent->GetTeamMaster() == ent; });
	}
	// pushers move before what they push: movers first, then teams with actors
	if (sortPushers) {
		// Stands for a whole team by its master, or for an entity that has no team. The pass that
		// runs last lands in front, which is why the actors are moved before the parametric
		// movers.
		const auto heads = [](kaEntity *ent) { return !ent->GetTeamMaster() || ent->GetTeamMaster() == ent; };
		MoveToFront(activeEntities,
			[&](kaEntity *ent) { return heads(ent) && TeamHasPhysics(ent, kaPhysics_Actor::Type); });
		MoveToFront(activeEntities,
			[&](kaEntity *ent) { return heads(ent) && TeamHasPhysics(ent, kaPhysics_Parametric::Type); });
	}
	// The sort is done once per request; the order then holds until one of the flags is set again.
	sortTeamMasters = false;
	sortPushers = false;
}

// ---------------------------------------------------------------- drawing

void kaGameLocal::RecordTicEye(kaEntity *player) {
	const renderView_s *view = player ? player->GetRenderView() : nullptr;
	if (!view) {
		// With -1 in both, PresentBetweenTics finds no pair of consecutive tics and does not blend
		// until two views in a row have been recorded.
		ticEyeTic = previousTicEyeTic = -1;
		return;
	}
	previousTicEye = ticEye;
	previousTicEyeTic = ticEyeTic;
	ticEye = view->viewOrigin;
	ticEyeTic = framenum;
}

// Adjusts a copy of the tic's view for the moment the frame is drawn. The time is set first, then
// a camera may take over, and a plain first-person view gets a blended eye and the turn not yet
// used by a tic. The returns on the way leave the rest of the view as the tic built it.
void kaGameLocal::PresentBetweenTics(const kaEntity *viewer, renderView_s &view, int viewTime) const {
	// the tic's view is built once; the share of the next tic that has
	// passed is taken when the frame is drawn
	const float f = g_frameInterpolation.GetBool() ? Com_GetTicFraction() : 0.0f;
	renderSystem->SetTicFraction(f);
	if (!g_frameInterpolation.GetBool()) {
		view.time = viewTime;
		return;
	}
	// The picture lags the tic by the part that has not passed yet: with a 16 ms tic and f at 0.25
	// the time goes back 12 ms, and at 1 it is the tic's own. It has to be set before the camera
	// is asked for its place on the path.
	view.time = viewTime - int((1.0f - f) * float(usercmd_msec));
	// the cameras the tic's view took, as the player chose it: its own first
	const kaPlayer *player = IsPlayer(viewer) ? static_cast<const kaPlayer *>(viewer) : nullptr;
	// A player in noclip looks through its own eye and ignores the cameras.
	const bool cameras = !player || !player->noclip;
	if (cameras && player && player->privateCamera) {
		return;
	}
	if (cameras && camera) {
		// the camera's path at the time the frame shows
		camera->GetViewParms(&view);
		return;
	}
	// a view away from the eye shows the tic's own
	if (pm_thirdPerson.GetBool() || pm_thirdPersonDeath.GetBool() || g_stopTime.GetBool()) {
		return;
	}
	// Blending needs the eyes of two consecutive tics, the later of them the current one, less
	// than 256 units apart (the limit is 256 squared). With x going from 100 to 108 and f at 0.25
	// the eye is drawn at 102.
	if (f < 1.0f && ticEyeTic == slow.framenum && previousTicEyeTic == ticEyeTic - 1 &&
		(ticEye - previousTicEye).LengthSqr() < MAX_INTERPOLATED_MOVE_SQR) {
		view.viewOrigin = previousTicEye + f * (ticEye - previousTicEye);
	}
	float yaw = 0.0f, pitch = 0.0f;
	// The view turn that has come in since the last tic is added at draw time, so turning does not
	// wait for the next tic.
	usercmdGen->GetPendingViewDelta(yaw, pitch);
	if (yaw != 0.0f || pitch != 0.0f) {
		kaAngles angles = view.viewAxis.ToAngles();
		angles.yaw += yaw;
		// Keeps the view from tipping over straight up or down: a pitch of 85 with 10 more pending
		// stops at 89.
		angles.pitch = std::min(89.0f, std::max(-89.0f, angles.pitch + pitch));
		view.viewAxis = angles.ToMat3();
	}
}

bool kaGameLocal::Draw(int clientNum) {
	const kaFrameCostScope cost(frameCost, FRAME_COST_RENDER);
	frameCost.CountDraw();
	return isMultiplayer ? mpGame.Draw(clientNum) : DrawPlayerView(clientNum);
}

// clientNum is the client drawn for and supplies the HUD; viewClientNum is the one whose eyes are
// used. A negative viewClientNum means the client's own.
bool kaGameLocal::DrawPlayerView(int clientNum, int viewClientNum) {
	if (viewClientNum < 0) {
		viewClientNum = clientNum;
	}
	// The range tests stand before the array lookups they guard. A negative viewClientNum was
	// replaced above, so its upper end is the one left to test.
	if (clientNum < 0 || clientNum >= MAX_CLIENTS || !entities[clientNum] || viewClientNum >= MAX_CLIENTS ||
		!entities[viewClientNum]) {
		return false;
	}
	kaEntity *ent = entities[viewClientNum];
	const renderView_s *tic = ent->GetRenderView();
	if (tic && gameRenderWorld) {
		// A copy, because several frames may be drawn from one tic's view and the adjustments of
		// one must not carry over into the next.
		renderView_s view = *tic;
		// the eyes of the last tics are the local player's
		if (viewClientNum == localClientNum) {
			PresentBetweenTics(ent, view, tic->time);
		}
		if (ent->IsType(kaPlayer::Type)) {
			kaPlayer *player = static_cast<kaPlayer *>(ent);
			kaEntity *own = entities[clientNum];
			kaUserInterface *hud = own->IsType(kaPlayer::Type) ? static_cast<kaPlayer *>(own)->hud : nullptr;
			player->playerView.RenderPlayerView(hud, &view);
		} else {
			gameRenderWorld->RenderScene(&view);
		}
	}
	// Also reached when the entity has no view or there is no render world; nothing is drawn then.
	return true;
}

escReply_t kaGameLocal::HandleESC(kaUserInterface **gui) {
	// The menu pointer is written in multiplayer alone. In single player the player may use up the
	// key itself, and otherwise, or without a player, the main menu opens.
	if (isMultiplayer) {
		*gui = StartMenu();
		return ESC_GUI;
	}
	kaPlayer *player = static_cast<kaPlayer *>(GetLocalPlayer());
	return player && player->HandleESC() ? ESC_IGNORE : ESC_MAIN;
}

bool kaGameLocal::GuiTakesMouse() const {
	const kaEntity *local = GetLocalPlayer();
	return local && local->IsType(kaPlayer::Type) && static_cast<const kaPlayer *>(local)->pdaOpen;
}

kaUserInterface *kaGameLocal::StartMenu() {
	return isMultiplayer ? mpGame.StartMenu() : nullptr;
}

const char *kaGameLocal::HandleGuiCommands(const char *menuCommand) {
	return isMultiplayer ? mpGame.HandleGuiCommands(menuCommand) : nullptr;
}

void kaGameLocal::ThrottleUserInfo() {
	mpGame.ThrottleUserInfo();
}

void kaGameLocal::GetBestGameType(const char *map, const char *gameType, char buf[1024]) {
	// The array parameter is really a pointer, so its size is not checked: the caller must supply
	// 1024 bytes.
	kaStr::Copynz(buf, kaMultiplayerGame::GetBestGametype(map, gameType), 1024);
}

void kaGameLocal::GetClientStats(int clientNum, char *data, const int len) {
	mpGame.PlayerStats(clientNum, data, len);
}

void kaGameLocal::SwitchTeam(int clientNum, int team) {
	if (clientNum < 0 || clientNum >= MAX_CLIENTS || !entities[clientNum] || !IsPlayer(entities[clientNum])) {
		return;
	}
	kaPlayer *player = static_cast<kaPlayer *>(entities[clientNum]);
	// Team -1 stands for the spectators; other numbers go to the match together with the team the
	// player leaves. Both ways end in a respawn request.
	if (team == -1) {
		player->Spectate(true);
	} else {
		mpGame.SwitchToTeam(clientNum, player->team, team);
	}
	player->respawnRequested = true;
}

void kaGameLocal::HandleMainMenuCommands(const char *, kaUserInterface *) {}

// ---------------------------------------------------------------- field of view

void kaGameLocal::CalcFov(float baseFov, float &fovX, float &fovY) const {
	// baseFov is the horizontal angle of a 4:3 picture, and x is the tangent of half of it. The
	// vertical angle follows from 640 by 480: 90 degrees gives x = 1 and a fovY of about 73.7.
	const float x = tanf(baseFov / 360.0f * kaMath::PI);
	fovY = atan2f(480.0f, 640.0f / x) * 360.0f / kaMath::PI;

	float ratioX, ratioY;
	switch (r_aspectRatio.GetInteger()) {
	case 0:
		fovX = baseFov;
		return;
	case 1:
		ratioX = 16.0f;
		ratioY = 9.0f;
		break;
	case 2:
		ratioX = 16.0f;
		ratioY = 10.0f;
		break;
	default: {
		const int width = renderSystem->GetScreenWidth();
		const int height = renderSystem->GetScreenHeight();
		// Without a usable screen size the 4:3 angles are returned.
		if (width < 1 || height < 1) {
			fovX = baseFov;
			return;
		}
		ratioX = float(width);
		ratioY = float(height);
		break;
	}
	}
	// Keeps the vertical angle and widens the horizontal one to the screen: a baseFov of 90 at
	// 16:9 gives about 106.3.
	fovX = atan2f(ratioX, ratioY / tanf(fovY / 360.0f * kaMath::PI)) * 360.0f / kaMath::PI;
	if (fovX < baseFov) {
		// narrower than 4:3: the horizontal angle stays and the vertical one grows
		fovX = baseFov;
		// At 1280 by 1024 a baseFov of 90 would have shrunk to about 86.3; fovX is held at 90
		// instead and fovY grows from 73.7 to about 77.3.
		fovY = atan2f(ratioY, ratioX / x) * 360.0f / kaMath::PI;
	}
}

// ---------------------------------------------------------------- debug drawing

namespace {

// Entities are looked at within this of the player, and named within the
// second.
const float DEBUG_VIEW_RANGE = 512.0f;
const float DEBUG_TEXT_RANGE = 128.0f;
const float DEBUG_TEXT_SCALE = 0.1f;

// A box that is flat along one axis or more has no volume; the callers swap in or grow one that
// can be seen.
bool HasVolume(const kaBounds &bounds) {
	return bounds[1].x > bounds[0].x && bounds[1].y > bounds[0].y && bounds[1].z > bounds[0].z;
}

kaBounds AroundPoint(const kaVec3 &point, float range) {
	return kaBounds(point).Expand(range);
}

const kaVec4 &ContentsColor(int contents) {
	// The first match decides, so contents that are both body and solid come out cyan.
	if (contents & CONTENTS_BODY) {
		return colorCyan;
	}
	if (contents & CONTENTS_TRIGGER) {
		return colorOrange;
	}
	if (contents & CONTENTS_SOLID) {
		return colorGreen;
	}
	return colorMdGrey;
}

}  // namespace

void kaGameLocal::RunDebugInfo() {
	// everything drawn here is drawn around the local player
	kaPlayer *player = static_cast<kaPlayer *>(GetLocalPlayer());
	if (!player || !gameRenderWorld) {
		return;
	}
	const kaVec3 &origin = player->GetPhysics()->GetOrigin();

	if (g_showEntityInfo.GetBool()) {
		const kaMat3 axis = player->viewAngles.ToMat3();
		const kaVec3 up = axis[2] * 5.0f;
		const kaBounds viewBounds = AroundPoint(origin, DEBUG_VIEW_RANGE);
		const kaBounds textBounds = AroundPoint(origin, DEBUG_TEXT_RANGE);
		for (kaEntity *ent = spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
			if (ent == world) {
				continue;
			}
			kaBounds bounds = ent->GetPhysics()->GetAbsBounds();
			if (!viewBounds.IntersectsBounds(bounds)) {
				continue;
			}
			if (!HasVolume(bounds)) {
				// Done after the range test, so the padding does not bring a distant point into
				// view.
				bounds.ExpandSelf(8.0f);
			}
			gameRenderWorld->DebugBounds(ContentsColor(ent->GetPhysics()->GetContents()), bounds);
			if (textBounds.IntersectsBounds(bounds)) {
				const kaVec3 center = bounds.GetCenter();
				gameRenderWorld->DrawText(ent->GetName(), center, DEBUG_TEXT_SCALE, colorWhite, axis, 1);
				gameRenderWorld->DrawText(va("#%d", ent->entityNumber), center + up, DEBUG_TEXT_SCALE, colorWhite,
					axis, 1);
			}
		}
	}

	if (g_showActiveEntities.GetBool()) {
		for (kaEntity *ent = activeEntities.Next(); ent; ent = ent->activeNode.Next()) {
			kaBounds bounds = ent->GetPhysics()->GetBounds();
			if (!HasVolume(bounds)) {
				bounds = AroundPoint(vec3_origin, 8.0f);
			}
			gameRenderWorld->DebugBounds(ent->fl.isDormant ? colorYellow : colorGreen, bounds,
				ent->GetPhysics()->GetOrigin());
		}
	}

	if (g_showTargets.GetBool()) {
		ShowTargets();
	}
	if (g_showTriggers.GetBool()) {
		kaTrigger::DrawDebugInfo();
	}
	if (ai_showPaths.GetBool()) {
		kaPathCorner::DrawDebugInfo();
	}
	if (ai_showCombatNodes.GetBool()) {
		kaCombatNode::DrawDebugInfo();
	}
	if (g_editEntityMode.GetInteger() && editEntities) {
		editEntities->DisplayEntities();
	}

	if (g_showCollisionWorld.GetBool()) {
		collisionModelManager->DrawModel(0, vec3_origin, mat3_identity, origin, 128.0f);
	}
	if (g_showCollisionModels.GetBool()) {
		clip.DrawClipModels(player->GetEyePosition(), g_maxShowDistance.GetFloat(),
			pm_thirdPerson.GetBool() ? nullptr : player);
	}
	if (g_showCollisionTraces.GetBool()) {
		clip.PrintStatistics();
	}
	if (g_showPVS.GetInteger() && pvs.NumAreas()) {
		// 2 treats the portals as open, and other non-zero values use their normal state.
		pvs.DrawPVS(origin, g_showPVS.GetInteger() == 2 ? PVS_ALL_PORTALS_OPEN : PVS_NORMAL);
	}
	if (const kaAAS *aas = GetAAS(aas_test.GetInteger())) {
		aas->Test(origin);
		if (ai_testPredictPath.GetBool()) {
			const float yaw = player->viewAngles.yaw * kaMath::M_DEG2RAD;
			// A flat velocity of 100 units a second along the player's yaw, with pitch left out: a
			// yaw of 90 gives (0, 100, 0).
			const kaVec3 velocity(std::cos(yaw) * 100.0f, std::sin(yaw) * 100.0f, 0.0f);
			predictedPath_s path;
			kaAI::PredictPath(player, aas, origin, velocity, 1000, 100,
				PREDICT_STOP_BLOCKED | PREDICT_STOP_LEDGE | PREDICT_STOP_OBSTACLE, path);
		}
	}
	if (ai_showObstacleAvoidance.GetInteger() == 2) {
		if (const kaAAS *aas = GetAAS(0)) {
			const kaVec3 &start = player->GetPhysics()->GetOrigin();
			obstaclePath_s path;
			// The player stands in for a moving monster that wants to reach a point 200 units
			// ahead of it.
			kaAI::FindPathAroundObstacles(player->GetPhysics(), aas, nullptr, start,
				start + player->viewAxis[0] * 200.0f, path);
		}
	}

	collisionModelManager->DebugOutput(player->GetEyePosition());
}

void kaGameLocal::ShowTargets() {
	kaPlayer *player = static_cast<kaPlayer *>(GetLocalPlayer());
	if (!player || !gameRenderWorld) {
		return;
	}
	const kaMat3 axis = player->viewAngles.ToMat3();
	const kaVec3 up = axis[2] * 5.0f;
	const kaVec3 &origin = player->GetPhysics()->GetOrigin();
	const kaBounds viewBounds = AroundPoint(origin, DEBUG_VIEW_RANGE);
	const kaBounds textBounds = AroundPoint(origin, DEBUG_TEXT_RANGE);

	for (kaEntity *ent = spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		const kaBounds &bounds = ent->GetPhysics()->GetAbsBounds();
		kaBounds totalBounds = bounds;
		for (int i = 0; i < ent->targets.Num(); i++) {
			if (kaEntity *target = ent->targets[i].GetEntity()) {
				// The range test uses the entity's box joined with those of its targets, so an
				// entity far away still shows when one of its targets is near the player.
				totalBounds.AddBounds(target->GetPhysics()->GetAbsBounds());
			}
		}
		if (!viewBounds.IntersectsBounds(totalBounds)) {
			continue;
		}
		// fainter the farther the entity and its targets are
		kaVec3 dir = totalBounds.GetCenter() - origin;
		dir.NormalizeFast();
		// Starts at zero, so if the intersection leaves it alone the drawing has full brightness.
		float dist = 0.0f;
		totalBounds.RayIntersection(origin, dir, dist);
		const float frac = (DEBUG_VIEW_RANGE - dist) / DEBUG_VIEW_RANGE;
		// The range test uses a box whose corners lie farther out than 512 units, so the fraction
		// can fall below zero. At a distance of 128 it is 0.75.
		if (frac < 0.0f) {
			continue;
		}

		gameRenderWorld->DebugBounds((ent->IsHidden() ? colorLtGrey : colorOrange) * frac, bounds);
		const kaVec3 center = bounds.GetCenter();
		if (textBounds.IntersectsBounds(bounds)) {
			const kaVec4 text = colorWhite * frac;
			gameRenderWorld->DrawText(ent->GetName(), center - up, DEBUG_TEXT_SCALE, text, axis, 1);
			gameRenderWorld->DrawText(ent->GetEntityDefName(), center, DEBUG_TEXT_SCALE, text, axis, 1);
			gameRenderWorld->DrawText(va("#%d", ent->entityNumber), center + up, DEBUG_TEXT_SCALE, text, axis, 1);
		}
		for (int i = 0; i < ent->targets.Num(); i++) {
			kaEntity *target = ent->targets[i].GetEntity();
			// A target that no longer resolves to an entity is passed over, here as in the loop
			// above.
			if (!target) {
				continue;
			}
			const kaVec3 &targetOrigin = target->GetPhysics()->GetOrigin();
			gameRenderWorld->DebugArrow(colorYellow * frac, center, targetOrigin, 10);
			gameRenderWorld->DebugBounds(colorGreen * frac, AroundPoint(targetOrigin, 4.0f));
		}
	}
}
