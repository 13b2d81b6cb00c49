// The image manager: finds or makes images by name and options, creates the
// generated images at start-up, applies the texture filter settings, and
// brackets level loads so that unused images are purged and needed ones are
// loaded a budgeted number per step with the files of the next ones
// prefetched.
#include "renderer/material/ImageLocal.h"

#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "framework/decl/DeclManager.h"
#include "kalib/services/FileSystem.h"
#include "framework/session/Session.h"
#include "kalib/Lib.h"
#include "framework/services/RenderSystem.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/material/ImageCVars.h"
#include "renderer/material/ImageFiles.h"
#include "kalib/services/Sys.h"
#include "renderer/gl/gl_recorder.h"

// Keeps one record per image in imageList, which owns them, and finds them by name through hash
// buckets chained on nextInBucket. Requests from a file or a generator return a matching record or
// make one, and its pixels are loaded at once only when preloading is on and, for files, no level
// load is running. BeginLevelLoad clears the use marks, requests set them again, EndLevelLoadStart
// purges the unmarked images and queues the missing ones, and EndLevelLoadStep is then called
// until it returns false. A textureName of -1 stands throughout for an image without a texture.
// Init must run before images are requested, and Shutdown drops every record, so image pointers
// held elsewhere end there.
kaImageManagerLocal imageManager;
// The same object seen through its abstract interface, so users of this pointer do not need the
// local header.
kaImageManager *globalImages = &imageManager;

