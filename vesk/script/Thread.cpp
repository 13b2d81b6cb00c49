// Script threads: numbers, construction, execution and the waits, kills,
// the return values of event callbacks, the console listing and the
// save-game record.
#include "vesk/script/Thread.h"

#include <climits>
#include <cstdarg>
#include <cstdint>

#include "kalib/CmdArgs.h"
#include "kalib/math/Math.h"
#include "kalib/services/CVarSystem.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/ScriptCVars.h"
#include "vesk/script/ScriptGame.h"

// Runs script threads on top of the game's event queue. A constructor registers the thread in the
// static list and positions its interpreter; Start, DelayedStart or the owner then leads to
// Execute, which lets the interpreter run until the script pauses or ends. Script calls made
// meanwhile come back in as events on the thread, which set one of three wait fields for a time,
// an entity or another thread. Execute reads the time afterwards and posts the next run, while the
// other two waits end through ObjectMoveDone and ThreadCallback, which post a fresh start.
const kaEventDef EV_Thread_Execute("<execute>", nullptr);
const kaEventDef EV_Thread_SetCallback("<script_setcallback>", nullptr);


kaList<kaThread *> kaThread::threadList;
int kaThread::threadIndex = 0;
kaThread *kaThread::currentThread = nullptr;
int kaThread::executeDepth = 0;
trace_t kaThread::trace;

namespace {

// One frame of the standard 60 Hz tic, whatever the current tic length.
const double FRAME_MSEC = 16.666666;

bool DebugScript() {
	return ScriptDebugOn();
}

// The game time plus a delay, held at the ends of the 32-bit range.
int TimeAfter(int64_t delay) {
	// The sum is made in 64 bits so that it cannot overflow before it is clamped: at time 1000 a
	// delay of INT_MAX gives INT_MAX, not a negative time that would count as already past.
	const int64_t time = int64_t(gameCore->GetTime()) + delay;
	return time > INT_MAX ? INT_MAX : time < INT_MIN ? INT_MIN : int(time);
}

}  // namespace

// ---------------------------------------------------------------- construction

void kaThread::Init() {
	// the counter wraps through the 32-bit range and never yields 0
	do {
		// From INT_MAX the unsigned step goes to INT_MIN and on up to -1, after which 1 follows.
		// The loop also passes over numbers that living threads still hold, so a number stays
		// unique after a wrap.
		threadIndex = threadIndex == 0 || threadIndex == -1 ? 1 : int(unsigned(threadIndex) + 1u);
	} while (GetThread(threadIndex));
	threadNum = threadIndex;
	threadList.Append(this);
	ownerRuns = false;
	ClearWaitFor();
	lastRunTime = 0;
	createdTime = gameCore->GetTime();
	interpreter.SetThread(this);
}

// Runs a constructor's entry into its function. Init must come first, because it appends the
// thread to the list, the entry this takes out again when enter throws.
template <class F>
void kaThread::Enter(F enter) {
	try {
		enter();
	} catch (...) {
		// the destructor does not run for an object whose constructor failed
		threadList.Remove(this);
		throw;
	}
}

void kaThread::TraceCreate() const {
	if (DebugScript()) {
		common->Printf("%d: create thread (%d) '%s'\n", gameCore->GetTime(), threadNum, threadName.c_str());
	}
}

kaThread::kaThread() {
	Init();
	SetThreadName(va("thread_%d", threadNum));
	TraceCreate();
}

kaThread::kaThread(kaEntity *self, const function_t *func) {
	// Checked before Init, while the thread is not yet in the list, so an error raised here leaves
	// no entry behind.
	if (!self || !func) {
		gameCore->Error("kaThread: a thread of an object function needs its entity and its function");
	}
	Init();
	SetThreadName(gameCore->GetEntityName(self));
	Enter([&] { interpreter.EnterObjectFunction(self, func, false); });
	TraceCreate();
}

kaThread::kaThread(const function_t *func) {
	if (!func) {
		gameCore->Error("kaThread: a thread needs its function");
	}
	Init();
	SetThreadName(func->Name());
	Enter([&] { interpreter.EnterFunction(func, false); });
	TraceCreate();
}

kaThread::kaThread(kaInterpreter *source, const function_t *func, int args) {
	Init();
	Enter([&] { interpreter.ThreadCall(source, func, args); });
	TraceCreate();
}

