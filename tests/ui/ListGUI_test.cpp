// The list GUI over a GUI with a list window: ids by Push and Add, deletion
// blanking the keys past the new end, selections read back as ids and
// texts, and a long fill with updates off mirrored once.
#include "GuiTestSupport.h"
#include "ui/ListGUI.h"
#include "ui/ListWindow.h"

namespace {

// The counter goes up before the call is passed on to the base class, so the windows still react
// to the change while a test compares the count from before an operation with the count after it.
class CountingGui : public kaUserInterfaceLocal {
public:
	void StateChanged(int t, bool redraw) override {
		changes++;
		kaUserInterfaceLocal::StateChanged(t, redraw);
	}
	int changes = 0;
};

class ListGUI : public gui_test::GuiTextTest {
protected:
	void SetUp() override {
		GuiTextTest::SetUp();
		counted.name = "guis/list.gui";
		const std::string text =
			"windowDef Desktop { rect 0, 0, 640, 480 listDef maps { rect 0, 0, 300, 400 listname \"m\" } }";
		kaParser src(text.c_str(), int(text.size()), "guis/list.gui", GUI_LEXER_FLAGS);
		// A failed parse leaves SetUp at this point with list still null. TearDown runs all the
		// same and then hands FreeListGUI a null, which the first test also does on purpose.
		ASSERT_TRUE(counted.ParseWindows(src, &dc, true));
		list = static_cast<kaListGUILocal *>(uiManager->AllocListGUI());
		list->Config(&counted, "m");
	}
	void TearDown() override {
		// The list is freed first because it was configured with counted, whose desktop goes next.
		// Clearing the pointer after the delete keeps a dangling desktop from being met later.
		uiManager->FreeListGUI(list);
		delete counted.desktop;
		counted.desktop = nullptr;
		GuiTextTest::TearDown();
	}
	std::vector<std::string> Texts() {
		std::vector<std::string> out;
		for (int i = 0; i < list->Num(); i++) out.push_back(list->Text(i));
		return out;
	}
	std::vector<int> Ids() {
		std::vector<int> out;
		for (int i = 0; i < list->Num(); i++) out.push_back(list->Id(i));
		return out;
	}
	// The default tells a key that was never written, "(missing)", from one that was blanked,
	// which reads back as an empty string.
	const char *Item(int i) { return counted.State().GetString(va("m_item_%i", i), "(missing)"); }
	// The lookup goes by the window's own name, "maps", while the state keys are built from its
	// listname, "m".
	kaListWindow *Window() {
		return dynamic_cast<kaListWindow *>(counted.GetDesktop()->FindChildByName("maps")->window);
	}

	CountingGui counted;
	kaListGUILocal *list = nullptr;
};

TEST_F(ListGUI, PushGivesTheCountAsIdAndAddReplacesById) {
	kaListGUI *fresh = uiManager->AllocListGUI();
	EXPECT_FALSE(fresh->IsConfigured());
	uiManager->FreeListGUI(fresh);
	uiManager->FreeListGUI(nullptr);
	EXPECT_TRUE(list->IsConfigured());
	list->Push("first");
	list->Push("second");
	list->Push("third");
	// Del takes an id, not a position. The ids were 0, 1 and 2, so this removes "second" and the
	// others keep their ids.
	EXPECT_TRUE(list->Del(1));
	EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "third"}));
	EXPECT_EQ(Ids(), (std::vector<int>{0, 2}));
	list->Push("fourth");
	EXPECT_EQ(Ids(), (std::vector<int>{0, 2, 2})) << "the id is the count, so two entries share 2";
	list->Add(2, "replaced");
	EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "replaced", "fourth"})) << "the first entry of the id";
	// With two entries sharing id 2, one call removes the first of them, "replaced", and leaves
	// "fourth" in place.
	EXPECT_TRUE(list->Del(2));
	EXPECT_EQ(Texts(), (std::vector<std::string>{"first", "fourth"}));
	EXPECT_FALSE(list->Del(9));
	EXPECT_EQ(list->Num(), 2);

	list->Clear();
	list->Add(7, "x");
	list->Add(7, "x");
	EXPECT_EQ(Texts(), std::vector<std::string>{"x"});
	EXPECT_EQ(Ids(), std::vector<int>{7});
	EXPECT_STREQ(Item(0), "x");
	EXPECT_EQ(Window()->Items().Num(), 1) << "the list window follows every change";
}

