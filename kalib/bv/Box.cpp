/*
 * Grows, tests, clips and outlines oriented boxes by way of intervals: along a direction, a box
 * reaches a half width to either side of its centre's dot product. The growing methods gather
 * candidate frames, compare their volumes and rebuild centre, extents and axis from the winner,
 * while the tests compare half widths with distances and change nothing. The outline methods take
 * their corners from ToPoints and their loop from boxPlaneBitsSilVerts, so corner order and table
 * must change together. The arithmetic expects the rows of axis to be orthonormal, and no method
 * here repairs a stored axis.
 */
#include "kalib/bv/Box.h"

#include <cmath>

const kaBox box_zero(vec3_origin, vec3_origin, mat3_identity);

// A mask with both bits of one axis, such as 3 or 12, would put the viewer beyond two opposite
// faces at once, so its row has count 0, as does row 0 for a viewer inside. Three visible faces
// hide their shared corner and its opposite from the outline: mask 21 is the three negative faces,
// which meet in corner 0, and its row lists 1, 2, 3, 7, 4, 5 without 0 and 6.
const int boxPlaneBitsSilVerts[64][7] = {
	{ 0, 0, 0, 0, 0, 0, 0 },	// 000000 = 0
	{ 4, 7, 4, 0, 3, 0, 0 },	// 000001 = 1
	{ 4, 5, 6, 2, 1, 0, 0 },	// 000010 = 2
	{ 0, 0, 0, 0, 0, 0, 0 },	// 000011 = 3
	{ 4, 4, 5, 1, 0, 0, 0 },	// 000100 = 4
	{ 6, 3, 7, 4, 5, 1, 0 },	// 000101 = 5
	{ 6, 4, 5, 6, 2, 1, 0 },	// 000110 = 6
	{ 0, 0, 0, 0, 0, 0, 0 },	// 000111 = 7
	{ 4, 6, 7, 3, 2, 0, 0 },	// 001000 = 8
	{ 6, 6, 7, 4, 0, 3, 2 },	// 001001 = 9
	{ 6, 5, 6, 7, 3, 2, 1 },	// 001010 = 10
	{ 0, 0, 0, 0, 0, 0, 0 },	// 001011 = 11
	{ 0, 0, 0, 0, 0, 0, 0 },	// 001100 = 12
	{ 0, 0, 0, 0, 0, 0, 0 },	// 001101 = 13
	{ 0, 0, 0, 0, 0, 0, 0 },	// 001110 = 14
	{ 0, 0, 0, 0, 0, 0, 0 },	// 001111 = 15
	{ 4, 0, 1, 2, 3, 0, 0 },	// 010000 = 16
	{ 6, 0, 1, 2, 3, 7, 4 },	// 010001 = 17
	{ 6, 3, 2, 6, 5, 1, 0 },	// 010010 = 18
	{ 0, 0, 0, 0, 0, 0, 0 },	// 010011 = 19
	{ 6, 1, 2, 3, 0, 4, 5 },	// 010100 = 20
	{ 6, 1, 2, 3, 7, 4, 5 },	// 010101 = 21
	{ 6, 2, 3, 0, 4, 5, 6 },	// 010110 = 22
	{ 0, 0, 0, 0, 0, 0, 0 },	// 010111 = 23
	{ 6, 0, 1, 2, 6, 7, 3 },	// 011000 = 24
	{ 6, 0, 1, 2, 6, 7, 4 },	// 011001 = 25
	{ 6, 0, 1, 5, 6, 7, 3 },	// 011010 = 26
	{ 0, 0, 0, 0, 0, 0, 0 },	// 011011 = 27
	{ 0, 0, 0, 0, 0, 0, 0 },	// 011100 = 28
	{ 0, 0, 0, 0, 0, 0, 0 },	// 011101 = 29
	{ 0, 0, 0, 0, 0, 0, 0 },	// 011110 = 30
	{ 0, 0, 0, 0, 0, 0, 0 },	// 011111 = 31
	{ 4, 7, 6, 5, 4, 0, 0 },	// 100000 = 32
	{ 6, 7, 6, 5, 4, 0, 3 },	// 100001 = 33
	{ 6, 5, 4, 7, 6, 2, 1 },	// 100010 = 34
	{ 0, 0, 0, 0, 0, 0, 0 },	// 100011 = 35
	{ 6, 4, 7, 6, 5, 1, 0 },	// 100100 = 36
	{ 6, 3, 7, 6, 5, 1, 0 },	// 100101 = 37
	{ 6, 4, 7, 6, 2, 1, 0 },	// 100110 = 38
	{ 0, 0, 0, 0, 0, 0, 0 },	// 100111 = 39
	{ 6, 6, 5, 4, 7, 3, 2 },	// 101000 = 40
	{ 6, 6, 5, 4, 0, 3, 2 },	// 101001 = 41
	{ 6, 5, 4, 7, 3, 2, 1 },	// 101010 = 42
	{ 0, 0, 0, 0, 0, 0, 0 },	// 101011 = 43
	{ 0, 0, 0, 0, 0, 0, 0 },	// 101100 = 44
	{ 0, 0, 0, 0, 0, 0, 0 },	// 101101 = 45
	{ 0, 0, 0, 0, 0, 0, 0 },	// 101110 = 46
	{ 0, 0, 0, 0, 0, 0, 0 },	// 101111 = 47
	{ 0, 0, 0, 0, 0, 0, 0 },	// 110000 = 48
	{ 0, 0, 0, 0, 0, 0, 0 },	// 110001 = 49
	{ 0, 0, 0, 0, 0, 0, 0 },	// 110010 = 50
	{ 0, 0, 0, 0, 0, 0, 0 },	// 110011 = 51
	{ 0, 0, 0, 0, 0, 0, 0 },	// 110100 = 52
	{ 0, 0, 0, 0, 0, 0, 0 },	// 110101 = 53
	{ 0, 0, 0, 0, 0, 0, 0 },	// 110110 = 54
	{ 0, 0, 0, 0, 0, 0, 0 },	// 110111 = 55
	{ 0, 0, 0, 0, 0, 0, 0 },	// 111000 = 56
	{ 0, 0, 0, 0, 0, 0, 0 },	// 111001 = 57
	{ 0, 0, 0, 0, 0, 0, 0 },	// 111010 = 58
	{ 0, 0, 0, 0, 0, 0, 0 },	// 111011 = 59
	{ 0, 0, 0, 0, 0, 0, 0 },	// 111100 = 60
	{ 0, 0, 0, 0, 0, 0, 0 },	// 111101 = 61
	{ 0, 0, 0, 0, 0, 0, 0 },	// 111110 = 62
	{ 0, 0, 0, 0, 0, 0, 0 },	// 111111 = 63
};

