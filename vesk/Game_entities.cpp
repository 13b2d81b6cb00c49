// The entity table: entity numbers and spawn ids, the name hash, the clients
// and the local player, the world queries that entities, scripts and
// console commands put to the game, and what the players see each tic.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "cm/CollisionModel.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/RenderSystem.h"
#include "framework/services/RenderWorld.h"
#include "kalib/CmdArgs.h"
#include "kalib/MapFile.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "vesk/edit/EditEntities.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/actors/Actor.h"
#include "vesk/ai/AAS.h"
#include "vesk/entities/Camera.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/Class.h"
#include "vesk/player/Player.h"
#include "vesk/player/PlayerCVars.h"
#include "vesk/pvs/Pvs.h"
#include "vesk/weapons/Projectile.h"
#include "vesk/world/Item.h"

// ---------------------------------------------------------------- registry

void kaGameLocal::RegisterEntity(kaEntity *ent) {
	// Spawn ids only count upward and are not reused, so the count is checked before an id is
	// handed out.
	if (spawnCount >= SPAWNCOUNT_LIMIT) {
		Error(CAUSE_OUT_OF_RANGE, "kaGameLocal::RegisterEntity: spawn count overflow");
	}
	int spawn_entnum = 0;
	// The presence of the key decides, not its value, so slot 0 can be asked for by name.
	// ENTITYNUM_NONE itself is refused, as it marks an entity without a slot.
	if (spawnArgs.GetInt("spawn_entnum", "0", spawn_entnum)) {
		// maps and the network name the slot; a wrong one would overwrite an entity
		if (spawn_entnum < 0 || spawn_entnum >= ENTITYNUM_NONE) {
			Error(CAUSE_OUT_OF_RANGE, "kaGameLocal::RegisterEntity: spawn_entnum %d is outside the entity table", spawn_entnum);
		}
		if (entities[spawn_entnum]) {
			Error(CAUSE_BAD_FORMAT, "kaGameLocal::RegisterEntity: spawn_entnum %d is taken by '%s'", spawn_entnum,
				entities[spawn_entnum]->GetName());
		}
	} else {
		// The search starts at a hint and not at the client slots. UnregisterEntity lowers the
		// hint when a slot below it becomes free, so gaps are found again.
		while (firstFreeEntity < ENTITYNUM_MAX_NORMAL && entities[firstFreeEntity]) {
			firstFreeEntity++;
		}
		if (firstFreeEntity >= ENTITYNUM_MAX_NORMAL) {
			Error("no free entities");
		}
		spawn_entnum = firstFreeEntity++;
	}

	entities[spawn_entnum] = ent;
	// Each registration gets a new id, so a later entity in the same slot can be told from the one
	// that held it before.
	spawnIds[spawn_entnum] = spawnCount++;
	ent->entityNumber = spawn_entnum;
	ent->spawnNode.AddToEnd(spawnedEntities);
	// The pending arguments come from SpawnEntityType, which fills the shared spawnArgs before it
	// creates the object. Registration has to happen while they are still there.
	ent->spawnArgs.TransferKeyValues(spawnArgs);

	if (spawn_entnum >= numEntities) {
		numEntities++;
	}
}

void kaGameLocal::DropItems(kaAnimatedEntity *ent, const char *kind, kaList<kaEntity *> *list) {
	kaMoveableItem::DropItems(ent, kind, list);
}

void kaGameLocal::LaunchProjectile(kaEntity *ent, kaEntity *owner, const kaVec3 &origin, const kaVec3 &dir) {
	// Null and entities of another class are ignored without a message. Create has to come before
	// Launch, as it gives the projectile its owner and starting place.
	if (ent && ent->IsType(kaProjectile::Type)) {
		kaProjectile *projectile = static_cast<kaProjectile *>(ent);
		projectile->Create(owner, origin, dir);
		projectile->Launch(origin, dir, vec3_origin);
	}
}

bool kaGameLocal::EditModePick(const kaVec3 &start, const kaVec3 &dir, const kaEntity *skip) {
	return editEntities && editEntities->SelectEntity(start, dir, skip);
}

