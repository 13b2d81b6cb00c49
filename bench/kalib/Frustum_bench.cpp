// The frustum tests the renderer runs for every portal, entity and light, timed
// per item on fixed random data (seeded): 1024 view frustums with a portal plane,
// an oriented box and a light box placed around each. None of them allocates (the
// allocation test in tests/kalib/bv counts it).
//   frustum/plane-side: the portal flood's side test of a frustum against a plane
//   frustum/cull-box: the conservative cull of an entity's oriented box
//   frustum/projection-bounds-box: the scissor bounds of an oriented box
//   frustum/clipped-projection-bounds: the scissor bounds of a light interaction
// naive/... computes the same plane side and box cull from all eight corners of
// the other shape, the yardstick for the extreme-corner selection.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kalib/bv/Frustum.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

constexpr int kCases = 1024;

struct FrustumCase {
	kaFrustum view;
	kaPlane plane;
	kaBox box;
	kaFrustum interaction;
	kaBox light;
	// the view's planes in world space, for the naive cull
	kaPlane planes[6];
};

kaMat3 RandomAxis(std::mt19937 &random) {
	std::normal_distribution<float> n(0, 1);
	kaVec3 a(n(random), n(random), n(random)), b(n(random), n(random), n(random));
	a.Normalize();
	b -= a * (a * b);
	b.Normalize();
	return kaMat3(a, b, a.Cross(b));
}

const std::vector<FrustumCase> &Cases() {
	static const std::vector<FrustumCase> cases = [] {
		std::mt19937 random(14);
		std::uniform_real_distribution<float> coord(-500, 500), unit(0, 1), s(-1, 1);
		std::vector<FrustumCase> out(kCases);
		for (FrustumCase &c : out) {
			c.view.SetOrigin(kaVec3(coord(random), coord(random), coord(random)));
			c.view.SetAxis(RandomAxis(random));
			c.view.SetSize(1, 4000, 4000 * (0.5f + unit(random)), 3000 * (0.5f + unit(random)));
			const kaMat3 &axis = c.view.GetAxis();
			// somewhere in front, inside the view or beside it
			const float depth = 200 + 2000 * unit(random);
			const kaVec3 at =
				c.view.GetOrigin() + depth * axis[0] + (1.5f * s(random) * depth) * axis[1] + (s(random) * depth) * axis[2];
			kaVec3 n = RandomAxis(random)[0];
			c.plane = kaPlane(n, n * at);
			c.box = kaBox(at, kaVec3(10 + 100 * unit(random), 10 + 100 * unit(random), 10 + 100 * unit(random)),
				RandomAxis(random));
			const kaVec3 lightOrigin = at + kaVec3(300 * s(random), 300 * s(random), 300 * s(random));
			c.light = kaBox(lightOrigin, kaVec3(500, 500, 500), mat3_identity);
			if (!c.interaction.FromProjection(c.box, lightOrigin, 262144.0f)) {
				c.interaction.FromProjection(c.box, lightOrigin + kaVec3(0, 0, 1000), 262144.0f);
			}
			c.interaction.ConstrainToBox(c.light);
			c.view.ToPlanes(c.planes);
			for (kaPlane &plane : c.planes) {
				plane.FitThroughPoint(c.view.GetOrigin() - plane.d * plane.Normal());
			}
		}
		return out;
	}();
	return cases;
}

void OursPlaneSide(benchmark::State &state) {
	const std::vector<FrustumCase> &cases = Cases();
	for (auto _ : state) {
		for (const FrustumCase &c : cases) {
			benchmark::DoNotOptimize(c.view.PlaneSide(c.plane, 0.0f));
		}
	}
	state.SetItemsProcessed(state.iterations() * kCases);
}

void NaivePlaneSide(benchmark::State &state) {
	const std::vector<FrustumCase> &cases = Cases();
	for (auto _ : state) {
		for (const FrustumCase &c : cases) {
			kaVec3 corners[8];
			c.view.ToPoints(corners);
			int front = 0, back = 0;
			for (const kaVec3 &p : corners) {
				const float d = c.plane.Distance(p);
				front += d > 0.0f;
				back += d < 0.0f;
			}
			benchmark::DoNotOptimize(front == 8 ? SIDE_FRONT : (front == 0 ? SIDE_BACK : SIDE_CROSS));
		}
	}
	state.SetItemsProcessed(state.iterations() * kCases);
}

void OursCullBox(benchmark::State &state) {
	const std::vector<FrustumCase> &cases = Cases();
	for (auto _ : state) {
		for (const FrustumCase &c : cases) {
			benchmark::DoNotOptimize(c.view.CullBox(c.box));
		}
	}
	state.SetItemsProcessed(state.iterations() * kCases);
}

void NaiveCullBox(benchmark::State &state) {
	const std::vector<FrustumCase> &cases = Cases();
	for (auto _ : state) {
		for (const FrustumCase &c : cases) {
			kaVec3 corners[8];
			c.box.ToPoints(corners);
			bool culled = false;
			for (int i = 0; i < 6 && !culled; i++) {
				int outside = 0;
				for (const kaVec3 &p : corners) {
					outside += c.planes[i].Distance(p) > 0.0f;
				}
				culled = outside == 8;
			}
			benchmark::DoNotOptimize(culled);
		}
	}
	state.SetItemsProcessed(state.iterations() * kCases);
}

void OursProjectionBoundsBox(benchmark::State &state) {
	const std::vector<FrustumCase> &cases = Cases();
	for (auto _ : state) {
		for (const FrustumCase &c : cases) {
			kaBounds pb;
			benchmark::DoNotOptimize(c.view.ProjectionBounds(c.box, pb));
			benchmark::DoNotOptimize(pb);
		}
	}
	state.SetItemsProcessed(state.iterations() * kCases);
}

void OursClippedProjectionBounds(benchmark::State &state) {
	const std::vector<FrustumCase> &cases = Cases();
	for (auto _ : state) {
		for (const FrustumCase &c : cases) {
			kaBounds pb;
			benchmark::DoNotOptimize(c.view.ClippedProjectionBounds(c.interaction, c.light, pb));
			benchmark::DoNotOptimize(pb);
		}
	}
	state.SetItemsProcessed(state.iterations() * kCases);
}

}  // namespace

BENCHMARK(OursPlaneSide)->Name("ours/frustum/plane-side");
BENCHMARK(NaivePlaneSide)->Name("naive/frustum/plane-side");
BENCHMARK(OursCullBox)->Name("ours/frustum/cull-box");
BENCHMARK(NaiveCullBox)->Name("naive/frustum/cull-box");
BENCHMARK(OursProjectionBoundsBox)->Name("ours/frustum/projection-bounds-box");
BENCHMARK(OursClippedProjectionBounds)->Name("ours/frustum/clipped-projection-bounds");
