// The event loop: events pushed by the engine itself, then the host's, handed
// to the key states, the console and the session.
#pragma once

#include "kalib/services/Sys.h"

class kaEventLoop {
public:
	// Pushed events waiting; pushing into a full ring drops the oldest.
	static constexpr int MAX_PUSHED_EVENTS = 64;
	// Events one run takes at most: a source that never runs dry cannot
	// hold the frame.
	static constexpr int MAX_EVENTS_PER_RUN = 4096;

	void Init();
	void Shutdown();

	// The oldest pushed event, else the host's next one (SE_NONE ends a pass).
	sysEvent_t GetEvent();
	void PushEvent(const sysEvent_t &event);
	// Runs events until the empty one, then, with commandExecution, the
	// command buffer. Answers the events handled.
	int RunEventLoop(bool commandExecution = true);
	// The virtual clock in milliseconds.
	int Milliseconds() const;

	// Events dropped since Init: out of range, or pushed into a full ring.
	int NumDropped() const { return dropped; }

private:
	void ProcessEvent(const sysEvent_t &event);
	bool Valid(const sysEvent_t &event) const;

	sysEvent_t pushed[MAX_PUSHED_EVENTS] = {};
	int pushedHead = 0;  // next to hand out
	int pushedCount = 0;
	int dropped = 0;
};

extern kaEventLoop *eventLoop;
