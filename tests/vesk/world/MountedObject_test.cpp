// Mounted objects and weapons: the look limits around the object's yaw, the
// player bound by a touch and kept there, the script a mount starts, the
// turret and the weapon's rate of fire, and a save with a player mounted.
#include <cstring>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "kalib/services/File.h"
#include "vesk/script/Program.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/MountedObject.h"

namespace {

// Mounts a player on an object by touch or activation and feeds it user commands, then checks what
// the mount does to the view, the script and the shots. The fixture supplies the entity
// definitions and a script whose counter shows how often a mount called it. Shots are seen only as
// a rise in the number of live projectiles from one tic to the next.
class Mounted : public WorldTest {
protected:
	std::string OwnDefs() const override {
		return "entityDef func_mountedobject { \"spawnclass\" \"kaFuncMountedObject\" }\n"
			   "entityDef func_mountedweapon { \"spawnclass\" \"kaFuncMountedWeapon\" }\n"
			   "entityDef projectile_test { \"spawnclass\" \"kaProjectile\" \"mins\" \"-1 -1 -1\" \"maxs\" \"1 1 1\" "
			   "\"velocity\" \"10 0 0\" \"fuse\" \"10\" \"mass\" \"1\" }\n";
	}
	std::string MainScript() const override { return "float mounts;\nvoid on_mount() { mounts = mounts + 1; }\n"; }
	// Reads the script's counter out of the program's memory. The -1 stands for a variable that
	// was not found, which keeps a script that failed to load apart from a count of 0.
	float Mounts() {
		float f = -1.0f;
		if (const kaVarDef *def = gameLocal.program.GetDef(nullptr, "mounts", &def_namespace)) {
			memcpy(&f, def->value.bytePtr, sizeof(f));
		}
		return f;
	}
	// Gives null for a missing name as well as for an entity of another class. A mounted weapon
	// passes too, since it derives from the object, so the weapon tests can cast the result
	// further.
	static kaFuncMountedObject *Object(const char *name) {
		kaEntity *ent = Named(name);
		return ent && ent->IsType(kaFuncMountedObject::Type) ? static_cast<kaFuncMountedObject *>(ent) : nullptr;
	}
	// Counts projectiles that exist now, not those ever fired: one removed in the same tic as
	// another is launched would hide the shot.
	static int Projectiles() {
		int n = 0;
		for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
			n += ent->IsType(kaProjectile::Type);
		}
		return n;
	}
};

TEST_F(Mounted, TheLookLimitsLieAroundTheObjectsYaw) {
	struct Case {
		const char *angle, *harc;
		int yawMin, yawMax;
	};
	// The limits are yaw minus and plus harc, each brought into -180 to 180. For 170 and 45 that
	// is 125 and 215, which becomes -145, so the minimum can be the larger number. A harc of 180
	// around 90 gives -90 and 270, which meet at -90.
	const Case cases[] = {
		{"170", "45", 125, -145},
		{"0", "45", -45, 45},
		{"-90", "30", -120, -60},
		{"190", "30", 160, -140},
		{"90", "180", -90, -90},
	};
	for (const Case &c : cases) {
		ASSERT_EQ(Load({std::string("\"classname\" \"func_mountedobject\" \"name\" \"m\" \"angle\" \"") + c.angle +
						"\" \"harc\" \"" + c.harc + "\" \"varc\" \"20\""}),
			"");
		int yawMin = 0, yawMax = 0, pitch = 0;
		Object("m")->GetAngleRestrictions(yawMin, yawMax, pitch);
		EXPECT_EQ(yawMin, c.yawMin) << c.angle << " " << c.harc;
		EXPECT_EQ(yawMax, c.yawMax) << c.angle << " " << c.harc;
		EXPECT_EQ(pitch, 20);
	}
}

