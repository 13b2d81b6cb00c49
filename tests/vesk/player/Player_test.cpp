// The player in the sample game's box room, on the real player physics and
// clip world: its spawn from the sample's definition, walking and running
// for a second, the view angles the command and the delta make with their
// limits, landings by how hard they are, and the errors of a definition or
// script object that lacks what the player needs.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/decl/DeclManager.h"
#include "vesk/game/SampleMapFixture.h"
#include "vesk/entities/GameEffects.h"
#include "renderer/FrameData.h"
#include "renderer/frontend/ViewRender.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/player/PlayerFullscreen.h"
#include "vesk/weapons/WeaponCVars.h"
#include "vesk/world/Mover.h"

namespace {

// Keeps the touches that reach it, a spectator's apart.
class TouchRecorder : public kaEntity {
public:
	KA_GAME_CLASS(TouchRecorder);
	void Event_Touch(kaEntity *other, trace_t *) { touches.push_back(std::string("touch ") + other->GetName()); }
	void Event_SpectatorTouch(kaEntity *other, trace_t *) {
		touches.push_back(std::string("spectator ") + other->GetName());
	}
	std::vector<std::string> touches;
};

KA_GAME_CLASS_DEFINE(TouchRecorder, kaEntity)
	KA_GAME_EVENT(EV_Touch, TouchRecorder::Event_Touch)
	KA_GAME_EVENT(EV_SpectatorTouch, TouchRecorder::Event_SpectatorTouch)
KA_GAME_CLASS_END

class PlayerInBox : public SampleMap {
protected:
	kaPlayer *Spawned() {
		LoadBoxRoom();
		game->SpawnPlayer(0);
		return static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
	}
	void Tics(int n) {
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
		}
	}
	usercmd_t cmds[MAX_CLIENTS] = {};
};

TEST_F(PlayerInBox, SpawnsStandingOnTheFloorWithItsBodyAndScript) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Tics(10);
	EXPECT_EQ(player->entityNumber, 0);
	EXPECT_EQ(player->health, 100);
	EXPECT_NEAR(player->GetPhysics()->GetOrigin().z, 0.0f, 0.5f);
	EXPECT_TRUE(player->AI_ONGROUND);
	EXPECT_FALSE(player->AI_FORWARD);
	EXPECT_EQ(player->EyeHeight(), 68.0f);
	// the box of a standing player, a body that players and the world block
	EXPECT_EQ(player->GetPhysics()->GetBounds(), kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 74)));
	EXPECT_EQ(player->GetPhysics()->GetContents(), 0x100);
	EXPECT_EQ(player->GetPhysics()->GetClipMask(), 0x109);
	// the figure's joints the body turns
	EXPECT_EQ(player->hipJointHandle, player->GetAnimator()->GetJointHandle("hips"));
	EXPECT_EQ(player->chestJointHandle, player->GetAnimator()->GetJointHandle("chest"));
	EXPECT_NE(player->headJointHandle, kaPlayer::NO_JOINT);
	// the tic's render view looks from the eye along the start's angle
	const renderView_s *view = player->GetRenderView();
	ASSERT_NE(view, nullptr);
	EXPECT_EQ(view->viewOrigin, player->GetEyePosition());
	EXPECT_EQ(view->viewAxis[0], kaVec3(1, 0, 0));
	EXPECT_EQ(view->viewId, 1);
	EXPECT_EQ(view->time, gameLocal.time);
	EXPECT_FLOAT_EQ(view->fov_x, 90.0f);
	// the sound of a hit on armour is loaded before the first hit, and the
	// sample's player names it, so that a hit on armour is heard
	EXPECT_NE(declManager->FindType(DECL_SOUND, "player_sounds_hitArmor", false), nullptr);
	EXPECT_STREQ(player->spawnArgs.GetString("snd_hitArmor"), "player_sounds_hitArmor");
	EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;
}

