// A frame of the render system: the command list in frame memory, its start
// and end, the render crops over the 640x480 virtual screen, captures, the 2D
// calls that go to the frame's GUI model, and the captured-frame files.
#include <GLES2/gl2.h>

#include <climits>
#include <cstring>

#include "framework/files/DemoFile.h"
#include "framework/session/Session.h"
#include "kalib/Heap.h"
#include "kalib/Str.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/material/Image.h"

// Render-demo commands of the render system.
enum {
	// These numbers are written into demo files as they stand, so changing one changes the
	// recording format.
	DC_RENDER_COMMAND = 1,  // the session's tag of a render-world command
	DC_CROP_RENDER = 7,
	DC_UNCROP = 8,
	DC_CAPTURE_RENDER = 9,
	DC_END_FRAME = 10,
	DC_GUI_MODEL = 14,
};

// The render demo being recorded, null when none.
static kaDemoFile *RecordingDemo() {
	return session ? session->RenderDemoWriteFile() : nullptr;
}

// Each record starts with the tag and the command number. Callers write the command's own values
// right after it, and whatever plays the demo has to read them back in that same order.
static void WriteDemoCommand(kaDemoFile *demo, int command) {
	demo->WriteInt(DC_RENDER_COMMAND);
	demo->WriteInt(command);
}

// ------------------------------------------------------------ the command list

void *R_GetCommandBuffer(int bytes) {
	assert(frameData);
	emptyCommand_t *cmd = static_cast<emptyCommand_t *>(R_FrameAlloc(bytes));
	cmd->next = nullptr;
	frameData->cmdTail->next = cmd;
	frameData->cmdTail = cmd;
	return cmd;
}

// Starts a new list with one RC_NOP as both head and tail. That placeholder lets
// R_GetCommandBuffer link to a tail without an empty-list case, and EndFrame can tell from
// cmdHead->next whether anything was queued.
void R_ClearCommandChain() {
	assert(frameData);
	emptyCommand_t *cmd = static_cast<emptyCommand_t *>(R_FrameAlloc(sizeof(emptyCommand_t)));
	cmd->commandId = RC_NOP;
	cmd->next = nullptr;
	frameData->cmdHead = frameData->cmdTail = cmd;
}

// Only the pointer is queued, so the view definition must stay alive until EndFrame hands the list
// to the back end.
void R_AddDrawViewCmd(viewDef_s *parms) {
	drawViewCommand_t *cmd = static_cast<drawViewCommand_t *>(R_GetCommandBuffer(sizeof(drawViewCommand_t)));
	cmd->commandId = RC_DRAW_VIEW;
	cmd->viewDef = parms;
	tr.pc.c_numViews++;
	if (r_showSurfaces.GetBool()) {
		common->Printf("view:%p surfs:%i\n", static_cast<void *>(parms), parms->numDrawSurfs);
	}
}

// ------------------------------------------------------------ begin and end

