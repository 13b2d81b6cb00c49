// The console over the real command and variable systems: the scroll-back,
// the toggle, the edit line with its history and Tab completion.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/Console.h"
#include "framework/session/Session.h"
#include "kalib/services/Sys.h"
#include "support/EngineCore.h"
#include "support/NullRenderSystem.h"

namespace {

// Records the text the console draws, by its y on the virtual screen.
class RecordingRenderSystem : public NullRenderSystem {
public:
	bool IsOpenGLRunning() const override { return running; }
	void BeginFrame(int, int) override { frames++; }
	void EndFrame(int *, int *) override { ended++; }
	void DrawStretchPic(const kaDrawVert *, const int *, int, int, const kaMaterial *, bool, float, float, float,
		float) override {}
	// Only the height is kept: it tells how far down the screen the console reaches, 240 for half
	// and 480 for the whole.
	void DrawStretchPic(float, float, float, float h, float, float, float, float, const kaMaterial *) override {
		backgroundHeight = h;
	}
	// An entry is the y, a space and the text, as in "208 typed", so one comparison checks place
	// and content; x and colour are dropped.
	void DrawSmallStringExt(int, int y, const char *string, const kaVec4 &, bool, const kaMaterial *) override {
		texts.push_back(std::to_string(y) + " " + string);
	}

