// The benchmark program's entry: the library's services start once, before any
// benchmark allocates, so that every case of a run shares one heap. A case that
// started them itself would give later cases a new heap while blocks of the old
// one (or of the C heap, before any start) were still held.
#include <benchmark/benchmark.h>

#include "kalib/Lib.h"

int main(int argc, char **argv) {
	kaLib::Init();
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
