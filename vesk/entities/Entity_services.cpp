// The entity's sounds, its base damage path, the signals script threads wait
// on, activation of targets, touching triggers, the commands of GUIs placed
// on entities and the curve of a "curve_" key.
#include <cstring>
#include <memory>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "kalib/Lexer.h"
#include "renderer/material/Material.h"
#include "framework/services/UserInterface.h"
#include "kalib/BitMsg.h"
#include "vesk/Game_local.h"
#include "vesk/entities/Entity.h"
#include "vesk/net/EventQueue.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/SysCvar.h"
#include "vesk/physics/Clip.h"
#include "vesk/script/Thread.h"

namespace {

const int SND_CHANNEL_ANY = 0;
const int SND_CHANNEL_BODY = 3;
const int SHADERPARM_MODE = 7;
// How often one entity may activate its targets inside its own activation.
const int MAX_ACTIVATE_DEPTH = 16;
// The most trigger clip models one entity's touch test looks at.
const int MAX_TOUCHED_CLIP_MODELS = 4096;

// Guards the signal array index in HasSignal, SetSignal and Signal.
void CheckSignalNumber(int signalnum) {
	if (signalnum < 0 || signalnum >= NUM_SIGNALS) {
		gameLocal.Error("( signalnum >= 0 ) && ( signalnum < NUM_SIGNALS )");
	}
}

}  // namespace

// Indexed by the surface type bits of a material. AddDamageEffect builds key names from the
// entries, such as "snd_metal" and "mtr_wound_metal", so their order and spelling must match the
// flags and the definitions.
const char *const surfaceTypeNames[16] = {"none", "metal", "stone", "flesh", "wood", "cardboard", "liquid",
	"glass", "plastic", "ricochet", "surftype10", "surftype11", "surftype12", "surftype13", "surftype14",
	"surftype15"};


void ParseSpawnArgsToRefSound(const kaDict *args, refSound_t *refSound) {
	// The flags below are added with OR and rely on starting from 0; the shader stays null without
	// an "s_shader" key.
	memset(refSound, 0, sizeof(*refSound));

	refSound->parms.minDistance = args->GetFloat("s_mindistance");
	refSound->parms.maxDistance = args->GetFloat("s_maxdistance");
	refSound->parms.volume = args->GetFloat("s_volume");
	refSound->parms.shakes = args->GetFloat("s_shakes");
	args->GetVector("origin", "0 0 0", refSound->origin);
	refSound->referenceSound = nullptr;
	// A negative value stands for not set, and StartSoundShader then draws a random diversity for
	// each start.
	refSound->diversity = args->GetFloat("s_diversity", "-1");
	refSound->waitfortrigger = args->GetBool("s_waitfortrigger", "0");

	static const struct {
		const char *key;
		int flag;
	} flags[] = {{"s_omni", SSF_OMNIDIRECTIONAL}, {"s_looping", SSF_LOOPING}, {"s_occlusion", SSF_NO_OCCLUSION},
		{"s_global", SSF_GLOBAL}, {"s_unclamped", SSF_UNCLAMPED}};
	for (const auto &f : flags) {
		if (args->GetBool(f.key, "0")) {
			refSound->parms.shaderFlags |= f.flag;
		}
	}
	refSound->parms.soundClass = args->GetInt("s_soundClass", "0");

	const char *temp = args->GetString("s_shader");
	if (temp[0] != '\0') {
		refSound->shader = declManager->FindSound(temp);
	}
}

// ---------------------------------------------------------------- sounds

