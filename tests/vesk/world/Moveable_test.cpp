// Moveables and barrels: the body's mass from its keys, collision damage and
// its timing, breaking, the initial spline, and the exploding barrel's chain
// reaction, burning, splash, light and respawn.
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "kalib/services/File.h"
#include "vesk/gamesys/SaveGame.h"
#include "support/NullRenderWorld.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Debris.h"
#include "vesk/world/Item.h"
#include "vesk/world/Moveable.h"

namespace {

// Notes the damage it takes.
class DamageRecorder : public kaEntity {
public:
	// Makes the class known to the game's type system, together with the definition macros below,
	// so that an entity definition can name it as its "spawnclass".
	KA_GAME_CLASS(DamageRecorder);
	struct Hit {
		std::string def;
		float scale;
	};
	// Shared by the recorders and outliving the map, so the tests can read it without an entity.
	// It must be emptied by hand wherever a count starts over.
	static std::vector<Hit> hits;
	// The recorder marks itself as damageable. Its Damage takes no health off, so it survives any
	// number of hits.
	void Spawn() { fl.takedamage = true; }
	void Damage(kaEntity *, kaEntity *, const kaVec3 &, const char *damageDefName, float damageScale,
		int) override {
		hits.push_back({damageDefName, damageScale});
	}
};

std::vector<DamageRecorder::Hit> DamageRecorder::hits;

KA_GAME_CLASS_DEFINE(DamageRecorder, kaEntity)
KA_GAME_CLASS_END

// A 16-unit box whose bottom centre is the world's origin, where a box entity's
// origin is; the moveables are made of it.
const kaVec3 BOX_MINS(-8, -8, 0);
const kaVec3 BOX_MAXS(8, 8, 16);
// 4096 cubic units, so a density of 0.5 gives a mass of 2048.
const float BOX_VOLUME = 16.0f * 16.0f * 16.0f;

// Each test loads a map through Start, triggers the entity "m" by a hit, damage or activation, and
// then moves the clock with RunTo to just before and just after a deadline.
class Moveables : public WorldTest {
protected:
	// damage_blast is the one damage with a radius, which is what makes it splash to a barrel;
	// damage_hit and damage_kill are direct. not_debris names a class that is no kaDebris, for the
	// test of that error.
	std::string OwnDefs() const override {
		return "entityDef moveable { \"spawnclass\" \"kaMoveable\" }\n"
			   "entityDef moveable_item { \"spawnclass\" \"kaMoveableItem\" }\n"
			   "entityDef barrel { \"spawnclass\" \"kaExplodingBarrel\" \"def_splash_damage\" \"damage_blast\" }\n"
			   "entityDef damage_recorder { \"spawnclass\" \"DamageRecorder\" \"size\" \"16 16 16\" }\n"
			   "entityDef damage_hit { \"damage\" \"10\" }\n"
			   "entityDef damage_kill { \"damage\" \"100\" }\n"
			   "entityDef damage_blast { \"damage\" \"30\" \"radius\" \"128\" }\n"
			   "entityDef debris_piece { \"spawnclass\" \"kaDebris\" \"mins\" \"-1 -1 -1\" \"maxs\" \"1 1 1\" "
			   "\"velocity\" \"100 0 0\" \"fuse\" \"10\" \"mass\" \"1\" }\n"
			   "entityDef not_debris { \"spawnclass\" \"DamageRecorder\" }\n";
	}
	void SetUp() override {
		WorldTest::SetUp();
		// The list is static, so hits of an earlier test would otherwise be counted in this one.
		DamageRecorder::hits.clear();
	}
	// The player, the box entity of the class and keys, and a damage recorder
	// beside it.
	void Start(const std::string &classname, const std::string &keys) {
		// "nodrop" leaves the box where it is placed, as there is no floor here. The victim spans
		// x 32 to 48, well inside the blast radius of 128 around "m", while the player starts 1000
		// units off and stays out of it.
		ASSERT_EQ(Load({"\"classname\" \"info_player_start\" \"origin\" \"0 -1000 0\"",
					  BrushEntity("m", "\"classname\" \"" + classname + "\" \"nodrop\" \"1\" " + keys, BOX_MINS,
						  BOX_MAXS),
					  "\"classname\" \"damage_recorder\" \"name\" \"victim\" \"origin\" \"40 0 8\""}),
			"");
		game->SpawnPlayer(0);
	}
	// The casts to the moveable and the barrel are unchecked, so each fits only after Start was
	// given a matching class. The lookup by name must also be repeated after every load.
	static kaMoveable *Moveable() { return static_cast<kaMoveable *>(Named("m")); }
	static kaExplodingBarrel *Barrel() { return static_cast<kaExplodingBarrel *>(Named("m")); }
	// Runs whole tics and stops on the first one at or past the time, so the clock may end up a
	// little later than asked. That is why the tests look about 20 ms to either side of a
	// deadline. A time already past runs nothing.
	void RunTo(int ms) {
		while (gameLocal.time < ms) {
			Tics(1);
		}
	}
	// A hit into a surface of the victim at the speed.
	static void Hit(float speed) {
		trace_t trace = {};
		// The surface faces up and the velocity points straight down, so the full speed goes into
		// the surface.
		trace.contact.normal.Set(0.0f, 0.0f, 1.0f);
		trace.contact.entityNum = Named("victim")->entityNumber;
		Moveable()->Collide(trace, kaVec3(0.0f, 0.0f, -speed));
	}
};

TEST_F(Moveables, DensityAndMassComeFromTheKeysWithinTheirLimits) {
	struct Case {
		const char *classname;
		const char *keys;
		float mass;
	} cases[] = {
		{"moveable", "\"density\" \"5000\"", 1000.0f * BOX_VOLUME},
		{"moveable", "\"density\" \"0\"", 0.001f * BOX_VOLUME},
		{"moveable", "", 0.5f * BOX_VOLUME},
		{"moveable", "\"density\" \"2\" \"mass\" \"25\"", 25.0f},
		{"moveable_item", "\"density\" \"5000\"", 1000.0f * BOX_VOLUME},
		{"moveable_item", "\"density\" \"0\"", 0.001f * BOX_VOLUME},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.classname) + " " + c.keys);
		Start(c.classname, c.keys);
		ASSERT_TRUE(Named("m"));
		// The masses run from about 4 to over 4 million, so the tolerance is a share of the
		// expected value.
		EXPECT_NEAR(Named("m")->GetPhysics()->GetMass(), c.mass, c.mass * 1e-4f);
	}
}

