// An area-awareness set: the navigation data of one monster size for the
// loaded map, as the game reaches it. The game makes one per AAS type at
// start-up and gives each the map's file at every map load; a set without a
// file answers every query as a map without areas.
//
// The queries are read-only for the caller but fill the routing's caches and
// work tables: one query at a time, on the game thread.
#pragma once

#include "kalib/Str.h"
#include "kalib/bv/Bounds.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"
#include "vesk/ai/AASFile.h"

// The point to head for now along a path.
struct aasPath_s {
	int type;               // 0 plain; 1 over a ledge, 2 a barrier jump, 3 a TRAVEL_TYPE_20 link next
	kaVec3 moveGoal;        // the point to move to now
	int moveAreaNum;        // its area
	kaVec3 secondaryGoal;   // types 1 to 3: where that link ends
	const kaReachability *reachability;  // types 1 to 3: that link
};

struct aasGoal_s {
	int areaNum;
	kaVec3 origin;
};

struct aasObstacle_s {
	kaBounds bounds;          // filled by the caller
	kaBounds expandedBounds;  // grown by the monster's box by the search
};

typedef int aasHandle_t;

class kaAAS;

// The acceptance test of a nearest-goal search: offered areas in order of
// travel time, it says whether one will do.
class kaAASCallback {
public:
	virtual ~kaAASCallback() {}
	virtual bool TestArea(const kaAAS *aas, int areaNum) = 0;
};

class kaAAS {
public:
	static kaAAS *Alloc();
	virtual ~kaAAS() {}

	// Loads the set's file for the map (keeps the one loaded when name and
	// CRC are the same); false when none can be used.
	virtual bool Init(const kaStr &mapName, unsigned int mapFileCRC) = 0;
	virtual void Stats() const = 0;
	// Null while no file is loaded.
	virtual const kaAASSettings *GetSettings() const = 0;

	virtual int PointAreaNum(const kaVec3 &origin) const = 0;
	// Areas the routing has closed are never answered.
	virtual int PointReachableAreaNum(const kaVec3 &origin, const kaBounds &searchBounds,
		const int areaFlags) const = 0;
	virtual int BoundsReachableAreaNum(const kaBounds &bounds, const int areaFlags) const = 0;
	virtual void PushPointIntoAreaNum(int areaNum, kaVec3 &origin) const = 0;
	virtual kaVec3 AreaCenter(int areaNum) const = 0;
	virtual int AreaFlags(int areaNum) const = 0;
	virtual int AreaTravelFlags(int areaNum) const = 0;
	virtual bool Trace(aasTrace_s &trace, const kaVec3 &start, const kaVec3 &end) const = 0;
	virtual const kaPlane &GetPlane(int planeNum) const = 0;
	// The floor edges around the area and its neighbours within the bounds
	// that no usable link crosses; returns how many were written.
	virtual int GetWallEdges(int areaNum, const kaBounds &bounds, int travelFlags, int *edges,
		int maxEdges) const = 0;
	// Orders the edges into chains, each edge's end the next one's start.
	virtual void SortWallEdges(int *edges, int numEdges) const = 0;
	// The vertices of a signed edge number in walking order.
	virtual void GetEdgeVertexNumbers(int edgeNum, int verts[2]) const = 0;
	virtual void GetEdge(int edgeNum, kaVec3 &start, kaVec3 &end) const = 0;

	// Closes (disabled) or opens the areas inside the bounds whose contents
	// share a bit with areaContents; true when there was such an area.
	virtual bool SetAreaState(const kaBounds &bounds, const int areaContents, bool disabled) = 0;
	// A handle, the obstacle's place in the list; -1 without a file.
	virtual aasHandle_t AddObstacle(const kaBounds &bounds) = 0;
	// The handles after the removed one move down by one.
	virtual void RemoveObstacle(const aasHandle_t handle) = 0;
	virtual void RemoveAllObstacles() = 0;
	// The travel time of the route, 0 when there is none.
	virtual int TravelTimeToGoalArea(int areaNum, const kaVec3 &origin, int goalAreaNum,
		int travelFlags) const = 0;
	// The first link to take (none when already there) and the travel time.
	virtual bool RouteToGoalArea(int areaNum, const kaVec3 origin, int goalAreaNum, int travelFlags,
		int &travelTime, const kaReachability **reach) const = 0;

	virtual bool WalkPathToGoal(aasPath_s &path, int areaNum, const kaVec3 &origin, int goalAreaNum,
		const kaVec3 &goalOrigin, int travelFlags) const = 0;
	virtual bool WalkPathValid(int areaNum, const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin,
		int travelFlags, kaVec3 &endPos, int &endAreaNum) const = 0;
	virtual bool FlyPathToGoal(aasPath_s &path, int areaNum, const kaVec3 &origin, int goalAreaNum,
		const kaVec3 &goalOrigin, int travelFlags) const = 0;
	virtual bool FlyPathValid(int areaNum, const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin,
		int travelFlags, kaVec3 &endPos, int &endAreaNum) const = 0;

	// The nearest area by travel time that the callback accepts, avoiding the
	// obstacles; false (goal at the start) when there is none.
	virtual bool FindNearestGoal(aasGoal_s &goal, int areaNum, const kaVec3 origin, const kaVec3 &target,
		int travelFlags, aasObstacle_s *obstacles, int numObstacles, kaAASCallback &callback) const = 0;

	// The debug display at the point that the aas_ console variables ask
	// for, drawn for this frame.
	virtual void Test(const kaVec3 &origin) const = 0;
	// The route and the next path point toward the goal, walking or flying,
	// drawn for this frame.
	virtual void ShowWalkPath(const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin) const = 0;
	virtual void ShowFlyPath(const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin) const = 0;

	virtual void Shutdown() = 0;
};
