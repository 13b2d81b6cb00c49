// MD5 meshes: a joint hierarchy with its bind pose and meshes whose vertices
// are weighted to the joints. The model draws nothing itself: every entity
// that shows it gets a snapshot whose surfaces hold the meshes skinned by the
// entity's joint matrices.
#include "renderer/models/Model_local.h"

#include <cstring>
#include <initializer_list>

#include "framework/decl/DeclManager.h"
#include "kalib/Color.h"
#include "kalib/Lexer.h"
#include "kalib/geometry/JointTransform.h"
#include "kalib/math/Simd.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"
#include "renderer/models/ModelOverlay.h"

static const char *MD5_SNAPSHOT_NAME = "_MD5_Snapshot_";
static const int MD5_VERSION = 10;
// The material parameter that scales the weight offsets.
static const int MD5_PARM_SCALE = 8;
// Scratch arrays up to this size live on the stack.
static const int MD5_STACK_BYTES = KA_MAX_ALLOCA_SIZE;
// The bind-pose matrices are scratch of one kaJointMat per joint.
static const int MD5_MAX_JOINTS = (KA_MAX_ALLOCA_SIZE - 1) / int(sizeof(kaJointMat));
// Scaled skinning copies the weights, 16 bytes each, onto the stack up to its limit.
static const int MD5_MAX_SCALED_WEIGHTS = (KA_MAX_ALLOCA_SIZE - 1) / int(sizeof(kaVec4));
// A vertex's weights are copied from the file's list, which vertices may
// share: the copies of one mesh are bounded so that a short file cannot ask
// for gigabytes.
static const int MD5_MAX_MESH_WEIGHTS = 1 << 22;

// A count that is negative, or larger than the bytes left in the file (each
// entry takes more than one), is refused before anything is sized by it.
static int ParseCount(kaLexer &parser, int fileLength) {
	// In a file of 1000 bytes with 400 already read, a count above 600 is refused. Callers size
	// lists by the result, so they rely on parser.Error not returning.
	const int count = parser.ParseInt();
	if (count < 0 || count > fileLength - parser.GetFileOffset()) {
		parser.Error("Invalid size: %d", count);
	}
	return count;
}

// ------------------------------------------------------------ scratch vertices

namespace {

// Cleared draw vertices on the stack below the stack limit, else on the
// 16-byte heap.
class ScratchVerts {
public:
	// The static array's length is rounded down to whole vertices, yet every count that passes the
	// test fits: if the limit were 1000 bytes and a vertex 60, the array would hold 16, and 17
	// vertices (1020 bytes) would go to the heap.
	explicit ScratchVerts(int count) : count(count) {
		const int bytes = count * int(sizeof(kaDrawVert));
		if (bytes < MD5_STACK_BYTES) {
			verts = stackVerts;
		} else {
			heap = static_cast<kaDrawVert *>(Mem_Alloc16(bytes));
			verts = heap;
		}
		// The static buffer still holds the vertices of its last user, so the part in use is
		// cleared each time.
		memset(static_cast<void *>(verts), 0, size_t(bytes));
	}
	// heap stays null while the static buffer is in use, so that buffer is never handed to the
	// allocator.
	~ScratchVerts() { Mem_Free16(heap); }
	// A copy would free the same heap block a second time.
	ScratchVerts(const ScratchVerts &) = delete;
	ScratchVerts &operator=(const ScratchVerts &) = delete;

	kaDrawVert *verts = nullptr;
	int count;

private:
	// The stack part is a static buffer: models are read and skinned on the
	// engine's one thread, and the blocks are never nested.
	static kaDrawVert stackVerts[MD5_STACK_BYTES / sizeof(kaDrawVert)];
	kaDrawVert *heap = nullptr;
};
kaDrawVert ScratchVerts::stackVerts[MD5_STACK_BYTES / sizeof(kaDrawVert)];

}  // namespace

// ------------------------------------------------------------ meshes

kaMD5Mesh::kaMD5Mesh() {
	// The members set below give Free and the destructor a valid state even when ParseMesh fails
	// half way or is never called.
	texCoords.SetGranularity(16);
	numWeights = 0;
	scaledWeights = nullptr;
	weightIndex = nullptr;
	shader = nullptr;
	numTris = 0;
	deformInfo = nullptr;
	surfaceNum = 0;
}

kaMD5Mesh::~kaMD5Mesh() {
	Free();
}

