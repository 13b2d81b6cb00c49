/*
 * Turns a grid of quadratic bezier control points into a triangle mesh, either with a fixed number
 * of steps per patch or by splitting curves until error and length limits are met. Both routes can
 * derive normals from the control grid first, because new vertices interpolate them, and both end
 * by building indexes. The vertices sit in one array with two layouts: packed, with a row stride
 * of width, or expanded, with a stride of maxWidth that leaves room for insertions. Splitting and
 * removal work on the expanded layout, grid normals and indexes on the packed one, which fixes the
 * order of the steps.
 */
#include "kalib/geometry/Surface_Patch.h"

#include <cassert>
#include <cstring>

#include "kalib/Lib.h"
#include "kalib/services/Common.h"

namespace {

// Clears the whole vertex, so members that the interpolation does not write hold zero instead of
// leftovers.
kaDrawVert ZeroVert() {
	kaDrawVert v;
	memset(&v, 0, sizeof(v));
	return v;
}

// At least one step per patch, and no more than keep the sampled grid within the
// tessellation limit.
int ClampSubdivisions(int requested, int patches) {
	// A run of patches yields patches * steps + 1 samples because neighbours share a border, hence
	// the - 1 before dividing.
	int limit = patches > 0 ? (kaSurface_Patch::MAX_TESSELLATED_SIZE - 1) / patches : requested;
	if (limit < 1) {
		limit = 1;
	}
	if (requested < 1) {
		return 1;
	}
	return requested > limit ? limit : requested;
}

// One coordinate of the quadratic bezier (a, b, c) at t.
inline float QuadraticPoint(float a, float b, float c, float t) {
	// The bezier multiplied out in powers of t. For a = 0, b = 2, c = 0 at t = 0.5, qa is -4 and
	// qb is 4, giving -1 + 2 + 0 = 1, half the height of the middle control point.
	const float qa = a - 2.0f * b + c;
	const float qb = 2.0f * b - 2.0f * a;
	return qa * t * t + qb * t + a;
}

// The interpolated floats of a vertex: xyz, st, normal.
const int NUM_CURVE_FLOATS = 8;

// The order of the floats must match the one in which SampleSinglePatchPoint writes them back.
void CurveFloats(const kaDrawVert &v, float out[NUM_CURVE_FLOATS]) {
	out[0] = v.xyz.x;
	out[1] = v.xyz.y;
	out[2] = v.xyz.z;
	out[3] = v.st.x;
	out[4] = v.st.y;
	out[5] = v.normal.x;
	out[6] = v.normal.y;
	out[7] = v.normal.z;
}

}  // namespace

kaSurface_Patch::kaSurface_Patch(int maxPatchWidth, int maxPatchHeight)
	: width(0), height(0), maxWidth(maxPatchWidth), maxHeight(maxPatchHeight), expanded(false) {
	verts.SetNum(maxWidth * maxHeight, true);
}

void kaSurface_Patch::SetSize(int patchWidth, int patchHeight) {
	if (patchWidth < 1 || patchWidth > maxWidth) {
		kaLib::common->FatalError("kaSurface_Patch::SetSize: invalid patchWidth");
	}
	if (patchHeight < 1 || patchHeight > maxHeight) {
		kaLib::common->FatalError("kaSurface_Patch::SetSize: invalid patchHeight");
	}
	width = patchWidth;
	height = patchHeight;
	// Only the count changes. Vertices are not rearranged for a new row stride, so set the size
	// before filling the grid.
	verts.SetNum(width * height, false);
}

void kaSurface_Patch::Expand() {
	if (expanded) {
		kaLib::common->FatalError("kaSurface_Patch::Expand: patch alread expanded");
	}
	expanded = true;
	verts.SetNum(maxWidth * maxHeight, false);
	// With equal strides both layouts coincide and nothing moves. For width 3 and maxWidth 5, row
	// 1 goes from positions 3..5 to 5..7.
	if (width != maxWidth) {
		// last to first, so nothing is overwritten before it moves
		for (int j = height - 1; j >= 0; j--) {
			for (int i = width - 1; i >= 0; i--) {
				verts[j * maxWidth + i] = verts[j * width + i];
			}
		}
	}
}

void kaSurface_Patch::Collapse() {
	if (!expanded) {
		kaLib::common->FatalError("kaSurface_Patch::Collapse: patch not expanded");
	}
	expanded = false;
	if (width != maxWidth) {
		// Targets never lie behind their sources here, so the copy runs first to last, the reverse
		// of Expand.
		for (int j = 0; j < height; j++) {
			for (int i = 0; i < width; i++) {
				verts[j * width + i] = verts[j * maxWidth + i];
			}
		}
	}
	verts.SetNum(width * height, false);
}

