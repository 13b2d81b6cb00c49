// The device context's fonts and text on synthetic fonts (advance 10, 20 or
// 40 per character in the small, medium and large variant): registration
// with the language folder, the variant chosen by scale, measuring around
// colour escapes, the edit cursor, and the paragraph drawer's wrapping,
// line breaks, alignment and limits.
#include <cstring>

#include "GuiTestSupport.h"

namespace {

using gui_test::Pic;

class DeviceContextText : public gui_test::GuiTest {
protected:
	void SetUp() override {
		GuiTest::SetUp();
		cvarSystem->SetCVarString("sys_lang", "english");
		dc.Init();
		render.pics.clear();
	}
	// The characters drawn, in drawing order; the edit cursor shows as '_'.
	std::string Drawn() const {
		std::string s;
		for (const Pic *p : render.Glyphs()) s += gui_test::RecordingRenderSystem::Glyph(*p);
		return s;
	}
	const Pic *Cursor() const {
		const Pic *found = nullptr;
		for (const Pic *p : render.Glyphs()) {
			if (gui_test::RecordingRenderSystem::Glyph(*p) == '_') found = p;
		}
		return found;
	}
	kaDeviceContext dc;
	const kaVec4 white = kaVec4(1, 1, 1, 1);
};

TEST_F(DeviceContextText, FontsAreRegisteredOnceFromTheLanguageFolder) {
	EXPECT_EQ(render.registered, std::vector<std::string>{"fonts/english"});
	EXPECT_EQ(kaDeviceContext::fonts.Num(), 1);
	EXPECT_STREQ(kaDeviceContext::fonts[0].name, "fonts");
	EXPECT_EQ(dc.FindFont("FONTS"), 0) << "names match without case";
	EXPECT_EQ(dc.FindFont("fonts/bank"), 1);
	EXPECT_EQ(render.registered.back(), "fonts/english/bank");

	render.refusedFonts.insert("fonts/english/gone");
	EXPECT_EQ(dc.FindFont("fonts/gone"), -1);
	EXPECT_NE(logged.find("Could not register font fonts/gone [fonts/english/gone]\n"), std::string::npos);
	EXPECT_EQ(kaDeviceContext::fonts.Num(), 3) << "the empty entry stays";
	EXPECT_EQ(dc.FindFont("fonts/gone"), -1) << "and the next request tries again";
	EXPECT_EQ(kaDeviceContext::fonts.Num(), 4);

	// an index outside the list selects the default font
	dc.SetFont(1);
	EXPECT_EQ(dc.ActiveFont(), &kaDeviceContext::fonts[1]);
	dc.SetFont(255);
	EXPECT_EQ(dc.ActiveFont(), &kaDeviceContext::fonts[0]);
	dc.SetFont(-1);
	EXPECT_EQ(dc.ActiveFont(), &kaDeviceContext::fonts[0]);
}

TEST_F(DeviceContextText, LanguagesWithoutFontsOfTheirOwnUseEnglish) {
	struct Case {
		const char *lang, *path;
	};
	const Case cases[] = {{"french", "fonts/english"}, {"german", "fonts/english"}, {"Spanish", "fonts/Spanish"},
		{"japanese", "fonts/japanese"}};
	for (const Case &c : cases) {
		cvarSystem->SetCVarString("sys_lang", c.lang);
		kaDeviceContext::fonts.Clear();
		render.registered.clear();
		kaDeviceContext other;
		other.Init();
		ASSERT_EQ(render.registered.size(), 1u);
		EXPECT_EQ(render.registered[0], c.path) << c.lang;
	}
	// a default font that cannot be registered still leaves its entry
	kaDeviceContext::fonts.Clear();
	render.refusedFonts.insert("fonts/japanese");
	kaDeviceContext other;
	other.Init();
	EXPECT_EQ(kaDeviceContext::fonts.Num(), 1);
	EXPECT_EQ(other.MaxCharHeight(1.0f), 0) << "an empty font measures nothing";
}

TEST_F(DeviceContextText, TheVariantFollowsTheScale) {
	struct Case {
		float scale;
		int variant;
	};
	const Case cases[] = {{0.25f, 0}, {0.3f, 0}, {0.45f, 1}, {0.6f, 1}, {0.8f, 2}};
	for (const Case &c : cases) {
		dc.SetFontByScale(c.scale);
		EXPECT_EQ(render.Variant(dc.CurrentGlyphSet()->glyphs['a'].material), c.variant) << c.scale;
		EXPECT_EQ(dc.ActiveFont()->maxHeight, 20 << c.variant) << c.scale;
	}
	cvarSystem->SetCVarString("gui_smallFontLimit", "0.5");
	dc.SetFontByScale(0.45f);
	EXPECT_EQ(dc.ActiveFont()->maxWidth, 10);
	EXPECT_EQ(dc.MaxCharWidth(1.0f), 40);
	EXPECT_EQ(dc.MaxCharHeight(0.5f), 10);
	EXPECT_EQ(dc.CharWidth('x', 0.55f), 11) << "0.55 x 20, truncated";
}

TEST_F(DeviceContextText, MeasuringStepsOverColourEscapes) {
	struct Case {
		const char *text;
		int limit;
		int width;
	};
	const Case cases[] = {
		{"ab", 0, 20}, {"^1ab", 0, 20}, {"a^", 0, 20}, {"a^ b", 0, 40}, {"^1abc", 3, 10}, {"^1abc", 2, 0},
		{"abc", -1, 30},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(dc.TextWidth(c.text, 0.5f, c.limit), c.width) << c.text << " " << c.limit;
	}
	EXPECT_EQ(dc.TextWidth(nullptr, 1.0f, 0), 0);
	EXPECT_EQ(dc.TextWidth("abc", 0.25f, 0), 7) << "the sum is scaled, then truncated";
	EXPECT_EQ(dc.TextHeight("^1ab", 1.0f, 1), 48) << "only 'a' counts";
	EXPECT_EQ(dc.TextHeight("^1ab", 1.0f, 0), 80);
	EXPECT_EQ(dc.TextHeight(nullptr, 1.0f, 0), 0);
}

TEST_F(DeviceContextText, OneLineWithColoursAndTheEditCursor) {
	const int stepped = dc.DrawText(100, 200, 0.25f, kaVec4(1, 1, 1, 0.5f), "a^2bc", 0, 0, 0, 5);
	EXPECT_EQ(stepped, 5);
	EXPECT_EQ(Drawn(), "abc_");
	const std::vector<const Pic *> glyphs = render.Glyphs();
	EXPECT_EQ(glyphs[0]->color, kaVec4(1, 1, 1, 0.5f));
	kaVec4 green = kaStr::ColorForIndex('2');
	green.w = 0.5f;
	EXPECT_EQ(glyphs[1]->color, green) << "the escape's colour with the text's alpha";
	// pictures hang from the baseline; the cursor follows the last character
	EXPECT_FLOAT_EQ(glyphs[0]->Y(), 200 - 0.25f * 9);
	EXPECT_FLOAT_EQ(glyphs[0]->W(), 2.5f);
	EXPECT_FLOAT_EQ(glyphs[3]->X(), 100 + 3 * 2.5f);

	render.pics.clear();
	dc.DrawText(0, 0, 0.25f, white, "ab", 0, 0, 0, -1);
	EXPECT_EQ(Drawn(), "ab") << "no cursor";
	render.pics.clear();
	dc.DrawText(0, 0, 0.25f, white, "abcdef", 0, 2, 0, 2);
	EXPECT_EQ(Drawn(), "ab_") << "the limit ends the line, the cursor at the limit is drawn";
	render.pics.clear();
	dc.DrawText(0, 0, 0.25f, white, "", 0, 0, 0, 0);
	EXPECT_EQ(Drawn(), "_");
	render.pics.clear();
	EXPECT_EQ(dc.DrawText(0, 0, 0.25f, kaVec4(1, 1, 1, 0), "ab", 0, 0, 0, 0), 0);
	EXPECT_EQ(dc.DrawText(0, 0, 0.25f, white, nullptr, 0, 0, 0, 0), 0);
	EXPECT_TRUE(render.pics.empty());

	// insert mode draws a bar; the cursor blinks 16 tics on and 16 off
	dc.overstrike = false;
	dc.DrawEditCursor(10, 10, 0.25f);
	ASSERT_EQ(render.pics.size(), 1u);
	EXPECT_EQ(gui_test::RecordingRenderSystem::Glyph(render.pics[0]), '|');
	for (int tic : {16, 31, 48}) {
		com_ticNumber = tic;
		dc.DrawEditCursor(10, 10, 0.25f);
		EXPECT_EQ(render.pics.size(), 1u) << tic;
	}
	com_ticNumber = 32;
	dc.DrawEditCursor(10, 10, 0.25f);
	EXPECT_EQ(render.pics.size(), 2u);
}

TEST_F(DeviceContextText, TheCursorOnAnEscapeSitsBeforeIt) {
	// cursor on "^": two fifths of an advance back; on its second character one fifth
	dc.DrawText(100, 0, 1.0f, white, "a^1b", 0, 0, 0, 1);
	ASSERT_NE(Cursor(), nullptr);
	EXPECT_FLOAT_EQ(Cursor()->X(), 140 - 2 * 40 / 5.0f);
	render.pics.clear();
	dc.DrawText(100, 0, 1.0f, white, "a^1b", 0, 0, 0, 2);
	ASSERT_NE(Cursor(), nullptr);
	EXPECT_FLOAT_EQ(Cursor()->X(), 140 - 40 / 5.0f);
	EXPECT_EQ(Cursor()->color, kaStr::ColorForIndex('1'));
}

class Paragraph : public DeviceContextText {
protected:
	// At scale 0.25 every character is 2.5 wide; a line is 5 high plus 5 apart.
	int Draw(const char *text, float w, bool wrap, int cursor = -1, kaList<int> *breaks = nullptr, bool calcOnly = false,
		float h = 100, int limit = 0) {
		render.pics.clear();
		return dc.DrawText(text, 0.25f, 0, white, kaRectangle(0, 0, w, h), wrap, cursor, calcOnly, breaks, limit);
	}
	std::vector<std::string> Lines() const { return render.Lines(); }
};

TEST_F(Paragraph, WrapsAtSpacesOrCutsLongWords) {
	using Lines_t = std::vector<std::string>;
	Draw("aaa bbb", 10.5f, true);  // wider than "aaa " (10), narrower than "aaa b" (12.5)
	EXPECT_EQ(Lines(), (Lines_t{"aaa", "bbb"}));
	// without wrap only the first line; the character after the last fitting one is still taken
	EXPECT_EQ(Draw("aaa bbb", 10.5f, false), 5);
	EXPECT_EQ(Lines(), (Lines_t{"aaa b"}));
	// a word wider than the rectangle is cut where it overflows
	Draw("abcdefgh", 5.5f, true);
	EXPECT_EQ(Lines(), (Lines_t{"abc", "def", "gh"}));
	// the cursor at the cut shows at the start of the next line only
	Draw("abcdefgh", 5.5f, true, 3);
	EXPECT_EQ(Lines(), (Lines_t{"abc", "_def", "gh"}));
	ASSERT_NE(Cursor(), nullptr);
	EXPECT_FLOAT_EQ(Cursor()->X(), 0.0f);
	// the cursor after a space cut begins the next line; before it, it ends this one
	Draw("aaa bbb", 10.5f, true, 4);
	EXPECT_EQ(Lines(), (Lines_t{"aaa", "_bbb"}));
	Draw("aaa bbb", 10.5f, true, 3);
	EXPECT_EQ(Lines(), (Lines_t{"aaa_", "bbb"}));
}

TEST_F(Paragraph, LineBreaksAndTheirOffsets) {
	for (const char *text : {"a\r\nb", "a\n\rb"}) {
		kaList<int> breaks;
		Draw(text, 100, true, -1, &breaks);
		EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b"})) << text;
		ASSERT_EQ(breaks.Num(), 2) << text;
		EXPECT_EQ(breaks[0], 0);
		EXPECT_EQ(breaks[1], 3);
	}
	kaList<int> breaks;
	Draw("a\n\nb", 100, true, -1, &breaks, true);
	ASSERT_EQ(breaks.Num(), 3);
	EXPECT_EQ(breaks[1], 2);
	EXPECT_EQ(breaks[2], 3);
	EXPECT_TRUE(render.pics.empty()) << "calcOnly draws nothing";
}

TEST_F(Paragraph, LinesStopAtTheRectangleUnlessOnlyMeasuring) {
	const char *text = "a\nb\nc\nd";
	Draw(text, 100, true, -1, nullptr, false, 22);  // baselines 5, 15, 25: the third is below
	EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b"}));
	kaList<int> breaks;
	Draw(text, 100, true, -1, &breaks, true, 22);
	EXPECT_EQ(breaks.Num(), 4);
	// the limit stops once more characters than it were drawn
	Draw("ab\ncd\nef", 100, true, -1, nullptr, false, 100, 3);
	EXPECT_EQ(Lines(), (std::vector<std::string>{"ab", "cd"}));
}

TEST_F(Paragraph, EmptyTextAndAlignment) {
	EXPECT_EQ(Draw("", 33, true, 0), 11) << "the width over the widest character plus one";
	ASSERT_EQ(render.pics.size(), 1u);
	EXPECT_EQ(gui_test::RecordingRenderSystem::Glyph(render.pics[0]), '_');
	EXPECT_FLOAT_EQ(render.pics[0].Y(), 5 - 0.25f * 9) << "one line height below the top";
	Draw("", 33, true, -1);
	EXPECT_TRUE(render.pics.empty());

	render.pics.clear();
	dc.DrawText("ab", 0.25f, 1, white, kaRectangle(10, 0, 100, 20), false);
	EXPECT_FLOAT_EQ(render.Glyphs()[0]->X(), 10 + (100 - 5) * 0.5f);
	render.pics.clear();
	dc.DrawText("ab", 0.25f, 2, white, kaRectangle(10, 0, 100, 20), false);
	EXPECT_FLOAT_EQ(render.Glyphs()[0]->X(), 105.0f);
}

TEST_F(Paragraph, DegenerateRectanglesAndLongLinesEnd) {
	// a negative or tiny width still ends: one character per line
	kaList<int> breaks;
	Draw("abc def", -50, true, -1, &breaks, true);
	EXPECT_EQ(breaks.Num(), 7);
	Draw("abc", -50, true, -1, nullptr, false, 1000);
	EXPECT_EQ(Lines(), (std::vector<std::string>{"a", "b", "c"}));
	breaks.Clear();
	Draw("abc", 0, true, -1, &breaks, true);
	EXPECT_EQ(breaks.Num(), 3);

	// a run of characters that add no width is split at the line buffer's size
	std::string carets(3000, '^');
	breaks.Clear();
	Draw(carets.c_str(), 100, true, -1, &breaks, true);
	ASSERT_EQ(breaks.Num(), 3);
	EXPECT_EQ(breaks[1], kaDeviceContext::LINE_BUFFER_SIZE - 1);
	EXPECT_EQ(breaks[2], 2 * (kaDeviceContext::LINE_BUFFER_SIZE - 1));
}

}  // namespace
