// Votes, chat routing and voice chat on a server of the sample game's
// deathmatch map with three players (client 0 the host's own): the count
// that passes or fails a vote, the calls and ballots the server refuses and
// what it answers, what a passed vote does, what a client mirrors of a vote
// from the server's messages, to whom a spectator's line goes, and the voice
// chats of the player definition.
#include <string>
#include <vector>

#include "kalib/BitMsg.h"
#include "kalib/CmdArgs.h"
#include "vesk/mp/MultiplayerGame.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/game/SampleMapFixture.h"
#include "vesk/player/Player.h"

namespace {

// The reliable messages the game hands to the network.
struct SentMessages : kaGameNetworkNull {
	struct Sent {
		// The recipient as the game gave it, so a broadcast keeps its -1; Keep passes -2 for the
		// client's own sends, which carry no recipient.
		int to;  // -1 every client; -2 from a client to its server
		std::string bytes;
	};
	std::vector<Sent> sent;
	void ServerSendReliableMessage(int clientNum, const kaBitMsg &msg) override { Keep(clientNum, msg); }
	void ClientSendReliableMessage(const kaBitMsg &msg) override { Keep(-2, msg); }
	// Copies the message with its length, because a payload may hold zero bytes and the sender's
	// buffer can be reused once the call returns.
	void Keep(int to, const kaBitMsg &msg) {
		sent.push_back({to, std::string(reinterpret_cast<const char *>(msg.GetData()), size_t(msg.GetSize()))});
	}
	// The messages of the id, in order.
	std::vector<Sent> Of(int id) const {
		std::vector<Sent> found;
		for (const Sent &s : sent) {
			// The first byte of a message is its id. It is compared as an unsigned byte, so an id
			// above 127 would not turn negative; an empty message has no id and is passed over.
			if (!s.bytes.empty() && byte(s.bytes[0]) == id) {
				found.push_back(s);
			}
		}
		return found;
	}
};

// A message's bytes to read from after its id.
struct Reading {
	// The bytes are copied first and msg is set up over the copy, so a Reading must outlive every
	// use of its msg. The size is set by hand because the bytes are already there rather than
	// written through msg, and the id is consumed here so that the next read gives the first
	// field.
	explicit Reading(const std::string &bytes) : copy(bytes) {
		msg.Init(reinterpret_cast<const byte *>(copy.data()), int(copy.size()));
		msg.SetSize(int(copy.size()));
		msg.ReadByte();
	}
	// Moves msg's read position although it is const: a second call gives the next string of the
	// message, so the order of calls must follow the order of the fields.
	std::string String() const {
		char buffer[4096];
		msg.ReadString(buffer, sizeof(buffer));
		return buffer;
	}
	std::string copy;
	kaBitMsg msg;
};

// A message as a peer sends it: the id, then what the writer adds.
template <class F>
std::string Message(int id, F write) {
	// Static, so a later call with the same writer type overwrites it; the result is therefore
	// copied into a string before the return.
	static byte buffer[8192];
	kaBitMsg msg;
	InitMessage(msg, buffer, sizeof(buffer));
	msg.WriteByte(id);
	write(msg);
	return std::string(reinterpret_cast<const char *>(buffer), size_t(msg.GetSize()));
}

// The commands a passed vote runs, as the test's console records them.
std::string commandsRun;
void Record(const kaCmdArgs &args) {
	// Writes each command as "name arguments;", for example "kick 2;" or, without arguments,
	// "rescanSI;". Appending them keeps their order, so one string comparison checks both what ran
	// and in which sequence.
	commandsRun += std::string(args.Argv(0)) + (args.Argc() > 1 ? " " + std::string(args.Args()) : "") + ";";
}

// A file system that knows the map declarations of a test.
struct FilesWithMaps : TestFileSystem {
	std::vector<kaDict> maps;
	int GetNumMaps() override { return int(maps.size()); }
	// Points into the vector without a range check: the index must be below GetNumMaps, and maps
	// must not grow while a caller holds the pointer.
	const kaDict *GetMapDecl(int index) override { return &maps[size_t(index)]; }
};

// Each test starts on a loaded deathmatch map with clients 0 to 2 in the game and net in place of
// the real network. The tests then drive the game through Call, CastVote and CheckVote, move
// gameLocal.time by hand, and read the outcome from the game's vote fields, its chat lines and the
// messages kept in net.
class MultiplayerVotes : public SampleMap {
protected:
	void SetUp() override {
		SampleMap::SetUp();
		if (skipped) {
			return;
		}
		cvarSystem->SetCVarBool("developer", true);
		// the server info as the server's variables give it
		const struct {
			const char *name, *value;
		} serverInfo[] = {{"si_gameType", "deathmatch"}, {"si_fragLimit", "3"}, {"si_timeLimit", "0"},
			{"si_map", "testdm"}, {"si_spectators", "1"}};
		for (const auto &si : serverInfo) {
			cvarSystem->SetCVarString(si.name, si.value);
		}
		// The dictionary is collected from the variables, so they have to be set first. The
		// refusal tests rest on these values: a vote for frag limit 3 or time limit 0 asks for
		// what already holds.
		game->SetServerInfo(*cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO));
		ASSERT_TRUE(world->InitFromMap("maps/testdm"));
		game->InitFromNewMap("maps/testdm.map", world, nullptr, true, false, 0);
		// The map is loaded in steps; the pump is called until it reports that nothing is left,
		// and the players are spawned after that.
		while (game->InitFromNewMapPump()) {
		}
		for (int i = 0; i < 3; i++) {
			// Set before the spawn, so that the player carries the name P0, P1 or P2 that the chat
			// lines and vote texts are compared with.
			gameLocal.userInfo[i].Set("ui_name", va("P%d", i));
			game->SpawnPlayer(i);
			mp().EnterGame(i);
			players[i] = static_cast<kaPlayer *>(gameLocal.entities[i]);
			ASSERT_NE(players[i], nullptr);
		}
		for (const char *name : {"kick", "rescanSI", "nextMap", "serverNextMap"}) {
			// An existing command of the name is removed first, so that the recorder takes its
			// place and a passed vote neither kicks a player nor changes the map under the test.
			cmdSystem->RemoveCommand(name);
			cmdSystem->AddCommand(name, Record, CMD_FL_SYSTEM, "test");
		}
		commandsRun.clear();
		// The network is replaced last, so the messages of the map load and the spawns are not in
		// net when a test begins.
		before = gameNetwork;
		gameNetwork = &net;
	}
	void TearDown() override {
		if (!skipped) {
			// Put back before the base class tears the map down, because net is a member of this
			// fixture and must not stay behind the global pointer. A skipped SetUp never filled
			// before, hence the condition.
			gameNetwork = before;
			// Several tests turn the process into a client; the role flags and the variables below
			// are global and would reach the next test.
			gameLocal.isServer = gameLocal.isMultiplayer = gameLocal.isClient = false;
			cvarSystem->SetCVarBool("developer", false);
			g_voteFlags.SetInteger(0);
			g_spectatorChat.SetBool(false);
		}
		SampleMap::TearDown();
	}
	static kaMultiplayerGame &mp() { return gameLocal.mpGame; }

