// The entity's render presence: the render entity read from the spawn
// arguments, models, skins, colours, shader parameters and GUIs, the render
// entity following the physics and reaching the render world at most once a
// tic, the joint callback, overlays, the cached PVS areas, the view offered
// to other entities and the camera target.
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "framework/services/UserInterface.h"
#include "kalib/math/Math.h"
#include "renderer/models/Model.h"
#include "vesk/Game_local.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/entities/Entity.h"
#include "vesk/pvs/Pvs.h"

namespace {

// The most areas the PVS reports for an entity's bounds before the entity
// counts only the areas around its origin.
const int MAX_TOUCHED_AREAS = 32;

// Feeds FindGui when the spawn arguments are read; a null dictionary counts as having no parms.
bool HasGuiParms(const kaDict *args) {
	return args && args->MatchPrefix("gui_parm") != nullptr;
}

}  // namespace

void ParseSpawnArgsToRenderEntity(const kaDict *args, renderEntity_s *renderEntity) {
	// The zeroes matter below: hModel, skin, customMaterial and the GUI slots stay null unless a
	// key sets them, and the fallback to FindModel tests hModel for null.
	memset(renderEntity, 0, sizeof(*renderEntity));

	const kaDeclModelDef *modelDef = nullptr;
	const char *temp = args->GetString("model");
	if (temp[0]) {
		// The name is tried as a model def first. If there is no such def, or the def has no model
		// handle, the same name is looked up as a plain model.
		modelDef = static_cast<const kaDeclModelDef *>(declManager->FindType(DECL_MODELDEF, temp, false));
		if (modelDef) {
			renderEntity->hModel = modelDef->ModelHandle();
		}
		if (!renderEntity->hModel) {
			renderEntity->hModel = renderModelManager->FindModel(temp);
		}
	}
	if (renderEntity->hModel) {
		renderEntity->bounds = renderEntity->hModel->Bounds(renderEntity);
	} else {
		renderEntity->bounds.Zero();
	}

	temp = args->GetString("skin");
	if (temp[0]) {
		// An explicit skin key wins over the default skin of the model def; a plain model without
		// the key keeps a null skin.
		renderEntity->skin = declManager->FindSkin(temp);
	} else if (modelDef) {
		renderEntity->skin = modelDef->GetDefaultSkin();
	}

	temp = args->GetString("shader");
	if (temp[0]) {
		renderEntity->customMaterial = declManager->FindMaterial(temp);
	}

	args->GetVector("origin", "0 0 0", renderEntity->origin);
	// A rotation matrix takes precedence. The single angle is consulted when GetMatrix returns
	// false, and an angle of 0 gives the identity axis.
	if (!args->GetMatrix("rotation", "1 0 0 0 1 0 0 0 1", renderEntity->axis)) {
		const float angle = args->GetFloat("angle");
		if (angle != 0.0f) {
			renderEntity->axis = kaAngles(0.0f, angle, 0.0f).ToMat3();
		} else {
			renderEntity->axis.Identity();
		}
	}

	renderEntity->soundEmitter = nullptr;

	kaVec3 color;
	args->GetVector("_color", "1 1 1", color);
	// Parms 0 to 2 carry the colour, parm 3 defaults to 1 and the rest to 0. Keys such as
	// "shaderParm0" are not read here, since the loop starts at 4.
	renderEntity->shaderParms[0] = color[0];
	renderEntity->shaderParms[1] = color[1];
	renderEntity->shaderParms[2] = color[2];
	renderEntity->shaderParms[3] = args->GetFloat("shaderParm3", "1");
	for (int i = 4; i < MAX_ENTITY_SHADER_PARMS; i++) {
		renderEntity->shaderParms[i] = args->GetFloat(kaStr::Format("shaderParm%d", i).c_str(), "0");
	}

	renderEntity->noDynamicInteractions = args->GetBool("noDynamicInteractions", "0");
	renderEntity->noShadow = args->GetBool("noshadows", "0");
	renderEntity->noSelfShadow = args->GetBool("noselfshadows", "0");

	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		// Slot 0 reads "gui", slot 1 reads "gui2" and slot 2 reads "gui3", so "gui1" is not a key
		// here.
		temp = args->GetString(i == 0 ? "gui" : kaStr::Format("gui%d", i + 1).c_str());
		if (temp[0]) {
			renderEntity->guis[i] = uiManager->FindGui(temp, true, HasGuiParms(args), false);
			kaEntity::UpdateGuiParmsOf(renderEntity->guis[i], args);
		}
	}
}

