// kaEditWindow: the GUI's text entry: a single-line field that scrolls
// sideways, or with word wrap a multi-line box with a vertical scroll bar. It
// edits the window's "text", can mirror a console variable (live or on a
// grouped "cvar write"), accepts only digits in numeric mode, shows stars in
// password mode, and can be a read-only viewer of a file.
#pragma once

#include "ui/Window.h"

class kaCVar;
class kaSliderWindow;

class kaEditWindow : public kaWindow {
public:
	kaEditWindow(kaDeviceContext *dc, kaUserInterfaceLocal *gui);
	explicit kaEditWindow(kaUserInterfaceLocal *gui);
	~kaEditWindow() override;

	int Allocated() override { return kaWindow::Allocated(); }
	kaWinVar *GetWinVarByName(const char *name, bool winLookup = false, drawWin_t **owner = nullptr) override;
	const char *HandleEvent(const sysEvent_t *event, bool *updateVisuals) override;
	void PostParse() override;
	void Activate(bool activate, kaStr &act) override;
	void GainFocus() override;
	void Draw(int time, float x, float y) override;
	void HandleBuddyUpdate(kaWindow *buddy) override { (void)buddy; }
	void RunNamedEvent(const char *eventName) override;
	bool ParseInternalVar(const char *name, kaParser *src) override;

	// The longest text a keystroke may leave in the shared editing buffer.
	static const int MAX_EDITFIELD = 4096;

	int CursorPos() const { return cursorPos; }
	int PaintOffset() const { return paintOffset; }
	int MaxChars() const { return maxChars; }
	const kaList<int> &LineBreaks() const { return lineBreaks; }
	kaSliderWindow *Scroller() const { return scroller; }

private:
	void CommonInit();
	void InitCvar();
	void InitScroller(bool horizontal);
	void UpdateCvar(bool read, bool force = false);
	void EnsureCursorVisible();
	const char *KeyEvent(int key, bool press, bool *updateVisuals, int len, char *buffer, const char *result);
	const char *CharEvent(int key, bool *updateVisuals, int len, char *buffer, const char *result, bool second);
	void SetTextFromBuffer(const char *buffer);

	int maxChars;
	int paintOffset;
	int cursorPos;
	int cursorLine;
	int cvarMax;
	bool wrap;
	bool readOnly;
	bool numeric;
	kaStr sourceFile;
	kaSliderWindow *scroller;
	bool scrollerInserted;  // the scroll bar is one of the children
	kaList<int> lineBreaks;
	float scrollerWidth;  // a wrapped text is laid out that much narrower
	int lastTextLength;   // the text length seen by the previous draw
	bool forceScroll;
	kaWinBool passwordVar;
	kaWinStr cvarVar;
	kaCVar *linkedCvar;
	kaWinBool liveUpdateVar;
	kaWinStr cvarGroupVar;
};
