// The space-shooter window: level and weapon records from its GUI keys, the
// frame (requests, spawning, moving, shooting, collisions with the player,
// scoring, the level's end), the GUI state it publishes, drawing in depth
// order and the save record.
#include "ui/games/GameSSDWindow.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "framework/KeyInput.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/sound.h"
#include "framework/session/Session.h"
#include "kalib/Parser.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/Sys.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"

// One generator for all space-shooter windows and for the entities too, so a draw in one place
// changes the sequence seen by the others.
kaRandom kaGameSSDWindow::random(0);

// Milliseconds of game time for each drawn frame while the game runs. Speeds and delays therefore
// depend on the number of frames, not on the clock.
static const int FRAME_TIME = 16;
static const float SPAWN_Z = 3000.0f;
// In game time: 10 seconds, or about 625 frames of 16 ms.
static const int SUPER_BLASTER_TIME = 10000;

kaGameSSDWindow::kaGameSSDWindow(kaDeviceContext *d, kaUserInterfaceLocal *g) : kaWindow(d, g) {
	CommonInit();
}

kaGameSSDWindow::kaGameSSDWindow(kaUserInterfaceLocal *g) : kaWindow(g) {
	CommonInit();
}

// The pools outlive the window, so entries it did not give back would stay taken for the other
// windows.
kaGameSSDWindow::~kaGameSSDWindow() {
	ResetGameStats();
	// entries a save game gave this window outside its play list go back too
	SSDEntity::ReleaseEntries(this);
}

// Shared by both constructors. It ties the four request flags to the GUI state keys of the same
// names and leaves the game stopped, with full health and no levels until the GUI's keys are
// parsed.
void kaGameSSDWindow::CommonInit() {
	crosshair.InitCrosshairs();
	kaDict *state = gui->GetStateDict();
	beginLevel.SetGuiInfo(state, "beginLevel");
	resetGame.SetGuiInfo(state, "resetGame");
	continueGame.SetGuiInfo(state, "continueGame");
	refreshGuiData.SetGuiInfo(state, "refreshGuiData");
	beginLevel = false;
	resetGame = false;
	continueGame = false;
	refreshGuiData = false;

	// The player is a flat 640 by 480 rectangle at depth 0, centred on the origin; CheckForHits
	// tests against it.
	playerBounds = kaBounds(kaVec3(-320.0f, -240.0f, 0.0f), kaVec3(320.0f, 240.0f, 0.0f));
	levelCount = 0;
	weaponCount = 0;
	gameTime = 0;
	soundChannel = 0;
	superBlasterEnd = 0;
	memset(&runState, 0, sizeof(runState));

	// The results are not needed here. The lookups make the materials and sounds known before play
	// instead of at the first spawn or shot.
	declManager->FindMaterial("game/SSD/asteroid");
	declManager->FindMaterial("game/SSD/astronaut");
	for (const char *m : SSDExplosion::explosionMaterials) {
		declManager->FindMaterial(m);
	}
	declManager->FindMaterial("game/SSD/fball");
	for (const auto &pair : SSDPowerup::powerupMaterials) {
		declManager->FindMaterial(pair[0]);
		declManager->FindMaterial(pair[1]);
	}
	declManager->FindSound("arcade_blaster");
	declManager->FindSound("arcade_capture");
	declManager->FindSound("arcade_explode");

	ResetGameStats();
}

// The names are compared without regard to case, and any other name goes on to the base window.
kaWinVar *kaGameSSDWindow::GetWinVarByName(const char *varName, bool winLookup, drawWin_t **owner) {
	if (!kaStr::Icmp(varName, "beginLevel")) return &beginLevel;
	if (!kaStr::Icmp(varName, "resetGame")) return &resetGame;
	if (!kaStr::Icmp(varName, "continueGame")) return &continueGame;
	if (!kaStr::Icmp(varName, "refreshGuiData")) return &refreshGuiData;
	return kaWindow::GetWinVarByName(varName, winLookup, owner);
}

// ------------------------------------------------------------ GUI keys

// A count key: refused, with the parser's warning, outside 1 .. MAX_RECORDS.
static bool ParseCount(kaParser *src, const char *what, int &count) {
	// The caller's count is left alone when the number is refused.
	const int n = src->ParseInt();
	if (n < 1 || n > kaGameSSDWindow::MAX_RECORDS) {
		src->Warning("%s %d: a space-shooter game needs 1 to %d", what, n, kaGameSSDWindow::MAX_RECORDS);
		return false;
	}
	count = n;
	return true;
}

template <class T>
static void AppendZeroed(kaList<T> &list, int count) {
	// Filling by bytes works because the records are plain ints and floats. Zeroed records also
	// let a level go without, say, a powerup record.
	T zero;
	memset(&zero, 0, sizeof(zero));
	for (int i = 0; i < count; i++) {
		list.Append(zero);
	}
}

