// The game core as the game object system and the physics reach it: the
// game's warnings and errors, its clocks and their time groups, its network
// role, its entity slots, the local player's view, what save games keep of
// the game's sound world and of the physics' trace-model cache, the clip
// world, the render world and the gravity of the running map, and the few
// operations of an entity the physics calls. The game object installs itself
// in `gameCore` when it starts; until then the null object below answers.
#pragma once

#include "kalib/services/Common.h"  // KA_PRINTF_LIKE
#include "vesk/EntitySlots.h"       // the entity slots

class kaAngles;
class kaClass;
class kaClip;
class kaEntity;
class kaFile;
class kaMat3;
class kaPhysics;
class kaPush;
class kaRandom;
class kaRenderWorld;
class kaRestoreGame;
class kaSaveGame;
class kaSoundEmitter;
class kaVec3;
class kaVec4;
struct impactInfo_s;
struct trace_s;

// The game state while a map starts up (network clients still post then).
const int GAMESTATE_STARTUP = 2;

class kaGameCore {
public:
	virtual ~kaGameCore() {}

	// The game's own messages: inside a script thread they carry its position.
	virtual void Warning(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
	// Raises the game error (a kaException of the kind ERR_GAME), which ends the
	// current game frame or map.
	[[noreturn]] virtual void Error(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
	// The same, the exception carrying what failed.
	[[noreturn]] void Error(errorCause_t cause, const char *fmt, ...) KA_PRINTF_LIKE(3, 4);
	// Printed only in developer mode.
	virtual void DPrintf(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) = 0;
	// A warning shown only in developer mode; common's by default.
	virtual void DWarning(const char *fmt, ...) KA_PRINTF_LIKE(2, 3);

	// The current clock: the values of the time group made current last.
	virtual int GetTime() const = 0;
	virtual int GetMSec() const = 0;  // the current frame's length in milliseconds
	virtual int GetFrameNum() const = 0;
	// The time of a group's own clock: 0 the slow clock, 1 the fast clock.
	virtual int GetTimeGroupTime(int timeGroup) const = 0;
	// Copies every value of the group's clock into the current clock.
	virtual void SelectTimeGroup(int timeGroup) = 0;
	// Makes the entity's group's clock current for a handler of the entity
	// and answers the group to select after it: the fast one when the fast
	// clock was current (the current time is not the slow clock's), else the
	// slow one; -1 in multiplayer, where the clock stays. One call for the
	// five above; a game with its clocks at hand answers it directly.
	virtual int EnterTimeGroup(const kaEntity *ent);

	virtual bool IsMultiplayer() const = 0;
	virtual bool IsClient() const = 0;
	virtual int GameState() const = 0;

	// The object as an entity; null when it is no kind of entity.
	virtual kaEntity *AsEntity(kaClass *object) const = 0;
	// An entity's slot number, its time group (0 or 1) and its name.
	virtual int GetEntityNumber(const kaEntity *ent) const = 0;
	virtual int GetTimeGroup(const kaEntity *ent) const = 0;
	virtual const char *GetEntityName(const kaEntity *ent) const = 0;
	// What a slot holds: the entity (null when free) and its spawn count
	// (-1 when free; counts start at 1, so spawn id 0 names no entity).
	virtual kaEntity *GetEntity(int entityNumber) const = 0;
	virtual int GetSpawnCount(int entityNumber) const = 0;
	// Whether the object is a script thread.
	virtual bool IsScriptThread(const kaClass *object) const = 0;

	// A debug line in the game's render world; nothing without one.
	virtual void DebugLine(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, int lifetime,
		bool depthTest) = 0;
	// The local player's physics origin and view axis; false when there is no local player.
	virtual bool GetLocalPlayerView(kaVec3 &origin, kaMat3 &viewAxis) const = 0;

	// The game sound world's state in a save game; reading stops every
	// sound of the world first.
	virtual void WriteSoundWorld(kaFile *file) = 0;
	virtual void ReadSoundWorld(kaFile *file) = 0;
	// An emitter by its index in the game sound world: 0 is none.
	virtual int GetSoundEmitterIndex(const kaSoundEmitter *emitter) const = 0;
	virtual kaSoundEmitter *GetSoundEmitter(int index) = 0;
	// The physics' cache of trace models: an int count, then per entry the
	// trace model, a float, a vector and a matrix. Restoring replaces it.
	virtual void SaveTraceModels(kaSaveGame *savefile) = 0;
	virtual void RestoreTraceModels(kaRestoreGame *savefile) = 0;

	// The clip world of the game.
	virtual kaClip &GetClip() = 0;
	// The game's render world; null without a map.
	virtual kaRenderWorld *GetRenderWorld() const = 0;
	// The gravity vector of the running map, in units per second squared.
	virtual const kaVec3 &GetGravity() const = 0;

	// The entity as the game object it is.
	virtual kaClass *EntityObject(kaEntity *ent) const = 0;
	// The entity's current physics object.
	virtual kaPhysics *GetPhysics(const kaEntity *ent) const = 0;
	// Makes the physics object the entity's current one; null returns the
	// entity to its own default physics.
	virtual void SetPhysics(kaEntity *ent, kaPhysics *phys) = 0;
	// Where a bound entity is held: the joint, body or origin of its master,
	// and true; zero, the identity and false for an unbound entity.
	virtual bool GetMasterPosition(const kaEntity *ent, kaVec3 &masterOrigin, kaMat3 &masterAxis) const = 0;

	// What physics objects ask of entities. The physics think flag of an
	// entity on (its physics runs every tic) or off; by default nothing.
	virtual void ActivatePhysics(kaEntity *) {}
	virtual void DeactivatePhysics(kaEntity *) {}
	// An entity's answers to a body from another entity: these go to the
	// entity's current physics (no physics: no mass, nothing happens, at rest).
	virtual void GetImpactInfo(kaEntity *ent, kaEntity *from, int id, const kaVec3 &point, impactInfo_s *info);
	virtual void ApplyImpulse(kaEntity *ent, kaEntity *from, int id, const kaVec3 &point, const kaVec3 &impulse);
	virtual void AddForce(kaEntity *ent, kaEntity *from, int id, const kaVec3 &point, const kaVec3 &force);
	virtual bool IsAtRest(const kaEntity *ent) const;
	// The entity's physics hit something at the velocity; true when the
	// entity wants its body stopped. By default it does not.
	virtual bool Collide(kaEntity *, const trace_s &, const kaVec3 &) { return false; }
	// The game's random number generator; by default one of the game core's own.
	virtual kaRandom &GetRandom();

	// What the moving physics asks besides: whether an entity is an actor (a
	// player or a monster); by default none is.
	virtual bool IsActor(const kaEntity *) const { return false; }
	// What pushing asks: the game's one pusher (by default one of the game
	// core's own), an actor's delta view angles, the kinds that are pushed
	// differently (moveables, players in noclip, projectiles), and what
	// becomes of an entity that blocks a pusher: a projectile explodes, a
	// crushed entity takes its damage, a gibbable body (and, with
	// moveableItems, a gibbable moveable item) is gibbed. By default there
	// are no such kinds and nothing happens.
	virtual kaPush &GetPush();
	virtual kaAngles GetDeltaViewAngles(const kaEntity *ent) const;
	virtual void SetDeltaViewAngles(kaEntity *, const kaAngles &) {}
	virtual bool IsMoveable(const kaEntity *) const { return false; }
	virtual bool IsNoclipPlayer(const kaEntity *) const { return false; }
	virtual bool IsProjectile(const kaEntity *) const { return false; }
	virtual void Explode(kaEntity *) {}
	virtual void Damage(kaEntity *, kaEntity *, kaEntity *, const kaVec3 &, const char *, float, int) {}
	virtual void GibBlocker(kaEntity *, bool) {}
	// A restore that failed is about to delete the entity with every other
	// object it made: the entity lets go of its bind and its team, which may
	// name objects gone already or not restored yet.
	virtual void ForgetRestoredLinks(kaEntity *) {}
};

// What answers before the game object installs itself: a single-player game
// with every clock at 0, no entities and no player, a silent sound world
// that saves nothing, an empty clip world, no render world and no gravity;
// messages go to common. The trace-model cache is the physics' own and is saved as it is.
class kaGameCoreNull : public kaGameCore {
public:
	void Warning(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	[[noreturn]] void Error(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);
	void DPrintf(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3);

	int GetTime() const override { return 0; }
	int GetMSec() const override { return 0; }
	int GetFrameNum() const override { return 0; }
	int GetTimeGroupTime(int) const override { return 0; }
	void SelectTimeGroup(int) override {}

	bool IsMultiplayer() const override { return false; }
	bool IsClient() const override { return false; }
	int GameState() const override { return 0; }

	kaEntity *AsEntity(kaClass *) const override { return nullptr; }
	int GetEntityNumber(const kaEntity *) const override { return 0; }
	int GetTimeGroup(const kaEntity *) const override { return 0; }
	const char *GetEntityName(const kaEntity *) const override { return ""; }
	kaEntity *GetEntity(int) const override { return nullptr; }
	int GetSpawnCount(int) const override { return -1; }
	bool IsScriptThread(const kaClass *) const override { return false; }

	void DebugLine(const kaVec4 &, const kaVec3 &, const kaVec3 &, int, bool) override {}
	bool GetLocalPlayerView(kaVec3 &, kaMat3 &) const override { return false; }

	void WriteSoundWorld(kaFile *) override {}
	void ReadSoundWorld(kaFile *) override {}
	int GetSoundEmitterIndex(const kaSoundEmitter *) const override { return 0; }
	kaSoundEmitter *GetSoundEmitter(int) override { return nullptr; }
	void SaveTraceModels(kaSaveGame *savefile) override;
	void RestoreTraceModels(kaRestoreGame *savefile) override;

	// a clip world without a map: nothing links into it, and traces meet
	// no world
	kaClip &GetClip() override;
	kaRenderWorld *GetRenderWorld() const override { return nullptr; }
	const kaVec3 &GetGravity() const override;

	kaClass *EntityObject(kaEntity *) const override { return nullptr; }
	kaPhysics *GetPhysics(const kaEntity *) const override { return nullptr; }
	void SetPhysics(kaEntity *, kaPhysics *) override {}
	bool GetMasterPosition(const kaEntity *ent, kaVec3 &masterOrigin, kaMat3 &masterAxis) const override;
};

extern kaGameCore *gameCore;
