// The system object of a fuzz target: the null one (the clock stands at 0,
// nothing is printed, loaded, opened or started), with a fatal end that
// aborts, a finding for the target.
#pragma once

#include <cstdlib>

#include "kalib/services/SysNull.h"

class QuietSys : public kaSysNull {
public:
	[[noreturn]] void Error(const char *, ...) override { abort(); }
	[[noreturn]] void FatalError(const char *) override { abort(); }
};
