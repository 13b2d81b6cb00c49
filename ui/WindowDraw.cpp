// Window drawing: the rectangles that place a window on the virtual screen,
// the per-frame pass over the tree with backgrounds, borders, texts, the
// rotate and shear transform, the 4:3 and anchoring set-up of the device
// context, the cursor and the debugging overlays.
#include <cstdio>

#include "kalib/math/Rotation.h"
#include "kalib/services/CVarSystem.h"
#include "renderer/RenderCVars.h"
#include "renderer/material/Material.h"
#include "ui/DeviceContext.h"
#include "ui/SimpleWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

// ------------------------------------------------------------ rectangles

void GuiCalcRects(const kaRectangle &r, unsigned int flags, float borderSize, float textAlignX, float textAlignY,
	float xofs, float yofs, kaRectangle &drawRect, kaRectangle &clientRect, kaRectangle &textRect,
	kaVec2 &transformOrigin) {
	// The results are nested: the draw rectangle covers the whole window, the client rectangle
	// lies within its border and the text rectangle within that. When the width or height is not
	// positive, the inner steps are skipped and textRect keeps whatever the caller passed in.
	drawRect = r;
	// With this flag x and y name the bottom right corner: a rect of 100, 80, 40, 20 is drawn from
	// 60, 60.
	if (flags & WIN_INVERTRECT) {
		drawRect.x = r.x - r.w;
		drawRect.y = r.y - r.h;
	}
	drawRect.Offset(xofs, yofs);
	clientRect = drawRect;
	if (r.h > 0.0f && r.w > 0.0f) {
		if ((flags & WIN_BORDER) && borderSize != 0.0f) {
			clientRect.x += borderSize;
			clientRect.y += borderSize;
			clientRect.w -= borderSize;
			clientRect.h -= borderSize;
		}
		// Taken after the border step, so the margin of 2 adds to the border: with a client x of
		// 10 and no alignment offset the text starts at 12.
		textRect = clientRect;
		textRect.x += 2.0f + textAlignX;
		textRect.w -= 2.0f;
		textRect.y += 2.0f + textAlignY;
		textRect.h -= 2.0f;
	}
	// The centre leaves out xofs and yofs, because SetupTransforms adds the window's offset
	// itself.
	transformOrigin.Set(r.x + r.w * 0.5f, r.y + r.h * 0.5f);
}

void kaWindow::CalcClientRect(float xofs, float yofs) {
	GuiCalcRects(rect, flags, borderSize, textAlignX, textAlignY, xofs, yofs, drawRect, clientRect, textRect,
		transformOrigin);
}

// Places the tree for the hit tests without drawing it. The rectangles are shifted only while the
// children are placed, since those start from this window's shifted client corner. Afterwards
// actualX and actualY alone keep the shifted position: for a rect at x 10 and an offset of 100,
// actualX is 110 while drawRect.x is 10 again, and Contains adds back the difference.
void kaWindow::CalcRects(float x, float y) {
	CalcClientRect(0, 0);
	drawRect.Offset(x, y);
	clientRect.Offset(x, y);
	actualX = drawRect.x;
	actualY = drawRect.y;
	for (int i = 0; i < drawWindows.Num(); i++) {
		if (drawWindows[i].window) {
			drawWindows[i].window->CalcRects(clientRect.x + offsetX, clientRect.y + offsetY);
		}
	}
	drawRect.Offset(-x, -y);
	clientRect.Offset(-x, -y);
}

// Renews the unshifted rectangles only; actualX and actualY keep the old position until the next
// CalcRects or visible Redraw.
void kaWindow::Size(float x, float y, float w, float h) {
	rect = kaRectangle(x, y, w, h);
	CalcClientRect(0, 0);
}

// ------------------------------------------------------------ the transform

kaMat3 GuiTransform(float rotate, const kaVec2 &shear) {
	// Holds no translation, as the pivot goes to the device context separately. The shear is
	// multiplied onto the right of the rotation; matrix products depend on their order, so
	// swapping the two would change the picture.
	kaMat3 trans = mat3_identity;
	if (rotate != 0.0f) {
		trans = kaRotation(vec3_origin, kaVec3(0.0f, 0.0f, 1.0f), rotate).ToMat3();
	}
	if (shear.x != 0.0f || shear.y != 0.0f) {
		kaMat3 smat = mat3_identity;
		smat[0][1] = shear.x;
		smat[1][0] = shear.y;
		trans = trans * smat;
	}
	return trans;
}

