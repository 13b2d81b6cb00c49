// The GUI model: runs of 2D primitives per material and colour, clipped to
// the virtual screen, emitted as draw surfaces of a view in frame memory, and
// the model's payload in render demos.
#include "renderer/GuiModel.h"

#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/files/DemoFile.h"
#include "kalib/Str.h"
#include "kalib/geometry/Winding.h"
#include "kalib/services/Common.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"

namespace {

// A vertex of the screen plane: the normal faces the viewer, the tangents run
// along the screen's axes. The colour is white, so stages that modulate by
// vertex colour keep the surface colour they get as shader parameters.
void ScreenVert(kaDrawVert &v, float x, float y, float z, float s, float t) {
	v.xyz.Set(x, y, z);
	v.st.Set(s, t);
	v.normal.Set(0.0f, 0.0f, 1.0f);
	v.tangents[0].Set(1.0f, 0.0f, 0.0f);
	v.tangents[1].Set(0.0f, 1.0f, 0.0f);
	memset(v.color, 255, sizeof(v.color));
}

// Column-major orthographic projection of the virtual screen: x in [0, 640]
// to [-1, 1], y in [0, 480] to [1, -1].
void ScreenProjection(float m[16]) {
	memset(m, 0, 16 * sizeof(float));
	m[0] = 2.0f / SCREEN_WIDTH;
	m[5] = -2.0f / SCREEN_HEIGHT;
	// Depth becomes -2z - 1, so the z of 0 that the 2D pictures use lands on -1, the near end of
	// the clip range. Across, x = 640 gives 640 * 2/640 - 1 = 1; down, y = 480 gives 480 * -2/480
	// + 1 = -1.
	m[10] = -2.0f;
	m[12] = -1.0f;
	m[13] = 1.0f;
	m[14] = -1.0f;
	m[15] = 1.0f;
}

void Identity(float m[16]) {
	memset(m, 0, 16 * sizeof(float));
	m[0] = m[5] = m[10] = m[15] = 1.0f;
}

}  // namespace

// surf stays null until Clear or ReadFromDemo gives the model a surface. One of them has to run
// before SetColor or a drawing call, which read through surf.
kaGuiModel::kaGuiModel() : surf(nullptr) {
	surfaces.SetGranularity(16);
	indexes.SetGranularity(1000);
	verts.SetGranularity(1000);
}

// ------------------------------------------------------------ surfaces

void kaGuiModel::AdvanceSurf() {
	// The new surface starts where the vertex and index lists end now and inherits the state of
	// the one before it. A caller therefore changes only the material or the colour and keeps the
	// other.
	guiModelSurface_t s;
	if (surfaces.Num()) {
		s.material = surf->material;
		memcpy(s.color, surf->color, sizeof(s.color));
	} else {
		s.material = tr.fallbackMaterial;
		s.color[0] = s.color[1] = s.color[2] = s.color[3] = 1.0f;
	}
	s.firstVert = verts.Num();
	s.numVerts = 0;
	s.firstIndex = indexes.Num();
	s.numIndexes = 0;
	surfaces.Append(s);
	// Append can move the list's storage, so surf is taken again from the list and not kept across
	// the call.
	surf = &surfaces[surfaces.Num() - 1];
}

// The lists are emptied before AdvanceSurf, which then does not read the old surf. The model ends
// up with one empty surface, white and with the fallback material, ready for drawing.
void kaGuiModel::Clear() {
	surfaces.SetNum(0, false);
	indexes.SetNum(0, false);
	verts.SetNum(0, false);
	AdvanceSurf();
}

void kaGuiModel::SetColor(float r, float g, float b, float a) {
	if (!glConfig.isInitialized) {
		return;
	}
	if (r == surf->color[0] && g == surf->color[1] && b == surf->color[2] && a == surf->color[3]) {
		return;
	}
	// Vertices already in the surface were drawn in the old colour, so they keep it and a new
	// surface begins. An empty surface is recoloured in place: two SetColor calls with no drawing
	// between them add no surface.
	if (surf->numVerts) {
		AdvanceSurf();
	}
	surf->color[0] = r;
	surf->color[1] = g;
	surf->color[2] = b;
	surf->color[3] = a;
}

