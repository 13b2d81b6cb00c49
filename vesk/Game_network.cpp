// The game's half of a network connection: its per-client state from a
// map's load to its end, the admission test, what a client's connect, begin
// and disconnect do, the declaration indexes server and clients agree on,
// the reliable game messages in both directions and the entity events they
// carry, queued until the receiving game reaches their time.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "framework/services/NetworkSystem.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/net/EventQueue.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/entities/Entity.h"
#include "vesk/player/Player.h"

namespace {

// Only these declarations are made on demand and so need remapping.
bool IsRemappedType(int type) {
	return type == DECL_MATERIAL || type == DECL_SOUND;
}

// Bits to hold the count: floor(log2(count)) + 1, 0 for none.
int BitsForCount(int count) {
	int bits = 0;
	// A count of 4 is halved through 2 and 1 to 0 and gives 3 bits, while 3 gives 2. Zero and
	// negative counts skip the loop and give 0.
	while (count > 0) {
		bits++;
		count >>= 1;
	}
	return bits;
}

// The event's fields as message 24 carries them, after the id.
void WriteEventFields(kaBitMsg &msg, const entityNetEvent_s *event) {
	// The order and widths here must match ReadEventFields exactly, for the stream carries no
	// field names. The event number and the parameter size each get one byte.
	msg.WriteInt(event->spawnId);
	msg.WriteByte(event->event);
	msg.WriteInt(event->time);
	msg.WriteByte(event->paramsSize);
	if (event->paramsSize) {
		msg.WriteData(event->paramsBuf, event->paramsSize);
	}
}

// The fields of message 24 into the event; false (after the warning) when
// its parameters cannot be the event's.
bool ReadEventFields(const kaBitMsg &msg, entityNetEvent_s *event) {
	event->spawnId = msg.ReadInt();
	event->event = msg.ReadByte();
	event->time = msg.ReadInt();
	event->paramsSize = msg.ReadByte();
	if (event->paramsSize) {
		// The size comes from the other machine, so it is tested before ReadData may fill
		// paramsBuf. The warning can already print the event, since its spawn id and number were
		// read above.
		if (event->paramsSize > MAX_EVENT_PARAM_SIZE) {
			gameLocal.NetworkEventWarning(event, "invalid param size");
			return false;
		}
		msg.ReadByteAlign();
		// A short count means the message ended inside the parameters. The event is then only
		// partly filled, and the caller has to free it instead of queueing it.
		if (msg.ReadData(event->paramsBuf, event->paramsSize) != event->paramsSize) {
			gameLocal.NetworkEventWarning(event, "truncated parameters");
			return false;
		}
	}
	return true;
}

// A client's events may reach its own player but no other client's.
bool SpeaksForAnotherPlayer(int clientNum, int spawnId) {
	// A spawn id holds the entity slot in its low GENTITYNUM_BITS bits and the spawn count above
	// them. The first MAX_CLIENTS slots belong to players, so client 2 may name slot 2 or a slot
	// from MAX_CLIENTS up, but not slot 3.
	const int entityNum = spawnId & ((1 << GENTITYNUM_BITS) - 1);
	return entityNum < MAX_CLIENTS && entityNum != clientNum;
}

// The live entity of the spawn id, or null.
kaEntity *EntityOfSpawnId(int spawnId) {
	kaEntityPtr<kaEntity> ptr;
	ptr.SetSpawnId(spawnId);
	return ptr.GetEntity();
}

// The engine's network system carries the messages; the game keeps the
// declaration numbers and the entity events itself.
class kaGameNetworkLocal : public kaGameNetwork {
public:
	void ServerSendReliableMessage(int clientNum, const kaBitMsg &msg) override {
		// Without a network system the message is dropped and the caller is not told, so game code
		// can send without testing for a connection first.
		if (networkSystem) {
			networkSystem->ServerSendReliableMessage(clientNum, msg);
		}
	}
	void ServerSendReliableMessageExcluding(int clientNum, const kaBitMsg &msg) override {
		if (networkSystem) {
			networkSystem->ServerSendReliableMessageExcluding(clientNum, msg);
		}
	}
	void ClientSendReliableMessage(const kaBitMsg &msg) override {
		if (networkSystem) {
			networkSystem->ClientSendReliableMessage(msg);
		}
	}
	int ServerRemapDecl(int clientNum, int type, int index) override {
		// This leads back into the game, which may in turn send the declaration's name through
		// ServerSendReliableMessage above.
		return gameLocal.ServerRemapDecl(clientNum, declType_t(type), index);
	}
	int ClientRemapDecl(int type, int index) override { return gameLocal.ClientRemapDecl(declType_t(type), index); }
	// the game's own entity events are kept by kaGameLocal::SaveEntityNetworkEvent
	void SaveEntityNetworkEvent(const kaBitMsg &) override {}
	int ClientGetTimeSinceLastPacket() const override {
		// With no network system the answer is 0, which reads as a packet that has just arrived
		// and not as a lost connection.
		return networkSystem ? networkSystem->ClientGetTimeSinceLastPacket() : 0;
	}
	int ServerGetClientTimeSinceLastPacket(int clientNum) const override {
		return networkSystem ? networkSystem->ServerGetClientTimeSinceLastPacket(clientNum) : 0;
	}
};

kaGameNetworkLocal gameNetworkLocal;

}  // namespace

