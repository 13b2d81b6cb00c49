// The IK base: the two-bone solver and the bone frame on exact cases, and
// an entity without an animated model leaving the IK off with its warning.
// Walk IK on a two-legged box figure over floors of box brushes, with a
// step under one foot; reach IK on an arm before a wall.
#include <memory>

#include "vesk/entities/EntityFixture.h"
#include "vesk/entities/FigureEntity.h"
#include "kalib/services/File.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/actors/Actor.h"
#include "vesk/actors/IK.h"

namespace {

void ExpectNear(const kaVec3 &a, const kaVec3 &b) {
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(a[i], b[i], 1e-3f) << i;
	}
}

TEST(IKSolver, TwoBonesMeetTheirEndsOrGiveTheMidpoint) {
	kaLib::Init();
	struct Case {
		kaVec3 end, dir;
		bool reached;
		kaVec3 joint;
	};
	const Case cases[] = {
		{{5, 0, 0}, {0, 1, 0}, true, {1.8f, 2.4f, 0}},
		{{5, 0, 0}, {1, 1, 0}, true, {1.8f, 2.4f, 0}},  // only the part across the chain counts
		{{8, 0, 0}, {0, 1, 0}, false, {4, 0, 0}},        // too far apart
		{{0.5f, 0, 0}, {0, 1, 0}, false, {0.25f, 0, 0}},  // closer than 4 - 3
	};
	for (const Case &c : cases) {
		kaVec3 joint;
		EXPECT_EQ(kaIK::SolveTwoBones(vec3_origin, c.end, c.dir, 3.0f, 4.0f, joint), c.reached) << c.end.x;
		ExpectNear(joint, c.joint);
	}

	kaMat3 axis;
	EXPECT_NEAR(kaIK::GetBoneAxis(vec3_origin, kaVec3(0, 0, 2), kaVec3(1, 0, 0), axis), 2.0f, 1e-4f);
	ExpectNear(axis[0], kaVec3(0, 0, 1));
	ExpectNear(axis[1], kaVec3(1, 0, 0));
	ExpectNear(axis[2], kaVec3(0, -1, 0));
	kaLib::ShutDown();
}

class IKTest : public EntityTest {};

TEST_F(IKTest, AnEntityWithoutAnimatorLeavesTheIKOff) {
	Start();
	Recorder *ent = Make({{"name", "statue"}, {"origin", "1 2 3"}});
	kaIK ik;
	logged.clear();
	EXPECT_FALSE(ik.Init(ent, "ik_pose", vec3_origin));
	EXPECT_TRUE(Printed("kaIK::Init: IK for entity 'statue' at (1 2 3) has no model set.")) << logged;
	EXPECT_FALSE(ik.IsInitialized());
	EXPECT_FALSE(ik.Init(nullptr, "ik_pose", vec3_origin));
}

// Two legs, each bent a little forward at the knee, under a waist at 40.
const char *const walker =
	"joint origin ( 0 0 0 )\n"
	"joint waist parent origin ( 0 0 40 )\n"
	"joint hip1 parent waist ( 0 8 38 )\n"
	"joint knee1 parent hip1 ( 2 8 20 )\n"
	"joint ankle1 parent knee1 ( 0 8 4 )\n"
	"joint foot1 parent ankle1 ( 4 8 0 )\n"
	"joint hip2 parent waist ( 0 -8 38 )\n"
	"joint knee2 parent hip2 ( 2 -8 20 )\n"
	"joint ankle2 parent knee2 ( 0 -8 4 )\n"
	"joint foot2 parent ankle2 ( 4 -8 0 )\n"
	// an arm reaching forward, its elbow bending down towards elbowdir
	"joint shoulder parent waist ( 0 0 60 )\n"
	"joint elbow parent shoulder ( 12 0 55 )\n"
	"joint elbowdir parent elbow ( 12 0 40 )\n"
	"joint hand parent elbow ( 24 0 60 )\n"
	"box waist ( -8 -12 36 ) ( 8 12 44 )\n"
	"anim ik_pose frames 1 rate 24\n";

