/*
 * Formats the messages that the code under test reports and keeps them as text a test can inspect.
 * The print and warning calls return early when quiet is set, while Error and FatalError go
 * through Raise, which counts the failure and then leaves by throwing or aborting.
 */
#include "support/TestCommon.h"

#include <cstdio>
#include <cstdlib>

std::string TestFormatV(const char *fmt, va_list args) {
	va_list copy;
	va_copy(copy, args);
	// Measures on a copy, since vsnprintf uses up its va_list and args is needed again below. For
	// "%d" with 42 this gives 2; the buffer gets 3 bytes to fit the terminator and is cut back to
	// 2.
	const int len = vsnprintf(nullptr, 0, fmt, copy);
	va_end(copy);
	if (len <= 0) {
		return std::string();
	}
	std::string text(static_cast<size_t>(len) + 1, '\0');
	vsnprintf(&text[0], text.size(), fmt, args);
	text.resize(static_cast<size_t>(len));
	return text;
}

#define FORMAT_ARGS(fmt, out) \
	va_list args_; \
	va_start(args_, fmt); \
	const std::string out = TestFormatV(fmt, args_); \
	va_end(args_)

// ---------------------------------------------------------------- TestCommon

void TestCommon::Printf(const char *fmt, ...) {
	if (quiet) {
		return;
	}
	FORMAT_ARGS(fmt, text);
	printed += text;
}

void TestCommon::DPrintf(const char *fmt, ...) {
	if (quiet) {
		return;
	}
	FORMAT_ARGS(fmt, text);
	dprinted += text;
}

void TestCommon::Warning(const char *fmt, ...) {
	if (quiet) {
		return;
	}
	FORMAT_ARGS(fmt, text);
	warnings.push_back(text);
}

// Collected as a warning: the double has no developer mode.
void TestCommon::DWarning(const char *fmt, ...) {
	if (quiet) {
		return;
	}
	FORMAT_ARGS(fmt, text);
	warnings.push_back(text);
}

void TestCommon::Error(const char *fmt, ...) {
	FORMAT_ARGS(fmt, text);
	Raise(ERR_DROP, text);
}

void TestCommon::FatalError(const char *fmt, ...) {
	FORMAT_ARGS(fmt, text);
	Raise(ERR_FATAL, text);
}

void TestCommon::Raise(errorKind_t kind, const std::string &text) {
	if (kind == ERR_FATAL) {
		fatalCount++;
		if (abortOnFatal) {
			abort();
		}
	} else {
		errorCount++;
	}
	// Only the text and kind are held back by quiet; the counting above and the throw below still
	// happen.
	if (!quiet) {
		lastError = text;
		lastKind = kind;
	}
	if (kind == ERR_FATAL) {
		throw TestFatalError(text);
	}
	throw kaException(text.c_str(), kind);
}

// Leaves the quiet and abortOnFatal settings as they are.
void TestCommon::Clear() {
	printed.clear();
	dprinted.clear();
	warnings.clear();
	lastError.clear();
	lastKind = ERR_DROP;
	errorCount = 0;
	fatalCount = 0;
}