// What the player bumps into hears of it as a touch, or as a spectator's
// touch while it spectates (a door lets a spectator through).
TEST_F(PlayerInBox, ASpectatorsTouchIsItsOwnEvent) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	TouchRecorder *other = static_cast<TouchRecorder *>(gameLocal.SpawnEntityType(TouchRecorder::Type));
	ASSERT_NE(other, nullptr);
	trace_t trace = {};
	trace.contact.entityNum = other->entityNumber;
	EXPECT_FALSE(player->Collide(trace, vec3_origin));
	player->spectating = true;
	EXPECT_FALSE(player->Collide(trace, vec3_origin));
	player->spectating = false;
	const std::string name = player->GetName();
	EXPECT_EQ(other->touches, (std::vector<std::string>{"touch " + name, "spectator " + name}));
}

// The game's effects kick a player's view (an effect's shake, an
// explosion's push); any other entity is passed over.
TEST_F(PlayerInBox, TheGamesEffectsKickAPlayersView) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Tics(1);
	kaDict kick;
	kick.Set("kick_time", "1");
	kick.Set("kick_amplitude", "2");
	player->playerView.kickEndTime = 0;
	gameEffects->DamageImpulse(gameLocal.entities[ENTITYNUM_WORLD], kaVec3(1, 0, 0), kick);
	gameEffects->DamageImpulse(player, kaVec3(1, 0, 0), kick);
	EXPECT_GT(player->playerView.kickEndTime, gameLocal.time);
	EXPECT_EQ(player->playerView.kickAngles, kaAngles(2, 0, 0));
}

// An effect swings the field of view about ten degrees above g_fov for the
// seconds it asks, then the plain field of view is back.
TEST_F(PlayerInBox, AnEffectSwingsTheFieldOfViewForItsTime) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Tics(2);
	player->StartFxFov(0.5f);
	EXPECT_TRUE(player->fxFovActive);
	const double t = double(gameLocal.time);
	EXPECT_FLOAT_EQ(player->CalcFov(true), 100.0f + 10.0f * float(std::cos((t + 2000.0) * 0.01)));
	Tics(20);
	EXPECT_TRUE(player->fxFovActive) << "a third of a second in";
	Tics(20);
	EXPECT_FALSE(player->fxFovActive);
	EXPECT_FLOAT_EQ(player->CalcFov(true), 90.0f);
}

// The script's "startWarp" turns the view's warp on.
TEST_F(PlayerInBox, StartWarpTurnsTheViewsWarpOn) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Tics(1);
	FullscreenFX *warp = player->playerView.fxManager->FindFX("warp");
	ASSERT_NE(warp, nullptr);
	EXPECT_FALSE(warp->Active());
	player->ProcessEvent(&EV_Player_StartWarp);
	EXPECT_TRUE(warp->Active());
}

// Turning an actor turns its view: its physics keeps its own axis.
TEST_F(PlayerInBox, SettingTheAxisOfAnActorTurnsItsView) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Tics(1);
	const kaMat3 physicsAxis = player->GetPhysics()->GetAxis();
	const kaMat3 turned = kaAngles(0, 90, 0).ToMat3();
	player->SetAxis(turned);
	EXPECT_EQ(player->viewAxis, turned);
	EXPECT_EQ(player->GetPhysics()->GetAxis(), physicsAxis);
}

// The player is an actor: the actor's spawn gave it its field of view and
// its channel states, and each tic's think runs the states the player's
// script set, so that both channels play their idle anim.
TEST_F(PlayerInBox, ThinksTheActorsChannelStatesEachTic) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	EXPECT_NEAR(player->FovCosine(), 0.7071f, 1e-4f);
	Tics(3);
	const int idle = player->GetAnimator()->GetAnim("idle");
	ASSERT_NE(idle, 0);
	for (int channel : {ANIMCHANNEL_TORSO, ANIMCHANNEL_LEGS}) {
		SCOPED_TRACE(channel);
		EXPECT_STREQ(player->GetAnimState(channel), channel == ANIMCHANNEL_TORSO ? "Torso_Idle" : "Legs_Idle");
		EXPECT_EQ(player->GetAnimator()->CurrentAnim(channel)->AnimNum(), idle);
	}
	EXPECT_EQ(logged.find("WARNING"), std::string::npos) << logged;
}