void kaRenderSystemLocal::BeginFrame(int windowWidth, int windowHeight) {
	if (!glConfig.isInitialized) {
		return;
	}

	// locked surfaces freeze the scene's scissors too
	static bool scissorBeforeLock = true;
	// The scissor setting is saved when the lock goes on and put back when it goes off. If the
	// first change seen leaves the lock off, the initial true is what gets applied.
	if (r_lockSurfaces.IsModified()) {
		r_lockSurfaces.ClearModified();
		if (r_lockSurfaces.GetBool()) {
			scissorBeforeLock = r_useScissor.GetBool();
			r_useScissor.SetBool(false);
		} else {
			r_useScissor.SetBool(scissorBeforeLock);
		}
	}
	if (r_renderer.IsModified()) {
		SetBackEndRenderer();
	}

	frameGuiModel->Clear();

	// a tiled screenshot draws the whole image, shifted tile by tile
	const int width = tiledImageSize[0] ? tiledImageSize[0] : windowWidth;
	const int height = tiledImageSize[0] ? tiledImageSize[1] : windowHeight;
	// The configured size is saved before it is replaced by the frame's size, which crops and
	// viewports are measured against. EndFrame puts it back, so each BeginFrame needs its
	// EndFrame; a second BeginFrame in a row would save the replaced size instead.
	savedWindowSize[0] = glConfig.vidWidth;
	savedWindowSize[1] = glConfig.vidHeight;
	glConfig.vidWidth = width;
	glConfig.vidHeight = height;
	// Slot 0 is the whole frame. Resetting the depth here also drops the crop that
	// r_screenFraction pushed in the previous frame, which has no UnCrop of its own.
	currentRenderCrop = 0;
	cropStack[0] = {0, 0, width, height};

	// This needs slot 0 to be set, since CropRenderSize scales by the current crop. With a
	// fraction of 50 it asks for 320 x 240 virtual units, which in a 1280 x 720 window becomes a
	// crop of 640 x 360 pixels.
	if (r_screenFraction.GetInteger() != 100) {
		const float fraction = float(r_screenFraction.GetInteger());
		CropRenderSize(int(fraction * SCREEN_WIDTH / 100.0f), int(fraction * SCREEN_HEIGHT / 100.0f));
	}

	guiDepth = 0;
	frameNumber++;
	frameTimeSeconds = float(com_frameTime * 0.001);

	setBufferCommand_t *cmd = static_cast<setBufferCommand_t *>(R_GetCommandBuffer(sizeof(setBufferCommand_t)));
	cmd->commandId = RC_SET_BUFFER;
	cmd->buffer = r_frontBuffer.GetBool() ? GL_FRONT : GL_BACK;
	cmd->frameNumber = frameNumber;
}

// The console lines of the frame's statistics whose variables are set.
static void PrintFrameStatistics() {
	// EndFrame calls this before it runs the current list and before it zeroes the counters. The
	// front-end numbers therefore belong to the frame being ended, while the back-end numbers come
	// from the list run by the EndFrame before it. Index counts are divided by 3 to give
	// triangles.
	const performanceCounters_t &pc = tr.pc;
	const backEndCounters_t &c = backEnd.c;
	if (r_showPrimitives.GetInteger() != 0) {
		const float megs = globalImages ? float(globalImages->SumOfUsedImages()) / float(1 << 20) : 0.0f;
		if (r_showPrimitives.GetInteger() == 1) {
			common->Printf("views:%i draws:%i tris:%i (shdw:%i) (vbo:%i) image:%5.1f MB\n", pc.c_numViews,
				c.drawElements + c.shadowElements, (c.drawIndexes + c.shadowDrawIndexes) / 3,
				c.shadowDrawIndexes / 3, c.vboIndexes / 3, double(megs));
		} else {
			common->Printf("v:%i ds:%i t:%i/%i v:%i/%i st:%i sv:%i image:%5.1f MB\n", pc.c_numViews,
				c.drawElements + c.shadowElements, c.drawIndexes / 3, (c.drawIndexes - c.drawRefIndexes) / 3,
				c.drawVertexes, c.drawVertexes - c.drawRefVertexes, c.shadowDrawIndexes / 3, c.shadowDrawVertexes,
				double(megs));
		}
	}
	if (r_showDynamic.GetBool()) {
		common->Printf("callback:%i md5:%i dfrmVerts:%i dfrmTris:%i tangTris:%i guis:%i\n", pc.c_entityDefCallbacks,
			pc.c_generateMd5, pc.c_deformedVerts, pc.c_deformedIndexes / 3, pc.c_tangentIndexes / 3, pc.c_guiSurfs);
	}
	if (r_showCull.GetBool()) {
		common->Printf("%i sin %i sclip  %i sout %i bin %i bout\n", pc.c_sphere_cull_in, pc.c_sphere_cull_clip,
			pc.c_sphere_cull_out, pc.c_box_cull_in, pc.c_box_cull_out);
	}
	if (r_showAlloc.GetBool()) {
		common->Printf("alloc:%lld free:%lld\n", static_cast<long long>(pc.c_alloc), static_cast<long long>(pc.c_free));
	}
	if (r_showInteractions.GetBool()) {
		common->Printf("createInteractions:%i createLightTris:%i createShadowVolumes:%i\n", pc.c_createInteractions,
			pc.c_createLightTris, pc.c_createShadowVolumes);
	}
	if (r_showDefs.GetBool()) {
		common->Printf("viewEntities:%i  shadowEntities:%i  viewLights:%i\n", pc.c_visibleViewEntities,
			pc.c_shadowViewEntities, pc.c_viewLights);
	}
	if (r_showUpdates.GetBool()) {
		common->Printf("entityUpdates:%i  entityRefs:%i  lightUpdates:%i  lightRefs:%i\n", pc.c_entityUpdates,
			pc.c_entityReferences, pc.c_lightUpdates, pc.c_lightReferences);
	}
	if (r_showMemory.GetBool()) {
		const int used = R_CountFrameData();
		common->Printf("frameData: %i (%i)\n", used, frameData ? frameData->memoryHighwaterMark : 0);
	}
	if (r_showLightScale.GetBool()) {
		common->Printf("lightScale: %f\n", double(c.maxLightValue));
	}
}

