// A display record of the test's own, which the renderer's display output
// runs on while the scope lasts; the plain defaults come back afterwards.
#pragma once

#include "framework/services/RenderSystem.h"
#include "renderer/RenderSystemLocal.h"

namespace display_test {

struct ScopedDisplayRecord {
	ScopedDisplayRecord() { tr.SetDisplayOutput(&record); }
	~ScopedDisplayRecord() { tr.SetDisplayOutput(nullptr); }
	ScopedDisplayRecord(const ScopedDisplayRecord &) = delete;
	ScopedDisplayRecord &operator=(const ScopedDisplayRecord &) = delete;

	displayOutput_t record;
};

}  // namespace display_test