TEST_F(Mounted, ATouchBindsThePlayerForGoodAndLimitsItsView) {
	LoadWithPlayer({"\"classname\" \"func_mountedobject\" \"name\" \"m\" \"origin\" \"0 0 0\" \"harc\" \"30\" "
					"\"varc\" \"10\" \"call\" \"on_mount\"",
		"\"classname\" \"thing\" \"name\" \"other\""});
	kaFuncMountedObject *m = Object("m");
	Touch("m", Named("other"));
	EXPECT_FALSE(m->IsMounted()) << "only a player mounts";
	Touch("m", Player());
	EXPECT_TRUE(m->IsMounted());
	EXPECT_EQ(m->GetMountedPlayer(), Player());
	EXPECT_EQ(Player()->GetBindMaster(), m);
	EXPECT_EQ(Player()->mountedObject, m);
	// The script's effect is read after a tic has given its thread time to run.
	Tics(1);
	EXPECT_EQ(Mounts(), 1.0f) << "the mount starts the script function";
	Touch("m", Player());
	Tics(1);
	EXPECT_EQ(Mounts(), 1.0f) << "an occupied object changes nothing";

	// the view turns far left and up: it stops at the limits
	usercmd_t cmd = {};
	// Command angles are 16-bit with 65536 units to a full turn, so 90 degrees is 16384. Both
	// angles lie well beyond the limits of 30 and 10.
	cmd.angles[1] = int16_t(90.0f * 65536.0f / 360.0f);
	cmd.angles[0] = int16_t(-60.0f * 65536.0f / 360.0f);
	cmd.forwardmove = 127;
	const kaVec3 origin = Player()->GetPhysics()->GetOrigin();
	Tics(10, cmd);
	// The object has no "angle" key, so its yaw is 0 and harc 30 lets the view go from -30 to 30.
	// Looking up is negative pitch, hence -10.
	EXPECT_NEAR(Player()->viewAngles.yaw, 30.0f, 0.01f);
	EXPECT_NEAR(Player()->viewAngles.pitch, -10.0f, 0.01f);
	EXPECT_TRUE(Player()->GetPhysics()->GetOrigin().Compare(origin, 0.01f)) << "the moves are zeroed";
}

TEST_F(Mounted, AnUnknownFunctionWarnsAndTheMountStillWorks) {
	logged.clear();
	// The warning comes while the map loads, so the log is emptied before this call and not after
	// it.
	LoadWithPlayer({"\"classname\" \"func_mountedobject\" \"name\" \"m\" \"call\" \"no_such\""});
	EXPECT_NE(logged.find("kaFuncMountedObject 'm' at (0 0 0) calls unknown function 'no_such'"), std::string::npos)
		<< logged;
	Activate("m", Player());
	EXPECT_TRUE(Object("m")->IsMounted());
}

