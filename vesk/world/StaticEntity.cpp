// Static models.
#include "vesk/world/StaticEntity.h"
#include "vesk/Game_local.h"

#include "framework/services/GameEdit.h"
#include "framework/services/UserInterface.h"
#include "kalib/BitMsg.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Player.h"
#include "vesk/world/WorldSpawn.h"

namespace {

// Drives a model that stays where the map put it. Spawn settles its collision and starting state
// and turns thinking on for running GUIs, while Fade turns it on for a colour blend; Think serves
// both. A trigger flips the shader parameters and, for entities with a "hide" key, the visibility.
// Hide and Show change collision along with visibility, so a hidden model does not block, and the
// snapshot methods go through them when the hidden state changes on a client.
const int SHADERPARM_TIMEOFFSET = 4;
const int SHADERPARM_DIVERSITY = 5;
const int SHADERPARM_MODE = 7;
const int EDITOR_PARTICLE = 0x200;

}  // namespace

KA_GAME_CLASS_DEFINE(kaStaticEntity, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaStaticEntity::Event_Activate)
KA_GAME_CLASS_END

void kaStaticEntity::Spawn() {
	// merged into the world's geometry by the map compiler: only the entity
	// is left, out of sight
	if (spawnArgs.GetBool("inline") || gameLocal.world->spawnArgs.GetBool("inlineAllStatics")) {
		// Hide also clears the contents, so the entity neither shows nor blocks. The remaining
		// fields keep their defaults.
		Hide();
		return;
	}
	const bool solid = spawnArgs.GetBool("solid");
	const bool hidden = spawnArgs.GetBool("hide");
	// A solid model that starts hidden gets no contents yet; Show sets them when it appears.
	GetPhysics()->SetContents(solid && !hidden ? CONTENTS_SOLID : 0);

	spawnTime = gameLocal.time;
	active = false;
	const kaStr model = spawnArgs.GetString("model");
	// Find returns a negative value when the text is absent, so 0 or more means a particle model.
	if (model.Find(".prt") >= 0) {
		// particle systems in one map should not all puff in step
		renderEntity.shaderParms[SHADERPARM_TIMEOFFSET] = static_cast<float>(gameLocal.random.RandomInt(32767));
	}
	fadeFrom = kaVec4(1.0f, 1.0f, 1.0f, 1.0f);
	fadeTo = fadeFrom;
	fadeStart = 0;
	fadeEnd = 0;
	runGui = spawnArgs.GetBool("runGui");
	if (runGui) {
		BecomeActive(TH_THINK);
	}
}

void kaStaticEntity::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(spawnTime);
	savefile->WriteBool(active);
	savefile->WriteVec4(fadeFrom);
	savefile->WriteVec4(fadeTo);
	savefile->WriteInt(fadeStart);
	savefile->WriteInt(fadeEnd);
	savefile->WriteBool(runGui);
}

void kaStaticEntity::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(spawnTime);
	savefile->ReadBool(active);
	savefile->ReadVec4(fadeFrom);
	savefile->ReadVec4(fadeTo);
	savefile->ReadInt(fadeStart);
	savefile->ReadInt(fadeEnd);
	savefile->ReadBool(runGui);
}

void kaStaticEntity::ShowEditingDialog() {
	common->InitTool(EDITOR_PARTICLE, &spawnArgs);
}

void kaStaticEntity::Think() {
	kaEntity::Think();
	if (!(thinkFlags & TH_THINK)) {
		return;
	}
	const kaPlayer *player = static_cast<const kaPlayer *>(gameLocal.GetLocalPlayer());
	// The GUIs are not advanced while the local player has the PDA open, nor where there is no
	// local player.
	if (runGui && renderEntity.guis[0] && player && !player->pdaOpen) {
		for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
			if (renderEntity.guis[i]) {
				renderEntity.guis[i]->StateChanged(gameLocal.time, true);
			}
		}
	}
	// A fadeEnd of 0 means no fade is running.
	if (fadeEnd > 0) {
		kaVec4 color;
		if (gameLocal.time < fadeEnd) {
			// A fade from 1000 to 3000 is a quarter done at 1500. Reaching this branch means
			// fadeEnd lies after fadeStart, so the divisor is positive.
			color.Lerp(fadeFrom, fadeTo, static_cast<float>(gameLocal.time - fadeStart) /
											 static_cast<float>(fadeEnd - fadeStart));
		} else {
			color = fadeTo;
			fadeEnd = 0;
			BecomeInactive(TH_THINK);
		}
		SetColor(color);
	}
}

void kaStaticEntity::Fade(const kaVec4 &color, float seconds) {
	// Starting from the current colour lets a new fade take over from an unfinished one without a
	// jump.
	GetColor(fadeFrom);
	fadeTo = color;
	fadeStart = gameLocal.time;
	// With 0 seconds the end is already reached, so the next Think sets the final colour directly.
	fadeEnd = gameLocal.time + static_cast<int>(seconds * 1000.0f);
	BecomeActive(TH_THINK);
}

void kaStaticEntity::Hide() {
	kaEntity::Hide();
	GetPhysics()->SetContents(0);
}

void kaStaticEntity::Show() {
	kaEntity::Show();
	if (spawnArgs.GetBool("solid")) {
		GetPhysics()->SetContents(CONTENTS_SOLID);
	}
}

void kaStaticEntity::Event_Activate(kaEntity *) {
	spawnTime = gameLocal.time;
	active = !active;
	// Only the presence of the key counts here: "hide" set to "0" still makes triggers toggle
	// visibility.
	if (spawnArgs.FindKey("hide")) {
		if (IsHidden()) {
			Show();
		} else {
			Hide();
		}
	}
	renderEntity.shaderParms[SHADERPARM_DIVERSITY] = active ? 1.0f : 0.0f;
	// An activation at 5000 ms stores -5, which makes the material's time count from the
	// activation.
	renderEntity.shaderParms[SHADERPARM_TIMEOFFSET] = -kaMath::M_MS2SEC * static_cast<float>(spawnTime);
	float &mode = renderEntity.shaderParms[SHADERPARM_MODE];
	// Any value other than 0 goes back to 0, so repeated triggers alternate between two states.
	mode = mode == 0.0f ? 1.0f : 0.0f;
	BecomeActive(TH_UPDATEVISUALS);
}

// ReadFromSnapshot must take the same parts in the same order, ending with the one hidden bit.
void kaStaticEntity::WriteToSnapshot(kaBitMsgDelta &msg) const {
	GetPhysics()->WriteToSnapshot(msg);
	WriteBindToSnapshot(msg);
	WriteColorToSnapshot(msg);
	WriteGUIToSnapshot(msg);
	msg.WriteBits(IsHidden() ? 1 : 0, 1);
}

void kaStaticEntity::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	GetPhysics()->ReadFromSnapshot(msg);
	ReadBindFromSnapshot(msg);
	ReadColorFromSnapshot(msg);
	ReadGUIFromSnapshot(msg);
	const bool hidden = msg.ReadBits(1) == 1;
	// Hide and Show run only on a change, so a repeated snapshot does not reset the collision
	// contents.
	if (hidden != IsHidden()) {
		if (hidden) {
			Hide();
		} else {
			Show();
		}
	}
	if (msg.HasChanged()) {
		UpdateVisuals();
	}
}
