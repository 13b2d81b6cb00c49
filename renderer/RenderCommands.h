// The renderer's console commands, screenshots of any size and the cube-map
// tools: environment shots of the six faces around the primary view and their
// convolution into ambient and specular cube maps.
#pragma once

#include "kalib/Str.h"
#include "kalib/math/Vector.h"

class kaCmdArgs;
class kaRenderModel;
struct renderView_s;

// ------------------------------------------------------------ cube-map faces

// One face of a cube map: its file-name suffix and its axes (forward, then the
// axes that run from right to left and from bottom to top across the face).
struct cubeMapFace_t {
	const char *suffix;
	kaVec3 axis[3];
};

static const int NUM_CUBE_FACES = 6;
// +X, -X, +Y, -Y, +Z, -Z: the order of the files and of the faces in memory.
extern const cubeMapFace_t r_cubeMapFaces[NUM_CUBE_FACES];

// The face whose forward axis dominates the direction.
int R_CubeMapFace(const kaVec3 &dir);
// The RGBA texel of six square size x size faces in that direction.
void R_SampleCubeMap(const kaVec3 &dir, int size, unsigned char *faces[NUM_CUBE_FACES], unsigned char result[4]);
// One output face of the cube map's convolution: every pixel is the mean of
// 1000 random directions within the cosine limit of its own direction.
// out holds outSize x outSize RGBA pixels.
void R_ConvolveCubeFace(unsigned char *faces[NUM_CUBE_FACES], int faceSize, int face, float cosLimit, int outSize,
	unsigned char *out);

// ------------------------------------------------------------ screenshots

// Draws the image (the view in the primary world, or the session's screen
// without one) in window-sized tiles and reads it back as width x height RGB
// bytes, rows bottom to top.
void R_ReadTiledPixels(int width, int height, unsigned char *buffer, renderView_s *ref);
// The next numbered name base00001.tga ... base99999.tga after lastNumber
// whose file does not exist yet; lastNumber becomes its number.
void R_ScreenshotFilename(int &lastNumber, const char *base, kaStr &fileName);
// Stencil contents cannot be read back on GL ES.
void R_StencilShot();

// ------------------------------------------------------------ commands

void R_InitCommands();
void R_SizeUp_f(const kaCmdArgs &args);
void R_SizeDown_f(const kaCmdArgs &args);
void R_TouchGui_f(const kaCmdArgs &args);
void R_EnvShot_f(const kaCmdArgs &args);
void R_MakeAmbientMap_f(const kaCmdArgs &args);
void R_Benchmark_f(const kaCmdArgs &args);
void GfxInfo_f(const kaCmdArgs &args);
void R_TestImage_f(const kaCmdArgs &args);
void R_TestVideo_f(const kaCmdArgs &args);
void R_ReportSurfaceAreas_f(const kaCmdArgs &args);
void R_ReportImageDuplication_f(const kaCmdArgs &args);
void R_VidRestart_f(const kaCmdArgs &args);
void R_ListModes_f(const kaCmdArgs &args);
void R_ReloadSurface_f(const kaCmdArgs &args);

// Handlers that come with the services they report on or act on.
void R_ReloadGuis_f(const kaCmdArgs &args);
void R_ListGuis_f(const kaCmdArgs &args);
void R_ModulateLights_f(const kaCmdArgs &args);
void R_RegenerateWorld_f(const kaCmdArgs &args);
void R_ShowInteractionMemory_f(const kaCmdArgs &args);
void R_ShowTriSurfMemory_f(const kaCmdArgs &args);
void R_ListRenderEntityDefs_f(const kaCmdArgs &args);
void R_ListRenderLightDefs_f(const kaCmdArgs &args);
// Frees the derived data (references, interactions, dynamic models) of every
// definition of every render world.
void R_FreeDerivedData();
// Frees the derived data of every entity of every world drawn with the model,
// before the model is freed or reloaded.
void R_CheckForEntityDefsUsingModel(kaRenderModel *model);
// Puts every definition of every world back into its areas.
void R_ReCreateWorldReferences();
