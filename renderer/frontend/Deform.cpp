// Material deforms: the geometry a deforming material draws in one view. The
// deforms that reshape a surface (sprite, tube, flare, expand, move, turbulent,
// eyeball) build its vertexes in one scratch array and copy them once into
// frame-temporary vertex memory; the new triangle record and any new index
// array live in frame memory. The particle deforms leave the surface as it is
// and add draw surfaces of particles spawned over it. The source geometry is
// never changed, and nothing made here outlives the frame.
#include <cstring>

#include "framework/decl/DeclParticle.h"
#include "framework/decl/DeclTable.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/TriSurfScratch.h"
#include "renderer/frontend/ViewSurfaces.h"
#include "renderer/material/Material.h"

int R_WindingFromTriangles(const srfTriangles_s *tri, glIndex_t indexes[]);

namespace {

// The vertex scratch stays below 1 MiB: a surface with more vertexes is drawn
// undeformed, and a particle surface with more triangles spawns no particles.
const int MAX_DEFORM_VERTS = int((TRI_SCRATCH_STACK_LIMIT - 1) / sizeof(kaDrawVert));
const int MAX_AREA_TRIS = int((TRI_SCRATCH_STACK_LIMIT - 1) / sizeof(float));
// A particle surface's vertexes are one frame-memory request, which may not
// pass a frame block.
const int MAX_PARTICLE_QUADS = (MEMORY_BLOCK_SIZE - 16) / int(4 * sizeof(kaDrawVert));

const int MAX_EYEBALL_TRIS = 20;
const int MAX_EYEBALL_ISLANDS = 6;

// The entity parameters the particle deforms read.
const int PARM_TIME_OFFSET = 4;   // seconds added to the view's time
const int PARM_DIVERSITY = 5;     // 0 to 1: picks the random streams
const int PARM_STOP_TIME = 8;     // seconds; 0 = never stops

// The six edges of a quad's two triangles, as places in its six indexes.
const int edgeVerts[6][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}};

// The flare's 18 triangles over its four corners and twelve fringe vertexes.
const glIndex_t triIndexes[18 * 3] = {
	0, 4, 5, 0, 5, 6, 0, 6, 7, 0, 7, 1, 1, 7, 8, 1, 8, 9,
	15, 4, 0, 15, 0, 3, 3, 0, 1, 3, 1, 2, 2, 1, 9, 2, 9, 10,
	14, 15, 3, 14, 3, 13, 13, 3, 2, 13, 2, 12, 12, 2, 11, 11, 2, 10,
};

struct eyeIsland_t {
	int tris[MAX_EYEBALL_TRIS];
	int numTris;
	kaBounds bounds;
	kaVec3 mid;
};

// A cleared triangle record in frame memory.
srfTriangles_s *R_NewFrameTri() {
	return static_cast<srfTriangles_s *>(R_ClearedFrameAlloc(sizeof(srfTriangles_s)));
}

glIndex_t *R_FrameIndexes(int numIndexes) {
	return static_cast<glIndex_t *>(R_FrameAlloc(numIndexes * int(sizeof(glIndex_t))));
}

// A frame record of the source's counts with an index array of its own.
srfTriangles_s *R_NewQuadsTri(const srfTriangles_s *tri) {
	srfTriangles_s *newTri = R_NewFrameTri();
	newTri->numVerts = tri->numVerts;
	newTri->numIndexes = tri->numIndexes;
	newTri->indexes = R_FrameIndexes(tri->numIndexes);
	return newTri;
}

const kaMaterial *Material(const drawSurf_t *surf) {
	return surf->material;
}

float DeformRegister(const drawSurf_t *surf, int n) {
	return surf->shaderRegisters[surf->material->deformRegisters[n]];
}

// The deformed vertexes go to frame-temporary vertex memory, with tangents
// when the material is lit; only then does the draw surface take the new
// geometry, which keeps no vertexes of its own.
void R_FinishDeform(drawSurf_t *surf, srfTriangles_s *newTri, kaDrawVert *verts) {
	if (newTri->numVerts < 1) {
		return;
	}
	const kaMaterial *shader = Material(surf);
	if (shader->stageCount != shader->ambientStageCount) {
		newTri->verts = verts;
		R_DeriveTangents(newTri, false);
		newTri->verts = nullptr;
	}
	newTri->ambientCache = vertexCache.AllocFrameTemp(verts, newTri->numVerts * int(sizeof(kaDrawVert)));
	if (newTri->ambientCache) {
		surf->geo = newTri;
	}
}

