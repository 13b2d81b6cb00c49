// Effect entities: a particle model started and stopped by triggering, the
// same that also splats decals, smoke from the game's shared particle pool,
// and a text label for level designers.
#pragma once

#include "vesk/world/StaticEntity.h"

class kaDeclParticle;

class kaFuncEmitter : public kaStaticEntity {
public:
	KA_GAME_CLASS(kaFuncEmitter);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void WriteToSnapshot(kaBitMsgDelta &msg) const override;
	void ReadFromSnapshot(const kaBitMsgDelta &msg) override;

	bool IsStopped() const { return hidden; }

protected:
	void Event_Activate(kaEntity *activator);

	bool hidden = false;
};

class kaFuncSplat : public kaFuncEmitter {
public:
	KA_GAME_CLASS(kaFuncSplat);

	// The marks it has made are saved and made again when the game is
	// restored: the render world's decals are not part of a save.
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

private:
	void Event_Activate(kaEntity *activator);
	void Event_Splat();
	void Event_Remark();
	void Mark(const char *material, float angle);

	struct Splatted {
		kaStr material;
		float angle;
	};
	kaList<Splatted> marks;
};

class kaFuncSmoke : public kaEntity {
public:
	KA_GAME_CLASS(kaFuncSmoke);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

	int GetSmokeTime() const { return smokeTime; }
	bool Restarts() const { return restart; }

private:
	void Event_Activate(kaEntity *activator);

	int smokeTime = 0;
	const kaDeclParticle *smoke = nullptr;
	bool restart = false;
};

class kaTextEntity : public kaEntity {
public:
	KA_GAME_CLASS(kaTextEntity);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);
	void Think() override;

private:
	kaStr text;
	bool playerOriented = false;
};
