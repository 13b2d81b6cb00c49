// Script threads: numbers and names, waits on time, frames, entities and
// other threads resumed through the event queue, kills, deletion at the
// end, threads their owner runs, the return operations and the listings.
#include "ScriptRunFixture.h"

namespace {

const char *sysEvents =
	"scriptEvent void wait(float t); scriptEvent void waitFrame(); scriptEvent void pause();\n"
	"scriptEvent void waitFor(entity e); scriptEvent void waitForThread(float n);\n"
	"scriptEvent void terminate(float n); scriptEvent void killthread(string name);\n"
	"scriptEvent void threadname(string name);\n"
	"float stage; float log;\n";

}  // namespace

// An entity that moves: asked by waitFor, it keeps the thread's number and
// answers whether it is moving.
class MoverEntity : public ScriptEntity {
public:
	KA_GAME_CLASS(MoverEntity);
	// This runs inside the script's waitFor call, so the current thread is the one that wants to
	// wait. Answering 1 makes it wait until ObjectMoveDone is called with the number kept here;
	// answering 0 lets it go on at once.
	void Event_SetCallback() {
		threadnum = kaThread::CurrentThreadNum();
		kaThread::ReturnInt(moving ? 1 : 0);
	}
	bool moving = true;
	int threadnum = 0;
};

KA_GAME_CLASS_DEFINE(MoverEntity, ScriptEntity)
	KA_GAME_EVENT(EV_Thread_SetCallback, MoverEntity::Event_SetCallback)
KA_GAME_CLASS_END

