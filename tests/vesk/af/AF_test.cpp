// The articulated-figure driver on the box figure: building the figure from
// its declaration (and again, reusing what it built), the refusals, the
// declaration's constraint kinds, following the animation, posing the model
// from the bodies, bind constraints and the body poses as keys.
#include "AFFixture.h"

#include <cmath>

#include "framework/decl/DeclAF.h"
#include "vesk/Game_local.h"

namespace {

// Builds a kaAF on a spawned entity and checks the bodies, constraints and joints that result,
// mostly through its kaPhysics_AF. Declarations a test writes itself go in with Add before Start,
// then comes an entity, then Load, which hands the figure the entity's animator first. The fixture
// owns the one current figure, so raw pointers taken from it last only until the next Load or
// TearDown. Many expected positions rest on figure_test's layout: joints at heights 32, 48 and 64
// for hips, chest and head, with their bodies at 32, 56 and 65.
class AFDriver : public AFTest {
protected:
	// the figure goes first (an entity it moves takes its own physics back),
	// then the entities, before the clip world closes
	void TearDown() override {
		for (auto &ent : entities) {
			// The figure is null if a test stopped before Load. Comparing the physics pointers
			// picks out just the entities the figure is driving, as after af->Start().
			if (af && ent->GetPhysics() == af->GetPhysics()) {
				ent->SetPhysics(nullptr);
			}
		}
		af.reset();
		AFTest::TearDown();
	}
	// Makes a new kaAF on every call, which destroys the one before it, so this helper cannot test
	// a reload. A test that wants one calls af->Load on the figure it already has.
	kaAF *Load(kaAnimatedEntity *ent, const char *file = "figure_test") {
		af = std::make_unique<kaAF>();
		af->SetAnimator(ent->GetAnimator());
		loaded = af->Load(ent, file);
		return af.get();
	}
	std::unique_ptr<kaAF> af;
	// The result of the last Load that returned. A Load that ends in a game error leaves this as
	// it was, while af already holds the new figure.
	bool loaded = false;
};

TEST_F(AFDriver, LoadBuildsTheBodiesOnTheJointsAndAReloadKeepsTheirObjects) {
	Start();
	kaAnimatedEntity *ent = Figure();
	Load(ent);
	ASSERT_TRUE(loaded);
	kaPhysics_AF *phys = af->GetPhysics();
	ASSERT_EQ(phys->GetNumBodies(), 3);
	ASSERT_EQ(phys->GetNumConstraints(), 2);
	EXPECT_STREQ(phys->GetBody(0)->GetName().c_str(), "hips");  // the base is body 0
	ExpectNear(phys->GetBody("hips")->GetWorldOrigin(), kaVec3(0, 0, 32));
	ExpectNear(phys->GetBody("chest")->GetWorldOrigin(), kaVec3(0, 0, 56));
	ExpectNear(phys->GetBody("head")->GetWorldOrigin(), kaVec3(0, 0, 65));
	phys->BuildTrees();
	EXPECT_NEAR(phys->GetMass(), 60.0f, 1e-3f);  // the declared total
	EXPECT_EQ(phys->GetConstraint("waist")->GetType(), CONSTRAINT_BALLANDSOCKETJOINT);
	EXPECT_NE(static_cast<kaAFConstraint_BallAndSocketJoint *>(phys->GetConstraint("waist"))->GetConeLimit(),
		nullptr);
	// the base drives the first child of the origin joint; the head both ways
	ASSERT_EQ(af->GetJointMods().Num(), 3);
	EXPECT_EQ(af->GetJointMods()[0].jointHandle, ent->GetAnimator()->GetJointHandle("hips"));
	EXPECT_EQ(af->GetJointMods()[0].jointMod, AFJM_AXIS);
	EXPECT_EQ(af->GetJointMods()[2].jointMod, AFJM_BOTH);
	// The chest body at 56 less its joint at 48 leaves 8 along the joint's z axis.
	ExpectNear(af->GetJointMods()[1].bodyOriginInJoint, kaVec3(0, 0, 8));

	// Taken before the reload so that the addresses can be compared after it. Equal counts alone
	// would also pass if the objects had been deleted and built anew.
	kaAFBody *hips = phys->GetBody("hips");
	kaAFConstraint *neck = phys->GetConstraint("neck");
	// Loads into the same kaAF rather than through the fixture's helper, and shows that the file
	// name may carry its .af extension.
	ASSERT_TRUE(af->Load(ent, "figure_test.af"));
	EXPECT_EQ(phys->GetNumBodies(), 3);
	EXPECT_EQ(phys->GetNumConstraints(), 2);
	EXPECT_EQ(phys->GetBody("hips"), hips);
	EXPECT_EQ(phys->GetConstraint("neck"), neck);
	EXPECT_EQ(af->GetJointMods().Num(), 3);
	EXPECT_FALSE(Printed("is not contained by a body"));
}

TEST_F(AFDriver, AFigureThatCannotBeBuiltIsRefusedWithItsReason) {
	// The second figure does hold the origin joint, through body a, so it gets past the check that
	// stops the first one and fails on the joint of body b instead.
	Add("af/bad.af",
		"articulatedFigure no_origin { body \"a\" { joint \"hips\" model box( ( -1, -1, -1 ), ( 1, 1, 1 ) ) } }\n"
		"articulatedFigure unknown_joint {\n"
		"  body \"a\" { joint \"origin\" model box( ( -1, -1, -1 ), ( 1, 1, 1 ) ) containedJoints \"*origin\" }\n"
		"  body \"b\" { joint \"knee\" model box( ( -1, -1, -1 ), ( 1, 1, 1 ) ) } }\n");
	Start();
	struct Case {
		const char *model, *file, *message;
	};
	const Case cases[] = {
		{"figure_test", "no_origin", "has no body which modifies the origin joint."},
		{"figure_nopose", "figure_test", "has no modified animation 'af_pose'"},
	};
	for (const Case &c : cases) {
		Load(Figure(c.model), c.file);
		EXPECT_FALSE(loaded) << c.file;
		EXPECT_TRUE(Printed(c.message)) << c.message;
		EXPECT_FALSE(af->IsLoaded());
	}

	// Bypasses the fixture's Load because that sets the animator before loading.
	kaAF noAnimator;
	EXPECT_FALSE(noAnimator.Load(Figure(), "figure_test"));
	EXPECT_TRUE(Printed("Couldn't load af 'figure_test' for entity"));
	EXPECT_TRUE(Printed("NULL animator"));

	kaAnimatedEntity *ent = Figure();
	// An unknown joint raises a game error instead of making Load return false like the cases
	// above, so it has to be caught here.
	EXPECT_EQ(tavro_test::Caught([&] { Load(ent, "unknown_joint"); }),
		tavro_test::Failure(ERR_GAME, CAUSE_NOT_FOUND, "'knee'"));
}

TEST_F(AFDriver, TheDeclarationsConstraintKindsBecomeTheFiguresKinds) {
	// The two enumerations number their kinds differently, so a plain cast will not do: a declared
	// spring is 6, which in the figure is a slider. The last entry, 7, lies past the declared
	// kinds and must come out invalid too.
	const std::pair<int, constraintType_t> kinds[] = {
		{DECLAF_CONSTRAINT_FIXED, CONSTRAINT_FIXED},
		{DECLAF_CONSTRAINT_BALLANDSOCKETJOINT, CONSTRAINT_BALLANDSOCKETJOINT},
		{DECLAF_CONSTRAINT_UNIVERSALJOINT, CONSTRAINT_UNIVERSALJOINT},
		{DECLAF_CONSTRAINT_HINGE, CONSTRAINT_HINGE},
		{DECLAF_CONSTRAINT_SLIDER, CONSTRAINT_SLIDER},  // 5 in the declaration, 6 in the figure
		{DECLAF_CONSTRAINT_SPRING, CONSTRAINT_SPRING},  // 6 against 10
		{DECLAF_CONSTRAINT_INVALID, CONSTRAINT_INVALID},
		{7, CONSTRAINT_INVALID},
	};
	for (const auto &k : kinds) {
		EXPECT_EQ(kaAF::ConstraintType(k.first), k.second) << k.first;
	}

	// One constraint of every kind except the ball and socket joint, which figure_test's waist
	// covers.
	Add("af/kinds.af",
		"articulatedFigure kinds {\n"
		"  body \"a\" { joint \"origin\" model box( ( -4, -4, -4 ), ( 4, 4, 4 ) ) origin joint( \"hips\" )\n"
		"    containedJoints \"*origin\" }\n"
		"  body \"b\" { joint \"chest\" model box( ( -4, -4, -4 ), ( 4, 4, 4 ) ) origin joint( \"chest\" ) }\n"
		"  fixed \"f\" { body1 \"b\" body2 \"a\" }\n"
		"  universalJoint \"u\" { body1 \"b\" body2 \"a\" anchor ( 0, 0, 40 ) shafts ( 0, 0, 1 ), ( 0, 0, -1 )\n"
		"    pyramidlimit ( 0, 0, 1 ), 10, 20, 0, ( 1, 0, 0 ) }\n"
		"  hinge \"h\" { body1 \"b\" body2 \"a\" anchor ( 0, 0, 40 ) axis ( 0, 1, 0 ) limit 0, 90, 0 }\n"
		"  slider \"s\" { body1 \"b\" body2 \"a\" axis ( 0, 0, 1 ) }\n"
		"  spring \"sp\" { body1 \"b\" body2 \"world\" anchor1 ( 0, 0, 48 ) anchor2 ( 0, 0, 100 )\n"
		"    stretch 1 compress 1 damping 0 restLength 52 minLength 0 maxLength 60 }\n"
		"}\n");
	Start();
	Load(Figure(), "kinds");
	ASSERT_TRUE(loaded);
	kaPhysics_AF *phys = af->GetPhysics();
	const std::pair<const char *, constraintType_t> built[] = {
		{"f", CONSTRAINT_FIXED}, {"u", CONSTRAINT_UNIVERSALJOINT}, {"h", CONSTRAINT_HINGE},
		{"s", CONSTRAINT_SLIDER}, {"sp", CONSTRAINT_SPRING},
	};
	for (const auto &b : built) {
		ASSERT_TRUE(phys->GetConstraint(b.first)) << b.first;
		EXPECT_EQ(phys->GetConstraint(b.first)->GetType(), b.second) << b.first;
	}
	EXPECT_EQ(phys->GetConstraint("sp")->GetBody2(), nullptr);  // "world" names no body
	// The universal joint's pyramidlimit is kept as a pyramid limit, while the hinge's limit of 0,
	// 90, 0 becomes a cone limit.
	EXPECT_NE(static_cast<kaAFConstraint_UniversalJoint *>(phys->GetConstraint("u"))->GetPyramidLimit(), nullptr);
	EXPECT_NE(static_cast<kaAFConstraint_Hinge *>(phys->GetConstraint("h"))->GetConeLimit(), nullptr);
}

TEST_F(AFDriver, BonesLieAlongTheirJointsAndBadPartsAreLeftOut) {
	Add("af/bones.af",
		"articulatedFigure bones {\n"
		"  body \"a\" { joint \"origin\" model box( ( -4, -4, -4 ), ( 4, 4, 4 ) ) origin joint( \"hips\" )\n"
		"    containedJoints \"*origin\" }\n"
		"  body \"b\" { joint \"chest\" model bone( joint( \"hips\" ), joint( \"chest\" ), 4 )\n"
		"    origin bonecenter( \"hips\", \"chest\" ) }\n"
		"  body \"c\" { joint \"head\" model bone( joint( \"head\" ), joint( \"head\" ), 4 ) origin joint( \"head\" ) }\n"
		"  ballAndSocketJoint \"lost\" { body1 \"knee\" body2 \"a\" anchor ( 0, 0, 0 ) }\n"
		"}\n");
	Start();
	Load(Figure(), "bones");
	ASSERT_TRUE(loaded);
	kaPhysics_AF *phys = af->GetPhysics();
	const kaMat3 &bone = phys->GetBody("b")->GetWorldAxis();
	ExpectNear(bone[2], kaVec3(0, 0, 1));  // from the hips up to the chest
	// Halfway between the hips joint at 32 and the chest joint at 48: (32 + 48) / 2 = 40.
	ExpectNear(phys->GetBody("b")->GetWorldOrigin(), kaVec3(0, 0, 40), 0.5f);
	// a bone whose ends coincide keeps an orthonormal frame
	const kaMat3 &flat = phys->GetBody("c")->GetWorldAxis();
	// A bone from the head to the head has a direction of length zero, and dividing by that length
	// would give NaN in the axis. Finite rows of length 1 show that the case is handled.
	for (int r = 0; r < 3; r++) {
		EXPECT_TRUE(std::isfinite(flat[r].x) && std::isfinite(flat[r].y) && std::isfinite(flat[r].z)) << r;
		EXPECT_NEAR(flat[r].Length(), 1.0f, 1e-4f) << r;
	}
	EXPECT_TRUE(std::isfinite(phys->GetBody("c")->GetWorldOrigin().z));
	// a constraint whose first body the figure lacks is left out
	EXPECT_EQ(phys->GetNumConstraints(), 0);
	EXPECT_TRUE(Printed("constraint 'lost' has no body 'knee'"));
}

TEST_F(AFDriver, ClipModelIdsNameBodiesOrTheBodiesHoldingJoints) {
	Start();
	kaAnimatedEntity *ent = Figure();
	Load(ent);
	ASSERT_TRUE(loaded);
	const int chest = af->GetPhysics()->GetBodyId("chest");
	// An id of zero or more is a body number and comes back as it is. A negative id is the
	// complement of a joint handle: ~0 is -1 and means joint 0, ~100 is -101 and means joint 100.
	EXPECT_EQ(af->BodyForClipModelId(3), 3);
	EXPECT_EQ(af->BodyForClipModelId(~0), 0);  // the origin joint is the base's
	EXPECT_EQ(af->BodyForClipModelId(~ent->GetAnimator()->GetJointHandle("chest")), chest);
	EXPECT_EQ(af->BodyForClipModelId(~100), 0);  // beyond the joints
}

TEST_F(AFDriver, IdleBodiesFollowTheAnimationAndTakeItsVelocity) {
	Start();
	kaAnimatedEntity *ent = Figure("figure_test", "100 0 0");
	Load(ent);
	ASSERT_TRUE(loaded);
	ent->GetAnimator()->CycleAnim(ANIMCHANNEL_ALL, ent->GetAnimator()->GetAnim("walk"), 0, 0);
	kaAFBody *hips = af->GetPhysics()->GetBody("hips");
	kaAFBody *chest = af->GetPhysics()->GetBody("chest");

	// Gives the bodies their pose at time 0, the starting point from which ChangePose then works
	// out velocities.
	af->SetupPose(ent, 0);
	ExpectNear(hips->GetWorldOrigin(), kaVec3(100, 0, 32));
	ExpectNear(chest->GetWorldOrigin(), kaVec3(100, 0, 56));
	// a third of the walk: the origin went 32 / 3 forward and the chest bent
	// 40 / 3 degrees about y, carrying its body with it
	const int third = 1000 * 8 / 24 / 3;
	af->ChangePose(ent, third);
	kaVec3 chestJoint;
	kaMat3 chestAxis;
	ASSERT_TRUE(ent->GetAnimator()->GetJointTransform(ent->GetAnimator()->GetJointHandle("chest"), third,
		chestJoint, chestAxis));
	// The body sits 8 units along the joint's own z axis, so the offset is turned by the bent
	// joint's axis before the joint's position and the entity's origin are added.
	ExpectNear(chest->GetWorldOrigin(), kaVec3(100, 0, 0) + chestJoint + kaVec3(0, 0, 8) * chestAxis);
	// The integer divisions make third 8000 / 24 = 333, then 111 milliseconds. Moving about 32 / 3
	// = 10.7 units in 0.111 seconds is roughly 96 units a second.
	ExpectNear(hips->GetLinearVelocity(), (hips->GetWorldOrigin() - kaVec3(100, 0, 32)) / (0.001f * third), 0.05f);
	EXPECT_GT(hips->GetLinearVelocity().x, 1.0f);

	// the same time again changes nothing
	const kaVec3 before = hips->GetLinearVelocity();
	// Moving the body away makes a second update visible: if the pose were applied again, the hips
	// would leave the origin. With no time elapsed there is also no velocity to derive.
	hips->SetWorldOrigin(kaVec3(0, 0, 0));
	af->ChangePose(ent, third);
	ExpectNear(hips->GetWorldOrigin(), vec3_origin);
	ExpectNear(hips->GetLinearVelocity(), before);
}

TEST_F(AFDriver, AnActiveFigurePosesTheModelOnceForEachRest) {
	Start();
	kaAnimatedEntity *ent = Figure();
	Load(ent);
	ASSERT_TRUE(loaded);
	EXPECT_FALSE(af->UpdateAnimation());  // not active
	af->Start();
	EXPECT_TRUE(af->IsActive());
	EXPECT_EQ(ent->GetPhysics(), af->GetPhysics());

	// the head body moved 10 units along y: the head joint, which its body
	// drives in position too, follows
	kaAFBody *head = af->GetPhysics()->GetBody("head");
	head->SetWorldOrigin(head->GetWorldOrigin() + kaVec3(0, 10, 0));
	gameLocal.time = 100;
	af->GetPhysics()->PutToRest();
	EXPECT_TRUE(af->UpdateAnimation());
	EXPECT_FALSE(af->UpdateAnimation());
	kaVec3 origin;
	kaMat3 axis;
	ASSERT_TRUE(ent->GetAnimator()->GetJointTransform(ent->GetAnimator()->GetJointHandle("head"), 200, origin, axis));
	// The head joint lies one unit below its body, at 64, so it keeps that height and takes over
	// the 10 units along y.
	ExpectNear(origin, kaVec3(0, 10, 64));

	af->GetPhysics()->Activate();
	EXPECT_TRUE(af->UpdateAnimation());
	gameLocal.time = 300;
	af->GetPhysics()->PutToRest();
	EXPECT_TRUE(af->UpdateAnimation());  // a new rest
	EXPECT_FALSE(af->UpdateAnimation());

	kaVec3 visualOrigin;
	kaMat3 visualAxis;
	af->GetPhysicsToVisualTransform(visualOrigin, visualAxis);
	// The base body stands at height 32 while the model's origin is on the floor, so the visual
	// offset takes those 32 units off again.
	ExpectNear(visualOrigin, kaVec3(0, 0, -32));
	af->Stop();
	EXPECT_FALSE(af->IsActive());
}

TEST_F(AFDriver, BindConstraintsTieNamedBodiesToTheWorld) {
	Start();
	kaDict args;
	args.Set("model", "figure_test");
	// The key holds the constraint's name after the prefix, and the value its type, the body and,
	// for a universal joint, the joint to anchor at. The last two entries name a missing body and
	// a type that is not supported here; both only print a warning.
	args.Set("bindConstraint hold", "universal chest head");
	args.Set("bindConstraint weld", "fixed hips");
	args.Set("bindConstraint lost", "fixed knee");
	args.Set("bindConstraint odd", "hinge hips head");
	kaAnimatedEntity *ent = Spawn<kaAnimatedEntity>(args);
	Load(ent);
	ASSERT_TRUE(loaded);
	af->AddBindConstraints();
	EXPECT_TRUE(af->HasBindConstraints());
	kaPhysics_AF *phys = af->GetPhysics();
	// The cast gives null both for a missing constraint and for one of another kind, so the one
	// assertion below covers both.
	auto *hold = dynamic_cast<kaAFConstraint_UniversalJoint *>(phys->GetConstraint("hold"));
	ASSERT_TRUE(hold);
	EXPECT_EQ(hold->GetBody1(), phys->GetBody("chest"));
	EXPECT_EQ(hold->GetBody2(), nullptr);
	// The anchor is the head joint at 64, not the origin of the chest body that is tied there.
	ExpectNear(hold->GetAnchor(), kaVec3(0, 0, 64));
	ASSERT_TRUE(phys->GetConstraint("weld"));
	EXPECT_EQ(phys->GetConstraint("weld")->GetType(), CONSTRAINT_FIXED);
	EXPECT_TRUE(Printed("body 'knee' not found on entity"));
	EXPECT_TRUE(Printed("unknown constraint type 'hinge'"));

	af->SetConstraintPosition("hold", kaVec3(5, 5, 5));
	ExpectNear(hold->GetAnchor(), kaVec3(5, 5, 5));
	// The waist exists but joins two of the figure's own bodies, so it is refused with a different
	// message from a name that is not found.
	af->SetConstraintPosition("waist", kaVec3(5, 5, 5));
	EXPECT_TRUE(Printed("constraint 'waist' does not bind to another entity"));
	af->SetConstraintPosition("nothing", kaVec3(5, 5, 5));
	EXPECT_TRUE(Printed("can't find a constraint with the name 'nothing'"));

	af->RemoveBindConstraints();
	EXPECT_FALSE(af->HasBindConstraints());
	EXPECT_EQ(phys->GetConstraint("hold"), nullptr);
	EXPECT_EQ(phys->GetConstraint("weld"), nullptr);
	// The waist and the neck, which come from the declaration, must survive the removal.
	EXPECT_EQ(phys->GetNumConstraints(), 2);
}

TEST_F(AFDriver, BodyPosesGoToKeysAndComeBack) {
	Start();
	kaAnimatedEntity *ent = Figure();
	Load(ent);
	ASSERT_TRUE(loaded);
	kaAFBody *head = af->GetPhysics()->GetBody("head");
	head->SetWorldOrigin(kaVec3(1.25f, -2.5f, 70.125f));
	head->SetWorldAxis(kaAngles(10, 20, 30).ToMat3());
	kaDict state;
	af->SaveState(state);
	// Finding the text at position 0 means the value starts with it. These coordinates are exact
	// in binary and print in full, so they can be compared as text; the angles after them are
	// checked with a tolerance once loaded.
	EXPECT_EQ(std::string(state.GetString("body head")).rfind("1.25 -2.5 70.125 ", 0), 0u) << state.GetString("body head");

	// Clears the pose so that only LoadState can bring it back.
	head->SetWorldOrigin(vec3_origin);
	head->SetWorldAxis(mat3_identity);
	// A key for a body the figure lacks must print a warning and not keep the head from being
	// restored.
	state.Set("body knee", "0 0 0 0 0 0");
	af->LoadState(state);
	ExpectNear(head->GetWorldOrigin(), kaVec3(1.25f, -2.5f, 70.125f), 1e-5f);
	const kaAngles angles = head->GetWorldAxis().ToAngles();
	EXPECT_NEAR(angles.pitch, 10.0f, 1e-3f);
	EXPECT_NEAR(angles.yaw, 20.0f, 1e-3f);
	EXPECT_NEAR(angles.roll, 30.0f, 1e-3f);
	EXPECT_TRUE(Printed("Unknown body part knee in articulated figure figure_test"));
}

}  // namespace
