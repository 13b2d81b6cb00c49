// The light entity and the parser of a light's spawn arguments.
#include "vesk/entities/Light.h"
#include "vesk/Game_local.h"

#include <cstring>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/GameEdit.h"
#include "framework/services/ModelManager.h"
#include "kalib/BitMsg.h"
#include "kalib/Color.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/script/Thread.h"

namespace {

const int SND_CHANNEL_ANY = 0;
// Indices into shaderParms. Red, green and blue take slots 0 to 2, so SetLightLevel can reach all
// three by adding 0, 1 or 2 to the red index.
const int SHADERPARM_RED = 0;
const int SHADERPARM_ALPHA = 3;
const int SHADERPARM_TIMEOFFSET = 4;
const int SHADERPARM_MODE = 7;

}  // namespace

// ---------------------------------------------------------------- spawn arguments

void ParseSpawnArgsToRenderLight(const kaDict *args, renderLight_s *renderLight) {
	// The struct is cleared first because the code below sets only what applies to the kind of
	// light. Whatever it skips stays zero, such as pointLight on a projected light.
	memset(renderLight, 0, sizeof(*renderLight));

	// light_origin wins over origin, so a light can shine from a point other than the one its
	// entity stands on.
	if (!args->GetVector("light_origin", "", renderLight->origin)) {
		args->GetVector("origin", "", renderLight->origin);
	}
	const bool gotTarget = args->GetVector("light_target", "", renderLight->target);
	const bool gotUp = args->GetVector("light_up", "", renderLight->up);
	const bool gotRight = args->GetVector("light_right", "", renderLight->right);
	args->GetVector("light_start", "0 0 0", renderLight->start);
	// Without light_end, a projected light ends at its target. This copy must come after
	// light_target has been read.
	if (!args->GetVector("light_end", "", renderLight->end)) {
		renderLight->end = renderLight->target;
	}
	// The kind of light follows from the keys present: target, up and right together make a
	// projected light, and none of them makes a point light. One or two of them count as bad
	// input.
	if (gotTarget || gotUp || gotRight) {
		if (!gotTarget || !gotUp || !gotRight) {
			gameLocal.Printf("Light at (%f,%f,%f) has bad target info\n", renderLight->origin[0],
				renderLight->origin[1], renderLight->origin[2]);
			// Leaves early with the axis, the shader parms and the material still zero from the
			// memset.
			return;
		}
	} else {
		renderLight->pointLight = true;
		args->GetVector("light_center", "0 0 0", renderLight->lightCenter);
		// Three radii are preferred. Without them a single number is used on all axes, so "light"
		// "200" gives (200, 200, 200), and with neither key the radius is 300.
		if (!args->GetVector("light_radius", "300 300 300", renderLight->lightRadius)) {
			float radius;
			args->GetFloat("light", "300", radius);
			renderLight->lightRadius.Set(radius, radius, radius);
		}
	}

	kaMat3 axis;
	// The first key found decides the axis: light_rotation, then rotation, then a plain yaw. An
	// angle of -90 is normalized to 270 before it becomes a matrix.
	if (!args->GetMatrix("light_rotation", "1 0 0 0 1 0 0 0 1", axis)) {
		if (!args->GetMatrix("rotation", "1 0 0 0 1 0 0 0 1", axis)) {
			float angle;
			args->GetFloat("angle", "0", angle);
			axis = kaAngles(0.0f, kaMath::AngleNormalize360(angle), 0.0f).ToMat3();
		}
	}
	axis.FixDegeneracies();
	renderLight->axis = axis;

	kaVec3 color;
	args->GetVector("_color", "1 1 1", color);
	renderLight->shaderParms[0] = color[0];
	renderLight->shaderParms[1] = color[1];
	renderLight->shaderParms[2] = color[2];
	args->GetFloat("shaderParm3", "1", renderLight->shaderParms[3]);
	// Without an explicit shaderParm4, the parm becomes minus the current game time in seconds, so
	// a light parsed at 5000 ms gets -5.
	if (!args->GetFloat("shaderParm4", "0", renderLight->shaderParms[4])) {
		renderLight->shaderParms[4] = -0.001f * float(gameLocal.time);
	}
	for (int i = 5; i < 8; i++) {
		args->GetFloat(va("shaderParm%d", i), "0", renderLight->shaderParms[i]);
	}
	args->GetBool("noshadows", "0", renderLight->noShadows);
	args->GetBool("nospecular", "0", renderLight->noSpecular);
	args->GetBool("parallel", "0", renderLight->parallel);

	const char *texture = args->GetString("texture", "lights/squarelight1");
	renderLight->material = declManager->FindMaterial(texture, false);
}

