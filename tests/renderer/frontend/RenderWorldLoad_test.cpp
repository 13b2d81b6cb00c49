// World-geometry files read into a render world: areas, portals, the area
// tree, the area models and their entities, shadow models, the empty world,
// retaining and reloading a map, and files refused with their file and line.
#include <gtest/gtest.h>

#include <string>

#include "framework/services/ModelManager.h"
#include "kalib/geometry/Winding.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/models/Model.h"
#include "support/WorldFixture.h"

namespace {

using tavro_test::procRow_t;

// Feeds map text to a render world and checks what the load leaves behind in the world and in the
// model manager. Most cases write a small map as a string, load it under a short name such as
// "two", which the world then knows as "maps/two", and inspect the public fields directly.
// Successful loads are followed by a free, a second load or a changed timestamp to show what
// survives. Refused loads come in two kinds, those that return false with a printed message and
// those that raise a drop error, and each must leave a world that can still be queried.
class WorldLoad : public tavro_test::WorldTest {};

// Builds the default row, two rooms joined by one portal, and varies only the identifier on the
// file's first line.
std::string TwoRooms(const char *id = "mapProcFile003") {
	procRow_t row;
	row.id = id;
	return tavro_test::ProcRow(row);
}

TEST_F(WorldLoad, ReadsAreasPortalsTreeAndOneEntityPerArea) {
	// the identifier is compared without regard to case
	ASSERT_TRUE(Load("two", TwoRooms("MAPPROCFILE003") + "model { \"_empty\" 0 }\n"));
	EXPECT_EQ(world->mapName, "maps/two");
	EXPECT_EQ(world->mapTimeStamp, 1);
	ASSERT_EQ(world->NumAreas(), 2);
	ASSERT_EQ(world->NumPortals(), 1);
	EXPECT_EQ(world->PointInArea(kaVec3(100, 0, 0)), 0);
	EXPECT_EQ(world->PointInArea(kaVec3(300, 0, 0)), 1);
	// The root separates area 0 from area 1, so no single area covers both children and the node
	// carries -2 instead of an area number.
	EXPECT_EQ(world->areaNodes[0].commonChildrenArea, -2);

	// the first side leads from area 0 into 1 through the winding as read,
	// its plane facing into area 0; the second is the reversed copy
	const doublePortal_s &dp = world->doublePortals[0];
	EXPECT_EQ(world->portalAreas[0].portals, dp.portals[0]);
	EXPECT_EQ(world->portalAreas[1].portals, dp.portals[1]);
	EXPECT_EQ(dp.portals[0]->intoArea, 1);
	EXPECT_EQ(dp.portals[1]->intoArea, 0);
	EXPECT_GT(dp.portals[0]->plane.Distance(kaVec3(100, 0, 0)), 0.0f);
	EXPECT_GT(dp.portals[1]->plane.Distance(kaVec3(300, 0, 0)), 0.0f);
	// Reversing a four-point winding makes the last point, index 3, the first.
	EXPECT_EQ((*dp.portals[1]->w)[0].ToVec3(), (*dp.portals[0]->w)[3].ToVec3());
	// Portal handles count from 1, so handle 1 is doublePortals[0]; handle 0 means no portal.
	EXPECT_EQ(world->GetPortalState(1), 0);

	// three models, registered with the manager and owned by the world
	ASSERT_EQ(world->localModels.Num(), 3);
	EXPECT_EQ(renderModelManager->CheckModel("_area1"), world->localModels[1]);
	const kaRenderModel *area0 = world->localModels[0];
	// The first surface checked below is the quad at x = 0 facing +X into the room: four vertices,
	// and six indexes for its two triangles.
	EXPECT_EQ(area0->NumSurfaces(), 5);
	EXPECT_EQ(world->localModels[2]->NumSurfaces(), 0) << "an empty model is still finished";
	const srfTriangles_s *tri = area0->Surface(0)->geometry;
	ASSERT_EQ(tri->numVerts, 4);
	EXPECT_EQ(tri->numIndexes, 6);
	EXPECT_EQ(tri->verts[0].xyz, kaVec3(0, -128, -128));
	EXPECT_EQ(tri->verts[0].normal, kaVec3(1, 0, 0));
	EXPECT_FLOAT_EQ(tri->verts[0].st.x, -1.0f);
	EXPECT_EQ(area0->Surface(0)->material, materials.Get("textures/test/wall"));

	// one static entity per area, referenced by its area alone
	ASSERT_EQ(world->entityDefs.Num(), 2);
	for (int i = 0; i < 2; i++) {
		const kaRenderEntityLocal *def = world->entityDefs[i];
		EXPECT_EQ(def->parms.hModel, world->localModels[i]);
		EXPECT_EQ(def->entityRefs->area, &world->portalAreas[i]);
		// The references of one definition are chained through ownerNext, so a null here proves
		// there is exactly one.
		EXPECT_EQ(def->entityRefs->ownerNext, nullptr);
		// The bounds follow each area's own model: the rooms end at x = 256 and x = 512.
		EXPECT_EQ(def->referenceBounds[1].x, 256.0f * (i + 1));
		EXPECT_EQ(def->parms.shaderParms[3], 1.0f);
		EXPECT_EQ(def->parms.shaderParms[4], 0.0f);
		EXPECT_FALSE(def->needsPortalSky);
	}
	EXPECT_EQ(Printed(), "");

	world->FreeWorld();
	EXPECT_EQ(world->mapName, "<FREED>");
	EXPECT_EQ(renderModelManager->CheckModel("_area1"), nullptr);
	// Without a tree there is nothing to walk, and each point reports -1, as for solid.
	EXPECT_EQ(world->PointInArea(kaVec3(100, 0, 0)), -1);
}

TEST_F(WorldLoad, NoNameGivesTheOneAreaWorld) {
	for (const char *name : {"", static_cast<const char *>(nullptr)}) {
		// The two-room map is loaded again before each name, so both the empty and the null name
		// have to clear a populated world.
		ASSERT_TRUE(Load("two", TwoRooms()));
		EXPECT_TRUE(world->InitFromMap(name));
		EXPECT_EQ(world->mapName, "");
		EXPECT_EQ(world->NumAreas(), 1);
		EXPECT_EQ(world->NumPortals(), 0);
		EXPECT_EQ(world->PointInArea(kaVec3(-1e6f, 5, 5)), 0);
		// The list may be empty or keep its cleared slots; both satisfy the loop.
		for (int i = 0; i < world->entityDefs.Num(); i++) {
			EXPECT_EQ(world->entityDefs[i], nullptr) << "no entity for area 0";
		}
	}
}

TEST_F(WorldLoad, AFileWithoutPortalsKeepsItsModelsInTheOneAreaWorld) {
	ASSERT_TRUE(Load("one", "mapProcFile003\nmodel { _area0 0 }\nnodes { 1 ( 1 0 0 0 ) -3 -1 }\n"));
	EXPECT_EQ(world->NumAreas(), 1);
	// A negative child c names area -1 - c, so the file's -3 means area 2. The point lies on the
	// positive side of x = 0 and would reach that undeclared area if the nodes had been kept.
	EXPECT_EQ(world->PointInArea(kaVec3(10, 0, 0)), 0) << "the file's nodes go with the missing areas";
	ASSERT_EQ(world->localModels.Num(), 1);
	ASSERT_EQ(world->entityDefs.Num(), 1);
	EXPECT_EQ(world->entityDefs[0]->parms.hModel, world->localModels[0]);
}

TEST_F(WorldLoad, AnUnchangedMapIsRetainedAndAChangedOneReloaded) {
	ASSERT_TRUE(Load("two", TwoRooms(), 5));
	const kaRenderModel *model = world->localModels[0];
	// This extra entity takes slot 2, behind the two area entities, and stands for a definition
	// added by the game after loading.
	renderEntity_s re{};
	re.hModel = world->localModels[1];
	re.axis = mat3_identity;
	world->AddEntityDef(&re);
	world->SetPortalState(1, 1);
	ASSERT_EQ(world->entityDefs.Num(), 3);

	// Same name and same timestamp, 5, is what lets the world keep its geometry; the load with 6
	// further down must read the file again.
	ASSERT_TRUE(Load("two", TwoRooms(), 5));
	EXPECT_EQ(Printed(), "kaRenderWorldLocal::InitFromMap: retaining existing map\n");
	EXPECT_EQ(world->localModels[0], model) << "the geometry is kept";
	// The slot is cleared but the list is not shortened, so index 2 can still be read.
	EXPECT_EQ(world->entityDefs[2], nullptr) << "every definition goes";
	EXPECT_NE(world->entityDefs[0], nullptr) << "the area entities come back";
	EXPECT_EQ(world->GetPortalState(1), 0) << "the portals open again";

	ASSERT_TRUE(Load("two", TwoRooms(), 6));
	EXPECT_EQ(Printed(), "kaRenderWorldLocal::InitFromMap: timestamp has changed, reloading.\n");
	EXPECT_EQ(world->mapTimeStamp, 6);
	// Still two models, not four: the old ones are dropped before the reload adds its own.
	EXPECT_EQ(world->localModels.Num(), 2);
}

TEST_F(WorldLoad, MissingFileAndWrongIdentifier) {
	EXPECT_FALSE(world->InitFromMap("maps/none"));
	EXPECT_EQ(Printed(), "kaRenderWorldLocal::InitFromMap: maps/none.proc not found\n");
	// A missing file falls back to the one-area world under the freed name, while a wrong
	// identifier, below, leaves no areas at all and a point lookup of -1.
	EXPECT_EQ(world->mapName, "<FREED>");
	EXPECT_EQ(world->NumAreas(), 1);

	EXPECT_FALSE(Load("old", "mapProcFile002\nmodel { _area0 0 }\n"));
	EXPECT_EQ(Printed(), "kaRenderWorldLocal::InitFromMap: bad id 'mapProcFile002' instead of 'mapProcFile003'\n");
	EXPECT_EQ(world->NumAreas(), 0);
	EXPECT_EQ(world->PointInArea(kaVec3(0, 0, 0)), -1);
	EXPECT_EQ(world->localModels.Num(), 0);

	EXPECT_FALSE(Load("empty", ""));
	EXPECT_EQ(Printed(), "kaRenderWorldLocal::InitFromMap: bad id '' instead of 'mapProcFile003'\n");
}

TEST_F(WorldLoad, ShadowModelsAndPortalSkies) {
	ASSERT_TRUE(Load("sky",
		"mapProcFile003\n"
		"model { _area0 1 { \"textures/smf/portal_sky\" 3 3 (0 0 0 0 0 0 0 1) (1 0 0 0 0 0 0 1) (0 1 0 0 0 0 0 1) "
		"0 1 2 } }\n"
		"model { _area1 0 }\n"
		"shadowModel { _prelight_light1 4 6 12 12 3 (0 0 0) (0 0 -9) (4 0 0) (4 0 -9)\n"
		"0 1 2 2 1 3 0 2 1 1 2 3 }\n"
		"interAreaPortals { 2 0 }\n"
		"nodes { 1 ( 1 0 0 0 ) -1 -2 }\n"));
	// The flag comes from the portal_sky material on area 0's only surface; area 1 has an empty
	// model and stays without it.
	EXPECT_TRUE(world->entityDefs[0]->needsPortalSky);
	EXPECT_TRUE(world->CheckAreaForPortalSky(0));
	EXPECT_FALSE(world->CheckAreaForPortalSky(1));

	kaRenderModel *shadow = renderModelManager->CheckModel("_prelight_light1");
	ASSERT_NE(shadow, nullptr);
	ASSERT_EQ(shadow->NumSurfaces(), 1);
	EXPECT_EQ(shadow->Surface(0)->material, tr.fallbackMaterial);
	const srfTriangles_s *tri = shadow->Surface(0)->geometry;
	EXPECT_EQ(tri->numVerts, 4);
	// Shadow geometry has no draw vertices. Its positions go to shadowVertexes with a fourth
	// component of 1.
	EXPECT_EQ(tri->verts, nullptr);
	// The header numbers 4 6 12 12 3 are, in order, the vertex count, the indexes without caps,
	// the indexes without front caps, all indexes and the cap plane bits.
	EXPECT_EQ(tri->numShadowIndexesNoCaps, 6);
	EXPECT_EQ(tri->numShadowIndexesNoFrontCaps, 12);
	EXPECT_EQ(tri->numIndexes, 12);
	EXPECT_EQ(tri->shadowCapPlaneBits, 3);
	EXPECT_EQ(tri->shadowVertexes[3].xyz, kaVec4(4, 0, -9, 1));
	// The file gives no bounds; they are taken from the four vertices, x from 0 to 4 and z from -9
	// to 0.
	EXPECT_EQ(tri->bounds[0], kaVec3(0, 0, -9));
	EXPECT_EQ(tri->bounds[1], kaVec3(4, 0, 0));
	EXPECT_EQ(tri->indexes[5], 3);
}

TEST_F(WorldLoad, BadFilesAreRefusedWithTheFileAndLine) {
	const std::string id = "mapProcFile003\n";
	std::string deep = id + "nodes { 1100\n";
	for (int i = 0; i < 1100; i++) {
		deep += "( 1 0 0 0 ) " + std::to_string(i + 1 < 1100 ? i + 1 : -1) + " -1\n";
	}
	deep += "}\n";
	// The cases cover counts that are negative or too large, indexes beyond the vertices, text
	// that ends early, and links that lead nowhere. In the tree a node may not name itself, a node
	// past the count, or one that another node already claimed. A leaf naming a missing area is
	// refused whichever of the nodes and portal blocks comes first: -3 is area 2, too high for one
	// area and for two.
	struct Case {
		std::string text;
		std::string error;  // the place the text names, and the text where it is fixed
	} cases[] = {
		{id + "Model { _area0 0 }\n", "line 2: kaRenderWorldLocal::InitFromMap: bad token \"Model\""},
		{id + "model { _area0 -1 }\n", "line 2: R_ParseModel: bad numSurfaces"},
		{id + "model { _area0 1\n{ m 2000000000 0\n", "line 3:"},
		{id + "model { _area0 1\n{ m 0 4\n" + std::string(40, ' '), "line 3:"},
		{id + "model { _area0 1\n{ m 3 3\n(0 0 0 0 0 0 0 1) (1 0 0 0 0 0 0 1) (0 1 0 0 0 0 0 1)\n0 1 3 }\n}\n",
			"line 5:"},
		{id + "model { _area0 1\n{ m 3 3\n(0 0 0 0 0 0 0 1)\n(1 0 0 0 0 0 0 1) }\n",
			"line 5:"},
		{id + "shadowModel { _s 2 0 0 3 0\n(0 0 0) (1 0 0)\n0 1 2 }\n",
			"line 4:"},
		{id + "shadowModel { _s 3 6 6 3 0\n(0 0 0) (1 0 0) (0 1 0) 0 1 2 }\n",
			"line 2:"},
		{id + "shadowModel { _s 0 0 0 -3 0 }\n", "line 2:"},
		{id + "interAreaPortals { -1 0 }\n", "line 2: R_ParseInterAreaPortals: bad numPortalAreas"},
		{id + "interAreaPortals { 20000 0 }\n", "line 2: R_ParseInterAreaPortals: bad numPortalAreas"},
		{id + "interAreaPortals { 2 -1 }\n", "line 2:"},
		{id + "interAreaPortals { 2 1\n3 0 2 (0 0 0) (0 1 0) (0 1 1) }\n",
			"line 3:"},
		{id + "interAreaPortals { 2 1\n3 -1 1 (0 0 0) (0 1 0) (0 1 1) }\n",
			"line 3:"},
		{id + "interAreaPortals { 2 1\n90000 0 1 (0 0 0) }\n", "line 3:"},
		{id + "interAreaPortals { 1 0 }\ninterAreaPortals { 1 0 }\n",
			"line 3:"},
		{id + "nodes { -4 }\n", "line 2:"},
		{id + "nodes { 2\n( 1 0 0 0 ) 1 -1\n( 0 1 0 0 ) 1 -1\n}\n", "line 4:"},
		{id + "nodes { 2\n( 1 0 0 0 ) 2 -1\n( 0 1 0 0 ) -1 -1\n}\n", "line 3:"},
		{id + "nodes { 3\n( 1 0 0 0 ) 1 2\n( 0 1 0 0 ) 2 -1\n( 0 0 1 0 ) -1 -1\n}\n",
			"line 4:"},
		{id + "interAreaPortals { 1 0 }\nnodes { 1\n( 1 0 0 0 ) -1 -3\n}\n",
			"line 5:"},
		{id + "nodes { 1\n( 1 0 0 0 ) -1 -3\n}\ninterAreaPortals { 2 0 }\n",
			"line 5:"},
		{deep, "line 1026:"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(LoadCaught(c.text), tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT, "file maps/bad.proc, " + c.error))
			<< c.text.substr(0, 200);
		// what was read so far goes: the one-area world is left, under no name
		EXPECT_EQ(world->mapName, "<FREED>");
		EXPECT_EQ(world->NumAreas(), 1);
		EXPECT_EQ(world->NumPortals(), 0);
		// Models finished before the bad token must be dropped too, not just the block that
		// failed.
		EXPECT_EQ(world->localModels.Num(), 0);
		EXPECT_EQ(world->PointInArea(kaVec3(1e6f, 0, 0)), 0);
	}
	// an area without its model is refused once the file is read
	const tavro_test::caught_t lookup = LoadCaught(id + "model { _area0 0 }\ninterAreaPortals { 2 0 }\n");
	// Two areas are declared but only _area0 has a model. The lookup runs after parsing, so the
	// message carries no file or line and is compared whole.
	EXPECT_EQ(lookup, tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT));
	EXPECT_EQ(lookup.text, "kaRenderWorldLocal::InitFromMap: bad area model lookup");
	EXPECT_EQ(world->mapName, "<FREED>");
	EXPECT_EQ(renderModelManager->CheckModel("_area0"), nullptr);
}

