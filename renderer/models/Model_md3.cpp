// MD3 models: vertex-animated surfaces read from a binary file that stays in
// memory. Every entity gets a new snapshot holding one frame, or a blend of
// two, chosen by its material parameters 8 (frame), 9 (old frame) and 10
// (how much of the old frame).
#include "renderer/models/Model_local.h"

#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/services/RenderWorld.h"
#include "kalib/Lib.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/models/Model_md3.h"

static const char *MD3_SNAPSHOT_NAME = "_MD3_Snapshot_";
static const int MD3_PARM_FRAME = 8;
static const int MD3_PARM_OLDFRAME = 9;
static const int MD3_PARM_BACKLERP = 10;

// The offset counts bytes, not elements of T. Nothing is tested here: an offset taken from the
// file must have passed TableFits or CheckSurface before the result is read.
template <class T>
static T *At(void *base, int offset) {
	return reinterpret_cast<T *>(static_cast<byte *>(base) + offset);
}
template <class T>
static const T *At(const void *base, int offset) {
	return reinterpret_cast<const T *>(static_cast<const byte *>(base) + offset);
}

// Lets a run of int fields in a struct be converted as if it were an array, so callers depend on
// the unpadded layouts that the size assertions in the header pin down.
static void SwapInts(void *p, int count) {
	int *v = static_cast<int *>(p);
	for (int i = 0; i < count; i++) {
		v[i] = LittleInt(v[i]);
	}
}
static void SwapFloats(void *p, int count) {
	float *v = static_cast<float *>(p);
	for (int i = 0; i < count; i++) {
		v[i] = LittleFloat(v[i]);
	}
}

// Whether count records of size bytes from offset fit in a block of limit
// bytes after its header, on a 4-byte boundary. Counts and offsets come from
// the file.
static bool TableFits(int offset, int count, int size, int limit) {
	// Tables inside a surface are held to the file header's size too, which works because both
	// header structs are 108 bytes. An empty table still needs a valid offset.
	if (offset < int(sizeof(md3Header_s)) || count < 0 || (offset & 3) != 0) {
		return false;
	}
	// Done in 64 bits so that a huge count cannot wrap round to a small sum. 100 frames of 56
	// bytes at offset 108 end at 5708, so the limit must be at least that.
	return (long long)offset + (long long)count * size <= limit;
}

kaRenderModelMD3::kaRenderModelMD3() {
	md3 = nullptr;
	shaders.SetGranularity(16);
	silInfo.SetGranularity(16);
}

kaRenderModelMD3::~kaRenderModelMD3() {
	FreeData();
}

// The index pointers in silInfo point into the md3 block and go with it; only the silhouette
// arrays are allocations of their own.
void kaRenderModelMD3::FreeData() {
	for (int i = 0; i < silInfo.Num(); i++) {
		// The free functions take a surface, so a cleared one carries the two pointers to them.
		srfTriangles_s tri = {};
		tri.silIndexes = silInfo[i].silIndexes;
		tri.silEdges = silInfo[i].silEdges;
		R_FreeStaticTriSurfSilIndexes(&tri);
		R_FreeStaticTriSurfSilEdges(&tri);
	}
	silInfo.Clear();
	Mem_Free(md3);
	md3 = nullptr;
	shaders.Clear();
}

// Works on frame 0 alone, the first numVerts entries of the vertex table. The result serves every
// frame, since the triangles keep their vertices and only positions change. The returned index
// pointer refers to the md3 block, which must therefore outlive it.
md3SilInfo_t kaRenderModelMD3::BuildSilInfo(const md3Surface_s *surface) {
	const int numVerts = surface->numVerts;
	kaList<kaDrawVert> verts;
	verts.SetNum(numVerts);
	if (numVerts > 0) {
		memset(static_cast<void *>(verts.Ptr()), 0, size_t(numVerts) * sizeof(kaDrawVert));
	}
	const md3XyzNormal_s *xyz = At<md3XyzNormal_s>(surface, surface->ofsXyzNormals);
	for (int i = 0; i < numVerts; i++) {
		verts[i].xyz.Set(xyz[i].xyz[0] * MD3_XYZ_SCALE, xyz[i].xyz[1] * MD3_XYZ_SCALE, xyz[i].xyz[2] * MD3_XYZ_SCALE);
	}
	srfTriangles_s tri = {};
	tri.numVerts = numVerts;
	tri.verts = verts.Ptr();
	tri.numIndexes = surface->numTriangles * 3;
	tri.indexes = const_cast<int *>(At<int>(surface, surface->ofsTriangles));
	R_CreateSilIndexes(&tri);
	// The flag is set only for a surface with a single frame, where the positions given here are
	// the only ones its triangles ever take.
	R_IdentifySilEdges(&tri, surface->numFrames == 1);

	md3SilInfo_t info;
	info.numIndexes = tri.numIndexes;
	info.numSilEdges = tri.numSilEdges;
	info.indexes = tri.indexes;
	info.silIndexes = tri.silIndexes;
	info.silEdges = tri.silEdges;
	return info;
}