void kaSurface_Patch::ResizeExpanded(int newHeight, int newWidth) {
	assert(expanded);
	// the storage only grows, one dimension at a time
	assert(newHeight >= maxHeight && newWidth >= maxWidth);
	if (maxHeight >= newHeight && maxWidth >= newWidth) {
		return;
	}
	if (newHeight * newWidth > maxHeight * maxWidth) {
		verts.SetNum(newHeight * newWidth, true);
	}
	// Moves entire rows of the old stride, used or not, to the new one. It runs last to first
	// because targets lie at or after their sources, and maxWidth must keep its old value until
	// the loops are done.
	for (int j = maxHeight - 1; j >= 0; j--) {
		for (int i = maxWidth - 1; i >= 0; i--) {
			verts[j * newWidth + i] = verts[j * maxWidth + i];
		}
	}
	maxHeight = newHeight;
	maxWidth = newWidth;
}

void kaSurface_Patch::LerpVert(const kaDrawVert &a, const kaDrawVert &b, kaDrawVert &out) const {
	out.xyz = (a.xyz + b.xyz) * 0.5f;
	out.st = (a.st + b.st) * 0.5f;
	// The averaged normal is not unit length in general; NormalizeNormals repairs that at the end
	// of a subdivision.
	out.normal = (a.normal + b.normal) * 0.5f;
}

void kaSurface_Patch::ProjectPointOntoVector(const kaVec3 &point, const kaVec3 &vStart, const kaVec3 &vEnd,
	kaVec3 &vProj) const {
	kaVec3 dir = vEnd - vStart;
	dir.Normalize();
	// The product of two vectors is their dot product. The result is on the infinite line and may
	// fall outside the segment.
	vProj = vStart + ((point - vStart) * dir) * dir;
}

void kaSurface_Patch::PutOnCurve() {
	assert(expanded);
	kaDrawVert prev, next;
	// the curve point at t = 0.5 of (b, v, a) is the midpoint of the midpoints of
	// (v, a) and (v, b); the last row of an even-sized grid has no row after it
	for (int i = 0; i < width; i++) {
		// Odd positions hold middle control points, while even ones are already on the curve.
		// Neighbours 0 and 0 around a middle of 2 give prev = next = 1 and so 1. This relies on
		// that alternation, so it has to run before RemoveLinearColumnsRows shifts positions.
		for (int j = 1; j + 1 < height; j += 2) {
			LerpVert(At(i, j), At(i, j + 1), prev);
			LerpVert(At(i, j), At(i, j - 1), next);
			LerpVert(prev, next, At(i, j));
		}
	}
	for (int j = 0; j < height; j++) {
		for (int i = 1; i + 1 < width; i += 2) {
			LerpVert(At(i, j), At(i + 1, j), prev);
			LerpVert(At(i, j), At(i - 1, j), next);
			LerpVert(prev, next, At(i, j));
		}
	}
}

void kaSurface_Patch::RemoveLinearColumnsRows() {
	assert(expanded);
	// Compared with squared distances: a column or row goes only if all its points are within 0.2
	// units of the line through their two neighbours. The outermost ones are never candidates.
	const float limit = 0.2f * 0.2f;
	kaVec3 proj;
	for (int c = 1; c < width - 1;) {
		float maxDist = 0.0f;
		for (int r = 0; r < height; r++) {
			ProjectPointOntoVector(At(c, r).xyz, At(c - 1, r).xyz, At(c + 1, r).xyz, proj);
			const float dist = (At(c, r).xyz - proj).LengthSqr();
			if (dist > maxDist) {
				maxDist = dist;
			}
		}
		if (maxDist < limit) {
			width--;
			for (int r = 0; r < height; r++) {
				for (int i = c; i < width; i++) {
					At(i, r) = At(i + 1, r);
				}
			}
			// c stays put, since the next column has moved into this place and must be tested
			// against the same left neighbour.
			continue;
		}
		c++;
	}
	for (int r = 1; r < height - 1;) {
		float maxDist = 0.0f;
		for (int c = 0; c < width; c++) {
			ProjectPointOntoVector(At(c, r).xyz, At(c, r - 1).xyz, At(c, r + 1).xyz, proj);
			const float dist = (At(c, r).xyz - proj).LengthSqr();
			if (dist > maxDist) {
				maxDist = dist;
			}
		}
		if (maxDist < limit) {
			height--;
			for (int j = r; j < height; j++) {
				for (int c = 0; c < width; c++) {
					At(c, j) = At(c, j + 1);
				}
			}
			continue;
		}
		r++;
	}
}

