// The device context on a recording render system: authoring sizes, the menu
// fix and screen anchors, the quads handed to the 2D collector with their
// transform and clip flag, clipping against the rectangle stack, mirrored and
// rotated materials, rectangles and the cursor.
#include "GuiTestSupport.h"

namespace {

using gui_test::Pic;

// Each test changes the context's size, transform, clip stack or cursor, draws, and reads the
// resulting quads back from the recording render system. The context keeps that state between
// draws, so tests clear the recorded pictures, not the context, before the next check.
class DeviceContext : public gui_test::GuiTest {
protected:
	// The base set-up has to run before Init, which uses the render system and the declarations.
	// The records are reset last, so that pictures and colour changes made by Init do not count in
	// a test.
	void SetUp() override {
		GuiTest::SetUp();
		dc.Init();
		render.pics.clear();
		render.colorSets = 0;
	}
	// Expects exactly one picture since the last clear. With none recorded it returns a zeroed
	// static one, so the caller's checks fail instead of reading an empty list. The reference
	// points into the recorded list and must not be used after another draw or clear.
	const Pic &Only() {
		EXPECT_EQ(render.pics.size(), 1u);
		static Pic none = {};
		return render.pics.empty() ? none : render.pics.back();
	}
	// Comparing pointers works as a check because looking up a name again gives the same material
	// that the context holds.
	const kaMaterial *Material(const char *name) { return decls.FindMaterial(name, true); }
	kaDeviceContext dc;
};

TEST_F(DeviceContext, InitLoadsItsMaterialsInTheGuiSort) {
	const char *names[] = {"guis/assets/white.tga", "ui/assets/guicursor_arrow.tga", "ui/assets/guicursor_hand.tga",
		"ui/assets/scrollbarh.tga", "ui/assets/scrollbarv.tga", "ui/assets/scrollbar_thumb.tga",
		"ui/assets/scrollbar_right.tga", "ui/assets/scrollbar_left.tga", "ui/assets/scrollbar_up.tga",
		"ui/assets/scrollbar_down.tga"};
	for (const char *name : names) {
		EXPECT_EQ(Material(name)->sort, float(SORT_GUI)) << name;
	}
	EXPECT_EQ(dc.whiteMaterial, Material("guis/assets/white.tga"));
	// The scroll bar images are names[3] to names[9], so 6 is the last valid index. Indexes on
	// either side of the range, 7 and -1, fall back to the horizontal bar.
	EXPECT_EQ(dc.GetScrollBarImage(6), Material("ui/assets/scrollbar_down.tga"));
	EXPECT_EQ(dc.GetScrollBarImage(7), Material("ui/assets/scrollbarh.tga"));
	EXPECT_EQ(dc.GetScrollBarImage(-1), Material("ui/assets/scrollbarh.tga"));
	EXPECT_TRUE(dc.overstrike);
	EXPECT_TRUE(dc.clippingEnabled);
	// two of the colours do not match their names
	EXPECT_EQ(kaDeviceContext::colorOrange, kaVec4(1, 1, 0, 1));
	EXPECT_EQ(kaDeviceContext::colorYellow, kaVec4(0, 1, 1, 1));
	EXPECT_EQ(kaDeviceContext::colorNone, kaVec4(0, 0, 0, 0));
}

TEST_F(DeviceContext, AuthoringSizes) {
	struct Case {
		float w, h;
		bool scaled;
		float xScale, yScale;
	};
	// The scale is 640 over the width and 480 over the height, so 1280 x 960 gives 0.5. One size
	// that is zero or negative switches off both axes: 320 x -1 keeps an x scale of 1, not 2.
	const Case cases[] = {
		{640, 480, false, 1, 1}, {1280, 960, true, 0.5f, 0.5f}, {0, 480, false, 1, 1}, {320, -1, false, 1, 1},
		{320, 240, true, 2, 2},
	};
	for (const Case &c : cases) {
		dc.SetSize(c.w, c.h);
		EXPECT_EQ(dc.scalingEnabled, c.scaled) << c.w << "x" << c.h;
		EXPECT_EQ(dc.xScale, c.xScale) << c.w << "x" << c.h;
		EXPECT_EQ(dc.yScale, c.yScale) << c.w << "x" << c.h;
	}
	dc.SetSize(1280, 960);
	// Position and size are both scaled by 0.5: x 100 becomes 50 and width 20 becomes 10.
	dc.DrawStretchPic(100, 40, 20, 10, 0, 0, 1, 1, dc.whiteMaterial, true);
	EXPECT_EQ(Only().X(), 50.0f);
	EXPECT_EQ(Only().Y(), 20.0f);
	EXPECT_EQ(Only().W(), 10.0f);
	EXPECT_EQ(Only().H(), 5.0f);
}

TEST_F(DeviceContext, MenuFixByScreenAspect) {
	struct Case {
		int w, h;
		float scaleX, scaleY, offsetX, offsetY;
	};
	// The screen's aspect is compared with 4:3. For 16:9 the x scale is (4/3) / (16/9) = 0.75,
	// which leaves 160 of 640 units free, half of them on each side. At 1:1 the y scale is 0.75
	// and 120 of 480 units are split into 60 above and 60 below.
	const Case cases[] = {
		{1920, 1080, 0.75f, 1, 80, 0},  // 16:9 narrowed and centred
		{640, 480, 1, 1, 0, 0},         // 4:3 and 5:4 unchanged
		{1280, 1024, 1, 1, 0, 0},
		{480, 480, 1, 0.75f, 0, 60},    // 1:1 flattened and centred
	};
	for (const Case &c : cases) {
		// Switching the fix off first returns the scale and offset to neutral, so no row can pass
		// on values left by the row before it.
		dc.SetMenuScaleFix(false);
		render.screenWidth = c.w;
		render.screenHeight = c.h;
		dc.SetMenuScaleFix(true);
		EXPECT_FLOAT_EQ(dc.menuScaleX, c.scaleX) << c.w << "x" << c.h;
		EXPECT_FLOAT_EQ(dc.menuScaleY, c.scaleY) << c.w << "x" << c.h;
		EXPECT_FLOAT_EQ(dc.menuOffsetX, c.offsetX) << c.w << "x" << c.h;
		EXPECT_FLOAT_EQ(dc.menuOffsetY, c.offsetY) << c.w << "x" << c.h;
	}
	// a screen of no size yet leaves the fix as it was
	render.screenWidth = 0;
	// The values kept here are those of the 480 x 480 row. Switching the fix off below resets them
	// even though the width is still zero.
	dc.SetMenuScaleFix(true);
	EXPECT_FLOAT_EQ(dc.menuScaleY, 0.75f);
	dc.SetMenuScaleFix(false);
	EXPECT_EQ(dc.menuScaleY, 1.0f);
	EXPECT_EQ(dc.menuOffsetY, 0.0f);
}

TEST_F(DeviceContext, AnchorsOnAWideScreen) {
	// Anchors read the render system's glWidth and glHeight, while the menu fix above reads
	// screenWidth and screenHeight.
	render.glWidth = 1920;
	render.glHeight = 1080;
	struct Case {
		int anchor, anchorTo;
		float factor;
		float sx, sy, ox, oy;
	};
	// At 16:9 the x scale of 0.75 leaves 160 units free: anchor 0 puts them on the right, 2 on the
	// left, and 4 splits them. Anchor 9 stretches over the full width, and the unknown 99 acts
	// like 0. A second anchor blends the offsets by the factor: from 2 towards 0 by 0.5 gives 160
	// to 80.
	const Case cases[] = {
		{0, -1, 0, 0.75f, 1, 0, 0}, {2, -1, 0, 0.75f, 1, 160, 0}, {4, -1, 0, 0.75f, 1, 80, 0},
		{9, -1, 0, 1, 1, 0, 0}, {14, -1, 0, 0.75f, 1, 160, 0}, {99, -1, 0, 0.75f, 1, 0, 0},
		{2, 0, 0.5f, 0.75f, 1, 80, 0}, {2, 0, 7.0f, 0.75f, 1, 0, 0},  // the factor is clamped to 1
	};
	for (const Case &c : cases) {
		kaVec2 scale, offset;
		EXPECT_TRUE(kaDeviceContext::CstGetParams(c.anchor, c.anchorTo, c.factor, scale, offset)) << c.anchor;
		EXPECT_FLOAT_EQ(scale.x, c.sx) << c.anchor << " " << c.anchorTo;
		EXPECT_FLOAT_EQ(scale.y, c.sy) << c.anchor << " " << c.anchorTo;
		EXPECT_FLOAT_EQ(offset.x, c.ox) << c.anchor << " " << c.anchorTo;
		EXPECT_FLOAT_EQ(offset.y, c.oy) << c.anchor << " " << c.anchorTo;
	}
	// a tall screen: 480 x 960 shows 640 x 1280 virtual units
	render.glWidth = 480;
	render.glHeight = 960;
	kaVec2 scale, offset;
	// The y scale is 0.5 / (4/3) = 0.375, so 480 units shrink to 180. Anchor 8 puts all 300 free
	// units above the picture.
	kaDeviceContext::CstGetParams(8, -1, 0, scale, offset);
	EXPECT_FLOAT_EQ(scale.y, 0.375f);
	EXPECT_FLOAT_EQ(offset.y, 300.0f);

	dc.CstSetSize(8, -1, 0);
	EXPECT_TRUE(dc.scalingEnabled);
	// A full-screen picture shows both stored values at work: it starts at 300, is 180 high and so
	// ends exactly at the bottom, 480.
	dc.DrawStretchPic(0, 0, 640, 480, 0, 0, 1, 1, dc.whiteMaterial, true);
	EXPECT_FLOAT_EQ(Only().X(), 0.0f);
	EXPECT_FLOAT_EQ(Only().Y(), 300.0f);
	EXPECT_FLOAT_EQ(Only().H(), 180.0f);
}

TEST_F(DeviceContext, AnchorsBeforeTheScreenIsKnown) {
	render.glWidth = 0;
	// Starting from 5 proves that the call writes the neutral scale and offset itself even when it
	// returns false.
	kaVec2 scale(5, 5), offset(5, 5);
	for (int anchor : {0, 4, 14}) {
		EXPECT_FALSE(kaDeviceContext::CstGetParams(anchor, 2, 0.5f, scale, offset));
		EXPECT_EQ(scale, kaVec2(1, 1));
		EXPECT_EQ(offset, kaVec2(0, 0));
	}
	// With no screen size the context falls back to unscaled drawing instead of keeping a scale it
	// could not work out.
	dc.CstSetSize(4, -1, 0);
	EXPECT_FALSE(dc.scalingEnabled);
	EXPECT_EQ(dc.xScale, 1.0f);
}

TEST_F(DeviceContext, AQuadIsTwoTrianglesWithItsTransform) {
	dc.DrawStretchPic(10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, dc.whiteMaterial, true);
	const Pic &p = Only();
	// The corners run from the top left to the top right, bottom right and bottom left. The two
	// triangles, 3-0-2 and 2-0-1, share the diagonal from corner 0 to corner 2.
	const int order[6] = {3, 0, 2, 2, 0, 1};
	for (int i = 0; i < 6; i++) EXPECT_EQ(p.indexes[i], order[i]);
	const float corners[4][4] = {{10, 20, 0.1f, 0.2f}, {40, 20, 0.3f, 0.2f}, {40, 60, 0.3f, 0.4f}, {10, 60, 0.1f, 0.4f}};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(p.verts[i].xyz, kaVec3(corners[i][0], corners[i][1], 0)) << i;
		EXPECT_EQ(p.verts[i].st, kaVec2(corners[i][2], corners[i][3])) << i;
		EXPECT_EQ(p.verts[i].normal, kaVec3(0, 0, 1));
		EXPECT_EQ(p.verts[i].tangents[0], kaVec3(1, 0, 0));
		EXPECT_EQ(p.verts[i].tangents[1], kaVec3(0, 1, 0));
	}
	EXPECT_FALSE(p.clip) << "untransformed drawing stays on the plain path";

