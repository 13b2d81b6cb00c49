/*
 * Creates the one-way links by which one area is reached from another, each with a travel type,
 * start and end points and a travel time, and hangs them on the area left behind. Areas are
 * flagged first, since the walking passes skip those without the flag. Swimming and level-floor
 * links come next, from shared faces and edges; then each ordered pair still unlinked is compared
 * edge against edge for steps, jumps and drops. Flying links fill in the remaining face
 * neighbours, and the reversed lists are made last, when no more links will be added.
 */
#include "tools/compilers/aas/AASReach.h"

#include "kalib/math/Math.h"
#include "kalib/services/Common.h"
#include "vesk/ai/AASFile.h"

namespace {

// Area flags the compiler honours but never sets: they come with the areas.
const int AREA_WALKABLE_OTHER = 0x8;  // walked on like a floor
const int AREA_LIQUID = 0x10;         // the bit the run time reads as the centre goal
const int AREA_CROUCH = 0x20;

// How many areas a walk-off-ledge trace records to test for portals.
const int LEDGE_TRACE_AREAS = 10;

// The best meeting of an edge of the first area with a floor edge of the
// second, of one kind (floor or water).
struct EdgeCandidate {
	// An unset candidate is far higher than real geometry, so the first meeting found replaces it.
	bool found = false;
	float height = 99999.0f;
	float length = 0.0f;
	kaVec3 start = kaVec3(0.0f, 0.0f, 0.0f);
	kaVec3 end = kaVec3(0.0f, 0.0f, 0.0f);
	kaVec3 normal = kaVec3(0.0f, 0.0f, 0.0f);
	int edgeNum = 0;
};

kaVec3 WithZ(kaVec3 v, float z) {
	v.z = z;
	return v;
}

template <typename T> void Swap(T &a, T &b) {
	const T t = a;
	a = b;
	b = t;
}

}  // namespace

kaAASReach::kaAASReach() : mapFile(nullptr), file(nullptr), numReachabilities(0) {
}

bool kaAASReach::Build(const kaMapFile *mapFile, kaAASFileLocal *file) {
	this->mapFile = mapFile;
	this->file = file;
	numReachabilities = 0;

	common->Printf("[Reachability]\n");
	file->DeleteReachabilities();
	FlagReachableAreas(file);

	const kaAASSettings &settings = file->settings;
	const int numAreas = file->areas.Num();
	// This pass must finish for all areas before the pair pass, which leaves out pairs that
	// ReachabilityExists already finds linked.
	for (int i = 1; i < numAreas; i++) {
		if (!(file->areas[i].flags & AREA_REACHABLE_WALK)) {
			continue;
		}
		if (settings.allowSwimReachabilities) {
			Reachability_Swim(i);
		}
		Reachability_EqualFloorHeight(i);
	}

	int lastPercent = -1;
	for (int i = 1; i < numAreas; i++) {
		if (!(file->areas[i].flags & AREA_REACHABLE_WALK)) {
			continue;
		}
		// Both orders of a pair are tried, because the way back can differ: a high ledge may be a
		// drop in one direction and a barrier jump, or nothing, in the other.
		for (int j = 0; j < numAreas; j++) {
			if (j == i || !(file->areas[j].flags & AREA_REACHABLE_WALK) || ReachabilityExists(i, j)) {
				continue;
			}
			Reachability_Step_Barrier_WaterJump_WalkOffLedge(i, j);
		}
		// Printed only when the whole percentage changes: with 2000 areas, 20 of them in a row
		// share one value.
		const int percent = 100 * i / numAreas;
		if (percent > lastPercent) {
			common->Printf("\r%6d%%", percent);
			lastPercent = percent;
		}
	}

	// Coming last, flying adds links only to neighbours that have no walking or swimming link yet,
	// since LinkFaceNeighbours skips linked pairs.
	if (settings.allowFlyReachabilities) {
		for (int i = 1; i < numAreas; i++) {
			Reachability_Fly(i);
		}
	}

	// Clustering follows the reversed lists as well, so they have to cover the links of all the
	// passes above.
	file->LinkReversedReachability();
	common->Printf("\r%6d reachabilities\n", numReachabilities);
	return true;
}

