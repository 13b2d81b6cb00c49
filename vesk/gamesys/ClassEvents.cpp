// Posting events to game objects, running them at once, and the dispatch to
// their handlers.
#include <cassert>
#include <climits>
#include <cmath>

#include "kalib/services/CVarSystem.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"

namespace {

// The entities' "activate" event: defined here for its number alone, which
// the entity code's definition of the same event shares.
const kaEventDef activateEvent("activate", "e");

// Puts the clock back that was current before an entity's handler ran, also
// when the handler raises an error.
class TimeGroupSwitch {
public:
	// With no entity, restore is -1 and the clock is left alone both here and in the destructor.
	// Otherwise EnterTimeGroup's result is kept as the group to go back to.
	explicit TimeGroupSwitch(const kaEntity *ent) : restore(ent ? gameCore->EnterTimeGroup(ent) : -1) {}
	~TimeGroupSwitch() {
		if (restore >= 0) {
			gameCore->SelectTimeGroup(restore);
		}
	}
	// A copy would select the old group a second time when it is destroyed, perhaps in the middle
	// of another handler.
	TimeGroupSwitch(const TimeGroupSwitch &) = delete;
	TimeGroupSwitch &operator=(const TimeGroupSwitch &) = delete;

private:
	int restore;  // the group to select after the handler, or -1
};

// Single precision, cut toward zero: 0.0015 s is 1 ms. A delay past what an
// int holds (a map's value of a month or more) is the longest one, and no
// number is no delay. (The object system stays apart from the script
// machine, whose float conversion is the same.)
int SecondsToMS(float seconds) {
	// Negative delays keep their sign: -0.5 s gives -500, and Schedule then sets a due time before
	// the present.
	const float ms = 1000.0f * seconds;
	// A NaN fails both range tests below, so without this it would reach the int conversion, which
	// is undefined for it.
	if (std::isnan(ms)) {
		return 0;
	}
	// The bound is 2^31, which a float holds exactly, while INT_MAX would round up to it. So
	// 3000000 s, or 3e9 ms, becomes INT_MAX, and the largest float below the bound, 2147483520,
	// still converts.
	if (ms >= 2147483648.0f) {
		return INT_MAX;
	}
	if (ms <= -2147483648.0f) {
		return INT_MIN;
	}
	return int(ms);
}

}  // namespace

// Every PostEventMS and PostEventSec overload ends here. The args array and what it points to need
// only last for this call, because Alloc copies the values, texts, vectors and traces into the
// event's own block and stores entities as spawn ids.
bool kaClass::PostEventArgs(const kaEventDef *ev, int time, int numargs, const kaEventArg *const *args) {
	assert(ev);
	// Tested before RespondsTo, which asserts that the event system is running.
	if (!kaEvent::initialized) {
		return false;
	}
	kaTypeInfo *c = GetType();
	// Refused before Alloc, so an event the class cannot handle takes no record from the pool and
	// its arguments are not checked.
	if (!c->RespondsTo(*ev)) {
		return false;
	}
	// a network client runs only its script threads' events while it plays
	if (gameCore->IsClient() && gameCore->GameState() != GAMESTATE_STARTUP && !gameCore->IsScriptThread(this)) {
		// The event is dropped, yet the caller gets true: here true means that the class has a
		// handler, not that the event was queued.
		return true;
	}
	// Alloc raises an error when the pool is empty, or when the number or types of the arguments
	// differ from the event's format. The record it returns is in neither the free list nor a
	// queue until Schedule places it.
	kaEvent *event = kaEvent::Alloc(ev, numargs, args);
	// Schedule adds the delay to the clock of the object's time group and picks the queue by that
	// group. Even a delay of 0 does not run the handler here: the event waits until its queue is
	// next serviced.
	event->Schedule(this, c, time);
	return true;
}

// Every ProcessEvent overload ends here. Unlike posting, which returns false before the event
// system has started, this asserts that it is running.
bool kaClass::ProcessEventArgs(const kaEventDef *ev, int numargs, const kaEventArg *const *args) {
	assert(ev);
	assert(kaEvent::initialized);
	if (!GetType()->RespondsTo(*ev)) {
		return false;
	}
	// Zeroed because CopyArgs fills only the first numargs words, while the dispatch is given the
	// full set.
	intptr_t data[D_EVENT_MAXARGS] = {};
	// The words are the caller's own values and pointers, with no copy of texts, vectors or
	// traces. That is enough because the handler finishes before this call returns.
	kaEvent::CopyArgs(ev, numargs, args, data);
	// The result can be ignored, since RespondsTo has already found the handler.
	ProcessEventArgPtr(ev, data);
	return true;
}

