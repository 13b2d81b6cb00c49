// kaBitMsg: a bit-packed message written into and read from a byte buffer that
// the caller owns. Fields of 1 to 32 bits go back to back, least significant
// bit first, filling each byte from bit 0 up; strings and raw data start at the
// next byte boundary. Every network packet is built and parsed with it.
//
// kaBitMsgDelta writes or reads one object's fields against the state sent
// before (the base), producing the next base as it goes.
//
// kaBitPack and kaBitUnpack code a run of small fields (a user command) in
// registers and move it in and out of a message in one step.
#pragma once

#include <cassert>
#include <cstring>

#include "kalib/Dict.h"
#include "kalib/Lib.h"  // byte
#include "kalib/NetAdr.h"
#include "kalib/math/Bits.h"
#include "kalib/math/Math.h"
#include "kalib/math/Vector.h"

// The typed fields of a message type: each is its WriteBits / ReadBits or
// WriteDelta / ReadDelta with the field's width. A read of an exhausted message
// gives -1 cast to the field's type (255 for a byte).
template <class Msg>
class kaBitMsgFields {
public:
	void WriteChar(int c) { Self().WriteBits(c, -8); }
	void WriteByte(int c) { Self().WriteBits(c, 8); }
	void WriteShort(int c) { Self().WriteBits(c, -16); }
	void WriteUnsignedShort(int c) { Self().WriteBits(c, 16); }
	void WriteInt(int c) { Self().WriteBits(c, 32); }
	void WriteFloat(float f) { Self().WriteBits(int(kaMath::FloatBits(f)), 32); }
	void WriteFloat(float f, int exponentBits, int mantissaBits) {
		Self().WriteBits(kaMath::FloatToBits(f, exponentBits, mantissaBits), 1 + exponentBits + mantissaBits);
	}

	int ReadChar() const { return (signed char)Self().ReadBits(-8); }
	int ReadByte() const { return (unsigned char)Self().ReadBits(8); }
	int ReadShort() const { return short(Self().ReadBits(-16)); }
	int ReadUnsignedShort() const { return (unsigned short)Self().ReadBits(16); }
	int ReadInt() const { return Self().ReadBits(32); }
	float ReadFloat() const { return kaMath::BitsFloat(uint32_t(Self().ReadBits(32))); }
	float ReadFloat(int exponentBits, int mantissaBits) const {
		return kaMath::BitsToFloat(Self().ReadBits(1 + exponentBits + mantissaBits), exponentBits, mantissaBits);
	}

	void WriteDeltaChar(int oldValue, int newValue) { Self().WriteDelta(oldValue, newValue, -8); }
	void WriteDeltaByte(int oldValue, int newValue) { Self().WriteDelta(oldValue, newValue, 8); }
	void WriteDeltaShort(int oldValue, int newValue) { Self().WriteDelta(oldValue, newValue, -16); }
	void WriteDeltaUnsignedShort(int oldValue, int newValue) { Self().WriteDelta(oldValue, newValue, 16); }
	void WriteDeltaInt(int oldValue, int newValue) { Self().WriteDelta(oldValue, newValue, 32); }
	void WriteDeltaFloat(float oldValue, float newValue, int exponentBits, int mantissaBits) {
		Self().WriteDelta(kaMath::FloatToBits(oldValue, exponentBits, mantissaBits),
			kaMath::FloatToBits(newValue, exponentBits, mantissaBits), 1 + exponentBits + mantissaBits);
	}

	int ReadDeltaChar(int oldValue) const { return (signed char)Self().ReadDelta(oldValue, -8); }
	int ReadDeltaByte(int oldValue) const { return (unsigned char)Self().ReadDelta(oldValue, 8); }
	int ReadDeltaShort(int oldValue) const { return short(Self().ReadDelta(oldValue, -16)); }
	int ReadDeltaUnsignedShort(int oldValue) const { return (unsigned short)Self().ReadDelta(oldValue, 16); }
	int ReadDeltaInt(int oldValue) const { return Self().ReadDelta(oldValue, 32); }
	float ReadDeltaFloat(float oldValue, int exponentBits, int mantissaBits) const {
		const int oldBits = kaMath::FloatToBits(oldValue, exponentBits, mantissaBits);
		return kaMath::BitsToFloat(Self().ReadDelta(oldBits, 1 + exponentBits + mantissaBits), exponentBits, mantissaBits);
	}

private:
	Msg &Self() { return static_cast<Msg &>(*this); }
	const Msg &Self() const { return static_cast<const Msg &>(*this); }
};

