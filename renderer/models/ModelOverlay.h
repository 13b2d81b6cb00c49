// Overlays: a material laid onto an animated model's triangles so that it
// moves with them. The render world makes an entity's overlay on its first
// projection and hands it the entity's instantiated model.
#pragma once

#include "kalib/math/Plane.h"

class kaMaterial;
class kaRenderModel;

class kaRenderModelOverlay {
public:
	static kaRenderModelOverlay *Alloc();
	static void Free(kaRenderModelOverlay *overlay);
	// Records the triangles inside the square where both plane distances lie in 0..1.
	void CreateOverlay(const kaRenderModel *model, const kaPlane localTextureAxis[2], const kaMaterial *material);
	// Puts the overlay's surfaces, with negative ids, onto an instance of the model.
	void AddOverlaySurfacesToModel(kaRenderModel *baseModel);
	static void RemoveOverlaySurfacesFromModel(kaRenderModel *baseModel);
};