namespace {

class ThreadTest : public RunTest {
protected:
	std::string CompileWithEvents(const std::string &text) { return Compile(std::string(sysEvents) + text); }
	// Only the pointer is compared and it is never followed, so a test may ask about a thread that
	// has already been deleted.
	bool Alive(const kaThread *thread) const {
		for (int i = 0; i < kaThread::NumThreads(); i++) {
			if (kaThread::GetThreadByIndex(i) == thread) {
				return true;
			}
		}
		return false;
	}
};

TEST_F(ThreadTest, NumbersStartAt1AfterEachRestart) {
	kaThread *a = new kaThread;
	kaThread *b = new kaThread;
	EXPECT_EQ(a->GetThreadNum(), 1);
	EXPECT_EQ(b->GetThreadNum(), 2);
	EXPECT_STREQ(b->GetThreadName(), "thread_2");
	EXPECT_EQ(kaThread::GetThread(2), b);
	EXPECT_EQ(kaThread::GetThread(3), nullptr);
	// Restart deletes the threads, so a and b must not be used from here on.
	kaThread::Restart();
	EXPECT_EQ(kaThread::NumThreads(), 0);
	EXPECT_EQ((new kaThread)->GetThreadNum(), 1);
	EXPECT_EQ(kaThread::trace.contact.entityNum, 4095);
}

TEST_F(ThreadTest, TheScriptTraceShowsThreadsComeAndGo) {
	// a line no other test traces: the trace prints only lines that change
	ASSERT_EQ(CompileWithEvents("\n\n\nvoid main() { }"), "");
	services.cvars.Set("g_debugScript", "1");
	game.SetClocks(20, 20);
	services.common.printed.clear();
	kaThread *thread = new kaThread(program.FindFunction("main"));
	thread->Start();
	// A frame of 0 ms runs the deletion posted when the thread finished without moving the clock,
	// so the end is also traced at 20. The position (9) is the five lines of declarations, three
	// empty lines and then main.
	Frame(0);
	EXPECT_EQ(services.common.printed, "20: create thread (1) 'main'\ntest.script (9)\n20: end thread (1) 'main'\n");
}

TEST_F(ThreadTest, KillingMatchesNamesAsPrefixes) {
	struct Case {
		const char *name;
		const char *killed;  // one letter per thread: door, door2, dor, other
	};
	// Only y expects a dying thread; n and - both expect a living one. A name without a star still
	// matches as a prefix, so "door" takes door2 as well, while "door2" spares door. A lone star
	// leaves an empty prefix, which fits all four.
	const Case cases[] = {
		{"door", "yyn-"},
		{"door*", "yyn-"},
		{"do*", "yyy-"},
		{"door2", "ny--"},
		{"*", "yyyy"},
		{"nothing", "nn--"},
	};
	for (const Case &c : cases) {
		kaThread::Restart();
		std::vector<kaThread *> threads;
		for (const char *name : {"door", "door2", "dor", "other"}) {
			threads.push_back(new kaThread);
			threads.back()->SetThreadName(name);
		}
		kaThread::KillThread(c.name);
		for (size_t i = 0; i < threads.size(); i++) {
			EXPECT_EQ(threads[i]->IsDying(), c.killed[i] == 'y') << c.name << " " << threads[i]->GetThreadName();
		}
	}
	// A thread can also be killed by its number. The last case killed nothing, so thread 2, door2,
	// is still alive here; a number no thread has, such as 99, is ignored.
	kaThread::KillThread(2);
	kaThread::KillThread(99);
	EXPECT_TRUE(kaThread::GetThread(2)->IsDying());
}

TEST_F(ThreadTest, WaitsResumeThroughTheEventQueue) {
	ASSERT_EQ(CompileWithEvents("void main() { stage = 1; sys.wait(0.5); stage = 2; sys.waitFrame(); stage = 3; }"),
		"");
	game.SetClocks(1000, 1000);
	kaThread *thread = nullptr;
	EXPECT_EQ(RunMain(&thread), "");
	EXPECT_EQ(GlobalFloat("stage"), 1);
	EXPECT_EQ(thread->GetWaitUntil(), 1500);
	EXPECT_TRUE(thread->IsWaiting());
	// The wait began at 1000 and ends at 1000 + 500 = 1500. This frame stops at 1499, one
	// millisecond short, and the next one reaches the time exactly.
	Frame(499);
	EXPECT_EQ(GlobalFloat("stage"), 1);
	Frame(1);
	EXPECT_EQ(GlobalFloat("stage"), 2);
	// a frame is the standard tic, whatever the current one
	EXPECT_EQ(thread->GetWaitUntil(), 1516);
	Frame(16);
	EXPECT_EQ(GlobalFloat("stage"), 3);
	EXPECT_FALSE(thread->IsWaiting());
}

TEST_F(ThreadTest, AFinishedThreadIsDeletedUnlessItsOwnerKeepsIt) {
	ASSERT_EQ(CompileWithEvents("void main() { stage = stage + 1; }"), "");
	kaThread *deleted = new kaThread(program.FindFunction("main"));
	kaThread *kept = new kaThread(program.FindFunction("main"));
	// This has to be set before the thread finishes, since finishing is what posts the deletion of
	// a thread nobody keeps.
	kept->ManualDelete();
	EXPECT_TRUE(deleted->Start());
	EXPECT_TRUE(kept->Start());
	EXPECT_EQ(GlobalFloat("stage"), 2);
	// The deletion is an event and not part of Start, so the finished thread can still be examined
	// until the events are next run.
	EXPECT_TRUE(Alive(deleted));
	Frame(0);
	EXPECT_FALSE(Alive(deleted));
	EXPECT_TRUE(Alive(kept));

	services.common.printed.clear();
	kaThread::ListThreads_f(kaCmdArgs());
	// a finished thread stands before its first statement
	EXPECT_EQ(services.common.printed, "  2: main                 : (0)\n1 active threads\n\n");

	// a kept thread can be given a new function with a cleared stack
	kept->CallFunction(program.FindFunction("main"), true);
	EXPECT_TRUE(kept->Execute());
	EXPECT_EQ(GlobalFloat("stage"), 3);
}

TEST_F(ThreadTest, AKilledThreadGoesWithItsNextExecution) {
	ASSERT_EQ(CompileWithEvents("void sleeper() { sys.wait(1); stage = 1; } void pauser() { sys.pause(); stage = 2; }"),
		"");
	kaThread *sleeper = new kaThread(program.FindFunction("sleeper"));
	kaThread *pauser = new kaThread(program.FindFunction("pauser"));
	sleeper->Start();
	pauser->Start();
	kaThread::KillThread("*");
	// Killing only marks a thread. The sleeper's execution was already due at 1000 ms; when it
	// comes, the marked thread is deleted without running on, so stage stays 0. The pauser has no
	// event coming that would remove it.
	Frame(1000);
	EXPECT_FALSE(Alive(sleeper));
	// without an execution pending it stays, finished
	EXPECT_TRUE(Alive(pauser));
	EXPECT_TRUE(pauser->IsDying());
	EXPECT_EQ(GlobalFloat("stage"), 0);
}

TEST_F(ThreadTest, AThreadWaitingForAnotherResumesWhenThatOneIsDeleted) {
	ASSERT_EQ(CompileWithEvents("void child() { sys.wait(0.1); log = log * 10 + 1; }\n"
	                            "void quick() { log = log * 10 + 1; }\n"
	                            "void main() { float t; t = thread child(); sys.waitForThread(t); log = log * 10 + 2; }\n"
	                            "void main2() { float t; t = thread quick(); sys.waitForThread(t); log = log * 10 + 2; }\n"),
		"");
	game.SetClocks(50, 50);
	EXPECT_EQ(RunMain(), "");
	// The child started at 50 and waits 100 ms, so it is due at 150. This frame ends at 149.
	Frame(99);
	EXPECT_EQ(GlobalFloat("log"), 0);
	// the child ends, is deleted in the same service and wakes its waiter
	Frame(1);
	// Each thread appends its digit to log: the child makes 0 * 10 + 1 = 1 and the waiter 1 * 10 +
	// 2 = 12. The other order would give 21.
	EXPECT_EQ(GlobalFloat("log"), 12);

	// at game time 0 the waiter is woken one millisecond later
	kaThread::Restart();
	SetGlobalFloat("log", 0);
	game.SetClocks(0, 0);
	StartThread("main2");
	EXPECT_EQ(GlobalFloat("log"), 1);
	// The quick thread has finished but still exists when main2 starts to wait for it. This frame
	// deletes it, which sets the waiter's wake-up to 1 ms, so log is still 1.
	Frame(0);
	EXPECT_EQ(GlobalFloat("log"), 1);
	Frame(1);
	EXPECT_EQ(GlobalFloat("log"), 12);
}

TEST_F(ThreadTest, WaitingForAThreadThatIsNotRunningDoesNotWait) {
	ASSERT_EQ(CompileWithEvents("void main() { sys.waitForThread(42); stage = 1; }"), "");
	EXPECT_EQ(RunMain(), "");
	EXPECT_EQ(GlobalFloat("stage"), 1);
	EXPECT_TRUE(services.common.warnings.empty());
	// The warning about a missing thread is given only with script debugging on. The script goes
	// on either way, so the first run has to come before this switch to show the silent case.
	services.cvars.Set("g_debugScript", "1");
	EXPECT_EQ(RunMain(), "");
	ASSERT_EQ(services.common.warnings.size(), 1u);
	EXPECT_EQ(services.common.warnings[0], "test.script(6): Thread 'main': Thread 42 not running");
}

TEST_F(ThreadTest, WaitingForAnEntityLastsUntilItsMoveIsDone) {
	ASSERT_EQ(CompileWithEvents("void main() { stage = 1; sys.waitFor($mover); stage = 2; }"), "");
	MoverEntity *mover = Spawn<MoverEntity>(7, "mover");
	kaThread *thread = nullptr;
	EXPECT_EQ(RunMain(&thread), "");
	EXPECT_EQ(mover->threadnum, thread->GetThreadNum());
	EXPECT_TRUE(thread->IsWaitingFor(AsKaEntity(mover)));
	EXPECT_TRUE(thread->IsWaiting());
	// The wait has no time limit: a whole second passes and the thread still waits for the entity.
	Frame(1000);
	EXPECT_EQ(GlobalFloat("stage"), 1);
	kaThread::ObjectMoveDone(0, AsKaEntity(mover));  // number 0 names no thread
	Frame(0);
	EXPECT_EQ(GlobalFloat("stage"), 1);
	// The number the entity kept picks the thread, and the entity has to be the one it waits for.
	// The thread goes on in the next run of the events, not inside this call.
	kaThread::ObjectMoveDone(mover->threadnum, AsKaEntity(mover));
	Frame(0);
	EXPECT_EQ(GlobalFloat("stage"), 2);

	// an entity that is not moving does not make the thread wait
	mover->moving = false;
	// With the answer 0 the script runs to its end inside RunMain. It sets stage to 1 first, so
	// the 2 below comes from this run, and the finished thread is dying but not yet deleted.
	EXPECT_EQ(RunMain(&thread), "");
	EXPECT_EQ(GlobalFloat("stage"), 2);
	EXPECT_TRUE(thread->IsDying());
}

TEST_F(ThreadTest, AnOwnerRunThreadWaitsForItsTimeWithoutEvents) {
	ASSERT_EQ(CompileWithEvents("void main() { stage = 1; sys.wait(1); stage = 2; sys.waitFrame(); stage = 3; }"),
		"");
	kaThread *thread = new kaThread(program.FindFunction("main"));
	// From here on no events are queued for the thread. Its owner calls Execute again and again,
	// and a call before the wait is over returns false without running any script.
	thread->SetOwnerRuns();
	EXPECT_FALSE(thread->Execute());
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 0);
	game.SetClocks(999, 999);
	EXPECT_FALSE(thread->Execute());
	EXPECT_EQ(GlobalFloat("stage"), 1);
	game.SetClocks(1000, 1000);
	EXPECT_FALSE(thread->Execute());
	EXPECT_EQ(GlobalFloat("stage"), 2);
	// an owner-run thread's frame is its owner's next call
	EXPECT_EQ(thread->GetWaitUntil(), 0);
	// The clock still stands at 1000, yet the thread goes on, because waitFrame left it no time to
	// wait for. Execute answers true only when the function has ended.
	EXPECT_TRUE(thread->Execute());
	EXPECT_EQ(GlobalFloat("stage"), 3);
}

