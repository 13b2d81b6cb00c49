// The event loop: one pass over the pushed events and the host's queues per
// frame, every event checked before anything acts on it.
#include "framework/EventLoop.h"

#include "framework/CommonLocal.h"
#include "framework/Console.h"
#include "framework/KeyInput.h"
#include "framework/session/Session.h"
#include "kalib/Lib.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"

static kaEventLoop eventLoopLocal;
kaEventLoop *eventLoop = &eventLoopLocal;

void kaEventLoop::Init() {
	pushedHead = pushedCount = 0;
	dropped = 0;
}

void kaEventLoop::Shutdown() {
	pushedHead = pushedCount = 0;
}

int kaEventLoop::Milliseconds() const {
	return kaLib::sys->GetMilliseconds();
}

void kaEventLoop::PushEvent(const sysEvent_t &event) {
	if (pushedCount == MAX_PUSHED_EVENTS) {
		// the oldest gives way
		pushedHead = (pushedHead + 1) % MAX_PUSHED_EVENTS;
		pushedCount--;
		dropped++;
	}
	pushed[(pushedHead + pushedCount) % MAX_PUSHED_EVENTS] = event;
	pushedCount++;
}

sysEvent_t kaEventLoop::GetEvent() {
	if (pushedCount) {
		const sysEvent_t event = pushed[pushedHead];
		pushedHead = (pushedHead + 1) % MAX_PUSHED_EVENTS;
		pushedCount--;
		return event;
	}
	return sys->GetEvent();
}

// Keys are key numbers, characters are Latin-1; mouse and axis values are
// taken as they come. Anything else names nothing and is dropped.
bool kaEventLoop::Valid(const sysEvent_t &event) const {
	switch (event.evType) {
		case SE_KEY: return event.evValue >= 0 && event.evValue < K_NUM_KEYS;
		case SE_CHAR: return event.evValue > 0 && event.evValue < 256;
		case SE_MOUSE:
		case SE_MOUSE_ABSOLUTE:
		case SE_JOYSTICK: return true;
		default: return false;
	}
}

void kaEventLoop::ProcessEvent(const sysEvent_t &event) {
	if (event.evType == SE_KEY) {
		kaKeyInput::PreliminaryKeyEvent(event.evValue, event.evValue2 != 0);
	}
	if (console->ProcessEvent(&event, false)) {
		return;
	}
	session->ProcessEvent(&event);
}

int kaEventLoop::RunEventLoop(bool commandExecution) {
	int handled = 0;
	for (int n = 0; n < MAX_EVENTS_PER_RUN; n++) {
		const sysEvent_t event = GetEvent();
		if (event.evType == SE_NONE) {
			break;
		}
		if (!Valid(event)) {
			dropped++;
			continue;
		}
		ProcessEvent(event);
		handled++;
	}
	if (commandExecution) {
		Com_ExecuteCommandBuffer();
	}
	return handled;
}
