// The render demo stream: what the render world was told, written into the
// session's demo file while it records (maps loaded, definitions as they
// become visible, their changes and deletions, views) and played back from a
// demo file into the world. Every record starts with the session's tag of a
// render command and the command number. The render system writes its own
// commands (frame ends, crops, captures, 2D drawing) and the models theirs.
//
// What is read is outside input: a negative handle, a joint count the model
// does not have or an unknown command ends the playback with a drop error; a
// record cut short by the end of the file is dropped, and the next read ends
// the demo (a file that ends at a name is the demo file's drop error).
#include <cstring>
#include <initializer_list>

#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclSkin.h"
#include "framework/files/DemoFile.h"
#include "framework/services/ModelManager.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "framework/session/Session.h"
#include "kalib/Heap.h"
#include "kalib/geometry/JointTransform.h"
#include "kalib/services/Common.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"

namespace {

// The session's tag before every render command.
const int DEMO_RENDER_TAG = 1;

enum demoCommand_t {
	DC_BAD,
	DC_RENDERVIEW,
	DC_UPDATE_ENTITYDEF,
	DC_DELETE_ENTITYDEF,
	DC_UPDATE_LIGHTDEF,
	DC_DELETE_LIGHTDEF,
	DC_LOADMAP,
	DC_CROP_RENDER,
	DC_UNCROP,
	DC_CAPTURE_RENDER,
	DC_END_FRAME,
	DC_DEFINE_MODEL,
	DC_SET_PORTAL_STATE,
	DC_GUI_MODEL = 14,
};

// The load-map record this build writes, and the oldest it reads.
const int LOADMAP_VERSION = 5;
const int LOADMAP_OLDEST_VERSION = 4;
// The sizes of the two descriptions where pointers are 4 bytes: recorded, not checked.
const int RENDER_ENTITY_SIZE = 216;
const int RENDER_LIGHT_SIZE = 208;
const int MAP_NAME_CHARS = 256;
const int JOINT_FLOATS = 12;

bool ShowDemo() {
	return r_showDemo.GetBool();
}

void StartCommand(kaDemoFile *demo, int command) {
	demo->WriteInt(DEMO_RENDER_TAG);
	demo->WriteInt(command);
}

void WriteShaderParms(kaDemoFile *demo, const float *parms, int count) {
	for (int i = 0; i < count; i++) {
		demo->WriteFloat(parms[i]);
	}
}

// Typed reads that remember whether all of them found their bytes.
class DemoReader {
public:
	explicit DemoReader(kaDemoFile *file) : f(file) {}

	int Int() {
		int v = 0;
		ok &= f->ReadInt(v) == 4;
		return v;
	}
	float Float() {
		float v = 0.0f;
		ok &= f->ReadFloat(v) == 4;
		return v;
	}
	bool Bool() {
		bool v = false;
		ok &= f->ReadBool(v) == 1;
		return v;
	}
	kaVec3 Vec3() {
		kaVec3 v;
		ok &= f->ReadVec3(v) == int(sizeof(v));
		return v;
	}
	kaMat3 Mat3() {
		kaMat3 m;
		ok &= f->ReadMat3(m) == int(sizeof(m));
		return m;
	}
	void Floats(float *out, int count) {
		for (int i = 0; i < count; i++) {
			out[i] = Float();
		}
	}
	// A name of the stream's string table, copied at once: the table may
	// move when it grows. Past the end of the file there is none to read.
	kaStr Name() { return ok ? kaStr(f->ReadHashString()) : kaStr(); }

