// The vertex cache: headers, static and frame-temporary blocks, the shared
// arenas and the fenced streaming ring of the ES 3.1 renderer.
#include "renderer/backend/VertexCache.h"

#include <cstdint>
#include <cstring>

#include "kalib/Heap.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/gl/gl_caps.h"
#include "renderer/gl/gl_recorder.h"

kaCVar r_showVertexCache("r_showVertexCache", "0", CVAR_INTEGER | CVAR_RENDERER, "");
kaCVar r_vertexBufferMegs("r_vertexBufferMegs", "32", CVAR_INTEGER | CVAR_RENDERER, "");

kaVertexCache vertexCache;

namespace {

const GLuint UNKNOWN_BINDING = ~0u;
// buffer-storage flags (ES 3.2 extension, desktop 4.4)
const GLbitfield MAP_PERSISTENT_BIT = 0x0040;
const GLbitfield MAP_COHERENT_BIT = 0x0080;

int RoundUp(int value, int multiple) {
	return (value + multiple - 1) / multiple * multiple;
}

// 32-bit indexes that all fit 16 bits.
bool FitsShort(const void *data, int size) {
	if (!data || size % 4) {
		return false;
	}
	const uint32_t *indexes = static_cast<const uint32_t *>(data);
	for (int i = 0; i < size / 4; i++) {
		if (indexes[i] > 0xFFFF) {
			return false;
		}
	}
	return true;
}

void PackShort(void *dst, const void *src, int count) {
	const uint32_t *in = static_cast<const uint32_t *>(src);
	uint16_t *out = static_cast<uint16_t *>(dst);
	for (int i = 0; i < count; i++) {
		out[i] = uint16_t(in[i]);
	}
}

// Copies caller data, or packs its 32-bit indexes to 16 bits (bytes is then
// the packed size).
void CopyOut(void *dst, const void *data, int bytes, bool pack16) {
	if (pack16) {
		PackShort(dst, data, bytes / 2);
	} else {
		memcpy(dst, data, size_t(bytes));
	}
}

void ListVertexCache_f(const kaCmdArgs &) {
	vertexCache.List();
}

}  // namespace

kaVertexCache::kaVertexCache() {
	currentFrame = 0;
	currentBoundVBO = currentBoundVBO_Index = UNKNOWN_BINDING;
	staticCountTotal = staticAllocTotal = 0;
	staticAllocThisFrame = staticCountThisFrame = 0;
	dynamicAllocThisFrame = 0;
	listNum = 0;
	virtualMemory = true;  // no GL before Init
	allocatingStream = false;
	pendingInPlace = nullptr;
	frameCount = 0;
	tempBuffers[0] = tempBuffers[1] = nullptr;
	tempOverflow = false;
	tempCapacity[0] = tempCapacity[1] = 0;
	tempWanted[0] = tempWanted[1] = TEMP_BUFFER_SIZE;
	tempWantedThisFrame = 0;
	EmptyLists();
	frameBytes = TEMP_BUFFER_SIZE;
	memset(arenas, 0, sizeof(arenas));
	for (int i = 0; i < RING_SEGMENTS; i++) {
		fences[i] = nullptr;
		fenceFailed[i] = false;
	}
	fencePending = false;
	persistent = nullptr;
	scratch = nullptr;
	scratchSize = 0;
	numArenas = 0;
	arenaSize = ARENA_SIZE;
	ringBuffer = 0;
	segmentSize = RING_SEGMENT_SIZE;
	segment = 0;
	segmentBase = 0;
	segmentOffset = 0;
	streaming = false;
}

kaVertexCache::~kaVertexCache() {
	FreeTempHeaders();
}

// ------------------------------------------------------------ header lists

void kaVertexCache::Unlink(vertCache_s *block) {
	block->next->prev = block->prev;
	block->prev->next = block->next;
	block->next = block->prev = block;
}

void kaVertexCache::InsertAfter(vertCache_s *block, vertCache_s *list) {
	block->next = list->next;
	block->prev = list;
	list->next->prev = block;
	list->next = block;
}

void kaVertexCache::EmptyList(vertCache_s *list) {
	list->next = list->prev = list;
}

void kaVertexCache::EmptyLists() {
	EmptyList(&freeStaticHeaders);
	// the temporary headers stay for the next frames: none is in use
	tempHeadersUsed = 0;
	EmptyList(&deferredFreeList);
	EmptyList(&staticHeaders);
}

