// The edit window: set-up after parsing (source file, console variable,
// scroll bar), keeping the cursor visible, drawing, and the keys that edit
// the text in the shared editing buffer.
#include "ui/EditWindow.h"

#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/KeyInput.h"
#include "kalib/Color.h"
#include "kalib/Parser.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "renderer/material/Material.h"
#include "ui/DeviceContext.h"
#include "ui/SliderWindow.h"
#include "ui/UserInterfaceLocal.h"

// Lets the user edit a text that can be tied to a console variable. HandleEvent copies the text
// into a static buffer, CharEvent or KeyEvent changes that copy, and SetTextFromBuffer stores it,
// updates the variable and runs the action script. EnsureCursorVisible turns the cursor position
// into scrolling: it fills lineBreaks and moves the scroll bar when wrapping, and sets paintOffset
// otherwise. Draw and the arrow keys rely on those results, so it has to run after the text or the
// cursor changes.
kaEditWindow::kaEditWindow(kaDeviceContext *d, kaUserInterfaceLocal *g) : kaWindow(d, g) {
	CommonInit();
}

kaEditWindow::kaEditWindow(kaUserInterfaceLocal *g) : kaWindow(g) {
	CommonInit();
}

kaEditWindow::~kaEditWindow() {
	if (children.FindIndex(scroller) < 0 && !scrollerInserted) {
		delete scroller;  // never became a child, so the children do not release it
	}
}

void kaEditWindow::CommonInit() {
	maxChars = 128;
	numeric = false;
	paintOffset = 0;
	cursorPos = 0;
	cursorLine = 0;
	cvarMax = 0;
	wrap = false;
	sourceFile = "";
	scroller = nullptr;
	scrollerInserted = false;
	scrollerWidth = 0.0f;
	lastTextLength = 0;
	forceScroll = false;
	passwordVar = false;
	linkedCvar = nullptr;
	liveUpdateVar = true;
	readOnly = false;
	// Created here and not on demand, because EnsureCursorVisible and Draw use the scroll bar
	// without a null test, even in fields that do not wrap.
	scroller = new kaSliderWindow(dc, gui);
}

bool kaEditWindow::ParseInternalVar(const char *varName, kaParser *src) {
	if (!kaStr::Icmp(varName, "maxchars")) {
		maxChars = src->ParseInt();
		return true;
	}
	struct BoolKeyword {
		const char *name;
		bool kaEditWindow::*field;
	};
	static const BoolKeyword bools[] = {
		{"numeric", &kaEditWindow::numeric}, {"wrap", &kaEditWindow::wrap}, {"readonly", &kaEditWindow::readOnly},
		{"forceScroll", &kaEditWindow::forceScroll},
	};
	for (const BoolKeyword &k : bools) {
		if (!kaStr::Icmp(varName, k.name)) {
			this->*k.field = src->ParseBool();
			return true;
		}
	}
	if (!kaStr::Icmp(varName, "source")) {
		ParseString(src, sourceFile);
		return true;
	}
	// The password flag is a window variable that scripts can reach by name, not a plain bool, so
	// it cannot go through the table above.
	if (!kaStr::Icmp(varName, "password")) {
		passwordVar = src->ParseBool();
		return true;
	}
	if (!kaStr::Icmp(varName, "cvarMax")) {
		cvarMax = src->ParseInt();
		return true;
	}
	return kaWindow::ParseInternalVar(varName, src);
}

kaWinVar *kaEditWindow::GetWinVarByName(const char *varName, bool fixup, drawWin_t **owner) {
	if (!kaStr::Icmp(varName, "cvar")) return &cvarVar;
	if (!kaStr::Icmp(varName, "password")) return &passwordVar;
	if (!kaStr::Icmp(varName, "liveUpdate")) return &liveUpdateVar;
	if (!kaStr::Icmp(varName, "cvarGroup")) return &cvarGroupVar;
	return kaWindow::GetWinVarByName(varName, fixup, owner);
}

// ------------------------------------------------------------ set-up

