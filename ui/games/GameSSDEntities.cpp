// The space-shooter's objects: the six pools, projection and hit tests,
// movement of each kind, powerup effects, the crosshair, and the save
// records of entities and pools.
#include <algorithm>
#include <cmath>

#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/games/GameSSDWindow.h"

// The pools, constructed in this order at program start and shared by every
// space-shooter window.
SSDAsteroid SSDAsteroid::asteroidPool[SSDAsteroid::POOL_SIZE];
SSDAstronaut SSDAstronaut::astronautPool[SSDAstronaut::POOL_SIZE];
SSDExplosion SSDExplosion::explosionPool[SSDExplosion::POOL_SIZE];
SSDPoints SSDPoints::pointsPool[SSDPoints::POOL_SIZE];
SSDProjectile SSDProjectile::projectilePool[SSDProjectile::POOL_SIZE];
SSDPowerup SSDPowerup::powerupPool[SSDPowerup::POOL_SIZE];

// Indexed by explosionKind, which Init limits to these two entries. The window looks up both names
// when it is built.
const char *const SSDExplosion::explosionMaterials[2] = {"game/SSD/fball", "game/SSD/teleport"};

// The first index is powerupKind and the second the open state, so the rows must stay in the order
// of the POWERUP_TYPE values that OnActivatePowerup switches on.
const char *const SSDPowerup::powerupMaterials[POWERUP_TYPE_MAX][2] = {
	{"game/SSD/powerupHealthClosed", "game/SSD/powerupHealthOpen"},
	{"game/SSD/powerupSuperBlasterClosed", "game/SSD/powerupSuperBlasterOpen"},
	{"game/SSD/powerupNukeClosed", "game/SSD/powerupNukeOpen"},
	{"game/SSD/powerupRescueClosed", "game/SSD/powerupRescueOpen"},
	{"game/SSD/powerupBonusPointsClosed", "game/SSD/powerupBonusPointsOpen"},
	{"game/SSD/powerupDamageClosed", "game/SSD/powerupDamageOpen"},
};

// The projection's distance of the screen plane: 320 / tan(45 degrees).
static float ZNear() {
	// The tangent of 45 degrees is 1, so f comes out as 320, worked out once at the first call. At
	// world depth 0 the projection then has a scale of one world unit to one pixel.
	static const float f = 320.0f * tanf(0.5f * 90.0f * kaMath::M_DEG2RAD);
	return f;
}

// Powerups start at this depth. The window's file holds its own copy of the distance for asteroids
// and astronauts, so a change belongs in both places.
static const float SPAWN_Z = 3000.0f;

// ------------------------------------------------------------ entity

SSDEntity::SSDEntity()
	: kind(SSD_ENTITY_BASE),
	  poolIndex(0),
	  material(nullptr),
	  position(0.0f, 0.0f, 0.0f),
	  size(0.0f, 0.0f),
	  radius(0.0f),
	  targetRadius(0.0f),
	  rotation(0.0f),
	  materialColor(1.0f, 1.0f, 1.0f, 1.0f),
	  labelScale(1.0f),
	  labelColor(1.0f, 1.0f, 1.0f, 1.0f),
	  game(nullptr),
	  frameTime(0),
	  previousTime(0),
	  deltaTime(0),
	  finished(false),
	  untargetable(false),
	  harmless(false),
	  taken(false) {}

// Pool entries are used again and again, so the Init of each kind calls this first to wipe what
// the last user left. It also clears taken, which is why an entry may be marked as in use only
// after its Init has run.
void SSDEntity::EntityInit() {
	kind = SSD_ENTITY_BASE;
	taken = false;
	materialName.Clear();
	label.Clear();
	material = nullptr;
	position.Zero();
	size.Zero();
	radius = targetRadius = rotation = 0.0f;
	materialColor.Set(1.0f, 1.0f, 1.0f, 1.0f);
	labelColor.Set(1.0f, 1.0f, 1.0f, 1.0f);
	labelScale = 1.0f;
	finished = untargetable = harmless = false;
	frameTime = previousTime = 0;
}

// The name is kept beside the pointer because a save record stores the name and looks the material
// up again when it is read.
void SSDEntity::SetMaterial(const char *name) {
	materialName = name;
	material = GuiFindMaterial(name);
}

// The first call after EntityInit finds previousTime at 0 and only notes the time, so an entity
// starts to move on its second frame. The window advances gameTime before it updates anything, so
// 0 can stand for "not updated yet".
void SSDEntity::Update() {
	frameTime = game->gameTime;
	if (previousTime != 0) {
		deltaTime = frameTime - previousTime;
		EntityUpdate();
	}
	previousTime = frameTime;
}