	kaDemoFile *f;
	bool ok = true;
};

// The view record into renderView; false when the file ended within it.
bool ReadRenderView(DemoReader &in, renderView_s &view) {
	view = renderView_s();
	view.viewId = in.Int();
	view.x = in.Int();
	view.y = in.Int();
	view.width = in.Int();
	view.height = in.Int();
	view.fov_x = in.Float();
	view.fov_y = in.Float();
	view.viewOrigin = in.Vec3();
	view.viewAxis = in.Mat3();
	view.squeezeNearPlane = in.Bool();
	view.forceUpdate = in.Bool();
	in.Bool();
	in.Bool();
	view.time = in.Int();
	in.Floats(view.shaderParms, MAX_GLOBAL_SHADER_PARMS);
	in.Int();
	view.globalMaterial = nullptr;
	return in.ok;
}

// What an entity record says beyond its description's plain fields.
struct entityRecord_t {
	renderEntity_s re{};
	bool hasModel = false;
	bool hasCustomMaterial = false, hasReferenceMaterial = false, hasSkin = false, hasSoundEmitter = false;
	bool hasGui[MAX_RENDERENTITY_GUI] = {};
	kaStr customMaterial, skin, model, referenceMaterial;
	kaStr guiNames[MAX_RENDERENTITY_GUI];
	int soundIndex = 0;
};

// The record up to the joints, in stream order.
void ReadEntityFields(DemoReader &in, entityRecord_t &rec) {
	renderEntity_s &re = rec.re;
	rec.hasModel = in.Int() != 0;
	re.entityNum = in.Int();
	re.bodyNum = in.Int();
	re.bounds[0] = in.Vec3();
	re.bounds[1] = in.Vec3();
	in.Int();  // callback
	in.Int();  // callback data
	re.hideInViewId = in.Int();
	re.hideShadowInViewId = in.Int();
	re.hideShadowInLightId = in.Int();
	re.onlyInViewId = in.Int();
	re.origin = in.Vec3();
	re.axis = in.Mat3();
	rec.hasCustomMaterial = in.Int() != 0;
	rec.hasReferenceMaterial = in.Int() != 0;
	rec.hasSkin = in.Int() != 0;
	rec.hasSoundEmitter = in.Int() != 0;
	in.Floats(re.shaderParms, MAX_ENTITY_SHADER_PARMS);
	for (bool &gui : rec.hasGui) {
		gui = in.Int() != 0;
	}
	in.Int();  // remote view
	re.numJoints = in.Int();
	in.Int();  // joint pointer
	re.modelDepthHack = in.Float();
	re.noSelfShadow = in.Bool();
	re.noShadow = in.Bool();
	re.noDynamicInteractions = in.Bool();
	re.weaponDepthHack = in.Bool();
	re.forceUpdate = in.Int();
	if (rec.hasCustomMaterial) {
		rec.customMaterial = in.Name();
	}
	if (rec.hasSkin) {
		rec.skin = in.Name();
	}
	if (rec.hasModel) {
		rec.model = in.Name();
	}
	if (rec.hasReferenceMaterial) {
		rec.referenceMaterial = in.Name();
	}
	if (rec.hasSoundEmitter) {
		rec.soundIndex = in.Int();
	}
}

// The record's names as declarations, models and the sound emitter; missing
// ones become defaults.
void ResolveEntityNames(entityRecord_t &rec) {
	renderEntity_s &re = rec.re;
	if (rec.hasCustomMaterial) {
		re.customMaterial = declManager->FindMaterial(rec.customMaterial.c_str(), true);
	}
	if (rec.hasReferenceMaterial) {
		re.referenceMaterial = declManager->FindMaterial(rec.referenceMaterial.c_str(), true);
	}
	if (rec.hasSkin) {
		re.skin = declManager->FindSkin(rec.skin.c_str(), true);
	}
	if (rec.hasModel) {
		re.hModel = renderModelManager->FindModel(rec.model.c_str());
	}
	kaSoundWorld *soundWorld = session->SoundWorld();
	if (rec.hasSoundEmitter && soundWorld) {
		re.soundEmitter = soundWorld->EmitterForIndex(rec.soundIndex);
	}
}

// The joints and GUIs the reader makes for a description: freed again unless
// the definition took them. A GUI named by the record is the GUI manager's
// shared one; the others are never loaded, so the manager does not hold them
// and they are deleted by their maker.
class PlaybackData {
public:
	PlaybackData() = default;
	PlaybackData(const PlaybackData &) = delete;
	PlaybackData &operator=(const PlaybackData &) = delete;
	~PlaybackData() {
		if (!adopted) {
			Mem_Free16(joints);
			for (kaUserInterface *gui : guis) {
				delete gui;
			}
		}
	}
	kaJointMat *joints = nullptr;
	kaUserInterface *guis[MAX_RENDERENTITY_GUI] = {};
	bool adopted = false;
};

const char *ModelName(const renderEntity_s *re) {
	return re->hModel ? re->hModel->Name() : "NULL";
}

}  // namespace

