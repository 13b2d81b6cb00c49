// The message channel's receive path on arbitrary datagrams: sequences,
// fragment reassembly, the decompression of the message data and the
// reliable records, then a reply that acknowledges what was taken.
//
// Input: datagrams back to back, each a 16-bit little-endian length and that
// many bytes (the channel id first, as a sender writes it).
#include <cstdint>
#include <cstring>

#include "QuietSys.h"
#include "framework/CommonLocal.h"
#include "framework/async/MsgChannel.h"

namespace {

kaMsgChannel channel;
kaPort closedPort;  // replies go nowhere
byte packetBuffer[MAX_MESSAGE_SIZE];
byte reliableBuffer[MAX_MESSAGE_SIZE];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietSys quiet;
	sys = &quiet;
	kaLib::common = common;

	netadr_t peer;
	memset(&peer, 0, sizeof(peer));
	peer.type = NA_LOOPBACK;
	peer.ip[0] = 127;
	peer.ip[3] = 1;
	peer.port = 27666;
	channel.Init(peer, 1);

	size_t at = 0;
	int time = 0;
	while (at + 2 <= size) {
		size_t length = size_t(data[at]) | (size_t(data[at + 1]) << 8);
		at += 2;
		if (length > size - at) {
			length = size - at;
		}
		if (length > sizeof(packetBuffer)) {
			length = sizeof(packetBuffer);
		}
		memcpy(packetBuffer, data + at, length);
		at += length;
		time += 16;

		kaBitMsg msg;
		msg.Init(packetBuffer, sizeof(packetBuffer));
		msg.SetSize(int(length));
		msg.ResetRead();
		msg.ReadShort();
		int sequence;
		if (!channel.Process(peer, time, msg, sequence)) {
			continue;
		}
		byte payload[64];
		while (msg.ReadData(payload, sizeof(payload)) > 0) {
		}
		kaBitMsg reliable;
		reliable.Init(reliableBuffer, sizeof(reliableBuffer));
		while (channel.GetReliableMessage(reliable)) {
		}
		kaBitMsg reply;
		reply.Init(payload, sizeof(payload));
		reply.ResetWrite();
		reply.WriteByte(0);
		channel.SendMessage(closedPort, time, reply);
	}
	channel.Shutdown();
	return 0;
}
