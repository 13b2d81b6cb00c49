/*
 * Runs the developer's entity-edit mode, from the class list to the marks and the pick. Each call
 * of DisplayEntities rebuilds the class list from g_editEntityMode and draws a box for each nearby
 * entity whose class is on it. SelectEntity traces against that same list without rebuilding it,
 * so a pick finds nothing until DisplayEntities has run with a valid mode. The selection is held
 * twice, as a list here and as fl.selected on the entity, and the drawing code reads only the
 * flag.
 */
#include "vesk/edit/EditEntities.h"
#include "vesk/Game_local.h"

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/sound.h"
#include "kalib/Color.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/af/AFEntity.h"
#include "vesk/ai/AI.h"
#include "vesk/entities/Light.h"
#include "vesk/player/Player.h"
#include "vesk/world/Emitter.h"
#include "vesk/world/Speaker.h"

namespace {

const float PICK_REACH = 4096.0f;
const int PICK_INTERVAL_MSEC = 300;

}  // namespace

// ---------------------------------------------------------------- the edit mode

kaEditEntities::kaEditEntities() {
	selectableClasses.SetGranularity(16);
	selectedEntities.SetGranularity(16);
}

// Rebuilds the list from scratch on each call, so a changed g_editEntityMode takes effect at the
// next display. An invalid mode leaves it empty, which also makes SelectEntity refuse picks.
bool kaEditEntities::ReadSelectableClasses() {
	selectableClasses.Clear();
	// The key is the spawn argument whose value DrawEntity prints over the entity; it plays no
	// part in matching.
	auto add = [this](const kaTypeInfo &type, const char *key) { selectableClasses.Append({&type, key}); };
	switch (g_editEntityMode.GetInteger()) {
	case 1: add(kaLight::Type, "texture"); break;
	case 2:
		add(kaSound::Type, "s_shader");
		add(kaLight::Type, "texture");
		break;
	case 3: add(kaAFEntity_Base::Type, "articulatedFigure"); break;
	case 4: add(kaFuncEmitter::Type, "model"); break;
	case 5: add(kaAI::Type, "name"); break;
	case 6: add(kaEntity::Type, "name"); break;
	case 7: add(kaEntity::Type, "model"); break;
	default: return false;
	}
	return true;
}

// The classes are tried in list order and the first one to yield a hit wins. In mode 2, a speaker
// on the ray is therefore taken before a light, even if the light is nearer.
bool kaEditEntities::SelectEntity(const kaVec3 &start, const kaVec3 &dir, const kaEntity *skip) {
	if (g_editEntityMode.GetInteger() == 0 || selectableClasses.Num() == 0) {
		return false;
	}
	if (gameLocal.time < nextSelectTime) {
		// the click is swallowed: one pick a while
		return true;
	}
	// Set before the trace, so a miss also starts the wait. After a try at time 1000, clicks
	// before 1300 return true without tracing.
	nextSelectTime = gameLocal.time + PICK_INTERVAL_MSEC;

	const kaVec3 end = start + dir * PICK_REACH;
	kaEntity *found = nullptr;
	for (int i = 0; i < selectableClasses.Num() && !found; i++) {
		found = gameLocal.FindTraceEntity(start, end, *selectableClasses[i].typeInfo, skip);
	}
	if (!found) {
		return false;
	}
	// From here on the old selection is gone, even if the found entity is then turned down because
	// its exact class is not on the list.
	ClearSelectedEntities();
	if (!EntityIsSelectable(found)) {
		return false;
	}
	AddSelectedEntity(found);
	gameLocal.Printf("entity #%d: %s '%s'\n", found->entityNumber, found->GetClassname(), found->GetName());
	found->ShowEditingDialog();
	return true;
}

void kaEditEntities::AddSelectedEntity(kaEntity *ent) {
	// Flag and list are set together; AddUnique keeps an entity selected twice from being listed
	// twice.
	ent->fl.selected = true;
	selectedEntities.AddUnique(ent);
}

void kaEditEntities::RemoveSelectedEntity(kaEntity *ent) {
	selectedEntities.Remove(ent);
}

void kaEditEntities::ClearSelectedEntities() {
	// The flags must be cleared through the list before the list itself is emptied.
	for (int i = 0; i < selectedEntities.Num(); i++) {
		selectedEntities[i]->fl.selected = false;
	}
	selectedEntities.Clear();
}