bool kaEntity::StartSoundShader(const kaSoundShader *shader, int channel, int soundShaderFlags, bool broadcast,
	int *length) {
	// Cleared first, so the early returns below report a length of 0.
	if (length) {
		*length = 0;
	}
	if (!shader) {
		return false;
	}
	// A frame that is not new reports success but neither sends nor plays the sound a second time.
	if (!gameLocal.isNewFrame) {
		return true;
	}
	// The event goes out before the local emitter is looked at, so a server without a sound world
	// still tells its clients. The shader travels as a remapped decl index.
	if (gameLocal.isServer && broadcast) {
		kaBitMsg msg;
		byte msgBuf[MAX_EVENT_PARAM_SIZE];
		msg.Init(msgBuf, sizeof(msgBuf));
		msg.WriteInt(gameLocal.ServerRemapDecl(-1, DECL_SOUND, shader->Index()));
		msg.WriteByte(channel);
		ServerSendEvent(EVENT_STARTSOUNDSHADER, &msg, false, -1);
	}

	const float diversity =
		refSound.diversity >= 0.0f ? refSound.diversity : gameLocal.random.RandomFloat();
	// The emitter is created by the first sound. Without a sound world there is none, and the call
	// returns true with a length of 0.
	if (!refSound.referenceSound && gameSoundWorld) {
		refSound.referenceSound = gameSoundWorld->AllocSoundEmitter();
	}
	if (!refSound.referenceSound) {
		return true;
	}
	// Comes after the allocation, because UpdateSound does nothing without an emitter, and before
	// StartSound, so the sound starts at the current position with the current parms.
	UpdateSound();
	const int len =
		refSound.referenceSound->StartSound(shader, channel, diversity, soundShaderFlags, timeGroup == 0);
	if (length) {
		*length = len;
	}
	renderEntity.soundEmitter = refSound.referenceSound;
	return true;
}

bool kaEntity::StartSound(const char *soundName, int channel, int soundShaderFlags, bool broadcast, int *length) {
	// The name is a spawn argument key and not a shader; the value of the key names the shader. A
	// missing or empty key returns false.
	if (kaStr::Icmpn(soundName, "snd_", 4) != 0) {
		gameLocal.Error("kaEntity::StartSound: sound key '%s' does not begin with 'snd_'", soundName);
	}
	if (length) {
		*length = 0;
	}
	const char *sound = nullptr;
	if (!spawnArgs.GetString(soundName, "", &sound) || !sound[0]) {
		return false;
	}
	if (!gameLocal.isNewFrame) {
		return true;
	}
	return StartSoundShader(declManager->FindSound(sound), channel, soundShaderFlags, broadcast, length);
}

void kaEntity::StopSound(int channel, bool broadcast) {
	if (!gameLocal.isNewFrame) {
		return;
	}
	// Clients are told even when this side has no emitter of its own.
	if (gameLocal.isServer && broadcast) {
		kaBitMsg msg;
		byte msgBuf[MAX_EVENT_PARAM_SIZE];
		msg.Init(msgBuf, sizeof(msgBuf));
		msg.WriteByte(channel);
		ServerSendEvent(EVENT_STOPSOUNDSHADER, &msg, false, -1);
	}
	if (refSound.referenceSound) {
		refSound.referenceSound->StopSound(channel);
	}
}

void kaEntity::SetSoundVolume(float volume) {
	// Stored only; the emitter receives the new volume with the next UpdateSound.
	refSound.parms.volume = volume;
}

void kaEntity::UpdateSound() {
	if (!refSound.referenceSound) {
		return;
	}
	kaVec3 origin;
	kaMat3 axis;
	if (GetPhysicsToSoundTransform(origin, axis)) {
		// The offset is the centre of the physics bounds. An entity at height 100 with bounds from
		// 0 to 64 sounds from height 132.
		refSound.origin = GetPhysics()->GetOrigin() + origin * axis;
	} else {
		refSound.origin = GetPhysics()->GetOrigin();
	}
	refSound.referenceSound->UpdateEmitter(refSound.origin, refSound.listenerId, &refSound.parms);
}

bool kaEntity::GetPhysicsToSoundTransform(kaVec3 &origin, kaMat3 &axis) {
	// Without a clip model the outputs are left unset, so the caller must use them only after a
	// true result.
	if (GetPhysics()->GetNumClipModels()) {
		origin = GetPhysics()->GetBounds().GetCenter();
		axis.Identity();
		return true;
	}
	return false;
}

void kaEntity::FreeSoundEmitter(bool immediate) {
	if (refSound.referenceSound) {
		refSound.referenceSound->Free(immediate);
		// A null pointer lets the next StartSoundShader allocate a new emitter.
		refSound.referenceSound = nullptr;
	}
}

// ---------------------------------------------------------------- damage

