// Image files built in memory for the image tests, a file system that keeps
// what is written and prefetched, and a scope that installs it with the
// renderer's doubles.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kalib/services/FileSystem.h"
#include "renderer/StaticAlloc.h"
#include "support/RendererDoubles.h"

namespace image_test {

typedef std::vector<unsigned char> Bytes;

inline void Put16(Bytes &b, size_t at, unsigned v) {
	b[at] = (unsigned char)(v & 255);
	b[at + 1] = (unsigned char)(v >> 8);
}
inline void Put32(Bytes &b, size_t at, uint32_t v) {
	for (int i = 0; i < 4; i++) b[at + i] = (unsigned char)(v >> (8 * i));
}

// An uncompressed 32-bit top-left TGA of RGBA pixels.
inline std::string Tga(int width, int height, const Bytes &rgba) {
	Bytes b(18);
	b[2] = 2;
	Put16(b, 12, unsigned(width));
	Put16(b, 14, unsigned(height));
	b[16] = 32;
	b[17] = 0x28;  // top-left origin, 8 alpha bits
	for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
		b.insert(b.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
	}
	return std::string(b.begin(), b.end());
}

// A width x height TGA of one colour.
inline std::string SolidTga(int width, int height, unsigned char r, unsigned char g, unsigned char b,
	unsigned char a = 255) {
	Bytes rgba;
	for (int i = 0; i < width * height; i++) rgba.insert(rgba.end(), {r, g, b, a});
	return Tga(width, height, rgba);
}

// A BMP with stored rows as given (each padded to 4 bytes) and the height's sign.
inline std::string Bmp(int bits, int width, int height, const std::vector<Bytes> &rows, bool topDown = false,
	const Bytes &palette = Bytes()) {
	const size_t start = bits == 8 ? 1078 : 54;
	Bytes b(start);
	b[0] = 'B', b[1] = 'M';
	Put32(b, 18, uint32_t(width));
	Put32(b, 22, uint32_t(topDown ? -height : height));
	Put16(b, 26, 1);
	Put16(b, 28, unsigned(bits));
	for (size_t i = 0; i < palette.size() && 54 + i < start; i++) b[54 + i] = palette[i];
	for (const Bytes &row : rows) {
		b.insert(b.end(), row.begin(), row.end());
		while ((b.size() - start) % 4) b.push_back(0);
	}
	Put32(b, 2, uint32_t(b.size()));
	return std::string(b.begin(), b.end());
}

// A PCX of an 8-bit image from its run-length data and a palette of greys.
inline std::string Pcx(int xmax, int ymax, const Bytes &runs) {
	Bytes b(128);
	b[0] = 0x0A, b[1] = 5, b[2] = 1, b[3] = 8;
	Put16(b, 8, unsigned(xmax));
	Put16(b, 10, unsigned(ymax));
	b.insert(b.end(), runs.begin(), runs.end());
	b.push_back(0x0C);
	for (int i = 0; i < 256; i++) b.insert(b.end(), {(unsigned char)i, (unsigned char)(255 - i), 7});
	return std::string(b.begin(), b.end());
}

// Remembers writes and prefetches; prefetches of names in `prefetchable` start.
class ImageFileSystem : public TestFileSystem {
public:
	int WriteFile(const char *relativePath, const void *buffer, int size, const char *basePath) override {
		const unsigned char *p = static_cast<const unsigned char *>(buffer);
		written[relativePath] = Bytes(p, p + size);
		writeBases.push_back(basePath);
		return size;
	}
	int PrefetchFile(const char *relativePath) override {
		prefetched.push_back(relativePath);
		return prefetchable.count(relativePath) ? 1 : 0;
	}
	std::map<std::string, Bytes> written;
	std::vector<std::string> writeBases, prefetched;
	std::map<std::string, bool> prefetchable;
};

// The renderer's doubles with the image file system in place of the engine's.
class ImageServices {
public:
	ImageServices() : oldFileSystem(fileSystem) { fileSystem = &files; }
	~ImageServices() { fileSystem = oldFileSystem; }
	ImageServices(const ImageServices &) = delete;
	ImageServices &operator=(const ImageServices &) = delete;

	std::vector<std::string> &Warnings() { return renderer.services.common.warnings; }
	std::string TakePrinted() { return renderer.TakePrinted(); }

	tavro_test::RendererServices renderer;
	ImageFileSystem files;

private:
	kaFileSystem *oldFileSystem;
};

// A renderer-heap buffer freed at the end of the scope.
struct Pixels {
	unsigned char *data = nullptr;
	int width = 0, height = 0;
	~Pixels() { Reset(); }
	void Reset() {
		if (data) R_StaticFree(data);
		data = nullptr;
	}
	const unsigned char *At(int x, int y) const { return data + (y * width + x) * 4; }
	std::vector<int> Texel(int x, int y) const {
		const unsigned char *t = At(x, y);
		return {t[0], t[1], t[2], t[3]};
	}
};

// A new renderer-heap copy of the bytes.
inline unsigned char *HeapCopy(const Bytes &bytes) {
	unsigned char *p = static_cast<unsigned char *>(R_StaticAlloc(int(bytes.size())));
	for (size_t i = 0; i < bytes.size(); i++) p[i] = bytes[i];
	return p;
}

}  // namespace image_test
