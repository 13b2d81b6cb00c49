// Render-world traces against what is drawn rather than against collision
// geometry: a ray against the GUI surfaces of one entity, against the drawn
// surfaces of one entity, against every entity in the areas a segment
// touches, and a segment against the area tree alone. And the debug-drawing
// calls: the primitives keep and draw nothing in this build; the shapes break
// themselves into DebugLine calls, so a world whose DebugLine draws shows them.
#include <cmath>
#include <cstring>

#include "kalib/Color.h"
#include "kalib/bv/Box.h"
#include "kalib/bv/Sphere.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/GuiSurf.h"
#include "renderer/frontend/LocalTrace.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"

// Most areas a world trace looks in.
static const int MAX_TRACE_AREAS = 128;

// What a trace that skips the player leaves out: the player's dynamic models
// and the smoke of its weapon.
static const char *const playerModelExcludeList[] = {
	"models/md5/characters/player/vesk_spplayer.md5mesh",
	"models/md5/characters/player/head/vesk_head.md5mesh",
	"models/md5/weapons/pistol_world/worldpistol.md5mesh",
	nullptr,
};
static const char *const playerMaterialExcludeList[] = {
	"muzzlesmokepuff",
	nullptr,
};

// The list has to end in nullptr, since nothing else stops the loop. Names must match exactly,
// case and path included.
static bool R_NameInList(const char *name, const char *const *list) {
	for (; *list; list++) {
		if (strcmp(name, *list) == 0) {
			return true;
		}
	}
	return false;
}

// ------------------------------------------------------------ traces

guiTraceResult_s kaRenderWorldLocal::GuiTrace(int entityHandle, const kaVec3 &start, const kaVec3 &end) const {
	// An x and y of -1 tell the caller that no GUI was hit. Each early return below hands back
	// this untouched value.
	guiTraceResult_s result = {-1.0f, -1.0f, 0};
	if (entityHandle < 0 || entityHandle >= entityDefs.Num()) {
		common->Printf("kaRenderWorld::GuiTrace: invalid handle %i\n", entityHandle);
		return result;
	}
	const kaRenderEntityLocal *def = entityDefs[entityHandle];
	if (!def) {
		common->Printf("kaRenderWorld::GuiTrace: handle %i is NULL\n", entityHandle);
		return result;
	}
	// only static models are traced, and no callback is issued for it
	const kaRenderModel *model = def->parms.hModel;
	// The cheap rejections come first, so the surfaces of an entity with a callback or a model
	// that isn't static are never touched.
	if (def->parms.callback || !model || model->IsDynamicModel() != DM_STATIC) {
		return result;
	}
	kaVec3 localStart, localEnd;
	// The segment is moved into model space once, which saves transforming the vertices of each
	// surface.
	R_GlobalPointToLocal(def->modelMatrix, start, localStart);
	R_GlobalPointToLocal(def->modelMatrix, end, localEnd);
	for (int i = 0; i < model->NumSurfaces(); i++) {
		const modelSurface_t *surf = model->Surface(i);
		srfTriangles_s *tri = surf->geometry;
		if (!tri || !surf->material) {
			continue;
		}
		// The skin may swap the material, so the GUI test has to look at the remapped one. A
		// surface whose own material has no GUI can gain one this way, and the reverse.
		const kaMaterial *shader = R_RemapShaderBySkin(surf->material, def->parms.skin, def->parms.customMaterial);
		if (!shader || (!shader->entityGuiSlot && !shader->gui)) {
			continue;
		}
		const localTrace_t local = R_LocalTrace(localStart, localEnd, 0.0f, tri);
		if (local.fraction >= 1.0f) {
			// A fraction of 1 means the segment reached its end without touching this surface.
			continue;
		}
		kaVec3 origin, axis[3];
		R_SurfaceToTextureAxis(tri, origin, axis);
		// The axes aren't unit length: each spans one whole repeat of the texture. Dividing the
		// dot product by the squared length therefore gives a texture coordinate. With an axis 64
		// units long and a hit 16 units along it, x is 16 * 64 / 4096 = 0.25.
		const float sLength = axis[0].LengthSqr(), tLength = axis[1].LengthSqr();
		if (sLength == 0.0f || tLength == 0.0f) {
			continue;  // no texture mapping to place a GUI by
		}
		const kaVec3 cursor = local.point - origin;
		result.x = (cursor * axis[0]) / sLength;
		result.y = (cursor * axis[1]) / tLength;
		result.guiId = shader->entityGuiSlot;
		// The first GUI surface hit in surface order ends the search; later surfaces aren't
		// compared for distance.
		return result;
	}
	return result;
}

