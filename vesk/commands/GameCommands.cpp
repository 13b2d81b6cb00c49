// The game's console commands and their guards. Handlers that need the
// player do nothing without a local one; cheats are refused in multiplayer
// without net_allowCheats, and most also need the player alive outside
// developer mode (kaGameLocal::CheatsOk). Missing or surplus arguments
// print the command's usage and change nothing.
#include "vesk/commands/GameCommands.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "cm/CollisionModel.h"
#include "kalib/BitMsg.h"
#include "kalib/CmdArgs.h"
#include "kalib/LangDict.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/math/Simd.h"
#include "kalib/services/FileSystem.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"
#include "vesk/commands/DebugLines.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/Game_local.h"
#include "vesk/edit/MapSaveCommands.h"
#include "vesk/commands/TestLights.h"
#include "vesk/commands/ViewNotes.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/af/AFEntity.h"
#include "vesk/ai/AAS.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "vesk/entities/Fx.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/script/Thread.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/weapons/Weapon.h"
#include "vesk/world/Moveable.h"
#include "vesk/world/WorldSpawn.h"

namespace {

const int POWERUP_TIME = 30000;  // ms, when the command names none
const int GAME_RELIABLE_MESSAGE_KILL = 9;  // a client's request to the server

// The local player of a running single player game or server; null
// without one (a client's player is the server's to change).
kaPlayer *LocalPlayer() {
	// The type is checked before the cast below, since GetLocalPlayer returns a plain entity. On a
	// client the result is null even though a player exists, which makes the handlers built on
	// this do nothing there.
	kaEntity *player = gameLocal.GetLocalPlayer();
	if (!player || !player->IsType(kaPlayer::Type) || gameLocal.isClient) {
		return nullptr;
	}
	return static_cast<kaPlayer *>(player);
}

// The local player when the cheat guard passes too; alive says whether the
// player must be alive for it.
kaPlayer *CheatPlayer(bool alive) {
	kaPlayer *player = LocalPlayer();
	// The player is tested first, so CheatsOk is not asked at all when there is no local player.
	return player && gameLocal.CheatsOk(alive) ? player : nullptr;
}

// The entity named by argument 1, with "entity not found" when none is.
kaEntity *NamedEntity(const kaCmdArgs &args) {
	kaEntity *ent = gameLocal.FindEntity(args.Argv(1));
	if (!ent) {
		gameLocal.Printf("entity not found\n");
	}
	return ent;
}

// ---------------------------------------------------------------- listings

void PrintEntityHeading() {
	// The widths match the rows of both listings: 4 characters for the number and 2 after it, then
	// two columns of 20.
	gameLocal.Printf("%-4s  %-20s %-20s %s\n", " Num", "EntityDef", "Class", "Name");
	gameLocal.Printf("%s\n", std::string(68, '-').c_str());
}

void EntityList_f(const kaCmdArgs &args) {
	// the arguments joined, with every blank taken out
	kaStr filter = args.Args();
	filter.Replace(" ", "");
	PrintEntityHeading();
	int count = 0;
	int bytes = 0;
	for (int i = 0; i < MAX_GENTITIES; i++) {
		const kaEntity *ent = gameLocal.entities[i];
		// Free slots in the entity table are null and skipped. An empty filter lets every entity
		// through; otherwise the name has to match it, so "light _1*" typed with a blank works as
		// "light_1*".
		if (!ent || (filter.Length() && !kaStr::Filter(filter.c_str(), ent->GetName(), true))) {
			continue;
		}
		gameLocal.Printf("%4i: %-20s %-20s %s\n", i, ent->GetEntityDefName(), ent->GetClassname(), ent->GetName());
		count++;
		bytes += ent->spawnArgs.Allocated();
	}
	gameLocal.Printf("...%d entities\n...%i bytes of spawnargs\n", count, bytes);
}

void ActiveEntityList_f(const kaCmdArgs &) {
	PrintEntityHeading();
	int count = 0;
	for (kaEntity *ent = gameLocal.activeEntities.Next(); ent; ent = ent->activeNode.Next()) {
		// A '-' before the definition's name marks a dormant entity, which stays in the active
		// list and is counted like the others.
		gameLocal.Printf("%4i:%c%-20s %-20s %s\n", ent->entityNumber, ent->fl.isDormant ? '-' : ' ',
			ent->GetEntityDefName(), ent->GetClassname(), ent->GetName());
		count++;
	}
	gameLocal.Printf("...%d active entities\n", count);
}

void ListSpawnArgs_f(const kaCmdArgs &args) {
	const kaEntity *ent = NamedEntity(args);
	if (!ent) {
		return;
	}
	for (int i = 0; i < ent->spawnArgs.GetNumKeyVals(); i++) {
		const kaKeyValue *kv = ent->spawnArgs.GetKeyVal(i);
		gameLocal.Printf("\"%s\"  ^7\"%s\"\n", kv->GetKey().c_str(), kv->GetValue().c_str());
	}
}

// ---------------------------------------------------------------- give

void FillAmmo(kaPlayer *player) {
	// Ammo counts are stored by number while the maximum is looked up by class name, so each
	// number is turned into its name first. The count is set to the maximum, not added to.
	for (int i = 0; i < AMMO_TYPE_COUNT; i++) {
		player->inventory.ammoCounts[i] =
			player->inventory.MaxAmmoForAmmoClass(player, kaWeapon::GetAmmoNameForNum(ammo_t(i)));
	}
}

void GiveAllWeapons(kaPlayer *player) {
	// -1 has every bit set, so each weapon that a bit can stand for counts as owned. CacheWeapons
	// comes after the bits have changed.
	player->inventory.weaponBits = -1;
	player->CacheWeapons();
}

// The words that give a whole class at once; true when the item was one.
bool GiveWhole(kaPlayer *player, const kaStr &item) {
	// Whole words are compared without regard to case, so an item such as "ammo_shells" does not
	// match "ammo" here. "all" covers weapons, health, ammo and armor but none of the powerups.
	kaInventory &inv = player->inventory;
	if (item.Icmp("all") == 0) {
		GiveAllWeapons(player);
		player->health = inv.maxHealth;
		FillAmmo(player);
		inv.armor = inv.maxArmor;
	} else if (item.Icmp("health") == 0) {
		player->health = inv.maxHealth;
	} else if (item.Icmp("weapons") == 0) {
		GiveAllWeapons(player);
	} else if (item.Icmp("ammo") == 0) {
		FillAmmo(player);
	} else if (item.Icmp("armor") == 0) {
		inv.armor = inv.maxArmor;
	} else {
		return false;
	}
	return true;
}

// The powerups by name; true when the item was one.
bool GivePowerUpNamed(kaPlayer *player, const kaStr &item, const kaCmdArgs &args) {
	static const struct {
		const char *name;
		int powerup;
		bool timed;  // takes its time in ms from argument 2
	} powerups[] = {
		{"berserk", 0, false},
		{"invis", 1, false},
		{"invulnerability", 4, true},
		{"emberfall", 5, true},
		{"envirosuit", 6, true},
	};
	for (const auto &p : powerups) {
		if (item.Icmp(p.name) == 0) {
			// "give invulnerability 5000" lasts 5000 ms, while "give berserk 5000" still gets
			// 30000, as its row is not timed. A time that is not a number reads as 0.
			const int msec = p.timed && args.Argc() > 2 ? std::atoi(args.Argv(2)) : POWERUP_TIME;
			player->GivePowerUp(p.powerup, msec);
			return true;
		}
	}
	return false;
}

// Tries the item against one group after another, and the first that takes it ends the command:
// spawned item classes, then the words for whole classes, then powerups, and last the player's own
// Give. The prefix test has to come before the rest, as it is the one that hands a definition name
// to GiveItem.
void Give_f(const kaCmdArgs &args) {
	kaPlayer *player = CheatPlayer(true);
	if (!player) {
		return;
	}
	const kaStr item = args.Argv(1);
	if (!item.Length()) {
		gameLocal.Printf("usage: give <item> [value]\n");
		return;
	}
	// weapons lift the map's ban on them
	if ((item.Icmp("all") == 0 || item.Cmpn("weapon", 6) == 0) && gameLocal.world &&
		gameLocal.world->spawnArgs.GetInt("no_Weapons")) {
		// Changed on the world entity before any weapon is given, so that whatever reads the key
		// afterwards finds the ban lifted. "weapon" is compared over 6 characters and so covers
		// both "weapons" and a single "weapon_" item.
		gameLocal.world->spawnArgs.Set("no_Weapons", "0");
	}
	// whole item classes are spawned for the player, who picks them up
	if (item.Cmpn("weapon_", 7) == 0 || item.Cmpn("item_", 5) == 0 || item.Cmpn("ammo_", 5) == 0) {
		// The underscore in each prefix keeps the plain words out: "weapons" and "ammo" fail the
		// test and go on to GiveWhole.
		player->GiveItem(item.c_str());
		return;
	}
	if (GiveWhole(player, item) || GivePowerUpNamed(player, item, args)) {
		return;
	}
	if (!player->Give(item.c_str(), args.Argv(2))) {
		gameLocal.Printf("unknown item\n");
	}
}

// ---------------------------------------------------------------- the player

void CenterView_f(const kaCmdArgs &) {
	// Asks for LocalPlayer and not CheatPlayer, so centering works without cheats. Only the pitch
	// becomes 0; yaw and roll are kept.
	if (kaPlayer *player = LocalPlayer()) {
		const kaAngles &view = player->viewAngles;
		player->SetViewAngles(kaAngles(0, view.yaw, view.roll));
	}
}

// god, notarget and noclip: each flips one flag and says its new state.
void Toggle(bool &flag, const char *name) {
	flag = !flag;
	gameLocal.Printf("%s %s\n", name, flag ? "ON" : "OFF");
}

void God_f(const kaCmdArgs &) {
	if (kaPlayer *player = CheatPlayer(true)) {
		Toggle(player->godMode, "godmode");
	}
}

void Notarget_f(const kaCmdArgs &) {
	if (kaPlayer *player = CheatPlayer(true)) {
		// Toggle takes a reference to a bool, which cannot bind to a bit-field, so the flag goes
		// through a local copy and is written back.
		bool flag = player->fl.notarget;
		Toggle(flag, "notarget");
		player->fl.notarget = flag;
	}
}

void Noclip_f(const kaCmdArgs &) {
	if (kaPlayer *player = CheatPlayer(true)) {
		Toggle(player->noclip, "noclip");
	}
}

// Has three paths. In single player the local player dies and arguments are ignored; a multiplayer
// client sends the server a request; the server itself kills the client that the arguments name
// and announces it.
void Kill_f(const kaCmdArgs &args) {
	if (!gameLocal.isMultiplayer) {
		if (kaPlayer *player = LocalPlayer()) {
			player->Kill(false, false);
		}
		return;
	}
	if (gameLocal.isClient) {
		// the server kills the client's player on its request
		byte buffer[8192];
		kaBitMsg msg;
		msg.Init(buffer, sizeof(buffer));
		// The request is this one byte and names no player, so the server has to go by which
		// client sent it.
		msg.WriteByte(GAME_RELIABLE_MESSAGE_KILL);
		gameNetwork->ClientSendReliableMessage(msg);
		return;
	}
	kaEntity *client = gameLocal.GetClientByCmdArgs(args);
	// The type test also guards the cast below. An unknown name or number ends here with the
	// usage, before anyone is killed or named in the chat.
	if (!client || !client->IsType(kaPlayer::Type)) {
		common->Printf("kill <client nickname> or kill <client index>\n");
		return;
	}
	static_cast<kaPlayer *>(client)->Kill(false, false);
	const int num = client->entityNumber;
	// the name is the client's own: it goes out as chat text, never as a command
	kaMultiplayerGame::SayText(va("killed client %d '%s^0'", num, gameLocal.userInfo[num].GetString("ui_name")), false);
}

void GameKick_f(const kaCmdArgs &args) {
	if (!gameLocal.isMultiplayer) {
		common->Printf("kick can only be used in a multiplayer game\n");
		return;
	}
	if (gameLocal.isClient) {
		common->Printf("You have no such power. This is a server command\n");
		return;
	}
	kaEntity *client = gameLocal.GetClientByCmdArgs(args);
	if (!client || !client->IsType(kaPlayer::Type)) {
		common->Printf("usage: kick <client nickname> or kick <client index>\n");
		return;
	}
	// A player's entity number is also its client number, so it indexes userInfo here and names
	// the client in the kick command.
	const int num = client->entityNumber;
	// the name is the client's own: it goes out as chat text, never as a
	// command, and the kick names the client by number alone
	const char *name = gameLocal.userInfo[num].GetString("ui_name");
	// The notice goes out before the kick is run, while the client and its name are still there to
	// be announced.
	kaMultiplayerGame::SayText(va("kicking out client %d '%s^0'", num, name), false);
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, va("kick %d\n", num));
}