	// a quarter turn about (50, 50): (x, y) becomes (50 - (y - 50), 50 + (x - 50))
	kaMat3 turn(0, 1, 0, -1, 0, 0, 0, 0, 1);
	// The corner (60, 50) lies 10 to the right of the origin and so lands 10 below it, at (50,
	// 60). The opposite corner (70, 60) goes to (40, 70).
	dc.SetTransformInfo(kaVec3(50, 50, 0), turn);
	render.pics.clear();
	dc.DrawStretchPic(60, 50, 10, 10, 0, 0, 1, 1, dc.whiteMaterial, false);
	EXPECT_TRUE(Only().clip);
	EXPECT_EQ(Only().verts[0].xyz, kaVec3(50, 60, 0));
	EXPECT_EQ(Only().verts[1].xyz, kaVec3(50, 70, 0));
	EXPECT_EQ(Only().verts[2].xyz, kaVec3(40, 70, 0));

	// within 1e-6 of the identity the transform is not applied
	kaMat3 nearly = mat3_identity;
	// This element is half the tolerance. The clip flag staying false is the clearest sign that
	// the transform was skipped, since applying it would move a corner by only millionths of a
	// unit.
	nearly[0][1] = 5e-7f;
	dc.SetTransformInfo(kaVec3(50, 50, 0), nearly);
	render.pics.clear();
	dc.DrawStretchPic(60, 50, 10, 10, 0, 0, 1, 1, dc.whiteMaterial, false);
	EXPECT_FALSE(Only().clip);
	EXPECT_EQ(Only().verts[0].xyz, kaVec3(60, 50, 0));
}

