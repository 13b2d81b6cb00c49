/*
 * Divides the areas into clusters by flooding along reachabilities, so both the forward and the
 * reversed links must exist before it runs. An attempt builds portal records, floods from each
 * unassigned reachable area, numbers the members and then tests the portals. Attempts communicate
 * only through the portal bit in the areas' contents: a failed one clears bits, and the next
 * rebuilds everything else from them. An area's cluster field is positive for a cluster, the
 * negated portal number for a portal, and 0 while unassigned, so entry 0 of the portal and cluster
 * lists must stay reserved.
 */
#include "tools/compilers/aas/AASCluster.h"

#include "kalib/services/Common.h"
#include "vesk/ai/AASFile.h"

namespace {

bool IsReachable(const aasArea_s &area) {
	return (area.flags & (AREA_REACHABLE_WALK | AREA_REACHABLE_FLY)) != 0;
}

}  // namespace

kaAASCluster::kaAASCluster() : file(nullptr), noFaceFlood(false) {
}

bool kaAASCluster::Build(kaAASFileLocal *file) {
	common->Printf("[Clustering]\n");
	this->file = file;
	noFaceFlood = true;

	RemoveInvalidPortals();
	// every failed attempt has dropped at least one portal mark, so this ends
	while (true) {
		// Dropping one mark shifts the numbers of later portals and may merge clusters, so nothing
		// numbered in a failed attempt can be kept.
		file->DeleteClusters();
		CreatePortals();
		common->Printf("\r%6d", file->portals.Num());
		if (!FindClusters()) {
			continue;
		}
		if (!TestPortals()) {
			continue;
		}
		break;
	}

	PrintCounts();
	file->ReportRoutingEfficiency();
	return true;
}

// Needs neither links nor portals. With areas 0 to 4 of which 1 and 3 are reachable, these get the
// numbers 0 and 1, then areas 0, 2 and 4 get 2, 3 and 4.
bool kaAASCluster::BuildSingleCluster(kaAASFileLocal *file) {
	common->Printf("[Clustering]\n");
	this->file = file;
	file->DeleteClusters();

	aasCluster_s cluster = {};
	const int clusterNum = file->clusters.Num();
	for (int pass = 0; pass < 2; pass++) {
		// the reachable areas first, then the rest
		for (int i = 0; i < file->areas.Num(); i++) {
			aasArea_s &area = file->areas[i];
			if (IsReachable(area) != (pass == 0)) {
				continue;
			}
			area.cluster = short(clusterNum);
			area.clusterAreaNum = short(cluster.numAreas++);
			if (pass == 0) {
				cluster.numReachableAreas++;
			}
		}
	}
	file->clusters.Append(cluster);

	PrintCounts();
	file->ReportRoutingEfficiency();
	return true;
}

void kaAASCluster::PrintCounts() const {
	common->Printf("\r%6d portals\n", file->portals.Num());
	common->Printf("%6d clusters\n", file->clusters.Num());
	for (int i = 0; i < file->clusters.Num(); i++) {
		common->Printf("%6d reachable areas in cluster %d\n", file->clusters[i].numReachableAreas, i);
	}
}

// Marks are cleared while the loop runs, so an area that has just lost its mark counts as an open
// neighbour for the portal areas examined after it.
void kaAASCluster::RemoveInvalidPortals() {
	int numInvalid = 0;
	for (int i = 0; i < file->areas.Num(); i++) {
		aasArea_s &area = file->areas[i];
		if (!(area.contents & AREACONTENTS_CLUSTERPORTAL)) {
			continue;
		}
		int numOpenAreas = 0;
		for (int j = 0; j < area.numFaces; j++) {
			const int otherAreaNum = AreaAcrossFace(file->faceIndex[area.firstFace + j]);
			if (otherAreaNum == 0) {
				continue;
			}
			bool seen = false;
			// Two areas can share several faces; looking back over the earlier entries counts such
			// a neighbour once.
			for (int k = 0; k < j && !seen; k++) {
				seen = AreaAcrossFace(file->faceIndex[area.firstFace + k]) == otherAreaNum;
			}
			if (!seen && !(file->areas[otherAreaNum].contents & AREACONTENTS_CLUSTERPORTAL)) {
				numOpenAreas++;
			}
		}
		// a portal must lie between two places (an area without faces borders none)
		if (numOpenAreas <= 1) {
			area.contents &= uint16_t(~AREACONTENTS_CLUSTERPORTAL);
			numInvalid++;
		}
	}
	common->Printf("\r%6d invalid portals removed\n", numInvalid);
}

