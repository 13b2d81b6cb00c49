// The field window: the characters cut from the start of a text too wide for
// the window, and the text drawn with the cursor from the GUI state.
#include "ui/FieldWindow.h"

#include "kalib/Parser.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"

kaFieldWindow::kaFieldWindow(kaDeviceContext *d, kaUserInterfaceLocal *g) : kaWindow(d, g) {
	CommonInit();
}

kaFieldWindow::kaFieldWindow(kaUserInterfaceLocal *g) : kaWindow(g) {
	CommonInit();
}

void kaFieldWindow::CommonInit() {
	fieldCursorPos = 0;
	layoutTextLength = 0;
	layoutCursorPos = 0;
	fieldPaintOffset = 0;
	showCursor = false;
}

bool kaFieldWindow::ParseInternalVar(const char *varName, kaParser *src) {
	if (!kaStr::Icmp(varName, "cursorvar")) {
		ParseString(src, cursorVar);
		return true;
	}
	if (!kaStr::Icmp(varName, "showcursor")) {
		showCursor = src->ParseBool();
		return true;
	}
	return kaWindow::ParseInternalVar(varName, src);
}

// As many characters are cut from the start as had to be taken off the end
// to make the text fit.
void kaFieldWindow::CalcPaintOffset(int len) {
	layoutCursorPos = fieldCursorPos;
	layoutTextLength = len;
	fieldPaintOffset = 0;
	int tw = dc->TextWidth(text, textScale, -1);
	if (float(tw) <= textRect.w || len <= 0) {
		return;
	}
	for (int n = len;; n--) {
		tw = dc->TextWidth(text, textScale, n - 1);
		fieldPaintOffset++;
		if (n < 2 || float(tw) <= textRect.w) {
			break;
		}
	}
}

void kaFieldWindow::Draw(int, float, float) {
	text.Update();
	const int len = text.Length();
	fieldCursorPos = WinVar_Int(gui->State().GetString(cursorVar, "0"));
	if (len != layoutTextLength || fieldCursorPos != layoutCursorPos) {
		CalcPaintOffset(len);
	}
	if (fieldPaintOffset >= len) {
		fieldPaintOffset = 0;
	}
	if (fieldCursorPos > len) {
		fieldCursorPos = len;
	}
	const bool cursorShown = showCursor || (flags & WIN_FOCUS);
	dc->DrawText(text.c_str() + fieldPaintOffset, textScale, 0, foreColor, textRect, false,
		cursorShown ? fieldCursorPos - fieldPaintOffset : -1);
}
