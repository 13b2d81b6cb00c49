// Turning a filled-in view definition into a queued draw-view command: the
// view's matrices, frustum and projection, the hand-off to the render world
// for visible lights and entities, the draw-surface sort and the subviews;
// and the matrix and coordinate transforms, the box culls and the screen
// rectangles the whole front end uses.
//
// Matrices are float[16], column-major: elements 0-2 the first axis, 4-6 the
// second, 8-10 the third, 12-14 the translation. Planes face outward: a
// positive distance is outside.
#pragma once

#include "kalib/bv/Bounds.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"

// How far the view frustum reaches before it is constrained to what is seen.
static const float VIEW_FRUSTUM_FAR = 262144.0f;

// Hands the view to the particle lights, then renders it.
void R_RenderView(viewDef_s *parms);
// Builds the view and queues its draw-view command; the render system's
// current view is this one only while it is being built.
void R_RenderViewInternal(viewDef_s *parms);

void R_SetViewMatrix(viewDef_s *viewDef);
void R_SetupViewFrustum(viewDef_s *viewDef);
void R_SetupProjection(viewDef_s *viewDef);

// True when the local box lies wholly on the positive side of one of the
// world-space planes: the radius test, then the corner test.
bool R_CullLocalBox(const kaBounds &bounds, const float modelMatrix[16], int numPlanes, const kaPlane *planes);
// The box's enclosing sphere against the planes; never culls with r_useCulling 0.
bool R_RadiusCullLocalBox(const kaBounds &bounds, const float modelMatrix[16], int numPlanes, const kaPlane *planes);
// The eight corners against the planes; never culls with r_useCulling below 2.
bool R_CornerCullLocalBox(const kaBounds &bounds, const float modelMatrix[16], int numPlanes, const kaPlane *planes);

// The pixel rectangle of the view frustum's projection bounds (x the distance
// along the view direction, y and z side coordinates in -1..1, y to the left),
// with its depth range from the current view's projection when
// r_useDepthBoundsTest is set.
kaScreenRect R_ScreenRectFromViewFrustumBounds(const kaBounds &bounds);
// One of the eight debug colours, by an index taken modulo 8.
const kaVec4 &R_DebugColor(int index);
// Debug: outlines a non-empty rectangle in the current view in one of eight colours.
void R_ShowColoredScreenRect(const kaScreenRect &rect, int colorIndex);

// The draw-surface order: ascending sort key; arguments are drawSurf_t pointers.
int R_QsortSurfaces(const void *a, const void *b);

// ------------------------------------------------------------ transforms

void R_AxisToModelMatrix(const kaMat3 &axis, const kaVec3 &origin, float modelMatrix[16]);
// The point and vector transforms are inline: the culls and the interactions
// call them for every box corner and light, where a call cost about as much
// as the arithmetic.
inline void R_LocalPointToGlobal(const float m[16], const kaVec3 &in, kaVec3 &out) {
	for (int i = 0; i < 3; i++) {
		out[i] = in.x * m[i] + in.y * m[4 + i] + in.z * m[8 + i] + m[12 + i];
	}
}
// The local point with w taken as 1.
void R_PointTimesMatrix(const float modelMatrix[16], const kaVec4 &in, kaVec4 &out);
inline void R_LocalVectorToGlobal(const float m[16], const kaVec3 &in, kaVec3 &out) {
	for (int i = 0; i < 3; i++) {
		out[i] = in.x * m[i] + in.y * m[4 + i] + in.z * m[8 + i];
	}
}
// The inverse of a rigid model matrix applied to a point, a vector and a plane.
inline void R_GlobalVectorToLocal(const float m[16], const kaVec3 &in, kaVec3 &out) {
	for (int i = 0; i < 3; i++) {
		out[i] = in.x * m[4 * i] + in.y * m[4 * i + 1] + in.z * m[4 * i + 2];
	}
}
inline void R_GlobalPointToLocal(const float m[16], const kaVec3 &in, kaVec3 &out) {
	const kaVec3 t(in.x - m[12], in.y - m[13], in.z - m[14]);
	R_GlobalVectorToLocal(m, t, out);
}
void R_GlobalPlaneToLocal(const float modelMatrix[16], const kaPlane &in, kaPlane &out);
void R_LocalPlaneToGlobal(const float modelMatrix[16], const kaPlane &in, kaPlane &out);
// A model-space point to eye space under modelMatrix (a model-view matrix),
// then to clip space under the projection.
void R_TransformModelToClip(const kaVec3 &src, const float modelMatrix[16], const float projectionMatrix[16],
	kaVec4 &eye, kaVec4 &clip);
// clip.xyz / clip.w.
void R_TransformClipToDevice(const kaVec4 &clip, const viewDef_s *view, kaVec3 &ndc);
// A world point through the current (else the primary) view: x and y in
// -1..1, z a depth in 0..1; zero when there is no view at all.
void R_GlobalToNormalizedDeviceCoordinates(const kaVec3 &global, kaVec3 &ndc);
// The window depth (0..1) of an eye-space z; 0 at or behind the eye plane.
void R_TransformEyeZToWin(float eyeZ, const float projectionMatrix[16], float &winZ);
void myGlMultMatrix(const float a[16], const float b[16], float out[16]);
void R_TransposeGLMatrix(const float in[16], float out[16]);

// ------------------------------------------------------------ what a view calls

// The particle lights gathered in the last view of the same world become lights.
void R_ParticleLightSubmit(viewDef_s *viewDef);
// The passes over the current view that fill in its surfaces.
void R_AddLightSurfaces();
void R_AddModelSurfaces();
void R_RemoveUnecessaryViewLights();
// Renders the subviews the current view's surfaces need; true when any was handled.
bool R_GenerateSubViews();
// Renders the subviews one surface needs (a mirror in place, or the render
// stages of its material); true when the surface was handled.
bool R_GenerateSurfaceSubview(const drawSurf_t *drawSurf);
