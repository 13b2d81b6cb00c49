#include "framework/files/Compressor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kalib/math/Bits.h"

namespace {

// ------------------------------------------------------------- bit streams

// Eight bytes in little-endian order, whatever the host's.
uint64_t LoadLE64(const uint8_t *p) {
	uint64_t v;
	memcpy(&v, p, sizeof(v));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	v = __builtin_bswap64(v);
#endif
	return v;
}

void StoreLE64(uint8_t *p, uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	v = __builtin_bswap64(v);
#endif
	memcpy(p, &v, sizeof(v));
}

// The compressed side of a stream: bits least significant first, through a
// small buffer, to or from the file.
class BitStream {
public:
	void Start(kaFile *f) {
		file = f;
		bits = 0;
		count = 0;
		fill = 0;
		used = 0;
		ended = false;
		bytesMoved = 0;
	}
	// n is 1 to 32; whole bytes leave the accumulator as soon as they fill.
	void Put(uint32_t value, int n) {
		bits |= (uint64_t(value) & ((uint64_t(1) << n) - 1)) << count;
		count += n;
		while (count >= 8) {
			PutByte(uint8_t(bits));
			bits >>= 8;
			count -= 8;
		}
	}
	// The last partial byte, then everything buffered.
	void Flush() {
		if (count > 0) {
			PutByte(uint8_t(bits));
			bits = 0;
			count = 0;
		}
		if (fill > 0) {
			file->Write(buffer, fill);
			bytesMoved += fill;
			fill = 0;
		}
	}
	// n bits, or -1 once the file has none left (the bits held are lost then).
	int Get(int n) {
		while (count < n) {
			const int b = GetByte();
			if (b < 0) {
				bits = 0;
				count = 0;
				return -1;
			}
			bits |= uint64_t(b) << count;
			count += 8;
		}
		const uint32_t value = uint32_t(bits & ((uint64_t(1) << n) - 1));
		bits >>= n;
		count -= n;
		return int(value);
	}
	int BytesMoved() const { return bytesMoved + fill; }

	// The quick forms, for a stream's middle: they move the same bits as Put
	// and Get, a word at a time, inside the buffer (never to or from the
	// file), on a copy of the held bits that the caller's loop keeps in
	// registers and hands back with End.
	struct Quick {
		uint64_t bits;
		int count;
		int at;  // fill when putting, used when getting
	};
	Quick BeginPut() const { return {bits, count, fill}; }
	Quick BeginGet() const { return {bits, count, used}; }
	void EndPut(const Quick &q) {
		bits = q.bits;
		count = q.count;
		fill = q.at;
	}
	void EndGet(const Quick &q) {
		bits = q.bits;
		count = q.count;
		used = q.at;
	}
	// Put: room for 8 bytes after the filled ones (fewer than 8 bits are held).
	bool CanPut(const Quick &q) const { return q.at <= int(sizeof(buffer)) - 8; }
	// Room for a few Puts that together fill at most 8 more bytes.
	bool CanPutSome(const Quick &q) const { return q.at <= int(sizeof(buffer)) - 16; }
	// value holds n (0 to 32) bits and nothing above them.
	void Put(Quick &q, uint64_t value, int n) {
		q.bits |= value << q.count;
		q.count += n;
		StoreLE64(buffer + q.at, q.bits);
		const int whole = q.count >> 3;
		q.at += whole;
		q.bits >>= 8 * whole;
		q.count &= 7;
	}
	// Get: 8 unread bytes in the buffer.
	bool CanGet(const Quick &q) const { return fill - q.at >= 8; }
	// Tops the held bits up to at least 57 from the buffer.
	void Refill(Quick &q) const {
		const int whole = (63 - q.count) >> 3;
		q.bits |= (LoadLE64(buffer + q.at) & ((uint64_t(1) << (8 * whole)) - 1)) << q.count;
		q.at += whole;
		q.count += 8 * whole;
	}

private:
	void PutByte(uint8_t b) {
		buffer[fill++] = b;
		if (fill == int(sizeof(buffer))) {
			file->Write(buffer, fill);
			bytesMoved += fill;
			fill = 0;
		}
	}
	int GetByte() {
		if (used == fill) {
			if (ended) {
				return -1;
			}
			fill = file->Read(buffer, sizeof(buffer));
			used = 0;
			bytesMoved += fill > 0 ? fill : 0;
			if (fill <= 0) {
				fill = 0;
				ended = true;
				return -1;
			}
		}
		return buffer[used++];
	}

