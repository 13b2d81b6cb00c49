# No yardstick: the host is measured on its own, driven by the test frontend,
# which loads the built core. Without the tests the frontend is not built.
if(TARGET tavro_frontend_lib)
  list(APPEND TAVRO_BENCH_PEERS tavro_frontend_lib)
endif()
