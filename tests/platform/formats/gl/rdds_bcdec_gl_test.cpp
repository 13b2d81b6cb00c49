// BCn decoders cross-checked against the GL implementation's own decoding of the
// same blocks, for each compressed format the context offers: a texture of random
// blocks is drawn texel for texel into the framebuffer and read back. BC6H texels
// are drawn as their half-float bits so that they compare exactly.
#include <formats/rdds_bcdec.h>

#include "support/EglContext.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 64;            // texels; 16 x 16 blocks
constexpr int kBlocks = (kSide / 4) * (kSide / 4);

const char *kVertex = "#version 300 es\n"
	"in vec2 pos;\n"
	"void main() { gl_Position = vec4(pos, 0.0, 1.0); }\n";
const char *kFragment = "#version 300 es\n"
	"precision highp float;\n"
	"precision highp int;\n"
	"uniform highp sampler2D tex;\n"
	"uniform int halves;\n"
	"out vec4 color;\n"
	"void main() {\n"
	"  ivec2 p = ivec2(gl_FragCoord.xy);\n"
	"  if (halves == 0) { color = texelFetch(tex, p, 0); return; }\n"
	"  vec4 v = texelFetch(tex, ivec2(p.x / 2, p.y), 0);\n"
	"  uint bits = p.x % 2 == 0 ? packHalf2x16(v.rg) : packHalf2x16(vec2(v.b, 0.0));\n"
	"  color = vec4(float(bits & 255u), float((bits >> 8) & 255u), float((bits >> 16) & 255u),\n"
	"    float(bits >> 24)) / 255.0;\n"
	"}\n";

GLuint Compile(GLenum kind, const char *src) {
	GLuint s = glCreateShader(kind);
	glShaderSource(s, 1, &src, nullptr);
	glCompileShader(s);
	GLint ok = 0;
	glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
	EXPECT_TRUE(ok);
	return s;
}

struct Drawer {
	tavro_test::EglContext gl{ 2 * kSide, kSide, 3 };
	GLuint program = 0, buffer = 0;

	bool Init() {
		if (!gl.Ok())
			return false;
		gl.MakeCurrent();
		program = glCreateProgram();
		glAttachShader(program, Compile(GL_VERTEX_SHADER, kVertex));
		glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kFragment));
		glBindAttribLocation(program, 0, "pos");
		glLinkProgram(program);
		const float quad[] = { -1, -1, 1, -1, -1, 1, 1, 1 };
		glGenBuffers(1, &buffer);
		glBindBuffer(GL_ARRAY_BUFFER, buffer);
		glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
		return true;
	}

	// Draws the compressed texture; returns the framebuffer, bottom row first, which
	// is texel row 0 first.
	std::vector<uint8_t> Draw(GLenum format, const std::vector<uint8_t> &blocks, bool halves) {
		GLuint tex;
		glGenTextures(1, &tex);
		glBindTexture(GL_TEXTURE_2D, tex);
		glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, kSide, kSide, 0, GLsizei(blocks.size()),
			blocks.data());
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << std::hex << format;
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glViewport(0, 0, 2 * kSide, kSide);
		glClearColor(0, 0, 0, 0);
		glClear(GL_COLOR_BUFFER_BIT);
		glUseProgram(program);
		glUniform1i(glGetUniformLocation(program, "halves"), halves ? 1 : 0);
		glUniform1i(glGetUniformLocation(program, "tex"), 0);
		glBindBuffer(GL_ARRAY_BUFFER, buffer);
		glEnableVertexAttribArray(0);
		glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
		glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
		std::vector<uint8_t> px = gl.ReadPixels();
		glDeleteTextures(1, &tex);
		return px;
	}
};

struct Format {
	const char *name, *extension;
	GLenum gl;
	int blockBytes;
	void (*decode)(const uint8_t *block, uint8_t *dst, int pitch);
	int tolerance;
};

void DecodeBc4(const uint8_t *b, uint8_t *dst, int pitch) {
	for (int r = 0; r < 4; r++)
		for (int c = 0; c < 4; c++) {
			uint8_t *p = dst + r * pitch + c * 4;
			p[1] = p[2] = 0;
			p[3] = 255;
		}
	rdds_bcdec__smooth_alpha_block(b, dst, pitch, 4);
}

void DecodeBc5(const uint8_t *b, uint8_t *dst, int pitch) {
	DecodeBc4(b, dst, pitch);
	rdds_bcdec__smooth_alpha_block(b + 8, dst + 1, pitch, 4);
}

