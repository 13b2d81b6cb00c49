// Conversion of interchange models into a static model's surfaces. The
// readers keep positions, texture coordinates, normals and colours as
// separate indexed streams and split one material over many objects; the
// conversions weld positions and texture coordinates that lie within a small
// tolerance, make one render vertex per distinct corner, and merge the
// objects of one material into one surface. Height fields (FLT) load here too.
#include "renderer/models/Model_local.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/decl/DeclManager.h"
#include "kalib/containers/VectorSet.h"
#include "kalib/math/Simd.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/ImageFiles.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model_ase.h"
#include "renderer/models/Model_ma.h"
#include "renderer/models/lwo/Model_lwo.h"

namespace {

const byte identityColor[4] = {255, 255, 255, 255};
const unsigned int LWO_TXUV = lwId('T', 'X', 'U', 'V');
const unsigned int LWO_RGBA = lwId('R', 'G', 'B', 'A');

// Surfaces of a material that cannot share a surface with other objects.
bool IsDiscrete(const kaMaterial *material) {
	return material->entityGuiSlot != 0 || material->gui || material->deformKind != DFRM_NONE ||
		material->sort == SORT_SUBVIEW || (material->surfaceFlags & SURF_DISCRETE);
}

// Given normals count unless the material is bumped from a render: then the
// normals come from the triangles.
bool NormalsGiven(const kaMaterial *material, bool sourceHasNormals) {
	return sourceHasNormals && material->renderBumpArgs.Length() == 0;
}

// ------------------------------------------------------------ welding

// For every vector its welded representative: an earlier vector within
// epsilon on every axis, else itself. Without welding every vector is its own.
template <class type, int dimension>
void Weld(const type *vectors, int count, float epsilon, bool weld, kaList<int> &remap) {
	remap.SetNum(count);
	if (!weld || count == 0) {
		for (int i = 0; i < count; i++) {
			remap[i] = i;
		}
		return;
	}
	type mins, maxs;
	SIMDProcessor->MinMax(mins, maxs, vectors, count);
	for (int i = 0; i < dimension; i++) {
		mins[i] -= 64.0f * epsilon;
		maxs[i] += 64.0f * epsilon;
	}
	kaVectorSubset<type, dimension> subset;
	subset.Init(mins, maxs, 32, 1024);
	for (int i = 0; i < count; i++) {
		remap[i] = subset.FindVector(vectors, i, epsilon);
	}
}

// ------------------------------------------------------------ corner unification

// One render vertex: the welded position and texture coordinate, the colour
// and the normal that corners must share to use it.
struct matchVert_s {
	int next;  // in the chain of its position, -1 ends it
	int v, tv;
	byte color[4];
	kaVec3 normal;
};

// Makes one render vertex per distinct corner of one object's triangles.
class CornerUnifier {
public:
	CornerUnifier(int numPositions, int numFaces, bool normalsGiven, float normalEpsilon)
		: normalsGiven(normalsGiven), normalEpsilon(normalEpsilon) {
		heads.AssureSize(numPositions, -1);
		tails.AssureSize(numPositions, -1);
		matches.SetGranularity(1024);
		matches.Resize(numFaces * 3 > 0 ? numFaces * 3 : 1);
		tri = R_AllocStaticTriSurf();
		R_AllocStaticTriSurfIndexes(tri, numFaces * 3);
		tri->generateNormals = !normalsGiven;
		maxCorners = numFaces * 3;
	}
	~CornerUnifier() {
		if (tri) {
			R_FreeStaticTriSurf(tri);
		}
	}
	CornerUnifier(const CornerUnifier &) = delete;
	CornerUnifier &operator=(const CornerUnifier &) = delete;

