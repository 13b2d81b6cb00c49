# Yardsticks of the sample decode and the load-time rate conversion:
# libvorbisfile (float Vorbis decoding) and soxr (HQ).
list(APPEND TAVRO_BENCH_PEERS vorbisfile vorbis soxr)
