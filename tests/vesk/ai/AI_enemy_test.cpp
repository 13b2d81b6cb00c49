// A monster's enemies in the box room: how it reacts to others, picking an
// enemy and dropping a dead one, tracking it by sight and by an alert heard
// near by, whether a remembered spot is still worth trusting, waking by
// activation and by the flashlight, and its talk state.
#include <string>

#include "CombatFixture.h"
#include "vesk/entities/Camera.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/weapons/Weapon.h"
#include "vesk/world/WorldSpawn.h"

namespace {

TEST_F(MonstersFight, ReactionsDependOnVisibilityTeamAndRank) {
	kaMonsterProbe *ranked = Fighter({ { "rank", "2" } });
	kaMonsterProbe *plain = Fighter();
	const struct {
		std::initializer_list<std::pair<const char *, const char *>> keys;
		bool hide;
		bool notarget;
		int ranked, plain;
	} cases[] = {
		{ { { "team", "0" } }, false, false, 7, 7 },
		{ { { "team", "0" } }, false, true, 3, 3 },
		{ { { "team", "0" } }, true, false, 0, 0 },
		{ { { "team", "1" }, { "rank", "1" } }, false, false, 1, 0 },
		{ { { "team", "1" }, { "rank", "2" } }, false, false, 0, 0 },
		{ { { "team", "1" }, { "rank", "-1" } }, false, false, 1, 0 },
	};
	int n = 0;
	for (const auto &c : cases) {
		kaActor *other = Actor(c.keys, "100 0 0");
		other->fl.notarget = c.notarget;
		if (c.hide) {
			other->Hide();
		}
		EXPECT_EQ(ranked->ReactionTo(other), c.ranked) << n;
		EXPECT_EQ(plain->ReactionTo(other), c.plain) << n;
		delete other;
		n++;
	}
	EXPECT_EQ(plain->ReactionTo(gameLocal.world), ATTACK_IGNORE);
	kaPlayer *player = ThePlayer();
	EXPECT_EQ(plain->ReactionTo(player), 7);
	player->noclip = true;
	EXPECT_EQ(plain->ReactionTo(player), ATTACK_IGNORE);
}

TEST_F(MonstersFight, AnEnemyIsPickedTrackedBySightAndDroppedWhenItDies) {
	kaMonsterProbe *monster = Fighter({}, "100 0 0");
	kaActor *foe = Actor({}, "-100 0 0");

	monster->SetEnemy(foe);
	ASSERT_EQ(monster->GetEnemy(), foe);
	EXPECT_FALSE(monster->AI_ENEMY_DEAD);
	EXPECT_EQ(foe->enemyList.Next(), monster);
	EXPECT_EQ(monster->lastSeenEnemyPos, foe->GetPhysics()->GetOrigin());

	// the same enemy again changes nothing, not even the remembered spot
	foe->GetPhysics()->SetOrigin(kaVec3(-120, 30, 0));
	monster->SetEnemy(foe);
	EXPECT_EQ(monster->lastSeenEnemyPos, kaVec3(-100, 0, 0));

	// seen across the room: the spot follows the enemy
	monster->UpdateEnemyPosition();
	EXPECT_TRUE(monster->AI_ENEMY_VISIBLE);
	EXPECT_EQ(monster->lastSeenEnemyPos, kaVec3(-120, 30, 0));
	EXPECT_EQ(monster->lastReachableEnemyPos.ToVec2(), kaVec2(-120, 30));

	// standing in the air, the enemy has no floor to be reached on
	foe->GetPhysics()->SetOrigin(kaVec3(-120, 30, 100));
	monster->UpdateEnemyPosition();
	EXPECT_EQ(monster->lastReachableEnemyPos.ToVec2(), kaVec2(-120, 30));
	EXPECT_LT(monster->lastReachableEnemyPos.z, 1.0f);
	EXPECT_EQ(monster->lastSeenEnemyPos, kaVec3(-120, 30, 100));

	// the think drops an enemy that died
	foe->health = 0;
	Tics(1);
	EXPECT_EQ(monster->GetEnemy(), nullptr);
	EXPECT_TRUE(monster->AI_ENEMY_DEAD);
	EXPECT_EQ(foe->enemyList.Next(), nullptr);
}

TEST_F(MonstersFight, ADeadActorOrADeadMonsterLeavesNoEnemy) {
	kaMonsterProbe *monster = Fighter();
	kaActor *corpse = Actor({ { "health", "0" } }, "-100 0 0");
	corpse->health = 0;
	monster->SetEnemy(corpse);
	EXPECT_EQ(monster->GetEnemy(), nullptr);
	EXPECT_TRUE(monster->AI_ENEMY_DEAD);
	EXPECT_EQ(corpse->enemyList.Next(), nullptr);

	kaActor *living = Actor({}, "-100 40 0");
	monster->AI_DEAD = true;
	monster->SetEnemy(living);
	EXPECT_EQ(monster->GetEnemy(), nullptr);
}

// Moving to the enemy, the monster learns whether it can reach it: not in
// the air, and with navigation data only where a route leads.
TEST_F(MonstersFight, AnEnemyInTheAirCannotBeReached) {
	LoadOnce();
	AddAAS("aas_fits", kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 72)));
	for (const bool navigation : { false, true }) {
		kaMonsterProbe *monster = Fighter({ { "use_aas", navigation ? "aas_fits" : "none" } });
		ASSERT_EQ(monster->aas != nullptr, navigation);
		kaActor *foe = Actor({}, "150 50 0");
		monster->SetEnemy(foe);
		ASSERT_TRUE(monster->MoveToEnemy()) << navigation;
		foe->GetPhysics()->SetOrigin(kaVec3(150, 50, 150));
		monster->SetEnemyPosition();
		EXPECT_TRUE(monster->AI_DEST_UNREACHABLE) << navigation;
		foe->GetPhysics()->SetOrigin(kaVec3(120, -40, 0));
		monster->SetEnemyPosition();
		EXPECT_FALSE(monster->AI_DEST_UNREACHABLE) << navigation;
		EXPECT_EQ(monster->Move().destination, monster->lastSeenReachableEnemyPos) << navigation;
		EXPECT_EQ(monster->lastSeenReachableEnemyPos.ToVec2(), kaVec2(120, -40)) << navigation;
		monster->ClearEnemy();
		EXPECT_EQ(monster->Move().moveStatus, MOVE_STATUS_DEST_NOT_FOUND) << navigation;
		delete foe;
		delete monster;
	}
}