	void AddCorner(int v, int tv, const byte color[4], const kaVec3 &normal) {
		int found = -1;
		for (int m = heads[v]; m != -1; m = matches[m].next) {
			const matchVert_s &mv = matches[m];
			if (mv.tv != tv || memcmp(mv.color, color, 4) != 0) {
				continue;
			}
			if (normalsGiven && mv.normal * normal <= normalEpsilon) {
				continue;
			}
			found = m;
			break;
		}
		if (found == -1) {
			matchVert_s mv;
			mv.next = -1;
			mv.v = v;
			mv.tv = tv;
			memcpy(mv.color, color, 4);
			mv.normal = normal;
			found = matches.Append(mv);
			if (tails[v] == -1) {
				heads[v] = found;
			} else {
				matches[tails[v]].next = found;
			}
			tails[v] = found;
		}
		tri->indexes[tri->numIndexes++] = found;
	}

	// The finished surface, its vertices filled by the caller's position and
	// texture-coordinate functions; the unifier no longer owns it.
	template <class Position, class TexCoord>
	srfTriangles_s *Finish(const char *function, const char *kind, const char *modelName, Position position,
		TexCoord texCoord) {
		if (tri->numIndexes > maxCorners) {
			common->FatalError("%s: index miscount in %s file %s", function, kind, modelName);
		}
		if (matches.Num() > maxCorners) {
			common->FatalError("%s: vertex miscount in %s file %s", function, kind, modelName);
		}
		R_AllocStaticTriSurfVerts(tri, matches.Num());
		tri->numVerts = matches.Num();
		for (int i = 0; i < matches.Num(); i++) {
			const matchVert_s &mv = matches[i];
			kaDrawVert &dv = tri->verts[i];
			memset(static_cast<void *>(&dv), 0, sizeof(dv));
			dv.xyz = position(mv.v);
			dv.normal = mv.normal;
			memcpy(dv.color, mv.color, 4);
			dv.st = texCoord(mv.tv);
		}
		srfTriangles_s *done = tri;
		tri = nullptr;
		return done;
	}

private:
	bool normalsGiven;
	float normalEpsilon;
	int maxCorners;
	kaList<int> heads, tails;
	kaList<matchVert_s> matches;
	srfTriangles_s *tri;
};

}  // namespace

// ------------------------------------------------------------ surfaces and merging

// The surface an object of this material goes into: a new one unless merging
// finds an existing surface of the same material that is not discrete.
static int MergeTarget(kaRenderModelStatic *model, const kaMaterial *material) {
	if (kaRenderModelStatic::r_mergeModelSurfaces.GetBool() && !IsDiscrete(material)) {
		for (int i = 0; i < model->surfaces.Num(); i++) {
			if (model->surfaces[i].material == material) {
				return i;
			}
		}
	}
	modelSurface_t surf;
	surf.id = model->surfaces.Num();
	surf.material = material;
	surf.geometry = nullptr;
	model->AddSurface(surf);
	return surf.id;
}

static void MergeInto(modelSurface_t &target, srfTriangles_s *tri) {
	if (!target.geometry) {
		target.geometry = tri;
		return;
	}
	srfTriangles_s *merged = R_MergeTriangles(target.geometry, tri);
	// Normals still to be made for either part are made for the whole.
	merged->generateNormals = target.geometry->generateNormals || tri->generateNormals;
	R_FreeStaticTriSurf(target.geometry);
	R_FreeStaticTriSurf(tri);
	target.geometry = merged;
}

static float NormalEpsilon() {
	return 1.0f - kaRenderModelStatic::r_slopNormal.GetFloat();
}

// ------------------------------------------------------------ objects of ASE and MA models

// The surfaces the objects go into: all into one surface of the default
// material when the model has no materials, else by each one's material.
template <class MaterialOf>
static void ObjectTargets(kaRenderModelStatic *model, int numObjects, bool hasMaterials, MaterialOf materialOf,
	kaList<int> &targets) {
	targets.SetNum(numObjects);
	if (!hasMaterials) {
		modelSurface_t surf;
		surf.id = 0;
		surf.material = tr.fallbackMaterial;
		surf.geometry = nullptr;
		model->AddSurface(surf);
		for (int i = 0; i < numObjects; i++) {
			targets[i] = 0;
		}
		return;
	}
	for (int i = 0; i < numObjects; i++) {
		targets[i] = MergeTarget(model, materialOf(i));
	}
}

// One corner as an object's face gives it; a null colour keeps the colour
// of the corner before.
struct objectCorner_t {
	int v, tv;
	const kaVec3 *normal;
	const byte *color;
};

