// Conversion of interchange models into surfaces: welding of near positions,
// corners sharing a vertex by texture coordinate, colour and normal, merging
// of objects by material, the ASE texture transform, bad indexes, LWO files
// with polygons that are not triangles, and FLT height fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kalib/Heap.h"
#include "renderer/models/Model_ase.h"
#include "renderer/models/lwo/Model_lwo.h"
#include "support/LwoBytes.h"
#include "support/ModelFixture.h"

namespace {

using tavro_test::ModelTest;
using tavro_test::TestMaterial;

// One corner of a triangle: v indexes the object's positions and tv its texture coordinates. The
// builder does not check either, so that a test can hand the converter bad ones.
struct corner_t {
	int v, tv;
	kaVec3 normal;
};

// An ASE model built record by record: every object a list of triangles.
class AseBuilder {
public:
	// ASE_Free releases everything the builder made, so objects and arrays have to be allocated in
	// the way that function expects.
	~AseBuilder() { ASE_Free(model); }
	// Materials are numbered in the order of these calls, and Object refers to them by that
	// number. The default offsets, tilings and angle leave texture coordinates as they were given.
	void Material(const char *name, float uOffset = 0, float vOffset = 0, float uTiling = 1, float vTiling = 1,
		float angle = 0) {
		aseMaterial_t *m = new aseMaterial_t();
		strcpy(m->name, name);
		m->uOffset = uOffset;
		m->vOffset = vOffset;
		m->uTiling = uTiling;
		m->vTiling = vTiling;
		m->angle = angle;
		model->materials.Append(m);
	}
	aseMesh_t &Object(int materialRef, const std::vector<kaVec3> &verts, const std::vector<kaVec2> &tverts,
		const std::vector<std::vector<corner_t>> &faces, bool normals = true) {
		aseObject_t *o = new aseObject_t;
		memset(o->name, 0, sizeof(o->name));
		// The name and the mesh are cleared by hand and not the object as a whole, since that
		// would overwrite the frame list its constructor has set up.
		memset(static_cast<void *>(&o->mesh), 0, sizeof(o->mesh));
		o->materialRef = materialRef;
		aseMesh_t &m = o->mesh;
		m.numVertexes = int(verts.size());
		m.vertexes = Copy(verts);
		m.numTVertexes = int(tverts.size());
		m.tvertexes = Copy(tverts);
		// Both counts are set together, as the ASE reader refuses a mesh in which they differ.
		m.numFaces = m.numTVFaces = int(faces.size());
		m.faces = static_cast<aseFace_t *>(Mem_ClearedAlloc(int(faces.size() * sizeof(aseFace_t))));
		for (size_t f = 0; f < faces.size(); f++) {
			for (int j = 0; j < 3; j++) {
				// Corners are stored in the order given. The swap of the second and third corner
				// is the reader's work and does not happen here.
				m.faces[f].vertexNum[j] = faces[f][size_t(j)].v;
				m.faces[f].tVertexNum[j] = faces[f][size_t(j)].tv;
				m.faces[f].vertexNormals[j] = faces[f][size_t(j)].normal;
			}
		}
		// The normals are copied in either case; this flag decides whether the converter looks at
		// them.
		m.normalsParsed = normals;
		model->objects.Append(o);
		return m;
	}
	template <class T>
	static T *Copy(const std::vector<T> &v) {
		// The extra byte keeps the request above zero for an empty list. The elements are copied
		// as bytes, so T must be a plain type.
		T *p = static_cast<T *>(Mem_ClearedAlloc(int(v.size() * sizeof(T)) + 1));
		memcpy(static_cast<void *>(p), v.data(), v.size() * sizeof(T));
		return p;
	}
	aseModel_s *model = new aseModel_s;
};

const kaVec3 up(0, 0, 1);

class Convert : public ModelTest {
protected:
	void TearDown() override {
		model.reset();
		cvarSystem->SetCVarString("r_mergeModelSurfaces", "1");
		ModelTest::TearDown();
	}
	// The result belongs to the fixture and is replaced by the next call, so a pointer from an
	// earlier conversion must not be used after it. The name given here is the one that appears in
	// the converter's error texts.
	kaRenderModelStatic *Converted(const aseModel_s *ase) {
		model = std::make_unique<kaRenderModelStatic>();
		model->InitEmpty("models/t.ase");
		EXPECT_TRUE(model->ConvertASEToModelSurfaces(ase));
		return model.get();
	}
	std::unique_ptr<kaRenderModelStatic> model;
};

// Two triangles meet at one corner, and the vertex count tells whether it was shared: six corners
// make 5 vertexes when it was and 6 when it was not.
TEST_F(Convert, NearPositionsWeldAndCornersShareByNormal) {
	struct Case {
		kaVec3 moved;     // the second triangle's first corner, next to corner 0 of the first
		kaVec3 normal;    // the moved corner's normal
		bool normals;     // the mesh gives normals
		const char *material;
		int numVerts;
	};
	// Unit normals whose dot product with up is exactly their z. For 0.99 the x is about 0.141,
	// for 0.97 about 0.243. The first is near enough to share a vertex, the second is not, so the
	// limit lies between them.
	const kaVec3 dot099(sqrtf(1 - 0.99f * 0.99f), 0, 0.99f), dot097(sqrtf(1 - 0.97f * 0.97f), 0, 0.97f);
	// Any arguments here make the material a bumped one, for which the converter has normals
	// generated and does not compare those of the file.
	materials.Get("textures/bumped")->renderBumpArgs = "-size 256 256 models/hi.lwo";
	const Case cases[] = {
		{{0.005f, 0.005f, 0.005f}, up, true, "textures/a", 5},
		{{0.02f, 0, 0}, up, true, "textures/a", 6},
		{{0, 0, 0}, dot099, true, "textures/a", 5},
		{{0, 0, 0}, dot097, true, "textures/a", 6},
		{{0, 0, 0}, dot097, false, "textures/a", 5},       // no normals: they do not part corners
		{{0, 0, 0}, dot097, true, "textures/bumped", 5},   // a bumped material ignores them
	};
	for (const Case &c : cases) {
		AseBuilder ase;
		ase.Material(c.material);
		// All corners use the same texture coordinate and no colours, which leaves position and
		// normal as the things that can part corner 3 from corner 0.
		ase.Object(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c.moved, {0, -1, 0}, {-1, 0, 0}}, {{0, 0}},
			{{{0, 0, up}, {1, 0, up}, {2, 0, up}}, {{3, 0, c.normal}, {4, 0, up}, {5, 0, up}}}, c.normals);
		const kaRenderModelStatic *m = Converted(ase.model);
		ASSERT_EQ(m->NumSurfaces(), 1);
		const srfTriangles_s *tri = m->Surface(0)->geometry;
		EXPECT_EQ(tri->numIndexes, 6);
		EXPECT_EQ(tri->numVerts, c.numVerts) << c.moved.x << " " << c.normal.z << " " << c.material;
		// "textures/" has nine characters, so index 9 is the first letter after it: b for the
		// bumped material, a for the plain one.
		EXPECT_EQ(tri->generateNormals, !c.normals || c.material[9] == 'b');
		// Index 3 is the second triangle's first corner. In the first case it was given at 0.005
		// on each axis and must now read (0, 0, 0), the position of the corner it was welded to.
		EXPECT_EQ(tri->verts[tri->indexes[3]].xyz, c.numVerts == 5 ? kaVec3(0, 0, 0) : c.moved)
			<< "a welded corner stands at its representative";
	}
}