	kaFile *file = nullptr;
	uint64_t bits = 0;  // low count bits are pending, least significant first
	int count = 0;
	uint8_t buffer[1024];
	int fill = 0;
	int used = 0;
	bool ended = false;
	int bytesMoved = 0;
};

// What every compressor shares: the kaFile side and the counts. A kind
// encodes in Encode and decodes in Decode; a decoder that meets bad data sets
// failed and delivers nothing more.
class kaCompressor_Base : public kaCompressor {
public:
	void Init(kaFile *f, bool compress, int wordLength) override {
		file = f;
		compressing = compress;
		this->wordLength = wordLength;
		uncompressed = 0;
		finished = false;
		failed = false;
		stream.Start(f);
		Reset();
	}
	void FinishCompress() override {
		if (compressing && !finished) {
			EncodeEnd();
			stream.Flush();
			finished = true;
		}
	}
	float GetCompressionRatio() const override {
		if (uncompressed == 0) {
			return 0.0f;
		}
		return float(uncompressed - stream.BytesMoved()) * 100.0f / float(uncompressed);
	}

	const char *GetName() override { return file ? file->GetName() : ""; }
	const char *GetFullPath() override { return file ? file->GetFullPath() : ""; }
	int Read(void *buffer, int len) override {
		if (compressing || !file || failed || len <= 0) {
			return 0;
		}
		const int got = Decode(static_cast<uint8_t *>(buffer), len);
		uncompressed += got;
		return got;
	}
	int Write(const void *buffer, int len) override {
		if (!compressing || !file || finished || len <= 0) {
			return 0;
		}
		Encode(static_cast<const uint8_t *>(buffer), len);
		uncompressed += len;
		return len;
	}
	int Length() override { return file ? file->Length() : 0; }
	fileTime_t Timestamp() override { return file ? file->Timestamp() : 0; }
	int Tell() override { return uncompressed; }
	void ForceFlush() override { if (file) file->ForceFlush(); }
	void Flush() override { if (file) file->Flush(); }
	int WriteFloatString(const char *fmt, ...) override KA_PRINTF_LIKE(2, 3) {
		va_list args;
		va_start(args, fmt);
		const int written = VWriteFloatString(fmt, args);
		va_end(args);
		return written;
	}

protected:
	virtual void Reset() {}
	virtual void Encode(const uint8_t *data, int len) = 0;
	virtual void EncodeEnd() {}
	virtual int Decode(uint8_t *out, int len) = 0;

