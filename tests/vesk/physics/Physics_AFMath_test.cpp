// The articulated figure's block products against the plain sums they must
// reproduce bit for bit: every shape from 1 to 7 on each side (7 is past the
// kernels' lanes), with signed zeros, cancellations, subnormals, overflow,
// infinities and NaNs among the entries.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/math/Math.h"
#include "vesk/physics/Physics_AFMath.h"

namespace {

using namespace kaAFMath;

// Element (r, c) of a rows x cols row-major block, or of its transpose.
float At(const std::vector<float> &m, int cols, int r, int c) {
	return m[r * cols + c];
}

kaMatX Block(int rows, int cols, const std::vector<float> &entries) {
	kaMatX m(rows, cols);
	for (int i = 0; i < rows * cols; i++) {
		m.ToFloatPtr()[i] = entries[i];
	}
	return m;
}

// Every NaN as one: which operand's NaN an instruction passes on is the
// compiler's choice, not the arithmetic's.
uint32_t Bits(float f) {
	if (std::isnan(f)) {
		return 0x7FC00000u;
	}
	return kaMath::FloatBits(f);
}

class Entries {
public:
	explicit Entries(int seed) : random(seed) {}
	std::vector<float> Block(int n) {
		static const float special[] = { 0.0f, -0.0f, 1.0f, -1.0f, 3e38f, -3e38f, 1e-39f, -1e-39f, 1e-20f,
			std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
			std::numeric_limits<float>::quiet_NaN(), 0.1f, 16777217.0f };
		const int numSpecial = int(sizeof(special) / sizeof(special[0]));
		std::vector<float> m(n);
		for (float &f : m) {
			// mostly finite values of mixed scale, whose sums round and cancel
			const int pick = random.RandomInt(12);
			f = pick == 0 ? special[random.RandomInt(numSpecial)]
						  : random.CRandomFloat() * float(1 << random.RandomInt(24)) / float(1 << 12);
		}
		return m;
	}

private:
	kaRandom random;
};

void ExpectSameBits(const float *got, const std::vector<float> &want, const char *what, int a, int b, int c) {
	for (size_t i = 0; i < want.size(); i++) {
		ASSERT_EQ(Bits(got[i]), Bits(want[i])) << what << " " << a << "x" << b << "x" << c << " element " << i;
	}
}

TEST(AFMath, BlockProductsKeepThePlainSumsBits) {
	Entries entries(3);
	for (int rows = 1; rows <= 7; rows++) {
		for (int inner = 1; inner <= 7; inner++) {
			for (int cols = 1; cols <= 7; cols++) {
				for (int trial = 0; trial < 40; trial++) {
					std::vector<float> a = entries.Block(rows * inner), at = entries.Block(inner * rows),
									   b = entries.Block(inner * cols);
					std::vector<float> mul(rows * cols), tmul(rows * cols);
					for (int i = 0; i < rows; i++) {
						for (int j = 0; j < cols; j++) {
							float sum = 0.0f, tsum = 0.0f;
							for (int k = 0; k < inner; k++) {
								sum += At(a, inner, i, k) * At(b, cols, k, j);
								tsum += At(at, rows, k, i) * At(b, cols, k, j);
							}
							mul[i * cols + j] = sum;
							tmul[i * cols + j] = tsum;
						}
					}
					const kaMatX ma = Block(rows, inner, a), mat = Block(inner, rows, at), mb = Block(inner, cols, b);
					kaMatX dst;
					Mul(dst, ma, mb);
					ExpectSameBits(dst.ToFloatPtr(), mul, "a * b", rows, inner, cols);
					TransposeMul(dst, mat, mb);
					ExpectSameBits(dst.ToFloatPtr(), tmul, "a^T * b", rows, inner, cols);
				}
			}
		}
	}
}

TEST(AFMath, VectorProductsKeepThePlainSumsBitsForEveryCombination) {
	Entries entries(5);
	const combine_t ops[] = { SET, ADD, SUB };
	for (int rows = 1; rows <= 7; rows++) {
		for (int cols = 1; cols <= 7; cols++) {
			for (int trial = 0; trial < 60; trial++) {
				const combine_t op = ops[trial % 3];
				std::vector<float> m = entries.Block(rows * cols), v = entries.Block(cols), w = entries.Block(rows);
				std::vector<float> start = entries.Block(cols > rows ? cols : rows);
				std::vector<float> mv(start.begin(), start.begin() + rows), tmv(start.begin(), start.begin() + cols);
				for (int i = 0; i < rows; i++) {
					float sum = 0.0f;
					for (int k = 0; k < cols; k++) {
						sum += At(m, cols, i, k) * v[k];
					}
					mv[i] = op == SET ? sum : (op == ADD ? mv[i] + sum : mv[i] - sum);
				}
				for (int j = 0; j < cols; j++) {
					float sum = 0.0f;
					for (int k = 0; k < rows; k++) {
						sum += At(m, cols, k, j) * w[k];
					}
					tmv[j] = op == SET ? sum : (op == ADD ? tmv[j] + sum : tmv[j] - sum);
				}
				const kaMatX mm = Block(rows, cols, m);
				std::vector<float> got(start);
				MulVec(got.data(), mm, v.data(), op);
				ExpectSameBits(got.data(), mv, "m * v", rows, cols, int(op));
				got = start;
				TransposeMulVec(got.data(), mm, w.data(), op);
				ExpectSameBits(got.data(), tmv, "m^T * v", rows, cols, int(op));
			}
		}
	}
}

}  // namespace