// An enemy out of sight (outside the room) that raised the alert this tic
// is heard within 2048 units.
TEST_F(MonstersFight, AnAlertIsHeardFromJustUnder2048Units) {
	kaMonsterProbe *monster = Fighter();
	const kaVec3 origin = monster->GetPhysics()->GetOrigin();
	for (const float distance : { 2047.0f, 2048.0f }) {
		kaActor *foe = Actor({}, "0 0 0");
		const kaVec3 away = origin + kaVec3(distance, 0, 0);
		foe->GetPhysics()->SetOrigin(away);
		monster->SetEnemy(foe);
		const kaVec3 before = monster->lastSeenEnemyPos;
		gameLocal.AlertAI(foe);
		monster->UpdateEnemyPosition();
		EXPECT_FALSE(monster->AI_ENEMY_VISIBLE) << distance;
		EXPECT_EQ(monster->lastSeenEnemyPos, distance < 2048.0f ? away : before) << distance;
		monster->ClearEnemy();
		delete foe;
	}
}

// The block against the room's -x wall hides what is inside it.
TEST_F(MonstersFight, ARememberedSpotIsTrustedOnlyOutOfSight) {
	kaMonsterProbe *monster = Fighter({}, "0 0 0");
	EXPECT_FALSE(monster->EnemyPositionValid());
	const struct {
		const char *where;
		bool valid;
	} cases[] = {
		{ "-236 0 20", true },
		{ "150 60 0", false },
	};
	for (const auto &c : cases) {
		kaActor *foe = Actor({}, c.where);
		monster->SetEnemy(foe);
		monster->AI_ENEMY_VISIBLE = false;
		EXPECT_EQ(monster->EnemyPositionValid(), c.valid) << c.where;
		monster->AI_ENEMY_VISIBLE = true;
		EXPECT_TRUE(monster->EnemyPositionValid()) << c.where;
		monster->ClearEnemy();
		delete foe;
	}
}

