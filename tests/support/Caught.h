// What a call raised, for tests that need to know that it failed and how,
// not with which words: EXPECT_EQ(Caught(call), ERR_GAME) compares the kind of
// the kaException it threw, and a failure prints the kind and the text. Header
// only; it needs no test framework.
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

// How the test framework prints a kind: by its name.
inline void PrintTo(errorKind_t kind, std::ostream *os) {
	*os << ErrorKindName(kind);
}

namespace tavro_test {

struct caught_t {
	bool raised = false;
	errorKind_t kind = ERR_DROP;
	std::string text;
};

inline bool operator==(const caught_t &caught, errorKind_t kind) {
	return caught.raised && caught.kind == kind;
}

inline void PrintTo(const caught_t &caught, std::ostream *os) {
	if (!caught.raised) {
		*os << "nothing raised";
	} else {
		*os << ErrorKindName(caught.kind) << " \"" << caught.text << "\"";
	}
}

// Runs the call; the kaException it threw, if any.
template <class F>
caught_t Caught(F &&call) {
	try {
		call();
	} catch (const kaException &e) {
		return caught_t{true, e.kind, e.error};
	}
	return caught_t();
}

}  // namespace tavro_test
