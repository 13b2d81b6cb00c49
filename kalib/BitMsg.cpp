/*
 * Packs values into messages bit by bit and can code a message as its difference from an earlier
 * one. In kaBitMsg numbers follow each other without gaps, while strings, data blocks and
 * addresses start at a byte boundary. kaBitMsgDelta joins several messages: it takes a field's old
 * value from base, passes what differs through the delta message and puts the full value into
 * nextBase. Nothing in the stream names a field, so writer and reader must handle the same fields
 * in the same order and widths, and must agree on whether there is a base.
 */
#include "kalib/BitMsg.h"
#include "kalib/services/Common.h"

#include <cmath>

kaBitMsg::kaBitMsg()
	: writeBuffer(nullptr), readBuffer(nullptr), maxSize(0), usedBytes(0), writeBitOffset(0),
	  readByteCount(0), readBitOffset(0), allowOverflow(false), overflowed(false) {}

bool kaBitMsg::CheckOverflow(int numBits) {
	assert(numBits >= 0);
	if (numBits <= RemainingWriteBits()) {
		return false;
	}
	if (!allowOverflow) {
		kaLib::common->FatalError("kaBitMsg: overflow without allowOverflow set");
	}
	// a write larger than the whole buffer (a peer's long string) empties the
	// message like any other overflow; the caller writes nothing
	kaLib::common->Printf("kaBitMsg: overflow\n");
	ResetWrite();
	// Set after the reset, so that the reset cannot clear it. A caller that allows overflow has to
	// look at this flag, since later writes simply carry on in the emptied message.
	overflowed = true;
	return true;
}

byte *kaBitMsg::GetByteSpace(int length) {
	if (!writeBuffer) {
		kaLib::common->FatalError("kaBitMsg::GetByteSpace: cannot write to message");
	}
	// Gives up the unused bits of the last byte, so the block starts at a byte boundary. After an
	// overflow the message is empty, and a block that fits the whole buffer still goes in: with
	// maxSize 16, 12 bytes used and length 8, the old 12 are lost and the 8 start at byte 0. Null
	// comes back only when length exceeds maxSize.
	writeBitOffset = 0;
	if (CheckOverflow(length * 8) && length > maxSize) {
		return nullptr;
	}
	byte *space = writeBuffer + usedBytes;
	usedBytes += length;
	return space;
}

void kaBitMsg::WriteBitsChecked(int value, int numBits) {
	if (!writeBuffer) {
		kaLib::common->Error("kaBitMsg::WriteBits: cannot write to message");
	}
	if (!ValidWidth(numBits)) {
		kaLib::common->Error("kaBitMsg::WriteBits: bad numBits %i", numBits);
	}
	if (!FitsWidth(value, numBits)) {
		kaLib::common->Warning("kaBitMsg::WriteBits: value overflow %d %d", value, numBits);
	}
	// A negative numBits marks a signed field. The mask keeps the low bits, so -3 with numBits -4
	// goes out as 13. Shifting ~0u down also works for 32 bits, where 1u << 32 would be undefined.
	const int bits = numBits < 0 ? -numBits : numBits;
	if (CheckOverflow(bits)) {
		return;
	}
	PutBits(uint32_t(value) & (~0u >> (32 - bits)), bits);
}

int kaBitMsg::ReadBitsChecked(int numBits) const {
	if (!readBuffer) {
		kaLib::common->FatalError("kaBitMsg::ReadBits: cannot read from message");
	}
	if (!ValidWidth(numBits)) {
		kaLib::common->FatalError("kaBitMsg::ReadBits: bad numBits %i", numBits);
	}
	const int n = numBits < 0 ? -numBits : numBits;
	// With too few bits left nothing is consumed and the result is -1. A signed field can hold -1
	// too, so a caller that must tell the two apart checks RemainingReadBits first, as ReadString
	// does.
	if (n > RemainingReadBits()) {
		return -1;
	}
	return SignExtend(uint32_t(GetBits(n)), numBits);
}

