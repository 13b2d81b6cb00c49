// Building a view: its world-to-eye matrix, frustum and projection, the
// render world's visible lights and entities, the sorted draw surfaces, the
// subviews, and the draw-view command; with the transforms, box culls and
// screen rectangles the rest of the front end shares.
#include "renderer/frontend/ViewRender.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "framework/session/Session.h"
#include "kalib/Color.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"
#include "renderer/frontend/TriSurf.h"

// World axes (X forward, Y left, Z up) to GL eye axes (looking down -Z, Y up).
static const float s_flipMatrix[16] = {
	0, 0, -1, 0,
	-1, 0, 0, 0,
	0, 1, 0, 0,
	0, 0, 0, 1,
};

// ------------------------------------------------------------ transforms

void R_AxisToModelMatrix(const kaMat3 &axis, const kaVec3 &origin, float modelMatrix[16]) {
	// Each axis row fills one group of four floats, and the origin goes to elements 12 to 14, the
	// layout GL and the functions below expect.
	for (int row = 0; row < 3; row++) {
		for (int i = 0; i < 3; i++) {
			modelMatrix[row * 4 + i] = axis[row][i];
		}
		modelMatrix[row * 4 + 3] = 0.0f;
		modelMatrix[12 + row] = origin[row];
	}
	modelMatrix[15] = 1.0f;
}

// in.w is not read: the translation is added in full, as if w were 1, so this does not suit
// directions.
void R_PointTimesMatrix(const float m[16], const kaVec4 &in, kaVec4 &out) {
	for (int i = 0; i < 4; i++) {
		out[i] = in.x * m[i] + in.y * m[4 + i] + in.z * m[8 + i] + m[12 + i];
	}
}

// Substituting a local point into the plane equation moves the origin's share into d. For the
// plane x = 10 (a 1, d -10) and a model at x = 4, d becomes -6, and local x = 6 is world x = 10.
void R_GlobalPlaneToLocal(const float m[16], const kaPlane &in, kaPlane &out) {
	kaVec3 normal;
	R_GlobalVectorToLocal(m, in.Normal(), normal);
	const float d = in.d + m[12] * in.a + m[13] * in.b + m[14] * in.c;
	out.SetNormal(normal);
	out.d = d;
}

// Undoes R_GlobalPlaneToLocal. The origin's share is taken out with the normal already turned to
// world space; in the example above, -6 - 4 gives back -10.
void R_LocalPlaneToGlobal(const float m[16], const kaPlane &in, kaPlane &out) {
	kaVec3 normal;
	R_LocalVectorToGlobal(m, in.Normal(), normal);
	const float d = in.d - (normal.x * m[12] + normal.y * m[13] + normal.z * m[14]);
	out.SetNormal(normal);
	out.d = d;
}

void R_TransformModelToClip(const kaVec3 &src, const float modelMatrix[16], const float projectionMatrix[16],
	kaVec4 &eye, kaVec4 &clip) {
	R_PointTimesMatrix(modelMatrix, kaVec4(src.x, src.y, src.z, 1.0f), eye);
	for (int i = 0; i < 4; i++) {
		clip[i] = eye.x * projectionMatrix[i] + eye.y * projectionMatrix[4 + i] + eye.z * projectionMatrix[8 + i]
			+ eye.w * projectionMatrix[12 + i];
	}
}

// Depth stays in the -1..1 range here. The caller must pass a clip.w that is not zero.
void R_TransformClipToDevice(const kaVec4 &clip, const viewDef_s *, kaVec3 &ndc) {
	ndc.Set(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
}

void R_GlobalToNormalizedDeviceCoordinates(const kaVec3 &global, kaVec3 &ndc) {
	// Outside the rendering of a view the primary view stands in; with neither, the result is
	// zero.
	const viewDef_s *view = tr.currentView ? tr.currentView : tr.primaryView;
	if (!view) {
		ndc.Zero();
		return;
	}
	kaVec4 eye, clip;
	R_TransformModelToClip(global, view->worldSpace.modelViewMatrix, view->projectionMatrix, eye, clip);
	ndc.x = clip.x / clip.w;
	ndc.y = clip.y / clip.w;
	// Depth is mapped to 0..1, unlike R_TransformClipToDevice: clip z equal to w gives 1, and
	// minus w gives 0.
	ndc.z = (clip.z + clip.w) / (2.0f * clip.w);
}

// eyeZ is negative ahead of the eye. With the projection of R_SetupProjection and a near distance
// of 3, eyeZ -6 gives w 6 and z -0.006, so winZ is 0.4995. Points level with or behind the eye
// have no usable w and yield 0.
void R_TransformEyeZToWin(float eyeZ, const float projectionMatrix[16], float &winZ) {
	const float w = eyeZ * projectionMatrix[11] + projectionMatrix[15];
	if (w <= 0.0f) {
		winZ = 0.0f;
		return;
	}
	const float z = eyeZ * projectionMatrix[10] + projectionMatrix[14];
	winZ = 0.5f + 0.5f * z / w;
}

// The product applies a first and then b to a point. out must not share storage with a or b, since
// both are still read while it is written.
void myGlMultMatrix(const float a[16], const float b[16], float out[16]) {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			out[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j]
				+ a[i * 4 + 3] * b[3 * 4 + j];
		}
	}
}