	// The client's call of a vote as the server reads it.
	void Call(int clientNum, int kind, const std::string &argument) {
		// The call goes through its wire form, one byte for the kind and then the string, so the
		// server's own reading of the message is tested too. Reading has already taken the id off
		// when ServerCallVote gets it.
		const std::string bytes = Message(GAME_RELIABLE_MESSAGE_CALLVOTE, [&](kaBitMsg &m) {
			m.WriteByte(kind);
			m.WriteString(argument.c_str());
		});
		Reading reading(bytes);
		mp().ServerCallVote(clientNum, reading.msg);
	}
	// The chat lines the server sent the client, as "name: text".
	std::vector<std::string> ChatTo(int clientNum) const {
		std::vector<std::string> lines;
		for (const SentMessages::Sent &s : net.Of(GAME_RELIABLE_MESSAGE_CHAT)) {
			// Lines sent to every client have -1 as recipient and are left out, so an answer meant
			// for one player is told apart from a broadcast.
			if (s.to == clientNum) {
				Reading r(s.bytes);
				// Read in a statement of its own, because the operands of + may be evaluated in
				// either order and name and text could change places.
				const std::string name = r.String();
				lines.push_back(name + ": " + r.String());
			}
		}
		return lines;
	}
	// The vote results the clients were sent: result, yes, no.
	std::vector<std::vector<int>> Updates() const {
		std::vector<std::vector<int>> updates;
		for (const SentMessages::Sent &s : net.Of(GAME_RELIABLE_MESSAGE_UPDATEVOTE)) {
			Reading r(s.bytes);
			const int result = r.msg.ReadByte(), yes = r.msg.ReadByte();
			updates.push_back({result, yes, r.msg.ReadByte()});
		}
		return updates;
	}
	// Clears the execute time along with the vote. A time left over from a passed vote would make
	// the next one look passed before anybody has voted.
	void EndVote() {
		mp().vote = kaMultiplayerGame::VOTE_NONE;
		mp().voteExecuteTime = 0;
	}

	kaPlayer *players[3] = {};
	SentMessages net;
	kaGameNetwork *before = nullptr;
};

using Vote = kaMultiplayerGame;