TEST_F(DeviceContext, ClipRectangles) {
	const kaMaterial *m = Material("pic");
	const kaVec4 white(1, 1, 1, 1);
	// Clipping needs two rectangles on the stack. The second is pushed and popped once before the
	// first draw, to show that a popped rectangle no longer clips.
	dc.PushClipRect(0, 0, 640, 480);
	dc.PushClipRect(100, 100, 50, 50);
	dc.PopClipRect();
	dc.DrawMaterial(0, 0, 20, 20, m, white);  // one rectangle clips nothing
	EXPECT_EQ(Only().W(), 20.0f);
	dc.PushClipRect(100, 100, 50, 50);

	render.pics.clear();
	dc.DrawMaterial(160, 110, 20, 20, m, white);  // wholly to the right
	EXPECT_TRUE(render.pics.empty());

	// The picture spans 90 to 110 and the clip starts at 100, so 10 of its 20 units are cut. The
	// left texture coordinate moves by the same share, to 0.5, which crops the image instead of
	// squeezing it.
	dc.DrawMaterial(90, 110, 20, 20, m, white);  // half outside on the left
	EXPECT_EQ(Only().X(), 100.0f);
	EXPECT_EQ(Only().W(), 10.0f);
	EXPECT_FLOAT_EQ(Only().S1(), 0.5f);
	EXPECT_FLOAT_EQ(Only().S2(), 1.0f);
	EXPECT_FLOAT_EQ(Only().T1(), 0.0f);

	render.pics.clear();
	// Both axes span 140 to 160 against a clip that ends at 150, so the far texture coordinates
	// drop to 0.5.
	dc.DrawMaterial(140, 140, 20, 20, m, white);  // sticks out right and below
	EXPECT_EQ(Only().W(), 10.0f);
	EXPECT_EQ(Only().H(), 10.0f);
	EXPECT_FLOAT_EQ(Only().S2(), 0.5f);
	EXPECT_FLOAT_EQ(Only().T2(), 0.5f);

	dc.clippingEnabled = false;
	render.pics.clear();
	// The same rectangle drew nothing above; with clipping off it comes out whole although the
	// stack still holds both rectangles.
	dc.DrawMaterial(160, 110, 20, 20, m, white);
	EXPECT_EQ(Only().W(), 20.0f);
	dc.clippingEnabled = true;

	// a rotated material is not clip-tested; unrotated it is
	render.pics.clear();
	dc.DrawMaterialRotated(160, 110, 20, 20, m, white, 1, 1, 0.5f);
	EXPECT_EQ(render.pics.size(), 1u);
	EXPECT_TRUE(Only().clip);
	render.pics.clear();
	dc.DrawMaterialRotated(160, 110, 20, 20, m, white, 1, 1, 0.0f);
	EXPECT_TRUE(render.pics.empty());

	// Two rectangles are left at this point, so the third pop is the one that meets an empty
	// stack.
	dc.PopClipRect();
	dc.PopClipRect();
	dc.PopClipRect();  // popping an empty stack does nothing
	EXPECT_EQ(dc.clipRects.Num(), 0);
}

