/*
 * Checks the solids and flat polygons that kaTraceModel can set up, mostly against closed-form
 * values worked out by hand. Shapes() supplies one list of named builders that feeds both
 * ClosedShapes, which passes each result to ExpectClosedSolid, and the test that compares mass
 * properties before and after a turn. The other tests pin exact vertex, polygon and edge
 * numbering, warning texts, silhouettes and inertia for single shapes. Edge references are signed
 * and start at 1, so Start and End are used wherever a loop or chain of edges is walked.
 */
#include "kalib/geometry/TraceModel.h"

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestServices.h"

namespace {

// The comma expression runs kaMath::Init() while this file's globals are initialised, which puts
// it ahead of the test bodies; the bool exists only to carry that call.
const bool mathReady = (kaMath::Init(), true);

// A positive reference walks the edge from v[0] to v[1], a negative one from v[1] to v[0]. Zero
// has no sign to flip, so slot 0 is never a valid reference.
int Start(const kaTraceModel &trm, int e) {
	return trm.edges[std::abs(e)].v[e < 0 ? 1 : 0];
}
int End(const kaTraceModel &trm, int e) {
	return trm.edges[std::abs(e)].v[e < 0 ? 0 : 1];
}

// The mean of the vertices lies inside a convex solid, which makes it a reference point for
// telling outward from inward. The model must have at least one vertex because the sum is divided
// by numVerts.
kaVec3 VertexMean(const kaTraceModel &trm) {
	kaVec3 sum(0, 0, 0);
	for (int i = 0; i < trm.numVerts; i++) {
		sum += trm.verts[i];
	}
	return sum / float(trm.numVerts);
}

// The invariants of a closed convex shape: closed loops (but for the open bottom
// of a polygon slab), every edge used once with each sign, V - E + F = 2, unit
// outward normals with the vertices on their planes, polygon bounds that hold
// their vertices, and edge normals with dot product 1 with both faces.
void ExpectClosedSolid(const kaTraceModel &trm, const std::string &what) {
	SCOPED_TRACE(what);
	// The limits come first because the loops below index by these counts. A failed ASSERT leaves
	// only this helper, so the calling test goes on with its next shape.
	ASSERT_LE(trm.numVerts, TRM_MAX_VERTS);
	ASSERT_LE(trm.numEdges, TRM_MAX_EDGES);
	ASSERT_LE(trm.numPolys, TRM_MAX_POLYS);
	// A six-sided cylinder, for example, has 12 vertices, 18 edges and 8 polygons: 12 - 18 + 8 =
	// 2.
	EXPECT_EQ(trm.numVerts - trm.numEdges + trm.numPolys, 2);
	EXPECT_TRUE(trm.isConvex || trm.type == TRMS_POLYGONVOLUME);
	const kaVec3 center = VertexMean(trm);
	// The diagonal of the bounds scales the tolerances, so large and small shapes are held to the
	// same relative precision.
	const float size = (trm.bounds[1] - trm.bounds[0]).Length();
	// One extra slot lets the signed edge number, without its sign, be the index; slot 0 stays
	// unused.
	std::vector<int> plus(trm.numEdges + 1), minus(trm.numEdges + 1);
	for (int i = 0; i < trm.numPolys; i++) {
		const trmPoly_s &poly = trm.polys[i];
		ASSERT_GE(poly.numEdges, 3);
		ASSERT_LE(poly.numEdges, TRM_MAX_POLYEDGES);
		// The bottom of a slab lists reversed edges in forward order, as -4 to -6 for a triangle,
		// so one entry does not end where the next starts. Only the chaining check is skipped for
		// it; the counts, plane and bounds are still tested.
		const bool openBottom = trm.type == TRMS_POLYGONVOLUME && i == 1;
		kaVec3 mean(0, 0, 0);
		for (int j = 0; j < poly.numEdges; j++) {
			const int e = poly.edges[j];
			// This must be fatal: the number indexes the two counters and the edge array right
			// after.
			ASSERT_TRUE(e != 0 && std::abs(e) <= trm.numEdges) << i;
			(e > 0 ? plus : minus)[std::abs(e)]++;
			if (!openBottom) {
				EXPECT_EQ(End(trm, e), Start(trm, poly.edges[(j + 1) % poly.numEdges])) << "loop " << i;
			}
			const kaVec3 &v = trm.verts[Start(trm, e)];
			EXPECT_NEAR(poly.normal * v, poly.dist, 1e-5f * size + 1e-5f) << "poly " << i;
			EXPECT_TRUE(poly.bounds.Expand(1e-4f * size).ContainsPoint(v)) << "poly " << i;
			EXPECT_TRUE(trm.bounds.Expand(1e-4f * size).ContainsPoint(v)) << "poly " << i;
			mean += v;
		}
		EXPECT_NEAR(poly.normal.Length(), 1.0f, 1e-5f) << i;
		// The vector from the solid's mean to the polygon's mean points out of a convex solid, so
		// a normal that agrees with it faces outwards.
		EXPECT_GT(poly.normal * (mean / float(poly.numEdges) - center), 0.0f) << "poly " << i << " faces inwards";
	}
	for (int e = 1; e <= trm.numEdges; e++) {
		EXPECT_EQ(plus[e], 1) << "edge " << e;
		EXPECT_EQ(minus[e], 1) << "edge " << e;
	}
	// each edge normal against the two faces it joins
	for (int i = 0; i < trm.numPolys; i++) {
		// Only the sign is required, because the normal of a very sharp edge is limited in length.
		// At the 30-degree corner in SharpEdgesOfASlab it is 3.33 long and 75 degrees from each
		// face normal, giving 3.33 * 0.259, about 0.86, rather than 1.
		for (int j = 0; j < trm.polys[i].numEdges; j++) {
			const trmEdge_s &edge = trm.edges[std::abs(trm.polys[i].edges[j])];
			const float dot = edge.normal * trm.polys[i].normal;
			EXPECT_GT(dot, 0.0f) << "edge " << trm.polys[i].edges[j];
		}
	}
}

using Builder = std::function<void(kaTraceModel &)>;

struct Shape {
	std::string name;
	Builder build;
};

// The builders run after this function has returned, so those that need offCentre or n capture
// them by copy; a reference capture would dangle.
std::vector<Shape> Shapes() {
	// The centre is (1.5, 1.5, 1.5) and the half sizes are 2.5, 3.5 and 4.5, all different, so
	// mixed-up axes or a forgotten centre would show.
	const kaBounds offCentre(kaVec3(-1, -2, -3), kaVec3(4, 5, 6));
	std::vector<Shape> shapes = {
		{ "box", [=](kaTraceModel &t) { t.SetupBox(offCentre); } },
		{ "cube", [](kaTraceModel &t) { t.SetupBox(2.0f); } },
		{ "octahedron", [=](kaTraceModel &t) { t.SetupOctahedron(offCentre); } },
		{ "dodecahedron", [=](kaTraceModel &t) { t.SetupDodecahedron(offCentre); } },
		{ "dodecahedron size", [](kaTraceModel &t) { t.SetupDodecahedron(10.0f); } },
		{ "bone", [](kaTraceModel &t) { t.SetupBone(20.0f, 6.0f); } },
		{ "slab", [](kaTraceModel &t) {
			 // The points run counterclockwise seen from above, so the polygon's normal points up.
			 const kaVec3 pentagon[] = { { 0, 0, 1 }, { 4, 0, 1 }, { 5, 3, 1 }, { 2, 5, 1 }, { -1, 3, 1 } };
			 kaTraceModel polygon;
			 polygon.SetupPolygon(pentagon, 5);
			 polygon.VolumeFromPolygon(t, 2.0f);
		 } },
	};
	// Ten sides for a cylinder and fifteen for a cone are the most that get built without being
	// cut down; SideCountsAndWarnings covers the counts beyond.
	for (int n = 3; n <= 10; n++) {
		shapes.push_back({ "cylinder " + std::to_string(n), [=](kaTraceModel &t) { t.SetupCylinder(offCentre, n); } });
	}
	for (int n = 3; n <= 15; n++) {
		shapes.push_back({ "cone " + std::to_string(n), [=](kaTraceModel &t) { t.SetupCone(offCentre, n); } });
	}
	return shapes;
}

TEST(TraceModel, ClosedShapes) {
	for (const Shape &shape : Shapes()) {
		kaTraceModel trm;
		shape.build(trm);
		ExpectClosedSolid(trm, shape.name);
		// moved and turned, the shape stays whole
		trm.Translate(kaVec3(100, -50, 7));
		ExpectClosedSolid(trm, shape.name + " translated");
		// The axis (0.6, 0, 0.8) already has length 1. The turn is about the world origin, so
		// after the translation the whole shape swings to a new place and its normals and bounds
		// must follow.
		trm.Rotate(kaRotation(vec3_origin, kaVec3(0.6f, 0, 0.8f), 70).ToMat3());
		ExpectClosedSolid(trm, shape.name + " rotated");
	}
}

TEST(TraceModel, Box) {
	kaTraceModel trm;
	EXPECT_EQ(trm.type, TRMS_INVALID);
	EXPECT_EQ(trm.numVerts + trm.numEdges + trm.numPolys, 0);
	EXPECT_EQ(trm.bounds, bounds_zero);

	trm.SetupBox(kaBounds(kaVec3(-1, -2, -3), kaVec3(4, 5, 6)));
	EXPECT_EQ(trm.type, TRMS_BOX);
	EXPECT_EQ(trm.verts[0], kaVec3(-1, -2, -3));
	EXPECT_EQ(trm.verts[6], kaVec3(4, 5, 6));
	// The faces come in the order -z, +z, -y, +x, +y, -x. A face on the low side has the negated
	// coordinate as its distance, so z = -3 gives 3.
	const float dists[6] = { 3, 6, 2, 4, 5, 1 };
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(trm.polys[i].dist, dists[i]) << i;
	}
	EXPECT_EQ(trm.offset, kaVec3(1.5f, 1.5f, 1.5f));
	EXPECT_EQ(trm.polys[3].bounds, kaBounds(kaVec3(4, -2, -3), kaVec3(4, 5, 6)));

