// Model definitions: meshes, channels, anims and their numbers through
// "inherit" and "remove", the statements refused with their file and line
// (the definition then made default), inheritance cycles, anims by name and
// the default pose as joint matrices.
#include "AnimFixture.h"

namespace {

using anim_test::AnimTest;

// The box figure with a second arm under the chest and its anims.
const char *FIGURE = "figure box\n"
					 "joint origin ( 0 0 0 )\n"
					 "joint hips parent origin ( 0 0 32 )\n"
					 "joint chest parent hips ( 0 0 48 )\n"
					 "joint head parent chest ( 0 0 64 )\n"
					 "joint flash parent chest ( 16 0 52 )\n"
					 "joint arm parent chest ( 0 10 52 )\n"
					 "joint hand parent arm ( 0 20 52 )\n"
					 "box chest ( -10 -6 40 ) ( 10 6 60 )\n"
					 "anim idle frames 2 rate 24\n"
					 "anim walk frames 9 rate 24\n"
					 "anim run frames 9 rate 24\n"
					 "anim short frames 5 rate 24\n";

// Joints number in the order the figure lists them: origin 0, hips 1, chest 2, head 3, flash 4,
// arm 5, hand 6. The channel checks below are written in these numbers.
class ModelDefTest : public AnimTest {
protected:
	void SetUp() override {
		AnimTest::SetUp();
		AddFigure("box", anim_test::Figure(FIGURE));
	}
	// Parses the body as the definition "m" (beside the other definitions given).
	const kaDeclModelDef *Parse(const std::string &body, const std::string &others = "") {
		Add("def/test.def", others + "\nmodel m {\n" + body + "\n}\n");
		Boot();
		return ModelDef("m");
	}
	static std::vector<std::string> Names(const kaDeclModelDef *def) {
		std::vector<std::string> names;
		// Number 0 is never an anim but is counted by NumAnims, so four anims give a count of 5
		// and the last valid number is one less than the count.
		for (int i = 1; i < def->NumAnims(); i++) {
			names.push_back(def->GetAnim(i)->FullName());
		}
		return names;
	}
	static std::vector<int> Channel(const kaDeclModelDef *def, int channel) {
		return std::vector<int>(def->GetChannelJoints(channel),
			def->GetChannelJoints(channel) + def->NumJointsOnChannel(channel));
	}
};

const char *MESH = "mesh models/box.md5mesh\n";

TEST_F(ModelDefTest, ChannelsTakeJointsWithTheirDescendantsAndKeepEachJointOnOne) {
	// The list is worked from left to right. *chest takes 2 to 6, then - * arm drops 5 and 6,
	// leaving 2, 3 and 4. The spaces between the signs and the name do not matter.
	const kaDeclModelDef *def = Parse(std::string(MESH) +
		"channel torso ( *chest - * arm )\n"    // the chest and all below but the arm's branch
		"channel legs ( *origin -*chest )\n"
		"channel head ( head hand )\n"          // head is taken: a warning, the hand alone
		"offset ( 1 2 3 )\n");
	ASSERT_TRUE(def);
	EXPECT_EQ(def->GetState(), DS_PARSED) << Warnings();
	EXPECT_EQ(def->NumJoints(), 7);
	EXPECT_EQ(Channel(def, ANIMCHANNEL_ALL), std::vector<int>({0, 1, 2, 3, 4, 5, 6}));
	EXPECT_EQ(Channel(def, ANIMCHANNEL_TORSO), std::vector<int>({2, 3, 4}));
	EXPECT_EQ(Channel(def, ANIMCHANNEL_LEGS), std::vector<int>({0, 1}));
	EXPECT_EQ(Channel(def, ANIMCHANNEL_HEAD), std::vector<int>({6}));
	EXPECT_EQ(def->GetJoint(3)->channel, ANIMCHANNEL_TORSO);
	// The arm was dropped from the torso and no other channel took it, so it stays on the channel
	// of all joints.
	EXPECT_EQ(def->GetJoint(5)->channel, ANIMCHANNEL_ALL);
	EXPECT_EQ(Warned("file def/test.def, line 6: Joint 'head' assigned to multiple channels"), 1) << Warnings();
	EXPECT_EQ(def->GetVisualOffset(), kaVec3(1, 2, 3));
	EXPECT_EQ(def->JointParents()[6], 5);
	EXPECT_EQ(def->FindJoint("CHEST")->num, 2);

	kaList<jointHandle_t> list;
	// hand adds 6, the unknown name is warned about and skipped, -hand takes 6 away, and *arm adds
	// 5 and 6: two joints. Tabs and runs of spaces both separate names.
	def->GetJointList("hand\tnothing  -hand *arm", list);
	EXPECT_EQ(list.Num(), 2);
	EXPECT_EQ(Warned("Unknown joint 'nothing' in 'hand\tnothing  -hand *arm' for model 'm'"), 1) << Warnings();
	EXPECT_EQ(GameError([&] { def->GetChannelJoints(5); }),
		"kaDeclModelDef::GetChannelJoints : channel out of range");
	// Seven joints make 6 the last handle, so 7 is the first that must raise the error.
	EXPECT_EQ(GameError([&] { def->GetJoint(7); }), "kaDeclModelDef::GetJoint : joint handle out of range");
}

TEST_F(ModelDefTest, AnimsNumberInOrderAndPickAVariantAtRandom) {
	const kaDeclModelDef *def = Parse(std::string(MESH) +
		"anim idle models/box_idle.md5anim\n"
		"anim walk1 models/box_walk.md5anim\n"
		"anim walk2 models/box_run.md5anim\n"
		"anim ab1 models/box_walk.md5anim, models/box_run.md5anim, models/box_walk.md5anim {\n"
		"  random_cycle_start\n  anim_turn\n}\n");
	ASSERT_TRUE(def);
	ASSERT_EQ(Names(def), std::vector<std::string>({"idle", "walk1", "walk2", "ab1"})) << Warnings();
	EXPECT_EQ(def->NumAnims(), 5);
	// Name drops the digits at the end while FullName keeps them. The variants of an anim are
	// found through this shared base name.
	EXPECT_STREQ(def->GetAnim(2)->Name(), "walk");
	// Several clips after one name make a single anim that holds them all. Here the walk clip
	// stands first and third, which with walk1 makes the three references checked at the end.
	EXPECT_EQ(def->GetAnim(4)->NumAnims(), 3);
	EXPECT_TRUE(def->GetAnim(4)->GetAnimFlags().random_cycle_start);
	EXPECT_TRUE(def->GetAnim(4)->GetAnimFlags().anim_turn);
	EXPECT_FALSE(def->GetAnim(4)->GetAnimFlags().ai_no_turn);
	EXPECT_FALSE(def->GetAnim(0));
	EXPECT_FALSE(def->GetAnim(5));

	// A full name finds exactly its anim and draws nothing at random. Zero means not found:
	// neither a variant number that is missing nor the name of a clip's file will do.
	EXPECT_EQ(def->GetAnim("walk2"), 3);
	EXPECT_EQ(def->GetAnim("walk3"), 0);
	EXPECT_EQ(def->GetAnim("run"), 0);
	EXPECT_TRUE(def->HasAnim("walk"));
	// the base name draws from the game's generator
	anims.random.SetSeed(1234);
	// A second generator with the same seed foretells the draws. The walks are anims 2 and 3,
	// hence 2 + Next(2), and the check holds only while each lookup takes exactly one number from
	// the generator.
	kaRandom expect(1234);
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(def->GetAnim("walk"), 2 + expect.Next(2)) << i;
	}
	// every clip holds one reference for each anim that plays it
	EXPECT_EQ(animationLib.GetAnim("models/box_walk.md5anim")->NumRefs(), 3);
}