void kaSurface_Patch::GenerateNormals() {
	assert(!expanded);
	if (width < 1 || height < 1) {
		return;
	}
	const int lastCol = width - 1;
	const int lastRow = height - 1;
	const kaVec3 origin = At(0, 0).xyz;

	// a flat grid gets the normal of its plane everywhere
	kaVec3 extent[3];
	extent[0] = At(lastCol, 0).xyz - origin;
	extent[1] = At(lastCol, lastRow).xyz - origin;
	extent[2] = At(0, lastRow).xyz - origin;
	// Corners may coincide or line up, so other pairs of diagonals and sides are tried. Each pair
	// gives column direction cross row direction, the same orientation as the summed normals
	// below.
	kaVec3 norm = extent[0].Cross(extent[1]);
	if (norm == vec3_origin) {
		norm = extent[0].Cross(extent[2]);
		if (norm == vec3_origin) {
			norm = extent[1].Cross(extent[2]);
		}
	}
	if (norm.Normalize() != 0.0f) {
		const float offset = origin * norm;
		int i;
		for (i = 0; i < width * height; i++) {
			// Points up to 0.1 units off the plane still count as flat.
			if (kaMath::Fabs(verts[i].xyz * norm - offset) > 0.1f) {
				break;
			}
		}
		if (i == width * height) {
			for (i = 0; i < width * height; i++) {
				verts[i].normal = norm;
			}
			return;
		}
	}

	// a grid that closes on itself takes its neighbours across the seam
	bool wrapWidth = true;
	for (int j = 0; j < height && wrapWidth; j++) {
		wrapWidth = (At(0, j).xyz - At(lastCol, j).xyz).LengthSqr() <= 1.0f;
	}
	bool wrapHeight = true;
	for (int i = 0; i < width && wrapHeight; i++) {
		wrapHeight = (At(i, 0).xyz - At(i, lastRow).xyz).LengthSqr() <= 1.0f;
	}

	static const int neighbors[8][2] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 1, -1 }, { 0, -1 }, { -1, -1 }, { -1, 0 }, { -1, 1 } };
	for (int i = 0; i < width; i++) {
		for (int j = 0; j < height; j++) {
			const kaVec3 base = At(i, j).xyz;
			kaVec3 around[8];
			bool good[8];
			for (int k = 0; k < 8; k++) {
				good[k] = false;
				// Coincident points give no direction, so the search goes up to three steps
				// outward and takes the first distinct point.
				for (int dist = 1; dist <= 3; dist++) {
					int x = i + neighbors[k][0] * dist;
					int y = j + neighbors[k][1] * dist;
					if (wrapWidth) {
						if (x < 0) {
							// First and last column are the same place, so the step skips one of
							// them: with width 5, x = -1 becomes 3 and x = 5 becomes 1.
							x += lastCol;
						} else if (x >= width) {
							x -= lastCol;
						}
					}
					if (wrapHeight) {
						if (y < 0) {
							y += lastRow;
						} else if (y >= height) {
							y -= lastRow;
						}
					}
					if (x < 0 || x >= width || y < 0 || y >= height) {
						break;
					}
					kaVec3 temp = At(x, y).xyz - base;
					if (temp.Normalize() == 0.0f) {
						continue;
					}
					good[k] = true;
					around[k] = temp;
					break;
				}
			}
			kaVec3 sum = vec3_origin;
			for (int k = 0; k < 8; k++) {
				// A normal needs two adjacent directions of the ring of eight; & 7 pairs the last
				// with the first. At an open border the outside directions are simply absent.
				if (!good[k] || !good[(k + 1) & 7]) {
					continue;
				}
				kaVec3 normal = around[(k + 1) & 7].Cross(around[k]);
				if (normal.Normalize() == 0.0f) {
					continue;
				}
				sum += normal;
			}
			sum.Normalize();
			At(i, j).normal = sum;
		}
	}
}