namespace {

struct filterName_t {
	const char *name;
	int minimize, maximize;
};

// The first row is also the fallback for an unknown filter name, so its place matters. Mipmaps
// apply to minifying only, which is why maximize is plain GL_LINEAR or GL_NEAREST in each row.
const filterName_t textureFilters[] = {
	{"GL_LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
	{"GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
	{"GL_NEAREST", GL_NEAREST, GL_NEAREST},
	{"GL_LINEAR", GL_LINEAR, GL_LINEAR},
	{"GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
	{"GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
};

// The token belongs to the anisotropic filtering extension and is not declared by the core GLES 3
// header, so it is spelled out here. It may be used only where glConfig.anisotropicFilterAvailable
// is set.
const GLenum TEXTURE_MAX_ANISOTROPY = 0x84FE;

void MediaPrint(const char *text) {
	declManager->MediaPrint("%s", text);
}

// The null and empty tests come first so that the compares get a real string. The compares ignore
// case, so "Default" counts as well.
bool IsDefaultName(const char *name) {
	return !name || !name[0] || !kaStr::Icmp(name, "default") || !kaStr::Icmp(name, "_default");
}

}  // namespace

int R_ImageManagerMinFilter() {
	return imageManager.minFilterGL;
}
int R_ImageManagerMagFilter() {
	return imageManager.magFilterGL;
}
float R_ImageManagerAnisotropy() {
	return imageManager.anisotropy;
}
float R_ImageManagerLodBias() {
	return imageManager.lodBias;
}

// For example "textures\wall.tga" becomes "textures/wall", so both spellings reach one record.
// Stored names and searched names must both go through here, or their hashes would differ.
kaStr R_ImageLookupKey(const char *name) {
	kaStr key(name);
	key.Replace(".tga", "");
	key.BackSlashesToSlashes();
	return key;
}

kaImageManagerLocal::kaImageManagerLocal() : buildCommandIndex(1024, 1024) {
	loadQueue.SetGranularity(16);
	// A sentinel linked to itself is an empty ring, so linking and unlinking need no null tests.
	lruSentinel.lruNext = lruSentinel.lruPrev = &lruSentinel;
}

// After a Shutdown the list is already empty and the loop does nothing, so the images are not
// deleted twice.
kaImageManagerLocal::~kaImageManagerLocal() {
	for (int i = 0; i < imageList.Num(); i++) {
		delete imageList[i];
	}
	imageList.Clear();
}

void kaImageManagerLocal::Init() {
	memset(nameBuckets, 0, sizeof(nameBuckets));
	imageList.Resize(1024, 1024);
	lruSentinel.lruNext = lruSentinel.lruPrev = &lruSentinel;
	// Runs before the first image is made so that the filter values are set when the generators
	// upload. The image list is still empty here, so only the stored settings change.
	ChangeTextureFilter();

	imgDefault = ImageFromFunction("_default", R_DefaultImage);
	imgWhite = ImageFromFunction("_white", R_WhiteImage);
	imgBlack = ImageFromFunction("_black", R_BlackImage);
	imgBorderClamp = ImageFromFunction("_borderClamp", R_BorderClampImage);
	imgFlat = ImageFromFunction("_flat", R_FlatNormalImage);
	imgAmbient = ImageFromFunction("_ambient", R_AmbientNormalImage);
	imgSpecularTable = ImageFromFunction("_specularTable", R_SpecularTableImage);
	imgSpecular2DTable = ImageFromFunction("_specular2DTable", R_Specular2DTableImage);
	imgRamp = ImageFromFunction("_ramp", R_RampImage);
	imgAlphaRamp = ImageFromFunction("_alphaRamp", R_RampImage);
	imgAlphaNotch = ImageFromFunction("_alphaNotch", R_AlphaNotchImage);
	imgFog = ImageFromFunction("_fog", R_FogImage);
	imgFogEnter = ImageFromFunction("_fogEnter", R_FogEnterImage);
	imgNormalCubeMap = ImageFromFunction("_normalCubeMap", R_MakeNormalizeVectorCubeMap);
	imgNoFalloff = ImageFromFunction("_noFalloff", R_CreateNoFalloffImage);
	// No member keeps this one. It is reached by name, since ImageFromFile returns a registered
	// image with a leading '_' whatever options are asked for.
	ImageFromFunction("_quadratic", R_QuadraticImage);
	imgCinematic = ImageFromFunction("_cinematic", R_RGBA8Image);
	imgScratch = ImageFromFunction("_scratch", R_RGBA8Image);
	imgScratch2 = ImageFromFunction("_scratch2", R_RGBA8Image);
	imgAccum = ImageFromFunction("_accum", R_RGBA8Image);
	imgScratchCubeMap = ImageFromFunction("_scratchCubeMap", R_MakeNormalizeVectorCubeMap);
	imgCurrentRender = ImageFromFunction("_currentRender", R_RGBA8Image);
	imgCurrentDepth = ImageFromFunction("_currentDepth", R_DepthImage);

	cmdSystem->AddCommand("reloadImages", R_ReloadImages_f, CMD_FL_RENDERER, "reloads images");
	cmdSystem->AddCommand("listImages", R_ListImages_f, CMD_FL_RENDERER, "lists images");
	cmdSystem->AddCommand("combineCubeImages", R_CombineCubeImages_f, CMD_FL_RENDERER,
		"combines six images for roq compression");
	cmdSystem->AddCommand("finishBuild", R_FinishBuild_f, CMD_FL_SYSTEM, "finishes the build process");
}

void kaImageManagerLocal::Shutdown() {
	for (int i = 0; i < imageList.Num(); i++) {
		delete imageList[i];
	}
	imageList.Clear();
	// The buckets hold plain pointers to the images just deleted and must be emptied with the
	// list, or a later lookup would follow them. The img members below are cleared for the same
	// reason.
	memset(nameBuckets, 0, sizeof(nameBuckets));
	lruSentinel.lruNext = lruSentinel.lruPrev = &lruSentinel;
	backgroundQueue = nullptr;
	activeBackgroundReads = 0;
	loadQueue.Clear();
	imgDefault = imgFlat = imgAmbient = imgRamp = imgAlphaRamp = imgAlphaNotch = imgWhite = imgBlack = nullptr;
	imgNormalCubeMap = imgNoFalloff = imgFog = imgFogEnter = imgCinematic = imgScratch = imgScratch2 = nullptr;
	imgAccum = imgCurrentRender = imgScratchCubeMap = imgSpecularTable = imgSpecular2DTable = nullptr;
	imgBorderClamp = imgCurrentDepth = nullptr;
	R_ShutdownImageDecoders();
}

// Expects a name already turned into a lookup key, as both callers in this file pass it, because
// the bucket is chosen from the name as given. Up to 255 characters are accepted. The manager owns
// the new image.
kaImage *kaImageManagerLocal::AllocImage(const char *name) {
	if (strlen(name) >= 256) {
		common->Error("kaImageManager::AllocImage: \"%s\" is too long\n", name);
	}
	kaImage *image = new kaImage;
	imageList.Append(image);
	const int hash = kaStr(name).FileNameHash();
	// New images go to the front of the chain, so among several of the same name a search meets
	// the newest first.
	image->nextInBucket = nameBuckets[hash];
	nameBuckets[hash] = image;
	image->name = name;
	return image;
}

// The name alone decides the match. When it is already registered, the old image is returned with
// its first generator, and a different one only causes a developer warning.
kaImage *kaImageManagerLocal::ImageFromFunction(const char *name, imageGenerator_t generator) {
	const kaStr key = R_ImageLookupKey(name);
	for (kaImage *image = nameBuckets[key.FileNameHash()]; image; image = image->nextInBucket) {
		if (!key.Icmp(image->name.c_str())) {
			if (image->generator != generator) {
				common->DPrintf("WARNING: reused image %s with mixed generators\n", name);
			}
			return image;
		}
	}
	kaImage *image = AllocImage(key.c_str());
	image->generator = generator;
	if (image_preload.GetBool()) {
		// Level loads skip images with a generator, so this load does not wait for one even if it
		// is in progress.
		image->usedOutsideLevelLoad = true;
		image->ActuallyLoadImage(true, false);
	}
	return image;
}

namespace {

// The partial copy is a record of its own in imageList, and the purge pass looks at each record
// separately, so the mark has to be set on both.
void MarkLevelLoadUsed(kaImage *image) {
	image->levelLoadUsed = true;
	if (image->partialCopy) {
		image->partialCopy->levelLoadUsed = true;
	}
}

}  // namespace

// One name may have several records that differ in filter or repeat, while depth and downsizing
// are merged into the existing record. The returned image is the full one even when only its
// partial copy was loaded.
kaImage *kaImageManagerLocal::ImageFromFile(const char *name, textureFilter_t filter, bool allowDownSize,
	textureRepeat_t repeat, textureDepth_t depth, cubeFiles_t cubeMap) {
	if (IsDefaultName(name)) {
		MediaPrint("DEFAULTED\n");
		return imgDefault;
	}
	const kaStr key = R_ImageLookupKey(name);
	for (kaImage *image = nameBuckets[key.FileNameHash()]; image; image = image->nextInBucket) {
		if (key.Icmp(image->name.c_str())) {
			continue;
		}
		// Generated images have fixed options, so the caller's filter, repeat, depth and cube
		// layout are not compared.
		if (key[0] == '_') {
			return image;
		}
		// Tested before the sampling options, so one name cannot be both a flat picture and a cube
		// map, even with different filters.
		if (image->cubeLayout != cubeMap) {
			common->Error("Image '%s' has been referenced with conflicting cube map states", name);
		}
		if (image->filter != filter || image->repeat != repeat) {
			continue;  // the same name may exist with other sampling
		}
		// The stricter request wins: the higher depth value is kept, and downsizing stays allowed
		// only if both callers allow it. An image first asked for with downsizing and now without
		// it therefore becomes full size, and outside a level load with preloading on it is loaded
		// again at once.
		if ((image->downsizeAllowed && !allowDownSize) || image->depth < depth) {
			image->depth = image->depth > depth ? image->depth : depth;
			image->downsizeAllowed = image->downsizeAllowed && allowDownSize;
			MarkLevelLoadUsed(image);
			if (image_preload.GetBool() && !inLevelLoad) {
				image->usedOutsideLevelLoad = true;
				image->ActuallyLoadImage(true, false);
				declManager->MediaPrint("%ix%i %s (reload for mixed references)\n", image->uploadedWidth,
					image->uploadedHeight, image->name.c_str());
			}
		}
		MarkLevelLoadUsed(image);
		return image;
	}

	kaImage *image = AllocImage(key.c_str());
	// Font pictures keep their full size even when the caller allows downsizing.
	image->downsizeAllowed = allowDownSize && key.Find("fontImage_") < 0;
	image->kind = TT_2D;
	image->levelLoadUsed = true;
	image->filter = filter;
	image->repeat = repeat;
	image->depth = depth;
	image->cubeLayout = cubeMap;

	// The record whose pixels are loaded now: the image itself, or its partial copy when it has
	// one.
	kaImage *shown = image;
	if (image->ShouldImageBePartialCached()) {
		kaImage *copy = new kaImage;
		// The copy is in imageList, so it is purged, queued and deleted like other images, but it
		// is in no name bucket. Lookups find the full image, which leads to the copy through
		// partialCopy.
		imageList.Append(copy);
		copy->name = image->name;
		copy->downsizeAllowed = image->downsizeAllowed;
		copy->filter = filter;
		copy->repeat = repeat;
		copy->depth = depth;
		copy->cubeLayout = cubeMap;
		copy->kind = TT_2D;
		copy->levelLoadUsed = true;
		copy->isPartialCopy = true;
		image->partialCopy = copy;
		image->fromPrecompressed = true;
		shown = copy;
	} else if (image_preload.GetBool() && !inLevelLoad) {
		image->usedOutsideLevelLoad = true;
	}
	if (image_preload.GetBool() && !inLevelLoad) {
		shown->ActuallyLoadImage(true, false);
		declManager->MediaPrint("%ix%i %s\n", shown->uploadedWidth, shown->uploadedHeight, image->name.c_str());
	} else {
		declManager->MediaPrint("%s\n", image->name.c_str());
	}
	return image;
}

// Ignores filter and repeat and returns the first record of that name, or null when there is none.
// It does not mark the image as used, so a call here does not keep it through a level load.
kaImage *kaImageManagerLocal::GetImage(const char *name) const {
	if (IsDefaultName(name)) {
		MediaPrint("DEFAULTED\n");
		return imgDefault;
	}
	const kaStr key = R_ImageLookupKey(name);
	for (kaImage *image = nameBuckets[key.FileNameHash()]; image; image = image->nextInBucket) {
		if (!key.Icmp(image->name.c_str())) {
			return image;
		}
	}
	return nullptr;
}

void kaImageManagerLocal::PurgeAllImages() {
	for (int i = 0; i < imageList.Num(); i++) {
		imageList[i]->PurgeImage();
	}
}

void kaImageManagerLocal::ReloadAllImages() {
	// The quantiser and palette are set up first, so they are ready when the command loads the
	// images again.
	SetNormalPalette();
	R_ReloadImages_f(kaCmdArgs("reloadImages reload", false));
}

// Clears the marks from the previous level. Requests made from here on set them again, and with
// inLevelLoad set file images are only recorded, not loaded. Generated images are left alone.
void kaImageManagerLocal::BeginLevelLoad() {
	inLevelLoad = true;
	for (int i = 0; i < imageList.Num(); i++) {
		kaImage *image = imageList[i];
		if (image->generator) {
			continue;
		}
		if (com_purgeAll.GetBool()) {
			image->PurgeImage();
		}
		image->levelLoadUsed = false;
	}
}

static int NowMs() {
	return kaLib::sys->GetMilliseconds();
}

// Does the bookkeeping and purging only; the loading is left to EndLevelLoadStep. Purging the
// whole list before any load frees the old textures first, so both levels' images need not be held
// together.
void kaImageManagerLocal::EndLevelLoadStart() {
	loadStartMs = NowMs();
	fileSystem->ClearPrefetches();
	inLevelLoad = false;
	loadQueue.Clear();
	loadCursor = prefetchCursor = 0;
	prefetchHitsAtStart = fileSystem->GetPrefetchHits();
	purgedCount = keptCount = 0;

	common->Printf("----- kaImageManager::EndLevelLoad -----\n");
	for (int i = 0; i < imageList.Num(); i++) {
		kaImage *image = imageList[i];
		if (image->generator) {
			continue;
		}
		// An image that was loaded outside a level load stays even if this level did not ask for
		// it.
		if (!image->levelLoadUsed && !image->usedOutsideLevelLoad) {
			purgedCount++;
			image->PurgeImage();
		} else if (image->textureName != -1) {
			keptCount++;
		}
	}
	for (int i = 0; i < imageList.Num(); i++) {
		kaImage *image = imageList[i];
		// An image with a partial copy is not queued; the copy has its own entry in the list and
		// is queued in its place.
		if (!image->generator && image->levelLoadUsed && image->textureName == -1 && !image->partialCopy) {
			loadQueue.Append(image);
		}
	}
}

// Loads up to budget images and returns true while some are left. With an empty queue the first
// call prints the totals and returns false. The budget must be positive, since zero makes no
// progress.
bool kaImageManagerLocal::EndLevelLoadStep(int budget) {
	for (int loaded = 0; loadCursor < loadQueue.Num() && loaded < budget;) {
		// Keeps the prefetch window ahead of the image about to be loaded, at most four entries.
		// With loadCursor 0, entries 1 to 4 are prefetched and 0 is loaded; the next round starts
		// at 5 and adds only that one.
		if (prefetchCursor <= loadCursor) {
			prefetchCursor = loadCursor + 1;
		}
		while (prefetchCursor < loadQueue.Num() && prefetchCursor <= loadCursor + 4) {
			loadQueue[prefetchCursor++]->PrefetchFiles();
		}
		kaImage *image = loadQueue[loadCursor++];
		// An entry may have got its texture since it was queued. It is passed over and does not
		// use up the budget.
		if (image->textureName == -1) {
			image->ActuallyLoadImage(true, false);
			loaded++;
		}
		if (loadCursor % 16 == 0) {
			session->PacifierUpdate();
		}
	}
	if (loadCursor < loadQueue.Num()) {
		return true;
	}
	common->Printf("%5i purged from previous\n", purgedCount);
	common->Printf("%5i kept from previous\n", keptCount);
	common->Printf("%5i new loaded\n", loadQueue.Num());
	common->Printf("%5i image files read in the background\n", fileSystem->GetPrefetchHits() - prefetchHitsAtStart);
	fileSystem->ClearPrefetches();
	common->Printf("all images loaded in %5.1f seconds\n", double(NowMs() - loadStartMs) * 0.001);
	loadQueue.Clear();
	loadCursor = 0;
	return false;
}

void kaImageManagerLocal::EndLevelLoad() {
	EndLevelLoadStart();
	// The largest int as budget lets a single step finish the whole queue.
	while (EndLevelLoadStep(0x7FFFFFFF)) {
	}
}

// Stores the settings for later uploads, then applies filters and anisotropy to the textures that
// exist. An unknown filter name gives a warning and the first table row.
void kaImageManagerLocal::ChangeTextureFilter() {
	image_filter.ClearModified();
	image_anisotropy.ClearModified();
	image_lodbias.ClearModified();

	const filterName_t *row = nullptr;
	for (const filterName_t &f : textureFilters) {
		if (!kaStr::Icmp(f.name, image_filter.GetString())) {
			row = &f;
		}
	}
	if (!row) {
		common->Warning("bad r_textureFilter: '%s'", image_filter.GetString());
		row = &textureFilters[0];
	}
	minFilterGL = row->minimize;
	magFilterGL = row->maximize;
	anisotropy = image_anisotropy.GetFloat();
	// Keeps the value from 1, which means no anisotropy, up to what the context supports. A
	// setting of 16 on a context with a maximum of 8 gives 8.
	if (anisotropy < 1.0f) {
		anisotropy = 1.0f;
	} else if (anisotropy > glConfig.maxTextureAnisotropy) {
		anisotropy = glConfig.maxTextureAnisotropy;
	}
	lodBias = image_lodbias.GetFloat();

	// Without a context no GL call may be made. The stored values are enough then, because later
	// uploads read them.
	if (!glConfig.isInitialized) {
		return;
	}
	for (int i = 0; i < imageList.Num(); i++) {
		kaImage *image = imageList[i];
		if (image->textureName == -1) {
			continue;
		}
		// glTexParameter acts on the texture bound to the target, so each image is bound first.
		image->Bind();
		const GLenum target = image->kind == TT_CUBIC ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
		// Images with a filter of their own keep it; anisotropy below is set for both sorts.
		if (image->filter == TF_DEFAULT) {
			glrTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilterGL);
			glrTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilterGL);
		}
		if (glConfig.anisotropicFilterAvailable) {
			glrTexParameterf(target, TEXTURE_MAX_ANISOTROPY, anisotropy);
		}
	}
}

void kaImageManagerLocal::CheckCvars() {
	if (image_filter.IsModified() || image_anisotropy.IsModified() || image_lodbias.IsModified()) {
		ChangeTextureFilter();
		image_filter.ClearModified();
		image_anisotropy.ClearModified();
		image_lodbias.ClearModified();
	}
}

// Adds up the storage of images last used in the back end's current frame, so the result depends
// on when in the frame it is called.
int kaImageManagerLocal::SumOfUsedImages() {
	int total = 0;
	for (int i = 0; i < imageList.Num(); i++) {
		if (imageList[i]->lastUsedFrame == backEnd.frameNumber) {
			total += imageList[i]->StorageSize();
		}
	}
	return total;
}

void kaImageManagerLocal::BindNull() {
	tmu_t &tmu = backEnd.tmu[backEnd.currentTmu];
	R_UnbindTextureUnit(tmu);
	// Set after the unbind, so that the helper still sees which type of texture the unit had.
	tmu.textureType = TT_DISABLED;
}
