// The world entity.
#include "vesk/world/WorldSpawn.h"

#include "vesk/Game_local.h"

KA_GAME_CLASS_DEFINE(kaWorldspawn, kaEntity)
KA_GAME_CLASS_END

kaWorldspawn::~kaWorldspawn() {
	if (gameLocal.world == this) {
		gameLocal.world = nullptr;
	}
}

void kaWorldspawn::Spawn() {
	gameLocal.world = this;
}