void kaWindow::SetupTransforms(float x, float y) {
	const kaMat3 trans = GuiTransform(rotate, shear);
	// A near-identity transform is not set, so a plain child goes on using the one its parent left
	// on the device context.
	if (!trans.Compare(mat3_identity, 1e-6f)) {
		dc->SetTransformInfo(kaVec3(transformOrigin.x + x, transformOrigin.y + y, 0.0f), trans);
	}
}

// ------------------------------------------------------------ drawing

void GuiDrawBackground(kaDeviceContext *dc, const kaRectangle &r, const kaVec4 &backColor, const kaVec4 &matColor,
	const kaMaterial *material, float matScaleX, float matScaleY, unsigned int flags, bool drawNegativeAlpha) {
	// With drawNegativeAlpha, which kaWindow passes as true, only an alpha of exactly 0 turns the
	// fill off; otherwise a negative one does too.
	if (drawNegativeAlpha ? backColor.w != 0.0f : backColor.w > 0.0f) {
		dc->DrawFilledRect(r.x, r.y, r.w, r.h, backColor);
	}
	if (!material || !(drawNegativeAlpha ? matColor.w != 0.0f : matColor.w > 0.0f)) {
		return;
	}
	float scaleX = matScaleX, scaleY = matScaleY;
	// Ties the scale to the rectangle's size: 128 units across an image 64 wide with a matScaleX
	// of 1 gives 2. The size test also keeps a zero out of the division.
	if (flags & WIN_NATURALMAT) {
		// a material without an image keeps the plain scale
		const int width = material->GetImageWidth(), height = material->GetImageHeight();
		if (width > 0 && height > 0) {
			scaleX = matScaleX * r.w / float(width);
			scaleY = matScaleY * r.h / float(height);
		}
	}
	dc->DrawMaterial(r.x, r.y, r.w, r.h, material, matColor, scaleX, scaleY);
}

void GuiDrawText(kaDeviceContext *dc, const kaWinStr &text, float scale, int align, const kaVec4 &color,
	const kaRectangle &rect, int shadow, bool wrap) {
	// The shadow goes first so that the text covers it, and loses its colour codes so that they
	// cannot tint the black copy. A shadow of 2 lies 2 units right and down.
	if (shadow) {
		kaStr shadowText = text.Str();
		shadowText.RemoveColors();
		kaRectangle shadowRect = rect;
		shadowRect.Offset(float(shadow), float(shadow));
		dc->DrawText(shadowText, scale, align, kaDeviceContext::colorBlack, shadowRect, wrap, -1);
	}
	dc->DrawText(text, scale, align, color, rect, wrap, -1);
}

void kaWindow::DrawBackground(const kaRectangle &r) {
	GuiDrawBackground(dc, r, backColor, matColor, backgroundMaterial, matScaleX, matScaleY, flags, true);
}

void kaWindow::DrawBorderAndCaption(const kaRectangle &r) {
	if ((flags & WIN_BORDER) && borderSize != 0.0f && kaVec4(borderColor).w != 0.0f) {
		dc->DrawRect(r.x, r.y, r.w, r.h, borderSize, borderColor);
	}
}

void kaWindow::Draw(int, float, float) {
	// Updated before the length test, since the update may decide whether there is any text at
	// all.
	if (text.NeedsUpdate()) {
		text.Update();
	}
	// Leaving here also skips the edit labels below, which therefore appear only on windows with
	// text.
	if (!text.Length()) {
		return;
	}
	GuiDrawText(dc, text, textScale, textAlign, foreColor, textRect, textShadow, !(flags & WIN_NOWRAP));
	if (gui_edit.GetBool()) {
		const kaRectangle &r = rect;
		// The labels lie outside the window, 15 above its top and 5 below its bottom, where the
		// client clip would cut them.
		dc->clippingEnabled = false;
		dc->DrawText(va("x: %i  y: %i", WinVar_FloatToInt(r.x), WinVar_FloatToInt(r.y)), 0.25f, 0,
			kaDeviceContext::colorWhite, kaRectangle(r.x, r.y - 15.0f, 100.0f, 20.0f), false);
		dc->DrawText(va("w: %i  h: %i", WinVar_FloatToInt(r.w), WinVar_FloatToInt(r.h)), 0.25f, 0,
			kaDeviceContext::colorWhite, kaRectangle(r.x + r.w, r.y + r.h + 5.0f, 100.0f, 20.0f), false);
		dc->clippingEnabled = true;
	}
}

