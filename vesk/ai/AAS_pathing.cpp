// Path following over the area-awareness file: how far a straight walk along
// the floor (or a straight flight) toward a goal stays valid, the point to
// head for now along a route, and the wall edges around an area.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "vesk/Game_local.h"
#include "vesk/ai/AAS_local.h"
#include "vesk/gamesys/FrameCost.h"

namespace {

const int MAX_PATH_STEPS = 10;          // links looked ahead along a route
const float MAX_PATH_LENGTH_SQR = 250000.0f;  // a link start further than 500 units away ends the look
const float SUBSAMPLE_WALK_PATH = 8.0f;
const float SUBSAMPLE_FLY_PATH = 8.0f;
// samples taken at most on one straight line; more would only mean a line
// across many maps' widths
const int MAX_SUBSAMPLES = 1 << 16;
const float WALK_END_EPSILON = 0.5f;
const float FLOOR_EDGE_EPSILON = 0.1f;
const float STEP_SIDE_EPSILON_SQR = 0.04f;

// The number of samples, one per step units along the line.
int NumSubSamples(const kaVec3 &start, const kaVec3 &end, float step) {
	const float n = (end - start).Length() / step;
	return n < float(MAX_SUBSAMPLES) ? int(n) : MAX_SUBSAMPLES;
}

// A path that stays at the origin; true, with the goal to move to, when the
// goal's area is the start's (or there are no areas to route through).
bool StartPath(aasPath_s &path, bool noFile, int areaNum, const kaVec3 &origin, int goalAreaNum,
	const kaVec3 &goalOrigin) {
	path.type = 0;
	path.moveGoal = origin;
	path.moveAreaNum = areaNum;
	path.secondaryGoal = origin;
	path.reachability = nullptr;
	if (noFile || areaNum == goalAreaNum) {
		path.moveGoal = goalOrigin;
		return true;
	}
	return false;
}

bool InLastAreas(const int lastAreas[4], int areaNum) {
	return lastAreas[0] == areaNum || lastAreas[1] == areaNum || lastAreas[2] == areaNum || lastAreas[3] == areaNum;
}

// Where the edge from v1 to v2 crosses the plane, if it does; in line, as the
// floor edges' look calls it for every edge it reads.
inline bool EdgeSplitPoint(kaVec3 &split, const kaVec3 &v1, const kaVec3 &v2, const kaPlane &plane) {
	const float d1 = plane.Distance(v1);
	const float d2 = plane.Distance(v2);
	// -0 counts as below the plane
	if (std::signbit(d1) == std::signbit(d2)) {
		return false;
	}
	split = v1 + (v2 - v1) * (d1 / (d1 - d2));
	return true;
}

}  // namespace

void kaAASLocal::MakeFloorEdges() const {
	floorAreas.assign(size_t(file->GetNumAreas()), floorEdges_s{0, 0, kaBounds()});
	floorEdgeVerts.clear();
	std::vector<int> listed;
	for (int a = 0; a < file->GetNumAreas(); a++) {
		const aasArea_s &area = file->GetArea(a);
		floorEdges_s &floor = floorAreas[size_t(a)];
		floor.first = int(floorEdgeVerts.size());
		floor.bounds.Clear();
		listed.clear();
		bool finite = true;
		for (int i = 0; i < area.numFaces; i++) {
			const aasFace_s &face = file->faces[abs(file->faceIndex[area.firstFace + i])];
			if (!(face.flags & FACE_FLOOR)) {
				continue;
			}
			for (int j = 0; j < face.numEdges; j++) {
				// an edge two floor faces share splits at the same point
				// twice, and the second never wins: it is kept once
				const int edgeNum = abs(file->edgeIndex[face.firstEdge + j]);
				if (std::find(listed.begin(), listed.end(), edgeNum) != listed.end()) {
					continue;
				}
				listed.push_back(edgeNum);
				const aasEdge_s &edge = file->edges[edgeNum];
				for (const int v : edge.vertexNum) {
					const kaVec3 &vertex = file->vertices[v];
					floorEdgeVerts.push_back(vertex);
					floor.bounds.AddPoint(vertex);
					finite &= std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.z);
				}
			}
		}
		floor.count = (int(floorEdgeVerts.size()) - floor.first) / 2;
		if (!finite) {
			// bounds that reject nothing
			const float inf = std::numeric_limits<float>::infinity();
			floor.bounds[0].Set(-inf, -inf, -inf);
			floor.bounds[1].Set(inf, inf, inf);
		}
	}
	floorEdgesOf = file;
}

