// Curves: a value of type T (a vector) as a function of time, given by keys
// (time, value) in increasing time order. kaCurve itself is a step function; the
// splines interpolate: Catmull-Rom, uniform B-spline of a given order, non-uniform
// B-spline and NURBS (a weight per key). Each gives the value and its first and
// second derivatives at a time; the base class integrates the speed along the
// curve to convert between time and arc length.
//
// Evaluation at times that move forward hits the cached key index (the same or the
// next key), so a follower pays no search per frame. A curve with no keys
// evaluates to zero; a length asked for beyond the last key is the whole length.
#pragma once

#include <alloca.h>
#include <cassert>
#include <cmath>

#include "kalib/containers/List.h"
#include "kalib/math/Math.h"

template <class type>
class kaCurve {
public:
	kaCurve() : currentIndex(-1), changed(false) {}
	virtual ~kaCurve() {}

	// Inserts the key before the first key at or after time; returns its index.
	virtual int AddValue(const float time, const type &value);
	virtual void RemoveIndex(const int index);
	virtual void Clear();

	virtual type GetCurrentValue(const float time) const;
	virtual type GetCurrentFirstDerivative(const float time) const;
	virtual type GetCurrentSecondDerivative(const float time) const;

	virtual bool IsDone(const float time) const;

	int GetNumValues() const { return values.Num(); }
	const type &GetValue(const int index) const { return values[index]; }
	float GetTime(const int index) const { return times[index]; }

	// Spaces the key times evenly from 0 to totalTime, or moves them all by deltaTime.
	void MakeUniform(const float totalTime) {
		const int n = times.Num();
		for (int i = 0; i < n; i++) {
			times[i] = n > 1 ? float(i) * totalTime / float(n - 1) : 0.0f;
		}
		changed = true;
	}
	void ShiftTime(const float deltaTime) {
		for (int i = 0; i < times.Num(); i++) {
			times[i] += deltaTime;
		}
		changed = true;
	}

	// The arc length from the first key to time.
	float GetLengthForTime(const float time) const;
	// The time at which the arc length from the first key reaches length.
	float GetTimeForLength(const float length, const float epsilon = 0.1f) const;
	float GetLengthBetweenKnots(const int i0, const int i1) const {
		float length = 0.0f;
		for (int i = i0; i < i1; i++) {
			length += RombergIntegral(times[i], times[i + 1], 5);
		}
		return length;
	}

	// The index of the first key whose time is at or after time (the key count
	// when time is after every key).
	int IndexForTime(const float time) const;

protected:
	kaList<float> times;
	kaList<type> values;
	mutable int currentIndex;  // the cached key index; -1 for none
	bool changed;              // set by every edit

	float GetSpeed(const float time) const { return GetCurrentFirstDerivative(time).Length(); }
	// The integral of the speed from t0 to t1 by Romberg's method of that order.
	float RombergIntegral(const float t0, const float t1, const int order) const;

	static type ZeroValue() {
		type v;
		v.Zero();
		return v;
	}
};

template <class type>
int kaCurve<type>::AddValue(const float time, const type &value) {
	const int i = IndexForTime(time);
	times.Insert(time, i);
	values.Insert(value, i);
	changed = true;
	return i;
}

template <class type>
void kaCurve<type>::RemoveIndex(const int index) {
	values.RemoveIndex(index);
	times.RemoveIndex(index);
	changed = true;
}

template <class type>
void kaCurve<type>::Clear() {
	values.Clear();
	times.Clear();
	currentIndex = -1;
	changed = true;
}

template <class type>
type kaCurve<type>::GetCurrentValue(const float time) const {
	const int n = values.Num();
	if (n == 0) {
		return ZeroValue();
	}
	const int i = IndexForTime(time);
	return i >= n ? values[n - 1] : values[i];
}

template <class type>
type kaCurve<type>::GetCurrentFirstDerivative(const float) const {
	return ZeroValue();
}

template <class type>
type kaCurve<type>::GetCurrentSecondDerivative(const float) const {
	return ZeroValue();
}

template <class type>
bool kaCurve<type>::IsDone(const float time) const {
	return times.Num() == 0 || time >= times[times.Num() - 1];
}