namespace {

// A box in the making: a frame and the interval of the contents along each row.
struct Candidate {
	kaMat3 axis;
	// Limits are dot products measured from the world origin, not from a box centre, so the
	// intervals of different boxes along the same row can be merged directly.
	float mins[3];
	float maxs[3];
};

// The interval of a box along a unit direction.
void ProjectOnDirection(const kaVec3 &center, const kaVec3 &extents, const kaMat3 &axis, const kaVec3 &dir,
	float &min, float &max) {
	const float d1 = center * dir;
	// The corner furthest along dir takes whichever sign helps on each axis, hence the absolute
	// values. Extents (1, 1, 1) with identity axes and dir (0.6, 0.8, 0) give a half width of 0.6
	// + 0.8 + 0 = 1.4.
	const float d2 = kaMath::Fabs(extents[0] * (axis[0] * dir)) + kaMath::Fabs(extents[1] * (axis[1] * dir)) +
		kaMath::Fabs(extents[2] * (axis[2] * dir));
	min = d1 - d2;
	max = d1 + d2;
}

// Widens [min, max] to hold [lo, hi]; true when it grew.
bool Widen(float &min, float &max, float lo, float hi) {
	bool grew = false;
	if (lo < min) {
		min = lo;
		grew = true;
	}
	if (hi > max) {
		max = hi;
		grew = true;
	}
	return grew;
}

// The product of the interval lengths, 0 when any interval is empty or a point.
float Volume(const Candidate &c) {
	float volume = 1.0f;
	for (int i = 0; i < 3; i++) {
		// The negated comparison also sends a NaN limit here. A flat candidate gets 0, which no
		// other candidate can undercut.
		if (!(c.mins[i] < c.maxs[i])) {
			return 0.0f;
		}
		volume *= c.maxs[i] - c.mins[i];
	}
	return volume;
}

// A frame whose first row is the unit dirA and whose second row is the axis of
// axes most nearly perpendicular to it, made perpendicular (ties go to the
// higher index).
kaMat3 FrameAlong(const kaVec3 &dirA, const kaMat3 &axes) {
	const float d0 = kaMath::Fabs(axes[0] * dirA);
	const float d1 = kaMath::Fabs(axes[1] * dirA);
	const float d2 = kaMath::Fabs(axes[2] * dirA);
	int k;
	if (d0 >= d1) {
		k = d1 < d2 ? 1 : 2;
	} else {
		k = d0 >= d2 ? 2 : 0;
	}
	// With orthonormal axes the smallest of the three dot products is at most 0.578, so the chosen
	// row keeps at least 0.816 of its length after its share along dirA is removed, and Normalize
	// has a real direction to work on.
	kaVec3 dirB = axes[k] - dirA * (axes[k] * dirA);
	dirB.Normalize();
	return kaMat3(dirA, dirB, dirA.Cross(dirB));
}

// Jacobi rotations on a symmetric 3x3 matrix: the eigenvalues in increasing order
// and the unit eigenvectors as the rows of vectors, orthonormal to double precision.
void SolveSymmetric3(const float m[3][3], float values[3], kaMat3 &vectors) {
	double a[3][3], v[3][3];
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++) {
			a[i][j] = m[i][j];
			v[i][j] = i == j ? 1.0 : 0.0;
		}
	}
	static const int pairs[3][2] = { { 0, 1 }, { 0, 2 }, { 1, 2 } };
	// One rotation zeroes a[p][q] but can disturb the pairs done before it, so sweeps repeat until
	// the off-diagonal squares are negligible beside the diagonal ones. The cap of 64 ends the
	// loop for input that never settles, such as NaN.
	for (int sweep = 0; sweep < 64; sweep++) {
		const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
		const double diagonal = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
		if (off <= 1e-30 * diagonal || off == 0.0) {
			break;
		}
		for (const auto &pair : pairs) {
			const int p = pair[0];
			const int q = pair[1];
			if (a[p][q] == 0.0) {
				continue;
			}
			const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
			// The smaller root of the tangent equation, so the turn is at most 45 degrees. For
			// diagonal entries 2 and 2 with 1 between them, theta is 0, t is 1 and c = s = 0.707,
			// which leaves the eigenvalues 1 and 3.
			const double t = (theta >= 0.0 ? 1.0 : -1.0) / (fabs(theta) + sqrt(theta * theta + 1.0));
			const double c = 1.0 / sqrt(t * t + 1.0);
			const double s = t * c;
			for (int k = 0; k < 3; k++) {
				const double akp = a[k][p], akq = a[k][q];
				a[k][p] = c * akp - s * akq;
				a[k][q] = s * akp + c * akq;
			}
			for (int k = 0; k < 3; k++) {
				const double apk = a[p][k], aqk = a[q][k];
				a[p][k] = c * apk - s * aqk;
				a[q][k] = s * apk + c * aqk;
			}
			for (int k = 0; k < 3; k++) {
				const double vkp = v[k][p], vkq = v[k][q];
				v[k][p] = c * vkp - s * vkq;
				v[k][q] = s * vkp + c * vkq;
			}
		}
	}
	// the eigenvectors are the columns of v; sort them by their eigenvalues
	int order[3] = { 0, 1, 2 };
	// Sorts indices rather than columns, so each eigenvalue stays paired with its eigenvector.
	for (int i = 0; i < 2; i++) {
		for (int j = i + 1; j < 3; j++) {
			if (a[order[j]][order[j]] < a[order[i]][order[i]]) {
				const int t = order[i];
				order[i] = order[j];
				order[j] = t;
			}
		}
	}
	for (int i = 0; i < 3; i++) {
		const int c = order[i];
		values[i] = float(a[c][c]);
		vectors[i].Set(float(v[0][c]), float(v[1][c]), float(v[2][c]));
	}
}

