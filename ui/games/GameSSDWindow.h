// The space-shooter game of a GUI: a first-person flight through space where
// asteroids, astronauts to rescue and powerup crates come towards the player
// from z = 3000, the mouse shoots them, and hits leave explosions and rising
// score numbers. Every game object lives in one of six fixed pools shared by
// all space-shooter windows of the program, so nothing is allocated while a
// game runs; the window holds the play list of pointers into the pools, the
// level and weapon records from its GUI keys, and the rules. Game space has
// x to the right, y up and z away from the player, projected onto the
// virtual 640 x 480 screen.
#pragma once

#include "kalib/Str.h"
#include "kalib/bv/Bounds.h"
#include "kalib/containers/List.h"
#include "kalib/math/Math.h"
#include "kalib/math/Vector.h"
#include "ui/Window.h"

class kaGameSSDWindow;

// Entity kinds.
enum {
	SSD_ENTITY_BASE = 0,
	SSD_ENTITY_ASTEROID,
	SSD_ENTITY_ASTRONAUT,
	SSD_ENTITY_EXPLOSION,
	SSD_ENTITY_POINTS,
	SSD_ENTITY_PROJECTILE,
	SSD_ENTITY_POWERUP,
	SSD_ENTITY_KINDS
};

class SSDEntity {
public:
	SSDEntity();
	virtual ~SSDEntity() {}
	SSDEntity(const SSDEntity &) = delete;
	SSDEntity &operator=(const SSDEntity &) = delete;

	virtual void WriteToSaveGame(kaFile *f);
	virtual void ReadFromSaveGame(kaFile *f, kaGameSSDWindow *game);
	virtual void EntityUpdate() {}
	virtual void Draw(kaDeviceContext *dc);
	// Gives the pool entry back.
	virtual void DestroyEntity() { taken = false; }
	virtual void OnHit(int key) { (void)key; }
	virtual void OnStrikePlayer() {}

	void EntityInit();
	// Gives back every pool entry of every kind that plays in that window.
	static void ReleaseEntries(const kaGameSSDWindow *game);
	void SetGame(kaGameSSDWindow *g) { game = g; }
	void SetMaterial(const char *name);
	void SetPosition(const kaVec3 &p) { position = p; }
	void SetSize(const kaVec2 &s) { size = s; }
	void SetRadius(float r, float factor = 1.0f) {
		radius = r;
		targetRadius = r * factor;
	}
	void SetRotation(float degrees) { rotation = degrees; }

	// Records the game time; from the second call on the entity moves by the
	// time since the previous one.
	void Update();
	// Whether a screen point lies within the hit radius, which shrinks with depth.
	bool HitTest(const kaVec2 &point);
	// Screen x, y and the depth of a game-space point.
	kaVec3 WorldToScreen(const kaVec3 &p) const;
	kaBounds WorldToScreen(const kaBounds &b) const;
	kaVec3 ScreenToWorld(const kaVec3 &s) const;

	int kind;
	int poolIndex;
	kaStr materialName;
	const kaMaterial *material;
	kaVec3 position;
	kaVec2 size;
	float radius;
	float targetRadius;
	float rotation;
	kaVec4 materialColor;
	kaStr label;
	float labelScale;
	kaVec4 labelColor;
	kaGameSSDWindow *game;
	int frameTime;
	int previousTime;
	int deltaTime;
	bool finished;
	bool untargetable;
	bool harmless;
	bool taken;
};

class SSDMover : public SSDEntity {
public:
	SSDMover() : velocity(0.0f, 0.0f, 0.0f), spinRate(0.0f) {}
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f, kaGameSSDWindow *game) override;
	void EntityUpdate() override;
	void MoverInit(const kaVec3 &vel, float spin) {
		velocity = vel;
		spinRate = spin;
	}

	kaVec3 velocity;
	float spinRate;  // turns per second
};

