// The model classes: the static model, the one concrete implementation of the
// render-model interface that every other model class derives from, and the
// classes the model manager creates by file extension.
#pragma once

#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/geometry/DrawVert.h"
#include "kalib/math/Math.h"
#include "kalib/services/CVarSystem.h"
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
	// An LWO object as an ASE model owned by the caller; null for null.
	aseModel_s *ConvertLWOToASE(const st_lwObject *lwo, const char *fileName);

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

struct deformInfo_s;
struct silEdge_t;
class kaDeclParticle;
class kaJointMat;
class kaLexer;

// ------------------------------------------------------------ MD5 meshes

// One mesh of an MD5 model: texture coordinates per source vertex and the
// weights prepared for the skinning kernel. Weights are stored vertex after
// vertex; weightIndex holds for weight i the byte offset of its joint's matrix
// (2i) and a 1 when it is the last weight of its vertex (2i + 1).
class kaMD5Mesh {
public:
	kaMD5Mesh();
	~kaMD5Mesh();
	kaMD5Mesh(const kaMD5Mesh &) = delete;
	kaMD5Mesh &operator=(const kaMD5Mesh &) = delete;

	// Reads one "mesh" block; lexer errors are drop errors. No count may
	// exceed the file's length.
	void ParseMesh(kaLexer &parser, int numJoints, const kaJointMat *joints, int fileLength);
	void TransformVerts(kaDrawVert *verts, const kaJointMat *joints) const;
	// Weight offsets scaled, joint translations not: the mesh grows about its joints.
	void TransformScaledVerts(kaDrawVert *verts, const kaJointMat *joints, float scale) const;
	void UpdateSurface(const renderEntity_s *ent, const kaJointMat *joints, modelSurface_t *surf);
	kaBounds CalcBounds(const kaJointMat *joints) const;
	// The joint that weighs most on the first of a, b, c that is a source vertex.
	int NearestJoint(int a, int b, int c) const;
	int NumVerts() const { return texCoords.Num(); }
	int NumTris() const { return numTris; }
	int NumWeights() const { return numWeights; }
	const kaMaterial *Shader() const { return shader; }
	void SetShader(const kaMaterial *material) { shader = material; }
	int Memory() const;

	int surfaceNum;  // the surface of the last snapshot holding this mesh, -1 when dropped

private:
	void Free();

	kaList<kaVec2> texCoords;
	int numWeights;
	kaVec4 *scaledWeights;
	int *weightIndex;
	const kaMaterial *shader;
	int numTris;
	deformInfo_s *deformInfo;
};

class kaRenderModelMD5 : public kaRenderModelStatic {
public:
	kaRenderModelMD5();
	~kaRenderModelMD5() override;

	void InitFromFile(const char *fileName) override;
	void PurgeModel() override;
	void LoadModel() override;
	void TouchData() override;
	void Print() const override;
	void List() const override;
	int Memory() const override;
	dynamicModelType_t IsDynamicModel() const override;
	kaBounds Bounds(const renderEntity_s *ent = nullptr) const override;
	kaRenderModel *InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *view,
		kaRenderModel *cachedModel) override;
	int NumJoints() const override;
	const kaMD5Joint *GetJoints() const override;
	jointHandle_t GetJointHandle(const char *name) const override;
	const char *GetJointName(jointHandle_t handle) const override;
	const kaJointQuat *GetDefaultPose() const override;
	int NearestJoint(int surfaceNum, int a, int b, int c) const override;

	void CalculateBounds(const kaJointMat *joints);
	// The entity's skeleton as debug lines and its bounds, into the view's world.
	void DrawJoints(const renderEntity_s *ent, const viewDef_s *view) const;

	int NumMeshes() const { return meshes.Num(); }
	const kaMD5Mesh &Mesh(int i) const { return *meshes[i]; }

private:
	void ParseJoint(kaLexer &parser, int index, kaJointMat *poseMat);
	void FreeData();

	kaList<kaMD5Joint> joints;
	kaList<kaJointQuat> defaultPose;
	kaList<kaMD5Mesh *> meshes;
};

// ------------------------------------------------------------ MD3 models

struct md3Header_s;
struct md3Surface_s;

// What every instance of one MD3 surface shares: its indexes (inside the
// file data) and its silhouette data.
struct md3SilInfo_t {
	int numIndexes;
	int numSilEdges;
	int *indexes;
	int *silIndexes;
	silEdge_t *silEdges;
};

class kaRenderModelMD3 : public kaRenderModelStatic {
public:
	kaRenderModelMD3();
	~kaRenderModelMD3() override;

