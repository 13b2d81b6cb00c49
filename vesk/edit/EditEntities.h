// The developer's entity-edit mode inside the running game, which marks the
// entities of one chosen class and lets the player pick one; the drag tool
// the player carries is vesk/player/DragEntity.h.
#pragma once

#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/math/Vector.h"
#include "vesk/EntitySlots.h"
#include "vesk/entities/Entity.h"

// One class the edit mode can pick, with the spawn key that labels it.
struct selectedTypeInfo_s {
	const kaTypeInfo *typeInfo;
	kaStr textKey;
};

// The selection and display of the edit mode, one per game.
class kaEditEntities {
public:
	kaEditEntities();

	// A pick along the ray; true when the edit mode took the click (the
	// caller then does not fire).
	bool SelectEntity(const kaVec3 &start, const kaVec3 &dir, const kaEntity *skip);
	void AddSelectedEntity(kaEntity *ent);
	// Off the list only; the entity's flag is left (it is leaving the game).
	void RemoveSelectedEntity(kaEntity *ent);
	void ClearSelectedEntities();
	// Whether the entity's own class is one the mode picks, its colour and
	// label key.
	bool EntityIsSelectable(kaEntity *ent, kaVec4 *color = nullptr, kaStr *text = nullptr) const;
	// The mode's marks around the local player, each frame the mode is on.
	void DisplayEntities();

	const kaList<kaEntity *> &SelectedEntities() const { return selectedEntities; }

private:
	// The classes of the current g_editEntityMode; false outside 1 to 7.
	bool ReadSelectableClasses();
	void DrawEntity(kaEntity *ent, const kaVec4 &color, const kaStr &textKey, const kaVec3 &playerOrigin,
		const kaMat3 &viewAxis);

	int nextSelectTime = 0;
	kaList<selectedTypeInfo_s> selectableClasses;
	kaList<kaEntity *> selectedEntities;
};