class SSDAsteroid : public SSDMover {
public:
	static constexpr int POOL_SIZE = 64;
	SSDAsteroid() : health(0) {}
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f, kaGameSSDWindow *game) override;
	void EntityUpdate() override { SSDMover::EntityUpdate(); }
	void Init(kaGameSSDWindow *game, const kaVec3 &pos, const kaVec2 &size, float speed, float spin, int health);

	static SSDAsteroid *GetNewAsteroid(kaGameSSDWindow *game, const kaVec3 &pos, const kaVec2 &size, float speed,
		float spin, int health);
	static SSDAsteroid *GetSpecificAsteroid(int id) { return &asteroidPool[id]; }
	static void WriteAsteroids(kaFile *f);
	static bool ReadAsteroids(kaFile *f, kaGameSSDWindow *game);

	int health;
	static SSDAsteroid asteroidPool[POOL_SIZE];
};

class SSDAstronaut : public SSDMover {
public:
	static constexpr int POOL_SIZE = 8;
	SSDAstronaut() : health(0) {}
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f, kaGameSSDWindow *game) override;
	void Init(kaGameSSDWindow *game, const kaVec3 &pos, float speed, float spin, int health);

	static SSDAstronaut *GetNewAstronaut(kaGameSSDWindow *game, const kaVec3 &pos, float speed, float spin,
		int health);
	static SSDAstronaut *GetSpecificAstronaut(int id) { return &astronautPool[id]; }
	static void WriteAstronauts(kaFile *f);
	static bool ReadAstronauts(kaFile *f, kaGameSSDWindow *game);

	int health;
	static SSDAstronaut astronautPool[POOL_SIZE];
};

class SSDExplosion : public SSDEntity {
public:
	static constexpr int POOL_SIZE = 64;
	enum { EXPLOSION_NORMAL = 0, EXPLOSION_TELEPORT = 1 };
	static const char *const explosionMaterials[2];

	SSDExplosion();
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f, kaGameSSDWindow *game) override;
	void EntityUpdate() override;
	void Init(kaGameSSDWindow *game, const kaVec3 &pos, const kaVec2 &size, int length, int kind,
		SSDEntity *anchor, bool killAnchor, bool followAnchor);

	static SSDExplosion *GetNewExplosion(kaGameSSDWindow *game, const kaVec3 &pos, const kaVec2 &size, int length,
		int kind, SSDEntity *anchor, bool killAnchor = true, bool followAnchor = true);
	static SSDExplosion *GetSpecificExplosion(int id) { return &explosionPool[id]; }
	static void WriteExplosions(kaFile *f);
	static bool ReadExplosions(kaFile *f, kaGameSSDWindow *game);

	kaVec2 fullSize;
	int duration;
	int startTime;
	int stopTime;
	int explosionKind;
	SSDEntity *anchor;
	bool killAnchor;
	bool followAnchor;
	static SSDExplosion explosionPool[POOL_SIZE];
};

class SSDPoints : public SSDEntity {
public:
	static constexpr int POOL_SIZE = 16;
	SSDPoints();
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f, kaGameSSDWindow *game) override;
	void EntityUpdate() override;
	void Init(kaGameSSDWindow *game, SSDEntity *ent, int points, int length, int distance, const kaVec4 &color);

	static SSDPoints *GetNewPoints(kaGameSSDWindow *game, SSDEntity *ent, int points, int length, int distance,
		const kaVec4 &color);
	static SSDPoints *GetSpecificPoints(int id) { return &pointsPool[id]; }
	static void WritePoints(kaFile *f);
	static bool ReadPoints(kaFile *f, kaGameSSDWindow *game);

	int duration;
	int rise;
	int startTime;
	int stopTime;
	kaVec3 startPosition;
	kaVec3 finalPosition;
	kaVec4 startColor;
	kaVec4 finalColor;
	static SSDPoints pointsPool[POOL_SIZE];
};

