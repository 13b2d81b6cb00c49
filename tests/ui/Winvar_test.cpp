// Window variables: binding by "gui::" and the update list, the text forms
// each kind writes to the state, both vector notations, indirect keys,
// backgrounds resolving their material, the save-game records with their
// bad lengths, and numbers too large for an int.
#include <climits>

#include "GuiTestSupport.h"
#include "kalib/services/File.h"

namespace {

// Each test binds or fills window variables against one empty Desktop window and compares them
// with the gui state. Writing to a bound variable goes through to the state at once, while a
// change made in the state reaches the variable only on Update. Binding also enters the variable
// in the window's update list, and the variables are locals, so a test that binds one clears
// updateVars before it ends. The save-record and number tests bind nothing and work on the
// variables alone.
class Winvar : public gui_test::GuiTextTest {
protected:
	void SetUp() override {
		GuiTextTest::SetUp();
		ASSERT_TRUE(Load("windowDef Desktop { }"));
		w = Desktop();
	}
	kaWindow *w = nullptr;
};

TEST_F(Winvar, GuiNamesBindOnceAndOtherTextsAreValues) {
	gui.SetStateString("score", "12");
	kaWinInt score;
	score.Init("gui::score", w);
	score.Init("gui::score", w);
	EXPECT_EQ(int(score), 12);
	EXPECT_EQ(w->updateVars.Num(), 1) << "listed for updates once";
	score = 30;
	EXPECT_STREQ(gui.GetStateString("score"), "30");
	gui.SetStateString("score", "7");
	score.Update();
	EXPECT_EQ(int(score), 7);
	gui.DeleteStateVar("score");
	score.Update();
	EXPECT_EQ(int(score), 0) << "a missing key reads as 0";

	kaWinInt five;
	five.Init("5", w);
	EXPECT_EQ(int(five), 5);
	EXPECT_FALSE(five.NeedsUpdate());
	kaWinStr shortName;
	shortName.Init("gui::", w);
	EXPECT_FALSE(shortName.NeedsUpdate()) << "a prefix with no key is a plain text";
	EXPECT_STREQ(shortName.c_str(), "gui::");
	w->updateVars.Clear();
}

TEST_F(Winvar, TextFormsOfEachKind) {
	struct Case {
		kaWinVar *var;
		const char *set, *stored;
		// Expected x() after the Set: the number itself or the first component; for the strings
		// here, 1 for a text and 0 for an empty one.
		float x;
	};
	kaWinBool b;
	kaWinInt i;
	kaWinFloat f;
	kaWinStr s;
	kaWinVec2 v2;
	kaWinVec4 v4;
	kaWinRectangle r;
	// The rows run in order on shared variables. The second v4 row leaves 0.5 0 0 1, so "0.125 2"
	// then replaces only the first two components and 0 and 1 remain. The stored text rounds 0.125
	// to 0.12, but the variable keeps 0.125.
	const Case cases[] = {
		{&b, "3", "1", 1}, {&i, "-4", "-4", -4}, {&f, "0.5", "0.500000", 0.5f}, {&s, "text", "text", 1},
		{&v2, "1,2", "1 2", 1}, {&v4, "1,2,3,4", "1 2 3 4", 1}, {&v4, "0.5 0 0 1", "0.5 0 0 1", 0.5f},
		{&v4, "0.125 2", "0.12 2 0 1", 0.125f}, {&r, "10 20 30 40", "10 20 30 40", 10}, {&s, "", "", 0},
	};
	for (const Case &c : cases) {
		c.var->Init("gui::key", w);
		c.var->Set(c.set);
		EXPECT_STREQ(gui.GetStateString("key"), c.stored) << c.set;
		EXPECT_FLOAT_EQ(c.var->x(), c.x) << c.set;
	}
	EXPECT_EQ(r.Value(), kaRectangle(10, 20, 30, 40));
	EXPECT_EQ(v4.Value(), kaVec4(0.125f, 2, 0, 1)) << "components the text lacks keep their values";
	w->updateVars.Clear();
}

TEST_F(Winvar, AStarNameIsIndirect) {
	gui.SetStateString("sel", "item3");
	gui.SetStateString("item3", "chosen");
	kaWinStr v;
	v.Init("gui::*sel", w);
	EXPECT_STREQ(v.GetName(), "item3");
	EXPECT_STREQ(v.c_str(), "chosen");
	v = kaStr("changed");
	EXPECT_STREQ(gui.GetStateString("item3"), "changed");
	// The name is not fixed by Init: Update follows sel again and moves the variable from item3 to
	// item4.
	gui.SetStateString("sel", "item4");
	v.Update();
	EXPECT_STREQ(v.c_str(), "") << "item4 does not exist";
	w->updateVars.Clear();
}

TEST_F(Winvar, BackgroundsResolveTheirMaterial) {
	const kaMaterial *slot = decls.FindMaterial("old", true);
	kaWinBackground bg;
	// The variable gets the address of slot, so Set, assignment and Update below each rewrite slot
	// itself. It starts at another material so that a missing write would show.
	bg.SetMaterialPtr(&slot);
	bg.Set("guis/assets/picture");
	EXPECT_EQ(slot, decls.FindMaterial("guis/assets/picture", true));
	bg = kaStr("");
	EXPECT_EQ(slot, nullptr);
	bg.Init("gui::bg", w);
	gui.SetStateString("bg", "other");
	bg.Update();
	EXPECT_EQ(slot, decls.FindMaterial("other", true));
	w->updateVars.Clear();
}

TEST_F(Winvar, SaveRecordsRoundTripAndBadLengthsKeepTheText) {
	kaFile_Memory out("vars");
	kaWinStr s;
	s = kaStr("abc");
	s.SetEval(false);
	kaWinVec4 v;
	v = kaVec4(1, 2, 3, 4);
	kaWinBool b;
	b = true;
	s.WriteToSaveGame(&out);
	v.WriteToSaveGame(&out);
	b.WriteToSaveGame(&out);
	// Each record starts with one byte for the eval flag. The string adds a 4-byte length and its
	// characters without a terminator, giving 8 + 17 + 2 = 27 bytes.
	EXPECT_EQ(out.Length(), (1 + 4 + 3) + (1 + 16) + (1 + 1));

	kaFile_Memory in("vars", out.GetDataPtr(), out.Length());
	kaWinStr s2;
	kaWinVec4 v2;
	kaWinBool b2;
	// The records carry no name or type, so they must be read in the order they were written.
	s2.ReadFromSaveGame(&in);
	v2.ReadFromSaveGame(&in);
	b2.ReadFromSaveGame(&in);
	EXPECT_STREQ(s2.c_str(), "abc");
	EXPECT_FALSE(s2.GetEval());
	EXPECT_EQ(v2.Value(), kaVec4(1, 2, 3, 4));
	EXPECT_TRUE(bool(b2));

	// a length of 0 or less, or past the end of the file, leaves the text
	struct Case {
		int length;
		const char *bytes;
	};
	// The last two lengths are positive but promise more than the three and two bytes that follow,
	// so a test of the sign alone would not catch them.
	const Case cases[] = {{0, ""}, {-2, "xyz"}, {0x7FFFFFFF, "xyz"}, {5, "xy"}};
	for (const Case &c : cases) {
		kaFile_Memory bad("bad");
		bad.WriteBool(true);
		bad.WriteInt(c.length);
		bad.Write(c.bytes, int(strlen(c.bytes)));
		kaFile_Memory read("bad", bad.GetDataPtr(), bad.Length());
		kaWinStr kept;
		kept = kaStr("kept");
		kept.ReadFromSaveGame(&read);
		EXPECT_STREQ(kept.c_str(), "kept") << c.length;
	}
}

TEST_F(Winvar, NumbersTooLargeForAnIntAreClamped) {
	EXPECT_EQ(WinVar_Int("99999999999"), INT_MAX);
	EXPECT_EQ(WinVar_Int("-99999999999"), INT_MIN);
	EXPECT_EQ(WinVar_Int("12abc"), 12);
	EXPECT_EQ(WinVar_FloatToInt(3e30f), INT_MAX);
	EXPECT_EQ(WinVar_FloatToInt(-3e30f), INT_MIN);
	// The fraction is cut off towards zero, so -2.7 gives -2 and not -3.
	EXPECT_EQ(WinVar_FloatToInt(-2.7f), -2);
	// 0/0 is not a number and fits neither limit, so it has a result of its own.
	EXPECT_EQ(WinVar_FloatToInt(0.0f / 0.0f), 0);
	kaWinInt i;
	// Reading stops at the first character that is not a digit, as in "12abc", so the exponent is
	// ignored and nothing is clamped.
	i.Set("1e400");
	EXPECT_EQ(int(i), 1);
	// This is 2 to the 32nd, whose low 32 bits are all 0; keeping just those bits would give 0
	// instead of INT_MAX.
	i.Set("4294967296");
	EXPECT_EQ(int(i), INT_MAX);
}

}  // namespace
