// The user interface over GUI files in the test file system: loading and the
// "Invalid GUI" desktop, the cursor on menus and on surfaces in the world,
// the aspect values a menu publishes, the binding capture, pad keys and
// sticks, state changes, activation, key-binding names, and the save-game
// and demo records.
#include <cmath>

#include "GuiTestSupport.h"
#include "framework/KeyInput.h"
#include "framework/files/DemoFile.h"
#include "kalib/services/CVarSystem.h"
#include "support/HostSession.h"
#include "support/host/TestHost.h"

namespace {

// A window that takes the focus and records the keys it is handed.
class KeyRecorder : public kaWindow {
public:
	explicit KeyRecorder(kaUserInterfaceLocal *gui) : kaWindow(gui) { flags |= WIN_CANFOCUS; }
	const char *HandleEvent(const sysEvent_t *event, bool *) override {
		if (event->evType == SE_KEY) keys.push_back(event->evValue);
		return "";
	}
	std::vector<int> keys;
};

class UserInterface : public gui_test::GuiTextTest {
protected:
	void TearDown() override {
		for (kaUserInterfaceLocal *ui : loose) delete ui;
		cvarSystem->SetCVarBool("r_scaleMenusTo43", true);
		kaKeyInput::ClearStates();
		GuiTextTest::TearDown();
	}
	// A GUI loaded from that text as "guis/<name>.gui" by the manager.
	kaUserInterfaceLocal *LoadGui(const std::string &name, const std::string &text) {
		const std::string path = "guis/" + name + ".gui";
		services.files.AddFile(path, text, 7);
		return static_cast<kaUserInterfaceLocal *>(uiManager->FindGui(path.c_str(), true));
	}
	// A GUI the manager does not hold, deleted by the fixture.
	kaUserInterfaceLocal *Loose() {
		loose.push_back(static_cast<kaUserInterfaceLocal *>(uiManager->Alloc()));
		return loose.back();
	}
	std::string Send(kaUserInterfaceLocal *ui, sysEventType_t type, int value, int value2, bool *visuals = nullptr) {
		const sysEvent_t ev = {type, value, value2, 0, nullptr};
		return ui->HandleEvent(&ev, 1000, visuals);
	}
	std::vector<kaUserInterfaceLocal *> loose;
};

TEST_F(UserInterface, LoadingAFileRegistersItAndAReloadKeepsTheState) {
	kaUserInterfaceLocal *ui =
		LoadGui("a", "windowDef Desktop { comment \"hi\" windowDef b { rect 0, 0, 10, 10 onAction { } } }");
	ASSERT_NE(ui, nullptr);
	EXPECT_STREQ(ui->Name(), "guis/a.gui");
	EXPECT_STREQ(ui->GetStateString("name"), "guis/a.gui");
	EXPECT_STREQ(ui->GetStateString("text"), "Test Text!");
	EXPECT_STREQ(ui->Comment(), "hi");
	EXPECT_TRUE(ui->IsInteractive());
	EXPECT_EQ(ui->fileTime, 7);
	EXPECT_EQ(uiManagerLocal.guis.FindIndex(ui), 0);

	ui->SetStateInt("score", 5);
	EXPECT_TRUE(ui->InitFromFile("guis/a.gui"));
	EXPECT_EQ(ui->GetStateInt("score"), 5);
	EXPECT_EQ(uiManagerLocal.guis.Num(), 1) << "registered once";
	EXPECT_FALSE(ui->InitFromFile(""));
	EXPECT_FALSE(ui->InitFromFile(nullptr));
	EXPECT_STREQ(ui->Name(), "guis/a.gui") << "an empty path changes nothing";
}

TEST_F(UserInterface, AMissingFileLeavesTheInvalidGuiDesktop) {
	kaUserInterfaceLocal *ui = Loose();
	EXPECT_FALSE(ui->InitFromFile("guis/none.gui"));
	EXPECT_TRUE(Warned("Couldn't load gui: 'guis/none.gui'"));
	kaWindow *desktop = ui->GetDesktop();
	ASSERT_NE(desktop, nullptr);
	EXPECT_STREQ(desktop->GetName(), "Desktop");
	EXPECT_STREQ(desktop->text.c_str(), "Invalid GUI: guis/none.gui");
	EXPECT_EQ(desktop->rect.Value(), kaRectangle(0, 0, 640, 480));
	EXPECT_EQ(desktop->drawRect, kaRectangle(0, 0, 640, 480));
	EXPECT_EQ(kaVec4(desktop->foreColor), kaVec4(1, 1, 1, 1));
	EXPECT_EQ(kaVec4(desktop->backColor), kaVec4(0, 0, 0, 1));
	EXPECT_TRUE(desktop->GetFlags() & WIN_DESKTOP);
	EXPECT_EQ(uiManagerLocal.guis.Num(), 0);
	EXPECT_EQ(uiManager->FindGui("guis/none.gui", true), nullptr) << "the manager deletes the failed copy";

	render.pics.clear();
	ui->Redraw(1000);
	EXPECT_EQ(render.Lines(), std::vector<std::string>{"Invalid GUI: guis/none.gui"});
}

TEST_F(UserInterface, TheCursorMapsOutputPixelsOntoTheGui) {
	render.glWidth = 1920;
	render.glHeight = 1080;
	kaUserInterfaceLocal *menu = LoadGui("menu", "windowDef Desktop { menugui 1 }");
	kaUserInterfaceLocal *hud = LoadGui("hud", "windowDef Desktop { }");
	struct Case {
		kaUserInterfaceLocal *ui;
		bool scaleMenus;
		sysEventType_t type;
		int x, y;
		float expectX, expectY;
	};
	const Case cases[] = {
		{menu, true, SE_MOUSE, 100, 0, 100 + 44.444443f, 100},  // 1440 pixels span the 640 units
		{menu, true, SE_MOUSE_ABSOLUTE, 240, 540, 0, 240},      // the pillar ends at 240
		{menu, true, SE_MOUSE_ABSOLUTE, 100, 0, 0, 0},
		{menu, true, SE_MOUSE_ABSOLUTE, 1680, 1080, 640, 480},
		{menu, false, SE_MOUSE, 192, 108, 164, 148},
		{menu, false, SE_MOUSE_ABSOLUTE, 960, 540, 320, 240},
		{menu, true, SE_MOUSE, -5000, 0, 0, 100},
		{hud, true, SE_MOUSE, 5, -3, 105, 97},
		{hud, true, SE_MOUSE_ABSOLUTE, 900, 900, 640, 480},  // a surface holds the cursor on itself
		{hud, true, SE_MOUSE, -200, 10, 0, 110},
	};
	for (const Case &c : cases) {
		cvarSystem->SetCVarBool("r_scaleMenusTo43", c.scaleMenus);
		c.ui->SetCursor(100, 100);
		Send(c.ui, c.type, c.x, c.y);
		EXPECT_NEAR(c.ui->CursorX(), c.expectX, 1e-3f) << c.ui->Name() << " " << c.type << " " << c.x;
		EXPECT_NEAR(c.ui->CursorY(), c.expectY, 1e-3f) << c.ui->Name() << " " << c.type << " " << c.y;
	}
}

TEST_F(UserInterface, AMenuPublishesTheOutputsAspectWhenItChanges) {
	render.glWidth = 1920;
	render.glHeight = 1080;
	kaUserInterfaceLocal *ui = LoadGui("menu", "windowDef Desktop { menugui 1 "
		"onNamedEvent CstScreenSizeChange { set \"gui::changed\" \"yes\"; } }");
	ui->Redraw(1000);
	EXPECT_STREQ(ui->GetStateString("cstAspectRatio"), "1.777778");
	EXPECT_STREQ(ui->GetStateString("cstWidth"), "853.333313");
	EXPECT_STREQ(ui->GetStateString("cstHeight"), "480.000000");
	EXPECT_STREQ(ui->GetStateString("cstHorPad"), "106.666656");
	EXPECT_STREQ(ui->GetStateString("cstVertPad"), "0.000000");
	EXPECT_STREQ(ui->GetStateString("changed"), "yes");
	ui->DeleteStateVar("changed");
	ui->Redraw(1016);
	EXPECT_STREQ(ui->GetStateString("changed"), "") << "the same size again";

	render.glWidth = render.glHeight = 1024;
	ui->DeleteStateVar("cstWidth");
	ui->Activate(true, 1032);
	EXPECT_STREQ(ui->GetStateString("cstWidth"), "640.000000") << "activation recomputes";
	EXPECT_STREQ(ui->GetStateString("cstHeight"), "640.000000");
	EXPECT_STREQ(ui->GetStateString("cstHorPad"), "0.000000");
	EXPECT_STREQ(ui->GetStateString("cstVertPad"), "80.000000");
	EXPECT_STREQ(ui->GetStateString("changed"), "") << "without the named event";
}

TEST_F(UserInterface, TheBindingCaptureTakesOnlyTheNextPress) {
	kaUserInterfaceLocal *ui =
		LoadGui("bind", "windowDef Desktop { rect 0, 0, 640, 480 bindDef b { rect 0, 0, 100, 20 bind \"_jump\" } }");
	ui->SetCursor(10, 10);
	Send(ui, SE_KEY, K_MOUSE1, 1);
	ASSERT_NE(ui->GetBindHandler(), nullptr);
	EXPECT_EQ(Send(ui, SE_KEY, K_MOUSE1, 0), "") << "the release goes its normal way";
	EXPECT_NE(ui->GetBindHandler(), nullptr);
	EXPECT_EQ(Send(ui, SE_KEY, 'k', 1), "bind 107 \"_jump\"");
	EXPECT_EQ(ui->GetBindHandler(), nullptr);
	EXPECT_EQ(Send(ui, SE_KEY, 'k', 1), "");
}

TEST_F(UserInterface, PadKeysActAsMouseButtonsArrowsAndEnter) {
	kaUserInterfaceLocal *ui = LoadGui("pad", "windowDef Desktop { }");
	KeyRecorder *recorder = new KeyRecorder(ui);
	recorder->rect = kaRectangle(0, 0, 640, 480);  // under the cursor for the mouse buttons
	ui->GetDesktop()->InsertChild(recorder, nullptr);
	ui->GetDesktop()->SetFocus(recorder);
	ui->SetCursor(10, 10);
	kaKeyInput::SetBinding(K_JOY_BTN_NORTH, "_attack");
	const int keys[][2] = {
		{K_JOY_BTN_SOUTH, K_MOUSE1}, {K_JOY_BTN_EAST, K_MOUSE2}, {K_JOY_DPAD_UP, K_UPARROW},
		{K_JOY_DPAD_DOWN, K_DOWNARROW}, {K_JOY_DPAD_LEFT, K_LEFTARROW}, {K_JOY_DPAD_RIGHT, K_RIGHTARROW},
		{K_JOY_TRIGGER1, K_ENTER}, {K_JOY_BTN_WEST, K_JOY_BTN_WEST}, {K_JOY_BTN_NORTH, K_MOUSE1},
		{K_JOY_TRIGGER2, K_JOY_TRIGGER2}, {'a', 'a'},
	};
	for (const auto &k : keys) {
		recorder->keys.clear();
		Send(ui, SE_KEY, k[0], 0);
		ASSERT_EQ(recorder->keys.size(), 1u) << k[0];
		EXPECT_EQ(recorder->keys[0], k[1]) << k[0];
	}
	kaKeyInput::SetBinding(K_JOY_BTN_NORTH, "");
}

TEST_F(UserInterface, SticksMoveTheCursorAndWindowsTestWhatLiesUnderIt) {
	kaUserInterfaceLocal *ui = LoadGui("stick", "windowDef Desktop { menugui 1 "
		"windowDef below { rect 0, 99.5, 640, 300 onMouseExit { set \"cmd\" \"left\"; } onAction { } } }");
	ui->SetCursor(100, 100);
	EXPECT_EQ(Send(ui, SE_MOUSE, 0, 0), "");
	EXPECT_EQ(Send(ui, SE_JOYSTICK, 5, -10), "") << "an axis above 3 reaches the desktop unchanged";
	EXPECT_EQ(Send(ui, SE_JOYSTICK, 1, 0), "");
	EXPECT_FLOAT_EQ(ui->CursorY(), 100.0f);
	EXPECT_EQ(Send(ui, SE_JOYSTICK, 1, -10), "left");
	EXPECT_NEAR(ui->CursorY(), 100.0f - 0.5f * expf(0.3f), 1e-4f);
	EXPECT_NEAR(ui->CursorY(), 99.325071f, 1e-4f);
	Send(ui, SE_JOYSTICK, 2, 3);
	EXPECT_NEAR(ui->CursorX(), 100.0f + 0.5f * expf(0.09f), 1e-4f);
	Send(ui, SE_JOYSTICK, 0, -30000);
	EXPECT_EQ(ui->CursorX(), 0.0f);
	Send(ui, SE_JOYSTICK, 0, 30000);
	EXPECT_EQ(ui->CursorX(), 640.0f) << "a full deflection moves at most a screen";
}

TEST_F(UserInterface, StateChangesSetTheScalingAndTheInteraction) {
	kaUserInterfaceLocal *ui = LoadGui("state", "windowDef Desktop { windowDef b { onAction { } } }");
	ASSERT_TRUE(ui->IsInteractive());
	ui->SetStateInt("noninteractive", 1);
	ui->StateChanged(1000);
	EXPECT_FALSE(ui->IsInteractive());
	EXPECT_EQ(ui->GetTime(), 1000);
	ui->DeleteStateVar("noninteractive");
	const struct {
		const char *value;
		unsigned int flags;
	} cases[] = {{"1", WIN_SCALETO43}, {"-1", WIN_SCALETO43}, {"0", WIN_NOSCALETO43}, {"3", WIN_SCALETO43}};
	for (const auto &c : cases) {
		ui->SetStateString("scaleto43", c.value);
		ui->StateChanged(1000);
		EXPECT_EQ(ui->GetDesktop()->GetFlags() & (WIN_SCALETO43 | WIN_NOSCALETO43), c.flags) << c.value;
		EXPECT_EQ(kaUserInterface::IsUserInterfaceScaledTo43(ui), c.flags == WIN_SCALETO43) << c.value;
	}
	EXPECT_TRUE(ui->IsInteractive());
}

TEST_F(UserInterface, ActivationTellsTheHostAboutInteractiveGuis) {
	kaUserInterfaceLocal *button = LoadGui("button", "windowDef Desktop { windowDef b { onAction { } } }");
	kaUserInterfaceLocal *hud = LoadGui("plainhud", "windowDef Desktop { }");
	tavro_test::testHost.ingameGuiActive = false;
	tavro_test::testHost.ingameGui = nullptr;
	hud->Activate(true, 10);
	EXPECT_TRUE(hud->IsActive());
	EXPECT_EQ(tavro_test::testHost.ingameGui, nullptr) << "not for a GUI that takes no input";
	button->Activate(true, 10);
	EXPECT_TRUE(tavro_test::testHost.ingameGuiActive);
	EXPECT_EQ(tavro_test::testHost.ingameGui, button);
	hud->Activate(false, 20);
	EXPECT_FALSE(tavro_test::testHost.ingameGuiActive) << "deactivation always";
	EXPECT_EQ(tavro_test::testHost.ingameGui, hud);
}

TEST_F(UserInterface, BindingWindowsShowTheNamesOfTheirKeys) {
	kaUserInterfaceLocal *ui = LoadGui("keys", "windowDef Desktop { windowDef box { onAction { } "
		"bindDef b { rect 0, 0, 10, 10 bind \"_moveUp\" } } }");
	kaKeyInput::SetBinding(K_MOUSE2, "_moveUp");
	ui->SetKeyBindingNames();
	EXPECT_STREQ(ui->GetStateString("_moveUp"), "MOUSE2");
	kaKeyInput::SetBinding(K_MOUSE2, "");
}

// A GUI with state, time, cursor and command texts as its save record
// carries them.
kaUserInterfaceLocal *Busy(kaUserInterfaceLocal *ui) {
	ui->SetStateString("name", "guis/save.gui");
	ui->SetStateString("empty", "");
	ui->SetStateInt("score", 12);
	ui->Activate(true, 345);
	ui->GetPendingCmd() = "later";
	ui->GetReturnCmd() = "back";
	ui->SetUniqued(true);
	ui->SetCursor(12.5f, 300.25f);
	return ui;
}

// The session as it reads the header of a current save game.
class ReadingSession : public HostSession {
public:
	int GetSaveGameVersion() const override { return SAVEGAME_VERSION; }
};

TEST_F(UserInterface, TheSaveRecordRoundTripsAndRefusesWhatItCannotHold) {
	ReadingSession reading;
	kaSession *const oldSession = session;
	session = &reading;
	struct Restore {
		kaSession *old;
		~Restore() { session = old; }
	} restore{oldSession};
	const char *text = "windowDef Desktop { windowDef b { onAction { } } }";
	kaUserInterfaceLocal *saved = Busy(LoadGui("save", text));
	kaFile_Memory file("save");
	ASSERT_TRUE(saved->WriteToSaveGame(&file));
	const std::string bytes(file.GetDataPtr(), size_t(file.Length()));

	kaUserInterfaceLocal *read = static_cast<kaUserInterfaceLocal *>(uiManager->FindGui("guis/save.gui", true, true));
	ASSERT_NE(read, saved);
	read->SetStateString("stale", "x");
	kaFile_Memory in("save", bytes.data(), int(bytes.size()));
	ASSERT_TRUE(read->ReadFromSaveGame(&in));
	EXPECT_EQ(in.Tell(), in.Length());
	EXPECT_EQ(read->State().GetNumKeyVals(), saved->State().GetNumKeyVals()) << "the state is replaced";
	EXPECT_STREQ(read->GetStateString("stale", "gone"), "gone");
	EXPECT_EQ(read->GetStateInt("score"), 12);
	EXPECT_TRUE(read->IsActive());
	EXPECT_TRUE(read->IsUniqued());
	EXPECT_EQ(read->GetTime(), 345);
	EXPECT_STREQ(read->GetPendingCmd().c_str(), "later");
	EXPECT_STREQ(read->GetReturnCmd().c_str(), "back");
	EXPECT_EQ(read->CursorX(), 12.5f);
	EXPECT_EQ(read->CursorY(), 300.25f);

	for (size_t cut = 0; cut < bytes.size(); cut++) {
		kaFile_Memory part("save", bytes.data(), int(cut));
		EXPECT_FALSE(read->ReadFromSaveGame(&part)) << "cut at " << cut;
	}
	auto patched = [&](size_t at, int value) {
		std::string b = bytes;
		memcpy(&b[at], &value, 4);
		kaFile_Memory f("save", b.data(), int(b.size()));
		return read->ReadFromSaveGame(&f);
	};
	EXPECT_FALSE(patched(0, 1000000000)) << "more pairs than the record could hold";
	EXPECT_FALSE(patched(0, -1));
	EXPECT_FALSE(patched(4, -2)) << "a negative key length";
	EXPECT_FALSE(patched(4, 0x7fffffff));
}

TEST_F(UserInterface, TheDemoRecordRecreatesTheGuiFromItsState) {
	cvarSystem->SetCVarString("com_compressDemos", "0");
	kaUserInterfaceLocal *recorded = LoadGui("demo", "windowDef Desktop { }");
	recorded->SetStateInt("score", 3);
	recorded->SetCursor(40, 50);
	{
		kaDemoFile demo;
		ASSERT_TRUE(demo.OpenForWriting("demos/gui.demo"));
		recorded->WriteToDemoFile(&demo);
	}
	kaUserInterfaceLocal *played = static_cast<kaUserInterfaceLocal *>(uiManager->Alloc());
	kaDemoFile demo;
	ASSERT_TRUE(demo.OpenForReading("demos/gui.demo"));
	played->ReadFromDemoFile(&demo);
	EXPECT_STREQ(played->Name(), "guis/demo.gui");
	EXPECT_EQ(played->GetStateInt("score"), 3);
	EXPECT_EQ(played->CursorX(), 40.0f);
	EXPECT_EQ(played->CursorY(), 50.0f);
	ASSERT_NE(played->GetDesktop(), nullptr);
	EXPECT_TRUE(played->GetDesktop()->GetFlags() & WIN_DESKTOP);
	EXPECT_EQ(uiManager->FindDemoGui("GUIS/DEMO.GUI"), played);
	EXPECT_EQ(uiManager->FindGui("guis/demo.gui"), recorded) << "demo GUIs are kept apart";
}

}  // namespace
