// Overlays: a material laid onto an animated model's triangles so that it
// moves with them. An overlay records, per triangle that reaches the square
// where both texture-plane distances lie in 0..1, which base vertexes it uses
// and their texture coordinates; each time the entity's model instance is
// rebuilt the records become extra surfaces of the instance, with negative
// ids, at the base vertexes' current positions. Per material only the 16
// newest overlay surfaces are kept.
#pragma once

#include "kalib/containers/List.h"
#include "kalib/math/Plane.h"
#include "renderer/frontend/TriSurf.h"

class kaDemoFile;
class kaMaterial;
class kaRenderModel;

const int MAX_OVERLAY_SURFACES = 16;

struct overlayVertex_s {
	int vertexNum;     // in the base surface
	float st[2];
};

struct overlaySurface_s {
	int surfaceNum;    // the base surface's index, updated when it is found elsewhere
	int surfaceId;     // the base surface's id
	int numIndexes;
	glIndex_t *indexes;         // into verts
	int numVerts;
	overlayVertex_s *verts;
};

struct overlayMaterial_s {
	const kaMaterial *material;
	kaList<overlaySurface_s *> surfaces;  // oldest first
};

class kaRenderModelOverlay {
public:
	kaRenderModelOverlay();
	~kaRenderModelOverlay();
	kaRenderModelOverlay(const kaRenderModelOverlay &) = delete;
	kaRenderModelOverlay &operator=(const kaRenderModelOverlay &) = delete;

	static kaRenderModelOverlay *Alloc();
	static void Free(kaRenderModelOverlay *overlay);
	static void FreeSurface(overlaySurface_s *surface);

	// Records the triangles inside the square where both plane distances lie in 0..1.
	void CreateOverlay(const kaRenderModel *model, const kaPlane localTextureAxis[2], const kaMaterial *material);
	// Puts the overlay's surfaces, with ids -1, -2, ... per material, onto an
	// instance of the model; a drop error for a model that is not static.
	void AddOverlaySurfacesToModel(kaRenderModel *baseModel);
	static void RemoveOverlaySurfacesFromModel(kaRenderModel *baseModel);
	// Overlays are not recorded in render demos.
	void ReadFromDemoFile(kaDemoFile *) {}
	void WriteToDemoFile(kaDemoFile *) const {}

	kaList<overlayMaterial_s *> materials;
};
