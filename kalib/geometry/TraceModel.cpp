/*
 * Builds solids and flat polygons as vertices, edges and faces in one record, then moves, compares
 * and measures them. Edges are numbered from 1 and a face lists signed edge numbers, a negative
 * one being walked from v[1] to v[0], so that the face is circled counter-clockwise seen from
 * outside. GenerateEdgeNormals blends face normals, so these must be in place before it runs.
 * Silhouettes toggle the edges of faces turned towards the viewer and chain those left set. Mass
 * properties climb from edge sums to projected faces, to faces in space, to the volume.
 */
#include "kalib/geometry/TraceModel.h"

#include <alloca.h>

#include "kalib/Lib.h"
#include "kalib/services/Common.h"

kaTraceModel::kaTraceModel() {
	// every slot defined, so copies and saved records are reproducible
	memset(static_cast<void *>(this), 0, sizeof(*this));
	// The set-ups that keep a fixed topology rebuild it only when type differs from their own, so
	// a new model gets its tables on first use.
	type = TRMS_INVALID;
	numVerts = numEdges = numPolys = 0;
	bounds.Zero();
}

// ---------------------------------------------------------------------------
// fixed topologies

namespace {

struct FixedEdge {
	int v0, v1;
};

// Table row i becomes edge i + 1. Slot 0 stays out of use because a loop marks direction by sign,
// and 0 has none.
template <int N>
void SetEdges(trmEdge_s *edges, const FixedEdge (&table)[N]) {
	for (int i = 0; i < N; i++) {
		edges[i + 1].v[0] = table[i].v0;
		edges[i + 1].v[1] = table[i].v1;
	}
}

template <int POLYS, int LOOP>
void SetLoops(trmPoly_s *polys, const int (&loops)[POLYS][LOOP]) {
	for (int i = 0; i < POLYS; i++) {
		polys[i].numEdges = LOOP;
		for (int j = 0; j < LOOP; j++) {
			polys[i].edges[j] = loops[i][j];
		}
	}
}

// A closed convex shape's counts, edges and loops.
template <int EDGES, int POLYS, int LOOP>
void SetTopology(kaTraceModel &trm, trmShape_t type, int numVerts, const FixedEdge (&edges)[EDGES],
	const int (&loops)[POLYS][LOOP]) {
	// Once type is set, later set-ups of the same shape skip the tables and rewrite only what
	// depends on size. Vertices, planes, bounds and offset are left to the caller.
	trm.type = type;
	trm.numVerts = numVerts;
	trm.numEdges = EDGES;
	trm.numPolys = POLYS;
	SetEdges(trm.edges, edges);
	SetLoops(trm.polys, loops);
	trm.isConvex = true;
}

}  // namespace