TEST_F(ThreadTest, ScriptsNameAndEndThreads) {
	ASSERT_EQ(CompileWithEvents("void sleeper() { sys.wait(1); stage = 5; }\n"
	                            "void main() { float t; t = thread sleeper(); sys.terminate(t);\n"
	                            "  sys.threadname(\"worker\"); log = 1; sys.killthread(\"work*\"); log = 2; }"),
		"");
	kaThread *thread = nullptr;
	// The script renames its own thread and then kills it by the new name. It stops at that call,
	// so log stays 1 and is never set to 2.
	EXPECT_EQ(RunMain(&thread), "");
	EXPECT_STREQ(thread->GetThreadName(), "worker");
	EXPECT_EQ(GlobalFloat("log"), 1);
	EXPECT_TRUE(kaThread::GetThread(thread->GetThreadNum() + 1)->IsDying());
	Frame(1000);
	EXPECT_EQ(GlobalFloat("stage"), 0);
}

TEST_F(ThreadTest, ReturnOperationsWriteTheProgramsResults) {
	// The text is cut to 127 characters, which with the closing zero makes 128 bytes.
	kaThread::ReturnString(std::string(200, 'x').c_str());
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(program.returnStringDef->value.bytePtr)),
		std::string(127, 'x'));
	// Script numbers are floats, so the integer is converted before it is stored; its bytes must
	// be read back as a float.
	kaThread::ReturnInt(7);
	float f;
	memcpy(&f, program.returnDef->value.bytePtr, 4);
	EXPECT_EQ(f, 7.0f);
	kaThread::ReturnVector(kaVec3(1, 2, 3));
	float v[3];
	memcpy(v, program.returnDef->value.bytePtr, 12);
	EXPECT_TRUE(v[0] == 1 && v[1] == 2 && v[2] == 3);
	ScriptEntity *ent = Spawn(12, "twelve");
	kaThread::ReturnEntity(AsKaEntity(ent));
	int value;
	memcpy(&value, program.returnDef->value.bytePtr, 4);
	// Entity 12 is returned as 13, its number plus one, so that 0 can stand for no entity.
	EXPECT_EQ(value, 13);
	kaThread::ReturnEntity(nullptr);
	memcpy(&value, program.returnDef->value.bytePtr, 4);
	EXPECT_EQ(value, 0);
}

