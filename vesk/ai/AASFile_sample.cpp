// The geometric queries of the area-awareness file: centres and bounds, the
// area of a point, the reachable areas near a point or in a box, pushing a
// point into an area, and traces through the area tree.
#include <cstdlib>

#include "kalib/math/Math.h"
#include "kalib/services/Common.h"
#include "vesk/ai/AASFile.h"

namespace {

// A trace splits its segment at most this many times at once.
const int TRACEPLANE_STACK = 127;
// How far a split point is moved off the plane, toward the near side.
const double TRACEPLANE_EPSILON = 0.125;
// An end of a segment this close to a node plane counts as lying on either side, so Trace does not
// split a segment that only touches the plane or runs along it.
const float TRACE_ON_EPSILON = 0.1f;
const float BOUNDS_PLANE_EPSILON = 0.1f;

// One piece of a trace still to be walked, starting at nodeNum: above zero a node, below zero an
// area, zero solid. From the top of the stack down, the pieces follow each other toward the end of
// the trace.
struct aasTraceStack_s {
	kaVec3 start;
	kaVec3 end;
	int planeNum;  // the plane the segment was entered through
	int nodeNum;
};

// The first node of every walk: the root, or solid when the tree is empty.
int RootNode(const kaList<aasNode_s> &nodes) {
	// Node 0 is never walked, because a child of 0 means solid; a list holding only that entry
	// counts as empty.
	return nodes.Num() > 1 ? 1 : 0;
}

}  // namespace

kaVec3 kaAASFileLocal::EdgeCenter(int edgeNum) const {
	const aasEdge_s &edge = edges[edgeNum];
	return (vertices[edge.vertexNum[0]] + vertices[edge.vertexNum[1]]) * 0.5f;
}

// Averages the first corner of each edge in the loop, so every corner counts once. A face without
// edges, such as one stripped by Optimize, gives the zero vector.
kaVec3 kaAASFileLocal::FaceCenter(int faceNum) const {
	const aasFace_s &face = faces[faceNum];
	kaVec3 center(0.0f, 0.0f, 0.0f);
	if (face.numEdges <= 0) {
		return center;
	}
	for (int i = 0; i < face.numEdges; i++) {
		const int edgeNum = edgeIndex[face.firstEdge + i];
		const aasEdge_s &edge = edges[abs(edgeNum)];
		// A negative number means the edge is walked backwards: with vertices { 2, 7 }, edge 5
		// starts at vertex 2 and edge -5 at vertex 7.
		center += vertices[edge.vertexNum[edgeNum < 0 ? 1 : 0]];
	}
	return center / float(face.numEdges);
}

// Each face centre weighs the same, whatever the size of the face.
kaVec3 kaAASFileLocal::AreaCenter(int areaNum) const {
	const aasArea_s &area = areas[areaNum];
	kaVec3 center(0.0f, 0.0f, 0.0f);
	if (area.numFaces <= 0) {
		return center;
	}
	for (int i = 0; i < area.numFaces; i++) {
		center += FaceCenter(abs(faceIndex[area.firstFace + i]));
	}
	return center / float(area.numFaces);
}

kaBounds kaAASFileLocal::EdgeBounds(int edgeNum) const {
	const aasEdge_s &edge = edges[abs(edgeNum)];
	kaBounds bounds(vertices[edge.vertexNum[0]]);
	bounds.AddPoint(vertices[edge.vertexNum[1]]);
	return bounds;
}

kaBounds kaAASFileLocal::FaceBounds(int faceNum) const {
	const aasFace_s &face = faces[faceNum];
	kaBounds bounds;
	// A face without edges returns the bounds in this cleared state.
	bounds.Clear();
	for (int i = 0; i < face.numEdges; i++) {
		const int edgeNum = edgeIndex[face.firstEdge + i];
		const aasEdge_s &edge = edges[abs(edgeNum)];
		bounds.AddPoint(vertices[edge.vertexNum[edgeNum < 0 ? 1 : 0]]);
	}
	return bounds;
}

kaBounds kaAASFileLocal::AreaBounds(int areaNum) const {
	const aasArea_s &area = areas[areaNum];
	kaBounds bounds;
	bounds.Clear();
	for (int i = 0; i < area.numFaces; i++) {
		bounds += FaceBounds(abs(faceIndex[area.firstFace + i]));
	}
	return bounds;
}

// Walks down until the child is no longer a node. A child of -5 is area 5 and returned as 5; solid
// is returned as 0. A point exactly on a plane goes to children[0].
int kaAASFileLocal::PointAreaNum(const kaVec3 &origin) const {
	int nodeNum = RootNode(nodes);
	while (nodeNum > 0) {
		const aasNode_s &node = nodes[nodeNum];
		if (planeList[node.planeNum].Distance(origin) >= 0.0f) {
			nodeNum = node.children[0];
		} else {
			nodeNum = node.children[1];
		}
	}
	return nodeNum < 0 ? -nodeNum : 0;
}

int kaAASFileLocal::AreaContentsTravelFlags(int areaNum) const {
	return (areas[areaNum].contents & AREACONTENTS_WATER) ? TRAVEL_WATER : TRAVEL_AIR;
}

