// Image-file readers and writers. TGA and JPEG go through the decoders' row
// sink straight into a renderer-heap buffer; BMP and PCX are read here. Every
// reader checks the file's own sizes against its length before touching a
// pixel, and refuses what does not fit with a warning naming the file.
#include "renderer/material/ImageFiles.h"

#include <formats/rjpeg.h>
#include <formats/rtga.h>

#include <cstdint>
#include <cstring>

#include "kalib/Heap.h"
#include "kalib/Str.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "renderer/FrameData.h"
#include "renderer/material/ImageCVars.h"
#include "renderer/material/ImageProcess.h"
#include "renderer/material/ImageProgram.h"

namespace {

// Both decoders are created by the first file that needs them and kept for later ones, until
// R_ShutdownImageDecoders frees them.
rtga_state *r_tgaDecoder = nullptr;
rjpeg_handle *r_jpegDecoder = nullptr;

// Keeps the size arithmetic within an int: 16384 * 16384 * 4 is 1073741824 bytes, still below
// 2147483647.
const int MAX_DECODED_SIDE = 16384;

// What the decoders' rows are written into.
struct imageRowTarget_t {
	unsigned char *pixels;
	int rowBytes;
};

// Called by a decoder once it knows the size; returning 0 refuses the image. The buffer is
// allocated only after the size has passed, so a refused image leaves pixels null and DecodeRows
// has nothing to free.
int R_ImageRowsSize(void *user, unsigned width, unsigned height) {
	imageRowTarget_t *target = static_cast<imageRowTarget_t *>(user);
	if (width == 0 || height == 0 || width > MAX_DECODED_SIDE || height > MAX_DECODED_SIDE) {
		return 0;
	}
	target->rowBytes = int(width) * 4;
	target->pixels = static_cast<unsigned char *>(R_StaticAlloc(target->rowBytes * int(height)));
	return target->pixels != nullptr;
}

// Rows are addressed by number, so the decoder may deliver them in any order. In an image 256
// wide, row 3 starts at byte 3 * 1024 = 3072.
uint32_t *R_ImageRow(void *user, unsigned y) {
	imageRowTarget_t *target = static_cast<imageRowTarget_t *>(user);
	return reinterpret_cast<uint32_t *>(target->pixels + int(y) * target->rowBytes);
}

// A file's bytes through a view when the file system has one, else read whole.
class FileBytes {
public:
	// Whichever way the file is obtained, its time stamp goes through the same local variable,
	// which starts as "not found" and so reports a missing file without further tests.
	explicit FileBytes(const char *name, fileTime_t *timestamp) {
		fileTime_t time = FILE_NOT_FOUND_TIMESTAMP;
		view = static_cast<const unsigned char *>(fileSystem->GetFileView(name, &length, &time));
		if (!view) {
			void *buffer = nullptr;
			length = fileSystem->ReadFile(name, &buffer, &time);
			read = static_cast<unsigned char *>(buffer);
		}
		if (timestamp) {
			*timestamp = time;
		}
		// Length is forced to 0 when there are no bytes, so whatever a failed read returned is not
		// taken for a size.
		if (!Data()) {
			length = 0;
		}
	}
	// A view and a read buffer are handed back by different calls, and the constructor leaves at
	// most one of the two set.
	~FileBytes() {
		if (view) {
			fileSystem->ReleaseFileView(view);
		}
		if (read) {
			fileSystem->FreeFile(read);
		}
	}
	// A copy would hold the same pointers and release them a second time.
	FileBytes(const FileBytes &) = delete;
	FileBytes &operator=(const FileBytes &) = delete;

