// The render window: its variables, the scene it builds from the game's
// reading of spawn arguments, the animation it loops and the view it renders.
#include "ui/RenderWindow.h"

#include <cmath>
#include <cstring>

#include "framework/services/GameEdit.h"
#include "framework/services/RenderSystem.h"
#include "kalib/Dict.h"
#include "kalib/Heap.h"
#include "kalib/Parser.h"
#include "kalib/geometry/JointTransform.h"
#include "kalib/math/Angles.h"
#include "kalib/services/Common.h"
#include "renderer/models/Model.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"

// Draws a small private 3D scene into the window's rectangle. Draw first lets PreRender rebuild
// the world while needsRender is set, then lets Render push the current light, rotation and pose
// into it, and last fills in the view. The light, the entity and their handles carry state from
// one rebuild to the later frames. The pose buffer belongs to the window and is only lent to
// modelEntity, so both must change together. The animation is looked up once, when the first model
// is there.
kaRenderWindow::kaRenderWindow(kaDeviceContext *d, kaUserInterfaceLocal *g) : kaWindow(d, g) {
	CommonInit();
}

kaRenderWindow::kaRenderWindow(kaUserInterfaceLocal *g) : kaWindow(g) {
	CommonInit();
}

// The world goes first, while the joints given to it with the entity are still allocated.
kaRenderWindow::~kaRenderWindow() {
	if (world) {
		renderSystem->FreeRenderWorld(world);
	}
	FreePoseBuffer();
}

void kaRenderWindow::CommonInit() {
	memset(&view, 0, sizeof(view));
	memset(&modelEntity, 0, sizeof(modelEntity));
	memset(&light, 0, sizeof(light));
	world = renderSystem->AllocRenderWorld();
	// Makes the first Draw build the scene. Until then hModel is null and both handles are -1, the
	// values Render tests before it touches the model or the world.
	needsRender = true;
	lightOrigin = kaVec4(-128.0f, 0.0f, 0.0f, 1.0f);
	lightColor = kaVec4(1.0f, 1.0f, 1.0f, 1.0f);
	modelOrigin = kaVec4(0.0f, 0.0f, 0.0f, 0.0f);
	modelRotate = kaVec4(0.0f, 0.0f, 0.0f, 0.0f);
	viewOffset = kaVec4(-128.0f, 0.0f, 0.0f, 1.0f);
	animLength = 0;
	anim = nullptr;
	animEndTime = -1;
	animPending = true;
	lightHandle = -1;
	modelHandle = -1;
	poseJoints = nullptr;
	poseJointCount = 0;
}

// Own names are tried before the base window's, in any case. A write through the returned pointer
// does not always show at once: the light values, modelRotate and viewOffset are read on every
// Draw, but model and modelOrigin only in a rebuild, so a change to those needs needsRender as
// well.
kaWinVar *kaRenderWindow::GetWinVarByName(const char *varName, bool fixup, drawWin_t **owner) {
	if (!kaStr::Icmp(varName, "model")) return &modelName;
	if (!kaStr::Icmp(varName, "anim")) return &animName;
	if (!kaStr::Icmp(varName, "lightOrigin")) return &lightOrigin;
	if (!kaStr::Icmp(varName, "lightColor")) return &lightColor;
	if (!kaStr::Icmp(varName, "modelOrigin")) return &modelOrigin;
	if (!kaStr::Icmp(varName, "modelRotate")) return &modelRotate;
	if (!kaStr::Icmp(varName, "viewOffset")) return &viewOffset;
	if (!kaStr::Icmp(varName, "needsRender")) return &needsRender;
	return kaWindow::GetWinVarByName(varName, fixup, owner);
}

bool kaRenderWindow::ParseInternalVar(const char *varName, kaParser *src) {
	if (!kaStr::Icmp(varName, "animClass")) {
		ParseString(src, animClass);
		return true;
	}
	return kaWindow::ParseInternalVar(varName, src);
}

// ------------------------------------------------------------ the scene

void kaRenderWindow::FreePoseBuffer() {
	if (poseJoints) {
		Mem_Free16(poseJoints);
	}
	poseJoints = nullptr;
	poseJointCount = 0;
}

// Keeps the buffer while the joint count stays the same and replaces it otherwise. A model without
// joints clears the entity's fields but leaves the old buffer allocated for a later model or the
// destructor.
bool kaRenderWindow::ProvidePoseBuffer() {
	const int count = modelEntity.hModel ? modelEntity.hModel->NumJoints() : 0;
	if (count <= 0) {
		modelEntity.numJoints = 0;
		modelEntity.joints = nullptr;
		return false;
	}
	if (count != poseJointCount) {
		FreePoseBuffer();
		poseJoints = static_cast<kaJointMat *>(Mem_Alloc16(int(sizeof(kaJointMat)) * count));
		poseJointCount = count;
	}
	modelEntity.numJoints = count;
	modelEntity.joints = poseJoints;
	return true;
}