// The box whose intervals along its frame are those of the candidate.
void SetFromCandidate(const Candidate &c, kaVec3 &center, kaVec3 &extents, kaMat3 &axis) {
	axis = c.axis;
	center.Zero();
	for (int i = 0; i < 3; i++) {
		// Since the rows are orthonormal, summing middle times row recovers the centre as a point.
		// An interval from 2 to 6 gives middle 4 and extent 2.
		const float mid = (c.mins[i] + c.maxs[i]) * 0.5f;
		center += mid * c.axis[i];
		extents[i] = c.maxs[i] - mid;
	}
}

}  // namespace

// Compares the box widened in its own frame with one along the line from the centre to v. A box of
// size 0 at the origin that gains (3, 4, 0) is flat in both frames, and the tie picks the line:
// centre (1.5, 2, 0) and extents 2.5, 0, 0 instead of a 3 by 4 rectangle.
bool kaBox::AddPoint(const kaVec3 &v) {
	if (IsCleared()) {
		center = v;
		extents.Zero();
		axis = mat3_identity;
		return true;
	}

	// candidate A: the own frame, widened
	Candidate a;
	a.axis = axis;
	bool inside = true;
	for (int i = 0; i < 3; i++) {
		const float c = center * axis[i];
		a.mins[i] = c - extents[i];
		a.maxs[i] = c + extents[i];
		const float p = v * axis[i];
		if (p < a.mins[i] || p > a.maxs[i]) {
			inside = false;
		}
		Widen(a.mins[i], a.maxs[i], p, p);
	}
	if (inside) {
		return false;
	}

	// candidate B: a frame along the direction to the point
	kaVec3 dirA = v - center;
	// Must stay after the inside test: a point at the centre has returned by then, so the length
	// inverted here is not 0.
	dirA *= kaMath::InvSqrt(dirA.LengthSqr());
	Candidate b;
	b.axis = FrameAlong(dirA, axis);
	for (int i = 0; i < 3; i++) {
		ProjectOnDirection(center, extents, axis, b.axis[i], b.mins[i], b.maxs[i]);
		const float p = v * b.axis[i];
		Widen(b.mins[i], b.maxs[i], p, p);
	}

	// a tie, also a flat candidate B, goes to B
	SetFromCandidate(Volume(a) < Volume(b) ? a : b, center, extents, axis);
	return true;
}

