// What a player carries, held by value in the player. So far the powers
// that are active and the items held, the parts the game asks about; the
// weapons, ammunition, armour and the PDA's records join it with giving and
// picking up.
#pragma once

#include "kalib/Dict.h"
#include "kalib/containers/List.h"

// The powers of the player, by bit of the inventory's powerup bits.
enum {
	BERSERK = 0,
	INVISIBILITY,
	MEGAHEALTH,
	ADRENALINE,
	INVULNERABILITY,
	EMBERFALL,
	ENVIROSUIT,
	ENVIROTIME,
	MAX_POWERUPS
};

class kaInventory {
public:
	kaInventory() = default;
	~kaInventory() { Clear(); }
	kaInventory(const kaInventory &) = delete;
	kaInventory &operator=(const kaInventory &) = delete;

	// Nothing carried and no power active.
	void Clear() {
		powerupBits = 0;
		items.DeleteContents(true);
	}

	int powerupBits = 0;   // bit p set: power p is active
	kaList<kaDict *> items;  // one dictionary of "inv_" keys each, owned
};
