// kaTraceModel: the small closed convex polyhedron, or flat polygon, that collision
// traces move through the world. A fixed-size record of vertices, numbered edges
// and polygons with planes; nothing in it lives on the heap, and it is copied and
// saved slot by slot.
//
// Edges are numbered 1..numEdges (slot 0 is never a real edge). A polygon's loop
// lists signed edge numbers: +e walks edge e from v[0] to v[1], -e from v[1] to
// v[0]. Loops run counter-clockwise seen from the side the normal points to, and
// in a closed shape every edge is used by two loops, once with each sign.
#pragma once

#include "kalib/bv/Bounds.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"

const int TRM_MAX_VERTS = 32;
const int TRM_MAX_EDGES = 32;
const int TRM_MAX_POLYS = 16;
const int TRM_MAX_POLYEDGES = 16;

// Below this dot product of its two face normals an edge counts as sharp.
const float TRM_SHARP_EDGE_DOT = -0.7f;

enum trmShape_t {
	TRMS_INVALID,
	TRMS_BOX,
	TRMS_OCTAHEDRON,
	TRMS_DODECAHEDRON,
	TRMS_CYLINDER,
	TRMS_CONE,
	TRMS_BONE,
	TRMS_POLYGON,
	TRMS_POLYGONVOLUME,
	TRMS_CUSTOM
};

struct trmEdge_s {
	int v[2];       // from v[0] to v[1]
	kaVec3 normal;  // made by GenerateEdgeNormals, or by SetupPolygon for polygons
};

struct trmPoly_s {
	kaVec3 normal;  // unit, out of a closed shape
	float dist;     // normal . p for every point of the polygon
	kaBounds bounds;
	int numEdges;
	int edges[TRM_MAX_POLYEDGES];
};

class kaTraceModel {
public:
	trmShape_t type;
	int numVerts;
	kaVec3 verts[TRM_MAX_VERTS];
	int numEdges;
	trmEdge_s edges[TRM_MAX_EDGES + 1];
	int numPolys;
	trmPoly_s polys[TRM_MAX_POLYS];
	// The centre of the bounds for the solid shapes, the mean of the points for a
	// polygon, the origin for a bone.
	kaVec3 offset;
	kaBounds bounds;
	bool isConvex;

	// TRMS_INVALID, empty, zero bounds; the unused slots are zero too.
	kaTraceModel();

	// The set-ups overwrite the model. Box, octahedron, dodecahedron and bone keep
	// their topology when the model already has that shape.
	void SetupBox(const kaBounds &boxBounds);
	void SetupBox(const float size);
	void SetupOctahedron(const kaBounds &octBounds);
	void SetupOctahedron(const float size);
	void SetupDodecahedron(const kaBounds &dodBounds);
	void SetupDodecahedron(const float size);
	// 3 to 10 sides; more print warnings and give 10.
	void SetupCylinder(const kaBounds &cylBounds, const int numSides);
	void SetupCylinder(const float height, const float width, const int numSides);
	// 3 to 15 sides, the apex at x = y = 0 on the top of the bounds.
	void SetupCone(const kaBounds &coneBounds, const int numSides);
	void SetupCone(const float height, const float width, const int numSides);
	// Along z, its triangular cross-section in the z = 0 plane.
	void SetupBone(const float length, const float width);
	// 3 to 10 points; more print a warning and keep the first 10, fewer print a
	// warning and leave an empty invalid model.
	void SetupPolygon(const kaVec3 *points, const int count);
	void SetupPolygon(const kaWinding &w);
	// trm = the slab of this polygon model extruded thickness behind it.
	void VolumeFromPolygon(kaTraceModel &trm, float thickness) const;

	void InitBox();
	void InitOctahedron();
	void InitDodecahedron();
	void InitBone();
	// Normals of every edge from its two faces; returns the number of sharp edges.
	int GenerateEdgeNormals();

	void Translate(const kaVec3 &translation);
	// Vertices and normals turned by the rows of rotation; the offset stays.
	void Rotate(const kaMat3 &rotation);
	// Pulls faces in by m (polygons: edges shortened by m at both ends).
	void Shrink(const float m);
	// Type, counts, bounds and offset; the vertices too for shapes that are not
	// determined by their bounds.
	bool Compare(const kaTraceModel &trm) const;
	bool operator==(const kaTraceModel &trm) const { return Compare(trm); }
	bool operator!=(const kaTraceModel &trm) const { return !Compare(trm); }

	// 0 for a polygon number out of range.
	float GetPolygonArea(int polyNum) const;
	// silEdges must hold TRM_MAX_EDGES entries; the results are signed edge numbers.
	int GetOrderedSilhouetteEdges(const int *edgeFlags, int *silEdges) const;
	int GetProjectionSilhouetteEdges(const kaVec3 &projectionOrigin, int *silEdges) const;
	int GetParallelProjectionSilhouetteEdges(const kaVec3 &projectionDir, int *silEdges) const;
	// A polygon gives the properties of its 1-unit slab; a model without volume
	// gives mass 1, the origin and the identity.
	void GetMassProperties(const float density, float &mass, kaVec3 &centerOfMass, kaMat3 &inertiaTensor) const;

private:
	struct projectionIntegrals_s {
		float P1, Pa, Pb, Paa, Pab, Pbb, Paaa, Paab, Pabb, Pbbb;
	};
	struct polygonIntegrals_s {
		float Fa, Fb, Fc, Faa, Fbb, Fcc, Faaa, Fbbb, Fccc, Faab, Fbbc, Fcca;
	};
	struct volumeIntegrals_s {
		float T0;
		kaVec3 T1, T2, TP;
	};

	// The vertex an edge of a loop starts or ends at.
	int StartVertex(int edgeNum) const { return edges[edgeNum < 0 ? -edgeNum : edgeNum].v[edgeNum < 0 ? 1 : 0]; }
	int EndVertex(int edgeNum) const { return edges[edgeNum < 0 ? -edgeNum : edgeNum].v[edgeNum < 0 ? 0 : 1]; }
	// Plane and bounds of every polygon from its first two loop entries and its vertices.
	void SetupPolygonPlanes();

	void ProjectionIntegrals(int polyNum, int a, int b, projectionIntegrals_s &integrals) const;
	void PolygonIntegrals(int polyNum, int a, int b, int c, polygonIntegrals_s &integrals) const;
	void VolumeIntegrals(volumeIntegrals_s &integrals) const;
};
