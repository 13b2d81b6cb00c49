// The image record and its texture: size reduction, format choice and texel
// packing, the mip chain, sampling and wrap state, binding through the back
// end's per-unit cache, frame-buffer copies, scratch uploads, storage
// accounting and the listing line. Everything runs on the engine thread that
// owns the GL context.
#include <GLES3/gl3.h>

#include <cstring>

#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/gl/gl_caps.h"
#include "renderer/gl/gles_pack.h"
#include "renderer/material/Image.h"
#include "renderer/material/ImageCVars.h"
#include "renderer/material/ImageFiles.h"
#include "renderer/material/ImageLocal.h"
#include "renderer/material/ImageProcess.h"
#include "renderer/gl/gl_recorder.h"

namespace {

// Turns RGBA pixels or frame-buffer contents into GL textures and keeps the recorded name, kind,
// size and format in step with the texture object. The generators drop the old texture, take a new
// name and set the kind before uploading, because Bind does nothing without a name and picks its
// target from the kind. The cache in backEnd.tmu is shared state: it holds the last bound name per
// unit and target, so code that deletes a texture must reset it. Copies and scratch uploads
// compare the wanted size with the recorded one to choose between new storage and an update in
// place.
const GLenum TEXTURE_MAX_ANISOTROPY = 0x84FE;
// Both values belong to extensions and are not in the core ES 3 header, so they are used only
// behind the matching glConfig flags.
const GLenum TEXTURE_LOD_BIAS = 0x8501;

// Tints of the debug mip levels, by level.
const unsigned char mipBlendColors[16][4] = {
	{0, 0, 0, 0},
	{255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
	{255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
	{255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
	{255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
	{255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
};

// The copy belongs to the caller, who releases it with R_StaticFree. Working on a copy lets the
// upload code rewrite borders and channels without touching the source pixels.
unsigned char *CopyPixels(const unsigned char *pic, int texels) {
	unsigned char *copy = static_cast<unsigned char *>(R_StaticAlloc(texels * 4));
	memcpy(copy, pic, size_t(texels) * 4);
	return copy;
}

GLint MinFilterFor(textureFilter_t filter) {
	switch (filter) {
	case TF_DEFAULT:
		return R_ImageManagerMinFilter();
	case TF_LINEAR:
		return GL_LINEAR;
	case TF_NEAREST:
		return GL_NEAREST;
	}
	common->FatalError("R_CreateImage: bad texture filter");
	return GL_LINEAR;
}

// Only the default needs a separate answer: a minification filter may name mip levels, while GL
// accepts just GL_NEAREST or GL_LINEAR for magnification. The explicit filters are valid for both.
GLint MagFilterFor(textureFilter_t filter) {
	return filter == TF_DEFAULT ? R_ImageManagerMagFilter() : MinFilterFor(filter);
}

// The sized format recorded for a packing kind.
int InternalFormatForPack(int pack) {
	switch (pack) {
	case GLES_PACK_RGBA:
		return GL_RGBA8;
	case GLES_PACK_BLACK_ALPHA:
		return GL_ALPHA8_IMAGE;
	case GLES_PACK_GREY:
		return GL_LUMINANCE8_IMAGE;
	default:
		return GL_LUMINANCE8_ALPHA8_IMAGE;
	}
}

// Whether glTexStorage2D takes the format: ES 3 knows RGBA8 and RGB8; the
// luminance and alpha formats need the storage extension.
bool StorageAccepts(int internalFormat) {
	return internalFormat == GL_RGBA8 || internalFormat == GL_RGB8 ||
		gl_caps_has_extension("GL_EXT_texture_storage");
}

int IsPowerOfTwo(int n) {
	// A power of two has a single bit set, so clearing the lowest set bit leaves zero: 64 & 63 is
	// 0, but 96 & 95 is 64. The n > 0 test is needed because 0 would pass the bit test.
	return n > 0 && (n & (n - 1)) == 0;
}

}  // namespace

// No texture is unbound in GL here; -1 matches no texture name, so the next Bind on each unit
// really issues its call. The units' textureType is left as it was.
void R_ResetTextureBindingCache() {
	for (tmu_t &tmu : backEnd.tmu) {
		tmu.current2DMap = -1;
		tmu.current3DMap = -1;
		tmu.currentCubeMap = -1;
	}
}

// Clears the target that the unit's textureType names and records -1 for it, so that a later bind
// of the same texture is not skipped. Other types, 3D included, are left alone.
void R_UnbindTextureUnit(tmu_t &tmu) {
	if (tmu.textureType == TT_CUBIC) {
		glrBindTexture(GL_TEXTURE_CUBE_MAP, 0);
		tmu.currentCubeMap = -1;
	} else if (tmu.textureType == TT_2D) {
		glrBindTexture(GL_TEXTURE_2D, 0);
		tmu.current2DMap = -1;
	}
}

// The pixels are always RGBA on entry; other kinds are packed into a temporary buffer first. Pass
// subImage as true exactly when the bound texture has immutable storage, since that may be filled
// but not specified again, while a fresh texture has no level to update yet.
void R_GLESTexImage(GLenum target, int level, int packKind, int width, int height, const unsigned char *pixels,
	bool subImage) {
	if (packKind == GLES_PACK_RGBA) {
		if (subImage) {
			glrTexSubImage2D(target, level, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
		} else {
			glrTexImage2D(target, level, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
		}
		return;
	}
	const int count = width * height;
	unsigned char *packed = static_cast<unsigned char *>(R_StaticAlloc(count * gles_pack_bytes(packKind, false)));
	gles_pack_texels(packKind, false, pixels, count, packed);
	const GLenum format = packKind == GLES_PACK_GREY ? GL_LUMINANCE
		: packKind == GLES_PACK_BLACK_ALPHA          ? GL_ALPHA
													 : GL_LUMINANCE_ALPHA;
	// Packed rows have no padding. A grey level 2 texels wide has 2-byte rows, but with an
	// alignment of 4 GL would step 4 bytes per row and read past the buffer. The old alignment is
	// put back afterwards; 4, the GL default, stands in if the query yields nothing usable.
	GLint alignment = 0;
	glrGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
	if (alignment < 1) {
		alignment = 4;
	}
	glrPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	if (subImage) {
		glrTexSubImage2D(target, level, 0, 0, width, height, format, GL_UNSIGNED_BYTE, packed);
	} else {
		glrTexImage2D(target, level, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, packed);
	}
	glrPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
	R_StaticFree(packed);
}

// Counts levels down to 1 x 1, holding a side at 1 once it gets there: 256 x 64 gives 9. The
// upload loops must produce the same number, because immutable storage is allocated from this
// count.
int NumLevelsForImageSize(int width, int height) {
	int levels = 1;
	while (width > 1 || height > 1) {
		width = width > 1 ? width / 2 : 1;
		height = height > 1 ? height / 2 : 1;
		levels++;
	}
	return levels;
}

kaImage::kaImage()
	: textureName(-1), kind(TT_DISABLED), lastUsedFrame(0), bindCounter(0), partialCopy(nullptr),
	  isPartialCopy(false), backgroundLoading(false), nextBackgroundRead(nullptr), generator(nullptr),
	  downsizeAllowed(false), filter(TF_DEFAULT), repeat(TR_REPEAT), depth(TD_DEFAULT), cubeLayout(CF_2D),
	  usedOutsideLevelLoad(false), levelLoadUsed(false), fromPrecompressed(false), fellBackToDefault(false),
	  keepFullRGBA(false), immutableStorage(false), sourceTime(0), pixelChecksum(0), classification(0),
	  uploadedWidth(0), uploadedHeight(0), uploadedDepth(0), glInternalFormat(0), lruPrev(nullptr),
	  lruNext(nullptr), nextInBucket(nullptr), useCount(0) {
	backgroundRead.opcode = DLTYPE_FILE;
}

// The first matching rule sets the limit, and a limit variable of 0 means the built-in 64 or 256.
// Both sides are halved together, which keeps the proportions until one reaches 1: with a limit of
// 64, 1024 x 256 becomes 64 x 16. A negative limit switches this step off, but the hardware
// maximum below still applies.
void kaImage::GetDownsize(int &width, int &height) const {
	int limit = -1;
	if (depth == TD_BUMP && image_downSizeBump.GetInteger()) {
		limit = image_downSizeBumpLimit.GetInteger() ? image_downSizeBumpLimit.GetInteger() : 64;
	} else if (depth == TD_SPECULAR && image_downSizeSpecular.GetInteger()) {
		limit = image_downSizeSpecularLimit.GetInteger() ? image_downSizeSpecularLimit.GetInteger() : 64;
	} else if ((downsizeAllowed || image_forceDownSize.GetBool()) && image_downSize.GetInteger()) {
		limit = image_downSizeLimit.GetInteger() ? image_downSizeLimit.GetInteger() : 256;
	}
	if (limit >= 0) {
		while (width > limit || height > limit) {
			if (width < 2 && height < 2) {
				break;
			}
			if (width >= 2) {
				width >>= 1;
			}
			if (height >= 2) {
				height >>= 1;
			}
		}
	}
	width = width < 1 ? 1 : width;
	height = height < 1 ? 1 : height;
	while (width > glConfig.maxTextureSize || height > glConfig.maxTextureSize) {
		// Ends the loop at 1 x 1, which would otherwise spin forever if the maximum texture size
		// were 0.
		if (width < 2 && height < 2) {
			break;
		}
		width = width > 1 ? width >> 1 : 1;
		height = height > 1 ? height >> 1 : 1;
	}
}

// Sets parameters on whatever 2D texture is bound to the active unit, so the image must be bound
// first.
void kaImage::SetImageFilterAndRepeat() const {
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, MinFilterFor(filter));
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, MagFilterFor(filter));
	if (glConfig.anisotropicFilterAvailable) {
		// Images with an explicit filter get 1.0, which turns anisotropy off for them, for example
		// after a change of the manager's setting.
		glrTexParameterf(GL_TEXTURE_2D, TEXTURE_MAX_ANISOTROPY,
			filter == TF_DEFAULT ? R_ImageManagerAnisotropy() : 1.0f);
	}
	if (glConfig.textureLODBiasAvailable) {
		glrTexParameterf(GL_TEXTURE_2D, TEXTURE_LOD_BIAS, R_ImageManagerLodBias());
	}
	if (repeat > TR_CLAMP_TO_ZERO_ALPHA || repeat < TR_REPEAT) {
		common->FatalError("R_CreateImage: bad texture repeat");
	}
	// All clamping modes become clamp to edge. The two zero modes differ only through the border
	// texels that GenerateImage writes into the pixels.
	const GLint wrap = repeat == TR_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE;
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// The level-0 pixels halved until neither side exceeds the scaled size (a
// new buffer); width and height become the reduced size.
static unsigned char *ReducedLevel(const unsigned char *pic, int &width, int &height, int scaledWidth,
	int scaledHeight, bool keepBorder) {
	// Copied even when no reduction is needed, so the caller can always modify and free the
	// result.
	unsigned char *level = CopyPixels(pic, width * height);
	while (width > scaledWidth || height > scaledHeight) {
		unsigned char *next = R_MipMap(level, width, height, keepBorder);
		R_StaticFree(level);
		level = next;
		width = width > 1 ? width >> 1 : 1;
		height = height > 1 ? height >> 1 : 1;
	}
	return level;
}

// The options are recorded even without a context, so the image still describes how it was
// requested. PurgeImage comes first, so a false return leaves the image with no texture.
bool kaImage::BeginGenerate(textureFilter_t filter_, bool allowDownSize, textureRepeat_t repeat_,
	textureDepth_t depth_) {
	PurgeImage();
	filter = filter_;
	downsizeAllowed = allowDownSize;
	repeat = repeat_;
	depth = depth_;
	return glConfig.isInitialized;
}

void kaImage::GenerateImage(const unsigned char *pic, int width, int height, textureFilter_t filter_,
	bool allowDownSize, textureRepeat_t repeat_, textureDepth_t depth_) {
	if (!BeginGenerate(filter_, allowDownSize, repeat_, depth_)) {
		return;
	}
	if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) {
		common->Error("R_CreateImage: not a power of 2 image");
	}
	int scaledWidth = width, scaledHeight = height;
	GetDownsize(scaledWidth, scaledHeight);

	GLuint tex = 0;
	glrGenTextures(1, &tex);
	textureName = int(tex);
	const bool zeroBorder = repeat == TR_CLAMP_TO_ZERO;
	int w = width, h = height;
	// w and h come back as the reduced size, and everything below uses them instead of the
	// original width and height.
	unsigned char *level = ReducedLevel(pic, w, h, scaledWidth, scaledHeight, zeroBorder);
	uploadedWidth = w;
	uploadedHeight = h;
	uploadedDepth = 1;
	kind = TT_2D;

	// Written after the reduction, so the border is intact at the final size. Clamping to the edge
	// then stretches these texels outward: opaque black for one mode, transparent white for the
	// other.
	if (repeat == TR_CLAMP_TO_ZERO) {
		static const unsigned char black[4] = {0, 0, 0, 255};
		R_SetBorderTexels(level, w, h, black);
	} else if (repeat == TR_CLAMP_TO_ZERO_ALPHA) {
		static const unsigned char clearWhite[4] = {255, 255, 255, 0};
		R_SetBorderTexels(level, w, h, clearWhite);
	}
	// Written before the normal channels are moved, so the file shows the normal in its usual
	// colours. Images with a generator are not written.
	if (!generator && ((depth == TD_BUMP && image_writeNormalTGA.GetBool()) ||
						  (depth != TD_BUMP && image_writeTGA.GetBool()))) {
		R_WriteTGA(R_ImageDebugFileName(name.c_str(), ".tga").c_str(), level, w, h, false);
	}
	if (depth == TD_BUMP && image_useNormalCompression.GetInteger() != 1) {
		// the lighting shaders read the normal from alpha, green and blue
		for (int i = 0; i < w * h; i++) {
			level[i * 4 + 3] = level[i * 4];
			level[i * 4] = 0;
		}
	}
	Bind();

	// One packing is chosen from level 0 and used for the whole chain, since all levels of a
	// texture must share a format. Tinted debug levels would bring colour into a grey image, so
	// that mode stays with RGBA.
	int pack = GLES_PACK_RGBA;
	if (!keepFullRGBA && !image_colorMipLevels.GetBool()) {
		pack = gles_pack_classify(level, w * h);
	}
	glInternalFormat = InternalFormatForPack(pack);
	// Images marked keepFullRGBA keep respecifiable storage, so their size can change later
	// without a new texture object.
	const bool subImage = glCaps.glTexStorage2D && !keepFullRGBA && StorageAccepts(glInternalFormat);
	if (subImage) {
		glrTexStorage2D(GL_TEXTURE_2D, NumLevelsForImageSize(w, h), GLenum(glInternalFormat), w, h);
		immutableStorage = true;
	}
	R_GLESTexImage(GL_TEXTURE_2D, 0, pack, w, h, level, subImage);
	// Each level is built from the one before and replaces it, so only one buffer is live between
	// steps. An 8 x 2 image uploads 4 x 1, 2 x 1 and 1 x 1 as levels 1 to 3, matching
	// NumLevelsForImageSize.
	for (int mip = 1; w > 1 || h > 1; mip++) {
		unsigned char *next = R_MipMap(level, w, h, zeroBorder);
		R_StaticFree(level);
		level = next;
		w = w > 1 ? w >> 1 : 1;
		h = h > 1 ? h >> 1 : 1;
		// The tinted buffer is also the source of the next level, so tints build up down the
		// chain.
		if (depth == TD_DIFFUSE && image_colorMipLevels.GetBool()) {
			R_BlendOverTexture(level, w * h, mipBlendColors[mip < 16 ? mip : 15]);
		}
		R_GLESTexImage(GL_TEXTURE_2D, mip, pack, w, h, level, subImage);
	}
	R_StaticFree(level);
	SetImageFilterAndRepeat();
	GL_CheckErrors();
}

// Nothing is changed, not even the old texture or the options, so the caller can go straight on to
// its 8-bit upload.
bool kaImage::GenerateRampImage16(const unsigned short *, int, int, textureFilter_t, textureRepeat_t, bool) {
	return false;
}

// The faces are uploaded at the given size; allowDownSize is only recorded. Without a context or
// cube map support the old texture is gone and no new one is made.
void kaImage::GenerateCubeImage(const unsigned char *const pic[6], int size, textureFilter_t filter_,
	bool allowDownSize, textureDepth_t depth_) {
	PurgeImage();
	filter = filter_;
	downsizeAllowed = allowDownSize;
	depth = depth_;
	if (!glConfig.isInitialized || !glConfig.cubeMapAvailable) {
		return;
	}
	kind = TT_CUBIC;
	GLuint tex = 0;
	glrGenTextures(1, &tex);
	textureName = int(tex);
	uploadedWidth = uploadedHeight = size;
	uploadedDepth = 1;
	glInternalFormat = GL_RGBA8;
	Bind();
	glrTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glrTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glrTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, MinFilterFor(filter));
	glrTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, MagFilterFor(filter));

	const bool subImage = glCaps.glTexStorage2D && !keepFullRGBA;
	if (subImage) {
		glrTexStorage2D(GL_TEXTURE_CUBE_MAP, NumLevelsForImageSize(size, size), GL_RGBA8, size, size);
		immutableStorage = true;
	}
	unsigned char *faces[6];
	for (int i = 0; i < 6; i++) {
		faces[i] = CopyPixels(pic[i], size * size);
	}
	// All six faces of a level are uploaded before any is halved, since they share one size. The
	// test sits after the upload so that the 1 x 1 level is included: size 4 gives levels 4, 2 and
	// 1.
	for (int level = 0;; level++) {
		for (int i = 0; i < 6; i++) {
			R_GLESTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), level, GLES_PACK_RGBA, size, size, faces[i],
				subImage);
		}
		if (size <= 1) {
			break;
		}
		for (int i = 0; i < 6; i++) {
			unsigned char *next = R_MipMap(faces[i], size, size, false);
			R_StaticFree(faces[i]);
			faces[i] = next;
		}
		size >>= 1;
	}
	for (unsigned char *face : faces) {
		R_StaticFree(face);
	}
	GL_CheckErrors();
}

// The image a bind makes current after a touch: the partial copy while the
// full image has no texture. Notes the use on it.
kaImage *kaImage::ImageToBind() {
	Touch();
	kaImage *image = this;
	if (textureName == -1 && partialCopy) {
		image = partialCopy;
	}
	image->lastUsedFrame = backEnd.frameNumber;
	image->bindCounter++;
	return image->textureName < 0 || !glConfig.isInitialized ? nullptr : image;
}

void kaImage::Bind() {
	kaImage *image = ImageToBind();
	if (!image) {
		return;
	}
	tmu_t &tmu = backEnd.tmu[backEnd.currentTmu];
	// A unit is meant to hold one kind at a time, so the old target is cleared before the new type
	// is recorded.
	if (tmu.textureType != image->kind && backEnd.currentTmu < glConfig.maxTextureUnits) {
		R_UnbindTextureUnit(tmu);
		tmu.textureType = image->kind;
	}
	if (image->kind == TT_CUBIC) {
		// The GL call is skipped when the cache already names this texture. That is valid only
		// while every direct bind or delete elsewhere updates or resets the cache.
		if (tmu.currentCubeMap != image->textureName) {
			tmu.currentCubeMap = image->textureName;
			glrBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(image->textureName));
		}
	} else if (image->kind == TT_2D) {
		if (tmu.current2DMap != image->textureName) {
			tmu.current2DMap = image->textureName;
			glrBindTexture(GL_TEXTURE_2D, GLuint(image->textureName));
		}
	}
}

