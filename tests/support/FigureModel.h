// Skinned meshes made from box-figure sources (tools/mkmd5): the joints with
// their parents, the default pose relative to the parents and the bounds, as
// the md5mesh reader gives them, and a model manager that hands them out by
// name, any other name being the default model. For tests, fuzz targets and
// benchmarks of the animation code.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/services/RenderWorld.h"
#include "kalib/geometry/JointTransform.h"
#include "kalib/math/Matrix.h"
#include "support/NullModelManager.h"
#include "support/TestRenderModel.h"
#include "tools/mkmd5/Md5Figure.h"

namespace tavro_test {

// A skinned mesh of a box figure: joints with parents, the default pose
// relative to the parents, and the boxes' bounds.
class FigureModel : public TestRenderModel {
public:
	FigureModel(const char *name, const kaMd5Figure &figure) : TestRenderModel(name, DM_CACHED) {
		joints.resize(figure.joints.size());
		pose.resize(figure.joints.size());
		std::vector<kaMat3> axes(figure.joints.size());
		bounds.Clear();
		for (size_t i = 0; i < figure.joints.size(); i++) {
			const md5FigureJoint_t &j = figure.joints[i];
			joints[i].name = j.name.c_str();
			axes[i] = kaQuat(j.quat[0], j.quat[1], j.quat[2], j.quat[3]).ToMat3();
			pose[i].q = kaQuat(j.quat[0], j.quat[1], j.quat[2], j.quat[3]);
			pose[i].t.Set(j.origin[0], j.origin[1], j.origin[2]);
			if (j.parent >= 0) {
				joints[i].parent = &joints[size_t(j.parent)];
				const kaMat3 parentT = axes[size_t(j.parent)].Transpose();
				const md5FigureJoint_t &p = figure.joints[size_t(j.parent)];
				pose[i].q = (axes[i] * parentT).ToQuat();
				pose[i].t = (pose[i].t - kaVec3(p.origin[0], p.origin[1], p.origin[2])) * parentT;
			}
			bounds.AddPoint(kaVec3(j.origin[0], j.origin[1], j.origin[2]));
		}
		for (const md5FigureBox_t &box : figure.boxes) {
			bounds.AddPoint(kaVec3(box.mins[0], box.mins[1], box.mins[2]));
			bounds.AddPoint(kaVec3(box.maxs[0], box.maxs[1], box.maxs[2]));
		}
	}

	int NumJoints() const override { return int(joints.size()); }
	const kaMD5Joint *GetJoints() const override { return joints.data(); }
	jointHandle_t GetJointHandle(const char *name) const override {
		for (size_t i = 0; i < joints.size(); i++) {
			if (!joints[i].name.Icmp(name)) {
				return int(i);
			}
		}
		return -1;
	}
	const char *GetJointName(jointHandle_t handle) const override {
		return handle >= 0 && handle < NumJoints() ? joints[size_t(handle)].name.c_str() : "<invalid joint>";
	}
	const kaJointQuat *GetDefaultPose() const override { return pose.data(); }
	bool IsDefaultModel() const override { return defaulted; }
	void Reset() override { resets++; }
	kaRenderModel *InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *, kaRenderModel *) override;

	std::vector<kaMD5Joint> joints;
	std::vector<kaJointQuat> pose;
	bool defaulted = false;
	int resets = 0;
	// what the last instance was made from: the joints' model-space origins
	// and axes
	std::vector<kaVec3> instancedOrigins;
	std::vector<kaMat3> instancedAxes;
	const kaDeclSkin *instancedSkin = nullptr;
};

// The posed copy a mesh makes for an entity: a plain model that remembers
// the joints it was posed with.
inline kaRenderModel *FigureModel::InstantiateDynamicModel(const renderEntity_s *ent, const viewDef_s *,
	kaRenderModel *) {
	instancedOrigins.clear();
	instancedAxes.clear();
	for (int i = 0; i < ent->numJoints; i++) {
		instancedOrigins.push_back(ent->joints[i].ToVec3());
		instancedAxes.push_back(ent->joints[i].ToMat3());
	}
	instancedSkin = ent->skin;
	return new TestRenderModel("posed");
}

// Meshes by name; any other name is the default model, as the manager gives it.
class FigureModels : public NullModelManager {
public:
	kaRenderModel *FindModel(const char *name) override {
		asked.push_back(name);
		auto it = models.find(name);
		if (it != models.end()) {
			return it->second.get();
		}
		auto &made = defaults[name];
		if (!made) {
			made = std::make_unique<FigureModel>(name, kaMd5Figure());
			made->defaulted = true;
		}
		return made.get();
	}
	kaRenderModel *CheckModel(const char *name) override {
		auto it = models.find(name);
		return it == models.end() ? nullptr : it->second.get();
	}

	FigureModel *Add(const char *name, const kaMd5Figure &figure) {
		return (models[name] = std::make_unique<FigureModel>(name, figure)).get();
	}

	std::map<std::string, std::unique_ptr<FigureModel>> models, defaults;
	std::vector<std::string> asked;
};

}  // namespace tavro_test
