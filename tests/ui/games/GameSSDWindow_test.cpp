// The space shooter: its pools before and while a game runs, the level and
// weapon keys, projection and hit radius by depth, movement, powerups,
// shooting and scoring from scripted mouse input, the level's end and
// bonuses, the super blaster, the nuke, and the save record that puts every
// entity back into its pool entry or is refused.
#include <cmath>

#include "ui/GuiTestSupport.h"
#include "MinigameTestSupport.h"
#include "framework/KeyInput.h"
#include "ui/games/GameSSDWindow.h"

namespace {

// Taking the array by reference lets N be deduced from the pool itself, so a pool of another size
// needs no change here. One entry that is taken or carries another kind makes the whole pool fail.
template <class T, int N>
bool AllFree(T (&pool)[N], int kind) {
	for (T &e : pool) {
		if (e.taken || e.kind != kind) return false;
	}
	return true;
}

// Before any game starts (this test runs first in its program).
TEST(SSDPools, StartFreeWithTheirKindTags) {
	// Asteroids, astronauts and powerups are expected with kind 0 here because they get their kind
	// only when taken. TearDown clears nothing but the taken flag, so entries used by another test
	// keep that kind; this is why the test has to run first.
	EXPECT_TRUE(AllFree(SSDAsteroid::asteroidPool, 0));
	EXPECT_TRUE(AllFree(SSDAstronaut::astronautPool, 0));
	EXPECT_TRUE(AllFree(SSDExplosion::explosionPool, SSD_ENTITY_EXPLOSION));
	EXPECT_TRUE(AllFree(SSDPoints::pointsPool, SSD_ENTITY_POINTS));
	EXPECT_TRUE(AllFree(SSDProjectile::projectilePool, SSD_ENTITY_PROJECTILE));
	EXPECT_TRUE(AllFree(SSDPowerup::powerupPool, 0));
	EXPECT_EQ(kaGameSSDWindow::random.GetSeed(), 0);
	const SSDAsteroid &a = SSDAsteroid::asteroidPool[63];
	EXPECT_EQ(a.materialColor, kaVec4(1, 1, 1, 1));
	EXPECT_EQ(a.labelScale, 1.0f);
	EXPECT_EQ(a.targetRadius, 0.0f);
}

// A game of two levels and two weapons.
const char *const GAME = R"(
	windowDef Desktop { rect 0, 0, 640, 480
		gameSSDDef game { rect 0, 0, 640, 480
			levelcount 2 weaponCount 2
			leveldata01 "10 2" LEVELDATA02 "0 1"
			asteroiddata01 "100 200 50 150 0.1 0.5 1000 3000 20 25 50"
			asteroiddata02 "100 200 50 150 0.1 0.5 1000 3000 20 25 50"
			astronautdata01 "100 200 0 1 2000 4000 10 500 -200"
			powerupdata01 "100 200 0 1 5000 9000"
			weapondata01 "4000 10.9 20.5" weapondata02 "6000 50 40"
		}
	})";