void kaImage::BindFragment() {
	kaImage *image = ImageToBind();
	if (!image) {
		return;
	}
	// bound whatever the cache holds; the cache then names what is bound, so
	// that a later Bind of another texture is not skipped
	tmu_t &tmu = backEnd.tmu[backEnd.currentTmu];
	if (image->kind == TT_2D || image->kind == TT_RECT) {
		glrBindTexture(GL_TEXTURE_2D, GLuint(image->textureName));
		tmu.current2DMap = image->textureName;
	} else if (image->kind == TT_CUBIC) {
		glrBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(image->textureName));
		tmu.currentCubeMap = image->textureName;
	}
}

void kaImage::PurgeImage() {
	if (textureName != -1) {
		const GLuint tex = GLuint(textureName);
		if (glConfig.isInitialized) {
			glrDeleteTextures(1, &tex);
		}
		textureName = -1;
	}
	// GL may hand a deleted name out again. Without the reset, a new texture with the old number
	// would look already bound and Bind would skip it.
	R_ResetTextureBindingCache();
	immutableStorage = false;
}

// Storage made by glTexStorage2D cannot be specified again, so the whole texture object is
// replaced; its contents and sampling state are lost. The recorded size becomes -1 so that callers
// comparing sizes allocate anew. The kind must be right beforehand, because the final Bind gives
// the new object its target.
void kaImage::RespecifiableStorage() {
	if (!immutableStorage) {
		return;
	}
	const GLuint old = GLuint(textureName);
	glrDeleteTextures(1, &old);
	R_ResetTextureBindingCache();
	GLuint tex = 0;
	glrGenTextures(1, &tex);
	textureName = int(tex);
	immutableStorage = false;
	uploadedWidth = uploadedHeight = -1;
	Bind();
}

