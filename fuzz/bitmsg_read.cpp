// kaBitMsg reads on any bytes as a received packet. The first byte picks the
// mix of reads; the rest is the packet. The second half of the packet also
// serves as the base of delta reads over the first half.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QuietCommon.h"
#include "kalib/BitMsg.h"

namespace {

// A valid field width from a byte: 1..32 or -1..-31.
int Width(int b) {
	const int w = b % 63 - 31;
	return w == 0 ? 32 : w;
}

void ReadOne(const kaBitMsg &msg, const kaBitMsgDelta &delta, int op) {
	char text[1024];
	byte data[64];
	netadr_t adr;
	kaDict dict;
	switch (op % 14) {
	case 0: msg.ReadBits(Width(op >> 4)); break;
	case 1: msg.ReadString(text, 1 + (op >> 4) % int(sizeof(text))); break;
	case 2: msg.ReadData((op & 16) ? data : nullptr, (op >> 5) % int(sizeof(data))); break;
	case 3: msg.ReadNetadr(&adr); break;
	case 4: msg.ReadDelta(op, Width(op >> 4)); break;
	case 5: msg.ReadDeltaByteCounter(op); msg.ReadDeltaShortCounter(op); msg.ReadDeltaIntCounter(op); break;
	case 6: msg.ReadDeltaDict(dict, nullptr); break;
	case 7: msg.ReadFloat(); msg.ReadFloat(5, 10); break;
	case 8: msg.ReadDirection(6 + (op >> 4) % 27); break;
	case 9: delta.ReadBits(Width(op >> 4)); break;
	case 10: delta.ReadString(text, sizeof(text)); break;
	case 11: delta.ReadData(data, (op >> 4) % int(sizeof(data))); break;
	case 12: delta.ReadDeltaIntCounter(op); delta.ReadDelta(op, Width(op >> 5)); break;
	case 13: msg.ReadByteAlign(); msg.ReadChar(); msg.ReadShort(); break;
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon common;
	static bool started = false;
	kaLib::common = &common;
	if (!started) {
		kaDict::Init();
		started = true;
	}
	if (size < 1 || size > 4096) {
		return 0;
	}
	const int mix = data[0];
	// the packet in a block of its exact size, so a read past it is caught; an
	// empty one still needs a buffer, or the messages count as unbound
	const size_t length = size - 1;
	std::vector<byte> packet(data + 1, data + size);
	if (length == 0) {
		packet.push_back(0);
	}
	kaBitMsg msg, base;
	msg.Init(static_cast<const byte *>(packet.data()), int(length / 2));
	msg.SetSize(int(length / 2));
	base.Init(static_cast<const byte *>(packet.data() + length / 2), int(length - length / 2));
	base.SetSize(int(length - length / 2));
	std::vector<byte> next(length * 8 + 64);
	kaBitMsg nextBase;
	nextBase.Init(next.data(), int(next.size()));
	nextBase.SetAllowOverflow(true);
	kaBitMsgDelta delta;
	delta.Init(&base, &nextBase, static_cast<const kaBitMsg *>(&msg));
	try {
		int idle = 0;
		for (int i = 0; idle < 8; i++) {
			const int before = msg.RemainingReadBits() + base.RemainingReadBits();
			ReadOne(msg, delta, mix + i * (mix | 1) + (i >> 3));
			idle = msg.RemainingReadBits() + base.RemainingReadBits() == before ? idle + 1 : 0;
		}
	} catch (const kaException &) {
	}
	return 0;
}
