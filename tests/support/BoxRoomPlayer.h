// The sample game's box room with its player spawned and the test weapon
// risen in hand: the fixture of the weapon, projectile and player-weapon
// tests. Include it in one source file of a test program only (it holds
// game classes, through the sample map's fixture).
#pragma once

#include <string>
#include <vector>

#include "kalib/services/File.h"
#include "vesk/game/SampleMapFixture.h"
#include "vesk/player/Player.h"
#include "vesk/weapons/Weapon.h"

class BoxRoomPlayer : public SampleMap {
protected:
	// Loads the box room, spawns the player, lets the test calls
	// BeforeRise on it, and runs the tics the weapon takes to rise; the
	// weapon in hand, or none when no player spawned.
	kaWeapon *Held() {
		LoadBoxRoom();
		game->SpawnPlayer(0);
		player = static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
		if (!player) {
			return nullptr;
		}
		BeforeRise();
		Tics(30);
		return player->weapon.GetEntity();
	}
	// What a test changes on the new player before its weapon rises.
	virtual void BeforeRise() {}

	// Runs n game tics with the player's buttons held.
	void Tics(int n, int buttons = 0) {
		usercmd_t cmds[MAX_CLIENTS] = {};
		cmds[0].buttons = uint8_t(buttons);
		for (int i = 0; i < n; i++) {
			game->RunFrame(cmds);
		}
	}

	// An entity spawned from the named definition, expected to be a T.
	template <class T>
	T *Spawned(const char *def) {
		kaEntity *ent = nullptr;
		const kaDict *dict = gameLocal.FindEntityDefDict(def, false);
		EXPECT_NE(dict, nullptr) << def;
		if (dict) {
			gameLocal.SpawnEntityDef(*dict, &ent, false);
		}
		EXPECT_TRUE(ent && ent->IsType(T::Type)) << def;
		return static_cast<T *>(ent);
	}
	// The render entities that carry decals.
	int Decals() const {
		int n = 0;
		for (int i = 0; i < world->entityDefs.Num(); i++) {
			n += world->entityDefs[i] && world->entityDefs[i]->decals;
		}
		return n;
	}

	// The game's save image now.
	std::string Save() {
		kaFile_Memory file("save");
		game->SaveGame(&file);
		return std::string(file.GetDataPtr(), size_t(file.Length()));
	}
	// The room restored from the save image, its visuals made.
	bool Restore(const std::string &saved) {
		kaFile_Memory file("save", saved.data(), int(saved.size()));
		if (!game->InitFromSaveGame("maps/testbox.map", world, nullptr, &file)) {
			return false;
		}
		while (game->RestoreVisualsStep(64)) {
		}
		return true;
	}

	kaPlayer *player = nullptr;
};
