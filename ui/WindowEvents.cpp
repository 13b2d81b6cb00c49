// Window events: the desktop routes keys and characters to the focused
// window, mouse buttons to the top-most window under the cursor and motion to
// the windows it enters and leaves; focus, capture and the TAB walk; the
// scripts run on activation, triggers, named events and state changes. The
// command text the scripts leave travels back up to the GUI.
#include "framework/KeyInput.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Sys.h"
#include "renderer/material/Material.h"
#include "ui/DeviceContext.h"
#include "ui/GuiScript.h"
#include "ui/SimpleWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

bool kaWindow::actionDownRun = false;
bool kaWindow::actionUpRun = false;

// ------------------------------------------------------------ scripts and commands

bool kaWindow::RunScript(int n) {
	if (n >= ON_MOUSEENTER && n < SCRIPT_COUNT) {
		return RunScriptList(scripts[n]);
	}
	return false;
}

bool kaWindow::RunScriptList(kaGuiScriptList *src) {
	if (!src) {
		return false;
	}
	src->Execute(this);
	return true;
}

void kaWindow::AddCommand(const char *command) {
	if (cmd.Length()) {
		cmd += " ; ";
	}
	cmd += command;
}

// ------------------------------------------------------------ focus and capture

kaWindow *kaWindow::SetFocus(kaWindow *w, bool) {
	if (!(w->flags & WIN_CANFOCUS)) {
		return nullptr;
	}
	kaWindow *desktop = Desktop();
	kaWindow *lastFocus = desktop->focusedChild;
	if (lastFocus) {
		lastFocus->flags &= ~WIN_FOCUS;
		lastFocus->LoseFocus();
	}
	w->flags |= WIN_FOCUS;
	w->GainFocus();
	desktop->focusedChild = w;
	return lastFocus;
}

kaWindow *kaWindow::GetFocusedChild() {
	return IsDesktop() ? focusedChild : nullptr;
}

kaWindow *kaWindow::SetCapture(kaWindow *w) {
	kaWindow *released = nullptr;
	for (int i = 0; i < children.Num(); i++) {
		if (children[i]->flags & WIN_CAPTURE) {
			released = children[i];
			released->LoseCapture();
			break;
		}
	}
	w->flags |= WIN_CAPTURE;
	w->GainCapture();
	Desktop()->captureChild = w;
	return released;
}

kaWindow *kaWindow::GetCaptureChild() {
	return IsDesktop() ? captureChild : nullptr;
}

// Only a modal window moves: it becomes the first candidate of the hit
// tests, while it keeps its place in the drawing order.
void kaWindow::BringToTop(kaWindow *w) {
	if (!w || !(w->flags & WIN_MODAL)) {
		return;
	}
	const int i = children.FindIndex(w);
	if (i >= 0) {
		children.RemoveIndex(i);
		children.Append(w);
	}
}

// ------------------------------------------------------------ hit tests

bool kaWindow::Contains(const kaRectangle &sr, float x, float y) {
	kaRectangle r = sr;
	r.x += actualX - drawRect.x;
	r.y += actualY - drawRect.y;
	kaVec2 scale, offset;
	if (cstAnchor != -1 && kaDeviceContext::CstGetParams(cstAnchor, cstAnchorTo, cstAnchorFactor, scale, offset)) {
		r = kaRectangle(offset.x + r.x * scale.x, offset.y + r.y * scale.y, r.w * scale.x, r.h * scale.y);
	}
	return r.Contains(x, y);
}

bool kaWindow::Contains(float x, float y) {
	return Contains(drawRect, x, y);
}

// ------------------------------------------------------------ state, activation, triggers

void kaWindow::AddUpdateVar(kaWinVar *var) {
	updateVars.AddUnique(var);
}

void kaWindow::UpdateWinVars() {
	for (int i = 0; i < updateVars.Num(); i++) {
		updateVars[i]->Update();
	}
}

void kaWindow::Activate(bool activate, kaStr &act) {
	UpdateWinVars();
	RunScript(activate ? ON_ACTIVATE : ON_DEACTIVATE);
	for (int i = 0; i < children.Num(); i++) {
		children[i]->Activate(activate, act);
	}
	if (act.Length()) {
		act += " ; ";
	}
}