void kaGameLocal::UnregisterEntity(kaEntity *ent) {
	const int num = ent->entityNumber;
	// The slot is cleared only if it really holds this entity. One that merely carries the same
	// number must not evict the rightful holder.
	if (num >= 0 && num < ENTITYNUM_NONE && entities[num] == ent) {
		ent->spawnNode.Remove();
		if (editEntities) {
			editEntities->RemoveSelectedEntity(ent);
		}
		entities[num] = nullptr;
		spawnIds[num] = -1;
		// client slots are taken by number only
		if (num >= MAX_CLIENTS && num < firstFreeEntity) {
			firstFreeEntity = num;
		}
	}
	// Done in either case, so a second call finds no slot to clear and changes nothing.
	ent->entityNumber = ENTITYNUM_NONE;
}

// Passes the arguments through the shared spawnArgs member, which is emptied again on each way out
// once the spawn has begun. The result is null if memory runs out or the class gives no object;
// any other error is passed on after the cleanup.
kaEntity *kaGameLocal::SpawnEntityType(const kaTypeInfo &classdef, const kaDict *args, bool) {
	if (!classdef.IsType(kaEntity::Type)) {
		Error(CAUSE_NOT_FOUND, "Attempted to spawn non-entity class '%s'", classdef.classname);
	}
	kaClass *obj = nullptr;
	try {
		if (args) {
			// A copy is taken, so the caller's dictionary is left as it was.
			spawnArgs = *args;
		} else {
			spawnArgs.Clear();
		}
		obj = classdef.createFunc();
		if (obj) {
			obj->CallSpawn();
		}
	} catch (const kaAllocError &) {
		// If creation itself failed, obj is still null and deleting it does nothing.
		delete obj;
		obj = nullptr;
	} catch (...) {
		// a game error inside the spawn leaves no half-made entity behind
		delete obj;
		spawnArgs.Clear();
		throw;
	}
	spawnArgs.Clear();
	return static_cast<kaEntity *>(obj);
}

// ---------------------------------------------------------------- names

bool kaGameLocal::AddEntityToHash(const char *name, kaEntity *ent) {
	// Names are kept unique here, which lets FindEntity return the first match. The test runs
	// before the slot check, so a duplicate is an error even for an entity that would not be
	// entered.
	if (FindEntity(name)) {
		Error("Multiple entities named '%s'", name);
	}
	// the lookup finds an entity by its slot: one that does not hold the
	// slot of its number (an entity of no slot, or one a save gives another's
	// number) is not entered, as a second entry of one number would join
	// two names' chains
	const int num = ent->entityNumber;
	if (num < 0 || num >= MAX_GENTITIES || entities[num] != ent) {
		return false;
	}
	entityHash.Add(entityHash.MakeKey(name, true), num);
	return true;
}

bool kaGameLocal::RemoveEntityFromHash(const char *name, kaEntity *ent) {
	const int hash = entityHash.MakeKey(name, true);
	for (int i = entityHash.First(hash); i != -1; i = entityHash.Next(i)) {
		// The entity must still hold its slot and still bear the name, so a rename has to remove
		// the old entry before the name changes, and an entity must leave the hash before it
		// leaves the table.
		if (entities[i] && entities[i] == ent && entities[i]->name.Icmp(name) == 0) {
			entityHash.Remove(hash, i);
			return true;
		}
	}
	return false;
}

kaEntity *kaGameLocal::FindEntity(const char *name) const {
	const int hash = entityHash.MakeKey(name, true);
	for (int i = entityHash.First(hash); i != -1; i = entityHash.Next(i)) {
		if (entities[i] && entities[i]->name.Icmp(name) == 0) {
			return entities[i];
		}
	}
	return nullptr;
}

void kaGameLocal::ArgCompletion_EntityName(const kaCmdArgs &args, void (*callback)(const char *s)) const {
	for (int i = 0; i < numEntities; i++) {
		if (entities[i]) {
			callback(va("%s %s", args.Argv(0), entities[i]->GetName()));
		}
	}
}

// ---------------------------------------------------------------- clients

kaEntity *kaGameLocal::GetClientByNum(int current) const {
	// a number that names no client is nobody, not client 0: a command
	// must not act on another player than the one asked for
	if (current < 0 || current >= numClients || current >= MAX_CLIENTS) {
		return nullptr;
	}
	// A valid number can still give null, if the slot is empty.
	return entities[current];
}

kaEntity *kaGameLocal::GetClientByName(const char *name) const {
	for (int i = 0; i < numClients && i < MAX_CLIENTS; i++) {
		// Color codes in the names are ignored. If two players share a name, the lower slot wins.
		if (IsPlayer(entities[i]) && !kaStr::IcmpNoColor(name, userInfo[i].GetString("ui_name"))) {
			return entities[i];
		}
	}
	return nullptr;
}

