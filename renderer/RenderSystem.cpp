// The render-system object: start-up without GL and on the frontend's
// context, shutdown, the GL configuration, level-load hooks, gamma, and the
// video modes.
#include "renderer/RenderSystemLocal.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kalib/services/CmdSystem.h"
#include "framework/services/GameEdit.h"
#include "framework/decl/DeclManager.h"
#include "kalib/CmdArgs.h"
#include "kalib/Dict.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderCommands.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/BackEndUtils.h"
#include "renderer/backend/GLSLProgram.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/display/display.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/gl/gl_caps.h"
#include "renderer/gl/glsm.h"
#include "renderer/material/Cinematic.h"
#include "renderer/material/Image.h"
#include "renderer/material/Material.h"
#include "framework/services/ModelManager.h"
#include "framework/services/sound.h"
#include "kalib/services/Sys.h"
#include "renderer/gl/gl_recorder.h"

// Holds the single render-system object, reached as tr inside the renderer and through
// renderSystem from outside, and the glConfig record that both share. Init prepares commands, GUI
// models, images and materials without touching GL; InitOpenGL later runs R_InitOpenGL on the live
// context and loads the images. When a context is recreated, R_ReinitOpenGL rebuilds the GL side
// in place. glConfig.isInitialized tells which of these states holds and gates the calls that need
// GL. SetRenderSize has to store the frame size before InitOpenGL, because that size is what
// R_InitOpenGL asks for.
kaRenderSystemLocal tr;
kaRenderSystem *renderSystem = &tr;
glconfig_t glConfig;

// ------------------------------------------------------------------ modes

const vidmode_t r_vidModes[NUM_VIDEO_MODES] = {
	{"Mode  0: 320x240", 320, 240},
	{"Mode  1: 400x300", 400, 300},
	{"Mode  2: 512x384", 512, 384},
	{"Mode  3: 640x480", 640, 480},
	{"Mode  4: 800x600", 800, 600},
	{"Mode  5: 1024x768", 1024, 768},
	{"Mode  6: 1152x864", 1152, 864},
	{"Mode  7: 1280x1024", 1280, 1024},
	{"Mode  8: 1600x1200", 1600, 1200},
	{"Mode  9: 1280x720", 1280, 720},
	{"Mode 10: 1366x768", 1366, 768},
	{"Mode 11: 1440x900", 1440, 900},
	{"Mode 12: 1400x1050", 1400, 1050},
	{"Mode 13: 1600x900", 1600, 900},
	{"Mode 14: 1680x1050", 1680, 1050},
	{"Mode 15: 1920x1080", 1920, 1080},
	{"Mode 16: 1920x1200", 1920, 1200},
	{"Mode 17: 2048x1152", 2048, 1152},
	{"Mode 18: 2560x1600", 2560, 1600},
	{"Mode 19: 3200x2400", 3200, 2400},
	{"Mode 20: 3840x2160", 3840, 2160},
	{"Mode 21: 4096x2304", 4096, 2304},
	{"Mode 22: 2880x1800", 2880, 1800},
	{"Mode 23: 2560x1440", 2560, 1440},
	{"Mode 24: 1440x1080", 1440, 1080},
	{"Mode 25: 1280x800", 1280, 800},
	{"Mode 26: 2560x1080", 2560, 1080},
	{"Mode 27: 3440x1440", 3440, 1440},
	{"Mode 28: 3840x1600", 3840, 1600},
	{"Mode 29: 5120x2160", 5120, 2160},
	{"Mode 30: 3840x1080", 3840, 1080},
	{"Mode 31: 5120x1440", 5120, 1440},
	{"Mode 32: 7680x2160", 7680, 2160},
};

// The mode numbers ordered by width, then height; built once.
static int sortedModes[NUM_VIDEO_MODES];
static bool sortedModesBuilt;

