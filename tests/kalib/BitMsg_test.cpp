/*
 * Checks the bit-level message kaBitMsg and the delta layer kaBitMsgDelta above it, from single
 * fields up to dictionaries and object snapshots. Msg writes into a buffer of its own and Packet
 * only reads given bytes. A typical test writes fields, calls ResetRead and reads them back in the
 * same order and widths, because nothing on the wire names a field. Expected bytes are spelled out
 * or built by a plain one-bit packer, so a writer and reader that agree on a wrong layout still
 * fail. The shared services record warnings, printed text and the last error for comparison.
 */
#include "kalib/BitMsg.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestServices.h"

namespace {

// A message over its own buffer.
struct Msg : kaBitMsg {
	// The 0xEE fill makes bytes that were never written recognisable. Init runs in the body
	// because the vector is constructed after the base class, so its address exists only then.
	explicit Msg(int size = 64) : bytes(size_t(size), 0xEE) { Init(bytes.data(), size); }
	std::vector<byte> Written() const { return std::vector<byte>(bytes.begin(), bytes.begin() + GetSize()); }
	// The number of bits in use in the last byte, taken from the write mark: after 11 bits it is
	// 3. GetSize counts whole bytes and cannot show this.
	int BitOffset() const {
		int size, bit;
		MarkWrite(size, bit);
		return bit;
	}
	std::vector<byte> bytes;
};

// A read-only message over the given bytes.
struct Packet : kaBitMsg {
	// The cast to a const pointer picks the read-only Init, so later writes throw. SetSize then
	// declares the bytes as received content. The vector is a copy, so a temporary list can be
	// passed.
	explicit Packet(const std::vector<byte> &b) : bytes(b) {
		Init(static_cast<const byte *>(bytes.data()), int(bytes.size()));
		SetSize(int(bytes.size()));
	}
	std::vector<byte> bytes;
};

class BitMsg : public ServicesTest {};

TEST_F(BitMsg, FieldsPackLeastSignificantBitFirst) {
	Msg m;
	// 5 fills bits 0 to 2. The low five bits of 0xAB, 01011, go above it and give 0x58 | 5 = 0x5D;
	// its top three bits, 101, start the second byte as 0x05.
	m.WriteBits(5, 3);
	m.WriteBits(0xAB, 8);
	EXPECT_EQ(m.Written(), (std::vector<byte>{ 0x5D, 0x05 }));
	EXPECT_EQ(m.GetSize(), 2);
	EXPECT_EQ(m.BitOffset(), 3);
	// byte-aligned wider fields come out little-endian
	Msg w;
	w.WriteShort(0x1234);
	w.WriteInt(int(0xA1B2C3D4u));
	EXPECT_EQ(w.Written(), (std::vector<byte>{ 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1 }));
}

// A field of a random width, 1 to 32 bits unsigned or 1 to 31 signed, and a
// random value that fits it; raw is its bits on the wire.
struct RandomField {
	int value, numBits, n;
	uint32_t raw;
};

RandomField MakeRandomField(std::mt19937 &rng) {
	// The remainder runs from 0 to 62, so the width runs from -31 to 31. Zero is no valid width
	// and stands in for 32, which has no signed counterpart. A negative width means a signed
	// field.
	int numBits = int(rng() % 63) - 31;
	if (numBits == 0) {
		numBits = 32;
	}
	const int n = numBits < 0 ? -numBits : numBits;
	uint32_t raw = rng();
	// Shifting a 32-bit value by 32 is undefined, so the full width skips the mask.
	if (n < 32) {
		raw &= (1u << n) - 1;
	}
	int value = int(raw);
	// Sign extension: with 4 bits and raw 0xF the top field bit is set, the bits above are filled
	// with ones, and the value becomes -1 while raw stays 0xF.
	if (numBits < 0 && n < 32 && (raw & (1u << (n - 1)))) {
		value = int(raw | (~0u << n));
	}
	return { value, numBits, n, raw };
}

// The message holds exactly these bits, least significant first.
void ExpectBits(const Msg &m, const std::vector<bool> &bits) {
	// Rounds up to whole bytes, so 11 bits need 2. A failed ASSERT returns only from this helper,
	// which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
	ASSERT_EQ(m.GetSize(), int((bits.size() + 7) / 8));
	for (size_t i = 0; i < bits.size(); i++) {
		ASSERT_EQ((m.bytes[i / 8] >> (i % 8)) & 1, bits[i]) << "bit " << i;
	}
}

// Random fields of every width against a packer that appends one bit at a time.
TEST_F(BitMsg, RandomFieldsMatchABitByBitPackerAndReadBack) {
	std::mt19937 rng(3);
	Msg m(4096);
	std::vector<bool> bits;
	struct Field {
		int value, numBits;
	};
	std::vector<Field> fields;
	// The 64 spare bits keep the last field inside the buffer: it starts at bit 32703 at the
	// latest and adds at most 32 bits, short of the 32768 available.
	while (bits.size() < 4096 * 8 - 64) {
		const RandomField f = MakeRandomField(rng);
		const int numBits = f.numBits, n = f.n, value = f.value;
		const uint32_t raw = f.raw;
		m.WriteBits(value, numBits);
		fields.push_back({ value, numBits });
		for (int i = 0; i < n; i++) {
			bits.push_back((raw >> i) & 1);
		}
	}
	// No warning means that each random value was accepted as fitting its width, so the comparison
	// below covers fields that were not cut.
	ASSERT_TRUE(services.common.warnings.empty());
	ASSERT_NO_FATAL_FAILURE(ExpectBits(m, bits));
	m.ResetRead();
	for (const Field &f : fields) {
		ASSERT_EQ(m.ReadBits(f.numBits), f.value) << f.numBits;
	}
	// the unused top bits of the last byte still count as readable
	EXPECT_EQ(m.RemainingReadBits(), int((8 - bits.size() % 8) % 8));
}

// Random deltas of every width, changed or not, against the same packer: a
// flag bit, then the value's bits when it changed; and read back.
TEST_F(BitMsg, RandomDeltasMatchABitByBitPackerAndReadBack) {
	std::mt19937 rng(9);
	Msg m(2048);
	std::vector<bool> bits;
	struct Field {
		int oldValue, value, numBits;
	};
	std::vector<Field> fields;
	m.WriteBits(1, 3);  // every later field starts off a byte boundary at times
	bits.insert(bits.end(), {true, false, false});
	while (bits.size() < 2048 * 8 - 64) {
		const RandomField f = MakeRandomField(rng);
		const int numBits = f.numBits, n = f.n, value = f.value;
		const uint32_t raw = f.raw;
		// About a third of the fields stay unchanged. The other old values are arbitrary ints that
		// need not fit numBits, since an old value is only compared or handed back and never sent.
		const int oldValue = rng() % 3 == 0 ? value : int(rng());
		m.WriteDelta(oldValue, value, numBits);
		fields.push_back({ oldValue, value, numBits });
		bits.push_back(oldValue != value);
		// An unchanged value adds its flag and nothing more, so the loop condition fails at once.
		for (int i = 0; oldValue != value && i < n; i++) {
			bits.push_back((raw >> i) & 1);
		}
	}
	ASSERT_TRUE(services.common.warnings.empty());
	ASSERT_NO_FATAL_FAILURE(ExpectBits(m, bits));
	m.ResetRead();
	EXPECT_EQ(m.ReadBits(3), 1);
	for (const Field &f : fields) {
		ASSERT_EQ(m.ReadDelta(f.oldValue, f.numBits), f.value) << f.numBits;
	}
}

// At the end of a message: a changed value whose flag fits but whose bits do
// not empties the message; one whose flag does not fit empties it and its
// bits land at the start. A reader short of the value's bits gets -1, and one
// without even the flag reads it as set.
TEST_F(BitMsg, DeltasAtTheEndOfAMessage) {
	// 13 of 16 bits are used. The flag takes one more, and the 2 left cannot hold 8 value bits, so
	// the message ends up empty.
	Msg m(2);
	m.SetAllowOverflow(true);
	m.WriteBits(0x1FFF, 13);
	m.WriteDelta(0, 0x1F, 8);
	EXPECT_TRUE(m.IsOverflowed());
	EXPECT_EQ(m.GetSize(), 0);
	// All 16 bits are taken before the flag. The flag is lost with the overflow, and the two value
	// bits then become the whole content, 0x3.
	Msg w(2);
	w.SetAllowOverflow(true);
	w.WriteBits(0xFFFF, 16);
	w.WriteDelta(0, 0x3, 2);
	EXPECT_TRUE(w.IsOverflowed());
	EXPECT_EQ(w.Written(), (std::vector<byte>{ 0x3 }));
	EXPECT_EQ(w.BitOffset(), 2);

	// One set bit is left after seven: it is read as the flag, and no value bits follow. The
	// remaining count of 0 shows that the flag itself was consumed.
	Packet shortValue({ 0xFF });
	shortValue.ReadBits(7);
	EXPECT_EQ(shortValue.ReadDelta(5, 8), -1);
	EXPECT_EQ(shortValue.RemainingReadBits(), 0);
	Packet noFlag({ 0xFF });
	noFlag.ReadBits(8);
	EXPECT_EQ(noFlag.ReadDelta(5, 8), -1);
	// Bit 7 of 0x7F is clear, so the last bit says unchanged and the old value 5 comes back
	// without further bits.
	Packet unchanged({ 0x7F });
	unchanged.ReadBits(7);
	EXPECT_EQ(unchanged.ReadDelta(5, 8), 5);
}

// The sign lives in the reader's width, not on the wire: -1 in four bits is 1111, which reads as
// -1 with width -4 and as 15 with width 4.
TEST_F(BitMsg, SignedFieldsExtendAndOutOfRangeValuesWarn) {
	Msg m;
	m.WriteBits(-1, -4);
	m.ResetRead();
	EXPECT_EQ(m.ReadBits(-4), -1);
	m.ResetRead();
	EXPECT_EQ(m.ReadBits(4), 15);

	struct Case {
		int value, numBits;
		bool warns;
		int lowBits;  // what is written
	};
	// Width 4 takes 0 to 15 and width -4 takes -8 to 7; 32 accepts any int. A value outside still
	// has its low bits written: -9 ends in 0111, so 7 arrives, and 16 leaves 0.
	const Case cases[] = {
		{ 16, 4, true, 0 }, { 15, 4, false, 15 }, { -1, 4, true, 15 }, { 7, -4, false, 7 },
		{ -8, -4, false, 8 }, { 8, -4, true, 8 }, { -9, -4, true, 7 }, { -1, 32, false, -1 },
		{ int(0x80000000u), -31, true, 0 },
	};
	for (const Case &c : cases) {
		Msg w;
		services.common.warnings.clear();
		w.WriteBits(c.value, c.numBits);
		if (c.warns) {
			ASSERT_EQ(services.common.warnings.size(), 1u) << c.value << " in " << c.numBits;
			EXPECT_EQ(services.common.warnings[0],
				"kaBitMsg::WriteBits: value overflow " + std::to_string(c.value) + " " + std::to_string(c.numBits));
		} else {
			EXPECT_TRUE(services.common.warnings.empty()) << c.value << " in " << c.numBits;
		}
		// Read back with the positive width, so lowBits is compared with the raw bits and not with
		// a sign-extended value.
		w.ResetRead();
		EXPECT_EQ(w.ReadBits(c.numBits < 0 ? -c.numBits : c.numBits), c.lowBits) << c.value;
	}
}

TEST_F(BitMsg, ShortReadsFailWithoutMoving) {
	Msg m;
	// The two fields fill exactly 32 bits, so after one bit is read a 32-bit read is one bit
	// short. It returns -1 and leaves the position alone, which the following 31-bit read proves
	// by getting the whole value.
	m.WriteBits(1, 1);
	m.WriteBits(0x7FFFFFFF, 31);
	m.ResetRead();
	EXPECT_EQ(m.ReadBits(1), 1);
	ASSERT_EQ(m.RemainingReadBits(), 31);
	EXPECT_EQ(m.ReadBits(32), -1);
	EXPECT_EQ(m.GetReadCount(), 1);
	EXPECT_EQ(m.ReadBits(31), 0x7FFFFFFF);
	// an exhausted message through each typed read
	EXPECT_EQ(m.ReadChar(), -1);
	// The unsigned reads narrow the same -1 to their type, giving 255 and 65535, so a caller
	// cannot tell these from real values.
	EXPECT_EQ(m.ReadByte(), 255);
	EXPECT_EQ(m.ReadShort(), -1);
	EXPECT_EQ(m.ReadUnsignedShort(), 65535);
	EXPECT_EQ(m.ReadInt(), -1);
	EXPECT_EQ(m.ReadDelta(7, 8), -1);
	EXPECT_EQ(m.ReadDeltaIntCounter(7), -1);
	char buffer[8] = "junk";
	// The buffer is terminated even when nothing can be read, so its old contents do not show
	// through.
	EXPECT_EQ(m.ReadString(buffer, sizeof(buffer)), 0);
	EXPECT_STREQ(buffer, "");
}

TEST_F(BitMsg, StringsAndData) {
	Msg m(256);
	// A single leading bit leaves the message off a byte boundary, so the strings and data below
	// must align themselves on both the writing and the reading side.
	m.WriteBits(1, 1);
	m.WriteString("a much longer string than the buffer");
	m.WriteByte(42);
	// By default '%' and bytes above 127 are both replaced by a dot. Passing false as the third
	// argument keeps the high bytes, but '%' is still replaced.
	m.WriteString("50% \xE9t\xE9");
	m.WriteString("50% \xE9t\xE9", -1, false);
	// The limit of 4 counts the terminator, so three characters survive. A null string is sent as
	// an empty one and reads back as "".
	m.WriteString("cut here", 4);
	m.WriteString(nullptr);
	m.WriteData("\x01\x02\x03", 3);
	m.ResetRead();
	EXPECT_EQ(m.ReadBits(1), 1);
	char small[8];
	// the rest of the string is read and dropped; the next field is intact
	EXPECT_EQ(m.ReadString(small, sizeof(small)), 7);
	EXPECT_STREQ(small, "a much ");
	EXPECT_EQ(m.ReadByte(), 42);
	char text[64];
	m.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "50. .t.");
	m.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "50. \xE9t\xE9");
	m.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "cut");
	m.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "");
	byte data[8] = {};
	// Asking for 8 bytes with 3 left copies those 3 and returns that count.
	EXPECT_EQ(m.ReadData(data, 8), 3);
	EXPECT_EQ(std::vector<byte>(data, data + 3), (std::vector<byte>{ 1, 2, 3 }));
	EXPECT_EQ(m.UnreadBytes(), 0);

	// a packet whose string has no terminator, or ends at a 255 byte
	Packet open({ 'a', 'b', 'c' });
	EXPECT_EQ(open.ReadString(text, sizeof(text)), 3);
	EXPECT_STREQ(text, "abc");
	// The 255 byte ends the first string and is consumed with it, so the second read starts at
	// 'b'.
	Packet marked({ 'a', 0xFF, 'b', 0 });
	EXPECT_EQ(marked.ReadString(text, sizeof(text)), 1);
	EXPECT_EQ(marked.ReadString(text, sizeof(text)), 1);
	EXPECT_STREQ(text, "b");
	// skipping data with a null destination
	Packet skip({ 1, 2, 3, 4 });
	EXPECT_EQ(skip.ReadData(nullptr, 3), 3);
	EXPECT_EQ(skip.ReadByte(), 4);
}