// The caller counts as a yes. With three voters 1 yes is not above 1.5 and the vote goes on, while
// 2 yes pass it and 2 no fail it. With two voters, one no is already half of them and fails it; a
// single voter passes the vote by calling it.
TEST_F(MultiplayerVotes, AStrictMajorityOfTheVotersPassesAndHalfOfThemAgainstFails) {
	enum { GOES_ON, PASSED, FAILED };
	const struct {
		int voters;  // clients 0 .. voters - 1, client 0 calls
		std::vector<int> ballots;  // of clients 1, 2, ...: 1 yes, 0 no
		int outcome;
	} cases[] = {
		{3, {}, GOES_ON},
		{3, {1}, PASSED},
		{3, {0, 1}, PASSED},
		{3, {0, 0}, FAILED},
		{2, {}, GOES_ON},
		{2, {1}, PASSED},
		{2, {0}, FAILED},
		{1, {}, PASSED},
	};
	const int numClients = gameLocal.numClients;
	for (const auto &c : cases) {
		const std::string name = std::to_string(c.voters) + " voters, " + std::to_string(c.ballots.size()) + " ballots";
		// Votes that passed or go on stay set after a case, so the state is cleared before the
		// next one starts.
		EndVote();
		// Lowers the number of voters without removing players; the real count comes back after
		// the loop.
		gameLocal.numClients = c.voters;
		// Starts the vote directly, past the checks that ServerCallVote makes on a client's
		// request.
		mp().ServerStartVote(0, Vote::VOTE_FRAGLIMIT, "5");
		for (size_t i = 0; i < c.ballots.size(); i++) {
			// Ballot 0 belongs to client 1, since client 0 has voted by calling.
			mp().CastVote(int(i) + 1, c.ballots[i] != 0);
		}
		mp().CheckVote();
		// The order matters: a failed vote is cleared at once, while a passed one stays set with a
		// non-zero execute time until it is carried out. Neither sign means that it is still open.
		const int outcome = mp().vote == Vote::VOTE_NONE ? FAILED : mp().voteExecuteTime ? PASSED : GOES_ON;
		EXPECT_EQ(outcome, c.outcome) << name;
	}
	gameLocal.numClients = numClients;
}

TEST_F(MultiplayerVotes, AVoteFailsAfterTwentySecondsAndIsAbortedWhenTheVotersLeft) {
	const int start = gameLocal.time;
	mp().ServerStartVote(1, Vote::VOTE_FRAGLIMIT, "5");
	// The limit itself still belongs to the vote: at start + VOTE_TIMEOUT it runs, one millisecond
	// later it has failed.
	gameLocal.time = start + Vote::VOTE_TIMEOUT;
	mp().CheckVote();
	EXPECT_EQ(mp().vote, Vote::VOTE_FRAGLIMIT) << "not before its time is up";
	gameLocal.time++;
	mp().CheckVote();
	EXPECT_EQ(mp().vote, Vote::VOTE_NONE);
	EXPECT_EQ(mp().ChatLine(mp().ChatLineCount() - 1), std::string("The vote failed"));

	mp().ServerStartVote(1, Vote::VOTE_FRAGLIMIT, "5");
	// Taken after the start, so that a difference could come only from a line that CheckVote adds.
	const int lines = mp().chatLineIndex;
	const int numClients = gameLocal.numClients;
	gameLocal.numClients = 0;  // everybody left
	mp().CheckVote();
	gameLocal.numClients = numClients;
	EXPECT_EQ(mp().vote, Vote::VOTE_NONE);
	EXPECT_EQ(mp().chatLineIndex, lines) << "the server ended it before it told the clients";
	// The first update is the timeout of the first vote, the second the abort, which still carries
	// the caller's one yes. The size is asserted first because the next line indexes the second
	// entry.
	ASSERT_EQ(Updates().size(), 2u);
	EXPECT_EQ(Updates()[1], (std::vector<int>{Vote::VOTE_ABORTED, 1, 0}));
}

