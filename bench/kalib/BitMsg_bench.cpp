// kaBitMsg fields written and read: 1024 fields of the widths a snapshot mixes
// (flags, small counts, angles, 16-bit and 32-bit values, signed and unsigned).
// Reports the time per field.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kalib/BitMsg.h"

namespace {

// Times kaBitMsg on one fixed list of fields, shared by the write and the read benchmark so that
// their figures compare. The fixed seed gives the same mix every run.
constexpr int kFields = 1024;

struct Field {
	int value, numBits;
};

const std::vector<Field> &TheFields() {
	static const std::vector<Field> fields = [] {
		// A negative width means a signed field: -8 is eight bits with a sign.
		static const int widths[] = { 1, 1, 3, 8, -8, 10, 16, -16, 24, 32, 6, -12 };
		std::mt19937 rng(4);
		std::vector<Field> out;
		for (int i = 0; i < kFields; i++) {
			const int numBits = widths[rng() % 12];
			const int n = numBits < 0 ? -numBits : numBits;
			// Shifting a 32-bit value by 32 is undefined, so the full width skips the mask.
			uint32_t raw = n == 32 ? rng() : rng() & ((1u << n) - 1);
			int value = int(raw);
			if (numBits < 0 && (raw & (1u << (n - 1)))) {
				// Sign-extends: at width -8, raw 0xF0 has bit 7 set and becomes 0xFFFFFFF0, which
				// is -16.
				value = int(raw | (~0u << n));
			}
			out.push_back({ value, numBits });
		}
		return out;
	}();
	return fields;
}

void Report(benchmark::State &state) {
	// Inverted rate: elapsed time divided by iterations times 1024.
	state.counters["per_field"] = benchmark::Counter(double(kFields),
		benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void OursWrite(benchmark::State &state) {
	const std::vector<Field> &fields = TheFields();
	// Four bytes hold the widest field, 32 bits, so the list always fits.
	std::vector<byte> buffer(kFields * 4 + 16);
	kaBitMsg msg;
	msg.Init(buffer.data(), int(buffer.size()));
	for (auto _ : state) {
		msg.ResetWrite();
		for (const Field &f : fields) {
			msg.WriteBits(f.value, f.numBits);
		}
		benchmark::DoNotOptimize(buffer.data());
	}
	Report(state);
}

void OursRead(benchmark::State &state) {
	const std::vector<Field> &fields = TheFields();
	std::vector<byte> buffer(kFields * 4 + 16);
	kaBitMsg msg;
	msg.Init(buffer.data(), int(buffer.size()));
	for (const Field &f : fields) {
		msg.WriteBits(f.value, f.numBits);
	}
	for (auto _ : state) {
		msg.ResetRead();
		int sum = 0;
		for (const Field &f : fields) {
			// Widths must follow the order they were written in, as the loop above did.
			sum += msg.ReadBits(f.numBits);
		}
		benchmark::DoNotOptimize(sum);
	}
	Report(state);
}

BENCHMARK(OursWrite)->Name("ours/bitmsg/write_field");
BENCHMARK(OursRead)->Name("ours/bitmsg/read_field");

}  // namespace