// Records a nearer hit of a local trace in the trace's world fields.
static void R_TakeLocalHit(modelTrace_s &trace, const localTrace_t &local, const float modelMatrix[16],
	const kaRenderEntityLocal *def, const kaRenderModel *model, int surfaceNum, const kaMaterial *shader) {
	const kaMat3 &axis = def->parms.axis;
	// The fraction needs no conversion, because moving a segment between model and world space
	// keeps the proportions along it.
	trace.fraction = local.fraction;
	R_LocalPointToGlobal(modelMatrix, local.point, trace.point);
	// A normal is a direction, so it is only rotated and the origin is left out. The rows of axis
	// are the model's axes in world space: with axis[0] = (0, 1, 0), a local normal of (1, 0, 0)
	// becomes (0, 1, 0).
	trace.normal = axis[0] * local.normal.x + axis[1] * local.normal.y + axis[2] * local.normal.z;
	trace.material = shader;
	// This points into the entity definition itself, so the result must not be used after that
	// definition is freed.
	trace.entity = &def->parms;
	trace.jointNumber = model->NearestJoint(surfaceNum, local.indexes[0], local.indexes[1], local.indexes[2]);
}

// Traces one entity and keeps the nearest hit over its surfaces. On a miss only trace.fraction has
// been written, so callers must check the return value before reading the other fields.
bool kaRenderWorldLocal::ModelTrace(modelTrace_s &trace, int entityHandle, const kaVec3 &start, const kaVec3 &end,
	float radius) const {
	trace.fraction = 1.0f;
	if (entityHandle < 0 || entityHandle >= entityDefs.Num() || !entityDefs[entityHandle]) {
		return false;
	}
	kaRenderEntityLocal *def = entityDefs[entityHandle];
	// For an animated model this yields the posed instance, so the trace meets the surfaces as
	// they are drawn. It can come back null, which counts as a miss.
	const kaRenderModel *model = R_EntityDefDynamicModel(def);
	if (!model) {
		return false;
	}
	const renderEntity_s &parms = def->parms;
	float modelMatrix[16];
	R_AxisToModelMatrix(parms.axis, parms.origin, modelMatrix);
	kaVec3 localStart, localEnd;
	R_GlobalPointToLocal(modelMatrix, start, localStart);
	R_GlobalPointToLocal(modelMatrix, end, localEnd);

	// a model with collision surfaces is traced against those alone
	bool collisionOnly = false;
	// This pass must finish before any surface is traced, because one collision surface late in
	// the list changes which of the earlier ones count.
	for (int i = 0; i < model->NumSurfaces() && !collisionOnly; i++) {
		const kaMaterial *shader = R_RemapShaderBySkin(model->Surface(i)->material, parms.skin, parms.customMaterial);
		collisionOnly = shader && (shader->surfaceFlags & SURF_COLLISION);
	}
	for (int i = 0; i < model->NumSurfaces(); i++) {
		const modelSurface_t *surf = model->Surface(i);
		if (!surf->material) {
			continue;
		}
		const kaMaterial *shader = R_RemapShaderBySkin(surf->material, parms.skin, parms.customMaterial);
		if (!shader || !surf->geometry) {
			continue;
		}
		if (collisionOnly) {
			// The drawn test isn't applied here, so a collision surface counts even if its
			// material draws nothing. Without collision surfaces the other branch takes drawn
			// opaque or perforated materials and leaves translucent ones out.
			if (!(shader->surfaceFlags & SURF_COLLISION)) {
				continue;
			}
		} else if (!R_MaterialIsDrawn(shader) || (shader->coverage != MC_OPAQUE && shader->coverage != MC_PERFORATED)) {
			continue;
		}
		const localTrace_t local = R_LocalTrace(localStart, localEnd, radius, surf->geometry);
		// The strict comparison does two jobs: a miss, with fraction 1, never replaces the
		// starting value of 1, and of two equally near hits the earlier surface stays.
		if (local.fraction < trace.fraction) {
			R_TakeLocalHit(trace, local, modelMatrix, def, parms.hModel, i, shader);
		}
	}
	return trace.fraction < 1.0f;
}