bool kaEntity::CanDamage(const kaVec3 &origin, kaVec3 &damagePoint) const {
	const kaVec3 midpoint = (GetPhysics()->GetAbsBounds()[0] + GetPhysics()->GetAbsBounds()[1]) * 0.5f;
	// The centre is tried first, then four points 15 units out diagonally, then 15 units above and
	// below. For a midpoint of (0, 0, 32) the second try is (15, 15, 32).
	static const kaVec3 offsets[] = {kaVec3(0.0f, 0.0f, 0.0f), kaVec3(15.0f, 15.0f, 0.0f),
		kaVec3(15.0f, -15.0f, 0.0f), kaVec3(-15.0f, 15.0f, 0.0f), kaVec3(-15.0f, -15.0f, 0.0f),
		kaVec3(0.0f, 0.0f, 15.0f), kaVec3(0.0f, 0.0f, -15.0f)};
	for (const kaVec3 &offset : offsets) {
		trace_t tr;
		const kaVec3 dest = midpoint + offset;
		gameLocal.clip.Translation(tr, origin, dest, nullptr, mat3_identity, CONTENTS_SOLID, nullptr);
		// A clear path counts, and so does a trace stopped by this entity itself. The first
		// success fills damagePoint; after a failure it is unchanged.
		if (tr.fraction == 1.0f || gameLocal.GetTraceEntity(tr) == this) {
			damagePoint = tr.endPos;
			return true;
		}
	}
	return false;
}

void kaEntity::Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *damageDefName,
	float, int location) {
	if (!fl.takedamage) {
		return;
	}
	SetTimeState clock(timeGroup);

	// Damage without a known source is credited to the world entity.
	if (!inflictor) {
		inflictor = gameLocal.world;
	}
	if (!attacker) {
		attacker = gameLocal.world;
	}
	const kaDict *damageDef = gameLocal.FindEntityDefDict(damageDefName);
	if (!damageDef) {
		gameLocal.Error("Unknown damageDef '%s'\n", damageDefName);
	}
	gameLocal.CheckDamageDefNumbers(damageDefName, damageDef);
	int damage = damageDef->GetInt("damage");
	// Feedback is given before health changes and also for a damage of 0. The attacker can still
	// be null here if there is no world entity.
	if (attacker) {
		attacker->DamageFeedback(this, inflictor, damage);
	}
	// A damage of 0 causes neither Pain nor Killed.
	if (damage) {
		health -= damage;
		if (health <= 0) {
			// Limited before Killed runs, so that it sees the final value: health 10 with damage
			// 2000 gives -1990, stored as -999.
			if (health < -999) {
				health = -999;
			}
			Killed(inflictor, attacker, damage, dir, location);
		} else {
			Pain(inflictor, attacker, damage, dir, location);
		}
	}
}

void kaEntity::AddDamageEffect(const trace_t &collision, const kaVec3 &velocity, const char *damageDefName) {
	// An unknown damage definition means no effect here, whereas Damage treats it as an error.
	const kaDeclEntityDef *def = gameLocal.FindEntityDef(damageDefName, false);
	if (!def) {
		return;
	}
	const kaMaterial *material = collision.contact.material;
	// A contact without a material counts as type 0, "none".
	const int type = material ? material->surfaceFlags & SURF_TYPE_MASK : 0;
	const char *typeName = surfaceTypeNames[type];

	const kaStr soundKey = kaStr::Format("snd_%s", typeName);
	// The entity's own key comes first; the damage definition is the fallback. The decal below is
	// chosen in the same order.
	const char *sound = spawnArgs.GetString(soundKey.c_str());
	if (!sound[0]) {
		sound = def->dict.GetString(soundKey.c_str());
	}
	if (sound[0]) {
		StartSoundShader(declManager->FindSound(sound), SND_CHANNEL_BODY, 0, false, nullptr);
	}

	if (g_decals.GetBool()) {
		const kaStr prefix = kaStr::Format("mtr_wound_%s", typeName);
		// Several keys may share the prefix, and one of them is picked at random.
		const char *decal = spawnArgs.RandomPrefix(prefix.c_str(), gameLocal.random);
		if (!decal || !decal[0]) {
			decal = def->dict.RandomPrefix(prefix.c_str(), gameLocal.random);
		}
		if (decal && decal[0]) {
			kaVec3 dir = velocity;
			dir.Normalize();
			// ProjectOverlay returns quietly for an entity without a presented model of the
			// DM_CACHED kind, so no test is needed here.
			ProjectOverlay(collision.contact.point, dir, 20.0f, decal);
		}
	}
}

