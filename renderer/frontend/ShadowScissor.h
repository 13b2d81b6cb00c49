// Small convex polyhedra in homogeneous coordinates, for the screen
// rectangle of an entity's shadow inside a light (R_CalcIntersectionScissor,
// ShadowVolume.h). A point has w 1, a point at infinity (a direction) w 0; a
// face plane (a, b, c, d) holds p inside when a x + b y + c z + d w <= 0.
#pragma once

#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

class kaBounds;
struct viewDef_s;

// A fixed-capacity array; appends past the capacity are dropped.
template <class T, int N>
struct MyArray {
	T items[N];
	int len = 0;

	void append(const T &t) {
		if (len < N) {
			items[len++] = t;
		}
	}
	T &operator[](int i) { return items[i]; }
	const T &operator[](int i) const { return items[i]; }
};

struct polyFace {
	MyArray<int, 4> corners;     // vertex numbers in winding order
	MyArray<int, 4> neighbors;   // the face across each edge (corners[k], corners[k+1]); -1 none
	kaVec4 plane;                // normal out
};

struct polyEdge {
	int ends[2];
	int faces[2];
};

struct polyhedron {
	MyArray<kaVec4, 16> points;
	MyArray<polyFace, 9> faces;
	MyArray<polyEdge, 15> edges;   // shared by two faces, filled by compute_neighbors

	// The neighbours of every face edge and the list of shared edges.
	void compute_neighbors();
	// Every point by m (row-major), then the face planes again.
	void transform(const kaMat4 &m);
	// Each face plane from its first three corners.
	void recompute_planes();
	void add_quad(int va, int vb, int vc, int vd);
};

// Points of a segment list: pairs of ends. It holds the clipped edges of two
// polyhedra together (at most 15 and 12).
const int SEGMENT_POINTS = 54;

// The plane through three homogeneous points; left unwritten when all three
// lie at infinity.
void compute_homogeneous_plane(kaVec4 a, kaVec4 b, kaVec4 c, kaVec4 &plane);
// b.xyz a.w - a.xyz b.w: the direction from a to b, scaled.
kaVec3 homogeneous_difference(const kaVec4 &a, const kaVec4 &b);
MyArray<int, 4> four_ints(int a, int b, int c, int d);
// The row-major matrix of a column-major one.
kaMat4 make_kaMat4(const float m[16]);
kaVec3 v4to3(const kaVec4 &v);

// The box of the bounds.
polyhedron PolyhedronFromBounds(const kaBounds &b);
// The shadow volume of a six-faced polyhedron from a homogeneous light
// position: its faces turned to the light, and a quad out to infinity from
// each of their outer edges; empty when no face is turned to the light.
polyhedron make_sv(const polyhedron &oc, kaVec4 light);
// The segment list of the edges; returns the edge count.
int polyhedron_edges(polyhedron &a, MyArray<kaVec4, SEGMENT_POINTS> &e);
// Appends to os the parts of the segments of is inside the polyhedron.
void clip_segments(const polyhedron &ph, MyArray<kaVec4, SEGMENT_POINTS> &is, MyArray<kaVec4, SEGMENT_POINTS> &os);
// Projection times the view's world-space model-view matrix times the point.
void world_to_hclip(const viewDef_s *viewDef, const kaVec4 &world, kaVec4 &clip);
// Debug lines of the edges or the segments in the view's world.
void draw_polyhedron(const viewDef_s *viewDef, const polyhedron &p, kaVec4 color);
void draw_segments(const viewDef_s *viewDef, const MyArray<kaVec4, SEGMENT_POINTS> &s, kaVec4 color);