TEST_F(BitMsg, AddressesRoundTripAfterAnOddField) {
	netadr_t adr = {};
	// The type is not sent: an address written as NA_BAD comes back as NA_IP. Only four address
	// bytes and the port travel.
	adr.type = NA_BAD;
	adr.ip[0] = 192;
	adr.ip[1] = 168;
	adr.ip[2] = 1;
	adr.ip[3] = 20;
	adr.port = 27666;
	Msg m;
	m.WriteBits(1, 3);
	m.WriteNetadr(adr);
	m.WriteBits(5, 3);
	// The 3-bit field is padded to a whole byte before the address. Port 27666 is 0x6C12 and goes
	// out low byte first, as 0x12, 0x6C.
	EXPECT_EQ(m.Written(), (std::vector<byte>{ 1, 192, 168, 1, 20, 0x12, 0x6C, 5 }));
	m.ResetRead();
	EXPECT_EQ(m.ReadBits(3), 1);
	netadr_t back = {};
	m.ReadNetadr(&back);
	EXPECT_EQ(back.type, NA_IP);
	EXPECT_EQ(std::vector<int>(back.ip, back.ip + 4), (std::vector<int>{ 192, 168, 1, 20 }));
	EXPECT_EQ(back.port, 27666);
	EXPECT_EQ(m.ReadBits(3), 5);
}