// The functions below send through this pointer without testing it, so it must stay non-null.
kaGameNetwork *gameNetwork = &gameNetworkLocal;

// ---------------------------------------------------------------- start and end

void kaGameLocal::InitAsyncNetwork() {
	for (int i = 0; i < MAX_CLIENTS; i++) {
		for (int type = 0; type < DECL_MAX_TYPES; type++) {
			// An empty list marks a client whose table has not been built yet. ClientRemapDecl
			// raises an error on it until InitClientDeclRemap has run.
			clientDeclRemap[i][type].Clear();
		}
	}
	// The pointers are forgotten here, not freed. Whatever they referred to must already have gone
	// back to the allocators, as ShutdownAsyncNetwork sees to.
	memset(clientEntityStates, 0, sizeof(clientEntityStates));
	memset(clientPVS, 0, sizeof(clientPVS));
	memset(clientSnapshots, 0, sizeof(clientSnapshots));
	eventQueue.Init();
	savedEventQueue.Init();

	// the bits of the count of entity definitions, and one more for the sign
	const int numDefs = declManager ? declManager->GetNumDecls(DECL_ENTITYDEF) : 0;
	// With 1000 definitions BitsForCount gives 10 and the result is -11. With no declaration
	// manager the count is 0 and the result is -1.
	entityDefBits = -(BitsForCount(numDefs) + 1);
	localClientNum = 0;
	realClientTime = 0;
	isNewFrame = true;
	clientSmoothing = net_clientSmoothing.GetFloat();
	memset(lagometer, 0, sizeof(lagometer));
}

void kaGameLocal::ShutdownAsyncNetwork() {
	// The allocators give up all their blocks at once, so the snapshot lists need no walk. The
	// arrays are cleared afterwards because their pointers would otherwise refer to released
	// memory.
	entityStateAllocator.Shutdown();
	snapshotAllocator.Shutdown();
	eventQueue.Shutdown();
	savedEventQueue.Shutdown();
	memset(clientEntityStates, 0, sizeof(clientEntityStates));
	memset(clientPVS, 0, sizeof(clientPVS));
	memset(clientSnapshots, 0, sizeof(clientSnapshots));
}

// ClientProcessReliableMessage calls this for every message, so it must stay harmless when
// repeated. It also means that a changed net_clientSmoothing takes effect with the next message.
void kaGameLocal::InitLocalClient(int clientNum) {
	isServer = false;
	isClient = true;
	localClientNum = clientNum;
	clientSmoothing = net_clientSmoothing.GetFloat();
}

// ---------------------------------------------------------------- declaration remapping

void kaGameLocal::InitClientDeclRemap(int clientNum) {
	// Both sides run this: the server when the client begins, the client when it is told to by
	// GAME_RELIABLE_MESSAGE_INIT_DECL_REMAP. The two tables then start out alike.
	for (int type = 0; type < declManager->GetNumDeclTypes(); type++) {
		if (!IsRemappedType(type)) {
			continue;
		}
		const int num = declManager->GetNumDecls(declType_t(type));
		kaList<int> &remap = clientDeclRemap[clientNum][type];
		remap.Clear();
		remap.AssureSize(num, -1);
		// declarations from files come first and have the same index on every
		// machine; from the first one made on demand on, none is known
		for (int i = 0; i < num; i++) {
			const kaDecl *decl = declManager->DeclByIndex(declType_t(type), i, false);
			// The loop stops at the first such entry instead of skipping it. With five
			// declarations of which number 3 is implicit, 0 to 2 map to themselves while 3 and 4
			// stay at -1 until they are announced by name.
			if (!decl || decl->IsImplicit()) {
				break;
			}
			remap[i] = i;
		}
	}
}

