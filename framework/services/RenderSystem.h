// The render system: the one service object through which the engine reaches
// the renderer (renderSystem), and the GL configuration record (glConfig) that
// the back end, the images and the host read. It starts OpenGL ES on the
// frontend's context, brackets every video frame, and forwards 2D drawing.
#pragma once

#include "framework/services/Font.h"
#include "kalib/geometry/DrawVert.h"
#include "kalib/math/Vector.h"
#include "kalib/services/sys_public.h"  // glimpDisplay_t, glsmCtl_t

class kaMaterial;
class kaRenderWorld;
struct MemInfo_t;
struct renderView_s;

// What the GL context offers, filled when GL comes up.
struct glconfig_t {
	const char *renderer_string;
	const char *vendor_string;
	const char *version_string;
	const char *extensions_string;
	float glVersion;                 // the version text read as a number

	int maxTextureSize;              // 256 when the driver reports less than 1
	int maxTextureUnits;             // min(image units, 8)
	int maxTextureCoords;            // min(image units, 8)
	int maxTextureImageUnits;
	float maxTextureAnisotropy;      // 1 without anisotropic filtering

	int colorBits, depthBits, stencilBits;

	bool multitextureAvailable;
	bool textureCompressionAvailable;      // DXT formats
	bool bptcTextureCompressionAvailable;  // BC7
	bool anisotropicFilterAvailable;
	bool textureLODBiasAvailable;
	bool cubeMapAvailable;
	bool texture3DAvailable;
	bool sharedTexturePaletteAvailable;
	bool vertexBufferObjectAvailable;
	bool twoSidedStencilAvailable;
	bool atiTwoSidedStencilAvailable;
	bool textureNonPowerOfTwoAvailable;    // copies are raised to powers of two
	bool depthBoundsTestAvailable;

	int vidWidth, vidHeight;         // the frame's pixel size; the frame's own while one runs
	bool allowARB2Path;
	int rendererLevel;               // 2 the ES 3.0 renderer, 3 the ES 3.1 renderer
	bool isInitialized;              // a GL context is usable
	float winWidth, winHeight;       // the logical window size

	bool fragmentProgramAvailable;   // cleared when GL comes up and never set
};

extern glconfig_t glConfig;

class kaRenderSystem {
public:
	virtual ~kaRenderSystem() {}

	// Start-up without GL; Shutdown frees everything the renderer owns.
	virtual void Init() = 0;
	// Installs the material class for material declarations
	// (declAllocators.material); the start-up calls it before the
	// declaration manager's Init.
	virtual void RegisterDeclClasses() = 0;
	virtual void Shutdown() = 0;
	// Brings GL up on the frontend's current context; a second call is fatal.
	virtual void InitOpenGL() = 0;
	virtual void ShutdownOpenGL() = 0;
	virtual bool IsOpenGLRunning() const = 0;
	virtual int GetScreenWidth() const = 0;
	virtual int GetScreenHeight() const = 0;

	virtual kaRenderWorld *AllocRenderWorld() = 0;
	virtual void FreeRenderWorld(kaRenderWorld *world) = 0;

	// Level loads, with the image loads spread over frames by EndLevelLoadStep.
	virtual void BeginLevelLoad() = 0;
	virtual void EndLevelLoad() = 0;
	virtual void EndLevelLoadStart() = 0;
	// True while images remain to be loaded.
	virtual bool EndLevelLoadStep(int budget) = 0;
	virtual void EndLevelLoadFinish() = 0;

	// Reads the font folder's three glyph files into font; true only when all three were read.
	virtual bool RegisterFont(const char *fontName, fontInfoEx_t &font) = 0;

