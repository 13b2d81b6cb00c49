// The influence target.
#include "vesk/world/TargetInfluence.h"
#include "vesk/Game_local.h"

#include <vector>

#include "framework/decl/DeclManager.h"
#include "framework/services/UserInterface.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/entities/Light.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Player.h"
#include "vesk/world/Speaker.h"
#include "vesk/world/StaticEntity.h"

// Swaps entities over to alternative settings held in their own spawn keys, and later swaps them
// back. Spawn queues a gathering pass that sorts candidates into lists of entity numbers;
// activation and restoring both walk those lists, so entities are affected only once the gathering
// has run. Activation posts the flash, sound and camera events relative to the same moment and
// ends by posting the restore event, unless a second activation is to do the restoring. A flash
// posts its own clearing, while Think moves the field of view frame by frame. Replaced GUI
// pointers are kept in savedGuis, whereas light and speaker settings are read again from spawn
// keys.
const kaEventDef EV_RestoreInfluence("<RestoreInfluece>");
const kaEventDef EV_GatherEntities("<GatherEntities>");
// The letters stand for a float and an int, and have to agree with the parameters of Event_Flash
// and with the arguments posted.
const kaEventDef EV_Flash("<Flash>", "fd");
const kaEventDef EV_ClearFlash("<ClearFlash>", "f");

namespace {

const int SND_CHANNEL_ANY = 0;
const int SND_CHANNEL_VOICE = 1;
const int SND_CHANNEL_DEMONIC = 10;
// The most entities a radius gathers.
const int MAX_GATHERED = 4096;
// How far down the world's sounds fade while the influence lasts.
const float WORLD_SOUND_FADE_DB = -40.0f;

// Seconds to whole milliseconds, cut off rather than rounded: 0.25 gives 250.
int Ms(float seconds) {
	return static_cast<int>(seconds * 1000.0f);
}

// The key of a GUI slot's alternative: "gui_demonic", "gui_demonic2", ...
kaStr DemonicGuiKey(int slot) {
	// Slot 0 has no number and the rest count from 2, so slot 2 reads "gui_demonic3" and a key
	// "gui_demonic1" is not looked up.
	return slot ? kaStr::Format("gui_demonic%d", slot + 1) : kaStr("gui_demonic");
}

}  // namespace

KA_GAME_CLASS_DEFINE(kaTarget_SetInfluence, kaTarget)
	KA_GAME_EVENT(EV_Activate, kaTarget_SetInfluence::Event_Activate)
	KA_GAME_EVENT(EV_RestoreInfluence, kaTarget_SetInfluence::Event_RestoreInfluence)
	KA_GAME_EVENT(EV_GatherEntities, kaTarget_SetInfluence::Event_GatherEntities)
	KA_GAME_EVENT(EV_Flash, kaTarget_SetInfluence::Event_Flash)
	KA_GAME_EVENT(EV_ClearFlash, kaTarget_SetInfluence::Event_ClearFlash)
KA_GAME_CLASS_END

void kaTarget_SetInfluence::Spawn() {
	// Queued rather than called, so the search runs after this Spawn has returned.
	PostEventMS(&EV_GatherEntities, 0);
	flashIn = spawnArgs.GetFloat("flashIn", "0");
	flashOut = spawnArgs.GetFloat("flashOut", "0");
	flashInSound = spawnArgs.GetString("snd_flashin");
	flashOutSound = spawnArgs.GetString("snd_flashout");
	delay = spawnArgs.GetFloat("delay", "0");
	worldSoundsFaded = false;
	awaitingRestore = false;
	cinematic = true;
}

namespace {

// The count goes first because ReadList needs it to know how many numbers follow.
void WriteList(kaSaveGame *savefile, const kaList<int> &list) {
	savefile->WriteInt(list.Num());
	for (int i = 0; i < list.Num(); i++) {
		savefile->WriteInt(list[i]);
	}
}

// Appends without clearing, so the list has to be empty on entry, as it is in a newly constructed
// object.
void ReadList(kaRestoreGame *savefile, kaList<int> &list) {
	int num = 0;
	savefile->ReadInt(num);
	for (int i = 0; i < num; i++) {
		int value = 0;
		savefile->ReadInt(value);
		list.Append(value);
	}
}

}  // namespace