bool SSDEntity::HitTest(const kaVec2 &point) {
	if (untargetable) {
		return false;
	}
	const kaVec3 s = WorldToScreen(position);
	// full radius at depth 100, nothing at depth 4000
	const float scale = 1.0f + (s.z - 100.0f) / -3900.0f;
	const float r = targetRadius * scale;
	const float dx = s.x - point.x, dy = s.y - point.y;
	return dx * dx + dy * dy < r * r;
}

// Perspective division with the y axis turned over, as world y points up and screen y down. For x
// 100 at depth 320, d is 640 and the screen x is 320 * 100 / 640 + 319.5 = 369.5. The returned z
// is d, not the world depth.
kaVec3 SSDEntity::WorldToScreen(const kaVec3 &p) const {
	const float f = ZNear();
	const float d = f + p.z;
	return kaVec3(f * p.x / d + 319.5f, 239.5f - f * p.y / d, d);
}

kaBounds SSDEntity::WorldToScreen(const kaBounds &b) const {
	return kaBounds(WorldToScreen(b[0]), WorldToScreen(b[1]));
}

kaVec3 SSDEntity::ScreenToWorld(const kaVec3 &s) const {
	return kaVec3(s.x - 320.0f, -(s.y - 240.0f), s.z);
}

// Projects two opposite corners at the entity's own depth, so the drawn size shrinks with
// distance: a 200 unit wide entity at depth 320 is 100 pixels wide. The label, if there is one,
// starts at the same top left corner.
void SSDEntity::Draw(kaDeviceContext *dc) {
	const float hw = size.x * 0.5f, hh = size.y * 0.5f;
	const kaVec3 topLeft = WorldToScreen(kaVec3(position.x - hw, position.y + hh, position.z));
	const kaVec3 bottomRight = WorldToScreen(kaVec3(position.x + hw, position.y - hh, position.z));
	const float w = kaMath::Fabs(bottomRight.x - topLeft.x);
	const float h = kaMath::Fabs(topLeft.y - bottomRight.y);
	dc->DrawMaterialRotated(topLeft.x, topLeft.y, w, h, material, materialColor, 1.0f, 1.0f,
		rotation * kaMath::M_DEG2RAD);
	if (label.Length()) {
		dc->DrawText(label, labelScale, 0, labelColor, kaRectangle(topLeft.x, topLeft.y, 640.0f, 480.0f), false, -1,
			false, nullptr, 0);
	}
}

// The order of these writes is the record's format and ReadFromSaveGame must follow it step by
// step. The pool index is not part of it: WritePool puts that in front of the record.
void SSDEntity::WriteToSaveGame(kaFile *f) {
	f->WriteInt(kind);
	WinVar_WriteString(f, materialName);
	f->WriteVec3(position);
	f->WriteVec2(size);
	f->WriteFloat(radius);
	f->WriteFloat(targetRadius);
	f->WriteFloat(rotation);
	f->WriteVec4(materialColor);
	WinVar_WriteString(f, label);
	f->WriteFloat(labelScale);
	f->WriteVec4(labelColor);
	f->WriteInt(frameTime);
	f->WriteInt(previousTime);
	f->WriteInt(deltaTime);
	f->WriteBool(finished);
	f->WriteBool(untargetable);
	f->WriteBool(harmless);
	f->WriteBool(taken);
}

// The owning window is not in the record, so the caller passes it in. Derived kinds call this
// first and then read their own fields.
void SSDEntity::ReadFromSaveGame(kaFile *f, kaGameSSDWindow *g) {
	f->ReadInt(kind);
	kaStr name;
	WinVar_ReadString(f, name);
	// Only the name was stored, so the material pointer is found anew here.
	SetMaterial(name);
	f->ReadVec3(position);
	f->ReadVec2(size);
	f->ReadFloat(radius);
	f->ReadFloat(targetRadius);
	f->ReadFloat(rotation);
	f->ReadVec4(materialColor);
	label.Clear();
	WinVar_ReadString(f, label);
	f->ReadFloat(labelScale);
	f->ReadVec4(labelColor);
	f->ReadInt(frameTime);
	f->ReadInt(previousTime);
	f->ReadInt(deltaTime);
	f->ReadBool(finished);
	f->ReadBool(untargetable);
	f->ReadBool(harmless);
	f->ReadBool(taken);
	game = g;
}