// Whether the bounds placed by the entity touch the box of what is left of
// the segment and the segment from start to the nearest hit crosses them.
static bool R_TraceReaches(const kaBounds &localBounds, const renderEntity_s &parms, const kaBounds &traceBounds,
	const kaVec3 &start, const kaVec3 &end) {
	kaBounds bounds;
	// The box is rebuilt around the rotated bounds, so it can be larger than the model. The test
	// may let through an entity the segment misses, which the exact trace then sorts out.
	bounds.FromTransformedBounds(localBounds, parms.origin, parms.axis);
	// The box overlap is the cheaper test and goes first; the line test then rejects boxes that
	// merely lie in a corner of a diagonal segment's bounds.
	return bounds.IntersectsBounds(traceBounds) && bounds.LineIntersection(start, end);
}

// Traces the segment against the entities linked to the areas its bounds touch. Each hit shortens
// the segment used for the rejection tests, so the work shrinks as nearer surfaces are found.
bool kaRenderWorldLocal::Trace(modelTrace_s &trace, const kaVec3 &start, const kaVec3 &end, float radius,
	bool skipDynamic, bool skipPlayer) const {
	trace.fraction = 1.0f;
	// R_TraceReaches takes trace.point as the end of the remaining segment, so it must be set
	// before the loop. After a miss it still holds end.
	trace.point = end;
	kaBounds traceBounds;
	traceBounds.Clear();
	traceBounds.AddPoint(start);
	traceBounds.AddPoint(end);

	int areas[MAX_TRACE_AREAS];
	const int numAreas = BoundsInAreas(traceBounds, areas, MAX_TRACE_AREAS);
	for (int a = 0; a < numAreas; a++) {
		const areaReference_s *head = &portalAreas[areas[a]].entityRefs;
		// The references form a ring around the area's head, which carries no entity of its own.
		// An entity linked to several areas can come up again, but it then gives the same fraction
		// and the strict comparison below discards it.
		for (const areaReference_s *ref = head->areaNext; ref != head; ref = ref->areaNext) {
			kaRenderEntityLocal *def = ref->entity;
			const kaRenderModel *model = def->parms.hModel;
			if (!model) {
				continue;
			}
			if (model->IsDynamicModel() != DM_STATIC) {
				// The name is checked on the entity's own model, before a posed instance is asked
				// for, so skipped entities don't cost that work.
				if (skipDynamic || (skipPlayer && R_NameInList(model->Name(), playerModelExcludeList))) {
					continue;
				}
				model = R_EntityDefDynamicModel(def);
				if (!model) {
					continue;
				}
			}
			const renderEntity_s &parms = def->parms;
			if (!R_TraceReaches(model->Bounds(&parms), parms, traceBounds, start, trace.point) ||
				model->NumSurfaces() == 0) {
				continue;
			}
			float modelMatrix[16];
			R_AxisToModelMatrix(parms.axis, parms.origin, modelMatrix);
			kaVec3 localStart, localEnd;
			R_GlobalPointToLocal(modelMatrix, start, localStart);
			// The full end is used here even after a hit has shortened the bounds. All fractions
			// are thus measured along the same segment and can be compared across entities.
			R_GlobalPointToLocal(modelMatrix, end, localEnd);
			for (int j = 0; j < model->NumSurfaces(); j++) {
				const modelSurface_t *surf = model->Surface(j);
				if (!surf->material) {
					continue;
				}
				const kaMaterial *shader = R_RemapShaderBySkin(surf->material, parms.skin, parms.customMaterial);
				srfTriangles_s *tri = surf->geometry;
				// Smoke is recognised by the name of the remapped material, so a skin that
				// replaces it also decides whether it is skipped.
				if (!shader || !tri || (skipPlayer && R_NameInList(shader->GetName(), playerMaterialExcludeList))) {
					continue;
				}
				// The same test again with the bounds of a single surface, and with trace.point
				// possibly nearer than when the whole model was tested.
				if (!R_TraceReaches(tri->bounds, parms, traceBounds, start, trace.point)) {
					continue;
				}
				const localTrace_t local = R_LocalTrace(localStart, localEnd, radius, tri);
				if (local.fraction < trace.fraction) {
					R_TakeLocalHit(trace, local, modelMatrix, def, model, j, shader);
					// nothing beyond the hit can be nearer
					traceBounds.Clear();
					// The box is rebuilt from start because adding points can only grow it. For a
					// segment from x = 0 to x = 100 with a hit at 0.4, it now ends at x = 40.
					traceBounds.AddPoint(start);
					traceBounds.AddPoint(start + (end - start) * trace.fraction);
				}
			}
		}
	}
	return trace.fraction < 1.0f;
}

