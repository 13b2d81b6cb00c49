// CRC-32 and Adler-32 throughput against zlib's, on the same 1 MiB buffer.
#include <encodings/adler32.h>
#include <encodings/crc32.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// The buffer is filled once, by the initializer of a function-local static on the first call, so
// the cases share the same bytes and later calls return a reference to them.
const std::vector<uint8_t> &Data()
{
	static const std::vector<uint8_t> data = [] {
		std::mt19937 rng(7);
		std::vector<uint8_t> d(1 << 20);
		// The fixed seed makes the bytes repeat from run to run.
		for (auto &c : d)
			c = (uint8_t)rng();
		return d;
	}();
	return data;
}

template <typename F> void Run(benchmark::State &state, F sum)
{
	const std::vector<uint8_t> &d = Data();
	uint32_t v = 0;
	for (auto _ : state) {
		// Each pass starts from the sum of the pass before, which chains the calls and keeps the
		// compiler from folding them into one.
		v = sum(v, d.data(), (uint32_t)d.size());
		benchmark::DoNotOptimize(v);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)d.size());
}

void OursCrc32(benchmark::State &s) { Run(s, encoding_crc32); }
void PeerCrc32(benchmark::State &s)
{
	// The lambda narrows zlib's unsigned long result to the 32 bits Run carries.
	Run(s, [](uint32_t v, const uint8_t *p, uint32_t n) { return (uint32_t)crc32(v, p, n); });
}
void OursAdler32(benchmark::State &s) { Run(s, encoding_adler32); }
void PeerAdler32(benchmark::State &s)
{
	Run(s, [](uint32_t v, const uint8_t *p, uint32_t n) { return (uint32_t)adler32(v, p, n); });
}

BENCHMARK(OursCrc32)->Name("ours/checksum/crc32");
BENCHMARK(PeerCrc32)->Name("peer/checksum/crc32");
BENCHMARK(OursAdler32)->Name("ours/checksum/adler32");
BENCHMARK(PeerAdler32)->Name("peer/checksum/adler32");

} // namespace