TEST_F(Moveables, AMissingCollisionModelIsAnError) {
	LoadWithPlayer({});
	// Load returns the error's text, or an empty string when the map loads, so a failing spawn can
	// be compared here.
	EXPECT_EQ(Load({"\"classname\" \"moveable\" \"name\" \"m\" \"model\" \"nothing\""}),
		"kaMoveable 'm': cannot load collision model nothing");
	EXPECT_EQ(Load({"\"classname\" \"moveable_item\" \"name\" \"m\" \"model\" \"nothing\""}),
		"kaMoveableItem 'm': cannot load collision model nothing");
}

TEST_F(Moveables, AHardHitDamagesWhatItHitsByHowHardItWas) {
	// Damage begins above a speed of 300 and reaches full scale at 700, growing with the square
	// root between them. At 500 this is sqrt(500 - 300) / sqrt(700 - 300), about 0.707; 300 itself
	// still does nothing, and 701 is capped at 1.
	struct Case {
		float speed;
		float scale;  // 0: no damage
	} cases[] = {
		{250.0f, 0.0f},
		{300.0f, 0.0f},
		{500.0f, std::sqrt(200.0f) / std::sqrt(400.0f)},
		{701.0f, 1.0f},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.speed);
		Start("moveable", "\"def_damage\" \"damage_hit\"");
		// SetUp runs once for the whole test, so each case empties the list itself.
		DamageRecorder::hits.clear();
		Tics(1);
		Hit(c.speed);
		if (c.scale == 0.0f) {
			EXPECT_TRUE(DamageRecorder::hits.empty());
			continue;
		}
		ASSERT_EQ(DamageRecorder::hits.size(), 1u);
		EXPECT_EQ(DamageRecorder::hits[0].def, "damage_hit");
		EXPECT_NEAR(DamageRecorder::hits[0].scale, c.scale, 1e-5f);
	}
}

