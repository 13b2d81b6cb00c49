// The simple window's save-game record: its drawing state round-trips, the
// anchoring fields are read only from saves of version 18 on, and the
// background material is looked up again by its stored name.
#include "GuiTestSupport.h"
#include "kalib/services/File.h"
#include "support/HostSession.h"

namespace {

// A session reading a save game of some version.
class VersionSession : public HostSession {
public:
	int GetSaveGameVersion() const override { return version; }
	int version = SAVEGAME_VERSION;
};

class SimpleWindow : public gui_test::GuiTextTest {
protected:
	void SetUp() override {
		GuiTextTest::SetUp();
		oldSession = session;
		session = &reading;
	}
	void TearDown() override {
		session = oldSession;
		GuiTextTest::TearDown();
	}
	kaSimpleWindow *LoadPlain() {
		EXPECT_TRUE(Load("windowDef Desktop { windowDef plain { rect 10, 20, 30, 40 text \"file\" "
			"background \"guis/assets/bg\" cstAnchor 1 textscale 0.5 } }"));
		return Simple("plain");
	}
	VersionSession reading;
	kaSession *oldSession = nullptr;
};

TEST_F(SimpleWindow, TheSaveRecordRoundTripsTheDrawingState) {
	kaSimpleWindow *w = LoadPlain();
	ASSERT_NE(w, nullptr);
	w->rect = kaRectangle(1, 2, 3, 4);
	w->text = "saved";
	w->foreColor = kaVec4(0.5f, 0, 0, 1);
	w->rotate = 45.0f;
	w->cstAnchor = 7;
	w->textShadow = 3;
	static_cast<kaWinBackground &>(w->backGroundName) = kaStr("guis/assets/other");
	kaFile_Memory file("save");
	w->WriteToSaveGame(&file);
	const std::string bytes(file.GetDataPtr(), size_t(file.Length()));

	struct Case {
		int version;
		int anchor;
	};
	for (const Case c : {Case{18, 7}, Case{17, 1}}) {
		w = LoadPlain();
		reading.version = c.version;
		// an older save holds no anchoring fields (16 bytes): the material's
		// name (4 + 17) follows at once
		std::string record = bytes;
		if (c.version < 18) record.erase(record.size() - 21 - 16, 16);
		kaFile_Memory in("save", record.data(), int(record.size()));
		w->ReadFromSaveGame(&in);
		EXPECT_EQ(in.Tell(), in.Length()) << c.version;
		EXPECT_EQ(w->rect.Value(), kaRectangle(1, 2, 3, 4));
		EXPECT_STREQ(w->text.c_str(), "saved");
		EXPECT_EQ(kaVec4(w->foreColor), kaVec4(0.5f, 0, 0, 1));
		EXPECT_FLOAT_EQ(float(w->rotate), 45.0f);
		EXPECT_EQ(w->textShadow, 3);
		EXPECT_EQ(int(w->cstAnchor), c.anchor) << "version " << c.version;
		EXPECT_EQ(decls.NameOf(w->backgroundMaterial), "guis/assets/other");
		EXPECT_EQ(w->backgroundMaterial->sort, SORT_GUI);
	}
}

TEST_F(SimpleWindow, AnEmptyTextOrMaterialNameKeepsTheTextAndDropsTheMaterial) {
	kaSimpleWindow *w = LoadPlain();
	w->text = "";
	w->backgroundMaterial = nullptr;
	kaFile_Memory file("save");
	w->WriteToSaveGame(&file);
	w = LoadPlain();
	ASSERT_NE(w->backgroundMaterial, nullptr);
	kaFile_Memory in("save", file.GetDataPtr(), file.Length());
	w->ReadFromSaveGame(&in);
	EXPECT_STREQ(w->text.c_str(), "file") << "a stored empty text leaves the parsed one";
	EXPECT_EQ(w->backgroundMaterial, nullptr);
	EXPECT_EQ(in.Tell(), in.Length());
}

}  // namespace
