// The game's area effects, decals and cinematic camera: splash damage by
// distance with the declaration's defaults and the attacker's scales, the
// push it causes, the decal's winding and its random turn, blood splats, and
// the rules of starting, cutting, ending and skipping a cinematic.
#include <cmath>
#include <string>
#include <vector>

#include "cm/CollisionModel.h"
#include "cm/MapBuilder.h"
#include "framework/ContentsFlags.h"
#include "kalib/CmdArgs.h"
#include "kalib/MapFile.h"
#include "kalib/geometry/Winding.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/material/Material.h"
#include "support/NullRenderWorld.h"
#include "vesk/SysCvar.h"
#include "vesk/entities/Camera.h"
#include "vesk/entities/EntityFixture.h"
#include "vesk/physics/Clip.h"
#include "vesk/player/Player.h"

namespace {

// Records the damage and the impulses that reach it.
class Target : public kaEntity {
public:
	KA_GAME_CLASS(Target);
	// Hits are only recorded and no health is taken, so one target can be struck by several calls
	// in a test and its list shows how often. The declaration's name is copied into a string, so
	// the record doesn't depend on the caller's text.
	void Damage(kaEntity *inflictor, kaEntity *attacker, const kaVec3 &dir, const char *def, float scale,
		int) override {
		hits.push_back({inflictor, attacker, dir, def, scale});
	}
	void ApplyImpulse(kaEntity *, int, const kaVec3 &, const kaVec3 &impulse) override {
		impulses.push_back(impulse);
	}
	struct hit_t {
		kaEntity *inflictor, *attacker;
		kaVec3 dir;
		std::string def;
		float scale;
	};
	std::vector<hit_t> hits;
	std::vector<kaVec3> impulses;
};

KA_GAME_CLASS_DEFINE(Target, kaEntity)
KA_GAME_CLASS_END

// Keeps the decals thrown onto the world and the view drawn last.
class DecalWorld : public NullRenderWorld {
public:
	// The winding arrives by reference and is stored by value, so a test can read it after the
	// call that built it has returned. The material stays a bare pointer that this class doesn't
	// own.
	void ProjectDecalOntoWorld(const kaFixedWinding &winding, const kaVec3 &projectionOrigin, bool parallel,
		float fadeDepth, const kaMaterial *material, int startTime) override {
		decals.push_back({winding, projectionOrigin, parallel, fadeDepth, material, startTime});
	}
	struct decal_t {
		kaFixedWinding winding;
		kaVec3 projectionOrigin;
		bool parallel;
		float fadeDepth;
		const kaMaterial *material;
		int startTime;
	};
	void RenderScene(const renderView_s *view) override { drawn = *view; }
	std::vector<decal_t> decals;
	renderView_s drawn{};
};

// A counter outside the fixture, because the console command takes a plain function that has no
// fixture to write to. SetUp sets it back to 0, so counts don't carry over between tests.
int disconnects = 0;
void CountDisconnect(const kaCmdArgs &) {
	disconnects++;
}

class EffectsTest : public EntityTest {
protected:
	// Counts how often the text stands in the log. The search resumes one character after the
	// start of a match, so overlapping matches count too: "aa" is found twice in "aaa".
	int CountOf(const std::string &text) const {
		int n = 0;
		for (size_t at = logged.find(text); at != std::string::npos; at = logged.find(text, at + 1)) n++;
		return n;
	}
	// Declarations are added before Start, the collision map is loaded before the clip world is
	// set up, and the render world is put in place last. Bodies made by Box need the clip world,
	// so a test may spawn them only after this has run.
	void SetUp() override {
		EntityTest::SetUp();
		Add("def/damage.def",
			"entityDef damage_plain { \"radius\" \"100\" }\n"
			"entityDef damage_point { \"radius\" \"0\" \"push\" \"0\" }\n"
			"entityDef damage_scaled { \"damage\" \"5\" \"radius\" \"100\" \"attackerDamageScale\" \"0.25\" "
			"\"attackerPushScale\" \"2\" }\n"
			"entityDef damage_words { \"damage\" \"lots\" \"radius\" \"100\" \"push\" \"12x\" }\n");
		Add("materials/decals.mtr", "textures/decals/hole\n{\n}\n");
		// brushes and decals take real materials
		tr.RegisterDeclClasses();
		Start("#include \"script/player.script\"\n");
		Add("materials/solid.mtr", "textures/solid\n{\n}\n");
		// a floor far below and a wall across +x at 32
		cm_test::TestMap map("maps/effects");
		// The wall covers y 200 to 300 only. Boxes placed around the origin therefore have nothing
		// between them and a blast, while a sweep along +x from y 250 runs into the wall's face at
		// x 32.
		map.Add(cm_test::Entity({cm_test::BoxBrush(kaBounds(kaVec3(-512, -512, -600), kaVec3(512, 512, -500))),
									 cm_test::BoxBrush(kaBounds(kaVec3(32, 200, -500), kaVec3(48, 300, 500)))},
			{{"classname", "worldspawn"}}));
		collisionModelManager->LoadMap(&map);
		gameLocal.clip.Init();
		gameRenderWorld = &world;
		disconnects = 0;
		cmdSystem->AddCommand("disconnect", CountDisconnect, CMD_FL_SYSTEM, "test");
	}
	// Undoes SetUp from the inside out: entities go while the clip world their bodies live in
	// still exists, then the clip world, then the map. The two console variables are global and
	// some tests switch them off, so they are turned on again for whichever test runs next.
	void TearDown() override {
		cmdSystem->RemoveCommand("disconnect");
		g_decals.SetBool(true);
		g_bloodEffects.SetBool(true);
		entities.clear();
		gameLocal.clip.Shutdown();
		collisionModelManager->FreeMap();
		EntityTest::TearDown();
	}

