/*
 * Solves for forces x between the bounds lo and hi: with a = m x - b, a force inside its bounds
 * needs a = 0, one at lo needs a >= 0 and one at hi needs a <= 0, within small tolerances. Solve
 * reorders the variables, solves the unbounded ones directly and adds the rest one at a time;
 * DriveVariable moves a force while the clamped variables, those held at zero acceleration,
 * compensate. The subclasses factor the clamped part as LDL^T or LU and update it as variables
 * enter or leave. The working arrays point into Solve's stack, so an object runs one Solve at a
 * time.
 */
#include "kalib/math/Lcp.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "kalib/Str.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"

// Covers the messages on given-up variables and on the iteration limit; failed factorisations are
// printed whatever its value.
kaCVar lcp_showFailures("lcp_showFailures", "0", CVAR_SYSTEM | CVAR_BOOL, "show LCP solver failures");

namespace {

// A bound this close to zero counts as zero, so a force of 0 already rests on it.
const float LCP_BOUND_EPSILON = 1e-5f;
const float LCP_ACCEL_EPSILON = 1e-5f;
// Rates of change no larger than this count as no change, which keeps GetMaxStep from dividing by
// almost nothing.
const float LCP_DELTA_ACCEL_EPSILON = 1e-9f;
const float LCP_DELTA_FORCE_EPSILON = 1e-9f;

// A macro and not a function, because stack memory taken inside a function is gone when that
// function returns. At least one float is asked for, even when n is 0.
#define LCP_ALLOCA( n ) VECX_ALLOCA( ( n ) > 0 ? ( n ) : 1 )

}  // namespace

// The pivoting method both solvers share; the factorisation of the clamped
// variables is theirs.
class kaLCP_Pivoting : public kaLCP {
public:
	bool Solve(const kaMatX &o_m, kaVecX &o_x, const kaVecX &o_b, const kaVecX &o_lo, const kaVecX &o_hi,
		const int *boxIndex) override;

protected:
	virtual const char *Name() const = 0;
	// Whether the given-up variables get a message of their own.
	virtual bool ReportsIgnored() const = 0;
	// Takes two vectors of n floats of the caller's stack for solve caches.
	virtual void AttachCaches(int, float *, float *) {}
	virtual bool FactorClamped() = 0;
	virtual void SolveClamped(float *x, const float *rhs) = 0;
	// r is a position at or after numClamped. useSolveCache is allowed only when the last
	// SolveClamped was for this variable's row and the clamped set has not changed since.
	virtual void AddClamped(int r, bool useSolveCache) = 0;
	// r is a position below numClamped; the last clamped variable takes its place.
	virtual void RemoveClamped(int r) = 0;
	// Fills delta_f for a change of dir (1 or -1) in force d, with the clamped forces changing so
	// that their own accelerations stay put.
	virtual void CalcForceDelta(int d, float dir) = 0;
	// Called before each variable is driven.
	virtual void StartVariable() {}

	void Swap(int i, int j);
	void CalcAccelDelta(int d);
	void GetMaxStep(int d, float dir, float &maxStep, int &limit, int &limitSide) const;
	void ChangeForce(int d, float step);
	void ChangeAccel(int d, float step);
	// Drives variable i into a valid state; false when it ran out of iterations.
	bool DriveVariable(int i, int &numIgnored);
	void ScaleBoxedBounds(kaVecX &o_x, int boxStart);
	// o_x in the caller's order, and o_m's columns put back.
	void Finish(kaVecX &o_x);
	void RestoreColumns();
	void ReportFailure(const char *text) const;

	kaMatX m;
	// f holds the forces and a the accelerations, in the current order. While a variable is
	// driven, a is kept up to date only from position numClamped up to that variable.
	kaVecX b, lo, hi, f, a;
	kaVecX delta_f, delta_a;
	// Both factors share one square: the lower one below the diagonal, its ones not stored, and
	// the pivots on the diagonal. LU has its upper factor above.
	kaMatX clamped;
	// Reciprocals of the pivots, so that the solves multiply instead of divide.
	kaVecX diagonal;
	// Positions fall into runs: unbounded and always clamped, then up to numClamped bounded but
	// clamped, then resting at a bound, then from the variable being added on not yet settled.
	int numUnbounded = 0;
	int numClamped = 0;
	// Rows are permuted through these pointers while columns move in the matrix itself, so
	// rowPtrs[i][j] couples the variables now at positions i and j.
	float **rowPtrs = nullptr;
	int *boxIndex = nullptr;
	// -1 at the lower bound, 1 at the upper bound, 0 when clamped.
	int *side = nullptr;
	// The caller's index of the variable now at each position.
	int *permuted = nullptr;
	bool padded = false;
};