const kaAASLocal::floorEdges_s &kaAASLocal::FloorEdges(int areaNum) const {
	if (floorEdgesOf != file) {
		MakeFloorEdges();
	}
	return floorAreas[size_t(areaNum)];
}

namespace {

// The lowest and highest distance from the plane of a point in the bounds,
// widened far beyond the rounding of any such point's distance, or of a
// point made between two of them: a side of the plane that holds the bounds
// by these figures holds every such point as computed.
inline void DistanceRange(const kaPlane &plane, const kaBounds &b, float &low, float &high) {
	float lo = plane.d;
	float hi = plane.d;
	float scale = kaMath::Fabs(plane.d);
	for (int i = 0; i < 3; i++) {
		const float p = plane[i] * b[0][i];
		const float q = plane[i] * b[1][i];
		lo += std::min(p, q);
		hi += std::max(p, q);
		scale += std::max(kaMath::Fabs(p), kaMath::Fabs(q));
	}
	const float margin = scale * 1e-4f + 1e-4f;
	low = lo - margin;
	high = hi + margin;
}

// The split the look takes: the closest in front of the front plane, or the
// farthest; the first of equals.
bool PickSplit(kaVec3 &bestSplit, const kaVec3 &split, const kaPlane &frontPlane, bool closest, float &bestDist) {
	const float dist = frontPlane.Distance(split);
	if (closest ? (dist >= -FLOOR_EDGE_EPSILON && dist < bestDist) : dist > bestDist) {
		bestDist = dist;
		bestSplit = split;
		return true;
	}
	return false;
}

}  // namespace

bool kaAASLocal::FloorEdgeSplitPoint(kaVec3 &bestSplit, int areaNum, const kaPlane &pathPlane,
	const kaPlane &frontPlane, bool closest, floorSplits_s *kept) const {
	float bestDist = closest ? 500.0f : -FLOOR_EDGE_EPSILON;
	if (kept && !closest && kept->areaNum == areaNum) {
		for (int i = 0; i < kept->num; i++) {
			PickSplit(bestSplit, kept->splits[i], frontPlane, closest, bestDist);
		}
		return bestDist > -FLOOR_EDGE_EPSILON;
	}
	if (kept) {
		kept->areaNum = -1;
	}
	const floorEdges_s &floor = FloorEdges(areaNum);
	if (!floor.count) {
		return false;
	}
	// no floor edge crosses the path's plane, or every crossing lies
	// behind the front plane, where neither kind of split point is taken
	float low, high;
	DistanceRange(pathPlane, floor.bounds, low, high);
	if (low > 0.0f || high < 0.0f) {
		return false;
	}
	DistanceRange(frontPlane, floor.bounds, low, high);
	if (high < -FLOOR_EDGE_EPSILON) {
		return false;
	}
	int numKept = 0;
	const kaVec3 *verts = &floorEdgeVerts[size_t(floor.first)];
	for (int i = 0; i < floor.count; i++) {
		kaVec3 split;
		if (!EdgeSplitPoint(split, verts[2 * i], verts[2 * i + 1], pathPlane)) {
			continue;
		}
		if (kept && numKept < floorSplits_s::MAX_SPLITS) {
			kept->splits[numKept] = split;
		}
		numKept++;
		PickSplit(bestSplit, split, frontPlane, closest, bestDist);
	}
	if (kept && closest && numKept <= floorSplits_s::MAX_SPLITS) {
		kept->areaNum = areaNum;
		kept->num = numKept;
	}
	return closest ? bestDist < 500.0f : bestDist > -FLOOR_EDGE_EPSILON;
}