	// no edge is sharp; the edge between +x and +y has normal (1, 1, 0)
	EXPECT_EQ(trm.GenerateEdgeNormals(), 0);
	EXPECT_EQ(trm.edges[11].normal, kaVec3(1, 1, 0));
	// a second set-up keeps the edge normals and moves the rest
	trmEdge_s before[TRM_MAX_EDGES + 1];
	memcpy(before, trm.edges, sizeof(before));
	// A normal that no set-up would compute, so finding it again proves that SetupBox left it
	// alone.
	trm.edges[11].normal.Set(7, 7, 7);
	trm.SetupBox(kaBounds(kaVec3(0, 0, 0), kaVec3(1, 1, 1)));
	EXPECT_EQ(trm.edges[11].normal, kaVec3(7, 7, 7));
	// Edges 1 to 10 are compared: slot 0 is skipped, and the range stops just before edge 11,
	// whose normal was changed above.
	EXPECT_EQ(memcmp(before + 1, trm.edges + 1, sizeof(trmEdge_s) * 10), 0);
	EXPECT_EQ(trm.verts[6], kaVec3(1, 1, 1));
	EXPECT_EQ(trm.polys[1].dist, 1.0f);
	EXPECT_EQ(trm.bounds, kaBounds(kaVec3(0, 0, 0), kaVec3(1, 1, 1)));
}