class kaLCP_Symmetric : public kaLCP_Pivoting {
protected:
	const char *Name() const override { return "kaLCP_Symmetric"; }
	bool ReportsIgnored() const override { return true; }
	void AttachCaches(int n, float *cache1, float *cache2) override {
		solveCache1.SetData(n, cache1);
		solveCache2.SetData(n, cache2);
	}
	// A new variable brings a new right-hand side, so nothing of the cached solve may be reused.
	void StartVariable() override { clampedChangeStart = 0; }
	bool FactorClamped() override;
	void SolveClamped(float *x, const float *rhs) override;
	void AddClamped(int r, bool useSolveCache) override;
	void RemoveClamped(int r) override;
	void CalcForceDelta(int d, float dir) override;

private:
	// The row and column r of the factorisation change by addSub from r on.
	void UpdateFromRow(int r, float *addSub);

	kaVecX solveCache1;  // L^-1 rhs of the last solve
	kaVecX solveCache2;  // that times the diagonal's reciprocals
	// Entries of solveCache1 before this index still fit the current factor and right-hand side.
	int clampedChangeStart = 0;
};

class kaLCP_Square : public kaLCP_Pivoting {
protected:
	const char *Name() const override { return "kaLCP_Square"; }
	bool ReportsIgnored() const override { return false; }
	bool FactorClamped() override;
	void SolveClamped(float *x, const float *rhs) override;
	void AddClamped(int r, bool useSolveCache) override;
	void RemoveClamped(int r) override;
	void CalcForceDelta(int d, float dir) override;
};

kaLCP *kaLCP::AllocSquare() {
	return new kaLCP_Square;
}

kaLCP *kaLCP::AllocSymmetric() {
	return new kaLCP_Symmetric;
}

// ------------------------------------------------------------ the shared method

void kaLCP_Pivoting::Swap(int i, int j) {
	// The factorisation is not touched here; AddClamped and RemoveClamped mend it themselves.
	// delta_f and delta_a are not swapped either, as DriveVariable computes them anew each round.
	if (i == j) {
		return;
	}
	std::swap(rowPtrs[i], rowPtrs[j]);
	for (int k = 0; k < m.GetNumRows(); k++) {
		float *row = m[k];
		std::swap(row[i], row[j]);
	}
	std::swap(b[i], b[j]);
	std::swap(lo[i], lo[j]);
	std::swap(hi[i], hi[j]);
	std::swap(a[i], a[j]);
	std::swap(f[i], f[j]);
	if (boxIndex) {
		// The entries move with their variables, but their values go on naming variables in the
		// caller's order.
		std::swap(boxIndex[i], boxIndex[j]);
	}
	std::swap(side[i], side[j]);
	std::swap(permuted[i], permuted[j]);
}

void kaLCP_Pivoting::CalcAccelDelta(int d) {
	// Only the clamped forces and force d move, so those terms are enough. Clamped rows are
	// skipped, since CalcForceDelta, which must run first, leaves their accelerations unchanged.
	for (int j = numClamped; j <= d; j++) {
		float dot;
		SIMDProcessor->Dot(dot, rowPtrs[j], delta_f.ToFloatPtr(), numClamped);
		delta_a[j] = dot + rowPtrs[j][d] * delta_f[d];
	}
}

void kaLCP_Pivoting::ChangeForce(int d, float step) {
	SIMDProcessor->MulAdd(f.ToFloatPtr(), step, delta_f.ToFloatPtr(), numClamped);
	f[d] += step * delta_f[d];
}

void kaLCP_Pivoting::ChangeAccel(int d, float step) {
	SIMDProcessor->MulAdd(a.ToFloatPtr() + numClamped, step, delta_a.ToFloatPtr() + numClamped, d - numClamped + 1);
}