// ------------------------------------------------------------ sprites and tubes

void R_AutospriteDeform(drawSurf_t *surf) {
	const srfTriangles_s *tri = surf->geo;
	if (tri->numVerts & 3) {
		common->Warning("R_AutospriteDeform: shader had odd vertex count");
		return;
	}
	if (tri->numIndexes != (tri->numVerts >> 2) * 6) {
		common->Warning("R_AutospriteDeform: autosprite had odd index count");
		return;
	}
	const viewDef_s *view = tr.currentView;
	kaVec3 leftDir, upDir;
	R_GlobalVectorToLocal(surf->space->modelMatrix, view->renderView.viewAxis[1], leftDir);
	R_GlobalVectorToLocal(surf->space->modelMatrix, view->renderView.viewAxis[2], upDir);
	if (view->isMirror) {
		leftDir = vec3_origin - leftDir;
	}

	TRI_SCRATCH(kaDrawVert, verts, tri->numVerts);
	memset(static_cast<void *>(verts.Ptr()), 0, size_t(tri->numVerts) * sizeof(kaDrawVert));
	srfTriangles_s *newTri = R_NewQuadsTri(tri);
	glIndex_t *indexes = newTri->indexes;
	for (int i = 0, n = 0; i < tri->numVerts; i += 4, n += 6) {
		const kaDrawVert *v = tri->verts + i;
		const kaVec3 mid = (v[0].xyz + v[1].xyz + v[2].xyz + v[3].xyz) * 0.25f;
		const float radius = (v[0].xyz - mid).Length() * 0.707f;
		const kaVec3 left = leftDir * radius, up = upDir * radius;
		kaDrawVert *out = &verts[i];
		out[0].xyz = mid + left + up;
		out[0].st.Set(0.0f, 0.0f);
		out[1].xyz = mid - left + up;
		out[1].st.Set(1.0f, 0.0f);
		out[2].xyz = mid - left - up;
		out[2].st.Set(1.0f, 1.0f);
		out[3].xyz = mid + left - up;
		out[3].st.Set(0.0f, 1.0f);
		const glIndex_t quad[6] = {i, i + 1, i + 2, i, i + 2, i + 3};
		memcpy(indexes + n, quad, sizeof(quad));
	}
	R_FinishDeform(surf, newTri, verts.Ptr());
}

// The two shortest of a quad's six edges, the first of equal ones first.
void ShortestEdges(const srfTriangles_s *tri, const glIndex_t *quad, int nums[2], float lengths[2]) {
	nums[0] = nums[1] = 0;
	lengths[0] = lengths[1] = 999999.0f;
	for (int e = 0; e < 6; e++) {
		const kaVec3 &a = tri->verts[quad[edgeVerts[e][0]]].xyz;
		const kaVec3 &b = tri->verts[quad[edgeVerts[e][1]]].xyz;
		const float l = (b - a).Length();
		if (l < lengths[0]) {
			nums[1] = nums[0];
			lengths[1] = lengths[0];
			nums[0] = e;
			lengths[0] = l;
		} else if (l < lengths[1]) {
			nums[1] = e;
			lengths[1] = l;
		}
	}
}

