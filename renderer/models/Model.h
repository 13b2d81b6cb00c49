// The render-model interface: a named, model-space collection of surfaces,
// each a material and a triangle surface. Every model the renderer draws is
// reached through it; the model manager creates, names and owns the models.
// The order of the operations is fixed: every model class keeps it.
#pragma once

#include "kalib/Str.h"
#include "kalib/bv/Bounds.h"

class kaDemoFile;
class kaJointQuat;
class kaMaterial;
struct renderEntity_s;
struct srfTriangles_s;
struct viewDef_s;

// The index of a joint in a model, -1 for none.
typedef int jointHandle_t;

// One joint of a skinned mesh: its name and its parent in the same joint
// array (null for a root). A joint's index is its place in the array.
class kaMD5Joint {
public:
	kaStr name;
	const kaMD5Joint *parent = nullptr;
};

// One surface of a model, passed by value.
typedef struct modelSurface_s {
	int id;                       // loaders: the index at creation; overlays: negative
	const kaMaterial *material;
	srfTriangles_s *geometry;     // owned by the model
} modelSurface_t;

// How a model is drawn for an entity.
enum dynamicModelType_t {
	DM_STATIC = 0,                // the model's own surfaces
	DM_CACHED = 1,                // an instance per entity, kept between frames
	DM_CONTINUOUS = 2,            // an instance made again every frame
};

class kaRenderModel {
public:
	virtual ~kaRenderModel() {}

	// Loads by the file's extension; a failure leaves the default cube.
	virtual void InitFromFile(const char *fileName) = 0;
	// A load without welding or surface cleanup.
	virtual void PartialInitFromFile(const char *fileName) = 0;
	virtual void InitEmpty(const char *name) = 0;
	virtual void AddSurface(modelSurface_t surface) = 0;
	// Prepares the surfaces for drawing once they are all added.
	virtual void FinishSurfaces() = 0;
	// Releases the surfaces; the name and flags stay.
	virtual void PurgeModel() = 0;
	virtual void Reset() = 0;
	virtual void LoadModel() = 0;
	virtual bool IsLoaded() = 0;
	virtual void SetLevelLoadReferenced(bool referenced) = 0;
	virtual bool IsLevelLoadReferenced() = 0;
	// Looks the surfaces' materials up again so that they stay loaded.
	virtual void TouchData() = 0;
	virtual void FreeVertexCache() = 0;
	virtual const char *Name() const = 0;
	virtual void Print() const = 0;
	// One line of the model listing.
	virtual void List() const = 0;
	virtual int Memory() const = 0;
	virtual int Timestamp() const = 0;
	virtual int NumSurfaces() const = 0;
	// Surfaces before the overlay surfaces at the end.
	virtual int NumBaseSurfaces() const = 0;
	virtual const modelSurface_t *Surface(int surfaceNum) const = 0;
	virtual srfTriangles_s *AllocSurfaceTriangles(int numVerts, int numIndexes) const = 0;
	virtual void FreeSurfaceTriangles(srfTriangles_s *tris) const = 0;
	virtual srfTriangles_s *ShadowHull() const = 0;
	virtual bool IsStaticWorldModel() const = 0;
	virtual bool IsReloadable() const = 0;
	virtual dynamicModelType_t IsDynamicModel() const = 0;
	virtual bool IsDefaultModel() const = 0;
	// Model-space bounds, for the entity when one is given (it may be null).
	virtual kaBounds Bounds(const renderEntity_s *ent = nullptr) const = 0;
	virtual float DepthHack() const = 0;
	// The instance to draw for the entity in the view; cachedModel is reused or destroyed.
	virtual kaRenderModel *InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *view,
		kaRenderModel *cachedModel) = 0;
	virtual int NumJoints() const = 0;
	virtual const kaMD5Joint *GetJoints() const = 0;
	virtual jointHandle_t GetJointHandle(const char *name) const = 0;
	virtual const char *GetJointName(jointHandle_t handle) const = 0;
	virtual const kaJointQuat *GetDefaultPose() const = 0;
	virtual int NearestJoint(int surfaceNum, int a, int b, int c) const = 0;
	virtual void ReadFromDemoFile(kaDemoFile *f) = 0;
	virtual void WriteToDemoFile(kaDemoFile *f) = 0;
};
