// The animated entity: its posed model or the static fallback, the anims
// it services (frame commands only while shown, new bounds always), the
// wounds that hits on flesh leave at joints and their event to clients, and
// the joint events' range warning.
#include "EntityFixture.h"
#include "FigureEntity.h"
#include "kalib/BitMsg.h"
#include "vesk/entities/GameEffects.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/SysCvar.h"
#include "vesk/entities/Fx.h"

namespace {

// A body on a root, walking 32 units forward over 9 frames; its frame 3
// starts an effect.
const char *const beast =
	"joint origin ( 0 0 0 )\n"
	"joint body parent origin ( 0 0 32 )\n"
	"box body ( -8 -8 16 ) ( 8 8 48 )\n"
	"anim walk frames 9 rate 24\n"
	"move body ( 0 0 0 ) ( 32 0 0 )\n";

// Smoke that runs while a test says so, counted.
class CountedSmoke : public kaGameEffectsNull {
public:
	bool EmitSmoke(const kaDeclParticle *, int, float, const kaVec3 &, const kaMat3 &, int) override {
		emitted++;
		return running;
	}
	int emitted = 0;
	bool running = true;
};

// Keeps the last message the server sends.
class LastMessage : public kaGameNetworkNull {
public:
	void ServerSendReliableMessage(int, const kaBitMsg &msg) override {
		bytes.assign(msg.GetData(), msg.GetData() + msg.GetSize());
	}
	std::vector<byte> bytes;
};

class AnimatedEntityTest : public FigureEntityTest {
protected:
	void SetUp() override {
		FigureEntityTest::SetUp();
		AddFigure("beast", beast, {{"walk", "{ frame 3 fx fx/spark }"}});
		Add("fx/spark.fx", "fx fx/spark { { duration 1 sound \"spark\" } }\n");
		Add("materials/skin.mtr", "textures/skin\n{\n\tflesh\n}\n");
		Add("def/damage.def", "entityDef damage_bullet { \"smoke_wound_flesh\" \"blood.prt\" }\n");
		oldEffects = gameEffects;
		gameEffects = &smoke;
		oldNetwork = gameNetwork;
		gameNetwork = &network;
		Start("scriptEvent vector getJointPos(float joint);\n"
			  "void farJoint() { e = $beast; v = e.getJointPos(7); }\n");
		// spawning looks for the model's collision model in a map
		LoadWorld({kaBounds(kaVec3(-64, -64, -16), kaVec3(64, 64, 0))});
	}
	void TearDown() override {
		gameEffects = oldEffects;
		gameNetwork = oldNetwork;
		gameLocal.isServer = gameLocal.isClient = false;
		g_bloodEffects.SetBool(true);
		FigureEntityTest::TearDown();
	}
	kaAnimatedEntity *Beast(const char *name = "beast") {
		return Make<kaAnimatedEntity>({{"name", name}, {"model", "beast"}});
	}
	// How many effect entities there are.
	static int Effects() {
		int n = 0;
		for (int i = 0; i < MAX_GENTITIES; i++) {
			n += gameLocal.entities[i] && gameLocal.entities[i]->IsType(kaEntityFx::Type);
		}
		return n;
	}
	// Steps the game's clocks and the entity's anims to the time.
	void AnimateTo(kaAnimatedEntity *ent, int time) {
		gameLocal.previousTime = gameLocal.time;
		gameLocal.time = gameLocal.slow.time = gameLocal.fast.time = time;
		ent->UpdateAnimation();
	}
	// A hit on the body joint at the height, on flesh unless told otherwise.
	static trace_t Hit(float z, int clipId = -2) {
		trace_t hit = {};
		hit.contact.point = kaVec3(8, 0, z);
		hit.contact.normal = kaVec3(1, 0, 0);
		hit.contact.id = clipId;
		hit.contact.material = declManager->FindMaterial("textures/skin");
		return hit;
	}
	static int Count(const damageEffect_t *effect) {
		int n = 0;
		for (; effect; effect = effect->next) {
			n++;
		}
		return n;
	}
	// Removes the effect entities the frame commands started.
	void RemoveEffects() {
		for (int i = 0; i < MAX_GENTITIES; i++) {
			if (gameLocal.entities[i] && gameLocal.entities[i]->IsType(kaEntityFx::Type)) {
				delete gameLocal.entities[i];
			}
		}
	}