// The reason the surface at offset cannot be read in place, null when it can.
// Its header is converted to the machine's byte order on the way.
static const char *CheckSurface(md3Header_s *header, int offset, md3Surface_s **out) {
	// The header must be known to fit before it is converted or any of its fields is read.
	if (!TableFits(offset, 1, int(sizeof(md3Surface_s)), header->ofsEnd)) {
		return "a surface lies outside the file";
	}
	md3Surface_s *surf = At<md3Surface_s>(header, offset);
	// These are the ten ints from flags to ofsEnd; ident and the name stay as read.
	SwapInts(&surf->flags, 10);
	*out = surf;
	const int size = surf->ofsEnd;
	// A size of at least one header also makes sure that each step to the next surface moves
	// forward.
	if (size < int(sizeof(md3Surface_s)) || offset + (long long)size > header->ofsEnd) {
		return "a surface's size reaches outside the file";
	}
	// FrameOf limits frame numbers by the file's count, and they then index the surface's own
	// vertex table.
	if (surf->numFrames != header->numFrames) {
		return "a surface's frame count differs from the file's";
	}
	// The order matters: the check of the texture coordinates has already refused a negative
	// numVerts, and the product is tested in 64 bits before the last call multiplies in int.
	if (!TableFits(surf->ofsShaders, surf->numShaders, int(sizeof(md3Shader_s)), size) ||
		!TableFits(surf->ofsTriangles, surf->numTriangles, int(sizeof(md3Triangle_s)), size) ||
		!TableFits(surf->ofsSt, surf->numVerts, int(sizeof(md3St_s)), size) ||
		(long long)surf->numVerts * surf->numFrames > 0x7fffffff ||
		!TableFits(surf->ofsXyzNormals, surf->numVerts * surf->numFrames, int(sizeof(md3XyzNormal_s)), size)) {
		return "a surface's tables reach outside it";
	}
	return nullptr;
}

// Converts a checked surface's tables to the machine's byte order.
static void ConvertSurface(md3Surface_s *surf) {
	for (int i = 0; i < surf->numShaders; i++) {
		md3Shader_s *shader = At<md3Shader_s>(surf, surf->ofsShaders + i * int(sizeof(md3Shader_s)));
		shader->shaderIndex = LittleInt(shader->shaderIndex);
		// The name is later read as a C string, so it must end inside its 64 bytes.
		shader->name[MD3_MAX_NAME - 1] = '\0';
	}
	SwapInts(At<int>(surf, surf->ofsTriangles), surf->numTriangles * 3);
	SwapFloats(At<float>(surf, surf->ofsSt), surf->numVerts * 2);
	short *xyz = At<short>(surf, surf->ofsXyzNormals);
	// Each record is four shorts, the normal included: 100 vertices in 10 frames make 4000. The
	// product cannot overflow, as the table of 8-byte records was found to fit in an int size.
	for (int i = 0; i < surf->numVerts * surf->numFrames * 4; i++) {
		xyz[i] = LittleShort(xyz[i]);
	}
}

// Whether every triangle's vertices are the surface's. The tables may
// overlap, so this runs after every write into the surface.
static bool TrianglesFit(const md3Surface_s *surf) {
	const int *indexes = At<int>(surf, surf->ofsTriangles);
	for (int i = 0; i < surf->numTriangles * 3; i++) {
		// BuildSilInfo hands these numbers on as indexes into an array of numVerts vertices. With
		// no vertices, only a surface without triangles passes.
		if (indexes[i] < 0 || indexes[i] >= surf->numVerts) {
			return false;
		}
	}
	return true;
}

