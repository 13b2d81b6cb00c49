// The vertex cache on a real context, in each of its memory modes: static and
// frame-temporary blocks read back from their buffers, index packing, reuse of
// released blocks, the arenas' layout, the fenced ring's turns and its
// overflow into static memory, in-place writes and the binding cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/gl/gl_caps.h"
#include "support/BackEndGL.h"
#include "support/EglContext.h"
#include "support/RendererDoubles.h"

namespace {

using tavro_test::RendererServices;

// Order matters here: Start and Ring both test for "at most MAPPED_RING", so the two ring modes
// must stay in front. The values also index modeNames, which has to follow the same order.
enum Mode { PERSISTENT_RING, MAPPED_RING, OWN_BUFFERS, CLIENT_MEMORY };
const char *const modeNames[] = {"PersistentRing", "MappedRing", "OwnBuffers", "ClientMemory"};

// Byte i is i * 7 + seed cut to eight bits, so seed 1 gives 1, 8, 15 and so on. Two seeds that
// differ modulo 256 differ at every position, which makes stale or misplaced data show up in a
// comparison. Seeds 256 apart give the same bytes.
std::vector<unsigned char> Bytes(int size, int seed) {
	std::vector<unsigned char> bytes(size_t(size), 0);
	for (int i = 0; i < size; i++) {
		bytes[size_t(i)] = (unsigned char)(i * 7 + seed);
	}
	return bytes;
}

class VertexCacheTest : public ::testing::Test {
protected:
	// Kept apart from SetUp so that a test can pick the mode itself, and can set console variables
	// that Init reads before the cache starts. Everything written here before vertexCache.Init
	// decides which memory mode Init takes.
	void Start(Mode m) {
		mode = m;
		context = std::make_unique<tavro_test::EglContext>(16, 16, 3);
		ASSERT_TRUE(context->Ok()) << context->Error();
		tavro_test::LoadGLFrom(context.get());
		// Must come after the GL entry points and caps are loaded, which would set it again, and
		// before Init. Without buffer storage the ring is still used, but mapped for each write.
		if (m == MAPPED_RING) {
			glCaps.has_buffer_storage = 0;
		}
		glConfig.vertexBufferObjectAvailable = true;
		glConfig.rendererLevel = m <= MAPPED_RING ? 3 : 2;
		// Client memory is reached through this variable alone; the context still reports vertex
		// buffers as available.
		r_useVertexBuffers.SetBool(m != CLIENT_MEMORY);
		tr.frameNumber = 0;
		vertexCache.Init();
	}
	// No purge here: it would write to the test's slots, which are gone.
	void TearDown() override {
		vertexCache.Shutdown();
		// glConfig and the GL caps outlive the fixture. Resetting them keeps one test's mode, or a
		// GL function it replaced, from reaching the next test.
		glConfig = glconfig_t();
		gl_caps_init(nullptr);
	}
	// The counter moves before EndFrame, so the cache closes the old frame with the new number
	// already in place.
	void NextFrame() {
		tr.frameNumber++;
		vertexCache.EndFrame();
	}
	// The block's bytes as the GPU holds them (or its client memory).
	std::vector<unsigned char> Contents(vertCache_s *block, int size) {
		// For a block with a buffer the result is only an offset dressed as a pointer, so it may
		// be read through only when vbo is 0.
		void *where = vertexCache.Position(block);
		std::vector<unsigned char> out(size_t(size), 0);
		if (!block->vbo) {
			memcpy(out.data(), where, size_t(size));
			return out;
		}
		// through a copy: a persistently mapped buffer cannot be mapped again
		GLuint copy;
		glGenBuffers(1, &copy);
		// The copy targets are used so that GL_ARRAY_BUFFER keeps the binding the cache has on
		// record. Binding there directly would make the cache skip a bind it needs later.
		glBindBuffer(GL_COPY_WRITE_BUFFER, copy);
		glBufferData(GL_COPY_WRITE_BUFFER, size, nullptr, GL_STREAM_READ);
		glBindBuffer(GL_COPY_READ_BUFFER, block->vbo);
		glCaps.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, block->offset, 0, size);
		// The map is not unsynchronized, so it waits for the copy above to finish and no glFinish
		// is needed here.
		const void *mapped = glCaps.glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, size, GL_MAP_READ_BIT);
		// An ASSERT cannot be used in a function that returns a value. If the map fails, the test
		// is marked failed, zeros are returned and the copy buffer is still deleted.
		EXPECT_NE(mapped, nullptr);
		if (mapped) {
			memcpy(out.data(), mapped, size_t(size));
			glCaps.glUnmapBuffer(GL_COPY_WRITE_BUFFER);
		}
		glBindBuffer(GL_COPY_READ_BUFFER, 0);
		glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
		glDeleteBuffers(1, &copy);
		return out;
	}
	bool Ring() const { return mode <= MAPPED_RING; }

	RendererServices services;
	// Destroyed with the fixture, after TearDown, so the cache's Shutdown still has a context for
	// its GL calls.
	std::unique_ptr<tavro_test::EglContext> context;
	Mode mode = OWN_BUFFERS;
};

