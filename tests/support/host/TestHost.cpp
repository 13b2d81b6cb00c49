/*
 * Scripts and records what an engine layer asks of its system object. Tests set plain fields on
 * the one global double, such as refusal counts, queued events and the clock step; the bodies here
 * read or use them up while they count calls and gather output. `sys` is bound to that double at
 * start-up, so engine code reaches it without further set-up. The state carries over from test to
 * test in a program, and ClearOutput resets just the output fields.
 */
#include "support/host/TestHost.h"

#include <cstdarg>
#include <cstdio>

#include "support/TestCommon.h"

using tavro_test::TestHost;
using tavro_test::testHost;

tavro_test::TestHost tavro_test::testHost;

kaSys *sys = &testHost;

// ------------------------------------------------------------ GL host

bool TestHost::GLimp_Init(glimpParms_t parms) {
	initCalls++;
	lastParms = parms;
	// Counted refusals are used up before refuseInit is looked at: with refusalsLeft 2 and
	// refuseInit false, two calls fail and the third succeeds.
	if (refusalsLeft > 0) {
		refusalsLeft--;
		return false;
	}
	return !refuseInit;
}
void TestHost::GLimp_SetGamma(unsigned short red[256], unsigned short *, unsigned short *) {
	gammaSets++;
	for (int i = 0; i < 256; i++) lastRamp[i] = red[i];
}

// ------------------------------------------------------------ clock

int64_t TestHost::Core_MicrosecondsPrecise() {
	// The caller gets the reading before the step: from 16000 with a step of 5, calls give 16000,
	// 16005, 16010.
	const int64_t now = microseconds;
	microseconds += clockStep;
	return now;
}

// ------------------------------------------------------------ input

sysEvent_t TestHost::GetEvent() {
	// endlessKeys goes before the queue and leaves it untouched, so a caller that drains until
	// SE_NONE needs its own limit.
	if (endlessKeys) return sysEvent_t{SE_KEY, 'a', 1, 0, nullptr};
	if (events.empty()) return sysEvent_t{SE_NONE, 0, 0, 0, nullptr};
	const sysEvent_t event = events.front();
	events.pop_front();
	return event;
}
void TestHost::ClearEvents() {
	// The queue behind GetEvent keeps its events; the poll lists are what is emptied.
	keys.clear();
	mouse.clear();
}
bool TestHost::ReturnKeyboardInputEvent(int n, int &key, bool &state) {
	if (n < 0 || n >= int(keys.size())) return false;
	key = keys[size_t(n)].first;
	state = keys[size_t(n)].second;
	return true;
}
bool TestHost::ReturnMouseInputEvent(int n, int &action, int &value) {
	if (n < 0 || n >= int(mouse.size())) return false;
	action = mouse[size_t(n)].first;
	value = mouse[size_t(n)].second;
	return true;
}

// ------------------------------------------------------------ system

bool TestHost::GetPath(sysPath_t, kaStr &out) {
	out.Clear();
	return false;
}
// The stamp itself, a tab, and "time": enough to tell entries apart.
const char *TestHost::TimeStampToStr(fileTime_t timeStamp) {
	// One buffer for all calls: the next call overwrites the text an earlier pointer shows.
	static char text[64];
	snprintf(text, sizeof(text), "%lld\ttime", static_cast<long long>(timeStamp));
	return text;
}

// ------------------------------------------------------------ the engine's output

void TestHost::Printf(const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	printed += TestFormatV(fmt, args);
	va_end(args);
}
void TestHost::Error(const char *fmt, ...) {
	va_list args;
	va_start(args, fmt);
	const std::string message = TestFormatV(fmt, args);
	va_end(args);
	throw TestFatalError(message);
}
void TestHost::FatalError(const char *message) {
	fatalErrors.push_back(message);
	if (onFatalError) {
		onFatalError(message);
	}
	throw TestFatalError(message);
}
void TestHost::ClearOutput() {
	printed.clear();
	quits = 0;
	fatalErrors.clear();
	onFatalError = nullptr;
}
