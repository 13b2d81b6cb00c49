// Splits Ogg files into pages and builds pages back with their checksums, so
// tests can cut, chain, interleave and damage streams.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace oggpages {

// Bits go in most significant first, from a start value of 0 and with no final inversion, as Ogg
// defines its page checksum; a reflected CRC-32 gives other values.
inline uint32_t Crc(const uint8_t *p, size_t n, uint32_t crc = 0)
{
	for (size_t i = 0; i < n; i++)
	{
		crc ^= uint32_t(p[i]) << 24;
		for (int k = 0; k < 8; k++)
			crc = (crc << 1) ^ ((crc & 0x80000000u) ? 0x04C11DB7u : 0);
	}
	return crc;
}

// Build stores the lacing count in one byte, so lacing may hold at most 255 values, and body must
// be as long as those values add up to.
struct Page
{
	uint8_t flags = 0;
	uint64_t granule = 0;
	uint32_t serial = 0;
	uint32_t sequence = 0;
	std::vector<uint8_t> lacing;
	std::vector<uint8_t> body;
};

// Stops without an error at the first position that lacks a full 27-byte header or the capture
// pattern. The stored checksum is dropped, since Build computes a new one.
inline std::vector<Page> Split(const std::vector<uint8_t> &file)
{
	std::vector<Page> pages;
	size_t pos = 0;
	while (pos + 27 <= file.size() && std::memcmp(&file[pos], "OggS", 4) == 0)
	{
		Page p;
		p.flags = file[pos + 5];
		for (int i = 7; i >= 0; i--)
			p.granule = (p.granule << 8) | file[pos + 6 + i];
		std::memcpy(&p.serial, &file[pos + 14], 4);
		std::memcpy(&p.sequence, &file[pos + 18], 4);
		size_t n = file[pos + 26], len = 0;
		p.lacing.assign(file.begin() + long(pos + 27), file.begin() + long(pos + 27 + n));
		for (uint8_t l : p.lacing)
			len += l;
		p.body.assign(file.begin() + long(pos + 27 + n), file.begin() + long(pos + 27 + n + len));
		pages.push_back(p);
		pos += 27 + n + len;
	}
	return pages;
}

inline std::vector<uint8_t> Build(const Page &p)
{
	std::vector<uint8_t> out = {'O', 'g', 'g', 'S', 0, p.flags};
	for (int i = 0; i < 8; i++)
		out.push_back(uint8_t(p.granule >> (8 * i)));
	for (int i = 0; i < 4; i++)
		out.push_back(uint8_t(p.serial >> (8 * i)));
	for (int i = 0; i < 4; i++)
		out.push_back(uint8_t(p.sequence >> (8 * i)));
	// The checksum is taken with its own field zeroed, so these four bytes are filled in at offset
	// 22 after Crc has run.
	out.insert(out.end(), 4, 0);
	out.push_back(uint8_t(p.lacing.size()));
	out.insert(out.end(), p.lacing.begin(), p.lacing.end());
	out.insert(out.end(), p.body.begin(), p.body.end());
	uint32_t crc = Crc(out.data(), out.size());
	for (int i = 0; i < 4; i++)
		out[22 + i] = uint8_t(crc >> (8 * i));
	return out;
}

inline std::vector<uint8_t> Join(const std::vector<Page> &pages)
{
	std::vector<uint8_t> out;
	for (const Page &p : pages)
	{
		std::vector<uint8_t> b = Build(p);
		out.insert(out.end(), b.begin(), b.end());
	}
	return out;
}

// The packets of one logical stream, in order.
inline std::vector<std::vector<uint8_t>> Packets(const std::vector<Page> &pages, uint32_t serial)
{
	std::vector<std::vector<uint8_t>> packets;
	// Kept across pages, because a lacing value of 255 means the packet goes on, even into the
	// next page. A 510-byte packet is laced 255, 255, 0. A packet still open at the end is not
	// returned.
	std::vector<uint8_t> cur;
	for (const Page &p : pages)
	{
		if (p.serial != serial)
			continue;
		size_t off = 0;
		for (uint8_t l : p.lacing)
		{
			cur.insert(cur.end(), p.body.begin() + long(off), p.body.begin() + long(off + l));
			off += l;
			if (l < 255)
			{
				packets.push_back(cur);
				cur.clear();
			}
		}
	}
	return packets;
}

} // namespace oggpages