	// 2D drawing in the virtual 640x480 screen.
	virtual void SetColor(const kaVec4 &rgba) = 0;
	virtual void SetColor4(float r, float g, float b, float a) = 0;
	virtual void DrawStretchPic(const kaDrawVert *verts, const int *indexes, int vertCount, int indexCount,
		const kaMaterial *material, bool clip = true, float minX = 0.0f, float minY = 0.0f, float maxX = 640.0f,
		float maxY = 480.0f) = 0;
	virtual void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
		const kaMaterial *material) = 0;
	virtual void DrawStretchTri(kaVec2 p1, kaVec2 p2, kaVec2 p3, kaVec2 t1, kaVec2 t2, kaVec2 t3,
		const kaMaterial *material) = 0;
	virtual void GlobalToNormalizedDeviceCoordinates(const kaVec3 &global, kaVec3 &ndc) = 0;
	virtual void GetGLSettings(int &width, int &height) = 0;
	virtual void PrintMemInfo(MemInfo_t *mi) = 0;
	// Glyphs of a 16 x 16 character sheet: small ones 8 x 16, big ones 16 x 16.
	virtual void DrawSmallChar(int x, int y, int ch, const kaMaterial *material) = 0;
	virtual void DrawSmallStringExt(int x, int y, const char *string, const kaVec4 &setColor, bool forceColor,
		const kaMaterial *material) = 0;
	virtual void DrawBigChar(int x, int y, int ch, const kaMaterial *material) = 0;
	virtual void DrawBigStringExt(int x, int y, const char *string, const kaVec4 &setColor, bool forceColor,
		const kaMaterial *material) = 0;
	virtual void WriteDemoPics() = 0;
	virtual void DrawDemoPics() = 0;

	// A frame: commands collect between the two; EndFrame runs them and presents.
	virtual void BeginFrame(int windowWidth, int windowHeight) = 0;
	virtual void EndFrame(int *frontEndMsec, int *backEndMsec) = 0;
	virtual void TakeScreenshot(int width, int height, const char *fileName, int downSample, renderView_s *ref) = 0;
	// Render crops: drawing into a smaller part of the frame buffer, a stack of 8.
	virtual void CropRenderSize(int width, int height, bool makePowerOfTwo = false, bool forceDimensions = false) = 0;
	virtual void CaptureRenderToImage(const char *imageName) = 0;
	virtual void CaptureRenderToFile(const char *fileName, bool fixAlpha = false) = 0;
	virtual void UnCrop() = 0;
	// RGBA pixels into an existing image; false when there is no such image.
	virtual bool UploadImage(const char *imageName, const unsigned char *data, int width, int height) = 0;
	// The share of the next game tic that has passed when the frame shows,
	// 0 to 1: entities that moved on the last tic are drawn that far along.
	virtual void SetTicFraction(float fraction) = 0;

	// ---- what the libretro host asks of the renderer
	// The host's display-output record, which it keeps and changes; null
	// returns to the plain 8-bit scene's defaults.
	virtual void SetDisplayOutput(const glimpDisplay_t *display) = 0;
	// The frame's pixel size (glConfig's render and window sizes).
	virtual void SetRenderSize(int width, int height) = 0;
	// The GL state manager's operations on the frontend's context (glsm_ctl).
	virtual bool GlsmCtl(glsmCtl_t op, void *data) = 0;
	// After the frontend re-created its context: GL state again (R_ReinitOpenGL,
	// nothing before GL first came up), no current view and a new view serial,
	// and every world's derived data rebuilt (the regenerateWorld command).
	virtual void ReinitOpenGL() = 0;
	virtual void ResetPrimaryView() = 0;
	virtual void RegenerateWorld() = 0;
	// Before the frontend destroys its context: the models' vertex caches and
	// every piece of GL-derived data are freed (R_FreeDerivedData).
	virtual void FreeModelVertexCaches() = 0;
	virtual void FreeDerivedData() = 0;
	// GLSL programs: one was linked (R_ProgramBuilt); builds inside a raised
	// warm-up count (r_programWarm) are warm-up, not made on the draw path.
	virtual void ProgramBuilt(bool warm) = 0;
	virtual void ProgramWarm(int delta) = 0;
	// The host rebinds buffers while it presents: the vertex cache's bindings are stale.
	virtual void InvalidateVertexBindings() = 0;
	// Counters for the host's report: static allocations (r_staticAllocCalls),
	// programs linked (r_programCount) and those made on the draw path
	// (r_programMisses).
	virtual unsigned StaticAllocCalls() const = 0;
	virtual unsigned ProgramCount() const = 0;
	virtual unsigned ProgramMisses() const = 0;
};

// Never null: a program that links no renderer has one that draws nothing.
extern kaRenderSystem *renderSystem;
