// What a frame's views are made of: the screen rectangle, the view definition
// with its view entities, view lights and draw surfaces, all taken from frame
// memory, a chain of 1 MiB blocks rewound at the start of every frame; and the
// counted static allocator for the renderer's long-lived data (StaticAlloc.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/services/RenderWorld.h"
#include "kalib/bv/Frustum.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"
#include "renderer/StaticAlloc.h"

class kaImage;
class kaMaterial;
class kaRenderEntityLocal;
class kaRenderLightLocal;
class kaRenderWorldLocal;
struct drawSurf_s;
struct emptyCommand_t;
struct srfTriangles_s;
struct vertCache_s;

// Inclusive pixel bounds relative to the viewport's lower left corner, and a
// window depth range; empty when x1 > x2 or y1 > y2.
class kaScreenRect {
public:
	int16_t x1, y1, x2, y2;
	float zmin, zmax;

	// x1 = y1 = 32000, x2 = y2 = -32000, depth 0 to 1.
	void Clear();
	// Truncates toward zero and grows the bounds to hold the point.
	void AddPoint(float x, float y);
	// One pixel more on every side.
	void Expand();
	// The depth ranges stay as they are in both.
	void Intersect(const kaScreenRect &rect);
	void Union(const kaScreenRect &rect);
	// The pixel bounds only.
	bool Equals(const kaScreenRect &rect) const;
	bool IsEmpty() const { return x1 > x2 || y1 > y2; }
};

// One entity definition visible in, or casting into, a view.
struct viewEntity_s {
	viewEntity_s *next;
	kaRenderEntityLocal *entityDef;  // null for the world's own space
	kaScreenRect scissorRect;
	bool weaponDepthHack;
	float modelDepthHack;            // 0 = none
	float modelMatrix[16];           // local to world, column-major
	float modelViewMatrix[16];       // modelMatrix times the world-to-eye matrix
};

// One light definition touching a visible area.
struct viewLight_s {
	viewLight_s *next;
	kaRenderLightLocal *lightDef;
	kaScreenRect scissorRect;
	bool viewInsideLight;            // with 32 units of slack
	bool viewSeesGlobalLightOrigin;
	bool interpolated;               // moved between game tics for this view
	int viewSeesShadowPlaneBits;
	kaVec3 globalLightOrigin;
	kaPlane lightProject[4];         // s, t, q and falloff
	kaPlane fogPlane;
	srfTriangles_s *frustumTris;
	const kaMaterial *lightShader;
	const float *shaderRegisters;    // frame memory
	kaImage *falloffImage;
	drawSurf_s *globalShadows;
	drawSurf_s *localInteractions;
	drawSurf_s *localShadows;
	drawSurf_s *globalInteractions;
	drawSurf_s *translucentInteractions;
};

// Bits of drawSurf_t::dsFlags.
enum {
	DSF_VIEW_INSIDE_SHADOW = 1,  // draw the shadow volume with caps
	DSF_SOFT_PARTICLE = 2,       // softParticleRadius is valid
	DSF_HALF_RES_PARTICLE = 4,   // drawn in the half-resolution particle pass
	DSF_ALPHA_UNREAD = 8,        // the back end does not read the surface's alpha
};

// One surface to draw; taken from frame memory without clearing.
typedef struct drawSurf_s {
	const srfTriangles_s *geo;
	const viewEntity_s *space;
	const kaMaterial *material;      // null for shadow volumes
	float sort;
	const float *shaderRegisters;
	drawSurf_s *nextOnLight;
	kaScreenRect scissorRect;
	int dsFlags;
	vertCache_s *dynamicTexCoords;
	float softParticleRadius;
	float softParticleDepth;
	float wobbleTransform[16];
} drawSurf_t;