// ------------------------------------------------------------ pools

// The first free entry of a pool, taken, with its index recorded; null when
// every entry is in use.
template <class T, int N>
static T *TakeFromPool(T (&pool)[N]) {
	// Takes the lowest free index but does not mark it. The caller runs Init and then Taken;
	// marking it here would be undone by EntityInit.
	for (int i = 0; i < N; i++) {
		if (!pool[i].taken) {
			return &pool[i];
		}
	}
	return nullptr;
}

template <class T>
static T *Taken(T *ent, int index) {
	// poolIndex is what save records use to name an entry, in the play list as well as for an
	// explosion's anchor.
	ent->poolIndex = index;
	ent->taken = true;
	return ent;
}

// In-use entries in index order, each as its pool index and its record.
template <class T, int N>
static void WritePool(kaFile *f, T (&pool)[N]) {
	// The count goes ahead of the entries so that ReadPool knows how many follow, hence one pass
	// to count and a second to write.
	int count = 0;
	for (int i = 0; i < N; i++) {
		count += pool[i].taken;
	}
	f->WriteInt(count);
	for (int i = 0; i < N; i++) {
		if (pool[i].taken) {
			f->WriteInt(i);
			pool[i].WriteToSaveGame(f);
		}
	}
}

// False, with a message, for a count or an index outside the pool.
template <class T, int N>
static bool ReadPool(kaFile *f, T (&pool)[N], kaGameSSDWindow *game, const char *what) {
	int count = -1;
	// Both a short read and a count the pool could not hold end the load here, before any entry is
	// touched.
	if (f->ReadInt(count) != 4 || count < 0 || count > N) {
		common->Warning("space-shooter save record: %d %s in a pool of %d", count, what, N);
		return false;
	}
	for (int i = 0; i < count; i++) {
		int index = -1;
		if (f->ReadInt(index) != 4 || index < 0 || index >= N) {
			common->Warning("space-shooter save record: %s index %d outside its pool of %d", what, index, N);
			return false;
		}
		// The index is checked before it picks the entry to overwrite. Entries read before a later
		// failure stay filled in, and the window releases them when it sees the false result.
		pool[index].ReadFromSaveGame(f, game);
		pool[index].poolIndex = index;
	}
	return true;
}

// The pools are shared by all space-shooter windows, so only entries that belong to this one are
// freed.
template <class T, int N>
static void ReleasePool(T (&pool)[N], const kaGameSSDWindow *game) {
	for (T &e : pool) {
		if (e.game == game) {
			e.taken = false;
		}
	}
}

// Covers entries that are taken but not on the window's play list, which ResetEntities cannot
// reach. The window calls it when it is destroyed and after a failed load.
void SSDEntity::ReleaseEntries(const kaGameSSDWindow *game) {
	ReleasePool(SSDAsteroid::asteroidPool, game);
	ReleasePool(SSDAstronaut::astronautPool, game);
	ReleasePool(SSDExplosion::explosionPool, game);
	ReleasePool(SSDPoints::pointsPool, game);
	ReleasePool(SSDProjectile::projectilePool, game);
	ReleasePool(SSDPowerup::powerupPool, game);
}

// ------------------------------------------------------------ movers

void SSDMover::WriteToSaveGame(kaFile *f) {
	// The entity's fields come first, as in the reader below.
	SSDEntity::WriteToSaveGame(f);
	f->WriteVec3(velocity);
	f->WriteFloat(spinRate);
}

void SSDMover::ReadFromSaveGame(kaFile *f, kaGameSSDWindow *g) {
	SSDEntity::ReadFromSaveGame(f, g);
	f->ReadVec3(velocity);
	f->ReadFloat(spinRate);
}

// Turns milliseconds into seconds; velocity is in units per second and spinRate in turns per
// second. At 0.5 turns a 16 ms step adds 0.016 * 0.5 * 360 = 2.88 degrees.
void SSDMover::EntityUpdate() {
	const float t = float(deltaTime) / 1000.0f;
	position += velocity * t;
	rotation += t * spinRate * 360.0f;
	// One correction brings the angle back into 0 to 360 as long as a single step turns less than
	// a full circle.
	if (rotation >= 360.0f) {
		rotation -= 360.0f;
	}
	if (rotation < 0.0f) {
		rotation += 360.0f;
	}
}

// ------------------------------------------------------------ asteroids

