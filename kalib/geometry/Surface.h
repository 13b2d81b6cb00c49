// kaSurface: an indexed triangle mesh of render vertices that keeps its edge
// topology: a table of undirected edges with the triangle on either side, and for
// every triangle corner the signed number of the edge that starts there. On that
// topology it splits and clips by planes (a cut edge gets one new vertex, shared by
// every triangle on the edge and by both pieces), answers connectivity, closure and
// convexity, and tests rays and segments.
//
// The bezier patch and swept-spline surfaces fill verts and indexes themselves and
// then call GenerateEdgeIndexes; whoever changes indexes must do the same before
// anything reads the edge data.
#pragma once

#include "kalib/containers/List.h"
#include "kalib/geometry/DrawVert.h"
#include "kalib/math/Plane.h"

// One undirected edge. tris[0] is the position in indexes of the first index of the
// triangle that walks the edge from verts[0] to verts[1], tris[1] that of the
// triangle walking it back; -1 where there is none.
struct surfaceEdge_s {
	int verts[2];  // the smaller vertex number first
	int tris[2];
};

class kaSurface {
public:
	// Copies (construction and assignment) are deep: every list gets its own array.
	kaSurface() = default;

	// Pieces in front of and behind the plane, new surfaces the caller deletes; both
	// pointers are set to null first. Returns SIDE_FRONT or SIDE_BACK when the
	// surface goes whole to one side (a surface lying in the plane goes to the side
	// its first triangle faces), else SIDE_CROSS; never SIDE_ON. Only for SIDE_CROSS
	// are the on-plane arrays (each may be null) filled: positions in the piece's
	// indexes of triangle sides that lie in the plane, ended by -1, at most
	// indexes.Num() + 1 entries.
	int Split(const kaPlane &plane, float epsilon, kaSurface **front, kaSurface **back,
		int *frontOnPlaneEdges = nullptr, int *backOnPlaneEdges = nullptr) const;
	// Keeps the part in front of the plane; with keepOn also the triangles in the
	// plane that face along it. False when nothing is kept.
	bool ClipInPlace(const kaPlane &plane, float epsilon, bool keepOn);

	// Rebuilds edges and edgeIndexes from indexes. No two triangles may walk an edge
	// the same way (at most two triangles per edge).
	void GenerateEdgeIndexes();

	// Exactly one island of triangles joined across edges (false without triangles).
	bool IsConnected() const;
	// Every edge has a triangle on both sides.
	bool IsClosed() const;
	// Closed, and no vertex lies more than epsilon in front of any triangle's plane.
	bool IsPolytope(float epsilon) const;
	// The nearest distance of a surface wholly on one side (negative behind), 0 for a
	// crossing surface, kaMath::INFINITY for an empty one.
	float PlaneDistance(const kaPlane &plane) const;
	int PlaneSide(const kaPlane &plane, float epsilon) const;
	// Whether the segment meets a triangle, from either side.
	bool LineIntersection(const kaVec3 &start, const kaVec3 &end, bool backFaceCull) const;
	// The hit nearest to start by absolute fraction of dir, also behind the start;
	// scale is kaMath::INFINITY when nothing is hit. Degenerate triangles are no hits.
	bool RayIntersection(const kaVec3 &start, const kaVec3 &dir, float &scale, bool backFaceCull) const;
	// +e when the edge runs from first to second, -e when backwards, 0 when absent.
	int FindEdge(int first, int second) const;

	kaList<kaDrawVert> verts;
	kaList<int> indexes;        // three per triangle
	kaList<surfaceEdge_s> edges;  // edges[0] is a dummy, so edge numbers can carry a sign
	kaList<int> edgeIndexes;    // one signed edge number per entry of indexes

protected:
	// Empties all four lists and frees their arrays.
	void FreeAll();
};