// A non-negative entry means the area is areas[0] of the face, a negative one that it is areas[1],
// so the other slot is the neighbour. The result is 0 where no area lies across.
int kaAASCluster::AreaAcrossFace(int f) const {
	const aasFace_s &face = file->faces[abs(f)];
	return f >= 0 ? face.areas[1] : face.areas[0];
}

// Both cluster slots start at 0, which UpdatePortal reads as free.
void kaAASCluster::CreatePortals() {
	for (int i = 1; i < file->areas.Num(); i++) {
		if (file->areas[i].contents & AREACONTENTS_CLUSTERPORTAL) {
			aasPortal_s portal = {};
			portal.areaNum = short(i);
			file->portals.Append(portal);
		}
	}
}

// Portals never start a cluster; they are entered only when a flood reaches them. False means
// UpdatePortal has dropped a mark and the clusters are left half built.
bool kaAASCluster::FindClusters() {
	RemoveAreaClusterNumbers();
	for (int i = 1; i < file->areas.Num(); i++) {
		const aasArea_s &area = file->areas[i];
		if (area.cluster != 0 || (area.contents & AREACONTENTS_CLUSTERPORTAL)) {
			continue;
		}
		if (noFaceFlood && !IsReachable(area)) {
			continue;
		}
		aasCluster_s cluster = {};
		cluster.firstPortal = file->portalIndex.Num();
		const int clusterNum = file->clusters.Num();
		file->clusters.Append(cluster);
		if (!FloodClusterAreas_r(i, clusterNum)) {
			return false;
		}
		NumberClusterAreas(clusterNum);
	}
	return true;
}

// Old numbers must go before flooding: a positive one would look like contact with another
// cluster, and a negative one would make LinksToDroppedPortal see a portal dropped earlier as
// dropped just now.
void kaAASCluster::RemoveAreaClusterNumbers() {
	for (int i = 1; i < file->areas.Num(); i++) {
		file->areas[i].cluster = 0;
	}
}

bool kaAASCluster::FloodClusterAreas_r(int areaNum, int clusterNum) {
	aasArea_s &area = file->areas[areaNum];
	if (area.cluster > 0) {
		if (area.cluster == clusterNum) {
			return true;
		}
		common->Error("cluster %d touched cluster %d at area %d\r\n", clusterNum, area.cluster, areaNum);
	}
	// the flood stops at portals
	if (area.contents & AREACONTENTS_CLUSTERPORTAL) {
		return UpdatePortal(areaNum, clusterNum);
	}
	// Set before the recursion, so that links leading back here end at the test above instead of
	// looping.
	area.cluster = short(clusterNum);

	if (!noFaceFlood) {
		for (int i = 0; i < area.numFaces; i++) {
			const aasFace_s &face = file->faces[abs(file->faceIndex[area.firstFace + i])];
			const int otherAreaNum = face.areas[0] == areaNum ? face.areas[1] : face.areas[0];
			if (otherAreaNum != 0 && !FloodClusterAreas_r(otherAreaNum, clusterNum)) {
				return false;
			}
		}
	}
	for (const kaReachability *reach = area.reach; reach; reach = reach->next) {
		if (!FloodClusterAreas_r(reach->toAreaNum, clusterNum)) {
			return false;
		}
	}
	// Links are one-way, a drop from a ledge for instance, so following them backwards too makes
	// the cluster the same whichever area the flood starts from.
	for (const kaReachability *reach = area.rev_reach; reach; reach = reach->rev_next) {
		if (!FloodClusterAreas_r(reach->fromAreaNum, clusterNum)) {
			return false;
		}
	}
	return true;
}

bool kaAASCluster::UpdatePortal(int areaNum, int clusterNum) {
	int portalNum = 1;
	while (portalNum < file->portals.Num() && file->portals[portalNum].areaNum != areaNum) {
		portalNum++;
	}
	if (portalNum >= file->portals.Num()) {
		common->Error("no portal for area %d", areaNum);
	}
	aasPortal_s &portal = file->portals[portalNum];
	// A flood can reach a portal over several links; only the first may add it to the cluster's
	// portal list.
	if (portal.clusters[0] == clusterNum || portal.clusters[1] == clusterNum) {
		return true;
	}
	if (portal.clusters[0] == 0) {
		portal.clusters[0] = short(clusterNum);
	} else if (portal.clusters[1] == 0) {
		portal.clusters[1] = short(clusterNum);
	} else {
		// a third cluster: the area is no portal, and clustering starts again
		file->areas[areaNum].contents &= uint16_t(~AREACONTENTS_CLUSTERPORTAL);
		return false;
	}
	// The negated number lets TestPortals get from an area to its portal record without a search.
	file->areas[areaNum].cluster = short(-portalNum);
	// Only one cluster is flooded at a time, so its entries lie together from firstPortal on,
	// numPortals of them.
	file->portalIndex.Append(portalNum);
	file->clusters[clusterNum].numPortals++;
	return true;
}

