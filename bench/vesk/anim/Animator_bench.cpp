// One animator frame of a 60-joint skeleton (a spine of 20 joints with two
// 20-joint arms) with 3 anims blended: the whole body cycling one anim while
// the one it replaced blends out, and the torso a third. The time is one
// entity's frame, against the 16.7 ms of a frame at 60 Hz; items are joints,
// so ns per joint is 1e9 over the items per second. The peer does
// the same arithmetic with glm on poses already taken from the clips: per
// joint two slerps and a lerp of the three poses, the quaternion to a matrix
// and the product with its parent's matrix; in 60j_3blend_between_frames each
// clip's pose is first interpolated between two of its frames, as ours does
// (three more slerps and lerps a joint). The unchanged case asks for the
// same time again, the early return every entity takes when nothing moved.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#define GLM_FORCE_QUAT_DATA_XYZW
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>


#include "MemoryFiles.h"
#include "framework/decl/DeclManager.h"
#include "fuzz/QuietCommon.h"
#include "kalib/Lib.h"
#include "kalib/services/FileSystem.h"
#include "support/DeclRecord.h"
#include "support/FigureModel.h"
#include "support/NullDeclManager.h"
#include "vesk/anim/Anim_Blend.h"

namespace {

const int SPINE = 20, ARM = 20;
const int NUM_JOINTS = SPINE + 2 * ARM;

// The skeleton and three anims that turn every joint a little each frame.
kaMd5Figure Skeleton() {
	std::string source = "figure bench\n";
	for (int i = 0; i < SPINE; i++) {
		source += "joint s" + std::to_string(i) + (i ? " parent s" + std::to_string(i - 1) : "") + " ( 0 0 " +
			std::to_string(i * 4) + " )\n";
	}
	for (int side = 0; side < 2; side++) {
		for (int i = 0; i < ARM; i++) {
			const std::string name = std::string(side ? "r" : "l") + std::to_string(i);
			const std::string parent = i ? std::string(side ? "r" : "l") + std::to_string(i - 1) : "s15";
			source += "joint " + name + " parent " + parent + " ( " + std::to_string((side ? 1 : -1) * (i + 1) * 3) +
				" 0 60 )\n";
		}
	}
	const char *anims[] = {"walk", "run", "wave"};
	const char *axes[] = {"( 0 0 1 )", "( 1 0 0 )", "( 0 1 0 )"};
	for (int a = 0; a < 3; a++) {
		source += std::string("anim ") + anims[a] + " frames 30 rate 24\n";
		source += "move s0 ( 0 0 0 ) ( 64 0 0 )\n";
		for (int j = 0; j < SPINE; j += 2) {
			source += "turn s" + std::to_string(j) + " " + axes[a] + " -10 10\n";
		}
		for (int j = 0; j < ARM; j++) {
			source += "turn l" + std::to_string(j) + " " + axes[(a + 1) % 3] + " 0 20\n";
			source += "turn r" + std::to_string(j) + " " + axes[(a + 2) % 3] + " 0 -20\n";
		}
	}
	kaMd5Figure figure;
	figure.Parse(source, "bench.fig");
	return figure;
}

// The one model definition, parsed from its text.
class OneModelDef : public tavro_test::NullDeclManager {
public:
	const kaDecl *FindType(declType_t type, const char *, bool) override {
		return type == DECL_MODELDEF ? &def : nullptr;
	}
	kaDeclModelDef def;
};

// The skeleton as the mesh of a model definition with the three anims.
struct AnimBench {
	AnimBench() : record(&decls.def, "bench", DECL_MODELDEF, 0) {
		old = {common, kaLib::common, fileSystem, kaLib::fileSystem, renderModelManager, declManager};
		kaLib::common = common = &quiet;
		files.stamp = 0;
		kaLib::fileSystem = fileSystem = &files;
		renderModelManager = &models;
		declManager = &decls;
		const kaMd5Figure figure = Skeleton();
		models.Add("models/bench.md5mesh", figure);
		std::string def = "model bench {\nmesh models/bench.md5mesh\nchannel torso ( *s10 )\n";
		for (const md5FigureAnim_t &anim : figure.anims) {
			files.files["models/bench_" + anim.name + ".md5anim"] = figure.AnimText(anim);
			def += "anim " + anim.name + " models/bench_" + anim.name + ".md5anim\n";
		}
		def += "}\n";
		decls.def.base = &record;
		decls.def.Parse(def.c_str(), int(def.size()));
		animator.SetModel("bench");
		animator.CycleAnim(ANIMCHANNEL_ALL, 1, 0, 0);
		// the run blends in over a long time, pushing the walk back to blend out
		animator.CycleAnim(ANIMCHANNEL_ALL, 2, 1, 1000000000);
		animator.CycleAnim(ANIMCHANNEL_TORSO, 3, 0, 0);
	}
	~AnimBench() {
		animator.SetModel(nullptr);
		decls.def.FreeData();
		animationLib.Shutdown();
		// both the engine's and the library's pointers go back: left on this
		// object's members, they dangled under the next case
		common = old.common;
		kaLib::common = old.libCommon;
		fileSystem = old.files;
		kaLib::fileSystem = old.libFiles;
		renderModelManager = old.models;
		declManager = old.decls;
	}

