// Liquid models: a rectangular sheet whose heights follow a two-dimensional
// wave simulation fed by drops at random places. Every instantiation steps
// the simulation to the view's time at a fixed rate and interpolates between
// its last two steps.
//
//   seed 4  verts_x 32  verts_y 32  size_x 512  size_y 512  liquid_type 1
//   density 0.97  drop_height 4  drop_radius 4  drop_delay 1  update_rate 30
//   shader "textures/water"
#include "renderer/models/Model_local.h"

#include <cstring>

#include "framework/decl/DeclManager.h"
#include "framework/services/RenderWorld.h"
#include "kalib/Parser.h"
#include "kalib/math/Simd.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"

// At most 5 steps run per instantiation: a long pause skips time.
static const int LIQUID_MAX_STEPS = 5;
// The grid's vertex count is bounded so that its arrays cannot overflow.
static const int LIQUID_MAX_VERTS = 1 << 20;

// Starting values for keys the file leaves out. Times are in milliseconds here: 33 per step is
// about 30 steps a second, and a drop delay of 1000 is one second.
kaRenderModelLiquid::kaRenderModelLiquid() {
	verts_x = 32;
	verts_y = 32;
	scale_x = 256.0f;
	scale_y = 256.0f;
	time = 0;
	liquid_type = 0;
	update_tics = 33;
	seed = 0;
	random.SetSeed(0);
	shader = declManager->FindMaterial("", true);
	deformInfo = nullptr;
	density = 0.97f;
	drop_height = 4.0f;
	drop_radius = 4;
	drop_delay = 1000.0f;
	page1 = page2 = nullptr;
	nextDropTime = 0;
}

kaRenderModelLiquid::~kaRenderModelLiquid() {
	FreeData();
}

// The page pointers point into the pages list, so they are cleared with it; IntersectBounds takes
// a null page1 as no sheet.
void kaRenderModelLiquid::FreeData() {
	if (deformInfo) {
		R_FreeDeformInfo(deformInfo);
		deformInfo = nullptr;
	}
	verts.Clear();
	pages.Clear();
	page1 = page2 = nullptr;
}

// Reads the keys; false (after the parser's warning) for a bad value or key.
bool kaRenderModelLiquid::ParseFile(const char *fileName, float &size_x, float &size_y) {
	kaParser parser(LEXER_ALLOW_PATH_NAMES | LEXER_NO_STRING_ESCAPES);
	if (!parser.LoadFile(fileName)) {
		return false;
	}
	kaToken token;
	while (parser.ReadToken(&token)) {
		if (!token.Icmp("seed")) {
			seed = parser.ParseInt();
		} else if (!token.Icmp("size_x")) {
			size_x = parser.ParseFloat();
		} else if (!token.Icmp("size_y")) {
			size_y = parser.ParseFloat();
		} else if (!token.Icmp("verts_x") || !token.Icmp("verts_y")) {
			const float value = parser.ParseFloat();
			// Written as a negated range so that NaN fails too. Two vertices is the least, since
			// the spacing is a division by the count less one.
			if (!(value >= 2.0f && value < float(LIQUID_MAX_VERTS))) {
				parser.Warning("Invalid # of verts.  Using default model.");
				return false;
			}
			(!token.Icmp("verts_x") ? verts_x : verts_y) = int(value);
		} else if (!token.Icmp("liquid_type")) {
			// The file counts types from 1 to 3; Update switches on 0 to 2.
			liquid_type = parser.ParseInt() - 1;
			if (liquid_type < 0 || liquid_type > 2) {
				parser.Warning("Invalid liquid_type.  Using default model.");
				return false;
			}
		} else if (!token.Icmp("density")) {
			density = parser.ParseFloat();
		} else if (!token.Icmp("drop_height")) {
			drop_height = parser.ParseFloat();
		} else if (!token.Icmp("drop_radius")) {
			drop_radius = parser.ParseInt();
		} else if (!token.Icmp("drop_delay")) {
			// Seconds in the file become whole milliseconds, so 1 is stored as 1000.
			drop_delay = float(R_TruncateToInt(parser.ParseFloat() * 1000.0f));
		} else if (!token.Icmp("shader")) {
			parser.ReadToken(&token);
			shader = declManager->FindMaterial(token.c_str(), true);
		} else if (!token.Icmp("update_rate")) {
			const float rate = parser.ParseFloat();
			if (!(rate > 0.0f && rate <= 60.0f)) {
				parser.Warning("Invalid update_rate.  Must be between 0 and 60.  Using default model.");
				return false;
			}
			// Whole milliseconds per step: a rate of 30 gives 33, and 60 gives 16.
			update_tics = int(1000.0f / rate);
		} else {
			parser.Warning("Unknown parameter '%s'.  Using default model.", token.c_str());
			return false;
		}
	}
	return true;
}