TEST_F(Moveables, HitsWithinASecondDamageOnce) {
	Start("moveable", "\"def_damage\" \"damage_hit\"");
	Tics(1);
	Hit(800.0f);
	const int first = gameLocal.time;
	RunTo(first + 1000);
	// A hit one second after the first is still ignored, and it does not restart the wait: the one
	// 20 ms later counts.
	Hit(800.0f);
	EXPECT_EQ(DamageRecorder::hits.size(), 1u);
	RunTo(first + 1020);
	Hit(800.0f);
	EXPECT_EQ(DamageRecorder::hits.size(), 2u);
}

TEST_F(Moveables, DamageWhenActiveWaitsForEnableDamage) {
	Start("moveable", "\"def_damage\" \"damage_hit\" \"damageWhenActive\" \"1\"");
	Tics(1);
	// 800 is fast enough for full damage, so only the missing activation keeps the list empty.
	Hit(800.0f);
	EXPECT_TRUE(DamageRecorder::hits.empty());
	const int on = gameLocal.time;
	// The second argument is in seconds; after it has run out the damage switches itself off
	// again.
	Moveable()->EnableDamage(true, 2.0f);
	EXPECT_TRUE(Moveable()->DamageEnabled());
	RunTo(on + 1980);
	EXPECT_TRUE(Moveable()->DamageEnabled());
	RunTo(on + 2020);
	EXPECT_FALSE(Moveable()->DamageEnabled()) << "back off after the two seconds";
}

TEST_F(Moveables, AKilledExplodingMoveableGoesUnlessItHasABrokenModel) {
	Start("moveable", "\"explode\" \"1\" \"health\" \"5\" \"target\" \"rec\"");
	Named("m")->Damage(nullptr, nullptr, vec3_origin, "damage_kill", 1.0f, -1);
	// Further damage is refused at once, while the entity itself stays for about another second.
	EXPECT_FALSE(Named("m")->fl.takedamage);
	const int killed = gameLocal.time;
	RunTo(killed + 980);
	EXPECT_TRUE(Named("m"));
	RunTo(killed + 1020);
	EXPECT_FALSE(Named("m"));
}

TEST_F(Moveables, TheInitialSplineRunsOverItsTimeFromTheActivation) {
	// Three points along y, at 0, 60 and 120, to be travelled in 500 ms.
	Start("moveable", "\"curve_bspline\" \"3 ( 0 0 0 0 60 0 0 120 0 )\" \"initialSplineTime\" \"500\"");
	// Some tics pass first, so a spline timed from the spawn instead of the activation would end
	// too early.
	Tics(5);
	const int activated = gameLocal.time;
	Activate("m", nullptr);
	EXPECT_TRUE(Moveable()->FollowingSpline());
	RunTo(activated + 480);
	EXPECT_TRUE(Moveable()->FollowingSpline());
	// At 480 of 500 ms the box must be past the middle of the path.
	EXPECT_GT(Moveable()->GetPhysics()->GetOrigin().y, 60.0f) << "it moves along the path";
	RunTo(activated + 520);
	EXPECT_FALSE(Moveable()->FollowingSpline());
}

// ---------------------------------------------------------------- barrels

