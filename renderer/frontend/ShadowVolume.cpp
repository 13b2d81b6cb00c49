// Stencil shadow volumes clipped to the light: the light's shadow frustums
// (one per face of a point light's box that the light shines on, or the
// volume of a projected light), and the volume of one surface built frustum
// by frustum: the casting triangles clipped to the frustum as front caps,
// their projections onto the frustum's far plane as rear caps, and a quad
// from every silhouette edge (and every edge the clipping made on a plane
// that needs closing) out to the far plane. The dynamic forms extruded to
// infinity are in TurboShadow.cpp; R_CreateShadowVolume picks among them.
#include "renderer/frontend/ShadowVolume.h"

#include <cstring>

#include "kalib/math/Simd.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/Interaction.h"
#include "renderer/frontend/LightDerive.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/TriSurfScratch.h"
#include "renderer/frontend/ViewRender.h"

const kaVec3 *r_shadowGenOriginOverride = nullptr;

// ------------------------------------------------------------ shadow frustums

// Corners of each face of the light box (c0 to c3, bit 0, 1, 2 of a corner
// number selecting +x, +y, +z), and for each of a face's edges the corner
// across it on the neighbouring face.
static const int faceCorners[6][4] = {
	{7, 5, 1, 3}, {4, 6, 2, 0}, {6, 7, 3, 2}, {5, 4, 0, 1}, {6, 4, 5, 7}, {3, 1, 0, 2},
};
static const int faceEdgeNeighbours[6][4] = {
	{4, 4, 2, 2}, {7, 7, 1, 1}, {5, 5, 0, 0}, {6, 6, 3, 3}, {0, 0, 3, 3}, {5, 5, 6, 6},
};

// The plane through p with the normal a x b, normalised with axial normals made exact.
static kaPlane PlaneThrough(const kaVec3 &a, const kaVec3 &b, const kaVec3 &p) {
	kaPlane plane;
	plane.SetNormal(a.Cross(b));
	plane.Normalize(true);
	plane.FitThroughPoint(p);
	return plane;
}

static void R_MakePointLightShadowFrustums(kaRenderLightLocal *light) {
	const renderLight_s &parms = light->parms;
	const kaVec3 &center = parms.lightCenter;
	const kaVec3 &radius = parms.lightRadius;
	// A parallel light's centre is a direction: its source lies far outside
	// the box, and the frustums must be held to the box as for any source
	// outside it, or the volumes stay open where no face of the box faces it.
	const bool centerOutside = parms.parallel || kaMath::Fabs(center.x) > radius.x ||
		kaMath::Fabs(center.y) > radius.y || kaMath::Fabs(center.z) > radius.z;

	kaVec3 corners[8];
	for (int i = 0; i < 8; i++) {
		corners[i] = parms.origin + (i & 1 ? radius.x : -radius.x) * parms.axis[0] +
			(i & 2 ? radius.y : -radius.y) * parms.axis[1] + (i & 4 ? radius.z : -radius.z) * parms.axis[2];
	}
	const kaVec3 &lightOrigin = light->globalLightOrigin;
	for (int face = 0; face < 6; face++) {
		const int *c = faceCorners[face];
		const kaPlane facePlane = PlaneThrough(corners[c[0]] - corners[c[1]], corners[c[2]] - corners[c[1]],
			corners[c[1]]);
		if (facePlane.Distance(lightOrigin) < 0.0f) {
			continue;
		}
		shadowFrustum_t &frustum = light->shadowFrustums[light->numShadowFrustums++];
		frustum.numPlanes = 6;
		frustum.planes[4] = facePlane;
		frustum.planes[5] = facePlane;
		frustum.makeClippedPlanes = centerOutside;
		for (int j = 0; j < 4; j++) {
			const kaVec3 &from = corners[c[j]];
			const kaVec3 &to = corners[c[(j + 1) & 3]];
			frustum.planes[j] = PlaneThrough(to - from, lightOrigin - from, from);
			if (!centerOutside) {
				continue;
			}
			// a light beyond the neighbouring face is held to the box by that face
			const kaPlane side = PlaneThrough(to - from, corners[faceEdgeNeighbours[face][j]] - from, from);
			if (side.Distance(lightOrigin) < 0.0f) {
				frustum.planes[j] = side;
			}
		}
	}
}