class SSDProjectile : public SSDEntity {
public:
	static constexpr int POOL_SIZE = 64;
	SSDProjectile();
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f, kaGameSSDWindow *game) override;
	void EntityUpdate() override;
	void Init(kaGameSSDWindow *game, const kaVec3 &begin, const kaVec3 &end, float speed, float size);

	static SSDProjectile *GetNewProjectile(kaGameSSDWindow *game, const kaVec3 &begin, const kaVec3 &end,
		float speed, float size);
	static SSDProjectile *GetSpecificProjectile(int id) { return &projectilePool[id]; }
	static void WriteProjectiles(kaFile *f);
	static bool ReadProjectiles(kaFile *f, kaGameSSDWindow *game);

	kaVec3 direction;
	kaVec3 travelSpeed;
	int beginTime;  // nothing sets these two; they stay in the record
	int endTime;
	kaVec3 finalPosition;
	static SSDProjectile projectilePool[POOL_SIZE];
};

class SSDPowerup : public SSDMover {
public:
	static constexpr int POOL_SIZE = 64;
	enum { POWERUP_STATE_CLOSED = 0, POWERUP_STATE_OPEN };
	enum {
		POWERUP_TYPE_HEALTH = 0,
		POWERUP_TYPE_SUPER_BLASTER,
		POWERUP_TYPE_ASTEROID_NUKE,
		POWERUP_TYPE_RESCUE_ALL,
		POWERUP_TYPE_BONUS_POINTS,
		POWERUP_TYPE_DAMAGE,
		POWERUP_TYPE_MAX
	};
	// Closed and open material of each kind.
	static const char *const powerupMaterials[POWERUP_TYPE_MAX][2];

	SSDPowerup() : openState(POWERUP_STATE_CLOSED), powerupKind(POWERUP_TYPE_HEALTH) {}
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f, kaGameSSDWindow *game) override;
	void OnHit(int key) override;
	void OnStrikePlayer() override;
	void OnOpenPowerup() {}
	void OnActivatePowerup();
	void Init(kaGameSSDWindow *game, float speed, float spin);

	static SSDPowerup *GetNewPowerup(kaGameSSDWindow *game, float speed, float spin);
	static SSDPowerup *GetSpecificPowerup(int id) { return &powerupPool[id]; }
	static void WritePowerups(kaFile *f);
	static bool ReadPowerups(kaFile *f, kaGameSSDWindow *game);

	int openState;
	int powerupKind;
	static SSDPowerup powerupPool[POOL_SIZE];
};

class SSDCrossHair {
public:
	enum { CROSSHAIR_STANDARD = 0, CROSSHAIR_SUPER, CROSSHAIR_COUNT };
	SSDCrossHair();
	virtual void WriteToSaveGame(kaFile *f);
	virtual void ReadFromSaveGame(kaFile *f);
	void InitCrosshairs();
	void Draw(kaDeviceContext *dc, const kaVec2 &cursor);

	const kaMaterial *crosshairMaterial[CROSSHAIR_COUNT];
	int currentCrosshair;
	float crosshairWidth, crosshairHeight;
};

// Level and weapon records, all 0 until the GUI file fills them; their
// fields are saved in this order.
struct SSDLevelData_t {
	float spawnSpread;
	int rescuesToWin;
};
struct SSDAsteroidData_t {
	float minSpeed, maxSpeed;
	float minSize, maxSize;
	float minSpin, maxSpin;
	int minSpawnDelay, maxSpawnDelay;
	int health;
	int points;
	int damage;
};
struct SSDAstronautData_t {
	float minSpeed, maxSpeed;
	float minSpin, maxSpin;
	int minSpawnDelay, maxSpawnDelay;
	int health;
	int points;
	int killScore;
};
struct SSDPowerupData_t {
	float minSpeed, maxSpeed;
	float minSpin, maxSpin;
	int minSpawnDelay, maxSpawnDelay;
};
struct SSDWeaponData_t {
	float shotSpeed;
	int damage;
	int shotSize;
};

struct SSDLevelTally_t {
	int shots;
	int hits;
	int asteroidsDestroyed;
	int nextAsteroidTime;
	int astronautsKilled;
	int astronautsSaved;
	int nextAstronautTime;
	int nextPowerupTime;
	SSDEntity *target;
};