void Where_f(const kaCmdArgs &) {
	kaPlayer *player = LocalPlayer();
	if (!player) {
		return;
	}
	kaVec3 origin;
	kaMat3 axis;
	// The render view is preferred because it is what is on screen; the player's own view position
	// stands in when there is none. The first row of the axis is the forward direction, and its
	// yaw is what gets printed.
	if (const renderView_s *view = player->GetRenderView()) {
		origin = view->viewOrigin;
		axis = view->viewAxis;
	} else {
		player->GetViewPos(origin, axis);
	}
	gameLocal.Printf("(%s) %.1f\n", origin.ToString(2), axis[0].ToYaw());
}

// The actor's teleport leaves the view where it was: the player turns to
// the angles too.
void MovePlayer(kaPlayer *player, const kaVec3 &origin, const kaAngles &angles, kaEntity *destination) {
	// The destination may be null, for a place given by coordinates and not by an entity.
	player->Teleport(origin, angles, destination);
	player->SetViewAngles(angles);
}

// Takes the position of the eye and works out the player's origin from it. With
// pm_normalviewheight at 68, a z of 100 gives 100 - 67.75 = 32.25. The yaw may be left out and is
// then 0.
void SetViewpos_f(const kaCmdArgs &args) {
	kaPlayer *player = CheatPlayer(true);
	if (!player) {
		return;
	}
	// Argc counts the command word too: 4 is a position alone, 5 a position with a yaw.
	if (args.Argc() != 4 && args.Argc() != 5) {
		gameLocal.Printf("usage: setviewpos <x> <y> <z> <yaw>\n");
		return;
	}
	// the eye goes to the height given
	const kaVec3 origin(float(std::atof(args.Argv(1))), float(std::atof(args.Argv(2))),
		float(std::atof(args.Argv(3))) - (pm_normalviewheight.GetFloat() - 0.25f));
	const kaAngles angles(0, args.Argc() == 5 ? float(std::atof(args.Argv(4))) : 0.0f, 0);
	MovePlayer(player, origin, angles, nullptr);
}

