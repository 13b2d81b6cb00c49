// Shaking models, earthquakes on a timer and on triggers, render and
// area-awareness portals and the portal sky: spawned from their keys,
// switched by activations, and across their save images.
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "vesk/world/Shaking.h"

namespace {

// Spawns quakes, shaking models, portals, obstacles and portal skies from their keys, switches
// them with Activate and checks their state, their think flags and what comes back from a save.
// Quakes are observed through the recorder they target, which notes one shot with its time and
// activator per quake. Tests take the start time straight after loading and step to times relative
// to it. RenderPortals swaps in a world of two areas for the test that needs a real portal; the
// other tests have none near their entities.
class Shaking : public WorldTest {
protected:
	std::string OwnDefs() const override {
		return "entityDef func_shaking { \"spawnclass\" \"kaShaking\" }\n"
			   "entityDef func_earthquake { \"spawnclass\" \"kaEarthQuake\" }\n"
			   "entityDef func_portal { \"spawnclass\" \"kaFuncPortal\" }\n"
			   "entityDef func_aas_portal { \"spawnclass\" \"kaFuncAASPortal\" }\n"
			   "entityDef func_aas_obstacle { \"spawnclass\" \"kaFuncAASObstacle\" }\n"
			   "entityDef info_portalSky { \"spawnclass\" \"kaPortalSky\" }\n"
			   "entityDef func_liquid { \"spawnclass\" \"kaLiquid\" }\n";
	}
	// A quake named "quake" that fires the recorder, with the keys; a
	// player to feel it unless told otherwise.
	void LoadQuake(const std::string &keys, bool player = true) {
		// "switch" does nothing itself; it lends its name as the activator, which the recorder
		// then reports.
		const std::vector<std::string> ents = {
			"\"classname\" \"func_earthquake\" \"name\" \"quake\" \"target\" \"rec\" " + keys,
			"\"classname\" \"recorder\" \"name\" \"rec\"", "\"classname\" \"thing\" \"name\" \"switch\""};
		if (player) {
			LoadWithPlayer(ents);
		} else {
			ASSERT_EQ(Load(ents), "");
		}
		// (the reference also links the classes' file into the program)
		ASSERT_TRUE(Named("quake") && Named("quake")->IsType(kaEarthQuake::Type));
	}
	// Looked up on each call, and null once the quake has removed itself, so tests of its removal
	// ask Named() instead.
	static kaEarthQuake *Quake() { return static_cast<kaEarthQuake *>(Named("quake")); }
	void RunUntil(int time) {
		while (gameLocal.time < time) {
			Tics(1);
		}
	}
	// The quake times relative to the start.
	static std::vector<int> Since(int start) {
		std::vector<int> out;
		for (int t : ShotTimes()) {
			out.push_back(t - start);
		}
		return out;
	}
};

TEST_F(Shaking, ATriggeredQuakeWithoutWaitOrShakingQuakesOnceAndGoes) {
	LoadQuake("\"triggered\" \"1\" \"wait\" \"0\" \"shakeTime\" \"0\"");
	Tics(5);
	EXPECT_TRUE(Recorder::shots.empty()) << "it waits for a trigger";
	Activate("quake", Named("switch"));
	// The targets fire inside the activation, before another tic runs.
	EXPECT_EQ(Recorder::shots.size(), 1u);
	EXPECT_EQ(Recorder::shots[0].activator, "switch");
	// The quake is removed in the tic after, not during the activation.
	Tics(1);
	EXPECT_EQ(Named("quake"), nullptr);
}

TEST_F(Shaking, ATriggeredQuakeRestsItsWaitBetweenTriggers) {
	// With "random" at 0 the wait is exact, so the next trigger time can be compared for equality.
	LoadQuake("\"triggered\" \"1\" \"wait\" \"2\" \"random\" \"0\"");
	const int start = gameLocal.time;
	Activate("quake", Named("switch"));
	EXPECT_EQ(Quake()->GetNextTriggerTime(), start + 2000);
	Activate("quake", Named("switch"));
	// Even with an overshoot of one tic this stays below 2000, so the trigger still comes too
	// early. The refused triggers must not push the time back either, or the one at 2000 would
	// fail.
	RunUntil(start + 1980);
	Activate("quake", Named("switch"));
	EXPECT_EQ(Recorder::shots.size(), 1u) << "too soon";
	RunUntil(start + 2000);
	Activate("quake", Named("switch"));
	EXPECT_EQ(Recorder::shots.size(), 2u);
}

TEST_F(Shaking, ATimedQuakeGoesSilentWhenTriggeredAndResumesWhenTriggeredAgain) {
	LoadQuake("\"wait\" \"1\" \"random\" \"0\"");
	const int start = gameLocal.time;
	// Enough for the quakes due at 1000 and 2000 ms, and short of the third.
	RunUntil(start + 2100);
	ASSERT_EQ(Recorder::shots.size(), 2u);
	for (int t : Since(start)) {
		// A quake may come up to two tics late but not early: 2016 leaves 16 and passes, while 984
		// leaves 984 and fails.
		EXPECT_TRUE(t % 1000 < 34) << t;
	}
	// switched off: its own timer is ignored
	Activate("quake", Named("switch"));
	EXPECT_TRUE(Quake()->IsDisabled());
	// Three more seconds, in which three quakes would have come had the timer not been silenced.
	RunUntil(start + 5100);
	EXPECT_EQ(Recorder::shots.size(), 2u);
	// switched on: a quake now, then one a second with no second chain
	const int on = gameLocal.time;
	Activate("quake", Named("switch"));
	EXPECT_FALSE(Quake()->IsDisabled());
	ASSERT_EQ(Recorder::shots.size(), 3u);
	EXPECT_EQ(Recorder::shots[2].time, on);
	RunUntil(on + 3100);
	// Three so far and one each at about 1000, 2000 and 3000 ms after switching on make six; a
	// leftover timer chain beside the new one would give more.
	EXPECT_EQ(Recorder::shots.size(), 6u);
}

TEST_F(Shaking, AQuakeNeedsAPlayerToFeelIt) {
	// Here the map is loaded without a player. The trigger then has no effect: no target fires,
	// and the quake stays in the map.
	LoadQuake("\"triggered\" \"1\"", false);
	Activate("quake", Named("switch"));
	EXPECT_TRUE(Recorder::shots.empty());
	EXPECT_NE(Named("quake"), nullptr);
}

TEST_F(Shaking, AQuakeThatShakesThinksUntilItStopsAndComesBackThinking) {
	LoadQuake("\"triggered\" \"1\" \"wait\" \"0\" \"shakeTime\" \"0.5\"");
	const int start = gameLocal.time;
	Activate("quake", Named("switch"));
	EXPECT_EQ(Quake()->GetShakeStopTime(), start + 500);
	EXPECT_TRUE(Quake()->thinkFlags & TH_THINK);
	const std::string image = SaveImage(Quake());
	// The flag is cleared by hand so that the check below can pass only if the restore sets it
	// again.
	Quake()->BecomeInactive(TH_THINK);
	RestoreImage(Quake(), image);
	EXPECT_TRUE(Quake()->thinkFlags & TH_THINK) << "still shaking when restored";
	EXPECT_EQ(SaveImage(Quake()), image);
	// Short of the 500 ms of shaking, so the quake must still exist; the step to 600 leaves it
	// time to be removed.
	RunUntil(start + 480);
	EXPECT_NE(Named("quake"), nullptr);
	RunUntil(start + 600);
	EXPECT_EQ(Named("quake"), nullptr) << "a quake without a wait goes when its shaking ends";
}

TEST_F(Shaking, AShakingModelSwingsFreezesAndStartsAgain) {
	ASSERT_EQ(Load({"\"classname\" \"func_shaking\" " +
					BrushEntity("shake", "\"shake\" \"10 10 10\" \"period\" \"0.4\"", kaVec3(-8, -8, -8), kaVec3(8, 8, 8)),
				"\"classname\" \"func_shaking\" " +
					BrushEntity("still", "\"start_off\" \"1\"", kaVec3(92, -8, -8), kaVec3(108, 8, 8))}),
		"");
	kaShaking *shake = static_cast<kaShaking *>(Named("shake"));
	EXPECT_TRUE(shake->IsShaking());
	EXPECT_FALSE(static_cast<kaShaking *>(Named("still"))->IsShaking());
	Tics(3);
	const kaMat3 a = shake->GetPhysics()->GetAxis();
	// Five tics are about 80 ms of a 400 ms period, so the swing has not come round to where it
	// was.
	Tics(5);
	EXPECT_FALSE(a.Compare(shake->GetPhysics()->GetAxis(), 1e-4f)) << "it swings";
	EXPECT_TRUE(Named("still")->GetPhysics()->GetAxis().Compare(mat3_identity));

	Activate("shake", nullptr);
	EXPECT_FALSE(shake->IsShaking());
	// One tic lets the stop take hold before the pose is kept for comparison.
	Tics(1);
	const kaMat3 frozen = shake->GetPhysics()->GetAxis();
	Tics(10);
	EXPECT_TRUE(frozen.Compare(shake->GetPhysics()->GetAxis(), 1e-4f)) << "it holds where the swing was";

	// reactivated it swings again from a new phase
	Activate("shake", nullptr);
	EXPECT_TRUE(shake->IsShaking());
	// Started and stopped with no tic between, so the model is frozen again when its pose is taken
	// for the save.
	Activate("shake", nullptr);
	Tics(1);

	// the save keeps the frozen model frozen, on its own physics
	const kaMat3 held = shake->GetPhysics()->GetAxis();
	const std::string saved = SaveGameBytes();
	kaFile_Memory file("save", saved.data(), int(saved.size()));
	ASSERT_TRUE(game->InitFromSaveGame("maps/test.map", nullptr, nullptr, &file));
	// Looked up again, because loading the save rebuilds the entities and the old pointer no
	// longer stands for this one.
	shake = static_cast<kaShaking *>(Named("shake"));
	EXPECT_FALSE(shake->IsShaking());
	// The restored model must be back on the physics that does its swinging, or the activation
	// below could not start it.
	EXPECT_TRUE(shake->GetPhysics()->IsType(kaPhysics_Parametric::Type));
	Tics(5);
	EXPECT_TRUE(held.Compare(shake->GetPhysics()->GetAxis(), 1e-4f));
	Activate("shake", nullptr);
	Tics(5);
	EXPECT_FALSE(held.Compare(shake->GetPhysics()->GetAxis(), 1e-4f)) << "and it starts again";
}

TEST_F(Shaking, PortalsAndObstaclesFlipAndKeepTheirState) {
	ASSERT_EQ(Load({"\"classname\" \"func_portal\" " + BrushEntity("door", "\"start_on\" \"1\"", kaVec3(-8, -8, -8), kaVec3(8, 8, 8)),
				"\"classname\" \"func_aas_portal\" " + BrushEntity("aasdoor", "", kaVec3(-8, -8, -8), kaVec3(8, 8, 8)),
				"\"classname\" \"func_aas_obstacle\" " +
					BrushEntity("crate", "\"start_on\" \"1\"", kaVec3(-8, -8, -8), kaVec3(8, 8, 8)),
				"\"classname\" \"func_liquid\" \"name\" \"water\""}),
		"");
	// no render portal near it: activations do nothing
	kaFuncPortal *door = static_cast<kaFuncPortal *>(Named("door"));
	// 0 stands for no portal found.
	EXPECT_EQ(door->GetPortal(), 0);
	const bool before = door->IsClosed();
	Activate("door", nullptr);
	EXPECT_EQ(door->IsClosed(), before);

	kaFuncAASPortal *aasdoor = static_cast<kaFuncAASPortal *>(Named("aasdoor"));
	kaFuncAASObstacle *crate = static_cast<kaFuncAASObstacle *>(Named("crate"));
	// start_on means closed for both kinds: the portal without it begins open and the obstacle
	// with it begins closed, so each flip is tested in both directions.
	EXPECT_FALSE(aasdoor->IsClosed());
	EXPECT_TRUE(crate->IsClosed());
	// Taken before the flip, so each restore has to undo a changed state and not merely repeat the
	// present one.
	const std::string doorImage = SaveImage(aasdoor), crateImage = SaveImage(crate);
	Activate("aasdoor", nullptr);
	Activate("crate", nullptr);
	EXPECT_TRUE(aasdoor->IsClosed());
	EXPECT_FALSE(crate->IsClosed());
	RestoreImage(aasdoor, doorImage);
	RestoreImage(crate, crateImage);
	EXPECT_FALSE(aasdoor->IsClosed());
	EXPECT_TRUE(crate->IsClosed());
	EXPECT_EQ(SaveImage(Named("water")), "") << "a liquid saves nothing of its own";
}

// Two areas either side of x = 0 joined by one portal.
class RenderPortals : public Shaking {
protected:
	void BeforeStart() override {
		// A single node splits the world at the plane x = 0; its negative children name areas, not
		// further nodes.
		const areaNode_t nodes[] = {{kaPlane(1.0f, 0.0f, 0.0f, 0.0f), {-1, -2}, -2}};
		// The portal between areas 0 and 1 spans y -64 to 64 and z 0 to 128, the same opening that
		// the door's brush covers in the test below.
		tavro_test::BuildAreas(&oneArea, 2, nodes, 1, {{0, 1, 0.0f, -64.0f, 64.0f, 0.0f, 128.0f}});
		R_InitTriSurfData();
		renderWorld = &oneArea;
	}
};

TEST_F(RenderPortals, APortalEntityClosesAndOpensThePortalItStandsIn) {
	ASSERT_EQ(Load({"\"classname\" \"func_portal\" " +
					BrushEntity("door", "\"start_on\" \"1\"", kaVec3(-4, -64, 0), kaVec3(4, 64, 128)),
				"\"classname\" \"func_portal\" " + BrushEntity("far", "", kaVec3(300, -8, 0), kaVec3(316, 8, 16))}),
		"");
	kaFuncPortal *door = static_cast<kaFuncPortal *>(Named("door"));
	// The world's one portal has the number 1, which leaves 0 free to mean none.
	ASSERT_EQ(door->GetPortal(), 1);
	EXPECT_EQ(oneArea.GetPortalState(1), 7) << "closed from the start";
	Activate("door", nullptr);
	// An open door leaves the portal's state at 0, a closed one at 7.
	EXPECT_EQ(oneArea.GetPortalState(1), 0);
	const std::string open = SaveImage(door);
	Activate("door", nullptr);
	EXPECT_EQ(oneArea.GetPortalState(1), 7);
	// The image holds the open state while the door is now closed, so the world's portal has to
	// change along with the entity.
	RestoreImage(door, open);
	EXPECT_EQ(oneArea.GetPortalState(1), 0) << "the restore sets the portal again";
	// the far one finds no portal and leaves this one alone
	EXPECT_EQ(static_cast<kaFuncPortal *>(Named("far"))->GetPortal(), 0);
	// The portal is open at this point, so a stray close by the far entity would show as a state
	// other than 0.
	Activate("far", nullptr);
	EXPECT_EQ(oneArea.GetPortalState(1), 0);
}

TEST_F(Shaking, TheLastPortalSkyToTakeTheViewHasIt) {
	ASSERT_EQ(Load({"\"classname\" \"info_portalSky\" \"name\" \"sky1\"",
				"\"classname\" \"info_portalSky\" \"name\" \"sky2\" \"triggered\" \"1\""}),
		"");
	// Two tics give the untriggered sky time to take the view; "sky2" waits for its activation.
	Tics(2);
	EXPECT_EQ(gameLocal.portalSkyEnt.GetEntity(), Named("sky1")) << "the untriggered one takes it after spawning";
	Activate("sky2", nullptr);
	EXPECT_EQ(gameLocal.portalSkyEnt.GetEntity(), Named("sky2"));
	// Activation also works on the sky that was not marked "triggered", and takes the view back
	// from the other.
	Activate("sky1", nullptr);
	EXPECT_EQ(gameLocal.portalSkyEnt.GetEntity(), Named("sky1"));
}

}  // namespace