// Containment is settled first, each way round: if this box's frame needs no widening, a is inside
// and nothing changes; if a's frame needs none, a replaces this box. Past that, the members are
// still read by each projection, so they are written once, at the end.
bool kaBox::AddBox(const kaBox &a) {
	if (a.IsCleared()) {
		return false;
	}
	if (IsCleared()) {
		*this = a;
		return true;
	}

	Candidate candidates[4];

	// 0: this box's frame, widened by a
	Candidate &own = candidates[0];
	own.axis = axis;
	bool grew = false;
	for (int i = 0; i < 3; i++) {
		const float c = center * axis[i];
		own.mins[i] = c - extents[i];
		own.maxs[i] = c + extents[i];
		float lo, hi;
		ProjectOnDirection(a.center, a.extents, a.axis, axis[i], lo, hi);
		grew |= Widen(own.mins[i], own.maxs[i], lo, hi);
	}
	if (!grew) {
		return false;
	}

	// 1: a's frame, widened by this box
	Candidate &other = candidates[1];
	other.axis = a.axis;
	grew = false;
	for (int i = 0; i < 3; i++) {
		const float c = a.center * a.axis[i];
		other.mins[i] = c - a.extents[i];
		other.maxs[i] = c + a.extents[i];
		float lo, hi;
		ProjectOnDirection(center, extents, axis, a.axis[i], lo, hi);
		grew |= Widen(other.mins[i], other.maxs[i], lo, hi);
	}
	if (!grew) {
		*this = a;
		return true;
	}

	// 2 and 3: frames along the line between the centres. With both centres in one
	// place there is no such line, and a frame on a zero direction would be flat.
	kaVec3 dirA = a.center - center;
	const float lengthSqr = dirA.LengthSqr();
	int numCandidates = 2;
	if (lengthSqr > 0.0f) {
		dirA *= kaMath::InvSqrt(lengthSqr);
		candidates[2].axis = FrameAlong(dirA, axis);
		candidates[3].axis = FrameAlong(dirA, a.axis);
		for (int c = 2; c < 4; c++) {
			kaBounds mine, theirs;
			AxisProjection(candidates[c].axis, mine);
			a.AxisProjection(candidates[c].axis, theirs);
			mine.AddBounds(theirs);
			for (int i = 0; i < 3; i++) {
				candidates[c].mins[i] = mine[0][i];
				candidates[c].maxs[i] = mine[1][i];
			}
		}
		numCandidates = 4;
	}

	int best = 0;
	float bestVolume = Volume(candidates[0]);
	// Capping the start value means another candidate must have a volume below kaMath::INFINITY to
	// win; if none has, this box's own frame is kept. Equal volumes keep the lower index, unlike
	// in AddPoint, where the later frame takes a tie.
	if (bestVolume > kaMath::INFINITY) {
		bestVolume = kaMath::INFINITY;
	}
	for (int c = 1; c < numCandidates; c++) {
		const float volume = Volume(candidates[c]);
		if (volume < bestVolume) {
			bestVolume = volume;
			best = c;
		}
	}
	SetFromCandidate(candidates[best], center, extents, axis);
	return true;
}