// Sorts mode numbers and leaves r_vidModes alone, because a mode number is an index into that
// table and r_mode stores it. The callers may run before or after R_InitOpenGL, so each one calls
// this first.
static void BuildSortedModes() {
	if (sortedModesBuilt) {
		return;
	}
	for (int i = 0; i < NUM_VIDEO_MODES; i++) {
		sortedModes[i] = i;
	}
	// Equal widths fall back to height: modes 9 (1280x720) and 7 (1280x1024) compare as 720 - 1024
	// = -304, so 9 comes first. The sizes are small enough that the subtraction cannot overflow.
	qsort(sortedModes, NUM_VIDEO_MODES, sizeof(int), [](const void *a, const void *b) {
		const vidmode_t &ma = r_vidModes[*static_cast<const int *>(a)];
		const vidmode_t &mb = r_vidModes[*static_cast<const int *>(b)];
		return ma.width != mb.width ? ma.width - mb.width : ma.height - mb.height;
	});
	sortedModesBuilt = true;
}

// Accepts -1 (the custom size) to NUM_VIDEO_MODES - 1. On false, width and height are left as they
// were, so the caller must supply its own size, as ModeSize does.
bool R_GetModeInfo(int &width, int &height, int mode) {
	if (mode < -1 || mode >= NUM_VIDEO_MODES) {
		return false;
	}
	if (mode == -1) {
		width = r_customWidth.GetInteger();
		height = r_customHeight.GetInteger();
		return true;
	}
	width = r_vidModes[mode].width;
	height = r_vidModes[mode].height;
	return true;
}

// Modes 0 to 2 are too small to offer.
static const int FIRST_OFFERED_MODE = 3;

// Builds the menu labels, such as "r_custom*;640x480;800x600;1024x768;1152x864;1280x720" and so
// on. Entry n here must belong to entry n of R_GetVidModeValsString, so both walk sortedModes with
// the same filter; change them together. The text lives in a static string that the next call
// overwrites.
const char *R_GetVidModeListString(bool addCustom) {
	static kaStr list;
	BuildSortedModes();
	list = addCustom ? "r_custom*" : "";
	for (int mode : sortedModes) {
		if (mode >= FIRST_OFFERED_MODE) {
			list += va(";%dx%d", r_vidModes[mode].width, r_vidModes[mode].height);
		}
	}
	return list.c_str();
}

// The values for those labels, starting "-1;3;4;5;6;9;25;7": the numbers jump because the order is
// by size, and 1280x720, 1280x800 and 1280x1024 are modes 9, 25 and 7.
const char *R_GetVidModeValsString(bool addCustom) {
	static kaStr list;
	BuildSortedModes();
	list = addCustom ? "-1" : "";
	for (int mode : sortedModes) {
		if (mode >= FIRST_OFFERED_MODE) {
			list += va(";%d", mode);
		}
	}
	return list.c_str();
}

// ------------------------------------------------------------------ gamma

void R_BuildGammaRamp(unsigned short ramp[256]) {
	// Each entry is scaled by brightness first and bent by gamma second, so the clamp to 255 cuts
	// off highlights before the curve is applied. With brightness 2, entries from 128 up all end
	// at full white.
	const float gamma = r_gamma.GetFloat();
	const float brightness = r_brightness.GetFloat();
	for (int i = 0; i < 256; i++) {
		int j = int(brightness * float(i));
		if (j > 255) {
			j = 255;
		}
		if (gamma == 1.0f) {
			// Widens 8 bits to the full 16-bit range without pow: 255 * 257 = 65535 and 128 * 257
			// = 32896.
			ramp[i] = static_cast<unsigned short>(j * 257);
			continue;
		}
		// The exponent is 1/gamma, so a gamma above 1 brightens the middle and keeps both ends.
		// For j = 128 and gamma 2, the square root of 128/255 is about 0.7085, giving 46431 where
		// the linear ramp has 32896. Adding 0.5 rounds to nearest.
		int value = int(0.5 + 65535.0 * pow(double(j) / 255.0, 1.0 / double(gamma)));
		if (value < 0) {
			value = 0;
		} else if (value > 65535) {
			value = 65535;
		}
		ramp[i] = static_cast<unsigned short>(value);
	}
}