void SSDAsteroid::Init(kaGameSSDWindow *g, const kaVec3 &pos, const kaVec2 &sz, float speed, float spin, int hp) {
	// EntityInit has to come first because it clears kind, size and position. The speed is negated
	// so that the asteroid flies from its spawn depth towards the player at depth 0: at speed 1000
	// it covers 3000 units in 3 seconds.
	EntityInit();
	MoverInit(kaVec3(0.0f, 0.0f, -speed), spin);
	SetGame(g);
	kind = SSD_ENTITY_ASTEROID;
	SetMaterial("game/SSD/asteroid");
	SetSize(sz);
	// Uses the size set on the line above, so the two must keep this order.
	SetRadius(std::max(size.x, size.y), 0.3f);
	SetRotation(float(kaGameSSDWindow::random.RandomInt(360)));
	position = pos;
	health = hp;
}

// Returns null when the pool is full. The result can go straight to AddToPlayList, which ignores
// null.
SSDAsteroid *SSDAsteroid::GetNewAsteroid(kaGameSSDWindow *g, const kaVec3 &pos, const kaVec2 &sz, float speed,
	float spin, int hp) {
	SSDAsteroid *a = TakeFromPool(asteroidPool);
	if (!a) {
		return nullptr;
	}
	a->Init(g, pos, sz, speed, spin, hp);
	// The entry's distance from the start of the array is its pool index.
	return Taken(a, int(a - asteroidPool));
}

void SSDAsteroid::WriteToSaveGame(kaFile *f) {
	SSDMover::WriteToSaveGame(f);
	f->WriteInt(health);
}

void SSDAsteroid::ReadFromSaveGame(kaFile *f, kaGameSSDWindow *g) {
	SSDMover::ReadFromSaveGame(f, g);
	f->ReadInt(health);
}

void SSDAsteroid::WriteAsteroids(kaFile *f) {
	WritePool(f, asteroidPool);
}

bool SSDAsteroid::ReadAsteroids(kaFile *f, kaGameSSDWindow *g) {
	return ReadPool(f, asteroidPool, g, "asteroids");
}

// ------------------------------------------------------------ astronauts

void SSDAstronaut::Init(kaGameSSDWindow *g, const kaVec3 &pos, float speed, float spin, int hp) {
	// Same order of steps as for an asteroid, but the size is fixed and the caller gives only
	// place, speed, spin and health.
	EntityInit();
	MoverInit(kaVec3(0.0f, 0.0f, -speed), spin);
	SetGame(g);
	kind = SSD_ENTITY_ASTRONAUT;
	SetMaterial("game/SSD/astronaut");
	SetSize(kaVec2(256.0f, 256.0f));
	SetRadius(256.0f, 0.3f);
	SetRotation(float(kaGameSSDWindow::random.RandomInt(360)));
	position = pos;
	health = hp;
}

SSDAstronaut *SSDAstronaut::GetNewAstronaut(kaGameSSDWindow *g, const kaVec3 &pos, float speed, float spin, int hp) {
	SSDAstronaut *a = TakeFromPool(astronautPool);
	if (!a) {
		return nullptr;
	}
	a->Init(g, pos, speed, spin, hp);
	return Taken(a, int(a - astronautPool));
}

void SSDAstronaut::WriteToSaveGame(kaFile *f) {
	SSDMover::WriteToSaveGame(f);
	f->WriteInt(health);
}

void SSDAstronaut::ReadFromSaveGame(kaFile *f, kaGameSSDWindow *g) {
	SSDMover::ReadFromSaveGame(f, g);
	f->ReadInt(health);
}

void SSDAstronaut::WriteAstronauts(kaFile *f) {
	WritePool(f, astronautPool);
}

bool SSDAstronaut::ReadAstronauts(kaFile *f, kaGameSSDWindow *g) {
	return ReadPool(f, astronautPool, g, "astronauts");
}

// ------------------------------------------------------------ explosions

SSDExplosion::SSDExplosion()
	: fullSize(0.0f, 0.0f),
	  duration(0),
	  startTime(0),
	  stopTime(0),
	  explosionKind(EXPLOSION_NORMAL),
	  anchor(nullptr),
	  killAnchor(false),
	  followAnchor(false) {
	kind = SSD_ENTITY_EXPLOSION;
}