// Rounds up: 640 gives 1024, 512 stays 512, and 0 or less gives 1. The argument must not exceed
// 2^30, the largest power of two an int can hold.
int MakePowerOfTwo(int n) {
	int p = 1;
	while (p < n) {
		p <<= 1;
	}
	return p;
}

int R_CopySize(int n) {
	return glConfig.textureNonPowerOfTwoAvailable ? n : MakePowerOfTwo(n);
}

void kaImage::CopyFramebuffer(int x, int y, int width, int height, bool useOversizedBuffer,
	const imageRect_t *subRect) {
	Bind();
	// looked up at each copy: the game's variable goes with the game that
	// registered it
	const kaCVar *lowResFullscreenFX = cvarSystem->Find("g_lowresFullscreenFX");
	bool resized = false;
	if (lowResFullscreenFX && lowResFullscreenFX->GetBool()) {
		// The copy becomes 512 x 512 from the same corner, and the flag below makes it ignore the
		// sub-rectangle.
		width = height = 512;
		resized = true;
	}
	const int texWidth = R_CopySize(width), texHeight = R_CopySize(height);
	// An oversized buffer only ever grows: a texture of 1024 x 1024 is kept for a 512 x 512 copy.
	// Otherwise any difference in size brings new storage.
	const bool respecify = useOversizedBuffer
		? (uploadedWidth < texWidth || uploadedHeight < texHeight)
		: (uploadedWidth != texWidth || uploadedHeight != texHeight);
	if (respecify) {
		uploadedWidth = texWidth;
		uploadedHeight = texHeight;
		kind = TT_2D;
		glInternalFormat = GL_RGBA8;
		// When the sizes match, one call allocates and copies. When they were rounded up, as 640 x
		// 480 to 1024 x 512, the texture is allocated empty here and filled by the sub-image copy
		// below.
		if (texWidth == width && texHeight == height) {
			glrCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, x, y, width, height, 0);
		} else {
			glrTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texWidth, texHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
		}
	}
	if (!respecify || texWidth != width || texHeight != height) {
		// A sub-rectangle is used only on existing storage of unrounded size, where the rest of
		// the texture keeps its earlier contents. Freshly allocated storage always receives the
		// whole rectangle.
		if (!resized && subRect && width == texWidth && height == texHeight) {
			if (subRect->width >= 1 && subRect->height >= 1) {
				glrCopyTexSubImage2D(GL_TEXTURE_2D, 0, subRect->x, subRect->y, x + subRect->x, y + subRect->y,
					subRect->width, subRect->height);
			}
		} else {
			glrCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
		}
	}
	// one more column and row of the edge, so linear filtering at the copy's
	// edge does not blend in undefined texels
	if (width < texWidth) {
		glrCopyTexSubImage2D(GL_TEXTURE_2D, 0, width, 0, x + width - 1, y, 1, height);
	}
	if (height < texHeight) {
		glrCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, height, x, y + height - 1, width, 1);
	}
	// The copy has a single level, but GL's initial minification filter expects mip levels, and
	// the texture would be incomplete with it.
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	backEnd.c.copyFrameBuffer++;
}