// The order here is the file format: Restore reads the same values in the same order, and a field
// added to one must be added at the same place in the other.
void kaTarget_SetInfluence::Save(kaSaveGame *savefile) const {
	WriteList(savefile, lightEntities);
	WriteList(savefile, guiEntities);
	WriteList(savefile, soundEntities);
	WriteList(savefile, staticEntities);
	savefile->WriteFloat(flashIn);
	savefile->WriteFloat(flashOut);
	savefile->WriteFloat(delay);
	savefile->WriteString(flashInSound);
	savefile->WriteString(flashOutSound);
	savefile->WriteObject(switchToView.GetEntity());
	// The current field of view and its time are not written; Think works them out again from
	// these four values.
	savefile->WriteFloat(fovStartTime);
	savefile->WriteFloat(fovDuration);
	savefile->WriteFloat(fovStartValue);
	savefile->WriteFloat(fovEndValue);
	savefile->WriteBool(worldSoundsFaded);
	savefile->WriteBool(awaitingRestore);
	savefile->WriteInt(savedGuis.Num());
	for (int i = 0; i < savedGuis.Num(); i++) {
		// Empty slots are written too, so that each entry takes up the same three places when it
		// is read back.
		for (kaUserInterface *gui : savedGuis[i].gui) {
			savefile->WriteUserInterface(gui, gui ? gui->IsUniqued() : false);
		}
	}
}

void kaTarget_SetInfluence::Restore(kaRestoreGame *savefile) {
	ReadList(savefile, lightEntities);
	ReadList(savefile, guiEntities);
	ReadList(savefile, soundEntities);
	ReadList(savefile, staticEntities);
	savefile->ReadFloat(flashIn);
	savefile->ReadFloat(flashOut);
	savefile->ReadFloat(delay);
	savefile->ReadString(flashInSound);
	savefile->ReadString(flashOutSound);
	// ReadObject fills a base class pointer, hence the detour through a local and the cast. The
	// cast holds because Save wrote an entity here.
	kaClass *view = nullptr;
	savefile->ReadObject(view);
	switchToView = static_cast<kaEntity *>(view);
	savefile->ReadFloat(fovStartTime);
	savefile->ReadFloat(fovDuration);
	savefile->ReadFloat(fovStartValue);
	savefile->ReadFloat(fovEndValue);
	savefile->ReadBool(worldSoundsFaded);
	savefile->ReadBool(awaitingRestore);
	int num = 0;
	savefile->ReadInt(num);
	for (int i = 0; i < num; i++) {
		SavedGui_s saved;
		// Bound by reference to the pointer, so that the read fills the slot in saved and not a
		// copy.
		for (kaUserInterface *&gui : saved.gui) {
			savefile->ReadUserInterface(gui);
		}
		savedGuis.Append(saved);
	}
}

// The lists hold numbers, not pointers, and by the time one is used its slot may be empty or taken
// by another entity. The type test is what makes the callers' static_cast to the derived class
// valid.
kaEntity *kaTarget_SetInfluence::EntityOfType(int entityNumber, const kaTypeInfo &type) {
	if (entityNumber < 0 || entityNumber >= MAX_GENTITIES) {
		return nullptr;
	}
	kaEntity *ent = gameLocal.entities[entityNumber];
	return ent && ent->IsType(type) ? ent : nullptr;
}