// Whether an actor standing at a point would see the monster there: the
// block against the -x wall hides it, outside the room nothing is seen.
TEST_F(MonstersFight, ASightLineFromAnActorToAPointRisesOverLowCover) {
	kaMonsterProbe *monster = Fighter({}, "0 120 0");
	kaActor *watcher = Actor({}, "100 0 0");
	const struct {
		kaVec3 pos;
		bool seen;
	} cases[] = {
		{ kaVec3(-150, 40, 0), true },
		{ kaVec3(-236, 0, 20), false },
		{ kaVec3(600, 0, 20), false },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(monster->EntityCanSeePos(watcher, watcher->GetPhysics()->GetOrigin(), c.pos), c.seen)
			<< c.pos.ToString();
	}
	EXPECT_TRUE(monster->MonsterPhysics().GetClipModel()->IsLinked());
}

// With no navigation data, or the target in the monster's own area, the
// first visible point of a route is where it starts.
TEST_F(MonstersFight, TheFirstVisiblePointOfAShortRouteIsItsStart) {
	kaMonsterProbe *blind = Fighter();
	const kaVec3 start(10, 20, 1);
	EXPECT_EQ(blind->FirstVisiblePointOnPath(start, kaVec3(200, 0, 1), TRAVEL_WALK), start);
	AddAAS("aas_fits", kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 72)));
	kaMonsterProbe *walker = Fighter({ { "use_aas", "aas_fits" } });
	ASSERT_NE(walker->aas, nullptr);
	EXPECT_EQ(walker->FirstVisiblePointOnPath(start, kaVec3(200, 0, 1), TRAVEL_WALK), start);
	EXPECT_EQ(walker->FirstVisiblePointOnPath(start, kaVec3(2000, 0, 1), TRAVEL_WALK), start);
}

TEST_F(MonstersFight, ActivationAndTheFlashlightWakeTheMonsterAgainstThePlayer) {
	kaPlayer *player = ThePlayer();
	kaMonsterProbe *monster = Fighter({}, "120 0 0");
	monster->TouchedByFlashlight(player);
	EXPECT_FALSE(monster->AI_ACTIVATED);
	EXPECT_EQ(monster->GetEnemy(), nullptr);

	monster->wakeOnFlashlight = true;
	monster->TouchedByFlashlight(player);
	EXPECT_TRUE(monster->AI_ACTIVATED);
	EXPECT_EQ(monster->GetEnemy(), player);

	// a notarget player is still attacked when it wakes the monster, a
	// no-clipping one is not
	kaMonsterProbe *woken = Fighter({}, "120 -60 0");
	player->fl.notarget = true;
	woken->Activate(player);
	EXPECT_EQ(woken->GetEnemy(), player);
	kaMonsterProbe *other = Fighter({}, "120 60 0");
	player->noclip = true;
	other->Activate(nullptr);
	EXPECT_TRUE(other->AI_ACTIVATED);
	EXPECT_EQ(other->GetEnemy(), nullptr);
}

// The player's lit flashlight shines on a monster ahead of it: one that
// wakes by the flashlight turns on the player, another does not.
TEST_F(MonstersFight, ThePlayersFlashlightWakesAMonsterItShinesOn) {
	kaPlayer *player = ThePlayer();
	Tics(30);
	kaWeapon *weapon = player->weapon.GetEntity();
	ASSERT_NE(weapon, nullptr);
	weapon->GetWeaponDef("weapon_flashlight", 8);
	Tics(30);
	const kaVec3 ahead = player->GetPhysics()->GetOrigin() + player->firstPersonAxis[0] * 120.0f;
	for (const bool wakes : { false, true }) {
		kaMonsterProbe *monster = Fighter({}, ahead.ToString());
		monster->wakeOnFlashlight = wakes;
		weapon->ProcessEvent(&EV_Weapon_Flashlight, 1);
		Tics(5);
		EXPECT_EQ(monster->AI_ACTIVATED, wakes);
		EXPECT_EQ(monster->GetEnemy(), wakes ? player : nullptr);
		weapon->ProcessEvent(&EV_Weapon_Flashlight, 0);
		delete monster;
	}
}

