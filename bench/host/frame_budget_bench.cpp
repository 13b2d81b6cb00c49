// The game frame's budget: a retro_run of the benchmarks' build of the core
// on the sample game, split into the game's think, physics and routing, the
// renderer's front end and a server's snapshot writing, each in
// microseconds a game tic (the counters; host/FrameSplit.h), beside the
// whole frame. Nothing is drawn
// (r_skipBackEnd from the start): the GL back end's cost is the frame
// table's read-back in docs/performance.md, a cost of the GPU. The scenes:
//   ours/frame/box_room: the box room as shipped, the player standing;
//   ours/frame/box_room_64: the box room with 64 entities of every kind the
//         game has: 8 movers (4 turning, 4 bobbing), 8 doors, 8 items, 8
//         monsters hunting the player (in god mode) over a navigation file
//         written for the room, 8 figures playing their idle, 8 crates (rigid bodies),
//         8 ragdolls (articulated figures) and about 8 projectiles in
//         flight, launched from the middle of the room by its level script
//         and replaced as they hit the walls.
//   ours/server/box_room_64: the 64-entity scene hosted as a deathmatch
//         server, the host's player and 7 clients of the benchmark's own
//         over loopback (8 players, the most a server takes), each sent
//         its snapshot every 50 ms; the game's snapshot writing is a part of
//         its own (snapshot_us).
// The lit room with 16 monsters is ours/ai/hunt/16 (vesk/ai). Each issue
// that adds a kind of entity adds it to the 64-entity scene. No yardstick:
// no library runs this game's frame; the budget is the 16.7 ms of a 60 Hz
// frame.
#if __has_include("frontend/Frontend.h")

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BoxRoomHost.h"
#include "BoxRoomNavigation.h"
#include "EngineNetworking.h"
#include "FrameSplit.h"
#include "QuietHost.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/AsyncServer.h"
#include "framework/async/MsgChannel.h"
#include "framework/async/Port.h"
#include "frontend/Frontend.h"
#include "support/ConnectionlessPackets.h"
#include "support/LoopbackPort.h"

