# The archive benchmark makes its 100 MB pk4 with the project's writer; its
# yardstick is Debian's unzip program, run as a process (no library).
list(APPEND TAVRO_BENCH_PEERS tavro_pk4writer)
