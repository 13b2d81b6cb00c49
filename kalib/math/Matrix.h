// The square single-precision matrices kaMat2 to kaMat6: N rows of the vector type
// of the same size and nothing else, so N * N packed floats in row order.
//
// kaMat3 is the orientation type: its rows are a frame's axes (forward, left, up
// for a matrix made from angles), and matrix times vector is the sum of the rows
// weighted by the vector's components, the same as vector times matrix. The other
// sizes multiply a column vector by their rows (result[i] = row i . v), so the
// 4x4 form of an orientation holds the kaMat3 transposed.
//
// Every inverse reports a singular matrix (|det| below 1e-14, or NaN) by returning
// false and leaves the matrix as it was.
#pragma once

#include "kalib/Str.h"
#include "kalib/math/Vector.h"

class kaAngles;
class kaQuat;
class kaCQuat;
class kaRotation;
class kaMat4;

// The operations every size shares, on row-major float arrays of N * N.
namespace kaMatrixOps {

// Below this magnitude of the determinant a matrix counts as singular.
constexpr double SINGULAR_EPSILON = 1e-14;

inline bool IsSingular(float det) {
	return !(double(kaMath::Fabs(det)) >= SINGULAR_EPSILON);
}

template <int N>
inline void Add(float *r, const float *a, const float *b) {
	for (int i = 0; i < N * N; i++) {
		r[i] = a[i] + b[i];
	}
}

template <int N>
inline void Sub(float *r, const float *a, const float *b) {
	for (int i = 0; i < N * N; i++) {
		r[i] = a[i] - b[i];
	}
}

template <int N>
inline void Scale(float *r, const float *a, float s) {
	for (int i = 0; i < N * N; i++) {
		r[i] = a[i] * s;
	}
}

// r = a * b, r distinct from both.
template <int N>
inline void Multiply(float *r, const float *a, const float *b) {
	for (int i = 0; i < N; i++) {
		for (int j = 0; j < N; j++) {
			float sum = a[i * N] * b[j];
			for (int k = 1; k < N; k++) {
				sum += a[i * N + k] * b[k * N + j];
			}
			r[i * N + j] = sum;
		}
	}
}

// r[i] = row i . v, r distinct from v.
template <int N>
inline void MultiplyRows(float *r, const float *m, const float *v) {
	for (int i = 0; i < N; i++) {
		float sum = m[i * N] * v[0];
		for (int k = 1; k < N; k++) {
			sum += m[i * N + k] * v[k];
		}
		r[i] = sum;
	}
}

template <int N>
inline void TransposeSelf(float *m) {
	for (int i = 0; i < N; i++) {
		for (int j = i + 1; j < N; j++) {
			const float t = m[i * N + j];
			m[i * N + j] = m[j * N + i];
			m[j * N + i] = t;
		}
	}
}

template <int N>
inline bool Compare(const float *a, const float *b) {
	for (int i = 0; i < N * N; i++) {
		if (a[i] != b[i]) {
			return false;
		}
	}
	return true;
}

template <int N>
inline bool Compare(const float *a, const float *b, float epsilon) {
	for (int i = 0; i < N * N; i++) {
		if (kaMath::Fabs(a[i] - b[i]) > epsilon) {
			return false;
		}
	}
	return true;
}

template <int N>
inline void Identity(float *m) {
	for (int i = 0; i < N * N; i++) {
		m[i] = (i % (N + 1) == 0) ? 1.0f : 0.0f;
	}
}

// Determinant and cofactor inverse of sizes 4 to 6, and the block inverse.
template <int N>
float Determinant(const float *m);
template <int N>
bool InverseSelf(float *m);
template <int N>
bool InverseFastSelf(float *m);

}  // namespace kaMatrixOps

// The members of kaMat2 ... kaMat6 that do not depend on the size; the rows are
// the only data, so a matrix is exactly N * N floats.
template <class Mat, class Vec, int N>
class kaMatBase {
public:
	Vec &operator[](int index) { return mat[index]; }
	const Vec &operator[](int index) const { return mat[index]; }