// The material must not be null, as it is dereferenced; the drawing calls test it first. As in
// SetColor, a surface that holds vertices is closed and an empty one is reused.
void kaGuiModel::SwitchMaterial(const kaMaterial *material) {
	if (material == surf->material) {
		return;
	}
	if (surf->numVerts) {
		AdvanceSurf();
	}
	const_cast<kaMaterial *>(material)->EnsureNotPurged();
	surf->material = material;
}

// Reserves nv vertices and ni indexes at the ends of the lists and counts them in the current
// surface; the caller has to fill them all. The pointers hold only until the lists grow again.
// Indexes count from the surface's first vertex: with firstVert 100 and 108 vertices in the list,
// the base is 8.
kaDrawVert *kaGuiModel::AllocPrim(const kaMaterial *material, int nv, int ni, int **indexOut, int *baseOut) {
	// This comes first because it may start a new surface, and the base below is measured from
	// that surface's firstVert.
	SwitchMaterial(material);
	const int firstVert = verts.Num();
	const int firstIndex = indexes.Num();
	verts.AssureSize(firstVert + nv);
	indexes.AssureSize(firstIndex + ni);
	surf->numVerts += nv;
	surf->numIndexes += ni;
	*indexOut = indexes.Ptr() + firstIndex;
	*baseOut = firstVert - surf->firstVert;
	return verts.Ptr() + firstVert;
}

// ------------------------------------------------------------ drawing

void kaGuiModel::DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	const kaMaterial *material) {
	if (!material || !glConfig.isInitialized) {
		return;
	}
	// clip to the screen, cutting the texture range in proportion
	if (x < 0.0f) {
		// The texture edge is cut while w is still the old width. With x = -10, w = 40 and s from
		// 0 to 1, s1 becomes 0.25, w 30 and x 0. A zero w divides by zero here, but w is then
		// negative and the size test below drops the picture.
		s1 -= (s2 - s1) * x / w;
		w += x;
		x = 0.0f;
	}
	if (y < 0.0f) {
		t1 -= (t2 - t1) * y / h;
		h += y;
		y = 0.0f;
	}
	if (x + w > SCREEN_WIDTH) {
		// Uses the range and width left by the cut on the left, which are still in proportion.
		// With x = 620, w = 40 and s from 0 to 1, s2 becomes 0.5 and w 20.
		s2 -= (s2 - s1) * (x + w - SCREEN_WIDTH) / w;
		w = SCREEN_WIDTH - x;
	}
	if (y + h > SCREEN_HEIGHT) {
		t2 -= (t2 - t1) * (y + h - SCREEN_HEIGHT) / h;
		h = SCREEN_HEIGHT - y;
	}
	// Written as a negated test so that a NaN size is dropped too, along with pictures wholly off
	// the screen.
	if (!(w > 0.0f) || !(h > 0.0f)) {
		return;
	}

	int *idx;
	int base;
	kaDrawVert *v = AllocPrim(material, 4, 6, &idx, &base);
	ScreenVert(v[0], x, y, 0.0f, s1, t1);
	ScreenVert(v[1], x + w, y, 0.0f, s2, t1);
	ScreenVert(v[2], x + w, y + h, 0.0f, s2, t2);
	ScreenVert(v[3], x, y + h, 0.0f, s1, t2);
	// The corners run from top left through top right and bottom right to bottom left. Both
	// triangles share the diagonal 0-2 and wind clockwise on the screen.
	static const int quad[6] = {3, 0, 2, 2, 0, 1};
	for (int i = 0; i < 6; i++) {
		idx[i] = base + quad[i];
	}
}

// Unlike the rectangle form, this does not clip: points beyond the virtual screen go into the
// model as given.
void kaGuiModel::DrawStretchTri(const kaVec2 &p1, const kaVec2 &p2, const kaVec2 &p3, const kaVec2 &t1,
	const kaVec2 &t2, const kaVec2 &t3, const kaMaterial *material) {
	if (!material || !glConfig.isInitialized) {
		return;
	}
	int *idx;
	int base;
	kaDrawVert *v = AllocPrim(material, 3, 3, &idx, &base);
	ScreenVert(v[0], p1.x, p1.y, 0.0f, t1.x, t1.y);
	ScreenVert(v[1], p2.x, p2.y, 0.0f, t2.x, t2.y);
	ScreenVert(v[2], p3.x, p3.y, 0.0f, t3.x, t3.y);
	// The first two points are swapped, which turns the winding round: points given
	// counter-clockwise on the screen come out clockwise, like the triangles of DrawStretchPic.
	idx[0] = base + 1;
	idx[1] = base + 0;
	idx[2] = base + 2;
}

