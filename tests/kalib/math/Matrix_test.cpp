/*
 * Checks the square matrix classes from 2x2 to 6x6. The typed tests run one body over the five
 * sizes and reach the elements through a flat float pointer in row order, with Reference supplying
 * double-precision determinants and inverses to compare against. The plain tests after them cover
 * what particular sizes offer: vector products, homogeneous points, conversions to angles,
 * quaternions and rotations, and inertia tensors. Where the inputs are small integers results are
 * compared exactly; tolerances appear where rounding enters.
 */
#include "kalib/math/Matrix.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "kalib/math/Angles.h"
#include "kalib/math/Quat.h"
#include "kalib/math/Rotation.h"

namespace {

// The comma expression runs Init while the file's statics are set up, so the math tables are ready
// before the first test body starts.
const bool mathReady = (kaMath::Init(), true);

// Derives the dimension from the number of floats, e.g. 25 floats give 5. This holds only for
// types that store nothing but their elements, and a count not listed falls through to 6.
template <class Mat>
constexpr int SizeOf() {
	return int(sizeof(Mat) / sizeof(float) == 4 ? 2 : sizeof(Mat) / sizeof(float) == 9 ? 3
			: sizeof(Mat) / sizeof(float) == 16 ? 4 : sizeof(Mat) / sizeof(float) == 25 ? 5 : 6);
}

template <class Mat>
Mat FromElements(const std::vector<double> &e) {
	Mat m;
	for (int i = 0; i < SizeOf<Mat>() * SizeOf<Mat>(); i++) {
		m.ToFloatPtr()[i] = float(e[i]);
	}
	return m;
}

template <class Mat>
Mat Diagonal(float value) {
	Mat m;
	m.Zero();
	for (int i = 0; i < SizeOf<Mat>(); i++) {
		m[i][i] = value;
	}
	return m;
}

// The determinant and inverse in double precision by Gauss-Jordan with pivoting.
double Reference(int n, const float *m, std::vector<double> *inverse) {
	// The same row operations are applied to both arrays: as a turns into the identity, inv, which
	// starts as the identity, turns into the inverse.
	std::vector<double> a(m, m + n * n), inv(n * n, 0.0);
	for (int i = 0; i < n; i++) {
		inv[i * n + i] = 1;
	}
	double det = 1;
	for (int c = 0; c < n; c++) {
		// Taking the largest remaining element of the column limits rounding and steps over a zero
		// on the diagonal. The scrambled matrix below needs it at once, since its only nonzero in
		// column 0 is in the last row.
		int pivot = c;
		for (int r = c + 1; r < n; r++) {
			if (std::fabs(a[r * n + c]) > std::fabs(a[pivot * n + c])) {
				pivot = r;
			}
		}
		if (pivot != c) {
			for (int k = 0; k < n; k++) {
				std::swap(a[c * n + k], a[pivot * n + k]);
				std::swap(inv[c * n + k], inv[pivot * n + k]);
			}
			// Swapping two rows flips the sign of a determinant.
			det = -det;
		}
		// The determinant is the product of the pivots. The pivot is copied first because the loop
		// overwrites its element with 1. Callers must pass an invertible matrix, as a singular one
		// leads to a division by zero here.
		const double p = a[c * n + c];
		det *= p;
		for (int k = 0; k < n; k++) {
			a[c * n + k] /= p;
			inv[c * n + k] /= p;
		}
		for (int r = 0; r < n; r++) {
			if (r != c) {
				// Saved before the loop, which clears this very element when k reaches c.
				const double f = a[r * n + c];
				for (int k = 0; k < n; k++) {
					a[r * n + k] -= f * a[c * n + k];
					inv[r * n + k] -= f * inv[c * n + k];
				}
			}
		}
	}
	// A null pointer asks for the determinant alone.
	if (inverse) {
		*inverse = inv;
	}
	return det;
}

template <class Mat>
class MatrixTest : public ::testing::Test {};

using MatrixTypes = ::testing::Types<kaMat2, kaMat3, kaMat4, kaMat5, kaMat6>;
// Instantiates the typed tests below once per listed class, which they see as TypeParam.
TYPED_TEST_SUITE(MatrixTest, MatrixTypes);

TYPED_TEST(MatrixTest, IdentityAndZeroRows) {
	using Mat = TypeParam;
	constexpr int N = SizeOf<Mat>();
	Mat id;
	id.Identity();
	EXPECT_TRUE(id.IsIdentity());
	for (bool fast : { false, true }) {
		Mat m = id;
		EXPECT_TRUE(fast ? m.InverseFastSelf() : m.InverseSelf());
		EXPECT_EQ(m, id) << N << " fast " << fast;
		// a zero row (or column) is singular: false, and nothing changes
		for (int zero = 0; zero < N; zero++) {
			// Seeding with the row index gives the full and the fast inverse the same matrix for a
			// given row, and makes a failure repeatable.
			std::mt19937 rng(zero);
			std::uniform_real_distribution<float> value(-2, 2);
			Mat singular;
			for (int i = 0; i < N * N; i++) {
				singular.ToFloatPtr()[i] = value(rng);
			}
			for (int c = 0; c < N; c++) {
				singular[zero][c] = 0.0f;
			}
			Mat copy = singular;
			EXPECT_FALSE(fast ? copy.InverseFastSelf() : copy.InverseSelf()) << N << " row " << zero;
			// Comparing bytes also catches a zero whose sign was changed, which a float comparison
			// would let through.
			EXPECT_EQ(memcmp(&copy, &singular, sizeof(Mat)), 0);
			// Transposing turns the zero row into a zero column, the second singular shape to
			// refuse.
			copy.TransposeSelf();
			const Mat before = copy;
			EXPECT_FALSE(fast ? copy.InverseFastSelf() : copy.InverseSelf()) << N << " column " << zero;
			EXPECT_EQ(memcmp(&copy, &before, sizeof(Mat)), 0);
		}
	}
}

TYPED_TEST(MatrixTest, InversesAgainstDoublePrecision) {
	using Mat = TypeParam;
	constexpr int N = SizeOf<Mat>();
	std::mt19937 rng(N);
	std::uniform_real_distribution<float> value(-1, 1);
	for (int trial = 0; trial < 200; trial++) {
		Mat m;
		for (int i = 0; i < N * N; i++) {
			m.ToFloatPtr()[i] = value(rng);
		}
		// diagonally dominant, so every leading block is well conditioned too
		for (int i = 0; i < N; i++) {
			// The diagonal ends up between N - 1 and N + 1, while the other N - 1 elements of a
			// row add up to at most N - 1 in magnitude.
			m[i][i] += float(N);
		}
		std::vector<double> inverse;
		const double det = Reference(N, m.ToFloatPtr(), &inverse);
		// The tolerance is relative because the determinant grows roughly like N to the power N,
		// which is 46656 for N = 6.
		EXPECT_NEAR(m.Determinant(), det, 1e-5 * std::fabs(det)) << N;
		for (bool fast : { false, true }) {
			Mat inv = m;
			ASSERT_TRUE(fast ? inv.InverseFastSelf() : inv.InverseSelf());
			for (int i = 0; i < N * N; i++) {
				ASSERT_NEAR(inv.ToFloatPtr()[i], inverse[i], 2e-6) << N << " fast " << fast << " element " << i;
			}
			// A check that does not depend on Reference: the product with the original must come
			// out as the identity.
			EXPECT_TRUE((m * inv).Compare(Diagonal<Mat>(1.0f), 1e-5f));
		}
		EXPECT_EQ(m.Inverse(), [&] { Mat r = m; r.InverseSelf(); return r; }());
	}
	// scrambled rows: a permutation with no dominant diagonal
	Mat p;
	// For N = 3 the rows are 0 1 0, 0 0 2 and 3 0 0. Only InverseSelf is asked, because for N = 4
	// the leading 2x2 block is 0 1 0 0, which is singular and which the block inverse refuses.
	p.Zero();
	for (int i = 0; i < N; i++) {
		p[i][(i + 1) % N] = float(i + 1);
	}
	std::vector<double> inverse;
	Reference(N, p.ToFloatPtr(), &inverse);
	Mat inv = p;
	ASSERT_TRUE(inv.InverseSelf());
	for (int i = 0; i < N * N; i++) {
		EXPECT_NEAR(inv.ToFloatPtr()[i], inverse[i], 1e-6) << N;
	}
}

TYPED_TEST(MatrixTest, SingularThreshold) {
	using Mat = TypeParam;
	constexpr int N = SizeOf<Mat>();
	// determinants of 1e-20 and 1e-12 from a diagonal
	for (bool fast : { false, true }) {
		Mat tiny = Diagonal<Mat>(1.0f);
		// Together with the 1e-12 case this brackets the limit: a determinant of 1e-20 must be
		// refused with the matrix unchanged, one of 1e-12 must still be inverted.
		tiny[0][0] = 1e-20f;
		Mat copy = tiny;
		EXPECT_FALSE(fast ? copy.InverseFastSelf() : copy.InverseSelf()) << N;
		EXPECT_EQ(copy, tiny);
		Mat small = Diagonal<Mat>(1.0f);
		// The small element sits in the last place, so for the larger sizes the leading block
		// remains an identity and only the final part of the fast inverse meets the small value.
		small[N - 1][N - 1] = 1e-12f;
		ASSERT_TRUE(fast ? small.InverseFastSelf() : small.InverseSelf()) << N;
		// Floats near 1e12 are 65536 apart, so the tolerance of 1e6 allows about 15 steps.
		EXPECT_NEAR(small[N - 1][N - 1], 1e12f, 1e6f);
		EXPECT_EQ(small[0][0], 1.0f);
	}
}

TYPED_TEST(MatrixTest, ArithmeticAndTranspose) {
	using Mat = TypeParam;
	constexpr int N = SizeOf<Mat>();
	Mat a, b;
	for (int i = 0; i < N * N; i++) {
		// Small integers keep the sums and products exact in float, so the results can be compared
		// with EXPECT_EQ whatever order the class adds them in.
		a.ToFloatPtr()[i] = float(i);
		b.ToFloatPtr()[i] = float(i % 3) - 1.0f;
	}
	const Mat t = a.Transpose();
	for (int r = 0; r < N; r++) {
		for (int c = 0; c < N; c++) {
			EXPECT_EQ(t[r][c], a[c][r]);
			float sum = 0;
			for (int k = 0; k < N; k++) {
				sum += a[r][k] * b[k][c];
			}
			EXPECT_EQ((a * b)[r][c], sum);
			EXPECT_EQ((a + b)[r][c], a[r][c] + b[r][c]);
			EXPECT_EQ((a - b)[r][c], a[r][c] - b[r][c]);
			EXPECT_EQ((a * 2.0f)[r][c], 2.0f * a[r][c]);
		}
	}
	Mat s = a;
	EXPECT_EQ(s.TransposeSelf(), t);
	EXPECT_EQ(t.Transpose(), a);
	EXPECT_EQ(Diagonal<Mat>(2.0f).Trace(), 2.0f * N);
	// The offset of 1e-4 is large enough to register even beside 35, the largest element, so the
	// comparison without a tolerance has to notice it.
	EXPECT_TRUE(a.Compare(a + Diagonal<Mat>(1e-4f), 1e-3f));
	EXPECT_FALSE(a.Compare(a + Diagonal<Mat>(1e-4f)));
	// the elements in row order
	std::string expected;
	for (int i = 0; i < N * N; i++) {
		expected += (i ? " " : "") + std::to_string(i);
	}
	EXPECT_EQ(a.ToString(), expected);
}

TEST(Matrix, Constants) {
	EXPECT_TRUE(mat2_identity.IsIdentity());
	EXPECT_TRUE(mat3_identity.IsIdentity());
	EXPECT_TRUE(mat4_identity.IsIdentity());
	EXPECT_TRUE(mat5_identity.IsIdentity());
	EXPECT_TRUE(mat6_identity.IsIdentity());
	EXPECT_EQ(mat3_zero, Diagonal<kaMat3>(0.0f));
	EXPECT_EQ(mat6_zero, Diagonal<kaMat6>(0.0f));
	// The std::string makes EXPECT_EQ compare text; two char pointers would be compared by
	// address.
	EXPECT_EQ(mat2_zero.ToString(), std::string("0 0 0 0"));
	EXPECT_EQ(mat4_zero, Diagonal<kaMat4>(0.0f));
	EXPECT_EQ(mat5_zero, Diagonal<kaMat5>(0.0f));
}

// The block inverse refuses (and leaves the matrix), the cofactor one inverts.
template <class Mat>
void ExpectOnlyTheFullInverse(const Mat &m, const Mat &identity) {
	Mat fast = m;
	EXPECT_FALSE(fast.InverseFastSelf());
	EXPECT_EQ(fast, m);
	Mat full = m;
	ASSERT_TRUE(full.InverseSelf());
	// Exact equality is fair because the callers pass permutation matrices, whose inverses hold
	// only zeros and ones.
	EXPECT_EQ(full * m, identity);
}

TEST(Matrix, BlockInverseNeedsAnInvertibleLeadingBlock) {
	// the permutation swapping the first two rows with the last two: invertible,
	// but its leading 2x2 block is zero
	ExpectOnlyTheFullInverse(kaMat4(0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0), mat4_identity);
	// a 6x6 whose leading 3x3 block is singular
	kaMat6 six = mat6_identity;
	// Swaps rows 1 and 4 of the identity. The leading 3x3 block becomes diagonal 1 0 1 with
	// determinant 0, while the whole matrix has determinant -1.
	six[1][1] = 0.0f;
	six[1][4] = 1.0f;
	six[4][1] = 1.0f;
	six[4][4] = 0.0f;
	ExpectOnlyTheFullInverse(six, mat6_identity);
}

TEST(Matrix, Mat3VectorProducts) {
	const kaMat3 m(1, 2, 3, 4, 5, 6, 7, 8, 10);
	const kaVec3 v(1, -1, 2);
	// the sum of the rows weighted by the components, either way round
	const kaVec3 weighted = m[0] * 1.0f - m[1] + m[2] * 2.0f;
	// Both orders give (1,2,3) - (4,5,6) + 2 * (7,8,10) = (11, 13, 17).
	EXPECT_EQ(m * v, weighted);
	EXPECT_EQ(v * m, weighted);
	kaVec3 inPlace = v;
	inPlace *= m;
	EXPECT_EQ(inPlace, weighted);
	kaVec3 projected;
	m.ProjectVector(v, projected);
	// ProjectVector takes the dot product with each row instead, giving (5, 11, 19), which is the
	// product with the transpose.
	EXPECT_EQ(projected, kaVec3(m[0] * v, m[1] * v, m[2] * v));
	EXPECT_EQ(projected, m.Transpose() * v);
	kaVec3 back;
	m.UnprojectVector(v, back);
	EXPECT_EQ(back, m * v);
	EXPECT_EQ(m.Determinant(), -3.0f);
	kaMat3 inv = m;
	ASSERT_TRUE(inv.InverseSelf());
	EXPECT_TRUE((inv * m).Compare(mat3_identity, 1e-6f));
}

TEST(Matrix, Mat4HomogeneousPoint) {
	kaMat4 m = mat4_identity;
	m[0][3] = 5.0f;  // translation along x
	// Unlike the 3x3 product, this one dots the rows with (x, y, z, 1), so the offset belongs in
	// the last column: 1 + 5 = 6.
	EXPECT_EQ(m * kaVec3(1, 2, 3), kaVec3(6, 2, 3));
	m[3].Set(0, 0, 0, 2);
	// The result is divided by the w of 2, so (6, 2, 3) becomes (3, 1, 1.5). A w of 0 yields the
	// origin instead of a division by zero.
	EXPECT_EQ(m * kaVec3(1, 2, 3), kaVec3(3, 1, 1.5f));
	m[3].Set(0, 0, 0, 0);
	EXPECT_EQ(m * kaVec3(1, 2, 3), vec3_origin);
	EXPECT_EQ(mat4_identity * kaVec4(1, 2, 3, 4), kaVec4(1, 2, 3, 4));
	const kaMat4 rows(1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
	// Dotting with rows gives 1 + 2 + 3 + 4 = 10 in x; summing columns would give (1, 3, 4, 5).
	EXPECT_EQ(rows * kaVec4(1, 1, 1, 1), kaVec4(10, 1, 1, 1));
}

TEST(Matrix, ToAngles) {
	EXPECT_EQ(mat3_identity.ToAngles(), kaAngles(0, 0, 0));
	// looking straight up: pitch -90 is m[0][2] = 1, roll 0, the yaw from the second row
	const kaMat3 up = kaAngles(-90, 30, 0).ToMat3();
	const kaAngles a = up.ToAngles();
	EXPECT_NEAR(a.pitch, -90.0f, 1e-3f);
	EXPECT_EQ(a.roll, 0.0f);
	// At this pitch yaw and roll turn about the same axis, so the rebuilt matrix is what must
	// agree, not the separate angles.
	EXPECT_TRUE(a.ToMat3().Compare(up, 1e-5f)) << a.ToString();
	const kaMat3 lookUp(0, 0, -1, 0, 1, 0, 1, 0, 0);
	const kaAngles b = lookUp.ToAngles();
	EXPECT_NEAR(b.pitch, 90.0f, 1e-5f);
	EXPECT_EQ(b.roll, 0.0f);
	EXPECT_EQ(b.yaw, -atan2f(0, 1) * kaMath::M_RAD2DEG);
	// an element beyond 1 from rounding is clamped rather than a NaN
	const kaMat3 beyond(0, 0, 1.0000001f, 0, 1, 0, -1, 0, 0);
	EXPECT_NEAR(beyond.ToAngles().pitch, -90.0f, 1e-5f);
}

TEST(Matrix, ToQuatAndRotation) {
	EXPECT_EQ(mat3_identity.ToQuat(), kaQuat(0, 0, 0, 1));
	const kaMat3 halfTurn(-1, 0, 0, 0, -1, 0, 0, 0, 1);
	// The trace is -1, so w, half the root of 1 + trace, is 0 and cannot serve as a divisor; the
	// largest diagonal element, here z, has to lead.
	EXPECT_TRUE(halfTurn.ToQuat().Compare(kaQuat(0, 0, 1, 0), 1e-7f));
	// both other axes of the largest-diagonal fallback
	EXPECT_TRUE(kaMat3(1, 0, 0, 0, -1, 0, 0, 0, -1).ToQuat().Compare(kaQuat(1, 0, 0, 0), 1e-7f));
	EXPECT_TRUE(kaMat3(-1, 0, 0, 0, 1, 0, 0, 0, -1).ToQuat().Compare(kaQuat(0, 1, 0, 0), 1e-7f));

	// a turn past a half turn with w < 0 in the fallback: the compressed form negates x, y, z
	const kaQuat q(0.57f, 0.57f, 0.57f, -0.1f);
	// After scaling, w is about -0.101 and the trace, 4 * w * w - 1, about -0.96, which selects
	// the fallback. A quaternion and its negation describe the same rotation, so the sign of w is
	// asserted separately below.
	const kaQuat unit = kaQuat(q).Normalize();
	const kaQuat back = unit.ToMat3().ToQuat();
	ASSERT_LT(back.w, 0.0f);
	EXPECT_TRUE(back.Compare(unit, 1e-5f));
	EXPECT_TRUE(unit.ToMat3().ToCQuat() == kaCQuat(-back.x, -back.y, -back.z));

	const kaRotation none = mat3_identity.ToRotation();
	// The identity has no axis of its own; the z axis with angle 0 is the agreed answer.
	EXPECT_EQ(none.GetVec(), kaVec3(0, 0, 1));
	EXPECT_EQ(none.GetAngle(), 0.0f);
	EXPECT_EQ(none.GetOrigin(), vec3_origin);
	// a quarter turn about x: an exactly axial axis
	const kaMat3 quarter(1, 0, 0, 0, 0, 1, 0, -1, 0);
	const kaRotation r = quarter.ToRotation();
	int nonZero = 0;
	for (int i = 0; i < 3; i++) {
		if (r.GetVec()[i] != 0.0f) {
			nonZero++;
			// Only the magnitude is checked, leaving open which way the axis points.
			EXPECT_EQ(kaMath::Fabs(r.GetVec()[i]), 1.0f);
		}
	}
	EXPECT_EQ(nonZero, 1);
	EXPECT_NEAR(r.GetAngle(), 90.0f, 1e-4f);
	EXPECT_EQ(r.ToMat3(), quarter);
	EXPECT_TRUE(kaRotation(vec3_origin, r.GetVec(), r.GetAngle()).ToMat3().Compare(quarter, 1e-6f));
	// The angular velocity is the axis times the angle in radians, while GetAngle reports degrees.
	EXPECT_TRUE(quarter.ToAngularVelocity().Compare(r.GetVec() * kaMath::HALF_PI, 1e-6f));
}

TEST(Matrix, InertiaOrthoNormalizeAndDegeneracies) {
	const kaMat3 tensor(2, 0.1f, 0.2f, 0.1f, 3, 0.3f, 0.2f, 0.3f, 4);
	EXPECT_EQ(tensor.InertiaTranslate(5.0f, kaVec3(1, 2, 3), vec3_origin), tensor);
	EXPECT_EQ(tensor.InertiaRotate(mat3_identity), tensor);
	// with the negative mass the tensor of a point mass about the origin moves to its centre
	const kaVec3 c(1, 2, 3);
	const float m = 3.0f;
	// A point mass has the tensor m * (|c|^2 * I - c * c^T), with |c|^2 = 1 + 4 + 9 = 14. The
	// first element is 3 * (14 - 1) = 39.
	const kaMat3 aboutOrigin = kaMat3(14, 0, 0, 0, 14, 0, 0, 0, 14) * m -
		kaMat3(c.x * c.x, c.x * c.y, c.x * c.z, c.y * c.x, c.y * c.y, c.y * c.z, c.z * c.x, c.z * c.y, c.z * c.z) * m;
	EXPECT_TRUE(aboutOrigin.InertiaTranslate(-m, c, -c).Compare(mat3_zero, 1e-5f));
	EXPECT_TRUE(mat3_zero.InertiaTranslate(m, c, -c).Compare(aboutOrigin, 1e-5f));
	kaMat3 self = tensor;
	EXPECT_EQ(self.InertiaTranslateSelf(2.0f, kaVec3(1, 0, 0), kaVec3(0, 1, 0)),
		tensor.InertiaTranslate(2.0f, kaVec3(1, 0, 0), kaVec3(0, 1, 0)));
	const kaMat3 rot = kaAngles(0, 90, 0).ToMat3();
	const kaMat3 turned = kaMat3(1, 0, 0, 0, 2, 0, 0, 0, 3).InertiaRotate(rot);
	// A quarter turn about z exchanges the x and y moments, 1 and 2, and leaves the 3 alone.
	EXPECT_TRUE(turned.Compare(kaMat3(2, 0, 0, 0, 1, 0, 0, 0, 3), 1e-6f)) << turned.ToString();
	kaMat3 rotSelf = tensor;
	EXPECT_EQ(rotSelf.InertiaRotateSelf(rot), rot.Transpose() * tensor * rot);

	kaMat3 skew(1, 0.01f, 0, 0.02f, 1, 0.01f, 0, 0.03f, 0.9f);
	skew.OrthoNormalizeSelf();
	EXPECT_TRUE((skew * skew.Transpose()).Compare(mat3_identity, 1e-6f)) << skew.ToString();
	// The first row keeps its direction and is only scaled; the others are adjusted to fit it.
	EXPECT_TRUE(skew[0].Compare(kaVec3(1, 0.01f, 0) * (1.0f / kaVec3(1, 0.01f, 0).Length()), 1e-7f));

	kaMat3 degenerate(0, 0, 0, 0.9999f, 0, 0, 0.6f, 0.8f, 0);
	EXPECT_TRUE(degenerate.FixDegeneracies());
	// The rows are repaired separately: the zero row becomes (0, 0, -1), the nearly axial one
	// snaps to x, and the slanted one stays. The return value tells whether anything changed.
	EXPECT_EQ(degenerate, kaMat3(0, 0, -1, 1, 0, 0, 0.6f, 0.8f, 0));
	kaMat3 id = mat3_identity;
	EXPECT_FALSE(id.FixDegeneracies());
}

}  // namespace