void R_MakeShadowFrustums(kaRenderLightLocal *light) {
	light->numShadowFrustums = 0;
	if (light->parms.pointLight) {
		R_MakePointLightShadowFrustums(light);
		return;
	}
	shadowFrustum_t &frustum = light->shadowFrustums[light->numShadowFrustums++];
	frustum.numPlanes = 6;
	for (int i = 0; i < 6; i++) {
		frustum.planes[i] = -light->frustum[i];
	}
	frustum.makeClippedPlanes = true;
}

void R_LightProjectionMatrix(const kaVec3 &origin, const kaPlane &plane, kaVec4 mat[4]) {
	const kaVec3 &n = plane.Normal();
	const float d = plane.d;
	const float lv = n * origin + d;
	mat[0].Set(lv - origin.x * n.x, -origin.x * n.y, -origin.x * n.z, -origin.x * d);
	mat[1].Set(-origin.y * n.x, lv - origin.y * n.y, -origin.y * n.z, -origin.y * d);
	mat[2].Set(-origin.z * n.x, -origin.z * n.y, lv - origin.z * n.z, -origin.z * d);
	mat[3].Set(-n.x, -n.y, -n.z, lv - d);
}

// ------------------------------------------------------------ the build's scratch

// How far inside or outside a plane a point must lie to count as such.
static const float SHADOW_CLIP_EPSILON = 0.1f;
static const int MAX_CLIP_SIL_EDGES = 2048;
// Points a triangle may grow to while it is clipped by the six planes.
static const int MAX_CLIPPED_POINTS = 20;
// Cull bits of a vertex inside or on every plane.
static const int ALL_PLANES = 63;

struct indexRef_t {
	int frontCapStart;
	int rearCapStart;
	int silStart;
	int silEnd;
};

// One build at a time: the work areas every volume is assembled in.
static shadowCache_s shadowVerts[MAX_SHADOW_VERTS];
static int numShadowVerts;
static glIndex_t shadowIndexes[MAX_SHADOW_INDEXES];
static int numShadowIndexes;
static indexRef_t indexRef[6];
static int indexFrustumNumber;
static int clipSilEdges[MAX_CLIP_SIL_EDGES][2];
static int numClipSilEdges;
static bool overflowed;
static bool callOptimizer;
// The caller's per-triangle facing bytes and the per-call arrays on its stack.
static const unsigned char *globalFacing;
static unsigned char *faceCastsShadow;
static int *remap;
// Per vertex: bit k set when it lies outside or on plane k, and when it lies inside or on it.
static unsigned char *pointCullOut;
static unsigned char *pointCullIn;
static float *pointDistances;

// ------------------------------------------------------------ one frustum's part

// Sets both cull bytes of every vertex against the six planes; the bounds
// settle a plane for every vertex at once where they lie well inside it.
static void R_CalcPointCull(const srfTriangles_s *tri, const kaPlane planes[6]) {
	const int n = tri->numVerts;
	SIMDProcessor->Memset(remap, -1, n * int(sizeof(remap[0])));
	SIMDProcessor->Memset(pointCullOut, 0, n);
	int frontBits = 0;
	for (int k = 0; k < 6; k++) {
		if (tri->bounds.PlaneDistance(planes[k]) >= SHADOW_CLIP_EPSILON) {
			frontBits |= 1 << k;
		}
	}
	SIMDProcessor->Memset(pointCullIn, frontBits, n);
	if (frontBits == ALL_PLANES) {
		return;
	}
	for (int k = 0; k < 6; k++) {
		if (frontBits & (1 << k)) {
			continue;
		}
		SIMDProcessor->Dot(pointDistances, planes[k], tri->verts, n);
		SIMDProcessor->CmpLT(pointCullOut, byte(k), pointDistances, SHADOW_CLIP_EPSILON, n);
		SIMDProcessor->CmpGT(pointCullIn, byte(k), pointDistances, -SHADOW_CLIP_EPSILON, n);
	}
}

