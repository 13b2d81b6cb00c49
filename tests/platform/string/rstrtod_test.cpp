// The decimal parser against its syntax, and bit for bit against the C
// library's strtod and strtof on generated strings: short and long mantissas,
// subnormals, huge exponents and the exact midpoints between neighbouring
// doubles and floats, whole and cut to a bounded length.
#include <string/rstrtod.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

uint64_t Bits(double v)
{
	uint64_t b;
	memcpy(&b, &v, sizeof(b));
	return b;
}

uint32_t Bits(float v)
{
	uint32_t b;
	memcpy(&b, &v, sizeof(b));
	return b;
}

TEST(Rstrtod, Syntax)
{
	const double inf = std::numeric_limits<double>::infinity();
	struct Case { const char *text; double want; size_t used; };
	const Case cases[] = {
		{"  -1.5e3xyz", -1500.0, 8},
		{"1e", 1.0, 1}, {"1e+", 1.0, 1}, {"1e-x", 1.0, 1}, {"1e0005", 100000.0, 6},
		{".5", 0.5, 2}, {"5.", 5.0, 2}, {".", 0.0, 0}, {"-.", 0.0, 0}, {"+", 0.0, 0},
		{" \t\n\v\f\r", 0.0, 0}, {"", 0.0, 0}, {"x1", 0.0, 0}, {"..5", 0.0, 0}, {"1.2.3", 1.2, 3},
		{"InFiNiTy", inf, 8}, {"infinite", inf, 3}, {"-INF", -inf, 4}, {"infinit", inf, 3}, {"in", 0.0, 0},
		{"0x10", 0.0, 1}, {"1e400", inf, 5}, {"1e-400", 0.0, 6}, {"-1e400", -inf, 6},
		{"4.9e-324", 4.9406564584124654e-324, 8}, {"2.4703282292062328e-324", 4.9406564584124654e-324, 23},
		{"2.4703282292062327e-324", 0.0, 23},
		{"9007199254740993", 9007199254740992.0, 16}, {"9007199254740995", 9007199254740996.0, 16},
		{"1.7976931348623157e308", 1.7976931348623157e308, 22}, {"1.7976931348623159e308", inf, 22},
		{"0.000000000000000000000000000001e30", 1.0, 35}, {"000123.4500e-2", 1.2345, 14},
		{"1e0000000000000000000000001", 10.0, 27}, {"1e-123456789012", 0.0, 15}, {"0e999999999999", 0.0, 14},
		{"123456789012345678901234567890", 1.2345678901234568e29, 30},
		{"1.5e-07x", 1.5e-07, 7}, {"3e2x", 300.0, 3}, {"2e308", inf, 5}, {"1e1234", inf, 6},
	};
	for (const Case &c : cases)
	{
		char *end = nullptr;
		double got = rstrtod(c.text, &end);
		EXPECT_EQ(Bits(c.want), Bits(got)) << c.text << " gave " << got;
		EXPECT_EQ(c.used, (size_t)(end - c.text)) << c.text;
	}

	char *end = (char *)"x";
	EXPECT_EQ(0.0, rstrtod(nullptr, &end));
	EXPECT_EQ(nullptr, end);
	EXPECT_EQ(Bits(-0.0), Bits(rstrtod("-0", nullptr)));
	EXPECT_EQ(Bits(-0.0), Bits(rstrtod("-0e-999", nullptr)));
	EXPECT_EQ(UINT64_C(0xFFF8000000000000), Bits(rstrtod("-nan", &end)));
	const char *payload = "NaN(123)";
	EXPECT_EQ(UINT64_C(0x7FF8000000000000), Bits(rstrtod(payload, &end)));
	EXPECT_EQ(payload + 3, end) << "the payload is not consumed";
}

