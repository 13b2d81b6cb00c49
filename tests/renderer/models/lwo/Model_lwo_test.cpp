// LightWave object files built byte by byte, read through the test file system.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kalib/Heap.h"
#include "kalib/math/Math.h"
#include "kalib/services/FileSystem.h"
#include "renderer/models/lwo/Model_lwo.h"
#include "support/LwoBytes.h"
#include "support/TestServices.h"

namespace {

using namespace tavro_test::lwo;

// Feeds LWO2 and LWOB files assembled in memory to the LightWave reader and checks the object
// tree, the derived data and the failure reports that come back. The fixture tests build bytes
// with the chunk helpers and hand them to Read, which stores them under one fixed path and loads
// them, then look at the shared object, failID and failpos. Read frees the previous object first,
// so pointers into it are dead after the next call. SetUp swaps the global file system for the
// test's own and TearDown puts the old one back. Two tests without the fixture call the envelope
// evaluator and the byte readers directly.
class LwoReader : public ServicesTest {
protected:
	void SetUp() override {
		// The static local makes kaMath::Init run once per process however many tests use the
		// fixture; the comma expression only supplies a value to store.
		static const bool mathStarted = (kaMath::Init(), true);
		(void)mathStarted;
		oldFiles = fileSystem;
		fileSystem = &services.files;
	}
	// The object is still null when a test's last read failed, so lwFreeObject has to accept null
	// here. The open-file count is checked after every test, which covers the reader's failure
	// paths as well as its successes.
	void TearDown() override {
		lwFreeObject(object);
		fileSystem = oldFiles;
		EXPECT_EQ(services.files.filesOpen, 0);
	}
	// Loads the bytes as a file and returns the object, which the fixture keeps owning. failID and
	// failpos first get marker values, so a test can tell a report the reader left untouched
	// (0x12345678, -5) from one it set to 0.
	st_lwObject *Read(const std::string &bytes) {
		lwFreeObject(object);
		// 77 is the file's time stamp, which must turn up in object->timeStamp.
		services.files.AddFile("models/test.lwo", bytes, 77);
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

// Points 0, 1, 2 run counter-clockwise seen from +z, so a polygon {0, 1, 2} has the normal (0, 0,
// 1) and the reverse order gives (0, 0, -1).
const Bytes kTriangle = Points({0, 0, 0, 1, 0, 0, 0, 1, 0});

TEST_F(LwoReader, HeaderFailuresReportWhereTheyCan) {
	failID = 1;
	failpos = 2;
	// When the file can't be opened neither output is written, so the caller's 1 and 2 survive.
	EXPECT_EQ(lwGetObject("models/missing.lwo", &failID, &failpos), nullptr);
	EXPECT_EQ(failID, 1u);
	EXPECT_EQ(failpos, 2);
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
	// The header is 12 bytes: the id FORM, a 4-byte size and the form type. A failpos of 12
	// therefore means the header was read whole. A wrong id or type leaves failID alone, while a
	// missing first chunk header sets it to 0.
	for (const Case &c : cases) {
		EXPECT_EQ(Read(c.bytes), nullptr);
		EXPECT_EQ(failID, c.failID);
		EXPECT_EQ(failpos, c.failpos);
	}
}

TEST_F(LwoReader, AnEmptyTagsChunkGivesOneEmptyLayer) {
	// The empty chunk is needed: the same form without a chunk fails to load, as the last header
	// case shows.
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
	// The first PNTS adds one point and the second three more, making four. Polygon indices count
	// from the start of the latest PNTS, so {0, 1, 2} is stored as points 1, 2, 3. The second
	// polygon's 0, 2, 1 becomes 1, 3, 2, the same triangle wound the other way.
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
	// The parent is an optional word after the layer's name; a layer without it gets 0, as in
	// LayersAndBoxes.
	EXPECT_EQ(layer.parent, 7);
	EXPECT_EQ(layer.pivot[2], 3.0f);
	ASSERT_EQ(layer.points.count, 4);
	EXPECT_EQ(layer.points.points[3].pos[1], 1.0f);

	ASSERT_EQ(layer.polygons.count, 2);
	const st_lwPolygon &p0 = layer.polygons.polygons[0];
	const st_lwPolygon &p1 = layer.polygons.polygons[1];
	EXPECT_EQ(p0.vertexCount, 3);
	// The count word holds flags in its high bits, so the flag 0x8000 and the count 3 must come
	// apart cleanly.
	EXPECT_EQ(p0.flags, 0x8000);
	EXPECT_EQ(p0.type, lwId('F', 'A', 'C', 'E'));
	EXPECT_EQ(p0.vertices[0].index, 1);
	EXPECT_EQ(p0.vertices[2].index, 3);
	// A first byte of 0xFF marks the long index form, whose low 24 bits are the index: 2, plus 1
	// for the point already there, is 3.
	EXPECT_EQ(p1.vertices[1].index, 3);  // the 4-byte index 0xFF000002
	// The corners of both polygons lie in one array, so p1's pointer is a place inside it and not
	// a block of its own.
	EXPECT_EQ(p1.vertices, p0.vertices + 3);
	EXPECT_FLOAT_EQ(p0.normal[2], 1.0f);
	EXPECT_FLOAT_EQ(p1.normal[2], -1.0f);
	// The two triangles share all three points but face opposite ways. Corner normals stay those
	// of their own polygon here; averaging (0, 0, 1) and (0, 0, -1) would leave a zero vector.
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
	// Point 0 is the lone (9, 9, 9): no polygon uses it, yet it sets the upper corner of the box.
	EXPECT_EQ(layer.points.points[0].polygonCount, 0);

	// tag 0 ("stone") by default, tag 1 (empty) from the PTAG; both get default surfaces
	ASSERT_EQ(object->surfaceCount, 2);
	EXPECT_STREQ(p0.surface->name, "stone");
	// An empty string is read as a null pointer and not as "", so code that compares surface names
	// must allow for null.
	EXPECT_EQ(p1.surface->name, nullptr);
	EXPECT_EQ(p0.surface->sideFlags, 1);
	EXPECT_FLOAT_EQ(p0.surface->color.rgb[1], 0.78431f);
	EXPECT_EQ(p0.surface->diffuse.value, 1.0f);
	EXPECT_EQ(object->tagList.count, 2);
	EXPECT_EQ(object->tagList.tags[1], nullptr);
}

TEST_F(LwoReader, VertexMapsReferToPointsAndCorners) {
	Bytes uv;
	// Two values per entry, and entries needn't follow point order: entry 0 belongs to point 2 and
	// entry 1 to point 0.
	uv.Id("TXUV").U2(2).S0("uvs").VX(2).F4(0.25f).F4(0.5f).VX(0).F4(1).F4(1);
	Bytes corner;
	// Each per-corner entry names a point, then a polygon, then its values: (2, 1) gets 3, 4 and
	// (0, 1) gets 5, 6.
	corner.Id("TXUV").U2(2).S0("seam").VX(2).VX(1).F4(3).F4(4).VX(0).VX(1).F4(5).F4(6);
	Bytes weight;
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
	// A map with no values per entry still lists its points but has no value array, so values must
	// be checked before it is indexed.
	EXPECT_EQ(weights.values, nullptr);
	EXPECT_EQ(weights.count, 1);

	// point 2: the uv map's entry 0; point 1: the weight map's entry 0
	const st_lwPoint &p2 = layer.points.points[2];
	// Point 2 also appears in the seam map, but per-corner entries are linked to the polygon's
	// corner and not to the point, so only the uv map counts.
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
	// Polygon 0 uses point 2 as well, at corner 2, but the seam entry names polygon 1 alone.
	EXPECT_EQ(layer.polygons.polygons[0].vertices[2].vmapCount, 0);
}

TEST_F(LwoReader, LayersAndBoxes) {
	Bytes chunks;
	// Chunks that follow a LAYR belong to that layer until the next one, so each layer gets its
	// own points and box.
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
	EXPECT_EQ(a.parent, 0);
	// The computed box spans the triangle: x reaches 1 and z stays at 0.
	EXPECT_EQ(a.bbox[3], 1.0f);
	EXPECT_EQ(a.bbox[2], 0.0f);
	EXPECT_EQ(a.bbox[5], 0.0f);
	EXPECT_STREQ(b.name, "b");
	// A box that isn't all zero is kept as the file gives it, although layer b's points only span
	// 0 to 1.
	EXPECT_EQ(b.bbox[0], -5.0f);
	EXPECT_EQ(b.points.count, 3);
}

TEST_F(LwoReader, DamagedFilesFailWithTheChunk) {
	const Bytes tri = Bytes().Chunk("PNTS", kTriangle);
	struct Case {
		const char *what;
		Bytes chunks;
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
	// In every case the damage sits in the last chunk and the chunks before it are well formed, so
	// the id reported can only come from the damaged one.
	for (Case &c : cases) {
		SCOPED_TRACE(c.what);
		// the FORM size runs past the data so that the reader keeps looking for chunks
		std::string file = Form("LWO2", c.chunks);
		// Byte 4 is the top byte of the big-endian form size; 0x7F makes the size huge but still
		// positive as a signed 32-bit number.
		file[4] = 0x7F;
		EXPECT_EQ(Read(file), nullptr);
		// The empty id stands for the cut-short header: no whole chunk id was read, so failID must
		// be 0.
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
	// Tag 4 doesn't exist, as there is one tag. Surface tags are looked up only after reading has
	// ended, so there is no position to report and failpos keeps Read's -5. The bad PART tag in
	// the table above fails during reading and does move failpos.
	EXPECT_EQ(Read(Form("LWO2", chunks)), nullptr);
	EXPECT_EQ(failID, lwId('P', 'T', 'A', 'G'));
	EXPECT_EQ(failpos, -5);
}

TEST_F(LwoReader, OlderFilesHaveOneLayerAndSurfaceNumbers) {
	Bytes pols;
	// Each polygon is a point count, its points and a signed surface number. A negative number
	// means that a count of detail polygons follows, and those come next in the same form. They
	// end up in the same flat list, which makes three polygons here.
	pols.U2(3).U2(0).U2(1).U2(2).U2(2)  // surface 2
		.U2(3).U2(2).U2(1).U2(0).U2(0xFFFF).U2(1)  // surface -1 with one detail polygon
		.U2(3).U2(0).U2(2).U2(1).U2(1);  // the detail polygon
	Bytes chunks;
	chunks.Chunk("SRFS", Tags({"first", "second"})).Chunk("PNTS", kTriangle).Chunk("POLS", pols);
	ASSERT_NE(Read(Form("LWOB", chunks)), nullptr) << std::hex << failID;
	EXPECT_EQ(object->layerCount, 1);
	const st_lwPolygonList &list = object->layers->polygons;
	ASSERT_EQ(list.count, 3);
	EXPECT_EQ(list.polygons[0].type, lwId('F', 'A', 'C', 'E'));
	EXPECT_EQ(list.polygons[0].flags, 0);
	// Surface numbers start at 1 and their sign is dropped for the lookup: 2 is "second", and both
	// -1 and 1 are "first".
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
	// A null failID is accepted. The position 12 shows that the form type was read before the file
	// was turned down.
	EXPECT_EQ(lwGetObject5("models/two.lwo", nullptr, &failpos), nullptr);
	EXPECT_EQ(failpos, 12);
}

// Two triangles sharing the edge (0, 0, 0)-(1, 0, 0) at 60 degrees to each other.
Bytes HingeGeometry(unsigned secondGroup) {
	// The second triangle {1, 0, 3} has the normal (0, 0.866, 0.5). Its dot product with the first
	// one's (0, 0, 1) is 0.5, so the angle between them is 60 degrees, or 1.047 radians.
	const float c = 0.5f, sn = 0.8660254f;
	Bytes chunks;
	chunks.Chunk("TAGS", Tags({"hinge"}))
		.Chunk("PNTS", Points({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -c, sn}))
		.Chunk("POLS", Pols({{0, 1, 2}, {1, 0, 3}}))
		.Chunk("PTAG", PTag("SMGP", {{0, 1}, {1, secondGroup}}));
	return chunks;
}

Bytes Surface(const char *name, const Bytes &subChunks) {
	// The empty second string is the source name, which is read back as null. The sub-chunks go in
	// raw because they already carry their own headers.
	return Bytes().S0(name).S0("").Raw(subChunks.s);
}

TEST_F(LwoReader, SmoothingFollowsAngleAndGroup) {
	struct Case {
		float angle;
		unsigned group;
		bool smoothed;
	} cases[] = {{1.5f, 1, true}, {0.0f, 1, false}, {1.5f, 2, false}, {1.0f, 1, false}};
	// Smoothing needs an angle limit above 1.047 radians and equal groups. A limit of 1.5 passes
	// with group 1 and fails with group 2; 1.0 is just too small, and 0 turns smoothing off.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.angle);
		Bytes chunks = HingeGeometry(c.group);
		chunks.Chunk("SURF", Surface("hinge", Bytes().Sub("SMAN", Bytes().F4(c.angle))));
		ASSERT_NE(Read(Form("LWO2", chunks)), nullptr) << std::hex << failID;
		ASSERT_EQ(object->surfaceCount, 1);
		const st_lwPolygon &p = object->layers->polygons.polygons[0];
		// The SURF name matches the polygon's tag, so the polygon takes this surface and no
		// default one is added.
		EXPECT_EQ(p.surface, object->surfaces);
		EXPECT_FLOAT_EQ(p.normal[2], 1.0f);
		// corner 0 is at a shared point, corner 2 is not
		const float *shared = p.vertices[0].normal;
		if (c.smoothed) {
			// The sum of the two polygon normals is (0, 0.866, 1.5) with length 1.732, which
			// scales to (0, 0.5, 0.866).
			EXPECT_NEAR(shared[1], 0.5f, 1e-5f);
			EXPECT_NEAR(shared[2], 0.8660254f, 1e-5f);
		} else {
			EXPECT_FLOAT_EQ(shared[2], 1.0f);
		}
		EXPECT_FLOAT_EQ(p.vertices[2].normal[2], 1.0f);
	}
}

TEST_F(LwoReader, SurfaceSubChunksAndDefaults) {
	// SIDE is the one sub-chunk given, so the other values checked here are the reader's defaults.
	ASSERT_NE(Read(Form("LWO2", Bytes().Chunk("SURF", Surface("plain", Bytes().Sub("SIDE", Bytes().U2(3)))))), nullptr);
	const st_lwSurface &plain = *object->surfaces;
	EXPECT_STREQ(plain.name, "plain");
	EXPECT_EQ(plain.sourceName, nullptr);
	EXPECT_EQ(plain.sideFlags, 3);
	EXPECT_FLOAT_EQ(plain.color.rgb[2], 0.78431f);
	EXPECT_EQ(plain.diffuse.value, 1.0f);
	EXPECT_FLOAT_EQ(plain.glossiness.value, 0.4f);
	EXPECT_EQ(plain.bump.value, 1.0f);
	EXPECT_EQ(plain.eta.value, 1.0f);
	EXPECT_EQ(plain.specularity.value, 0.0f);
	EXPECT_EQ(plain.smoothingAngle, 0.0f);

	Bytes sub;
	sub.Sub("COLR", Bytes().F4(0.25f).F4(0.5f).F4(0.75f).VX(2))
		.Sub("SPEC", Bytes().F4(0.3f).VX(0))
		.Sub("TRAN", Bytes().F4(0.6f).VX(4))
		.Sub("RIMG", Bytes().VX(7))
		.Sub("GVAL", Bytes().F4(2.0f).VX(1))
		.Sub("LINE", Bytes().U2(5))
		.Sub("ALPH", Bytes().U2(1).F4(0.125f))
		.Sub("XXXX", Bytes().U4(1))  // unknown: skipped
		.Sub("AVAL", Bytes().F4(0.5f));
	ASSERT_NE(Read(Form("LWO2", Bytes().Chunk("SURF", Surface("full", sub)))), nullptr) << std::hex << failID;
	const st_lwSurface &full = *object->surfaces;
	EXPECT_EQ(full.color.rgb[1], 0.5f);
	EXPECT_EQ(full.color.envelope, 2);
	EXPECT_FLOAT_EQ(full.specularity.value, 0.3f);
	EXPECT_FLOAT_EQ(full.transparency.value.value, 0.6f);
	EXPECT_EQ(full.transparency.value.envelope, 4);
	EXPECT_EQ(full.reflection.clip, 7);
	EXPECT_EQ(full.glow.value, 2.0f);
	EXPECT_EQ(full.line.enabled, 1);
	EXPECT_EQ(full.line.flags, 5);
	// LINE holds only its flags here: its presence alone enables lines, and the absent size stays
	// 0.
	EXPECT_EQ(full.line.size.value, 0.0f);
	EXPECT_EQ(full.alphaMode, 1);
	// ALPH and AVAL both write alpha, and the later one wins: 0.125, then 0.5. Reaching AVAL also
	// shows that the unknown sub-chunk before it was stepped over by its exact size.
	EXPECT_EQ(full.alpha, 0.5f);
}

// A texture block: type, header (order, channel, more), then the type's sub-chunks.
Bytes TextureBlock(const char *type, const std::string &order, const char *channel, const Bytes &body) {
	Bytes header;
	// The order string comes first in the header and sets the texture's place in its channel's
	// list. ENAB 0 lets the test tell a value read from the file from an enabled default.
	header.S0(order).Sub("CHAN", Bytes().Id(channel)).Sub("ENAB", Bytes().U2(0));
	Bytes block;
	block.Sub(type, header).Raw(body.s);
	return Bytes().Sub("BLOK", block);
}

TEST_F(LwoReader, TextureAndShaderBlocks) {
	Bytes tmap;
	tmap.Sub("CNTR", Bytes().F4(1).F4(2).F4(3).VX(0)).Sub("OREF", Bytes().S0("camera"));
	Bytes imap;
	imap.Sub("TMAP", tmap).Sub("PROJ", Bytes().U2(2)).Sub("IMAG", Bytes().VX(3)).Sub("VMAP", Bytes().S0("uv"));
	Bytes grad;
	// A gradient key is five floats, an input value and then four colour components, so ten floats
	// make two keys: 0 with (1, 0, 0, 1) and 1 with (0, 1, 0, 1).
	grad.Sub("PNAM", Bytes().S0("Slope")).Sub("FKEY", Points({0, 1, 0, 0, 1, 1, 0, 1, 0, 1}))
		.Sub("IKEY", Bytes().U2(1).U2(2));
	Bytes func;
	// What follows the name is opaque data for the shader and is kept as raw bytes, so 0xABCD must
	// come back with 0xAB first.
	func.S0("Edge").U2(0xABCD);
	Bytes shaderHeader;
	shaderHeader.S0("\x80").Sub("ENAB", Bytes().U2(1));
	Bytes shader;
	shader.Sub("SHDR", shaderHeader).Sub("FUNC", func);
	Bytes sub;
	sub.Raw(TextureBlock("IMAP", "\x90", "COLR", imap).s)
		.Raw(TextureBlock("GRAD", "\x80", "COLR", grad).s)
		.Raw(TextureBlock("PROC", "\x80", "NONE", Bytes().Sub("VALU", Bytes().F4(1)).Sub("AXIS", Bytes().U2(1))).s)
		.Raw(TextureBlock("PROC", "\x80", "BUMP", Bytes().Sub("VALU", Bytes().F4(1).F4(2)).Sub("AXIS", Bytes().U2(1))).s)
		.Sub("BLOK", shader)
		.Sub("BLOK", Bytes().Sub("ZZZZ", Bytes().U4(0)));  // unknown block type: skipped
	ASSERT_NE(Read(Form("LWO2", Bytes().Chunk("SURF", Surface("tex", sub)).Chunk("TAGS", Bytes()))), nullptr)
		<< std::hex << failID;
	const st_lwSurface &s = *object->surfaces;
	// the colour textures sorted by order: the gradient ("\x80") before the image ("\x90")
	const st_lwTexture *g = s.color.textures;
	ASSERT_NE(g, nullptr);
	EXPECT_EQ(g->type, lwId('G', 'R', 'A', 'D'));
	EXPECT_EQ(g->enabled, 0);
	EXPECT_STREQ(g->gradient.parameterName, "Slope");
	ASSERT_EQ(g->gradient.keyCount, 2);
	EXPECT_EQ(g->gradient.keys[1].rgba[3], 1.0f);
	ASSERT_EQ(g->gradient.interpolationCount, 2);
	EXPECT_EQ(g->gradient.interpolations[1], 2);
	const st_lwTexture *i = g->next;
	ASSERT_NE(i, nullptr);
	EXPECT_EQ(i->prev, g);
	EXPECT_EQ(i->next, nullptr);
	EXPECT_EQ(i->type, lwId('I', 'M', 'A', 'P'));
	EXPECT_EQ(i->channel, lwId('C', 'O', 'L', 'R'));
	// The header gives no opacity and the mapping no size, so both keep their default of 1.
	EXPECT_EQ(i->opacity.value, 1.0f);
	EXPECT_EQ(i->imageMap.projection, 2);
	EXPECT_EQ(i->imageMap.clip, 3);
	EXPECT_STREQ(i->imageMap.vmapName, "uv");
	EXPECT_EQ(i->mapping.center.value[2], 3.0f);
	EXPECT_EQ(i->mapping.size.value[0], 1.0f);
	EXPECT_STREQ(i->mapping.referenceObject, "camera");
	// the procedural of an unknown channel is dropped; the bump one kept
	ASSERT_NE(s.bump.textures, nullptr);
	EXPECT_EQ(s.bump.textures->procedural.value[1], 2.0f);
	// VALU held two floats, so the third component stays 0.
	EXPECT_EQ(s.bump.textures->procedural.value[2], 0.0f);
	EXPECT_EQ(s.bump.textures->procedural.axis, 1);
	ASSERT_EQ(s.shaderCount, 1);
	EXPECT_STREQ(s.shaders->name, "Edge");
	EXPECT_EQ(s.shaders->flags, 1);
	ASSERT_NE(s.shaders->data, nullptr);
	EXPECT_EQ(static_cast<unsigned char *>(s.shaders->data)[0], 0xAB);
}

Bytes Key(float time, float value) {
	return Bytes().Sub("KEY ", Bytes().F4(time).F4(value));
}

TEST_F(LwoReader, EnvelopesKeepKeysInTimeOrder) {
	Bytes env;
	env.VX(1)
		.Sub("TYPE", Bytes().U2(0x301))
		.Sub("NAME", Bytes().S0("Position.X"))
		.Sub("POST", Bytes().U2(1))
		.Raw(Key(1, 10).s)
		.Sub("SPAN", Bytes().Id("LINE"))
		.Raw(Key(1, 20).s)  // same time: after the first
		.Sub("SPAN", Bytes().Id("TCB ").F4(0.5f).F4(0.25f).F4(-1).F4(9))
		.Raw(Key(0, 0).s)  // earlier: first
		.Sub("SPAN", Bytes().Id("STEP"))
		.Sub("CHAN", Bytes().S0("Noise").U2(1).U4(7));
	Bytes chunks;
	chunks.Chunk("ENVL", env).Chunk("ENVL", Bytes().VX(2).Raw(Key(0, 5).s));
	ASSERT_NE(Read(Form("LWO2", chunks)), nullptr) << std::hex << failID;
	ASSERT_EQ(object->envelopeCount, 2);
	// A SPAN applies to the key read just before it, not to the last key in time. In file order
	// the keys are 10 (LINE), 20 (TCB) and 0 (STEP); sorted they are 0, 10, 20, and each must
	// still have its own shape.
	const st_lwEnvelope &e = *object->envelopes;
	EXPECT_EQ(e.index, 1);
	EXPECT_EQ(e.type, 0x301);
	EXPECT_STREQ(e.name, "Position.X");
	EXPECT_EQ(e.behavior[1], 1);
	ASSERT_EQ(e.keyCount, 3);
	const st_lwKey *k = e.keys;
	EXPECT_EQ(k->value, 0.0f);
	EXPECT_EQ(k->shape, lwId('S', 'T', 'E', 'P'));
	EXPECT_EQ(k->next->value, 10.0f);
	EXPECT_EQ(k->next->params[0], 0.0f);  // a shape-only span leaves the parameters 0
	const st_lwKey *tcb = k->next->next;
	EXPECT_EQ(tcb->value, 20.0f);
	EXPECT_EQ(tcb->prev, k->next);
	EXPECT_EQ(tcb->tension, 0.5f);
	EXPECT_EQ(tcb->bias, -1.0f);
	// A TCB span uses three parameters, so the fourth float, 9, is not stored.
	EXPECT_EQ(tcb->params[3], 0.0f);
	ASSERT_EQ(e.channelFilterCount, 1);
	EXPECT_STREQ(e.channelFilters->name, "Noise");
	EXPECT_EQ(e.channelFilters->flags, 1);
	EXPECT_EQ(lwFindEnvelope(object->envelopes, 2), e.next);
	EXPECT_EQ(lwFindEnvelope(object->envelopes, 3), nullptr);

	// a span before any key, or an envelope that runs past its chunk, fails
	for (const Bytes &bad : {Bytes().VX(1).Sub("SPAN", Bytes().Id("LINE")),
			 Bytes().VX(1).Raw(Key(0, 1).s).Raw(std::string(2, '\0'))}) {
		// The chunk is declared as 10 bytes, while the second envelope needs 2 for its index and
		// 14 for its key, so the key crosses the chunk's end.
		std::string file = Form("LWO2", Bytes().Chunk("ENVL", bad, 10));
		EXPECT_EQ(Read(file), nullptr);
		EXPECT_EQ(failID, lwId('E', 'N', 'V', 'L'));
	}
}

TEST(LwoEnvelope, EvaluatesShapesAndBehaviours) {
	st_lwKey keys[3] = {};
	const float times[3] = {0, 1, 3};
	const float values[3] = {0, 10, 30};
	for (int i = 0; i < 3; i++) {
		// A key's shape describes the segment that leads up to it from the key before, so
		// keys[2].shape governs times 1 to 3. The later steps change only that key.
		keys[i].time = times[i];
		keys[i].value = values[i];
		keys[i].shape = lwId('L', 'I', 'N', 'E');
		keys[i].prev = i ? &keys[i - 1] : nullptr;
		keys[i].next = i < 2 ? &keys[i + 1] : nullptr;
	}
	st_lwEnvelope env = {};
	env.keys = keys;
	env.keyCount = 3;
	env.behavior[0] = 1;  // constant
	env.behavior[1] = 2;  // repeat
	EXPECT_FLOAT_EQ(evalEnvelope(&env, 0.5f), 5.0f);
	EXPECT_FLOAT_EQ(evalEnvelope(&env, 2.0f), 20.0f);
	EXPECT_FLOAT_EQ(evalEnvelope(&env, -4.0f), 0.0f);
	// The keys span 3 units of time, so 3.5 wraps to 0.5, where the line from 0 to 10 gives 5.
	EXPECT_FLOAT_EQ(evalEnvelope(&env, 3.5f), 5.0f);
	env.behavior[1] = 4;  // offset repeat
	// Each repeat adds the rise from first to last key, 30, to the wrapped value 5.
	EXPECT_FLOAT_EQ(evalEnvelope(&env, 3.5f), 35.0f);
	env.behavior[1] = 3;  // oscillate: back down from the last key
	// Time 4 is 1 past the end and mirrors to 2, halfway between 10 and 30.
	EXPECT_FLOAT_EQ(evalEnvelope(&env, 4.0f), 20.0f);
	env.behavior[1] = 0;  // reset
	EXPECT_EQ(evalEnvelope(&env, 4.0f), 0.0f);
	keys[2].shape = lwId('S', 'T', 'E', 'P');
	// A stepped segment holds the earlier key's value, 10, until its own key is reached.
	EXPECT_FLOAT_EQ(evalEnvelope(&env, 2.0f), 10.0f);
	// Hermite segments pass through their keys and stay between equal neighbours
	keys[2].shape = lwId('T', 'C', 'B', ' ');
	EXPECT_FLOAT_EQ(evalEnvelope(&env, 3.0f), 30.0f);
	const float mid = evalEnvelope(&env, 2.0f);
	EXPECT_GT(mid, 10.0f);
	EXPECT_LT(mid, 30.0f);
	keys[2].shape = lwId('B', 'E', 'Z', '2');
	// For BEZ2 the first two parameters place the incoming handle as time and value offsets from
	// the key: -0.5 and 0 put it at time 2.5 and value 30.
	keys[2].params[0] = -0.5f;
	keys[2].params[1] = 0.0f;
	const float bez = evalEnvelope(&env, 2.0f);
	EXPECT_GT(bez, 10.0f);
	EXPECT_LT(bez, 30.0f);
	env.keyCount = 1;
	// The link is cut along with the count, so that the list and keyCount still agree on a single
	// key.
	keys[0].next = nullptr;
	EXPECT_EQ(evalEnvelope(&env, 2.0f), 0.0f);  // one key: its value
	EXPECT_EQ(evalEnvelope(nullptr, 1.0f), 0.0f);
}

TEST_F(LwoReader, ClipsBySourceType) {
	Bytes still;
	// A clip starts with a 4-byte index, and the sub-chunk after it decides the source type; the
	// later ones only adjust the clip.
	still.U4(1).Sub("STIL", Bytes().S0("images/rock.tga"))
		.Sub("TIME", Bytes().F4(1).F4(2).F4(24))
		.Sub("GAMM", Bytes().F4(2.2f).VX(0))
		.Sub("NEGA", Bytes().U2(1))
		.Sub("IFLT", Bytes().S0("Blur").U2(3));
	Bytes seq;
	seq.U4(2).Sub("ISEQ", Bytes().U1(3).U1(1).U2(0xFFFF).U2(1).U2(9).S0("frames/f").S0(".tga"));
	Bytes chunks;
	chunks.Chunk("CLIP", still).Chunk("CLIP", seq);
	ASSERT_NE(Read(Form("LWO2", chunks)), nullptr) << std::hex << failID;
	ASSERT_EQ(object->clipCount, 2);
	const st_lwClip &a = *object->clips;
	EXPECT_EQ(a.index, 1);
	EXPECT_EQ(a.type, lwId('S', 'T', 'I', 'L'));
	EXPECT_STREQ(a.source.still.name, "images/rock.tga");
	EXPECT_EQ(a.frameRate, 24.0f);
	EXPECT_FLOAT_EQ(a.gamma.value, 2.2f);
	EXPECT_EQ(a.contrast.value, 1.0f);
	EXPECT_EQ(a.hue.value, 0.0f);
	EXPECT_EQ(a.negative, 1);
	ASSERT_EQ(a.imageFilterCount, 1);
	EXPECT_EQ(a.imageFilters->data, nullptr);  // no bytes left: no block
	// Clips are found by their stored index, not by their place in the list.
	const st_lwClip *b = lwFindClip(object->clips, 2);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->source.seq.digits, 3);
	// The offset is a signed word, so 0xFFFF reads as -1.
	EXPECT_EQ(b->source.seq.offset, -1);
	EXPECT_EQ(b->source.seq.end, 9);
	EXPECT_STREQ(b->source.seq.prefix, "frames/f");
	EXPECT_STREQ(b->source.seq.suffix, ".tga");

	// a clip whose sub-chunk runs past its chunk fails
	Bytes longer;
	longer.U4(1).Sub("STIL", Bytes().S0("a")).Sub("NEGA", Bytes().U2(1));
	// The index takes 4 bytes and STIL 8, so a declared size of 10 ends inside the first
	// sub-chunk.
	EXPECT_EQ(Read(Form("LWO2", Bytes().Chunk("CLIP", longer, 10).Raw(std::string(8, '\0')))), nullptr);
	EXPECT_EQ(failID, lwId('C', 'L', 'I', 'P'));
}

TEST_F(LwoReader, OlderSurfacesConvertTheirValues) {
	Bytes sub;
	// Order matters in these surfaces: CTEX and BTEX each start a texture, and the T sub-chunks
	// after them change the latest one. The two TVAL entries are alike for that reason: the first
	// meets an image map and is ignored, the second meets the bump procedural.
	sub.Sub("TFLG", Bytes().U2(0xFFFF))  // no texture yet: ignored
		.Sub("COLR", Bytes().U1(255).U1(0).U1(51).U1(0))
		.Sub("FLAG", Bytes().U2(260))
		.Sub("DIFF", Bytes().U2(0xFF80))  // -128
		.Sub("LUMI", Bytes().U2(256))
		.Sub("VSPC", Bytes().F4(0.75f))
		.Sub("GLOS", Bytes().U2(1024))
		.Sub("RIMG", Bytes().S0("sky (sequence)"))
		.Sub("CTEX", Bytes().Raw("Cylindrical Image Map"))
		.Sub("TFLG", Bytes().U2(2 | 4 | 16 | 64))
		.Sub("TCTR", Points({1, 2, 3}))
		.Sub("TVEL", Points({1, 0, 0}))
		.Sub("TIMG", Bytes().S0("rock.tga"))
		.Sub("TVAL", Bytes().U2(512))  // procedural only: ignored here
		.Sub("BTEX", Bytes().Raw("Fractal Noise"))
		.Sub("TVAL", Bytes().U2(512))
		.Sub("SHDR", Bytes().Raw("Edge"))
		.Sub("SDAT", Bytes().U4(0x01020304));
	Bytes chunks;
	chunks.Chunk("SRFS", Tags({"old"})).Chunk("SURF", Bytes().S0("old").Raw(sub.s));
	ASSERT_NE(Read(Form("LWOB", chunks)), nullptr) << std::hex << failID;
	const st_lwSurface &s = *object->surfaces;
	EXPECT_EQ(object->surfaceCount, 1);
	EXPECT_EQ(s.color.rgb[0], 1.0f);
	// Colour bytes are divided by 255: 51 becomes 0.2.
	EXPECT_FLOAT_EQ(s.color.rgb[2], 0.2f);
	EXPECT_FLOAT_EQ(s.smoothingAngle, 1.56207f);
	EXPECT_EQ(s.sideFlags, 3);
	// Older percentages are signed words over 256: 0xFF80 is -128 and gives -0.5, and 256 gives 1.
	EXPECT_EQ(s.diffuse.value, -0.5f);
	EXPECT_EQ(s.luminosity.value, 1.0f);
	EXPECT_EQ(s.specularity.value, 0.75f);
	// Glossiness follows the logarithm of the stored number, so 1024 comes out as a third and not
	// as 1024 / 256.
	EXPECT_NEAR(s.glossiness.value, 0.3333f, 1e-4f);

	// the reflection image is an image sequence named by the word before the marker
	EXPECT_EQ(s.reflection.options, 3);
	const st_lwClip *sky = lwFindClip(object->clips, s.reflection.clip);
	ASSERT_NE(sky, nullptr);
	EXPECT_EQ(sky->type, lwId('I', 'S', 'E', 'Q'));
	EXPECT_STREQ(sky->source.seq.prefix, "sky");
	EXPECT_EQ(sky->source.seq.digits, 3);

	const st_lwTexture *t = s.color.textures;
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->type, lwId('I', 'M', 'A', 'P'));
	EXPECT_EQ(t->imageMap.projection, 1);
	EXPECT_EQ(t->axis, 2);
	EXPECT_EQ(t->imageMap.axis, 2);
	EXPECT_EQ(t->negative, 1);
	EXPECT_EQ(t->imageMap.antialiasFlags, 1);
	// The amplitude is still its default 1, which shows that the TVAL of 512 didn't reach the
	// image map; on the bump procedural the same 512 becomes 2.
	EXPECT_EQ(t->imageMap.amplitude.value, 1.0f);
	const st_lwClip *rock = lwFindClip(object->clips, t->imageMap.clip);
	ASSERT_NE(rock, nullptr);
	EXPECT_STREQ(rock->source.still.name, "rock.tga");
	EXPECT_EQ(object->clipCount, 2);

	// the velocity gives three linear envelopes from the centre
	ASSERT_EQ(object->envelopeCount, 3);
	EXPECT_EQ(t->mapping.center.envelope, 1);
	const st_lwEnvelope *y = lwFindEnvelope(object->envelopes, 2);
	ASSERT_NE(y, nullptr);
	EXPECT_STREQ(y->name, "Position.Y");
	EXPECT_EQ(y->type, 0x302);
	EXPECT_EQ(y->behavior[0], 5);
	ASSERT_EQ(y->keyCount, 2);
	EXPECT_EQ(y->keys->value, 2.0f);
	EXPECT_EQ(y->keys->next->value, 2.0f);
	// The second key lies 30 times the velocity from the centre. For x that is 1 + 30 * 1 = 31; y
	// has no velocity, so both its keys stay at 2.
	EXPECT_EQ(object->envelopes->keys->next->value, 31.0f);

	const st_lwTexture *b = s.bump.textures;
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->type, lwId('P', 'R', 'O', 'C'));
	EXPECT_STREQ(b->procedural.name, "Fractal Noise");
	EXPECT_EQ(b->procedural.value[0], 2.0f);
	ASSERT_EQ(s.shaderCount, 1);
	EXPECT_STREQ(s.shaders->name, "Edge");
	EXPECT_EQ(static_cast<unsigned char *>(s.shaders->data)[3], 4);
	EXPECT_EQ(object->layers->polygons.count, 0);
}

TEST_F(LwoReader, OlderSurfaceEdgeValues) {
	struct Case {
		Bytes sub;
		bool fails;
	} cases[] = {
		{Bytes().Sub("GLOS", Bytes().U2(0)), false},
		{Bytes().Sub("SDAT", Bytes().U2(1)), true},  // no shader before it
	};
	for (const Case &c : cases) {
		const std::string file = Form("LWOB", Bytes().Chunk("SURF", Bytes().S0("s").Raw(c.sub.s)));
		if (c.fails) {
			EXPECT_EQ(Read(file), nullptr);
			EXPECT_EQ(failID, lwId('S', 'U', 'R', 'F'));
		} else {
			ASSERT_NE(Read(file), nullptr);
			// The logarithm of a stored 0 is minus infinity, and the file still loads, so users of
			// glossiness can meet a value that isn't finite.
			EXPECT_TRUE(std::isinf(object->surfaces->glossiness.value));
			EXPECT_LT(object->surfaces->glossiness.value, 0.0f);
		}
	}
}

TEST(LwoBytes, ReadersOverMemory) {
	const unsigned char bytes[] = {0x12, 0x34, 0xFF, 0x01, 0x02, 0x03, 'a', 'b', 'c', 0, 0, 0, 0x00, 0x00, 0x00, 0x01};
	const unsigned char *bp = bytes;
	const unsigned char *end = bytes + sizeof(bytes);
	set_flen(0);
	// A first byte other than 0xFF means a 2-byte index, 0x1234. The next one starts with 0xFF and
	// takes 4 bytes, with the low three giving 0x010203.
	EXPECT_EQ(sgetVX(&bp, end), 0x1234);
	EXPECT_EQ(sgetVX(&bp, end), 0x010203);
	char *text = sgetS0(&bp, end);
	EXPECT_STREQ(text, "abc");
	// sgetS0 hands the caller a string of its own, which goes back through Mem_Free.
	Mem_Free(text);
	EXPECT_EQ(sgetS0(&bp, end), nullptr);  // empty: 2 bytes, no string
	// The running count adds up what was consumed: 2 and 4 for the indices, 4 for "abc" with its
	// end, and 2 for the empty string padded to an even size.
	EXPECT_EQ(get_flen(), 12);
	// The bits 0x00000001 would be a tiny non-zero float; the reader returns exactly 0 and still
	// consumes the 4 bytes.
	EXPECT_EQ(sgetF4(&bp, end), 0.0f);  // a denormal
	EXPECT_EQ(get_flen(), 16);
	// All 16 bytes are used up, so this read returns 0 and the count turns into the error value.
	// The 0 alone can't be told from real data, so get_flen must be checked.
	EXPECT_EQ(sgetU1(&bp, end), 0u);
	EXPECT_EQ(get_flen(), LW_FLEN_ERROR);
	bp = bytes;
	EXPECT_EQ(sgetU2(&bp, end), 0u);  // the error value holds until reset
	// While the error is set a read doesn't advance the pointer, even with bytes available, so a
	// run of reads can be checked once at its end.
	EXPECT_EQ(bp, bytes);
	set_flen(0);
	EXPECT_EQ(sgetI2(&bp, end), 0x1234);
	// The byte 0xFF is sign-extended to -1.
	EXPECT_EQ(sgetI1(&bp, end), -1);
}

}  // namespace
