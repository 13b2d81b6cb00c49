// MD4 and MD5 block checksums of 64 KiB of random bytes, ours against nettle's
// digests folded the same way. Reports bytes per second.
#include <benchmark/benchmark.h>

#include <nettle/md4.h>
#include <nettle/md5.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kalib/MD4.h"
#include "kalib/MD5.h"

namespace {

// Each benchmark hashes one shared buffer per iteration and hands the 32-bit result to
// DoNotOptimize, so the work cannot be discarded. The buffer is filled on first use from a fixed
// seed, so both sides read the same bytes. Ours calls the checksum function directly, while the
// peers run nettle's init, update and digest steps and reduce the 16 bytes with Fold.
const std::vector<uint8_t> &TheBlock() {
	static const std::vector<uint8_t> block = [] {
		std::mt19937 rng(2);
		std::vector<uint8_t> out(65536);
		for (uint8_t &b : out) {
			b = uint8_t(rng());
		}
		return out;
	}();
	return block;
}

// XORs the digest's four 32-bit words into one. Each word is assembled low byte first by shifts,
// so the result does not depend on the host's byte order: bytes 1, 2, 0, 0 give 0x201.
unsigned int Fold(const uint8_t digest[16]) {
	unsigned int out = 0;
	for (int i = 0; i < 4; i++) {
		out ^= unsigned(digest[4 * i]) | unsigned(digest[4 * i + 1]) << 8 | unsigned(digest[4 * i + 2]) << 16 |
			unsigned(digest[4 * i + 3]) << 24;
	}
	return out;
}

template <unsigned int (*Checksum)(const void *, int)>
void Ours(benchmark::State &state) {
	const std::vector<uint8_t> &block = TheBlock();
	for (auto _ : state) {
		benchmark::DoNotOptimize(Checksum(block.data(), int(block.size())));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}

void PeerMD4(benchmark::State &state) {
	const std::vector<uint8_t> &block = TheBlock();
	for (auto _ : state) {
		md4_ctx ctx;
		uint8_t digest[16];
		md4_init(&ctx);
		md4_update(&ctx, block.size(), block.data());
		md4_digest(&ctx, 16, digest);
		benchmark::DoNotOptimize(Fold(digest));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}

void PeerMD5(benchmark::State &state) {
	const std::vector<uint8_t> &block = TheBlock();
	for (auto _ : state) {
		md5_ctx ctx;
		uint8_t digest[16];
		md5_init(&ctx);
		md5_update(&ctx, block.size(), block.data());
		md5_digest(&ctx, 16, digest);
		benchmark::DoNotOptimize(Fold(digest));
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}

BENCHMARK(Ours<MD4_BlockChecksum>)->Name("ours/md4/64k");
BENCHMARK(PeerMD4)->Name("peer/md4/64k");
BENCHMARK(Ours<MD5_BlockChecksum>)->Name("ours/md5/64k");
BENCHMARK(PeerMD5)->Name("peer/md5/64k");

}  // namespace