class kaBitMsg : public kaBitMsgFields<kaBitMsg> {
public:
	kaBitMsg();
	friend class kaBitPack;
	friend class kaBitUnpack;

	// Binds a caller's buffer of length bytes; the read-only form cannot be written.
	void Init(byte *data, int length) {
		writeBuffer = data;
		readBuffer = data;
		maxSize = length;
	}
	void Init(const byte *data, int length) {
		writeBuffer = nullptr;
		readBuffer = data;
		maxSize = length;
	}
	byte *GetData() { return writeBuffer; }
	const byte *GetData() const { return readBuffer; }
	int GetMaxSize() const { return maxSize; }

	void SetAllowOverflow(bool set) { allowOverflow = set; }
	bool IsOverflowed() const { return overflowed; }

	// Bytes in use; a partly filled last byte counts.
	int GetSize() const { return usedBytes; }
	// After a packet was received into the buffer; at most the buffer's size.
	void SetSize(int size) { usedBytes = size > maxSize ? maxSize : size; }
	int WritableBytes() const { return maxSize - usedBytes; }
	int GetReadCount() const { return readByteCount; }
	int UnreadBytes() const { return usedBytes - readByteCount; }
	int RemainingWriteBits() const { return (maxSize - usedBytes) * 8 + ((8 - writeBitOffset) & 7); }
	int RemainingReadBits() const { return (usedBytes - readByteCount) * 8 + ((8 - readBitOffset) & 7); }

	void ResetWrite() {
		usedBytes = 0;
		writeBitOffset = 0;
		overflowed = false;
	}
	void ResetRead() const {
		readByteCount = 0;
		readBitOffset = 0;
	}
	// The write position, to take later writes back with RewindWrite.
	void MarkWrite(int &size, int &bitOffset) const {
		size = usedBytes;
		bitOffset = writeBitOffset;
	}
	void RewindWrite(int size, int bitOffset) {
		usedBytes = size;
		writeBitOffset = bitOffset;
		if (writeBitOffset != 0) {
			writeBuffer[usedBytes - 1] &= byte((1 << writeBitOffset) - 1);
		}
	}
	void MarkRead(int &count, int &bitOffset) const {
		count = readByteCount;
		bitOffset = readBitOffset;
	}
	void RewindRead(int count, int bitOffset) const {
		readByteCount = count;
		readBitOffset = bitOffset;
	}
	// The next read starts at a byte boundary.
	void ReadByteAlign() const { readBitOffset = 0; }

	// numBits 1..32 is an unsigned field, -1..-31 a signed one. A value that does
	// not fit warns and its low bits are written all the same.
	void WriteBits(int value, int numBits) {
		const int n = numBits < 0 ? -numBits : numBits;
		if (writeBuffer && FitsWidth(value, numBits) && n <= RemainingWriteBits()) {
			PutBits(uint32_t(value) & (~0u >> (32 - n)), n);
			return;
		}
		WriteBitsChecked(value, numBits);
	}
	// The next field, or -1 (the read position unchanged) when too few bits remain.
	int ReadBits(int numBits) const {
		const int n = numBits < 0 ? -numBits : numBits;
		if (readBuffer && ValidWidth(numBits) && n <= RemainingReadBits()) {
			return SignExtend(uint32_t(GetBits(n)), numBits);
		}
		return ReadBitsChecked(numBits);
	}

	void WriteDirection(const kaVec3 &dir, int numBits) { WriteBits(DirToBits(dir, numBits), numBits); }
	kaVec3 ReadDirection(int numBits) const { return BitsToDir(ReadBits(numBits), numBits); }