// Besides the topology, the face normals and edge normals are made here: they do not depend on the
// size of an axis-aligned box, and SetupBox writes neither.
void kaTraceModel::InitBox() {
	static const FixedEdge boxEdges[12] = {
		{ 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 }, { 4, 5 }, { 5, 6 }, { 6, 7 }, { 7, 4 }, { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 },
	};
	// Loop { 1, 10, -5, -9 } walks vertices 0, 1, 5, 4 and back to 0: edge 5 runs from 4 to 5 and
	// is taken backwards. The faces come in the order -z, +z, -y, +x, +y, -x, which boxNormals and
	// the plane distances in SetupBox must follow.
	static const int boxLoops[6][4] = {
		{ -4, -3, -2, -1 }, { 5, 6, 7, 8 }, { 1, 10, -5, -9 }, { 2, 11, -6, -10 }, { 3, 12, -7, -11 }, { 4, 9, -8, -12 },
	};
	static const kaVec3 boxNormals[6] = {
		{ 0, 0, -1 }, { 0, 0, 1 }, { 0, -1, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { -1, 0, 0 },
	};
	SetTopology(*this, TRMS_BOX, 8, boxEdges, boxLoops);
	for (int i = 0; i < 6; i++) {
		polys[i].normal = boxNormals[i];
	}
	GenerateEdgeNormals();
}

void kaTraceModel::InitOctahedron() {
	static const FixedEdge octEdges[12] = {
		{ 4, 0 }, { 0, 2 }, { 2, 4 }, { 2, 1 }, { 1, 4 }, { 1, 3 }, { 3, 4 }, { 3, 0 }, { 5, 2 }, { 0, 5 }, { 5, 1 }, { 5, 3 },
	};
	// An edge occurs once with each sign, because its two faces walk it in opposite directions.
	// Edge 3 closes the first loop from vertex 2 to 4 and opens the second, as -3, from 4 to 2.
	static const int octLoops[8][3] = {
		{ 1, 2, 3 }, { -3, 4, 5 }, { -5, 6, 7 }, { -7, 8, -1 }, { 9, -2, 10 }, { 11, -4, -9 }, { 12, -6, -11 }, { -10, -8, -12 },
	};
	SetTopology(*this, TRMS_OCTAHEDRON, 6, octEdges, octLoops);
}

void kaTraceModel::InitDodecahedron() {
	static const FixedEdge dodEdges[30] = {
		{ 0, 8 }, { 8, 9 }, { 9, 4 }, { 4, 16 }, { 16, 0 }, { 16, 17 }, { 17, 2 }, { 2, 12 }, { 12, 0 }, { 2, 10 },
		{ 10, 3 }, { 3, 13 }, { 13, 12 }, { 9, 5 }, { 5, 15 }, { 15, 14 }, { 14, 4 }, { 3, 19 }, { 19, 18 }, { 18, 1 },
		{ 1, 13 }, { 7, 11 }, { 11, 6 }, { 6, 14 }, { 15, 7 }, { 1, 8 }, { 18, 5 }, { 6, 17 }, { 11, 10 }, { 19, 7 },
	};
	// Twelve loops of five make 60 entries, so the 30 edges are used twice, once per direction.
	// The first loop visits vertices 0, 8, 9, 4 and 16; changing the vertex order in
	// SetupDodecahedron would break these tables.
	static const int dodLoops[12][5] = {
		{ 1, 2, 3, 4, 5 }, { -5, 6, 7, 8, 9 }, { -8, 10, 11, 12, 13 }, { 14, 15, 16, 17, -3 },
		{ 18, 19, 20, 21, -12 }, { 22, 23, 24, -16, 25 }, { -9, -13, -21, 26, -1 }, { -26, -20, 27, -14, -2 },
		{ -4, -17, -24, 28, -6 }, { -23, 29, -10, -7, -28 }, { -25, -15, -27, -19, 30 }, { -30, -18, -11, -29, -22 },
	};
	SetTopology(*this, TRMS_DODECAHEDRON, 20, dodEdges, dodLoops);
}

// Two three-sided pyramids share the triangle 1, 2, 3, with their tips at vertices 0 and 4. The
// shared triangle lies inside the solid and is therefore not a face.
void kaTraceModel::InitBone() {
	static const FixedEdge boneEdges[9] = {
		{ 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 2 }, { 2, 3 }, { 3, 1 }, { 1, 4 }, { 2, 4 }, { 3, 4 },
	};
	static const int boneLoops[6][3] = {
		{ 2, -4, -1 }, { 3, -5, -2 }, { 1, -6, -3 }, { 4, 8, -7 }, { 5, 9, -8 }, { 6, 7, -9 },
	};
	SetTopology(*this, TRMS_BONE, 5, boneEdges, boneLoops);
}

// Needs the vertices and loops filled in. The first three loop vertices fix the plane, so a face
// must be flat, those three must not lie on a line, and the walking direction decides which side
// the normal points to. Octahedron face 0 with half-size 1 starts (0, 0, 1), (1, 0, 0), (0, 1, 0):
// the cross product is (1, 1, 1), which gives a dist of about 0.577.
void kaTraceModel::SetupPolygonPlanes() {
	for (int i = 0; i < numPolys; i++) {
		trmPoly_s &poly = polys[i];
		const kaVec3 &p = verts[StartVertex(poly.edges[0])];
		const kaVec3 &q = verts[EndVertex(poly.edges[0])];
		const kaVec3 &r = verts[EndVertex(poly.edges[1])];
		poly.normal = (q - p).Cross(r - p);
		poly.normal.Normalize();
		poly.dist = poly.normal * p;
		poly.bounds.Clear();
		for (int j = 0; j < poly.numEdges; j++) {
			// The start vertices suffice, since an edge's end is the start of the next edge in the
			// loop.
			poly.bounds.AddPoint(verts[StartVertex(poly.edges[j])]);
		}
	}
}

// ---------------------------------------------------------------------------
// set-ups

namespace {

kaBounds CubeOfSize(float size) {
	const float halfSize = size * 0.5f;
	return kaBounds(kaVec3(-halfSize, -halfSize, -halfSize), kaVec3(halfSize, halfSize, halfSize));
}

// The bounds squashed onto their face at the minimum (low) or maximum on one axis.
kaBounds FaceOf(const kaBounds &b, int axis, bool high) {
	// The result has no thickness on the axis: a z range of -1 to 1 becomes 1 to 1 for the high
	// face and -1 to -1 for the low one.
	kaBounds face = b;
	if (high) {
		face[0][axis] = b[1][axis];
	} else {
		face[1][axis] = b[0][axis];
	}
	return face;
}

}  // namespace

void kaTraceModel::SetupBox(const kaBounds &boxBounds) {
	if (type != TRMS_BOX) {
		InitBox();
	}
	offset = (boxBounds[0] + boxBounds[1]) * 0.5f;
	// The edge table relies on the corner order: 0 to 3 go round the bottom and 4 to 7 lie above
	// them in the same order.
	boxBounds.ToPoints(verts);
	// A plane's dist is its normal times a point on it, so the faces that look down an axis take
	// the negated minimum: a bottom at z = -2 has the normal (0, 0, -1) and dist 2.
	polys[0].dist = -boxBounds[0][2];
	polys[1].dist = boxBounds[1][2];
	polys[2].dist = -boxBounds[0][1];
	polys[3].dist = boxBounds[1][0];
	polys[4].dist = boxBounds[1][1];
	polys[5].dist = -boxBounds[0][0];
	polys[0].bounds = FaceOf(boxBounds, 2, false);
	polys[1].bounds = FaceOf(boxBounds, 2, true);
	polys[2].bounds = FaceOf(boxBounds, 1, false);
	polys[3].bounds = FaceOf(boxBounds, 0, true);
	polys[4].bounds = FaceOf(boxBounds, 1, true);
	polys[5].bounds = FaceOf(boxBounds, 0, false);
	bounds = boxBounds;
}

void kaTraceModel::SetupBox(const float size) {
	SetupBox(CubeOfSize(size));
}

void kaTraceModel::SetupOctahedron(const kaBounds &octBounds) {
	if (type != TRMS_OCTAHEDRON) {
		InitOctahedron();
	}
	offset = (octBounds[0] + octBounds[1]) * 0.5f;
	const kaVec3 &c = offset;
	const kaVec3 h = octBounds[1] - offset;
	// The six vertices sit at the centres of the bounds' faces, so unequal bounds give a stretched
	// octahedron. Their order, +x, -x, +y, -y, +z, -z, is the one octEdges counts on.
	verts[0].Set(c.x + h.x, c.y, c.z);
	verts[1].Set(c.x - h.x, c.y, c.z);
	verts[2].Set(c.x, c.y + h.y, c.z);
	verts[3].Set(c.x, c.y - h.y, c.z);
	verts[4].Set(c.x, c.y, c.z + h.z);
	verts[5].Set(c.x, c.y, c.z - h.z);
	SetupPolygonPlanes();
	bounds = octBounds;
	GenerateEdgeNormals();
}

void kaTraceModel::SetupOctahedron(const float size) {
	SetupOctahedron(CubeOfSize(size));
}

void kaTraceModel::SetupDodecahedron(const kaBounds &dodBounds) {
	if (type != TRMS_DODECAHEDRON) {
		InitDodecahedron();
	}
	// the outermost vertices lie on the bounds: 0.5 / 0.93417233
	const float a = 0.57735026f;  // 1 / sqrt(3)
	const float b = 0.93417233f;  // phi / sqrt(3)
	const float c = 0.35682210f;  // 1 / (phi sqrt(3))
	offset = (dodBounds[0] + dodBounds[1]) * 0.5f;
	// Scaling per axis lets the solid fill bounds that are not a cube. With bounds 2 wide, s is
	// 1.07046628 and b * s comes to 1, the half width.
	const kaVec3 s = (dodBounds[1] - dodBounds[0]) * 0.53523314f;
	// The bits of k choose the signs of a cube corner: 4 for x, 2 for y, 1 for z. Corner 5 is
	// therefore (-a, a, -a).
	for (int k = 0; k < 8; k++) {
		const float x = k >= 4 ? -a : a;
		const float y = k & 2 ? -a : a;
		const float z = k & 1 ? -a : a;
		verts[k] = offset + kaVec3(x * s.x, y * s.y, z * s.z);
	}
	verts[8] = offset + kaVec3(c * s.x, b * s.y, 0.0f);
	verts[9] = offset + kaVec3(-c * s.x, b * s.y, 0.0f);
	verts[10] = offset + kaVec3(c * s.x, -b * s.y, 0.0f);
	verts[11] = offset + kaVec3(-c * s.x, -b * s.y, 0.0f);
	verts[12] = offset + kaVec3(b * s.x, 0.0f, c * s.z);
	verts[13] = offset + kaVec3(b * s.x, 0.0f, -c * s.z);
	verts[14] = offset + kaVec3(-b * s.x, 0.0f, c * s.z);
	verts[15] = offset + kaVec3(-b * s.x, 0.0f, -c * s.z);
	verts[16] = offset + kaVec3(0.0f, c * s.y, b * s.z);
	verts[17] = offset + kaVec3(0.0f, -c * s.y, b * s.z);
	verts[18] = offset + kaVec3(0.0f, c * s.y, -b * s.z);
	verts[19] = offset + kaVec3(0.0f, -c * s.y, -b * s.z);
	SetupPolygonPlanes();
	bounds = dodBounds;
	GenerateEdgeNormals();
}

void kaTraceModel::SetupDodecahedron(const float size) {
	SetupDodecahedron(CubeOfSize(size));
}

namespace {

// The ring vertex i of n around the centre, at height z.
kaVec3 RingVertex(const kaVec3 &c, const kaVec3 &h, int i, int n, float z) {
	float s, co;
	// Vertex 0 lies on the +x side and the ring runs counter-clockwise seen from above. Different
	// half sizes in x and y turn the circle into an ellipse.
	kaMath::SinCos(kaMath::TWO_PI * i / n, s, co);
	return kaVec3(c.x + h.x * co, c.y + h.y * s, z);
}

}  // namespace

// The sides are kept within 3 to 10. Ten sides make 20 vertices, 30 edges and 12 faces, the same
// counts as the dodecahedron. A request above 16 prints both warnings and still ends up at 10.
void kaTraceModel::SetupCylinder(const kaBounds &cylBounds, const int numSides) {
	int n = numSides;
	if (n > 16) {
		kaLib::common->Printf("WARNING: kaTraceModel::SetupCylinder: too many vertices\n");
	}
	if (n > 10) {
		kaLib::common->Printf("WARNING: kaTraceModel::SetupCylinder: too many sides\n");
		n = 10;
	} else if (n < 3) {
		n = 3;
	}

	type = TRMS_CYLINDER;
	numVerts = n * 2;
	numEdges = n * 3;
	numPolys = n + 2;
	offset = (cylBounds[0] + cylBounds[1]) * 0.5f;
	const kaVec3 h = cylBounds[1] - offset;
	for (int i = 0; i < n; i++) {
		// Vertices 0 to n - 1 form the bottom ring and n to 2n - 1 the top one. Edges 1 to n are
		// the bottom ring, n + 1 to 2n the top ring and 2n + 1 to 3n the uprights.
		verts[i] = RingVertex(offset, h, i, n, offset.z - h.z);
		verts[n + i] = verts[i];
		verts[n + i].z = offset.z + h.z;
		edges[i + 1].v[0] = i;
		edges[i + 1].v[1] = (i + 1) % n;
		edges[n + i + 1].v[0] = n + i;
		edges[n + i + 1].v[1] = n + (i + 1) % n;
		edges[2 * n + i + 1].v[0] = i;
		edges[2 * n + i + 1].v[1] = n + i;
		trmPoly_s &side = polys[i];
		side.numEdges = 4;
		// Along the bottom, up, back along the top, down. For n = 3, side 0 is 1, 8, -4, -7 and
		// visits vertices 0, 1, 4, 3. The remainder makes the last side end at the first upright.
		side.edges[0] = i + 1;
		side.edges[1] = 2 * n + 1 + (i + 1) % n;
		side.edges[2] = -(n + 1 + i);
		side.edges[3] = -(2 * n + 1 + i);
	}
	polys[n].numEdges = n;
	polys[n + 1].numEdges = n;
	for (int i = 0; i < n; i++) {
		// The bottom cap walks its ring backwards, -3, -2, -1 for n = 3, so that it is
		// counter-clockwise seen from below; the top cap walks forwards.
		polys[n].edges[i] = -(n - i);
		polys[n + 1].edges[i] = n + 1 + i;
	}
	for (int i = 0; i < n; i++) {
		trmPoly_s &side = polys[i];
		const kaVec3 &v0 = verts[i];
		const kaVec3 &v1 = verts[(i + 1) % n];
		side.normal = (v1 - v0).Cross(verts[n + i] - v0);
		side.normal.Normalize();
		side.dist = side.normal * v0;
		side.bounds.Clear();
		side.bounds.AddPoint(v0);
		side.bounds.AddPoint(v1);
		// The two points added are both on the bottom ring. The top ring has the same x and y, so
		// stretching z is enough to cover the side.
		side.bounds[0].z = offset.z - h.z;
		side.bounds[1].z = offset.z + h.z;
	}
	polys[n].normal.Set(0.0f, 0.0f, -1.0f);
	polys[n].dist = -cylBounds[0].z;
	polys[n].bounds = FaceOf(cylBounds, 2, false);
	polys[n + 1].normal.Set(0.0f, 0.0f, 1.0f);
	polys[n + 1].dist = cylBounds[1].z;
	polys[n + 1].bounds = FaceOf(cylBounds, 2, true);
	// The given bounds are stored as they are, though the ring may not reach them: with three
	// sides the vertices go only half as far towards -x as towards +x.
	bounds = cylBounds;
	isConvex = true;
	GenerateEdgeNormals();
}

void kaTraceModel::SetupCylinder(const float height, const float width, const int numSides) {
	const float halfHeight = height * 0.5f;
	const float halfWidth = width * 0.5f;
	SetupCylinder(kaBounds(kaVec3(-halfWidth, -halfWidth, -halfHeight), kaVec3(halfWidth, halfWidth, halfHeight)),
		numSides);
}

// Vertices 0 to n - 1 are the base ring and n is the apex. Edges 1 to n go round the base, and n +
// 1 to 2n climb from the ring to the apex.
void kaTraceModel::SetupCone(const kaBounds &coneBounds, const int numSides) {
	int n = numSides < 3 ? 3 : numSides;
	// the limits of the record: n + 1 vertices, 2n edges, n + 1 polygons
	if (n >= TRM_MAX_VERTS) {
		kaLib::common->Printf("WARNING: kaTraceModel::SetupCone: too many vertices\n");
	}
	if (n > TRM_MAX_EDGES / 2) {
		kaLib::common->Printf("WARNING: kaTraceModel::SetupCone: too many edges\n");
	}
	if (n >= TRM_MAX_POLYS) {
		kaLib::common->Printf("WARNING: kaTraceModel::SetupCone: too many polygons\n");
		// One face is held back for the base, so n sides need n + 1 faces.
		n = TRM_MAX_POLYS - 1;
	}

	type = TRMS_CONE;
	numVerts = n + 1;
	numEdges = n * 2;
	numPolys = n + 1;
	offset = (coneBounds[0] + coneBounds[1]) * 0.5f;
	const kaVec3 h = coneBounds[1] - offset;
	// the apex is at x = y = 0 of the model, not above the centre of the bounds
	verts[n].Set(0.0f, 0.0f, coneBounds[1].z);
	for (int i = 0; i < n; i++) {
		verts[i] = RingVertex(offset, h, i, n, offset.z - h.z);
		edges[i + 1].v[0] = i;
		edges[i + 1].v[1] = (i + 1) % n;
		edges[n + i + 1].v[0] = i;
		edges[n + i + 1].v[1] = n;
		trmPoly_s &side = polys[i];
		side.numEdges = 3;
		// Along the base, up to the apex, down again. For n = 4, side 0 is 1, 6, -5 and visits
		// vertices 0, 1 and the apex, vertex 4.
		side.edges[0] = i + 1;
		side.edges[1] = n + 1 + (i + 1) % n;
		side.edges[2] = -(n + 1 + i);
	}
	polys[n].numEdges = n;
	for (int i = 0; i < n; i++) {
		polys[n].edges[i] = -(n - i);
	}
	for (int i = 0; i < n; i++) {
		trmPoly_s &side = polys[i];
		const kaVec3 &v0 = verts[i];
		const kaVec3 &v1 = verts[(i + 1) % n];
		side.normal = (v1 - v0).Cross(verts[n] - v0);
		side.normal.Normalize();
		side.dist = side.normal * v0;
		side.bounds.Clear();
		side.bounds.AddPoint(v0);
		side.bounds.AddPoint(v1);
		side.bounds.AddPoint(verts[n]);
	}
	polys[n].normal.Set(0.0f, 0.0f, -1.0f);
	polys[n].dist = -coneBounds[0].z;
	polys[n].bounds = FaceOf(coneBounds, 2, false);
	bounds = coneBounds;
	isConvex = true;
	GenerateEdgeNormals();
}

// The apex is at the origin and the base lies at z = -height, unlike the cylinder of the same
// form, which is centred on the origin.
void kaTraceModel::SetupCone(const float height, const float width, const int numSides) {
	const float halfWidth = width * 0.5f;
	SetupCone(kaBounds(kaVec3(-halfWidth, -halfWidth, -height), kaVec3(halfWidth, halfWidth, 0.0f)), numSides);
}

void kaTraceModel::SetupBone(const float length, const float width) {
	if (type != TRMS_BONE) {
		InitBone();
	}
	const float halfLength = length * 0.5f;
	verts[0].Set(0.0f, 0.0f, -halfLength);
	verts[1].Set(0.0f, width * -0.5f, 0.0f);
	verts[2].Set(width * 0.5f, width * 0.25f, 0.0f);
	verts[3].Set(width * -0.5f, width * 0.25f, 0.0f);
	verts[4].Set(0.0f, 0.0f, halfLength);
	// The reference point is the origin, halfway between the tips, and not the centre of the
	// bounds: in y these run from -width / 2 to width / 4.
	offset.Zero();
	bounds[0].Set(width * -0.5f, width * -0.5f, -halfLength);
	bounds[1].Set(width * 0.5f, width * 0.25f, halfLength);
	// The slopes change with length and width, so planes and edge normals are made anew on each
	// call, planes first.
	SetupPolygonPlanes();
	GenerateEdgeNormals();
}

// A polygon is stored as two opposite faces over one ring of edges. The first three points must
// not lie on a line, and the others must lie in their plane. Points after the tenth are dropped.
void kaTraceModel::SetupPolygon(const kaVec3 *points, const int count) {
	// the plane comes from the first three points: fewer make no polygon
	if (count < 3) {
		kaLib::common->Printf("WARNING: kaTraceModel::SetupPolygon: too few vertices\n");
		*this = kaTraceModel();
		return;
	}
	int n = count;
	if (n > 10) {
		kaLib::common->Printf("WARNING: kaTraceModel::SetupPolygon: too many vertices\n");
		n = 10;
	}

	type = TRMS_POLYGON;
	numVerts = n;
	numEdges = n;
	numPolys = 2;
	trmPoly_s &top = polys[0];
	trmPoly_s &bottom = polys[1];
	top.normal = (points[1] - points[0]).Cross(points[2] - points[0]);
	top.normal.Normalize();
	top.dist = top.normal * points[0];
	top.numEdges = n;
	// The back face is the same plane turned over, so both normal and dist change sign.
	bottom.normal = -top.normal;
	bottom.dist = -top.dist;
	bottom.numEdges = n;
	top.bounds.Clear();
	offset.Zero();
	for (int i = 0; i < n; i++) {
		verts[i] = points[i];
		edges[i + 1].v[0] = i;
		edges[i + 1].v[1] = (i + 1) % n;
		// outwards in the polygon's plane
		edges[i + 1].normal = (points[(i + 1) % n] - points[i]).Cross(top.normal);
		edges[i + 1].normal.Normalize();
		top.edges[i] = i + 1;
		// The back face walks the ring in reverse: -4, -3, -2, -1 for four points.
		bottom.edges[i] = -(n - i);
		top.bounds.AddPoint(verts[i]);
		offset += verts[i];
	}
	bottom.bounds = top.bounds;
	bounds = top.bounds;
	// The offset is the mean of the vertices, which can differ from the centre of the bounds.
	offset *= 1.0f / n;
	isConvex = false;
}

void kaTraceModel::SetupPolygon(const kaWinding &w) {
	const int count = w.GetNumPoints();
	assert( (w.GetNumPoints() * sizeof( kaVec3 ))<KA_MAX_ALLOCA_SIZE );
	// Room for at least one point is requested, so that an empty winding does not ask for zero
	// bytes. Its count of 0 then goes to the overload above, which warns and resets the model.
	kaVec3 *points = static_cast<kaVec3 *>(alloca((count > 0 ? count : 1) * sizeof(kaVec3)));
	for (int i = 0; i < count; i++) {
		points[i] = w[i].ToVec3();
	}
	SetupPolygon(points, count);
}

// Expects a model made by SetupPolygon, whose edge count equals its vertex count. The front face,
// its edges and the offset carry over from the copy, and the new ring lies thickness behind it,
// against the normal. Ten points grow to 20 vertices, 30 edges and 12 faces.
void kaTraceModel::VolumeFromPolygon(kaTraceModel &trm, float thickness) const {
	const int n = numEdges;
	trm = *this;
	trm.type = TRMS_POLYGONVOLUME;
	trm.numVerts = n * 2;
	trm.numEdges = n * 3;
	trm.numPolys = n + 2;
	const kaVec3 &normal = polys[0].normal;
	for (int i = 0; i < n; i++) {
		trm.verts[n + i] = verts[i] - normal * thickness;
		trm.edges[n + i + 1].v[0] = n + i;
		trm.edges[n + i + 1].v[1] = n + (i + 1) % n;
		trm.edges[2 * n + i + 1].v[0] = i;
		trm.edges[2 * n + i + 1].v[1] = n + i;
		trm.polys[1].edges[i] = -(n + i + 1);
		trmPoly_s &side = trm.polys[2 + i];
		side.numEdges = 4;
		// For n = 4, side 0 is -1, 9, 5, -10 and visits vertices 1, 0, 4, 5. The front edge is
		// taken backwards because the front face already walks it forwards.
		side.edges[0] = -(i + 1);
		side.edges[1] = 2 * n + 1 + i;
		side.edges[2] = n + 1 + i;
		side.edges[3] = -(2 * n + 1 + (i + 1) % n);
		side.normal = (verts[(i + 1) % n] - verts[i]).Cross(normal);
		side.normal.Normalize();
		side.dist = side.normal * verts[i];
	}
	// The copied dist still belongs to the front plane. A front face at z = 0 with normal (0, 0,
	// 1) and thickness 2 puts the back face at z = -2, so dist becomes 2.
	trm.polys[1].dist = trm.polys[1].normal * trm.verts[n];
	// bounds that hold the slab, for whoever reads them besides the mass computation
	trm.polys[1].bounds.Clear();
	for (int i = 0; i < n; i++) {
		trmPoly_s &side = trm.polys[2 + i];
		side.bounds.Clear();
		side.bounds.AddPoint(trm.verts[i]);
		side.bounds.AddPoint(trm.verts[(i + 1) % n]);
		side.bounds.AddPoint(trm.verts[n + i]);
		side.bounds.AddPoint(trm.verts[n + (i + 1) % n]);
		trm.polys[1].bounds.AddPoint(trm.verts[n + i]);
	}
	trm.bounds.AddBounds(trm.polys[1].bounds);
	trm.GenerateEdgeNormals();
}

// An edge is met twice, once from each of its faces: the first visit stores that face's normal,
// the second blends in the other. Returns how many edges took the sharp branch.
int kaTraceModel::GenerateEdgeNormals() {
	for (int i = 0; i <= numEdges; i++) {
		// A zero normal marks an edge not yet met, so old values must be wiped first; otherwise a
		// second run would blend into the results of the first.
		edges[i].normal.Zero();
	}
	int numSharpEdges = 0;
	for (int i = 0; i < numPolys; i++) {
		const trmPoly_s &poly = polys[i];
		for (int j = 0; j < poly.numEdges; j++) {
			const int edgeNum = poly.edges[j];
			trmEdge_s &edge = edges[edgeNum < 0 ? -edgeNum : edgeNum];
			if (edge.normal[0] == 0.0f && edge.normal[1] == 0.0f && edge.normal[2] == 0.0f) {
				edge.normal = poly.normal;
				continue;
			}
			// The blend is not a unit vector. Faces at right angles have dot 0, so the factor is 1
			// and the normals (1, 0, 0) and (0, 1, 0) add up to (1, 1, 0).
			const float dot = edge.normal * poly.normal;
			if (dot >= TRM_SHARP_EDGE_DOT) {
				// dot product 1 with both face normals
				edge.normal = (edge.normal + poly.normal) * (0.5f / (0.5f + 0.5f * dot));
				continue;
			}
			// a sharp edge: the normal of the first formula at the threshold, turned
			// to lie between the faces
			const kaVec3 dir = verts[EndVertex(edgeNum)] - verts[StartVertex(edgeNum)];
			// When the faces nearly fold back on each other, the sum of their normals shrinks
			// towards zero and gives no usable direction. Each cross product here lies in one
			// face's plane and points out over the edge, so their sum points away from the solid.
			// Dividing by the length cancels the length of dir.
			const kaVec3 n = edge.normal.Cross(dir) + dir.Cross(poly.normal);
			edge.normal = n * (3.3333333f / n.Length());
			numSharpEdges++;
		}
	}
	return numSharpEdges;
}

// ---------------------------------------------------------------------------
// transforms and comparison

void kaTraceModel::Translate(const kaVec3 &translation) {
	for (int i = 0; i < numVerts; i++) {
		verts[i] += translation;
	}
	for (int i = 0; i < numPolys; i++) {
		// Moving a plane changes dist only by the part of the shift along its normal; face and
		// edge normals stay as they are.
		polys[i].dist += polys[i].normal * translation;
		polys[i].bounds += translation;
	}
	offset += translation;
	bounds += translation;
}

// Turns the model about the origin, not about its offset. The bounds are measured again from the
// turned vertices, because turning the old box would give a looser one.
void kaTraceModel::Rotate(const kaMat3 &rotation) {
	for (int i = 0; i < numVerts; i++) {
		verts[i] = verts[i] * rotation;
	}
	bounds.Clear();
	for (int i = 0; i < numPolys; i++) {
		trmPoly_s &poly = polys[i];
		poly.normal = poly.normal * rotation;
		poly.bounds.Clear();
		// Gives a loop without edges a point to use, so that its dist becomes 0.
		const kaVec3 *start = &vec3_origin;
		for (int j = 0; j < poly.numEdges; j++) {
			start = &verts[StartVertex(poly.edges[j])];
			poly.bounds.AddPoint(*start);
		}
		// Any vertex of a flat face gives the same dist; the last one visited serves.
		poly.dist = poly.normal * *start;
		bounds += poly.bounds;
	}
	GenerateEdgeNormals();
}

// A polygon is shortened along its edges and stays in its plane. For solids the planes move
// inwards by m, and a vertex moves once for each face that holds it: the corner (5, 5, 5) of a box
// of size 10 with m = 1 goes to (4, 4, 4).
void kaTraceModel::Shrink(const float m) {
	if (type == TRMS_POLYGON) {
		const trmPoly_s &poly = polys[0];
		for (int i = 0; i < poly.numEdges; i++) {
			const int edgeNum = poly.edges[i];
			const trmEdge_s &edge = edges[edgeNum < 0 ? -edgeNum : edgeNum];
			kaVec3 dir = verts[edge.v[1]] - verts[edge.v[0]];
			// Normalize returns the old length. Both ends move by m, so on an edge shorter than 2m
			// they would pass each other; such an edge is left alone.
			if (dir.Normalize() < 2.0f * m) {
				continue;
			}
			verts[edge.v[0]] += dir * m;
			verts[edge.v[1]] -= dir * m;
		}
		return;
	}
	for (int i = 0; i < numPolys; i++) {
		trmPoly_s &poly = polys[i];
		poly.dist -= m;
		for (int j = 0; j < poly.numEdges; j++) {
			verts[StartVertex(poly.edges[j])] -= poly.normal * m;
		}
	}
}

bool kaTraceModel::Compare(const kaTraceModel &trm) const {
	if (type != trm.type || numVerts != trm.numVerts || numEdges != trm.numEdges || numPolys != trm.numPolys) {
		return false;
	}
	if (bounds != trm.bounds || offset != trm.offset) {
		return false;
	}
	// The set-ups of the types not listed derive their vertices from the bounds and the number of
	// sides, so for these the tests above decide. The listed types also have their vertices
	// compared.
	switch (type) {
		case TRMS_BONE:
		case TRMS_POLYGON:
		case TRMS_POLYGONVOLUME:
		case TRMS_CUSTOM:
			for (int i = 0; i < numVerts; i++) {
				if (verts[i] != trm.verts[i]) {
					return false;
				}
			}
			break;
		default:
			break;
	}
	return true;
}

// ---------------------------------------------------------------------------
// areas and silhouettes

float kaTraceModel::GetPolygonArea(int polyNum) const {
	if (polyNum < 0 || polyNum >= numPolys) {
		return 0.0f;
	}
	const trmPoly_s &poly = polys[polyNum];
	if (poly.numEdges <= 0) {
		return 0.0f;
	}
	// The face is cut into triangles that fan out from its first vertex. The edges that touch this
	// vertex add zero, so a unit square gets two cross products of length 1, and half their sum is
	// 1. The lengths carry no sign, so the loop has to be convex.
	const kaVec3 &base = verts[StartVertex(poly.edges[0])];
	float total = 0.0f;
	for (int i = 0; i < poly.numEdges; i++) {
		const kaVec3 v1 = verts[StartVertex(poly.edges[i])] - base;
		const kaVec3 v2 = verts[EndVertex(poly.edges[i])] - base;
		total += v1.Cross(v2).Length();
	}
	return total * 0.5f;
}

// edgeFlags is read from index 1 to numEdges. The chain grows from v[0] of the lowest flagged
// edge, and a later edge is stored positive if entered at its v[0], negative if entered at its
// v[1]. With the box's top edges 5 to 8 flagged, the result is 5, -8, -7, -6.
int kaTraceModel::GetOrderedSilhouetteEdges(const int *edgeFlags, int *silEdges) const {
	int unsorted[TRM_MAX_EDGES];
	int numSilEdges = 0;
	for (int i = 1; i <= numEdges; i++) {
		if (edgeFlags[i]) {
			unsorted[numSilEdges++] = i;
		}
	}
	// The first slot is written even when no edge is flagged, so silEdges needs room for at least
	// one entry.
	silEdges[0] = numSilEdges > 0 ? unsorted[0] : 0;
	if (numSilEdges <= 1) {
		return numSilEdges;
	}
	bool taken[TRM_MAX_EDGES] = {};
	int nextVert = edges[silEdges[0]].v[0];
	for (int k = 1; k < numSilEdges; k++) {
		silEdges[k] = 1;  // nothing connects: the chain is broken here
		// Starts at 1 because entry 0 already opens the chain.
		for (int i = 1; i < numSilEdges; i++) {
			if (taken[i]) {
				continue;
			}
			const trmEdge_s &edge = edges[unsorted[i]];
			if (edge.v[0] == nextVert) {
				silEdges[k] = unsorted[i];
				nextVert = edge.v[1];
			} else if (edge.v[1] == nextVert) {
				silEdges[k] = -unsorted[i];
				nextVert = edge.v[0];
			} else {
				continue;
			}
			taken[i] = true;
			break;
		}
	}
	return numSilEdges;
}

int kaTraceModel::GetProjectionSilhouetteEdges(const kaVec3 &projectionOrigin, int *silEdges) const {
	// Edge numbers go up to numEdges itself, hence the extra slot.
	int edgeFlags[TRM_MAX_EDGES + 1] = {};
	for (int i = 0; i < numPolys; i++) {
		const trmPoly_s &poly = polys[i];
		// Negative means that the origin lies in front of the face; a face seen exactly edge-on
		// does not count. From inside a box no face qualifies and the result is 0 edges.
		if ((verts[StartVertex(poly.edges[0])] - projectionOrigin) * poly.normal < 0.0f) {
			for (int j = 0; j < poly.numEdges; j++) {
				// An edge between two faces that both qualify is toggled twice and drops out,
				// leaving the border. Three box faces round a corner use 12 edges, 3 of them
				// twice, so 6 remain.
				edgeFlags[poly.edges[j] < 0 ? -poly.edges[j] : poly.edges[j]] ^= 1;
			}
		}
	}
	return GetOrderedSilhouetteEdges(edgeFlags, silEdges);
}

int kaTraceModel::GetParallelProjectionSilhouetteEdges(const kaVec3 &projectionDir, int *silEdges) const {
	int edgeFlags[TRM_MAX_EDGES + 1] = {};
	for (int i = 0; i < numPolys; i++) {
		const trmPoly_s &poly = polys[i];
		// Only the sign matters, so projectionDir need not be a unit vector.
		if (poly.normal * projectionDir < 0.0f) {
			for (int j = 0; j < poly.numEdges; j++) {
				edgeFlags[poly.edges[j] < 0 ? -poly.edges[j] : poly.edges[j]] ^= 1;
			}
		}
	}
	return GetOrderedSilhouetteEdges(edgeFlags, silEdges);
}

// ---------------------------------------------------------------------------
// mass properties: projection, face and volume integrals by the divergence theorem

void kaTraceModel::ProjectionIntegrals(int polyNum, int a, int b, projectionIntegrals_s &integrals) const {
	// Integrates powers of the coordinates a and b over the face's outline projected onto their
	// plane. Green's theorem turns each area integral into a sum over edges, so an edge
	// contributes on its own. The results are signed: an outline that runs clockwise in that plane
	// gives a negative area.
	memset(&integrals, 0, sizeof(integrals));
	const trmPoly_s &poly = polys[polyNum];
	for (int i = 0; i < poly.numEdges; i++) {
		const kaVec3 &v1 = verts[StartVertex(poly.edges[i])];
		const kaVec3 &v2 = verts[EndVertex(poly.edges[i])];
		const float a0 = v1[a], b0 = v1[b], a1 = v2[a], b1 = v2[b];
		const float da = a1 - a0, db = b1 - b0;
		const float a0_2 = a0 * a0, a0_3 = a0_2 * a0, a0_4 = a0_3 * a0;
		const float b0_2 = b0 * b0, b0_3 = b0_2 * b0, b0_4 = b0_3 * b0;
		const float a1_2 = a1 * a1, a1_3 = a1_2 * a1;
		const float b1_2 = b1 * b1, b1_3 = b1_2 * b1;

		// For the unit square only the edge from (1, 0) to (1, 1) counts towards P1 and Pa: C1 is
		// 2 and Ca is 3, which the factors below turn into an area of 1 and a first moment of 0.5.
		const float C1 = a1 + a0;
		const float Ca = a1 * C1 + a0_2;
		const float Caa = a1 * Ca + a0_3;
		const float Caaa = a1 * Caa + a0_4;
		const float Cb = b1 * (b1 + b0) + b0_2;
		const float Cbb = b1 * Cb + b0_3;
		const float Cbbb = b1 * Cbb + b0_4;
		const float Cab = 3.0f * a1_2 + 2.0f * a1 * a0 + a0_2;
		const float Kab = a1_2 + 2.0f * a1 * a0 + 3.0f * a0_2;
		const float Caab = a0 * Cab + 4.0f * a1_3;
		const float Kaab = a1 * Kab + 4.0f * a0_3;
		const float Cabb = 4.0f * b1_3 + 3.0f * b1_2 * b0 + 2.0f * b1 * b0_2 + b0_3;
		const float Kabb = b1_3 + 2.0f * b1_2 * b0 + 3.0f * b1 * b0_2 + 4.0f * b0_3;

		integrals.P1 += db * C1;
		integrals.Pa += db * Ca;
		integrals.Paa += db * Caa;
		integrals.Paaa += db * Caaa;
		integrals.Pb += da * Cb;
		integrals.Pbb += da * Cbb;
		integrals.Pbbb += da * Cbbb;
		integrals.Pab += db * (b1 * Cab + b0 * Kab);
		integrals.Paab += db * (b1 * Caab + b0 * Kaab);
		integrals.Pabb += da * (a1 * Cabb + a0 * Kabb);
	}
	integrals.P1 *= 0.5f;
	integrals.Pa *= 0.16666667f;
	integrals.Paa *= 0.083333336f;
	integrals.Paaa *= 0.05f;
	// The sums in b run over da instead of db, and going round an outline that way gives the
	// opposite sign, hence the negative factors.
	integrals.Pb *= -0.16666667f;
	integrals.Pbb *= -0.083333336f;
	integrals.Pbbb *= -0.05f;
	integrals.Pab *= 0.041666668f;
	integrals.Paab *= 0.016666668f;
	integrals.Pabb *= -0.016666668f;
}

void kaTraceModel::PolygonIntegrals(int polyNum, int a, int b, int c, polygonIntegrals_s &integrals) const {
	projectionIntegrals_s p;
	ProjectionIntegrals(polyNum, a, b, p);
	const kaVec3 &n = polys[polyNum].normal;
	const float w = -polys[polyNum].dist;
	// The step from projected area to face area divides by n[c], so this must not be zero. Its
	// sign matters too: a face with negative n[c] projects clockwise, and the two negatives
	// cancel.
	const float k1 = 1.0f / n[c];
	const float k2 = k1 * k1;
	const float k3 = k2 * k1;
	const float k4 = k3 * k1;
	const float na = n[a], nb = n[b];

	integrals.Fa = k1 * p.Pa;
	integrals.Fb = k1 * p.Pb;
	// The third coordinate comes from the plane equation, c = -(na * a + nb * b + w) / n[c]. For a
	// top face at height 1, w is -1 and Fc equals the face's area. The higher powers expand the
	// same expression.
	integrals.Fc = -k2 * (na * p.Pa + nb * p.Pb + w * p.P1);

	integrals.Faa = k1 * p.Paa;
	integrals.Fbb = k1 * p.Pbb;
	integrals.Fcc = k3 * (na * na * p.Paa + 2.0f * na * nb * p.Pab + nb * nb * p.Pbb +
		w * (2.0f * (na * p.Pa + nb * p.Pb) + w * p.P1));

	integrals.Faaa = k1 * p.Paaa;
	integrals.Fbbb = k1 * p.Pbbb;
	integrals.Fccc = -k4 * (na * na * na * p.Paaa + 3.0f * na * na * nb * p.Paab + 3.0f * na * nb * nb * p.Pabb +
		nb * nb * nb * p.Pbbb + 3.0f * w * (na * na * p.Paa + 2.0f * na * nb * p.Pab + nb * nb * p.Pbb) +
		w * w * (3.0f * (na * p.Pa + nb * p.Pb) + w * p.P1));

	integrals.Faab = k1 * p.Paab;
	integrals.Fbbc = -k2 * (na * p.Pabb + nb * p.Pbbb + w * p.Pbb);
	integrals.Fcca = k3 * (na * na * p.Paaa + 2.0f * na * nb * p.Paab + nb * nb * p.Pabb +
		w * (2.0f * (na * p.Paa + nb * p.Pab) + w * p.Pa));
}

void kaTraceModel::VolumeIntegrals(volumeIntegrals_s &integrals) const {
	memset(&integrals, 0, sizeof(integrals));
	for (int i = 0; i < numPolys; i++) {
		const kaVec3 &n = polys[i].normal;
		// project onto the plane of the two axes the normal is least along
		const float nx = kaMath::Fabs(n.x), ny = kaMath::Fabs(n.y), nz = kaMath::Fabs(n.z);
		int c;
		// The largest component of a unit normal is at least about 0.577, so the division by n[c]
		// in PolygonIntegrals stays well behaved. On a tie one of the largest is still picked.
		if (nx > ny && nx > nz) {
			c = 0;
		} else {
			c = ny > nz ? 1 : 2;
		}
		// The axes are taken in cyclic order, c = 2 giving a = 0 and b = 1. The sign of the
		// projected area and the index of the TP products depend on this order.
		const int a = (c + 1) % 3;
		const int b = (a + 1) % 3;

		polygonIntegrals_s f;
		PolygonIntegrals(i, a, b, c, f);
		// The volume is the sum of x times n.x over the surface, so the integral in x is picked
		// from whichever of a, b and c is axis 0. A box of size 2 round the origin gets 4 from
		// each of its two x faces and 0 from the others: 8.
		integrals.T0 += n.x * (a == 0 ? f.Fa : b == 0 ? f.Fb : f.Fc);
		integrals.T1[a] += n[a] * f.Faa;
		integrals.T1[b] += n[b] * f.Fbb;
		integrals.T1[c] += n[c] * f.Fcc;
		integrals.T2[a] += n[a] * f.Faaa;
		integrals.T2[b] += n[b] * f.Fbbb;
		integrals.T2[c] += n[c] * f.Fccc;
		// After scaling, TP[0], TP[1] and TP[2] hold the integrals of xy, yz and zx, the order in
		// which GetMassProperties reads them.
		integrals.TP[a] += n[a] * f.Faab;
		integrals.TP[b] += n[b] * f.Fbbc;
		integrals.TP[c] += n[c] * f.Fcca;
	}
	integrals.T1 *= 0.5f;
	integrals.T2 *= 0.33333334f;
	integrals.TP *= 0.5f;
}

// The volume integrals give the inertia about the origin, which is then moved to the centre of
// mass.
void kaTraceModel::GetMassProperties(const float density, float &mass, kaVec3 &centerOfMass,
	kaMat3 &inertiaTensor) const {
	if (type == TRMS_POLYGON) {
		// A flat polygon has no volume, so it is measured as a slab one unit thick; its centre of
		// mass lies half a unit behind the front face.
		kaTraceModel slab;
		VolumeFromPolygon(slab, 1.0f);
		slab.GetMassProperties(density, mass, centerOfMass, inertiaTensor);
		return;
	}
	volumeIntegrals_s integrals;
	VolumeIntegrals(integrals);
	// Without volume the centre of mass would need a division by zero; the caller gets mass 1,
	// centre 0 and an identity tensor instead, whatever the density.
	if (integrals.T0 == 0.0f) {
		mass = 1.0f;
		centerOfMass.Zero();
		inertiaTensor.Identity();
		return;
	}

	mass = density * integrals.T0;
	centerOfMass = integrals.T1 * (1.0f / integrals.T0);
	const kaVec3 &T2 = integrals.T2;
	const kaVec3 &TP = integrals.TP;
	// The diagonal holds the squared distances from an axis: for a box of size 2 with density 1,
	// T2 is 8/3 on each axis and the entries are 16/3.
	inertiaTensor[0][0] = density * (T2[1] + T2[2]);
	inertiaTensor[1][1] = density * (T2[2] + T2[0]);
	inertiaTensor[2][2] = density * (T2[0] + T2[1]);
	inertiaTensor[0][1] = inertiaTensor[1][0] = -density * TP[0];
	inertiaTensor[1][2] = inertiaTensor[2][1] = -density * TP[1];
	inertiaTensor[0][2] = inertiaTensor[2][0] = -density * TP[2];

	// about the centre of mass
	const kaVec3 &c = centerOfMass;
	// By the parallel axis theorem the inertia about the origin is larger by mass times the
	// squared distance of the centre from each axis. The products below were stored negated, so
	// their correction is added.
	inertiaTensor[0][0] -= mass * (c[1] * c[1] + c[2] * c[2]);
	inertiaTensor[1][1] -= mass * (c[2] * c[2] + c[0] * c[0]);
	inertiaTensor[2][2] -= mass * (c[0] * c[0] + c[1] * c[1]);
	inertiaTensor[0][1] = inertiaTensor[1][0] += mass * c[0] * c[1];
	inertiaTensor[1][2] = inertiaTensor[2][1] += mass * c[1] * c[2];
	inertiaTensor[0][2] = inertiaTensor[2][0] += mass * c[2] * c[0];
}