// ---------------------------------------------------------------- GUIs

void kaEntity::UpdateGuiParms(kaUserInterface *gui, const kaDict *args) {
	UpdateGuiParmsOf(gui, args);
}

// Needs no entity, so the spawn argument parser can call it as well. A null GUI or dictionary is
// ignored.
void kaEntity::UpdateGuiParmsOf(kaUserInterface *gui, const kaDict *args) {
	if (!gui || !args) {
		return;
	}
	// Passing the previous pair continues the search after it. The whole key, prefix included,
	// becomes the name of the GUI state.
	for (const kaKeyValue *kv = args->MatchPrefix("gui_parm"); kv; kv = args->MatchPrefix("gui_parm", kv)) {
		gui->SetStateString(kv->GetKey().c_str(), kv->GetValue().c_str());
	}
	gui->SetStateBool("noninteractive", args->GetBool("gui_noninteractive", "0"));
	// Announced after the last state is set, so the GUI reacts once to the complete set.
	gui->StateChanged(gameLocal.time);
}

void kaEntity::TriggerGuis() {
	for (kaUserInterface *gui : renderEntity.guis) {
		if (gui) {
			gui->Trigger(gameLocal.time);
		}
	}
}

// ---------------------------------------------------------------- model, skin, colour

void kaEntity::SetModel(const char *modelname) {
	if (!modelname) {
		gameLocal.Error("kaEntity::SetModel: modelname");
	}
	// Dropping the def resets the handle to -1, so the next Present adds a new def for the new
	// model instead of updating the old one.
	FreeModelDef();
	renderEntity.hModel = renderModelManager->FindModel(modelname);
	if (renderEntity.hModel) {
		renderEntity.hModel->Reset();
	}
	// The callback and joints belong to the previous model. UpdateVisuals at the end installs the
	// callback again if the animator has a model.
	renderEntity.callback = nullptr;
	renderEntity.numJoints = 0;
	renderEntity.joints = nullptr;
	if (renderEntity.hModel) {
		renderEntity.bounds = renderEntity.hModel->Bounds(&renderEntity);
	} else {
		renderEntity.bounds.Zero();
	}
	UpdateVisuals();
}

void kaEntity::SetSkin(const kaDeclSkin *skin) {
	renderEntity.skin = skin;
	UpdateVisuals();
}

void kaEntity::SetShaderParm(int parmnum, float value) {
	// The index can come straight from the text of a GUI command, so a bad one gives a warning and
	// changes nothing.
	if (parmnum < 0 || parmnum >= MAX_ENTITY_SHADER_PARMS) {
		gameLocal.Warning("shader parm index (%d) out of range", parmnum);
		return;
	}
	renderEntity.shaderParms[parmnum] = value;
	UpdateVisuals();
}

void kaEntity::SetColor(float red, float green, float blue) {
	renderEntity.shaderParms[0] = red;
	renderEntity.shaderParms[1] = green;
	renderEntity.shaderParms[2] = blue;
	UpdateVisuals();
}

void kaEntity::SetColor(const kaVec3 &color) {
	SetColor(color[0], color[1], color[2]);
	UpdateVisuals();
}

void kaEntity::GetColor(kaVec3 &out) const {
	out[0] = renderEntity.shaderParms[0];
	out[1] = renderEntity.shaderParms[1];
	out[2] = renderEntity.shaderParms[2];
}

// Also writes parm 3 from the fourth component, which the three-component versions leave alone.
void kaEntity::SetColor(const kaVec4 &color) {
	for (int i = 0; i < 4; i++) {
		renderEntity.shaderParms[i] = color[i];
	}
	UpdateVisuals();
}