void kaTarget_SetInfluence::Event_GatherEntities() {
	bool lights = spawnArgs.GetBool("effect_lights");
	bool sounds = spawnArgs.GetBool("effect_sounds");
	bool guis = spawnArgs.GetBool("effect_guis");
	const bool targetsOnly = spawnArgs.GetBool("targetsOnly");
	lightEntities.Clear();
	guiEntities.Clear();
	soundEntities.Clear();
	savedGuis.Clear();
	// Overrides the three separate switches. Models need no switch, as the last rule below shows.
	if (spawnArgs.GetBool("effect_all")) {
		lights = sounds = guis = true;
	}

	kaList<kaEntity *> candidates;
	if (targetsOnly) {
		for (int i = 0; i < targets.Num(); i++) {
			candidates.Append(targets[i].GetEntity());
		}
	} else {
		// Held on the heap, because an array of this many pointers would be a large stack frame.
		std::vector<kaEntity *> list(MAX_GATHERED);
		const int num = gameLocal.EntitiesWithinRadius(GetPhysics()->GetOrigin(), spawnArgs.GetFloat("radius"),
			list.data(), MAX_GATHERED);
		for (int i = 0; i < num; i++) {
			candidates.Append(list[i]);
		}
	}

	for (int i = 0; i < candidates.Num(); i++) {
		kaEntity *ent = candidates[i];
		// A target pointer can come back null, for example when its entity no longer exists.
		if (!ent) {
			continue;
		}
		// The rules form one chain, so an entity lands in at most one list. Having the alternative
		// key is part of each test: a light with only "mat_demonic" and no "color_demonic" is not
		// taken.
		if (lights && ent->IsType(kaLight::Type) && ent->spawnArgs.FindKey("color_demonic")) {
			lightEntities.Append(ent->entityNumber);
		} else if (sounds && ent->IsType(kaSound::Type) && ent->spawnArgs.FindKey("snd_demonic")) {
			soundEntities.Append(ent->entityNumber);
		} else if (guis && ent->GetRenderEntity() && ent->GetRenderEntity()->guis[0] &&
				   ent->spawnArgs.FindKey("gui_demonic")) {
			guiEntities.Append(ent->entityNumber);
			// Appended together with the entity number, so index i means the same entity in
			// guiEntities and savedGuis. The entry starts with null slots and is filled on
			// activation.
			savedGuis.Append(SavedGui_s());
		} else if (ent->IsType(kaStaticEntity::Type) && ent->spawnArgs.FindKey("color_demonic")) {
			// a model is recoloured whatever is asked for, unless an earlier
			// rule took it
			staticEntities.Append(ent->entityNumber);
		}
	}

	const char *view = spawnArgs.GetString("switchToView");
	switchToView = view[0] ? gameLocal.FindEntity(view) : nullptr;
}

void kaTarget_SetInfluence::FadeWorldSounds() {
	if (gameSoundWorld) {
		// At -40 dB the amplitude is a hundredth of the normal one. The "fadeWorldSounds" key
		// serves as both the switch and the length of the fade in seconds.
		gameSoundWorld->FadeSoundClasses(0, WORLD_SOUND_FADE_DB, spawnArgs.GetFloat("fadeWorldSounds"));
	}
	worldSoundsFaded = true;
}