TEST_F(ModelDefTest, InheritedAnimsAreReplacedInPlaceAndRemovedByName) {
	const std::string parent = std::string("model p {\n") + MESH +
		"channel torso ( *chest )\n"
		"anim idle models/box_idle.md5anim\n"
		"anim walk1 models/box_walk.md5anim\n"
		"anim walk2 models/box_walk.md5anim\n"
		"anim walk3 models/box_walk.md5anim\n"
		"anim run models/box_run.md5anim\n}\n";
	// The parent's anims are idle 1, walk1 to walk3 as 2 to 4, and run 5. The new run takes over
	// place 5, "remove walk" then drops all three variants by their base name, and run closes up
	// to 2 with jump added behind it.
	const kaDeclModelDef *def = Parse(
		"inherit p\n"
		"mesh models/box.md5mesh\n"   // the same skeleton: the channels stay
		"anim run models/box_walk.md5anim\n"
		"remove walk\n"
		"anim jump models/box_run.md5anim\n",
		parent);
	ASSERT_TRUE(def);
	EXPECT_EQ(Names(def), std::vector<std::string>({"idle", "run", "jump"})) << Warnings();
	// Shows that run is the child's version: its clip is the walk file, where the parent plays the
	// run file.
	EXPECT_STREQ(def->GetAnim(2)->MD5Anim(0)->Name(), "models/box_walk.md5anim");
	EXPECT_EQ(Channel(def, ANIMCHANNEL_TORSO), std::vector<int>({2, 3, 4, 5, 6}));
	EXPECT_EQ(Names(ModelDef("p")).size(), 5u);  // the parent keeps its own

	struct Case {
		const char *body;
		const char *message;
	};
	// Only an inherited anim may be replaced or removed. One the definition added itself can be
	// neither named twice nor removed, and removing an unknown name is refused too.
	const Case cases[] = {
		{"inherit p\nanim jump models/box_run.md5anim\nanim jump models/box_run.md5anim", "Duplicate anim 'jump'"},
		{"inherit p\nanim jump models/box_run.md5anim\nremove jump",
			"Anim 'jump' was not inherited.  Anim should be removed from the model def."},
		{"inherit p\nremove fly", "Couldn't find anim 'fly' to remove"},
	};
	for (const Case &c : cases) {
		// No test of booted is needed here, as the Parse at the top of the test has booted
		// already.
		declManager->Shutdown();
		ClearWarnings();
		def = Parse(c.body, parent);
		EXPECT_EQ(def->GetState(), DS_DEFAULTED) << c.body;
		EXPECT_EQ(Warned(c.message), 1) << c.body << "\n" << Warnings();
	}
}

