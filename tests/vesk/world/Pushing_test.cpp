// Pushing in a running game: what a mover does to the real entities in its
// way or on it (a rider's view turns with a rotater, a crusher damages an
// actor, a projectile in the way explodes, a moveable item that asks for it
// is gibbed) and the player walking into a moveable pushes it.
#include <cmath>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "vesk/physics/Physics_Parametric.h"
#include "vesk/physics/Push.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/Moveable.h"

namespace {

class Pushing : public WorldTest {
protected:
	std::string OwnDefs() const override {
		return "entityDef moveable { \"spawnclass\" \"kaMoveable\" }\n"
			   "entityDef moveable_item { \"spawnclass\" \"kaMoveableItem\" }\n"
			   "entityDef damage_crush { \"damage\" \"5\" }\n"
			   "entityDef projectile_probe { \"spawnclass\" \"kaProjectile\" \"mins\" \"-2 -2 -2\" "
			   "\"maxs\" \"2 2 2\" \"mass\" \"1\" }\n";
	}
	void BeforeStart() override { Add("materials/solid.mtr", "textures/solid\n{\n}\n"); }
	// A brush entity as BrushEntity makes it, of solid brushes.
	static std::string Solid(const std::string &classname, const std::string &name, const std::string &keys,
		const kaVec3 &mins, const kaVec3 &maxs) {
		std::string text = "\"classname\" \"" + classname + "\" " + BrushEntity(name, keys, mins, maxs);
		for (size_t at = text.find("textures/trigger"); at != std::string::npos; at = text.find("textures/trigger")) {
			text.replace(at, strlen("textures/trigger"), "textures/solid");
		}
		return text;
	}
	// The player stands at the origin on a wide floor, with the entities.
	void StartOnFloor(std::vector<std::string> entities) {
		entities.push_back(
			Solid("func_static", "floor", "\"solid\" \"1\"", kaVec3(-512, -512, -16), kaVec3(512, 512, 0)));
		LoadWithPlayer(entities);
		Tics(10);
	}
	void RunFor(int ms, const usercmd_t &cmd = usercmd_t()) {
		const int end = gameLocal.time + ms;
		while (gameLocal.time < end) {
			Tics(1, cmd);
		}
	}
	static float Yaw(const char *name) { return Named(name)->GetPhysics()->GetAxis().ToAngles().yaw; }
};

// A player standing on a rotater turns with it: its delta view angles' yaw
// follows the rotater's yaw.
TEST_F(Pushing, ARiderOnARotaterTurnsWithIt) {
	LoadWithPlayer({Solid("func_rotating", "r", "\"neverdormant\" \"1\" \"start_on\" \"1\"", kaVec3(-64, -64, -16),
		kaVec3(64, 64, 0))});
	Tics(10);
	const float yaw0 = Yaw("r");
	const float delta0 = Player()->GetDeltaViewAngles().yaw;
	RunFor(300);
	const float turned = kaMath::AngleNormalize180(Yaw("r") - yaw0);
	ASSERT_GT(std::fabs(turned), 10.0f) << "the rotater turns";
	EXPECT_NEAR(kaMath::AngleNormalize180(Player()->GetDeltaViewAngles().yaw - delta0), turned, 1.0f);
}

// A mover pushing with the crush flag damages the actor it cannot move and
// goes on; a projectile in a pusher's way explodes.
TEST_F(Pushing, ACrusherDamagesAnActorAndAProjectileInTheWayExplodes) {
	StartOnFloor({Solid("func_mover", "m", "\"move_time\" \"0.5\"", kaVec3(-64, -64, 100), kaVec3(64, 64, 116)),
		"\"classname\" \"projectile_probe\" \"name\" \"shot\" \"origin\" \"40 0 4\""});
	kaProjectile *shot = static_cast<kaProjectile *>(Named("shot"));
	shot->Launch(kaVec3(40, 0, 4), kaVec3(0, 0, 1), vec3_origin);
	ASSERT_EQ(shot->GetProjectileState(), kaProjectile::LAUNCHED);
	static_cast<kaPhysics_Parametric *>(Named("m")->GetPhysics())->SetPusher(PUSHOPT_CRUSH);
	const int health = Player()->health;
	Named("m")->ProcessEvent(kaEventDef::FindEvent("moveToPos"), kaVec3(0, 0, -110));
	EXPECT_EQ(GameError([this] { RunFor(1000); }), "");
	EXPECT_LT(Player()->health, health);
	EXPECT_NEAR(Named("m")->GetPhysics()->GetOrigin().z, -110.0f, 0.01f) << "the crusher went on";
	EXPECT_EQ(shot->GetProjectileState(), kaProjectile::EXPLODED);
}

// The player walking into a moveable pushes it (the walk's push takes
// moveables only).
TEST_F(Pushing, APlayerWalkingIntoAMoveablePushesIt) {
	StartOnFloor({Solid("moveable", "box", "\"nodrop\" \"1\"", kaVec3(40, -16, 0), kaVec3(72, 16, 48))});
	const float x0 = Named("box")->GetPhysics()->GetOrigin().x;
	usercmd_t cmd = {};
	cmd.forwardmove = 127;
	RunFor(1500, cmd);
	EXPECT_GT(Named("box")->GetPhysics()->GetOrigin().x, x0 + 8.0f);
}

// A moveable item with "gib" set that blocks a mover is gibbed (removed);
// one without stays where it is.
TEST_F(Pushing, ABlockingMoveableItemIsGibbedWhenItSaysSo) {
	for (const bool gib : {false, true}) {
		SCOPED_TRACE(gib);
		StartOnFloor({Solid("func_mover", "m", "\"move_time\" \"0.5\"", kaVec3(136, -64, 100), kaVec3(264, 64, 116)),
			Solid("moveable_item", "item", std::string("\"nodrop\" \"1\" \"gib\" \"") + (gib ? "1" : "0") + "\"",
				kaVec3(192, -8, 0), kaVec3(208, 8, 16))});
		ASSERT_NE(Named("item"), nullptr);
		Named("m")->ProcessEvent(kaEventDef::FindEvent("moveToPos"), kaVec3(0, 0, -110));
		RunFor(1000);
		EXPECT_EQ(Named("item") == nullptr, gib);
		game->MapShutdown();
	}
}

}  // namespace
