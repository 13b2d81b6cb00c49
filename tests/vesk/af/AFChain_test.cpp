// Chains built from their spawn arguments over an empty world: the links'
// number, size and joints, hanging from the spawn origin or dropping loose,
// and their bodies drawn one model each.
#include "AFFixture.h"
#include "vesk/SysCvar.h"
#include "vesk/af/AFEntity.h"
#include "vesk/physics/Physics_AF.h"
#include "support/NullRenderWorld.h"

namespace {

// Hands out a handle per entity added and counts the updates.
class EntityDefs : public NullRenderWorld {
public:
	// The handle is the list's size after the push, so the first entity added gets 1 and the third
	// gets 3. The drawing test counts on this when it expects handle i + 1 for link i.
	int AddEntityDef(const renderEntity_s *re) override {
		bodies.push_back(re->bodyNum);
		return int(bodies.size());
	}
	void UpdateEntityDef(int, const renderEntity_s *) override { updates++; }
	void FreeEntityDef(int) override { freed++; }
	std::vector<int> bodies;
	int updates = 0, freed = 0;
};

class ChainTest : public AFTest {
protected:
	// The keys are set after the default origin, so a case that passes its own "origin" replaces
	// it.
	kaChain *Chain(std::initializer_list<std::pair<const char *, const char *>> keys = {}) {
		kaDict args;
		args.Set("origin", "0 0 200");
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		return Spawn<kaChain>(args);
	}
	// Runs n whole game frames with zeroed commands in every client slot, so that nothing but the
	// physics moves the chains.
	void Frames(int n) {
		usercmd_t cmds[MAX_CLIENTS] = {};
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
		}
	}
};

TEST_F(ChainTest, LinksShareTheLengthAndHangFromTheSpawnOrigin) {
	Start();
	const struct {
		const char *links, *length;
		int numLinks;
		float linkLength;
	} cases[] = {
		{nullptr, nullptr, 3, 32.0f},  // the defaults: 3 links, 96 long
		{nullptr, "60", 3, 20.0f},     // a length without links: three links share it
		{"5", nullptr, 5, 32.0f},      // links without a length: 32 each
		{"4", "100", 4, 25.0f},
	};
	for (const auto &c : cases) {
		kaDict args;
		args.Set("origin", "0 0 200");
		if (c.links) {
			args.Set("links", c.links);
		}
		if (c.length) {
			args.Set("length", c.length);
		}
		kaChain *chain = Spawn<kaChain>(args);
		kaPhysics_AF *af = chain->GetFigurePhysics();
		ASSERT_EQ(chain->GetPhysics(), af);
		ASSERT_EQ(af->GetNumBodies(), c.numLinks) << c.numLinks;
		ASSERT_EQ(af->GetNumConstraints(), c.numLinks) << "a universal joint above every link";
		for (int i = 0; i < c.numLinks; i++) {
			const kaAFBody *link = af->GetBody(va("link%d", i));
			ASSERT_NE(link, nullptr) << i;
			// A link's body sits at the link's middle. With 4 links sharing 100 units each is 25
			// long, so link0 is centred at 200 - 12.5 = 187.5 and link1 at 162.5.
			ExpectNear(link->GetWorldOrigin(), kaVec3(0, 0, 200 - c.linkLength * (float(i) + 0.5f)));
			const kaAFConstraint *joint = af->GetConstraint(va("link%d", i));
			ASSERT_NE(joint, nullptr);
			EXPECT_EQ(joint->GetType(), CONSTRAINT_UNIVERSALJOINT);
			// The joint sits at the link's upper end, half a link above the body: for the 25-unit
			// links link1 turns about z = 175, where link0 ends.
			ExpectNear(static_cast<const kaAFConstraint_UniversalJoint *>(joint)->GetAnchor(),
				kaVec3(0, 0, 200 - c.linkLength * float(i)));
			EXPECT_FLOAT_EQ(static_cast<const kaAFConstraint_UniversalJoint *>(joint)->GetFriction(), 0.9f);
		}
		EXPECT_EQ(af->GetConstraint("link0")->GetBody2(), nullptr) << "the top link holds to the world";
	}
}

TEST_F(ChainTest, AChainWithoutLinksHasAnEmptyFigure) {
	Start();
	// Zero and a negative count must both spawn without error and still leave the figure's
	// physics, empty, as the entity's own.
	for (const char *links : {"0", "-2"}) {
		kaChain *chain = Chain({{"links", links}});
		EXPECT_EQ(chain->GetPhysics(), chain->GetFigurePhysics());
		EXPECT_EQ(chain->GetFigurePhysics()->GetNumBodies(), 0);
		EXPECT_EQ(chain->GetFigurePhysics()->GetNumConstraints(), 0);
	}
}

