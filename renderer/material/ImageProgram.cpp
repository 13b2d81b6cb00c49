// The image-program evaluator: a recursive reader over a lexer that appends
// every token it takes to the canonical text while it evaluates.
#include "renderer/material/ImageProgram.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kalib/Lexer.h"
#include "kalib/math/Math.h"
#include "kalib/math/Vector.h"
#include "renderer/FrameData.h"
#include "renderer/material/ImageFiles.h"
#include "renderer/material/ImageProcess.h"

namespace {

// Size of each canonical-text buffer, terminator included. Both append helpers use it as their
// bound, so a buffer handed to ParseProgram must be this large.
const int PROGRAM_TEXT = 256;
const int PROGRAM_LEXER_FLAGS =
	LEXER_ALLOW_PATH_NAMES | LEXER_NO_STRING_ESCAPES | LEXER_NO_STRING_CONCAT | LEXER_ERRORS_AS_WARNINGS;

// Prefetching and reading past a program both evaluate with null pixel and time stamp outputs;
// this flag tells the two apart in ParseFileName.
bool prefetchingImageProgram = false;

// How deep the program being read nests, and whether it went too deep.
struct programNesting_t {
	int depth = 0;
	// Stays set once the limit is hit, so that ParseByteOperation can tell this failure from a
	// missing file, which it tolerates.
	bool tooDeep = false;
};

struct programOutputs_t {
	// Null when pixels are not wanted; otherwise *pic is null until a file has been loaded.
	// HasPixels covers both cases, so the operations test it before they use the size.
	unsigned char **pic;
	int *width, *height;
	fileTime_t *timestamp;
	textureDepth_t *depth;
	programNesting_t *nesting;

	// Whether pixels were asked for and are there to work on.
	bool HasPixels() const { return pic && *pic; }
	void SetBump() const {
		if (depth) {
			*depth = TD_BUMP;
		}
	}
};

// Puts a space before the token unless the text is empty, while MatchAndAppendToken adds its mark
// without one. heightmap(textures/a.tga,4) therefore becomes "heightmap( textures/a.tga, 4)",
// whatever the spacing in the source.
void AppendToken(char *text, const char *token) {
	if (text[0]) {
		kaStr::Append(text, PROGRAM_TEXT, " ");
	}
	kaStr::Append(text, PROGRAM_TEXT, token);
}

// A missing mark does not stop the evaluation: it is left out of the text and the operation
// carries on.
void MatchAndAppendToken(kaLexer &src, char *text, const char *mark) {
	if (src.ExpectTokenString(mark)) {
		kaStr::Append(text, PROGRAM_TEXT, mark);
	}
}

float ReadNumber(kaLexer &src, char *text) {
	kaToken token;
	src.ReadToken(&token);
	AppendToken(text, token.c_str());
	// A token that is not a number has still been taken and appended; it counts as 0.
	return token.type == TT_NUMBER ? token.GetFloatValue() : 0.0f;
}

// The second operand point-sampled to the first one's size when they differ:
// the copy to free afterwards, or null when data already fits.
unsigned char *SameSize(const unsigned char *&data, int width, int height, int toWidth, int toHeight) {
	if (width == toWidth && height == toHeight) {
		return nullptr;
	}
	unsigned char *resampled = R_Dropsample(data, width, height, toWidth, toHeight);
	// The caller's operand pointer is redirected to the copy, so its loop reads the same way in
	// both cases and it frees just the returned pointer.
	data = resampled;
	return resampled;
}

// Maps -1..1 to 1..255 with 0 at 128, the reverse of (byte - 128) / 127.
unsigned char NormalByte(float v) {
	return (unsigned char)int(128.0f + 127.0f * v);
}

// Heights (R + G + B) / 3 to the normals of the height field; both sides
// are powers of two, so coordinates wrap with masks.
void HeightmapToNormalMap(unsigned char *data, int width, int height, float scale) {
	const int count = width * height;
	// The heights need a buffer of their own because the normals overwrite data in place while
	// later texels still read their neighbours' heights.
	unsigned char *depth = static_cast<unsigned char *>(R_StaticAlloc(count));
	for (int i = 0; i < count; i++) {
		depth[i] = (unsigned char)((data[i * 4] + data[i * 4 + 1] + data[i * 4 + 2]) / 3);
	}
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			// With a width of 256, x = 255 gives 256 & 255 = 0, so the last column takes its slope
			// towards the first.
			const int x1 = (x + 1) & (width - 1), y1 = (y + 1) & (height - 1);
			const float c = depth[y * width + x], r = depth[y * width + x1], d = depth[y1 * width + x],
						dr = depth[y1 * width + x1];
			// The first normal takes the horizontal step in this row, the second the one in the
			// row below, and their sum averages them. With scale 4 / 256, a drop of 64 to the
			// right in both rows gives (1, 0, 1) twice and ends as about (217, 128, 217).
			kaVec3 first((c - r) * scale, (c - d) * scale, 1.0f);
			kaVec3 second((d - dr) * scale, (c - d) * scale, 1.0f);
			first.NormalizeFast();
			second.NormalizeFast();
			kaVec3 n = first + second;
			n.NormalizeFast();
			unsigned char *t = data + (y * width + x) * 4;
			t[0] = NormalByte(n.x), t[1] = NormalByte(n.y), t[2] = NormalByte(n.z), t[3] = 255;
		}
	}
	R_StaticFree(depth);
}