struct clipPoint_t {
	kaVec3 xyz;
	bool edgeOnPlane;  // the edge to the next point lies on a clipping plane
};

// Clips the polygon by the planes in bits, keeping the front sides; returns
// the points left (0 when it vanished).
static int R_ClipPolygonToPlanes(clipPoint_t points[2][MAX_CLIPPED_POINTS], int numPoints, int &cur, int bits,
	const kaPlane planes[6]) {
	for (int k = 0; k < 6 && numPoints; k++) {
		if (!(bits & (1 << k))) {
			continue;
		}
		float dists[MAX_CLIPPED_POINTS];
		int sides[MAX_CLIPPED_POINTS];
		bool front = false, back = false;
		for (int i = 0; i < numPoints; i++) {
			dists[i] = planes[k].Distance(points[cur][i].xyz);
			sides[i] = dists[i] > SHADOW_CLIP_EPSILON ? SIDE_FRONT : (dists[i] < -SHADOW_CLIP_EPSILON ? SIDE_BACK
																										: SIDE_ON);
			front |= sides[i] == SIDE_FRONT;
			back |= sides[i] == SIDE_BACK;
		}
		if (!front) {
			return 0;
		}
		if (!back) {
			continue;
		}
		const clipPoint_t *in = points[cur];
		clipPoint_t *out = points[cur ^ 1];
		int numOut = 0;
		for (int i = 0; i < numPoints && numOut + 2 <= MAX_CLIPPED_POINTS; i++) {
			const int next = i + 1 == numPoints ? 0 : i + 1;
			const clipPoint_t &p = in[i];
			if (sides[i] != SIDE_BACK) {
				out[numOut] = p;
				if (sides[i] == SIDE_ON && sides[next] == SIDE_BACK) {
					out[numOut].edgeOnPlane = true;
				}
				numOut++;
			}
			const bool crosses = (sides[i] == SIDE_FRONT && sides[next] == SIDE_BACK) ||
				(sides[i] == SIDE_BACK && sides[next] == SIDE_FRONT);
			if (crosses) {
				const float f = dists[i] / (dists[i] - dists[next]);
				out[numOut].xyz = p.xyz + (in[next].xyz - p.xyz) * f;
				out[numOut].edgeOnPlane = sides[i] == SIDE_FRONT ? true : p.edgeOnPlane;
				numOut++;
			}
		}
		numPoints = numOut;
		cur ^= 1;
	}
	return numPoints;
}

// A new vertex pair at p; the caller has checked the room.
static int R_AddShadowVertPair(const kaVec3 &p) {
	const int at = numShadowVerts;
	shadowVerts[at].xyz.Set(p.x, p.y, p.z, 1.0f);
	numShadowVerts += 2;
	return at;
}

static void R_AddShadowTriangle(int a, int b, int c) {
	shadowIndexes[numShadowIndexes++] = a;
	shadowIndexes[numShadowIndexes++] = b;
	shadowIndexes[numShadowIndexes++] = c;
}

// The front cap of a triangle partly outside the frustum: its clipped part
// as a fan, and the edges the clipping made as clip silhouette edges.
static void R_AddClippedFrontCap(const kaVec3 &a, const kaVec3 &b, const kaVec3 &c, int clipBits,
	const kaPlane planes[6], int triNum) {
	clipPoint_t points[2][MAX_CLIPPED_POINTS];
	points[0][0] = {a, false};
	points[0][1] = {b, false};
	points[0][2] = {c, false};
	int cur = 0;
	const int n = R_ClipPolygonToPlanes(points, 3, cur, clipBits, planes);
	if (n < 3) {
		return;
	}
	if (numShadowVerts + 2 * n > MAX_SHADOW_VERTS || numShadowIndexes + 3 * (n - 2) > MAX_SHADOW_INDEXES) {
		overflowed = true;
		return;
	}
	const int base = numShadowVerts;
	for (int i = 0; i < n; i++) {
		R_AddShadowVertPair(points[cur][i].xyz);
	}
	for (int i = 2; i < n; i++) {
		R_AddShadowTriangle(base + 2 * i, base + 2 * i - 2, base);
	}
	for (int i = 0; i < n; i++) {
		if (points[cur][i].edgeOnPlane && numClipSilEdges < MAX_CLIP_SIL_EDGES) {
			clipSilEdges[numClipSilEdges][0] = base + 2 * i;
			clipSilEdges[numClipSilEdges][1] = base + 2 * (i + 1 == n ? 0 : i + 1);
			numClipSilEdges++;
		}
	}
	faceCastsShadow[triNum] = 1;
}

