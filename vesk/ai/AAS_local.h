// The area-awareness set: its file, the routing over the file's clusters and
// portals with its caches, the routing obstacles, and the path following.
//
// Routing: inside a cluster an area cache holds, for every reachable area of
// the cluster, the travel time to one goal area and the link to take; across
// clusters a portal cache holds the same for every portal. Caches are made on
// first use by floods backward from the goal, kept in a least-recently-used
// list whose charged memory is cut back to ROUTING_CACHE_MEMORY_LIMIT at the
// start of every route, and dropped when an area state or an obstacle can
// make them wrong. Travel times are 16-bit counts (3 units of distance in an
// ordinary area cost 1); 0 means unreachable; sums stop at 65535.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "kalib/containers/List.h"
#include "vesk/ai/AAS.h"

class kaAASFile;

const int CACHE_KIND_AREA = 1;
const int CACHE_KIND_PORTAL = 2;
const int ROUTING_CACHE_MEMORY_LIMIT = 2 * 1024 * 1024;
const int LEDGE_TRAVEL_PENALTY = 250;

class kaRoutingCache {
public:
	explicit kaRoutingCache(int size);
	~kaRoutingCache();
	kaRoutingCache(const kaRoutingCache &) = delete;
	kaRoutingCache &operator=(const kaRoutingCache &) = delete;

	// the memory charged for the cache
	int Size() const { return 3 * size + 48; }

	int cacheKind;
	int size;          // area cache: the cluster's reachable areas; portal cache: the portals
	int clusterNum;    // area cache: its cluster; portal cache: the goal's
	int goalArea;
	int travelFlags;
	kaRoutingCache *chainNext;  // in the chain of caches toward the same goal
	kaRoutingCache *chainPrev;
	kaRoutingCache *lruNext;    // toward the most recently used
	kaRoutingCache *lruPrev;    // toward the least recently used
	uint16_t baseTravelTime;    // the goal's own entry
	uint8_t *firstReach;        // per entry: place of the link to take in its area's list
	uint16_t *travelTimes;      // per entry: time to the goal, 0 unreachable
};

// A work record of the floods and of the nearest-goal search.
struct routeUpdate_s {
	int cluster;
	int areaNum;
	uint16_t timeSoFar;
	const uint16_t *throughTimes;  // the row of times through the area, null for none
	kaVec3 entryPoint;
	routeUpdate_s *queueNext;
	routeUpdate_s *queuePrev;
	bool queued;
};

class kaRoutingObstacle {
public:
	kaRoutingObstacle() { obstacleAreas.SetGranularity(16); }
	kaBounds bounds;  // grown by the monster's box
	kaList<int> obstacleAreas;
};

class kaAASLocal : public kaAAS {
public:
	kaAASLocal();
	~kaAASLocal() override;

