// The game tic: the two time groups and slow motion, the active entities'
// thinks, the event queues, gravity and the tic's result for the session;
// and around it the drawing of a client's view between tics, the menu hooks
// and the field of view for wide screens.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/UsercmdGen.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/sound.h"
#include "kalib/Timer.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "vesk/Game_local.h"
#include "vesk/SmokeParticles.h"
#include "vesk/SysCvar.h"
#include "vesk/entities/Camera.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/Event.h"

namespace {

// Slow motion eases toward this share of real speed.
const float SLOWMO_TARGET_SCALE = 0.25f;
// An eye that moved this far in one tic (a teleport, a respawn) is not
// drawn in between.
const float MAX_INTERPOLATED_MOVE_SQR = 65536.0f;

float SlowmoSpeed(float slowmoMsec) {
	return slowmoMsec / USERCMD_MSEC_PRECISE;
}

}  // namespace

// ---------------------------------------------------------------- the tic grid

int kaGameLocal::TicMsec(int ticNumber, int rate) {
	if (rate <= 0) {
		rate = 60;
	}
	const int64_t n = ticNumber;
	return int((n * 100000) / (int64_t(rate) * 100) - ((n - 1) * 100000) / (int64_t(rate) * 100));
}

// ---------------------------------------------------------------- RunFrame

gameFrameResult_t kaGameLocal::RunFrame(const usercmd_t *clientCmds) {
	gameFrameResult_t ret;
	memset(&ret, 0, sizeof(ret));
	kaEntity *player = GetLocalPlayer();

	ComputeSlowMsec();
	time = slow.time;
	previousTime = slow.previousTime;
	framenum = slow.framenum;
	realClientTime = slow.realClientTime;
	msecPrecise = slowmoMsec;
	msec = int(slowmoMsec);

	if (!isMultiplayer && g_stopTime.GetBool()) {
		// time stands still; the player alone moves
		if (gameRenderWorld) {
			gameRenderWorld->DebugClearLines(time + 1);
		}
		if (clientCmds) {
			memcpy(usercmds, clientCmds, sizeof(usercmd_t) * numClients);
		}
		if (player) {
			player->Think();
		}
	} else {
		do {
			RunTic(player, clientCmds);
			FillFrameResult(ret, player);
			if (sessionCommand.Length()) {
				kaStr::Copynz(ret.sessionCommand, sessionCommand.c_str(), sizeof(ret.sessionCommand));
				break;
			}
			if (skipCinematic && time > cinematicMaxSkipTime) {
				Warning("Exceeded maximum cinematic skip length.  Cinematic may be looping infinitely.");
				skipCinematic = false;
				break;
			}
		} while (skipCinematic && (inCinematic || time < cinematicStopTime));
	}

	ret.syncNextGameFrame = skipCinematic;
	if (skipCinematic) {
		soundSystem->SetMute(false);
		skipCinematic = false;
	}
	RunDebugInfo();
	// the console's debug lines are drawn here once the debug drawing exists
	return ret;
}

void kaGameLocal::RunTic(kaEntity *player, const usercmd_t *clientCmds) {
	framenum++;
	previousTime = time;
	if (slowmoState == 0) {
		msec = TicMsec(framenum, usercmd_hz);
		msecPrecise = USERCMD_MSEC_PRECISE;
	}
	time = previousTime + msec;
	realClientTime = time;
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
	if (clientCmds) {
		memcpy(usercmds, clientCmds, sizeof(usercmds));
	}

	if (smokeParticles) {
		smokeParticles->FreeSmokes();
	}
	// the server's entity network events are processed and the players'
	// merged visibility built here once those exist
	UpdateGravity();
	SortActiveEntityList();

	const bool everyGroup = g_timeEntities.GetFloat() != 0.0f || inCinematic;
	ThinkActiveEntities(0, everyGroup);
	RunTimeGroup2();
	ThinkActiveEntities(1, everyGroup);
	SelectTimeGroup(0);

	RemoveDeactivatedEntities();
	kaEvent::ServiceEvents();
	SelectTimeGroup(1);
	kaEvent::ServiceFastEvents();
	SelectTimeGroup(0);
	RecordTicEye(player);
	// the multiplayer rules run here once they exist
}

