// The system events of the script language: what scripts call on "sys".
// They run on the calling thread: console output and variables, random
// numbers and the clocks, entities and spawning, the level's persistent
// arguments, vector and angle math, world traces, screen fades, strings and
// debug drawing. Their results go back through the thread's return
// operations. The events that act on entities are defined with the entities
// (vesk/entities/ThreadEntityEvents.cpp), those on articulated figures with
// the figures (vesk/af/ThreadFigureEvents.cpp); the table below holds them
// all. What the local player answers comes through the game object.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "framework/UsercmdGen.h"
#include "framework/decl/DeclManager.h"
#include "kalib/math/Angles.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/sound.h"
#include "vesk/Game_local.h"
#include "vesk/script/Thread.h"

// thread control
const kaEventDef EV_Thread_TerminateThread("terminate", "d");
// The second argument of a def lists the parameter letters in order and the optional third names
// the result. An event without parameters has nullptr here or leaves the argument out.
const kaEventDef EV_Thread_Pause("pause", nullptr);
const kaEventDef EV_Thread_Wait("wait", "f");
const kaEventDef EV_Thread_WaitFrame("waitFrame");
const kaEventDef EV_Thread_WaitFor("waitFor", "e");
const kaEventDef EV_Thread_WaitForThread("waitForThread", "d");
const kaEventDef EV_Thread_KillThread("killthread", "s");
const kaEventDef EV_Thread_SetThreadName("threadname", "s");
// output, checks and console variables
const kaEventDef EV_Thread_Print("print", "s");
const kaEventDef EV_Thread_PrintLn("println", "s");
const kaEventDef EV_Thread_Say("say", "s");
const kaEventDef EV_Thread_Assert("assert", "f");
const kaEventDef EV_Thread_Trigger("trigger", "e");
const kaEventDef EV_Thread_SetCvar("setcvar", "ss");
// The result letter has to agree with the return operation its handler calls: 's' goes with
// ReturnString, 'f' with ReturnFloat, 'd' with ReturnInt, 'v' with ReturnVector and 'e' with
// ReturnEntity.
const kaEventDef EV_Thread_GetCvar("getcvar", "s", 's');
const kaEventDef EV_Thread_Random("random", "f", 'f');
const kaEventDef EV_Thread_RandomInt("randomInt", "d", 'd');
const kaEventDef EV_Thread_GetTime("getTime", nullptr, 'f');
// entities and spawning
const kaEventDef EV_Thread_GetEntity("getEntity", "s", 'e');
const kaEventDef EV_Thread_Spawn("spawn", "s", 'e');
const kaEventDef EV_Thread_CopySpawnArgs("copySpawnArgs", "e");
const kaEventDef EV_Thread_SetSpawnArg("setSpawnArg", "ss");
const kaEventDef EV_Thread_SpawnString("SpawnString", "ss", 's');
const kaEventDef EV_Thread_SpawnFloat("SpawnFloat", "sf", 'f');
const kaEventDef EV_Thread_SpawnVector("SpawnVector", "sv", 'v');
// The quoted name is what scripts call, so its spelling is part of the script interface. Changing
// "Persistant" here would break each script that uses it.
const kaEventDef EV_Thread_ClearPersistantArgs("clearPersistantArgs");
const kaEventDef EV_Thread_SetPersistantArg("setPersistantArg", "ss");
const kaEventDef EV_Thread_GetPersistantString("getPersistantString", "s", 's');
const kaEventDef EV_Thread_GetPersistantFloat("getPersistantFloat", "s", 'f');
const kaEventDef EV_Thread_GetPersistantVector("getPersistantVector", "s", 'v');
// math
const kaEventDef EV_Thread_AngToForward("angToForward", "v", 'v');
const kaEventDef EV_Thread_AngToRight("angToRight", "v", 'v');
const kaEventDef EV_Thread_AngToUp("angToUp", "v", 'v');
const kaEventDef EV_Thread_Sine("sin", "f", 'f');
const kaEventDef EV_Thread_Cosine("cos", "f", 'f');
const kaEventDef EV_Thread_ArcSine("asin", "f", 'f');
const kaEventDef EV_Thread_ArcCosine("acos", "f", 'f');
const kaEventDef EV_Thread_SquareRoot("sqrt", "f", 'f');
const kaEventDef EV_Thread_Normalize("vecNormalize", "v", 'v');
const kaEventDef EV_Thread_VecLength("vecLength", "v", 'f');
const kaEventDef EV_Thread_VecDotProduct("DotProduct", "vv", 'f');
const kaEventDef EV_Thread_VecCrossProduct("CrossProduct", "vv", 'v');
const kaEventDef EV_Thread_VecToAngles("VecToAngles", "v", 'v');
const kaEventDef EV_Thread_VecToOrthoBasisAngles("VecToOrthoBasisAngles", "v", 'v');
const kaEventDef EV_Thread_RotateVector("rotateVector", "vv", 'v');
// signals, camera, traces and fades
const kaEventDef EV_Thread_OnSignal("onSignal", "des");
const kaEventDef EV_Thread_ClearSignal("clearSignalThread", "de");
const kaEventDef EV_Thread_SetCamera("setCamera", "e");
const kaEventDef EV_Thread_FirstPerson("firstPerson", nullptr);
const kaEventDef EV_Thread_Trace("trace", "vvvvde", 'f');
const kaEventDef EV_Thread_TracePoint("tracePoint", "vvde", 'f');
// The getTrace events take no arguments. They read the trace result kept in the thread, so a
// script runs its trace first and queries afterwards.
const kaEventDef EV_Thread_GetTraceFraction("getTraceFraction", nullptr, 'f');
const kaEventDef EV_Thread_GetTraceEndPos("getTraceEndPos", nullptr, 'v');
const kaEventDef EV_Thread_GetTraceNormal("getTraceNormal", nullptr, 'v');
const kaEventDef EV_Thread_GetTraceEntity("getTraceEntity", nullptr, 'e');
const kaEventDef EV_Thread_GetTraceJoint("getTraceJoint", nullptr, 's');
const kaEventDef EV_Thread_GetTraceBody("getTraceBody", nullptr, 's');
const kaEventDef EV_Thread_FadeIn("fadeIn", "vf");
const kaEventDef EV_Thread_FadeOut("fadeOut", "vf");
const kaEventDef EV_Thread_FadeTo("fadeTo", "vff");
const kaEventDef EV_SetShaderParm("setShaderParm", "df");
const kaEventDef EV_Thread_StartMusic("music", "s");
const kaEventDef EV_Thread_Warning("warning", "s");
const kaEventDef EV_Thread_Error("error", "s");
// strings
const kaEventDef EV_Thread_StrLen("strLength", "s", 'd');
const kaEventDef EV_Thread_StrLeft("strLeft", "sd", 's');
const kaEventDef EV_Thread_StrRight("strRight", "sd", 's');
const kaEventDef EV_Thread_StrSkip("strSkip", "sd", 's');
const kaEventDef EV_Thread_StrMid("strMid", "sdd", 's');
const kaEventDef EV_Thread_StrToFloat("strToFloat", "s", 'f');
// game state and debug drawing
const kaEventDef EV_Thread_RadiusDamage("radiusDamage", "vEEEsf");
// This yes/no answer is declared as a float, unlike influenceActive below, which is declared 'd'.
// The handlers use ReturnFloat and ReturnInt to match.
const kaEventDef EV_Thread_IsClient("isClient", nullptr, 'f');
const kaEventDef EV_Thread_IsMultiplayer("isMultiplayer", nullptr, 'f');
const kaEventDef EV_Thread_GetFrameTime("getFrameTime", nullptr, 'f');
const kaEventDef EV_Thread_GetTicsPerSecond("getTicsPerSecond", nullptr, 'f');
const kaEventDef EV_CacheSoundShader("cacheSoundShader", "s");
const kaEventDef EV_Thread_DebugLine("debugLine", "vvvf");
const kaEventDef EV_Thread_DebugArrow("debugArrow", "vvvdf");
const kaEventDef EV_Thread_DebugCircle("debugCircle", "vvvfdf");
const kaEventDef EV_Thread_DebugBounds("debugBounds", "vvvf");
const kaEventDef EV_Thread_DrawText("drawText", "svfvdf");
const kaEventDef EV_Thread_InfluenceActive("influenceActive", nullptr, 'd');

