// The render system: the one service object through which the engine reaches
// the renderer (renderSystem), and the GL configuration record (glConfig) that
// the back end, the images and the host read. It starts OpenGL ES on the
// frontend's context, brackets every video frame, and forwards 2D drawing.
#pragma once

#include "framework/services/Font.h"
#include "kalib/geometry/DrawVert.h"
#include "kalib/math/Vector.h"
#include "kalib/services/Sys.h"  // GLExtension_t

class kaMaterial;
class kaRenderWorld;
struct MemInfo_t;
struct renderView_s;

// What the host asks of the renderer's GL state manager (kaRenderSystem::GlsmCtl).
enum glsmCtl_t {
	GLSM_CTL_STATE_SETUP = 1,            // read the frontend's framebuffer, reset tracked state
	GLSM_CTL_STATE_BIND = 2,             // re-apply the engine's tracked GL state
	GLSM_CTL_STATE_UNBIND = 3,           // leave the GL state as the frontend expects it
	GLSM_CTL_STATE_CONTEXT_RESET = 4,    // resolve the GL entry points
	GLSM_CTL_STATE_CONTEXT_DESTROY = 5,  // free the tracked state
	GLSM_CTL_STATE_CONTEXT_INIT = 6,     // data: glsmContextParams_t, the frontend's context
	GLSM_CTL_PROC_ADDRESS_GET = 12,      // data: glsmProcAddress_t *, filled with the frontend's
};

typedef uintptr_t (*glsmFramebuffer_t)();
typedef GLExtension_t (*glsmProcAddress_t)(const char *name);

// Where the host's hardware-render request holds the frontend's two context
// functions, which the frontend fills in once it accepts the request: the
// state manager reads them at each set-up and context reset, a null one as
// "framebuffer 0" and "no entry points".
struct glsmContextParams_t {
	const glsmFramebuffer_t *currentFramebuffer;
	const glsmProcAddress_t *procAddress;
};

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

// The display output's record: the output path chosen at content load, the
// scene pipeline's settings the core options choose and the host's links to
// the frontend. The host owns it, changes it between frames and hands it to
// the render system (kaRenderSystem::SetDisplayOutput) when the content loads;
// until then the renderer draws a plain 8-bit scene with these defaults. The
// display output writes back into it in two cases only: a scene target or a
// composite program that cannot be made switches the scene pipeline off for
// good (the three path flags), and ACES 2.0 tables that cannot be made turn the
// curve into the ACES 2.0 tone scale until the options are applied again.
struct displayOutput_t {
	// ---- the output path, fixed at load
	bool hdr_output_active = false;    // the scene-referred output pipeline is active
	bool hdr_pq_output = false;        // the frame is encoded with PQ (HDR10, and scRGB below)
	bool hdr_scrgb_output = false;     // ... or as linear scRGB in a float surface
	bool hdr_fp16_scene = false;       // the scene target is half float ...
	bool hdr_fp32_scene = false;       // ... or full float
	bool hdr_unbounded_blend = true;   // blending into a float scene is not clamped per pass

	// ---- what the renderer draws into the scene
	bool hdr_luma_clamp = false;       // the colour epilogue's luminance-aware clamp
	float hdr_scene_encode_scale = 1.0f;  // the factor scene values are encoded with
	float hdr_specular_gain = 2.0f;    // gains of the HDR scene
	float hdr_particle_gain = 1.0f;
	float hdr_emissive_gain = 1.0f;
	int hdr_particle_light_count_opt = 0;  // lights a particle surface may cast: 0, 2 or 4
	int r_particleHalfRes = 0;             // not 0: particles go to the half-resolution pass
	int r_specularFalloffShape = 0;        // the generated specular table: 0 original, 1 tailed