TEST_F(MonstersFight, TalkStatesAndTalking) {
	kaPlayer *player = ThePlayer();
	kaMonsterProbe *npc = Fighter({ { "npc_name", "Ola" }, { "talks", "1" }, { "team", "0" } }, "120 0 0");
	EXPECT_EQ(npc->GetTalkState(), TALK_OK);
	npc->TalkTo(player);
	EXPECT_TRUE(npc->AI_TALK);
	EXPECT_EQ(npc->talkTarget.GetEntity(), player);
	npc->TalkTo(nullptr);
	EXPECT_FALSE(npc->AI_TALK);

	npc->Hide();
	EXPECT_EQ(npc->GetTalkState(), TALK_NEVER);
	npc->Show();
	npc->AI_DEAD = true;
	EXPECT_EQ(npc->GetTalkState(), TALK_DEAD);

	// one of the other team spoken to is woken first; a busy one does not listen
	kaMonsterProbe *foe = Fighter({ { "npc_name", "Vek" }, { "talks", "1" } }, "120 60 0");
	foe->TalkTo(player);
	EXPECT_TRUE(foe->AI_ACTIVATED);
	EXPECT_EQ(foe->GetEnemy(), player);
	kaMonsterProbe *busy = Fighter({ { "npc_name", "Ren" } }, "120 -60 0");
	busy->TalkTo(player);
	EXPECT_FALSE(busy->AI_TALK);
	EXPECT_EQ(busy->GetTalkState(), TALK_BUSY);
}

// The player's attack press talks to the character in its focus, once per
// press, and goes to no weapon.
TEST_F(MonstersFight, TheAttackPressTalksToTheCharacterInFocus) {
	kaPlayer *player = ThePlayer();
	kaMonsterProbe *npc = Fighter({{"npc_name", "Ola"}, {"talks", "1"}, {"team", "0"}}, "120 0 0");
	player->focusActor = npc;
	player->prevButtons = BUTTON_ATTACK;
	player->usercmd.buttons = BUTTON_ATTACK;
	player->Weapon_NPC();
	EXPECT_FALSE(npc->AI_TALK) << "held from before, not pressed now";
	player->prevButtons = 0;
	player->Weapon_NPC();
	EXPECT_TRUE(npc->AI_TALK);
	EXPECT_EQ(npc->talkTarget.GetEntity(), player);
	EXPECT_TRUE(player->heldButtonMask & BUTTON_ATTACK);
	player->focusActor = nullptr;
}

// A cinematic removes the monsters fighting an active enemy (the player
// always thinks); one without an enemy stays, as does one marked for the
// cinematic and every monster when the camera ignores enemies.
TEST_F(MonstersFight, ACinematicRemovesTheMonstersFightingAnActiveEnemy) {
	kaPlayer *player = ThePlayer();
	ASSERT_TRUE(player->IsActive());
	kaEntityPtr<kaMonsterProbe> fighting, calm, spared;
	fighting = Fighter({}, "120 0 0");
	calm = Fighter({}, "120 60 0");
	spared = Fighter({{"cinematic", "1"}}, "200 0 0");
	fighting->SetEnemy(player);
	spared->SetEnemy(player);
	ASSERT_EQ(fighting->GetEnemy(), player);

	kaDict args;
	args.Set("name", "ignoring");
	args.Set("ignore_enemies", "1");
	kaCamera *ignoring = static_cast<kaCamera *>(gameLocal.SpawnEntityType(kaCameraView::Type, &args));
	gameLocal.SetCamera(ignoring);
	kaEvent::ServiceEvents();
	gameLocal.SetCamera(nullptr);
	EXPECT_NE(fighting.GetEntity(), nullptr) << "the camera ignores enemies";

	args.Set("name", "cutscene");
	args.Set("ignore_enemies", "0");
	kaCamera *camera = static_cast<kaCamera *>(gameLocal.SpawnEntityType(kaCameraView::Type, &args));
	gameLocal.SetCamera(camera);
	kaEvent::ServiceEvents();
	gameLocal.SetCamera(nullptr);
	EXPECT_EQ(fighting.GetEntity(), nullptr);
	EXPECT_NE(calm.GetEntity(), nullptr);
	EXPECT_NE(spared.GetEntity(), nullptr) << "marked for the cinematic";
}