// Pushes the current r_gamma and r_brightness to the display, with one ramp for all three
// channels.
void R_SetColorMappings() {
	if (r_gammaInShader.GetBool()) {
		return;  // the back end applies gamma and brightness in its shaders
	}
	unsigned short ramp[256];
	R_BuildGammaRamp(ramp);
	sys->GLimp_SetGamma(ramp, ramp, ramp);
}

// ------------------------------------------------------------------ GL

void GL_CheckErrors() {
	if (r_ignoreGLErrors.GetBool()) {
		return;
	}
	// GL can hold several error flags and hands out one per call, so the loop drains them. The
	// limit of ten stops it from spinning on a context that reports an error on every call.
	for (int i = 0; i < 10; i++) {
		const GLenum err = glrGetError();
		if (err == GL_NO_ERROR) {
			return;
		}
		// Declared outside the switch because name may still point into it at the Printf. Sixteen
		// bytes hold the longest 32-bit number, ten digits, and its terminator.
		char number[16];
		const char *name = number;
		switch (err) {
		case GL_INVALID_ENUM: name = "GL_INVALID_ENUM"; break;
		case GL_INVALID_VALUE: name = "GL_INVALID_VALUE"; break;
		case GL_INVALID_OPERATION: name = "GL_INVALID_OPERATION"; break;
		case 0x0503: name = "GL_STACK_OVERFLOW"; break;
		case 0x0504: name = "GL_STACK_UNDERFLOW"; break;
		case GL_OUT_OF_MEMORY: name = "GL_OUT_OF_MEMORY"; break;
		default: snprintf(number, sizeof(number), "%u", unsigned(err)); break;
		}
		common->Printf("GL_CheckErrors: %s\n", name);
	}
}

bool R_CheckExtension(const char *name) {
	if (!gl_caps_has_extension(name)) {
		common->Printf("X..%s not found\n", name);
		return false;
	}
	common->Printf("...using %s\n", name);
	return true;
}

// Adapts the platform's lookup to the function type that gl_caps_init expects.
static gl_caps_proc_t ExtensionLoader(const char *name) {
	return reinterpret_cast<gl_caps_proc_t>(sys->GLimp_ExtensionPointer(name));
}

static const GLenum MAX_TEXTURE_MAX_ANISOTROPY = 0x84FF;
static const int ES30_RENDERER = 2;
static const int ES31_RENDERER = 3;

// Fills glConfig's capabilities from the current context. ReadGLStrings must have run before,
// since the version is parsed from version_string; both callers keep that order.
void R_CheckPortableExtensions() {
	// atof must not be given null, so a missing version string becomes "" and the version 0.
	glConfig.glVersion = float(atof(glConfig.version_string ? glConfig.version_string : ""));
	// Comes before the gl_caps_ queries below, including those inside R_CheckExtension.
	gl_caps_init(ExtensionLoader);

	glConfig.rendererLevel = sys->GLimp_RequestedRenderer();
	// A request for level 3 drops to 2 when gl_caps_es31_missing names something the context
	// lacks; null means that nothing is missing and the request stands. Other levels pass through
	// unchanged.
	if (glConfig.rendererLevel == ES31_RENDERER) {
		if (const char *missing = gl_caps_es31_missing()) {
			common->Warning("The ES 3.1 renderer needs %s; using the ES 3 renderer", missing);
			glConfig.rendererLevel = ES30_RENDERER;
		}
	}

	// These values are fixed and not asked of the context, so they describe what the renderer
	// assumes, whatever the driver offers.
	glConfig.colorBits = 24;
	glConfig.depthBits = 24;
	glConfig.stencilBits = 8;
	glConfig.multitextureAvailable = true;
	glConfig.textureCompressionAvailable = false;
	glConfig.bptcTextureCompressionAvailable = false;
	glConfig.textureLODBiasAvailable = false;
	glConfig.cubeMapAvailable = true;
	glConfig.texture3DAvailable = false;
	glConfig.sharedTexturePaletteAvailable = false;
	glConfig.vertexBufferObjectAvailable = true;
	glConfig.twoSidedStencilAvailable = false;
	glConfig.atiTwoSidedStencilAvailable = false;
	glConfig.textureNonPowerOfTwoAvailable = false;
	glConfig.depthBoundsTestAvailable = false;
	glConfig.allowARB2Path = false;
	glConfig.fragmentProgramAvailable = false;

	GLint units = 0, size = 0;
	glrGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
	glrGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
	glConfig.maxTextureImageUnits = units;
	// size stays 0 if the query writes nothing; 256 then serves as the floor.
	glConfig.maxTextureSize = size < 1 ? 256 : size;
	// Units and coordinates are capped at 8 while maxTextureImageUnits keeps the full count: a
	// context with 16 units gives 8, 8 and 16.
	glConfig.maxTextureUnits = glConfig.maxTextureCoords = units < 8 ? units : 8;

	if (R_CheckExtension("GL_OES_compressed_ETC1_RGB8_texture")) {
		common->Printf("   ETC1 texture compression supported\n");
	}

	// Wrapping keeps stencil counts independent of the order of increments and decrements. From 0,
	// a decrement gives 255 and the next increment returns to 0; a clamping pair would end at 1.
	tr.stencilIncrOp = GL_INCR_WRAP;
	tr.stencilDecrOp = GL_DECR_WRAP;

	glConfig.anisotropicFilterAvailable = R_CheckExtension("GL_EXT_texture_filter_anisotropic");
	// Set before the query because the query is made only with the extension; 1 means no
	// anisotropic filtering.
	glConfig.maxTextureAnisotropy = 1.0f;
	if (glConfig.anisotropicFilterAvailable) {
		glrGetFloatv(MAX_TEXTURE_MAX_ANISOTROPY, &glConfig.maxTextureAnisotropy);
		common->Printf("   maxTextureAnisotropy: %f\n", double(glConfig.maxTextureAnisotropy));
	}
}