TEST_F(Convert, ObjectsMergeByMaterial) {
	struct Case {
		bool merge;
		bool discrete;
		int numSurfaces;
	};
	// Merging needs the cvar on and a material that is not discrete. The third case has the cvar
	// on and still gets a surface for each object.
	const Case cases[] = {{true, false, 1}, {false, false, 2}, {true, true, 2}};
	for (const Case &c : cases) {
		cvarSystem->SetCVarString("r_mergeModelSurfaces", c.merge ? "1" : "0");
		materials.Get("textures/wall")->surfaceFlags = c.discrete ? SURF_DISCRETE : 0;
		AseBuilder ase;
		ase.Material("textures/wall");
		for (int i = 0; i < 2; i++) {
			// The second object lies 10 further along x, so a vertex's x tells which object it
			// came from.
			const float x = float(i * 10);
			ase.Object(0, {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}, {{0, 0}}, {{{0, 0, up}, {1, 0, up}, {2, 0, up}}});
		}
		const kaRenderModelStatic *m = Converted(ase.model);
		ASSERT_EQ(m->NumSurfaces(), c.numSurfaces);
		for (int i = 0; i < c.numSurfaces; i++) {
			EXPECT_EQ(m->Surface(i)->id, i);
			EXPECT_STREQ(m->Surface(i)->material->GetName(), "textures/wall");
		}
		const srfTriangles_s *tri = m->Surface(0)->geometry;
		EXPECT_EQ(tri->numVerts, 6 / c.numSurfaces);
		// The last vertex is the third corner of the last object in the surface: x = 10 when both
		// objects are in it, 0 when surface 0 holds the first object alone.
		EXPECT_EQ(tri->verts[tri->numVerts - 1].xyz.x, c.numSurfaces == 1 ? 10.0f : 0.0f);
	}
	materials.Get("textures/wall")->surfaceFlags = 0;

	// a model without materials puts every object into one default surface
	AseBuilder bare;
	// Neither 3 nor -1 names a material. Without a material list these numbers must not be used as
	// indexes, and both objects land in the same surface.
	bare.Object(3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}}, {{{0, 0, up}, {1, 0, up}, {2, 0, up}}});
	bare.Object(-1, {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 0}}, {{{0, 0, up}, {1, 0, up}, {2, 0, up}}});
	const kaRenderModelStatic *m = Converted(bare.model);
	ASSERT_EQ(m->NumSurfaces(), 1);
	EXPECT_EQ(m->Surface(0)->material, tr.fallbackMaterial);
	EXPECT_EQ(m->Surface(0)->geometry->numVerts, 6);
}