// ---------------------------------------------------------------- events

const kaEventDef EV_Light_SetShader("setShader", "s");
// The format letters must agree with the handler's parameters: "df" goes with an int and a float,
// as in Event_SetLightParm. The last argument is the return type, here the float that goes back to
// the script.
const kaEventDef EV_Light_GetLightParm("getLightParm", "d", 'f');
const kaEventDef EV_Light_SetLightParm("setLightParm", "df");
const kaEventDef EV_Light_SetLightParms("setLightParms", "ffff");
const kaEventDef EV_Light_SetRadiusXYZ("setRadiusXYZ", "fff");
const kaEventDef EV_Light_SetRadius("setRadius", "f");
const kaEventDef EV_Light_On("On", nullptr);
const kaEventDef EV_Light_Off("Off", nullptr);
const kaEventDef EV_Light_FadeOut("fadeOutLight", "f");
const kaEventDef EV_Light_FadeIn("fadeInLight", "f");

// Binds events to handlers. Activation goes to the toggle, which counts triggers and steps levels,
// while On and Off switch directly. The post-spawn event shares this light's sound with its
// targets.
KA_GAME_CLASS_DEFINE(kaLight, kaEntity)
	KA_GAME_EVENT(EV_Light_SetShader, kaLight::Event_SetShader)
	KA_GAME_EVENT(EV_Light_GetLightParm, kaLight::Event_GetLightParm)
	KA_GAME_EVENT(EV_Light_SetLightParm, kaLight::Event_SetLightParm)
	KA_GAME_EVENT(EV_Light_SetLightParms, kaLight::Event_SetLightParms)
	KA_GAME_EVENT(EV_Light_SetRadiusXYZ, kaLight::Event_SetRadiusXYZ)
	KA_GAME_EVENT(EV_Light_SetRadius, kaLight::Event_SetRadius)
	KA_GAME_EVENT(EV_Hide, kaLight::Event_Hide)
	KA_GAME_EVENT(EV_Show, kaLight::Event_Show)
	KA_GAME_EVENT(EV_Light_On, kaLight::Event_On)
	KA_GAME_EVENT(EV_Light_Off, kaLight::Event_Off)
	KA_GAME_EVENT(EV_Activate, kaLight::Event_ToggleOnOff)
	KA_GAME_EVENT(EV_PostSpawn, kaLight::Event_SetSoundHandles)
	KA_GAME_EVENT(EV_Light_FadeOut, kaLight::Event_FadeOut)
	KA_GAME_EVENT(EV_Light_FadeIn, kaLight::Event_FadeIn)
KA_GAME_CLASS_END

kaLight::kaLight()
	: localOrigin(vec3_origin),
	  localAxis(mat3_identity),
	  lightDefHandle(-1),
	  levelCount(0),
	  currentLevel(0),
	  baseColor(vec3_origin),
	  breakOnTrigger(false),
	  triggersNeeded(0),
	  triggersSeen(0),
	  lightParent(nullptr),
	  fadeFrom(1, 1, 1, 1),
	  fadeTo(1, 1, 1, 1),
	  fadeStart(0),
	  fadeEnd(0),
	  soundWasPlaying(false) {
	// renderLight is a plain struct missing from the initializer list, so it is cleared by hand.
	// That leaves its pointers null until Spawn or Restore fills them.
	memset(&renderLight, 0, sizeof(renderLight));
}

kaLight::~kaLight() {
	// A handle of -1 means that nothing was added to the render world. The world itself may
	// already be gone, in which case there is nothing to free from.
	if (lightDefHandle != -1 && gameRenderWorld) {
		gameRenderWorld->FreeLightDef(lightDefHandle);
	}
}

// ---------------------------------------------------------------- spawn