TEST_F(ThreadTest, DisplayInfoTellsWhyAThreadWaits) {
	ASSERT_EQ(CompileWithEvents("void main() { sys.wait(0.25); }"), "");
	game.SetClocks(100, 100);
	kaThread *thread = nullptr;
	EXPECT_EQ(RunMain(&thread), "");
	game.SetClocks(150, 150);
	services.common.printed.clear();
	thread->DisplayInfo();
	// The thread was created and paused at 100 and is shown at 150, hence 50 ms for both. The 250
	// ms are the whole wait from 100 to 350, not the 200 ms still left.
	EXPECT_EQ(services.common.printed,
		"           1: 'main'\n        File: test.script(6)\n     Created: 100 (50 ms ago)\n"
		"      Status: Paused since 100 (50 ms)\n      Reason: Waiting until 350 (250 ms total wait time)\n"
		" Stack depth: 0 bytes, 0 max\n  Call depth: 1, 1 max\n  Call Stack:  test.script : main\n\n");
}

TEST_F(ThreadTest, TheCompileStatisticsGiveTheThreadsSize) {
	services.common.printed.clear();
	program.CompileStats();
	EXPECT_NE(services.common.printed.find(" Thread size: " + std::to_string(sizeof(kaThread)) + " bytes\n"),
		std::string::npos);
}

}  // namespace
