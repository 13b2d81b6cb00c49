// The physics interface and the common base of the moving kinds: the tic
// snap, the type records, gravity and the ground tests, the contacts and the
// entities that touch an object, the world test, the debug drawing of
// velocities, and the base's save record.
#include "PhysicsFixture.h"

#include "framework/UsercmdGen.h"
#include "vesk/physics/Physics_Base.h"
#include "vesk/physics/Physics_Static.h"
#include "vesk/physics/Physics_StaticMulti.h"

namespace {

// A moving kind with settable bounds and velocities, that counts what it is
// told and shows its contact entities.
class Body : public kaPhysics_Base {
public:
	void Activate() override { activations++; }
	void AddContactEntity(kaEntity *e) override {
		added.push_back(e);
		kaPhysics_Base::AddContactEntity(e);
	}
	void RemoveContactEntity(kaEntity *e) override {
		removed.push_back(e);
		kaPhysics_Base::RemoveContactEntity(e);
	}
	const kaBounds &GetAbsBounds(int) const override { return absBounds; }
	const kaVec3 &GetLinearVelocity(int) const override { return linear; }
	const kaVec3 &GetAngularVelocity(int) const override { return angular; }
	int NumContactEntities() const { return contactEntities.Num(); }

	int activations = 0;
	std::vector<kaEntity *> added, removed;
	kaBounds absBounds = bounds_zero;
	kaVec3 linear{0, 0, 0}, angular{0, 0, 0};
};

class PhysicsBaseTest : public PhysicsTest {
protected:
	// An entity with a Body as its physics.
	PhysEntity *WithBody(int num, Body &body) {
		PhysEntity *ent = Spawn(num);
		body.SetSelf(Ent(ent));
		ent->physics = &body;
		return ent;
	}
};

}  // namespace

TEST_F(PhysicsBaseTest, TimesSnapUpToWholeTics) {
	const int oldMsec = usercmd_msec;
	struct Case {
		int msec, time, snapped;
	} cases[] = {
		{16, 0, 0}, {16, 1, 16}, {16, 16, 16}, {16, 17, 32}, {16, 1000, 1008}, {6, 7, 12}, {6, 12, 12}, {0, 7, 7},
	};
	for (const Case &c : cases) {
		usercmd_msec = c.msec;
		EXPECT_EQ(kaPhysics::SnapTimeToPhysicsFrame(c.time), c.snapped) << c.msec << " " << c.time;
	}
	usercmd_msec = oldMsec;
}

TEST_F(PhysicsBaseTest, TheKindsRegisterUnderTheirBasesAndTheInterfaceCannotBeMade) {
	struct Case {
		const char *name, *superclass;
	} cases[] = {
		{"kaPhysics", "kaClass"},
		{"kaPhysics_Base", "kaPhysics"},
		{"kaPhysics_Static", "kaPhysics"},
		{"kaPhysics_StaticMulti", "kaPhysics"},
	};
	for (const Case &c : cases) {
		const kaTypeInfo *type = kaClass::GetClass(c.name);
		ASSERT_NE(type, nullptr) << c.name;
		EXPECT_STREQ(type->superclassName, c.superclass);
	}
	EXPECT_EQ(GameFailure([] { kaClass::CreateInstance("kaPhysics"); }),
		tavro_test::FailureText(ERR_GAME, CAUSE_NOT_FOUND, "Cannot instantiate abstract class kaPhysics."));
	kaClass *made = kaClass::CreateInstance("kaPhysics_StaticMulti");
	ASSERT_NE(made, nullptr);
	EXPECT_TRUE(made->IsType(kaPhysics::Type));
	delete made;
}