namespace {

constexpr int kFrames = 600;  // ten seconds of play at 60 Hz

// The 64-entity scene's placed entities (the projectiles come from the
// level script): classname, how many, and the keys they need.
struct Kind {
	const char *classname;
	int count;
	const char *keys;
};
const Kind kKinds[] = {
	{"func_rotating", 4, "\"model\" \"models/props/crate.ase\"\n\"speed\" \"90\"\n"},
	{"func_bobbing", 4, "\"model\" \"models/props/crate.ase\"\n\"height\" \"16\"\n\"speed\" \"2\"\n"},
	{"func_door", 8, "\"model\" \"models/props/crate.ase\"\n\"angle\" \"90\"\n"},
	{"item_medkit", 8, ""},
	{"monster_test", 8, ""},
	{"func_animate", 8, "\"model\" \"player_test\"\n\"start_anim\" \"idle\"\n"},
	{"moveable_crate", 8, ""},
	{"ragdoll_test", 8, ""},
};
constexpr int kMonsters = 8;

// The scene's own entity definition: a projectile slow enough that about
// eight are in flight from one launch every 0.15 s.
const char *const kDefs =
	"entityDef bench_projectile\n{\n\t\"inherit\"\t\"projectile_test\"\n\t\"velocity\"\t\"200 0 0\"\n}\n";

// The level script: a projectile launched every 0.15 s from the middle of
// the room, above every entity's head, turning 37 degrees from one to the
// next.
const char *const kLevelScript =
	"void bench_shots() {\n"
	"\tentity shot;\n\tvector angles;\n\tvector dir;\n\tvector from = '0 0 100';\n"
	"\twhile (1) {\n"
	"\t\tshot = sys.spawn(\"bench_projectile\");\n"
	"\t\tdir = sys.angToForward(angles);\n"
	"\t\tshot.projectileCreateProjectile($player1, from, dir);\n"
	"\t\tshot.projectileLaunchProjectile(from, dir, '0 0 0');\n"
	"\t\tangles_y = angles_y + 37;\n"
	"\t\tsys.wait(0.15);\n"
	"\t}\n}\n"
	"void main() {\n\tthread bench_shots();\n}\n";

// The cells of an 8 x 8 grid over the floor 56 units apart, without the four
// around the player's start in the middle.
std::vector<std::pair<int, int>> Cells() {
	std::vector<std::pair<int, int>> cells;
	for (int row = 0; row < 8; row++) {
		for (int col = 0; col < 8; col++) {
			if ((row == 3 || row == 4) && (col == 3 || col == 4)) continue;
			cells.emplace_back(-196 + col * 56, -196 + row * 56);
		}
	}
	return cells;
}

// Nothing drawn from the start (the engine's configuration file beside the
// game's folders).
void SkipBackEnd(const std::filesystem::path &base) {
	std::ofstream(base / "skarn.cfg") << "set r_skipBackEnd 1\n";
}

// The sample game's files loose in <dir>/base beside an empty archive, the
// box room with the scene's entities when `scene`; the content path, "" when
// the room's navigation could not be written.
std::string BoxRoom(const std::string &dir, bool scene) {
	const std::filesystem::path base = box_room::CopySampleContent(dir);
	SkipBackEnd(base);
	if (!scene) {
		return box_room::EmptyArchive(base);
	}
	std::ofstream(base / "def/bench_frame.def") << kDefs;
	std::ofstream(base / "maps/testbox.script") << kLevelScript;
	std::ofstream map(base / "maps/testbox.map", std::ios::app);
	const std::vector<std::pair<int, int>> cells = Cells();
	int n = 0;
	for (const Kind &kind : kKinds) {
		for (int i = 0; i < kind.count; i++, n++) {
			map << "// entity bench " << n << "\n{\n\"classname\" \"" << kind.classname << "\"\n\"name\" \"bench" << n
				<< "\"\n\"origin\" \"" << cells[size_t(n)].first << " " << cells[size_t(n)].second << " 1\"\n"
				<< kind.keys << "}\n";
		}
	}
	map.close();
	if (!box_room::WriteNavigation(base.string())) {
		return "";
	}
	return box_room::EmptyArchive(base);
}

void Frames(benchmark::State &state, bool scene) {
	char dir[] = "/tmp/tavro_bench_XXXXXX";
	if (!mkdtemp(dir)) {
		state.SkipWithError("no temporary folder");
		return;
	}
	std::string why;
	const std::string content = BoxRoom(dir, scene);
	std::unique_ptr<tavro_test::Frontend> fe;
	if (content.empty()) {
		why = "cannot write the room's navigation file";
	} else {
		fe = box_room::IntoTheBoxRoom(dir, content, why, frame_split::CorePath());
	}
	if (fe && scene) {
		const size_t from = fe->log.size();
		box_room::Type(*fe, {"god", "listmonsters"});
		// the level script's projectiles are at work a second later
		fe->Run(60);
		if (!box_room::LoggedSince(*fe, from, "..." + std::to_string(kMonsters) + " monsters")) {
			why = "the scene's monsters did not spawn";
			fe.reset();
		}
	}
	frame_split::Counters split;
	if (!fe || !split.Start(*fe, why)) {
		state.SkipWithError(why.c_str());
	} else {
		for (auto _ : state) fe->Run();
		split.Report(state);
		fe->UnloadGame();
	}
	fe.reset();
	std::filesystem::remove_all(dir);
}

// A client of the benchmark's own, joined to the core's server over
// loopback: it acknowledges each snapshot and the reliable messages, and
// otherwise says nothing.
class LoopbackClient {
public:
	LoopbackClient(int port, int id) : clientId(id) {
		Sys_StringToNetAdr("127.0.0.1", &server, false);
		server.port = (unsigned short)port;
		socket.InitForPort(-1);
	}

	// Asks for a challenge (or connects with the one answered) until the
	// server answers the connect; run between the core's frames.
	void Connect(int checksum) {
		if (!challenge) {
			tavro_test::SendChallengeRequest(socket, server, clientId);
		} else {
			// no rate limit in the way
			tavro_test::SendConnectRequest(
				socket, server, {checksum, challenge, clientId, 1000000, "bench", "", ASYNC_PROTOCOL_VERSION});
		}
	}

	// Reads what came; answers the newest message with its snapshot's
	// acknowledgement.
	void Pump(int now) {
		static byte data[MAX_MESSAGE_SIZE];
		netadr_t from;
		int size;
		bool answer = false;
		while (socket.GetPacket(from, data, size, sizeof(data))) {
			kaBitMsg msg;
			msg.Init(data, sizeof(data));
			msg.SetSize(size);
			msg.ResetRead();
			if (msg.ReadShort() == CONNECTIONLESS_MESSAGE_ID) {
				char command[64];
				msg.ReadString(command, sizeof(command));
				if (!strcmp(command, "challengeResponse")) {
					challenge = msg.ReadInt();
				} else if (!strcmp(command, "connectResponse") && !connected) {
					msg.ReadInt();  // the slot
					gameInitId = msg.ReadInt();
					channel.Init(server, clientId);
					connected = answer = true;
				}
				continue;
			}
			int sequence;
			if (!connected || !channel.Process(from, now, msg, sequence)) {
				continue;
			}
			serverSequence = sequence;
			byte reliable[MAX_MESSAGE_SIZE];
			kaBitMsg dropped;
			dropped.Init(reliable, sizeof(reliable));
			while (channel.GetReliableMessage(dropped)) {
			}
			gameInitId = msg.ReadInt();
			if (msg.ReadByte() == SERVER_UNRELIABLE_SNAPSHOT) {
				snapshot = msg.ReadInt();
				snapshots++;
			}
			answer = true;
		}
		if (!answer) {
			return;
		}
		byte buffer[64];
		kaBitMsg msg;
		msg.Init(buffer, sizeof(buffer));
		msg.WriteInt(serverSequence);
		msg.WriteInt(gameInitId);
		msg.WriteInt(snapshot);
		msg.WriteByte(CLIENT_UNRELIABLE_EMPTY);
		channel.SendMessage(socket, now, msg);
	}