	Mat operator+(const Mat &a) const {
		Mat r;
		kaMatrixOps::Add<N>(r.ToFloatPtr(), ToFloatPtr(), a.ToFloatPtr());
		return r;
	}
	Mat operator-(const Mat &a) const {
		Mat r;
		kaMatrixOps::Sub<N>(r.ToFloatPtr(), ToFloatPtr(), a.ToFloatPtr());
		return r;
	}
	Mat operator*(float a) const {
		Mat r;
		kaMatrixOps::Scale<N>(r.ToFloatPtr(), ToFloatPtr(), a);
		return r;
	}
	Mat operator*(const Mat &a) const {
		Mat r;
		kaMatrixOps::Multiply<N>(r.ToFloatPtr(), ToFloatPtr(), a.ToFloatPtr());
		return r;
	}
	Mat operator-() const { return *this * -1.0f; }
	Mat &operator+=(const Mat &a) { return Self() = *this + a; }
	Mat &operator-=(const Mat &a) { return Self() = *this - a; }
	Mat &operator*=(float a) { return Self() = *this * a; }
	Mat &operator*=(const Mat &a) { return Self() = *this * a; }
	friend Mat operator*(float a, const Mat &m) { return m * a; }

	bool Compare(const Mat &a) const { return kaMatrixOps::Compare<N>(ToFloatPtr(), a.ToFloatPtr()); }
	bool Compare(const Mat &a, float epsilon) const {
		return kaMatrixOps::Compare<N>(ToFloatPtr(), a.ToFloatPtr(), epsilon);
	}
	bool operator==(const Mat &a) const { return Compare(a); }
	bool operator!=(const Mat &a) const { return !Compare(a); }

	void Zero() { memset(mat, 0, sizeof(mat)); }
	void Identity() { kaMatrixOps::Identity<N>(ToFloatPtr()); }
	bool IsIdentity(float epsilon = 0.0f) const {
		Mat id;
		id.Identity();
		return Compare(id, epsilon);
	}
	float Trace() const {
		float t = mat[0][0];
		for (int i = 1; i < N; i++) {
			t += mat[i][i];
		}
		return t;
	}
	Mat Transpose() const {
		Mat r = Self();
		return r.TransposeSelf();
	}
	Mat &TransposeSelf() {
		kaMatrixOps::TransposeSelf<N>(ToFloatPtr());
		return Self();
	}
	// The inverse of an invertible matrix; a singular one is a failed assertion.
	Mat Inverse() const {
		Mat r = Self();
		const bool inverted = r.InverseSelf();
		assert( inverted );
		(void)inverted;
		return r;
	}
	Mat InverseFast() const {
		Mat r = Self();
		const bool inverted = r.InverseFastSelf();
		assert( inverted );
		(void)inverted;
		return r;
	}

	int GetDimension() const { return N * N; }
	const float *ToFloatPtr() const { return mat[0].ToFloatPtr(); }
	float *ToFloatPtr() { return mat[0].ToFloatPtr(); }
	// The N * N elements in row order, through the string formatter's rotating buffers.
	const char *ToString(int precision = 2) const { return kaStr::FloatArrayToString(ToFloatPtr(), N * N, precision); }

protected:
	kaMatBase() = default;
	template <class... Rows>
	constexpr explicit kaMatBase(const Rows &...rows) : mat{ rows... } {}

	Mat &Self() { return static_cast<Mat &>(*this); }
	const Mat &Self() const { return static_cast<const Mat &>(*this); }

	Vec mat[N];
};

class kaMat2 : public kaMatBase<kaMat2, kaVec2, 2> {
public:
	kaMat2() = default;
	constexpr kaMat2(const kaVec2 &x, const kaVec2 &y) : kaMatBase(x, y) {}
	constexpr kaMat2(float xx, float xy, float yx, float yy) : kaMatBase(kaVec2(xx, xy), kaVec2(yx, yy)) {}

	using kaMatBase::operator*;

	kaVec2 operator*(const kaVec2 &v) const { return kaVec2(mat[0].x * v.x + mat[0].y * v.y, mat[1].x * v.x + mat[1].y * v.y); }
	friend kaVec2 operator*(const kaVec2 &v, const kaMat2 &m) { return m * v; }

	float Determinant() const { return mat[0][0] * mat[1][1] - mat[0][1] * mat[1][0]; }
	bool InverseSelf();
	bool InverseFastSelf() { return InverseSelf(); }

};

