// Routing: hand-computed travel times along the corridor, across a portal and
// through water, the caches with their chains and memory cap, area states,
// obstacles and the nearest-goal search.
#include <set>

#include "AASFixture.h"

namespace {

const int WALK = 0x400002;
const int FLY = 0x400802;

struct Route {
	bool found;
	int time;
	const kaReachability *reach;
};

Route RouteOf(const kaAAS &set, int from, const kaVec3 &origin, int to, int flags = WALK) {
	Route r;
	r.found = set.RouteToGoalArea(from, origin, to, flags, r.time, &r.reach);
	return r;
}

// Accepts the areas it is given, and records what it was offered.
struct AcceptAreas : kaAASCallback {
	explicit AcceptAreas(std::set<int> accept) : accept(accept) {}
	bool TestArea(const kaAAS *, int areaNum) override {
		offered.push_back(areaNum);
		return accept.count(areaNum) != 0;
	}
	std::set<int> accept;
	std::vector<int> offered;
};

int NumCaches(const kaAASLocal &set) {
	int n = 0;
	for (const kaRoutingCache *c = set.cacheListStart; c; c = c->lruNext) {
		n++;
	}
	return n;
}

}  // namespace

TEST_F(AASTest, ACorridorRouteCountsTheGoalLinksAndTheWayThroughEachArea) {
	AASBuilder b = Corridor();
	kaAASLocal &set = Load(b);
	// 1 for the goal, 10 for each link, 300 units across B, 30 to A's link
	const Route r = RouteOf(set, A, kaVec3(70, 0, 0), C);
	ASSERT_TRUE(r.found);
	EXPECT_EQ(r.time, 1 + 10 + 100 + 10 + 10);
	ASSERT_NE(r.reach, nullptr);
	EXPECT_EQ(r.reach->toAreaNum, B);
	EXPECT_EQ(set.TravelTimeToGoalArea(C, kaVec3(450, 0, 0), A, WALK), 1 + 10 + 100 + 10 + 16);

	const Route self = RouteOf(set, B, kaVec3(200, 0, 0), B);
	EXPECT_TRUE(self.found);
	EXPECT_EQ(self.time, 0);
	EXPECT_EQ(self.reach, nullptr);

	for (const auto &c : { std::make_pair(0, C), std::make_pair(4, C), std::make_pair(A, 9) }) {
		services.common.printed.clear();
		EXPECT_FALSE(RouteOf(set, c.first, kaVec3(0, 0, 0), c.second).found);
		const std::string expected = c.first != A
			? "RouteToGoalArea: areaNum " + std::to_string(c.first) + " out of range\n"
			: "RouteToGoalArea: goalAreaNum 9 out of range\n";
		EXPECT_EQ(services.common.printed, expected);
	}
}

TEST_F(AASTest, WaterCostsTwiceTheAirAndNeedsItsTravelFlag) {
	AASBuilder b = Corridor(true);
	kaAASLocal &set = Load(b);
	EXPECT_FALSE(RouteOf(set, A, kaVec3(70, 0, 0), C).found);
	const Route r = RouteOf(set, A, kaVec3(70, 0, 0), C, WALK | TRAVEL_WATER);
	ASSERT_TRUE(r.found);
	EXPECT_EQ(r.time, 1 + 10 + 200 + 10 + 10);
}

TEST_F(AASTest, RoutesBetweenClustersGoThroughThePortalArea) {
	AASBuilder b;
	A = b.AddArea(Box(0, -50, 0, 100, 50, 100));
	const int P = b.AddArea(Box(100, -50, 0, 200, 50, 100));
	C = b.AddArea(Box(200, -50, 0, 300, 50, 100));
	const int D = b.AddArea(Box(300, -50, 0, 400, 50, 100));
	b.SetCluster(C, 2);
	b.SetCluster(D, 2);
	b.MakePortal(P, 1, 2);
	b.AddReach(A, P, TRAVEL_WALK, kaVec3(100, 0, 0), kaVec3(100, 0, 0), 10);
	b.AddReach(P, A, TRAVEL_WALK, kaVec3(100, 0, 0), kaVec3(100, 0, 0), 10);
	b.AddReach(P, C, TRAVEL_WALK, kaVec3(200, 0, 0), kaVec3(200, 0, 0), 10);
	b.AddReach(C, P, TRAVEL_WALK, kaVec3(200, 0, 0), kaVec3(200, 0, 0), 10);
	// D leads out but nothing leads into it
	b.AddReach(D, C, TRAVEL_WALK, kaVec3(300, 0, 0), kaVec3(300, 0, 0), 10);
	kaAASLocal &set = Load(b);
	// the longest way through the portal: 100 units, 33
	EXPECT_EQ(set.file->GetPortal(1).largestAreaTravelTime, 33);

	// the portal's time to C (12), A's time to the portal (11), the way through it
	const Route r = RouteOf(set, A, kaVec3(70, 0, 0), C);
	ASSERT_TRUE(r.found);
	EXPECT_EQ(r.time, 12 + 11 + 33);
	EXPECT_EQ(r.reach->toAreaNum, P);
	// from the portal area: its time and the way to its link
	const Route fromPortal = RouteOf(set, P, kaVec3(150, 0, 0), C);
	ASSERT_TRUE(fromPortal.found);
	EXPECT_EQ(fromPortal.time, 12 + 16);
	EXPECT_EQ(fromPortal.reach->toAreaNum, C);
	// a goal the portal cannot reach is no route, from the portal too
	EXPECT_FALSE(RouteOf(set, A, kaVec3(70, 0, 0), D).found);
	const Route none = RouteOf(set, P, kaVec3(150, 0, 0), D);
	EXPECT_FALSE(none.found);
	EXPECT_EQ(none.reach, nullptr);
	EXPECT_EQ(none.time, 0);
}

