// The game's side of a connection without a map: the admission answers,
// the declaration indexes server and client agree on, the reliable messages
// each side accepts or refuses, the entity event queue and its delivery,
// the download answer, and what a disconnect leaves behind.
#include <string>
#include <vector>

#include "GameFixture.h"
#include "kalib/BitMsg.h"
#include "kalib/services/CVarSystem.h"
#include "support/RecordingNetwork.h"
#include "support/SnapshotBytes.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/net/EventQueue.h"
#include "vesk/net/GameNetwork.h"

namespace {

// Records the events that reach it.
class EventTarget : public kaEntity {
public:
	// Both receivers log "side event time size" in one list, so a test can check with one
	// comparison which side delivered, in what order, and how many parameter bytes arrived.
	KA_GAME_CLASS(EventTarget);
	bool ServerReceiveEvent(int event, int time, const kaBitMsg &msg) override {
		received.push_back("server " + std::to_string(event) + " " + std::to_string(time) + " " +
						   std::to_string(msg.GetSize()));
		// Event 9 is logged and then turned down. The false result makes the server queue print
		// "unknown event", which the delivery test looks for.
		return event != 9;
	}
	bool ClientReceiveEvent(int event, int time, const kaBitMsg &msg) override {
		received.push_back("client " + std::to_string(event) + " " + std::to_string(time) + " " +
						   std::to_string(msg.GetSize()));
		return true;
	}
	std::vector<std::string> received;
};

KA_GAME_CLASS_DEFINE(EventTarget, kaEntity)
KA_GAME_CLASS_END

class GameNetworkTest : public GameTest {
protected:
	// Puts the game on the recording network with an empty entity table and fresh network state.
	// Each test then chooses its side by setting isServer or isClient, or by calling the client or
	// server handlers directly.
	void SetUp() override {
		GameTest::SetUp();
		// four materials from a file; those made on demand come after them
		Add("materials/test.mtr", "a\n{\n}\nb\n{\n}\nc\n{\n}\n");
		StartWithEmptyTable();
		old = gameNetwork;
		// The global pointer now refers to a member of this fixture, so TearDown has to put the
		// old one back before the fixture is destroyed.
		gameNetwork = &network;
		gameLocal.InitAsyncNetwork();
		cvarSystem->SetCVarBool("developer", true);
	}
	void TearDown() override {
		gameLocal.ShutdownAsyncNetwork();
		gameNetwork = old;
		// gameLocal is a global that outlives the test, so the side a test chose must be cleared
		// here or the next test would start as a server or client.
		gameLocal.isServer = gameLocal.isClient = false;
		gameLocal.localClientNum = 0;
		GameTest::TearDown();
	}

	// An entity event message: id 24 and its fields, paramsSize bytes of 7.
	static std::string EventMessage(int spawnId, int event, int time, int paramsSize) {
		return tavro_test::MessageBytes([&](kaBitMsg &m) {
			m.WriteByte(GAME_RELIABLE_MESSAGE_EVENT);
			m.WriteInt(spawnId);
			m.WriteByte(event);
			m.WriteInt(time);
			// The size travels as one byte and is written even for 0 parameters. A message built
			// with paramsSize 0 therefore ends in its size byte, which the joiner test relies on.
			m.WriteByte(paramsSize);
			for (int i = 0; i < paramsSize; i++) {
				m.WriteByte(7);
			}
		});
	}
	// Runs the bytes through the server's handler as if clientNum had sent them. The result is the
	// text of the game error raised, or an empty string when the handler returned normally;
	// warnings don't show here and are checked with Printed.
	std::string ServerReceives(int clientNum, const std::string &bytes) {
		kaBitMsg msg;
		tavro_test::ReadingBytes(bytes, msg);
		return GameError([&] { gameLocal.ServerProcessReliableMessage(clientNum, msg); });
	}
	std::string ClientReceives(const std::string &bytes) {
		kaBitMsg msg;
		tavro_test::ReadingBytes(bytes, msg);
		return GameError([&] { gameLocal.ClientProcessReliableMessage(0, msg); });
	}
	// Searches everything logged so far, so a text printed by an earlier step also matches. Clear
	// logged first when only the later output should count, above all before expecting a text to
	// be absent.
	bool Printed(const std::string &text) { return logged.find(text) != std::string::npos; }

