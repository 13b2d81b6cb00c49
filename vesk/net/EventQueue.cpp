/*
 * Keeps entity events in a doubly linked list, adding at the end and handing them out from the
 * start. An event goes from Alloc to Enqueue, leaves through Dequeue or RemoveLast, and is then
 * the caller's until Free puts it back in the pool.
 */
#include "vesk/net/EventQueue.h"

#include "vesk/Game_local.h"

void kaEventQueue::Init() {
	// Only the ends are reset; events still queued are not returned to the pool.
	start = nullptr;
	end = nullptr;
}

void kaEventQueue::Shutdown() {
	eventAllocator.Shutdown();
	Init();
}

entityNetEvent_s *kaEventQueue::Alloc() {
	entityNetEvent_s *event = eventAllocator.Alloc();
	event->next = nullptr;
	event->prev = nullptr;
	return event;
}

void kaEventQueue::Free(entityNetEvent_s *event) {
	// a linked event would leave the queue pointing into the free list
	if (event->next || event->prev || start == event) {
		gameLocal.Error("kaEventQueue::Free: event is still in a queue");
	}
	eventAllocator.Free(event);
}

void kaEventQueue::Enqueue(entityNetEvent_s *event, outOfOrderBehaviour_t behaviour) {
	// With times 10, 20 and 30 queued, a new event at 15 drops 30 and then 20; an equal time
	// stays.
	if (behaviour == OUTOFORDER_DROP) {
		// the server never runs an event before one that happened earlier
		while (end && end->time > event->time) {
			entityNetEvent_s *removed = RemoveLast();
			gameLocal.DPrintf(
				"WARNING: new event with id %d ( time %d ) caused removal of event with id %d ( time %d ), "
				"game time = %d.\n",
				event->event, event->time, removed->event, removed->time, gameLocal.time);
			Free(removed);
		}
	}
	event->next = nullptr;
	event->prev = end;
	if (end) {
		end->next = event;
	} else {
		start = event;
	}
	end = event;
}

entityNetEvent_s *kaEventQueue::Dequeue() {
	entityNetEvent_s *event = start;
	if (!event) {
		return nullptr;
	}
	start = event->next;
	if (start) {
		start->prev = nullptr;
	} else {
		end = nullptr;
	}
	// The first event has no prev, so clearing next is enough for Free to accept it.
	event->next = nullptr;
	return event;
}

entityNetEvent_s *kaEventQueue::RemoveLast() {
	entityNetEvent_s *event = end;
	if (!event) {
		return nullptr;
	}
	end = event->prev;
	if (end) {
		end->next = nullptr;
	} else {
		start = nullptr;
	}
	event->prev = nullptr;
	return event;
}

int kaEventQueue::Num() const {
	int n = 0;
	for (const entityNetEvent_s *event = start; event; event = event->next) {
		n++;
	}
	return n;
}