void kaEditWindow::PostParse() {
	kaWindow::PostParse();
	// A zero would switch off the length checks in CharEvent; here it becomes a limit of 10.
	if (maxChars == 0) {
		maxChars = 10;
	}
	if (sourceFile.Length()) {
		void *buffer = nullptr;
		fileSystem->ReadFile(sourceFile, &buffer);
		text = kaStr(buffer ? static_cast<const char *>(buffer) : "");
		if (buffer) {
			fileSystem->FreeFile(buffer);
		}
	}
	InitCvar();
	// This sets scrollerWidth, which EnsureCursorVisible subtracts from the wrapping width, so it
	// comes first.
	InitScroller(false);
	EnsureCursorVisible();
	flags |= WIN_CANFOCUS;
}

void kaEditWindow::InitCvar() {
	// Without a name there is no link, and UpdateCvar then does nothing.
	linkedCvar = cvarVar.Length() ? cvarSystem->Find(cvarVar) : nullptr;
}

void kaEditWindow::InitScroller(bool horizontal) {
	scrollerWidth = kaSliderWindow::AttachScrollBar(this, scroller, scrollerInserted, horizontal);
}

void kaEditWindow::UpdateCvar(bool read, bool force) {
	// Draw reads and edits write without force, so with live updates off the variable and the text
	// meet only on activation or a group event.
	if (!linkedCvar || !(force || liveUpdateVar)) {
		return;
	}
	if (read) {
		text = kaStr(linkedCvar->GetString());
		return;
	}
	linkedCvar->SetString(text);
	// Only an upper bound, and 0 means none. With cvarMax 100, typing 250 leaves 100 in the
	// variable, and the next read brings that into the text.
	if (cvarMax && linkedCvar->GetInteger() > cvarMax) {
		linkedCvar->SetInteger(cvarMax);
	}
}

void kaEditWindow::GainFocus() {
	text.Update();
	cursorPos = text.Length();
	EnsureCursorVisible();
}

void kaEditWindow::Activate(bool activate, kaStr &act) {
	kaWindow::Activate(activate, act);
	if (activate) {
		// Forced, so that the window opens with the variable's current value even when live
		// updates are off.
		UpdateCvar(true, true);
		EnsureCursorVisible();
	}
}

void kaEditWindow::RunNamedEvent(const char *eventName) {
	bool read;
	if (GuiCvarGroupEvent(eventName, cvarGroupVar, read)) {
		UpdateCvar(read, true);
	}
}

// ------------------------------------------------------------ the cursor

