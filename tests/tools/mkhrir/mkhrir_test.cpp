// The head-related table the sound system carries is the one the tool writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/ToolRun.h"

namespace {

// Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string, so
// the caller checks for that before it trusts a match.
std::string ReadAll(const std::string &path) {
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

TEST(Mkhrir, WritesTheCarriedTable) {
	const std::string out = ::testing::TempDir() + "mkhrir_table.cpp";
	const ToolRun run = RunCommand(std::string(MKHRIR) + " " + out);
	ASSERT_EQ(run.status, 0) << run.output;
	const std::string written = ReadAll(out), carried = ReadAll(HRIR_TABLE);
	EXPECT_FALSE(carried.empty());
	// Comparing inside EXPECT_TRUE keeps both whole tables out of the failure message.
	EXPECT_TRUE(written == carried) << "run tools/mkhrir again: sound/snd_hrirdata.cpp is not its output";
	std::remove(out.c_str());

	EXPECT_EQ(RunCommand(MKHRIR).status, 2) << "no output named";
}

}  // namespace
