#include "kalib/math/Matrix.h"

#include "kalib/math/Angles.h"
#include "kalib/math/Quat.h"
#include "kalib/math/Rotation.h"

// Constant-initialised, so they hold their values before any other code runs.
const kaMat2 mat2_zero(kaVec2(0, 0), kaVec2(0, 0));
const kaMat2 mat2_identity(kaVec2(1, 0), kaVec2(0, 1));
const kaMat3 mat3_zero(kaVec3(0, 0, 0), kaVec3(0, 0, 0), kaVec3(0, 0, 0));
const kaMat3 mat3_identity(kaVec3(1, 0, 0), kaVec3(0, 1, 0), kaVec3(0, 0, 1));
const kaMat4 mat4_zero(kaVec4(0, 0, 0, 0), kaVec4(0, 0, 0, 0), kaVec4(0, 0, 0, 0), kaVec4(0, 0, 0, 0));
const kaMat4 mat4_identity(kaVec4(1, 0, 0, 0), kaVec4(0, 1, 0, 0), kaVec4(0, 0, 1, 0), kaVec4(0, 0, 0, 1));
const kaMat5 mat5_zero(kaVec5(0, 0, 0, 0, 0), kaVec5(0, 0, 0, 0, 0), kaVec5(0, 0, 0, 0, 0), kaVec5(0, 0, 0, 0, 0),
	kaVec5(0, 0, 0, 0, 0));
const kaMat5 mat5_identity(kaVec5(1, 0, 0, 0, 0), kaVec5(0, 1, 0, 0, 0), kaVec5(0, 0, 1, 0, 0), kaVec5(0, 0, 0, 1, 0),
	kaVec5(0, 0, 0, 0, 1));
const kaMat6 mat6_zero(kaVec6(0, 0, 0, 0, 0, 0), kaVec6(0, 0, 0, 0, 0, 0), kaVec6(0, 0, 0, 0, 0, 0),
	kaVec6(0, 0, 0, 0, 0, 0), kaVec6(0, 0, 0, 0, 0, 0), kaVec6(0, 0, 0, 0, 0, 0));
const kaMat6 mat6_identity(kaVec6(1, 0, 0, 0, 0, 0), kaVec6(0, 1, 0, 0, 0, 0), kaVec6(0, 0, 1, 0, 0, 0),
	kaVec6(0, 0, 0, 1, 0, 0), kaVec6(0, 0, 0, 0, 1, 0), kaVec6(0, 0, 0, 0, 0, 1));