// Adds the second normal map's x and y to the first one's, renormalised.
void AddNormalMaps(unsigned char *data1, int width1, int height1, const unsigned char *data2, int width2,
	int height2) {
	unsigned char *resampled = SameSize(data2, width2, height2, width1, height1);
	for (int i = 0; i < width1 * height1; i++) {
		unsigned char *d1 = data1 + i * 4;
		const unsigned char *d2 = data2 + i * 4;
		double p[3], q[3];
		for (int c = 0; c < 3; c++) {
			p[c] = (d1[c] - 128.0) / 127.0;
			q[c] = (d2[c] - 128.0) / 127.0;
		}
		// lenSqr times its inverse square root is the length. A first normal shorter than 1 gets
		// its z rebuilt from x and y; a longer one keeps its z.
		const float lenSqr = float(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
		if (lenSqr * kaMath::InvSqrtFast(lenSqr) < 1.0f) {
			// an edge that fades to (0, 0, 0) points straight out
			const double zz = 1.0 - p[0] * p[0] - p[1] * p[1];
			p[2] = zz > 0.0 ? sqrt(zz) : 0.0;
		}
		// z comes from the first map alone. (128, 128, 255) plus (192, 128, 255) sums to (0.504,
		// 0, 1), normalises to (0.450, 0, 0.893) and is stored as (185, 128, 241).
		kaVec3 s(float(p[0] + q[0]), float(p[1] + q[1]), float(p[2]));
		s.Normalize();
		d1[0] = NormalByte(s.x), d1[1] = NormalByte(s.y), d1[2] = NormalByte(s.z), d1[3] = 255;
	}
	if (resampled) {
		R_StaticFree(resampled);
	}
}

// Averages every normal with its eight neighbours, leaving out (0, 0, 0) and
// (128, 128, 128), which hold no direction.
void SmoothNormalMap(unsigned char *data, int width, int height) {
	const int bytes = width * height * 4;
	// Neighbours are read from an untouched copy, otherwise texels already smoothed would feed
	// into the ones after them.
	unsigned char *orig = static_cast<unsigned char *>(R_StaticAlloc(bytes));
	memcpy(orig, data, bytes);
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			kaVec3 sum(0.0f, 0.0f, 0.0f);
			for (int dy = -1; dy <= 1; dy++) {
				for (int dx = -1; dx <= 1; dx++) {
					const unsigned char *t =
						orig + ((((y + dy) & (height - 1)) * width) + ((x + dx) & (width - 1))) * 4;
					// Without this test (0, 0, 0) would count as the long vector (-128, -128,
					// -128) and drag the sum its way.
					const bool empty = (t[0] == 0 && t[1] == 0 && t[2] == 0) ||
						(t[0] == 128 && t[1] == 128 && t[2] == 128);
					if (!empty) {
						sum += kaVec3(t[0] - 128.0f, t[1] - 128.0f, t[2] - 128.0f);
					}
				}
			}
			sum.Normalize();
			unsigned char *out = data + (y * width + x) * 4;
			// Alpha is not written here and keeps its value, whereas HeightmapToNormalMap and
			// AddNormalMaps set it to 255.
			out[0] = NormalByte(sum.x), out[1] = NormalByte(sum.y), out[2] = NormalByte(sum.z);
		}
	}
	R_StaticFree(orig);
}

// trunc(byte x factor), keeping the low 8 bits; negative products give 0.
unsigned char ScaleByte(unsigned char b, float factor) {
	const double p = double(b) * factor;
	// The negated comparison also catches NaN, and the upper bound is 2^64, where the cast to
	// uint64_t would go out of range. Below it the value wraps: 200 x 2 = 400 gives 400 & 255 =
	// 144.
	if (!(p > 0.0) || p >= 18446744073709551616.0) {
		return 0;
	}
	return (unsigned char)(uint64_t(p) & 255);
}

void FreePixels(const programOutputs_t &out) {
	if (out.HasPixels()) {
		R_StaticFree(*out.pic);
		*out.pic = nullptr;
	}
}

bool ParseProgram(kaLexer &src, char *text, const programOutputs_t &out);