// The GL strings and the largest texture, read whenever a context comes up.
static void ReadGLStrings() {
	// glGetString returns pointers to storage that GL owns, so glConfig must not free them and
	// they have to be read again for a new context. Any of them can be null when the call fails.
	glConfig.renderer_string = reinterpret_cast<const char *>(glrGetString(GL_RENDERER));
	glConfig.vendor_string = reinterpret_cast<const char *>(glrGetString(GL_VENDOR));
	glConfig.version_string = reinterpret_cast<const char *>(glrGetString(GL_VERSION));
	glConfig.extensions_string = reinterpret_cast<const char *>(glrGetString(GL_EXTENSIONS));
	GLint size = 0;
	glrGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
	glConfig.maxTextureSize = size < 1 ? 256 : size;
}

// Keeps a null GL string from reaching a %s in Printf.
static const char *Text(const char *s) {
	return s ? s : "";
}

// The size GLimp_Init is asked for under r_mode.
static void ModeSize(glimpParms_t &parms) {
	// An r_mode outside the table, such as 99, falls back to the size stored by SetRenderSize.
	if (!R_GetModeInfo(parms.width, parms.height, r_mode.GetInteger())) {
		parms.width = glConfig.vidWidth;
		parms.height = glConfig.vidHeight;
	}
}