	// A box of 16 units that takes damage, centred at the origin given.
	Target *Box(const char *name, const char *origin) {
		Target *ent = Make<Target>({{"name", name}, {"origin", origin}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
		// Without this flag radius damage passes the entity over, as the "numb" box of the first
		// test shows.
		ent->fl.takedamage = true;
		return ent;
	}

	DecalWorld world;
};

// Seven boxes stand around a blast at the origin with radius 100 and power 2, each for one rule:
// distance 0, falling scale, attacker's share, inflictor, ignored entity, out of range, and takes
// no damage.
TEST_F(EffectsTest, RadiusDamageFallsWithDistanceAndSparesInflictorAndIgnored) {
	Target *inside = Box("inside", "0 0 4");
	Target *near = Box("near", "50 0 0");
	Target *attacker = Box("attacker", "0 50 0");
	Target *inflictor = Box("inflictor", "0 -30 0");
	Target *ignored = Box("ignored", "-30 0 0");
	Target *far = Box("far", "0 0 120");
	Target *numb = Box("numb", "0 0 -30");
	numb->fl.takedamage = false;

	// The ignored box is passed as the fourth argument. It and the inflictor both stand about 22
	// from the blast, well within reach, so their empty hit lists come from being spared and not
	// from distance.
	gameLocal.RadiusDamage(vec3_origin, inflictor, attacker, ignored, nullptr, "damage_plain", 2.0f);
	ASSERT_EQ(inside->hits.size(), 1u);
	EXPECT_FLOAT_EQ(inside->hits[0].scale, 2.0f) << "bounds holding the origin are at distance 0";
	// The direction runs from the blast to the entity's origin and is then raised by 24, so a
	// victim level with the blast is still thrown upwards: 4 + 24 = 28 here. It is not normalized.
	EXPECT_EQ(inside->hits[0].dir, kaVec3(0, 0, 4 + 24));
	EXPECT_EQ(inside->hits[0].inflictor, inflictor);
	EXPECT_EQ(inside->hits[0].attacker, attacker);
	EXPECT_EQ(inside->hits[0].def, "damage_plain");
	ASSERT_EQ(near->hits.size(), 1u);
	// the distance to the clip model's absolute bounds, which stand a little out
	const float nearDist = near->GetPhysics()->GetAbsBounds()[0].x;
	EXPECT_NEAR(nearDist, 42.0f, 1.0f);
	// Distance is measured to the nearest face, not to the centre. With the face at about 42 the
	// scale is 2 x (1 - 0.42), roughly 1.16; the centre at 50 would give 1.0.
	EXPECT_FLOAT_EQ(near->hits[0].scale, 2.0f * (1.0f - nearDist / 100.0f));
	EXPECT_EQ(near->hits[0].dir, kaVec3(50, 0, 24));
	ASSERT_EQ(attacker->hits.size(), 1u);
	EXPECT_FLOAT_EQ(attacker->hits[0].scale, 2.0f * (1.0f - nearDist / 100.0f) * 0.5f) << "half by default";
	for (Target *spared : {inflictor, ignored, far, numb}) {
		EXPECT_TRUE(spared->hits.empty()) << spared->GetName();
	}

	// no "push": damage 20 x 100 x dmgPower; the attacker's push scale is 0
	ASSERT_EQ(near->impulses.size(), 1u);
	// The push doesn't fall with distance: 20 x 100 x 2 = 4000 in full, though the same box took
	// only a little over half of the damage scale.
	EXPECT_NEAR(near->impulses[0].x, 4000.0f, 0.1f);
	EXPECT_NEAR(near->impulses[0].z, 4000.0f, 0.1f) << "the upward part: push x (dir z + 1)";
	ASSERT_EQ(attacker->impulses.size(), 1u);
	// A scale of 0 still leads to a call, with a zero impulse. That differs from a declaration
	// with "push" "0", after which ApplyImpulse isn't called at all.
	EXPECT_EQ(attacker->impulses[0], vec3_origin);
	EXPECT_EQ(inflictor->impulses.size(), 1u) << "the push spares only the ignored entity";
}

TEST_F(EffectsTest, RadiusDamageKeysAndUnknownDeclarations) {
	Target *inside = Box("inside", "0 0 0");
	Target *beside = Box("beside", "11 0 0");
	// Inflictor, attacker and both ignored entities may be null. The box at 11 begins at x 3, so
	// it would be hit if the radius of 0 were taken as unlimited or replaced by a large default.
	gameLocal.RadiusDamage(vec3_origin, nullptr, nullptr, nullptr, nullptr, "damage_point", 1.0f);
	EXPECT_EQ(inside->hits.size(), 1u) << "radius 0 acts as radius 1";
	EXPECT_EQ(beside->hits.size(), 0u) << "3 away is outside radius 1";
	EXPECT_TRUE(inside->impulses.empty()) << "push 0 turns the push off";

	Target *attacker = Box("attacker", "0 20 0");
	gameLocal.RadiusDamage(vec3_origin, nullptr, attacker, nullptr, nullptr, "damage_scaled", 1.0f);
	ASSERT_EQ(attacker->hits.size(), 1u);
	const float dist = attacker->GetPhysics()->GetAbsBounds()[0].y;
	// Here the declaration's own attacker scale replaces the default half. The box at y 20 starts
	// near y 12, which gives about 0.88 x 0.25 = 0.22.
	EXPECT_FLOAT_EQ(attacker->hits[0].scale, (1.0f - dist / 100.0f) * 0.25f);
	ASSERT_EQ(attacker->impulses.size(), 1u);
	// The push is 500 x 2 = 1000 along y and as much again upwards, so the vector's length is 1000
	// x sqrt(2), about 1414.
	EXPECT_NEAR(attacker->impulses[0].Length(), 500.0f * 2.0f * std::sqrt(2.0f), 0.1f)
		<< "push 5 x 100, doubled for the attacker";

	gameLocal.RadiusDamage(vec3_origin, nullptr, nullptr, nullptr, nullptr, "damage_nowhere", 1.0f);
	EXPECT_TRUE(Printed("Unknown damageDef 'damage_nowhere'"));
	// The two hits are those of damage_point and damage_scaled. The unknown declaration prints its
	// warning and adds none.
	EXPECT_EQ(inside->hits.size(), 2u);
}

// Numbers of a damage declaration that are not numbers are named once a map
// in a warning, and read as 0: the damage goes on.
TEST_F(EffectsTest, ADamageDeclarationsWordsForNumbersAreNamedInAWarning) {
	Target *inside = Box("inside", "0 0 0");
	// Two blasts with the same declaration in one map: the second must repeat the damage but not
	// the warnings.
	for (int i = 0; i < 2; i++) {
		gameLocal.RadiusDamage(vec3_origin, nullptr, nullptr, nullptr, nullptr, "damage_words", 1.0f);
	}
	EXPECT_EQ(CountOf("damage declaration 'damage_words': \"damage\" is 'lots', not a number"), 1);
	EXPECT_EQ(CountOf("damage declaration 'damage_words': \"push\" is '12x', not a number"), 1);
	EXPECT_EQ(CountOf("damage declaration 'damage_words'"), 2) << "its radius is a number";
	EXPECT_EQ(inside->hits.size(), 2u);
	// The control case: its numbers, "0.25" among them, all parse, so the declaration's name must
	// not turn up in the log.
	gameLocal.RadiusDamage(vec3_origin, nullptr, nullptr, nullptr, nullptr, "damage_scaled", 1.0f);
	EXPECT_EQ(CountOf("damage declaration 'damage_scaled'"), 0);
}

TEST_F(EffectsTest, DecalWindingTurnsByTheAngleOrOneRandomDraw) {
	gameLocal.fast.time = 777;
	// The seed is compared before and after, which shows whether a random number was drawn even
	// when the resulting turn can't be seen.
	const int seed = gameLocal.random.GetSeed();
	// The depth is 4 and the size 8. The direction has length 2 and is normalized first, so the
	// winding lies 4 below the origin, at z 30 - 4 = 26, and reaches half the size to either side:
	// x 10 ± 4 and y 20 ± 4.
	gameLocal.ProjectDecal(kaVec3(10, 20, 30), kaVec3(0, 0, -2), 4.0f, true, 8.0f, "textures/decals/hole",
		kaMath::HALF_PI);
	EXPECT_EQ(gameLocal.random.GetSeed(), seed) << "a given angle draws nothing";
	ASSERT_EQ(world.decals.size(), 1u);
	const DecalWorld::decal_t &d = world.decals[0];
	// down: axis0 (1 0 0) and axis1 (0 1 0) turned a quarter: (0 -1 0) and (-1 0 0)
	const kaVec3 corners[4] = {kaVec3(6, 16, 26), kaVec3(6, 24, 26), kaVec3(14, 24, 26), kaVec3(14, 16, 26)};
	const float st[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
	ASSERT_EQ(d.winding.GetNumPoints(), 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_TRUE(d.winding[i].ToVec3().Compare(corners[i], 1e-3f)) << i << ": " << d.winding[i].ToVec3().ToString();
		EXPECT_EQ(d.winding[i].s, st[i][0]);
		EXPECT_EQ(d.winding[i].t, st[i][1]);
	}
	EXPECT_EQ(d.projectionOrigin, kaVec3(10, 20, 34)) << "parallel: behind the origin by the depth";
	EXPECT_TRUE(d.parallel);
	// The fade depth is half of the depth given, 4 x 0.5.
	EXPECT_EQ(d.fadeDepth, 2.0f);
	EXPECT_STREQ(d.material->GetName(), "textures/decals/hole");
	EXPECT_EQ(d.startTime, 777);

	// A second generator started from the current seed and advanced by one draw predicts the seed
	// the game must end with. More or fewer draws would shift later random results in the game.
	kaRandom expected(gameLocal.random.GetSeed());
	expected.RandomInt();
	// An angle of 0 asks for a random turn, so a caller who wants an unturned decal can't get it
	// by passing 0. Without the parallel flag the decal is projected from the origin itself.
	gameLocal.ProjectDecal(vec3_origin, kaVec3(1, 0, 0), 4.0f, false, 8.0f, "textures/decals/missing", 0.0f);
	EXPECT_EQ(gameLocal.random.GetSeed(), expected.GetSeed()) << "angle 0 draws one random number";
	ASSERT_EQ(world.decals.size(), 2u);
	EXPECT_EQ(world.decals[1].projectionOrigin, vec3_origin);
	ASSERT_TRUE(world.decals[1].material) << "a missing material is made as a default one";
	EXPECT_STREQ(world.decals[1].material->GetName(), "textures/decals/missing");

	g_decals.SetBool(false);
	gameLocal.ProjectDecal(vec3_origin, kaVec3(1, 0, 0), 4.0f, false, 8.0f, "textures/decals/hole", 1.0f);
	EXPECT_EQ(world.decals.size(), 2u);
}

TEST_F(EffectsTest, BloodSplatsLandWhereTheSweepEnds) {
	// The start is at y 250 because that is where the wall is; from y 0 the sweep would pass it
	// by.
	gameLocal.BloodSplat(kaVec3(0, 250, 0), kaVec3(1, 0, 0), 8.0f, "textures/decals/hole");
	ASSERT_EQ(world.decals.size(), 1u);
	const kaFixedWinding &w = world.decals[0].winding;
	// The mean of two opposite corners is the centre whatever the random turn, and the distance
	// between neighbouring corners is the size drawn. With a size of 6 the centre lies at x 32 +
	// 12 = 44, past the wall's face.
	const kaVec3 centre = (w[0].ToVec3() + w[2].ToVec3()) * 0.5f;
	const float s = (w[0].ToVec3() - w[1].ToVec3()).Length();
	EXPECT_GE(s, 4.0f);
	EXPECT_LT(s, 8.0f) << "the size lies between half and the whole size";
	EXPECT_NEAR(centre.x, 32.0f + 2.0f * s, 0.5f) << "the sweep stops at the wall; the depth is 2 x size";

	g_bloodEffects.SetBool(false);
	gameLocal.BloodSplat(vec3_origin, kaVec3(1, 0, 0), 8.0f, "textures/decals/hole");
	EXPECT_EQ(world.decals.size(), 1u);
}

TEST_F(EffectsTest, CinematicStartsCutsEndsAndRemovesMarkedEntities) {
	kaCameraView *first = Make<kaCameraView>({{"name", "first"}});
	kaCameraView *second = Make<kaCameraView>({{"name", "second"}, {"ignore_enemies", "1"}});
	Recorder *extra = Make<Recorder>({{"name", "extra"}, {"cinematic_remove", "1"}});
	Make<Recorder>({{"name", "stays"}});
	// Runs what spawning has queued, so that the event counts below start from an empty queue.
	kaEvent::ServiceEvents();
	gameLocal.time = 5000;
	gameLocal.msec = 16;
	gameLocal.SetCamera(first);
	EXPECT_TRUE(gameLocal.inCinematic);
	EXPECT_EQ(gameLocal.GetCamera(), first);
	EXPECT_EQ(gameLocal.cinematicSkipTime, 5000 + CINEMATIC_SKIP_DELAY);
	EXPECT_EQ(cvarSystem->GetCVarFloat("r_znear"), 1.0f);
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 1) << "only the entity marked for the cinematic goes";
	// The removal is queued and not done inside SetCamera. Cancelling it both proves whose event
	// it was and keeps the entity alive for the second half of the test.
	kaEvent::CancelEvents(extra, &EV_Remove);
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 0) << "the one queued was the marked entity's removal";

	gameLocal.time = 6000;
	gameLocal.SetCamera(nullptr);
	EXPECT_FALSE(gameLocal.inCinematic);
	// The stop time is the end of the tic after the camera went, 6000 + 16. A camera set at 6010
	// falls before it and counts as a cut; one set at 7000 falls after it and starts a new
	// sequence with its own skip time.
	EXPECT_EQ(gameLocal.cinematicStopTime, 6016);
	EXPECT_EQ(cvarSystem->GetCVarFloat("r_znear"), 3.0f);
	// a cut right after the end continues the sequence: the skip time stays
	gameLocal.time = 6010;
	gameLocal.SetCamera(second);
	EXPECT_EQ(gameLocal.cinematicSkipTime, 5000 + CINEMATIC_SKIP_DELAY);
	EXPECT_EQ(kaEvent::NumQueuedEvents(), 0) << "ignore_enemies removes nothing";
	gameLocal.SetCamera(nullptr);
	gameLocal.time = 7000;
	gameLocal.SetCamera(first);
	EXPECT_EQ(gameLocal.cinematicSkipTime, 7000 + CINEMATIC_SKIP_DELAY) << "a new sequence";
	gameLocal.SetCamera(nullptr);
}

TEST_F(EffectsTest, SkipFastForwardsStopsAtOnceOrDisconnects) {
	kaCameraView *plain = Make<kaCameraView>({{"name", "plain"}});
	gameLocal.time = 1000;
	gameLocal.SetCamera(plain);
	// True means that a fast forward has begun. The two other outcomes, leaving the game and
	// stopping at once, return false.
	EXPECT_TRUE(gameLocal.SkipCinematic());
	EXPECT_TRUE(gameLocal.skipCinematic);
	EXPECT_EQ(gameLocal.cinematicMaxSkipTime, 1000 + 600 * 1000);
	gameLocal.time = 2000;
	EXPECT_TRUE(gameLocal.SkipCinematic());
	EXPECT_EQ(gameLocal.cinematicMaxSkipTime, 1000 + 600 * 1000) << "the first skip's limit stays";

	// a skip that reaches a disconnecting camera leaves the game
	kaCameraView *leave = Make<kaCameraView>({{"name", "leave"}, {"disconnect", "1"}});
	// This camera is set while the skip above is still on. That ends the skip, clears the camera's
	// "disconnect" key and buffers the command, which is why the count changes only after the
	// command buffer is run.
	gameLocal.SetCamera(leave);
	EXPECT_FALSE(gameLocal.skipCinematic);
	EXPECT_FALSE(leave->spawnArgs.GetBool("disconnect"));
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(disconnects, 1);
	// The key was used up by SetCamera, so it is set again to test the other way in: a skip asked
	// for while such a camera is already showing.
	leave->spawnArgs.Set("disconnect", "1");
	EXPECT_FALSE(gameLocal.SkipCinematic());
	cmdSystem->ExecuteCommandBuffer();
	EXPECT_EQ(disconnects, 2);
	EXPECT_EQ(cvarSystem->GetCVarFloat("r_znear"), 3.0f);

	kaCameraView *instant = Make<kaCameraView>({{"name", "instant"}, {"instantSkip", "1"}});
	gameLocal.SetCamera(instant);
	EXPECT_FALSE(gameLocal.SkipCinematic());
	EXPECT_EQ(gameLocal.GetCamera(), nullptr) << "stopped at once";
	EXPECT_FALSE(gameLocal.skipCinematic);
}

TEST_F(EffectsTest, NoCinematicStartsWhileThePlayerIsDead) {
	kaPlayer *player = SpawnPlayer<kaPlayer>(0);
	kaCameraView *cam = Make<kaCameraView>({{"name", "cam"}});
	gameLocal.SetCamera(cam);
	EXPECT_TRUE(player->IsHidden()) << "the player enters the cinematic";
	gameLocal.SetCamera(nullptr);
	EXPECT_FALSE(player->IsHidden());

	player->health = 0;
	gameLocal.SetCamera(cam);
	EXPECT_FALSE(gameLocal.inCinematic);
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);

