/*
 * Checks the triangle surface: its edge table, its topology queries, plane tests, splitting,
 * clipping and ray hits. The helpers build small meshes from points and index triples, then
 * generate the edges, which the queries and cuts rely on. ExpectValidEdges recomputes what the
 * edge table must say from the index list, and is applied both to built meshes and to the results
 * of cuts. The cutting tests start from a quad with exact indexes and end with a bumpy grid and
 * many planes, where areas, vertex counts and on-plane sides are compared with independent counts.
 */
#include "kalib/geometry/Surface.h"

#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

const bool mathReady = (kaMath::Init(), true);

// Texture coordinates copy x and y, so a vertex made by a cut shows whether st was interpolated
// together with the position.
kaDrawVert Vert(float x, float y, float z) {
	kaDrawVert v;
	memset(&v, 0, sizeof(v));
	v.xyz.Set(x, y, z);
	v.st.Set(x, y);
	return v;
}

kaSurface MakeSurface(const std::vector<kaVec3> &points, const std::vector<int> &indexes) {
	kaSurface s;
	for (const kaVec3 &p : points) {
		s.verts.Append(Vert(p.x, p.y, p.z));
	}
	for (int i : indexes) {
		s.indexes.Append(i);
	}
	// Edges are derived from the finished index list, so this must come last; indexes must hold
	// whole triples that refer to appended vertices.
	s.GenerateEdgeIndexes();
	return s;
}

// A bumpy height field of n x n vertices, two triangles per cell.
kaSurface MakeGrid(int n) {
	std::vector<kaVec3> points;
	std::vector<int> indexes;
	for (int j = 0; j < n; j++) {
		for (int i = 0; i < n; i++) {
			// The bumps keep the grid from being flat, so a random plane meets triangles at varied
			// angles and heights.
			points.push_back(kaVec3(float(i), float(j), 0.4f * sinf(float(i) * 0.9f) * cosf(float(j) * 0.7f)));
		}
	}
	for (int j = 0; j + 1 < n; j++) {
		for (int i = 0; i + 1 < n; i++) {
			const int v = j * n + i;
			// With n = 4 the first cell gives (0, 1, 5) and (0, 5, 4). The two triangles run along
			// their shared diagonal in opposite directions, so its edge gets one triangle on each
			// side.
			indexes.insert(indexes.end(), { v, v + 1, v + n + 1, v, v + n + 1, v + n });
		}
	}
	return MakeSurface(points, indexes);
}

// The unit cube with every triangle's normal (A - B) x (C - B) pointing out.
kaSurface MakeCube() {
	std::vector<kaVec3> points;
	for (int i = 0; i < 8; i++) {
		// The bits of i are the coordinates: i = 5 is binary 101, the corner (1, 0, 1).
		points.push_back(kaVec3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
	}
	// Corners are listed around each face, so cutting along q[0]-q[2] gives two valid triangles.
	// The turning direction is not consistent here and is settled below.
	const int quads[6][4] = { { 0, 1, 3, 2 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 3, 7, 6 }, { 0, 2, 6, 4 }, { 1, 3, 7, 5 } };
	std::vector<int> indexes;
	for (const auto &q : quads) {
		int tri[2][3] = { { q[0], q[1], q[2] }, { q[0], q[2], q[3] } };
		for (auto &t : tri) {
			const kaVec3 n = (points[t[0]] - points[t[1]]).Cross(points[t[2]] - points[t[1]]);
			// Measured from the cube's center, any corner of a face lies on that face's outer
			// side, so the sign of the dot product tells whether the normal points out.
			const kaVec3 outward = points[t[0]] - kaVec3(0.5f, 0.5f, 0.5f);
			if (n * outward < 0.0f) {
				// Exchanging two corners reverses the normal and leaves the triangle's area as it
				// was.
				std::swap(t[1], t[2]);
			}
			indexes.insert(indexes.end(), { t[0], t[1], t[2] });
		}
	}
	return MakeSurface(points, indexes);
}

double Area(const kaSurface &s) {
	double area = 0.0;
	for (int t = 0; t < s.indexes.Num(); t += 3) {
		const kaVec3 &a = s.verts[s.indexes[t]].xyz, &b = s.verts[s.indexes[t + 1]].xyz, &c = s.verts[s.indexes[t + 2]].xyz;
		const double u[3] = { double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z };
		const double w[3] = { double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z };
		const double n[3] = { u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0] };
		// Half the length of the cross product is the triangle's area; doubles keep rounding small
		// next to the tolerances used on the sums.
		area += 0.5 * sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
	}
	return area;
}

