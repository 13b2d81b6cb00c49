// kaDeviceContext: the drawing context of every GUI. Windows draw through it
// into a virtual screen of 640 x 480 units; it maps their coordinates through
// the window's 2D transform, a per-window scale and offset (an authoring size
// or a screen anchor) and the 4:3 fix of menu GUIs, clips pictures against a
// stack of rectangles, and hands two triangles per picture to the render
// system's 2D collector. Fonts and text are measured and drawn here as well.
// The user-interface manager owns the one context; windows reconfigure it
// while they draw, so every setting lasts until the next window changes it.
#pragma once

#include "framework/services/Font.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/geometry/DrawVert.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "ui/Rectangle.h"

class kaCVar;
class kaMaterial;

extern kaCVar gui_smallFontLimit;
extern kaCVar gui_mediumFontLimit;

class kaDeviceContext {
public:
	enum { CURSOR_ARROW, CURSOR_HAND, CURSOR_COUNT };
	enum {
		SCROLLBAR_HBACK,
		SCROLLBAR_VBACK,
		SCROLLBAR_THUMB,
		SCROLLBAR_RIGHT,
		SCROLLBAR_LEFT,
		SCROLLBAR_UP,
		SCROLLBAR_DOWN,
		SCROLLBAR_COUNT
	};
	enum { ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT };
	// The paragraph drawer builds each line in a buffer of this many characters.
	static const int LINE_BUFFER_SIZE = 1024;

	kaDeviceContext();

	void Init();
	// Empties the clip stack and the shared font list.
	void Shutdown();
	// Forgets the active font and glyph set.
	void Clear();

	// Screen geometry.
	void SetSize(float width, float height);
	void SetMenuScaleFix(bool enable);
	void CstSetSize(int anchor, int anchorTo, float factor);
	// The anchor scale and offset for the screen in use; false with scale
	// (1, 1) and offset (0, 0) while the screen size is not known.
	static bool CstGetParams(int anchor, int anchorTo, float factor, kaVec2 &scale, kaVec2 &offset);
	// The scale and offset stage applied in place to the pointers that are given.
	void AdjustCoords(float *x, float *y, float *w, float *h) const;

	// The clip stack, in window coordinates; its bottom entry never clips.
	void PushClipRect(const kaRectangle &r);
	void PushClipRect(float x, float y, float w, float h);
	void PopClipRect();
	// Clips a rectangle (and its texture coordinates when all four are
	// given) in place; true when nothing is left to draw.
	bool ClippedCoords(float *x, float *y, float *w, float *h, float *s1 = nullptr, float *t1 = nullptr,
		float *s2 = nullptr, float *t2 = nullptr) const;

	void SetTransformInfo(const kaVec3 &origin, const kaMat3 &axis);
	void GetTransformInfo(kaVec3 &origin, kaMat3 &axis) const;

	// Drawing, in window coordinates; colours stay set in the render system.
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
		const kaMaterial *material, bool useScaling = true);
	void DrawStretchPicRotated(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
		const kaMaterial *material, float angle, bool useScaling = true);
	void DrawMaterial(float x, float y, float w, float h, const kaMaterial *material, const kaVec4 &color,
		float scaleX = 1.0f, float scaleY = 1.0f);
	void DrawMaterialRotated(float x, float y, float w, float h, const kaMaterial *material, const kaVec4 &color,
		float scaleX, float scaleY, float angle);
	void DrawFilledRect(float x, float y, float w, float h, const kaVec4 &color);
	void DrawRect(float x, float y, float w, float h, float size, const kaVec4 &color);
	void DrawMaterialRect(float x, float y, float w, float h, float size, const kaMaterial *material,
		const kaVec4 &color);
	void SetCursor(int n);
	// The position is virtual already; it is clamped to the screen and the
	// clamped values are written back.
	void DrawCursor(float *x, float *y, float size);
	const kaMaterial *GetScrollBarImage(int n) const;

	// Fonts and text.
	// The index of the font, registered on first use; -1 when it cannot be.
	int FindFont(const char *name);
	void SetupFonts();
	void SetFont(int index);
	void SetFontByScale(float scale);
	int CharWidth(char c, float scale);
	int TextWidth(const char *text, float scale, int limit);
	int TextHeight(const char *text, float scale, int limit);
	int MaxCharWidth(float scale);
	int MaxCharHeight(float scale);
	// One line from a baseline point; the number of characters stepped over.
	int DrawText(float x, float y, float scale, kaVec4 color, const char *text, float adjust, int limit, int style,
		int cursor = -1);
	// A paragraph laid out in a rectangle with optional word wrap; with
	// calcOnly nothing is drawn and only the line starts are collected.
	int DrawText(const char *text, float textScale, int textAlign, kaVec4 color, kaRectangle rectDraw, bool wrap,
		int cursor = -1, bool calcOnly = false, kaList<int> *breaks = nullptr, int limit = 0);
	void DrawEditCursor(float x, float y, float scale);
	void PaintChar(float x, float y, float width, float height, float scale, float s, float t, float s2, float t2,
		const kaMaterial *material);

	// The font and size variant in use; null before the fonts are set up.
	fontInfoEx_t *ActiveFont() const;
	const fontInfo_t *CurrentGlyphSet() const;

	const kaMaterial *cursorMaterials[CURSOR_COUNT];
	const kaMaterial *scrollBarMaterials[SCROLLBAR_COUNT];
	const kaMaterial *whiteMaterial;
	float xScale, yScale;
	float xOffset, yOffset;
	bool scalingEnabled;
	float virtualHeight, virtualWidth;
	int cursorIndex;
	kaList<kaRectangle> clipRects;
	kaStr fontLanguage;
	bool clippingEnabled;
	bool overstrike;
	kaMat3 transformAxis;
	kaVec3 transformOrigin;
	float menuScaleX, menuScaleY;
	float menuOffsetX, menuOffsetY;

	// The fonts loaded, shared by every context; windows name them by index.
	static kaList<fontInfoEx_t> fonts;

	static kaVec4 colorPurple;
	static kaVec4 colorOrange;
	static kaVec4 colorYellow;
	static kaVec4 colorGreen;
	static kaVec4 colorBlue;
	static kaVec4 colorRed;
	static kaVec4 colorWhite;
	static kaVec4 colorBlack;
	static kaVec4 colorNone;

private:
	// The font list is reallocated when a font is added, so the active font
	// and its size variant are kept as positions rather than pointers.
	int activeFontIndex;  // -1: none
	int glyphSetIndex;    // 0 small, 1 medium, 2 large; -1: none

	void ResetScale();
	void ApplyTransform(kaVec3 &point) const;
	void ApplyScaling(kaVec3 &point) const;
	void SubmitQuad(kaDrawVert verts[4], const kaMaterial *material, bool clip);
	void BuildQuad(kaDrawVert verts[4], float x, float y, float w, float h, float s1, float t1, float s2,
		float t2) const;
	bool TransformIsIdentity() const;
};

// Rewrites a scale (given as sx, sy) and a zero offset according to one
// row of the anchor table.
void CstAdjustParmsForAnchor(int anchor, float &scaleX, float &scaleY, float &offsetX, float &offsetY);

// A material found with a default and drawn in the GUI sort, as every
// material a GUI draws with is.
const kaMaterial *GuiFindMaterial(const char *name);
