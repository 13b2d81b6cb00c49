// give <statistic> [value]: gives the local player a statistic (health,
// armour, ammunition, powerups, weapons); the value defaults to "1".
// kill: the local player dies. damage <entity> <amount>: hurts the named
// entity by the amount, as the world does.
#include "vesk/player/PlayerCommands.h"

#include <cstdlib>

#include "kalib/CmdArgs.h"
#include "kalib/services/CmdSystem.h"
#include "vesk/Game_local.h"
#include "vesk/player/Player.h"
#include "vesk/world/WorldSpawn.h"

namespace {

// The local player when a game runs with one; null with a notice else.
kaPlayer *CommandPlayer() {
	kaEntity *player = gameLocal.GetLocalPlayer();
	if (!player || !player->IsType(kaPlayer::Type) || gameLocal.isClient) {
		gameLocal.Printf("no local player\n");
		return nullptr;
	}
	return static_cast<kaPlayer *>(player);
}

void Give_f(const kaCmdArgs &args) {
	kaPlayer *player = CommandPlayer();
	if (!player) {
		return;
	}
	if (args.Argc() < 2) {
		gameLocal.Printf("usage: give <statistic> [value]\n");
		return;
	}
	const char *value = args.Argc() > 2 ? args.Argv(2) : "1";
	if (!player->Give(args.Argv(1), value)) {
		gameLocal.Printf("nothing given\n");
	}
}

void Kill_f(const kaCmdArgs &) {
	if (kaPlayer *player = CommandPlayer()) {
		player->Kill(false, false);
	}
}

void Damage_f(const kaCmdArgs &args) {
	if (args.Argc() != 3) {
		gameLocal.Printf("usage: damage <name of entity to damage> <damage>\n");
		return;
	}
	kaEntity *ent = gameLocal.FindEntity(args.Argv(1));
	if (!ent) {
		gameLocal.Printf("entity '%s' not found\n", args.Argv(1));
		return;
	}
	const float amount = float(std::atof(args.Argv(2)));
	ent->Damage(gameLocal.world, gameLocal.world, kaVec3(0, 0, 1), "damage_generic", amount, -1);
}

struct PlayerCommand {
	const char *name;
	cmdFunction_t function;
	const char *description;
};

const PlayerCommand playerCommands[] = {
	{"give", Give_f, "gives one or more items"},
	{"kill", Kill_f, "kills the player"},
	{"damage", Damage_f, "apply damage to an entity"},
};

}  // namespace

void AddPlayerCommands() {
	for (const PlayerCommand &c : playerCommands) {
		cmdSystem->AddCommand(c.name, c.function, CMD_FL_GAME | CMD_FL_CHEAT, c.description, nullptr);
	}
}

void RemovePlayerCommands() {
	for (const PlayerCommand &c : playerCommands) {
		cmdSystem->RemoveCommand(c.name);
	}
}
