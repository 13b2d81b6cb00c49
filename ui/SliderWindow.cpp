// The slider window: its keywords, the console-variable exchange, the keys
// and the drag that change the value, and the thumb drawn over its track.
#include "ui/SliderWindow.h"

#include "framework/KeyInput.h"
#include "framework/decl/DeclManager.h"
#include "kalib/Parser.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"
#include "renderer/material/Material.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"

// Turns keys and mouse drags into a number and shows it as a thumb on a track. Each input ends in
// ValueChanged, which tells the buddy window if there is one and otherwise stores the number in
// the GUI state and, through UpdateCvar, in the console variable. Draw works the other way: it
// reads the console variable, clamps the number and places thumbRect, which the right mouse button
// is later compared with. A slider with neither buddy nor console variable draws nothing.
kaSliderWindow::kaSliderWindow(kaDeviceContext *d, kaUserInterfaceLocal *g) : kaWindow(d, g) {
	CommonInit();
}

kaSliderWindow::kaSliderWindow(kaUserInterfaceLocal *g) : kaWindow(g) {
	CommonInit();
}

// A thumb size of 0 stands for not yet known; Draw asks the material again while either side is 0.
void kaSliderWindow::CommonInit() {
	value = 0.0f;
	low = 0.0f;
	high = 100.0f;
	thumbWidth = thumbHeight = 0.0f;
	stepSize = 1.0f;
	thumbMaterial = declManager->FindMaterial("_default");
	buddy = nullptr;
	cvar = nullptr;
	liveUpdate = true;
	vertical = verticalFlip = scrollbar = false;
}

kaWinVar *kaSliderWindow::GetWinVarByName(const char *varName, bool fixup, drawWin_t **owner) {
	if (!kaStr::Icmp(varName, "value")) return &value;
	if (!kaStr::Icmp(varName, "cvar")) return &cvarStr;
	if (!kaStr::Icmp(varName, "liveUpdate")) return &liveUpdate;
	if (!kaStr::Icmp(varName, "cvarGroup")) return &cvarGroup;
	return kaWindow::GetWinVarByName(varName, fixup, owner);
}

// The range, the step and the direction are plain members read once from the file, not window
// variables, so GetWinVarByName has no entry for them here.
bool kaSliderWindow::ParseInternalVar(const char *varName, kaParser *src) {
	if (!kaStr::Icmp(varName, "stepsize") || !kaStr::Icmp(varName, "step")) {
		stepSize = src->ParseFloat();
		return true;
	}
	if (!kaStr::Icmp(varName, "low")) {
		low = src->ParseFloat();
		return true;
	}
	if (!kaStr::Icmp(varName, "high")) {
		high = src->ParseFloat();
		return true;
	}
	if (!kaStr::Icmp(varName, "vertical")) {
		vertical = src->ParseBool();
		return true;
	}
	if (!kaStr::Icmp(varName, "verticalflip")) {
		verticalFlip = src->ParseBool();
		return true;
	}
	if (!kaStr::Icmp(varName, "scrollbar")) {
		scrollbar = src->ParseBool();
		return true;
	}
	if (!kaStr::Icmp(varName, "thumbshader")) {
		ParseString(src, thumbShader);
		// The pointer is not kept here; PostParse looks the name up again and stores it.
		declManager->FindMaterial(thumbShader);
		return true;
	}
	return kaWindow::ParseInternalVar(varName, src);
}

// Sets up a slider made in code instead of parsed from a file. It leaves range, value and buddy to
// the caller and, unlike PostParse, does not make the window focusable.
void kaSliderWindow::InitWithDefaults(const char *sliderName, const kaRectangle &r, const kaVec4 &fore,
	const kaVec4 &mat, const char *background, const char *thumb, bool isVertical, bool isScrollbar) {
	SetInitialState(sliderName);
	rect = r;
	foreColor = fore;
	matColor = mat;
	thumbMaterial = GuiFindMaterial(thumb);
	thumbWidth = thumbMaterial ? float(thumbMaterial->GetImageWidth()) : 0.0f;
	thumbHeight = thumbMaterial ? float(thumbMaterial->GetImageHeight()) : 0.0f;
	backgroundMaterial = GuiFindMaterial(background);
	vertical = isVertical;
	scrollbar = isScrollbar;
	flags |= WIN_CAPTUREONCLICK;
}