TEST_F(MultiplayerVotes, APassedVoteIsCarriedOutTwoSecondsLaterAfterTheClientsHeardItEnds) {
	const struct {
		int kind;
		// The kick argument "2; quit" must come out as "kick 2;": the number alone reaches the
		// console, not the text behind it.
		const char *argument;
		const char *cvar, *value;  // the variable the vote changes, or null
		const char *commands;
	} cases[] = {
		{Vote::VOTE_TIMELIMIT, "20", "si_timeLimit", "20", "rescanSI;"},
		{Vote::VOTE_FRAGLIMIT, "7", "si_fragLimit", "7", "rescanSI;"},
		{Vote::VOTE_SPECTATORS, "", "si_spectators", "0", "rescanSI;"},
		{Vote::VOTE_KICK, "2; quit", nullptr, nullptr, "kick 2;"},
		{Vote::VOTE_NEXTMAP, "", nullptr, nullptr, "serverNextMap;"},
		{Vote::VOTE_MAP, "game/testbox", "si_map", "game/testbox", "rescanSI;nextMap;"},
	};
	// The spectator vote has no argument and turns the setting over, so it has to stand at 1 for
	// the expected 0.
	cvarSystem->SetCVarBool("si_spectators", true);
	for (const auto &c : cases) {
		FilesWithMaps files;
		files.maps.resize(1);
		files.maps[0].Set("path", "game/testbox");
		files.maps[0].Set("name", "#str_02000");
		kaFileSystem *realFiles = fileSystem;
		// The map vote looks up its argument when it is called, so the test's files are needed
		// just for Call. The real ones return before the assertion, which could otherwise leave
		// the function with the global pointing at a local object.
		fileSystem = &files;
		net.sent.clear();
		commandsRun.clear();
		Call(1, c.kind, c.argument);
		fileSystem = realFiles;
		ASSERT_EQ(mp().vote, c.kind) << c.argument << "\n" << Logged();
		// Caller and client 2 make 2 yes of 3 voters, enough to pass.
		mp().CastVote(2, true);
		mp().CheckVote();
		ASSERT_NE(mp().voteExecuteTime, 0) << c.kind;
		const int passedAt = gameLocal.time;
		// At exactly the delay the vote still waits; the next millisecond carries it out.
		gameLocal.time = passedAt + Vote::VOTE_EXECUTE_DELAY;
		mp().CheckVote();
		EXPECT_EQ(commandsRun, "") << "not before 2 s: " << c.kind;
		gameLocal.time++;
		mp().CheckVote();
		// The vote puts its commands into the buffer, so they reach Record when the buffer is run.
		cmdSystem->ExecuteCommandBuffer();
		EXPECT_EQ(mp().vote, Vote::VOTE_NONE);
		// The ballot of client 2 gives the first update with 2 yes, the pass repeats the count,
		// and the reset sent when the vote is carried out has both counts at zero. The caller's
		// own yes sends no update.
		const std::vector<std::vector<int>> expected = {
			{Vote::VOTE_UPDATE, 2, 0}, {Vote::VOTE_PASSED, 2, 0}, {Vote::VOTE_RESET, 0, 0}};
		EXPECT_EQ(Updates(), expected) << c.kind;
		if (c.cvar) {
			EXPECT_STREQ(cvarSystem->GetCVarString(c.cvar), c.value) << c.kind;
		}
		EXPECT_EQ(commandsRun, c.commands) << c.kind;
		// Sets the clock back, so that each case begins at the same game time.
		gameLocal.time = passedAt;
	}
}

TEST_F(MultiplayerVotes, ARefusedCallIsAnsweredToTheCallerAndStartsNoVote) {
	// Longer than a vote argument may be. The server cuts it to MAX_VOTE_ARGUMENT - 1 characters,
	// and the answer names the cut text.
	const std::string longArgument(3000, 'm');
	const struct {
		int kind;
		std::string argument;
		// Bit n forbids votes of kind n. Kind 255 is tried with 0xFF to show that an unknown kind
		// is reported as unknown, not as disabled.
		int voteFlags;
		// printed is looked for as a part of the log, so it may leave out the start or the end of
		// a line. A null reply stands for the long map name, whose answer is built in the loop.
		const char *reply, *printed;
	} cases[] = {
		{Vote::VOTE_TIMELIMIT, "0", 0, "The time limit already is that", "client 1: already at the voted Time Limit\n"},
		{Vote::VOTE_TIMELIMIT, "61", 0, "The time limit must be from 0 to 60 minutes",
			"client 1: timelimit value out of range for vote: 61\n"},
		{Vote::VOTE_TIMELIMIT, "99999999999999999999", 0, "The time limit must be from 0 to 60 minutes",
			"out of range for vote: 99999999999999999999\n"},
		{Vote::VOTE_FRAGLIMIT, "3", 0, "The frag limit already is that", "client 1: already at the voted Frag Limit\n"},
		{Vote::VOTE_FRAGLIMIT, "0", 0, "The frag limit must be from 1 to 100",
			"client 1: fraglimit value out of range for vote: 0\n"},
		{Vote::VOTE_FRAGLIMIT, "5", 1 << Vote::VOTE_FRAGLIMIT, "Votes of this kind are not allowed on this server",
			"client 1: called a vote of disabled kind 2\n"},
		{Vote::VOTE_GAMETYPE, "DeathMatch", 0, "The server already plays that game type",
			"client 1: already at the voted Game Type\n"},
		{Vote::VOTE_GAMETYPE, "singleplayer", 0, "singleplayer is not a game type",
			"client 1: unknown game type for vote: singleplayer\n"},
		{Vote::VOTE_KICK, "0", 0, "You cannot vote to kick the host", "client 1: called kick for the server host\n"},
		{Vote::VOTE_KICK, "32", 0, "There is no client 32 to kick", "client 1: kick for client 32"},
		{Vote::VOTE_KICK, "-1", 0, "There is no client -1 to kick", "client 1: kick for client -1"},
		{Vote::VOTE_MAP, "testdm", 0, "The server already runs the map testdm",
			"client 1: already running the voted map: testdm\n"},
		{Vote::VOTE_MAP, longArgument, 0, nullptr, "client 1: map not found: mmm"},
		{8, "", 0, "There is no vote of kind 8", "client 1: unknown vote index 8\n"},
		{255, "", 0xFF, "There is no vote of kind 255", "client 1: unknown vote index 255\n"},
	};
	for (const auto &c : cases) {
		g_voteFlags.SetInteger(c.voteFlags);
		net.sent.clear();
		Logged().clear();
		Call(1, c.kind, c.argument);
		EXPECT_EQ(mp().vote, Vote::VOTE_NONE) << c.printed;
		const std::string reply = c.reply ? c.reply : "There is no map " + std::string(Vote::MAX_VOTE_ARGUMENT - 1, 'm');
		// Compares the whole list: the caller gets exactly one answer.
		EXPECT_EQ(ChatTo(1), std::vector<std::string>{"server: " + reply}) << c.printed;
		EXPECT_TRUE(net.Of(GAME_RELIABLE_MESSAGE_STARTVOTE).empty()) << c.printed;
		EXPECT_NE(Logged().find(c.printed), std::string::npos) << c.printed << "\n" << Logged();
	}

	// The last case left 0xFF in the flags, which would refuse the restart vote below.
	g_voteFlags.SetInteger(0);
	Call(1, Vote::VOTE_RESTART, "");
	ASSERT_EQ(mp().vote, Vote::VOTE_RESTART);
	net.sent.clear();
	// The second call is refused for being second, although a next-map vote is otherwise allowed;
	// the running vote stays as it was.
	Call(2, Vote::VOTE_NEXTMAP, "");
	EXPECT_EQ(mp().vote, Vote::VOTE_RESTART);
	EXPECT_EQ(ChatTo(2), std::vector<std::string>{"server: A vote is already running"});
}