TEST_F(Moveables, SplashSetsAnUnboundBarrelOffALittleLaterWithoutHurtingIt) {
	Start("barrel", "");
	const int hit = gameLocal.time;
	Named("m")->Damage(nullptr, nullptr, vec3_origin, "damage_blast", 1.0f, -1);
	// The blast's 30 points would kill a barrel of health 5, so the unchanged health shows that
	// splash only starts a timer of about 400 ms.
	EXPECT_EQ(Named("m")->health, 5);
	RunTo(hit + 380);
	EXPECT_EQ(Barrel()->State(), kaExplodingBarrel::BARREL_INTACT);
	RunTo(hit + 420);
	EXPECT_EQ(Barrel()->State(), kaExplodingBarrel::BARREL_EXPLODED);
	EXPECT_EQ(Named("m")->health, 5);
	// An exploded barrel is not removed yet: it is hidden and has no contents, so nothing collides
	// with it in the meantime.
	EXPECT_TRUE(Named("m")->IsHidden());
	EXPECT_EQ(Named("m")->GetPhysics()->GetContents(), 0);
	ASSERT_EQ(DamageRecorder::hits.size(), 1u) << "its own splash reaches the entity beside it";
	EXPECT_EQ(DamageRecorder::hits[0].def, "damage_blast");
}

TEST_F(Moveables, ABoundBarrelTakesSplashAsDamage) {
	Start("barrel", "\"bind\" \"victim\"");
	Named("m")->Damage(nullptr, nullptr, vec3_origin, "damage_blast", 1.0f, -1);
	// No tic runs between the damage and this check, so the short delay of an unbound barrel does
	// not apply here.
	EXPECT_EQ(Barrel()->State(), kaExplodingBarrel::BARREL_EXPLODED) << "30 points kill it at once";
}

TEST_F(Moveables, ABurningBarrelIgnoresShotsAndExplodesWhenItsTimeIsUp) {
	Start("barrel", "\"burn\" \"3\"");
	const int shot = gameLocal.time;
	Named("m")->Damage(nullptr, nullptr, vec3_origin, "damage_kill", 1.0f, -1);
	EXPECT_EQ(Barrel()->State(), kaExplodingBarrel::BARREL_BURNING);
	RunTo(shot + 1000);
	// The second shot, a second into the burning, must neither set the barrel off nor restart its
	// three seconds, which still count from the first shot.
	Named("m")->Damage(nullptr, nullptr, vec3_origin, "damage_kill", 1.0f, -1);
	EXPECT_EQ(Barrel()->State(), kaExplodingBarrel::BARREL_BURNING);
	RunTo(shot + 2980);
	EXPECT_EQ(Barrel()->State(), kaExplodingBarrel::BARREL_BURNING);
	RunTo(shot + 3020);
	EXPECT_EQ(Barrel()->State(), kaExplodingBarrel::BARREL_EXPLODED);
}

// Clients know the explosion as the entity's event 2, the number peers
// send; the number after it is not the barrel's.
TEST_F(Moveables, ClientsTakeEventTwoAsTheBarrelsExplosion) {
	Start("barrel", "");
	byte buffer[16];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	msg.WriteBits(gameLocal.time, 32);
	const struct {
		int event;
		bool taken;
	} cases[] = {{2, true}, {3, false}};
	for (const auto &c : cases) {
		// Both events use one message, so reading goes back to its beginning before each;
		// otherwise the second could find it used up.
		msg.ResetRead();
		EXPECT_EQ(Barrel()->ClientReceiveEvent(c.event, gameLocal.time, msg), c.taken) << c.event;
	}
}