void kaWindow::DebugDraw(int, float, float) {
	static char buff[16384];
	dc->clippingEnabled = false;
	if (gui_debug.GetInteger() == 1) {
		dc->DrawRect(drawRect.x, drawRect.y, drawRect.w, drawRect.h, 1.0f, kaDeviceContext::colorRed);
	} else if (gui_debug.GetInteger() == 2) {
		const kaRectangle &r = rect;
		// The window text can have any length; snprintf cuts the result to the buffer and still
		// terminates it.
		snprintf(buff, sizeof(buff),
			"%s%sRect: %0.1f, %0.1f, %0.1f, %0.1f\nDraw Rect: %0.1f, %0.1f, %0.1f, %0.1f\n"
			"Client Rect: %0.1f, %0.1f, %0.1f, %0.1f\nCursor: %0.1f : %0.1f\n",
			text.c_str(), text.Length() ? "\n" : "", r.x, r.y, r.w, r.h, drawRect.x, drawRect.y, drawRect.w,
			drawRect.h, clientRect.x, clientRect.y, clientRect.w, clientRect.h, gui->CursorX(), gui->CursorY());
		dc->DrawText(buff, textScale, textAlign, foreColor, textRect, true);
	}
	dc->clippingEnabled = true;
}

// The 4:3 fix a desktop asks for: always with "scaleto43", and for a menu
// while menus are scaled unless it refuses.
static bool WantsMenuScaleFix(unsigned int flags) {
	// Nested windows are turned away first, so the fix is switched on and off once, around the
	// desktop's whole pass.
	if (!(flags & WIN_DESKTOP)) {
		return false;
	}
	if (flags & WIN_SCALETO43) {
		return true;
	}
	return (flags & WIN_MENUGUI) && !(flags & WIN_NOSCALETO43) && r_scaleMenusTo43.GetBool();
}

// The overlays a window shows even while it is hidden.
void kaWindow::DrawTimeAndCoords(int time) {
	if (flags & WIN_SHOWTIME) {
		// Milliseconds since timeLine become seconds: a time of 5500 with a timeLine of 3000 shows
		// 2.5.
		dc->DrawText(va(" %0.1f seconds\n%s", float(int64_t(time) - timeLine) / 1000.0f, gui->State().GetString("name", "")),
			0.35f, 0, kaDeviceContext::colorWhite, kaRectangle(100.0f, 0.0f, 80.0f, 80.0f), false);
	}
	if (flags & WIN_SHOWCOORDS) {
		const kaRectangle &r = rect;
		dc->clippingEnabled = false;
		dc->DrawText(va("x: %i y: %i  cursorx: %i cursory: %i", WinVar_FloatToInt(r.x), WinVar_FloatToInt(r.y),
						 WinVar_FloatToInt(gui->CursorX()), WinVar_FloatToInt(gui->CursorY())),
			0.25f, 0, kaDeviceContext::colorWhite, kaRectangle(0.0f, 0.0f, 100.0f, 20.0f), false);
		dc->clippingEnabled = true;
	}
}

// Anchored to the screen like the parent, or at the authoring size.
void kaWindow::SetupScaling() {
	// Redraw calls this before it draws the children, so an anchor set on one window travels down
	// the tree frame by frame and replaces any anchor a descendant has of its own.
	if (parent && parent->cstAnchor != -1) {
		cstAnchor.CopyFrom(parent->cstAnchor);
		cstAnchorTo.CopyFrom(parent->cstAnchorTo);
		cstAnchorFactor.CopyFrom(parent->cstAnchorFactor);
	}
	if (cst_hudAdjustAspect.GetBool() && cstAnchor != -1) {
		dc->SetMenuScaleFix(false);
		dc->CstSetSize(cstAnchor, cstAnchorTo, cstAnchorFactor);
	} else {
		dc->SetSize(forceAspectWidth, forceAspectHeight);
	}
}