// The front caps of the casting triangles inside the frustum; false on overflow.
static bool R_AddFrontCaps(const srfTriangles_s *tri, const kaPlane planes[6]) {
	const glIndex_t *sil = tri->silIndexes ? tri->silIndexes : tri->indexes;
	for (int i = 0, t = 0; i + 2 < tri->numIndexes; i += 3, t++) {
		faceCastsShadow[t] = 0;
		if (globalFacing[t] & 1) {
			continue;
		}
		const int v[3] = {sil[i], sil[i + 1], sil[i + 2]};
		if (pointCullOut[v[0]] & pointCullOut[v[1]] & pointCullOut[v[2]]) {
			continue;
		}
		if (numShadowVerts > MAX_SHADOW_VERTS - 6) {
			return false;
		}
		bool allInside = true;
		for (int j = 0; j < 3; j++) {
			if (pointCullIn[v[j]] != ALL_PLANES) {
				allInside = false;
			} else if (remap[v[j]] == -1) {
				remap[v[j]] = R_AddShadowVertPair(tri->verts[v[j]].xyz);
			}
		}
		if (allInside) {
			if (numShadowIndexes > MAX_SHADOW_INDEXES - 3) {
				return false;
			}
			if (remap[v[0]] < 0 || remap[v[1]] < 0 || remap[v[2]] < 0) {
				common->Error("R_CreateShadowVolumeInFrustum: bad remap[]");
			}
			R_AddShadowTriangle(remap[v[2]], remap[v[1]], remap[v[0]]);
			faceCastsShadow[t] = 1;
			continue;
		}
		const int clipBits = ~(pointCullIn[v[0]] & pointCullIn[v[1]] & pointCullIn[v[2]]) & ALL_PLANES;
		R_AddClippedFrontCap(tri->verts[v[0]].xyz, tri->verts[v[1]].xyz, tri->verts[v[2]].xyz, clipBits, planes, t);
		if (overflowed) {
			return false;
		}
	}
	return true;
}

// The hash that picks a quad's diagonal from its two near points, so that
// quads built on the same two points split alike.
static float DiagonalHash(const kaVec4 &p) {
	return p.x + 127.0f * p.y + 1023.0f * p.z;
}

// The quad from the edge a-b out to the far points a+1, b+1, wound for an
// edge whose first triangle casts (or reversed for the second).
static void R_AddShadowQuad(int a, int b, bool firstCasts) {
	if (DiagonalHash(shadowVerts[a].xyz) < DiagonalHash(shadowVerts[b].xyz)) {
		if (firstCasts) {
			R_AddShadowTriangle(a, b, a + 1);
			R_AddShadowTriangle(b, b + 1, a + 1);
		} else {
			R_AddShadowTriangle(a, a + 1, b);
			R_AddShadowTriangle(b, a + 1, b + 1);
		}
	} else if (firstCasts) {
		R_AddShadowTriangle(a, b, b + 1);
		R_AddShadowTriangle(a, b + 1, a + 1);
	} else {
		R_AddShadowTriangle(a, b + 1, b);
		R_AddShadowTriangle(a, a + 1, b + 1);
	}
}