bool kaEditEntities::EntityIsSelectable(kaEntity *ent, kaVec4 *color, kaStr *text) const {
	for (int i = 0; i < selectableClasses.Num(); i++) {
		// Compares for the exact class, so an entity of a derived class does not match its base's
		// entry. DrawEntity relies on this for its casts.
		if (ent->GetType() != selectableClasses[i].typeInfo) {
			continue;
		}
		if (text) {
			*text = selectableClasses[i].textKey;
		}
		if (color) {
			*color = ent->fl.selected ? colorRed : i == 2 ? colorBlue : i == 1 ? colorYellow : colorGreen;
		}
		return true;
	}
	return false;
}

void kaEditEntities::DisplayEntities() {
	kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	if (!player || !ReadSelectableClasses()) {
		return;
	}
	const kaVec3 origin = player->GetPhysics()->GetOrigin();
	const kaMat3 viewAxis = player->viewAngles.ToMat3();
	for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		kaVec4 color;
		kaStr textKey;
		if (EntityIsSelectable(ent, &color, &textKey)) {
			DrawEntity(ent, color, textKey, origin, viewAxis);
		}
	}
}

void kaEditEntities::DrawEntity(kaEntity *ent, const kaVec4 &color0, const kaStr &textKey,
	const kaVec3 &playerOrigin, const kaMat3 &viewAxis) {
	kaVec4 color = color0;
	bool arrows = false;
	if (ent->GetType() == &kaAFEntity_Base::Type && !static_cast<kaAFEntity_Base *>(ent)->IsActiveAF()) {
		return;
	}
	if (ent->GetType() == &kaSound::Type) {
		arrows = ent->fl.selected;
		const kaSoundShader *shader = declManager->FindSound(ent->spawnArgs.GetString(textKey.c_str()));
		// A speaker whose sound is missing its real data is marked in magenta, which overrides
		// even the red of a selected one.
		if (shader && (shader->HasDefaultSound() || shader->GetState() == DS_DEFAULTED)) {
			color.Set(1.0f, 0.0f, 1.0f, 1.0f);
		}
	} else if (ent->GetType() == &kaFuncEmitter::Type) {
		arrows = ent->fl.selected;
	}
	if (!gameRenderWorld) {
		return;
	}
	const kaVec3 o = ent->GetPhysics()->GetOrigin();
	const kaVec3 d = o - playerOrigin;
	// Tests each axis on its own, so the range is a cube around the player and not a sphere. An
	// offset of (500, 500, 0) passes the 512 test although it is about 707 units away.
	const auto within = [&d](float range) {
		return fabsf(d.x) <= range && fabsf(d.y) <= range && fabsf(d.z) <= range;
	};
	if (!within(512.0f)) {
		return;
	}
	gameRenderWorld->DebugBounds(color, kaBounds(o - kaVec3(8, 8, 8), o + kaVec3(8, 8, 8)));
	if (arrows) {
		static const char *const labels[3][2] = {{"x+", "x-"}, {"y+", "y-"}, {"z+", "z-"}};
		const kaVec4 *const axisColors[3] = {&colorWhite, &colorGreen, &colorBlue};
		for (int axis = 0; axis < 3; axis++) {
			for (int side = 0; side < 2; side++) {
				kaVec3 step(0, 0, 0);
				// Side 0 points along the positive axis and side 1 along the negative, matching
				// the order of the labels. The label sits at 24 units, just past the arrow's tip
				// at 20.
				step[axis] = side ? -1.0f : 1.0f;
				gameRenderWorld->DebugArrow(*axisColors[axis], o, o + step * 20.0f, 2);
				gameRenderWorld->DrawText(labels[axis][side], o + step * 24.0f, 0.15f, colorWhite, viewAxis, 1);
			}
		}
	}
	// Labels need the closer range of 128 units, so a distant group shows only its boxes.
	if (textKey.Length() && within(128.0f)) {
		gameRenderWorld->DrawText(ent->spawnArgs.GetString(textKey.c_str()), o + kaVec3(0, 0, 12), 0.25f,
			colorWhite, viewAxis, 1);
	}
}