// The parameter comes in as a mix-in, which leaves VertexCacheTest a plain fixture that the TEST_F
// cases below can use as well.
class VertexCacheModes : public VertexCacheTest, public ::testing::WithParamInterface<Mode> {
protected:
	void SetUp() override { Start(GetParam()); }
};

TEST_P(VertexCacheModes, StaticAndTemporaryBlocksHoldTheirData) {
	const std::vector<unsigned char> verts = Bytes(600, 1);
	vertCache_s *vertBlock;
	vertexCache.Alloc(verts.data(), 600, &vertBlock);
	ASSERT_NE(vertBlock, nullptr);
	EXPECT_EQ(vertBlock->tag, TAG_USED);
	// The header remembers the address of the caller's pointer, not just its value. That is how a
	// purge can null the pointer later, and why the slot must outlive the block or be left alone.
	EXPECT_EQ(vertBlock->user, &vertBlock);
	EXPECT_EQ(Contents(vertBlock, 600), verts);

	// indexes below 65536 are stored as shorts; one of 65536 keeps them all 32-bit
	const uint32_t small[] = {0, 1, 2, 65535, 7, 9};
	const uint32_t large[] = {0, 1, 65536};
	vertCache_s *smallBlock, *largeBlock;
	vertexCache.Alloc(small, sizeof(small), &smallBlock, true);
	vertexCache.Alloc(large, sizeof(large), &largeBlock, true);
	EXPECT_EQ(largeBlock->indexType, GLenum(GL_UNSIGNED_INT));
	EXPECT_EQ(Contents(largeBlock, sizeof(large)),
		std::vector<unsigned char>((const unsigned char *)large, (const unsigned char *)large + sizeof(large)));
	if (mode == CLIENT_MEMORY) {
		EXPECT_EQ(smallBlock->indexType, GLenum(GL_UNSIGNED_INT));
	} else {
		EXPECT_EQ(smallBlock->indexType, GLenum(GL_UNSIGNED_SHORT));
		EXPECT_EQ(smallBlock->size, 12);
		const uint16_t packed[] = {0, 1, 2, 65535, 7, 9};
		EXPECT_EQ(Contents(smallBlock, 12),
			std::vector<unsigned char>((const unsigned char *)packed, (const unsigned char *)packed + 12));
	}

	// The ring has three segments, so the fourth frame writes one of them a second time. The
	// static block is checked again after the loop to show that the temporary writes left it
	// alone.
	for (int frame = 0; frame < 4; frame++) {
		// The seeds run 0 to 3 and 50 to 53, so no two blocks of the loop share a pattern and a
		// block left over from an earlier frame cannot pass.
		const std::vector<unsigned char> a = Bytes(300, frame), b = Bytes(60, 50 + frame);
		vertCache_s *first = vertexCache.AllocFrameTemp(a.data(), 300);
		vertCache_s *second = vertexCache.AllocFrameTemp(b.data(), 60);
		EXPECT_EQ(first->tag, TAG_TEMP);
		EXPECT_EQ(Contents(first, 300), a) << frame;
		EXPECT_EQ(Contents(second, 60), b) << frame;
		if (!Ring()) {
			// each frame starts over at the front of its temporary buffer
			EXPECT_EQ(first->offset, 0);
			EXPECT_EQ(second->offset, 300);
		}
		glFinish();
		NextFrame();
	}
	EXPECT_EQ(Contents(vertBlock, 600), verts);
}

