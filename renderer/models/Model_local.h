// The model classes: the static model, the one concrete implementation of the
// render-model interface that every other model class derives from, and the
// classes the model manager creates by file extension.
#pragma once

#include "framework/CVarSystem.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "renderer/models/Model.h"

struct aseModel_s;
struct maModel_s;
struct st_lwObject;

class kaRenderModelStatic : public kaRenderModel {
public:
	kaRenderModelStatic();
	~kaRenderModelStatic() override;

	void InitFromFile(const char *fileName) override;
	void PartialInitFromFile(const char *fileName) override;
	void InitEmpty(const char *name) override;
	void AddSurface(modelSurface_t surface) override;
	void FinishSurfaces() override;
	void PurgeModel() override;
	void Reset() override;
	void LoadModel() override;
	bool IsLoaded() override;
	void SetLevelLoadReferenced(bool referenced) override;
	bool IsLevelLoadReferenced() override;
	void TouchData() override;
	void FreeVertexCache() override;
	const char *Name() const override;
	void Print() const override;
	void List() const override;
	int Memory() const override;
	int Timestamp() const override;
	int NumSurfaces() const override;
	int NumBaseSurfaces() const override;
	const modelSurface_t *Surface(int surfaceNum) const override;
	srfTriangles_s *AllocSurfaceTriangles(int numVerts, int numIndexes) const override;
	void FreeSurfaceTriangles(srfTriangles_s *tris) const override;
	srfTriangles_s *ShadowHull() const override;
	bool IsStaticWorldModel() const override;
	bool IsReloadable() const override;
	dynamicModelType_t IsDynamicModel() const override;
	bool IsDefaultModel() const override;
	kaBounds Bounds(const renderEntity_s *ent = nullptr) const override;
	float DepthHack() const override;
	kaRenderModel *InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *view,
		kaRenderModel *cachedModel) override;
	int NumJoints() const override;
	const kaMD5Joint *GetJoints() const override;
	jointHandle_t GetJointHandle(const char *name) const override;
	const char *GetJointName(jointHandle_t handle) const override;
	const kaJointQuat *GetDefaultPose() const override;
	int NearestJoint(int surfaceNum, int a, int b, int c) const override;
	void ReadFromDemoFile(kaDemoFile *f) override;
	void WriteToDemoFile(kaDemoFile *f) override;

	// Turns the model into the default cube, 16 units on a side.
	void MakeDefaultModel();
	bool DeleteSurfaceWithId(int id);
	void DeleteSurfacesWithNegativeId();
	bool FindSurfaceWithId(int id, int &surfaceNum);

	// Whether the file was read, whatever the conversion made of it.
	bool LoadASE(const char *fileName);
	bool LoadLWO(const char *fileName);
	bool LoadMA(const char *fileName);
	bool LoadFLT(const char *fileName);
	bool ConvertASEToModelSurfaces(const aseModel_s *ase);
	bool ConvertLWOToModelSurfaces(const st_lwObject *lwo);
	bool ConvertMAToModelSurfaces(const maModel_s *ma);

	// Read by the conversions of interchange files.
	static kaCVar r_mergeModelSurfaces;
	static kaCVar r_slopVertex;
	static kaCVar r_slopTexCoord;
	static kaCVar r_slopNormal;

	kaList<modelSurface_t> surfaces;   // base surfaces, then the overlay surfaces
	kaBounds bounds;
	int numOverlaySurfaces;
	int lastArchivedFrame;             // render frame of the last demo write
	kaStr name;
	srfTriangles_s *shadowHull;
	bool isStaticWorldModel;           // the name begins with "_area"
	bool defaulted;
	bool purged;
	bool partialLoad;                  // no welding or surface cleanup
	bool reloadable;
	bool levelLoadReferenced;
	int timeStamp;

private:
	void AddCubeFace(srfTriangles_s *tri, kaVec3 v1, kaVec3 v2, kaVec3 v3, kaVec3 v4);
};

// A ribbon from the entity's origin to the end point in its shader
// parameters 8 to 10, turned about its length to face the viewer; a new
// instance is made for every view.
class kaRenderModelBeam : public kaRenderModelStatic {
public:
	bool IsLoaded() override;
	dynamicModelType_t IsDynamicModel() const override;
	kaBounds Bounds(const renderEntity_s *ent = nullptr) const override;
	kaRenderModel *InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *view,
		kaRenderModel *cachedModel) override;
};

// A model whose file kind is not read yet: empty, named after the file, with
// the warning "Couldn't load model" and the default cube as its surfaces.
void R_MakeUnreadModel(kaRenderModelStatic *model, const char *fileName);

// The model classes the manager creates for their file kinds; their own
// behaviour comes with their loaders.
class kaRenderModelMD5 : public kaRenderModelStatic {
public:
	void InitFromFile(const char *fileName) override;
};
class kaRenderModelMD3 : public kaRenderModelStatic {
public:
	void InitFromFile(const char *fileName) override;
};
class kaRenderModelPrt : public kaRenderModelStatic {
public:
	void InitFromFile(const char *fileName) override;
};
class kaRenderModelLiquid : public kaRenderModelStatic {
public:
	void InitFromFile(const char *fileName) override;
};
class kaRenderModelSprite : public kaRenderModelStatic {
public:
	bool IsLoaded() override;
};

// The Maya ASCII reader.
maModel_s *MA_Load(const char *fileName);
void MA_Free(maModel_s *model);
