// Script threads: the unit of script execution. A thread is a game object
// with one interpreter, a number unique among the living threads, a name
// and a wait state. Threads are scheduled through the game's event queue: a
// thread that waits for a time posts its own execute event for the moment
// the wait ends; one that waits for an entity's move or for another thread
// is woken by that entity or thread. Threads delete themselves (through
// EV_Remove) when their script ends, unless their owner keeps them.
#pragma once

#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "vesk/gamesys/Class.h"
#include "cm/CollisionModel.h"
#include "vesk/script/Interpreter.h"

class kaCmdArgs;

extern const kaEventDef EV_Thread_Execute;
// Sent to an entity by waitFor: a moving entity keeps the current thread's
// number and answers 1, any other 0.
extern const kaEventDef EV_Thread_SetCallback;
// Events that threads and entities both answer, defined once with the
// threads: a shader parameter (the global one on "sys", an entity's own on
// an entity) and the caching of a sound shader.
extern const kaEventDef EV_SetShaderParm;
extern const kaEventDef EV_CacheSoundShader;

class kaThread : public kaClass {
public:
	KA_GAME_CLASS(kaThread);

	// The entity number that means "no entity".
	static const int NO_ENTITY = 4095;
	// Threads started at once from inside other threads, at most.
	static const int MAX_NESTED_EXECUTE = 64;

	// An idle thread named "thread_<number>".
	kaThread();
	// Positioned at the object function with self as its first parameter.
	kaThread(kaEntity *self, const function_t *func);
	kaThread(const function_t *func);
	// Started from the arguments on top of the source's locals stack.
	kaThread(kaInterpreter *source, const function_t *func, int args);
	kaThread(kaInterpreter *source, kaEntity *self, const function_t *func, int args);
	~kaThread() override;

	// The thread stays after its script ends.
	void ManualDelete() { interpreter.deleteWhenDone = false; }
	void SetThreadName(const char *name) { threadName = name; }
	const char *GetThreadName() const { return threadName.c_str(); }
	int GetThreadNum() const { return threadNum; }
	kaInterpreter &GetInterpreter() { return interpreter; }
	const kaInterpreter &GetInterpreter() const { return interpreter; }
	bool IsDoneProcessing() const { return interpreter.doneProcessing; }
	bool IsDying() const { return interpreter.dying; }
	kaDict &GetSpawnArgs() { return spawnArgs; }
	int GetWaitUntil() const { return waitUntil; }

	// The owner calls Execute itself; no execute events are posted.
	void SetOwnerRuns();
	void MarkFinished() { interpreter.dying = true; }
	void SetTraceCalls(bool on) { interpreter.traceCalls = on; }

	// True when the thread finished.
	bool Execute();
	// Cancels a pending execute event and executes at once.
	bool Start();
	// Cancels a pending execute event and posts one after the delay.
	void DelayedStart(int delay);

	void CallFunction(const function_t *func, bool clearStack);
	void CallFunction(kaEntity *self, const function_t *func, bool clearStack);

	void Pause();
	void End();
	void WaitMS(int time);
	void WaitSec(float time);
	void WaitFrame();
	bool IsWaiting() const;
	bool IsWaitingFor(kaEntity *ent) const;
	void ObjectMoveDone(kaEntity *ent);
	void ThreadCallback(kaThread *thread);

	[[noreturn]] void Error(const char *fmt, ...) const KA_PRINTF_LIKE(2, 3);
	void Warning(const char *fmt, ...) const KA_PRINTF_LIKE(2, 3);
	void DisplayInfo() const;

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	static kaThread *GetThread(int num);
	static kaThread *CurrentThread() { return currentThread; }
	static int CurrentThreadNum() { return currentThread ? currentThread->threadNum : 0; }
	static int NumThreads() { return threadList.Num(); }
	static kaThread *GetThreadByIndex(int index) { return threadList[index]; }
	// Kills every thread whose name begins with the name up to its first '*'.
	static void KillThread(const char *name);
	static void KillThread(int num);
	static void ObjectMoveDone(int threadnum, kaEntity *ent);
	// Deletes every thread; numbers start again at 1.
	static void Restart();
	// The console's listThreads.
	static void ListThreads_f(const kaCmdArgs &args);
	static bool BeginMultiFrameEvent(kaEntity *ent, const kaEventDef *event);
	static void EndMultiFrameEvent(kaEntity *ent, const kaEventDef *event);

	// What event callbacks hand back to the script.
	static void ReturnString(const char *text);
	static void ReturnFloat(float value);
	static void ReturnInt(int value);
	static void ReturnVector(const kaVec3 &vec);
	static void ReturnEntity(kaEntity *ent);

	// The result of the last trace of any thread.
	static trace_t trace;

	// The thread-control events scripts call through "sys".
	void Event_Execute();
	void Event_TerminateThread(int num);
	void Event_Pause();
	void Event_Wait(float time);
	void Event_WaitFrame();
	void Event_WaitFor(kaEntity *ent);
	void Event_WaitForThread(int num);
	void Event_KillThread(const char *name);
	void Event_SetThreadName(const char *name);