	bool Init(const kaStr &mapName, unsigned int mapFileCRC) override;
	void Shutdown() override;
	void Stats() const override;
	const kaAASSettings *GetSettings() const override;
	int PointAreaNum(const kaVec3 &origin) const override;
	int PointReachableAreaNum(const kaVec3 &origin, const kaBounds &searchBounds, const int areaFlags) const override;
	int BoundsReachableAreaNum(const kaBounds &bounds, const int areaFlags) const override;
	void PushPointIntoAreaNum(int areaNum, kaVec3 &origin) const override;
	kaVec3 AreaCenter(int areaNum) const override;
	int AreaFlags(int areaNum) const override;
	int AreaTravelFlags(int areaNum) const override;
	bool Trace(aasTrace_s &trace, const kaVec3 &start, const kaVec3 &end) const override;
	const kaPlane &GetPlane(int planeNum) const override;
	int GetWallEdges(int areaNum, const kaBounds &bounds, int travelFlags, int *edges, int maxEdges) const override;
	void SortWallEdges(int *edges, int numEdges) const override;
	void GetEdgeVertexNumbers(int edgeNum, int verts[2]) const override;
	void GetEdge(int edgeNum, kaVec3 &start, kaVec3 &end) const override;
	bool SetAreaState(const kaBounds &bounds, const int areaContents, bool disabled) override;
	aasHandle_t AddObstacle(const kaBounds &bounds) override;
	void RemoveObstacle(const aasHandle_t handle) override;
	void RemoveAllObstacles() override;
	int TravelTimeToGoalArea(int areaNum, const kaVec3 &origin, int goalAreaNum, int travelFlags) const override;
	bool RouteToGoalArea(int areaNum, const kaVec3 origin, int goalAreaNum, int travelFlags, int &travelTime,
		const kaReachability **reach) const override;
	bool WalkPathToGoal(aasPath_s &path, int areaNum, const kaVec3 &origin, int goalAreaNum,
		const kaVec3 &goalOrigin, int travelFlags) const override;
	bool WalkPathValid(int areaNum, const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin, int travelFlags,
		kaVec3 &endPos, int &endAreaNum) const override;
	bool FlyPathToGoal(aasPath_s &path, int areaNum, const kaVec3 &origin, int goalAreaNum,
		const kaVec3 &goalOrigin, int travelFlags) const override;
	bool FlyPathValid(int areaNum, const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin, int travelFlags,
		kaVec3 &endPos, int &endAreaNum) const override;
	bool FindNearestGoal(aasGoal_s &goal, int areaNum, const kaVec3 origin, const kaVec3 &target, int travelFlags,
		aasObstacle_s *obstacles, int numObstacles, kaAASCallback &callback) const override;
	void Test(const kaVec3 &origin) const override;
	void ShowWalkPath(const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin) const override;
	void ShowFlyPath(const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin) const override;

	// The parts of the debug display (AAS_debug.cpp); a file must be loaded.
	void ShowArea(const kaVec3 &origin) const;
	void ShowWallEdges(const kaVec3 &origin) const;
	void ShowHideArea(const kaVec3 &origin, int areaNum) const;
	// Steers the local player one frame toward the area's centre; false once
	// there or when no walk leads there.
	bool PullPlayer(const kaVec3 &origin, int areaNum) const;
	void RandomPullPlayer(const kaVec3 &origin) const;
	void ShowPushIntoArea(const kaVec3 &origin) const;
	void DrawCone(const kaVec3 &origin, const kaVec3 &dir, float radius, const kaVec4 &color) const;
	void DrawReachability(const kaReachability *reach) const;
	void DrawEdge(int edgeNum, bool arrow) const;
	void DrawFace(int faceNum, bool side) const;
	void DrawArea(int areaNum) const;
	kaBounds DefaultSearchBounds() const;

	// Routing set-up after a file is loaded, and its end before it is freed.
	bool SetupRouting();
	void ShutdownRouting();
	void RoutingStats() const;
	// Closes or opens one area (1 to the area count - 1).
	void DisableArea(int areaNum);
	void EnableArea(int areaNum);

	kaAASFile *file;
	kaStr name;