TEST_F(Convert, AseTextureCoordinatesAndBadIndexes) {
	AseBuilder ase;
	// tiling 2 and offsets, turned a quarter: s = v', t = -u'
	ase.Material("textures/a", 0.5f, 0.25f, 2, 3, kaMath::HALF_PI);
	ase.Object(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}},
		{{{0, 0, up}, {1, 1, up}, {2, 2, up}}});
	const kaRenderModelStatic *m = Converted(ase.model);
	const srfTriangles_s *tri = m->Surface(0)->geometry;
	ASSERT_EQ(tri->numVerts, 3);
	// corner 1: (u, v) = (1, 0): u' = 1 * 2 - 0.5 = 1.5, v' = 0 * 3 + 0.25 = 0.25
	EXPECT_NEAR(tri->verts[1].st.x, 0.25f, 1e-5f);
	// A quarter turn in floats leaves a cosine that is close to 0 but not 0, so both coordinates
	// are compared with a tolerance.
	EXPECT_NEAR(tri->verts[1].st.y, -1.5f, 1e-5f);

	struct Case {
		int v, tv;
		const char *error;
	};
	// Three positions and three texture coordinates make 3 the first index past the end. Each case
	// has one bad index and keeps the other valid, so the message shows which check stopped it.
	const Case cases[] = {
		{3, 0, "ConvertASEToModelSurfaces: bad vertex index in ASE file models/t.ase"},
		{-1, 0, "ConvertASEToModelSurfaces: bad vertex index in ASE file models/t.ase"},
		{0, 3, "ConvertASEToModelSurfaces: bad tex coord index in ASE file models/t.ase"},
	};
	for (const Case &c : cases) {
		AseBuilder bad;
		bad.Material("textures/a");
		bad.Object(0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}},
			{{{0, 0, up}, {c.v, c.tv, up}, {2, 2, up}}});
		// Set up by hand and not through Converted, which expects the conversion to succeed.
		model = std::make_unique<kaRenderModelStatic>();
		model->InitEmpty("models/t.ase");
		EXPECT_THROW(model->ConvertASEToModelSurfaces(bad.model), kaException);
		EXPECT_EQ(services.services.common.lastError, c.error);
	}
}