void kaTarget_SetInfluence::Event_Activate(kaEntity *activator) {
	kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());

	// In this mode activations alternate: one applies the influence and leaves awaitingRestore
	// set, the next finds it set, restores and clears it.
	if (spawnArgs.GetBool("triggerActivate")) {
		if (awaitingRestore) {
			Event_RestoreInfluence();
			awaitingRestore = false;
			return;
		}
		awaitingRestore = true;
	}

	const float fadeWorld = spawnArgs.GetFloat("fadeWorldSounds");
	if (delay > 0.0f) {
		// the whole activation runs again after the delay
		PostEventSec(&EV_Activate, delay, activator);
		// Cleared only after the post above has used it. A reposted activation that met the same
		// delay would just post itself once more, and so on without end.
		delay = 0.0f;
		if (fadeWorld) {
			FadeWorldSounds();
		}
		return;
	}
	// The delayed path may have begun this fade already; the flag keeps it from being started
	// again.
	if (fadeWorld && !worldSoundsFaded) {
		FadeWorldSounds();
	}

	if (spawnArgs.GetBool("triggerTargets")) {
		ActivateTargets(activator);
	}
	// The last argument tells Event_Flash the direction: 0 going in, 1 coming out.
	if (flashIn) {
		PostEventSec(&EV_Flash, 0.0f, flashIn, 0);
	}
	const char *influenceSound = spawnArgs.GetString("snd_influence");
	if (influenceSound[0]) {
		PostEventSec(&EV_StartSoundShader, flashIn, influenceSound, SND_CHANNEL_ANY);
	}
	// The view switches just after the flash has ended, so the white screen covers the wait: with
	// flashIn 0.5 the clearing is posted for 0.5 seconds and the switch for 0.55.
	if (switchToView.GetEntity()) {
		switchToView.GetEntity()->PostEventSec(&EV_Activate, flashIn + 0.05f, this);
	}

	if (spawnArgs.GetInt("fov")) {
		fovStartTime = static_cast<float>(gameLocal.time);
		fovDuration = static_cast<float>(Ms(spawnArgs.GetFloat("fovTime")));
		fovStartValue = player ? player->DefaultFov() : 90.0f;
		fovEndValue = static_cast<float>(spawnArgs.GetInt("fov"));
		// One millisecond in the past, so that a Think in this same frame sees a new time and
		// computes the value.
		fovCurrentTime = static_cast<float>(gameLocal.time - 1);
		fovCurrentValue = fovStartValue;
		BecomeActive(TH_THINK);
	}

	const float fadeTime = spawnArgs.GetFloat("fade_time", "0.25");
	for (int i = 0; i < staticEntities.Num(); i++) {
		kaStaticEntity *model = static_cast<kaStaticEntity *>(EntityOfType(staticEntities[i], kaStaticEntity::Type));
		if (model) {
			const kaVec3 color = model->spawnArgs.GetVector("color_demonic", "0 0 0");
			model->Fade(kaVec4(color.x, color.y, color.z, 1.0f), fadeTime);
		}
	}
	for (int i = 0; i < lightEntities.Num(); i++) {
		kaLight *light = static_cast<kaLight *>(EntityOfType(lightEntities[i], kaLight::Type));
		if (!light) {
			continue;
		}
		const char *material = light->spawnArgs.GetString("mat_demonic");
		if (material[0]) {
			light->SetShader(material);
		}
		const kaVec3 normal = light->spawnArgs.GetVector("_color");
		const kaVec3 color = light->spawnArgs.GetVector("color_demonic", normal.ToString(2));
		light->Fade(kaVec4(color.x, color.y, color.z, 1.0f), fadeTime);
	}

	for (int i = 0; i < soundEntities.Num(); i++) {
		kaSound *speaker = static_cast<kaSound *>(EntityOfType(soundEntities[i], kaSound::Type));
		if (!speaker) {
			continue;
		}
		const char *demonic = speaker->spawnArgs.GetString("snd_demonic");
		if (!demonic[0]) {
			continue;
		}
		if (speaker->spawnArgs.GetBool("overlayDemonic")) {
			// The overlay gets a channel of its own and nothing is stopped first, so the speaker's
			// usual sound can go on beneath it. The other branch replaces that sound.
			speaker->StartSound("snd_demonic", SND_CHANNEL_DEMONIC, 0, false, nullptr);
		} else {
			speaker->StopSound(SND_CHANNEL_ANY, false);
			speaker->SetSound(demonic);
		}
	}

	for (int i = 0; i < guiEntities.Num(); i++) {
		kaEntity *ent = gameLocal.entities[guiEntities[i]];
		if (!ent || !ent->GetRenderEntity()) {
			continue;
		}
		bool changed = false;
		for (int slot = 0; slot < MAX_RENDERENTITY_GUI; slot++) {
			// A reference into the render entity: the assignment below changes what the entity
			// shows, so the old pointer has to be saved before it.
			kaUserInterface *&gui = ent->GetRenderEntity()->guis[slot];
			const kaKeyValue *key = ent->spawnArgs.FindKey(DemonicGuiKey(slot).c_str());
			// Only a slot that has both a GUI and an alternative is swapped. Others keep null in
			// savedGuis, which the restore takes to mean untouched.
			if (!gui || !key) {
				continue;
			}
			savedGuis[i].gui[slot] = gui;
			gui = uiManager->FindGui(key->GetValue().c_str(), true, false);
			changed = true;
		}
		if (changed) {
			ent->UpdateVisuals();
			ent->Present();
		}
	}

	if (player) {
		player->SetInfluenceLevel(spawnArgs.GetInt("influenceLevel"));
		const int snapAngle = spawnArgs.GetInt("snapAngle");
		// Zero means no snap; a value such as 90 turns both the view and the player to that angle.
		if (snapAngle) {
			const kaAngles angles(0.0f, static_cast<float>(snapAngle), 0.0f);
			player->SetViewAngles(angles);
			player->SetAngles(angles);
		}
		if (spawnArgs.GetBool("effect_vision")) {
			player->SetInfluenceView(spawnArgs.GetString("mtrVision"), spawnArgs.GetString("skinVision"),
				spawnArgs.GetFloat("visionRadius"), this);
		}
	}

	const char *worldMaterial = spawnArgs.GetString("mtrWorld");
	if (worldMaterial[0]) {
		gameLocal.SetGlobalMaterial(declManager->FindMaterial(worldMaterial));
	}

	// With "triggerActivate" the flag is set at this point and the next activation restores
	// instead. Otherwise "time" is in seconds, so 2.5 posts the restore 2500 ms from now.
	if (!awaitingRestore) {
		PostEventMS(&EV_RestoreInfluence, Ms(spawnArgs.GetFloat("time")));
	}
}