// Runs once the cluster's flood is complete. Reachable area 4, unreachable area 6 and one
// reachable portal get 0, 2 and 1, with numReachableAreas at 2. A portal has a separate number for
// each of its two clusters.
void kaAASCluster::NumberClusterAreas(int clusterNum) {
	aasCluster_s &cluster = file->clusters[clusterNum];
	cluster.numAreas = 0;
	cluster.numReachableAreas = 0;
	// the reachable areas and portals take the first numbers
	for (int pass = 0; pass < 2; pass++) {
		const bool reachable = pass == 0;
		for (int i = 1; i < file->areas.Num(); i++) {
			aasArea_s &area = file->areas[i];
			if (area.cluster != clusterNum || IsReachable(area) != reachable) {
				continue;
			}
			area.clusterAreaNum = short(cluster.numAreas++);
			cluster.numReachableAreas += reachable;
		}
		for (int i = 0; i < cluster.numPortals; i++) {
			aasPortal_s &portal = file->portals[file->portalIndex[cluster.firstPortal + i]];
			if (IsReachable(file->areas[portal.areaNum]) != reachable) {
				continue;
			}
			const int side = portal.clusters[0] == clusterNum ? 0 : 1;
			portal.clusterAreaNum[side] = short(cluster.numAreas++);
			cluster.numReachableAreas += reachable;
		}
	}
}

// A dropped portal is recognised by having lost its contents bit while its cluster is still
// negative, which holds only until the numbers are reset.
bool kaAASCluster::LinksToDroppedPortal(const aasArea_s &area) const {
	auto dropped = [this](int areaNum) {
		const aasArea_s &other = file->areas[areaNum];
		return !(other.contents & AREACONTENTS_CLUSTERPORTAL) && other.cluster < 0;
	};
	for (const kaReachability *reach = area.reach; reach; reach = reach->next) {
		if (dropped(reach->toAreaNum)) {
			return true;
		}
	}
	for (const kaReachability *reach = area.rev_reach; reach; reach = reach->rev_next) {
		if (dropped(reach->fromAreaNum)) {
			return true;
		}
	}
	return false;
}

bool kaAASCluster::TestPortals() {
	bool ok = true;
	for (int i = 1; i < file->portals.Num(); i++) {
		const aasPortal_s &portal = file->portals[i];
		aasArea_s &area = file->areas[portal.areaNum];
		// An earlier portal in this loop may already have cleared this one's mark.
		if (!(area.contents & AREACONTENTS_CLUSTERPORTAL)) {
			continue;
		}
		// next to a portal dropped just now: the next attempt will tell
		if (LinksToDroppedPortal(area)) {
			continue;
		}
		if (portal.clusters[0] == 0 || portal.clusters[1] == 0) {
			area.contents &= uint16_t(~AREACONTENTS_CLUSTERPORTAL);
			ok = false;
			continue;
		}
		// a neighbouring portal must part the same two clusters
		for (const kaReachability *reach = area.reach; reach; reach = reach->next) {
			aasArea_s &other = file->areas[reach->toAreaNum];
			if (!(other.contents & AREACONTENTS_CLUSTERPORTAL)) {
				continue;
			}
			// A positive cluster is no portal number and could not be negated into an index.
			if (other.cluster > 0) {
				other.contents &= uint16_t(~AREACONTENTS_CLUSTERPORTAL);
				ok = false;
				continue;
			}
			const aasPortal_s &otherPortal = file->portals[-other.cluster];
			for (int side = 0; side < 2; side++) {
				const int c = otherPortal.clusters[side];
				// If this portal parts clusters 2 and 3 and its neighbour parts 3 and 5, the
				// neighbour loses its mark because of 5.
				if (c != portal.clusters[0] && c != portal.clusters[1]) {
					other.contents &= uint16_t(~AREACONTENTS_CLUSTERPORTAL);
					ok = false;
					break;
				}
			}
		}
	}
	return ok;
}