void kaLight::Spawn() {
	gameEdit->ParseSpawnArgsToRenderLight(&spawnArgs, &renderLight);

	// The transpose of a rotation matrix is its inverse, so this takes world values into the
	// physics' own frame.
	const kaMat3 physicsAxisT = GetPhysics()->GetAxis().Transpose();
	// With the physics at (100, 0, 0) and unrotated, a light origin of (100, 0, 64) is kept as (0,
	// 0, 64). Present applies the opposite transform, which is how the light follows its entity
	// when that moves or turns.
	localOrigin = (renderLight.origin - GetPhysics()->GetOrigin()) * physicsAxisT;
	localAxis = renderLight.axis * physicsAxisT;
	// The undimmed colour. SetLightLevel scales from this copy, so dimming never loses the
	// original.
	baseColor.Set(renderLight.shaderParms[0], renderLight.shaderParms[1], renderLight.shaderParms[2]);

	spawnArgs.GetInt("levels", "1", levelCount);
	currentLevel = levelCount;
	// levelCount is the divisor in SetLightLevel and so has to be positive.
	if (levelCount <= 0) {
		gameLocal.Error("Invalid light level set on entity #%d(%s)", entityNumber, name.c_str());
	}

	const char *demonic = spawnArgs.GetString("mat_demonic");
	if (demonic[0]) {
		declManager->FindType(DECL_MATERIAL, demonic);
	}

	// Set before anything below can present the light: -1 makes the first PresentLightDefChange
	// add a definition instead of updating one.
	lightDefHandle = -1;
	renderEntity.referenceMaterial = renderLight.material;
	renderLight.prelightModel = nullptr;
	if (!name.IsEmpty()) {
		// The prelight model is looked up by entity name, so a light named "lamp_1" asks for
		// "_prelight_lamp_1". An unnamed light has none.
		renderLight.prelightModel = renderModelManager->CheckModel(va("_prelight_%s", name.c_str()));
	}

	if (spawnArgs.GetBool("start_off")) {
		// The level must be zero before SetLightLevel runs, so that the light's first definition
		// is already black.
		currentLevel = 0;
		if (refSound.referenceSound && refSound.referenceSound->CurrentlyPlaying()) {
			refSound.referenceSound->StopSound(SND_CHANNEL_ANY);
			// Remembers the interrupted sound, so that the first On starts it again.
			soundWasPlaying = true;
		}
		SetLightLevel();
		BecomeActive(TH_UPDATEVISUALS);
	}

	health = spawnArgs.GetInt("health", "0");
	spawnArgs.GetString("broken", "", brokenModel);
	spawnArgs.GetBool("break", "0", breakOnTrigger);
	spawnArgs.GetInt("count", "1", triggersNeeded);
	triggersSeen = 0;
	fadeFrom.Set(1, 1, 1, 1);
	fadeTo.Set(1, 1, 1, 1);
	fadeStart = 0;
	fadeEnd = 0;

	// Only a light with non-zero health can be damaged. It needs a model, since that is what takes
	// the hits and what the broken model's name is derived from.
	if (health) {
		const kaStr model = spawnArgs.GetString("model");
		if (model.IsEmpty()) {
			gameLocal.Error("Breakable light without a model set on entity #%d(%s)", entityNumber, name.c_str());
		}
		fl.takedamage = true;
		const bool derived = brokenModel.IsEmpty();
		if (derived) {
			// the part before the first '.', "_broken", then the rest
			const int dot = model.Find('.');
			// "models/lamp.lwo" becomes "models/lamp_broken.lwo", and "lamp" without a dot becomes
			// "lamp_broken".
			brokenModel = dot < 0 ? model + "_broken" : model.Left(dot) + "_broken" + model.Mid(dot, model.Length());
		}
		// A broken model named by the map must exist, so its absence is an error. A derived name
		// is only a guess: if no such model exists it is cleared, and BecomeBroken then falls back
		// to hideModelOnBreak.
		if (!renderModelManager->CheckModel(brokenModel.c_str())) {
			if (!derived) {
				gameLocal.Error("Model '%s' not found for entity %d(%s)", brokenModel.c_str(), entityNumber,
					name.c_str());
			}
			brokenModel.Clear();
		}
		GetPhysics()->SetContents(spawnArgs.GetBool("nonsolid") ? 0 : CONTENTS_SOLID);
	}

	// Posted rather than called, so that Event_SetSoundHandles runs from the event queue and not
	// in the middle of this light's own spawning.
	PostEventMS(&EV_PostSpawn, 0);
	UpdateVisuals();
}