kaThread::kaThread(kaInterpreter *source, kaEntity *self, const function_t *func, int args) {
	// The entity is used here for this check and the thread's name; ThreadCall is handed just the
	// source interpreter, the function and args.
	if (!self) {
		gameCore->Error("kaThread: a thread of an object function needs its entity");
	}
	Init();
	SetThreadName(gameCore->GetEntityName(self));
	Enter([&] { interpreter.ThreadCall(source, func, args); });
	TraceCreate();
}

kaThread::~kaThread() {
	if (DebugScript()) {
		common->Printf("%d: end thread (%d) '%s'\n", gameCore->GetTime(), threadNum, threadName.c_str());
	}
	// The thread leaves the list before the loop, so the callback reaches the other threads alone.
	// Those waiting for this one are rescheduled through the event queue and do not run inside the
	// destructor.
	threadList.Remove(this);
	for (int i = 0; i < threadList.Num(); i++) {
		threadList[i]->ThreadCallback(this);
	}
	if (currentThread == this) {
		currentThread = nullptr;
	}
}

// ---------------------------------------------------------------- running

void kaThread::SetOwnerRuns() {
	ownerRuns = true;
	// An execute event posted earlier would otherwise still run the thread in addition to its
	// owner.
	CancelEvents(&EV_Thread_Execute);
}

void kaThread::ClearWaitFor() {
	waitThread = nullptr;
	waitEntityNum = NO_ENTITY;
	waitUntil = 0;
}

namespace {

// The current thread and the nesting of Execute, put back however Execute ends.
class ExecuteScope {
public:
	// Both references are bound to the statics themselves, so the destructor writes back to them,
	// also while an exception unwinds. The scope must be built before currentThread is changed, or
	// previous would hold the wrong thread.
	ExecuteScope(kaThread *&current, int &depth) : current(current), depth(depth), previous(current) { depth++; }
	~ExecuteScope() {
		current = previous;
		depth--;
	}
	ExecuteScope(const ExecuteScope &) = delete;
	ExecuteScope &operator=(const ExecuteScope &) = delete;

private:
	kaThread *&current;
	int &depth;
	kaThread *previous;
};

}  // namespace

// Runs the interpreter until the script pauses or ends, then either finishes the thread or posts
// its next run. False means it is still alive, including when an owner calls before the wait time
// is reached and nothing runs.
bool kaThread::Execute() {
	if (ownerRuns && waitUntil > gameCore->GetTime()) {
		return false;
	}
	// every thread started at once runs inside its starter's call
	if (executeDepth >= MAX_NESTED_EXECUTE) {
		RaiseWithCause(CAUSE_OUT_OF_RANGE, [&] {
			// This thread is not current yet, so currentThread is the one that tried to start it,
			// and the error is reported from that thread's position in the script.
			if (currentThread) {
				currentThread->Error("threads started inside each other more than %d deep", MAX_NESTED_EXECUTE);
			}
			gameCore->Error("threads started inside each other more than %d deep", MAX_NESTED_EXECUTE);
		});
	}
	ExecuteScope scope(currentThread, executeDepth);
	lastRunTime = gameCore->GetTime();
	// The old wait has to go before the interpreter runs, since whatever the wait fields hold
	// afterwards is taken as set by this run.
	ClearWaitFor();
	currentThread = this;

	const bool finished = interpreter.Execute();
	if (finished) {
		End();
		if (interpreter.deleteWhenDone) {
			// Removal goes through the event queue because this object is still executing here and
			// finished has yet to be returned.
			PostEventMS(&EV_Remove, 0);
		}
	} else if (!ownerRuns) {
		// A script that waits half a second at time 1000 leaves waitUntil at 1500, so the event is
		// posted with a delay of 500. Waits for an entity or a thread leave waitUntil at 0 and
		// post nothing here.
		if (waitUntil > lastRunTime) {
			PostEventMS(&EV_Thread_Execute, waitUntil - lastRunTime);
		} else if (interpreter.MultiFrameEventInProgress()) {
			// An event that spans several frames sets no wait time, so the thread is run again one
			// tic later to carry it on.
			PostEventMS(&EV_Thread_Execute, gameCore->GetMSec());
		}
	}
	return finished;
}