// Both ways of running an event meet here: ProcessEventArgs for immediate ones and
// kaEvent::Service for queued ones. What the words point to stays the caller's, and Service's
// copies last only until its next event.
bool kaClass::ProcessEventArgPtr(const kaEventDef *ev, const intptr_t *data) {
	assert(ev);
	assert(kaEvent::initialized);

	kaEntity *ent = gameCore->AsEntity(this);
	// Must stay a named local declared before the handler call, so that the old clock returns on
	// each way out of this method.
	TimeGroupSwitch timeGroup(ent);

	// Numbers are compared, not addresses, because each definition of "activate" is a separate
	// object sharing one number. The cvar is looked up by name last, so other events do not pay
	// for it.
	if (ent && ev->GetEventNumber() == activateEvent.GetEventNumber() &&
		cvarSystem->GetCVarBool("g_debugTriggers")) {
		// The format "e" makes word 0 an entity pointer. It is null when 0 was passed, or when a
		// queued event's activator has since gone.
		const kaEntity *activator = reinterpret_cast<const kaEntity *>(data[0]);
		common->Printf("%d: '%s' activated by '%s'\n", gameCore->GetFrameNum(), gameCore->GetEntityName(ent),
			activator ? gameCore->GetEntityName(activator) : "NULL");
	}

	const eventCallback_t callback = GetType()->handlerMap[ev->GetEventNumber()];
	// Tested again because Service comes here without asking RespondsTo.
	if (!callback) {
		return false;
	}
	// A valid index has bit numargs + 8 set and the float arguments marked below it: "ff" gives
	// 1024 + 3 = 1027. On failure the handler is skipped, but the result is still true because the
	// class has one.
	if (!ev->HasValidSignature()) {
		gameCore->Warning("Invalid formatspec on event '%s'", ev->GetName());
		return true;
	}
	// Nothing after this call reads the object: timeGroup holds a group number, not the entity.
	// Keep it so, in case a handler deletes its object.
	callback(this, data);
	return true;
}

// A null ev cancels everything queued for this object, in both queues. The event whose handler is
// now running has already left its queue and is not affected.
void kaClass::CancelEvents(const kaEventDef *ev) {
	kaEvent::CancelEvents(this, ev);
}

// ------------------------------------------------------------ the overloads

bool kaClass::PostEventMS(const kaEventDef *ev, int time) {
	// The null array is never read, as there are no arguments to visit. An event whose format does
	// take arguments raises an error in Alloc.
	return PostEventArgs(ev, time, 0, nullptr);
}

bool kaClass::PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1) {
	const kaEventArg *args[] = {&arg1};
	return PostEventArgs(ev, time, 1, args);
}

bool kaClass::PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2) {
	const kaEventArg *args[] = {&arg1, &arg2};
	return PostEventArgs(ev, time, 2, args);
}

bool kaClass::PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3};
	return PostEventArgs(ev, time, 3, args);
}

bool kaClass::PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4};
	return PostEventArgs(ev, time, 4, args);
}

bool kaClass::PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4, &arg5};
	return PostEventArgs(ev, time, 5, args);
}

bool kaClass::PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4, &arg5, &arg6};
	return PostEventArgs(ev, time, 6, args);
}

bool kaClass::PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6,
	const kaEventArg &arg7) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7};
	return PostEventArgs(ev, time, 7, args);
}

bool kaClass::PostEventMS(const kaEventDef *ev, int time, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6,
	const kaEventArg &arg7, const kaEventArg &arg8) {
	// Eight is the most an event can carry; a longer format fails the assertion in kaEventDef's
	// constructor.
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7, &arg8};
	return PostEventArgs(ev, time, 8, args);
}

bool kaClass::PostEventSec(const kaEventDef *ev, float time) {
	// Only the delay differs from PostEventMS: 1.5 s is posted as 1500.
	return PostEventArgs(ev, SecondsToMS(time), 0, nullptr);
}

bool kaClass::PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1) {
	const kaEventArg *args[] = {&arg1};
	return PostEventArgs(ev, SecondsToMS(time), 1, args);
}

bool kaClass::PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2) {
	const kaEventArg *args[] = {&arg1, &arg2};
	return PostEventArgs(ev, SecondsToMS(time), 2, args);
}

bool kaClass::PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3};
	return PostEventArgs(ev, SecondsToMS(time), 3, args);
}

bool kaClass::PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4};
	return PostEventArgs(ev, SecondsToMS(time), 4, args);
}

bool kaClass::PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4, &arg5};
	return PostEventArgs(ev, SecondsToMS(time), 5, args);
}

bool kaClass::PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4, &arg5, &arg6};
	return PostEventArgs(ev, SecondsToMS(time), 6, args);
}

bool kaClass::PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6,
	const kaEventArg &arg7) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7};
	return PostEventArgs(ev, SecondsToMS(time), 7, args);
}

bool kaClass::PostEventSec(const kaEventDef *ev, float time, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6,
	const kaEventArg &arg7, const kaEventArg &arg8) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7, &arg8};
	return PostEventArgs(ev, SecondsToMS(time), 8, args);
}

bool kaClass::ProcessEvent(const kaEventDef *ev) {
	return ProcessEventArgs(ev, 0, nullptr);
}

bool kaClass::ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1) {
	const kaEventArg *args[] = {&arg1};
	return ProcessEventArgs(ev, 1, args);
}

bool kaClass::ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2) {
	const kaEventArg *args[] = {&arg1, &arg2};
	return ProcessEventArgs(ev, 2, args);
}

bool kaClass::ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3};
	return ProcessEventArgs(ev, 3, args);
}

bool kaClass::ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4};
	return ProcessEventArgs(ev, 4, args);
}

bool kaClass::ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4, &arg5};
	return ProcessEventArgs(ev, 5, args);
}

bool kaClass::ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4, &arg5, &arg6};
	return ProcessEventArgs(ev, 6, args);
}

bool kaClass::ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6,
	const kaEventArg &arg7) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7};
	return ProcessEventArgs(ev, 7, args);
}

bool kaClass::ProcessEvent(const kaEventDef *ev, const kaEventArg &arg1, const kaEventArg &arg2,
	const kaEventArg &arg3, const kaEventArg &arg4, const kaEventArg &arg5, const kaEventArg &arg6,
	const kaEventArg &arg7, const kaEventArg &arg8) {
	const kaEventArg *args[] = {&arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7, &arg8};
	return ProcessEventArgs(ev, 8, args);
}