void kaRenderModelLiquid::InitFromFile(const char *fileName) {
	name = fileName;
	FreeData();
	// The fallback size is fixed before the keys are read, 32 * 256 = 8192 for a new model, so a
	// vertex count in the file alone changes the grid's fineness but not its extent.
	float size_x = float(verts_x) * scale_x;
	float size_y = float(verts_y) * scale_y;
	bool parsed;
	try {
		parsed = ParseFile(fileName, size_x, size_y);
	} catch (...) {
		MakeDefaultModel();
		throw;
	}
	// Each count may pass ParseFile's limit while their product exceeds an int, hence the 64-bit
	// multiplication.
	if (!parsed || (long long)verts_x * verts_y > LIQUID_MAX_VERTS) {
		if (parsed) {
			common->Warning("%s: Invalid # of verts.  Using default model.", fileName);
		}
		MakeDefaultModel();
		return;
	}

	// A row of n vertices has n - 1 gaps: 512 units over 32 vertices gives about 16.5 between
	// neighbours.
	scale_x = size_x / float(verts_x - 1);
	scale_y = size_y / float(verts_y - 1);

	const int numVerts = verts_x * verts_y;
	// One allocation holds both steps of the simulation, one page in each half.
	pages.SetNum(2 * numVerts);
	page1 = pages.Ptr();
	page2 = page1 + numVerts;
	verts.SetNum(numVerts);
	for (int y = 0; y < verts_y; y++) {
		for (int x = 0; x < verts_x; x++) {
			const int i = y * verts_x + x;
			page1[i] = page2[i] = 0.0f;
			kaDrawVert &v = verts[i];
			memset(static_cast<void *>(&v), 0, sizeof(v));
			v.xyz.Set(float(x) * scale_x, float(y) * scale_y, 0.0f);
			v.st.Set(float(x) / float(verts_x - 1), -float(y) / float(verts_y - 1));
		}
	}

	kaList<int> indexes;
	indexes.SetNum(6 * (verts_x - 1) * (verts_y - 1));
	int n = 0;
	for (int y = 0; y < verts_y - 1; y++) {
		for (int x = 0; x < verts_x - 1; x++) {
			// Both triangles of a cell wind the same way and share the diagonal. With 32 columns
			// the first cell gives 1, 0, 32 and 32, 33, 1.
			const int b = y * verts_x + x;
			indexes[n++] = b + 1;
			indexes[n++] = b;
			indexes[n++] = b + verts_x;
			indexes[n++] = b + verts_x;
			indexes[n++] = b + verts_x + 1;
			indexes[n++] = b + 1;
		}
	}
	deformInfo = R_BuildDeformInfo(numVerts, verts.Ptr(), indexes.Num(), indexes.Ptr(), true);

	bounds.Clear();
	// A fixed allowance of ten drop heights either way, so -40 to 40 for a height of 4. Each
	// instance carries bounds measured from its own vertices.
	bounds.AddPoint(kaVec3(0.0f, 0.0f, -10.0f * drop_height));
	bounds.AddPoint(kaVec3(float(verts_x - 1) * scale_x, float(verts_y - 1) * scale_y, 10.0f * drop_height));

	fileTime_t stamp = 0;
	fileSystem->ReadFile(fileName, nullptr, &stamp);
	timeStamp = int(stamp);
	Reset();
}

