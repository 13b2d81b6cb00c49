// Game snapshots: the server's picture of the game for one client (the
// entities it can see that changed since the state the client acknowledged,
// the visibility bits, the client's player state and the game state), the
// client's reading of it (spawning, recycling and hiding entities), the
// acknowledged bases on both sides, client prediction between snapshots and
// the lag meter.
#include <cmath>
#include <cstring>

#include "kalib/Color.h"

#include "framework/services/RenderSystem.h"
#include "framework/services/RenderWorld.h"
#include "kalib/BitMsg.h"
#include "vesk/gamesys/FrameCost.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/commands/DebugLines.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/entities/Entity.h"
#include "vesk/gamesys/Event.h"
#include "vesk/player/Player.h"
#include "vesk/pvs/Pvs.h"
#include "vesk/weapons/Weapon.h"


namespace {

// The spawn id travels in the bits an entity number leaves of a 32-bit word. The writer and both
// readers below use this width, so a change moves every later field of an entity's state.
const int SPAWNCOUNT_BITS = 32 - GENTITYNUM_BITS;
const int MAX_SOURCE_AREAS = 4;
// Room the entities leave at the end of a snapshot message: the visibility
// words, the player and game state and the server's relayed commands. One
// entity's state (at most its 512-byte buffer and the delta's change bits)
// fits in it too, so an entity written past the mark never overflows.
const int SNAPSHOT_TAIL_BYTES = 4096;

// Null for an empty slot as well as for an entity that is no player, so callers test one pointer.
kaPlayer *AsPlayer(kaEntity *ent) {
	return ent && gameLocal.IsPlayer(ent) ? static_cast<kaPlayer *>(ent) : nullptr;
}

// The player whose view the client's snapshot shows: its own, or the one
// it spectates.
kaPlayer *ViewerOf(kaPlayer *player) {
	// A spectator number equal to the player's own counts as watching nobody. The range is checked
	// before the number indexes entities, and an empty or non-player slot falls through to the
	// player itself.
	if (player->spectating && player->spectator != player->entityNumber && player->spectator >= 0 &&
		player->spectator < MAX_CLIENTS) {
		if (kaPlayer *watched = AsPlayer(gameLocal.entities[player->spectator])) {
			return watched;
		}
	}
	return player;
}

// The set the viewer's player body sees, with the portal sky's.
pvsHandle_t ViewerPVS(kaPlayer *viewer) {
	// The areas come from the viewer's physics bounds, so a body standing in a doorway can count
	// for several, up to four. The handle returned belongs to the caller, which must free it.
	int sourceAreas[MAX_SOURCE_AREAS];
	int numSourceAreas = 0;
	if (gameRenderWorld) {
		numSourceAreas =
			gameRenderWorld->BoundsInAreas(viewer->playerPhysics.GetAbsBounds(), sourceAreas, MAX_SOURCE_AREAS);
	}
	pvsHandle_t handle = gameLocal.pvs.SetupCurrentPVS(sourceAreas, numSourceAreas, PVS_NORMAL);
	if (kaEntity *sky = gameLocal.portalSkyEnt.GetEntity()) {
		const pvsHandle_t skyPVS = gameLocal.pvs.SetupCurrentPVS(sky->GetPVSAreas(), sky->GetNumPVSAreas());
		// Merging gives a third handle, so both sources are released here and only the merged one
		// goes back to the caller.
		const pvsHandle_t merged = gameLocal.pvs.MergeCurrentPVS(handle, skyPVS);
		gameLocal.pvs.FreeCurrentPVS(handle);
		gameLocal.pvs.FreeCurrentPVS(skyPVS);
		handle = merged;
	}
	return handle;
}

// Puts the snapshot at the head of the list, so the list runs from newest to oldest. The
// visibility words start at zero because the server only ORs bits into them.
snapshot_s *NewSnapshot(kaBlockAlloc<snapshot_s, 64> &pool, snapshot_s *&list, int sequence) {
	snapshot_s *snapshot = pool.Alloc();
	snapshot->sequence = sequence;
	snapshot->firstEntityState = nullptr;
	memset(snapshot->pvs, 0, sizeof(snapshot->pvs));
	snapshot->next = list;
	list = snapshot;
	return snapshot;
}

// The state writes into its own buffer and becomes the head of the snapshot's list.
// ServerWriteSnapshot relies on that position when it takes a state back out.
entityState_s *NewState(kaBlockAlloc<entityState_s, 256> &pool, snapshot_s *snapshot, int entityNumber) {
	entityState_s *state = pool.Alloc();
	state->entityNumber = entityNumber;
	state->state.Init(state->stateBuf, sizeof(state->stateBuf));
	state->state.ResetWrite();
	state->state.ResetRead();
	state->next = snapshot->firstEntityState;
	snapshot->firstEntityState = state;
	return state;
}

// The applied state as a base to read again from its start; null for none.
const kaBitMsg *BaseOf(entityState_s *state) {
	if (!state) {
		return nullptr;
	}
	// One base serves each snapshot until the next one is applied, and every use reads it from the
	// first bit. Without the reset a second use would start where the first stopped.
	state->state.ResetRead();
	return &state->state;
}

// Bits consumed so far: a 100-byte message with 760 bits left has had 800 - 760 = 40 read.
int BitsRead(const kaBitMsg &msg) {
	return msg.GetSize() * 8 - msg.RemainingReadBits();
}

// One bit per entity in 32-bit words: entity 70 is bit 6 of word 2. The server sets the bits with
// the same arithmetic.
bool InPVSBits(const int *pvs, int entityNumber) {
	return (pvs[entityNumber >> 5] & (1 << (entityNumber & 31))) != 0;
}

}  // namespace

