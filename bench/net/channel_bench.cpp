// Messages through the message channel between two ports on loopback, one way,
// each message sent (all its fragments) and taken whole by the receiver:
// payloads of 64, 1291 (the largest single datagram), 4096 and 16000 bytes of
// snapshot-like data (16 payloads of each size sent in turn), and 1291 bytes
// riding behind 4 KB of unacknowledged reliable messages. The yardstick is a
// reliable-UDP library's unreliable (fragmenting) packets of the same bytes
// between two hosts on loopback.
// Reports messages per second.
//
// User commands: 1024 commands of a play session coded each against the one
// before, then read back; the yardstick is the floor of copying the same 14
// wire bytes per command. Reports the time per command.
#include <benchmark/benchmark.h>

#include <enet/enet.h>

#include <cstring>
#include <random>
#include <vector>

#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/async/MsgChannel.h"
#include "kalib/services/CVarSystem.h"

namespace {

void StartServices() {
	static bool started = false;
	if (!started) {
		started = true;
		QuietEngineText();
		kaLib::common = common;
		kaLib::cvarSystem = cvarSystem;
		cvarSystem->Init();
		net_ip.SetString("127.0.0.1");
	}
}

// Mostly small numbers and zeros, as entity deltas are; a variant for each
// frame of a cycle, since no two snapshots of a game are the same.
std::vector<byte> SnapshotBytes(int size, int variant = 0) {
	std::mt19937 rng{uint32_t(size) + uint32_t(variant) * 7919u};
	std::vector<byte> bytes(static_cast<size_t>(size));
	for (byte &b : bytes) {
		const uint32_t r = rng();
		b = (r & 3) == 0 ? byte(r >> 8) : (r & 3) == 1 ? byte((r >> 8) & 7) : 0;
	}
	return bytes;
}

netadr_t LoopbackTo(const kaPort &port) {
	netadr_t adr;
	Sys_StringToNetAdr("127.0.0.1", &adr, false);
	adr.port = (unsigned short)port.GetPort();
	return adr;
}

struct ChannelPair {
	kaPort sendPort, receivePort;
	kaMsgChannel sender, receiver;
	byte receiveBuffer[MAX_MESSAGE_SIZE];

	ChannelPair() {
		sendPort.InitForPort(-1);
		receivePort.InitForPort(-1);
		sender.Init(LoopbackTo(receivePort), 1);
		receiver.Init(LoopbackTo(sendPort), 2);
		sender.SetMaxOutgoingRate(0);
	}

	// Sends one message and waits until the receiver has it whole.
	bool Exchange(int time, const kaBitMsg &payload) {
		if (sender.SendMessage(sendPort, time, payload) < 0) {
			return false;
		}
		while (sender.UnsentFragmentsLeft()) {
			sender.SendNextFragment(sendPort, time);
		}
		for (long spins = 0; spins < 50000000; spins++) {
			netadr_t from;
			int size;
			if (!receivePort.GetPacket(from, receiveBuffer, size, sizeof(receiveBuffer))) {
				continue;
			}
			kaBitMsg msg;
			msg.Init(receiveBuffer, sizeof(receiveBuffer));
			msg.SetSize(size);
			msg.ResetRead();
			msg.ReadShort();
			int sequence;
			if (receiver.Process(from, time, msg, sequence)) {
				return true;
			}
		}
		return false;
	}
};

// The payloads both sides send in turn.
constexpr int kVariants = 16;

std::vector<std::vector<byte>> SnapshotCycle(int size) {
	std::vector<std::vector<byte>> cycle;
	for (int v = 0; v < kVariants; v++) {
		cycle.push_back(SnapshotBytes(size, v));
	}
	return cycle;
}

void OursChannel(benchmark::State &state, int size, int backlog) {
	StartServices();
	ChannelPair pair;
	const std::vector<std::vector<byte>> cycle = SnapshotCycle(size);
	kaBitMsg payloads[kVariants];
	for (int v = 0; v < kVariants; v++) {
		payloads[v].Init(const_cast<byte *>(cycle[size_t(v)].data()), size);
		payloads[v].SetSize(size);
	}
	std::vector<byte> reliable = SnapshotBytes(1000);
	kaBitMsg reliableMsg;
	reliableMsg.Init(reliable.data(), 1000);
	reliableMsg.SetSize(1000);
	for (int queued = 0; queued + 1006 <= backlog; queued += 1006) {
		pair.sender.SendReliableMessage(reliableMsg);
	}
	int time = 0;
	for (auto _ : state) {
		if (!pair.Exchange(time, payloads[time % kVariants])) {
			state.SkipWithError("a message was lost");
			break;
		}
		time++;
	}
	state.SetItemsProcessed(state.iterations());
	state.SetBytesProcessed(state.iterations() * int64_t(size));
}

// --------------------------------------------------------------- yardstick

struct EnetPair {
	ENetHost *server = nullptr;
	ENetHost *client = nullptr;
	ENetPeer *toServer = nullptr;
	bool connected = false;

