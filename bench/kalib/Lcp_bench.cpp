// Time per LCP solve of constraint-shaped problems (a symmetric positive-definite
// J J^T + 0.01 I with unbounded joints, contacts, friction boxed by a contact and
// plain boxes) at 20, 50 and 100 variables, for both solvers; and time per LU and
// Cholesky factorisation of a general matrix at n = 6, 16 and 64. The size is the
// last part of each case's name and its "n" counter; the factorisation cases
// include copying the matrix before each factorisation (n^2 against n^3).
#include <benchmark/benchmark.h>

#include <vector>

#include "kalib/math/Lcp.h"

namespace {

const bool ready = (kaMath::Init(), kaSIMD::Init(), true);

struct Problem {
	kaMatX a;
	kaVecX b, lo, hi;
	std::vector<int> box;
};

// J J^T + extra on the diagonal.
kaMatX SymmetricPositiveDefinite(int n, int seed, float extra) {
	kaMatX j, m;
	j.Random(n, n, seed, -1.0f, 1.0f);
	m.Zero(n, n);
	for (int r = 0; r < n; r++) {
		for (int c = 0; c < n; c++) {
			float s = r == c ? extra : 0.0f;
			for (int k = 0; k < n; k++) {
				s += j[r][k] * j[c][k];
			}
			m[r][c] = s;
		}
	}
	return m;
}

Problem MakeProblem(int n) {
	Problem p;
	p.a = SymmetricPositiveDefinite(n, n, 0.01f);
	p.b.Random(n, n + 1, -1.0f, 1.0f);
	p.lo.SetSize(n);
	p.hi.SetSize(n);
	p.box.assign(size_t(n), -1);
	kaRandom rnd(n + 2);
	for (int i = 0; i < n; i++) {
		const int kind = rnd.Next(5);
		if (kind == 0) {
			p.lo[i] = -kaMath::INFINITY;
			p.hi[i] = kaMath::INFINITY;
		} else if (kind <= 2) {
			p.lo[i] = 0.0f;
			p.hi[i] = kaMath::INFINITY;
		} else if (kind == 3 && i > 0 && p.lo[i - 1] == 0.0f && p.hi[i - 1] == kaMath::INFINITY) {
			p.lo[i] = -0.5f;
			p.hi[i] = 0.5f;
			p.box[size_t(i)] = i - 1;
		} else {
			p.lo[i] = -1.0f;
			p.hi[i] = 1.0f;
		}
	}
	return p;
}

void SolveCase(benchmark::State &state, bool symmetric) {
	const int n = int(state.range(0));
	const Problem p = MakeProblem(n);
	kaLCP *lcp = symmetric ? kaLCP::AllocSymmetric() : kaLCP::AllocSquare();
	kaVecX x(n);
	for (auto _ : state) {
		const bool ok = lcp->Solve(p.a, x, p.b, p.lo, p.hi, p.box.data());
		benchmark::DoNotOptimize(ok);
		benchmark::DoNotOptimize(x.ToFloatPtr());
	}
	delete lcp;
	state.counters["n"] = n;
}

void OursLcpSymmetric(benchmark::State &state) { SolveCase(state, true); }
void OursLcpSquare(benchmark::State &state) { SolveCase(state, false); }

template <class Factor>
void FactorCase(benchmark::State &state, const kaMatX &a, Factor factor) {
	kaMatX m(a.GetNumRows(), a.GetNumColumns());
	for (auto _ : state) {
		SIMDProcessor->Copy16(m.ToFloatPtr(), a.ToFloatPtr(), a.GetNumRows() * a.GetNumColumns());
		const bool ok = factor(m);
		benchmark::DoNotOptimize(ok);
		benchmark::DoNotOptimize(m.ToFloatPtr());
	}
	state.counters["n"] = a.GetNumRows();
}

void OursLU(benchmark::State &state) {
	const int n = int(state.range(0));
	kaMatX a;
	a.Random(n, n, n, -1.0f, 1.0f);
	std::vector<int> index(static_cast<size_t>(n));
	FactorCase(state, a, [&](kaMatX &m) { return m.LU_Factor(index.data()); });
}

void OursCholesky(benchmark::State &state) {
	const int n = int(state.range(0));
	FactorCase(state, SymmetricPositiveDefinite(n, n, 1.0f), [](kaMatX &m) { return m.Cholesky_Factor(); });
}

}  // namespace

BENCHMARK(OursLcpSymmetric)->Name("ours/lcp/symmetric")->Arg(20)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursLcpSquare)->Name("ours/lcp/square")->Arg(20)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursLU)->Name("ours/matx/lu")->Arg(6)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursCholesky)->Name("ours/matx/cholesky")->Arg(6)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