TEST_F(WorldLoad, AFileThatFailedIsReadAgainNotRetained) {
	// the second portal is refused after the first was linked; the nodes were read first
	procRow_t row;
	row.rooms = 3;
	std::string twoPortals = "mapProcFile003\n";
	for (int i = 0; i < row.rooms; i++) {
		twoPortals += tavro_test::ProcRoomModel(row, i);
	}
	// The leaf -6 names area 5 of a map with three, but the area count is not known until the
	// portal block. The second portal leads into area 7 and is refused there.
	twoPortals += "nodes { 1 ( 1 0 0 0 ) -1 -6 }\n"
		"interAreaPortals { 3 2\n"
		"4 0 1 ( 256 -128 -128 ) ( 256 128 -128 ) ( 256 128 128 ) ( 256 -128 128 )\n"
		"4 1 7 ( 512 -128 -128 ) ( 512 128 -128 ) ( 512 128 128 ) ( 512 -128 128 ) }\n";
	const std::string badId = "mapProcFile002\n";
	// The second pass offers the same name and text, which would be retained if the failed load
	// had kept the map's name.
	for (int pass = 0; pass < 2; pass++) {
		EXPECT_EQ(LoadCaught(twoPortals), tavro_test::Failure(ERR_DROP, CAUSE_BAD_FORMAT, "file maps/bad.proc, line "))
			<< "pass " << pass;
		EXPECT_EQ(Printed().find("retaining"), std::string::npos) << "pass " << pass;
		// no portal is left without its sides, no node names a missing area
		EXPECT_EQ(world->FindPortal(kaBounds(kaVec3(1e5f, 1e5f, 1e5f), kaVec3(2e5f, 2e5f, 2e5f))), 0);
		// Handle 2 is the file's second portal and must be out of range, since no portal of the
		// failed map may remain.
		EXPECT_EQ(tavro_test::Caught([this] { world->SetPortalState(2, 1); }),
			tavro_test::Failure(ERR_DROP, CAUSE_OUT_OF_RANGE, "SetPortalState: bad portal number 2"));
		int areas[4];
		// This query walks the tree, where a leftover leaf -6 would lead to area 5; one result,
		// area 0, shows the nodes were replaced.
		EXPECT_EQ(world->BoundsInAreas(kaBounds(kaVec3(-10, -10, -10), kaVec3(10, 10, 10)), areas, 4), 1);
		EXPECT_EQ(areas[0], 0);
	}
	// a file with the wrong identifier is not retained either
	for (int pass = 0; pass < 2; pass++) {
		// The identifier message must appear on both passes; a retained map would print the
		// retaining message and succeed.
		EXPECT_FALSE(Load("bad", badId));
		EXPECT_EQ(Printed(), "kaRenderWorldLocal::InitFromMap: bad id 'mapProcFile002' instead of 'mapProcFile003'\n");
	}
}

}  // namespace