	// routing state: filled by the queries too, which are const to callers
	mutable std::vector<kaRoutingCache *> clusterAreaCaches;  // the chain heads of every cluster, one run each
	std::vector<int> clusterAreaCacheFirst;                    // where each cluster's run starts
	int clusterAreaCacheCount;
	mutable std::vector<kaRoutingCache *> goalPortalCaches;  // per goal area
	int goalPortalCacheCount;
	mutable std::vector<routeUpdate_s> areaQueueRecords;
	mutable std::vector<routeUpdate_s> portalQueueRecords;
	mutable std::vector<uint16_t> searchTravelTimes;
	std::vector<uint16_t> areaTravelTimes;
	int numAreaTravelTimes;
	mutable kaRoutingCache *cacheListStart;  // least recently used
	mutable kaRoutingCache *cacheListEnd;    // most recently used
	mutable int cacheMemoryUsed;
	kaList<kaRoutingObstacle *> routingObstacles;

private:
	int AreaTravelTime(int areaNum, const kaVec3 &start, const kaVec3 &end) const;
	void CalculateAreaTravelTimes();
	void DeleteAreaTravelTimes();
	void SetupRoutingCache();
	void ShutdownRoutingCache();
	int ClusterAreaNum(int clusterNum, int areaNum) const;
	kaRoutingCache **AreaCacheHead(int clusterNum, int areaNum) const;
	// The cache of the chain with the travel flags, made empty at the chain's
	// head (made true) when there is none.
	kaRoutingCache *FindCache(kaRoutingCache **head, int kind, int size, int clusterNum, int goalArea, int travelFlags,
		bool &made) const;
	kaRoutingCache *GetAreaRoutingCache(int clusterNum, int areaNum, int travelFlags) const;
	kaRoutingCache *GetPortalRoutingCache(int clusterNum, int areaNum, int travelFlags) const;
	void UpdateAreaRoutingCache(kaRoutingCache *areaCache) const;
	void UpdatePortalRoutingCache(kaRoutingCache *portalCache) const;
	void LinkCache(kaRoutingCache *cache) const;
	void UnlinkCache(kaRoutingCache *cache) const;
	void DeleteOldestCache() const;
	void DeleteCacheChain(kaRoutingCache **head);
	void DeleteClusterCache(int clusterNum);
	void DeletePortalCache();
	void RemoveRoutingCacheUsingArea(int areaNum);
	const kaReachability *GetAreaReachability(int areaNum, int reachNum) const;
	kaBounds GrownByAgentBox(const kaBounds &bounds) const;
	bool SetAreaState_r(int nodeNum, const kaBounds &bounds, const int areaContents, bool disabled);
	void GetBoundsAreas_r(int nodeNum, const kaBounds &bounds, kaList<int> &areas) const;
	void SetObstacleState(const kaRoutingObstacle *obstacle, bool block);

	int PushedIntoArea(const kaVec3 &origin, int areaFlags, kaVec3 &pushed) const;
	void ShowRoute(const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin, bool fly) const;

	// The area's floor edges, each once in the order the area's floor faces
	// first list it, and their bounds; made for the loaded file on first use.
	struct floorEdges_s {
		int first;  // into floorEdgeVerts, two vertices an edge
		int count;
		kaBounds bounds;
	};
	const floorEdges_s &FloorEdges(int areaNum) const;
	void MakeFloorEdges() const;
	// the walk checks' floor edges (FloorEdges), made for floorEdgesOf
	mutable const kaAASFile *floorEdgesOf = nullptr;
	mutable std::vector<floorEdges_s> floorAreas;
	mutable std::vector<kaVec3> floorEdgeVerts;
	// The edges of an area's floor faces that no other floor face of the
	// area shares, in the order its faces and their edges list them: the
	// wall edges' candidates (GetWallEdges), made for wallEdgesOf on first
	// use. Whether a link crosses one depends on the links' state and is
	// asked each time.
	struct wallEdges_s {
		int first;  // into wallEdgeNums
		int count;
	};
	const wallEdges_s &WallEdgeCandidates(int areaNum) const;
	void MakeWallEdgeCandidates() const;
	mutable const kaAASFile *wallEdgesOf = nullptr;
	mutable std::vector<wallEdges_s> wallAreas;
	mutable std::vector<int> wallEdgeNums;

	// The last answers of the reachable-area look-up, the walk route and the
	// push into an area, kept while the file and the routing state they came from stand: in a
	// tic every monster looks up its enemy's area, which is the same player
	// for all, and asks its own area and the same route two or three times
	// (where the enemy is, where it was seen, where the move goes), each
	// route pushing its start and goal into their areas first. Inputs
	// match bit for bit; any change of an area's state, an obstacle or the
	// routing forgets them all (ForgetKeptAnswers).
	struct keptArea_s {
		kaVec3 origin;
		kaBounds bounds;
		int areaFlags;
		int areaNum;
	};
	struct keptWalk_s {
		int areaNum;
		kaVec3 origin;
		int goalAreaNum;
		kaVec3 goalOrigin;
		int travelFlags;
		bool found;
		aasPath_s path;
	};
	struct keptPush_s {
		int areaNum;
		kaVec3 origin;
		kaVec3 pushed;
	};
	// The last N answers of one kind, the oldest replaced first once all
	// are used.
	template <typename T, int N>
	struct keptAnswers_s {
		T answers[N];
		int num = 0;
		int next = 0;  // the one replaced next once all are used