// The counts must come before the records in the GUI file, because a record's number is checked
// against the lists that the counts made.
bool kaGameSSDWindow::ParseInternalVar(const char *varName, kaParser *src) {
	kaWinBool *const vars[] = {&beginLevel, &resetGame, &continueGame, &refreshGuiData};
	static const char *const names[] = {"beginLevel", "resetGame", "continueGame", "refreshGuiData"};
	for (int i = 0; i < 4; i++) {
		if (!kaStr::Icmp(varName, names[i])) {
			*vars[i] = src->ParseBool();
			return true;
		}
	}
	if (!kaStr::Icmp(varName, "levelcount")) {
		// The four lists grow together, so an index that fits levelData fits the other three as
		// well.
		if (ParseCount(src, "levelcount", levelCount)) {
			AppendZeroed(levelData, levelCount);
			AppendZeroed(asteroidData, levelCount);
			AppendZeroed(astronautData, levelCount);
			AppendZeroed(powerupData, levelCount);
		}
		return true;
	}
	if (!kaStr::Icmp(varName, "weaponCount")) {
		if (ParseCount(src, "weaponCount", weaponCount)) {
			AppendZeroed(weaponData, weaponCount);
		}
		return true;
	}
	typedef void (kaGameSSDWindow::*recordParser_t)(int, const kaStr &);
	static const struct {
		const char *key;
		recordParser_t parse;
	} records[] = {
		{"leveldata", &kaGameSSDWindow::ParseLevelData},
		{"asteroiddata", &kaGameSSDWindow::ParseAsteroidData},
		{"weapondata", &kaGameSSDWindow::ParseWeaponData},
		{"astronautdata", &kaGameSSDWindow::ParseAstronautData},
		{"powerupdata", &kaGameSSDWindow::ParsePowerupData},
	};
	const kaStr key = varName;
	for (const auto &r : records) {
		// The key only has to contain the name, in any case, since its number follows:
		// "leveldata03" matches "leveldata". With two characters read, "leveldata1" gives "a1",
		// which atoi turns into 0, so single digits need a leading zero.
		if (key.Find(r.key, false) < 0) {
			continue;
		}
		// the record's number is the key's last two characters
		const int number = key.Length() >= 2 ? atoi(key.c_str() + key.Length() - 2) : atoi(key.c_str());
		// The value is read before the number is checked, so that the parser stands behind it even
		// when the record is refused.
		kaStr value;
		ParseString(src, value);
		// Weapons have a count of their own; the other four kinds have one record for each level.
		const int count = r.parse == &kaGameSSDWindow::ParseWeaponData ? weaponData.Num() : levelData.Num();
		if (number < 1 || number > count) {
			src->Warning("%s: record %d outside the %d the counts made", varName, number, count);
			return true;
		}
		(this->*r.parse)(number - 1, value);
		return true;
	}
	return kaWindow::ParseInternalVar(varName, src);
}

// The speeds, spins and spawn delays that astronaut and powerup records begin with.
template <class T>
static void ParseMotion(kaParser &p, T &d) {
	// Asteroid records hold sizes between the speeds and the spins, so they cannot use this and
	// are read field by field.
	d.minSpeed = p.ParseFloat();
	d.maxSpeed = p.ParseFloat();
	d.minSpin = p.ParseFloat();
	d.maxSpin = p.ParseFloat();
	d.minSpawnDelay = p.ParseInt();
	d.maxSpawnDelay = p.ParseInt();
}

void kaGameSSDWindow::ParseLevelData(int index, const kaStr &text) {
	// The key's value is a string of its own with the numbers in a fixed order, so it gets a
	// separate parser.
	kaParser p(text.c_str(), text.Length(), "LevelData");
	levelData[index].spawnSpread = p.ParseFloat();
	levelData[index].rescuesToWin = p.ParseInt();
}

void kaGameSSDWindow::ParseAsteroidData(int index, const kaStr &text) {
	kaParser p(text.c_str(), text.Length(), "AsteroidData");
	SSDAsteroidData_t &d = asteroidData[index];
	d.minSpeed = p.ParseFloat();
	d.maxSpeed = p.ParseFloat();
	d.minSize = p.ParseFloat();
	d.maxSize = p.ParseFloat();
	d.minSpin = p.ParseFloat();
	d.maxSpin = p.ParseFloat();
	d.minSpawnDelay = p.ParseInt();
	d.maxSpawnDelay = p.ParseInt();
	d.health = p.ParseInt();
	d.damage = p.ParseInt();
	d.points = p.ParseInt();
}

void kaGameSSDWindow::ParseAstronautData(int index, const kaStr &text) {
	kaParser p(text.c_str(), text.Length(), "AstronautData");
	SSDAstronautData_t &d = astronautData[index];
	ParseMotion(p, d);
	d.health = p.ParseInt();
	d.points = p.ParseInt();
	d.killScore = p.ParseInt();
}

void kaGameSSDWindow::ParsePowerupData(int index, const kaStr &text) {
	kaParser p(text.c_str(), text.Length(), "PowerupData");
	ParseMotion(p, powerupData[index]);
}

void kaGameSSDWindow::ParseWeaponData(int index, const kaStr &text) {
	kaParser p(text.c_str(), text.Length(), "WeaponData");
	SSDWeaponData_t &d = weaponData[index];
	d.shotSpeed = p.ParseFloat();
	// Read as a float and then converted, so the GUI file may give these whole numbers with a
	// decimal point.
	d.damage = WinVar_FloatToInt(p.ParseFloat());
	d.shotSize = WinVar_FloatToInt(p.ParseFloat());
}

// A record of the list at index, or a zeroed one when there is none.
template <class T>
static const T &RecordOrZero(const kaList<T> &list, int index) {
	// Static, so the reference stays good after the return, and zero from the start of the
	// program.
	static T zero;
	// The level and weapon numbers can come from a save game, so the index is checked at each use
	// and not just when a level begins.
	return index >= 0 && index < list.Num() ? list[index] : zero;
}

const SSDLevelData_t &kaGameSSDWindow::LevelData() const {
	return RecordOrZero(levelData, runState.level);
}
const SSDAsteroidData_t &kaGameSSDWindow::AsteroidData() const {
	return RecordOrZero(asteroidData, runState.level);
}
const SSDAstronautData_t &kaGameSSDWindow::AstronautData() const {
	return RecordOrZero(astronautData, runState.level);
}
const SSDPowerupData_t &kaGameSSDWindow::PowerupData() const {
	return RecordOrZero(powerupData, runState.level);
}
const SSDWeaponData_t &kaGameSSDWindow::WeaponData() const {
	// Index 0 is the normal weapon. StartSuperBlaster selects 1, the second weapon record of the
	// GUI.
	return RecordOrZero(weaponData, runState.weapon);
}

