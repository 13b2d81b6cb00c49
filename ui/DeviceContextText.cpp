// The device context's fonts and text: the shared font list, the choice of a
// size variant by text scale, measuring, the single-line drawer with colour
// escapes and an edit cursor, and the paragraph drawer with word wrap,
// alignment and line-break reporting.
#include <cstring>

#include "framework/services/RenderSystem.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "ui/DeviceContext.h"
#include "ui/Winvar.h"

// Measures and draws text in the active font, at a size variant picked from the text scale.
// Measuring and drawing go through SetFontByScale, which stores the variant and copies its maximum
// character size into the shared font entry; CurrentGlyphSet and ActiveFont then read these back.
// The paragraph drawer splits text into lines and passes them to the single-line drawer, whose
// glyphs PaintChar clips and draws. SetupFonts has to come first: with an empty font list,
// measurements return 0 and no text appears.
kaCVar gui_smallFontLimit("gui_smallFontLimit", "0.30", CVAR_GUI | CVAR_ARCHIVE, "");
kaCVar gui_mediumFontLimit("gui_mediumFontLimit", "0.60", CVAR_GUI | CVAR_ARCHIVE, "");

fontInfoEx_t *kaDeviceContext::ActiveFont() const {
	if (activeFontIndex < 0 || activeFontIndex >= fonts.Num()) {
		return nullptr;
	}
	return &fonts[activeFontIndex];
}

const fontInfo_t *kaDeviceContext::CurrentGlyphSet() const {
	fontInfoEx_t *font = ActiveFont();
	if (!font || glyphSetIndex < 0) {
		return nullptr;
	}
	return glyphSetIndex == 0 ? &font->fontInfoSmall : glyphSetIndex == 1 ? &font->fontInfoMedium
	                                                                       : &font->fontInfoLarge;
}

int kaDeviceContext::FindFont(const char *name) {
	for (int i = 0; i < fonts.Num(); i++) {
		if (kaStr::Icmp(name, fonts[i].name) == 0) {
			return i;
		}
	}
	kaStr fileName = name;
	// The language becomes a folder below fonts: with "english", the name "fonts" turns into
	// "fonts/english".
	fileName.Replace("fonts", va("fonts/%s", fontLanguage.c_str()));

	const int index = fonts.Num();
	// Adding an entry can move the whole list, so a pointer from ActiveFont must not be held
	// across this call.
	fontInfoEx_t &font = fonts.Alloc();
	memset(&font, 0, sizeof(font));
	if (renderSystem->RegisterFont(fileName, fonts[index])) {
		// The requested name is kept, without the language folder, so that the search above
		// matches it next time.
		kaStr::Copynz(fonts[index].name, name, sizeof(fonts[index].name));
		return index;
	}
	common->Printf("Could not register font %s [%s]\n", name, fileName.c_str());
	return -1;
}

void kaDeviceContext::SetupFonts() {
	fonts.SetGranularity(1);
	// FindFont builds its path from fontLanguage, so the language is settled before the first font
	// is registered.
	fontLanguage = cvarSystem->GetCVarString("sys_lang");
	if (fontLanguage == "french" || fontLanguage == "german" || fontLanguage == "spanish" ||
		fontLanguage == "italian") {
		fontLanguage = "english";
	}
	FindFont("fonts");
}

void kaDeviceContext::SetFont(int index) {
	// An index out of range selects font 0. The glyph set stays as it was until the next
	// SetFontByScale.
	activeFontIndex = index >= 0 && index < fonts.Num() ? index : 0;
}

