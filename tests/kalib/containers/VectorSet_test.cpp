#include "kalib/containers/VectorSet.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/containers/PlaneSet.h"

namespace {

// The first earlier index within eps of every component, by brute force.
template <class V, int D>
int BruteForceMatch(const std::vector<V> &points, int upTo, const V &v, float eps) {
	for (int i = 0; i < upTo; i++) {
		int j = 0;
		while (j < D && std::fabs(points[i][j] - v[j]) <= eps) {
			j++;
		}
		if (j == D) {
			return i;
		}
	}
	return -1;
}

TEST(VectorSet, NearEqualVectorsWeld) {
	kaVectorSet<kaVec3, 3> set;
	// boxes of 2 units: half a box is 1
	set.Init(kaVec3(-32, -32, -32), kaVec3(32, 32, 32), 32, 128);
	EXPECT_EQ(set.Num(), 0);
	EXPECT_EQ(set.FindVector(kaVec3(1, 2, 3), 0.001f), 0);
	EXPECT_EQ(set.FindVector(kaVec3(1.0004f, 2, 3), 0.001f), 0);
	EXPECT_EQ(set.FindVector(kaVec3(1.01f, 2, 3), 0.001f), 1);
	// on either side of a box boundary (x = 0 and y = 2 lie on one)
	EXPECT_EQ(set.FindVector(kaVec3(-0.0004f, 1.9996f, 5), 0.001f), 2);
	EXPECT_EQ(set.FindVector(kaVec3(0.0004f, 2.0004f, 5), 0.001f), 2);
	// epsilon up to half a box
	EXPECT_EQ(set.FindVector(kaVec3(-0.99f, 2.99f, 5.99f), 1.0f), 2);
	EXPECT_EQ(set.Num(), 3);
	EXPECT_EQ(set[1], kaVec3(1.01f, 2, 3));

	// Init empties the set and keeps its storage
	const int allocated = set.NumAllocated();
	set.Init(kaVec3(0, 0, 0), kaVec3(16, 16, 16), 16, 64);
	EXPECT_EQ(set.Num(), 0);
	EXPECT_EQ(set.NumAllocated(), allocated);
	EXPECT_EQ(set.FindVector(kaVec3(1, 2, 3), 0.001f), 0);
}

// Clusters of jittered points, inside and around the bounds, against a brute
// force search: both must weld exactly the same points.
TEST(VectorSet, MatchesBruteForceAlsoOutsideTheBounds) {
	std::mt19937 rng(3);
	std::uniform_real_distribution<float> where(-40.0f, 40.0f), jitter(-0.01f, 0.01f);
	std::vector<kaVec3> points;
	for (int cluster = 0; cluster < 300; cluster++) {
		const kaVec3 centre(where(rng), where(rng), where(rng));
		for (int k = 0; k < 4; k++) {
			points.push_back(kaVec3(centre.x + jitter(rng), centre.y + jitter(rng), centre.z + jitter(rng)));
		}
	}
	std::shuffle(points.begin(), points.end(), rng);
	const float eps = 0.03f;
	kaVectorSet<kaVec3, 3> set;
	set.Init(kaVec3(-32, -32, -32), kaVec3(32, 32, 32), 32, 1024);
	std::vector<kaVec3> kept;
	for (const kaVec3 &p : points) {
		int expected = BruteForceMatch<kaVec3, 3>(kept, int(kept.size()), p, eps);
		if (expected < 0) {
			expected = int(kept.size());
			kept.push_back(p);
		}
		ASSERT_EQ(set.FindVector(p, eps), expected);
	}
	EXPECT_EQ(set.Num(), int(kept.size()));
	// far outside, NaN included: filed, found again, never matched to others
	const kaVec3 far(1e30f, -1e30f, 7);
	const int farIndex = set.FindVector(far, eps);
	EXPECT_EQ(set.FindVector(far, eps), farIndex);
	const kaVec3 nan(NAN, 0, 0);
	EXPECT_EQ(set.FindVector(nan, eps), farIndex + 1);
}

TEST(VectorSubset, RemapTableOfACallersArray) {
	const kaVec2 st[] = { { 0.5f, 0.5f }, { 0.25f, 0.75f }, { 0.50001f, 0.49999f }, { 0.25f, 0.75f }, { 1, 1 } };
	kaVectorSubset<kaVec2, 2> subset;
	subset.Init(kaVec2(0, 0), kaVec2(1, 1), 32, 8);
	std::vector<int> remap;
	for (int i = 0; i < 5; i++) {
		remap.push_back(subset.FindVector(st, i, 0.0001f));
	}
	EXPECT_EQ(remap, (std::vector<int>{ 0, 1, 0, 1, 4 }));
}

TEST(VectorSetDeathTest, EpsilonBeyondHalfABox) {
	kaVectorSet<kaVec3, 3> set;
	set.Init(kaVec3(0, 0, 0), kaVec3(16, 16, 16), 16, 8);
	EXPECT_DEATH(set.FindVector(kaVec3(1, 1, 1), 0.6f), "epsilon <= boxHalfSize");
}

// ---------------------------------------------------------------- kaPlaneSet

TEST(PlaneSet, PlanesComeInOppositePairs) {
	struct Case {
		kaPlane plane;
		int index;      // what FindPlane returns
		kaPlane even;   // what the set then holds at the even index of the pair
	};
	const Case cases[] = {
		{ kaPlane(1, 0, 0, -64), 0, kaPlane(1, 0, 0, -64) },
		{ kaPlane(-1, 0, 0, 64), 1, kaPlane(1, 0, 0, -64) },   // the opposite of the first
		{ kaPlane(-1, 0, 0, 5), 3, kaPlane(1, 0, 0, -5) },     // negative axis: stored second
		{ kaPlane(1, 0, 0, -5.05f), 2, kaPlane(1, 0, 0, -5) },  // within distEps
		{ kaPlane(0, 0, -1, 0), 5, kaPlane(0, 0, 1, 0) },
		{ kaPlane(0.6f, 0.8f, 0, 100), 6, kaPlane(0.6f, 0.8f, 0, 100) },
		{ kaPlane(0.6f, 0.8001f, 0, 100.1f), 6, kaPlane(0.6f, 0.8f, 0, 100) },
		{ kaPlane(0.6f, 0.8f, 0, -100), 8, kaPlane(0.6f, 0.8f, 0, -100) },  // same key, other side
		// distances across an 8-unit bucket boundary still meet
		{ kaPlane(0, 1, 0, 15.99f), 10, kaPlane(0, 1, 0, 15.99f) },
		{ kaPlane(0, 1, 0, 16.05f), 10, kaPlane(0, 1, 0, 15.99f) },
		{ kaPlane(0, -1, 0, -15.95f), 11, kaPlane(0, 1, 0, 15.99f) },
	};
	kaPlaneSet set;
	for (const Case &c : cases) {
		const int index = set.FindPlane(c.plane, 0.001f, 0.1f);
		EXPECT_EQ(index, c.index) << c.plane.d;
		ASSERT_EQ(set.Num() % 2, 0);
		EXPECT_TRUE(set[index & ~1].Compare(c.even)) << c.plane.d;
		EXPECT_TRUE(set[index | 1].Compare(-c.even)) << c.plane.d;
	}
	EXPECT_EQ(set.Num(), 12);
}

TEST(PlaneSetDeathTest, DistanceEpsilonLimit) {
	kaPlaneSet set;
	EXPECT_DEATH(set.FindPlane(kaPlane(1, 0, 0, 0), 0.01f, 0.25f), "distEps <= 0.125f");
}

}  // namespace
