/*
 * Advances a vector of floats over one time step by Euler, midpoint, fixed Runge-Kutta or
 * step-adjusting Runge-Kutta. Each constructor allocates work arrays of dim floats, which Evaluate
 * overwrites on every call and the destructor frees, so one integrator can't serve two overlapping
 * Evaluate calls. Evaluate calls the derivative function at trial states built in scratchState,
 * always starting from the caller's unmodified state, and blends the slopes into newState.
 */
#include "kalib/math/Ode.h"

#include <cmath>

namespace {

// dst = base + step * k, formed in double precision.
void Step(float *dst, const float *base, double step, const float *k, int n) {
	for (int i = 0; i < n; i++) {
		dst[i] = float(base[i] + step * k[i]);
	}
}

// dst = base + step * (k1 + 2 (k2 + k3) + k4), the Runge-Kutta combination.
void Combine(float *dst, const float *base, double step, const float *k1, const float *k2, const float *k3,
	const float *k4, int n) {
	for (int i = 0; i < n; i++) {
		dst[i] = float(base[i] + step * (k1[i] + 2.0f * (k2[i] + k3[i]) + k4[i]));
	}
}

}  // namespace

kaODE_Euler::kaODE_Euler(int dim, deriveFunction_t dr, const void *ud) : kaODE(dim, dr, ud) {
	derivatives = new float[dim];
}

kaODE_Euler::~kaODE_Euler() {
	delete[] derivatives;
}

float kaODE_Euler::Evaluate(const float *state, float *newState, float t0, float t1) {
	const float delta = t1 - t0;
	derivativeFn(t0, callbackData, state, derivatives);
	for (int i = 0; i < dimension; i++) {
		newState[i] = state[i] + delta * derivatives[i];
	}
	return delta;
}

kaODE_Midpoint::kaODE_Midpoint(int dim, deriveFunction_t dr, const void *ud) : kaODE(dim, dr, ud) {
	scratchState = new float[dim];
	derivatives = new float[dim];
}

kaODE_Midpoint::~kaODE_Midpoint() {
	delete[] scratchState;
	delete[] derivatives;
}

float kaODE_Midpoint::Evaluate(const float *state, float *newState, float t0, float t1) {
	const float delta = t1 - t0;
	const double half = delta * 0.5;
	derivativeFn(t0, callbackData, state, derivatives);
	Step(scratchState, state, half, derivatives, dimension);
	// Overwrites the starting slope, which is no longer needed once scratchState holds the
	// half-step state.
	derivativeFn(float(t0 + half), callbackData, scratchState, derivatives);
	for (int i = 0; i < dimension; i++) {
		newState[i] = state[i] + delta * derivatives[i];
	}
	return delta;
}

kaODE_RK4::kaODE_RK4(int dim, deriveFunction_t dr, const void *ud) : kaODE(dim, dr, ud) {
	scratchState = new float[dim];
	k1 = new float[dim];
	k2 = new float[dim];
	k3 = new float[dim];
	k4 = new float[dim];
}

kaODE_RK4::~kaODE_RK4() {
	delete[] scratchState;
	delete[] k1;
	delete[] k2;
	delete[] k3;
	delete[] k4;
}

float kaODE_RK4::Evaluate(const float *state, float *newState, float t0, float t1) {
	const float delta = t1 - t0;
	const double half = delta * 0.5;
	derivativeFn(t0, callbackData, state, k1);
	Step(scratchState, state, half, k1, dimension);
	derivativeFn(float(t0 + half), callbackData, scratchState, k2);
	// Each trial state starts again from state, not from the previous trial; only the slope comes
	// from the stage before.
	Step(scratchState, state, half, k2, dimension);
	derivativeFn(float(t0 + half), callbackData, scratchState, k3);
	Step(scratchState, state, delta, k3, dimension);
	derivativeFn(t1, callbackData, scratchState, k4);
	// The weights 1, 2, 2, 1 add up to 6, hence the division: with all four slopes 3 and delta
	// 0.5, the change is 0.5 / 6 * 18 = 1.5.
	Combine(newState, state, delta / 6.0f, k1, k2, k3, k4, dimension);
	return delta;
}

