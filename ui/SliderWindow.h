// kaSliderWindow: a track with a thumb that edits one number between two
// bounds, standing alone on a console variable or serving another window as
// its scroll bar. What is here is the slider's state, its GUI-file keywords
// and the set-up a window that uses one as a scroll bar calls; its drawing
// and input come with the slider's own turn.
#pragma once

#include "ui/Window.h"

class kaCVar;

class kaSliderWindow : public kaWindow {
public:
	kaSliderWindow(kaDeviceContext *dc, kaUserInterfaceLocal *gui);
	explicit kaSliderWindow(kaUserInterfaceLocal *gui);

	kaWinVar *GetWinVarByName(const char *name, bool winLookup = false, drawWin_t **owner = nullptr) override;
	bool ParseInternalVar(const char *name, kaParser *src) override;
	void SetBuddy(kaWindow *buddy) override { this->buddy = buddy; }

	// A slider made in code, as a scroll bar.
	void InitWithDefaults(const char *name, const kaRectangle &rect, const kaVec4 &foreColor,
		const kaVec4 &matColor, const char *background, const char *thumbShader, bool vertical, bool scrollbar);
	void SetRange(float low, float high, float step);
	float GetLow() const { return low; }
	float GetHigh() const { return high; }
	void SetValue(float val);
	float GetValue() const { return value; }
	kaWindow *GetBuddy() const { return buddy; }

private:
	void CommonInit();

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
