// The image_ console variables that steer image loading, downsizing, formats,
// filtering, caching and the debug copies.
#pragma once

#include "kalib/services/CVarSystem.h"

extern kaCVar image_filter, image_anisotropy, image_lodbias, image_downSize, image_forceDownSize, image_roundDown,
	image_colorMipLevels, image_preload, image_useCompression, image_useAllFormats, image_useNormalCompression,
	image_usePrecompressedTextures, image_writePrecompressedTextures, image_writeNormalTGA,
	image_writeNormalTGAPalletized, image_writeTGA, image_useOfflineCompression, image_cacheMinK, image_cacheMegs,
	image_useCache, image_showBackgroundLoads, image_downSizeSpecular, image_downSizeBump,
	image_downSizeSpecularLimit, image_downSizeBumpLimit, image_ignoreHighQuality, image_downSizeLimit;

// The texture filter names image_filter accepts, null-terminated, in the order
// of the manager's filter table.
extern const char *imageFilterNames[];