TEST_F(DeviceContext, RectanglesWhollyOutsideTheClipDrawNothing) {
	// on every side of the clip, and touching its edge from outside
	const kaMaterial *m = Material("pic");
	const kaVec4 white(1, 1, 1, 1);
	dc.PushClipRect(0, 0, 640, 480);
	dc.PushClipRect(100, 100, 50, 50);
	// The last four places only touch the clip: from 80 a width of 20 ends exactly at 100, and 150
	// is where the clip ends. A shared edge counts as outside.
	const float places[][2] = {{60, 110}, {110, 60}, {60, 60}, {160, 110}, {110, 160}, {80, 110}, {110, 80},
		{150, 110}, {110, 150}};
	for (const auto &p : places) {
		SCOPED_TRACE(std::to_string(p[0]) + " " + std::to_string(p[1]));
		render.pics.clear();
		dc.DrawMaterial(p[0], p[1], 20, 20, m, white);
		dc.DrawFilledRect(p[0], p[1], 20, 20, white);
		dc.DrawRect(p[0], p[1], 20, 20, 1, white);
		// A 10 x 10 character at scale 2 covers the same 20 x 20 area as the calls above, so one
		// list of places serves all four.
		dc.PaintChar(p[0], p[1], 10, 10, 2.0f, 0, 0, 1, 1, m);
		EXPECT_TRUE(render.pics.empty());
	}
	// one unit inside the left edge is a sliver of the right end of the picture
	render.pics.clear();
	// The picture spans 81 to 101. Of its 20 units 19 are cut, so the left texture coordinate is
	// 19 / 20 = 0.95.
	dc.DrawMaterial(81, 110, 20, 20, m, white);
	EXPECT_EQ(Only().X(), 100.0f);
	EXPECT_EQ(Only().W(), 1.0f);
	EXPECT_FLOAT_EQ(Only().S1(), 0.95f);
	EXPECT_FLOAT_EQ(Only().S2(), 1.0f);
}