void Teleport_f(const kaCmdArgs &args) {
	kaPlayer *player = CheatPlayer(true);
	if (!player) {
		return;
	}
	if (args.Argc() != 2) {
		gameLocal.Printf("usage: teleport <name of entity to teleport to>\n");
		return;
	}
	kaEntity *ent = NamedEntity(args);
	if (!ent) {
		return;
	}
	// Only the yaw of the entity's axis is taken, so a tilted entity does not tilt the player's
	// view.
	const kaAngles angles(0, ent->GetPhysics()->GetAxis()[0].ToYaw(), 0);
	MovePlayer(player, ent->GetPhysics()->GetOrigin(), angles, ent);
}

// Up to size surfaces of the entity's model whose material shows an entity
// GUI, in model order; whether there was any.
bool FindEntityGUIs(kaEntity *ent, const modelSurface_t **list, int size, int &count) {
	// Reset before any return, so the count is 0 and not left over when the entity has no model.
	count = 0;
	const kaRenderModel *model = ent->GetRenderEntity()->hModel;
	if (!model) {
		return false;
	}
	// The bound on count keeps the writes inside the caller's array: with a size of 3, a fourth
	// GUI surface is never looked at.
	for (int i = 0; i < model->NumSurfaces() && count < size; i++) {
		const modelSurface_t *surf = model->Surface(i);
		if (surf && surf->material && surf->material->entityGuiSlot > 0) {
			list[count++] = surf;
		}
	}
	return count > 0;
}

