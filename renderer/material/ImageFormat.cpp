// The GL format an upload would choose for a set of pictures where the context
// offers compressed and paletted formats: block compression for colour and
// normal maps, 16-bit formats without it, and the wider formats only where the
// depth asks for quality or the texels need them.
#include "framework/services/RenderSystem.h"
#include "kalib/services/Common.h"
#include "renderer/material/ImageCVars.h"
#include "renderer/material/ImageLocal.h"

namespace {

struct texelTraits_t {
	bool needAlpha;  // some alpha below 255, and not every alpha 0
	bool grey;       // red = green = blue everywhere
	bool equal;      // all four channels equal everywhere
};

texelTraits_t Inspect(const unsigned char *const *pixelSets, int count, int texels) {
	bool allOpaque = true, allClear = true;
	texelTraits_t traits = {false, true, true};
	for (int set = 0; set < count; set++) {
		const unsigned char *p = pixelSets[set];
		for (int i = 0; i < texels; i++, p += 4) {
			allOpaque = allOpaque && p[3] == 255;
			allClear = allClear && p[3] == 0;
			traits.grey = traits.grey && p[0] == p[1] && p[1] == p[2];
			traits.equal = traits.equal && p[0] == p[1] && p[1] == p[2] && p[2] == p[3];
		}
	}
	traits.needAlpha = !allOpaque && !allClear;
	return traits;
}

}  // namespace

int SelectInternalFormat(const unsigned char *const *pixelSets, int count, int width, int height,
	textureDepth_t depth) {
	const bool compressed = glConfig.textureCompressionAvailable;
	const bool bc7 = compressed && glConfig.bptcTextureCompressionAvailable && image_useCompression.GetInteger() == 2;
	const int compression = image_useCompression.GetInteger();
	const int normalCompression = image_useNormalCompression.GetInteger();

	if (depth == TD_BUMP) {
		if (compression == 0) {
			return GL_RGBA8;
		}
		if (glConfig.sharedTexturePaletteAvailable && normalCompression == 1) {
			return GL_COLOR_INDEX8_IMAGE;
		}
		if (compressed && normalCompression) {
			return bc7 ? GL_BC7_IMAGE : GL_DXT5_IMAGE;
		}
		return GL_RGBA8;
	}
	if (compression == 0) {
		depth = TD_HIGH_QUALITY;
	}
	const texelTraits_t t = Inspect(pixelSets, count, width * height);
	switch (depth) {
	case TD_DIFFUSE:
		if (compressed) {
			return bc7 ? GL_BC7_IMAGE : (t.needAlpha ? GL_DXT3_IMAGE : GL_DXT1_IMAGE);
		}
		return t.needAlpha ? GL_RGBA4 : GL_RGB5_IMAGE;
	case TD_SPECULAR:
		if (compressed) {
			return bc7 ? GL_BC7_IMAGE : GL_DXT1_IMAGE;
		}
		return GL_RGB5_IMAGE;
	default:
		break;
	}
	const bool highQuality = depth == TD_HIGH_QUALITY;
	const bool allFormats = image_useAllFormats.GetBool();
	if (t.needAlpha) {
		if (t.equal && allFormats && !(compressed && !highQuality)) {
			return GL_INTENSITY8_IMAGE;
		}
		if (highQuality) {
			return GL_RGBA8;
		}
		if (compressed) {
			return bc7 ? GL_BC7_IMAGE : GL_DXT3_IMAGE;
		}
		return t.grey && allFormats ? GL_LUMINANCE8_ALPHA8_IMAGE : GL_RGBA4;
	}
	if (highQuality) {
		return GL_RGB8;
	}
	return compressed ? (bc7 ? GL_BC7_IMAGE : GL_DXT1_IMAGE) : GL_RGB5_IMAGE;
}