// Gamma and brightness follow their variables between frames.
static void CheckGammaVariables() {
	// Both flags are cleared together, so changing gamma and brightness in the same frame costs
	// one rebuild of the mappings.
	if (r_gamma.IsModified() || r_brightness.IsModified()) {
		r_gamma.ClearModified();
		r_brightness.ClearModified();
		R_SetColorMappings();
	}
	if (r_gammaInShader.IsModified()) {
		r_gammaInShader.ClearModified();
		if (r_gammaInShader.GetBool()) {
			common->Printf("Will apply r_gamma and r_brightness in shaders\n");
			sys->GLimp_ResetGamma();
		} else {
			common->Printf("Will apply r_gamma and r_brightness in hardware (possibly on all screens)\n");
			R_SetColorMappings();
		}
	}
}

// Closes the frame in a fixed order: pending 2D drawing is emitted as the last drawing, statistics
// are reported and zeroed, the buffer swap is queued, and the whole list is run. Either time
// pointer may be null. The back-end time comes from the previous run of the list, because this
// frame's commands have not run yet when it is read.
void kaRenderSystemLocal::EndFrame(int *frontEndMsec, int *backEndMsec) {
	if (!glConfig.isInitialized) {
		return;
	}

	frameGuiModel->EmitFullScreen();
	frameGuiModel->Clear();

	if (frontEndMsec) {
		*frontEndMsec = pc.frontEndMsec;
	}
	if (backEndMsec) {
		*backEndMsec = backEnd.c.msec;
	}
	PrintFrameStatistics();
	memset(&pc, 0, sizeof(pc));
	memset(&backEnd.c, 0, sizeof(backEnd.c));

	if (globalImages) {
		globalImages->CheckCvars();
	}
	CheckGammaVariables();
	GL_CheckErrors();

	// The swap has to be the last command, since whatever is queued after it would miss this
	// frame's picture.
	swapBuffersCommand_t *cmd = static_cast<swapBuffersCommand_t *>(R_GetCommandBuffer(sizeof(swapBuffersCommand_t)));
	cmd->commandId = RC_SWAP_BUFFERS;

	if (frameData->cmdHead->next) {
		// With r_skipBackEnd set the commands are dropped, not postponed: the chain is cleared
		// either way.
		if (!r_skipBackEnd.GetBool()) {
			RB_ExecuteBackEndCommands(frameData->cmdHead);
		}
		R_ClearCommandChain();
	}

	R_ToggleSmpFrame();
	vertexCache.EndFrame();

	if (kaDemoFile *demo = RecordingDemo()) {
		WriteDemoCommand(demo, DC_END_FRAME);
		if (r_showDemo.GetBool()) {
			common->Printf("write DC_END_FRAME\n");
		}
	}

	// The size goes back only after the list has run, so the back end works with the same
	// dimensions the front end used to build it.
	glConfig.vidWidth = savedWindowSize[0];
	glConfig.vidHeight = savedWindowSize[1];
}