// Snapshots share the index data in deformInfo, so they must not be used once this has run. The
// pointers are reset, which lets the destructor follow an earlier call.
void kaMD5Mesh::Free() {
	Mem_Free16(scaledWeights);
	Mem_Free16(weightIndex);
	scaledWeights = nullptr;
	weightIndex = nullptr;
	if (deformInfo) {
		R_FreeDeformInfo(deformInfo);
		deformInfo = nullptr;
	}
	texCoords.Clear();
	numWeights = 0;
	numTris = 0;
}

namespace {

// A weight as the file lists it, needed only while parsing. ParseMesh turns it into an entry of
// scaledWeights and a pair in weightIndex.
struct vertexWeight_s {
	int joint;
	kaVec3 offset;  // in the joint's frame
	float weight;
};

}  // namespace

// The joints are the absolute bind-pose matrices, already complete for all numJoints. Vertices
// come before weights in the file, so their weight ranges can only be checked once numweights is
// known. An error leaves the mesh partly filled for its owner to delete.
void kaMD5Mesh::ParseMesh(kaLexer &parser, int numJoints, const kaJointMat *joints, int fileLength) {
	kaToken token;

	parser.ExpectTokenString("{");
	// The name is optional and is not kept.
	if (parser.CheckTokenString("name")) {
		parser.ReadToken(&token);
	}
	parser.ExpectTokenString("shader");
	parser.ReadToken(&token);
	shader = declManager->FindMaterial(token.c_str(), true);

	// Vertices: texture coordinates and the range of their weights.
	parser.ExpectTokenString("numverts");
	const int numVerts = ParseCount(parser, fileLength);
	texCoords.SetNum(numVerts);
	kaList<int> firstWeight, weightCount;
	firstWeight.SetNum(numVerts);
	weightCount.SetNum(numVerts);
	long long totalWeights = 0;
	int maxWeight = 0;
	for (int i = 0; i < numVerts; i++) {
		parser.ExpectTokenString("vert");
		// The number written in the file is skipped: a vertex is known by its place in the list.
		// The same holds for triangles and weights below.
		parser.ParseInt();
		parser.Parse1DMatrix(2, texCoords[i].ToFloatPtr());
		firstWeight[i] = parser.ParseInt();
		weightCount[i] = parser.ParseInt();
		// Each vertex needs a weight because its last one carries the end mark. With none, the
		// mark written below would land on the previous vertex's entry, or before the array for
		// the first vertex.
		if (weightCount[i] == 0) {
			parser.Error("Vertex without any joint weights.");
		}
		if (weightCount[i] < 0 || firstWeight[i] < 0) {
			parser.Error("Invalid weight range %d, %d of vertex %d", firstWeight[i], weightCount[i], i);
		}
		// The bound of 4194304 weights limits the two arrays built below to 64 MB and 32 MB, and
		// keeps their sizes within int.
		totalWeights += weightCount[i];
		if (totalWeights > MD5_MAX_MESH_WEIGHTS) {
			parser.Error("More than %d weights in a mesh", MD5_MAX_MESH_WEIGHTS);
		}
		const long long end = (long long)firstWeight[i] + weightCount[i];
		if (end > maxWeight) {
			maxWeight = end > MD5_MAX_MESH_WEIGHTS ? MD5_MAX_MESH_WEIGHTS + 1 : int(end);
		}
	}

	parser.ExpectTokenString("numtris");
	const int count = ParseCount(parser, fileLength);
	// The list holds three indexes per triangle, so a count above 715827882 would overflow the
	// product.
	if (count > 0x7fffffff / 3) {
		parser.Error("Invalid size: %d", count);
	}
	kaList<int> tris;
	tris.SetNum(count * 3);
	numTris = count;
	for (int i = 0; i < count; i++) {
		parser.ExpectTokenString("tri");
		parser.ParseInt();
		tris[i * 3 + 0] = parser.ParseInt();
		tris[i * 3 + 1] = parser.ParseInt();
		tris[i * 3 + 2] = parser.ParseInt();
	}

	parser.ExpectTokenString("numweights");
	const int fileWeights = ParseCount(parser, fileLength);
	if (maxWeight > fileWeights) {
		parser.Warning("Vertices reference out of range weights in model (%d of %d weights).", maxWeight,
			fileWeights);
		// Such a vertex cannot be skinned: the file is refused.
		parser.Error("A vertex's weights reach past the mesh's %d weights", fileWeights);
	}
	kaList<vertexWeight_s> weights;
	weights.SetNum(fileWeights);
	for (int i = 0; i < fileWeights; i++) {
		parser.ExpectTokenString("weight");
		parser.ParseInt();
		const int joint = parser.ParseInt();
		// The joint number becomes a byte offset into the matrix array, which the skinning code
		// follows without a further test.
		if (joint < 0 || joint >= numJoints) {
			parser.Error("Joint Index out of range(%d): %d", numJoints, joint);
		}
		weights[i].joint = joint;
		weights[i].weight = parser.ParseFloat();
		parser.Parse1DMatrix(3, weights[i].offset.ToFloatPtr());
	}

	// The weights in vertex order, premultiplied for the skinning kernel.
	numWeights = int(totalWeights);
	scaledWeights = static_cast<kaVec4 *>(Mem_Alloc16(numWeights * int(sizeof(kaVec4))));
	weightIndex = static_cast<int *>(Mem_Alloc16(numWeights * 2 * int(sizeof(int))));
	// Clearing sets every end mark to 0, so that the loop has to write only the mark of each
	// vertex's last weight.
	memset(weightIndex, 0, size_t(numWeights) * 2 * sizeof(int));
	int k = 0;
	for (int i = 0; i < numVerts; i++) {
		for (int j = 0; j < weightCount[i]; j++, k++) {
			const vertexWeight_s &w = weights[firstWeight[i] + j];
			// A matrix times this vector gives the joint's share of the position directly, as the
			// fourth component weights the translation too. An offset of (2, 0, 0) with weight 0.5
			// is stored as (1, 0, 0, 0.5).
			scaledWeights[k].ToVec3() = w.offset * w.weight;
			scaledWeights[k].w = w.weight;
			// The first int of each pair is a byte offset, not a joint number: joint 3 is stored
			// as 3 * sizeof(kaJointMat).
			weightIndex[k * 2] = w.joint * int(sizeof(kaJointMat));
		}
		// k is already one past the vertex's last weight, so this is the second int of that
		// weight's pair. For vertices with 2 and 1 weights the marks go to elements 3 and 5.
		weightIndex[k * 2 - 1] = 1;
	}

	parser.ExpectTokenString("}");

	// The index-level data every snapshot shares, built on the bind pose.
	ScratchVerts bind(numVerts);
	for (int i = 0; i < numVerts; i++) {
		bind.verts[i].st = texCoords[i];
	}
	// Possible only now, since the skinning reads the weight arrays filled above.
	TransformVerts(bind.verts, joints);
	deformInfo = R_BuildDeformInfo(numVerts, bind.verts, tris.Num(), tris.Ptr(), shader->unsmoothedTangents);
}