// ------------------------------------------------------------ writing

// The recording demo file when this world is the one being recorded.
static kaDemoFile *DemoOf(const kaRenderWorldLocal *world) {
	if (session->RenderDemoWorld() != world) {
		return nullptr;
	}
	return session->RenderDemoWriteFile();
}

static void WriteLoadMapRecord(kaDemoFile *demo, const char *mapName) {
	StartCommand(demo, DC_LOADMAP);
	demo->WriteInt(LOADMAP_VERSION);
	demo->WriteInt(RENDER_ENTITY_SIZE);
	demo->WriteInt(RENDER_LIGHT_SIZE);
	demo->WriteInt(tr.allowNoSpecular ? 1 : 0);
	char name[MAP_NAME_CHARS] = {};
	kaStr::Copynz(name, mapName, sizeof(name));
	demo->Write(name, sizeof(name));
}

void kaRenderWorldLocal::StartWritingDemo(kaDemoFile *demo) {
	if (!demo) {
		return;
	}
	WriteLoadMapRecord(demo, mapName.c_str());
	for (int i = 0; i < numInterAreaPortals; i++) {
		if (doublePortals[i].blockingBits) {
			StartCommand(demo, DC_SET_PORTAL_STATE);
			demo->WriteInt(i + 1);
			demo->WriteInt(doublePortals[i].blockingBits);
		}
	}
	// everything is written again when it is next seen
	for (int i = 0; i < lightDefs.Num(); i++) {
		if (lightDefs[i]) {
			lightDefs[i]->archived = false;
		}
	}
	for (int i = 0; i < entityDefs.Num(); i++) {
		if (entityDefs[i]) {
			entityDefs[i]->archived = false;
		}
	}
}

void kaRenderWorldLocal::StopWritingDemo() {}

void kaRenderWorldLocal::WriteLoadMap() {
	if (kaDemoFile *demo = DemoOf(this)) {
		WriteLoadMapRecord(demo, mapName.c_str());
	}
}

void kaRenderWorldLocal::WriteVisibleDefs(const viewDef_s *viewDef) {
	if (!DemoOf(this)) {
		return;
	}
	for (const viewEntity_s *vEntity = viewDef->viewEntitys; vEntity; vEntity = vEntity->next) {
		kaRenderEntityLocal *def = vEntity->entityDef;
		if (def && !def->archived) {
			WriteRenderEntity(def->index, &def->parms);
			def->archived = true;
		}
	}
	for (const viewLight_s *vLight = viewDef->viewLights; vLight; vLight = vLight->next) {
		kaRenderLightLocal *light = vLight->lightDef;
		if (light && !light->archived) {
			WriteRenderLight(light->index, &light->parms);
			light->archived = true;
		}
	}
}

void kaRenderWorldLocal::WriteRenderView(const renderView_s *renderView) {
	kaDemoFile *demo = DemoOf(this);
	if (!demo) {
		return;
	}
	StartCommand(demo, DC_RENDERVIEW);
	demo->WriteInt(renderView->viewId);
	demo->WriteInt(renderView->x);
	demo->WriteInt(renderView->y);
	demo->WriteInt(renderView->width);
	demo->WriteInt(renderView->height);
	demo->WriteFloat(renderView->fov_x);
	demo->WriteFloat(renderView->fov_y);
	demo->WriteVec3(renderView->viewOrigin);
	demo->WriteMat3(renderView->viewAxis);
	demo->WriteBool(renderView->squeezeNearPlane);
	demo->WriteBool(renderView->forceUpdate);
	demo->WriteBool(false);
	demo->WriteBool(false);
	demo->WriteInt(renderView->time);
	WriteShaderParms(demo, renderView->shaderParms, MAX_GLOBAL_SHADER_PARMS);
	demo->WriteInt(0);  // the global material is not recorded
	if (ShowDemo()) {
		common->Printf("write DC_RENDERVIEW: %i\n", renderView->time);
	}
}