// ------------------------------------------------------------ flow

void kaGameSSDWindow::ResetEntities() {
	// Each entry goes back to its pool before the list is emptied, since the list is how the
	// window finds them.
	for (int i = 0; i < playList.Num(); i++) {
		playList[i]->DestroyEntity();
	}
	playList.Clear();
}

void kaGameSSDWindow::ResetTally() {
	// This also forgets the target and sets the next spawn times to 0. As gameTime goes on from
	// its old value, all three kinds are due in the first frame that runs.
	memset(&runState.tally, 0, sizeof(runState.tally));
}

void kaGameSSDWindow::ResetLevelStats() {
	ResetEntities();
	ResetTally();
}

void kaGameSSDWindow::ResetGameStats() {
	// The list is emptied first and the whole run state is then cleared, which stops the game and
	// puts nextLevel back to the first level.
	ResetEntities();
	memset(&runState, 0, sizeof(runState));
	runState.health = 100;
}

// Takes a level number counted from 0. Score and health carry over from the level before; only the
// tally starts anew. A level the GUI does not define leaves the game stopped with its entities
// already gone.
void kaGameSSDWindow::BeginLevel(int level) {
	ResetEntities();
	if (level < 0 || level >= levelData.Num()) {
		common->Warning("Window '%s' in gui '%s': no level %d among the %d the GUI defines", GetName(), gui->Name(),
			level + 1, levelData.Num());
		runState.running = false;
		return;
	}
	runState.running = true;
	runState.level = level;
	ResetTally();
}

// Picks up where the game stopped: the entities, score and tally stay as they were and only health
// is refilled.
void kaGameSSDWindow::ContinueGame() {
	runState.running = true;
	runState.health = 100;
}

void kaGameSSDWindow::StartGame() {
	runState.running = true;
}

void kaGameSSDWindow::StopGame() {
	runState.running = false;
}

void kaGameSSDWindow::GameOver() {
	// Stopping comes before the event, so the GUI's script runs with the game already halted.
	StopGame();
	gui->HandleNamedEvent("gameOver");
}

void kaGameSSDWindow::GameComplete() {
	StopGame();
	gui->HandleNamedEvent("gameComplete");
}

// Part of whole in per cent, truncated, 0 when whole is 0; the counters of a
// damaged save game give a bounded figure.
static int Percent(int64_t part, int64_t whole) {
	// Callers pass 0 for whole before the first shot or the first rescue.
	if (!whole) {
		return 0;
	}
	// 3 of 4 gives 75, and 1 of 3 gives 33.33, cut to 33.
	const int p = WinVar_FloatToInt(float(part) / float(whole) * 100.0f);
	return std::max(-1000000, std::min(1000000, p));
}

void kaGameSSDWindow::LevelComplete() {
	// Kept so that the GUI can show the score before and after the bonuses.
	runState.preBonusScore = runState.score;
	SSDLevelTally_t &t = runState.tally;

	// Each per cent above 50 is worth 20 points: 80 per cent gives 600 and 100 gives 1000, while
	// 50 or less gives nothing. With no shots the large negative figure makes the bonus 0.
	const int accuracyBonus = std::max(0, (t.shots ? Percent(t.hits, t.shots) : -1000000) - 50) * 20;
	gui->SetStateString("player_accuracy_score", va("%i", accuracyBonus));
	runState.score += accuracyBonus;

	// Added in 64 bits so that extreme counters from a save game cannot overflow. Astronauts who
	// drifted past count neither as killed nor as saved.
	const int64_t rescues = int64_t(t.astronautsKilled) + t.astronautsSaved;
	const int saveBonus = std::max(0, (rescues ? Percent(t.astronautsSaved, rescues) : -1000000) - 50) * 20;
	gui->SetStateString("save_accuracy_score", va("%i", saveBonus));
	runState.score += saveBonus;

	StopSuperBlaster();
	runState.running = false;
	// Raised before the comparison: with 3 levels, finishing the last moves nextLevel from 2 to 3
	// and sends gameComplete. The next level itself waits for the beginLevel request.
	runState.nextLevel++;
	gui->HandleNamedEvent(runState.nextLevel >= levelCount ? "gameComplete" : "levelComplete");
}

void kaGameSSDWindow::PlaySound(const char *name) {
	if (kaSoundWorld *sw = session->SoundWorld()) {
		sw->PlayShaderDirectly(name, soundChannel);
	}
	// Goes round channels 0 to 7, so sounds that follow each other closely are put on different
	// channels.
	soundChannel = (soundChannel + 1) & 7;
}

void kaGameSSDWindow::AddToPlayList(SSDEntity *ent) {
	// The GetNew functions return null when a pool is full; the new object is then simply left
	// out.
	if (ent) {
		playList.Append(ent);
	}
}

// Checks the index for the kind's own pool but not whether the entry is in use, so a caller that
// cares must look at taken and game.
SSDEntity *kaGameSSDWindow::GetSpecificEntity(int kind, int index) {
	switch (kind) {
		case SSD_ENTITY_ASTEROID:
			return index >= 0 && index < SSDAsteroid::POOL_SIZE ? SSDAsteroid::GetSpecificAsteroid(index) : nullptr;
		case SSD_ENTITY_ASTRONAUT:
			return index >= 0 && index < SSDAstronaut::POOL_SIZE ? SSDAstronaut::GetSpecificAstronaut(index) : nullptr;
		case SSD_ENTITY_EXPLOSION:
			return index >= 0 && index < SSDExplosion::POOL_SIZE ? SSDExplosion::GetSpecificExplosion(index) : nullptr;
		case SSD_ENTITY_POINTS:
			return index >= 0 && index < SSDPoints::POOL_SIZE ? SSDPoints::GetSpecificPoints(index) : nullptr;
		case SSD_ENTITY_PROJECTILE:
			return index >= 0 && index < SSDProjectile::POOL_SIZE ? SSDProjectile::GetSpecificProjectile(index)
																  : nullptr;
		case SSD_ENTITY_POWERUP:
			return index >= 0 && index < SSDPowerup::POOL_SIZE ? SSDPowerup::GetSpecificPowerup(index) : nullptr;
		default:
			return nullptr;
	}
}