bool kaThread::Start() {
	CancelEvents(&EV_Thread_Execute);
	return Execute();
}

void kaThread::DelayedStart(int delay) {
	CancelEvents(&EV_Thread_Execute);
	// At time 0 or earlier the delay grows by one, so DelayedStart(0) posts with a delay of 1
	// millisecond.
	if (gameCore->GetTime() <= 0) {
		delay++;
	}
	PostEventMS(&EV_Thread_Execute, delay);
}

// Only positions the interpreter; the script runs at the next Execute. Dropping the old wait
// matters for owner-run threads, which Execute would otherwise hold back until waitUntil.
void kaThread::CallFunction(const function_t *func, bool clearStack) {
	ClearWaitFor();
	interpreter.EnterFunction(func, clearStack);
}

void kaThread::CallFunction(kaEntity *self, const function_t *func, bool clearStack) {
	if (!self) {
		gameCore->Error("kaThread::CallFunction: an object function needs its entity");
	}
	ClearWaitFor();
	interpreter.EnterObjectFunction(self, func, clearStack);
}

// ---------------------------------------------------------------- waits

void kaThread::Pause() {
	ClearWaitFor();
	interpreter.doneProcessing = true;
}

// Sets flags and deletes nothing. The thread object goes away once Execute sees the interpreter
// finish and posts EV_Remove, if deleteWhenDone is set.
void kaThread::End() {
	ClearWaitFor();
	interpreter.doneProcessing = true;
	interpreter.dying = true;
}

void kaThread::WaitMS(int time) {
	Pause();
	// Set after Pause, which clears all three wait fields and would wipe the new time.
	waitUntil = TimeAfter(time);
}

void kaThread::WaitSec(float time) {
	Pause();
	// The conversion drops fractions of a millisecond and turns NaN into 0, and TimeAfter clamps
	// the sum, so no float from a script can overflow the time.
	waitUntil = TimeAfter(ScriptFloatToInt(time * kaMath::M_SEC2MS));
}

void kaThread::WaitFrame() {
	Pause();
	if (!ownerRuns) {
		// The cast drops the fraction, so a wait begun at 1000 ends at 1016. An owner-run thread
		// keeps waitUntil at 0, which lets its owner execute it again within the same frame.
		waitUntil = int(double(gameCore->GetTime()) + FRAME_MSEC);
	}
}

bool kaThread::IsWaiting() const {
	return waitThread || waitEntityNum != NO_ENTITY || (waitUntil && waitUntil > gameCore->GetTime());
}

bool kaThread::IsWaitingFor(kaEntity *ent) const {
	if (!ent) {
		gameCore->Error("kaThread::IsWaitingFor: no entity");
	}
	return waitEntityNum == gameCore->GetEntityNumber(ent);
}

void kaThread::ObjectMoveDone(kaEntity *ent) {
	if (!ent) {
		gameCore->Error("kaThread::ObjectMoveDone: no entity");
	}
	// Entities that the thread is not waiting for are ignored. The wake-up is posted as an event,
	// so the script does not run inside the caller.
	if (waitEntityNum == gameCore->GetEntityNumber(ent)) {
		ClearWaitFor();
		DelayedStart(0);
	}
}

void kaThread::ObjectMoveDone(int threadnum, kaEntity *ent) {
	// 0 is what CurrentThreadNum gives when no thread is running, and no thread has that number. A
	// thread that has ended since is simply not found below.
	if (!threadnum) {
		return;
	}
	kaThread *thread = GetThread(threadnum);
	if (thread) {
		thread->ObjectMoveDone(ent);
	}
}

void kaThread::ThreadCallback(kaThread *thread) {
	// A dying thread is left alone, so the end of the thread it awaited does not schedule it
	// again.
	if (!interpreter.dying && waitThread == thread) {
		ClearWaitFor();
		DelayedStart(0);
	}
}

// ---------------------------------------------------------------- the thread list

kaThread *kaThread::GetThread(int num) {
	for (int i = 0; i < threadList.Num(); i++) {
		if (threadList[i]->threadNum == num) {
			return threadList[i];
		}
	}
	return nullptr;
}