TEST_F(PhysicsBaseTest, GroundContactsAreThoseFacingAgainstGravity) {
	Body body;
	WithBody(40, body);
	EXPECT_EQ(body.GetGravity(), kaVec3(0, 0, -1066));
	EXPECT_TRUE(body.GetGravityNormal().Compare(kaVec3(0, 0, -1), 1e-6f));
	body.SetClipMask(CONTENTS_SOLID);
	// a box resting on the floor
	kaClipModel *feet = Feet(kaVec3(-300, 0, 8.1f));
	body.AddGroundContacts(feet);
	ASSERT_GT(body.GetNumContacts(), 0);
	EXPECT_LE(body.GetNumContacts(), 10);
	EXPECT_TRUE(body.HasGroundContacts());
	EXPECT_TRUE(body.IsGroundEntity(ENTITYNUM_WORLD));
	EXPECT_TRUE(body.IsGroundClipModel(ENTITYNUM_WORLD, 0));
	EXPECT_FALSE(body.IsGroundClipModel(ENTITYNUM_WORLD, 1));
	EXPECT_FALSE(body.IsGroundEntity(41));
	// gravity upwards: the floor holds nothing
	body.SetGravity(kaVec3(0, 0, 500));
	EXPECT_FALSE(body.HasGroundContacts());

	// no gravity: no direction, and no contact is ground
	body.SetGravity(vec3_origin);
	EXPECT_EQ(body.GetGravityNormal(), vec3_origin);
	EXPECT_GT(body.GetNumContacts(), 0);
	EXPECT_FALSE(body.HasGroundContacts());
	EXPECT_FALSE(body.IsGroundEntity(ENTITYNUM_WORLD));
	EXPECT_FALSE(body.IsGroundClipModel(ENTITYNUM_WORLD, 0));

	// more contacts are added after those there
	body.SetGravity(kaVec3(0, 0, -1066));
	const int before = body.GetNumContacts();
	body.AddGroundContacts(feet);
	EXPECT_EQ(body.GetNumContacts(), 2 * before);
}

TEST_F(PhysicsBaseTest, ContactEntitiesAreListedOnceAndDroppedWhenGone) {
	Body rock, a, b;
	WithBody(40, rock);
	PhysEntity *entA = WithBody(41, a);
	PhysEntity *entB = WithBody(42, b);
	rock.AddContactEntity(Ent(entA));
	rock.AddContactEntity(Ent(entA));
	rock.AddContactEntity(Ent(entB));
	EXPECT_EQ(rock.NumContactEntities(), 2);
	rock.ActivateContactEntities();
	EXPECT_EQ(a.activations, 1);
	EXPECT_EQ(b.activations, 1);

	// a's slot is taken by another entity: the reference no longer resolves
	game.Vacate(41);
	Body c;
	WithBody(41, c);
	rock.ActivateContactEntities();
	EXPECT_EQ(a.activations, 1);
	EXPECT_EQ(c.activations, 0);
	EXPECT_EQ(b.activations, 2);
	EXPECT_EQ(rock.NumContactEntities(), 1);

	// removing what is not listed changes nothing but drops the stale
	game.Vacate(42);
	rock.RemoveContactEntity(Ent(game.slots[41]));
	EXPECT_EQ(rock.NumContactEntities(), 0);
}

TEST_F(PhysicsBaseTest, ContactsTellTheEntitiesTheyTouchAndClearingUntellsThem) {
	Body crate, floor;
	PhysEntity *crateEnt = WithBody(40, crate);
	PhysEntity *floorEnt = WithBody(41, floor);
	Box(floorEnt, kaBounds(kaVec3(-32, -32, -8), kaVec3(32, 32, 0)), kaVec3(-300, 0, 100));
	crate.SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);
	kaClipModel *feet = Feet(kaVec3(-300, 0, 108.1f));
	crate.AddGroundContacts(feet);
	ASSERT_TRUE(crate.IsGroundEntity(41));
	crate.AddContactEntitiesForContacts();
	ASSERT_FALSE(floor.added.empty());
	EXPECT_EQ(floor.added[0], Ent(crateEnt));
	crate.ClearContacts();
	EXPECT_EQ(crate.GetNumContacts(), 0);
	ASSERT_FALSE(floor.removed.empty());
	EXPECT_EQ(floor.removed[0], Ent(crateEnt));
}

TEST_F(PhysicsBaseTest, AnObjectIsOutsideTheWorldBeyond128Units) {
	Body body;
	WithBody(40, body);
	struct Case {
		float gap;
		bool outside;
	} cases[] = {{-10, false}, {100, false}, {127, false}, {129, true}, {200, true}};
	for (const Case &c : cases) {
		// the world ends at x = 512
		body.absBounds = kaBounds(kaVec3(512 + c.gap, 0, 0), kaVec3(522 + c.gap, 10, 10));
		EXPECT_EQ(body.IsOutsideWorld(), c.outside) << c.gap;
	}
}