void kaGameLocal::ServerSendDeclRemapToClient(int clientNum, declType_t type, int index) {
	// A send to all clients goes through every slot, and the slots without a player are passed
	// over here.
	if (!entities[clientNum]) {
		return;
	}
	kaList<int> &remap = clientDeclRemap[clientNum][type];
	if (index >= remap.Num()) {
		remap.AssureSize(index + 1, -1);
	}
	// Any value but -1 means that the client knows this index already, so each declaration costs
	// one message per client and not one per use.
	if (remap[index] != -1) {
		return;
	}
	const kaDecl *decl = declManager->DeclByIndex(type, index, false);
	if (!decl) {
		Error("server tried to remap bad %s decl index %d", declManager->GetDeclNameFromType(type), index);
	}
	// On the server the table only records what has been announced, so the entry is the index
	// itself. The client stores its own index in the same place.
	remap[index] = index;

	kaBitMsg outMsg;
	byte msgBuf[MAX_GAME_MESSAGE_SIZE];
	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_REMAP_DECL);
	outMsg.WriteByte(type);
	outMsg.WriteInt(index);
	// The name is what the two machines share. The client looks it up to find the index which the
	// declaration has on its side.
	outMsg.WriteString(decl->GetName(), -1, true);
	gameNetwork->ServerSendReliableMessage(clientNum, outMsg);
}

// The index comes back unchanged; the work lies in announcing its name where needed. Call this
// before sending a message that holds the index, or ClientRemapDecl raises an error at the other
// end. A clientNum of -1 means every client.
int kaGameLocal::ServerRemapDecl(int clientNum, declType_t type, int index) {
	// a null declaration goes out as it is
	if (!IsRemappedType(type) || index < 0) {
		return index;
	}
	if (clientNum == -1) {
		for (int i = 0; i < MAX_CLIENTS; i++) {
			ServerSendDeclRemapToClient(i, type, index);
		}
	} else if (clientNum >= 0 && clientNum < MAX_CLIENTS) {
		ServerSendDeclRemapToClient(clientNum, type, index);
	}
	return index;
}

int kaGameLocal::ClientRemapDecl(declType_t type, int index) {
	if (!IsRemappedType(type) || index < 0) {
		return index;
	}
	// If the server's material 812 is number 640 here, the remap message has stored 640 at place
	// 812, and 812 goes in and 640 comes out.
	const kaList<int> &remap = clientDeclRemap[localClientNum][type];
	if (remap.Num() == 0) {
		Error("client received decl index %d before %s decl remap was initialized", index,
			declManager->GetDeclNameFromType(type));
	}
	// An entry of -1 covers two cases: the server has not announced the index, or it did and no
	// declaration of that name was found here.
	if (index >= remap.Num() || remap[index] == -1) {
		Error("client received unmapped %s decl index %d from server", declManager->GetDeclNameFromType(type),
			index);
	}
	return remap[index];
}

// ---------------------------------------------------------------- admission and connection

int kaGameLocal::ServerAllowClient(int numClients, const char *IP, const char *guid, const char *password,
	char reason[1024]) {
	// The result is 0 to admit the client, 1 for a wrong password and 2 for every other refusal.
	// The reason stays empty when the client is admitted.
	reason[0] = '\0';
	// a pure server takes clients once its multiplayer rules have run
	if (serverInfo.GetInt("si_pure") && !mpGame.acceptingClients) {
		kaStr::Copynz(reason, "#str_07139", 1024);
		return 2;
	}
	const int maxPlayers = serverInfo.GetInt("si_maxPlayers");
	// This comes before the comparison below, which would also refuse everyone at a limit of 0 but
	// would give the reason meant for a full server.
	if (!maxPlayers) {
		kaStr::Copynz(reason, "#str_07140", 1024);
		return 2;
	}
	// The count does not include the newcomer: with a limit of 4, a count of 3 lets one more in
	// and a count of 4 does not.
	if (numClients >= maxPlayers) {
		kaStr::Copynz(reason, "#str_07141", 1024);
		return 2;
	}
	if (!cvarSystem->GetCVarBool("si_usepass")) {
		return 0;
	}
	const char *pass = g_password.GetString();
	if (!pass[0]) {
		// no client gets in while the check cannot work
		Warning("si_usepass is set but g_password is empty");
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, "say si_usepass is set but g_password is empty");
		kaStr::Copynz(reason, "#str_07142", 1024);
		return 2;
	}
	if (!strcmp(password, pass)) {
		return 0;
	}
	kaStr::Copynz(reason, "#str_07143", 1024);
	Printf("Rejecting client %s from IP %s: invalid password\n", guid, IP);
	return 1;
}

