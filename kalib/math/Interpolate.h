// Values that change with time from a start time on, for any value type with
// addition, subtraction and multiplication by a float. Times are in milliseconds,
// speeds in units per second.
//
// kaInterpolate moves linearly from a start value to an end value over a duration;
// kaExtrapolate moves from a start value with a base speed plus a speed applied
// with an easing profile; kaInterpolateAccelDecelLinear accelerates, cruises and
// decelerates from a start value to an end value, one extrapolation per phase.
// Each keeps the value of the last time it was asked for.
#pragma once

#include <cmath>

#include "kalib/math/Math.h"

// Bits of an extrapolation type; the values are stored by scripts and movers.
enum extrapolation_t {
	EXTRAPOLATION_NONE = 0x01,         // start value plus base speed over time
	EXTRAPOLATION_LINEAR = 0x02,       // base speed plus speed
	EXTRAPOLATION_ACCELLINEAR = 0x04,  // the speed grows linearly over the duration
	EXTRAPOLATION_DECELLINEAR = 0x08,  // the speed falls linearly over the duration
	EXTRAPOLATION_ACCELSINE = 0x10,
	EXTRAPOLATION_DECELSINE = 0x20,
	EXTRAPOLATION_NOSTOP = 0x40,  // the motion goes on after the duration
};

template <class type>
class kaInterpolate {
public:
	kaInterpolate() : startTime(0.0f), duration(0.0f), startValue(), endValue(), currentTime(-1.0f), currentValue() {}

	void Init(const float startTime, const float duration, const type &startValue, const type &endValue) {
		this->startTime = startTime;
		this->duration = duration;
		this->startValue = startValue;
		this->endValue = endValue;
		currentTime = -1.0f;
		currentValue = startValue;
	}
	void SetStartTime(const float time) {
		startTime = time;
		currentTime = -1.0f;
	}
	void SetDuration(const float time) {
		duration = time;
		currentTime = -1.0f;
	}
	void SetStartValue(const type &value) {
		startValue = value;
		currentTime = -1.0f;
	}
	void SetEndValue(const type &value) {
		endValue = value;
		currentTime = -1.0f;
	}

	type GetCurrentValue(const float time) const {
		if (time == currentTime) {
			return currentValue;
		}
		currentTime = time;
		const float deltaTime = time - startTime;
		if (deltaTime <= 0.0f) {
			currentValue = startValue;
		} else if (deltaTime >= duration) {
			currentValue = endValue;
		} else {
			currentValue = startValue + (endValue - startValue) * (deltaTime / duration);
		}
		return currentValue;
	}
	bool IsDone(const float time) const { return time >= startTime + duration; }

	float GetStartTime() const { return startTime; }
	float GetEndTime() const { return startTime + duration; }
	float GetDuration() const { return duration; }
	const type &GetStartValue() const { return startValue; }
	const type &GetEndValue() const { return endValue; }

private:
	float startTime;
	float duration;
	type startValue;
	type endValue;
	mutable float currentTime;
	mutable type currentValue;
};

template <class type>
class kaExtrapolate {
public:
	kaExtrapolate()
		: extrapolationType(EXTRAPOLATION_NONE), startTime(0.0f), duration(0.0f), startValue(), baseSpeed(),
		  speed(), currentTime(-1.0f), currentValue() {}

	void Init(const float startTime, const float duration, const type &startValue, const type &baseSpeed,
		const type &speed, const int extrapolationType) {
		this->extrapolationType = extrapolationType;
		this->startTime = startTime;
		this->duration = duration;
		this->startValue = startValue;
		this->baseSpeed = baseSpeed;
		this->speed = speed;
		currentTime = -1.0f;
		currentValue = startValue;
	}
	type GetCurrentValue(float time) const;
	type GetCurrentSpeed(const float time) const;
	bool IsDone(const float time) const {
		return !(extrapolationType & EXTRAPOLATION_NOSTOP) && time >= startTime + duration;
	}

	void SetStartTime(const float time) {
		startTime = time;
		currentTime = -1.0f;
	}
	void SetStartValue(const type &value) {
		startValue = value;
		currentTime = -1.0f;
	}