TEST(TraceModel, SideCountsAndWarnings) {
	// Warnings printed while this object is in place are collected in services.common.printed,
	// which is cleared before each case so texts do not pile up.
	ScopedServices services;
	const std::string vertices = "WARNING: kaTraceModel::SetupCylinder: too many vertices\n";
	const std::string sides = "WARNING: kaTraceModel::SetupCylinder: too many sides\n";
	const std::string coneVertices = "WARNING: kaTraceModel::SetupCone: too many vertices\n";
	const std::string coneEdges = "WARNING: kaTraceModel::SetupCone: too many edges\n";
	const std::string conePolys = "WARNING: kaTraceModel::SetupCone: too many polygons\n";
	struct Case {
		bool cone;
		int asked, built;
		std::string printed;
	};
	// A cone of n sides needs n + 1 vertices, 2n edges and n + 1 polygons. Asking for 16 breaks
	// only the polygon limit, 17 (34 edges) also the edge limit, and 32 (33 vertices) all three.
	// Each limit warns in turn and lowers the count, so the order of the joined texts matters.
	const Case cases[] = {
		{ false, 2, 3, "" }, { false, 8, 8, "" }, { false, 10, 10, "" }, { false, 12, 10, sides },
		{ false, 17, 10, vertices + sides }, { false, 20, 10, vertices + sides },
		{ true, 1, 3, "" }, { true, 2, 3, "" }, { true, 15, 15, "" }, { true, 16, 15, conePolys },
		{ true, 17, 15, coneEdges + conePolys }, { true, 31, 15, coneEdges + conePolys },
		{ true, 32, 15, coneVertices + coneEdges + conePolys }, { true, 40, 15, coneVertices + coneEdges + conePolys },
	};
	for (const Case &c : cases) {
		services.common.Clear();
		kaTraceModel trm;
		if (c.cone) {
			trm.SetupCone(10, 4, c.asked);
			// The extra vertex is the apex; a cylinder instead has two full rings.
			EXPECT_EQ(trm.numVerts, c.built + 1) << c.asked;
		} else {
			trm.SetupCylinder(10, 4, c.asked);
			EXPECT_EQ(trm.numVerts, c.built * 2) << c.asked;
		}
		EXPECT_EQ(services.common.printed, c.printed) << c.cone << " " << c.asked;
	}
}