// The edge table's invariants, checked from the index list alone.
void ExpectValidEdges(const kaSurface &s, const char *what) {
	ASSERT_GE(s.edges.Num(), 1) << what;
	// Edge 0 is a placeholder. Edge references carry their direction in the sign, which 0 cannot
	// do, and FindEdge returns 0 for a missing edge.
	const surfaceEdge_s &dummy = s.edges[0];
	EXPECT_TRUE(dummy.verts[0] == 0 && dummy.verts[1] == 0 && dummy.tris[0] == 0 && dummy.tris[1] == 0) << what;
	ASSERT_EQ(s.edgeIndexes.Num(), s.indexes.Num()) << what;
	std::set<std::pair<int, int>> pairs;
	for (int e = 1; e < s.edges.Num(); e++) {
		const surfaceEdge_s &edge = s.edges[e];
		EXPECT_LE(edge.verts[0], edge.verts[1]) << what;
		// insert reports false for a pair already present, so two entries for the same vertices
		// are caught.
		EXPECT_TRUE(pairs.insert({ edge.verts[0], edge.verts[1] }).second) << what << " duplicate edge " << e;
		EXPECT_TRUE(edge.tris[0] != -1 || edge.tris[1] != -1) << what << " unused edge " << e;
	}
	std::vector<int> uses(s.edges.Num(), 0);
	for (int t = 0; t < s.indexes.Num(); t += 3) {
		for (int j = 0; j < 3; j++) {
			const int a = s.indexes[t + j], b = s.indexes[t + (j + 1) % 3];
			const int e = s.edgeIndexes[t + j];
			const int abs = e < 0 ? -e : e;
			ASSERT_TRUE(abs >= 1 && abs < s.edges.Num()) << what;
			const surfaceEdge_s &edge = s.edges[abs];
			EXPECT_EQ(edge.verts[0], std::min(a, b)) << what;
			EXPECT_EQ(edge.verts[1], std::max(a, b)) << what;
			// A positive reference means the triangle runs from the lower vertex number to the
			// higher one; a negative reference means the reverse.
			EXPECT_EQ(e > 0, a == edge.verts[0]) << what;
			// Slot 0 belongs to the triangle that runs forward along the edge and slot 1 to the
			// one that runs backward. The stored value is the offset of the triangle's first
			// index, a multiple of 3, not a triangle number.
			EXPECT_EQ(edge.tris[e > 0 ? 0 : 1], t) << what;
			uses[abs]++;
		}
	}
	for (int e = 1; e < s.edges.Num(); e++) {
		const int sides = (s.edges[e].tris[0] != -1) + (s.edges[e].tris[1] != -1);
		// Each filled slot must stand for exactly one use. A leftover slot, or two triangles
		// running along an edge the same way, breaks the equality.
		EXPECT_EQ(uses[e], sides) << what << " edge " << e;
	}
}