int kaVertexCache::ListCount(const vertCache_s *list) {
	int count = 0;
	for (const vertCache_s *b = list->next; b != list; b = b->next) {
		count++;
	}
	return count;
}

// ------------------------------------------------------------ start-up and shutdown

void kaVertexCache::Init() {
	pendingInPlace = nullptr;
	staticCountTotal = staticAllocTotal = 0;
	staticAllocThisFrame = staticCountThisFrame = 0;
	dynamicAllocThisFrame = 0;
	cmdSystem->AddCommand("listVertexCache", ListVertexCache_f, CMD_FL_RENDERER, "lists vertex cache");
	if (r_vertexBufferMegs.GetInteger() <= 7) {
		r_vertexBufferMegs.InternalSetInteger(8);
	}

	virtualMemory = false;
	currentBoundVBO = currentBoundVBO_Index = UNKNOWN_BINDING;
	if (r_useVertexBuffers.GetBool() && glConfig.vertexBufferObjectAvailable) {
		common->Printf("using ARB_vertex_buffer_object memory\n");
		r_useIndexBuffers.InternalSetBool(true);
	} else {
		virtualMemory = true;
		r_useIndexBuffers.InternalSetBool(false);
		common->Printf("WARNING: vertex array range in virtual memory (SLOW)\n");
	}

	EmptyLists();
	// the temporary headers are made again for the way this start takes
	FreeTempHeaders();
	frameBytes = TEMP_BUFFER_SIZE;
	InitStreaming();

	FreeTempBuffers();
	if (streaming) {
		frameBytes = segmentSize;
	} else {
		// GL buffers begin with small stores, which the frames' use sizes from
		// there; client memory holds a whole frame's worth from the start
		const int first = virtualMemory ? frameBytes : TempBytesFor(TEMP_BUFFER_FIRST);
		for (int i = 0; i < 2; i++) {
			AllocInternal(nullptr, first, &tempBuffers[i], false, true);
			tempBuffers[i]->tag = TAG_FIXED;
			Unlink(tempBuffers[i]);
			tempCapacity[i] = first;
			tempWanted[i] = virtualMemory ? frameBytes : TEMP_BUFFER_FIRST;
		}
		tempWantedThisFrame = 0;
	}
	EndFrame();
}

void kaVertexCache::InitStreaming() {
	for (int i = 0; i < RING_SEGMENTS; i++) {
		fences[i] = nullptr;
		fenceFailed[i] = false;
	}
	persistent = nullptr;
	segment = 0;
	segmentBase = 0;
	segmentOffset = 0;
	fencePending = true;
	streaming = false;
	ringBuffer = 0;
	ShutdownArenas();
	if (virtualMemory || glConfig.rendererLevel != 3) {
		return;
	}

	arenaSize = ARENA_SIZE;
	segmentSize = RING_SEGMENT_SIZE;
	const GLsizeiptr ringBytes = GLsizeiptr(RING_SEGMENTS) * segmentSize;
	glrGenBuffers(1, &ringBuffer);
	glrBindBuffer(GL_COPY_WRITE_BUFFER, ringBuffer);
	if (glCaps.has_buffer_storage && glCaps.glBufferStorage && glCaps.glMapBufferRange) {
		const GLbitfield flags = GL_MAP_WRITE_BIT | MAP_PERSISTENT_BIT | MAP_COHERENT_BIT;
		glrBufferStorage(GL_COPY_WRITE_BUFFER, ringBytes, nullptr, flags);
		persistent = static_cast<unsigned char *>(glrMapBufferRange(GL_COPY_WRITE_BUFFER, 0, ringBytes, flags));
		if (!persistent) {
			// storage is immutable: start over with a plain buffer
			glrDeleteBuffers(1, &ringBuffer);
			glrGenBuffers(1, &ringBuffer);
			glrBindBuffer(GL_COPY_WRITE_BUFFER, ringBuffer);
			glrBufferData(GL_COPY_WRITE_BUFFER, ringBytes, nullptr, GL_STREAM_DRAW);
		}
	} else {
		glrBufferData(GL_COPY_WRITE_BUFFER, ringBytes, nullptr, GL_STREAM_DRAW);
	}
	glrBindBuffer(GL_COPY_WRITE_BUFFER, 0);
	streaming = true;
	common->Printf("vertex cache: %i x %ik %s ring, static data in %ik shared buffers%s\n", RING_SEGMENTS,
		segmentSize / 1024, persistent ? "persistent" : "mapped", arenaSize / 1024,
		glCaps.has_base_vertex ? ", base-vertex draws" : "");
}