	// Moves the write position to a byte boundary and reserves length bytes there;
	// null when overflow is allowed and the whole buffer holds fewer bytes (the
	// message is then emptied and marked overflowed).
	byte *GetByteSpace(int length);
	// The text (null is empty) and a 0 byte at the next byte boundary; at most
	// maxLength - 1 characters unless maxLength is negative; with make7Bit every
	// byte above 127 is written as '.'.
	void WriteString(const char *s, int maxLength = -1, bool make7Bit = true);
	// Up to a 0 or 255 byte or the message's end; keeps at most bufferSize - 1
	// bytes with '%' turned into '.', and always terminates. Returns the length kept.
	int ReadString(char *buffer, int bufferSize) const;
	void WriteData(const void *data, int length);
	// At the next byte boundary, at most length bytes (skipped when data is null);
	// returns the bytes consumed.
	int ReadData(void *data, int length) const;
	// The four address bytes at a byte boundary, then the port in 16 bits.
	void WriteNetadr(const netadr_t adr);
	void ReadNetadr(netadr_t *adr) const;

	// One bit 0 when the value is unchanged, else 1 and the new value.
	void WriteDelta(int oldValue, int newValue, int numBits) {
		const int n = numBits < 0 ? -numBits : numBits;
		// flag and value in one step where both fit; otherwise one by one, so
		// that an overflow between them empties the message as it would
		if (writeBuffer && FitsWidth(newValue, numBits) && 1 + n <= RemainingWriteBits()) {
			if (oldValue == newValue) {
				PutBits(0, 1);
			} else {
				PutBits((uint64_t(uint32_t(newValue) & (~0u >> (32 - n))) << 1) | 1, 1 + n);
			}
			return;
		}
		WriteDeltaChecked(oldValue, newValue, numBits);
	}
	int ReadDelta(int oldValue, int numBits) const {
		const int n = numBits < 0 ? -numBits : numBits;
		if (readBuffer && ValidWidth(numBits) && 1 + n <= RemainingReadBits()) {
			return GetBits(1) ? SignExtend(uint32_t(GetBits(n)), numBits) : oldValue;
		}
		return ReadDeltaChecked(oldValue, numBits);
	}

	// Counters: the number of low bits in which old and new differ (3, 4 or 5
	// bits), then those bits of the new value.
	void WriteDeltaByteCounter(int oldValue, int newValue) { WriteDeltaCounter(oldValue, newValue, 3); }
	void WriteDeltaShortCounter(int oldValue, int newValue) { WriteDeltaCounter(oldValue, newValue, 4); }
	void WriteDeltaIntCounter(int oldValue, int newValue) { WriteDeltaCounter(oldValue, newValue, 5); }
	int ReadDeltaByteCounter(int oldValue) const { return ReadDeltaCounter(oldValue, 3); }
	int ReadDeltaShortCounter(int oldValue) const { return ReadDeltaCounter(oldValue, 4); }
	int ReadDeltaIntCounter(int oldValue) const { return ReadDeltaCounter(oldValue, 5); }

	// The pairs that differ from base (keys, then values; values compared ignoring
	// case), an empty string, the keys base has and dict lacks, an empty string.
	// Without a base every pair. True when anything was written.
	bool WriteDeltaDict(const kaDict &dict, const kaDict *base);
	// dict becomes base (or empty) with the difference applied; true when it changed.
	bool ReadDeltaDict(kaDict &dict, const kaDict *base) const;

	// A unit vector in numBits (6..32) bits: per component a sign bit and a
	// magnitude of numBits / 3 - 1 bits, z lowest.
	static int DirToBits(const kaVec3 &dir, int numBits);
	static kaVec3 BitsToDir(int bits, int numBits);

private:
	byte *writeBuffer;        // null while not writable
	const byte *readBuffer;   // the same buffer as writeBuffer for a writable message
	int maxSize;              // bytes of the buffer
	int usedBytes;            // bytes in use
	int writeBitOffset;       // bit of byte usedBytes - 1 the next write goes to; 0: a new byte
	mutable int readByteCount;  // bytes the reader has entered
	mutable int readBitOffset;  // bit of byte readByteCount - 1 read next; 0: a new byte
	bool allowOverflow;       // an overflow empties the message instead of stopping the engine
	bool overflowed;          // an overflow emptied the message since the last ResetWrite

	// Whether numBits more bits overflow; empties the message when allowed.
	bool CheckOverflow(int numBits);
	// The forms with every check, warning and error, for what the inline
	// paths above do not take.
	void WriteBitsChecked(int value, int numBits);
	int ReadBitsChecked(int numBits) const;
	void WriteDeltaChecked(int oldValue, int newValue, int numBits);
	int ReadDeltaChecked(int oldValue, int numBits) const;