// Drives one game window by hand. Time is the member t, which moves only in Step, and input
// arrives through Click at the time of the last frame drawn. The entity pools are static and
// therefore shared by all tests of the program, while the window and its play list belong to one
// test.
class SSD : public gui_test::MinigameTest {
protected:
	void TearDown() override {
		// the pools outlive the tests
		delete gui.desktop;
		// The deleted desktop must not be left as a dangling pointer for the base TearDown and for
		// the GUI's own destruction. Deleting it here also means it goes while the session double
		// is still installed, since the base TearDown puts the old session back.
		gui.desktop = nullptr;
		for (auto &e : SSDAsteroid::asteroidPool) e.taken = false;
		for (auto &e : SSDAstronaut::astronautPool) e.taken = false;
		for (auto &e : SSDExplosion::explosionPool) e.taken = false;
		for (auto &e : SSDPoints::pointsPool) e.taken = false;
		for (auto &e : SSDProjectile::projectilePool) e.taken = false;
		for (auto &e : SSDPowerup::powerupPool) e.taken = false;
		MinigameTest::TearDown();
	}
	kaGameSSDWindow *LoadGame(const char *text = GAME) {
		// EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
		// returns void.
		EXPECT_TRUE(Load(text));
		return As<kaGameSSDWindow>("game");
	}
	// A running level with no spawning of its own.
	kaGameSSDWindow *Running() {
		// The order matters. The beginLevel flag is acted on by the frame that Step draws,
		// ResetEntities then removes whatever that frame put into play, and Hold comes last so
		// that its spawn times apply to the level already running.
		kaGameSSDWindow *g = LoadGame();
		g->beginLevel = true;
		Step();
		g->ResetEntities();
		Hold(g);
		return g;
	}
	void Hold(kaGameSSDWindow *g) {
		// 1 << 30 milliseconds is about twelve days of game time, far beyond what the 16 ms frames
		// of these tests reach, so no spawn comes due.
		g->runState.tally.nextAsteroidTime = g->runState.tally.nextAstronautTime =
			g->runState.tally.nextPowerupTime = 1 << 30;
	}
	void Step(int frames = 1) {
		// The clock advances before the frame is drawn, so the first Step of a test draws at 1016
		// and t afterwards still names the time of the last frame.
		for (int i = 0; i < frames; i++) Frame(t += 16);
	}
	// Sends press and release as a pair at the same time t: evValue2 is 1 for down and 0 for up.
	// No frame is drawn in between or afterwards, so a test that needs one has to call Step.
	void Click(int key = K_MOUSE1) {
		sysEvent_t ev = {SE_KEY, key, 1, 0, nullptr};
		gui.HandleEvent(&ev, t);
		ev.evValue2 = 0;
		gui.HandleEvent(&ev, t);
	}
	// Puts the cursor on an entity's projected centre.
	void Aim(SSDEntity *e) {
		// Only x and y of the projection are used; its z is the depth. The cursor stays where it
		// is put, so an entity off the centre line that moves in depth drifts away from it.
		const kaVec3 s = e->WorldToScreen(e->position);
		gui.SetCursor(s.x, s.y);
	}
	// Speed and rotation are 0, so the asteroid stays at the depth it is given. The default health
	// of 20 takes two hits of weapon 0, which does 10. The returned pointer refers to the static
	// pool and stays readable after the entity has left the game.
	SSDAsteroid *Asteroid(kaGameSSDWindow *g, const kaVec3 &p, int health = 20) {
		SSDAsteroid *a = SSDAsteroid::GetNewAsteroid(g, p, kaVec2(100, 100), 0.0f, 0.0f, health);
		g->AddToPlayList(a);
		return a;
	}
	int t = 1000;
};

TEST_F(SSD, PoolsRefuseTheEntryAfterTheirLast) {
	kaGameSSDWindow *g = LoadGame();
	for (int i = 0; i < 64; i++) {
		SSDAsteroid *a = SSDAsteroid::GetNewAsteroid(g, kaVec3(0, 0, 0), kaVec2(1, 1), 1, 0, 1);
		ASSERT_NE(a, nullptr);
		// Entries are handed out from the front, so in an empty pool the i-th call gets index i.
		EXPECT_EQ(a->poolIndex, i);
		EXPECT_EQ(a->kind, SSD_ENTITY_ASTEROID);
	}
	EXPECT_EQ(SSDAsteroid::GetNewAsteroid(g, kaVec3(0, 0, 0), kaVec2(1, 1), 1, 0, 1), nullptr);
	for (int i = 0; i < 8; i++) ASSERT_NE(SSDAstronaut::GetNewAstronaut(g, kaVec3(0, 0, 0), 1, 0, 1), nullptr);
	EXPECT_EQ(SSDAstronaut::GetNewAstronaut(g, kaVec3(0, 0, 0), 1, 0, 1), nullptr);
	// with all 16 numbers shown, a score still counts but shows nothing more
	for (int i = 0; i < 16; i++) g->AddScore(SSDAsteroid::GetSpecificAsteroid(0), 10);
	// The 64 asteroids and 8 astronauts were taken from their pools but never added to the play
	// list, so the 16 entries are all score numbers.
	EXPECT_EQ(g->playList.Num(), 16);
	g->AddScore(SSDAsteroid::GetSpecificAsteroid(0), 10);
	EXPECT_EQ(g->playList.Num(), 16);
	// 17 calls of 10 points each, including the one that found no free number to show.
	EXPECT_EQ(g->runState.score, 170);
	// an entry given back is the next one taken
	SSDAsteroid::GetSpecificAsteroid(17)->DestroyEntity();
	EXPECT_EQ(SSDAsteroid::GetNewAsteroid(g, kaVec3(0, 0, 0), kaVec2(1, 1), 1, 0, 1)->poolIndex, 17);
}