void kaRenderWorldLocal::WriteRenderEntity(int handle, const renderEntity_s *re) {
	kaDemoFile *demo = DemoOf(this);
	if (!demo) {
		return;
	}
	StartCommand(demo, DC_UPDATE_ENTITYDEF);
	demo->WriteInt(handle);
	demo->WriteInt(re->hModel ? 1 : 0);
	demo->WriteInt(re->entityNum);
	demo->WriteInt(re->bodyNum);
	demo->WriteVec3(re->bounds[0]);
	demo->WriteVec3(re->bounds[1]);
	demo->WriteInt(0);  // callback
	demo->WriteInt(0);  // callback data
	demo->WriteInt(re->hideInViewId);
	demo->WriteInt(re->hideShadowInViewId);
	demo->WriteInt(re->hideShadowInLightId);
	demo->WriteInt(re->onlyInViewId);
	demo->WriteVec3(re->origin);
	demo->WriteMat3(re->axis);
	demo->WriteInt(re->customMaterial ? 1 : 0);
	demo->WriteInt(re->referenceMaterial ? 1 : 0);
	demo->WriteInt(re->skin ? 1 : 0);
	demo->WriteInt(re->soundEmitter ? 1 : 0);
	WriteShaderParms(demo, re->shaderParms, MAX_ENTITY_SHADER_PARMS);
	for (const kaUserInterface *gui : re->guis) {
		demo->WriteInt(gui ? 1 : 0);
	}
	demo->WriteInt(0);  // remote view
	const int numJoints = re->numJoints > 0 ? re->numJoints : 0;
	demo->WriteInt(numJoints);
	demo->WriteInt(0);  // joint pointer
	demo->WriteFloat(re->modelDepthHack);
	demo->WriteBool(re->noSelfShadow);
	demo->WriteBool(re->noShadow);
	demo->WriteBool(re->noDynamicInteractions);
	demo->WriteBool(re->weaponDepthHack);
	demo->WriteInt(re->forceUpdate);
	if (re->customMaterial) {
		demo->WriteHashString(re->customMaterial->GetName());
	}
	if (re->skin) {
		demo->WriteHashString(re->skin->GetName());
	}
	if (re->hModel) {
		demo->WriteHashString(re->hModel->Name());
	}
	if (re->referenceMaterial) {
		demo->WriteHashString(re->referenceMaterial->GetName());
	}
	if (re->soundEmitter) {
		demo->WriteInt(re->soundEmitter->Index());
	}
	for (int i = 0; i < numJoints; i++) {
		static const float none[JOINT_FLOATS] = {};
		WriteShaderParms(demo, re->joints ? re->joints[i].ToFloatPtr() : none, JOINT_FLOATS);
	}
	demo->WriteInt(re->timeGroup);
	demo->WriteInt(re->xrayMode);
	// the GUI files, so that a playback draws the screens the view showed
	for (const kaUserInterface *gui : re->guis) {
		if (gui) {
			demo->WriteHashString(gui->Name());
		}
	}
	if (ShowDemo()) {
		common->Printf("write DC_UPDATE_ENTITYDEF: %i = %s\n", handle, ModelName(re));
	}
}

