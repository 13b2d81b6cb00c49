// The renderer's console commands: registration and the tools for developers
// and artists (view size, test images and videos, reports, the fill-rate
// benchmark, the renderer restart, the mode list and the GL information).
#include "renderer/RenderCommands.h"

#include <GLES2/gl2.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "framework/decl/DeclManager.h"
#include "framework/session/Session.h"
#include "kalib/CmdArgs.h"
#include "kalib/containers/List.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/material/Cinematic.h"
#include "renderer/material/Image.h"
#include "renderer/material/ImageProgram.h"
#include "renderer/material/Material.h"
#include "renderer/material/MegaTexture.h"
#include "framework/services/Game.h"
#include "framework/services/ModelManager.h"
#include "framework/services/sound.h"
#include "kalib/services/Sys.h"
#include "framework/services/UserInterface.h"
#include "renderer/gl/gl_recorder.h"

// ------------------------------------------------------------------ view size

void R_SizeUp_f(const kaCmdArgs &) {
	// Values up to 90 grow by ten and everything from 91 on becomes exactly 100: 85 gives 95, 95
	// gives 100. A value set above 100 by hand is brought back to 100 as well.
	const int fraction = r_screenFraction.GetInteger();
	r_screenFraction.SetInteger(fraction < 91 ? fraction + 10 : 100);
}

void R_SizeDown_f(const kaCmdArgs &) {
	// The lowest result is 10: 25 gives 15, while 19 gives 10 and not 9. There is no upper bound
	// here, so 150 only falls to 140.
	const int fraction = r_screenFraction.GetInteger();
	r_screenFraction.SetInteger(fraction >= 20 ? fraction - 10 : 10);
}

// ------------------------------------------------------------------ GUIs

static void RefreshScreen() {
	// Used by commands that run to their end before the normal frame loop continues; a screen
	// update in between lets the lines printed so far appear.
	if (session) {
		session->UpdateScreen(true);
	}
}

void R_TouchGui_f(const kaCmdArgs &args) {
	const char *name = args.Argv(1);
	if (!name[0]) {
		common->Printf("USAGE: touchGui <guiName>\n");
		return;
	}
	common->Printf("touchGui %s\n", name);
	// The update comes before the load so that the name is already on screen while Touch is
	// working.
	RefreshScreen();
	if (uiManager) {
		uiManager->Touch(name);
	}
}

// ------------------------------------------------------------------ test image and video

static void ClearTestImage() {
	// Only the video is owned and deleted here; the image belongs to the image manager and is
	// merely forgotten. The pointers have to be cleared along with the delete, because both test
	// commands call this first and may return without setting new ones.
	delete tr.testVideo;
	tr.testVideo = nullptr;
	tr.testImage = nullptr;
}

static kaImage *TestImageFromFile(const char *name) {
	return globalImages->ImageFromFile(name, TF_DEFAULT, false, TR_REPEAT, TD_DEFAULT);
}

void R_TestImage_f(const kaCmdArgs &args) {
	// Clearing comes before the argument check, so the command without an argument takes the
	// current test picture off the screen.
	ClearTestImage();
	if (args.Argc() != 2 || !globalImages) {
		return;
	}
	const char *name = args.Argv(1);
	// A number is an index into the manager's image list and anything else a name. An index out of
	// range leaves no test image, and a file whose name is only a number cannot be reached this
	// way.
	if (kaStr::IsNumeric(name)) {
		const int index = atoi(name);
		if (index >= 0 && index < globalImages->NumImages()) {
			tr.testImage = globalImages->ImageByIndex(index);
		}
		return;
	}
	tr.testImage = TestImageFromFile(name);
}

