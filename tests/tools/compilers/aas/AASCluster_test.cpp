/*
 * Lays small floor boxes out on a grid, links them with the reachability pass, runs the clustering
 * pass on the result and checks the clusters, portals and printed text it leaves in the file.
 * Cells become areas in list order, counted from 1, so the expected values depend on the order in
 * which a test lists them. Entry 0 of the area, portal and cluster lists is a placeholder, which
 * is why the expected counts are one higher than the number of real entries. The last test also
 * takes the file through optimising, writing and loading.
 */
#include "tools/compilers/aas/AASCluster.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/AASBuilder.h"
#include "tools/compilers/aas/AASMaps.h"
#include "tools/compilers/aas/AASReach.h"
#include "vesk/ai/AASFile.h"

namespace {

using aas_test::Box;

// The base fixture points the global common and fileSystem at test doubles, so what the passes
// print and write can be read back from services.
class AASCluster : public aas_test::MapTest {};

// A floor box of the 64-unit grid at column x and row y, all at one height,
// so that neighbours share a face and a floor edge.
struct Cell {
	// Grid steps, not units: x 1 spans 64 to 128 in the built box.
	int x, y;
	int flags;
	int contents;
};

const int FLOOR = AREA_FLOOR;
const int PORTAL = AREACONTENTS_CLUSTERPORTAL;

// The cells as areas 1, 2, ... linked by the reachability pass.
void BuildCells(kaAASFileLocal &file, const std::vector<Cell> &cells) {
	AASBuilder builder;
	builder.shareFaces = true;
	for (const Cell &c : cells) {
		builder.AddArea(Box(c.x * 64.0f, c.y * 64.0f, 0, c.x * 64.0f + 64, c.y * 64.0f + 64, 96), c.flags, c.contents);
	}
	builder.Build(file);
	kaAASReach reach;
	reach.Build(nullptr, &file);
}

TEST_F(AASCluster, PortalsPartTheAreasIntoClusters) {
	struct Case {
		const char *what;
		std::vector<Cell> cells;
		// A portal count followed by a carriage return appears once per clustering attempt, so
		// "2", "1", "1 portals" means that one portal was dropped and the second attempt held.
		const char *counts;            // what the pass prints of its result
		// Positive is a cluster number, 0 is no cluster, and a negative value is a portal's number
		// negated: -1 is portal 1.
		std::vector<int> areaClusters;  // of areas 1, 2, ...
	};
	const Case cases[] = {
		{ "no portals: one cluster per connected group; an unreachable area is in none",
			{ { 0, 0, FLOOR, 0 }, { 1, 0, FLOOR, 0 }, { 5, 0, FLOOR, 0 }, { 7, 0, 0, 0 } },
			"\r     0 invalid portals removed\n\r     1\r     1 portals\n     3 clusters\n", { 1, 1, 2, 0 } },
		{ "a portal in a doorway",
			{ { 0, 0, FLOOR, 0 }, { 1, 0, FLOOR, PORTAL }, { 2, 0, FLOOR, 0 } },
			"\r     0 invalid portals removed\n\r     2\r     2 portals\n     3 clusters\n", { 1, -1, 2 } },
		{ "a portal with one open neighbour",
			{ { 0, 0, FLOOR, 0 }, { 1, 0, FLOOR, PORTAL } },
			"\r     1 invalid portals removed\n\r     1\r     1 portals\n     2 clusters\n", { 1, 1 } },
		{ "a portal with one cluster on both sides is dropped and clustering redone",
			{ { 0, 0, FLOOR, 0 }, { 1, 0, FLOOR, PORTAL }, { 2, 0, FLOOR, 0 }, { 0, 1, FLOOR, 0 }, { 1, 1, FLOOR, 0 },
				{ 2, 1, FLOOR, 0 } },
			"\r     0 invalid portals removed\n\r     2\r     1\r     1 portals\n     2 clusters\n",
			{ 1, 1, 1, 1, 1, 1 } },
		{ "of two neighbouring portals parting other clusters, the second is dropped",
			{ { 0, 0, FLOOR, 0 }, { 1, 0, FLOOR, PORTAL }, { 2, 0, FLOOR, PORTAL }, { 3, 0, FLOOR, 0 }, { 1, 1, FLOOR, 0 },
				{ 2, 1, FLOOR, 0 } },
			"\r     0 invalid portals removed\n\r     3\r     2\r     2 portals\n     3 clusters\n",
			{ 1, -1, 2, 2, 2, 2 } },
	};
	for (const Case &c : cases) {
		kaAASFileLocal file;
		BuildCells(file, c.cells);
		// The passes run by BuildCells share this log, and the header check below wants the
		// clustering text at the very start.
		services.common.printed.clear();
		kaAASCluster cluster;
		EXPECT_TRUE(cluster.Build(&file));
		const std::string &printed = services.common.printed;
		// Searching backwards from position 0 can match only at the start of the text.
		EXPECT_EQ(printed.rfind("[Clustering]\n", 0), 0u) << c.what;
		EXPECT_NE(printed.find(c.counts), std::string::npos) << c.what << "\n" << printed;
		std::vector<int> clusters;
		for (int i = 1; i < file.areas.Num(); i++) {
			clusters.push_back(file.areas[i].cluster);
		}
		EXPECT_EQ(clusters, c.areaClusters) << c.what;
	}
}

TEST_F(AASCluster, DoorwayPortalIsNumberedInBothClusters) {
	kaAASFileLocal file;
	// Areas 1 and 2 form cluster 1, area 3 is the portal, and area 4 alone forms cluster 2.
	BuildCells(file, { { 0, 0, FLOOR, 0 }, { 1, 0, FLOOR, 0 }, { 2, 0, FLOOR, PORTAL }, { 3, 0, FLOOR, 0 } });
	kaAASCluster cluster;
	cluster.Build(&file);

	// An assert, not an expect, because the lines after it index entry 1.
	ASSERT_EQ(file.portals.Num(), 2);
	const aasPortal_s &portal = file.portals[1];
	EXPECT_EQ(portal.areaNum, 3);
	EXPECT_EQ(portal.clusters[0], 1);
	EXPECT_EQ(portal.clusters[1], 2);
	// after the cluster's own reachable areas
	EXPECT_EQ(portal.clusterAreaNum[0], 2);
	EXPECT_EQ(portal.clusterAreaNum[1], 1);
	EXPECT_EQ(file.areas[1].clusterAreaNum, 0);
	EXPECT_EQ(file.areas[2].clusterAreaNum, 1);
	EXPECT_EQ(file.areas[4].clusterAreaNum, 0);

	ASSERT_EQ(file.clusters.Num(), 3);
	struct Want {
		// A portal counts in both clusters it joins: cluster 1 has 2 areas + 1 portal = 3, cluster
		// 2 has 1 + 1 = 2. firstPortal is where a cluster's run in portalIndex begins, and both
		// runs hold portal 1.
		int numAreas, numReachableAreas, numPortals, firstPortal;
	} want[] = { { 0, 0, 0, 0 }, { 3, 3, 1, 0 }, { 2, 2, 1, 1 } };
	for (int i = 0; i < 3; i++) {
		const aasCluster_s &c = file.clusters[i];
		EXPECT_EQ(c.numAreas, want[i].numAreas) << "cluster " << i;
		EXPECT_EQ(c.numReachableAreas, want[i].numReachableAreas) << "cluster " << i;
		EXPECT_EQ(c.numPortals, want[i].numPortals) << "cluster " << i;
		EXPECT_EQ(c.firstPortal, want[i].firstPortal) << "cluster " << i;
	}
	ASSERT_EQ(file.portalIndex.Num(), 2);
	EXPECT_EQ(file.portalIndex[0], 1);
	EXPECT_EQ(file.portalIndex[1], 1);
	EXPECT_NE(services.common.printed.find("     3 reachable areas in cluster 1\n     2 reachable areas in cluster 2\n"),
		std::string::npos)
		<< services.common.printed;
}

TEST_F(AASCluster, SingleClusterHoldsEveryArea) {
	kaAASFileLocal file;
	BuildCells(file, { { 0, 0, 0, 0 }, { 1, 0, FLOOR, PORTAL }, { 2, 0, FLOOR, 0 } });
	kaAASCluster cluster;
	cluster.BuildSingleCluster(&file);
	ASSERT_EQ(file.clusters.Num(), 2);
	// Only the placeholder: the PORTAL cell is treated as an ordinary area here.
	EXPECT_EQ(file.portals.Num(), 1);
	EXPECT_EQ(file.clusters[1].numAreas, 4);
	EXPECT_EQ(file.clusters[1].numReachableAreas, 2);
	// the reachable areas are numbered first
	const int want[] = { 2, 3, 0, 1 };
	// Starts at 0 because the placeholder area is counted too. Areas 2 and 3 take numbers 0 and 1,
	// then areas 0 and 1 follow with 2 and 3.
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(file.areas[i].cluster, 1) << i;
		EXPECT_EQ(file.areas[i].clusterAreaNum, want[i]) << i;
	}
}

}  // namespace