void kaGameLocal::ThinkActiveEntities(int timeGroupNumber, bool everyGroup) {
	// each entity thinks once a tic, on its own group's clock
	const bool timed = g_timeEntities.GetFloat() != 0.0f;
	const bool cinematicOnly = inCinematic && g_cinematic.GetBool();
	kaEntity *next;
	for (kaEntity *ent = activeEntities.Next(); ent; ent = next) {
		next = ent->activeNode.Next();
		if (ent->timeGroup != timeGroupNumber) {
			continue;
		}
		if (everyGroup && cinematicOnly && !ent->cinematic) {
			// the entity's physics only takes the time, once physics exists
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
		if (ms >= g_timeEntities.GetFloat()) {
			Printf("%d: entity '%s': %f ms\n", time, ent->GetName(), ms);
		}
	}
}

void kaGameLocal::RunTimeGroup2() {
	// the full-speed group always takes the real tic length
	const int length = TicMsec(fast.framenum + 1, usercmd_hz);
	fast.previousTime = fast.time;
	fast.time += length;
	fast.msec = length;
	fast.framenum++;
	fast.realClientTime = fast.time;
	SelectTimeGroup(1);
}

void kaGameLocal::RemoveDeactivatedEntities() {
	if (!numEntitiesToDeactivate) {
		return;
	}
	kaEntity *next;
	for (kaEntity *ent = activeEntities.Next(); ent; ent = next) {
		next = ent->activeNode.Next();
		if (!ent->thinkFlags) {
			ent->activeNode.Remove();
		}
	}
	numEntitiesToDeactivate = 0;
}

void kaGameLocal::FillFrameResult(gameFrameResult_t &ret, kaEntity *player) const {
	memset(&ret, 0, sizeof(ret));
	if (!isMultiplayer && player) {
		// heart rate, stamina and the combat value come with the player's
		// state; the health is the entity's
		ret.health = player->health;
	}
}

// ---------------------------------------------------------------- slow motion

void kaGameLocal::ComputeSlowMsec() {
	if (quickSlowmoReset) {
		quickSlowmoReset = false;
		if (gameSoundWorld) {
			gameSoundWorld->SetSlowmo(false);
			gameSoundWorld->SetSlowmoSpeed(1.0f);
		}
		slowmoState = 0;
		slowmoMsec = USERCMD_MSEC_PRECISE;
	}

	// the player's power asks for it too, once the player exists
	const bool wanted = g_enableSlowmo.GetBool();
	if (wanted && slowmoState == 0) {
		slowmoState = 1;
		slowmoMsec = msecPrecise;
		if (gameSoundWorld) {
			gameSoundWorld->SetSlowmo(true);
			gameSoundWorld->SetSlowmoSpeed(SlowmoSpeed(slowmoMsec));
		}
	} else if (!wanted && slowmoState == 2) {
		slowmoState = 3;
		// the player's power plays its stop sound here
	}

	static const float target = USERCMD_MSEC_PRECISE * SLOWMO_TARGET_SCALE;
	const float step = g_slowmoStepRate.GetFloat();
	if (slowmoState == 3) {
		const float delta = USERCMD_MSEC_PRECISE - slowmoMsec;
		if (fabsf(delta) < step) {
			slowmoState = 0;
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
	if (!g_gravity.IsModified()) {
		return;
	}
	if (g_gravity.GetFloat() == 0.0f) {
		g_gravity.SetFloat(1.0f);
	}
	gravity.Set(0.0f, 0.0f, -g_gravity.GetFloat());
	// articulated figures take the new gravity here once they exist
	g_gravity.ClearModified();
}

void kaGameLocal::SortActiveEntityList() {
	// team masters and pushers move to the front once entities have physics
	// teams; until then the list keeps its order
	sortTeamMasters = false;
	sortPushers = false;
}

// ---------------------------------------------------------------- drawing

void kaGameLocal::RecordTicEye(kaEntity *player) {
	const renderView_s *view = player ? player->GetRenderView() : nullptr;
	if (!view) {
		ticEyeTic = previousTicEyeTic = -1;
		return;
	}
	previousTicEye = ticEye;
	previousTicEyeTic = ticEyeTic;
	ticEye = view->viewOrigin;
	ticEyeTic = framenum;
}

void kaGameLocal::PresentBetweenTics(renderView_s &view, int viewTime) const {
	// the tic's view is built once; the share of the next tic that has
	// passed is taken when the frame is drawn
	const float f = g_frameInterpolation.GetBool() ? Com_GetTicFraction() : 0.0f;
	renderSystem->SetTicFraction(f);
	if (!g_frameInterpolation.GetBool()) {
		view.time = viewTime;
		return;
	}
	view.time = viewTime - int((1.0f - f) * float(usercmd_msec));
	if (camera) {
		// the camera's path at the time the frame shows
		camera->GetViewParms(&view);
		return;
	}
	if (pm_thirdPerson.GetBool() || g_stopTime.GetBool()) {
		return;
	}
	if (f < 1.0f && ticEyeTic == slow.framenum && previousTicEyeTic == ticEyeTic - 1 &&
		(ticEye - previousTicEye).LengthSqr() < MAX_INTERPOLATED_MOVE_SQR) {
		view.viewOrigin = previousTicEye + f * (ticEye - previousTicEye);
	}
	float yaw = 0.0f, pitch = 0.0f;
	usercmdGen->GetPendingViewDelta(yaw, pitch);
	if (yaw != 0.0f || pitch != 0.0f) {
		kaAngles angles = view.viewAxis.ToAngles();
		angles.yaw += yaw;
		angles.pitch = std::min(89.0f, std::max(-89.0f, angles.pitch + pitch));
		view.viewAxis = angles.ToMat3();
	}
}

bool kaGameLocal::Draw(int clientNum) {
	if (isMultiplayer) {
		// the multiplayer rules draw, once they exist
		return false;
	}
	if (clientNum < 0 || clientNum >= MAX_CLIENTS || !entities[clientNum]) {
		return false;
	}
	kaEntity *ent = entities[clientNum];
	const renderView_s *tic = ent->GetRenderView();
	if (tic && gameRenderWorld) {
		renderView_s view = *tic;
		// the eyes of the last tics are the local player's
		if (clientNum == localClientNum) {
			PresentBetweenTics(view, tic->time);
		}
		// the player's HUD is drawn over it once the player view exists
		gameRenderWorld->RenderScene(&view);
	}
	return true;
}

escReply_t kaGameLocal::HandleESC(kaUserInterface **gui) {
	if (isMultiplayer) {
		*gui = StartMenu();
		return ESC_GUI;
	}
	// the player takes the key (a cinematic skip, closing the PDA) once it exists
	return ESC_MAIN;
}

kaUserInterface *kaGameLocal::StartMenu() {
	// the multiplayer menu comes with the multiplayer rules
	return nullptr;
}

const char *kaGameLocal::HandleGuiCommands(const char *) {
	// the multiplayer rules answer, once they exist
	return nullptr;
}

void kaGameLocal::HandleMainMenuCommands(const char *, kaUserInterface *) {}

// ---------------------------------------------------------------- field of view

void kaGameLocal::CalcFov(float baseFov, float &fovX, float &fovY) const {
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
		if (width < 1 || height < 1) {
			fovX = baseFov;
			return;
		}
		ratioX = float(width);
		ratioY = float(height);
		break;
	}
	}
	fovX = atan2f(ratioX, ratioY / tanf(fovY / 360.0f * kaMath::PI)) * 360.0f / kaMath::PI;
	if (fovX < baseFov) {
		// narrower than 4:3: the horizontal angle stays and the vertical one grows
		fovX = baseFov;
		fovY = atan2f(ratioY, ratioX / x) * 360.0f / kaMath::PI;
	}
}

// ---------------------------------------------------------------- debug drawing

void kaGameLocal::RunDebugInfo() {
	// everything drawn here is drawn around the local player
	if (!GetLocalPlayer()) {
		return;
	}
	if (g_showTargets.GetBool()) {
		ShowTargets();
	}
	// the entity bounds, triggers, paths, clip models, visibility and
	// navigation tests are drawn here once entities have bounds and physics
}

void kaGameLocal::ShowTargets() {
	// the targets are drawn once entities have bounds
}