TEST(Surface, EdgesOfOneTriangle) {
	const kaSurface s = MakeSurface({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, { 0, 1, 2 });
	ASSERT_EQ(s.edges.Num(), 4);
	// Each row holds two vertices, then two triangle slots. The last side runs 2 to 0, against the
	// order 0-2, so triangle 0 sits in the second slot and the first stays -1.
	const int want[4][4] = { { 0, 0, 0, 0 }, { 0, 1, 0, -1 }, { 1, 2, 0, -1 }, { 0, 2, -1, 0 } };
	for (int e = 0; e < 4; e++) {
		EXPECT_EQ(s.edges[e].verts[0], want[e][0]) << e;
		EXPECT_EQ(s.edges[e].verts[1], want[e][1]) << e;
		EXPECT_EQ(s.edges[e].tris[0], want[e][2]) << e;
		EXPECT_EQ(s.edges[e].tris[1], want[e][3]) << e;
	}
	EXPECT_EQ(s.edgeIndexes[0], 1);
	EXPECT_EQ(s.edgeIndexes[1], 2);
	EXPECT_EQ(s.edgeIndexes[2], -3);

	struct Case { int first, second, edge; };
	// Swapping the arguments flips the sign of the result; vertices that share no edge give 0.
	const Case cases[] = { { 0, 1, 1 }, { 1, 0, -1 }, { 2, 0, -3 }, { 1, 2, 2 }, { 4, 5, 0 } };
	for (const Case &c : cases) {
		EXPECT_EQ(s.FindEdge(c.first, c.second), c.edge) << c.first << " " << c.second;
	}
	EXPECT_FALSE(s.IsClosed());
	EXPECT_TRUE(s.IsConnected());
}

TEST(Surface, Topology) {
	kaSurface empty;
	empty.GenerateEdgeIndexes();
	// With no edges to contradict them, closed and convex both hold for an empty surface, yet it
	// does not count as connected.
	EXPECT_TRUE(empty.IsClosed());
	EXPECT_TRUE(empty.IsPolytope(0.1f));
	EXPECT_FALSE(empty.IsConnected());

	const kaSurface cube = MakeCube();
	ExpectValidEdges(cube, "cube");
	// Twelve cube edges and six face diagonals make 18, plus the placeholder.
	EXPECT_EQ(cube.edges.Num(), 1 + 18);
	EXPECT_TRUE(cube.IsClosed());
	EXPECT_TRUE(cube.IsConnected());
	EXPECT_TRUE(cube.IsPolytope(0.01f));

	// one vertex pulled into the cube: closed, but no longer convex
	kaSurface dented = cube;
	dented.verts[7].xyz.Set(0.6f, 0.6f, 0.6f);
	// Only a position changed, not an index, so the edge table is still right and closedness
	// cannot differ.
	EXPECT_TRUE(dented.IsClosed());
	EXPECT_FALSE(dented.IsPolytope(0.01f));

	// the same cube turned inside out
	kaSurface inverted = cube;
	for (int t = 0; t < inverted.indexes.Num(); t += 3) {
		std::swap(inverted.indexes[t + 1], inverted.indexes[t + 2]);
	}
	// Reversing the triangles changes which slot of an edge they occupy, so the old table no
	// longer fits and has to be rebuilt before the query.
	inverted.GenerateEdgeIndexes();
	EXPECT_FALSE(inverted.IsPolytope(0.01f));

	// two triangles sharing only a vertex are two islands
	const kaSurface bowtie = MakeSurface({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { 0, -1, 0 } }, { 0, 1, 2, 0, 3, 4 });
	// Connection is counted through shared edges; the common vertex 0 is not enough.
	EXPECT_FALSE(bowtie.IsConnected());
	EXPECT_FALSE(bowtie.IsClosed());
	const kaSurface grid = MakeGrid(4);
	ExpectValidEdges(grid, "grid");
	EXPECT_TRUE(grid.IsConnected());
	EXPECT_FALSE(grid.IsClosed());
}

TEST(Surface, CopiesAreDeep) {
	const kaSurface cube = MakeCube();
	kaSurface copy(cube);
	kaSurface assigned;
	assigned = cube;
	// One element of each of the four lists is changed in a copy, so a list still shared with the
	// cube would show up below.
	copy.verts[0].xyz.x = 9;
	copy.indexes[0] = 5;
	assigned.edges[1].tris[0] = 77;
	assigned.edgeIndexes[0] = 0;
	EXPECT_EQ(cube.verts[0].xyz.x, 0.0f);
	EXPECT_NE(cube.indexes[0], 5);
	EXPECT_NE(cube.edges[1].tris[0], 77);
	EXPECT_NE(cube.edgeIndexes[0], 0);
}

TEST(Surface, PlaneDistanceAndSide) {
	const kaSurface cube = MakeCube();
	struct Case { kaPlane plane; float epsilon; float distance; int side; };
	const Case cases[] = {
		{ kaPlane(1, 0, 0, 2), 0.1f, 2.0f, SIDE_FRONT },    // x = -2: all in front, nearest at 2
		{ kaPlane(1, 0, 0, -3), 0.1f, -2.0f, SIDE_BACK },   // x = 3: all behind, nearest at -2
		{ kaPlane(1, 0, 0, -0.5f), 0.1f, 0.0f, SIDE_CROSS },
		{ kaPlane(1, 0, 0, 0.05f), 0.1f, 0.05f, SIDE_FRONT },  // the x = 0 face lies within epsilon
		{ kaPlane(1, 0, 0, -1), 0.0f, 0.0f, SIDE_BACK },    // touching from behind: +0 counts as in front
		{ kaPlane(0, 0, 1, -0.5f), 0.5f, 0.0f, SIDE_ON },   // every vertex exactly epsilon away
	};
	for (const Case &c : cases) {
		// The distance is the signed gap to the nearest vertex and becomes 0 once the plane passes
		// through. For x = 3 the closest vertices have x = 1, giving 1 - 3 = -2.
		EXPECT_EQ(cube.PlaneDistance(c.plane), c.distance) << c.plane.ToString();
		EXPECT_EQ(cube.PlaneSide(c.plane, c.epsilon), c.side) << c.plane.ToString();
	}
	const kaSurface empty;
	// With no vertices there is no nearest one, so the distance stays infinite and neither side is
	// ever seen.
	EXPECT_EQ(empty.PlaneDistance(kaPlane(1, 0, 0, 0)), kaMath::INFINITY);
	EXPECT_EQ(empty.PlaneSide(kaPlane(1, 0, 0, 0), 0.1f), SIDE_ON);
}

// The unit square in z = 0 as two triangles sharing the diagonal 0-2.
kaSurface MakeQuad() {
	return MakeSurface({ { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } }, { 0, 1, 2, 0, 2, 3 });
}

TEST(Surface, SplitQuadThroughItsDiagonal) {
	const kaSurface quad = MakeQuad();
	kaSurface *front, *back;
	int frontOn[8], backOn[8];
	ASSERT_EQ(quad.Split(kaPlane(1, 0, 0, -0.5f), 0.01f, &front, &back, frontOn, backOn), SIDE_CROSS);
	// The caller owns both pieces; wrapping them at once frees them even if a later ASSERT leaves
	// the test early.
	std::unique_ptr<kaSurface> f(front), b(back);

	// edges 0-1, 0-2 and 2-3 are cut, once each, and both pieces begin with those vertices
	const kaVec3 cuts[3] = { { 0.5f, 0, 0 }, { 0.5f, 0.5f, 0 }, { 0.5f, 1, 0 } };
	// Each piece holds the three cut vertices followed by its own two corners of the quad.
	ASSERT_EQ(front->verts.Num(), 5);
	ASSERT_EQ(back->verts.Num(), 5);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(front->verts[i].xyz, cuts[i]) << i;
		EXPECT_EQ(back->verts[i].xyz, cuts[i]) << i;
	}
	EXPECT_EQ(front->verts[1].st, kaVec2(0.5f, 0.5f));
	EXPECT_EQ(front->verts[3].xyz, quad.verts[1].xyz);
	EXPECT_EQ(front->verts[4].xyz, quad.verts[2].xyz);
	EXPECT_EQ(back->verts[3].xyz, quad.verts[0].xyz);
	EXPECT_EQ(back->verts[4].xyz, quad.verts[3].xyz);

	// Triangle 0-1-2 has two corners in front, so its front part is a quad of two triangles, while
	// 0-2-3 leaves one triangle there. For the back piece the roles are exchanged, so both have
	// nine indexes.
	const int frontIndexes[] = { 1, 0, 3, 3, 4, 1, 2, 1, 4 };
	const int backIndexes[] = { 0, 1, 3, 1, 2, 3, 2, 4, 3 };
	ASSERT_EQ(front->indexes.Num(), 9);
	ASSERT_EQ(back->indexes.Num(), 9);
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(front->indexes[i], frontIndexes[i]) << i;
		EXPECT_EQ(back->indexes[i], backIndexes[i]) << i;
	}
	EXPECT_EQ(frontOn[0], 0);
	// An entry is the position in the index list where a side on the plane starts. Position 6
	// means the side from indexes[6] to indexes[7], vertices 2 and 1, both cut vertices; -1 ends
	// the list.
	EXPECT_EQ(frontOn[1], 6);
	EXPECT_EQ(frontOn[2], -1);
	EXPECT_EQ(backOn[0], 0);
	EXPECT_EQ(backOn[1], 3);
	EXPECT_EQ(backOn[2], -1);
	ExpectValidEdges(*front, "front");
	ExpectValidEdges(*back, "back");
}

