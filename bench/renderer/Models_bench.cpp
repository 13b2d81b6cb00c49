// Dynamic models per frame. MD5 skinning of a 50,000-vertex mesh (a grid, two
// weights a vertex over a chain of 8 joints) into its snapshot, with the
// tangents derived at once and with them left to the renderer: items are
// vertices, so ns per vertex is 1e9 over the items per second. Particles: a
// stage of 4096 view-facing particles drawn at advancing view times: items are
// quads, so quads per ms is the items per second over 1000.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kalib/services/CVarSystem.h"
#include "QuietHost.h"
#include "framework/CommonLocal.h"
#include "framework/decl/DeclParticle.h"
#include "kalib/services/FileSystem.h"
#include "kalib/geometry/JointTransform.h"
#include "renderer/RenderSystemLocal.h"
#include "framework/services/RenderWorld.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model_local.h"
#include "renderer/BenchWorld.h"
#include "support/DeclRecord.h"
#include "support/NullDeclManager.h"

namespace {

const int GRID_X = 250, GRID_Y = 200;  // 50,000 vertices
const int NUM_JOINTS = 8;

// One text lent out as a view under any name; the lexer reads views first.
class ViewFiles : public kaFileSystem {
public:
	// Gives the length but no contents: the buffer is set to null, so the text can be had only
	// through GetFileView.
	int ReadFile(const char *, void **buffer, fileTime_t *timestamp) override {
		if (buffer) *buffer = nullptr;
		if (timestamp) *timestamp = 0;
		return int(text.size());
	}
	void FreeFile(void *) override {}
	const void *GetFileView(const char *, int *length, fileTime_t *timestamp) override {
		*length = int(text.size());
		*timestamp = 0;
		// Points straight into the string, which must not be changed while a view is in use.
		// Releasing a view therefore does nothing.
		return text.data();
	}
	void ReleaseFileView(const void *) override {}
	kaFile *OpenFileRead(const char *, bool, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileRead(const char *) override { return nullptr; }
	kaFile *OpenFileWrite(const char *, const char *) override { return nullptr; }
	kaFile *OpenExplicitFileWrite(const char *) override { return nullptr; }
	void CloseFile(kaFile *) override {}
	int GetReadCount() override { return 0; }
	std::string text;
};

class BenchDecls : public tavro_test::NullDeclManager {
public:
	const kaMaterial *FindMaterial(const char *, bool) override { return &material; }
	// Answers any particle name with the one particle set by the benchmark, and with null while
	// none is set.
	const kaDecl *FindType(declType_t type, const char *, bool) override {
		return type == DECL_PARTICLE ? particle : nullptr;
	}
	kaMaterial material;
	const kaDecl *particle = nullptr;
};

// Prepares the engine's globals for a benchmark. The console variables and triangle data are
// started once per process, in the static's initializer; the file system, declaration manager and
// fallback material are installed on every call, as another benchmark may have put its own there
// in between.
BenchDecls &Start() {
	static ViewFiles files;
	static BenchDecls decls;
	static const bool started = [] {
		QuietEngineText();
		// The library keeps its own pointers to these services, so they are set beside the
		// engine's before anything is started.
		kaLib::common = common;
		kaLib::cvarSystem = cvarSystem;
		cvarSystem->Init();
		tavro_bench::StartTriSurfData();
		return true;
	}();
	(void)started;
	kaLib::fileSystem = fileSystem = &files;
	declManager = &decls;
	tr.fallbackMaterial = &decls.material;
	return decls;
}

// A grid along x, each column weighted to the two joints nearest it.
std::string GridMesh() {
	std::string t = "MD5Version 10\ncommandline \"bench\"\nnumJoints 8\nnumMeshes 1\njoints {\n";
	for (int j = 0; j < NUM_JOINTS; j++) {
		// A chain: each joint's parent is the one before it, with -1 for the root, and joint j
		// stands at x = j * 32, the last at 224.
		t += "\"j" + std::to_string(j) + "\" " + std::to_string(j - 1) + " ( " + std::to_string(j * 32) +
			" 0 0 ) ( 0 0 0 )\n";
	}
	t += "}\nmesh {\nshader \"bench\"\nnumverts " + std::to_string(GRID_X * GRID_Y) + "\n";
	for (int y = 0; y < GRID_Y; y++) {
		for (int x = 0; x < GRID_X; x++) {
			const int v = y * GRID_X + x;
			// Vertex v owns weights v * 2 and v * 2 + 1. This holds only because the weights below
			// are written in the same row and column order.
			t += "vert " + std::to_string(v) + " ( " + std::to_string(x / float(GRID_X)) + " " +
				std::to_string(y / float(GRID_Y)) + " ) " + std::to_string(v * 2) + " 2\n";
		}
	}
	t += "numtris " + std::to_string((GRID_X - 1) * (GRID_Y - 1) * 2) + "\n";
	int tri = 0;
	for (int y = 0; y + 1 < GRID_Y; y++) {
		// Stops one short in both directions, as each cell reaches to the next column and row: 249
		// * 199 cells of two triangles, 99,102 in all.
		for (int x = 0; x + 1 < GRID_X; x++) {
			const int b = y * GRID_X + x;
			t += "tri " + std::to_string(tri++) + " " + std::to_string(b) + " " + std::to_string(b + GRID_X) + " " +
				std::to_string(b + 1) + "\n";
			t += "tri " + std::to_string(tri++) + " " + std::to_string(b + 1) + " " + std::to_string(b + GRID_X) +
				" " + std::to_string(b + GRID_X + 1) + "\n";
		}
	}
	t += "numweights " + std::to_string(GRID_X * GRID_Y * 2) + "\n";
	int w = 0;
	for (int y = 0; y < GRID_Y; y++) {
		for (int x = 0; x < GRID_X; x++) {
			// Spreads the columns over the 7 gaps between joints. Column 100 gives 2.8: joint 2
			// with weight 0.2 and joint 3 with weight 0.8. The last column, 249, gives about 6.97,
			// so the second joint is at most 7.
			const float along = float(x) / float(GRID_X) * float(NUM_JOINTS - 1);
			const int joint = int(along);
			const float blend = along - float(joint);
			const float px = float(x), py = float(y);
			for (int k = 0; k < 2; k++) {
				const int j = joint + k < NUM_JOINTS ? joint + k : joint;
				// A weight's position is relative to its joint. Column 125 lies 29 from joint 3 at
				// 96 and -3 from joint 4 at 128, so both weights give x = 125 in the unbent pose.
				const float offsetX = px - float(j * 32);
				t += "weight " + std::to_string(w++) + " " + std::to_string(j) + " " +
					std::to_string(k ? blend : 1.0f - blend) + " ( " + std::to_string(offsetX) + " " +
					std::to_string(py) + " 0 )\n";
			}
		}
	}
	return t + "}\n";
}

// Skins the grid once per iteration. With tangents set, deferral is switched off so that they are
// derived within the timed call; otherwise they are left out of it.
void Md5Skin(benchmark::State &state, bool tangents) {
	Start();
	static const std::string text = GridMesh();
	// The cast relies on Start having just installed a ViewFiles; the text must be in place before
	// the model is read.
	static_cast<ViewFiles *>(fileSystem)->text = text;
	kaRenderModelMD5 model;
	model.InitFromFile("bench/grid.md5mesh");
	cvarSystem->SetCVarBool("r_useDeferredTangents", !tangents);

	// every joint bent a little about z
	std::vector<kaJointMat> joints(NUM_JOINTS);
	for (int j = 0; j < NUM_JOINTS; j++) {
		const float a = 0.05f * float(j), c = cosf(a), s = sinf(a);
		// Three rows of four, the rotation with the translation in the last column. Each joint
		// stands at its own place in the model, not relative to its parent, and turns 0.05 radians
		// more than the one before: 0.35 for the last.
		const float m[12] = {c, -s, 0, float(j * 32), s, c, 0, 0, 0, 0, 1, 0};
		memcpy(joints[size_t(j)].ToFloatPtr(), m, sizeof(m));
	}
	renderEntity_s ent;
	memset(&ent, 0, sizeof(ent));
	ent.axis.Identity();
	ent.numJoints = NUM_JOINTS;
	ent.joints = joints.data();
	viewDef_s view;
	memset(&view, 0, sizeof(view));

	kaRenderModel *snapshot = nullptr;
	for (auto _ : state) {
		// The previous snapshot goes back in on each pass, null on the first, so one pointer is
		// left to delete after the loop.
		snapshot = model.InstantiateDynamicModel(&ent, &view, snapshot);
		benchmark::DoNotOptimize(snapshot);
	}
	delete snapshot;
	// Set to true whatever the case chose, so that the setting doesn't carry over into later
	// benchmarks.
	cvarSystem->SetCVarBool("r_useDeferredTangents", true);
	state.SetItemsProcessed(int64_t(state.iterations()) * GRID_X * GRID_Y);
}

void OursMd5SkinTangents(benchmark::State &state) { Md5Skin(state, true); }
void OursMd5Skin(benchmark::State &state) { Md5Skin(state, false); }

void OursParticleQuads(benchmark::State &state) {
	BenchDecls &decls = Start();
	static kaDeclParticle particle;
	static tavro_test::DeclRecord record(&particle, "bench", DECL_PARTICLE, 0);
	// Parsed once per process, after being linked to its record.
	static const bool parsed = [] {
		particle.base = &record;
		const std::string text = "{ { material \"bench\" count 4096 time 2 size 2 to 6 aspect 1 to 2 speed 20 to 60 "
								 "spread 45 gravity 10 fadeIn 0.1 fadeOut 0.3 } }";
		return particle.Parse(text.c_str(), int(text.size()));
	}();
	(void)parsed;
	// From here until it is cleared at the end, the declaration manager hands out this particle.
	decls.particle = &particle;
	kaRenderModelPrt model;
	model.InitFromFile("bench");

	renderEntity_s ent;
	memset(&ent, 0, sizeof(ent));
	ent.axis.Identity();
	viewDef_s view;
	memset(&view, 0, sizeof(view));
	view.renderView.viewAxis.Identity();
	view.renderView.viewOrigin.Set(-200, 0, 0);

	kaRenderModel *snapshot = nullptr;
	int64_t quads = 0;
	int time = 5000;
	for (auto _ : state) {
		// The time starts at 5000 and moves on 16 ms a pass, so that no two calls build the same
		// moment.
		view.renderView.time = time;
		time += 16;
		snapshot = model.InstantiateDynamicModel(&ent, &view, snapshot);
		// Counted from the geometry really built, four vertexes to a quad, rather than taken as
		// 4096 a pass.
		quads += static_cast<kaRenderModelStatic *>(snapshot)->Surface(0)->geometry->numVerts / 4;
	}
	delete snapshot;
	decls.particle = nullptr;
	state.SetItemsProcessed(quads);
}

}  // namespace

BENCHMARK(OursMd5SkinTangents)->Name("ours/renderer/md5_skin_tangents_50k_verts")->Unit(benchmark::kMillisecond);
BENCHMARK(OursMd5Skin)->Name("ours/renderer/md5_skin_50k_verts")->Unit(benchmark::kMillisecond);
BENCHMARK(OursParticleQuads)->Name("ours/renderer/particle_quads")->Unit(benchmark::kMicrosecond);