TEST(Rstrtod, FloatLimits)
{
	struct Case { const char *text; uint32_t want; };
	const Case cases[] = {
		{"3.4028235e38", 0x7F7FFFFFu}, {"3.5e38", 0x7F800000u}, {"-3.5e38", 0xFF800000u},
		{"1.4e-45", 0x00000001u}, {"7e-46", 0x00000000u}, {"7.1e-46", 0x00000001u},
		{"1.17549435e-38", 0x00800000u}, {"16777217", 0x4B800000u}, {"16777219", 0x4B800002u},
		{"-nan", 0xFFC00000u}, {"nan", 0x7FC00000u}, {"-0", 0x80000000u}, {"0.1", 0x3DCCCCCDu},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.want, Bits(rstrtof(c.text, nullptr))) << c.text;
}

TEST(Rstrtod, BoundedLength)
{
	// no terminator follows the bytes: a read past them is caught
	struct Case { const char *text; size_t len; double want; size_t used; };
	const Case cases[] = {
		{"123", 2, 12.0, 2}, {"1e5", 2, 1.0, 1}, {"1e+5", 3, 1.0, 1}, {"infinity", 7, INFINITY, 3},
		{"  7", 2, 0.0, 0}, {"-", 1, 0.0, 0}, {"12345678901234567890", 9, 123456789.0, 9},
		{"1.25", 3, 1.2, 3}, {"0.1", 0, 0.0, 0},
		// exponents of one to four digits, ending at the bound or cut by it
		{"1e123", 3, 10.0, 3}, {"1e123", 4, 1e12, 4}, {"2e-305", 6, 2e-305, 6}, {"1e0012", 6, 1e12, 6},
		{"5e-1234", 7, 0.0, 7}, {"3e2", 3, 300.0, 3},
	};
	for (const Case &c : cases)
	{
		std::unique_ptr<char[]> exact(new char[c.len ? c.len : 1]);
		memcpy(exact.get(), c.text, c.len);
		size_t used = 99;
		EXPECT_EQ(Bits(c.want), Bits(rstrtod_len(exact.get(), c.len, &used))) << c.text << " " << c.len;
		EXPECT_EQ(c.used, used) << c.text << " " << c.len;
		EXPECT_EQ(Bits((float)c.want), Bits(rstrtof_len(exact.get(), c.len, &used))) << c.text;
	}
	size_t used = 99;
	EXPECT_EQ(8.0, rstrtod_len("8\0" "9", 3, &used));
	EXPECT_EQ(1u, used) << "a NUL is only a non-digit";
	EXPECT_EQ(0.0, rstrtod_len(nullptr, 4, &used));
	EXPECT_EQ(0u, used);
}

TEST(Rstrtod, TextOfAnyLengthParsesAsItsBoundedBytes)
{
	// short text is scanned as bounded at its NUL, longer text to its NUL as
	// it comes: lengths on both sides of the change, digit runs across it,
	// each on the heap at its exact size so that a read past the NUL is caught
	const std::string digits = "31415926535897932384626433832795028841971693993751058209749445923078164";
	for (size_t len = 1; len <= 80; len++)
	{
		for (const std::string &form : {std::string("-"), std::string("0."), std::string(" 1"), std::string("+.")})
		{
			for (const char *tail : {"", "e-7", "x"})
			{
				const std::string text = (form + digits).substr(0, len) + tail;
				std::unique_ptr<char[]> exact(new char[text.size() + 1]);
				memcpy(exact.get(), text.c_str(), text.size() + 1);
				char *end = nullptr;
				size_t used = 99;
				const double d = rstrtod(exact.get(), &end);
				EXPECT_EQ(Bits(rstrtod_len(exact.get(), text.size(), &used)), Bits(d)) << text;
				EXPECT_EQ(used, (size_t)(end - exact.get())) << text;
				EXPECT_EQ(Bits(strtod(text.c_str(), nullptr)), Bits(d)) << text;
				const float f = rstrtof(exact.get(), &end);
				EXPECT_EQ(Bits(rstrtof_len(exact.get(), text.size(), &used)), Bits(f)) << text;
				EXPECT_EQ(used, (size_t)(end - exact.get())) << text;
			}
		}
	}
	EXPECT_EQ(12.0, rstrtod("12\0" "34", nullptr)) << "the NUL ends the text";
}

