// The vertex cache: all vertex and index data the back end draws, in GL
// buffers. Callers hand it data and keep a block handle; the back end turns
// the handle into a buffer binding and an offset with Position.
//
// Static blocks (model and world geometry, shadow volumes, index arrays) stay
// until freed; frame-temporary blocks live until the next EndFrame. A block
// normally has a GL buffer of its own. On the ES 3.1 renderer static blocks
// are packed into shared 16 MiB buffers and frame-temporary data goes into a
// fenced three-segment streaming ring. Without vertex buffers everything is
// in client memory. Engine thread only.
#pragma once

#include <GLES3/gl3.h>

#include <cstring>

#include "kalib/containers/BlockAlloc.h"
#include "kalib/containers/List.h"
#include "renderer/gl/range_alloc.h"

// Header tags.
enum {
	TAG_FREE = 0,
	TAG_USED = 1,   // static
	TAG_FIXED = 2,  // the two temporary buffers
	TAG_TEMP = 3    // frame-temporary
};

// One header per block.
struct vertCache_s {
	GLuint vbo;          // buffer the data lives in; 0 = client memory
	GLuint ownVbo;       // the buffer created with the header
	int arena;           // shared buffer holding the block, -1 for none
	void *virtMem;       // client memory of the block when vbo is 0
	bool indexBuffer;    // bound to GL_ELEMENT_ARRAY_BUFFER
	GLenum indexType;    // 0 for vertex data, else GL_UNSIGNED_INT or GL_UNSIGNED_SHORT
	int offset;          // bytes into vbo or virtMem
	int size;            // bytes
	int tag;             // TAG_*
	vertCache_s **user;  // the caller's slot, nulled when the block is released
	vertCache_s *next, *prev;
	int frameUsed;       // frame of the last Touch
	// the request that last gave ownVbo its store: its size (0 for none), kind and use
	int storeSize;
	bool storeIndex;
	bool storeStream;
};
typedef vertCache_s vertCache_t;

class kaVertexCache {
public:
	static const int HEADER_BLOCK = 1024;
	static const int TEMP_BUFFER_SIZE = 2097152;
	// The temporary bytes a frame is first given room for (half again this).
	static const int TEMP_BUFFER_FIRST = 262144;
	static const int MAX_ARENAS = 64;
	static const int ARENA_SIZE = 16777216;
	static const int RING_SEGMENTS = 3;
	static const int RING_SEGMENT_SIZE = 8386560;
	// Vertex blocks in arenas and in the ring start at multiples of this: a
	// common multiple of the 60-byte draw vertex and the 16-byte shadow vertex.
	static const int VERTEX_ALIGN = 240;

	// In client memory until Init; the destructor hands the header blocks back.
	kaVertexCache();
	~kaVertexCache();
	kaVertexCache(const kaVertexCache &) = delete;
	kaVertexCache &operator=(const kaVertexCache &) = delete;

	// Start-up on a GL context.
	void Init();
	// Releases all headers; no GL calls.
	void Shutdown();
	// Releases every static block (the context is going away).
	void PurgeAll();

	// A static block holding a copy of size bytes; *buffer receives it.
	void Alloc(const void *data, int size, vertCache_s **buffer, bool indexBuffer = false);
	// A vertex block in its own buffer with stream usage.
	void AllocStream(const void *data, int size, vertCache_s **buffer);
	// As AllocStream, but returns a write mapping of the new buffer (null,
	// with *buffer null, when mapping is not possible).
	void *AllocStreamInPlace(int size, vertCache_s **buffer);
	// Unmaps a block filled through AllocStreamInPlace; on failure frees it
	// and nulls *buffer.
	bool StreamWritten(vertCache_s **buffer);

	// Frame-temporary vertex blocks, valid until the next EndFrame. A copy
	// into the persistent ring's room with a header at hand is served here;
	// the rest, and sizes below 1 with their error, take the checked form.
	vertCache_s *AllocFrameTemp(const void *data, int size) {
		// the room is a whole number of vertex alignments, so a size that
		// fits it fits rounded up too
		if (persistent && data && size > 0 && size <= segmentSize - segmentOffset &&
			tempHeadersUsed < tempHeaders.Num()) {
			vertCache_s *block = tempHeaders.Ptr()[tempHeadersUsed++];
			const int offset = segmentBase + segmentOffset;
			block->size = size;
			block->offset = offset;
			segmentOffset += (size + VERTEX_ALIGN - 1) / VERTEX_ALIGN * VERTEX_ALIGN;
			memcpy(persistent + offset, data, size_t(size));
			return block;
		}
		return AllocFrameTempBlock(data, size);
	}
	// A block in the persistently mapped ring; *out receives where to write.
	// Null when unavailable.
	vertCache_s *AllocFrameTempInPlace(int size, void **out);
	// As AllocFrameTemp, but only from the persistent ring's free room.
	vertCache_s *AllocFrameTempIfRoom(const void *data, int size);

	// Releases a static block at the end of the frame; null is allowed.
	void Free(vertCache_s *block);
	// Marks a static block used this frame.
	void Touch(vertCache_s *block);
	// Binds the block's buffer; the byte offset of its data (or the client
	// pointer when it lives in client memory).
	void *Position(vertCache_s *block);

