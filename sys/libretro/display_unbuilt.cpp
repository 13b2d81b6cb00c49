// Stand-ins for the display-output pipeline's services that the core options
// call, for builds without the pipeline. Each is weak: the pipeline's own
// definition takes its place once it is linked in.
#include "sys/libretro/core_options.h"
#include "sys/libretro/libretro_host.h"

#define WEAK __attribute__((weak))

WEAK void ACES2_SetSurround(int) {
}