// out must be a different array from in, because entries are overwritten before their mirror
// entries are read.
void R_TransposeGLMatrix(const float in[16], float out[16]) {
	for (int i = 0; i < 4; i++) {
		for (int j = 0; j < 4; j++) {
			out[i * 4 + j] = in[j * 4 + i];
		}
	}
}

// ------------------------------------------------------------ box culling

bool R_RadiusCullLocalBox(const kaBounds &bounds, const float modelMatrix[16], int numPlanes,
	const kaPlane *planes) {
	if (r_useCulling.GetInteger() == 0) {
		return false;
	}
	const kaVec3 localCenter = bounds.GetCenter();
	// Half the box diagonal, measured in local space, so the test holds for model matrices that do
	// not scale.
	const float radius = sqrtf((bounds[0] - localCenter).LengthSqr());
	kaVec3 center;
	R_LocalPointToGlobal(modelMatrix, localCenter, center);
	for (int i = 0; i < numPlanes; i++) {
		// Plane normals point out of the volume, so a centre further out than the radius puts the
		// entire box outside. A centre 12 units out with radius 10 is culled; at 9 units it is
		// kept.
		if (planes[i].Distance(center) > radius) {
			return true;
		}
	}
	return false;
}

bool R_CornerCullLocalBox(const kaBounds &bounds, const float modelMatrix[16], int numPlanes,
	const kaPlane *planes) {
	// The finer test needs r_useCulling 2 or more; at 1 only the sphere test is active.
	if (r_useCulling.GetInteger() < 2) {
		return false;
	}
	// each corner is carried to world space the first time a plane needs it
	kaVec3 corners[8];
	unsigned transformed = 0;
	for (int i = 0; i < numPlanes; i++) {
		const kaPlane &plane = planes[i];
		int j = 0;
		for (; j < 8; j++) {
			if (!(transformed & (1u << j))) {
				// The low three bits of j choose the minimum or maximum on each axis: j = 5 is
				// maximum x, minimum y, maximum z.
				const kaVec3 local(bounds[j & 1][0], bounds[(j >> 1) & 1][1], bounds[(j >> 2) & 1][2]);
				R_LocalPointToGlobal(modelMatrix, local, corners[j]);
				transformed |= 1u << j;
			}
			// One corner inside settles this plane; a corner lying exactly on it counts as
			// outside.
			if (plane.Distance(corners[j]) < 0.0f) {
				break;
			}
		}
		// The box is culled only if a single plane has the eight corners outside. A box that lies
		// outside only by several planes together is kept, which costs time but never hides
		// anything.
		if (j == 8) {
			tr.pc.c_box_cull_out++;
			return true;
		}
	}
	tr.pc.c_box_cull_in++;
	return false;
}

bool R_CullLocalBox(const kaBounds &bounds, const float modelMatrix[16], int numPlanes, const kaPlane *planes) {
	// The sphere test transforms one point instead of up to eight, so it goes first and spares
	// many boxes the corner test.
	if (R_RadiusCullLocalBox(bounds, modelMatrix, numPlanes, planes)) {
		return true;
	}
	return R_CornerCullLocalBox(bounds, modelMatrix, numPlanes, planes);
}

// ------------------------------------------------------------ screen rectangles