TEST_F(Moveables, TheExplosionLightGoesAQuarterSecondLater) {
	Start("barrel", "\"mtr_lightexplode\" \"lights/blast\" \"light_radius\" \"300\"");
	// the explosion's light goes into a render world that keeps nothing
	struct LightWorld : NullRenderWorld {
		// The global points at this object only while it is in scope; the destructor resets it so
		// that no later code reaches a dead world.
		LightWorld() { gameRenderWorld = this; }
		~LightWorld() override { gameRenderWorld = nullptr; }
	} world;
	// The light world has to be in place by now, because the explosion adds its light during the
	// activation.
	Activate("m", nullptr);
	const int exploded = gameLocal.time;
	// A handle of -1 means that no light is held.
	ASSERT_NE(Barrel()->LightHandle(), -1);
	EXPECT_EQ(Barrel()->Light().lightRadius, kaVec3(300, 300, 300));
	RunTo(exploded + 240);
	EXPECT_NE(Barrel()->LightHandle(), -1);
	RunTo(exploded + 270);
	EXPECT_EQ(Barrel()->LightHandle(), -1);
}

TEST_F(Moveables, AnExplodedBarrelComesBackWhereItStoodOnceNoPlayerIsNear) {
	struct Case {
		const char *keys;
		bool playerNear;
		int backAt;  // ms after the explosion
	} cases[] = {
		{"\"respawn\" \"20\"", false, 20000},
		{"\"respawn\" \"20\"", true, 30000},
		{"\"respawn\" \"20\" \"respawn_range\" \"0\"", true, 20000},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.keys) + (c.playerNear ? " near" : ""));
		Start("barrel", c.keys);
		const kaVec3 spot = Named("m")->GetPhysics()->GetOrigin();
		Activate("m", nullptr);
		const int exploded = gameLocal.time;
		kaPlayer *player = Player();
		RunTo(exploded + 19980);
		EXPECT_TRUE(Named("m")->IsHidden());
		// the player stands beside the spot at the respawn, then goes
		player->GetPhysics()->SetOrigin(c.playerNear ? spot + kaVec3(64, 0, 0) : spot + kaVec3(0, 0, 10000));
		// Speed gathered so far is taken away, so the player is still where it was put when the
		// barrel looks.
		player->GetPhysics()->SetLinearVelocity(vec3_origin);
		RunTo(exploded + 20020);
		// The player leaves right after the attempt. A barrel that looked again at every tic would
		// then be back long before the 30 seconds.
		player->GetPhysics()->SetOrigin(spot + kaVec3(0, 0, 10000));
		// For the cases back at 20000 this time is already past, so no tic runs and the barrel is
		// expected to be visible; for the delayed case it is the last moment of hiding.
		RunTo(exploded + c.backAt - 20);
		EXPECT_EQ(Named("m")->IsHidden(), c.backAt > 20000);
		RunTo(exploded + c.backAt + 20);
		EXPECT_FALSE(Named("m")->IsHidden());
		EXPECT_EQ(Barrel()->State(), kaExplodingBarrel::BARREL_INTACT);
		EXPECT_EQ(Named("m")->health, 5);
		// Being solid again has to be restored along with being visible, since the explosion
		// cleared the contents.
		EXPECT_EQ(Named("m")->GetPhysics()->GetContents(), CONTENTS_SOLID);
	}
}

TEST_F(Moveables, AnExplodingBarrelThrowsItsDebris) {
	Start("barrel", "\"def_debris\" \"debris_piece\" \"def_debris2\" \"debris_piece\" \"def_debris3\" \"nothing\"");
	ASSERT_EQ(GameError([] { Activate("m", nullptr); }), "");
	int pieces = 0;
	// The whole entity table is searched, and its free slots are null.
	for (int i = 0; i < MAX_GENTITIES; i++) {
		kaEntity *ent = gameLocal.entities[i];
		if (ent && ent->IsType(kaDebris::Type)) {
			pieces++;
			EXPECT_EQ(static_cast<kaDebris *>(ent)->GetOwner(), Named("m"));
		}
	}
	EXPECT_EQ(pieces, 2) << "a name of no definition throws nothing";

	Start("barrel", "\"def_debris\" \"not_debris\"");
	// A definition that exists but spawns another class is an error, unlike the unknown name
	// above, which is passed over.
	EXPECT_EQ(GameError([] { Activate("m", nullptr); }), "'projectile_debris' is not an kaDebris");
}