// Applies changed arguments to a living light. A null source means that the light's own spawnArgs
// are parsed again.
void kaLight::UpdateChangeableSpawnArgs(const kaDict *source) {
	kaEntity::UpdateChangeableSpawnArgs(source);
	if (source) {
		source->Print();
	}
	// The old emitter goes before refSound is parsed anew, since the parse fills the struct that
	// refers to it.
	FreeSoundEmitter(true);
	gameEdit->ParseSpawnArgsToRefSound(source ? source : &spawnArgs, &refSound);
	// A sound that waits for a trigger is not started here; On starts it.
	if (refSound.shader && !refSound.waitfortrigger) {
		StartSoundShader(refSound.shader, SND_CHANNEL_ANY, 0, false, nullptr);
	}
	gameEdit->ParseSpawnArgsToRenderLight(source ? source : &spawnArgs, &renderLight);
	// The update leads to Present, which sets the light's origin and axis from localOrigin,
	// localAxis and the physics. Those two members are not recomputed here.
	UpdateVisuals();
}

void kaLight::SaveState(kaDict *args) const {
	for (int i = 0; i < spawnArgs.GetNumKeyVals(); i++) {
		const kaKeyValue *kv = spawnArgs.GetKeyVal(i);
		// Skips a key that contains either word anywhere, not just at its start, because Find
		// returns -1 only when there is no match at all.
		if (kv->GetKey().Find("editor_", false) == -1 && kv->GetKey().Find("parse_", false) == -1) {
			args->Set(kv->GetKey().c_str(), kv->GetValue().c_str());
		}
	}
}

// ---------------------------------------------------------------- save games

void kaLight::Save(kaSaveGame *savefile) const {
	// Restore reads these values back in exactly this order, so a field added or moved here must
	// be added or moved there as well.
	savefile->WriteRenderLight(renderLight);
	// Only the presence of the prelight model is stored. Restore finds the model again by the
	// entity's name.
	savefile->WriteBool(renderLight.prelightModel != nullptr);
	savefile->WriteVec3(localOrigin);
	savefile->WriteMat3(localAxis);
	savefile->WriteString(brokenModel.c_str());
	savefile->WriteInt(levelCount);
	savefile->WriteInt(currentLevel);
	savefile->WriteVec3(baseColor);
	savefile->WriteBool(breakOnTrigger);
	savefile->WriteInt(triggersNeeded);
	savefile->WriteInt(triggersSeen);
	savefile->WriteObject(lightParent);
	savefile->WriteVec4(fadeFrom);
	savefile->WriteVec4(fadeTo);
	savefile->WriteInt(fadeStart);
	savefile->WriteInt(fadeEnd);
	savefile->WriteBool(soundWasPlaying);
}

void kaLight::Restore(kaRestoreGame *savefile) {
	savefile->ReadRenderLight(renderLight);
	bool hadPrelightModel;
	savefile->ReadBool(hadPrelightModel);
	// a prelight model that is gone leaves the light without one
	renderLight.prelightModel =
		hadPrelightModel ? renderModelManager->CheckModel(va("_prelight_%s", name.c_str())) : nullptr;
	savefile->ReadVec3(localOrigin);
	savefile->ReadMat3(localAxis);
	savefile->ReadString(brokenModel);
	savefile->ReadInt(levelCount);
	savefile->ReadInt(currentLevel);
	savefile->ReadVec3(baseColor);
	savefile->ReadBool(breakOnTrigger);
	savefile->ReadInt(triggersNeeded);
	savefile->ReadInt(triggersSeen);
	// ReadObject fills a kaClass pointer, so the parent is read into a local one and then
	// converted to an entity.
	kaClass *parent = nullptr;
	savefile->ReadObject(parent);
	lightParent = gameLocal.AsEntity(parent);
	savefile->ReadVec4(fadeFrom);
	savefile->ReadVec4(fadeTo);
	savefile->ReadInt(fadeStart);
	savefile->ReadInt(fadeEnd);
	savefile->ReadBool(soundWasPlaying);
	// A level count of zero or less must not reach SetLightLevel below, which divides by it.
	if (levelCount <= 0) {
		savefile->Error("kaLight::Restore: light '%s' has %d levels", name.c_str(), levelCount);
	}
	// The handle is not part of the save. With -1, SetLightLevel adds a fresh definition, after
	// working out the colour from the restored base colour and level.
	lightDefHandle = -1;
	SetLightLevel();
}

// ---------------------------------------------------------------- levels and switching

