// The render system's implementation and the state that the front end and
// the back end share through it: tr, the render commands of a frame, the
// render crops and the frame counters. The renderer's console variables and
// video modes are public (RenderCVars.h, VidModes.h).
#pragma once

#include <cstdint>

#include "framework/services/RenderSystem.h"
#include "framework/services/RenderWorld.h"
#include "kalib/containers/List.h"
#include "kalib/services/CVarSystem.h"
#include "renderer/FrameData.h"
#include "renderer/RenderCVars.h"
#include "renderer/VidModes.h"

class kaCinematic;
class kaGuiModel;
class kaImage;
class kaRenderWorldLocal;

// ------------------------------------------------------------ render commands

enum renderCommand_t {
	RC_NOP = 0,
	RC_DRAW_VIEW = 1,
	RC_SET_BUFFER = 2,
	RC_COPY_RENDER = 3,
	RC_CAPTURE_RENDER = 4,
	RC_SWAP_BUFFERS = 5,
};

// The header of every command; records live in frame memory.
struct emptyCommand_t {
	int commandId;
	emptyCommand_t *next;
};

struct drawViewCommand_t : emptyCommand_t {
	viewDef_s *viewDef;
};

struct setBufferCommand_t : emptyCommand_t {
	int buffer;       // GL_FRONT or GL_BACK
	int frameNumber;  // the render system's frame counter after this frame's increment
};

struct copyRenderCommand_t : emptyCommand_t {
	int x, y, width, height;  // pixels: the crop
	kaImage *image;
};

static const int MAX_CAPTURE_FILE_NAME = 4096;

struct captureRenderCommand_t : emptyCommand_t {
	int x, y, width, height;
	char fileName[MAX_CAPTURE_FILE_NAME];
};

struct swapBuffersCommand_t : emptyCommand_t {};

// A new record of that size linked at the tail of the frame's list.
void *R_GetCommandBuffer(int bytes);
// A no-op record as both head and tail.
void R_ClearCommandChain();
void R_AddDrawViewCmd(viewDef_s *parms);

// ------------------------------------------------------------ captured frames

// A TGA buffer of width x height x 4 + 18 bytes with its header filled.
unsigned char *R_CaptureFile(int width, int height);
// One row of RGBA bytes to blue, green, red, 255; the rows may be the same.
void R_CaptureRowRGBA8(const unsigned char *src, unsigned char *dst, int count);
// Hands the buffer to the file system's background writer; either way the
// caller no longer owns it.
void R_CaptureSend(unsigned char *buffer, int width, int height, const char *fileName);
typedef void (*captureRowConverter_t)(const unsigned char *src, unsigned char *dst, int count);
void R_CaptureDeliver(const unsigned char *pixels, int width, int height, int stride, bool flip,
	captureRowConverter_t convert, const char *fileName);

// ------------------------------------------------------------ the render system

// Counted by the front end; zeroed every EndFrame.
struct performanceCounters_t {
	int c_sphere_cull_in, c_sphere_cull_clip, c_sphere_cull_out;
	int c_box_cull_in, c_box_cull_out;
	int c_createInteractions;
	int c_createLightTris;
	int c_createShadowVolumes;
	int c_generateMd5;
	int c_entityDefCallbacks;
	int64_t c_alloc, c_free;  // grow without frames too (tools, loading): 64-bit
	int c_visibleViewEntities;
	int c_shadowViewEntities;
	int c_viewLights;
	int c_numViews;
	int c_deformedSurfaces;
	int c_deformedVerts;
	int c_deformedIndexes;
	int c_tangentIndexes;
	int c_entityUpdates, c_lightUpdates, c_entityReferences, c_lightReferences;
	int c_guiSurfs;
	int frontEndMsec;
};

struct renderCrop_t {
	int x, y, width, height;
};

static const int MAX_RENDER_CROPS = 8;
// The virtual screen that 2D drawing and view rectangles are given in.
static const int SCREEN_WIDTH = 640;
static const int SCREEN_HEIGHT = 480;

class kaRenderSystemLocal : public kaRenderSystem {
public:
	kaRenderSystemLocal() : display(&defaultDisplay) { Clear(); }