	EnetPair() {
		static const bool initialized = enet_initialize() == 0;
		if (!initialized) {
			return;
		}
		// a free port: the system picks one for a moment
		kaPort probe;
		probe.InitForPort(-1);
		const int port = probe.GetPort();
		probe.Close();
		ENetAddress address;
		enet_address_set_host(&address, "127.0.0.1");
		address.port = enet_uint16(port);
		server = enet_host_create(&address, 1, 1, 0, 0);
		client = enet_host_create(nullptr, 1, 1, 0, 0);
		if (!server || !client) {
			return;
		}
		toServer = enet_host_connect(client, &address, 1, 0);
		bool serverSaw = false, clientSaw = false;
		ENetEvent event;
		for (int i = 0; i < 2000 && !(serverSaw && clientSaw); i++) {
			if (enet_host_service(server, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) {
				serverSaw = true;
			}
			if (enet_host_service(client, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT) {
				clientSaw = true;
			}
		}
		connected = serverSaw && clientSaw;
	}
	~EnetPair() {
		if (client) {
			enet_host_destroy(client);
		}
		if (server) {
			enet_host_destroy(server);
		}
	}

	bool Exchange(const std::vector<byte> &bytes) {
		ENetPacket *packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
		enet_peer_send(toServer, 0, packet);
		enet_host_flush(client);
		ENetEvent event;
		for (long spins = 0; spins < 5000000; spins++) {
			if (enet_host_service(server, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) {
				enet_packet_destroy(event.packet);
				return true;
			}
			// acknowledgements of the connection go back now and then
			if ((spins & 255) == 255) {
				enet_host_service(client, &event, 0);
			}
		}
		return false;
	}
};

void PeerChannel(benchmark::State &state, int size) {
	StartServices();
	EnetPair pair;
	if (!pair.connected) {
		state.SkipWithError("the yardstick's hosts did not connect");
		return;
	}
	const std::vector<std::vector<byte>> cycle = SnapshotCycle(size);
	size_t next = 0;
	for (auto _ : state) {
		if (!pair.Exchange(cycle[next++ % kVariants])) {
			state.SkipWithError("a packet was lost");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations());
	state.SetBytesProcessed(state.iterations() * int64_t(size));
}

// ------------------------------------------------------------ user commands

constexpr int kCommands = 1024;

const std::vector<usercmd_t> &PlaySession() {
	static const std::vector<usercmd_t> cmds = [] {
		std::mt19937 rng(52);
		std::vector<usercmd_t> out;
		usercmd_t cmd = {};
		for (int i = 0; i < kCommands; i++) {
			cmd.gameTime = 10000 + i * 16;
			if (rng() % 8 == 0) {
				cmd.buttons = uint8_t(rng() & 0x1F);
			}
			if (rng() % 4 == 0) {
				cmd.forwardmove = int8_t(int(rng() % 3) * 127 - 127);
				cmd.rightmove = int8_t(int(rng() % 3) * 127 - 127);
			}
			cmd.mx = int16_t(int(rng() % 41) - 20);
			cmd.my = int16_t(int(rng() % 21) - 10);
			cmd.angles[0] = int16_t(cmd.angles[0] + cmd.my);
			cmd.angles[1] = int16_t(cmd.angles[1] + cmd.mx * 4);
			out.push_back(cmd);
		}
		return out;
	}();
	return cmds;
}

void PerCommand(benchmark::State &state) {
	state.counters["per_command"] = benchmark::Counter(double(kCommands),
		benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void OursUsercmdEncode(benchmark::State &state) {
	const std::vector<usercmd_t> &cmds = PlaySession();
	std::vector<byte> buffer(kCommands * 20);
	kaBitMsg msg;
	msg.Init(buffer.data(), int(buffer.size()));
	for (auto _ : state) {
		msg.ResetWrite();
		for (int i = 0; i < kCommands; i++) {
			kaAsyncNetwork::WriteUserCmdDelta(msg, cmds[size_t(i)], i ? &cmds[size_t(i) - 1] : nullptr);
		}
		benchmark::DoNotOptimize(buffer.data());
	}
	PerCommand(state);
}

void OursUsercmdDecode(benchmark::State &state) {
	const std::vector<usercmd_t> &cmds = PlaySession();
	std::vector<byte> buffer(kCommands * 20);
	kaBitMsg msg;
	msg.Init(buffer.data(), int(buffer.size()));
	msg.ResetWrite();
	for (int i = 0; i < kCommands; i++) {
		kaAsyncNetwork::WriteUserCmdDelta(msg, cmds[size_t(i)], i ? &cmds[size_t(i) - 1] : nullptr);
	}
	std::vector<usercmd_t> out(kCommands);
	for (auto _ : state) {
		msg.ResetRead();
		for (int i = 0; i < kCommands; i++) {
			kaAsyncNetwork::ReadUserCmdDelta(msg, out[size_t(i)], i ? &out[size_t(i) - 1] : nullptr);
		}
		benchmark::DoNotOptimize(out.data());
	}
	PerCommand(state);
}

// The wire fields copied as they are: time, buttons, mouse, moves, angles.
void CopyWireFields(const usercmd_t &cmd, byte *out) {
	memcpy(out, &cmd.gameTime, 4);
	out[4] = cmd.buttons;
	memcpy(out + 5, &cmd.mx, 2);
	memcpy(out + 7, &cmd.my, 2);
	out[9] = byte(cmd.forwardmove);
	out[10] = byte(cmd.rightmove);
	out[11] = byte(cmd.upmove);
	memcpy(out + 12, cmd.angles, 6);
}

void PeerUsercmdEncode(benchmark::State &state) {
	const std::vector<usercmd_t> &cmds = PlaySession();
	std::vector<byte> buffer(kCommands * 18);
	for (auto _ : state) {
		for (int i = 0; i < kCommands; i++) {
			CopyWireFields(cmds[size_t(i)], &buffer[size_t(i) * 18]);
		}
		benchmark::DoNotOptimize(buffer.data());
	}
	PerCommand(state);
}

void PeerUsercmdDecode(benchmark::State &state) {
	const std::vector<usercmd_t> &cmds = PlaySession();
	std::vector<byte> buffer(kCommands * 18);
	for (int i = 0; i < kCommands; i++) {
		CopyWireFields(cmds[size_t(i)], &buffer[size_t(i) * 18]);
	}
	std::vector<usercmd_t> out(kCommands);
	for (auto _ : state) {
		for (int i = 0; i < kCommands; i++) {
			const byte *in = &buffer[size_t(i) * 18];
			usercmd_t &cmd = out[size_t(i)];
			memset(&cmd, 0, sizeof(cmd));
			memcpy(&cmd.gameTime, in, 4);
			cmd.buttons = in[4];
			memcpy(&cmd.mx, in + 5, 2);
			memcpy(&cmd.my, in + 7, 2);
			cmd.forwardmove = int8_t(in[9]);
			cmd.rightmove = int8_t(in[10]);
			cmd.upmove = int8_t(in[11]);
			memcpy(cmd.angles, in + 12, 6);
		}
		benchmark::DoNotOptimize(out.data());
	}
	PerCommand(state);
}

}  // namespace

BENCHMARK_CAPTURE(OursChannel, 64, 64, 0)->Name("ours/channel/64");
BENCHMARK_CAPTURE(PeerChannel, 64, 64)->Name("peer/channel/64");
BENCHMARK_CAPTURE(OursChannel, 1291, 1291, 0)->Name("ours/channel/1291");
BENCHMARK_CAPTURE(PeerChannel, 1291, 1291)->Name("peer/channel/1291");
BENCHMARK_CAPTURE(OursChannel, 4096, 4096, 0)->Name("ours/channel/4096");
BENCHMARK_CAPTURE(PeerChannel, 4096, 4096)->Name("peer/channel/4096");
BENCHMARK_CAPTURE(OursChannel, 16000, 16000, 0)->Name("ours/channel/16000");
BENCHMARK_CAPTURE(PeerChannel, 16000, 16000)->Name("peer/channel/16000");
BENCHMARK_CAPTURE(OursChannel, backlog, 1291, 4096)->Name("ours/channel/1291-behind-4k-reliable");
BENCHMARK(OursUsercmdEncode)->Name("ours/usercmd/encode");
BENCHMARK(PeerUsercmdEncode)->Name("peer/usercmd/encode");
BENCHMARK(OursUsercmdDecode)->Name("ours/usercmd/decode");
BENCHMARK(PeerUsercmdDecode)->Name("peer/usercmd/decode");