TEST_F(BitMsg, DeltasAndCounters) {
	Msg m;
	// The unchanged value costs one flag bit. The changed one costs 1 + 8, making 10 bits in all
	// and an offset of 2.
	m.WriteDelta(3, 3, 8);
	EXPECT_EQ(m.BitOffset(), 1);
	m.WriteDelta(3, 200, 8);
	EXPECT_EQ(m.BitOffset(), 2);
	m.ResetRead();
	EXPECT_EQ(m.ReadDelta(3, 8), 3);
	EXPECT_EQ(m.ReadDelta(3, 8), 200);

	// 4 to 5 differs in bit 0: the prefix 1 and one bit; 5 to 5 only the prefix 0
	Msg c;
	// The prefix is five bits wide and holds the number of low bits that follow. Prefix 1 in bits
	// 0 to 4 and the new bit 1 in bit 5 make 0x21. The unchanged counter then adds five zero bits:
	// 11 in all, offset 3.
	c.WriteDeltaIntCounter(4, 5);
	EXPECT_EQ(c.BitOffset(), 6);
	EXPECT_EQ(c.Written(), (std::vector<byte>{ 0x21 }));
	c.WriteDeltaIntCounter(5, 5);
	EXPECT_EQ(c.BitOffset(), 3);

	struct Case {
		int oldValue, newValue;
	};
	// 1000 to 1016 differ in bit 4, so five low bits are sent; 0x40 to 0x3F differ in bits 0 to 6
	// and need seven. After masking, no pair here changes the top bit of its byte, short or int.
	const Case cases[] = { { 0, 0 }, { 0, 1 }, { 1000, 1016 }, { 0x12345678, 0x12345679 }, { 0, 0x7F },
		{ 0x40, 0x3F }, { 123456, 7 } };
	for (const Case &k : cases) {
		Msg r;
		r.WriteDeltaByteCounter(k.oldValue & 0xFF, k.newValue & 0xFF);
		r.WriteDeltaShortCounter(k.oldValue & 0x7FFF, k.newValue & 0x7FFF);
		r.WriteDeltaIntCounter(k.oldValue, k.newValue);
		// A marker after the counters: it reads back right only if the reader consumed exactly as
		// many bits as were written.
		r.WriteByte(0x5A);
		r.ResetRead();
		EXPECT_EQ(r.ReadDeltaByteCounter(k.oldValue & 0xFF), k.newValue & 0xFF) << k.oldValue;
		EXPECT_EQ(r.ReadDeltaShortCounter(k.oldValue & 0x7FFF), k.newValue & 0x7FFF) << k.oldValue;
		EXPECT_EQ(r.ReadDeltaIntCounter(k.oldValue), k.newValue) << k.oldValue;
		EXPECT_EQ(r.ReadByte(), 0x5A);
	}
	// a change in the top bit cannot be carried, but the fields after it stay readable
	Msg top;
	// The new low bits still arrive: 0x83 without bit 7 is 0x03, and 0x80000001 without bit 31 is
	// 1.
	top.WriteDeltaByteCounter(0x01, 0x83);
	top.WriteDeltaIntCounter(0, int(0x80000001u));
	top.WriteByte(0x5A);
	EXPECT_TRUE(services.common.warnings.empty());
	top.ResetRead();
	EXPECT_EQ(top.ReadDeltaByteCounter(0x01), 0x03);
	EXPECT_EQ(top.ReadDeltaIntCounter(0), 1);
	EXPECT_EQ(top.ReadByte(), 0x5A);
}