// ------------------------------------------------------------ crops

void kaRenderSystemLocal::RenderViewToViewport(const renderView_s *renderView, kaScreenRect *viewport) {
	const renderCrop_t &rc = cropStack[currentRenderCrop];
	const float wRatio = float(rc.width) / SCREEN_WIDTH;
	const float hRatio = float(rc.height) / SCREEN_HEIGHT;
	viewport->x1 = int16_t(int(float(rc.x) + float(renderView->x) * wRatio));
	viewport->x2 = int16_t(int(floorf(float(renderView->x + renderView->width) * wRatio + 0.5f) + float(rc.x) - 1));
	viewport->y1 = int16_t(int(float(rc.y + rc.height) - floorf(float(renderView->y + renderView->height) * hRatio + 0.5f)));
	viewport->y2 = int16_t(int(float(rc.y + rc.height) - floorf(float(renderView->y) * hRatio + 0.5f) - 1));
}

// The largest power of two not above the value; values above 2^19 give 2^20.
static int RoundDownToPowerOfTwo(int v) {
	if (v < 1) {
		return 0;
	}
	int p = 1;
	for (int i = 0; i < 20; i++, p <<= 1) {
		if (p * 2 > v) {
			return p;
		}
	}
	return p;
}

// Pushes a smaller render area placed at the frame's lower-left corner. The size is in virtual
// units scaled by the current crop, so nested crops shrink with their parent: 320 x 240 inside a
// 640 x 360 crop becomes 320 x 180 pixels. With forceDimensions the size is taken as pixels and
// the scaling is ignored. Balance each call with UnCrop.
void kaRenderSystemLocal::CropRenderSize(int width, int height, bool makePowerOfTwo, bool forceDimensions) {
	if (!glConfig.isInitialized) {
		return;
	}
	// 2D drawing collected so far belongs to the old area, so it is emitted before the crop
	// changes.
	frameGuiModel->EmitFullScreen();
	frameGuiModel->Clear();

	if (width < 1 || height < 1) {
		common->Error("CropRenderSize: bad sizes");
	}

	if (kaDemoFile *demo = RecordingDemo()) {
		WriteDemoCommand(demo, DC_CROP_RENDER);
		// The demo gets the requested size, before it is scaled to this window's pixels.
		demo->WriteInt(width);
		demo->WriteInt(height);
		demo->WriteInt(makePowerOfTwo);
		if (r_showDemo.GetBool()) {
			common->Printf("write DC_CROP_RENDER\n");
		}
	}

	renderView_s virtualRect = {};
	virtualRect.width = width;
	virtualRect.height = height;
	kaScreenRect r;
	RenderViewToViewport(&virtualRect, &r);
	if (!forceDimensions) {
		// The bounds are inclusive, hence the added 1: x from 0 to 639 is a width of 640.
		width = int16_t(r.x2 - r.x1) + 1;
		height = int16_t(r.y2 - r.y1) + 1;
	}
	if (makePowerOfTwo) {
		width = RoundDownToPowerOfTwo(width);
		height = RoundDownToPowerOfTwo(height);
	}
	// a crop never exceeds the frame
	while (width > glConfig.vidWidth) {
		// Halving, unlike clamping, keeps a power of two: a width of 1024 in an 800-pixel frame
		// becomes 512. Width and height are halved independently, so the proportions may change.
		width >>= 1;
	}
	while (height > glConfig.vidHeight) {
		height >>= 1;
	}

	// Slot 0 holds the frame itself, which leaves MAX_RENDER_CROPS - 1 slots for nested crops.
	if (currentRenderCrop == MAX_RENDER_CROPS - 1) {
		common->Error("kaRenderSystemLocal::CropRenderSize: currentRenderCrop == MAX_RENDER_CROPS");
	}
	currentRenderCrop++;
	cropStack[currentRenderCrop] = {0, 0, width, height};
}

