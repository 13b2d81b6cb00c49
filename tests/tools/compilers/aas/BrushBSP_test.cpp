#include "tools/compilers/aas/BrushBSP.h"

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/Lib.h"
#include "kalib/MapFile.h"
#include "tools/compilers/aas/AASMaps.h"

namespace {

using aas_test::Box;
using aas_test::BoxBrush;
using aas_test::MapEntity;
using aas_test::RoomWalls;
using aas_test::TwoRooms;

struct Counts {
	int leaves = 0, solidLeaves = 0, portals = 0;
};

void CollectLeaves(kaBrushBSPNode *node, std::set<kaBrushBSPNode *> &leaves) {
	if (!node) {
		return;
	}
	if (!node->GetChild(0)) {
		leaves.insert(node);
		return;
	}
	CollectLeaves(node->GetChild(0), leaves);
	CollectLeaves(node->GetChild(1), leaves);
}

std::vector<kaBrushBSPPortal *> PortalsOf(const kaBrushBSPNode *node) {
	std::vector<kaBrushBSPPortal *> out;
	for (kaBrushBSPPortal *p = node->GetPortals(); p; p = p->NextOn(node)) {
		out.push_back(p);
	}
	return out;
}

Counts Count(const kaBrushBSP &bsp) {
	std::set<kaBrushBSPNode *> leaves;
	CollectLeaves(bsp.GetRootNode(), leaves);
	std::set<kaBrushBSPPortal *> portals;
	Counts c;
	for (kaBrushBSPNode *leaf : leaves) {
		c.leaves++;
		c.solidLeaves += (leaf->GetContents() & 1) != 0;
		for (kaBrushBSPPortal *p : PortalsOf(leaf)) {
			portals.insert(p);
		}
	}
	c.portals = int(portals.size());
	return c;
}

kaBrushBSPNode *LeafAt(const kaBrushBSP &bsp, const kaVec3 &p) {
	kaBrushBSPNode *node = bsp.GetRootNode();
	while (node->GetChild(0)) {
		node = node->GetChild(node->GetPlane().Distance(p) >= 0.0f ? 0 : 1);
	}
	return node;
}

kaBrushBSPPortal *PortalBetween(kaBrushBSPNode *a, kaBrushBSPNode *b) {
	for (kaBrushBSPPortal *p : PortalsOf(a)) {
		if (p->Other(a) == b) {
			return p;
		}
	}
	return nullptr;
}

class BrushBSP : public aas_test::MapTest {
protected:
	kaMapFile map;
	kaBrushBSP bsp;
	kaList<kaStr> classNames;

