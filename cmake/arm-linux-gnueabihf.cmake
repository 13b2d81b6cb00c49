# Cross build for 32-bit ARM Linux (armhf): ARMv7-A, Thumb-2, hard-float calling
# convention, with NEON (the default) or VFPv3-D16 only (-DTAVRO_ARM_FPU=vfpv3-d16).
# Programs run through qemu-user, so CTest runs the unit tests under emulation.
# scripts/test-arm configures with this file and a googletest built for armhf.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(triple arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

set(TAVRO_ARM_FPU neon CACHE STRING "Floating-point unit of the ARM target: neon or vfpv3-d16")
set_property(CACHE TAVRO_ARM_FPU PROPERTY STRINGS neon vfpv3-d16)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=${TAVRO_ARM_FPU} -mfloat-abi=hard -mthumb")
set(CMAKE_CXX_FLAGS_INIT "${CMAKE_C_FLAGS_INIT}")

# Libraries and headers of the target come from the cross sysroot only; programs
# (ccache, the emulator) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TAVRO_QEMU_ARM NAMES qemu-arm qemu-arm-static)
if(TAVRO_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVRO_QEMU_ARM} -L /usr/${triple})
else()
  message(WARNING "qemu-arm not found: the ARM test programs cannot run here")
endif()
