// Things that react to damage or to a trigger by breaking: a damagable that
// swaps its model and shader state when broken, a set number of times, and
// an explodable, a hidden effect that shows, blasts and removes itself.
#pragma once

#include "vesk/entities/Entity.h"

extern const kaEventDef EV_RestoreDamagable;

class kaDamagable : public kaEntity {
public:
	KA_GAME_CLASS(kaDamagable);

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Hide() override;
	void Show() override;
	void Killed(kaEntity *inflictor, kaEntity *attacker, int damage, const kaVec3 &dir, int location) override;

	void BecomeBroken(kaEntity *activator);

	int GetCount() const { return count; }
	int GetNextTriggerTime() const { return nextTriggerTime; }

private:
	void Event_BecomeBroken(kaEntity *activator);
	void Event_RestoreDamagable();

	int count = 0;
	int nextTriggerTime = 0;
};

class kaExplodable : public kaEntity {
public:
	KA_GAME_CLASS(kaExplodable);

	void Spawn();

private:
	void Event_Explode(kaEntity *activator);
};