// Reached either through the posted event or by a direct call from Event_Activate. It works from
// the same lists as the activation, checking each entity again since it may have gone in the
// meantime.
void kaTarget_SetInfluence::Event_RestoreInfluence() {
	if (flashOut) {
		PostEventSec(&EV_Flash, 0.0f, flashOut, 1);
	}
	if (switchToView.GetEntity()) {
		// The view entity is activated a second time, with this target again as the activator.
		switchToView.GetEntity()->PostEventMS(&EV_Activate, 0, this);
	}

	const float fadeTime = spawnArgs.GetFloat("fade_time", "0.25");
	for (int i = 0; i < staticEntities.Num(); i++) {
		kaStaticEntity *model = static_cast<kaStaticEntity *>(EntityOfType(staticEntities[i], kaStaticEntity::Type));
		if (model) {
			// No earlier colour is recorded for models; they go to opaque white.
			model->Fade(kaVec4(1.0f, 1.0f, 1.0f, 1.0f), fadeTime);
		}
	}
	for (int i = 0; i < lightEntities.Num(); i++) {
		kaLight *light = static_cast<kaLight *>(EntityOfType(lightEntities[i], kaLight::Type));
		if (!light) {
			continue;
		}
		// This key keeps only the alternative material; the colour below still fades back.
		if (!light->spawnArgs.GetBool("leave_demonic_mat")) {
			light->SetShader(light->spawnArgs.GetString("texture", "lights/squarelight1"));
		}
		const kaVec3 color = light->spawnArgs.GetVector("_color");
		light->Fade(kaVec4(color.x, color.y, color.z, 1.0f), fadeTime);
	}

	for (int i = 0; i < soundEntities.Num(); i++) {
		kaSound *speaker = static_cast<kaSound *>(EntityOfType(soundEntities[i], kaSound::Type));
		if (!speaker) {
			continue;
		}
		speaker->StopSound(SND_CHANNEL_ANY, false);
		speaker->SetSound(speaker->spawnArgs.GetString("s_shader"));
	}

	for (int i = 0; i < guiEntities.Num(); i++) {
		kaEntity *ent = gameLocal.entities[guiEntities[i]];
		if (!ent || !ent->GetRenderEntity() || i >= savedGuis.Num()) {
			continue;
		}
		bool changed = false;
		for (int slot = 0; slot < MAX_RENDERENTITY_GUI; slot++) {
			// Null marks a slot the activation did not swap; writing it back would remove a GUI
			// the entity still has.
			if (savedGuis[i].gui[slot]) {
				ent->GetRenderEntity()->guis[slot] = savedGuis[i].gui[slot];
				changed = true;
			}
		}
		if (changed) {
			ent->UpdateVisuals();
			ent->Present();
		}
	}

	if (kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer())) {
		player->SetInfluenceLevel(0);
		player->SetInfluenceView(nullptr, nullptr, 0.0f, nullptr);
		player->SetInfluenceFov(0.0f);
	}
	gameLocal.SetGlobalMaterial(nullptr);

	const float fadeWorld = spawnArgs.GetFloat("fadeWorldSounds");
	if (fadeWorld && gameSoundWorld) {
		// Coming back takes half as long as going down: a fade of 4 seconds returns to 0 dB in 2.
		gameSoundWorld->FadeSoundClasses(0, 0.0f, fadeWorld / 2.0f);
	}
}

