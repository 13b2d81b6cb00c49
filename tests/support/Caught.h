// What a call raised, for tests that need to know that it failed and how,
// not with which words: EXPECT_EQ(Caught(call), ERR_GAME) compares the kind of
// the kaException it threw, EXPECT_EQ(Caught(call), CAUSE_NOT_FOUND) what
// failed, and EXPECT_EQ(Caught(call), Failure(ERR_GAME, CAUSE_NOT_FOUND)) both
// (Failure's third argument, a place such as "file a.map, line 3", must appear
// in the text; FailureText's is the whole text, for a message whose words are
// fixed); a failure prints the kind, the cause and the text. Header only; it needs no
// test framework.
#pragma once

#include <ostream>
#include <string>

#include "kalib/Lib.h"

inline const char *ErrorKindName(errorKind_t kind) {
	switch (kind) {
		case ERR_DROP: return "ERR_DROP";
		case ERR_GAME: return "ERR_GAME";
		case ERR_COMPILE: return "ERR_COMPILE";
		case ERR_FATAL: return "ERR_FATAL";
	}
	return "?";
}

inline const char *ErrorCauseName(errorCause_t cause) {
	switch (cause) {
		case CAUSE_UNSPECIFIED: return "CAUSE_UNSPECIFIED";
		case CAUSE_NOT_FOUND: return "CAUSE_NOT_FOUND";
		case CAUSE_BAD_FORMAT: return "CAUSE_BAD_FORMAT";
		case CAUSE_OUT_OF_RANGE: return "CAUSE_OUT_OF_RANGE";
		case CAUSE_REFUSED: return "CAUSE_REFUSED";
		case CAUSE_IO: return "CAUSE_IO";
		case CAUSE_UNSUPPORTED: return "CAUSE_UNSUPPORTED";
		case CAUSE_INTERNAL: return "CAUSE_INTERNAL";
	}
	return "?";
}

// How the test framework prints a kind and a cause: by their names.
inline void PrintTo(errorKind_t kind, std::ostream *os) {
	*os << ErrorKindName(kind);
}
inline void PrintTo(errorCause_t cause, std::ostream *os) {
	*os << ErrorCauseName(cause);
}

namespace tavro_test {

struct caught_t {
	bool raised = false;
	errorKind_t kind = ERR_DROP;
	errorCause_t cause = CAUSE_UNSPECIFIED;
	std::string text;

	// Whether the text names the place, e.g. "maps/bad.proc" or ", line 3".
	bool Names(const std::string &place) const { return raised && text.find(place) != std::string::npos; }
};

// A kind and a cause together, and the place the text names or the whole
// text: what EXPECT_EQ(Caught(call), Failure(...)) wants.
struct failure_t {
	errorKind_t kind;
	errorCause_t cause;
	std::string text;
	bool wholeText;  // text is all of the message, not a part of it
};
inline failure_t Failure(errorKind_t kind, errorCause_t cause, const std::string &place = "") {
	return failure_t{kind, cause, place, false};
}
inline failure_t FailureText(errorKind_t kind, errorCause_t cause, const std::string &text) {
	return failure_t{kind, cause, text, true};
}

inline bool operator==(const caught_t &caught, errorKind_t kind) {
	return caught.raised && caught.kind == kind;
}
inline bool operator==(const caught_t &caught, errorCause_t cause) {
	return caught.raised && caught.cause == cause;
}
inline bool operator==(const caught_t &caught, const failure_t &failure) {
	return caught.raised && caught.kind == failure.kind && caught.cause == failure.cause &&
		(failure.wholeText ? caught.text == failure.text : caught.Names(failure.text));
}

inline void PrintTo(const caught_t &caught, std::ostream *os) {
	if (!caught.raised) {
		*os << "nothing raised";
	} else {
		*os << ErrorKindName(caught.kind) << " " << ErrorCauseName(caught.cause) << " \"" << caught.text << "\"";
	}
}
inline void PrintTo(const failure_t &failure, std::ostream *os) {
	*os << ErrorKindName(failure.kind) << " " << ErrorCauseName(failure.cause);
	if (failure.wholeText || !failure.text.empty()) {
		*os << (failure.wholeText ? " \"" : " naming \"") << failure.text << "\"";
	}
}

// Runs the call; the kaException it threw, if any.
template <class F>
caught_t Caught(F &&call) {
	try {
		call();
	} catch (const kaException &e) {
		return caught_t{true, e.kind, e.cause, e.error};
	}
	return caught_t();
}

}  // namespace tavro_test