// The explosion starts at size 0 and EntityUpdate lets it grow to sz. An anchor is the entity it
// belongs to: kill finishes that entity when the explosion ends, and follow keeps the explosion
// centred on it.
void SSDExplosion::Init(kaGameSSDWindow *g, const kaVec3 &pos, const kaVec2 &sz, int length, int type,
	SSDEntity *anchorEnt, bool kill, bool follow) {
	EntityInit();
	SetGame(g);
	kind = SSD_ENTITY_EXPLOSION;
	// Any type other than teleport becomes the normal one, which keeps the index into the two
	// materials in range.
	explosionKind = type == EXPLOSION_TELEPORT ? EXPLOSION_TELEPORT : EXPLOSION_NORMAL;
	SetMaterial(explosionMaterials[explosionKind]);
	// Placed 50 units nearer than the given point so that the depth sort draws it over the entity
	// it covers.
	SetPosition(kaVec3(pos.x, pos.y, pos.z - 50.0f));
	fullSize = sz;
	SetSize(kaVec2(0.0f, 0.0f));
	duration = length;
	startTime = g->gameTime;
	stopTime = startTime + duration;
	anchor = anchorEnt;
	killAnchor = kill;
	followAnchor = follow;
	// Both flags are set so that an explosion neither blocks a shot at what lies behind it nor
	// counts as striking the player.
	untargetable = true;
	harmless = true;
}

// Depth follows the anchor even when x and y do not. The explosion of a shot that did not destroy
// its target therefore stays at its place across the view but keeps in front of the target as it
// approaches.
void SSDExplosion::EntityUpdate() {
	if (anchor) {
		if (followAnchor) {
			position.x = anchor->position.x;
			position.y = anchor->position.y;
		}
		position.z = anchor->position.z - 50.0f;
	}
	// The share of the duration that has passed: started at 1000 with a length of 300, it is half
	// grown at 1150. A duration of 0 gives full size at once instead of a division by zero.
	const float grown = duration > 0 ? float(frameTime - startTime) / float(duration) : 1.0f;
	size = fullSize * grown;
	if (frameTime > stopTime) {
		finished = true;
		if (killAnchor && anchor) {
			// The anchor stays in play, and is still drawn, until its explosion ends. Setting
			// finished only marks it; the window's sweep later in the frame removes it.
			anchor->finished = true;
		}
	}
}

SSDExplosion *SSDExplosion::GetNewExplosion(kaGameSSDWindow *g, const kaVec3 &pos, const kaVec2 &sz, int length,
	int type, SSDEntity *anchorEnt, bool kill, bool follow) {
	SSDExplosion *e = TakeFromPool(explosionPool);
	if (!e) {
		return nullptr;
	}
	e->Init(g, pos, sz, length, type, anchorEnt, kill, follow);
	return Taken(e, int(e - explosionPool));
}

void SSDExplosion::WriteToSaveGame(kaFile *f) {
	SSDEntity::WriteToSaveGame(f);
	f->WriteVec2(fullSize);
	f->WriteInt(duration);
	f->WriteInt(startTime);
	f->WriteInt(stopTime);
	f->WriteInt(explosionKind);
	// A pointer would mean nothing in another run, so the anchor is stored as kind and pool index,
	// with the base kind and -1 for none.
	f->WriteInt(anchor ? anchor->kind : SSD_ENTITY_BASE);
	f->WriteInt(anchor ? anchor->poolIndex : -1);
	f->WriteBool(killAnchor);
	f->WriteBool(followAnchor);
}

void SSDExplosion::ReadFromSaveGame(kaFile *f, kaGameSSDWindow *g) {
	SSDEntity::ReadFromSaveGame(f, g);
	f->ReadVec2(fullSize);
	f->ReadInt(duration);
	f->ReadInt(startTime);
	f->ReadInt(stopTime);
	f->ReadInt(explosionKind);
	int anchorKind = 0, anchorIndex = -1;
	f->ReadInt(anchorKind);
	f->ReadInt(anchorIndex);
	// The base kind or an index outside its pool gives null, so such a record loads as an
	// explosion without an anchor. Powerups are read after explosions, so a powerup anchor is
	// found by its index before its own record arrives.
	anchor = kaGameSSDWindow::GetSpecificEntity(anchorKind, anchorIndex);
	f->ReadBool(killAnchor);
	f->ReadBool(followAnchor);
}

void SSDExplosion::WriteExplosions(kaFile *f) {
	WritePool(f, explosionPool);
}

bool SSDExplosion::ReadExplosions(kaFile *f, kaGameSSDWindow *g) {
	return ReadPool(f, explosionPool, g, "explosions");
}

// ------------------------------------------------------------ points