void kaThread::KillThread(const char *name) {
	// names match as prefixes; a '*' ends the prefix early
	const char *star = strchr(name, '*');
	// Both "door" and "door*" compare four characters and so also end "doorbell". An empty name or
	// a leading '*' gives length 0, which matches every thread.
	const size_t length = star ? size_t(star - name) : strlen(name);
	for (int i = 0; i < threadList.Num(); i++) {
		if (strncmp(threadList[i]->threadName.c_str(), name, length) == 0) {
			threadList[i]->End();
		}
	}
}

void kaThread::KillThread(int num) {
	kaThread *thread = GetThread(num);
	if (thread) {
		thread->End();
	}
}

void kaThread::Restart() {
	currentThread = nullptr;
	threadIndex = 0;
	// each thread leaves the list as it is deleted
	for (int i = threadList.Num() - 1; i >= 0; i--) {
		delete threadList[i];
	}
	threadList.Clear();
	memset(static_cast<void *>(&trace), 0, sizeof(trace));
	// After the memset the number would be 0, which is a possible entity slot, so "no entity" has
	// to be written explicitly.
	trace.contact.entityNum = NO_ENTITY;
}

void kaThread::ListThreads_f(const kaCmdArgs &) {
	for (int i = 0; i < threadList.Num(); i++) {
		const kaThread *thread = threadList[i];
		common->Printf("%3i: %-20s : %s(%d)\n", thread->threadNum, thread->threadName.c_str(),
			thread->interpreter.CurrentFile(), thread->interpreter.CurrentLine());
	}
	common->Printf("%d active threads\n\n", threadList.Num());
}

bool kaThread::BeginMultiFrameEvent(kaEntity *ent, const kaEventDef *event) {
	if (!currentThread) {
		gameCore->Error("kaThread::BeginMultiFrameEvent called without a current thread");
	}
	return currentThread->interpreter.BeginMultiFrameEvent(ent, event);
}

void kaThread::EndMultiFrameEvent(kaEntity *ent, const kaEventDef *event) {
	if (!currentThread) {
		gameCore->Error("kaThread::EndMultiFrameEvent called without a current thread");
	}
	currentThread->interpreter.EndMultiFrameEvent(ent, event);
}

// ---------------------------------------------------------------- results of event callbacks

void kaThread::ReturnString(const char *text) {
	CopyScriptString(reinterpret_cast<char *>(GameProgram().returnStringDef->value.bytePtr), text);
}

void kaThread::ReturnFloat(float value) {
	memcpy(GameProgram().returnDef->value.bytePtr, &value, sizeof(value));
}

void kaThread::ReturnInt(int value) {
	// Script numbers are floats, so integers beyond 2^24 may be rounded: 16777217 comes back as
	// 16777216.
	ReturnFloat(float(value));
}

void kaThread::ReturnVector(const kaVec3 &vec) {
	const float v[3] = {vec.x, vec.y, vec.z};
	memcpy(GameProgram().returnDef->value.bytePtr, v, sizeof(v));
}

void kaThread::ReturnEntity(kaEntity *ent) {
	// Null is passed on as -1, since 0 can be the number of a real entity.
	GameProgram().ReturnEntity(ent ? gameCore->GetEntityNumber(ent) : -1);
}

// ---------------------------------------------------------------- messages

void kaThread::Error(const char *fmt, ...) const {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	kaStr::vsnPrintf(text, sizeof(text), fmt, args);
	va_end(args);
	// The finished text goes through "%s" so that a percent sign in it is not read as a format
	// again. Text longer than the buffer is cut.
	interpreter.Error("%s", text);
}

void kaThread::Warning(const char *fmt, ...) const {
	char text[kaException::MAX_ERROR_LEN];
	va_list args;
	va_start(args, fmt);
	kaStr::vsnPrintf(text, sizeof(text), fmt, args);
	va_end(args);
	interpreter.Warning("%s", text);
}