template <class type>
int kaCurve<type>::IndexForTime(const float time) const {
	const int n = times.Num();
	const int c = currentIndex;
	if (c >= 0 && c <= n) {
		if (c == 0) {
			if (time <= times[0]) {
				return 0;
			}
		} else if (c == n) {
			if (time > times[n - 1]) {
				return n;
			}
		} else {
			if (time > times[c - 1] && time <= times[c]) {
				return c;
			}
			if (time > times[c] && (c + 1 == n || time <= times[c + 1])) {
				currentIndex = c + 1;
				return currentIndex;
			}
		}
	}

	int len = n, mid = n, offset = 0, res = 0;
	while (mid > 0) {
		mid = len >> 1;
		if (time == times[offset + mid]) {
			return offset + mid;
		} else if (time > times[offset + mid]) {
			offset += mid;
			len -= mid;
			res = 1;
		} else {
			len -= mid;
			res = 0;
		}
	}
	currentIndex = offset + res;
	return currentIndex;
}

template <class type>
float kaCurve<type>::RombergIntegral(const float t0, const float t1, const int order) const {
	assert( ( order * sizeof( float ) ) < KA_MAX_ALLOCA_SIZE );
	float *trapezoids = static_cast<float *>(alloca(order * sizeof(float)));
	float *next = static_cast<float *>(alloca(order * sizeof(float)));

	float delta = t1 - t0;
	trapezoids[0] = 0.5f * delta * (GetSpeed(t0) + GetSpeed(t1));
	for (int i = 2, m = 1; i <= order; i++, m <<= 1) {
		float sum = 0.0f;
		for (int j = 1; j <= m; j++) {
			sum += GetSpeed(t0 + delta * (float(j) - 0.5f));
		}
		next[0] = 0.5f * (trapezoids[0] + delta * sum);
		for (int k = 1, n = 4; k < i; k++, n <<= 2) {
			next[k] = (float(n) * next[k - 1] - trapezoids[k - 1]) / float(n - 1);
		}
		for (int k = 0; k < i; k++) {
			trapezoids[k] = next[k];
		}
		delta *= 0.5f;
	}
	return trapezoids[order - 1];
}

template <class type>
float kaCurve<type>::GetLengthForTime(const float time) const {
	const int n = times.Num();
	if (n == 0) {
		return 0.0f;
	}
	int index = IndexForTime(time);
	float t = time;
	if (index >= n) {
		// past the last key there are no keys to integrate between
		index = n - 1;
		t = times[n - 1];
	}
	float length = 0.0f;
	for (int i = 0; i < index; i++) {
		length += RombergIntegral(times[i], times[i + 1], 5);
	}
	length += RombergIntegral(times[index], t, 5);
	return length;
}

template <class type>
float kaCurve<type>::GetTimeForLength(const float length, const float epsilon) const {
	const int n = times.Num();
	if (n == 0) {
		return 0.0f;
	}
	if (length <= 0.0f) {
		return times[0];
	}
	// the segment in which the running length passes length
	float before = 0.0f, total = 0.0f;
	int index;
	for (index = 0; index < n - 1; index++) {
		before = total;
		total += GetLengthBetweenKnots(index, index + 1);
		if (length < total) {
			break;
		}
	}
	if (index >= n - 1) {
		return times[n - 1];
	}
	const float len0 = length - before;
	const float len1 = total - before;

	// Newton's method on the length inside the segment
	const float t0 = times[index];
	float dt = (times[index + 1] - t0) * len0 / len1;
	for (int i = 0; i < 32; i++) {
		const float diff = RombergIntegral(t0, t0 + dt, 5) - len0;
		if (fabsf(diff) <= epsilon) {
			break;
		}
		dt -= diff / GetSpeed(t0 + dt);
	}
	return t0 + dt;
}

// The base of the interpolating curves: key data for any integer index, extended
// beyond the keys by the boundary rule.
template <class type>
class kaCurve_Spline : public kaCurve<type> {
public:
	enum boundary_t { BT_FREE, BT_CLAMPED, BT_CLOSED };

	kaCurve_Spline() : boundaryType(BT_FREE), closeTime(0.0f) {}