// ---------------------------------------------------------------- the server

void kaGameLocal::ServerWriteSnapshot(int clientNum, int sequence, kaBitMsg &msg, unsigned char *clientInPVS,
	int numPVSClients) {
	const kaFrameCostScope cost(frameCost, FRAME_COST_SNAPSHOT);
	kaPlayer *player = AsPlayer(entities[clientNum]);
	// Leaves before a snapshot is allocated or a PVS handle taken, so nothing has to be undone;
	// the message stays as it came.
	if (!player) {
		return;
	}
	kaPlayer *viewer = ViewerOf(player);

	// Snapshots wait in the list until acknowledged. This bounds the list for a client whose
	// acknowledgements stop arriving.
	FreeSnapshotsOlderThanSequence(clientNum, sequence - MAX_PENDING_SNAPSHOTS);
	snapshot_s *snapshot = NewSnapshot(snapshotAllocator, clientSnapshots[clientNum], sequence);
	const pvsHandle_t pvsHandle = ViewerPVS(viewer);

	// entities that do not fit keep the client's older state and go out in a
	// later snapshot: their base did not move
	const int entityBytes = msg.GetMaxSize() - SNAPSHOT_TAIL_BYTES;
	bool full = false;
	kaBitMsgDelta deltaMsg;
	for (kaEntity *ent = spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		const int n = ent->entityNumber;
		// The client's own entity goes out even when the viewer's set misses it, as can happen
		// while it spectates somebody elsewhere.
		if (!ent->PhysicsTeamInPVS(pvsHandle) && n != clientNum) {
			continue;
		}
		// The bit is set before the checks for sync and room. An entity that is visible but not
		// written must still have it, or the client would take it for out of sight and hide it.
		snapshot->pvs[n >> 5] |= 1 << (n & 31);
		if (!ent->fl.networkSync || full) {
			continue;
		}
		int markSize = 0;
		int markBits = 0;
		// The mark lies before the entity number, so a rewind removes the number along with the
		// state.
		msg.MarkWrite(markSize, markBits);
		msg.WriteBits(n, GENTITYNUM_BITS);

		const kaBitMsg *base = BaseOf(clientEntityStates[clientNum][n]);
		entityState_s *newBase = NewState(entityStateAllocator, snapshot, n);
		deltaMsg.Init(base, &newBase->state, &msg);
		// Spawn id, type and entityDef lead the state, since the client needs them to decide
		// whether its entity can stay before it reads class-specific fields. ClientReadSnapshot
		// reads them in this order in two places.
		deltaMsg.WriteBits(spawnIds[n], SPAWNCOUNT_BITS);
		deltaMsg.WriteBits(ent->GetType()->typeNumber, kaClass::GetTypeNumBits());
		deltaMsg.WriteBits(ServerRemapDecl(-1, DECL_ENTITYDEF, ent->entityDefNumber), entityDefBits);
		ent->WriteToSnapshot(deltaMsg);

		// Measured after writing, so the entity that crosses the mark is itself rewound. With a
		// 16384-byte message the mark is 12288: a state ending at 12300 is taken back, and the
		// later entities only get their visibility bits.
		full = msg.GetSize() > entityBytes;
		if (!deltaMsg.HasChanged() || full) {
			// the client's base is this state already, or it waits for room:
			// nothing goes out
			msg.RewindWrite(markSize, markBits);
			// NewState put this state at the head, so the next one becomes the head again. Left in
			// the list, it would turn into the base on acknowledgement although the client was not
			// sent it.
			snapshot->firstEntityState = newBase->next;
			entityStateAllocator.Free(newBase);
		}
	}
	// Ends the entity list; the client's loop reads numbers until it meets this one.
	msg.WriteBits(ENTITYNUM_NONE, GENTITYNUM_BITS);

	// The words follow the entities because the loop above had to finish setting their bits. They
	// are deltas to the acknowledged words, which the client must hold in the same form to decode
	// them.
	for (int i = 0; i < ENTITY_PVS_SIZE; i++) {
		msg.WriteDelta(clientPVS[clientNum][i], snapshot->pvs[i], 32);
	}
	pvs.FreeCurrentPVS(pvsHandle);

	// The slot of ENTITYNUM_NONE keeps the base for player and game state together. No entity
	// competes for it, as the client rejects entity numbers from ENTITYNUM_MAX_NORMAL up.
	const kaBitMsg *base = BaseOf(clientEntityStates[clientNum][ENTITYNUM_NONE]);
	entityState_s *newBase = NewState(entityStateAllocator, snapshot, ENTITYNUM_NONE);
	deltaMsg.Init(base, &newBase->state, &msg);
	viewer->WritePlayerStateToSnapshot(deltaMsg);
	WriteGameStateToSnapshot(deltaMsg);

	if (clientInPVS) {
		// Rounds up to whole bytes, so 33 clients take 5, and copies no more than the snapshot
		// holds.
		const int bytes = (numPVSClients + 7) >> 3;
		memcpy(clientInPVS, snapshot->pvs, bytes < int(sizeof(snapshot->pvs)) ? bytes : sizeof(snapshot->pvs));
	}
}