TEST_F(ModelDefTest, BadStatementsAreReportedAndDefaultTheDefinition) {
	struct Case {
		const char *body;
		int line;  // of the statement, counted from the "model" line
		const char *message;
	};
	// Some cases sit right at a limit. Three clips to an anim are accepted in an earlier test and
	// the fourth is refused here; the walk has 9 frames and the short clip 5; x12 without its
	// digits is the x refused before it, and 12 without them is empty. The frame given as x reads
	// as 0, which is out of range because frames count from 1.
	const Case cases[] = {
		{"anim idle models/box_idle.md5anim", 1, "Must specify mesh before defining anims"},
		{"channel torso ( chest )", 1, "Must specify mesh before defining channels"},
		{"mesh models/box.lwo", 1, "Invalid model for MD5 mesh"},
		{"mesh models/gone.md5mesh", 1, "Model 'models/gone.md5mesh' defaulted"},
		{"offset ( 1 2 )", 2, "Expected vector following 'offset'"},  // the reader stops at the closing brace
		{"wobble", 1, "unknown token 'wobble'"},
		{"mesh models/box.md5mesh\nchannel arms ( chest )", 2, "Unknown channel 'arms'"},
		{"mesh models/box.md5mesh\nchannel torso chest )", 2, "Expected { after 'torso'\n"},
		{"mesh models/box.md5mesh\nanim x models/box_idle.md5anim", 2, "Invalid animation name 'x'"},
		{"mesh models/box.md5mesh\nanim x12 models/box_idle.md5anim", 2, "Invalid animation name 'x12'"},
		{"mesh models/box.md5mesh\nanim 12 models/box_idle.md5anim", 2, "Invalid animation name '12'"},
		{"mesh models/box.md5mesh\nanim idle models/none.md5anim", 2, "Couldn't load anim 'models/none.md5anim'"},
		{"mesh models/box.md5mesh\nanim idle models/box_walk.md5anim, models/box_short.md5anim", 2,
			"Anim 'models/box_short.md5anim' does not match length of anim 'models/box_walk.md5anim'"},
		{"mesh models/box.md5mesh\nanim idle models/box_walk.md5anim, models/box_run.md5anim, "
		 "models/box_walk.md5anim, models/box_run.md5anim",
			2, "Exceeded max synced anims (3)"},
		{"mesh models/box.md5mesh\nanim idle models/box_walk.md5anim {\nframe\n3 footstep\n}", 3,
			"Missing frame # after 'frame'"},
		{"mesh models/box.md5mesh\nanim idle models/box_walk.md5anim {\nframe -3 footstep\n}", 3,
			"Invalid frame # after 'frame'"},
		{"mesh models/box.md5mesh\nanim idle models/box_walk.md5anim {\nframe x footstep\n}", 3,
			"Frame 0 out of range"},
		{"mesh models/box.md5mesh\nanim idle models/box_walk.md5anim {\nwave\n}", 3, "Unknown command 'wave'"},
	};
	for (const Case &c : cases) {
		// The first case finds nothing booted; each later one must clear away the definition of
		// the case before it.
		if (booted) {
			declManager->Shutdown();
		}
		ClearWarnings();
		const kaDeclModelDef *def = Parse(c.body);
		ASSERT_TRUE(def) << c.body;
		EXPECT_EQ(def->GetState(), DS_DEFAULTED) << c.body;
		// Nothing read before the bad statement may survive. Even where the mesh line was good,
		// the default definition has no model, and its count of 1 is the unused number 0 alone.
		EXPECT_FALSE(def->ModelHandle()) << c.body;
		EXPECT_EQ(def->NumAnims(), 1) << c.body;
		const std::string where = "file def/test.def, line " + std::to_string(2 + c.line) + ": " + c.message;
		EXPECT_EQ(Warned(where), 1) << c.body << "\n" << Warnings();
		// a frame number that is no number is reported before its command
		EXPECT_EQ(Warned("expected integer value, found 'x'"), std::string(c.body).find("frame x") != std::string::npos)
			<< c.body;
	}
}