// Each quad turned about the line through the middles of its two short edges
// so that it faces the eye. Bad counts draw the surface undeformed with a
// warning: a drop error here would come back in every view and end the run.
void R_TubeDeform(drawSurf_t *surf) {
	const srfTriangles_s *tri = surf->geo;
	if ((tri->numVerts & 3) || tri->numIndexes != (tri->numVerts >> 2) * 6) {
		common->Warning("R_TubeDeform: shader had odd vertex or index count");
		return;
	}
	kaVec3 localView;
	R_GlobalPointToLocal(surf->space->modelMatrix, tr.currentView->renderView.viewOrigin, localView);

	TRI_SCRATCH(kaDrawVert, verts, tri->numVerts);
	memset(static_cast<void *>(verts.Ptr()), 0, size_t(tri->numVerts) * sizeof(kaDrawVert));
	srfTriangles_s *newTri = R_NewQuadsTri(tri);
	memcpy(newTri->indexes, tri->indexes, size_t(tri->numIndexes) * sizeof(glIndex_t));

	for (int k = 0; k < tri->numVerts / 4; k++) {
		const glIndex_t *quad = tri->indexes + k * 6;
		int nums[2];
		float lengths[2];
		ShortestEdges(tri, quad, nums, lengths);
		kaVec3 mid[2];
		for (int j = 0; j < 2; j++) {
			const kaVec3 &a = tri->verts[quad[edgeVerts[nums[j]][0]]].xyz;
			const kaVec3 &b = tri->verts[quad[edgeVerts[nums[j]][1]]].xyz;
			mid[j] = (a + b) * 0.5f;
		}
		const kaVec3 major = mid[1] - mid[0];
		for (int j = 0; j < 2; j++) {
			const int i0 = quad[edgeVerts[nums[j]][0]];
			const int i1 = quad[edgeVerts[nums[j]][1]];
			verts[i0] = tri->verts[i0];
			verts[i1] = tri->verts[i1];
			const float l = 0.5f * lengths[j];
			kaVec3 minor = major.Cross(mid[j] - localView);
			minor.Normalize();
			const float side = j == 0 ? l : -l;
			verts[i0].xyz = mid[j] + minor * side;
			verts[i1].xyz = mid[j] - minor * side;
		}
	}
	R_FinishDeform(surf, newTri, verts.Ptr());
}

// ------------------------------------------------------------ flares

// The fringe vertex seen from the eye, moved onto the quad's plane when the
// plane lies between them.
void PullOntoPlane(kaVec3 &v, const kaVec3 &localViewer, const kaPlane &plane, float distFromPlane) {
	kaVec3 dir = v - localViewer;
	const float len = dir.Normalize();
	const float ang = plane.Normal() * dir;
	if (ang == 0.0f) {
		return;
	}
	const float t = -distFromPlane / ang;
	if (t > 0.0f && t < len) {
		v = localViewer + dir * t;
	}
}

void R_FlareDeform(drawSurf_t *surf) {
	const srfTriangles_s *tri = surf->geo;
	if (tri->numVerts != 4 || tri->numIndexes != 6) {
		common->DPrintf("R_FlareDeform: not a single quad\n");
		return;
	}
	kaPlane plane;
	const glIndex_t *ix = tri->indexes;
	if (!plane.FromPoints(tri->verts[ix[0]].xyz, tri->verts[ix[1]].xyz, tri->verts[ix[2]].xyz, true)) {
		common->Warning("R_FlareDeform: plane.FromPoints failed");
		return;
	}
	kaVec3 localViewer;
	R_GlobalPointToLocal(surf->space->modelMatrix, tr.currentView->renderView.viewOrigin, localViewer);
	const float distFromPlane = plane.Distance(localViewer);
	if (distFromPlane <= 0.0f) {
		// seen from behind or edge-on: nothing is drawn
		surf->geo = R_NewFrameTri();
		return;
	}

	kaVec3 center = vec3_origin;
	for (int i = 0; i < tri->numVerts; i++) {
		center += tri->verts[i].xyz;
	}
	center *= 1.0f / float(tri->numVerts);
	kaVec3 dir = localViewer - center;
	dir.Normalize();
	const float dot = plane.Normal() * dir;
	const float scaled = dot * 8.0f * 256.0f;
	const int brightness = scaled >= 255.0f ? 255 : (scaled > 0.0f ? int(scaled) : 0);

	glIndex_t outline[4];
	if (R_WindingFromTriangles(tri, outline) != 4) {
		return;
	}
	const float spread = DeformRegister(surf, 0) * r_flareSize.GetFloat();

	kaDrawVert verts[16];
	memset(static_cast<void *>(verts), 0, sizeof(verts));
	for (kaDrawVert &v : verts) {
		v.color[0] = v.color[1] = v.color[2] = static_cast<unsigned char>(brightness);
		v.color[3] = 255;
	}
	kaVec3 p[4];
	for (int k = 0; k < 4; k++) {
		p[k] = tri->verts[outline[k]].xyz;
		verts[k].xyz = p[k];
		verts[k].st.Set(0.5f, 0.5f);
	}
	for (int k = 0; k < 4; k++) {
		kaVec3 toEye = p[k] - localViewer;
		toEye.Normalize();
		kaVec3 d1 = p[(k + 1) & 3] - localViewer;
		d1.Normalize();
		kaVec3 d2 = p[(k + 3) & 3] - localViewer;
		d2.Normalize();
		kaVec3 e0 = toEye.Cross(d2);
		e0.Normalize();
		kaVec3 e1 = toEye.Cross(d1);
		e1.Normalize();
		e1 = vec3_origin - e1;
		kaVec3 e2 = e0 + e1;
		e2.Normalize();
		verts[4 + 3 * k].xyz = p[k] + e0 * spread;
		verts[5 + 3 * k].xyz = p[k] + e2 * spread;
		verts[6 + 3 * k].xyz = p[k] + e1 * spread;
	}
	for (int i = 4; i < 16; i++) {
		PullOntoPlane(verts[i].xyz, localViewer, plane, distFromPlane);
		verts[i].st.Set(0.0f, 0.5f);
	}

	srfTriangles_s *newTri = R_NewFrameTri();
	newTri->numVerts = 16;
	newTri->numIndexes = 18 * 3;
	newTri->indexes = R_FrameIndexes(newTri->numIndexes);
	memcpy(newTri->indexes, triIndexes, sizeof(triIndexes));
	R_FinishDeform(surf, newTri, verts);
}