bool kaRenderWorldLocal::FastWorldTrace(modelTrace_s &trace, const kaVec3 &start, const kaVec3 &end) const {
	// The walk sets only fraction, point and normal, so clearing first leaves material and entity
	// null. After a miss trace.point is zero, not end as in Trace.
	memset(static_cast<void *>(&trace), 0, sizeof(trace));
	trace.fraction = 1.0f;
	// Without an area tree there is nothing to hit, and the walk would index a null array.
	if (!areaNodes) {
		return false;
	}
	// A parent of -1 marks the root, which is what lets node 0 be entered here without being taken
	// for solid.
	RecurseProcBSP_r(trace, -1, 0, 0.0f, 1.0f, start, end);
	return trace.fraction < 1.0f;
}

// p1f and p2f are the fractions of p1 and p2 along the whole original segment, so a hit deep in
// the tree can be stored without rescaling. A negative nodeNum is an open area and ends the walk
// without a hit.
void kaRenderWorldLocal::RecurseProcBSP_r(modelTrace_s &trace, int parentNodeNum, int nodeNum, float p1f, float p2f,
	const kaVec3 &p1, const kaVec3 &p2) const {
	// the walk follows one side while the segment stays on it and splits it
	// where it crosses a plane; node 0 is solid below the root
	while (nodeNum >= 0 && p1f < trace.fraction) {
		if (parentNodeNum != -1 && nodeNum == 0) {
			// The part being walked starts at p1, so its start is where the segment enters solid.
			// The loop condition has already ensured that this is nearer than any earlier hit.
			trace.fraction = p1f;
			trace.point = p1;
			trace.normal = areaNodes[parentNodeNum].plane.Normal();
			return;
		}
		const areaNode_t &node = areaNodes[nodeNum];
		const float t1 = node.plane.Distance(p1);
		const float t2 = node.plane.Distance(p2);
		// A point exactly on the plane counts as in front. Past both tests one distance is
		// negative and the other isn't, so the division below can't be by zero.
		if (t1 >= 0.0f && t2 >= 0.0f) {
			parentNodeNum = nodeNum;
			nodeNum = node.children[0];
			continue;
		}
		if (t1 < 0.0f && t2 < 0.0f) {
			parentNodeNum = nodeNum;
			nodeNum = node.children[1];
			continue;
		}
		// With t1 = 30 and t2 = -10 the crossing lies at 30 / 40 = 0.75 of this part. If the part
		// covers 0.5 to 1 of the whole segment, midf is 0.5 + 0.5 * 0.75 = 0.875.
		const float frac = t1 / (t1 - t2);
		const kaVec3 mid = p1 + (p2 - p1) * frac;
		const float midf = p1f + (p2f - p1f) * frac;
		const int near = t1 >= t2 ? 0 : 1;
		// The near half goes first. A hit there leaves trace.fraction at or below midf, so the
		// loop condition stops the far half at once.
		RecurseProcBSP_r(trace, nodeNum, node.children[near], p1f, midf, p1, mid);
		RecurseProcBSP_r(trace, nodeNum, node.children[near ^ 1], midf, p2f, mid, p2);
		return;
	}
}

// ------------------------------------------------------------ debug primitives

void kaRenderWorldLocal::DebugClearLines(int) {}
void kaRenderWorldLocal::DebugLine(const kaVec4 &, const kaVec3 &, const kaVec3 &, const int, const bool) {}
void kaRenderWorldLocal::DebugClearPolygons(int) {}
void kaRenderWorldLocal::DebugPolygon(const kaVec4 &, const kaWinding &, const int, const bool) {}
void kaRenderWorldLocal::DrawText(const char *, const kaVec3 &, float, const kaVec4 &, const kaMat3 &, const int,
	const int, bool) {}