// The plane of the surface's first triangle, as the renderer derives it.
bool FirstFacePlane(const srfTriangles_s *tri, kaPlane &plane) {
	// Planes already worked out for the surface are used as they are. Otherwise the plane is
	// derived from the vertices, which needs at least three indexes for one triangle.
	if (tri->facePlanes && tri->facePlanesCalculated && tri->numIndexes >= 3) {
		plane = tri->facePlanes[0];
		return true;
	}
	if (!tri->verts || !tri->indexes || tri->numIndexes < 3) {
		return false;
	}
	// Passing 3 indexes asks for one triangle and so for one plane, which is all the room the
	// output has.
	SIMDProcessor->DeriveTriPlanes(&plane, tri->verts, tri->numVerts, tri->indexes, 3);
	return true;
}

bool HasGuiKeys(const kaEntity *ent) {
	// Null as the default makes this a test for the key being present, whatever its value is.
	return ent->spawnArgs.GetString("gui", nullptr) || ent->spawnArgs.GetString("gui2", nullptr) ||
		ent->spawnArgs.GetString("gui3", nullptr);
}

// The entity the next-GUI cursor moves on to, or null (cursor cleared) when
// the spawn list has no more.
kaEntity *NextGuiEntity() {
	// The cursor is an entity and the number of its next GUI surface. With two surfaces the entity
	// is returned while lastGUI is 0 and then 1; at 2 the test against count fails and the search
	// moves on. NextGUI_f raises lastGUI, so the two functions must be changed together.
	kaEntity *ent = gameLocal.lastGUIEnt.GetEntity();
	const modelSurface_t *surfaces[3];
	int count = 0;
	if (ent && FindEntityGUIs(ent, surfaces, 3, count) && gameLocal.lastGUI < count) {
		return ent;
	}
	// Goes on behind the cursor's entity, or from the head of the spawn list when there is no
	// cursor. Starting behind it is what keeps the same entity from being found again.
	ent = ent ? ent->spawnNode.Next() : gameLocal.spawnedEntities.Next();
	for (; ent; ent = ent->spawnNode.Next()) {
		if (HasGuiKeys(ent)) {
			gameLocal.lastGUIEnt = ent;
			gameLocal.lastGUI = 0;
			return ent;
		}
	}
	// With the cursor cleared, the next command begins at the head of the spawn list.
	gameLocal.lastGUIEnt = nullptr;
	gameLocal.lastGUI = 0;
	gameLocal.Printf("No more gui entities. Starting over...\n");
	return nullptr;
}

void NextGUI_f(const kaCmdArgs &args) {
	kaPlayer *player = CheatPlayer(true);
	if (!player) {
		return;
	}
	if (args.Argc() != 1) {
		gameLocal.Printf("usage: nextgui\n");
		return;
	}
	kaEntity *ent = NextGuiEntity();
	if (!ent) {
		return;
	}
	const modelSurface_t *surfaces[3];
	int count = 0;
	// An entity can have GUI keys but no GUI surface. Its count is then 0, so on the next command
	// lastGUI < count fails and the cursor moves past it.
	if (!FindEntityGUIs(ent, surfaces, 3, count)) {
		gameLocal.Printf("Entity \"%s\" has gui properties but no gui surfaces.\n", ent->name.c_str());
		gameLocal.Printf("Entity \"%s\" has gui properties but no gui surfaces!\n", ent->name.c_str());
		return;
	}
	// The index is below count: NextGuiEntity either checked that or set it to 0, and there is at
	// least one surface here. It is raised before the geometry is looked at, so a surface without
	// a usable plane is passed over next time and does not hold the cursor.
	const int index = gameLocal.lastGUI++;
	gameLocal.Printf("Teleporting to gui entity \"%s\", gui #%d.\n", ent->name.c_str(), index);
	const srfTriangles_s *geometry = surfaces[index]->geometry;
	kaPlane plane;
	// a surface whose triangles give no plane has nothing to face either
	if (!geometry || !FirstFacePlane(geometry, plane)) {
		gameLocal.Printf("Entity \"%s\" has gui surface %d without geometry!\n", ent->name.c_str(), index);
		return;
	}
	const renderEntity_s *render = ent->GetRenderEntity();
	// The bounds are in the model's own space, so their center is turned by the entity's axis and
	// then moved by its origin to get a point in the world.
	const kaVec3 center = render->origin + geometry->bounds.GetCenter() * render->axis;
	// the derived planes' normals are only near unit length
	kaVec3 normal = plane.Normal() * render->axis;
	normal.Normalize();
	// The eye goes 32 units out from the surface along its normal. The origin lies below the eye,
	// hence the eye height taken off in the next step.
	kaVec3 origin = center + normal * 32.0f;
	origin.z -= player->EyeHeight();
	// Set before the move, since the place in front of a GUI may lie inside something solid. It
	// stays on afterwards.
	player->noclip = true;
	// The negated normal points back at the surface, so the player ends up looking straight at the
	// GUI.
	MovePlayer(player, origin, (-normal).ToAngles(), nullptr);
}

// ---------------------------------------------------------------- entities

void Trigger_f(const kaCmdArgs &args) {
	kaPlayer *player = CheatPlayer(true);
	if (!player) {
		return;
	}
	if (args.Argc() != 2) {
		gameLocal.Printf("usage: trigger <name of entity to trigger>\n");
		return;
	}
	if (kaEntity *ent = NamedEntity(args)) {
		// Reaches the entity in three ways: scripts waiting for the trigger signal, the activate
		// event with the player as its activator, and the GUIs on the entity.
		ent->Signal(SIG_TRIGGER);
		ent->ProcessEvent(&EV_Activate, player);
		ent->TriggerGuis();
	}
}