// Temporary headers come 1024 at a time: a frame that takes more than one
// batch gets a header of its own for every block, and the later frames reuse
// them all without taking more.
TEST_P(VertexCacheModes, TemporaryHeadersPastOneBatchAndAcrossFrames) {
	// 1025 blocks need a second batch of headers. That makes 2048 in all, of which 2048 - 1025 =
	// 1023 are free during the frame and all 2048 after it ends.
	const int count = kaVertexCache::HEADER_BLOCK + 1;
	for (int frame = 0; frame < 2; frame++) {
		std::vector<vertCache_s *> blocks;
		for (int i = 0; i < count; i++) {
			// The vector dies at the end of each pass, so the cache must have taken the bytes
			// before AllocFrameTemp returns; the reads further down depend on it.
			const std::vector<unsigned char> data = Bytes(60, i + frame);
			blocks.push_back(vertexCache.AllocFrameTemp(data.data(), 60));
		}
		// Sorting brings equal pointers together, so std::unique reaches the end only if no header
		// was handed out twice. The copy keeps blocks in the order of allocation for the offset
		// checks.
		std::vector<vertCache_s *> distinct = blocks;
		std::sort(distinct.begin(), distinct.end());
		EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << frame;
		// The first header, the last of the first batch and the first of the second: the places
		// where a batch begins or ends.
		for (int i : {0, kaVertexCache::HEADER_BLOCK - 1, kaVertexCache::HEADER_BLOCK}) {
			vertCache_s *block = blocks[size_t(i)];
			EXPECT_EQ(block->tag, TAG_TEMP);
			EXPECT_EQ(block->size, 60);
			EXPECT_EQ(block->user, nullptr);
			EXPECT_FALSE(block->indexBuffer);
			// In the ring each 60-byte block takes a full 240 bytes, so block 1024 lies 245760
			// bytes after the first. Elsewhere blocks are packed end to end and it lies 61440
			// bytes after.
			EXPECT_EQ(block->offset - blocks[0]->offset, i * (Ring() ? kaVertexCache::VERTEX_ALIGN : 60));
			EXPECT_EQ(Contents(block, 60), Bytes(60, i + frame)) << frame << " " << i;
		}
		// Taking the text empties the capture, so the search below sees only what List prints.
		services.TakePrinted();
		vertexCache.List();
		EXPECT_NE(services.TakePrinted().find(" 1023 free dynamic headers\n"), std::string::npos) << frame;
		glFinish();
		NextFrame();
	}
	vertexCache.List();
	EXPECT_NE(services.TakePrinted().find(" 2048 free dynamic headers\n"), std::string::npos);
}

TEST_P(VertexCacheModes, ReleasedBlocksAreReusedAfterTheFrame) {
	const std::vector<unsigned char> data = Bytes(480, 3);
	vertCache_s *block, *kept;
	vertexCache.Alloc(data.data(), 480, &block);
	vertexCache.Alloc(data.data(), 480, &kept);
	// The header stays readable after its release because headers are recycled rather than
	// deleted. Its address is kept to recognise it when it is handed out again.
	vertCache_s *const header = block;
	const GLuint vbo = block->vbo;
	const int offset = block->offset;

	vertexCache.Free(block);
	vertexCache.Free(block);  // twice in a frame: still only waiting
	vertexCache.Free(nullptr);
	// Free only queues the block. Its tag and bytes hold until EndFrame, so draws already made in
	// this frame can still read them.
	EXPECT_EQ(header->tag, TAG_USED);
	EXPECT_EQ(Contents(header, 480), data);
	NextFrame();
	EXPECT_EQ(header->tag, TAG_FREE);
	EXPECT_THROW(vertexCache.Free(header), TestFatalError);
	EXPECT_EQ(services.services.common.lastError, "kaVertexCache Free: freed pointer");
	EXPECT_THROW(vertexCache.Touch(header), TestFatalError);
	EXPECT_THROW(vertexCache.Position(header), TestFatalError);
	EXPECT_EQ(services.services.common.lastError,
		"kaVertexCache::Position: bad vertCache_t (while drawing: <unknown>)");

	// The second block still holds its place, so the released one leaves a gap of exactly this
	// size, and the same header, buffer and offset come back.
	vertCache_s *again;
	vertexCache.Alloc(data.data(), 480, &again);
	EXPECT_EQ(again, header);
	EXPECT_EQ(again->vbo, vbo);
	EXPECT_EQ(again->offset, offset);

	// a purge releases everything and clears the callers' slots
	vertexCache.PurgeAll();
	EXPECT_EQ(again, nullptr);
	EXPECT_EQ(kept, nullptr);
}