// An animated entity that keeps a walk IK in its save games, as actors do.
class IKWalker : public kaAnimatedEntity {
public:
	KA_GAME_CLASS(IKWalker);
	void Save(kaSaveGame *savefile) const { walk.Save(savefile); }
	void Restore(kaRestoreGame *savefile) { walk.Restore(savefile); }
	kaIK_Walk walk;
};

KA_GAME_CLASS_DEFINE(IKWalker, kaAnimatedEntity)
KA_GAME_CLASS_END

class FigureIKTest : public FigureEntityTest {
protected:
	void SetUp() override {
		FigureEntityTest::SetUp();
		Add("materials/ik.mtr", "textures/solid\n{\n}\n");
		AddFigure("walker", walker);
		Start();
	}
	void TearDown() override {
		RemoveWalker();
		FigureEntityTest::TearDown();
	}
	// The walker at the origin with the keys, on the ground physics, in
	// place of the one before.
	template <class T = kaAnimatedEntity>
	T *Walker(std::vector<std::pair<const char *, const char *>> keys) {
		RemoveWalker();
		kaDict args;
		args.Set("model", "walker");
		args.Set("name", "walker");
		for (const auto &kv : keys) {
			args.Set(kv.first, kv.second);
		}
		figure = static_cast<kaAnimatedEntity *>(gameLocal.SpawnEntityType(T::Type, &args));
		entities.emplace_back(figure);
		ground = std::make_unique<GroundPhysics>();
		ground->SetSelf(figure);
		figure->SetPhysics(ground.get());
		figure->UpdateModelTransform();
		return static_cast<T *>(figure);
	}
	// The walker gone, its physics out of its hands first.
	void RemoveWalker() {
		if (!figure) {
			return;
		}
		figure->SetPhysics(nullptr);
		ground.reset();
		for (auto it = entities.begin(); it != entities.end(); ++it) {
			if (it->get() == figure) {
				entities.erase(it);
				break;
			}
		}
		figure = nullptr;
	}
	static std::vector<std::pair<const char *, const char *>> Legs() {
		return {{"ik_numLegs", "2"}, {"ik_foot1", "foot1"}, {"ik_ankle1", "ankle1"}, {"ik_knee1", "knee1"},
			{"ik_hip1", "hip1"}, {"ik_foot2", "foot2"}, {"ik_ankle2", "ankle2"}, {"ik_knee2", "knee2"},
			{"ik_hip2", "hip2"}, {"ik_waist", "waist"}, {"ik_smoothing", "0"}, {"ik_waistSmoothing", "0"}};
	}
	kaAnimatedEntity *figure = nullptr;
	std::unique_ptr<GroundPhysics> ground;
};

void ExpectNearOn(const kaVec3 &a, const kaVec3 &b, const std::string &what) {
	for (int i = 0; i < 3; i++) {
		EXPECT_NEAR(a[i], b[i], 0.05f) << what << " " << i;
	}
}