void kaWindow::RunNamedEvent(const char *eventName) {
	for (int i = 0; i < namedEvents.Num(); i++) {
		if (namedEvents[i]->name.Icmp(eventName) == 0) {
			UpdateWinVars();
			if (expressionRegisters.Num() && ops.Num()) {
				EvalRegs(-1, true);
			}
			RunScriptList(namedEvents[i]->eventScripts);
			break;
		}
	}
	for (int i = 0; i < children.Num(); i++) {
		children[i]->RunNamedEvent(eventName);
	}
}

bool GuiCvarGroupEvent(const char *eventName, const char *group, bool &read) {
	if (!kaStr::Cmpn(eventName, "cvar read ", 10)) {
		read = true;
		return !kaStr::Cmp(eventName + 10, group);
	}
	if (!kaStr::Cmpn(eventName, "cvar write ", 11)) {
		read = false;
		return !kaStr::Cmp(eventName + 11, group);
	}
	return false;
}

void kaWindow::Trigger() {
	RunScript(ON_TRIGGER);
	for (int i = 0; i < children.Num(); i++) {
		children[i]->Trigger();
	}
	StateChanged(true);
}

void kaWindow::StateChanged(bool redraw) {
	UpdateWinVars();
	if (expressionRegisters.Num() && ops.Num()) {
		EvalRegs(-1, true);
	}
	for (int i = 0; i < drawWindows.Num(); i++) {
		if (drawWindows[i].window) {
			drawWindows[i].window->StateChanged(redraw);
		} else {
			drawWindows[i].simple->StateChanged(redraw);
		}
	}
	if (!redraw) {
		return;
	}
	if (IsDesktop()) {
		Redraw(0.0f, 0.0f);
	}
	if (backgroundMaterial && backgroundMaterial->CinematicLength()) {
		backgroundMaterial->UpdateCinematic(gui ? gui->GetTime() : 0);
	}
}

// ------------------------------------------------------------ mouse routing

// A child that may take the mouse and lies under the cursor.
static bool UnderCursor(kaWindow *child, float x, float y) {
	return child->visible && !child->noEvents && child->Contains(x, y);
}

// A button's release on the desktop while a window holds the capture only
// ends the capture.
bool kaWindow::EndCapture(bool down) {
	if (down || !IsDesktop() || !captureChild) {
		return false;
	}
	captureChild->LoseCapture();
	captureChild = nullptr;
	return true;
}

void kaWindow::MouseEnter() {
	if (!noEvents) {
		RunScript(ON_MOUSEENTER);
	}
}

void kaWindow::MouseExit() {
	if (!noEvents) {
		RunScript(ON_MOUSEEXIT);
	}
}

// The window's own command text goes to the desktop, which returns it with
// the event; the window starts empty so that only what its script adds now
// is sent.
void kaWindow::RunMouseScript(kaWindow *w, bool enter) {
	w->cmd = "";
	if (enter) {
		w->MouseEnter();
	} else {
		w->MouseExit();
	}
	if (w->cmd.Length()) {
		Desktop()->AddCommand(w->cmd);
		w->cmd = "";
	}
}

const char *kaWindow::RouteMouseCoords(float xd, float yd) {
	if (IsDesktop() && captureChild) {
		return captureChild->RouteMouseCoords(xd, yd);
	}
	if (xd == -2000.0f || yd == -2000.0f) {
		return "";
	}
	const float cx = gui->CursorX(), cy = gui->CursorY();
	for (int i = children.Num() - 1; i >= 0; i--) {
		kaWindow *child = children[i];
		if (!UnderCursor(child, cx, cy)) {
			continue;
		}
		if (dc) {
			dc->SetCursor(child->cursorKind);
		}
		child->hover = true;
		if (overChild == child) {
			if (!(child->flags & WIN_CAPTUREONCLICK)) {
				child->RouteMouseCoords(xd, yd);
			}
			return "";
		}
		if (overChild) {
			RunMouseScript(overChild, false);
		}
		overChild = child;
		RunMouseScript(child, true);
		return "";
	}
	if (overChild) {
		RunMouseScript(overChild, false);
		overChild = nullptr;
	}
	return "";
}