void kaRenderWorldLocal::WriteRenderLight(int handle, const renderLight_s *light) {
	kaDemoFile *demo = DemoOf(this);
	if (!demo) {
		return;
	}
	StartCommand(demo, DC_UPDATE_LIGHTDEF);
	demo->WriteInt(handle);
	demo->WriteMat3(light->axis);
	demo->WriteVec3(light->origin);
	demo->WriteInt(light->hideInViewId);
	demo->WriteInt(light->onlyInViewId);
	demo->WriteBool(light->noShadows);
	demo->WriteBool(light->noSpecular);
	demo->WriteBool(light->pointLight);
	demo->WriteBool(light->parallel);
	for (const kaVec3 *v : {&light->lightRadius, &light->lightCenter, &light->target, &light->right, &light->up,
			 &light->start, &light->end}) {
		demo->WriteVec3(*v);
	}
	demo->WriteInt(light->prelightModel ? 1 : 0);
	demo->WriteInt(light->lightId);
	demo->WriteInt(light->material ? 1 : 0);
	WriteShaderParms(demo, light->shaderParms, MAX_ENTITY_SHADER_PARMS);
	demo->WriteInt(light->soundEmitter ? 1 : 0);
	if (light->prelightModel) {
		demo->WriteHashString(light->prelightModel->Name());
	}
	if (light->material) {
		demo->WriteHashString(light->material->GetName());
	}
	if (light->soundEmitter) {
		demo->WriteInt(light->soundEmitter->Index());
	}
	if (ShowDemo()) {
		common->Printf("write DC_UPDATE_LIGHTDEF: %i\n", handle);
	}
}

// A delete command of an entity or a light, by its name in the lines of r_showDemo.
static void WriteDelete(kaDemoFile *demo, int command, const char *commandName, int handle) {
	if (!demo) {
		return;
	}
	StartCommand(demo, command);
	demo->WriteInt(handle);
	if (ShowDemo()) {
		common->Printf("write %s: %i\n", commandName, handle);
	}
}

void kaRenderWorldLocal::WriteFreeEntity(int handle) {
	WriteDelete(DemoOf(this), DC_DELETE_ENTITYDEF, "DC_DELETE_ENTITYDEF", handle);
}

void kaRenderWorldLocal::WriteFreeLight(int handle) {
	WriteDelete(DemoOf(this), DC_DELETE_LIGHTDEF, "DC_DELETE_LIGHTDEF", handle);
}

// ------------------------------------------------------------ reading

// The version of the demo being played; the session's recordings are of version 2.
static int PlayingDemoVersion() {
	return session->RenderDemoVersion();
}

void kaRenderWorldLocal::ReadRenderEntity() {
	if (!readingDemo) {
		return;
	}
	DemoReader in(readingDemo);
	const int handle = in.Int();
	if (!in.ok) {
		return;
	}
	if (handle < 0) {
		kaLib::Error(CAUSE_BAD_FORMAT, "ReadRenderEntity: index < 0");
	}
	entityRecord_t rec;
	ReadEntityFields(in, rec);
	if (!in.ok) {
		return;
	}
	ResolveEntityNames(rec);
	renderEntity_s &re = rec.re;
	// the joints are the model's: no more of them than it has
	const int modelJoints = re.hModel ? re.hModel->NumJoints() : 0;
	if (re.numJoints < 0 || re.numJoints > modelJoints) {
		kaLib::Error(CAUSE_BAD_FORMAT, "ReadRenderEntity: %i joints for model '%s' of %i", re.numJoints, ModelName(&re),
			modelJoints);
	}
	PlaybackData made;
	if (re.numJoints > 0) {
		made.joints = static_cast<kaJointMat *>(Mem_Alloc16(re.numJoints * int(sizeof(kaJointMat))));
		for (int i = 0; i < re.numJoints; i++) {
			in.Floats(made.joints[i].ToFloatPtr(), JOINT_FLOATS);
		}
	}
	re.joints = made.joints;
	if (PlayingDemoVersion() >= 2) {
		re.timeGroup = in.Int();
		re.xrayMode = in.Int();
	}
	if (PlayingDemoVersion() >= 3) {
		for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
			if (rec.hasGui[i]) {
				rec.guiNames[i] = in.Name();
			}
		}
	}
	if (!in.ok) {
		return;
	}
	for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
		if (!rec.hasGui[i]) {
			continue;
		}
		// the file's shared GUI, loaded when missing; an empty one without it
		if (!rec.guiNames[i].IsEmpty()) {
			re.guis[i] = uiManager->FindGui(rec.guiNames[i].c_str(), true, false, true);
		}
		if (!re.guis[i]) {
			made.guis[i] = re.guis[i] = uiManager->Alloc();
		}
	}

	UpdateEntityDef(handle, &re);
	kaRenderEntityLocal *def = handle < entityDefs.Num() ? entityDefs[handle] : nullptr;
	if (def && def->parms.joints == re.joints &&
		memcmp(def->parms.guis, re.guis, sizeof(re.guis)) == 0) {
		def->ownsPlaybackData = true;
		for (int i = 0; i < MAX_RENDERENTITY_GUI; i++) {
			def->ownsPlaybackGui[i] = made.guis[i] != nullptr;
		}
		made.adopted = true;
	}
	if (ShowDemo()) {
		common->Printf("DC_UPDATE_ENTITYDEF: %i = %s\n", handle, ModelName(&re));
	}
}

