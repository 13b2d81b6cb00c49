# Yardsticks of the sound decoders and resamplers: libvorbis (float Vorbis
# decoding), libsamplerate (SINC_MEDIUM) and soxr (HQ).
list(APPEND TAVRO_BENCH_PEERS vorbisfile vorbis samplerate soxr)