	// The rest of the system events (ThreadEvents.cpp; those on entities in
	// vesk/entities/ThreadEntityEvents.cpp, on figures in
	// vesk/af/ThreadFigureEvents.cpp).
	void Event_Print(const char *text);
	void Event_PrintLn(const char *text);
	void Event_Say(const char *text);
	void Event_Assert(float value);
	void Event_Trigger(kaEntity *ent);
	void Event_SetCvar(const char *name, const char *value);
	void Event_GetCvar(const char *name);
	void Event_Random(float range);
	void Event_RandomInt(int range);
	void Event_GetTime();
	void Event_GetEntity(const char *name);
	void Event_Spawn(const char *classname);
	void Event_CopySpawnArgs(kaEntity *ent);
	void Event_SetSpawnArg(const char *key, const char *value);
	void Event_SpawnString(const char *key, const char *defaultValue);
	void Event_SpawnFloat(const char *key, float defaultValue);
	void Event_SpawnVector(const char *key, const kaVec3 &defaultValue);
	void Event_ClearPersistantArgs();
	void Event_SetPersistantArg(const char *key, const char *value);
	void Event_GetPersistantString(const char *key);
	void Event_GetPersistantFloat(const char *key);
	void Event_GetPersistantVector(const char *key);
	void Event_AngToForward(const kaVec3 &angles);
	void Event_AngToRight(const kaVec3 &angles);
	void Event_AngToUp(const kaVec3 &angles);
	void Event_GetSine(float angle);
	void Event_GetCosine(float angle);
	void Event_GetArcSine(float a);
	void Event_GetArcCosine(float a);
	void Event_GetSquareRoot(float theSquare);
	void Event_VecNormalize(const kaVec3 &vec);
	void Event_VecLength(const kaVec3 &vec);
	void Event_VecDotProduct(const kaVec3 &vec1, const kaVec3 &vec2);
	void Event_VecCrossProduct(const kaVec3 &vec1, const kaVec3 &vec2);
	void Event_VecToAngles(const kaVec3 &vec);
	void Event_VecToOrthoBasisAngles(const kaVec3 &vec);
	void Event_RotateVector(const kaVec3 &vec, const kaVec3 &ang);
	void Event_OnSignal(int signal, kaEntity *ent, const char *func);
	void Event_ClearSignalThread(int signal, kaEntity *ent);
	void Event_SetCamera(kaEntity *ent);
	void Event_FirstPerson();
	void Event_Trace(const kaVec3 &start, const kaVec3 &end, const kaVec3 &mins, const kaVec3 &maxs,
		int contentsMask, kaEntity *passEntity);
	void Event_TracePoint(const kaVec3 &start, const kaVec3 &end, int contentsMask, kaEntity *passEntity);
	void Event_GetTraceFraction();
	void Event_GetTraceEndPos();
	void Event_GetTraceNormal();
	void Event_GetTraceEntity();
	void Event_GetTraceJoint();
	void Event_GetTraceBody();
	void Event_FadeIn(const kaVec3 &color, float time);
	void Event_FadeOut(const kaVec3 &color, float time);
	void Event_FadeTo(const kaVec3 &color, float alpha, float time);
	void Event_SetShaderParm(int parmnum, float value);
	void Event_StartMusic(const char *text);
	void Event_Warning(const char *text);
	void Event_Error(const char *text);
	void Event_StrLen(const char *string);
	void Event_StrLeft(const char *string, int num);
	void Event_StrRight(const char *string, int num);
	void Event_StrSkip(const char *string, int num);
	void Event_StrMid(const char *string, int start, int num);
	void Event_StrToFloat(const char *string);
	void Event_RadiusDamage(const kaVec3 &origin, kaEntity *inflictor, kaEntity *attacker, kaEntity *ignore,
		const char *damageDefName, float dmgPower);
	void Event_IsClient();
	void Event_IsMultiplayer();
	void Event_GetFrameTime();
	void Event_GetTicsPerSecond();
	void Event_CacheSoundShader(const char *soundName);
	void Event_DebugLine(const kaVec3 &color, const kaVec3 &start, const kaVec3 &end, float lifetime);
	void Event_DebugArrow(const kaVec3 &color, const kaVec3 &start, const kaVec3 &end, int size, float lifetime);
	void Event_DebugCircle(const kaVec3 &color, const kaVec3 &origin, const kaVec3 &dir, float radius, int numSteps,
		float lifetime);
	void Event_DebugBounds(const kaVec3 &color, const kaVec3 &mins, const kaVec3 &maxs, float lifetime);
	void Event_DrawText(const char *text, const kaVec3 &origin, float scale, const kaVec3 &color, int align,
		float lifetime);
	void Event_InfluenceActive();

private:
	kaThread *waitThread = nullptr;
	int waitEntityNum = NO_ENTITY;
	int waitUntil = 0;
	kaInterpreter interpreter;
	kaDict spawnArgs;
	int threadNum = 0;
	kaStr threadName;
	int lastRunTime = 0;
	int createdTime = 0;
	bool ownerRuns = false;

	static kaList<kaThread *> threadList;
	static int threadIndex;
	static kaThread *currentThread;
	static int executeDepth;

	void Init();
	void ClearWaitFor();
	void Killed();
	// The constructors' entry into a function; a failure leaves no trace of
	// the thread in the list.
	template <class F>
	void Enter(F enter);
	void TraceCreate() const;
};