// Side coordinates outside -1..1 (cleared bounds among them) are held at the
// frustum's edges, so the pixel arithmetic stays inside int16.
static float SideCoordinate(float value) {
	return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

static int16_t ScreenCoordinate(float side, float size) {
	// side runs from 0 to 2 across the viewport, so half of it is the fraction of the size; the
	// result is truncated to a whole pixel.
	return int16_t(int(0.5f * side * size));
}

kaScreenRect R_ScreenRectFromViewFrustumBounds(const kaBounds &bounds) {
	kaScreenRect rect;
	rect.Clear();
	const viewDef_s *view = tr.currentView;
	if (!view) {
		return rect;
	}
	const float width = float(view->viewport.x2 - view->viewport.x1);
	const float height = float(view->viewport.y2 - view->viewport.y1);
	// Bounds have y to the left, so the largest y gives the left edge. In a 640 wide viewport, y
	// from -0.5 to 0.5 gives x1 160 and x2 480. Cleared bounds give x1 640 and x2 0, an empty
	// rectangle.
	rect.x1 = ScreenCoordinate(1.0f - SideCoordinate(bounds[1].y), width);
	rect.x2 = ScreenCoordinate(1.0f - SideCoordinate(bounds[0].y), width);
	rect.y1 = ScreenCoordinate(1.0f + SideCoordinate(bounds[0].z), height);
	rect.y2 = ScreenCoordinate(1.0f + SideCoordinate(bounds[1].z), height);
	if (r_useDepthBoundsTest.GetBool()) {
		// Bounds x is the distance ahead, while eye space looks down -Z, hence the negation.
		R_TransformEyeZToWin(-bounds[0].x, view->projectionMatrix, rect.zmin);
		R_TransformEyeZToWin(-bounds[1].x, view->projectionMatrix, rect.zmax);
	}
	return rect;
}

const kaVec4 &R_DebugColor(int index) {
	static const kaVec4 *const colors[8] = {
		&colorRed, &colorGreen, &colorBlue, &colorYellow, &colorMagenta, &colorCyan, &colorWhite, &colorPurple,
	};
	// The mask wraps indexes outside the table, negative ones included: 8 is red again and -1 is
	// purple.
	return *colors[index & 7];
}

void R_ShowColoredScreenRect(const kaScreenRect &rect, int colorIndex) {
	const viewDef_s *view = tr.currentView;
	if (rect.IsEmpty() || !view || !view->renderWorld) {
		return;
	}
	view->renderWorld->DebugScreenRect(R_DebugColor(colorIndex), rect, view);
}

// ------------------------------------------------------------ the view's space, frustum and projection

void R_SetViewMatrix(viewDef_s *viewDef) {
	viewEntity_s &world = viewDef->worldSpace;
	// Fields left over from an earlier use of the view are cleared. World coordinates are already
	// global, so the model matrix is the identity.
	world = viewEntity_s();
	R_AxisToModelMatrix(mat3_identity, vec3_origin, world.modelMatrix);

	const kaVec3 &origin = viewDef->renderView.viewOrigin;
	const kaMat3 &axis = viewDef->renderView.viewAxis;
	float viewer[16];
	for (int i = 0; i < 3; i++) {
		for (int row = 0; row < 3; row++) {
			viewer[i * 4 + row] = axis[row][i];
		}
		viewer[i * 4 + 3] = 0.0f;
		// The viewer matrix is the inverse of the view's placement: the axis transposed, and the
		// origin measured along each axis and negated.
		viewer[12 + i] = -(origin * axis[i]);
	}
	viewer[15] = 1.0f;
	// The order matters: first into the view's own axes, then to GL's. A point 10 units ahead is
	// (10, 0, 0) after the first step and has eye z -10 after the second.
	myGlMultMatrix(viewer, s_flipMatrix, world.modelViewMatrix);
}

// r_znear, a quarter of it for a view that squeezes the near plane.
static float ViewNearDistance(const viewDef_s *viewDef) {
	const float zNear = r_znear.GetFloat();
	return viewDef->renderView.squeezeNearPlane ? zNear * 0.25f : zNear;
}

void R_SetupViewFrustum(viewDef_s *viewDef) {
	const kaVec3 &origin = viewDef->renderView.viewOrigin;
	const kaMat3 &axis = viewDef->renderView.viewAxis;
	const float halfX = viewDef->renderView.fov_x * 0.5f * kaMath::M_DEG2RAD;
	const float halfY = viewDef->renderView.fov_y * 0.5f * kaMath::M_DEG2RAD;
	float xs, xc, ys, yc;
	kaMath::SinCos(halfX, xs, xc);
	kaMath::SinCos(halfY, ys, yc);

	kaPlane *planes = viewDef->frustum;
	// Normals point out of the view, as the box culls require. At 90 degrees the first normal is
	// about -0.707 forward and -0.707 left, so a point 10 units ahead lies at -7.07, inside.
	planes[0].SetNormal(-(xs * axis[0] + xc * axis[1]));
	planes[1].SetNormal(-(xs * axis[0] - xc * axis[1]));
	planes[2].SetNormal(-(ys * axis[0] + yc * axis[2]));
	planes[3].SetNormal(-(ys * axis[0] - yc * axis[2]));
	// The fifth plane rejects what is behind the eye. It passes through the eye like the others,
	// and no plane limits the distance.
	planes[4].SetNormal(-axis[0]);
	for (int i = 0; i < 5; i++) {
		planes[i].FitThroughPoint(origin);
	}

	kaFrustum &frustum = viewDef->viewFrustum;
	frustum = kaFrustum();
	frustum.SetOrigin(origin);
	frustum.SetAxis(axis);
	// The extents are half widths at the far distance, which is why the half angles are used.
	const float dLeft = VIEW_FRUSTUM_FAR * tanf(halfX);
	const float dUp = VIEW_FRUSTUM_FAR * tanf(halfY);
	const float dNear = ViewNearDistance(viewDef);
	// 180 degrees or more has no positive extent: the frustum stays invalid
	// and R_RenderViewInternal skips such a view
	if (dLeft > 0.0f && dUp > 0.0f && std::isfinite(dLeft) && std::isfinite(dUp) && dNear < VIEW_FRUSTUM_FAR) {
		frustum.SetSize(dNear, VIEW_FRUSTUM_FAR, dLeft, dUp);
	}
}

// The next value in 0..1 of the projection's jitter, from one sequence for
// the whole run.
static float JitterRandom() {
	static uint32_t seed = 0;
	// Unsigned overflow wraps by definition, so the sequence is repeatable. The low 15 bits
	// divided by 32768 stay below 1.
	seed = seed * 69069u + 1u;
	return float(seed & 0x7fff) / 32768.0f;
}

void R_SetupProjection(viewDef_s *viewDef) {
	const float zNear = ViewNearDistance(viewDef);
	float ymax = zNear * tanf(viewDef->renderView.fov_y * kaMath::PI / 360.0f);
	float xmax = zNear * tanf(viewDef->renderView.fov_x * kaMath::PI / 360.0f);
	float xmin = -xmax, ymin = -ymax;
	const float width = xmax - xmin;
	const float height = ymax - ymin;

	if (r_jitter.GetBool()) {
		const float jx = JitterRandom();
		const float jy = JitterRandom();
		const kaScreenRect &vp = viewDef->viewport;
		// Both edges move by the same amount, so the field of view is unchanged and the image
		// shifts by less than one pixel. For x1 0 and x2 639 the step is width / 640.
		const float dx = jx * width / float(vp.x2 - vp.x1 + 1);
		const float dy = jy * height / float(vp.y2 - vp.y1 + 1);
		xmin += dx;
		xmax += dx;
		ymin += dy;
		ymax += dy;
	}

	// no far plane: depth approaches 0.999 of the range at infinity, which
	// keeps stencil shadow caps at infinity inside the clip volume
	float *p = viewDef->projectionMatrix;
	for (int i = 0; i < 16; i++) {
		p[i] = 0.0f;
	}
	p[0] = 2.0f * zNear / width;
	p[5] = 2.0f * zNear / height;
	// Zero for a symmetric view; only the jitter makes these two terms differ from it.
	p[8] = (xmax + xmin) / width;
	p[9] = (ymax + ymin) / height;
	p[10] = -0.999f;
	// Clip w becomes the distance ahead of the eye, which R_TransformEyeZToWin relies on to reject
	// points behind it.
	p[11] = -1.0f;
	p[14] = -2.0f * zNear;
}

// ------------------------------------------------------------ draw-surface order

int R_QsortSurfaces(const void *a, const void *b) {
	// The array being sorted holds pointers, so qsort passes pointers to pointers.
	const drawSurf_t *ea = *static_cast<const drawSurf_t *const *>(a);
	const drawSurf_t *eb = *static_cast<const drawSurf_t *const *>(b);
	// Comparing avoids turning a small difference into an int, where it could become 0. Surfaces
	// with equal sort values may end up in any order, since qsort is not stable.
	if (ea->sort < eb->sort) {
		return -1;
	}
	if (ea->sort > eb->sort) {
		return 1;
	}
	return 0;
}

// ------------------------------------------------------------ rendering a view

// The world-space bounds of everything the view found: the light volumes and
// the entities' reference bounds; cleared when it found nothing.
static kaBounds VisibleBounds(const viewDef_s *parms) {
	kaBounds bounds;
	bounds.Clear();
	for (const viewLight_s *vLight = parms->viewLights; vLight; vLight = vLight->next) {
		if (vLight->frustumTris) {
			// Light volumes are stored in world space and can be added directly, whereas entity
			// bounds are local and have to be carried over corner by corner.
			bounds.AddBounds(vLight->frustumTris->bounds);
		}
	}
	for (const viewEntity_s *vEntity = parms->viewEntitys; vEntity; vEntity = vEntity->next) {
		if (!vEntity->entityDef) {
			continue;
		}
		const kaBounds &local = vEntity->entityDef->referenceBounds;
		for (int j = 0; j < 8; j++) {
			const kaVec3 corner(local[j & 1][0], local[(j >> 1) & 1][1], local[(j >> 2) & 1][2]);
			kaVec3 global;
			R_LocalPointToGlobal(vEntity->modelMatrix, corner, global);
			bounds.AddPoint(global);
		}
	}
	return bounds;
}

// Whether the session is recording a render demo.
static bool RecordingRenderDemo() {
	return session->RenderDemoWriteFile();
}

void R_RenderViewInternal(viewDef_s *parms) {
	const renderView_s &view = parms->renderView;
	// Tested before any renderer state is changed, so there is nothing to restore.
	if (view.width <= 0 || view.height <= 0) {
		return;
	}
	tr.viewSerial++;
	// Views can nest, so each later return puts the outer view back; missing one would leave
	// tr.currentView on a finished view.
	viewDef_s *oldView = tr.currentView;
	tr.currentView = parms;
	tr.sortBias = 0.0f;

	R_SetViewMatrix(parms);
	R_SetupViewFrustum(parms);
	R_SetupProjection(parms);
	// Checked after the three setup steps and before the world is searched, so an unusable view
	// adds no lights, entities or surfaces.
	if (!parms->viewFrustum.IsValid()) {
		common->Warning("R_RenderView: field of view %f x %f is 180 degrees or more", view.fov_x, view.fov_y);
		tr.currentView = oldView;
		return;
	}

	parms->renderWorld->FindViewLightsAndEntities();

	// Needs the lists the search has just filled; tightening the frustum first keeps it from
	// reaching past what was found.
	parms->viewFrustum.ConstrainToBounds(VisibleBounds(parms));
	const float farDistance = r_useFrustumFarDistance.GetFloat();
	// a far distance that does not pass the near plane would empty the frustum
	if (farDistance > 0.0f && farDistance > parms->viewFrustum.GetNearDistance()) {
		parms->viewFrustum.MoveFarDistance(farDistance);
	}

	// Surfaces are added before unneeded lights are removed, and the sort has to wait until the
	// surface list is complete.
	R_AddLightSurfaces();
	R_AddModelSurfaces();
	R_RemoveUnecessaryViewLights();

	if (parms->drawSurfs && parms->numDrawSurfs > 1) {
		qsort(parms->drawSurfs, size_t(parms->numDrawSurfs), sizeof(parms->drawSurfs[0]), R_QsortSurfaces);
	}

	// R_GenerateSubViews runs whatever the setting. With r_subviewOnly, a view that produced
	// subviews queues no draw command of its own.
	if (R_GenerateSubViews() && r_subviewOnly.GetBool()) {
		tr.currentView = oldView;
		return;
	}

	if (RecordingRenderDemo()) {
		parms->renderWorld->WriteVisibleDefs(parms);
	}

	// Comes last, once the view's surfaces are sorted and its subviews generated.
	R_AddDrawViewCmd(parms);
	tr.currentView = oldView;
}

void R_RenderView(viewDef_s *parms) {
	// Particle lights are submitted before the view searches for its lights. This runs even for a
	// view with no area, because the size is checked only in R_RenderViewInternal.
	R_ParticleLightSubmit(parms);
	R_RenderViewInternal(parms);
}
