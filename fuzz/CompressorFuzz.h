// A decompressor on arbitrary bytes (it must stop without reading or writing
// out of bounds), then the round trip of the same bytes through its
// compressor, which must give them back.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/files/Compressor.h"

inline int FuzzCompressor(kaCompressor *(*alloc)(), const uint8_t *data, size_t size) {
	const int length = int(size < 65536 ? size : 65536);
	const char *bytes = reinterpret_cast<const char *>(data);
	{
		kaFile_Memory stored("stored", bytes, length);
		std::unique_ptr<kaCompressor> in(alloc());
		in->Init(&stored, false, 3);
		std::vector<char> out(1 << 18);
		int total = 0, got;
		while (total < int(out.size()) && (got = in->Read(out.data() + total, 1 + total % 1000)) > 0) {
			total += got;
		}
	}
	kaFile_Memory packed("packed");
	std::unique_ptr<kaCompressor> out(alloc());
	out->Init(&packed, true, 1 + length % 8);
	for (int at = 0; at < length; at += 333) {
		out->Write(bytes + at, length - at < 333 ? length - at : 333);
	}
	out->FinishCompress();
	kaFile_Memory stored("stored", packed.GetDataPtr(), packed.Length());
	std::unique_ptr<kaCompressor> in(alloc());
	in->Init(&stored, false, 1 + length % 8);
	std::vector<char> back(size_t(length) + 1);
	int total = 0, got;
	while (total < length && (got = in->Read(back.data() + total, length - total)) > 0) {
		total += got;
	}
	if (total != length || memcmp(back.data(), bytes, size_t(length)) != 0) {
		abort();
	}
	return 0;
}