void kaImage::UploadScratch(const unsigned char *pixels, int width, int height) {
	if (!glConfig.isInitialized) {
		return;
	}
	// The shape alone decides: 64 x 384 is taken as six 64 x 64 faces, so a plain 2D image must
	// not have these proportions.
	const int newKind = height == width * 6 ? TT_CUBIC : TT_2D;
	if (textureName != -1 && kind != newKind) {
		// a texture object keeps the target it was first bound to
		PurgeImage();
	}
	if (textureName == -1) {
		GLuint tex = 0;
		glrGenTextures(1, &tex);
		textureName = int(tex);
		// A width of -1 matches no upload, so the first one allocates storage instead of updating
		// a level that does not exist.
		uploadedWidth = -1;
	}
	glInternalFormat = GL_RGBA8;
	if (newKind == TT_CUBIC) {
		if (kind != TT_CUBIC) {
			kind = TT_CUBIC;
			uploadedWidth = -1;
		}
		Bind();
		// Must run before the size comparison: if it replaces the texture, it resets the recorded
		// size and so forces a full specification.
		RespecifiableStorage();
		const int face = height / 6;
		const bool same = uploadedWidth == width && uploadedHeight == face;
		uploadedWidth = width;
		uploadedHeight = face;
		for (int i = 0; i < 6; i++) {
			// Faces lie one after another: with 64 x 64 faces, face 1 starts at byte 16384.
			// Starting the product with size_t keeps it out of int range limits.
			const unsigned char *src = pixels + size_t(i) * width * face * 4;
			const GLenum target = GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i);
			if (same) {
				glrTexSubImage2D(target, 0, 0, 0, width, face, GL_RGBA, GL_UNSIGNED_BYTE, src);
			} else {
				glrTexImage2D(target, 0, GL_RGBA, width, face, 0, GL_RGBA, GL_UNSIGNED_BYTE, src);
			}
		}
		glrTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glrTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		glrTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glrTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		return;
	}
	if (kind != TT_2D) {
		kind = TT_2D;
		uploadedWidth = -1;
	}
	Bind();
	RespecifiableStorage();
	if (uploadedWidth == width && uploadedHeight == height) {
		glrTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
	} else {
		uploadedWidth = width;
		uploadedHeight = height;
		glrTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
	}
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
	glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// Bits per texel, not bytes, because ETC1 needs only 4. An unknown format, including the 0 of an