TEST(TraceModel, ConeApexAndSizes) {
	kaTraceModel cone;
	cone.SetupCone(kaBounds(kaVec3(1, 1, 0), kaVec3(3, 3, 2)), 4);
	// The apex follows the n base vertices. It takes only its z from the top of the bounds; x and
	// y are 0 even though this base is centred on (2, 2).
	EXPECT_EQ(cone.verts[4], kaVec3(0, 0, 2));
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR((cone.verts[i] - kaVec3(2, 2, 0)).Length(), 1.0f, 1e-6f) << i;
		EXPECT_EQ(cone.verts[i].z, 0.0f);
	}
	// by height and width the apex sits at the origin
	cone.SetupCone(8, 4, 6);
	EXPECT_EQ(cone.verts[6], kaVec3(0, 0, 0));
	// The bounds are the requested box, not a tight fit: a regular hexagon of radius 2 cannot
	// reach 2 along both x and y.
	EXPECT_EQ(cone.bounds, kaBounds(kaVec3(-2, -2, -8), kaVec3(2, 2, 0)));
	kaTraceModel cylinder;
	cylinder.SetupCylinder(8, 4, 6);
	EXPECT_EQ(cylinder.bounds, kaBounds(kaVec3(-2, -2, -4), kaVec3(2, 2, 4)));
	kaTraceModel bone;
	bone.SetupBone(10, 4);
	EXPECT_EQ(bone.bounds, kaBounds(kaVec3(-2, -2, -5), kaVec3(2, 1, 5)));
	// The offset is the origin, not the middle of the bounds, which would be (0, -0.5, 0).
	EXPECT_EQ(bone.offset, vec3_origin);
}

TEST(TraceModel, Polygons) {
	ScopedServices services;
	kaVec3 points[12];
	kaVec3 sum(0, 0, 0);
	for (int i = 0; i < 12; i++) {
		// The negative angle makes the points run clockwise seen from above.
		const float a = -kaMath::TWO_PI * i / 12;
		points[i].Set(10 + 5 * cosf(a), 5 * sinf(a), 3);
		// Only the first ten points survive the vertex limit, so the expected offset is the mean
		// of those ten.
		if (i < 10) {
			sum += points[i];
		}
	}
	kaTraceModel trm;
	trm.SetupPolygon(points, 12);
	EXPECT_EQ(services.common.printed, "WARNING: kaTraceModel::SetupPolygon: too many vertices\n");
	EXPECT_EQ(trm.type, TRMS_POLYGON);
	EXPECT_EQ(trm.numVerts, 10);
	EXPECT_EQ(trm.numEdges, 10);
	EXPECT_EQ(trm.numPolys, 2);
	EXPECT_FALSE(trm.isConvex);
	EXPECT_TRUE(trm.offset.Compare(sum / 10, 1e-5f));
	// turning clockwise seen from above: the normal points down
	EXPECT_TRUE(trm.polys[0].normal.Compare(kaVec3(0, 0, -1), 1e-6f));
	EXPECT_EQ(trm.polys[1].normal, -trm.polys[0].normal);
	// The back face walks the same edges the other way round, starting with the last one reversed.
	EXPECT_EQ(trm.polys[1].edges[0], -10);
	EXPECT_EQ(trm.polys[1].bounds, trm.bounds);
	// edge normals point outwards in the plane
	for (int e = 1; e <= 10; e++) {
		const kaVec3 mid = (trm.verts[trm.edges[e].v[0]] + trm.verts[trm.edges[e].v[1]]) * 0.5f;
		EXPECT_GT(trm.edges[e].normal * (mid - trm.offset), 0.0f) << e;
	}

	// from a winding: the same model
	kaWinding w;
	for (int i = 0; i < 5; i++) {
		w.AddPoint(points[i]);
	}
	kaTraceModel fromWinding, fromPoints;
	fromWinding.SetupPolygon(w);
	fromPoints.SetupPolygon(points, 5);
	EXPECT_TRUE(fromWinding.Compare(fromPoints));
	// Compare ignores edge normals and plane distances, among others. The byte comparison covers
	// these, the unused array slots and any padding too.
	EXPECT_EQ(memcmp(&fromWinding, &fromPoints, sizeof(kaTraceModel)), 0);

	// fewer than three points make no polygon: refused with an empty model
	for (int count : { 0, 1, 2 }) {
		services.common.Clear();
		kaTraceModel refused;
		// The model starts as a box so that a refusal has to clear old contents, not merely leave
		// a fresh model untouched.
		refused.SetupBox(4.0f);
		refused.SetupPolygon(points, count);
		EXPECT_EQ(services.common.printed, "WARNING: kaTraceModel::SetupPolygon: too few vertices\n");
		EXPECT_TRUE(refused.Compare(kaTraceModel())) << count;
		EXPECT_EQ(refused.numPolys, 0);
	}
	kaWinding two;
	two.AddPoint(points[0]);
	two.AddPoint(points[1]);
	// trm still holds the ten-sided polygon here, so the winding overload must reset it as well.
	trm.SetupPolygon(two);
	EXPECT_EQ(trm.type, TRMS_INVALID);
}