void kaRenderSystemLocal::UnCrop() {
	if (!glConfig.isInitialized) {
		return;
	}
	// Slot 0 cannot be popped; it stands for the frame and is replaced only by BeginFrame.
	if (currentRenderCrop < 1) {
		common->Error("kaRenderSystemLocal::UnCrop: currentRenderCrop < 1");
	}
	// Emitted before the pop, so that 2D drawing made inside the crop is still drawn at the crop's
	// size.
	frameGuiModel->EmitFullScreen();
	frameGuiModel->Clear();
	currentRenderCrop--;
	if (kaDemoFile *demo = RecordingDemo()) {
		WriteDemoCommand(demo, DC_UNCROP);
		if (r_showDemo.GetBool()) {
			common->Printf("write DC_UNCROP\n");
		}
	}
}

// Queues a copy of the current crop into the named image. The copy takes place when the list runs,
// after everything queued before it, including the 2D drawing emitted here. The rectangle is
// stored in the command at once, so the caller may call UnCrop straight afterwards.
void kaRenderSystemLocal::CaptureRenderToImage(const char *imageName) {
	if (!glConfig.isInitialized) {
		return;
	}
	frameGuiModel->EmitFullScreen();
	frameGuiModel->Clear();
	if (kaDemoFile *demo = RecordingDemo()) {
		WriteDemoCommand(demo, DC_CAPTURE_RENDER);
		demo->WriteHashString(imageName);
		if (r_showDemo.GetBool()) {
			common->Printf("write DC_CAPTURE_RENDER: %s\n", imageName);
		}
	}
	kaImage *image =
		globalImages ? globalImages->ImageFromFile(imageName, TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D) : nullptr;

	const renderCrop_t &rc = cropStack[currentRenderCrop];
	copyRenderCommand_t *cmd = static_cast<copyRenderCommand_t *>(R_GetCommandBuffer(sizeof(copyRenderCommand_t)));
	cmd->commandId = RC_COPY_RENDER;
	cmd->x = rc.x;
	cmd->y = rc.y;
	cmd->width = rc.width;
	cmd->height = rc.height;
	cmd->image = image;
	frameGuiModel->Clear();
}

void kaRenderSystemLocal::CaptureRenderToFile(const char *fileName, bool) {
	if (!glConfig.isInitialized) {
		return;
	}
	frameGuiModel->EmitFullScreen();
	frameGuiModel->Clear();
	const renderCrop_t &rc = cropStack[currentRenderCrop];
	captureRenderCommand_t *cmd =
		static_cast<captureRenderCommand_t *>(R_GetCommandBuffer(sizeof(captureRenderCommand_t)));
	cmd->commandId = RC_CAPTURE_RENDER;
	cmd->x = rc.x;
	cmd->y = rc.y;
	cmd->width = rc.width;
	cmd->height = rc.height;
	// The command runs later, when the caller's string may be gone, so the name is copied into it.
	// A null name becomes an empty one, and a name beyond MAX_CAPTURE_FILE_NAME is cut.
	kaStr::Copynz(cmd->fileName, fileName ? fileName : "", MAX_CAPTURE_FILE_NAME);
}

// ------------------------------------------------------------ 2D

void kaRenderSystemLocal::SetColor(const kaVec4 &rgba) {
	frameGuiModel->SetColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void kaRenderSystemLocal::SetColor4(float r, float g, float b, float a) {
	frameGuiModel->SetColor(r, g, b, a);
}

void kaRenderSystemLocal::DrawStretchPic(const kaDrawVert *verts, const int *indexes, int vertCount, int indexCount,
	const kaMaterial *material, bool clip, float minX, float minY, float maxX, float maxY) {
	frameGuiModel->DrawStretchPic(verts, indexes, vertCount, indexCount, material, clip, minX, minY, maxX, maxY);
}

void kaRenderSystemLocal::DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	const kaMaterial *material) {
	frameGuiModel->DrawStretchPic(x, y, w, h, s1, t1, s2, t2, material);
}