// ------------------------------------------------------------ scoring

void kaGameSSDWindow::BigExplosion(SSDEntity *ent, int kind) {
	// Twice the entity's size for 300 ms, moving with it and finishing it at the end. The entity
	// stays on the play list until then, so callers set its flags to keep it from being hit again.
	AddToPlayList(SSDExplosion::GetNewExplosion(this, ent->position, ent->size * 2.0f, 300, kind, ent, true, true));
}

void kaGameSSDWindow::AddScore(SSDEntity *ent, int points) {
	// Gains are green; zero and losses are red.
	const kaVec4 color = points >= 1 ? kaVec4(0.0f, 1.0f, 0.0f, 1.0f) : kaVec4(1.0f, 0.0f, 0.0f, 1.0f);
	// The number shows for 1000 ms and climbs 50 pixels.
	AddToPlayList(SSDPoints::GetNewPoints(this, ent, points, 1000, 50, color));
	runState.score += points;
	gui->SetStateString("player_score", va("%i", runState.score));
}

void kaGameSSDWindow::AddDamage(int damage) {
	runState.health -= damage;
	// The key is set before the event so that the GUI's script sees the new health.
	gui->SetStateString("player_health", va("%i", runState.health));
	gui->HandleNamedEvent("playerDamage");
	if (runState.health < 1) {
		GameOver();
	}
}

void kaGameSSDWindow::AddHealth(int amount) {
	// Never lifts health above 100. The GUI key is not set here; RefreshGuiData publishes it when
	// the frame is drawn.
	runState.health = std::min(100, runState.health + amount);
}

void kaGameSSDWindow::HitAsteroid(SSDAsteroid *asteroid, int) {
	// An asteroid with health 10 and a weapon of damage 5 takes two shots: the first leaves 5 and
	// shows a small explosion, the second destroys it.
	asteroid->health -= WeaponData().damage;
	if (asteroid->health > 0) {
		AddToPlayList(SSDExplosion::GetNewExplosion(this, asteroid->position, asteroid->size * 0.5f, 200,
			SSDExplosion::EXPLOSION_NORMAL, asteroid, false, false));
		return;
	}
	BigExplosion(asteroid);
	PlaySound("arcade_explode");
	AddScore(asteroid, AsteroidData().points);
	// The asteroid is still on the list while its explosion runs, so this keeps it from being
	// chosen as target again.
	asteroid->untargetable = true;
	runState.tally.asteroidsDestroyed++;
}

void kaGameSSDWindow::HitAstronaut(SSDAstronaut *astronaut, int key) {
	if (key != K_MOUSE1) {
		return;
	}
	// Works like an asteroid hit, but a kill scores killScore and counts against the save bonus.
	astronaut->health -= WeaponData().damage;
	if (astronaut->health > 0) {
		AddToPlayList(SSDExplosion::GetNewExplosion(this, astronaut->position, astronaut->size * 0.5f, 200,
			SSDExplosion::EXPLOSION_NORMAL, astronaut, false, false));
		return;
	}
	runState.tally.astronautsKilled++;
	BigExplosion(astronaut);
	PlaySound("arcade_explode");
	AddScore(astronaut, AstronautData().killScore);
	astronaut->untargetable = true;
}

void kaGameSSDWindow::AsteroidStruckPlayer(SSDAsteroid *asteroid) {
	// The asteroid stays within reach of the player while its explosion runs. Without harmless,
	// CheckForHits would take the damage again in each of those frames.
	asteroid->untargetable = true;
	asteroid->harmless = true;
	AddDamage(AsteroidData().damage);
	BigExplosion(asteroid);
	PlaySound("arcade_explode");
}

// Reaching the player is a rescue, not damage. OnRescueAll also calls this, for astronauts at any
// distance.
void kaGameSSDWindow::AstronautStruckPlayer(SSDAstronaut *astronaut) {
	runState.tally.astronautsSaved++;
	astronaut->untargetable = true;
	astronaut->harmless = true;
	BigExplosion(astronaut, SSDExplosion::EXPLOSION_TELEPORT);
	PlaySound("arcade_capture");
	// Scored before the test below, so that the points of the last rescue are in the score that
	// LevelComplete starts from.
	AddScore(astronaut, AstronautData().points);
	if (runState.tally.astronautsSaved >= LevelData().rescuesToWin) {
		LevelComplete();
	}
}

void kaGameSSDWindow::OnSuperBlaster() {
	StartSuperBlaster();
}

void kaGameSSDWindow::StartSuperBlaster() {
	gui->HandleNamedEvent("startSuperBlaster");
	runState.weapon = 1;
	// A second one picked up while the first still runs restarts the 10 seconds; the times do not
	// add up.
	superBlasterEnd = gameTime + SUPER_BLASTER_TIME;
}

void kaGameSSDWindow::StopSuperBlaster() {
	gui->HandleNamedEvent("stopSuperBlaster");
	runState.weapon = 0;
	// 0 means no super blaster is running, both for the timer in UpdateGame and for the time shown
	// in the GUI.
	superBlasterEnd = 0;
}