SSDPoints::SSDPoints() : duration(0), rise(0), startTime(0), stopTime(0) {
	kind = SSD_ENTITY_POINTS;
	startPosition.Zero();
	finalPosition.Zero();
	startColor.Zero();
	finalColor.Zero();
}

// Shows a number that rises from the entity's place and fades. It keeps no link to the entity: the
// place is worked out once, here.
void SSDPoints::Init(kaGameSSDWindow *g, SSDEntity *ent, int points, int length, int distance,
	const kaVec4 &color) {
	EntityInit();
	SetGame(g);
	kind = SSD_ENTITY_POINTS;
	duration = length;
	rise = distance;
	startTime = g->gameTime;
	stopTime = startTime + duration;
	label = va("%d", points);
	labelScale = 0.4f;
	labelColor.Set(1.0f, 1.0f, 1.0f, 1.0f);

	// the number is centred on the entity's place on the screen
	float width = 0.0f;
	// Without a device context the width stays 0 and the number starts at the entity's centre
	// instead of being centred on it.
	if (kaDeviceContext *dc = g->GetDC()) {
		for (int i = 0; i < label.Length(); i++) {
			width += float(dc->CharWidth(label[i], labelScale));
		}
	}
	const float w = width * 0.5f;
	SetSize(kaVec2(0.0f, 0.0f));
	const kaVec3 s = WorldToScreen(ent->position);
	// Turns the screen place back into world units at depth 0, where one unit is one pixel. With
	// s.x 420 and a text 40 wide, x is 420 - 320 - 20 = 80, which is drawn at 399.5.
	startPosition.Set(s.x - 320.0f - w, -(s.y - 240.0f), 0.0f);
	// World y points up, so adding distance moves the number that many pixels up the screen.
	finalPosition.Set(s.x - 320.0f - w, float(distance) - (s.y - 240.0f), 0.0f);
	position = startPosition;
	// The text begins opaque in the given colour and ends as fully transparent white.
	startColor.Set(color.x, color.y, color.z, 1.0f);
	finalColor.Set(1.0f, 1.0f, 1.0f, 0.0f);
	untargetable = true;
	harmless = true;
}

void SSDPoints::EntityUpdate() {
	// As with explosions, a zero duration goes straight to the end state instead of dividing by
	// zero.
	const float a = duration > 0 ? float(frameTime - startTime) / float(duration) : 1.0f;
	position.Lerp(startPosition, finalPosition, a);
	labelColor.Lerp(startColor, finalColor, a);
	if (frameTime > stopTime) {
		finished = true;
	}
}

SSDPoints *SSDPoints::GetNewPoints(kaGameSSDWindow *g, SSDEntity *ent, int points, int length, int distance,
	const kaVec4 &color) {
	SSDPoints *p = TakeFromPool(pointsPool);
	if (!p) {
		return nullptr;
	}
	p->Init(g, ent, points, length, distance, color);
	return Taken(p, int(p - pointsPool));
}

void SSDPoints::WriteToSaveGame(kaFile *f) {
	SSDEntity::WriteToSaveGame(f);
	f->WriteInt(duration);
	f->WriteInt(rise);
	f->WriteInt(startTime);
	f->WriteInt(stopTime);
	f->WriteVec3(startPosition);
	f->WriteVec3(finalPosition);
	f->WriteVec4(startColor);
	f->WriteVec4(finalColor);
}

void SSDPoints::ReadFromSaveGame(kaFile *f, kaGameSSDWindow *g) {
	SSDEntity::ReadFromSaveGame(f, g);
	f->ReadInt(duration);
	f->ReadInt(rise);
	f->ReadInt(startTime);
	f->ReadInt(stopTime);
	f->ReadVec3(startPosition);
	f->ReadVec3(finalPosition);
	f->ReadVec4(startColor);
	f->ReadVec4(finalColor);
}

void SSDPoints::WritePoints(kaFile *f) {
	WritePool(f, pointsPool);
}

bool SSDPoints::ReadPoints(kaFile *f, kaGameSSDWindow *g) {
	return ReadPool(f, pointsPool, g, "points");
}

// ------------------------------------------------------------ projectiles

SSDProjectile::SSDProjectile() : beginTime(0), endTime(0) {
	kind = SSD_ENTITY_PROJECTILE;
	direction.Zero();
	travelSpeed.Zero();
	finalPosition.Zero();
}

