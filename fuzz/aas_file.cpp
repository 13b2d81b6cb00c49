// Any bytes as an area-awareness file, loaded by a set as a map load does
// (any map CRC accepted). What loads is queried as the monsters would: the
// areas of its goal points, traces, routes and paths between the first areas,
// the wall edges round them, the nearest goal, area states and obstacles.
#include <cstdint>

#include "FuzzServices.h"
#include "kalib/Lib.h"
#include "vesk/ai/AAS_local.h"

namespace {

const int MAX_AREAS = 12;

struct AcceptLast : kaAASCallback {
	int last = 0;
	bool TestArea(const kaAAS *, int areaNum) override { return areaNum == last; }
};

void Query(kaAASLocal &aas) {
	const int numAreas = aas.file->GetNumAreas();
	if (numAreas < 2) {
		return;
	}
	const int n = numAreas < MAX_AREAS ? numAreas : MAX_AREAS;
	const kaBounds search = aas.GetSettings()->boundingBoxes[0];
	for (int i = 1; i < n; i++) {
		const kaVec3 center = aas.AreaCenter(i);
		aas.PointReachableAreaNum(center, search, AREA_REACHABLE_WALK | AREA_REACHABLE_FLY);
		kaVec3 pushed = center;
		aas.PushPointIntoAreaNum(i, pushed);
		int edges[64];
		const int numEdges = aas.GetWallEdges(i, kaBounds(center).Expand(256.0f), TRAVEL_WALK, edges, 64);
		aas.SortWallEdges(edges, numEdges);
		for (int j = 1; j < n; j++) {
			const kaVec3 goal = aas.AreaCenter(j);
			int areas[8];
			aasTrace_s trace;
			trace.maxAreas = 8;
			trace.areas = areas;
			aas.Trace(trace, center, goal);
			aas.TravelTimeToGoalArea(i, center, j, 0x400802);
			aasPath_s path;
			aas.WalkPathToGoal(path, i, center, j, goal, 0x400002);
			aas.FlyPathToGoal(path, i, center, j, goal, 0x400802);
		}
		AcceptLast callback;
		callback.last = n - 1;
		aasObstacle_s obstacle;
		obstacle.bounds = kaBounds(aas.AreaCenter(n - 1)).Expand(8.0f);
		aasGoal_s goal;
		aas.FindNearestGoal(goal, i, center, pushed, 0x400002, &obstacle, 1, callback);
	}
	const kaBounds everything(kaVec3(-1e6f, -1e6f, -1e6f), kaVec3(1e6f, 1e6f, 1e6f));
	const aasHandle_t handle = aas.AddObstacle(kaBounds(aas.AreaCenter(1)).Expand(32.0f));
	aas.SetAreaState(everything, -1, true);
	aas.TravelTimeToGoalArea(1, aas.AreaCenter(1), n - 1, 0x400002);
	aas.SetAreaState(everything, -1, false);
	aas.RemoveObstacle(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	FuzzFileServices(data, size, false);
	kaAASLocal aas;
	try {
		if (aas.Init("maps/fuzz.aas48", 0)) {
			Query(aas);
		}
	} catch (const kaException &) {
	}
	return 0;
}