int kaRenderWorldLocal::DrawTextLength(const char *, float, int) const {
	return 0;
}

// ------------------------------------------------------------ debug shapes

// The arrow head's angles, shared by every world and refilled when the step changes.
static const int MAX_ARROW_ANGLES = 40;
// Starts at zero, which can't equal a step above 10, so the first arrow with a head fills the
// tables.
static int arrowStep;
// The smallest step that gets this far is 11, which gives 33 angles plus the closing entry, 34 in
// all. Allowing smaller steps in DebugArrow means enlarging these arrays: a step of 5 would need
// 73.
static float arrowCos[MAX_ARROW_ANGLES];
static float arrowSin[MAX_ARROW_ANGLES];

// The two unit vectors across a direction the arrow heads and cones are drawn on.
static void R_DebugSideVectors(const kaVec3 &dir, kaVec3 &forward, kaVec3 &right, kaVec3 &up) {
	forward = dir;
	forward.Normalize();
	// A vertical direction has no horizontal part to turn by 90 degrees, and the other branch
	// would normalize a zero vector, so a fixed side is used.
	if (forward.x == 0.0f && forward.y == 0.0f) {
		right.Set(1.0f, 0.0f, 0.0f);
	} else {
		right.Set(-forward.y, forward.x, 0.0f);
		right.Normalize();
	}
	up = right.Cross(forward);
}

void kaRenderWorldLocal::DebugArrow(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, int size,
	const int lifetime) {
	DebugLine(color, start, end, lifetime);
	const int step = r_debugArrowStep.GetInteger();
	// Leaves a plain line without a head. It also bounds the table index, so it has to stay ahead
	// of the refill.
	if (step <= 10) {
		return;
	}
	if (step != arrowStep) {
		arrowStep = step;
		int i = 0;
		for (int a = 0; a < 360; a += step, i++) {
			arrowCos[i] = cosf(float(a) * kaMath::M_DEG2RAD);
			arrowSin[i] = sinf(float(a) * kaMath::M_DEG2RAD);
		}
		// The closing entry repeats the first, so the i + 1 lookup below joins the last point to
		// the first even if the step doesn't divide 360. A step of 25 ends at 350 degrees, and its
		// last edge spans only 10.
		arrowCos[i] = arrowCos[0];
		arrowSin[i] = arrowSin[0];
	}
	kaVec3 forward, right, up;
	R_DebugSideVectors(end - start, forward, right, up);
	const float half = 0.5f * float(size);
	// The head is as long as it is wide: its base sits size units back from the tip, with a radius
	// of half that.
	const kaVec3 base = end - forward * float(size);
	for (int i = 0, a = 0; a < 360; a += arrowStep, i++) {
		const kaVec3 v1 = base + right * (half * arrowCos[i]) + up * (half * arrowSin[i]);
		const kaVec3 v2 = base + right * (half * arrowCos[i + 1]) + up * (half * arrowSin[i + 1]);
		DebugLine(color, v1, end, lifetime);
		DebugLine(color, v1, v2, lifetime);
	}
}

void kaRenderWorldLocal::DebugWinding(const kaVec4 &color, const kaWinding &w, const kaVec3 &origin,
	const kaMat3 &axis, const int lifetime, const bool depthTest) {
	if (w.GetNumPoints() < 2) {
		return;
	}
	auto place = [&](int i) {
		const kaVec3 p = w[i].ToVec3();
		return origin + axis[0] * p.x + axis[1] * p.y + axis[2] * p.z;
	};
	// Starting from the last point makes the first line the closing edge, so the loop needs no
	// special case.
	kaVec3 last = place(w.GetNumPoints() - 1);
	for (int i = 0; i < w.GetNumPoints(); i++) {
		const kaVec3 point = place(i);
		DebugLine(color, last, point, lifetime, depthTest);
		last = point;
	}
}