// The largest step of variable d in direction dir before it or another variable
// reaches a bound or a zero acceleration; comparisons are strict, so on a tie the
// earlier candidate wins.
void kaLCP_Pivoting::GetMaxStep(int d, float dir, float &maxStep, int &limit, int &limitSide) const {
	// The step that brings a[d] to zero: a = -6 with delta_a = 2 gives 3. If the acceleration
	// hardly reacts the step is 0, and DriveVariable gives the variable up.
	maxStep = std::fabs(delta_a[d]) > LCP_DELTA_ACCEL_EPSILON ? -a[d] / delta_a[d] : 0.0f;
	limit = d;
	limitSide = 0;
	if (dir < 0.0f) {
		if (lo[d] != -kaMath::INFINITY) {
			const float s = (lo[d] - f[d]) / dir;
			if (s < maxStep) {
				maxStep = s;
				limitSide = -1;
			}
		}
	} else if (hi[d] != kaMath::INFINITY) {
		const float s = (hi[d] - f[d]) / dir;
		if (s < maxStep) {
			maxStep = s;
			limitSide = 1;
		}
	}
	// Unbounded variables have no bound to hit, so the search starts after them.
	for (int i = numUnbounded; i < numClamped; i++) {
		if (delta_f[i] < -LCP_DELTA_FORCE_EPSILON) {
			if (lo[i] != -kaMath::INFINITY) {
				const float s = (lo[i] - f[i]) / delta_f[i];
				if (s < maxStep) {
					maxStep = s;
					limit = i;
					limitSide = -1;
				}
			}
		} else if (delta_f[i] > LCP_DELTA_FORCE_EPSILON) {
			if (hi[i] != kaMath::INFINITY) {
				const float s = (hi[i] - f[i]) / delta_f[i];
				if (s < maxStep) {
					maxStep = s;
					limit = i;
					limitSide = 1;
				}
			}
		}
	}
	// A variable resting at a bound has to join the clamped set when its acceleration reaches
	// zero: at the lower bound with a = 1 and delta_a = -2, that is after a step of 0.5.
	for (int i = numClamped; i < d; i++) {
		const bool leavesLower = side[i] == -1 && delta_a[i] < -LCP_DELTA_ACCEL_EPSILON;
		const bool leavesUpper = side[i] == 1 && delta_a[i] > LCP_DELTA_ACCEL_EPSILON;
		if (!leavesLower && !leavesUpper) {
			continue;
		}
		// a force that may not take any real value stays where it is
		if (lo[i] >= -LCP_BOUND_EPSILON && hi[i] <= LCP_BOUND_EPSILON) {
			continue;
		}
		const float s = -a[i] / delta_a[i];
		if (s < maxStep) {
			maxStep = s;
			limit = i;
			limitSide = 0;
		}
	}
}

// Each round steps as far as GetMaxStep allows, moves the variable that stopped it into or out of
// the clamped set, and repeats until i itself is the one that stops. With m = 2, b = 6 and bounds
// 0 to 10, a starts at -6 and a step of 3 ends at f = 3, a = 0. With an upper bound of 2 it ends
// at f = 2, a = -2, which is valid there.
bool kaLCP_Pivoting::DriveVariable(int i, int &numIgnored) {
	for (int iter = 0; iter < maxIterations; iter++) {
		const float dir = a[i] <= 0.0f ? 1.0f : -1.0f;
		CalcForceDelta(i, dir);
		CalcAccelDelta(i);
		float maxStep;
		int limit, limitSide;
		GetMaxStep(i, dir, maxStep, limit, limitSide);
		if (maxStep <= 0.0f) {
			// the variable cannot be satisfied: it rests at a zero lower bound
			lo[i] = hi[i] = 0.0f;
			// With both bounds at 0, GetMaxStep also passes this variable over when later ones are
			// driven.
			f[i] = 0.0f;
			side[i] = -1;
			numIgnored++;
			return true;
		}
		ChangeForce(i, maxStep);
		ChangeAccel(i, maxStep);
		// Written before the calls below, which swap the variable at limit to another position.
		side[limit] = limitSide;
		if (limitSide == 0) {
			a[limit] = 0.0f;
			// The cached solve belongs to row i, so it serves only when i is the one that joins.
			AddClamped(limit, limit == i);
		} else {
			// Set to the bound itself, as the stepped value may be off by rounding.
			f[limit] = limitSide < 0 ? lo[limit] : hi[limit];
			if (limit != i) {
				RemoveClamped(limit);
			}
		}
		if (limit == i) {
			return true;
		}
	}
	return false;
}

// The boxed variables' bounds become relative to the forces found so far.
void kaLCP_Pivoting::ScaleBoxedBounds(kaVecX &o_x, int boxStart) {
	// boxIndex uses the caller's order, so the forces go through permuted into o_x before they are
	// looked up there. A boxed variable has to name one placed before boxStart for this to find
	// its force.
	for (int j = 0; j < boxStart; j++) {
		o_x[permuted[j]] = f[j];
	}
	for (int j = boxStart; j < m.GetNumRows(); j++) {
		const float s = o_x[boxIndex[j]];
		// Infinite bounds are left alone: infinity times a zero force is not a number. Otherwise
		// bounds of -0.5 and 0.5 with a force of -20 become -10 and 10, and a force of 0 closes
		// the range so that Solve settles the variable without driving it.
		if (lo[j] != -kaMath::INFINITY) {
			lo[j] = -std::fabs(lo[j] * s);
		}
		if (hi[j] != kaMath::INFINITY) {
			hi[j] = std::fabs(hi[j] * s);
		}
	}
}

