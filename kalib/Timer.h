// kaTimer: a stopwatch over the C++ steady clock that adds up the time between
// its starts and stops. kaTimerReport: named timers, one per line of a timing
// report printed through the engine's console.
#pragma once

#include <cassert>

#include "kalib/Str.h"
#include "kalib/containers/List.h"

class kaTimer {
public:
	enum state_t {
		TS_STARTED,
		TS_STOPPED
	};

	kaTimer() : state(TS_STOPPED), start(0.0), total(0.0) {}

	// The timer must be stopped.
	void Start() {
		assert( state == TS_STOPPED );
		state = TS_STARTED;
		start = Now();
	}
	// The timer must be running.
	void Stop() {
		assert( state == TS_STARTED );
		total += Now() - start;
		state = TS_STOPPED;
	}
	void Clear() { total = 0.0; }

	// Whole milliseconds measured; the timer must be stopped. The sum is kept
	// finer, so that many short runs still add up.
	unsigned int Milliseconds() const {
		assert( state == TS_STOPPED );
		return (unsigned int)total;
	}

	// Adds the time another timer measured.
	kaTimer &operator+=(const kaTimer &other) {
		total += other.total;
		return *this;
	}

private:
	state_t state;
	double start;  // milliseconds of the steady clock when started
	double total;  // milliseconds measured

	static double Now();
};

class kaTimerReport {
public:
	kaTimerReport();
	~kaTimerReport() { Clear(); }
	kaTimerReport(const kaTimerReport &) = delete;
	kaTimerReport &operator=(const kaTimerReport &) = delete;

	// null gives "Timer Report".
	void SetReportName(const char *name);
	// A new line with a stopped timer at 0; -1 (and nothing added) for a null or
	// empty name.
	int AddReport(const char *name);
	// Adds the stopped timer's time to the line of that name, found ignoring
	// ASCII case; a missing line is created first.
	void AddTime(const char *name, kaTimer *time);
	// Sets every line back to 0.
	void Reset();
	void PrintReport();
	// Deletes the timers and empties the lines and the title.
	void Clear();

private:
	kaList<kaTimer *> timers;
	kaList<kaStr> names;
	kaStr reportName;
};
