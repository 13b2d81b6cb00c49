// Decimal parsing, ns per number: rstrtod and rstrtof against the C library's
// strtod and strtof, and against fast_float as the upper bound, on the same
// strings; rstrtod_len/fast_float gives ours the length too, as fast_float is
// given it. One iteration parses one number, cycling through 4096 of them:
//   short:  one to six significant digits, as configuration and scripts write them;
//   double: random doubles in their shortest round-trip form (%.17g);
//   float:  random floats as %.9g, parsed as floats;
//   long:   30 significant digits, past what the 64-bit mantissa holds.
#include <string/rstrtod.h>

#include <benchmark/benchmark.h>
#include <fast_float/fast_float.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kCount = 4096;

std::vector<std::string> MakeSet(const std::string &name)
{
	std::mt19937_64 rng(42);
	std::vector<std::string> out;
	char buf[64];
	while (out.size() < kCount)
	{
		if (name == "short")
		{
			double v = (double)(rng() % 200000) / std::pow(10.0, (double)(rng() % 5)) - 500.0;
			snprintf(buf, sizeof(buf), "%.*g", (int)(1 + rng() % 6), v);
		}
		else if (name == "double")
		{
			uint64_t bits = rng() & UINT64_C(0x7FEFFFFFFFFFFFFF);
			double v;
			memcpy(&v, &bits, sizeof(v));
			snprintf(buf, sizeof(buf), "%.17g", v);
		}
		else if (name == "float")
		{
			uint32_t bits = (uint32_t)rng() & 0x7F7FFFFFu;
			float v;
			memcpy(&v, &bits, sizeof(v));
			snprintf(buf, sizeof(buf), "%.9g", (double)v);
		}
		else
		{
			std::string s = std::to_string(1 + rng() % 9);
			for (int i = 0; i < 29; i++)
				s += (char)('0' + rng() % 10);
			snprintf(buf, sizeof(buf), "%c.%se%d", s[0], s.c_str() + 1, (int)(rng() % 600) - 300);
		}
		out.push_back(buf);
	}
	return out;
}

const std::vector<std::string> &Set(const std::string &name)
{
	static std::vector<std::string> sets[4];
	static const char *names[4] = {"short", "double", "float", "long"};
	for (int i = 0; i < 4; i++)
	{
		if (name == names[i])
		{
			if (sets[i].empty())
				sets[i] = MakeSet(name);
			return sets[i];
		}
	}
	abort();
}

template <typename Parse>
void Run(benchmark::State &state, const std::string &set, Parse parse)
{
	const std::vector<std::string> &strings = Set(set);
	size_t i = 0;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(parse(strings[i].c_str(), strings[i].size()));
		i = (i + 1) % kCount;
	}
	state.SetItemsProcessed((int64_t)state.iterations());
}

bool is_float(const std::string &set)
{
	return set == "float";
}

double Ours(const char *s, size_t)
{
	return rstrtod(s, nullptr);
}

double OursFloat(const char *s, size_t)
{
	return rstrtof(s, nullptr);
}

// Given the length, as fast_float is.
double OursLen(const char *s, size_t n)
{
	return rstrtod_len(s, n, nullptr);
}

double OursLenFloat(const char *s, size_t n)
{
	return rstrtof_len(s, n, nullptr);
}

double Strtod(const char *s, size_t)
{
	return strtod(s, nullptr);
}

double Strtof(const char *s, size_t)
{
	return strtof(s, nullptr);
}

double FastFloat(const char *s, size_t n)
{
	double v = 0;
	fast_float::from_chars(s, s + n, v);
	return v;
}

double FastFloatFloat(const char *s, size_t n)
{
	float v = 0;
	fast_float::from_chars(s, s + n, v);
	return v;
}

int Register()
{
	for (const char *name : {"short", "double", "float", "long"})
	{
		const std::string set = name;
		auto ours = is_float(set) ? OursFloat : Ours;
		auto libc = is_float(set) ? Strtof : Strtod;
		auto fast = is_float(set) ? FastFloatFloat : FastFloat;
		for (const char *peer : {"strtod", "fast_float"})
		{
			const std::string suffix = std::string("rstrtod/") + peer + "/" + set;
			auto other = std::string(peer) == "strtod" ? libc : fast;
			benchmark::RegisterBenchmark(("ours/" + suffix).c_str(),
				[=](benchmark::State &st) { Run(st, set, ours); });
			benchmark::RegisterBenchmark(("peer/" + suffix).c_str(),
				[=](benchmark::State &st) { Run(st, set, other); });
		}
		const std::string suffix = "rstrtod_len/fast_float/" + set;
		auto ours_len = is_float(set) ? OursLenFloat : OursLen;
		benchmark::RegisterBenchmark(("ours/" + suffix).c_str(),
			[=](benchmark::State &st) { Run(st, set, ours_len); });
		benchmark::RegisterBenchmark(("peer/" + suffix).c_str(),
			[=](benchmark::State &st) { Run(st, set, fast); });
	}
	return 0;
}

const int registered = Register();

} // namespace