TEST_F(BitMsg, FloatsAndDirections) {
	kaMath::Init();  // the normalisation below uses the table square root
	Msg m;
	m.WriteFloat(-1.5f);
	// 3.25 is 1.625 * 2, which five exponent bits and ten mantissa bits hold exactly, so equality
	// can be demanded. The same goes for 1 and 2 below.
	m.WriteFloat(3.25f, 5, 10);
	m.WriteDeltaFloat(1.0f, 1.0f, 5, 10);
	m.WriteDeltaFloat(1.0f, 2.0f, 5, 10);
	m.WriteDirection(kaVec3(0, 0, -1), 9);
	m.ResetRead();
	EXPECT_EQ(m.ReadFloat(), -1.5f);
	EXPECT_EQ(m.ReadFloat(5, 10), 3.25f);
	EXPECT_EQ(m.ReadDeltaFloat(1.0f, 5, 10), 1.0f);
	EXPECT_EQ(m.ReadDeltaFloat(1.0f, 5, 10), 2.0f);
	const kaVec3 down = m.ReadDirection(9);
	EXPECT_EQ(down.x, 0.0f);
	EXPECT_EQ(down.y, 0.0f);
	EXPECT_NEAR(down.z, -0.99831f, 1e-5f);

	// Nine bits give each component three: a sign and a magnitude from 0 to 3. For z = -1 that is
	// 4 | 3 = 7 in the lowest bits, with y above it and x on top, at bit 6.
	EXPECT_EQ(kaBitMsg::DirToBits(kaVec3(0, 0, -1), 9), 7);
	// -0 carries its sign bit
	EXPECT_EQ(kaBitMsg::DirToBits(kaVec3(-0.0f, 0, 1), 9), 3 | (4 << 6));
	// A zero vector stays zero through the normalisation.
	EXPECT_EQ(kaBitMsg::BitsToDir(0, 9), kaVec3(0, 0, 0));
	// numbers of bits that are not a multiple of 3 leave the top bits 0
	std::mt19937 rng(8);
	std::normal_distribution<float> normal;
	for (int numBits : { 8, 24, 32 }) {
		const int n = numBits / 3;
		// One magnitude step for n - 1 bits: 1 for a width of 8, 1/127 for 24 and 1/511 for 32.
		const float step = 1.0f / float((1 << (n - 1)) - 1);
		for (int i = 0; i < 200; i++) {
			kaVec3 dir(normal(rng), normal(rng), normal(rng));
			dir.Normalize();
			const int bits = kaBitMsg::DirToBits(dir, numBits);
			if (numBits < 32) {
				ASSERT_EQ(uint32_t(bits) >> (3 * n), 0u);
			}
			const kaVec3 back = kaBitMsg::BitsToDir(bits, numBits);
			// The allowance scales with the step: for 24 bits it is 1.5 / 127 + 0.002, about
			// 0.014. The constant part leaves room for the approximate normalisation, which above
			// turned a length of 1 into 0.99831.
			ASSERT_LT((back - dir).Length(), 1.5f * step + 0.002f) << numBits;
		}
	}
}

