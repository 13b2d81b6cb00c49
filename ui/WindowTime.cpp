// The window time line and transitions: one pass of time events per game
// tic for the whole tree, the "onTime" events that fire once their time on
// the window's clock has come, and the interpolated moves of colour,
// rectangle and float variables.
#include "framework/UsercmdGen.h"
#include "kalib/services/Common.h"
#include "renderer/material/Material.h"
#include "ui/SimpleWindow.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

// Advances a window's clock-driven state and then offers the same time to its children. Registers
// are refreshed before transitions and due events run, and the frame script comes after both. A
// call less than usercmd_msec after the last accepted one returns false and skips the children
// too. FixupTransitions has to turn loaded owner names into variables before Transition uses them,
// and StartTransition raises the flag without which the list is left alone.
bool kaWindow::RunTimeEvents(int time) {
	// in 64 bits: a restored time may lie anywhere in the int range
	if (int64_t(time) - lastTimeRun < usercmd_msec) {
		return false;
	}
	lastTimeRun = time;
	UpdateWinVars();
	if (expressionRegisters.Num() && ops.Num()) {
		EvalRegs(-1, true);
	}
	if (flags & WIN_INTRANSITION) {
		Transition();
	}
	Time();
	RunScript(ON_FRAME);
	for (int i = 0; i < children.Num(); i++) {
		children[i]->RunTimeEvents(time);
	}
	return true;
}

void kaWindow::Time() {
	if (noTime) {
		return;
	}
	const int now = gui ? gui->GetTime() : 0;
	// -1 marks a time line that has not started. It is anchored at the current time, so an event
	// time of 300 first seen at 5000 comes due at 5300.
	if (timeLine == -1) {
		timeLine = now;
	}
	cmd = "";
	for (int i = 0; i < timeLineEvents.Num(); i++) {
		kaTimeLineEvent *event = timeLineEvents[i];
		if (event->pending && int64_t(now) - timeLine >= event->time) {
			// Cleared before the scripts run, so that an event armed again by a ResetTime during
			// them stays armed.
			event->pending = false;
			RunScriptList(event->eventScripts);
		}
	}
	// an active GUI returns the commands with its next event
	if (gui && gui->IsActive() && cmd.Length()) {
		kaStr &pending = gui->GetPendingCmd();
		if (pending.Length()) {
			pending += " ; ";
		}
		pending += cmd;
	}
}

// accelTime and decelTime are fractions of the duration: 0.25 with a time of 2000 gives a 500 ms
// ramp. The variable is referenced, not owned.
void kaWindow::AddTransition(kaWinVar *dest, kaVec4 from, kaVec4 to, int time, float accelTime, float decelTime) {
	kaTransitionData data;
	data.data = dest;
	data.offset = 0;
	const float start = float(gui ? gui->GetTime() : 0);
	data.interp.Init(start, accelTime * float(time), decelTime * float(time), float(time), from, to);
	transitions.Append(data);
}

void kaWindow::StartTransition() {
	flags |= WIN_INTRANSITION;
}

void kaWindow::Transition() {
	const float now = float(gui ? gui->GetTime() : 0);
	bool finished = true;
	for (int i = 0; i < transitions.Num(); i++) {
		kaTransitionData &data = transitions[i];
		kaWinVec4 *vec4 = dynamic_cast<kaWinVec4 *>(data.data);
		kaWinRectangle *rectangle = vec4 ? nullptr : dynamic_cast<kaWinRectangle *>(data.data);
		kaWinFloat *value = vec4 || rectangle ? nullptr : dynamic_cast<kaWinFloat *>(data.data);
		if (!vec4 && !rectangle && !value) {
			common->Warning("Invalid transitional data for window %s in gui %s", GetName(), gui ? gui->Name() : "");
			finished = false;
			continue;
		}
		kaVec4 v;
		if (now < data.interp.GetEndTime()) {
			v = data.interp.GetCurrentValue(now);
			finished = false;
		} else {
			v = data.interp.GetEndValue();
		}
		if (vec4) {
			*vec4 = v;
		} else if (rectangle) {
			*rectangle = v;
		} else {
			*value = v.x;
		}
	}
	// Entries leave the list together: a 200 ms move beside a 1000 ms one has its end value
	// rewritten until the longer one is done.
	if (finished) {
		transitions.Clear();
		flags &= ~WIN_INTRANSITION;
	}
}

// The variable of a transition code in a full or a simple window.
static kaWinVar *TransitionVariable(drawWin_t &owner, int offset) {
	kaWindow *w = owner.window;
	kaSimpleWindow *s = owner.simple;
	switch (offset) {
		case 260: return w ? static_cast<kaWinVar *>(&w->rect) : &s->rect;
		case 292: return w ? static_cast<kaWinVar *>(&w->backColor) : &s->backColor;
		case 324: return w ? static_cast<kaWinVar *>(&w->matColor) : &s->matColor;
		case 356: return w ? static_cast<kaWinVar *>(&w->foreColor) : &s->foreColor;
		// A simple window yields null here, which makes FixupTransitions drop the entry.
		case 388: return w ? &w->hoverColor : nullptr;
		case 420: return w ? static_cast<kaWinVar *>(&w->borderColor) : &s->borderColor;
		case 452: return w ? static_cast<kaWinVar *>(&w->textScale) : &s->textScale;
		case 472: return w ? static_cast<kaWinVar *>(&w->rotate) : &s->rotate;
		case 972: return w ? static_cast<kaWinVar *>(&w->cstAnchorFactor) : &s->cstAnchorFactor;
		default: return nullptr;
	}
}

// On entry data.data is a heap string naming the owner; it is replaced by the variable the offset
// selects. A second run over the same entries would cast and delete live variables.
void kaWindow::FixupTransitions() {
	kaWindow *desktop = Desktop();
	for (int i = 0; i < transitions.Num(); i++) {
		kaTransitionData &data = transitions[i];
		kaWinStr *ownerName = static_cast<kaWinStr *>(data.data);
		drawWin_t *owner = ownerName ? desktop->FindChildByName(ownerName->c_str()) : nullptr;
		delete ownerName;
		data.data = owner && (owner->window || owner->simple) ? TransitionVariable(*owner, data.offset) : nullptr;
		if (!data.data) {
			transitions.RemoveIndex(i);
			i--;
		}
	}
	for (int i = 0; i < children.Num(); i++) {
		children[i]->FixupTransitions();
	}
}

// Makes t ms count as elapsed: at 10000 with t 500 the line starts at 9500. Events from 500 on are
// armed again, while one at 300 keeps its state.
void kaWindow::ResetTime(int t) {
	const int now = gui ? gui->GetTime() : 0;
	timeLine = now - t;
	for (int i = 0; i < timeLineEvents.Num(); i++) {
		if (timeLineEvents[i]->time >= t) {
			timeLineEvents[i]->pending = true;
		}
	}
	noTime = false;
	for (int i = 0; i < transitions.Num(); i++) {
		kaTransitionData &data = transitions[i];
		// Unfinished moves carry on, because they run on the GUI's clock and not on the time line.
		if (data.interp.IsDone(float(now)) && data.data) {
			transitions.RemoveIndex(i);
			i--;
		}
	}
}

void kaWindow::ResetCinematics() {
	if (backgroundMaterial) {
		backgroundMaterial->ResetCinematicTime(gui ? gui->GetTime() : 0);
	}
}
