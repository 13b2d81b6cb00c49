// Runs a content tool (or any command line) as a test would from a shell:
// standard output and error together, and the exit status; and checks that a
// tool's reader refuses a bad source with its file and line.
#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "kalib/Lib.h"

struct ToolRun {
	int status = -1;     // the exit status, -1 when the command did not end normally
	std::string output;  // standard output and standard error, as they came
};

inline ToolRun RunCommand(const std::string &command) {
	ToolRun run;
	FILE *p = popen((command + " 2>&1").c_str(), "r");
	if (!p) {
		return run;
	}
	char piece[4096];
	size_t n;
	while ((n = fread(piece, 1, sizeof(piece), p)) > 0) {
		run.output.append(piece, n);
	}
	const int raw = pclose(p);
	run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
	return run;
}

// The reader must refuse the source text with a drop error that starts with
// "file <source>, line " and holds the message.
inline void ExpectRefused(const std::function<void(const std::string &, const char *)> &read, const char *source,
	const std::string &text, const std::string &message) {
	try {
		read(text, source);
		ADD_FAILURE() << text << ": accepted";
	} catch (const kaException &e) {
		const std::string error = e.error;
		EXPECT_EQ(error.find(std::string("file ") + source + ", line "), 0u) << error;
		EXPECT_NE(error.find(message), std::string::npos) << text << "\n" << error;
	}
}