	void SetUp() override {
		MapTest::SetUp();
		classNames.Append("info_player_start");
	}
	// Reads the map and builds the tree of its world brushes.
	void BuildMap(const std::vector<kaBounds> &walls, const std::vector<MapEntity> &entities,
		const char *name = "maps/test.map") {
		ASSERT_TRUE(ReadMap(map, aas_test::MapText(aas_test::Boxes(walls), entities), name));
		kaBrushList brushes = aas_test::WorldBrushes(map);
		ASSERT_EQ(brushes.Num(), int(walls.size()));
		bsp.Build(brushes, 1, nullptr, nullptr);
	}
	static std::unique_ptr<kaBrushBSP> SingleLeaf() {
		std::unique_ptr<kaBrushBSP> tree(new kaBrushBSP);
		kaBrushList list;
		list.AddToTail(BoxBrush(Box(0, 0, 0, 64, 64, 64)));
		tree->Build(list, 1, nullptr, nullptr);
		tree->Portalize();
		return tree;
	}
};

TEST_F(BrushBSP, GridCutsOnMultiplesOf512) {
	struct Case {
		kaBounds box;
		int splits;
		float firstCut;  // 0: the root is a single cell
		const char *cells;
	} cases[] = {
		{Box(0, 0, 0, 2048, 64, 64), 3, 1536, "     4 grid cells"},  // first multiple above the middle
		{Box(0, 0, 0, 1024, 64, 64), 1, 512, "     2 grid cells"},   // half is not above 512
		{Box(1, 0, 0, 513, 64, 64), 0, 0, "     1 grid cells"},      // 512 is not below 513 - 1
	};
	for (const Case &c : cases) {
		services.common.printed.clear();
		kaBrushBSP tree;
		kaBrushList list;
		list.AddToTail(BoxBrush(c.box));
		tree.Build(list, 1, nullptr, nullptr);
		EXPECT_EQ(tree.NumSplits(), c.splits) << c.box[1].x;
		EXPECT_NE(services.common.printed.find(c.cells), std::string::npos) << services.common.printed;
		const kaBrushBSPNode *root = tree.GetRootNode();
		if (c.firstCut != 0.0f) {
			ASSERT_NE(root->GetChild(0), nullptr);
			EXPECT_EQ(root->GetPlane(), kaPlane(1, 0, 0, -c.firstCut));
		} else {
			EXPECT_EQ(root->GetChild(0), nullptr);
			EXPECT_EQ(root->GetContents(), 1);
		}
	}
}

// Hand count: the floor's top, the ceiling's underside, then the inner faces
// of the -x, +x, -y and +y walls split in turn (each faces most brushes): six
// splits, six solid leaves and the room. Portals: 18 between leaves, 18 to
// the outside (5 + 5 below and above, 3 + 3 beside in x, 1 + 1 in y).
TEST_F(BrushBSP, SealedRoom) {
	BuildMap(RoomWalls(), {{"info_player_start", "160 160 100"}});
	EXPECT_EQ(bsp.NumSplits(), 6);
	Counts c = Count(bsp);
	EXPECT_EQ(c.leaves, 7);
	EXPECT_EQ(c.solidLeaves, 6);
	EXPECT_EQ(bsp.GetRootNode()->GetPlane(), kaPlane(0, 0, 1, -32));

	bsp.Portalize();
	c = Count(bsp);
	EXPECT_EQ(c.portals, 36);
	EXPECT_EQ(PortalsOf(bsp.GetOutsideNode()).size(), 18u);
	kaBrushBSPNode *room = LeafAt(bsp, kaVec3(160, 160, 160));
	EXPECT_EQ(room->GetContents(), 0);
	EXPECT_EQ(PortalsOf(room).size(), 6u);
	for (kaBrushBSPNode *n : {bsp.GetRootNode(), bsp.GetRootNode()->GetChild(0)}) {
		EXPECT_EQ(n->GetPortals(), nullptr);  // inner nodes keep no portals
	}

	ASSERT_TRUE(bsp.RemoveOutside(&map, 1, classNames));
	EXPECT_EQ(bsp.SolidLeafNodes(), 6);
	EXPECT_EQ(bsp.OutsideLeafNodes(), 0);
	EXPECT_EQ(bsp.InsideLeafNodes(), 1);
	EXPECT_EQ(room->GetOccupied(), 1);
	EXPECT_EQ(bsp.GetOutsideNode()->GetOccupied(), 0);

	// the leak file is written only for a leak
	bsp.LeakFile("maps/test.map");
	EXPECT_EQ(services.files.files.count("maps/test.lin"), 0u);
}

TEST_F(BrushBSP, FloodSources) {
	struct Case {
		const char *what;
		std::vector<MapEntity> entities;
		const char *warning;  // null: the flood succeeds
	} cases[] = {
		{"inside", {{"info_player_start", "160 160 100"}}, nullptr},
		{"class ignoring case", {{"INFO_PLAYER_START", "160 160 100"}}, nullptr},
		{"in a wall", {{"info_player_start", "24 160 100"}}, "no entities inside"},
		{"no origin", {{"info_player_start", ""}}, "no entities inside"},
		{"other class", {{"light", "160 160 100"}}, "no entities inside"},
		{"second entity inside", {{"info_player_start", "24 160 100"}, {"info_player_start", "100 100 100"}}, nullptr},
	};
	for (const Case &c : cases) {
		services.common.warnings.clear();
		kaMapFile m;
		ASSERT_TRUE(ReadMap(m, aas_test::MapText(aas_test::Boxes(RoomWalls()), c.entities)));
		kaBrushBSP tree;
		tree.Build(aas_test::WorldBrushes(m), 1, nullptr, nullptr);
		tree.Portalize();
		EXPECT_EQ(tree.RemoveOutside(&m, 1, classNames), c.warning == nullptr) << c.what;
		if (c.warning) {
			ASSERT_EQ(services.common.warnings.size(), 1u) << c.what;
			EXPECT_EQ(services.common.warnings[0], c.warning) << c.what;
		} else {
			EXPECT_TRUE(services.common.warnings.empty()) << c.what;
		}
	}
}

TEST_F(BrushBSP, WorldEntityIsNeverAFloodSource) {
	// the world's own origin lies in the room and its class is accepted
	ASSERT_TRUE(ReadMap(map, "Version 2\n{\n\"classname\" \"worldspawn\"\n\"origin\" \"160 160 100\"\n" +
		aas_test::BrushText(aas_test::BoxPlanes(Box(0, 0, 0, 64, 64, 64))) + "}\n"));
	classNames.Append("worldspawn");
	bsp.Build(aas_test::WorldBrushes(map), 1, nullptr, nullptr);
	bsp.Portalize();
	EXPECT_FALSE(bsp.RemoveOutside(&map, 1, classNames));
	EXPECT_EQ(services.common.warnings, std::vector<std::string>{"no entities inside"});
}

// Without the +y wall the room opens on the outside: the leak path runs from
// the outside's portal at y = 336 (the padded bounds) into the room, then to
// the entity raised by 1.
TEST_F(BrushBSP, RoomWithAHoleLeaks) {
	BuildMap(RoomWalls(false), {{"light", "100 100 100"}, {"info_player_start", "160 160 100"}}, "maps/hole.map");
	EXPECT_EQ(bsp.NumSplits(), 5);
	EXPECT_EQ(Count(bsp).leaves, 6);
	bsp.Portalize();
	EXPECT_FALSE(bsp.RemoveOutside(&map, 1, classNames));
	EXPECT_EQ(services.common.warnings, std::vector<std::string>{"reached outside from entity 2 (info_player_start)"});
	EXPECT_EQ(bsp.GetOutsideNode()->GetOccupied(), 2);
	EXPECT_EQ(bsp.LeakOrigin(), kaVec3(160, 160, 101));

	bsp.LeakFile("maps/hole.map");
	ASSERT_EQ(services.files.files.count("maps/hole.lin"), 1u);
	EXPECT_EQ(services.files.files["maps/hole.lin"].bytes,
		"160.000000 336.000000 160.000000\n"
		"160.000000 160.000000 101.000000\n");
}

TEST_F(BrushBSP, DoorwayJoinsTwoRoomsAndAClosedDoorSeparatesThem) {
	for (bool closed : {false, true}) {
		services.common.warnings.clear();
		kaMapFile m;
		ASSERT_TRUE(ReadMap(m, aas_test::MapText(aas_test::Boxes(TwoRooms(closed)), {{"info_player_start", "160 160 100"}})));
		kaBrushBSP tree;
		tree.Build(aas_test::WorldBrushes(m), 1, nullptr, nullptr);
		EXPECT_GE(tree.NumSplits(), 1);  // the grid cuts at x = 512
		tree.Portalize();
		ASSERT_TRUE(tree.RemoveOutside(&m, 1, classNames)) << closed;
		EXPECT_TRUE(services.common.warnings.empty());

		kaBrushBSPNode *far = LeafAt(tree, kaVec3(448, 160, 100));
		kaBrushBSPNode *door = LeafAt(tree, kaVec3(304, 160, 64));
		EXPECT_EQ(LeafAt(tree, kaVec3(304, 64, 100))->GetContents(), 1);
		if (!closed) {
			EXPECT_GT(far->GetOccupied(), 0);
			EXPECT_EQ(far->GetContents(), 0);
			EXPECT_GT(door->GetOccupied(), 0);
			EXPECT_EQ(tree.OutsideLeafNodes(), 0);
		} else {
			// the second room cannot be reached: it becomes solid
			EXPECT_EQ(far->GetOccupied(), 0);
			EXPECT_EQ(far->GetContents(), 1);
			EXPECT_EQ(door->GetContents(), 1);
			EXPECT_GT(tree.OutsideLeafNodes(), 0);
		}
		EXPECT_EQ(tree.InsideLeafNodes() + tree.SolidLeafNodes() + tree.OutsideLeafNodes(), Count(tree).leaves);
	}
}

TEST_F(BrushBSP, BrushMapOfTheSolidCells) {
	bsp.WriteBrushMap("maps/test.map", "_solid", 1);
	BuildMap(RoomWalls(), {});
	ASSERT_EQ(services.files.files.count("maps/test_solid.map"), 1u);
	kaMapFile cells;
	ASSERT_TRUE(cells.Parse("maps/test_solid.map"));
	ASSERT_EQ(cells.GetEntity(0)->GetNumPrimitives(), 6);
	const std::string &text = services.files.files["maps/test_solid.map"].bytes;
	EXPECT_NE(text.find("// primitive 5\n"), std::string::npos);
	EXPECT_EQ(text.find("// primitive 6\n"), std::string::npos);
}

TEST_F(BrushBSP, DegenerateBrushesAreSkippedWithAWarning) {
	ASSERT_TRUE(ReadMap(map, aas_test::MapText(aas_test::Boxes(RoomWalls()), {{"info_player_start", "160 160 100"}})));
	kaBrushList brushes = aas_test::WorldBrushes(map);

	kaBrush *flat = BoxBrush(Box(100, 100, 100, 164, 164, 100), 6);  // no volume
	flat->SetEntityNum(0);
	brushes.AddToTail(flat);
	kaBrush *huge = new kaBrush;  // beyond the world: its windings never became valid
	EXPECT_FALSE(huge->FromBounds(Box(0, 0, 0, 300000, 64, 64)));
	huge->SetPrimitiveNum(7);
	brushes.AddToTail(huge);
	// a side given twice still closes a brush
	kaList<kaBrushSide *> sides;
	for (const kaPlane &p : aas_test::BoxPlanes(Box(100, 100, 100, 116, 116, 116))) {
		sides.Append(new kaBrushSide(p, -1));
	}
	sides.Append(new kaBrushSide(kaPlane(0, 0, 1, -116), -1));
	kaBrush *twice = new kaBrush;
	ASSERT_TRUE(twice->FromSides(sides));
	twice->SetContents(1);
	brushes.AddToTail(twice);

	bsp.Build(brushes, 1, nullptr, nullptr);
	EXPECT_EQ(services.common.warnings, (std::vector<std::string>{"brush primitive 6 on entity 0 is degenerate",
		"brush primitive 7 on entity 0 is degenerate"}));
	EXPECT_NE(services.common.printed.find("     7 brushes\n"), std::string::npos);
	EXPECT_EQ(LeafAt(bsp, kaVec3(108, 108, 108))->GetContents(), 1);
	bsp.Portalize();
	EXPECT_TRUE(bsp.RemoveOutside(&map, 1, classNames));
}

TEST_F(BrushBSP, SingleLeafHasTheSixFacesOfThePaddedBounds) {
	std::unique_ptr<kaBrushBSP> tree = SingleLeaf();
	kaBrushBSPNode *root = tree->GetRootNode();
	ASSERT_EQ(root->GetChild(0), nullptr);
	const std::vector<kaBrushBSPPortal *> portals = PortalsOf(root);
	ASSERT_EQ(portals.size(), 6u);
	const kaBounds padded = Box(-32, -32, -32, 96, 96, 96);
	for (const kaBrushBSPPortal *p : portals) {
		EXPECT_EQ(p->GetNode(0), root);
		EXPECT_EQ(p->GetNode(1), tree->GetOutsideNode());
		kaBounds b;
		p->GetWinding()->GetBounds(b);
		EXPECT_EQ(p->GetWinding()->GetNumPoints(), 4);
		// a face: flat on one axis, the padded box on the other two
		int flat = 0;
		for (int i = 0; i < 3; i++) {
			if (b[0][i] == b[1][i]) {
				flat++;
				EXPECT_TRUE(b[0][i] == padded[0][i] || b[0][i] == padded[1][i]);
			} else {
				EXPECT_EQ(b[0][i], padded[0][i]);
				EXPECT_EQ(b[1][i], padded[1][i]);
			}
		}
		EXPECT_EQ(flat, 1);
	}
	EXPECT_EQ(PortalsOf(tree->GetOutsideNode()).size(), 6u);

	EXPECT_EQ(root->PlaneSide(kaPlane(1, 0, 0, 100), 0.1f), SIDE_FRONT);
	EXPECT_EQ(root->PlaneSide(kaPlane(1, 0, 0, -200), 0.1f), SIDE_BACK);
	EXPECT_EQ(root->PlaneSide(kaPlane(1, 0, 0, -32), 0.1f), SIDE_CROSS);
	kaBrushBSPNode lone;
	EXPECT_EQ(lone.PlaneSide(kaPlane(1, 0, 0, 0), 0.1f), SIDE_BACK);
	EXPECT_TRUE(root->TestLeafNode());
}

TEST_F(BrushBSP, LeafSplitCarriesItsPortals) {
	std::unique_ptr<kaBrushBSP> tree = SingleLeaf();
	kaBrushBSPNode *root = tree->GetRootNode();
	EXPECT_FALSE(root->Split(kaPlane(1, 0, 0, -200), -1));  // misses the leaf
	EXPECT_EQ(root->GetChild(0), nullptr);
	EXPECT_EQ(PortalsOf(root).size(), 6u);

	ASSERT_TRUE(root->Split(kaPlane(1, 0, 0, -32), -1));
	EXPECT_EQ(root->GetPortals(), nullptr);
	kaBrushBSPNode *front = root->GetChild(0), *back = root->GetChild(1);
	EXPECT_EQ(front->GetContents(), 1);
	// five outside pieces each and the one portal between them
	EXPECT_EQ(PortalsOf(front).size(), 6u);
	EXPECT_EQ(PortalsOf(back).size(), 6u);
	EXPECT_EQ(PortalsOf(tree->GetOutsideNode()).size(), 10u);
	int between = 0;
	for (const kaBrushBSPPortal *p : PortalsOf(front)) {
		between += p->Other(front) == back;
	}
	EXPECT_EQ(between, 1);

	// both halves solid: the split is pruned and the pieces come back to the node
	tree->PruneTree(1);
	EXPECT_EQ(tree->NumPrunedSplits(), 1);
	EXPECT_EQ(root->GetChild(0), nullptr);
	EXPECT_EQ(PortalsOf(root).size(), 10u);
	EXPECT_EQ(root->GetContents(), 1);
}

TEST_F(BrushBSP, LeavesMergeOnlyWhenTheUnionStaysConvex) {
	std::unique_ptr<kaBrushBSP> tree = SingleLeaf();
	kaBrushBSPNode *root = tree->GetRootNode();
	ASSERT_TRUE(root->Split(kaPlane(0, 0, 1, -32), -1));
	kaBrushBSPNode *top = root->GetChild(0);
	ASSERT_TRUE(top->Split(kaPlane(1, 0, 0, -32), -1));
	kaBrushBSPNode *bottom = root->GetChild(1);
	ASSERT_TRUE(bottom->Split(kaPlane(1, 0, 0, -32), -1));
	ASSERT_TRUE(bottom->GetChild(1)->Split(kaPlane(0, 0, 1, 0), -1));  // a lower box beside a taller one

	// different heights side by side: the taller one's top corners lie above the lower one's top
	kaBrushBSPNode *tall = bottom->GetChild(0);
	kaBrushBSPNode *low = bottom->GetChild(1)->GetChild(1);
	kaBrushBSPPortal *tallLow = PortalBetween(tall, low);
	ASSERT_NE(tallLow, nullptr);
	EXPECT_FALSE(tree->TryMergeLeafNodes(tallLow, tallLow->GetNode(0) == tall ? 0 : 1));
	EXPECT_EQ(PortalsOf(low).size(), 6u);

	// equal heights: the two top halves become one leaf
	kaBrushBSPNode *a = top->GetChild(0), *b = top->GetChild(1);
	kaBrushBSPPortal *ab = PortalBetween(a, b);
	ASSERT_NE(ab, nullptr);
	ASSERT_TRUE(tree->TryMergeLeafNodes(ab, ab->GetNode(0) == a ? 0 : 1));
	kaBrushBSPNode *merged = a;
	EXPECT_EQ(top->GetChild(0), merged);
	EXPECT_EQ(top->GetChild(1), merged);
	for (const kaBrushBSPPortal *p : PortalsOf(merged)) {
		EXPECT_NE(p->Other(merged), nullptr);
	}
	tree->PruneMergedTree_r(root);
	EXPECT_EQ(root->GetChild(0), merged);
	EXPECT_EQ(merged->GetParent(), root);
}

// After the two quarters on x > 32 merge, the leaf has two portals to the
// x < 32 half and eight to the outside: 1 + 7 merges; the half merges its
// five outside portals into one: 4 more.
TEST_F(BrushBSP, PortalsToOneNeighbourMergeIntoTheirHull) {
	std::unique_ptr<kaBrushBSP> tree = SingleLeaf();
	kaBrushBSPNode *root = tree->GetRootNode();
	ASSERT_TRUE(root->Split(kaPlane(1, 0, 0, -32), -1));
	kaBrushBSPNode *front = root->GetChild(0), *back = root->GetChild(1);
	ASSERT_TRUE(front->Split(kaPlane(0, 1, 0, -32), -1));
	kaBrushBSPNode *q0 = front->GetChild(0), *q1 = front->GetChild(1);
	kaBrushBSPPortal *between = PortalBetween(q0, q1);
	ASSERT_NE(between, nullptr);
	ASSERT_TRUE(tree->TryMergeLeafNodes(between, between->GetNode(0) == q0 ? 0 : 1));
	tree->PruneMergedTree_r(root);
	ASSERT_EQ(root->GetChild(0), q0);

	int toBack = 0;
	for (const kaBrushBSPPortal *p : PortalsOf(q0)) {
		toBack += p->Other(q0) == back;
	}
	EXPECT_EQ(toBack, 2);
	tree->MergePortals(0);
	EXPECT_EQ(tree->NumMergedPortals(), 12);
	kaBrushBSPPortal *shared = PortalBetween(q0, back);
	ASSERT_NE(shared, nullptr);
	EXPECT_EQ(PortalsOf(q0).size(), 2u);
	EXPECT_NEAR(shared->GetWinding()->GetArea(), 128.0f * 128.0f, 0.5f);
}

TEST_F(BrushBSP, MergedHalvesOfTheRootAreFreedOnce) {
	std::unique_ptr<kaBrushBSP> tree = SingleLeaf();
	kaBrushBSPNode *root = tree->GetRootNode();
	ASSERT_TRUE(root->Split(kaPlane(1, 0, 0, -32), -1));
	kaBrushBSPPortal *between = PortalBetween(root->GetChild(0), root->GetChild(1));
	ASSERT_TRUE(tree->TryMergeLeafNodes(between, 0));
	EXPECT_EQ(root->GetChild(0), root->GetChild(1));
	tree.reset();  // both children name one leaf: it is freed once
}

TEST_F(BrushBSP, MeltInsertsTJunctionCorners) {
	// the x < 32 half faces two quarters; their shared corner lies on the
	// edges of its top and bottom faces
	std::unique_ptr<kaBrushBSP> tree = SingleLeaf();
	kaBrushBSPNode *root = tree->GetRootNode();
	ASSERT_TRUE(root->Split(kaPlane(1, 0, 0, -32), -1));
	ASSERT_TRUE(root->GetChild(0)->Split(kaPlane(0, 1, 0, -32), -1));
	tree->MeltPortals(0);
	EXPECT_EQ(tree->NumInsertedPoints(), 2);
	int fivePointed = 0;
	for (const kaBrushBSPPortal *p : PortalsOf(root->GetChild(1))) {
		fivePointed += p->GetWinding()->GetNumPoints() == 5;
	}
	EXPECT_EQ(fivePointed, 2);

	// solid leaves are left alone
	std::unique_ptr<kaBrushBSP> solid = SingleLeaf();
	ASSERT_TRUE(solid->GetRootNode()->Split(kaPlane(1, 0, 0, -32), -1));
	ASSERT_TRUE(solid->GetRootNode()->GetChild(0)->Split(kaPlane(0, 1, 0, -32), -1));
	solid->MeltPortals(1);
	EXPECT_EQ(solid->NumInsertedPoints(), 0);
}

// Every portal of a leaf names the leaf and lies in its far node's chain too.
bool PortalsLinked(const kaBrushBSP &tree) {
	std::set<kaBrushBSPNode *> leaves;
	CollectLeaves(tree.GetRootNode(), leaves);
	for (kaBrushBSPNode *leaf : leaves) {
		for (kaBrushBSPPortal *p : PortalsOf(leaf)) {
			kaBrushBSPNode *other = p->Other(leaf);
			if (!other || (p->GetNode(0) != leaf && p->GetNode(1) != leaf)) {
				return false;
			}
			const std::vector<kaBrushBSPPortal *> back = PortalsOf(other);
			if (std::find(back.begin(), back.end(), p) == back.end()) {
				return false;
			}
		}
	}
	return true;
}

// Overlapping boxes, some cut by a slanted plane, run through every pass.
TEST_F(BrushBSP, RandomBrushesRunThroughEveryPass) {
	for (unsigned seed : {1u, 2u, 3u}) {
		std::mt19937 rng(seed);
		std::uniform_int_distribution<int> cell(0, 40), size(1, 12), coin(0, 2);
		std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
		kaBrushList list;
		for (int i = 0; i < 120; i++) {
			const kaVec3 lo(float(cell(rng)) * 24.0f, float(cell(rng)) * 24.0f, float(cell(rng)) * 8.0f);
			const kaVec3 hi = lo + kaVec3(float(size(rng)) * 24.0f, float(size(rng)) * 24.0f, float(size(rng)) * 8.0f);
			kaList<kaBrushSide *> sides;
			for (const kaPlane &p : aas_test::BoxPlanes(kaBounds(lo, hi))) {
				sides.Append(new kaBrushSide(p, -1));
			}
			if (coin(rng) == 0) {
				kaPlane cut(unit(rng), unit(rng), unit(rng) + 1.5f, 0.0f);
				cut.Normalize(false);
				cut.FitThroughPoint((lo + hi) * 0.5f);
				sides.Append(new kaBrushSide(cut, -1));
			}
			kaBrush *b = new kaBrush;
			b->SetContents(coin(rng) == 0 ? 2 : 1);
			b->SetPrimitiveNum(i);
			if (b->FromSides(sides)) {
				list.AddToTail(b);
			} else {
				delete b;
			}
		}
		kaBrushBSP tree;
		tree.Build(list, 1, nullptr, nullptr);
		std::set<kaBrushBSPNode *> leaves;
		CollectLeaves(tree.GetRootNode(), leaves);
		EXPECT_EQ(int(leaves.size()), tree.NumSplits() + 1) << seed;
		tree.Portalize();
		EXPECT_TRUE(PortalsLinked(tree)) << seed;
		if (tree.FloodFromOrigin(kaVec3(500, 500, 170), 1)) {
			EXPECT_EQ(LeafAt(tree, kaVec3(500, 500, 170))->GetOccupied(), 1) << seed;
		}
		tree.MergePortals(1);
		tree.MeltPortals(1);
		EXPECT_TRUE(PortalsLinked(tree)) << seed;
	}
}

// Random planes around random centres: tiny, huge, doubled and open brushes
// among them. Every map ends in a tree that goes through the passes, or, when
// no brush is usable, in the error of an empty tree.
TEST_F(BrushBSP, DegenerateRandomBrushesNeverStopTheBuild) {
	kaMapFile entities;
	ASSERT_TRUE(ReadMap(entities, aas_test::MapText({}, {{"info_player_start", "0 0 0"}})));
	services.common.quiet = true;
	for (unsigned seed = 0; seed < 30; seed++) {
		std::mt19937 rng(seed);
		std::uniform_real_distribution<float> u(-1, 1);
		std::uniform_int_distribution<int> planes(3, 9), count(1, 60), kind(0, 9);
		kaBrushList list;
		const int brushes = count(rng);
		for (int i = 0; i < brushes; i++) {
			const kaVec3 centre(u(rng) * 600, u(rng) * 600, u(rng) * 300);
			const int k = kind(rng);
			const float radius = k == 0 ? 0.05f : (k == 1 ? 100000.0f : 8 + 100 * (u(rng) + 1));
			kaList<kaBrushSide *> sides;
			const int n = planes(rng);
			for (int j = 0; j < n; j++) {
				kaVec3 normal(u(rng), u(rng), u(rng));
				if (kind(rng) < 4) {
					normal.Set(0, 0, 0);
					normal[j % 3] = (j & 1) ? 1.0f : -1.0f;
				}
				if (normal.Normalize() < 0.01f) {
					normal.Set(0, 0, 1);
				}
				kaPlane p;
				p.SetNormal(normal);
				p.FitThroughPoint(centre + normal * radius * (0.5f + 0.5f * (u(rng) + 1)));
				if (kind(rng) == 9) {
					p.d = 0;
				}
				sides.Append(new kaBrushSide(p, -1));
				if (kind(rng) == 8) {
					sides.Append(new kaBrushSide(p, -1));
				}
			}
			kaBrush *b = new kaBrush;
			b->SetContents(1 + (kind(rng) & 1));
			b->SetPrimitiveNum(i);
			b->FromSides(sides);
			list.AddToTail(b);
		}
		try {
			kaBrushBSP tree;
			tree.Build(list, 1, nullptr, nullptr);
			tree.Portalize();
			EXPECT_TRUE(PortalsLinked(tree)) << seed;
			if (tree.RemoveOutside(&entities, 1, classNames)) {
				tree.MergePortals(1);
				tree.MeltPortals(1);
				EXPECT_TRUE(PortalsLinked(tree)) << seed;
			} else {
				tree.LeakFile("maps/random.map");
			}
		} catch (const kaException &e) {
			EXPECT_STREQ(e.error, "empty BSP tree") << seed;
		}
	}
}

// A brush that fills most of the world: the grid stops at 65536 cells rather
// than cut hundreds of millions (about 250 MB and two seconds here).
TEST_F(BrushBSP, GridStopsAtItsCellLimit) {
#if defined(TAVRO_SANITIZE)
	GTEST_SKIP() << "a quarter of a gigabyte of cells";
#endif
	kaBrushList list;
	list.AddToTail(BoxBrush(Box(-65536, -65536, -65536, 65536, 65536, 65536)));
	bsp.Build(list, 1, nullptr, nullptr);
	EXPECT_EQ(bsp.NumGridCells(), 65536);
	EXPECT_EQ(bsp.NumSplits(), 65535);
}

}  // namespace
