// Anims of a model definition and their frame commands.
#include "vesk/anim/Anim_Blend.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "framework/decl/DeclSkin.h"
#include "kalib/Lexer.h"
#include "kalib/services/CmdSystem.h"
#include "vesk/anim/AnimGame.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/Event.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/script/ScriptGame.h"

// Turns the frame commands of a model declaration into per-frame lists and fires them as an anim
// plays. AddFrameCommand matches a keyword against commandKinds, checks the arguments and stores
// the result in frameCommands, which frameLookup indexes by frame. CallFrameCommands walks the
// frames played and hands each command to RunFrameCommand, which calls the game directly or sends
// the entity's object an event found by EntityEvent. SetAnim has to come before AddFrameCommand:
// its first clip gives the frame count, and it drops earlier commands.
const char *channelNames[ANIM_NumAnimChannels] = {"all", "torso", "legs", "head", "eyelids"};

namespace {

// What a command kind reads after its keyword.
enum argKind_t {
	ARG_NONE,
	ARG_FUNCTION,     // a script function of the game's program
	ARG_TEXT,         // a text kept as it is
	ARG_EVENT,        // an event without arguments
	ARG_SOUND,        // a "snd_" key or a sound shader
	ARG_SKIN,         // a skin, or "none"
	ARG_ENTITYDEF,    // an entity definition that exists
	ARG_JOINT,        // a joint of the model
	ARG_FLASH_JOINT,  // a joint of the model, or nothing in quotes
	ARG_JOINT_TEXT,   // a joint, then a text
	ARG_FX,           // an effect, made default when missing
	ARG_INTEGER,      // a decimal integer
	ARG_OPTIONAL_TEXT,  // a text when more stands on the line
	ARG_PROJECTILE,   // an entity definition, looked up without parsing
	ARG_JOINT_FX,     // a joint, then an effect that exists
	ARG_EMITTER       // an emitter name, a joint and a particle
};

// One row serves both sides: args steers AddFrameCommand, the other fields steer RunFrameCommand.
// A row with a null event needs its own case in RunFrameCommand's first switch, because what falls
// past that switch passes event and format to EntityEvent, which compares the format as a string.
struct commandKind_t {
	const char *keyword;
	argKind_t args;
	const char *event;  // the entity's event it fires, or null
	// The letters must match the arguments RunFrameCommand passes: "d" for the index, "s" for the
	// text, "ss" and "sss" where a joint name goes along.
	const char *format; // that event's argument letters
	int channel;        // a sound's channel
};

// In the order of frameCommandType_t.
const commandKind_t commandKinds[FC_NUM_COMMANDS] = {
	{"call", ARG_FUNCTION, nullptr, nullptr, 0},
	{"object_call", ARG_TEXT, nullptr, nullptr, 0},
	{"event", ARG_EVENT, nullptr, nullptr, 0},
	{"sound", ARG_SOUND, nullptr, nullptr, 0},
	{"sound_voice", ARG_SOUND, nullptr, nullptr, 1},
	{"sound_voice2", ARG_SOUND, nullptr, nullptr, 2},
	{"sound_body", ARG_SOUND, nullptr, nullptr, 3},
	{"sound_body2", ARG_SOUND, nullptr, nullptr, 4},
	{"sound_body3", ARG_SOUND, nullptr, nullptr, 5},
	{"sound_weapon", ARG_SOUND, nullptr, nullptr, 6},
	{"sound_item", ARG_SOUND, nullptr, nullptr, 7},
	{"sound_global", ARG_SOUND, nullptr, nullptr, 0},
	{"sound_chatter", ARG_SOUND, nullptr, nullptr, 1},
	{"skin", ARG_SKIN, nullptr, nullptr, 0},
	{"trigger", ARG_TEXT, nullptr, nullptr, 0},
	{"triggerSmokeParticle", ARG_TEXT, "triggerParticles", "s", 0},
	{"melee", ARG_ENTITYDEF, "attackMelee", "s", 0},
	{"direct_damage", ARG_ENTITYDEF, nullptr, nullptr, 0},
	{"attack_begin", ARG_ENTITYDEF, "attackBegin", "s", 0},
	{"attack_end", ARG_NONE, "attackEnd", "", 0},
	{"muzzle_flash", ARG_FLASH_JOINT, "muzzleFlash", "s", 0},
	{"create_missile", ARG_JOINT, "createMissile", "s", 0},
	{"launch_missile", ARG_JOINT, "attackMissile", "s", 0},
	{"fire_missile_at_target", ARG_JOINT_TEXT, "fireMissileAtTarget", "ss", 0},
	{"footstep", ARG_NONE, "footstep", "", 0},
	{"leftfoot", ARG_NONE, "leftFoot", "", 0},
	{"rightfoot", ARG_NONE, "rightFoot", "", 0},
	{"enableEyeFocus", ARG_NONE, "enableEyeFocus", "", 0},
	{"disableEyeFocus", ARG_NONE, "disableEyeFocus", "", 0},
	{"fx", ARG_FX, nullptr, nullptr, 0},
	{"disableGravity", ARG_NONE, "disableGravity", "", 0},
	{"enableGravity", ARG_NONE, "enableGravity", "", 0},
	{"jump", ARG_NONE, "<jumpframe>", "", 0},
	{"enableClip", ARG_NONE, "enableClip", "", 0},
	{"disableClip", ARG_NONE, "disableClip", "", 0},
	{"enableWalkIK", ARG_NONE, "EnableWalkIK", "", 0},
	{"disableWalkIK", ARG_NONE, "DisableWalkIK", "", 0},
	{"enableLegIK", ARG_INTEGER, "EnableLegIK", "d", 0},
	{"disableLegIK", ARG_INTEGER, "DisableLegIK", "d", 0},
	{"recordDemo", ARG_OPTIONAL_TEXT, nullptr, nullptr, 0},
	{"aviGame", ARG_OPTIONAL_TEXT, nullptr, nullptr, 0},
	{"launch_projectile", ARG_PROJECTILE, "launchProjectile", "s", 0},
	{"trigger_fx", ARG_JOINT_FX, "triggerFX", "ss", 0},
	{"start_emitter", ARG_EMITTER, "startEmitter", "sss", 0},
	{"stop_emitter", ARG_TEXT, "stopEmitter", "s", 0},
};

// The sound flag that makes a sound heard everywhere.
const int SSF_GLOBAL = 8;

const char *UNEXPECTED_EOL = "Unexpected end of line";

// The cast holds only while the kaDecl part lies at the shader's own address. Null gives false, so
// a caller has to test for a missing shader itself.
bool IsDefaulted(const kaSoundShader *shader) {
	return shader && reinterpret_cast<const kaDecl *>(shader)->GetState() == DS_DEFAULTED;
}

// Posts an event of the entity's class by its name; an entity whose class
// does not know the event, or knows it with other arguments, ignores it.
const kaEventDef *EntityEvent(kaEntity *ent, const char *name, const char *format, kaClass *&object) {
	// object is written even when the result is null. A non-null result implies a non-null object,
	// so callers test only the event.
	object = scriptGame->EntityObject(ent);
	const kaEventDef *ev = object ? kaEventDef::FindEvent(name) : nullptr;
	return ev && !strcmp(ev->GetFormatspec(), format) ? ev : nullptr;
}

}  // namespace

