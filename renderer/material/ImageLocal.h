// What the image sources share among themselves: the image manager's own
// record, the GL formats the image code records, and the upload helpers.
#pragma once

#include <GLES3/gl3.h>

#include "kalib/Str.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/containers/List.h"
#include "renderer/material/Image.h"

// Sized formats recorded for storage accounting and the listing.
const int GL_ALPHA8_IMAGE = 0x803C;
const int GL_LUMINANCE8_IMAGE = 0x8040;
const int GL_LUMINANCE8_ALPHA8_IMAGE = 0x8045;
const int GL_ETC1_RGB8_IMAGE = 0x8D64;
// Formats a context with compressed or paletted textures offers.
const int GL_COLOR_INDEX8_IMAGE = 0x80E5;
const int GL_INTENSITY8_IMAGE = 0x804B;
const int GL_RGB5_IMAGE = 0x8050;
const int GL_DXT1_IMAGE = 0x83F0;
const int GL_DXT3_IMAGE = 0x83F2;
const int GL_DXT5_IMAGE = 0x83F3;
const int GL_BC7_IMAGE = 0x8E8C;

// The format for pictures of one image (count sets of width x height RGBA
// texels) at a depth, by the compression settings and what the context offers.
int SelectInternalFormat(const unsigned char *const *pixelSets, int count, int width, int height,
	textureDepth_t depth);

// The filters and anisotropy that images with the default filter get.
int R_ImageManagerMinFilter();
int R_ImageManagerMagFilter();
float R_ImageManagerAnisotropy();
float R_ImageManagerLodBias();

struct tmu_t;
// Unbinds the unit's cached 2D or cube texture and forgets its name.
void R_UnbindTextureUnit(tmu_t &tmu);
// Forgets the cached 2D, 3D and cube bindings of all texture units.
void R_ResetTextureBindingCache();
// Uploads one level, packed to 1 or 2 bytes a texel unless packKind is RGBA.
void R_GLESTexImage(GLenum target, int level, int packKind, int width, int height, const unsigned char *pixels,
	bool subImage);
// Halvings (each side, floor 1) until both sides are 1, plus one.
int NumLevelsForImageSize(int width, int height);
// The smallest power of two at least n (1 for n up to 1).
int MakePowerOfTwo(int n);
// A frame-buffer copy's texture side: n itself where the context takes sides
// that are not powers of two, else MakePowerOfTwo(n).
int R_CopySize(int n);
// The image's precompressed file name with the text from its last '.' replaced by extension.
kaStr R_ImageDebugFileName(const char *imageName, const char *extension);

static const int IMAGE_NAME_BUCKETS = 1024;
static const int MAX_BACKGROUND_IMAGE_LOADS = 8;

class kaImageManagerLocal : public kaImageManager {
public:
	kaImageManagerLocal();
	~kaImageManagerLocal() override;

	void Init() override;
	void Shutdown() override;
	void PurgeAllImages() override;
	void ReloadAllImages() override;
	void CheckCvars() override;
	void PrintMemInfo(MemInfo_t *mi) override;
	void BeginLevelLoad() override;
	void EndLevelLoadStart() override;
	bool EndLevelLoadStep(int budget) override;
	kaImage *ImageFromFile(const char *name, textureFilter_t filter, bool allowDownSize, textureRepeat_t repeat,
		textureDepth_t depth, cubeFiles_t cubeMap = CF_2D) override;
	kaImage *GetImage(const char *name) const override;
	int SumOfUsedImages() override;
	int NumImages() const override { return imageList.Num(); }
	kaImage *ImageByIndex(int index) const override { return imageList[index]; }
	kaImage *ImageFromFunction(const char *name, imageGenerator_t generator) override;
	void ChangeTextureFilter() override;
	void BindNull() override;
	void CompleteBackgroundImageLoads() override;
	void EndLevelLoad() override;
	void StartBuild() override;
	void FinishBuild(bool removeDuplicates = false) override;
	void AddDDSCommand(const char *commandLine) override;

	// Creates and registers an image under name.
	kaImage *AllocImage(const char *name);
	// The normal quantiser and its palette.
	void SetNormalPalette();

	kaList<kaImage *> imageList;
	kaList<kaStr> buildCommands;
	kaHashIndex buildCommandIndex;
	bool inLevelLoad = false;
	kaList<kaImage *> loadQueue;
	int loadCursor = 0;
	int prefetchCursor = 0;
	int prefetchHitsAtStart = 0;
	int loadStartMs = 0;
	int purgedCount = 0, keptCount = 0;
	unsigned char normalQuantizer[256] = {};
	unsigned char normalPalette[256][3] = {};
	int minFilterGL = GL_LINEAR_MIPMAP_LINEAR;
	int magFilterGL = GL_LINEAR;
	float anisotropy = 1.0f;
	float lodBias = 0.0f;
	kaImage *nameBuckets[IMAGE_NAME_BUCKETS] = {};
	kaImage *backgroundQueue = nullptr;
	kaImage lruSentinel;
	int activeBackgroundReads = 0;
	int lastPrintedBackgroundReads = 0;
};

extern kaImageManagerLocal imageManager;

// The lookup key of an image name: every ".tga" removed, '\' made '/'.
kaStr R_ImageLookupKey(const char *name);
// The console commands of the image manager.
void R_ReloadImages_f(const kaCmdArgs &args);
void R_ListImages_f(const kaCmdArgs &args);
void R_CombineCubeImages_f(const kaCmdArgs &args);
void R_FinishBuild_f(const kaCmdArgs &args);

// The generators of the generated images.
void R_DefaultImage(kaImage *image);
void R_WhiteImage(kaImage *image);
void R_BlackImage(kaImage *image);
void R_BorderClampImage(kaImage *image);
void R_FlatNormalImage(kaImage *image);
void R_AmbientNormalImage(kaImage *image);
void R_SpecularTableImage(kaImage *image);
void R_Specular2DTableImage(kaImage *image);
void R_RampImage(kaImage *image);
void R_AlphaNotchImage(kaImage *image);
void R_FogImage(kaImage *image);
void R_FogEnterImage(kaImage *image);
void R_MakeNormalizeVectorCubeMap(kaImage *image);
void R_CreateNoFalloffImage(kaImage *image);
void R_QuadraticImage(kaImage *image);
void R_RGBA8Image(kaImage *image);
void R_DepthImage(kaImage *image);
// Shape pictures written as TGA files: "shapes/pitFalloff.tga", white whose
// alpha rises 17 a column, and "shapes/alphaSquare.tga", opaque white inside
// a transparent white border; both 16 x 16.
void CreatePitFogImage();
void CreatealphaSquareImage();
// The fog fraction between a view height and a target height.
float R_FogFraction(float viewHeight, float targetHeight);