void kaGuiModel::DrawStretchPic(const kaDrawVert *dverts, const int *dindexes, int vertCount, int indexCount,
	const kaMaterial *material, bool clip, float minX, float minY, float maxX, float maxY) {
	if (!glConfig.isInitialized || !dverts || !dindexes || !vertCount || !indexCount || !material) {
		return;
	}
	// The material is switched before either path looks at surf, since both measure their indexes
	// from the current surface's first vertex.
	SwitchMaterial(material);
	if (clip) {
		// This path finds its vertices through the indexes, so vertCount plays no part. It builds
		// new vertices with ScreenVert, so the source's colours and normals are lost; the
		// unclipped path below copies the vertices whole.
		AppendClipped(dverts, dindexes, indexCount, minX, minY, maxX, maxY);
		return;
	}
	const int offset = verts.Num() - surf->firstVert;
	const int firstIndex = indexes.Num();
	for (int i = 0; i < vertCount; i++) {
		verts.Append(dverts[i]);
	}
	indexes.AssureSize(firstIndex + indexCount);
	int *idx = indexes.Ptr() + firstIndex;
	for (int i = 0; i < indexCount; i++) {
		// The caller's indexes count from dverts[0]. If the surface already holds 4 vertices,
		// index 0 becomes 4.
		idx[i] = dindexes[i] + offset;
	}
	surf->numVerts += vertCount;
	surf->numIndexes += indexCount;
}

// Each triangle cut to the rectangle and added as a fan; a trailing partial
// triangle of the index list is ignored.
void kaGuiModel::AppendClipped(const kaDrawVert *dverts, const int *dindexes, int indexCount, float minX,
	float minY, float maxX, float maxY) {
	// The normals point into the rectangle, so the distance is positive inside, the side that is
	// kept. With minX = 10, a point at x = 15 has distance 15 - 10 = 5 from the first edge.
	const kaPlane edges[4] = {
		kaPlane(1.0f, 0.0f, 0.0f, -minX),
		kaPlane(-1.0f, 0.0f, 0.0f, maxX),
		kaPlane(0.0f, 1.0f, 0.0f, -minY),
		kaPlane(0.0f, -1.0f, 0.0f, maxY),
	};
	for (int i = 0; i + 2 < indexCount; i += 3) {
		kaFixedWinding w;
		bool outside = false;
		for (int j = 0; j < 3; j++) {
			const kaDrawVert &dv = dverts[dindexes[i + j]];
			// The texture coordinates travel with the position, so points made by the clipping get
			// interpolated ones.
			w.AddPoint(kaVec5(dv.xyz, dv.st));
			outside |= dv.xyz.x < minX || dv.xyz.x > maxX || dv.xyz.y < minY || dv.xyz.y > maxY;
		}
		// A triangle wholly inside skips the clipping and keeps its three points as they are.
		if (outside) {
			for (int e = 0; e < 4 && w.GetNumPoints(); e++) {
				w.ClipInPlace(edges[e], 0.1f);
			}
		}
		const int n = w.GetNumPoints();
		if (n < 3) {
			continue;
		}
		const int first = verts.Num() - surf->firstVert;
		for (int j = 0; j < n; j++) {
			ScreenVert(verts.Alloc(), w[j].x, w[j].y, w[j].z, w[j].s, w[j].t);
		}
		// The clipped shape is convex, so a fan from its first point covers it. Five points give
		// 0-1-2, 0-2-3 and 0-3-4, the (5 - 2) * 3 = 9 indexes counted below.
		for (int k = 2; k < n; k++) {
			indexes.Append(first);
			indexes.Append(first + k - 1);
			indexes.Append(first + k);
		}
		surf->numVerts += n;
		surf->numIndexes += (n - 2) * 3;
	}
}

// ------------------------------------------------------------ emitting

