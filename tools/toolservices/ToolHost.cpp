// A tool is its own host: the engine libraries it links ask the host for
// paths, memory, clocks and input, and a tool has no window, GL context,
// frames or input devices: its system object is the null one.
#include "kalib/services/SysNull.h"

static kaSysNull toolSys;
kaSys *sys = &toolSys;