TEST(Surface, ClipQuadThroughItsDiagonal) {
	kaSurface quad = MakeQuad();
	ASSERT_TRUE(quad.ClipInPlace(kaPlane(1, 0, 0, -0.5f), 0.01f, false));
	// These are the same three triangles as the front piece of Split, each with the same winding,
	// though two of them start at another corner.
	const int want[] = { 0, 3, 1, 3, 4, 1, 4, 2, 1 };
	ASSERT_EQ(quad.indexes.Num(), 9);
	for (int i = 0; i < 9; i++) {
		EXPECT_EQ(quad.indexes[i], want[i]) << i;
	}
	ASSERT_EQ(quad.verts.Num(), 5);
	EXPECT_EQ(quad.verts[2].xyz, kaVec3(0.5f, 1, 0));
	EXPECT_EQ(quad.verts[3].xyz, kaVec3(1, 0, 0));
	EXPECT_NEAR(Area(quad), 0.5, 1e-6);
	ExpectValidEdges(quad, "clipped quad");
}

TEST(Surface, SplitWholeSurfaces) {
	// the quad's triangles face -z
	const kaSurface quad = MakeQuad();
	struct Case { const char *name; kaPlane plane; float epsilon; int result; };
	const Case cases[] = {
		{ "in front", kaPlane(0, 0, 1, 1), 0.1f, SIDE_FRONT },
		{ "behind", kaPlane(0, 0, 1, -1), 0.1f, SIDE_BACK },
		{ "in the plane, facing away", kaPlane(0, 0, 1, 0), 0.1f, SIDE_BACK },
		{ "in the plane, facing along", kaPlane(0, 0, -1, 0), 0.1f, SIDE_FRONT },
		{ "exactly epsilon away counts as on", kaPlane(0, 0, 1, 0.25f), 0.25f, SIDE_BACK },
		{ "touching at one edge", kaPlane(1, 0, 0, 0), 0.0f, SIDE_FRONT },
	};
	for (const Case &c : cases) {
		// The pointers and arrays start with marker values, so a null for the missing piece must
		// have been written by Split, and 77 + 77 = 154 shows that the arrays were left alone.
		kaSurface *front = reinterpret_cast<kaSurface *>(1), *back = reinterpret_cast<kaSurface *>(1);
		int frontOn[2] = { 77, 77 }, backOn[2] = { 77, 77 };
		EXPECT_EQ(quad.Split(c.plane, c.epsilon, &front, &back, frontOn, backOn), c.result) << c.name;
		std::unique_ptr<kaSurface> f(front), b(back);
		kaSurface *whole = c.result == SIDE_FRONT ? front : back;
		EXPECT_EQ(c.result == SIDE_FRONT ? back : front, nullptr) << c.name;
		ASSERT_NE(whole, nullptr) << c.name;
		EXPECT_EQ(whole->indexes.Num(), 6) << c.name;
		EXPECT_EQ(frontOn[0] + backOn[0], 154) << c.name << ": on-plane arrays untouched";

		kaSurface clipped = quad;
		// ClipInPlace reports whether anything remains: a surface in front keeps its six indexes,
		// and one behind is emptied.
		EXPECT_EQ(clipped.ClipInPlace(c.plane, c.epsilon, false), c.result == SIDE_FRONT) << c.name;
		EXPECT_EQ(clipped.indexes.Num(), c.result == SIDE_FRONT ? 6 : 0) << c.name;
	}

	// a surface without triangles faces nowhere
	kaSurface points = MakeSurface({ { 0, 0, 0 }, { 1, 0, 0 } }, {});
	kaSurface *front, *back;
	// Both vertices lie on the plane and no triangle can decide the side, so the result is the
	// back, and the clip removes everything even with the keep flag set.
	EXPECT_EQ(points.Split(kaPlane(0, 0, 1, 0), 0.1f, &front, &back), SIDE_BACK);
	delete back;
	EXPECT_FALSE(points.ClipInPlace(kaPlane(0, 0, 1, 0), 0.1f, true));
	EXPECT_EQ(points.verts.Num(), 0);
}