	static bool ValidWidth(int numBits) { return numBits != 0 && numBits >= -31 && numBits <= 32; }
	// A valid width that holds the value.
	static bool FitsWidth(int value, int numBits) {
		if (numBits > 0) {
			return numBits == 32 || (numBits < 32 && (uint32_t(value) >> numBits) == 0);
		}
		if (numBits < 0 && numBits >= -31) {
			const int half = 1 << (-numBits - 1);
			return value >= -half && value < half;
		}
		return false;
	}
	static int SignExtend(uint32_t value, int numBits) {
		if (numBits < 0 && (value & (1u << (-numBits - 1)))) {
			value |= ~0u << -numBits;
		}
		return int(value);
	}
	// The bits go in at once: the partial last byte and the new ones are one
	// little-endian word. numBits is 1 to 33, and they fit.
	void PutBits(uint64_t bits, int numBits) {
		const int offset = writeBitOffset;
		byte *out = writeBuffer + usedBytes - (offset ? 1 : 0);
		if (offset) {
			bits = (bits << offset) | *out;
		}
		const int total = offset + numBits;
		const int bytes = (total + 7) >> 3;
		for (int i = 0; i < bytes; i++) {
			out[i] = byte(bits >> (8 * i));
		}
		usedBytes += bytes - (offset ? 1 : 0);
		writeBitOffset = total & 7;
	}
	// The next numBits (1 to 33) bits; the caller checked that they are there.
	uint64_t GetBits(int numBits) const {
		const int offset = readBitOffset;
		const byte *in = readBuffer + readByteCount - (offset ? 1 : 0);
		const int total = offset + numBits;
		const int bytes = (total + 7) >> 3;
		uint64_t word = 0;
		for (int i = 0; i < bytes; i++) {
			word |= uint64_t(in[i]) << (8 * i);
		}
		readByteCount += bytes - (offset ? 1 : 0);
		readBitOffset = total & 7;
		return (word >> offset) & (~uint64_t(0) >> (64 - numBits));
	}
	void WriteDeltaCounter(int oldValue, int newValue, int prefixBits);
	int ReadDeltaCounter(int oldValue, int prefixBits) const;
};

// A run of fields gathered in registers and written in one step: the same
// bits as the message's own WriteBits, WriteDelta and WriteDeltaIntCounter
// calls would make one by one from the write position the packer was made at.
// Fields gather in a 64-bit word; Flush moves its whole bytes to the stage, and
// must come before more than 57 bits have gathered. Each value must fit
// its width (the field calls would warn). The stage is the caller's, apart from
// the packer, so that the packer's state stays in registers.
class kaBitPack {
public:
	static const int MAX_BITS = 160;  // the longest run
	struct Stage {
		byte bytes[MAX_BITS / 8 + 1 + 8];  // the run's bytes, and room for a whole store
	};

	kaBitPack(kaBitMsg &msg, Stage &stage) : msg(msg), staged(stage.bytes) {
		start = msg.usedBytes - (msg.writeBitOffset ? 1 : 0);
		// the bits already in the partial byte stay; the run goes on above them
		if (msg.writeBuffer && msg.writeBitOffset) {
			held = msg.writeBuffer[start];
			heldBits = msg.writeBitOffset;
		}
		lead = heldBits;
	}

	// bits has nothing above its numBits bits.
	void Put(uint64_t bits, int numBits) {
		held |= bits << heldBits;
		heldBits += numBits;
	}
	// numBits is 1 to 32 for an unsigned field, -1 to -31 for a signed one.
	void PutBits(int value, int numBits) {
		const int n = numBits < 0 ? -numBits : numBits;
		Put(uint32_t(value) & (~0u >> (32 - n)), n);
	}
	// A 0 bit when the value is unchanged, else a 1 bit and the new value
	// (numBits at most 31 here).
	void PutDelta(int oldValue, int newValue, int numBits) {
		const int n = numBits < 0 ? -numBits : numBits;
		if (oldValue == newValue) {
			Put(0, 1);
		} else {
			Put((uint64_t(uint32_t(newValue) & (~0u >> (32 - n))) << 1) | 1, 1 + n);
		}
	}
	// The number of low bits in which the values differ (at most what
	// prefixBits hold), then those bits of the new value.
	void PutDeltaCounter(int oldValue, int newValue, int prefixBits) {
		const int maxCount = (1 << prefixBits) - 1;
		int count = kaBits::BitWidth(uint32_t(oldValue ^ newValue));
		count = count > maxCount ? maxCount : count;
		const uint64_t low = uint64_t(uint32_t(newValue)) & ((uint64_t(1) << count) - 1);
		Put(uint64_t(count) | (low << prefixBits), prefixBits + count);
	}
	// The whole bytes gathered go to the stage (the partial one too, to be
	// stored again as it fills).
	void Flush() {
		StoreLE64(staged + stagedBytes, held);
		const int whole = heldBits >> 3;
		stagedBytes += whole;
		held >>= 8 * whole;
		heldBits &= 7;
	}