void kaAASReach::FlagReachableAreas(kaAASFileLocal *file) {
	int numExamined = 0;
	for (int i = 1; i < file->areas.Num(); i++) {
		aasArea_s &area = file->areas[i];
		if ((area.flags & (AREA_FLOOR | AREA_WALKABLE_OTHER)) || (area.contents & AREACONTENTS_WATER)) {
			area.flags |= AREA_REACHABLE_WALK;
		}
		if (file->settings.allowFlyReachabilities) {
			area.flags |= AREA_REACHABLE_FLY;
		}
		numExamined++;
	}
	common->Printf("%6d reachable areas\n", numExamined);
}

// Looks in one direction only; a link from toAreaNum back to fromAreaNum does not count.
bool kaAASReach::ReachabilityExists(int fromAreaNum, int toAreaNum) const {
	for (const kaReachability *reach = file->areas[fromAreaNum].reach; reach; reach = reach->next) {
		if (reach->toAreaNum == toAreaNum) {
			return true;
		}
	}
	return false;
}

// The link goes to the head of the list, so the list runs from newest to oldest.
void kaAASReach::AddReachabilityToArea(kaReachability *reach, int areaNum) {
	aasArea_s &area = file->areas[areaNum];
	reach->next = area.reach;
	area.reach = reach;
	numReachabilities++;
}

// The area numbers fit in a short because StoreFile stops the compile above 32767 areas. The
// caller still has to set the points, edge and travel time, and to add the link to an area.
kaReachability *kaAASReach::NewReachability(int travelType, int fromAreaNum, int toAreaNum) const {
	kaReachability *reach = AAS_NewReachability(travelType);
	reach->fromAreaNum = short(fromAreaNum);
	reach->toAreaNum = short(toAreaNum);
	return reach;
}

int kaAASReach::AreaAcrossFace(int f) const {
	const aasFace_s &face = file->faces[abs(f)];
	return f >= 0 ? face.areas[1] : face.areas[0];
}

// Moves the point half a unit into the neighbour. The face's normal points towards areas[0], so
// from there the way across is against it: with a normal along +x and a face at x = 100, a
// non-negative f gives 99.5 and a negative one 100.5.
kaVec3 kaAASReach::PointAcrossFace(const kaVec3 &point, int f) const {
	const kaVec3 &normal = file->planeList[file->faces[abs(f)].planeNum].Normal();
	return f >= 0 ? point - normal * 0.5f : point + normal * 0.5f;
}

void kaAASReach::LinkFaceNeighbours(int areaNum, int travelType, int neighbourContents) {
	const aasArea_s &area = file->areas[areaNum];
	for (int i = 0; i < area.numFaces; i++) {
		const int f = file->faceIndex[area.firstFace + i];
		const int otherAreaNum = AreaAcrossFace(f);
		if (otherAreaNum == 0) {
			continue;
		}
		// The neighbour must have all the bits asked for. With 0, as for flying, this test lets
		// every neighbour pass.
		if ((file->areas[otherAreaNum].contents & neighbourContents) != neighbourContents) {
			continue;
		}
		// Neighbours sharing several faces are linked once, through the first of them.
		if (ReachabilityExists(areaNum, otherAreaNum)) {
			continue;
		}
		kaReachability *reach = NewReachability(travelType, areaNum, otherAreaNum);
		reach->start = file->FaceCenter(abs(f));
		reach->end = PointAcrossFace(reach->start, f);
		reach->edgeNum = 0;
		reach->travelTime = 1;
		AddReachabilityToArea(reach, areaNum);
	}
}

