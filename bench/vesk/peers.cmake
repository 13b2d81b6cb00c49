# The yardsticks of the game object system: libevent's timers for the event
# queue, cereal's binary archive (header only) for the save-game streams.
find_package(cereal REQUIRED)
list(APPEND TAVRO_BENCH_PEERS event_core cereal::cereal)
