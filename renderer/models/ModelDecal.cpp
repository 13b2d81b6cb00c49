/*
 * Projects a material onto model triangles and keeps the clipped pieces in a chain of small links
 * that fade with time. A projection is built in world space from a four-point winding, moved into
 * an entity's space and clipped against the model; CreateDecal then hands each piece through
 * AddDepthFadedWinding to AddWinding, which picks or appends the link. Every vertex stores its
 * depth fade and every index its start time. Drawing combines these with the view's time to
 * recolour the vertexes, and RemoveFadedDecals uses the start times to drop what has run out.
 */
#include "renderer/models/ModelDecal.h"

#include <cassert>
#include <cstring>

#include "kalib/geometry/Winding.h"
#include "kalib/math/Simd.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurfScratch.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"

namespace {

const int NUM_DECAL_BOUNDING_PLANES = 6;

// A colour channel of 0 to 1 as a byte; anything not a number is 0.
unsigned char ColorByte(float value) {
	// The comparisons come before the conversion to int, so a value outside the byte range is
	// never cast. For example 0.5 gives 127.5 and is cut to 127, while 2.0 gives 255.
	const float scaled = value * 255.0f;
	return static_cast<unsigned char>(scaled > 0.0f ? (scaled < 255.0f ? int(scaled) : 255) : 0);
}

// A plane in the entity's space: the normal against each axis, the distance
// term moved by the entity's origin.
kaPlane PlaneToLocal(const kaPlane &global, const kaVec3 &origin, const kaMat3 &axis) {
	kaPlane local;
	for (int k = 0; k < 3; k++) {
		local[k] = global.Normal() * axis[k];
	}
	// With a point written as origin plus its local part, the origin's share of the dot product is
	// constant and joins the distance term. A plane x = 10 has the term -10; for an entity at x =
	// 4 it becomes -6, so the local plane is x = 6.
	local[3] = global[3] + global.Normal() * origin;
	return local;
}

// s and t of a point as distances to the texture axes; a pyramid takes them
// where the ray from its origin through the point meets its far end.
void TextureCoordinates(const decalProjectionInfo_t &info, const kaVec3 &p, kaVec5 &out) {
	kaVec3 at = p;
	if (!info.parallel) {
		// The far end lies in the winding's own plane, where the texture axes were derived. If p
		// is at -4 from it and the origin at -10, the denominator is 6 and p moves on by 4/6 of
		// dir. Only s and t use the moved point; the vertex keeps its position.
		const kaPlane &far = info.boundingPlanes[5];
		const kaVec3 dir = p - info.origin;
		const float denominator = far.Normal() * dir;
		// a ray along the far end keeps the point's own coordinates
		if (denominator != 0.0f) {
			at = p + dir * (-far.Distance(p) / denominator);
		}
	}
	out.x = p.x;
	out.y = p.y;
	out.z = p.z;
	out.s = info.textureAxes[0].Distance(at);
	out.t = info.textureAxes[1].Distance(at);
}

// The two planes to whose distances a point's s and t are equal, from the
// first three points of the winding.
void TextureAxes(const kaFixedWinding &winding, kaPlane textureAxes[2]) {
	const kaVec5 &a = winding[0], &b = winding[1], &c = winding[2];
	float d0[5], d1[5];
	for (int i = 0; i < 5; i++) {
		d0[i] = b[i] - a[i];
		d1[i] = c[i] - a[i];
	}
	// Divides both directions below, so the first three points must not have their s and t on one
	// line.
	const float area = d0[3] * d1[4] - d0[4] * d1[3];
	const kaVec3 e0(d0[0], d0[1], d0[2]), e1(d1[0], d1[1], d1[2]);
	const kaVec3 T = (e0 * d1[4] - e1 * d0[4]) * (1.0f / area);
	const kaVec3 U = (e1 * d0[3] - e0 * d1[3]) * (1.0f / area);
	// T is the step in space that raises s by 1. Dividing by its squared length gives a normal
	// that is not of unit length: if s grows by 1 over 8 units, T is 8 long, the normal 1/8 long,
	// and a point 4 units along reads 0.5.
	const kaVec3 sNormal = T * (1.0f / T.LengthSqr());
	const kaVec3 tNormal = U * (1.0f / U.LengthSqr());
	textureAxes[0].SetNormal(sNormal);
	textureAxes[0][3] = a.s - a.ToVec3() * sNormal;
	textureAxes[1].SetNormal(tNormal);
	textureAxes[1][3] = a.t - a.ToVec3() * tNormal;
}

// The link of the chain that takes a winding of that many points.
kaRenderModelDecal *LinkWithRoom(kaRenderModelDecal *chain, const kaMaterial *material, int numPoints) {
	kaRenderModelDecal *last = chain;
	for (kaRenderModelDecal *link = chain; link; link = link->next) {
		last = link;
		// A link without a material is still empty and can be claimed for any material; AddWinding
		// sets it.
		if (link->material && link->material != material) {
			continue;
		}
		// Both limits are exclusive. A quad needs 4 vertexes and 6 indexes, so a link with 35 and
		// 51 takes it (39 and 57), while one with 36 vertexes does not.
		if (link->tri.numVerts + numPoints < MAX_DECAL_VERTS &&
			link->tri.numIndexes + 3 * (numPoints - 2) < MAX_DECAL_INDEXES) {
			return link;
		}
	}
	last->next = kaRenderModelDecal::Alloc();
	return last->next;
}

// Keeps the triangles started after minTime and the vertexes they use; false
// when none is left.
bool KeepUnfaded(kaRenderModelDecal *link, int minTime) {
	srfTriangles_s &tri = link->tri;
	int kept = 0;
	for (int i = 0; i < tri.numIndexes; i += 3) {
		if (link->indexStartTime[i] > minTime) {
			for (int j = 0; j < 3; j++) {
				// The write position never passes the read position, so the arrays can be packed
				// in place.
				link->indexes[kept + j] = link->indexes[i + j];
				link->indexStartTime[kept + j] = link->indexStartTime[i + j];
			}
			kept += 3;
		}
	}
	tri.numIndexes = kept;
	// The vertex count is left as it was here, since the caller frees the link on false.
	if (!kept) {
		return false;
	}
	int remap[MAX_DECAL_VERTS];
	// remap holds -1 for an unused vertex, then 0 as a mark for a used one, then its new index. If
	// the kept triangles use 0, 2 and 3, these become 0, 1 and 2 and vertex 1 is dropped.
	for (int &r : remap) {
		r = -1;
	}
	for (int i = 0; i < kept; i++) {
		remap[link->indexes[i]] = 0;
	}
	int numVerts = 0;
	for (int v = 0; v < tri.numVerts; v++) {
		if (remap[v] < 0) {
			continue;
		}
		link->verts[numVerts] = link->verts[v];
		link->vertDepthFade[numVerts] = link->vertDepthFade[v];
		remap[v] = numVerts++;
	}
	tri.numVerts = numVerts;
	for (int i = 0; i < kept; i++) {
		link->indexes[i] = remap[link->indexes[i]];
	}
	return true;
}

}  // namespace