	bool IsDone(const float time) const override {
		return boundaryType != BT_CLOSED && kaCurve<type>::IsDone(time);
	}

	virtual void SetBoundaryType(const boundary_t bt) {
		boundaryType = bt;
		this->changed = true;
	}
	virtual boundary_t GetBoundaryType() const { return boundaryType; }
	// The time from the last key back to the first key of a closed curve.
	virtual void SetCloseTime(const float t) {
		closeTime = t;
		this->changed = true;
	}
	virtual float GetCloseTime() const { return boundaryType == BT_CLOSED ? closeTime : 0.0f; }

	// Closed curves wrap; the others extrapolate linearly from the two end keys.
	type ValueForIndex(const int index) const;
	float TimeForIndex(const int index) const;
	// The time clamped to the keys for a clamped curve, else as given.
	float ClampedTime(const float t) const;

protected:
	// A curve of one key stands still at it; one of none is zero.
	type FewKeysValue(const int derivative) const {
		return this->values.Num() == 1 && derivative == 0 ? this->values[0] : this->ZeroValue();
	}

	boundary_t boundaryType;
	float closeTime;

	static int Wrap(const int index, const int n) {
		const int r = index % n;
		return r < 0 ? r + n : r;
	}
};

template <class type>
type kaCurve_Spline<type>::ValueForIndex(const int index) const {
	const kaList<type> &values = this->values;
	const int n = values.Num();
	const int last = n - 1;
	if (index >= 0 && index <= last) {
		return values[index];
	}
	if (boundaryType == BT_CLOSED) {
		return values[Wrap(index, n)];
	}
	if (index < 0) {
		return values[0] + float(index) * (values[1] - values[0]);
	}
	return values[last] + float(index - last) * (values[last] - values[last - 1]);
}

template <class type>
float kaCurve_Spline<type>::TimeForIndex(const int index) const {
	const kaList<float> &times = this->times;
	const int n = times.Num();
	const int last = n - 1;
	if (index >= 0 && index <= last) {
		return times[index];
	}
	if (boundaryType == BT_CLOSED) {
		const int wraps = index >= 0 ? index / n : -((n - 1 - index) / n);
		return times[Wrap(index, n)] + float(wraps) * (times[last] + closeTime);
	}
	if (index < 0) {
		return times[0] + float(index) * (times[1] - times[0]);
	}
	return times[last] + float(index - last) * (times[last] - times[last - 1]);
}

template <class type>
float kaCurve_Spline<type>::ClampedTime(const float t) const {
	if (boundaryType == BT_CLAMPED) {
		if (t < this->times[0]) {
			return this->times[0];
		}
		if (t > this->times[this->times.Num() - 1]) {
			return this->times[this->times.Num() - 1];
		}
	}
	return t;
}

// Catmull-Rom: the curve passes through every key.
template <class type>
class kaCurve_CatmullRomSpline : public kaCurve_Spline<type> {
public:
	type GetCurrentValue(const float time) const override { return Evaluate(time, 0); }
	type GetCurrentFirstDerivative(const float time) const override { return Evaluate(time, 1); }
	type GetCurrentSecondDerivative(const float time) const override { return Evaluate(time, 2); }

protected:
	// The value (derivative 0) or a derivative from the four keys around time.
	type Evaluate(const float time, const int derivative) const;
	static void Basis(const float s, float b[4]) {
		b[0] = s * (s * (2.0f - s) - 1.0f) * 0.5f;
		b[1] = (s * s * (3.0f * s - 5.0f) + 2.0f) * 0.5f;
		b[2] = s * (s * (4.0f - 3.0f * s) + 1.0f) * 0.5f;
		b[3] = s * s * (s - 1.0f) * 0.5f;
	}
	static void BasisFirstDerivative(const float s, float b[4]) {
		b[0] = s * (2.0f - 1.5f * s) - 0.5f;
		b[1] = s * (4.5f * s - 5.0f);
		b[2] = s * (4.0f - 4.5f * s) + 0.5f;
		b[3] = 1.5f * s * s - s;
	}
	static void BasisSecondDerivative(const float s, float b[4]) {
		b[0] = 2.0f - 3.0f * s;
		b[1] = 9.0f * s - 5.0f;
		b[2] = 4.0f - 9.0f * s;
		b[3] = 3.0f * s - 1.0f;
	}
};

