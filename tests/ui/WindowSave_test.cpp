// The window's save-game record: a GUI saved in the middle of its
// transitions and time line and read back over the same GUI built again
// draws what the uninterrupted GUI draws; the record's layout, the version
// gates, transitions whose owner is gone, and records that lie about their
// lengths and counts.
#include <cstring>

#include "GuiTestSupport.h"
#include "framework/UsercmdGen.h"
#include "kalib/services/File.h"
#include "support/HostSession.h"

namespace {

// A session reading a save game of some version.
class VersionSession : public HostSession {
public:
	int GetSaveGameVersion() const override { return version; }
	int version = SAVEGAME_VERSION;
};

// A panel whose background and whose simple label's colour move, a text
// the time line changes half-way, and a square that turns with the time.
const char *const animated =
	"windowDef Desktop { rect 0, 0, 640, 480 backcolor 0, 0, 0, 1 "
	"windowDef panel { rect 100, 100, 200, 100 backcolor 1, 0, 0, 1 text \"start\" "
	"onTime 0 { transition \"backcolor\" \"1 0 0 1\" \"0 0 1 1\" \"400\" \"0.25\" \"0.25\"; "
	"transition \"label::forecolor\" \"1 1 1 1\" \"0 1 0 1\" \"300\"; } "
	"onTime 250 { set \"text\" \"later\"; } "
	"windowDef label { rect 10, 50, 100, 20 text \"label\" forecolor 1, 1, 1, 1 } } "
	"windowDef spin { rect 300, 300, 50, 50 backcolor 0, 1, 0, 1 rotate time * 0.1 onAction { } } }";

class WindowSave : public gui_test::GuiTextTest {
protected:
	void SetUp() override {
		GuiTextTest::SetUp();
		oldSession = session;
		session = &reading;
		oldMsec = usercmd_msec;
		usercmd_msec = 16;
	}
	void TearDown() override {
		usercmd_msec = oldMsec;
		session = oldSession;
		GuiTextTest::TearDown();
	}
	// Draws the frames from..to (16 ms apart) and answers what they drew.
	std::vector<gui_test::Pic> Frames(int from, int to) {
		render.pics.clear();
		for (int t = from; t <= to; t += 16) gui.Redraw(t);
		return render.pics;
	}
	std::string SaveGui() {
		kaFile_Memory file("save");
		EXPECT_TRUE(gui.WriteToSaveGame(&file));
		return std::string(file.GetDataPtr(), size_t(file.Length()));
	}
	bool ReadGui(const std::string &bytes) {
		kaFile_Memory in("save", bytes.data(), int(bytes.size()));
		const bool ok = gui.ReadFromSaveGame(&in);
		EXPECT_TRUE(!ok || in.Tell() == in.Length());
		return ok;
	}
	std::string SaveDesktop() {
		kaFile_Memory file("save");
		Desktop()->WriteToSaveGame(&file);
		return std::string(file.GetDataPtr(), size_t(file.Length()));
	}
	static int IntAt(const std::string &bytes, size_t at) {
		int v = 0;
		memcpy(&v, bytes.data() + at, 4);
		return v;
	}
	static void PutInt(std::string &bytes, size_t at, int v) { memcpy(&bytes[at], &v, 4); }