// image never uploaded, is reported as an error.
int kaImage::BitsForInternalFormat(int internalFormat) {
	switch (internalFormat) {
	case GL_ALPHA8_IMAGE:
	case GL_LUMINANCE8_IMAGE:
		return 8;
	case GL_LUMINANCE8_ALPHA8_IMAGE:
		return 16;
	case GL_RGB8:
		return 24;
	case GL_RGBA8:
		return 32;
	case GL_ETC1_RGB8_IMAGE:
		return 4;
	case GL_DEPTH_COMPONENT24:
		return 24;
	}
	common->Error("BitsForInternalFormat: BAD FORMAT: %i", internalFormat);
	return 0;
}

// Texels of the texture's level 0 (cube maps count six faces).
static int TexelCount(const kaImage &image) {
	switch (image.kind) {
	case TT_3D:
		return image.uploadedWidth * image.uploadedHeight * image.uploadedDepth;
	case TT_CUBIC:
		return image.uploadedWidth * 6 * image.uploadedHeight;
	default:
		return image.uploadedWidth * image.uploadedHeight;
	}
}

// The factor 4/3 stands for the mip chain, 1 + 1/4 + 1/16 and so on, and is applied to
// single-level textures too. A 256 x 256 RGBA8 image gives 262144 bytes, then 349525. The bit
// count is 64-bit because a cube map with 4096-texel faces has over 3.2 billion bits.
int kaImage::StorageSize() const {
	if (textureName == -1) {
		return 0;
	}
	const int64_t bits = int64_t(TexelCount(*this)) * BitsForInternalFormat(glInternalFormat);
	return int(bits / 8 * 4 / 3);
}

