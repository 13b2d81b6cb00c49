// What the entity asks of the clip world: the triggers its bounds touch, in
// a map with no brushes.
#include "EntityFixture.h"
#include "cm/CollisionModel.h"
#include "framework/ContentsFlags.h"
#include "kalib/MapFile.h"
#include "vesk/physics/Clip.h"

namespace {

class ClipTest : public EntityTest {
protected:
	void SetUp() override {
		EntityTest::SetUp();
		// the material of the clip models' own shapes
		Add("materials/engine.mtr", "_tracemodel\n{\n}\n");
		Start();
		kaMapFile map;
		collisionModelManager->LoadMap(&map);
		gameLocal.clip.Init();
	}
	void TearDown() override {
		entities.clear();
		gameLocal.clip.Shutdown();
		collisionModelManager->FreeMap();
		EntityTest::TearDown();
	}
	// A trigger box of 16 units at the origin.
	Recorder *Trigger(const char *name, const char *origin) {
		Recorder *ent = Make({{"name", name}, {"origin", origin}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
		ent->GetPhysics()->SetContents(CONTENTS_TRIGGER);
		return ent;
	}
};

TEST_F(ClipTest, AnEntityTouchesTheTriggersItsBoundsReach) {
	Recorder *near = Trigger("near", "0 0 0");
	Recorder *far = Trigger("far", "100 0 0");
	Recorder *walker = Make({{"name", "walker"}, {"origin", "12 0 0"}, {"mins", "-8 -8 -8"}, {"maxs", "8 8 8"}});
	EXPECT_TRUE(walker->TouchTriggers());
	EXPECT_EQ(near->log, (std::vector<std::string>{"touch walker " + std::to_string(near->entityNumber)}));
	EXPECT_TRUE(far->log.empty());
	EXPECT_FALSE(near->TouchTriggers()) << "its own clip model is no trigger it touches, the walker is none";
}

}  // namespace