TEST_F(AASTest, EachTravelFlagSetHasItsCacheInTheGoalsChain) {
	AASBuilder b = Corridor();
	kaAASLocal &set = Load(b);
	RouteOf(set, A, kaVec3(70, 0, 0), C, WALK);
	const int afterOne = NumCaches(set);
	RouteOf(set, A, kaVec3(70, 0, 0), C, WALK);
	EXPECT_EQ(NumCaches(set), afterOne);
	RouteOf(set, A, kaVec3(70, 0, 0), C, FLY);
	EXPECT_EQ(NumCaches(set), 2 * afterOne);
	const kaRoutingCache *head = set.clusterAreaCaches[size_t(set.file->GetArea(C).clusterAreaNum)];
	ASSERT_NE(head, nullptr);
	ASSERT_NE(head->chainNext, nullptr);
	EXPECT_EQ(head->travelFlags, FLY);
	EXPECT_EQ(head->chainNext->travelFlags, WALK);
	EXPECT_EQ(head->chainNext->chainNext, nullptr);
	EXPECT_EQ(head->Size(), 3 * 3 + 48);
}

TEST_F(AASTest, ARouteCutsTheCachesBackToTheirLimitOldestFirst) {
	AASBuilder b = Corridor();
	kaAASLocal &set = Load(b);
	// every other set of flags makes caches of its own
	int flags = WALK;
	while (set.cacheMemoryUsed <= ROUTING_CACHE_MEMORY_LIMIT) {
		flags += 0x10000;
		RouteOf(set, A, kaVec3(70, 0, 0), C, flags);
	}
	const int oldest = set.cacheListStart->travelFlags;
	// the newest flags' caches are the last to go: this route builds nothing
	RouteOf(set, A, kaVec3(70, 0, 0), C, flags);
	EXPECT_LE(set.cacheMemoryUsed, ROUTING_CACHE_MEMORY_LIMIT);
	EXPECT_GT(set.cacheMemoryUsed, ROUTING_CACHE_MEMORY_LIMIT - 200);
	EXPECT_NE(set.cacheListStart->travelFlags, oldest);
	int charged = 0;
	for (const kaRoutingCache *c = set.cacheListStart; c; c = c->lruNext) {
		charged += c->Size();
	}
	EXPECT_EQ(charged, set.cacheMemoryUsed);
	EXPECT_EQ(RouteOf(set, A, kaVec3(70, 0, 0), C, WALK).time, 131);
}

TEST_F(AASTest, ClosingAreasByContentsClosesTheirRoutes) {
	AASBuilder b = Corridor(false, AREA_FLOOR | AREA_REACHABLE_WALK, AREACONTENTS_OBSTACLE);
	kaAASLocal &set = Load(b);
	const kaBounds door = Box(240, -10, 10, 260, 10, 20);
	EXPECT_EQ(RouteOf(set, A, kaVec3(70, 0, 0), C).time, 131);
	EXPECT_FALSE(set.SetAreaState(door, AREACONTENTS_WATER, true));
	EXPECT_EQ(RouteOf(set, A, kaVec3(70, 0, 0), C).time, 131);

	EXPECT_TRUE(set.SetAreaState(door, AREACONTENTS_CLUSTERPORTAL | AREACONTENTS_OBSTACLE, true));
	EXPECT_NE(set.AreaTravelFlags(B) & TRAVEL_INVALID, 0);
	EXPECT_FALSE(RouteOf(set, A, kaVec3(70, 0, 0), C).found);
	// closing it again finds it and drops nothing
	const int caches = NumCaches(set);
	EXPECT_GT(caches, 0);
	EXPECT_TRUE(set.SetAreaState(door, AREACONTENTS_OBSTACLE, true));
	EXPECT_EQ(NumCaches(set), caches);

	EXPECT_TRUE(set.SetAreaState(door, AREACONTENTS_OBSTACLE, false));
	EXPECT_EQ(RouteOf(set, A, kaVec3(70, 0, 0), C).time, 131);
}