void kaWindow::Redraw(float x, float y) {
	// The values of r_skipGuiShaders cut the pass at different points: 1 does nothing, 2 runs the
	// desktop's time events but draws nothing, 3 draws without those events, and from 5 on only
	// the Draw step is left out.
	const int skip = r_skipGuiShaders.GetInteger();
	if (skip == 1 || !dc) {
		return;
	}
	const int time = gui->GetTime();
	if (IsDesktop() && skip != 3) {
		RunTimeEvents(time);
	}
	if (skip == 2) {
		return;
	}
	const bool fixup = WantsMenuScaleFix(flags);
	if (fixup) {
		dc->SetMenuScaleFix(true);
	}
	DrawTimeAndCoords(time);
	if (!visible) {
		// Each exit after the fix is switched on has to switch it off, or it would stay on for
		// whatever is drawn next.
		if (fixup) {
			dc->SetMenuScaleFix(false);
		}
		return;
	}

	// Recomputed from rect on each visible pass, so a changed rect takes effect at once. It has to
	// precede SetupTransforms, which reads transformOrigin, and the offsets that follow.
	CalcClientRect(0, 0);
	SetFont();
	SetupScaling();
	drawRect.Offset(x, y);
	clientRect.Offset(x, y);
	textRect.Offset(x, y);
	actualX = drawRect.x;
	actualY = drawRect.y;

	kaVec3 oldOrigin;
	kaMat3 oldTrans;
	// Saved before this window sets its own transform, so that its siblings get the parent's back
	// after the children are drawn.
	dc->GetTransformInfo(oldOrigin, oldTrans);
	SetupTransforms(x, y);
	if (cstNoClipBackground) {
		dc->clippingEnabled = false;
		DrawBackground(drawRect);
		dc->clippingEnabled = true;
	} else {
		DrawBackground(drawRect);
	}
	DrawBorderAndCaption(drawRect);
	// The pop further down tests the same flag; both must agree, with no return between them, or
	// the clip stack loses its balance.
	if (!(flags & WIN_NOCLIP)) {
		dc->PushClipRect(clientRect);
	}
	if (skip < 5) {
		Draw(time, x, y);
	}
	if (gui_debug.GetInteger()) {
		DebugDraw(time, x, y);
	}
	// Children are placed relative to the client corner, moved by offsetX and offsetY, which
	// shifts the content without moving the window.
	const float childX = clientRect.x + offsetX, childY = clientRect.y + offsetY;
	for (int i = 0; i < drawWindows.Num(); i++) {
		if (drawWindows[i].window) {
			drawWindows[i].window->Redraw(childX, childY);
		} else {
			drawWindows[i].simple->Redraw(childX, childY);
		}
	}
	dc->SetTransformInfo(oldOrigin, oldTrans);
	if (!(flags & WIN_NOCLIP)) {
		dc->PopClipRect();
	}

	// A menu shows its cursor regardless of activity, any other GUI only while it is active. It is
	// drawn after the tree so that it lies on top.
	const bool desktopCursor =
		IsDesktop() && !(flags & WIN_NOCURSOR) && !hideCursor && ((flags & WIN_MENUGUI) || gui->IsActive());
	if (gui_edit.GetBool() || desktopCursor) {
		// The cursor follows screen coordinates, so no rotation or shear may act on it.
		dc->SetTransformInfo(vec3_origin, mat3_identity);
		gui->DrawCursor();
	}
	if (gui_debug.GetBool() && IsDesktop()) {
		dc->clippingEnabled = false;
		dc->DrawText(va("x: %1.f y: %1.f", gui->CursorX(), gui->CursorY()), 0.25f, 0, kaDeviceContext::colorWhite,
			kaRectangle(0.0f, 0.0f, 100.0f, 20.0f), false);
		dc->DrawText(gui->Name(), 0.25f, 0, kaDeviceContext::colorWhite, kaRectangle(0.0f, 20.0f, 300.0f, 20.0f),
			false);
		dc->clippingEnabled = true;
	}
	if (fixup) {
		dc->SetMenuScaleFix(false);
	}
	// Back to unshifted rectangles: Contains relies on drawRect lacking the offset that actualX
	// and actualY include.
	drawRect.Offset(-x, -y);
	clientRect.Offset(-x, -y);
	textRect.Offset(-x, -y);
}