float kaBox::PlaneDistance(const kaPlane &plane) const {
	const float d1 = plane.Distance(center);
	const float d2 = kaMath::Fabs(extents[0] * (plane.Normal() * axis[0])) +
		kaMath::Fabs(extents[1] * (plane.Normal() * axis[1])) + kaMath::Fabs(extents[2] * (plane.Normal() * axis[2]));
	if (d1 - d2 > 0.0f) {
		return d1 - d2;
	}
	if (d1 + d2 < 0.0f) {
		return d1 + d2;
	}
	return 0.0f;
}

int kaBox::PlaneSide(const kaPlane &plane, float epsilon) const {
	const float d1 = plane.Distance(center);
	const float d2 = kaMath::Fabs(extents[0] * (plane.Normal() * axis[0])) +
		kaMath::Fabs(extents[1] * (plane.Normal() * axis[1])) + kaMath::Fabs(extents[2] * (plane.Normal() * axis[2]));
	// A gap of no more than epsilon counts as crossing: with epsilon 0.1, a box whose nearest
	// point is 0.05 in front gives SIDE_CROSS.
	if (d1 - d2 > epsilon) {
		return SIDE_FRONT;
	}
	if (d1 + d2 < -epsilon) {
		return SIDE_BACK;
	}
	return SIDE_CROSS;
}

bool kaBox::IntersectsBox(const kaBox &a) const {
	const kaVec3 dir = a.center - center;
	const kaVec3 &e = extents;
	const kaVec3 &f = a.extents;
	float c[3][3], ac[3][3], t[3];

	// the axes of this box
	for (int i = 0; i < 3; i++) {
		// This loop also fills c, ac and t for the two loops below, which may run only after it
		// has completed for the three rows.
		c[i][0] = axis[i] * a.axis[0];
		c[i][1] = axis[i] * a.axis[1];
		c[i][2] = axis[i] * a.axis[2];
		ac[i][0] = kaMath::Fabs(c[i][0]);
		ac[i][1] = kaMath::Fabs(c[i][1]);
		ac[i][2] = kaMath::Fabs(c[i][2]);
		t[i] = dir * axis[i];
		if (kaMath::Fabs(t[i]) > e[i] + f[0] * ac[i][0] + f[1] * ac[i][1] + f[2] * ac[i][2]) {
			return false;
		}
	}
	// the axes of a
	for (int j = 0; j < 3; j++) {
		if (kaMath::Fabs(dir * a.axis[j]) > f[j] + e[0] * ac[0][j] + e[1] * ac[1][j] + e[2] * ac[2][j]) {
			return false;
		}
	}
	// the cross products of one axis of each
	for (int i = 0; i < 3; i++) {
		const int i1 = (i + 1) % 3;
		const int i2 = (i + 2) % 3;
		for (int j = 0; j < 3; j++) {
			const int j1 = (j + 1) % 3;
			const int j2 = (j + 2) % 3;
			// The candidate axis is axis[i] x a.axis[j], written out in this box's frame so that
			// no cross product is computed. For exactly parallel axes both sides come to 0, and
			// the strict comparison reports no separation instead of a false one.
			if (kaMath::Fabs(t[i2] * c[i1][j] - t[i1] * c[i2][j]) >
				e[i1] * ac[i2][j] + e[i2] * ac[i1][j] + f[j1] * ac[i][j2] + f[j2] * ac[i][j1]) {
				return false;
			}
		}
	}
	return true;
}

