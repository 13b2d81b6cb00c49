// What the player's view draws over the HUD in the sample game's box room:
// the armour's pulse after a hit, the tunnel of low health (or of the test
// health), the QRV vision, the test post-process material, and a client's
// prediction graph in its corner, kept square on screens of other shapes;
// where it places the game's listener, and the portal sky behind the view.
#include <string>
#include <vector>

#include "vesk/game/SampleMapFixture.h"
#include "support/NullRenderSystem.h"
#include "support/NullRenderWorld.h"
#include "support/NullSoundSystem.h"
#include "support/RecordingGui.h"
#include "renderer/material/Material.h"
#include "vesk/SysCvar.h"
#include "vesk/player/PlayerCVars.h"

using tavro_test::RecordingGui;

namespace {

// The stretched pictures drawn, with the colour each was drawn in.
class PictureRecorder : public NullRenderSystem {
public:
	struct Picture {
		std::string material;
		float r, g, b, a;
		float x, y, w, h;
	};
	std::vector<Picture> pictures;
	int glWidth = 0, glHeight = 0;

	void SetColor4(float r, float g, float b, float a) override { color = {r, g, b, a}; }
	void DrawStretchPic(float x, float y, float w, float h, float, float, float, float,
		const kaMaterial *material) override {
		pictures.push_back({material ? material->GetName() : "", color[0], color[1], color[2], color[3], x, y, w, h});
	}
	void CaptureRenderToImage(const char *image) override { captures.push_back(image); }
	std::vector<std::string> captures;
	void GetGLSettings(int &w, int &h) override {
		w = glWidth;
		h = glHeight;
	}
	// The names drawn, in order.
	std::vector<std::string> Names() const {
		std::vector<std::string> names;
		for (const Picture &p : pictures) names.push_back(p.material);
		return names;
	}

private:
	std::vector<float> color = {1, 1, 1, 1};
};

// Where the listener was placed, each time.
class ListenerRecorder : public tavro_test::NullSoundWorld {
public:
	struct Placement {
		kaVec3 origin;
		int id, time;
		std::string area;
	};
	std::vector<Placement> placements;
	void PlaceListener(const kaVec3 &origin, const kaMat3 &, int id, int time, const kaStr &area) override {
		placements.push_back({origin, id, time, area.c_str()});
	}
};

// The scenes rendered, in order.
class SceneRecorder : public NullRenderWorld {
public:
	std::vector<renderView_s> views;
	void RenderScene(const renderView_s *view) override { views.push_back(*view); }
};

class PlayerViewOverlays : public SampleMap {
protected:
	void TearDown() override {
		g_testHealthVision.SetFloat(0);
		g_testPostProcess.SetString("");
		pm_thirdPerson.SetBool(false);
		g_enablePortalSky.SetBool(true);
		gameLocal.isClient = false;
		SampleMap::TearDown();
	}
	kaPlayer *Spawned() {
		LoadBoxRoom();
		game->SpawnPlayer(0);
		for (int i = 0; i < 10; i++) game->RunFrame(cmds);
		kaPlayer *player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
		if (player) player->hud = &hud;
		return player;
	}
	// What one drawn frame of the player's view puts over the 3D view.
	PictureRecorder Drawn(kaPlayer *player, int glWidth = 0, int glHeight = 0) {
		PictureRecorder recorder;
		recorder.glWidth = glWidth;
		recorder.glHeight = glHeight;
		kaRenderSystem *const engine = renderSystem;
		renderSystem = &recorder;
		player->playerView.RenderPlayerView(&hud, player->GetRenderView());
		renderSystem = engine;
		return recorder;
	}