TEST_F(DeviceContext, MaterialsMirrorByNegativeSizeOrScale) {
	const kaMaterial *m = Material("pic");
	struct Case {
		float w, scaleX;
		bool mirrored;
	};
	// The signs of width and scale multiply: one negative swaps the left and right texture
	// coordinates, two cancel out. The drawn width is positive in every row.
	const Case cases[] = {{20, 1, false}, {-20, 1, true}, {20, -1, true}, {-20, -1, false}};
	for (const Case &c : cases) {
		render.pics.clear();
		dc.DrawMaterial(10, 10, c.w, 20, m, kaVec4(1, 1, 1, 1), c.scaleX, 2.0f);
		const Pic &p = Only();
		EXPECT_EQ(p.W(), 20.0f) << c.w << " " << c.scaleX;
		EXPECT_EQ(p.S1(), c.mirrored ? 1.0f : 0.0f) << c.w << " " << c.scaleX;
		EXPECT_EQ(p.S2(), c.mirrored ? 0.0f : 1.0f) << c.w << " " << c.scaleX;
		EXPECT_EQ(p.T2(), 2.0f) << "the scale repeats the texture";
	}
	render.pics.clear();
	dc.DrawMaterial(10, 10, 20, -20, m, kaVec4(1, 1, 1, 1));
	EXPECT_EQ(Only().T1(), 1.0f);
	EXPECT_EQ(Only().T2(), 0.0f);
}

TEST_F(DeviceContext, RotatedPicturesTurnAboutTheirCentre) {
	const float quarter = kaMath::HALF_PI;
	// The centre is (10, 5), so the turned corner ends at (10 - 5, 5 + 10) = (5, 15).
	dc.DrawStretchPicRotated(0, 0, 20, 10, 0, 0, 1, 1, dc.whiteMaterial, quarter, false);
	// a positive angle turns counter-clockwise on the y-down screen: the
	// top-left corner (-10, -5 from the centre) goes to (-5, +10)
	EXPECT_NEAR(Only().verts[0].xyz.x, 5.0f, 1e-4f);
	EXPECT_NEAR(Only().verts[0].xyz.y, 15.0f, 1e-4f);
	EXPECT_TRUE(Only().clip);
	render.pics.clear();
	// A zero angle takes the plain path, as the clip flag shows.
	dc.DrawStretchPicRotated(0, 0, 20, 10, 0, 0, 1, 1, dc.whiteMaterial, 0.0f, false);
	EXPECT_FALSE(Only().clip);
}

