# The archive benchmark makes its 100 MB pk4 with the project's writer; its
# yardstick is Debian's unzip program, run as a process (no library).
list(APPEND TAVRO_BENCH_PEERS tavro_pk4writer)
# The declaration scan's yardstick keeps its texts Huffman-coded by zlib and
# digests them with nettle's MD5.
list(APPEND TAVRO_BENCH_PEERS z nettle)
