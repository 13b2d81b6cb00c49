/*
 * Accumulates time under names and prints it in seconds. Two lists run in step: entry i of names
 * labels entry i of timers, so a line is added to or removed from both together, and an index
 * found in one is used in the other.
 */
#include "kalib/Timer.h"

#include <chrono>

#include "kalib/Lib.h"
#include "kalib/services/Common.h"

double kaTimer::Now() {
	const auto since = std::chrono::steady_clock::now().time_since_epoch();
	return std::chrono::duration<double, std::milli>(since).count();
}

kaTimerReport::kaTimerReport() {
	timers.SetGranularity(16);
	names.SetGranularity(16);
}

void kaTimerReport::SetReportName(const char *name) {
	reportName = name ? name : "Timer Report";
}

int kaTimerReport::AddReport(const char *name) {
	if (!name || !*name) {
		return -1;
	}
	names.Append(name);
	return timers.Append(new kaTimer());
}

void kaTimerReport::AddTime(const char *name, kaTimer *time) {
	assert( timers.Num() == names.Num() );
	int i = 0;
	// A null name is compared as "", which matches no line because AddReport refuses empty names;
	// AddReport then returns -1 and the time is dropped.
	while (i < names.Num() && names[i].Icmp(name ? name : "") != 0) {
		i++;
	}
	if (i == names.Num()) {
		i = AddReport(name);
		if (i < 0) {
			return;
		}
	}
	*timers[i] += *time;
}

void kaTimerReport::Reset() {
	assert( timers.Num() == names.Num() );
	for (int i = 0; i < timers.Num(); i++) {
		timers[i]->Clear();
	}
}

void kaTimerReport::PrintReport() {
	assert( timers.Num() == names.Num() );
	kaLib::common->Printf("Timing Report for %s\n", reportName.c_str());
	kaLib::common->Printf("-------------------------------\n");
	// Sums values already cut to whole milliseconds: 1999.7 ms counts as 1.999 and prints as 2.00.
	float total = 0.0f;
	for (int i = 0; i < names.Num(); i++) {
		// asserts that the timer is stopped
		const float seconds = timers[i]->Milliseconds() * 0.001f;
		kaLib::common->Printf("%s consumed %5.2f seconds\n", names[i].c_str(), seconds);
		total += seconds;
	}
	kaLib::common->Printf("Total time for report %s was %5.2f\n\n", reportName.c_str(), total);
}

void kaTimerReport::Clear() {
	timers.DeleteContents(true);
	names.Clear();
	reportName.Clear();
}