// A second of full forward move covers nearly the walk speed's distance (the
// first tics accelerate), the run button with stamina turned off nearly the
// run speed's; with the default stamina, below the threshold, running is
// slower than that and spends stamina.
TEST_F(PlayerInBox, ASecondOfForwardMoveCoversTheWalkOrRunSpeed) {
	const struct {
		int buttons;
		float stamina;  // pm_stamina
		float minSpeed, maxSpeed;
		bool run, spendsStamina;
	} cases[] = {
		{0, 24.0f, 126.0f, 140.0f, false, false},
		{BUTTON_RUN, 0.0f, 198.0f, 220.0f, true, false},
		// 24 of 45: just over half the way from walking to running
		{BUTTON_RUN, 24.0f, 150.0f, 185.0f, false, true},
	};
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Tics(10);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.maxSpeed);
		pm_stamina.SetFloat(c.stamina);
		player->stamina = c.stamina;
		player->GetPhysics()->SetOrigin(kaVec3(-230, 0, 1));
		Tics(10);
		const kaVec3 from = player->GetPhysics()->GetOrigin();
		const float stamina = player->stamina;
		cmds[0].forwardmove = 127;
		cmds[0].buttons = uint8_t(c.buttons);
		Tics(60);
		cmds[0] = usercmd_t();
		const kaVec3 moved = player->GetPhysics()->GetOrigin() - from;
		EXPECT_GT(moved.x, c.minSpeed);
		EXPECT_LE(moved.x, c.maxSpeed);
		EXPECT_NEAR(moved.y, 0.0f, 0.01f);
		EXPECT_EQ(player->stamina < stamina, c.spendsStamina);
		EXPECT_TRUE(player->AI_FORWARD);
		EXPECT_EQ(bool(player->AI_RUN), c.run);
	}
	pm_stamina.SetFloat(24.0f);
}

TEST_F(PlayerInBox, TheViewFollowsTheCommandPlusTheDeltaWithinTheLimits) {
	const struct {
		int16_t pitch, yaw;
		kaAngles view;
	} cases[] = {
		{0, 16384, kaAngles(0, 90, 0)},
		{0, -32768, kaAngles(0, 180, 0)},
		{21845, 0, kaAngles(89, 0, 0)},     // 120 degrees down
		{-21845, 0, kaAngles(-89, 0, 0)},
	};
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Tics(2);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.yaw);
		player->SetDeltaViewAngles(ang_zero);
		cmds[0].angles[0] = c.pitch;
		cmds[0].angles[1] = c.yaw;
		Tics(1);
		EXPECT_NEAR(player->viewAngles.pitch, c.view.pitch, 0.01f);
		EXPECT_NEAR(player->viewAngles.yaw, c.view.yaw, 0.01f);
		// the delta keeps the view where it is while the command stays
		Tics(1);
		EXPECT_NEAR(player->viewAngles.yaw, c.view.yaw, 0.01f);
	}
	// the game sets the view; the unchanged command keeps it there
	player->SetViewAngles(kaAngles(10, -45, 0));
	Tics(1);
	EXPECT_NEAR(player->viewAngles.pitch, 10.0f, 0.01f);
	EXPECT_NEAR(player->viewAngles.yaw, -45.0f, 0.01f);

	// at influence level 3 a sudden turn of the input turns the view by a
	// degree, and the delta takes up the rest
	player->influenceLevel = 3;
	cmds[0].angles[1] = int16_t(cmds[0].angles[1] + 16384);
	Tics(1);
	EXPECT_NEAR(player->viewAngles.yaw, -44.0f, 0.01f);
	player->influenceLevel = 0;

	// a dead player looks askew, keeping its yaw
	g_testDeath.SetBool(true);
	player->health = 0;
	Tics(1);
	EXPECT_EQ(player->viewAngles, kaAngles(-15, -44, 40));
	g_testDeath.SetBool(false);
}