TEST_F(SSD, LevelAndWeaponKeysFillTheirRecordsByNumber) {
	kaGameSSDWindow *g = LoadGame();
	ASSERT_EQ(g->levelData.Num(), 2);
	// The values of a key are positional: "10 2" is a spread of 10 and 2 rescues to win, and "0 1"
	// under number 02 asks for one rescue.
	EXPECT_EQ(g->levelData[0].spawnSpread, 10.0f);
	EXPECT_EQ(g->levelData[1].rescuesToWin, 1) << "any case, number 02 is index 1";
	EXPECT_EQ(g->asteroidData[0].damage, 25) << "damage is read before points";
	EXPECT_EQ(g->asteroidData[0].points, 50);
	EXPECT_EQ(g->astronautData[0].killScore, -200);
	EXPECT_EQ(g->powerupData[0].maxSpawnDelay, 9000);
	EXPECT_EQ(g->weaponData[0].damage, 10) << "read as a real and truncated";
	EXPECT_EQ(g->weaponData[0].shotSize, 20);
	EXPECT_EQ(g->weaponData[1].shotSpeed, 6000.0f);

	// Drops what has been logged so far, so that the warnings checked below can only come from the
	// next load.
	TakeLogged();
	g = LoadGame(R"(windowDef Desktop { gameSSDDef game { levelcount 10 weaponCount 1
		asteroiddata10 "1 2 3 4 5 6 7 8 9 10 11" leveldata11 "5 5" weapondata00 "1 2 3" weapondata02 "1 2 3" } })");
	// Numbers are read as two decimal digits and count from 1: asteroiddata10 fills index 9, the
	// last of ten, while 00 lies before the first record and 11 after the last.
	EXPECT_EQ(g->asteroidData[9].points, 11);
	EXPECT_EQ(g->asteroidData[9].damage, 10);
	EXPECT_TRUE(Warned("leveldata11: record 11 outside the 10 the counts made"));
	EXPECT_TRUE(Warned("weapondata00: record 0 outside"));
	EXPECT_TRUE(Warned("weapondata02: record 2 outside the 1"));

	TakeLogged();
	g = LoadGame(R"(windowDef Desktop { gameSSDDef game { levelcount 0 weaponCount -1 beginLevel 1 } })");
	EXPECT_TRUE(Warned("levelcount 0: a space-shooter game needs 1 to 1000"));
	EXPECT_TRUE(Warned("weaponCount -1"));
	// The GUI text sets beginLevel itself, so one plain frame is enough to ask for the level; the
	// refused counts have left no record for it.
	Frame(t);
	EXPECT_FALSE(g->runState.running) << "a level without a record does not start";
	EXPECT_TRUE(Warned("no level 1 among the 0 the GUI defines"));
}

TEST_F(SSD, TheHitRadiusShrinksWithDepth) {
	kaGameSSDWindow *g = LoadGame();
	// Depth is z + 320, so z -220 lies at depth 100, where the radius is still whole.
	SSDAsteroid *a = SSDAsteroid::GetNewAsteroid(g, kaVec3(0, 0, -220), kaVec2(100, 100), 0, 0, 1);
	EXPECT_FLOAT_EQ(a->targetRadius, 30.0f);
	const kaVec3 s = a->WorldToScreen(a->position);
	// The middle of a 640 by 480 screen whose pixels run from 0 to 639 and 0 to 479. With x and y
	// at 0 this centre holds at any depth, so the probes below can change z and keep their cursor
	// position.
	EXPECT_EQ(s, kaVec3(319.5f, 239.5f, 100.0f));
	EXPECT_TRUE(a->HitTest(kaVec2(319.5f + 29.9f, 239.5f))) << "full radius at depth 100";
	EXPECT_FALSE(a->HitTest(kaVec2(319.5f + 30.1f, 239.5f)));
	a->position.z = 3680.0f;
	EXPECT_FALSE(a->HitTest(kaVec2(319.5f, 239.5f))) << "nothing at depth 4000";
	a->position.z = 3000.0f;
	// z 3000 is depth 3320, which is 3220 into the span of 3900 between depths 100 and 4000. 1 -
	// 3220 / 3900 is about 0.174, leaving a radius of roughly 5.2 pixels out of 30.
	const float r = 30.0f * (1.0f - 3220.0f / 3900.0f);
	EXPECT_NEAR(r / 30.0f, 0.17f, 0.01f);
	EXPECT_TRUE(a->HitTest(kaVec2(319.5f + r - 0.05f, 239.5f)));
	EXPECT_FALSE(a->HitTest(kaVec2(319.5f + r + 0.05f, 239.5f)));
	// Tested at the dead centre, which would hit at this depth, so only the flag can cause the
	// miss.
	a->untargetable = true;
	EXPECT_FALSE(a->HitTest(kaVec2(319.5f, 239.5f)));
}