	void InitFromFile(const char *fileName) override;
	dynamicModelType_t IsDynamicModel() const override;
	kaBounds Bounds(const renderEntity_s *ent = nullptr) const override;
	kaRenderModel *InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *view,
		kaRenderModel *cachedModel) override;

	// A surface's name as read: lower case, a "_" and one character cut from its end.
	const char *SurfaceName(int surface) const;

private:
	md3SilInfo_t BuildSilInfo(const md3Surface_s *surface);
	void LerpMeshVertexes(srfTriangles_s *tri, const md3Surface_s *surface, float backlerp, int frame,
		int oldframe) const;
	// The frames of the entity's material parameters 8 and 9, limited to the file's.
	void EntityFrames(const renderEntity_s *ent, int &frame, int &oldframe) const;
	void FreeData();

	md3Header_s *md3;
	kaList<const kaMaterial *> shaders;
	kaList<md3SilInfo_t> silInfo;
};

// ------------------------------------------------------------ particle systems

class kaRenderModelPrt : public kaRenderModelStatic {
public:
	kaRenderModelPrt();

	void InitFromFile(const char *fileName) override;
	void TouchData() override;
	int Memory() const override;
	dynamicModelType_t IsDynamicModel() const override;
	kaBounds Bounds(const renderEntity_s *ent = nullptr) const override;
	float DepthHack() const override;
	kaRenderModel *InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *view,
		kaRenderModel *cachedModel) override;

	// The soft-particle radius of a stage: -1 for none.
	float SofteningRadius(int stage) const;

private:
	void SetSofteningRadii();

	const kaDeclParticle *particleSystem;
	kaList<float> softeningRadii;
};

// ------------------------------------------------------------ liquids

// A sheet of water whose heights follow a wave simulation fed by drops,
// stepped to the view's time at a fixed rate.
class kaRenderModelLiquid : public kaRenderModelStatic {
public:
	kaRenderModelLiquid();
	~kaRenderModelLiquid() override;

	void InitFromFile(const char *fileName) override;
	void Reset() override;
	dynamicModelType_t IsDynamicModel() const override;
	kaBounds Bounds(const renderEntity_s *ent = nullptr) const override;
	kaRenderModel *InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *view,
		kaRenderModel *cachedModel) override;

	// Flattens the newest heights under a model-space box down to its bottom.
	void IntersectBounds(const kaBounds &bounds, float displacement);

	// The simulation, for the tests.
	int SimulationTime() const { return time; }
	int UpdateTics() const { return update_tics; }
	int VertsX() const { return verts_x; }
	int VertsY() const { return verts_y; }
	const float *NewestHeights() const { return page1; }

private:
	bool ParseFile(const char *fileName, float &size_x, float &size_y);
	void Update();
	void WaterDrop(int x, int y, float *page);
	int RandomIn(int m);
	modelSurface_t GenerateSurface(float lerp);
	void FreeData();

	int verts_x;
	int verts_y;
	float scale_x;
	float scale_y;
	int time;
	int liquid_type;
	int update_tics;
	int seed;
	kaRandom random;
	const kaMaterial *shader;
	deformInfo_s *deformInfo;
	float density;
	float drop_height;
	int drop_radius;
	float drop_delay;
	kaList<float> pages;
	float *page1;
	float *page2;
	kaList<kaDrawVert> verts;
	int nextDropTime;
};

// ------------------------------------------------------------ sprites

// A quad in the entity's Y-Z plane, sized and coloured by its material
// parameters; the built-in model "_SPRITE".
class kaRenderModelSprite : public kaRenderModelStatic {
public:
	bool IsLoaded() override;
	dynamicModelType_t IsDynamicModel() const override;
	kaBounds Bounds(const renderEntity_s *ent = nullptr) const override;
	kaRenderModel *InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *view,
		kaRenderModel *cachedModel) override;
};

// A snapshot handed back for reuse: kept when dynamic models are cached and it
// is a static model of that name, else deleted. Null when nothing is kept.
kaRenderModelStatic *R_ReuseSnapshot(kaRenderModel *cachedModel, const char *snapshotName);

// Points a deformed surface at the index-level arrays every instance of its
// mesh shares, and sets its vertex count to the deform data's output count.
void R_ShareDeformInfo(srfTriangles_s *tri, const deformInfo_s *deformInfo);
// Fills the mirrored vertices at the end from the vertices they copy.
void R_CopyMirroredVerts(srfTriangles_s *tri, const deformInfo_s *deformInfo);
// Frees a surface's vertex caches; its index cache, whose indexes stay, is kept.
void R_FreeVertexCachesKeepingIndexes(srfTriangles_s *tri);
// A time or count computed in floating point, truncated toward zero into an
// int; values beyond an int stay at its ends rather than wrapping, NaN is 0.
int R_TruncateToInt(double value);