// A projectile is only something to look at: FireWeapon applies the hit itself, at the moment of
// the shot. The flight is a straight line from begin to end.
void SSDProjectile::Init(kaGameSSDWindow *g, const kaVec3 &begin, const kaVec3 &end, float speed, float sz) {
	EntityInit();
	SetGame(g);
	kind = SSD_ENTITY_PROJECTILE;
	SetMaterial("game/SSD/fball");
	SetSize(kaVec2(sz, sz));
	position = begin;
	finalPosition = end;
	direction = end - begin;
	// Normalised so that speed is in units per second along the path, whatever the distance
	// between the two points.
	direction.Normalize();
	travelSpeed.Set(speed, speed, speed);
	untargetable = true;
}

void SSDProjectile::EntityUpdate() {
	// The three parts of travelSpeed are set to the same value and only z is used. At speed 5000 a
	// 16 ms step covers 80 units.
	position += direction * (float(deltaTime) / 1000.0f) * travelSpeed.z;
	// done once it has passed its end's depth, in whichever direction it flies
	if (direction.z >= 0.0f ? position.z > finalPosition.z : position.z < finalPosition.z) {
		finished = true;
	}
}

SSDProjectile *SSDProjectile::GetNewProjectile(kaGameSSDWindow *g, const kaVec3 &begin, const kaVec3 &end,
	float speed, float sz) {
	SSDProjectile *p = TakeFromPool(projectilePool);
	if (!p) {
		return nullptr;
	}
	p->Init(g, begin, end, speed, sz);
	return Taken(p, int(p - projectilePool));
}

void SSDProjectile::WriteToSaveGame(kaFile *f) {
	SSDEntity::WriteToSaveGame(f);
	f->WriteVec3(direction);
	f->WriteVec3(travelSpeed);
	f->WriteInt(beginTime);
	f->WriteInt(endTime);
	f->WriteVec3(finalPosition);
}

void SSDProjectile::ReadFromSaveGame(kaFile *f, kaGameSSDWindow *g) {
	SSDEntity::ReadFromSaveGame(f, g);
	f->ReadVec3(direction);
	f->ReadVec3(travelSpeed);
	f->ReadInt(beginTime);
	f->ReadInt(endTime);
	f->ReadVec3(finalPosition);
}

void SSDProjectile::WriteProjectiles(kaFile *f) {
	WritePool(f, projectilePool);
}

bool SSDProjectile::ReadProjectiles(kaFile *f, kaGameSSDWindow *g) {
	return ReadPool(f, projectilePool, g, "projectiles");
}

// ------------------------------------------------------------ powerups

void SSDPowerup::Init(kaGameSSDWindow *g, float speed, float spin) {
	EntityInit();
	MoverInit(kaVec3(0.0f, 0.0f, -speed), spin);
	SetGame(g);
	kind = SSD_ENTITY_POWERUP;
	SetSize(kaVec2(200.0f, 200.0f));
	SetRadius(200.0f, 0.3f);
	openState = POWERUP_STATE_CLOSED;
	const float x = float(kaGameSSDWindow::random.RandomInt(640) - 320);
	const float y = float(kaGameSSDWindow::random.RandomInt(480) - 240);
	position.Set(x, y, SPAWN_Z);
	// seven draws over six kinds: health comes twice as often
	powerupKind = kaGameSSDWindow::random.RandomInt(POWERUP_TYPE_MAX + 1);
	if (powerupKind >= POWERUP_TYPE_MAX) {
		powerupKind = POWERUP_TYPE_HEALTH;
	}
	// Has to follow the draw of the kind, which picks the row of the table.
	SetMaterial(powerupMaterials[powerupKind][POWERUP_STATE_CLOSED]);
}

// The first shot opens the crate and the second destroys it.
void SSDPowerup::OnHit(int) {
	// Read before the state changes, because it is also the explosion's kill flag: false on the
	// shot that opens the crate, true on the one that destroys it.
	const bool open = openState == POWERUP_STATE_OPEN;
	game->AddToPlayList(SSDExplosion::GetNewExplosion(game, position, size * 2.0f, 300,
		SSDExplosion::EXPLOSION_NORMAL, this, open, true));
	if (!open) {
		SetMaterial(powerupMaterials[powerupKind][POWERUP_STATE_OPEN]);
		openState = POWERUP_STATE_OPEN;
		return;
	}
	// a second shot destroys it unused
	game->PlaySound("arcade_explode");
	// The crate stays in play while its explosion runs; these flags keep it from being shot again
	// or collected in that time.
	untargetable = true;
	harmless = true;
}