// The segment between two new vertex pairs clipped by the six planes; false
// when nothing of it is inside.
static bool R_ClipSilEdge(kaVec4 &p1, kaVec4 &p2, const kaPlane planes[6]) {
	for (int k = 0; k < 6; k++) {
		const float d1 = planes[k].Distance(p1.ToVec3());
		const float d2 = planes[k].Distance(p2.ToVec3());
		if ((d1 <= -SHADOW_CLIP_EPSILON && d2 < SHADOW_CLIP_EPSILON) ||
			(d2 <= -SHADOW_CLIP_EPSILON && d1 < SHADOW_CLIP_EPSILON)) {
			return false;
		}
		if (d1 <= -SHADOW_CLIP_EPSILON || d2 <= -SHADOW_CLIP_EPSILON) {
			const kaVec3 cut = p1.ToVec3() + (p2.ToVec3() - p1.ToVec3()) * (d1 / (d1 - d2));
			(d1 < 0.0f ? p1 : p2).ToVec3() = cut;
		}
	}
	return true;
}

// Side quads of the surface's silhouette edges inside the frustum; false on overflow.
static bool R_AddSilEdges(const srfTriangles_s *tri, const kaPlane planes[6]) {
	const int numTris = tri->numIndexes / 3;
	for (int i = 0; i < tri->numSilEdges; i++) {
		const silEdge_t &edge = tri->silEdges[i];
		if (edge.plane1 < 0 || edge.plane1 > numTris || edge.plane2 < 0 || edge.plane2 > numTris) {
			common->Error("Bad sil planes");
		}
		const bool firstCasts = faceCastsShadow[edge.plane1] != 0;
		if (firstCasts == (faceCastsShadow[edge.plane2] != 0)) {
			continue;
		}
		const int v1 = edge.vert1, v2 = edge.vert2;
		// some plane has neither end inside or on it
		if (~(pointCullIn[v1] | pointCullIn[v2]) & ALL_PLANES) {
			continue;
		}
		int a, b;
		if (pointCullIn[v1] == ALL_PLANES && pointCullIn[v2] == ALL_PLANES) {
			a = remap[v1];
			b = remap[v2];
			if (a < 0 || b < 0) {
				common->Error("R_AddSilEdges: bad remap[]");
			}
		} else {
			if (numShadowVerts + 4 > MAX_SHADOW_VERTS) {
				return false;
			}
			a = R_AddShadowVertPair(tri->verts[v1].xyz);
			b = R_AddShadowVertPair(tri->verts[v2].xyz);
			if (!R_ClipSilEdge(shadowVerts[a].xyz, shadowVerts[b].xyz, planes)) {
				numShadowVerts -= 4;
				continue;
			}
		}
		if (numShadowIndexes + 6 > MAX_SHADOW_INDEXES) {
			return false;
		}
		R_AddShadowQuad(a, b, firstCasts);
	}
	return true;
}

// Every pair this frustum added: the near entry stays, the far one is the
// near point projected from the light onto the far plane.
static void R_ProjectFarPoints(int firstVert, const kaVec3 &lightOrigin, const kaPlane &farPlane) {
	kaVec4 mat[4];
	R_LightProjectionMatrix(lightOrigin, farPlane, mat);
	for (int i = firstVert; i < numShadowVerts; i += 2) {
		kaVec4 &nearPoint = shadowVerts[i].xyz;
		nearPoint.w = 1.0f;
		const kaVec4 p(nearPoint.x, nearPoint.y, nearPoint.z, 1.0f);
		const float w = p * mat[3];
		if (w == 0.0f) {
			shadowVerts[i + 1].xyz = nearPoint;
			continue;
		}
		const float scale = 1.0f / w;
		shadowVerts[i + 1].xyz.Set((p * mat[0]) * scale, (p * mat[1]) * scale, (p * mat[2]) * scale, 1.0f);
	}
}

