// The image_ console variables. Some are read by nothing on this platform
// (precompressed writing, offline compression); they keep their names and
// defaults so that configuration files naming them still load.
#include "renderer/material/ImageCVars.h"

#include "kalib/services/CmdSystem.h"

// The null entry marks the end for code that walks the list. The position of a name matters too:
// image_filter below takes entry 1, GL_LINEAR_MIPMAP_LINEAR, as its default, so inserting or
// reordering names changes that default.
const char *imageFilterNames[] = {"GL_LINEAR_MIPMAP_NEAREST", "GL_LINEAR_MIPMAP_LINEAR", "GL_NEAREST",
	"GL_LINEAR", "GL_NEAREST_MIPMAP_NEAREST", "GL_NEAREST_MIPMAP_LINEAR", nullptr};

namespace {

// Short names for the flag sets, to keep each definition below on a line or two. R alone leaves
// the value untyped, RB and RI add the boolean or integer type, and A is added separately to the
// variables that are archived.
const int R = CVAR_RENDERER;
const int RB = CVAR_RENDERER | CVAR_BOOL;
const int RI = CVAR_RENDERER | CVAR_INTEGER;
const int A = CVAR_ARCHIVE;
const argCompletion_t Bool = kaCmdSystem::ArgCompletion_Boolean;

}  // namespace

// The same table supplies the default, the list of accepted values and the console completion, so
// a filter name added to it reaches all three.
kaCVar image_filter("image_filter", imageFilterNames[1], R | A, "changes texture filtering on mipmapped images",
	imageFilterNames, kaCmdSystem::ArgCompletion_String<imageFilterNames>);
kaCVar image_anisotropy("image_anisotropy", "1", R | A, "set the maximum texture anisotropy if available");
kaCVar image_lodbias("image_lodbias", "0", R | A, "change lod bias on mipmapped images");
kaCVar image_downSize("image_downSize", "0", R | A, "controls texture downsampling");
kaCVar image_forceDownSize("image_forceDownSize", "0", RB | A, "", Bool);
// Read by MakePowerOfTwo in the image reader: a side of 300 becomes 256 with the default of 1, and
// 512 with 0.
kaCVar image_roundDown("image_roundDown", "1", RB | A, "round bad sizes down to nearest power of two", Bool);
// Has no archive flag, like the other development and debug switches below that use RB alone.
kaCVar image_colorMipLevels("image_colorMipLevels", "0", RB, "development aid to see texture mip usage", Bool);
kaCVar image_preload("image_preload", "1", RB | A, "if 0, dynamically load all images", Bool);
// An integer and not a boolean because 2 is a separate choice from 1; a Bool completion would hide
// it.
kaCVar image_useCompression("image_useCompression", "1", RI | A,
	"Compress textures on load so they use less VRAM. 1 = compress with S3TC/DXT when uploading 2 = compress "
	"with BPTC when uploading (if available) 0 = upload uncompressed (unless image_usePrecompressedTextures is "
	"1 and it's loaded from a precompressed .dds file)");
kaCVar image_useAllFormats("image_useAllFormats", "1", RB | A, "allow alpha/intensity/luminance/luminance+alpha",
	Bool);
kaCVar image_useNormalCompression("image_useNormalCompression", "2", RI | A,
	"2 = use rxgb compression for normal maps, 1 = use 256 color compression for normal maps if available");
// Works together with image_useCompression: by the two help texts, the defaults take a .dds file
// when there is one and otherwise compress to S3TC/DXT during upload.
kaCVar image_usePrecompressedTextures("image_usePrecompressedTextures", "1", RI | A,
	"1 = use .dds files if present 2 = only use .dds files if they contain BPTC (BC7) textures (those have "
	"higher quality than S3TC/DXT) 0 = use uncompressed textures");
kaCVar image_writePrecompressedTextures("image_writePrecompressedTextures", "0", RB,
	"write .dds files if necessary", Bool);
kaCVar image_writeNormalTGA("image_writeNormalTGA", "0", RB, "write .tgas of the final normal maps for debugging",
	Bool);
kaCVar image_writeNormalTGAPalletized("image_writeNormalTGAPalletized", "0", RB,
	"write .tgas of the final palletized normal maps for debugging", Bool);
kaCVar image_writeTGA("image_writeTGA", "0", RB, "write .tgas of the non normal maps for debugging", Bool);
kaCVar image_useOfflineCompression("image_useOfflineCompression", "0", RB,
	"write a batch file for offline compression of DDS files", Bool);
// Counted in kilobytes, while image_cacheMegs next to it counts megabytes: the defaults are 200 KB
// and 20 MB, which is 20480 KB.
kaCVar image_cacheMinK("image_cacheMinK", "200", RI | A, "maximum KB of precompressed files to read when an image is first asked for");
kaCVar image_cacheMegs("image_cacheMegs", "20", R | A,
	"maximum MB set aside for temporary loading of full-sized precompressed images");
kaCVar image_useCache("image_useCache", "0", RB | A, "1 = do background load image caching", Bool);
kaCVar image_showBackgroundLoads("image_showBackgroundLoads", "0", RB,
	"1 = print number of outstanding background loads", Bool);
kaCVar image_downSizeSpecular("image_downSizeSpecular", "0", R | A, "controls specular downsampling");
kaCVar image_downSizeBump("image_downSizeBump", "0", R | A, "controls normal map downsampling");
// The default limits differ by kind of map: 64 for specular, 128 for normal maps and 256 for
// diffuse maps in image_downSizeLimit.
kaCVar image_downSizeSpecularLimit("image_downSizeSpecularLimit", "64", R | A, "controls specular downsampled limit");
kaCVar image_downSizeBumpLimit("image_downSizeBumpLimit", "128", R | A, "controls normal map downsample limit");
kaCVar image_ignoreHighQuality("image_ignoreHighQuality", "0", R | A, "ignore high quality setting on materials");
kaCVar image_downSizeLimit("image_downSizeLimit", "256", R | A, "controls diffuse map downsample limit");