// ------------------------------------------------------------ kaAnim

kaAnim::kaAnim() : modelDef(nullptr), numAnims(0) {
	// Null marks an empty slot; ReleaseClips, Length and the origin queries all test for it.
	for (const kaMD5Anim *&anim : anims) {
		anim = nullptr;
	}
	memset(&flags, 0, sizeof(flags));
}

// Joint arguments are copied as plain numbers, and RunFrameCommand looks their names up in def, so
// def must number its joints as the source's definition does.
kaAnim::kaAnim(const kaDeclModelDef *def, const kaAnim *anim)
	: modelDef(def), numAnims(anim->numAnims), name(anim->name), fullName(anim->fullName), flags(anim->flags) {
	for (int i = 0; i < ANIM_MaxSyncedAnims; i++) {
		anims[i] = anim->anims[i];
		if (anims[i]) {
			anims[i]->IncreaseRefs();
		}
	}
	frameLookup.SetGranularity(1);
	frameLookup = anim->frameLookup;
	frameCommands = anim->frameCommands;
	// The list assignment copied the raw text pointers. Each is replaced by a duplicate, or both
	// anims would delete the same string in FreeCommands.
	for (int i = 0; i < frameCommands.Num(); i++) {
		if (frameCommands[i].string) {
			frameCommands[i].string = new kaStr(*frameCommands[i].string);
		}
	}
}