// A crate that reaches the player while closed is lost without effect. Either way it leaves play
// at the next sweep.
void SSDPowerup::OnStrikePlayer() {
	if (openState == POWERUP_STATE_OPEN) {
		OnActivatePowerup();
	}
	finished = true;
}

void SSDPowerup::OnActivatePowerup() {
	switch (powerupKind) {
		case POWERUP_TYPE_HEALTH:
			game->AddHealth(10);
			break;
		case POWERUP_TYPE_SUPER_BLASTER:
			game->OnSuperBlaster();
			break;
		case POWERUP_TYPE_ASTEROID_NUKE:
			game->OnNuke();
			break;
		case POWERUP_TYPE_RESCUE_ALL:
			game->OnRescueAll();
			break;
		case POWERUP_TYPE_BONUS_POINTS:
			// The draw is 0 to 4, so the bonus is 100, 200, 300, 400 or 500 points, shown at the
			// crate's place.
			game->AddScore(this, 100 * (1 + kaGameSSDWindow::random.RandomInt(5)));
			break;
		case POWERUP_TYPE_DAMAGE:
			game->AddDamage(10);
			game->PlaySound("arcade_explode");
			break;
		default:
			break;
	}
}

SSDPowerup *SSDPowerup::GetNewPowerup(kaGameSSDWindow *g, float speed, float spin) {
	SSDPowerup *p = TakeFromPool(powerupPool);
	if (!p) {
		return nullptr;
	}
	p->Init(g, speed, spin);
	return Taken(p, int(p - powerupPool));
}

void SSDPowerup::WriteToSaveGame(kaFile *f) {
	SSDMover::WriteToSaveGame(f);
	f->WriteInt(openState);
	f->WriteInt(powerupKind);
}

void SSDPowerup::ReadFromSaveGame(kaFile *f, kaGameSSDWindow *g) {
	SSDMover::ReadFromSaveGame(f, g);
	f->ReadInt(openState);
	f->ReadInt(powerupKind);
	// the kind picks a material and an effect: with a stored one out of range
	// the crate leaves play at the next sweep without either
	if (powerupKind < 0 || powerupKind >= POWERUP_TYPE_MAX) {
		common->Warning("space-shooter save record: powerup kind %d out of range", powerupKind);
		powerupKind = POWERUP_TYPE_HEALTH;
		finished = untargetable = harmless = true;
	}
}

void SSDPowerup::WritePowerups(kaFile *f) {
	WritePool(f, powerupPool);
}

bool SSDPowerup::ReadPowerups(kaFile *f, kaGameSSDWindow *g) {
	return ReadPool(f, powerupPool, g, "powerups");
}

// ------------------------------------------------------------ crosshair

SSDCrossHair::SSDCrossHair() : crosshairMaterial{nullptr, nullptr}, currentCrosshair(0), crosshairWidth(0.0f),
	crosshairHeight(0.0f) {}

void SSDCrossHair::InitCrosshairs() {
	crosshairMaterial[CROSSHAIR_STANDARD] = GuiFindMaterial("game/SSD/crosshair_standard");
	crosshairMaterial[CROSSHAIR_SUPER] = GuiFindMaterial("game/SSD/crosshair_super");
	currentCrosshair = CROSSHAIR_STANDARD;
	crosshairWidth = 64.0f;
	crosshairHeight = 64.0f;
}

// Any stored value other than the super one draws the standard crosshair, so the index cannot
// leave the array. Half the size is taken off to centre the picture on the cursor.
void SSDCrossHair::Draw(kaDeviceContext *dc, const kaVec2 &cursor) {
	const int index = currentCrosshair == CROSSHAIR_SUPER ? CROSSHAIR_SUPER : CROSSHAIR_STANDARD;
	dc->DrawMaterial(cursor.x - crosshairWidth * 0.5f, cursor.y - crosshairHeight * 0.5f, crosshairWidth,
		crosshairHeight, crosshairMaterial[index], kaVec4(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 1.0f);
}

void SSDCrossHair::WriteToSaveGame(kaFile *f) {
	f->WriteInt(currentCrosshair);
	f->WriteFloat(crosshairWidth);
	f->WriteFloat(crosshairHeight);
}

void SSDCrossHair::ReadFromSaveGame(kaFile *f) {
	// Finds the material pointers again, as they are not in the record. The stored values then
	// replace the defaults it sets.
	InitCrosshairs();
	f->ReadInt(currentCrosshair);
	f->ReadFloat(crosshairWidth);
	f->ReadFloat(crosshairHeight);
}
