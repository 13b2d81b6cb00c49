// kaODE: integrators of a system of first-order ordinary differential equations
// over one time step. The caller supplies the derivative function and an opaque
// pointer handed back to it; each integrator owns the scratch arrays it needs.
#pragma once

// Writes the derivatives of state at time t into derivatives (one per dimension).
typedef void (*deriveFunction_t)(const float t, const void *userData, const float *state, float *derivatives);

class kaODE {
public:
	virtual ~kaODE() {}
	// Advances state from t0 to t1 into newState (which must not alias state) and
	// returns the step taken, or for the adaptive integrator the step it suggests next.
	virtual float Evaluate(const float *state, float *newState, float t0, float t1) = 0;

protected:
	kaODE(int dimension, deriveFunction_t derive, const void *userData)
		: dimension(dimension), derivativeFn(derive), callbackData(userData) {}

	int dimension;
	deriveFunction_t derivativeFn;
	const void *callbackData;
};

// Explicit Euler: one derivative evaluation per step.
class kaODE_Euler : public kaODE {
public:
	kaODE_Euler(int dim, deriveFunction_t dr, const void *ud);
	~kaODE_Euler() override;
	float Evaluate(const float *state, float *newState, float t0, float t1) override;

protected:
	float *derivatives;
};

// The midpoint method: the derivative at the half step drives the whole step.
class kaODE_Midpoint : public kaODE {
public:
	kaODE_Midpoint(int dim, deriveFunction_t dr, const void *ud);
	~kaODE_Midpoint() override;
	float Evaluate(const float *state, float *newState, float t0, float t1) override;

protected:
	float *scratchState;
	float *derivatives;
};

// Classical fourth-order Runge-Kutta.
class kaODE_RK4 : public kaODE {
public:
	kaODE_RK4(int dim, deriveFunction_t dr, const void *ud);
	~kaODE_RK4() override;
	float Evaluate(const float *state, float *newState, float t0, float t1) override;

protected:
	float *scratchState;
	float *k1, *k2, *k3, *k4;
};

// Runge-Kutta with an error estimate from two half steps against one full step;
// the step is quartered (at most four tries) until the relative error is within
// maxError.
class kaODE_RK4Adaptive : public kaODE {
public:
	kaODE_RK4Adaptive(int dim, deriveFunction_t dr, const void *ud);
	~kaODE_RK4Adaptive() override;
	float Evaluate(const float *state, float *newState, float t0, float t1) override;
	// Values of 0 or below are ignored.
	void SetMaxError(const float err);

protected:
	float maxError;
	float *scratchState;
	float *k1, *k1half, *k2, *k3, *k4;
};