void kaAASReach::Reachability_Swim(int areaNum) {
	if (!(file->areas[areaNum].contents & AREACONTENTS_WATER)) {
		return;
	}
	LinkFaceNeighbours(areaNum, TRAVEL_SWIM, AREACONTENTS_WATER);
}

void kaAASReach::Reachability_Fly(int areaNum) {
	LinkFaceNeighbours(areaNum, TRAVEL_FLY, 0);
}

// Compares edge numbers, not positions, which works because GetEdge stores an edge between the
// same two vertices only once. Signs are dropped, as the two faces may run along the edge in
// opposite directions. 0 means no common edge, as edge 0 is the dummy.
int kaAASReach::SharedFloorEdge(int area1num, int area2num) const {
	const aasArea_s &area1 = file->areas[area1num];
	const aasArea_s &area2 = file->areas[area2num];
	for (int i = 0; i < area1.numFaces; i++) {
		const aasFace_s &face1 = file->faces[abs(file->faceIndex[area1.firstFace + i])];
		if (!(face1.flags & FACE_FLOOR)) {
			continue;
		}
		for (int j = 0; j < area2.numFaces; j++) {
			const aasFace_s &face2 = file->faces[abs(file->faceIndex[area2.firstFace + j])];
			if (!(face2.flags & FACE_FLOOR)) {
				continue;
			}
			for (int k = 0; k < face1.numEdges; k++) {
				const int edge1 = abs(file->edgeIndex[face1.firstEdge + k]);
				for (int l = 0; l < face2.numEdges; l++) {
					if (abs(file->edgeIndex[face2.firstEdge + l]) == edge1) {
						return edge1;
					}
				}
			}
		}
	}
	return 0;
}

void kaAASReach::Reachability_EqualFloorHeight(int areaNum) {
	const aasArea_s &area = file->areas[areaNum];
	if (!(area.flags & AREA_FLOOR)) {
		return;
	}
	// no test for an existing link: a neighbour met through several faces
	// gets one link per face
	for (int i = 0; i < area.numFaces; i++) {
		const int f = file->faceIndex[area.firstFace + i];
		const int otherAreaNum = AreaAcrossFace(f);
		// Where no area lies across the face this reads the dummy area 0, which must therefore
		// never carry the floor flag.
		if (!(file->areas[otherAreaNum].flags & AREA_FLOOR)) {
			continue;
		}
		const int edgeNum = SharedFloorEdge(areaNum, otherAreaNum);
		if (edgeNum == 0) {
			continue;
		}
		kaReachability *reach = NewReachability(TRAVEL_WALK, areaNum, otherAreaNum);
		reach->edgeNum = edgeNum;
		reach->start = file->EdgeCenter(edgeNum);
		// Both floors contain the edge, so there is no height to overcome; the end only moves half
		// a unit into the neighbour.
		reach->end = PointAcrossFace(reach->start, f);
		reach->travelTime = 1;
		AddReachabilityToArea(reach, areaNum);
	}
}