// The array must have room for one vertex per texture coordinate. The end marks in weightIndex
// tell the kernel where one vertex's weights stop and the next one's start.
void kaMD5Mesh::TransformVerts(kaDrawVert *verts, const kaJointMat *joints) const {
	SIMDProcessor->TransformVerts(verts, texCoords.Num(), joints, scaledWeights, weightIndex, numWeights);
}

// Only the offsets are scaled, not the weight in the fourth component, so the joints stay in place
// and the mesh grows or shrinks around them. With scale 2, (1, 0, 0, 0.5) becomes (2, 0, 0, 0.5).
void kaMD5Mesh::TransformScaledVerts(kaDrawVert *verts, const kaJointMat *joints, float scale) const {
	// A copy of the weights with their offsets scaled: on the stack below its
	// limit, on the heap for larger meshes.
	static kaVec4 stackScaled[MD5_MAX_SCALED_WEIGHTS];
	kaVec4 *heapScaled = nullptr;
	kaVec4 *scaled = stackScaled;
	// Exactly MD5_MAX_SCALED_WEIGHTS entries still fit in the static array. Its contents last only
	// for this call, so calls must not overlap.
	if (numWeights > MD5_MAX_SCALED_WEIGHTS) {
		heapScaled = static_cast<kaVec4 *>(Mem_Alloc16(numWeights * int(sizeof(kaVec4))));
		scaled = heapScaled;
	}
	for (int i = 0; i < numWeights; i++) {
		scaled[i].ToVec3() = scaledWeights[i].ToVec3() * scale;
		scaled[i].w = scaledWeights[i].w;
	}
	SIMDProcessor->TransformVerts(verts, texCoords.Num(), joints, scaled, weightIndex, numWeights);
	Mem_Free16(heapScaled);
}

