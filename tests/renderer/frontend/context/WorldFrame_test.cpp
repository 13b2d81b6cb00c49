// Whole frames of loaded worlds on llvmpipe: the sample game's box room and
// its materials and images, read through the real declaration, image and
// model managers, drawn by the render system and read back: a fullbright
// wall in its exact colour, a lit wall brighter near its light, a far room
// that leaves the view when the door portal between closes, and the same
// frame again after the context is lost and made anew.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/decl/DeclManager.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/material/Image.h"
#include "renderer/models/ModelManager.h"
#include "support/EglContext.h"
#include "support/ProcFixture.h"
#include "support/RendererDoubles.h"

namespace {

// The real managers, before the doubles take their places.
kaDeclManager *const realDecls = declManager;
kaImageManager *const realImages = globalImages;

tavro_test::EglContext *gl;

GLExtension_t Loader(const char *name) {
	return reinterpret_cast<GLExtension_t>(gl->GetProcAddress(name));
}

const int WIDTH = 64, HEIGHT = 48;
// The sample game's wall texture, a solid colour.
const std::vector<int> WALL = {96, 128, 160};

class WorldFrame : public ::testing::Test {
protected:
	static void SetUpTestSuite() { context = new tavro_test::EglContext(WIDTH, HEIGHT, 3); }
	static void TearDownTestSuite() {
		delete context;
		context = nullptr;
	}
	void SetUp() override {
		ASSERT_TRUE(context->Ok()) << context->Error();
		gl = context;
		context->MakeCurrent();
		tavro_test::hostGL.loader = Loader;
		oldFileSystem = fileSystem;
		fileSystem = &services.services.files;
		AddContent(TAVRO_CONTENT "/base");
		declManager = realDecls;
		globalImages = realImages;
		tr.RegisterDeclClasses();
		declManager->Init();
		tr.Init();
		glConfig.vidWidth = WIDTH;
		glConfig.vidHeight = HEIGHT;
		tr.InitOpenGL();
		world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
		services.TakePrinted();
	}
	void TearDown() override {
		tr.FreeRenderWorld(world);
		tr.Shutdown();
		declManager->Shutdown();
		glConfig = glconfig_t();
		fileSystem = oldFileSystem;
		r_programWarm = 0;
	}
	// Every file of the game directory, by its path inside it.
	void AddContent(const std::string &root) {
		for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
			if (!entry.is_regular_file()) {
				continue;
			}
			std::ifstream in(entry.path(), std::ios::binary);
			std::stringstream bytes;
			bytes << in.rdbuf();
			services.services.files.AddFile(std::filesystem::relative(entry.path(), root).generic_string(),
				bytes.str());
		}
	}
	bool LoadRow(const tavro_test::procRow_t &row) {
		services.services.files.AddFile("maps/row.proc", tavro_test::ProcRow(row), 1);
		return world->InitFromMap("maps/row");
	}
	// One room of 512 units, x 0 to 512, walled with the lit material, and a
	// white point light 112 units before the middle of its +X wall.
	bool LoadLitRoom() {
		tavro_test::procRow_t row;
		row.rooms = 1;
		row.size = 512;
		row.material = "textures/test/lit";
		if (!LoadRow(row)) {
			return false;
		}
		AddLight(kaVec3(400, 0, 0), 400);
		return true;
	}
	// One frame of the world from the eye looking down +X, its pixels bottom row first.
	std::vector<uint8_t> Frame(const kaVec3 &eye) {
		renderView_s view{};
		view.width = SCREEN_WIDTH;
		view.height = SCREEN_HEIGHT;
		view.fov_x = 90.0f;
		view.fov_y = 73.74f;
		view.viewOrigin = eye;
		view.viewAxis = mat3_identity;
		view.time = 1000;
		tr.BeginFrame(WIDTH, HEIGHT);
		world->RenderScene(&view);
		tr.EndFrame(nullptr, nullptr);
		return context->ReadPixels();
	}
	static std::vector<int> Pixel(const std::vector<uint8_t> &px, int x, int y) {
		const size_t at = (size_t(y) * WIDTH + x) * 4;
		return {px[at], px[at + 1], px[at + 2]};
	}
	// A point light of the default material, white.
	int AddLight(const kaVec3 &origin, float radius) {
		renderLight_s rl{};
		rl.axis = mat3_identity;
		rl.origin = origin;
		rl.pointLight = true;
		rl.lightRadius.Set(radius, radius, radius);
		for (int i = 0; i < 4; i++) rl.shaderParms[i] = 1.0f;
		return world->AddLightDef(&rl);
	}

	static tavro_test::EglContext *context;
	tavro_test::RendererServices services;
	kaRenderWorldLocal *world = nullptr;

private:
	kaFileSystem *oldFileSystem = nullptr;
};
tavro_test::EglContext *WorldFrame::context;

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
	ASSERT_TRUE(LoadLitRoom());
	const std::vector<uint8_t> px = Frame(kaVec3(100, 0, 0));
	const std::vector<int> near = Pixel(px, WIDTH / 2, HEIGHT / 2);
	// 231 units to the side on the same wall, the light comes in at a slant
	const std::vector<int> far = Pixel(px, 14, HEIGHT / 2);
	EXPECT_GT(near[0], far[0] + 80) << "the middle faces the light, the side turns away from it";
	EXPECT_GT(far[0], 60) << "the side is lit too";
	EXPECT_EQ(near[0], near[1]) << "grey texture, white light";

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
	ASSERT_TRUE(LoadLitRoom());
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
