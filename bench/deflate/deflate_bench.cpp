// Deflate throughput and compressed size against zlib's deflate at levels 1, 6 and
// 9, on the same text, binary and image-like corpora; the size goes out as the
// counter "bytes_out" next to the time.
#include <streams/rdeflate.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "support/DeflateCorpus.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using deflate_corpus::Bytes;

// Corpora are made on first use and kept by name; a name other than "text" or "binary" gets the
// image corpus. The returned reference stays good while others are added, since a map doesn't move
// its elements.
const Bytes &Corpus(const std::string &name)
{
	static std::map<std::string, Bytes> all;
	auto it = all.find(name);
	if (it != all.end())
		return it->second;
	const size_t n = 1 << 20;
	Bytes d = name == "text" ? deflate_corpus::Text(n, 21)
		: name == "binary" ? deflate_corpus::Binary(n, 22) : deflate_corpus::Image(n, 23);
	return all.emplace(name, std::move(d)).first->second;
}

void Ours(benchmark::State &state, const std::string &name, int level)
{
	const Bytes &data = Corpus(name);
	// The room exceeds the input so that data that doesn't shrink can still finish in one call:
	// for 1 MiB, 1048576 + 131072 + 1024 = 1180672 bytes.
	Bytes out(data.size() + data.size() / 8 + 1024);
	uint32_t made = 0;
	for (auto _ : state) {
		// The state is made and freed inside the timed loop, as the zlib case does with
		// deflateInit2 and deflateEnd, so both sides pay for their setup.
		rdeflate_state *s = rdeflate_new(level, -15);
		rdeflate_set_in(s, data.data(), (uint32_t)data.size());
		rdeflate_set_out(s, out.data(), (uint32_t)out.size());
		rdeflate_finish(s);
		if (rdeflate_process(s, nullptr, &made) != 1)
			state.SkipWithError("deflate did not finish");
		rdeflate_free(s);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
	state.counters["bytes_out"] = (double)made;
}

void Peer(benchmark::State &state, const std::string &name, int level)
{
	const Bytes &data = Corpus(name);
	Bytes out(data.size() + data.size() / 8 + 1024);
	uLong made = 0;
	for (auto _ : state) {
		z_stream z{};
		// Negative window bits ask zlib for a raw stream, without its header and trailer, over a
		// 32 KiB window.
		deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
		z.next_in = const_cast<Bytef *>(data.data());
		z.avail_in = (uInt)data.size();
		z.next_out = out.data();
		z.avail_out = (uInt)out.size();
		// With Z_FINISH, Z_STREAM_END comes back only once the whole stream has fitted into the
		// output.
		if (deflate(&z, Z_FINISH) != Z_STREAM_END)
			state.SkipWithError("deflate did not finish");
		made = z.total_out;
		deflateEnd(&z);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
	state.counters["bytes_out"] = (double)made;
}

// The initializer runs before main and registers 3 corpora x 3 levels x 2 sides = 18 cases, each
// ours/ name with a peer/ twin such as "peer/deflate/text/level6". The value itself carries
// nothing.
const int registered = [] {
	for (const char *name : {"text", "binary", "image"})
		for (int level : {1, 6, 9}) {
			std::string n = std::string(name) + "/level" + std::to_string(level);
			benchmark::RegisterBenchmark(("ours/deflate/" + n).c_str(), Ours, std::string(name), level);
			benchmark::RegisterBenchmark(("peer/deflate/" + n).c_str(), Peer, std::string(name), level);
		}
	return 0;
}();

} // namespace