// What the conversion reads of one ASE or MA object.
struct objectSource_t {
	const char *function;  // names the conversion in messages
	const char *kind;      // "ASE" or "MA"
	const kaVec3 *positions;
	int numPositions;
	const kaVec2 *tverts;
	int numTVerts;
	bool texCoords;  // the faces' texture-vertex numbers count
	bool normalsGiven;
	int numFaces;
};

// The object's triangles with one vertex per distinct corner. corner(f, j)
// gives corner j of face f; st(t) the texture coordinates of welded texture
// vertex t.
template <class Corner, class TexCoord>
static srfTriangles_s *ConvertObject(const objectSource_t &src, const char *modelName, bool weld, Corner corner,
	TexCoord st) {
	kaList<int> vRemap, tvRemap;
	Weld<kaVec3, 3>(src.positions, src.numPositions, kaRenderModelStatic::r_slopVertex.GetFloat(), weld, vRemap);
	Weld<kaVec2, 2>(src.tverts, src.numTVerts, kaRenderModelStatic::r_slopTexCoord.GetFloat(), weld, tvRemap);

	CornerUnifier unifier(src.numPositions, src.numFaces, src.normalsGiven, NormalEpsilon());
	kaVec3 normal(0.0f, 0.0f, 0.0f);
	byte color[4];
	memcpy(color, identityColor, 4);
	int tv = 0;
	for (int f = 0; f < src.numFaces; f++) {
		for (int j = 0; j < 3; j++) {
			const objectCorner_t c = corner(f, j);
			if (c.v < 0 || c.v >= src.numPositions) {
				common->Error("%s: bad vertex index in %s file %s", src.function, src.kind, modelName);
			}
			if (src.texCoords) {
				if (c.tv < 0 || c.tv >= src.numTVerts) {
					common->Error("%s: bad tex coord index in %s file %s", src.function, src.kind, modelName);
				}
				tv = tvRemap[c.tv];
			}
			if (src.normalsGiven) {
				normal = *c.normal;
			}
			if (c.color) {
				memcpy(color, c.color, 4);
			}
			unifier.AddCorner(vRemap[c.v], tv, color, normal);
		}
	}
	return unifier.Finish(src.function, src.kind, modelName, [&src](int v) { return src.positions[v]; }, st);
}

// ------------------------------------------------------------ ASE

// An object's material; a reference outside the list is a model without one.
static const aseMaterial_t *AseMaterial(const aseModel_s *ase, const aseObject_t *object) {
	if (object->materialRef < 0 || object->materialRef >= ase->materials.Num()) {
		return nullptr;
	}
	return ase->materials[object->materialRef];
}

static const kaMaterial *AseObjectMaterial(const aseModel_s *ase, const aseObject_t *object) {
	const aseMaterial_t *material = AseMaterial(ase, object);
	return declManager->FindMaterial(material ? material->name : "", true);
}