TEST_F(BitMsg, MarksRewindAndByteSpace) {
	Msg m;
	m.WriteBits(3, 2);
	int size, bit;
	m.MarkWrite(size, bit);
	m.WriteBits(0x3F, 6);
	m.WriteBits(0xFF, 8);
	// Rewinding must also clear the bits above the mark in the shared byte. Otherwise the six ones
	// would remain, and the next one-bit field would land on stale data.
	m.RewindWrite(size, bit);
	EXPECT_EQ(m.Written(), (std::vector<byte>{ 0x03 }));
	m.WriteBits(1, 1);
	EXPECT_EQ(m.Written(), (std::vector<byte>{ 0x07 }));
	// The space starts at the next whole byte, after the one holding three bits, and counts as
	// written at once: 1 + 2 = 3 bytes used, 61 of 64 left.
	byte *space = m.GetByteSpace(2);
	EXPECT_EQ(space, m.bytes.data() + 1);
	EXPECT_EQ(m.GetSize(), 3);
	EXPECT_EQ(m.WritableBytes(), 61);

	m.ResetRead();
	EXPECT_EQ(m.ReadBits(2), 3);
	int count, readBit;
	m.MarkRead(count, readBit);
	EXPECT_EQ(m.ReadBits(1), 1);
	m.RewindRead(count, readBit);
	EXPECT_EQ(m.ReadBits(1), 1);
	// Three bits of the first byte have been read; aligning skips the other five, and the read
	// count stays at 1.
	m.ReadByteAlign();
	EXPECT_EQ(m.GetReadCount(), 1);
	// a received size is clamped to the buffer
	m.SetSize(1000);
	EXPECT_EQ(m.GetSize(), 64);
}