void kaRenderWindow::PreRender() {
	if (!needsRender) {
		return;
	}
	if (world) {
		world->InitFromMap(nullptr);
	}

	const kaVec4 &lo = lightOrigin;
	const kaVec4 &lc = lightColor;
	kaDict spawnArgs;
	spawnArgs.Set("classname", "light");
	spawnArgs.Set("name", "light_1");
	// The text keeps two decimals, so 1.256 arrives as 1.26. Render writes the exact origin and
	// colour into the light later in the same Draw.
	spawnArgs.Set("origin", va("%.2f %.2f %.2f", lo.x, lo.y, lo.z));
	spawnArgs.Set("_color", va("%.2f %.2f %.2f", lc.x, lc.y, lc.z));
	gameEdit->ParseSpawnArgsToRenderLight(&spawnArgs, &light);
	lightHandle = world ? world->AddLightDef(&light) : -1;

	if (!modelName.c_str()[0]) {
		common->Warning("Window '%s' in gui '%s': no model set", GetName(), gui->Name());
	}
	memset(&modelEntity, 0, sizeof(modelEntity));
	const kaVec4 &mo = modelOrigin;
	// The dictionary is shared with the light, whose name and _color would otherwise end up among
	// the model's arguments.
	spawnArgs.Clear();
	spawnArgs.Set("classname", "func_static");
	spawnArgs.Set("model", modelName.c_str());
	spawnArgs.Set("origin", va("%.2f %.2f %.2f %.2f", mo.x, mo.y, mo.z, mo.w));
	gameEdit->ParseSpawnArgsToRenderEntity(&spawnArgs, &modelEntity);
	modelHandle = -1;
	if (modelEntity.hModel) {
		if (anim) {
			// a rebuild cleared the entity; the animation found before
			// still poses it, so it needs its buffer back
			ProvidePoseBuffer();
		}
		const kaVec4 &mr = modelRotate;
		// A provisional axis: Render follows in the same Draw and sets it again from modelRotate
		// taken as angles.
		modelEntity.axis = kaVec3(mr.x, mr.y, mr.z).ToMat3();
		for (int i = 0; i < 4; i++) modelEntity.shaderParms[i] = 1.0f;
		modelHandle = world ? world->AddEntityDef(&modelEntity) : -1;
	}
	// Cleared even when no model was found, so a missing model is not tried again on every frame.
	needsRender = false;
}

void kaRenderWindow::BuildAnimation(int time) {
	if (!animPending) {
		return;
	}
	animName.Update();
	if (animName.c_str()[0] && animClass.Length()) {
		ProvidePoseBuffer();
		anim = gameEdit->ANIM_GetAnimFromEntityDef(animClass.c_str(), animName.c_str());
		if (anim) {
			animLength = gameEdit->ANIM_GetLength(anim);
			if (animLength < 0) animLength = 0;
			// The end time is the only clock of the loop: started at 5000 with a length of 1200,
			// it is 6200.
			animEndTime = time + animLength;
		}
	}
	animPending = false;
}

void kaRenderWindow::Render(int time) {
	const kaVec4 &lo = lightOrigin;
	const kaVec4 &lc = lightColor;
	light.origin = kaVec3(lo.x, lo.y, lo.z);
	light.shaderParms[0] = lc.x;
	light.shaderParms[1] = lc.y;
	light.shaderParms[2] = lc.z;
	if (world && lightHandle >= 0) {
		world->UpdateLightDef(lightHandle, &light);
	}
	// The light is already updated here; all that follows needs a model. A pending animation stays
	// pending until there is one.
	if (!modelEntity.hModel) {
		return;
	}
	if (animPending) {
		BuildAnimation(time);
	}
	// the game poses only into a buffer with one matrix per joint of the model
	if (anim && modelEntity.joints && modelEntity.numJoints == modelEntity.hModel->NumJoints()) {
		// With an end of 6200 and a length of 1200, time 5600 gives the pose at 1200 - 600 = 600.
		// At 6201 the end moves to 7401 and the pose starts again at 0.
		if (animEndTime < time) {
			animEndTime = time + animLength;
		}
		gameEdit->ANIM_CreateAnimFrame(modelEntity.hModel, anim, modelEntity.numJoints, modelEntity.joints,
			animLength - (animEndTime - time), vec3_origin, false);
	}
	const kaVec4 &mr = modelRotate;
	modelEntity.axis = kaAngles(mr.x, mr.y, mr.z).ToMat3();
	if (world && modelHandle >= 0) {
		world->UpdateEntityDef(modelHandle, &modelEntity);
	}
}

// ------------------------------------------------------------ the view

void kaRenderWindow::Draw(int time, float, float) {
	PreRender();
	Render(time);

	memset(&view, 0, sizeof(view));
	const kaVec4 &vo = viewOffset;
	view.viewOrigin = kaVec3(vo.x, vo.y, vo.z);
	view.viewAxis.Identity();
	for (int i = 0; i < 4; i++) view.shaderParms[i] = 1.0f;

	float x = drawRect.x, y = drawRect.y, w = drawRect.w, h = drawRect.h;
	if (dc) {
		// Only the local copies are adjusted; drawRect stays in GUI coordinates for the tests and
		// the angle below.
		dc->AdjustCoords(&x, &y, &w, &h);
	}
	view.x = int(x);
	view.y = int(y);
	view.width = int(w);
	view.height = int(h);
	view.fov_x = 90.0f;
	view.time = time;
	// a window without area has no view: the renderer needs both fields of
	// view above 0
	if (drawRect.w <= 0.0f || drawRect.h <= 0.0f || view.width <= 0 || view.height <= 0) {
		return;
	}
	// At 90 degrees across, the tangent of half the angle is 1, so the tangent of the vertical
	// half is height / width. A 640 by 480 window gives 2 * atan(0.75), about 73.7 degrees.
	view.fov_y = kaMath::M_RAD2DEG * 2.0f * atanf(drawRect.h / drawRect.w);
	if (world) {
		world->RenderScene(&view);
	}
}
