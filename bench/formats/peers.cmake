# JPEG yardstick: libjpeg-turbo through its libjpeg interface.
list(APPEND TAVRO_BENCH_PEERS jpeg)