TEST_F(Moveables, ABarrelWithoutRespawnGoesFiveSecondsAfterItExploded) {
	Start("barrel", "");
	Activate("m", nullptr);
	const int exploded = gameLocal.time;
	RunTo(exploded + 4980);
	// Until its removal the barrel can still be found by name, so timers posted to it have an
	// entity to reach.
	EXPECT_TRUE(Named("m"));
	RunTo(exploded + 5020);
	EXPECT_FALSE(Named("m"));
}

// A barrel on a solid floor, upright or laid on its side, slides off along y.
class RollingBarrels : public Moveables {
protected:
	// Loads a barrel on a frictionless floor, gives it a push of 200 along y and lets it move for
	// 20 tics. The pointer it returns is good only until the next Slide, which loads the map
	// again.
	kaBarrel *Slide(bool lying) {
		// the floor's material is none of the fixture's: a default one, solid
		std::string text = BoxBrushText(kaVec3(-1024, -1024, -32), kaVec3(1024, 1024, 0));
		const std::string trigger = "\"textures/trigger\"";
		// The loop searches from the start each time and ends because the new name does not
		// contain the old one.
		for (size_t at = text.find(trigger); at != std::string::npos; at = text.find(trigger)) {
			text.replace(at, trigger.size(), "\"textures/floor\"");
		}
		EXPECT_EQ(Load({"\"classname\" \"info_player_start\" \"origin\" \"0 -900 8\"",
					   BrushEntity("m", "\"classname\" \"barrel\" \"nodrop\" \"1\" \"friction\" \"0\" \"bouncyness\" \"0\"",
						   kaVec3(-8, -8, 0), kaVec3(8, 8, 32))},
					  text),
			"");
		kaBarrel *barrel = static_cast<kaBarrel *>(Named("m"));
		kaPhysics *body = barrel->GetPhysics();
		if (lying) {
			// the long axis along x, the side on the floor
			body->SetAxis(kaAngles(90, 0, 0).ToMat3());
			// The barrel is 16 wide, so with its axis 8 units up its side just touches the floor.
			body->SetOrigin(kaVec3(0, 0, 8.0f));
		}
		body->SetLinearVelocity(kaVec3(0, 200, 0));
		Tics(1);
		// Position and axis are noted after the first tic, so the distance measured is that of the
		// following 20.
		start = body->GetOrigin();
		startAxis = body->GetAxis();
		Tics(20);
		return barrel;
	}
	kaVec3 start;
	kaMat3 startAxis;
};

TEST_F(RollingBarrels, ALyingBarrelTurnsAsItRollsAndAnUprightOneDoesNot) {
	// The upright barrel is checked before the second Slide, because that call overwrites start
	// and removes this barrel.
	kaBarrel *upright = Slide(false);
	EXPECT_GT(upright->GetPhysics()->GetOrigin().y - start.y, 10.0f) << "it slid";
	EXPECT_EQ(upright->AdditionalRotation(), 0.0f);

	kaBarrel *lying = Slide(true);
	const float moved = (lying->GetPhysics()->GetOrigin() - start).Length();
	ASSERT_GT(moved, 10.0f);
	// what the body turned about its long axis, and what the barrel adds
	const float turned = std::acos(startAxis[0] * lying->GetPhysics()->GetAxis()[0]) * 180.0f / kaMath::PI;
	// The angle in degrees for rolling without slipping on a radius of 8: 10 units give 10 * 180 /
	// (8 * pi), about 71.6 degrees.
	const float rolling = moved * 180.0f / (8.0f * kaMath::PI);
	EXPECT_GT(lying->AdditionalRotation(), rolling * 0.25f) << "the model turns as it rolls";
	// The body may turn by itself as well, so its turn and the model's extra turn are added before
	// the comparison; 1% is left for rounding.
	EXPECT_LE(turned + lying->AdditionalRotation(), rolling * 1.01f) << "never more than rolling that far turns it";
}