	VersionSession reading;
	kaSession *oldSession = nullptr;
	int oldMsec = 0;
};

bool SameDraws(const std::vector<gui_test::Pic> &a, const std::vector<gui_test::Pic> &b) {
	if (a.size() != b.size()) return false;
	for (size_t i = 0; i < a.size(); i++) {
		if (a[i].material != b[i].material || a[i].clip != b[i].clip || a[i].color != b[i].color) return false;
		for (int v = 0; v < 4; v++) {
			if (a[i].verts[v].xyz != b[i].verts[v].xyz || a[i].verts[v].st != b[i].verts[v].st) return false;
		}
	}
	return true;
}

TEST_F(WindowSave, AGuiSavedMidAnimationContinuesAsIfUninterrupted) {
	ASSERT_TRUE(Load(animated));
	ASSERT_NE(Simple("label"), nullptr);
	gui.Activate(true, 1000);
	Frames(1000, 1160);
	ASSERT_TRUE(Desktop()->NumTransitions() >= 2) << "saved while both transitions run";
	const std::string bytes = SaveGui();
	const std::vector<gui_test::Pic> uninterrupted = Frames(1176, 1600);

	// the label's transition is stored by its code and the simple window's name
	const std::string labelRecord = std::string("\x64\x01\0\0\x05\0\0\0label", 13);
	EXPECT_NE(bytes.find(labelRecord), std::string::npos);

	ASSERT_TRUE(Load(animated));
	gui.Activate(true, 0);
	Frames(0, 48);  // the rebuilt GUI has a life of its own before the read
	ASSERT_TRUE(ReadGui(bytes));
	EXPECT_EQ(Desktop()->NumTransitions(), 2);
	const std::vector<gui_test::Pic> resumed = Frames(1176, 1600);
	EXPECT_TRUE(SameDraws(uninterrupted, resumed));
	EXPECT_EQ(kaVec4(Simple("label")->foreColor), kaVec4(0, 1, 0, 1)) << "the simple window moved to its end";
	EXPECT_STREQ(Win("panel")->text.c_str(), "later");
	EXPECT_TRUE(Warnings().empty());

	// without the record, the rebuilt GUI would draw otherwise from here
	ASSERT_TRUE(Load(animated));
	gui.Activate(true, 0);
	Frames(0, 48);
	EXPECT_FALSE(SameDraws(uninterrupted, Frames(1176, 1600)));
}

TEST_F(WindowSave, TheRecordLaysOutItsRowsInOrder) {
	ASSERT_TRUE(Load("windowDef Desktop { windowDef a { onAction { } } }"));
	const std::string bytes = SaveDesktop();
	struct Row {
		size_t at;
		int value;
		const char *what;
	};
	// the fixed rows of a window without defined variables
	const Row rows[] = {
		{0, 0, "cmd: an empty string is its length alone"},
		{116, 7, "name's length"},
		{250, 0, "text: eval, then length 0 and no bytes"},
		{255, 0, "backGroundName: eval, then length 0"},
		{293, 0, "the focused child by its index"},
		{297, -1, "no capture child"},
		{305, 0, "no transitions"},
	};
	for (const Row &r : rows) EXPECT_EQ(IntAt(bytes, r.at), r.value) << r.what;
	EXPECT_EQ(bytes.substr(120, 7), "Desktop");
	EXPECT_EQ(IntAt(bytes, 309), 0) << "no registers";
	EXPECT_EQ(bytes.substr(313 + 116 + 4, 1), "a") << "the child's record follows";

	// without a focused child the record says -1, which leaves the reader's as it is
	kaWindow *a = Win("a");
	ASSERT_EQ(Desktop()->focusedChild, a);
	Desktop()->focusedChild = nullptr;
	const std::string none = SaveDesktop();
	EXPECT_EQ(IntAt(none, 293), -1);
	Desktop()->focusedChild = a;
	kaFile_Memory in("save", none.data(), int(none.size()));
	Desktop()->ReadFromSaveGame(&in);
	EXPECT_EQ(Desktop()->focusedChild, a);
}

TEST_F(WindowSave, OlderVersionsKeepTheParsedAnchoringAndShowTheCursor) {
	// no keywords: their registers would restore the variables themselves
	const char *text = "windowDef Desktop { }";
	ASSERT_TRUE(Load(text));
	Desktop()->hideCursor = true;
	Desktop()->cstAnchor = 5;
	const std::string saved = SaveDesktop();
	struct Case {
		int version;
		size_t dropped;  // rows 40 to 44 are 18 bytes, rows 41 to 44 16
		bool hideCursor;
		int anchor;
	};
	for (const Case c : {Case{18, 0, true, 5}, Case{17, 16, true, -1}, Case{16, 18, false, -1}}) {
		ASSERT_TRUE(Load(text));
		Desktop()->hideCursor = true;
		reading.version = c.version;
		std::string bytes = saved;
		bytes.erase(259 + 18 - c.dropped, c.dropped);
		kaFile_Memory in("save", bytes.data(), int(bytes.size()));
		Desktop()->ReadFromSaveGame(&in);
		EXPECT_EQ(in.Tell(), in.Length()) << c.version;
		EXPECT_EQ(bool(Desktop()->hideCursor), c.hideCursor) << c.version;
		EXPECT_EQ(int(Desktop()->cstAnchor), c.anchor) << c.version;
	}
}

TEST_F(WindowSave, ATransitionWhoseOwnerIsGoneIsDropped) {
	ASSERT_TRUE(Load(animated));
	gui.Activate(true, 1000);
	Frames(1000, 1100);
	std::string bytes = SaveGui();
	const size_t at = bytes.find(std::string("\x05\0\0\0label", 9));
	ASSERT_NE(at, std::string::npos);
	bytes[at + 5] = 'x';  // a window the GUI file no longer has
	ASSERT_TRUE(Load(animated));
	ASSERT_TRUE(ReadGui(bytes));
	EXPECT_EQ(Desktop()->NumTransitions(), 1) << "the panel's own transition stays";
	Frames(1116, 1600);
	EXPECT_TRUE(Warnings().empty());

	// the desktop resolves the transitions even when its stored flags say it is none
	ASSERT_TRUE(Load(animated));
	gui.Activate(true, 1000);
	Frames(1000, 1100);
	bytes = SaveGui();
	const size_t flagsAt = bytes.size() - SaveDesktop().size() + 16;
	ASSERT_TRUE(IntAt(bytes, flagsAt) & WIN_DESKTOP);
	PutInt(bytes, flagsAt, IntAt(bytes, flagsAt) & ~WIN_DESKTOP);
	ASSERT_TRUE(Load(animated));
	ASSERT_TRUE(ReadGui(bytes));
	EXPECT_TRUE(Desktop()->GetFlags() & WIN_DESKTOP);
	EXPECT_EQ(Desktop()->NumTransitions(), 2);
	Frames(1116, 1600);
	EXPECT_TRUE(Warnings().empty());
}

TEST_F(WindowSave, LengthsAndCountsAreTrustedNoFurtherThanTheFile) {
	ASSERT_TRUE(Load(animated));
	gui.Activate(true, 1000);
	Frames(1000, 1100);
	const std::string bytes = SaveGui();
	// the desktop's record ends the user interface's own
	const size_t desktop = bytes.size() - SaveDesktop().size();
	ASSERT_EQ(IntAt(bytes, desktop + 116), 7);
	ASSERT_EQ(IntAt(bytes, desktop + 127), 0) << "the desktop's empty comment";
	ASSERT_EQ(IntAt(bytes, desktop + 305), 0) << "the desktop's transitions";

	struct Patch {
		size_t at;
		int value;
		bool ok;
		const char *what;
	};
	const Patch patches[] = {
		{desktop, -1, true, "a negative length reads as empty"},
		{desktop, 0x7fffffff, false, "a 2 GiB command"},
		{desktop + 127, -2, true, "a negative comment length"},
		{desktop + 305, 1000000000, false, "10^9 transitions"},
		{desktop + 305, -1, false, "a negative count"},
	};
	for (const Patch &p : patches) {
		std::string b = bytes;
		PutInt(b, p.at, p.value);
		ASSERT_TRUE(Load(animated));
		TakeLogged();
		EXPECT_EQ(ReadGui(b), p.ok) << p.what;
		if (p.value < 0 && p.ok) {
			EXPECT_TRUE(Warned("kaWindow::ReadSaveGameString: invalid length")) << p.what;
		}
	}
	for (size_t cut = desktop; cut < bytes.size(); cut += 7) {
		ASSERT_TRUE(Load(animated));
		EXPECT_FALSE(ReadGui(bytes.substr(0, cut))) << "cut at " << cut;
		Frames(1116, 1132);
	}
}

}  // namespace
