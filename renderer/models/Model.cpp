// The static model: a surface list and bounds, filled by a file loader, the
// world-geometry reader, a render demo or by hand, and prepared for drawing
// by FinishSurfaces.
#include "renderer/models/Model_local.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "kalib/geometry/Winding.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model_ase.h"
#include "renderer/models/Model_ma.h"
#include "renderer/models/lwo/Model_lwo.h"

kaCVar kaRenderModelStatic::r_mergeModelSurfaces("r_mergeModelSurfaces", "1", CVAR_BOOL | CVAR_RENDERER,
	"combine model surfaces with the same material");
kaCVar kaRenderModelStatic::r_slopVertex("r_slopVertex", "0.01", CVAR_RENDERER,
	"merge xyz coordinates this far apart");
kaCVar kaRenderModelStatic::r_slopTexCoord("r_slopTexCoord", "0.001", CVAR_RENDERER,
	"merge texture coordinates this far apart");
kaCVar kaRenderModelStatic::r_slopNormal("r_slopNormal", "0.02", CVAR_RENDERER,
	"merge normals that dot less than this");

// A fresh model counts as loaded although it has no surfaces, because purged starts false. The
// bounds start cleared, so the first box added defines them.
kaRenderModelStatic::kaRenderModelStatic() {
	surfaces.SetGranularity(16);
	bounds.Clear();
	numOverlaySurfaces = 0;
	lastArchivedFrame = 0;
	name = "<undefined>";
	shadowHull = nullptr;
	isStaticWorldModel = false;
	defaulted = false;
	purged = false;
	partialLoad = false;
	reloadable = true;
	levelLoadReferenced = false;
	timeStamp = 0;
}

// Inside a destructor the call runs this class's PurgeModel, whatever a derived class may add, so
// a derived class has to release its own data itself.
kaRenderModelStatic::~kaRenderModelStatic() {
	PurgeModel();
}

// ------------------------------------------------------------ loading

void kaRenderModelStatic::InitFromFile(const char *fileName) {
	// This has to come first: it stores the name that the loaders below read, drops the old
	// surfaces and clears reloadable. The branches for known extensions set reloadable again, so a
	// file of unknown type stays not reloadable.
	InitEmpty(fileName);

	kaStr extension;
	name.ExtractFileExtension(extension);
	bool loaded = false;
	if (extension.Icmp("ase") == 0) {
		loaded = LoadASE(name.c_str());
		reloadable = true;
	} else if (extension.Icmp("lwo") == 0) {
		loaded = LoadLWO(name.c_str());
		reloadable = true;
	} else if (extension.Icmp("flt") == 0) {
		loaded = LoadFLT(name.c_str());
		reloadable = true;
	} else if (extension.Icmp("ma") == 0) {
		loaded = LoadMA(name.c_str());
		reloadable = true;
	} else {
		common->Warning("kaRenderModelStatic::InitFromFile: unknown type for model: '%s'", name.c_str());
	}

	// A failed load still leaves something to draw. MakeDefaultModel finishes its own surface, so
	// the return skips a second FinishSurfaces.
	if (!loaded) {
		common->Warning("Couldn't load model: '%s'", name.c_str());
		MakeDefaultModel();
		return;
	}
	purged = false;
	FinishSurfaces();
}

// The flag must be set before loading, since FinishSurfaces reads it at the end of InitFromFile
// and then computes only bounds. LoadModel leaves the flag alone, so a reload is partial as well.
void kaRenderModelStatic::PartialInitFromFile(const char *fileName) {
	partialLoad = true;
	InitFromFile(fileName);
}

// Parses the file into a temporary model, converts that into surfaces and frees it whether or not
// the conversion throws. False means the reader produced nothing; the caller then builds the
// default model.
bool kaRenderModelStatic::LoadASE(const char *fileName) {
	aseModel_s *ase = ASE_Load(fileName);
	if (!ase) {
		return false;
	}
	try {
		ConvertASEToModelSurfaces(ase);
	} catch (...) {
		// A drop error of the conversion: the reader's model goes, and so do
		// the surfaces made so far.
		ASE_Free(ase);
		// The default cube takes the place of the half-built surfaces, so the object stays usable
		// after the error has travelled on to the caller.
		MakeDefaultModel();
		throw;
	}
	ASE_Free(ase);
	return true;
}