	tavro_test::RecordingNetwork network;
	kaGameNetwork *old = nullptr;
};

TEST_F(GameNetworkTest, FileMaterialsKeepTheirIndexAndMadeOnesAreAnnouncedOncePerClient) {
	// two made on demand after the file's own (the engine's and the test's)
	const int fileMaterials = declManager->GetNumDecls(DECL_MATERIAL);
	ASSERT_GE(fileMaterials, 4);
	// Passing true makes the material when no declaration has that name. The new one is appended,
	// so its index equals the count taken before: with 6 materials present it would be 6.
	const int made = declManager->FindType(DECL_MATERIAL, "made/first", true)->Index();
	declManager->FindType(DECL_MATERIAL, "made/second", true);
	ASSERT_EQ(made, fileMaterials);

	TestEntity *first = SpawnAt<TestEntity>(0);
	// Slot 1 stays empty on purpose, so a broadcast that walks the slots has a gap to skip: the
	// announcements below go to 0 and 2 only.
	TestEntity *second = SpawnAt<TestEntity>(2);
	ASSERT_TRUE(first && second);
	gameLocal.isServer = true;
	gameLocal.InitClientDeclRemap(0);
	const kaList<int> &remap = gameLocal.clientDeclRemap[0][DECL_MATERIAL];
	ASSERT_EQ(remap.Num(), fileMaterials + 2);
	for (int i = 0; i < remap.Num(); i++) {
		// The table holds the index itself where the client is taken to know the material and -1
		// where it still has to be told by name. Both made materials start at -1.
		EXPECT_EQ(remap[i], i < fileMaterials ? i : -1) << i;
	}

	// Client -1 means every client that has an entity. The server's own index comes back
	// unchanged; the announcement is the side effect under test.
	EXPECT_EQ(gameLocal.ServerRemapDecl(-1, DECL_MATERIAL, made), made);
	ASSERT_EQ(network.sent.size(), 2u) << "one per client with an entity";
	EXPECT_EQ(network.sent[0].clientNum, 0);
	EXPECT_EQ(network.sent[1].clientNum, 2);
	const std::string expected = tavro_test::MessageBytes([&](kaBitMsg &m) {
		m.WriteByte(GAME_RELIABLE_MESSAGE_REMAP_DECL);
		m.WriteByte(DECL_MATERIAL);
		m.WriteInt(made);
		m.WriteString("made/first");
	});
	EXPECT_EQ(network.sent[0].bytes, expected);
	// The first call marked the index as known, so the repeat sends nothing. Index 1 lies among
	// the file's materials, which were marked from the start.
	gameLocal.ServerRemapDecl(-1, DECL_MATERIAL, made);
	gameLocal.ServerRemapDecl(0, DECL_MATERIAL, 1);
	EXPECT_EQ(network.sent.size(), 2u) << "sent once; a file's material never";

	// the client: nothing known before message 0, then the server's index
	// maps to its own
	gameLocal.ShutdownAsyncNetwork();
	// Starting the network state over drops the tables filled in the server half. Without it the
	// lookup below would not meet an uninitialized remap.
	gameLocal.InitAsyncNetwork();
	EXPECT_EQ(GameError([] { gameLocal.ClientRemapDecl(DECL_MATERIAL, 2); }),
		"client received decl index 2 before material decl remap was initialized");
	// The message is its id byte alone. It fills the client's table with the materials known
	// before any were made on demand, so 2 maps to 2 while made still raises an error.
	EXPECT_EQ(ClientReceives(std::string(1, char(GAME_RELIABLE_MESSAGE_INIT_DECL_REMAP))), "");
	EXPECT_EQ(gameLocal.ClientRemapDecl(DECL_MATERIAL, 2), 2);
	EXPECT_EQ(GameError([&] { gameLocal.ClientRemapDecl(DECL_MATERIAL, made); }),
		"client received unmapped material decl index " + std::to_string(made) + " from server");
	// the server's made material is this client's second made one
	const std::string remapSecond = tavro_test::MessageBytes([&](kaBitMsg &m) {
		m.WriteByte(GAME_RELIABLE_MESSAGE_REMAP_DECL);
		m.WriteByte(DECL_MATERIAL);
		// The server's number is deliberately far from the local one, so the mapping can only come
		// from the name. "made/second" was created right after "made/first", hence the local index
		// made + 1.
		m.WriteInt(made + 40);
		m.WriteString("made/second");
	});
	EXPECT_EQ(ClientReceives(remapSecond), "");
	EXPECT_EQ(gameLocal.ClientRemapDecl(DECL_MATERIAL, made + 40), made + 1);

	// Indexes that come back as they went in: -1 for a material, and numbers of two other
	// declaration types for which no remap message was sent.
	struct Case {
		declType_t type;
		int index;
		int local;
	} passed[] = {{DECL_MATERIAL, -1, -1}, {DECL_ENTITYDEF, 7, 7}, {DECL_SKIN, 3, 3}};
	for (const Case &c : passed) {
		EXPECT_EQ(gameLocal.ClientRemapDecl(c.type, c.index), c.local) << c.type;
	}
}

TEST_F(GameNetworkTest, AdmissionAnswersWithAReasonKey) {
	struct Case {
		const char *pure, *maxPlayers, *usepass, *password, *given;
		int numClients;
		// In these rows 0 admits and leaves the reason empty, 1 stands for a wrong password and 2
		// for the other refusals.
		int answer;
		const char *reason;
		// Rows that leave this out get true. The two rows with false differ in si_pure: with "1"
		// the client is refused until the rules are ready, with "0" it is admitted anyway.
		bool rulesRan = true;  // the multiplayer rules are ready for clients
	} cases[] = {
		{"1", "8", "0", "", "", 0, 0, ""},
		{"1", "8", "0", "", "", 0, 2, "#str_07139", false},
		{"0", "8", "0", "", "", 0, 0, "", false},
		{"0", "0", "0", "", "", 0, 2, "#str_07140"},
		{"0", "4", "0", "", "", 4, 2, "#str_07141"},
		{"0", "4", "0", "", "", 3, 0, ""},
		{"0", "4", "1", "", "", 0, 2, "#str_07142"},
		{"0", "4", "1", "secret", "Secret", 0, 1, "#str_07143"},
		{"0", "4", "1", "secret", "secret", 0, 0, ""},
	};
	// Each row sets every input again, since the server info and the cvars keep their values from
	// the row before.
	for (const Case &c : cases) {
		gameLocal.mpGame.acceptingClients = c.rulesRan;
		gameLocal.serverInfo.Set("si_pure", c.pure);
		gameLocal.serverInfo.Set("si_maxPlayers", c.maxPlayers);
		cvarSystem->SetCVarString("si_usepass", c.usepass);
		cvarSystem->SetCVarString("g_password", c.password);
		// The old text shows that an admitted client gets an emptied reason, not merely an
		// untouched buffer.
		char reason[1024] = "stale";
		// The limit is reached when numClients equals si_maxPlayers: 4 of 4 is refused, 3 of 4
		// admitted. Passwords are compared with case, so "Secret" fails against "secret".
		EXPECT_EQ(gameLocal.ServerAllowClient(c.numClients, "10.0.0.9", "guid7", c.given, reason), c.answer)
			<< c.reason;
		EXPECT_STREQ(reason, c.reason);
	}
	EXPECT_TRUE(Printed("Rejecting client guid7 from IP 10.0.0.9: invalid password\n"));
	EXPECT_TRUE(Printed("si_usepass is set but g_password is empty"));
}

TEST_F(GameNetworkTest, ALateEventOnTheServerDropsTheQueuedLaterOnes) {
	gameLocal.isServer = true;
	// 600 and 700 queue up in order. 500 is older than both, so both are removed and it stays as
	// the only event, keeping the queue sorted by time.
	for (int time : {600, 700, 500}) {
		EXPECT_EQ(ServerReceives(1, EventMessage(77, 3, time, 0)), "");
	}
	EXPECT_TRUE(Printed("new event with id 3 ( time 500 ) caused removal of event with id 3 ( time 700 )"));
	EXPECT_TRUE(Printed("new event with id 3 ( time 500 ) caused removal of event with id 3 ( time 600 )"));
	ASSERT_EQ(gameLocal.eventQueue.Num(), 1);
	EXPECT_EQ(gameLocal.eventQueue.Start()->time, 500);

	// the parameters hold at most 128 bytes
	EXPECT_EQ(ServerReceives(1, EventMessage(77, 3, 900, 129)), "");
	EXPECT_TRUE(Printed("event 3 for entity 77 0: invalid param size"));
	// 128 is the largest size accepted, 129 the first refused. Time 900 is later than the queued
	// 500, so this event goes behind it and is found at Start()->next.
	EXPECT_EQ(ServerReceives(1, EventMessage(77, 3, 900, 128)), "");
	ASSERT_EQ(gameLocal.eventQueue.Num(), 2);
	EXPECT_EQ(memcmp(gameLocal.eventQueue.Start()->next->paramsBuf, std::string(128, '\7').data(), 128), 0);
	// a message cut short inside the parameters is refused too
	std::string cut = EventMessage(77, 3, 900, 20);
	// The size byte still says 20 while only 15 parameter bytes follow. The queue must stay at 2
	// events, with no half-read one added.
	cut.resize(cut.size() - 5);
	EXPECT_EQ(ServerReceives(1, cut), "");
	EXPECT_EQ(gameLocal.eventQueue.Num(), 2);
}

// A client may speak for its own player (its impulses) and for entities
// beyond the players' slots, never for another client's player.
TEST_F(GameNetworkTest, AClientsEventsForAnotherClientsPlayerAreRefused) {
	gameLocal.isServer = true;
	// A spawn id carries the entity number in its low GENTITYNUM_BITS and the spawn count above
	// them. 0 | spawnCount is thus entity 0 with count 3, printed as "entity 0 3".
	const int spawnCount = 3 << GENTITYNUM_BITS;
	EXPECT_EQ(ServerReceives(1, EventMessage(0 | spawnCount, 2, 100, 1)), "");
	EXPECT_TRUE(Printed("event 2 for entity 0 3: client 1 cannot send events for another client's player"));
	EXPECT_EQ(gameLocal.eventQueue.Num(), 0);
	// Client 1 may address slot 1, its own, and MAX_CLIENTS, the first slot past the players. No
	// entity is spawned here: the check on arrival needs only the number, and whether the entity
	// exists is settled at delivery.
	ServerReceives(1, EventMessage(1 | spawnCount, 2, 100, 1));
	ServerReceives(1, EventMessage(MAX_CLIENTS | spawnCount, 2, 100, 1));
	EXPECT_EQ(gameLocal.eventQueue.Num(), 2);
}

TEST_F(GameNetworkTest, EventsReachLiveEntitiesAtTheirTimeAndStaleOnesWarnAsEachSideDecides) {
	EventTarget *target = Spawn<EventTarget>();
	const int live = gameLocal.GetSpawnId(target);
	// The slot number is kept to build ids that look right but don't match: same slot with an
	// earlier spawn count, and the next slot, where nothing was spawned.
	const int slot = target->entityNumber;
	// an id of the slot's earlier entity, and one of a slot left empty
	const int older = slot | ((SpawnCountOf(live) - 1) << GENTITYNUM_BITS);
	const int empty = (slot + 1) | (5 << GENTITYNUM_BITS);

	gameLocal.isServer = true;
	gameLocal.time = 1000;
	// The times rise from 900 to 1016, so no event pushes out another. At game time 1000 the first
	// three are due and the one for 1016 has to wait.
	for (const std::string &m : {EventMessage(live, 4, 900, 2), EventMessage(live, 9, 950, 0),
			 EventMessage(older, 4, 980, 0), EventMessage(live, 5, 1016, 0)}) {
		ServerReceives(3, m);
	}
	gameLocal.ServerProcessEntityNetworkEventQueue();
	// Event 9 is in the list although it also causes a warning: it reached the entity, which then
	// refused it. The stale id never reached the new entity in the slot.
	EXPECT_EQ(target->received, (std::vector<std::string>{"server 4 900 2", "server 9 950 0"}));
	EXPECT_TRUE(Printed(va("event 9 for entity %d %d: unknown event", slot, SpawnCountOf(live))));
	EXPECT_TRUE(Printed(va("event 4 for entity %d %d: Entity does not exist any longer", slot,
		SpawnCountOf(older))));
	EXPECT_EQ(gameLocal.eventQueue.Num(), 1) << "the event of a later time waits";

	// a client warns only of events for a slot that is empty now
	target->received.clear();
	gameLocal.ShutdownAsyncNetwork();
	gameLocal.InitAsyncNetwork();
	// The server half already logged the stale event's warning, which would make the EXPECT_FALSE
	// below fail.
	logged.clear();
	// The stale id is dropped silently because another entity holds its slot, while the empty slot
	// draws a warning. The last event has exactly the current time, 1000, and is delivered, so due
	// includes equal.
	for (const std::string &m : {EventMessage(older, 4, 900, 0), EventMessage(empty, 4, 900, 0),
			 EventMessage(live, 6, 1000, 1)}) {
		EXPECT_EQ(ClientReceives(m), "");
	}
	gameLocal.ClientProcessEntityNetworkEventQueue();
	EXPECT_EQ(target->received, (std::vector<std::string>{"client 6 1000 1"}));
	EXPECT_FALSE(Printed(va("entity %d %d: Entity does not exist", slot, SpawnCountOf(older))));
	EXPECT_TRUE(Printed(va("entity %d 5: Entity does not exist", slot + 1)));
}

TEST_F(GameNetworkTest, AClientStopsOnMessagesNotForItAndTheServerWarnsOfThem) {
	struct Case {
		int id;
		const char *clientError;
	} cases[] = {
		{GAME_RELIABLE_MESSAGE_KILL, "Unknown server->client reliable message: 9"},
		{GAME_RELIABLE_MESSAGE_MENU, "Unknown server->client reliable message: 22"},
		{25, "Unknown server->client reliable message: 25"},
		{255, "Unknown server->client reliable message: 255"},
	};
	for (const Case &c : cases) {
		// char(255) may be negative where char is signed; the id must still be read as an unsigned
		// byte, so the error says 255 and not -1.
		EXPECT_EQ(ClientReceives(std::string(1, char(c.id))), c.clientError);
	}
	// The server raises no game error for an id it doesn't take from clients, so one client's
	// message can't stop the game for the others.
	EXPECT_EQ(ServerReceives(0, std::string(1, char(GAME_RELIABLE_MESSAGE_DELETE_ENT))), "");
	EXPECT_TRUE(Printed("Unknown client->server reliable message: 3"));

	// numbers outside what the client holds are refused, not used
	const std::string spawn40 = tavro_test::MessageBytes([](kaBitMsg &m) {
		m.WriteByte(GAME_RELIABLE_MESSAGE_SPAWN_PLAYER);
		m.WriteByte(40);
		m.WriteInt(9);
	});
	EXPECT_EQ(ClientReceives(spawn40), "");
	EXPECT_TRUE(Printed("client received a player spawn for client 40"));
	// The slot keeps the -1 of an unused spawn id, so the 9 in the message was not stored.
	EXPECT_EQ(gameLocal.spawnIds[40 & (MAX_GENTITIES - 1)], -1);
	const std::string portal = tavro_test::MessageBytes([](kaBitMsg &m) {
		m.WriteByte(GAME_RELIABLE_MESSAGE_PORTAL);
		m.WriteInt(3);
		m.WriteBits(1, 3);
	});
	EXPECT_EQ(ClientReceives(portal), "");
	EXPECT_TRUE(Printed("server sent the state of portal 3, which the map has not"));
	const std::string remapBadType = tavro_test::MessageBytes([](kaBitMsg &m) {
		m.WriteByte(GAME_RELIABLE_MESSAGE_REMAP_DECL);
		m.WriteByte(200);
		m.WriteInt(1);
		m.WriteString("a");
	});
	// 200 is no declaration type. The handler has to return without raising an error.
	EXPECT_EQ(ClientReceives(remapBadType), "");
}

TEST_F(GameNetworkTest, DownloadRequestsAnswerInTheOrderOfTheRequest) {
	cvarSystem->SetCVarString("net_serverDlBaseURL", "http://dl.example");
	cvarSystem->SetCVarString("net_serverDlTable", "a.pk4;b.pk4");
	// Mode 0 gives no answer, mode 1 answers with si_serverURL if it is set, and mode 2 looks up
	// each requested pak in net_serverDlTable and puts the base URL before a match.
	struct Case {
		int mode;
		const char *serverURL;
		const char *paks;
		bool answer;
		const char *urls;
	} cases[] = {
		{0, "", "a.pk4", false, ""},
		{1, "", "a.pk4", false, ""},
		{1, "http://mirror", "a.pk4", true, "1;http://mirror"},
		{2, "", ";B.pk4", true, "2;;http://dl.example/b.pk4"},
		{2, "", "x.pk4;a.pk4;c.pk4", true, "2;;http://dl.example/a.pk4;"},
	};
	for (const Case &c : cases) {
		cvarSystem->SetCVarInteger("net_serverDownload", c.mode);
		cvarSystem->SetCVarString("si_serverURL", c.serverURL);
		char urls[1024] = "";
		// The first name in the list is the game pak's place, and an unmatched name leaves its
		// place empty. "x.pk4;a.pk4;c.pk4" becomes "2;", nothing for x, the URL for a, then
		// nothing after the last semicolon, so the client can pair answers with requests by
		// position.
		EXPECT_EQ(gameLocal.DownloadRequest("10.1.1.1", "g", c.paks, urls), c.answer) << c.paks;
		if (c.answer) {
			EXPECT_STREQ(urls, c.urls);
		}
	}
	EXPECT_TRUE(Printed("si_serverURL not set"));
	EXPECT_TRUE(Printed("download for 10.1.1.1: pak not matched: c.pk4\n"));
	EXPECT_TRUE(Printed("no game pak request\n"));
}

TEST_F(GameNetworkTest, ADisconnectFreesEverySnapshotAndStateAndAJoinerGetsTheSavedEvents) {
	EventTarget *target = Spawn<EventTarget>();
	gameLocal.isServer = true;
	gameLocal.time = 300;
	byte parms[2] = {5, 6};
	kaBitMsg msg;
	msg.Init(parms, sizeof(parms));
	// The buffer was filled directly and not through write calls, so the message has to be told
	// that both bytes are content.
	msg.SetSize(2);
	gameLocal.SaveEntityNetworkEvent(target, 4, &msg);
	gameLocal.ServerWriteInitialReliableMessages(3);
	// no render world: no portal states; then the match's start state and
	// the server info (no countdown runs)
	ASSERT_EQ(network.sent.size(), 3u);
	for (const auto &sent : network.sent) {
		EXPECT_EQ(sent.clientNum, 3);
	}
	EXPECT_EQ(uint8_t(network.sent[1].bytes[0]), GAME_RELIABLE_MESSAGE_STARTSTATE);
	EXPECT_EQ(uint8_t(network.sent[2].bytes[0]), GAME_RELIABLE_MESSAGE_SERVERINFO);
	const std::string event = EventMessage(gameLocal.GetSpawnId(target), 4, 300, 0);
	// EventMessage with 0 parameters differs from the sent header only in its last byte, the size.
	// That byte is left out here, and the two saved parameter bytes are compared after it.
	EXPECT_EQ(network.sent[0].bytes.substr(0, event.size() - 1), event.substr(0, event.size() - 1));
	EXPECT_EQ(network.sent[0].bytes.substr(event.size()), std::string("\5\6", 2));

	// snapshots pending for client 3, one applied state
	for (int sequence : {4, 5, 6}) {
		snapshot_s *snapshot = gameLocal.snapshotAllocator.Alloc();
		snapshot->sequence = sequence;
		snapshot->firstEntityState = gameLocal.entityStateAllocator.Alloc();
		snapshot->firstEntityState->entityNumber = 40;
		snapshot->firstEntityState->next = nullptr;
		snapshot->next = gameLocal.clientSnapshots[3];
		gameLocal.clientSnapshots[3] = snapshot;
	}
	// Applying 5 frees snapshot 4, keeps the state of 5 as the client's base for entity 40 and
	// frees the snapshot around it. Only 6 is left, so the count is 1.
	EXPECT_TRUE(gameLocal.ApplySnapshot(3, 5)) << "the older one goes, the newer stays";
	EXPECT_EQ(gameLocal.snapshotAllocator.GetAllocCount(), 1);
	EXPECT_FALSE(gameLocal.ApplySnapshot(3, 5)) << "applied once";
	EXPECT_NE(gameLocal.clientEntityStates[3][40], nullptr);
	// A nonzero value, so that the disconnect's clearing can be seen.
	gameLocal.clientPVS[3][1] = 9;
	network.sent.clear();
	gameLocal.ServerClientDisconnect(3);
	EXPECT_EQ(gameLocal.snapshotAllocator.GetAllocCount(), 0);
	// This covers both places a state can be held: the applied one in clientEntityStates and the
	// one still hanging on snapshot 6.
	EXPECT_EQ(gameLocal.entityStateAllocator.GetAllocCount(), 0);
	EXPECT_EQ(gameLocal.clientEntityStates[3][40], nullptr);
	EXPECT_EQ(gameLocal.clientPVS[3][1], 0);
	ASSERT_EQ(network.sent.size(), 1u);
	// Client -1 addresses all clients: the others must remove the entity of the one who left.
	EXPECT_EQ(network.sent[0].clientNum, -1);
	EXPECT_EQ(uint8_t(network.sent[0].bytes[0]), GAME_RELIABLE_MESSAGE_DELETE_ENT);
}

// What the server changes of the server info and the portals goes to every
// client, which takes it in; a client sends neither back.
TEST_F(GameNetworkTest, TheServerInfoAndPortalStatesGoToEveryClientAndAClientTakesThemIn) {
	kaDict info;
	info.Set("si_gameType", "Tourney");
	info.Set("si_name", "arena");
	gameLocal.isServer = true;
	gameLocal.SetServerInfo(info);
	gameLocal.SetPortalState(3, 1);
	ASSERT_EQ(network.sent.size(), 2u);
	const std::string serverInfo = tavro_test::MessageBytes([&](kaBitMsg &m) {
		m.WriteByte(GAME_RELIABLE_MESSAGE_SERVERINFO);
		// With no base dictionary the delta holds every key, so a client can read it without
		// knowing an earlier server info.
		m.WriteDeltaDict(info, nullptr);
	});
	const std::string portal = tavro_test::MessageBytes([](kaBitMsg &m) {
		m.WriteByte(GAME_RELIABLE_MESSAGE_PORTAL);
		m.WriteInt(3);
		m.WriteBits(1, NUM_RENDER_PORTAL_BITS);
	});
	EXPECT_EQ(network.sent[0].clientNum, -1);
	EXPECT_EQ(network.sent[0].bytes, serverInfo);
	EXPECT_EQ(network.sent[1].clientNum, -1);
	EXPECT_EQ(network.sent[1].bytes, portal);

	gameLocal.isServer = false;
	// The same two calls now run as a client. The count of 2 must not grow, neither from them nor
	// from taking in the server's message below.
	gameLocal.isClient = true;
	gameLocal.SetServerInfo(kaDict());
	gameLocal.SetPortalState(3, 0);
	EXPECT_EQ(network.sent.size(), 2u) << "a client sends nothing";
	EXPECT_EQ(ClientReceives(serverInfo), "");
	EXPECT_STREQ(gameLocal.serverInfo.GetString("si_name"), "arena");
	// The game type follows from the si_gameType text in the message; the test never sets it
	// directly.
	EXPECT_EQ(gameLocal.gameType, GAME_TOURNEY);
	EXPECT_EQ(network.sent.size(), 2u);
}

TEST(GameTokenize, SplitsAtEverySemicolonAndLowersCase) {
	kaList<kaStr> out;
	out.Append("kept");
	// Tokens are appended, so "kept" survives. Four follow: two semicolons in a row give an empty
	// one, and so does the semicolon at the end. Lowering also covers bytes above ASCII, 0xC4
	// becoming 0xE4.
	kaGameLocal::Tokenize(out, "A.PK4;;b\xC4;");
	ASSERT_EQ(out.Num(), 5);
	const char *expected[] = {"kept", "a.pk4", "", "b\xE4", ""};
	for (int i = 0; i < 5; i++) {
		EXPECT_STREQ(out[i].c_str(), expected[i]) << i;
	}
}

}  // namespace
