// The user command's bits on the wire: the writer and the reader against a
// coding made of the message's own field calls, one field at a time, at
// several starting bit positions, in messages that are short, full, cut or junk.
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/async/AsyncNetwork.h"
#include "support/TestServices.h"

namespace {

// The ten fields that travel, in wire order, and their widths.
using Fields = std::array<int, 10>;
const int kWidths[10] = { 32, 8, -16, -16, -8, -8, -8, -16, -16, -16 };

Fields FieldsOf(const usercmd_t &c) {
	return { c.gameTime, c.buttons, c.mx, c.my, c.forwardmove, c.rightmove, c.upmove, c.angles[0], c.angles[1],
		c.angles[2] };
}

usercmd_t CmdOf(const Fields &f) {
	usercmd_t c = {};
	c.gameTime = f[0];
	c.buttons = uint8_t(f[1]);
	c.mx = int16_t(f[2]);
	c.my = int16_t(f[3]);
	c.forwardmove = int8_t(f[4]);
	c.rightmove = int8_t(f[5]);
	c.upmove = int8_t(f[6]);
	for (int i = 0; i < 3; i++) {
		c.angles[i] = int16_t(f[size_t(7 + i)]);
	}
	return c;
}

// The reference: without a base each field at its width; with one the game
// time as a counter and each other field as a delta.
void ReferenceWrite(kaBitMsg &msg, const usercmd_t &cmd, const usercmd_t *base) {
	const Fields f = FieldsOf(cmd);
	const Fields b = base ? FieldsOf(*base) : f;
	for (size_t i = 0; i < f.size(); i++) {
		if (!base) {
			msg.WriteBits(f[i], kWidths[i]);
		} else if (i == 0) {
			msg.WriteDeltaIntCounter(b[i], f[i]);
		} else {
			msg.WriteDelta(b[i], f[i], kWidths[i]);
		}
	}
}

usercmd_t ReferenceRead(const kaBitMsg &msg, const usercmd_t *base) {
	const Fields b = base ? FieldsOf(*base) : Fields{};
	Fields f;
	for (size_t i = 0; i < f.size(); i++) {
		if (!base) {
			f[i] = msg.ReadBits(kWidths[i]);
		} else if (i == 0) {
			f[i] = msg.ReadDeltaIntCounter(b[i]);
		} else {
			f[i] = msg.ReadDelta(b[i], kWidths[i]);
		}
	}
	return CmdOf(f);
}

usercmd_t Changed(usercmd_t c, size_t field, int value) {
	Fields f = FieldsOf(c);
	f[field] = value;
	return CmdOf(f);
}

struct WireCase {
	std::string what;
	usercmd_t cmd;
	bool hasBase;
	usercmd_t base;
};

// Each field changed alone, none, all, the extremes both ways, the game time's
// counter at every width class, and commands without a base.
std::vector<WireCase> WireCases() {
	const usercmd_t base = CmdOf({ 123456, 0x15, -7, 3, 127, -127, 0, -2000, 16384, 5 });
	const usercmd_t low = CmdOf({ INT_MIN, 0, -32768, -32768, -128, -128, -128, -32768, -32768, -32768 });
	const usercmd_t high = CmdOf({ INT_MAX, 255, 32767, 32767, 127, 127, 127, 32767, 32767, 32767 });
	const Fields other = { 123472, 0x80, 9, -1, -127, 127, 64, 2000, -16384, -5 };
	std::vector<WireCase> cases = {
		{ "none changed", base, true, base },
		{ "all changed", CmdOf(other), true, base },
		{ "low against high", low, true, high },
		{ "high against low", high, true, low },
		{ "zero against zero", usercmd_t{}, true, usercmd_t{} },
		{ "no base", base, false, {} },
		{ "no base, low", low, false, {} },
		{ "no base, high", high, false, {} },
		{ "no base, zero", usercmd_t{}, false, {} },
	};
	for (size_t i = 0; i < other.size(); i++) {
		cases.push_back({ "field " + std::to_string(i) + " alone", Changed(base, i, other[i]), true, base });
	}
	// 1, 5, 6, 16, 30 and 31 differing low bits, and 32 (sent as 31)
	const int times[][2] = { { 1000, 1001 }, { 1000, 1016 }, { 15, 16 }, { 0, 0xFFFF }, { 0, 0x20000000 },
		{ 0, 0x7FFFFFFF }, { 0, INT_MIN }, { -1, 0 }, { -100, -84 } };
	for (const auto &t : times) {
		cases.push_back({ "time " + std::to_string(t[0]) + " to " + std::to_string(t[1]),
			Changed(base, 0, t[1]), true, Changed(base, 0, t[0]) });
	}
	return cases;
}

const int kOffsets[] = { 0, 1, 3, 7, 8, 13 };

// Bits ahead of the command, so that it starts at offset.
void WriteLead(kaBitMsg &msg, int offset) {
	for (int done = 0; done < offset; done += 8) {
		const int n = offset - done < 8 ? offset - done : 8;
		msg.WriteBits(0xA5 & ((1 << n) - 1), n);
	}
}

void ReadLead(const kaBitMsg &msg, int offset) {
	for (int done = 0; done < offset; done += 8) {
		msg.ReadBits(offset - done < 8 ? offset - done : 8);
	}
}

// A message over its own buffer, the bytes past its length marked.
struct Buffer {
	explicit Buffer(int length, int capacity = 64) : bytes(size_t(capacity), 0xEE) {
		msg.Init(bytes.data(), length);
		msg.ResetWrite();
	}
	std::vector<byte> bytes;
	kaBitMsg msg;
};

// What a write left: the whole buffer and the write position.
struct Written {
	std::vector<byte> bytes;
	int size, bitOffset;
	bool overflowed;
	bool operator==(const Written &o) const {
		return bytes == o.bytes && size == o.size && bitOffset == o.bitOffset && overflowed == o.overflowed;
	}
};

template <class Write>
Written WriteAt(int offset, int length, Write write) {
	Buffer b(length);
	b.msg.SetAllowOverflow(true);
	WriteLead(b.msg, offset);
	write(b.msg);
	Written w{ b.bytes, 0, 0, b.msg.IsOverflowed() };
	b.msg.MarkWrite(w.size, w.bitOffset);
	return w;
}

uint32_t Fnv(uint32_t h, const std::vector<byte> &bytes, int size) {
	for (int i = 0; i < size; i++) {
		h = (h ^ bytes[size_t(i)]) * 16777619u;
	}
	return h;
}

class UserCmdWire : public ServicesTest {};

TEST_F(UserCmdWire, WriterMatchesTheFieldCallsAtEveryOffset) {
	uint32_t digest = 2166136261u;
	for (const WireCase &c : WireCases()) {
		const usercmd_t *base = c.hasBase ? &c.base : nullptr;
		for (int offset : kOffsets) {
			auto ours = [&](kaBitMsg &m) {
				kaAsyncNetwork::WriteUserCmdDelta(m, c.cmd, base);
				m.WriteBits(5, 3);
			};
			auto reference = [&](kaBitMsg &m) {
				ReferenceWrite(m, c.cmd, base);
				m.WriteBits(5, 3);
			};
			const Written want = WriteAt(offset, 64, reference);
			EXPECT_TRUE(WriteAt(offset, 64, ours) == want) << c.what << ", offset " << offset;
			digest = Fnv(digest, want.bytes, want.size);
		}
	}
	// the bits the field-by-field writer put out before the command was packed
	EXPECT_EQ(digest, 3864911784u);
}

TEST_F(UserCmdWire, WriterOverflowsWhereTheFieldCallsDo) {
	for (const WireCase &c : WireCases()) {
		const usercmd_t *base = c.hasBase ? &c.base : nullptr;
		for (int offset : { 0, 5 }) {
			for (int length = 0; length <= 20; length++) {
				const Written want = WriteAt(offset, length, [&](kaBitMsg &m) { ReferenceWrite(m, c.cmd, base); });
				const Written got = WriteAt(
					offset, length, [&](kaBitMsg &m) { kaAsyncNetwork::WriteUserCmdDelta(m, c.cmd, base); });
				EXPECT_TRUE(got == want) << c.what << ", offset " << offset << ", length " << length;
			}
		}
	}
	// a message that may not overflow stops, one that cannot be written errors
	const usercmd_t cmd = WireCases()[1].cmd;
	Buffer small(2);
	EXPECT_THROW(kaAsyncNetwork::WriteUserCmdDelta(small.msg, cmd, nullptr), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaBitMsg: overflow without allowOverflow set");
	const byte packet[32] = {};
	kaBitMsg readOnly;
	readOnly.Init(packet, sizeof(packet));
	EXPECT_THROW(kaAsyncNetwork::WriteUserCmdDelta(readOnly, cmd, nullptr), kaException);
	EXPECT_EQ(services.common.lastError, "kaBitMsg::WriteBits: cannot write to message");
}

// The first size bytes in a block of their own, so that a read past them is
// caught; an empty one is still a buffer.
std::unique_ptr<byte[]> Exact(const byte *bytes, int size) {
	std::unique_ptr<byte[]> block(new byte[size_t(size)]);
	memcpy(block.get(), bytes, size_t(size));
	return block;
}

void Bind(kaBitMsg &msg, const byte *bytes, int size) {
	msg.Init(bytes, size);
	msg.SetSize(size);
	msg.ResetRead();
}

// The reader and the reference on the same bytes: the command and where each
// left the read position, then the bits after it.
void ExpectSameRead(const byte *bytes, int size, int offset, const usercmd_t *base, const std::string &what) {
	const std::unique_ptr<byte[]> block = Exact(bytes, size);
	kaBitMsg ours, reference;
	for (kaBitMsg *m : { &ours, &reference }) {
		Bind(*m, block.get(), size);
		ReadLead(*m, offset);
	}
	usercmd_t got;
	memset(&got, 0xEE, sizeof(got));
	kaAsyncNetwork::ReadUserCmdDelta(ours, got, base);
	const usercmd_t want = ReferenceRead(reference, base);
	EXPECT_EQ(memcmp(&got, &want, sizeof(got)), 0) << what;
	int count[2], bit[2];
	ours.MarkRead(count[0], bit[0]);
	reference.MarkRead(count[1], bit[1]);
	EXPECT_EQ(count[0], count[1]) << what;
	EXPECT_EQ(bit[0], bit[1]) << what;
	EXPECT_EQ(ours.ReadBits(3), reference.ReadBits(3)) << what;
}

TEST_F(UserCmdWire, ReaderMatchesTheFieldCallsOnWholeAndCutMessages) {
	for (const WireCase &c : WireCases()) {
		const usercmd_t *base = c.hasBase ? &c.base : nullptr;
		for (int offset : kOffsets) {
			Buffer b(64);
			WriteLead(b.msg, offset);
			ReferenceWrite(b.msg, c.cmd, base);
			b.msg.WriteBits(5, 3);
			// the command read whole equals what was sent, apart from a game time
			// whose top bit the counter cannot carry
			kaBitMsg whole;
			Bind(whole, b.bytes.data(), b.msg.GetSize());
			ReadLead(whole, offset);
			usercmd_t got;
			kaAsyncNetwork::ReadUserCmdDelta(whole, got, base);
			const bool topBit = base && ((c.cmd.gameTime ^ c.base.gameTime) < 0);
			if (!topBit) {
				EXPECT_TRUE(FieldsOf(got) == FieldsOf(c.cmd)) << c.what << ", offset " << offset;
			}
			EXPECT_EQ(whole.ReadBits(3), 5) << c.what << ", offset " << offset;
			// cut at every byte, and a buffer with just the message's bytes
			for (int size = 0; size <= b.msg.GetSize(); size++) {
				ExpectSameRead(b.bytes.data(), size, offset, base,
					c.what + ", offset " + std::to_string(offset) + ", cut at " + std::to_string(size));
			}
		}
	}
}

TEST_F(UserCmdWire, ReaderMatchesTheFieldCallsOnJunk) {
	std::mt19937 rng(56);
	for (int trial = 0; trial < 400; trial++) {
		byte junk[48];
		const int size = int(rng() % 48);
		for (byte &b : junk) {
			// zero-heavy, so that unchanged flags and short counters come up
			b = trial % 2 ? byte(rng()) : byte(rng() & rng() & rng());
		}
		const std::unique_ptr<byte[]> block = Exact(junk, size);
		kaBitMsg ours, reference;
		Bind(ours, block.get(), size);
		Bind(reference, block.get(), size);
		usercmd_t previous = {};
		for (int i = 0; i < 6; i++) {
			const usercmd_t *base = i ? &previous : nullptr;
			usercmd_t got;
			kaAsyncNetwork::ReadUserCmdDelta(ours, got, base);
			const usercmd_t want = ReferenceRead(reference, base);
			ASSERT_EQ(memcmp(&got, &want, sizeof(got)), 0) << "trial " << trial << ", command " << i;
			ASSERT_EQ(ours.RemainingReadBits(), reference.RemainingReadBits()) << "trial " << trial;
			previous = got;
		}
	}
}

}  // namespace
