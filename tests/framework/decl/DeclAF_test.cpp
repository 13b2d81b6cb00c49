/*
 * Checks how articulated figure text turns into settings, bodies and constraints, and how joint
 * names become positions. Text goes into an in-memory file, the manager reads the folder that
 * holds it, and a lookup by name parses the figure. Finish is a second stage: it takes a callback
 * that supplies joint positions and fills in the vectors that the text gave as joint names. Broken
 * figures are checked for both their warning and their fall back to the default state.
 */
#include "framework/decl/DeclAF.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "DeclFixture.h"
#include "kalib/geometry/TraceModel.h"

namespace {

using decl_test::DeclTest;

// The order of the items matters, since the tests pick bodies and constraints by index. "knee" is
// deliberately a joint that the model in the Finish test lacks, so the leg's contactMotorDirection
// is the vector that cannot be resolved there.
const char *const figure =
	"articulatedFigure af/test {\n"
	"  settings {\n"
	"    model \"player_test\" skin \"skins/test\" friction 0.1, 0.2, 0.3\n"
	"    suspendSpeed 1, 2, 3, 4 noMoveTime 5 noMoveTranslation 6 noMoveRotation 7\n"
	"    minMoveTime 8 maxMoveTime 9 totalMass 100 contents corpse, body clipMask solid selfCollision 0\n"
	"  }\n"
	"  body \"hips\" {\n"
	"    joint \"hips\" mod orientation model box( ( -8, -8, -4 ), ( 8, 8, 4 ) )\n"
	"    origin bonecenter( \"hips\", \"chest\" ) density 0.5 containedJoints \"*hips -*chest\"\n"
	"  }\n"
	"  body \"chest\" {\n"
	"    joint \"chest\" mod both model bone( joint( \"chest\" ), joint( \"head\" ), 4 )\n"
	"    origin joint( \"chest\" ) angles ( 0, 90, 0 ) friction 0.5, 0.6, 0.7\n"
	"    inertiaScale ( 2, 0, 0 ), ( 0, 2, 0 ), ( 0, 0, 2 ) frictionDirection ( 1, 0, 0 )\n"
	"  }\n"
	"  body \"leg\" {\n"
	"    joint \"knee\" mod position model cylinder( ( 0, 0, 0 ), ( 4, 4, 20 ), 8 )\n"
	"    origin ( 1, 2, 3 ) contactMotorDirection bonedir( \"hips\", \"knee\" )\n"
	"  }\n"
	"  ballAndSocketJoint \"waist\" {\n"
	"    body1 \"chest\" body2 \"hips\" anchor joint( \"chest\" )\n"
	"    conelimit bonedir( \"hips\", \"chest\" ), 60, ( 0, 0, 1 ) friction 0.9\n"
	"  }\n"
	"  universalJoint \"u\" { body1 \"leg\" body2 \"hips\" anchor ( 0, 0, 0 ) shafts ( 0, 0, 1 ), ( 0, 0, -1 )\n"
	"    pyramidlimit ( 0, 0, 1 ), 10, 20, 30, ( 1, 0, 0 ) }\n"
	"  hinge \"h\" { body1 \"leg\" body2 \"world\" anchor ( 0, 0, 0 ) axis ( 0, 1, 0 ) limit 0, 90, 0 }\n"
	"  slider \"s\" { body1 \"leg\" axis ( 0, 0, 1 ) }\n"
	"  spring \"sp\" { body1 \"leg\" body2 \"hips\" anchor1 ( 0, 0, 0 ) anchor2 ( 1, 1, 1 )\n"
	"    stretch 1 compress 2 damping 3 restLength 4 minLength 5 maxLength 6 }\n"
	"  fixed \"f\" { body1 \"leg\" body2 \"chest\" }\n"
	"}\n";

class DeclAFTest : public DeclTest {
protected:
	// The file has to be added before the folder is registered, because registering is what reads
	// it, and Init has to come before both manager calls can mean anything. Adding the same path
	// again replaces the text, which the loop over broken bodies relies on.
	void Boot(const std::string &text) {
		Add("af/a.af", text);
		declManager->Init();
		declManager->RegisterDeclFolder("af", ".af", DECL_AF);
	}
	// The cast gives null both for a missing declaration and for one of another class, so one
	// ASSERT_TRUE in the caller covers both. With makeDefault false a missing name is not created.
	const kaDeclAF *AF(const char *name, bool makeDefault = false) {
		return dynamic_cast<const kaDeclAF *>(declManager->FindType(DECL_AF, name, makeDefault));
	}
};

TEST_F(DeclAFTest, SettingsBodiesAndConstraintsInFileOrder) {
	Boot(figure);
	const kaDeclAF *af = AF("af/test");
	ASSERT_TRUE(af);
	// Checked before the fields, because a figure that failed to parse would hold default values
	// and bury the real cause under many mismatches. The collected warnings are printed to show
	// that cause.
	ASSERT_EQ(af->GetState(), DS_PARSED) << Warnings();
	EXPECT_STREQ(af->model, "player_test");
	EXPECT_STREQ(af->skin, "skins/test");
	EXPECT_FALSE(af->modified);
	EXPECT_EQ(af->defaultLinearFriction, 0.1f);
	EXPECT_EQ(af->defaultAngularFriction, 0.2f);
	EXPECT_EQ(af->defaultContactFriction, 0.3f);
	// The four numbers of suspendSpeed split into pairs: 1, 2 for velocity and 3, 4 for
	// acceleration.
	EXPECT_TRUE(af->suspendVelocity.Compare(kaVec2(1.0f, 2.0f)));
	EXPECT_TRUE(af->suspendAcceleration.Compare(kaVec2(3.0f, 4.0f)));
	EXPECT_EQ(af->noMoveTime, 5.0f);
	EXPECT_EQ(af->noMoveTranslation, 6.0f);
	EXPECT_EQ(af->noMoveRotation, 7.0f);
	EXPECT_EQ(af->minMoveTime, 8.0f);
	EXPECT_EQ(af->maxMoveTime, 9.0f);
	EXPECT_EQ(af->totalMass, 100.0f);
	// Names separated by commas are or'ed together: corpse and body give 0x400 | 0x100, which is
	// 0x500.
	EXPECT_EQ(af->contents, 0x400 | 0x100);
	EXPECT_EQ(af->clipMask, 0x1);
	EXPECT_FALSE(af->selfCollision);

	ASSERT_EQ(af->bodies.Num(), 3);
	const kaDeclAF_Body &hips = *af->bodies[0];
	EXPECT_STREQ(hips.name, "hips");
	EXPECT_EQ(hips.jointMod, DECLAF_JOINTMOD_AXIS);
	EXPECT_EQ(hips.modelType, TRMS_BOX);
	EXPECT_TRUE(hips.v2.ToVec3().Compare(kaVec3(8.0f, 8.0f, 4.0f)));
	EXPECT_EQ(hips.origin.type, kaAFVector::VEC_BONECENTER);
	EXPECT_EQ(hips.density, 0.5f);
	// A body without a friction keyword keeps -1 and does not take a copy of the figure's 0.1.
	// Contents behave differently, as the check below shows.
	EXPECT_EQ(hips.linearFriction, -1.0f);
	EXPECT_TRUE(hips.inertiaScale.Compare(mat3_identity));
	EXPECT_EQ(hips.contents, 0x400 | 0x100);  // the figure's
	EXPECT_STREQ(hips.containedJoints, "*hips -*chest");
	EXPECT_TRUE(hips.frictionDirection.ToVec3().Compare(kaVec3(0.0f, 0.0f, 0.0f)));

	const kaDeclAF_Body &chest = *af->bodies[1];
	EXPECT_EQ(chest.jointMod, DECLAF_JOINTMOD_BOTH);
	EXPECT_EQ(chest.modelType, TRMS_BONE);
	// The third argument of bone() is a width, so the two joints land in v1 and v2 and the 4 lands
	// here.
	EXPECT_EQ(chest.width, 4.0f);
	EXPECT_EQ(chest.v1.type, kaAFVector::VEC_JOINT);
	EXPECT_STREQ(chest.v2.joint1, "head");
	// The middle one of the three angles is the yaw: ( 0, 90, 0 ) turns the body by 90 about the
	// vertical.
	EXPECT_EQ(chest.angles.yaw, 90.0f);
	EXPECT_EQ(chest.contactFriction, 0.7f);
	EXPECT_EQ(chest.inertiaScale[1][1], 2.0f);

	const kaDeclAF_Body &leg = *af->bodies[2];
	EXPECT_EQ(leg.jointMod, DECLAF_JOINTMOD_ORIGIN);
	EXPECT_EQ(leg.modelType, TRMS_CYLINDER);
	EXPECT_EQ(leg.numSides, 8);

	ASSERT_EQ(af->constraints.Num(), 6);
	const kaDeclAF_Constraint &waist = *af->constraints[0];
	EXPECT_EQ(waist.type, DECLAF_CONSTRAINT_BALLANDSOCKETJOINT);
	EXPECT_STREQ(waist.body1, "chest");
	EXPECT_STREQ(waist.body2, "hips");
	EXPECT_EQ(waist.limit, kaDeclAF_Constraint::LIMIT_CONE);
	EXPECT_EQ(waist.limitAngles[0], 60.0f);
	EXPECT_EQ(waist.friction, 0.9f);
	const kaDeclAF_Constraint &u = *af->constraints[1];
	EXPECT_EQ(u.type, DECLAF_CONSTRAINT_UNIVERSALJOINT);
	EXPECT_EQ(u.limit, kaDeclAF_Constraint::LIMIT_PYRAMID);
	// The pyramid's axis comes first, then three angles, then a second vector. The last of 10, 20,
	// 30 is therefore at index 2.
	EXPECT_EQ(u.limitAngles[2], 30.0f);
	EXPECT_EQ(af->constraints[2]->type, DECLAF_CONSTRAINT_HINGE);
	EXPECT_EQ(af->constraints[3]->type, DECLAF_CONSTRAINT_SLIDER);
	EXPECT_EQ(af->constraints[3]->limit, kaDeclAF_Constraint::LIMIT_NONE);
	const kaDeclAF_Constraint &sp = *af->constraints[4];
	EXPECT_EQ(sp.type, DECLAF_CONSTRAINT_SPRING);
	EXPECT_EQ(sp.stretch, 1.0f);
	EXPECT_EQ(sp.maxLength, 6.0f);
	EXPECT_TRUE(sp.anchor2.ToVec3().Compare(kaVec3(1.0f, 1.0f, 1.0f)));
	EXPECT_EQ(af->constraints[5]->type, DECLAF_CONSTRAINT_FIXED);
	EXPECT_EQ(af->constraints[5]->friction, 0.5f);  // the figure's constraint friction
}

// The joints of a fake model: "hips" at the origin, "chest" 10 up, "head" 20 up.
bool FakeJoint(void *model, const kaJointMat *, const char *name, kaVec3 &origin, kaMat3 &axis) {
	// The opaque model pointer must be a pointer to exactly this map type, which is what the test
	// hands to Finish as its third argument. The frame parameter is unnamed and unread, so null
	// can be passed for it.
	const std::map<std::string, kaVec3> &joints = *static_cast<std::map<std::string, kaVec3> *>(model);
	auto it = joints.find(name);
	if (it == joints.end()) {
		// The outputs stay untouched on failure, so the caller must go by the return value.
		return false;
	}
	origin = it->second;
	axis = mat3_identity;
	return true;
}

TEST_F(DeclAFTest, FinishResolvesJointFormsAndWarnsAboutUnknownJoints) {
	Boot(figure);
	const kaDeclAF *af = AF("af/test");
	std::map<std::string, kaVec3> joints = {{"hips", kaVec3(0.0f, 0.0f, 0.0f)}, {"chest", kaVec3(0.0f, 0.0f, 10.0f)},
		{"head", kaVec3(0.0f, 0.0f, 20.0f)}};
	af->Finish(FakeJoint, nullptr, &joints);
	// bonecenter is the midpoint of its joints: hips at 0 and chest at 10 give a height of 5.
	EXPECT_TRUE(af->bodies[0]->origin.ToVec3().Compare(kaVec3(0.0f, 0.0f, 5.0f)));
	EXPECT_TRUE(af->bodies[1]->v2.ToVec3().Compare(kaVec3(0.0f, 0.0f, 20.0f)));
	// bonedir runs from the first joint to the second and is scaled to unit length: ( 0, 0, 10 )
	// becomes ( 0, 0, 1 ).
	EXPECT_TRUE(af->constraints[0]->limitAxis.ToVec3().Compare(kaVec3(0.0f, 0.0f, 1.0f)));
	EXPECT_TRUE(af->bodies[0]->v1.ToVec3().Compare(kaVec3(-8.0f, -8.0f, -4.0f)));  // coordinates stay
	// "knee" is no joint of the model
	EXPECT_EQ(Warned("invalid joint knee in bonedir() in 'af/test'"), 1) << Warnings();
	EXPECT_TRUE(af->bodies[2]->contactMotorDirection.ToVec3().Compare(kaVec3(0.0f, 0.0f, 0.0f)));

	// A second Finish works from the joint names again, not from the first result, so taking a
	// joint away has an effect. Warnings are not cleared in between, but chest was present the
	// first time and adds nothing to the counts.
	joints.erase("chest");
	af->Finish(FakeJoint, nullptr, &joints);
	EXPECT_EQ(Warned("invalid joint chest in joint() in 'af/test'"), 3) << Warnings();  // origin, v1, anchor
	EXPECT_EQ(Warned("invalid joint chest in bonecenter() in 'af/test'"), 1) << Warnings();
	// The earlier result ( 0, 0, 10 ) is overwritten by zero, not left standing.
	EXPECT_TRUE(af->bodies[1]->origin.ToVec3().Compare(kaVec3(0.0f, 0.0f, 0.0f)));
}

TEST_F(DeclAFTest, CustomModelsAndBrokenBodiesAreRefused) {
	struct Case {
		const char *item, *warning;
	};
	// Each item is well formed up to its one error and has balanced braces, so the warning comes
	// from parsing the figure and not from finding where it ends.
	const Case cases[] = {
		{"body \"b\" { joint \"j\" model custom( \"x\" ) }", "custom body models are not supported"},
		{"body \"b\" { joint \"j\" }", "body 'b' has no model"},
		{"body \"b\" { model box( ( 0, 0, 0 ), ( 1, 1, 1 ) ) }", "body 'b' has no joint"},
		{"body \"b\" { joint \"j\" model cone( ( 0, 0, 0 ), ( 1, 1, 1 ), 2 ) }", "a cone has 3 to 10 sides"},
		{"body \"b\" { joint \"j\" mod sideways }", "unknown joint mod 'sideways'"},
		{"body \"b\" { joint \"j\" origin elsewhere( \"x\" ) }", "expected a vector, found 'elsewhere'"},
		{"body \"b\" { joint \"j\" density 0 }", "body 'b' has a density of 0"},
		{"settings { contents lava }", "unknown contents 'lava'"},
		{"hinge \"h\" { shafts ( 0, 0, 1 ), ( 0, 0, 1 ) }", "unknown keyword 'shafts' in constraint 'h'"},
		{"rope \"r\" { }", "unknown keyword 'rope'"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.item);
		// Without this the warnings of earlier cases would stay in the list and blur the count of
		// exactly one.
		services.common.warnings.clear();
		Boot(std::string("\narticulatedFigure f { ") + c.item + " }\n");
		const kaDeclAF *af = AF("f");
		ASSERT_TRUE(af);
		EXPECT_EQ(af->GetState(), DS_DEFAULTED);
		// Bodies read before the error must be gone as well. In the density case the body already
		// has a name and a joint when it is refused.
		EXPECT_EQ(af->bodies.Num(), 0);
		EXPECT_EQ(Warned(std::string("file af/a.af, line 2: ") + c.warning), 1) << Warnings();
		// The next Boot calls Init again, so the manager has to be shut down first.
		declManager->Shutdown();
	}
	// a missing figure is the default one
	Boot("");
	// Passing true asks for a figure to be made under the missing name. Its values come from the
	// default definition, so a change to that definition must be matched here.
	const kaDeclAF *made = AF("af/none", true);
	ASSERT_TRUE(made);
	EXPECT_EQ(made->contents, 0x400);
	EXPECT_EQ(made->clipMask, 0x401);
}

}  // namespace