// One view drawn in a frame.
struct viewDef_s {
	renderView_s renderView;
	float projectionMatrix[16];
	viewEntity_s worldSpace;
	kaRenderWorldLocal *renderWorld;
	float floatTime;                 // seconds, for material expressions
	kaVec3 initialViewAreaOrigin;
	bool isSubview;
	bool isMirror;
	bool isXraySubview;
	bool isEditor;
	int numClipPlanes;               // 0 or 1
	kaPlane clipPlanes[1];
	kaScreenRect viewport;           // pixels of the render target
	kaScreenRect scissor;            // relative to the viewport
	viewDef_s *superView;
	const drawSurf_s *subviewSurface;
	drawSurf_s **drawSurfs;
	int numDrawSurfs;
	int maxDrawSurfs;
	viewLight_s *viewLights;
	viewEntity_s *viewEntitys;
	kaPlane frustum[5];              // world space, facing outward
	kaFrustum viewFrustum;           // the same frustum, far distance 262144
	int areaNum;                     // -1 outside the world
	bool *connectedAreas;
};

// One block of frame memory.
struct frameBlock_t {
	frameBlock_t *next;
	int size;                        // always MEMORY_BLOCK_SIZE
	int used;                        // the current block's is behind: R_FrameBlockUsed
	// the usable area, MEMORY_BLOCK_SIZE bytes from 16 bytes past the block's start
	alignas(16) unsigned char base[16];
};

// The usable area of a block. It runs on past the declared array to the
// block's end, so it is reached from the block's own address.
inline unsigned char *FrameBlockBase(frameBlock_t *block) {
	return reinterpret_cast<unsigned char *>(block) + offsetof(frameBlock_t, base);
}
inline const unsigned char *FrameBlockBase(const frameBlock_t *block) {
	return reinterpret_cast<const unsigned char *>(block) + offsetof(frameBlock_t, base);
}

struct frameData_t {
	frameBlock_t *memory;            // first block
	frameBlock_t *alloc;             // block being allocated from
	srfTriangles_s *firstDeferredFreeTriSurf;
	srfTriangles_s *lastDeferredFreeTriSurf;
	int memoryHighwaterMark;
	emptyCommand_t *cmdHead, *cmdTail;
};

// The free part of the current block's usable area. It has an address of
// its own, not one in the frame data, so that a request reads and moves a
// cursor it reaches without a load first; the processor then hands the cursor
// stored by one request straight to the next one's load. The current block's
// use count follows from it (R_FrameBlockUsed) and is written into the
// block's header when the block stops being current.
struct frameCursor_t {
	unsigned char *next;             // where the next request starts
	unsigned char *end;              // the end of the current block's usable area
};

static const int MEMORY_BLOCK_SIZE = 0x100000;

extern frameData_t *frameData;
extern frameCursor_t frameCursor;
// Calls of the static allocator since start, counted atomically: the host may
// read it from another thread.
extern unsigned int r_staticAllocCalls;
// The game's fraction of the current tic, 0 when it does not interpolate.
extern float tr_ticFraction;

void R_InitFrameData();
void R_ShutdownFrameData();
// Starts a frame: rewinds frame memory and starts an empty command list.
void R_ToggleSmpFrame();
// Bytes used this frame.
int R_CountFrameData();
// Bytes a block holds this frame; the current block's counted from the cursor.
int R_FrameBlockUsed(const frameBlock_t *block);
// R_FrameAlloc's checked form: the size check, the move to the next block
// (added when the chain ends) and the fatal errors.
void *R_FrameAllocBlock(int bytes);
// 16-byte aligned memory valid until the next R_ToggleSmpFrame; never null.
// Every request takes its size rounded down to 16 plus 16 bytes. A request
// that fits the rest of the current block is served here; the others, and
// sizes out of range, take the checked form.
inline void *R_FrameAlloc(int bytes) {
	// 0 to MEMORY_BLOCK_SIZE - 1 bytes round to at most MEMORY_BLOCK_SIZE
	if (unsigned(bytes) < unsigned(MEMORY_BLOCK_SIZE)) {
		unsigned char *next = frameCursor.next;
		// the block's end against the end of the request: one comparison on
		// the cursor's sum, which the next request's cursor is
		const ptrdiff_t size = (bytes & ~15) + 16;
		if (uintptr_t(next) + uintptr_t(size) <= uintptr_t(frameCursor.end)) {
			frameCursor.next = next + size;
			return next;
		}
	}
	return R_FrameAllocBlock(bytes);
}
void *R_ClearedFrameAlloc(int bytes);
void R_FrameFree(void *data);