void Spawn_f(const kaCmdArgs &args) {
	kaPlayer *player = CheatPlayer(false);
	if (!player) {
		return;
	}
	// The command word and class name make 2 and each pair adds 2, so a complete command has an
	// even count. An odd one means that the class name or the last value is missing.
	if (args.Argc() % 2 == 1) {
		gameLocal.Printf("usage: spawn classname [key/value pairs]\n");
		return;
	}
	// 80 units ahead of the player, a unit up, facing it
	const float yaw = player->viewAngles.yaw;
	kaDict dict;
	dict.Set("classname", args.Argv(1));
	// The player's yaw turned by half a circle: a player looking along 90 gets an entity facing
	// 270.
	dict.Set("angle", va("%f", yaw + 180));
	kaVec3 origin = player->GetPhysics()->GetOrigin() + kaAngles(0, yaw, 0).ToForward() * 80 + kaVec3(0, 0, 1);
	dict.Set("origin", origin.ToString(2));
	// The typed pairs are set after the defaults, so a pair such as "angle" "0" replaces the value
	// worked out above.
	for (int i = 2; i + 1 < args.Argc(); i += 2) {
		dict.Set(args.Argv(i), args.Argv(i + 1));
	}
	gameLocal.SpawnEntityDef(dict, nullptr, true);
}

void Damage_f(const kaCmdArgs &args) {
	// The player serves only as a guard here and is not used. The false lets the command work
	// while the player is dead.
	if (!CheatPlayer(false)) {
		return;
	}
	if (args.Argc() != 3) {
		gameLocal.Printf("usage: damage <name of entity to damage> <damage>\n");
		return;
	}
	if (kaEntity *ent = NamedEntity(args)) {
		ent->Damage(gameLocal.world, gameLocal.world, kaVec3(0, 0, 1), "damage_generic",
			float(std::atof(args.Argv(2))), -1);
	}
}

void Remove_f(const kaCmdArgs &args) {
	if (!CheatPlayer(false)) {
		return;
	}
	if (args.Argc() != 2) {
		gameLocal.Printf("usage: remove <name of entity to remove>\n");
		return;
	}
	if (kaEntity *ent = NamedEntity(args)) {
		// Deletes the entity at once, where KillEntities posts an event; nothing may use the
		// pointer after this.
		delete ent;
	}
}

// Every entity of the type or one derived from it, but those whose names
// the arguments keep, goes at the next service of the event queue.
void KillEntities(const kaCmdArgs &args, const kaTypeInfo &type) {
	if (!CheatPlayer(false)) {
		return;
	}
	for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		if (!ent->IsType(type)) {
			continue;
		}
		bool keep = false;
		for (int i = 1; i < args.Argc() && !keep; i++) {
			// Names are compared whole and without wildcards, so to keep several entities each
			// must be given in full as its own argument.
			keep = kaStr::Cmp(ent->GetName(), args.Argv(i)) == 0;
		}
		if (!keep) {
			// Posted and not deleted on the spot, because the loop still reads the next link from
			// this entity.
			ent->PostEventMS(&EV_Remove, 0);
		}
	}
}

void KillMonsters_f(const kaCmdArgs &args) {
	// Two passes over the spawn list, so that projectiles in flight go along with the monsters.
	// The names to keep apply to both, and the cheat guard is asked in each pass.
	KillEntities(args, kaAI::Type);
	KillEntities(args, kaProjectile::Type);
}

void KillMoveables_f(const kaCmdArgs &args) {
	KillEntities(args, kaMoveable::Type);
}

void KillRagdolls_f(const kaCmdArgs &args) {
	KillEntities(args, kaAFEntity_Generic::Type);
	KillEntities(args, kaAFEntity_WithAttachedHead::Type);
}

void SetActorState_f(const kaCmdArgs &args) {
	if (args.Argc() != 3) {
		common->Printf("usage: setActorState <entity name> <state>\n");
		return;
	}
	kaEntity *ent = NamedEntity(args);
	if (!ent) {
		return;
	}
	// The state event is meant for actors, so other entities are turned away before it is posted.
	// With a delay of 0 it waits for the event queue and does not run within this command.
	if (!ent->IsType(kaActor::Type)) {
		gameLocal.Printf("entity not an actor\n");
		return;
	}
	ent->PostEventMS(&AI_SetState, 0, args.Argv(2));
}

// ---------------------------------------------------------------- tests

void TestDeath_f(const kaCmdArgs &args) {
	kaPlayer *player = CheatPlayer(true);
	if (!player) {
		return;
	}
	// Two components of about 0.7071 give a direction of length 1 at 45 degrees, as 0.5 + 0.5 = 1.
	const float half = kaMath::SQRT_1OVER2;
	const kaVec3 dir(half, half, 0);
	// Switched on before the damage so that it already holds while the hit is dealt with; nothing
	// here switches it off again.
	g_testDeath.SetBool(true);
	player->Damage(nullptr, nullptr, dir, "damage_triggerhurt_1000", 1.0f, -1);
	// Any extra argument, whatever it says, also bursts the player into gibs.
	if (args.Argc() >= 2) {
		player->SpawnGibs(dir, "damage_triggerhurt_1000");
	}
}