// Skins the mesh into the surface, keeping its geometry from the previous pose where it can. The
// order below matters: index data, vertex storage, positions, mirrored copies, and only then what
// is derived from the positions.
void kaMD5Mesh::UpdateSurface(const renderEntity_s *ent, const kaJointMat *joints, modelSurface_t *surf) {
	tr.pc.c_deformedSurfaces++;
	tr.pc.c_deformedVerts += deformInfo->numOutputVerts;
	tr.pc.c_deformedIndexes += deformInfo->numIndexes;

	surf->material = shader;

	srfTriangles_s *tri = surf->geometry;
	if (tri) {
		// Equal counts mean that the vertex array already has the right size and can be written
		// again. Otherwise the geometry is freed and built anew.
		if (tri->numVerts == deformInfo->numOutputVerts && tri->numIndexes == deformInfo->numIndexes) {
			// The same layout: only the vertex caches go; the index cache of
			// the shared index list stays.
			if (tri->indexes == deformInfo->indexes) {
				R_FreeVertexCachesKeepingIndexes(tri);
			} else {
				R_FreeStaticTriSurfVertexCaches(tri);
			}
		} else {
			R_FreeStaticTriSurf(tri);
			tri = nullptr;
		}
	}
	if (!tri) {
		tri = R_AllocStaticTriSurf();
		surf->geometry = tri;
	}

	// Must come before the allocation below, which takes its size from tri->numVerts; nothing else
	// here sets that for a new surface.
	R_ShareDeformInfo(tri, deformInfo);
	// Both were derived from the previous pose and no longer match once the positions change.
	tri->tangentsCalculated = false;
	tri->facePlanesCalculated = false;

	// Reused vertices keep their texture coordinates, which do not depend on the pose. The loop
	// covers the source vertices only; R_CopyMirroredVerts fills those behind them.
	if (!tri->verts) {
		R_AllocStaticTriSurfVerts(tri, tri->numVerts);
		for (int i = 0; i < deformInfo->numSourceVerts; i++) {
			memset(static_cast<void *>(&tri->verts[i]), 0, sizeof(tri->verts[i]));
			tri->verts[i].st = texCoords[i];
		}
	}

	// A parameter of 0 means no scaling, not a mesh shrunk to its joints, so entities that leave
	// it at 0 take the path without the weight copy.
	if (ent->shaderParms[MD5_PARM_SCALE] == 0.0f) {
		TransformVerts(tri->verts, joints);
	} else {
		TransformScaledVerts(tri->verts, joints, ent->shaderParms[MD5_PARM_SCALE]);
	}

	// The copies repeat source vertices, so they must be made after the skinning and before the
	// bounds and tangents are computed.
	R_CopyMirroredVerts(tri, deformInfo);

	R_BoundTriSurf(tri);
	if (!r_useDeferredTangents.GetBool()) {
		R_DeriveTangents(tri, true);
	}
}

// Skins into scratch vertices without MD5_PARM_SCALE, so the box is that of the unscaled mesh in
// the given pose.
kaBounds kaMD5Mesh::CalcBounds(const kaJointMat *joints) const {
	kaBounds bounds;
	ScratchVerts verts(texCoords.Num());
	TransformVerts(verts.verts, joints);
	SIMDProcessor->MinMax(bounds[0], bounds[1], verts.verts, texCoords.Num());
	return bounds;
}

// The arguments are the vertex numbers of a triangle. Mirrored copies are numbered from numVerts
// up and have no weights here, so the first number below that is used; if there is none, the
// answer is joint 0.
int kaMD5Mesh::NearestJoint(int a, int b, int c) const {
	const int numVerts = texCoords.Num();
	int vertex = -1;
	for (const int v : {a, b, c}) {
		if (v >= 0 && v < numVerts) {
			vertex = v;
			break;
		}
	}
	if (vertex < 0) {
		return 0;
	}
	// The end marks before the vertex count the vertices before it.
	int first = 0;
	// With 2, 1 and 3 weights on the first vertices, the marks are on entries 1, 2 and 5. For
	// vertex 2 the loop stops after the second mark with first at 3, where that vertex's weights
	// begin.
	for (int seen = 0; seen < vertex; first++) {
		seen += weightIndex[first * 2 + 1];
	}
	int best = first;
	// The test looks at the mark of the entry before i, so it stops right after the vertex's last
	// weight. On equal weights the earlier one wins.
	for (int i = first + 1; weightIndex[(i - 1) * 2 + 1] == 0; i++) {
		if (scaledWeights[i].w > scaledWeights[best].w) {
			best = i;
		}
	}
	// Turns the stored byte offset back into a joint number.
	return weightIndex[best * 2] / int(sizeof(kaJointMat));
}

int kaMD5Mesh::Memory() const {
	// Per vertex 8 bytes of texture coordinates; per weight 16 bytes of scaled weight and 8 of
	// index pair.
	int total = texCoords.Num() * 8 + numWeights * 24 + 4;
	if (deformInfo) {
		total += R_DeformInfoMemoryUsed(deformInfo);
	}
	return total;
}