	QuietCommon quiet;
	kaMemoryFiles files;  // the clips, read whole
	tavro_test::FigureModels models;
	OneModelDef decls;
	tavro_test::DeclRecord record;
	kaAnimator animator;
	struct {
		kaCommon *common, *libCommon;
		kaFileSystem *files, *libFiles;
		kaRenderModelManager *models;
		kaDeclManager *decls;
	} old;
};

void Report(benchmark::State &state) {
	state.SetItemsProcessed(int64_t(state.iterations()) * NUM_JOINTS);
}

void OursFrame(benchmark::State &state) {
	AnimBench bench;
	int time = 1000;
	for (auto _ : state) {
		time += 16;
		benchmark::DoNotOptimize(bench.animator.CreateFrame(time, false));
	}
	Report(state);
}
BENCHMARK(OursFrame)->Name("ours/anim_frame/60j_3blend");

void OursUnchanged(benchmark::State &state) {
	AnimBench bench;
	bench.animator.CreateFrame(1000, false);
	for (auto _ : state) {
		benchmark::DoNotOptimize(bench.animator.CreateFrame(1000, false));
	}
	Report(state);
}
BENCHMARK(OursUnchanged)->Name("ours/anim_frame/60j_unchanged");

// Poses of the skeleton taken from the three clips, in glm's types.
struct PeerPoses {
	std::vector<glm::quat> q;
	std::vector<glm::vec3> t;
};

PeerPoses PeerPose(const kaDeclModelDef *def, int anim, int frame) {
	PeerPoses out;
	std::vector<kaJointQuat> pose(static_cast<size_t>(NUM_JOINTS));
	def->GetAnim(anim + 1)->MD5Anim(0)->GetSingleFrame(frame, pose.data(), def->GetChannelJoints(0), NUM_JOINTS);
	for (const kaJointQuat &j : pose) {
		out.q.push_back(glm::quat(j.q.w, j.q.x, j.q.y, j.q.z));
		out.t.push_back(glm::vec3(j.t.x, j.t.y, j.t.z));
	}
	return out;
}

// The three poses of the skeleton (each clip's pose between two of its
// frames, interpolated as ours does when `frames`, or one frame of each clip
// taken as it is), blended and put in model space with glm.
void PeerBlend(benchmark::State &state, bool frames) {
	AnimBench bench;
	const kaDeclModelDef *def = bench.animator.ModelDef();
	PeerPoses now[3], next[3];
	for (int a = 0; a < 3; a++) {
		now[a] = PeerPose(def, a, 7);
		next[a] = PeerPose(def, a, 8);
	}
	const int *parents = def->JointParents();
	std::vector<glm::mat4> model(static_cast<size_t>(NUM_JOINTS));
	float mix = 0.25f;
	float lerp = 0.3f;
	for (auto _ : state) {
		mix = mix > 0.75f ? 0.25f : mix + 0.001f;
		lerp = lerp > 0.9f ? 0.1f : lerp + 0.003f;
		for (size_t j = 0; j < size_t(NUM_JOINTS); j++) {
			glm::quat q[3];
			glm::vec3 t[3];
			for (int a = 0; a < 3; a++) {
				q[a] = frames ? glm::slerp(now[a].q[j], next[a].q[j], lerp) : now[a].q[j];
				t[a] = frames ? glm::mix(now[a].t[j], next[a].t[j], lerp) : now[a].t[j];
			}
			glm::quat r = glm::slerp(q[0], q[1], mix);
			r = glm::slerp(r, q[2], 0.5f);
			const glm::vec3 p = glm::mix(glm::mix(t[0], t[1], mix), t[2], 0.5f);
			glm::mat4 local = glm::mat4_cast(r);
			local[3] = glm::vec4(p, 1.0f);
			model[j] = parents[j] >= 0 ? model[size_t(parents[j])] * local : local;
		}
		benchmark::DoNotOptimize(model.data());
	}
	Report(state);
}

void PeerFrame(benchmark::State &state) {
	PeerBlend(state, false);
}

void PeerFrameBetweenFrames(benchmark::State &state) {
	PeerBlend(state, true);
}
BENCHMARK(PeerFrame)->Name("peer/anim_frame/60j_3blend");
BENCHMARK(OursFrame)->Name("ours/anim_frame/60j_3blend_between_frames");
BENCHMARK(PeerFrameBetweenFrames)->Name("peer/anim_frame/60j_3blend_between_frames");

}  // namespace
