# The yardsticks of the DEFLATE codecs and checksums: zlib, and libdeflate as the
# upper bound of inflate speed.
list(APPEND TAVRO_BENCH_PEERS z deflate)