void kaRenderWorldLocal::ReadRenderLight() {
	if (!readingDemo) {
		return;
	}
	DemoReader in(readingDemo);
	const int handle = in.Int();
	if (!in.ok) {
		return;
	}
	if (handle < 0) {
		kaLib::Error(CAUSE_BAD_FORMAT, "ReadRenderLight: index < 0 ");
	}
	renderLight_s light{};
	light.axis = in.Mat3();
	light.origin = in.Vec3();
	light.hideInViewId = in.Int();
	light.onlyInViewId = in.Int();
	light.noShadows = in.Bool();
	light.noSpecular = in.Bool();
	light.pointLight = in.Bool();
	light.parallel = in.Bool();
	for (kaVec3 *v : {&light.lightRadius, &light.lightCenter, &light.target, &light.right, &light.up, &light.start,
			 &light.end}) {
		*v = in.Vec3();
	}
	const bool hasPrelightModel = in.Int() != 0;
	light.lightId = in.Int();
	const bool hasMaterial = in.Int() != 0;
	in.Floats(light.shaderParms, MAX_ENTITY_SHADER_PARMS);
	const bool hasSoundEmitter = in.Int() != 0;
	kaStr prelightModel, material;
	int soundIndex = 0;
	if (hasPrelightModel) {
		prelightModel = in.Name();
	}
	if (hasMaterial) {
		material = in.Name();
	}
	if (hasSoundEmitter) {
		soundIndex = in.Int();
	}
	if (!in.ok) {
		return;
	}
	if (hasPrelightModel) {
		light.prelightModel = renderModelManager->FindModel(prelightModel.c_str());
	}
	if (hasMaterial) {
		light.material = declManager->FindMaterial(material.c_str(), true);
	}
	kaSoundWorld *soundWorld = session->SoundWorld();
	if (hasSoundEmitter && soundWorld) {
		light.soundEmitter = soundWorld->EmitterForIndex(soundIndex);
	}
	UpdateLightDef(handle, &light);
	if (ShowDemo()) {
		common->Printf("DC_UPDATE_LIGHTDEF: %i\n", handle);
	}
}

// A model defined by the stream, owned by the world like the map's own.
static void ReadDefinedModel(kaRenderWorldLocal *world, kaDemoFile *demo) {
	kaRenderModel *model = renderModelManager->AllocModel();
	try {
		model->ReadFromDemoFile(demo);
	} catch (...) {
		renderModelManager->FreeModel(model);
		throw;
	}
	renderModelManager->AddModel(model);
	world->localModels.Append(model);
	if (ShowDemo()) {
		common->Printf("DC_DEFINE_MODEL\n");
	}
}