	// ---- the display transform
	int hdr_rolloff_mode = 0;            // the tone curve, 0..23 (renderer/display/tone_curves.h)
	float hdr_gt_toe = 0.22f;            // GT toe length m
	float hdr_gt_shoulder = 0.40f;       // GT linear-section length l
	int hdr_expand_mode = 0;             // 0 none, 1 per channel, 2 hue-preserving
	bool hdr_hl_desat = false;           // highlight hue preservation
	int hdr_filmiclog_contrast = 3;      // 0 verylow .. 3 base .. 6 veryhigh
	float hdr_filmiclog_maxev = 4.0260687f;  // stops above scene 1.0 at the top of the encoding
	int hdr_aces2_surround = 1;          // 0 dark, 1 dim, 2 average
	int hdr_aces2_gamut = 3;             // 0 Rec.709, 1 P3, 2 Rec.2020, 3 the display's
	float hdr_peak_override = 0.0f;      // nits, 0 = ask the frontend
	bool hdr_peak_display = false;       // take the display's own maximum as the peak

	// ---- bloom and finishing
	float hdr_bloom_amount = 1.0f;
	bool hdr_bloom_select = false;       // threshold at the curve's knee
	bool hdr_bloom_convolution = false;  // the pyramid instead of the classic blur
	float hdr_bloom_firefly_knee = 1.0f;
	int hdr_chroma_ab = 0;               // 0 off, 1 subtle, 2 strong, 3 heavy, 4 debug
	int hdr_halation = 0;                // 0 off, 1 subtle, 2 strong

	// ---- the frontend, through the host
	bool can_dupe = false;  // it takes duplicate frames: an unchanged picture is reported as one
	// Its log: the level (0 debug, 1 info, 2 warning, 3 error) and the finished
	// text; null drops the display output's messages.
	void (*log)(int level, const char *text) = nullptr;
	// Its environment calls for the HDR display description; false when
	// refused or when there is no frontend.
	bool (*environment)(unsigned cmd, void *data) = nullptr;
	// Sets one of the core's options in the frontend (the supersampling the
	// console changed); null tells nothing.
	void (*setOption)(const char *key, const char *value) = nullptr;
};

// What the frames ended since the host last asked left in the frontend's
// framebuffer.
enum displayPicture_t {
	DISPLAY_NO_PICTURE = 0,  // no frame ended
	DISPLAY_NEW_PICTURE,     // a picture to hand over
	DISPLAY_DUPLICATE,       // the last picture again, unchanged
};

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

	// A frame: commands collect between the two; EndFrame runs them and
	// finishes the picture in the frontend's framebuffer, new or a duplicate,
	// which the host takes with TakePicture.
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
	virtual void SetDisplayOutput(displayOutput_t *display) = 0;
	// The frontend's output size; the frame is drawn at the supersampling
	// factor's multiple of it (glConfig's render and window sizes).
	virtual void SetOutputSize(int width, int height) = 0;
	// Supersampling 1 (off) or 2 (2x2), as the core option says: a change
	// resizes the frame and is pushed to r_multiSamples at the next picture.
	virtual void SetSupersampling(int factor) = 0;
	// At the start of each frontend frame, before the engine's frame: the
	// frontend's framebuffer of this frame, into which its picture is
	// finished, and the framebuffer the engine's 3D view is drawn into bound
	// (the frontend's, the scene target or the supersample target); a picture
	// of an earlier frame that was never taken is dropped.
	virtual void BindDisplayScene(unsigned frontendFramebuffer) = 0;
	// After the engine's frame: what the frames it ended left in the
	// frontend's framebuffer; taking it starts afresh with no picture.
	virtual displayPicture_t TakePicture() = 0;
	// After the frontend re-created its context: the display output forgets
	// every GL name it holds, without deleting any, and makes them again.
	virtual void ForgetDisplayOutput() = 0;
	// After the options changed: the display output's programs are built now,
	// as warm-up, rather than on the draw path (nothing before GL runs).
	virtual void WarmDisplayPrograms() = 0;
	// Builds up to count of the GL programs the start-up left for later, as
	// warm-up (nothing before GL runs).
	virtual void BuildPendingPrograms(int count) = 0;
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
	// Counters for the host's report: static allocations (r_staticAllocCalls),
	// programs linked (r_programCount) and those made on the draw path
	// (r_programMisses).
	virtual unsigned StaticAllocCalls() const = 0;
	virtual unsigned ProgramCount() const = 0;
	virtual unsigned ProgramMisses() const = 0;
};

// Never null: a program that links no renderer has one that draws nothing.
extern kaRenderSystem *renderSystem;