TEST_F(Convert, LwoPolygonsOtherThanTrianglesAreSkipped) {
	using namespace tavro_test::lwo;
	Bytes chunks;
	chunks.Chunk("TAGS", Tags({"textures/stone"}))
		.Chunk("LAYR", Bytes().U2(0).U2(0).F4(0).F4(0).F4(0).S0("main"))
		.Chunk("PNTS", Points({0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 5, 5, 5}))
		.Chunk("POLS", Pols({{0, 1, 2, 3}, {0, 1, 4}}))
		.Chunk("PTAG", PTag("SURF", {{0, 0}, {1, 0}}));
	services.services.files.AddFile("models/quad.lwo", Form("LWO2", chunks));
	model = std::make_unique<kaRenderModelStatic>();
	model->InitFromFile("models/quad.lwo");
	EXPECT_FALSE(model->IsDefaultModel());
	ASSERT_EQ(model->NumSurfaces(), 1);
	EXPECT_STREQ(model->Surface(0)->material->GetName(), "textures/stone");
	// Of the two polygons the one with four points is left out with a warning, and the triangle 0,
	// 1, 4 gives the three indexes.
	EXPECT_EQ(model->Surface(0)->geometry->numIndexes, 3);
	const std::vector<std::string> &warnings = Warnings();
	EXPECT_NE(std::find(warnings.begin(), warnings.end(),
				  "ConvertLWOToModelSurfaces: model models/quad.lwo has too many verts for a poly! Make sure you "
				  "triplet it down"),
		warnings.end());
	// The file has no VMAP chunk, which accounts for the second warning. Both are searched for and
	// not compared by place, so other warnings may stand between them.
	EXPECT_NE(std::find(warnings.begin(), warnings.end(),
				  "ConvertLWOToModelSurfaces: model 'models/quad.lwo' has bad or missing uv data"),
		warnings.end());
	// y and z swapped: the file's (5, 5, 5) stays, (1, 0, 1) becomes (1, 1, 0)
	EXPECT_TRUE(model->Bounds()[1].Compare(kaVec3(5, 5, 5), 1e-5f));
	// the same object as an ASE model: all points, the one triangle kept
	st_lwObject *lwo = lwGetObject("models/quad.lwo", nullptr, nullptr);
	ASSERT_NE(lwo, nullptr);
	aseModel_s *ase = model->ConvertLWOToASE(lwo, "models/quad.lwo");
	// The object is freed before the ASE model is looked at, so the conversion has to copy names
	// and points and may not point into it.
	lwFreeObject(lwo);
	ASSERT_NE(ase, nullptr);
	ASSERT_EQ(ase->materials.Num(), 1);
	EXPECT_STREQ(ase->materials[0]->name, "textures/stone");
	ASSERT_EQ(ase->objects.Num(), 1);
	const aseMesh_t &mesh = ase->objects[0]->mesh;
	// All five points are carried over, also 2 and 3, which belong to the skipped polygon alone.
	// Point numbers therefore stay those of the file, and the triangle's last corner is still 4.
	EXPECT_EQ(mesh.numVertexes, 5);
	EXPECT_EQ(mesh.vertexes[2], kaVec3(1, 1, 0));
	ASSERT_EQ(mesh.numFaces, 1);
	EXPECT_EQ(mesh.faces[0].vertexNum[2], 4);
	EXPECT_TRUE(mesh.normalsParsed && mesh.colorsParsed);
	ASE_Free(ase);
}