bool kaRenderWorldLocal::ProcessDemoCommand(kaDemoFile *readDemo, renderView_s *renderView, int *) {
	if (!readDemo) {
		return false;
	}
	DemoReader in(readDemo);
	const int command = in.Int();
	if (!in.ok) {
		return false;
	}
	// the definitions' readers take their records from the same file
	struct Reading {
		kaDemoFile *&file;
		Reading(kaDemoFile *&f, kaDemoFile *demo) : file(f) { file = demo; }
		~Reading() { file = nullptr; }
	} reading(readingDemo, readDemo);
	switch (command) {
	case DC_RENDERVIEW: {
		renderView_s view;
		if (ReadRenderView(in, view)) {
			*renderView = view;
			if (ShowDemo()) {
				common->Printf("DC_RENDERVIEW: %i\n", view.time);
			}
		}
		break;
	}
	case DC_UPDATE_ENTITYDEF:
		ReadRenderEntity();
		break;
	case DC_UPDATE_LIGHTDEF:
		ReadRenderLight();
		break;
	case DC_DELETE_ENTITYDEF:
	case DC_DELETE_LIGHTDEF: {
		const int handle = in.Int();
		if (!in.ok) {
			break;
		}
		const bool entity = command == DC_DELETE_ENTITYDEF;
		if (ShowDemo()) {
			common->Printf("%s: %i\n", entity ? "DC_DELETE_ENTITYDEF" : "DC_DELETE_LIGHTDEF", handle);
		}
		if (entity) {
			FreeEntityDef(handle);
		} else {
			FreeLightDef(handle);
		}
		break;
	}
	case DC_LOADMAP: {
		const int version = in.Int();
		if (version != LOADMAP_OLDEST_VERSION && version != LOADMAP_VERSION) {
			kaLib::Error(CAUSE_REFUSED, "Demo version mismatch.\n");
		}
		in.Int();  // the entity size
		in.Int();  // the light size
		const int allowNoSpecular = version == LOADMAP_VERSION ? in.Int() : 0;
		char name[MAP_NAME_CHARS] = {};
		if (readDemo->Read(name, MAP_NAME_CHARS) != MAP_NAME_CHARS || !in.ok) {
			break;
		}
		name[MAP_NAME_CHARS - 1] = '\0';
		if (ShowDemo()) {
			common->Printf("DC_LOADMAP: %s\n", name);
		}
		InitFromMap(name);
		tr.allowNoSpecular = allowNoSpecular != 0;
		break;
	}
	case DC_CROP_RENDER: {
		if (ShowDemo()) {
			common->Printf("DC_CROP_RENDER\n");
		}
		const int width = in.Int();
		const int height = in.Int();
		const int makePowerOfTwo = in.Int();
		if (in.ok) {
			tr.CropRenderSize(width, height, makePowerOfTwo != 0, false);
		}
		break;
	}
	case DC_UNCROP:
		if (ShowDemo()) {
			common->Printf("DC_UNCROP\n");
		}
		tr.UnCrop();
		break;
	case DC_CAPTURE_RENDER: {
		if (ShowDemo()) {
			common->Printf("DC_CAPTURE_RENDER\n");
		}
		const kaStr name = in.Name();
		tr.CaptureRenderToImage(name.c_str());
		break;
	}
	case DC_END_FRAME:
		return true;
	case DC_DEFINE_MODEL:
		ReadDefinedModel(this, readDemo);
		break;
	case DC_SET_PORTAL_STATE: {
		const int portal = in.Int();
		const int blockingBits = in.Int();
		if (in.ok) {
			SetPortalState(portal, blockingBits);
			if (ShowDemo()) {
				common->Printf("DC_SET_PORTAL_STATE: %i %i\n", portal, blockingBits);
			}
		}
		break;
	}
	case DC_GUI_MODEL:
		if (ShowDemo()) {
			common->Printf("DC_GUI_MODEL\n");
		}
		if (tr.demoPlaybackGuiModel) {
			tr.demoPlaybackGuiModel->ReadFromDemo(readDemo);
		}
		break;
	default:
		kaLib::Error(CAUSE_BAD_FORMAT, "Bad token in demo stream");
	}
	return false;
}