// An argument that is a number is always taken as a slot, so a player whose name is all digits can
// only be reached by slot number. A missing argument gives null without a message; an unknown
// player is reported.
kaEntity *kaGameLocal::GetClientByCmdArgs(const kaCmdArgs &args) const {
	const kaStr client = args.Argv(1);
	if (!client.Length()) {
		return nullptr;
	}
	kaEntity *player;
	if (kaStr::IsNumeric(client.c_str())) {
		player = GetClientByNum(atoi(client.c_str()));
	} else {
		player = GetClientByName(client.c_str());
	}
	if (!player) {
		common->Printf("Player '%s' not found\n", client.c_str());
	}
	return player;
}

int kaGameLocal::GetNextClientNum(int current) const {
	if (numClients <= 0) {
		return 0;
	}
	// Visits every slot once and wraps around, ending on the starting one. With 4 clients and
	// current 3 it tries 0, 1, 2 and then 3, so a lone player gets their own number back.
	for (int i = 0; i < numClients; i++) {
		current = (current + 1) % numClients;
		if (current >= 0 && current < MAX_CLIENTS && IsPlayer(entities[current])) {
			return current;
		}
	}
	return (current + numClients) % numClients;
}

kaEntity *kaGameLocal::GetLocalPlayer() const {
	if (localClientNum < 0 || localClientNum >= MAX_CLIENTS) {
		return nullptr;
	}
	// The slot may hold something other than a player, so callers can cast a result that is not
	// null to kaPlayer.
	kaEntity *ent = entities[localClientNum];
	return IsPlayer(ent) ? ent : nullptr;
}

// ---------------------------------------------------------------- queries

int kaGameLocal::GetTargets(const kaDict &args, kaList<kaEntityPtr<kaEntity>> &list, const char *ref) const {
	const int refLength = int(strlen(ref));
	list.Clear();
	for (int i = 0; i < args.GetNumKeyVals(); i++) {
		const kaKeyValue *arg = args.GetKeyVal(i);
		// Only the start of the key is compared, without regard to case: "target" also takes
		// "target0" and "target_door". Values that name no entity are dropped, so the result can
		// be smaller than the number of keys; an entity named twice is listed twice.
		if (arg->GetKey().Icmpn(ref, refLength) != 0) {
			continue;
		}
		kaEntity *ent = FindEntity(arg->GetValue().c_str());
		if (ent) {
			kaEntityPtr<kaEntity> &entityPtr = list.Alloc();
			entityPtr = ent;
		}
	}
	return list.Num();
}

kaEntity *kaGameLocal::GetTraceEntity(const trace_t &trace) const {
	const int num = trace.contact.entityNum;
	if (num < 0 || num >= MAX_GENTITIES || !entities[num]) {
		return nullptr;
	}
	// A hit on a bound part counts as a hit on its master, so callers get the whole object and not
	// the piece that was struck.
	kaEntity *master = entities[num]->GetBindMaster();
	return master ? master : entities[num];
}

kaEntity *kaGameLocal::FindEntityUsingDef(kaEntity *from, const char *match) const {
	// The search starts after the given entity, so passing the last result back in walks through
	// all matches; null starts at the head of the list.
	kaEntity *ent = from ? from->spawnNode.Next() : spawnedEntities.Next();
	for (; ent; ent = ent->spawnNode.Next()) {
		if (kaStr::Icmp(ent->GetEntityDefName(), match) == 0) {
			return ent;
		}
	}
	return nullptr;
}

kaEntity *kaGameLocal::FindTraceEntity(const kaVec3 &start, const kaVec3 &end, const kaTypeInfo &classType,
	const kaEntity *skip) const {
	kaEntity *best = nullptr;
	float bestScale = 1.0f;
	const kaVec3 dir = end - start;
	for (kaEntity *ent = spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		if (ent == skip || !ent->IsType(classType)) {
			continue;
		}
		// The scale is the fraction of the way from start to end. Since bestScale begins at 1,
		// nothing at or beyond the end is taken, and each nearer hit lowers the limit. The bounds
		// are widened by 16 units, so a near miss still finds the entity.
		float scale = 0.0f;
		const kaBounds bounds = ent->GetPhysics()->GetAbsBounds().Expand(16.0f);
		if (bounds.RayIntersection(start, dir, scale) && scale >= 0.0f && scale < bestScale) {
			best = ent;
			bestScale = scale;
		}
	}
	return best;
}