TEST_F(BitMsg, OverflowAndMisuse) {
	Msg m(2);
	m.SetAllowOverflow(true);
	m.WriteBits(0xFF, 8);
	// 8 + 9 bits exceed 16. The message is emptied and the nine-bit field is dropped, although it
	// would fit the empty buffer.
	m.WriteBits(0x1FF, 9);
	EXPECT_EQ(services.common.printed, "kaBitMsg: overflow\n");
	EXPECT_EQ(m.GetSize(), 0);
	EXPECT_TRUE(m.IsOverflowed());
	// writing goes on from the start; a reset clears the flag
	m.WriteByte(1);
	EXPECT_EQ(m.GetSize(), 1);
	m.ResetWrite();
	EXPECT_FALSE(m.IsOverflowed());
	// a string after an overflow lands at the start of the emptied message
	m.WriteByte(9);
	m.WriteString("a");
	EXPECT_EQ(m.Written(), (std::vector<byte>{ 'a', 0 }));
	EXPECT_TRUE(m.IsOverflowed());
	// a write larger than the whole buffer overflows too, and writes nothing
	using Write = void (*)(kaBitMsg &);
	// Each write needs more than two bytes: 17 bits, a 19-byte string, 3 data bytes, and 6 for an
	// address. The lambdas capture nothing, so they convert to plain function pointers.
	const Write tooLarge[] = {
		[](kaBitMsg &b) { b.WriteBits(0, 17); },
		[](kaBitMsg &b) { b.WriteString("a peer's long name"); },
		[](kaBitMsg &b) { b.WriteData("abc", 3); },
		[](kaBitMsg &b) { b.WriteNetadr(netadr_t()); },
	};
	for (Write w : tooLarge) {
		Msg b(2);
		b.SetAllowOverflow(true);
		b.WriteByte(7);
		w(b);
		EXPECT_TRUE(b.IsOverflowed());
		EXPECT_EQ(b.GetSize(), 0);
		// The 7 used only the first byte, so the fill value in the second shows that no part of
		// the large write was stored.
		EXPECT_EQ(b.bytes[1], 0xEE);
		EXPECT_EQ(b.GetByteSpace(3), nullptr);
	}

	struct Case {
		const char *what;
		void (*act)(kaBitMsg &);
		bool fatal;
		const char *message;
	};
	// These messages do not allow overflow, so the first case is fatal rather than emptying the
	// message. Reading -32 is rejected because signed widths end at 31.
	const Case cases[] = {
		{ "overflow not allowed", [](kaBitMsg &b) { b.WriteBits(0, 17); }, true,
			"kaBitMsg: overflow without allowOverflow set" },
		{ "bad write width", [](kaBitMsg &b) { b.WriteBits(0, 33); }, false, "kaBitMsg::WriteBits: bad numBits 33" },
		{ "bad write width 0", [](kaBitMsg &b) { b.WriteBits(0, 0); }, false, "kaBitMsg::WriteBits: bad numBits 0" },
		{ "bad read width", [](kaBitMsg &b) { b.ReadBits(-32); }, true, "kaBitMsg::ReadBits: bad numBits -32" },
	};
	for (const Case &c : cases) {
		Msg b(2);
		// The two kinds of failure are distinguished on purpose: bad write widths raise
		// kaException, while a forbidden overflow and a bad read width are fatal.
		if (c.fatal) {
			EXPECT_THROW(c.act(b), TestFatalError) << c.what;
		} else {
			EXPECT_THROW(c.act(b), kaException) << c.what;
		}
		EXPECT_EQ(services.common.lastError, c.message) << c.what;
	}

	// Without Init there is no buffer, and both directions must refuse before touching memory.
	kaBitMsg unbound;
	EXPECT_THROW(unbound.WriteBits(1, 1), kaException);
	EXPECT_EQ(services.common.lastError, "kaBitMsg::WriteBits: cannot write to message");
	EXPECT_THROW(unbound.GetByteSpace(1), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaBitMsg::GetByteSpace: cannot write to message");
	EXPECT_THROW(unbound.ReadBits(1), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaBitMsg::ReadBits: cannot read from message");
	Packet readOnly({ 1 });
	// The refused write leaves the reading side intact, so the byte can still be read.
	EXPECT_THROW(readOnly.WriteByte(1), kaException);
	EXPECT_EQ(readOnly.ReadByte(), 1);
}

// kaDict needs its Init before the first dictionary exists. The dictionaries are locals of the
// test body, so they are destroyed before TearDown calls Shutdown.
class BitMsgDict : public BitMsg {
protected:
	void SetUp() override { kaDict::Init(); }
	void TearDown() override { kaDict::Shutdown(); }
};

TEST_F(BitMsgDict, DictionaryDifferences) {
	kaDict base, dict, back;
	base.Set("name", "player");
	base.Set("model", "marine");
	base.Set("gone", "x");
	dict.Set("name", "PLAYER");  // a change of case only is sent too
	dict.Set("model", "ghost");
	dict.Set("skin", "red");

	Msg m(256);
	// The result tells whether anything differed. The reader must be given the same base, since it
	// starts from that and applies the changes and removals: "gone" disappears and three pairs
	// remain.
	EXPECT_TRUE(m.WriteDeltaDict(dict, &base));
	m.ResetRead();
	EXPECT_TRUE(m.ReadDeltaDict(back, &base));
	EXPECT_STREQ(back.GetString("model"), "ghost");
	EXPECT_STREQ(back.GetString("skin"), "red");
	EXPECT_STREQ(back.GetString("name"), "PLAYER");
	EXPECT_EQ(back.Checksum(), dict.Checksum());
	EXPECT_EQ(back.FindKey("gone"), nullptr);
	EXPECT_EQ(back.GetNumKeyVals(), 3);

	Msg same;
	EXPECT_FALSE(same.WriteDeltaDict(base, &base));
	// Equal dictionaries still cost two zero bytes, so the reader has something to parse. It
	// returns false but fills back with the base all the same.
	EXPECT_EQ(same.Written(), (std::vector<byte>{ 0, 0 }));
	same.ResetRead();
	EXPECT_FALSE(same.ReadDeltaDict(back, &base));
	EXPECT_EQ(back.Checksum(), base.Checksum());

	Msg full(256);
	EXPECT_TRUE(full.WriteDeltaDict(dict, nullptr));
	full.ResetRead();
	// Without a base the target is cleared first. If the stale key survived, the checksums would
	// differ.
	back.Set("stale", "1");
	EXPECT_TRUE(full.ReadDeltaDict(back, nullptr));
	EXPECT_EQ(back.Checksum(), dict.Checksum());
	Msg none;
	EXPECT_FALSE(none.WriteDeltaDict(kaDict(), nullptr));
}

// One object's fields through a delta writer and reader.
struct Object {
	int health, state, counter;
	std::string name;
	byte data[4];
	void Write(kaBitMsgDelta &d, const Object &previous) const {
		// Ten signed bits hold -512 to 511, enough for the 100 and -40 used below.
		d.WriteBits(health, -10);
		d.WriteDelta(previous.state, state, 8);
		d.WriteDeltaIntCounter(previous.counter, counter);
		d.WriteString(name.c_str());
		d.WriteData(data, 4);
	}
	void Read(const kaBitMsgDelta &d, const Object &previous) {
		health = d.ReadBits(-10);
		state = d.ReadDelta(previous.state, 8);
		counter = d.ReadDeltaIntCounter(previous.counter);
		char text[64];
		d.ReadString(text, sizeof(text));
		name = text;
		d.ReadData(data, 4);
	}
	bool operator==(const Object &o) const {
		return health == o.health && state == o.state && counter == o.counter && name == o.name &&
			memcmp(data, o.data, 4) == 0;
	}
};

TEST_F(BitMsg, DeltaSnapshotsCarryChangesAndBuildTheSameBases) {
	// The second state repeats the first to exercise an unchanged snapshot, and the last changes
	// only the counter.
	const Object states[] = {
		{ 100, 1, 1000, "idle", { 1, 2, 3, 4 } },
		{ 100, 1, 1000, "idle", { 1, 2, 3, 4 } },
		{ -40, 2, 1016, "dying", { 1, 2, 3, 5 } },
		{ -40, 2, 1017, "dying", { 1, 2, 3, 5 } },
	};
	Msg writerBase(128), readerBase(128);
	Object previous = {}, seen = {};
	bool haveBase = false;
	for (const Object &now : states) {
		Msg delta(128), writerNext(128), readerNext(128);
		// The delta writer reads the old fields from the base while it writes the new ones, so the
		// base must be rewound before each pass.
		writerBase.ResetRead();
		kaBitMsgDelta w;
		// The first pass has no base, so everything is sent and counts as changed. Each pass also
		// records the full state in the next base.
		w.Init(haveBase ? &writerBase : nullptr, &writerNext, &delta);
		now.Write(w, previous);
		EXPECT_EQ(w.HasChanged(), !haveBase || !(now == previous));

		readerBase.ResetRead();
		delta.ResetRead();
		kaBitMsgDelta r;
		// The const cast selects the Init for reading; a plain Msg pointer would select the one
		// for writing, as above.
		r.Init(haveBase ? &readerBase : nullptr, &readerNext, static_cast<const kaBitMsg *>(&delta));
		Object got = {};
		got.Read(r, seen);
		EXPECT_TRUE(got == now) << now.name;
		EXPECT_EQ(r.HasChanged(), w.HasChanged());
		// Writer and reader build their next bases separately. They must match byte for byte, or
		// the next delta would be decoded against a different state.
		EXPECT_EQ(writerNext.Written(), readerNext.Written());
		if (haveBase && now == previous) {
			// one bit per field
			EXPECT_EQ(delta.GetSize(), 1);
			EXPECT_EQ(delta.BitOffset(), 5);
		}
		// Assignment copies the bytes, but the message must then be bound to its own copy, because
		// writerNext is destroyed at the end of this pass. Init starts an empty message, so the
		// size is set again.
		writerBase = writerNext;
		writerBase.Init(writerBase.bytes.data(), 128);
		writerBase.SetSize(writerNext.GetSize());
		readerBase = readerNext;
		readerBase.Init(readerBase.bytes.data(), 128);
		readerBase.SetSize(readerNext.GetSize());
		previous = now;
		seen = got;
		haveBase = true;
	}

	// without a delta message every field comes from the base
	writerBase.ResetRead();
	kaBitMsgDelta baseOnly;
	baseOnly.Init(&writerBase, nullptr, static_cast<const kaBitMsg *>(nullptr));
	Object fromBase = {};
	fromBase.Read(baseOnly, states[3]);
	EXPECT_TRUE(fromBase == states[3]);
	EXPECT_FALSE(baseOnly.HasChanged());
}

TEST_F(BitMsg, DeltaFieldCosts) {
	// a base value 7: WriteDelta(5, 5) differs from the base but not from old
	Msg base;
	base.WriteBits(7, 8);
	base.WriteString("50%");
	base.ResetRead();
	Msg delta;
	kaBitMsgDelta w;
	w.Init(&base, nullptr, &delta);
	// The first flag, 1, says the value differs from the base's 7; the second, 0, says it equals
	// the old value. Two bits suffice, and the reader returns its old value 5.
	w.WriteDelta(5, 5, 8);
	EXPECT_EQ(delta.Written(), (std::vector<byte>{ 0x01 }));
	EXPECT_EQ(delta.BitOffset(), 2);
	// the base holds the cleaned text, so a '%' is sent every time
	w.WriteString("50%");
	EXPECT_TRUE(w.HasChanged());
	delta.ResetRead();
	// The writer has already read through the base, and the reader must go over the same fields in
	// step with the delta.
	base.ResetRead();
	kaBitMsgDelta r;
	r.Init(&base, nullptr, static_cast<const kaBitMsg *>(&delta));
	EXPECT_EQ(r.ReadDelta(5, 8), 5);
	char text[8];
	r.ReadString(text, sizeof(text));
	EXPECT_STREQ(text, "50.");
}

TEST_F(BitMsgDict, DeltaDictionaries) {
	kaDict info, back;
	info.Set("ui_name", "Player");
	info.Set("ui_skin", "red");
	Msg base(256), delta(256), next(256);
	{
		kaBitMsgDelta w;
		// With no old base the whole dictionary is sent, and the message called base receives the
		// full state for the next writer to compare with.
		w.Init(nullptr, &base, &delta);
		w.WriteDict(info);
		EXPECT_TRUE(w.HasChanged());
	}
	base.ResetRead();
	Msg same(64);
	kaBitMsgDelta w;
	w.Init(&base, &next, &same);
	w.WriteDict(info);
	EXPECT_FALSE(w.HasChanged());
	EXPECT_EQ(same.Written(), (std::vector<byte>{ 0, 0 }));
	base.ResetRead();
	same.ResetRead();
	Msg readerNext(256);
	kaBitMsgDelta r;
	r.Init(&base, &readerNext, static_cast<const kaBitMsg *>(&same));
	r.ReadDict(back);
	EXPECT_FALSE(r.HasChanged());
	EXPECT_EQ(back.Checksum(), info.Checksum());
	// Even when nothing changed, both sides must produce a complete next base, so that a later
	// delta has the same starting point.
	EXPECT_EQ(readerNext.Written(), next.Written());
}

}  // namespace