TEST_F(ModelDefTest, InheritingItselfOrInACycleInheritsNothing) {
	const kaDeclModelDef *def = Parse(std::string("inherit m\n") + MESH,
		std::string("model a {\ninherit b\n") + MESH + "anim idle models/box_idle.md5anim\n}\n"
		"model b {\ninherit a\n}\n"
		"model c {\ninherit missing\n}\n");
	ASSERT_TRUE(def);
	// The inheritance is dropped with a warning, but the definition goes on with its own
	// statements and does not become default.
	EXPECT_EQ(def->GetState(), DS_PARSED);
	EXPECT_EQ(Warned("model definition 'm' inherits from 'm', which is being parsed: nothing inherited"), 1)
		<< Warnings();

	// Definitions are parsed when first looked up, so a has to be asked for before b. Parsing a
	// starts b, and b then finds a unfinished; looked up the other way round, the warning would
	// name them in reverse.
	const kaDeclModelDef *a = ModelDef("a");
	EXPECT_EQ(a->NumAnims(), 2);  // b found a half parsed and took nothing
	EXPECT_EQ(Warned("model definition 'b' inherits from 'a', which is being parsed"), 1) << Warnings();
	// b is not parsed again once a is complete: it stays without anims, only the unused number 0
	// being counted.
	EXPECT_EQ(ModelDef("b")->NumAnims(), 1);
	EXPECT_EQ(ModelDef("c")->GetState(), DS_PARSED);
	EXPECT_EQ(Warned("Unknown model definition 'missing'"), 1);
}

