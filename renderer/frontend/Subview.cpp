// Subviews: the views of the world that some surfaces show, rendered before
// the view that shows them. A mirror drawn in place is a view reflected in
// the surface's plane and scissored to where the surface is on screen; a
// mirror, x-ray or remote-camera stage renders a 640 x 480 view into a
// texture once per frame. Also the precise screen cull of a surface that the
// GUI surfaces use.
#include <initializer_list>

#include "kalib/geometry/Winding.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/frontend/ViewSurfaces.h"
#include "renderer/material/Image.h"
#include "renderer/material/Material.h"

// How far the triangles are clipped inside the view's side planes.
static const float PRECISE_CULL_EPSILON = 0.1f;
// How far in front of a mirror its reflected view starts looking for its area.
static const float MIRROR_AREA_OFFSET = 16.0f;

// ------------------------------------------------------------ the precise cull

// Frustum-side bits of a clip-space point.
static int ClipFlags(const kaVec4 &clip) {
	int flags = 0;
	flags |= clip.x >= clip.w ? 1 : (clip.x <= -clip.w ? 2 : 0);
	flags |= clip.y >= clip.w ? 4 : (clip.y <= -clip.w ? 8 : 0);
	flags |= clip.z >= clip.w ? 16 : (clip.z <= -clip.w ? 32 : 0);
	return flags;
}

bool R_PreciseCullSurface(const drawSurf_t *drawSurf, kaBounds &ndcBounds) {
	const srfTriangles_s *tri = drawSurf->geo;
	const viewDef_s *view = tr.currentView;
	ndcBounds.Clear();
	if (!tri || !tri->verts || !view) {
		return true;
	}
	int outsideAll = ~0;
	for (int i = 0; i < tri->numVerts && outsideAll; i++) {
		kaVec4 eye, clip;
		R_TransformModelToClip(tri->verts[i].xyz, drawSurf->space->modelViewMatrix, view->projectionMatrix, eye, clip);
		outsideAll &= ClipFlags(clip);
	}
	if (outsideAll) {
		return true;
	}

	kaVec3 localView;
	R_GlobalPointToLocal(drawSurf->space->modelMatrix, view->renderView.viewOrigin, localView);
	for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
		const kaVec3 &a = tri->verts[tri->indexes[i]].xyz;
		const kaVec3 &b = tri->verts[tri->indexes[i + 1]].xyz;
		const kaVec3 &c = tri->verts[tri->indexes[i + 2]].xyz;
		// a GUI nested in another GUI may be seen from either side
		if (tr.guiDepth == 0 && ((c - a).Cross(b - a)) * (a - localView) >= 0.0f) {
			return true;
		}
		kaFixedWinding w;
		for (const kaVec3 *corner : {&a, &b, &c}) {
			kaVec3 global;
			R_LocalPointToGlobal(drawSurf->space->modelMatrix, *corner, global);
			w.AddPoint(global);
		}
		bool left = true;
		for (int j = 0; j < 4 && left; j++) {
			left = w.ClipInPlace(-view->frustum[j], PRECISE_CULL_EPSILON);
		}
		for (int j = 0; left && j < w.GetNumPoints(); j++) {
			kaVec3 ndc;
			R_GlobalToNormalizedDeviceCoordinates(w[j].ToVec3(), ndc);
			ndcBounds.AddPoint(ndc);
		}
	}
	return ndcBounds.IsCleared();
}

// ------------------------------------------------------------ the subview records

// The pixel rectangle of normalised-device bounds in the current view,
// relative to its viewport as every scissor is.
static kaScreenRect ScissorFromBounds(const viewDef_s *view, const kaBounds &ndc) {
	const kaScreenRect &v = view->viewport;
	const float width = float(v.x2 - v.x1 + 1) * 0.5f;
	const float height = float(v.y2 - v.y1 + 1) * 0.5f;
	kaScreenRect r = view->scissor;
	r.x1 = int16_t(int(width * (ndc[0].x + 1.0f)));
	r.y1 = int16_t(int(height * (ndc[0].y + 1.0f)));
	r.x2 = int16_t(int(width * (ndc[1].x + 1.0f)));
	r.y2 = int16_t(int(height * (ndc[1].y + 1.0f)));
	r.Expand();
	r.Intersect(view->scissor);
	return r;
}

