# The yardstick of the event queue: libevent's timers.
list(APPEND TAVRO_BENCH_PEERS event_core)