bool kaBox::LineIntersection(const kaVec3 &start, const kaVec3 &end) const {
	// Works with half the segment, so the line acts like a box with one extent: dir runs from the
	// box centre to the segment's midpoint and ld holds its half lengths along the axes. A segment
	// of length 0 becomes a point test.
	const kaVec3 lineDir = (end - start) * 0.5f;
	const kaVec3 dir = start + lineDir - center;
	float ld[3];
	for (int i = 0; i < 3; i++) {
		ld[i] = kaMath::Fabs(lineDir * axis[i]);
		if (kaMath::Fabs(dir * axis[i]) > extents[i] + ld[i]) {
			return false;
		}
	}
	const kaVec3 cross = lineDir.Cross(dir);
	if (kaMath::Fabs(cross * axis[0]) > extents[1] * ld[2] + extents[2] * ld[1]) {
		return false;
	}
	if (kaMath::Fabs(cross * axis[1]) > extents[0] * ld[2] + extents[2] * ld[0]) {
		return false;
	}
	if (kaMath::Fabs(cross * axis[2]) > extents[0] * ld[1] + extents[1] * ld[0]) {
		return false;
	}
	return true;
}

namespace {

// One slab side of the ray clip: narrows [scale1, scale2]; false when it empties.
bool BoxClip(float denom, float numer, float &scale1, float &scale2) {
	// Keeps the fractions s with denom * s >= numer. A positive denom raises scale1, a negative
	// one lowers scale2, and 0 means a line parallel to the face, which passes only on its inner
	// side. Comparing products first means dividing only when a limit really moves.
	if (denom > 0.0f) {
		if (numer > denom * scale2) {
			return false;
		}
		if (numer > denom * scale1) {
			scale1 = numer / denom;
		}
		return true;
	}
	if (denom < 0.0f) {
		if (numer > denom * scale1) {
			return false;
		}
		if (numer > denom * scale2) {
			scale2 = numer / denom;
		}
		return true;
	}
	return !(numer > 0.0f);
}

}  // namespace

bool kaBox::RayIntersection(const kaVec3 &start, const kaVec3 &dir, float &scale1, float &scale2) const {
	const kaVec3 d = start - center;
	const kaVec3 localStart(d * axis[0], d * axis[1], d * axis[2]);
	const kaVec3 localDir(dir * axis[0], dir * axis[1], dir * axis[2]);
	scale1 = -kaMath::INFINITY;
	scale2 = kaMath::INFINITY;
	for (int i = 0; i < 3; i++) {
		// The two calls are the lower and the upper face of one slab. A local start of -5,
		// direction 2 and extent 1 give 4 / 2 = 2 as entry and -6 / -2 = 3 as exit.
		if (!BoxClip(localDir[i], -localStart[i] - extents[i], scale1, scale2) ||
			!BoxClip(-localDir[i], localStart[i] - extents[i], scale1, scale2)) {
			return false;
		}
	}
	return true;
}

void kaBox::FromPoints(const kaVec3 *points, const int numPoints) {
	assert( numPoints >= 1 );
	kaVec3 mean = points[0];
	for (int i = 1; i < numPoints; i++) {
		mean += points[i];
	}
	const float invNumPoints = 1.0f / float(numPoints);
	mean *= invNumPoints;

	// the covariance about the mean
	float sumXX = 0.0f, sumXY = 0.0f, sumXZ = 0.0f, sumYY = 0.0f, sumYZ = 0.0f, sumZZ = 0.0f;
	for (int i = 0; i < numPoints; i++) {
		const kaVec3 dir = points[i] - mean;
		sumXX += dir.x * dir.x;
		sumXY += dir.x * dir.y;
		sumXZ += dir.x * dir.z;
		sumYY += dir.y * dir.y;
		sumYZ += dir.y * dir.z;
		sumZZ += dir.z * dir.z;
	}
	const float covariance[3][3] = {
		{ sumXX * invNumPoints, sumXY * invNumPoints, sumXZ * invNumPoints },
		{ sumXY * invNumPoints, sumYY * invNumPoints, sumYZ * invNumPoints },
		{ sumXZ * invNumPoints, sumYZ * invNumPoints, sumZZ * invNumPoints },
	};
	float eigenValues[3];
	// The eigenvalues come in increasing order, so axis[0] ends up along the least spread and
	// axis[2] along the greatest. Coinciding points give a zero matrix, for which the solver
	// returns the identity frame.
	SolveSymmetric3(covariance, eigenValues, axis);

	float mins[3] = { kaMath::INFINITY, kaMath::INFINITY, kaMath::INFINITY };
	float maxs[3] = { -kaMath::INFINITY, -kaMath::INFINITY, -kaMath::INFINITY };
	for (int i = 0; i < numPoints; i++) {
		for (int j = 0; j < 3; j++) {
			const float p = points[i] * axis[j];
			if (p < mins[j]) {
				mins[j] = p;
			}
			if (p > maxs[j]) {
				maxs[j] = p;
			}
		}
	}
	center.Zero();
	for (int j = 0; j < 3; j++) {
		// The middle of the interval, not the mean, is the centre: values 0, 0, 0, 4 have mean 1
		// but middle 2.
		const float mid = (mins[j] + maxs[j]) * 0.5f;
		center += mid * axis[j];
		extents[j] = maxs[j] - mid;
	}
}