// The second operand of addnormals and add, into a buffer of its own; false
// frees the first operand.
bool ParseSecondOperand(kaLexer &src, char *text, const programOutputs_t &out, unsigned char **pic2, int *width2,
	int *height2) {
	MatchAndAppendToken(src, text, ",");
	// The copy keeps the time stamp, depth and nesting pointers, so both operands count towards
	// the newest stamp and the same nesting limit; just the pixels and their size go elsewhere.
	programOutputs_t second = out;
	second.pic = out.pic ? pic2 : nullptr;
	second.width = width2;
	second.height = height2;
	if (!ParseProgram(src, text, second)) {
		FreePixels(out);
		return false;
	}
	return true;
}

bool ParseTwoOperands(kaLexer &src, char *text, const programOutputs_t &out, bool normals) {
	MatchAndAppendToken(src, text, "(");
	if (!ParseProgram(src, text, out)) {
		return false;
	}
	unsigned char *pic2 = nullptr;
	int width2 = 0, height2 = 0;
	if (!ParseSecondOperand(src, text, out, &pic2, &width2, &height2)) {
		return false;
	}
	// An operand can succeed without pixels when a byte operation inside it passed over a missing
	// file. The combination is then skipped, the first operand stays as it is and pic2 is still
	// freed.
	if (out.HasPixels() && pic2) {
		if (normals) {
			AddNormalMaps(*out.pic, *out.width, *out.height, pic2, width2, height2);
			out.SetBump();
		} else {
			R_ImageAdd(*out.pic, *out.width, *out.height, pic2, width2, height2);
		}
	}
	if (pic2) {
		R_StaticFree(pic2);
	}
	MatchAndAppendToken(src, text, ")");
	return true;
}

// The operations whose inner program may fail without failing them: they then
// do no pixel work.
bool ParseByteOperation(kaLexer &src, char *text, const programOutputs_t &out, const char *op) {
	MatchAndAppendToken(src, text, "(");
	// After an ordinary failure reading goes on, so the rest of the operation is still taken from
	// src and added to the text. Past the nesting limit the next tokens belong to a deeper
	// operation, so reading has to stop.
	if (!ParseProgram(src, text, out) && out.nesting->tooDeep) {
		return false;
	}
	float factors[4] = {1, 1, 1, 1};
	const bool scale = kaStr::Icmp(op, "scale") == 0;
	if (scale) {
		for (float &f : factors) {
			MatchAndAppendToken(src, text, ",");
			f = ReadNumber(src, text);
		}
	}
	if (out.HasPixels()) {
		unsigned char *d = *out.pic;
		const int count = *out.width * *out.height;
		for (int i = 0; i < count; i++, d += 4) {
			if (scale) {
				for (int c = 0; c < 4; c++) {
					d[c] = ScaleByte(d[c], factors[c]);
				}
			} else if (kaStr::Icmp(op, "invertAlpha") == 0) {
				d[3] = (unsigned char)(255 - d[3]);
			} else if (kaStr::Icmp(op, "makeIntensity") == 0) {
				d[1] = d[2] = d[3] = d[0];
			} else if (kaStr::Icmp(op, "makeAlpha") == 0) {
				// The colour average moves into alpha before the colour turns white: (30, 60, 90)
				// becomes (255, 255, 255, 60).
				d[3] = (unsigned char)((d[0] + d[1] + d[2]) / 3);
				d[0] = d[1] = d[2] = 255;
			}
		}
		// Kept outside the texel loop because R_InvertColor walks the whole image itself.
		if (kaStr::Icmp(op, "invertColor") == 0) {
			R_InvertColor(*out.pic, *out.width, *out.height);
		}
	}
	MatchAndAppendToken(src, text, ")");
	return true;
}

bool ParseFileName(const char *name, const programOutputs_t &out) {
	// With neither pixels nor a time stamp wanted, the name is accepted without looking for the
	// file, so reading past a program works even if its files are missing.
	if (!out.pic && !out.timestamp) {
		if (prefetchingImageProgram) {
			R_PrefetchImage(name);
		}
		return true;
	}
	// Preset to the not-found value, so a load that leaves it unchanged counts as a failure.
	fileTime_t time = FILE_NOT_FOUND_TIMESTAMP;
	R_LoadImage(name, out.pic, out.width, out.height, &time, true);
	if (time == FILE_NOT_FOUND_TIMESTAMP) {
		return false;
	}
	if (out.timestamp && time > *out.timestamp) {
		*out.timestamp = time;
	}
	return true;
}