int kaGameLocal::EntitiesWithinRadius(const kaVec3 &origin, float radius, kaEntity **entityList,
	int maxCount) const {
	// The test is a box against bounds, not a true distance. With a radius of 100, a small entity
	// offset by (90, 90, 0) is listed although it is about 127 units away. Once maxCount is
	// reached the rest is left out, in spawn list order.
	const kaBounds box(origin - kaVec3(radius, radius, radius), origin + kaVec3(radius, radius, radius));
	int count = 0;
	for (kaEntity *ent = spawnedEntities.Next(); ent && count < maxCount; ent = ent->spawnNode.Next()) {
		if (ent->GetPhysics()->GetAbsBounds().IntersectsBounds(box)) {
			entityList[count++] = ent;
		}
	}
	return count;
}

// Clears the space an arriving entity takes up by killing what overlaps it. With catchTeleport
// set, only players who are still inside a teleporter are marked to die, and everyone else is
// spared.
void kaGameLocal::KillBox(kaEntity *ent, bool catchTeleport) {
	kaPhysics *phys = ent->GetPhysics();
	if (!phys->GetNumClipModels()) {
		return;
	}
	kaClipModel *clipModels[MAX_GENTITIES];
	const int num =
		clip.ClipModelsTouchingBounds(phys->GetAbsBounds(), phys->GetClipMask(), clipModels, MAX_GENTITIES);
	for (int i = 0; i < num; i++) {
		kaClipModel *cm = clipModels[i];
		// a render model's clip model stands for the entity's looks, not its body
		if (cm->IsRenderModel()) {
			continue;
		}
		kaEntity *hit = cm->GetEntity();
		// Bounds that touch are not yet an overlap: ClipContents tests the actual shapes, so
		// something standing close by is not killed.
		if (hit == ent || !hit->fl.takedamage || !phys->ClipContents(cm)) {
			continue;
		}
		if (IsPlayer(hit) && static_cast<kaPlayer *>(hit)->teleportEntity.GetEntity()) {
			// it dies when it leaves the teleporter
			static_cast<kaPlayer *>(hit)->TeleportDeath(ent->entityNumber);
		} else if (!catchTeleport) {
			hit->Damage(ent, ent, vec3_origin, "damage_telefrag", 1.0f, -1);  // no joint
		}
		if (!isMultiplayer) {
			Warning("'%s' telefragged '%s'", ent->GetName(), hit->GetName());
		}
	}
}

bool kaGameLocal::RequirementMet(kaEntity *activator, const kaStr &requires, bool removeItem) {
	// An empty requirement is met by anyone, and an activator that is not a player is never held
	// up.
	if (!requires.Length() || !IsPlayer(activator)) {
		return true;
	}
	kaPlayer *player = static_cast<kaPlayer *>(activator);
	kaDict *item = player->FindInventoryItem(requires.c_str());
	if (!item) {
		return false;
	}
	// The item is taken only after it has been found, so a failed check costs the player nothing.
	if (removeItem) {
		player->RemoveInventoryItem(item);
	}
	return true;
}

void kaGameLocal::AlertAI(kaEntity *ent) {
	if (ent && ent->IsType(kaActor::Type)) {
		// heard through the next tic
		lastAIAlertEntity = ent;
		lastAIAlertTime = time + msec;
	}
}

kaActor *kaGameLocal::GetAlertEntity() {
	kaEntity *ent = lastAIAlertEntity.GetEntity();
	// Without an alert, or when the alerting entity is gone, the ordinary clock of group 0 is
	// used.
	const int timeGroup = lastAIAlertTime && ent ? ent->timeGroup : 0;
	// the alert lasts by the alerting actor's own clock
	SetTimeState clock(timeGroup);
	// The time is read after the clock above has been chosen; read before it, the comparison would
	// use whichever clock happened to be current. The cast is sound because AlertAI stores nothing
	// but actors. If the actor has been removed, ent is null and so is the result.
	if (lastAIAlertTime >= time) {
		return static_cast<kaActor *>(ent);
	}
	return nullptr;
}