void kaRenderWorldLocal::DebugCircle(const kaVec4 &color, const kaVec3 &origin, const kaVec3 &dir,
	const float radius, const int numSteps, const int lifetime, const bool depthTest) {
	kaVec3 left, up;
	dir.OrthogonalBasis(left, up);
	left *= radius;
	up *= radius;
	kaVec3 last = origin + up;
	for (int i = 1; i <= numSteps; i++) {
		// Dividing i by numSteps each time, instead of adding up a step, brings the last point
		// back to the start. Four steps visit left, -up, -left and up again. A count of zero draws
		// nothing.
		const float a = kaMath::TWO_PI * float(i) / float(numSteps);
		const kaVec3 point = origin + left * sinf(a) + up * cosf(a);
		DebugLine(color, last, point, lifetime, depthTest);
		last = point;
	}
}

void kaRenderWorldLocal::DebugSphere(const kaVec4 &color, const kaSphere &sphere, const int lifetime,
	bool depthTest) {
	static const int STEP = 15;
	static const int NUM_RING = 360 / STEP;
	const kaVec3 &origin = sphere.GetOrigin();
	const float radius = sphere.GetRadius();
	kaVec3 ring[NUM_RING];
	// All entries start at the pole, so the first circle of latitude is joined to it. From then on
	// ring[k] holds the point of the previous circle at the same longitude.
	for (kaVec3 &p : ring) {
		p = origin + kaVec3(0.0f, 0.0f, radius);
	}
	// The angle from the pole runs through the full 360 degrees, so past 180 the circles go over
	// the same sphere again on the way back up.
	for (int lat = STEP; lat <= 360; lat += STEP) {
		const float sinT = sinf(float(lat) * kaMath::M_DEG2RAD), cosT = cosf(float(lat) * kaMath::M_DEG2RAD);
		kaVec3 last = origin + kaVec3(0.0f, sinT, cosT) * radius;
		for (int k = 0, lon = STEP; lon <= 360; lon += STEP, k++) {
			const float sinP = sinf(float(lon) * kaMath::M_DEG2RAD), cosP = cosf(float(lon) * kaMath::M_DEG2RAD);
			const kaVec3 point = origin + kaVec3(sinT * sinP, sinT * cosP, cosT) * radius;
			DebugLine(color, last, point, lifetime, depthTest);
			// This is the piece of meridian; ring[k] must be read before the next line overwrites
			// it for the following circle.
			DebugLine(color, last, ring[k], lifetime, depthTest);
			ring[k] = last;
			last = point;
		}
	}
}

// The twelve edges of eight corners: two rings of four, then the edges between them.
static void R_DebugBoxEdges(kaRenderWorld *world, const kaVec4 &color, const kaVec3 v[8], int lifetime) {
	// Corner i and corner 4 + i must be the two ends of one side edge, and each group of four must
	// go around its face, or diagonals are drawn. The mask wraps corner 3 back to 0.
	for (int i = 0; i < 4; i++) {
		world->DebugLine(color, v[i], v[(i + 1) & 3], lifetime);
		world->DebugLine(color, v[4 + i], v[4 + ((i + 1) & 3)], lifetime);
		world->DebugLine(color, v[i], v[4 + i], lifetime);
	}
}

void kaRenderWorldLocal::DebugBounds(const kaVec4 &color, const kaBounds &bounds, const kaVec3 &org,
	const int lifetime) {
	// Cleared bounds are inside out and have no corners worth drawing.
	if (bounds.IsCleared()) {
		return;
	}
	kaVec3 v[8];
	// The exclusive or makes x follow 0, 1, 1, 0 while y follows 0, 0, 1, 1, so neighbouring
	// corners differ in one coordinate as R_DebugBoxEdges needs. Bit 2 picks the bottom or the
	// top.
	for (int i = 0; i < 8; i++) {
		// around the bottom, then the top
		v[i].Set(org.x + bounds[(i ^ (i >> 1)) & 1].x, org.y + bounds[(i >> 1) & 1].y, org.z + bounds[(i >> 2) & 1].z);
	}
	R_DebugBoxEdges(this, color, v, lifetime);
}

void kaRenderWorldLocal::DebugBox(const kaVec4 &color, const kaBox &box, const int lifetime) {
	kaVec3 v[8];
	box.ToPoints(v);
	R_DebugBoxEdges(this, color, v, lifetime);
}