// Keeps the first ofsEnd bytes of the file as md3 and converts them in place, one surface at a
// time. Every failure leaves the default model with md3 null, the state that Bounds, SurfaceName
// and InstantiateDynamicModel test for.
void kaRenderModelMD3::InitFromFile(const char *fileName) {
	name = fileName;
	FreeData();

	void *buffer = nullptr;
	const int length = fileSystem->ReadFile(fileName, &buffer, nullptr);
	if (!buffer || length <= int(sizeof(md3Header_s))) {
		if (buffer) {
			fileSystem->FreeFile(buffer);
		}
		MakeDefaultModel();
		return;
	}

	md3Header_s header;
	memcpy(&header, buffer, sizeof(header));
	const int version = LittleInt(header.version);
	if (version != MD3_VERSION) {
		fileSystem->FreeFile(buffer);
		common->Warning("InitFromFile: %s has wrong version (%i should be %i)", fileName, version, MD3_VERSION);
		MakeDefaultModel();
		return;
	}
	// Bytes after ofsEnd are dropped: a file of 5000 bytes with ofsEnd 4800 keeps 4800.
	const int size = LittleInt(header.ofsEnd);
	if (size < int(sizeof(md3Header_s)) || size > length) {
		fileSystem->FreeFile(buffer);
		common->Warning("InitFromFile: %s claims %i bytes of its %i", fileName, size, length);
		MakeDefaultModel();
		return;
	}
	md3 = static_cast<md3Header_s *>(Mem_Alloc(size));
	memcpy(md3, buffer, size_t(size));
	fileSystem->FreeFile(buffer);
	// There are two runs because the 64-byte name lies between version and flags.
	SwapInts(&md3->ident, 2);
	SwapInts(&md3->flags, 9);

	// FrameOf needs at least one frame: with none, a parameter of 0 would give frame -1.
	if (md3->numFrames <= 0) {
		common->Warning("InitFromFile: %s has no frames", fileName);
		FreeData();
		MakeDefaultModel();
		return;
	}

	const char *damage = nullptr;
	if (!TableFits(md3->ofsFrames, md3->numFrames, int(sizeof(md3Frame_s)), size) || md3->numTags < 0 ||
		(long long)md3->numFrames * md3->numTags > 0x7fffffff ||
		!TableFits(md3->ofsTags, md3->numFrames * md3->numTags, int(sizeof(md3Tag_s)), size) ||
		md3->numSurfaces < 0) {
		damage = "its frames or tags reach outside it";
	} else {
		md3Frame_s *frames = At<md3Frame_s>(md3, md3->ofsFrames);
		for (int i = 0; i < md3->numFrames; i++) {
			// Two bounds corners, the origin and the radius are 3 + 3 + 3 + 1 floats; the name
			// behind them is text.
			SwapFloats(&frames[i], 10);
		}
		md3Tag_s *tags = At<md3Tag_s>(md3, md3->ofsTags);
		for (int i = 0; i < md3->numFrames * md3->numTags; i++) {
			SwapFloats(&tags[i].origin, 12);
		}
	}

	int offset = md3->ofsSurfaces;
	for (int i = 0; i < md3->numSurfaces && !damage; i++) {
		md3Surface_s *surf = nullptr;
		damage = CheckSurface(md3, offset, &surf);
		if (damage) {
			break;
		}
		if (surf->numVerts > MD3_MAX_VERTS) {
			// The count is copied out because surf lies in the block that FreeData releases. Error
			// must not return here, since surf is no longer valid.
			const int count = surf->numVerts;
			FreeData();
			MakeDefaultModel();
			common->Error("InitFromFile: %s has more than %i verts on a surface (%i)", fileName, MD3_MAX_VERTS, count);
		}
		if (surf->numTriangles > MD3_MAX_TRIANGLES) {
			const int count = surf->numTriangles;
			FreeData();
			MakeDefaultModel();
			common->Error("InitFromFile: %s has more than %i triangles on a surface (%i)", fileName,
				MD3_MAX_TRIANGLES, count);
		}
		ConvertSurface(surf);

		// Lower case; a name ending in "_" and one more character loses both.
		surf->name[MD3_MAX_NAME - 1] = '\0';
		for (char *c = surf->name; *c; c++) {
			if (*c >= 'A' && *c <= 'Z') {
				*c = char(*c + ('a' - 'A'));
			}
		}
		// "body_1" becomes "body", while "_1" is kept, so a name is never cut down to nothing.
		const int len = int(strlen(surf->name));
		if (len > 2 && surf->name[len - 2] == '_') {
			surf->name[len - 2] = '\0';
		}

		for (int j = 0; j < surf->numShaders; j++) {
			md3Shader_s *shader = At<md3Shader_s>(surf, surf->ofsShaders + j * int(sizeof(md3Shader_s)));
			// The same material on several surfaces gets one entry in shaders. Its index replaces
			// the file's field, and the snapshots look the material up by it.
			const kaMaterial *material = declManager->FindMaterial(shader->name, true);
			shader->shaderIndex = material ? shaders.AddUnique(material) : -1;
		}
		if (!TrianglesFit(surf)) {
			damage = "a triangle's vertex is not one of its surface's";
			break;
		}
		// Appended in file order, so that silInfo[i] belongs to surface i in
		// InstantiateDynamicModel.
		silInfo.Append(BuildSilInfo(surf));
		offset += surf->ofsEnd;
	}
	if (damage) {
		common->Warning("InitFromFile: %s is damaged: %s", fileName, damage);
		// This also releases the silhouette data of the surfaces that passed before the damage was
		// found.
		FreeData();
		MakeDefaultModel();
	}
}

