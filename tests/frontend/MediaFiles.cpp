// The main command's output files: the last frame as PNG (zlib stream from the
// C layer's deflate encoder) and the audio as a 16-bit stereo WAV.
#include <encodings/crc32.h>
#include <streams/rdeflate.h>
#include <streams/rinflate.h>

#include <cstdio>
#include <cstring>

#include "frontend/Frontend.h"

namespace tavro_test {

static void PutBig32(std::vector<uint8_t> &out, uint32_t v) {
	const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
	out.insert(out.end(), bytes, bytes + 4);
}

// Low byte first, as WAV wants: 0x1234 in 2 bytes becomes 34 12.
static void PutLittle(std::vector<uint8_t> &out, uint32_t v, int bytes) {
	for (int i = 0; i < bytes; i++) out.push_back(uint8_t(v >> (8 * i)));
}

static void PutChunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &body) {
	PutBig32(out, static_cast<uint32_t>(body.size()));
	// The length counts the body alone, but the checksum covers type and body, so it starts after
	// the length field. An empty IEND still gets a checksum over its four letters.
	const size_t start = out.size();
	out.insert(out.end(), type, type + 4);
	out.insert(out.end(), body.begin(), body.end());
	PutBig32(out, encoding_crc32(0, &out[start], static_cast<uint32_t>(out.size() - start)));
}

static bool Deflate(const std::vector<uint8_t> &in, std::vector<uint8_t> &out) {
	rdeflate_state *s = rdeflate_new(6, 15);
	if (!s) return false;
	rdeflate_set_in(s, in.data(), static_cast<uint32_t>(in.size()));
	rdeflate_finish(s);
	uint8_t buffer[1 << 16];
	int done = 0;
	while (!done) {
		uint32_t produced = 0;
		rdeflate_set_out(s, buffer, sizeof(buffer));
		done = rdeflate_process(s, nullptr, &produced);
		out.insert(out.end(), buffer, buffer + produced);
		// A round that neither ends nor yields bytes would repeat forever; leaving with done at 0
		// makes the result false.
		if (!done && produced == 0) break;
	}
	rdeflate_free(s);
	return done == 1;
}

static bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
	FILE *f = fopen(path.c_str(), "wb");
	if (!f) return false;
	const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	// fclose comes first in the test so that the file is closed even after a short write; it can
	// also fail itself while writing out buffered bytes.
	return fclose(f) == 0 && ok;
}