// The arena buffers are not deleted: after a context loss their names mean
// nothing, and on a new context they may name someone else's objects.
void kaVertexCache::ShutdownArenas() {
	for (int i = 0; i < MAX_ARENAS; i++) {
		if (arenas[i].active) {
			range_alloc_deinit(&arenas[i].ranges);
		}
		memset(&arenas[i], 0, sizeof(arenas[i]));
	}
	numArenas = 0;
}

void kaVertexCache::Shutdown() {
	FreeClientMemory(&staticHeaders);
	FreeClientMemory(&deferredFreeList);
	FreeTempBuffers();
	headerAllocator.Shutdown();
	FreeTempHeaders();
	EmptyLists();
	ShutdownArenas();
	Mem_Free(scratch);
	scratch = nullptr;
	scratchSize = 0;
	persistent = nullptr;
	streaming = false;
	virtualMemory = true;  // no GL until the next Init
	ringBuffer = 0;
	staticCountTotal = staticAllocTotal = 0;
	pendingInPlace = nullptr;
}

// The client memory of the blocks on a list, for a shutdown that drops the
// headers without releasing them one by one.
void kaVertexCache::FreeClientMemory(vertCache_s *list) {
	for (vertCache_s *b = list->next; b != list; b = b->next) {
		if (b->arena < 0 && b->tag != TAG_TEMP) {
			Mem_Free(b->virtMem);
			b->virtMem = nullptr;
		}
	}
}

// The two temporary buffers are on no list: their client memory goes here.
void kaVertexCache::FreeTempBuffers() {
	for (int i = 0; i < 2; i++) {
		if (tempBuffers[i]) {
			Mem_Free(tempBuffers[i]->virtMem);
			tempBuffers[i]->virtMem = nullptr;
		}
		tempBuffers[i] = nullptr;
	}
}

void kaVertexCache::PurgeAll() {
	while (staticHeaders.next != &staticHeaders) {
		ActuallyFree(staticHeaders.next);
	}
}

// ------------------------------------------------------------ static blocks

void kaVertexCache::AddStaticHeaders() {
	for (int i = 0; i < HEADER_BLOCK; i++) {
		vertCache_s *block = headerAllocator.Alloc();
		memset(block, 0, sizeof(*block));
		if (!virtualMemory) {
			glrGenBuffers(1, &block->ownVbo);
			block->vbo = block->ownVbo;
		}
		block->arena = -1;
		InsertAfter(block, &freeStaticHeaders);
	}
}

// A free header whose own buffer last took a store for the same request
// (size, kind and use), when one is among the most recently released: the
// GL gives such a buffer its new bytes in the store it has, where a store of
// another size is made anew (allocated and cleared) and the old one freed.
// Without one, a header whose buffer holds no store among those, else the
// one of them released longest ago: the stores of the latest releases are
// the ones the next requests, alike from tic to tic, ask for.
vertCache_s *kaVertexCache::TakeFreeHeader(int size, bool indexBuffer, bool stream) {
	if (freeStaticHeaders.next == &freeStaticHeaders) {
		AddStaticHeaders();
	}
	const int MAX_LOOK = 16;
	vertCache_s *storeless = nullptr;
	vertCache_s *last = freeStaticHeaders.next;
	int looked = 0;
	for (vertCache_s *b = freeStaticHeaders.next; b != &freeStaticHeaders && looked < MAX_LOOK; b = b->next, looked++) {
		if (b->storeSize == size && b->storeIndex == indexBuffer && b->storeStream == stream) {
			return b;
		}
		if (!b->storeSize && !storeless) {
			storeless = b;
		}
		last = b;
	}
	return storeless ? storeless : last;
}

void kaVertexCache::Alloc(const void *data, int size, vertCache_s **buffer, bool indexBuffer) {
	AllocInternal(data, size, buffer, indexBuffer, false);
}

void kaVertexCache::AllocStream(const void *data, int size, vertCache_s **buffer) {
	AllocInternal(data, size, buffer, false, true);
}