	// Writes the run; false, with nothing written, when the message cannot be
	// written or has no room for it all.
	bool Commit() {
		Flush();
		const int bytes = stagedBytes + (heldBits ? 1 : 0);
		const int runBits = stagedBytes * 8 + heldBits - lead;
		if (!msg.writeBuffer || runBits > msg.RemainingWriteBits()) {
			return false;
		}
		CopyShort(msg.writeBuffer + start, staged, bytes);
		msg.usedBytes = start + bytes;
		msg.writeBitOffset = heldBits;
		return true;
	}

private:
	kaBitMsg &msg;
	byte *staged;
	int start;             // the byte the run's first bit goes into
	int lead;              // the bits of that byte written before the run
	uint64_t held = 0;     // the bits of the partial byte and above
	int heldBits = 0;      // 0 to 7 after a flush
	int stagedBytes = 0;   // bytes complete in staged

	static void StoreLE64(byte *p, uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
		v = __builtin_bswap64(v);
#endif
		memcpy(p, &v, sizeof(v));
	}
	// n (0 to 24) bytes, in overlapping pieces of fixed size rather than a call.
	static void CopyShort(byte *to, const byte *from, int n) {
		if (n >= 8) {
			memcpy(to, from, 8);
			if (n > 16) {
				memcpy(to + 8, from + 8, 8);
			}
			memcpy(to + n - 8, from + n - 8, 8);
		} else if (n >= 4) {
			memcpy(to, from, 4);
			memcpy(to + n - 4, from + n - 4, 4);
		} else {
			for (int i = 0; i < n; i++) {
				to[i] = from[i];
			}
		}
	}
};

// Fields taken from a message without a check each, the same as the message's
// own ReadBits, ReadDelta and ReadDeltaIntCounter calls give for fields that
// are all there. Refill brings at least 57 bits (past the message's end,
// zeros), which the takes after it may use up. Commit moves the read
// position past the fields taken only when they were all there; otherwise the
// caller reads field by field, which gives a field cut short what ReadBits
// gives.
class kaBitUnpack {
public:
	explicit kaBitUnpack(const kaBitMsg &msg)
		: msg(msg), data(msg.readBuffer), end(msg.readBuffer ? msg.usedBytes : 0),
		  bit(msg.readBitOffset ? (msg.readByteCount - 1) * 8 + msg.readBitOffset : msg.readByteCount * 8) {}

	void Refill() {
		const int index = bit >> 3;
		uint64_t word = 0;
		if (index + 8 <= end) {
			memcpy(&word, data + index, sizeof(word));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
			word = __builtin_bswap64(word);
#endif
		} else {
			for (int i = index; i < end; i++) {
				word |= uint64_t(data[i]) << (8 * (i - index));
			}
		}
		window = word >> (bit & 7);
	}

	// numBits as for ReadBits.
	int TakeBits(int numBits) {
		const int n = numBits < 0 ? -numBits : numBits;
		const uint32_t value = uint32_t(window) & (~0u >> (32 - n));
		Use(n);
		return kaBitMsg::SignExtend(value, numBits);
	}
	// numBits at most 31 here. A branch on the flag: which fields change is
	// mostly the same from one command to the next, and a predicted branch lets
	// the fields after it start before the flag is read.
	int TakeDelta(int oldValue, int numBits) {
		const int n = numBits < 0 ? -numBits : numBits;
		if (window & 1) {
			const int value = kaBitMsg::SignExtend(uint32_t(window >> 1) & (~0u >> (32 - n)), numBits);
			Use(1 + n);
			return value;
		}
		Use(1);
		return oldValue;
	}
	int TakeDeltaCounter(int oldValue, int prefixBits) {
		const int count = int(window & ((1u << prefixBits) - 1));
		const uint32_t low = uint32_t((uint64_t(1) << count) - 1);
		const uint32_t value = (uint32_t(oldValue) & ~low) | (uint32_t(window >> prefixBits) & low);
		Use(prefixBits + count);
		return int(value);
	}