// Released blocks come back to requests of their own size, kind and use in
// whatever order those are made; each holds its new bytes, and an index
// array's packing follows its new indexes, not the ones before.
TEST_P(VertexCacheModes, ReleasedBuffersServeRequestsOfTheirSize) {
	struct request_s {
		int size;
		bool index;
	};
	// 480 bytes appears once as vertexes and once as indexes, so matching on size alone would hand
	// a buffer to the wrong kind of request.
	const request_s requests[] = {{480, false}, {960, false}, {24, true}, {480, true}};
	const int count = int(sizeof(requests) / sizeof(requests[0]));
	std::vector<GLuint> held(size_t(count), 0);
	for (int round = 0; round < 3; round++) {
		vertCache_s *blocks[count];
		for (int k = 0; k < count; k++) {
			// the last frame's order turned round
			const int r = round % 2 ? count - 1 - k : k;
			// round * 8 + r is different for each of the twelve allocations, as r stays below 4.
			std::vector<unsigned char> bytes = Bytes(requests[r].size, round * 8 + r);
			if (requests[r].index) {
				// 32-bit indexes, over 16 bits in the second round only
				uint32_t *indexes = reinterpret_cast<uint32_t *>(bytes.data());
				for (int i = 0; i < requests[r].size / 4; i++) {
					// Outside the second round the largest index is 119 * 3 + 3 = 360, which packs
					// into a short. In the second round all of them are 70000 or more, so the same
					// request switches to 32 bits and then back.
					indexes[i] = uint32_t(i * 3 + r) + (round == 1 ? 70000u : 0u);
				}
				vertexCache.Alloc(bytes.data(), requests[r].size, &blocks[r], true);
				const bool wide = round == 1 || mode == CLIENT_MEMORY;
				EXPECT_EQ(blocks[r]->indexType, GLenum(wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT)) << round << r;
				if (!wide) {
					std::vector<unsigned char> packed(size_t(requests[r].size / 2), 0);
					for (int i = 0; i < requests[r].size / 4; i++) {
						const uint16_t v = uint16_t(indexes[i]);
						memcpy(&packed[size_t(i) * 2], &v, 2);
					}
					bytes = packed;
				}
			} else {
				vertexCache.AllocStream(bytes.data(), requests[r].size, &blocks[r]);
			}
			EXPECT_EQ(Contents(blocks[r], int(bytes.size())), bytes) << round << r;
			// Only a block with a buffer of its own can be expected to get the same one back.
			// Arena blocks share theirs, client memory has none, and the first round has nothing
			// to compare with.
			if (round > 0 && blocks[r]->arena < 0 && blocks[r]->vbo) {
				EXPECT_EQ(blocks[r]->vbo, held[size_t(r)]) << round << r;
			}
			held[size_t(r)] = blocks[r]->vbo;
		}
		for (int r = 0; r < count; r++) {
			// All blocks are queued before the frame ends, so the next round finds every one of
			// them free, whatever order it asks in.
			vertexCache.Free(blocks[r]);
		}
		glFinish();
		NextFrame();
	}
}

TEST_P(VertexCacheModes, BadSizesAndNullHandles) {
	// The pointer starts as a junk value that is not null, so finding null afterwards proves that
	// Alloc cleared the slot before it raised the error.
	vertCache_s *block = reinterpret_cast<vertCache_s *>(1);
	EXPECT_THROW(vertexCache.Alloc("x", 0, &block), kaException);
	EXPECT_EQ(services.services.common.lastError, "kaVertexCache::Alloc: size = 0\n");
	EXPECT_EQ(block, nullptr);
	EXPECT_THROW(vertexCache.AllocFrameTemp("x", 0), kaException);
	EXPECT_EQ(services.services.common.lastError, "kaVertexCache::AllocFrameTemp: size = 0\n");
	EXPECT_THROW(vertexCache.Touch(nullptr), kaException);
	EXPECT_THROW(vertexCache.Position(nullptr), TestFatalError);
	// The variant that may refuse treats a bad size as a refusal and raises no error, unlike
	// AllocFrameTemp above.
	EXPECT_EQ(vertexCache.AllocFrameTempIfRoom("x", 0), nullptr);
	void *out = &out;
	EXPECT_EQ(vertexCache.AllocFrameTempInPlace(-1, &out), nullptr);
	EXPECT_EQ(out, nullptr);
}

TEST_P(VertexCacheModes, TemporaryOverflowLivesOneFrame) {
	// more than a frame's temporary space in one frame
	const int size = kaVertexCache::RING_SEGMENT_SIZE / 3;
	std::vector<unsigned char> data = Bytes(size, 9);
	r_showVertexCache.SetInteger(1);
	services.TakePrinted();
	vertCache_s *last = nullptr;
	for (int i = 0; i < 4; i++) {
		last = vertexCache.AllocFrameTemp(data.data(), size);
	}
	// TAG_USED marks the block as taken from static memory. The caller never frees it; the end of
	// the frame does, as the tag check after NextFrame shows.
	EXPECT_EQ(last->tag, TAG_USED);
	EXPECT_EQ(Contents(last, size), data);
	NextFrame();
	const std::string printed = services.TakePrinted();
	EXPECT_NE(printed.find("(OVERFLOW), static alloc:"), std::string::npos) << printed;
	EXPECT_EQ(last->tag, TAG_FREE);
	NextFrame();
	EXPECT_EQ(services.TakePrinted().find("OVERFLOW"), std::string::npos);
	r_showVertexCache.SetInteger(0);
}