// Adds the frustum's caps and side quads to the scratch and its index-range
// record; sets overflowed when the scratch cannot hold them.
static void R_CreateShadowVolumeInFrustum(const srfTriangles_s *tri, const kaVec3 &lightOrigin,
	const kaPlane planes[6], bool makeClippedPlanes) {
	R_CalcPointCull(tri, planes);
	const int firstVert = numShadowVerts;
	const int firstIndex = numShadowIndexes;
	numClipSilEdges = 0;
	if (tri->numIndexes < 3) {
		return;
	}
	if (!R_AddFrontCaps(tri, planes)) {
		overflowed = true;
		return;
	}
	const int rearCapStart = numShadowIndexes;
	const int numFrontCapIndexes = rearCapStart - firstIndex;
	// nothing casts here, or the offline optimiser's frustum that nothing builds
	if (numFrontCapIndexes == 0 || callOptimizer) {
		numShadowVerts = firstVert;
		numShadowIndexes = firstIndex;
		return;
	}
	faceCastsShadow[tri->numIndexes / 3] = 0;
	if (numShadowIndexes + numFrontCapIndexes > MAX_SHADOW_INDEXES) {
		overflowed = true;
		return;
	}
	for (int i = firstIndex; i < rearCapStart; i += 3) {
		R_AddShadowTriangle(shadowIndexes[i + 2] + 1, shadowIndexes[i + 1] + 1, shadowIndexes[i] + 1);
	}
	const int silStart = numShadowIndexes;
	if (makeClippedPlanes) {
		if (numClipSilEdges * 6 > MAX_SHADOW_INDEXES - numShadowIndexes) {
			overflowed = true;
			return;
		}
		for (int i = 0; i < numClipSilEdges; i++) {
			R_AddShadowQuad(clipSilEdges[i][0], clipSilEdges[i][1], true);
		}
	}
	if (!R_AddSilEdges(tri, planes)) {
		overflowed = true;
		return;
	}
	R_ProjectFarPoints(firstVert, lightOrigin, planes[5]);
	indexRef[indexFrustumNumber++] = {firstIndex, rearCapStart, silStart, numShadowIndexes};
}

// ------------------------------------------------------------ the volume

// The scratch's ranges as one surface: every frustum's side quads, then its
// rear caps, then its front caps; null when the pools cannot hold it.
static srfTriangles_s *R_ShadowVolumeFromScratch(int capPlaneBits) {
	srfTriangles_s *newTri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfShadowVerts(newTri, numShadowVerts);
	R_AllocStaticTriSurfIndexes(newTri, numShadowIndexes);
	if (!newTri->shadowVertexes || !newTri->indexes) {
		R_ReallyFreeStaticTriSurf(newTri);
		return nullptr;
	}
	newTri->numVerts = numShadowVerts;
	memcpy(newTri->shadowVertexes, shadowVerts, size_t(numShadowVerts) * sizeof(shadowVerts[0]));
	newTri->bounds.Clear();
	newTri->shadowCapPlaneBits = capPlaneBits;
	int n = 0;
	const auto copyRange = [&](int start, int end) {
		memcpy(newTri->indexes + n, shadowIndexes + start, size_t(end - start) * sizeof(shadowIndexes[0]));
		n += end - start;
	};
	for (int i = 0; i < indexFrustumNumber; i++) {
		copyRange(indexRef[i].silStart, indexRef[i].silEnd);
	}
	newTri->numShadowIndexesNoCaps = n;
	for (int i = 0; i < indexFrustumNumber; i++) {
		copyRange(indexRef[i].rearCapStart, indexRef[i].silStart);
	}
	newTri->numShadowIndexesNoFrontCaps = n;
	for (int i = 0; i < indexFrustumNumber; i++) {
		copyRange(indexRef[i].frontCapStart, indexRef[i].rearCapStart);
	}
	newTri->numIndexes = n;
	return newTri;
}

// Whether bit 0 of every facing byte is set.
static bool R_EveryTriangleFacesTheLight(const unsigned char *facing, int numTris) {
	for (int i = 0; i < numTris; i++) {
		if (!(facing[i] & 1)) {
			return false;
		}
	}
	return true;
}