TEST_F(FigureIKTest, FeetFindTheirFloorsAndTheWaistDropsWithTheLowestFoot) {
	struct Case {
		const char *what;
		float stepUnderLeg1;  // how much lower the floor under the first leg lies
		bool onGround;
		bool leg1Enabled;
		float waistDrop;
	};
	const Case cases[] = {
		{"flat floor", 0, true, true, 0},
		{"a step under one foot", 10, true, true, 10},
		{"jumping", 10, false, true, 0},
		{"the stepping leg disabled", 10, true, false, 0},
	};
	// traces stop this far short of a surface: the floors lie so much lower
	const float gap = 0.25f;
	for (const Case &c : cases) {
		LoadWorld({kaBounds(kaVec3(-64, 0, -26 - c.stepUnderLeg1), kaVec3(64, 64, -c.stepUnderLeg1 - gap)),
			kaBounds(kaVec3(-64, -64, -16), kaVec3(64, 0, -gap))});
		kaAnimatedEntity *ent = Walker(Legs());
		ground->onGround = c.onGround;
		kaIK_Walk ik;
		ASSERT_TRUE(ik.Init(ent, "ik_pose", vec3_origin)) << c.what;
		ASSERT_TRUE(ik.IsInitialized());
		if (!c.leg1Enabled) {
			ik.DisableLeg(0);
		}
		ik.Evaluate();
		EXPECT_FALSE(ik.IsApplied()) << "the first evaluation only records the heights";
		ik.Evaluate();
		ASSERT_TRUE(ik.IsApplied()) << c.what;

		const float leg1Drop = c.onGround && c.leg1Enabled ? c.stepUnderLeg1 : 0;
		EXPECT_NEAR(ik.WaistOffset().z, -c.waistDrop, 1e-3f) << c.what;
		ExpectNearOn(JointOrigin(ent, "waist"), kaVec3(0, 0, 40 - c.waistDrop), c.what);
		ExpectNearOn(JointOrigin(ent, "ankle1"), kaVec3(0, 8, 4 - leg1Drop), c.what);
		ExpectNearOn(JointOrigin(ent, "ankle2"), kaVec3(0, -8, 4), c.what);
		// the other leg bends more: its knee moves forward
		EXPECT_GE(JointOrigin(ent, "knee2").x, 2.0f - 1e-3f) << c.what;
		if (c.waistDrop > 0) {
			EXPECT_GT(JointOrigin(ent, "knee2").x, 2.5f) << c.what;
		}

		ik.ClearJointMods();
		EXPECT_FALSE(ik.IsApplied());
		ExpectNearOn(JointOrigin(ent, "ankle1"), kaVec3(0, 8, 4), c.what + std::string(" cleared"));
		ik.EnableAll();
		ik.Evaluate();
		EXPECT_FALSE(ik.IsApplied()) << "enabling every leg resets the smoothing";

	}
}

TEST_F(FigureIKTest, TheLowestFootsFloorIsProbedWhereItStoodUntilTheModelTurnsMoreThan30Degrees) {
	// the floor is 10 lower behind x = -0.5, where the first foot comes when the model turns
	const float gap = 0.25f;
	LoadWorld({kaBounds(kaVec3(-0.5f, -64, -16), kaVec3(64, 64, -gap)),
		kaBounds(kaVec3(-64, -64, -26), kaVec3(-0.5f, 64, -10 - gap))});
	struct Case {
		float yaw;
		float waistDrop;
	};
	for (const Case &c : {Case{30, 0}, Case{31, 10}}) {
		std::vector<std::pair<const char *, const char *>> keys = Legs();
		keys.push_back({"ik_usePivot", "1"});
		keys.push_back({"ik_footSize", "0"});
		kaAnimatedEntity *ent = Walker(keys);
		kaIK_Walk ik;
		ASSERT_TRUE(ik.Init(ent, "ik_pose", vec3_origin));
		ik.Evaluate();  // the first foot, the lowest by its place, becomes the pivot at (4, 8)
		ent->renderEntity.axis = kaAngles(0, c.yaw, 0).ToMat3();
		ik.Evaluate();
		EXPECT_NEAR(ik.WaistOffset().z, -c.waistDrop, 1e-3f) << c.yaw;
	}
}