kaAnim::~kaAnim() {
	ReleaseClips();
	FreeCommands();
}

// Goes over all slots rather than numAnims and nulls each one, so a second call drops no reference
// twice.
void kaAnim::ReleaseClips() {
	for (const kaMD5Anim *&anim : anims) {
		if (anim) {
			anim->DecreaseRefs();
			anim = nullptr;
		}
	}
	numAnims = 0;
}

// The list holds bare pointers, so the texts are deleted before it is cleared. Emptying
// frameLookup as well makes the next AddFrameCommand size it for the current clip.
void kaAnim::FreeCommands() {
	for (int i = 0; i < frameCommands.Num(); i++) {
		delete frameCommands[i].string;
	}
	frameCommands.Clear();
	frameLookup.Clear();
}

// The first num entries of md5anims must not be null. The slots after them stay null from
// ReleaseClips.
void kaAnim::SetAnim(const kaDeclModelDef *def, const char *sourcename, const char *animname, int num,
	const kaMD5Anim *md5anims[ANIM_MaxSyncedAnims]) {
	assert(num >= 1 && num <= ANIM_MaxSyncedAnims);
	ReleaseClips();
	modelDef = def;
	numAnims = num;
	for (int i = 0; i < num; i++) {
		anims[i] = md5anims[i];
		anims[i]->IncreaseRefs();
	}
	fullName = sourcename;
	name = animname;
	memset(&flags, 0, sizeof(flags));
	FreeCommands();
}

// The first clip speaks for all the synced ones; without it the length is 0.
int kaAnim::Length() const {
	return anims[0] ? anims[0]->Length() : 0;
}

// With no clip this is 0, which makes AddFrameCommand refuse every frame number.
int kaAnim::NumFrames() const {
	return anims[0] ? anims[0]->NumFrames() : 0;
}

const kaVec3 &kaAnim::TotalMovementDelta() const {
	return anims[0] ? anims[0]->TotalMovementDelta() : vec3_origin;
}

// animNum is used as an index unchecked and must be 0 to 2. offset is written in both cases; false
// means the slot is empty and the offset is zero.
bool kaAnim::GetOrigin(kaVec3 &offset, int animNum, int time, int cyclecount) const {
	if (!anims[animNum]) {
		offset.Zero();
		return false;
	}
	anims[animNum]->GetOrigin(offset, time, cyclecount);
	return true;
}

bool kaAnim::GetOriginRotation(kaQuat &rotation, int animNum, int currentTime, int cyclecount) const {
	if (!anims[animNum]) {
		// The identity rotation, so a caller that ignores the result turns nothing.
		rotation.Set(0.0f, 0.0f, 0.0f, 1.0f);
		return false;
	}
	anims[animNum]->GetOriginRotation(rotation, currentTime, cyclecount);
	return true;
}