void kaBitMsg::WriteString(const char *s, int maxLength, bool make7Bit) {
	assert(maxLength != 0);
	if (!s) {
		if (byte *out = GetByteSpace(1)) {
			*out = 0;
		}
		return;
	}
	int l = int(strlen(s));
	// a negative maxLength is a huge one
	if (unsigned(l) >= unsigned(maxLength)) {
		// maxLength includes the terminator: "hello" with maxLength 4 goes out as "hel" and a 0
		// byte.
		l = maxLength - 1;
	}
	byte *out = GetByteSpace(l + 1);
	if (!out) {
		return;
	}
	for (int i = 0; i < l; i++) {
		const byte c = byte(s[i]);
		out[i] = make7Bit && c > 127 ? byte('.') : c;
	}
	out[l] = 0;
}

int kaBitMsg::ReadString(char *buffer, int bufferSize) const {
	assert(bufferSize >= 1);
	readBitOffset = 0;
	int l = 0;
	while (RemainingReadBits() >= 8) {
		int c = ReadBits(8);
		// 255 ends a string just as 0 does. Below, '%' is turned into '.', so "50%" is read as
		// "50.".
		if (c == 0 || c == 255) {
			break;
		}
		if (c == '%') {
			c = '.';
		}
		// the rest of a long string is read and dropped
		if (l < bufferSize - 1) {
			buffer[l++] = char(c);
		}
	}
	buffer[l] = '\0';
	return l;
}

void kaBitMsg::WriteData(const void *data, int length) {
	if (byte *out = GetByteSpace(length)) {
		memcpy(out, data, size_t(length));
	}
}

int kaBitMsg::ReadData(void *data, int length) const {
	assert(length >= 0);
	readBitOffset = 0;
	// A short message yields fewer bytes, so callers need the returned count. With null data the
	// bytes are skipped.
	const int count = length < UnreadBytes() ? length : UnreadBytes();
	if (data) {
		memcpy(data, readBuffer + readByteCount, size_t(count));
	}
	readByteCount += count;
	return count;
}

void kaBitMsg::WriteNetadr(const netadr_t adr) {
	byte *out = GetByteSpace(4);
	if (!out) {
		return;
	}
	memcpy(out, adr.ip, 4);
	WriteUnsignedShort(adr.port);
}

void kaBitMsg::ReadNetadr(netadr_t *adr) const {
	// The writer sends only the address bytes and the port, so the type is fixed here.
	adr->type = NA_IP;
	// the writer puts the address bytes at a byte boundary
	readBitOffset = 0;
	for (int i = 0; i < 4; i++) {
		adr->ip[i] = byte(ReadByte());
	}
	adr->port = static_cast<unsigned short>(ReadUnsignedShort());
}

void kaBitMsg::WriteDeltaChecked(int oldValue, int newValue, int numBits) {
	if (oldValue == newValue) {
		WriteBits(0, 1);
		return;
	}
	WriteBits(1, 1);
	WriteBits(newValue, numBits);
}

int kaBitMsg::ReadDeltaChecked(int oldValue, int numBits) const {
	// a message with no bits left reads the flag as -1: the value follows
	if (ReadBits(1)) {
		return ReadBits(numBits);
	}
	return oldValue;
}

// The number of low bits in which the two values differ.
static int DifferingBits(int oldValue, int newValue) {
	return kaBits::BitWidth(uint32_t(oldValue ^ newValue));
}

void kaBitMsg::WriteDeltaCounter(int oldValue, int newValue, int prefixBits) {
	// Only the low bits up to the highest changed one are sent, after their count. From 5 to 6
	// (binary 101 to 110) two bits differ: the count 2 goes out, then 6 & 3 = 2, and the reader
	// forms (5 & ~3) | 2 = 6. Both ends must therefore use the same oldValue.
	int count = DifferingBits(oldValue, newValue);
	// a change in the counter's top bit needs one more than the prefix holds:
	// send the bits below it, so the reader stays in step
	const int maxCount = (1 << prefixBits) - 1;
	if (count > maxCount) {
		count = maxCount;
	}
	WriteBits(count, prefixBits);
	if (count) {
		WriteBits(int(uint32_t(newValue) & ((1u << count) - 1)), count);
	}
}