void kaGameSSDWindow::OnNuke() {
	gui->HandleNamedEvent("nuke");
	// the list grows by the explosions as it is walked
	for (int i = 0; i < playList.Num(); i++) {
		SSDEntity *ent = playList[i];
		if (ent->kind != SSD_ENTITY_ASTEROID) {
			continue;
		}
		BigExplosion(ent);
		AddScore(ent, AsteroidData().points);
		ent->untargetable = true;
		runState.tally.asteroidsDestroyed++;
	}
	PlaySound("arcade_explode");
}

void kaGameSSDWindow::OnRescueAll() {
	gui->HandleNamedEvent("rescueAll");
	// Also grows while it is walked; the added explosions and numbers are passed over by kind.
	for (int i = 0; i < playList.Num(); i++) {
		if (playList[i]->kind == SSD_ENTITY_ASTRONAUT) {
			AstronautStruckPlayer(static_cast<SSDAstronaut *>(playList[i]));
		}
	}
}

// ------------------------------------------------------------ the frame

kaVec2 kaGameSSDWindow::GetCursorWorld() const {
	// Moves the origin to the middle of the screen and turns y to point up: the cursor at (0, 0)
	// gives (-320, 240).
	return kaVec2(gui->CursorX() - 320.0f, -(gui->CursorY() - 240.0f));
}

// The list was last sorted from near to far for drawing, and what has been added since by shots
// cannot be a target, so the first match is the nearest one under the point.
SSDEntity *kaGameSSDWindow::EntityHitTest(const kaVec2 &point) {
	for (int i = 0; i < playList.Num(); i++) {
		if (!playList[i]->untargetable && playList[i]->HitTest(point)) {
			return playList[i];
		}
	}
	return nullptr;
}

void kaGameSSDWindow::FireWeapon(int key) {
	// HandleEvent passes on both mouse buttons, but only the first one shoots.
	if (key != K_MOUSE1) {
		return;
	}
	runState.tally.shots++;
	const SSDWeaponData_t &w = WeaponData();
	// The target was chosen by the last UpdateGame, so the shot lands at once and does not wait
	// for the projectile to arrive.
	SSDEntity *target = runState.tally.target;
	if (target) {
		AddToPlayList(SSDProjectile::GetNewProjectile(this, kaVec3(0.0f, -180.0f, 0.0f), target->position,
			w.shotSpeed, float(w.shotSize)));
		runState.tally.hits++;
		// Powerups do all their work in OnHit; asteroids and astronauts get theirs from the calls
		// below, which need the window's records and score.
		target->OnHit(key);
		if (target->kind == SSD_ENTITY_ASTRONAUT) {
			HitAstronaut(static_cast<SSDAstronaut *>(target), key);
		} else if (target->kind == SSD_ENTITY_ASTEROID) {
			HitAsteroid(static_cast<SSDAsteroid *>(target), key);
		}
	} else {
		// With nothing under the cursor the projectile flies to a far point in the cursor's
		// direction: a cursor at x 420 gives an end at x 800, depth 3900.
		const kaVec3 end((gui->CursorX() - 320.0f) * 8.0f, (gui->CursorY() - 240.0f) * -8.0f, 3900.0f);
		AddToPlayList(SSDProjectile::GetNewProjectile(this, kaVec3(0.0f, -180.0f, 0.0f), end, w.shotSpeed,
			float(w.shotSize)));
	}
	PlaySound("arcade_blaster");
}

// Runs after the entities have moved. Anything within 100 units of depth that is not harmless
// either strikes the player or has gone by. The walk meets explosions and numbers added on the
// way, which are harmless.
void kaGameSSDWindow::CheckForHits() {
	for (int i = 0; i < playList.Num(); i++) {
		SSDEntity *ent = playList[i];
		if (ent->position.z > 100.0f || ent->harmless) {
			continue;
		}
		const float r = ent->targetRadius;
		// The box reaches r to both sides of depth 0, so the test comes down to x and y. At x 400
		// a target radius of 60 spans 340 to 460 and misses the player's edge at 320; a radius of
		// 90 reaches 310 and strikes.
		const kaBounds box(kaVec3(ent->position.x - r, ent->position.y - r, -r),
			kaVec3(ent->position.x + r, ent->position.y + r, r));
		if (!box.IntersectsBounds(playerBounds)) {
			// it has passed the player
			ent->finished = true;
			continue;
		}
		// This is where an open powerup takes effect; the calls below handle the two kinds whose
		// outcome the window decides.
		ent->OnStrikePlayer();
		if (ent->kind == SSD_ENTITY_ASTRONAUT) {
			AstronautStruckPlayer(static_cast<SSDAstronaut *>(ent));
		} else if (ent->kind == SSD_ENTITY_ASTEROID) {
			AsteroidStruckPlayer(static_cast<SSDAsteroid *>(ent));
		}
	}
}

// A random integer below n, the range truncated to an integer first.
static int RandomBelow(float n) {
	return kaGameSSDWindow::random.RandomInt(WinVar_FloatToInt(n));
}

// The game time of the next spawn: a delay between the record's two, drawn
// and summed in 64 bits so that no stored value can overflow it.
static int NextSpawnTime(int now, int minDelay, int maxDelay) {
	// At time 1600 with delays of 1000 and 3000 the range is 2000, the draw 0 to 1999 and the next
	// spawn between 2600 and 4599.
	const int64_t range = int64_t(maxDelay) - int64_t(minDelay);
	const int draw = kaGameSSDWindow::random.RandomInt(int(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, range))));
	const int64_t t = int64_t(now) + minDelay + draw;
	return int(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, t)));
}