// Every error return comes before the text is allocated and the lists are touched, so a refused
// command leaves the anim as it was.
const char *kaAnim::AddFrameCommand(const kaDeclModelDef *def, int framenum, kaLexer &src) {
	if (framenum < 1 || framenum > NumFrames()) {
		return va("Frame %d out of range", framenum);
	}
	// the command's arguments stand on its own line
	kaToken token;
	// Reading stops at the line's end, so a missing argument is an error instead of swallowing the
	// next line's first word.
	auto next = [&src](kaToken &t) { return src.ReadTokenOnLine(&t) != 0; };
	if (!next(token)) {
		return UNEXPECTED_EOL;
	}
	int type = 0;
	// The row number becomes the command type: "sound_voice" stops at row 4, which is
	// FC_SOUND_VOICE.
	while (type < FC_NUM_COMMANDS && token.Cmp(commandKinds[type].keyword)) {
		type++;
	}
	if (type == FC_NUM_COMMANDS) {
		return va("Unknown command '%s'", token.c_str());
	}

	frameCommand_t command;
	command.type = frameCommandType_t(type);
	command.string = nullptr;
	command.index = 0;
	kaStr text;
	bool hasText = false;
	const argKind_t kind = commandKinds[type].args;
	// The first argument is read here for all kinds that require one; the cases below read only
	// what follows it.
	if (kind != ARG_NONE && kind != ARG_OPTIONAL_TEXT && !next(token)) {
		return UNEXPECTED_EOL;
	}
	switch (kind) {
	case ARG_NONE:
		break;
	case ARG_FUNCTION:
		command.function = animGame->FindFunction(token.c_str());
		if (!command.function) {
			return va("Function '%s' not found", token.c_str());
		}
		break;
	case ARG_TEXT:
		text = token;
		hasText = true;
		break;
	case ARG_EVENT: {
		const kaEventDef *ev = kaEventDef::FindEvent(token.c_str());
		if (!ev) {
			return va("Event '%s' not found", token.c_str());
		}
		// RunFrameCommand fires this event without arguments, so one that takes some is refused at
		// load.
		if (ev->GetNumArgs()) {
			return va("Event '%s' has arguments", token.c_str());
		}
		text = token;
		hasText = true;
		break;
	}
	case ARG_SOUND:
		// A "snd_" key stays text and is resolved on the entity when the frame plays; any other
		// name is resolved to a shader now. RunFrameCommand tells the two apart by whether string
		// is null.
		if (!token.Cmpn("snd_", 4)) {
			text = token;
			hasText = true;
		} else {
			command.soundShader = declManager->FindSound(token.c_str(), true);
			// Only a warning: the command is still added, with whatever FindSound returned.
			if (!command.soundShader || IsDefaulted(command.soundShader)) {
				gameCore->Warning("Sound '%s' not found", token.c_str());
			}
		}
		break;
	case ARG_SKIN:
		// Icmp gives 0 on a match in any letter case, so "None" also stores a null skin.
		if (token.Icmp("none")) {
			command.skin = declManager->FindSkin(token.c_str(), true);
			if (!command.skin) {
				return va("Skin '%s' not found", token.c_str());
			}
		} else {
			command.skin = nullptr;
		}
		break;
	case ARG_ENTITYDEF:
		if (!declManager->FindType(DECL_ENTITYDEF, token.c_str(), false)) {
			return va("Unknown entityDef '%s'", token.c_str());
		}
		text = token;
		hasText = true;
		break;
	case ARG_FLASH_JOINT:
	case ARG_JOINT:
		// An empty token passes only for the flash joint and is stored as an empty text, not as
		// null.
		if ((kind == ARG_JOINT || token.Length()) && !def->FindJoint(token.c_str())) {
			return va("Joint '%s' not found", token.c_str());
		}
		text = token;
		hasText = true;
		break;
	case ARG_JOINT_TEXT:
	case ARG_JOINT_FX: {
		const jointInfo_t *joint = def->FindJoint(token.c_str());
		if (!joint) {
			return va("Joint '%s' not found", token.c_str());
		}
		// The joint goes into index as a number, since string is taken by the second argument.
		// RunFrameCommand turns it back into a name.
		command.index = joint->num;
		if (!next(token)) {
			return UNEXPECTED_EOL;
		}
		if (kind == ARG_JOINT_FX && !declManager->FindType(DECL_FX, token.c_str(), false)) {
			return "Unknown FX def";
		}
		text = token;
		hasText = true;
		break;
	}
	case ARG_FX:
		if (!declManager->FindType(DECL_FX, token.c_str(), true)) {
			return va("fx '%s' not found", token.c_str());
		}
		text = token;
		hasText = true;
		break;
	case ARG_INTEGER:
		// atoi gives 0 for a token that does not start with a number.
		command.index = atoi(token.c_str());
		break;
	case ARG_OPTIONAL_TEXT:
		// Without a token string stays null, which RunFrameCommand reads as "stoprecording" or a
		// plain "aviGame".
		if (next(token)) {
			text = token;
			hasText = true;
		}
		break;
	case ARG_PROJECTILE:
		if (!declManager->FindDeclWithoutParsing(DECL_ENTITYDEF, token.c_str(), false)) {
			return "Unknown projectile def";
		}
		text = token;
		hasText = true;
		break;
	case ARG_EMITTER: {
		// Copied because the next reads overwrite token.
		const kaStr emitter = token;
		if (!next(token)) {
			return UNEXPECTED_EOL;
		}
		const jointInfo_t *joint = def->FindJoint(token.c_str());
		if (!joint) {
			return va("Joint '%s' not found", token.c_str());
		}
		command.index = joint->num;
		if (!next(token)) {
			return UNEXPECTED_EOL;
		}
		// Two names share one string, split again at the first space, so the emitter name must not
		// contain one. For "smoke chest puff" the string is "smoke puff" and index holds the chest
		// joint.
		text = emitter + " " + token;
		hasText = true;
		break;
	}
	}
	if (hasText) {
		command.string = new kaStr(text);
	}

	// The table is built with the first command, one entry per frame; an anim without commands
	// keeps it empty.
	if (!frameLookup.Num()) {
		frameLookup.SetGranularity(1);
		frameLookup.SetNum(NumFrames());
		for (int i = 0; i < frameLookup.Num(); i++) {
			frameLookup[i].numCommands = 0;
			frameLookup[i].firstCommand = 0;
		}
	}
	frameLookup_t &lookup = frameLookup[framenum - 1];
	// Commands lie sorted by frame, and in written order within a frame. With one command on frame
	// 3, adding one for frame 2 inserts it at 0 and moves frame 3's firstCommand from 0 to 1.
	frameCommands.Insert(command, lookup.firstCommand + lookup.numCommands);
	// framenum counts from 1, so as a 0-based index it is already the following frame.
	for (int i = framenum; i < frameLookup.Num(); i++) {
		frameLookup[i].firstCommand++;
	}
	lookup.numCommands++;
	return nullptr;
}