void kaVertexCache::AllocInternal(const void *data, int size, vertCache_s **buffer, bool indexBuffer,
	bool stream) {
	*buffer = nullptr;
	if (size < 1) {
		common->Error("kaVertexCache::Alloc: size = %i\n", size);
	}
	vertCache_s *block = TakeFreeHeader(size, indexBuffer, stream);
	Unlink(block);
	InsertAfter(block, &staticHeaders);
	block->tag = TAG_USED;
	block->offset = 0;
	block->size = size;
	block->user = buffer;
	block->indexBuffer = indexBuffer;
	block->indexType = indexBuffer ? GL_UNSIGNED_INT : 0;
	block->frameUsed = currentFrame - 2;
	staticCountTotal++;
	staticAllocTotal += size;
	staticCountThisFrame++;
	staticAllocThisFrame += size;
	*buffer = block;

	allocatingStream = stream;
	if (streaming && !allocatingStream && ArenaAlloc(block, data)) {
		allocatingStream = false;
		return;
	}
	UploadBlock(block, data, stream);
	allocatingStream = false;
}

// Fills a block that keeps its own buffer, or its client memory.
void kaVertexCache::UploadBlock(vertCache_s *block, const void *data, bool stream) {
	const int size = block->size;
	if (!block->vbo) {
		block->virtMem = Mem_Alloc(size);
		if (data) {
			memcpy(block->virtMem, data, size_t(size));
		}
		return;
	}
	block->storeSize = size;
	block->storeIndex = block->indexBuffer;
	block->storeStream = stream;
	if (!block->indexBuffer) {
		BindArray(block->vbo);
		glrBufferData(GL_ARRAY_BUFFER, size, data, stream ? GL_STREAM_DRAW : GL_STATIC_DRAW);
		return;
	}
	BindElement(block->vbo);
	if (!FitsShort(data, size)) {
		glrBufferData(GL_ELEMENT_ARRAY_BUFFER, size, data, GL_STATIC_DRAW);
		return;
	}
	// packed in the kept scratch buffer and handed over with the store: an
	// empty store written through a mapping costs the GL a store and a map
	const int count = size / 4;
	glrBufferData(GL_ELEMENT_ARRAY_BUFFER, count * 2, Scratch(count * 2, data), GL_STATIC_DRAW);
	block->indexType = GL_UNSIGNED_SHORT;
	block->size = count * 2;
	staticAllocTotal -= size - block->size;
}

bool kaVertexCache::ArenaAlloc(vertCache_s *block, const void *data) {
	const bool pack16 = block->indexBuffer && FitsShort(data, block->size);
	const int alignment = block->indexBuffer ? 4 : VERTEX_ALIGN;
	const int bytes = RoundUp(pack16 ? block->size / 2 : block->size, alignment);
	if (bytes > arenaSize / 2) {
		return false;
	}

	int arena = -1;
	uint32_t offset = 0;
	for (int i = 0; i < numArenas && arena < 0; i++) {
		if (arenas[i].index == block->indexBuffer &&
			range_alloc_alloc(&arenas[i].ranges, uint32_t(bytes), uint32_t(alignment), &offset)) {
			arena = i;
		}
	}
	if (arena < 0) {
		if (numArenas == MAX_ARENAS) {
			return false;
		}
		arena_t &a = arenas[numArenas];
		if (!range_alloc_init(&a.ranges, uint32_t(arenaSize))) {
			return false;
		}
		a.active = true;
		a.index = block->indexBuffer;
		glrGenBuffers(1, &a.buffer);
		glrBindBuffer(GL_COPY_WRITE_BUFFER, a.buffer);
		glrBufferData(GL_COPY_WRITE_BUFFER, arenaSize, nullptr, GL_STATIC_DRAW);
		glrBindBuffer(GL_COPY_WRITE_BUFFER, 0);
		arena = numArenas++;
		if (!range_alloc_alloc(&a.ranges, uint32_t(bytes), uint32_t(alignment), &offset)) {
			return false;
		}
	}

	if (data) {
		ArenaUpload(arenas[arena].buffer, int(offset), data, block->size, pack16);
	}
	block->arena = arena;
	block->vbo = arenas[arena].buffer;
	block->offset = int(offset);
	staticAllocTotal += bytes - block->size;
	block->size = bytes;
	if (pack16) {
		block->indexType = GL_UNSIGNED_SHORT;
	}
	return true;
}