namespace {

TEST_F(AASCluster, LinkedClusteredOptimisedFilesAreTheSameEachTimeAndLoad) {
	const std::vector<Cell> cells = { { 0, 0, FLOOR, 0 }, { 1, 0, FLOOR, PORTAL }, { 2, 0, FLOOR, 0 }, { 2, 1, FLOOR, 0 },
		{ 4, 0, 0, 0 } };
	std::string texts[2];
	for (std::string &text : texts) {
		kaAASFileLocal file;
		BuildCells(file, cells);
		kaAASCluster cluster;
		cluster.Build(&file);
		file.Optimize();
		file.Write("maps/passes.aas48", 7);
		// Copied out in each round, since the next one writes to the same name.
		text = services.files.files["maps/passes.aas48"].bytes;

		kaAASFileLocal back;
		ASSERT_TRUE(back.Load("maps/passes.aas48", 7));
		EXPECT_EQ(back.NumReachabilities(), file.NumReachabilities());
		EXPECT_EQ(back.portals.Num(), 2);
		EXPECT_EQ(back.clusters.Num(), 3);
		EXPECT_EQ(back.edgeIndex.Num(), 16);
	}
	// Compared byte for byte, so output that varies between two identical builds in one run fails
	// here.
	EXPECT_EQ(texts[0], texts[1]);
}

}  // namespace