	bool Connected() const { return connected; }
	int Snapshots() const { return snapshots; }

private:
	int clientId;
	netadr_t server;
	kaPort socket;
	kaMsgChannel channel;
	int challenge = 0, gameInitId = 0, serverSequence = 0, snapshot = 0, snapshots = 0;
	bool connected = false;
};

constexpr int kRemoteClients = 7;

// The core's server on the 64-entity scene with the clients joined; the
// reason on failure.
bool HostWithClients(tavro_test::Frontend &fe, std::vector<std::unique_ptr<LoopbackClient>> &clients, std::string &why) {
	int port = 0;
	close(tavro_test::BoundOnLoopback(SOCK_DGRAM, port));
	const size_t from = fe.log.size();
	box_room::Type(fe, {"set si_pure 0", "set si_maxPlayers 8", "set net_serverClientTimeout 1000",
		"set net_port " + std::to_string(port), "set si_gameType deathmatch", "set si_map testbox", "spawnServer"});
	for (int i = 0; i < 1200 && !box_room::LoggedSince(fe, from, "Server spawned on port"); i++) fe.Run();
	const auto checksum = reinterpret_cast<int (*)()>(fe.Symbol("tavro_server_data_checksum"));
	if (!checksum || !box_room::LoggedSince(fe, from, "Server spawned on port")) {
		why = checksum ? "the server did not start" : "the core exports no data checksum: load " + frame_split::CorePath();
		return false;
	}
	static kaQuietHost quiet;
	EngineNetworkingHere(&quiet);
	for (int i = 0; i < kRemoteClients; i++) clients.emplace_back(new LoopbackClient(port, 500 + i));
	for (int frame = 0; frame < 1200; frame++) {
		bool all = true;
		for (auto &c : clients) {
			if (!c->Connected() && frame % 10 == 0) c->Connect(checksum());
			c->Pump(frame * 16);
			all = all && c->Snapshots() > 0;
		}
		fe.Run();
		if (all) {
			// the scene's projectiles and the players' arrivals settle
			for (int i = 0; i < 60; i++) {
				fe.Run();
				for (auto &c : clients) c->Pump((frame + i) * 16);
			}
			return true;
		}
	}
	why = "the clients did not get into the game";
	return false;
}

void ServerFrames(benchmark::State &state) {
	char dir[] = "/tmp/tavro_bench_XXXXXX";
	if (!mkdtemp(dir)) {
		state.SkipWithError("no temporary folder");
		return;
	}
	std::string why;
	const std::string content = BoxRoom(dir, true);
	std::unique_ptr<tavro_test::Frontend> fe;
	std::vector<std::unique_ptr<LoopbackClient>> clients;
	if (content.empty()) {
		why = "cannot write the room's navigation file";
	} else {
		fe = box_room::IntoTheBoxRoom(dir, content, why, frame_split::CorePath());
	}
	if (fe && !HostWithClients(*fe, clients, why)) fe.reset();
	frame_split::Counters split;
	if (!fe || !split.Start(*fe, why)) {
		state.SkipWithError(why.c_str());
	} else {
		int before = 0;
		for (auto &c : clients) before += c->Snapshots();
		int now = 100000;
		for (auto _ : state) {
			fe->Run();
			now += 16;
			for (auto &c : clients) c->Pump(now);
		}
		split.Report(state);
		int after = 0;
		for (auto &c : clients) after += c->Snapshots();
		state.counters["snapshots_per_frame"] = double(after - before) / double(state.iterations());
		fe->UnloadGame();
	}
	clients.clear();
	fe.reset();
	std::filesystem::remove_all(dir);
}

// The scene is set up once a run (several seconds), so a run has a fixed
// length.
BENCHMARK_CAPTURE(Frames, box_room, false)->Name("ours/frame/box_room")->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Frames, box_room_64, true)
	->Name("ours/frame/box_room_64")
	->Iterations(kFrames)
	->Unit(benchmark::kMicrosecond);
BENCHMARK(ServerFrames)->Name("ours/server/box_room_64")->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

#endif
