// kaLCP: solvers of the boxed linear complementarity problem of the constraint
// forces. Find x with lo <= x <= hi such that, with w = A x - b, every variable
// strictly between its bounds has w = 0, one at its lower bound w >= 0 and one at
// its upper bound w <= 0. Variables are driven into a valid state one at a time
// while a factorisation of the sub-matrix of the clamped variables (w = 0) is
// updated as variables enter and leave it.
//
// AllocSymmetric makes the solver for symmetric positive (semi-)definite matrices
// (an LDL^T factorisation), AllocSquare the one for general square matrices (LU
// without pivoting). All working storage is on the stack of one Solve call.
#pragma once

#include "kalib/math/MatX.h"

class kaCVar;

class kaLCP {
public:
	static kaLCP *AllocSquare();
	static kaLCP *AllocSymmetric();

	virtual ~kaLCP() {}

	// o_m is n x n, or n x ((n + 3) & ~3) with padded rows; the vectors have n
	// elements. lo = -kaMath::INFINITY with hi = kaMath::INFINITY marks an unbounded
	// variable; boxIndex[i] >= 0 scales the bounds of variable i by the magnitude of
	// the force of that variable, which must not be boxed itself. The columns of o_m
	// are permuted while solving and put back before returning.
	// False when the answer does not satisfy the problem: the unbounded variables
	// cannot be factored (o_x untouched), a variable had to be given up (its force
	// 0), or a variable ran out of iterations (its force and those of the variables
	// after it 0). o_x then still holds the forces of every other variable.
	virtual bool Solve(const kaMatX &o_m, kaVecX &o_x, const kaVecX &o_b, const kaVecX &o_lo, const kaVecX &o_hi,
		const int *boxIndex = nullptr) = 0;
	// The limit of direction changes for one variable.
	virtual void SetMaxIterations(int max) { maxIterations = max; }
	virtual int GetMaxIterations() { return maxIterations; }

protected:
	kaLCP() : maxIterations(32) {}

	int maxIterations;
};

// "show LCP solver failures".
extern kaCVar lcp_showFailures;