// Server and client move their bases through the same routine. Deltas decode correctly only while
// both sides hold the same base for the client.
bool kaGameLocal::ServerApplySnapshot(int clientNum, int sequence) {
	return ApplySnapshot(clientNum, sequence);
}

bool kaGameLocal::ClientApplySnapshot(int clientNum, int sequence) {
	return ApplySnapshot(clientNum, sequence);
}

// Makes a pending snapshot the base for later deltas. Entities it does not list keep their earlier
// base, which is why the server may leave out unchanged ones. False means the sequence is not
// pending, for example because it was applied before.
bool kaGameLocal::ApplySnapshot(int clientNum, int sequence) {
	FreeSnapshotsOlderThanSequence(clientNum, sequence);
	snapshot_s *previous = nullptr;
	snapshot_s *snapshot = clientSnapshots[clientNum];
	// Newer snapshots come first, so previous is the next newer one. With 12 and 11 pending and 11
	// applied, 12 takes over the link 11 had.
	while (snapshot && snapshot->sequence != sequence) {
		previous = snapshot;
		snapshot = snapshot->next;
	}
	if (!snapshot) {
		return false;
	}
	entityState_s *next = nullptr;
	for (entityState_s *state = snapshot->firstEntityState; state; state = next) {
		// Taken before the link is cleared, as the state leaves the snapshot's list for the base
		// table.
		next = state->next;
		state->next = nullptr;
		// A reference to the table's slot, so the assignment below replaces the base in place
		// after the old state has gone back to its pool.
		entityState_s *&applied = clientEntityStates[clientNum][state->entityNumber];
		if (applied) {
			entityStateAllocator.Free(applied);
		}
		applied = state;
	}
	memcpy(clientPVS[clientNum], snapshot->pvs, sizeof(snapshot->pvs));
	if (previous) {
		previous->next = snapshot->next;
	} else {
		clientSnapshots[clientNum] = snapshot->next;
	}
	// Only the snapshot record is released; its states now belong to clientEntityStates.
	snapshotAllocator.Free(snapshot);
	return true;
}

// Twelve shader parameters, then the multiplayer state. ReadGameStateFromSnapshot must keep this
// order and count, since the fields carry no tags.
void kaGameLocal::WriteGameStateToSnapshot(kaBitMsgDelta &msg) const {
	for (int i = 0; i < 12; i++) {
		msg.WriteFloat(globalShaderParms[i]);
	}
	mpGame.WriteToSnapshot(msg);
}

