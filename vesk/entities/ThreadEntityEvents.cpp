// The system events of the script language that act on entities: triggers
// and signals, copying an entity's spawn arguments, the cinematic camera,
// world traces and debug text that faces the player's view. They are
// kaThread's, in its event table (vesk/script/ThreadEvents.cpp), and here
// because they need the entity classes, which sit above the scripts.
#include "vesk/Game_local.h"
#include "vesk/script/Thread.h"

#include "framework/services/RenderWorld.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/math/Math.h"
#include "vesk/entities/Camera.h"
#include "vesk/entities/Entity.h"
#include "vesk/physics/Clip.h"
#include "vesk/script/ScriptTypes.h"

void kaThread::Event_Trigger(kaEntity *ent) {
	if (ent) {
		ent->Signal(SIG_TRIGGER);
		ent->ProcessEvent(&EV_Activate, gameLocal.GetLocalPlayer());
		ent->TriggerGuis();
	}
}

void kaThread::Event_CopySpawnArgs(kaEntity *ent) {
	spawnArgs.Copy(ent->spawnArgs);
}

void kaThread::Event_OnSignal(int signal, kaEntity *ent, const char *func) {
	if (!ent) {
		Error("Entity not found");
	}
	if (signal < 0 || signal >= NUM_SIGNALS) {
		Error("Signal out of range");
	}
	const function_t *function = gameLocal.program.FindFunction(func);
	if (!function) {
		Error("Function '%s' not found", func);
	}
	ent->SetSignal(signalNum_t(signal), this, function);
}

void kaThread::Event_ClearSignalThread(int signal, kaEntity *ent) {
	if (!ent) {
		Error("Entity not found");
	}
	if (signal < 0 || signal >= NUM_SIGNALS) {
		Error("Signal out of range");
	}
	ent->ClearSignalThread(signalNum_t(signal), this);
}

void kaThread::Event_SetCamera(kaEntity *ent) {
	if (!ent) {
		Error("Entity not found");
	}
	if (!ent->IsType(kaCamera::Type)) {
		Error("Entity is not a camera");
	}
	gameLocal.SetCamera(static_cast<kaCamera *>(ent));
}

void kaThread::Event_Trace(const kaVec3 &start, const kaVec3 &end, const kaVec3 &mins, const kaVec3 &maxs,
	int contentsMask, kaEntity *passEntity) {
	if (mins == vec3_origin && maxs == vec3_origin) {
		gameLocal.clip.Translation(trace, start, end, nullptr, mat3_identity, contentsMask, passEntity);
	} else {
		kaTraceModel trm;
		trm.SetupBox(kaBounds(mins, maxs));
		const kaClipModel box(trm);
		gameLocal.clip.Translation(trace, start, end, &box, mat3_identity, contentsMask, passEntity);
	}
	ReturnFloat(trace.fraction);
}

void kaThread::Event_TracePoint(const kaVec3 &start, const kaVec3 &end, int contentsMask, kaEntity *passEntity) {
	gameLocal.clip.Translation(trace, start, end, nullptr, mat3_identity, contentsMask, passEntity);
	ReturnFloat(trace.fraction);
}

void kaThread::Event_DrawText(const char *text, const kaVec3 &origin, float scale, const kaVec3 &color, int align,
	float lifetime) {
	if (!gameRenderWorld) {
		return;
	}
	// facing the local player's view; without one the text faces along +x
	kaMat3 axis = mat3_identity;
	if (kaEntity *player = gameLocal.GetLocalPlayer()) {
		if (const renderView_s *view = player->GetRenderView()) {
			axis = view->viewAxis;
		}
	}
	gameRenderWorld->DrawText(text, origin, scale, kaVec4(color.x, color.y, color.z, 0.0f), axis, align,
		ScriptFloatToInt(lifetime * kaMath::M_SEC2MS), false);
}