bool kaRenderModelStatic::LoadLWO(const char *fileName) {
	st_lwObject *lwo = lwGetObject(fileName, nullptr, nullptr);
	if (!lwo) {
		return false;
	}
	// The same ownership rule as in LoadASE: the parsed object is released on both paths, and the
	// bare throw passes on the original exception unchanged.
	try {
		ConvertLWOToModelSurfaces(lwo);
	} catch (...) {
		lwFreeObject(lwo);
		MakeDefaultModel();
		throw;
	}
	lwFreeObject(lwo);
	return true;
}

bool kaRenderModelStatic::LoadMA(const char *fileName) {
	maModel_s *ma = MA_Load(fileName);
	if (!ma) {
		return false;
	}
	try {
		ConvertMAToModelSurfaces(ma);
	} catch (...) {
		MA_Free(ma);
		MakeDefaultModel();
		throw;
	}
	MA_Free(ma);
	return true;
}

// Resets the model to an empty one that counts as loaded. Any name that begins with "_area", such
// as "_area12", marks world geometry.
void kaRenderModelStatic::InitEmpty(const char *fileName) {
	isStaticWorldModel = strncmp(fileName, "_area", 5) == 0;
	// On a reload fileName points into name's own text, because LoadModel passes name.c_str(). It
	// must therefore not be read after this assignment.
	name = fileName;
	reloadable = false;
	PurgeModel();
	// PurgeModel has just set the flag, so it is cleared again here; otherwise IsLoaded would
	// report the new empty model as missing.
	purged = false;
	bounds.Zero();
}

// The model takes over the geometry, which PurgeModel later frees, so the caller must not free it.
// Null geometry is accepted here, but FinishSurfaces raises an error for it.
void kaRenderModelStatic::AddSurface(modelSurface_t surface) {
	surfaces.Append(surface);
	if (surface.geometry) {
		bounds.AddBounds(surface.geometry->bounds);
	}
}

// ------------------------------------------------------------ finishing