template <class type>
type kaCurve_CatmullRomSpline<type>::Evaluate(const float time, const int derivative) const {
	if (this->values.Num() <= 1) {
		return this->FewKeysValue(derivative);
	}
	const float t = this->ClampedTime(time);
	const int i = this->IndexForTime(t);
	const float span = this->TimeForIndex(i) - this->TimeForIndex(i - 1);
	const float s = (t - this->TimeForIndex(i - 1)) / span;
	float b[4];
	float scale = 1.0f;
	if (derivative == 0) {
		Basis(s, b);
	} else if (derivative == 1) {
		BasisFirstDerivative(s, b);
		scale = 1.0f / span;
	} else {
		BasisSecondDerivative(s, b);
		scale = 1.0f / (span * span);
	}
	type v = b[0] * this->ValueForIndex(i - 2);
	for (int j = 1; j < 4; j++) {
		v += b[j] * this->ValueForIndex(i - 2 + j);
	}
	return derivative == 0 ? v : v * scale;
}

// Uniform B-spline of a given order (4 at construction): the blend of order keys
// around the time by the Cox-de Boor basis over the key times.
template <class type>
class kaCurve_BSpline : public kaCurve_Spline<type> {
public:
	kaCurve_BSpline() : order(4) {}

	type GetCurrentValue(const float time) const override { return Evaluate(time, 0); }
	type GetCurrentFirstDerivative(const float time) const override { return Evaluate(time, 1); }
	type GetCurrentSecondDerivative(const float time) const override { return Evaluate(time, 2); }

	virtual int GetOrder() const { return order; }
	virtual void SetOrder(const int i) {
		assert( i > 0 && i < 10 );
		order = i;
	}

protected:
	int order;

	type Evaluate(const float time, const int derivative) const;
	float Basis(const int index, const int order, const float t) const;
	float BasisFirstDerivative(const int index, const int order, const float t) const {
		if (order <= 1) {
			return 0.0f;  // a step function has no slope
		}
		return (Basis(index, order - 1, t) - Basis(index + 1, order - 1, t)) * float(order - 1) /
			(this->TimeForIndex(index + order - 3) - this->TimeForIndex(index - 2));
	}
	float BasisSecondDerivative(const int index, const int order, const float t) const;
};

template <class type>
type kaCurve_BSpline<type>::Evaluate(const float time, const int derivative) const {
	if (this->values.Num() <= 1) {
		return this->FewKeysValue(derivative);
	}
	const float t = this->ClampedTime(time);
	const int i = this->IndexForTime(t);
	// key k weighs with the basis that starts order - order / 2 keys before it,
	// which puts the order bases that are non-zero at t on the order keys
	const int shift = order - (order >> 1);
	type v = this->ZeroValue();
	for (int j = 0; j < order; j++) {
		const int k = i + j - (order >> 1);
		float b;
		if (derivative == 0) {
			b = Basis(k - shift, order, t);
		} else if (derivative == 1) {
			b = BasisFirstDerivative(k - shift, order, t);
		} else {
			b = BasisSecondDerivative(k - shift, order, t);
		}
		v += b * this->ValueForIndex(k);
	}
	return v;
}

template <class type>
float kaCurve_BSpline<type>::Basis(const int index, const int order, const float t) const {
	if (order <= 1) {
		return this->TimeForIndex(index) < t && t <= this->TimeForIndex(index + 1) ? 1.0f : 0.0f;
	}
	float sum = 0.0f;
	const float d1 = this->TimeForIndex(index + order - 1) - this->TimeForIndex(index);
	if (d1 != 0.0f) {
		sum += (t - this->TimeForIndex(index)) * Basis(index, order - 1, t) / d1;
	}
	const float d2 = this->TimeForIndex(index + order) - this->TimeForIndex(index + 1);
	if (d2 != 0.0f) {
		sum += (this->TimeForIndex(index + order) - t) * Basis(index + 1, order - 1, t) / d2;
	}
	return sum;
}