// Where the edge P1-P2 of the first area meets a floor edge P3-P4 of the
// second in the vertical plane through the first: the height difference at
// the lower end of their overlap, the points on both edges there and the
// overlap's length. False when the edges do not overlap.
bool kaAASReach::MeetEdges(const kaVec3 &P1, const kaVec3 &P2, const kaVec3 &P3, const kaVec3 &P4,
	const kaVec3 &orthogonal, float &height, kaVec3 &start, kaVec3 &end, float &length) const {
	kaVec3 p1 = P1, p2 = P2, p3 = P3, p4 = P4;
	// Projects the four points on the horizontal direction of the first edge, turning the problem
	// into two lines over one x axis with z as the height. With a unit vector the x values are
	// plain map units.
	const float orthLengthSqr = orthogonal * orthogonal;
	float x1 = (p1 * orthogonal) / orthLengthSqr, x2 = (p2 * orthogonal) / orthLengthSqr;
	float x3 = (p3 * orthogonal) / orthLengthSqr, x4 = (p4 * orthogonal) / orthLengthSqr;
	// The points are swapped along with their x values, so p1 and p3 are the low ends from here
	// on, whichever way the edges were given.
	if (x1 > x2) {
		Swap(x1, x2);
		Swap(p1, p2);
	}
	if (x3 > x4) {
		Swap(x3, x4);
		Swap(p3, p4);
	}
	const float y1 = p1.z, y2 = p2.z, y3 = p3.z, y4 = p4.z;
	// Edges that merely touch at an end do not count. Past this test the interpolations below
	// cannot divide by zero: whenever the first edge is evaluated at x3, x1 < x3 < x2 holds, and
	// likewise for the other three.
	if (x2 <= x3 || x4 <= x1) {
		return false;
	}

	float dist1, dist2;
	kaVec3 p1a, p2a, p1b, p2b;
	// When both pairs of ends agree to within half a unit, the corners are used as they are,
	// without interpolating.
	if (x1 - 0.5f < x3 && x4 < x2 + 0.5f && x3 - 0.5f < x1 && x2 < x4 + 0.5f) {
		dist1 = y3 - y1;
		dist2 = y4 - y2;
		p1a = p1;
		p2a = p2;
		p1b = p3;
		p2b = p4;
	} else {
		// the low end of the overlap
		if (kaMath::Fabs(x1 - x3) < 0.1f) {
			dist1 = y3 - y1;
			p1a = p1;
			p1b = p3;
		} else if (x1 < x3) {
			// Height of the first edge above x3. If it rises from z 0 at x 0 to z 16 at x 64 and
			// the second edge starts at x 32, z 20, then y is 8 and dist1 is 12.
			const float y = y1 + (x3 - x1) * (y2 - y1) / (x2 - x1);
			dist1 = y3 - y;
			p1a = WithZ(p3, y);
			p1b = p3;
		} else {
			const float y = y3 + (x1 - x3) * (y4 - y3) / (x4 - x3);
			dist1 = y - y1;
			p1a = p1;
			p1b = WithZ(p1, y);
		}
		// the high end
		if (kaMath::Fabs(x2 - x4) < 0.1f) {
			dist2 = y4 - y2;
			p2a = p2;
			p2b = p4;
		} else if (x2 < x4) {
			const float y = y3 + (x2 - x3) * (y4 - y3) / (x4 - x3);
			dist2 = y - y2;
			p2a = p2;
			p2b = WithZ(p2, y);
		} else {
			const float y = y1 + (x4 - x1) * (y2 - y1) / (x2 - x1);
			dist2 = y4 - y;
			p2a = WithZ(p4, y);
			p2b = p4;
		}
	}

	// Nearly parallel edges meet in the middle of the overlap: differences of 8 and 8.5 give
	// height 8 there. With 8 and 12 the meeting moves to the end with 8. The comparison is signed,
	// so of two drops, -40 and -10, the deeper one is taken.
	if (kaMath::Fabs(dist1 - dist2) < 1.0f) {
		height = dist1;
		start = (p1a + p2a) * 0.5f;
		end = (p1b + p2b) * 0.5f;
	} else if (dist1 < dist2) {
		height = dist1;
		start = p1a;
		end = p1b;
	} else {
		height = dist2;
		start = p2a;
		end = p2b;
	}
	length = (p2b - p1b).Length();
	return true;
}