void R_TestVideo_f(const kaCmdArgs &args) {
	ClearTestImage();
	if (args.Argc() < 2 || !globalImages) {
		return;
	}
	// A video test sets both fields: the image is the shared scratch image and the cinematic
	// supplies the frames.
	tr.testImage = TestImageFromFile("_scratch");
	tr.testVideo = kaCinematic::Alloc();
	tr.testVideo->InitFromFile(args.Argv(1), true);
	// Asking for the first frame at once shows whether the file can be played. Without an image
	// the whole test is undone, which also deletes the cinematic just allocated.
	const videoFrame_t frame = tr.testVideo->ImageForTime(0);
	if (!frame.image) {
		ClearTestImage();
		return;
	}
	common->Printf("%i x %i images\n", frame.imageWidth, frame.imageHeight);
	common->Printf("%5.1f seconds of video\n", double(tr.testVideo->AnimationLength()) * 0.001);
	// Both clocks are in milliseconds, the start is kept in seconds. It is taken from the time of
	// the main view, so playback has to be measured against that same clock.
	tr.testVideoStart = float(double(tr.mainRenderView.time) * 0.001);

	// The sound is the second argument if there is one, else the name of the video. In both cases
	// the extension is replaced, so "intro.roq" looks for "intro.wav".
	kaStr sound = args.Argc() > 2 ? args.Argv(2) : args.Argv(1);
	sound.StripFileExtension();
	sound.SetFileExtension(".wav");
	if (kaSoundWorld *world = session ? session->SoundWorld() : nullptr) {
		world->PlayShaderDirectly(sound.c_str(), -1);
	}
}

// ------------------------------------------------------------------ reports

void R_ReportSurfaceAreas_f(const kaCmdArgs &) {
	if (!declManager) {
		return;
	}
	const int count = declManager->GetNumDecls(DECL_MATERIAL);
	kaList<const kaMaterial *> list;
	// Reserves room for the largest possible result. Null declarations are passed over below, so
	// the list can end up shorter than count, and later loops have to use list.Num().
	list.Resize(count > 0 ? count : 1);
	for (int i = 0; i < count; i++) {
		if (const kaDecl *decl = declManager->DeclByIndex(DECL_MATERIAL, i, false)) {
			list.Append(static_cast<const kaMaterial *>(decl));
		}
	}
	// Orders by ascending area, with materials never referenced counted as zero. Areas are
	// compared as whole numbers, so 10.2 and 10.9 are a tie, which the name then decides.
	list.Sort([](const kaMaterial *const *a, const kaMaterial *const *b) {
		const int ka = (*a)->EverReferenced() ? int((*a)->surfaceArea) : 0;
		const int kb = (*b)->EverReferenced() ? int((*b)->surfaceArea) : 0;
		if (ka != kb) {
			return ka < kb ? -1 : 1;
		}
		return kaStr::Icmp((*a)->GetName(), (*b)->GetName());
	});
	int i = 0;
	// The ascending order puts materials without an area at the front, where this loop steps over
	// them.
	while (i < list.Num() && !(list[i]->surfaceArea > 0.0f)) {
		i++;
	}
	for (; i < list.Num(); i++) {
		// The area is printed in units of 4096 with the fraction cut off: 10000 appears as 2.
		common->Printf("%7i %s\n", int(list[i]->surfaceArea / 4096.0f), list[i]->GetName());
	}
}

// Images read from files: generated images and cube maps are not compared.
static bool IsPlainFileImage(const kaImage *image) {
	return !image->generator && image->cubeLayout == CF_2D;
}

// Owns one pixel buffer and frees it on every way out, including the early returns and the
// continue in the functions below. Copying it would free the same buffer twice, so pass it by
// reference.
struct loadedPixels_t {
	unsigned char *pixels = nullptr;
	int width = 0, height = 0;
	~loadedPixels_t() { R_StaticFree(pixels); }
};

// Reads the pixels again through the image program, since the comparison needs the source data.
// Success also requires a buffer, which lets the callers use out.pixels without a further check.
static bool LoadPixels(const kaImage *image, loadedPixels_t &out) {
	return R_LoadImageProgram(image->name.c_str(), &out.pixels, &out.width, &out.height, nullptr) && out.pixels;
}

// Runs the cheap tests first, so that the other image is loaded only when checksum and uploaded
// size agree. An equal checksum is just a hint, and the bytes decide. Images whose names differ at
// most in case are not reported as duplicates of each other.
static bool SameContents(const kaImage *image, const loadedPixels_t &pixels, const kaImage *other) {
	if (!IsPlainFileImage(other) || other->pixelChecksum != image->pixelChecksum ||
		other->uploadedWidth != image->uploadedWidth || other->uploadedHeight != image->uploadedHeight ||
		!kaStr::Icmp(other->name.c_str(), image->name.c_str())) {
		return false;
	}
	loadedPixels_t check;
	if (!LoadPixels(other, check) || check.width != pixels.width || check.height != pixels.height) {
		return false;
	}
	// Four bytes for each pixel. The conversion to size_t comes before the multiplication because
	// int would overflow on large images: 32768 x 32768 x 4 is already 2^32.
	return !memcmp(check.pixels, pixels.pixels, size_t(pixels.width) * size_t(pixels.height) * 4);
}

