// The area-awareness set's life over the maps and its simple queries.
#include "vesk/ai/AAS_local.h"

#include <cstdlib>

#include "kalib/services/Common.h"
#include "vesk/ai/AASFileManager.h"

kaAAS *kaAAS::Alloc() {
	return new kaAASLocal;
}

kaAASLocal::kaAASLocal()
	: file(nullptr), clusterAreaCacheCount(0), goalPortalCacheCount(0), numAreaTravelTimes(0),
	  cacheListStart(nullptr), cacheListEnd(nullptr), cacheMemoryUsed(0) {
	routingObstacles.SetGranularity(16);
}

kaAASLocal::~kaAASLocal() {
	Shutdown();
	routingObstacles.Clear();
}

bool kaAASLocal::Init(const kaStr &mapName, unsigned int mapFileCRC) {
	// A matching name and CRC keep the loaded file and the routing built on it. Just the obstacles
	// are taken away, since they belong to the play that came before and not to the file.
	if (file && mapName.Icmp(file->GetName().c_str()) == 0 && mapFileCRC == file->GetCRC()) {
		common->Printf("Keeping %s\n", file->GetName().c_str());
		RemoveAllObstacles();
		return true;
	}
	// The old set goes before the new file is asked for. If the load then fails, file stays null
	// and the queries here give their answers for no file.
	Shutdown();
	file = AASFileManager->LoadAAS(mapName.c_str(), mapFileCRC);
	if (!file) {
		common->DWarning("Couldn't load AAS file: '%s'", mapName.c_str());
		return false;
	}
	name = mapName;
	SetupRouting();
	return true;
}

void kaAASLocal::Shutdown() {
	if (!file) {
		return;
	}
	// lifting an obstacle drops caches: the routing must still be there
	RemoveAllObstacles();
	ShutdownRouting();
	AASFileManager->FreeAAS(file);
	file = nullptr;
	// Emptied here by hand, because KeepAnswersFor compares addresses alone: a new file placed
	// where the old one lay would look like the same file and be given its answers.
	ForgetKeptAnswers();
	floorEdgesOf = nullptr;
	floorAreas.clear();
	floorEdgeVerts.clear();
	wallEdgesOf = nullptr;
	wallAreas.clear();
	wallEdgeNums.clear();
}

void kaAASLocal::Stats() const {
	if (!file) {
		return;
	}
	common->Printf("[%s]\n", file->GetName().c_str());
	file->PrintInfo();
	RoutingStats();
}

const kaAASSettings *kaAASLocal::GetSettings() const {
	return file ? &file->GetSettings() : nullptr;
}

int kaAASLocal::PointAreaNum(const kaVec3 &origin) const {
	return file ? file->PointAreaNum(origin) : 0;
}

int kaAASLocal::PointReachableAreaNum(const kaVec3 &origin, const kaBounds &searchBounds, const int areaFlags) const {
	if (!file) {
		return 0;
	}
	KeepAnswersFor();
	// An earlier answer serves when flags, origin and bounds match bit for bit, so a point moved
	// by the least amount is looked up afresh. An answer of 0 is kept like any other.
	const keptArea_s *kept = keptAreas.Find([&](const keptArea_s &k) {
		return k.areaFlags == areaFlags && SameBits(k.origin, origin) && SameBits(k.bounds, searchBounds);
	});
	if (kept) {
		return kept->areaNum;
	}
	const int areaNum = file->PointReachableAreaNum(origin, searchBounds, areaFlags, TRAVEL_INVALID);
	keptAreas.Add(keptArea_s{origin, searchBounds, areaFlags, areaNum});
	return areaNum;
}

// Const because the const queries reach it through KeepAnswersFor. It ends by noting which file
// the answers to come belong to, null included.
void kaAASLocal::ForgetKeptAnswers() const {
	keptAreas.Clear();
	keptWalks.Clear();
	keptPushes.Clear();
	keptWallEdges.Clear();
	keptWallOrders.Clear();
	keptFor = file;
}

void kaAASLocal::KeepAnswersFor() const {
	if (keptFor != file) {
		ForgetKeptAnswers();
	}
}

int kaAASLocal::BoundsReachableAreaNum(const kaBounds &bounds, const int areaFlags) const {
	return file ? file->BoundsReachableAreaNum(bounds, areaFlags, TRAVEL_INVALID) : 0;
}

void kaAASLocal::PushPointIntoAreaNum(int areaNum, kaVec3 &origin) const {
	if (!file) {
		return;
	}
	KeepAnswersFor();
	const keptPush_s *kept =
		keptPushes.Find([&](const keptPush_s &k) { return k.areaNum == areaNum && SameBits(k.origin, origin); });
	if (kept) {
		origin = kept->pushed;
		return;
	}
	// The push overwrites origin through the reference, so the point as given is copied first: it
	// is the key the next call will be compared with.
	const kaVec3 from = origin;
	file->PushPointIntoAreaNum(areaNum, origin);
	keptPushes.Add(keptPush_s{areaNum, from, origin});
}

kaVec3 kaAASLocal::AreaCenter(int areaNum) const {
	return file ? file->GetArea(areaNum).center : vec3_origin;
}

int kaAASLocal::AreaFlags(int areaNum) const {
	return file ? file->GetArea(areaNum).flags : 0;
}

int kaAASLocal::AreaTravelFlags(int areaNum) const {
	return file ? file->GetArea(areaNum).travelFlags : 0;
}

bool kaAASLocal::Trace(aasTrace_s &trace, const kaVec3 &start, const kaVec3 &end) const {
	// Without a file the trace counts as stopped at its start: fraction 0, no areas passed, result
	// true. The other fields of trace are left as the caller had them.
	if (!file) {
		trace.numAreas = 0;
		trace.lastAreaNum = 0;
		trace.fraction = 0.0f;
		return true;
	}
	return file->Trace(trace, start, end);
}

const kaPlane &kaAASLocal::GetPlane(int planeNum) const {
	// Static, because the function returns a reference, which has to outlive the call.
	static const kaPlane zeroPlane(0.0f, 0.0f, 0.0f, 0.0f);
	return file ? file->planeList[planeNum] : zeroPlane;
}

namespace {

// A signed edge's vertex numbers in walking order: a negative number walks
// the edge backwards.
void WalkingOrder(const aasEdge_s &edge, int edgeNum, int verts[2]) {
	// For an edge with vertices 7 and 9, number 5 gives v = 0 and the order 7, 9; number -5 gives
	// v = 1 and the order 9, 7.
	const int v = edgeNum < 0 ? 1 : 0;
	verts[0] = edge.vertexNum[v];
	verts[1] = edge.vertexNum[v ^ 1];
}

}  // namespace

void kaAASLocal::GetEdgeVertexNumbers(int edgeNum, int verts[2]) const {
	if (!file) {
		verts[0] = verts[1] = 0;
		return;
	}
	WalkingOrder(file->edges[abs(edgeNum)], edgeNum, verts);
}

void kaAASLocal::GetEdge(int edgeNum, kaVec3 &start, kaVec3 &end) const {
	if (!file) {
		start.Zero();
		end.Zero();
		return;
	}
	// the edge read here, not through the virtual look-up of its numbers
	int verts[2];
	WalkingOrder(file->edges[abs(edgeNum)], edgeNum, verts);
	start = file->vertices[verts[0]];
	end = file->vertices[verts[1]];
}