class kaMat3 : public kaMatBase<kaMat3, kaVec3, 3> {
public:
	kaMat3() = default;
	constexpr kaMat3(const kaVec3 &x, const kaVec3 &y, const kaVec3 &z) : kaMatBase(x, y, z) {}
	constexpr kaMat3(float xx, float xy, float xz, float yx, float yy, float yz, float zx, float zy, float zz)
		: kaMatBase(kaVec3(xx, xy, xz), kaVec3(yx, yy, yz), kaVec3(zx, zy, zz)) {}

	using kaMatBase::operator*;

	// The sum of the rows weighted by the vector's components.
	kaVec3 operator*(const kaVec3 &v) const {
		return kaVec3(v.x * mat[0].x + v.y * mat[1].x + v.z * mat[2].x,
			v.x * mat[0].y + v.y * mat[1].y + v.z * mat[2].y,
			v.x * mat[0].z + v.y * mat[1].z + v.z * mat[2].z);
	}
	friend kaVec3 operator*(const kaVec3 &v, const kaMat3 &m) { return m * v; }
	friend kaVec3 &operator*=(kaVec3 &v, const kaMat3 &m) { return v = m * v; }
	// dst[i] = row i . src: the components of src along the three axes.
	void ProjectVector(const kaVec3 &src, kaVec3 &dst) const {
		dst.x = src * mat[0];
		dst.y = src * mat[1];
		dst.z = src * mat[2];
	}
	// The inverse direction of ProjectVector: the rows weighted by src.
	void UnprojectVector(const kaVec3 &src, kaVec3 &dst) const { dst = *this * src; }

	float Determinant() const {
		return mat[0][0] * (mat[1][1] * mat[2][2] - mat[1][2] * mat[2][1]) +
			mat[0][1] * (mat[1][2] * mat[2][0] - mat[1][0] * mat[2][2]) +
			mat[0][2] * (mat[1][0] * mat[2][1] - mat[1][1] * mat[2][0]);
	}
	bool InverseSelf();
	bool InverseFastSelf() { return InverseSelf(); }

	// Row 0 normalised; row 2 = normalise(row 0 x row 1); row 1 = normalise(row 2 x row 0).
	kaMat3 &OrthoNormalizeSelf();
	kaMat3 OrthoNormalize() const {
		kaMat3 r = *this;
		return r.OrthoNormalizeSelf();
	}
	// Snaps each nearly axial row (kaVec3::SnapAxialNormal); true when a row changed.
	bool FixDegeneracies();

	// The inertia tensor about the centre of mass of a body of that mass, moved to
	// the origin shifted by translation.
	kaMat3 InertiaTranslate(float mass, const kaVec3 &centerOfMass, const kaVec3 &translation) const;
	kaMat3 &InertiaTranslateSelf(float mass, const kaVec3 &centerOfMass, const kaVec3 &translation);
	// R^T * this * R.
	kaMat3 InertiaRotate(const kaMat3 &rotation) const;
	kaMat3 &InertiaRotateSelf(const kaMat3 &rotation);

	kaAngles ToAngles() const;
	kaQuat ToQuat() const;
	kaCQuat ToCQuat() const;
	// Axis and angle in degrees, with this matrix as the rotation's cached matrix.
	kaRotation ToRotation() const;
	kaVec3 ToAngularVelocity() const;
	// Transposed into the upper left block, (0, 0, 0, 1) as the last row and column.
	kaMat4 ToMat4() const;

};

class kaMat4 : public kaMatBase<kaMat4, kaVec4, 4> {
public:
	kaMat4() = default;
	constexpr kaMat4(const kaVec4 &x, const kaVec4 &y, const kaVec4 &z, const kaVec4 &w) : kaMatBase(x, y, z, w) {}
	constexpr kaMat4(float xx, float xy, float xz, float xw, float yx, float yy, float yz, float yw,
		float zx, float zy, float zz, float zw, float wx, float wy, float wz, float ww)
		: kaMatBase(kaVec4(xx, xy, xz, xw), kaVec4(yx, yy, yz, yw), kaVec4(zx, zy, zz, zw), kaVec4(wx, wy, wz, ww)) {}

	using kaMatBase::operator*;