void kaEditWindow::EnsureCursorVisible() {
	if (readOnly) {
		// Position -1 matches no character, so the drawer shows no cursor.
		cursorPos = -1;
	} else if (maxChars == 1) {
		cursorPos = 0;
	}
	if (!dc) {
		return;
	}
	// The device context keeps the font of whichever window set it last, so this window's font
	// must be set before measuring.
	SetFont();
	if (wrap) {
		lineBreaks.Clear();
		kaRectangle rect = textRect;
		rect.w -= scrollerWidth;
		// Nothing is drawn here; the call only collects the offset at which each line starts.
		dc->DrawText(text, textScale, textAlign, colorWhite, rect, true, (flags & WIN_FOCUS) ? cursorPos : -1, true,
			&lineBreaks);
		// The 5 is the gap the paragraph drawer leaves between lines: a height of 150 with
		// characters 10 high shows 10 lines.
		const int visible = WinVar_FloatToInt(textRect.h / (GetMaxCharHeight() + 5.0f));
		if (lineBreaks.Num() < visible) {
			scroller->SetRange(0.0f, 0.0f, 1.0f);
		} else {
			// With 12 lines and 10 visible, the range is 0 to 3.
			scroller->SetRange(0.0f, float(lineBreaks.Num() - visible + 1), 1.0f);
		}
		if (forceScroll) {
			scroller->SetValue(float(lineBreaks.Num() - visible));
			return;
		}
		if (readOnly) {
			return;
		}
		cursorLine = 0;
		for (int i = 1; i < lineBreaks.Num(); i++) {
			if (cursorPos >= lineBreaks[i]) {
				cursorLine = i;
			} else {
				break;
			}
		}
		const int topLine = WinVar_FloatToInt(scroller->GetValue());
		if (cursorLine < topLine) {
			scroller->SetValue(float(cursorLine));
		} else if (cursorLine >= topLine + visible) {
			scroller->SetValue(float(cursorLine - visible + 1));
		}
		return;
	}

	int cursorX = 0;
	if (passwordVar) {
		// Draw shows a star for each character, so the cursor is measured in stars too.
		cursorX = cursorPos * dc->CharWidth('*', textScale);
	} else {
		for (int i = 0; i < cursorPos;) {
			text.Update();
			if (i >= text.Length()) {
				break;
			}
			if (kaStr::IsColor(text.c_str() + i)) {
				i += 2;
			} else {
				cursorX += dc->CharWidth(text.c_str()[i], textScale);
				i++;
			}
		}
	}
	const int maxWidth = WinVar_FloatToInt(GetMaxCharWidth());
	// The offset should lie between right and left, which keeps the cursor one widest character
	// inside both edges. With width 100, maxWidth 10 and cursorX 150, left is 140 and right 60, so
	// offset 0 becomes 60. Moving back to cursorX 60 makes left 50; the offset drops to -10 and is
	// then raised to 0.
	const int left = cursorX - maxWidth;
	const int right = WinVar_FloatToInt(float(cursorX) - textRect.w + float(maxWidth));
	if (paintOffset > left) {
		// jumps six characters back when the cursor passes the left edge
		paintOffset = left - maxWidth * 6;
	}
	if (paintOffset < right) {
		paintOffset = right;
	}
	if (paintOffset < 0) {
		paintOffset = 0;
	}
	scroller->SetRange(0.0f, 0.0f, 1.0f);
}

void kaEditWindow::Draw(int, float, float) {
	kaVec4 color = foreColor;
	// Runs on each draw and replaces the text when live updates are on. Typed text survives
	// because SetTextFromBuffer has already written it to the variable.
	UpdateCvar(true);
	text.Update();
	const int len = text.Length();
	// Only a change of length is noticed. This also brings the cursor back into view after a
	// deletion, since the deleting keys do not call EnsureCursorVisible themselves.
	if (len != lastTextLength) {
		scroller->SetValue(0.0f);
		EnsureCursorVisible();
		lastTextLength = len;
	}
	kaStr stars;
	const char *shown = text;
	if (passwordVar) {
		stars.Fill('*', len);
		shown = stars;
	}
	if (cursorPos > len) {
		cursorPos = len;
	}
	kaRectangle rect = textRect;
	// Moves the left edge out and widens by the same amount, so the right edge stays put: x 10 and
	// width 100 with offset 60 become -50 and 160.
	rect.x -= float(paintOffset);
	rect.w += float(paintOffset);
	if (wrap && scroller->GetHigh() > 0.0f) {
		const float lineHeight = GetMaxCharHeight() + 5.0f;
		rect.y -= scroller->GetValue() * lineHeight;
		rect.w -= scrollerWidth;
		// The paragraph drawer stops at the bottom of its rectangle, so the height must cover all
		// lines, including those scrolled off the top.
		rect.h = float(lineBreaks.Num() + 1) * lineHeight;
	}
	if (hover && !noEvents && Contains(gui->CursorX(), gui->CursorY())) {
		color = hoverColor;
	} else {
		hover = false;
	}
	if (flags & WIN_FOCUS) {
		color = hoverColor;
	}
	dc->DrawText(shown, textScale, 0, color, rect, wrap, (flags & WIN_FOCUS) ? cursorPos : -1);
}

// ------------------------------------------------------------ editing

void kaEditWindow::SetTextFromBuffer(const char *buffer) {
	text = kaStr(buffer);
	// The variable is written before the script runs, so with live updates on the script finds the
	// new value there.
	UpdateCvar(false);
	RunScript(ON_ACTION);
}