bool kaAASLocal::WalkPathValid(int areaNum, const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin,
	int travelFlags, kaVec3 &endPos, int &endAreaNum) const {
	const kaFrameCostScope cost(gameLocal.frameCost, FRAME_COST_ROUTING);
	if (!file) {
		endPos = goalOrigin;
		endAreaNum = 0;
		return true;
	}
	const kaAASSettings &settings = file->GetSettings();
	kaPlane pathPlane, frontPlane;
	pathPlane.SetNormal((goalOrigin - origin).Cross(settings.gravityDir));
	pathPlane.Normalize();
	pathPlane.FitThroughPoint(origin);
	frontPlane.SetNormal(goalOrigin - origin);
	frontPlane.Normalize();
	frontPlane.FitThroughPoint(origin);

	int lastAreas[4] = { areaNum, areaNum, areaNum, areaNum };
	int lastAreaIndex = 0;
	int curAreaNum = areaNum;
	// the splits of the link taken, looked at last, for its area's turn
	floorSplits_s kept;
	// a walk along a line enters each area once; a file whose degenerate
	// areas would take it round in a ring ends here
	for (int steps = 0; steps < file->GetNumAreas(); steps++) {
		if (!FloorEdgeSplitPoint(endPos, curAreaNum, pathPlane, frontPlane, false, &kept)) {
			endPos = origin;
		}
		if (curAreaNum == goalAreaNum || (endPos - goalOrigin) * frontPlane.Normal() > -WALK_END_EPSILON) {
			endAreaNum = curAreaNum;
			return true;
		}
		frontPlane.FitThroughPoint(endPos);

		const kaReachability *reach = file->GetArea(curAreaNum).reach;
		for (; reach; reach = reach->next) {
			if (reach->travelType != TRAVEL_WALK || InLastAreas(lastAreas, reach->toAreaNum)) {
				continue;
			}
			const aasArea_s &nextArea = file->GetArea(reach->toAreaNum);
			if ((nextArea.travelFlags & ~travelFlags) || (nextArea.flags & AREA_LEDGE)) {
				continue;
			}
			kaVec3 p;
			if (!FloorEdgeSplitPoint(p, reach->toAreaNum, pathPlane, frontPlane, true, &kept)) {
				continue;
			}
			// the next floor starts here: no higher than a step, and not beside
			const kaVec3 v = settings.gravityDir * ((endPos - p) * settings.gravityDir);
			if (v.LengthSqr() > settings.maxStepHeight * settings.maxStepHeight) {
				continue;
			}
			if ((endPos - p - v).LengthSqr() > STEP_SIDE_EPSILON_SQR) {
				continue;
			}
			break;
		}
		if (!reach) {
			return false;
		}
		lastAreas[lastAreaIndex] = curAreaNum;
		lastAreaIndex = (lastAreaIndex + 1) & 3;
		curAreaNum = reach->toAreaNum;
	}
	return false;
}

kaVec3 kaAASLocal::SubSampleWalkPath(int areaNum, const kaVec3 &origin, const kaVec3 &start, const kaVec3 &end,
	int travelFlags, int &endAreaNum) const {
	const kaVec3 dir = end - start;
	const int numSamples = NumSubSamples(start, end, SUBSAMPLE_WALK_PATH);
	kaVec3 point = start;
	for (int i = 1; i <= numSamples; i++) {
		const kaVec3 sample = start + dir * (float(i) / float(numSamples + 1));
		kaVec3 walkEnd;
		int sampleAreaNum;
		if (!WalkPathValid(areaNum, origin, 0, sample, travelFlags, walkEnd, sampleAreaNum)) {
			break;
		}
		point = sample;
		endAreaNum = sampleAreaNum;
	}
	return point;
}