// On a platform that turns 90 degrees a second about a point beside it, the
// bound player is carried round and turns with it.
TEST_F(PlayerInBox, ABoundPlayerTurnsWithItsMaster) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Tics(10);
	const kaVec3 at = player->GetPhysics()->GetOrigin();
	kaDict args;
	args.Set("origin", kaVec3(at.x + 50.0f, at.y, at.z).ToString());
	// the map's, which its shutdown deletes
	GlidingMover *platform = static_cast<GlidingMover *>(gameLocal.SpawnEntityType(GlidingMover::Type, &args));
	platform->Glide(vec3_origin, kaAngles(0, 90, 0));
	player->Bind(platform, true);
	const float yaw = player->viewAngles.yaw;
	Tics(60);
	EXPECT_NEAR(player->viewAngles.yaw - yaw, 90.0f, 2.0f);
	const kaVec3 now = player->GetPhysics()->GetOrigin();
	EXPECT_NEAR(now.x, at.x + 50.0f, 2.0f) << "a quarter round the platform";
	EXPECT_NEAR(now.y, at.y - 50.0f, 2.0f);
	player->Unbind();
	Tics(10);
	EXPECT_NEAR(player->viewAngles.yaw - yaw, 90.0f, 2.0f) << "and stays turned";
}

// Landings from a fall at a known speed: the speed at the touch squared
// times 1e-4 picks the class, each with its dip and damage.
TEST_F(PlayerInBox, LandingsDipTheViewAndHurtByHowHardTheyAre) {
	const struct {
		float downSpeed;  // at 20 units above the floor
		int dip;
		bool soft, hard;
		int health;
	} cases[] = {
		{0.0f, 0, false, false, 100},     // delta 4.3
		{300.0f, -8, true, false, 100},   // 13.3
		{600.0f, -16, false, true, 100},  // 40.3, "damage_softfall"
		{700.0f, -24, false, true, 90},   // 53.3, "damage_hardfall"
		{900.0f, -32, false, true, -900},  // 85.3, "damage_fatalfall"
	};
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	Tics(10);
	// the falls' points as declared: no armour, no protection from repeats
	g_useDynamicProtection.SetBool(false);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.downSpeed);
		player->health = 100;
		player->inventory.armor = 0;
		player->landingDip = 0;
		player->GetPhysics()->SetOrigin(kaVec3(0, 0, 20.25f));
		player->GetPhysics()->SetLinearVelocity(kaVec3(0, 0, -c.downSpeed));
		Tics(1);
		EXPECT_FALSE(player->AI_ONGROUND) << "the fall takes more than a tic";
		for (int i = 0; i < 20 && !player->AI_ONGROUND; i++) {
			Tics(1);
		}
		// the flags hold for the tic of the landing
		EXPECT_TRUE(player->AI_ONGROUND);
		EXPECT_EQ(bool(player->AI_SOFTLANDING), c.soft);
		EXPECT_EQ(bool(player->AI_HARDLANDING), c.hard);
		EXPECT_EQ(player->landingDip, c.dip);
		EXPECT_EQ(player->health, c.health);
		Tics(30);
	}
	g_useDynamicProtection.SetBool(true);
}

// Whether the renderer's flood of the box room from the view hands the
// player's body to drawing: the entities the view reaches, less those whose
// hide or only view id rules them out of this view.
bool BodyInView(kaRenderWorldLocal *world, kaPlayer *player, const renderView_s &renderView) {
	viewDef_s view = viewDef_s();
	view.renderView = renderView;
	view.viewport = {0, 0, 640, 480, 0.0f, 1.0f};
	view.scissor = {0, 0, 640, 480, 0.0f, 1.0f};
	view.initialViewAreaOrigin = renderView.viewOrigin;
	view.renderWorld = world;
	R_SetViewMatrix(&view);
	R_SetupViewFrustum(&view);
	R_SetupProjection(&view);
	tr.viewSerial++;
	tr.currentView = &view;
	world->FindViewLightsAndEntities();
	tr.currentView = nullptr;
	const kaRenderEntityLocal *body = world->entityDefs[player->GetModelDefHandle()];
	for (const viewEntity_s *v = view.viewEntitys; v; v = v->next) {
		if (v->entityDef == body) {
			return true;
		}
	}
	return false;
}