void kaEntity::GetColor(kaVec4 &out) const {
	for (int i = 0; i < 4; i++) {
		out[i] = renderEntity.shaderParms[i];
	}
}

void kaEntity::FreeModelDef() {
	// A handle of -1 means that the render world holds no def for this entity, which makes
	// repeated calls harmless. The handle is reset even when the render world is already gone.
	if (modelDefHandle != -1) {
		if (gameRenderWorld) {
			gameRenderWorld->FreeEntityDef(modelDefHandle);
		}
		modelDefHandle = -1;
	}
}

// ---------------------------------------------------------------- hide and show

void kaEntity::Hide() {
	if (!IsHidden()) {
		fl.hidden = true;
		// PresentModel skips hidden entities and so would leave the old def in the world; it has
		// to be freed here.
		FreeModelDef();
		UpdateVisuals();
	}
}

void kaEntity::Show() {
	if (IsHidden()) {
		fl.hidden = false;
		// Hide left the handle at -1, so the next Present adds the model to the render world
		// again.
		UpdateVisuals();
	}
}

// ---------------------------------------------------------------- visual updates

void kaEntity::UpdateModelTransform() {
	kaVec3 origin;
	kaMat3 axis;
	if (GetPhysicsToVisualTransform(origin, axis)) {
		renderEntity.axis = axis * GetPhysics()->GetAxis();
		// The offset is turned by the combined axis, so the axis must be set first. With identity
		// axes, a physics origin of (100, 0, 0) and an offset of (0, 0, 10) give (100, 0, 10).
		renderEntity.origin = GetPhysics()->GetOrigin() + origin * renderEntity.axis;
	} else {
		renderEntity.axis = GetPhysics()->GetAxis();
		renderEntity.origin = GetPhysics()->GetOrigin();
	}
}

void kaEntity::UpdateModel() {
	renderEntity.timeGroup = timeGroup;
	UpdateModelTransform();
	kaAnimator *animator = GetAnimator();
	if (animator && animator->ModelHandle()) {
		renderEntity.callback = kaEntity::ModelCallback;
	}
	// The entity may have moved, so the cached areas no longer hold; the getters compute them
	// again on demand.
	ClearPVSAreas();
	// The main model is not sent from here. The flag asks Present to do it, so many changes in one
	// tic cost one update.
	BecomeActive(TH_UPDATEVISUALS);

	if (xraySkin) {
		// The copy is taken after the transform and callback are current. Unlike the main model it
		// goes to the render world at once, not through Present.
		xrayEntity = renderEntity;
		xrayEntity.xrayMode = 2;
		xrayEntity.skin = xraySkin;
		if (gameRenderWorld) {
			if (xrayEntityHandle == -1) {
				xrayEntityHandle = gameRenderWorld->AddEntityDef(&xrayEntity);
			} else {
				gameRenderWorld->UpdateEntityDef(xrayEntityHandle, &xrayEntity);
			}
		}
	}
}

void kaEntity::UpdateVisuals() {
	UpdateModel();
	UpdateSound();
}

void kaEntity::Present() {
	// On a frame that is not new the flag stays set, so the pending change is sent on the next new
	// frame.
	if (!gameLocal.isNewFrame || !(thinkFlags & TH_UPDATEVISUALS)) {
		return;
	}
	BecomeInactive(TH_UPDATEVISUALS);

	// The camera view is refreshed only while the player can see this entity; otherwise remoteView
	// keeps its last value.
	if (cameraTarget && InPlayerPVS()) {
		renderEntity.remoteView = cameraTarget->GetRenderView();
	}
	PresentModel();
}

void kaEntity::PresentModel() {
	// Present has already cleared the flag by now, so an entity skipped here needs another
	// UpdateVisuals to be sent; Show makes that call.
	if (!renderEntity.hModel || IsHidden() || !gameRenderWorld) {
		return;
	}
	if (modelDefHandle == -1) {
		modelDefHandle = gameRenderWorld->AddEntityDef(&renderEntity);
	} else {
		gameRenderWorld->UpdateEntityDef(modelDefHandle, &renderEntity);
	}
}