// Copies size bytes of caller data (packed to 16-bit indexes when asked) into
// an arena range: through the ring and a GPU copy when the current segment
// has room, else straight into the arena buffer.
void kaVertexCache::ArenaUpload(GLuint buffer, int offset, const void *data, int size, bool pack16) {
	const int bytes = pack16 ? size / 2 : size;
	if (glCaps.glCopyBufferSubData && bytes <= segmentSize - segmentOffset) {
		const int ringOffset = segmentBase + segmentOffset;
		RingWrite(ringOffset, data, bytes, pack16);
		segmentOffset += RoundUp(bytes, VERTEX_ALIGN);
		if (segmentOffset > segmentSize) {
			segmentOffset = segmentSize;
		}
		glrBindBuffer(GL_COPY_READ_BUFFER, ringBuffer);
		glrBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
		glrCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, ringOffset, offset, bytes);
		glrBindBuffer(GL_COPY_READ_BUFFER, 0);
		glrBindBuffer(GL_COPY_WRITE_BUFFER, 0);
		return;
	}

	glrBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
	WriteBuffer(GL_COPY_WRITE_BUFFER, offset, data, bytes, pack16,
		pack16 ? GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT : 0);
	glrBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// ------------------------------------------------------------ writes into the ring

// Writes bytes at an offset of the buffer bound to target: through a write
// mapping with the given access when mapping is asked for and available, else
// (or when the unmap reports the contents lost) with glBufferSubData.
void kaVertexCache::WriteBuffer(GLenum target, int offset, const void *data, int bytes, bool pack16,
	GLbitfield access) {
	void *mapped = nullptr;
	if (access && glCaps.has_map_buffer_range && glCaps.glMapBufferRange && glCaps.glUnmapBuffer) {
		mapped = glrMapBufferRange(target, offset, bytes, access);
	}
	if (mapped) {
		CopyOut(mapped, data, bytes, pack16);
		if (glrUnmapBuffer(target) == GL_TRUE) {
			return;
		}
	}
	glrBufferSubData(target, offset, bytes, pack16 ? Scratch(bytes, data) : data);
}

