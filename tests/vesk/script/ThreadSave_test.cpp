// A thread saved while it waits inside a nested call comes back with its
// stacks, position and wait, and resumes as the original does; a record
// whose counts, indexes and offsets do not fit the program and the stacks
// is refused before anything uses them.
#include "ScriptRunFixture.h"
#include "SaveStreams.h"

namespace {

const char *waitingScript =
	"scriptEvent void wait(float t); scriptEvent void waitForThread(float n);\n"
	"float log;\n"
	"void inner(float n) { float k; string s; k = n * 2; s = \"k\" + k; sys.wait(1); log = log * 100 + k; }\n"
	"void main() { float i; for (i = 1; i < 4; i++) { inner(i); } }\n";

class ThreadSaveTest : public RunTest {
protected:
	void SetUp() override {
		RunTest::SetUp();
		ASSERT_EQ(Compile(waitingScript), "");
	}

	// The log after each second until the thread ends.
	std::vector<float> RunToTheEnd() {
		std::vector<float> logs;
		for (int i = 0; i < 5 && kaThread::NumThreads(); i++) {
			Frame(1000);
			logs.push_back(GlobalFloat("log"));
		}
		return logs;
	}

	// A thread numbered 2 waiting in inner(1), and its save game.
	kaThread *WaitingThread(std::string &bytes) {
		new kaThread;  // takes number 1 and is gone before the save
		kaThread *thread = new kaThread(program.FindFunction("main"));
		thread->Start();
		delete kaThread::GetThread(1);
		bytes = SaveObjects({thread});
		return thread;
	}

	// Where the interpreter's record starts in the save of a thread.
	static size_t InterpreterRecord(const std::string &bytes, const kaThread *thread) {
		const std::string head =
			LeBytes(thread->GetThreadNum()) + LeBytes(0) + LeBytes(4095) + LeBytes(thread->GetWaitUntil());
		const size_t at = bytes.find(head);
		EXPECT_NE(at, std::string::npos);
		return at + head.size();
	}
};

TEST_F(ThreadSaveTest, AWaitingThreadResumesIdenticallyAfterARestore) {
	std::string bytes;
	kaThread *original = WaitingThread(bytes);
	const int number = original->GetThreadNum();
	const int depth = original->GetInterpreter().GetCallstackDepth();
	const int locals = original->GetInterpreter().GetLocalsUsed();
	ASSERT_EQ(depth, 2);
	const std::vector<float> expected = RunToTheEnd();
	ASSERT_EQ(expected, (std::vector<float>{2, 204, 20406}));

	kaThread::Restart();
	game.SetClocks(0, 0);
	SetGlobalFloat("log", 0);
	const std::vector<kaThread *> restored = RestoreThreads(bytes);
	ASSERT_EQ(restored.size(), 1u);
	kaThread *thread = restored[0];
	EXPECT_EQ(thread->GetThreadNum(), number);
	EXPECT_STREQ(thread->GetThreadName(), "main");
	EXPECT_EQ(thread->GetWaitUntil(), 1000);
	EXPECT_TRUE(thread->IsWaiting());
	EXPECT_EQ(thread->GetInterpreter().GetCallstackDepth(), depth);
	EXPECT_EQ(thread->GetInterpreter().GetLocalsUsed(), locals);
	EXPECT_EQ(thread->GetInterpreter().GetCurrentFunction(), program.FindFunction("inner"));
	// a new thread does not take the restored one's number
	EXPECT_EQ((new kaThread)->GetThreadNum(), 3);
	delete kaThread::GetThread(3);

	// the event queue is saved by the game: here its execute event is posted again
	thread->DelayedStart(thread->GetWaitUntil() - 1);
	EXPECT_EQ(RunToTheEnd(), expected);
}

TEST_F(ThreadSaveTest, ARecordThatDoesNotFitIsRefused) {
	std::string bytes;
	kaThread *thread = WaitingThread(bytes);
	const size_t r = InterpreterRecord(bytes, thread);
	const int locals = thread->GetInterpreter().GetLocalsUsed();
	const size_t p = r + 36 + size_t(locals);  // after the locals
	int localsBase;
	memcpy(&localsBase, &bytes[p], 4);
	struct Case {
		const char *what;
		size_t offset;
		int value;
		const char *reader;  // the record the error names
	};
	const Case cases[] = {
		{"depth", r, 65, "kaInterpreter::Restore: "},
		{"depth", r, -1, "kaInterpreter::Restore: "},
		{"return statement", r + 16, 1 << 20, "kaInterpreter::Restore: "},
		{"caller", r + 8, 5000, "kaInterpreter::Restore: "},
		{"caller base", r + 24, 100000, "kaInterpreter::Restore: "},
		{"locals", r + 32, 20000, "kaInterpreter::Restore: "},
		{"locals base", p, locals, "kaInterpreter::Restore: "},
		{"function", p + 8, -5, "kaInterpreter::Restore: "},
		{"statement", p + 12, 1 << 20, "kaInterpreter::Restore: "},
		{"pending", p + 16, locals + 1, "kaInterpreter::Restore: "},
		{"receiver", p + 24, 1, "kaInterpreter::Restore: "},
		{"owner", p + 28, 0, "kaInterpreter::Restore: "},
		{"wait entity", r - 8, 5000, "kaThread::Restore: "},
	};
	// main's frame lies below inner's
	EXPECT_EQ(localsBase, program.FindFunction("main")->locals);
	for (const Case &c : cases) {
		std::string corrupt = bytes;
		memcpy(&corrupt[c.offset], &c.value, 4);
		kaThread::Restart();
		const tavro_test::caught_t caught = tavro_test::Caught([&] { RestoreThreads(corrupt); });
		EXPECT_EQ(caught, tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, c.reader)) << c.what;
		// the restore deleted what it made
		EXPECT_EQ(kaThread::NumThreads(), 0) << c.what;
	}

	// a multi-frame event by a name no event has
	std::string corrupt = bytes;
	corrupt.replace(p + 20, 4, LeBytes(6) + "nosuch");
	kaThread::Restart();
	EXPECT_EQ(tavro_test::Caught([&] { RestoreThreads(corrupt); }),
		tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, "'nosuch'"));
}

}  // namespace