TEST_F(Convert, LwoTextureMapsOfFewerThanTwoValuesAnEntry) {
	// a map of dimension d holds d values an entry; the ones it lacks read as 0
	using namespace tavro_test::lwo;
	// The second value is turned over on the way in, so t is 1 minus it: a missing value counts as
	// 0 and gives 1, while 0.5 stays 0.5. With dimension 0 every corner therefore reads (0, 1).
	struct Case {
		unsigned dimension;
		kaVec2 st[3];
	} cases[] = {
		{0, {kaVec2(0, 1), kaVec2(0, 1), kaVec2(0, 1)}},
		{1, {kaVec2(0.25f, 1), kaVec2(0.5f, 1), kaVec2(0.75f, 1)}},
		{2, {kaVec2(0.25f, 0.5f), kaVec2(0.5f, 0.5f), kaVec2(0.75f, 0.5f)}},
		{3, {kaVec2(0.25f, 0.5f), kaVec2(0.5f, 0.5f), kaVec2(0.75f, 0.5f)}},
	};
	for (const Case &c : cases) {
		Bytes vmap;
		vmap.Id("TXUV").U2(c.dimension).S0("uv");
		for (unsigned i = 0; i < 3; i++) {
			vmap.VX(i);
			// The first value differs for each point, so entries read with the wrong stride show
			// up. For dimension 3 the 9.0 has to be stepped over, or it would be taken as part of
			// the next entry.
			const float values[3] = {0.25f * float(i + 1), 0.5f, 9.0f};
			for (unsigned k = 0; k < c.dimension; k++) {
				vmap.F4(values[k]);
			}
		}
		Bytes chunks;
		chunks.Chunk("TAGS", Tags({"textures/stone"}))
			.Chunk("LAYR", Bytes().U2(0).U2(0).F4(0).F4(0).F4(0).S0("main"))
			.Chunk("PNTS", Points({0, 0, 0, 1, 0, 0, 0, 0, 1}))
			.Chunk("VMAP", vmap)
			.Chunk("POLS", Pols({{0, 1, 2}}))
			.Chunk("PTAG", PTag("SURF", {{0, 0}}));
		services.services.files.AddFile("models/uv.lwo", Form("LWO2", chunks));
		model = std::make_unique<kaRenderModelStatic>();
		model->InitFromFile("models/uv.lwo");
		ASSERT_FALSE(model->IsDefaultModel()) << c.dimension;
		const srfTriangles_s *tri = model->Surface(0)->geometry;
		ASSERT_EQ(tri->numIndexes, 3) << c.dimension;
		for (int j = 0; j < 3; j++) {
			// Looked up through the index list, because the order of the vertexes is the
			// converter's own choice.
			const kaDrawVert &v = tri->verts[tri->indexes[j]];
			EXPECT_TRUE(v.st.Compare(c.st[j], 1e-6f)) << c.dimension << " corner " << j;
		}

		st_lwObject *lwo = lwGetObject("models/uv.lwo", nullptr, nullptr);
		ASSERT_NE(lwo, nullptr);
		aseModel_s *ase = model->ConvertLWOToASE(lwo, "models/uv.lwo");
		lwFreeObject(lwo);
		ASSERT_NE(ase, nullptr);
		const aseMesh_t &mesh = ase->objects[0]->mesh;
		// Each corner has a texture vertex even when the map has no values at all, so the face's
		// texture indexes stay in range.
		ASSERT_EQ(mesh.numTVertexes, 3) << c.dimension;
		for (int j = 0; j < 3; j++) {
			EXPECT_TRUE(mesh.tvertexes[mesh.faces[0].tVertexNum[j]].Compare(c.st[j], 1e-6f)) << c.dimension;
		}
		ASE_Free(ase);
	}
}

// The big-endian floats of a square height field.
std::string Flt(const std::vector<float> &samples) {
	std::string bytes;
	for (float f : samples) {
		uint32_t u;
		memcpy(&u, &f, 4);
		// Shifting from the highest byte down gives big-endian order on any machine: 2.0f has the
		// bits 0x40000000 and is written as 40 00 00 00.
		for (int i = 3; i >= 0; i--) {
			bytes += char((u >> (8 * i)) & 0xFF);
		}
	}
	return bytes;
}

// Keeps what is written, as files to read back.
class WritingFiles : public TestFileSystem {
public:
	// Reports the full size as written and keeps the bytes under their path, where a test can find
	// them in files.
	int WriteFile(const char *path, const void *buffer, int size, const char *) override {
		AddFile(path, std::string(static_cast<const char *>(buffer), size_t(size)));
		return size;
	}
};