bool ParseProgram(kaLexer &src, char *text, const programOutputs_t &out) {
	const kaNestingLevel level(out.nesting->depth);
	if (level.TooDeep()) {
		src.Warning("image program nested more than %d deep", LEXER_MAX_NESTING);
		out.nesting->tooDeep = true;
		return false;
	}
	kaToken token;
	if (!src.ReadToken(&token)) {
		src.Warning("missing image program");
		return false;
	}
	AppendToken(text, token.c_str());

	// Operation names are tried before file names and without regard to case, so a file whose
	// whole name equals one of them cannot be loaded.
	if (!token.Icmp("heightmap")) {
		MatchAndAppendToken(src, text, "(");
		if (!ParseProgram(src, text, out)) {
			return false;
		}
		MatchAndAppendToken(src, text, ",");
		const float scale = ReadNumber(src, text) / 256.0f;
		if (out.HasPixels()) {
			HeightmapToNormalMap(*out.pic, *out.width, *out.height, scale);
			out.SetBump();
		}
		MatchAndAppendToken(src, text, ")");
		return true;
	}
	if (!token.Icmp("addnormals")) {
		return ParseTwoOperands(src, text, out, true);
	}
	if (!token.Icmp("add")) {
		return ParseTwoOperands(src, text, out, false);
	}
	if (!token.Icmp("smoothnormals")) {
		MatchAndAppendToken(src, text, "(");
		if (!ParseProgram(src, text, out)) {
			return false;
		}
		if (out.HasPixels()) {
			SmoothNormalMap(*out.pic, *out.width, *out.height);
			out.SetBump();
		}
		MatchAndAppendToken(src, text, ")");
		return true;
	}
	static const char *const byteOperations[] = {"scale", "invertAlpha", "invertColor", "makeIntensity",
		"makeAlpha"};
	for (const char *op : byteOperations) {
		if (!token.Icmp(op)) {
			return ParseByteOperation(src, text, out, op);
		}
	}
	return ParseFileName(token.c_str(), out);
}

bool Evaluate(const char *program, char *text, const programOutputs_t &out) {
	kaLexer src(PROGRAM_LEXER_FLAGS);
	src.LoadMemory(program, int(strlen(program)), program);
	return ParseProgram(src, text, out);
}

}  // namespace

bool R_LoadImageProgram(const char *program, unsigned char **pic, int *width, int *height, fileTime_t *timestamp,
	textureDepth_t *depth) {
	if (timestamp) {
		*timestamp = 0;
	}
	if (pic) {
		*pic = nullptr;
	}
	int w = 0, h = 0;
	char text[PROGRAM_TEXT] = "";
	programNesting_t nesting;
	// The operations read and write the size through these pointers, so null arguments are
	// replaced by locals.
	const programOutputs_t out = {pic, width ? width : &w, height ? height : &h, timestamp, depth, &nesting};
	const bool ok = Evaluate(program, text, out);
	if (!ok) {
		FreePixels(out);
		return false;
	}
	// A byte operation can report success without pixels, so the pointer itself decides.
	return !pic || *pic;
}

void R_PrefetchImageProgram(const char *program) {
	char text[PROGRAM_TEXT] = "";
	programNesting_t nesting;
	prefetchingImageProgram = true;
	Evaluate(program, text, {nullptr, nullptr, nullptr, nullptr, nullptr, &nesting});
	// Left set, the flag would make a later R_ParsePastImageProgram prefetch files too.
	prefetchingImageProgram = false;
}

const char *R_ParsePastImageProgram(kaLexer &src) {
	static char text[PROGRAM_TEXT];
	text[0] = '\0';
	int w = 0, h = 0;
	programNesting_t nesting;
	ParseProgram(src, text, {nullptr, &w, &h, nullptr, nullptr, &nesting});
	if (nesting.tooDeep) {
		// every operation above the cut opened a parenthesis: the rest of the
		// program is read past, and the material reads on after it
		kaToken token;
		// The count starts at the number of parentheses open at the cut; the loop ends when all
		// are closed or the text runs out.
		for (int open = LEXER_MAX_NESTING; open > 0 && src.ReadToken(&token);) {
			open += token == "(" ? 1 : token == ")" ? -1 : 0;
		}
	}
	return text;
}

void R_ImageAdd(unsigned char *data1, int width1, int height1, const unsigned char *data2, int width2,
	int height2) {
	unsigned char *resampled = SameSize(data2, width2, height2, width1, height1);
	for (int i = 0; i < width1 * height1 * 4; i++) {
		// Summed as int so that the clamp sees the overflow: 200 + 100 = 300 is stored as 255.
		// Alpha is added like the colours.
		const int sum = data1[i] + data2[i];
		data1[i] = (unsigned char)(sum > 255 ? 255 : sum);
	}
	if (resampled) {
		R_StaticFree(resampled);
	}
}

void R_InvertColor(unsigned char *data, int width, int height) {
	for (int i = 0; i < width * height; i++, data += 4) {
		data[0] = (unsigned char)(255 - data[0]);
		data[1] = (unsigned char)(255 - data[1]);
		data[2] = (unsigned char)(255 - data[2]);
	}
}
