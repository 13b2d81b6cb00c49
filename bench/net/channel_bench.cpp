// Messages through the message channel between two ports on loopback, one way,
// each message sent (all its fragments) and taken whole by the receiver:
// payloads of 64, 1291 (the largest single datagram), 4096 and 16000 bytes of
// snapshot-like data (16 payloads of each size sent in turn), and 1291 bytes
// riding behind 4 KB of unacknowledged reliable messages. The yardstick is a
// reliable-UDP library's unreliable (fragmenting) packets of the same bytes
// between two hosts on loopback; in the _vs_compressing pairs its hosts code
// every packet with its range coder, as ours codes every message.
// Reports messages per second.
//
// User commands: 1024 commands of a play session coded each against the one
// before, then read back; the yardstick is a plain delta coder of the same
// bits (checked equal to the engine's before it is timed). Reports the time
// per command.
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

	// compress: both hosts code their packets with the library's range coder,
	// as our channel codes its messages
	explicit EnetPair(bool compress = false) {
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
		if (compress && (enet_host_compress_with_range_coder(server) != 0 ||
							enet_host_compress_with_range_coder(client) != 0)) {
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

void PeerChannel(benchmark::State &state, int size, bool compress = false) {
	StartServices();
	EnetPair pair(compress);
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

// The yardstick: a plain delta coder of the same bits, written for the
// benchmark alone: a 64-bit accumulator filled from the low end and emptied a
// byte at a time, no message object, no checks of room (the buffer is made
// big enough). Each command is its fields against the one before: a changed
// flag and the value, the time as the count of low bits that differ in 5 bits
// and those bits; the first command whole.
class PlainBitWriter {
public:
	explicit PlainBitWriter(byte *out) : out(out) {}
	void Put(uint64_t bits, int n) {
		acc |= bits << held;
		held += n;
		while (held >= 8) {
			*out++ = byte(acc);
			acc >>= 8;
			held -= 8;
		}
	}
	void Field(int value, int n) { Put(uint64_t(uint32_t(value) & (~0u >> (32 - n))), n); }
	void Delta(int oldValue, int newValue, int n) {
		if (oldValue == newValue) {
			Put(0, 1);
		} else {
			Put((uint64_t(uint32_t(newValue) & (~0u >> (32 - n))) << 1) | 1, 1 + n);
		}
	}
	void Counter(int oldValue, int newValue) {
		const uint32_t x = uint32_t(oldValue ^ newValue);
		int count = x ? 32 - __builtin_clz(x) : 0;
		count = count > 31 ? 31 : count;
		const uint64_t low = uint64_t(uint32_t(newValue)) & ((uint64_t(1) << count) - 1);
		Put(uint64_t(count) | (low << 5), 5 + count);
	}
	// The bytes written, the last partial one included.
	byte *End() {
		if (held > 0) {
			*out++ = byte(acc);
			acc = 0;
			held = 0;
		}
		return out;
	}

private:
	byte *out;
	uint64_t acc = 0;
	int held = 0;
};

class PlainBitReader {
public:
	explicit PlainBitReader(const byte *in) : in(in) {}
	uint32_t Take(int n) {
		while (held < n) {
			acc |= uint64_t(*in++) << held;
			held += 8;
		}
		const uint32_t v = uint32_t(acc & ((uint64_t(1) << n) - 1));
		acc >>= n;
		held -= n;
		return v;
	}
	int Signed(int n) { return int(Take(n) << (32 - n)) >> (32 - n); }
	int Delta(int oldValue, int n, bool isSigned) {
		return Take(1) ? (isSigned ? Signed(n) : int(Take(n))) : oldValue;
	}
	int Counter(int oldValue) {
		const int count = int(Take(5));
		const uint32_t mask = count ? (~0u >> (32 - count)) : 0;
		return int((uint32_t(oldValue) & ~mask) | (count ? Take(count) : 0));
	}

private:
	const byte *in;
	uint64_t acc = 0;
	int held = 0;
};

void PlainWrite(PlainBitWriter &w, const usercmd_t &cmd, const usercmd_t *base) {
	if (base) {
		w.Counter(base->gameTime, cmd.gameTime);
		w.Delta(base->buttons, cmd.buttons, 8);
		w.Delta(base->mx, cmd.mx, 16);
		w.Delta(base->my, cmd.my, 16);
		w.Delta(base->forwardmove, cmd.forwardmove, 8);
		w.Delta(base->rightmove, cmd.rightmove, 8);
		w.Delta(base->upmove, cmd.upmove, 8);
		for (int a = 0; a < 3; a++) {
			w.Delta(base->angles[a], cmd.angles[a], 16);
		}
	} else {
		w.Field(cmd.gameTime, 32);
		w.Field(cmd.buttons, 8);
		w.Field(cmd.mx, 16);
		w.Field(cmd.my, 16);
		w.Field(cmd.forwardmove, 8);
		w.Field(cmd.rightmove, 8);
		w.Field(cmd.upmove, 8);
		for (int a = 0; a < 3; a++) {
			w.Field(cmd.angles[a], 16);
		}
	}
}

void PlainRead(PlainBitReader &r, usercmd_t &cmd, const usercmd_t *base) {
	memset(&cmd, 0, sizeof(cmd));
	if (base) {
		cmd.gameTime = r.Counter(base->gameTime);
		cmd.buttons = uint8_t(r.Delta(base->buttons, 8, false));
		cmd.mx = int16_t(r.Delta(base->mx, 16, true));
		cmd.my = int16_t(r.Delta(base->my, 16, true));
		cmd.forwardmove = int8_t(r.Delta(base->forwardmove, 8, true));
		cmd.rightmove = int8_t(r.Delta(base->rightmove, 8, true));
		cmd.upmove = int8_t(r.Delta(base->upmove, 8, true));
		for (int a = 0; a < 3; a++) {
			cmd.angles[a] = int16_t(r.Delta(base->angles[a], 16, true));
		}
	} else {
		cmd.gameTime = int(r.Take(32));
		cmd.buttons = uint8_t(r.Take(8));
		cmd.mx = int16_t(r.Signed(16));
		cmd.my = int16_t(r.Signed(16));
		cmd.forwardmove = int8_t(r.Signed(8));
		cmd.rightmove = int8_t(r.Signed(8));
		cmd.upmove = int8_t(r.Signed(8));
		for (int a = 0; a < 3; a++) {
			cmd.angles[a] = int16_t(r.Signed(16));
		}
	}
}

// The session as the engine codes it and as the yardstick does; empty when
// the two differ, so that a yardstick of other bits never passes as one.
std::vector<byte> SameBitsOrNothing() {
	const std::vector<usercmd_t> &cmds = PlaySession();
	std::vector<byte> ours(kCommands * 20), plain(kCommands * 20 + 8);
	kaBitMsg msg;
	msg.Init(ours.data(), int(ours.size()));
	PlainBitWriter w(plain.data());
	for (int i = 0; i < kCommands; i++) {
		kaAsyncNetwork::WriteUserCmdDelta(msg, cmds[size_t(i)], i ? &cmds[size_t(i) - 1] : nullptr);
		PlainWrite(w, cmds[size_t(i)], i ? &cmds[size_t(i) - 1] : nullptr);
	}
	plain.resize(size_t(w.End() - plain.data()));
	ours.resize(size_t(msg.GetSize()));
	return ours == plain ? plain : std::vector<byte>();
}

void PeerUsercmdEncode(benchmark::State &state) {
	const std::vector<usercmd_t> &cmds = PlaySession();
	if (SameBitsOrNothing().empty()) {
		state.SkipWithError("the yardstick's bits differ from the engine's");
		return;
	}
	std::vector<byte> buffer(kCommands * 20 + 8);
	for (auto _ : state) {
		PlainBitWriter w(buffer.data());
		for (int i = 0; i < kCommands; i++) {
			PlainWrite(w, cmds[size_t(i)], i ? &cmds[size_t(i) - 1] : nullptr);
		}
		benchmark::DoNotOptimize(w.End());
	}
	PerCommand(state);
}

void PeerUsercmdDecode(benchmark::State &state) {
	std::vector<byte> buffer = SameBitsOrNothing();
	if (buffer.empty()) {
		state.SkipWithError("the yardstick's bits differ from the engine's");
		return;
	}
	buffer.resize(buffer.size() + 8);  // the reader may look a word ahead
	std::vector<usercmd_t> out(kCommands);
	for (auto _ : state) {
		PlainBitReader r(buffer.data());
		for (int i = 0; i < kCommands; i++) {
			PlainRead(r, out[size_t(i)], i ? &out[size_t(i) - 1] : nullptr);
		}
		benchmark::DoNotOptimize(out.data());
	}
	if (memcmp(out.data(), PlaySession().data(), sizeof(usercmd_t) * kCommands) != 0) {
		state.SkipWithError("the yardstick read other commands back");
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
BENCHMARK_CAPTURE(OursChannel, 1291, 1291, 0)->Name("ours/channel/1291_vs_compressing");
BENCHMARK_CAPTURE(PeerChannel, 1291, 1291, true)->Name("peer/channel/1291_vs_compressing");
BENCHMARK_CAPTURE(OursChannel, 4096, 4096, 0)->Name("ours/channel/4096_vs_compressing");
BENCHMARK_CAPTURE(PeerChannel, 4096, 4096, true)->Name("peer/channel/4096_vs_compressing");
BENCHMARK_CAPTURE(OursChannel, 16000, 16000, 0)->Name("ours/channel/16000_vs_compressing");
BENCHMARK_CAPTURE(PeerChannel, 16000, 16000, true)->Name("peer/channel/16000_vs_compressing");
BENCHMARK_CAPTURE(OursChannel, backlog, 1291, 4096)->Name("ours/channel/1291-behind-4k-reliable");
BENCHMARK(OursUsercmdEncode)->Name("ours/usercmd/encode");
BENCHMARK(PeerUsercmdEncode)->Name("peer/usercmd/encode");
BENCHMARK(OursUsercmdDecode)->Name("ours/usercmd/decode");
BENCHMARK(PeerUsercmdDecode)->Name("peer/usercmd/decode");