void kaDeviceContext::SetFontByScale(float scale) {
	fontInfoEx_t *font = ActiveFont();
	if (!font) {
		return;
	}
	// With the default limits, scale 0.25 picks small, 0.45 medium and 0.70 large. The maximum
	// size is copied too, because MaxCharWidth and MaxCharHeight read the font's general fields
	// and not those of the variant.
	if (scale <= gui_smallFontLimit.GetFloat()) {
		glyphSetIndex = 0;
		font->maxHeight = font->maxHeightSmall;
		font->maxWidth = font->maxWidthSmall;
	} else if (scale <= gui_mediumFontLimit.GetFloat()) {
		glyphSetIndex = 1;
		font->maxHeight = font->maxHeightMedium;
		font->maxWidth = font->maxWidthMedium;
	} else {
		glyphSetIndex = 2;
		font->maxHeight = font->maxHeightLarge;
		font->maxWidth = font->maxWidthLarge;
	}
}

int kaDeviceContext::CharWidth(char c, float scale) {
	SetFontByScale(scale);
	const fontInfo_t *set = CurrentGlyphSet();
	if (!set) {
		return 0;
	}
	// The cast keeps characters above 127 from becoming negative indices where char is signed.
	return WinVar_FloatToInt(set->glyphScale * scale * float(set->glyphs[static_cast<unsigned char>(c)].advance));
}

int kaDeviceContext::TextWidth(const char *text, float scale, int limit) {
	SetFontByScale(scale);
	const fontInfo_t *set = CurrentGlyphSet();
	if (!text || !set) {
		return 0;
	}
	int width = 0;
	int stepped = 0;
	for (const char *p = text; *p; ) {
		if (limit > 0 && stepped >= limit) {
			break;
		}
		// An escape adds no width but uses up two of the limit, whereas in TextHeight it uses
		// none. For "^1AB" with limit 3, this measures A alone, while TextHeight looks at both A
		// and B.
		if (kaStr::IsColor(p)) {
			p += 2;
			stepped += 2;
			continue;
		}
		width += set->glyphs[static_cast<unsigned char>(*p)].advance;
		p++;
		stepped++;
	}
	// Advances are summed unscaled and converted once, so the result can differ from a sum of
	// CharWidth values, which are converted one by one.
	return WinVar_FloatToInt(set->glyphScale * scale * float(width));
}

int kaDeviceContext::TextHeight(const char *text, float scale, int limit) {
	SetFontByScale(scale);
	const fontInfo_t *set = CurrentGlyphSet();
	if (!text || !set) {
		return 0;
	}
	const int length = int(strlen(text));
	const int count = limit > 0 && limit < length ? limit : length;
	int height = 0;
	int counted = 0;
	for (const char *p = text; *p && counted < count; ) {
		if (kaStr::IsColor(p)) {
			p += 2;
			continue;
		}
		const int h = set->glyphs[static_cast<unsigned char>(*p)].height;
		if (h > height) {
			height = h;
		}
		p++;
		counted++;
	}
	return WinVar_FloatToInt(set->glyphScale * scale * float(height));
}

int kaDeviceContext::MaxCharWidth(float scale) {
	SetFontByScale(scale);
	const fontInfo_t *set = CurrentGlyphSet();
	return set ? WinVar_FloatToInt(set->glyphScale * scale * float(ActiveFont()->maxWidth)) : 0;
}

int kaDeviceContext::MaxCharHeight(float scale) {
	SetFontByScale(scale);
	const fontInfo_t *set = CurrentGlyphSet();
	return set ? WinVar_FloatToInt(set->glyphScale * scale * float(ActiveFont()->maxHeight)) : 0;
}

void kaDeviceContext::PaintChar(float x, float y, float width, float height, float scale, float s, float t,
	float s2, float t2, const kaMaterial *material) {
	// The size is scaled before clipping, because ClippedCoords trims the final rectangle and its
	// texture coordinates together.
	float w = width * scale;
	float h = height * scale;
	if (ClippedCoords(&x, &y, &w, &h, &s, &t, &s2, &t2)) {
		return;
	}
	DrawStretchPic(x, y, w, h, s, t, s2, t2, material, true);
}