TEST_F(PhysicsBaseTest, VelocitiesDrawAsArrowsAndArcsAboveTheirThresholds) {
	PhysRenderWorld renderWorld;
	game.renderWorld = &renderWorld;
	Body body;
	WithBody(40, body);
	struct Case {
		kaVec3 linear, angular;
		int arrows, lines;
	} cases[] = {
		{kaVec3(0.99f, 0, 0), kaVec3(0, 0, 0.0248f), 0, 0},  // just under 0.1 after scaling
		{kaVec3(2, 0, 0), kaVec3(0, 0, 0), 1, 0},
		{kaVec3(0, 0, 0), kaVec3(0, 0, 0.05f), 1, 2},  // a small turn still draws 60 degrees
		{kaVec3(0, 0, 0), kaVec3(0, 0, 100), 1, 17},  // a whole turn at most
	};
	for (const Case &c : cases) {
		renderWorld.arrows = renderWorld.lines = 0;
		body.linear = c.linear;
		body.angular = c.angular;
		body.DrawVelocity(0, 0.1f, 4.0f);
		EXPECT_EQ(renderWorld.arrows, c.arrows) << ::testing::PrintToString(c.angular);
		EXPECT_EQ(renderWorld.lines, c.lines) << ::testing::PrintToString(c.angular);
	}
	game.renderWorld = nullptr;
}

TEST_F(PhysicsBaseTest, DyingGivesTheOwnerItsDefaultPhysicsBackOnlyWhenCurrent) {
	PhysEntity *ent = Spawn(40);
	{
		kaPhysics_Base current;
		current.SetSelf(Ent(ent));
		ent->physics = &current;
	}
	EXPECT_EQ(ent->physicsResets, 1);
	EXPECT_EQ(ent->physics, nullptr);

	kaPhysics_Static other;
	ent->physics = &other;
	{
		kaPhysics_StaticMulti spare;
		spare.SetSelf(Ent(ent));
	}
	EXPECT_EQ(ent->physicsResets, 1);
	EXPECT_EQ(ent->physics, &other);
	ent->physics = nullptr;
}

TEST_F(PhysicsBaseTest, TheBaseSavesItsContactsAndTheEntitiesTouchingIt) {
	Body toucher;
	PhysEntity *touching = WithBody(41, toucher);
	PhysEntity *owner = Spawn(40);
	kaPhysics_Base base;
	base.SetSelf(Ent(owner));
	base.SetClipMask(CONTENTS_SOLID);
	base.SetGravity(kaVec3(0, 0, -800));
	base.AddGroundContacts(Feet(kaVec3(-300, 0, 8.1f)));
	base.AddContactEntity(Ent(touching));
	const int numContacts = base.GetNumContacts();
	ASSERT_GT(numContacts, 0);

	const std::string bytes = Save({&base, owner}, [&](kaSaveGame &f) { f.WriteObject(&base); });
	kaClass *obj = nullptr;
	Restore(bytes, [&](kaRestoreGame &f) { f.ReadObject(obj); });
	kaPhysics_Base *restored = Restored<kaPhysics_Base>(obj);
	EXPECT_EQ(restored->GetClipMask(), CONTENTS_SOLID);
	EXPECT_EQ(restored->GetGravity(), kaVec3(0, 0, -800));
	EXPECT_EQ(restored->GetNumContacts(), numContacts);
	EXPECT_EQ(restored->GetContact(0).entityNum, ENTITYNUM_WORLD);
	EXPECT_TRUE(restored->GetContact(0).normal.Compare(kaVec3(0, 0, 1), 1e-4f));
	// the saved spawn id still names the entity in slot 41
	restored->ActivateContactEntities();
	EXPECT_EQ(toucher.activations, 1);

	// the counts, found from the end: after the base the owner's slot and
	// name; before them the contact entities' count and ids, and before
	// those the contacts (56 bytes and the material's name each)
	const size_t ownerRecord = 4 + 4 + strlen("entity40");
	const size_t entityCountAt = bytes.size() - ownerRecord - 4 - 4;
	const size_t contactBytes = 56 + strlen(base.GetContact(0).material->GetName());
	const size_t contactCountAt = entityCountAt - size_t(numContacts) * contactBytes - 4;
	struct Case {
		size_t at;
		int value;
		const char *reader;  // the reader the error names
	} cases[] = {
		{entityCountAt, -1, "kaPhysics_Base::Restore"},
		{entityCountAt, 1 << 24, "kaPhysics_Base::Restore"},
		{contactCountAt, -3, "kaPhysics_Base::Restore"},
		{contactCountAt, 1 << 20, "kaPhysics_Base::Restore"},
	};
	for (const Case &c : cases) {
		std::string damaged = bytes;
		memcpy(&damaged[c.at], &c.value, 4);
		EXPECT_EQ(GameFailure([&] { Restore(damaged, [](kaRestoreGame &f) {
			kaClass *o;
			f.ReadObject(o);
		}); }), tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, c.reader));
	}
}