// Finds the best meeting of area 1's floor edges, and separately of its water surface edges, with
// the floor edges of area 2, then adds at most one link chosen by the height difference. A
// positive height means area 2 lies higher. False means no link was added.
bool kaAASReach::Reachability_Step_Barrier_WaterJump_WalkOffLedge(int area1num, int area2num) {
	const aasArea_s &area1 = file->areas[area1num];
	const aasArea_s &area2 = file->areas[area2num];
	const kaAASSettings &settings = file->settings;
	const kaVec3 &up = settings.invGravityDir;

	if (!(area1.flags & AREA_FLOOR) && !(area1.contents & AREACONTENTS_WATER)) {
		return false;
	}
	if (!(area2.flags & AREA_FLOOR) && !(area2.contents & AREACONTENTS_WATER)) {
		return false;
	}
	// Cheap rejection before the nested edge loops: the bounds must come within 2 units of each
	// other in x and y. Height is left to the later cases.
	for (int n = 0; n < 2; n++) {
		if (area1.bounds[0][n] > area2.bounds[1][n] + 2.0f || area1.bounds[1][n] < area2.bounds[0][n] - 2.0f) {
			return false;
		}
	}

	EdgeCandidate floor, water;
	for (int i = 0; i < area1.numFaces; i++) {
		const int f1 = file->faceIndex[area1.firstFace + i];
		const aasFace_s &face1 = file->faces[abs(f1)];
		const bool isFloor = (face1.flags & FACE_FLOOR) != 0;
		if (!isFloor) {
			// a water area jumps out across its near-horizontal surface
			if (!(area1.contents & AREACONTENTS_WATER)) {
				continue;
			}
			// Planes come in opposite pairs, so flipping the lowest bit turns the plane round. It
			// is flipped for the areas[0] side, where the normal points inwards, so that the
			// tested normal points out of the water and must face up.
			const int planeNum = f1 >= 0 ? (face1.planeNum ^ 1) : face1.planeNum;
			if (file->planeList[planeNum].Normal() * up < settings.minFloorCos) {
				continue;
			}
		}
		EdgeCandidate &best = isFloor ? floor : water;
		for (int j = 0; j < face1.numEdges; j++) {
			const int e = file->edgeIndex[face1.firstEdge + j];
			// Selects the order of the two vertices, which decides where the normal below points.
			// For a water surface the sign of the face matters too, since areas on its two sides
			// see the outline run in opposite directions.
			const int side = isFloor ? (e < 0) : ((e < 0) == (f1 < 0));
			const aasEdge_s &edge1 = file->edges[abs(e)];
			const kaVec3 &P1 = file->vertices[edge1.vertexNum[1 - side]];
			const kaVec3 &P2 = file->vertices[edge1.vertexNum[side]];
			// the vertical plane through the edge, its normal pointing out of area 1
			kaVec3 normal = (P2 - P1).Cross(up);
			normal.Normalize();
			const float dist = normal * P1;
			const kaVec3 orthogonal = up.Cross(normal);

			for (int k = 0; k < area2.numFaces; k++) {
				const aasFace_s &face2 = file->faces[abs(file->faceIndex[area2.firstFace + k])];
				if (!(face2.flags & FACE_FLOOR)) {
					continue;
				}
				for (int l = 0; l < face2.numEdges; l++) {
					const aasEdge_s &edge2 = file->edges[abs(file->edgeIndex[face2.firstEdge + l])];
					const kaVec3 &P3 = file->vertices[edge2.vertexNum[0]];
					const kaVec3 &P4 = file->vertices[edge2.vertexNum[1]];
					// Both ends of the second edge must lie within 0.2 units of the plane, which
					// leaves out edges that cross it or run parallel further away.
					if (kaMath::Fabs(normal * P3 - dist) > 0.2f || kaMath::Fabs(normal * P4 - dist) > 0.2f) {
						continue;
					}
					float height, length;
					kaVec3 start, end;
					if (!MeetEdges(P1, P2, P3, P4, orthogonal, height, start, end, length)) {
						continue;
					}
					// The lowest meeting wins, but within one unit of height the longer overlap is
					// preferred: a best of height 8 and length 16 gives way to one of height 8.5
					// and length 64.
					if (height < best.height || (height < best.height + 1.0f && length > best.length)) {
						best.found = true;
						best.height = height;
						best.length = length;
						best.start = start;
						best.end = end;
						best.normal = normal;
						if (isFloor) {
							best.edgeNum = abs(e);
						}
					}
				}
			}
		}
	}

	const bool crouch1 = (area1.flags & AREA_CROUCH) != 0, crouch2 = (area2.flags & AREA_CROUCH) != 0;
	kaReachability *reach = nullptr;
	// The order of these cases matters, as the first match wins. With a maxStepHeight of 16, a
	// floor height of 10 is a walk, 16 is left to the jumps, -10 is a walk down and -16 is a drop.
	// A height of exactly 0 is taken here.
	if (floor.found && floor.height >= 0.0f && floor.height < settings.maxStepHeight) {
		reach = NewReachability(TRAVEL_WALK, area1num, area2num);
		// The normal points out of area 1, so start and end are both pushed past the edge towards
		// area 2.
		reach->start = floor.start + floor.normal * 0.1f;
		reach->end = floor.end + floor.normal * 0.5f;
		reach->edgeNum = floor.edgeNum;
		reach->travelTime = uint16_t(crouch2 ? settings.tt_startCrouching : 0);
	} else if (water.found && (area1.flags & AREA_LIQUID) && !crouch1 &&
			   water.height < settings.maxWaterJumpHeight + 24.0f && !crouch2) {
		reach = NewReachability(TRAVEL_WATER_JUMP, area1num, area2num);
		reach->start = water.start;
		reach->end = water.end + water.normal * 15.0f;
		reach->edgeNum = floor.edgeNum;
		reach->travelTime = uint16_t(settings.tt_waterJump);
	} else if (floor.found && floor.height > 0.0f && floor.height < settings.maxBarrierHeight &&
			   (!water.found || floor.height - water.height < 16.0f) && !crouch1 && !crouch2) {
		// Both heights are measured up to area 2, so their difference is how far the water surface
		// lies above area 1's floor. Heights of 40 from the floor and 30 from the water mean 10
		// units of water, which still allows the jump.
		reach = NewReachability(TRAVEL_BARRIER_JUMP, area1num, area2num);
		reach->start = floor.start + floor.normal * 0.1f;
		reach->end = floor.end + floor.normal * 0.5f;
		reach->edgeNum = floor.edgeNum;
		reach->travelTime = uint16_t(settings.tt_barrierJump);
	} else if (floor.found && floor.height > -settings.maxStepHeight && floor.height < 0.0f) {
		reach = NewReachability(TRAVEL_WALK, area1num, area2num);
		reach->start = floor.start + floor.normal * 0.1f;
		reach->end = floor.end + floor.normal * 0.5f;
		reach->edgeNum = floor.edgeNum;
		reach->travelTime = 1;
	} else if (floor.found && floor.height <= -settings.maxStepHeight &&
			   (settings.maxFallHeight == 0.0f || kaMath::Fabs(floor.height) < settings.maxFallHeight)) {
		const kaVec3 end = floor.end + floor.normal * 2.0f;
		// The fall is traced straight down beside the ledge, from the height of its edge to 4
		// units above the landing point. If that fails the pair gets no link, as this is the last
		// case.
		if (!LedgeLandsIn(kaVec3(end.x, end.y, floor.start.z), end + kaVec3(0.0f, 0.0f, 4.0f), area2num)) {
			return false;
		}
		reach = NewReachability(TRAVEL_WALK_OFF_LEDGE, area1num, area2num);
		reach->start = floor.start;
		reach->end = end;
		reach->edgeNum = floor.edgeNum;
		reach->travelTime = FallTravelTime(kaMath::Fabs(floor.height));
	}
	if (!reach) {
		return false;
	}
	AddReachabilityToArea(reach, area1num);
	return true;
}