void kaLCP_Pivoting::Finish(kaVecX &o_x) {
	for (int j = 0; j < m.GetNumRows(); j++) {
		o_x[permuted[j]] = f[j];
	}
	// Comes last, because it sorts permuted, which the loop above still needs.
	RestoreColumns();
}

void kaLCP_Pivoting::RestoreColumns() {
	// Each way out of Solve has to pass through here once columns have moved. Position by
	// position, the column that belongs there is swapped in: permuted {2, 0, 1} becomes {0, 2, 1}
	// and then {0, 1, 2}.
	const int n = m.GetNumRows();
	for (int i = 0; i < n; i++) {
		int j = i;
		while (permuted[j] != i) {
			j++;
		}
		if (j == i) {
			continue;
		}
		for (int k = 0; k < n; k++) {
			float *row = m[k];
			std::swap(row[i], row[j]);
		}
		std::swap(permuted[i], permuted[j]);
	}
}

void kaLCP_Pivoting::ReportFailure(const char *text) const {
	if (kaLib::common) {
		kaLib::common->Printf("%s", text);
	}
}

bool kaLCP_Pivoting::Solve(const kaMatX &o_m, kaVecX &o_x, const kaVecX &o_b, const kaVecX &o_lo, const kaVecX &o_hi,
	const int *o_boxIndex) {
	const int n = o_m.GetNumRows();
	const int columns = o_m.GetNumColumns();
	// Rows may be padded to a multiple of four floats: n = 6 allows 6 or 8 columns.
	padded = columns == ((n + 3) & ~3);
	assert( padded || columns == n );
	assert( o_x.GetSize() == n && o_b.GetSize() == n && o_lo.GetSize() == n && o_hi.GetSize() == n );

	f.SetData(n, LCP_ALLOCA(n));
	a.SetData(n, LCP_ALLOCA(n));
	b.SetData(n, LCP_ALLOCA(n));
	lo.SetData(n, LCP_ALLOCA(n));
	hi.SetData(n, LCP_ALLOCA(n));
	boxIndex = nullptr;
	if (o_boxIndex) {
		boxIndex = static_cast<int *>(KA_ALLOCA16((n > 0 ? n : 1) * sizeof(int)));
		memcpy(boxIndex, o_boxIndex, size_t(n) * sizeof(int));
	}
	// the problem matrix is the caller's storage; its columns are put back at the end
	m.SetData(n, columns, const_cast<float *>(o_m.ToFloatPtr()));
	f.Zero();
	a.Zero();
	SIMDProcessor->Copy16(b.ToFloatPtr(), o_b.ToFloatPtr(), n);
	SIMDProcessor->Copy16(lo.ToFloatPtr(), o_lo.ToFloatPtr(), n);
	SIMDProcessor->Copy16(hi.ToFloatPtr(), o_hi.ToFloatPtr(), n);
	rowPtrs = static_cast<float **>(KA_ALLOCA16((n > 0 ? n : 1) * sizeof(float *)));
	side = static_cast<int *>(KA_ALLOCA16((n > 0 ? n : 1) * sizeof(int)));
	permuted = static_cast<int *>(KA_ALLOCA16((n > 0 ? n : 1) * sizeof(int)));
	for (int i = 0; i < n; i++) {
		rowPtrs[i] = m[i];
		permuted[i] = i;
		side[i] = 0;
	}

	// unbounded variables first, boxed ones last
	numUnbounded = 0;
	// Swap puts a bounded variable already looked at into position i, so one pass is enough.
	for (int i = 0; i < n; i++) {
		if (lo[i] == -kaMath::INFINITY && hi[i] == kaMath::INFINITY) {
			Swap(numUnbounded, i);
			numUnbounded++;
		}
	}
	int boxStart = n;
	if (boxIndex) {
		// Runs downwards so that position i again receives a variable already looked at.
		for (int i = n - 1; i >= numUnbounded; i--) {
			if (boxIndex[i] >= 0 && (lo[i] != -kaMath::INFINITY || hi[i] != kaMath::INFINITY)) {
				boxStart--;
				Swap(boxStart, i);
			}
		}
	}

	// every buffer lives on this call's stack
	clamped.SetData(n, columns, MATX_ALLOCA(n * columns > 0 ? n * columns : 1));
	diagonal.SetData(n, LCP_ALLOCA(n));
	AttachCaches(n, LCP_ALLOCA(n), LCP_ALLOCA(n));
	numClamped = numUnbounded;
	if (numUnbounded > 0) {
		if (!FactorClamped()) {
			ReportFailure(va("%s::Solve: unbounded factorization failed\n", Name()));
			// o_x has not been written on this path, but the caller's columns have moved.
			RestoreColumns();
			return false;
		}
		// Unbounded forces need zero acceleration, so this is a plain linear solve.
		SolveClamped(f.ToFloatPtr(), b.ToFloatPtr());
		if (numUnbounded == n) {
			Finish(o_x);
			return true;
		}
	}

	delta_f.SetData(n, LCP_ALLOCA(n));
	delta_a.SetData(n, LCP_ALLOCA(n));
	delta_f.Zero();
	delta_a.Zero();
	int numIgnored = 0;
	const char *failed = nullptr;
	int i;
	for (i = numUnbounded; i < n; i++) {
		StartVariable();
		// The bounds are scaled once, at the first boxed variable; forces that change later do not
		// move them again.
		if (i == boxStart) {
			ScaleBoxedBounds(o_x, boxStart);
		}
		float dot;
		// Forces from position i on are still 0, so i terms are enough.
		SIMDProcessor->Dot(dot, rowPtrs[i], f.ToFloatPtr(), i);
		a[i] = dot - b[i];
		// Force i is still 0. If that is its lower bound, an acceleration of zero or more makes it
		// valid as it stands; the next test is the mirror case.
		if (lo[i] >= -LCP_BOUND_EPSILON && a[i] >= -LCP_ACCEL_EPSILON) {
			side[i] = -1;
			continue;
		}
		if (hi[i] <= LCP_BOUND_EPSILON && a[i] <= LCP_ACCEL_EPSILON) {
			side[i] = 1;
			continue;
		}
		if (std::fabs(a[i]) <= LCP_ACCEL_EPSILON) {
			side[i] = 0;
			// No solve has been made for this row, so the cache cannot be used.
			AddClamped(i, false);
			continue;
		}
		if (!DriveVariable(i, numIgnored)) {
			failed = va("max iterations %d", maxIterations);
			break;
		}
	}

	const bool show = lcp_showFailures.GetBool();
	if (numIgnored > 0 && show && ReportsIgnored()) {
		ReportFailure(va("%s::Solve: %d of %d bounded variables ignored\n", Name(), numIgnored, n - numUnbounded));
	}
	if (failed) {
		if (show) {
			ReportFailure(va("%s::Solve: %s (%d of %d bounded variables ignored)\n", Name(), failed, n - i, n - numUnbounded));
		}
		// Variable i and those after it get force 0, and o_x is still filled.
		for (int j = i; j < n; j++) {
			f[j] = 0.0f;
		}
	}
	Finish(o_x);
	// a given-up or unfinished variable leaves an answer that does not satisfy
	// the problem: the caller hears of it
	return !failed && numIgnored == 0;
}