int kaBitMsg::ReadDeltaCounter(int oldValue, int prefixBits) const {
	const int count = ReadBits(prefixBits);
	if (count == 0) {
		return oldValue;
	}
	if (count < 0) {
		return -1;
	}
	const uint32_t low = (1u << count) - 1;
	// If the message ends before the low bits, ReadBits gives -1, whose set bits make the whole
	// result -1, the same answer as for a missing count.
	return int((uint32_t(oldValue) & ~low) | uint32_t(ReadBits(count)));
}

// The stream is a list of key and value pairs, an empty string, a list of removed keys and another
// empty string. Without a base all pairs are sent and the second list is empty, so ReadDeltaDict
// needs one format only. Both end marks are written even when nothing changed, and a key must not
// be empty, as it would read as an end mark.
bool kaBitMsg::WriteDeltaDict(const kaDict &dict, const kaDict *base) {
	bool changed = false;
	if (base) {
		for (int i = 0; i < dict.GetNumKeyVals(); i++) {
			const kaKeyValue *kv = dict.GetKeyVal(i);
			const kaKeyValue *basekv = base->FindKey(kv->GetKey());
			// exactly: a change of case alone is a change the receiver must see
			if (basekv == nullptr || basekv->GetValue().Cmp(kv->GetValue()) != 0) {
				WriteString(kv->GetKey());
				WriteString(kv->GetValue());
				changed = true;
			}
		}
		WriteString("");
		for (int i = 0; i < base->GetNumKeyVals(); i++) {
			const kaKeyValue *basekv = base->GetKeyVal(i);
			if (dict.FindKey(basekv->GetKey()) == nullptr) {
				WriteString(basekv->GetKey());
				changed = true;
			}
		}
		WriteString("");
		return changed;
	}
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		WriteString(dict.GetKeyVal(i)->GetKey());
		WriteString(dict.GetKeyVal(i)->GetValue());
	}
	WriteString("");
	WriteString("");
	return dict.GetNumKeyVals() > 0;
}

bool kaBitMsg::ReadDeltaDict(kaDict &dict, const kaDict *base) const {
	char key[1024];
	char value[1024];
	bool changed = false;
	if (base) {
		dict = *base;
	} else {
		dict.Clear();
	}
	// ReadString also returns 0 when the message has run out, so a short message ends both loops.
	while (ReadString(key, sizeof(key)) != 0) {
		ReadString(value, sizeof(value));
		dict.Set(key, value);
		changed = true;
	}
	while (ReadString(key, sizeof(key)) != 0) {
		dict.Delete(key);
		changed = true;
	}
	return changed;
}

int kaBitMsg::DirToBits(const kaVec3 &dir, int numBits) {
	assert(numBits >= 6 && numBits <= 32);
	assert(dir.LengthSqr() < 1.01f);
	// Each component gets n bits, the top one for the sign, with x highest and z lowest. With 24
	// bits n is 8 and max 127: 0.25 becomes int(32.25) = 32 and -0.25 becomes 32 | 128 = 160.
	// Below 6 bits max would be 0 and the bias a division by zero; bits beyond 3 * n stay unused.
	const int n = numBits / 3;
	const int max = (1 << (n - 1)) - 1;
	const float bias = 0.5f / float(max);
	// magnitude rounded to the nearest step, with the float's own sign bit above it
	auto component = [&](float c) {
		const int magnitude = int((fabsf(c) + bias) * float(max));
		return uint32_t(magnitude) | (uint32_t(kaMath::SignBitSet(c)) << (n - 1));
	};
	const uint32_t bits = component(dir.z) | (component(dir.y) << n) | (component(dir.x) << (2 * n));
	return int(bits);
}