// The table binds each event def to the member that serves it. A new event needs a def, a row here
// and a handler whose parameters follow the def's letters in order: "vvvf" for debugLine is three
// vectors and a float.
KA_GAME_CLASS_DEFINE(kaThread, kaClass)
	KA_GAME_EVENT(EV_Thread_Execute, kaThread::Event_Execute)
	KA_GAME_EVENT(EV_Thread_TerminateThread, kaThread::Event_TerminateThread)
	KA_GAME_EVENT(EV_Thread_Pause, kaThread::Event_Pause)
	KA_GAME_EVENT(EV_Thread_Wait, kaThread::Event_Wait)
	KA_GAME_EVENT(EV_Thread_WaitFrame, kaThread::Event_WaitFrame)
	KA_GAME_EVENT(EV_Thread_WaitFor, kaThread::Event_WaitFor)
	KA_GAME_EVENT(EV_Thread_WaitForThread, kaThread::Event_WaitForThread)
	KA_GAME_EVENT(EV_Thread_Print, kaThread::Event_Print)
	KA_GAME_EVENT(EV_Thread_PrintLn, kaThread::Event_PrintLn)
	KA_GAME_EVENT(EV_Thread_Say, kaThread::Event_Say)
	KA_GAME_EVENT(EV_Thread_Assert, kaThread::Event_Assert)
	KA_GAME_EVENT(EV_Thread_Trigger, kaThread::Event_Trigger)
	KA_GAME_EVENT(EV_Thread_SetCvar, kaThread::Event_SetCvar)
	KA_GAME_EVENT(EV_Thread_GetCvar, kaThread::Event_GetCvar)
	KA_GAME_EVENT(EV_Thread_Random, kaThread::Event_Random)
	KA_GAME_EVENT(EV_Thread_RandomInt, kaThread::Event_RandomInt)
	KA_GAME_EVENT(EV_Thread_GetTime, kaThread::Event_GetTime)
	KA_GAME_EVENT(EV_Thread_KillThread, kaThread::Event_KillThread)
	KA_GAME_EVENT(EV_Thread_SetThreadName, kaThread::Event_SetThreadName)
	KA_GAME_EVENT(EV_Thread_GetEntity, kaThread::Event_GetEntity)
	KA_GAME_EVENT(EV_Thread_Spawn, kaThread::Event_Spawn)
	KA_GAME_EVENT(EV_Thread_CopySpawnArgs, kaThread::Event_CopySpawnArgs)
	KA_GAME_EVENT(EV_Thread_SetSpawnArg, kaThread::Event_SetSpawnArg)
	KA_GAME_EVENT(EV_Thread_SpawnString, kaThread::Event_SpawnString)
	KA_GAME_EVENT(EV_Thread_SpawnFloat, kaThread::Event_SpawnFloat)
	KA_GAME_EVENT(EV_Thread_SpawnVector, kaThread::Event_SpawnVector)
	KA_GAME_EVENT(EV_Thread_ClearPersistantArgs, kaThread::Event_ClearPersistantArgs)
	KA_GAME_EVENT(EV_Thread_SetPersistantArg, kaThread::Event_SetPersistantArg)
	KA_GAME_EVENT(EV_Thread_GetPersistantString, kaThread::Event_GetPersistantString)
	KA_GAME_EVENT(EV_Thread_GetPersistantFloat, kaThread::Event_GetPersistantFloat)
	KA_GAME_EVENT(EV_Thread_GetPersistantVector, kaThread::Event_GetPersistantVector)
	KA_GAME_EVENT(EV_Thread_AngToForward, kaThread::Event_AngToForward)
	KA_GAME_EVENT(EV_Thread_AngToRight, kaThread::Event_AngToRight)
	KA_GAME_EVENT(EV_Thread_AngToUp, kaThread::Event_AngToUp)
	KA_GAME_EVENT(EV_Thread_Sine, kaThread::Event_GetSine)
	KA_GAME_EVENT(EV_Thread_Cosine, kaThread::Event_GetCosine)
	KA_GAME_EVENT(EV_Thread_ArcSine, kaThread::Event_GetArcSine)
	KA_GAME_EVENT(EV_Thread_ArcCosine, kaThread::Event_GetArcCosine)
	KA_GAME_EVENT(EV_Thread_SquareRoot, kaThread::Event_GetSquareRoot)
	KA_GAME_EVENT(EV_Thread_Normalize, kaThread::Event_VecNormalize)
	KA_GAME_EVENT(EV_Thread_VecLength, kaThread::Event_VecLength)
	KA_GAME_EVENT(EV_Thread_VecDotProduct, kaThread::Event_VecDotProduct)
	KA_GAME_EVENT(EV_Thread_VecCrossProduct, kaThread::Event_VecCrossProduct)
	KA_GAME_EVENT(EV_Thread_VecToAngles, kaThread::Event_VecToAngles)
	KA_GAME_EVENT(EV_Thread_VecToOrthoBasisAngles, kaThread::Event_VecToOrthoBasisAngles)
	KA_GAME_EVENT(EV_Thread_RotateVector, kaThread::Event_RotateVector)
	KA_GAME_EVENT(EV_Thread_OnSignal, kaThread::Event_OnSignal)
	KA_GAME_EVENT(EV_Thread_ClearSignal, kaThread::Event_ClearSignalThread)
	KA_GAME_EVENT(EV_Thread_SetCamera, kaThread::Event_SetCamera)
	KA_GAME_EVENT(EV_Thread_FirstPerson, kaThread::Event_FirstPerson)
	KA_GAME_EVENT(EV_Thread_Trace, kaThread::Event_Trace)
	KA_GAME_EVENT(EV_Thread_TracePoint, kaThread::Event_TracePoint)
	KA_GAME_EVENT(EV_Thread_GetTraceFraction, kaThread::Event_GetTraceFraction)
	KA_GAME_EVENT(EV_Thread_GetTraceEndPos, kaThread::Event_GetTraceEndPos)
	KA_GAME_EVENT(EV_Thread_GetTraceNormal, kaThread::Event_GetTraceNormal)
	KA_GAME_EVENT(EV_Thread_GetTraceEntity, kaThread::Event_GetTraceEntity)
	KA_GAME_EVENT(EV_Thread_GetTraceJoint, kaThread::Event_GetTraceJoint)
	KA_GAME_EVENT(EV_Thread_GetTraceBody, kaThread::Event_GetTraceBody)
	KA_GAME_EVENT(EV_Thread_FadeIn, kaThread::Event_FadeIn)
	KA_GAME_EVENT(EV_Thread_FadeOut, kaThread::Event_FadeOut)
	KA_GAME_EVENT(EV_Thread_FadeTo, kaThread::Event_FadeTo)
	KA_GAME_EVENT(EV_SetShaderParm, kaThread::Event_SetShaderParm)
	KA_GAME_EVENT(EV_Thread_StartMusic, kaThread::Event_StartMusic)
	KA_GAME_EVENT(EV_Thread_Warning, kaThread::Event_Warning)
	KA_GAME_EVENT(EV_Thread_Error, kaThread::Event_Error)
	KA_GAME_EVENT(EV_Thread_StrLen, kaThread::Event_StrLen)
	KA_GAME_EVENT(EV_Thread_StrLeft, kaThread::Event_StrLeft)
	KA_GAME_EVENT(EV_Thread_StrRight, kaThread::Event_StrRight)
	KA_GAME_EVENT(EV_Thread_StrSkip, kaThread::Event_StrSkip)
	KA_GAME_EVENT(EV_Thread_StrMid, kaThread::Event_StrMid)
	KA_GAME_EVENT(EV_Thread_StrToFloat, kaThread::Event_StrToFloat)
	KA_GAME_EVENT(EV_Thread_RadiusDamage, kaThread::Event_RadiusDamage)
	KA_GAME_EVENT(EV_Thread_IsClient, kaThread::Event_IsClient)
	KA_GAME_EVENT(EV_Thread_IsMultiplayer, kaThread::Event_IsMultiplayer)
	KA_GAME_EVENT(EV_Thread_GetFrameTime, kaThread::Event_GetFrameTime)
	KA_GAME_EVENT(EV_Thread_GetTicsPerSecond, kaThread::Event_GetTicsPerSecond)
	KA_GAME_EVENT(EV_CacheSoundShader, kaThread::Event_CacheSoundShader)
	KA_GAME_EVENT(EV_Thread_DebugLine, kaThread::Event_DebugLine)
	KA_GAME_EVENT(EV_Thread_DebugArrow, kaThread::Event_DebugArrow)
	KA_GAME_EVENT(EV_Thread_DebugCircle, kaThread::Event_DebugCircle)
	KA_GAME_EVENT(EV_Thread_DebugBounds, kaThread::Event_DebugBounds)
	KA_GAME_EVENT(EV_Thread_DrawText, kaThread::Event_DrawText)
	KA_GAME_EVENT(EV_Thread_InfluenceActive, kaThread::Event_InfluenceActive)