void kaImage::Print() const {
	// P marks an image taken from a precompressed file, F one made by a generator.
	common->Printf("%s", fromPrecompressed ? "P" : (generator ? "F" : " "));
	switch (kind) {
	case TT_2D:
		common->Printf(" ");
		break;
	case TT_3D:
		common->Printf("3");
		break;
	case TT_CUBIC:
		common->Printf("C");
		break;
	case TT_RECT:
		common->Printf("R");
		break;
	default:
		common->Printf("<BAD TYPE:%i>", kind);
		break;
	}
	common->Printf("%4i %4i ", uploadedWidth, uploadedHeight);
	switch (filter) {
	case TF_DEFAULT:
		common->Printf("dflt ");
		break;
	case TF_LINEAR:
		common->Printf("linr ");
		break;
	case TF_NEAREST:
		common->Printf("nrst ");
		break;
	default:
		common->Printf("<BAD FILTER:%i>", int(filter));
		break;
	}
	switch (glInternalFormat) {
	case GL_ETC1_RGB8_IMAGE:
		common->Printf("ETC1  ");
		break;
	case GL_RGBA8:
		common->Printf("RGBA8 ");
		break;
	case GL_RGB8:
		common->Printf("RGB8  ");
		break;
	case GL_LUMINANCE8_ALPHA8_IMAGE:
		common->Printf("LA8   ");
		break;
	case GL_LUMINANCE8_IMAGE:
		common->Printf("L8    ");
		break;
	case GL_ALPHA8_IMAGE:
		common->Printf("A8    ");
		break;
	case GL_DEPTH_COMPONENT24:
		common->Printf("D24   ");
		break;
	default:
		common->Printf("<BAD FORMAT:%i>", glInternalFormat);
		break;
	}
	switch (repeat) {
	case TR_REPEAT:
		common->Printf("rept ");
		break;
	case TR_CLAMP:
		common->Printf("clmp ");
		break;
	case TR_CLAMP_TO_ZERO:
		common->Printf("zero ");
		break;
	case TR_CLAMP_TO_ZERO_ALPHA:
		common->Printf("azro ");
		break;
	default:
		common->Printf("<BAD REPEAT:%i>", int(repeat));
		break;
	}
	// Dividing bits by 6144 combines 8 bits per byte, 1024 bytes per kilobyte and the 4/3 for
	// mips: 256 x 256 RGBA8 shows 341k. The name is tested first because an image without a
	// texture may have no valid format to look up.
	const int64_t kilobytes = textureName == -1
		? 0
		: int64_t(TexelCount(*this)) * BitsForInternalFormat(glInternalFormat) / 6144;
	common->Printf("%4ik ", int(kilobytes));
	common->Printf(" %s\n", name.c_str());
}

