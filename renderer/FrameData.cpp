// Frame memory, the static allocator and the screen rectangle.
#include "renderer/FrameData.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kalib/Heap.h"
#include "kalib/math/Simd.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"

static_assert(offsetof(frameBlock_t, base) == 16, "the usable area starts 16 bytes into the block");

frameData_t *frameData;
frameCursor_t frameCursor;
unsigned int r_staticAllocCalls;
float tr_ticFraction;

// ------------------------------------------------------------ screen rectangle

void kaScreenRect::Clear() {
	x1 = y1 = 32000;
	x2 = y2 = -32000;
	zmin = 0.0f;
	zmax = 1.0f;
}

void kaScreenRect::AddPoint(float x, float y) {
	const int16_t ix = int16_t(int(x));
	const int16_t iy = int16_t(int(y));
	if (ix < x1) x1 = ix;
	if (ix > x2) x2 = ix;
	if (iy < y1) y1 = iy;
	if (iy > y2) y2 = iy;
}

void kaScreenRect::Expand() {
	x1--;
	y1--;
	x2++;
	y2++;
}

void kaScreenRect::Intersect(const kaScreenRect &rect) {
	if (rect.x1 > x1) x1 = rect.x1;
	if (rect.x2 < x2) x2 = rect.x2;
	if (rect.y1 > y1) y1 = rect.y1;
	if (rect.y2 < y2) y2 = rect.y2;
}

void kaScreenRect::Union(const kaScreenRect &rect) {
	if (rect.x1 < x1) x1 = rect.x1;
	if (rect.x2 > x2) x2 = rect.x2;
	if (rect.y1 < y1) y1 = rect.y1;
	if (rect.y2 > y2) y2 = rect.y2;
}

bool kaScreenRect::Equals(const kaScreenRect &rect) const {
	return x1 == rect.x1 && x2 == rect.x2 && y1 == rect.y1 && y2 == rect.y2;
}

// ------------------------------------------------------------ frame memory

static frameBlock_t *AllocFrameBlock() {
	frameBlock_t *block = static_cast<frameBlock_t *>(Mem_Alloc16(MEMORY_BLOCK_SIZE + 32));
	if (block) {
		block->next = nullptr;
		block->size = MEMORY_BLOCK_SIZE;
		block->used = 0;
	}
	return block;
}

// Makes a block the one requests are served from, with its first used bytes
// taken.
static void StartBlock(frameBlock_t *block, int used) {
	frameData->alloc = block;
	frameCursor.next = FrameBlockBase(block) + used;
	frameCursor.end = FrameBlockBase(block) + block->size;
}

int R_FrameBlockUsed(const frameBlock_t *block) {
	if (block != frameData->alloc) {
		return block->used;
	}
	return int(frameCursor.next - FrameBlockBase(block));
}

// Bytes used this frame, from the first block through the current one; raises
// the high-water mark.
static int CountUsed() {
	int total = 0;
	for (frameBlock_t *block = frameData->memory; block; block = block->next) {
		total += R_FrameBlockUsed(block);
		if (block == frameData->alloc) {
			break;
		}
	}
	if (total > frameData->memoryHighwaterMark) {
		frameData->memoryHighwaterMark = total;
	}
	return total;
}

void R_ShutdownFrameData() {
	if (!frameData) {
		return;
	}
	R_FreeDeferredTriSurfs(frameData);
	for (frameBlock_t *block = frameData->memory; block;) {
		frameBlock_t *next = block->next;
		Mem_Free16(block);
		block = next;
	}
	Mem_Free(frameData);
	frameData = nullptr;
	frameCursor = frameCursor_t{nullptr, nullptr};
}

void R_InitFrameData() {
	R_ShutdownFrameData();
	frameData = static_cast<frameData_t *>(Mem_ClearedAlloc(sizeof(frameData_t)));
	frameData->memory = AllocFrameBlock();
	if (!frameData->memory) {
		common->FatalError("R_InitFrameData: Mem_Alloc16() failed");
	}
	R_ToggleSmpFrame();
}

int R_CountFrameData() {
	return frameData ? CountUsed() : 0;
}

void R_ToggleSmpFrame() {
	R_FreeDeferredTriSurfs(frameData);
	CountUsed();
	for (frameBlock_t *block = frameData->memory; block; block = block->next) {
		block->used = 0;
	}
	StartBlock(frameData->memory, 0);
	R_ClearCommandChain();
}

void *R_FrameAllocBlock(int bytes) {
	// every request takes at least 16 bytes past its start, so pointers stay
	// 16-byte aligned; rounded in 64 bits so that a request near the int limit
	// cannot wrap to a small size
	const int64_t rounded = (int64_t(bytes) & ~int64_t(15)) + 16;
	// a negative request would move the block's use back over live memory
	if (bytes < 0 || rounded > MEMORY_BLOCK_SIZE) {
		common->FatalError("R_FrameAlloc of %i exceeded MEMORY_BLOCK_SIZE",
			bytes < 0 ? bytes : int(rounded > INT_MAX ? INT_MAX : rounded));
	}
	const int size = int(rounded);
	unsigned char *next = frameCursor.next;
	if (frameCursor.end - next >= size) {
		frameCursor.next = next + size;
		return next;
	}
	frameBlock_t *block = frameData->alloc;
	// the block stops being current: its use count comes from the cursor
	block->used = R_FrameBlockUsed(block);
	if (!block->next) {
		frameBlock_t *added = AllocFrameBlock();
		if (!added) {
			common->FatalError("R_FrameAlloc: Mem_Alloc16() failed");
		}
		block->next = added;
	}
	block = block->next;
	StartBlock(block, size);
	return FrameBlockBase(block);
}

void *R_ClearedFrameAlloc(int bytes) {
	void *p = R_FrameAlloc(bytes);
	SIMDProcessor->Memset(p, 0, bytes);
	return p;
}

void R_FrameFree(void *) {
}

// ------------------------------------------------------------ static memory

void *R_StaticAlloc(int bytes) {
	tr.pc.c_alloc++;
	__atomic_fetch_add(&r_staticAllocCalls, 1u, __ATOMIC_SEQ_CST);
	tr.staticAllocCount += bytes;
	void *p = Mem_Alloc(bytes);
	if (!p && bytes != 0) {
		common->FatalError("R_StaticAlloc failed on %i bytes", bytes);
	}
	return p;
}

void *R_ClearedStaticAlloc(int bytes) {
	void *p = R_StaticAlloc(bytes);
	if (p) {
		SIMDProcessor->Memset(p, 0, bytes);
	}
	return p;
}

void R_StaticFree(void *data) {
	tr.pc.c_free++;
	Mem_Free(data);
}