TEST(Rstrtod, DigitsAroundTheNineteenth)
{
	// 2^53 + 1 is the midpoint between two doubles: it rounds to even unless a
	// non-zero digit follows, however far past the 19th. The point goes at every
	// place, with leading zeros before or after it, so both scanners see the
	// 19th digit fall in the integer part, in the fraction, or past the text.
	for (int zeros = 0; zeros <= 6; zeros++)
	{
		for (const char *last : {"", "1", "0"})
		{
			const std::string d = "9007199254740993" + std::string((size_t)zeros, '0') + last;
			for (size_t q = 0; q <= d.size(); q++)
			{
				for (const char *lead : {"", "0", "000", "0.00"})
				{
					const bool point = strchr(lead, '.') != nullptr;
					if (point && q)
						continue;
					std::string text = lead + d.substr(0, q);
					text += point ? d.substr(q) : "." + d.substr(q);
					text += "e" + std::to_string(16 - (point ? -2 : (int)q));
					std::unique_ptr<char[]> exact(new char[text.size() + 1]);
					memcpy(exact.get(), text.c_str(), text.size() + 1);
					char *end = nullptr;
					size_t used = 99;
					const double want = strtod(text.c_str(), nullptr);
					EXPECT_EQ(Bits(want), Bits(rstrtod(exact.get(), &end))) << text;
					EXPECT_EQ(text.size(), (size_t)(end - exact.get())) << text;
					EXPECT_EQ(Bits(want), Bits(rstrtod_len(exact.get(), text.size(), &used))) << text;
					EXPECT_EQ(text.size(), used) << text;
					EXPECT_EQ(Bits(strtof(text.c_str(), nullptr)), Bits(rstrtof(exact.get(), nullptr))) << text;
				}
			}
		}
	}
	EXPECT_EQ(9007199254740992.0, rstrtod("9007199254740993.000000", nullptr));
	EXPECT_EQ(9007199254740994.0, rstrtod("90071992547409930.00001e-1", nullptr));
}

// ---- Generated strings ------------------------------------------------------

struct Rng
{
	uint64_t s;
	uint64_t Next()
	{
		uint64_t z = (s += UINT64_C(0x9E3779B97F4A7C15));
		z = (z ^ (z >> 30)) * UINT64_C(0xBF58476D1CE4E5B9);
		z = (z ^ (z >> 27)) * UINT64_C(0x94D049BB133111EB);
		return z ^ (z >> 31);
	}
	uint32_t Below(uint32_t n) { return (uint32_t)(Next() % n); }
	int Between(int lo, int hi) { return lo + (int)Below((uint32_t)(hi - lo + 1)); }
};

// A non-negative integer in base 10^9 limbs, least significant first.
struct Big
{
	std::vector<uint32_t> limbs;
	explicit Big(uint64_t v)
	{
		do
		{
			limbs.push_back((uint32_t)(v % 1000000000u));
			v /= 1000000000u;
		} while (v);
	}
	void Multiply(uint32_t by) // by < 2^32
	{
		uint64_t carry = 0;
		for (uint32_t &l : limbs)
		{
			uint64_t p = (uint64_t)l * by + carry;
			l = (uint32_t)(p % 1000000000u);
			carry = p / 1000000000u;
		}
		while (carry)
		{
			limbs.push_back((uint32_t)(carry % 1000000000u));
			carry /= 1000000000u;
		}
	}
	void MultiplyPower(uint32_t base, uint32_t chunk, int chunk_exp, int exp)
	{
		for (; exp >= chunk_exp; exp -= chunk_exp)
			Multiply(chunk);
		while (exp-- > 0)
			Multiply(base);
	}
	std::string Digits() const
	{
		char buf[16];
		std::string out = std::to_string(limbs.back());
		for (size_t i = limbs.size() - 1; i-- > 0;)
		{
			snprintf(buf, sizeof(buf), "%09u", limbs[i]);
			out += buf;
		}
		return out;
	}
};