kaLocationEntity *kaGameLocal::LocationForPoint(const kaVec3 &point) const {
	if (!locationEntities || !gameRenderWorld) {
		return nullptr;
	}
	// A negative area means the point lies outside every area, which is an ordinary case and gives
	// no location. An area beyond the count cannot index the table and is an error.
	const int areaNum = gameRenderWorld->PointInArea(point);
	if (areaNum < 0) {
		return nullptr;
	}
	if (areaNum >= gameRenderWorld->NumAreas()) {
		Error("kaGameLocal::LocationForPoint: areaNum >= gameRenderWorld->NumAreas()");
	}
	return locationEntities[areaNum];
}

void kaGameLocal::SetPortalState(int portal, int blockingBits) {
	// Only the side that is not a client sends the change; a client just applies it to its own
	// render world, so a received change is not sent on.
	if (!isClient) {
		kaBitMsg outMsg;
		byte msgBuf[MAX_GAME_MESSAGE_SIZE];
		InitMessage(outMsg, msgBuf, sizeof(msgBuf));
		outMsg.WriteByte(GAME_RELIABLE_MESSAGE_PORTAL);
		outMsg.WriteInt(portal);
		outMsg.WriteBits(blockingBits, NUM_RENDER_PORTAL_BITS);
		gameNetwork->ServerSendReliableMessage(-1, outMsg);
	}
	if (gameRenderWorld) {
		gameRenderWorld->SetPortalState(portal, blockingBits);
	}
}

kaEntity *kaGameLocal::SelectInitialSpawnPoint(kaEntity *player) {
	// Single player, and a multiplayer map without spots, use the one start entity and treat its
	// absence as an error.
	if (!isMultiplayer || !spawnSpots.Num()) {
		kaEntity *spot = FindEntityUsingDef(nullptr, "info_player_start");
		if (!spot) {
			Error("No info_player_start on map.\n");
		}
		return spot;
	}
	const kaPlayer *self = IsPlayer(player) ? static_cast<kaPlayer *>(player) : nullptr;
	if (self && self->spectating) {
		return spawnSpots[random.RandomInt(spawnSpots.Num())].ent;
	}
	// The counter moves on with each use, so no two players get the same initial spot until it is
	// reset. Once the spots run out, the choice falls through to the ordinary ones.
	if (self && self->useInitialSpawns && currentInitialSpot < initialSpots.Num()) {
		return initialSpots[currentInitialSpot++];
	}

	// Any other entity in a client slot counts here, spectators too. The distance pass below
	// leaves spectators out.
	bool alone = true;
	for (int i = 0; i < MAX_CLIENTS; i++) {
		if (entities[i] && entities[i] != player) {
			alone = false;
			break;
		}
	}
	if (alone) {
		return spawnSpots[random.RandomInt(spawnSpots.Num())].ent;
	}

	// each spot's distance to the nearest player in play
	for (int i = 0; i < spawnSpots.Num(); i++) {
		const kaVec3 &pos = spawnSpots[i].ent->GetPhysics()->GetOrigin();
		// A spot keeps this largest value if nobody is in play. Distances are squared, and only
		// smaller ones are stored, so the conversion back to int cannot overflow.
		spawnSpots[i].dist = 0x7FFFFFFF;
		for (int j = 0; j < MAX_CLIENTS; j++) {
			kaEntity *other = entities[j];
			if (!IsPlayer(other) || other == player || static_cast<kaPlayer *>(other)->spectating) {
				continue;
			}
			const float dist = (pos - other->GetPhysics()->GetOrigin()).LengthSqr();
			if (dist < float(spawnSpots[i].dist)) {
				spawnSpots[i].dist = int(dist);
			}
		}
	}
	// the order of equal distances must not depend on the C library's sort
	std::stable_sort(spawnSpots.Ptr(), spawnSpots.Ptr() + spawnSpots.Num(),
		[](const spawnSpot_t &a, const spawnSpot_t &b) { return sortSpawnPoints(&a, &b) < 0; });
	// one of the farther half
	return spawnSpots[random.RandomInt(spawnSpots.Num() / 2)].ent;
}

// Returns 1 when the first spot is nearer, which sorts the distances in descending order.
int kaGameLocal::sortSpawnPoints(const void *ptr1, const void *ptr2) {
	const spawnSpot_t *a = static_cast<const spawnSpot_t *>(ptr1);
	const spawnSpot_t *b = static_cast<const spawnSpot_t *>(ptr2);
	if (a->dist < b->dist) {
		return 1;
	}
	if (a->dist > b->dist) {
		return -1;
	}
	return 0;
}