kaVec3 kaBitMsg::BitsToDir(int bits, int numBits) {
	static const float sign[2] = { 1.0f, -1.0f };
	assert(numBits >= 6 && numBits <= 32);
	const int n = numBits / 3;
	const int max = (1 << (n - 1)) - 1;
	const float invMax = 1.0f / float(max);
	auto component = [&](int shift) {
		return sign[(bits >> (shift + n - 1)) & 1] * float((bits >> shift) & max) * invMax;
	};
	kaVec3 dir(component(2 * n), component(n), component(0));
	// one Newton step from the bit-trick estimate of 1 / sqrt
	const float lengthSqr = dir.LengthSqr();
	float r = kaMath::BitsFloat(0x5F3759DFu - (kaMath::FloatBits(lengthSqr) >> 1));
	r = r * (1.5f - 0.5f * lengthSqr * r * r);
	// Rounding the components changed the length, so the vector is scaled back to about 1, not
	// exactly 1. A direction whose magnitudes are all 0 stays the zero vector, as r is finite even
	// then.
	return dir * r;
}

// ------------------------------------------------------------------- deltas

template <class Write>
void kaBitMsgDelta::WriteIntField(int value, int numBits, Write writeToDelta) {
	if (nextBase) {
		nextBase->WriteBits(value, numBits);
	}
	if (!base) {
		writeToDelta();
		changed = true;
		return;
	}
	// Reading the old value also moves base on to the next field, so it has to happen for
	// unchanged fields too. An unchanged field costs a single 0 bit; a changed one costs a 1 bit
	// and whatever writeToDelta sends. Without a base there is no flag at all.
	if (base->ReadBits(numBits) == value) {
		deltaWriteMsg->WriteBits(0, 1);
		return;
	}
	deltaWriteMsg->WriteBits(1, 1);
	writeToDelta();
	changed = true;
}

template <class Read>
int kaBitMsgDelta::ReadIntField(int numBits, Read readFromDelta) const {
	int value;
	if (!base) {
		value = readFromDelta();
		changed = true;
	} else {
		const int baseValue = base->ReadBits(numBits);
		// an exhausted delta reads its flag as -1: the field follows
		if (!deltaReadMsg || deltaReadMsg->ReadBits(1) == 0) {
			value = baseValue;
		} else {
			value = readFromDelta();
			changed = true;
		}
	}
	if (nextBase) {
		nextBase->WriteBits(value, numBits);
	}
	return value;
}

void kaBitMsgDelta::WriteBits(int value, int numBits) {
	WriteIntField(value, numBits, [&] { deltaWriteMsg->WriteBits(value, numBits); });
}

int kaBitMsgDelta::ReadBits(int numBits) const {
	return ReadIntField(numBits, [&] { return deltaReadMsg->ReadBits(numBits); });
}

void kaBitMsgDelta::WriteDelta(int oldValue, int newValue, int numBits) {
	// The value is compared with base first and with oldValue only inside WriteDelta, which adds
	// its own flag. A newValue that equals oldValue but differs from base is sent as the bits 1
	// and 0.
	WriteIntField(newValue, numBits, [&] { deltaWriteMsg->WriteDelta(oldValue, newValue, numBits); });
}

int kaBitMsgDelta::ReadDelta(int oldValue, int numBits) const {
	return ReadIntField(numBits, [&] { return deltaReadMsg->ReadDelta(oldValue, numBits); });
}

// Counters go into the bases in full and into the delta message counter-coded.
void kaBitMsgDelta::WriteDeltaCounter(int oldValue, int newValue, int counterBits) {
	WriteIntField(newValue, counterBits, [&] {
		switch (counterBits) {
		case 8: deltaWriteMsg->WriteDeltaByteCounter(oldValue, newValue); break;
		case 16: deltaWriteMsg->WriteDeltaShortCounter(oldValue, newValue); break;
		default: deltaWriteMsg->WriteDeltaIntCounter(oldValue, newValue); break;
		}
	});
}

int kaBitMsgDelta::ReadDeltaCounter(int oldValue, int counterBits) const {
	return ReadIntField(counterBits, [&] {
		switch (counterBits) {
		case 8: return deltaReadMsg->ReadDeltaByteCounter(oldValue);
		case 16: return deltaReadMsg->ReadDeltaShortCounter(oldValue);
		default: return deltaReadMsg->ReadDeltaIntCounter(oldValue);
		}
	});
}

