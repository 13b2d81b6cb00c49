// The entity's script events called from scripts on the real script
// machine: targets, distances, shader parameters, sounds, frames of bound
// entities, touching, keys, GUI numbers and the thread-only events.
#include "EntityFixture.h"

namespace {

// Starts the game with one script function per group of events. A $name stands for the entity of
// that name when the function runs, so a test makes its entities first; $nobody is never made and
// acts as the null entity.
class EventsTest : public EntityTest {
protected:
	void SetUp() override {
		EntityTest::SetUp();
		Start("void targets() {\n"
			  "  r = $hub.numTargets(); e = $hub.getTarget(1.9); e2 = $hub.getTarget(-0.5);\n"
			  "  e3 = $hub.getTarget(r); }\n"
			  "void random() { e = $pair.randomTarget(\"one\"); }\n"
			  "void distance() { r = $one.distanceTo($two); r2 = $one.distanceTo($nobody); }\n"
			  "void badParm() { r = $one.getShaderParm(12); }\n"
			  "void parm() { r = $one.getShaderParm(3); }\n"
			  "void silence() { r = $one.startSoundShader(\"\", 1); }\n"
			  "void origins() { $child.bind($master); v = $child.getOrigin(); v2 = $child.getWorldOrigin(); }\n"
			  "void touching() { r = $one.touches($two); r2 = $one.touches($three); r3 = $one.touches($nobody); }\n"
			  "void keys() { $one.setKey(\"k1\", \"x\"); s = $one.getNextKey(\"k\", \"\"); e = $one.getEntityKey(\"who\"); }\n"
			  "void guiNumbers() { r = $one.getGuiParmFloat(7, \"x\"); $one.setGui(4, \"guis/a.gui\"); }\n"
			  "void calls() { $one.callFunction(\"nowhere\"); }\n");
	}
};

TEST_F(EventsTest, TargetsAreIndexedByTruncationAndRandomTargetsSkipTheIgnoredOne) {
	Recorder *one = Make({{"name", "one"}});
	Recorder *two = Make({{"name", "two"}});
	Make({{"name", "three"}});
	Recorder *hub = Make({{"name", "hub"}, {"target", "one"}, {"target1", "two"}, {"target2", "three"}});
	// The target keys are only names until FindTargets turns them into entities, so the targets
	// have to exist by now.
	hub->FindTargets();
	ASSERT_EQ(RunScript("targets"), "");
	EXPECT_EQ(GlobalFloat("r"), 3.0f);
	// A script's entity variable holds the entity number plus one, which leaves 0 for null. Index
	// 1.9 truncates to 1, the second target.
	EXPECT_EQ(GlobalEntity("e"), two->entityNumber + 1);
	EXPECT_EQ(GlobalEntity("e2"), one->entityNumber + 1) << "-0.5 truncates to 0";
	EXPECT_EQ(GlobalEntity("e3"), 0) << "one past the end is null";

	Recorder *pair = Make({{"name", "pair"}, {"target", "one"}, {"target1", "two"}});
	pair->FindTargets();
	// The pick is random, so it is repeated: with "one" ignored, "two" must come out of each draw.
	for (int i = 0; i < 8; i++) {
		ASSERT_EQ(RunScript("random"), "");
		EXPECT_EQ(GlobalEntity("e"), two->entityNumber + 1);
	}
}

TEST_F(EventsTest, DistancesParametersAndSoundsAnswerScripts) {
	Make({{"name", "one"}, {"origin", "0 0 0"}, {"shaderParm3", "0.25"}});
	Make({{"name", "two"}, {"origin", "3 4 0"}});
	ASSERT_EQ(RunScript("distance"), "");
	// The offset (3, 4, 0) has length 5. A null entity gives the fixed distance 262144 instead of
	// an error.
	EXPECT_NEAR(GlobalFloat("r"), 5.0f, 0.01f);
	EXPECT_EQ(GlobalFloat("r2"), 262144.0f);
	EXPECT_EQ(RunScript("parm"), "");
	EXPECT_EQ(GlobalFloat("r"), 0.25f);
	EXPECT_NE(RunScript("badParm").find("shader parm index (12) out of range"), std::string::npos);
	EXPECT_EQ(RunScript("silence"), "");
	// r still held 0.25 from parm, so the 0 was written by this call.
	EXPECT_EQ(GlobalFloat("r"), 0.0f);
}

TEST_F(EventsTest, ABoundEntitysOriginIsInItsMastersFrameAndTouchingCountsSharedFaces) {
	Make({{"name", "master"}, {"origin", "100 0 0"}, {"angle", "90"}});
	Make({{"name", "child"}, {"origin", "100 10 0"}});
	ASSERT_EQ(RunScript("origins"), "");
	kaVec3 local, world;
	memcpy(&local, Global("v"), sizeof(local));
	memcpy(&world, Global("v2"), sizeof(world));
	// The master is turned 90 degrees, so its forward axis points along world +y. The child, 10
	// units that way, is at (10, 0, 0) in the master's frame while its world origin stays put.
	EXPECT_TRUE(local.Compare(kaVec3(10, 0, 0), 1e-3f)) << local.ToString();
	EXPECT_TRUE(world.Compare(kaVec3(100, 10, 0), 1e-3f)) << world.ToString();

	// Boxes one and two meet in the plane x = 8; three starts at x = 20, 12 units from one.
	Make({{"name", "one"}, {"mins", "0 0 0"}, {"maxs", "8 8 8"}});
	Make({{"name", "two"}, {"mins", "8 0 0"}, {"maxs", "16 8 8"}});
	Make({{"name", "three"}, {"mins", "20 0 0"}, {"maxs", "28 8 8"}});
	ASSERT_EQ(RunScript("touching"), "");
	EXPECT_EQ(GlobalFloat("r"), 1.0f) << "a shared face touches";
	EXPECT_EQ(GlobalFloat("r2"), 0.0f);
	EXPECT_EQ(GlobalFloat("r3"), 0.0f);
}

TEST_F(EventsTest, KeysGuiNumbersAndThreadOnlyEvents) {
	Make({{"name", "one"}, {"who", "ghost"}});
	ASSERT_EQ(RunScript("keys"), "");
	EXPECT_TRUE(Printed("Couldn't find entity 'ghost' specified in 'who' key in entity 'one'"));
	EXPECT_EQ(GlobalEntity("e"), 0);

	// The script reads GUI 7 first and gets 0, then setGui with GUI 4 ends it with an error.
	EXPECT_EQ(RunScript("guiNumbers").find("Entity 'one' doesn't have a GUI 4") != std::string::npos, true)
		<< "a GUI number the entity has not is an error for setGui";
	EXPECT_EQ(GlobalFloat("r"), 0.0f) << "and reads nothing for getGuiParmFloat";

	EXPECT_NE(RunScript("calls").find("Unknown function 'nowhere' in"), std::string::npos);
	kaEntity *one = gameLocal.FindEntity("one");
	const kaEventDef *wait = kaEventDef::FindEvent("wait");
	ASSERT_NE(wait, nullptr);
	// Here the event is sent straight to the entity, with no script thread running that could be
	// made to wait.
	EXPECT_EQ(GameError([&] { one->ProcessEvent(wait, 1.0f); }), "Event 'wait' called from outside thread");
}

}  // namespace