TEST(Surface, ClipKeepsOnPlaneTrianglesFacingAlong) {
	// in z = 0: one triangle facing -z, one facing +z; one triangle crossing z = 0
	const kaSurface s = MakeSurface({ { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 5, 0, 0 }, { 6, 0, 0 }, { 5, 1, 0 },
		{ 10, 0, -1 }, { 11, 0, 1 }, { 10, 1, 1 } }, { 0, 1, 2, 3, 5, 4, 6, 7, 8 });
	struct Case { bool keepOn; int triangles; };
	// The crossing triangle has one corner below the plane, so the part above it is a quad, two
	// triangles; keepOn adds the on-plane triangle that faces along the plane's normal.
	const Case cases[] = { { true, 1 + 2 }, { false, 2 } };
	for (const Case &c : cases) {
		kaSurface clipped = s;
		EXPECT_TRUE(clipped.ClipInPlace(kaPlane(0, 0, 1, 0), 0.01f, c.keepOn));
		EXPECT_EQ(clipped.indexes.Num(), c.triangles * 3) << c.keepOn;
		ExpectValidEdges(clipped, "clipped");
		if (c.keepOn) {
			// the kept on-plane triangle is the one facing +z
			EXPECT_EQ(clipped.verts[clipped.indexes[0]].xyz.x, 5.0f);
		}
	}
}