	void Init() override;
	void RegisterDeclClasses() override;
	void Shutdown() override;
	void InitOpenGL() override;
	void ShutdownOpenGL() override;
	bool IsOpenGLRunning() const override;
	int GetScreenWidth() const override;
	int GetScreenHeight() const override;
	kaRenderWorld *AllocRenderWorld() override;
	void FreeRenderWorld(kaRenderWorld *world) override;
	void BeginLevelLoad() override;
	void EndLevelLoad() override;
	void EndLevelLoadStart() override;
	bool EndLevelLoadStep(int budget) override;
	void EndLevelLoadFinish() override;
	bool RegisterFont(const char *fontName, fontInfoEx_t &font) override;
	void SetColor(const kaVec4 &rgba) override;
	void SetColor4(float r, float g, float b, float a) override;
	void DrawStretchPic(const kaDrawVert *verts, const int *indexes, int vertCount, int indexCount,
		const kaMaterial *material, bool clip = true, float minX = 0.0f, float minY = 0.0f, float maxX = 640.0f,
		float maxY = 480.0f) override;
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
		const kaMaterial *material) override;
	void DrawStretchTri(kaVec2 p1, kaVec2 p2, kaVec2 p3, kaVec2 t1, kaVec2 t2, kaVec2 t3,
		const kaMaterial *material) override;
	void GlobalToNormalizedDeviceCoordinates(const kaVec3 &global, kaVec3 &ndc) override;
	void GetGLSettings(int &width, int &height) override;
	void PrintMemInfo(MemInfo_t *mi) override;
	void DrawSmallChar(int x, int y, int ch, const kaMaterial *material) override;
	void DrawSmallStringExt(int x, int y, const char *string, const kaVec4 &setColor, bool forceColor,
		const kaMaterial *material) override;
	void DrawBigChar(int x, int y, int ch, const kaMaterial *material) override;
	void DrawBigStringExt(int x, int y, const char *string, const kaVec4 &setColor, bool forceColor,
		const kaMaterial *material) override;
	void WriteDemoPics() override;
	void DrawDemoPics() override;
	void BeginFrame(int windowWidth, int windowHeight) override;
	void EndFrame(int *frontEndMsec, int *backEndMsec) override;
	void TakeScreenshot(int width, int height, const char *fileName, int downSample, renderView_s *ref) override;
	void CropRenderSize(int width, int height, bool makePowerOfTwo = false, bool forceDimensions = false) override;
	void CaptureRenderToImage(const char *imageName) override;
	void CaptureRenderToFile(const char *fileName, bool fixAlpha = false) override;
	void UnCrop() override;
	bool UploadImage(const char *imageName, const unsigned char *data, int width, int height) override;
	void SetTicFraction(float fraction) override;
	void SetDisplayOutput(displayOutput_t *output) override;
	void SetOutputSize(int width, int height) override;
	void SetSupersampling(int factor) override;
	void BindDisplayScene(unsigned frontendFramebuffer) override;
	displayPicture_t TakePicture() override;
	void ForgetDisplayOutput() override;
	void WarmDisplayPrograms() override;
	void BuildPendingPrograms(int count) override;
	bool GlsmCtl(glsmCtl_t op, void *data) override;
	void ReinitOpenGL() override;
	void ResetPrimaryView() override;
	void RegenerateWorld() override;
	void FreeModelVertexCaches() override;
	void FreeDerivedData() override;
	unsigned StaticAllocCalls() const override;
	unsigned ProgramCount() const override;
	unsigned ProgramMisses() const override;

	// Every field as constructed: zero, backEndPath 1, maxLightScale 1.
	void Clear();
	// The frame's pixel size (glConfig's render and window sizes).
	void SetRenderSize(int width, int height);
	// Selects the back-end path when r_renderer was changed.
	void SetBackEndRenderer();
	// The pixel rectangle of a view's virtual rectangle inside the current crop.
	void RenderViewToViewport(const renderView_s *renderView, kaScreenRect *viewport);

	bool screenshotActive;
	int frameNumber;
	int viewSerial;
	int64_t staticAllocCount;        // bytes through the static allocator; only grows
	float frameTimeSeconds;
	int tileOffset[2];               // while a tiled screenshot is taken
	int tiledImageSize[2];
	int backEndPath;                 // 1 after Clear, 2 the GLSL path
	bool vertexProgramsReady;
	float maxLightScale;
	float ambientDirection[4];
	float sortBias;
	kaList<kaRenderWorldLocal *> renderWorlds;
	kaRenderWorldLocal *mainWorld;
	renderView_s mainRenderView;
	const kaMaterial *overrideMaterial;  // never set: stays null
	viewDef_s *primaryView;
	const kaMaterial *fallbackMaterial;  // "_default"
	kaImage *testImage;
	kaCinematic *testVideo;
	float testVideoStart;
	viewDef_s *currentView;
	performanceCounters_t pc;
	// the last view before r_lockSurfaces was set, and the real new view while it is
	viewDef_s lockedViews[2];
	viewEntity_s worldSpace;
	int stencilIncrOp, stencilDecrOp;
	renderCrop_t cropStack[MAX_RENDER_CROPS];
	int currentRenderCrop;
	int guiDepth;
	kaGuiModel *frameGuiModel;
	kaGuiModel *demoPlaybackGuiModel;
	int savedWindowSize[2];
	bool allowNoSpecular;
	// The host's display-output record, or defaultDisplay without one; Clear
	// leaves both alone.
	displayOutput_t *display;
	displayOutput_t defaultDisplay;
};

extern kaRenderSystemLocal tr;

// ------------------------------------------------------------ start-up and GL

// Brings GL up on the frontend's context; fatal when GL already runs.
void R_InitOpenGL();
// Rebuilds all GL state on a recreated context.
void R_ReinitOpenGL();
void R_CheckPortableExtensions();
// Whether the context lists the extension, with a console line either way.
bool R_CheckExtension(const char *name);
void R_SetColorMappings();
// The gamma ramp for r_gamma and r_brightness, 256 entries.
void R_BuildGammaRamp(unsigned short ramp[256]);
void GL_CheckErrors();

// ------------------------------------------------------------ the rest of the renderer

// The renderer's console commands.
void R_InitCommands();
// The triangle-surface allocators.
void R_InitTriSurfData();
void R_ShutdownTriSurfData();
void R_FreeDeferredTriSurfs(frameData_t *frame);
void R_GlobalToNormalizedDeviceCoordinates(const kaVec3 &global, kaVec3 &ndc);
// out = a times b, column-major: out[4i+j] = sum over k of a[4i+k] b[4k+j].
void myGlMultMatrix(const float a[16], const float b[16], float out[16]);
// Appends one ambient draw surface to the current view; a soft-particle
// radius of -1 marks an ordinary surface.
void R_AddDrawSurf(const srfTriangles_s *tri, const viewEntity_s *space, const renderEntity_s *renderEntity,
	const kaMaterial *material, const kaScreenRect &scissor, float softParticleRadius);