void R_InitOpenGL() {
	// Raises the warm-up counter for the whole start-up, so programs compiled in here count as
	// warm-up. It is a counter and not a flag, so brackets can nest; the decrement at the end must
	// stay paired with it.
	r_programWarm++;
	common->Printf("----- Initializing OpenGL -----\n");
	if (glConfig.isInitialized) {
		common->FatalError("R_InitOpenGL called while active");
	}

	tr.tileOffset[0] = tr.tileOffset[1] = 0;
	BuildSortedModes();

	// Routes the frontend's size through the custom mode: with r_mode at -1, R_GetModeInfo returns
	// r_customWidth and r_customHeight. A render size of 1280x720 is thus asked for as 1280x720,
	// and earlier values of the three variables are overwritten.
	r_customWidth.InternalSetInteger(glConfig.vidWidth);
	r_customHeight.InternalSetInteger(glConfig.vidHeight);
	r_mode.InternalSetInteger(-1);
	glimpParms_t parms = {};
	ModeSize(parms);
	if (!sys->GLimp_Init(parms)) {
		// The second attempt runs with r_mode 3, for which ModeSize takes 640x480 from the table.
		// If that fails too, start-up ends with a fatal error.
		r_customWidth.InternalSetInteger(1920);
		r_customHeight.InternalSetInteger(1080);
		r_mode.InternalSetInteger(3);
		ModeSize(parms);
		if (!sys->GLimp_Init(parms)) {
			common->FatalError("Unable to initialize OpenGL");
		}
	}

	sys->InitInput();
	soundSystem->InitHW();

	ReadGLStrings();
	glConfig.isInitialized = true;
	common->Printf("OpenGL vendor: %s\n", Text(glConfig.vendor_string));
	common->Printf("OpenGL renderer: %s\n", Text(glConfig.renderer_string));
	common->Printf("OpenGL version: %s\n", Text(glConfig.version_string));

	R_CheckPortableExtensions();
	RB_LowResForget();

	cmdSystem->AddCommand("reloadGLSLprograms", R_ReloadGLSLPrograms_f, CMD_FL_RENDERER, "reloads GLSL programs");
	// compiling is the longest part of this step: the boot's next frames build
	// the programs one a frame (BuildPendingPrograms)
	R_LoadGLSLProgramsLater();

	vertexCache.Init();
	// SetBackEndRenderer returns early unless r_renderer is marked modified, so the mark is set to
	// force the path selection on this context.
	r_renderer.SetModified();
	tr.SetBackEndRenderer();
	R_InitFrameData();

	// The current value is acted on just below, so a change made before this point must not be
	// seen as new later.
	r_gammaInShader.ClearModified();
	if (r_gammaInShader.GetBool()) {
		common->Printf("Will apply r_gamma and r_brightness in shaders (r_gammaInShader 1)\n");
	} else {
		common->Printf("Will apply r_gamma and r_brightness in hardware (possibly on all screens; r_gammaInShader 0)\n");
		unsigned short ramp[256];
		R_BuildGammaRamp(ramp);
		sys->GLimp_SetGamma(ramp, ramp, ramp);
	}

	RB_LowResPrograms();
	R_DisplayWarmPrograms();
	r_programWarm--;
}

// Works on a context that already exists, so unlike R_InitOpenGL it makes no GLimp_Init call and
// leaves the mode variables alone. isInitialized is false until the new strings are read. Programs
// are loaded here at once and not deferred to later frames.
void R_ReinitOpenGL() {
	glConfig.isInitialized = false;
	sys->ShutdownInput();
	sys->InitInput();
	soundSystem->ShutdownHW();
	soundSystem->InitHW();

	ReadGLStrings();
	glConfig.isInitialized = true;

	R_CheckPortableExtensions();
	RB_LowResForget();
	R_LoadGLSLPrograms();

	// The cached buffers belong to the lost context, so the vertex cache is emptied, shut down and
	// started afresh. The models then drop their vertex caches too, or they would go on referring
	// to entries from before the restart.
	vertexCache.PurgeAll();
	vertexCache.Shutdown();
	vertexCache.Init();
	renderModelManager->FreeModelVertexCaches();

	r_renderer.SetModified();
	tr.SetBackEndRenderer();
	r_gammaInShader.ClearModified();

	// Images come last, once the new context's texture limits and extensions are known.
	globalImages->PurgeAllImages();
	globalImages->ReloadAllImages();
}

// ------------------------------------------------------------------ the object