// Surfaces vary in size, so the walk goes through the earlier ones by their ofsEnd. The name is
// the lower-case, shortened one made at load, and the pointer holds until FreeData.
const char *kaRenderModelMD3::SurfaceName(int surface) const {
	if (!md3 || surface < 0 || surface >= md3->numSurfaces) {
		return nullptr;
	}
	const md3Surface_s *s = At<md3Surface_s>(md3, md3->ofsSurfaces);
	for (int i = 0; i < surface; i++) {
		s = At<md3Surface_s>(s, s->ofsEnd);
	}
	return s->name;
}

dynamicModelType_t kaRenderModelMD3::IsDynamicModel() const {
	return DM_CACHED;
}

// A material parameter as a frame number of the file: truncated, then
// limited to 0 .. numFrames - 1.
static int FrameOf(float parm, int numFrames) {
	// Written as a negation so that NaN also gives frame 0.
	if (!(parm >= 0.0f)) {
		return 0;
	}
	// Tested before the conversion, since a float too large for int has no defined result. With 10
	// frames, 3.7 gives 3 and 12 gives 9.
	if (parm >= float(numFrames - 1)) {
		return numFrames - 1;
	}
	return int(parm);
}

// md3 must not be null; both callers test it first.
void kaRenderModelMD3::EntityFrames(const renderEntity_s *ent, int &frame, int &oldframe) const {
	frame = FrameOf(ent->shaderParms[MD3_PARM_FRAME], md3->numFrames);
	oldframe = FrameOf(ent->shaderParms[MD3_PARM_OLDFRAME], md3->numFrames);
}

kaBounds kaRenderModelMD3::Bounds(const renderEntity_s *ent) const {
	if (!ent || !md3) {
		return kaBounds(kaVec3(-10, -10, -10), kaVec3(10, 10, 10));
	}
	int frame, oldframe;
	EntityFrames(ent, frame, oldframe);
	const md3Frame_s *frames = At<md3Frame_s>(md3, md3->ofsFrames);
	return kaBounds(frames[frame].bounds[0], frames[frame].bounds[1]);
}