TEST(Surface, SplitsOfABumpyGrid) {
	const kaSurface grid = MakeGrid(9);
	const double area = Area(grid);
	kaRandom random(11);
	int crossings = 0;
	// planes through rows, columns and diagonals of vertices first, then random ones
	const kaPlane throughVertices[] = { kaPlane(1, 0, 0, -4), kaPlane(0, -1, 0, 3), kaPlane(0.70710677f, 0.70710677f, 0, -3.5355339f),
		kaPlane(0.70710677f, -0.70710677f, 0, 0) };
	const int numFixed = int(sizeof(throughVertices) / sizeof(throughVertices[0]));
	for (int n = 0; n < 300; n++) {
		kaPlane plane;
		if (n < numFixed) {
			// On the integer lattice these are the planes x = 4, y = 3, x + y = 5 (3.5355339 /
			// 0.70710677) and x = y, so they run through vertices, where a cut must not create new
			// ones beside them.
			plane = throughVertices[n];
		} else {
			kaVec3 normal(random.CRandomFloat(), random.CRandomFloat(), random.CRandomFloat());
			// Normalize returns the length before scaling; very short vectors are skipped, since
			// they are a poor source of directions.
			if (normal.Normalize() < 0.1f) {
				continue;
			}
			const kaVec3 point(random.RandomFloat() * 8, random.RandomFloat() * 8, 0);
			// The second argument is the distance along the normal, so using the dot product with
			// the point puts the plane through that point.
			plane = kaPlane(normal, normal * point);
		}
		const float epsilon = 0.001f;

		// an edge is cut when it has one end in front and one behind
		int cutEdges = 0, cutTriangles = 0;
		bool touchesVertex = false;
		for (int i = 0; i < grid.verts.Num(); i++) {
			touchesVertex |= kaMath::Fabs(plane.Distance(grid.verts[i].xyz)) <= epsilon;
		}
		for (int e = 1; e < grid.edges.Num(); e++) {
			const float d0 = plane.Distance(grid.verts[grid.edges[e].verts[0]].xyz);
			const float d1 = plane.Distance(grid.verts[grid.edges[e].verts[1]].xyz);
			// Both ends must be strictly beyond epsilon; an edge with an end on the plane is not
			// cut but reuses that vertex.
			cutEdges += (d0 > epsilon && d1 < -epsilon) || (d0 < -epsilon && d1 > epsilon);
		}
		for (int t = 0; t < grid.indexes.Num(); t += 3) {
			bool f = false, b = false;
			for (int j = 0; j < 3; j++) {
				const float d = plane.Distance(grid.verts[grid.indexes[t + j]].xyz);
				f |= d > epsilon;
				b |= d < -epsilon;
			}
			cutTriangles += f && b;
		}

		kaSurface *front, *back;
		// The lists have room for one entry per index plus the terminator. They are filled with
		// 77, so the -1 that ends the loop below has to come from Split.
		std::vector<int> frontOn(grid.indexes.Num() + 1, 77), backOn(grid.indexes.Num() + 1, 77);
		const int result = grid.Split(plane, epsilon, &front, &back, frontOn.data(), backOn.data());
		std::unique_ptr<kaSurface> f(front), b(back);
		if (result != SIDE_CROSS) {
			EXPECT_EQ(cutEdges, 0);
			continue;
		}
		crossings++;
		ExpectValidEdges(*front, "front");
		ExpectValidEdges(*back, "back");
		// A cut only divides triangles, so the two areas must add up to the area before it.
		EXPECT_NEAR(Area(*front) + Area(*back), area, area * 1e-5) << n;
		// Both pieces begin with the cut vertices in the same order, one per cut edge, even where
		// two triangles share that edge.
		for (int i = 0; i < cutEdges; i++) {
			EXPECT_EQ(front->verts[i].xyz, back->verts[i].xyz) << n;
			EXPECT_NEAR(plane.Distance(front->verts[i].xyz), 0.0f, 1e-4f) << n;
		}
		// the pieces hold the cut vertices once, then each used source vertex once
		std::set<std::vector<float>> seen;
		for (int i = 0; i < front->verts.Num(); i++) {
			const kaVec3 &p = front->verts[i].xyz;
			// The set covers the whole front piece, so a vertex emitted twice is found even if one
			// copy is a cut vertex.
			EXPECT_TRUE(seen.insert({ p.x, p.y, p.z }).second) << n << " repeated vertex " << i;
			if (i >= cutEdges) {
				EXPECT_GE(plane.Distance(p), -epsilon) << n;
			}
		}
		for (int i = cutEdges; i < back->verts.Num(); i++) {
			EXPECT_LE(plane.Distance(back->verts[i].xyz), epsilon) << n;
		}
		// every source vertex goes to one piece, or to both when it lies in the plane
		const int sourceCopies = front->verts.Num() + back->verts.Num() - 2 * cutEdges;
		if (touchesVertex) {
			// Vertices on the plane may be copied into both pieces, so the total can exceed the
			// grid's count but must not fall below it.
			EXPECT_GE(sourceCopies, grid.verts.Num()) << n;
		} else {
			EXPECT_EQ(sourceCopies, grid.verts.Num()) << n;
		}

		// the sides listed as lying in the plane, one per cut triangle when no vertex is on it
		for (const std::vector<int> *on : { &frontOn, &backOn }) {
			const kaSurface &piece = on == &frontOn ? *front : *back;
			int count = 0;
			while ((*on)[count] != -1) {
				const int position = (*on)[count++];
				ASSERT_LT(position, piece.indexes.Num());
				const int triangle = position - position % 3;
				// Steps to the next corner and wraps inside the triangle: position 5 belongs to
				// the triangle at 3, and 3 + (6 - 3) % 3 = 3.
				const int next = triangle + (position + 1 - triangle) % 3;
				EXPECT_NEAR(plane.Distance(piece.verts[piece.indexes[position]].xyz), 0.0f, epsilon + 1e-4f);
				EXPECT_NEAR(plane.Distance(piece.verts[piece.indexes[next]].xyz), 0.0f, epsilon + 1e-4f);
			}
			if (!touchesVertex) {
				// With no vertex on the plane, each cut triangle contributes exactly one side
				// along the cut to each piece.
				EXPECT_EQ(count, cutTriangles) << n;
			}
		}

		kaSurface clipped = grid;
		EXPECT_TRUE(clipped.ClipInPlace(plane, epsilon, false));
		ExpectValidEdges(clipped, "clipped");
		// Clipping in place must agree with the front piece of Split, compared here by vertex
		// count and area and not by index order.
		EXPECT_EQ(clipped.verts.Num(), front->verts.Num()) << n;
		EXPECT_NEAR(Area(clipped), Area(*front), area * 1e-6) << n;
	}
	// Guards the loop itself: if nearly all planes missed the grid, the checks above would hardly
	// have run.
	EXPECT_GT(crossings, 100);
}