void TestDamage_f(const kaCmdArgs &args) {
	kaPlayer *player = CheatPlayer(true);
	if (!player) {
		return;
	}
	if (args.Argc() != 2 && args.Argc() != 3) {
		gameLocal.Printf("usage: testDamage <damageDefName> [angle]\n");
		return;
	}
	// Without an angle the direction stays zero. An angle of 90 gives (0, 1, 0), apart from
	// rounding.
	kaVec3 dir(0, 0, 0);
	if (args.Argc() == 3) {
		const float a = float(std::atof(args.Argv(2))) * kaMath::M_DEG2RAD;
		dir = kaVec3(std::cos(a), std::sin(a), 0);
	}
	// the effects of the hit play while the player stays alive
	player->health = player->inventory.maxHealth;
	player->Damage(nullptr, nullptr, dir, args.Argv(1), 1.0f, -1);
	// Puts back what the hit took, so that repeated tests begin from the same health.
	player->health = player->inventory.maxHealth;
}

void PlayerModel_f(const kaCmdArgs &args) {
	kaPlayer *player = CheatPlayer(true);
	if (!player) {
		return;
	}
	if (args.Argc() < 2) {
		gameLocal.Printf("usage: playerModel <modelname>\n");
		return;
	}
	player->spawnArgs.Set("model", args.Argv(1));
	// Spawns the player again where it stands and with the same view, after the key was set, so
	// that the spawn finds the new model name.
	player->SpawnToPoint(player->GetPhysics()->GetOrigin(), player->viewAngles);
}

void TestFx_f(const kaCmdArgs &args) {
	kaPlayer *player = CheatPlayer(true);
	if (!player) {
		return;
	}
	// The previous test effect goes first, so at most one exists, and the command without a name
	// just removes it. Deleting null does nothing, and the pointer is cleared because the return
	// below may leave without a new effect.
	delete gameLocal.testFx;
	gameLocal.testFx = nullptr;
	if (args.Argc() < 2) {
		return;
	}
	// 100 units along the view with its pitch included, so looking up places the effect higher.
	const kaVec3 origin = player->GetPhysics()->GetOrigin() + player->viewAngles.ToForward() * 100;
	kaDict dict;
	dict.Set("origin", origin.ToString(2));
	dict.Set("test", "1");
	dict.Set("fx", args.Argv(1));
	gameLocal.testFx = gameLocal.SpawnEntityType(kaEntityFx::Type, &dict, false);
}

void TestBoneFx_f(const kaCmdArgs &args) {
	kaPlayer *player = CheatPlayer(true);
	if (!player) {
		return;
	}
	if (args.Argc() < 3 || args.Argc() > 4) {
		gameLocal.Printf("usage: testBoneFx <fxName> <boneName>\n");
		return;
	}
	player->StartFxOnBone(args.Argv(1), args.Argv(2));
}

void WeaponSplat_f(const kaCmdArgs &) {
	if (kaPlayer *player = CheatPlayer(true)) {
		// The player may hold no weapon entity at the moment, in which case nothing happens.
		if (kaWeapon *weapon = player->weapon.GetEntity()) {
			weapon->BloodSplat(2.0f);
		}
	}
}

// ---------------------------------------------------------------- tools

void TestSave_f(const kaCmdArgs &) {
	kaFile *file = fileSystem->OpenFileWrite("test.sav", "fs_savepath");
	if (!file) {
		gameLocal.Printf("couldn't open test.sav for writing\n");
		return;
	}
	gameLocal.SaveGame(file);
	fileSystem->CloseFile(file);
}

void ListCollisionModels_f(const kaCmdArgs &) {
	if (gameLocal.CheatsOk(true)) {
		collisionModelManager->ListModels();
	}
}

void CollisionModelInfo_f(const kaCmdArgs &args) {
	if (!gameLocal.CheatsOk(true)) {
		return;
	}
	if (args.Argc() < 2) {
		gameLocal.Printf("usage: collisionModelInfo <modelNum>\n"
						 "use 'all' instead of the model number for accumulated info\n");
		return;
	}
	const bool all = kaStr::Icmp(args.Argv(1), "all") == 0;
	// -1 asks for the figures of all models together. Text that is neither "all" nor a number
	// reads as model 0.
	collisionModelManager->ModelInfo(all ? -1 : std::atoi(args.Argv(1)));
}

void AASStats_f(const kaCmdArgs &) {
	if (!gameLocal.CheatsOk(true)) {
		return;
	}
	// The variable aas_test picks which AAS is meant, and the result is null when none is loaded
	// under that number.
	if (const kaAAS *aas = gameLocal.GetAAS(aas_test.GetInteger())) {
		aas->Stats();
	} else {
		gameLocal.Printf("No aas #%d loaded\n", aas_test.GetInteger());
	}
}

// ---------------------------------------------------------------- scripts

// The program takes the new scripts on the next map: the map ends here.
void ReloadScript_f(const kaCmdArgs &) {
	// The map is shut down before the scripts are set up anew, so that this does not happen under
	// a running map. Error comes last because it is the step that leaves the map.
	gameLocal.MapShutdown();
	gameLocal.InitScripts();
	gameLocal.Error("Exiting map to reload scripts");
}

// Each line becomes a function of its own: the numbers never repeat within
// a run, so a later line cannot clash with an earlier one in the program.
void Script_f(const kaCmdArgs &args) {
	static int funccount = 0;
	if (!CheatPlayer(true)) {
		return;
	}
	// The number is used up even when the text then fails to compile, so a faulty line does not
	// block the name for the next one.
	const kaStr funcname = va("ConsoleFunction_%d", funccount++);
	// "script foo()" as the first line becomes "void ConsoleFunction_0() {foo();}". The closing
	// semicolon is added here, so the typed line can do without it.
	const kaStr text = va("void %s() {%s;}\n", funcname.c_str(), args.Args());
	if (!gameLocal.program.CompileText("console", text.c_str(), true)) {
		return;
	}
	const function_t *func = gameLocal.program.FindFunction(funcname.c_str());
	if (!func) {
		return;
	}
	// Gives the program the number of every spawned entity under its name before the thread
	// starts, so that entity names used in the new function lead to the entities.
	for (kaEntity *ent = gameLocal.spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		gameLocal.program.SetEntity(ent->GetName(), ent->entityNumber);
	}
	kaThread *thread = new kaThread(func);
	thread->Start();
}