void kaRenderWorldLocal::DebugFrustum(const kaVec4 &color, const kaFrustum &frustum, const bool showFromOrigin,
	const int lifetime) {
	kaVec3 v[8];
	frustum.ToPoints(v);
	// At a near distance of zero the near face shrinks to a point, so it has no outline, and the
	// side edges below already start at the origin.
	if (frustum.GetNearDistance() > 0.0f) {
		for (int i = 0; i < 4; i++) {
			DebugLine(color, v[i], v[(i + 1) & 3], lifetime);
		}
		if (showFromOrigin) {
			for (int i = 0; i < 4; i++) {
				DebugLine(color, frustum.GetOrigin(), v[i], lifetime);
			}
		}
	}
	for (int i = 0; i < 4; i++) {
		DebugLine(color, v[4 + i], v[4 + ((i + 1) & 3)], lifetime);
		DebugLine(color, v[i], v[4 + i], lifetime);
	}
}

void kaRenderWorldLocal::DebugCone(const kaVec4 &color, const kaVec3 &apex, const kaVec3 &dir, float radius1,
	float radius2, const int lifetime) {
	kaVec3 forward, right, up;
	R_DebugSideVectors(dir, forward, right, up);
	// The length of dir is the height of the cone, so it is added as given and not in its
	// normalized form. radius1 belongs to the apex end and radius2 to the far end.
	const kaVec3 top = apex + dir;
	kaVec3 lastTop = top + right * radius2;
	kaVec3 lastBase = apex + right * radius1;
	for (int a = 20; a <= 360; a += 20) {
		const kaVec3 d = right * cosf(float(a) * kaMath::M_DEG2RAD) + up * sinf(float(a) * kaMath::M_DEG2RAD);
		const kaVec3 pTop = top + d * radius2;
		DebugLine(color, lastTop, pTop, lifetime);
		// With a pointed end there is no second ring, and each side line runs straight to the
		// apex.
		if (radius1 == 0.0f) {
			DebugLine(color, pTop, apex, lifetime);
		} else {
			const kaVec3 pBase = apex + d * radius1;
			DebugLine(color, lastBase, pBase, lifetime);
			DebugLine(color, pBase, pTop, lifetime);
			lastBase = pBase;
		}
		lastTop = pTop;
	}
}

void kaRenderWorldLocal::DebugAxis(const kaVec3 &origin, const kaMat3 &axis) {
	const kaVec4 *const colors[3] = {&colorWhite, &colorGreen, &colorBlue};
	// Each axis gets an arrow both ways in the same colour, so the colour tells the axis but not
	// its sign.
	for (int k = 0; k < 3; k++) {
		DebugArrow(*colors[k], origin, origin + axis[k] * 20.0f, 2, 0);
		DebugArrow(*colors[k], origin, origin - axis[k] * 20.0f, 2, 0);
	}
}

void kaRenderWorldLocal::DebugScreenRect(const kaVec4 &color, const kaScreenRect &rect, const viewDef_s *viewDef,
	const int lifetime) {
	// The rectangle is placed one unit beyond the near plane so that the plane doesn't clip it.
	const float d = r_znear.GetFloat() + 1.0f;
	const renderView_s &view = viewDef->renderView;
	const float cx = 0.5f * float(viewDef->viewport.x2 - viewDef->viewport.x1);
	const float cy = 0.5f * float(viewDef->viewport.y2 - viewDef->viewport.y1);
	// Half the width of the view at distance d; dy is half its height.
	const float dx = d * tanf(view.fov_x * kaMath::M_DEG2RAD * 0.5f);
	const float dy = d * tanf(view.fov_y * kaMath::M_DEG2RAD * 0.5f);
	auto corner = [&](float x, float y) {
		// Pixels become offsets from the view centre in the range -1 to 1. In a viewport with cx =
		// 320, x = 160 gives -0.5, which moves the corner half of dx along viewAxis[1], the view's
		// left, because that term is subtracted.
		return view.viewOrigin + view.viewAxis[0] * d - view.viewAxis[1] * (dx * (x - cx) / cx) +
			view.viewAxis[2] * (dy * (y - cy) / cy);
	};
	const kaVec3 p[4] = {corner(rect.x1, rect.y1), corner(rect.x2, rect.y1), corner(rect.x2, rect.y2),
		corner(rect.x1, rect.y2)};
	for (int i = 0; i < 4; i++) {
		DebugLine(color, p[i], p[(i + 1) & 3], lifetime);
	}
}