TEST_P(VertexCacheModes, BindingsAreCachedUntilInvalidated) {
	const std::vector<unsigned char> data = Bytes(240, 4);
	vertCache_s *block;
	vertexCache.Alloc(data.data(), 240, &block);
	vertexCache.Position(block);
	if (mode == CLIENT_MEMORY) {
		EXPECT_EQ(vertexCache.Position(block), block->virtMem);
		return;
	}
	GLint bound = 0;
	glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
	EXPECT_EQ(GLuint(bound), block->vbo);

	glBindBuffer(GL_ARRAY_BUFFER, 0);  // behind the cache's back
	// The cache compares with its own record and skips the GL call, so the zero binding made above
	// stays.
	vertexCache.Position(block);
	glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
	EXPECT_EQ(bound, 0) << "the cache believes the buffer is still bound";
	// Code that binds buffers without the cache has to call this before the next Position, or
	// later draws read from whatever buffer is really bound.
	vertexCache.InvalidateBindings();
	EXPECT_EQ(vertexCache.Position(block), reinterpret_cast<void *>(intptr_t(block->offset)));
	glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
	EXPECT_EQ(GLuint(bound), block->vbo);

	const uint32_t indexes[] = {0, 1, 2};
	vertCache_s *index;
	vertexCache.Alloc(indexes, sizeof(indexes), &index, true);
	vertexCache.Position(index);
	glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
	EXPECT_EQ(GLuint(bound), index->vbo);
	// With no element buffer bound, GL takes the index argument of a draw as a client pointer
	// instead of an offset.
	vertexCache.UnbindIndex();
	glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
	EXPECT_EQ(bound, 0);
}

// The prefix is empty and the last part comes from modeNames, so a test is called, for example,
// VertexCacheModes.BadSizesAndNullHandles/MappedRing.
INSTANTIATE_TEST_SUITE_P(, VertexCacheModes,
	::testing::Values(PERSISTENT_RING, MAPPED_RING, OWN_BUFFERS, CLIENT_MEMORY),
	[](const ::testing::TestParamInfo<Mode> &info) { return modeNames[info.param]; });

// ------------------------------------------------------------ the ES 3.1 ring and arenas

class VertexCacheRing : public VertexCacheTest {
protected:
	void SetUp() override { Start(PERSISTENT_RING); }
	// The whole segments that lie before the block, by integer division. It has meaning only for
	// ring blocks, as a static block's offset counts from the start of another buffer.
	int Segment(const vertCache_s *block) { return block->offset / kaVertexCache::RING_SEGMENT_SIZE; }
};

TEST_F(VertexCacheRing, StartsWithItsMessages) {
	const std::string printed = services.TakePrinted();
	EXPECT_NE(printed.find("using ARB_vertex_buffer_object memory\n"), std::string::npos);
	EXPECT_NE(printed.find(std::string("vertex cache: 3 x 8190k persistent ring, static data in 16384k shared "
		"buffers") + (glCaps.has_base_vertex ? ", base-vertex draws\n" : "\n")), std::string::npos) << printed;
	EXPECT_TRUE(vertexCache.IsFast());
	EXPECT_TRUE(r_useIndexBuffers.GetBool());
	EXPECT_EQ(services.commands.commands.count("listVertexCache"), 1u);

	vertexCache.List();
	const std::string list = services.TakePrinted();
	EXPECT_EQ(list.find("32 megs working set\n"), 0u) << list;
	EXPECT_NE(list.find("2 dynamic temp buffers of 8190k\n"), std::string::npos) << list;
	EXPECT_NE(list.find("Ring: 3 segments of 8190k, persistently mapped\n"), std::string::npos);
	EXPECT_NE(list.find("Vertex cache is in ARB_vertex_buffer_object memory (FAST).\nIndex buffers are "
		"accelerated.\n"), std::string::npos);
}

TEST_F(VertexCacheRing, BlocksAreLaidOutInWholeVertexes) {
	vertCache_s *a = vertexCache.AllocFrameTemp(Bytes(240, 0).data(), 240);
	vertCache_s *b = vertexCache.AllocFrameTemp(Bytes(241, 0).data(), 241);
	vertCache_s *c = vertexCache.AllocFrameTemp(Bytes(16, 0).data(), 16);
	EXPECT_EQ(b->offset - a->offset, 240);
	// 241 bytes is one more than a vertex alignment, so the block takes two of them, 480 bytes.
	EXPECT_EQ(c->offset - b->offset, 480);
	EXPECT_EQ(a->vbo, c->vbo);

	vertCache_s *v1, *v2, *i1, *i2, *huge;
	vertexCache.Alloc(Bytes(100, 0).data(), 100, &v1);
	vertexCache.Alloc(Bytes(60, 0).data(), 60, &v2);
	const uint32_t three[] = {1, 2, 3};
	vertexCache.Alloc(three, sizeof(three), &i1, true);
	vertexCache.Alloc(three, sizeof(three), &i2, true);
	EXPECT_GE(v1->arena, 0);
	EXPECT_EQ(v1->arena, v2->arena);
	EXPECT_EQ(v1->size, 240);
	EXPECT_EQ(v2->offset % 240, 0);
	EXPECT_NE(v2->offset, v1->offset);
	EXPECT_GE(i1->arena, 0);
	EXPECT_NE(i1->arena, v1->arena) << "index and vertex data share no arena";
	EXPECT_EQ(i1->size, 8);  // three shorts rounded up to 4
	EXPECT_EQ(i2->offset - i1->offset, 8);
	EXPECT_EQ(Contents(i2, 6), std::vector<unsigned char>({1, 0, 2, 0, 3, 0}));
	// Offsets are multiples of 240, so a 60-byte vertex always starts on a whole index; offset 240
	// is vertex 4. Index blocks, and strides such as 7 that do not divide 240, get -1.
	EXPECT_EQ(vertexCache.BaseVertex(v2, 60), glCaps.has_base_vertex ? v2->offset / 60 : -1);
	EXPECT_EQ(vertexCache.BaseVertex(i1, 60), -1);
	EXPECT_EQ(vertexCache.BaseVertex(v2, 7), -1);

	// more than half an arena keeps its own buffer
	const std::vector<unsigned char> big = Bytes(9 << 20, 5);
	vertexCache.Alloc(big.data(), int(big.size()), &huge);
	EXPECT_EQ(huge->arena, -1);
	EXPECT_EQ(huge->vbo, huge->ownVbo);
	EXPECT_EQ(Contents(huge, int(big.size())), big);

	// a released arena range comes back to the arena, and the header to its own buffer
	vertCache_s *freed = v1;
	vertexCache.Free(v1);
	NextFrame();
	EXPECT_EQ(freed->arena, -1);
	EXPECT_EQ(freed->vbo, freed->ownVbo);
	vertCache_s *v3;
	vertexCache.Alloc(Bytes(240, 0).data(), 240, &v3);
	EXPECT_EQ(v3->arena, v2->arena);
	// The first block's range at the front of the arena has been merged back and is handed out
	// again, ahead of the free space behind the second block.
	EXPECT_EQ(v3->offset, 0);
}

