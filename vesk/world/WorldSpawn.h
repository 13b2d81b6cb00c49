// The world entity: the first entity of every map, in the world's own slot.
// So far only what loading a map needs of it: it is the game's world while
// it lives.
#pragma once

#include "vesk/entities/Entity.h"

class kaWorldspawn : public kaEntity {
public:
	KA_GAME_CLASS(kaWorldspawn);

	~kaWorldspawn() override;
	void Spawn();
};
