// A render model that answers only its name, its dynamic kind, its bounds and
// the instance it gives an entity, for code that hands models on or asks them
// about themselves.
#pragma once

#include <string>

#include "renderer/models/Model.h"

namespace tavro_test {

// Answers queries from four public fields, read anew on each call, so a test can change them after
// construction and the next query sees it. The remaining overrides are inert: they do nothing, or
// answer zero, null, false or -1. The model counts as loaded from the start, so no load call has
// to come first. A derived class can replace single answers, as a model with real surfaces does.
class TestRenderModel : public kaRenderModel {
public:
	explicit TestRenderModel(const char *modelName = "test", dynamicModelType_t kind = DM_STATIC)
		: name(modelName), dynamicKind(kind) {
		// A box of no size at the origin, so Bounds has a defined answer before a test assigns
		// one.
		bounds.Zero();
	}

	void InitFromFile(const char *) override {}
	void PartialInitFromFile(const char *) override {}
	void InitEmpty(const char *) override {}
	void AddSurface(modelSurface_t) override {}
	void FinishSurfaces() override {}
	void PurgeModel() override {}
	void Reset() override {}
	void LoadModel() override {}
	bool IsLoaded() override { return true; }
	void SetLevelLoadReferenced(bool) override {}
	bool IsLevelLoadReferenced() override { return false; }
	void TouchData() override {}
	void FreeVertexCache() override {}
	// Points into the name field, so the pointer holds only until that string changes or the model
	// is destroyed.
	const char *Name() const override { return name.c_str(); }
	void Print() const override {}
	void List() const override {}
	int Memory() const override { return 0; }
	int Timestamp() const override { return 0; }
	int NumSurfaces() const override { return 0; }
	int NumBaseSurfaces() const override { return 0; }
	// Agrees with NumSurfaces answering 0; a derived class that overrides one has to override the
	// other.
	const modelSurface_t *Surface(int) const override { return nullptr; }
	srfTriangles_s *AllocSurfaceTriangles(int, int) const override { return nullptr; }
	void FreeSurfaceTriangles(srfTriangles_s *) const override {}
	srfTriangles_s *ShadowHull() const override { return nullptr; }
	bool IsStaticWorldModel() const override { return false; }
	bool IsReloadable() const override { return false; }
	dynamicModelType_t IsDynamicModel() const override { return dynamicKind; }
	bool IsDefaultModel() const override { return false; }
	kaBounds Bounds(const renderEntity_s *) const override { return bounds; }
	float DepthHack() const override { return 0.0f; }
	// Every entity gets the same pointer, null until a test sets it. The cached model passed in is
	// neither reused nor freed.
	kaRenderModel *InstantiateDynamicModel(const renderEntity_s *, const viewDef_s *, kaRenderModel *) override {
		return instance;
	}
	int NumJoints() const override { return 0; }
	const kaMD5Joint *GetJoints() const override { return nullptr; }
	jointHandle_t GetJointHandle(const char *) const override { return -1; }
	const char *GetJointName(jointHandle_t) const override { return ""; }
	const kaJointQuat *GetDefaultPose() const override { return nullptr; }
	int NearestJoint(int, int, int, int) const override { return -1; }
	void ReadFromDemoFile(kaDemoFile *) override {}
	void WriteToDemoFile(kaDemoFile *) override {}

	std::string name;
	dynamicModelType_t dynamicKind;
	kaBounds bounds;
	// Not deleted here, so whoever sets it keeps ownership.
	kaRenderModel *instance = nullptr;  // what an entity of a dynamic model draws
};

}  // namespace tavro_test
