// The reachability pass of the area-awareness compiler: links the areas of a
// freshly stored file wherever the file's agent can move from one to the next
// (walk, walk off a ledge, barrier jump, swim, water jump, fly), each link
// saying from which point to which point, across which edge and at what cost
// in travel time. It also marks the areas that can be reached by walking and
// by flying. All geometry comes from the file's lists and every physics value
// from the settings stored in it.
#pragma once

#include <cstdint>

#include "kalib/math/Vector.h"

class kaMapFile;
struct aasTrace_s;
class kaAASFileLocal;
class kaReachability;

class kaAASReach {
public:
	kaAASReach();

	// Deletes the file's links and links its areas anew; always true.
	bool Build(const kaMapFile *mapFile, kaAASFileLocal *file);

	// Flags every area reachable by walking or flying as its floor, its
	// water and the fly setting allow.
	void FlagReachableAreas(kaAASFileLocal *file);
	// Whether the area already has a link, of any kind, to the other one.
	bool ReachabilityExists(int fromAreaNum, int toAreaNum) const;
	// Puts the link at the head of the area's list.
	void AddReachabilityToArea(kaReachability *reach, int areaNum);

	// Links into the neighbours across the area's faces.
	void Reachability_Swim(int areaNum);
	void Reachability_EqualFloorHeight(int areaNum);
	void Reachability_Fly(int areaNum);
	// The single best way from the first area into the second: step, water
	// jump, barrier jump, step down or walk off a ledge. True when a link
	// was made.
	bool Reachability_Step_Barrier_WaterJump_WalkOffLedge(int area1num, int area2num);
	// Walk-off-ledge links found by tracing down beyond every floor edge;
	// Build does not use it.
	void Reachability_WalkOffLedge(int areaNum);

	int NumReachabilities() const { return numReachabilities; }

private:
	const kaMapFile *mapFile;  // not read by the pass
	kaAASFileLocal *file;
	int numReachabilities;  // made during this Build

	kaReachability *NewReachability(int travelType, int fromAreaNum, int toAreaNum) const;
	// The area across the face entry f of an area's face index, and the
	// point half a unit into it from a point on the face.
	int AreaAcrossFace(int f) const;
	kaVec3 PointAcrossFace(const kaVec3 &point, int f) const;
	// A link of the type into every neighbour across the area's faces whose
	// contents hold the given bits and that has none yet.
	void LinkFaceNeighbours(int areaNum, int travelType, int neighbourContents);
	// The first edge that a floor face of each area shares, 0 for none.
	int SharedFloorEdge(int area1num, int area2num) const;
	bool MeetEdges(const kaVec3 &P1, const kaVec3 &P2, const kaVec3 &P3, const kaVec3 &P4, const kaVec3 &orthogonal,
		float &height, kaVec3 &start, kaVec3 &end, float &length) const;
	// Whether a drop traced from start to end lands in the area unhindered,
	// passing no cluster portal.
	bool LedgeLandsIn(const kaVec3 &start, const kaVec3 &end, int areaNum) const;
	bool PassesPortal(const aasTrace_s &trace) const;
	uint16_t FallTravelTime(float fall) const;
};