void kaGameLocal::ServerClientConnect(int clientNum, const char *) {
	if (entities[clientNum]) {
		DPrintf("ServerClientConnect: remove old player entity\n");
		delete entities[clientNum];
	}
	// The slot may have had another client before, whose settings must not pass to the new one.
	userInfo[clientNum].Clear();
	mpGame.ServerClientConnect(clientNum);
	Printf("client %d connected.\n", clientNum);
}

void kaGameLocal::ServerClientBegin(int clientNum) {
	// The table is rebuilt and the client told to do the same before the player spawns. A
	// declaration announced earlier would be lost, because building the table clears it.
	InitClientDeclRemap(clientNum);

	kaBitMsg outMsg;
	byte msgBuf[MAX_GAME_MESSAGE_SIZE];
	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_INIT_DECL_REMAP);
	gameNetwork->ServerSendReliableMessage(clientNum, outMsg);

	SpawnPlayer(clientNum);
	// a remote client enters once the server stores its user info, which it
	// sends when told it entered: only then is its name known
	if (clientNum == localClientNum) {
		mpGame.EnterGame(clientNum);
	}

	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_SPAWN_PLAYER);
	outMsg.WriteByte(clientNum);
	// The id is read after SpawnPlayer, so that it belongs to the new player and not to an earlier
	// holder of the slot. Clients store it as their own id for the player.
	outMsg.WriteInt(spawnIds[clientNum]);
	gameNetwork->ServerSendReliableMessage(-1, outMsg);
}

void kaGameLocal::ServerWriteInitialReliableMessages(int clientNum) {
	kaBitMsg outMsg;
	byte msgBuf[MAX_GAME_MESSAGE_SIZE];
	for (int i = 0; i < MAX_CLIENTS; i++) {
		// The joining client is left out because ServerClientBegin announces its player to
		// everyone, itself included.
		if (!entities[i] || i == clientNum) {
			continue;
		}
		InitMessage(outMsg, msgBuf, sizeof(msgBuf));
		outMsg.WriteByte(GAME_RELIABLE_MESSAGE_SPAWN_PLAYER);
		outMsg.WriteByte(i);
		outMsg.WriteInt(spawnIds[i]);
		gameNetwork->ServerSendReliableMessage(clientNum, outMsg);
	}
	// The saved events are sent in queue order and stay in the queue, so the next client to join
	// receives them as well.
	for (const entityNetEvent_s *event = savedEventQueue.Start(); event; event = event->next) {
		InitMessage(outMsg, msgBuf, sizeof(msgBuf));
		outMsg.WriteByte(GAME_RELIABLE_MESSAGE_EVENT);
		WriteEventFields(outMsg, event);
		gameNetwork->ServerSendReliableMessage(clientNum, outMsg);
	}
	if (gameRenderWorld) {
		InitMessage(outMsg, msgBuf, sizeof(msgBuf));
		outMsg.WriteByte(GAME_RELIABLE_MESSAGE_PORTALSTATES);
		const int numPortals = gameRenderWorld->NumPortals();
		outMsg.WriteInt(numPortals);
		// Portals are numbered from 1, so the last one is numPortals itself. The receiver compares
		// the count with its own map before it reads any state.
		for (int i = 1; i <= numPortals; i++) {
			outMsg.WriteBits(gameRenderWorld->GetPortalState(i), NUM_RENDER_PORTAL_BITS);
		}
		gameNetwork->ServerSendReliableMessage(clientNum, outMsg);
	}
	mpGame.ServerWriteInitialReliableMessages(clientNum);
}

void kaGameLocal::ServerClientDisconnect(int clientNum) {
	kaBitMsg outMsg;
	byte msgBuf[MAX_GAME_MESSAGE_SIZE];
	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_DELETE_ENT);
	// The slot goes in the low bits and the spawn count above: slot 3 with count 5 gives 3 plus 5
	// times 2 to the power GENTITYNUM_BITS. The client finds the entity by this id, so a newer
	// entity in the same slot is not deleted by mistake.
	outMsg.WriteInt(int(unsigned(clientNum) | (unsigned(spawnIds[clientNum]) << GENTITYNUM_BITS)));
	gameNetwork->ServerSendReliableMessage(-1, outMsg);

	// every snapshot, the newest included
	FreeSnapshotsOlderThanSequence(clientNum, 0x7FFFFFFF);
	// These states are held by entity number, apart from the ones chained to the snapshots, and
	// have to be returned to the allocator separately.
	for (int i = 0; i < MAX_GENTITIES; i++) {
		if (clientEntityStates[clientNum][i]) {
			entityStateAllocator.Free(clientEntityStates[clientNum][i]);
			clientEntityStates[clientNum][i] = nullptr;
		}
	}
	memset(clientPVS[clientNum], 0, sizeof(clientPVS[clientNum]));
	delete entities[clientNum];
	mpGame.DisconnectClient(clientNum);
}

