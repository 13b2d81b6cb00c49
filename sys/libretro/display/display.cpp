// The pipeline as a whole: what a context loss forgets. Its settings are
// defined with the core options that write them.
#include "sys/libretro/display/display.h"

#include "sys/libretro/display/aces2_display.h"
#include "sys/libretro/display/composite.h"
#include "sys/libretro/display/programs.h"
#include "sys/libretro/display/scene_target.h"
#include "sys/libretro/libretro_host.h"

// The context and every name in it are gone: nothing is deleted, everything
// is made again on demand.
void hdr_pipeline_forget() {
	hdr_targets_forget();
	hdr_programs_forget();
	hdr_composite_forget();
	hdr_aces2_forget();
}