kaVec3 kaAASLocal::SubSampleFlyPath(int areaNum, const kaVec3 &origin, const kaVec3 &start, const kaVec3 &end,
	int travelFlags, int &endAreaNum) const {
	(void)areaNum;
	(void)travelFlags;
	const kaVec3 dir = end - start;
	const int numSamples = NumSubSamples(start, end, SUBSAMPLE_FLY_PATH);
	kaVec3 point = start;
	for (int i = 1; i <= numSamples; i++) {
		const kaVec3 sample = start + dir * (float(i) / float(numSamples + 1));
		aasTrace_s trace;
		Trace(trace, origin, sample);
		if (trace.fraction < 1.0f) {
			break;
		}
		point = sample;
		endAreaNum = trace.lastAreaNum;
	}
	return point;
}

bool kaAASLocal::WalkPathToGoal(aasPath_s &path, int areaNum, const kaVec3 &origin, int goalAreaNum,
	const kaVec3 &goalOrigin, int travelFlags) const {
	const kaFrameCostScope cost(gameLocal.frameCost, FRAME_COST_ROUTING);
	if (!file) {
		StartPath(path, true, areaNum, origin, goalAreaNum, goalOrigin);
		return true;
	}
	KeepAnswersFor();
	const keptWalk_s *kept = keptWalks.Find([&](const keptWalk_s &k) {
		return k.areaNum == areaNum && k.goalAreaNum == goalAreaNum && k.travelFlags == travelFlags &&
			SameBits(k.origin, origin) && SameBits(k.goalOrigin, goalOrigin);
	});
	if (kept) {
		path = kept->path;
		return kept->found;
	}
	bool keep = true;
	const bool found = FindWalkPath(path, areaNum, origin, goalAreaNum, goalOrigin, travelFlags, keep);
	if (keep) {
		keptWalks.Add(keptWalk_s{areaNum, origin, goalAreaNum, goalOrigin, travelFlags, found, path});
	}
	return found;
}

// The walk route's search itself; keep false when the answer came with a
// warning, so that asking again warns again.
bool kaAASLocal::FindWalkPath(aasPath_s &path, int areaNum, const kaVec3 &origin, int goalAreaNum,
	const kaVec3 &goalOrigin, int travelFlags, bool &keep) const {
	if (StartPath(path, false, areaNum, origin, goalAreaNum, goalOrigin)) {
		return true;
	}

	int lastAreas[4] = { areaNum, areaNum, areaNum, areaNum };
	int lastAreaIndex = 0;
	int curAreaNum = areaNum;
	kaVec3 curOrigin = origin;
	const kaReachability *reach = nullptr;
	for (int i = 0; i < MAX_PATH_STEPS; i++) {
		int travelTime;
		if (!RouteToGoalArea(curAreaNum, curOrigin, goalAreaNum, travelFlags, travelTime, &reach) || !reach) {
			return false;
		}
		kaVec3 endPos;
		int endAreaNum;
		if (i > 0) {
			if ((reach->start - origin).LengthSqr() > MAX_PATH_LENGTH_SQR ||
				!WalkPathValid(areaNum, origin, 0, reach->start, travelFlags, endPos, endAreaNum)) {
				path.moveGoal =
					SubSampleWalkPath(areaNum, origin, path.moveGoal, reach->start, travelFlags, path.moveAreaNum);
				return true;
			}
		}
		path.moveGoal = reach->start;
		path.moveAreaNum = curAreaNum;
		if (reach->travelType != TRAVEL_WALK) {
			break;
		}
		if (!WalkPathValid(areaNum, origin, 0, reach->end, travelFlags, endPos, endAreaNum)) {
			return true;
		}
		path.moveGoal = reach->end;
		path.moveAreaNum = reach->toAreaNum;
		if (reach->toAreaNum == goalAreaNum) {
			if (WalkPathValid(areaNum, origin, 0, goalOrigin, travelFlags, endPos, endAreaNum)) {
				path.moveGoal = goalOrigin;
				path.moveAreaNum = goalAreaNum;
			} else {
				path.moveGoal =
					SubSampleWalkPath(areaNum, origin, path.moveGoal, goalOrigin, travelFlags, path.moveAreaNum);
			}
			return true;
		}
		lastAreas[lastAreaIndex] = curAreaNum;
		if (InLastAreas(lastAreas, reach->toAreaNum)) {
			gameLocal.Warning("kaAASLocal::WalkPathToGoal: local routing minimum going from area %d to area %d",
				areaNum, goalAreaNum);
			keep = false;
			break;
		}
		curAreaNum = reach->toAreaNum;
		curOrigin = reach->end;
		lastAreaIndex = (lastAreaIndex + 1) & 3;
	}

	switch (reach->travelType) {
		case TRAVEL_WALK_OFF_LEDGE: path.type = 1; break;
		case TRAVEL_BARRIER_JUMP: path.type = 2; break;
		case TRAVEL_TYPE_20: path.type = 3; break;
		default: return true;
	}
	path.secondaryGoal = reach->end;
	path.reachability = reach;
	return true;
}