	usercmd_t cmds[MAX_CLIENTS] = {};
	RecordingGui hud{"guis/hud.gui"};
};

TEST_F(PlayerViewOverlays, TheOverlaysFollowTheArmoursHitTheHealthAndTheBeam) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	ASSERT_NE(player->GetRenderView(), nullptr);
	const int t1 = gameLocal.GetTimeGroupTime(1);
	struct Case {
		const char *what;
		int armorHitAgo;  // ms
		int health;
		float testHealth;
		bool qrv;
		const char *material;  // drawn, or null for nothing
		float alpha;
	};
	const Case cases[] = {
		{"an armour hit 100 ms ago", 100, 100, 0, false, "armorViewEffect", 0.6f},
		{"an armour hit at this moment", 0, 100, 0, false, nullptr, 0},
		{"an armour hit 250 ms ago", 250, 100, 0, false, nullptr, 0},
		{"half the health", 100000, 50, 0, false, "textures/decals/tunnel", 0.5f},
		{"more than full health", 100000, 150, 0, false, nullptr, 0},
		{"the test health", 100000, 100, 25, false, "textures/decals/tunnel", 0.25f},
		{"dead", 100000, 0, 0, false, "textures/decals/tunnel", 0.0f},
		{"in a beam", 100000, 100, 0, true, "textures/decals/qrvvision", 1.0f},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		player->armorSoundTime = t1 - c.armorHitAgo;
		player->health = c.health;
		g_testHealthVision.SetFloat(c.testHealth);
		player->playerView.qrvVision = c.qrv;
		const PictureRecorder drawn = Drawn(player);
		std::vector<const PictureRecorder::Picture *> overlays;
		for (const PictureRecorder::Picture &p : drawn.pictures) {
			if (p.material == "armorViewEffect" || p.material == "textures/decals/tunnel" ||
				p.material == "textures/decals/qrvvision") {
				overlays.push_back(&p);
			}
		}
		if (!c.material) {
			EXPECT_TRUE(overlays.empty()) << overlays.front()->material;
			continue;
		}
		ASSERT_EQ(overlays.size(), 1u);
		EXPECT_EQ(overlays[0]->material, c.material);
		EXPECT_NEAR(overlays[0]->a, c.alpha, 1e-5f);
		EXPECT_EQ(overlays[0]->w, 640.0f);
		EXPECT_EQ(overlays[0]->h, 480.0f);
		if (c.health <= 0) {
			EXPECT_NEAR(overlays[0]->r, float(gameLocal.GetTimeGroupTime(0)) * 0.001f, 1e-3f) << "the time, dead";
		} else if (std::string(c.material) == "textures/decals/tunnel") {
			EXPECT_EQ(overlays[0]->r, player->playerView.lastImpulseTime) << "the last hit's time, alive";
		}
	}
}

// The test post-process material covers the screen last, in the third
// person too; a name of no material is said once and forgotten.
TEST_F(PlayerViewOverlays, TheTestPostProcessMaterialIsDrawnLastOrForgotten) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	g_testPostProcess.SetString("textures/decals/qrvvision");
	for (const bool thirdPerson : {false, true}) {
		pm_thirdPerson.SetBool(thirdPerson);
		const PictureRecorder drawn = Drawn(player);
		ASSERT_FALSE(drawn.pictures.empty());
		EXPECT_EQ(drawn.pictures.back().material, "textures/decals/qrvvision") << thirdPerson;
		EXPECT_EQ(drawn.pictures.back().a, 1.0f);
	}
	pm_thirdPerson.SetBool(false);
	logged.clear();
	g_testPostProcess.SetString("textures/no/such");
	const std::vector<std::string> names = Drawn(player).Names();
	EXPECT_NE(logged.find("Material not found.\n"), std::string::npos) << logged;
	EXPECT_STREQ(g_testPostProcess.GetString(), "");
	for (const std::string &name : names) EXPECT_NE(name, "textures/no/such");
}

// A client's lagometer: 64 units square at (10, 380) on a 4:3 screen; on a
// wider screen narrower, on a taller one lower and flatter, so that it stays
// square in the corner; a screen of no size is taken as 4:3. A server or a
// single player draws none.
TEST_F(PlayerViewOverlays, AClientsLagometerStaysSquareInItsCorner) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	const auto lagometer = [](const PictureRecorder &drawn) -> const PictureRecorder::Picture * {
		for (const PictureRecorder::Picture &p : drawn.pictures) {
			if (p.material == "textures/sfx/lagometer") return &p;
		}
		return nullptr;
	};
	EXPECT_EQ(lagometer(Drawn(player)), nullptr) << "not a client";

	gameLocal.isClient = true;
	struct Case {
		int glWidth, glHeight;
		float x, y, w, h;
	};
	const Case cases[] = {
		{640, 480, 10, 380, 64, 64},
		{0, 0, 10, 380, 64, 64},
		{1280, 720, 7.5f, 380, 48, 64},
		{640, 800, 10, 420, 64, 38.4f},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.glWidth) + "x" + std::to_string(c.glHeight));
		const PictureRecorder drawn = Drawn(player, c.glWidth, c.glHeight);
		const PictureRecorder::Picture *p = lagometer(drawn);
		ASSERT_NE(p, nullptr);
		EXPECT_NEAR(p->x, c.x, 1e-3f);
		EXPECT_NEAR(p->y, c.y, 1e-3f);
		EXPECT_NEAR(p->w, c.w, 1e-3f);
		EXPECT_NEAR(p->h, c.h, 1e-3f);
		EXPECT_EQ(p->a, 1.0f);
	}
	net_clientLagOMeter.SetBool(false);
	EXPECT_EQ(lagometer(Drawn(player)), nullptr) << "switched off";
	net_clientLagOMeter.SetBool(true);
}