// ------------------------------------------------------------ LDL^T of the clamped variables

bool kaLCP_Symmetric::FactorClamped() {
	clampedChangeStart = 0;
	for (int i = 0; i < numClamped; i++) {
		memcpy(clamped[i], rowPtrs[i], size_t(numClamped) * sizeof(float));
	}
	return SIMDProcessor->MatX_LDLTFactor(clamped, diagonal, numClamped);
}

// x = (L D L^T)^-1 rhs; the leading part of the lower solve that has not changed
// since the last call is kept.
void kaLCP_Symmetric::SolveClamped(float *x, const float *rhs) {
	SIMDProcessor->MatX_LowerTriangularSolve(clamped, solveCache1.ToFloatPtr(), rhs, numClamped, clampedChangeStart);
	SIMDProcessor->Mul(solveCache2.ToFloatPtr(), solveCache1.ToFloatPtr(), diagonal.ToFloatPtr(), numClamped);
	SIMDProcessor->MatX_LowerTriangularSolveTranspose(clamped, x, solveCache2.ToFloatPtr(), numClamped);
	clampedChangeStart = numClamped;
}

void kaLCP_Symmetric::CalcForceDelta(int d, float dir) {
	delta_f[d] = dir;
	if (numClamped == 0) {
		return;
	}
	// The matrix is symmetric, so row d serves as column d. The solve gives the change for dir =
	// -1, hence the negation for dir = 1.
	SolveClamped(delta_f.ToFloatPtr(), rowPtrs[d]);
	if (dir > 0.0f) {
		SIMDProcessor->Negate16(delta_f.ToFloatPtr(), numClamped);
	}
}