	kaVec4 operator*(const kaVec4 &v) const {
		kaVec4 r;
		kaMatrixOps::MultiplyRows<4>(r.ToFloatPtr(), ToFloatPtr(), v.ToFloatPtr());
		return r;
	}
	// The point (v, 1) with the homogeneous divide: w 0 gives the zero vector.
	kaVec3 operator*(const kaVec3 &v) const {
		const float s = mat[3].x * v.x + mat[3].y * v.y + mat[3].z * v.z + mat[3].w;
		if (s == 0.0f) {
			return kaVec3(0.0f, 0.0f, 0.0f);
		}
		const kaVec3 r(mat[0].x * v.x + mat[0].y * v.y + mat[0].z * v.z + mat[0].w,
			mat[1].x * v.x + mat[1].y * v.y + mat[1].z * v.z + mat[1].w,
			mat[2].x * v.x + mat[2].y * v.y + mat[2].z * v.z + mat[2].w);
		if (s == 1.0f) {
			return r;
		}
		return r * (1.0f / s);
	}
	friend kaVec4 operator*(const kaVec4 &v, const kaMat4 &m) { return m * v; }
	friend kaVec3 operator*(const kaVec3 &v, const kaMat4 &m) { return m * v; }

	float Determinant() const { return kaMatrixOps::Determinant<4>(ToFloatPtr()); }
	bool InverseSelf() { return kaMatrixOps::InverseSelf<4>(ToFloatPtr()); }
	bool InverseFastSelf() { return kaMatrixOps::InverseFastSelf<4>(ToFloatPtr()); }

};

class kaMat5 : public kaMatBase<kaMat5, kaVec5, 5> {
public:
	kaMat5() = default;
	constexpr kaMat5(const kaVec5 &v0, const kaVec5 &v1, const kaVec5 &v2, const kaVec5 &v3, const kaVec5 &v4)
		: kaMatBase(v0, v1, v2, v3, v4) {}
	explicit kaMat5(const float (*src)[5]) { memcpy(mat, src, sizeof(mat)); }

	using kaMatBase::operator*;

	kaVec5 operator*(const kaVec5 &v) const {
		kaVec5 r;
		kaMatrixOps::MultiplyRows<5>(r.ToFloatPtr(), ToFloatPtr(), v.ToFloatPtr());
		return r;
	}
	friend kaVec5 operator*(const kaVec5 &v, const kaMat5 &m) { return m * v; }

	float Determinant() const { return kaMatrixOps::Determinant<5>(ToFloatPtr()); }
	bool InverseSelf() { return kaMatrixOps::InverseSelf<5>(ToFloatPtr()); }
	bool InverseFastSelf() { return kaMatrixOps::InverseFastSelf<5>(ToFloatPtr()); }

};

class kaMat6 : public kaMatBase<kaMat6, kaVec6, 6> {
public:
	kaMat6() = default;
	constexpr kaMat6(const kaVec6 &v0, const kaVec6 &v1, const kaVec6 &v2, const kaVec6 &v3, const kaVec6 &v4,
		const kaVec6 &v5)
		: kaMatBase(v0, v1, v2, v3, v4, v5) {}
	explicit kaMat6(const float (*src)[6]) { memcpy(mat, src, sizeof(mat)); }

	using kaMatBase::operator*;

	kaVec6 operator*(const kaVec6 &v) const {
		kaVec6 r;
		kaMatrixOps::MultiplyRows<6>(r.ToFloatPtr(), ToFloatPtr(), v.ToFloatPtr());
		return r;
	}
	friend kaVec6 operator*(const kaVec6 &v, const kaMat6 &m) { return m * v; }

	float Determinant() const { return kaMatrixOps::Determinant<6>(ToFloatPtr()); }
	bool InverseSelf() { return kaMatrixOps::InverseSelf<6>(ToFloatPtr()); }
	bool InverseFastSelf() { return kaMatrixOps::InverseFastSelf<6>(ToFloatPtr()); }

};

static_assert(sizeof(kaMat2) == 4 * 4 && sizeof(kaMat3) == 9 * 4 && sizeof(kaMat4) == 16 * 4, "matrix layout");
static_assert(sizeof(kaMat5) == 25 * 4 && sizeof(kaMat6) == 36 * 4, "matrix layout");

extern const kaMat2 mat2_zero;
extern const kaMat2 mat2_identity;
extern const kaMat3 mat3_zero;
extern const kaMat3 mat3_identity;
extern const kaMat4 mat4_zero;
extern const kaMat4 mat4_identity;
extern const kaMat5 mat5_zero;
extern const kaMat5 mat5_identity;
extern const kaMat6 mat6_zero;
extern const kaMat6 mat6_identity;