void kaRenderModelStatic::FinishSurfaces() {
	// Turns the raw surface list into a drawable one: check, add back sides, clean up, total the
	// areas, then rebuild the bounds. The order matters, since each step works on the list the
	// previous ones left. A model without surfaces keeps a zero box.
	purged = false;
	bounds.Zero();
	if (surfaces.Num() == 0) {
		return;
	}

	// A partial load needs only the extents, so it stops before the checks, the back sides and the
	// cleanup. Such a model is not prepared for drawing.
	if (partialLoad) {
		for (int i = 0; i < surfaces.Num(); i++) {
			R_BoundTriSurf(surfaces[i].geometry);
			bounds.AddBounds(surfaces[i].geometry->bounds);
		}
		return;
	}

	for (int i = 0; i < surfaces.Num(); i++) {
		const modelSurface_t &surf = surfaces[i];
		if (!surf.geometry || !surf.material) {
			// Remembered before MakeDefaultModel, which purges the list and leaves surf referring
			// to a removed element.
			const bool noGeometry = !surf.geometry;
			// The model becomes a valid cube before the error is raised, because common->Error
			// does not come back here.
			MakeDefaultModel();
			common->Error(noGeometry ? "Model %s, surface %i had NULL geometry" : "Model %s, surface %i had NULL shader",
				name.c_str(), i);
		}
	}

	// Two-sided materials get a reversed copy of each of their surfaces,
	// appended after every original.
	const int numOriginal = surfaces.Num();
	// The count was taken before anything is appended, so the copies are not reversed in their
	// turn.
	for (int i = 0; i < numOriginal; i++) {
		// Taken by value: AddSurface may move the list to new memory, which would leave a
		// reference into it dangling.
		const modelSurface_t surf = surfaces[i];
		if (surf.material->createBackSides) {
			srfTriangles_s *back = R_CopyStaticTriSurf(surf.geometry);
			R_ReverseTriangles(back);
			modelSurface_t copy;
			copy.id = 0;
			copy.material = surf.material;
			copy.geometry = back;
			AddSurface(copy);
		}
	}

	// Runs after the back sides were appended so that they are cleaned up too, each with the
	// tangent choice of its own material.
	for (int i = 0; i < surfaces.Num(); i++) {
		srfTriangles_s *tri = surfaces[i].geometry;
		R_CleanupTriangles(tri, tri->generateNormals, true, surfaces[i].material->unsmoothedTangents);
	}

	// The material keeps the area it covers, for content statistics.
	for (int i = 0; i < surfaces.Num(); i++) {
		const srfTriangles_s *tri = surfaces[i].geometry;
		float area = 0.0f;
		// Only whole triples are counted: with 7 indexes the loop takes j = 0 and j = 3 and
		// ignores the last index.
		for (int j = 0; j + 2 < tri->numIndexes; j += 3) {
			area += kaWinding::TriangleArea(tri->verts[tri->indexes[j]].xyz, tri->verts[tri->indexes[j + 1]].xyz,
				tri->verts[tri->indexes[j + 2]].xyz);
		}
		// Surfaces that share a material add up: areas of 10 and 5 raise its total by 15. Reversed
		// copies count as surfaces of their own.
		const_cast<kaMaterial *>(surfaces[i].material)->surfaceArea += area;
	}

	// A deforming surface may move outside its vertexes: its bounds become a
	// cube with room to spare around their centre.
	bounds.Clear();
	for (int i = 0; i < surfaces.Num(); i++) {
		srfTriangles_s *tri = surfaces[i].geometry;
		if (surfaces[i].material->deformKind != DFRM_NONE) {
			const kaVec3 centre = (tri->bounds[0] + tri->bounds[1]) * 0.5f;
			// The radius is half the box's diagonal plus 20 units. A box from (0, 0, 0) to (6, 8,
			// 0) has its centre at (3, 4, 0) and half diagonal 5, so the radius is 25 and the cube
			// runs from (-22, -21, -25) to (28, 29, 25).
			const float radius = (tri->bounds[0] - centre).Length() + 20.0f;
			for (int axis = 0; axis < 3; axis++) {
				tri->bounds[0][axis] = centre[axis] - radius;
				tri->bounds[1][axis] = centre[axis] + radius;
			}
		}
		bounds.AddBounds(tri->bounds);
	}
}

// ------------------------------------------------------------ the default cube

void kaRenderModelStatic::AddCubeFace(srfTriangles_s *tri, kaVec3 v1, kaVec3 v2, kaVec3 v3, kaVec3 v4) {
	// Appends one quad as two triangles after whatever the surface already holds. There must be
	// room for 4 more vertexes and 6 more indexes. For the second face n is 4, which gives the
	// indexes 4, 5, 6 and 4, 6, 7.
	const int n = tri->numVerts;
	const kaVec3 corners[4] = {v1, v2, v3, v4};
	static const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	for (int i = 0; i < 4; i++) {
		kaDrawVert &v = tri->verts[n + i];
		// Normals, tangents and colour start at zero; MakeDefaultModel sets generateNormals so
		// that the cleanup computes the normals.
		memset(&v, 0, sizeof(v));
		// Corners are given as -1 or 1, so the finished cube runs from -8 to 8 on each axis.
		v.xyz = corners[i] * 8.0f;
		v.st.x = st[i][0];
		v.st.y = st[i][1];
	}
	static const int order[6] = {0, 1, 2, 0, 2, 3};
	for (int i = 0; i < 6; i++) {
		tri->indexes[tri->numIndexes + i] = n + order[i];
	}
	// The counts move on last, because the loops above use the old values as their write
	// positions.
	tri->numVerts += 4;
	tri->numIndexes += 6;
}