bool kaAASLocal::FlyPathValid(int areaNum, const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin,
	int travelFlags, kaVec3 &endPos, int &endAreaNum) const {
	const kaFrameCostScope cost(gameLocal.frameCost, FRAME_COST_ROUTING);
	(void)areaNum;
	(void)goalAreaNum;
	(void)travelFlags;
	if (!file) {
		endPos = goalOrigin;
		endAreaNum = 0;
		return true;
	}
	aasTrace_s trace;
	file->Trace(trace, origin, goalOrigin);
	endPos = trace.endpos;
	endAreaNum = trace.lastAreaNum;
	return trace.fraction >= 1.0f;
}

bool kaAASLocal::FlyPathToGoal(aasPath_s &path, int areaNum, const kaVec3 &origin, int goalAreaNum,
	const kaVec3 &goalOrigin, int travelFlags) const {
	const kaFrameCostScope cost(gameLocal.frameCost, FRAME_COST_ROUTING);
	if (StartPath(path, !file, areaNum, origin, goalAreaNum, goalOrigin)) {
		return true;
	}

	int lastAreas[4] = { areaNum, areaNum, areaNum, areaNum };
	int lastAreaIndex = 0;
	int curAreaNum = areaNum;
	kaVec3 curOrigin = origin;
	for (int i = 0; i < MAX_PATH_STEPS; i++) {
		int travelTime;
		const kaReachability *reach;
		if (!RouteToGoalArea(curAreaNum, curOrigin, goalAreaNum, travelFlags, travelTime, &reach) || !reach) {
			return false;
		}
		kaVec3 endPos;
		int endAreaNum;
		if (i > 0) {
			if ((reach->start - origin).LengthSqr() > MAX_PATH_LENGTH_SQR ||
				!FlyPathValid(areaNum, origin, 0, reach->start, travelFlags, endPos, endAreaNum)) {
				return true;
			}
		}
		path.moveGoal = reach->start;
		path.moveAreaNum = curAreaNum;
		if (!FlyPathValid(areaNum, origin, 0, reach->end, travelFlags, endPos, endAreaNum)) {
			return true;
		}
		path.moveGoal = reach->end;
		path.moveAreaNum = reach->toAreaNum;
		if (reach->toAreaNum == goalAreaNum) {
			if (FlyPathValid(areaNum, origin, 0, goalOrigin, travelFlags, endPos, endAreaNum)) {
				path.moveGoal = goalOrigin;
				path.moveAreaNum = goalAreaNum;
			}
			return true;
		}
		lastAreas[lastAreaIndex] = curAreaNum;
		if (InLastAreas(lastAreas, reach->toAreaNum)) {
			gameLocal.Warning("kaAASLocal::FlyPathToGoal: local routing minimum going from area %d to area %d",
				areaNum, goalAreaNum);
			return true;
		}
		curAreaNum = reach->toAreaNum;
		curOrigin = reach->end;
		lastAreaIndex = (lastAreaIndex + 1) & 3;
	}
	return true;
}