void kaGuiModel::EmitSurface(const guiModelSurface_t *s, const float modelMatrix[16],
	const float modelViewMatrix[16], bool depthHack) {
	if (!s->numVerts || !tr.currentView) {
		return;
	}
	// The surface is copied into frame memory, so the model can be cleared or refilled while the
	// frame still waits to be drawn.
	srfTriangles_s *tri = static_cast<srfTriangles_s *>(R_ClearedFrameAlloc(sizeof(srfTriangles_s)));
	tri->numIndexes = s->numIndexes;
	tri->indexes = static_cast<glIndex_t *>(R_FrameAlloc(s->numIndexes * int(sizeof(glIndex_t))));
	// The indexes need no change, because they already count from the surface's first vertex,
	// where the vertex copy starts too. The copy is by bytes, so glIndex_t must be as wide as the
	// list's elements.
	memcpy(tri->indexes, indexes.Ptr() + s->firstIndex, s->numIndexes * sizeof(glIndex_t));
	tri->numVerts = s->numVerts;
	tri->verts = static_cast<kaDrawVert *>(R_FrameAlloc(s->numVerts * int(sizeof(kaDrawVert))));
	memcpy(tri->verts, verts.Ptr() + s->firstVert, s->numVerts * sizeof(kaDrawVert));
	tri->ambientCache = vertexCache.AllocFrameTemp(tri->verts, s->numVerts * int(sizeof(kaDrawVert)));
	if (!tri->ambientCache) {
		// Without a vertex cache the surface is left out. The frame memory taken so far needs no
		// freeing; it is rewound with the rest.
		return;
	}
	tri->ambientCacheIsFrameTemp = true;

	renderEntity_s renderEntity;
	memset(&renderEntity, 0, sizeof(renderEntity));
	// The surface's colour reaches the material as the leading shader parameters of an otherwise
	// zeroed entity.
	memcpy(renderEntity.shaderParms, s->color, sizeof(s->color));

	viewEntity_s *space = static_cast<viewEntity_s *>(R_ClearedFrameAlloc(sizeof(viewEntity_s)));
	memcpy(space->modelMatrix, modelMatrix, sizeof(space->modelMatrix));
	memcpy(space->modelViewMatrix, modelViewMatrix, sizeof(space->modelViewMatrix));
	space->weaponDepthHack = depthHack;

	R_AddDrawSurf(tri, space, &renderEntity, s->material, tr.currentView->scissor, -1.0f);
}

void kaGuiModel::EmitToCurrentView(const float modelMatrix[16], bool depthHack) {
	const viewDef_s *view = tr.currentView;
	if (!view) {
		return;
	}
	// locked surfaces are drawn from the newest eye
	if (r_lockSurfaces.GetBool() && view == tr.primaryView) {
		view = &tr.lockedViews[1];
	}
	float modelView[16];
	// One matrix serves all surfaces of the model. Only this matrix comes from the locked view;
	// EmitSurface still takes the scissor from tr.currentView.
	myGlMultMatrix(modelMatrix, view->worldSpace.modelViewMatrix, modelView);
	for (int i = 0; i < surfaces.Num(); i++) {
		EmitSurface(&surfaces[i], modelMatrix, modelView, depthHack);
	}
}