const char *kaEditWindow::HandleEvent(const sysEvent_t *event, bool *updateVisuals) {
	static char buffer[MAX_EDITFIELD];
	const char *ret = "";
	if (wrap) {
		// the base handling routes mouse input to the scroll bar child
		ret = kaWindow::HandleEvent(event, updateVisuals);
		if (ret && *ret) {
			return ret;
		}
	}
	if (event->evType != SE_CHAR && event->evType != SE_KEY) {
		return ret;
	}
	// the buffer holds the text as its key has it now, so that its length
	// and the editing positions below agree
	text.Update();
	kaStr::Copynz(buffer, text, sizeof(buffer));
	const int len = int(strlen(buffer));
	if (event->evType == SE_CHAR) {
		return CharEvent(event->evValue, updateVisuals, len, buffer, ret, event->evValue2 != 0);
	}
	return KeyEvent(event->evValue, event->evValue2 != 0, updateVisuals, len, buffer, ret);
}

const char *kaEditWindow::CharEvent(int key, bool *updateVisuals, int len, char *buffer, const char *result,
	bool second) {
	// The key that opens the console is not typed into the field.
	if (key == sys->GetConsoleKey(kaKeyInput::IsDown(K_SHIFT))) {
		return "";
	}
	if (updateVisuals) {
		*updateVisuals = true;
	}
	if (maxChars && len > maxChars) {
		len = maxChars;
	}
	if (key == K_ESCAPE) {
		RunScript(ON_ESC);
		return cmd;
	}
	// In a wrapped field, Enter without this flag goes on to be inserted as a character below.
	if ((key == K_ENTER || key == K_KP_ENTER) && second) {
		RunScript(ON_ACTION);
		RunScript(ON_ENTER);
		return cmd;
	}
	if (readOnly) {
		return "";
	}
	// The first value is 8, the control code for Ctrl+H and backspace.
	if (key == 'h' - 'a' + 1 || key == K_BACKSPACE) {
		if (cursorPos > 0 && len > 0) {
			// Text longer than maxChars is shortened here: with maxChars 8 and the cursor after 12
			// characters, len is 8 and 7 characters remain.
			if (cursorPos >= len) {
				buffer[len - 1] = '\0';
				cursorPos = len - 1;
			} else {
				memmove(&buffer[cursorPos - 1], &buffer[cursorPos], size_t(len + 1 - cursorPos));
				cursorPos--;
			}
			SetTextFromBuffer(buffer);
		}
		return "";
	}
	const bool printable = (key >= 32 && key <= 126) || (key >= 161 && key <= 255);
	if (!printable && !(wrap && (key == K_ENTER || key == K_KP_ENTER))) {
		return result;
	}
	if (numeric && !((key >= '0' && key <= '9') || key == '.')) {
		return result;
	}
	// The cursor can be -1 or beyond a text that has become shorter, and pos is used as a buffer
	// index.
	const int pos = cursorPos > len ? len : cursorPos < 0 ? 0 : cursorPos;
	if (dc && dc->overstrike) {
		// the buffer's last byte is its terminator, whatever maxChars allows
		if ((maxChars && pos >= maxChars) || pos >= MAX_EDITFIELD - 1) {
			return result;
		}
		buffer[pos] = char(key);
		// Overwriting at the end lengthens the text, so the terminator has to move along.
		if (pos == len) {
			buffer[pos + 1] = '\0';
		}
	} else {
		if (len >= MAX_EDITFIELD - 1 || (maxChars && len >= maxChars)) {
			return result;
		}
		// The count includes the terminator: inserting X at position 1 of "abc" moves "bc" and its
		// zero byte, giving "aXbc".
		memmove(&buffer[pos + 1], &buffer[pos], size_t(len + 1 - pos));
		buffer[pos] = char(key);
	}
	SetTextFromBuffer(buffer);
	// Here len is still the length before the key, so len + 1 is the furthest position the cursor
	// may reach.
	if (cursorPos < len + 1) {
		cursorPos++;
	}
	EnsureCursorVisible();
	return result;
}