// ---------------------------------------------------------------- signals

bool kaEntity::HasSignal(signalNum_t signalnum) const {
	// The lists are created by the first SetSignal, so a null pointer means that no thread waits
	// on this entity.
	if (!signals) {
		return false;
	}
	CheckSignalNumber(signalnum);
	return signals->signal[signalnum].Num() > 0;
}

void kaEntity::SetSignal(signalNum_t signalnum, kaThread *thread, const function_t *function) {
	CheckSignalNumber(signalnum);
	if (!signals) {
		signals = new signalList_t;
	}
	if (!thread) {
		gameLocal.Error("kaEntity::SetSignal: thread");
	}
	const int threadnum = thread->GetThreadNum();
	kaList<signal_t> &list = signals->signal[signalnum];
	for (int i = 0; i < list.Num(); i++) {
		// A thread holds at most one entry per signal; setting it again replaces the function.
		if (list[i].threadnum == threadnum) {
			list[i].function = function;
			return;
		}
	}
	// Signal copies the list into an array of this same size, so a longer list would lose handlers
	// there.
	if (list.Num() >= MAX_SIGNAL_THREADS) {
		thread->Error("Exceeded maximum number of signals per object");
	}
	signal_t sig;
	sig.threadnum = threadnum;
	sig.function = function;
	list.Append(sig);
}

void kaEntity::ClearSignal(kaThread *thread, signalNum_t signalnum) {
	if (!thread) {
		gameLocal.Error("kaEntity::ClearSignal: thread");
	}
	// scripts pass any number: below 0 is out of range as well as above 9
	if (signalnum < 0 || signalnum >= NUM_SIGNALS) {
		gameLocal.Error("Signal out of range");
	}
	if (signals) {
		// Drops the handlers of all threads for this signal; ClearSignalThread removes those of
		// one thread.
		signals->signal[signalnum].Clear();
	}
}

void kaEntity::ClearSignalThread(signalNum_t signalnum, kaThread *thread) {
	if (!thread) {
		gameLocal.Error("kaEntity::ClearSignalThread: thread");
	}
	if (signalnum < 0 || signalnum >= NUM_SIGNALS) {
		gameLocal.Error("Signal out of range");
	}
	if (!signals) {
		return;
	}
	kaList<signal_t> &list = signals->signal[signalnum];
	const int threadnum = thread->GetThreadNum();
	// Runs backwards so that removing an entry does not shift the ones still to be visited.
	for (int i = list.Num() - 1; i >= 0; i--) {
		if (list[i].threadnum == threadnum) {
			list.RemoveIndex(i);
		}
	}
}

void kaEntity::SignalEvent(kaThread *, signalNum_t signalnum) {
	// The number is checked before Signal, which would report a bad one with a less readable
	// message.
	if (signalnum < 0 || signalnum >= NUM_SIGNALS) {
		gameLocal.Error("Signal out of range");
	}
	Signal(signalnum);
}

void kaEntity::Signal(signalNum_t signalnum) {
	CheckSignalNumber(signalnum);
	if (!signals) {
		return;
	}
	// handlers may set the signal again: run a copy of the list as it is now
	signal_t sigs[MAX_SIGNAL_THREADS];
	kaList<signal_t> &list = signals->signal[signalnum];
	const int num = list.Num() < MAX_SIGNAL_THREADS ? list.Num() : MAX_SIGNAL_THREADS;
	for (int i = 0; i < num; i++) {
		sigs[i] = list[i];
	}
	// Cleared before the handlers run, so an entry fires once. A handler that sets the signal
	// again lands in the emptied list and waits for the next Signal.
	list.Clear();
	for (int i = 0; i < num; i++) {
		// Entries hold thread numbers, not pointers, so a thread that no longer exists comes back
		// as null and is skipped.
		kaThread *thread = kaThread::GetThread(sigs[i].threadnum);
		if (thread) {
			thread->CallFunction(this, sigs[i].function, true);
			// The handler runs inside this call, so its effects can be visible before Signal
			// returns.
			thread->Execute();
		}
	}
}

