// Any bytes as an MD5 mesh file: read (a refused file leaves the default
// cube), then, when it loaded, skinned into a snapshot by identity joints,
// plain and with scaled weights, and asked for every joint name and the
// nearest joint of some vertices, so that a weight, joint or triangle index
// outside its array is caught.
#include "ModelFuzz.h"
#include "framework/services/RenderWorld.h"
#include "kalib/geometry/JointTransform.h"
#include "renderer/models/Model_local.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	StartModelFuzz(data, size);
	kaRenderModelMD5 model;
	try {
		model.InitFromFile("models/fuzz.md5mesh");
	} catch (const kaException &) {
		return 0;
	}
	if (model.IsDefaultModel()) {
		return 0;
	}
	std::vector<kaJointMat> joints(size_t(model.NumJoints()) + 1);
	for (kaJointMat &j : joints) {
		static const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
		memcpy(j.ToFloatPtr(), identity, sizeof(identity));
	}
	renderEntity_s ent;
	memset(&ent, 0, sizeof(ent));
	ent.axis.Identity();
	ent.numJoints = model.NumJoints();
	ent.joints = joints.data();
	viewDef_s view;
	memset(&view, 0, sizeof(view));
	kaRenderModel *snapshot = model.InstantiateDynamicModel(&ent, &view, nullptr);
	ent.shaderParms[8] = 2.0f;
	snapshot = model.InstantiateDynamicModel(&ent, &view, snapshot);
	for (int i = -1; i <= model.NumJoints(); i++) {
		volatile char c = model.GetJointName(i)[0];
		(void)c;
	}
	for (int v = -1; v < 8; v++) {
		volatile int joint = model.NearestJoint(0, v, v + 1, v + 2);
		(void)joint;
	}
	delete snapshot;
	return 0;
}