void kaGameLocal::FreeSnapshotsOlderThanSequence(int clientNum, int sequence) {
	snapshot_s *last = nullptr;
	snapshot_s *next = nullptr;
	for (snapshot_s *snapshot = clientSnapshots[clientNum]; snapshot; snapshot = next) {
		next = snapshot->next;
		// The given sequence itself is kept: with snapshots 9, 7 and 5 and a sequence of 7, only 5
		// is freed. The variable last follows the newest kept node, so removal works at any place
		// in the list.
		if (snapshot->sequence >= sequence) {
			last = snapshot;
			continue;
		}
		entityState_s *nextState = nullptr;
		// The successor is read before the state is freed, since a freed block may no longer be
		// looked into.
		for (entityState_s *state = snapshot->firstEntityState; state; state = nextState) {
			nextState = state->next;
			entityStateAllocator.Free(state);
		}
		// With no kept node in front, the list's head must move; otherwise the kept node is linked
		// past the one being freed.
		if (last) {
			last->next = next;
		} else {
			clientSnapshots[clientNum] = next;
		}
		snapshotAllocator.Free(snapshot);
	}
}

// ---------------------------------------------------------------- reliable messages

void kaGameLocal::ServerSendChatMessage(int to, const char *name, const char *text) {
	kaBitMsg outMsg;
	byte msgBuf[MAX_GAME_MESSAGE_SIZE];
	InitMessage(outMsg, msgBuf, sizeof(msgBuf));
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_CHAT);
	outMsg.WriteString(name, -1, true);
	outMsg.WriteString(text, -1, false);
	gameNetwork->ServerSendReliableMessage(to, outMsg);
	// The server's own player gets the line directly when the message is for everyone or for that
	// player.
	if (to == -1 || to == localClientNum) {
		mpGame.AddChatLine("%s^0: %s\n", name, text);
	}
}

void kaGameLocal::ServerProcessReliableMessage(int clientNum, const kaBitMsg &msg) {
	const int id = msg.ReadByte();
	switch (id) {
	case GAME_RELIABLE_MESSAGE_CHAT:
	case GAME_RELIABLE_MESSAGE_TCHAT:
		mpGame.ServerProcessChat(clientNum, id == GAME_RELIABLE_MESSAGE_TCHAT, msg);
		break;
	case GAME_RELIABLE_MESSAGE_KILL:
		mpGame.WantKilled(clientNum);
		break;
	case GAME_RELIABLE_MESSAGE_VCHAT: {
		// Both values are read into locals first. Inside the call's argument list C++ leaves the
		// order of the two reads open, and the stream has the index before the team bit.
		const int index = msg.ReadInt();
		const bool team = msg.ReadBits(1) != 0;
		mpGame.ProcessVoiceChat(clientNum, team, index);
		break;
	}
	case GAME_RELIABLE_MESSAGE_CALLVOTE:
		mpGame.ServerCallVote(clientNum, msg);
		break;
	case GAME_RELIABLE_MESSAGE_CASTVOTE:
		mpGame.ServerReadCastVote(clientNum, msg);
		break;
	case GAME_RELIABLE_MESSAGE_DROPWEAPON:
		mpGame.DropWeapon(clientNum);
		break;
	case GAME_RELIABLE_MESSAGE_EVENT: {
		// Every allocated event must end up either back in the queue's store through Free or
		// handed over through Enqueue. After Enqueue this code no longer touches it.
		entityNetEvent_s *event = eventQueue.Alloc();
		if (!ReadEventFields(msg, event)) {
			eventQueue.Free(event);
		} else if (SpeaksForAnotherPlayer(clientNum, event->spawnId)) {
			NetworkEventWarning(event, "client %d cannot send events for another client's player", clientNum);
			eventQueue.Free(event);
		} else {
			eventQueue.Enqueue(event, kaEventQueue::OUTOFORDER_DROP);
		}
		break;
	}
	default:
		// a client cannot stop the server with what it sends
		Warning("Unknown client->server reliable message: %d", id);
		break;
	}
}