	// Moves the message's read position past what was taken; false, with the
	// position unchanged, when the message holds fewer bits.
	bool Commit() const {
		if (!data || bit > end * 8) {
			return false;
		}
		msg.readByteCount = (bit + 7) >> 3;
		msg.readBitOffset = bit & 7;
		return true;
	}

private:
	const kaBitMsg &msg;
	const byte *data;
	int end;              // bytes that may be read
	int bit;              // the next bit's place in the message
	uint64_t window = 0;  // the bits from there on

	void Use(int numBits) {
		window >>= numBits;
		bit += numBits;
	}
};

class kaBitMsgDelta : public kaBitMsgFields<kaBitMsgDelta> {
public:
	kaBitMsgDelta() : base(nullptr), nextBase(nullptr), deltaWriteMsg(nullptr), deltaReadMsg(nullptr), changed(false) {}

	// For writing: base may be null (every field is sent in full), newBase too.
	void Init(const kaBitMsg *base, kaBitMsg *newBase, kaBitMsg *delta) {
		this->base = base;
		this->nextBase = newBase;
		this->deltaWriteMsg = delta;
		this->deltaReadMsg = delta;
		this->changed = false;
	}
	// For reading: without a delta message every field comes from the base.
	void Init(const kaBitMsg *base, kaBitMsg *newBase, const kaBitMsg *delta) {
		this->base = base;
		this->nextBase = newBase;
		this->deltaWriteMsg = nullptr;
		this->deltaReadMsg = delta;
		this->changed = false;
	}
	bool HasChanged() const { return changed; }

	void WriteBits(int value, int numBits);
	int ReadBits(int numBits) const;
	void WriteDelta(int oldValue, int newValue, int numBits);
	int ReadDelta(int oldValue, int numBits) const;
	void WriteString(const char *s, int maxLength = -1);
	void ReadString(char *buffer, int bufferSize) const;
	// length below 1024
	void WriteData(const void *data, int length);
	void ReadData(void *data, int length) const;
	void WriteDict(const kaDict &dict);
	void ReadDict(kaDict &dict);
	void WriteDeltaByteCounter(int oldValue, int newValue) { WriteDeltaCounter(oldValue, newValue, 8); }
	void WriteDeltaShortCounter(int oldValue, int newValue) { WriteDeltaCounter(oldValue, newValue, 16); }
	void WriteDeltaIntCounter(int oldValue, int newValue) { WriteDeltaCounter(oldValue, newValue, 32); }
	int ReadDeltaByteCounter(int oldValue) const { return ReadDeltaCounter(oldValue, 8); }
	int ReadDeltaShortCounter(int oldValue) const { return ReadDeltaCounter(oldValue, 16); }
	int ReadDeltaIntCounter(int oldValue) const { return ReadDeltaCounter(oldValue, 32); }

	void WriteDirection(const kaVec3 &dir, int numBits) { WriteBits(kaBitMsg::DirToBits(dir, numBits), numBits); }
	kaVec3 ReadDirection(int numBits) const { return kaBitMsg::BitsToDir(ReadBits(numBits), numBits); }

private:
	static const int MAX_DATA_BUFFER = 1024;

	const kaBitMsg *base;          // the previous full state, read field by field; null: none
	kaBitMsg *nextBase;            // receives every field's new value in full
	kaBitMsg *deltaWriteMsg;       // the delta being written
	const kaBitMsg *deltaReadMsg;  // the delta being read
	mutable bool changed;

	void WriteDeltaCounter(int oldValue, int newValue, int counterBits);
	int ReadDeltaCounter(int oldValue, int counterBits) const;
	// One integer field: in full into the next base; against the base a flag
	// bit, and writeToDelta's form of the field when it differs.
	template <class Write>
	void WriteIntField(int value, int numBits, Write writeToDelta);
	// The base's value unless the delta says readFromDelta's value follows.
	template <class Read>
	int ReadIntField(int numBits, Read readFromDelta) const;
};