float kaSliderWindow::AttachScrollBar(kaWindow *owner, kaSliderWindow *&scroller, bool &inserted, bool horizontal) {
	// A scroller once inserted but no longer among the owner's children is taken as gone: the old
	// pointer is replaced without being used or deleted. Before the first insertion the caller
	// must pass an existing slider.
	if (inserted && owner->children.FindIndex(scroller) < 0) {
		scroller = new kaSliderWindow(owner->GetDC(), owner->GetGui());
		inserted = false;
	}
	const char *thumbImage = "guis/assets/scrollbar_thumb.tga";
	const char *barImage = horizontal ? "guis/assets/scrollbarh.tga" : "guis/assets/scrollbarv.tga";
	const kaMaterial *mat = GuiFindMaterial(barImage);
	const kaRectangle &client = owner->clientRect;
	float thickness;
	kaRectangle scrollRect;
	if (horizontal) {
		thickness = mat ? float(mat->GetImageHeight()) : 0.0f;
		// Lies along the bottom edge: a client area of 200 by 100 with a bar image 16 high gives
		// (0, 84, 200, 16). Without an image the thickness is 0.
		scrollRect = kaRectangle(0, client.h - thickness, client.w, thickness);
	} else {
		thickness = mat ? float(mat->GetImageWidth()) : 0.0f;
		scrollRect = kaRectangle(client.w - thickness, 0, thickness, client.h);
	}
	scroller->InitWithDefaults(horizontal ? "_scrollerWinH" : "_scrollerWinV", scrollRect, owner->foreColor,
		owner->matColor, barImage, thumbImage, !horizontal, true);
	if (owner->children.FindIndex(scroller) < 0) {
		owner->InsertChild(scroller, nullptr);
		inserted = true;
	}
	// With the buddy set, changes go to the owner and no console variable is consulted.
	scroller->SetBuddy(owner);
	return thickness;
}

// Does not touch the value; one outside the new range is clamped by the next Draw.
void kaSliderWindow::SetRange(float l, float h, float step) {
	low = l;
	high = h;
	stepSize = step;
}

// Tells neither buddy nor console variable, so a buddy can call it without getting an update back.
void kaSliderWindow::SetValue(float val) {
	value = val;
}

// ------------------------------------------------------------ the console variable

void kaSliderWindow::PostParse() {
	kaWindow::PostParse();
	// Replaces a value given in the file; the current one comes from the console variable or from
	// SetValue.
	value = 0.0f;
	thumbMaterial = GuiFindMaterial(thumbShader);
	thumbWidth = thumbMaterial ? float(thumbMaterial->GetImageWidth()) : 0.0f;
	thumbHeight = thumbMaterial ? float(thumbMaterial->GetImageHeight()) : 0.0f;
	flags |= WIN_CAPTUREONCLICK | WIN_CANFOCUS;
	if (cvarStr.Length()) {
		cvar = cvarSystem->Find(cvarStr);
		return;
	}
	cvar = nullptr;
	// A slider with a buddy works without a console variable, so only the others are reported.
	if (!buddy) {
		common->Warning("kaSliderWindow::InitCvar: gui '%s' window '%s' has an empty cvar string",
			gui ? gui->Name() : "", name.c_str());
	}
}

void kaSliderWindow::UpdateCvar(bool read, bool force) {
	if (buddy || !cvar || !(force || liveUpdate)) {
		return;
	}
	// Overwrites the member even when writing, so a new value must already be in the GUI state or
	// it is lost.
	value = cvar->GetFloat();
	const float stored = gui->State().GetFloat(cvarStr, "0");
	if (stored == float(value)) {
		return;
	}
	if (read) {
		gui->SetStateFloat(cvarStr, value);
	} else {
		value = stored;
		cvar->SetFloat(stored);
	}
}

void kaSliderWindow::ValueChanged() {
	if (buddy) {
		buddy->HandleBuddyUpdate(this);
		return;
	}
	// Has to come before UpdateCvar, which takes the new value from the state. With liveUpdate off
	// only the state changes, and the console variable waits for a forced write from
	// RunNamedEvent.
	gui->SetStateFloat(cvarStr, value);
	UpdateCvar(false, false);
}

void kaSliderWindow::Activate(bool activate, kaStr &act) {
	kaWindow::Activate(activate, act);
	if (activate) {
		// Forced, so the slider opens with the current setting even when liveUpdate is off.
		UpdateCvar(true, true);
	}
}

void kaSliderWindow::RunNamedEvent(const char *eventName) {
	bool read;
	if (GuiCvarGroupEvent(eventName, cvarGroup, read)) {
		UpdateCvar(read, true);
	}
}

// ------------------------------------------------------------ input

const char *kaSliderWindow::HandleEvent(const sysEvent_t *event, bool *) {
	if (event->evType != SE_KEY || !event->evValue2) {
		return "";
	}
	const int key = event->evValue;
	if (key == K_MOUSE1) {
		// Capture comes first because RouteMouseCoords ignores the mouse without it. The call then
		// moves the value to the clicked spot at once, before any drag.
		SetCapture(this);
		RouteMouseCoords(0.0f, 0.0f);
		return "";
	}
	if (key == K_RIGHTARROW || key == K_KP_RIGHTARROW) {
		value = value + stepSize;
	} else if (key == K_LEFTARROW || key == K_KP_LEFTARROW) {
		value = value - stepSize;
	} else if (key == K_MOUSE2) {
		// Compares with the top edge of the thumb as last drawn, and on the vertical axis for
		// horizontal sliders too.
		const float cy = gui->CursorY();
		if (cy > thumbRect.y) {
			value = value + stepSize;
		} else if (cy < thumbRect.y) {
			value = value - stepSize;
		}
	}
	// Reached by every other pressed key, including those that left the value alone. The value is
	// not clamped yet.
	ValueChanged();
	return "";
}

