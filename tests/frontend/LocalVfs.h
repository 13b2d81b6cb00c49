// A frontend's VFS of version 3 over the local file system, counting the calls
// made into it so that a test can see the core's file access reach the frontend.
#pragma once

#include <libretro.h>

namespace tavro_test {

// The table; every call adds one to *calls.
retro_vfs_interface *LocalVfsInterface(int *calls);

}  // namespace tavro_test