	std::vector<std::string> texts;
	float backgroundHeight = 0;
	bool running = true;
	int frames = 0, ended = 0;
};

class ConsoleTest : public EngineCoreTest {
protected:
	void SetUp() override {
		EngineCoreTest::SetUp();
		console->Init();
	}
	void TearDown() override {
		console->Shutdown();
		EngineCoreTest::TearDown();
	}
	// Sends the press and the release, but answers only whether the press was taken.
	bool Key(int key, bool forceAccept = false) {
		const sysEvent_t down = {SE_KEY, key, 1, 0, nullptr};
		const sysEvent_t up = {SE_KEY, key, 0, 0, nullptr};
		const bool taken = console->ProcessEvent(&down, forceAccept);
		console->ProcessEvent(&up, forceAccept);
		return taken;
	}
	// Goes through unsigned char so that a character above 127 does not arrive as a negative
	// value.
	void Type(const char *text) {
		for (; *text; text++) {
			const sysEvent_t ch = {SE_CHAR, static_cast<unsigned char>(*text), 0, 0, nullptr};
			console->ProcessEvent(&ch, false);
		}
	}
	// Counts back from the line still being written: 0 is that line, 1 the newest complete one.
	std::string Last(int back = 1) const { return Con_Line(Con_NumLines() - 1 - back); }
};

TEST_F(ConsoleTest, PrintsWrapAtTheLineWidthAndReturnsRestartTheLine) {
	// The colour code takes no width: the first row holds "^1" and 78 letters, and the other 22 of
	// the 100 wrap without repeating the code.
	common->Printf("^1%s\n", std::string(100, 'x').c_str());
	EXPECT_EQ(Last(2), "^1" + std::string(78, 'x'));
	EXPECT_EQ(Last(1), std::string(22, 'x'));
	common->Printf("50%%\r100%%\n");
	EXPECT_EQ(Last(1), "100%");
	EXPECT_EQ(Last(0), "") << "the line being written";
}

TEST_F(ConsoleTest, TheScrollBackKeepsTheNewestLines) {
	for (int i = 0; i < 3000; i++) common->Printf("line %d\n", i);
	EXPECT_EQ(Con_NumLines(), 1024);
	EXPECT_EQ(Last(1), "line 2999");
	EXPECT_STREQ(Con_Line(0), "line 1977");
}

TEST_F(ConsoleTest, TheConsoleKeyTogglesAndAClosedConsoleTakesNothing) {
	Type("ignored");
	EXPECT_STREQ(Con_EditText(), "");
	EXPECT_FALSE(Key(K_ENTER));
	EXPECT_TRUE(Key(sys->GetConsoleKey(false)));
	EXPECT_TRUE(console->Active());
	Type("`");  // the key's own character is no text
	Type("ab");
	EXPECT_STREQ(Con_EditText(), "ab");
	EXPECT_TRUE(Key(sys->GetConsoleKey(true)));
	EXPECT_FALSE(console->Active());
	EXPECT_TRUE(Key(K_ESCAPE, true)) << "forced to accept, a closed console takes keys";
}

TEST_F(ConsoleTest, EnterRunsTheLineAndTheHistoryRecallsIt) {
	Key('`');
	Type("echo one");
	Key(K_ENTER);
	EXPECT_STREQ(Con_EditText(), "");
	Type("echo two");
	Key(K_ENTER);
	Key(K_ENTER);  // an empty line is no history
	// Enter has only buffered the commands and echoed the typed lines; clearing here leaves just
	// what the commands print when the buffer runs.
	logged.clear();
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(logged, "one\ntwo\n");
	Key(K_UPARROW);
	EXPECT_STREQ(Con_EditText(), "echo two");
	Key(K_UPARROW);
	Key(K_UPARROW);  // past the oldest stays there
	EXPECT_STREQ(Con_EditText(), "echo one");
	// The first step down returns to "echo two", the second leaves the history for an empty line.
	Key(K_DOWNARROW);
	Key(K_DOWNARROW);
	EXPECT_STREQ(Con_EditText(), "");
}

TEST_F(ConsoleTest, EditingKeysMoveTheCursorAndCutTheText) {
	Key('`');
	Type("abcd");
	// Traced: left of d, Backspace takes c, giving "abd"; X makes "abXd"; Home and Del take the a.
	Key(K_LEFTARROW);
	Key(K_BACKSPACE);
	Type("X");
	Key(K_HOME);
	Key(K_DEL);
	EXPECT_STREQ(Con_EditText(), "bXd");
	// Backspace as the host sends it: the key, then its character 8
	Key(K_END);
	Key(K_BACKSPACE);
	Type("\b");
	EXPECT_STREQ(Con_EditText(), "bX") << "one character per Backspace";
	// The line holds 255 characters: "bX" and the first 253 of the 400.
	Type(std::string(400, 'y').c_str());
	EXPECT_EQ(std::string(Con_EditText()).size(), 255u);
}

TEST_F(ConsoleTest, TabCompletesCommandsVariablesAndArguments) {
	Key('`');
	const struct {
		const char *typed, *completed;
	} cases[] = {
		{"unbinda", "unbindall "},     // one command
		{"DEVELOP", "developer "},     // one variable, any case
		{"developer ", "developer "},  // two offers: what they share
		{"developer 1", "developer 1"},
		{"zzz", "zzz"},                // nothing matches
	};
	for (const auto &c : cases) {
		// Del removes what is at the cursor, so without Home first the loop below would find
		// nothing to delete and not end.
		Key(K_HOME);
		while (Con_EditText()[0]) Key(K_DEL);
		Type(c.typed);
		Key(K_TAB);
		EXPECT_STREQ(Con_EditText(), c.completed) << c.typed;
	}
	Key(K_HOME);
	while (Con_EditText()[0]) Key(K_DEL);
	// "unbind" is a whole command and also the start of "unbindall", so the text cannot grow and
	// the offers are printed instead.
	Type("unbind");
	logged.clear();
	Key(K_TAB);
	EXPECT_STREQ(Con_EditText(), "unbind");
	EXPECT_EQ(logged, "]unbind\n    unbind\n    unbindall\n");
}

TEST_F(ConsoleTest, NotifyLinesFadeAndTheOpenConsoleShowsTheNewestAboveItsEditLine) {
	RecordingRenderSystem rs;
	kaRenderSystem *const old = renderSystem;
	renderSystem = &rs;
	// Time is set by hand here, so the age of a line is exact.
	services.sys.milliseconds = 1000;
	console->Init();
	common->Printf("old\n");
	services.sys.milliseconds = 3500;
	common->Printf("one\ntwo\nthree\nfour\nfive\npartial");
	console->Draw(false);
	// The rows are 16 apart. "one" is pushed out by the four after it, and "partial" has no
	// newline yet.
	EXPECT_EQ(rs.texts, (std::vector<std::string>{"0 two", "16 three", "32 four", "48 five"}))
		<< "the four newest complete lines";
	services.sys.milliseconds = 6600;  // 3.1 s after them
	rs.texts.clear();
	console->Draw(false);
	EXPECT_TRUE(rs.texts.empty());

	Key('`');
	Type("typed");
	console->Draw(false);
	// Half of the 480 high screen; the edit line sits 32 above that edge and the scroll-back
	// climbs from it in steps of 16.
	EXPECT_EQ(rs.backgroundHeight, 240.0f);
	ASSERT_GE(rs.texts.size(), 3u);
	EXPECT_EQ(rs.texts[0], "208 typed") << "the edit line";
	EXPECT_EQ(rs.texts[1], "192 partial");
	EXPECT_EQ(rs.texts[2], "176 five");
	rs.texts.clear();
	Key(K_PGUP);
	console->Draw(true);
	EXPECT_EQ(rs.backgroundHeight, 480.0f);
	EXPECT_EQ(rs.texts[1], "432 old") << "a page back stops at the oldest line";
	renderSystem = old;
}

TEST_F(ConsoleTest, WithoutASessionEachFrameShowsTheConsoleAlone) {
	RecordingRenderSystem rs;
	rs.running = false;
	kaRenderSystem *const old = renderSystem;
	renderSystem = &rs;
	session->UpdateScreen(false);
	EXPECT_EQ(rs.frames, 0) << "nothing before GL runs";
	rs.running = true;
	session->UpdateScreen(false);
	EXPECT_EQ(rs.frames, 1);
	EXPECT_EQ(rs.ended, 1);
	EXPECT_EQ(rs.backgroundHeight, 480.0f) << "over the whole screen";
	renderSystem = old;
}

}  // namespace