// A block takes whole vertex alignments of the segment: the last of them are
// served, and a block whose rounded size passes the segment's end goes to a
// buffer of its own even when its bytes alone would fit.
TEST_F(VertexCacheRing, TheSegmentsLastVertexesAndNoMore) {
	const int align = kaVertexCache::VERTEX_ALIGN;
	struct Case {
		int room;  // bytes of the segment left
		int size;
		bool inRing;
	};
	// With the alignment at 240: 480 bytes left take a block of 241, which rounds to 480. 240 left
	// take blocks of 240 or 1, but 241 would need 480 and is turned away.
	const Case cases[] = {
		{2 * align, align + 1, true},
		{align, align, true},
		{align, align + 1, false},
		{align, 1, true},
	};
	for (const Case &c : cases) {
		// Both the segment and the room are multiples of 240, so the filling block is not rounded
		// up and leaves exactly c.room bytes.
		const int filled = kaVertexCache::RING_SEGMENT_SIZE - c.room;
		const std::vector<unsigned char> fill = Bytes(filled, 1), data = Bytes(c.size, 2);
		vertCache_s *first = vertexCache.AllocFrameTemp(fill.data(), filled);
		ASSERT_EQ(first->tag, TAG_TEMP);
		vertCache_s *block = vertexCache.AllocFrameTemp(data.data(), c.size);
		EXPECT_EQ(block->tag, c.inRing ? TAG_TEMP : TAG_USED) << c.room << " " << c.size;
		if (c.inRing) {
			EXPECT_EQ(block->offset - first->offset, filled);
			EXPECT_EQ(Segment(block), Segment(first));
			// and nothing after it
			EXPECT_EQ(vertexCache.AllocFrameTemp("abcd", 4)->tag, TAG_USED);
		}
		EXPECT_EQ(Contents(block, c.size), data);
		// Lets the fences signal so that the next case gets an empty segment. If the ring stayed
		// on the full one, the filling block would not be a temporary one.
		glFinish();
		NextFrame();
	}
}

TEST_F(VertexCacheRing, FrameStatisticsCountTouchedBlocks) {
	const std::vector<unsigned char> data = Bytes(2048, 2);
	vertCache_s *touched, *idle, *dropped;
	vertexCache.Alloc(data.data(), 2048, &touched);
	vertexCache.Alloc(data.data(), 2048, &idle);
	vertexCache.Alloc(data.data(), 480, &dropped);
	vertCache_s *const droppedHeader = dropped;
	vertexCache.Free(dropped);
	vertexCache.Touch(dropped);  // a queued block stays queued
	vertexCache.Touch(touched);
	vertexCache.AllocFrameTemp(data.data(), 1024);
	vertexCache.AllocFrameTemp(data.data(), 1024);
	r_showVertexCache.SetInteger(2);
	services.TakePrinted();
	vertexCache.Position(touched);
	// 2048 bytes round up to nine alignments of 240, which is 2160.
	EXPECT_EQ(services.TakePrinted(), "GL_ARRAY_BUFFER_ARB = " + std::to_string(touched->vbo) + " (2160 bytes)\n");
	NextFrame();
	// static sizes as asked for this frame, rounded to whole vertexes in the totals
	EXPECT_EQ(services.TakePrinted(), "vertex dynamic:2=2k, static alloc:3=4k used:1=2k total:3=4k\n");
	EXPECT_EQ(droppedHeader->tag, TAG_FREE);
	r_showVertexCache.SetInteger(0);
}