// The game is heard from the drawn view: the listener stands at the view's
// origin as the player's listener, in the location the HUD shows; a view
// without a HUD is in no location.
TEST_F(PlayerViewOverlays, TheListenerStandsAtTheViewInTheHudsLocation) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	const renderView_s *view = player->GetRenderView();
	ASSERT_NE(view, nullptr);
	RecordingGui bare{"guis/bare.gui"};
	hud.SetStateString("location", "Hall");
	struct Case {
		kaUserInterface *gui;
		const char *area;
	};
	const Case cases[] = {{&hud, "Hall"}, {&bare, ""}, {nullptr, "Undefined"}};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.area);
		ListenerRecorder listener;
		kaSoundWorld *const sound = gameSoundWorld;
		gameSoundWorld = &listener;
		player->playerView.RenderPlayerView(c.gui, view);
		gameSoundWorld = sound;
		ASSERT_EQ(listener.placements.size(), 1u);
		EXPECT_EQ(listener.placements[0].origin, view->viewOrigin);
		EXPECT_EQ(listener.placements[0].id, player->entityNumber + 1);
		EXPECT_EQ(listener.placements[0].time, gameLocal.GetTimeGroupTime(0));
		EXPECT_EQ(listener.placements[0].area, c.area);
	}
}

// While the player sees the portal sky, the sky is rendered first from the
// sky entity's place and captured for the sky's surfaces, and the view
// after it is drawn afresh with the screen's share of the captured image;
// not with the sky switched off, and not once a tic in the box room (which
// has no sky) has found it out of sight.
TEST_F(PlayerViewOverlays, ThePortalSkyIsRenderedBehindTheViewWhileItIsSeen) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	// any entity serves as the sky's camera: the box room's panel
	kaEntity *sky = gameLocal.FindEntity("boxpanel");
	ASSERT_NE(sky, nullptr);
	gameLocal.SetPortalSkyEnt(sky);
	struct Case {
		const char *what;
		bool seen, enabled;
		bool drawn;
	};
	const Case cases[] = {
		{"seen", true, true, true},
		{"switched off", true, false, false},
		{"out of sight", false, true, false},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		gameLocal.portalSkyActive = c.seen;
		g_enablePortalSky.SetBool(c.enabled);
		SceneRecorder scenes;
		kaRenderWorld *const real = gameRenderWorld;
		gameRenderWorld = &scenes;
		const PictureRecorder drawn = Drawn(player, 640, 480);
		gameRenderWorld = real;
		ASSERT_EQ(scenes.views.size(), c.drawn ? 2u : 1u);
		const renderView_s &view = scenes.views.back();
		EXPECT_EQ(view.viewOrigin, player->GetRenderView()->viewOrigin);
		EXPECT_EQ(view.forceUpdate, c.drawn);
		ASSERT_EQ(drawn.captures.empty(), !c.drawn);
		if (c.drawn) {
			EXPECT_EQ(scenes.views[0].viewOrigin, sky->GetPhysics()->GetOrigin());
			EXPECT_EQ(drawn.captures[0], "_currentRender");
			EXPECT_FLOAT_EQ(view.shaderParms[4], 0.625f);
			EXPECT_FLOAT_EQ(view.shaderParms[5], 0.9375f);
		}
	}
	gameLocal.portalSkyActive = true;
	game->RunFrame(cmds);
	EXPECT_FALSE(gameLocal.IsPortalSkyAcive()) << "the box room shows no sky";
	gameLocal.SetPortalSkyEnt(nullptr);
}

}  // namespace