bool kaRenderModelStatic::ConvertASEToModelSurfaces(const aseModel_s *ase) {
	if (!ase || ase->objects.Num() < 1) {
		return false;
	}
	timeStamp = int(ase->timeStamp);

	kaList<int> targets;
	ObjectTargets(this, ase->objects.Num(), ase->materials.Num() > 0,
		[ase](int i) { return AseObjectMaterial(ase, ase->objects[i]); }, targets);

	for (int objectNum = 0; objectNum < ase->objects.Num(); objectNum++) {
		const aseObject_t *object = ase->objects[objectNum];
		const aseMesh_t *mesh = &object->mesh;
		objectSource_t src;
		src.function = "ConvertASEToModelSurfaces";
		src.kind = "ASE";
		src.positions = mesh->vertexes;
		src.numPositions = mesh->numVertexes;
		src.tverts = mesh->tvertexes;
		src.numTVerts = mesh->numTVertexes;
		src.texCoords = mesh->numTVFaces == mesh->numFaces && mesh->numTVertexes != 0;
		src.normalsGiven = NormalsGiven(AseObjectMaterial(ase, object), mesh->normalsParsed);
		src.numFaces = mesh->numFaces;

		// Texture coordinates through the material's offsets, tiling and angle.
		const aseMaterial_t *aseMat = AseMaterial(ase, object);
		float uOffset = 0.0f, vOffset = 0.0f, uTiling = 1.0f, vTiling = 1.0f, angle = 0.0f;
		if (aseMat) {
			uOffset = -aseMat->uOffset;
			vOffset = aseMat->vOffset;
			uTiling = aseMat->uTiling;
			vTiling = aseMat->vTiling;
			angle = aseMat->angle;
		}
		const float sinA = sinf(angle), cosA = cosf(angle);
		srfTriangles_s *tri = ConvertObject(
			src, name.c_str(), !partialLoad,
			[mesh](int f, int j) {
				const aseFace_t &face = mesh->faces[f];
				return objectCorner_t{face.vertexNum[j], face.tVertexNum[j], &face.vertexNormals[j],
					mesh->colorsParsed ? face.vertexColors[j] : nullptr};
			},
			[&](int t) {
				if (!src.texCoords) {
					return kaVec2(0.0f, 0.0f);
				}
				const float u = mesh->tvertexes[t].x * uTiling + uOffset;
				const float w = mesh->tvertexes[t].y * vTiling + vOffset;
				return kaVec2(u * cosA + w * sinA, -u * sinA + w * cosA);
			});
		MergeInto(surfaces[targets[objectNum]], tri);
	}
	return true;
}

// ------------------------------------------------------------ Maya ASCII

static const kaMaterial *MaMaterial(const maModel_s *ma, const maObject_t *object) {
	if (object->materialRef < 0 || object->materialRef >= ma->materials.Num()) {
		return tr.fallbackMaterial;
	}
	return declManager->FindMaterial(ma->materials[object->materialRef]->name, true);
}

bool kaRenderModelStatic::ConvertMAToModelSurfaces(const maModel_s *ma) {
	if (!ma || ma->objects.Num() < 1) {
		return false;
	}
	timeStamp = int(ma->timeStamp);

	kaList<int> targets;
	ObjectTargets(this, ma->objects.Num(), ma->materials.Num() > 0,
		[ma](int i) { return MaMaterial(ma, ma->objects[i]); }, targets);

	for (int objectNum = 0; objectNum < ma->objects.Num(); objectNum++) {
		const maObject_t *object = ma->objects[objectNum];
		const maMesh_t *mesh = &object->mesh;
		objectSource_t src;
		src.function = "ConvertMAToModelSurfaces";
		src.kind = "MA";
		src.positions = mesh->vertexes;
		src.numPositions = mesh->numVertexes;
		src.tverts = mesh->tvertexes;
		src.numTVerts = mesh->numTVertexes;
		src.texCoords = mesh->numTVertexes > 0;
		src.normalsGiven = NormalsGiven(MaMaterial(ma, object), mesh->normalsParsed);
		src.numFaces = mesh->numFaces;
		srfTriangles_s *tri = ConvertObject(
			src, name.c_str(), !partialLoad,
			[mesh](int f, int j) {
				// The reader checked the colour indexes; -1 and -999 keep the colour before.
				const maFace_t &face = mesh->faces[f];
				const int c = face.vertexColors[j];
				return objectCorner_t{face.vertexNum[j], face.tVertexNum[j], &face.vertexNormals[j],
					c != -1 && c != -999 ? mesh->colors + c * 4 : nullptr};
			},
			[&](int t) { return src.texCoords ? mesh->tvertexes[t] : kaVec2(0.0f, 0.0f); });
		MergeInto(surfaces[targets[objectNum]], tri);
	}
	return true;
}

// ------------------------------------------------------------ LWO