TEST(TraceModel, SharpEdgesOfASlab) {
	// a triangle with a 30-degree corner at the origin
	const kaVec3 triangle[] = { { 0, 0, 0 }, { 10, 0, 0 }, { 10 * cosf(kaMath::PI / 6), 10 * sinf(kaMath::PI / 6), 0 } };
	kaTraceModel polygon, slab;
	polygon.SetupPolygon(triangle, 3);
	polygon.VolumeFromPolygon(slab, 1.0f);
	EXPECT_EQ(slab.type, TRMS_POLYGONVOLUME);
	// The bottom edges of a triangular slab are numbered 4 to 6, after the three of the top; the
	// uprights start at 7.
	EXPECT_EQ(slab.polys[1].edges[0], -4);
	EXPECT_EQ(slab.polys[1].edges[2], -6);
	EXPECT_GE(slab.GenerateEdgeNormals(), 1);
	// the upright edge at the sharp corner, between sides 2 and 4
	const trmEdge_s &upright = slab.edges[7];
	// A corner of 30 degrees puts the outward normals of its two sides 150 degrees apart, and cos
	// 150 is -0.866.
	EXPECT_NEAR(slab.polys[2].normal * slab.polys[4].normal, -0.866f, 1e-3f);
	// it lies between the two faces, at the threshold's length
	const float dot2 = upright.normal * slab.polys[2].normal;
	EXPECT_NEAR(upright.normal * slab.polys[4].normal, dot2, 1e-4f);
	EXPECT_GT(dot2, 0.5f);
	// Reaching a dot product of 1 with both faces would take a length of 1 / cos 75, about 3.86;
	// the limit holds it at 3.33.
	EXPECT_NEAR(upright.normal.Length(), 3.3333333f, 1e-4f);
}

TEST(TraceModel, ShrinkAndCompare) {
	kaTraceModel box;
	box.SetupBox(kaBounds(kaVec3(0, 0, 0), kaVec3(4, 6, 8)));
	kaTraceModel shrunk = box;
	EXPECT_EQ(memcmp(&shrunk, &box, sizeof(kaTraceModel)), 0);
	shrunk.Shrink(1.0f);
	// each corner starts a loop entry in three faces: it moves 1 in on every axis
	EXPECT_EQ(shrunk.verts[0], kaVec3(1, 1, 1));
	EXPECT_EQ(shrunk.verts[6], kaVec3(3, 5, 7));
	// Polygon 1 is the top face, which moves from z = 8 to z = 7.
	EXPECT_EQ(shrunk.polys[1].dist, 7.0f);
	EXPECT_EQ(shrunk.bounds, box.bounds);
	// box corners are not compared, and bounds and offset did not change
	EXPECT_TRUE(box.Compare(shrunk));

	const kaVec3 square[] = { { 0, 0, 0 }, { 0, 4, 0 }, { 4, 4, 0 }, { 4, 0, 0 } };
	kaTraceModel polygon;
	polygon.SetupPolygon(square, 4);
	kaTraceModel pulled = polygon;
	pulled.Shrink(1.0f);
	// Unlike a box, a polygon has its vertices compared, so the same shrink now makes the models
	// differ.
	EXPECT_FALSE(polygon.Compare(pulled));
	// each corner pulled in along both of its edges
	for (int i = 0; i < 4; i++) {
		EXPECT_TRUE(pulled.verts[i].x > 0.5f && pulled.verts[i].x < 3.5f && pulled.verts[i].y > 0.5f &&
			pulled.verts[i].y < 3.5f) << pulled.verts[i].ToString();
	}
	kaTraceModel tooShort = polygon;
	// Taking 2.5 from both ends would need 5 units of a 4-unit edge, so the vertices stay where
	// they were.
	tooShort.Shrink(2.5f);
	EXPECT_TRUE(polygon.Compare(tooShort));

	struct Case {
		std::function<void(kaTraceModel &)> change;
		bool equal;
	};
	// Each row changes one thing, except the last, which changes several fields that Compare must
	// ignore. The nextafterf row moves a bound by the smallest possible step, so bounds have to
	// match exactly, without a tolerance.
	const Case cases[] = {
		{ [](kaTraceModel &) {}, true },
		{ [](kaTraceModel &t) { t.type = TRMS_CUSTOM; }, false },
		{ [](kaTraceModel &t) { t.numPolys--; }, false },
		{ [](kaTraceModel &t) { t.bounds[1].z = nextafterf(t.bounds[1].z, 9); }, false },
		{ [](kaTraceModel &t) { t.offset.x = 1; }, false },
		{ [](kaTraceModel &t) { t.verts[3].x += 0.5f; }, false },
		{ [](kaTraceModel &t) { t.edges[2].normal.x = 5; t.polys[0].dist = 9; t.isConvex = true; }, true },
	};
	for (const Case &c : cases) {
		kaTraceModel changed = polygon;
		c.change(changed);
		EXPECT_EQ(polygon.Compare(changed), c.equal);
		EXPECT_EQ(polygon == changed, c.equal);
	}
}