// Replaces whatever the model holds by a textured cube and finishes it. It serves failed loads as
// well as surfaces that FinishSurfaces rejects.
void kaRenderModelStatic::MakeDefaultModel() {
	defaulted = true;
	PurgeModel();

	srfTriangles_s *tri = R_AllocStaticTriSurf();
	// Six faces of 4 vertexes and 6 indexes fill this room exactly. Faces share no vertexes, so
	// each one can show the whole texture.
	R_AllocStaticTriSurfVerts(tri, 24);
	R_AllocStaticTriSurfIndexes(tri, 36);
	AddCubeFace(tri, kaVec3(-1, 1, 1), kaVec3(1, 1, 1), kaVec3(1, -1, 1), kaVec3(-1, -1, 1));
	AddCubeFace(tri, kaVec3(-1, 1, -1), kaVec3(-1, -1, -1), kaVec3(1, -1, -1), kaVec3(1, 1, -1));
	AddCubeFace(tri, kaVec3(1, -1, 1), kaVec3(1, 1, 1), kaVec3(1, 1, -1), kaVec3(1, -1, -1));
	AddCubeFace(tri, kaVec3(-1, -1, 1), kaVec3(-1, -1, -1), kaVec3(-1, 1, -1), kaVec3(-1, 1, 1));
	AddCubeFace(tri, kaVec3(-1, -1, 1), kaVec3(1, -1, 1), kaVec3(1, -1, -1), kaVec3(-1, -1, -1));
	AddCubeFace(tri, kaVec3(-1, 1, 1), kaVec3(-1, 1, -1), kaVec3(1, 1, -1), kaVec3(1, 1, 1));
	tri->generateNormals = true;

	modelSurface_t surf;
	surf.id = 0;
	// This must not be null: FinishSurfaces would reject the cube and call MakeDefaultModel again,
	// without end.
	surf.material = tr.fallbackMaterial;
	surf.geometry = tri;
	AddSurface(surf);
	FinishSurfaces();
}

// ------------------------------------------------------------ surfaces

void kaRenderModelStatic::PurgeModel() {
	// Frees the geometry the surfaces own; the materials are only referenced and stay. The name is
	// kept, which is what lets LoadModel bring the model back.
	for (int i = 0; i < surfaces.Num(); i++) {
		if (surfaces[i].geometry) {
			R_FreeStaticTriSurf(surfaces[i].geometry);
		}
	}
	surfaces.Clear();
	purged = true;
}

// Removes the first surface with this id and leaves later ones with the same id. Positions after
// the removed one change, so a number obtained from FindSurfaceWithId before the call may be
// stale. The bounds are not shrunk.
bool kaRenderModelStatic::DeleteSurfaceWithId(int id) {
	for (int i = 0; i < surfaces.Num(); i++) {
		if (surfaces[i].id == id) {
			R_FreeStaticTriSurf(surfaces[i].geometry);
			surfaces.RemoveIndex(i);
			return true;
		}
	}
	return false;
}

void kaRenderModelStatic::DeleteSurfacesWithNegativeId() {
	for (int i = 0; i < surfaces.Num(); i++) {
		if (surfaces[i].id < 0) {
			R_FreeStaticTriSurf(surfaces[i].geometry);
			surfaces.RemoveIndex(i);
			// The next surface has moved into slot i and must be tested too. With ids 3, -1, -2
			// the removal at i = 1 brings -2 to slot 1, and stepping back makes the loop visit
			// that slot again.
			i--;
		}
	}
}

// On false surfaceNum keeps its old value, so callers must test the result before using it.
bool kaRenderModelStatic::FindSurfaceWithId(int id, int &surfaceNum) {
	for (int i = 0; i < surfaces.Num(); i++) {
		if (surfaces[i].id == id) {
			surfaceNum = i;
			return true;
		}
	}
	return false;
}

void kaRenderModelStatic::Reset() {}

void kaRenderModelStatic::LoadModel() {
	PurgeModel();
	InitFromFile(name.c_str());
}

bool kaRenderModelStatic::IsLoaded() {
	return !purged;
}

void kaRenderModelStatic::SetLevelLoadReferenced(bool referenced) {
	levelLoadReferenced = referenced;
}

bool kaRenderModelStatic::IsLevelLoadReferenced() {
	return levelLoadReferenced;
}