	int GetExtrapolationType() const { return extrapolationType; }
	float GetStartTime() const { return startTime; }
	// The time the motion stops; 0 when it does not (no-stop, or no duration).
	float GetEndTime() const {
		return !(extrapolationType & EXTRAPOLATION_NOSTOP) && duration > 0.0f ? startTime + duration : 0.0f;
	}
	float GetDuration() const { return duration; }
	const type &GetStartValue() const { return startValue; }
	const type &GetBaseSpeed() const { return baseSpeed; }
	const type &GetSpeed() const { return speed; }

private:
	int extrapolationType;
	float startTime;
	float duration;
	type startValue;
	type baseSpeed;
	type speed;
	mutable float currentTime;
	mutable type currentValue;
};

template <class type>
type kaExtrapolate<type>::GetCurrentValue(float time) const {
	if (time == currentTime) {
		return currentValue;
	}
	currentTime = time;
	if (time < startTime) {
		currentValue = startValue;
		return currentValue;
	}
	if (!(extrapolationType & EXTRAPOLATION_NOSTOP) && time > startTime + duration) {
		time = startTime + duration;
	}
	const float deltaTime = time - startTime;
	switch (extrapolationType & ~EXTRAPOLATION_NOSTOP) {
	case EXTRAPOLATION_NONE:
		currentValue = startValue + baseSpeed * (deltaTime * 0.001f);
		break;
	case EXTRAPOLATION_LINEAR:
		currentValue = startValue + (baseSpeed + speed) * (deltaTime * 0.001f);
		break;
	case EXTRAPOLATION_ACCELLINEAR:
	case EXTRAPOLATION_DECELLINEAR:
	case EXTRAPOLATION_ACCELSINE:
	case EXTRAPOLATION_DECELSINE: {
		if (duration == 0.0f) {
			currentValue = startValue;
			break;
		}
		// the base speed applies per unit of the fraction, not per second
		const float s = deltaTime / duration;
		float f;
		switch (extrapolationType & ~EXTRAPOLATION_NOSTOP) {
		case EXTRAPOLATION_ACCELLINEAR: f = (0.5f * s * s) * (duration * 0.001f); break;
		case EXTRAPOLATION_DECELLINEAR: f = (s - 0.5f * s * s) * (duration * 0.001f); break;
		case EXTRAPOLATION_ACCELSINE:
			f = (1.0f - cosf(s * kaMath::HALF_PI)) * (duration * 0.001f) * kaMath::SQRT_1OVER2;
			break;
		default: f = sinf(s * kaMath::HALF_PI) * (duration * 0.001f) * kaMath::SQRT_1OVER2; break;
		}
		currentValue = startValue + baseSpeed * s + speed * f;
		break;
	}
	default:
		// an unknown type keeps the last value, as the cache held it
		break;
	}
	return currentValue;
}

template <class type>
type kaExtrapolate<type>::GetCurrentSpeed(const float time) const {
	const type zero = speed - speed;
	if (time < startTime || duration == 0.0f) {
		return zero;
	}
	if (!(extrapolationType & EXTRAPOLATION_NOSTOP) && time > startTime + duration) {
		return zero;
	}
	const float s = (time - startTime) / duration;
	switch (extrapolationType & ~EXTRAPOLATION_NOSTOP) {
	case EXTRAPOLATION_LINEAR: return baseSpeed + speed;
	case EXTRAPOLATION_ACCELLINEAR: return baseSpeed + speed * s;
	case EXTRAPOLATION_DECELLINEAR: return baseSpeed + speed * (1.0f - s);
	case EXTRAPOLATION_ACCELSINE: return baseSpeed + speed * sinf(s * kaMath::HALF_PI);
	case EXTRAPOLATION_DECELSINE: return baseSpeed + speed * cosf(s * kaMath::HALF_PI);
	default: return baseSpeed;
	}
}

template <class type>
class kaInterpolateAccelDecelLinear {
public:
	kaInterpolateAccelDecelLinear()
		: startTime(0.0f), accelTime(0.0f), linearTime(0.0f), decelTime(0.0f), startValue(), endValue() {}

