// Routing over the area-awareness file: times through areas, the area and
// portal caches with their floods and their least-recently-used list, area
// states, routing obstacles and the nearest-goal search.
#include <algorithm>
#include <cassert>

#include "kalib/math/Simd.h"
#include "vesk/Game_local.h"
#include "vesk/ai/AAS_local.h"
#include "vesk/gamesys/FrameCost.h"

namespace {

// Slack, in map units, for the test in FindNearestGoal of whether the point nearest the target
// lies within a move or past one of its ends.
const float SEGMENT_EPSILON = 0.1f;
// Slack for sorting a box against a node plane in the two tree walks. SetAreaState_r and
// GetBoundsAreas_r both use it, so they sort a given box the same way.
const float BOUNDS_PLANE_EPSILON = 0.1f;
const float APPROACH_PENALTY_FACTOR = 10.0f;
const int MAX_TRAVEL_TIME = 0xffff;

// Travel times are 16-bit: a sum that does not fit stays at the largest time
// rather than wrapping round to a short one.
uint16_t AddTimes(int a, int b) {
	// The sum is taken as int, so it can pass 16 bits before the clamp: 65000 + 1000 gives 66000,
	// which is kept as 65535.
	const int sum = a + b;
	return uint16_t(sum < MAX_TRAVEL_TIME ? sum : MAX_TRAVEL_TIME);
}

// A first-in first-out queue of work records, linked through the records.
class RouteQueue {
public:
	// The record must not be in a queue already, since its links are overwritten. Nothing is
	// allocated: the records belong to the routing object and must stay in place until they are
	// popped.
	void Push(routeUpdate_s *r) {
		r->queueNext = nullptr;
		r->queuePrev = last;
		if (last) {
			last->queueNext = r;
		} else {
			first = r;
		}
		last = r;
		r->queued = true;
	}
	// Puts the record at the back unless it is queued already.
	void PushOnce(routeUpdate_s *r) {
		// A queued record keeps its place in line. Callers write the new time into the record
		// before calling, so the later pop still sees the latest values.
		if (!r->queued) {
			Push(r);
		}
	}
	routeUpdate_s *Pop() {
		routeUpdate_s *r = first;
		if (!r) {
			return nullptr;
		}
		first = r->queueNext;
		if (first) {
			first->queuePrev = nullptr;
		} else {
			last = nullptr;
		}
		// Cleared before the caller works on the record, so an area can be queued again when a
		// shorter time to it turns up later in the same flood.
		r->queued = false;
		return r;
	}

private:
	routeUpdate_s *first = nullptr;
	routeUpdate_s *last = nullptr;
};

// Child number 0 ends a walk down the tree, so the root is node 1. With no real nodes this gives
// 0, and the walks end at once without finding an area.
int RootNode(const kaAASFile *file) {
	return file->nodes.Num() > 1 ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------- caches

kaRoutingCache::kaRoutingCache(int size)
	: cacheKind(0), size(size), clusterNum(0), goalArea(0), travelFlags(0), chainNext(nullptr), chainPrev(nullptr),
	  lruNext(nullptr), lruPrev(nullptr), baseTravelTime(0) {
	// Both arrays start zeroed. A travel time of 0 means no route, and firstReach has a meaning
	// only where the time is not 0.
	firstReach = new uint8_t[size_t(size)]();
	travelTimes = new uint16_t[size_t(size)]();
}

kaRoutingCache::~kaRoutingCache() {
	delete[] firstReach;
	delete[] travelTimes;
}

// ---------------------------------------------------------------- times through areas

int kaAASLocal::AreaTravelTime(int areaNum, const kaVec3 &start, const kaVec3 &end) const {
	// The time is a third of the straight distance, or two thirds in water: 300 units take 100 on
	// land and 200 in water. The result stays between 1 and MAX_TRAVEL_TIME, because 0 is kept for
	// "no time".
	float dist = (end - start).Length();
	if (file->GetArea(areaNum).travelFlags & TRAVEL_WATER) {
		dist *= 0.6666667f;
	} else {
		dist *= 0.33333334f;
	}
	// Written as a negated less-than so that a distance that is not a number also ends up at the
	// largest time instead of reaching the int conversion.
	if (!(dist < float(MAX_TRAVEL_TIME))) {
		return MAX_TRAVEL_TIME;
	}
	return dist < 1.0f ? 1 : int(dist);
}

// Works in two passes: the first counts the entries, the second fills them and hands each link a
// pointer to its row. A row holds the time from the end of each incoming link to the start of that
// outgoing link, in rev_reach order. An area with 3 links out and 2 in takes 6 entries, and the
// row of link number 1 begins at the third.
void kaAASLocal::CalculateAreaTravelTimes() {
	const int reachableFlags = AREA_REACHABLE_WALK | AREA_REACHABLE_FLY;
	size_t num = 0;
	for (int i = 0; i < file->GetNumAreas(); i++) {
		const aasArea_s &area = file->GetArea(i);
		if (!(area.flags & reachableFlags)) {
			continue;
		}
		size_t numReach = 0, numRevReach = 0;
		for (const kaReachability *reach = area.reach; reach; reach = reach->next) {
			numReach++;
		}
		for (const kaReachability *rev = area.rev_reach; rev; rev = rev->rev_next) {
			numRevReach++;
		}
		num += numReach * numRevReach;
	}
	// The array gets its full size here because the links keep raw pointers into it. Growing it
	// later would leave those pointers dangling.
	areaTravelTimes.assign(num, 0);
	numAreaTravelTimes = int(num);

	uint16_t *next = areaTravelTimes.data();
	for (int i = 0; i < file->GetNumAreas(); i++) {
		aasArea_s &area = file->GetArea(i);
		const bool reachable = (area.flags & reachableFlags) != 0;
		int number = 0;
		uint16_t largest = 0;
		for (kaReachability *reach = area.reach; reach; reach = reach->next) {
			// The number is the link's place in the area's list. The caches store it in firstReach
			// and GetAreaReachability counts along the list to find the link again, so the list
			// order must not change while caches exist.
			reach->number = uint8_t(number++);
			reach->disableCount = 0;
			reach->areaTravelTimes = nullptr;
			if (!reachable) {
				continue;
			}
			reach->areaTravelTimes = next;
			for (const kaReachability *rev = area.rev_reach; rev; rev = rev->rev_next) {
				*next = uint16_t(AreaTravelTime(i, rev->end, reach->start));
				largest = std::max(largest, *next);
				next++;
			}
		}
		// A negative cluster marks a portal area, and the negated value is the portal's number:
		// cluster -3 is portal 3. The slowest crossing is kept because routes between clusters do
		// not know which pair of links will be used.
		if (area.cluster < 0) {
			file->GetPortal(-area.cluster).largestAreaTravelTime = largest;
		}
	}
}

void kaAASLocal::DeleteAreaTravelTimes() {
	areaTravelTimes.clear();
	areaTravelTimes.shrink_to_fit();
	numAreaTravelTimes = 0;
}

// Lays out one cache head for each reachable area of each cluster in a single array. Clusters with
// 0, 4 and 3 reachable areas begin at 0, 0 and 4, and the array has 7 heads.
void kaAASLocal::SetupRoutingCache() {
	const int numClusters = file->clusters.Num();
	clusterAreaCacheFirst.assign(size_t(numClusters), 0);
	int count = 0;
	for (int i = 0; i < numClusters; i++) {
		clusterAreaCacheFirst[size_t(i)] = count;
		count += file->GetCluster(i).numReachableAreas;
	}
	clusterAreaCaches.assign(size_t(count), nullptr);
	clusterAreaCacheCount = count;
	goalPortalCaches.assign(size_t(file->GetNumAreas()), nullptr);
	goalPortalCacheCount = file->GetNumAreas();
	// Scratch records for the floods. UpdateAreaRoutingCache picks them by the area's number
	// within the cluster, FindNearestGoal by the area's number in the file.
	areaQueueRecords.assign(size_t(file->GetNumAreas()), routeUpdate_s{});
	// The extra record at the end is the start of the portal flood, which stands for the goal and
	// not for a portal. These records are separate from the area ones because a portal flood can
	// run area floods while its own queue is still in use.
	portalQueueRecords.assign(size_t(file->portals.Num() + 1), routeUpdate_s{});
	searchTravelTimes.assign(size_t(file->GetNumAreas()), 0);
	cacheListStart = cacheListEnd = nullptr;
	cacheMemoryUsed = 0;
}

// The chains are deleted before their head arrays are cleared, since the heads are the way to
// reach the caches and each cache must also leave the least-recently-used list.
void kaAASLocal::ShutdownRoutingCache() {
	for (kaRoutingCache *&head : clusterAreaCaches) {
		DeleteCacheChain(&head);
	}
	DeletePortalCache();
	clusterAreaCaches.clear();
	clusterAreaCacheFirst.clear();
	clusterAreaCacheCount = 0;
	goalPortalCaches.clear();
	goalPortalCacheCount = 0;
	areaQueueRecords.clear();
	portalQueueRecords.clear();
	searchTravelTimes.clear();
	cacheListStart = cacheListEnd = nullptr;
	cacheMemoryUsed = 0;
}

bool kaAASLocal::SetupRouting() {
	ForgetKeptAnswers();
	CalculateAreaTravelTimes();
	SetupRoutingCache();
	return true;
}

void kaAASLocal::ShutdownRouting() {
	ForgetKeptAnswers();
	DeleteAreaTravelTimes();
	ShutdownRoutingCache();
}

// A portal area lies in two clusters and has a number in each, so the cluster decides which one is
// returned. For a portal area, clusterNum has to be one of its two clusters: any other value gets
// the second side's number.
int kaAASLocal::ClusterAreaNum(int clusterNum, int areaNum) const {
	const aasArea_s &area = file->GetArea(areaNum);
	if (area.cluster >= 0) {
		return area.clusterAreaNum;
	}
	const aasPortal_s &portal = file->GetPortal(-area.cluster);
	return portal.clusterAreaNum[portal.clusters[0] == clusterNum ? 0 : 1];
}

kaRoutingCache **kaAASLocal::AreaCacheHead(int clusterNum, int areaNum) const {
	const int k = ClusterAreaNum(clusterNum, areaNum);
	// Only numbers below numReachableAreas have a head. Without this test the index would run into
	// the heads of the next cluster.
	if (k >= file->GetCluster(clusterNum).numReachableAreas) {
		return nullptr;
	}
	return &clusterAreaCaches[size_t(clusterAreaCacheFirst[size_t(clusterNum)] + k)];
}

// A chain holds the caches for one goal, one for each set of travel flags, and the flags must
// match exactly. A cache made here is empty apart from its keys, and made tells the caller to
// flood it before use.
kaRoutingCache *kaAASLocal::FindCache(kaRoutingCache **head, int kind, int size, int clusterNum, int goalArea,
	int travelFlags, bool &made) const {
	kaRoutingCache *cache = *head;
	while (cache && cache->travelFlags != travelFlags) {
		cache = cache->chainNext;
	}
	made = cache == nullptr;
	if (made) {
		cache = new kaRoutingCache(size);
		cache->cacheKind = kind;
		cache->clusterNum = clusterNum;
		cache->goalArea = goalArea;
		cache->travelFlags = travelFlags;
		// Starts at 1 so that the goal itself has a time other than 0 and does not read as
		// unreachable. Times taken from the caches include this 1.
		cache->baseTravelTime = 1;
		cache->chainNext = *head;
		if (*head) {
			(*head)->chainPrev = cache;
		}
		*head = cache;
	}
	return cache;
}

kaRoutingCache *kaAASLocal::GetAreaRoutingCache(int clusterNum, int areaNum, int travelFlags) const {
	// a goal that is no reachable area of the cluster has no routes in it
	kaRoutingCache **head = AreaCacheHead(clusterNum, areaNum);
	if (!head) {
		return nullptr;
	}
	bool made;
	kaRoutingCache *cache = FindCache(head, CACHE_KIND_AREA, file->GetCluster(clusterNum).numReachableAreas, clusterNum,
		areaNum, travelFlags, made);
	if (made) {
		UpdateAreaRoutingCache(cache);
	}
	// Linking on every request, not just on creation, moves the cache to the recently used end of
	// the list.
	LinkCache(cache);
	return cache;
}

kaRoutingCache *kaAASLocal::GetPortalRoutingCache(int clusterNum, int areaNum, int travelFlags) const {
	bool made;
	kaRoutingCache *cache = FindCache(&goalPortalCaches[size_t(areaNum)], CACHE_KIND_PORTAL, file->portals.Num(),
		clusterNum, areaNum, travelFlags, made);
	if (made) {
		UpdatePortalRoutingCache(cache);
	}
	LinkCache(cache);
	return cache;
}

// Floods backwards from the goal along the incoming links, so one pass gives every area of the
// cluster that can get there its time and the number of the first link to take. An area is queued
// again only when its time gets strictly shorter, which is what brings the flood to an end.
void kaAASLocal::UpdateAreaRoutingCache(kaRoutingCache *areaCache) const {
	const int clusterNum = areaCache->clusterNum;
	const int numReachableAreas = file->GetCluster(clusterNum).numReachableAreas;
	const int goal = ClusterAreaNum(clusterNum, areaCache->goalArea);
	if (goal >= numReachableAreas) {
		return;
	}
	areaCache->travelTimes[goal] = areaCache->baseTravelTime;
	// Any flag the caller did not allow rules a link or an area out. TRAVEL_INVALID works this way
	// too: disabled areas and blocked links are closed to callers whose flags do not hold it.
	const int badTravelFlags = ~areaCache->travelFlags;

	RouteQueue queue;
	routeUpdate_s *start = &areaQueueRecords[size_t(goal)];
	start->areaNum = areaCache->goalArea;
	start->timeSoFar = areaCache->baseTravelTime;
	// the goal is left by no link: nothing to cross it
	start->throughTimes = nullptr;
	queue.Push(start);

	while (routeUpdate_s *curUpdate = queue.Pop()) {
		const aasArea_s &curArea = file->GetArea(curUpdate->areaNum);
		int i = 0;
		// The count i goes up for skipped links as well, because throughTimes is laid out over the
		// whole rev_reach list.
		for (const kaReachability *reach = curArea.rev_reach; reach; reach = reach->rev_next, i++) {
			if (reach->travelType & badTravelFlags) {
				continue;
			}
			const aasArea_s &nextArea = file->GetArea(reach->fromAreaNum);
			if (nextArea.travelFlags & badTravelFlags) {
				continue;
			}
			// portal areas, with negative numbers, are entered
			if (nextArea.cluster > 0 && nextArea.cluster != clusterNum) {
				continue;
			}
			const int m = ClusterAreaNum(clusterNum, reach->fromAreaNum);
			if (m >= numReachableAreas) {
				continue;
			}
			// The flood runs backwards, so the current area is crossed from the end of this
			// incoming link to the start of the link already chosen out of it. With 11 so far, 20
			// to cross and 5 for the link, the next area gets 36.
			const int through = curUpdate->throughTimes ? curUpdate->throughTimes[i] : 0;
			const uint16_t t = AddTimes(AddTimes(curUpdate->timeSoFar, through), reach->travelTime);
			if (!areaCache->travelTimes[m] || t < areaCache->travelTimes[m]) {
				areaCache->travelTimes[m] = t;
				areaCache->firstReach[m] = reach->number;
				routeUpdate_s *nextUpdate = &areaQueueRecords[size_t(m)];
				nextUpdate->areaNum = reach->fromAreaNum;
				nextUpdate->timeSoFar = t;
				nextUpdate->throughTimes = reach->areaTravelTimes;
				// The penalty goes on the queued time and not on the stored one. Areas whose route
				// leads over the ledge pay for it, while the ledge area's own time stays without
				// it.
				if ((badTravelFlags & TRAVEL_FLY) && (nextArea.flags & AREA_LEDGE)) {
					nextUpdate->timeSoFar = AddTimes(nextUpdate->timeSoFar, LEDGE_TRAVEL_PENALTY);
				}
				queue.PushOnce(nextUpdate);
			}
		}
	}
}

// Floods from cluster to cluster, again backwards from the goal. Each step takes the area cache of
// one cluster towards the current area, gives that cluster's portals their times, and goes on from
// each improved portal into the cluster on its other side.
void kaAASLocal::UpdatePortalRoutingCache(kaRoutingCache *portalCache) const {
	RouteQueue queue;
	routeUpdate_s *start = &portalQueueRecords[size_t(file->portals.Num())];
	start->cluster = portalCache->clusterNum;
	start->areaNum = portalCache->goalArea;
	start->timeSoFar = portalCache->baseTravelTime;
	queue.Push(start);

	while (routeUpdate_s *curUpdate = queue.Pop()) {
		const int clusterNum = curUpdate->cluster;
		const kaRoutingCache *cache = GetAreaRoutingCache(clusterNum, curUpdate->areaNum, portalCache->travelFlags);
		if (!cache) {
			continue;
		}
		const aasCluster_s &cluster = file->GetCluster(clusterNum);
		for (int i = 0; i < cluster.numPortals; i++) {
			const int portalNum = file->portalIndex[cluster.firstPortal + i];
			const aasPortal_s &portal = file->GetPortal(portalNum);
			const int m = ClusterAreaNum(clusterNum, portal.areaNum);
			if (m >= cluster.numReachableAreas || !cache->travelTimes[m]) {
				continue;
			}
			const uint16_t t = AddTimes(cache->travelTimes[m], curUpdate->timeSoFar);
			if (!portalCache->travelTimes[portalNum] || t < portalCache->travelTimes[portalNum]) {
				portalCache->travelTimes[portalNum] = t;
				// The first link out of the portal area is the one the area cache chose, so a
				// route can begin at a portal without another search.
				portalCache->firstReach[portalNum] = cache->firstReach[m];
				routeUpdate_s *nextUpdate = &portalQueueRecords[size_t(portalNum)];
				nextUpdate->cluster = portal.clusters[0] == clusterNum ? portal.clusters[1] : portal.clusters[0];
				nextUpdate->areaNum = portal.areaNum;
				// Going on past the portal means crossing its area, and the links used for that
				// are not known here, so the slowest crossing is charged. The portal's own stored
				// time does not include it.
				nextUpdate->timeSoFar = AddTimes(t, portal.largestAreaTravelTime);
				queue.PushOnce(nextUpdate);
			}
		}
	}
}

void kaAASLocal::LinkCache(kaRoutingCache *cache) const {
	// The start test is needed for a cache that is alone in the list, which has no neighbour on
	// either side. Unlinking first also takes its size off the total, so it is not counted twice.
	if (cache->lruNext || cache->lruPrev || cacheListStart == cache) {
		UnlinkCache(cache);
	}
	cacheMemoryUsed += cache->Size();
	cache->lruNext = nullptr;
	cache->lruPrev = cacheListEnd;
	if (cacheListEnd) {
		cacheListEnd->lruNext = cache;
	} else {
		cacheListStart = cache;
	}
	cacheListEnd = cache;
}

void kaAASLocal::UnlinkCache(kaRoutingCache *cache) const {
	cacheMemoryUsed -= cache->Size();
	if (cache->lruPrev) {
		cache->lruPrev->lruNext = cache->lruNext;
	} else {
		cacheListStart = cache->lruNext;
	}
	if (cache->lruNext) {
		cache->lruNext->lruPrev = cache->lruPrev;
	} else {
		cacheListEnd = cache->lruPrev;
	}
	cache->lruNext = cache->lruPrev = nullptr;
}

// The list must not be empty. The start of the list is the cache that has gone unused longest, and
// it has to leave both the list and its goal's chain before it is freed.
void kaAASLocal::DeleteOldestCache() const {
	kaRoutingCache *cache = cacheListStart;
	UnlinkCache(cache);
	// Without a predecessor the cache is the first of its chain, so the head has to move on
	// instead. The kind tells which of the two head arrays holds it.
	if (cache->chainPrev) {
		cache->chainPrev->chainNext = cache->chainNext;
	} else if (cache->cacheKind == CACHE_KIND_AREA) {
		*AreaCacheHead(cache->clusterNum, cache->goalArea) = cache->chainNext;
	} else {
		goalPortalCaches[size_t(cache->goalArea)] = cache->chainNext;
	}
	if (cache->chainNext) {
		cache->chainNext->chainPrev = cache->chainPrev;
	}
	delete cache;
}

void kaAASLocal::DeleteCacheChain(kaRoutingCache **head) {
	// The head moves on before the delete, so it ends up null and the chain can be filled again.
	while (kaRoutingCache *cache = *head) {
		*head = cache->chainNext;
		UnlinkCache(cache);
		delete cache;
	}
}

void kaAASLocal::DeleteClusterCache(int clusterNum) {
	const int first = clusterAreaCacheFirst[size_t(clusterNum)];
	for (int i = 0; i < file->GetCluster(clusterNum).numReachableAreas; i++) {
		DeleteCacheChain(&clusterAreaCaches[size_t(first + i)]);
	}
}

void kaAASLocal::DeletePortalCache() {
	for (kaRoutingCache *&head : goalPortalCaches) {
		DeleteCacheChain(&head);
	}
}

// An area's state can alter any route inside its cluster, so all caches of that cluster go, and
// those of both clusters for a portal area. The portal caches all go as well, since a route
// between any clusters may pass here. They are built again on demand.
void kaAASLocal::RemoveRoutingCacheUsingArea(int areaNum) {
	// every change of an area's or a link's state comes here
	ForgetKeptAnswers();
	const int clusterNum = file->GetArea(areaNum).cluster;
	if (clusterNum >= 0) {
		DeleteClusterCache(clusterNum);
	} else {
		const aasPortal_s &portal = file->GetPortal(-clusterNum);
		DeleteClusterCache(portal.clusters[0]);
		DeleteClusterCache(portal.clusters[1]);
	}
	DeletePortalCache();
}

void kaAASLocal::RoutingStats() const {
	int numAreaCaches = 0, numPortalCaches = 0, areaCacheMemory = 0, portalCacheMemory = 0;
	// Both kinds are linked as soon as they are requested, so walking this one list meets every
	// cache.
	for (const kaRoutingCache *cache = cacheListStart; cache; cache = cache->lruNext) {
		if (cache->cacheKind == CACHE_KIND_AREA) {
			numAreaCaches++;
			areaCacheMemory += cache->Size();
		} else {
			numPortalCaches++;
			portalCacheMemory += cache->Size();
		}
	}
	gameLocal.Printf("%6d area cache (%d KB)\n", numAreaCaches, areaCacheMemory >> 10);
	gameLocal.Printf("%6d portal cache (%d KB)\n", numPortalCaches, portalCacheMemory >> 10);
	gameLocal.Printf("%6d total cache (%d KB)\n", numAreaCaches + numPortalCaches, cacheMemoryUsed >> 10);
	gameLocal.Printf("%6d area travel times (%i KB)\n", numAreaTravelTimes, (numAreaTravelTimes * 2) >> 10);
	gameLocal.Printf("%6d area cache entries (%i KB)\n", clusterAreaCacheCount, (clusterAreaCacheCount * 4) >> 10);
	gameLocal.Printf("%6d portal cache entries (%i KB)\n", goalPortalCacheCount, (goalPortalCacheCount * 4) >> 10);
}

// ---------------------------------------------------------------- routes

const kaReachability *kaAASLocal::GetAreaReachability(int areaNum, int reachNum) const {
	const kaReachability *reach = file->GetArea(areaNum).reach;
	for (; reach && reachNum > 0; reachNum--) {
		reach = reach->next;
	}
	return reach;
}

bool kaAASLocal::RouteToGoalArea(int areaNum, const kaVec3 origin, int goalAreaNum, int travelFlags,
	int &travelTime, const kaReachability **reach) const {
	const kaFrameCostScope cost(gameLocal.frameCost, FRAME_COST_ROUTING);
	travelTime = 0;
	*reach = nullptr;
	if (!file) {
		return false;
	}
	// Already there: the answer is true with a time of 0 and no link, so callers must be ready for
	// a null reach on success.
	if (areaNum == goalAreaNum) {
		return true;
	}
	if (areaNum <= 0 || areaNum >= file->GetNumAreas()) {
		gameLocal.Printf("RouteToGoalArea: areaNum %d out of range\n", areaNum);
		return false;
	}
	if (goalAreaNum <= 0 || goalAreaNum >= file->GetNumAreas()) {
		gameLocal.Printf("RouteToGoalArea: goalAreaNum %d out of range\n", goalAreaNum);
		return false;
	}
	// Trimming happens here, before any cache is looked up. Further down, portalCache is held
	// while more area caches are requested, and deleting the oldest there could free it.
	while (cacheMemoryUsed > ROUTING_CACHE_MEMORY_LIMIT) {
		DeleteOldestCache();
	}

	const int clusterNum = file->GetArea(areaNum).cluster;
	int goalClusterNum = file->GetArea(goalAreaNum).cluster;

	// from a portal area: the portal cache holds the time from the portal
	if (clusterNum < 0) {
		if (goalClusterNum < 0) {
			// One side of a goal portal is enough to start from. The flood meets the goal's own
			// portal in that cluster's list and carries on into the other cluster.
			goalClusterNum = file->GetPortal(-goalClusterNum).clusters[0];
		}
		const kaRoutingCache *portalCache = GetPortalRoutingCache(goalClusterNum, goalAreaNum, travelFlags);
		const int portalNum = -clusterNum;
		// no time for this portal is no route, and a link past the area's
		// list is none to take
		const kaReachability *first = portalCache->travelTimes[portalNum]
			? GetAreaReachability(areaNum, portalCache->firstReach[portalNum])
			: nullptr;
		if (!first) {
			return false;
		}
		*reach = first;
		travelTime = AddTimes(portalCache->travelTimes[portalNum], AreaTravelTime(areaNum, origin, first->start));
		return true;
	}

	const kaReachability *bestReach = nullptr;
	int bestTime = 0;
	bool foundInCluster = false;
	if (goalClusterNum < 0) {
		const aasPortal_s &portal = file->GetPortal(-goalClusterNum);
		// A goal in a portal area that borders the start's cluster counts as inside it, so the
		// direct route is tried first.
		if (portal.clusters[0] == clusterNum || portal.clusters[1] == clusterNum) {
			goalClusterNum = clusterNum;
		}
	}
	const int clusterAreaNum = ClusterAreaNum(clusterNum, areaNum);
	const int numReachableAreas = file->GetCluster(clusterNum).numReachableAreas;
	if (clusterNum > 0 && goalClusterNum > 0 && clusterNum == goalClusterNum) {
		const kaRoutingCache *areaCache = GetAreaRoutingCache(clusterNum, goalAreaNum, travelFlags);
		if (areaCache && clusterAreaNum < numReachableAreas && areaCache->travelTimes[clusterAreaNum]) {
			bestReach = GetAreaReachability(areaNum, areaCache->firstReach[clusterAreaNum]);
			if (bestReach) {
				bestTime = AddTimes(areaCache->travelTimes[clusterAreaNum],
					AreaTravelTime(areaNum, origin, bestReach->start));
				foundInCluster = true;
			}
		}
	}

	// Read afresh because the step above may have replaced it. Portal caches are found by goal and
	// flags alone, so each request for a goal has to name the same cluster.
	goalClusterNum = file->GetArea(goalAreaNum).cluster;
	if (goalClusterNum < 0) {
		goalClusterNum = file->GetPortal(-goalClusterNum).clusters[0];
	}
	const kaRoutingCache *portalCache = GetPortalRoutingCache(goalClusterNum, goalAreaNum, travelFlags);
	if (clusterAreaNum >= numReachableAreas) {
		return false;
	}
	const aasCluster_s &cluster = file->GetCluster(clusterNum);
	for (int i = 0; i < cluster.numPortals; i++) {
		const int portalNum = file->portalIndex[cluster.firstPortal + i];
		if (!portalCache->travelTimes[portalNum]) {
			continue;
		}
		const aasPortal_s &portal = file->GetPortal(portalNum);
		const kaRoutingCache *areaCache = GetAreaRoutingCache(clusterNum, portal.areaNum, travelFlags);
		if (!areaCache || !areaCache->travelTimes[clusterAreaNum]) {
			continue;
		}
		const kaReachability *r = GetAreaReachability(areaNum, areaCache->firstReach[clusterAreaNum]);
		if (!r) {
			continue;
		}
		if (foundInCluster) {
			// a route through the portal that comes back into this cluster is
			// no better than the one inside it
			const kaReachability *beyond = GetAreaReachability(portal.areaNum, portalCache->firstReach[portalNum]);
			if (!beyond) {
				continue;
			}
			const int beyondCluster = file->GetArea(beyond->toAreaNum).cluster;
			if (beyondCluster < 0 || beyondCluster == clusterNum) {
				continue;
			}
		}
		// Three parts make up the time: from the start to the portal area, across it at its
		// slowest, and from it to the goal. With 40, 25 and 100 the total is 165. A tie leaves the
		// earlier choice standing.
		const int t = AddTimes(AddTimes(portalCache->travelTimes[portalNum], areaCache->travelTimes[clusterAreaNum]),
			portal.largestAreaTravelTime);
		if (!bestTime || t < bestTime) {
			bestReach = r;
			bestTime = t;
		}
	}
	if (!bestReach) {
		return false;
	}
	*reach = bestReach;
	travelTime = bestTime;
	return true;
}

// Gives 0 when there is no route and also when the start is the goal area.
int kaAASLocal::TravelTimeToGoalArea(int areaNum, const kaVec3 &origin, int goalAreaNum, int travelFlags) const {
	const kaFrameCostScope cost(gameLocal.frameCost, FRAME_COST_ROUTING);
	if (!file) {
		return 0;
	}
	int travelTime;
	const kaReachability *reach;
	if (!RouteToGoalArea(areaNum, origin, goalAreaNum, travelFlags, travelTime, &reach)) {
		return 0;
	}
	return travelTime;
}

// ---------------------------------------------------------------- area states

kaBounds kaAASLocal::GrownByAgentBox(const kaBounds &bounds) const {
	const kaBounds &box = file->GetSettings().boundingBoxes[0];
	return kaBounds(bounds[0] - box[1], bounds[1] - box[0]);
}

// Walks the tree to each leaf the box touches. The result says whether an area with the wanted
// contents was found, even if it was already in the asked state.
bool kaAASLocal::SetAreaState_r(int nodeNum, const kaBounds &bounds, const int areaContents, bool disabled) {
	bool found = false;
	while (nodeNum != 0) {
		if (nodeNum < 0) {
			const int areaNum = -nodeNum;
			aasArea_s &area = file->GetArea(areaNum);
			if (!(area.contents & areaContents)) {
				return found;
			}
			// Flipped only on a real change, so repeating a call does not throw away good caches.
			if (disabled != ((area.travelFlags & TRAVEL_INVALID) != 0)) {
				area.travelFlags ^= TRAVEL_INVALID;
				RemoveRoutingCacheUsingArea(areaNum);
			}
			return true;
		}
		const aasNode_s &node = file->nodes[nodeNum];
		const int side = bounds.PlaneSide(file->planeList[node.planeNum], BOUNDS_PLANE_EPSILON);
		if (side == SIDE_FRONT) {
			nodeNum = node.children[0];
		} else if (side == SIDE_BACK) {
			nodeNum = node.children[1];
		} else {
			// A box that straddles the plane needs both sides: one by recursion, the other by
			// going on with the loop.
			if (SetAreaState_r(node.children[1], bounds, areaContents, disabled)) {
				found = true;
			}
			nodeNum = node.children[0];
		}
	}
	return found;
}

bool kaAASLocal::SetAreaState(const kaBounds &bounds, const int areaContents, bool disabled) {
	if (!file) {
		return false;
	}
	return SetAreaState_r(RootNode(file), GrownByAgentBox(bounds), areaContents, disabled);
}

void kaAASLocal::DisableArea(int areaNum) {
	assert(areaNum > 0 && areaNum < file->GetNumAreas());
	aasArea_s &area = file->GetArea(areaNum);
	if (!(area.travelFlags & TRAVEL_INVALID)) {
		area.travelFlags |= TRAVEL_INVALID;
		RemoveRoutingCacheUsingArea(areaNum);
	}
}

void kaAASLocal::EnableArea(int areaNum) {
	assert(areaNum > 0 && areaNum < file->GetNumAreas());
	aasArea_s &area = file->GetArea(areaNum);
	if (area.travelFlags & TRAVEL_INVALID) {
		area.travelFlags &= ~TRAVEL_INVALID;
		RemoveRoutingCacheUsingArea(areaNum);
	}
}

void kaAASLocal::GetBoundsAreas_r(int nodeNum, const kaBounds &bounds, kaList<int> &areas) const {
	while (nodeNum != 0) {
		if (nodeNum < 0) {
			areas.Append(-nodeNum);
			return;
		}
		const aasNode_s &node = file->nodes[nodeNum];
		const int side = bounds.PlaneSide(file->planeList[node.planeNum], BOUNDS_PLANE_EPSILON);
		if (side == SIDE_FRONT) {
			nodeNum = node.children[0];
		} else if (side == SIDE_BACK) {
			nodeNum = node.children[1];
		} else {
			GetBoundsAreas_r(node.children[1], bounds, areas);
			nodeNum = node.children[0];
		}
	}
}

// ---------------------------------------------------------------- obstacles

void kaAASLocal::SetObstacleState(const kaRoutingObstacle *obstacle, bool block) {
	for (int i = 0; i < obstacle->obstacleAreas.Num(); i++) {
		const int areaNum = obstacle->obstacleAreas[i];
		RemoveRoutingCacheUsingArea(areaNum);
		const aasArea_s &area = file->GetArea(areaNum);
		for (kaReachability *rev = area.rev_reach; rev; rev = rev->rev_next) {
			bool covered = obstacle->bounds.ContainsPoint(rev->end);
			// A link also counts as covered if the straight way from where it lands to any exit of
			// the area passes through the box. One such exit is enough to close the whole link.
			for (const kaReachability *reach = area.reach; reach && !covered; reach = reach->next) {
				covered = obstacle->bounds.LineIntersection(rev->end, reach->start);
			}
			if (!covered) {
				continue;
			}
			// every obstacle on a link counts, so that the link opens only when
			// the last of them goes
			if (block) {
				if (rev->disableCount < 0xff) {
					rev->disableCount++;
				}
				rev->travelType |= TRAVEL_INVALID;
			} else if (rev->disableCount > 0) {
				if (--rev->disableCount == 0) {
					rev->travelType &= ~TRAVEL_INVALID;
				}
			}
		}
	}
}

aasHandle_t kaAASLocal::AddObstacle(const kaBounds &bounds) {
	if (!file) {
		return -1;
	}
	kaRoutingObstacle *obstacle = new kaRoutingObstacle;
	obstacle->bounds = GrownByAgentBox(bounds);
	GetBoundsAreas_r(RootNode(file), obstacle->bounds, obstacle->obstacleAreas);
	SetObstacleState(obstacle, true);
	// The handle is the obstacle's place in the list, which RemoveObstacle uses as an index.
	return routingObstacles.Append(obstacle);
}

void kaAASLocal::RemoveObstacle(const aasHandle_t handle) {
	if (!file || handle < 0 || handle >= routingObstacles.Num()) {
		return;
	}
	// The links have to be released while the obstacle still exists, because its bounds and areas
	// tell which ones to release.
	SetObstacleState(routingObstacles[handle], false);
	delete routingObstacles[handle];
	routingObstacles.RemoveIndex(handle);
}

void kaAASLocal::RemoveAllObstacles() {
	if (!file) {
		return;
	}
	for (int i = 0; i < routingObstacles.Num(); i++) {
		SetObstacleState(routingObstacles[i], false);
		delete routingObstacles[i];
	}
	routingObstacles.Clear();
}

// ---------------------------------------------------------------- the nearest goal

bool kaAASLocal::FindNearestGoal(aasGoal_s &goal, int areaNum, const kaVec3 origin, const kaVec3 &target,
	int travelFlags, aasObstacle_s *obstacles, int numObstacles, kaAASCallback &callback) const {
	const kaFrameCostScope cost(gameLocal.frameCost, FRAME_COST_ROUTING);
	if (!file || areaNum <= 0 || areaNum >= file->GetNumAreas()) {
		goal.areaNum = areaNum;
		goal.origin = origin;
		return false;
	}
	if (callback.TestArea(this, areaNum)) {
		goal.areaNum = areaNum;
		goal.origin = origin;
		return true;
	}
	for (int i = 0; i < numObstacles; i++) {
		obstacles[i].expandedBounds = GrownByAgentBox(obstacles[i].bounds);
	}
	// A time of 0 marks an area not yet reached, so whatever an earlier search left has to be
	// wiped.
	SIMDProcessor->Memset(searchTravelTimes.data(), 0, int(searchTravelTimes.size() * sizeof(uint16_t)));
	const float targetDist = (target - origin).Length();
	const int badTravelFlags = ~travelFlags;

	RouteQueue queue;
	routeUpdate_s *start = &areaQueueRecords[size_t(areaNum)];
	start->areaNum = areaNum;
	start->timeSoFar = 0;
	start->entryPoint = origin;
	queue.Push(start);

	int bestTime = 0, bestAreaNum = 0;
	while (routeUpdate_s *curUpdate = queue.Pop()) {
		// Times only grow along a route, so a record no quicker than the best goal cannot lead to
		// a better one.
		if (bestTime && curUpdate->timeSoFar >= bestTime) {
			continue;
		}
		const kaVec3 entryPoint = curUpdate->entryPoint;
		for (const kaReachability *reach = file->GetArea(curUpdate->areaNum).reach; reach; reach = reach->next) {
			if (reach->travelType & badTravelFlags) {
				continue;
			}
			const int nextAreaNum = reach->toAreaNum;
			const aasArea_s &nextArea = file->GetArea(nextAreaNum);
			if (nextArea.travelFlags & badTravelFlags) {
				continue;
			}
			int t = AddTimes(AddTimes(curUpdate->timeSoFar, AreaTravelTime(curUpdate->areaNum, entryPoint,
				reach->start)), reach->travelTime);

			// a move that passes nearer the target than the start costs more
			kaVec3 dir = reach->end - entryPoint;
			dir.Normalize();
			// The point on the line of the move that is nearest the target: the vector to the
			// target is projected on the unit direction and laid off from the entry point.
			const kaVec3 p = entryPoint + dir * ((target - entryPoint) * dir);
			bool onSegment = true;
			for (int j = 0; j < 3; j++) {
				// The point is off the move if, on some axis, it lies beyond both ends on the same
				// side. For a move from 0 to 10, 10.05 still counts as on it and 10.2 does not.
				if ((p[j] > entryPoint[j] + SEGMENT_EPSILON && p[j] > reach->end[j] + SEGMENT_EPSILON) ||
					(p[j] < entryPoint[j] - SEGMENT_EPSILON && p[j] < reach->end[j] - SEGMENT_EPSILON)) {
					onSegment = false;
					break;
				}
			}
			const float dist = onSegment ? (target - p).Length() : (target - reach->end).Length();
			if (dist < targetDist) {
				// Each unit nearer than the start costs 10 more. If the start is 500 from the
				// target and the move passes at 440, a time of 100 becomes 700. The sum is a
				// float, so it is limited before it goes back to int.
				const float penalized = float(t) + (targetDist - dist) * APPROACH_PENALTY_FACTOR;
				t = penalized < float(MAX_TRAVEL_TIME) ? int(penalized) : MAX_TRAVEL_TIME;
			}

			if (bestTime && t >= bestTime) {
				continue;
			}
			if (searchTravelTimes[size_t(nextAreaNum)] && t >= searchTravelTimes[size_t(nextAreaNum)]) {
				continue;
			}
			bool blocked = false;
			// The obstacles are tested against the straight line from the entry point to the end
			// of the link, using the bounds grown above.
			for (int j = 0; j < numObstacles && !blocked; j++) {
				blocked = obstacles[j].expandedBounds.LineIntersection(entryPoint, reach->end);
			}
			if (blocked) {
				continue;
			}
			searchTravelTimes[size_t(nextAreaNum)] = uint16_t(t);
			routeUpdate_s *nextUpdate = &areaQueueRecords[size_t(nextAreaNum)];
			nextUpdate->areaNum = nextAreaNum;
			nextUpdate->timeSoFar = uint16_t(t);
			nextUpdate->entryPoint = reach->end;
			if (!(travelFlags & TRAVEL_FLY) && (nextArea.flags & AREA_LEDGE)) {
				// As in the area flood, only the queued time carries the penalty, so routes that
				// go on from the ledge pay it.
				nextUpdate->timeSoFar = AddTimes(nextUpdate->timeSoFar, LEDGE_TRAVEL_PENALTY);
			}
			queue.PushOnce(nextUpdate);

			// a ledge is searched through but never a goal
			if (!(nextArea.flags & AREA_LEDGE)) {
				// A goal is judged by the time to its centre and not just to its edge. The
				// callback is asked only when that time would beat the best so far.
				const int t2 = AddTimes(t, AreaTravelTime(nextAreaNum, reach->end, nextArea.center));
				if ((!bestTime || t2 < bestTime) && callback.TestArea(this, nextAreaNum)) {
					bestTime = t2;
					bestAreaNum = nextAreaNum;
				}
			}
		}
	}
	// Area 0 is never accepted as a valid start, and here it stands for no goal found; goal is
	// then left as the caller passed it.
	if (!bestAreaNum) {
		return false;
	}
	goal.areaNum = bestAreaNum;
	goal.origin = AreaCenter(bestAreaNum);
	return true;
}
