// Images and the image manager: an image is one texture known to the manager,
// found by its image-program text or generated-image name, loaded on demand
// from its files or made by a generator, and uploaded as an OpenGL ES texture.
// The manager owns every image; the rest of the engine reaches it through
// globalImages.
#pragma once

#include "kalib/Str.h"
#include "kalib/services/FileSystem.h"

class kaCmdArgs;

class kaImage;
struct MemInfo_t;

enum textureFilter_t {
	TF_LINEAR = 0,
	TF_NEAREST = 1,
	TF_DEFAULT = 2,  // the image manager's own choice
};

enum textureRepeat_t {
	TR_REPEAT = 0,
	TR_CLAMP = 1,
	TR_CLAMP_TO_BORDER = 2,  // used only by "_borderClamp"
	TR_CLAMP_TO_ZERO = 3,
	TR_CLAMP_TO_ZERO_ALPHA = 4,
};

enum textureDepth_t {
	TD_SPECULAR = 0,
	TD_DIFFUSE = 1,
	TD_DEFAULT = 2,
	TD_BUMP = 3,
	TD_HIGH_QUALITY = 4,
};

enum cubeFiles_t {
	CF_2D = 0,
	CF_NATIVE = 1,
	CF_CAMERA = 2,
};

// A load split in two: the pixels an image program decoded, waiting for
// their upload.
struct decodedImageData_t {
	unsigned char *pixels = nullptr;  // RGBA, owned until uploaded
	int width = 0;
	int height = 0;
	fileTime_t timeStamp = 0;
	textureDepth_t depth = TD_DEFAULT;
};

// What kind of texture an image holds.
enum textureType_t {
	TT_DISABLED = 0,
	TT_2D = 1,
	TT_3D = 2,
	TT_CUBIC = 3,
	TT_RECT = 4,  // listed as "R"; nothing makes one
};

// Builds an image's contents and uploads them (the generated images).
typedef void (*imageGenerator_t)(kaImage *image);

// A rectangle of an image: offsets into the image, and its size.
struct imageRect_t {
	int x, y, width, height;
};

class kaImage {
public:
	kaImage();
	virtual ~kaImage() {}

	// Uploads RGBA pixels as the image's contents and binds it; a height of
	// six times the width is six stacked cube faces.
	virtual void UploadScratch(const unsigned char *pixels, int width, int height);
	// Applies the image's filter and repeat to its texture.
	virtual void SetImageFilterAndRepeat() const;

	// ---- texture upload
	// A mipmapped 2D texture from power-of-two RGBA pixels, reduced by the
	// downsizing settings; without GL only the options are recorded.
	void GenerateImage(const unsigned char *pic, int width, int height, textureFilter_t filter, bool allowDownSize,
		textureRepeat_t repeat, textureDepth_t depth);
	// A mipmapped cube map from six square faces, +X, -X, +Y, -Y, +Z, -Z.
	void GenerateCubeImage(const unsigned char *const pic[6], int size, textureFilter_t filter, bool allowDownSize,
		textureDepth_t depth);
	// A 16-bit ramp is never uploaded here: false, and the caller uploads 8 bits.
	bool GenerateRampImage16(const unsigned short *values, int width, int height, textureFilter_t filter,
		textureRepeat_t repeat, bool allowDownSize);
	// A mipmapped 3D texture from power-of-two RGBA slices (slice 0 first).
	void Generate3DImage(const unsigned char *pic, int width, int height, int depthSlices, textureFilter_t filter,
		bool allowDownSize, textureRepeat_t repeat, textureDepth_t depth);
	// Reduces a size by the downsizing settings and the maximum texture size.
	void GetDownsize(int &width, int &height) const;
	// Makes the image current on the active texture unit, loading it first.
	void Bind();
	// Like Bind, but binds whatever the unit's cache holds.
	void BindFragment();
	// Deletes the texture; the image can be loaded again.
	void PurgeImage();
	// Copies a rectangle of the frame buffer into the image.
	void CopyFramebuffer(int x, int y, int width, int height, bool useOversizedBuffer,
		const imageRect_t *subRect = nullptr);
	// A depth texture sized for a copy of the depth buffer; with copyContents
	// the rectangle is copied into it.
	void CopyDepthbuffer(int x, int y, int width, int height, bool useOversizedBuffer, bool copyContents);
	// Gives the image a texture whose size can change again.
	void RespecifiableStorage();
	// Bytes of texture memory with the mip chain; 0 without texture.
	int StorageSize() const;
	static int BitsForInternalFormat(int internalFormat);
	// One line of the image listing.
	void Print() const;
	void SetClassification(int tag) { classification = tag; }
	// Uploads the 16 x 16 default pattern and marks the image as defaulted.
	void MakeDefault();