	kaFile *file = nullptr;
	bool compressing = false;
	bool finished = false;
	bool failed = false;
	int wordLength = 0;
	int uncompressed = 0;
	BitStream stream;
};

// ---------------------------------------------------------------------- none

class kaCompressor_None : public kaCompressor_Base {
protected:
	void Encode(const uint8_t *data, int len) override {
		for (int i = 0; i < len; i++) stream.Put(data[i], 8);
	}
	int Decode(uint8_t *out, int len) override {
		int n = 0;
		for (int v; n < len && (v = stream.Get(8)) >= 0; n++) out[n] = uint8_t(v);
		return n;
	}
};

// ------------------------------------------------------ zero-based run length

// A byte other than 0 is itself; a run of zeros is a 0 byte and the run's
// length less one in wordLength bits.
class kaCompressor_RunLength_ZeroBased : public kaCompressor_Base {
protected:
	void Reset() override {
		bitsPerRun = std::min(std::max(wordLength, 1), 16);
		zeros = 0;
		if (bitsPerRun <= 3 && groupBits != bitsPerRun) {
			BuildGroups();
		}
	}
	void Encode(const uint8_t *data, int len) override {
		const int runBits = bitsPerRun;
		const uint32_t fullRun = (1u << runBits) - 1;
		for (int i = 0; i < len; i++) {
			BitStream::Quick q = stream.BeginPut();
			int run = zeros;
			if (runBits <= 3) {
				i = EncodeWords(data, i, len, q, run);
			}
			for (; i < len && stream.CanPut(q); i++) {
				uint64_t value;
				const int n = Symbol(data[i], run, runBits, fullRun, value);
				stream.Put(q, value, n);
			}
			zeros = run;
			stream.EndPut(q);
			if (i == len) {
				break;
			}
			if (data[i] == 0) {
				if (++zeros == 1 << bitsPerRun) {
					PutRun();
				}
				continue;
			}
			PutRun();
			stream.Put(data[i], 8);
		}
	}
	void EncodeEnd() override { PutRun(); }
	int Decode(uint8_t *out, int len) override {
		int n = 0;
		while (n < len) {
			// runs of at most 8: while one fits the output whole and the
			// buffer holds the next bits
			if (bitsPerRun <= 3 && zeros == 0) {
				const int symbolBits = 8 + bitsPerRun;
				const uint32_t runMask = (1u << bitsPerRun) - 1;
				// the high bit of each of the first six bytes
				const uint64_t sixHigh = 0x0000808080808080ull;
				BitStream::Quick q = stream.BeginGet();
				// A step takes the literals up to the first run and that run
				// (at most 5 x 8 + 11 bits and 13 bytes out), or six literals:
				// the literals are the held bytes before the first zero byte,
				// found by a word-wide zero test, so no step branches on a
				// byte. Each store writes 8 bytes, zeros after what it places.
				while (len - n >= 32 && stream.CanGet(q)) {
					stream.Refill(q);
					const uint64_t b = q.bits;
					// exact up to the first zero byte (a borrow starts only
					// there), and only the first is used
					const uint64_t zeroHigh = (b - 0x0101010101010101ull) & ~b & sixHigh;
					if (zeroHigh == 0) {
						StoreLE64(out + n, b & 0x0000FFFFFFFFFFFFull);
						n += 6;
						q.bits = b >> 48;
						q.count -= 48;
						continue;
					}
					const int literalBits = kaBits::LowestSetBit(zeroHigh) - 7;
					StoreLE64(out + n, b & ((uint64_t(1) << literalBits) - 1));
					n += literalBits >> 3;
					StoreLE64(out + n, 0);
					n += 1 + int(uint32_t(b >> (literalBits + 8)) & runMask);
					const int used = literalBits + symbolBits;
					q.bits = b >> used;
					q.count -= used;
				}
				while (len - n >= 8 && stream.CanGet(q)) {
					stream.Refill(q);
					const uint32_t word = uint32_t(q.bits) & ((1u << symbolBits) - 1);
					const uint32_t v = word & 0xFF;
					memset(out + n, 0, 8);
					out[n] = uint8_t(v);
					n += v ? 1 : int(word >> 8) + 1;
					const int used = v ? 8 : symbolBits;
					q.bits >>= used;
					q.count -= used;
				}
				stream.EndGet(q);
				if (n == len) {
					break;
				}
			}
			if (zeros > 0) {
				out[n++] = 0;
				zeros--;
				continue;
			}
			const int v = stream.Get(8);
			if (v < 0) {
				break;
			}
			if (v != 0) {
				out[n++] = uint8_t(v);
				continue;
			}
			const int run = stream.Get(bitsPerRun);
			if (run < 0) {
				failed = true;
				break;
			}
			zeros = run + 1;
		}
		return n;
	}

private:
	// The bits one byte sends (returned, value holds them): a zero lengthens
	// the run and a full run goes out; another byte sends the run so far and
	// itself. A full run is fullRun + 1 zeros, so the run that follows a zero
	// is (run + 1) & fullRun. The compiler may branch on the byte here, which
	// mispredicts on mixed data: the stream's middle goes through the groups'
	// table instead, this serves the tails and the table's making.
	static inline int Symbol(uint32_t b, int &run, int runBits, uint32_t fullRun, uint64_t &value) {
		if (b == 0) {
			const bool full = uint32_t(run) == fullRun;
			value = full ? uint64_t(fullRun) << 8 : 0;
			run = int(uint32_t(run + 1) & fullRun);
			return full ? 8 + runBits : 0;
		}
		const uint64_t runWord = uint64_t(uint32_t(run - 1) & fullRun) << 8;
		value = run ? runWord | (uint64_t(b) << (8 + runBits)) : b;
		const int n = run ? 16 + runBits : 8;
		run = 0;
		return n;
	}