KA_GAME_CLASS_END

namespace {

// Script times are float seconds, engine times whole milliseconds: 1.5 becomes 1500. The fraction
// of a millisecond is cut off, and ScriptFloatToInt makes NaN 0 and holds huge times at the ends
// of int, so 3000000 seconds give INT_MAX instead of an undefined conversion.
int SecondsToMs(float seconds) {
	return ScriptFloatToInt(seconds * kaMath::M_SEC2MS);
}

// Scripts pass a colour as a three-component vector, while the debug drawing calls get four
// components. The fourth is fixed at 0.
kaVec4 DebugColor(const kaVec3 &color) {
	return kaVec4(color.x, color.y, color.z, 0.0f);
}

// The entity in a slot the clip world names; null outside the table.
kaEntity *EntityInSlot(int num) {
	// Both bounds are tested before the table is indexed. A slot inside the table can still be
	// empty, so callers have to expect null in either case.
	return num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- output and checks

void kaThread::Event_Print(const char *text) {
	// The text goes through "%s" so that a percent sign in it is printed and not taken as a
	// conversion that would look for further arguments.
	gameLocal.Printf("%s", text);
}

void kaThread::Event_PrintLn(const char *text) {
	gameLocal.Printf("%s\n", text);
}

void kaThread::Event_Say(const char *text) {
	// the text stays one quoted argument of one command: a quote or a line
	// end in it would end the argument or the command
	kaStr quoted = text;
	// Each replacement swaps one character for one, so the length stays the same and the index
	// stays valid. The text He said "hi" is sent as He said 'hi'.
	for (int i = 0; i < quoted.Length(); i++) {
		if (quoted[i] == '"') {
			quoted[i] = '\'';
		} else if (quoted[i] == '\n' || quoted[i] == '\r') {
			quoted[i] = ' ';
		}
	}
	// The quotes added here make the whole text a single argument, spaces included, which is why
	// the loop above must run first.
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, va("say \"%s\"", quoted.c_str()));
}

// Only zero fails, negative zero included. Any other value passes, negative numbers too, and so
// does NaN, since it compares unequal to 0.
void kaThread::Event_Assert(float value) {
	if (value == 0.0f) {
		Error("Assertion failed");
	}
}

void kaThread::Event_Warning(const char *text) {
	// As with printing, the script's text is passed as data for "%s" and not as the format itself.
	Warning("%s", text);
}

void kaThread::Event_Error(const char *text) {
	Error("%s", text);
}

// ---------------------------------------------------------------- console variables and game state

void kaThread::Event_SetCvar(const char *name, const char *value) {
	// Values travel as text in both directions, so a script that wants a number from getcvar has
	// to convert it, for instance with strToFloat.
	cvarSystem->SetCVarString(name, value, 0);
}

void kaThread::Event_GetCvar(const char *name) {
	ReturnString(cvarSystem->GetCVarString(name));
}

// Scales the generator's float by range, so a range of 0 gives 0 and a negative range turns the
// sign around. This event and randomInt draw from the one generator in gameLocal, so calls to
// either move the sequence on for the other.
void kaThread::Event_Random(float range) {
	ReturnFloat(gameLocal.random.RandomFloat() * range);
}

void kaThread::Event_RandomInt(int range) {
	ReturnInt(gameLocal.random.RandomInt(range));
}

// Reads realClientTime, which is counted in milliseconds, and hands it over in seconds: 2500
// becomes 2.5.
void kaThread::Event_GetTime() {
	ReturnFloat(gameLocal.realClientTime * kaMath::M_MS2SEC);
}

// The length of a game frame in seconds; with msec at 16 the script gets 0.016.
void kaThread::Event_GetFrameTime() {
	ReturnFloat(gameLocal.msec * kaMath::M_MS2SEC);
}

void kaThread::Event_GetTicsPerSecond() {
	ReturnFloat(float(usercmd_hz));
}

void kaThread::Event_IsClient() {
	ReturnFloat(gameLocal.isClient ? 1.0f : 0.0f);
}

void kaThread::Event_IsMultiplayer() {
	ReturnFloat(gameLocal.isMultiplayer ? 1.0f : 0.0f);
}

// Answered as an int because the event is declared with the result letter 'd'.
void kaThread::Event_InfluenceActive() {
	ReturnInt(gameLocal.LocalPlayerInfluenced() ? 1 : 0);
}

// Valid indices run from 0 to MAX_GLOBAL_SHADER_PARMS - 1. The value lands in a table of the game
// object and not in the thread, so it is shared with everything that reads the global parameters
// and stays set after the script has ended.
void kaThread::Event_SetShaderParm(int parmnum, float value) {
	if (parmnum < 0 || parmnum >= MAX_GLOBAL_SHADER_PARMS) {
		Error("shader parm index (%d) out of range", parmnum);
	}
	gameLocal.globalShaderParms[parmnum] = value;
}

void kaThread::Event_StartMusic(const char *text) {
	// Without a sound world the request is dropped silently and the script runs on.
	if (gameSoundWorld) {
		gameSoundWorld->PlayShaderDirectly(text, -1);
	}
}

// The declaration that is found is not kept. The event exists for the lookup itself, which a
// script can make ahead of the moment it plays the sound.
void kaThread::Event_CacheSoundShader(const char *soundName) {
	declManager->FindSound(soundName, true);
}

// ---------------------------------------------------------------- entities and spawning

void kaThread::Event_GetEntity(const char *name) {
	// A name of the form "*12" addresses entity slot 12 directly; anything else, an empty name
	// included, is looked up by name.
	if (name[0] == '*') {
		// strtol stops at the first character that is not a digit and gives 0 when there is none,
		// so "*7abc" means slot 7 and "*abc" slot 0. The result stays a long until the range test,
		// so a number too large for int is caught there and does not wrap into a valid slot.
		const long num = strtol(name + 1, nullptr, 10);
		if (num < 0 || num >= MAX_GENTITIES) {
			Error("Entity number in string out of range.");
		}
		// A slot in range may hold no entity, and then the script receives the null entity.
		ReturnEntity(gameLocal.entities[num]);
		return;
	}
	ReturnEntity(gameLocal.FindEntity(name));
}

// Finishes the sequence that setSpawnArg begins: the arguments pile up in spawnArgs, this event
// adds the class name, spawns from the lot and empties it.
void kaThread::Event_Spawn(const char *classname) {
	// Starts as null so that a spawn which produces no entity returns the null entity and not an
	// undefined pointer.
	kaEntity *ent = nullptr;
	// Set after the script's own arguments, so the classname passed to spawn takes the place of a
	// "classname" key given earlier through setSpawnArg.
	spawnArgs.Set("classname", classname);
	gameLocal.SpawnEntityDef(spawnArgs, &ent);
	ReturnEntity(ent);
	// Without this the arguments of one spawn would leak into the next. It comes after the spawn
	// has read them, so SpawnString and its companions no longer find these keys afterwards.
	spawnArgs.Clear();
}

// Only collects the pair; nothing is created until the script calls spawn.
void kaThread::Event_SetSpawnArg(const char *key, const char *value) {
	spawnArgs.Set(key, value);
}

void kaThread::Event_SpawnString(const char *key, const char *defaultValue) {
	ReturnString(spawnArgs.GetString(key, defaultValue));
}

void kaThread::Event_SpawnFloat(const char *key, float defaultValue) {
	// The dictionary takes its default as text, so the float is written out first. "%f" keeps six
	// decimals: 0.5 becomes "0.500000", and a default of 0.0000001 becomes "0.000000", which is 0.
	ReturnFloat(spawnArgs.GetFloat(key, va("%f", defaultValue)));
}

void kaThread::Event_SpawnVector(const char *key, const kaVec3 &defaultValue) {
	// The three components are formatted in a single va call, in the space-separated form in which
	// vectors are stored as text: 1, 2, 3 becomes "1.000000 2.000000 3.000000".
	ReturnVector(spawnArgs.GetVector(key, va("%f %f %f", defaultValue.x, defaultValue.y, defaultValue.z)));
}

// Empties the whole dictionary, including the keys that other threads have set, since it belongs
// to the game object and not to the thread.
void kaThread::Event_ClearPersistantArgs() {
	gameLocal.persistentLevelInfo.Clear();
}

// Values are stored as text whatever they mean. The getters for floats and vectors convert on
// reading, so a vector has to be written as three numbers with spaces between them.
void kaThread::Event_SetPersistantArg(const char *key, const char *value) {
	gameLocal.persistentLevelInfo.Set(key, value);
}

void kaThread::Event_GetPersistantString(const char *key) {
	ReturnString(gameLocal.persistentLevelInfo.GetString(key, ""));
}

void kaThread::Event_GetPersistantFloat(const char *key) {
	// A key that was never set reads as 0, so a script can't tell it from a stored 0 by this event
	// alone.
	ReturnFloat(gameLocal.persistentLevelInfo.GetFloat(key, "0"));
}

void kaThread::Event_GetPersistantVector(const char *key) {
	// The default is the zero vector, for the same reason as with floats: a missing key gives a
	// usable value and no error.
	ReturnVector(gameLocal.persistentLevelInfo.GetVector(key, "0 0 0"));
}

void kaThread::Event_FirstPerson() {
	// Passing no camera entity ends the use of a script camera.
	gameLocal.SetCamera(nullptr);
}

void kaThread::Event_RadiusDamage(const kaVec3 &origin, kaEntity *inflictor, kaEntity *attacker,
	kaEntity *ignore, const char *damageDefName, float dmgPower) {
	// The ignore entity is passed for two parameters in a row. The script names a single entity,
	// and it fills both roles.
	gameLocal.RadiusDamage(origin, inflictor, attacker, ignore, ignore, damageDefName, dmgPower);
}

// ---------------------------------------------------------------- presentation

void kaThread::Event_FadeIn(const kaVec3 &color, float time) {
	Event_FadeTo(color, 0.0f, time);
}

void kaThread::Event_FadeOut(const kaVec3 &color, float time) {
	Event_FadeTo(color, 1.0f, time);
}

// a dedicated server has no local player and so no view to fade
void kaThread::Event_FadeTo(const kaVec3 &color, float alpha, float time) {
	// The colour and the target alpha are packed into one four-component value. fadeOut with black
	// and 2 seconds arrives here as (0, 0, 0, 1) and 2000 milliseconds.
	gameLocal.FadeLocalPlayerView(kaVec4(color.x, color.y, color.z, alpha), SecondsToMs(time));
}

// ---------------------------------------------------------------- math

void kaThread::Event_AngToForward(const kaVec3 &angles) {
	// The script language has no type for angles, so they come in as a plain vector and are
	// converted to kaAngles here.
	ReturnVector(kaAngles(angles).ToForward());
}

void kaThread::Event_AngToRight(const kaVec3 &angles) {
	kaVec3 right;
	// ToVectors writes through the pointers it is given. Forward comes first and is passed as null
	// because it is not wanted.
	kaAngles(angles).ToVectors(nullptr, &right);
	ReturnVector(right);
}

void kaThread::Event_AngToUp(const kaVec3 &angles) {
	kaVec3 up;
	kaAngles(angles).ToVectors(nullptr, nullptr, &up);
	ReturnVector(up);
}

// Scripts work in degrees and the C++ library in radians, so the angle is converted on the way in:
// 30 gives 0.5.
void kaThread::Event_GetSine(float angle) {
	ReturnFloat(std::sin(angle * kaMath::M_DEG2RAD));
}

void kaThread::Event_GetCosine(float angle) {
	ReturnFloat(std::cos(angle * kaMath::M_DEG2RAD));
}

// The result is in degrees, from -90 to 90: 0.5 gives 30. Rounding can push a computed sine
// slightly past 1, where std::asin would return NaN.
void kaThread::Event_GetArcSine(float a) {
	// held at the ends for arguments outside -1 .. 1
	ReturnFloat(a <= -1.0f ? -90.0f : a >= 1.0f ? 90.0f : std::asin(a) * kaMath::M_RAD2DEG);
}

// The angle is converted back to degrees on the way out, so an argument of 0 gives 90.
void kaThread::Event_GetArcCosine(float a) {
	ReturnFloat(kaMath::ACos(a) * kaMath::M_RAD2DEG);
}

void kaThread::Event_GetSquareRoot(float theSquare) {
	ReturnFloat(kaMath::Sqrt(theSquare));
}

void kaThread::Event_VecNormalize(const kaVec3 &vec) {
	// The argument is const and NormalizeFast works in place, so the scaling is done on a copy.
	kaVec3 n = vec;
	n.NormalizeFast();
	ReturnVector(n);
}

void kaThread::Event_VecLength(const kaVec3 &vec) {
	// The root of the summed squares: for (3, 4, 0) that is the root of 25, so 5.
	ReturnFloat(kaMath::Sqrt(vec.LengthSqr()));
}

void kaThread::Event_VecDotProduct(const kaVec3 &vec1, const kaVec3 &vec2) {
	// Between two vectors the * operator is the dot product and gives one number: (1, 2, 3) and
	// (4, 5, 6) give 4 + 10 + 18 = 32.
	ReturnFloat(vec1 * vec2);
}

void kaThread::Event_VecCrossProduct(const kaVec3 &vec1, const kaVec3 &vec2) {
	// The order of the operands matters. Swapping them reverses the direction of the result.
	ReturnVector(vec1.Cross(vec2));
}

void kaThread::Event_VecToAngles(const kaVec3 &vec) {
	const kaAngles ang = vec.ToAngles();
	// Angles go back to the script as a vector whose components are the angles at index 0, 1 and
	// 2.
	ReturnVector(kaVec3(ang[0], ang[1], ang[2]));
}

void kaThread::Event_VecToOrthoBasisAngles(const kaVec3 &vec) {
	kaVec3 left, up;
	// Fills in two directions perpendicular to vec, which complete it to a set of three axes.
	vec.OrthogonalBasis(left, up);
	// vec is the third axis here, after left and up, so the angles differ from those of
	// VecToAngles for the same vector. It goes in unscaled, so the caller has to supply a unit
	// vector for the matrix to be a pure rotation.
	const kaMat3 axis(left, up, vec);
	const kaAngles ang = axis.ToAngles();
	ReturnVector(kaVec3(ang[0], ang[1], ang[2]));
}

void kaThread::Event_RotateVector(const kaVec3 &vec, const kaVec3 &ang) {
	// The vector stands on the left of the matrix, and the order is part of the result: with the
	// other convention for the product the rotation would run the opposite way.
	ReturnVector(vec * kaAngles(ang).ToMat3());
}

// ---------------------------------------------------------------- traces

void kaThread::Event_GetTraceFraction() {
	// The share of the path covered before the hit: 0.25 on a path of 100 units means contact
	// after 25. A value of 1 means that nothing was hit.
	ReturnFloat(trace.fraction);
}

void kaThread::Event_GetTraceEndPos() {
	ReturnVector(trace.endPos);
}

void kaThread::Event_GetTraceNormal() {
	// The contact data counts only when something was hit, that is with a fraction below 1.
	// Otherwise the script gets the zero vector, which can't be mistaken for a surface normal, as
	// that has length 1.
	ReturnVector(trace.fraction < 1.0f ? trace.contact.normal : vec3_origin);
}

void kaThread::Event_GetTraceEntity() {
	// Two checks are needed: the fraction tells whether there is a contact at all, and
	// EntityInSlot covers a contact whose number lies outside the entity table.
	ReturnEntity(trace.fraction < 1.0f ? EntityInSlot(trace.contact.entityNum) : nullptr);
}

// ---------------------------------------------------------------- strings

void kaThread::Event_StrLen(const char *string) {
	// Counts bytes up to the terminator, not characters, so a letter stored in several bytes
	// counts several times. The other string events count the same way.
	ReturnInt(int(strlen(string)));
}

void kaThread::Event_StrLeft(const char *string, int num) {
	if (num < 0) {
		ReturnString("");
		return;
	}
	const int len = int(strlen(string));
	// A string shorter than num is returned whole. From "hello", 3 gives "hel" and 9 gives
	// "hello".
	ReturnString(len < num ? string : kaStr(string).Left(num).c_str());
}

void kaThread::Event_StrRight(const char *string, int num) {
	if (num < 0) {
		ReturnString("");
		return;
	}
	const int len = int(strlen(string));
	// The tail is returned without a copy by moving the pointer: for "hello" and 3 it starts at 5
	// - 3 = 2, which gives "llo". The length test keeps the pointer from moving in front of the
	// string.
	ReturnString(len < num ? string : string + len - num);
}

void kaThread::Event_StrSkip(const char *string, int num) {
	if (num < 0) {
		// A negative count skips nothing, so the string comes back whole.
		ReturnString(string);
		return;
	}
	const int len = int(strlen(string));
	// With num equal to the length the pointer rests on the terminator, which is still inside the
	// string and reads as empty. Only a larger num would go past it, and the test catches that.
	ReturnString(len < num ? "" : string + num);
}

void kaThread::Event_StrMid(const char *string, int start, int num) {
	if (num < 0) {
		ReturnString("");
		return;
	}
	const int len = int(strlen(string));
	// The start is brought into 0 .. len first, because the next line relies on len - start not
	// being negative. A negative start becomes 0 without shortening num: -2 and 3 on "hello" give
	// "hel".
	start = start < 0 ? 0 : start > len ? len : start;
	// The count is cut to what remains after start: 3 and 10 on "hello" leave 2, which gives "lo".
	num = num > len - start ? len - start : num;
	ReturnString(kaStr(string).Mid(start, num).c_str());
}

void kaThread::Event_StrToFloat(const char *string) {
	// atof reads as far as the text looks like a number, so "12abc" gives 12, and text that does
	// not begin with a number gives 0 without an error.
	ReturnFloat(float(atof(string)));
}

// ---------------------------------------------------------------- debug drawing

void kaThread::Event_DebugLine(const kaVec3 &color, const kaVec3 &start, const kaVec3 &end, float lifetime) {
	// Each debug drawing event does nothing when there is no render world, so scripts may call
	// them without checking first.
	if (gameRenderWorld) {
		gameRenderWorld->DebugLine(DebugColor(color), start, end, SecondsToMs(lifetime), false);
	}
}

void kaThread::Event_DebugArrow(const kaVec3 &color, const kaVec3 &start, const kaVec3 &end, int size,
	float lifetime) {
	if (gameRenderWorld) {
		gameRenderWorld->DebugArrow(DebugColor(color), start, end, size, SecondsToMs(lifetime));
	}
}

void kaThread::Event_DebugCircle(const kaVec3 &color, const kaVec3 &origin, const kaVec3 &dir, float radius,
	int numSteps, float lifetime) {
	if (gameRenderWorld) {
		// numSteps is passed on unchanged, as are the radius and the direction; only the colour
		// and the lifetime are converted.
		gameRenderWorld->DebugCircle(DebugColor(color), origin, dir, radius, numSteps, SecondsToMs(lifetime), false);
	}
}

void kaThread::Event_DebugBounds(const kaVec3 &color, const kaVec3 &mins, const kaVec3 &maxs, float lifetime) {
	if (gameRenderWorld) {
		// The box is passed with a zero origin, so mins and maxs are world positions and not
		// offsets from an entity.
		gameRenderWorld->DebugBounds(DebugColor(color), kaBounds(mins, maxs), vec3_origin, SecondsToMs(lifetime));
	}
}