TEST(TraceModel, RotateKeepsTheOffset) {
	kaTraceModel trm;
	trm.SetupBox(kaBounds(kaVec3(1, 0, 0), kaVec3(3, 1, 1)));
	// The rows are the images of the axes: x goes to y and y to -x, a quarter turn about z.
	const kaMat3 quarter(0, 1, 0, -1, 0, 0, 0, 0, 1);
	trm.Rotate(quarter);
	// The offset is still the centre of the box before the turn, while vertices, bounds and planes
	// all move.
	EXPECT_EQ(trm.offset, kaVec3(2, 0.5f, 0.5f));
	EXPECT_EQ(trm.verts[1], kaVec3(0, 3, 0));
	// The old y range 0 to 1 becomes x from -1 to 0, and the old x range 1 to 3 becomes y.
	EXPECT_EQ(trm.bounds, kaBounds(kaVec3(-1, 1, 0), kaVec3(0, 3, 1)));
	EXPECT_EQ(trm.polys[3].normal, kaVec3(0, 1, 0));
	EXPECT_EQ(trm.polys[3].dist, 3.0f);
}

TEST(TraceModel, PolygonAreas) {
	kaTraceModel trm;
	trm.SetupBox(kaBounds(kaVec3(0, 0, 0), kaVec3(2, 3, 4)));
	EXPECT_FLOAT_EQ(trm.GetPolygonArea(0), 6.0f);
	EXPECT_FLOAT_EQ(trm.GetPolygonArea(2), 8.0f);
	// A box has polygons 0 to 5, so 6 is the first index past the end; an index out of range on
	// either side yields an area of 0.
	EXPECT_EQ(trm.GetPolygonArea(6), 0.0f);
	EXPECT_EQ(trm.GetPolygonArea(-1), 0.0f);
	kaTraceModel cone;
	// The side faces are numbered first, so the base is polygon 4. Its diagonal is 2, and a
	// square's area is half the diagonal squared, here 2.
	cone.SetupCone(kaBounds(kaVec3(-1, -1, 0), kaVec3(1, 1, 1)), 4);
	// the square base of half-diagonal 1
	EXPECT_FLOAT_EQ(cone.GetPolygonArea(4), 2.0f);
}