// A normal of the file's axes into the model's (y and z swapped), made exactly
// axial where it lies on an axis.
static kaVec3 LwoNormal(const float n[3]) {
	kaVec3 v(n[0], n[2], n[1]);
	auto snap = [](float f) { return f > 0.0f ? 1.0f : -1.0f; };
	if (v.x == 0.0f && v.y == 0.0f) {
		v.z = snap(v.z);
	} else if (v.x == 0.0f && v.z == 0.0f) {
		v.y = snap(v.y);
	} else if (v.y == 0.0f && v.z == 0.0f) {
		v.x = snap(v.x);
	} else if (kaMath::Fabs(v.x) == 1.0f) {
		v.y = v.z = 0.0f;
	} else if (kaMath::Fabs(v.y) == 1.0f) {
		v.x = v.z = 0.0f;
	} else if (kaMath::Fabs(v.z) == 1.0f) {
		v.x = v.y = 0.0f;
	}
	return v;
}

// A colour channel of 0 to 1 as a byte, truncated; values beyond either end stay there.
static byte LwoColorByte(float f) {
	const float scaled = f * 255.0f;
	if (!(scaled > 0.0f)) {
		return 0;
	}
	return scaled >= 255.0f ? 255 : byte(scaled);
}

// All texture-coordinate maps of the layer as one list of (u, 1 - v); each
// map records where its entries start. A map of fewer than two values an entry
// has 0 for the ones it lacks.
static void LwoTexCoords(const st_lwLayer *layer, kaList<kaVec2> &list) {
	list.Clear();
	for (st_lwVMap *vmap = layer->vmaps; vmap; vmap = vmap->next) {
		if (vmap->type != LWO_TXUV) {
			continue;
		}
		vmap->offset = list.Num();
		for (int i = 0; i < vmap->count; i++) {
			const float u = vmap->dimension > 0 ? vmap->values[i][0] : 0.0f;
			const float v = vmap->dimension > 1 ? vmap->values[i][1] : 0.0f;
			list.Append(kaVec2(u, 1.0f - v));
		}
	}
}

// Applies a corner's vertex maps: texture-coordinate and colour maps.
static void LwoApplyVMaps(const st_lwVMapPt *vmaps, int count, const kaList<int> &tvRemap, int &tv, byte color[4]) {
	for (int i = 0; i < count; i++) {
		const st_lwVMap *vmap = vmaps[i].vmap;
		const int index = vmaps[i].index;
		if (index < 0 || index >= vmap->count) {
			continue;
		}
		if (vmap->type == LWO_TXUV) {
			const int entry = index + vmap->offset;
			if (entry < tvRemap.Num()) {
				tv = tvRemap[entry];
			}
		} else if (vmap->type == LWO_RGBA && vmap->dimension >= 4) {
			for (int c = 0; c < 4; c++) {
				color[c] = LwoColorByte(vmap->values[index][c]);
			}
		}
	}
}