TEST_F(SSD, EntitiesMoveFromTheirSecondUpdate) {
	kaGameSSDWindow *g = Running();
	// Speed is in units per second towards the player and rotation in turns per second: over the
	// 1000 ms below, 500 takes z from 1000 to 500 and 2/360 of a turn adds 2 degrees. The asteroid
	// is not on the play list, so only the explicit Update calls move it.
	SSDAsteroid *a = SSDAsteroid::GetNewAsteroid(g, kaVec3(0, 0, 1000), kaVec2(100, 100), 500.0f, 2.0f / 360.0f, 1);
	a->rotation = 359.0f;
	a->Update();
	EXPECT_EQ(a->position.z, 1000.0f) << "the first update records the time";
	g->gameTime += 1000;
	a->Update();
	EXPECT_EQ(a->deltaTime, 1000);
	EXPECT_FLOAT_EQ(a->position.z, 500.0f);
	EXPECT_NEAR(a->rotation, 1.0f, 1e-3) << "359 and 2 degrees wrap to 1";
}

TEST_F(SSD, ShotsOpenThenDestroyAPowerupAndOnlyAnOpenOneActs) {
	kaGameSSDWindow *g = Running();
	SSDPowerup *p = SSDPowerup::GetNewPowerup(g, 0.0f, 0.0f);
	ASSERT_NE(p, nullptr);
	g->AddToPlayList(p);
	// Kind and position are set by hand so that the test does not depend on what GetNewPowerup
	// chose.
	p->powerupKind = SSDPowerup::POWERUP_TYPE_HEALTH;
	p->position.Set(0, 0, 500);
	Aim(p);
	Step();
	Click();
	EXPECT_EQ(p->openState, SSDPowerup::POWERUP_STATE_OPEN);
	EXPECT_EQ(decls.NameOf(p->material), "game/SSD/powerupHealthOpen");
	EXPECT_EQ(g->runState.tally.hits, 1);
	EXPECT_FALSE(p->untargetable) << "it flies on";
	Step();
	Click();
	EXPECT_TRUE(p->untargetable);
	EXPECT_TRUE(p->harmless);
	EXPECT_EQ(sounds.Count("arcade_explode"), 1);

	// a closed one at the player is removed without effect; an open one heals
	g->runState.health = 50;
	// Closed comes first, so both passes start from health 50: the closed powerup leaves it there
	// and the open one adds 10. At z 50 the powerup counts as having reached the player in the
	// next frame.
	for (int state : {SSDPowerup::POWERUP_STATE_CLOSED, SSDPowerup::POWERUP_STATE_OPEN}) {
		SSDPowerup *q = SSDPowerup::GetNewPowerup(g, 0.0f, 0.0f);
		q->powerupKind = SSDPowerup::POWERUP_TYPE_HEALTH;
		q->openState = state;
		q->position.Set(0, 0, 50);
		g->AddToPlayList(q);
		Step();
		EXPECT_EQ(g->playList.FindIndex(q), -1);
		EXPECT_FALSE(q->taken);
		EXPECT_EQ(g->runState.health, state ? 60 : 50);
	}
}

