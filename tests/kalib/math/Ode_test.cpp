/*
 * Drives the four integrators over a two-component system whose exact solution is known. They
 * share one derivative function, which records the time of each call in the System passed as user
 * data, so the tests can check the number and placement of evaluations as well as the result and
 * the returned step.
 */
#include "kalib/math/Ode.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What the derivative function sees: the times it was asked at, and which
// right-hand side it computes.
struct System {
	// The right-hand sides are y' = 1, y' = t and y' = rate * y; only the last one reads rate.
	enum Kind { ONES, TIME, GROWTH };
	explicit System(Kind kind) : kind(kind) {}
	Kind kind;
	float rate = 1.0f;
	std::vector<float> times;
};

void Derive(const float t, const void *userData, const float *state, float *derivatives) {
	// Casting away const is legal because the tests create their System objects non-const.
	System *s = const_cast<System *>(static_cast<const System *>(userData));
	s->times.push_back(t);
	for (int i = 0; i < 2; i++) {
		switch (s->kind) {
		case System::ONES: derivatives[i] = 1.0f; break;
		case System::TIME: derivatives[i] = t; break;
		case System::GROWTH: derivatives[i] = s->rate * state[i]; break;
		}
	}
}

// The index order matters: tests look up expected values by it, with 3 being the adaptive
// integrator. The integrator receives the address of s, so s must outlive it.
std::unique_ptr<kaODE> Make(int which, System &s) {
	switch (which) {
	case 0: return std::make_unique<kaODE_Euler>(2, Derive, &s);
	case 1: return std::make_unique<kaODE_Midpoint>(2, Derive, &s);
	case 2: return std::make_unique<kaODE_RK4>(2, Derive, &s);
	default: return std::make_unique<kaODE_RK4Adaptive>(2, Derive, &s);
	}
}

TEST(Ode, ConstantDerivativeAdvancesByTheStep) {
	for (int which = 0; which < 4; which++) {
		System s(System::ONES);
		auto ode = Make(which, s);
		const float state[2] = { 3.0f, -1.0f };
		float next[2];
		const float step = ode->Evaluate(state, next, 2.0f, 2.5f);
		EXPECT_EQ(next[0], 3.5f) << which;
		EXPECT_EQ(next[1], -0.5f) << which;
		// the adaptive one accepts its first try and suggests four times the step
		EXPECT_EQ(step, which == 3 ? 2.0f : 0.5f) << which;
		// The 11 equals three Runge-Kutta steps of 4 calls, one full and two half, with the
		// starting derivative shared by two of them: 3 * 4 - 1.
		const size_t calls[4] = { 1, 2, 4, 11 };
		EXPECT_EQ(s.times.size(), calls[which]) << which;
	}
}

TEST(Ode, MidpointAndRungeKuttaIntegrateLinearTimeExactly) {
	// Euler is left out since it uses only the slope at the start, giving 1 + 2 * 1 = 3 instead of
	// 5.
	for (int which = 1; which < 3; which++) {
		System s(System::TIME);
		auto ode = Make(which, s);
		const float state[2] = { 1.0f, 0.0f };
		float next[2];
		ode->Evaluate(state, next, 1.0f, 3.0f);
		// y(3) - y(1) = (9 - 1) / 2
		EXPECT_FLOAT_EQ(next[0], 5.0f) << which;
		EXPECT_FLOAT_EQ(next[1], 4.0f) << which;
	}
	System s(System::TIME);
	kaODE_RK4 rk4(2, Derive, &s);
	const float state[2] = { 0.0f, 0.0f };
	float next[2];
	rk4.Evaluate(state, next, 1.0f, 3.0f);
	// One evaluation at the start, two in the middle and one at the end of the step.
	EXPECT_EQ(s.times, (std::vector<float>{ 1.0f, 2.0f, 2.0f, 3.0f }));
}

TEST(Ode, RungeKuttaIsFourthOrder) {
	System s(System::GROWTH);
	kaODE_RK4 rk4(2, Derive, &s);
	kaODE_Euler euler(2, Derive, &s);
	const float state[2] = { 1.0f, 2.0f };
	float next[2];
	rk4.Evaluate(state, next, 0.0f, 0.1f);
	const double exact = exp(0.1);
	// The first term a fourth-order step drops is 0.1^5 / 120, about 8e-8, so the bound leaves
	// room for little beyond float rounding.
	EXPECT_NEAR(next[0], exact, 2e-7);
	EXPECT_NEAR(next[1], 2.0 * exact, 4e-7);
	euler.Evaluate(state, next, 0.0f, 0.1f);
	EXPECT_FLOAT_EQ(next[0], 1.1f);
}

TEST(Ode, AdaptiveQuartersTheStepAtMostFourTimes) {
	System s(System::GROWTH);
	s.rate = 500.0f;
	kaODE_RK4Adaptive ode(2, Derive, &s);
	const float state[2] = { 1.0f, 1.0f };
	float next[2];
	// the error stays too large for steps down to 1/64, so the fifth (untried)
	// quarter is returned
	const float step = ode.Evaluate(state, next, 0.0f, 1.0f);
	EXPECT_EQ(step, 1.0f / 256.0f);
	// Four tries, with steps 1, 1/4, 1/16 and 1/64, at 11 calls apiece.
	EXPECT_EQ(s.times.size(), 44u);
	EXPECT_TRUE(std::isfinite(next[0]));

	// a gentler growth is accepted once the step is small enough
	s.times.clear();
	s.rate = 1.0f;
	ode.SetMaxError(1e-4f);
	const float accepted = ode.Evaluate(state, next, 0.0f, 1.0f);
	// Accepting the first try would return 4 * 1, so a smaller value proves that the step was
	// reduced.
	EXPECT_LT(accepted, 4.0f);
	// The returned step is four times the one taken, so the state has reached time accepted / 4.
	EXPECT_NEAR(next[0], exp(accepted / 4.0), 1e-4);
}

TEST(Ode, AdaptiveAcceptsTwoChainedHalfSteps) {
	System s(System::GROWTH);
	kaODE_RK4Adaptive ode(2, Derive, &s);
	kaODE_RK4 rk4(2, Derive, &s);
	const float state[2] = { 1.0f, -2.0f };
	float next[2], middle[2], twice[2];
	EXPECT_EQ(ode.Evaluate(state, next, 0.0f, 0.2f), 0.8f);
	rk4.Evaluate(state, middle, 0.0f, 0.1f);
	rk4.Evaluate(middle, twice, 0.1f, 0.2f);
	for (int i = 0; i < 2; i++) {
		// The bound separates the two methods: a single step of 0.2 is off by about 2.7e-6, two
		// steps of 0.1 by about 2e-7.
		EXPECT_NEAR(next[i], twice[i], 1e-6) << i;
	}
	EXPECT_NEAR(next[0], exp(0.2), 1e-6);
}

TEST(Ode, MaxErrorIgnoresValuesThatAreNotPositive) {
	// Deriving from the integrator gives the test access to maxError.
	struct Probe : kaODE_RK4Adaptive {
		explicit Probe(System &s) : kaODE_RK4Adaptive(2, Derive, &s) {}
		float Max() const { return maxError; }
	};
	System s(System::ONES);
	Probe ode(s);
	EXPECT_EQ(ode.Max(), 0.01f);
	ode.SetMaxError(0.0f);
	ode.SetMaxError(-1.0f);
	EXPECT_EQ(ode.Max(), 0.01f);
	ode.SetMaxError(0.5f);
	EXPECT_EQ(ode.Max(), 0.5f);
}

}  // namespace