// The result of the lookup is dropped; asking the declaration manager for the material by name is
// the whole purpose.
void kaRenderModelStatic::TouchData() {
	for (int i = 0; i < surfaces.Num(); i++) {
		declManager->FindMaterial(surfaces[i].material->GetName(), true);
	}
}

// Gives back the cached vertex and shadow data but keeps the geometry itself. The pointers are
// cleared so that nothing goes on using a freed cache block.
void kaRenderModelStatic::FreeVertexCache() {
	for (int i = 0; i < surfaces.Num(); i++) {
		srfTriangles_s *tri = surfaces[i].geometry;
		if (!tri) {
			continue;
		}
		if (tri->ambientCache) {
			vertexCache.Free(tri->ambientCache);
			tri->ambientCache = nullptr;
			tri->ambientCacheIsFrameTemp = false;
		}
		if (tri->shadowCache) {
			vertexCache.Free(tri->shadowCache);
			tri->shadowCache = nullptr;
		}
	}
}

// ------------------------------------------------------------ queries

const char *kaRenderModelStatic::Name() const {
	return name.c_str();
}

void kaRenderModelStatic::Print() const {
	common->Printf("%s\n", name.c_str());
	common->Printf("Static model.\n");
	common->Printf("bounds: (%f %f %f) to (%f %f %f)\n", bounds[0][0], bounds[0][1], bounds[0][2], bounds[1][0],
		bounds[1][1], bounds[1][2]);
	common->Printf("    verts  tris material\n");
	for (int i = 0; i < surfaces.Num(); i++) {
		const modelSurface_t &surf = surfaces[i];
		const srfTriangles_s *tri = surf.geometry;
		if (!tri) {
			common->Printf("%2i: %s, NULL surface geometry\n", i, surf.material->GetName());
			continue;
		}
		common->Printf("%2i: %5i %5i %s", i, tri->numVerts, tri->numIndexes / 3, surf.material->GetName());
		common->Printf(tri->generateNormals ? " (smoothed)\n" : "\n");
	}
}

// Prints one summary line. The leading C means that no surface with geometry lacks a perfect hull,
// so a model without geometry shows it too.
void kaRenderModelStatic::List() const {
	int totalTris = 0;
	int totalVerts = 0;
	bool closed = true;
	for (int i = 0; i < surfaces.Num(); i++) {
		const srfTriangles_s *tri = surfaces[i].geometry;
		if (!tri) {
			continue;
		}
		if (!tri->perfectHull) {
			closed = false;
		}
		totalTris += tri->numIndexes / 3;
		totalVerts += tri->numVerts;
	}
	common->Printf("%c%4ik %3i %4i %4i %s", closed ? 'C' : ' ', Memory() / 1024, surfaces.Num(), totalVerts,
		totalTris, Name());
	// This class answers DM_STATIC, so these two tags can appear only for a derived class that
	// overrides the answer.
	if (IsDynamicModel() == DM_CACHED) {
		common->Printf(" (DM_CACHED)");
	}
	if (IsDynamicModel() == DM_CONTINUOUS) {
		common->Printf(" (DM_CONTINUOUS)");
	}
	if (defaulted) {
		common->Printf(" (DEFAULTED)");
	}
	// Only the x axis is tested. The zero box that InitEmpty leaves is reported as empty, since 0
	// >= 0.
	if (bounds[0][0] >= bounds[1][0]) {
		common->Printf(" (EMPTY BOUNDS)");
	}
	if (bounds[1][0] - bounds[0][0] > 100000) {
		common->Printf(" (HUGE BOUNDS)");
	}
	common->Printf("\n");
}

// An estimate for listings: the object, its name, a flat 12 bytes per surface entry and the
// geometry with the shadow hull. Surfaces without geometry add only the flat part.
int kaRenderModelStatic::Memory() const {
	int total = int(sizeof(*this)) + name.Allocated();
	total += surfaces.Num() * 12;
	if (shadowHull) {
		total += R_TriSurfMemory(shadowHull);
	}
	for (int i = 0; i < surfaces.Num(); i++) {
		if (surfaces[i].geometry) {
			total += R_TriSurfMemory(surfaces[i].geometry);
		}
	}
	return total;
}