	// The binding cache: compare first unless forced.
	void BindArray(GLuint buffer);
	void BindElement(GLuint buffer);
	void ForceBindArray(GLuint buffer);
	void ForceBindElement(GLuint buffer);
	// Unbinds the element buffer when one is bound.
	void UnbindIndex();
	// Forgets both cached bindings.
	void InvalidateBindings();

	// The block's offset in vertexes of stride bytes for a base-vertex draw,
	// with its buffer bound; -1 when that cannot be used for this block.
	int BaseVertex(const vertCache_s *block, int stride);
	// An aligned range in the current segment of the persistent ring: the
	// write pointer, with the ring buffer and the byte offset; null when
	// there is no room or no persistent ring.
	void *RingReserve(int size, int alignment, GLuint *buffer, int *offset);

	// The frame boundary.
	void EndFrame();
	// The GL store bytes of the temporary buffer now being written (0 without one).
	int TempCapacity() const { return tempBuffers[listNum] ? tempCapacity[listNum] : 0; }
	// The "listVertexCache" report.
	void List();
	bool IsFast() { return !virtualMemory; }

	// The frame the cache is in (the render system's frame count at the last
	// EndFrame).
	int currentFrame;

private:
	struct arena_t {
		range_alloc_t ranges;
		GLuint buffer;
		bool index;
		bool active;
	};

	// cached bindings, ~0u unknown
	GLuint currentBoundVBO;
	GLuint currentBoundVBO_Index;

	int staticCountTotal;
	int staticAllocTotal;
	int staticAllocThisFrame;
	int staticCountThisFrame;
	// the temporary buffer's bytes taken this frame (without a ring)
	int dynamicAllocThisFrame;

	int listNum;  // currentFrame mod 2: the temporary buffer in use
	bool virtualMemory;
	bool allocatingStream;
	void **pendingInPlace;
	int frameCount;
	vertCache_s *tempBuffers[2];
	bool tempOverflow;
	// GL buffers hold the temporary blocks of a frame in the bytes their last
	// orphaning gave them: about half again what the recent frames asked for,
	// so the driver clears and maps what is used rather than frameBytes.
	int tempCapacity[2];
	int tempWanted[2];        // bytes the last frame on each buffer asked for
	int tempWantedThisFrame;  // including blocks that went to buffers of their own

	kaBlockAlloc<vertCache_s, HEADER_BLOCK> headerAllocator;
	vertCache_s freeStaticHeaders;
	// The frame-temporary headers, on no list: the first tempHeadersUsed are
	// this frame's blocks, and EndFrame hands them all back at once. They are
	// arrays of HEADER_BLOCK of their own (tempHeaderChunks), not the static
	// headers' allocator, so that a frame fills them in address order.
	kaList<vertCache_s *> tempHeaders;
	kaList<vertCache_s *> tempHeaderChunks;
	int tempHeadersUsed;
	vertCache_s deferredFreeList;
	vertCache_s staticHeaders;

	int frameBytes;  // temporary bytes per frame: 2 MiB, or a ring segment
	arena_t arenas[MAX_ARENAS];

	// the streaming ring
	GLsync fences[RING_SEGMENTS];
	bool fenceFailed[RING_SEGMENTS];
	bool fencePending;
	unsigned char *persistent;
	unsigned char *scratch;
	int scratchSize;
	int numArenas;
	int arenaSize;
	GLuint ringBuffer;
	int segmentSize;
	int segment;
	int segmentBase;  // segment * segmentSize
	int segmentOffset;
	bool streaming;

	static void Unlink(vertCache_s *block);
	static void InsertAfter(vertCache_s *block, vertCache_s *list);
	static void EmptyList(vertCache_s *list);
	void EmptyLists();
	static int ListCount(const vertCache_s *list);

	void AllocInternal(const void *data, int size, vertCache_s **buffer, bool indexBuffer, bool stream);
	// AllocFrameTemp's checked form: every way a frame-temporary block is made.
	vertCache_s *AllocFrameTempBlock(const void *data, int size);
	// A frame-temporary header for size bytes, counted in this frame's use.
	vertCache_s *TempHeader(int size);
	void AddTempHeaders();
	void FreeTempHeaders();
	// A frame-temporary block in a buffer of its own, released at the frame's end.
	vertCache_s *OwnTempBlock(const void *data, int size);
	void AddStaticHeaders();
	vertCache_s *TakeFreeHeader(int size, bool indexBuffer, bool stream);
	void UploadBlock(vertCache_s *block, const void *data, bool stream);
	void ActuallyFree(vertCache_s *block);
	void FreeClientMemory(vertCache_s *list);
	void FreeTempBuffers();
	void InitStreaming();
	void ShutdownArenas();
	bool ArenaAlloc(vertCache_s *block, const void *data);
	void ArenaUpload(GLuint buffer, int offset, const void *data, int size, bool pack16);
	void WriteBuffer(GLenum target, int offset, const void *data, int bytes, bool pack16, GLbitfield access);
	void RingWrite(int offset, const void *data, int bytes, bool pack16);
	void *Scratch(int bytes, const void *data);
	void RingEndFrame();
	int TempBytesFor(int wanted) const;
	void OrphanTempBuffer(int bytes);
	bool RingHasRoom(int size) const;
};

extern kaVertexCache vertexCache;

class kaCVar;
// 1 prints the frame statistics at every EndFrame, 2 also every binding.
extern kaCVar r_showVertexCache;
// Reported by "listVertexCache"; sizes nothing.
extern kaCVar r_vertexBufferMegs;