TEST_F(Convert, HeightFieldIslandBecomesAGrid) {
	WritingFiles written;
	// Loading a height field also writes a picture beside it, so the global has to be the file
	// system that keeps written files. It is set back at the end because this one is local to the
	// test.
	fileSystem = &written;
	// Four rows of four samples. The island is the 2, 3, 4, 5 in the middle: four vertexes and two
	// triangles. The zeros around it give no vertexes, and neither does the -9999.
	written.AddFile("maps/hill.flt", Flt({0, 0, 0, 0, 0, 2, 3, 0, 0, 4, 5, -9999, 0, 0, 0, 0}));
	model = std::make_unique<kaRenderModelStatic>();
	model->InitFromFile("maps/hill.flt");
	ASSERT_FALSE(model->IsDefaultModel());
	ASSERT_EQ(model->NumSurfaces(), 1);
	const srfTriangles_s *tri = model->Surface(0)->geometry;
	ASSERT_EQ(tri->numVerts, 4);
	EXPECT_EQ(tri->numIndexes, 6);
	EXPECT_EQ(tri->verts[0].xyz, kaVec3(0, 0, 2));
	// Samples stand 10 apart and rows run towards negative y, counted from the island's first
	// sample. The 5 is one column and one row further on, hence (10, -10, 5).
	EXPECT_EQ(tri->verts[3].xyz, kaVec3(10, -10, 5));
	// Vertex 1 is the 3, at the right of the upper row, and vertex 2 the 4, at the left of the
	// lower one: s grows along a row, and t falls from 1 to 0 down the rows.
	EXPECT_EQ(tri->verts[1].st, kaVec2(1, 1));
	EXPECT_EQ(tri->verts[2].st, kaVec2(0, 0));
	EXPECT_EQ(model->Bounds()[0].z, 0.0f) << "a partial load's bounds hold the origin";
	// the grey picture of the whole grid: 0 is black, 5 white
	const auto &tga = written.files;
	ASSERT_EQ(tga.count("maps/hill.tga"), 1u);
	const std::string &picture = tga.at("maps/hill.tga").bytes;
	// 18 bytes of header and four bytes for each of the 16 samples, so the picture covers the
	// whole grid and not just the island.
	ASSERT_EQ(picture.size(), size_t(18 + 16 * 4));
	// Pixel 10 is the sample 5, the highest. The -9999 must stay out of the scale: counted as the
	// lowest value, it would turn the zeros at the edge almost white as well.
	EXPECT_EQ(uint8_t(picture[18 + 10 * 4]), 255);
	EXPECT_EQ(uint8_t(picture[18]), 0);

	// a flat grid has no island and no grey scale to divide by: the default cube
	written.AddFile("maps/flat.flt", Flt({0, 0, 0, 0}));
	model = std::make_unique<kaRenderModelStatic>();
	model->InitFromFile("maps/flat.flt");
	EXPECT_TRUE(model->IsDefaultModel());
	fileSystem = &services.services.files;
}

TEST_F(Convert, HeightFieldOneSampleShortOfASquareIsReadAsTheSquareBelow) {
	// 4097 * 4097 - 1 samples: their count's float root rounds up to 4097
	const int side = 4097;
	WritingFiles written;
	fileSystem = &written;
	written.AddFile("maps/short.flt", std::string(size_t(side * side - 1) * 4, '\0'));
	model = std::make_unique<kaRenderModelStatic>();
	model->InitFromFile("maps/short.flt");
	EXPECT_TRUE(model->IsDefaultModel()) << "no sample above 1";
	ASSERT_EQ(written.files.count("maps/short.tga"), 1u);
	// The picture has 4096 x 4096 pixels, which shows the side that was used. It is written
	// although the model ends up as the default one.
	EXPECT_EQ(written.files.at("maps/short.tga").bytes.size(), size_t(18) + size_t(side - 1) * (side - 1) * 4);
	fileSystem = &services.services.files;
}

TEST_F(Convert, HeightFieldTooLargeForTheVertexArraysIsTheDefaultModel) {
	// one base block of vertexes and no more: a 160 x 160 grid does not fit in it
	triVertexAllocator.ReserveBaseBlocks(1);
	const int side = 160;
	// Holds the test to its premise: 25600 vertexes exceed the block of 1048576 bytes as long as a
	// vertex takes at least 41 bytes.
	ASSERT_GT(size_t(side * side) * sizeof(kaDrawVert), size_t(1048576));
	WritingFiles written;
	fileSystem = &written;
	// Every sample is above 1, so the island is the full grid and all 25600 vertexes are needed.
	written.AddFile("maps/wide.flt", Flt(std::vector<float>(size_t(side * side), 2.0f)));
	model = std::make_unique<kaRenderModelStatic>();
	model->InitFromFile("maps/wide.flt");
	EXPECT_TRUE(model->IsDefaultModel());
	// Stops the test when there is no warning, since the next line reads the first entry.
	ASSERT_FALSE(Warnings().empty());
	EXPECT_EQ(Warnings()[0], "LoadFLT: maps/wide.flt: no memory for a grid of 160 x 160 samples");
	fileSystem = &services.services.files;
}

}  // namespace
