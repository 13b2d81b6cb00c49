// kaSliderWindow: a track with a thumb that edits one number between two
// bounds. A slider stands alone on a GUI state key and a console variable
// named by its "cvar", or serves another window as its scroll bar (its
// buddy), in which case it only reports its value to that window.
#pragma once

#include "ui/Window.h"

class kaCVar;

class kaSliderWindow : public kaWindow {
public:
	kaSliderWindow(kaDeviceContext *dc, kaUserInterfaceLocal *gui);
	explicit kaSliderWindow(kaUserInterfaceLocal *gui);

	int Allocated() override { return kaWindow::Allocated(); }
	kaWinVar *GetWinVarByName(const char *name, bool winLookup = false, drawWin_t **owner = nullptr) override;
	// Arrows and the right button step the value, the left button takes the
	// mouse and jumps the value to the cursor; always the empty text.
	const char *HandleEvent(const sysEvent_t *event, bool *updateVisuals) override;
	void PostParse() override;
	void Activate(bool activate, kaStr &act) override;
	void Draw(int time, float x, float y) override;
	void DrawBackground(const kaRectangle &drawRect) override;
	// While the slider holds the mouse, the cursor along the track sets the value.
	const char *RouteMouseCoords(float xd, float yd) override;
	void SetBuddy(kaWindow *buddy) override { this->buddy = buddy; }
	// "cvar read <group>" and "cvar write <group>" exchange the value with
	// the console variable; other named events are not the slider's.
	void RunNamedEvent(const char *eventName) override;
	bool ParseInternalVar(const char *name, kaParser *src) override;

	// Sets up scroller as the scroll bar of owner, along the right edge of its
	// client area (the bottom edge when horizontal), as its last child with
	// owner as its buddy; the thickness of the bar's image is the answer. A
	// bar that a block parsed into the owner again released with the other
	// children is made anew (inserted tells whether it became a child).
	static float AttachScrollBar(kaWindow *owner, kaSliderWindow *&scroller, bool &inserted, bool horizontal);
	// A slider made in code, as a scroll bar.
	void InitWithDefaults(const char *name, const kaRectangle &rect, const kaVec4 &foreColor,
		const kaVec4 &matColor, const char *background, const char *thumbShader, bool vertical, bool scrollbar);
	void SetRange(float low, float high, float step);
	float GetLow() const { return low; }
	float GetHigh() const { return high; }
	void SetValue(float val);
	float GetValue() const { return value; }
	kaWindow *GetBuddy() const { return buddy; }
	const kaRectangle &ThumbRect() const { return thumbRect; }
	// With read, the console variable's value goes into the state key; without,
	// the state key's value goes into the value and the console variable. Only
	// for a slider of its own with a console variable, and live or forced.
	void UpdateCvar(bool read, bool force);

private:
	void CommonInit();
	// Tells the buddy, or writes the state key and the console variable.
	void ValueChanged();

	kaWinFloat value;
	float low, high;
	float thumbWidth, thumbHeight;
	float stepSize;
	kaRectangle thumbRect;
	const kaMaterial *thumbMaterial;
	bool vertical, verticalFlip, scrollbar;
	kaWindow *buddy;
	kaStr thumbShader;
	kaWinStr cvarStr;
	kaCVar *cvar;
	kaWinBool liveUpdate;
	kaWinStr cvarGroup;
};