TEST(TraceModel, Silhouettes) {
	kaTraceModel box;
	box.SetupBox(2.0f);
	int sil[TRM_MAX_EDGES];
	ASSERT_EQ(box.GetProjectionSilhouetteEdges(kaVec3(10, 0, 0), sil), 4);
	// The list starts with edge 2, but the chain runs from that edge's start along 10 and 6 and
	// returns to its end by -11. The sign gives the direction of travel.
	EXPECT_EQ(std::vector<int>(sil, sil + 4), std::vector<int>({ 2, 10, 6, -11 }));
	// The argument is the direction of view, so looking along -x gives the same outline as an eye
	// on the +x side.
	ASSERT_EQ(box.GetParallelProjectionSilhouetteEdges(kaVec3(-1, 0, 0), sil), 4);
	EXPECT_EQ(std::vector<int>(sil, sil + 4), std::vector<int>({ 2, 10, 6, -11 }));
	// from inside nothing faces the viewer
	sil[0] = 99;
	EXPECT_EQ(box.GetProjectionSilhouetteEdges(kaVec3(0, 0, 0), sil), 0);
	// Slot 0 is written even when the count is 0, so the array passed in needs room for at least
	// one entry.
	EXPECT_EQ(sil[0], 0);
	// edges that do not connect
	int flags[TRM_MAX_EDGES + 1] = {};
	// The flags are indexed by edge number, hence the unused slot 0.
	flags[1] = flags[7] = 1;
	ASSERT_EQ(box.GetOrderedSilhouetteEdges(flags, sil), 2);
	// The count is still the number of flagged edges, but with nothing to continue the chain the
	// second slot repeats edge 1.
	EXPECT_EQ(sil[0], 1);
	EXPECT_EQ(sil[1], 1);

	// seen from anywhere outside, a dodecahedron's silhouette is one closed chain
	// that leaves the first edge's start and comes back to its end
	kaTraceModel dod;
	dod.SetupDodecahedron(10.0f);
	std::mt19937 random(9);
	std::uniform_real_distribution<float> unit(-1, 1);
	for (int n = 0; n < 100; n++) {
		kaVec3 eye(unit(random), unit(random), unit(random));
		eye.Normalize();
		const int count = dod.GetProjectionSilhouetteEdges(eye * 100.0f, sil);
		ASSERT_GE(count, 3) << n;
		ASSERT_GT(sil[0], 0);
		// The first edge is listed forwards, yet the rest of the chain leaves from its start, so
		// the walk begins at v[0] and closes the loop at v[1].
		int cur = dod.edges[sil[0]].v[0];
		for (int k = 1; k < count; k++) {
			ASSERT_EQ(Start(dod, sil[k]), cur) << n << " " << k;
			cur = End(dod, sil[k]);
		}
		EXPECT_EQ(cur, dod.edges[sil[0]].v[1]) << n;
	}
}

// The expected inertia is taken about the centre of mass, not about the origin.
struct MassCase {
	std::string name;
	Builder build;
	float density;
	float mass;
	kaVec3 center;
	kaMat3 inertia;
};

TEST(TraceModel, MassProperties) {
	const float sixth = 1.0f / 6.0f;
	const kaVec3 square[] = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
	// a box a x b x c has diagonal m (b^2 + c^2) / 12 and so on
	const float m = 2 * 3 * 4 * 0.5f;
	// For the 2 x 3 x 4 box m is 12, which gives the diagonal 12 * (9 + 16) / 12 = 25, then 20 and
	// 13. The flat square is weighed as a slab of thickness 1 that extends against its normal, so
	// its centre is at z = -0.5. An empty model yields mass 1, the origin and the identity.
	const MassCase cases[] = {
		{ "unit box", [](kaTraceModel &t) { t.SetupBox(kaBounds(kaVec3(0, 0, 0), kaVec3(1, 1, 1))); }, 1, 1,
			{ 0.5f, 0.5f, 0.5f }, kaMat3(sixth, 0, 0, 0, sixth, 0, 0, 0, sixth) },
		{ "cube of 2", [](kaTraceModel &t) { t.SetupBox(2.0f); }, 1, 8, { 0, 0, 0 },
			kaMat3(16 / 3.0f, 0, 0, 0, 16 / 3.0f, 0, 0, 0, 16 / 3.0f) },
		{ "box 2 x 3 x 4 at density 0.5", [](kaTraceModel &t) { t.SetupBox(kaBounds(kaVec3(1, 1, 1), kaVec3(3, 4, 5))); },
			0.5f, m, { 2, 2.5f, 3 }, kaMat3(m * 25 / 12, 0, 0, 0, m * 20 / 12, 0, 0, 0, m * 13 / 12) },
		{ "square polygon: its slab", [&](kaTraceModel &t) { t.SetupPolygon(square, 4); }, 1, 1, { 0.5f, 0.5f, -0.5f },
			kaMat3(sixth, 0, 0, 0, sixth, 0, 0, 0, sixth) },
		{ "no volume", [](kaTraceModel &) {}, 1, 1, { 0, 0, 0 }, mat3_identity },
	};
	for (const MassCase &c : cases) {
		kaTraceModel trm;
		c.build(trm);
		float mass;
		kaVec3 center;
		kaMat3 inertia;
		trm.GetMassProperties(c.density, mass, center, inertia);
		EXPECT_NEAR(mass, c.mass, 1e-4f * c.mass) << c.name;
		EXPECT_TRUE(center.Compare(c.center, 1e-5f)) << c.name << " " << center.ToString(6);
		EXPECT_TRUE(inertia.Compare(c.inertia, 1e-4f * c.mass)) << c.name << " " << inertia.ToString(6);
	}
}

