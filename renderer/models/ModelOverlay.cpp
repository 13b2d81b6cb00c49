/*
 * Projects a material onto a model's triangles and later rebuilds the result as extra model
 * surfaces. CreateOverlay culls each base surface against two texture planes and stores the
 * remaining triangles as records of base vertex numbers and texture coordinates, grouped by
 * material. AddOverlaySurfacesToModel then merges one material's records into a single surface,
 * reading positions from the model it is given, so it has to run again whenever those positions
 * change. A material's index in the shared list fixes its surface id. The records belong to the
 * overlay object, while the built geometry hangs on the model.
 */
#include "renderer/models/ModelOverlay.h"

#include <cassert>
#include <cstring>

#include "kalib/Heap.h"
#include "kalib/math/Simd.h"
#include "kalib/services/Common.h"
#include "renderer/frontend/TriSurfScratch.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model_local.h"

namespace {

// Surface ids of the overlay materials: -1 for the first.
int OverlaySurfaceId(int materialNum) {
	return -1 - materialNum;
}

// The base triangles of one surface that reach the square, as overlay
// vertexes and indexes; the number of indexes.
int OverlayTriangles(const srfTriangles_s *tri, const kaPlane planes[2], overlayVertex_s *overlayVerts,
	int &numVerts, glIndex_t *overlayIndexes) {
	TRI_SCRATCH(byte, cullBits, tri->numVerts);
	TRI_SCRATCH(kaVec2, texCoords, tri->numVerts);
	TRI_SCRATCH(int, vertexRemap, tri->numVerts);
	SIMDProcessor->OverlayPointCull(cullBits.Ptr(), texCoords.Ptr(), planes, tri->verts, tri->numVerts);
	// Filling every byte with 0xFF makes each int -1, which marks a base vertex as not yet copied.
	SIMDProcessor->Memset(vertexRemap.Ptr(), -1, tri->numVerts * int(sizeof(int)));

	numVerts = 0;
	int numIndexes = 0;
	for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
		const glIndex_t *t = tri->indexes + i;
		// A triangle is dropped only when its three corners share a cull bit. Bits 1, 1 and 3 have
		// bit 1 in common and are skipped; 1, 2 and 4 give 0, so that triangle is kept although
		// every corner is marked.
		if (cullBits[t[0]] & cullBits[t[1]] & cullBits[t[2]]) {
			continue;
		}
		for (int j = 0; j < 3; j++) {
			const int v = t[j];
			if (vertexRemap[v] < 0) {
				vertexRemap[v] = numVerts;
				overlayVertex_s &ov = overlayVerts[numVerts++];
				ov.vertexNum = v;
				ov.st[0] = texCoords[v].x;
				ov.st[1] = texCoords[v].y;
			}
			// Shared corners are stored once: triangles 5,9,7 and 7,9,12 give the vertexes
			// 5,9,7,12 and the indexes 0,1,2,2,1,3.
			overlayIndexes[numIndexes++] = vertexRemap[v];
		}
	}
	return numIndexes;
}

// Copies the caller's scratch arrays into heap blocks of exact size, so the record outlives them.
// FreeSurface releases all three blocks.
overlaySurface_s *NewOverlaySurface(int surfaceNum, int surfaceId, const overlayVertex_s *verts, int numVerts,
	const glIndex_t *indexes, int numIndexes) {
	overlaySurface_s *s = static_cast<overlaySurface_s *>(Mem_Alloc(sizeof(overlaySurface_s)));
	s->surfaceNum = surfaceNum;
	s->surfaceId = surfaceId;
	s->numVerts = numVerts;
	s->verts = static_cast<overlayVertex_s *>(Mem_Alloc(numVerts * int(sizeof(overlayVertex_s))));
	memcpy(s->verts, verts, size_t(numVerts) * sizeof(overlayVertex_s));
	s->numIndexes = numIndexes;
	s->indexes = static_cast<glIndex_t *>(Mem_Alloc(numIndexes * int(sizeof(glIndex_t))));
	memcpy(s->indexes, indexes, size_t(numIndexes) * sizeof(glIndex_t));
	return s;
}

// The model surface the overlay surface was made from, null when it is gone;
// a surface found under its id elsewhere is remembered there.
const modelSurface_t *BaseSurface(kaRenderModelStatic *model, overlaySurface_s *surface) {
	const int numSurfaces = model->NumSurfaces();
	// The remembered index is only a shortcut and counts only while the surface there still has
	// the recorded id.
	if (surface->surfaceNum < 0 || surface->surfaceNum >= numSurfaces ||
		model->Surface(surface->surfaceNum)->id != surface->surfaceId) {
		int found;
		if (!model->FindSurfaceWithId(surface->surfaceId, found)) {
			return nullptr;
		}
		surface->surfaceNum = found;
	}
	const modelSurface_t *base = model->Surface(surface->surfaceNum);
	// A surface without geometry counts as gone too, and the caller then discards the record for
	// good.
	return base->geometry ? base : nullptr;
}

