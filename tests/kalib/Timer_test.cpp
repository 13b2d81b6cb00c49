/*
 * Checks a stopwatch timer and a report that adds up timers by name. The timer tests sleep for a
 * known minimum and assert lower bounds only, because a sleep may overrun. The report tests
 * compare the text collected in services.common.printed, which grows until a test clears it.
 */
#include "kalib/Timer.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/TestServices.h"

namespace {

void Sleep(int ms) {
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(Timer, AddsUpItsRuns) {
	kaTimer t;
	EXPECT_EQ(t.Milliseconds(), 0u);
	t.Start();
	Sleep(15);
	t.Stop();
	const unsigned first = t.Milliseconds();
	EXPECT_GE(first, 15u);
	t.Start();
	Sleep(15);
	t.Stop();
	// Holds even if readings are cut to whole milliseconds: adding a run of at least 15 ms raises
	// the cut total by at least 15.
	EXPECT_GE(t.Milliseconds(), first + 15);
	t.Clear();
	EXPECT_EQ(t.Milliseconds(), 0u);

	// many runs shorter than a millisecond still add up
	kaTimer shortRuns;
	for (int i = 0; i < 40; i++) {
		shortRuns.Start();
		std::this_thread::sleep_for(std::chrono::microseconds(500));
		shortRuns.Stop();
	}
	// 40 runs of 500 microseconds make 20 ms; cutting each run to whole milliseconds could lose
	// nearly all of it.
	EXPECT_GE(shortRuns.Milliseconds(), 20u);
}

TEST(TimerDeathTest, StartAndStopInTurn) {
	kaTimer t;
	// The death statement runs in a child process, so t is still stopped here and the Start below
	// is legal.
	EXPECT_DEATH(t.Stop(), "state == TS_STARTED");
	t.Start();
	EXPECT_DEATH(t.Start(), "state == TS_STOPPED");
	EXPECT_DEATH(t.Milliseconds(), "state == TS_STOPPED");
	t.Stop();
}

class TimerReport : public ServicesTest {};

TEST_F(TimerReport, EmptyReport) {
	kaTimerReport report;
	report.SetReportName(nullptr);
	report.PrintReport();
	EXPECT_EQ(services.common.printed,
		"Timing Report for Timer Report\n"
		"-------------------------------\n"
		"Total time for report Timer Report was  0.00\n\n");
}

TEST_F(TimerReport, LinesByNameIgnoringCase) {
	kaTimerReport report;
	report.SetReportName("level load");
	EXPECT_EQ(report.AddReport(nullptr), -1);
	EXPECT_EQ(report.AddReport(""), -1);
	EXPECT_EQ(report.AddReport("Images"), 0);
	kaTimer t;
	t.Start();
	Sleep(30);
	t.Stop();
	report.AddTime("Load", &t);
	report.AddTime("load", &t);
	report.AddTime("", &t);  // no line for an empty name
	report.PrintReport();

	const std::string &out = services.common.printed;
	EXPECT_EQ(out.rfind("Timing Report for level load\n-------------------------------\n"
		"Images consumed  0.00 seconds\nLoad consumed ", 0), 0u) << out;
	float load = 0, total = 0;
	const size_t at = out.find("Load consumed ");
	ASSERT_EQ(sscanf(out.c_str() + at, "Load consumed %f seconds\nTotal time for report level load was %f",
		&load, &total), 2) << out;
	// Both spellings feed one line, so the 30 ms timer counts twice.
	EXPECT_GE(load, 0.06f);
	EXPECT_FLOAT_EQ(load, total);

	// Reset keeps the lines at zero, Clear drops them and the title
	report.Reset();
	services.common.printed.clear();
	report.PrintReport();
	EXPECT_NE(services.common.printed.find("Load consumed  0.00 seconds\n"), std::string::npos);
	report.Clear();
	services.common.printed.clear();
	report.PrintReport();
	// A cleared title prints as empty, unlike the null name, which prints as "Timer Report".
	EXPECT_EQ(services.common.printed,
		"Timing Report for \n-------------------------------\nTotal time for report  was  0.00\n\n");
}

}  // namespace