void kaAASLocal::MakeWallEdgeCandidates() const {
	wallAreas.assign(size_t(file->GetNumAreas()), wallEdges_s{0, 0});
	wallEdgeNums.clear();
	for (int a = 0; a < file->GetNumAreas(); a++) {
		const aasArea_s &area = file->GetArea(a);
		wallAreas[size_t(a)].first = int(wallEdgeNums.size());
		for (int i = 0; i < area.numFaces; i++) {
			const int faceNum = abs(file->faceIndex[area.firstFace + i]);
			const aasFace_s &face = file->faces[faceNum];
			if (!(face.flags & FACE_FLOOR)) {
				continue;
			}
			for (int j = 0; j < face.numEdges; j++) {
				const int edgeNum = file->edgeIndex[face.firstEdge + j];
				const int absEdgeNum = abs(edgeNum);
				// an edge between two floor faces of the area lies inside its floor
				bool shared = false;
				for (int k = 0; k < area.numFaces && !shared; k++) {
					const int otherFaceNum = abs(file->faceIndex[area.firstFace + k]);
					const aasFace_s &other = file->faces[otherFaceNum];
					if (otherFaceNum == faceNum || !(other.flags & FACE_FLOOR)) {
						continue;
					}
					for (int l = 0; l < other.numEdges; l++) {
						if (abs(file->edgeIndex[other.firstEdge + l]) == absEdgeNum) {
							shared = true;
							break;
						}
					}
				}
				if (!shared) {
					wallEdgeNums.push_back(edgeNum);
				}
			}
		}
		wallAreas[size_t(a)].count = int(wallEdgeNums.size()) - wallAreas[size_t(a)].first;
	}
	wallEdgesOf = file;
}

const kaAASLocal::wallEdges_s &kaAASLocal::WallEdgeCandidates(int areaNum) const {
	if (wallEdgesOf != file) {
		MakeWallEdgeCandidates();
	}
	return wallAreas[size_t(areaNum)];
}

int kaAASLocal::WallEdgeAreas(int areaNum, const kaBounds &bounds, int travelFlags) const {
	const size_t numAreas = size_t(file->GetNumAreas());
	if (wallWalkStamps.size() != numAreas || ++wallWalkStamp == 0) {
		wallWalkStamps.assign(numAreas, 0);
		wallWalkStamp = 1;
	}
	wallWalkQueue.resize(numAreas);
	int *queue = wallWalkQueue.data();
	unsigned *stamps = wallWalkStamps.data();
	int queueStart = 0, queueEnd = 0;
	queue[queueEnd++] = areaNum;
	stamps[areaNum] = wallWalkStamp;
	while (queueStart < queueEnd) {
		const aasArea_s &area = file->GetArea(queue[queueStart++]);
		for (const kaReachability *reach = area.reach; reach; reach = reach->next) {
			if (!(reach->travelType & travelFlags)) {
				continue;
			}
			const int next = reach->toAreaNum;
			if (stamps[next] == wallWalkStamp || !file->GetArea(next).bounds.IntersectsBounds(bounds)) {
				continue;
			}
			stamps[next] = wallWalkStamp;
			queue[queueEnd++] = next;
		}
	}
	return queueEnd;
}