// The geometry of the material's overlay surface, with room for the counts.
srfTriangles_s *OverlayGeometry(kaRenderModelStatic *model, int surfaceNum, int numVerts, int numIndexes) {
	modelSurface_t &surf = model->surfaces[surfaceNum];
	srfTriangles_s *tri = surf.geometry;
	// The counts serve as the capacity. They hold what the last fill wrote, so geometry once
	// filled with 40 vertexes is replaced when 50 are asked for.
	if (tri && tri->numVerts >= numVerts && tri->numIndexes >= numIndexes) {
		R_FreeStaticTriSurfVertexCaches(tri);
		return tri;
	}
	if (tri) {
		R_FreeStaticTriSurf(tri);
	}
	tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, numVerts);
	R_AllocStaticTriSurfIndexes(tri, numIndexes);
	if (tri->verts) {
		// The caller writes only st and xyz, so the other vertex fields would otherwise hold
		// leftover memory.
		SIMDProcessor->Memset(tri->verts, 0, numVerts * int(sizeof(kaDrawVert)));
	}
	surf.geometry = tri;
	return tri;
}

}  // namespace

kaRenderModelOverlay::kaRenderModelOverlay() {
	materials.SetGranularity(16);
}

// The lists hold plain pointers, so records and material entries are freed by hand.
kaRenderModelOverlay::~kaRenderModelOverlay() {
	for (int k = 0; k < materials.Num(); k++) {
		overlayMaterial_s *mat = materials[k];
		for (int i = 0; i < mat->surfaces.Num(); i++) {
			FreeSurface(mat->surfaces[i]);
		}
		mat->surfaces.Clear();
		delete mat;
	}
	materials.Clear();
}

kaRenderModelOverlay *kaRenderModelOverlay::Alloc() {
	return new kaRenderModelOverlay;
}

void kaRenderModelOverlay::Free(kaRenderModelOverlay *overlay) {
	delete overlay;
}

// Does not take the surface out of its list; callers must remove the entry themselves.
void kaRenderModelOverlay::FreeSurface(overlaySurface_s *surface) {
	if (!surface) {
		return;
	}
	Mem_Free(surface->verts);
	Mem_Free(surface->indexes);
	Mem_Free(surface);
}

void kaRenderModelOverlay::CreateOverlay(const kaRenderModel *model, const kaPlane localTextureAxis[2],
	const kaMaterial *material) {
	// One pair of scratch arrays serves every surface. The largest counts suffice because
	// OverlayTriangles writes a base vertex at most once and no more indexes than it reads.
	int maxVerts = 0, maxIndexes = 0;
	for (int i = 0; i < model->NumSurfaces(); i++) {
		const srfTriangles_s *tri = model->Surface(i)->geometry;
		if (tri) {
			maxVerts = tri->numVerts > maxVerts ? tri->numVerts : maxVerts;
			maxIndexes = tri->numIndexes > maxIndexes ? tri->numIndexes : maxIndexes;
		}
	}
	TRI_SCRATCH(overlayVertex_s, overlayVerts, maxVerts);
	TRI_SCRATCH(glIndex_t, overlayIndexes, maxIndexes);

	for (int surfNum = 0; surfNum < model->NumBaseSurfaces(); surfNum++) {
		const modelSurface_t *surf = model->Surface(surfNum);
		const srfTriangles_s *tri = surf->geometry;
		if (!tri || !surf->material || !surf->material->allowOverlays) {
			continue;
		}
		// the whole surface is culled first
		bool outside = false;
		for (int j = 0; j < 2 && !outside; j++) {
			const float d = tri->bounds.PlaneDistance(localTextureAxis[j]);
			outside = d < 0.0f || d > 1.0f;
		}
		if (outside) {
			continue;
		}
		int numVerts = 0;
		const int numIndexes = OverlayTriangles(tri, localTextureAxis, overlayVerts.Ptr(), numVerts,
			overlayIndexes.Ptr());
		// A surface can pass the bounds test and still lose every triangle; no empty record is
		// stored.
		if (!numIndexes) {
			continue;
		}
		overlaySurface_s *s = NewOverlaySurface(surfNum, surf->id, overlayVerts.Ptr(), numVerts,
			overlayIndexes.Ptr(), numIndexes);
		overlayMaterial_s *mat = nullptr;
		for (int k = 0; k < materials.Num() && !mat; k++) {
			if (materials[k]->material == material) {
				mat = materials[k];
			}
		}
		if (!mat) {
			mat = new overlayMaterial_s;
			mat->material = material;
			mat->surfaces.SetGranularity(16);
			// Appending leaves the earlier indexes alone, and with them the surface ids already in
			// use on models.
			materials.Append(mat);
		}
		mat->surfaces.Append(s);
	}

	for (int k = 0; k < materials.Num(); k++) {
		kaList<overlaySurface_s *> &surfaces = materials[k]->surfaces;
		// The limit counts surfaces, not calls: a single call that adds 18 for one material frees
		// the first two.
		while (surfaces.Num() > MAX_OVERLAY_SURFACES) {
			FreeSurface(surfaces[0]);
			surfaces.RemoveIndex(0);
		}
	}
}