// ------------------------------------------------------------ vertex moves

// Every vertex copied whole and changed by the function; the indexes stay the source's.
template <class change_t>
void R_ChangeEveryVertex(drawSurf_t *surf, change_t change) {
	const srfTriangles_s *tri = surf->geo;
	TRI_SCRATCH(kaDrawVert, verts, tri->numVerts);
	for (int i = 0; i < tri->numVerts; i++) {
		verts[i] = tri->verts[i];
		change(verts[i]);
	}
	srfTriangles_s *newTri = R_NewFrameTri();
	newTri->numVerts = tri->numVerts;
	newTri->numIndexes = tri->numIndexes;
	newTri->indexes = tri->indexes;
	R_FinishDeform(surf, newTri, verts.Ptr());
}

void R_ExpandDeform(drawSurf_t *surf) {
	const float dist = DeformRegister(surf, 0);
	R_ChangeEveryVertex(surf, [dist](kaDrawVert &v) { v.xyz += v.normal * dist; });
}

void R_MoveDeform(drawSurf_t *surf) {
	const float dist = DeformRegister(surf, 0);
	R_ChangeEveryVertex(surf, [dist](kaDrawVert &v) { v.xyz.x += dist; });
}

// Texture coordinates wobble through the table by each vertex's position.
void R_TurbulentDeform(drawSurf_t *surf) {
	const kaDeclTable *table = dynamic_cast<const kaDeclTable *>(Material(surf)->deformDeclaration);
	if (!table) {
		return;
	}
	const float range = DeformRegister(surf, 0);
	const float timeOffset = DeformRegister(surf, 1);
	const float domain = DeformRegister(surf, 2);
	R_ChangeEveryVertex(surf, [&](kaDrawVert &v) {
		float f = float(double(v.xyz.x) * 0.003 + double(v.xyz.y) * 0.007 + double(v.xyz.z) * 0.011);
		f = timeOffset + (timeOffset + domain * f);
		v.st.x += range * table->TableLookup(f);
		v.st.y += range * table->TableLookup(f + 0.5f);
	});
}

// ------------------------------------------------------------ eyeballs