// A string table's text with its first three %s made "<nothing>"; any other
// conversion stays as text, so that no text reads arguments it was not given.
kaStr WithNothing(const char *text) {
	kaStr out;
	int filled = 0;
	for (const char *c = text; *c; c++) {
		// Tested before %s, so "%%s" comes out as the plain text "%s" and fills nothing. "%s has
		// %d%%" becomes "<nothing> has %d%". At the end of the text c[1] is the terminator, so a
		// lone final % is simply copied.
		if (c[0] == '%' && c[1] == '%') {
			out += '%';
			c++;
		} else if (c[0] == '%' && c[1] == 's' && filled < 3) {
			out += "<nothing>";
			filled++;
			c++;
		} else {
			out += *c;
		}
	}
	return out;
}

void TestId_f(const kaCmdArgs &args) {
	if (args.Argc() == 1) {
		common->Printf("usage: testid <string id>\n");
		return;
	}
	kaStr id;
	// The arguments are joined without blanks and the prefix is added if absent, so "testid 02000"
	// and "testid #str_ 02000" both look up "#str_02000".
	for (int i = 1; i < args.Argc(); i++) {
		id += args.Argv(i);
	}
	if (kaStr::Cmpn(id.c_str(), "#str_", 5) != 0) {
		id = kaStr("#str_") + id;
	}
	// The text goes in as an argument to "%s" and not as the format, so conversions left in it are
	// printed as they stand.
	gameLocal.mpGame.AddChatLine("%s", WithNothing(common->GetLanguageDict()->GetString(id.c_str())).c_str());
}

void GameError_f(const kaCmdArgs &) {
	gameLocal.Error("game error");
}

// One row of the command table, with its fields in the order AddCommand takes them. The completion
// is null for commands that offer none.
struct GameCommand {
	const char *name;
	cmdFunction_t function;
	int flags;
	const char *description;
	argCompletion_t completion;
};

const int GAME = CMD_FL_GAME;
// Adds the cheat flag to the game flag. It does not replace the handlers' own guards: the
// collision model and AAS commands are registered as GAME and ask CheatsOk themselves.
const int CHEAT = CMD_FL_GAME | CMD_FL_CHEAT;

// The completion column holds plain function pointers, so this passes the call on to the member of
// gameLocal.
void EntityNames(const kaCmdArgs &args, void (*callback)(const char *s)) {
	gameLocal.ArgCompletion_EntityName(args, callback);
}