// Appends at tri->numVerts and so sets it. The count must be 0 on entry for the positions to match
// the texture coordinates that InstantiateDynamicModel then writes from index 0.
void kaRenderModelMD3::LerpMeshVertexes(srfTriangles_s *tri, const md3Surface_s *surface, float backlerp, int frame,
	int oldframe) const {
	const md3XyzNormal_s *xyz = At<md3XyzNormal_s>(surface, surface->ofsXyzNormals);
	// The table holds whole frames one after another: with 100 vertices, frame 2 starts at entry
	// 200.
	const md3XyzNormal_s *newXyz = xyz + frame * surface->numVerts;
	// The blend weight and the 1/64 scale go into one factor. With backlerp 0.25, stored values of
	// 64 (new) and 128 (old) give 0.75 + 0.5 = 1.25.
	const float newScale = float((1.0 - backlerp) * MD3_XYZ_SCALE);
	if (backlerp == 0.0f) {
		for (int i = 0; i < surface->numVerts; i++) {
			tri->verts[tri->numVerts++].xyz.Set(newXyz[i].xyz[0] * newScale, newXyz[i].xyz[1] * newScale,
				newXyz[i].xyz[2] * newScale);
		}
		return;
	}
	const md3XyzNormal_s *oldXyz = xyz + oldframe * surface->numVerts;
	const float oldScale = backlerp * MD3_XYZ_SCALE;
	for (int i = 0; i < surface->numVerts; i++) {
		tri->verts[tri->numVerts++].xyz.Set(newXyz[i].xyz[0] * newScale + oldXyz[i].xyz[0] * oldScale,
			newXyz[i].xyz[1] * newScale + oldXyz[i].xyz[1] * oldScale,
			newXyz[i].xyz[2] * newScale + oldXyz[i].xyz[2] * oldScale);
	}
}

kaRenderModel *kaRenderModelMD3::InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *,
	kaRenderModel *cachedModel) {
	// The cached snapshot is taken over and never reused, so the caller must not touch it after
	// the call.
	delete cachedModel;
	kaRenderModelStatic *staticModel = new kaRenderModelStatic;
	staticModel->InitEmpty(MD3_SNAPSHOT_NAME);
	staticModel->bounds.Clear();
	if (!md3) {
		return staticModel;
	}

	int frame, oldframe;
	EntityFrames(ent, frame, oldframe);
	const float backlerp = ent->shaderParms[MD3_PARM_BACKLERP];

	const md3Surface_s *surface = At<md3Surface_s>(md3, md3->ofsSurfaces);
	for (int i = 0; i < md3->numSurfaces; i++) {
		const md3SilInfo_t &sil = silInfo[i];
		srfTriangles_s *tri = R_AllocStaticTriSurf();
		R_AllocStaticTriSurfVerts(tri, surface->numVerts);
		// Only positions and texture coordinates come from the file: the rest
		// starts cleared for the renderer to derive.
		if (surface->numVerts > 0) {
			memset(static_cast<void *>(tri->verts), 0, size_t(surface->numVerts) * sizeof(kaDrawVert));
		}
		// These arrays are borrowed from the model, not copied. FreeData releases them, so the
		// snapshot must neither free them nor be used after it.
		tri->numIndexes = sil.numIndexes;
		tri->indexes = sil.indexes;
		tri->silIndexes = sil.silIndexes;
		tri->numSilEdges = sil.numSilEdges;
		tri->silEdges = sil.silEdges;
		tri->bounds.Clear();
		tri->deformedSurface = true;

		modelSurface_t surf;
		surf.material = nullptr;
		// Only the first shader counts; without one, or with index -1, the material stays null.
		if (surface->numShaders > 0) {
			const md3Shader_s *shader = At<md3Shader_s>(surface, surface->ofsShaders);
			if (shader->shaderIndex >= 0) {
				surf.material = shaders[shader->shaderIndex];
			}
		}

		LerpMeshVertexes(tri, surface, backlerp, frame, oldframe);
		const md3St_s *st = At<md3St_s>(surface, surface->ofsSt);
		for (int j = 0; j < surface->numVerts; j++) {
			tri->verts[j].st.Set(st[j].st[0], st[j].st[1]);
		}

		// Needs the positions and the vertex count that LerpMeshVertexes has just set.
		R_BoundTriSurf(tri);
		surf.id = staticModel->NumSurfaces();
		surf.geometry = tri;
		staticModel->AddSurface(surf);
		staticModel->bounds.AddPoint(tri->bounds[0]);
		staticModel->bounds.AddPoint(tri->bounds[1]);
		// After the last surface this pointer is only computed, never read.
		surface = At<md3Surface_s>(surface, surface->ofsEnd);
	}
	return staticModel;
}