// False when the island would hold more triangles than it has room for.
bool AddTriangleToIsland_r(const srfTriangles_s *tri, int triangleNum, bool *usedList, eyeIsland_t *island) {
	usedList[triangleNum] = true;
	if (island->numTris == MAX_EYEBALL_TRIS) {
		common->Warning("MAX_EYEBALL_TRIS");
		return false;
	}
	island->tris[island->numTris++] = triangleNum;
	const glIndex_t *t = tri->indexes + triangleNum * 3;
	for (int i = 0; i < 3; i++) {
		island->bounds.AddPoint(tri->verts[t[i]].xyz);
	}
	const int numTris = tri->numIndexes / 3;
	for (int i = 0; i < numTris; i++) {
		if (usedList[i]) {
			continue;
		}
		const glIndex_t *other = tri->indexes + i * 3;
		bool shares = false;
		for (int a = 0; a < 3 && !shares; a++) {
			for (int b = 0; b < 3; b++) {
				shares |= other[a] == t[b];
			}
		}
		if (shares && !AddTriangleToIsland_r(tri, i, usedList, island)) {
			return false;
		}
	}
	return true;
}

// The islands of the surface, at most six; -1 when one overflowed.
int FindEyeIslands(const srfTriangles_s *tri, eyeIsland_t islands[MAX_EYEBALL_ISLANDS]) {
	bool usedList[120] = {};
	const int numTris = tri->numIndexes / 3;
	int numIslands = 0;
	for (; numIslands < MAX_EYEBALL_ISLANDS; numIslands++) {
		eyeIsland_t &island = islands[numIslands];
		island.numTris = 0;
		island.bounds.Clear();
		int first = 0;
		while (first < numTris && usedList[first]) {
			first++;
		}
		if (first == numTris) {
			break;
		}
		if (!AddTriangleToIsland_r(tri, first, usedList, &island)) {
			return -1;
		}
	}
	for (int i = 0; i < numIslands; i++) {
		islands[i].mid = islands[i].bounds.GetCenter();
	}
	return numIslands;
}

// The texture coordinates of an eye island aimed from the origin island at the focus island.
void AimEyeIsland(const srfTriangles_s *tri, const eyeIsland_t islands[3], int i, srfTriangles_s *newTri,
	kaDrawVert *verts) {
	float dist[3];
	int sorted[3] = {0, 1, 2};
	for (int k = 0; k < 3; k++) {
		dist[k] = (islands[k].mid - islands[i].mid).Length();
	}
	// an insertion sort keeps equal distances in island order
	for (int a = 1; a < 3; a++) {
		for (int b = a; b > 0 && dist[sorted[b]] < dist[sorted[b - 1]]; b--) {
			const int t = sorted[b];
			sorted[b] = sorted[b - 1];
			sorted[b - 1] = t;
		}
	}
	const eyeIsland_t &origin = islands[sorted[1]];
	const eyeIsland_t &focus = islands[sorted[2]];
	kaVec3 vec = focus.mid - origin.mid;
	vec.Normalize();

	const glIndex_t *t = tri->indexes + origin.tris[0] * 3;
	kaVec3 dir1 = tri->verts[t[1]].xyz - tri->verts[t[0]].xyz;
	dir1.Normalize();
	kaVec3 dir2 = tri->verts[t[2]].xyz - tri->verts[t[0]].xyz;
	dir2.Normalize();
	const kaVec3 n = dir1.Cross(dir2);
	kaVec3 texVec[2];
	texVec[1] = n.Cross(vec);
	texVec[0] = n - vec * (vec * n);
	texVec[0].Normalize();
	texVec[1] = texVec[1] - vec * (vec * texVec[1]);
	texVec[1].Normalize();

	const eyeIsland_t &eye = islands[i];
	for (int j = 0; j < eye.numTris; j++) {
		const glIndex_t *et = tri->indexes + eye.tris[j] * 3;
		for (int k = 0; k < 3; k++) {
			const int index = et[k];
			newTri->indexes[newTri->numIndexes++] = index;
			const kaVec3 local = tri->verts[index].xyz - origin.mid;
			verts[index].xyz = tri->verts[index].xyz;
			verts[index].st.Set(local * texVec[0] + 0.5f, local * texVec[1] + 0.5f);
		}
	}
}