// ------------------------------------------------------------ the model

kaRenderModelMD5::kaRenderModelMD5() {
	joints.SetGranularity(16);
	defaultPose.SetGranularity(16);
	meshes.SetGranularity(16);
}

kaRenderModelMD5::~kaRenderModelMD5() {
	FreeData();
}

void kaRenderModelMD5::FreeData() {
	meshes.DeleteContents(true);
	defaultPose.Clear();
	joints.Clear();
}

// Keeping the name is enough for later reloads: LoadModel reads the file by it, also when
// InstantiateDynamicModel meets a purged model.
void kaRenderModelMD5::InitFromFile(const char *fileName) {
	name = fileName;
	LoadModel();
}

void kaRenderModelMD5::PurgeModel() {
	purged = true;
	FreeData();
}

// The rotation and translation of a joint matrix, as the quaternion's
// ToMat3 gives the rotation.
static kaMat3 JointAxis(const kaJointMat &m) {
	// The matrix is three rows of four floats with the translation in elements 3, 7 and 11. Its
	// columns become the rows of the kaMat3, because vectors are multiplied from the left here, as
	// in origin * axis.
	const float *f = m.ToFloatPtr();
	return kaMat3(f[0], f[4], f[8], f[1], f[5], f[9], f[2], f[6], f[10]);
}
static kaVec3 JointOrigin(const kaJointMat &m) {
	const float *f = m.ToFloatPtr();
	return kaVec3(f[3], f[7], f[11]);
}

// Fills entry index of joints, defaultPose and poseMat. Joints must be read in ascending order, as
// a child uses its parent's finished matrix.
void kaRenderModelMD5::ParseJoint(kaLexer &parser, int index, kaJointMat *poseMat) {
	kaToken token;
	kaMD5Joint &joint = joints[index];
	parser.ReadToken(&token);
	joint.name = token;

	const int parent = parser.ParseInt();
	if (parent >= 0) {
		// A parent must come before its joint: its pose is read first and the
		// hierarchy can hold no loop.
		if (parent >= index) {
			parser.Error("Invalid parent for joint '%s'", joint.name.c_str());
		}
		// This points into the list's storage, so joints must have its final size before the first
		// joint is parsed.
		joint.parent = &joints[parent];
	}

	kaJointQuat &pose = defaultPose[index];
	parser.Parse1DMatrix(3, pose.t.ToFloatPtr());
	parser.Parse1DMatrix(3, pose.q.ToFloatPtr());
	// The file gives only three of the quaternion's numbers; the fourth must be in place before
	// the conversion to a matrix.
	pose.q.w = pose.q.CalcW();

	// The file's pose is absolute: the matrices keep it, the default pose
	// becomes relative to the parent's pose as the file gives it.
	SIMDProcessor->ConvertJointQuatsToJointMats(&poseMat[index], &pose, 1);
	if (parent >= 0) {
		// The transpose of a rotation is its inverse, so multiplying by it takes the parent's turn
		// out. With an unturned parent at (0, 0, 10), a joint at (0, 0, 15) gets the relative
		// position (0, 0, 5).
		const kaMat3 parentAxisT = JointAxis(poseMat[parent]).Transpose();
		pose.q = (JointAxis(poseMat[index]) * parentAxisT).ToQuat();
		pose.t = (pose.t - JointOrigin(poseMat[parent])) * parentAxisT;
	}
}