	void Init(const float startTime, const float accelTime, const float decelTime, const float duration,
		const type &startValue, const type &endValue);
	void SetStartTime(const float time) {
		startTime = time;
		Invalidate();
	}
	void SetStartValue(const type &value) {
		startValue = value;
		Invalidate();
	}
	void SetEndValue(const type &value) {
		endValue = value;
		Invalidate();
	}

	// Switches the extrapolation to the phase that holds time.
	void SetPhase(const float time) const;
	type GetCurrentValue(const float time) const {
		SetPhase(time);
		return extrapolate.GetCurrentValue(time);
	}
	bool IsDone(const float time) const { return time >= startTime + accelTime + linearTime + decelTime; }

	float GetStartTime() const { return startTime; }
	float GetEndTime() const { return startTime + accelTime + linearTime + decelTime; }
	float GetDuration() const { return accelTime + linearTime + decelTime; }
	float GetAcceleration() const { return accelTime; }
	float GetDeceleration() const { return decelTime; }
	const type &GetStartValue() const { return startValue; }
	const type &GetEndValue() const { return endValue; }

private:
	float startTime;
	float accelTime;
	float linearTime;
	float decelTime;
	type startValue;
	type endValue;
	mutable kaExtrapolate<type> extrapolate;

	// The phase's extrapolation is started again on the next evaluation.
	void Invalidate() {
		extrapolate.Init(0.0f, 0.0f, extrapolate.GetStartValue(), extrapolate.GetBaseSpeed(), extrapolate.GetSpeed(),
			EXTRAPOLATION_NONE);
	}
};

template <class type>
void kaInterpolateAccelDecelLinear<type>::Init(const float startTime, const float accelTime, const float decelTime,
	const float duration, const type &startValue, const type &endValue) {
	this->startTime = startTime;
	this->accelTime = accelTime;
	this->decelTime = decelTime;
	this->startValue = startValue;
	this->endValue = endValue;
	if (duration <= 0.0f) {
		return;
	}
	if (this->accelTime + this->decelTime > duration) {
		this->accelTime = this->accelTime * duration / (this->accelTime + this->decelTime);
		this->decelTime = duration - this->accelTime;
	}
	linearTime = duration - this->accelTime - this->decelTime;
	const type speed = (endValue - startValue) * (1000.0f / (linearTime + (this->accelTime + this->decelTime) * 0.5f));
	const type zero = startValue - startValue;
	if (this->accelTime != 0.0f) {
		extrapolate.Init(startTime, this->accelTime, startValue, zero, speed, EXTRAPOLATION_ACCELLINEAR);
	} else if (linearTime != 0.0f) {
		extrapolate.Init(startTime, linearTime, startValue, zero, speed, EXTRAPOLATION_LINEAR);
	} else {
		extrapolate.Init(startTime, this->decelTime, startValue, zero, speed, EXTRAPOLATION_DECELLINEAR);
	}
}

template <class type>
void kaInterpolateAccelDecelLinear<type>::SetPhase(const float time) const {
	const float deltaTime = time - startTime;
	const type &baseSpeed = extrapolate.GetBaseSpeed();
	const type &speed = extrapolate.GetSpeed();
	if (deltaTime < accelTime) {
		if (extrapolate.GetExtrapolationType() != EXTRAPOLATION_ACCELLINEAR) {
			extrapolate.Init(startTime, accelTime, startValue, type(baseSpeed), type(speed), EXTRAPOLATION_ACCELLINEAR);
		}
	} else if (deltaTime < accelTime + linearTime) {
		if (extrapolate.GetExtrapolationType() != EXTRAPOLATION_LINEAR) {
			extrapolate.Init(startTime + accelTime, linearTime, startValue + speed * (accelTime * 0.001f * 0.5f),
				type(baseSpeed), type(speed), EXTRAPOLATION_LINEAR);
		}
	} else {
		if (extrapolate.GetExtrapolationType() != EXTRAPOLATION_DECELLINEAR) {
			extrapolate.Init(startTime + accelTime + linearTime, decelTime, endValue - speed * (decelTime * 0.001f * 0.5f),
				type(baseSpeed), type(speed), EXTRAPOLATION_DECELLINEAR);
		}
	}
}