void kaRenderModelLiquid::Reset() {
	const int numVerts = verts_x * verts_y;
	// Without a successful load there are no pages to clear.
	if (pages.Num() < 2 * numVerts) {
		return;
	}
	time = 0;
	nextDropTime = 0;
	// Reseeding makes the same sequence of drops fall again after each reset.
	random.SetSeed(seed);
	page1 = pages.Ptr();
	page2 = page1 + numVerts;
	for (int i = 0; i < 2 * numVerts; i++) {
		pages[i] = 0.0f;
	}
	for (int i = 0; i < verts.Num(); i++) {
		verts[i].xyz.z = 0.0f;
	}
}

dynamicModelType_t kaRenderModelLiquid::IsDynamicModel() const {
	return DM_CONTINUOUS;
}

kaBounds kaRenderModelLiquid::Bounds(const renderEntity_s *) const {
	return bounds;
}

// ------------------------------------------------------------ the simulation

int kaRenderModelLiquid::RandomIn(int m) {
	// Guards the modulo against zero, which WaterDrop passes for 9 vertices and a radius of 4: 9 -
	// 8 - 1.
	if (m == 0) {
		return 0;
	}
	return random.Next() % m;
}

// Adds a rounded bump to a page; a negative coordinate asks for a random one. With 32 vertices and
// a radius of 4 the centre falls in 5 to 27, which keeps the drop off the border.
void kaRenderModelLiquid::WaterDrop(int x, int y, float *page) {
	// Wide enough for any radius the file gives.
	const long long r = drop_radius;
	long long cx = x, cy = y;
	if (cx < 0) {
		cx = 1 + r + RandomIn(int(verts_x - 2 * r - 1));
	}
	if (cy < 0) {
		cy = 1 + r + RandomIn(int(verts_y - 2 * r - 1));
	}
	long long left = -r, right = r, top = -r, bottom = r;
	if (cx - r < 1) {
		left = 1 - cx;
	}
	if (cx + r > verts_x - 1) {
		// The end is exclusive, so the last column touched is verts_x - 2 and the border stays
		// untouched.
		right = verts_x - 2 - cx + 1;
	}
	if (cy - r < 1) {
		top = 1 - cy;
	}
	if (cy + r > verts_y - 1) {
		bottom = verts_y - 2 - cy + 1;
	}
	const double r2 = double(r) * double(r);
	for (long long dy = top; dy < bottom; dy++) {
		for (long long dx = left; dx < right; dx++) {
			const double d2 = double(dx) * double(dx) + double(dy) * double(dy);
			if (d2 < r2) {
				float s, c;
				// A quarter cosine fades the drop from full height at its centre to nothing at the
				// rim: height 4 and radius 4 add about 2.83 at distance 2.
				kaMath::SinCosApprox(kaMath::HALF_PI * kaMath::Sqrt(float(d2 / r2)), s, c);
				page[verts_x * (cy + dy) + cx + dx] += drop_height * c;
			}
		}
	}
}

void kaRenderModelLiquid::Update() {
	// After the swap page2 holds the newest step and page1 the one before it, which the loop below
	// reads and overwrites with the new step.
	float *swap = page1;
	page1 = page2;
	page2 = swap;
	time += update_tics;

	// The first step after a reset drops at once, at 33 > 0. With a delay of 1000 the next is due
	// after 1033, so it falls at 1056.
	if (time > nextDropTime) {
		WaterDrop(-1, -1, page2);
		// A drop due more than one delay ahead is brought back to one delay from now.
		nextDropTime = R_TruncateToInt(drop_delay + float(time));
	} else if (float(nextDropTime) - drop_delay > float(time)) {
		nextDropTime = R_TruncateToInt(drop_delay + float(time));
	}

	const float *p2 = page2;
	float *p1 = page1;
	const int w = verts_x;
	// Border vertices are skipped, so they stay at 0 and every neighbour read lies inside the
	// page.
	for (int y = 1; y < verts_y - 1; y++) {
		for (int x = 1; x < verts_x - 1; x++) {
			const int i = y * w + x;
			const float s8 = p2[i - w - 1] + p2[i - w] + p2[i - w + 1] + p2[i - 1] + p2[i + 1] + p2[i + w - 1] +
				p2[i + w] + p2[i + w + 1];
			const float s9 = s8 + p2[i];
			switch (liquid_type) {
			case 0:
				// Twice the neighbourhood's mean less the height two steps back carries the wave
				// on, and density damps it. Neighbours come only from p2, so overwriting p1 in
				// place is harmless.
				p1[i] = density * (s9 * (2.0f / 9.0f) - p1[i]);
				break;
			case 1:
				p1[i] = density * (s8 * 0.25f - p1[i]);
				break;
			default:
				// A plain damped mean without the older step: bumps spread and sink but do not
				// oscillate.
				p1[i] = density * s9 * (1.0f / 9.0f);
				break;
			}
		}
	}
}