void kaImage::MakeDefault() {
	unsigned char data[16][16][4];
	// Developers see a dark grey square with a white frame, which makes missing images obvious;
	// otherwise the image is fully transparent black.
	if (com_developer.GetBool()) {
		for (int y = 0; y < 16; y++) {
			for (int x = 0; x < 16; x++) {
				const bool edge = x == 0 || y == 0 || x == 15 || y == 15;
				const unsigned char v = edge ? 255 : 32;
				data[y][x][0] = data[y][x][1] = data[y][x][2] = v;
				data[y][x][3] = 255;
			}
		}
	} else {
		memset(data, 0, sizeof(data));
	}
	// the pattern is uploaded with its own options, but the image keeps the
	// ones it was asked for, so that later requests still find it
	const textureFilter_t keptFilter = filter;
	const textureRepeat_t keptRepeat = repeat;
	const textureDepth_t keptDepth = depth;
	const bool keptDownsize = downsizeAllowed;
	GenerateImage(&data[0][0][0], 16, 16, TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT);
	// Generated images keep the options of the pattern; images from files get back the ones they
	// were requested with.
	if (!generator) {
		filter = keptFilter;
		repeat = keptRepeat;
		depth = keptDepth;
		downsizeAllowed = keptDownsize;
	}
	fellBackToDefault = true;
}