int kaAASLocal::GetWallEdges(int areaNum, const kaBounds &bounds, int travelFlags, int *edges,
	int maxEdges) const {
	if (!file || maxEdges <= 0 || areaNum <= 0 || areaNum >= file->GetNumAreas()) {
		return 0;
	}
	KeepAnswersFor();
	// which edges a look gives depends only on the areas it walks over, in
	// their order, and on the links' state, whose changes forget what is kept
	const int numWalked = WallEdgeAreas(areaNum, bounds, travelFlags);
	const int *walked = wallWalkQueue.data();
	const keptWallEdges_s *kept = keptWallEdges.Find([&](const keptWallEdges_s &k) {
		return k.travelFlags == travelFlags && k.maxEdges == maxEdges && k.numAreas == numWalked &&
			std::equal(walked, walked + numWalked, k.areas);
	});
	if (kept) {
		std::copy(kept->edges, kept->edges + kept->numEdges, edges);
		return kept->numEdges;
	}

	int numEdges = 0;
	auto inOutput = [&](int edgeNum) {
		for (int k = 0; k < numEdges; k++) {
			if (edges[k] == edgeNum) {
				return true;
			}
		}
		return false;
	};
	for (int q = 0; q < numWalked && numEdges < maxEdges; q++) {
		const aasArea_s &area = file->GetArea(walked[q]);
		const wallEdges_s &candidates = WallEdgeCandidates(walked[q]);
		for (int c = 0; c < candidates.count && numEdges < maxEdges; c++) {
			const int edgeNum = wallEdgeNums[size_t(candidates.first + c)];
			const int absEdgeNum = abs(edgeNum);
			// an edge a usable link crosses leads on
			bool crossed = false;
			for (const kaReachability *reach = area.reach; reach; reach = reach->next) {
				if ((reach->travelType & travelFlags) && reach->edgeNum == absEdgeNum) {
					crossed = true;
					break;
				}
			}
			if (!crossed && !inOutput(edgeNum)) {
				edges[numEdges++] = edgeNum;
			}
		}
	}
	if (numWalked <= keptWallEdges_s::MAX_AREAS && numEdges <= keptWallEdges_s::MAX_EDGES) {
		keptWallEdges_s keep{};
		keep.travelFlags = travelFlags;
		keep.maxEdges = maxEdges;
		keep.numAreas = numWalked;
		for (int q = 0; q < numWalked; q++) {
			keep.areas[q] = walked[q];
		}
		keep.numEdges = numEdges;
		for (int e = 0; e < numEdges; e++) {
			keep.edges[e] = edges[e];
		}
		keptWallEdges.Add(keep);
	}
	return numEdges;
}

void kaAASLocal::SortWallEdges(int *edges, int numEdges) const {
	if (numEdges <= 0) {
		return;
	}
	KeepAnswersFor();
	// the order is made from the edges' vertices alone, so the same edges
	// given in the same order come back in the same order
	const bool keepable = numEdges <= keptWallEdges_s::MAX_EDGES;
	if (keepable) {
		const keptWallOrder_s *kept = keptWallOrders.Find([&](const keptWallOrder_s &k) {
			return k.numEdges == numEdges && std::equal(edges, edges + numEdges, k.given);
		});
		if (kept) {
			std::copy(kept->sorted, kept->sorted + numEdges, edges);
			return;
		}
	}
	keptWallOrder_s keep{};
	if (keepable) {
		keep.numEdges = numEdges;
		std::copy(edges, edges + numEdges, keep.given);
	}
	struct wallEdge_t {
		int edgeNum;
		int verts[2];
		wallEdge_t *next;
	};
	const size_t count = size_t(numEdges);
	std::vector<wallEdge_t> records(count);
	std::vector<wallEdge_t *> first(count), last(count);
	for (int i = 0; i < numEdges; i++) {
		wallEdge_t &edge = records[size_t(i)];
		edge.edgeNum = edges[i];
		GetEdgeVertexNumbers(edges[i], edge.verts);
		edge.next = nullptr;
		first[size_t(i)] = last[size_t(i)] = &edge;
	}

	int numChains = numEdges;
	for (int i = 0; i < numChains; i++) {
		for (int j = i + 1; j < numChains; j++) {
			if (first[size_t(i)]->verts[0] == last[size_t(j)]->verts[1]) {
				last[size_t(j)]->next = first[size_t(i)];
				first[size_t(i)] = first[size_t(j)];
			} else if (last[size_t(i)]->verts[1] == first[size_t(j)]->verts[0]) {
				last[size_t(i)]->next = first[size_t(j)];
				last[size_t(i)] = last[size_t(j)];
			} else {
				continue;
			}
			// chain j joined chain i: the later chains move down one place
			for (int k = j; k < numChains - 1; k++) {
				first[size_t(k)] = first[size_t(k + 1)];
				last[size_t(k)] = last[size_t(k + 1)];
			}
			numChains--;
			i = -1;
			break;
		}
	}

	int n = 0;
	for (int i = 0; i < numChains; i++) {
		for (const wallEdge_t *edge = first[size_t(i)]; edge; edge = edge->next) {
			edges[n++] = edge->edgeNum;
			if (edge == last[size_t(i)]) {
				break;
			}
		}
	}
	if (keepable) {
		std::copy(edges, edges + numEdges, keep.sorted);
		keptWallOrders.Add(keep);
	}
}