void kaSurface_Patch::GenerateIndexes() {
	const int cells = (width >= 2 && height >= 2) ? (width - 1) * (height - 1) : 0;
	indexes.SetNum(cells * 6, false);
	int *index = indexes.Ptr();
	int n = 0;
	for (int i = 0; i < width - 1 && cells; i++) {
		for (int j = 0; j < height - 1; j++) {
			// The stride is width, so the grid must be packed. With width 3 the first cell gives
			// 0, 4, 1 and 0, 3, 4: the diagonal is walked once each way, as GenerateEdgeIndexes
			// requires.
			const int v = j * width + i;
			index[n++] = v;
			index[n++] = v + width + 1;
			index[n++] = v + 1;
			index[n++] = v;
			index[n++] = v + width;
			index[n++] = v + width + 1;
		}
	}
	GenerateEdgeIndexes();
}

void kaSurface_Patch::SampleSinglePatchPoint(const kaDrawVert ctrl[3][3], float u, float v, kaDrawVert *out) const {
	float vCtrl[3][NUM_CURVE_FLOATS];
	float row[3][NUM_CURVE_FLOATS];
	for (int l = 0; l < 3; l++) {
		// ctrl is indexed by column, then row. Each row is reduced along u to one point, and those
		// three points form the curve evaluated at v.
		CurveFloats(ctrl[0][l], row[0]);
		CurveFloats(ctrl[1][l], row[1]);
		CurveFloats(ctrl[2][l], row[2]);
		for (int k = 0; k < NUM_CURVE_FLOATS; k++) {
			vCtrl[l][k] = QuadraticPoint(row[0][k], row[1][k], row[2][k], u);
		}
	}
	float result[NUM_CURVE_FLOATS];
	for (int k = 0; k < NUM_CURVE_FLOATS; k++) {
		result[k] = QuadraticPoint(vCtrl[0][k], vCtrl[1][k], vCtrl[2][k], v);
	}
	out->xyz.Set(result[0], result[1], result[2]);
	out->st.Set(result[3], result[4]);
	out->normal.Set(result[5], result[6], result[7]);
}

void kaSurface_Patch::SampleSinglePatch(const kaDrawVert ctrl[3][3], int baseCol, int baseRow, int stride, int horzSub,
	int vertSub, kaDrawVert *outVerts) const {
	if (horzSub < 0 || vertSub < 0) {
		return;
	}
	// Both ends are included, so adjoining patches write their common border twice, from the same
	// control points.
	for (int i = 0; i <= horzSub; i++) {
		for (int j = 0; j <= vertSub; j++) {
			const float u = float(i) / float(horzSub);
			const float v = float(j) / float(vertSub);
			SampleSinglePatchPoint(ctrl, u, v, &outVerts[(baseRow + j) * stride + baseCol + i]);
		}
	}
}

void kaSurface_Patch::NormalizeNormals() {
	for (int i = 0; i < verts.Num(); i++) {
		verts[i].normal.Normalize();
	}
}

void kaSurface_Patch::SubdivideExplicit(int horzSubdivisions, int vertSubdivisions, bool genNormals, bool removeLinear) {
	assert(!expanded);
	const int patchesAcross = (width - 1) / 2;
	const int patchesDown = (height - 1) / 2;

	if (genNormals) {
		GenerateNormals();
	}
	if (patchesAcross < 1 || patchesDown < 1) {
		// nothing to sample: the grid is its own tessellation
		maxWidth = width;
		maxHeight = height;
	} else {
		const int horz = ClampSubdivisions(horzSubdivisions, patchesAcross);
		const int vert = ClampSubdivisions(vertSubdivisions, patchesDown);
		if (horz != horzSubdivisions || vert != vertSubdivisions) {
			kaLib::common->Printf("WARNING: kaSurface_Patch::SubdivideExplicit: %d x %d subdivisions of %d x %d patches "
				"changed to %d x %d\n", horzSubdivisions, vertSubdivisions, patchesAcross, patchesDown, horz, vert);
		}
		// A 5 x 3 control grid has 2 x 1 patches; with 4 steps across it becomes 9 columns, and
		// the patch starting at control column 2 writes from column 4 on.
		const int outWidth = patchesAcross * horz + 1;
		const int outHeight = patchesDown * vert + 1;
		kaList<kaDrawVert> sampled;
		sampled.SetNum(outWidth * outHeight, true);
		const kaDrawVert zero = ZeroVert();
		for (int i = 0; i < sampled.Num(); i++) {
			sampled[i] = zero;
		}
		kaDrawVert ctrl[3][3];
		for (int i = 0; i + 2 < width; i += 2) {
			for (int j = 0; j + 2 < height; j += 2) {
				for (int k = 0; k < 3; k++) {
					for (int l = 0; l < 3; l++) {
						ctrl[k][l] = At(i + k, j + l);
					}
				}
				SampleSinglePatch(ctrl, (i / 2) * horz, (j / 2) * vert, outWidth, horz, vert, sampled.Ptr());
			}
		}
		verts.Swap(sampled);
		expanded = false;
		// The maximum shrinks to the actual size to match the new array, so the Expand below moves
		// nothing.
		width = maxWidth = outWidth;
		height = maxHeight = outHeight;
	}

	if (removeLinear) {
		Expand();
		RemoveLinearColumnsRows();
		Collapse();
	}
	if (genNormals) {
		NormalizeNormals();
	}
	GenerateIndexes();
}