void kaLight::SetLightLevel() {
	const float intensity = float(currentLevel) / float(levelCount);
	const kaVec3 color = baseColor * intensity;
	for (int i = 0; i < 3; i++) {
		renderLight.shaderParms[SHADERPARM_RED + i] = color[i];
		renderEntity.shaderParms[SHADERPARM_RED + i] = color[i];
	}
	PresentLightDefChange();
	PresentModelDefChange();
}

// Creates the light's definition on first use and updates it afterwards. Code that changes
// renderLight calls this, or UpdateVisuals, to make the change visible.
void kaLight::PresentLightDefChange() {
	if (!gameRenderWorld) {
		return;
	}
	if (lightDefHandle != -1) {
		gameRenderWorld->UpdateLightDef(lightDefHandle, &renderLight);
	} else {
		lightDefHandle = gameRenderWorld->AddLightDef(&renderLight);
	}
}

void kaLight::PresentModelDefChange() {
	// A hidden model must not be presented, or it would show up again. The light's own definition
	// has no such test.
	if (!renderEntity.hModel || IsHidden() || !gameRenderWorld) {
		return;
	}
	if (modelDefHandle != -1) {
		gameRenderWorld->UpdateEntityDef(modelDefHandle, &renderEntity);
	} else {
		modelDefHandle = gameRenderWorld->AddEntityDef(&renderEntity);
	}
}

void kaLight::On() {
	currentLevel = levelCount;
	// At 5000 ms this gives -5, which cancels the time elapsed so far for a material that adds the
	// parm to its clock, so its animation starts from the beginning.
	renderLight.shaderParms[SHADERPARM_TIMEOFFSET] = -0.001f * float(gameLocal.time);
	// The sound starts if Off or start_off cut it short, or if it was set to wait for a trigger.
	// Otherwise it is left as it is.
	if ((soundWasPlaying || refSound.waitfortrigger) && refSound.shader) {
		StartSoundShader(refSound.shader, SND_CHANNEL_ANY, 0, false, nullptr);
		soundWasPlaying = false;
	}
	SetLightLevel();
	BecomeActive(TH_UPDATEVISUALS);
}

// Switches off by scaling the colour to black. The light definition stays in the render world, so
// On only has to update it.
void kaLight::Off() {
	currentLevel = 0;
	// Noted only if a sound was really playing, so that On does not start one that had already
	// ended.
	if (refSound.referenceSound && refSound.referenceSound->CurrentlyPlaying()) {
		StopSound(SND_CHANNEL_ANY, false);
		soundWasPlaying = true;
	}
	SetLightLevel();
	BecomeActive(TH_UPDATEVISUALS);
}

void kaLight::Event_ToggleOnOff(kaEntity *activator) {
	triggersSeen++;
	// With a count of 3, the first two activations only count, and the third acts and starts the
	// count again.
	if (triggersSeen < triggersNeeded) {
		return;
	}
	triggersSeen = 0;
	if (breakOnTrigger) {
		// cleared first: a target that activates this light again switches it
		breakOnTrigger = false;
		BecomeBroken(activator);
	} else if (!currentLevel) {
		On();
	} else {
		currentLevel--;
		if (!currentLevel) {
			// The last step goes through Off so that the sound stops too; the steps in between
			// only dim the colour.
			Off();
		} else {
			SetLightLevel();
		}
	}
}

// ---------------------------------------------------------------- colour and fades

void kaLight::SetColor(float red, float green, float blue) {
	baseColor.Set(red, green, blue);
	SetLightLevel();
}

void kaLight::SetColor(const kaVec3 &color) {
	baseColor = color;
	SetLightLevel();
}

// Only red, green and blue pass through baseColor and get scaled by the level. Alpha is written
// straight into both parm arrays, before SetLightLevel presents them.
void kaLight::SetColor(const kaVec4 &color) {
	baseColor = color.ToVec3();
	renderLight.shaderParms[SHADERPARM_ALPHA] = color[3];
	renderEntity.shaderParms[SHADERPARM_ALPHA] = color[3];
	SetLightLevel();
}

// Returns the colour as shown, with the level already applied, and not baseColor.
void kaLight::GetColor(kaVec3 &out) const {
	out.Set(renderLight.shaderParms[0], renderLight.shaderParms[1], renderLight.shaderParms[2]);
}

void kaLight::GetColor(kaVec4 &out) const {
	out.Set(renderLight.shaderParms[0], renderLight.shaderParms[1], renderLight.shaderParms[2],
		renderLight.shaderParms[3]);
}