TEST_F(ModelDefTest, ANewMeshKeepsOnlyTheChannelJointsItHas) {
	// The mesh is looked up while the definition is parsed, so it has to be registered before
	// Parse.
	models.Add("models/small.md5mesh", anim_test::Chain(3));
	// The inherit line has to come first: it brings the channels in, and the mesh line after it
	// then sorts out the joints the three-joint model lacks.
	const kaDeclModelDef *def = Parse("inherit p\nmesh models/small.md5mesh\n",
		std::string("model p {\n") + MESH + "channel torso ( head hand )\nchannel legs ( hips )\n}\n");
	ASSERT_TRUE(def);
	// Channel joints that are lost only cause warnings; unlike a bad statement, they do not make
	// the definition default.
	EXPECT_EQ(def->GetState(), DS_PARSED);
	// the parent's channels name joints 1, 3 and 6: the smaller mesh has joint 1 only
	EXPECT_EQ(Channel(def, ANIMCHANNEL_TORSO), std::vector<int>());
	EXPECT_EQ(Channel(def, ANIMCHANNEL_LEGS), std::vector<int>({1}));
	EXPECT_EQ(Warned("Joint 6 of channel 'torso' is not in model 'models/small.md5mesh'"), 1) << Warnings();
}

TEST_F(ModelDefTest, AClipOfAnotherSkeletonEndsTheLoad) {
	Add("models/small.md5anim", anim_test::AnimText().Text());
	Add("def/test.def", std::string("model m {\n") + MESH + "anim idle models/small.md5anim\n}\n");
	Boot();
	// The mismatch is a game error and not a warning with a default definition. Boot gets through
	// because the clip is only loaded when the lookup parses the definition, so the lookup is what
	// GameError must wrap.
	EXPECT_EQ(GameError([&] { ModelDef("m"); }),
		"Model 'models/box.md5mesh' has different # of joints than anim 'models/small.md5anim'");
}

TEST_F(ModelDefTest, TheDefaultPoseBecomesModelSpaceJointsAtTheOffset) {
	const kaDeclModelDef *def = Parse(std::string(MESH) + "offset ( 0 0 -8 )");
	ASSERT_TRUE(def);
	for (bool removeOrigin : {false, true}) {
		int num = 0;
		kaJointMat *joints = nullptr;
		kaBounds bounds;
		// SetupJoints allocates the array and hands it to the caller, so each round starts from a
		// null pointer and frees what it got.
		def->SetupJoints(&num, &joints, bounds, removeOrigin);
		ASSERT_EQ(num, 7);
		// the origin joint stands at the offset either way: the default pose holds it at 0
		EXPECT_EQ(joints[0].ToVec3(), kaVec3(0, 0, -8));
		// The hand stands at ( 0 20 52 ) in the figure, and the offset lowers it by 8 to 44. The
		// origin setting changes nothing here.
		EXPECT_EQ(joints[6].ToVec3(), kaVec3(0, 20, 44));
		// The bounds are those of the figure without the offset, or the height would run from -8
		// to 56. The low x and y come from the chest box, the high x from the flash, the high y
		// from the hand, and the heights from the origin and the head.
		EXPECT_TRUE(bounds.Compare(kaBounds(kaVec3(-10, -6, 0), kaVec3(16, 20, 64))));
		Mem_Free16(joints);
	}
}

}  // namespace