TEST_F(SSD, ShootingScoresAndTheLevelEndsWithBonuses) {
	kaGameSSDWindow *g = Running();
	EXPECT_EQ(State("player_accuracy"), "0%") << "no shots";
	SSDAsteroid *a = Asteroid(g, kaVec3(0, 0, 500));
	Aim(a);
	Step();
	// The distance shown is the plain z of the target, not its projected depth of 820.
	EXPECT_EQ(State("target_info"), "500 meters");
	Click(K_MOUSE2);
	EXPECT_EQ(g->runState.tally.shots, 0) << "a right click counts nothing";
	Click();
	EXPECT_EQ(a->health, 10) << "weapon 0 takes 10";
	EXPECT_TRUE(a->taken);
	Click();
	EXPECT_TRUE(a->untargetable);
	EXPECT_EQ(g->runState.score, 50);
	EXPECT_EQ(State("player_score"), "50");
	EXPECT_EQ(g->runState.tally.asteroidsDestroyed, 1);
	// Takes one hit of 10 out of its 20 health and survives, so it raises the hit count without
	// adding to the score.
	SSDAsteroid *b = Asteroid(g, kaVec3(200, 100, 900));
	Aim(b);
	Step();
	Click();
	gui.SetCursor(10.0f, 10.0f);
	Step();
	Click();
	Step();
	// Two shots at the first asteroid, one at the second and one at the empty corner: 3 hits out
	// of 4 make the 75% below.
	EXPECT_EQ(g->runState.tally.shots, 4) << "a shot at nothing still counts";
	EXPECT_EQ(g->runState.tally.hits, 3);
	EXPECT_EQ(sounds.Count("arcade_blaster"), 4);
	EXPECT_EQ(State("player_accuracy"), "75%");

	// two rescues end the first of two levels: 75% accuracy gives 500
	SSDAstronaut *s1 = SSDAstronaut::GetNewAstronaut(g, kaVec3(0, 0, 50), 0, 0, 10);
	SSDAstronaut *s2 = SSDAstronaut::GetNewAstronaut(g, kaVec3(100, 0, 50), 0, 0, 10);
	g->AddToPlayList(s1);
	g->AddToPlayList(s2);
	Step();
	EXPECT_EQ(gui.Count("levelComplete"), 1);
	// 50 for the asteroid and 500 for each of the two rescues make 1050. The accuracy bonus of 500
	// and the save bonus of 1000 are added only to the final score, which becomes 2550.
	EXPECT_EQ(g->runState.preBonusScore, 50 + 500 + 500);
	EXPECT_EQ(State("player_accuracy_score"), "500");
	EXPECT_EQ(State("save_accuracy_score"), "1000");
	EXPECT_EQ(g->runState.score, 1050 + 500 + 1000);
	EXPECT_FALSE(g->runState.running);
	EXPECT_EQ(g->runState.nextLevel, 1);
	EXPECT_EQ(sounds.Count("arcade_capture"), 2);

	// the last needed rescue of the last level completes the game
	g->beginLevel = true;
	// The flag now starts nextLevel, index 1, which the GUI shows as 2. This level has to be
	// cleared and held again like the first.
	Step();
	EXPECT_EQ(State("currentLevel"), "2");
	g->ResetEntities();
	Hold(g);
	g->AddToPlayList(SSDAstronaut::GetNewAstronaut(g, kaVec3(0, 0, 50), 0, 0, 10));
	Step();
	EXPECT_EQ(gui.Count("gameComplete"), 1);
	// Still the one from the first level: finishing the last level sends gameComplete instead of
	// levelComplete.
	EXPECT_EQ(gui.Count("levelComplete"), 1);
}

TEST_F(SSD, AsteroidsReachingThePlayerHurtUntilTheGameIsOver) {
	kaGameSSDWindow *g = Running();
	g->runState.health = 30;
	Asteroid(g, kaVec3(0, 0, 60));
	SSDAsteroid *past = Asteroid(g, kaVec3(1000, 0, 60));
	Step();
	// Only the centred asteroid does its 25 damage, 30 - 25 = 5. Had the one at x 1000 hurt as
	// well, the health would be gone and the game over a frame too early.
	EXPECT_EQ(g->runState.health, 5);
	EXPECT_EQ(gui.Count("playerDamage"), 1);
	EXPECT_FALSE(past->taken) << "one that misses the player has passed it";
	Asteroid(g, kaVec3(0, 0, 60));
	Step();
	EXPECT_FALSE(g->runState.running);
	EXPECT_EQ(gui.Count("gameOver"), 1);
	// Like beginLevel, this flag is acted on by the next frame, which sets the health back to 100.
	g->continueGame = true;
	Step();
	EXPECT_TRUE(g->runState.running);
	EXPECT_EQ(g->runState.health, 100);
}