void kaImage::Generate3DImage(const unsigned char *pic, int width, int height, int depthSlices,
	textureFilter_t filter_, bool allowDownSize, textureRepeat_t repeat_, textureDepth_t depth_) {
	if (!BeginGenerate(filter_, allowDownSize, repeat_, depth_)) {
		return;
	}
	if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || !IsPowerOfTwo(depthSlices)) {
		common->Error("R_Create3DImage: not a power of 2 image");
	}
	if (repeat > TR_CLAMP_TO_ZERO_ALPHA || repeat < TR_REPEAT) {
		common->FatalError("R_CreateImage: bad texture repeat");
	}
	// The repeat mode and filters are checked before a texture name is taken, so a bad option
	// leaves no half-built texture.
	const GLint minFilter = MinFilterFor(filter), magFilter = MagFilterFor(filter);
	const bool keepBorder = repeat != TR_REPEAT;
	int scaledWidth = width, scaledHeight = height;
	GetDownsize(scaledWidth, scaledHeight);
	int w = width, h = height, d = depthSlices;
	unsigned char *level = CopyPixels(pic, w * h * d);
	// the reduction halves all three sides; it stops where a side of 1 would
	// meet a depth above 1, which a 2 x 2 x 2 average cannot reduce
	auto reducible = [&]() { return (w > 1 || h > 1) && (d == 1 || (w > 1 && h > 1)); };
	auto halve = [&]() {
		unsigned char *next = R_MipMap3D(level, w, h, d, keepBorder);
		R_StaticFree(level);
		level = next;
		w = w > 1 ? w / 2 : 1;
		h = h > 1 ? h / 2 : 1;
		d = d > 1 ? d / 2 : 1;
	};
	// Only width and height are held against the limits; the depth shrinks along with them. The
	// loop may stop above the limit when no further halving is possible.
	while ((w > scaledWidth || h > scaledHeight) && reducible()) {
		halve();
	}
	GLuint tex = 0;
	glrGenTextures(1, &tex);
	textureName = int(tex);
	kind = TT_3D;
	uploadedWidth = w;
	uploadedHeight = h;
	uploadedDepth = d;
	glInternalFormat = GL_RGBA8;
	// The texture is bound directly instead of through Bind, which issues no GL call for 3D
	// images, so the cache is updated by hand.
	R_ResetTextureBindingCache();
	glrBindTexture(GL_TEXTURE_3D, tex);
	backEnd.tmu[backEnd.currentTmu].current3DMap = textureName;
	int mip = 0;
	for (;; mip++) {
		glrTexImage3D(GL_TEXTURE_3D, mip, GL_RGBA, w, h, d, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
		// The chain can end before 1 x 1 x 1: 8 x 8 x 32 goes to 4 x 4 x 16, 2 x 2 x 8 and 1 x 1 x
		// 4, then stops with mip at 3.
		if (!reducible()) {
			break;
		}
		halve();
	}
	R_StaticFree(level);
	// Tells GL where the chain really ends. Without it, a chain that stopped early would count as
	// incomplete under a mipmapping filter.
	glrTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, mip);
	glrTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, minFilter);
	glrTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, magFilter);
	const GLint wrap = repeat == TR_REPEAT ? GL_REPEAT : GL_CLAMP_TO_EDGE;
	glrTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, wrap);
	glrTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, wrap);
	glrTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, wrap);
	GL_CheckErrors();
}

void kaImage::CopyDepthbuffer(int x, int y, int width, int height, bool useOversizedBuffer, bool copyContents) {
	// Rounded to a power of two where the hardware needs it, then reduced like any image, so the
	// texture may be smaller than the requested rectangle.
	int copyWidth = R_CopySize(width), copyHeight = R_CopySize(height);
	GetDownsize(copyWidth, copyHeight);
	Bind();
	if (textureName == -1) {
		return;  // no context
	}
	const bool respecify = useOversizedBuffer
		? (uploadedWidth < copyWidth || uploadedHeight < copyHeight)
		: (uploadedWidth != copyWidth || uploadedHeight != copyHeight);
	if (respecify || kind != TT_2D) {
		// The size is recorded after this call because replacing the texture sets it to -1. The
		// second Bind is needed since the kind, and with it the target, may have changed.
		RespecifiableStorage();
		uploadedWidth = copyWidth;
		uploadedHeight = copyHeight;
		uploadedDepth = 1;
		kind = TT_2D;
		glInternalFormat = GL_DEPTH_COMPONENT24;
		Bind();
		glrTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, copyWidth, copyHeight, 0, GL_DEPTH_COMPONENT,
			GL_UNSIGNED_INT, nullptr);
	}
	if (copyContents) {
		Bind();
		glrCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width < copyWidth ? width : copyWidth,
			height < copyHeight ? height : copyHeight);
		glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glrTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	}
}