// The drop counts only if the trace is unobstructed and ends in the expected area, which must not
// be the dummy 0.
bool kaAASReach::LedgeLandsIn(const kaVec3 &start, const kaVec3 &end, int areaNum) const {
	int areaNums[LEDGE_TRACE_AREAS];
	aasTrace_s trace;
	trace.maxAreas = LEDGE_TRACE_AREAS;
	trace.areas = areaNums;
	file->Trace(trace, start, end);
	if (trace.lastAreaNum != areaNum || trace.lastAreaNum == 0 || trace.fraction < 1.0f) {
		return false;
	}
	// A link that jumps over a portal area would let the cluster flood pass from one side to the
	// other without stopping there. The two sides could then become one cluster, and the portal
	// would lose its mark in TestPortals.
	return !PassesPortal(trace);
}

bool kaAASReach::PassesPortal(const aasTrace_s &trace) const {
	for (int i = 0; i < trace.numAreas; i++) {
		if (file->areas[trace.areas[i]].contents & AREACONTENTS_CLUSTERPORTAL) {
			return true;
		}
	}
	return false;
}

// Time grows linearly with the fall, and the fraction is cut off. With a gravity of 1000 and a
// start time of 20, a fall of 200 units takes 200 * 50 / 1000 + 20 = 30.
uint16_t kaAASReach::FallTravelTime(float fall) const {
	const kaAASSettings &settings = file->settings;
	return uint16_t(unsigned(fall * 50.0f / settings.gravityValue + float(settings.tt_startWalkOffLedge)));
}