TEST_F(SSD, TheSuperBlasterEndsOnTheFirstFramePastItsTime) {
	kaGameSSDWindow *g = Running();
	// The blaster switches to weapon index 1, so the GUI text has to define two weapons.
	g->OnSuperBlaster();
	const int end = g->gameTime + 10000;
	EXPECT_EQ(g->superBlasterEnd, end);
	EXPECT_EQ(gui.Count("startSuperBlaster"), 1);
	// 10000 ms are exactly 625 frames of 16 ms, so the last pass lands on the end time itself.
	// There the weapon is still 1 and the time left reads 0.00; the Step after the loop is the
	// first one past the end.
	while (g->gameTime < end) {
		Step();
		EXPECT_EQ(g->runState.weapon, 1);
	}
	EXPECT_EQ(State("super_blaster_time"), "0.00");
	Step();
	EXPECT_EQ(g->runState.weapon, 0);
	EXPECT_EQ(g->superBlasterEnd, 0);
	EXPECT_EQ(gui.Count("stopSuperBlaster"), 1);
}

TEST_F(SSD, ANukeScoresEveryAsteroidWithOneSound) {
	kaGameSSDWindow *g = Running();
	for (int i = 0; i < 5; i++) Asteroid(g, kaVec3(float(i * 100), 0, 2000));
	g->OnNuke();
	// Five asteroids at 50 points each, the same as if they had been shot.
	EXPECT_EQ(g->runState.score, 250);
	EXPECT_EQ(g->runState.tally.asteroidsDestroyed, 5);
	EXPECT_EQ(sounds.Count("arcade_explode"), 1);
	EXPECT_EQ(gui.Count("nuke"), 1);
	int points = 0, explosions = 0;
	for (int i = 0; i < g->playList.Num(); i++) {
		points += g->playList[i]->kind == SSD_ENTITY_POINTS;
		explosions += g->playList[i]->kind == SSD_ENTITY_EXPLOSION;
	}
	EXPECT_EQ(points, 5);
	EXPECT_EQ(explosions, 5);
	// scores below 1 show red, the rest green, fading to clear white as they rise
	g->AddScore(g->playList[0], 0);
	// AddScore appends its number to the play list, so the newest entry is the last one and the
	// cast to SSDPoints holds.
	SSDPoints *red = static_cast<SSDPoints *>(g->playList[g->playList.Num() - 1]);
	EXPECT_EQ(red->startColor, kaVec4(1, 0, 0, 1));
	EXPECT_EQ(red->finalColor, kaVec4(1, 1, 1, 0));
	EXPECT_EQ(red->finalPosition.y - red->startPosition.y, 50.0f);
	EXPECT_EQ(red->duration, 1000);
}