void kaBitMsgDelta::WriteString(const char *s, int maxLength) {
	if (nextBase) {
		nextBase->WriteString(s, maxLength);
	}
	if (!base) {
		deltaWriteMsg->WriteString(s, maxLength);
		changed = true;
		return;
	}
	char baseString[MAX_DATA_BUFFER];
	base->ReadString(baseString, sizeof(baseString));
	if (kaStr::Cmp(s ? s : "", baseString) == 0) {
		deltaWriteMsg->WriteBits(0, 1);
		return;
	}
	deltaWriteMsg->WriteBits(1, 1);
	deltaWriteMsg->WriteString(s, maxLength);
	changed = true;
}

void kaBitMsgDelta::ReadString(char *buffer, int bufferSize) const {
	if (!base) {
		deltaReadMsg->ReadString(buffer, bufferSize);
		changed = true;
	} else {
		char baseString[MAX_DATA_BUFFER];
		base->ReadString(baseString, sizeof(baseString));
		if (!deltaReadMsg || deltaReadMsg->ReadBits(1) == 0) {
			kaStr::Copynz(buffer, baseString, bufferSize);
		} else {
			deltaReadMsg->ReadString(buffer, bufferSize);
			changed = true;
		}
	}
	if (nextBase) {
		nextBase->WriteString(buffer);
	}
}

// The base's bytes of a data field; what a short base lacks reads as zeros.
static void ReadBaseData(const kaBitMsg *base, byte *baseData, int length) {
	const int got = base->ReadData(baseData, length);
	memset(baseData + got, 0, size_t(length - got));
}

void kaBitMsgDelta::WriteData(const void *data, int length) {
	if (nextBase) {
		nextBase->WriteData(data, length);
	}
	if (!base) {
		deltaWriteMsg->WriteData(data, length);
		changed = true;
		return;
	}
	byte baseData[MAX_DATA_BUFFER];
	assert(length < int(sizeof(baseData)));
	// The reader pads a short base in the same way, so a 0 flag gives it the very bytes compared
	// here.
	ReadBaseData(base, baseData, length);
	if (memcmp(data, baseData, size_t(length)) == 0) {
		deltaWriteMsg->WriteBits(0, 1);
		return;
	}
	deltaWriteMsg->WriteBits(1, 1);
	deltaWriteMsg->WriteData(data, length);
	changed = true;
}

void kaBitMsgDelta::ReadData(void *data, int length) const {
	if (!base) {
		deltaReadMsg->ReadData(data, length);
		changed = true;
	} else {
		byte baseData[MAX_DATA_BUFFER];
		assert(length < int(sizeof(baseData)));
		ReadBaseData(base, baseData, length);
		if (!deltaReadMsg || deltaReadMsg->ReadBits(1) == 0) {
			memcpy(data, baseData, size_t(length));
		} else {
			deltaReadMsg->ReadData(data, length);
			changed = true;
		}
	}
	if (nextBase) {
		nextBase->WriteData(data, length);
	}
}

void kaBitMsgDelta::WriteDict(const kaDict &dict) {
	if (nextBase) {
		nextBase->WriteDeltaDict(dict, nullptr);
	}
	if (!base) {
		deltaWriteMsg->WriteDeltaDict(dict, nullptr);
		changed = true;
		return;
	}
	// No flag bit is used: the dictionary format marks its own ends, so an unchanged dictionary
	// costs two empty strings. The base holds a dictionary in full, as written to nextBase above,
	// and is therefore read with no base of its own.
	kaDict baseDict;
	base->ReadDeltaDict(baseDict, nullptr);
	if (deltaWriteMsg->WriteDeltaDict(dict, &baseDict)) {
		changed = true;
	}
}

void kaBitMsgDelta::ReadDict(kaDict &dict) {
	if (!base) {
		deltaReadMsg->ReadDeltaDict(dict, nullptr);
		changed = true;
	} else {
		kaDict baseDict;
		base->ReadDeltaDict(baseDict, nullptr);
		// Without a delta message the base's dictionary stands unchanged.
		if (!deltaReadMsg) {
			dict = baseDict;
		} else if (deltaReadMsg->ReadDeltaDict(dict, &baseDict)) {
			changed = true;
		}
	}
	if (nextBase) {
		nextBase->WriteDeltaDict(dict, nullptr);
	}
}