// An eye, one triangle at its origin and one at its target: the eye's texture
// is aimed along the line from the origin to the target, and only the eye is drawn.
void R_EyeballDeform(drawSurf_t *surf) {
	const srfTriangles_s *tri = surf->geo;
	if (tri->numIndexes >= 363) {
		common->Printf("R_EyeballDeform: too many triangles in surface");
		return;
	}
	eyeIsland_t islands[MAX_EYEBALL_ISLANDS];
	const int numIslands = FindEyeIslands(tri, islands);
	if (numIslands < 0) {
		return;
	}
	if (numIslands != 3) {
		common->Printf("R_EyeballDeform: %i triangle islands\n", numIslands);
		return;
	}

	TRI_SCRATCH(kaDrawVert, verts, tri->numVerts);
	memset(static_cast<void *>(verts.Ptr()), 0, size_t(tri->numVerts) * sizeof(kaDrawVert));
	srfTriangles_s *newTri = R_NewFrameTri();
	newTri->numVerts = tri->numVerts;
	newTri->indexes = R_FrameIndexes(tri->numIndexes);
	for (int i = 0; i < 3; i++) {
		if (islands[i].numTris > 1) {
			AimEyeIsland(tri, islands, i, newTri, verts.Ptr());
		}
	}
	R_FinishDeform(surf, newTri, verts.Ptr());
}

// ------------------------------------------------------------ particles

// Where the particle's generator picks it on the surface: a point and an axis
// weighted by three random draws over one triangle's corners.
void PlaceParticle(const srfTriangles_s *tri, int triangle, particleGen_t &g) {
	const float f1 = g.random.RandomFloat();
	const float f2 = g.random.RandomFloat();
	const float f3 = g.random.RandomFloat();
	const float s = 1.0f / (f1 + f2 + f3 + 0.0001f);
	const float w[3] = {f1 * s, f2 * s, f3 * s};
	const glIndex_t *t = tri->indexes + triangle * 3;
	g.origin.Zero();
	kaVec3 rows[3] = {vec3_origin, vec3_origin, vec3_origin};
	for (int k = 0; k < 3; k++) {
		const kaDrawVert &v = tri->verts[t[k]];
		g.origin += v.xyz * w[k];
		rows[0] += v.tangents[0] * w[k];
		rows[1] += v.tangents[1] * w[k];
		rows[2] += v.normal * w[k];
	}
	g.axis = kaMat3(rows[0], rows[1], rows[2]);
}

// The last triangle whose running area starts at or below the pick.
int TriangleAtArea(const float *sourceTriAreas, int numTris, float pick) {
	int lo = 0, n = numTris;
	for (int half = n / 2; half > 0; half = n / 2) {
		if (sourceTriAreas[lo + half] <= pick) {
			lo += half;
			n -= half;
		} else {
			n = half;
		}
	}
	return lo;
}

int SaturatedInt(double value) {
	if (!(value > -2147483648.0)) {
		return value != value ? 0 : INT32_MIN;
	}
	return value >= 2147483647.0 ? INT32_MAX : int(value);
}

struct particleSource_t {
	const srfTriangles_s *tri;
	const float *sourceTriAreas;  // running areas, null when every triangle spawns the full count
	float totalArea;
	int currentTri;               // the triangle of a pass without areas
};