// A frame-memory copy of the current view to change into a subview.
static viewDef_s *R_CopyCurrentView() {
	viewDef_s *parms = static_cast<viewDef_s *>(R_FrameAlloc(sizeof(viewDef_s)));
	*parms = *tr.currentView;
	parms->renderView.viewId = 0;
	parms->isSubview = true;
	return parms;
}

// The view reflected in the surface's plane, or null when its first triangle
// has no plane.
static viewDef_s *R_MirrorViewBySurface(const drawSurf_t *drawSurf) {
	const srfTriangles_s *tri = drawSurf->geo;
	if (tri->numIndexes < 3) {
		return nullptr;
	}
	kaPlane localPlane;
	const kaVec3 &p1 = tri->verts[tri->indexes[0]].xyz;
	const kaVec3 &p2 = tri->verts[tri->indexes[1]].xyz;
	const kaVec3 &p3 = tri->verts[tri->indexes[2]].xyz;
	if (!localPlane.FromPoints(p1, p2, p3, true)) {
		return nullptr;
	}
	viewDef_s *parms = R_CopyCurrentView();
	parms->isMirror = true;
	kaPlane plane;
	R_LocalPlaneToGlobal(drawSurf->space->modelMatrix, localPlane, plane);
	const kaVec3 &n = plane.Normal();
	renderView_s &view = parms->renderView;
	view.viewOrigin -= 2.0f * plane.Distance(view.viewOrigin) * n;
	for (int i = 0; i < 3; i++) {
		view.viewAxis[i] -= 2.0f * (n * view.viewAxis[i]) * n;
	}
	const kaVec3 center = tri->bounds.GetCenter() + MIRROR_AREA_OFFSET * localPlane.Normal();
	R_LocalPointToGlobal(drawSurf->space->modelMatrix, center, parms->initialViewAreaOrigin);
	parms->numClipPlanes = 1;
	parms->clipPlanes[0] = plane;
	return parms;
}

// Crops the render to the stage's size and gives the subview the whole
// 640 x 480 screen of it.
static void R_SetTextureSubviewScreen(viewDef_s *parms, const textureStage_t *stage, const drawSurf_t *drawSurf) {
	tr.CropRenderSize(stage->dynamicWidth, stage->dynamicHeight, true);
	parms->renderView.x = 0;
	parms->renderView.y = 0;
	parms->renderView.width = SCREEN_WIDTH;
	parms->renderView.height = SCREEN_HEIGHT;
	tr.RenderViewToViewport(&parms->renderView, &parms->viewport);
	parms->scissor.x1 = 0;
	parms->scissor.y1 = 0;
	parms->scissor.x2 = int16_t(parms->viewport.x2 - parms->viewport.x1);
	parms->scissor.y2 = int16_t(parms->viewport.y2 - parms->viewport.y1);
	parms->superView = tr.currentView;
	parms->subviewSurface = drawSurf;
}

// Renders the subview and captures it into the stage's image.
static void R_RenderTextureSubview(viewDef_s *parms, textureStage_t *stage, const char *imageName) {
	R_RenderView(parms);
	stage->lastRenderFrame = tr.frameNumber;
	tr.CaptureRenderToImage(imageName);
	tr.UnCrop();
}

// Whether the stage still needs its render this frame; a stage without a
// size has nothing to render into.
static bool R_StageNeedsRender(const textureStage_t *stage) {
	return stage->lastRenderFrame != tr.frameNumber && stage->dynamicWidth > 0 && stage->dynamicHeight > 0;
}

static void R_MirrorRender(const drawSurf_t *drawSurf, textureStage_t *stage, kaScreenRect) {
	if (!R_StageNeedsRender(stage)) {
		return;
	}
	viewDef_s *parms = R_MirrorViewBySurface(drawSurf);
	if (!parms) {
		return;
	}
	R_SetTextureSubviewScreen(parms, stage, drawSurf);
	parms->isMirror = parms->isMirror != tr.currentView->isMirror;
	stage->image = globalImages->imgScratch;
	R_RenderTextureSubview(parms, stage, "_scratch");
}