TEST(Surface, RayAndSegmentTests) {
	// a triangle in z = 0 whose normal (A - B) x (C - B) points to -z
	const kaSurface tri = MakeSurface({ { 0, 0, 0 }, { 4, 0, 0 }, { 0, 4, 0 } }, { 0, 1, 2 });
	struct Case { const char *name; kaVec3 start, dir; bool cull; bool hit; float scale; };
	const Case cases[] = {
		{ "down, along the normal", { 1, 1, 2 }, { 0, 0, -1 }, true, true, 2.0f },
		{ "up, against the normal", { 1, 1, -4 }, { 0, 0, 2 }, false, true, 2.0f },
		{ "up, back faces culled", { 1, 1, -4 }, { 0, 0, 2 }, true, false, kaMath::INFINITY },
		{ "starting beyond", { 1, 1, 3 }, { 0, 0, 1 }, false, true, -3.0f },
		{ "missing", { 5, 5, 2 }, { 0, 0, -1 }, false, false, kaMath::INFINITY },
		{ "parallel", { 1, 1, 2 }, { 1, 0, 0 }, false, false, kaMath::INFINITY },
	};
	for (const Case &c : cases) {
		float scale = 0;
		// The scale counts lengths of dir, not units: from z = -4 with dir 2 the hit at z = 0 is
		// at 2. With culling, only a ray running along the triangle's normal hits; on a miss the
		// scale is infinite.
		EXPECT_EQ(tri.RayIntersection(c.start, c.dir, scale, c.cull), c.hit) << c.name;
		EXPECT_EQ(scale, c.scale) << c.name;
	}
	// the nearest hit by absolute fraction wins, also behind the start
	const kaSurface stack = MakeSurface({ { 0, 0, 0 }, { 4, 0, 0 }, { 0, 4, 0 }, { 0, 0, 5 }, { 4, 0, 5 }, { 0, 4, 5 },
		{ 0, 0, -1 }, { 4, 0, -1 }, { 0, 4, -1 } }, { 3, 4, 5, 0, 1, 2, 6, 7, 8 });
	float scale;
	// From z = 0.5 the layers at 5, 0 and -1 lie at 4.5, -0.5 and -1.5. The smallest absolute
	// value wins although it is negative, and it is listed in the middle so that neither the first
	// nor the last hit gives the right answer.
	EXPECT_TRUE(stack.RayIntersection(kaVec3(1, 1, 0.5f), kaVec3(0, 0, 1), scale, false));
	EXPECT_EQ(scale, -0.5f);

	struct Segment { kaVec3 start, end; bool hit; };
	const Segment segments[] = {
		{ { 1, 1, 2 }, { 1, 1, -2 }, true },
		{ { 1, 1, 2 }, { 1, 1, 0 }, true },    // ends exactly on the triangle
		{ { 1, 1, 2 }, { 1, 1, 1 }, false },   // stops short
		{ { 1, 1, -2 }, { 1, 1, 2 }, true },   // against the normal: never culled here
	};
	for (const Segment &s : segments) {
		// A segment counts only hits between its two ends, both the plain crossing and the one
		// exactly at the end point.
		EXPECT_EQ(tri.LineIntersection(s.start, s.end, true), s.hit) << s.start.ToString() << " " << s.end.ToString();
	}

	kaSurface empty;
	empty.GenerateEdgeIndexes();
	// With no triangles the call must still write the scale, which holds -0.5 from the query
	// above.
	EXPECT_FALSE(empty.RayIntersection(kaVec3(0, 0, 0), kaVec3(1, 0, 0), scale, false));
	EXPECT_EQ(scale, kaMath::INFINITY);
}