TEST_F(ListGUI, ShrinkingBlanksTheKeysWrittenBefore) {
	for (const char *t : {"a", "b", "c", "d", "e"}) list->Push(t);
	EXPECT_EQ(list->HighWater(), 5);
	// Nothing was deleted before, so each id still equals its position and these three calls take
	// lines off the end.
	list->Del(4);
	list->Del(3);
	list->Del(2);
	for (int i = 2; i < 5; i++) EXPECT_STREQ(Item(i), "") << i;
	EXPECT_STREQ(Item(1), "b");
	// The mark comes down with the blanking: it counts the keys that still hold lines, not the
	// longest the list has ever been.
	EXPECT_EQ(list->HighWater(), 2);
	EXPECT_EQ(Window()->Items().Num(), 2);

	list->Clear();
	EXPECT_STREQ(Item(0), "") << "a cleared list blanks every key";
	EXPECT_EQ(list->HighWater(), 0);
	list->Shutdown();
	EXPECT_FALSE(list->IsConfigured());
	// The count is taken after Shutdown, so that the changes made by Clear and the deletions stay
	// out of the comparison.
	const int changes = counted.changes;
	list->Push("unseen");
	EXPECT_EQ(counted.changes, changes) << "a list without a GUI mirrors nothing";
}

TEST_F(ListGUI, SelectionsReadBackAsIdsAndTexts) {
	list->Add(10, "abcdef");
	list->Add(20, "xyz");
	char buffer[16] = "junk";
	EXPECT_EQ(list->GetSelection(buffer, sizeof(buffer)), -1) << "nothing selected before the window writes";
	// The selection key holds a line position, not an id: position 1 is the second entry, whose id
	// is 20.
	counted.SetStateInt("m_sel_0", 1);
	EXPECT_EQ(list->GetSelection(buffer, sizeof(buffer)), 20);
	EXPECT_STREQ(buffer, "xyz");
	EXPECT_EQ(counted.GetStateInt("m_selid_0"), 20);

	// Slot 0 now points at id 10 and slot 2 at id 20, so finding 20 in m_selid_0 shows that the
	// value came from slot 2. A null buffer of size 0 asks for the id alone.
	counted.SetStateInt("m_sel_0", 0);
	counted.SetStateInt("m_sel_2", 1);
	EXPECT_EQ(list->GetSelection(nullptr, 0, 2), 20);
	EXPECT_EQ(counted.GetStateInt("m_selid_0"), 20) << "the id always goes to slot 0";

	TakeLogged();
	// Four bytes hold three characters and the terminator, so "abcdef" is cut to "abc".
	char small[4];
	EXPECT_EQ(list->GetSelection(small, sizeof(small), 0), 10);
	EXPECT_STREQ(small, "abc");
	EXPECT_TRUE(Warned("overflow")) << TakeLogged();

	// The calls above have written this key. It has to go before the loop, or its old value would
	// hide whether a stale selection writes it.
	counted.DeleteStateVar("m_selid_0");
	// Position 3 is past the two entries and the others are negative. In each case the buffer is
	// emptied as well, so no earlier text is left in it.
	for (int stale : {3, -1, -7}) {
		counted.SetStateInt("m_sel_0", stale);
		EXPECT_EQ(list->GetSelection(buffer, sizeof(buffer)), -1) << stale;
		EXPECT_STREQ(buffer, "") << stale;
	}
	EXPECT_STREQ(counted.GetStateString("m_selid_0", "none"), "none") << "a stale selection writes nothing";

	list->SetSelection(1);
	EXPECT_EQ(Window()->GetCurrentSel(), 1) << "the window takes the line from the state";
	counted.SetStateInt("m_numsel", 2);
	EXPECT_EQ(list->GetNumSelections(), 2);
}

TEST_F(ListGUI, AFillWithUpdatesOffIsMirroredOnce) {
	list->SetStateChanges(false);
	const int changes = counted.changes;
	for (int i = 0; i < 1024; i++) list->Add(i, va("map %i", i));
	// The second pass meets ids that exist already, so it replaces texts and the list stays at
	// 1024 entries.
	for (int i = 0; i < 1024; i++) list->Add(i, va("map %i again", i));
	EXPECT_EQ(counted.changes, changes);
	EXPECT_STREQ(Item(0), "(missing)");
	list->SetStateChanges(true);
	EXPECT_EQ(counted.changes, changes + 1);
	EXPECT_STREQ(Item(1023), "map 1023 again");
	EXPECT_EQ(list->Num(), 1024);
	EXPECT_EQ(Window()->Items().Num(), 1024);
}

}  // namespace