	// a camera removed while the player lies dead is not kept
	player->health = 100;
	kaDict args;
	args.Set("name", "doomed");
	// Spawned directly and not through the fixture's Make, because the test deletes this camera
	// itself.
	kaEntity *doomed = gameLocal.SpawnEntityType(kaCameraView::Type, &args);
	gameLocal.SetCamera(static_cast<kaCamera *>(doomed));
	player->health = 0;
	// SetCamera refuses a new camera while the player is dead, yet this removal must still clear
	// the game's pointer. Otherwise GetCamera would return a deleted entity.
	delete doomed;
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);
	EXPECT_FALSE(gameLocal.inCinematic);
}

TEST_F(EffectsTest, RunFrameFastForwardsASkippedCinematicToItsEnd) {
	// Two frames at one frame a second make a camera that lasts 1000 milliseconds, long enough to
	// need many tics.
	Add("cameras/short.md5camera",
		"MD5Version 10 commandline \"\" numFrames 2 frameRate 1 numCuts 0 cuts { } camera {\n"
		"( 0 0 0 ) ( 0 0 0 ) 90 ( 1 0 0 ) ( 0 0 0 ) 90 }\n");
	kaCameraAnim *cam = Make<kaCameraAnim>({{"name", "short"}, {"anim", "a"}, {"anim a", "cameras/short"}});
	cam->Start();
	ASSERT_TRUE(gameLocal.SkipCinematic());
	const int start = gameLocal.time;
	gameLocal.RunFrame(nullptr);
	EXPECT_EQ(gameLocal.GetCamera(), nullptr);
	EXPECT_FALSE(gameLocal.skipCinematic);
	EXPECT_GE(gameLocal.time - start, 1000) << "the tics ran to the camera's end in one frame";
	// The upper bound shows that the fast forward ends soon after the camera does and doesn't run
	// on towards the skip's limit of ten minutes.
	EXPECT_LT(gameLocal.time - start, 1100);
}