int kaRenderModelStatic::Timestamp() const {
	return timeStamp;
}

int kaRenderModelStatic::NumSurfaces() const {
	return surfaces.Num();
}

int kaRenderModelStatic::NumBaseSurfaces() const {
	return surfaces.Num() - numOverlaySurfaces;
}

// The pointer leads into the surface list, so it is good only until a surface is added or removed.
// The number is not checked here.
const modelSurface_t *kaRenderModelStatic::Surface(int surfaceNum) const {
	return &surfaces[surfaceNum];
}

// Reserves room only: the surface's own counts are left for the caller to raise as it fills the
// arrays, as AddCubeFace does. The caller owns the result until AddSurface hands it to a model.
srfTriangles_s *kaRenderModelStatic::AllocSurfaceTriangles(int numVerts, int numIndexes) const {
	srfTriangles_s *tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, numVerts);
	R_AllocStaticTriSurfIndexes(tri, numIndexes);
	return tri;
}

// Meant for triangles that are not in a surface list; PurgeModel would free listed ones a second
// time.
void kaRenderModelStatic::FreeSurfaceTriangles(srfTriangles_s *tris) const {
	R_FreeStaticTriSurf(tris);
}

srfTriangles_s *kaRenderModelStatic::ShadowHull() const {
	return shadowHull;
}

bool kaRenderModelStatic::IsStaticWorldModel() const {
	return isStaticWorldModel;
}

bool kaRenderModelStatic::IsReloadable() const {
	return reloadable;
}

dynamicModelType_t kaRenderModelStatic::IsDynamicModel() const {
	return DM_STATIC;
}

bool kaRenderModelStatic::IsDefaultModel() const {
	return defaulted;
}

kaBounds kaRenderModelStatic::Bounds(const renderEntity_s *) const {
	return bounds;
}

float kaRenderModelStatic::DepthHack() const {
	return 0.0f;
}

kaRenderModel *kaRenderModelStatic::InstantiateDynamicModel(const renderEntity_s *, const viewDef_s *,
	kaRenderModel *cachedModel) {
	// Deleted before the error, because control does not return from common->Error and the cached
	// model would leak.
	delete cachedModel;
	common->Error("InstantiateDynamicModel called on static model '%s'", name.c_str());
	return nullptr;
}

// A static model has no skeleton, so the joint queries from here to NearestJoint give fixed
// answers: a count of 0, null pointers and the handle -1.
int kaRenderModelStatic::NumJoints() const {
	return 0;
}

const kaMD5Joint *kaRenderModelStatic::GetJoints() const {
	return nullptr;
}

jointHandle_t kaRenderModelStatic::GetJointHandle(const char *) const {
	return -1;
}

const char *kaRenderModelStatic::GetJointName(jointHandle_t) const {
	return "";
}

const kaJointQuat *kaRenderModelStatic::GetDefaultPose() const {
	return nullptr;
}

int kaRenderModelStatic::NearestJoint(int, int, int, int) const {
	return -1;
}

// ------------------------------------------------------------ render demos

static const int DC_DEFINE_MODEL = 11;

// Writes what ReadFromDemoFile reads, in the same order, so a change to one needs the same change
// in the other. The leading tag is not read back there; whoever dispatches on it must have
// consumed it. Surface ids are not stored, and derived data is left for FinishSurfaces to rebuild.
void kaRenderModelStatic::WriteToDemoFile(kaDemoFile *f) {
	lastArchivedFrame = tr.frameNumber;
	f->WriteInt(DC_DEFINE_MODEL);
	f->WriteHashString(Name());
	f->WriteInt(surfaces.Num());
	for (int i = 0; i < surfaces.Num(); i++) {
		const modelSurface_t &surf = surfaces[i];
		const srfTriangles_s *tri = surf.geometry;
		f->WriteHashString(surf.material->GetName());
		f->WriteInt(tri->numIndexes);
		for (int j = 0; j < tri->numIndexes; j++) {
			f->WriteInt(tri->indexes[j]);
		}
		f->WriteInt(tri->numVerts);
		for (int j = 0; j < tri->numVerts; j++) {
			const kaDrawVert &v = tri->verts[j];
			f->WriteVec3(v.xyz);
			f->WriteVec2(v.st);
			f->WriteVec3(v.normal);
			f->WriteVec3(v.tangents[0]);
			f->WriteVec3(v.tangents[1]);
			for (int c = 0; c < 4; c++) {
				f->WriteUnsignedChar(v.color[c]);
			}
		}
	}
}