TEST(Surface, SliverDoesNotHideLaterHits) {
	// a sliver so thin that its normal's squared length underflows, right on the ray's
	// path, listed before the real triangle behind it
	const kaSurface s = MakeSurface({ { 0, 0, 0 }, { 1, 0, 0 }, { 0.5f, 1e-24f, 0 }, { -4, -4, 5 }, { 4, -4, 5 }, { 0, 4, 5 } },
		{ 0, 1, 2, 3, 4, 5 });
	kaPlane plane;
	// Confirms that the input is as degenerate as the test needs: the normal is about 1e-24 long,
	// and its square, 1e-48, is below the smallest float, so no plane can be built.
	ASSERT_FALSE(plane.FromPoints(s.verts[0].xyz, s.verts[1].xyz, s.verts[2].xyz, true));
	float scale;
	EXPECT_TRUE(s.RayIntersection(kaVec3(0.5f, 2.5e-25f, -1), kaVec3(0, 0, 1), scale, false));
	// The real triangle is at z = 5, six units from the start at z = -1. Taking the sliver as the
	// hit would give 1, and giving up at it would find nothing.
	EXPECT_EQ(scale, 6.0f);
	EXPECT_TRUE(s.LineIntersection(kaVec3(0.5f, 2.5e-25f, -1), kaVec3(0.5f, 2.5e-25f, 10), false));
}

}  // namespace
