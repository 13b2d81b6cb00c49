// The shared test double of the common object, set for fuzz targets: it
// records nothing, a drop error throws kaException as the engine's does, and
// a fatal error aborts (a finding).
#pragma once

#include "support/TestCommon.h"

class QuietCommon : public TestCommon {
public:
	QuietCommon() {
		quiet = true;
		abortOnFatal = true;
	}
};