void kaRenderSystemLocal::Clear() {
	// Run by the constructor and by Shutdown. It overwrites the GUI model pointers without
	// deleting the objects, so Shutdown has to delete them first.
	screenshotActive = false;
	frameNumber = 0;
	viewSerial = 0;
	staticAllocCount = 0;
	frameTimeSeconds = 0.0f;
	memset(tileOffset, 0, sizeof(tileOffset));
	memset(tiledImageSize, 0, sizeof(tiledImageSize));
	backEndPath = 1;
	// While this is false, the next SetBackEndRenderer that finds r_renderer modified also purges
	// the vertex cache.
	vertexProgramsReady = false;
	maxLightScale = 1.0f;
	memset(ambientDirection, 0, sizeof(ambientDirection));
	sortBias = 0.0f;
	renderWorlds.Clear();
	renderWorlds.SetGranularity(16);
	mainWorld = nullptr;
	memset(&mainRenderView, 0, sizeof(mainRenderView));
	overrideMaterial = nullptr;
	primaryView = nullptr;
	fallbackMaterial = nullptr;
	testImage = nullptr;
	testVideo = nullptr;
	testVideoStart = 0.0f;
	currentView = nullptr;
	memset(&pc, 0, sizeof(pc));
	memset(lockedViews, 0, sizeof(lockedViews));
	memset(&worldSpace, 0, sizeof(worldSpace));
	stencilIncrOp = stencilDecrOp = 0;
	memset(cropStack, 0, sizeof(cropStack));
	currentRenderCrop = 0;
	guiDepth = 0;
	frameGuiModel = nullptr;
	demoPlaybackGuiModel = nullptr;
	memset(savedWindowSize, 0, sizeof(savedWindowSize));
	allowNoSpecular = false;
}

void kaRenderSystemLocal::RegisterDeclClasses() {
	declAllocators.material = kaDeclAllocator<kaMaterial>;
}

void kaRenderSystemLocal::Init() {
	viewSerial = 1;
	ambientDirection[0] = 0.5f;
	ambientDirection[1] = 0.115f;
	ambientDirection[2] = 0.8925f;
	ambientDirection[3] = 1.0f;
	memset(&backEnd, 0, sizeof(backEnd));

	R_InitCommands();

	// Both GUI models are owned by this object and deleted in Shutdown.
	frameGuiModel = new kaGuiModel;
	frameGuiModel->Clear();
	demoPlaybackGuiModel = new kaGuiModel;
	demoPlaybackGuiModel->Clear();

	R_InitTriSurfData();
	globalImages->Init();
	kaCinematic::InitCinematic();

	// A missing "_default" is fatal, so once Init has returned, fallbackMaterial is not null.
	fallbackMaterial = declManager->FindMaterial("_default", false);
	if (!fallbackMaterial) {
		common->FatalError("_default material not found");
	}
	// The results are dropped; the calls are made for the lookup itself, during start-up.
	declManager->FindMaterial("lights/defaultPointLight");
	declManager->FindMaterial("lights/defaultProjectedLight");

	renderModelManager->Init();

	savedWindowSize[0] = savedWindowSize[1] = 0;
	// Together with the zeros left by Clear, these give the world space unit axes and no
	// translation.
	worldSpace.modelMatrix[0] = 1.0f;
	worldSpace.modelMatrix[5] = 1.0f;
	worldSpace.modelMatrix[10] = 1.0f;
}

void kaRenderSystemLocal::Shutdown() {
	common->Printf("kaRenderSystem::Shutdown()\n");
	common->SetRefreshOnPrint(false);
	R_DoneFreeType();
	// Init runs without GL, so Shutdown can be reached with no context; the image purge is made
	// only when there is one.
	if (glConfig.isInitialized) {
		globalImages->PurgeAllImages();
	}
	renderModelManager->Shutdown();
	kaCinematic::ShutdownCinematic();
	globalImages->Shutdown();
	// ShutdownOpenGL calls this again at the end of Shutdown, so it has to tolerate a second call.
	R_ShutdownFrameData();
	vertexCache.Shutdown();
	R_ShutdownTriSurfData();
	// Must precede Clear, which nulls both pointers. Deleting null is harmless, so this also holds
	// if Init did not run.
	delete frameGuiModel;
	delete demoPlaybackGuiModel;
	Clear();
	ShutdownOpenGL();
}

// Returning early makes a repeated call harmless, where R_InitOpenGL itself would stop with a
// fatal error.
void kaRenderSystemLocal::InitOpenGL() {
	if (glConfig.isInitialized) {
		return;
	}
	R_InitOpenGL();
	// Images registered before GL was up get loaded now that there is a context to hold them.
	globalImages->ReloadAllImages();
	const GLenum err = glrGetError();
	if (err != GL_NO_ERROR) {
		common->Printf("glGetError() = 0x%x\n", unsigned(err));
	}
}