	// Eight bytes a step while the stream's buffer has room, for run words of
	// at most 3 bits: eight bytes without a zero after no run go out as they
	// stand, eight zeros lengthen the run, and other bytes go four to a Put
	// through the groups' table. Returns where it stopped.
	int EncodeWords(const uint8_t *data, int i, const int len, BitStream::Quick &q, int &run) {
		const int runBits = bitsPerRun;
		const uint32_t fullRun = (1u << runBits) - 1;
		const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
		for (; len - i >= 8 && stream.CanPutSome(q); i += 8) {
			const uint64_t w = LoadLE64(data + i);
			// a bit for each zero byte
			const uint64_t zeroHigh = ~(((w & low7) + low7) | w) & ~low7;
			const uint32_t zeroMask = uint32_t(((zeroHigh >> 7) * 0x0102040810204080ull) >> 56);
			if (zeroMask == 0 && run == 0) {
				stream.Put(q, w & 0xFFFFFFFFu, 32);
				stream.Put(q, w >> 32, 32);
				continue;
			}
			if (zeroMask == 0xFF) {
				const uint32_t total = uint32_t(run) + 8;
				for (uint32_t e = total >> runBits; e > 0; e--) {
					stream.Put(q, uint64_t(fullRun) << 8, 8 + runBits);
				}
				run = int(total & fullRun);
				continue;
			}
			// four bytes a table entry; the run after the first four is
			// worked out from the masks rather than read from that entry, so
			// the second entry's load does not wait for the first's
			const uint32_t low = zeroMask & 15, high = zeroMask >> 4;
			const uint32_t runMid = low == 15 ? (uint32_t(run) + 4) & fullRun : groups[low].runAfter;
			const uint32_t runEnd = high == 15 ? (runMid + 4) & fullRun : groups[high].runAfter;
			PutGroup(q, groups[low | uint32_t(run) << 4], uint32_t(w));
			PutGroup(q, groups[high | runMid << 4], uint32_t(w >> 32));
			run = int(runEnd);
		}
		return i;
	}

	// What four bytes send, by which of them are zeros and the run before
	// them: the run and full-run words in place, where each other byte's 8
	// bits go, the width (at most 19 + 3 x 8 bits) and the run after.
	struct Group {
		uint64_t pattern;
		uint8_t at[4];
		uint8_t bits;
		uint8_t runAfter;
	};
	// Four bytes b (the first lowest) as their group's entry places them.
	void PutGroup(BitStream::Quick &q, const Group &g, uint32_t b) {
		const uint64_t bits = g.pattern | uint64_t(b & 0xFF) << g.at[0] | uint64_t((b >> 8) & 0xFF) << g.at[1] |
			uint64_t((b >> 16) & 0xFF) << g.at[2] | uint64_t(b >> 24) << g.at[3];
		stream.Put(q, bits, g.bits);
	}
	void BuildGroups() {
		const int runBits = bitsPerRun;
		const uint32_t fullRun = (1u << runBits) - 1;
		for (uint32_t runBefore = 0; runBefore <= fullRun; runBefore++) {
			for (uint32_t mask = 0; mask < 16; mask++) {
				Group &g = groups[mask | runBefore << 4];
				g = Group{};
				int run = int(runBefore), at = 0;
				for (int k = 0; k < 4; k++) {
					// a stand-in byte of 1 marks where the byte's bits go
					uint64_t value;
					const int n = Symbol((mask >> k) & 1 ? 0 : 1, run, runBits, fullRun, value);
					if ((mask >> k) & 1) {
						g.pattern |= value << at;
					} else {
						g.pattern |= (value & ~(uint64_t(1) << (n - 8))) << at;
						g.at[k] = uint8_t(at + n - 8);
					}
					at += n;
				}
				g.bits = uint8_t(at);
				g.runAfter = uint8_t(run);
			}
		}
		groupBits = runBits;
	}