void kaAASReach::Reachability_WalkOffLedge(int areaNum) {
	const aasArea_s &area = file->areas[areaNum];
	const kaAASSettings &settings = file->settings;
	if (!(area.flags & AREA_FLOOR) || (area.contents & AREACONTENTS_WATER)) {
		return;
	}
	for (int i = 0; i < area.numFaces; i++) {
		const int f = file->faceIndex[area.firstFace + i];
		const aasFace_s &face = file->faces[abs(f)];
		if (!(face.flags & FACE_FLOOR)) {
			continue;
		}
		const kaVec3 &planeNormal = file->planeList[f >= 0 ? face.planeNum : (face.planeNum ^ 1)].Normal();
		for (int j = 0; j < face.numEdges; j++) {
			const int e = file->edgeIndex[face.firstEdge + j];
			const aasEdge_s &edge = file->edges[abs(e)];
			const kaVec3 &P1 = file->vertices[edge.vertexNum[e < 0 ? 1 : 0]];
			const kaVec3 &P2 = file->vertices[edge.vertexNum[e < 0 ? 0 : 1]];
			const kaVec3 mid = (P1 + P2) * 0.5f;
			// Lies in the floor's plane at right angles to the edge; the trace end is moved half a
			// unit along it.
			kaVec3 dir = planeNormal.Cross(P2 - P1);
			dir.Normalize();
			kaVec3 end = mid + dir * 0.5f;
			// Reaching one unit below the limit lets the trace run past it, so the fall test
			// further down can tell a landing within the limit from a deeper one.
			end.z -= settings.maxFallHeight + 1.0f;

			int areaNums[LEDGE_TRACE_AREAS];
			aasTrace_s trace;
			trace.maxAreas = LEDGE_TRACE_AREAS;
			trace.areas = areaNums;
			file->Trace(trace, mid, end);
			const int otherAreaNum = trace.lastAreaNum;
			// Nothing to link when the trace ends in no area or never leaves this one.
			if (otherAreaNum == 0 || otherAreaNum == areaNum) {
				continue;
			}
			const float fall = kaMath::Fabs(mid.z - trace.endpos.z);
			const aasArea_s &other = file->areas[otherAreaNum];
			if (fall > settings.maxFallHeight) {
				continue;
			}
			if (!(other.flags & AREA_FLOOR) && !(other.contents & AREACONTENTS_WATER)) {
				continue;
			}
			if (ReachabilityExists(areaNum, otherAreaNum) || PassesPortal(trace)) {
				continue;
			}
			kaReachability *reach = NewReachability(TRAVEL_WALK_OFF_LEDGE, areaNum, otherAreaNum);
			reach->start = mid;
			reach->end = trace.endpos;
			reach->edgeNum = abs(e);
			reach->travelTime = FallTravelTime(fall);
			AddReachabilityToArea(reach, areaNum);
		}
	}
}