void kaRenderModelOverlay::AddOverlaySurfacesToModel(kaRenderModel *baseModel) {
	if (!baseModel || baseModel->IsDefaultModel() || baseModel->NumSurfaces() == 0) {
		return;
	}
	if (baseModel->IsDynamicModel() != DM_STATIC) {
		common->Error("kaRenderModelOverlay::AddOverlaySurfacesToModel: baseModel is not a static model");
	}
	kaRenderModelStatic *model = dynamic_cast<kaRenderModelStatic *>(baseModel);
	assert(model);
	// With NDEBUG the assert is compiled out, and this test is what stops a failed cast.
	if (!model) {
		return;
	}
	model->numOverlaySurfaces = 0;
	if (materials.Num() == 0) {
		model->DeleteSurfacesWithNegativeId();
		return;
	}

	for (int k = 0; k < materials.Num(); k++) {
		kaList<overlaySurface_s *> &surfaces = materials[k]->surfaces;
		// These totals are an upper bound, taken before records whose base surface is gone are
		// dropped below.
		int numVerts = 0, numIndexes = 0;
		for (int i = 0; i < surfaces.Num(); i++) {
			numVerts += surfaces[i]->numVerts;
			numIndexes += surfaces[i]->numIndexes;
		}
		int surfaceNum;
		// A surface left from an earlier call is reused, so repeated calls do not pile up
		// duplicates.
		if (!model->FindSurfaceWithId(OverlaySurfaceId(k), surfaceNum)) {
			modelSurface_t added;
			added.id = OverlaySurfaceId(k);
			added.material = materials[k]->material;
			added.geometry = nullptr;
			model->AddSurface(added);
			surfaceNum = model->NumSurfaces() - 1;
		}
		srfTriangles_s *newTri = OverlayGeometry(model, surfaceNum, numVerts, numIndexes);

		int filledVerts = 0, filledIndexes = 0;
		for (int i = 0; i < surfaces.Num();) {
			overlaySurface_s *surf = surfaces[i];
			const modelSurface_t *base = BaseSurface(model, surf);
			if (!base) {
				FreeSurface(surf);
				surfaces.RemoveIndex(i);
				// i stays put because the next record has moved into this slot.
				continue;
			}
			const srfTriangles_s *baseTri = base->geometry;
			for (int j = 0; j < surf->numIndexes; j++) {
				// Record indexes start at 0, so they are shifted past the vertexes already merged:
				// after a record of 4 vertexes, index 2 becomes 6.
				newTri->indexes[filledIndexes + j] = filledVerts + surf->indexes[j];
			}
			for (int j = 0; j < surf->numVerts; j++) {
				const overlayVertex_s &ov = surf->verts[j];
				kaDrawVert &v = newTri->verts[filledVerts + j];
				v.st.Set(ov.st[0], ov.st[1]);
				if (ov.vertexNum >= baseTri->numVerts) {
					common->Warning("kaRenderModelOverlay::AddOverlaySurfacesToModel: overlay vertex out of range.  "
						"Model has probably changed since generating the overlay.");
					// The bad record is discarded so that the next call does not meet it again,
					// and the partly filled surface is taken off the model before the call ends.
					FreeSurface(surf);
					surfaces.RemoveIndex(i);
					model->DeleteSurfaceWithId(OverlaySurfaceId(k));
					return;
				}
				v.xyz = baseTri->verts[ov.vertexNum].xyz;
			}
			filledVerts += surf->numVerts;
			filledIndexes += surf->numIndexes;
			i++;
		}
		// Set to what was really written, which is less than the totals when records were dropped.
		newTri->numVerts = filledVerts;
		newTri->numIndexes = filledIndexes;
		R_BoundTriSurf(newTri);
		model->numOverlaySurfaces++;
	}
}

void kaRenderModelOverlay::RemoveOverlaySurfacesFromModel(kaRenderModel *baseModel) {
	// only static models carry overlay surfaces
	kaRenderModelStatic *model = dynamic_cast<kaRenderModelStatic *>(baseModel);
	// The cast also yields null for a null baseModel, so that case ends here.
	if (!model) {
		return;
	}
	// Only the model changes; the overlay's records stay and can be added again.
	model->DeleteSurfacesWithNegativeId();
	model->numOverlaySurfaces = 0;
}
