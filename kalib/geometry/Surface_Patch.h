// kaSurface_Patch: a triangle surface whose vertex list first holds a grid of
// control points of quadratic bezier patches. Every 3 x 3 block of control points
// is one patch (patch (p, q) uses columns 2p to 2p + 2 and rows 2q to 2q + 2), and
// neighbouring patches share their border column or row; proper grids have odd
// sizes. Tessellation replaces the grid by a regular sampling (SubdivideExplicit)
// or inserts columns and rows until the curve error and the edge lengths stay
// within limits (Subdivide), then builds two triangles per grid cell.
//
// The vertex at column i, row j is verts[j * width + i] in the collapsed layout and
// verts[j * maxWidth + i] in the expanded one, whose spare columns and rows give
// the adaptive tessellation room to grow. A patch is collapsed except inside the
// tessellation. Only xyz, st and normal are interpolated.
#pragma once

#include "kalib/geometry/Surface.h"

class kaSurface_Patch : public kaSurface {
public:
	// Tessellation stops adding columns or rows beyond this many, so that one
	// malformed patch cannot exhaust memory; it prints a warning when it does.
	static constexpr int MAX_TESSELLATED_SIZE = 257;

	kaSurface_Patch() : width(0), height(0), maxWidth(0), maxHeight(0), expanded(false) {}
	// An empty grid with room for maxPatchWidth x maxPatchHeight control points.
	kaSurface_Patch(int maxPatchWidth, int maxPatchHeight);

	// The size of the control grid, within the maxima (else a fatal error).
	void SetSize(int patchWidth, int patchHeight);

	// Samples every patch with the given steps. Step counts are taken as at least 1
	// and lowered, with a warning, where the result would exceed
	// MAX_TESSELLATED_SIZE; a grid with no whole patch across or down is kept as
	// it is.
	void SubdivideExplicit(int horzSubdivisions, int vertSubdivisions, bool genNormals, bool removeLinear = false);
	// Splits column and row pairs until no middle control point deviates more than
	// the error limit from its curve's chord and, when maxLength > 0, no segment is
	// longer than maxLength.
	void Subdivide(float maxHorizontalError, float maxVerticalError, float maxLength, bool genNormals = false);

	// Layout changes; misuse is a fatal error.
	void Expand();
	void Collapse();
	// Grows the expanded storage, keeping every vertex at its column and row.
	void ResizeExpanded(int newHeight, int newWidth);
	// Moves the odd columns and rows onto the curve (expanded layout).
	void PutOnCurve();
	// Drops interior columns and rows that lie on straight lines (expanded layout).
	void RemoveLinearColumnsRows();
	// Vertex normals of the grid (collapsed layout): one normal for a flat grid,
	// otherwise from the neighbours, across the seam of a grid that closes on itself.
	void GenerateNormals();
	// Two triangles per grid cell, then the edge table.
	void GenerateIndexes();

	// The midpoint of xyz, st and normal; the other fields of out are untouched.
	void LerpVert(const kaDrawVert &a, const kaDrawVert &b, kaDrawVert &out) const;
	// The projection of point onto the line through vStart and vEnd.
	void ProjectPointOntoVector(const kaVec3 &point, const kaVec3 &vStart, const kaVec3 &vEnd, kaVec3 &vProj) const;
	// The point at (u, v) of the patch ctrl[column offset][row offset].
	void SampleSinglePatchPoint(const kaDrawVert ctrl[3][3], float u, float v, kaDrawVert *out) const;
	// Samples the patch at horzSub + 1 by vertSub + 1 points into
	// outVerts[(baseRow + j) * stride + baseCol + i].
	void SampleSinglePatch(const kaDrawVert ctrl[3][3], int baseCol, int baseRow, int stride, int horzSub, int vertSub,
		kaDrawVert *outVerts) const;

	int width;      // columns in use
	int height;     // rows in use
	int maxWidth;   // columns of the expanded storage
	int maxHeight;  // rows of the expanded storage
	bool expanded;

private:
	kaDrawVert &At(int column, int row) { return verts[row * (expanded ? maxWidth : width) + column]; }
	// An adaptive pass: splits column pairs (horizontal) or row pairs until each
	// meets the limits.
	void SubdividePairs(bool columns, float maxError, float maxLength);
	bool PairNeedsSplit(const kaVec3 &prev, const kaVec3 &mid, const kaVec3 &next, float maxError, float maxLength) const;
	// The three vertices that split the curve (p, m, n) in two halves: (p, m) and
	// (m, n) at their midpoints and the curve point between those.
	void SplitCurve(const kaDrawVert &p, const kaDrawVert &m, const kaDrawVert &n, kaDrawVert &first,
		kaDrawVert &middle, kaDrawVert &last) const;
	void NormalizeNormals();
};
