// Test images, JPEG fixtures made by cjpeg or libjpeg-turbo's encoder, and
// libjpeg-turbo's decoding of them (accurate integer IDCT, fancy upsampling).
#pragma once

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace jpeg_peer {

// A picture with gradients, edges, stripes and noise: channels 1, 3 or 4.
inline std::vector<uint8_t> MakeImage(int width, int height, int channels, unsigned seed) {
	std::vector<uint8_t> px(size_t(width) * height * channels);
	// The generator advances once per sample and wraps modulo 2^32, so the noise depends only on
	// the seed and the sample's place in the loop order.
	uint32_t rng = seed * 2654435761u + 1;
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
			for (int c = 0; c < channels; c++) {
				rng = rng * 1664525u + 1013904223u;
				// The waves alone span -2 to 258, and c changes their frequency and phase so that
				// the channels differ.
				double v = 128 + 90 * std::sin((x * (c + 1) + y * 0.7) * 0.05 + c) +
					40 * std::cos(y * 0.11 * (c + 1));
				// Tiles of 17 x 13 pixels on every fifth diagonal become flat: x = 34, y = 39
				// gives 2 + 3 = 5, so channels 0, 1 and 2 get 0, 80 and 160.
				if ((x / 17 + y / 13) % 5 == 0)
					v = c * 80;                       // hard edges
				if (x % 7 == 0 && y > height / 2)
					v = 255 - v;                      // thin stripes
				// The top five bits give 0 to 31, hence noise from -16 to 15. Adding it last keeps
				// even the flat tiles from being uniform.
				v += int(rng >> 27) - 16;             // noise
				// The clamp comes before the cast because converting an out-of-range double to
				// uint8_t is undefined.
				px[(size_t(y) * width + x) * channels + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
			}
	return px;
}

// A file that cannot be opened and an empty one both give an empty vector, which Cjpeg passes on
// as failure.
inline std::vector<uint8_t> ReadFile(const std::string &path) {
	std::vector<uint8_t> data;
	FILE *f = std::fopen(path.c_str(), "rb");
	if (!f)
		return data;
	uint8_t buf[65536];
	size_t n;
	while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
		data.insert(data.end(), buf, buf + n);
	std::fclose(f);
	return data;
}

// Runs cjpeg with the arguments on the image (1 or 3 channels), with a scan script
// when scans is given (as "0 1;\n2;\n"); empty on failure.
inline std::vector<uint8_t> Cjpeg(const std::string &args, const std::vector<uint8_t> &pixels,
	int width, int height, int channels, const char *scans = nullptr) {
	// mkstemp writes the unique name into this array, so it must be writable; the script and
	// output names are built from it.
	char in[] = "/tmp/tavro-jpeg-in-XXXXXX";
	int fd = mkstemp(in);
	if (fd < 0)
		return {};
	std::string script = std::string(in) + ".scans";
	std::string scanArg;
	if (scans) {
		FILE *f = std::fopen(script.c_str(), "w");
		if (!f || std::fputs(scans, f) < 0) {
			if (f)
				std::fclose(f);
			close(fd);
			unlink(in);
			return {};
		}
		std::fclose(f);
		scanArg = " -scans " + script;
	}
	// A binary PNM header, P5 for grey and P6 for RGB, for example "P6\n203 147\n255\n"; the raw
	// samples follow directly.
	std::string header = std::string(channels == 1 ? "P5" : "P6") + "\n" + std::to_string(width) +
		" " + std::to_string(height) + "\n255\n";
	bool ok = write(fd, header.data(), header.size()) == ssize_t(header.size()) &&
		write(fd, pixels.data(), pixels.size()) == ssize_t(pixels.size());
	close(fd);
	std::string out = std::string(in) + ".jpg";
	// The shell splits args into separate options, and the input name has to come after them.
	// cjpeg must be on the PATH; if it is not, the command fails and the result is empty.
	std::string cmd = "cjpeg " + args + scanArg + " -outfile " + out + " " + in + " 2>/dev/null";
	std::vector<uint8_t> jpeg;
	if (ok && std::system(cmd.c_str()) == 0)
		jpeg = ReadFile(out);
	unlink(in);
	unlink(out.c_str());
	if (scans)
		unlink(script.c_str());
	return jpeg;
}

struct ErrorManager {
	// Must stay the first member: OnError casts the library's pointer to pub back to the whole
	// ErrorManager.
	jpeg_error_mgr pub;
	jmp_buf jump;
};

// libjpeg does not allow error_exit to return, and its default ends the process; the jump goes
// back to the setjmp of the function that made the call.
inline void OnError(j_common_ptr cinfo) {
	longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

// Encodes 4-channel pixels as CMYK (ycck false) or YCCK through libjpeg-turbo.
inline std::vector<uint8_t> EncodeFourChannel(const std::vector<uint8_t> &pixels, int width,
	int height, bool ycck, int quality) {
	jpeg_compress_struct cinfo;
	ErrorManager err;
	cinfo.err = jpeg_std_error(&err.pub);
	// Set after jpeg_std_error, which fills in the whole of pub and would overwrite it.
	err.pub.error_exit = OnError;
	unsigned char *mem = nullptr;
	unsigned long size = 0;
	if (setjmp(err.jump)) {
		jpeg_destroy_compress(&cinfo);
		std::free(mem);
		return {};
	}
	jpeg_create_compress(&cinfo);
	// Given a null pointer, the library allocates the output with malloc, so it is released with
	// std::free and not by jpeg_destroy_compress.
	jpeg_mem_dest(&cinfo, &mem, &size);
	cinfo.image_width = JDIMENSION(width);
	cinfo.image_height = JDIMENSION(height);
	cinfo.input_components = 4;
	cinfo.in_color_space = JCS_CMYK;
	// The defaults depend on in_color_space, so that is set first; the file's colour space and the
	// quality come afterwards because this call resets them.
	jpeg_set_defaults(&cinfo);
	jpeg_set_colorspace(&cinfo, ycck ? JCS_YCCK : JCS_CMYK);
	jpeg_set_quality(&cinfo, quality, TRUE);
	jpeg_start_compress(&cinfo, TRUE);
	while (cinfo.next_scanline < cinfo.image_height) {
		// The row type is not const, but the encoder only reads the samples; jpeg_write_scanlines
		// advances next_scanline.
		JSAMPROW row = const_cast<JSAMPROW>(&pixels[size_t(cinfo.next_scanline) * width * 4]);
		jpeg_write_scanlines(&cinfo, &row, 1);
	}
	jpeg_finish_compress(&cinfo);
	jpeg_destroy_compress(&cinfo);
	std::vector<uint8_t> out(mem, mem + size);
	std::free(mem);
	return out;
}

// libjpeg-turbo's decoding as RGB, grey expanded to RGB, or for 4-channel files
// the CMYK values it hands out; false when it refuses the file.
inline bool Decode(const std::vector<uint8_t> &jpeg, std::vector<uint8_t> &out, int &width,
	int &height, int &channels) {
	jpeg_decompress_struct cinfo;
	ErrorManager err;
	cinfo.err = jpeg_std_error(&err.pub);
	err.pub.error_exit = OnError;
	// A fatal error in any call below lands here. out may then be partly filled, so it counts only
	// when the result is true.
	if (setjmp(err.jump)) {
		jpeg_destroy_decompress(&cinfo);
		return false;
	}
	jpeg_create_decompress(&cinfo);
	jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
	jpeg_read_header(&cinfo, TRUE);
	// These choices come after jpeg_read_header, which sets the defaults, and before
	// jpeg_start_decompress, which acts on them.
	cinfo.dct_method = JDCT_ISLOW;
	cinfo.do_fancy_upsampling = TRUE;
	bool four = cinfo.num_components == 4;
	// The library has no YCCK to RGB conversion, so both four-channel kinds come out as CMYK and
	// the caller does the blending.
	cinfo.out_color_space = four ? JCS_CMYK : JCS_RGB;
	jpeg_start_decompress(&cinfo);
	width = int(cinfo.output_width);
	height = int(cinfo.output_height);
	channels = cinfo.output_components;
	out.assign(size_t(width) * height * channels, 0);
	while (cinfo.output_scanline < cinfo.output_height) {
		JSAMPROW row = &out[size_t(cinfo.output_scanline) * width * channels];
		jpeg_read_scanlines(&cinfo, &row, 1);
	}
	jpeg_finish_decompress(&cinfo);
	jpeg_destroy_decompress(&cinfo);
	return true;
}

}  // namespace jpeg_peer
