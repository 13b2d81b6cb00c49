// The cluster pass of the area-awareness compiler: turns the areas the map
// marks as cluster portals into portal records, floods the other areas into
// clusters along their links, numbers the areas inside each cluster, and drops
// every portal mark that does not separate exactly two clusters, clustering
// again until every remaining portal does. The routing keeps its travel-time
// caches per cluster.
#pragma once

class kaAASFileLocal;
struct aasArea_s;

class kaAASCluster {
public:
	kaAASCluster();

	// The whole pass; always true. A flood that runs into another cluster
	// and a portal area without a portal record are drop errors.
	bool Build(kaAASFileLocal *file);
	// Every area in one cluster, without portals; Build does not use it.
	bool BuildSingleCluster(kaAASFileLocal *file);

private:
	kaAASFileLocal *file;
	bool noFaceFlood;  // grow clusters only along links, only from reachable areas

	// Drops the portal mark of areas with at most one open neighbour.
	void RemoveInvalidPortals();
	void CreatePortals();
	bool FindClusters();
	void RemoveAreaClusterNumbers();
	bool FloodClusterAreas_r(int areaNum, int clusterNum);
	bool UpdatePortal(int areaNum, int clusterNum);
	void NumberClusterAreas(int clusterNum);
	// Drops the portals that do not lie between two clusters, or that
	// border a neighbouring portal of other clusters.
	bool TestPortals();
	// Whether a link joins the area with one whose portal mark TestPortals
	// has just dropped.
	bool LinksToDroppedPortal(const aasArea_s &area) const;
	// The area across the face entry f of an area's face index.
	int AreaAcrossFace(int f) const;
	void PrintCounts() const;
};