void kaLight::Fade(const kaVec4 &to, float fadeTime) {
	// Starts from the colour shown now, so a fade begun during another one continues without a
	// jump.
	GetColor(fadeFrom);
	fadeTo = to;
	fadeStart = gameLocal.time;
	// fadeTime is in seconds and game time in milliseconds, so 1.5 adds 1500.
	fadeEnd = gameLocal.time + int(fadeTime * 1000.0f);
	BecomeActive(TH_THINK);
}

void kaLight::FadeOut(float time) {
	Fade(kaVec4(0, 0, 0, 1), time);
}

void kaLight::FadeIn(float time) {
	kaVec3 color;
	spawnArgs.GetVector("_color", "1 1 1", color);
	// At full level the intensity is 1, so SetLightLevel passes the faded colours on unscaled.
	// After Off the level would be 0 and the whole fade would stay black.
	currentLevel = levelCount;
	Fade(kaVec4(color[0], color[1], color[2], 1.0f), time);
}

void kaLight::Think() {
	// A fadeEnd above zero marks a running fade.
	if ((thinkFlags & TH_THINK) && fadeEnd > 0) {
		kaVec4 color;
		if (gameLocal.time < fadeEnd) {
			// From 1000 to 3000 ms, a frame at 1500 blends a quarter of the way. A fade of zero
			// length never gets here, which keeps the divisor above zero.
			color.Lerp(fadeFrom, fadeTo, float(gameLocal.time - fadeStart) / float(fadeEnd - fadeStart));
		} else {
			// Takes the target itself, so the fade ends on the exact colour, then clears the
			// marker and stops thinking for it.
			color = fadeTo;
			fadeEnd = 0;
			BecomeInactive(TH_THINK);
		}
		SetColor(color);
	}
	// Physics runs before Present, so that the light is placed by this frame's position and not by
	// the last one's.
	RunPhysics();
	Present();
}

void kaLight::Present() {
	if (!(thinkFlags & TH_UPDATEVISUALS)) {
		return;
	}
	kaEntity::Present();
	// Turns the local offset and axis kept by Spawn back into world space, using the physics as it
	// is now.
	renderLight.axis = localAxis * GetPhysics()->GetAxis();
	renderLight.origin = GetPhysics()->GetOrigin() + localOrigin * GetPhysics()->GetAxis();
	// A light given a parent by Event_SetSoundHandles uses the parent's emitter; the others use
	// their own. Light and model get the same one.
	kaSoundEmitter *emitter = lightParent ? lightParent->GetSoundEmitter() : GetSoundEmitter();
	renderLight.soundEmitter = emitter;
	renderEntity.soundEmitter = emitter;
	PresentLightDefChange();
	PresentModelDefChange();
}

void kaLight::FreeLightDef() {
	if (lightDefHandle != -1) {
		if (gameRenderWorld) {
			gameRenderWorld->FreeLightDef(lightDefHandle);
		}
		// Forgetting the handle lets the next present add a new definition. It happens even
		// without a render world, where the handle would mean nothing.
		lightDefHandle = -1;
	}
}

bool kaLight::GetPhysicsToSoundTransform(kaVec3 &origin, kaMat3 &axis) {
	origin = localOrigin + renderLight.lightCenter;
	axis = localAxis * GetPhysics()->GetAxis();
	return true;
}

// ---------------------------------------------------------------- breaking

void kaLight::Killed(kaEntity *, kaEntity *attacker, int, const kaVec3 &, int) {
	// Whoever dealt the final damage becomes the activator of the light's targets.
	BecomeBroken(attacker);
}