void kaRenderModelLiquid::IntersectBounds(const kaBounds &box, float) {
	if (!page1) {
		return;
	}
	// Truncated in float first: a box far outside the sheet must not overflow.
	auto cell = [](float v, float scale) { return R_TruncateToInt(v / scale); };
	// With a spacing of 16.5, a box from x 40 to 100 gives 2 and 6, the end exclusive: columns 2
	// to 5.
	int left = cell(box[0].x, scale_x);
	int right = cell(box[1].x, scale_x);
	int top = cell(box[0].y, scale_y);
	int bottom = cell(box[1].y, scale_y);
	const float down = box[0].z;
	if (left < 1) {
		left = 1;
	}
	if (right > verts_x - 1) {
		right = verts_x - 1;
	}
	if (top < 1) {
		top = 1;
	}
	if (bottom > verts_y - 1) {
		bottom = verts_y - 1;
	}
	for (int y = top; y < bottom; y++) {
		for (int x = left; x < right; x++) {
			float &h = page1[y * verts_x + x];
			if (h > down) {
				h = down;
			}
		}
	}
}

// ------------------------------------------------------------ instances

modelSurface_t kaRenderModelLiquid::GenerateSurface(float lerp) {
	for (int i = 0; i < verts.Num(); i++) {
		// A lerp of 0 shows the older step, 1 the newest.
		verts[i].xyz.z = page1[i] * lerp + page2[i] * (1.0f - lerp);
	}
	tr.pc.c_deformedSurfaces++;
	tr.pc.c_deformedVerts += deformInfo->numOutputVerts;
	tr.pc.c_deformedIndexes += deformInfo->numIndexes;

	srfTriangles_s *tri = R_AllocStaticTriSurf();
	// Sets the vertex count that the allocation below relies on. It includes the mirrored
	// vertices, which are filled only after the source vertices are copied.
	R_ShareDeformInfo(tri, deformInfo);
	R_AllocStaticTriSurfVerts(tri, tri->numVerts);
	SIMDProcessor->Memcpy(tri->verts, verts.Ptr(), deformInfo->numSourceVerts * int(sizeof(kaDrawVert)));
	R_CopyMirroredVerts(tri, deformInfo);
	R_BoundTriSurf(tri);
	if (!r_useDeferredTangents.GetBool()) {
		R_DeriveTangents(tri, true);
	}

	modelSurface_t surf;
	surf.id = 0;
	surf.material = shader;
	surf.geometry = tri;
	return surf;
}

kaRenderModel *kaRenderModelLiquid::InstantiateDynamicModel(const renderEntity_s *, const viewDef_s *view,
	kaRenderModel *cachedModel) {
	// The previous instance is never reused, so the caller must not touch it after this call.
	delete cachedModel;
	if (!deformInfo) {
		return nullptr;
	}
	const int t = view ? view->renderView.time : 0;
	int steps = (t - time) / update_tics;
	if (steps > LIQUID_MAX_STEPS) {
		// Skipped time is added without simulating it. At t 1000 from time 0, 30 steps are due:
		// time jumps to 825, five updates bring it to 990, and lerp is 10 / 33.
		time += update_tics * (steps - LIQUID_MAX_STEPS);
		steps = LIQUID_MAX_STEPS;
	}
	for (int i = 0; i < steps; i++) {
		Update();
	}
	const float lerp = float(t - time) / float(update_tics);

	kaRenderModelStatic *staticModel = new kaRenderModelStatic;
	const modelSurface_t surf = GenerateSurface(lerp);
	staticModel->AddSurface(surf);
	staticModel->bounds = surf.geometry->bounds;
	return staticModel;
}