	const unsigned char *Data() const { return view ? view : read; }
	int Length() const { return length; }

private:
	const unsigned char *view = nullptr;
	unsigned char *read = nullptr;
	int length = 0;
};

// Passing no buffer asks the file system for the time stamp alone. The readers use this when the
// caller wants no pixels.
void TimestampOnly(const char *name, fileTime_t *timestamp) {
	fileTime_t time = FILE_NOT_FOUND_TIMESTAMP;
	fileSystem->ReadFile(name, nullptr, &time);
	if (timestamp) {
		*timestamp = time;
	}
}

// Runs one of the row decoders into a new buffer: IMAGE_DECODE_OK, or its
// failure after freeing what it made.
template <typename Decoder>
int DecodeRows(Decoder decode, const unsigned char *data, int length, unsigned char **pic, int *width,
	int *height) {
	// Starts with null pixels, which later tells whether the decoder got as far as asking for the
	// buffer.
	imageRowTarget_t target = {nullptr, 0};
	const image_row_sink sink = {R_ImageRowsSize, R_ImageRow, nullptr, &target};
	int w = 0, h = 0;
	const int result = decode(data, unsigned(length), &sink, &w, &h);
	// A decoder can fail on a late row, after the buffer was made. The caller's pic is not written
	// on this path, so it never receives a half-filled image.
	if (result != IMAGE_DECODE_OK) {
		if (target.pixels) {
			R_StaticFree(target.pixels);
		}
		return result;
	}
	*pic = target.pixels;
	if (width) {
		*width = w;
	}
	if (height) {
		*height = h;
	}
	return IMAGE_DECODE_OK;
}

typedef int (*rowDecoder_t)(const unsigned char *data, unsigned length, const image_row_sink *sink, int *width,
	int *height);

int DecodeTGA(const unsigned char *d, unsigned n, const image_row_sink *s, int *w, int *h) {
	// The state is made here on first use, so a failed allocation takes the same path as a decoder
	// that runs out of memory, and LoadDecoded reports both.
	if (!r_tgaDecoder && !(r_tgaDecoder = rtga_alloc())) {
		return IMAGE_DECODE_NO_MEMORY;
	}
	return rtga_decode_rows(r_tgaDecoder, d, n, 1, s, w, h);
}

// Expects r_jpegDecoder to exist; LoadDecoded creates it before this function can run.
int DecodeJPG(const unsigned char *d, unsigned n, const image_row_sink *s, int *w, int *h) {
	return rjpeg_decode_rows(r_jpegDecoder, d, n, 1, s, w, h);
}

// Reads the file and runs a row decoder over it: IMAGE_DECODE_OK also when the
// file is missing; a decoder without memory is reported here.
int LoadDecoded(const char *name, rowDecoder_t decode, unsigned char **pic, int *width, int *height,
	fileTime_t *timestamp) {
	FileBytes file(name, timestamp);
	if (!file.Data()) {
		return IMAGE_DECODE_OK;
	}
	// The failure is reported here and returned as OK so that LoadJPG does not add a second
	// warning. The image still counts as not loaded, because pic was not written.
	if (decode == DecodeJPG && !r_jpegDecoder && !(r_jpegDecoder = rjpeg_alloc())) {
		common->Warning("Couldn't create JPEG decoder for %s\n", name);
		return IMAGE_DECODE_OK;
	}
	const int result = DecodeRows(decode, file.Data(), file.Length(), pic, width, height);
	if (result == IMAGE_DECODE_NO_MEMORY) {
		common->Warning("out of memory decoding %s\n", name);
	}
	return result;
}

void LoadTGA(const char *name, unsigned char **pic, int *width, int *height, fileTime_t *timestamp) {
	if (!pic) {
		TimestampOnly(name, timestamp);
		return;
	}
	// The result is not needed: a failure leaves *pic null, and R_LoadImage then looks for a .jpg
	// of the same name.
	LoadDecoded(name, DecodeTGA, pic, width, height, timestamp);
}

void LoadJPG(const char *name, unsigned char **pic, int *width, int *height, fileTime_t *timestamp) {
	if (!pic) {
		TimestampOnly(name, timestamp);
		return;
	}
	// Only bad input is reported here, since LoadDecoded has already warned about lack of memory.
	if (LoadDecoded(name, DecodeJPG, pic, width, height, timestamp) == IMAGE_DECODE_BAD_INPUT) {
		common->Warning("rjpeg was unable to load JPG %s\n", name);
	}
}

// Builds the value byte by byte, low byte first, whatever the alignment or the byte order of the
// machine: 0x34 0x12 gives 0x1234.
unsigned ReadU16(const unsigned char *p) {
	return unsigned(p[0]) | unsigned(p[1]) << 8;
}

// Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not run
// into the sign of an int.
uint32_t ReadU32(const unsigned char *p) {
	return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The pixel data follows a fixed 128-byte header, and the palette of 256 three-byte colors takes
// the last 768 bytes of the file.
const int PCX_HEADER = 128;
const int PCX_PALETTE = 768;

// Decodes the run-length rows into width x height indexes; false when the
// runs need bytes past the end of the file.
bool DecodePCXRows(const unsigned char *data, int length, int width, int height, unsigned char *indexes) {
	int pos = PCX_HEADER;
	for (int y = 0; y < height; y++) {
		unsigned char *row = indexes + y * width;
		for (int x = 0; x < width;) {
			if (pos >= length) {
				return false;
			}
			int run = 1, value = data[pos++];
			// A byte with both top bits set is a run: its low six bits are the count and the next
			// byte is the value. 0xC5 0x07 gives five pixels of index 7, and any other byte stands
			// for one pixel.
			if ((value & 0xC0) == 0xC0) {
				if (pos >= length) {
					return false;
				}
				run = value & 0x3F;
				value = data[pos++];
			}
			// A run is cut off at the end of its row, so it cannot write into the next row or past
			// the buffer. A run of zero writes nothing, and the loop still ends because each pass
			// consumes input.
			for (; run > 0 && x < width; run--) {
				row[x++] = (unsigned char)value;
			}
		}
	}
	return true;
}

void LoadPCX(const char *name, unsigned char **pic, int *width, int *height, fileTime_t *timestamp) {
	if (!pic) {
		TimestampOnly(name, timestamp);
		return;
	}
	void *buffer = nullptr;
	const int length = fileSystem->ReadFile(name, &buffer, timestamp);
	if (!buffer) {
		return;
	}
	const unsigned char *data = static_cast<const unsigned char *>(buffer);
	// After this check the header fields can be read and the palette pointer, counted back from
	// the end, lies within the file.
	if (length < PCX_HEADER + PCX_PALETTE) {
		common->Warning("PCX file %s is too short (%i bytes)", name, length);
		fileSystem->FreeFile(buffer);
		return;
	}
	// The header holds the last column and row, not the size, hence the + 1 below. With both under
	// 1024, the output is at most 1024 * 1024 * 4 = 4194304 bytes.
	const int xmax = int(ReadU16(data + 8)), ymax = int(ReadU16(data + 10));
	if (data[0] != 0x0A || data[1] != 5 || data[2] != 1 || data[3] != 8 || xmax >= 1024 || ymax >= 1024) {
		common->Printf("Bad pcx file %s (%i x %i) (%i x %i)\n", name, xmax + 1, ymax + 1, xmax, ymax);
		fileSystem->FreeFile(buffer);
		return;
	}
	const int w = xmax + 1, h = ymax + 1;
	if (width) {
		*width = w;
	}
	if (height) {
		*height = h;
	}
	unsigned char *indexes = static_cast<unsigned char *>(R_StaticAlloc(w * h));
	if (!DecodePCXRows(data, length, w, h, indexes)) {
		common->Printf("PCX file %s was malformed", name);
		R_StaticFree(indexes);
		fileSystem->FreeFile(buffer);
		return;
	}
	const unsigned char *palette = data + length - PCX_PALETTE;
	unsigned char *out = static_cast<unsigned char *>(R_StaticAlloc(w * h * 4));
	for (int i = 0; i < w * h; i++) {
		// An index is one byte, so the highest entry read ends at 255 * 3 + 2 = 767, the last byte
		// of the palette. The file has no alpha, so it is set to opaque.
		memcpy(out + i * 4, palette + indexes[i] * 3, 3);
		out[i * 4 + 3] = 255;
	}
	R_StaticFree(indexes);
	fileSystem->FreeFile(buffer);
	*pic = out;
}

// The 14-byte file header and the 40-byte info header. With 8-bit pixels, 256 palette entries of
// four bytes follow, which moves the pixels to byte 1078.
const int BMP_HEADER = 54;
const int BMP_PALETTED_DATA = 54 + 1024;

// One BMP texel to RGBA.
void BMPTexel(const unsigned char *src, int bits, const unsigned char *palette, unsigned char *dst) {
	switch (bits) {
	case 8: {
		// Palette entries are stored blue, green, red and an extra byte, so the colors are swapped
		// round and the extra byte is ignored.
		const unsigned char *entry = palette + src[0] * 4;
		dst[0] = entry[2], dst[1] = entry[1], dst[2] = entry[0], dst[3] = 255;
		break;
	}
	case 16: {
		// Five bits per color with the top bit unused. Multiplying by 8 spreads them over a byte,
		// so 0x7C00 becomes red 248, green 0, blue 0.
		const unsigned v = ReadU16(src);
		dst[0] = (unsigned char)(((v >> 10) & 31) * 8);
		dst[1] = (unsigned char)(((v >> 5) & 31) * 8);
		dst[2] = (unsigned char)((v & 31) * 8);
		dst[3] = 255;
		break;
	}
	case 24:
		dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = 255;
		break;
	// Reached for 32 bits only, because CheckBMPHeader lets no other depth through; this is the
	// one case that keeps the alpha from the file.
	default:
		dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = src[3];
		break;
	}
}

// The header checks; false, after a warning naming the file, for a file that
// cannot be read.
bool CheckBMPHeader(const char *name, const unsigned char *data, int length) {
	// The length is tested first, so that the two signature bytes and the header fields read after
	// them are within the file.
	if (length < BMP_HEADER || data[0] != 0x42 || data[1] != 0x4D) {
		common->Warning("LoadBMP: only Windows-style BMP files supported (%s)\n", name);
		return false;
	}
	// The size recorded in the file must be its true length, which turns away files that were cut
	// short or have data added at the end.
	if (ReadU32(data + 2) != uint32_t(length)) {
		common->Warning("LoadBMP: header size does not match file size (%u vs. %d) (%s)\n", ReadU32(data + 2),
			length, name);
		return false;
	}
	if (ReadU32(data + 30) != 0) {
		common->Warning("LoadBMP: only uncompressed BMP files supported (%s)\n", name);
		return false;
	}
	const int bits = int(ReadU16(data + 28));
	if (bits < 8) {
		common->Warning("LoadBMP: monochrome and 4-bit BMP files not supported (%s)\n", name);
		return false;
	}
	if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
		common->Warning("LoadBMP: illegal pixel_size '%d' in file '%s'\n", bits, name);
		return false;
	}
	return true;
}

void LoadBMP(const char *name, unsigned char **pic, int *width, int *height, fileTime_t *timestamp) {
	if (!pic) {
		TimestampOnly(name, timestamp);
		return;
	}
	FileBytes file(name, timestamp);
	const unsigned char *data = file.Data();
	if (!data || !CheckBMPHeader(name, data, file.Length())) {
		return;
	}
	const int bits = int(ReadU16(data + 28));
	// The sizes are signed in the file and held in 64 bits here, so that even the lowest 32-bit
	// height can be negated without overflow.
	const int64_t w = int32_t(ReadU32(data + 18));
	const int64_t storedHeight = int32_t(ReadU32(data + 22));
	const int64_t rows = storedHeight < 0 ? -storedHeight : storedHeight;
	const int start = bits == 8 ? BMP_PALETTED_DATA : BMP_HEADER;
	// rows are padded to 4 bytes; the last row's padding may be missing
	// the pixel count is checked first, so that the sizes below cannot overflow
	const bool fits = w >= 1 && rows >= 1 && w <= 0x7FFFFFFF / 4 / rows;
	// Rounds a row up to whole 32-bit words: three pixels of 24 bits are 72 bits, (72 + 31) / 32 =
	// 3 words, so 12 bytes hold 9 bytes of pixels.
	const int64_t stride = fits ? (w * bits + 31) / 32 * 4 : 0;
	// Full strides for all rows but the last, which needs only its pixels. Two such rows of three
	// pixels need 12 + 9 = 21 bytes.
	const int64_t needed = fits ? stride * (rows - 1) + w * (bits / 8) : 0;
	if (!fits || start + needed > file.Length()) {
		common->Warning("LoadBMP: %s holds %lldx%lld pixels, more than its %d bytes", name, (long long)w,
			(long long)rows, file.Length());
		return;
	}
	const int iw = int(w), ih = int(rows), bytes = bits / 8;
	if (width) {
		*width = iw;
	}
	if (height) {
		*height = ih;
	}
	unsigned char *out = static_cast<unsigned char *>(R_StaticAlloc(iw * ih * 4));
	// a positive height stores the bottom row first, a negative one the top row
	for (int y = 0; y < ih; y++) {
		const unsigned char *src = data + start + int64_t(y) * stride;
		// For a positive height, row 0 of the file goes to the last row of the output, so the
		// result has its top row first either way.
		unsigned char *dst = out + (storedHeight < 0 ? y : ih - 1 - y) * iw * 4;
		for (int x = 0; x < iw; x++) {
			// The palette address is passed for every depth but read only for 8 bits, where the
			// size check above has counted its 1024 bytes in.
			BMPTexel(src + x * bytes, bits, data + BMP_HEADER, dst + x * 4);
		}
	}
	*pic = out;
}

// The name as the readers look it up; false when it is too short to name a file.
bool ImageFileName(const char *name, kaStr &out) {
	out = name;
	out.DefaultFileExtension(".tga");
	// Five characters is the shortest name with something before a three-letter extension, as in
	// a.tga.
	if (out.Length() < 5) {
		return false;
	}
	// R_LoadImage compares the extension with lower-case words, so the name has to be lowered
	// before the extension is taken from it.
	out.ToLower();
	return true;
}

// Scales to powers of two, down when image_roundDown says so.
void MakePowerOfTwo(const char *name, unsigned char **pic, int *width, int *height) {
	int w = *width, h = *height;
	int sw = 1, sh = 1;
	// Finds the smallest power of two that is not below the side: 300 gives 512, and 256 stays
	// 256.
	while (sw < w) {
		sw <<= 1;
	}
	while (sh < h) {
		sh <<= 1;
	}
	if (sw == w && sh == h) {
		return;
	}
	if (image_roundDown.GetBool()) {
		// Only a side that had to grow is halved, so 300 x 256 becomes 256 x 256, with the side
		// that already fitted left alone.
		if (sw > w) {
			sw >>= 1;
		}
		if (sh > h) {
			sh >>= 1;
		}
	}
	// R_ResampleTexture can lower sw and sh, so the requested sizes are kept to tell whether it
	// did. The sizes passed back to the caller are the ones it settled on.
	const int askedW = sw, askedH = sh;
	unsigned char *resampled = R_ResampleTexture(*pic, w, h, sw, sh);
	if (sw != askedW || sh != askedH) {
		common->Warning("Texture '%s' didn't have power-of-two size *and* was too big, scaled from %dx%d to %dx%d",
			name, w, h, sw, sh);
	}
	R_StaticFree(*pic);
	*pic = resampled;
	*width = sw;
	*height = sh;
}

}  // namespace

