// The GUI model: 2D drawing (stretched pictures, triangles and clipped
// triangle lists, each with a material and a colour) collected in the virtual
// 640x480 screen, and turned into draw surfaces either of a full-screen view
// appended to the frame's command list or of the view being built. The render
// system owns one for the frame's 2D drawing and one for render-demo
// playback; GUIs drawn on world surfaces use one each.
#pragma once

#include "kalib/containers/List.h"
#include "kalib/geometry/DrawVert.h"
#include "kalib/math/Vector.h"

class kaDemoFile;
class kaMaterial;

// One run of primitives with the same material and colour.
struct guiModelSurface_t {
	const kaMaterial *material;
	float color[4];   // reaches the material as the entity's shader parameters 0-3
	int firstVert;    // into the model's vertex list
	int numVerts;
	int firstIndex;   // into the model's index list
	int numIndexes;
};

class kaGuiModel {
public:
	kaGuiModel();

	// Empties the model (keeping its storage) and starts a surface with the
	// default material in white.
	void Clear();
	void SetColor(float r, float g, float b, float a);
	// A triangle list; with clip, every triangle is cut to the rectangle.
	void DrawStretchPic(const kaDrawVert *verts, const int *indexes, int vertCount, int indexCount,
		const kaMaterial *material, bool clip, float minX, float minY, float maxX, float maxY);
	// A rectangle clipped to the screen, its texture coordinates cut in proportion.
	void DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
		const kaMaterial *material);
	void DrawStretchTri(const kaVec2 &p1, const kaVec2 &p2, const kaVec2 &p3, const kaVec2 &t1, const kaVec2 &t2,
		const kaVec2 &t3, const kaMaterial *material);
	// Room for nv vertexes and ni indexes in the current surface (after the
	// material switch): *indexOut receives the first new index, *baseOut the
	// first new vertex's number relative to the surface; returns the first new
	// vertex. The caller fills both.
	kaDrawVert *AllocPrim(const kaMaterial *material, int nv, int ni, int **indexOut, int *baseOut);

	// Adds one surface to the current view under the given matrices.
	void EmitSurface(const guiModelSurface_t *surf, const float modelMatrix[16], const float modelViewMatrix[16],
		bool depthHack);
	// Every surface into the view being built, under a model matrix.
	void EmitToCurrentView(const float modelMatrix[16], bool depthHack);
	// Appends a full-screen 2D view of the model's surfaces to the command
	// list when the first surface holds anything.
	void EmitFullScreen();

	void WriteToDemo(kaDemoFile *demo);
	// Replaces the model's contents with the demo's; a malformed payload is a
	// drop error and leaves the model cleared.
	void ReadFromDemo(kaDemoFile *demo);

	// The largest vertex, index or surface count a demo payload may hold.
	static const int MAX_DEMO_COUNT = 1 << 20;

	guiModelSurface_t *surf;  // the current surface
	kaList<guiModelSurface_t> surfaces;
	kaList<int> indexes;      // relative to their surface's firstVert
	kaList<kaDrawVert> verts;

private:
	void AdvanceSurf();
	void SwitchMaterial(const kaMaterial *material);
	void AppendClipped(const kaDrawVert *verts, const int *indexes, int indexCount, float minX, float minY,
		float maxX, float maxY);
	bool PayloadIsValid() const;
};