// Counts come from outside: a negative or exhausted one is a drop error
// rather than an allocation of garbage size.
static int ReadDemoCount(kaDemoFile *f, const char *modelName, const char *what) {
	int count = 0;
	if (!f->ReadInt(count) || count < 0) {
		common->Error("kaRenderModelStatic::ReadFromDemoFile: bad %s count in model '%s'", what, modelName);
	}
	return count;
}

// Reads count elements into one of the surface's arrays, which grows with
// what arrives: a count beyond the payload costs no more memory than the
// payload, a count the pool cannot supply is a drop error like a negative
// one, and so is a payload that ends early. The surface's count is always
// the number of elements filled in.
template <class element_t, class grow_t, class read_t>
static void ReadDemoArray(const char *modelName, const char *what, int count, element_t *&array, int &filled,
	grow_t grow, read_t read) {
	static const int FIRST_CAPACITY = 1024;
	int capacity = 0;
	for (filled = 0; filled < count; filled++) {
		if (filled == capacity) {
			// Capacity doubles from 1024 and is capped at count: 3000 elements take steps of 1024,
			// 2048 and 3000, while 10 elements get exactly 10. Doubling in 64 bits keeps a
			// capacity of 2^30 from overflowing before the cap applies.
			const int64_t next = capacity ? 2 * int64_t(capacity) : FIRST_CAPACITY;
			capacity = next < count ? int(next) : count;
			// array refers to the surface's own pointer, which grow replaces. If grow leaves it
			// null, the old block is put back so that the surface still owns it and the purge can
			// free it.
			element_t *old = array;
			grow(capacity);
			if (!array) {
				array = old;
				common->Error("kaRenderModelStatic::ReadFromDemoFile: bad %s count in model '%s'", what, modelName);
			}
		}
		// filled goes up only after a complete read, so an element cut off by the end of the data
		// is not counted.
		if (!read(array[filled])) {
			kaLib::Error(CAUSE_BAD_FORMAT, "kaRenderModelStatic::ReadFromDemoFile: model '%s' ends within its %s list",
				modelName, what);
		}
	}
}

void kaRenderModelStatic::ReadFromDemoFile(kaDemoFile *f) {
	PurgeModel();
	// InitEmpty leaves reloadable false, which suits a model that came from a demo and not from a
	// model file.
	InitEmpty(f->ReadHashString());
	const int numSurfaces = ReadDemoCount(f, Name(), "surface");
	for (int i = 0; i < numSurfaces; i++) {
		modelSurface_t surf;
		surf.id = 0;
		surf.material = declManager->FindMaterial(f->ReadHashString(), true);
		// The surface joins the model before it is filled, so that a bad
		// count further on leaves nothing unowned.
		srfTriangles_s *tri = R_AllocStaticTriSurf();
		surf.geometry = tri;
		// The list holds a copy of surf, but both point to the same tri, so filling tri below
		// fills the model's surface. The bounds added here are provisional, and FinishSurfaces
		// computes them anew.
		AddSurface(surf);
		ReadDemoArray(Name(), "index", ReadDemoCount(f, Name(), "index"), tri->indexes, tri->numIndexes,
			[tri](int n) { R_ResizeStaticTriSurfIndexes(tri, n); },
			[f](glIndex_t &index) { return f->ReadInt(index) == int(sizeof(index)); });
		ReadDemoArray(Name(), "vertex", ReadDemoCount(f, Name(), "vertex"), tri->verts, tri->numVerts,
			[tri](int n) { R_ResizeStaticTriSurfVerts(tri, n); },
			[f](kaDrawVert &v) {
				// Each read must deliver its full size in bytes; the chain stops at the first
				// short one, and the colour loop is then skipped.
				bool ok = f->ReadVec3(v.xyz) == int(sizeof(v.xyz)) && f->ReadVec2(v.st) == int(sizeof(v.st)) &&
					f->ReadVec3(v.normal) == int(sizeof(v.normal)) &&
					f->ReadVec3(v.tangents[0]) == int(sizeof(v.tangents[0])) &&
					f->ReadVec3(v.tangents[1]) == int(sizeof(v.tangents[1]));
				for (int c = 0; c < 4 && ok; c++) {
					ok = f->ReadUnsignedChar(v.color[c]) == 1;
				}
				return ok;
			});
		// The cleanup walks the indexes: one outside the vertexes is a drop error here.
		R_RangeCheckIndexes(tri);
	}
	FinishSurfaces();
}