// The outputs are cleared first, so a name that cannot be used, an unknown extension or a failed
// read all show as a null *pic. A null pic asks for the time stamp only. Pixels that are returned
// belong to the caller, who frees them with R_StaticFree.
void R_LoadImage(const char *cname, unsigned char **pic, int *width, int *height, fileTime_t *timestamp,
	bool makePowerOf2) {
	if (pic) {
		*pic = nullptr;
	}
	if (timestamp) {
		*timestamp = FILE_NOT_FOUND_TIMESTAMP;
	}
	if (width) {
		*width = 0;
	}
	if (height) {
		*height = 0;
	}
	kaStr name;
	if (!ImageFileName(cname, name)) {
		return;
	}
	kaStr ext;
	name.ExtractFileExtension(ext);
	if (ext == "tga") {
		LoadTGA(name.c_str(), pic, width, height, timestamp);
		// The .jpg is tried when the .tga gave no pixels, or when its time stamp says it was not
		// found. The second test is the one that works for callers asking only for the time stamp.
		if ((pic && !*pic) || (timestamp && *timestamp == FILE_NOT_FOUND_TIMESTAMP)) {
			name.SetFileExtension(".jpg");
			LoadJPG(name.c_str(), pic, width, height, timestamp);
		}
	} else if (ext == "jpg") {
		LoadJPG(name.c_str(), pic, width, height, timestamp);
	} else if (ext == "pcx") {
		LoadPCX(name.c_str(), pic, width, height, timestamp);
	} else if (ext == "bmp") {
		LoadBMP(name.c_str(), pic, width, height, timestamp);
	}

	// Pixels without a usable size are dropped, so a caller that passes width and height never
	// gets a buffer it cannot measure.
	if ((width && *width < 1) || (height && *height < 1)) {
		if (pic && *pic) {
			R_StaticFree(*pic);
			*pic = nullptr;
		}
	}
	if (makePowerOf2 && pic && *pic && width && height) {
		MakePowerOfTwo(name.c_str(), pic, width, height);
	}
}