void kaGameLocal::ClientProcessReliableMessage(int clientNum, const kaBitMsg &msg) {
	// This must come first, because ClientRemapDecl looks up its table by localClientNum.
	InitLocalClient(clientNum);
	const int id = msg.ReadByte();
	switch (id) {
	case GAME_RELIABLE_MESSAGE_INIT_DECL_REMAP:
		InitClientDeclRemap(clientNum);
		break;
	case GAME_RELIABLE_MESSAGE_REMAP_DECL: {
		const int type = msg.ReadByte();
		const int index = msg.ReadInt();
		char name[1024];
		msg.ReadString(name, sizeof(name));
		if (type >= declManager->GetNumDeclTypes() || index < 0) {
			break;
		}
		const kaDecl *decl = declManager->FindType(declType_t(type), name, false);
		// When the name is not found the entry is left as it was. That causes no error here, but a
		// later message that uses an index still at -1 will raise one.
		if (decl) {
			kaList<int> &remap = clientDeclRemap[clientNum][type];
			if (index >= remap.Num()) {
				remap.AssureSize(index + 1, -1);
			}
			remap[index] = decl->Index();
		}
		break;
	}
	case GAME_RELIABLE_MESSAGE_SPAWN_PLAYER: {
		const int client = msg.ReadByte();
		const int spawnId = msg.ReadInt();
		if (client >= MAX_CLIENTS) {
			Warning("client received a player spawn for client %d", client);
			break;
		}
		// A player already in the slot is kept, and only its spawn id is brought into line with
		// the server's.
		if (!entities[client]) {
			SpawnPlayer(client);
			entities[client]->FreeModelDef();
		}
		// Events and deletions from the server name entities by its ids, so the local id must
		// equal the server's for EntityOfSpawnId to find the player.
		spawnIds[client] = spawnId;
		break;
	}
	case GAME_RELIABLE_MESSAGE_DELETE_ENT: {
		const int spawnId = msg.ReadInt();
		kaEntity *ent = spawnId ? EntityOfSpawnId(spawnId) : nullptr;
		delete ent;
		break;
	}
	case GAME_RELIABLE_MESSAGE_CHAT:
	case GAME_RELIABLE_MESSAGE_TCHAT:
		mpGame.ClientProcessChat(msg);
		break;
	case GAME_RELIABLE_MESSAGE_SOUND_INDEX: {
		const int index = ClientRemapDecl(DECL_SOUND, msg.ReadInt());
		const kaDecl *decl = declManager->DeclByIndex(DECL_SOUND, index, false);
		if (decl) {
			// The sound is given by its name, so SND_COUNT, which lies past the real events, is
			// passed in place of one.
			mpGame.PlayGlobalSound(-1, kaMultiplayerGame::SND_COUNT, decl->GetName());
		}
		break;
	}
	case GAME_RELIABLE_MESSAGE_RESTART: {
		// One bit tells whether new server info follows. It is applied before the restart, so that
		// the map starts again under the new settings.
		if (msg.ReadBits(1)) {
			kaDict info;
			msg.ReadDeltaDict(info, nullptr);
			SetServerInfo(info);
		}
		MapRestart();
		break;
	}
	case GAME_RELIABLE_MESSAGE_SERVERINFO: {
		kaDict info;
		msg.ReadDeltaDict(info, nullptr);
		SetServerInfo(info);
		break;
	}
	case GAME_RELIABLE_MESSAGE_PORTALSTATES: {
		const int numPortals = msg.ReadInt();
		const int localPortals = gameRenderWorld ? gameRenderWorld->NumPortals() : 0;
		// Without a render world the local count is 0, so only a count of 0 gets past this test
		// and the loop below does not touch the null pointer.
		if (numPortals != localPortals) {
			Error("server sent %d portal states for a map of %d portals", numPortals, localPortals);
		}
		for (int i = 1; i <= numPortals; i++) {
			gameRenderWorld->SetPortalState(i, msg.ReadBits(NUM_RENDER_PORTAL_BITS));
		}
		break;
	}
	case GAME_RELIABLE_MESSAGE_PORTAL: {
		const int portal = msg.ReadInt();
		const int blockingBits = msg.ReadBits(NUM_RENDER_PORTAL_BITS);
		// A single bad portal number costs only this message, unlike a wrong count above, which
		// raises an error.
		if (!gameRenderWorld || portal < 1 || portal > gameRenderWorld->NumPortals()) {
			Warning("server sent the state of portal %d, which the map has not", portal);
			break;
		}
		gameRenderWorld->SetPortalState(portal, blockingBits);
		break;
	}
	case GAME_RELIABLE_MESSAGE_SOUND_EVENT: {
		const int event = msg.ReadByte();
		if (event < kaMultiplayerGame::SND_COUNT) {
			mpGame.PlayGlobalSound(-1, kaMultiplayerGame::snd_evt_t(event));
		} else {
			Warning("server sent the unknown sound event %d", event);
		}
		break;
	}
	case GAME_RELIABLE_MESSAGE_DB: {
		const int event = msg.ReadByte();
		const int parm1 = msg.ReadByte();
		const int parm2 = msg.ReadByte();
		mpGame.PrintMessageEvent(-1, event, parm1, parm2);
		break;
	}
	case GAME_RELIABLE_MESSAGE_TOURNEYLINE: {
		const int position = msg.ReadByte();
		// The line position may arrive before the local player exists, and it is then dropped.
		if (kaEntity *own = GetLocalPlayer()) {
			static_cast<kaPlayer *>(own)->linePosition = position;
		}
		break;
	}
	case GAME_RELIABLE_MESSAGE_STARTVOTE:
		mpGame.ClientReadStartVote(msg);
		break;
	case GAME_RELIABLE_MESSAGE_UPDATEVOTE:
		mpGame.ClientReadUpdateVote(msg);
		break;
	case GAME_RELIABLE_MESSAGE_STARTSTATE:
		mpGame.ClientReadStartState(msg);
		break;
	case GAME_RELIABLE_MESSAGE_WARMUPTIME:
		mpGame.ClientReadWarmupTime(msg);
		break;
	case GAME_RELIABLE_MESSAGE_EVENT: {
		// Events from the server may concern any entity, so the test for another client's player
		// is not made here.
		entityNetEvent_s *event = eventQueue.Alloc();
		if (ReadEventFields(msg, event)) {
			eventQueue.Enqueue(event, kaEventQueue::OUTOFORDER_IGNORE);
		} else {
			eventQueue.Free(event);
		}
		break;
	}
	default:
		// messages for the server, or of another protocol: the stream is corrupt
		Error("Unknown server->client reliable message: %d", id);
	}
}