// Clears the flag last, after which InitOpenGL may bring GL up again. It reads no field of the
// object, so Shutdown can call it after Clear.
void kaRenderSystemLocal::ShutdownOpenGL() {
	R_ShutdownFrameData();
	sys->ShutdownInput();
	sys->GLimp_Shutdown();
	glConfig.isInitialized = false;
}

bool kaRenderSystemLocal::IsOpenGLRunning() const {
	return glConfig.isInitialized;
}

int kaRenderSystemLocal::GetScreenWidth() const {
	return glConfig.vidWidth;
}

int kaRenderSystemLocal::GetScreenHeight() const {
	return glConfig.vidHeight;
}

void kaRenderSystemLocal::GetGLSettings(int &width, int &height) {
	width = glConfig.vidWidth;
	height = glConfig.vidHeight;
}

// The caller hands the world back through FreeRenderWorld, which takes it out of renderWorlds and
// deletes it; a plain delete would leave a dangling entry in the list.
kaRenderWorld *kaRenderSystemLocal::AllocRenderWorld() {
	kaRenderWorldLocal *world = new kaRenderWorldLocal;
	renderWorlds.Append(world);
	return world;
}

void kaRenderSystemLocal::FreeRenderWorld(kaRenderWorld *world) {
	kaRenderWorldLocal *local = static_cast<kaRenderWorldLocal *>(world);
	// SetBackEndRenderer follows mainWorld when it is set, so the pointer is cleared before the
	// world goes away.
	if (mainWorld == local) {
		mainWorld = nullptr;
	}
	renderWorlds.Remove(local);
	delete local;
}

void kaRenderSystemLocal::SetBackEndRenderer() {
	if (!r_renderer.IsModified()) {
		return;
	}
	common->Printf("using GLSL renderSystem\n");
	backEndPath = 2;
	maxLightScale = 999.0f;
	// Only the first switch to the GLSL path since Clear drops the vertex cache and the main
	// world's interactions, which were built before that path was chosen. Later calls, as after a
	// context rebuild, skip this.
	const bool wasReady = vertexProgramsReady;
	vertexProgramsReady = true;
	if (!wasReady) {
		vertexCache.PurgeAll();
		if (mainWorld) {
			mainWorld->FreeInteractions();
		}
	}
	r_renderer.ClearModified();
}

// ------------------------------------------------------------------ level loads

void kaRenderSystemLocal::BeginLevelLoad() {
	renderModelManager->BeginLevelLoad();
	globalImages->BeginLevelLoad();
}

// Does the whole end of a load in one blocking call. A host that wants to keep drawing can call
// Start, repeat Step until it returns false, and then call Finish.
void kaRenderSystemLocal::EndLevelLoad() {
	EndLevelLoadStart();
	// The budget is the largest int, so the step is in effect unlimited; the loop still repeats
	// for as long as work is reported.
	while (EndLevelLoadStep(0x7FFFFFFF)) {
	}
	EndLevelLoadFinish();
}

void kaRenderSystemLocal::EndLevelLoadStart() {
	renderModelManager->EndLevelLoad();
	globalImages->EndLevelLoadStart();
}

bool kaRenderSystemLocal::EndLevelLoadStep(int budget) {
	return globalImages->EndLevelLoadStep(budget);
}

void kaRenderSystemLocal::EndLevelLoadFinish() {
	if (r_forceLoadImages.GetBool()) {
		RB_ShowImages();
	}
	// The setting belongs to one map, so it is worked out anew after each load. With no "world"
	// entity, args is null and the result is false; a missing key reads as "0", which is false as
	// well.
	allowNoSpecular = false;
	kaEntity *world = gameEdit->FindEntity("world");
	const kaDict *args = world ? gameEdit->EntityGetSpawnArgs(world) : nullptr;
	allowNoSpecular = args && args->GetInt("allow_nospecular", "0") != 0;
	if (allowNoSpecular) {
		common->Printf("This map allows lights to use the 'nospecular' parm on lights\n");
	}
}

void kaRenderSystemLocal::PrintMemInfo(MemInfo_t *mi) {
	globalImages->PrintMemInfo(mi);
	renderModelManager->PrintMemInfo(mi);
}