TEST_F(MultiplayerVotes, ACalledVoteIsAnnouncedAndOnlyThePlayersOfItsStartVoteOnce) {
	Call(1, Vote::VOTE_KICK, "02");
	ASSERT_EQ(mp().vote, Vote::VOTE_KICK);
	EXPECT_EQ(mp().voteArgument, "2") << "the number as the server writes it";
	EXPECT_EQ(mp().voteText, "Vote: kick client 2, P2");
	EXPECT_EQ(mp().ChatLine(mp().ChatLineCount() - 1), std::string("P1 called a vote"));
	// hasVoted belongs to the local player, here the host, so it stays false until client 0 casts
	// its ballot further down.
	EXPECT_FALSE(mp().hasVoted) << "the host did not call it";
	const auto starts = net.Of(GAME_RELIABLE_MESSAGE_STARTVOTE);
	ASSERT_EQ(starts.size(), 1u);
	Reading start(starts[0].bytes);
	EXPECT_EQ(starts[0].to, -1);
	// The start message holds the caller's number and then the finished text, so a client needs no
	// knowledge of the vote's kind to show it.
	EXPECT_EQ(start.msg.ReadByte(), 1);
	EXPECT_EQ(start.String(), "Vote: kick client 2, P2");
	EXPECT_EQ(mp().clientStates[1].ballot, Vote::PLAYER_VOTE_YES);
	EXPECT_EQ(mp().clientStates[0].ballot, Vote::PLAYER_VOTE_WAIT);

	// a client that came after the start has no ballot; nobody votes twice
	mp().clientStates[2].ballot = Vote::PLAYER_VOTE_NONE;
	net.sent.clear();
	Logged().clear();
	mp().CastVote(2, true);
	mp().CastVote(1, true);
	EXPECT_EQ(ChatTo(2), std::vector<std::string>{"server: You cannot vote (again) in this vote"});
	EXPECT_EQ(ChatTo(1), std::vector<std::string>{"server: You cannot vote (again) in this vote"});
	// The logged numbers are the ballot states: 0 is PLAYER_VOTE_NONE for the late client, 2 is
	// PLAYER_VOTE_YES for the caller.
	EXPECT_NE(Logged().find("client 2: cast vote - vote 0 != PLAYER_VOTE_WAIT\n"), std::string::npos);
	EXPECT_NE(Logged().find("client 1: cast vote - vote 2 != PLAYER_VOTE_WAIT\n"), std::string::npos);
	EXPECT_EQ(mp().yesVotes, 1.0f);
	mp().CastVote(0, false);
	EXPECT_TRUE(mp().hasVoted);
	EXPECT_EQ(mp().noVotes, 1.0f);
	// One update for three attempts: the two refused ballots neither changed the count nor told
	// the clients anything.
	EXPECT_EQ(Updates(), (std::vector<std::vector<int>>{{Vote::VOTE_UPDATE, 1, 1}}));

	EndVote();
	net.sent.clear();
	mp().CastVote(2, true);
	EXPECT_EQ(ChatTo(2), std::vector<std::string>{"server: No vote is running"});
}