	void PutRun() {
		if (zeros > 0) {
			stream.Put(0, 8);
			stream.Put(uint32_t(zeros - 1), bitsPerRun);
			zeros = 0;
		}
	}
	int bitsPerRun = 3;
	int zeros = 0;
	Group groups[16 << 3];
	int groupBits = 0;  // the run width the groups were built for
};

// ---------------------------------------------------------------------- LZW

// Codes 0 to 255 are bytes; each code after the first adds the previous
// string plus the first byte of this one, until 4096 entries. A code is
// written in as many bits as the decoder's next entry number needs.
class kaCompressor_LZW : public kaCompressor_Base {
	static constexpr int MAX_CODES = 4096;

protected:
	void Reset() override {
		codesWritten = 0;
		nextCode = 256;
		current = -1;
		table.assign(MAX_CODES * 2, -1);
		prefix.assign(MAX_CODES, -1);
		suffix.assign(MAX_CODES, 0);
		lengths.assign(MAX_CODES, 1);
		for (int i = 0; i < 256; i++) suffix[size_t(i)] = uint8_t(i);
		previous = -1;
		pendingFill = pendingUsed = 0;
	}
	void Encode(const uint8_t *data, int len) override {
		for (int i = 0; i < len; i++) {
			if (current < 0) {
				current = data[i];
				continue;
			}
			const int found = Lookup(current, data[i]);
			if (found >= 0) {
				current = found;
				continue;
			}
			PutCode(current);
			if (nextCode < MAX_CODES) {
				Insert(current, data[i], nextCode++);
			}
			current = data[i];
		}
	}
	void EncodeEnd() override {
		if (current >= 0) {
			PutCode(current);
			current = -1;
		}
	}
	int Decode(uint8_t *out, int len) override {
		int n = 0;
		while (n < len) {
			if (pendingUsed < pendingFill) {
				const int take = std::min(len - n, pendingFill - pendingUsed);
				memcpy(out + n, pending + pendingUsed, size_t(take));
				pendingUsed += take;
				n += take;
				continue;
			}
			if (!DecodeCode()) {
				break;
			}
		}
		return n;
	}

private:
	// The decoder's entry count when it reads the code written now.
	int DecoderEntries() const { return std::min(256 + std::max(codesWritten - 1, 0), MAX_CODES); }
	static int Width(int entries) {
		const int top = std::min(entries, MAX_CODES - 1);
		int bits = 9;
		while ((1 << bits) <= top) bits++;
		return bits;
	}
	void PutCode(int code) {
		stream.Put(uint32_t(code), Width(DecoderEntries()));
		codesWritten++;
	}
	int Hash(int code, int byte) const { return ((code << 8) ^ byte ^ (code >> 4)) & (MAX_CODES * 2 - 1); }
	int Lookup(int code, int byte) const {
		for (int h = Hash(code, byte);; h = (h + 1) & (MAX_CODES * 2 - 1)) {
			const int entry = table[size_t(h)];
			if (entry < 0) return -1;
			if (prefix[size_t(entry)] == code && suffix[size_t(entry)] == byte) return entry;
		}
	}
	void Insert(int code, int byte, int entry) {
		int h = Hash(code, byte);
		while (table[size_t(h)] >= 0) h = (h + 1) & (MAX_CODES * 2 - 1);
		table[size_t(h)] = entry;
		prefix[size_t(entry)] = code;
		suffix[size_t(entry)] = uint8_t(byte);
	}
	// Reads one code into the pending string; false at the end or on bad data.
	bool DecodeCode() {
		const int entries = std::min(256 + std::max(codesWritten - 1, 0), MAX_CODES);
		const int code = stream.Get(Width(entries));
		if (code < 0) {
			return false;
		}
		codesWritten++;
		int first;
		if (code < entries) {
			WriteString(code);
			first = pending[0];
		} else if (code == entries && previous >= 0 && entries < MAX_CODES) {
			// the string being defined by this very code
			WriteString(previous);
			first = pending[0];
			pending[pendingFill++] = uint8_t(first);
		} else {
			failed = true;
			return false;
		}
		if (previous >= 0 && entries < MAX_CODES) {
			prefix[size_t(entries)] = previous;
			suffix[size_t(entries)] = uint8_t(first);
			lengths[size_t(entries)] = lengths[size_t(previous)] + 1;
		}
		previous = code;
		return true;
	}
	void WriteString(int code) {
		const int length = lengths[size_t(code)];
		pendingFill = length;
		pendingUsed = 0;
		for (int i = length - 1; i >= 0; i--) {
			pending[i] = suffix[size_t(code)];
			code = prefix[size_t(code)];
		}
	}