void R_ReportImageDuplication_f(const kaCmdArgs &) {
	common->Printf("Images with duplicated contents:\n");
	const int count = globalImages ? globalImages->NumImages() : 0;
	int collisions = 0;
	for (int i = 0; i < count; i++) {
		const kaImage *image = globalImages->ImageByIndex(i);
		loadedPixels_t pixels;
		if (!IsPlainFileImage(image) || !LoadPixels(image, pixels)) {
			continue;
		}
		// Looks only at earlier images, so each pair is compared at most once, and stops at the
		// first match. Three images with equal contents therefore count as two collisions, not
		// three.
		for (int j = 0; j < i; j++) {
			const kaImage *other = globalImages->ImageByIndex(j);
			if (SameContents(image, pixels, other)) {
				common->Printf("%s == %s\n", image->name.c_str(), other->name.c_str());
				RefreshScreen();
				collisions++;
				break;
			}
		}
	}
	common->Printf("%i / %i collisions\n", collisions, count);
}

// ------------------------------------------------------------------ benchmark

static int64_t WallMilliseconds() {
	// the engine's clock stands still within a frontend frame
	using namespace std::chrono;
	// The steady clock never runs backwards, but its starting point is arbitrary, so only
	// differences between two readings mean anything.
	return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Frames per second of whole frames of the view, over a little more than a second.
static float FramesPerSecond(const renderView_s &view) {
	renderView_s ref = view;
	const int64_t start = WallMilliseconds();
	int64_t elapsed = 0;
	int frames = 0;
	// The loop ends only once elapsed is above 1000, so at least one frame is drawn and the
	// division below cannot be by zero. For example, 121 frames in 1008 ms give about 120 frames
	// per second.
	while (elapsed <= 1000) {
		tr.BeginFrame(glConfig.vidWidth, glConfig.vidHeight);
		if (tr.mainWorld) {
			tr.mainWorld->RenderScene(&ref);
		}
		tr.EndFrame(nullptr, nullptr);
		frames++;
		elapsed = WallMilliseconds() - start;
	}
	return float(frames) * 1000.0f / float(elapsed);
}

// Measures the same view at ten screen sizes, then with single triangles, then without a GL
// context. If the time falls along with the size, filling pixels is the limit; if it hardly moves,
// the cost lies elsewhere. The command blocks for more than a second for each of its twelve
// measurements.
void R_Benchmark_f(const kaCmdArgs &) {
	if (!tr.primaryView) {
		common->Printf("No primaryView for benchmarking\n");
		return;
	}
	// Taken by value, so the view being measured does not depend on tr.primaryView while new
	// frames are drawn.
	const renderView_s view = tr.primaryView->renderView;
	for (int fraction = 100; fraction >= 10; fraction -= 10) {
		r_screenFraction.SetInteger(fraction);
		const float fps = FramesPerSecond(view);
		const float share = float(fraction) / 100.0f;
		// The share applies to both axes and is squared: 1280 x 720 at 50 percent gives 0.25 *
		// 921.6, printed as 230.
		const int kpix = int(share * share * float(glConfig.vidWidth) * float(glConfig.vidHeight) / 1000.0f);
		common->Printf("kpix: %4i  msec:%5.1f fps:%5.1f\n", kpix, double(1000.0f / fps), double(fps));
	}
	// The loop leaves the screen at 10 percent, so this measurement has little filling to do as
	// well. The full size returns only for the run without a context.
	r_singleTriangle.SetBool(true);
	float fps = FramesPerSecond(view);
	common->Printf("single tri  msec:%5.1f fps:%5.1f\n", double(1000.0f / fps), double(fps));
	r_singleTriangle.SetBool(false);
	r_screenFraction.SetInteger(100);
	r_skipRenderContext.SetBool(true);
	fps = FramesPerSecond(view);
	common->Printf("no context  msec:%5.1f fps:%5.1f\n", double(1000.0f / fps), double(fps));
	r_skipRenderContext.SetBool(false);
}

// ------------------------------------------------------------------ information

static const char *GLText(const char *s) {
	// A null pointer must not reach the %s of Printf, so a missing string is printed as empty.
	return s ? s : "";
}

void GfxInfo_f(const kaCmdArgs &) {
	common->Printf("\nGL_VENDOR: %s\n", GLText(glConfig.vendor_string));
	common->Printf("GL_RENDERER: %s\n", GLText(glConfig.renderer_string));
	common->Printf("GL_VERSION: %s\n", GLText(glConfig.version_string));
	common->Printf("GL_EXTENSIONS: %s\n", GLText(glConfig.extensions_string));
	common->Printf("GL_MAX_TEXTURE_SIZE: %d\n", glConfig.maxTextureSize);
	common->Printf("GL_MAX_TEXTURE_UNITS_ARB: %d\n", glConfig.maxTextureUnits);
	common->Printf("GL_MAX_TEXTURE_COORDS_ARB: %d\n", glConfig.maxTextureCoords);
	common->Printf("GL_MAX_TEXTURE_IMAGE_UNITS_ARB: %d\n", glConfig.maxTextureImageUnits);
	common->Printf("\nPIXELFORMAT: color(%d-bits) Z(%d-bit) stencil(%d-bits)\n", glConfig.colorBits,
		glConfig.depthBits, glConfig.stencilBits);
	common->Printf("Logical Window size: %g x %g\n", double(glConfig.winWidth), double(glConfig.winHeight));
	if (glConfig.allowARB2Path) {
		common->Printf("ARB2 path ENABLED%s\n", "");
	} else {
		common->Printf("ARB2 path disabled\n");
	}
	if (glConfig.twoSidedStencilAvailable && r_useTwoSidedStencil.GetBool()) {
		common->Printf("Using two sided stencil\n");
	} else if (glConfig.twoSidedStencilAvailable) {
		common->Printf("Two sided stencil available but disabled\n");
	} else {
		common->Printf("Two sided stencil not available\n");
	}
	common->Printf(vertexCache.IsFast() ? "Vertex cache is fast\n" : "Vertex cache is SLOW\n");
}

void R_ListModes_f(const kaCmdArgs &) {
	common->Printf("\n");
	for (const vidmode_t &mode : r_vidModes) {
		common->Printf("%s\n", mode.description);
	}
	common->Printf("\n");
}

// ------------------------------------------------------------------ restart

void R_VidRestart_f(const kaCmdArgs &args) {
	if (!glConfig.isInitialized) {
		return;
	}
	// From here to GLimp_Shutdown, whatever holds GL objects has to let go while the old context
	// still exists, because buffer and texture names lose their meaning with it. Steps that free
	// such objects cannot be moved below the shutdown.
	if (game) {
		game->ReloadImages(args);
	}
	if (renderModelManager) {
		renderModelManager->FreeModelVertexCaches();
	}
	R_FreeDerivedData();
	// two new frames, so that no frame memory of the old context stays in use
	R_ToggleSmpFrame();
	R_ToggleSmpFrame();
	// R_InitOpenGL starts the cache again: shut it down so nothing of the old one leaks
	vertexCache.PurgeAll();
	vertexCache.Shutdown();
	if (soundSystem) {
		soundSystem->ShutdownHW();
	}
	sys->ShutdownInput();
	if (globalImages) {
		globalImages->PurgeAllImages();
	}
	sys->GLimp_Shutdown();
	// Cleared by hand between the two contexts, so that glConfig does not claim a working one
	// before R_InitOpenGL has made it.
	glConfig.isInitialized = false;

	R_InitOpenGL();
	// Uploading needs the new context, so the reload has to follow R_InitOpenGL.
	if (globalImages) {
		globalImages->ReloadAllImages();
	}
	tr.viewSerial++;
	tr.currentView = nullptr;
	// The derived data was freed above, so the world's interactions are built anew before the next
	// frame needs them.
	R_RegenerateWorld_f(kaCmdArgs());
	// An error is only printed. The restart is complete by then and carries on to the sound.
	const GLenum err = glrGetError();
	if (err != GL_NO_ERROR) {
		common->Printf("glGetError() = 0x%x\n", unsigned(err));
	}
	if (soundSystem) {
		soundSystem->SetMute(false);
	}
}

// ------------------------------------------------------------------ surfaces

void R_ReloadSurface_f(const kaCmdArgs &) {
	if (!tr.primaryView || !tr.mainWorld) {
		return;
	}
	const renderView_s &view = tr.primaryView->renderView;
	// The trace starts 16 units in front of the eye and runs 1000 units further, so surfaces from
	// 16 to 1016 units along the view direction can be picked.
	const kaVec3 start = view.viewOrigin + view.viewAxis[0] * 16.0f;
	const kaVec3 end = start + view.viewAxis[0] * 1000.0f;
	modelTrace_s trace = {};
	if (!tr.mainWorld->Trace(trace, start, end, 0.0f, false, false) || !trace.material) {
		return;
	}
	common->Printf("Reloading %s\n", trace.material->GetName());
	// the declaration is shared: reloading it is what the command is for
	kaMaterial *material = const_cast<kaMaterial *>(trace.material);
	// The declaration is read again first, so that the images reloaded next are those named by its
	// new text.
	material->Reload();
	material->ReloadImages(false);
}

// ------------------------------------------------------------------ registration

static void ArgCompletion_ImageName(const kaCmdArgs &args, void (*callback)(const char *s)) {
	// the root as the file system names it: relative paths never start with '/'
	kaCmdSystem::ArgCompletion_FolderExtension(args, callback, "", true, ".tga", ".dds", ".jpg", ".pcx",
		static_cast<const char *>(nullptr));
}

static void ArgCompletion_VideoName(const kaCmdArgs &args, void (*callback)(const char *s)) {
	// The list of extensions has no count and ends at the null. The cast matters, since a bare
	// zero could be passed as an int where a variable argument list expects a pointer.
	kaCmdSystem::ArgCompletion_FolderExtension(args, callback, "video/", false, ".roq",
		static_cast<const char *>(nullptr));
}

void R_InitCommands() {
	// These are command flags, not the variable flags that go by the same short name in
	// RenderCVars.cpp. RC marks the commands that also count as cheats.
	static const int R = CMD_FL_RENDERER;
	static const int RC = CMD_FL_RENDERER | CMD_FL_CHEAT;
	cmdSystem->AddCommand("MakeMegaTexture", kaMegaTexture::MakeMegaTexture_f, RC, "processes giant images");
	cmdSystem->AddCommand("sizeUp", R_SizeUp_f, R, "makes the rendered view larger");
	cmdSystem->AddCommand("sizeDown", R_SizeDown_f, R, "makes the rendered view smaller");
	cmdSystem->AddCommand("reloadGuis", R_ReloadGuis_f, R, "reloads guis");
	cmdSystem->AddCommand("listGuis", R_ListGuis_f, R, "lists guis");
	cmdSystem->AddCommand("touchGui", R_TouchGui_f, R, "touches a gui");
	cmdSystem->AddCommand("envshot", R_EnvShot_f, R, "takes an environment shot");
	cmdSystem->AddCommand("makeAmbientMap", R_MakeAmbientMap_f, RC, "makes an ambient map");
	cmdSystem->AddCommand("benchmark", R_Benchmark_f, R, "benchmark");
	cmdSystem->AddCommand("gfxInfo", GfxInfo_f, R, "show graphics info");
	cmdSystem->AddCommand("modulateLights", R_ModulateLights_f, RC, "modifies shader parms on all lights");
	// The completion function sees only the typed arguments and suggests files; an image number,
	// which R_TestImage_f accepts too, has to be typed in full.
	cmdSystem->AddCommand("testImage", R_TestImage_f, RC, "displays the given image centered on screen",
		ArgCompletion_ImageName);
	cmdSystem->AddCommand("testVideo", R_TestVideo_f, RC, "displays the given cinematic", ArgCompletion_VideoName);
	cmdSystem->AddCommand("reportSurfaceAreas", R_ReportSurfaceAreas_f, R,
		"lists all used materials sorted by surface area");
	cmdSystem->AddCommand("reportImageDuplication", R_ReportImageDuplication_f, R,
		"checks all referenced images for duplications");
	cmdSystem->AddCommand("regenerateWorld", R_RegenerateWorld_f, R, "regenerates all interactions");
	cmdSystem->AddCommand("showInteractionMemory", R_ShowInteractionMemory_f, R, "shows memory used by interactions");
	cmdSystem->AddCommand("showTriSurfMemory", R_ShowTriSurfMemory_f, R, "shows memory used by triangle surfaces");
	cmdSystem->AddCommand("vid_restart", R_VidRestart_f, R, "restarts renderSystem");
	cmdSystem->AddCommand("listRenderEntityDefs", R_ListRenderEntityDefs_f, R, "lists the entity defs");
	cmdSystem->AddCommand("listRenderLightDefs", R_ListRenderLightDefs_f, R, "lists the light defs");
	cmdSystem->AddCommand("listModes", R_ListModes_f, R, "lists all video modes");
	cmdSystem->AddCommand("reloadSurface", R_ReloadSurface_f, R, "reloads the decl and images for selected surface");
}