TEST_F(MultiplayerVotes, AClientMirrorsTheVoteFromTheServersMessages) {
	// The same process now acts as a client, so the messages are built by hand and fed to the
	// reading side.
	gameLocal.isClient = true;
	gameLocal.isServer = false;
	const auto read = [](int id, const std::string &bytes) {
		Reading r(bytes);
		if (id == GAME_RELIABLE_MESSAGE_STARTVOTE) {
			mp().ClientReadStartVote(r.msg);
		} else {
			mp().ClientReadUpdateVote(r.msg);
		}
	};
	const auto update = [](int result, int yes, int no) {
		return Message(GAME_RELIABLE_MESSAGE_UPDATEVOTE, [&](kaBitMsg &m) {
			m.WriteByte(result);
			m.WriteByte(yes);
			m.WriteByte(no);
		});
	};
	// a caller number that names no client shows as nobody
	read(GAME_RELIABLE_MESSAGE_STARTVOTE, Message(GAME_RELIABLE_MESSAGE_STARTVOTE, [](kaBitMsg &m) {
		// 200 is beyond any client number; the name stays empty and the chat line below begins
		// with the space before "called".
		m.WriteByte(200);
		m.WriteString("Vote: go to the next map");
	}));
	EXPECT_NE(mp().vote, Vote::VOTE_NONE);
	EXPECT_EQ(mp().voteText, "Vote: go to the next map");
	EXPECT_EQ(mp().ChatLine(mp().ChatLineCount() - 1), std::string(" called a vote"));
	read(GAME_RELIABLE_MESSAGE_UPDATEVOTE, update(Vote::VOTE_UPDATE, 2, 1));
	EXPECT_EQ(mp().yesVotes, 2.0f);
	EXPECT_EQ(mp().noVotes, 1.0f);
	Logged().clear();
	// An unknown result is logged and otherwise ignored; the mirrored vote keeps running.
	read(GAME_RELIABLE_MESSAGE_UPDATEVOTE, update(9, 0, 0));
	EXPECT_NE(Logged().find("server sent the unknown vote result 9"), std::string::npos);
	EXPECT_NE(mp().vote, Vote::VOTE_NONE);
	read(GAME_RELIABLE_MESSAGE_UPDATEVOTE, update(Vote::VOTE_FAILED, 1, 2));
	EXPECT_EQ(mp().vote, Vote::VOTE_NONE);
	EXPECT_EQ(mp().ChatLine(mp().ChatLineCount() - 1), std::string("The vote failed"));
	const int lines = mp().chatLineIndex;
	// A pass that arrives after the vote has ended must not add a chat line.
	read(GAME_RELIABLE_MESSAGE_UPDATEVOTE, update(Vote::VOTE_PASSED, 3, 0));
	EXPECT_EQ(mp().chatLineIndex, lines) << "no vote runs: nothing to tell";

	// what the client sends: its call and its ballot
	mp().ClientCallVote(Vote::VOTE_FRAGLIMIT, "5");
	mp().CastVote(gameLocal.localClientNum, true);
	// Counts from the start of the test, so it also shows that reading the server's messages sent
	// nothing back.
	ASSERT_EQ(net.sent.size(), 2u);
	EXPECT_EQ(net.sent[0].to, -2);
	// The id 0x0E, the kind 2, then "5" with its terminating zero. The literal is split because
	// the 5 would otherwise be taken as a further digit of \x02, and the length is given because
	// the string ends in a zero.
	EXPECT_EQ(net.sent[0].bytes, std::string("\x0E\x02" "5\0", 4));
	EXPECT_EQ(net.sent[1].bytes, std::string("\x0F\x01", 2));
}

