// A render demo of the lit box room on llvmpipe: three frames recorded while
// a pillar slides along the floor and the light moves, then played back into
// a new world from the demo file, give the same frames within 3 per channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/files/DemoFile.h"
#include "framework/services/ModelManager.h"
#include "framework/session/Session.h"
#include "support/ContentFrame.h"
#include "support/RenderDemoSession.h"
#include "support/WorldFixture.h"

namespace {

using tavro_test::SurfaceModel;

// The fixture puts its own session in the global pointer and registers a hand-built box model, so
// both the recording world and the playback world can draw it. The test draws each frame with the
// demo file attached and keeps the pixels. It then swaps in an empty world, feeds it the file's
// commands, and draws and compares whenever a command yields a view.
const int FRAMES = 3;

class DemoFrame : public tavro_test::ContentFrame<128, 96> {
protected:
	void SetUp() override {
		ContentFrame::SetUp();
		oldSession = session;
		session = &demo;
		ASSERT_TRUE(LoadLitRoom());
		demo.world = world;
		pillar.surfaces.push_back({0, declManager->FindMaterial("textures/test/lit"), Box()});
		pillar.bounds = pillar.surfaces[0].geometry->bounds;
		renderModelManager->AddModel(&pillar);
	}
	void TearDown() override {
		// Entities refer to the pillar model, so they go before the model is removed and its
		// geometry freed.
		world->FreeDefs();
		R_FreeDeferredTriSurfs(frameData);
		renderModelManager->RemoveModel(&pillar);
		R_ReallyFreeStaticTriSurf(pillar.surfaces[0].geometry);
		// demo is a member of this fixture, so the global pointer must stop referring to it before
		// the fixture is destroyed.
		session = oldSession;
		ContentFrame::TearDown();
	}
	// A pillar 32 units square and 200 high standing on the floor, seen from outside.
	static srfTriangles_s *Box() {
		const kaVec3 mins(-16, -16, -255), maxs(16, 16, -56);
		srfTriangles_s *tri = R_AllocStaticTriSurf();
		// Corners are not shared between faces, since each face has its own normal: 6 faces of 4
		// corners, and 2 triangles a face for 36 indexes.
		R_AllocStaticTriSurfVerts(tri, 24);
		R_AllocStaticTriSurfIndexes(tri, 36);
		int v = 0, n = 0;
		for (int axis = 0; axis < 3; axis++) {
			const int u = (axis + 1) % 3, w = (axis + 2) % 3;
			for (int side = 0; side < 2; side++) {
				kaVec3 normal(0, 0, 0);
				normal[axis] = side ? 1.0f : -1.0f;
				const int uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
				for (int k = 0; k < 4; k++) {
					kaDrawVert &dv = tri->verts[v + k];
					dv = kaDrawVert();
					dv.xyz[axis] = side ? maxs[axis] : mins[axis];
					dv.xyz[u] = uv[k][0] ? maxs[u] : mins[u];
					dv.xyz[w] = uv[k][1] ? maxs[w] : mins[w];
					dv.normal = normal;
					dv.st.Set(float(uv[k][0]), float(uv[k][1]));
				}
				const kaVec3 &a = tri->verts[v].xyz, &b = tri->verts[v + 1].xyz, &c = tri->verts[v + 2].xyz;
				// (c - a) x (b - a) along the outward normal
				const bool turn = (c - a).Cross(b - a) * normal < 0.0f;
				// On the +X face a to c is (0, 32, 199) and a to b is (0, 32, 0); the cross
				// product's x is -6368, against the normal, so the turned order is used. The -X
				// face keeps the plain order.
				const int order[6] = {0, 1, 2, 0, 2, 3}, turned[6] = {0, 2, 1, 0, 3, 2};
				for (int i = 0; i < 6; i++) tri->indexes[n++] = v + (turn ? turned[i] : order[i]);
				v += 4;
			}
		}
		tri->numVerts = v;
		tri->numIndexes = n;
		R_CleanupTriangles(tri, false, true, false);
		return tri;
	}
	renderEntity_s Pillar(float x) {
		renderEntity_s re{};
		re.hModel = &pillar;
		re.axis = mat3_identity;
		// Box() already places the vertexes at floor height, so only x moves.
		re.origin.Set(x, 0, 0);
		for (int i = 0; i < 4; i++) re.shaderParms[i] = 1.0f;
		return re;
	}
	static int MaxDifference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
		// The fourth byte of each pixel, alpha, is left out; b must be at least as long as a.
		int most = 0;
		for (size_t i = 0; i < a.size(); i++) {
			if (i % 4 != 3) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
		}
		return most;
	}

	tavro_test::RenderDemoSession demo;
	kaSession *oldSession = nullptr;
	SurfaceModel pillar{"models/test/demo_pillar.ase"};
};

TEST_F(DemoFrame, ARecordedSceneOfTheBoxRoomPlaysBackFrameForFrame) {
	const int light = AddLight(kaVec3(120, 0, -60), 300);
	renderEntity_s re = Pillar(200);
	const int handle = world->AddEntityDef(&re);

	kaDemoFile out;
	ASSERT_TRUE(out.OpenForWriting("demos/room.demo"));
	demo.writing = &out;
	world->StartWritingDemo(&out);
	std::vector<std::vector<uint8_t>> recorded;
	for (int f = 0; f < FRAMES; f++) {
		re = Pillar(200.0f + 40.0f * f);
		world->UpdateEntityDef(handle, &re);
		// Starting from the light's current values means only its y changes: 0, -40, then -80.
		renderLight_s rl = *world->GetRenderLight(light);
		rl.origin.y = -40.0f * f;
		world->UpdateLightDef(light, &rl);
		renderView_s view = View(kaVec3(40, 0, -100));
		view.time = 1000 + 33 * f;
		recorded.push_back(Frame(view));
	}
	demo.writing = nullptr;
	out.Close();
	// Without visible movement, playing one frame three times would also pass.
	EXPECT_GT(MaxDifference(recorded[0], recorded[FRAMES - 1]), 20) << "the scene moves";
	const std::vector<int> lit = Pixel(recorded[0], WIDTH / 2, HEIGHT / 2);
	EXPECT_GT(lit[0] + lit[1] + lit[2], 30) << "something is drawn";

	// a new world, read from the file one recorded frame at a time
	tr.FreeRenderWorld(world);
	world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
	kaDemoFile in;
	ASSERT_TRUE(in.OpenForReading("demos/room.demo"));
	renderView_s view{};
	int played = 0;
	// A read of fewer than 4 bytes ends the loop, which is how the end of the file is met.
	for (int tag; in.ReadInt(tag) == 4;) {
		ASSERT_EQ(tag, 1);
		if (!world->ProcessDemoCommand(&in, &view, nullptr)) {
			continue;
		}
		// Must stop the test here, as played indexes recorded below.
		ASSERT_LT(played, FRAMES);
		EXPECT_EQ(view.time, 1000 + 33 * played);
		EXPECT_LE(MaxDifference(Frame(view), recorded[size_t(played)]), 3) << "frame " << played;
		played++;
	}
	EXPECT_EQ(played, FRAMES);
	// The test gives the new world no map itself, so the name comes from the played commands.
	EXPECT_EQ(world->mapName, "maps/row");
}

}  // namespace