	CountedSmoke smoke;
	LastMessage network;
	kaGameEffects *oldEffects = nullptr;
	kaGameNetwork *oldNetwork = nullptr;
};

TEST_F(AnimatedEntityTest, AModelDefinitionPosesTheModelAndAPlainNameGivesAStaticOne) {
	kaAnimatedEntity *ent = Beast();
	ASSERT_NE(ent->GetAnimator()->ModelDef(), nullptr);
	EXPECT_EQ(ent->renderEntity.numJoints, 2);
	EXPECT_NE(ent->renderEntity.joints, nullptr);
	EXPECT_NE(ent->renderEntity.callback, nullptr) << "posed when drawn";

	kaAnimatedEntity *statue = Make<kaAnimatedEntity>({{"name", "statue"}, {"model", "models/statue.lwo"}});
	EXPECT_EQ(statue->GetAnimator()->ModelDef(), nullptr);
	ASSERT_NE(statue->renderEntity.hModel, nullptr);
	EXPECT_STREQ(statue->renderEntity.hModel->Name(), "models/statue.lwo");
	EXPECT_EQ(statue->renderEntity.numJoints, 0);

	logged.clear();
	EXPECT_EQ(RunScript("farJoint"), "");
	EXPECT_TRUE(Printed("Joint # 7 out of range on entity 'beast'")) << logged;
}

TEST_F(AnimatedEntityTest, AHiddenEntityTakesNewBoundsButFiresNoFrameCommands) {
	for (bool hidden : {false, true}) {
		entities.clear();
		RemoveEffects();
		gameLocal.time = gameLocal.previousTime = 0;
		kaAnimatedEntity *ent = Beast();
		if (hidden) {
			ent->Hide();
		}
		kaAnimator *animator = ent->GetAnimator();
		animator->PlayAnim(ANIMCHANNEL_ALL, animator->GetAnim("walk"), 0, 0);
		ent->BecomeActive(TH_ANIMATE);
		const float startMaxX = ent->renderEntity.bounds[1].x;
		for (int t = 16; t <= 160; t += 16) {
			AnimateTo(ent, t);
		}
		EXPECT_EQ(Effects(), hidden ? 0 : 1) << (hidden ? "hidden" : "shown");
		EXPECT_GT(ent->renderEntity.bounds[1].x, startMaxX + 10.0f) << (hidden ? "hidden" : "shown");
	}
	RemoveEffects();
}

TEST_F(AnimatedEntityTest, FleshHitsBleedAtTheirJointUntilTheSmokeEnds) {
	// a wound's start time of 0 marks it ended
	gameLocal.time = gameLocal.slow.time = gameLocal.fast.time = 1000;
	kaAnimatedEntity *ent = Beast();
	ent->AddDamageEffect(Hit(40), kaVec3(-100, 0, 0), "damage_bullet");
	ent->AddDamageEffect(Hit(44), kaVec3(-100, 0, 0), "damage_bullet");
	ent->AddDamageEffect(Hit(44, 0), kaVec3(-100, 0, 0), "damage_bullet");  // no joint's clip model
	ent->AddDamageEffect(Hit(44), kaVec3(-100, 0, 0), "damage_missing");
	ASSERT_EQ(Count(ent->DamageEffects()), 2);
	const damageEffect_t *newest = ent->DamageEffects();
	EXPECT_EQ(newest->jointNum, 1);
	EXPECT_NEAR(newest->localOrigin.z, 12.0f, 1e-4f) << "the newer, 12 above the body joint, first";
	EXPECT_NEAR(newest->next->localOrigin.z, 8.0f, 1e-4f);

	// without blood effects nothing is added, emitted or ended
	g_bloodEffects.SetBool(false);
	smoke.running = false;
	ent->AddDamageEffect(Hit(40), kaVec3(-100, 0, 0), "damage_bullet");
	ent->UpdateDamageEffects();
	EXPECT_EQ(Count(ent->DamageEffects()), 2);
	EXPECT_EQ(smoke.emitted, 0);

	// the smoke ends: the wounds are freed one update later
	g_bloodEffects.SetBool(true);
	ent->UpdateDamageEffects();
	EXPECT_EQ(smoke.emitted, 2);
	EXPECT_EQ(Count(ent->DamageEffects()), 2);
	ent->UpdateDamageEffects();
	EXPECT_EQ(Count(ent->DamageEffects()), 0);
}

TEST_F(AnimatedEntityTest, AServersWoundReachesTheClientsAtTheSameJointPlace) {
	kaAnimatedEntity *server = Beast();
	gameLocal.isServer = true;
	server->AddDamageEffect(Hit(44), kaVec3(-100, 0, 0), "damage_bullet");
	gameLocal.isServer = false;
	// the message: its kind, the entity, the event, the time and the size, then the payload
	const size_t header = 1 + 4 + 1 + 4 + 1;
	ASSERT_GT(network.bytes.size(), header);
	kaBitMsg payload;
	payload.Init(network.bytes.data() + header, int(network.bytes.size() - header));
	payload.SetSize(int(network.bytes.size() - header));

	gameLocal.isClient = true;
	// the client knows the declarations of the server's files, as its start message tells it
	gameLocal.InitClientDeclRemap(gameLocal.localClientNum);
	kaAnimatedEntity *client = Beast("beast_client");
	EXPECT_TRUE(client->ClientReceiveEvent(EVENT_ADD_DAMAGE_EFFECT, gameLocal.time, payload));
	ASSERT_EQ(Count(client->DamageEffects()), 1);
	const damageEffect_t *wound = client->DamageEffects();
	EXPECT_EQ(wound->jointNum, server->DamageEffects()->jointNum);
	EXPECT_EQ(wound->localOrigin, server->DamageEffects()->localOrigin);
	// a direction comes back a little short: one Newton step normalises it
	EXPECT_NEAR(wound->localNormal * server->DamageEffects()->localNormal, 1.0f, 5e-3f);
	EXPECT_EQ(wound->type, server->DamageEffects()->type);
}

}  // namespace