namespace {

// The position in these lists is the face number. For camera files R_OrientCameraCubeFace picks
// its operation by that number, so the order here and its cases must agree.
const char *const cameraSides[6] = {"_forward.tga", "_back.tga", "_left.tga", "_right.tga", "_up.tga", "_down.tga"};
const char *const nativeSides[6] = {"_px.tga", "_nx.tga", "_py.tga", "_ny.tga", "_pz.tga", "_nz.tga"};

}  // namespace

// Turns a face seen from a camera into the layout of a cube map face, changing the pixels in
// place; the image must be square. R_LoadCubeImages and the combineCubeImages command share it, so
// both give the same orientation.
void R_OrientCameraCubeFace(int face, unsigned char *pixels, int size) {
	switch (face) {
	case 0:
	case 4:
	case 5:
		R_RotatePic(pixels, size);
		break;
	case 1:
		R_RotatePic(pixels, size);
		// Flipping both ways amounts to half a turn, which is what sets this face apart from 0, 4
		// and 5.
		R_HorizontalFlip(pixels, size, size);
		R_VerticalFlip(pixels, size, size);
		break;
	case 2:
		R_VerticalFlip(pixels, size, size);
		break;
	default:
		R_HorizontalFlip(pixels, size, size);
		break;
	}
}