void kaAnim::CallFrameCommands(kaEntity *ent, int from, int to) const {
	const int numFrames = NumFrames();
	// no commands, the clip changed under them, or an end the walk never meets
	if (frameLookup.Num() != numFrames || to < 0 || to >= numFrames) {
		return;
	}
	int frame = from;
	// from itself does not fire and to does; equal values fire nothing. With 10 frames, from 8 to
	// 1 fires 9, 0 and 1.
	while (frame != to) {
		frame++;
		// A from beyond the last frame also lands on 0 here, so the walk still reaches to.
		if (frame >= numFrames) {
			frame = 0;
		}
		const frameLookup_t &lookup = frameLookup[frame];
		for (int i = 0; i < lookup.numCommands; i++) {
			RunFrameCommand(ent, frameCommands[lookup.firstCommand + i], frame);
		}
	}
}

// Kinds served by the game directly return from the first switch; the remaining ones share the
// event lookup after it.
void kaAnim::RunFrameCommand(kaEntity *ent, const frameCommand_t &command, int frame) const {
	const commandKind_t &kind = commandKinds[command.type];
	const char *text = command.string ? command.string->c_str() : "";
	switch (command.type) {
	case FC_SCRIPTFUNCTION:
		animGame->CallFrameCommand(ent, command.function);
		return;
	case FC_SCRIPTFUNCTIONOBJECT:
		animGame->CallObjectFrameCommand(ent, text);
		return;
	case FC_EVENTFUNCTION: {
		kaClass *object;
		const kaEventDef *ev = EntityEvent(ent, text, "", object);
		if (ev) {
			object->ProcessEvent(ev);
		}
		return;
	}
	case FC_SOUND_CHATTER:
		if (!animGame->CanPlayChatterSounds(ent)) {
			return;
		}
		[[fallthrough]];
	case FC_SOUND:
	case FC_SOUND_VOICE:
	case FC_SOUND_VOICE2:
	case FC_SOUND_BODY:
	case FC_SOUND_BODY2:
	case FC_SOUND_BODY3:
	case FC_SOUND_WEAPON:
	case FC_SOUND_ITEM:
	case FC_SOUND_GLOBAL: {
		// The global sound differs from the plain one only by this flag; both use channel 0.
		const int soundFlags = command.type == FC_SOUND_GLOBAL ? SSF_GLOBAL : 0;
		if (!command.string) {
			animGame->StartSoundShader(ent, command.soundShader, kind.channel, soundFlags);
		} else if (!animGame->StartSound(ent, text, kind.channel, soundFlags)) {
			// frame + 1 gives the number as written in the declaration, which counts from 1.
			gameCore->Warning("Framecommand '%s' on entity '%s', anim '%s', frame %d: Could not find sound '%s'",
				kind.keyword, gameCore->GetEntityName(ent), FullName(), frame + 1, text);
		}
		return;
	}
	case FC_SKIN:
		animGame->SetSkin(ent, command.skin);
		return;
	case FC_TRIGGER: {
		kaEntity *target = animGame->FindEntity(text);
		if (target) {
			animGame->TriggerEntity(target, ent);
		} else {
			gameCore->Warning("Framecommand 'trigger' on entity '%s', anim '%s', frame %d: Could not find entity '%s'",
				gameCore->GetEntityName(ent), FullName(), frame + 1, text);
		}
		return;
	}
	case FC_DIRECTDAMAGE:
		// the monsters' event wants the damaged entity too, which the
		// command does not name: fired as written it would end the map
		gameCore->Warning("Framecommand 'direct_damage' on entity '%s', anim '%s', frame %d: no entity to damage",
			gameCore->GetEntityName(ent), FullName(), frame + 1);
		return;
	case FC_FX:
		animGame->StartFx(text, ent);
		return;
	case FC_RECORDDEMO:
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, command.string ? va("recordDemo %s", text) : "stoprecording");
		return;
	case FC_AVIGAME:
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, command.string ? va("aviGame %s", text) : "aviGame");
		return;
	default:
		break;
	}

	// the rest post an event of the entity's class
	kaClass *object;
	const kaEventDef *ev = EntityEvent(ent, kind.event, kind.format, object);
	if (!ev) {
		return;
	}
	// EntityEvent has already matched the event's format with the table row, so each case must
	// pass exactly those arguments.
	switch (command.type) {
	case FC_ENABLE_LEG_IK:
	case FC_DISABLE_LEG_IK:
		object->ProcessEvent(ev, command.index);
		break;
	case FC_FIREMISSILEATTARGET:
	case FC_TRIGGER_FX:
		object->ProcessEvent(ev, modelDef->GetJointName(command.index), text);
		break;
	case FC_START_EMITTER: {
		// For "smoke puff" Find gives 5: the emitter is the first 5 characters and the particle
		// starts at 6, after the space.
		const kaStr emitter = command.string->Left(command.string->Find(' '));
		const kaStr particle = command.string->Mid(emitter.Length() + 1, command.string->Length());
		object->ProcessEvent(ev, emitter.c_str(), modelDef->GetJointName(command.index), particle.c_str());
		break;
	}
	default:
		// An empty format means no arguments; the other formats that get here are "s" and take the
		// text.
		if (kind.format[0]) {
			object->ProcessEvent(ev, text);
		} else {
			object->ProcessEvent(ev);
		}
		break;
	}
}

// The pointer handed out goes into frameCommands, so it holds only until commands are added or
// freed. Pass null for command when only the frame matters.
int kaAnim::FindFrameForFrameCommand(frameCommandType_t framecommand, const frameCommand_t **command) const {
	for (int frame = 0; frame < frameLookup.Num(); frame++) {
		const frameLookup_t &lookup = frameLookup[frame];
		for (int i = 0; i < lookup.numCommands; i++) {
			const frameCommand_t &c = frameCommands[lookup.firstCommand + i];
			if (c.type == framecommand) {
				if (command) {
					*command = &c;
				}
				return frame;
			}
		}
	}
	if (command) {
		*command = nullptr;
	}
	return -1;
}