	// ---- loading
	// Produces the texture from the image's source (generator, cube files,
	// precompressed file or image program); never fails hard.
	void ActuallyLoadImage(bool checkPrecompressed, bool fromBackEnd);
	// Regenerates a generated image, or reloads when forced or when the
	// source files are newer.
	void Reload(bool checkPrecompressed, bool force);
	// Notes the use and loads on demand.
	void Touch();
	// Asks the file system to prefetch what a later load reads.
	void PrefetchFiles();
	// "dds/" and the program text made a file name, then ".dds".
	static void ImageProgramStringToCompressedFileName(const char *program, char *out);
	bool CheckPrecompressedImage(bool fullLoad);
	void UploadPrecompressedImage(const unsigned char *data, int length);
	bool ShouldImageBePartialCached();
	// Whether a precompressed file may stand in for the image at all.
	bool WantsPrecompressedImage() const;
	// Precompressed files come from the offline batch; this writes none.
	void WritePrecompressedImage();
	// The load in two steps. DecodeImageData runs the image program (false when
	// a precompressed file was uploaded instead, or the program failed and the
	// default pattern was uploaded); UploadImageData uploads and frees the
	// pixels. DecodeImageDataWorker only decodes: false without pixels.
	bool DecodeImageData(bool checkPrecompressed, decodedImageData_t &data);
	void UploadImageData(decodedImageData_t &data);
	bool DecodeImageDataWorker(decodedImageData_t &data);
	void StartBackgroundImageLoad();

	int textureName;  // -1 without texture
	int kind;         // textureType_t
	int lastUsedFrame;
	int bindCounter;
	kaImage *partialCopy;
	bool isPartialCopy;
	bool backgroundLoading;
	backgroundDownload_t backgroundRead;
	kaImage *nextBackgroundRead;
	kaStr name;
	imageGenerator_t generator;
	bool downsizeAllowed;
	textureFilter_t filter;
	textureRepeat_t repeat;
	textureDepth_t depth;
	cubeFiles_t cubeLayout;
	bool usedOutsideLevelLoad;
	bool levelLoadUsed;
	bool fromPrecompressed;
	bool fellBackToDefault;
	bool keepFullRGBA;
	bool immutableStorage;
	fileTime_t sourceTime;
	int pixelChecksum;
	int classification;
	int uploadedWidth, uploadedHeight, uploadedDepth;
	int glInternalFormat;
	kaImage *lruPrev, *lruNext;
	kaImage *nextInBucket;
	int useCount;  // material stages that reference the image

private:
	kaImage *ImageToBind();
	// Drops the texture and records the options; false without a context.
	bool BeginGenerate(textureFilter_t filter, bool allowDownSize, textureRepeat_t repeat, textureDepth_t depth);
};

class kaImageManager {
public:
	virtual ~kaImageManager() {}

	virtual void Init() = 0;
	virtual void Shutdown() = 0;
	virtual void PurgeAllImages() = 0;
	virtual void ReloadAllImages() = 0;
	// Applies changed image console variables.
	virtual void CheckCvars() = 0;
	virtual void PrintMemInfo(MemInfo_t *mi) = 0;
	// Marks the images of the next level.
	virtual void BeginLevelLoad() = 0;
	// Purges unreferenced images and queues the referenced ones not loaded.
	virtual void EndLevelLoadStart() = 0;
	// Loads up to budget queued images; true while some remain.
	virtual bool EndLevelLoadStep(int budget) = 0;
	// Finds or creates an image.
	virtual kaImage *ImageFromFile(const char *name, textureFilter_t filter, bool allowDownSize,
		textureRepeat_t repeat, textureDepth_t depth, cubeFiles_t cubeMap = CF_2D) = 0;
	// An existing image or null.
	virtual kaImage *GetImage(const char *name) const = 0;
	// Bytes of the images in use.
	virtual int SumOfUsedImages() = 0;
	// The image list in creation order.
	virtual int NumImages() const = 0;
	virtual kaImage *ImageByIndex(int index) const = 0;

	// Finds or creates an image made by a generator.
	virtual kaImage *ImageFromFunction(const char *name, imageGenerator_t generator) = 0;
	// Applies image_filter, image_anisotropy and image_lodbias to every texture.
	virtual void ChangeTextureFilter() = 0;
	// Unbinds the texture of the back end's current texture unit.
	virtual void BindNull() = 0;
	// Uploads the images whose background reads have finished.
	virtual void CompleteBackgroundImageLoads() = 0;
	// The whole end of a level load at once.
	virtual void EndLevelLoad() = 0;
	// The compression batch file's command list.
	virtual void StartBuild() = 0;
	virtual void FinishBuild(bool removeDuplicates = false) = 0;
	virtual void AddDDSCommand(const char *commandLine) = 0;

	// The generated images (null until the manager starts).
	kaImage *imgDefault = nullptr, *imgFlat = nullptr, *imgAmbient = nullptr, *imgRamp = nullptr,
			*imgAlphaRamp = nullptr, *imgAlphaNotch = nullptr, *imgWhite = nullptr, *imgBlack = nullptr,
			*imgNormalCubeMap = nullptr, *imgNoFalloff = nullptr, *imgFog = nullptr, *imgFogEnter = nullptr,
			*imgCinematic = nullptr, *imgScratch = nullptr, *imgScratch2 = nullptr, *imgAccum = nullptr,
			*imgCurrentRender = nullptr, *imgScratchCubeMap = nullptr, *imgSpecularTable = nullptr,
			*imgSpecular2DTable = nullptr, *imgBorderClamp = nullptr, *imgCurrentDepth = nullptr;
};

extern kaImageManager *globalImages;