void kaGameLocal::ReadGameStateFromSnapshot(const kaBitMsgDelta &msg) {
	for (int i = 0; i < 12; i++) {
		globalShaderParms[i] = msg.ReadFloat();
	}
	mpGame.ReadFromSnapshot(msg);
}

// ---------------------------------------------------------------- the client

void kaGameLocal::ClientReadSnapshot(int clientNum, int sequence, int gameFrame, int gameTime, int dupeUsercmds,
	int aheadOfServer, const kaBitMsg &msg) {
	if (net_clientLagOMeter.GetBool() && renderSystem) {
		UpdateLagometer(aheadOfServer, dupeUsercmds);
		if (!renderSystem->UploadImage("textures/sfx/lagometer.tga", &lagometer[0][0][0], LAGO_IMG_WIDTH,
				LAGO_IMG_HEIGHT)) {
			Printf("lagometer: UploadImage failed. turning off net_clientLagOMeter\n");
			// Switched off after a failure, so that the warning does not come back with each
			// snapshot.
			net_clientLagOMeter.SetBool(false);
		}
	}
	InitLocalClient(clientNum);
	if (gameRenderWorld) {
		gameRenderWorld->DebugClearLines(time);
		gameRenderWorld->DebugClearPolygons(time);
	}
	// Puts the client's clock back to the server's frame. ClientPrediction then steps forward from
	// here, often through tics it has already shown.
	framenum = gameFrame;
	time = gameTime;
	previousTime = gameTime - msec;
	// sounds started while reading play
	isNewFrame = true;
	// The list is rebuilt from the entities in the server's sight, whether the message carries
	// them or not. Prediction runs over this list alone.
	snapshotEntities.Clear();

	// Collects the decoded states while reading. They serve as bases only once ClientApplySnapshot
	// is called with this sequence.
	snapshot_s *snapshot = NewSnapshot(snapshotAllocator, clientSnapshots[clientNum], sequence);
	kaBitMsgDelta deltaMsg;
	for (int i = msg.ReadBits(GENTITYNUM_BITS); i != ENTITYNUM_NONE; i = msg.ReadBits(GENTITYNUM_BITS)) {
		// a read past the message's end answers -1
		if (i < 0) {
			Error(CAUSE_BAD_FORMAT, "snapshot ends inside its entity list");
		}
		// the world's slot and the slot that ends the list are no snapshot's
		if (i >= ENTITYNUM_MAX_NORMAL) {
			Error(CAUSE_BAD_FORMAT, "snapshot names entity %d outside the entities a server sends", i);
		}
		const kaBitMsg *base = BaseOf(clientEntityStates[clientNum][i]);
		entityState_s *newBase = NewState(entityStateAllocator, snapshot, i);
		// Taken after the entity number, so snapshotBits counts the state alone.
		const int startBits = BitsRead(msg);
		deltaMsg.Init(base, &newBase->state, &msg);
		const int spawnCountRead = deltaMsg.ReadBits(SPAWNCOUNT_BITS);
		const int typeNum = deltaMsg.ReadBits(kaClass::GetTypeNumBits());
		const int entityDefNumber = ClientRemapDecl(DECL_ENTITYDEF, deltaMsg.ReadBits(entityDefBits));

		const kaTypeInfo *typeInfo = kaClass::GetType(typeNum);
		if (!typeInfo) {
			Error(CAUSE_BAD_FORMAT, "Unknown type number %d for entity %d with class number %d", typeNum, i,
				entityDefNumber);
		}
		kaEntity *ent = entities[i];
		// The spawn id catches a slot the server has reused: a new entity of the same type and
		// entityDef in slot 40 still differs in its id, and must not inherit the old one's state.
		if (!ent || ent->GetType()->typeNumber != typeNum || ent->entityDefNumber != entityDefNumber ||
			spawnCountRead != spawnIds[i]) {
			if (i < MAX_CLIENTS && ent) {
				Warning("ClientReadSnapshot: recycling client entity %d\n", i);
			}
			delete ent;
			// the entity registers with the server's spawn id
			spawnCount = spawnCountRead;
			kaDict args;
			// The entity has to land in the server's slot, because messages and bases address it
			// by that number. The checks after spawning confirm it.
			args.Set("spawn_entnum", va("%i", i));
			args.Set("name", va("entity%d", i));
			if (entityDefNumber >= 0) {
				const int numDefs = declManager->GetNumDecls(DECL_ENTITYDEF);
				if (entityDefNumber >= numDefs) {
					// the server runs other content than this client
					Error(CAUSE_REFUSED, "server has %d entityDefs instead of %d", entityDefNumber, numDefs);
				}
				const char *classname = declManager->DeclByIndex(DECL_ENTITYDEF, entityDefNumber, false)->GetName();
				args.Set("classname", classname);
				// The type is compared again after the spawn: an entity of another class would
				// read the fields that follow differently and lose its place in the message.
				if (!SpawnEntityDef(args) || !entities[i] || entities[i]->GetType()->typeNumber != typeNum) {
					Error("Failed to spawn entity with classname '%s' of type '%s'", classname, typeInfo->classname);
				}
			} else {
				// A negative entityDef number means the entity has no definition, so the type from
				// the message alone decides the class.
				ent = SpawnEntityType(*typeInfo, &args, true);
				if (!ent || !entities[i] || entities[i]->GetType()->typeNumber != typeNum) {
					Error("Failed to spawn entity of type '%s'", typeInfo->classname);
				}
			}
			// Keeps numClients above the highest client slot seen: client 3 arriving while it is 2
			// raises it to 4. ClientPrediction copies that many commands.
			if (i < MAX_CLIENTS && i >= numClients) {
				numClients = i + 1;
			}
		}
		// Fetched again, because the old pointer may have been deleted and the entityDef branch
		// does not store the new one.
		ent = entities[i];
		ent->snapshotNode.AddToEnd(snapshotEntities);
		// Marks the entity as read from this message; the loop over the left-out entities skips it
		// by this number.
		ent->snapshotSequence = sequence;
		ent->ReadFromSnapshot(deltaMsg);
		ent->snapshotBits = BitsRead(msg) - startBits;
	}

	kaPlayer *player = AsPlayer(entities[clientNum]);
	if (!player) {
		return;
	}
	// Two repeated commands are tolerated, a third turns smoothing on.
	player->selfSmooth = dupeUsercmds > 2;
	// Chosen after the entity states are read, so the viewer and its areas reflect this snapshot.
	kaPlayer *viewer = ViewerOf(player);
	const pvsHandle_t pvsHandle = ViewerPVS(viewer);

	for (int i = 0; i < ENTITY_PVS_SIZE; i++) {
		snapshot->pvs[i] = msg.ReadDelta(clientPVS[clientNum][i], 32);
	}

	// the entities the message left out: hidden when out of the server's
	// sight, else as their applied state has them
	for (kaEntity *ent = spawnedEntities.Next(); ent; ent = ent->spawnNode.Next()) {
		if (ent->snapshotSequence == sequence) {
			continue;
		}
		const int n = ent->entityNumber;
		if (!InPVSBits(snapshot->pvs, n)) {
			// Neither side sees it, so there is nothing to hide.
			if (!ent->PhysicsTeamInPVS(pvsHandle)) {
				continue;
			}
			// An entity spawned with the map stays shown with a warning, unless it carries
			// net_dynamic. Client slots are excluded from this exception.
			if (n >= MAX_CLIENTS && n < mapSpawnCount && !ent->spawnArgs.GetBool("net_dynamic", "0")) {
				DWarning("client thinks map entity 0x%x (%s) is stale, sequence 0x%x", n, ent->GetName(), sequence);
				continue;
			}
			// Hiding drops the render model and the collision link but keeps the entity, so a
			// later snapshot can show it again. It also stays off the snapshot list and is not
			// predicted.
			ent->FreeModelDef();
			ent->UpdateVisuals();
			ent->GetPhysics()->UnlinkClip();
			continue;
		}
		ent->snapshotNode.AddToEnd(snapshotEntities);
		ent->snapshotSequence = sequence;
		ent->snapshotBits = 0;
		const kaBitMsg *base = BaseOf(clientEntityStates[clientNum][n]);
		// An entity that is visible but not synchronised has no applied state. It is still on the
		// list and gets predicted.
		if (!base) {
			continue;
		}
		// With no message and no new state the values come from the base alone. This brings the
		// fields back to the applied state after prediction has changed them.
		deltaMsg.Init(base, nullptr, static_cast<const kaBitMsg *>(nullptr));
		// Read only to step past it; the type and entityDef after it are what is compared.
		deltaMsg.ReadBits(SPAWNCOUNT_BITS);
		const int typeNum = deltaMsg.ReadBits(kaClass::GetTypeNumBits());
		const int entityDefNumber = ClientRemapDecl(DECL_ENTITYDEF, deltaMsg.ReadBits(entityDefBits));
		const kaTypeInfo *typeInfo = kaClass::GetType(typeNum);
		if (typeInfo && ent->GetType()->typeNumber == typeNum && ent->entityDefNumber == entityDefNumber) {
			ent->ReadFromSnapshot(deltaMsg);
		} else {
			DWarning("entity '%s' is not the right type %p 0x%d 0x%x 0x%x 0x%x", ent->GetName(),
				static_cast<const void *>(typeInfo), ent->GetType()->typeNumber, typeNum, ent->entityDefNumber,
				entityDefNumber);
		}
	}
	pvs.FreeCurrentPVS(pvsHandle);

	const kaBitMsg *base = BaseOf(clientEntityStates[clientNum][ENTITYNUM_NONE]);
	entityState_s *newBase = NewState(entityStateAllocator, snapshot, ENTITYNUM_NONE);
	deltaMsg.Init(base, &newBase->state, &msg);
	// The server wrote the state of the viewer, so it must go to the watched player and not to the
	// local one.
	if (viewer != player) {
		viewer->ReadPlayerStateFromSnapshot(deltaMsg);
		kaWeapon *weapon = viewer->weapon.GetEntity();
		renderEntity_s *weaponEntity = weapon ? weapon->GetRenderEntity() : nullptr;
		if (weaponEntity && weaponEntity->bounds[0] == weaponEntity->bounds[1]) {
			// a weapon never drawn yet has no bounds for the view to cull by
			weapon->GetAnimator()->GetBounds(time, weaponEntity->bounds);
			weapon->UpdateVisuals();
		}
	} else {
		player->ReadPlayerStateFromSnapshot(deltaMsg);
	}
	ReadGameStateFromSnapshot(deltaMsg);

	ClientShowSnapshot(clientNum);
	// Events wait until the entities are spawned and their states read.
	ClientProcessEntityNetworkEventQueue();
}