TEST_F(SSD, ASaveRestoresEveryEntityIntoItsPoolEntry) {
	kaGameSSDWindow *g = Running();
	SSDPowerup *p = SSDPowerup::GetNewPowerup(g, 100.0f, 0.5f);
	g->AddToPlayList(p);
	p->OnHit(K_MOUSE1);  // opens it behind an explosion anchored to it
	SSDAsteroid *a = Asteroid(g, kaVec3(0, 0, 800));
	Aim(a);
	Step();
	Click();
	g->AddToPlayList(SSDAstronaut::GetNewAstronaut(g, kaVec3(5, 5, 2500), 10, 0, 10));
	g->AddScore(a, 5);
	Step(3);
	// Indexed by kind. The steps above put one of each kind into play, the projectile coming from
	// the click; kind 0 is skipped because no entity in play carries it.
	int kinds[SSD_ENTITY_KINDS] = {};
	for (int i = 0; i < g->playList.Num(); i++) kinds[g->playList[i]->kind]++;
	for (int k = 1; k < SSD_ENTITY_KINDS; k++) EXPECT_GT(kinds[k], 0) << "kind " << k;
	// Kind and index are noted as plain numbers, in play list order, because the second game
	// reuses the same pool entries and overwrites what they hold.
	std::vector<std::pair<int, int>> where;
	for (int i = 0; i < g->playList.Num(); i++) where.push_back({g->playList[i]->kind, g->playList[i]->poolIndex});
	const std::string record = Save(g);
	// One more frame of the original game gives the record that the restored game has to match
	// after the same frame.
	Step();
	const std::string next = Save(g);

	kaGameSSDWindow *copy = LoadGame();
	Restore(copy, record);
	ASSERT_EQ(copy->playList.Num(), int(where.size()));
	for (size_t i = 0; i < where.size(); i++) {
		EXPECT_EQ(copy->playList[int(i)], kaGameSSDWindow::GetSpecificEntity(where[i].first, where[i].second));
		EXPECT_TRUE(copy->playList[int(i)]->taken);
		EXPECT_EQ(copy->playList[int(i)]->game, copy);
	}
	SSDExplosion *anchored = nullptr;
	for (auto &e : SSDExplosion::explosionPool) {
		if (e.taken && e.anchor && e.anchor->kind == SSD_ENTITY_POWERUP) anchored = &e;
	}
	ASSERT_NE(anchored, nullptr);
	// Pool entries never move, so the pointer from the first game can be compared with the
	// restored anchor directly.
	EXPECT_EQ(anchored->anchor, p) << "still anchored to the very powerup";
	EXPECT_EQ(copy->levelData.Num(), 4) << "the records are appended";
	EXPECT_EQ(Save(copy), record) << "the second save writes the first levelCount records";
	// The Step after the first save moved the clock on by 16. Taking that back makes the next Step
	// draw at the very time at which the second record was made.
	t -= 16;
	Step();
	EXPECT_EQ(Save(copy), next) << "the restored game goes on as the saved one did";
}

TEST_F(SSD, ADamagedSaveRecordIsRefusedAndTheGameReset) {
	kaGameSSDWindow *g = Running();
	SSDAsteroid *a = Asteroid(g, kaVec3(0, 0, 800));
	const std::string record = Save(g);
	// the asteroid pool: count 1, then pool index 0 and the record
	const std::string asteroids = std::string("\x01\0\0\0\0\0\0\0\x01\0\0\0", 12);
	// The pattern is built with an explicit length of 12 because it holds zero bytes, at which a
	// plain C string would end. It is three little-endian integers: the count, the pool index and
	// the first value of the entity.
	const size_t at = record.find(asteroids);
	ASSERT_NE(at, std::string::npos);
	std::string badIndex = record;
	// Overwrites the low byte of the index. 64 is the first value outside the pool, whose entries
	// run from 0 to 63.
	badIndex[at + 4] = 64;
	std::string badCount = record;
	badCount[at] = 65;
	// the play list ends the record: one asteroid at pool index 0
	std::string badItem = record;
	// The last four bytes are the pool index of the only play list item, low byte first.
	badItem[badItem.size() - 4] = 70;
	// in range, but an entry the record did not put into play (it may be any
	// other window's, or none's)
	std::string freeItem = record;
	freeItem[freeItem.size() - 4] = 5;
	const std::pair<std::string, const char *> cases[] = {
		{badIndex, "asteroids index 64 outside its pool of 64"},
		{badCount, "65 asteroids in a pool of 64"},
		{badItem, ""},
		{freeItem, ""},
		{record.substr(0, at + 20), ""},
	};
	// The last case ends the record 8 bytes after the matched pattern, inside the asteroid's own
	// data. Every case must end in the same reset, wherever the reading stopped.
	for (const auto &c : cases) {
		TakeLogged();
		// A fresh asteroid in play for each pass, since the refusal before it emptied the list;
		// otherwise the checks for an empty list and a freed entry would prove nothing.
		a = Asteroid(g, kaVec3(0, 0, 800));
		Restore(g, c.first);
		EXPECT_TRUE(Warned("damaged space-shooter save record")) << c.first.size();
		EXPECT_TRUE(Warned(c.second)) << c.second;
		EXPECT_EQ(g->playList.Num(), 0);
		EXPECT_FALSE(g->runState.running);
		EXPECT_FALSE(a->taken) << "entries the damaged record took are given back";
		// A frame drawn after the refusal shows that the reset window can still be drawn.
		Step();
	}
}

}  // namespace