struct SSDRunState_t {
	bool running;
	int score;
	int preBonusScore;
	int health;
	int weapon;
	int level;
	int nextLevel;
	SSDLevelTally_t tally;
};

class kaGameSSDWindow : public kaWindow {
public:
	// Level and weapon counts beyond this are refused.
	static constexpr int MAX_RECORDS = 1000;

	kaGameSSDWindow(kaDeviceContext *dc, kaUserInterfaceLocal *gui);
	explicit kaGameSSDWindow(kaUserInterfaceLocal *gui);
	~kaGameSSDWindow() override;

	kaWinVar *GetWinVarByName(const char *name, bool winLookup = false, drawWin_t **owner = nullptr) override;
	const char *HandleEvent(const sysEvent_t *event, bool *updateVisuals) override;
	void Draw(int time, float x, float y) override;
	void WriteToSaveGame(kaFile *f) override;
	void ReadFromSaveGame(kaFile *f) override;
	bool ParseInternalVar(const char *name, kaParser *src) override;

	// ---- the game
	void UpdateGame();
	void RefreshGuiData();
	void ZOrderEntities();
	void FireWeapon(int key);
	SSDEntity *EntityHitTest(const kaVec2 &point);
	kaVec2 GetCursorWorld() const;
	void CheckForHits();
	void SpawnAsteroid();
	void SpawnAstronaut();
	void SpawnPowerup();
	void HitAsteroid(SSDAsteroid *asteroid, int key);
	void HitAstronaut(SSDAstronaut *astronaut, int key);
	void AsteroidStruckPlayer(SSDAsteroid *asteroid);
	void AstronautStruckPlayer(SSDAstronaut *astronaut);
	void AddScore(SSDEntity *ent, int points);
	void AddDamage(int damage);
	void AddHealth(int amount);
	void OnNuke();
	void OnRescueAll();
	void OnSuperBlaster();
	void StartSuperBlaster();
	void StopSuperBlaster();
	void BeginLevel(int level);
	void ContinueGame();
	void LevelComplete();
	void GameOver();
	void GameComplete();
	void StartGame();
	void StopGame();
	void ResetGameStats();
	void ResetLevelStats();
	void ResetEntities();
	void PlaySound(const char *name);
	// Joins the play list; a null entity (its pool was full) adds nothing.
	void AddToPlayList(SSDEntity *ent);
	static SSDEntity *GetSpecificEntity(int kind, int index);

	// The records of the current level and weapon; a zeroed record when the
	// GUI file defined none for that index.
	const SSDLevelData_t &LevelData() const;
	const SSDAsteroidData_t &AsteroidData() const;
	const SSDAstronautData_t &AstronautData() const;
	const SSDPowerupData_t &PowerupData() const;
	const SSDWeaponData_t &WeaponData() const;

	void ParseLevelData(int index, const kaStr &text);
	void ParseAsteroidData(int index, const kaStr &text);
	void ParseWeaponData(int index, const kaStr &text);
	void ParseAstronautData(int index, const kaStr &text);
	void ParsePowerupData(int index, const kaStr &text);

	int gameTime;
	kaWinBool beginLevel;
	kaWinBool resetGame;
	kaWinBool continueGame;
	kaWinBool refreshGuiData;
	SSDCrossHair crosshair;
	kaBounds playerBounds;
	int levelCount;
	kaList<SSDLevelData_t> levelData;
	kaList<SSDAsteroidData_t> asteroidData;
	kaList<SSDAstronautData_t> astronautData;
	kaList<SSDPowerupData_t> powerupData;
	int weaponCount;
	kaList<SSDWeaponData_t> weaponData;
	int superBlasterEnd;
	SSDRunState_t runState;
	kaList<SSDEntity *> playList;
	int soundChannel;

	// Shared by every space-shooter window; seed 0 at program start.
	static kaRandom random;

private:
	void CommonInit();
	void ResetTally();
	void BigExplosion(SSDEntity *ent, int kind = SSDExplosion::EXPLOSION_NORMAL);
	bool ReadRecordCount(kaFile *f, int recordSize, int &count);
};