void kaGuiModel::EmitFullScreen() {
	// Testing the first surface is enough for a drawn model: SetColor and SwitchMaterial start
	// another only once the current one has vertices, so an empty first surface means nothing was
	// drawn.
	if (!surfaces.Num() || !surfaces[0].numVerts) {
		return;
	}
	viewDef_s *viewDef = static_cast<viewDef_s *>(R_ClearedFrameAlloc(sizeof(viewDef_s)));
	const viewDef_s *current = tr.currentView;
	if (current && current->isEditor) {
		const renderView_s &rv = current->renderView;
		viewDef->renderView.x = rv.x;
		viewDef->renderView.y = rv.y;
		viewDef->renderView.width = rv.width;
		viewDef->renderView.height = rv.height;
		viewDef->viewport.x1 = int16_t(rv.x);
		viewDef->viewport.x2 = int16_t(rv.x + rv.width);
		viewDef->viewport.y1 = int16_t(rv.y);
		viewDef->viewport.y2 = int16_t(rv.y + rv.height);
		viewDef->scissor = current->scissor;
	} else {
		viewDef->renderView.x = 0;
		viewDef->renderView.y = 0;
		viewDef->renderView.width = SCREEN_WIDTH;
		viewDef->renderView.height = SCREEN_HEIGHT;
		tr.RenderViewToViewport(&viewDef->renderView, &viewDef->viewport);
		// The scissor is relative to the viewport, so it starts at 0: a viewport from 100 to 739
		// gives a scissor from 0 to 639.
		viewDef->scissor.x1 = 0;
		viewDef->scissor.y1 = 0;
		viewDef->scissor.x2 = int16_t(viewDef->viewport.x2 - viewDef->viewport.x1);
		viewDef->scissor.y2 = int16_t(viewDef->viewport.y2 - viewDef->viewport.y1);
	}
	ScreenProjection(viewDef->projectionMatrix);
	Identity(viewDef->worldSpace.modelViewMatrix);
	viewDef->floatTime = tr.frameTimeSeconds;
	viewDef->maxDrawSurfs = surfaces.Num();
	// One slot per surface, as EmitSurface calls R_AddDrawSurf at most once for each.
	viewDef->drawSurfs = static_cast<drawSurf_s **>(R_FrameAlloc(surfaces.Num() * int(sizeof(drawSurf_s *))));

	viewDef_s *oldView = tr.currentView;
	// EmitSurface finds its target through tr.currentView, so the new view stands in for the
	// length of the loop. The old one is put back so that a view under construction goes on
	// undisturbed.
	tr.currentView = viewDef;
	for (int i = 0; i < surfaces.Num(); i++) {
		EmitSurface(&surfaces[i], viewDef->worldSpace.modelMatrix, viewDef->worldSpace.modelViewMatrix, false);
	}
	tr.currentView = oldView;
	R_AddDrawViewCmd(viewDef);
}

// ------------------------------------------------------------ render demos

void kaGuiModel::WriteToDemo(kaDemoFile *demo) {
	// ReadFromDemo reads the same fields in the same order, each list behind its count; a change
	// here needs the same change there.
	demo->WriteInt(verts.Num());
	for (int i = 0; i < verts.Num(); i++) {
		const kaDrawVert &v = verts[i];
		demo->WriteVec3(v.xyz);
		demo->WriteVec2(v.st);
		demo->WriteVec3(v.normal);
		demo->WriteVec3(v.tangents[0]);
		demo->WriteVec3(v.tangents[1]);
		for (int j = 0; j < 4; j++) {
			demo->WriteUnsignedChar(v.color[j]);
		}
	}
	demo->WriteInt(indexes.Num());
	for (int i = 0; i < indexes.Num(); i++) {
		demo->WriteInt(indexes[i]);
	}
	demo->WriteInt(surfaces.Num());
	for (int i = 0; i < surfaces.Num(); i++) {
		const guiModelSurface_t &s = surfaces[i];
		// the material's declaration number stands for its handle; readers go by the name
		demo->WriteInt(s.material ? s.material->Index() : -1);
		for (int j = 0; j < 4; j++) {
			demo->WriteFloat(s.color[j]);
		}
		demo->WriteInt(s.firstVert);
		demo->WriteInt(s.numVerts);
		demo->WriteInt(s.firstIndex);
		demo->WriteInt(s.numIndexes);
		demo->WriteHashString(s.material ? s.material->GetName() : "");
	}
}

// Empties the model and ends the demo's frame with a drop error.
static void RefusePayload(kaDemoFile *demo, kaGuiModel *model, const char *fault) {
	// The model is cleared before the error is raised, so it is usable even if Error does not come
	// back. The callers return straight afterwards in case it does.
	model->Clear();
	kaLib::Error(CAUSE_BAD_FORMAT, "kaGuiModel::ReadFromDemo: %s: %s", demo->GetName(), fault);
}

// A count read from a demo, refused outside 0 .. MAX_DEMO_COUNT.
static bool ReadCount(kaDemoFile *demo, kaGuiModel *model, const char *what, int &n) {
	n = 0;
	if (!demo->ReadInt(n)) {
		RefusePayload(demo, model, "truncated");
		return false;
	}
	// Refused before the caller sizes a list by it, so a damaged count cannot ask for a negative
	// or huge list.
	if (n < 0 || n > kaGuiModel::MAX_DEMO_COUNT) {
		RefusePayload(demo, model, va("bad %s count %d", what, n));
		return false;
	}
	return true;
}