// Tries the cheapest answer first: the area holding the point, then for a point in solid the first
// area above it, then the area below, and last growing boxes. Returns 0 when none of them passes.
int kaAASFileLocal::PointReachableAreaNum(const kaVec3 &origin, const kaBounds &searchBounds, const int areaFlags,
	const int excludeTravelFlags) const {
	auto passes = [&](int areaNum) {
		// One common bit in areaFlags is enough to accept an area, and one in excludeTravelFlags
		// is enough to reject it.
		return (areas[areaNum].flags & areaFlags) && !(areas[areaNum].travelFlags & excludeTravelFlags);
	};
	int areaList[32];
	kaVec3 pointList[32];
	aasTrace_s trace;
	// Must not exceed the length of the two arrays, as Trace fills them up to this count.
	trace.maxAreas = 32;
	trace.getOutOfSolid = 1;
	trace.areas = areaList;
	trace.points = pointList;

	kaVec3 start = origin;
	const int areaNum = PointAreaNum(start);
	if (areaNum) {
		if (passes(areaNum)) {
			return areaNum;
		}
	} else {
		// in solid: the area the point lies under, entered on the way up
		Trace(trace, start, start + kaVec3(0.0f, 0.0f, 32.0f));
		if (trace.numAreas >= 1) {
			if (passes(areaList[0])) {
				return areaList[0];
			}
			// One unit above the entry point, so that the trace down starts off the boundary with
			// the solid. Without an area above, start stays at the origin.
			start = pointList[0] + kaVec3(0.0f, 0.0f, 1.0f);
		}
	}
	// the area below, a fall of up to 32 units away
	Trace(trace, start, start - kaVec3(0.0f, 0.0f, 32.0f));
	// The last area entered before the trace ended or met solid, which is the lowest one on the
	// way down.
	if (trace.lastAreaNum && passes(trace.lastAreaNum)) {
		return trace.lastAreaNum;
	}
	// boxes growing around the point itself
	for (int i = 1; i <= 12; i++) {
		// The third box has a quarter of the size of searchBounds, the twelfth all of it. Growing
		// in steps favours near areas, since the box search itself returns the first match and not
		// the nearest.
		const float frac = float(i) * (1.0f / 12.0f);
		const kaBounds bounds(origin + searchBounds[0] * frac, origin + searchBounds[1] * frac);
		const int found = BoundsReachableAreaNum(bounds, areaFlags, excludeTravelFlags);
		if (found && passes(found)) {
			return found;
		}
	}
	return 0;
}

// Follows a single side in the loop and recurses only where the box crosses the plane, back child
// first. A result of 0, from solid or an unsuitable area, lets the caller go on with the front
// child.
int kaAASFileLocal::BoundsReachableAreaNum_r(int nodeNum, const kaBounds &bounds, const int areaFlags,
	const int excludeTravelFlags) const {
	while (nodeNum != 0) {
		if (nodeNum < 0) {
			const aasArea_s &area = areas[-nodeNum];
			if (!(area.flags & areaFlags) || (area.travelFlags & excludeTravelFlags)) {
				return 0;
			}
			return -nodeNum;
		}
		const aasNode_s &node = nodes[nodeNum];
		const int side = bounds.PlaneSide(planeList[node.planeNum], BOUNDS_PLANE_EPSILON);
		if (side == SIDE_FRONT) {
			nodeNum = node.children[0];
		} else if (side == SIDE_BACK) {
			nodeNum = node.children[1];
		} else {
			const int res = BoundsReachableAreaNum_r(node.children[1], bounds, areaFlags, excludeTravelFlags);
			if (res) {
				return res;
			}
			nodeNum = node.children[0];
		}
	}
	return 0;
}

int kaAASFileLocal::BoundsReachableAreaNum(const kaBounds &bounds, const int areaFlags,
	const int excludeTravelFlags) const {
	return BoundsReachableAreaNum_r(RootNode(nodes), bounds, areaFlags, excludeTravelFlags);
}

// Goes over the faces once, in order, and each push starts from where the one before left the
// point.
void kaAASFileLocal::PushPointIntoAreaNum(int areaNum, kaVec3 &point) const {
	const aasArea_s &area = areas[areaNum];
	for (int i = 0; i < area.numFaces; i++) {
		const int faceNum = faceIndex[area.firstFace + i];
		// Planes are stored in opposite pairs, so the lowest bit picks the facing: a negative face
		// number on plane 6 uses plane 7, whose normal points into the area.
		const kaPlane &plane = planeList[faces[abs(faceNum)].planeNum ^ (faceNum < 0 ? 1 : 0)];
		const float dist = plane.Distance(point);
		if (dist < 0.0f) {
			// dist is negative here, so the subtraction moves along the normal: at -3 the point
			// moves 3 units, onto the plane.
			point -= dist * plane.Normal();
		}
	}
}