// The eye sits inside the body: the player's own view (id entity number + 1)
// never draws it, even looking down at it, while any other view does; the
// body's shadow stays out of the own view unless g_showPlayerShadow asks
// for it, and out of the own view's muzzle flash always.
TEST_F(PlayerInBox, TheBodyIsHiddenOnlyInItsOwnView) {
	kaPlayer *player = Spawned();
	ASSERT_NE(player, nullptr);
	player->SetViewAngles(kaAngles(89, 0, 0));
	Tics(2);
	ASSERT_GE(player->GetModelDefHandle(), 0);
	const renderView_s own = *player->GetRenderView();
	ASSERT_EQ(own.viewId, 1);
	// a camera across the room looking back at the player
	renderView_s camera = own;
	camera.viewOrigin = kaVec3(200, 0, 60);
	camera.viewAxis = kaAngles(0, 180, 0).ToMat3();
	const struct {
		const char *view;
		const renderView_s &from;
		int viewId;
		bool drawn;
	} cases[] = {
		{"own view", own, 1, false},
		{"own eye, another view", own, 2, true},
		{"own eye, the unnamed view", own, 0, true},
		{"camera", camera, 0, true},
		{"camera as the own view", camera, 1, false},
	};
	R_InitFrameData();
	for (const auto &c : cases) {
		renderView_s view = c.from;
		view.viewId = c.viewId;
		EXPECT_EQ(BodyInView(world, player, view), c.drawn) << c.view;
	}
	R_ShutdownFrameData();

	const renderEntity_s &body = world->entityDefs[player->GetModelDefHandle()]->parms;
	EXPECT_TRUE(body.noSelfShadow);
	EXPECT_EQ(body.hideInViewId, 1);
	EXPECT_EQ(body.onlyInViewId, 0);
	EXPECT_EQ(body.hideShadowInViewId, 1);
	EXPECT_EQ(body.hideShadowInLightId, 100);
	g_showPlayerShadow.SetBool(true);
	Tics(1);
	EXPECT_EQ(world->entityDefs[player->GetModelDefHandle()]->parms.hideShadowInViewId, 0);
	EXPECT_EQ(world->entityDefs[player->GetModelDefHandle()]->parms.hideShadowInLightId, 100);
	g_showPlayerShadow.SetBool(false);
}


// The definition's script object lacks a condition, or its chest bone names
// a joint the figure has not: the player's spawn stops the map with the
// message that says which.
class PlayerWithoutJump : public PlayerInBox {
	void AddFiles() override {
		std::string script = SampleFile("script/player.script");
		const size_t at = script.find("\tboolean\t\tAI_JUMP;\n");
		ASSERT_NE(at, std::string::npos);
		Add("script/player.script", script.erase(at, strlen("\tboolean\t\tAI_JUMP;\n")));
	}
};

TEST_F(PlayerWithoutJump, StopsTheSpawnNamingTheField) {
	LoadBoxRoom();
	EXPECT_EQ(GameError([] { game->SpawnPlayer(0); }), "Missing 'AI_JUMP' field in script object 'player'");
}

class PlayerWithoutChest : public PlayerInBox {
	void AddFiles() override {
		std::string def = SampleFile("def/player.def");
		const size_t at = def.find("\"chest\"");
		ASSERT_NE(at, std::string::npos);
		Add("def/player.def", def.replace(at, strlen("\"chest\""), "\"ribs\""));
	}
};

TEST_F(PlayerWithoutChest, StopsTheSpawnNamingTheJoint) {
	LoadBoxRoom();
	EXPECT_EQ(GameFailure([] { game->SpawnPlayer(0); }), tavro_test::Failure(ERR_GAME, CAUSE_NOT_FOUND, "'ribs'"));
}

}  // namespace
