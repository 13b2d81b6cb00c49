// A monster's attacks and wounds in the box room: melee reach and strikes
// on the player with the saving throw, direct damage, projectiles with their
// count and attack cone, the damage feedback, pain and whom it turns on, and
// death into a ragdoll or a death model with its drops.
#include <cmath>
#include <string>
#include <vector>

#include "CombatFixture.h"
#include "framework/ContentsFlags.h"
#include "support/NullSoundSystem.h"
#include "vesk/SysCvar.h"
#include "vesk/af/AFEntity.h"
#include "vesk/player/Harvest.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/Item.h"

namespace {

// Every case uses a fresh pair, since the range is read from the spawn keys and the foe's box
// decides the reach. That box starts 10 units before its origin: at 70 it begins at 60, within the
// range of 64, while at 80 it begins at 70 and is out of reach.
TEST_F(MonstersFight, MeleeReachNeedsARangeAndTheEnemyInTheBox) {
	const struct {
		const char *range;
		const char *foeAt;
		bool reach;
	} cases[] = {
		{ "64", "60 0 0", true },
		{ "64", "70 0 0", true },  // its box reaches from 60
		{ "64", "80 0 0", false },
		{ "0", "20 0 0", false },  // no range: never, even touching
	};
	for (const auto &c : cases) {
		kaMonsterProbe *monster = Fighter({ { "melee_range", c.range } });
		EXPECT_FALSE(monster->TestMelee());  // no enemy
		kaActor *foe = Actor({}, c.foeAt);
		monster->SetEnemy(foe);
		EXPECT_EQ(monster->TestMelee(), c.reach) << c.range << " " << c.foeAt;
		delete foe;
		delete monster;
	}
}

// No tic runs between the strike and the checks, so the attack time must equal the current game
// time exactly.
TEST_F(MonstersFight, AMeleeHitLowersThePlayersHealthAndKicksItAway) {
	kaPlayer *player = ThePlayer();
	kaMonsterProbe *monster = Fighter({}, "40 0 0");
	monster->SetEnemy(player);
	const int before = player->health;
	EXPECT_TRUE(monster->AttackMelee("melee_probe"));
	EXPECT_LT(player->health, before);
	EXPECT_EQ(monster->lastAttackTime, gameLocal.time);

	// An unknown definition name must raise a game error that names it, not pass as a miss. Both
	// ways of dealing damage are tried, because each has a message of its own.
	EXPECT_NE(GameError([&] { monster->AttackMelee("no_such_melee"); }).find("Unknown melee 'no_such_melee'"),
		std::string::npos);
	EXPECT_NE(GameError([&] { monster->DirectDamage("no_such_damage", player); })
				  .find("Unknown damage def 'no_such_damage' on '"),
		std::string::npos);
}

// A strike that would kill the player misses during the first second of
// each window of at least five seconds, at the two easy skills only.
TEST_F(MonstersFight, TheSavingThrowSparesThePlayerAtEasySkills) {
	kaPlayer *player = ThePlayer();
	kaMonsterProbe *monster = Fighter({}, "40 0 0");
	monster->SetEnemy(player);
	const int now = gameLocal.time;
	// The strike takes 30 at skill 1, so health 30 is lethal and health 100 is not. Skill 0 scales
	// it to 24, which just kills a player at 24. A last throw 6000 ms ago lies beyond the five
	// second window and opens a new one; 1500 ms ago is past the sparing second but too early for
	// a new window.
	const struct {
		int skill;
		int health;
		int sinceLastThrow;
		bool hit;
		bool saved;
		int lastThrow;  // after the strike
	} cases[] = {
		{ 1, 30, 6000, false, true, now },         // a new window opens
		{ 0, 24, 500, false, true, now - 500 },    // inside its first second (30 x 0.8)
		{ 1, 100, 6000, true, false, now - 6000 },  // not lethal: no throw
		{ 2, 30, 6000, true, false, now - 6000 },   // hard: never saved
		{ 1, 30, 1500, true, false, now - 1500 },   // past the first second
	};
	for (const auto &c : cases) {
		g_skill.SetInteger(c.skill);
		player->health = c.health;
		// With no armor to absorb a share, health alone decides whether the strike is lethal.
		player->inventory.armor = 0;
		player->savingThrowTime = now - c.sinceLastThrow;
		// The log keeps the messages of earlier cases, so the search below starts where this case
		// begins.
		const size_t start = logged.size();
		// A hit in the case before leaves this flag true, which would hide a strike that fails to
		// set it.
		monster->AI_HIT_ENEMY = false;
		EXPECT_EQ(monster->AttackMelee("melee_probe"), c.hit) << c.skill << " " << c.sinceLastThrow;
		EXPECT_EQ(monster->AI_HIT_ENEMY, c.hit) << c.skill << " " << c.sinceLastThrow;
		EXPECT_EQ(logged.find("Saving throw.\n", start) != std::string::npos, c.saved) << c.skill;
		// The throw time moves only when a new window opens. A save inside a running window leaves
		// it at now - 500, so repeated strikes cannot stretch the sparing second.
		EXPECT_EQ(player->savingThrowTime, c.lastThrow) << c.skill;
	}
	// The skill is a global setting that outlives this test, so it is put back to 1 for the tests
	// that follow.
	g_skill.SetInteger(1);
}

// The attack name is the sign of a running attack. It survives a victim that takes no damage and a
// null victim, and is emptied once damage is really dealt, so one attack cannot strike twice.
TEST_F(MonstersFight, DirectDamageOnWhatTakesNoneKeepsTheAttackRunning) {
	kaMonsterProbe *monster = Fighter();
	kaActor *victim = Actor({}, "40 0 0");
	monster->BeginAttack("melee_probe");
	victim->fl.takedamage = false;
	monster->DirectDamage("melee_probe", victim);
	EXPECT_EQ(monster->attackName, "melee_probe");
	EXPECT_EQ(victim->health, 100);
	monster->DirectDamage("melee_probe", nullptr);
	EXPECT_EQ(monster->attackName, "melee_probe");

	victim->fl.takedamage = true;
	monster->DirectDamage("melee_probe", victim);
	EXPECT_EQ(monster->attackName, "");
	EXPECT_LT(victim->health, 100);
}

// Without a projectile definition the launch gives null and a logged message, not an error. With
// three projectiles a single call must add three entities, though just one pointer comes back.
TEST_F(MonstersFight, ALaunchFiresEachProjectileAndReturnsTheLast) {
	kaMonsterProbe *unarmed = Fighter({ { "name", "bare" } });
	EXPECT_EQ(unarmed->LaunchProjectile(nullptr, nullptr, false), nullptr);
	EXPECT_NE(logged.find("bare (monster_probe) doesn't have a projectile specified"), std::string::npos);

	kaMonsterProbe *monster =
		Fighter({ { "def_projectile", "projectile_test" }, { "num_projectiles", "3" }, { "projectile_spread", "5" } });
	const int before = CountOf<kaProjectile>();
	kaProjectile *last = monster->LaunchProjectile(nullptr, nullptr, false);
	ASSERT_NE(last, nullptr);
	EXPECT_EQ(CountOf<kaProjectile>(), before + 3);
	// Finds the newest projectile by its entity number, which works as long as later spawns get
	// higher slots. Empty slots are null and are skipped.
	kaProjectile *newest = nullptr;
	for (kaEntity *ent : gameLocal.entities) {
		if (ent && ent->IsType(kaProjectile::Type) && (!newest || ent->entityNumber > newest->entityNumber)) {
			newest = static_cast<kaProjectile *>(ent);
		}
	}
	EXPECT_EQ(last, newest);
	EXPECT_EQ(last->GetOwner(), monster);
	// Even a shot 5 degrees off the axis keeps 0.996 of its speed along x, so the spread alone
	// cannot push a fast projectile far below its full speed.
	EXPECT_GT(last->GetPhysics()->GetLinearVelocity().x, 1900.0f);  // forward along +x, within the spread
	EXPECT_EQ(monster->lastAttackTime, gameLocal.time);
}

// Facing +x, a target behind the monster is shot at the edge of the cone.
TEST_F(MonstersFight, TheAttackConeClampsTheYawOfAShotBehind) {
	// From the monster at x 100 the first target lies at (-200, 20), a yaw of about 174 degrees,
	// and is clamped to 70. The second is its mirror image at about -174 and goes to -70, so the
	// side of the target picks the edge of the cone.
	const struct {
		const char *targetAt;
		float yaw;
	} cases[] = {
		{ "-100 20 0", 70.0f },
		{ "-100 -20 0", -70.0f },
	};
	for (const auto &c : cases) {
		kaMonsterProbe *monster = Fighter({ { "def_projectile", "projectile_test" } }, "100 0 0");
		kaActor *target = Actor({}, c.targetAt);
		kaProjectile *shot = monster->LaunchProjectile(nullptr, target, true);
		ASSERT_NE(shot, nullptr);
		const kaVec3 v = shot->GetPhysics()->GetLinearVelocity();
		// The same direction can be written as 290 or -70 degrees; normalizing brings both to the
		// range the table uses.
		EXPECT_NEAR(kaMath::AngleNormalize180(v.ToYaw()), monster->CurrentYaw() + c.yaw, 0.01f) << c.targetAt;
		delete target;
		delete monster;
	}
}

TEST_F(MonstersFight, OwnProjectilesHurtByHalfAndHitsOnTheEnemyAreReported) {
	kaMonsterProbe *monster = Fighter({ { "def_projectile", "projectile_test" } });
	kaEntity *shot = monster->CreateProjectile(kaVec3(0, 0, 40), kaVec3(1, 0, 0));
	kaActor *foe = Actor({}, "100 0 0");
	monster->SetEnemy(foe);
	// Halving rounds up: 9 becomes 5, and 1 stays 1, so a hit is not reduced to nothing. It
	// applies when the monster is struck by its own projectile; with the monster itself as
	// inflictor the full 9 remains. A hit on the enemy keeps its damage and raises the flag.
	const struct {
		kaEntity *victim;
		kaEntity *inflictor;
		int damage, taken;
		bool hitEnemy;
	} cases[] = {
		{ monster, shot, 9, 5, false },
		{ monster, shot, 1, 1, false },
		{ monster, monster, 9, 9, false },
		{ foe, shot, 9, 9, true },
	};
	for (const auto &c : cases) {
		monster->AI_HIT_ENEMY = false;
		// The feedback changes the damage through its argument, so it gets a copy and the table
		// stays as it is.
		int damage = c.damage;
		monster->DamageFeedback(c.victim, c.inflictor, damage);
		EXPECT_EQ(damage, c.taken) << c.damage;
		EXPECT_EQ(monster->AI_HIT_ENEMY, c.hitEnemy) << c.damage;
	}
}

TEST_F(MonstersFight, PainTurnsTheMonsterOnThoseItFightsBack) {
	kaMonsterProbe *monster = Fighter({ { "rank", "2" } });
	kaEntity *inflictor = Actor({ { "special_damage", "2" } }, "-100 0 0");
	// its own attack: pain and damage, nothing else
	monster->AI_SPECIAL_DAMAGE = 7.0f;
	// The 7 set beforehand differs from the inflictor's special damage of 2, so finding it
	// unchanged shows that the inflictor was not consulted.
	monster->Pain(inflictor, monster, 5, kaVec3(1, 0, 0), 0);
	EXPECT_TRUE(monster->AI_DAMAGE);
	EXPECT_EQ(float(monster->AI_SPECIAL_DAMAGE), 7.0f);
	EXPECT_EQ(monster->GetEnemy(), nullptr);

	// On team 1 the rank decides: an attacker equal to the monster's rank 2 is let off, one of
	// rank 1 is fought. The attacker from team 0 is fought without any rank given.
	const struct {
		std::initializer_list<std::pair<const char *, const char *>> keys;
		bool turnsOn;
	} cases[] = {
		{ { { "team", "1" }, { "rank", "2" } }, false },
		{ { { "team", "1" }, { "rank", "1" } }, true },
		{ { { "team", "0" } }, true },
	};
	int n = 0;
	for (const auto &c : cases) {
		kaActor *attacker = Actor(c.keys, "100 0 0");
		monster->ClearEnemy();
		monster->AI_DAMAGE = false;
		monster->Pain(inflictor, attacker, 5, kaVec3(1, 0, 0), 0);
		EXPECT_TRUE(monster->AI_DAMAGE) << n;
		// Special damage comes from the inflictor and is taken over even when the attacker is let
		// off.
		EXPECT_EQ(float(monster->AI_SPECIAL_DAMAGE), 2.0f) << n;
		EXPECT_EQ(monster->GetEnemy() == attacker, c.turnsOn) << n;
		// Turning on an attacker also makes it the alert entity; one that is let off must not
		// raise the alert.
		EXPECT_EQ(gameLocal.GetAlertEntity() == attacker, c.turnsOn) << n;
		// The attacker is deleted next, so the monster lets go of it first.
		monster->ClearEnemy();
		delete attacker;
		n++;
	}
}

TEST_F(MonstersFight, DeathStopsTheMonsterAndSpawnsEachDrop) {
	// Three keys that share the start def_drops, with different endings, must each yield an item.
	// The monster stands away from the world's origin so that the place of the drops can be told
	// from a default.
	kaMonsterProbe *monster = Fighter({ { "def_drops", "item_medkit" }, { "def_drops2", "item_medkit" },
										  { "def_dropsExtra", "item_medkit" }, { "def_projectile", "projectile_test" } },
		"64 32 0");
	kaActor *foe = Actor({}, "-100 0 0");
	monster->SetEnemy(foe);
	monster->BeginAttack("melee_probe");
	monster->CreateProjectile(kaVec3(64, 32, 40), kaVec3(1, 0, 0));
	const int items = CountOf<kaItem>();

	monster->Killed(nullptr, foe, 200, kaVec3(1, 0, 0), 0);
	EXPECT_TRUE(monster->AI_DEAD);
	EXPECT_EQ(monster->Move().moveType, MOVETYPE_DEAD);
	EXPECT_EQ(monster->GetEnemy(), nullptr);
	EXPECT_EQ(monster->attackName, "");
	EXPECT_EQ(monster->MonsterPhysics().GetContents(), 0);
	ASSERT_NE(monster->CurrentState(), nullptr);
	// The state is looked up as a part of the name, so a scope in front of it does no harm.
	EXPECT_NE(std::string(monster->CurrentState()->Name()).find("state_Killed"), std::string::npos);
	EXPECT_EQ(CountOf<kaItem>(), items + 3);
	int atTheBody = 0;
	for (kaEntity *ent : gameLocal.entities) {

		// Compares the origin each item was spawned with, not where it is now, so later movement
		// cannot matter. The items start 0.25 above the body's origin at 64 32 0.
		atTheBody += ent && ent->IsType(kaItem::Type) && kaStr(ent->spawnArgs.GetString("origin")) == "64 32 0.25";
	}
	EXPECT_EQ(atTheBody, 3);
	EXPECT_FALSE(monster->CanPlayChatterSounds());

	// dead, it only flinches
	monster->AI_PAIN = false;
	// Killing a dead monster again must stop at the pain flag; running the whole death once more
	// would double the three drops.
	monster->Killed(nullptr, foe, 10, kaVec3(1, 0, 0), 0);
	EXPECT_TRUE(monster->AI_PAIN);
	EXPECT_EQ(CountOf<kaItem>(), items + 3);
}

// A ragdoll leaves an active articulated figure. A death model instead swaps the model and puts
// the body to rest with no velocity, and it cannot be grabbed.
TEST_F(MonstersFight, AMonsterDiesIntoItsRagdollOrItsDeathModel) {
	kaMonsterProbe *limp = Fighter({ { "ragdoll", "ragdoll_test" } });
	limp->Killed(nullptr, nullptr, 200, kaVec3(1, 0, 0), 0);
	EXPECT_TRUE(limp->IsActiveAF());

	kaMonsterProbe *statue = Fighter({ { "model_death", "ragdoll_test" } }, "0 64 0");
	statue->Killed(nullptr, nullptr, 200, kaVec3(1, 0, 0), 0);
	EXPECT_FALSE(statue->IsActiveAF());
	EXPECT_TRUE(statue->noGrab);
	EXPECT_TRUE(statue->MonsterPhysics().IsAtRest());
	EXPECT_EQ(statue->MonsterPhysics().GetLinearVelocity(), vec3_origin);
	ASSERT_NE(statue->GetAnimator()->ModelDef(), nullptr);
	EXPECT_EQ(kaStr(statue->GetAnimator()->ModelDef()->GetName()), "ragdoll_test");

	// what is left to harvest from the body
	kaMonsterProbe *husk =
		Fighter({ { "harvest_on_death", "1" }, { "def_harvest_type", "item_medkit" } }, "0 -64 0");
	// The harvest type decides what is left behind: an item definition gives an item, a
	// harvestable one a body bound to the monster, and an unknown name leaves the harvest entity
	// empty.
	husk->Killed(nullptr, nullptr, 200, kaVec3(1, 0, 0), 0);
	ASSERT_NE(husk->harvestEntity.GetEntity(), nullptr);
	EXPECT_TRUE(husk->harvestEntity.GetEntity()->IsType(kaItem::Type));
	// a harvestable body is attached to the monster it was left by
	kaMonsterProbe *carcass =
		Fighter({ { "harvest_on_death", "1" }, { "def_harvest_type", "harvest_probe" } }, "-64 0 0");
	carcass->Killed(nullptr, nullptr, 200, kaVec3(1, 0, 0), 0);
	kaEntity *harvestable = carcass->harvestEntity.GetEntity();
	ASSERT_NE(harvestable, nullptr);
	EXPECT_TRUE(harvestable->IsType(kaHarvestable::Type));
	EXPECT_EQ(harvestable->GetBindMaster(), carcass);
	EXPECT_EQ(harvestable->GetPhysics()->GetOrigin(), carcass->GetPhysics()->GetOrigin());
	kaMonsterProbe *bare = Fighter({ { "harvest_on_death", "1" }, { "def_harvest_type", "no_such_def" } }, "0 -128 0");
	bare->Killed(nullptr, nullptr, 200, kaVec3(1, 0, 0), 0);
	EXPECT_EQ(bare->harvestEntity.GetEntity(), nullptr);
}

// Writes down the sounds started on the voice channel.
class VoiceEmitter : public tavro_test::NullSoundEmitter {
public:
	// Only channel 1 is recorded, so sounds on other channels do not disturb the count.
	int StartSound(const kaSoundShader *shader, int channel, float, int, bool) override {
		if (channel == 1) {
			voice.push_back(shader->GetName());
		}
		return 0;
	}
	std::vector<std::string> voice;
};

// Hands the same emitter to everyone who asks, so the test can read all voices in one place. The
// emitter is a member and lives exactly as long as the world.
class VoiceWorld : public tavro_test::NullSoundWorld {
public:
	kaSoundEmitter *AllocSoundEmitter() override { return &emitter; }
	VoiceEmitter emitter;
};

// The death cry sounds once for a ragdoll or a death model, and once more
// when a death model follows a ragdoll; a body that does neither is silent.
TEST_F(MonstersFight, TheDeathCrySoundsForEachWayOfDying) {
	const struct {
		std::initializer_list<std::pair<const char *, const char *>> keys;
		size_t cries;
	} cases[] = {
		{ {}, 0 },
		{ { { "ragdoll", "ragdoll_test" } }, 1 },
		{ { { "model_death", "ragdoll_test" } }, 1 },
		{ { { "ragdoll", "ragdoll_test" }, { "model_death", "ragdoll_test" } }, 2 },
	};
	// outlives every entity that may keep its emitter
	static VoiceWorld sounds;
	LoadOnce();
	gameSoundWorld = &sounds;
	int n = 0;
	for (const auto &c : cases) {
		kaMonsterProbe *monster = Fighter(c.keys, "0 80 0");
		monster->spawnArgs.Set("snd_death", "test/click");
		// Whatever the monster voiced while spawning is dropped, leaving just the sounds of its
		// death.
		sounds.emitter.voice.clear();
		monster->Killed(nullptr, nullptr, 200, kaVec3(1, 0, 0), 0);
		// The expected list holds the cry's name as many times as the case has cries, so one
		// comparison checks both the number and the sound.
		EXPECT_EQ(sounds.emitter.voice, std::vector<std::string>(c.cries, "test/click")) << n;
		monster->FreeSoundEmitter(true);
		delete monster;
		n++;
	}
	// The pointer is global; left set, it would send the sounds of later tests into this recorder.
	gameSoundWorld = nullptr;
}

// Showing works out contents and damage from the spawn keys again, and the two are independent: a
// big monster has no contents yet takes damage, while one with noDamage keeps its body contents
// and takes none.
TEST_F(MonstersFight, HidingTakesTheMonsterOutOfTheFightAndShowingBringsItBack) {
	const struct {
		std::initializer_list<std::pair<const char *, const char *>> keys;
		int shownContents;
		bool shownTakesDamage;
	} cases[] = {
		{ {}, CONTENTS_BODY, true },
		{ { { "use_combat_bbox", "1" } }, CONTENTS_BODY | CONTENTS_SOLID, true },
		{ { { "big_monster", "1" } }, 0, true },
		{ { { "noDamage", "1" } }, CONTENTS_BODY, false },
	};
	int n = 0;
	for (const auto &c : cases) {
		kaMonsterProbe *monster = Fighter(c.keys);
		// Set by hand so that the check after hiding sees it being cleared.
		monster->AI_ENEMY_VISIBLE = true;
		monster->Hide();
		EXPECT_TRUE(monster->IsHidden()) << n;
		EXPECT_EQ(monster->MonsterPhysics().GetContents(), 0) << n;
		EXPECT_FALSE(monster->fl.takedamage) << n;
		EXPECT_FALSE(monster->AI_ENEMY_VISIBLE) << n;
		EXPECT_FALSE(monster->CanPlayChatterSounds()) << n;
		monster->Show();
		EXPECT_EQ(monster->MonsterPhysics().GetContents(), c.shownContents) << n;
		EXPECT_EQ(monster->fl.takedamage, c.shownTakesDamage) << n;
		delete monster;
		n++;
	}
}

TEST_F(MonstersFight, IdleChatterCanBeTurnedOffButNotWhileFighting) {
	kaMonsterProbe *quiet = Fighter({ { "no_idle_chatter", "1" } });
	kaMonsterProbe *chatty = Fighter({}, "0 60 0");
	EXPECT_FALSE(quiet->CanPlayChatterSounds());
	EXPECT_TRUE(chatty->CanPlayChatterSounds());
	kaActor *foe = Actor({}, "-100 0 0");
	quiet->SetEnemy(foe);
	EXPECT_TRUE(quiet->CanPlayChatterSounds());
	// The enemy is still set here, so this shows that death outweighs the fight.
	quiet->AI_DEAD = true;
	EXPECT_FALSE(quiet->CanPlayChatterSounds());
}

TEST_F(MonstersFight, JointEffectsNeedAJointTheAnimatorKnows) {
	kaMonsterProbe *monster = Fighter({ { "name", "fx" } });
	particleEmitter_s pe{};
	const int now = gameLocal.time;
	gameLocal.time = 0;  // the first frame: time 0 would not show
	EXPECT_NE(monster->SpawnParticlesOnJoint(pe, "smoke_probe", "head"), nullptr);
	gameLocal.time = now;
	// The start time is moved from 0 to 1, because 0 is what an emitter that is not running holds,
	// as the failed start below shows.
	EXPECT_EQ(pe.time, 1);
	EXPECT_EQ(pe.joint, monster->GetAnimator()->GetJointHandle("head"));

	// A failed start also resets the emitter that was running, so the caller is not left with the
	// old particle and time.
	EXPECT_EQ(monster->SpawnParticlesOnJoint(pe, "smoke_probe", "tail"), nullptr);
	EXPECT_NE(logged.find("Unknown particleJoint 'tail' on 'fx'"), std::string::npos);
	EXPECT_EQ(pe.particle, nullptr);
	EXPECT_EQ(pe.time, 0);
	EXPECT_EQ(monster->SpawnParticlesOnJoint(pe, "", "head"), nullptr);
	EXPECT_EQ(pe.joint, 0);

	monster->TriggerFX("tail", "fx_probe");
	EXPECT_NE(logged.find("Unknown fx joint 'tail' on entity fx"), std::string::npos);
}

TEST_F(MonstersFight, AnEmitterIsStartedOncePerNameAndStoppedByName) {
	kaMonsterProbe *monster = Fighter({ { "name", "jet" } });
	const int before = EntityCount();
	kaEntity *first = monster->StartEmitter("exhaust", "flash", "smoke_probe.prt");
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(EntityCount(), before + 1);
	EXPECT_TRUE(first->IsBoundTo(monster));
	// The name alone identifies an emitter: another joint and particle under a known name give
	// back the first entity and spawn nothing. Names are compared with regard to case, as the
	// lookup of "Exhaust" shows.
	EXPECT_EQ(monster->StartEmitter("exhaust", "head", "other.prt"), first);
	EXPECT_EQ(EntityCount(), before + 1);
	EXPECT_EQ(monster->GetEmitter("exhaust"), first);
	EXPECT_EQ(monster->GetEmitter("Exhaust"), nullptr);

	// refused: an unknown joint, a name longer than 63 characters
	EXPECT_EQ(monster->StartEmitter("other", "tail", "smoke_probe.prt"), nullptr);
	// 64 characters are one too many. Cutting off the first leaves 63, the longest name accepted.
	const std::string longName(64, 'n');
	EXPECT_EQ(monster->StartEmitter(longName.c_str(), "flash", "smoke_probe.prt"), nullptr);
	EXPECT_NE(monster->StartEmitter(longName.substr(1).c_str(), "flash", "smoke_probe.prt"), nullptr);
	// The two emitters started count here; the refused calls must not leave an entity behind.
	EXPECT_EQ(EntityCount(), before + 2);

	// Stopping forgets the name and unbinds at once, but the entity itself goes with the next tic.
	// That is why the count is taken after it, with just the emitter of the long name remaining.
	monster->StopEmitter("exhaust");
	EXPECT_EQ(monster->GetEmitter("exhaust"), nullptr);
	EXPECT_FALSE(first->IsBound());
	Tics(1);
	EXPECT_EQ(EntityCount(), before + 1);
}

}  // namespace