std::vector<uint8_t> RandomBlocks(std::mt19937 &rng, int blockBytes, bool bc7, bool bc6h) {
	std::vector<uint8_t> b(size_t(kBlocks) * blockBytes);
	for (uint8_t &v : b)
		v = uint8_t(rng());
	for (int k = 0; k < kBlocks; k++) {
		uint8_t *blk = &b[size_t(k) * blockBytes];
		if (bc7 && blk[0] == 0)
			blk[0] = 1;                  // a block with no mode is left to each decoder
		if (bc6h) {
			unsigned m = blk[0] & 31;
			if ((m & 3) >= 2 && (m == 19 || m == 23 || m == 27 || m == 31))
				blk[0] ^= 4;             // reserved modes: pick a defined one
		}
		if (blockBytes == 8 && !bc7 && !bc6h && k % 4 == 0)
			blk[2] = blk[0], blk[3] = blk[1];   // equal endpoints now and then
	}
	return b;
}

TEST(RddsBcdecGl, MatchesTheGlDecodingOfRandomBlocks) {
	Drawer d;
	if (!d.Init())
		GTEST_SKIP() << d.gl.Error();
	// The GL side interpolates BC1 to BC5 from already-rounded 8-bit endpoints with
	// truncating division, so it may differ from the exact rounding by up to 2;
	// BC6H and BC7 have one defined result and must match bit for bit.
	const Format formats[] = {
		{ "BC1", "GL_EXT_texture_compression_s3tc", 0x83F1, 8, rdds_decode_block_bc1, 2 },
		{ "BC2", "GL_EXT_texture_compression_s3tc", 0x83F2, 16, rdds_decode_block_bc2, 2 },
		{ "BC3", "GL_EXT_texture_compression_s3tc", 0x83F3, 16, rdds_decode_block_bc3, 2 },
		{ "BC4", "GL_EXT_texture_compression_rgtc", 0x8DBB, 8, DecodeBc4, 2 },
		{ "BC5", "GL_EXT_texture_compression_rgtc", 0x8DBD, 16, DecodeBc5, 2 },
		{ "BC7", "GL_EXT_texture_compression_bptc", 0x8E8C, 16, rdds_decode_block_bc7, 0 },
	};
	std::mt19937 rng(23);
	int checked = 0;
	for (const Format &f : formats) {
		if (!d.gl.HasExtension(f.extension))
			continue;
		checked++;
		RecordProperty(f.name, "checked");
		std::vector<uint8_t> blocks = RandomBlocks(rng, f.blockBytes, f.gl == 0x8E8C, false);
		std::vector<uint8_t> fb = d.Draw(f.gl, blocks, false);
		std::vector<uint8_t> ours(size_t(kSide) * kSide * 4);
		for (int k = 0; k < kBlocks; k++)
			f.decode(&blocks[size_t(k) * f.blockBytes],
				&ours[(size_t(k / (kSide / 4)) * 4 * kSide + size_t(k % (kSide / 4)) * 4) * 4], kSide * 4);
		int worst = 0;
		for (int y = 0; y < kSide; y++)
			for (int x = 0; x < kSide; x++)
				for (int c = 0; c < 4; c++) {
					int a = ours[(size_t(y) * kSide + x) * 4 + c];
					int b = fb[(size_t(y) * 2 * kSide + x) * 4 + c];
					worst = std::max(worst, std::abs(a - b));
				}
		EXPECT_LE(worst, f.tolerance) << f.name;
	}
	if (d.gl.HasExtension("GL_EXT_texture_compression_bptc")) {
		checked++;
		RecordProperty("BC6H", "checked");
		for (int is_signed : { 0, 1 }) {
			std::vector<uint8_t> blocks = RandomBlocks(rng, 16, false, true);
			std::vector<uint8_t> fb = d.Draw(is_signed ? 0x8E8E : 0x8E8F, blocks, true);
			int mismatches = 0;
			for (int k = 0; k < kBlocks; k++) {
				float px[48];
				rdds_bcdec_bc6h_float(&blocks[size_t(k) * 16], px, is_signed);
				for (int i = 0; i < 16; i++) {
					int x = (k % (kSide / 4)) * 4 + (i & 3), y = (k / (kSide / 4)) * 4 + (i >> 2);
					const uint8_t *rg = &fb[(size_t(y) * 2 * kSide + 2 * x) * 4];
					for (int ch = 0; ch < 3; ch++) {
						const uint8_t *h = ch < 2 ? rg + 2 * ch : rg + 4;
						unsigned bits = h[0] | h[1] << 8;
						// the GL value as a float, through the same exact conversion
						float ref;
						unsigned e = bits >> 10 & 31, m = bits & 1023;
						ref = e ? std::ldexp(float(m | 1024), int(e) - 25) : std::ldexp(float(m), -24);
						if (bits & 0x8000)
							ref = -ref;
						if (!(px[i * 3 + ch] == ref) && mismatches++ < 5)
							ADD_FAILURE() << "BC6H signed " << is_signed << " block " << k << " pixel " << i
								<< " channel " << ch << ": ours " << px[i * 3 + ch] << " GL " << ref;
					}
				}
			}
			EXPECT_EQ(mismatches, 0) << "signed " << is_signed;
		}
	}
	if (!checked)
		GTEST_SKIP() << "no compressed texture formats offered";
}

}  // namespace