// ---------------------------------------------------------------- activation and touch

void kaEntity::ActivateTargets(kaEntity *activator) const {
	// activation cycles (two entities targeting each other) stop when the
	// same entity activates its targets again too deep inside itself
	if (activateDepth >= MAX_ACTIVATE_DEPTH) {
		gameLocal.Warning("entity '%s' activates its targets more than %d times inside itself; stopping",
			name.c_str(), MAX_ACTIVATE_DEPTH);
		return;
	}
	// Counts the nested calls of this one entity. Sixteen may be open at once and the seventeenth
	// is refused. The refusal returns before the increment, so the count stays balanced.
	activateDepth++;
	for (int i = 0; i < targets.Num(); i++) {
		kaEntity *ent = targets[i].GetEntity();
		// A target may be gone by now; its slot then yields null.
		if (!ent) {
			continue;
		}
		if (ent->RespondsTo(EV_Activate) || ent->HasSignal(SIG_TRIGGER)) {
			// Waiting script threads run before the entity handles its own activation.
			ent->Signal(SIG_TRIGGER);
			ent->ProcessEvent(&EV_Activate, activator);
		}
		// GUIs are triggered even on a target that neither responds to EV_Activate nor has a
		// signal set.
		for (kaUserInterface *gui : ent->renderEntity.guis) {
			if (gui) {
				gui->Trigger(gameLocal.time);
			}
		}
	}
	activateDepth--;
}

bool kaEntity::TouchTriggers() const {
	trace_t trace;
	// No sweep is made. The trace is filled by hand for the touch event, with the entity's present
	// place as its end and the contact fields set for each trigger.
	memset(&trace, 0, sizeof(trace));
	trace.endPos = GetPhysics()->GetOrigin();
	trace.endAxis = GetPhysics()->GetAxis();

	// Static because 4096 pointers are a large load for the stack.
	static kaClipModel *clipModels[MAX_TOUCHED_CLIP_MODELS];
	const int numClipModels = gameLocal.clip.ClipModelsTouchingBounds(GetPhysics()->GetAbsBounds(),
		CONTENTS_TRIGGER, clipModels, MAX_TOUCHED_CLIP_MODELS);
	int numEntities = 0;
	// Kept in a local because a touch handler may remove this entity, after which its members must
	// not be read.
	const int self = entityNumber;
	for (int i = 0; i < numClipModels; i++) {
		kaClipModel *cm = clipModels[i];
		if (cm->GetEntity() == this) {
			continue;
		}
		kaEntity *ent = cm->GetEntity();
		if (!ent || (!ent->RespondsTo(EV_Touch) && !ent->HasSignal(SIG_TOUCH))) {
			continue;
		}
		// The first query compares bounds only; this tests the entity's actual clip shape against
		// the trigger.
		if (!GetPhysics()->ClipContents(cm)) {
			continue;
		}
		numEntities++;
		trace.contact.contents = cm->GetContents();
		trace.contact.entityNum = cm->GetEntity()->entityNumber;
		trace.contact.id = cm->GetId();
		{
			// The handlers run under the time group of the trigger, not that of the toucher.
			SetTimeState clock(ent->timeGroup);
			ent->Signal(SIG_TOUCH);
			ent->ProcessEvent(&EV_Touch, const_cast<kaEntity *>(this), &trace);
		}
		// Compares the table slot with the pointer value and reads no member. If the entity is
		// gone the remaining triggers are skipped.
		if (gameLocal.entities[self] != this) {
			gameLocal.Printf("entity was removed while touching triggers\n");
			return true;
		}
	}
	return numEntities != 0;
}

// ---------------------------------------------------------------- GUI commands

