// Entity network events waiting for their time: a queue of records taken
// from the queue's own pool, in blocks of 32, so that no event costs an
// allocation once the pool has grown.
#pragma once

#include "kalib/Lib.h"
#include "kalib/containers/BlockAlloc.h"

// Bytes of an entity event's parameters.
const int MAX_EVENT_PARAM_SIZE = 128;

struct entityNetEvent_s {
	int spawnId;
	int event;
	int time;
	int paramsSize;
	byte paramsBuf[MAX_EVENT_PARAM_SIZE];
	entityNetEvent_s *next;
	entityNetEvent_s *prev;
};

class kaEventQueue {
public:
	enum outOfOrderBehaviour_t {
		OUTOFORDER_IGNORE = 0,  // appended at the end whatever its time
		OUTOFORDER_DROP = 1,    // the queued events later than it are dropped first
	};

	kaEventQueue() = default;
	kaEventQueue(const kaEventQueue &) = delete;
	kaEventQueue &operator=(const kaEventQueue &) = delete;

	void Init();
	// Every event and every pool block goes.
	void Shutdown();
	// A fresh event, unlinked; its other fields hold what they held.
	entityNetEvent_s *Alloc();
	// The event must be out of the queue.
	void Free(entityNetEvent_s *event);
	void Enqueue(entityNetEvent_s *event, outOfOrderBehaviour_t behaviour);
	// The first event, taken out; null when the queue is empty.
	entityNetEvent_s *Dequeue();
	// The last event, taken out; null when the queue is empty.
	entityNetEvent_s *RemoveLast();
	entityNetEvent_s *Start() const { return start; }
	int Num() const;

private:
	entityNetEvent_s *start = nullptr;
	entityNetEvent_s *end = nullptr;
	kaBlockAlloc<entityNetEvent_s, 32> eventAllocator;
};