gameFrameResult_t kaGameLocal::ClientPrediction(int clientNum, const usercmd_t *clientCmds, bool) {
	gameFrameResult_t ret;
	// Zeroed first, so the early return and an empty session command both give an empty result.
	memset(&ret, 0, sizeof(ret));
	kaPlayer *player = AsPlayer(entities[clientNum]);
	if (!player) {
		return ret;
	}
	player->isLagged = gameNetwork->ClientGetTimeSinceLastPacket() >= net_clientMaxPrediction.GetInteger();

	InitLocalClient(clientNum);
	framenum++;
	previousTime = time;
	time += msec;
	// realClientTime is the furthest time reached. If a snapshot resets time to 1000 while it is
	// 1048, with 16 ms tics, then 1016, 1032 and 1048 are repeats and 1064 is the next new frame.
	if (time > realClientTime) {
		realClientTime = time;
		isNewFrame = true;
	} else {
		// a tic shown before, predicted again
		isNewFrame = false;
	}
	// no slow motion on a client: both groups run on the one clock
	timeGroupState_t now;
	now.time = time;
	now.previousTime = previousTime;
	now.msec = msec;
	now.msecPrecise = msecPrecise;
	now.framenum = framenum;
	now.realClientTime = realClientTime;
	slow = now;
	fast = now;

	if (clientCmds) {
		// The caller's array must hold at least numClients commands.
		memcpy(usercmds, clientCmds, numClients * sizeof(usercmd_t));
	}
	for (kaEntity *ent = snapshotEntities.Next(); ent; ent = ent->snapshotNode.Next()) {
		// The flag is set on each tic, so physics runs even for an entity that had gone to rest.
		ent->thinkFlags |= TH_PHYSICS;
		ent->ClientPredictionThink();
	}
	kaEvent::ServiceEvents();
	// Repeated tics skip the debug drawing, which would otherwise be done several times for one
	// shown frame.
	if (isNewFrame) {
		RunDebugInfo();
		D_DrawDebugLines();
	}
	if (sessionCommand.Length()) {
		kaStr::Copynz(ret.sessionCommand, sessionCommand.c_str(), sizeof(ret.sessionCommand));
	}
	return ret;
}