kaODE_RK4Adaptive::kaODE_RK4Adaptive(int dim, deriveFunction_t dr, const void *ud) : kaODE(dim, dr, ud) {
	maxError = 0.01f;
	scratchState = new float[dim];
	k1 = new float[dim];
	k1half = new float[dim];
	k2 = new float[dim];
	k3 = new float[dim];
	k4 = new float[dim];
}

kaODE_RK4Adaptive::~kaODE_RK4Adaptive() {
	delete[] scratchState;
	delete[] k1;
	delete[] k1half;
	delete[] k2;
	delete[] k3;
	delete[] k4;
}

void kaODE_RK4Adaptive::SetMaxError(const float err) {
	// Keeps maxError positive, since Evaluate divides by it.
	if (err > 0.0f) {
		maxError = err;
	}
}

float kaODE_RK4Adaptive::Evaluate(const float *state, float *newState, float t0, float t1) {
	float delta = t1 - t0;
	for (int tries = 0; tries < 4; tries++) {
		const double half = delta * 0.5;
		const double quarter = delta * 0.25;

		// the first half step, into newState
		derivativeFn(t0, callbackData, state, k1);
		Step(scratchState, state, quarter, k1, dimension);
		derivativeFn(float(t0 + quarter), callbackData, scratchState, k2);
		Step(scratchState, state, quarter, k2, dimension);
		derivativeFn(float(t0 + quarter), callbackData, scratchState, k3);
		Step(scratchState, state, half, k3, dimension);
		derivativeFn(float(t0 + half), callbackData, scratchState, k4);
		Combine(newState, state, half / 6.0, k1, k2, k3, k4, dimension);

		// the second half step goes on from the middle state
		derivativeFn(float(t0 + half), callbackData, newState, k1half);
		Step(scratchState, newState, quarter, k1half, dimension);
		derivativeFn(float(t0 + half + quarter), callbackData, scratchState, k2);
		Step(scratchState, newState, quarter, k2, dimension);
		derivativeFn(float(t0 + half + quarter), callbackData, scratchState, k3);
		Step(scratchState, newState, half, k3, dimension);
		derivativeFn(float(t0 + delta), callbackData, scratchState, k4);
		// Base and destination may be the same array here, as Combine reads element i before
		// writing it and touches no other element.
		Combine(newState, newState, half / 6.0, k1half, k2, k3, k4, dimension);

		// the full step
		Step(scratchState, state, half, k1, dimension);
		derivativeFn(float(t0 + half), callbackData, scratchState, k2);
		Step(scratchState, state, half, k2, dimension);
		derivativeFn(float(t0 + half), callbackData, scratchState, k3);
		Step(scratchState, state, delta, k3, dimension);
		derivativeFn(float(t0 + delta), callbackData, scratchState, k4);
		// The full-step result goes to scratchState so that newState keeps the more finely stepped
		// one for the comparison.
		Combine(scratchState, state, delta / 6.0f, k1, k2, k3, k4, dimension);

		float max = 0.0f;
		for (int i = 0; i < dimension; i++) {
			// The difference is measured relative to the change the starting slope predicts; the
			// small term avoids 0 / 0 where that slope is zero. A difference of 0.002 against a
			// predicted 0.5 gives 0.004, which is 0.4 of the default maxError and passes.
			const float e = fabsf((newState[i] - scratchState[i]) / (delta * k1[i] + 1e-10f));
			if (e > max) {
				max = e;
			}
		}
		const float error = max / maxError;
		if (error <= 1.0f) {
			return delta * 4.0f;
		}
		if (delta <= 1e-7f) {
			return delta;
		}
		// The retry starts over from state and overwrites newState, which then reaches only t0 +
		// delta: an interval of 0.1 is retried as 0.025.
		delta *= 0.25f;
	}
	return delta;
}
