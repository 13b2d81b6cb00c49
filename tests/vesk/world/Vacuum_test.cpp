// The borders of air and locations on a render portal, the separator that
// opens when triggered, the one area of vacuum a map may name, and the
// locations a border keeps apart.
#include <string>

#include "WorldFixture.h"
#include "vesk/world/Misc.h"
#include "vesk/world/Vacuum.h"

namespace {

const int PS_BLOCK_LOCATION = 2;
const int PS_BLOCK_AIR = 4;

class Vacuum : public WorldTest {
protected:
	// Two areas, 0 at x > 0 and 1 at x < 0, joined by one portal on x = 0.
	void BeforeStart() override {
		const areaNode_t nodes[] = {{kaPlane(1.0f, 0.0f, 0.0f, 0.0f), {-1, -2}, -2}};
		tavro_test::BuildAreas(&oneArea, 2, nodes, 1, {{0, 1, 0.0f, -64.0f, 64.0f, -64.0f, 64.0f}});
		R_InitTriSurfData();
		renderWorld = &oneArea;
	}
	int State() { return oneArea.GetPortalState(1); }
};

TEST_F(Vacuum, ASeparatorOnThePortalKeepsAirOutUntilTriggered) {
	ASSERT_EQ(Load({"\"classname\" \"info_vacuumSeparator\" \"name\" \"sep\" \"origin\" \"4 0 0\""}), "");
	ASSERT_TRUE(Named("sep")->IsType(kaVacuumSeparatorEntity::Type));
	auto *sep = static_cast<kaVacuumSeparatorEntity *>(Named("sep"));
	ASSERT_EQ(sep->GetPortal(), 1);
	EXPECT_EQ(State(), PS_BLOCK_AIR | PS_BLOCK_LOCATION);

	const std::string image = SaveImage(sep);
	for (int i = 0; i < 2; i++) {
		Activate("sep", nullptr);
		EXPECT_EQ(State(), 0) << "activation " << i;
	}
	RestoreImage(sep, image);
	EXPECT_EQ(State(), PS_BLOCK_AIR | PS_BLOCK_LOCATION) << "the save game's state comes back";
}

TEST_F(Vacuum, SeparatorsAwayFromAnyPortalWarnAndSetNothing) {
	const std::pair<const char *, const char *> cases[] = {
		{"info_vacuumSeparator", "VacuumSeparator 'sep' didn't contact a portal"},
		{"info_locationSeparator", "LocationSeparator 'sep' didn't contact a portal"},
	};
	for (const auto &c : cases) {
		logged.clear();
		ASSERT_EQ(Load({std::string("\"classname\" \"") + c.first + "\" \"name\" \"sep\" \"origin\" \"200 0 0\""}),
			"");
		EXPECT_NE(logged.find(c.second), std::string::npos) << logged;
		EXPECT_EQ(State(), 0);
		Activate("sep", nullptr);
		EXPECT_EQ(State(), 0);
	}
	ASSERT_EQ(Load({"\"classname\" \"info_locationSeparator\" \"name\" \"loc\" \"origin\" \"-4 0 0\""}), "");
	EXPECT_EQ(State(), PS_BLOCK_LOCATION);
}

TEST_F(Vacuum, TheFirstVacuumEntityNamesTheAreaAndASecondOnlyWarns) {
	logged.clear();
	ASSERT_EQ(Load({"\"classname\" \"info_vacuum\" \"origin\" \"-32 0 0\"",
				  "\"classname\" \"info_vacuum\" \"origin\" \"32 0 0\""}),
		"");
	EXPECT_EQ(gameLocal.vacuumAreaNum, 1);
	EXPECT_NE(logged.find("kaVacuumEntity::Spawn: multiple kaVacuumEntity in level"), std::string::npos) << logged;
	ASSERT_EQ(Load({}), "");
	EXPECT_EQ(gameLocal.vacuumAreaNum, -1) << "a map without one has no vacuum";
}

// A location border on the portal keeps each area's location its own; the
// one without a "location" key is named as the entity is. Without the
// border the first location takes both areas.
TEST_F(Vacuum, ALocationBorderKeepsEachAreasLocation) {
	const std::string hall = "\"classname\" \"info_location\" \"name\" \"hall\" \"location\" \"Hall\" \"origin\" \"-32 0 0\"";
	const std::string side = "\"classname\" \"info_location\" \"name\" \"side\" \"origin\" \"32 0 0\"";
	const std::string border = "\"classname\" \"info_locationSeparator\" \"name\" \"b\" \"origin\" \"0 0 0\"";
	const auto at = [](float x) {
		const kaLocationEntity *location = gameLocal.LocationForPoint(kaVec3(x, 0, 0));
		return std::string(location ? location->GetLocation() : "(none)");
	};
	logged.clear();
	ASSERT_EQ(Load({hall, side}), "");
	EXPECT_EQ(at(-48), "Hall");
	EXPECT_EQ(at(48), "Hall");
	EXPECT_NE(logged.find("location entity 'side' overlaps 'hall'"), std::string::npos) << logged;

	ASSERT_EQ(Load({hall, side, border}), "");
	EXPECT_EQ(at(-48), "Hall");
	EXPECT_EQ(at(48), "side");
}

}  // namespace
