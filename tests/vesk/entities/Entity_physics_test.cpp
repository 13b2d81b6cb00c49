// Binding and bind teams: the chain a team keeps through binds and unbinds,
// the refused binds, frames of a bound entity, and the team's physics run
// with the rollback of a blocked move and the reached-position events.
#include "EntityFixture.h"

namespace {

// The base fixture is set up before Start runs, and Start gets no script text, so each test body
// can make entities at once.
class BindTest : public EntityTest {
protected:
	void SetUp() override {
		EntityTest::SetUp();
		Start();
	}
	// The names along the team chain from the entity's team master.
	static std::string Chain(kaEntity *ent) {
		std::string names;
		// Starts at the team master, so every member of a team gives the same string, while an
		// entity outside a team has a null master and gives an empty one. Checking each part's
		// master here catches a member that stands in the chain but still names another team.
		for (kaEntity *part = ent->GetTeamMaster(); part; part = part->GetNextTeamEntity()) {
			names += std::string(names.empty() ? "" : ",") + part->GetName();
			EXPECT_EQ(part->GetTeamMaster(), ent->GetTeamMaster()) << part->GetName();
		}
		return names;
	}
	Recorder *Named(const char *name) { return Make({{"name", name}}); }
};

TEST_F(BindTest, TeamsChainBoundEntitiesAfterTheirMastersAndUnboundJoinersAtTheEnd) {
	Recorder *a = Named("A"), *b = Named("B"), *c = Named("C"), *d = Named("D"), *e = Named("E");
	// B is bound to A and C to B, while D joins the team without a bind. That difference decides
	// the order: bound entities stand right behind their master, and D stays last.
	b->Bind(a, true);
	c->Bind(b, true);
	d->Join(a);
	EXPECT_EQ(Chain(a), "A,B,C,D");
	// E comes later than D but is bound to A, so it goes in behind C, the last entity bound under
	// A, and before D.
	e->Bind(a, false);
	EXPECT_EQ(Chain(a), "A,B,C,E,D") << "after the master and the entities bound to it";
	// C's own bind master is B, so this holds only if the question is followed up through B to A.
	// An entity does not count as bound to itself.
	EXPECT_TRUE(c->IsBoundTo(a));
	EXPECT_FALSE(a->IsBoundTo(a));

	// B leaves with C bound to it, as a team of its own
	b->Unbind();
	EXPECT_EQ(Chain(a), "A,E,D");
	EXPECT_EQ(Chain(b), "B,C");
	EXPECT_EQ(b->GetTeamMaster(), b);
	EXPECT_EQ(b->GetBindMaster(), nullptr);
	EXPECT_EQ(c->GetBindMaster(), b);

	// C was the last other member of B's team. With one entity left the team is dissolved, so both
	// masters become null instead of B staying its own master.
	c->Unbind();
	EXPECT_EQ(b->GetTeamMaster(), nullptr) << "alone again: out of team mode";
	EXPECT_EQ(c->GetTeamMaster(), nullptr);
	EXPECT_EQ(b->GetNextTeamEntity(), nullptr);
}

TEST_F(BindTest, SpawnBindsWaitForTheMapAndADyingMasterRemovesWhatIsBoundToIt) {
	// The child spawns before anything is named "parent", so its bind cannot be made at that point
	// and is carried out when the events are serviced.
	Recorder *child = Make({{"name", "child"}, {"bind", "parent"}, {"bindOrientated", "0"}});
	Recorder *parent = Named("parent");
	EXPECT_EQ(child->GetBindMaster(), nullptr);
	kaEvent::ServiceEvents();
	EXPECT_EQ(child->GetBindMaster(), parent);
	EXPECT_FALSE(child->fl.bindOrientated);

	// The number is kept because the child will be deleted below, after which only its table slot
	// may be looked at.
	const int childNumber = child->entityNumber;
	for (auto &owned : entities) {
		if (owned.get() == parent) {
			// Deletes the master while the child is still bound to it. The child leaves the bind
			// and the team at once, but its own removal is only posted, so it can still be read
			// until the events run.
			owned.reset();
		}
	}
	EXPECT_EQ(child->GetBindMaster(), nullptr);
	EXPECT_EQ(child->GetTeamMaster(), nullptr);
	kaEvent::ServiceEvents();
	EXPECT_EQ(gameLocal.entities[childNumber], nullptr) << "removed by the event its master posted";
	for (auto &owned : entities) {
		// The event has already deleted the child, so its owner must give up the pointer without
		// using it; otherwise the entity would be deleted a second time.
		if (owned.get() == child) {
			owned.release();
		}
	}
}

TEST_F(BindTest, SelfBindsAndBindLoopsAreRefusedAndUnknownJointsBindToTheOrigin) {
	Recorder *a = Named("A"), *b = Named("B"), *c = Named("C");
	EXPECT_EQ(GameError([&] { a->Bind(a, true); }), "Tried to bind an object to itself.");
	b->Bind(a, true);
	c->Bind(b, true);
	// C is bound to B and B to A, so binding A to C would close a ring. The refusal has to come
	// before A's state is touched, which the next two checks confirm.
	EXPECT_EQ(GameError([&] { a->Bind(c, true); }), "Tried to bind 'A' to 'C', which is bound to it.");
	EXPECT_EQ(a->GetBindMaster(), nullptr) << "the refused bind leaves things as they were";
	EXPECT_EQ(Chain(a), "A,B,C");

	// a master without an animator cannot give joints
	c->BindToJoint(a, "hand", true);
	EXPECT_TRUE(Printed("kaEntity::BindToJoint: entity 'A' cannot support skeletal models."));
	EXPECT_EQ(c->GetBindMaster(), nullptr) << "unbound first, then the bind ends";
	// Unlike the joint bind above, a bad body number only prints a message: the bind is still
	// made, to the master itself.
	c->BindToBody(a, -2, true);
	EXPECT_TRUE(Printed("kaEntity::BindToBody: body '-2' not found."));
	EXPECT_EQ(c->GetBindMaster(), a);
}

TEST_F(BindTest, ABoundEntitysFramesFollowItsRotatedMaster) {
	Recorder *master = Make({{"name", "M"}, {"origin", "100 0 0"}, {"angle", "90"}});
	Recorder *child = Make({{"name", "C"}, {"origin", "100 10 0"}});
	child->Bind(master, true);
	// The master stands at (100, 0, 0) with its x axis turned to world y. The child's world offset
	// is (0, 10, 0), which lies 10 along the master's x axis, so the local point is (10, 0, 0).
	const kaVec3 local = child->GetLocalCoordinates(kaVec3(100, 10, 0));
	EXPECT_TRUE(local.Compare(kaVec3(10, 0, 0), 1e-4f)) << local.ToString();
	EXPECT_TRUE(child->GetWorldCoordinates(local).Compare(kaVec3(100, 10, 0), 1e-4f));
	// Vectors are turned but not moved, so the master's origin of 100 does not appear in these
	// results.
	EXPECT_TRUE(child->GetWorldVector(kaVec3(1, 0, 0)).Compare(kaVec3(0, 1, 0), 1e-5f));
	EXPECT_TRUE(child->GetLocalVector(kaVec3(0, 1, 0)).Compare(kaVec3(1, 0, 0), 1e-5f));

	master->SetOrigin(kaVec3(0, 0, 0));
	master->RunPhysics();
	// The child keeps its local offset of (10, 0, 0). Turned by 90 degrees and added to the
	// master's new origin, that gives (0, 10, 0).
	EXPECT_TRUE(child->GetPhysics()->GetOrigin().Compare(kaVec3(0, 10, 0), 1e-4f))
		<< child->GetPhysics()->GetOrigin().ToString();
}

TEST_F(BindTest, ABlockedPartRollsTheTeamBackAndTellsTheMasterAndThePart) {
	Recorder *master = Named("M"), *part = Named("P"), *last = Named("L"), *wall = Named("W");
	StepPhysics masterPhysics, partPhysics, lastPhysics;
	masterPhysics.SetSelf(master);
	partPhysics.SetSelf(part);
	lastPhysics.SetSelf(last);
	master->SetPhysics(&masterPhysics);
	part->SetPhysics(&partPhysics);
	last->SetPhysics(&lastPhysics);
	part->Bind(master, true);
	last->Bind(master, true);
	// The rest of the test needs this order: a member that moves before the blocked one, and one
	// that comes after it.
	ASSERT_EQ(Chain(master), "M,P,L");

	// The master's step of 5 succeeds first, then P meets the wall, so there is a finished move to
	// take back. The tic runs from 100 to 116.
	masterPhysics.step = kaVec3(5, 0, 0);
	partPhysics.blocker = wall;
	gameLocal.previousTime = 100;
	gameLocal.time = 116;
	EXPECT_FALSE(master->RunPhysics());
	EXPECT_EQ(masterPhysics.GetOrigin(), vec3_origin) << "put back to its saved state";
	// The position is rolled back but the clock is not: all three members count as updated to 116,
	// or the lost time would be made up in a later tic.
	EXPECT_EQ(masterPhysics.updatedTo, 116);
	EXPECT_EQ(partPhysics.updatedTo, 116);
	EXPECT_EQ(lastPhysics.updatedTo, 116) << "time passes for the members after the blocked one too";
	// The master hears which part was blocked and by what, the part hears only the blocker, and L,
	// which was not involved, hears nothing.
	EXPECT_EQ(master->log, (std::vector<std::string>{"teamBlocked P W"}));
	EXPECT_EQ(part->log, (std::vector<std::string>{"partBlocked W"}));
	EXPECT_TRUE(last->log.empty());

	EXPECT_FALSE(last->RunPhysics()) << "only the team master runs the team";
	master->Unbind();
	part->Unbind();
	last->Unbind();
}

TEST_F(BindTest, WhatATeamPushedIsPutBackWhenThePartAfterItIsBlocked) {
	// The crate is not in the team. It has a physics object of its own so that both the push and
	// its undoing can be read from it.
	Recorder *master = Named("M"), *part = Named("P"), *crate = Named("C"), *wall = Named("W");
	StepPhysics masterPhysics, partPhysics, cratePhysics;
	masterPhysics.SetSelf(master);
	partPhysics.SetSelf(part);
	cratePhysics.SetSelf(crate);
	master->SetPhysics(&masterPhysics);
	part->SetPhysics(&partPhysics);
	crate->SetPhysics(&cratePhysics);
	part->Bind(master, true);
	masterPhysics.step = kaVec3(5, 0, 0);
	masterPhysics.pushes = crate;
	gameLocal.previousTime = 100;
	gameLocal.time = 116;

	partPhysics.blocker = wall;
	EXPECT_FALSE(master->RunPhysics());
	EXPECT_EQ(cratePhysics.GetOrigin(), vec3_origin) << "the push is undone with the team's move";
	EXPECT_EQ(cratePhysics.pushedFor, 0);

	// The same move without the wall, in the next tic from 116 to 132. The push now stands, so the
	// crate is 5 further on and is told 132 - 116 = 16 milliseconds.
	partPhysics.blocker = nullptr;
	gameLocal.previousTime = 116;
	gameLocal.time = 132;
	EXPECT_TRUE(master->RunPhysics());
	EXPECT_EQ(cratePhysics.GetOrigin(), kaVec3(5, 0, 0));
	EXPECT_EQ(cratePhysics.pushedFor, 16) << "a pushed entity learns for how long it was pushed";
	part->Unbind();
	// The physics objects end with this function while the entities live on in the fixture, so the
	// entities give up their pointers here, after the unbind.
	master->SetPhysics(nullptr);
	part->SetPhysics(nullptr);
	crate->SetPhysics(nullptr);
}

TEST_F(BindTest, AMoveEndingInThisTicIsReachedInThisTicAndNotTheNext) {
	Recorder *mover = Named("mover");
	StepPhysics physics;
	physics.SetSelf(mover);
	mover->SetPhysics(&physics);
	mover->BecomeActive(TH_PHYSICS);
	physics.linearEnd = 116;
	// The tics cover 84 to 100, 100 to 116 and 116 to 132. The end time 116 closes the second and
	// opens the third, so a test that took in both borders would report it twice.
	for (int t : {100, 116, 132}) {
		// The general clock and the slow group's clock get the same times, so the result does not
		// depend on which of them the entity reads.
		gameLocal.previousTime = gameLocal.slow.previousTime = t - 16;
		gameLocal.time = gameLocal.slow.time = t;
		EXPECT_TRUE(mover->RunPhysics());
	}
	EXPECT_EQ(mover->log, (std::vector<std::string>{"reachedPos 116"}));
}

}  // namespace