// tri points into the link's own arrays, so a link must not be copied member by member; the copy
// would draw from the first link's storage.
kaRenderModelDecal::kaRenderModelDecal() : material(nullptr), tri(), next(nullptr) {
	tri.verts = verts;
	tri.indexes = indexes;
}

kaRenderModelDecal *kaRenderModelDecal::Alloc() {
	return new kaRenderModelDecal;
}

void kaRenderModelDecal::Free(kaRenderModelDecal *decal) {
	delete decal;
}

// ------------------------------------------------------------ projections

bool kaRenderModelDecal::CreateProjectionInfo(decalProjectionInfo_t &info, const kaFixedWinding &winding,
	const kaVec3 &projectionOrigin, const bool parallel, const float fadeDepth, const kaMaterial *material,
	const int startTime) {
	if (winding.GetNumPoints() != NUM_DECAL_BOUNDING_PLANES - 2) {
		common->Printf("kaRenderModelDecal::CreateProjectionInfo: winding must have %d points\n",
			NUM_DECAL_BOUNDING_PLANES - 2);
		return false;
	}
	assert(material);
	info.origin = projectionOrigin;
	info.material = material;
	info.parallel = parallel;
	info.fadeDepth = fadeDepth;
	info.startTime = startTime;
	info.force = false;

	kaPlane windingPlane;
	winding.GetPlane(windingPlane);
	// The projection origin has to be on the winding's front side: the space between the two end
	// planes is where the distance to the winding runs from 0 to this depth.
	const float depth = windingPlane.Distance(projectionOrigin);

	winding.GetBounds(info.projectionBounds);
	if (parallel) {
		// Growing by the depth in every direction covers the box whichever way it runs from the
		// winding; a pyramid needs only its tip added.
		info.projectionBounds.ExpandSelf(depth);
	} else {
		info.projectionBounds.AddPoint(projectionOrigin);
	}

	for (int i = 0; i < 4; i++) {
		const kaVec3 &p0 = winding[i].ToVec3();
		const kaVec3 &p1 = winding[(i + 1) & 3].ToVec3();
		kaPlane &side = info.boundingPlanes[i];
		if (parallel) {
			side.SetNormal(windingPlane.Normal().Cross(p1 - p0));
			side.Normalize(true);
			side.FitThroughPoint(p0);
		} else {
			side.SetNormal((projectionOrigin - p0).Cross(p1 - p0));
			// a side through three points on a line keeps no distance
			side[3] = 0.0f;
			if (side.Normalize(true) != 0.0f) {
				side.FitThroughPoint(p0);
			}
		}
	}
	info.boundingPlanes[4] = windingPlane;
	info.boundingPlanes[4][3] -= depth;
	info.boundingPlanes[5] = -windingPlane;

	// The two planes mark where fading begins near either end. With a depth of 32 and a fade depth
	// of 8, the first is 8 units from the winding and the second 24, and the stretch between them
	// is unfaded.
	info.fadePlanes[0] = windingPlane;
	info.fadePlanes[0][3] -= fadeDepth;
	info.fadePlanes[1] = -windingPlane;
	info.fadePlanes[1][3] += depth - fadeDepth;

	TextureAxes(winding, info.textureAxes);
	return true;
}

