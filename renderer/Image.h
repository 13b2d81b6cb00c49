// Images and the image manager, as far as the render system calls them: the
// manager's start-up, level loads and lookups, and an image's scratch upload.
// Both are built with the images; the manager sets the global pointer.
#pragma once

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

class kaImage {
public:
	virtual ~kaImage() {}

	// Uploads RGBA pixels as the image's contents and binds it.
	virtual void UploadScratch(const unsigned char *pixels, int width, int height) = 0;
	// Applies the image's filter and repeat to its texture.
	virtual void SetImageFilterAndRepeat() const = 0;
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
};

// Null while no image manager is in the build.
extern kaImageManager *globalImages;