// Takes over cachedModel: the caller gets it back for reuse, or null when there was none or
// caching is switched off, in which case it has been deleted. On null the caller has to build a
// new snapshot.
kaRenderModelStatic *R_ReuseSnapshot(kaRenderModel *cachedModel, const char *snapshotName) {
	if (!cachedModel) {
		return nullptr;
	}
	if (!r_useCachedDynamicModels.GetBool()) {
		delete cachedModel;
		return nullptr;
	}
	kaRenderModelStatic *snapshot = dynamic_cast<kaRenderModelStatic *>(cachedModel);
	// The cached model must be a static one made under this same name; letter case is ignored. The
	// check exists only in builds with asserts enabled.
	assert(snapshot && kaStr::Icmp(snapshot->Name(), snapshotName) == 0);
	return snapshot;
}

// Copies pointers and not arrays, so deformInfo must outlive tri, and a write through these
// pointers reaches every surface that shares them. The vertexes are not shared: tri needs its own
// array of numOutputVerts elements.
void R_ShareDeformInfo(srfTriangles_s *tri, const deformInfo_s *deformInfo) {
	tri->deformedSurface = true;
	tri->numIndexes = deformInfo->numIndexes;
	tri->indexes = deformInfo->indexes;
	tri->silIndexes = deformInfo->silIndexes;
	tri->numMirroredVerts = deformInfo->numMirroredVerts;
	tri->mirroredVerts = deformInfo->mirroredVerts;
	tri->numDupVerts = deformInfo->numDupVerts;
	tri->dupVerts = deformInfo->dupVerts;
	tri->numSilEdges = deformInfo->numSilEdges;
	tri->silEdges = deformInfo->silEdges;
	tri->dominantTris = deformInfo->dominantTris;
	tri->numVerts = deformInfo->numOutputVerts;
}

void R_CopyMirroredVerts(srfTriangles_s *tri, const deformInfo_s *deformInfo) {
	// Mirrored vertexes occupy the tail of the array. With 100 output vertexes and 4 mirrored
	// ones, slots 96 to 99 are copied from the vertexes that mirroredVerts names. Those sources
	// must already hold their final values.
	const int base = deformInfo->numOutputVerts - deformInfo->numMirroredVerts;
	for (int i = 0; i < deformInfo->numMirroredVerts; i++) {
		tri->verts[base + i] = tri->verts[deformInfo->mirroredVerts[i]];
	}
}

void R_FreeVertexCachesKeepingIndexes(srfTriangles_s *tri) {
	vertCache_s *indexCache = tri->indexCache;
	// Hidden from the call below, which would otherwise see the index cache along with the vertex
	// caches; it is put back afterwards.
	tri->indexCache = nullptr;
	R_FreeStaticTriSurfVertexCaches(tri);
	tri->indexCache = indexCache;
}

// Cuts off the fraction, so 3.9 gives 3 and -3.9 gives -3, and clamps what an int cannot hold,
// since converting such a value directly is undefined in C++.
int R_TruncateToInt(double value) {
	// Written as a negated comparison so that NaN, which fails every ordering test, also enters
	// this branch. There value != value singles it out and gives 0.
	if (!(value > -2147483648.0)) {
		return value != value ? 0 : INT32_MIN;
	}
	return value >= 2147483647.0 ? INT32_MAX : int(value);
}