void kaRenderModelDecal::GlobalProjectionInfoToLocal(decalProjectionInfo_t &localInfo,
	const decalProjectionInfo_t &info, const kaVec3 &origin, const kaMat3 &axis) {
	for (int j = 0; j < NUM_DECAL_BOUNDING_PLANES; j++) {
		localInfo.boundingPlanes[j] = PlaneToLocal(info.boundingPlanes[j], origin, axis);
	}
	for (int j = 0; j < 2; j++) {
		localInfo.fadePlanes[j] = PlaneToLocal(info.fadePlanes[j], origin, axis);
		// The change of space leaves distances to the planes as they were, so a point gets the
		// same s and t in the entity's space as in the world.
		localInfo.textureAxes[j] = PlaneToLocal(info.textureAxes[j], origin, axis);
	}
	const kaVec3 offset = info.origin - origin;
	for (int k = 0; k < 3; k++) {
		localInfo.origin[k] = offset * axis[k];
	}
	kaBounds moved = info.projectionBounds;
	// The origin is taken off before the rotation; the transpose undoes the axis only while that
	// is a pure rotation.
	moved.TranslateSelf(vec3_origin - origin);
	localInfo.projectionBounds.FromTransformedBounds(moved, vec3_origin, axis.Transpose());
	localInfo.material = info.material;
	localInfo.parallel = info.parallel;
	localInfo.fadeDepth = info.fadeDepth;
	localInfo.startTime = info.startTime;
	localInfo.force = info.force;
}

// ------------------------------------------------------------ clipping a model