// ---------------------------------------------------------------- showing snapshots

void kaGameLocal::ClientShowSnapshot(int clientNum) const {
	const int mode = net_clientShowSnapshot.GetInteger();
	kaPlayer *player = AsPlayer(entities[clientNum]);
	if (!mode || !player || !gameRenderWorld) {
		return;
	}
	const kaMat3 viewAxis = player->viewAngles.ToMat3();
	kaBounds viewBounds = player->GetPhysics()->GetAbsBounds();
	viewBounds.ExpandSelf(net_clientShowSnapshotRadius.GetFloat());

	for (kaEntity *ent = snapshotEntities.Next(); ent; ent = ent->snapshotNode.Next()) {
		const kaBounds &entBounds = ent->GetPhysics()->GetAbsBounds();
		if (!entBounds.IntersectsBounds(viewBounds)) {
			continue;
		}
		const entityState_s *base = clientEntityStates[clientNum][ent->entityNumber];
		// Bits written to the applied base: the capacity less what is still free. It is zero
		// without a base.
		const int baseBits = base ? base->state.GetMaxSize() * 8 - base->state.RemainingWriteBits() : 0;
		// Mode 1 shows entities that had data in this message, mode 2 those with an applied base,
		// and other non-zero modes show both kinds and the rest.
		if (mode == 1 && !ent->snapshotBits) {
			continue;
		}
		if (mode == 2 && !baseBits) {
			continue;
		}
		gameRenderWorld->DebugBounds(colorGreen, entBounds);
		// Sizes print as whole bytes and left-over bits: 77 bits appear as 9,5.
		gameRenderWorld->DrawText(va("%d: %s (%d,%d bytes of %d,%d)\n", ent->entityNumber, ent->name.c_str(),
									  ent->snapshotBits >> 3, ent->snapshotBits & 7, baseBits >> 3, baseBits & 7),
			entBounds.GetCenter(), 0.1f, colorWhite, viewAxis, 1);
	}
}