bool kaRenderModelStatic::ConvertLWOToModelSurfaces(const st_lwObject *lwo) {
	if (!lwo || !lwo->surfaces) {
		return false;
	}
	timeStamp = lwo->timeStamp;

	kaList<int> targets;
	for (const st_lwSurface *surf = lwo->surfaces; surf; surf = surf->next) {
		targets.Append(MergeTarget(this, declManager->FindMaterial(surf->name, true)));
	}

	const st_lwLayer *layer = lwo->layers;
	if (layer->points.count <= 0) {
		common->Warning("ConvertLWOToModelSurfaces: model '%s' has bad or missing vertex data", name.c_str());
		return false;
	}
	kaList<kaVec3> positions;
	positions.SetNum(layer->points.count);
	for (int i = 0; i < layer->points.count; i++) {
		const float *p = layer->points.points[i].pos;
		positions[i].Set(p[0], p[2], p[1]);
	}
	kaList<kaVec2> texCoords;
	LwoTexCoords(layer, texCoords);
	if (texCoords.Num() == 0) {
		common->Warning("ConvertLWOToModelSurfaces: model '%s' has bad or missing uv data", name.c_str());
		texCoords.Append(kaVec2(0.0f, 0.0f));
	}

	kaList<int> vRemap, tvRemap;
	Weld<kaVec3, 3>(positions.Ptr(), positions.Num(), r_slopVertex.GetFloat(), !partialLoad, vRemap);
	Weld<kaVec2, 2>(texCoords.Ptr(), texCoords.Num(), r_slopTexCoord.GetFloat(), !partialLoad, tvRemap);

	int surfNum = 0;
	for (const st_lwSurface *lwoSurf = lwo->surfaces; lwoSurf; lwoSurf = lwoSurf->next, surfNum++) {
		const kaMaterial *material = declManager->FindMaterial(lwoSurf->name, true);
		const bool normalsGiven = NormalsGiven(material, true);

		int numFaces = 0;
		for (int i = 0; i < layer->polygons.count; i++) {
			const st_lwPolygon &poly = layer->polygons.polygons[i];
			if (poly.surface != lwoSurf) {
				continue;
			}
			if (poly.vertexCount != 3) {
				common->Warning(
					"ConvertLWOToModelSurfaces: model %s has too many verts for a poly! Make sure you triplet it down",
					name.c_str());
				continue;
			}
			numFaces++;
		}

		const float normalEpsilon = partialLoad ? 1.0f : NormalEpsilon();
		CornerUnifier unifier(positions.Num(), numFaces, normalsGiven, normalEpsilon);
		const byte surfColor[4] = {LwoColorByte(lwoSurf->color.rgb[0]), LwoColorByte(lwoSurf->color.rgb[1]),
			LwoColorByte(lwoSurf->color.rgb[2]), 255};
		for (int i = 0; i < layer->polygons.count; i++) {
			const st_lwPolygon &poly = layer->polygons.polygons[i];
			if (poly.surface != lwoSurf || poly.vertexCount != 3) {
				continue;
			}
			for (int j = 0; j < 3; j++) {
				const st_lwPolVert &corner = poly.vertices[j];
				const st_lwPoint &point = layer->points.points[corner.index];
				byte color[4];
				memcpy(color, surfColor, 4);
				int tv = 0;
				LwoApplyVMaps(point.vmaps, point.vmapCount, tvRemap, tv, color);
				LwoApplyVMaps(corner.vmaps, corner.vmapCount, tvRemap, tv, color);
				unifier.AddCorner(vRemap[corner.index], tv, color, LwoNormal(corner.normal));
			}
		}
		srfTriangles_s *tri = unifier.Finish(
			"ConvertLWOToModelSurfaces", "LWO", name.c_str(), [&](int v) { return positions[v]; },
			[&](int t) { return texCoords[t]; });
		MergeInto(surfaces[targets[surfNum]], tri);
	}
	return true;
}

// ------------------------------------------------------------ LWO into ASE

