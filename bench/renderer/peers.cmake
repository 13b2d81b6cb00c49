# No yardstick library: the frame case runs its back end on the tests' EGL
# context when the tests are built (without them it measures the render
# system with the back end switched off). The image-manager case makes a
# surfaceless EGL context of its own.
if(TARGET tavro_testsupport_gl)
  list(APPEND TAVRO_BENCH_PEERS tavro_testsupport_gl)
endif()
list(APPEND TAVRO_BENCH_PEERS EGL)