// The exact decimal of odd * 2^k.
std::string ExactDecimal(uint64_t odd, int k)
{
	Big b(odd);
	if (k >= 0)
	{
		b.MultiplyPower(2, 1u << 29, 29, k);
		return b.Digits();
	}
	b.MultiplyPower(5, 1220703125u, 13, -k); // 5^13
	std::string d = b.Digits();
	size_t frac = (size_t)-k;
	if (d.size() <= frac)
		d.insert(0, frac - d.size() + 1, '0');
	d.insert(d.size() - frac, ".");
	return d;
}

// The midpoint between a random double (or float) and its upper neighbour,
// exact or nudged by a digit, and sometimes rewritten with an exponent.
std::string Midpoint(Rng &r, bool as_float, bool wide_exponent)
{
	const int bits = as_float ? 24 : 53, min_exp = as_float ? -149 : -1074, max_exp = as_float ? 104 : 971;
	uint64_t m;
	int e;
	if (r.Below(8) == 0)
	{
		m = r.Next() & ((UINT64_C(1) << (bits - 1)) - 1); // a subnormal
		e = min_exp;
	}
	else
	{
		m = (UINT64_C(1) << (bits - 1)) | (r.Next() & ((UINT64_C(1) << (bits - 1)) - 1));
		e = wide_exponent ? r.Between(min_exp, max_exp) : r.Between(-bits - 40, 40);
	}
	std::string d = ExactDecimal(2 * m + 1, e - 1);
	switch (r.Below(6))
	{
	case 0:
		d += r.Below(2) ? "0000000000000000000000001" : "1"; // just above
		break;
	case 1:
		if (d.size() > 20)
			d.resize(17 + r.Below((uint32_t)d.size() - 17)); // just below (or above a cut zero)
		break;
	case 2:
		d += "000";
		break;
	default:
		break;
	}
	if (r.Below(3) == 0)
	{
		// move the point: d * 10^shift written with an exponent of -shift
		size_t point = d.find('.');
		std::string digits = d;
		int exp = 0;
		if (point != std::string::npos)
		{
			digits.erase(point, 1);
			exp = -(int)(d.size() - point - 1);
		}
		size_t lead = digits.find_first_not_of('0');
		if (lead != std::string::npos && lead + 1 < digits.size())
			digits.erase(0, lead);
		d = digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exp + (int)digits.size() - 1);
	}
	return d;
}

void AppendDigits(Rng &r, std::string &s, int n)
{
	for (int i = 0; i < n; i++)
		s += (char)('0' + r.Below(10));
}

// Digits with the point somewhere (or nowhere) and an exponent in [lo, hi].
std::string Plain(Rng &r, int digits, int exp_lo, int exp_hi)
{
	std::string s;
	int point = r.Below(3) ? r.Between(0, digits) : -1;
	for (int i = 0; i < digits; i++)
	{
		if (i == point)
			s += '.';
		s += (char)('0' + r.Below(10));
	}
	if (point == digits)
		s += '.';
	if (exp_lo <= exp_hi && r.Below(4))
	{
		int e = r.Between(exp_lo, exp_hi);
		s += r.Below(2) ? 'e' : 'E';
		if (e >= 0 && r.Below(2))
			s += '+';
		s += std::to_string(e);
	}
	return s;
}