bool kaEntity::HandleGuiCommands(kaEntity *entityGui, const char *cmds) {
	if (!entityGui || !cmds || !*cmds) {
		return false;
	}
	kaLexer src;
	src.LoadMemory(cmds, int(strlen(cmds)), "guiCommands");
	// Becomes true only through "close", and the commands after it are still carried out.
	bool ret = false;
	kaToken token, token2, token3, token4;
	while (true) {
		if (!src.ReadToken(&token)) {
			return ret;
		}
		if (token == ";") {
			continue;
		}
		if (token.Icmp("activate") == 0) {
			bool targets = true;
			if (src.ReadToken(&token2)) {
				// "activate" followed by ";" or the end of the text fires the targets of the GUI's
				// entity; "activate door1" fires the entity of that name instead. The ";" is put
				// back for the main loop to skip.
				if (token2 == ";") {
					src.UnreadToken(&token2);
				} else {
					targets = false;
				}
			}
			if (targets) {
				entityGui->ActivateTargets(this);
			} else {
				kaEntity *ent = gameLocal.FindEntity(token2.c_str());
				if (ent) {
					ent->Signal(SIG_TRIGGER);
					// Posted with a delay of 0 and so left to the event queue, whereas
					// ActivateTargets processes its events on the spot.
					ent->PostEventMS(&EV_Activate, 0, this);
				}
			}
			entityGui->renderEntity.shaderParms[SHADERPARM_MODE] = 1.0f;
			continue;
		}
		if (token.Icmp("runScript") == 0) {
			if (src.ReadToken(&token2)) {
				// The lexer splits a scoped name, so the pieces are joined again: "foo", "::" and
				// "bar" become "foo::bar".
				while (src.CheckTokenString("::")) {
					if (!src.ReadToken(&token3)) {
						gameLocal.Error(CAUSE_BAD_FORMAT, "Expecting function name following '::' in gui for entity '%s'",
							entityGui->name.c_str());
					}
					token2 += "::";
					token2 += token3;
				}
				const function_t *func = gameLocal.program.FindFunction(token2.c_str());
				if (!func) {
					gameLocal.Error(CAUSE_NOT_FOUND, "Can't find function '%s' for gui in entity '%s'", token2.c_str(),
						entityGui->name.c_str());
				}
				kaThread *thread = new kaThread(func);
				thread->DelayedStart(0);
			}
			continue;
		}
		if (token.Icmp("play") == 0) {
			if (src.ReadToken(&token2)) {
				const kaSoundShader *shader = declManager->FindSound(token2.c_str());
				entityGui->StartSoundShader(shader, SND_CHANNEL_ANY, 0, false, nullptr);
			}
			continue;
		}
		if (token.Icmp("setkeyval") == 0) {
			// Takes an entity name, a key and a value. With fewer tokens left, or an unknown
			// entity, nothing is changed.
			if (src.ReadToken(&token2) && src.ReadToken(&token3) && src.ReadToken(&token4)) {
				kaEntity *ent = gameLocal.FindEntity(token2.c_str());
				if (ent) {
					ent->spawnArgs.Set(token3.c_str(), token4.c_str());
					// Changing the dictionary alone has no effect on the running entity; this call
					// applies the new value before the visuals are refreshed.
					ent->UpdateChangeableSpawnArgs(nullptr);
					ent->UpdateVisuals();
				}
			}
			continue;
		}
		if (token.Icmp("setshaderparm") == 0) {
			if (src.ReadToken(&token2) && src.ReadToken(&token3)) {
				// Text that is not a number reads as 0, and an index outside the range is refused
				// by SetShaderParm with a warning.
				entityGui->SetShaderParm(atoi(token2.c_str()), float(atof(token3.c_str())));
				entityGui->UpdateVisuals();
			}
			continue;
		}
		if (token.Icmp("close") == 0) {
			ret = true;
			continue;
		}
		if (token.Icmp("vattlescore") == 0) {
			if (src.ReadToken(&token2) && entityGui->renderEntity.guis[0]) {
				kaUserInterface *gui = entityGui->renderEntity.guis[0];
				// The token is an amount to add: a score of 30 and "vattlescore 5" give 35.
				const int score = gui->GetStateInt("score") + atoi(token2.c_str());
				gui->SetStateInt("score", score);
				gameLocal.LocalPlayerArcadeScore(score);
			}
			continue;
		}
		if (token.Icmp("zibberloncomplete") == 0) {
			gameLocal.GiveLocalPlayerEmail("ZibberLonGameComplete");
			continue;
		}
		if (token.Icmp("print") == 0) {
			kaStr msg;
			// Reads up to the next ";" and joins the tokens without spaces, so "print a b" prints
			// "ab".
			while (src.ReadToken(&token2)) {
				if (token2 == ";") {
					src.UnreadToken(&token2);
					break;
				}
				msg += token2.c_str();
			}
			gameLocal.Printf("ent gui 0x%x '%s': %s\n", entityNumber, name.c_str(), msg.c_str());
			continue;
		}

		// the entity, the GUI's entity or one of its targets may know the command
		src.UnreadToken(&token);
		// The command token was put back, so the handlers read it themselves. One that declines
		// must leave the lexer where it was, or the next candidate sees the wrong token.
		if (HandleSingleGuiCommand(entityGui, &src) || entityGui->HandleSingleGuiCommand(entityGui, &src)) {
			continue;
		}
		bool handled = false;
		for (int i = 0; i < entityGui->targets.Num() && !handled; i++) {
			kaEntity *ent = entityGui->targets[i].GetEntity();
			handled = ent && ent->HandleSingleGuiCommand(entityGui, &src);
		}
		if (!handled) {
			// Consumes the unknown word; otherwise the loop would read the same token for ever.
			// Its arguments are then read as commands of their own.
			src.ReadToken(&token);
			gameLocal.DPrintf("kaEntity::HandleGuiCommands: '%s' not handled\n", token.c_str());
		}
	}
}