void kaDeviceContext::DrawEditCursor(float x, float y, float scale) {
	// blinks 16 tics on and 16 off
	if (com_ticNumber & 16) {
		return;
	}
	SetFontByScale(scale);
	const fontInfo_t *set = CurrentGlyphSet();
	if (!set) {
		return;
	}
	const float useScale = set->glyphScale * scale;
	const glyphInfo_t &g = set->glyphs[overstrike ? int('_') : int('|')];
	// Subtracting the scaled top turns the baseline y into the upper edge of the glyph.
	PaintChar(x, y - useScale * float(g.top), float(g.imageWidth), float(g.imageHeight), useScale, g.s1, g.t1,
		g.s2, g.t2, g.material);
}

int kaDeviceContext::DrawText(float x, float y, float scale, kaVec4 color, const char *text, float adjust, int limit,
	int style, int cursor) {
	(void)style;
	SetFontByScale(scale);
	const fontInfo_t *set = CurrentGlyphSet();
	if (!text || !set || color.w == 0.0f) {
		return 0;
	}
	renderSystem->SetColor(color);
	kaVec4 current = color;
	const int length = int(strlen(text));
	const int count = limit > 0 && limit < length ? limit : length;
	const float useScale = set->glyphScale * scale;

	int i = 0;
	while (i < count && text[i]) {
		if (kaStr::IsColor(text + i)) {
			// Escape 0 returns to the caller's colour. The other colours take over the caller's
			// alpha, so faded text stays faded.
			if (text[i + 1] == '0') {
				current = color;
			} else {
				current = kaStr::ColorForIndex(text[i + 1]);
				current.w = color.w;
			}
			if (cursor == i || cursor == i + 1) {
				// An escape has no width, so a cursor inside it is drawn a little left of the next
				// character. With adjust 0 and a scaled '^' advance of 10, it stands 4 units back
				// on the '^' and 2 back on the colour character, there already in the new colour.
				float partialSkip = (adjust + useScale * float(set->glyphs[int('^')].advance)) / 5.0f;
				if (cursor == i) {
					partialSkip *= 2.0f;
				} else {
					renderSystem->SetColor(current);
				}
				DrawEditCursor(x - partialSkip, y, scale);
			}
			renderSystem->SetColor(current);
			i += 2;
			continue;
		}
		const glyphInfo_t &g = set->glyphs[static_cast<unsigned char>(text[i])];
		PaintChar(x, y - useScale * float(g.top), float(g.imageWidth), float(g.imageHeight), useScale, g.s1, g.t1,
			g.s2, g.t2, g.material);
		if (cursor == i) {
			DrawEditCursor(x, y, scale);
		}
		x += adjust + useScale * float(g.advance);
		i++;
	}
	// The loop draws cursors on characters; this one stands after the last of them.
	if (cursor == count) {
		DrawEditCursor(x, y, scale);
	}
	return i;
}