bool kaRenderSystemLocal::UploadImage(const char *imageName, const unsigned char *data, int width, int height) {
	kaImage *image = globalImages->GetImage(imageName);
	if (!image) {
		return false;
	}
	// The upload goes into the image registered under that name; filter and repeat are set again
	// after it.
	image->UploadScratch(data, width, height);
	image->SetImageFilterAndRepeat();
	return true;
}

// ------------------------------------------------------------ the host's side

void kaRenderSystemLocal::SetDisplayOutput(displayOutput_t *output) {
	// Null selects defaultDisplay, reset to its initial values, so display points at a record
	// either way. Any other record is kept by pointer and not copied, so it must outlive its use
	// here.
	if (!output) {
		defaultDisplay = displayOutput_t();
		output = &defaultDisplay;
	}
	display = output;
	// a new content starts with no picture to hand over
	hdr_frame.picture = DISPLAY_NO_PICTURE;
}

void kaRenderSystemLocal::SetOutputSize(int width, int height) {
	R_DisplaySetOutputSize(width, height);
}

void kaRenderSystemLocal::SetSupersampling(int factor) {
	R_DisplaySetSupersampling(factor);
}

void kaRenderSystemLocal::BindDisplayScene(unsigned frontendFramebuffer) {
	R_DisplayBindScene(frontendFramebuffer);
}

displayPicture_t kaRenderSystemLocal::TakePicture() {
	return R_DisplayTakePicture();
}

void kaRenderSystemLocal::ForgetDisplayOutput() {
	hdr_pipeline_forget();
}

void kaRenderSystemLocal::BuildPendingPrograms(int count) {
	// Without GL there is nothing to compile with, so the pending programs simply wait for a later
	// call.
	if (glConfig.isInitialized) {
		R_BuildPendingGLSLPrograms(count);
	}
}

void kaRenderSystemLocal::WarmDisplayPrograms() {
	if (!glConfig.isInitialized) {
		return;
	}
	// Same bracket as in R_InitOpenGL: programs built between the two lines count as warm-up.
	r_programWarm++;
	R_DisplayWarmPrograms();
	r_programWarm--;
}

// What views, viewports and scissors use, and (as floats) what the GUI
// scales the mouse by.
void kaRenderSystemLocal::SetRenderSize(int width, int height) {
	glConfig.vidWidth = width;
	glConfig.vidHeight = height;
	glConfig.winWidth = float(width);
	glConfig.winHeight = float(height);
}

bool kaRenderSystemLocal::GlsmCtl(glsmCtl_t op, void *data) {
	return glsm_ctl(op, data);
}

// A context that comes back before the engine's start-up brought GL up has
// nothing to rebuild: the GL step of the start-up does it all later.
void kaRenderSystemLocal::ReinitOpenGL() {
	if (glConfig.isInitialized) {
		R_ReinitOpenGL();
	}
}

// Cached per-view pointers of the definitions refer to the old context's frame.
void kaRenderSystemLocal::ResetPrimaryView() {
	currentView = nullptr;
	viewSerial++;
}

void kaRenderSystemLocal::RegenerateWorld() {
	// Reuses the console command's handler with an empty argument list.
	R_RegenerateWorld_f(kaCmdArgs());
}

void kaRenderSystemLocal::FreeModelVertexCaches() {
	renderModelManager->FreeModelVertexCaches();
}

void kaRenderSystemLocal::FreeDerivedData() {
	R_FreeDerivedData();
}

void kaRenderSystemLocal::SetTicFraction(float fraction) {
	tr_ticFraction = fraction;
}

unsigned kaRenderSystemLocal::StaticAllocCalls() const {
	// The atomic load gives a whole, current value even if another thread is counting an
	// allocation at that moment.
	return __atomic_load_n(&r_staticAllocCalls, __ATOMIC_SEQ_CST);
}

unsigned kaRenderSystemLocal::ProgramCount() const {
	return unsigned(r_programCount);
}

unsigned kaRenderSystemLocal::ProgramMisses() const {
	return unsigned(r_programMisses);
}