void kaLCP_Symmetric::AddClamped(int r, bool useSolveCache) {
	assert( r >= numClamped );
	if (numClamped < clampedChangeStart) {
		clampedChangeStart = numClamped;
	}
	Swap(numClamped, r);
	float *newRow = clamped[numClamped];
	float dot;
	// Swap left the first numClamped columns alone, so the cached solve still fits the row.
	if (useSolveCache) {
		// the row was solved for the force delta just before
		memcpy(newRow, solveCache2.ToFloatPtr(), size_t(numClamped) * sizeof(float));
		SIMDProcessor->Dot(dot, solveCache2.ToFloatPtr(), solveCache1.ToFloatPtr(), numClamped);
	} else {
		float *v = LCP_ALLOCA(numClamped);
		SIMDProcessor->MatX_LowerTriangularSolve(clamped, v, rowPtrs[numClamped], numClamped);
		SIMDProcessor->Mul(newRow, v, diagonal.ToFloatPtr(), numClamped);
		SIMDProcessor->Dot(dot, newRow, v, numClamped);
	}
	// For the matrix {4, 2; 2, 3} with the first variable clamped, the new row entry is 2 * 0.25 =
	// 0.5, the dot product 0.5 * 2 = 1 and the new pivot 3 - 1 = 2.
	const float d = rowPtrs[numClamped][numClamped] - dot;
	if (d == 0.0f) {
		ReportFailure("kaLCP_Symmetric::AddClamped: updating factorization failed\n");
		numClamped++;
		return;
	}
	clamped[numClamped][numClamped] = d;
	diagonal[numClamped] = 1.0f / d;
	numClamped++;
}

void kaLCP_Symmetric::RemoveClamped(int r) {
	assert( r < numClamped );
	if (r < clampedChangeStart) {
		clampedChangeStart = r;
	}
	numClamped--;
	// No earlier row of the factor depends on the last one, so dropping it needs no repair.
	if (r == numClamped) {
		return;
	}
	Swap(r, numClamped);
	float *addSub = LCP_ALLOCA(numClamped);
	if (r == 0) {
		if (numClamped == 1) {
			const float diag = rowPtrs[0][0];
			if (diag == 0.0f) {
				ReportFailure("kaLCP_Symmetric::RemoveClamped: updating factorization failed\n");
				return;
			}
			clamped[0][0] = diag;
			diagonal[0] = 1.0f / diag;
			return;
		}
		// row and column 0 change from the removed variable's to the moved one's
		const float *original = rowPtrs[numClamped];
		const float *ptr = rowPtrs[0];
		// The swap moved the removed variable's own diagonal term to column numClamped.
		addSub[0] = ptr[0] - original[numClamped];
		for (int k = 1; k < numClamped; k++) {
			addSub[k] = ptr[k] - original[k];
		}
	} else {
		float *v = LCP_ALLOCA(numClamped);
		// Left of the diagonal, row r of L depends only on the rows above it, so it is solved
		// directly; only the part from column r on needs the update.
		SIMDProcessor->MatX_LowerTriangularSolve(clamped, v, rowPtrs[r], r);
		SIMDProcessor->Mul(clamped[r], v, diagonal.ToFloatPtr(), r);
		if (r == numClamped - 1) {
			float dot;
			SIMDProcessor->Dot(dot, clamped[r], v, r);
			const float diag = rowPtrs[r][r] - dot;
			if (diag == 0.0f) {
				ReportFailure("kaLCP_Symmetric::RemoveClamped: updating factorization failed\n");
				return;
			}
			clamped[r][r] = diag;
			diagonal[r] = 1.0f / diag;
			return;
		}
		// what the product with the new row r still misses of the moved variable's row
		for (int k = 0; k < r; k++) {
			v[k] = clamped[r][k] * clamped[k][k];
		}
		for (int k = r; k < numClamped; k++) {
			// clamped[r][r] is still the removed variable's pivot here.
			float sum = k == r ? clamped[r][r] : clamped[r][r] * clamped[k][r];
			const float *ptr = clamped[k];
			for (int j = 0; j < r; j++) {
				sum += ptr[j] * v[j];
			}
			addSub[k] = rowPtrs[r][k] - sum;
		}
	}
	UpdateFromRow(r, addSub);
}