// ---------------------------------------------------------------- the players' visibility

pvsHandle_t kaGameLocal::GetClientPVS(kaPlayer *player) const {
	// The player's private camera goes before the game's camera, and both go before the player's
	// own eyes. The caller owns the returned handle and has to free it.
	kaEntity *eye = player;
	if (player->privateCamera) {
		eye = player->privateCamera;
	} else if (camera) {
		eye = camera;
	}
	return pvs.SetupCurrentPVS(eye->GetPVSAreas(), eye->GetNumPVSAreas());
}

namespace {

// The handle, the union with the set when it already held one; the inputs
// are freed.
void MergeInto(const kaPVS &pvs, pvsHandle_t &handle, pvsHandle_t set) {
	// An index of -1 means no set yet, so the first one is simply taken over. Afterwards the
	// caller must not use or free the set it passed in.
	if (handle.i == -1) {
		handle = set;
		return;
	}
	const pvsHandle_t merged = pvs.MergeCurrentPVS(handle, set);
	pvs.FreeCurrentPVS(handle);
	pvs.FreeCurrentPVS(set);
	handle = merged;
}

}  // namespace

void kaGameLocal::SetupPlayerPVS() {
	// The old handles are overwritten without being freed, so FreePlayerPVS has to run between two
	// setups.
	playerPVS.i = -1;
	playerConnectedAreas.i = -1;
	// without a map's visibility no entity is in sight
	if (!gameRenderWorld || !pvs.NumAreas()) {
		return;
	}
	for (int i = 0; i < MAX_CLIENTS; i++) {
		if (!IsPlayer(entities[i])) {
			continue;
		}
		kaPlayer *player = static_cast<kaPlayer *>(entities[i]);
		// Each union gets a set of its own. MergeInto takes over or frees what it is given, so one
		// handle shared by both would be freed twice.
		MergeInto(pvs, playerPVS, GetClientPVS(player));
		MergeInto(pvs, playerConnectedAreas, GetClientPVS(player));
	}
	// The areas around the portal sky are added, so entities there count as visible although no
	// player stands near them.
	if (kaEntity *sky = portalSkyEnt.GetEntity()) {
		MergeInto(pvs, playerPVS, pvs.SetupCurrentPVS(sky->GetPVSAreas(), sky->GetNumPVSAreas()));
		MergeInto(pvs, playerConnectedAreas, pvs.SetupCurrentPVS(sky->GetPVSAreas(), sky->GetNumPVSAreas()));
	}
}

void kaGameLocal::FreePlayerPVS() {
	for (pvsHandle_t *handle : {&playerPVS, &playerConnectedAreas}) {
		// Setting the index back to -1 makes a second call harmless, and InPlayerPVS and
		// InPlayerConnectedArea answer false until the next setup.
		if (handle->i != -1) {
			pvs.FreeCurrentPVS(*handle);
			handle->i = -1;
		}
	}
}

// The share of the next power of two that the size fills: 640 fits into 1024 and gives 0.625, 512
// gives exactly 1. A size of zero or less gives 1.
float PowerOfTwoShare(int size) {
	if (size <= 0) {
		return 1.0f;
	}
	int pow2 = 1;
	// The second condition stops the doubling at the largest power of two an int can hold; one
	// more shift would overflow.
	while (pow2 < size && pow2 < (1 << 30)) {
		pow2 <<= 1;
	}
	return float(size) / float(pow2);
}

bool kaGameLocal::RenderPortalSky(renderView_s &view) const {
	kaEntity *sky = portalSkyEnt.GetEntity();
	if (!sky || !gameRenderWorld || !g_enablePortalSky.GetBool()) {
		return false;
	}
	int width = 0;
	int height = 0;
	renderSystem->GetGLSettings(width, height);
	// Written into the caller's view before it is copied, so the sky view and the main view drawn
	// afterwards carry the same shares.
	view.shaderParms[4] = PowerOfTwoShare(width);
	view.shaderParms[5] = PowerOfTwoShare(height);
	renderView_s skyView = view;
	// Only the origin is replaced, so the sky is seen from the sky entity but in the direction the
	// player looks. The finished picture is captured for the main view to use; false tells the
	// caller that none was made.
	skyView.viewOrigin = sky->GetPhysics()->GetOrigin();
	gameRenderWorld->RenderScene(&skyView);
	renderSystem->CaptureRenderToImage("_currentRender");
	return true;
}

