// The renderer's triangle memory for the benchmark program: started once a
// run and never shut down, as the cases' worlds and models share it.
#pragma once

#include "renderer/frontend/TriSurf.h"

namespace tavro_bench {

// A second start would drop the surfaces that earlier benchmarks' worlds and
// models still hold, and a shutdown would free them under the next case.
inline void StartTriSurfData() {
	static const bool started = (R_InitTriSurfData(), true);
	(void)started;
}

}  // namespace tavro_bench