bool kaSurface_Patch::PairNeedsSplit(const kaVec3 &prev, const kaVec3 &mid, const kaVec3 &next, float maxError,
	float maxLength) const {
	// A maxLength of zero or less turns the length test off.
	if (maxLength > 0.0f) {
		const float maxLengthSqr = maxLength * maxLength;
		if ((mid - prev).LengthSqr() > maxLengthSqr || (next - mid).LengthSqr() > maxLengthSqr) {
			return true;
		}
	}
	// the middle control point's offset from the curve point at t = 0.5
	const kaVec3 delta = mid - (mid * 2.0f + prev + next) * 0.25f;
	return delta.LengthSqr() > maxError * maxError;
}

void kaSurface_Patch::SplitCurve(const kaDrawVert &p, const kaDrawVert &m, const kaDrawVert &n, kaDrawVert &first,
	kaDrawVert &middle, kaDrawVert &last) const {
	// The outputs are cleared before the inputs are read, so they must not be the same vertices.
	// The halves are p, first, middle and middle, last, n; 0, 4, 0 gives 2, 2, 2 in between.
	first = ZeroVert();
	middle = ZeroVert();
	last = ZeroVert();
	LerpVert(p, m, first);
	LerpVert(m, n, last);
	LerpVert(first, last, middle);
}

void kaSurface_Patch::SubdividePairs(bool columns, float maxError, float maxLength) {
	// the count of columns (or rows) that splits change, and the count across them
	int &count = columns ? width : height;
	const int across = columns ? height : width;
	auto vert = [this, columns](int along, int other) -> kaDrawVert & {
		return columns ? At(along, other) : At(other, along);
	};
	for (int i = 0; i + 2 < count;) {
		bool split = false;
		// One curve that needs a split splits the pair in all rows (or columns), which keeps the
		// grid rectangular.
		for (int j = 0; j < across && !split; j++) {
			split = PairNeedsSplit(vert(i, j).xyz, vert(i + 1, j).xyz, vert(i + 2, j).xyz, maxError, maxLength);
		}
		if (!split) {
			i += 2;
			continue;
		}
		if (count + 2 > MAX_TESSELLATED_SIZE) {
			kaLib::common->Printf("WARNING: kaSurface_Patch::Subdivide: stopped at %d %s\n", count, columns ? "columns" : "rows");
			return;
		}
		count += 2;
		// Growing may replace the array, so it comes before any vertex reference is taken. Four
		// extra slots exceed the two a split adds.
		if (columns && width >= maxWidth) {
			ResizeExpanded(maxHeight, maxWidth + 4);
		} else if (!columns && height >= maxHeight) {
			ResizeExpanded(maxHeight + 4, maxWidth);
		}
		for (int j = 0; j < across; j++) {
			// Copies, because the places of m and n are overwritten. With count raised from 3 to 5
			// and i = 0, the old end moves from 2 to 4 and the split fills 1 to 3. i is not
			// advanced, so the first half is tested again.
			const kaDrawVert p = vert(i, j), m = vert(i + 1, j), n = vert(i + 2, j);
			for (int k = count - 1; k > i + 3; k--) {
				vert(k, j) = vert(k - 2, j);
			}
			SplitCurve(p, m, n, vert(i + 1, j), vert(i + 2, j), vert(i + 3, j));
		}
	}
}

void kaSurface_Patch::Subdivide(float maxHorizontalError, float maxVerticalError, float maxLength, bool genNormals) {
	assert(!expanded);
	if (genNormals) {
		GenerateNormals();
	}
	Expand();
	SubdividePairs(true, maxHorizontalError, maxLength);
	// Runs over the columns the first pass added, too. The points are still control points here,
	// which is why PutOnCurve waits until both passes are done.
	SubdividePairs(false, maxVerticalError, maxLength);
	PutOnCurve();
	RemoveLinearColumnsRows();
	Collapse();
	if (genNormals) {
		NormalizeNormals();
	}
	GenerateIndexes();
}