void kaRenderSystemLocal::DrawStretchTri(kaVec2 p1, kaVec2 p2, kaVec2 p3, kaVec2 t1, kaVec2 t2, kaVec2 t3,
	const kaMaterial *material) {
	frameGuiModel->DrawStretchTri(p1, p2, p3, t1, t2, t3, material);
}

void kaRenderSystemLocal::GlobalToNormalizedDeviceCoordinates(const kaVec3 &global, kaVec3 &ndc) {
	R_GlobalToNormalizedDeviceCoordinates(global, ndc);
}

// One glyph cell of the 16 x 16 character sheet.
static const float GLYPH_CELL = 0.0625f;

void kaRenderSystemLocal::DrawSmallChar(int x, int y, int ch, const kaMaterial *material) {
	// A glyph is 16 units tall, so above -16 it lies wholly off the top of the screen. Spaces add
	// no geometry; the string walker still advances past them.
	if (y < -16 || (ch & 255) == ' ') {
		return;
	}
	// The low four bits choose the column and the next four the row: 'A' is 65, so column 1 and
	// row 4, giving s 0.0625 and t 0.25.
	const float s = float(ch & 15) * GLYPH_CELL;
	const float t = float((ch >> 4) & 15) * GLYPH_CELL;
	DrawStretchPic(float(x), float(y), 8.0f, 16.0f, s, t, s + GLYPH_CELL, t + GLYPH_CELL, material);
}

void kaRenderSystemLocal::DrawBigChar(int x, int y, int ch, const kaMaterial *material) {
	if (y < -16 || (ch & 255) == ' ') {
		return;
	}
	const float s = float(ch & 15) * GLYPH_CELL;
	const float t = float((ch >> 4) & 15) * GLYPH_CELL;
	// Uses the same sheet cell as the small characters, stretched to 16 units wide instead of 8.
	DrawStretchPic(float(x), float(y), 16.0f, 16.0f, s, t, s + GLYPH_CELL, t + GLYPH_CELL, material);
}

