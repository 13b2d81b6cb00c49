// Entities that mark places: the player's start and the locations. So far
// only what loading a map needs of them.
#pragma once

#include "vesk/entities/Entity.h"

// Where the player of a single-player map starts.
class kaPlayerStart : public kaEntity {
public:
	KA_GAME_CLASS(kaPlayerStart);
};

// A location entity names the render areas it stands in and those connected
// to them; the game spreads the names over the areas when a map is populated.
class kaLocationEntity : public kaEntity {
public:
	KA_GAME_CLASS(kaLocationEntity);

	// The name the player's display shows.
	const char *GetLocation() const { return spawnArgs.GetString("location"); }
};
