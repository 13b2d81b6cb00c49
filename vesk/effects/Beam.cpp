// Beams.
#include "vesk/effects/Beam.h"
#include "vesk/Game_local.h"

#include "kalib/BitMsg.h"
#include "vesk/gamesys/SaveGame.h"

namespace {

// the end point in world space, then the width
const int SHADERPARM_BEAM_END_X = 8;
// Parms 8, 9 and 10 hold the end point's x, y and z, so the width comes right after them.
const int SHADERPARM_BEAM_WIDTH = 11;

}  // namespace

KA_GAME_CLASS_DEFINE(kaBeam, kaEntity)
	KA_GAME_EVENT(EV_PostSpawn, kaBeam::Event_MatchTarget)
	KA_GAME_EVENT(EV_Activate, kaBeam::Event_Activate)
KA_GAME_CLASS_END

void kaBeam::Spawn() {
	float width = 0.0f;
	if (spawnArgs.GetFloat("width", "0", width)) {
		renderEntity.shaderParms[SHADERPARM_BEAM_WIDTH] = width;
	}
	SetModel("_BEAM");
	Hide();
	// Matching waits for an event because it needs the targets list and the other beam, not just
	// this entity. The beam stays hidden until then.
	PostEventMS(&EV_PostSpawn, 0);
}

// The links are stored as spawn ids, target first and then master; Restore must read them in that
// order.
void kaBeam::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(target.GetSpawnId());
	savefile->WriteInt(master.GetSpawnId());
}

void kaBeam::Restore(kaRestoreGame *savefile) {
	int id = 0;
	savefile->ReadInt(id);
	target.SetSpawnId(id);
	savefile->ReadInt(id);
	master.SetSpawnId(id);
}

kaVec3 kaBeam::GetBeamEnd() const {
	const float *end = &renderEntity.shaderParms[SHADERPARM_BEAM_END_X];
	return kaVec3(end[0], end[1], end[2]);
}

// Called every frame by a moving or resting target, so visuals are updated only when the point has
// changed.
void kaBeam::SetBeamTarget(const kaVec3 &point) {
	if (GetBeamEnd() != point) {
		renderEntity.shaderParms[SHADERPARM_BEAM_END_X] = point.x;
		renderEntity.shaderParms[SHADERPARM_BEAM_END_X + 1] = point.y;
		renderEntity.shaderParms[SHADERPARM_BEAM_END_X + 2] = point.z;
		UpdateVisuals();
	}
}

void kaBeam::Think() {
	if (!IsHidden() && !target.GetEntity()) {
		// the far end is gone
		Hide();
	}
	RunPhysics();
	// The far end does the pushing: if A targets B, then A is B's master, and B's Think writes B's
	// origin into A as A's end point.
	if (kaBeam *m = master.GetEntity()) {
		m->SetBeamTarget(GetPhysics()->GetOrigin());
	}
	Present();
}

void kaBeam::Show() {
	kaEntity::Show();
	// The end point is refreshed at once, so the beam does not appear with an old end before its
	// target next thinks.
	if (const kaBeam *t = target.GetEntity()) {
		SetBeamTarget(t->GetPhysics()->GetOrigin());
	}
}

void kaBeam::Event_MatchTarget() {
	// A beam without targets is the last of its chain: it only serves as an end point and stays
	// hidden.
	if (!targets.Num()) {
		return;
	}
	kaBeam *next = nullptr;
	// The first target that is a kaBeam wins; other targets are passed over.
	for (int i = 0; i < targets.Num() && !next; i++) {
		kaEntity *ent = targets[i].GetEntity();
		if (ent && ent->IsType(kaBeam::Type)) {
			next = static_cast<kaBeam *>(ent);
		}
	}
	if (!next) {
		gameLocal.Error("Could not find valid beam target for '%s'", name.c_str());
	}
	target = next;
	// Links both ways, as Think needs the back link to report movement. A beam has one master, so
	// if two beams target it, the later link replaces the earlier.
	next->SetMaster(this);
	if (!spawnArgs.GetBool("start_off")) {
		Show();
	}
}

void kaBeam::Event_Activate(kaEntity *) {
	if (IsHidden()) {
		Show();
	} else {
		Hide();
	}
}

// ReadFromSnapshot must read the same fields in the same order: physics, bind, colour, then the
// three end coordinates.
void kaBeam::WriteToSnapshot(kaBitMsgDelta &msg) const {
	GetPhysics()->WriteToSnapshot(msg);
	WriteBindToSnapshot(msg);
	WriteColorToSnapshot(msg);
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(renderEntity.shaderParms[SHADERPARM_BEAM_END_X + i]);
	}
}

void kaBeam::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	GetPhysics()->ReadFromSnapshot(msg);
	ReadBindFromSnapshot(msg);
	ReadColorFromSnapshot(msg);
	for (int i = 0; i < 3; i++) {
		renderEntity.shaderParms[SHADERPARM_BEAM_END_X + i] = msg.ReadFloat();
	}
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}
