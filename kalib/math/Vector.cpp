/*
 * Holds the vector constants and the longer operations of the fixed-size vectors: interpolation,
 * snapping and clipping of directions, and conversion to angles, polar form and axes. The Lerp
 * methods share one template, and ToAngles and ToPolar both build on ToYaw and ToPitch. The three
 * methods that derive perpendicular axes scale by an inverse square root, and each picks its
 * branch so that the root is not taken of zero.
 */
#include "kalib/math/Vector.h"

#include "kalib/Str.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Matrix.h"

// Constant-initialised, so they hold their values before any other code runs.
const kaVec2 vec2_origin(0.0f, 0.0f);
const kaVec3 vec3_origin(0.0f, 0.0f, 0.0f);
const kaVec4 vec4_origin(0.0f, 0.0f, 0.0f, 0.0f);
const kaVec5 vec5_origin(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
const kaVec6 vec6_origin(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
const kaVec6 vec6_infinity(kaMath::INFINITY, kaMath::INFINITY, kaMath::INFINITY, kaMath::INFINITY,
	kaMath::INFINITY, kaMath::INFINITY);

// The shared rule of every Lerp: the ends are returned exactly.
template <class vec>
static void LerpVector(vec &out, const vec &a, const vec &b, float l) {
	if (l <= 0.0f) {
		out = a;
	} else if (l >= 1.0f) {
		out = b;
	} else {
		// The ends can't come from this formula because of rounding: from 1e8 to 1 at l = 1 it
		// would give 0. Each step reads only component i before writing it, so out may be a or b.
		for (int i = 0; i < out.GetDimension(); i++) {
			out[i] = a[i] + l * (b[i] - a[i]);
		}
	}
}

void kaVec2::Lerp(const kaVec2 &a, const kaVec2 &b, float l) {
	LerpVector(*this, a, b, l);
}

void kaVec3::Lerp(const kaVec3 &a, const kaVec3 &b, float l) {
	LerpVector(*this, a, b, l);
}

void kaVec4::Lerp(const kaVec4 &a, const kaVec4 &b, float l) {
	LerpVector(*this, a, b, l);
}

void kaVec5::Lerp(const kaVec5 &a, const kaVec5 &b, float l) {
	LerpVector(*this, a, b, l);
}

const char *kaVec2::ToString(int precision) const {
	return kaStr::FloatArrayToString(ToFloatPtr(), GetDimension(), precision);
}

const char *kaVec3::ToString(int precision) const {
	return kaStr::FloatArrayToString(ToFloatPtr(), GetDimension(), precision);
}

const char *kaVec4::ToString(int precision) const {
	return kaStr::FloatArrayToString(ToFloatPtr(), GetDimension(), precision);
}

const char *kaVec5::ToString(int precision) const {
	return kaStr::FloatArrayToString(ToFloatPtr(), GetDimension(), precision);
}

const char *kaVec6::ToString(int precision) const {
	return kaStr::FloatArrayToString(ToFloatPtr(), GetDimension(), precision);
}

// Only exact zeros and ones count, so (0.9999, 0.001, 0) is left alone, while (0, 0, 0.98) becomes
// (0, 0, 1). The zero vector takes the first branch and ends as (0, 0, -1).
bool kaVec3::SnapAxialNormal() {
	const kaVec3 before = *this;
	if (x == 0.0f && y == 0.0f) {
		z = z > 0.0f ? 1.0f : -1.0f;
	} else if (x == 0.0f && z == 0.0f) {
		y = y > 0.0f ? 1.0f : -1.0f;
	} else if (y == 0.0f && z == 0.0f) {
		x = x > 0.0f ? 1.0f : -1.0f;
	} else if (kaMath::Fabs(x) == 1.0f) {
		y = z = 0.0f;
	} else if (kaMath::Fabs(y) == 1.0f) {
		x = z = 0.0f;
	} else if (kaMath::Fabs(z) == 1.0f) {
		x = y = 0.0f;
	}
	// by value: a -0 set to +0 is no change
	return before != *this;
}

kaVec3 &kaVec3::RemovePlaneComponent(const kaVec3 &normal, float overBounce) {
	float backoff = *this * normal;
	// With a unit normal and overBounce 1.5, a component of -10 gives a backoff of -15 and leaves
	// +5, while +6 gives 4 and leaves 2. At 1 both branches remove the whole component.
	if (backoff < 0.0f) {
		backoff *= overBounce;
	} else {
		backoff /= overBounce;
	}
	*this -= backoff * normal;
	return *this;
}

kaVec3 &kaVec3::ProjectSelfOntoSphere(float radius) {
	// the length, not the squared length, enters both branches
	const float len = Length();
	const float rsqr = radius * radius;
	// The branches meet at the threshold: for radius 2 and len 2 both give about 1.414. Below it
	// the root's argument stays positive.
	if (len >= rsqr * 0.5f) {
		z = rsqr / (2.0f * kaMath::Sqrt(len));
	} else {
		z = kaMath::Sqrt(rsqr - len);
	}
	return *this;
}

float kaVec3::ToYaw() const {
	// Without this test atan2f would give 180 for an x of -0.
	if (x == 0.0f && y == 0.0f) {
		return 0.0f;
	}
	float yaw = atan2f(y, x) * kaMath::M_RAD2DEG;
	// atan2f gives negative angles for negative y: (0, -1) comes out as -90 and becomes 270.
	if (yaw < 0.0f) {
		yaw += 360.0f;
	}
	return yaw;
}

// The zero vector counts as pointing down and gives 270, since z > 0 fails.
float kaVec3::ToPitch() const {
	if (x == 0.0f && y == 0.0f) {
		return z > 0.0f ? 90.0f : 270.0f;
	}
	const float forward = kaMath::Sqrt(x * x + y * y);
	float pitch = atan2f(z, forward) * kaMath::M_RAD2DEG;
	if (pitch < 0.0f) {
		pitch += 360.0f;
	}
	return pitch;
}

kaAngles kaVec3::ToAngles() const {
	// The negated pitch is not wrapped again: (1, 0, -1) has pitch 315 and yields -315, the same
	// turn as 45.
	return kaAngles(-ToPitch(), ToYaw(), 0.0f);
}

kaPolar3 kaVec3::ToPolar() const {
	return kaPolar3(Length(), ToYaw(), -ToPitch());
}

kaMat3 kaVec3::ToMat3() const {
	kaMat3 mat;
	mat[0] = *this;
	const float d = x * x + y * y;
	if (d == 0.0f) {
		mat[1].Set(1.0f, 0.0f, 0.0f);
	} else {
		const float s = kaMath::InvSqrt(d);
		mat[1].Set(-y * s, x * s, 0.0f);
	}
	// Rows are orthonormal only if this vector has unit length; (1, 0, 0) gives (0, 1, 0) and then
	// (0, 0, 1).
	mat[2] = mat[0].Cross(mat[1]);
	return mat;
}

void kaVec3::OrthogonalBasis(kaVec3 &left, kaVec3 &up) const {
	// For a unit vector this split keeps l at about 0.49 or more in both branches, well away from
	// a division by zero. Neither output may be this vector, whose components are still read after
	// the first write.
	if (kaMath::Fabs(z) > 0.7f) {
		const float l = y * y + z * z;
		const float s = kaMath::InvSqrt(l);
		up.Set(0.0f, z * s, -y * s);
		// up x this, the same hand as the other branch
		left.Set(l * s, x * up.z, -x * up.y);
	} else {
		const float l = x * x + y * y;
		const float s = kaMath::InvSqrt(l);
		left.Set(-y * s, x * s, 0.0f);
		up.Set(-z * left.y, z * left.x, l * s);
	}
}

void kaVec3::PerpendicularPair(kaVec3 &left, kaVec3 &down) const {
	const float d = x * x + y * y;
	if (d == 0.0f) {
		left.Set(1.0f, 0.0f, 0.0f);
	} else {
		const float s = kaMath::InvSqrt(d);
		left.Set(-y * s, x * s, 0.0f);
	}
	// Operands are swapped compared with ToMat3, so the result is its third row negated: (1, 0, 0)
	// gives (0, 0, -1).
	down = left.Cross(*this);
}

void kaVec3::SLerp(const kaVec3 &a, const kaVec3 &b, float t) {
	if (t <= 0.0f) {
		*this = a;
		return;
	}
	if (t >= 1.0f) {
		*this = b;
		return;
	}
	const float cosom = a * b;
	float scale0, scale1;
	// Nearly equal directions make sinom vanish, so they blend linearly; a dot product rounded
	// above 1 also lands there and never reaches acosf. At 90 degrees and t = 0.5 both scales are
	// about 0.707.
	if (1.0f - cosom > 1e-6f) {
		const float omega = acosf(cosom);
		const float sinom = sinf(omega);
		scale0 = sinf((1.0f - t) * omega) / sinom;
		scale1 = sinf(t * omega) / sinom;
	} else {
		scale0 = 1.0f - t;
		scale1 = t;
	}
	*this = scale0 * a + scale1 * b;
}
