// Writes RoQ files for tests: the file head, raw chunks, frame-size and
// codebook chunks, frame chunks from their codes and argument bytes, and a
// small encoder for pictures made of flat-coloured 8 x 8 blocks.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavro_test {

// The code stream of a frame chunk: 2-bit codes packed eight to a 16-bit
// little-endian word, most significant first; a word is placed where its
// first code is needed and argument bytes follow the code that needs them.
class RoqFrameCodes {
public:
	RoqFrameCodes &Code(int code) {
		if (left == 0) {
			wordAt = bytes.size();
			bytes.append(2, '\0');
			left = 8;
		}
		left--;
		unsigned word = uint8_t(bytes[wordAt]) | unsigned(uint8_t(bytes[wordAt + 1])) << 8;
		word |= unsigned(code & 3) << (2 * left);
		bytes[wordAt] = char(word & 0xFF);
		bytes[wordAt + 1] = char(word >> 8);
		return *this;
	}
	RoqFrameCodes &Byte(int value) {
		bytes.push_back(char(value));
		return *this;
	}
	// A motion byte for a displacement (dx, dy) under means of 0.
	static int Motion(int dx, int dy) { return (dx + 8) << 4 | (dy + 8); }

	std::string bytes;

private:
	size_t wordAt = 0;
	int left = 0;
};

class RoqWriter {
public:
	explicit RoqWriter(int rate = 30) {
		Put16(0x1084);
		Put16(0xFFFF);
		Put16(0xFFFF);
		Put16(rate);
	}

	// Any chunk; the size written is the payload's unless given.
	RoqWriter &Chunk(int id, int argument, const std::string &payload, long size = -1) {
		const unsigned long n = size < 0 ? payload.size() : static_cast<unsigned long>(size);
		Put16(id);
		Put16(int(n & 0xFFFF));
		Put16(int(n >> 16));
		Put16(argument);
		bytes += payload;
		return *this;
	}
	RoqWriter &Size(int width, int height) {
		std::string p;
		Append16(p, width);
		Append16(p, height);
		Append16(p, 8);
		Append16(p, 4);
		return Chunk(0x1001, 0, p);
	}
	// 2 x 2 entries as Y0..Y3, U, V; 4 x 4 entries as four 2 x 2 indices.
	RoqWriter &Books(const std::vector<std::array<uint8_t, 6>> &twos, const std::vector<std::array<uint8_t, 4>> &fours) {
		std::string p;
		for (const auto &e : twos) p.append(reinterpret_cast<const char *>(e.data()), 6);
		for (const auto &e : fours) p.append(reinterpret_cast<const char *>(e.data()), 4);
		const int argument = (int(twos.size()) & 0xFF) << 8 | (int(fours.size()) & 0xFF);
		return Chunk(0x1002, argument, p);
	}
	RoqWriter &Frame(const RoqFrameCodes &codes, int meanX = 0, int meanY = 0) {
		return Chunk(0x1011, (meanX & 0xFF) << 8 | (meanY & 0xFF), codes.bytes);
	}

	std::string bytes;

private:
	void Put16(int v) { Append16(bytes, v); }
	static void Append16(std::string &s, int v) {
		s.push_back(char(v & 0xFF));
		s.push_back(char((v >> 8) & 0xFF));
	}
};

// A YUV colour of a flat block.
struct RoqColour {
	uint8_t y, u, v;
	bool operator<(const RoqColour &o) const {
		return (y << 16 | u << 8 | v) < (o.y << 16 | o.u << 8 | o.v);
	}
};

// Encodes pictures of flat 8 x 8 blocks (raster order, at most 256 colours a
// picture): a codebook with one flat 2 x 2 and one 4 x 4 entry per colour,
// then a frame that paints every block from its 8 x 8 entry. A block equal to
// the one in the same place two pictures earlier is left alone.
class RoqBlockEncoder {
public:
	RoqBlockEncoder(int width, int height, int rate = 30) : writer(rate), width(width), height(height) {
		writer.Size(width, height);
	}

	void AddPicture(const std::vector<RoqColour> &blocks) {
		std::map<RoqColour, int> index;
		std::vector<std::array<uint8_t, 6>> twos;
		std::vector<std::array<uint8_t, 4>> fours;
		for (const RoqColour &c : blocks) {
			if (index.count(c) == 0) {
				const int k = int(index.size());
				index[c] = k;
				twos.push_back({c.y, c.y, c.y, c.y, c.u, c.v});
				fours.push_back({uint8_t(k), uint8_t(k), uint8_t(k), uint8_t(k)});
			}
		}
		// a count of 256 is written as 0
		writer.Books(twos, fours);
		RoqFrameCodes codes;
		const std::vector<RoqColour> *twoBack = pictures.size() >= 2 ? &pictures[pictures.size() - 2] : nullptr;
		for (int i : BlockOrder()) {
			if (twoBack && !((*twoBack)[size_t(i)] < blocks[size_t(i)]) && !(blocks[size_t(i)] < (*twoBack)[size_t(i)])) {
				codes.Code(0);
			} else {
				codes.Code(2).Byte(index[blocks[size_t(i)]]);
			}
		}
		writer.Frame(codes);
		pictures.push_back(blocks);
	}

	// The raster indices of the 8 x 8 blocks in decoding order: macroblocks
	// in raster order, their four blocks top-left, top-right, bottom-left,
	// bottom-right.
	std::vector<int> BlockOrder() const {
		std::vector<int> order;
		const int across = width / 8;
		for (int my = 0; my < height / 16; my++) {
			for (int mx = 0; mx < width / 16; mx++) {
				for (int q = 0; q < 4; q++) order.push_back((2 * my + q / 2) * across + 2 * mx + q % 2);
			}
		}
		return order;
	}

	RoqWriter writer;
	int width, height;
	std::vector<std::vector<RoqColour>> pictures;
};

}  // namespace tavro_test