static void R_XrayRender(const drawSurf_t *drawSurf, textureStage_t *stage, kaScreenRect) {
	if (!R_StageNeedsRender(stage)) {
		return;
	}
	viewDef_s *parms = R_CopyCurrentView();
	parms->isXraySubview = true;
	R_SetTextureSubviewScreen(parms, stage, drawSurf);
	stage->image = globalImages->imgScratch2;
	R_RenderTextureSubview(parms, stage, "_scratch2");
}

static void R_RemoteRender(const drawSurf_t *drawSurf, textureStage_t *stage) {
	if (!R_StageNeedsRender(stage)) {
		return;
	}
	const kaRenderEntityLocal *def = drawSurf->space->entityDef;
	if (!def || !def->parms.remoteView) {
		return;
	}
	viewDef_s *parms = R_CopyCurrentView();
	parms->isMirror = false;
	parms->renderView = *def->parms.remoteView;
	parms->renderView.viewId = 0;
	parms->initialViewAreaOrigin = parms->renderView.viewOrigin;
	R_SetTextureSubviewScreen(parms, stage, drawSurf);
	if (!stage->image) {
		stage->image = globalImages->imgScratch;
	}
	R_RenderTextureSubview(parms, stage, stage->image ? stage->image->name.c_str() : "_scratch");
}

// ------------------------------------------------------------ generating them

// Whether a view on the way up to the current one was made for the surface.
static bool R_SurfaceIsLookedThrough(const drawSurf_t *drawSurf) {
	for (const viewDef_s *view = tr.currentView; view; view = view->superView) {
		const drawSurf_t *through = view->subviewSurface;
		if (through && through->geo == drawSurf->geo && through->space->entityDef == drawSurf->space->entityDef) {
			return true;
		}
	}
	return false;
}

// The scissor again as the locked view sees the surface.
static void R_LockedSurfaceScissor(const drawSurf_t *drawSurf, kaScreenRect &scissor) {
	viewDef_s *previous = tr.currentView;
	viewDef_s *locked = &tr.lockedViews[1];
	tr.currentView = locked;
	kaBounds ndcBounds;
	if (R_PreciseCullSurface(drawSurf, ndcBounds)) {
		scissor.Clear();
	} else {
		scissor.Intersect(ScissorFromBounds(locked, ndcBounds));
	}
	tr.currentView = previous;
}

bool R_GenerateSurfaceSubview(const drawSurf_t *drawSurf) {
	if (r_skipSubviews.GetInteger()) {
		return false;
	}
	kaBounds ndcBounds;
	if (R_PreciseCullSurface(drawSurf, ndcBounds) || R_SurfaceIsLookedThrough(drawSurf)) {
		return false;
	}
	kaScreenRect scissor = ScissorFromBounds(tr.currentView, ndcBounds);
	if (scissor.IsEmpty()) {
		return false;
	}
	if (r_lockSurfaces.GetBool() && tr.currentView == tr.primaryView) {
		R_LockedSurfaceScissor(drawSurf, scissor);
	}

	const kaMaterial *shader = drawSurf->material;
	if (shader->sort != SORT_SUBVIEW) {
		for (int i = 0; i < shader->stageCount; i++) {
			textureStage_t *stage = &shader->stages[i].texture;
			switch (stage->dynamicImage) {
			case DI_MIRROR_RENDER:
				R_MirrorRender(drawSurf, stage, scissor);
				break;
			case DI_XRAY_RENDER:
				R_XrayRender(drawSurf, stage, scissor);
				break;
			case DI_REMOTE_RENDER:
				R_RemoteRender(drawSurf, stage);
				break;
			}
		}
		return true;
	}

	viewDef_s *parms = R_MirrorViewBySurface(drawSurf);
	if (!parms) {
		return false;
	}
	parms->scissor = scissor;
	parms->superView = tr.currentView;
	parms->subviewSurface = drawSurf;
	parms->isMirror = parms->isMirror != tr.currentView->isMirror;
	R_RenderView(parms);
	return true;
}

bool R_GenerateSubViews() {
	if (r_skipSubviews.GetInteger()) {
		return false;
	}
	const viewDef_s *view = tr.currentView;
	bool subviews = false;
	for (int i = 0; i < view->numDrawSurfs; i++) {
		const drawSurf_t *drawSurf = view->drawSurfs[i];
		if (drawSurf->material && drawSurf->material->needsSubview && R_GenerateSurfaceSubview(drawSurf)) {
			subviews = true;
		}
	}
	return subviews;
}