// Adds at most one asteroid in a frame. The next time is set even when the pool was full, so a
// missed spawn is skipped rather than made up for.
void kaGameSSDWindow::SpawnAsteroid() {
	if (gameTime < runState.tally.nextAsteroidTime) {
		return;
	}
	const SSDAsteroidData_t &d = AsteroidData();
	const float b = 2.0f * LevelData().spawnSpread;
	kaVec3 pos;
	pos.x = float(RandomBelow(640.0f + b)) - (320.0f + b);
	pos.y = float(RandomBelow(480.0f + b)) - (240.0f + b);
	pos.z = SPAWN_Z;
	// Speed and size are drawn in whole steps above the minimum: 200 to 500 gives 200 to 499.
	const float speed = d.minSpeed + float(RandomBelow(d.maxSpeed - d.minSpeed));
	const float sz = d.minSize + float(RandomBelow(d.maxSize - d.minSize));
	// Spin is in turns per second, where fractions matter, so it is drawn as a float and not in
	// whole steps.
	const float spin = d.minSpin + (d.maxSpin - d.minSpin) * random.RandomFloat();
	AddToPlayList(SSDAsteroid::GetNewAsteroid(this, pos, kaVec2(sz, sz), speed, spin, d.health));
	runState.tally.nextAsteroidTime = NextSpawnTime(gameTime, d.minSpawnDelay, d.maxSpawnDelay);
}

void kaGameSSDWindow::SpawnAstronaut() {
	if (gameTime < runState.tally.nextAstronautTime) {
		return;
	}
	const SSDAstronautData_t &d = AstronautData();
	kaVec3 pos;
	// Astronauts ignore spawnSpread and start within the 640 by 480 area in front of the player.
	pos.x = float(random.RandomInt(640) - 320);
	pos.y = float(random.RandomInt(480) - 240);
	pos.z = SPAWN_Z;
	const float speed = d.minSpeed + float(RandomBelow(d.maxSpeed - d.minSpeed));
	const float spin = d.minSpin + (d.maxSpin - d.minSpin) * random.RandomFloat();
	AddToPlayList(SSDAstronaut::GetNewAstronaut(this, pos, speed, spin, d.health));
	runState.tally.nextAstronautTime = NextSpawnTime(gameTime, d.minSpawnDelay, d.maxSpawnDelay);
}

void kaGameSSDWindow::SpawnPowerup() {
	if (gameTime < runState.tally.nextPowerupTime) {
		return;
	}
	const SSDPowerupData_t &d = PowerupData();
	const float speed = d.minSpeed + float(RandomBelow(d.maxSpeed - d.minSpeed));
	const float spin = d.minSpin + (d.maxSpin - d.minSpin) * random.RandomFloat();
	// Place and kind are drawn inside the powerup's own Init.
	AddToPlayList(SSDPowerup::GetNewPowerup(this, speed, spin));
	runState.tally.nextPowerupTime = NextSpawnTime(gameTime, d.minSpawnDelay, d.maxSpawnDelay);
}

// Sorts from near to far, so drawing from the end paints the farthest first and the hit test meets
// the nearest first. The order changes little between frames, so the early exit usually comes
// after a few passes.
void kaGameSSDWindow::ZOrderEntities() {
	for (int n = playList.Num() - 1; n > 0; n--) {
		bool swapped = false;
		for (int i = 0; i < n; i++) {
			if (playList[i]->position.z > playList[i + 1]->position.z) {
				std::swap(playList[i], playList[i + 1]);
				swapped = true;
			}
		}
		if (!swapped) {
			break;
		}
	}
}

// The requests are handled even when the game is stopped, since that is how it gets started. Each
// flag is cleared before it is acted on, so one request works once. With beginLevel and resetGame
// set together, the reset comes second and leaves the game stopped.
void kaGameSSDWindow::UpdateGame() {
	if (beginLevel) {
		beginLevel = false;
		BeginLevel(runState.nextLevel);
	}
	if (resetGame) {
		resetGame = false;
		ResetGameStats();
	}
	if (continueGame) {
		continueGame = false;
		ContinueGame();
	}
	if (refreshGuiData) {
		refreshGuiData = false;
		RefreshGuiData();
	}
	if (!runState.running) {
		return;
	}

	// Must come before the updates: entities take their time from it and treat a previous time of
	// 0 as not yet updated.
	gameTime += FRAME_TIME;
	if (superBlasterEnd && gameTime > superBlasterEnd) {
		StopSuperBlaster();
	}
	// Chosen before anything moves, so it matches the picture the player last saw. The cursor is
	// in screen coordinates, as HitTest expects.
	runState.tally.target = EntityHitTest(kaVec2(gui->CursorX(), gui->CursorY()));
	for (int i = playList.Num() - 1; i >= 0; i--) {
		playList[i]->Update();
	}
	CheckForHits();
	// Runs from the end so that RemoveIndex does not shift entries still to be looked at. It comes
	// after updates and collisions because both set finished.
	for (int i = playList.Num() - 1; i >= 0; i--) {
		if (playList[i]->finished) {
			// A click can arrive before the next frame chooses a target, and FireWeapon would then
			// use an entry that has gone back to its pool.
			if (runState.tally.target == playList[i]) {
				runState.tally.target = nullptr;
			}
			playList[i]->DestroyEntity();
			playList.RemoveIndex(i);
		}
	}
	// Spawned after the sweep, so new entities are drawn this frame and first updated in the next.
	SpawnAsteroid();
	SpawnAstronaut();
	SpawnPowerup();
}