aseModel_s *kaRenderModelStatic::ConvertLWOToASE(const st_lwObject *lwo, const char *fileName) {
	if (!lwo) {
		return nullptr;
	}
	aseModel_s *ase = new aseModel_s;
	ase->timeStamp = lwo->timeStamp;
	const st_lwLayer *layer = lwo->layers;

	int materialRef = 0;
	for (const st_lwSurface *surf = lwo->surfaces; surf; surf = surf->next, materialRef++) {
		aseMaterial_t *mat = new aseMaterial_t();
		kaStr::Copynz(mat->name, surf->name ? surf->name : "", sizeof(mat->name));
		mat->uTiling = mat->vTiling = 1.0f;
		ase->materials.Append(mat);

		aseObject_t *object = new aseObject_t;
		memset(object->name, 0, sizeof(object->name));
		memset(static_cast<void *>(&object->mesh), 0, sizeof(object->mesh));
		object->materialRef = materialRef;
		ase->objects.Append(object);
		aseMesh_t &mesh = object->mesh;

		if (layer->points.count <= 0) {
			common->Warning("ConvertLWOToASE: model '%s' has bad or missing vertex data", name.c_str());
		}
		mesh.numVertexes = layer->points.count > 0 ? layer->points.count : 0;
		mesh.vertexes = static_cast<kaVec3 *>(Mem_ClearedAlloc((mesh.numVertexes ? mesh.numVertexes : 1) *
			int(sizeof(kaVec3))));
		for (int i = 0; i < mesh.numVertexes; i++) {
			const float *p = layer->points.points[i].pos;
			mesh.vertexes[i].Set(p[0], p[2], p[1]);
		}

		kaList<kaVec2> texCoords;
		LwoTexCoords(layer, texCoords);
		if (texCoords.Num() == 0) {
			common->Warning("ConvertLWOToASE: model '%s' has bad or missing uv data", fileName);
			texCoords.Append(kaVec2(0.0f, 0.0f));
		}
		mesh.numTVertexes = texCoords.Num();
		mesh.tvertexes = static_cast<kaVec2 *>(Mem_ClearedAlloc(mesh.numTVertexes * int(sizeof(kaVec2))));
		memcpy(mesh.tvertexes, texCoords.Ptr(), size_t(mesh.numTVertexes) * sizeof(kaVec2));
		mesh.normalsParsed = true;
		mesh.colorsParsed = true;

		int numFaces = 0;
		mesh.faces = static_cast<aseFace_t *>(
			Mem_ClearedAlloc((layer->polygons.count ? layer->polygons.count : 1) * int(sizeof(aseFace_t))));
		kaList<int> identity;
		for (int i = 0; i < mesh.numTVertexes; i++) {
			identity.Append(i);
		}
		const byte surfColor[4] = {LwoColorByte(surf->color.rgb[0]), LwoColorByte(surf->color.rgb[1]),
			LwoColorByte(surf->color.rgb[2]), 255};
		for (int i = 0; i < layer->polygons.count; i++) {
			const st_lwPolygon &poly = layer->polygons.polygons[i];
			if (poly.surface != surf) {
				continue;
			}
			if (poly.vertexCount != 3) {
				common->Warning("ConvertLWOToASE: model %s has too many verts for a poly! Make sure you triplet it down",
					fileName);
				continue;
			}
			aseFace_t &face = mesh.faces[numFaces++];
			face.faceNormal.Set(poly.normal[0], poly.normal[2], poly.normal[1]);
			for (int j = 0; j < 3; j++) {
				const st_lwPolVert &corner = poly.vertices[j];
				const st_lwPoint &point = layer->points.points[corner.index];
				face.vertexNum[j] = corner.index;
				face.vertexNormals[j].Set(corner.normal[0], corner.normal[2], corner.normal[1]);
				int tv = 0;
				byte color[4];
				memcpy(color, surfColor, 4);
				LwoApplyVMaps(point.vmaps, point.vmapCount, identity, tv, color);
				LwoApplyVMaps(corner.vmaps, corner.vmapCount, identity, tv, color);
				face.tVertexNum[j] = tv;
				memcpy(face.vertexColors[j], color, 4);
			}
		}
		mesh.numFaces = numFaces;
		mesh.numTVFaces = numFaces;
		if (numFaces) {
			aseFace_t *kept = static_cast<aseFace_t *>(Mem_Alloc(numFaces * int(sizeof(aseFace_t))));
			memcpy(kept, mesh.faces, size_t(numFaces) * sizeof(aseFace_t));
			Mem_Free(mesh.faces);
			mesh.faces = kept;
		}
	}
	return ase;
}

// ------------------------------------------------------------ height fields