TEST_F(FigureIKTest, AWalkIKRestoresWithItsEntityAndRefusesLegsTheModelCannotHave) {
	LoadWorld({kaBounds(kaVec3(-64, -64, -16), kaVec3(64, 64, 0))});
	std::vector<std::pair<const char *, const char *>> keys = Legs();
	keys.push_back({"ik_footSize", "0"});
	IKWalker *ent = Walker<IKWalker>(keys);
	ASSERT_TRUE(ent->walk.Init(ent, "ik_pose", vec3_origin));

	std::string bytes;
	{
		kaFile_Memory file("ik.sav");
		kaSaveGame save(&file);
		save.AddObject(ent);
		save.WriteObjectList();
		save.Close();
		bytes.assign(file.GetDataPtr(), size_t(file.Length()));
	}
	// a restore takes the place of the map's entities
	RemoveWalker();
	// the leg count follows the pose's name, the model offset and the absent foot clip
	const std::string poseName("\x07\0\0\0ik_pose", 11);
	const size_t legCountAt = bytes.rfind(poseName) + poseName.size() + 12 + 1;
	ASSERT_LT(legCountAt, bytes.size());
	for (int legCount : {2, 99}) {
		std::string stream = bytes;
		memcpy(&stream[legCountAt], &legCount, 4);
		kaFile_Memory file("ik.sav", stream.data(), int(stream.size()));
		kaRestoreGame restore(&file);
		restore.CreateObjects();
		const tavro_test::caught_t caught = GameFailure([&] { restore.RestoreObjects(); });
		if (legCount == 99) {
			EXPECT_EQ(caught, tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT));
			continue;  // the failed restore freed its objects (the last case: they leave their names behind)
		}
		EXPECT_EQ(caught.text, "");
		ASSERT_EQ(restore.GetRestoredEntities().Num(), 1);
		IKWalker *copy = static_cast<IKWalker *>(restore.GetRestoredEntities()[0]);
		EXPECT_EQ(copy->walk.LegCount(), 2);
		EXPECT_TRUE(copy->walk.IsInitialized());
		gameLocal.entities[copy->entityNumber] = copy;  // as the game's restore fills the table
		delete copy;
	}
}

TEST_F(FigureIKTest, LegCountsAreBoundedAndAnUnknownJointLeavesTheWalkOff) {
	LoadWorld({kaBounds(kaVec3(-64, -64, -16), kaVec3(64, 64, 0))});
	// twelve legs asked for, eight set up: the keys of legs nine to twelve are never read
	std::vector<std::pair<const char *, const char *>> keys = Legs();
	keys[0].second = "12";
	static const char *const legKeys[][2] = {{"ik_foot%d", "foot1"}, {"ik_ankle%d", "ankle1"},
		{"ik_knee%d", "knee1"}, {"ik_hip%d", "hip1"}};
	std::vector<std::string> names;
	for (int leg = 3; leg <= 8; leg++) {
		for (const auto &k : legKeys) {
			names.push_back(va(k[0], leg));
		}
	}
	for (size_t i = 0; i < names.size(); i++) {
		keys.push_back({names[i].c_str(), legKeys[i % 4][1]});
	}
	kaIK_Walk eight;
	EXPECT_EQ(GameError([&] { EXPECT_TRUE(eight.Init(Walker(keys), "ik_pose", vec3_origin)); }), "");
	EXPECT_EQ(eight.LegCount(), 8);
	EXPECT_TRUE(eight.IsInitialized());

	kaIK_Walk noLegs;
	kaAnimatedEntity *plain = Walker({});
	EXPECT_TRUE(noLegs.Init(plain, "ik_pose", vec3_origin));
	EXPECT_FALSE(noLegs.IsInitialized()) << "no legs: no walk IK";

	kaIK_Walk pointFeet;
	keys = Legs();
	keys.push_back({"ik_footSize", "0"});
	EXPECT_TRUE(pointFeet.Init(Walker(keys), "ik_pose", vec3_origin));
	EXPECT_EQ(pointFeet.FootClip(), nullptr) << "point traces";

	struct Case {
		const char *key, *error;
	};
	const Case cases[] = {
		{"ik_foot1", "kaIK_Walk::Init: invalid foot joint 'nope'"},
		{"ik_knee2", "kaIK_Walk::Init: invalid knee joint 'nope'\n"},
		{"ik_waist", "kaIK_Walk::Init: invalid waist joint 'nope'\n"},
	};
	for (const Case &c : cases) {
		keys = Legs();
		keys.push_back({c.key, "nope"});
		kaAnimatedEntity *ent = Walker(keys);
		kaIK_Walk ik;
		EXPECT_EQ(GameFailure([&] { ik.Init(ent, "ik_pose", vec3_origin); }),
			tavro_test::FailureText(ERR_GAME, CAUSE_NOT_FOUND, c.error));
		EXPECT_FALSE(ik.IsInitialized()) << c.key;
	}

	// a model without the modified anim
	kaIK_Walk noPose;
	logged.clear();
	EXPECT_FALSE(noPose.Init(Walker(Legs()), "ik_missing", vec3_origin));
	EXPECT_TRUE(Printed("kaIK::Init: IK for entity 'walker' at (0 0 0) has no modified animation.")) << logged;
}