// Called for each drawn frame, running or not, and also on the refreshGuiData request. Level
// numbers are counted from 0 inside and from 1 in the GUI.
void kaGameSSDWindow::RefreshGuiData() {
	const SSDLevelTally_t &t = runState.tally;
	gui->SetStateString("nextLevel", va("%i", runState.nextLevel + 1));
	gui->SetStateString("currentLevel", va("%i", runState.level + 1));
	gui->SetStateString("player_accuracy", va("%d%%", Percent(t.hits, t.shots)));
	const int64_t rescues = int64_t(t.astronautsKilled) + t.astronautsSaved;
	gui->SetStateString("save_accuracy", va("%d%%", Percent(t.astronautsSaved, rescues)));
	if (t.target) {
		// Cuts the distance down to a multiple of 100: a depth of 1234 becomes 12 and then "1200
		// meters".
		gui->SetStateString("target_info", va("%lld meters", (long long)WinVar_FloatToInt(t.target->position.z / 100.0f) * 100));
	} else {
		gui->SetStateString("target_info", "No Target");
	}
	gui->SetStateString("player_health", va("%i", runState.health));
	gui->SetStateString("player_score", va("%i", runState.score));
	gui->SetStateString("player_prebonusscore", va("%i", runState.preBonusScore));
	gui->SetStateString("level_complete", va("%i/%i", t.astronautsSaved, LevelData().rescuesToWin));
	if (superBlasterEnd) {
		// Seconds left with two decimals: an end at 12000 and a game time of 9500 show "2.50". The
		// key keeps its last value when no super blaster is running.
		gui->SetStateString("super_blaster_time", va("%.2f", float(int64_t(superBlasterEnd) - gameTime) / 1000.0f));
	}
}

const char *kaGameSSDWindow::HandleEvent(const sysEvent_t *event, bool *updateVisuals) {
	const char *ret = kaWindow::HandleEvent(event, updateVisuals);
	// evValue2 is not 0 when the key goes down, so a click gives one shot and its release none.
	// The base window has already handled the event and its answer is returned unchanged.
	if (runState.running && event->evType == SE_KEY && event->evValue2 &&
		(event->evValue == K_MOUSE1 || event->evValue == K_MOUSE2)) {
		FireWeapon(event->evValue);
	}
	return ret;
}

void kaGameSSDWindow::Draw(int, float, float) {
	// The game advances only here, one step for each drawn frame. A step may end the game, which
	// is why running is tested after it.
	UpdateGame();
	RefreshGuiData();
	if (!runState.running) {
		return;
	}
	ZOrderEntities();
	for (int i = playList.Num() - 1; i >= 0; i--) {
		playList[i]->Draw(dc);
	}
	// Drawn last so that it lies over all the entities.
	crosshair.Draw(dc, kaVec2(gui->CursorX(), gui->CursorY()));
}

// ------------------------------------------------------------ save games

// The run state as its 64 stored bytes: the running flag and 3 padding
// bytes, 14 ints, and 4 bytes in place of the target, which is not saved.
static void WriteRunState(kaFile *f, const SSDRunState_t &r) {
	const unsigned char flag[4] = {static_cast<unsigned char>(r.running ? 1 : 0), 0, 0, 0};
	f->Write(flag, 4);
	// ReadRunState lists the same fields in the same order, so a field added here must be added
	// there too. The last 0 fills the target's place.
	const int values[] = {r.score, r.preBonusScore, r.health, r.weapon, r.level, r.nextLevel, r.tally.shots,
		r.tally.hits, r.tally.asteroidsDestroyed, r.tally.nextAsteroidTime, r.tally.astronautsKilled,
		r.tally.astronautsSaved, r.tally.nextAstronautTime, r.tally.nextPowerupTime, 0};
	for (int v : values) {
		f->WriteInt(v);
	}
}

static void ReadRunState(kaFile *f, SSDRunState_t &r) {
	// Starts as zeros, so a read that delivers nothing leaves the game stopped.
	unsigned char flag[4] = {0, 0, 0, 0};
	f->Read(flag, 4);
	r.running = flag[0] != 0;
	int *const values[] = {&r.score, &r.preBonusScore, &r.health, &r.weapon, &r.level, &r.nextLevel, &r.tally.shots,
		&r.tally.hits, &r.tally.asteroidsDestroyed, &r.tally.nextAsteroidTime, &r.tally.astronautsKilled,
		&r.tally.astronautsSaved, &r.tally.nextAstronautTime, &r.tally.nextPowerupTime};
	for (int *v : values) {
		f->ReadInt(*v);
	}
	// Steps over the target's place; the next frame that runs chooses a target again.
	int ignored;
	f->ReadInt(ignored);
	r.tally.target = nullptr;
}

// Records as their fields in order, 4 bytes each: every field is an int or a float.
template <class T>
static void WriteRecord(kaFile *f, const T &rec) {
	static_assert(sizeof(T) % 4 == 0, "records of 4-byte fields");
	const unsigned char *p = reinterpret_cast<const unsigned char *>(&rec);
	for (size_t i = 0; i < sizeof(T); i += 4) {
		// Copying the four bytes into an int lets float and int fields share one path without
		// reading a float through an int pointer.
		int v;
		memcpy(&v, p + i, 4);
		f->WriteInt(v);
	}
}

template <class T>
static void ReadRecord(kaFile *f, T &rec) {
	unsigned char *p = reinterpret_cast<unsigned char *>(&rec);
	for (size_t i = 0; i < sizeof(T); i += 4) {
		int v = 0;
		f->ReadInt(v);
		memcpy(p + i, &v, 4);
	}
}

// Stored bytes for one level, four records together; it bounds the level count when a save game is
// read.
static const int SSD_LEVEL_RECORD = int(sizeof(SSDLevelData_t) + sizeof(SSDAsteroidData_t) +
	sizeof(SSDAstronautData_t) + sizeof(SSDPowerupData_t));

