// The developer's drag tool inside the running game, which the player
// carries in place of its weapon under g_dragEntity: the local player grabs
// a physics object, ragdoll body or animated joint under the crosshair and
// pulls it around, remembering the last one grabbed as the selection the
// editing commands act on.
#pragma once

#include "kalib/Str.h"
#include "kalib/math/Vector.h"
#include "vesk/EntitySlots.h"
#include "vesk/entities/Entity.h"
#include "vesk/physics/Force_Drag.h"

class kaPlayer;

// The invisible entity that carries the drag force and draws the grab's
// arrows.
class kaCursor3D : public kaEntity {
public:
	KA_GAME_CLASS(kaCursor3D);

	void Think() override;
	void Present() override;

	kaForce_Drag dragForce;
	kaVec3 draggedPosition = kaVec3(0.0f, 0.0f, 0.0f);  // where the red arrow points
};

// The drag tool, one per player (not a game object).
class kaDragEntity {
public:
	kaDragEntity() = default;
	~kaDragEntity();
	kaDragEntity(const kaDragEntity &) = delete;
	kaDragEntity &operator=(const kaDragEntity &) = delete;

	// Both references cleared; the cursor is kept.
	void Clear();
	// The tool's frame while g_dragEntity is set: a grab under the crosshair
	// while the fire button is held, its pull, label and selection box.
	void Update(kaPlayer *player);
	void SetSelected(kaEntity *ent);
	kaEntity *GetSelected() const { return selectedEntity.GetEntity(); }
	void StopDrag();
	void DeleteSelected();
	// Binds the ragdoll being dragged to the world at the dragged body.
	void BindSelected();
	// Frees the selected ragdoll from its world bindings.
	void UnbindSelected();

	kaEntity *GetDragged() const { return draggedEntity.GetEntity(); }
	int DraggedJoint() const { return draggedJoint; }
	int DraggedBodyId() const { return draggedBodyId; }
	const kaStr &DraggedBodyName() const { return draggedBodyName; }

private:
	// Starts a drag of what the view's ray meets, when anything draggable.
	void StartDrag(kaPlayer *player, const kaVec3 &viewPoint, const kaMat3 &viewAxis);

	kaEntityPtr<kaEntity> draggedEntity;
	int draggedJoint = -1;
	int draggedBodyId = 0;
	kaVec3 grabPointOnBody = kaVec3(0.0f, 0.0f, 0.0f);
	kaVec3 grabPointInView = kaVec3(0.0f, 0.0f, 0.0f);
	kaStr draggedBodyName;
	kaCursor3D *cursor = nullptr;
	kaEntityPtr<kaEntity> selectedEntity;
};