void kaBox::FromPointTranslation(const kaVec3 &, const kaVec3 &) {}

void kaBox::FromBoxTranslation(const kaBox &, const kaVec3 &) {}

void kaBox::FromPointRotation(const kaVec3 &, const kaRotation &) {}

void kaBox::FromBoxRotation(const kaBox &, const kaRotation &) {}

void kaBox::ToPoints(kaVec3 points[8]) const {
	const kaVec3 ax0 = extents[0] * axis[0];
	const kaVec3 ax1 = extents[1] * axis[1];
	const kaVec3 ax2 = extents[2] * axis[2];
	const kaVec3 low = center - ax2;
	const kaVec3 high = center + ax2;
	const kaVec3 side0 = ax0 - ax1;
	const kaVec3 side1 = ax0 + ax1;
	// corners 0 (-,-), 1 (+,-), 2 (+,+), 3 (-,+) on each face
	points[0] = low - side1;
	points[1] = low + side0;
	points[2] = low + side1;
	points[3] = low - side0;
	points[4] = high - side1;
	points[5] = high + side0;
	points[6] = high + side1;
	points[7] = high - side0;
}

int kaBox::GetProjectionSilhouetteVerts(const kaVec3 &projectionOrigin, kaVec3 silVerts[6]) const {
	kaVec3 corners[8];
	ToPoints(corners);
	const kaVec3 dir1 = corners[0] - projectionOrigin;
	const kaVec3 dir2 = corners[6] - projectionOrigin;
	int mask = 0;
	for (int i = 0; i < 3; i++) {
		// Corner 0 lies on the three negative faces and corner 6 on the three positive ones, so
		// two vectors decide six planes. For a cube of half size 1 at the origin seen from (5, 0,
		// 0), corner 6 lies behind the viewer on axis 0 and no other bit is set: mask 2, corners
		// 5, 6, 2, 1.
		mask |= (kaMath::SignBitSet(dir1 * axis[i]) ? 0 : 1) << (2 * i);
		mask |= (kaMath::SignBitSet(dir2 * axis[i]) ? 2 : 0) << (2 * i);
	}
	const int *row = boxPlaneBitsSilVerts[mask];
	for (int k = 0; k < row[0]; k++) {
		silVerts[k] = corners[row[k + 1]];
	}
	return row[0];
}

int kaBox::GetParallelProjectionSilhouetteVerts(const kaVec3 &projectionDir, kaVec3 silVerts[6]) const {
	kaVec3 corners[8];
	ToPoints(corners);
	int mask = 0;
	for (int i = 0; i < 3; i++) {
		const float f = projectionDir * axis[i];
		// Looking along +axis[i] shows the negative face, hence bit 1 for a positive f. A zero
		// must be left out, since its sign bit would otherwise mark a face seen edge-on.
		if (f != 0.0f) {
			mask |= (kaMath::SignBitSet(f) ? 2 : 1) << (2 * i);
		}
	}
	const int *row = boxPlaneBitsSilVerts[mask];
	for (int k = 0; k < row[0]; k++) {
		silVerts[k] = corners[row[k + 1]];
	}
	return row[0];
}

void kaBox::AxisProjection(const kaMat3 &ax, kaBounds &bounds) const {
	for (int i = 0; i < 3; i++) {
		ProjectOnDirection(center, extents, axis, ax[i], bounds[0][i], bounds[1][i]);
	}
}