const char *kaEditWindow::KeyEvent(int key, bool press, bool *updateVisuals, int len, char *buffer,
	const char *result) {
	if (!press) {
		if (key == K_ENTER || key == K_KP_ENTER) {
			RunScript(ON_ENTERRELEASE);
			return cmd;
		}
		RunScript(ON_ACTIONRELEASE);
		return result;
	}
	if (updateVisuals) {
		*updateVisuals = true;
	}
	// a cursor past the buffer's text stands at its end
	if (cursorPos > len) {
		cursorPos = len;
	}
	const bool ctrl = kaKeyInput::IsDown(K_CTRL);
	// Line starts exist only for wrapped text. Without them the up and down arrows leave the
	// cursor alone, and Home and End act on the whole text.
	const bool hasLine = cursorLine >= 0 && cursorLine < lineBreaks.Num();
	bool moved = false;
	switch (key) {
	case K_UPARROW:
		// Ctrl scrolls without setting moved, since EnsureCursorVisible would scroll straight back
		// to the cursor.
		if (ctrl) {
			scroller->SetValue(scroller->GetValue() - 1.0f);
		} else if (hasLine && cursorLine >= 1) {
			// Keeps the column: with starts 0 and 6, cursor 8 goes to 8 - 6 + 0 = 2.
			cursorPos = cursorPos - lineBreaks[cursorLine] + lineBreaks[cursorLine - 1];
			moved = true;
		}
		break;
	case K_DOWNARROW:
		if (ctrl) {
			scroller->SetValue(scroller->GetValue() + 1.0f);
		} else if (hasLine && cursorLine + 1 < lineBreaks.Num()) {
			cursorPos = cursorPos - lineBreaks[cursorLine] + lineBreaks[cursorLine + 1];
			moved = true;
		}
		break;
	case K_LEFTARROW:
		// Skips blanks, then the word before them: in "foo bar " the cursor goes from 8 to 4.
		if (ctrl) {
			while (cursorPos > 0 && buffer[cursorPos - 1] == ' ') cursorPos--;
			while (cursorPos > 0 && buffer[cursorPos - 1] != ' ') cursorPos--;
		} else if (cursorPos > 0) {
			cursorPos--;
		}
		moved = true;
		break;
	case K_RIGHTARROW:
		// Skips the rest of the word and then the blanks after it, from 0 to 4 in "foo bar". The
		// test against 0 guards the -1 of a read-only field.
		if (ctrl) {
			while (cursorPos >= 0 && cursorPos < len && buffer[cursorPos] != ' ') cursorPos++;
			while (cursorPos >= 0 && cursorPos < len && buffer[cursorPos] == ' ') cursorPos++;
		} else if (cursorPos < len) {
			cursorPos++;
		}
		moved = true;
		break;
	case K_HOME:
		cursorPos = ctrl || !hasLine ? 0 : lineBreaks[cursorLine];
		moved = true;
		break;
	case K_END:
		if (!ctrl && hasLine && cursorLine + 1 < lineBreaks.Num()) {
			// One before the next line's start, which is the blank or newline that ended this
			// line.
			cursorPos = lineBreaks[cursorLine + 1] - 1;
		} else {
			cursorPos = len;
		}
		moved = true;
		break;
	case K_DEL:
		if (!readOnly && cursorPos >= 0 && cursorPos < len) {
			// The terminator moves too: deleting at 1 in "abcd" shifts "cd" and its zero byte,
			// leaving "acd".
			memmove(&buffer[cursorPos], &buffer[cursorPos + 1], size_t(len - cursorPos));
			SetTextFromBuffer(buffer);
		}
		break;
	case K_INS:
		if (!readOnly && dc) {
			// The flag lives in the device context, so it also applies to other edit windows drawn
			// through it.
			dc->overstrike = !dc->overstrike;
		}
		break;
	case K_KP_ENTER:
	case K_ENTER:
		RunScript(ON_ACTION);
		RunScript(ON_ENTER);
		return cmd;
	case K_ESCAPE:
		RunScript(ON_ESC);
		return cmd;
	default: break;
	}
	if (moved) {
		EnsureCursorVisible();
	}
	return result;
}