// Swaps or hides the model, tells the clients, fires the targets, then changes parms, sound and
// material. It is reached by damage, by a trigger when "break" is set, and on clients through the
// event sent below.
void kaLight::BecomeBroken(kaEntity *activator) {
	// Damage is turned off first, so that a broken light is not killed a second time.
	fl.takedamage = false;
	if (!brokenModel.IsEmpty()) {
		SetModel(brokenModel.c_str());
		if (!spawnArgs.GetBool("nonsolid")) {
			GetPhysics()->SetClipModel(new kaClipModel(brokenModel.c_str()), 1.0f);
			GetPhysics()->SetContents(CONTENTS_SOLID);
		}
	} else if (spawnArgs.GetBool("hideModelOnBreak")) {
		SetModel("");
		GetPhysics()->SetContents(0);
	}
	if (gameLocal.isServer) {
		// Clients repeat the break in ClientReceiveEvent, where the activator is null.
		ServerSendEvent(EVENT_BECOMEBROKEN, nullptr, true, -1);
	}
	ActivateTargets(activator);

	renderEntity.shaderParms[SHADERPARM_TIMEOFFSET] = -0.001f * float(gameLocal.time);
	renderLight.shaderParms[SHADERPARM_TIMEOFFSET] = -0.001f * float(gameLocal.time);
	// The time offset above and the mode of 1 go into both parm arrays, so the materials of the
	// model and of the light can switch to a broken look at the same moment.
	renderEntity.shaderParms[SHADERPARM_MODE] = 1.0f;
	renderLight.shaderParms[SHADERPARM_MODE] = 1.0f;

	const char *brokenSound = spawnArgs.GetString("snd_broken");
	if (refSound.shader || brokenSound[0]) {
		StopSound(SND_CHANNEL_ANY, false);
		// The light's own sound shader takes precedence through its alternate sound. snd_broken is
		// used only when the light has no sound shader, and if no alternate is found the light
		// just falls silent.
		const kaSoundShader *alternate =
			refSound.shader ? refSound.shader->GetAltSound() : declManager->FindSound(brokenSound);
		if (alternate && refSound.referenceSound) {
			refSound.referenceSound->StartSound(alternate, SND_CHANNEL_ANY, 0.0f, 0);
		}
	}
	const char *brokenMaterial = spawnArgs.GetString("mtr_broken");
	if (brokenMaterial[0]) {
		renderLight.material = declManager->FindMaterial(brokenMaterial);
		PresentLightDefChange();
	}
	UpdateVisuals();
}

bool kaLight::ClientReceiveEvent(int event, int time, const kaBitMsg &msg) {
	if (event == EVENT_BECOMEBROKEN) {
		BecomeBroken(nullptr);
		return true;
	}
	return kaEntity::ClientReceiveEvent(event, time, msg);
}

// ---------------------------------------------------------------- parameters

void kaLight::CheckParmIndex(int parmnum) const {
	if (parmnum < 0 || parmnum >= MAX_ENTITY_SHADER_PARMS) {
		gameLocal.Error("shader parm index (%d) out of range", parmnum);
	}
}

void kaLight::SetShader(const char *shadername) {
	renderLight.material = declManager->FindMaterial(shadername, false);
	PresentLightDefChange();
}

void kaLight::SetLightParm(int parmnum, float value) {
	CheckParmIndex(parmnum);
	// Changes only the light, not its model. A value put into slots 0 to 2 lasts until the next
	// SetLightLevel, which writes them again from baseColor.
	renderLight.shaderParms[parmnum] = value;
	PresentLightDefChange();
}

void kaLight::SetLightParms(float parm0, float parm1, float parm2, float parm3) {
	const float parms[4] = {parm0, parm1, parm2, parm3};
	for (int i = 0; i < 4; i++) {
		// Both arrays are written so that the model keeps the light's colour. baseColor is not
		// touched, so the next level change replaces the first three values.
		renderLight.shaderParms[i] = parms[i];
		renderEntity.shaderParms[i] = parms[i];
	}
	PresentLightDefChange();
	PresentModelDefChange();
}

void kaLight::SetRadiusXYZ(float x, float y, float z) {
	renderLight.lightRadius.Set(x, y, z);
	PresentLightDefChange();
}

void kaLight::SetRadius(float radius) {
	SetRadiusXYZ(radius, radius, radius);
}

// ---------------------------------------------------------------- snapshots

void kaLight::WriteToSnapshot(kaBitMsgDelta &msg) const {
	// ReadFromSnapshot must read the same fields in the same order and with the same widths.
	GetPhysics()->WriteToSnapshot(msg);
	WriteBindToSnapshot(msg);
	msg.WriteByte(currentLevel);
	msg.WriteInt(int(PackColor(baseColor)));
	for (int i = 0; i < 3; i++) {
		// Five exponent bits, ten mantissa bits and a sign make up the 16 bits sent for each
		// radius.
		msg.WriteBits(kaMath::FloatToBits(renderLight.lightRadius[i], 5, 10), 16);
	}
	kaVec4 parms(renderLight.shaderParms[0], renderLight.shaderParms[1], renderLight.shaderParms[2],
		renderLight.shaderParms[3]);
	msg.WriteInt(int(PackColor(parms)));
	// Alpha is already in the packed colour above. It is sent again in 16 bits, and the reader
	// lets this value replace the packed one.
	msg.WriteBits(kaMath::FloatToBits(renderLight.shaderParms[SHADERPARM_ALPHA], 5, 10), 16);
	msg.WriteInt(int(renderLight.shaderParms[SHADERPARM_TIMEOFFSET]));
	msg.WriteShort(int(renderLight.shaderParms[SHADERPARM_MODE]));
	WriteColorToSnapshot(msg);
}