// Every surface's vertexes and indexes inside the lists and every index
// inside its surface, so that nothing drawn reads past the model.
bool kaGuiModel::PayloadIsValid() const {
	for (int i = 0; i < surfaces.Num(); i++) {
		const guiModelSurface_t &s = surfaces[i];
		// Compared by subtraction, because firstVert + numVerts could overflow with values from a
		// file. With 100 vertices in the list and numVerts 40, a firstVert of 60 passes and 61
		// fails. The signs are tested first, which keeps the subtraction in range.
		if (s.firstVert < 0 || s.numVerts < 0 || s.firstVert > verts.Num() - s.numVerts || s.firstIndex < 0
			|| s.numIndexes < 0 || s.firstIndex > indexes.Num() - s.numIndexes) {
			return false;
		}
		for (int j = 0; j < s.numIndexes; j++) {
			const int index = indexes[s.firstIndex + j];
			// Indexes count from the surface's own first vertex, so the limit is numVerts and not
			// the length of the list.
			if (index < 0 || index >= s.numVerts) {
				return false;
			}
		}
	}
	return true;
}

void kaGuiModel::ReadFromDemo(kaDemoFile *demo) {
	int numVerts;
	if (!ReadCount(demo, this, "vertex", numVerts)) {
		return;
	}
	verts.AssureSize(numVerts);
	for (int i = 0; i < numVerts; i++) {
		kaDrawVert &v = verts[i];
		if (!(demo->ReadVec3(v.xyz) && demo->ReadVec2(v.st) && demo->ReadVec3(v.normal)
				&& demo->ReadVec3(v.tangents[0]) && demo->ReadVec3(v.tangents[1]) && demo->ReadUnsignedChar(v.color[0])
				&& demo->ReadUnsignedChar(v.color[1]) && demo->ReadUnsignedChar(v.color[2])
				&& demo->ReadUnsignedChar(v.color[3]))) {
			RefusePayload(demo, this, "truncated");
			return;
		}
	}
	int numIndexes;
	if (!ReadCount(demo, this, "index", numIndexes)) {
		return;
	}
	indexes.AssureSize(numIndexes);
	for (int i = 0; i < numIndexes; i++) {
		if (!demo->ReadInt(indexes[i])) {
			RefusePayload(demo, this, "truncated");
			return;
		}
	}
	int numSurfaces;
	if (!ReadCount(demo, this, "surface", numSurfaces)) {
		return;
	}
	// surf may point at an old element from here until the end of the read. A refusal in between
	// is still sound, as Clear empties the list before AdvanceSurf could look at surf.
	surfaces.AssureSize(numSurfaces);
	for (int i = 0; i < numSurfaces; i++) {
		guiModelSurface_t &s = surfaces[i];
		int handle = 0;
		// The handle is read only to keep the stream in step; the material is found by the name
		// that follows the numbers.
		if (!(demo->ReadInt(handle) && demo->ReadFloat(s.color[0]) && demo->ReadFloat(s.color[1])
				&& demo->ReadFloat(s.color[2]) && demo->ReadFloat(s.color[3]) && demo->ReadInt(s.firstVert)
				&& demo->ReadInt(s.numVerts) && demo->ReadInt(s.firstIndex) && demo->ReadInt(s.numIndexes))) {
			RefusePayload(demo, this, "truncated");
			return;
		}
		s.material = declManager->FindMaterial(demo->ReadHashString(), true);
	}
	// The check has to wait until all three lists are read, since the surfaces come last and refer
	// to both others.
	if (!PayloadIsValid()) {
		RefusePayload(demo, this, "a surface lies outside the model");
		return;
	}
	// drawing after a read goes on in the last surface, the only one whose
	// vertexes end the list
	if (!surfaces.Num()) {
		// The fresh surface starts at the end of the lists, behind any vertices and indexes that
		// were read without a surface.
		AdvanceSurf();
	} else {
		surf = &surfaces[surfaces.Num() - 1];
	}
}