// ------------------------------------------------------------ the event

const char *kaWindow::FinishEvent() {
	if (!gui) {
		cmd = "";
		return "";
	}
	kaStr &ret = gui->GetReturnCmd();
	ret = cmd;
	kaStr &pending = gui->GetPendingCmd();
	if (pending.Length()) {
		ret += " ; ";
		ret += pending;
		pending = "";
	}
	cmd = "";
	return ret.c_str();
}

// The desktop first offers an event to the focused window; its command
// text, when it has any, is the answer.
const char *kaWindow::PassToFocused(const sysEvent_t *event, bool *updateVisuals) {
	if (!IsDesktop() || !focusedChild || focusedChild == this) {
		return nullptr;
	}
	const char *ret = focusedChild->HandleEvent(event, updateVisuals);
	return ret && ret[0] ? ret : nullptr;
}

// Steps from the focused window in the direction through the draw lists of
// its top-level window, into windows that cannot take the focus
// themselves, and hands the focus to the first visible one that can.
void kaWindow::CycleFocus() {
	kaWindow *focused = focusedChild;
	if (!focused || !focused->parent) {
		return;
	}
	const int dir = kaKeyInput::IsDown(K_SHIFT) ? -1 : 1;
	kaWindow *owner = focused->parent;
	int index = owner->GetChildIndex(focused) + dir;
	kaWindow *chosen = nullptr;
	while (!chosen) {
		if (index < 0 || index >= owner->drawWindows.Num()) {
			kaWindow *up = owner->parent;
			if (!up || (up->flags & WIN_DESKTOP)) {
				return;
			}
			index = up->GetChildIndex(owner) + dir;
			owner = up;
			continue;
		}
		kaWindow *w = owner->drawWindows[index].window;
		if (w == focused) {
			return;
		}
		if (w && w->visible && !w->noEvents) {
			if (w->flags & WIN_CANFOCUS) {
				chosen = w;
				break;
			}
			if (w->drawWindows.Num()) {
				owner = w;
				index = dir > 0 ? 0 : w->drawWindows.Num() - 1;
				continue;
			}
		}
		index += dir;
	}
	focused->flags &= ~WIN_FOCUS;
	focused->LoseFocus();
	chosen->flags |= WIN_FOCUS;
	chosen->GainFocus();
	focusedChild = chosen;
}

// Button 1 goes to the top-most child under the cursor that answers it;
// the deepest window with an action script runs it.
const char *kaWindow::HandleMouse1(const sysEvent_t *event, bool *updateVisuals) {
	const bool down = event->evValue2 != 0;
	if (EndCapture(down)) {
		return "";
	}
	const float cx = gui->CursorX(), cy = gui->CursorY();
	for (int i = children.Num() - 1; i >= 0; i--) {
		kaWindow *child = children[i];
		if (!UnderCursor(child, cx, cy)) {
			continue;
		}
		if (down) {
			BringToTop(child);
			SetFocus(child);
			if (child->flags & WIN_CAPTUREONCLICK) {
				SetCapture(child);
			}
		}
		if (child->Contains(child->clientRect, cx, cy)) {
			SetFocus(child);
			const char *ret = child->HandleEvent(event, updateVisuals);
			if (ret && ret[0]) {
				return ret;
			}
			if (child->flags & WIN_MODAL) {
				return "";
			}
		} else if (down) {
			// on the border or the caption: focus only
			SetFocus(child);
			if (gui_edit.GetBool()) {
				SetCapture(child);
			}
			return "";
		}
	}
	if (down) {
		if (!actionDownRun) {
			actionDownRun = RunScript(ON_ACTION);
		}
	} else if (!actionUpRun) {
		actionUpRun = RunScript(ON_ACTIONRELEASE);
	}
	return FinishEvent();
}