void kaLight::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	// The old level and colour are kept to decide at the end whether the colour must be worked out
	// again.
	const int oldLevel = currentLevel;
	const kaVec3 oldBaseColor = baseColor;

	GetPhysics()->ReadFromSnapshot(msg);
	ReadBindFromSnapshot(msg);

	currentLevel = msg.ReadByte();
	// Goes through On and Off only when the level differs, so the client's sound starts and stops
	// with the light. The reads below then replace the time offset that On has set.
	if (currentLevel != oldLevel) {
		if (currentLevel) {
			On();
		} else {
			Off();
		}
	}
	UnpackColor(uint32_t(msg.ReadInt()), baseColor);
	for (int i = 0; i < 3; i++) {
		renderLight.lightRadius[i] = kaMath::BitsToFloat(msg.ReadBits(16), 5, 10);
	}
	kaVec4 parms;
	UnpackColor(uint32_t(msg.ReadInt()), parms);
	for (int i = 0; i < 4; i++) {
		renderLight.shaderParms[i] = parms[i];
	}
	renderLight.shaderParms[SHADERPARM_ALPHA] = kaMath::BitsToFloat(msg.ReadBits(16), 5, 10);
	renderLight.shaderParms[SHADERPARM_TIMEOFFSET] = float(msg.ReadInt());
	renderLight.shaderParms[SHADERPARM_MODE] = float(msg.ReadShort());
	ReadColorFromSnapshot(msg);

	if (msg.HasChanged()) {
		// A new level or base colour means that the shown colour must be recomputed. Otherwise the
		// parms just read are presented as they came.
		if (currentLevel != oldLevel || baseColor != oldBaseColor) {
			SetLightLevel();
		} else {
			PresentLightDefChange();
			PresentModelDefChange();
		}
	}
}

// ---------------------------------------------------------------- script events

void kaLight::Event_SetShader(const char *shadername) {
	SetShader(shadername);
}

void kaLight::Event_GetLightParm(int parmnum) {
	CheckParmIndex(parmnum);
	// The value goes back to the calling script through kaThread, since an event handler returns
	// nothing itself.
	kaThread::ReturnFloat(renderLight.shaderParms[parmnum]);
}

void kaLight::Event_SetLightParm(int parmnum, float value) {
	SetLightParm(parmnum, value);
}

void kaLight::Event_SetLightParms(float parm0, float parm1, float parm2, float parm3) {
	SetLightParms(parm0, parm1, parm2, parm3);
}

void kaLight::Event_SetRadiusXYZ(float x, float y, float z) {
	SetRadiusXYZ(x, y, z);
}

void kaLight::Event_SetRadius(float radius) {
	SetRadius(radius);
}

void kaLight::Event_Hide() {
	Hide();
	PresentModelDefChange();
	Off();
}

void kaLight::Event_Show() {
	// Must come first: PresentModelDefChange does nothing while the entity is hidden.
	Show();
	PresentModelDefChange();
	On();
}

void kaLight::Event_On() {
	On();
}

void kaLight::Event_Off() {
	Off();
}

// Makes targeted lights share this light's sound, so that they can follow one emitter. Without a
// sound of its own, the light has nothing to share.
void kaLight::Event_SetSoundHandles() {
	if (!refSound.referenceSound) {
		return;
	}
	for (int i = 0; i < targets.Num(); i++) {
		kaEntity *target = targets[i].GetEntity();
		if (target && target->IsType(kaLight::Type)) {
			kaLight *light = static_cast<kaLight *>(target);
			light->lightParent = this;
			// The target's own emitter is freed before its reference is overwritten on the next
			// line, while it can still be reached.
			light->FreeSoundEmitter(true);
			light->refSound.referenceSound = renderEntity.soundEmitter;
			light->UpdateVisuals();
		}
	}
}

void kaLight::Event_FadeOut(float time) {
	FadeOut(time);
}

void kaLight::Event_FadeIn(float time) {
	FadeIn(time);
}