bool kaEntity::ModelCallback(renderEntity_s *renderEntity, const renderView_s *renderView) {
	// The callback is handed a render entity and no game entity, so entityNum leads back to the
	// owner.
	const int num = renderEntity->entityNum;
	kaEntity *ent = num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
	if (!ent) {
		gameLocal.Error("kaEntity::ModelCallback: callback with NULL game entity");
	}
	return ent->UpdateRenderEntity(renderEntity, renderView);
}

bool kaEntity::UpdateRenderEntity(renderEntity_s *, const renderView_s *) {
	if (gameLocal.inCinematic && gameLocal.skipCinematic) {
		return false;
	}
	kaAnimator *animator = GetAnimator();
	if (!animator) {
		return false;
	}
	// The guard is created before gameLocal.time is read, so the frame is built under the time
	// group of this entity.
	SetTimeState clock(timeGroup);
	return animator->CreateFrame(gameLocal.time, false);
}

// ---------------------------------------------------------------- overlays

void kaEntity::ProjectOverlay(const kaVec3 &origin, const kaVec3 &dir, float size, const char *material) {
	// An overlay is attached to an existing def, so an entity not yet presented, or one whose
	// model is not DM_CACHED, gets none.
	if (modelDefHandle < 0 || !renderEntity.hModel || renderEntity.hModel->IsDynamicModel() != DM_CACHED ||
		!gameRenderWorld) {
		return;
	}
	// A random roll around the projection direction keeps repeated overlays from looking alike.
	const float a = gameLocal.random.RandomFloat() * kaMath::TWO_PI;
	float s, c;
	kaMath::SinCosApprox(a, s, c);

	kaMat3 axis;
	axis[2] = -dir;
	kaVec3 left, down;
	axis[2].PerpendicularPair(left, down);
	axis[0] = c * left - s * down;
	axis[1] = -s * left - c * down;

	// Dot products with the rows of the render axis bring the point and both texture axes into
	// model space.
	const kaVec3 toOrigin = origin - renderEntity.origin;
	kaVec3 localOrigin, localAxis[2];
	for (int k = 0; k < 3; k++) {
		localOrigin[k] = toOrigin * renderEntity.axis[k];
		localAxis[0][k] = axis[0] * renderEntity.axis[k];
		localAxis[1][k] = axis[1] * renderEntity.axis[k];
	}
	localAxis[0] *= 1.0f / size;
	localAxis[1] *= 1.0f / size;

	kaPlane localPlane[2];
	for (int k = 0; k < 2; k++) {
		localPlane[k] = localAxis[k];
		// Adding 0.5 puts the hit point in the middle of the texture. With size 20 the point
		// itself maps to 0.5, and a point 10 units along the axis maps to 10 / 20 + 0.5 = 1.
		localPlane[k][3] = -(localOrigin * localAxis[k]) + 0.5f;
	}
	gameRenderWorld->ProjectOverlay(modelDefHandle, localPlane, declManager->FindMaterial(material));
	UpdateVisuals();
}

// ---------------------------------------------------------------- PVS areas

void kaEntity::UpdatePVSAreas() {
	kaBounds modelAbsBounds;
	modelAbsBounds.FromTransformedBounds(renderEntity.bounds, renderEntity.origin, renderEntity.axis);
	int localPVSAreas[MAX_TOUCHED_AREAS];
	int localNumPVSAreas = gameLocal.pvs.GetPVSAreas(modelAbsBounds, localPVSAreas, MAX_TOUCHED_AREAS);
	// A model touching more areas than the cache holds is judged by a cube of 128 units around its
	// origin. If that still finds too many, the loop below keeps the first MAX_PVS_AREAS.
	if (localNumPVSAreas > MAX_PVS_AREAS) {
		const kaBounds cube(renderEntity.origin - kaVec3(64.0f, 64.0f, 64.0f),
			renderEntity.origin + kaVec3(64.0f, 64.0f, 64.0f));
		localNumPVSAreas = gameLocal.pvs.GetPVSAreas(cube, localPVSAreas, MAX_TOUCHED_AREAS);
	}
	numPVSAreas = 0;
	for (int i = 0; i < MAX_PVS_AREAS; i++) {
		if (i < localNumPVSAreas) {
			PVSAreas[numPVSAreas++] = localPVSAreas[i];
		} else {
			PVSAreas[i] = 0;
		}
	}
}

