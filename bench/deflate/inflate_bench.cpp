// Inflate output throughput against zlib's inflate (the goal: faster) and against
// libdeflate (the upper bound), on the same zlib-written raw streams of text,
// binary and image-like corpora. Each comparison has its own ours/ case, measured
// in the same run as its peer; zlib_plain keeps ours to the plain fast loop, the
// one processors without the bit-field extract form (ARM among them) run.
#include <streams/rinflate.h>

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include "support/DeflateCorpus.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using deflate_corpus::Bytes;

struct Fixture {
	Bytes data, stream;
};

const Fixture &Get(const std::string &name)
{
	static std::map<std::string, Fixture> all;
	auto it = all.find(name);
	if (it != all.end())
		return it->second;
	const size_t n = 4 << 20;
	Fixture f;
	f.data = name == "text" ? deflate_corpus::Text(n, 11)
		: name == "binary" ? deflate_corpus::Binary(n, 12) : deflate_corpus::Image(n, 13);
	z_stream z{};
	deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
	f.stream.resize(deflateBound(&z, f.data.size()));
	z.next_in = f.data.data();
	z.avail_in = (uInt)f.data.size();
	z.next_out = f.stream.data();
	z.avail_out = (uInt)f.stream.size();
	deflate(&z, Z_FINISH);
	f.stream.resize(z.total_out);
	deflateEnd(&z);
	return all.emplace(name, std::move(f)).first->second;
}

void Ours(benchmark::State &state, const std::string &name, bool plain)
{
	const Fixture &f = Get(name);
	Bytes out(f.data.size());
	rinflate_state *s = rinflate_new(-15);
	rd_probe_rinflate_plain(s, plain);
	for (auto _ : state) {
		rinflate_reset(s, -15); // keeps the loop chosen above
		rinflate_set_in(s, f.stream.data(), (uint32_t)f.stream.size());
		rinflate_set_out(s, out.data(), (uint32_t)out.size());
		if (rinflate_process(s, nullptr, nullptr) != 1)
			state.SkipWithError("inflate failed");
	}
	rinflate_free(s);
	if (out != f.data)
		state.SkipWithError("wrong output");
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.data.size());
}

void PeerZlib(benchmark::State &state, const std::string &name)
{
	const Fixture &f = Get(name);
	Bytes out(f.data.size());
	z_stream z{};
	inflateInit2(&z, -15);
	for (auto _ : state) {
		inflateReset(&z);
		z.next_in = const_cast<Bytef *>(f.stream.data());
		z.avail_in = (uInt)f.stream.size();
		z.next_out = out.data();
		z.avail_out = (uInt)out.size();
		if (inflate(&z, Z_FINISH) != Z_STREAM_END)
			state.SkipWithError("inflate failed");
	}
	inflateEnd(&z);
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.data.size());
}

void PeerLibdeflate(benchmark::State &state, const std::string &name)
{
	const Fixture &f = Get(name);
	Bytes out(f.data.size());
	libdeflate_decompressor *d = libdeflate_alloc_decompressor();
	for (auto _ : state) {
		if (libdeflate_deflate_decompress(d, f.stream.data(), f.stream.size(), out.data(), out.size(), nullptr) !=
			LIBDEFLATE_SUCCESS)
			state.SkipWithError("inflate failed");
	}
	libdeflate_free_decompressor(d);
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)f.data.size());
}

const int registered = [] {
	for (const char *name : {"text", "binary", "image"}) {
		std::string n = name;
		benchmark::RegisterBenchmark(("ours/inflate/zlib/" + n).c_str(), Ours, n, false);
		benchmark::RegisterBenchmark(("peer/inflate/zlib/" + n).c_str(), PeerZlib, n);
		benchmark::RegisterBenchmark(("ours/inflate/zlib_plain/" + n).c_str(), Ours, n, true);
		benchmark::RegisterBenchmark(("peer/inflate/zlib_plain/" + n).c_str(), PeerZlib, n);
		benchmark::RegisterBenchmark(("ours/inflate/libdeflate/" + n).c_str(), Ours, n, false);
		benchmark::RegisterBenchmark(("peer/inflate/libdeflate/" + n).c_str(), PeerLibdeflate, n);
	}
	return 0;
}();

} // namespace