// Walks the text with its colour escapes, drawing each other character and
// advancing by the glyph width.
template <typename DrawChar>
static void DrawColoredString(kaRenderSystemLocal &rs, int x, int y, const char *string, const kaVec4 &setColor,
	bool forceColor, int advance, DrawChar draw) {
	rs.SetColor(setColor);
	for (const char *s = string; *s;) {
		if (kaStr::IsColor(s)) {
			// With forceColor the escape is still skipped but leaves the colour alone. Otherwise
			// '0' returns to the caller's colour, and other codes take only their red, green and
			// blue from the table, keeping the caller's alpha so that faded text stays faded.
			if (!forceColor) {
				if (s[1] == '0') {
					rs.SetColor(setColor);
				} else {
					kaVec4 color = kaStr::ColorForIndex(s[1]);
					color[3] = setColor[3];
					rs.SetColor(color);
				}
			}
			s += 2;
			continue;
		}
		// The cast keeps bytes above 127 from turning into negative character codes where char is
		// signed.
		draw(x, y, static_cast<unsigned char>(*s));
		x += advance;
		s++;
	}
	// The colour persists in the GUI model, so it is set back to white to keep later pictures from
	// being tinted.
	rs.SetColor(kaVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

void kaRenderSystemLocal::DrawSmallStringExt(int x, int y, const char *string, const kaVec4 &setColor, bool forceColor,
	const kaMaterial *material) {
	DrawColoredString(*this, x, y, string, setColor, forceColor, 8,
		[&](int cx, int cy, int ch) { DrawSmallChar(cx, cy, ch, material); });
}

void kaRenderSystemLocal::DrawBigStringExt(int x, int y, const char *string, const kaVec4 &setColor, bool forceColor,
	const kaMaterial *material) {
	DrawColoredString(*this, x, y, string, setColor, forceColor, 16,
		[&](int cx, int cy, int ch) { DrawBigChar(cx, cy, ch, material); });
}

// Records what the frame's GUI model holds at this moment. Crops, captures and EndFrame empty that
// model, so this must be called before them.
void kaRenderSystemLocal::WriteDemoPics() {
	kaDemoFile *demo = RecordingDemo();
	if (!demo) {
		return;
	}
	WriteDemoCommand(demo, DC_GUI_MODEL);
	frameGuiModel->WriteToDemo(demo);
}

void kaRenderSystemLocal::DrawDemoPics() {
	demoPlaybackGuiModel->EmitFullScreen();
}

// ------------------------------------------------------------ captured frames

static const int TGA_HEADER_SIZE = 18;

// Allocates the TGA header and room for 4 bytes per pixel, and fills in the header only. The
// caller owns the buffer until it passes it to R_CaptureSend, and must handle a null result.
unsigned char *R_CaptureFile(int width, int height) {
	// a frame too large for one allocation is not captured
	if (width < 1 || height < 1 || width > (INT_MAX - TGA_HEADER_SIZE) / 4 / height) {
		return nullptr;
	}
	unsigned char *buffer = static_cast<unsigned char *>(Mem_Alloc(width * height * 4 + TGA_HEADER_SIZE));
	memset(buffer, 0, TGA_HEADER_SIZE);
	buffer[2] = 2;  // uncompressed true-colour
	// Sizes are stored low byte first: a width of 1920 is written as 128 and 7. The descriptor in
	// byte 17 stays zero, which places the origin at the lower left, so the first row in the file
	// is the bottom one.
	buffer[12] = static_cast<unsigned char>(width & 255);
	buffer[13] = static_cast<unsigned char>(width >> 8);
	buffer[14] = static_cast<unsigned char>(height & 255);
	buffer[15] = static_cast<unsigned char>(height >> 8);
	buffer[16] = 32;
	return buffer;
}

// TGA stores blue first, so red and blue trade places, and alpha is forced to opaque whatever the
// source held. The source bytes are read before any are written, so src and dst may be the same
// row. The count is in pixels.
void R_CaptureRowRGBA8(const unsigned char *src, unsigned char *dst, int count) {
	for (int i = 0; i < count; i++, src += 4, dst += 4) {
		const unsigned char r = src[0], g = src[1], b = src[2];
		dst[0] = b;
		dst[1] = g;
		dst[2] = r;
		dst[3] = 255;
	}
}

// Takes over the buffer in every case, so the caller must not use or free it afterwards. It is
// freed here only if the background write was not accepted. Width and height must match those
// given to R_CaptureFile, because the size is worked out from them again.
void R_CaptureSend(unsigned char *buffer, int width, int height, const char *fileName) {
	const int size = width * height * 4 + TGA_HEADER_SIZE;
	if (!fileSystem || !fileSystem->WriteFileInBackground(fileName, buffer, size, "fs_savepath")) {
		Mem_Free(buffer);
	}
}

// Turns pixels in some source layout into a capture file, one row at a time. The stride is in
// bytes and may include padding after each row; the converter must write 4 bytes for each of width
// pixels. The source is only read and remains the caller's.
void R_CaptureDeliver(const unsigned char *pixels, int width, int height, int stride, bool flip,
	captureRowConverter_t convert, const char *fileName) {
	unsigned char *buffer = R_CaptureFile(width, height);
	if (!buffer) {
		return;
	}
	for (int row = 0; row < height; row++) {
		// Set flip for a source whose first row is the top one, as the file runs bottom to top.
		// With a height of 3, the rows are read in the order 2, 1, 0.
		const int from = flip ? height - 1 - row : row;
		convert(pixels + size_t(from) * size_t(stride), buffer + TGA_HEADER_SIZE + size_t(row) * size_t(width) * 4, width);
	}
	R_CaptureSend(buffer, width, height, fileName);
}
