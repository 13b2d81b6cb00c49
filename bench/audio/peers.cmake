# Yardsticks of the sound decoders and resamplers: libvorbis (float Vorbis
# decoding), libsamplerate (SINC_MEDIUM), soxr (HQ) and speexdsp (quality 3).
list(APPEND TAVRO_BENCH_PEERS vorbisfile vorbis samplerate soxr speexdsp)
