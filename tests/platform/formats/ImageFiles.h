// Small image files for the decoders' tests: a 5 x 3 true-colour TGA, an 8 x 4
// BC1 DDS, and the JPEG fixtures under tests/data/formats.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace image_files {

inline std::vector<uint8_t> TgaFile() {
	std::vector<uint8_t> f = { 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 3, 0, 32, 0x20 };
	for (int i = 0; i < 5 * 3 * 4; i++)
		f.push_back(uint8_t(i * 11));
	return f;
}

inline std::vector<uint8_t> DdsFile() {
	std::vector<uint8_t> f(128, 0);
	const uint32_t words[][2] = { { 0, 0x20534444u }, { 4, 124 }, { 12, 4 }, { 16, 8 }, { 80, 4 },
		{ 84, 0x31545844u } };
	for (auto &w : words)
		for (int i = 0; i < 4; i++)
			f[w[0] + i] = uint8_t(w[1] >> (8 * i));
	for (int i = 0; i < 16; i++)
		f.push_back(uint8_t(i * 37));
	return f;
}

// A JPEG of tests/data/formats: "baseline-420.jpg", "progressive-420.jpg" or
// "two-scans-420.jpg" (a first scan of two components, then the third).
inline std::vector<uint8_t> JpegFile(const char *name = "baseline-420.jpg") {
	const char *dir = std::getenv("TAVRO_TEST_DATA");
	std::string path = std::string(dir ? dir : "tests/data") + "/formats/" + name;
	std::vector<uint8_t> data;
	if (FILE *f = std::fopen(path.c_str(), "rb")) {
		int c;
		while ((c = std::fgetc(f)) != EOF)
			data.push_back(uint8_t(c));
		std::fclose(f);
	}
	return data;
}

}  // namespace image_files
