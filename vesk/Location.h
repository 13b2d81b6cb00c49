// A location entity names the render areas it stands in and those connected
// to them; the game spreads the names over the areas when a map is populated.
#pragma once

#include "vesk/Entity.h"

class kaLocationEntity : public kaEntity {
public:
	KA_GAME_CLASS(kaLocationEntity);

	// The name the player's display shows.
	const char *GetLocation() const { return spawnArgs.GetString("location"); }
};