TEST_F(ChainTest, ADroppedChainHasConeLimitedJointsAndFallsAsAWholeWhileAnAnchoredOneHangs) {
	Start();
	g_gravity.SetFloat(1000.0f);
	gameLocal.UpdateGravity();
	// an empty map's world reaches 128 units around the origin
	kaChain *dropped = Chain({{"drop", "1"}, {"origin", "40 0 100"}});
	// Spawned at the same height as the dropped chain but 80 units away along x, so one start
	// height serves both.
	kaChain *hanging = Chain({{"origin", "-40 0 100"}});
	kaPhysics_AF *af = dropped->GetFigurePhysics();
	ASSERT_EQ(af->GetNumConstraints(), 2) << "nothing holds the top link";
	EXPECT_EQ(af->GetConstraint("link0"), nullptr);
	for (const char *name : {"joint1", "joint2"}) {
		const kaAFConstraint *joint = af->GetConstraint(name);
		ASSERT_NE(joint, nullptr) << name;
		ASSERT_EQ(joint->GetType(), CONSTRAINT_BALLANDSOCKETJOINT);
		EXPECT_NE(static_cast<const kaAFConstraint_BallAndSocketJoint *>(joint)->GetConeLimit(), nullptr);
	}

	const float top = af->GetBody("link0")->GetWorldOrigin().z;
	Frames(30);
	// Positive when the link has moved down.
	const float fell = top - af->GetBody("link0")->GetWorldOrigin().z;
	EXPECT_GT(fell, 50.0f);
	// link2 starts two link lengths, 2 * 32 = 64, below link0. If link0 fell 60, link2 should be
	// about 124 under the starting height; the 8 units of slack let the loose links swing.
	EXPECT_NEAR(top - af->GetBody("link2")->GetWorldOrigin().z, fell + 64.0f, 8.0f) << "still one chain";
	const kaPhysics_AF *anchored = hanging->GetFigurePhysics();
	EXPECT_NEAR(anchored->GetBody("link0")->GetWorldOrigin().z, top, 2.0f) << "the anchored chain still hangs";
	EXPECT_NEAR(anchored->GetBody("link2")->GetWorldOrigin().z, top - 64.0f, 4.0f);
	// The variable outlives this test, so the default is put back for the next one.
	g_gravity.SetFloat(DEFAULT_GRAVITY);
}

TEST_F(ChainTest, EveryLinkIsDrawnWithTheModelOnlyWhenTheVisualsAreDue) {
	Start();
	EntityDefs defs;
	kaRenderWorld *oldWorld = gameRenderWorld;
	// The chains reach the renderer through this global, so the counting world has to be in place
	// before they spawn and stay until the drawn chain has been deleted.
	gameRenderWorld = &defs;
	kaChain *plain = Chain();
	kaChain *drawn = Chain({{"model", "models/figure.md5mesh"}});
	for (kaChain *chain : {plain, drawn}) {
		chain->BecomeActive(TH_UPDATEVISUALS);
		chain->Present();
		// Present clears the flag for the chain without a model too, although it adds nothing to
		// the render world.
		EXPECT_FALSE(chain->thinkFlags & TH_UPDATEVISUALS);
	}
	EXPECT_EQ(defs.bodies, (std::vector<int>{0, 1, 2})) << "one entity per link of the drawn chain only";
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(plain->GetModelForId(i), nullptr);
		EXPECT_EQ(plain->GetModelDefForId(i), -1);
		EXPECT_EQ(drawn->GetModelDefForId(i), i + 1);
	}
	// with the flag clear nothing is drawn; raised again, the links are updated
	drawn->Present();
	EXPECT_EQ(defs.updates, 0);
	drawn->BecomeActive(TH_UPDATEVISUALS);
	drawn->Present();
	// The three links keep the handles they were given: the second drawing makes three updates and
	// no new entity.
	EXPECT_EQ(defs.updates, 3);
	EXPECT_EQ(defs.bodies.size(), 3u);
	// The fixture owns the chain, so it is deleted by resetting its slot; a plain delete would
	// leave the fixture a pointer to free again.
	for (std::unique_ptr<kaEntity> &ent : entities) {
		if (ent.get() == drawn) {
			ent.reset();
		}
	}
	EXPECT_EQ(defs.freed, 3) << "the links' entities go with the chain";
	gameRenderWorld = oldWorld;
}

}  // namespace