const char *kaWindow::HandleMouse2(const sysEvent_t *event, bool *updateVisuals) {
	const bool down = event->evValue2 != 0;
	if (EndCapture(down)) {
		return "";
	}
	const float cx = gui->CursorX(), cy = gui->CursorY();
	for (int i = children.Num() - 1; i >= 0; i--) {
		kaWindow *child = children[i];
		if (!UnderCursor(child, cx, cy)) {
			continue;
		}
		if (down) {
			BringToTop(child);
			SetFocus(child);
		}
		if (child->Contains(child->clientRect, cx, cy) || (IsDesktop() && child == captureChild)) {
			if (gui_edit.GetBool() && (child->flags & WIN_SELECTED)) {
				SetCapture(child);
			}
			const char *ret = child->HandleEvent(event, updateVisuals);
			if (ret && ret[0]) {
				return ret;
			}
			if (child->flags & WIN_MODAL) {
				return "";
			}
		}
	}
	return FinishEvent();
}

// Button 3 toggles the editing selection of the child under the cursor.
const char *kaWindow::HandleMouse3(const sysEvent_t *event) {
	if (!gui_edit.GetBool()) {
		return FinishEvent();
	}
	const float cx = gui->CursorX(), cy = gui->CursorY();
	for (int i = 0; i < children.Num(); i++) {
		kaWindow *child = children[i];
		if (!child->drawRect.Contains(cx, cy)) {
			continue;
		}
		if (event->evValue2) {
			child->flags ^= WIN_SELECTED;
			if (child->flags & WIN_SELECTED) {
				flags &= ~WIN_SELECTED;
				return "childsel";
			}
		}
	}
	return FinishEvent();
}

const char *kaWindow::HandleKey(const sysEvent_t *event, bool *updateVisuals) {
	EvalRegs(-1, true);
	if (updateVisuals) {
		*updateVisuals = true;
	}
	const bool down = event->evValue2 != 0;
	const char *ret = nullptr;
	switch (event->evValue) {
		case K_TAB:
			if ((ret = PassToFocused(event, updateVisuals)) != nullptr) {
				return ret;
			}
			if (down && IsDesktop()) {
				CycleFocus();
			}
			return FinishEvent();
		case K_ENTER:
			if ((ret = PassToFocused(event, updateVisuals)) != nullptr) {
				return ret;
			}
			if (flags & WIN_WANTENTER) {
				RunScript(down ? ON_ACTION : ON_ACTIONRELEASE);
			}
			return FinishEvent();
		case K_ESCAPE:
			if ((ret = PassToFocused(event, updateVisuals)) != nullptr) {
				return ret;
			}
			if (down) {
				RunScript(ON_ESC);
			}
			return FinishEvent();
		case K_MOUSE1: return HandleMouse1(event, updateVisuals);
		case K_MOUSE2: return HandleMouse2(event, updateVisuals);
		case K_MOUSE3: return HandleMouse3(event);
		default:
			if ((ret = PassToFocused(event, updateVisuals)) != nullptr) {
				return ret;
			}
			return FinishEvent();
	}
}

const char *kaWindow::HandleEvent(const sysEvent_t *event, bool *updateVisuals) {
	cmd = "";
	if (IsDesktop()) {
		actionDownRun = actionUpRun = false;
		if (expressionRegisters.Num() && ops.Num()) {
			EvalRegs(-1, true);
		}
		RunTimeEvents(gui->GetTime());
		CalcRects(0.0f, 0.0f);
		if (dc) {
			dc->SetCursor(kaDeviceContext::CURSOR_ARROW);
		}
	}
	if (!visible || noEvents) {
		return FinishEvent();
	}
	switch (event->evType) {
		case SE_MOUSE:
		case SE_MOUSE_ABSOLUTE: {
			if (updateVisuals) {
				*updateVisuals = true;
			}
			const char *ret = RouteMouseCoords(float(event->evValue), float(event->evValue2));
			return ret && ret[0] ? ret : FinishEvent();
		}
		case SE_CHAR: {
			const char *ret = PassToFocused(event, updateVisuals);
			return ret ? ret : FinishEvent();
		}
		case SE_KEY: return HandleKey(event, updateVisuals);
		default: return FinishEvent();
	}
}