// One stage's particles over the source as one new draw surface.
void R_ParticleStage(drawSurf_t *surf, const kaParticleStage *stage, const particleSource_t &source) {
	const viewDef_s *view = tr.currentView;
	const renderEntity_s *renderEntity = &surf->space->entityDef->parms;
	int count = stage->totalParticles;
	if (source.sourceTriAreas) {
		count = SaturatedInt(double(source.totalArea) * stage->totalParticles / 4096.0);
	}
	const int quadsPerParticle = stage->NumQuadsPerParticle();
	if (count < 1 || quadsPerParticle < 1) {
		return;
	}
	if (count > MAX_PARTICLE_QUADS / quadsPerParticle) {
		count = MAX_PARTICLE_QUADS / quadsPerParticle;
	}
	const int stageAge = SaturatedInt(double(view->renderView.time) +
		double(renderEntity->shaderParms[PARM_TIME_OFFSET]) * 1000.0 - double(stage->timeOffset) * 1000.0);
	const long long cycleMsec = stage->cycleMsec;
	const long long stageCycle = stageAge / cycleMsec;

	const int seed = SaturatedInt(double(renderEntity->shaderParms[PARM_DIVERSITY]) * 32767.0);
	kaRandom steppingRandom(seed ^ int((stageCycle & 31) << 10));
	kaRandom steppingRandom2(seed ^ int(((stageCycle - 1) & 31) << 10));

	srfTriangles_s *newTri = R_NewFrameTri();
	const int maxVerts = count * quadsPerParticle * 4;
	newTri->verts = static_cast<kaDrawVert *>(R_FrameAlloc(maxVerts * int(sizeof(kaDrawVert))));
	newTri->bounds = stage->bounds;

	particleGen_t g;
	ParticleGenSetView(&g, renderEntity, &view->renderView);
	const float life = stage->particleLife;
	const float stopTime = renderEntity->shaderParms[PARM_STOP_TIME];
	for (int i = 0; i < count; i++) {
		steppingRandom.RandomInt();
		steppingRandom2.RandomInt();
		const long long particleAge =
			stageAge - (long long)SaturatedInt(double(life) * 1000.0 * stage->spawnBunching * i / count);
		const long long particleCycle = particleAge / cycleMsec;
		if (particleCycle < 0 || (stage->cycles != 0.0f && stage->cycles <= float(particleCycle))) {
			continue;
		}
		g.random = particleCycle == stageCycle ? steppingRandom : steppingRandom2;
		const long long inCycleTime = particleAge - particleCycle * cycleMsec;
		if (stopTime != 0.0f && double(stopTime) * 1000.0 <= double(view->renderView.time - inCycleTime)) {
			continue;
		}
		const float frac = float(inCycleTime) / (life * 1000.0f);
		if (!(frac >= 0.0f && frac <= 1.0f)) {
			continue;
		}
		int triangle = source.currentTri;
		if (source.sourceTriAreas) {
			const float pick = source.totalArea * g.random.RandomFloat();
			triangle = TriangleAtArea(source.sourceTriAreas, source.tri->numIndexes / 3, pick);
		}
		PlaceParticle(source.tri, triangle, g);
		g.index = i;
		g.frac = frac;
		g.originalRandom = g.random;
		g.age = frac * life;
		newTri->numVerts += stage->CreateParticle(&g, newTri->verts + newTri->numVerts);
	}
	if (newTri->numVerts < 4) {
		return;
	}
	newTri->numVerts &= ~3;
	newTri->numIndexes = newTri->numVerts / 4 * 6;
	newTri->indexes = R_FrameIndexes(newTri->numIndexes);
	for (int v = 0, n = 0; v < newTri->numVerts; v += 4, n += 6) {
		const glIndex_t quad[6] = {v, v + 2, v + 3, v, v + 3, v + 1};
		memcpy(newTri->indexes + n, quad, sizeof(quad));
	}
	newTri->ambientCache = vertexCache.AllocFrameTemp(newTri->verts, newTri->numVerts * int(sizeof(kaDrawVert)));
	if (!newTri->ambientCache) {
		return;
	}
	R_AddDrawSurf(newTri, surf->space, renderEntity, stage->material, surf->scissorRect, -1.0f);
	tr.currentView->drawSurfs[tr.currentView->numDrawSurfs - 1]->dsFlags |= DSF_HALF_RES_PARTICLE;
}

