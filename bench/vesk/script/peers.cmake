# The script compiler's yardstick: Lua 5.4's parser and code generator, which
# "luac5.4 -p" runs (Debian's liblua5.4-dev).
list(APPEND TAVRO_BENCH_PEERS lua5.4)