// The volume clipped to each of the light's shadow frustums.
static srfTriangles_s *R_CreateClippedShadowVolume(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, shadowGen_t optimize, srfCullInfo_t &cullInfo) {
	R_CalcInteractionFacing(ent, tri, light, cullInfo);
	const int numTris = tri->numIndexes / 3;
	if (!cullInfo.facing || tri->numIndexes < 3 || R_EveryTriangleFacesTheLight(cullInfo.facing, numTris)) {
		return nullptr;
	}
	// the stack scratch below is sized for sources under these
	if (tri->numVerts >= MAX_SHADOW_SOURCE_VERTS || numTris >= MAX_SHADOW_SOURCE_TRIS) {
		return nullptr;
	}
	TRI_SCRATCH(unsigned char, castsScratch, numTris + 1);
	TRI_SCRATCH(int, remapScratch, tri->numVerts);
	TRI_SCRATCH(unsigned char, cullOutScratch, tri->numVerts);
	TRI_SCRATCH(unsigned char, cullInScratch, tri->numVerts);
	TRI_SCRATCH(float, distanceScratch, tri->numVerts);
	numShadowVerts = 0;
	numShadowIndexes = 0;
	indexFrustumNumber = 0;
	overflowed = false;
	callOptimizer = optimize == SG_OFFLINE;
	globalFacing = cullInfo.facing;
	faceCastsShadow = castsScratch.Ptr();
	remap = remapScratch.Ptr();
	pointCullOut = cullOutScratch.Ptr();
	pointCullIn = cullInScratch.Ptr();
	pointDistances = distanceScratch.Ptr();

	kaVec3 lightOrigin;
	R_GlobalPointToLocal(ent->modelMatrix, r_shadowGenOriginOverride ? *r_shadowGenOriginOverride
																	 : light->globalLightOrigin, lightOrigin);
	int capPlaneBits = 0;
	for (int j = 0; j < light->numShadowFrustums; j++) {
		const shadowFrustum_t &frustum = light->shadowFrustums[j];
		kaPlane planes[6];
		bool outside = false;
		for (int k = 0; k < 6; k++) {
			R_GlobalPlaneToLocal(ent->modelMatrix, frustum.planes[k], planes[k]);
			outside |= tri->bounds.PlaneDistance(planes[k]) < -SHADOW_CLIP_EPSILON;
		}
		if (outside) {
			continue;
		}
		const int records = indexFrustumNumber;
		R_CreateShadowVolumeInFrustum(tri, lightOrigin, planes, frustum.makeClippedPlanes);
		if (overflowed) {
			return nullptr;
		}
		if (indexFrustumNumber != records) {
			capPlaneBits |= 1 << j;
		}
	}
	if (numShadowIndexes == 0) {
		return nullptr;
	}
	if (numShadowIndexes > MAX_SHADOW_INDEXES || numShadowVerts > MAX_SHADOW_VERTS) {
		common->FatalError("Shadow volume exceeded allocation");
	}
	return R_ShadowVolumeFromScratch(capPlaneBits);
}

srfTriangles_s *R_CreateShadowVolume(const kaRenderEntityLocal *ent, const srfTriangles_s *tri,
	const kaRenderLightLocal *light, shadowGen_t optimize, srfCullInfo_t &cullInfo) {
	if (!r_shadows.GetBool()) {
		return nullptr;
	}
	if (tri->numIndexes < 0) {
		common->Error("R_CreateShadowVolume: tri->numIndexes = %i", tri->numIndexes);
	}
	if (tri->numVerts < 0) {
		common->Error("R_CreateShadowVolume: tri->numVerts = %i", tri->numVerts);
	}
	if (tri->numSilEdges <= 0 || !tri->silEdges || tri->numIndexes == 0 || tri->numVerts == 0 || !tri->verts) {
		return nullptr;
	}
	tr.pc.c_createShadowVolumes++;
	if (optimize == SG_DYNAMIC && r_useTurboShadow.GetBool()) {
		if (tr.vertexProgramsReady && r_useShadowVertexProgram.GetBool()) {
			if (r_gpuShadowVolumes) {
				return R_CreateGpuShadowVolume(ent, tri, light);
			}
			return R_CreateVertexProgramTurboShadowVolume(ent, tri, light, cullInfo);
		}
		return R_CreateTurboShadowVolume(ent, tri, light, cullInfo);
	}
	return R_CreateClippedShadowVolume(ent, tri, light, optimize, cullInfo);
}