TEST_F(MultiplayerVotes, ASpectatorsLineGoesToTheSpectatorsDuringTheMatchUnlessTheServerLetsThemTalk) {
	// the host (client 0) and client 2 spectate, client 1 plays
	players[0]->ServerSpectate(true);
	players[1]->ServerSpectate(false);
	players[2]->ServerSpectate(true);
	ASSERT_FALSE(players[1]->spectating);
	ASSERT_TRUE(players[0]->spectating);
	const struct {
		Vote::gameState_t state;
		bool spectatorChat, team;
		// {2} means the line went to the one remote spectator and not to client 1, who plays. The
		// host is no recipient in that list, since it shows the line itself.
		std::vector<int> to;  // the clients sent the line; -1 every client
	} cases[] = {
		{Vote::GAMEON, false, false, {2}},
		{Vote::SUDDENDEATH, false, false, {2}},
		{Vote::GAMEON, true, false, {-1}},
		{Vote::WARMUP, false, false, {-1}},
		{Vote::WARMUP, true, true, {2}},
	};
	for (const auto &c : cases) {
		mp().gameState = c.state;
		g_spectatorChat.SetBool(c.spectatorChat);
		net.sent.clear();
		const int lines = mp().chatLineIndex;
		// The third argument is the bare name; the server adds the "(spectating)" mark, which both
		// the message and the host's line must show.
		mp().ProcessChatMessage(2, c.team, "P2", "hello", nullptr);
		std::vector<int> to;
		for (const SentMessages::Sent &s : net.Of(GAME_RELIABLE_MESSAGE_CHAT)) {
			to.push_back(s.to);
			Reading r(s.bytes);
			EXPECT_EQ(r.String(), "(spectating) P2");
		}
		EXPECT_EQ(to, c.to) << c.state << " " << c.spectatorChat << " " << c.team;
		EXPECT_EQ(mp().chatLineIndex, lines + 1) << "the spectating host sees it in every case";
		// The host's line differs from the message: it has ^0 behind the name and a newline at the
		// end.
		EXPECT_EQ(mp().ChatLine(mp().ChatLineCount() - 1), std::string("(spectating) P2^0: hello\n"));
	}
}

TEST_F(MultiplayerVotes, AVoiceChatIsPickedByItsPlaceAmongThePlayersVoiceKeysOncePerSecond) {
	gameLocal.isClient = true;
	gameLocal.isServer = false;
	const struct {
		const char *line;
		const char *printed;
		// The place among the player's voice keys, counted from 0: VOC_AFFIRMATIVE is 0 and
		// voc_help is 1. The two refused lines at the start do not use up the second, so voc_help
		// is still sent after them.
		int index;  // the index sent, or -1 for nothing
	} cases[] = {
		{"clientVoiceChat", "clientVoiceChat: bad args\n", -1},
		{"clientVoiceChat player/voc_none", "Voice command not found: player/voc_none\n", -1},
		{"clientVoiceChat player/voc_help", "", 1},
		{"clientVoiceChat player/VOC_AFFIRMATIVE", "", -1},  // within the second
	};
	for (const auto &c : cases) {
		net.sent.clear();
		EXPECT_EQ(Run(c.line), c.printed) << c.line;
		if (c.index < 0) {
			EXPECT_TRUE(net.sent.empty()) << c.line;
			continue;
		}
		ASSERT_EQ(net.sent.size(), 1u) << c.line;
		Reading r(net.sent[0].bytes);
		EXPECT_EQ(byte(net.sent[0].bytes[0]), GAME_RELIABLE_MESSAGE_VCHAT);
		// The message is the index as an int and one bit for team chat.
		EXPECT_EQ(r.msg.ReadInt(), c.index);
		EXPECT_EQ(r.msg.ReadBits(1), 0);
	}
	// The limit runs on realClientTime, not on the game time that the votes use, so this is the
	// clock to advance.
	gameLocal.realClientTime += Vote::VOICE_CHAT_DELAY;
	net.sent.clear();
	Run("clientVoiceChatTeam player/VOC_AFFIRMATIVE");
	ASSERT_EQ(net.sent.size(), 1u) << "a second later";
	Reading r(net.sent[0].bytes);
	EXPECT_EQ(r.msg.ReadInt(), 0);
	EXPECT_EQ(r.msg.ReadBits(1), 1);

	// the server plays it, with the line that goes with the sound
	gameLocal.isClient = false;
	gameLocal.isServer = true;
	players[1]->ServerSpectate(false);
	mp().ProcessVoiceChat(1, false, 1);
	EXPECT_EQ(mp().ChatLine(mp().ChatLineCount() - 1), std::string("P1^0: I need help\n"));
	// The player has the voices 0 and 1, so 2 is the first index past the end and -5 lies below
	// the start. Both are logged and give no line.
	for (const int index : {2, -5}) {
		Logged().clear();
		const int lines = mp().chatLineIndex;
		mp().ProcessVoiceChat(1, false, index);
		EXPECT_NE(Logged().find("ProcessVoiceChat: unknown chat index " + std::to_string(index)), std::string::npos);
		EXPECT_EQ(mp().chatLineIndex, lines);
	}
	players[1]->ServerSpectate(true);
	// Counted after the change to spectator, so that the comparison covers the voice chat alone.
	const int lines = mp().chatLineIndex;
	mp().ProcessVoiceChat(1, false, 0);
	EXPECT_EQ(mp().chatLineIndex, lines) << "a spectator has no voice";
}