bool kaRenderModelStatic::LoadFLT(const char *fileName) {
	void *data = nullptr;
	const int length = fileSystem->ReadFile(fileName, &data, nullptr);
	if (length <= 0 || !data) {
		if (data) {
			fileSystem->FreeFile(data);
		}
		return false;
	}
	// the side of the largest square the samples fill; past 2^24 samples the
	// float root can round up to a square the file does not hold
	int size = int(sqrtf(float(length / 4)));
	while (size > 0 && int64_t(size) * size > length / 4) {
		size--;
	}
	if (size < 1) {
		fileSystem->FreeFile(data);
		return false;
	}

	// Big-endian floats, row after row; -9999 marks a sample never taken.
	kaList<float> samples;
	samples.SetNum(size * size);
	float minValue = 9999999.0f, maxValue = -9999999.0f;
	for (int i = 0; i < size * size; i++) {
		const byte *b = static_cast<const byte *>(data) + i * 4;
		const uint32_t bits = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
		float v;
		memcpy(&v, &bits, 4);
		if (v == -9999.0f) {
			v = 0.0f;
		}
		samples[i] = v;
		if (v < minValue) {
			minValue = v;
		}
		if (v > maxValue) {
			maxValue = v;
		}
	}
	fileSystem->FreeFile(data);

	// A grey picture of the whole grid beside the file; a flat grid is black.
	kaList<byte> picture;
	picture.SetNum(size * size * 4);
	const float range = maxValue - minValue;
	for (int i = 0; i < size * size; i++) {
		const float grey = range > 0.0f ? (samples[i] - minValue) / range * 255.0f : 0.0f;
		const byte g = grey >= 255.0f ? 255 : grey > 0.0f ? byte(grey) : 0;
		picture[i * 4 + 0] = picture[i * 4 + 1] = picture[i * 4 + 2] = g;
		picture[i * 4 + 3] = 255;
	}
	kaStr pictureName = fileName;
	pictureName.SetFileExtension(".tga");
	R_WriteTGA(pictureName.c_str(), picture.Ptr(), size, size, false);

	// The island of samples above 1: a grid without one has nothing to build.
	auto above = [&](int row, int col) { return samples[row * size + col] > 1.0f; };
	int minX = -1, maxX = -1, minY = -1, maxY = -1;
	for (int x = 0; x < size && minX < 0; x++) {
		for (int y = 0; y < size; y++) {
			if (above(y, x)) {
				minX = x;
				break;
			}
		}
	}
	if (minX < 0) {
		common->Warning("LoadFLT: %s has no samples above 1.0", fileName);
		return false;
	}
	for (int x = size - 1; x > 0 && maxX < 0; x--) {
		for (int y = 0; y < size; y++) {
			if (above(y, x)) {
				maxX = x;
				break;
			}
		}
	}
	for (int y = 0; y < size && minY < 0; y++) {
		for (int x = 0; x < size; x++) {
			if (above(y, x)) {
				minY = y;
				break;
			}
		}
	}
	for (int y = size - 1; y > 0 && maxY < 0; y--) {
		for (int x = 0; x < size; x++) {
			if (above(y, x)) {
				maxY = y;
				break;
			}
		}
	}
	if (maxX < 0) {
		maxX = 0;
	}
	if (maxY < 0) {
		maxY = 0;
	}
	const int width = maxX - minX + 1;
	const int height = maxY - minY + 1;

	// the index count of a large grid passes what an int holds, and either array
	// may be more than the allocators can give
	const int64_t numIndexes = int64_t(width - 1) * (height - 1) * 6;
	srfTriangles_s *tri = nullptr;
	if (numIndexes <= INT_MAX) {
		tri = R_AllocStaticTriSurf();
		tri->numVerts = width * height;
		tri->numIndexes = int(numIndexes);
		R_AllocStaticTriSurfVerts(tri, tri->numVerts);
		R_AllocStaticTriSurfIndexes(tri, tri->numIndexes);
	}
	if (!tri || !tri->verts || (tri->numIndexes && !tri->indexes)) {
		common->Warning("LoadFLT: %s: no memory for a grid of %i x %i samples", fileName, width, height);
		R_FreeStaticTriSurf(tri);
		return false;
	}
	partialLoad = true;
	for (int i = 0; i < height; i++) {
		for (int j = 0; j < width; j++) {
			kaDrawVert &v = tri->verts[i * width + j];
			memset(static_cast<void *>(&v), 0, sizeof(v));
			v.xyz.Set(float(j) * 10.0f, -float(i) * 10.0f, samples[(minY + i) * size + minX + j]);
			v.st.Set(width > 1 ? float(j) / float(width - 1) : 0.0f, height > 1 ? 1.0f - float(i) / float(height - 1) : 1.0f);
		}
	}
	int n = 0;
	for (int i = 0; i < height - 1; i++) {
		for (int j = 0; j < width - 1; j++) {
			const int b = i * width + j;
			tri->indexes[n++] = b;
			tri->indexes[n++] = b + 1;
			tri->indexes[n++] = b + width + 1;
			tri->indexes[n++] = b;
			tri->indexes[n++] = b + width + 1;
			tri->indexes[n++] = b + width;
		}
	}
	modelSurface_t surf;
	surf.id = 0;
	surf.material = tr.fallbackMaterial;
	surf.geometry = tri;
	AddSurface(surf);
	return true;
}