void kaGameSSDWindow::WriteToSaveGame(kaFile *f) {
	kaWindow::WriteToSaveGame(f);
	f->WriteInt(gameTime);
	beginLevel.WriteToSaveGame(f);
	resetGame.WriteToSaveGame(f);
	continueGame.WriteToSaveGame(f);
	refreshGuiData.WriteToSaveGame(f);
	crosshair.WriteToSaveGame(f);
	f->WriteVec3(playerBounds[0]);
	f->WriteVec3(playerBounds[1]);

	f->WriteInt(levelCount);
	// Writes exactly levelCount sets, zeroed where a list is shorter, so the count and the data
	// after it always agree.
	for (int i = 0; i < levelCount; i++) {
		WriteRecord(f, RecordOrZero(levelData, i));
		WriteRecord(f, RecordOrZero(asteroidData, i));
		WriteRecord(f, RecordOrZero(astronautData, i));
		WriteRecord(f, RecordOrZero(powerupData, i));
	}
	f->WriteInt(weaponCount);
	for (int i = 0; i < weaponCount; i++) {
		WriteRecord(f, RecordOrZero(weaponData, i));
	}
	f->WriteInt(superBlasterEnd);
	WriteRunState(f, runState);

	// The pools go before the play list, which holds only kinds and indexes and can be resolved
	// only once the entries have been read.
	SSDAsteroid::WriteAsteroids(f);
	SSDAstronaut::WriteAstronauts(f);
	SSDExplosion::WriteExplosions(f);
	SSDPoints::WritePoints(f);
	SSDProjectile::WriteProjectiles(f);
	SSDPowerup::WritePowerups(f);

	f->WriteInt(playList.Num());
	for (int i = 0; i < playList.Num(); i++) {
		f->WriteInt(playList[i]->kind);
		f->WriteInt(playList[i]->poolIndex);
	}
}

bool kaGameSSDWindow::ReadRecordCount(kaFile *f, int recordSize, int &count) {
	count = -1;
	// A count is accepted only if the rest of the file could hold that many records: with 80 bytes
	// left and 8 for each, at most 10. A damaged count therefore cannot make the lists grow
	// without limit.
	return f->ReadInt(count) == 4 && count >= 0 && count <= (f->Length() - f->Tell()) / recordSize;
}

void kaGameSSDWindow::ReadFromSaveGame(kaFile *f) {
	kaWindow::ReadFromSaveGame(f);
	// Gives back this window's current entries before the pool records below fill entries in.
	ResetEntities();
	f->ReadInt(gameTime);
	beginLevel.ReadFromSaveGame(f);
	resetGame.ReadFromSaveGame(f);
	continueGame.ReadFromSaveGame(f);
	refreshGuiData.ReadFromSaveGame(f);
	crosshair.ReadFromSaveGame(f);
	f->ReadVec3(playerBounds[0]);
	f->ReadVec3(playerBounds[1]);

	// From here on ok carries the first failure along: the loops stop and the later reads are
	// skipped.
	bool ok = ReadRecordCount(f, SSD_LEVEL_RECORD, levelCount);
	for (int i = 0; ok && i < levelCount; i++) {
		// appended after the GUI file's own, which the game goes on using
		levelData.Append(SSDLevelData_t());
		asteroidData.Append(SSDAsteroidData_t());
		astronautData.Append(SSDAstronautData_t());
		powerupData.Append(SSDPowerupData_t());
		ReadRecord(f, levelData[levelData.Num() - 1]);
		ReadRecord(f, asteroidData[asteroidData.Num() - 1]);
		ReadRecord(f, astronautData[astronautData.Num() - 1]);
		ReadRecord(f, powerupData[powerupData.Num() - 1]);
	}
	ok = ok && ReadRecordCount(f, int(sizeof(SSDWeaponData_t)), weaponCount);
	for (int i = 0; ok && i < weaponCount; i++) {
		weaponData.Append(SSDWeaponData_t());
		ReadRecord(f, weaponData[weaponData.Num() - 1]);
	}
	if (ok) {
		f->ReadInt(superBlasterEnd);
		ReadRunState(f, runState);
		// The calls are chained, so a damaged pool ends the reading of those after it. They must
		// keep the order in which WriteToSaveGame wrote them.
		ok = SSDAsteroid::ReadAsteroids(f, this) && SSDAstronaut::ReadAstronauts(f, this) &&
			SSDExplosion::ReadExplosions(f, this) && SSDPoints::ReadPoints(f, this) &&
			SSDProjectile::ReadProjectiles(f, this) && SSDPowerup::ReadPowerups(f, this);
	}
	int count = 0;
	// Each play list entry takes 8 bytes, an int for its kind and one for its index.
	ok = ok && ReadRecordCount(f, 8, count);
	for (int i = 0; ok && i < count; i++) {
		int kind = 0, index = -1;
		f->ReadInt(kind);
		f->ReadInt(index);
		SSDEntity *ent = GetSpecificEntity(kind, index);
		// The entry must be in use and belong to this window. Otherwise a damaged list could bring
		// in a free entry or one that another window is playing with.
		if (ent && ent->taken && ent->game == this) {
			playList.Append(ent);
		} else if (kind >= SSD_ENTITY_ASTEROID && kind < SSD_ENTITY_KINDS) {
			// only an entry the pool records above put into play here may join
			ok = false;
		}
	}
	if (!ok) {
		common->Warning("Window '%s' in gui '%s': damaged space-shooter save record, the game is reset", GetName(),
			gui->Name());
		// The counts may hold a refused value such as -1, so they go back to what the lists really
		// contain.
		levelCount = levelData.Num();
		weaponCount = weaponData.Num();
		ResetGameStats();
		// ResetGameStats frees only what is on the play list; entries that were read but never
		// joined it are freed here.
		SSDEntity::ReleaseEntries(this);
	}
}