// Drops what the model held, then reads the file into joints, default pose and meshes. A file that
// cannot be opened gives the default model quietly; a parse error also gives it but is thrown on
// to the caller.
void kaRenderModelMD5::LoadModel() {
	if (!purged) {
		PurgeModel();
	}
	purged = false;
	// A default cube left by an earlier failed load goes with it.
	kaRenderModelStatic::PurgeModel();
	// Reset once more after the base class purge: a model still marked as purged would be loaded
	// again by InstantiateDynamicModel.
	purged = false;
	defaulted = false;

	kaLexer parser(LEXER_ALLOW_PATH_NAMES | LEXER_NO_STRING_ESCAPES);
	if (!parser.LoadFile(name.c_str())) {
		MakeDefaultModel();
		return;
	}
	fileTime_t stamp = 0;
	// With no buffer passed, this asks only for the length, which ParseCount needs as its bound,
	// and for the time stamp.
	const int fileLength = fileSystem->ReadFile(name.c_str(), nullptr, &stamp);

	// Declared outside the try block so that the handler can free it.
	kaJointMat *poseMat = nullptr;
	try {
		kaToken token;
		parser.ExpectTokenString("MD5Version");
		const int version = parser.ParseInt();
		if (version != MD5_VERSION) {
			parser.Error("Invalid version %d.  Should be version %d\n", version, MD5_VERSION);
		}
		parser.ExpectTokenString("commandline");
		parser.ReadToken(&token);

		parser.ExpectTokenString("numJoints");
		const int numJoints = ParseCount(parser, fileLength);
		if (numJoints > MD5_MAX_JOINTS) {
			parser.Error("Too many joints: %d (at most %d)", numJoints, MD5_MAX_JOINTS);
		}
		parser.ExpectTokenString("numMeshes");
		const int numMeshes = ParseCount(parser, fileLength);

		joints.SetGranularity(1);
		// Sized once, before any joint is read, because joints keep pointers to their parents
		// inside this list.
		joints.SetNum(numJoints);
		defaultPose.SetGranularity(1);
		defaultPose.SetNum(numJoints);
		meshes.SetGranularity(1);
		meshes.Resize(numMeshes);

		// At least one matrix is allocated, so a file without joints does not ask for an empty
		// block.
		poseMat = static_cast<kaJointMat *>(Mem_Alloc16((numJoints ? numJoints : 1) * int(sizeof(kaJointMat))));
		parser.ExpectTokenString("joints");
		parser.ExpectTokenString("{");
		for (int i = 0; i < numJoints; i++) {
			ParseJoint(parser, i, poseMat);
		}
		parser.ExpectTokenString("}");

		for (int i = 0; i < numMeshes; i++) {
			parser.ExpectTokenString("mesh");
			kaMD5Mesh *mesh = new kaMD5Mesh;
			// Appended before it is parsed, so that FreeData deletes it if ParseMesh throws.
			meshes.Append(mesh);
			mesh->ParseMesh(parser, numJoints, poseMat, fileLength);
		}
	} catch (...) {
		// Nothing half read stays: the model is the default cube, then the
		// error goes on to the caller.
		Mem_Free16(poseMat);
		FreeData();
		MakeDefaultModel();
		throw;
	}

	bounds.Clear();
	// Uses the absolute bind-pose matrices, so it has to run before they are freed. The
	// parent-relative default pose would not do.
	for (int i = 0; i < meshes.Num(); i++) {
		bounds.AddBounds(meshes[i]->CalcBounds(poseMat));
	}
	Mem_Free16(poseMat);
	timeStamp = int(stamp);
}

void kaRenderModelMD5::TouchData() {
	for (int i = 0; i < meshes.Num(); i++) {
		// Looks each material up again by its name and gives the mesh the result.
		meshes[i]->SetShader(declManager->FindMaterial(meshes[i]->Shader()->GetName(), true));
	}
}

dynamicModelType_t kaRenderModelMD5::IsDynamicModel() const {
	return DM_CACHED;
}

// With an entity its own box is returned, as its pose can reach beyond the bind pose; the model's
// box serves when there is none.
kaBounds kaRenderModelMD5::Bounds(const renderEntity_s *ent) const {
	return ent ? ent->bounds : bounds;
}

int kaRenderModelMD5::NumJoints() const {
	return joints.Num();
}

const kaMD5Joint *kaRenderModelMD5::GetJoints() const {
	return joints.Ptr();
}

const kaJointQuat *kaRenderModelMD5::GetDefaultPose() const {
	return defaultPose.Ptr();
}

jointHandle_t kaRenderModelMD5::GetJointHandle(const char *jointName) const {
	// Case is ignored, and of equal names the first joint wins. -1 means not found, which
	// GetJointName answers with its placeholder text.
	for (int i = 0; i < joints.Num(); i++) {
		if (joints[i].name.Icmp(jointName) == 0) {
			return i;
		}
	}
	return -1;
}

const char *kaRenderModelMD5::GetJointName(jointHandle_t handle) const {
	if (handle < 0 || handle >= joints.Num()) {
		return "<invalid joint>";
	}
	return joints[handle].name.c_str();
}

int kaRenderModelMD5::NearestJoint(int surfaceNum, int a, int b, int c) const {
	if (surfaceNum > meshes.Num()) {
		common->Error("kaRenderModelMD5::NearestJoint: surfaceNum > meshes.Num()");
	}
	// surfaceNum is a place in the snapshot made last, not a mesh index. If mesh 0 is hidden in a
	// fresh snapshot, mesh 1 has surface 0. Hidden meshes hold -1.
	for (int i = 0; i < meshes.Num(); i++) {
		if (meshes[i]->surfaceNum == surfaceNum) {
			return meshes[i]->NearestJoint(a, b, c);
		}
	}
	return 0;
}