int kaDeviceContext::DrawText(const char *text, float textScale, int textAlign, kaVec4 color, kaRectangle rectDraw,
	bool wrap, int cursor, bool calcOnly, kaList<int> *breaks, int limit) {
	SetFontByScale(textScale);
	// The added 1 keeps the division below valid when no font is set and the maximum width is 0.
	const float charSkip = float(MaxCharWidth(textScale) + 1);
	const float lineSkip = float(MaxCharHeight(textScale));
	const int charsPerLine = WinVar_FloatToInt(rectDraw.w / charSkip);
	const fontInfo_t *set = CurrentGlyphSet();

	// Empty text still shows a cursor at position 0. A calcOnly call goes on instead, so that its
	// list receives the start of the first line.
	if (!calcOnly && !(text && *text)) {
		if (cursor == 0) {
			renderSystem->SetColor(color);
			DrawEditCursor(rectDraw.x, lineSkip + rectDraw.y, textScale);
		}
		return charsPerLine;
	}

	char buff[LINE_BUFFER_SIZE];
	buff[0] = '\0';
	if (breaks) {
		breaks->Append(0);
	}
	if (!text || !set) {
		return charsPerLine;
	}
	const float useScale = set->glyphScale * textScale;
	// a rectangle narrower than nothing still takes one character per line,
	// so every line consumes text and the layout ends
	const float fitWidth = rectDraw.w > 0.0f ? rectDraw.w : 0.0f;

	float y = lineSkip + rectDraw.y;
	int drawn = 0;
	const char *lineStart = text;
	for (;;) {
		int len = 0;
		float width = 0.0f;
		int candidateLen = -1;              // none yet
		const char *candidateNext = nullptr;
		float candidateWidth = 0.0f;

		int lineLen;
		float lineWidth;
		const char *lineEnd;  // the character where the line ended
		const char *next;     // the first character of the next line
		bool cutAtOverflow = false;
		const char *p = lineStart;
		for (;;) {
			const char c = *p;
			if (c == '\0' || c == '\n' || c == '\r') {
				lineLen = len;
				lineWidth = width;
				lineEnd = p;
				next = p;
				if (c != '\0') {
					next = p + 1;
					if ((c == '\r' && p[1] == '\n') || (c == '\n' && p[1] == '\r')) {
						next = p + 2;
					}
				}
				break;
			}
			// The width is tested before a character is added, so the one that crosses the edge
			// stays on the line. At width 20 with advances of 8, three characters fit (24) and the
			// fourth overflows.
			if (width <= fitWidth && len < LINE_BUFFER_SIZE - 1) {
				if (wrap && (c == ' ' || c == '\t')) {
					// Remembers the line as it was before this blank. On overflow the line is cut
					// back to here, and the blank belongs to neither line.
					candidateLen = len;
					candidateNext = p + 1;
					candidateWidth = width;
				}
				buff[len++] = c;
				buff[len] = '\0';
				// Neither '^' nor the character after it adds width; the character was just
				// stored, so its predecessor is at len - 2.
				if (c != '^' && !(len >= 2 && buff[len - 2] == '^')) {
					width += useScale * float(set->glyphs[static_cast<unsigned char>(c)].advance);
				}
				p++;
				continue;
			}
			// the line overflows at p
			lineEnd = p;
			if (candidateLen < 0) {
				lineLen = len;
				lineWidth = width;
				next = p;
				cutAtOverflow = true;
			} else {
				lineLen = candidateLen;
				lineWidth = candidateWidth;
				next = candidateNext;
			}
			break;
		}

		float x = rectDraw.x;
		if (textAlign == ALIGN_CENTER) {
			x = rectDraw.x + (rectDraw.w - lineWidth) * 0.5f;
		} else if (textAlign == ALIGN_RIGHT) {
			x = rectDraw.x + rectDraw.w - lineWidth;
		}

		// Cuts off what was copied past the wrap point. For an empty wrapped line it also clears
		// the previous line's text, which would otherwise be drawn again.
		if (wrap || lineLen > 0) {
			buff[lineLen] = '\0';
		}
		int lineCursor = cursor;
		// The step to the next line below subtracts one character for the blank or newline, but a
		// cut inside a word consumes none, so one is added here. Cursor 10 with a line of 8
		// becomes 11, then 11 - 8 - 1 = 2 on the next line.
		if (cutAtOverflow && cursor >= lineLen) {
			lineCursor = cursor + 1;
		}
		if (!calcOnly) {
			drawn += DrawText(x, y, textScale, color, buff, 0.0f, 0, 0, lineCursor);
		}
		if (!wrap) {
			return lineLen;
		}
		// The height test looks at the next baseline: with lineSkip 10 and a height of 40,
		// baselines 10, 25 and 40 are drawn and 55 is not. A calcOnly pass ignores the height, so
		// its breaks cover the whole text.
		if ((limit > 0 && drawn > limit) || *lineEnd == '\0' ||
			(!calcOnly && y + lineSkip + 5.0f > rectDraw.y + rectDraw.h)) {
			break;
		}

		y += lineSkip + 5.0f;
		if (breaks) {
			breaks->Append(int(next - text));
		}
		if (lineCursor >= 0) {
			cursor = lineCursor < lineLen ? -1 : lineCursor - lineLen - 1;
		}
		lineStart = next;
	}
	return charsPerLine;
}
