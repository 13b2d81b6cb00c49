// The user-interface manager over GUI files in the test file system: shared,
// private and interactive copies, the aging over a level load, reloading
// changed files, the listing, and the small operations around them.
#include "GuiTestSupport.h"
#include "support/host/TestHost.h"

namespace {

const char *const hudText = "windowDef Desktop { }";
const char *const buttonText = "windowDef Desktop { windowDef b { onAction { } } }";
const char *const menuText = "windowDef Desktop { menugui 1 }";

class UserInterfaceManager : public gui_test::GuiTextTest {
protected:
	void SetUp() override {
		GuiTextTest::SetUp();
		services.files.AddFile("guis/hud.gui", hudText, 10);
		services.files.AddFile("guis/button.gui", buttonText, 10);
		services.files.AddFile("guis/menu.gui", menuText, 10);
	}
	kaUserInterfaceLocal *Find(const char *path, bool load = true, bool unique = false, bool shared = false) {
		return static_cast<kaUserInterfaceLocal *>(uiManager->FindGui(path, load, unique, shared));
	}
};

TEST_F(UserInterfaceManager, DisplaysAreSharedAndInteractiveGuisCopied) {
	EXPECT_EQ(Find("guis/hud.gui", false), nullptr) << "not loaded, and not loaded now";
	EXPECT_EQ(uiManagerLocal.guis.Num(), 0);

	kaUserInterfaceLocal *hud = Find("guis/hud.gui");
	ASSERT_NE(hud, nullptr);
	EXPECT_EQ(Find("GUIS/HUD.GUI"), hud) << "paths in any case";
	EXPECT_EQ(hud->refs, 2);
	EXPECT_FALSE(hud->IsUniqued());
	kaUserInterfaceLocal *own = Find("guis/hud.gui", true, true);
	EXPECT_NE(own, hud);
	EXPECT_TRUE(own->IsUniqued());

	kaUserInterfaceLocal *button = Find("guis/button.gui");
	kaUserInterfaceLocal *again = Find("guis/button.gui");
	EXPECT_NE(again, button) << "an interactive GUI is copied on every request";
	EXPECT_FALSE(again->IsUniqued());
	EXPECT_EQ(Find("guis/button.gui", false), nullptr) << "and not found without loading";
	EXPECT_EQ(Find("guis/button.gui", false, true, true), button) << "unless forced to share";
	EXPECT_EQ(button->refs, 2);
	EXPECT_EQ(Find("guis/none.gui", true, true, true), nullptr);
	EXPECT_EQ(uiManagerLocal.guis.Num(), 4);
}

TEST_F(UserInterfaceManager, ALevelLoadFreesWhatNobodyAskedForAgain) {
	kaUserInterfaceLocal *hud = Find("guis/hud.gui");
	kaUserInterfaceLocal *menu = Find("guis/menu.gui");
	Find("guis/button.gui");
	kaUserInterfaceLocal *screen = Find("guis/button.gui");
	const_cast<kaMaterial *>(decls.FindMaterial("textures/screen", true))->gui = screen;
	tavro_test::testHost.ingameGuiActive = true;

	uiManager->BeginLevelLoad();
	EXPECT_EQ(hud->refs, 0);
	EXPECT_EQ(menu->refs, 1) << "menus keep their counts";
	EXPECT_EQ(Find("guis/hud.gui"), hud);
	uiManager->EndLevelLoad();
	ASSERT_EQ(uiManagerLocal.guis.Num(), 3) << "the first button copy is gone";
	EXPECT_EQ(uiManagerLocal.guis[0], hud);
	EXPECT_EQ(uiManagerLocal.guis[1], menu);
	EXPECT_EQ(uiManagerLocal.guis[2], screen) << "a material's surface GUI stays";
	EXPECT_FALSE(tavro_test::testHost.ingameGuiActive);

	uiManager->BeginLevelLoad();
	uiManager->EndLevelLoad();
	EXPECT_EQ(uiManagerLocal.guis.Num(), 2) << "the HUD, not asked for this time";
}

TEST_F(UserInterfaceManager, ReloadReadsChangedFilesOrAll) {
	kaUserInterfaceLocal *hud = Find("guis/hud.gui");
	kaUserInterfaceLocal *menu = Find("guis/menu.gui");
	hud->SetStateString("kept", "yes");
	services.files.AddFile("guis/hud.gui", "windowDef Desktop { comment \"new\" }", 11);
	TakeLogged();
	uiManager->Reload(false);
	EXPECT_EQ(TakeLogged(), "reloading guis/hud.gui.\n");
	EXPECT_STREQ(hud->Comment(), "new");
	EXPECT_STREQ(hud->GetStateString("kept"), "yes");
	EXPECT_EQ(hud->fileTime, 11);
	uiManager->Reload(false);
	EXPECT_EQ(TakeLogged(), "") << "nothing newer";
	uiManager->Reload(true);
	EXPECT_EQ(TakeLogged(), "reloading guis/hud.gui.\nreloading guis/menu.gui.\n");
	EXPECT_EQ(uiManagerLocal.guis.Num(), 2);
	EXPECT_TRUE(menu->GetDesktop()->GetFlags() & WIN_MENUGUI);
}

TEST_F(UserInterfaceManager, TheListing) {
	TakeLogged();
	uiManager->ListGuis();
	EXPECT_EQ(TakeLogged(),
		"\n   size   refs   name\n===========\n  0 total Guis ( 0 copies, 0 unique ), 0.00 total Mbytes");
	kaUserInterfaceLocal *hud = Find("guis/hud.gui");
	Find("guis/button.gui");
	uiManager->ListGuis();
	const std::string listed = TakeLogged();
	EXPECT_NE(listed.find(va("%6.1fk %4i (copy) guis/hud.gui ( 0 transitions )\n", hud->Size() / 1024.0, 1)),
		std::string::npos)
		<< listed;
	EXPECT_NE(listed.find("(unique) guis/button.gui ( 0 transitions )\n"), std::string::npos);
	EXPECT_NE(listed.find("  2 total Guis ( 1 copies, 1 unique ), 0.0"), std::string::npos);
}

TEST_F(UserInterfaceManager, TouchPrecacheCheckAndFree) {
	uiManager->Touch("guis/hud.gui");
	uiManager->Touch("guis/hud.gui");
	uiManager->Touch("guis/none.gui");
	ASSERT_EQ(uiManagerLocal.guis.Num(), 2) << "a new copy each time, none for a missing file";

	kaFile_Memory file("precache");
	TakeLogged();
	uiManager->WritePrecacheCommands(&file);
	const std::string lines = "touchGui guis/hud.gui\ntouchGui guis/hud.gui\n";
	EXPECT_EQ(std::string(file.GetDataPtr(), size_t(file.Length())), lines);
	EXPECT_EQ(TakeLogged(), lines);

	EXPECT_TRUE(uiManager->CheckGui("guis/menu.gui"));
	EXPECT_FALSE(uiManager->CheckGui("guis/none.gui"));
	EXPECT_EQ(services.files.filesOpen, 0);
	EXPECT_EQ(uiManagerLocal.guis.Num(), 2) << "checking loads nothing";

	kaUserInterfaceLocal stranger;
	uiManager->DeAlloc(&stranger);
	uiManager->DeAlloc(nullptr);
	EXPECT_EQ(uiManagerLocal.guis.Num(), 2);
	uiManager->DeAlloc(uiManagerLocal.guis[0]);
	EXPECT_EQ(uiManagerLocal.guis.Num(), 1);
}

}  // namespace