// ---------------------------------------------------------------- entity events

void kaGameLocal::SaveEntityNetworkEvent(const kaEntity *ent, int eventId, const kaBitMsg *msg) {
	entityNetEvent_s *event = savedEventQueue.Alloc();
	event->spawnId = GetSpawnId(ent);
	event->event = eventId;
	// The event keeps the time at which it happened. A client that joins later has usually passed
	// that time, so the event is delivered as soon as its queue is processed.
	event->time = time;
	event->paramsSize = 0;
	if (msg) {
		// Parameters longer than MAX_EVENT_PARAM_SIZE are cut to that length, which keeps the copy
		// within the limit that ReadEventFields accepts.
		event->paramsSize = msg->GetSize() < MAX_EVENT_PARAM_SIZE ? msg->GetSize() : MAX_EVENT_PARAM_SIZE;
		memcpy(event->paramsBuf, msg->GetData(), event->paramsSize);
	}
	savedEventQueue.Enqueue(event, kaEventQueue::OUTOFORDER_IGNORE);
}

void kaGameLocal::NetworkEventWarning(const entityNetEvent_s *event, const char *fmt, ...) const {
	char buf[1024];
	int length = snprintf(buf, sizeof(buf), "event %d for entity %d %d: ", event->event,
		event->spawnId & (MAX_GENTITIES - 1), SpawnCountOf(event->spawnId));
	// snprintf returns the length the full text would have had, which may exceed the buffer.
	// Starting again at 0 gives up the prefix but keeps the write below inside buf.
	if (length < 0 || length >= int(sizeof(buf))) {
		length = 0;
	}
	va_list args;
	va_start(args, fmt);
	vsnprintf(buf + length, sizeof(buf) - length, fmt, args);
	va_end(args);
	DWarning("%s\n", buf);
}

void kaGameLocal::ServerProcessEntityNetworkEventQueue() {
	// Only the front of the queue is looked at, so an event whose time has not come holds back all
	// those behind it.
	while (eventQueue.Start() && eventQueue.Start()->time <= time) {
		entityNetEvent_s *event = eventQueue.Dequeue();
		kaEntity *ent = event->spawnId ? EntityOfSpawnId(event->spawnId) : nullptr;
		if (!ent) {
			NetworkEventWarning(event, "Entity does not exist any longer, or has not been spawned yet.");
		} else {
			kaBitMsg eventMsg;
			eventMsg.Init(static_cast<const byte *>(event->paramsBuf), sizeof(event->paramsBuf));
			// The message is set up over the whole buffer, and its size is then narrowed so that
			// the entity reads only the bytes that belong to this event.
			eventMsg.SetSize(event->paramsSize);
			if (!ent->ServerReceiveEvent(event->event, event->time, eventMsg)) {
				NetworkEventWarning(event, "unknown event");
			}
		}
		// The event is freed whether it was delivered, unknown or without an entity, so each one
		// gets a single attempt.
		eventQueue.Free(event);
	}
}