void kaRenderModelDecal::CreateDecal(const kaRenderModel *model, const decalProjectionInfo_t &localInfo) {
	for (int surfNum = 0; surfNum < model->NumSurfaces(); surfNum++) {
		const modelSurface_t *surf = model->Surface(surfNum);
		const srfTriangles_s *stri = surf->geometry;
		if (!stri || !surf->material || (!surf->material->allowOverlays && !localInfo.force) ||
			!stri->bounds.IntersectsBounds(localInfo.projectionBounds)) {
			continue;
		}
		assert(size_t(stri->numVerts) < TRI_SCRATCH_STACK_LIMIT);
		TRI_SCRATCH(byte, cullBits, stri->numVerts);
		SIMDProcessor->DecalPointCull(cullBits.Ptr(), localInfo.boundingPlanes, stri->verts, stri->numVerts);

		const bool useFacePlanes = stri->facePlanes && stri->facePlanesCalculated;
		for (int i = 0; i + 2 < stri->numIndexes; i += 3) {
			const glIndex_t *t = stri->indexes + i;
			const int bits0 = cullBits[t[0]], bits1 = cullBits[t[1]], bits2 = cullBits[t[2]];
			// Bit j means outside plane j. Bits 1, 3 and 9 share bit 0, so the triangle is wholly
			// outside that plane. Without a shared bit, the union below names the planes to clip
			// against: 1, 2 and 8 give planes 0, 1 and 3.
			if (bits0 & bits1 & bits2) {
				continue;
			}
			// Plane 4 faces back towards the projection origin, so this drops triangles turned
			// away from it. The margin keeps those nearly edge-on. Without calculated face planes,
			// triangles facing away receive the decal as well.
			if (useFacePlanes &&
				stri->facePlanes[i / 3].Normal() * localInfo.boundingPlanes[4].Normal() < -0.1f) {
				continue;
			}
			kaFixedWinding w;
			w.SetNumPoints(3);
			for (int j = 0; j < 3; j++) {
				TextureCoordinates(localInfo, stri->verts[t[j]].xyz, w[j]);
			}
			const int crossed = bits0 | bits1 | bits2;
			for (int j = 0; j < NUM_DECAL_BOUNDING_PLANES; j++) {
				// The bounding planes are positive outside, so each is negated to keep the inner
				// part.
				if ((crossed & (1 << j)) && !w.ClipInPlace(-localInfo.boundingPlanes[j], 0.1f)) {
					break;
				}
			}
			if (w.GetNumPoints() == 0) {
				continue;
			}
			AddDepthFadedWinding(w, localInfo.material, localInfo.fadePlanes, localInfo.fadeDepth,
				localInfo.startTime);
		}
	}
}

void kaRenderModelDecal::AddDepthFadedWinding(const kaWinding &w, const kaMaterial *decalMaterial,
	const kaPlane fadePlanes[2], float fadeDepth, int startTime) {
	kaFixedWinding front(w);
	kaFixedWinding back;
	for (int j = 0; j < 2; j++) {
		// Colours are interpolated across a triangle, so there must be vertexes where the fade
		// starts. A triangle reaching from one end to the other would have fade 0 at both and
		// vanish in the middle; the splits leave its centre part at full strength.
		if (front.Split(&back, fadePlanes[j], 0.1f) == SIDE_CROSS) {
			AddWinding(back, decalMaterial, fadePlanes, fadeDepth, startTime);
		}
	}
	AddWinding(front, decalMaterial, fadePlanes, fadeDepth, startTime);
}

void kaRenderModelDecal::AddWinding(const kaWinding &w, const kaMaterial *decalMaterial, const kaPlane fadePlanes[2],
	float fadeDepth, int startTime) {
	// a winding too large for an empty link is not added (clipped triangles
	// have a dozen points at most)
	const int numPoints = w.GetNumPoints();
	// The index limit is reached first: 21 points need 57 indexes and fit, 22 need 60 and do not.
	// LinkWithRoom returns a new link without checking, so this test is what keeps the arrays from
	// being overrun.
	if (numPoints < 3 || numPoints >= MAX_DECAL_VERTS || 3 * (numPoints - 2) >= MAX_DECAL_INDEXES) {
		return;
	}
	kaRenderModelDecal *link = LinkWithRoom(this, decalMaterial, numPoints);
	link->material = decalMaterial;
	srfTriangles_s &ltri = link->tri;
	const float invFadeDepth = -1.0f / fadeDepth;
	const int first = ltri.numVerts;
	for (int i = 0; i < numPoints; i++) {
		const kaVec3 &p = w[i].ToVec3();
		// f is 1 at an end and 0 where the fade starts. With depth 32 and fade depth 8, a point 4
		// units from the winding has f 0.5; one at 16 is negative against both planes and is
		// clamped to 0; one at 30 gets 0.75 from the second plane.
		float f = fadePlanes[0].Distance(p) * invFadeDepth;
		if (f < 0.0f) {
			f = fadePlanes[1].Distance(p) * invFadeDepth;
		}
		if (f < 0.0f) {
			f = 0.0f;
		} else if (f > 0.99f) {
			f = 1.0f;
		}
		const float fade = 1.0f - f;
		kaDrawVert &v = link->verts[first + i];
		v = kaDrawVert();
		v.xyz = p;
		v.st.Set(w[i].s, w[i].t);
		for (int k = 0; k < 4; k++) {
			v.color[k] = ColorByte(decalMaterial->decal.start[k] * fade);
		}
		// Kept so that AddDecalDrawSurf can recolour the vertex later without the fade planes.
		link->vertDepthFade[first + i] = fade;
	}
	for (int i = 2; i < numPoints; i++) {
		// Fits convex windings only. Five points from vertex 10 give 10 11 12, 10 12 13 and 10 13
		// 14.
		const glIndex_t fan[3] = {first, first + i - 1, first + i};
		for (int j = 0; j < 3; j++) {
			link->indexes[ltri.numIndexes] = fan[j];
			link->indexStartTime[ltri.numIndexes] = startTime;
			ltri.numIndexes++;
		}
	}
	ltri.numVerts = first + numPoints;
}

