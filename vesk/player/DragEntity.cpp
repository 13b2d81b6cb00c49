// The drag tool (DragEntity.h) and the cursor entity that carries its force.
#include "vesk/player/DragEntity.h"
#include "vesk/Game_local.h"

#include "framework/ContentsFlags.h"
#include "framework/services/RenderWorld.h"
#include "kalib/Color.h"
#include "kalib/Lexer.h"
#include "kalib/bv/Box.h"
#include "vesk/SysCvar.h"
#include "vesk/af/AFEntity.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/physics/Physics_AF.h"
#include "vesk/physics/Physics_Monster.h"
#include "vesk/physics/Physics_RigidBody.h"
#include "vesk/player/Player.h"

namespace {

// Solid, bodies and render models: what the drag tool's ray can grab.
const int DRAG_TRACE_MASK = CONTENTS_SOLID | CONTENTS_BODY | CONTENTS_RENDERMODEL;
// The ray's length in world units; nothing farther from the eye than this can be grabbed.
const float DRAG_REACH = 2048.0f;
const char *const BIND_CONSTRAINT = "bindConstraint ";

// Null stands both for an entity of another type and for one whose articulated figure is not
// active, so callers need just one test before they use bodies and constraints.
kaAFEntity_Base *ActiveRagdoll(kaEntity *ent) {
	if (!ent || !ent->IsType(kaAFEntity_Base::Type)) {
		return nullptr;
	}
	kaAFEntity_Base *af = static_cast<kaAFEntity_Base *>(ent);
	return af->IsActiveAF() ? af : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the cursor

KA_GAME_CLASS_DEFINE(kaCursor3D, kaEntity)
KA_GAME_CLASS_END

void kaCursor3D::Think() {
	// The force is applied only while TH_THINK is set. StartDrag sets it and StopDrag or a
	// released button clears it, so between drags the cursor stays alive without pulling.
	if (thinkFlags & TH_THINK) {
		dragForce.Evaluate(gameLocal.time);
	}
	Present();
}

void kaCursor3D::Present() {
	if (!(thinkFlags & TH_UPDATEVISUALS)) {
		return;
	}
	// The flag is cleared before the render world is tested, so one request gives at most one
	// drawing.
	BecomeInactive(TH_UPDATEVISUALS);
	if (!gameRenderWorld) {
		return;
	}
	const kaVec3 &origin = GetPhysics()->GetOrigin();
	const kaMat3 &axis = GetPhysics()->GetAxis();
	// The yellow arrow marks the cursor itself; the red one runs from there to draggedPosition.
	// Without a dragged joint Update makes the two points equal, and the red arrow has no length.
	gameRenderWorld->DebugArrow(colorYellow, origin - axis[1] * 5.0f + axis[2] * 5.0f, origin, 2);
	gameRenderWorld->DebugArrow(colorRed, origin, draggedPosition, 2);
}

// ---------------------------------------------------------------- the drag tool

kaDragEntity::~kaDragEntity() {
	// StopDrag still calls into the cursor, so it has to come before the delete.
	StopDrag();
	selectedEntity = nullptr;
	delete cursor;
	cursor = nullptr;
}

void kaDragEntity::Clear() {
	draggedEntity = nullptr;
	selectedEntity = nullptr;
	// -1 means no joint. Body id 0 is a real body, so whether a drag is on must be read from
	// draggedEntity and not from the id.
	draggedJoint = -1;
	draggedBodyId = 0;
	grabPointOnBody.Zero();
	grabPointInView.Zero();
	draggedBodyName.Clear();
}

void kaDragEntity::SetSelected(kaEntity *ent) {
	selectedEntity = ent;
	StopDrag();
}

void kaDragEntity::StopDrag() {
	draggedEntity = nullptr;
	if (cursor) {
		cursor->BecomeInactive(TH_THINK);
	}
}

// StartDrag sets both references to the same entity and SetSelected ends the drag, so an entity
// being dragged is also the selected one. Deleting the selection must therefore end the drag too.
void kaDragEntity::DeleteSelected() {
	delete selectedEntity.GetEntity();
	selectedEntity = nullptr;
	StopDrag();
}

void kaDragEntity::StartDrag(kaPlayer *player, const kaVec3 &viewPoint, const kaMat3 &viewAxis) {
	trace_t trace;
	gameLocal.clip.Translation(trace, viewPoint, viewPoint + viewAxis[0] * DRAG_REACH, nullptr, mat3_identity,
		DRAG_TRACE_MASK, player);
	if (trace.fraction >= 1.0f) {
		return;
	}
	kaEntity *ent = gameLocal.entities[trace.contact.entityNum];
	if (!ent) {
		return;
	}
	int id = trace.contact.id;
	if (kaEntity *master = ent->GetBindMaster()) {
		// an entity bound to a joint or a body is dragged by its master there
		id = ent->GetBindJoint() != -1 ? ~int(ent->GetBindJoint()) : ent->GetBindBody();
		if (id == -1) {
			id = 0;
		}
		ent = master;
	}
	int joint = -1;
	kaStr bodyName;
	if (kaAFEntity_Base *af = ActiveRagdoll(ent)) {
		// A negative id holds a joint as its bitwise complement: -6 is joint 5. The joint has to
		// be taken out first, because the next line overwrites id with the number of the body that
		// belongs to it.
		joint = id < 0 ? ~id : -1;
		id = af->BodyForClipModelId(id);
		if (kaAFBody *body = af->GetAFPhysics()->GetBody(id)) {
			bodyName = body->GetName();
		}
	} else if (const kaTypeInfo *world = kaClass::GetClass("kaWorldspawn"); world && ent->IsType(*world)) {
		// The world cannot be dragged. No member has been changed yet, so the earlier selection
		// survives a click on a wall.
		return;
	} else {
		joint = id < 0 ? ~id : -1;
	}
	draggedEntity = ent;
	selectedEntity = ent;
	draggedJoint = joint;
	draggedBodyId = id;
	draggedBodyName = bodyName;

	if (!cursor) {
		cursor = static_cast<kaCursor3D *>(gameLocal.SpawnEntityType(kaCursor3D::Type));
	}
	kaPhysics *physics = ent->GetPhysics();
	// The hit point is kept in view space, and Update turns it back with the current view. A hit
	// 100 units straight ahead is stored as (100, 0, 0) and stays 100 units ahead however the
	// player turns.
	grabPointInView = (trace.endPos - viewPoint) * viewAxis.Transpose();
	// The same point in the body's own space, so that the force keeps pulling at the grabbed spot
	// while the body turns.
	grabPointOnBody = (trace.endPos - physics->GetOrigin(id)) * physics->GetAxis(id).Transpose();

	cursor->dragForce.Init(g_dragDamping.GetFloat());
	cursor->dragForce.SetPhysics(physics, id, grabPointOnBody);
	cursor->Show();
	// Entities with other physics are still grabbed, labelled and selected, but the cursor does
	// not think and so no force pulls them.
	if (physics->IsType(kaPhysics_AF::Type) || physics->IsType(kaPhysics_RigidBody::Type) ||
		physics->IsType(kaPhysics_Monster::Type)) {
		cursor->BecomeActive(TH_THINK);
	}
}

void kaDragEntity::Update(kaPlayer *player) {
	kaVec3 viewPoint;
	kaMat3 viewAxis;
	player->GetViewPos(viewPoint, viewAxis);
	const bool attack = (player->usercmd.buttons & BUTTON_ATTACK) != 0;

	// The ray is cast again in every frame with the button held and nothing grabbed, so sweeping
	// the crosshair onto an object picks it up without a new press.
	if (!draggedEntity.GetEntity() && attack) {
		StartDrag(player, viewPoint, viewAxis);
	}

	if (kaEntity *dragged = draggedEntity.GetEntity()) {
		// Releasing the button ends the drag but leaves selectedEntity, which the selection box
		// and UnbindSelected go on using.
		if (!attack) {
			draggedEntity = nullptr;
			cursor->BecomeInactive(TH_THINK);
			return;
		}
		cursor->SetOrigin(viewPoint + grabPointInView * viewAxis);
		cursor->SetAxis(viewAxis);
		// The force's target is the cursor's position, so the cursor must be moved first.
		cursor->dragForce.SetDragPosition(cursor->GetPhysics()->GetOrigin());

		kaStr label;
		kaAnimator *animator = dragged->GetAnimator();
		if (draggedJoint != -1 && animator && dragged->GetRenderEntity()) {
			const renderEntity_s *re = dragged->GetRenderEntity();
			kaVec3 offset;
			kaMat3 axis;
			animator->GetJointTransform(jointHandle_t(draggedJoint), gameLocal.time, offset, axis);
			// The joint's offset is relative to the model; the render entity's axis and origin
			// take it into the world.
			cursor->draggedPosition = re->origin + offset * re->axis;
			label = va("%s\n%s\n%s, %s", dragged->GetName(), dragged->GetClassname(),
				animator->GetJointName(jointHandle_t(draggedJoint)), draggedBodyName.c_str());
		} else {
			cursor->draggedPosition = cursor->GetPhysics()->GetOrigin();
			label = va("%s\n%s\n%s", dragged->GetName(), dragged->GetClassname(), draggedBodyName.c_str());
		}
		if (gameRenderWorld) {
			gameRenderWorld->DrawText(label.c_str(), cursor->GetPhysics()->GetOrigin(), 0.1f, colorWhite, viewAxis,
				1);
		}
	}

	kaEntity *selected = selectedEntity.GetEntity();
	if (selected && g_dragShowSelection.GetBool() && gameRenderWorld) {
		if (const renderEntity_s *re = selected->GetRenderEntity()) {
			gameRenderWorld->DebugBox(colorYellow, kaBox(re->bounds, re->origin, re->axis));
		}
	}
}

void kaDragEntity::BindSelected() {
	// This works on the ragdoll being dragged, so the button must still be held; UnbindSelected
	// takes the selection instead.
	kaAFEntity_Base *af = ActiveRagdoll(draggedEntity.GetEntity());
	if (!af) {
		return;
	}
	kaAFBody *body = af->GetAFPhysics()->GetBody(draggedBodyId);
	const kaStr bodyName = body ? body->GetName() : kaStr();

	// an earlier binding of the same body goes; the new one takes the number
	// after the highest seen, the removed one's included
	int next = 1;
	const kaKeyValue *kv = af->spawnArgs.MatchPrefix(BIND_CONSTRAINT);
	while (kv) {
		kaStr key = kv->GetKey();
		key.Strip(BIND_CONSTRAINT);
		int n = 0;
		// With bind1 and bind3 present, next ends as 4; a gap is not filled, so no remaining
		// numbered key is overwritten. A key without a number leaves next as it is.
		if (sscanf(key.c_str(), "bind%d", &n) == 1 && n + 1 > next) {
			next = n + 1;
		}
		kaLexer src(kv->GetValue().c_str(), kv->GetValue().Length(), "bindConstraint");
		kaToken kind, bound;
		src.ReadToken(&kind);
		// The second word of the value is the body's name, in the order in which the new
		// constraint is written below.
		src.ReadToken(&bound);
		if (bound.Icmp(bodyName.c_str()) == 0) {
			af->spawnArgs.Delete(kv->GetKey().c_str());
			// The deleted pair cannot serve as the place to go on from, so the search starts over.
			// Reading keys twice does no harm, as next only grows.
			kv = af->spawnArgs.MatchPrefix(BIND_CONSTRAINT);
			continue;
		}
		kv = af->spawnArgs.MatchPrefix(BIND_CONSTRAINT, kv);
	}
	const char *jointName =
		af->GetAnimator() && draggedJoint >= 0 ? af->GetAnimator()->GetJointName(jointHandle_t(draggedJoint)) : "";
	af->spawnArgs.Set(va("%sbind%d", BIND_CONSTRAINT, next), va("ballAndSocket %s %s", bodyName.c_str(), jointName));
	af->spawnArgs.Set("bind", "worldspawn");
	af->Bind(gameLocal.world, true);
}

void kaDragEntity::UnbindSelected() {
	kaAFEntity_Base *af = ActiveRagdoll(selectedEntity.GetEntity());
	if (!af) {
		return;
	}
	af->Unbind();
	// Each pass deletes the pair it found and searches from the start again, until no constraint
	// is left.
	for (const kaKeyValue *kv = af->spawnArgs.MatchPrefix(BIND_CONSTRAINT); kv;
		 kv = af->spawnArgs.MatchPrefix(BIND_CONSTRAINT)) {
		af->spawnArgs.Delete(kv->GetKey().c_str());
	}
	af->spawnArgs.Delete("bind");
	af->spawnArgs.Delete("bindToJoint");
	af->spawnArgs.Delete("bindToBody");
}
