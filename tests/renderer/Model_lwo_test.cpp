// LightWave object files built byte by byte, read through the test file system.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/FileSystem.h"
#include "kalib/Heap.h"
#include "kalib/math/Math.h"
#include "renderer/Model_lwo.h"
#include "support/TestServices.h"

namespace {

// Big-endian bytes, chunks and sub-chunks.
class Bytes {
public:
	// Keeps the low eight bits of v. U2 relies on that and passes its high part without a mask.
	Bytes &U1(unsigned v) { s += char(v); return *this; }
	Bytes &U2(unsigned v) { return U1(v >> 8).U1(v & 0xFF); }
	Bytes &U4(unsigned v) { return U2(v >> 16).U2(v & 0xFFFF); }
	Bytes &F4(float f) { unsigned v; memcpy(&v, &f, 4); return U4(v); }
	// Variable-length index: two bytes below 0xFF00, otherwise four bytes whose first is 0xFF. So
	// 2 becomes 00 02 and 0x10000 becomes FF 01 00 00. v has to fit in 24 bits, or it runs into
	// the marker byte.
	Bytes &VX(unsigned v) { return v < 0xFF00 ? U2(v) : U4(0xFF000000u | v); }
	Bytes &Id(const char *id) { s.append(id, 4); return *this; }
	Bytes &S0(const std::string &t) {
		s += t;
		s += '\0';
		// Text and terminator together are padded to an even length: "main" takes 5 + 1 bytes,
		// "uvs" exactly 4, an empty string 2.
		if ((t.size() + 1) & 1) {
			s += '\0';
		}
		return *this;
	}
	Bytes &Raw(const std::string &t) { s += t; return *this; }
	// A chunk with a 4-byte size (declared may differ from the body's size).
	Bytes &Chunk(const char *id, const Bytes &body, long declared = -1) {
		// The size written is that of the body without its pad byte, so a 13-byte body is
		// announced as 13 and takes up 14.
		Id(id).U4(declared < 0 ? unsigned(body.s.size()) : unsigned(declared));
		s += body.s;
		if (body.s.size() & 1) {
			s += '\0';
		}
		return *this;
	}
	Bytes &Sub(const char *id, const Bytes &body) {
		Id(id).U2(unsigned(body.s.size()));
		s += body.s;
		if (body.s.size() & 1) {
			s += '\0';
		}
		return *this;
	}
	std::string s;
};

std::string Form(const char *type, const Bytes &chunks) {
	Bytes b;
	// The FORM size counts the four bytes of the type, but not the FORM id or the size field. The
	// whole header is 12 bytes, which is why header failures are expected at position 12.
	b.Id("FORM").U4(unsigned(4 + chunks.s.size())).Id(type).Raw(chunks.s);
	return b.s;
}

Bytes Points(std::vector<float> xyz) {
	Bytes b;
	for (float f : xyz) {
		b.F4(f);
	}
	return b;
}

// An LWO2 polygon chunk body: type then corner lists.
Bytes Pols(std::vector<std::vector<unsigned>> polygons, unsigned flags = 0) {
	Bytes b;
	b.Id("FACE");
	for (auto &p : polygons) {
		// Count and flags share one 16-bit word: 3 corners with flags 0x8000 are written as
		// 0x8003, and the reader has to take them apart.
		b.U2(unsigned(p.size()) | flags);
		for (unsigned i : p) {
			b.VX(i);
		}
	}
	return b;
}

Bytes Tags(std::vector<std::string> tags) {
	Bytes b;
	for (auto &t : tags) {
		b.S0(t);
	}
	return b;
}

Bytes PTag(const char *kind, std::vector<std::pair<unsigned, unsigned>> pairs) {
	Bytes b;
	b.Id(kind);
	for (auto &p : pairs) {
		// The polygon comes first, then its value: a tag index for SURF, a group number for SMGP.
		b.VX(p.first).VX(p.second);
	}
	return b;
}

// Reads objects from memory through a swapped-in file system. The fixture owns the last object
// read, so pointers into it are invalid after the next Read().
class LwoReader : public ServicesTest {
protected:
	void SetUp() override {
		// The static makes kaMath::Init() run once per process, however many tests use the
		// fixture; the comma expression just gives the variable a value.
		static const bool mathStarted = (kaMath::Init(), true);
		(void)mathStarted;
		oldFiles = fileSystem;
		fileSystem = &services.files;
	}
	void TearDown() override {
		lwFreeObject(object);
		fileSystem = oldFiles;
		// Holds for tests of damaged files as well: a failed read has to close its file too.
		EXPECT_EQ(services.files.filesOpen, 0);
	}
	st_lwObject *Read(const std::string &bytes) {
		lwFreeObject(object);
		services.files.AddFile("models/test.lwo", bytes, 77);
		// Marker values: a test that finds them unchanged knows that the reader didn't write them.
		failID = 0x12345678;
		failpos = -5;
		object = lwGetObject("models/test.lwo", &failID, &failpos);
		return object;
	}
	kaFileSystem *oldFiles = nullptr;
	st_lwObject *object = nullptr;
	unsigned int failID = 0;
	int failpos = 0;
};

// Three points in the plane z = 0. Corners in the order 0, 1, 2 give a normal along +z, the order
// 0, 2, 1 one along -z.
const Bytes kTriangle = Points({0, 0, 0, 1, 0, 0, 0, 1, 0});

TEST_F(LwoReader, HeaderFailuresReportWhereTheyCan) {
	failID = 1;
	failpos = 2;
	EXPECT_EQ(lwGetObject("models/missing.lwo", &failID, &failpos), nullptr);
	EXPECT_EQ(failID, 1u);
	EXPECT_EQ(failpos, 2);
	// A wrong FORM id or type is reported at the end of the header with failID untouched. With a
	// good header but no chunk behind it, failID becomes 0.
	struct Case {
		std::string bytes;
		unsigned int failID;
		int failpos;
	} cases[] = {
		{"FORM\0\0", 0x12345678, -5},  // shorter than the header: untouched
		{Form("LWO2", Bytes()).replace(0, 4, "FROM"), 0x12345678, 12},
		{Form("LWO3", Bytes()), 0x12345678, 12},
		{Form("LWO2", Bytes()), 0, 12},  // no first chunk header
	};
	for (const Case &c : cases) {
		EXPECT_EQ(Read(c.bytes), nullptr);
		EXPECT_EQ(failID, c.failID);
		EXPECT_EQ(failpos, c.failpos);
	}
}

TEST_F(LwoReader, AnEmptyTagsChunkGivesOneEmptyLayer) {
	ASSERT_NE(Read(Form("LWO2", Bytes().Chunk("TAGS", Bytes()))), nullptr);
	EXPECT_EQ(object->layerCount, 1);
	ASSERT_NE(object->layers, nullptr);
	EXPECT_EQ(object->layers->next, nullptr);
	EXPECT_EQ(object->layers->points.count, 0);
	for (float v : object->layers->bbox) {
		EXPECT_EQ(v, 0.0f);
	}
	EXPECT_EQ(object->timeStamp, 77);
	EXPECT_EQ(object->surfaces, nullptr);
}

TEST_F(LwoReader, GeometryTagsAndDerivedData) {
	Bytes chunks;
	// The lone point (9,9,9) gives the second PNTS chunk an offset of 1, so corner index 0 in POLS
	// becomes point 1 and index 2 becomes point 3. The two polygons use the same three points in
	// opposite order.
	chunks.Chunk("TAGS", Tags({"stone", ""}))
		.Chunk("LAYR", Bytes().U2(3).U2(1).F4(1).F4(2).F4(3).S0("main").U2(7))
		.Chunk("PNTS", Points({9, 9, 9}))
		.Chunk("PNTS", kTriangle)  // appended; the next polygons count from here
		.Chunk("POLS", Bytes(Pols({{0, 1, 2}}, 0x8000)).U2(3).VX(0).U4(0xFF000002u).VX(1))
		.Chunk("JUNK", Bytes().Raw(std::string(13, 'x')))  // odd size read as 14
		.Chunk("PTAG", PTag("COLR", {{0, 1}}))        // skipped whole
		.Chunk("PTAG", PTag("SURF", {{1, 1}}))
		.Chunk("PTAG", PTag("SMGP", {{1, 5}}));
	ASSERT_NE(Read(Form("LWO2", chunks)), nullptr) << std::hex << failID;
	EXPECT_EQ(object->layerCount, 1);
	const st_lwLayer &layer = *object->layers;
	EXPECT_STREQ(layer.name, "main");
	EXPECT_EQ(layer.index, 3);
	EXPECT_EQ(layer.flags, 1);
	EXPECT_EQ(layer.parent, 7);
	EXPECT_EQ(layer.pivot[2], 3.0f);
	ASSERT_EQ(layer.points.count, 4);
	EXPECT_EQ(layer.points.points[3].pos[1], 1.0f);

	ASSERT_EQ(layer.polygons.count, 2);
	const st_lwPolygon &p0 = layer.polygons.polygons[0];
	const st_lwPolygon &p1 = layer.polygons.polygons[1];
	EXPECT_EQ(p0.vertexCount, 3);
	EXPECT_EQ(p0.flags, 0x8000);
	EXPECT_EQ(p0.type, lwId('F', 'A', 'C', 'E'));
	EXPECT_EQ(p0.vertices[0].index, 1);
	EXPECT_EQ(p0.vertices[2].index, 3);
	EXPECT_EQ(p1.vertices[1].index, 3);  // the 4-byte index 0xFF000002
	// The corners of both polygons sit in one array, so the second polygon starts right after the
	// three corners of the first.
	EXPECT_EQ(p1.vertices, p0.vertices + 3);
	EXPECT_FLOAT_EQ(p0.normal[2], 1.0f);
	EXPECT_FLOAT_EQ(p1.normal[2], -1.0f);
	// This corner's point is shared by two faces with opposite normals, whose plain sum would be
	// 0. The -1 shows that the other face wasn't mixed in.
	EXPECT_FLOAT_EQ(p1.vertices[0].normal[2], -1.0f);
	EXPECT_EQ(p1.smoothingGroup, 5);

	// the box is computed from every point
	const float box[6] = {0, 0, 0, 9, 9, 9};
	for (int k = 0; k < 6; k++) {
		EXPECT_EQ(layer.bbox[k], box[k]);
	}
	// points know their polygons in polygon order
	ASSERT_EQ(layer.points.points[1].polygonCount, 2);
	EXPECT_EQ(layer.points.points[1].polygons[1], 1);
	EXPECT_EQ(layer.points.points[0].polygonCount, 0);

	// tag 0 ("stone") by default, tag 1 (empty) from the PTAG; both get default surfaces
	ASSERT_EQ(object->surfaceCount, 2);
	EXPECT_STREQ(p0.surface->name, "stone");
	// An empty tag is kept as a null name, so code that compares surface names has to expect null.
	EXPECT_EQ(p1.surface->name, nullptr);
	EXPECT_EQ(p0.surface->sideFlags, 1);
	EXPECT_FLOAT_EQ(p0.surface->color.rgb[1], 0.78431f);
	EXPECT_EQ(p0.surface->diffuse.value, 1.0f);
	EXPECT_EQ(object->tagList.count, 2);
	EXPECT_EQ(object->tagList.tags[1], nullptr);
}

TEST_F(LwoReader, VertexMapsReferToPointsAndCorners) {
	Bytes uv;
	// A VMAP body is the kind, the number of values per entry, the name, and then points with
	// their values. Entry 0 here is point 2 with 0.25 and 0.5.
	uv.Id("TXUV").U2(2).S0("uvs").VX(2).F4(0.25f).F4(0.5f).VX(0).F4(1).F4(1);
	Bytes corner;
	// In a VMAD body a polygon index follows the point index, so an entry applies to one corner.
	corner.Id("TXUV").U2(2).S0("seam").VX(2).VX(1).F4(3).F4(4).VX(0).VX(1).F4(5).F4(6);
	Bytes weight;
	// With 0 values per entry the map still counts its entry, but its values pointer is null.
	weight.Id("WGHT").U2(0).S0("w").VX(1);
	Bytes chunks;
	chunks.Chunk("PNTS", kTriangle)
		.Chunk("POLS", Pols({{0, 1, 2}, {2, 1}}))
		.Chunk("VMAP", uv)
		.Chunk("VMAD", corner)
		.Chunk("VMAP", weight);
	ASSERT_NE(Read(Form("LWO2", chunks)), nullptr) << std::hex << failID;
	const st_lwLayer &layer = *object->layers;
	ASSERT_EQ(layer.vmapCount, 3);
	const st_lwVMap &map = *layer.vmaps;
	EXPECT_STREQ(map.name, "uvs");
	EXPECT_EQ(map.count, 2);
	EXPECT_EQ(map.perPolygon, 0);
	EXPECT_EQ(map.pointIndexes[0], 2);
	EXPECT_EQ(map.values[0][1], 0.5f);
	EXPECT_EQ(map.values[1][0], 1.0f);
	const st_lwVMap &seam = *map.next;
	EXPECT_EQ(seam.perPolygon, 1);
	EXPECT_EQ(seam.polygonIndexes[1], 1);
	const st_lwVMap &weights = *seam.next;
	EXPECT_EQ(weights.values, nullptr);
	EXPECT_EQ(weights.count, 1);

	// point 2: the uv map's entry 0; point 1: the weight map's entry 0
	const st_lwPoint &p2 = layer.points.points[2];
	// The seam map names point 2 as well, yet the count is 1: entries with a polygon are attached
	// to that polygon's corner and not to the point.
	ASSERT_EQ(p2.vmapCount, 1);
	EXPECT_EQ(p2.vmaps[0].vmap, &map);
	EXPECT_EQ(p2.vmaps[0].index, 0);
	EXPECT_EQ(layer.points.points[1].vmaps[0].vmap, &weights);
	// the per-corner entries: (point 2, polygon 1) is that polygon's corner 0;
	// (point 0, polygon 1) has no corner and is ignored
	const st_lwPolygon &second = layer.polygons.polygons[1];
	ASSERT_EQ(second.vertices[0].vmapCount, 1);
	EXPECT_EQ(second.vertices[0].vmaps[0].vmap, &seam);
	EXPECT_EQ(second.vertices[0].vmaps[0].index, 0);
	EXPECT_EQ(second.vertices[1].vmapCount, 0);
	// This corner is point 2 too, but in polygon 0, while the seam entry names polygon 1.
	EXPECT_EQ(layer.polygons.polygons[0].vertices[2].vmapCount, 0);
}

TEST_F(LwoReader, LayersAndBoxes) {
	Bytes chunks;
	chunks.Chunk("LAYR", Bytes().U2(0).U2(0).F4(0).F4(0).F4(0).S0("a"))
		.Chunk("PNTS", kTriangle)
		.Chunk("BBOX", Points({0, 0, 0, 0, 0, 0}))  // all zero: computed instead
		.Chunk("LAYR", Bytes().U2(1).U2(0).F4(0).F4(0).F4(0).S0("b"))
		.Chunk("PNTS", kTriangle)
		.Chunk("BBOX", Points({-5, -5, -5, 5, 5, 5}));
	ASSERT_NE(Read(Form("LWO2", chunks)), nullptr) << std::hex << failID;
	EXPECT_EQ(object->layerCount, 2);
	const st_lwLayer &a = *object->layers;
	const st_lwLayer &b = *a.next;
	// The LAYR bodies here end after the name, and a parent that is left out reads as 0.
	EXPECT_EQ(a.parent, 0);
	EXPECT_EQ(a.bbox[3], 1.0f);
	EXPECT_EQ(a.bbox[2], 0.0f);
	EXPECT_EQ(a.bbox[5], 0.0f);
	EXPECT_STREQ(b.name, "b");
	// The stored box wins although the points span just 0 to 1. bbox holds the three minima, then
	// the three maxima.
	EXPECT_EQ(b.bbox[0], -5.0f);
	EXPECT_EQ(b.points.count, 3);
}

TEST_F(LwoReader, DamagedFilesFailWithTheChunk) {
	const Bytes tri = Bytes().Chunk("PNTS", kTriangle);
	struct Case {
		const char *what;
		Bytes chunks;
		// The chunk that failID has to name. An empty text stands for 0, expected when the next
		// chunk header is incomplete.
		const char *failID;
	} cases[] = {
		{"point index past the points", Bytes(tri).Chunk("POLS", Pols({{0, 1, 3}})), "POLS"},
		{"polygon runs past its chunk", Bytes(tri).Chunk("POLS", Bytes().Id("FACE").U2(3).U2(0)), "POLS"},
		{"points not in 12s", Bytes().Chunk("PNTS", Points({1, 2, 3, 4})), "PNTS"},
		{"vertex map point past the points",
			Bytes(tri).Chunk("VMAP", Bytes().Id("TXUV").U2(1).S0("m").VX(3).F4(0)), "VMAP"},
		{"vertex map name without its end",
			Bytes(tri).Chunk("VMAP", Bytes().Id("TXUV").U2(1).Raw("mm")), "VMAP"},
		{"vertex map value cut short",
			Bytes(tri).Chunk("VMAP", Bytes().Id("TXUV").U2(2).S0("m").VX(0).F4(0)), "VMAP"},
		{"corner map polygon past the polygons",
			Bytes(tri).Chunk("POLS", Pols({{0, 1, 2}})).Chunk("VMAD", Bytes().Id("TXUV").U2(0).S0("m").VX(0).VX(1)),
			"VMAD"},
		{"tag polygon past the polygons",
			Bytes(tri).Chunk("POLS", Pols({{0, 1, 2}})).Chunk("PTAG", PTag("SURF", {{1, 0}})), "PTAG"},
		{"part tag past the tags",
			Bytes(tri).Chunk("TAGS", Tags({"a"})).Chunk("POLS", Pols({{0, 1, 2}})).Chunk("PTAG", PTag("PART", {{0, 1}})),
			"PTAG"},
		{"tag string without its end", Bytes().Chunk("TAGS", Bytes().Raw("ab")), "TAGS"},
		{"layer longer than its chunk", Bytes().Chunk("LAYR", Bytes().U2(0).U2(0)), "LAYR"},
		{"chunk past the end of the file", Bytes(tri).Id("PNTS").U4(0x7FFFFF00u).Raw(std::string(24, '\0')), "PNTS"},
		{"chunk size past any file", Bytes(tri).Id("JUNK").U4(0xFFFFFFFFu), "JUNK"},
		{"next chunk header cut short", Bytes(tri).Raw("PNT"), ""},
	};
	for (Case &c : cases) {
		SCOPED_TRACE(c.what);
		// the FORM size runs past the data so that the reader keeps looking for chunks
		std::string file = Form("LWO2", c.chunks);
		// Byte 4 is the top byte of the big-endian FORM size, which becomes 0x7F000000 plus the
		// true size.
		file[4] = 0x7F;
		EXPECT_EQ(Read(file), nullptr);
		const unsigned int id = *c.failID ? lwId(c.failID[0], c.failID[1], c.failID[2], c.failID[3]) : 0;
		EXPECT_EQ(failID, id) << std::hex << failID;
		EXPECT_GT(failpos, 12);
	}
}

TEST_F(LwoReader, ABadSurfaceTagFailsAfterTheFileIsClosed) {
	Bytes chunks;
	chunks.Chunk("PNTS", kTriangle)
		.Chunk("TAGS", Tags({"a"}))
		.Chunk("POLS", Pols({{0, 1, 2}}))
		.Chunk("PTAG", PTag("SURF", {{0, 4}}));
	// Tag 4 in a list of one passes while the PTAG chunk is read and is refused later, when
	// polygons are matched with surfaces. The file is closed by then, so failID is set but failpos
	// keeps its marker -5. A PART tag past the list, in contrast, fails during reading and has a
	// position.
	EXPECT_EQ(Read(Form("LWO2", chunks)), nullptr);
	EXPECT_EQ(failID, lwId('P', 'T', 'A', 'G'));
	EXPECT_EQ(failpos, -5);
}

TEST_F(LwoReader, OlderFilesHaveOneLayerAndSurfaceNumbers) {
	Bytes pols;
	// A polygon here is a corner count, 2-byte point indexes and a surface number counted from 1.
	// A negative number names the surface by its absolute value and is followed by the count of
	// detail polygons, so 0xFFFF, 1 means surface 1 with one detail polygon.
	pols.U2(3).U2(0).U2(1).U2(2).U2(2)  // surface 2
		.U2(3).U2(2).U2(1).U2(0).U2(0xFFFF).U2(1)  // surface -1 with one detail polygon
		.U2(3).U2(0).U2(2).U2(1).U2(1);  // the detail polygon
	Bytes chunks;
	chunks.Chunk("SRFS", Tags({"first", "second"})).Chunk("PNTS", kTriangle).Chunk("POLS", pols);
	ASSERT_NE(Read(Form("LWOB", chunks)), nullptr) << std::hex << failID;
	EXPECT_EQ(object->layerCount, 1);
	const st_lwPolygonList &list = object->layers->polygons;
	// A detail polygon becomes an entry of its own after its parent: two polygons and one detail
	// make 3.
	ASSERT_EQ(list.count, 3);
	EXPECT_EQ(list.polygons[0].type, lwId('F', 'A', 'C', 'E'));
	EXPECT_EQ(list.polygons[0].flags, 0);
	EXPECT_STREQ(list.polygons[0].surface->name, "second");
	EXPECT_STREQ(list.polygons[1].surface->name, "first");
	EXPECT_STREQ(list.polygons[2].surface->name, "first");
	EXPECT_EQ(list.polygons[2].vertices[1].index, 2);
	EXPECT_EQ(object->layers->vmaps, nullptr);

	// surface number 0 names no tag; lwGetObject5 refuses an LWO2 file
	Bytes zero;
	zero.Chunk("SRFS", Tags({"a"})).Chunk("PNTS", kTriangle).Chunk("POLS", Bytes().U2(3).U2(0).U2(1).U2(2).U2(0));
	EXPECT_EQ(Read(Form("LWOB", zero)), nullptr);
	EXPECT_EQ(failID, lwId('P', 'O', 'L', 'S'));
	services.files.AddFile("models/two.lwo", Form("LWO2", Bytes().Chunk("TAGS", Bytes())));
	failpos = 0;
	// The null failID is part of the test: callers may leave it out and still get the position.
	EXPECT_EQ(lwGetObject5("models/two.lwo", nullptr, &failpos), nullptr);
	EXPECT_EQ(failpos, 12);
}

TEST(LwoBytes, ReadersOverMemory) {
	const unsigned char bytes[] = {0x12, 0x34, 0xFF, 0x01, 0x02, 0x03, 'a', 'b', 'c', 0, 0, 0, 0x00, 0x00, 0x00, 0x01};
	const unsigned char *bp = bytes;
	const unsigned char *end = bytes + sizeof(bytes);
	// The readers share a running byte count. Reset it before a sequence, both to count from zero
	// and to clear an earlier error.
	set_flen(0);
	EXPECT_EQ(sgetVX(&bp, end), 0x1234);
	EXPECT_EQ(sgetVX(&bp, end), 0x010203);
	char *text = sgetS0(&bp, end);
	EXPECT_STREQ(text, "abc");
	// sgetS0 allocates the string, and the caller has to free it.
	Mem_Free(text);
	EXPECT_EQ(sgetS0(&bp, end), nullptr);  // empty: 2 bytes, no string
	// 2 + 4 for the two indexes, 4 for "abc" with its terminator and 2 for the empty string.
	EXPECT_EQ(get_flen(), 12);
	// The bytes 00 00 00 01 are the smallest denormal float. The reader returns exactly 0 for it
	// but still consumes four bytes.
	EXPECT_EQ(sgetF4(&bp, end), 0.0f);  // a denormal
	EXPECT_EQ(get_flen(), 16);
	EXPECT_EQ(sgetU1(&bp, end), 0u);
	EXPECT_EQ(get_flen(), LW_FLEN_ERROR);
	// Rewinding the pointer doesn't clear the error: the next read gives 0 and leaves bp where it
	// is.
	bp = bytes;
	EXPECT_EQ(sgetU2(&bp, end), 0u);  // the error value holds until reset
	EXPECT_EQ(bp, bytes);
	set_flen(0);
	EXPECT_EQ(sgetI2(&bp, end), 0x1234);
	EXPECT_EQ(sgetI1(&bp, end), -1);
}

}  // namespace