void kaTarget_SetInfluence::Event_Flash(float flash, int out) {
	kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	if (player) {
		// the length in seconds goes in as milliseconds: a flash turns the
		// screen white at once
		player->playerView.Fade(kaVec4(1.0f, 1.0f, 1.0f, 1.0f), static_cast<int>(flash));
		const char *sound = nullptr;
		// Going in uses only its own sound, while coming out falls back to the one for going in
		// when it has none. With neither set the flash is silent.
		if (!out) {
			sound = flashInSound.Length() ? flashInSound.c_str() : nullptr;
		} else if (flashOutSound.Length() || flashInSound.Length()) {
			sound = flashOutSound.Length() ? flashOutSound.c_str() : flashInSound.c_str();
		}
		if (sound) {
			player->StartSoundShader(declManager->FindSound(sound), SND_CHANNEL_VOICE, 0, false, nullptr);
		}
	}
	// The value appears twice because it is both the delay before the clearing, in seconds, and
	// the argument handed to Event_ClearFlash.
	PostEventSec(&EV_ClearFlash, flash, flash);
}

void kaTarget_SetInfluence::Event_ClearFlash(float flash) {
	if (kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer())) {
		// Fades to a fully transparent colour, which uncovers the screen. The length is cut to
		// whole milliseconds as in Event_Flash, so 0.5 becomes 0.
		player->playerView.Fade(kaVec4(0.0f, 0.0f, 0.0f, 0.0f), static_cast<int>(flash));
	}
}

void kaTarget_SetInfluence::Think() {
	if (!(thinkFlags & TH_THINK)) {
		BecomeInactive(TH_ALL);
		return;
	}
	const float t = static_cast<float>(gameLocal.time);
	// Computes at most once per game time; a repeated call in the same frame reuses the value.
	if (t != fovCurrentTime) {
		fovCurrentTime = t;
		// Linear between the two ends: from 90 to 60 over 2000 ms, 500 ms in gives 90 + 0.25 * -30
		// = 82.5. The two outer cases also catch a duration of 0, so the division is not reached
		// with it.
		const float d = t - fovStartTime;
		if (d <= 0.0f) {
			fovCurrentValue = fovStartValue;
		} else if (d >= fovDuration) {
			fovCurrentValue = fovEndValue;
		} else {
			fovCurrentValue = fovStartValue + d / fovDuration * (fovEndValue - fovStartValue);
		}
	}
	kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	if (player) {
		player->influenceFov = fovCurrentValue;
	}
	// Once the time is up the override is dropped back to 0, unless "leaveFOV" keeps the end value
	// until the influence is restored. Thinking stops in both cases.
	if (fovStartTime + fovDuration <= gameLocal.time) {
		if (player && !spawnArgs.GetBool("leaveFOV")) {
			player->influenceFov = 0.0f;
		}
		BecomeInactive(TH_THINK);
	}
}