// Adding and removing both walk this table, so a new command needs just a row. Some rows share a
// handler: "where" and "getviewpos" do the same, but "addline" and "addarrow" are told apart by
// the command word, so renaming "addarrow" here also means changing the comparison in
// Cmd_AddDebugLine_f.
const GameCommand gameCommands[] = {
	{"game_memory", kaClass::DisplayInfo_f, GAME, "displays game class info", nullptr},
	{"listClasses", kaClass::ListClasses_f, GAME, "lists game classes", nullptr},
	{"listThreads", kaThread::ListThreads_f, CHEAT, "lists script threads", nullptr},
	{"listEntities", EntityList_f, CHEAT, "lists game entities", nullptr},
	{"listActiveEntities", ActiveEntityList_f, CHEAT, "lists active game entities", nullptr},
	{"listSpawnArgs", ListSpawnArgs_f, CHEAT, "list the spawn args of an entity", EntityNames},
	{"give", Give_f, CHEAT, "gives one or more items", nullptr},
	{"centerview", CenterView_f, GAME, "centers the view", nullptr},
	{"god", God_f, CHEAT, "enables god mode", nullptr},
	{"notarget", Notarget_f, CHEAT, "disables the player as a target", nullptr},
	{"noclip", Noclip_f, CHEAT, "disables collision detection for the player", nullptr},
	{"kill", Kill_f, GAME, "kills the player", nullptr},
	{"where", Where_f, CHEAT, "prints the current view position", nullptr},
	{"getviewpos", Where_f, CHEAT, "prints the current view position", nullptr},
	{"setviewpos", SetViewpos_f, CHEAT, "sets the current view position", nullptr},
	{"teleport", Teleport_f, CHEAT, "teleports the player to an entity location", EntityNames},
	{"nextGUI", NextGUI_f, CHEAT, "teleport the player to the next func_static with a gui", nullptr},
	{"testid", TestId_f, CHEAT, "output the string for the specified id.", nullptr},
	{"trigger", Trigger_f, CHEAT, "triggers an entity", EntityNames},
	{"spawn", Spawn_f, CHEAT, "spawns a game entity", kaCmdSystem::ArgCompletion_Decl<DECL_ENTITYDEF>},
	{"damage", Damage_f, CHEAT, "apply damage to an entity", EntityNames},
	{"remove", Remove_f, CHEAT, "removes an entity", EntityNames},
	{"killMonsters", KillMonsters_f, CHEAT, "removes all monsters", nullptr},
	{"killMoveables", KillMoveables_f, CHEAT, "removes all moveables", nullptr},
	{"killRagdolls", KillRagdolls_f, CHEAT, "removes all ragdolls", nullptr},
	{"testDeath", TestDeath_f, CHEAT, "tests death", nullptr},
	{"testDamage", TestDamage_f, CHEAT, "tests a damage def", kaCmdSystem::ArgCompletion_Decl<DECL_ENTITYDEF>},
	{"addline", Cmd_AddDebugLine_f, CHEAT, "adds a debug line", nullptr},
	{"addarrow", Cmd_AddDebugLine_f, CHEAT, "adds a debug arrow", nullptr},
	{"removeline", Cmd_RemoveDebugLine_f, CHEAT, "removes a debug line", nullptr},
	{"blinkline", Cmd_BlinkDebugLine_f, CHEAT, "blinks a debug line", nullptr},
	{"listLines", Cmd_ListDebugLines_f, CHEAT, "lists all debug lines", nullptr},
	{"testLight", Cmd_TestLight_f, CHEAT, "tests a light", nullptr},
	{"testPointLight", Cmd_TestPointLight_f, CHEAT, "tests a point light", nullptr},
	{"popLight", Cmd_PopLight_f, CHEAT, "removes the last created light", nullptr},
	{"clearLights", Cmd_ClearLights_f, CHEAT, "clears all lights", nullptr},
	{"saveSelected", Cmd_SaveSelected_f, CHEAT, "saves the selected entity to the .map file", nullptr},
	{"deleteSelected", Cmd_DeleteSelected_f, CHEAT, "deletes selected entity", nullptr},
	{"saveMoveables", Cmd_SaveMoveables_f, CHEAT, "save all moveables to the .map file", nullptr},
	{"saveRagdolls", Cmd_SaveRagdolls_f, CHEAT, "save all ragdoll poses to the .map file", nullptr},
	{"bindRagdoll", Cmd_BindRagdoll_f, CHEAT, "binds ragdoll at the current drag position", nullptr},
	{"unbindRagdoll", Cmd_UnbindRagdoll_f, CHEAT, "unbinds the selected ragdoll", nullptr},
	{"saveLights", Cmd_SaveLights_f, CHEAT, "saves all lights to the .map file", nullptr},
	{"saveParticles", Cmd_SaveParticles_f, CHEAT, "saves all lights to the .map file", nullptr},
	{"recordViewNotes", Cmd_RecordViewNotes_f, CHEAT, "record the current view position with notes", nullptr},
	{"showViewNotes", Cmd_ShowViewNotes_f, CHEAT,
		"show any view notes for the current map, successive calls will cycle to the next note", nullptr},
	{"closeViewNotes", Cmd_CloseViewNotes_f, CHEAT, "close the view showing any notes for this map", nullptr},
	{"playerModel", PlayerModel_f, CHEAT, "sets the given model on the player",
		kaCmdSystem::ArgCompletion_Decl<DECL_MODELDEF>},
	{"testFx", TestFx_f, CHEAT, "tests an FX system", kaCmdSystem::ArgCompletion_Decl<DECL_FX>},
	{"testBoneFx", TestBoneFx_f, CHEAT, "tests an FX system bound to a joint", kaCmdSystem::ArgCompletion_Decl<DECL_FX>},
	{"testSave", TestSave_f, CHEAT, "writes out a test savegame", nullptr},
	{"reloadScript", ReloadScript_f, CHEAT, "reloads scripts", nullptr},
	{"script", Script_f, CHEAT, "executes a line of script", nullptr},
	{"listCollisionModels", ListCollisionModels_f, GAME, "lists collision models", nullptr},
	{"collisionModelInfo", CollisionModelInfo_f, GAME, "shows collision model info", nullptr},
	{"aasStats", AASStats_f, GAME, "shows AAS stats", nullptr},
	{"weaponSplat", WeaponSplat_f, CHEAT, "projects a blood splat on the player weapon", nullptr},
	{"gameError", GameError_f, CHEAT, "causes a game error", nullptr},
	{"setActorState", SetActorState_f, CHEAT, "Manually sets an actors script state", EntityNames},
	{"say", kaMultiplayerGame::Say_f, GAME, "text chat", nullptr},
	{"sayTeam", kaMultiplayerGame::SayTeam_f, GAME, "team text chat", nullptr},
	{"addChatLine", kaMultiplayerGame::AddChatLine_f, GAME, "internal use - core to game chat lines", nullptr},
	{"gameKick", GameKick_f, GAME, "same as kick, but recognizes player names", nullptr},
	{"serverForceReady", kaMultiplayerGame::ForceReady_f, GAME, "force all players ready", nullptr},
	{"clientDropWeapon", kaMultiplayerGame::DropWeapon_f, GAME, "drop current weapon", nullptr},
	{"clientMessageMode", kaMultiplayerGame::MessageMode_f, GAME, "ingame gui message mode", nullptr},
	{"clientVoiceChat", kaMultiplayerGame::VoiceChat_f, GAME, "voice chats: clientVoiceChat <sound shader>", nullptr},
	{"clientVoiceChatTeam", kaMultiplayerGame::VoiceChatTeam_f, GAME,
		"team voice chats: clientVoiceChat <sound shader>", nullptr},
};

}  // namespace

void AddGameCommands() {
	for (const GameCommand &c : gameCommands) {
		cmdSystem->AddCommand(c.name, c.function, c.flags, c.description, c.completion);
	}
}

void RemoveGameCommands() {
	for (const GameCommand &c : gameCommands) {
		cmdSystem->RemoveCommand(c.name);
	}
	// Comes after the loop, when the view note commands are no longer registered and cannot start
	// anything new.
	ShutdownViewNotes();
}