TEST_F(EffectsTest, TheCameraViewReplacesThePlayersView) {
	kaPlayer *player = SpawnPlayer<kaPlayer>(0);
	kaCameraView *cam = Make<kaCameraView>({{"name", "cam"}, {"origin", "100 0 50"}, {"fov", "60"}});
	player->CalculateRenderView();
	EXPECT_NE(player->GetRenderView()->viewOrigin, kaVec3(100, 0, 50));
	gameLocal.SetCamera(cam);
	player->CalculateRenderView();
	EXPECT_EQ(player->GetRenderView()->viewOrigin, kaVec3(100, 0, 50));
	float fovX, fovY;
	// The expected angle comes from the game's own conversion of 60 degrees, so the check holds
	// for whatever aspect ratio is set.
	gameLocal.CalcFov(60.0f, fovX, fovY);
	EXPECT_FLOAT_EQ(player->GetRenderView()->fov_x, fovX) << "the camera's field of view, not the player's";
	ASSERT_TRUE(gameLocal.Draw(0));
	EXPECT_EQ(world.drawn.viewOrigin, kaVec3(100, 0, 50)) << "drawn between tics from the camera too";
	kaVec3 origin;
	kaMat3 axis;
	ASSERT_TRUE(player->GetPhysicsToSoundTransform(origin, axis));
	EXPECT_EQ(origin, kaVec3(100, 0, 50)) << "heard from the camera";
	gameLocal.SetCamera(nullptr);
}

}  // namespace
