// Whole frames of loaded worlds on llvmpipe: the sample game's box room and
// its materials and images, read through the real declaration, image and
// model managers, drawn by the render system and read back: a fullbright
// wall in its exact colour, a lit wall at the level its light's angle gives
// each point, a far room that leaves the view when the door portal between
// closes, and the same frame again after the context is lost and made anew.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <string>
#include <vector>

#include "support/ContentFrame.h"

namespace {

// The sample game's wall texture, a solid colour, and the grey of its lit one.
const std::vector<int> WALL = {96, 128, 160};
const int LIT_GREY = 128;
const kaVec3 LIGHT(400, 0, 0);

class WorldFrame : public tavro_test::ContentFrame<64, 48> {
protected:
	// The lit room and a white point light 112 units before the middle of its +X wall.
	bool LoadLitRoomWithLight() {
		if (!LoadLitRoom()) {
			return false;
		}
		AddLight(LIGHT, 400);
		return true;
	}
};

TEST_F(WorldFrame, TheBoxRoomsWallShowsInItsExactColour) {
	ASSERT_TRUE(world->InitFromMap("maps/testbox"));
	ASSERT_EQ(world->NumAreas(), 1);
	EXPECT_EQ(world->PointInArea(kaVec3(0, 0, 1)), 0);
	EXPECT_EQ(world->PointInArea(kaVec3(0, 0, -1)), -1) << "below the floor is solid";
	// the player's start, 128 up: the +X wall fills the middle of the view
	const std::vector<uint8_t> px = Frame(kaVec3(0, 0, 128));
	EXPECT_EQ(Pixel(px, WIDTH / 2, HEIGHT / 2), WALL);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(WorldFrame, ALitWallIsBrighterNearItsLight) {
	ASSERT_TRUE(LoadLitRoomWithLight());
	const renderView_s view = View(kaVec3(100, 0, 0));
	const std::vector<uint8_t> px = Frame(view);
	// the middle faces the light; further to the side the light comes in at a
	// slant, and the wall is lit by the cosine of its angle
	const kaPlane wall(-1, 0, 0, 512);
	for (int x : {WIDTH / 2, 20, 14}) {
		const kaVec3 seen = tavro_test::PointAtPixel(view, WIDTH, HEIGHT, x, HEIGHT / 2, wall);
		const int want = tavro_test::LitLevel(LIT_GREY, seen, wall.Normal(), LIGHT);
		const std::vector<int> got = Pixel(px, x, HEIGHT / 2);
		for (int c = 0; c < 3; c++) {
			EXPECT_NEAR(got[c], want, 2) << "pixel " << x << " shows " << seen.ToString() << ", channel " << c;
		}
	}
	EXPECT_GT(Pixel(px, WIDTH / 2, HEIGHT / 2)[0], Pixel(px, 14, HEIGHT / 2)[0] + 80);

	// without the light the lit material shows nothing
	world->FreeLightDef(0);
	EXPECT_EQ(Pixel(Frame(kaVec3(100, 0, 0)), WIDTH / 2, HEIGHT / 2), (std::vector<int>{0, 0, 0}));
}

TEST_F(WorldFrame, ClosingTheDoorPortalDropsTheFarRoom) {
	tavro_test::procRow_t row;
	row.rooms = 2;
	ASSERT_TRUE(LoadRow(row));
	// from room 0 the middle of the view looks through the portal at room 1's far wall
	EXPECT_EQ(Pixel(Frame(kaVec3(50, 0, 0)), WIDTH / 2, HEIGHT / 2), WALL);
	r_showSurfaces.SetBool(true);
	services.TakePrinted();
	Frame(kaVec3(50, 0, 0));
	const std::string open = services.TakePrinted();
	world->SetPortalState(1, PORTAL_BLOCKS_VIEW);
	const std::vector<uint8_t> closed = Frame(kaVec3(50, 0, 0));
	const std::string shut = services.TakePrinted();
	r_showSurfaces.SetBool(false);
	EXPECT_EQ(Pixel(closed, WIDTH / 2, HEIGHT / 2), (std::vector<int>{0, 0, 0})) << "nothing beyond the door";
	EXPECT_NE(open.find("surfs:9"), std::string::npos) << open << "four faces of room 0 in view and five of room 1";
	EXPECT_NE(shut.find("surfs:4"), std::string::npos) << shut;
	// the walls of room 0 around the door are still drawn
	EXPECT_EQ(Pixel(closed, 1, HEIGHT / 2), WALL);
}

TEST_F(WorldFrame, AContextLostAndMadeAgainDrawsTheSameFrame) {
	ASSERT_TRUE(LoadLitRoomWithLight());
	const std::vector<uint8_t> before = Frame(kaVec3(100, 0, 0));

	// what the host does when the frontend destroys the context and makes a new one
	tr.FreeModelVertexCaches();
	tr.FreeDerivedData();
	tr.ReinitOpenGL();
	tr.ResetPrimaryView();
	tr.RegenerateWorld();
	EXPECT_EQ(world->lightDefs.Num(), 1) << "the definitions stay";
	const std::vector<uint8_t> after = Frame(kaVec3(100, 0, 0));
	EXPECT_EQ(after, before);
	EXPECT_GT(Pixel(after, WIDTH / 2, HEIGHT / 2)[0], 0);
}

}  // namespace