TEST_F(DeviceContext, RectanglesAndTheirColour) {
	dc.DrawFilledRect(1, 2, 3, 4, kaVec4(1, 0, 0, 0));
	// Negative zero compares equal to zero and must count as transparent too.
	dc.DrawRect(1, 2, 3, 4, 1, kaVec4(1, 0, 0, -0.0f));
	dc.DrawMaterialRect(1, 2, 3, 4, 1, dc.whiteMaterial, kaVec4(1, 0, 0, 0));
	EXPECT_TRUE(render.pics.empty());
	EXPECT_EQ(render.colorSets, 0) << "a transparent rectangle leaves the colour alone";

	dc.DrawFilledRect(10, 20, 30, 40, kaVec4(1, 0, 0, 0.5f));
	EXPECT_EQ(Only().color, kaVec4(1, 0, 0, 0.5f));
	EXPECT_EQ(Only().material, dc.whiteMaterial);
	EXPECT_EQ(Only().S2(), 0.0f);

	render.pics.clear();
	dc.DrawRect(10, 20, 30, 40, 2, kaVec4(1, 1, 1, 1));
	ASSERT_EQ(render.pics.size(), 4u);
	// The upright sides leave out the corners: they start at 20 + 2 and are 40 - 2 * 2 = 36 high,
	// while the top and bottom run the full 30. No corner is covered twice, which would show in a
	// translucent colour.
	const float sides[4][4] = {{10, 22, 2, 36}, {38, 22, 2, 36}, {10, 20, 30, 2}, {10, 58, 30, 2}};
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(render.pics[i].X(), sides[i][0]) << i;
		EXPECT_EQ(render.pics[i].Y(), sides[i][1]) << i;
		EXPECT_EQ(render.pics[i].W(), sides[i][2]) << i;
		EXPECT_EQ(render.pics[i].H(), sides[i][3]) << i;
	}
	render.pics.clear();
	dc.DrawMaterialRect(10, 20, 30, 40, 2, dc.whiteMaterial, kaVec4(1, 1, 1, 1));
	ASSERT_EQ(render.pics.size(), 4u);
	EXPECT_EQ(render.pics[0].H(), 40.0f) << "the material outline's sides run the full height";
}

TEST_F(DeviceContext, TheCursorIsClampedToTheScreen) {
	float x = 700, y = -5;
	// The position is passed by pointer because the clamped values are written back to the caller:
	// 700 becomes 640 and -5 becomes 0.
	dc.DrawCursor(&x, &y, 32);
	EXPECT_EQ(x, 640.0f);
	EXPECT_EQ(y, 0.0f);
	EXPECT_EQ(Only().X(), 640.0f);
	EXPECT_EQ(Only().W(), 32.0f);
	EXPECT_EQ(Only().material, Material("ui/assets/guicursor_arrow.tga"));
	EXPECT_EQ(Only().color, kaVec4(1, 1, 1, 1));

	render.screenWidth = 1920;
	render.screenHeight = 1080;
	dc.SetMenuScaleFix(true);
	dc.SetSize(1280, 960);  // halves the size, not the position
	dc.SetCursor(1);
	render.pics.clear();
	x = 320, y = 480;
	dc.DrawCursor(&x, &y, 32);
	// The menu fix moves and scales the position, 80 + 0.75 * 320 = 320. The width takes both
	// factors, 0.75 * 32 * 0.5 = 12. The y of 480 is the lower limit itself and passes unchanged.
	EXPECT_FLOAT_EQ(Only().X(), 80 + 0.75f * 320);
	EXPECT_FLOAT_EQ(Only().Y(), 480.0f);
	EXPECT_FLOAT_EQ(Only().W(), 0.75f * 32 * 0.5f);
	EXPECT_EQ(Only().material, Material("ui/assets/guicursor_hand.tga"));
	// An index outside the cursor list selects the arrow, index 0, instead of keeping the hand set
	// before.
	dc.SetCursor(5);
	EXPECT_EQ(dc.cursorIndex, 0);
}

}  // namespace