		template <typename Match>
		const T *Find(Match match) const {
			for (int i = 0; i < num; i++) {
				if (match(answers[i])) {
					return &answers[i];
				}
			}
			return nullptr;
		}
		void Add(const T &answer) {
			if (num < N) {
				answers[num++] = answer;
				return;
			}
			answers[next] = answer;
			next = (next + 1) % N;
		}
		void Clear() { num = next = 0; }
	};
	// The wall edges around an area and their chained order, kept as the
	// areas a look walks over and the edges it gave: the monsters standing
	// in one area look round it every tic, each with its own bounds, and
	// bounds that reach the same areas give the same edges. A look over more
	// areas or giving more edges than these hold is not kept.
	struct keptWallEdges_s {
		static const int MAX_AREAS = 16;
		static const int MAX_EDGES = 64;
		int travelFlags;
		int maxEdges;
		int numAreas;
		int areas[MAX_AREAS];
		int numEdges;
		int edges[MAX_EDGES];
	};
	struct keptWallOrder_s {
		int numEdges;
		int given[keptWallEdges_s::MAX_EDGES];
		int sorted[keptWallEdges_s::MAX_EDGES];
	};
	mutable const kaAASFile *keptFor = nullptr;  // the file the kept answers are from
	mutable keptAnswers_s<keptArea_s, 8> keptAreas;
	mutable keptAnswers_s<keptWalk_s, 4> keptWalks;
	mutable keptAnswers_s<keptPush_s, 8> keptPushes;
	mutable keptAnswers_s<keptWallEdges_s, 16> keptWallEdges;
	mutable keptAnswers_s<keptWallOrder_s, 8> keptWallOrders;
	// the wall edges' walk over the areas: each area's stamp of the last
	// walk that queued it, and the walk's queue
	mutable std::vector<unsigned> wallWalkStamps;
	mutable std::vector<int> wallWalkQueue;
	mutable unsigned wallWalkStamp = 0;
	// The areas the wall edges' look walks over from areaNum, in the order it
	// takes them, into wallWalkQueue; their count.
	int WallEdgeAreas(int areaNum, const kaBounds &bounds, int travelFlags) const;
	void ForgetKeptAnswers() const;
	// Whether two query inputs hold the same bits, the match a kept answer needs.
	template <typename T>
	static bool SameBits(const T &a, const T &b) {
		return std::memcmp(&a, &b, sizeof(T)) == 0;
	}
	// Forgets what was kept for another file than the loaded one.
	void KeepAnswersFor() const;
	bool FindWalkPath(aasPath_s &path, int areaNum, const kaVec3 &origin, int goalAreaNum,
		const kaVec3 &goalOrigin, int travelFlags, bool &keep) const;
	// The split points of an area's floor edges on a path's plane, kept from
	// a look for the closest so that the look for the farthest in the same
	// area along the same path does not make them again.
	struct floorSplits_s {
		static const int MAX_SPLITS = 8;
		int areaNum = -1;  // none kept
		int num = 0;
		kaVec3 splits[MAX_SPLITS];
	};
	bool FloorEdgeSplitPoint(kaVec3 &split, int areaNum, const kaPlane &pathPlane, const kaPlane &frontPlane,
		bool closest, floorSplits_s *kept = nullptr) const;
	kaVec3 SubSampleWalkPath(int areaNum, const kaVec3 &origin, const kaVec3 &start, const kaVec3 &end,
		int travelFlags, int &endAreaNum) const;
	kaVec3 SubSampleFlyPath(int areaNum, const kaVec3 &origin, const kaVec3 &start, const kaVec3 &end,
		int travelFlags, int &endAreaNum) const;
};