void kaGameLocal::ClientProcessEntityNetworkEventQueue() {
	while (eventQueue.Start() && eventQueue.Start()->time <= time) {
		entityNetEvent_s *event = eventQueue.Dequeue();
		// An id of 0 names no entity. For others the spawn count must match too, so an entity that
		// has since taken the slot does not receive its predecessor's events.
		kaEntity *ent = event->spawnId ? EntityOfSpawnId(event->spawnId) : nullptr;
		if (!ent) {
			// another entity in the slot now: the event is simply stale
			if (!entities[event->spawnId & (MAX_GENTITIES - 1)]) {
				NetworkEventWarning(event, "Entity does not exist any longer, or has not been spawned yet.");
			}
		} else {
			kaBitMsg eventMsg;
			eventMsg.Init(static_cast<const byte *>(event->paramsBuf), sizeof(event->paramsBuf));
			eventMsg.SetSize(event->paramsSize);
			if (!ent->ClientReceiveEvent(event->event, event->time, eventMsg)) {
				NetworkEventWarning(event, "unknown event");
			}
		}
		eventQueue.Free(event);
	}
}

// ---------------------------------------------------------------- downloads

void kaGameLocal::Tokenize(kaList<kaStr> &out, const char *text) {
	char buf[1024];
	// The splitting writes into the text, so it works on a copy, which holds at most 1023
	// characters.
	kaStr::Copynz(buf, text, sizeof(buf));
	char *token = buf;
	for (;;) {
		char *next = strchr(token, ';');
		if (next) {
			*next = '\0';
		}
		for (char *c = token; *c; c++) {
			// As a signed char, a byte from 0x80 up would be negative and miss the second range.
			// Adding 32 turns A at 65 into a at 97, and 0xC0 into 0xE0.
			const unsigned char u = static_cast<unsigned char>(*c);
			if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDF)) {
				*c = char(u + 32);
			}
		}
		// Empty pieces are kept: a leading semicolon gives an empty first token, and an empty text
		// gives one empty token. DownloadRequest depends on this, since a pak's place in the list
		// carries meaning.
		out.Append(token);
		if (!next) {
			break;
		}
		token = next + 1;
	}
}

bool kaGameLocal::DownloadRequest(const char *IP, const char *, const char *paks, char urls[1024]) {
	// Mode 0 refuses downloads, mode 1 sends every client to one address, and any other value
	// answers pak by pak.
	const int mode = net_serverDownload.GetInteger();
	if (mode == 0) {
		return false;
	}
	if (mode == 1) {
		const char *url = cvarSystem->GetCVarString("si_serverURL");
		if (!url[0]) {
			Warning("si_serverURL not set");
			return false;
		}
		snprintf(urls, 1024, "1;%s", url);
		return true;
	}
	kaStr reply = "2;";
	kaList<kaStr> dlTable;
	kaList<kaStr> pakList;
	Tokenize(dlTable, net_serverDlTable.GetString());
	Tokenize(pakList, paks);
	for (int i = 0; i < pakList.Num(); i++) {
		// The separator is written before the pak is examined, so a pak without an address still
		// has its empty field. For three paks of which the second is unmatched, the reply is 2,
		// the first address, nothing, then the third address.
		if (i > 0) {
			reply += ";";
		}
		if (!pakList[i][0]) {
			if (i == 0) {
				DPrintf("no game pak request\n");
			} else {
				DPrintf("no pak %d\n", i);
			}
			continue;
		}
		int j = 0;
		while (j < dlTable.Num() && kaStr::IcmpPath(pakList[i].c_str(), dlTable[j].c_str()) != 0) {
			j++;
		}
		// The search ran off the end of the table, so the pak is not on offer. The client gets an
		// empty field for it, and the rest of the list is still answered.
		if (j == dlTable.Num()) {
			Printf("download for %s: pak not matched: %s\n", IP, pakList[i].c_str());
			continue;
		}
		// The base address is fetched anew for each pak, because AppendPath changes the string it
		// is called on.
		kaStr url = net_serverDlBaseURL.GetString();
		url.AppendPath(dlTable[j].c_str());
		reply += url;
		DPrintf("download for %s: %s\n", IP, url.c_str());
	}
	kaStr::Copynz(urls, reply.c_str(), 1024);
	// The answer is true even when no pak was matched; the reply then holds only empty fields
	// after its mode.
	return true;
}
