// A rotation by an angle in degrees about a unit axis through an origin, with its
// rotation matrix computed on first use and cached.
#pragma once

#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaAngles;
class kaQuat;

class kaRotation {
public:
	// The cached matrix starts as the identity, marked not valid.
	kaRotation() : axis(mat3_identity), axisValid(false) {}
	kaRotation(const kaVec3 &rotationOrigin, const kaVec3 &rotationVec, float rotationAngle)
		: origin(rotationOrigin), vec(rotationVec), angle(rotationAngle), axis(mat3_identity), axisValid(false) {}

	void Set(const kaVec3 &rotationOrigin, const kaVec3 &rotationVec, float rotationAngle) {
		origin = rotationOrigin;
		vec = rotationVec;
		angle = rotationAngle;
		axisValid = false;
	}
	void SetOrigin(const kaVec3 &rotationOrigin) { origin = rotationOrigin; }
	void SetVec(const kaVec3 &rotationVec) {
		vec = rotationVec;
		axisValid = false;
	}
	void SetVec(float x, float y, float z) { SetVec(kaVec3(x, y, z)); }
	void SetAngle(float rotationAngle) {
		angle = rotationAngle;
		axisValid = false;
	}
	void Scale(float s) {
		angle *= s;
		axisValid = false;
	}
	// Drops the cached matrix; the next ToMat3 computes it again.
	void ReCalculateMatrix() {
		axisValid = false;
		ToMat3();
	}

	const kaVec3 &GetOrigin() const { return origin; }
	const kaVec3 &GetVec() const { return vec; }
	float GetAngle() const { return angle; }

	// The opposite turn about the same axis.
	kaRotation operator-() const { return kaRotation(origin, vec, -angle); }
	kaRotation operator*(float s) const { return kaRotation(origin, vec, angle * s); }
	kaRotation operator/(float s) const {
		assert( s != 0.0f );
		return kaRotation(origin, vec, angle / s);
	}
	kaRotation &operator*=(float s) {
		Scale(s);
		return *this;
	}
	kaRotation &operator/=(float s) {
		assert( s != 0.0f );
		angle /= s;
		axisValid = false;
		return *this;
	}
	friend kaRotation operator*(float s, const kaRotation &r) { return r * s; }

	// origin + (point - origin) turned by the matrix.
	kaVec3 operator*(const kaVec3 &point) const {
		ToMat3();
		return (point - origin) * axis + origin;
	}
	friend kaVec3 operator*(const kaVec3 &point, const kaRotation &r) { return r * point; }
	friend kaVec3 &operator*=(kaVec3 &point, const kaRotation &r) { return point = r * point; }
	void RotatePoint(kaVec3 &point) const { point = *this * point; }

	// The angle wrapped into [-180, 180], or [0, 360]; the cached matrix stays valid.
	kaRotation &Normalize180();
	kaRotation &Normalize360();

	kaAngles ToAngles() const;
	kaQuat ToQuat() const;
	// The cached matrix, computed first when it is not valid.
	const kaMat3 &ToMat3() const;
	kaMat4 ToMat4() const;
	kaVec3 ToAngularVelocity() const;

private:
	kaVec3 origin;
	kaVec3 vec;
	float angle;
	mutable kaMat3 axis;
	mutable bool axisValid;

	friend class kaMat3;
};