void kaThread::DisplayInfo() const {
	const int time = gameCore->GetTime();
	common->Printf("%12i: '%s'\n        File: %s(%d)\n     Created: %d (%d ms ago)\n      Status: ", threadNum,
		threadName.c_str(), interpreter.CurrentFile(), interpreter.CurrentLine(), createdTime, time - createdTime);
	if (interpreter.dying) {
		common->Printf("Dying\n");
	} else if (interpreter.doneProcessing) {
		common->Printf("Paused since %d (%d ms)\n      Reason: ", lastRunTime, time - lastRunTime);
		kaEntity *ent = waitEntityNum != NO_ENTITY ? gameCore->GetEntity(waitEntityNum) : nullptr;
		if (waitThread) {
			common->Printf("Waiting for thread #%3i '%s'\n", waitThread->threadNum, waitThread->threadName.c_str());
		} else if (ent) {
			common->Printf("Waiting for entity #%3i '%s'\n", waitEntityNum, gameCore->GetEntityName(ent));
		} else if (waitUntil) {
			common->Printf("Waiting until %d (%d ms total wait time)\n", waitUntil, waitUntil - lastRunTime);
		} else {
			common->Printf("None\n");
		}
	} else {
		common->Printf("Processing\n");
	}
	interpreter.DisplayInfo();
	common->Printf("\n");
}

// ---------------------------------------------------------------- save games

void kaThread::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(threadNum);
	savefile->WriteObject(waitThread);
	savefile->WriteInt(waitEntityNum);
	savefile->WriteInt(waitUntil);
	interpreter.Save(savefile);
	savefile->WriteDict(&spawnArgs);
	savefile->WriteString(threadName.c_str());
	savefile->WriteInt(lastRunTime);
	savefile->WriteInt(createdTime);
	savefile->WriteBool(ownerRuns);
}

void kaThread::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(threadNum);
	if (threadNum <= 0) {
		savefile->Error("kaThread::Restore: thread number %d", threadNum);
	}
	// threads made after the restore take numbers past the restored ones
	if (threadNum > threadIndex) {
		threadIndex = threadNum;
	}
	kaClass *object;
	savefile->ReadObject(object);
	// The type is checked before the static_cast below, which verifies nothing itself. A null
	// object is accepted and means that no thread is awaited.
	if (object && !object->IsType(kaThread::Type)) {
		savefile->Error("kaThread::Restore: the awaited thread is a '%s'", object->GetClassname());
	}
	waitThread = static_cast<kaThread *>(object);
	savefile->ReadInt(waitEntityNum);
	// NO_ENTITY itself is allowed, as it is the value saved when no entity is awaited.
	if (waitEntityNum < 0 || waitEntityNum > NO_ENTITY) {
		savefile->Error("kaThread::Restore: entity number %d is outside the entity slots", waitEntityNum);
	}
	savefile->ReadInt(waitUntil);
	interpreter.Restore(savefile);
	savefile->ReadDict(&spawnArgs);
	savefile->ReadString(threadName);
	savefile->ReadInt(lastRunTime);
	savefile->ReadInt(createdTime);
	savefile->ReadBool(ownerRuns);
}

// ---------------------------------------------------------------- thread-control events

void kaThread::Event_Execute() {
	Execute();
}

void kaThread::Event_TerminateThread(int num) {
	KillThread(num);
}

void kaThread::Event_Pause() {
	Pause();
}

void kaThread::Event_Wait(float time) {
	WaitSec(time);
}

void kaThread::Event_WaitFrame() {
	WaitFrame();
}

void kaThread::Event_WaitFor(kaEntity *ent) {
	kaClass *object = scriptGame->EntityObject(ent);
	// The answer is read only if the entity handled the event; otherwise the return slot could
	// still hold an earlier result. Without an object or a handler the script carries on without
	// pausing.
	if (!object || !object->ProcessEvent(&EV_Thread_SetCallback)) {
		return;
	}
	int answer;
	// The slot's raw bits are copied and only tested against zero, so an answer of 1 counts
	// whether it was stored as an integer or as a float.
	memcpy(&answer, GameProgram().returnDef->value.bytePtr, sizeof(answer));
	if (answer) {
		Pause();
		waitEntityNum = gameCore->GetEntityNumber(ent);
	}
}

void kaThread::Event_WaitForThread(int num) {
	kaThread *thread = GetThread(num);
	if (thread) {
		// Pause comes first because it clears waitThread. A number without a living thread causes
		// no pause, so a script that waits for a finished thread goes straight on.
		Pause();
		waitThread = thread;
	} else if (DebugScript()) {
		Warning("Thread %d not running", num);
	}
}

void kaThread::Event_KillThread(const char *name) {
	KillThread(name);
}

void kaThread::Event_SetThreadName(const char *name) {
	SetThreadName(name);
}