namespace kaMatrixOps {

// 2x2 and 3x3 determinants and adjugates by cofactors, on row-major arrays.
static inline float Determinant2(const float *m) {
	return m[0] * m[3] - m[1] * m[2];
}

static inline void Adjugate2(float *r, const float *m) {
	r[0] = m[3];
	r[1] = -m[1];
	r[2] = -m[2];
	r[3] = m[0];
}

static inline float Determinant3(const float *m) {
	return m[0] * (m[4] * m[8] - m[5] * m[7]) + m[1] * (m[5] * m[6] - m[3] * m[8]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

static inline void Adjugate3(float *r, const float *m) {
	r[0] = m[4] * m[8] - m[5] * m[7];
	r[3] = m[5] * m[6] - m[3] * m[8];
	r[6] = m[3] * m[7] - m[4] * m[6];
	r[1] = m[2] * m[7] - m[1] * m[8];
	r[4] = m[0] * m[8] - m[2] * m[6];
	r[7] = m[1] * m[6] - m[0] * m[7];
	r[2] = m[1] * m[5] - m[2] * m[4];
	r[5] = m[2] * m[3] - m[0] * m[5];
	r[8] = m[0] * m[4] - m[1] * m[3];
}

// The cofactor inverse of the small blocks: false when singular, with the
// single-precision reciprocal of the block inverse.
template <int K>
static inline bool InvertBlock(float *r, const float *m) {
	static_assert(K == 2 || K == 3, "blocks are 2x2 or 3x3");
	const float det = K == 2 ? Determinant2(m) : Determinant3(m);
	if (IsSingular(det)) {
		return false;
	}
	if (K == 2) {
		Adjugate2(r, m);
	} else {
		Adjugate3(r, m);
	}
	const float invDet = 1.0f / det;
	for (int i = 0; i < K * K; i++) {
		r[i] *= invDet;
	}
	return true;
}

// r (rows x cols) = a (rows x inner) * b (inner x cols). Unrolled whole and
// inline: the blocks are 2 or 3 wide, and a call each cost as much as the sums.
template <int ROWS, int INNER, int COLS>
static inline void MultiplyBlocks(float *r, const float *a, const float *b) {
	#pragma GCC unroll 3
	for (int i = 0; i < ROWS; i++) {
		#pragma GCC unroll 3
		for (int j = 0; j < COLS; j++) {
			float sum = a[i * INNER] * b[j];
			#pragma GCC unroll 3
			for (int k = 1; k < INNER; k++) {
				sum += a[i * INNER + k] * b[k * COLS + j];
			}
			r[i * COLS + j] = sum;
		}
	}
}

static int BitCount(unsigned mask) {
	int n = 0;
	for (; mask; mask &= mask - 1) {
		n++;
	}
	return n;
}

// The number of set bits of mask below bit c: the position of column c among the
// columns of a minor.
static int Position(unsigned mask, int c) {
	return BitCount(mask & ((1u << c) - 1));
}

// Every minor of the leading rows (top) or the trailing rows (bottom), indexed by
// the set of its columns: the minor of k columns spans rows 0..k-1, or rows
// N-k..N-1. Each is expanded once from the minors one size smaller: top ones along
// their last row, bottom ones along their first.
template <int N>
struct Minors {
	float of[1 << N];

	Minors(const float *m, bool top) {
		of[0] = 1.0f;
		for (int k = 1; k <= N; k++) {
			const int row = top ? k - 1 : N - k;
			const int rowInMinor = top ? k - 1 : 0;
			for (unsigned mask = 1; mask < (1u << N); mask++) {
				if (BitCount(mask) != k) {
					continue;
				}
				float sum = 0.0f;
				bool first = true;
				for (int c = 0; c < N; c++) {
					if (!(mask & (1u << c))) {
						continue;
					}
					float term = m[row * N + c] * of[mask & ~(1u << c)];
					if ((rowInMinor + Position(mask, c)) & 1) {
						term = -term;
					}
					sum = first ? term : sum + term;
					first = false;
				}
				of[mask] = sum;
			}
		}
	}
};

// The 4x4 determinant comes from the minors of rows 0 to 2 and the expansion along
// row 3; the 5x5 and 6x6 ones from the minors of the lowest rows and the expansion
// along row 0.
template <int N>
float Determinant(const float *m) {
	return Minors<N>(m, N == 4).of[(1u << N) - 1];
}

template <int N>
bool InverseSelf(float *m) {
	const Minors<N> top(m, true);
	const Minors<N> bottom(m, false);
	const unsigned all = (1u << N) - 1;
	const float det = N == 4 ? top.of[all] : bottom.of[all];
	if (IsSingular(det)) {
		return false;
	}
	const double invDet = 1.0 / det;
	float r[N * N];
	for (int i = 0; i < N; i++) {
		for (int j = 0; j < N; j++) {
			// the minor without row i and column j, by the Laplace expansion along
			// its first i rows: products of a top minor and the complementary bottom one
			const unsigned columns = all & ~(1u << j);
			float minor = 0.0f;
			bool first = true;
			for (unsigned s = columns;; s = (s - 1) & columns) {
				if (BitCount(s) == i) {
					int parity = i * (i - 1) / 2;
					for (int c = 0; c < N; c++) {
						if (s & (1u << c)) {
							parity += Position(columns, c);
						}
					}
					float term = top.of[s] * bottom.of[columns & ~s];
					if (parity & 1) {
						term = -term;
					}
					minor = first ? term : minor + term;
					first = false;
				}
				if (s == 0) {
					break;
				}
			}
			const float cofactor = ((i + j) & 1) ? -minor : minor;
			r[j * N + i] = float(cofactor * invDet);
		}
	}
	memcpy(m, r, sizeof(r));
	return true;
}

// The block inverse: A (K x K) leading, D trailing, B top right, C bottom left,
// through the Schur complement; single precision throughout.
template <int N>
bool InverseFastSelf(float *m) {
	constexpr int K = N == 4 ? 2 : 3;
	constexpr int L = N - K;
	float a[K * K], b[K * L], c[L * K], d[L * L];
	for (int i = 0; i < K; i++) {
		for (int j = 0; j < K; j++) {
			a[i * K + j] = m[i * N + j];
		}
		for (int j = 0; j < L; j++) {
			b[i * L + j] = m[i * N + K + j];
		}
	}
	for (int i = 0; i < L; i++) {
		for (int j = 0; j < K; j++) {
			c[i * K + j] = m[(K + i) * N + j];
		}
		for (int j = 0; j < L; j++) {
			d[i * L + j] = m[(K + i) * N + K + j];
		}
	}

	float r0[K * K], r1[K * L], r2[L * L], r3[L * L];
	if (!InvertBlock<K>(r0, a)) {
		return false;
	}
	MultiplyBlocks<K, K, L>(r1, r0, b);
	MultiplyBlocks<L, K, L>(r2, c, r1);
	for (int i = 0; i < L * L; i++) {
		r2[i] -= d[i];
	}
	// nothing is written before both blocks are known to be invertible
	if (!InvertBlock<L>(r3, r2)) {
		return false;
	}

	float cr0[L * K], bottomLeft[L * K], topRight[K * L], r1bl[K * K];
	MultiplyBlocks<L, K, K>(cr0, c, r0);
	MultiplyBlocks<L, L, K>(bottomLeft, r3, cr0);
	MultiplyBlocks<K, L, L>(topRight, r1, r3);
	MultiplyBlocks<K, L, K>(r1bl, r1, bottomLeft);
	for (int i = 0; i < K; i++) {
		for (int j = 0; j < K; j++) {
			m[i * N + j] = r0[i * K + j] - r1bl[i * K + j];
		}
		for (int j = 0; j < L; j++) {
			m[i * N + K + j] = topRight[i * L + j];
		}
	}
	for (int i = 0; i < L; i++) {
		for (int j = 0; j < K; j++) {
			m[(K + i) * N + j] = bottomLeft[i * K + j];
		}
		for (int j = 0; j < L; j++) {
			m[(K + i) * N + K + j] = -r3[i * L + j];
		}
	}
	return true;
}

template float Determinant<4>(const float *m);
template float Determinant<5>(const float *m);
template float Determinant<6>(const float *m);
template bool InverseSelf<4>(float *m);
template bool InverseSelf<5>(float *m);
template bool InverseSelf<6>(float *m);
template bool InverseFastSelf<4>(float *m);
template bool InverseFastSelf<5>(float *m);
template bool InverseFastSelf<6>(float *m);

// The 2x2 and 3x3 inverses: the cofactors times the double-precision reciprocal.
template <int N>
static bool InverseSmallSelf(float *m) {
	const float det = N == 2 ? Determinant2(m) : Determinant3(m);
	if (IsSingular(det)) {
		return false;
	}
	const double invDet = 1.0 / det;
	float adjugate[N * N];
	if (N == 2) {
		Adjugate2(adjugate, m);
	} else {
		Adjugate3(adjugate, m);
	}
	for (int i = 0; i < N * N; i++) {
		m[i] = float(adjugate[i] * invDet);
	}
	return true;
}

}  // namespace kaMatrixOps

bool kaMat2::InverseSelf() {
	return kaMatrixOps::InverseSmallSelf<2>(ToFloatPtr());
}

bool kaMat3::InverseSelf() {
	return kaMatrixOps::InverseSmallSelf<3>(ToFloatPtr());
}

kaMat3 &kaMat3::OrthoNormalizeSelf() {
	mat[0].Normalize();
	mat[2] = mat[0].Cross(mat[1]);
	mat[2].Normalize();
	mat[1] = mat[2].Cross(mat[0]);
	mat[1].Normalize();
	return *this;
}

bool kaMat3::FixDegeneracies() {
	bool changed = mat[0].SnapAxialNormal();
	changed |= mat[1].SnapAxialNormal();
	changed |= mat[2].SnapAxialNormal();
	return changed;
}

kaMat3 kaMat3::InertiaTranslate(float mass, const kaVec3 &centerOfMass, const kaVec3 &translation) const {
	kaMat3 r = *this;
	return r.InertiaTranslateSelf(mass, centerOfMass, translation);
}

kaMat3 &kaMat3::InertiaTranslateSelf(float mass, const kaVec3 &centerOfMass, const kaVec3 &translation) {
	const kaVec3 &c = centerOfMass;
	const kaVec3 n = centerOfMass + translation;
	mat[0][0] += mass * ((c.y * c.y + c.z * c.z) - (n.y * n.y + n.z * n.z));
	mat[1][1] += mass * ((c.x * c.x + c.z * c.z) - (n.x * n.x + n.z * n.z));
	mat[2][2] += mass * ((c.x * c.x + c.y * c.y) - (n.x * n.x + n.y * n.y));
	const float xy = mass * (n.x * n.y - c.x * c.y);
	const float xz = mass * (n.x * n.z - c.x * c.z);
	const float yz = mass * (n.y * n.z - c.y * c.z);
	mat[0][1] += xy;
	mat[1][0] += xy;
	mat[0][2] += xz;
	mat[2][0] += xz;
	mat[1][2] += yz;
	mat[2][1] += yz;
	return *this;
}

kaMat3 kaMat3::InertiaRotate(const kaMat3 &rotation) const {
	return rotation.Transpose() * *this * rotation;
}

kaMat3 &kaMat3::InertiaRotateSelf(const kaMat3 &rotation) {
	return *this = InertiaRotate(rotation);
}

kaAngles kaMat3::ToAngles() const {
	float s = mat[0][2];
	if (s > 1.0f) {
		s = 1.0f;
	} else if (s < -1.0f) {
		s = -1.0f;
	}
	const float pitch = -asinf(s);
	const double c = cos(double(pitch));
	float yaw, roll;
	if (c > 8192.0f * kaMath::FLT_EPSILON) {
		yaw = atan2f(mat[0][1], mat[0][0]);
		roll = atan2f(mat[1][2], mat[2][2]);
	} else {
		// looking straight up or down: the yaw comes from the left axis
		yaw = -atan2f(mat[1][0], mat[1][1]);
		roll = 0.0f;
	}
	return kaAngles(pitch * kaMath::M_RAD2DEG, yaw * kaMath::M_RAD2DEG, roll * kaMath::M_RAD2DEG);
}

kaQuat kaMat3::ToQuat() const {
	const float trace = (mat[0][0] + mat[1][1]) + mat[2][2];
	if (trace > 0.0f) {
		const float t = trace + 1.0f;
		const float s = kaMath::InvSqrt(t) * 0.5f;
		return kaQuat((mat[2][1] - mat[1][2]) * s, (mat[0][2] - mat[2][0]) * s, (mat[1][0] - mat[0][1]) * s, t * s);
	}
	// from the largest diagonal element; ties keep the lower index
	static const int next[3] = { 1, 2, 0 };
	int i = 0;
	if (mat[1][1] > mat[0][0]) {
		i = 1;
	}
	if (mat[2][2] > mat[i][i]) {
		i = 2;
	}
	const int j = next[i];
	const int k = next[j];
	const float t = (mat[i][i] - (mat[j][j] + mat[k][k])) + 1.0f;
	const float s = kaMath::InvSqrt(t) * 0.5f;
	float q[4];
	q[i] = t * s;
	q[3] = (mat[k][j] - mat[j][k]) * s;
	q[j] = (mat[j][i] + mat[i][j]) * s;
	q[k] = (mat[k][i] + mat[i][k]) * s;
	return kaQuat(q[0], q[1], q[2], q[3]);
}

kaCQuat kaMat3::ToCQuat() const {
	return ToQuat().ToCQuat();
}

kaRotation kaMat3::ToRotation() const {
	const kaQuat q = ToQuat();
	const float a = kaMath::ACos(q.w);
	kaRotation r;
	if (kaMath::Fabs(a) >= 1e-10f) {
		kaVec3 axis(q.x, q.y, q.z);
		axis.Normalize();
		axis.SnapAxialNormal();
		r.Set(vec3_origin, axis, a * (kaMath::M_RAD2DEG + kaMath::M_RAD2DEG));
	} else {
		r.Set(vec3_origin, kaVec3(0.0f, 0.0f, 1.0f), 0.0f);
	}
	r.axis = *this;
	r.axisValid = true;
	return r;
}

kaVec3 kaMat3::ToAngularVelocity() const {
	const kaRotation r = ToRotation();
	return r.GetVec() * (r.GetAngle() * kaMath::M_DEG2RAD);
}

kaMat4 kaMat3::ToMat4() const {
	return kaMat4(mat[0][0], mat[1][0], mat[2][0], 0.0f,
		mat[0][1], mat[1][1], mat[2][1], 0.0f,
		mat[0][2], mat[1][2], mat[2][2], 0.0f,
		0.0f, 0.0f, 0.0f, 1.0f);
}