// All six faces or none: after true the caller owns the six buffers, after false they have been
// freed and their entries set to null. With pics null only the time stamps matter, and the sizes
// are not compared.
bool R_LoadCubeImages(const char *name, cubeFiles_t kind, unsigned char *pics[6], int *outSize,
	fileTime_t *timestamp) {
	const char *const *sides = kind == CF_CAMERA ? cameraSides : nativeSides;
	if (pics) {
		// Clearing the entries first lets the failure path tell the loaded faces from those never
		// reached.
		memset(pics, 0, 6 * sizeof(pics[0]));
	}
	if (timestamp) {
		*timestamp = 0;
	}
	int size = 0;
	bool ok = true;
	for (int i = 0; i < 6 && ok; i++) {
		char fullName[256];
		kaStr::snPrintf(fullName, sizeof(fullName), "%s%s", name, sides[i]);
		int width = 0, height = 0;
		fileTime_t time = 0;
		// a missing face fails the program (its time stamp alone would stay 0)
		if (!R_LoadImageProgram(fullName, pics ? &pics[i] : nullptr, &width, &height, &time)) {
			ok = false;
			break;
		}
		// The first face must be square and gives the size for the others. The current face is
		// already stored in pics here, so the clean-up frees it too.
		if (pics && (width != height || (i > 0 && width != size))) {
			common->Warning("Mismatched sizes on cube map '%s'", name);
			ok = false;
			break;
		}
		size = width;
		// Keeps the newest of the six times, so that a change to any one face shows in the result.
		if (timestamp && time > *timestamp) {
			*timestamp = time;
		}
		if (pics && kind == CF_CAMERA && pics[i]) {
			R_OrientCameraCubeFace(i, pics[i], size);
		}
	}
	if (!ok) {
		if (pics) {
			for (int i = 0; i < 6; i++) {
				if (pics[i]) {
					R_StaticFree(pics[i]);
					pics[i] = nullptr;
				}
			}
		}
		if (timestamp) {
			*timestamp = 0;
		}
		return false;
	}
	if (outSize) {
		*outSize = size;
	}
	return true;
}