// Where the cursor lies along a track of that start and length: t in 0..1
// inside, -1 before the start and 2 past the end.
static float TrackPosition(float cursor, float start, float length) {
	if (cursor < start) {
		return -1.0f;
	}
	if (cursor > start + length) {
		return 2.0f;
	}
	// A cursor at 150 on a track from 100 with length 200 gives 0.25. The test avoids dividing by
	// 0 when the thumb fills the whole track.
	return length > 0.0f ? (cursor - start) / length : 0.0f;
}

const char *kaSliderWindow::RouteMouseCoords(float, float) {
	if (!(flags & WIN_CAPTURE)) {
		return "";
	}
	kaVec2 scale(1.0f, 1.0f), offset(0.0f, 0.0f);
	// Without usable anchoring both are set back to neutral, whatever the call left in them.
	if (cstAnchor == -1 || !kaDeviceContext::CstGetParams(cstAnchor, cstAnchorTo, cstAnchorFactor, scale, offset)) {
		scale.Set(1.0f, 1.0f);
		offset.Set(0.0f, 0.0f);
	}
	if (vertical) {
		// The track runs between the thumb's centre positions, so the centre follows the cursor.
		// With top 100, height 200, thumb 20 and no scaling it starts at 110 and is 180 long; a
		// cursor at 200 gives t = 0.5, or 50 in a range of 0 to 100.
		const float y0 = offset.y + (actualY + thumbHeight * 0.5f) * scale.y;
		const float length = (drawRect.h - thumbHeight) * scale.y;
		const float t = TrackPosition(gui->CursorY(), y0, length);
		if (t < 0.0f) {
			// Past either end the value takes the exact limit instead of a computed one. With
			// verticalFlip the high end is at the top.
			value = verticalFlip ? high : low;
		} else if (t > 1.0f) {
			value = verticalFlip ? low : high;
		} else {
			value = low + (high - low) * (verticalFlip ? 1.0f - t : t);
		}
	} else {
		const float x0 = offset.x + (actualX + thumbWidth * 0.5f) * scale.x;
		const float length = (drawRect.w - thumbWidth) * scale.x;
		const float t = TrackPosition(gui->CursorX(), x0, length);
		if (t < 0.0f) {
			value = low;
		} else if (t > 1.0f) {
			value = high;
		} else {
			value = low + t * (high - low);
		}
	}
	ValueChanged();
	return "";
}

// ------------------------------------------------------------ drawing

void kaSliderWindow::Draw(int, float, float) {
	if (!buddy && !cvar) {
		return;
	}
	if ((thumbWidth == 0.0f || thumbHeight == 0.0f) && thumbMaterial) {
		thumbWidth = float(thumbMaterial->GetImageWidth());
		thumbHeight = float(thumbMaterial->GetImageHeight());
	}
	// Picks up changes made to the console variable elsewhere, before the clamping below.
	UpdateCvar(true, false);
	// an empty range draws nothing and leaves the value as it is
	if (high - low <= 0.0f) {
		return;
	}
	if (value > high) {
		value = high;
	} else if (value < low) {
		value = low;
	}
	const float t = (value - low) / (high - low);
	const kaRectangle &r = drawRect;
	if (vertical) {
		// The reverse of the mapping in RouteMouseCoords. For top 100, height 200 and thumb 20, t
		// = 0.25 puts the thumb at 145, or at 235 when flipped.
		thumbRect = kaRectangle(r.x, r.y + (verticalFlip ? 1.0f - t : t) * (r.h - thumbHeight), thumbWidth,
			thumbHeight);
	} else {
		thumbRect = kaRectangle(r.x + t * (r.w - thumbWidth), r.y, thumbWidth, thumbHeight);
	}
	kaVec4 color = foreColor;
	// The hover flag alone is not enough: if the cursor has left or events are off, it is cleared
	// here.
	if (hover && !noEvents && Contains(gui->CursorX(), gui->CursorY())) {
		color = hoverColor;
	} else {
		hover = false;
	}
	// A captured thumb stays highlighted even when the drag leaves the window.
	if (flags & WIN_CAPTURE) {
		color = hoverColor;
		hover = true;
	}
	dc->DrawMaterial(thumbRect.x, thumbRect.y, thumbRect.w, thumbRect.h, thumbMaterial, color);
	if (flags & WIN_FOCUS) {
		dc->DrawRect(thumbRect.x + 1.0f, thumbRect.y + 1.0f, thumbRect.w - 2.0f, thumbRect.h - 2.0f, 1.0f, color);
	}
}

void kaSliderWindow::DrawBackground(const kaRectangle &r) {
	if ((!buddy && !cvar) || high - low <= 0.0f) {
		return;
	}
	kaRectangle track = r;
	// Cuts half a thumb off each end, so the track stops where the thumb's centre does: height 200
	// with a thumb of 20 leaves 180. A scroll bar keeps the full rectangle.
	if (!scrollbar) {
		if (vertical) {
			track.y += thumbHeight * 0.5f;
			track.h -= thumbHeight;
		} else {
			track.x += thumbWidth * 0.5f;
			track.w -= thumbWidth;
		}
	}
	kaWindow::DrawBackground(track);
}