TEST_F(FigureIKTest, AWallPullsTheHandBackAndTheElbowBends) {
	struct Case {
		const char *what;
		std::vector<kaBounds> world;
		kaVec3 hand, elbow;
	};
	const float bend = std::sqrt(169.0f - 64.0f);
	const Case cases[] = {
		{"no obstacle", {}, kaVec3(24, 0, 60), kaVec3(12, 0, 55)},
		{"a wall at 16", {kaBounds(kaVec3(16.25f, -32, 0), kaVec3(32, 32, 100))}, kaVec3(16, 0, 60),
			kaVec3(8, 0, 60 - bend)},
	};
	for (const Case &c : cases) {
		LoadWorld(c.world.empty() ? std::vector<kaBounds>{kaBounds(kaVec3(-64, -64, -16), kaVec3(64, 64, 0))}
								  : c.world);
		kaAnimatedEntity *ent = Walker({{"ik_numArms", "3"}, {"ik_hand1", "hand"}, {"ik_elbow1", "elbow"},
			{"ik_shoulder1", "shoulder"}, {"ik_elbowDir1", "elbowdir"}, {"ik_hand2", "hand"},
			{"ik_elbow2", "elbow"}, {"ik_shoulder2", "shoulder"}, {"ik_elbowDir2", "elbowdir"}});
		kaIK_Reach ik;
		ASSERT_TRUE(ik.Init(ent, "ik_pose", vec3_origin));
		EXPECT_EQ(ik.ArmCount(), 2) << "at most two arms";
		ik.Evaluate();
		EXPECT_TRUE(ik.IsApplied());
		ExpectNearOn(JointOrigin(ent, "hand"), c.hand, c.what);
		ExpectNearOn(JointOrigin(ent, "elbow"), c.elbow, c.what);
		ik.ClearJointMods();
		ExpectNearOn(JointOrigin(ent, "hand"), kaVec3(24, 0, 60), c.what);

	}
	EXPECT_EQ(GameError([&] {
		kaIK_Reach ik;
		ik.Init(Walker({{"ik_numArms", "1"}, {"ik_hand1", "paw"}}), "ik_pose", vec3_origin);
	}),
		"kaIK_Reach::Init: invalid hand joint 'paw'");
}

}  // namespace

// An actor with legs places its feet from its animation-controller update,
// and its script event switches a leg off.
TEST_F(FigureIKTest, AnActorPlacesItsFeetThroughItsWalkIK) {
	const float gap = 0.25f;
	LoadWorld({kaBounds(kaVec3(-64, 0, -36), kaVec3(64, 64, -10 - gap)),
		kaBounds(kaVec3(-64, -64, -16), kaVec3(64, 0, -gap))});
	for (const bool leg1 : {true, false}) {
		kaActor *actor = Walker<kaActor>(Legs());
		ground->onGround = true;
		if (!leg1) {
			actor->ProcessEvent(kaEventDef::FindEvent("DisableLegIK"), 0);
		}
		EXPECT_TRUE(actor->UpdateAnimationControllers());  // the heights recorded
		EXPECT_TRUE(actor->UpdateAnimationControllers());
		ExpectNearOn(JointOrigin(actor, "ankle1"), kaVec3(0, 8, leg1 ? -6 : 4), leg1 ? "on the step" : "leg off");
	}
}