template <class type>
float kaCurve_BSpline<type>::BasisSecondDerivative(const int index, const int order, const float t) const {
	if (order <= 1) {
		return 0.0f;
	}
	return (BasisFirstDerivative(index, order - 1, t) - BasisFirstDerivative(index + 1, order - 1, t)) *
		float(order - 1) / (this->TimeForIndex(index + order - 3) - this->TimeForIndex(index - 2));
}

// Non-uniform B-spline: the order basis values of one time are computed together.
template <class type>
class kaCurve_NonUniformBSpline : public kaCurve_BSpline<type> {
public:
	type GetCurrentValue(const float time) const override { return Evaluate(time, 0); }
	type GetCurrentFirstDerivative(const float time) const override { return Evaluate(time, 1); }
	type GetCurrentSecondDerivative(const float time) const override { return Evaluate(time, 2); }

protected:
	type Evaluate(const float time, const int derivative) const;
	// bvals[j] is the basis of key index - order + 1 + j on the span ending at key
	// index + 1.
	void Basis(const int index, const int order, const float t, float *bvals) const;
	void BasisFirstDerivative(const int index, const int order, const float t, float *bvals) const;
	void BasisSecondDerivative(const int index, const int order, const float t, float *bvals) const;
	// The basis (derivative 0) or its derivative, into bvals.
	void BasisOf(const int derivative, const int index, const float t, float *bvals) const {
		if (derivative == 0) {
			Basis(index, this->order, t, bvals);
		} else if (derivative == 1) {
			BasisFirstDerivative(index, this->order, t, bvals);
		} else {
			BasisSecondDerivative(index, this->order, t, bvals);
		}
	}
	// One derivative step: bvals holds the lower order's values (or derivatives)
	// from bvals[1] on and becomes those of this order.
	void DerivativeStep(const int index, const int order, float *bvals) const;
};

template <class type>
type kaCurve_NonUniformBSpline<type>::Evaluate(const float time, const int derivative) const {
	if (this->values.Num() <= 1) {
		return this->FewKeysValue(derivative);
	}
	const float t = this->ClampedTime(time);
	const int i = this->IndexForTime(t);
	float bvals[10];
	BasisOf(derivative, i - 1, t, bvals);
	type v = this->ZeroValue();
	for (int j = 0; j < this->order; j++) {
		v += bvals[j] * this->ValueForIndex(i + j - (this->order >> 1));
	}
	return v;
}

template <class type>
void kaCurve_NonUniformBSpline<type>::Basis(const int index, const int order, const float t, float *bvals) const {
	bvals[order - 1] = 1.0f;
	for (int r = 2; r <= order; r++) {
		int k = index - r + 1;
		bvals[order - r] = 0.0f;
		for (int s = order - r + 1; s < order; s++) {
			k++;
			const float span = this->TimeForIndex(k + r - 1) - this->TimeForIndex(k);
			// coincident keys give an empty span, whose basis is zero
			const float omega = span != 0.0f ? (t - this->TimeForIndex(k)) / span : 0.0f;
			bvals[s - 1] += (1.0f - omega) * bvals[s];
			bvals[s] *= omega;
		}
	}
}

template <class type>
void kaCurve_NonUniformBSpline<type>::DerivativeStep(const int index, const int order, float *bvals) const {
	// d/dt N(k, order) = (order - 1) (N(k, order - 1) / span(k) - N(k + 1, order - 1) / span(k + 1)),
	// span(k) being the support of N(k, order - 1)
	bvals[0] = 0.0f;
	float previous = 0.0f;  // the term of bvals[j] carried down to bvals[j - 1]
	for (int j = order - 1; j >= 0; j--) {
		const int k = index - order + 1 + j;
		const float span = this->TimeForIndex(k + order - 1) - this->TimeForIndex(k);
		const float term = span != 0.0f ? bvals[j] * float(order - 1) / span : 0.0f;
		bvals[j] = term - previous;
		previous = term;
	}
}

template <class type>
void kaCurve_NonUniformBSpline<type>::BasisFirstDerivative(const int index, const int order, const float t,
	float *bvals) const {
	if (order <= 1) {
		bvals[0] = 0.0f;  // a step function has no slope
		return;
	}
	Basis(index, order - 1, t, bvals + 1);
	DerivativeStep(index, order, bvals);
}