namespace {

// Fills only the fields both writers share; the caller must have zeroed the 18 bytes. Sizes are
// stored low byte first: a width of 300 becomes 44 and 1.
void WriteTGAHeader(unsigned char *h, int width, int height, int bits, bool flipVertical) {
	h[12] = (unsigned char)(width & 255);
	h[13] = (unsigned char)(width >> 8);
	h[14] = (unsigned char)(height & 255);
	h[15] = (unsigned char)(height >> 8);
	h[16] = (unsigned char)bits;
	// The 0x20 bit says that the first row is the top one. Flipping is done by leaving out this
	// bit, and the pixel rows themselves are written in the order given.
	h[17] = flipVertical ? 0 : 0x20;
}

}  // namespace

void R_WriteTGA(const char *fileName, const unsigned char *data, int width, int height, bool flipVertical) {
	const int count = width * height * 4 + 18;
	unsigned char *buffer = static_cast<unsigned char *>(Mem_Alloc(count));
	memset(buffer, 0, 18);
	// Type 2 is uncompressed true color.
	buffer[2] = 2;
	WriteTGAHeader(buffer, width, height, 32, flipVertical);
	for (int i = 0; i < width * height; i++) {
		const unsigned char *s = data + i * 4;
		unsigned char *d = buffer + 18 + i * 4;
		// TGA stores blue first, so red and blue change places; alpha is kept.
		d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
	}
	fileSystem->WriteFile(fileName, buffer, count, "fs_savepath");
	Mem_Free(buffer);
}