// Adding addSub to row and column r is a rank-one update with v1 and a downdate
// with v2, run together.
void kaLCP_Symmetric::UpdateFromRow(int r, float *addSub) {
	float *v1 = LCP_ALLOCA(numClamped);
	float *v2 = LCP_ALLOCA(numClamped);
	const float s = kaMath::SQRT_1OVER2;
	// Half the diagonal change goes in, since the product of the two vectors counts it twice. For
	// addSub[r] = 3 the squares are 3.125 and 0.125, and their difference is 3 again.
	v1[r] = (0.5f * addSub[r] + 1.0f) * s;
	v2[r] = (0.5f * addSub[r] - 1.0f) * s;
	for (int k = r + 1; k < numClamped; k++) {
		v1[k] = v2[k] = addSub[k] * s;
	}
	double alpha1 = 1.0, alpha2 = -1.0;
	for (int i = r; i < numClamped; i++) {
		double diag = clamped[i][i];
		const double p1 = v1[i];
		double newDiag = diag + alpha1 * p1 * p1;
		if (newDiag == 0.0) {
			ReportFailure("kaLCP_Symmetric::RemoveClamped: updating factorization failed\n");
			return;
		}
		// alpha1 ends up scaled by old pivot over new pivot, so diag must keep the old one until
		// then.
		alpha1 /= newDiag;
		const double beta1 = p1 * alpha1;
		alpha1 *= diag;
		diag = newDiag;
		const double p2 = v2[i];
		newDiag = diag + alpha2 * p2 * p2;
		if (newDiag == 0.0) {
			ReportFailure("kaLCP_Symmetric::RemoveClamped: updating factorization failed\n");
			return;
		}
		clamped[i][i] = float(newDiag);
		diagonal[i] = float(1.0 / newDiag);
		alpha2 *= 1.0 / newDiag;
		const double beta2 = p2 * alpha2;
		alpha2 *= diag;
		for (int j = i + 1; j < numClamped; j++) {
			double sum = clamped[j][i];
			// The order matters: v1 is reduced with the old entry, v2 with the entry v1 has
			// already changed.
			v1[j] = float(v1[j] - p1 * sum);
			sum += beta1 * v1[j];
			v2[j] = float(v2[j] - p2 * sum);
			sum += beta2 * v2[j];
			clamped[j][i] = float(sum);
		}
	}
}

// ------------------------------------------------------------ LU of the clamped variables

bool kaLCP_Square::FactorClamped() {
	for (int i = 0; i < numClamped; i++) {
		memcpy(clamped[i], rowPtrs[i], size_t(numClamped) * sizeof(float));
	}
	// No rows are exchanged, so a zero pivot ends it even for an invertible matrix such as {0, 1;
	// 1, 0}.
	for (int i = 0; i < numClamped; i++) {
		const float pivot = clamped[i][i];
		if (pivot == 0.0f) {
			return false;
		}
		diagonal[i] = 1.0f / pivot;
		for (int j = i + 1; j < numClamped; j++) {
			clamped[j][i] *= diagonal[i];
		}
		for (int j = i + 1; j < numClamped; j++) {
			const float l = clamped[j][i];
			for (int k = i + 1; k < numClamped; k++) {
				clamped[j][k] -= l * clamped[i][k];
			}
		}
	}
	return true;
}

void kaLCP_Square::SolveClamped(float *x, const float *rhs) {
	// Forward through L, whose diagonal is ones, then backward through U with the reciprocal
	// pivots.
	for (int i = 0; i < numClamped; i++) {
		const float *row = clamped[i];
		float sum = rhs[i];
		for (int j = 0; j < i; j++) {
			sum -= row[j] * x[j];
		}
		x[i] = sum;
	}
	for (int i = numClamped - 1; i >= 0; i--) {
		const float *row = clamped[i];
		float sum = x[i];
		for (int j = i + 1; j < numClamped; j++) {
			sum -= row[j] * x[j];
		}
		x[i] = sum * diagonal[i];
	}
}

void kaLCP_Square::CalcForceDelta(int d, float dir) {
	delta_f[d] = dir;
	if (numClamped == 0) {
		return;
	}
	// the column of the current variable: the matrix need not be symmetric
	float *column = LCP_ALLOCA(numClamped);
	for (int k = 0; k < numClamped; k++) {
		column[k] = rowPtrs[k][d];
	}
	SolveClamped(delta_f.ToFloatPtr(), column);
	if (dir > 0.0f) {
		for (int k = 0; k < numClamped; k++) {
			delta_f[k] = -delta_f[k];
		}
	}
}