TEST(TraceModel, MassPropertiesTurnWithTheShape) {
	// turned shapes have no axial faces, so every term of the integrals counts
	std::mt19937 random(10);
	std::uniform_real_distribution<float> unit(-1, 1), angle(-180, 180);
	for (const Shape &shape : Shapes()) {
		kaTraceModel trm;
		shape.build(trm);
		float mass, turnedMass;
		kaVec3 com, turnedCom;
		kaMat3 inertia, turnedInertia;
		// Measured before the turn, since Rotate changes the model in place.
		trm.GetMassProperties(1.5f, mass, com, inertia);
		kaVec3 axis(unit(random), unit(random), unit(random));
		axis.Normalize();
		const kaMat3 r = kaRotation(vec3_origin, axis, angle(random)).ToMat3();
		trm.Rotate(r);
		trm.GetMassProperties(1.5f, turnedMass, turnedCom, turnedInertia);
		EXPECT_NEAR(turnedMass, mass, 1e-4f * mass) << shape.name;
		// Vectors multiply the matrix from the left, the same convention by which Rotate moves the
		// vertices.
		EXPECT_TRUE(turnedCom.Compare(com * r, 1e-4f)) << shape.name;
		EXPECT_TRUE(turnedInertia.Compare(inertia.InertiaRotate(r), 2e-4f * inertia.Trace())) << shape.name;
	}
}

TEST(TraceModel, MassOfPrismsAndPyramids) {
	// an n-sided prism has the area of its n-gon times its height; a pyramid a
	// third of that, with its centre a quarter of the way from the base centroid
	// to the apex
	const kaBounds b(kaVec3(-2, -3, -1), kaVec3(4, 1, 5));
	const kaVec3 center = b.GetCenter();
	const kaVec3 h = b[1] - center;
	for (int n = 3; n <= 10; n++) {
		// The n-gon is inscribed in an ellipse with half axes 3 and 2. For n = 4 this gives 4 *
		// 0.5 * 3 * 2 * 1 = 12, so the prism of height 6 has volume 72 and the pyramid 24, or mass
		// 48 at density 2.
		const float ngon = n * 0.5f * h.x * h.y * sinf(kaMath::TWO_PI / n);
		float mass;
		kaVec3 com;
		kaMat3 inertia;
		kaTraceModel cylinder;
		cylinder.SetupCylinder(b, n);
		cylinder.GetMassProperties(1, mass, com, inertia);
		EXPECT_NEAR(mass, ngon * 6, 1e-3f * mass) << n;
		kaVec3 base(0, 0, 0);
		for (int i = 0; i < n; i++) {
			base += cylinder.verts[i];
		}
		base /= float(n);
		EXPECT_TRUE(com.Compare(kaVec3(base.x, base.y, center.z), 1e-3f)) << n << " " << com.ToString();
		// With a tolerance of 0 the inertia matrix has to be exactly symmetric.
		EXPECT_TRUE(inertia.Compare(inertia.Transpose(), 0.0f));

		kaTraceModel cone;
		cone.SetupCone(b, n);
		cone.GetMassProperties(2, mass, com, inertia);
		EXPECT_NEAR(mass, 2 * ngon * 6 / 3, 1e-3f * mass) << n;
		const kaVec3 apex(0, 0, b[1].z);
		// The base ring of the cone matches the cylinder's, so its x and y are reused. The base
		// centre (1, -1, -1) and the apex (0, 0, 5) make a leaning pyramid, but the quarter rule
		// still holds: the centre of mass is (0.75, -0.75, 0.5).
		EXPECT_TRUE(com.Compare(kaVec3(base.x, base.y, b[0].z) * 0.75f + apex * 0.25f, 1e-3f)) << n << " " << com.ToString();
	}
	// the bone: two tetrahedra over its cross-section
	kaTraceModel bone;
	bone.SetupBone(10, 4);
	float mass;
	kaVec3 com;
	kaMat3 inertia;
	bone.GetMassProperties(1, mass, com, inertia);
	// By its bounds the cross-section is a triangle 4 wide and 3 high, with area 6; two tetrahedra
	// over it with a total length of 10 hold 6 * 10 / 3 = 20, the same as 4 * 4 * 10 / 8.
	EXPECT_NEAR(mass, 4 * 4 * 10 / 8.0f, 1e-4f);
	EXPECT_TRUE(com.Compare(vec3_origin, 1e-5f)) << com.ToString();
}

}  // namespace