// A save whose moveable names an object that is no entity, here a thread, as
// its attacker is refused (the attacker is blamed for the damage it does).
TEST_F(Moveables, AnAttackerThatIsNoEntityIsTheRestoreError) {
	Start("moveable", "");
	// Writes an integer as its four raw bytes, the way the hand-made save data below needs it.
	auto word = [](int32_t value) { return std::string(reinterpret_cast<const char *>(&value), 4); };
	// a table of one thread; the broken model, the damages and the attacker
	const std::string bytes = word(1) + word(8) + "kaThread" + word(0) + word(0) + word(0) + word(1);
	kaFile_Memory file("save", bytes.data(), int(bytes.size()));
	kaRestoreGame savefile(&file);
	// The object table has to be read first: the last word is an index into it, and 1 is the
	// thread.
	savefile.CreateObjects();
	// The qualified call runs this class's own Restore alone, so the bytes hold none of the data
	// of its base classes.
	EXPECT_EQ(GameError([&] { Moveable()->kaMoveable::Restore(&savefile); }),
		"moveable 'm' has an attacker of class 'kaThread' in the save game");
}

}  // namespace

// A box that "nodrop" put to rest in mid-air falls when it is activated,
// reaching the floor 100 units below when free fall does, whatever else its
// keys ask of it.
TEST_F(Moveables, AnActivatedBoxRestingInMidAirFallsToTheFloorInFreeFallTime) {
	// The floor's top is at -100 and the box's bottom at 0, which gives the 100 units of the fall.
	std::string floor = BoxBrushText(kaVec3(-1024, -1024, -132), kaVec3(1024, 1024, -100));
	const std::string trigger = "\"textures/trigger\"";
	for (size_t at = floor.find(trigger); at != std::string::npos; at = floor.find(trigger)) {
		floor.replace(at, trigger.size(), "\"textures/floor\"");
	}
	// Each set of keys must give the same fall: mass, density and bounciness do not change free
	// fall, and the two flags must not keep the box in the air.
	for (const char *keys : {"", "\"mass\" \"25\"", "\"noimpact\" \"1\"", "\"notPushable\" \"1\"",
			 "\"density\" \"0.02\" \"bouncyness\" \"0.6\""}) {
		SCOPED_TRACE(keys);
		ASSERT_EQ(Load({"\"classname\" \"info_player_start\" \"origin\" \"0 -900 -100\"",
					   BrushEntity("m", std::string("\"classname\" \"moveable\" \"nodrop\" \"1\" ") + keys, BOX_MINS,
						   BOX_MAXS)},
					  floor),
			"");
		game->SpawnPlayer(0);
		Tics(3);
		kaPhysics *body = Moveable()->GetPhysics();
		// The box has to be asleep first, or the fall would not show that the activation woke it.
		ASSERT_TRUE(body->IsAtRest());
		EXPECT_EQ(body->GetOrigin().z, 0.0f) << "put to rest where it stood";

		Activate("m", nullptr);
		const int activated = gameLocal.time;
		const float g = gameLocal.GetGravity().Length();
		// From d = g * t * t / 2 the time is sqrt(2 * 100 / g) seconds; a g of 1000 would give
		// about 447 ms.
		const int landing = activated + int(1000.0f * std::sqrt(2.0f * 100.0f / g));
		RunTo(activated + 150);
		EXPECT_FALSE(body->IsAtRest());
		EXPECT_NEAR(body->GetOrigin().z, -0.5f * g * 0.15f * 0.15f, 3.0f) << "falling freely";
		// The time limit ends the loop for a box that never lands, so the test fails instead of
		// hanging.
		while (body->GetOrigin().z > -99.0f && gameLocal.time < landing + 500) {
			Tics(1);
		}
		// stepped a tic at a time, the fall trails the exact one by a tic or two
		EXPECT_NEAR(gameLocal.time, landing + 16, 24) << "on the floor when free fall gives";
	}
}