void kaLCP_Square::AddClamped(int r, bool) {
	assert( r >= numClamped );
	Swap(numClamped, r);
	const int c = numClamped;
	float *newRow = clamped[c];
	// Solves newRow * U = the new matrix row from left to right, as each entry needs those before
	// it.
	for (int k = 0; k < c; k++) {
		float sum = rowPtrs[c][k];
		for (int j = 0; j < k; j++) {
			sum -= newRow[j] * clamped[j][k];
		}
		newRow[k] = sum * diagonal[k];
	}
	// Fills the new column of U. The last turn, k == c, reads newRow and yields the pivot: for {4,
	// 2; 2, 3}, 3 - 0.5 * 2 = 2.
	for (int k = 0; k <= c; k++) {
		const float *row = clamped[k];
		float sum = rowPtrs[k][c];
		for (int j = 0; j < k; j++) {
			sum -= row[j] * clamped[j][c];
		}
		clamped[k][c] = sum;
	}
	diagonal[c] = 1.0f / clamped[c][c];
	numClamped++;
}

// Row and column r change from the removed variable's to those of the variable
// swapped in from the end: two simultaneous rank-one updates of L and U, with the
// column change y0 e_r^T and the row change e_r z1^T.
void kaLCP_Square::RemoveClamped(int r) {
	assert( r < numClamped );
	numClamped--;
	if (r == numClamped) {
		return;
	}
	Swap(r, numClamped);
	const int nc = numClamped;
	double *y0 = static_cast<double *>(KA_ALLOCA16(size_t(nc) * sizeof(double)));
	double *z0 = static_cast<double *>(KA_ALLOCA16(size_t(nc) * sizeof(double)));
	double *y1 = static_cast<double *>(KA_ALLOCA16(size_t(nc) * sizeof(double)));
	double *z1 = static_cast<double *>(KA_ALLOCA16(size_t(nc) * sizeof(double)));
	const float *oldRow = rowPtrs[nc];
	for (int k = 0; k < nc; k++) {
		const bool diag = k == r;
		// The change of the diagonal goes into y0 alone; z1[r] is 0 so that it is not counted
		// twice.
		y0[k] = diag ? double(rowPtrs[r][r]) - oldRow[nc] : double(rowPtrs[k][r]) - rowPtrs[k][nc];
		z1[k] = diag ? 0.0 : double(rowPtrs[r][k]) - oldRow[k];
		z0[k] = y1[k] = diag ? 1.0 : 0.0;
	}
	// the rows above r only pass the changes on
	for (int l = 0; l < r; l++) {
		float *rowL = clamped[l];
		// Must precede the loop over z1, which needs the new entry of U.
		rowL[r] = float(rowL[r] + y0[l]);
		const double g = z1[l] * diagonal[l];
		for (int j = l + 1; j < nc; j++) {
			z1[j] -= g * rowL[j];
		}
		for (int j = l + 1; j < nc; j++) {
			y0[j] -= y0[l] * clamped[j][l];
		}
		// Changed only now, because the y0 loop needed the old entry.
		clamped[r][l] = float(clamped[r][l] + g);
	}
	for (int i = r; i < nc; i++) {
		float *rowI = clamped[i];
		// d1 is the pivot after the column change and d2 after the row change as well; p1 and p2
		// each divide by the pivot of their own stage.
		const double d1 = rowI[i] + y0[i] * y1[i];
		const double d2 = d1 + z0[i] * z1[i];
		if (d1 == 0.0 || d2 == 0.0) {
			ReportFailure("kaLCP_Square::RemoveClamped: updating factorization failed\n");
			return;
		}
		rowI[i] = float(d2);
		diagonal[i] = float(1.0 / d2);
		const double p1 = y1[i] / d1, p2 = z1[i] / d2;
		for (int j = i + 1; j < nc; j++) {
			// c goes through the same two stages: y1 is reduced with the value in between, z1 with
			// the final one.
			double c = rowI[j] + y0[i] * y1[j];
			y1[j] -= p1 * c;
			c += z0[i] * z1[j];
			z1[j] -= p2 * c;
			rowI[j] = float(c);
		}
		for (int j = i + 1; j < nc; j++) {
			float *rowJ = clamped[j];
			// y0 is reduced with the old multiplier, z0 with the one the column change has already
			// altered.
			y0[j] -= y0[i] * rowJ[i];
			const double c = rowJ[i] + p1 * y0[j];
			z0[j] -= z0[i] * c;
			rowJ[i] = float(c + p2 * z0[j]);
		}
	}
}