	int codesWritten = 0;
	int nextCode = 256;
	int current = -1;
	int previous = -1;
	std::vector<int> table;
	std::vector<int> prefix;
	std::vector<uint8_t> suffix;
	std::vector<int> lengths;
	uint8_t pending[MAX_CODES + 1];
	int pendingFill = 0;
	int pendingUsed = 0;
};

// ---------------------------------------------------------------------- LZSS

// A 1 bit and a byte, or a 0 bit, the distance less one in 12 bits and the
// length less three in 4 bits.
class kaCompressor_LZSS : public kaCompressor_Base {
	static constexpr int WINDOW = 4096;
	static constexpr int MIN_MATCH = 3;
	static constexpr int MAX_MATCH = 18;
	static constexpr int HASH_SIZE = 4096;
	static constexpr int MAX_CHAIN = 64;

protected:
	void Reset() override {
		data.clear();
		base = 0;
		done = 0;
		head.assign(HASH_SIZE, -1);
		chain.assign(WINDOW, -1);
		window.assign(WINDOW, 0);
		produced = 0;
		matchLeft = 0;
		matchDistance = 0;
	}
	void Encode(const uint8_t *bytes, int len) override {
		data.insert(data.end(), bytes, bytes + len);
		EncodeUpTo(base + int64_t(data.size()) - MAX_MATCH);
	}
	void EncodeEnd() override { EncodeUpTo(base + int64_t(data.size())); }
	int Decode(uint8_t *out, int len) override {
		int n = 0;
		while (n < len) {
			if (matchLeft > 0) {
				const uint8_t b = window[size_t((produced - matchDistance) & (WINDOW - 1))];
				Emit(out, n, b);
				matchLeft--;
				continue;
			}
			const int flag = stream.Get(1);
			if (flag < 0) {
				break;
			}
			if (flag == 1) {
				const int b = stream.Get(8);
				if (b < 0) {
					failed = true;
					break;
				}
				Emit(out, n, uint8_t(b));
				continue;
			}
			const int distance = stream.Get(12), length = stream.Get(4);
			if (distance < 0 || length < 0 || distance + 1 > produced) {
				failed = true;
				break;
			}
			matchDistance = distance + 1;
			matchLeft = length + MIN_MATCH;
		}
		return n;
	}

private:
	void Emit(uint8_t *out, int &n, uint8_t b) {
		out[n++] = b;
		window[size_t(produced & (WINDOW - 1))] = b;
		produced++;
	}
	uint8_t At(int64_t pos) const { return data[size_t(pos - base)]; }
	int Hash(int64_t pos) const {
		return ((At(pos) << 8) ^ (At(pos + 1) << 4) ^ At(pos + 2)) & (HASH_SIZE - 1);
	}
	void Insert(int64_t pos, int64_t end) {
		if (pos + MIN_MATCH > end) return;
		const int h = Hash(pos);
		chain[size_t(pos & (WINDOW - 1))] = head[size_t(h)];
		head[size_t(h)] = pos;
	}
	void EncodeUpTo(int64_t limit) {
		const int64_t end = base + int64_t(data.size());
		while (done < limit) {
			int bestLength = 0;
			int64_t bestAt = 0;
			const int most = int(std::min<int64_t>(MAX_MATCH, end - done));
			if (most >= MIN_MATCH) {
				int64_t candidate = head[size_t(Hash(done))];
				for (int steps = 0; candidate >= 0 && done - candidate <= WINDOW && steps < MAX_CHAIN; steps++) {
					int length = 0;
					while (length < most && At(candidate + length) == At(done + length)) length++;
					if (length > bestLength) {
						bestLength = length;
						bestAt = candidate;
						if (length == most) break;
					}
					const int64_t next = chain[size_t(candidate & (WINDOW - 1))];
					if (next >= candidate) break;
					candidate = next;
				}
			}
			if (bestLength >= MIN_MATCH) {
				stream.Put(0, 1);
				stream.Put(uint32_t(done - bestAt - 1), 12);
				stream.Put(uint32_t(bestLength - MIN_MATCH), 4);
			} else {
				bestLength = 1;
				stream.Put(1, 1);
				stream.Put(At(done), 8);
			}
			for (int i = 0; i < bestLength; i++) Insert(done + i, end);
			done += bestLength;
		}
		// keep one window of history
		const int64_t keepFrom = std::max<int64_t>(base, done - WINDOW);
		if (keepFrom - base > 65536) {
			data.erase(data.begin(), data.begin() + long(keepFrom - base));
			base = keepFrom;
		}
	}