// With g_showEnemies the player's think lists the monsters hunting it, by
// number and name, and counts them.
TEST_F(MonstersFight, ThePlayersThinkListsItsEnemiesWhenAsked) {
	kaPlayer *player = ThePlayer();
	kaEntityPtr<kaMonsterProbe> first, second;
	first = Fighter({}, "120 0 0");
	second = Fighter({}, "120 60 0");
	first->SetEnemy(player);
	second->SetEnemy(player);
	size_t start = Logged().size();
	player->Think();
	EXPECT_EQ(Logged().find("enemies\n", start), std::string::npos) << "only when asked";

	g_showEnemies.SetBool(true);
	start = Logged().size();
	player->Think();
	g_showEnemies.SetBool(false);
	const std::string listed = Logged().substr(start);
	for (kaMonsterProbe *m : {first.GetEntity(), second.GetEntity()}) {
		EXPECT_NE(listed.find(va("enemy (%d)'%s'\n", m->entityNumber, m->name.c_str())), std::string::npos) << listed;
	}
	EXPECT_NE(listed.find("2: enemies\n"), std::string::npos) << listed;
}

// The player keeps where it last stood on each navigation set, also while
// no floor lies below it; without a set the answer is no area at the
// player's origin.
TEST_F(MonstersFight, ThePlayerIsFoundWhereItLastStoodOnTheNavigation) {
	LoadOnce();
	AddAAS("aas_split", kaBounds(kaVec3(-16, -16, 0), kaVec3(16, 16, 72)),
		{kaBounds(kaVec3(-240, -240, 0), kaVec3(60, 240, 100)), kaBounds(kaVec3(120, -240, 0), kaVec3(240, 240, 100))});
	kaPlayer *player = ThePlayer();
	kaAAS *navigation = gameLocal.GetAAS("aas_split");
	ASSERT_NE(navigation, nullptr);
	player->SetOrigin(kaVec3(0, 0, 1));
	Tics(2);
	kaVec3 pos;
	int start = 0;
	EXPECT_TRUE(player->GetAASLocation(navigation, pos, start));
	EXPECT_NE(start, 0);

	player->SetOrigin(kaVec3(180, 0, 1));
	Tics(2);
	int there = 0;
	EXPECT_TRUE(player->GetAASLocation(navigation, pos, there));
	EXPECT_NE(there, start);
	EXPECT_EQ(pos.ToVec2(), kaVec2(180, 0));

	// no floor within reach below: the last spot stays
	player->noclip = true;
	player->SetOrigin(kaVec3(0, 0, 300));
	Tics(2);
	int kept = 0;
	EXPECT_TRUE(player->GetAASLocation(navigation, pos, kept));
	EXPECT_EQ(kept, there);
	EXPECT_EQ(pos.ToVec2(), kaVec2(180, 0));

	EXPECT_FALSE(player->GetAASLocation(nullptr, pos, kept));
	EXPECT_EQ(kept, 0);
	EXPECT_EQ(pos, player->GetPhysics()->GetOrigin());
	player->noclip = false;
}

// A player standing still on a monster slides off it, away from its middle.
TEST_F(MonstersFight, APlayerStandingOnAMonsterSlidesOff) {
	kaPlayer *player = ThePlayer();
	kaMonsterProbe *monster = Fighter({}, "120 0 0");
	const float top = monster->GetPhysics()->GetAbsBounds()[1].z;
	player->SetOrigin(kaVec3(124, 0, top + 1));
	Tics(3);
	ASSERT_EQ(player->playerPhysics.GetGroundEntity(), monster);
	Tics(30);
	EXPECT_NE(player->playerPhysics.GetGroundEntity(), monster);
	EXPECT_GT(player->GetPhysics()->GetOrigin().x, 140.0f);
}

}  // namespace