std::string Generate(Rng &r)
{
	static const char *const odd[] = {
		"inf", "-Infinity", "nan", "-NaN", "infinit", "  +.e5", ".", "-", "", " 12 ", "1e", "1e+", "0.e-", "e5",
		"00000", "-0.0e0", "\t\v\f\r\n 7", "1..2", "+-1", "9e99999999999999999", "1e-00000000000000000005",
	};
	std::string s;
	uint32_t kind = r.Below(1000);
	if (r.Below(16) == 0)
		s += r.Below(2) ? "-" : "+";
	if (kind < 520)
		s += Plain(r, r.Between(1, 19), -40, 40);
	else if (kind < 650)
	{
		// the shortest and longer renderings of random doubles
		uint64_t bits = r.Next() & UINT64_C(0x7FFFFFFFFFFFFFFF);
		double v;
		memcpy(&v, &bits, sizeof(v));
		if (!std::isfinite(v))
			v = 1.5;
		char buf[64];
		snprintf(buf, sizeof(buf), r.Below(2) ? "%.*e" : "%.*g", (int)r.Between(1, 19), v);
		s += buf;
	}
	else if (kind < 740)
	{
		// near and below the smallest normals of both types
		if (r.Below(2))
			s += Plain(r, r.Between(1, 25), 0, -1) + "e-" + std::to_string(r.Between(300, 345));
		else
			s += Plain(r, r.Between(1, 12), 0, -1) + "e-" + std::to_string(r.Between(36, 47));
	}
	else if (kind < 860)
		s += Plain(r, r.Between(20, 60), -330, 310);
	else if (kind < 863)
		s += Plain(r, r.Between(60, 900), -400, 400);
	else if (kind < 890)
	{
		s += Plain(r, r.Between(1, 30), 0, -1) + (r.Below(2) ? "e" : "e-");
		if (r.Below(2))
			s += std::string(r.Below(12), '0');
		AppendDigits(r, s, r.Between(1, 14));
	}
	else if (kind < 980)
		s += Midpoint(r, r.Below(2), r.Below(100) == 0);
	else
		s += odd[r.Below(sizeof(odd) / sizeof(odd[0]))];
	if (r.Below(8) == 0)
		s += "z9";
	return s;
}

// Under the sanitizers and the ARM emulator the parsers run many times slower;
// a tenth of the strings still covers every kind of input thousands of times.
uint32_t GeneratedStrings()
{
#if defined(TAVRO_SANITIZE) || defined(TAVRO_TSAN) || defined(__arm__)
	return 1000000;
#else
	return 10000000;
#endif
}

// Compares n generated strings, whole and (every eighth) cut to a prefix at
// the very end of a block; returns the first few that differ.
std::vector<std::string> CompareGenerated(uint64_t seed, uint32_t n)
{
	Rng r{seed};
	const size_t kTail = 2048;
	std::unique_ptr<char[]> tail(new char[kTail]);
	char *tail_end = tail.get() + kTail;
	std::vector<std::string> failures;

	for (uint32_t i = 0; i < n && failures.size() < 10; i++)
	{
		std::string s = Generate(r);
		const char *text = s.c_str();
		char *end_ours, *end_peer;

		double d_ours = rstrtod(text, &end_ours), d_peer = strtod(text, &end_peer);
		if (Bits(d_ours) != Bits(d_peer) || end_ours != end_peer)
			failures.push_back("double \"" + s + "\"");
		float f_ours = rstrtof(text, &end_ours), f_peer = strtof(text, &end_peer);
		if (Bits(f_ours) != Bits(f_peer) || end_ours != end_peer)
			failures.push_back("float \"" + s + "\"");

		if (i % 8 || s.size() > kTail)
			continue;
		size_t len = r.Below((uint32_t)s.size() + 1);
		std::string prefix = s.substr(0, len);
		memcpy(tail_end - len, text, len);
		size_t used;
		d_ours = rstrtod_len(tail_end - len, len, &used);
		d_peer = strtod(prefix.c_str(), &end_peer);
		if (Bits(d_ours) != Bits(d_peer) || used != (size_t)(end_peer - prefix.c_str()))
			failures.push_back("bounded double \"" + prefix + "\"");
		f_ours = rstrtof_len(tail_end - len, len, &used);
		f_peer = strtof(prefix.c_str(), &end_peer);
		if (Bits(f_ours) != Bits(f_peer) || used != (size_t)(end_peer - prefix.c_str()))
			failures.push_back("bounded float \"" + prefix + "\"");
	}
	return failures;
}

// The C library's parsers are slow on long inputs: four threads share the work.
TEST(RstrtodDifferential, BitIdenticalToTheCLibrary)
{
	const int kThreads = 4;
	const uint32_t n = GeneratedStrings();
	std::vector<std::vector<std::string>> failures(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([&failures, t, n] { failures[t] = CompareGenerated(20240611 + t, n / kThreads); });
	for (std::thread &t : threads)
		t.join();
	for (const auto &list : failures)
	{
		for (const std::string &f : list)
			ADD_FAILURE() << f;
	}
}

} // namespace