// Replaces glClientWaitSync and reports each fence as not yet reached. The calling convention has
// to match the GL function pointer it is assigned to.
GLenum GL_APIENTRY BusyWait(GLsync, GLbitfield, GLuint64) {
	return GL_TIMEOUT_EXPIRED;
}
GLsync GL_APIENTRY NoFence(GLenum, GLbitfield) {
	return nullptr;
}

TEST_F(VertexCacheRing, SegmentsTurnOnlyWhenTheirFencesSignal) {
	std::vector<int> segments;
	for (int frame = 0; frame < 4; frame++) {
		segments.push_back(Segment(vertexCache.AllocFrameTemp("abcd", 4)));
		glFinish();
		NextFrame();
	}
	// The first frame writes segment 1, not 0, and the turn wraps after 2.
	EXPECT_EQ(segments, std::vector<int>({1, 2, 0, 1}));

	// the GPU still reads every other segment: this one is kept to its end
	auto realWait = glCaps.glClientWaitSync;
	glCaps.glClientWaitSync = BusyWait;
	EXPECT_EQ(Segment(vertexCache.AllocFrameTemp("abcd", 4)), 2);
	NextFrame();
	NextFrame();
	// Two frame ends without a signalled fence leave the ring no segment to write. AllocFrameTemp
	// then falls back to static memory, while AllocFrameTempIfRoom returns null and leaves the
	// choice to its caller.
	vertCache_s *overflow = vertexCache.AllocFrameTemp("abcd", 4);
	EXPECT_EQ(overflow->tag, TAG_USED) << "no ring room: a static block for this frame";
	EXPECT_EQ(vertexCache.AllocFrameTempIfRoom("abcd", 4), nullptr);
	glCaps.glClientWaitSync = realWait;
	glFinish();
	NextFrame();
	vertCache_s *back = vertexCache.AllocFrameTemp("abcd", 4);
	EXPECT_EQ(back->tag, TAG_TEMP);
	EXPECT_EQ(Segment(back), 0);

	// a segment whose fence could not be made is never taken again
	auto realFence = glCaps.glFenceSync;
	glCaps.glFenceSync = NoFence;
	// Only this frame end runs without fences, so only segment 0, the one just written, is left
	// without one. The four frames that follow are enough for it to come round again if it were
	// still in the turn.
	NextFrame();
	glCaps.glFenceSync = realFence;
	for (int frame = 0; frame < 4; frame++) {
		glFinish();
		NextFrame();
		EXPECT_NE(Segment(vertexCache.AllocFrameTemp("abcd", 4)), 0) << frame;
	}
}

TEST_F(VertexCacheRing, InPlaceWrites) {
	void *out = nullptr;
	vertCache_s *block = vertexCache.AllocFrameTempInPlace(120, &out);
	ASSERT_NE(block, nullptr);
	ASSERT_NE(out, nullptr);
	const std::vector<unsigned char> data = Bytes(120, 8);
	memcpy(out, data.data(), 120);
	// The bytes written through the pointer are there without any closing call, which is what sets
	// ring blocks apart from the stream block at the end of this test.
	EXPECT_EQ(Contents(block, 120), data);

	vertCache_s *copied = vertexCache.AllocFrameTempIfRoom(data.data(), 120);
	ASSERT_NE(copied, nullptr);
	EXPECT_EQ(copied->offset - block->offset, 240);
	EXPECT_EQ(Contents(copied, 120), data);

	GLuint ring = 0;
	int offset = -1;
	// A raw range of the ring with no header, for data with its own alignment. If the first block
	// opens the segment, 480 bytes are taken, the next multiple of 256 is 512, the range ends at
	// 612 and the next vertex block starts at 720.
	void *reserved = vertexCache.RingReserve(100, 256, &ring, &offset);
	ASSERT_NE(reserved, nullptr);
	EXPECT_EQ(ring, block->vbo);
	EXPECT_EQ(offset % 256, 0);
	EXPECT_GE(offset, copied->offset + 120);
	vertCache_s *after = vertexCache.AllocFrameTemp("abcd", 4);
	EXPECT_GE(after->offset, offset + 100);
	EXPECT_EQ(after->offset % 240, 0) << "later blocks stay on whole vertexes";
	// Part of the segment is already used, so a request for all of it cannot fit and returns null
	// instead of spilling into static memory.
	EXPECT_EQ(vertexCache.RingReserve(kaVertexCache::RING_SEGMENT_SIZE, 4, &ring, &offset), nullptr);

	vertCache_s *stream;
	void *mapped = vertexCache.AllocStreamInPlace(180, &stream);
	ASSERT_NE(mapped, nullptr);
	ASSERT_NE(stream, nullptr);
	memcpy(mapped, data.data(), 120);
	memcpy(static_cast<unsigned char *>(mapped) + 120, data.data(), 60);
	// Closes the write, after the last byte is in and before the block is read. The block has a
	// buffer of its own even at 180 bytes, where a plain Alloc would share an arena.
	EXPECT_TRUE(vertexCache.StreamWritten(&stream));
	EXPECT_EQ(stream->arena, -1);
	std::vector<unsigned char> expected = data;
	expected.insert(expected.end(), data.begin(), data.begin() + 60);
	EXPECT_EQ(Contents(stream, 180), expected);
}