TEST_F(MultiplayerVotes, TheServersNewServerInfoGoesToEveryClient) {
	// A copy, so that changing it leaves the game's own server info alone until SetServerInfo
	// takes it over.
	kaDict info = gameLocal.serverInfo;
	info.Set("si_fragLimit", "7");
	game->SetServerInfo(info);
	const auto sent = net.Of(GAME_RELIABLE_MESSAGE_SERVERINFO);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].to, -1);
	Reading r(sent[0].bytes);
	kaDict received;
	// Without a base the dictionary is read in full, which is why si_map arrives although only the
	// frag limit changed.
	r.msg.ReadDeltaDict(received, nullptr);
	EXPECT_STREQ(received.GetString("si_fragLimit"), "7");
	EXPECT_STREQ(received.GetString("si_map"), "testdm");

	gameLocal.isClient = true;
	gameLocal.isServer = false;
	net.sent.clear();
	game->SetServerInfo(info);
	EXPECT_TRUE(net.sent.empty()) << "a client's server info is the server's";
}

TEST_F(MultiplayerVotes, AGameTypeVoteRestartsTheMapInTheGameTypeTheMapIsMadeFor) {
	const struct {
		const char *map, *gameType;
	} cases[] = {
		{"testdm", "deathmatch"},     // declared for deathmatch only
		{"undeclared", "Team DM"},    // no declaration: the voted one
	};
	for (const auto &c : cases) {
		// The second case needs a map name without a declaration. Both variables are set before
		// the server info is gathered from them, and the game type goes back to deathmatch so that
		// the vote for Team DM asks for a change.
		cvarSystem->SetCVarString("si_map", c.map);
		cvarSystem->SetCVarString("si_gameType", "deathmatch");
		game->SetServerInfo(*cvarSystem->MoveCVarsToDict(CVAR_SERVERINFO));
		// Put into the running match, so that the WARMUP expected at the end can come only from
		// the restart.
		mp().gameState = Vote::GAMEON;
		Call(1, Vote::VOTE_GAMETYPE, "team dm");
		ASSERT_EQ(mp().vote, Vote::VOTE_GAMETYPE);
		// The call was made as "team dm"; the name is matched without regard to case and stored in
		// the game's spelling.
		EXPECT_EQ(mp().voteArgument, "Team DM") << "the game type's own name";
		EXPECT_EQ(mp().voteText, "Vote: change the game type to Team DM");
		mp().CastVote(2, true);
		mp().CheckVote();
		// One millisecond past the delay, the first moment at which the vote is carried out.
		gameLocal.time += Vote::VOTE_EXECUTE_DELAY + 1;
		net.sent.clear();
		mp().CheckVote();
		// On testdm the voted Team DM gives way to deathmatch, the one type the map is declared
		// for; the undeclared map takes the vote as it is.
		EXPECT_STREQ(cvarSystem->GetCVarString("si_gameType"), c.gameType) << c.map;
		const auto restarts = net.Of(GAME_RELIABLE_MESSAGE_RESTART);
		ASSERT_EQ(restarts.size(), 1u) << c.map;
		Reading r(restarts[0].bytes);
		EXPECT_EQ(r.msg.ReadBits(1), 1) << "the server info follows";
		EXPECT_EQ(mp().GetGameState(), Vote::WARMUP) << "the restarted match warms up";
		EXPECT_EQ(mp().vote, Vote::VOTE_NONE);
	}
}

TEST_F(MultiplayerVotes, AClientsBallotKeyCastsOneBallotHoweverOftenItsFrameIsPredicted) {
	gameLocal.isClient = true;
	gameLocal.isServer = false;
	gameLocal.localClientNum = 1;
	// Runs one predicted frame of the client. The impulse is 28 in all of them, so what marks a
	// key press is the change of flags from one frame to the next, not the impulse number.
	const auto predict = [](int client, int frame, int flags) {
		usercmd_t &cmd = gameLocal.usercmds[client];
		cmd.gameFrame = frame;
		cmd.impulse = 28;
		cmd.flags = uint8_t(flags);
		static_cast<kaPlayer *>(gameLocal.entities[client])->ClientPredictionThink();
	};
	// Sets the base: flags 0 on frame 9 make the 1 on frame 10 a change. Going back to 9 and 10
	// repeats that change for a frame already handled, and frame 11 keeps the flags, so neither
	// may send a second ballot.
	predict(1, 9, 0);
	predict(1, 10, 1);  // the key: a new impulse sequence
	predict(1, 9, 0);   // both frames predicted again from a snapshot
	predict(1, 10, 1);
	predict(1, 11, 1);
	predict(2, 11, 0);
	predict(2, 12, 1);  // another player's key is not this client's ballot
	// Client 0 is the local one in the rest of the fixture, so the number is put back.
	gameLocal.localClientNum = 0;
	const auto ballots = net.Of(GAME_RELIABLE_MESSAGE_CASTVOTE);
	ASSERT_EQ(ballots.size(), 1u);
	// The id 0x0F and a 1 for yes, the same bytes that CastVote sends from a client.
	EXPECT_EQ(ballots[0].bytes, std::string("\x0F\x01", 2));
}

}  // namespace