void kaEntity::UpdatePVSAreas(const kaVec3 &pos) {
	// Uses a box without extent, so the size of the model plays no part in the result.
	numPVSAreas = gameLocal.pvs.GetPVSAreas(kaBounds(pos, pos), PVSAreas, MAX_PVS_AREAS);
	for (int i = numPVSAreas; i < MAX_PVS_AREAS; i++) {
		PVSAreas[i] = 0;
	}
}

int kaEntity::GetNumPVSAreas() {
	// A negative count marks the cache as stale; zero is a valid result and is not computed again.
	if (numPVSAreas < 0) {
		UpdatePVSAreas();
	}
	return numPVSAreas;
}

const int *kaEntity::GetPVSAreas() {
	if (numPVSAreas < 0) {
		UpdatePVSAreas();
	}
	return PVSAreas;
}

bool kaEntity::PhysicsTeamInPVS(pvsHandle_t pvsHandle) {
	// A team is judged as a whole: one visible part is enough, whichever member is asked.
	if (!teamMaster) {
		return gameLocal.pvs.InCurrentPVS(pvsHandle, GetPVSAreas(), GetNumPVSAreas());
	}
	for (kaEntity *part = teamMaster; part; part = part->teamChain) {
		if (gameLocal.pvs.InCurrentPVS(pvsHandle, part->GetPVSAreas(), part->GetNumPVSAreas())) {
			return true;
		}
	}
	return false;
}

bool kaEntity::InPlayerPVS() {
	return gameLocal.InPlayerPVS(this);
}

bool kaEntity::InPlayerConnectedArea() {
	return gameLocal.InPlayerConnectedArea(this);
}

// ---------------------------------------------------------------- views

renderView_s *kaEntity::GetRenderView() {
	// Allocated on first use and then reused. The caller gets a pointer to the entity's own view,
	// and the next call overwrites its contents.
	if (!renderView) {
		renderView = new renderView_s;
	}
	memset(renderView, 0, sizeof(*renderView));
	renderView->viewOrigin = GetPhysics()->GetOrigin();
	renderView->viewAxis = GetPhysics()->GetAxis();
	renderView->fov_x = 120.0f;
	renderView->fov_y = 120.0f;
	memcpy(renderView->shaderParms, gameLocal.globalShaderParms, sizeof(renderView->shaderParms));
	renderView->globalMaterial = gameLocal.globalMaterial;
	renderView->time = gameLocal.time;
	return renderView;
}

void kaEntity::UpdateCameraTarget() {
	cameraTarget = gameLocal.FindEntity(spawnArgs.GetString("cameraTarget"));
	if (cameraTarget) {
		for (const kaKeyValue *kv = cameraTarget->spawnArgs.MatchPrefix("target"); kv;
			 kv = cameraTarget->spawnArgs.MatchPrefix("target", kv)) {
			kaEntity *ent = gameLocal.FindEntity(kv->GetValue().c_str());
			// The first target of class target_null gives the direction. Both the camera and this
			// entity are turned towards it, and later targets are ignored.
			if (ent && kaStr::Icmp(ent->GetEntityDefName(), "target_null") == 0) {
				kaVec3 dir = ent->GetPhysics()->GetOrigin() - cameraTarget->GetPhysics()->GetOrigin();
				dir.Normalize();
				const kaMat3 axis = dir.ToMat3();
				cameraTarget->SetAxis(axis);
				SetAxis(axis);
				break;
			}
		}
	}
	UpdateVisuals();
}
