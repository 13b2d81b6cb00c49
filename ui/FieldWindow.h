// kaFieldWindow: one line of text with a cursor whose position lives in a GUI
// state key that a script or the game writes, such as a terminal's input line.
// A text wider than the window drops characters from its start so that the
// end stays visible.
#pragma once

#include "ui/Window.h"

class kaFieldWindow : public kaWindow {
public:
	kaFieldWindow(kaDeviceContext *dc, kaUserInterfaceLocal *gui);
	explicit kaFieldWindow(kaUserInterfaceLocal *gui);

	void Draw(int time, float x, float y) override;
	bool ParseInternalVar(const char *name, kaParser *src) override;

	int PaintOffset() const { return fieldPaintOffset; }

private:
	void CommonInit();
	void CalcPaintOffset(int len);

	int fieldCursorPos;
	int layoutTextLength;
	int layoutCursorPos;
	int fieldPaintOffset;
	bool showCursor;
	kaStr cursorVar;
};