// ---------------------------------------------------------------- curves

kaCurve_Spline<kaVec3> *kaEntity::GetSpline() const {
	// Only the first key with this prefix is used. The caller owns the returned spline and gets
	// null if there is no such key.
	const kaKeyValue *kv = spawnArgs.MatchPrefix("curve_");
	if (!kv) {
		return nullptr;
	}
	return SplineFromKey(kv->GetKey().c_str(), kv->GetValue().c_str());
}

kaCurve_Spline<kaVec3> *SplineFromKey(const char *key, const char *value) {
	// held until it is handed over: a lexer error in the value unwinds
	std::unique_ptr<kaCurve_Spline<kaVec3>> spline;
	// The key must begin with "curve_", as its length is skipped without a test. The rest selects
	// the kind regardless of case, and an unknown kind becomes a plain B-spline.
	const char *kind = key + strlen("curve_");
	if (kaStr::Icmp(kind, "CatmullRomSpline") == 0) {
		spline.reset(new kaCurve_CatmullRomSpline<kaVec3>());
	} else if (kaStr::Icmp(kind, "nubs") == 0) {
		spline.reset(new kaCurve_NonUniformBSpline<kaVec3>());
	} else if (kaStr::Icmp(kind, "nurbs") == 0) {
		spline.reset(new kaCurve_NURBS<kaVec3>());
	} else {
		spline.reset(new kaCurve_BSpline<kaVec3>());
	}
	spline->SetBoundaryType(kaCurve_Spline<kaVec3>::BT_CLAMPED);

	const int length = int(strlen(value));
	kaLexer src;
	src.LoadMemory(value, length, "curve_", 1);
	// The text holds the count and then the coordinates in parentheses, as in "2 ( 0 0 0 10 0 0
	// )".
	const int numPoints = src.ParseInt();
	src.ExpectTokenString("(");
	// the count comes from map data: no more points than the text can hold
	const int maxPoints = length / 6 + 1;
	// A point needs at least three digits and three separators, hence 6 characters. The 18
	// characters of "2 ( 0 0 0 10 0 0 )" allow up to 4 points. A count that fails returns an empty
	// spline, not null.
	if (numPoints < 0 || numPoints > maxPoints) {
		src.Warning("%d points do not fit the text of '%s'", numPoints, key);
		return spline.release();
	}
	for (int i = 0; i < numPoints; i++) {
		kaVec3 v;
		v.x = src.ParseFloat();
		v.y = src.ParseFloat();
		v.z = src.ParseFloat();
		// Points are spaced 100 apart in curve time: the first at 0, the second at 100, the third
		// at 200.
		spline->AddValue(100.0f * float(i), v);
	}
	src.ExpectTokenString(")");
	return spline.release();
}
