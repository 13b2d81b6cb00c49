// The world entity: the first entity of every map, in the world's own slot.
// It stands for the level: it sets the map's gravity and stamina rule,
// compiles the level script beside the map file and starts its "main" and
// the functions the map's "call" keys name. It refuses to be removed.
#pragma once

#include "vesk/entities/Entity.h"

class kaWorldspawn : public kaEntity {
public:
	KA_GAME_CLASS(kaWorldspawn);

	~kaWorldspawn() override;
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	// The console variables again; the script comes back with the save.
	void Restore(kaRestoreGame *savefile);

private:
	// "gravity" into g_gravity, "no_stamina" into pm_stamina.
	void ApplyCVars() const;
	// Compiles maps/<map>.script when it is there and not empty, starts its
	// "main", then a thread for each "call" key's function.
	void StartLevelScript();
	void Event_Remove();
};