TEST_F(Mounted, TheWeaponTurnsItsTurretAndFiresAtItsRate) {
	LoadWithPlayer({"\"classname\" \"func_mountedweapon\" \"name\" \"gun\" \"target\" \"rec\" \"target1\" \"barrel\" "
					"\"def_projectile\" \"projectile_test\" \"firerate\" \"3\"",
		"\"classname\" \"recorder\" \"name\" \"rec\"",
		"\"classname\" \"func_static\" \"name\" \"barrel\" \"origin\" \"0 0 40\""});
	Tics(1);
	kaFuncMountedWeapon *gun = static_cast<kaFuncMountedWeapon *>(Object("gun"));
	// The first target is a recorder and has to be passed over; "barrel" is a func_static and is
	// taken although it comes second.
	EXPECT_EQ(gun->GetTurret(), Named("barrel")) << "the first static target";
	EXPECT_NEAR(gun->GetFireDelay(), 1000.0f / 3.0f, 1e-3f);
	Activate("gun", Player());
	usercmd_t cmd = {};
	cmd.buttons = BUTTON_ATTACK;
	cmd.angles[1] = int16_t(20.0f * 65536.0f / 360.0f);
	std::vector<int> shots;
	// The button stays down the whole time, so the gaps between shots show the weapon's own delay.
	// A shot is dated by the tic in which the count rose.
	for (int i = 0; i < 150; i++) {
		const int before = Projectiles();
		Tics(1, cmd);
		if (Projectiles() > before) {
			shots.push_back(gameLocal.time);
		}
	}
	ASSERT_GE(shots.size(), 5u);
	for (size_t i = 1; i < shots.size(); i++) {
		// on the first tic past a third of a second
		const int gap = shots[i] - shots[i - 1];
		// The delay is 333.3 ms but shots can only fall on tics, so a gap may exceed it by up to
		// one tic, here 17 ms, and may never be shorter.
		EXPECT_TRUE(gap > 1000.0f / 3.0f && gap <= 1000.0f / 3.0f + 17.0f) << i << ": " << gap;
	}
	EXPECT_NEAR(Named("barrel")->GetPhysics()->GetAxis().ToAngles().yaw, 20.0f, 0.5f);
	kaVec3 eye;
	kaMat3 axis;
	Player()->GetViewPos(eye, axis);
	// The muzzle is 128 units ahead of the player's eye along the view and 20 units below it, so
	// it follows the view and not the barrel's place.
	EXPECT_TRUE(gun->GetMuzzleOrigin().Compare(eye + 128.0f * axis[0] - 20.0f * axis[2], 0.5f));
	// without the button nothing more
	const int fired = Projectiles();
	// These tics carry no attack button and last longer than one fire delay, so a weapon that kept
	// firing would show.
	Tics(30);
	EXPECT_EQ(Projectiles(), fired);
}

TEST_F(Mounted, AWeaponWithoutARateTurretOrProjectileNeverFires) {
	logged.clear();
	// "still" has both a projectile and a turret, so only its zero rate can hold it back. "bare"
	// lacks both and is there for the two messages.
	LoadWithPlayer({"\"classname\" \"func_mountedweapon\" \"name\" \"still\" \"target\" \"barrel\" "
					"\"def_projectile\" \"projectile_test\" \"firerate\" \"0\"",
		"\"classname\" \"func_mountedweapon\" \"name\" \"bare\" \"origin\" \"100 0 0\"",
		"\"classname\" \"func_static\" \"name\" \"barrel\" \"origin\" \"0 0 40\""});
	Tics(1);
	EXPECT_NE(logged.find("Invalid projectile on func_mountedweapon."), std::string::npos);
	EXPECT_NE(logged.find("kaFuncMountedWeapon::Spawn:  Please target one model for a turret\n"), std::string::npos);
	EXPECT_EQ(static_cast<kaFuncMountedWeapon *>(Object("bare"))->GetTurret(), nullptr);
	Activate("still", Player());
	usercmd_t cmd = {};
	cmd.buttons = BUTTON_ATTACK;
	const int before = Projectiles();
	Tics(30, cmd);
	EXPECT_EQ(Projectiles(), before);
}

TEST_F(Mounted, APlayerSavedOnAMountStaysWithinItsLimitsAfterTheLoad) {
	LoadWithPlayer({"\"classname\" \"func_mountedobject\" \"name\" \"m\" \"harc\" \"30\" \"varc\" \"10\""});
	Activate("m", Player());
	Tics(1);
	const std::string saved = SaveGameBytes();
	kaFile_Memory file("save", saved.data(), int(saved.size()));
	ASSERT_TRUE(game->InitFromSaveGame("maps/test.map", nullptr, nullptr, &file));
	// The load builds the entities anew, so the object must be looked up again by name; pointers
	// from before it are stale.
	kaFuncMountedObject *m = Object("m");
	ASSERT_TRUE(m);
	EXPECT_TRUE(m->IsMounted());
	EXPECT_EQ(m->GetMountedPlayer(), Player());
	int yawMin = 0, yawMax = 0, pitch = 0;
	m->GetAngleRestrictions(yawMin, yawMax, pitch);
	EXPECT_EQ(yawMin, -30);
	EXPECT_EQ(yawMax, 30);
	EXPECT_EQ(pitch, 10);
}

}  // namespace