// ---------------------------------------------------------------- the lag meter

void kaGameLocal::UpdateLagometer(int aheadOfServer, int dupeUsercmds) {
	// one column per snapshot, the newest at the right
	for (int i = 0; i < LAGO_HEIGHT; i++) {
		// Shifts each row one four-byte pixel to the left and clears the freed one. Source and
		// target overlap, which memmove allows.
		memmove(&lagometer[i][0][0], &lagometer[i][1][0], (LAGO_WIDTH - 1) * 4);
		memset(&lagometer[i][LAGO_WIDTH - 1][0], 0, 4);
	}
	const int x = LAGO_WIDTH - 1;
	// Rounds to the nearest step of 16: 40 gives 3, while anything from -8 up to just under 8
	// gives 0 and draws no bar.
	const int ahead = int(floorf(float(aheadOfServer) / 16.0f + 0.5f));
	if (ahead >= 1) {
		// The bar grows upwards from row 9, two rows a step: 3 steps fill rows 4 to 9, and 5 or
		// more fill all ten.
		for (int y = 2 * (5 - ahead > 0 ? 5 - ahead : 0); y <= 9; y++) {
			lagometer[y][x][1] = 255;
			lagometer[y][x][3] = 255;
		}
	} else if (ahead <= -1) {
		// Being behind grows downwards from row 10: 2 steps fill rows 10 to 13. Ten steps are the
		// limit, ending at row 29.
		const int last = 10 + 2 * (-ahead < 10 ? -ahead : 10) - 1;
		for (int y = 10; y <= last; y++) {
			lagometer[y][x][0] = 255;
			lagometer[y][x][1] = 255;
			lagometer[y][x][3] = 255;
		}
	}
	if (dupeUsercmds == 1 || dupeUsercmds == 2) {
		// Repeated commands fill two rows each from the bottom edge, over whatever the bar above
		// put there.
		for (int y = LAGO_HEIGHT - 2 * dupeUsercmds; y < LAGO_HEIGHT; y++) {
			lagometer[y][x][0] = 255;
			lagometer[y][x][1] = 255;
			lagometer[y][x][3] = 255;
		}
	} else if (dupeUsercmds >= 3) {
		// From three on the second channel stays unset, which changes the colour; the height stops
		// at 12 rows.
		for (int y = LAGO_HEIGHT - 2 * (dupeUsercmds < 6 ? dupeUsercmds : 6); y < LAGO_HEIGHT; y++) {
			lagometer[y][x][0] = 255;
			lagometer[y][x][3] = 255;
		}
	}
}