// Replaces the bind-pose box with that of the given pose. One absolute matrix per joint is needed.
void kaRenderModelMD5::CalculateBounds(const kaJointMat *entJoints) {
	bounds.Clear();
	for (int i = 0; i < meshes.Num(); i++) {
		bounds.AddBounds(meshes[i]->CalcBounds(entJoints));
	}
}

// ------------------------------------------------------------ snapshots

// Whether a surface of the material can show: drawn, or casting shadows.
static bool MaterialShows(const kaMaterial *shader) {
	if (!shader) {
		return false;
	}
	// MF_FORCESHADOWS wins when both flags are set. A material that is not drawn still needs its
	// surface if it casts a shadow.
	const bool castsShadows =
		(shader->materialFlags & MF_FORCESHADOWS) || !(shader->materialFlags & MF_NOSHADOWS);
	return R_MaterialIsDrawn(shader) || castsShadows;
}

// Takes over cachedModel: it is either reused for the result or deleted, also where null is
// returned, so the caller must keep only the return value.
kaRenderModel *kaRenderModelMD5::InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *view,
	kaRenderModel *cachedModel) {
	if (cachedModel && !r_useCachedDynamicModels.GetBool()) {
		delete cachedModel;
		cachedModel = nullptr;
	}
	if (purged) {
		common->DWarning("model %s instantiated while purged", Name());
		LoadModel();
	}
	if (!ent->joints) {
		common->Printf("kaRenderModelMD5::InstantiateDynamicModel: NULL joints on renderEntity for '%s'\n", Name());
		delete cachedModel;
		return nullptr;
	}
	// The weights address matrices by byte offset, so an entity with fewer joints would be read
	// past its end.
	if (ent->numJoints != joints.Num()) {
		common->Printf(
			"kaRenderModelMD5::InstantiateDynamicModel: renderEntity has different number of joints than model for "
			"'%s'\n",
			Name());
		delete cachedModel;
		return nullptr;
	}
	tr.pc.c_generateMd5++;

	kaRenderModelStatic *staticModel = R_ReuseSnapshot(cachedModel, MD5_SNAPSHOT_NAME);
	if (!staticModel) {
		staticModel = new kaRenderModelStatic;
		staticModel->InitEmpty(MD5_SNAPSHOT_NAME);
	}
	// A reused snapshot still has the box of its previous pose, and the loop below only adds
	// points.
	staticModel->bounds.Clear();

	if (r_showSkel.GetInteger()) {
		if (view && (!r_skipSuppress.GetBool() || !ent->hideInViewId ||
						ent->hideInViewId != view->renderView.viewId)) {
			DrawJoints(ent, view);
		}
		// Above 1 only the skeleton is wanted, so the surfaces are emptied out of the snapshot.
		if (r_showSkel.GetInteger() > 1) {
			staticModel->InitEmpty(MD5_SNAPSHOT_NAME);
			return staticModel;
		}
	}

	for (int i = 0; i < meshes.Num(); i++) {
		kaMD5Mesh *mesh = meshes[i];
		const kaMaterial *shader = R_RemapShaderBySkin(mesh->Shader(), ent->skin, ent->customMaterial);
		if (!MaterialShows(shader)) {
			// A reused snapshot may hold this mesh's surface from a time when its material showed.
			staticModel->DeleteSurfaceWithId(i);
			mesh->surfaceNum = -1;
			continue;
		}
		int surfaceNum;
		if (!staticModel->FindSurfaceWithId(i, surfaceNum)) {
			// Overlay surfaces are removed first, so that the new one does not end up behind them.
			// The surface count is read afterwards because the removal can change it.
			kaRenderModelOverlay::RemoveOverlaySurfacesFromModel(staticModel);
			surfaceNum = staticModel->NumSurfaces();
			modelSurface_t added;
			added.id = i;
			added.material = nullptr;
			// Null geometry makes UpdateSurface allocate it.
			added.geometry = nullptr;
			staticModel->surfaces.Append(added);
		}
		mesh->surfaceNum = surfaceNum;
		// Taken after the append, which may move the list's storage.
		modelSurface_t *surf = &staticModel->surfaces[surfaceNum];
		mesh->UpdateSurface(ent, ent->joints, surf);
		staticModel->bounds.AddPoint(surf->geometry->bounds[0]);
		staticModel->bounds.AddPoint(surf->geometry->bounds[1]);
	}
	return staticModel;
}

// ------------------------------------------------------------ debug drawing