// ------------------------------------------------------------ fading and drawing

kaRenderModelDecal *kaRenderModelDecal::RemoveFadedDecals(kaRenderModelDecal *chain, int time) {
	// Pointing at the pointer to the current link lets the first link be unhooked like any other;
	// the caller must store the returned chain, which may be null.
	kaRenderModelDecal **link = &chain;
	while (*link) {
		kaRenderModelDecal *decal = *link;
		bool keep = decal->material != nullptr;
		if (keep) {
			const decalInfo_t &timing = decal->material->decal;
			// With stay 1000 and fade 500 at time 5000 the limit is 3500: a triangle started at
			// 3500 goes, one started at 3501 stays.
			keep = KeepUnfaded(decal, time - (timing.stayTime + timing.fadeTime));
		}
		if (keep) {
			link = &decal->next;
			continue;
		}
		*link = decal->next;
		Free(decal);
	}
	return chain;
}

void kaRenderModelDecal::AddDecalDrawSurf(viewEntity_s *space) {
	if (!tri.numIndexes || !material) {
		return;
	}
	const decalInfo_t &timing = material->decal;
	const int time = tr.currentView->renderView.time;
	for (int i = 0; i < tri.numIndexes; i += 3) {
		const int delta = time - indexStartTime[i];
		// Triangles still in their stay time keep the colours AddWinding gave them. Past this test
		// the fade time is above zero, so the division below is sound: with stay 1000 and fade
		// 500, a delta of 1250 gives 0.5.
		if (delta > timing.stayTime + timing.fadeTime || delta <= timing.stayTime) {
			continue;
		}
		const float f = float(delta - timing.stayTime) / float(timing.fadeTime);
		for (int j = 0; j < 3; j++) {
			const int v = indexes[i + j];
			for (int k = 0; k < 4; k++) {
				const float colour = timing.start[k] + (timing.end[k] - timing.start[k]) * f;
				// A winding's vertexes are its own and share one start time, so a corner used by
				// several triangles of the fan gets the same colour each time.
				verts[v].color[k] = ColorByte(colour * vertDepthFade[v]);
			}
		}
	}

	// The frame's copy takes the indexes too: the link may be freed before
	// the frame is drawn (its decals removed, or faded in a later view).
	srfTriangles_s *newTri = static_cast<srfTriangles_s *>(R_FrameAlloc(sizeof(srfTriangles_s)));
	*newTri = tri;
	// The copied struct would otherwise still point at the link's vertexes; the frame draws from
	// the vertex cache copy instead. If that cannot be allocated, the decal is left out of this
	// view.
	newTri->verts = nullptr;
	newTri->indexes = static_cast<glIndex_t *>(R_FrameAlloc(tri.numIndexes * int(sizeof(glIndex_t))));
	memcpy(newTri->indexes, indexes, size_t(tri.numIndexes) * sizeof(glIndex_t));
	newTri->ambientCache = vertexCache.AllocFrameTemp(verts, tri.numVerts * int(sizeof(kaDrawVert)));
	if (!newTri->ambientCache) {
		return;
	}
	R_AddDrawSurf(newTri, space, &space->entityDef->parms, material, space->scissorRect, -1.0f);
}