template <class type>
void kaCurve_NonUniformBSpline<type>::BasisSecondDerivative(const int index, const int order, const float t,
	float *bvals) const {
	if (order <= 1) {
		bvals[0] = 0.0f;
		return;
	}
	BasisFirstDerivative(index, order - 1, t, bvals + 1);
	DerivativeStep(index, order, bvals);
}

// NURBS: the non-uniform B-spline blend with a weight per key, divided by the sum
// of the weighted basis.
template <class type>
class kaCurve_NURBS : public kaCurve_NonUniformBSpline<type> {
public:
	int AddValue(const float time, const type &value) override { return AddValue(time, value, 1.0f); }
	void RemoveIndex(const int index) override {
		this->values.RemoveIndex(index);
		this->times.RemoveIndex(index);
		weights.RemoveIndex(index);
	}
	void Clear() override {
		this->values.Clear();
		this->times.Clear();
		weights.Clear();
		this->currentIndex = -1;
	}

	type GetCurrentValue(const float time) const override;
	type GetCurrentFirstDerivative(const float time) const override;
	type GetCurrentSecondDerivative(const float time) const override;

	virtual int AddValue(const float time, const type &value, const float weight) {
		const int i = this->IndexForTime(time);
		this->times.Insert(time, i);
		this->values.Insert(value, i);
		weights.Insert(weight, i);
		return i;
	}

	float WeightForIndex(const int index) const;

protected:
	kaList<float> weights;

	// The sums of basis times weight (w) and of basis times weight times key (v)
	// for the basis (derivative 0) or one of its derivatives.
	void Sums(const float t, const int i, const int derivative, float &w, type &v) const;
};

template <class type>
float kaCurve_NURBS<type>::WeightForIndex(const int index) const {
	const int n = weights.Num();
	const int last = n - 1;
	if (index >= 0 && index <= last) {
		return weights[index];
	}
	if (this->boundaryType == kaCurve_Spline<type>::BT_CLOSED) {
		return weights[this->Wrap(index, n)];
	}
	if (index < 0) {
		return weights[0] + float(index) * (weights[1] - weights[0]);
	}
	return weights[last] + float(index - last) * (weights[last] - weights[last - 1]);
}

template <class type>
void kaCurve_NURBS<type>::Sums(const float t, const int i, const int derivative, float &w, type &v) const {
	float bvals[10];
	this->BasisOf(derivative, i - 1, t, bvals);
	w = 0.0f;
	v = this->ZeroValue();
	for (int j = 0; j < this->order; j++) {
		const int k = i + j - (this->order >> 1);
		const float b = bvals[j] * WeightForIndex(k);
		w += b;
		v += b * this->ValueForIndex(k);
	}
}

template <class type>
type kaCurve_NURBS<type>::GetCurrentValue(const float time) const {
	if (this->values.Num() <= 1) {
		return this->FewKeysValue(0);
	}
	const float t = this->ClampedTime(time);
	const int i = this->IndexForTime(t);
	float wb;
	type vb;
	Sums(t, i, 0, wb, vb);
	return vb / wb;
}

template <class type>
type kaCurve_NURBS<type>::GetCurrentFirstDerivative(const float time) const {
	if (this->values.Num() <= 1) {
		return this->ZeroValue();
	}
	const float t = this->ClampedTime(time);
	const int i = this->IndexForTime(t);
	float wb, wd1;
	type vb, vd1;
	Sums(t, i, 0, wb, vb);
	Sums(t, i, 1, wd1, vd1);
	return (wb * vd1 - wd1 * vb) / (wb * wb);
}

template <class type>
type kaCurve_NURBS<type>::GetCurrentSecondDerivative(const float time) const {
	if (this->values.Num() <= 1) {
		return this->ZeroValue();
	}
	const float t = this->ClampedTime(time);
	const int i = this->IndexForTime(t);
	float wb, wd1, wd2;
	type vb, vd1, vd2;
	Sums(t, i, 0, wb, vb);
	Sums(t, i, 1, wd1, vd1);
	Sums(t, i, 2, wd2, vd2);
	return ((wb * vd2 - wd2 * vb) * wb - 2.0f * wd1 * (wb * vd1 - wd1 * vb)) / (wb * wb * wb);
}
