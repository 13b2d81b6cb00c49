// The table and bit-trick inverse square roots and the polynomial sine against
// the C library's 1/sqrtf and sinf on the same arguments: inverse square roots
// of 4096 values spread logarithmically over 1e-6 .. 1e6, sines of 65536 angles
// over -20 .. 20 radians, each result stored so that calls do not wait on each
// other. Both sides' sines branch on the angle (or, without branches, pay for
// the selects): over 4096 random angles, repeated every pass, the processor's
// branch predictor learns the whole sequence of outcomes and the branches cost
// nothing, which angles the game computes do not repeat like that. 65536 angles
// are more than it learns, and their inputs and results still fit the L2 cache.
// Each case reports the time per call and its largest error against a double-precision
// reference (relative for the square roots, absolute for sin).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "kalib/math/Math.h"

namespace {

constexpr int kCount = 4096;
constexpr int kAngles = 65536;

const std::vector<float> &SquareRootArguments() {
	static const std::vector<float> values = [] {
		kaMath::Init();
		std::mt19937 rng(3);
		std::uniform_real_distribution<double> exponent(-6.0, 6.0);
		std::vector<float> out(kCount);
		for (float &v : out) {
			v = float(std::pow(10.0, exponent(rng)));
		}
		return out;
	}();
	return values;
}

const std::vector<float> &Angles() {
	static const std::vector<float> values = [] {
		std::mt19937 rng(4);
		std::uniform_real_distribution<float> angle(-20.0f, 20.0f);
		std::vector<float> out(kAngles);
		for (float &v : out) {
			v = angle(rng);
		}
		return out;
	}();
	return values;
}

template <class F>
double MaxRelativeError(F f) {
	double worst = 0;
	for (float x : SquareRootArguments()) {
		const double exact = 1.0 / std::sqrt(double(x));
		worst = std::max(worst, std::fabs(double(f(x)) - exact) / exact);
	}
	return worst;
}

template <class F>
double MaxAbsoluteError(F f) {
	double worst = 0;
	for (float a : Angles()) {
		worst = std::max(worst, std::fabs(double(f(a)) - std::sin(double(a))));
	}
	return worst;
}

template <class F>
void Run(benchmark::State &state, const std::vector<float> &args, F f, const char *errorName, double error) {
	std::vector<float> out(args.size());
	for (auto _ : state) {
		for (size_t i = 0; i < args.size(); i++) {
			out[i] = f(args[i]);
		}
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.counters["per_call"] = benchmark::Counter(double(args.size()),
		benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	state.counters[errorName] = error;
}

float OursInvSqrt(float x) { return kaMath::InvSqrt(x); }
float OursInvSqrtFast(float x) { return kaMath::InvSqrtFast(x); }
float PeerInvSqrt(float x) { return 1.0f / sqrtf(x); }
float OursSin(float a) { return kaMath::SinApprox(a); }
float PeerSin(float a) { return sinf(a); }

void OursInvSqrtCase(benchmark::State &state) {
	Run(state, SquareRootArguments(), OursInvSqrt, "max_rel_error", MaxRelativeError(OursInvSqrt));
}
void OursInvSqrtFastCase(benchmark::State &state) {
	Run(state, SquareRootArguments(), OursInvSqrtFast, "max_rel_error", MaxRelativeError(OursInvSqrtFast));
}
void PeerInvSqrtCase(benchmark::State &state) {
	Run(state, SquareRootArguments(), PeerInvSqrt, "max_rel_error", MaxRelativeError(PeerInvSqrt));
}
void OursSinCase(benchmark::State &state) {
	Run(state, Angles(), OursSin, "max_abs_error", MaxAbsoluteError(OursSin));
}
void PeerSinCase(benchmark::State &state) {
	Run(state, Angles(), PeerSin, "max_abs_error", MaxAbsoluteError(PeerSin));
}

BENCHMARK(OursInvSqrtCase)->Name("ours/math/invsqrt");
BENCHMARK(PeerInvSqrtCase)->Name("peer/math/invsqrt");
BENCHMARK(OursInvSqrtFastCase)->Name("ours/math/invsqrtfast");
BENCHMARK(PeerInvSqrtCase)->Name("peer/math/invsqrtfast");
BENCHMARK(OursSinCase)->Name("ours/math/sin");
BENCHMARK(PeerSinCase)->Name("peer/math/sin");

}  // namespace