void R_WritePalTGA(const char *fileName, const unsigned char *data, const unsigned char *palette, int width,
	int height, bool flipVertical) {
	// One byte per pixel after 18 bytes of header and 768 of palette, 786 together.
	const int count = width * height + 786;
	unsigned char *buffer = static_cast<unsigned char *>(Mem_Alloc(count));
	memset(buffer, 0, 18);
	// Says that a color map is present, and the next byte that the pixels are indexes into it.
	buffer[1] = 1;
	buffer[2] = 1;
	buffer[5] = 0;
	buffer[6] = 1;  // 256 entries
	buffer[7] = 24;
	WriteTGAHeader(buffer, width, height, 8, flipVertical);
	for (int i = 0; i < 256; i++) {
		// Palette entries are stored blue first as well, while the caller's palette has red first.
		buffer[18 + i * 3] = palette[i * 3 + 2];
		buffer[18 + i * 3 + 1] = palette[i * 3 + 1];
		buffer[18 + i * 3 + 2] = palette[i * 3];
	}
	memcpy(buffer + 786, data, width * height);
	fileSystem->WriteFile(fileName, buffer, count, "fs_savepath");
	Mem_Free(buffer);
}

void R_PrefetchImage(const char *cname) {
	kaStr name;
	if (!ImageFileName(cname, name)) {
		return;
	}
	// Follows the order R_LoadImage uses, asking for the .jpg only when the .tga could not be
	// prefetched, so that the file fetched ahead is the one read later.
	if (!fileSystem->PrefetchFile(name.c_str())) {
		kaStr ext;
		name.ExtractFileExtension(ext);
		if (ext == "tga") {
			name.SetFileExtension(".jpg");
			fileSystem->PrefetchFile(name.c_str());
		}
	}
}

void R_ShutdownImageDecoders() {
	rtga_free(r_tgaDecoder);
	// With the pointers cleared, a later load creates its decoder again instead of using a freed
	// one.
	r_tgaDecoder = nullptr;
	rjpeg_free(r_jpegDecoder);
	r_jpegDecoder = nullptr;
}