	std::vector<uint8_t> data;  // history and input not yet encoded
	int64_t base = 0;           // stream position of data[0]
	int64_t done = 0;           // stream position of the next byte to encode
	std::vector<int64_t> head;
	std::vector<int64_t> chain;
	std::vector<uint8_t> window;
	int64_t produced = 0;
	int matchLeft = 0;
	int matchDistance = 0;
};

// ------------------------------------------------------------------- Huffman

// Blocks: the length less one in 14 bits, 256 code lengths of 4 bits (0 for
// an absent byte), then the block's bytes in canonical codes of at most 15
// bits, first bit of a code first.
class kaCompressor_Huffman : public kaCompressor_Base {
	static constexpr int BLOCK = 16384;
	static constexpr int MAX_BITS = 15;

protected:
	void Reset() override {
		block.clear();
		blockLeft = 0;
	}
	void Encode(const uint8_t *data, int len) override {
		while (len > 0) {
			const int n = std::min(len, BLOCK - int(block.size()));
			block.insert(block.end(), data, data + n);
			data += n;
			len -= n;
			if (int(block.size()) == BLOCK) {
				PutBlock();
			}
		}
	}
	void EncodeEnd() override {
		if (!block.empty()) PutBlock();
	}
	int Decode(uint8_t *out, int len) override {
		int n = 0;
		while (n < len) {
			if (blockLeft == 0 && !StartBlock()) {
				break;
			}
			const int symbol = GetSymbol();
			if (symbol < 0) {
				failed = true;
				break;
			}
			out[n++] = uint8_t(symbol);
			blockLeft--;
		}
		return n;
	}

private:
	// Huffman lengths from the counts, the counts flattened until none passes
	// 15. The two lightest are joined each time, the lower number winning a
	// tie (bytes are 0 to 255, joined nodes count on from 256). The bytes
	// sorted by weight and the joined nodes in the order they are made (their
	// weights never fall) are two sorted queues, so the lightest is at the
	// front of one of them.
	static void CodeLengths(int counts[256], const uint8_t *present, int numPresent, int lengths[256]) {
		for (int s = 0; s < 256; s++) lengths[s] = 0;
		for (;;) {
			int64_t weight[512];
			int leaves[256];
			const int numLeaves = numPresent;
			for (int i = 0; i < numPresent; i++) {
				leaves[i] = present[i];
				weight[present[i]] = counts[present[i]];
			}
			if (numLeaves == 1) {
				lengths[leaves[0]] = 1;
				return;
			}
			if (numLeaves == 0) {
				return;
			}
			std::sort(leaves, leaves + numLeaves, [&weight](int x, int y) {
				return weight[x] != weight[y] ? weight[x] < weight[y] : x < y;
			});
			int parent[512];
			int leafAt = 0, nodeAt = 256, nodes = 256;
			auto lightest = [&]() {
				if (leafAt < numLeaves && (nodeAt == nodes || weight[leaves[leafAt]] <= weight[nodeAt])) {
					return leaves[leafAt++];
				}
				return nodeAt++;
			};
			for (int joins = numLeaves - 1; joins > 0; joins--) {
				const int x = lightest();
				const int y = lightest();
				weight[nodes] = weight[x] + weight[y];
				parent[x] = parent[y] = nodes++;
			}
			// depths from the root (the last node) down
			int depth[512];
			depth[nodes - 1] = 0;
			for (int n = nodes - 2; n >= 256; n--) depth[n] = depth[parent[n]] + 1;
			int longest = 0;
			for (int i = 0; i < numLeaves; i++) {
				const int s = leaves[i];
				lengths[s] = depth[parent[s]] + 1;
				longest = std::max(longest, lengths[s]);
			}
			if (longest <= MAX_BITS) return;
			for (int i = 0; i < numPresent; i++) counts[present[i]] = (counts[present[i]] + 1) / 2;
		}
	}
	static uint8_t ReversedByte(uint32_t b) {
		b = ((b & 0xf0) >> 4) | ((b & 0x0f) << 4);
		b = ((b & 0xcc) >> 2) | ((b & 0x33) << 2);
		return uint8_t(((b & 0xaa) >> 1) | ((b & 0x55) << 1));
	}
	// Codes in canonical order: by length, then by byte, for the bytes
	// present (in increasing order).
	static void CanonicalCodes(const int lengths[256], const uint8_t *present, int numPresent, uint32_t codes[256]) {
		int count[MAX_BITS + 1] = {}, next[MAX_BITS + 2] = {};
		for (int i = 0; i < numPresent; i++) count[lengths[present[i]]]++;
		for (int bits = 1, code = 0; bits <= MAX_BITS; bits++) {
			code = (code + count[bits - 1]) << 1;
			next[bits] = code;
		}
		for (int i = 0; i < numPresent; i++) codes[present[i]] = uint32_t(next[lengths[present[i]]]++);
	}
	void PutBlock() {
		int counts[256] = {};
		for (uint8_t b : block) counts[b]++;
		uint8_t present[256];
		int numPresent = 0;
		for (int s = 0; s < 256; s++) {
			present[numPresent] = uint8_t(s);
			numPresent += counts[s] > 0;
		}
		int lengths[256];
		uint32_t codes[256];
		CodeLengths(counts, present, numPresent, lengths);
		CanonicalCodes(lengths, present, numPresent, codes);
		// the stream takes bits least significant first: a code goes in
		// reversed, so that its first bit leads
		uint32_t reversed[256];
		for (int i = 0; i < numPresent; i++) {
			const int s = present[i];
			const uint32_t c = codes[s];
			reversed[s] = ((uint32_t(ReversedByte(c & 0xff)) << 8) | ReversedByte((c >> 8) & 0xff)) >> (16 - lengths[s]);
		}
		// inside the stream's buffer a word at a time; near its end through
		// the plain form, which writes the buffer out
		BitStream::Quick q = stream.BeginPut();
		auto put = [this, &q](uint32_t value, int n) {
			if (stream.CanPut(q)) {
				stream.Put(q, value, n);
				return;
			}
			stream.EndPut(q);
			stream.Put(value, n);
			q = stream.BeginPut();
		};
		put(uint32_t(block.size() - 1), 14);
		for (int s = 0; s < 256; s += 8) {
			uint32_t eight = 0;
			for (int i = 0; i < 8; i++) eight |= uint32_t(lengths[s + i]) << (4 * i);
			put(eight, 32);
		}
		for (uint8_t b : block) put(reversed[b], lengths[b]);
		stream.EndPut(q);
		block.clear();
	}
	// Reads a block header; false at the end or for lengths that make no code.
	bool StartBlock() {
		const int size = stream.Get(14);
		if (size < 0) {
			return false;
		}
		int lengths[256];
		for (int s = 0; s < 256; s++) {
			if ((lengths[s] = stream.Get(4)) < 0) {
				failed = true;
				return false;
			}
		}
		memset(count, 0, sizeof(count));
		for (int s = 0; s < 256; s++) {
			if (lengths[s]) count[lengths[s]]++;
		}
		int left = 1;
		for (int bits = 1; bits <= MAX_BITS; bits++) {
			left = (left << 1) - count[bits];
			if (left < 0) {
				failed = true;  // more codes than the lengths allow
				return false;
			}
		}
		int offsets[MAX_BITS + 2] = {};
		for (int bits = 1; bits <= MAX_BITS; bits++) offsets[bits + 1] = offsets[bits] + count[bits];
		for (int s = 0; s < 256; s++) if (lengths[s]) symbols[offsets[lengths[s]]++] = s;
		if (offsets[MAX_BITS + 1] == 0) {
			failed = true;
			return false;
		}
		blockLeft = size + 1;
		return true;
	}
	int GetSymbol() {
		int code = 0, first = 0, index = 0;
		for (int bits = 1; bits <= MAX_BITS; bits++) {
			const int bit = stream.Get(1);
			if (bit < 0) return -1;
			code |= bit;
			if (code - first < count[bits]) return symbols[index + code - first];
			index += count[bits];
			first = (first + count[bits]) << 1;
			code <<= 1;
		}
		return -1;
	}

	std::vector<uint8_t> block;
	int blockLeft = 0;
	int count[MAX_BITS + 1] = {};
	int symbols[256] = {};
};

}  // namespace

kaCompressor *kaCompressor::AllocNoCompression() { return new kaCompressor_None; }
kaCompressor *kaCompressor::AllocRunLength_ZeroBased() { return new kaCompressor_RunLength_ZeroBased; }
kaCompressor *kaCompressor::AllocLZW() { return new kaCompressor_LZW; }
kaCompressor *kaCompressor::AllocLZSS() { return new kaCompressor_LZSS; }
kaCompressor *kaCompressor::AllocHuffman() { return new kaCompressor_Huffman; }