void kaRenderModelMD5::DrawJoints(const renderEntity_s *ent, const viewDef_s *view) const {
	kaRenderWorld *world = view->renderWorld;
	if (!world) {
		return;
	}
	static const kaVec4 magenta(1.0f, 0.0f, 1.0f, 1.0f);
	const kaVec4 axisColors[3] = {colorRed, colorGreen, colorBlue};
	const int num = ent->numJoints;
	const kaJointMat *mats = ent->joints;
	// Joint matrices are in the entity's space: the position is turned by the entity's axis, then
	// moved to its origin.
	auto worldPos = [ent](const kaJointMat &m) { return ent->origin + JointOrigin(m) * ent->axis; };
	for (int i = 0; i < num; i++) {
		const kaVec3 pos = worldPos(mats[i]);
		if (i < joints.Num() && joints[i].parent) {
			// Parents are stored as pointers into joints, so the difference gives the index of the
			// parent's matrix.
			const int parent = int(joints[i].parent - joints.Ptr());
			world->DebugLine(colorWhite, worldPos(mats[parent]), pos);
		}
		const float *f = mats[i].ToFloatPtr();
		for (int a = 0; a < 3; a++) {
			// Column a of the rotation is the joint's axis a, drawn two units long in red, green
			// or blue.
			const kaVec3 dir(f[a], f[4 + a], f[8 + a]);
			world->DebugLine(axisColors[a], pos, pos + dir * ent->axis * 2.0f);
		}
	}

	kaBounds turned;
	// Turned about zero only, as DebugBounds is given the entity's origin separately.
	turned.FromTransformedBounds(ent->bounds, vec3_origin, ent->axis);
	world->DebugBounds(magenta, turned, ent->origin);

	if (r_jointNameScale.GetFloat() != 0.0f) {
		// Names appear only when the viewer is within 128 units of the box along each axis. The
		// box is relative to the entity's origin, so the viewer's position is made relative too.
		kaBounds near = turned;
		near.ExpandSelf(128.0f);
		if (near.ContainsPoint(view->renderView.viewOrigin - ent->origin)) {
			const kaVec3 raise(0.0f, 0.0f, r_jointNameOffset.GetFloat());
			for (int i = 0; i < num && i < joints.Num(); i++) {
				world->DrawText(joints[i].name.c_str(), worldPos(mats[i]) + raise, r_jointNameScale.GetFloat(),
					colorWhite, view->renderView.viewAxis, 1);
			}
		}
	}
}

// ------------------------------------------------------------ console output

void kaRenderModelMD5::Print() const {
	common->Printf("%s\n", name.c_str());
	common->Printf("Dynamic model.\n");
	common->Printf("Generated smooth normals.\n");
	common->Printf("    verts  tris weights material\n");
	int totalVerts = 0, totalTris = 0, totalWeights = 0;
	for (int i = 0; i < meshes.Num(); i++) {
		const kaMD5Mesh *mesh = meshes[i];
		totalVerts += mesh->NumVerts();
		totalTris += mesh->NumTris();
		totalWeights += mesh->NumWeights();
		common->Printf("%2i: %5i %5i %7i %s\n", i, mesh->NumVerts(), mesh->NumTris(), mesh->NumWeights(),
			mesh->Shader()->GetName());
	}
	common->Printf("-----\n");
	common->Printf("%4i verts.\n", totalVerts);
	common->Printf("%4i tris.\n", totalTris);
	common->Printf("%4i weights.\n", totalWeights);
	common->Printf("%4i joints.\n", joints.Num());
}

void kaRenderModelMD5::List() const {
	int totalVerts = 0, totalTris = 0;
	for (int i = 0; i < meshes.Num(); i++) {
		totalVerts += meshes[i]->NumVerts();
		totalTris += meshes[i]->NumTris();
	}
	common->Printf(" %4ik %3i %4i %4i %s(MD5)", Memory() / 1024, meshes.Num(), totalVerts, totalTris, Name());
	if (defaulted) {
		common->Printf(" (DEFAULTED)");
	}
	common->Printf("\n");
}

// Adds up the lists by their counts, then the storage of the joint names and what each mesh
// reports. List prints the sum in units of 1024 bytes.
int kaRenderModelMD5::Memory() const {
	int total = int(sizeof(*this));
	total += joints.Num() * int(sizeof(kaMD5Joint)) + defaultPose.Num() * int(sizeof(kaJointQuat));
	total += meshes.Num() * int(sizeof(kaMD5Mesh));
	for (int i = 0; i < joints.Num(); i++) {
		total += joints[i].name.Allocated();
	}
	for (int i = 0; i < meshes.Num(); i++) {
		total += meshes[i]->Memory();
	}
	return total;
}