TEST_F(AASTest, ObstaclesCloseTheLinksThroughThemUntilTheLastIsRemoved) {
	AASBuilder b = Corridor();
	kaAASLocal &set = Load(b);
	const kaBounds block = Box(240, -10, 0, 260, 10, 50);
	EXPECT_EQ(set.AddObstacle(block), 0);
	EXPECT_EQ(set.AddObstacle(block), 1);
	EXPECT_FALSE(RouteOf(set, A, kaVec3(70, 0, 0), C).found);
	// the second obstacle is handle 0 now, and still closes the way
	set.RemoveObstacle(0);
	EXPECT_EQ(set.routingObstacles.Num(), 1);
	EXPECT_FALSE(RouteOf(set, A, kaVec3(70, 0, 0), C).found);
	set.RemoveObstacle(1);
	set.RemoveObstacle(-1);
	EXPECT_FALSE(RouteOf(set, A, kaVec3(70, 0, 0), C).found);
	set.RemoveObstacle(0);
	EXPECT_EQ(RouteOf(set, A, kaVec3(70, 0, 0), C).time, 131);
	// an obstacle off the way closes nothing
	set.AddObstacle(Box(20, 30, 60, 30, 40, 70));
	EXPECT_EQ(RouteOf(set, A, kaVec3(70, 0, 0), C).time, 131);
	set.RemoveAllObstacles();
	EXPECT_EQ(set.routingObstacles.Num(), 0);
}

TEST_F(AASTest, TheNearestGoalIsTheCheapestAcceptedAreaNeverALedge) {
	AASBuilder b = Corridor(false, AREA_FLOOR | AREA_REACHABLE_WALK | AREA_LEDGE);
	kaAASLocal &set = Load(b);
	aasGoal_s goal;
	// the start itself, without a search
	AcceptAreas start({ A });
	ASSERT_TRUE(set.FindNearestGoal(goal, A, kaVec3(70, 0, 0), kaVec3(0, 0, 0), WALK, nullptr, 0, start));
	EXPECT_EQ(goal.areaNum, A);
	EXPECT_EQ(goal.origin, kaVec3(70, 0, 0));
	EXPECT_EQ(start.offered, std::vector<int>{ A });

	// B is a ledge: searched through, never offered
	AcceptAreas beyond({ B, C });
	ASSERT_TRUE(set.FindNearestGoal(goal, A, kaVec3(70, 0, 0), kaVec3(0, 0, 0), WALK, nullptr, 0, beyond));
	EXPECT_EQ(goal.areaNum, C);
	EXPECT_EQ(goal.origin, set.AreaCenter(C));
	for (int offered : beyond.offered) {
		EXPECT_NE(offered, B);
	}

	// an obstacle across the way leaves nothing to find, and the goal as it was
	aasObstacle_s obstacle;
	obstacle.bounds = Box(240, -10, 0, 260, 10, 50);
	goal.areaNum = 77;
	EXPECT_FALSE(set.FindNearestGoal(goal, A, kaVec3(70, 0, 0), kaVec3(0, 0, 0), WALK, &obstacle, 1, beyond));
	EXPECT_EQ(goal.areaNum, 77);
	EXPECT_EQ(obstacle.expandedBounds, Box(224, -26, -72, 276, 26, 50));
}

TEST_F(AASTest, AMoveThatPassesNearerTheTargetCostsTenTimesTheGain) {
	AASBuilder b;
	A = b.AddArea(Box(0, -50, 0, 100, 50, 100));
	B = b.AddArea(Box(100, -50, 0, 200, 50, 100));
	C = b.AddArea(Box(0, 50, 0, 100, 150, 100));
	b.AddReach(A, B, TRAVEL_WALK, kaVec3(100, 0, 0), kaVec3(100, 0, 0), 10);
	b.AddReach(A, C, TRAVEL_WALK, kaVec3(50, 40, 0), kaVec3(50, 50, 0), 10);
	kaAASLocal &set = Load(b);
	aasGoal_s goal;
	AcceptAreas both({ B, C });
	// without a target nearby both cost their way there: C is nearer
	ASSERT_TRUE(set.FindNearestGoal(goal, A, kaVec3(50, 0, 0), kaVec3(50, -1000, 0), WALK, nullptr, 0, both));
	EXPECT_EQ(goal.areaNum, C);
	// moving toward the target is paid for: B is chosen instead
	ASSERT_TRUE(set.FindNearestGoal(goal, A, kaVec3(50, 0, 0), kaVec3(50, 100, 0), WALK, nullptr, 0, both));
	EXPECT_EQ(goal.areaNum, B);
}