bool kaGameLocal::InPlayerPVS(kaEntity *ent) const {
	return playerPVS.i != -1 && pvs.InCurrentPVS(playerPVS, ent->GetPVSAreas(), ent->GetNumPVSAreas());
}

bool kaGameLocal::InPlayerConnectedArea(kaEntity *ent) const {
	return playerConnectedAreas.i != -1 &&
		pvs.InCurrentPVS(playerConnectedAreas, ent->GetPVSAreas(), ent->GetNumPVSAreas());
}

// ---------------------------------------------------------------- area-awareness sets

kaAAS *kaGameLocal::GetAAS(int num) const {
	// A set can be listed without having loaded a file for this map. It then has no settings and
	// is reported as missing, so callers need only test for null.
	if (num >= 0 && num < aasList.Num() && aasList[num] && aasList[num]->GetSettings()) {
		return aasList[num];
	}
	return nullptr;
}

kaAAS *kaGameLocal::GetAAS(const char *name) const {
	for (int i = 0; i < aasNames.Num(); i++) {
		if (aasNames[i] == name) {
			// The names and the sets share their indexes. The search ends at the first matching
			// name, even if its set has no settings.
			return aasList[i] && aasList[i]->GetSettings() ? aasList[i] : nullptr;
		}
	}
	return nullptr;
}

void kaGameLocal::SetAASAreaState(const kaBounds &bounds, int areaContents, bool closed) {
	for (int i = 0; i < aasList.Num(); i++) {
		aasList[i]->SetAreaState(bounds, areaContents, closed);
	}
}

int kaGameLocal::AddAASObstacle(const kaBounds &bounds) {
	if (!aasList.Num()) {
		return -1;
	}
	// a set without a file for the map gives no handle; the sets with one
	// hold the same obstacles, so they give the same handle
	int obstacle = -1;
	for (int i = 0; i < aasList.Num(); i++) {
		const int handle = aasList[i]->AddObstacle(bounds);
		if (handle >= 0) {
			assert(obstacle < 0 || handle == obstacle);
			obstacle = handle;
		}
	}
	return obstacle;
}

void kaGameLocal::RemoveAASObstacle(int handle) {
	for (int i = 0; i < aasList.Num(); i++) {
		// One handle serves all sets, which holds only as long as obstacles are added to and
		// removed from all of them together.
		aasList[i]->RemoveObstacle(handle);
	}
}

void kaGameLocal::RemoveAllAASObstacles() {
	for (int i = 0; i < aasList.Num(); i++) {
		aasList[i]->RemoveAllObstacles();
	}
}

// ---------------------------------------------------------------- misc

bool kaGameLocal::CheatsOk(bool requirePlayer) const {
	// Multiplayer is tested first, so developer mode does not get around the ban there. In single
	// player, developer mode also lifts the demand for a living player.
	if (isMultiplayer && !cvarSystem->GetCVarBool("net_allowCheats")) {
		Printf("Not allowed in multiplayer.\n");
		return false;
	}
	if (developer.GetBool()) {
		return true;
	}
	const kaEntity *player = GetLocalPlayer();
	if (!requirePlayer || (player && player->health > 0)) {
		return true;
	}
	Printf("You must be alive to use this command.\n");
	return false;
}

void kaGameLocal::SetSkill(int value) {
	// Values outside 0 to 3 are brought to the nearest end: -1 becomes 0 and 7 becomes 3.
	g_skill.SetInteger(value < 0 ? 0 : (value > 3 ? 3 : value));
}

kaMapFile *kaGameLocal::GetLevelMap() {
	// A map already loaded with its primitives is reused. Otherwise it is read again from disk and
	// the old object is deleted, so pointers from an earlier call can become invalid. The game
	// keeps ownership of the result.
	if (mapFile && mapFile->HasPrimitiveData()) {
		return mapFile;
	}
	if (!mapFileName.Length()) {
		return nullptr;
	}
	delete mapFile;
	mapFile = new kaMapFile;
	if (!mapFile->Parse(mapFileName.c_str())) {
		// A failed parse leaves null and not a half-read map, so the next call tries again.
		delete mapFile;
		mapFile = nullptr;
	}
	return mapFile;
}