// Writes bytes at a ring offset, through the persistent mapping when there is one.
void kaVertexCache::RingWrite(int offset, const void *data, int bytes, bool pack16) {
	if (persistent) {
		CopyOut(persistent + offset, data, bytes, pack16);
		return;
	}
	glrBindBuffer(GL_COPY_WRITE_BUFFER, ringBuffer);
	WriteBuffer(GL_COPY_WRITE_BUFFER, offset, data, bytes, pack16,
		GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
	glrBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

// The scratch buffer, holding the packed indexes of data.
void *kaVertexCache::Scratch(int bytes, const void *data) {
	if (scratchSize < bytes) {
		Mem_Free(scratch);
		scratch = static_cast<unsigned char *>(Mem_Alloc(bytes));
		scratchSize = bytes;
	}
	PackShort(scratch, data, bytes / 2);
	return scratch;
}

// ------------------------------------------------------------ releasing and touching

void kaVertexCache::ActuallyFree(vertCache_s *block) {
	if (!block) {
		common->Error("kaVertexCache Free: NULL pointer");
	}
	if (block->user) {
		*block->user = nullptr;
		block->user = nullptr;
	}
	if (block->tag != TAG_TEMP) {
		staticCountTotal--;
		staticAllocTotal -= block->size;
		if (block->arena >= 0) {
			range_alloc_free(&arenas[block->arena].ranges, uint32_t(block->offset), uint32_t(block->size));
			block->arena = -1;
			block->offset = 0;
			block->vbo = block->ownVbo;
		} else if (block->virtMem) {
			Mem_Free(block->virtMem);
			block->virtMem = nullptr;
		}
	}
	block->tag = TAG_FREE;
	Unlink(block);
	InsertAfter(block, &freeStaticHeaders);
}

void kaVertexCache::Free(vertCache_s *block) {
	if (!block) {
		return;
	}
	if (block->tag == TAG_FREE) {
		common->FatalError("kaVertexCache Free: freed pointer");
	}
	if (block->tag == TAG_TEMP) {
		return;
	}
	block->user = nullptr;
	Unlink(block);
	InsertAfter(block, &deferredFreeList);
}

void kaVertexCache::Touch(vertCache_s *block) {
	if (!block) {
		common->Error("kaVertexCache Touch: NULL pointer");
	}
	if (block->tag == TAG_FREE) {
		common->FatalError("kaVertexCache Touch: freed pointer");
	}
	if (block->tag == TAG_TEMP) {
		return;
	}
	block->frameUsed = currentFrame;
	// A block waiting on the deferred list (it has no user any more) stays
	// there: moving it back would keep it allocated for good.
	if (!block->user) {
		return;
	}
	Unlink(block);
	InsertAfter(block, &staticHeaders);
}

// ------------------------------------------------------------ binding

void *kaVertexCache::Position(vertCache_s *block) {
	if (!block || block->tag == TAG_FREE) {
		common->FatalError("kaVertexCache::Position: bad vertCache_t (while drawing: <unknown>)");
	}
	if (!block->vbo) {
		return static_cast<unsigned char *>(block->virtMem) + block->offset;
	}
	if (r_showVertexCache.GetInteger() == 2) {
		if (block->tag == TAG_TEMP) {
			common->Printf("GL_ARRAY_BUFFER_ARB = %i + %i (%i bytes)\n", int(block->vbo), block->offset,
				block->size);
		} else {
			common->Printf("GL_ARRAY_BUFFER_ARB = %i (%i bytes)\n", int(block->vbo), block->size);
		}
	}
	if (block->indexBuffer) {
		BindElement(block->vbo);
	} else {
		BindArray(block->vbo);
	}
	return reinterpret_cast<void *>(intptr_t(block->offset));
}

void kaVertexCache::BindArray(GLuint buffer) {
	if (currentBoundVBO != buffer) {
		ForceBindArray(buffer);
	}
}

void kaVertexCache::BindElement(GLuint buffer) {
	if (currentBoundVBO_Index != buffer) {
		ForceBindElement(buffer);
	}
}

void kaVertexCache::ForceBindArray(GLuint buffer) {
	glrBindBuffer(GL_ARRAY_BUFFER, buffer);
	currentBoundVBO = buffer;
}

void kaVertexCache::ForceBindElement(GLuint buffer) {
	glrBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
	currentBoundVBO_Index = buffer;
}

void kaVertexCache::UnbindIndex() {
	if (currentBoundVBO_Index != 0) {
		ForceBindElement(0);
	}
}

void kaVertexCache::InvalidateBindings() {
	currentBoundVBO = currentBoundVBO_Index = UNKNOWN_BINDING;
}

int kaVertexCache::BaseVertex(const vertCache_s *block, int stride) {
	if (!streaming || !glCaps.has_base_vertex || !block || block->indexBuffer || !block->vbo || stride < 1 ||
		block->offset % stride) {
		return -1;
	}
	BindArray(block->vbo);
	return block->offset / stride;
}

// ------------------------------------------------------------ frame-temporary blocks

bool kaVertexCache::RingHasRoom(int size) const {
	return RoundUp(size, VERTEX_ALIGN) <= segmentSize - segmentOffset;
}

void kaVertexCache::AddTempHeaders() {
	tempHeaders.SetGranularity(HEADER_BLOCK);
	vertCache_s *chunk = new vertCache_s[HEADER_BLOCK];
	tempHeaderChunks.Append(chunk);
	for (int i = 0; i < HEADER_BLOCK; i++) {
		vertCache_s *header = &chunk[i];
		memset(header, 0, sizeof(*header));
		// what every temporary block has in common, set once: nothing
		// changes a temporary header but the allocation (and in the ring,
		// until the next start, every block is in the ring buffer)
		header->arena = -1;
		header->tag = TAG_TEMP;
		header->next = header->prev = header;
		if (streaming) {
			header->vbo = ringBuffer;
		}
		tempHeaders.Append(header);
	}
}

void kaVertexCache::FreeTempHeaders() {
	for (int i = 0; i < tempHeaderChunks.Num(); i++) {
		delete[] tempHeaderChunks[i];
	}
	tempHeaderChunks.Clear();
	tempHeaders.Clear();
	tempHeadersUsed = 0;
}

inline vertCache_s *kaVertexCache::TempHeader(int size) {
	if (tempHeadersUsed == tempHeaders.Num()) {
		AddTempHeaders();
	}
	vertCache_s *block = tempHeaders.Ptr()[tempHeadersUsed++];
	block->size = size;
	block->offset = dynamicAllocThisFrame;
	dynamicAllocThisFrame += size;
	return block;
}

vertCache_s *kaVertexCache::OwnTempBlock(const void *data, int size) {
	vertCache_s *block;
	AllocInternal(data, size, &block, false, true);
	Free(block);
	return block;
}

vertCache_s *kaVertexCache::AllocFrameTempBlock(const void *data, int size) {
	if (size < 1) {
		common->Error("kaVertexCache::AllocFrameTemp: size = %i\n", size);
	}
	if (streaming) {
		const int bytes = RoundUp(size, VERTEX_ALIGN);
		if (bytes > segmentSize - segmentOffset) {
			tempOverflow = true;
			return OwnTempBlock(data, size);
		}
		vertCache_s *block = TempHeader(size);
		block->vbo = ringBuffer;
		block->virtMem = nullptr;
		block->offset = segmentBase + segmentOffset;
		segmentOffset += bytes;
		if (pendingInPlace) {
			*pendingInPlace = persistent + block->offset;
			pendingInPlace = nullptr;
		} else if (data && persistent) {
			memcpy(persistent + block->offset, data, size_t(size));
		} else if (data) {
			RingWrite(block->offset, data, size, false);
		}
		return block;
	}

	// (without a temporary buffer, before Init, every request takes this way)
	const bool overflow = !tempBuffers[listNum] || dynamicAllocThisFrame + size > frameBytes;
	tempWantedThisFrame += size;
	if (overflow) {
		tempOverflow = true;
		return OwnTempBlock(data, size);
	}
	if (dynamicAllocThisFrame + size > tempCapacity[listNum]) {
		if (dynamicAllocThisFrame != 0) {
			// a frame larger than the recent ones: the rest of it goes to
			// blocks of their own, and the next frames get room for it
			return OwnTempBlock(data, size);
		}
		// nothing written yet: the buffer can simply be orphaned larger
		OrphanTempBuffer(TempBytesFor(size));
	}

	vertCache_s *block = TempHeader(size);
	const vertCache_s *temp = tempBuffers[listNum];
	block->vbo = temp->vbo;
	block->virtMem = temp->virtMem;
	if (block->vbo) {
		BindArray(block->vbo);
		glrBufferSubData(GL_ARRAY_BUFFER, block->offset, size, data);
	} else if (data) {
		memcpy(static_cast<unsigned char *>(block->virtMem) + block->offset, data, size_t(size));
	}
	return block;
}

vertCache_s *kaVertexCache::AllocFrameTempInPlace(int size, void **out) {
	*out = nullptr;
	if (!streaming || !persistent || size < 1 || !RingHasRoom(size)) {
		return nullptr;
	}
	pendingInPlace = out;
	return AllocFrameTemp(nullptr, size);
}

vertCache_s *kaVertexCache::AllocFrameTempIfRoom(const void *data, int size) {
	void *out;
	vertCache_s *block = AllocFrameTempInPlace(size, &out);
	if (block) {
		memcpy(out, data, size_t(size));
	}
	return block;
}

// ------------------------------------------------------------ streamed blocks written in place

void *kaVertexCache::AllocStreamInPlace(int size, vertCache_s **buffer) {
	*buffer = nullptr;
	if (virtualMemory || size < 1 || !glCaps.has_map_buffer_range || !glCaps.glMapBufferRange) {
		return nullptr;
	}
	AllocInternal(nullptr, size, buffer, false, true);
	vertCache_s *block = *buffer;
	BindArray(block->vbo);
	void *mapped = glrMapBufferRange(GL_ARRAY_BUFFER, 0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
	if (!mapped) {
		Free(block);
		*buffer = nullptr;
	}
	return mapped;
}

bool kaVertexCache::StreamWritten(vertCache_s **buffer) {
	vertCache_s *block = *buffer;
	if (!block) {
		return false;
	}
	BindArray(block->vbo);
	const bool unmapped = glCaps.glUnmapBuffer && glrUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
	if (!unmapped) {
		Free(block);
		*buffer = nullptr;
	}
	return unmapped;
}

void *kaVertexCache::RingReserve(int size, int alignment, GLuint *buffer, int *offset) {
	if (!streaming || !persistent || size < 1) {
		return nullptr;
	}
	if (alignment < 1) {
		alignment = 1;
	}
	const int base = segmentBase;
	const int start = RoundUp(base + segmentOffset, alignment) - base;
	if (start > segmentSize || size > segmentSize - start) {
		return nullptr;
	}
	// keep the write position on a whole number of vertexes for later blocks
	segmentOffset = RoundUp(start + size, VERTEX_ALIGN);
	if (segmentOffset > segmentSize) {
		segmentOffset = segmentSize;
	}
	*buffer = ringBuffer;
	*offset = base + start;
	return persistent + *offset;
}

// ------------------------------------------------------------ frames

void kaVertexCache::EndFrame() {
	if (r_showVertexCache.GetInteger()) {
		int usedCount = 0, usedBytes = 0;
		for (const vertCache_s *b = staticHeaders.next; b != &staticHeaders; b = b->next) {
			if (b->frameUsed == currentFrame) {
				usedCount++;
				usedBytes += b->size;
			}
		}
		// the frame's temporary blocks are its first headers (the ring's
		// quick path counts nothing else)
		int tempBytes = 0;
		for (int i = 0; i < tempHeadersUsed; i++) {
			tempBytes += tempHeaders[i]->size;
		}
		common->Printf("vertex dynamic:%i=%ik%s, static alloc:%i=%ik used:%i=%ik total:%i=%ik\n",
			tempHeadersUsed, tempBytes / 1024, tempOverflow ? "(OVERFLOW)" : "",
			staticCountThisFrame, staticAllocThisFrame / 1024, usedCount, usedBytes / 1024, staticCountTotal,
			staticAllocTotal / 1024);
	}

	tempWanted[listNum] = tempWantedThisFrame;
	currentFrame = tr.frameNumber;
	listNum = currentFrame & 1;
	if (streaming) {
		RingEndFrame();
		ForceBindArray(0);
		ForceBindElement(0);
	} else if (!virtualMemory && tempBuffers[listNum]) {
		// orphan the buffer this frame writes, so the GPU may still read the old one
		OrphanTempBuffer(TempBytesFor(tempWanted[0] > tempWanted[1] ? tempWanted[0] : tempWanted[1]));
		ForceBindArray(0);
		ForceBindElement(0);
	}

	staticCountThisFrame = staticAllocThisFrame = 0;
	dynamicAllocThisFrame = 0;
	tempWantedThisFrame = 0;
	tempOverflow = false;
	while (deferredFreeList.next != &deferredFreeList) {
		ActuallyFree(deferredFreeList.next);
	}
	frameCount++;
	tempHeadersUsed = 0;
}

// Half again the bytes asked for, in steps of 64 KiB, at most a frame's worth.
int kaVertexCache::TempBytesFor(int wanted) const {
	const int step = 65536;
	const int bytes = RoundUp(wanted + wanted / 2, step);
	return bytes < step ? step : bytes > frameBytes ? frameBytes : bytes;
}

// Gives the temporary buffer of this frame a fresh store of the given size.
void kaVertexCache::OrphanTempBuffer(int bytes) {
	if (virtualMemory || !tempBuffers[listNum]) {
		return;
	}
	ForceBindArray(tempBuffers[listNum]->vbo);
	glrBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
	tempCapacity[listNum] = bytes;
}

// Fences the segment just written and takes the first segment the GPU is
// done with: the next one, the one after, or this one again.
void kaVertexCache::RingEndFrame() {
	if (fencePending) {
		fences[segment] = glCaps.glFenceSync ? glrFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0) : nullptr;
		fenceFailed[segment] = fences[segment] == nullptr;
	}
	segmentOffset = segmentSize;
	fencePending = false;

	for (int step = 1; step <= RING_SEGMENTS; step++) {
		const int k = (segment + step) % RING_SEGMENTS;
		if (fenceFailed[k]) {
			continue;
		}
		if (fences[k]) {
			const GLenum state = glrClientWaitSync(fences[k], GL_SYNC_FLUSH_COMMANDS_BIT, 0);
			if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) {
				continue;
			}
			glrDeleteSync(fences[k]);
			fences[k] = nullptr;
		}
		segment = k;
		segmentBase = k * segmentSize;
		segmentOffset = 0;
		fencePending = true;
		return;
	}
}

void kaVertexCache::List() {
	common->Printf("%i megs working set\n", r_vertexBufferMegs.GetInteger());
	common->Printf("%i dynamic temp buffers of %ik\n", 2, frameBytes / 1024);
	common->Printf("%5i active static headers\n", ListCount(&staticHeaders));
	common->Printf("%5i free static headers\n", ListCount(&freeStaticHeaders));
	common->Printf("%5i free dynamic headers\n", tempHeaders.Num() - tempHeadersUsed);
	if (streaming) {
		common->Printf("Ring: %i segments of %ik, %s\n", RING_SEGMENTS, segmentSize / 1024,
			persistent ? "persistently mapped" : "mapped per write");
		for (int i = 0; i < numArenas; i++) {
			common->Printf("Shared %s buffer %i: %ik of %ik used\n", arenas[i].index ? "index" : "vertex", i,
				int(arenas[i].ranges.used / 1024), arenaSize / 1024);
		}
	}
	if (virtualMemory) {
		common->Printf("Vertex cache is in virtual memory (SLOW)\n");
	} else {
		common->Printf("Vertex cache is in ARB_vertex_buffer_object memory (FAST).\n");
	}
	common->Printf(r_useIndexBuffers.GetBool() ? "Index buffers are accelerated.\n" : "Index buffers are not used.\n");
}