// Particles of every stage of the material's particle system, spread over the
// surface by area, or the full count on every triangle.
void R_ParticleDeform(drawSurf_t *surf, bool useArea) {
	// A stage's own surfaces are added while this runs: one whose material
	// spawns particles again would never end.
	static bool inParticles = false;
	if (r_skipParticles.GetInteger() || inParticles) {
		return;
	}
	const kaDeclParticle *particleSystem = dynamic_cast<const kaDeclParticle *>(Material(surf)->deformDeclaration);
	const srfTriangles_s *tri = surf->geo;
	const int numTris = tri->numIndexes / 3;
	if (!particleSystem || !surf->space->entityDef || numTris < 1 || numTris > MAX_AREA_TRIS || !tri->verts) {
		return;
	}
	struct Guard {
		bool &flag;
		explicit Guard(bool &f) : flag(f) { flag = true; }
		~Guard() { flag = false; }
	} guard(inParticles);

	particleSource_t source{tri, nullptr, 0.0f, 0};
	TRI_SCRATCH(float, areas, useArea ? numTris : 0);
	if (useArea) {
		for (int t = 0; t < numTris; t++) {
			const glIndex_t *ix = tri->indexes + t * 3;
			areas[t] = source.totalArea;
			source.totalArea +=
				kaWinding::TriangleArea(tri->verts[ix[0]].xyz, tri->verts[ix[1]].xyz, tri->verts[ix[2]].xyz);
		}
		source.sourceTriAreas = areas.Ptr();
	}
	const int passes = useArea ? 1 : numTris;
	for (int pass = 0; pass < passes; pass++) {
		source.currentTri = pass;
		for (int s = 0; s < particleSystem->stages.Num(); s++) {
			const kaParticleStage *stage = particleSystem->stages[s];
			if (!stage->material || !stage->cycleMsec || stage->hidden) {
				continue;
			}
			R_ParticleStage(surf, stage, source);
		}
	}
}

}  // namespace

// ------------------------------------------------------------ the outline of a triangle set

int R_WindingFromTriangles(const srfTriangles_s *tri, glIndex_t indexes[]) {
	if (tri->numIndexes < 1) {
		return 0;
	}
	indexes[0] = tri->indexes[0];
	int count = 1;
	if (tri->numIndexes < 3) {
		return count;
	}
	// an edge whose reverse is in another triangle is inside the set
	auto interior = [tri](int triangle, glIndex_t a, glIndex_t b) {
		for (int k = 0; k < tri->numIndexes; k += 3) {
			if (k == triangle) {
				continue;
			}
			for (int l = 0; l < 3; l++) {
				if (tri->indexes[k + l] == b && tri->indexes[k + (l + 1) % 3] == a) {
					return true;
				}
			}
		}
		return false;
	};
	auto inOutline = [&](glIndex_t v) {
		if (count == 1) {
			return v == indexes[0];
		}
		for (int i = 1; i < count; i++) {
			if (indexes[i] == v) {
				return true;
			}
		}
		return false;
	};
	while (count < tri->numVerts) {
		bool added = false;
		for (int i = 0; i + 2 < tri->numIndexes && !added; i += 3) {
			for (int j = 0; j < 3; j++) {
				const glIndex_t a = tri->indexes[i + j];
				const glIndex_t b = tri->indexes[i + (j + 1) % 3];
				if (a != indexes[count - 1] || inOutline(b) || interior(i, a, b)) {
					continue;
				}
				indexes[count++] = b;
				added = true;
				break;
			}
		}
		if (!added) {
			break;
		}
	}
	return count;
}

// ------------------------------------------------------------ the entry

void R_DeformDrawSurf(drawSurf_t *drawSurf) {
	const kaMaterial *shader = drawSurf->material;
	if (!shader || r_skipDeforms.GetBool()) {
		return;
	}
	const int kind = shader->deformKind;
	if (kind == DFRM_NONE || kind > DFRM_TURB) {
		return;
	}
	const srfTriangles_s *tri = drawSurf->geo;
	if (!tri || (kind != DFRM_PARTICLE && kind != DFRM_PARTICLE2 && (!tri->verts || tri->numVerts > MAX_DEFORM_VERTS))) {
		return;
	}
	switch (kind) {
	case DFRM_SPRITE:
		R_AutospriteDeform(drawSurf);
		break;
	case DFRM_TUBE:
		R_TubeDeform(drawSurf);
		break;
	case DFRM_FLARE:
		R_FlareDeform(drawSurf);
		break;
	case DFRM_EXPAND:
		R_ExpandDeform(drawSurf);
		break;
	case DFRM_MOVE:
		R_MoveDeform(drawSurf);
		break;
	case DFRM_EYEBALL:
		R_EyeballDeform(drawSurf);
		break;
	case DFRM_PARTICLE:
		R_ParticleDeform(drawSurf, true);
		break;
	case DFRM_PARTICLE2:
		R_ParticleDeform(drawSurf, false);
		break;
	case DFRM_TURB:
		R_TurbulentDeform(drawSurf);
		break;
	default:
		break;
	}
}