TEST_F(VertexCacheTest, WithoutAPersistentRingNothingIsWrittenInPlace) {
	Start(MAPPED_RING);
	void *out = &out;
	EXPECT_EQ(vertexCache.AllocFrameTempInPlace(60, &out), nullptr);
	EXPECT_EQ(out, nullptr);
	EXPECT_EQ(vertexCache.AllocFrameTempIfRoom("abcd", 4), nullptr);
	GLuint ring;
	int offset;
	EXPECT_EQ(vertexCache.RingReserve(4, 4, &ring, &offset), nullptr);
	vertexCache.List();
	EXPECT_NE(services.TakePrinted().find("Ring: 3 segments of 8190k, mapped per write\n"), std::string::npos);
}

TEST_F(VertexCacheTest, ClientMemoryStartsWithItsWarning) {
	// Set before Start because Init reads it and raises it to 8, the value that List then reports
	// as the working set.
	r_vertexBufferMegs.SetInteger(4);
	Start(CLIENT_MEMORY);
	EXPECT_NE(services.TakePrinted().find("WARNING: vertex array range in virtual memory (SLOW)\n"),
		std::string::npos);
	EXPECT_FALSE(vertexCache.IsFast());
	EXPECT_FALSE(r_useIndexBuffers.GetBool());
	EXPECT_EQ(r_vertexBufferMegs.GetInteger(), 8);
	vertCache_s *block;
	void *out = vertexCache.AllocStreamInPlace(60, &block);
	EXPECT_EQ(out, nullptr);
	EXPECT_EQ(block, nullptr);
	vertexCache.List();
	const std::string list = services.TakePrinted();
	EXPECT_NE(list.find("8 megs working set\n2 dynamic temp buffers of 2048k\n"), std::string::npos) << list;
	EXPECT_NE(list.find("Vertex cache is in virtual memory (SLOW)\nIndex buffers are not used.\n"),
		std::string::npos);
}

}  // namespace

// Without a ring the temporary buffers are orphaned at the size recent frames
// used: a frame that asks for more keeps every block's bytes, is no overflow,
// and the frames after it get the room back.
TEST_F(VertexCacheTest, TemporaryBuffersFollowTheFramesUse) {
	Start(OWN_BUFFERS);
	const std::vector<unsigned char> small = Bytes(1000, 3);
	// Three small frames make the recent use small. The capacity then settles at 65536 and not at
	// the 1000 bytes used.
	for (int i = 0; i < 3; i++) {
		vertexCache.AllocFrameTemp(small.data(), 1000);
		NextFrame();
	}
	EXPECT_EQ(vertexCache.TempCapacity(), 65536) << "a frame of 1000 bytes";

	// Larger than the 65536 bytes of capacity, so even the first block of the frame makes the
	// buffer grow.
	const int size = 100000;
	r_showVertexCache.SetInteger(1);
	services.TakePrinted();
	std::vector<vertCache_s *> blocks;
	std::vector<std::vector<unsigned char>> data;
	for (int i = 0; i < 4; i++) {
		data.push_back(Bytes(size, 10 + i));
		blocks.push_back(vertexCache.AllocFrameTemp(data.back().data(), size));
	}
	EXPECT_GE(vertexCache.TempCapacity(), size) << "the first block orphaned the buffer larger";
	// Read while the frame is still open: a block written before the buffer grew again must keep
	// its bytes, since draws of this frame may use it.
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(Contents(blocks[size_t(i)], size), data[size_t(i)]) << i;
	}
	NextFrame();
	EXPECT_EQ(services.TakePrinted().find("OVERFLOW"), std::string::npos);
	// The frame that has ended used 400000 bytes, and the buffer is now sized for that, so the
	// same four blocks fit together as temporary ones.
	EXPECT_GE(vertexCache.TempCapacity(), 4 * size);
	for (int i = 0; i < 4; i++) {
		blocks[size_t(i)] = vertexCache.AllocFrameTemp(data[size_t(i)].data(), size);
		EXPECT_EQ(blocks[size_t(i)]->tag, TAG_TEMP) << "in the frame's buffer";
		EXPECT_EQ(Contents(blocks[size_t(i)], size), data[size_t(i)]) << i;
	}
	r_showVertexCache.SetInteger(0);
}