// Walks the segment through the tree from near to far, using its own stack. Returns true when
// solid or an area matching the caller's flags stops it, and false when the end is reached.
bool kaAASFileLocal::Trace(aasTrace_s &trace, const kaVec3 &start, const kaVec3 &end) const {
	trace.lastAreaNum = 0;
	trace.blockingAreaNum = 0;
	trace.numAreas = 0;

	aasTraceStack_s stack[TRACEPLANE_STACK];
	int depth = 1;
	stack[0] = { start, end, 0, RootNode(nodes) };

	// where the trace stops: at the start of the top entry's segment
	auto stopAt = [&](const aasTraceStack_s &entry) {
		kaVec3 dir(0.0f, 0.0f, 0.0f);
		if (trace.lastAreaNum) {
			const float travelledSqr = (entry.start - start).LengthSqr();
			const float totalSqr = (end - start).LengthSqr();
			// x times the inverse root of x is the root of x: 16 * 0.25 = 4.
			const float total = totalSqr * kaMath::InvSqrt(totalSqr);
			// a segment of no length stops where it starts
			trace.fraction = total > 0.0f ? travelledSqr * kaMath::InvSqrt(travelledSqr) / total : 0.0f;
			dir = end - start;
		} else {
			trace.fraction = 0.0f;
		}
		trace.endpos = entry.start;
		trace.planeNum = entry.planeNum;
		// Picks the plane of the pair that faces against the direction of travel. With no area
		// entered dir is zero, and the plane stays as it is.
		if (trace.planeNum < planeList.Num() && planeList[trace.planeNum].Normal() * dir > 0.0f) {
			trace.planeNum ^= 1;
		}
	};

	while (depth > 0) {
		aasTraceStack_s &top = stack[depth - 1];
		const int nodeNum = top.nodeNum;
		if (nodeNum < 0) {
			const int areaNum = -nodeNum;
			const aasArea_s &area = areas[areaNum];
			// Tested before the area is recorded, so lastAreaNum remains the area in front of the
			// blocking one.
			if ((area.flags & trace.flags) || (area.travelFlags & trace.travelFlags)) {
				trace.blockingAreaNum = areaNum;
				stopAt(top);
				return true;
			}
			trace.lastAreaNum = areaNum;
			// A full list ends only the recording; the walk and lastAreaNum go on.
			if (trace.numAreas < trace.maxAreas) {
				if (trace.areas) {
					trace.areas[trace.numAreas] = areaNum;
				}
				if (trace.points) {
					trace.points[trace.numAreas] = top.start;
				}
				trace.numAreas++;
			}
			depth--;
			continue;
		}
		if (nodeNum == 0) {
			stopAt(top);
			// Solid at the beginning can be skipped on request; once an area has been entered,
			// solid ends the trace.
			if (!trace.lastAreaNum && trace.getOutOfSolid) {
				depth--;
				continue;
			}
			return true;
		}

		const aasNode_s &node = nodes[nodeNum];
		const kaPlane &plane = planeList[node.planeNum];
		const float front = plane.Distance(top.start);
		const float back = plane.Distance(top.end);
		if (front >= -TRACE_ON_EPSILON && back >= -TRACE_ON_EPSILON) {
			top.nodeNum = node.children[0];
			continue;
		}
		if (front < TRACE_ON_EPSILON && back < TRACE_ON_EPSILON) {
			top.nodeNum = node.children[1];
			continue;
		}
		if (depth >= TRACEPLANE_STACK) {
			// reported and given up, not dropped: the trace runs while a map loads
			common->Warning("kaAASFileLocal::Trace: stack overflow\n");
			return false;
		}
		// The child on the side of the segment's start, which has to be walked first.
		const int side = front < 0.0f ? 1 : 0;
		// Front 10 and back -10 give (10 - 0.125) / 20 = 0.49375, a split point 0.125 before the
		// plane on the near side.
		double frac = side == 0 ? (double(front) - TRACEPLANE_EPSILON) / (double(front) - double(back))
		                        : (double(front) + TRACEPLANE_EPSILON) / (double(front) - double(back));
		// A start very near the plane would put the split behind it: front 0.11 and back -10 give
		// a negative value. The clamp keeps the split inside the segment.
		if (frac < 0.0) {
			frac = 0.001;
		} else if (frac > 1.0) {
			frac = 0.999;
		}
		// Copied before top is overwritten, because the near part still needs the old start and
		// entry plane.
		const kaVec3 segmentStart = top.start;
		const kaVec3 mid = top.start + (top.end - top.start) * float(frac);
		const int enteredThrough = top.planeNum;
		// the far part stays on the stack, the near part goes on top of it
		top.start = mid;
		// The far part is entered through this node's plane, which stopAt reports if the trace
		// ends there.
		top.planeNum = node.planeNum;
		top.nodeNum = node.children[side ^ 1];
		stack[depth] = { segmentStart, mid, enteredThrough, node.children[side] };
		depth++;
	}
	// The stack ran empty, so nothing stopped the trace; if it met only skipped solid, it counts
	// as not having moved.
	if (trace.lastAreaNum) {
		trace.fraction = 1.0f;
		trace.endpos = end;
	} else {
		trace.fraction = 0.0f;
		trace.endpos = start;
	}
	trace.planeNum = 0;
	return false;
}