bool WritePng(const std::string &path, const std::vector<uint8_t> &rgba, unsigned width, unsigned height) {
	if (!width || !height || rgba.size() < static_cast<size_t>(width) * height * 4) return false;
	// every row starts with filter type 0; alpha is dropped, the frame is opaque
	std::vector<uint8_t> raw;
	// Three colour bytes a pixel and one filter byte a row: 320 by 240 takes 240 * 961 = 230640
	// bytes.
	raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
	for (unsigned y = 0; y < height; y++) {
		raw.push_back(0);
		for (unsigned x = 0; x < width; x++) {
			const uint8_t *px = &rgba[(static_cast<size_t>(y) * width + x) * 4];
			raw.insert(raw.end(), px, px + 3);
		}
	}
	std::vector<uint8_t> compressed;
	if (!Deflate(raw, compressed)) return false;

	static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	std::vector<uint8_t> out(signature, signature + 8);
	std::vector<uint8_t> header;
	PutBig32(header, width);
	PutBig32(header, height);
	const uint8_t rest[5] = {8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, adaptive filters, no interlace
	header.insert(header.end(), rest, rest + 5);
	PutChunk(out, "IHDR", header);
	PutChunk(out, "IDAT", compressed);
	PutChunk(out, "IEND", {});
	return WriteFile(path, out);
}

static uint32_t Big32(const uint8_t *p) {
	return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool ReadPng(const std::string &path, std::vector<uint8_t> &rgba, unsigned &width, unsigned &height) {
	FILE *f = fopen(path.c_str(), "rb");
	if (!f) return false;
	std::vector<uint8_t> file;
	uint8_t buffer[1 << 16];
	for (size_t n; (n = fread(buffer, 1, sizeof(buffer), f)) > 0;) file.insert(file.end(), buffer, buffer + n);
	fclose(f);
	// the chunks after the signature: the header, then the data
	std::vector<uint8_t> compressed;
	width = height = 0;
	// 12 is the length, type and checksum fields around a body. The 13-byte IHDR at 8 puts the
	// next chunk at 8 + 12 + 13 = 33.
	for (size_t at = 8; at + 12 <= file.size();) {
		const uint32_t length = Big32(&file[at]);
		// The loop's condition keeps this subtraction from going below zero.
		if (length > file.size() - at - 12) return false;
		const uint8_t *body = &file[at + 8];
		if (!memcmp(&file[at + 4], "IHDR", 4) && length == 13) {
			if (body[8] != 8 || body[9] != 2 || body[12] != 0) return false;  // 8-bit RGB, not interlaced
			width = Big32(body);
			height = Big32(body + 4);
		} else if (!memcmp(&file[at + 4], "IDAT", 4)) {
			// One zlib stream may be split over several IDAT chunks, so their bodies are joined
			// before inflating.
			compressed.insert(compressed.end(), body, body + length);
		}
		at += 12 + length;
	}
	// Zero also means that no IHDR was found. The upper limit keeps the raw size, at most 49153 *
	// 16384 bytes, within the 32 bits passed to the inflater.
	if (!width || !height || width > 16384 || height > 16384) return false;
	const size_t rowBytes = size_t(width) * 3 + 1;
	// A stream slightly too long can run into the 16 spare bytes, and the exact size check then
	// rejects it.
	std::vector<uint8_t> raw(rowBytes * height + 16);
	rinflate_state *s = rinflate_new(15);
	if (!s) return false;
	rinflate_set_in(s, compressed.data(), uint32_t(compressed.size()));
	rinflate_set_out(s, raw.data(), uint32_t(raw.size()));
	uint32_t produced = 0;
	const int status = rinflate_process(s, nullptr, &produced);
	rinflate_free(s);
	if (status != 1 || produced != rowBytes * height) return false;
	// Filling with 255 makes every pixel opaque, as the copy below sets just the three colour
	// bytes.
	rgba.assign(size_t(width) * height * 4, 255);
	for (unsigned y = 0; y < height; y++) {
		const uint8_t *row = &raw[y * rowBytes];
		if (row[0] != 0) return false;  // only the rows WritePng writes
		for (unsigned x = 0; x < width; x++) memcpy(&rgba[(size_t(y) * width + x) * 4], row + 1 + x * 3, 3);
	}
	return true;
}

// Samples are interleaved left and right. The RIFF size leaves out its own 8 bytes: 4 for "WAVE",
// 24 for the format chunk and 8 for the data chunk's header make 36. Two stereo frames are 4
// samples, so 8 data bytes and a RIFF size of 44.
bool WriteWav(const std::string &path, const std::vector<int16_t> &stereo, unsigned rate) {
	const uint32_t dataBytes = static_cast<uint32_t>(stereo.size() * 2);
	std::vector<uint8_t> out;
	out.insert(out.end(), {'R', 'I', 'F', 'F'});
	PutLittle(out, 36 + dataBytes, 4);
	out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
	PutLittle(out, 16, 4);
	PutLittle(out, 1, 2);  // PCM
	PutLittle(out, 2, 2);  // stereo
	PutLittle(out, rate, 4);
	// Bytes a second, at 4 bytes for a stereo frame: a rate of 44100 gives 176400. The block size
	// and the bits per sample follow.
	PutLittle(out, rate * 4, 4);
	PutLittle(out, 4, 2);
	PutLittle(out, 16, 2);
	out.insert(out.end(), {'d', 'a', 't', 'a'});
	PutLittle(out, dataBytes, 4);
	for (int16_t sample : stereo) PutLittle(out, static_cast<uint16_t>(sample), 2);
	return WriteFile(path, out);
}

}  // namespace tavro_test
