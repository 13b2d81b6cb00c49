// Breakable glass: a 64 x 64 pane of two triangles cut into shards that
// cover it and know their neighbours and the border; decals, breaking,
// shattering around an impact and by islands, the fade of dropped shards,
// the rebuilt model, the replayed network events and the save game.
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "WorldFixture.h"
#include "kalib/BitMsg.h"
#include "vesk/net/EventQueue.h"
#include "vesk/net/GameNetwork.h"
#include "renderer/models/Model_local.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/world/BrittleFracture.h"

namespace {

// The models of the test: panes made here, everything else as the fixture
// answers it; models it allocates are static models.
class PaneModels : public tavro_test::NullModelManager {
public:
	// The manager it stands in for is only borrowed; Glass::TearDown() puts it back through
	// `others`.
	explicit PaneModels(kaRenderModelManager *others) : others(others) {}
	kaRenderModel *FindModel(const char *name) override {
		auto it = panes.find(name);
		return it != panes.end() ? it->second.get() : others->FindModel(name);
	}
	kaRenderModel *CheckModel(const char *name) override {
		auto it = panes.find(name);
		return it != panes.end() ? it->second.get() : others->CheckModel(name);
	}
	// Whoever allocates a model here must hand it to FreeModel(). The panes must not go that way,
	// since their unique_ptr in the map deletes them already.
	kaRenderModel *AllocModel() override { return new kaRenderModelStatic; }
	void FreeModel(kaRenderModel *model) override { delete model; }

	// A square of side `size` in the x-y plane around the origin, facing
	// up, of the material; two triangles.
	void AddPane(const char *name, float size, const char *material) {
		auto model = std::make_unique<kaRenderModelStatic>();
		model->InitEmpty(name);
		srfTriangles_s *tri = model->AllocSurfaceTriangles(4, 6);
		const float h = size * 0.5f;
		const kaVec3 corners[4] = {{-h, -h, 0}, {h, -h, 0}, {-h, h, 0}, {h, h, 0}};
		for (int i = 0; i < 4; i++) {
			tri->verts[i] = kaDrawVert();
			tri->verts[i].xyz = corners[i];
			// Maps the corners onto the unit square of the texture: with a size of 64, x = -32
			// gives -0.5 + 0.5 = 0 and x = 32 gives 1.
			tri->verts[i].st.Set(corners[i].x / size + 0.5f, corners[i].y / size + 0.5f);
		}
		// the glass turns each triangle round: these face down as listed
		const glIndex_t indexes[6] = {0, 2, 1, 1, 2, 3};
		// Both triangles use corners 1 and 2, so the diagonal runs from (h, -h) to (-h, h), and
		// for a side of 64 each half has 2048 square units.
		for (int i = 0; i < 6; i++) {
			tri->indexes[i] = indexes[i];
		}
		tri->numVerts = 4;
		tri->numIndexes = 6;
		modelSurface_t surface;
		surface.id = 0;
		surface.material = declManager->FindMaterial(material);
		surface.geometry = tri;
		model->AddSurface(surface);
		// Assigning to a name already held would delete the pane in use under it, so LoadGlass()
		// adds each name once.
		panes[name] = std::move(model);
	}

	kaRenderModelManager *others;
	std::map<std::string, std::unique_ptr<kaRenderModelStatic>> panes;
};

// Side of the pane: its outline lies 32 units from the middle in x and y, and the shard areas must
// add up to 64 * 64 = 4096.
const float PANE = 64.0f;

// The tests load one entity named "glass" through LoadGlass() and then damage, shatter or save it.
// G() looks it up by name on each call, so the helpers follow a reload or a restored save; a shard
// reference or entity pointer kept from before does not. G() checks neither for null nor for the
// type, so it may be used only while the glass exists.
class Glass : public WorldTest {
protected:
	void BeforeStart() override {
		UseOneAreaWorld();
		// The old manager is wrapped before the global is overwritten: names that are no panes
		// still reach it, and TearDown() can restore it.
		panes = std::make_unique<PaneModels>(renderModelManager);
		renderModelManager = panes.get();
		Add("materials/glass.mtr",
			"textures/glass\n{\n\tdiffusemap _white\n}\n"
			"textures/glass_double\n{\n\ttwoSided\n\tdiffusemap _white\n}\n"
			"textures/smf/window_scratch\n{\n\tdiffusemap _white\n}\n"
			"textures/decals/hole\n{\n\tdiffusemap _white\n}\n");
	}
	void TearDown() override {
		// the panes go before the triangle storage they were made in
		if (gameLocal.GameState() != GAMESTATE_NOMAP) {
			game->MapShutdown();
		}
		panes->panes.clear();
		renderModelManager = panes->others;
		WorldTest::TearDown();
	}
	std::string OwnDefs() const override {
		return "entityDef func_fracture { \"spawnclass\" \"kaBrittleFracture\" }\n"
			   "entityDef damage_bullet { \"damage\" \"10\" }\n"
			   "entityDef damage_break { \"damage\" \"100\" }\n";
	}
	// A pane of the material named "glass" at height 100, with the keys.
	void LoadGlass(const std::string &keys, const char *material = "textures/glass", int seed = 1234) {
		// The material sits in the model's surface, so each material needs a pane and a model name
		// of its own.
		const std::string model = std::string("models/pane_") + material;
		if (!panes->panes.count(model)) {
			panes->AddPane(model.c_str(), PANE, material);
		}
		// Seeded right before the load, so that two loads with the same seed cut the same shards.
		// The network test relies on this when it compares shard indexes between two loads.
		gameLocal.random.SetSeed(seed);
		ASSERT_EQ(Load({"\"classname\" \"func_fracture\" \"name\" \"glass\" \"origin\" \"0 0 100\" \"model\" \"" +
						model + "\" \"mtr_decal\" \"textures/decals/hole\" " + keys}),
			"");
		ASSERT_TRUE(Named("glass")->IsType(kaBrittleFracture::Type));
	}
	static kaBrittleFracture *G() { return static_cast<kaBrittleFracture *>(Named("glass")); }
	// World position of the shard's clip model. The points of `outline` are relative to it, so a
	// corner in the world is Centre(i) plus the point.
	static kaVec3 Centre(int i) { return G()->GetShard(i).shardClip->GetOrigin(); }
	// A dropTime below zero marks a shard that still hangs. The indexes come out in ascending
	// order, so two of these lists can be compared directly.
	static std::vector<int> Dropped() {
		std::vector<int> out;
		for (int i = 0; i < G()->GetNumShards(); i++) {
			if (G()->GetShard(i).dropTime >= 0) {
				out.push_back(i);
			}
		}
		return out;
	}
	// Every fixed shard reaches the border through fixed neighbours.
	static bool AllFixedHangOnTheBorder() {
		std::set<const shard_s *> reached;
		std::vector<const shard_s *> queue;
		for (int i = 0; i < G()->GetNumShards(); i++) {
			const shard_s &s = G()->GetShard(i);
			if (s.dropTime < 0 && s.onBorder) {
				reached.insert(&s);
				queue.push_back(&s);
			}
		}
		while (!queue.empty()) {
			const shard_s *s = queue.back();
			queue.pop_back();
			for (int j = 0; j < s->adjacent.Num(); j++) {
				// insert().second is true only the first time, so a shard is queued once and the
				// search ends although the links run in circles. Dropped neighbours are passed
				// over, as they hold nothing.
				if (s->adjacent[j]->dropTime < 0 && reached.insert(s->adjacent[j]).second) {
					queue.push_back(s->adjacent[j]);
				}
			}
		}
		for (int i = 0; i < G()->GetNumShards(); i++) {
			// A fixed shard the search never reached belongs to an island without a hold on the
			// border.
			if (G()->GetShard(i).dropTime < 0 && !reached.count(&G()->GetShard(i))) {
				return false;
			}
		}
		return true;
	}
	// Marks the glass through AddDamageEffect() alone; tests that want it broken call Damage() or
	// Break() themselves.
	static void Shoot(const kaVec3 &point) {
		trace_t trace = {};
		trace.contact.point = point;
		trace.contact.normal = kaVec3(0, 0, -1);
		G()->AddDamageEffect(trace, kaVec3(0, 0, -1000), "damage_bullet");
	}
	static int Decals() {
		int n = 0;
		for (int i = 0; i < G()->GetNumShards(); i++) {
			n += G()->GetShard(i).decalWindings.Num();
		}
		return n;
	}
	// The rebuilt model as a view at the current time sees it.
	static kaRenderModel *Rebuilt() {
		renderView_s view{};
		view.time = gameLocal.time;
		// The callback leaves its model in the render entity, so hModel is read only after the
		// call.
		kaBrittleFracture::ModelCallback(G()->GetRenderEntity(), &view);
		return G()->GetRenderEntity()->hModel;
	}
	// Runs whole tics, so it may stop a little past the mark; with zero or less it runs none.
	void RunFor(int ms) {
		const int until = gameLocal.time + ms;
		while (gameLocal.time < until) {
			Tics(1);
		}
	}
	std::unique_ptr<PaneModels> panes;
};

TEST_F(Glass, TheShardArea) {
	struct Case {
		const char *key;
		float area;
	};
	// Without the key the area is 200; values outside the range are brought to its ends, 50 up to
	// 100 and 20000 down to 10000.
	for (const Case &c : {Case{"", 200.0f}, Case{"\"maxShardArea\" \"50\"", 100.0f},
			 Case{"\"maxShardArea\" \"20000\"", 10000.0f}}) {
		LoadGlass(c.key);
		EXPECT_EQ(G()->GetMaxShardArea(), c.area) << c.key;
		// Neither the keys nor the entityDef of this test name "bleed", so the glass has set it
		// itself.
		EXPECT_TRUE(G()->spawnArgs.GetBool("bleed"));
		float total = 0.0f;
		for (int i = 0; i < G()->GetNumShards(); i++) {
			const float area = G()->GetShard(i).outline.GetArea();
			EXPECT_LT(area, c.area) << c.key << " shard " << i;
			total += area;
		}
		// Cutting may neither lose nor double any glass; the one unit allows for rounding summed
		// over the shards.
		EXPECT_NEAR(total, PANE * PANE, 1.0f) << c.key;
	}
	// a triangle smaller than the shard area is one shard: the pane's two
	LoadGlass("\"maxShardArea\" \"20000\"");
	// Each half has 2048 square units, below the limit of 10000, so neither is cut.
	EXPECT_EQ(G()->GetNumShards(), 2);
}

TEST_F(Glass, CutHalvesAreNeighboursAndTheOutsideIsTheBorder) {
	LoadGlass("");
	ASSERT_GT(G()->GetNumShards(), 20);
	int inner = 0;
	for (int i = 0; i < G()->GetNumShards(); i++) {
		const shard_s &s = G()->GetShard(i);
		// a shard is on the border exactly when one of its edges lies on the pane's outline
		bool touches = false;
		const int n = s.outline.GetNumPoints();
		for (int j = 0; j < n; j++) {
			const kaVec3 p = Centre(i) + s.outline[j].ToVec3(), q = Centre(i) + s.outline[(j + 1) % n].ToVec3();
			for (int axis = 0; axis < 2; axis++) {
				// The first half asks whether p lies on the outline, the second whether the edge
				// runs along it. Both are needed: an edge from (32, 0) to (20, 5) touches the
				// outline with one corner only, and its x differs by 12.
				touches |= fabsf(fabsf(p[axis]) - PANE / 2) < 0.01f && fabsf(q[axis] - p[axis]) < 0.01f;
			}
		}
		EXPECT_EQ(s.onBorder, touches) << i;
		inner += !s.onBorder;
		// One entry for each edge; a closed outline has as many edges as points.
		EXPECT_EQ(s.edgeShared.Num(), s.outline.GetNumPoints());
		for (int j = 0; j < s.adjacent.Num(); j++) {
			EXPECT_NE(s.adjacent[j]->adjacent.FindIndex(const_cast<shard_s *>(&s)), -1) << "links go both ways";
		}
		EXPECT_FALSE(s.adjacent.Num() == 0) << i;
		EXPECT_NEAR(s.shardClip->GetOrigin().z, 100.0f, 0.001f);
		// The clip id is the shard's index, by which ApplyImpulse() and the contact of a touch
		// name the shard.
		EXPECT_EQ(s.shardClip->GetId(), i);
	}
	// Without an inner shard the comparison above would have seen only border shards and proved
	// little.
	EXPECT_GT(inner, 0);
	EXPECT_TRUE(AllFixedHangOnTheBorder());
}

TEST_F(Glass, AScratchedWindowIsCutTheSameForAnySeed) {
	std::vector<std::vector<kaVec3>> cuts;
	for (int seed : {1, 99999}) {
		LoadGlass("", "textures/smf/window_scratch", seed);
		EXPECT_TRUE(G()->IsScratchSurface());
		std::vector<kaVec3> centres;
		for (int i = 0; i < G()->GetNumShards(); i++) {
			centres.push_back(Centre(i));
		}
		cuts.push_back(centres);
	}
	// More than two shards means the triangles were really cut; two uncut halves would match for
	// any seed.
	EXPECT_GT(cuts[0].size(), 2u);
	// Compared exactly, without a tolerance, as the seed may have no influence at all on these
	// cuts.
	EXPECT_EQ(cuts[0], cuts[1]);
	LoadGlass("", "textures/glass", 1);
	EXPECT_FALSE(G()->IsScratchSurface());
}

TEST_F(Glass, ABulletOnIntactGlassLeavesADecalAndDropsNothing) {
	LoadGlass("");
	Shoot(kaVec3(0, 0, 100));
	const int decals = Decals();
	EXPECT_GT(decals, 0);
	// the 40-unit square misses the shards far from it on one side
	for (int i = 0; i < G()->GetNumShards(); i++) {
		const kaVec3 c = Centre(i);
		// The square reaches 20 units to each side of the impact, so a bound of 30 leaves 10 for
		// the shard's own extent.
		if (fabsf(c.x) > 30.0f || fabsf(c.y) > 30.0f) {
			EXPECT_EQ(G()->GetShard(i).decalWindings.Num(), 0) << i;
		}
	}
	EXPECT_TRUE(Dropped().empty());
	EXPECT_FALSE(G()->IsBroken());
	// an impulse on whole glass does nothing
	G()->ApplyImpulse(nullptr, 0, Centre(0), kaVec3(0, 0, -100));
	EXPECT_TRUE(Dropped().empty());

	G()->Damage(nullptr, nullptr, kaVec3(0, 0, -1), "damage_break", 1.0f, 0);
	EXPECT_TRUE(G()->IsBroken());
	// Compared as a whole and not bit by bit: no solid contents may be left once the glass is
	// broken.
	EXPECT_EQ(G()->GetPhysics()->GetContents(), CONTENTS_RENDERMODEL | CONTENTS_TRIGGER);
	EXPECT_TRUE(Dropped().empty());
	// out of the list: nothing
	G()->ApplyImpulse(nullptr, G()->GetNumShards(), kaVec3(0, 0, 100), kaVec3(0, 0, -100));
	G()->ApplyImpulse(nullptr, -1, kaVec3(0, 0, 100), kaVec3(0, 0, -100));
	EXPECT_TRUE(Dropped().empty());
	int hit = 0;
	for (int i = 0; i < G()->GetNumShards(); i++) {
		// Starting from shard 0 and keeping the nearest centre leaves `hit` a valid index whatever
		// the cut looks like.
		if (Centre(i).ToVec2().LengthSqr() < Centre(hit).ToVec2().LengthSqr()) {
			hit = i;
		}
	}
	G()->ApplyImpulse(nullptr, hit, kaVec3(0, 0, 100), kaVec3(0, 0, -100));
	const std::vector<int> dropped = Dropped();
	EXPECT_FALSE(dropped.empty());
	for (int i = 0; i < G()->GetNumShards(); i++) {
		// 40 is the shatter radius when the key is left out. Both sides are squared, so a centre
		// 30 units off gives 900 against 1600. No tic has run since the drop, so Centre() still
		// gives the places where the shards hung.
		const bool near = (Centre(i) - kaVec3(0, 0, 100)).LengthSqr() <= 40.0f * 40.0f;
		// Only this direction is checked: a shard beyond the radius may drop as well, when the
		// hole cuts it off from the border.
		if (near) {
			EXPECT_GE(G()->GetShard(i).dropTime, 0) << "shard " << i << " within the radius";
			EXPECT_EQ(G()->GetShard(i).decalWindings.Num(), 0) << "a dropped shard loses its decals";
			EXPECT_EQ(G()->GetShard(i).adjacent.Num(), 0);
		}
	}
	EXPECT_TRUE(AllFixedHangOnTheBorder());
}

TEST_F(Glass, ShardsCutOffFromTheBorderFallWithTheImpact) {
	// a ring of impacts around the middle: what it leaves inside hangs on
	// nothing and falls too
	LoadGlass("\"maxShatterRadius\" \"10\" \"maxShardArea\" \"100\"");
	G()->Break();
	for (int k = 0; k < 24; k++) {
		// The impacts lie 15 degrees apart on a circle of radius 18, which is about 4.7 units from
		// one to the next. With a shatter radius of 10 the holes overlap and leave no bridge to
		// the middle.
		const float a = kaMath::TWO_PI * float(k) / 24.0f;
		G()->Shatter(kaVec3(18.0f * cosf(a), 18.0f * sinf(a), 100.0f), kaVec3(0, 0, -50), gameLocal.time);
		EXPECT_TRUE(AllFixedHangOnTheBorder()) << k;
	}
	int middle = 0;
	for (int i = 0; i < G()->GetNumShards(); i++) {
		// A centre less than 5 from the middle is at least 13 from every impact, outside the
		// radius of 10, so such a shard can have dropped only as part of an island.
		if (Centre(i).ToVec2().Length() < 5.0f) {
			middle++;
			EXPECT_GE(G()->GetShard(i).dropTime, 0) << i;
		}
	}
	EXPECT_GT(middle, 0);
	// the outer shards keep hanging
	int outer = 0;
	for (int i = 0; i < G()->GetNumShards(); i++) {
		// A centre beyond 29 is more than 11 from the circle of impacts, so no hit reaches it and
		// its hold on the border decides.
		outer += Centre(i).ToVec2().Length() > 29.0f && G()->GetShard(i).dropTime < 0;
	}
	EXPECT_GT(outer, 0);
}

TEST_F(Glass, TheSpinOfADroppedShard) {
	LoadGlass("");
	struct Case {
		float distance, factor;
	};
	// The factor is 0 up to a distance of 10 and 1 from 40 on. In between it is the root of the
	// part of those 30 units covered: at 25, sqrt(15 / 30), about 0.71.
	for (const Case &c : {Case{5.0f, 0.0f}, Case{10.0f, 0.0f}, Case{25.0f, sqrtf(15.0f) / sqrtf(30.0f)},
			 Case{40.0f, 1.0f}, Case{80.0f, 1.0f}}) {
		EXPECT_FLOAT_EQ(G()->SpinFactor(c.distance), c.factor) << c.distance;
	}
	// a touch shatters at a shard's centre: it drops without a spin
	G()->Break();
	trace_t trace = {};
	// The touch finds its shard by the contact's id, here the first one.
	trace.contact.id = 0;
	G()->ProcessEvent(&EV_Touch, Named("glass"), &trace);
	ASSERT_GE(G()->GetShard(0).dropTime, 0);
	const kaVec3 spin = G()->GetShard(0).rigidPhysics.GetAngularVelocity();
	// The impact is at the shard's own centre, so the distance is 0, the factor is 0 and the spin
	// is exactly zero.
	EXPECT_EQ(spin, kaVec3(0, 0, 0));
}

TEST_F(Glass, DroppedShardsFadeGoAndTakeTheGlassWithThem) {
	// A radius of 1000 covers the whole pane, so a single impact drops every shard.
	LoadGlass("\"maxShatterRadius\" \"1000\"");
	G()->Break();
	const int dropped = gameLocal.time;
	G()->Shatter(kaVec3(0, 0, 100), kaVec3(0, 0, -10), dropped);
	ASSERT_EQ(int(Dropped().size()), G()->GetNumShards());
	const int shards = G()->GetNumShards();
	const kaEntity *glass = G();
	struct Step {
		int at, alpha;
	};
	// Alpha stays full until 2000 ms after the drop and then falls evenly to nothing at 5000: at
	// 3500 it is 255 * 1500 / 3000 = 127.5, at 4900 it is 8.5.
	for (const Step &s : {Step{1000, 255}, Step{2000, 255}, Step{3500, 127}, Step{4900, 8}}) {
		// Each step is counted from the drop and not from the step before, so the overshoot of
		// RunFor() does not add up.
		RunFor(dropped + s.at - gameLocal.time);
		ASSERT_EQ(G()->GetNumShards(), shards) << s.at;
		const kaRenderModel *model = Rebuilt();
		ASSERT_EQ(model->NumSurfaces(), 2);
		const srfTriangles_s *tri = model->Surface(0)->geometry;
		ASSERT_GT(tri->numVerts, 0);
		EXPECT_NEAR(tri->verts[0].color[3], s.alpha, 1) << s.at;
	}
	// Past 5000 ms the last shard is gone and the entity with it, so from here on G() must not be
	// used.
	RunFor(dropped + 5100 - gameLocal.time);
	EXPECT_EQ(gameLocal.FindEntity("glass"), nullptr) << "the empty glass removes itself";
	(void)glass;
}

TEST_F(Glass, TheModelHoldsAFanPerShardAndDecalFacingBothWaysWhenAsked) {
	for (const char *material : {"textures/glass", "textures/glass_double"}) {
		LoadGlass("", material);
		Shoot(kaVec3(0, 0, 100));
		int glassTris = 0, decalTris = 0;
		for (int i = 0; i < G()->GetNumShards(); i++) {
			// A convex outline of n points makes a fan of n - 2 triangles, so a four-sided shard
			// gives two.
			glassTris += G()->GetShard(i).outline.GetNumPoints() - 2;
			for (int j = 0; j < G()->GetShard(i).decalWindings.Num(); j++) {
				decalTris += G()->GetShard(i).decalWindings[j]->GetNumPoints() - 2;
			}
		}
		Tics(1);
		const kaRenderModel *model = Rebuilt();
		ASSERT_EQ(model->NumSurfaces(), 2) << material;
		const int sides = std::string(material) == "textures/glass_double" ? 2 : 1;
		const srfTriangles_s *glass = model->Surface(0)->geometry;
		const srfTriangles_s *decals = model->Surface(1)->geometry;
		EXPECT_EQ(glass->numVerts, 3 * glassTris) << material;
		// Triangles share no vertices, hence three for each. A second side adds only indexes to
		// the same vertices: 100 triangles on two sides need 300 vertices and 600 indexes.
		EXPECT_EQ(glass->numIndexes, 3 * sides * glassTris) << material;
		EXPECT_EQ(decals->numIndexes, 3 * decalTris) << "the decal material has one side";
		EXPECT_EQ(model->Surface(1)->material, G()->GetDecalMaterial());
		// the normal lights the side the triangle faces
		const kaDrawVert *v = glass->verts;
		// The third corner comes first in the product because the front of a triangle is wound
		// clockwise here; with the factors swapped the face would point away from the normal.
		kaVec3 face = (v[glass->indexes[2]].xyz - v[glass->indexes[0]].xyz)
						  .Cross(v[glass->indexes[1]].xyz - v[glass->indexes[0]].xyz);
		face.Normalize();
		EXPECT_TRUE(face.Compare(v[glass->indexes[0]].normal, 1e-4f)) << material;
		// The vertices are in world space: the pane was made at z = 0 and the entity stands at
		// 100.
		EXPECT_NEAR(glass->bounds[0].z, 100.0f, 1e-3f);
		// a second call at the same time keeps the model
		renderView_s view{};
		EXPECT_FALSE(kaBrittleFracture::ModelCallback(G()->GetRenderEntity(), &view));
	}
}

// Keeps the entity events a server sends and those it keeps for late joiners.
class RecordingNetwork : public kaGameNetworkNull {
public:
	// The client number is ignored, so all messages land in one list in the order sent.
	void ServerSendReliableMessage(int, const kaBitMsg &msg) override { sent.push_back(Bytes(msg)); }
	static std::string Bytes(const kaBitMsg &msg) {
		// The length is given because the message is binary and may hold zero bytes, at which a
		// plain C string would end.
		return std::string(reinterpret_cast<const char *>(msg.GetData()), size_t(msg.GetSize()));
	}
	std::vector<std::string> sent;
};

TEST_F(Glass, AServersShatterAndDecalReachLateClientsAndDropTheSameShards) {
	const kaVec3 point(6, -4, 100), impulse(0, 0, -300);
	RecordingNetwork network;
	kaGameNetwork *const old = gameNetwork;
	gameNetwork = &network;
	LoadGlass("");
	// The queue may already hold events from the load; only those after this count belong to the
	// test.
	const int keptBefore = gameLocal.savedEventQueue.Num();
	gameLocal.isServer = true;
	G()->Break();
	G()->Shatter(point, impulse, gameLocal.time);
	G()->ProjectDecal(point, kaVec3(0, 0, -1), gameLocal.time, nullptr);
	gameLocal.isServer = false;
	// Both globals are back before the first assertion that can leave the test, since `network` is
	// destroyed with it.
	gameNetwork = old;
	const std::vector<int> server = Dropped();
	ASSERT_FALSE(server.empty());
	// One message for the shatter and one for the decal; Break() sends none of its own.
	ASSERT_EQ(network.sent.size(), 2u);
	// both are kept for late joiners, with the parameters sent
	ASSERT_EQ(gameLocal.savedEventQueue.Num(), keptBefore + 2);
	int i = 0;
	for (const entityNetEvent_s *kept = gameLocal.savedEventQueue.Start(); kept; kept = kept->next) {
		if (i++ < keptBefore) {
			continue;
		}
		// i has already moved on, hence the - 1: with three older events the first new one has i =
		// 4 and belongs to sent[0].
		const std::string &sent = network.sent[size_t(i - keptBefore - 1)];
		ASSERT_GE(sent.size(), size_t(kept->paramsSize));
		EXPECT_EQ(std::string(reinterpret_cast<const char *>(kept->paramsBuf), size_t(kept->paramsSize)),
			sent.substr(sent.size() - size_t(kept->paramsSize)));
	}

	// the message: id, spawn id, event, time, size, then six floats
	struct Event {
		int number;
		std::string payload;
	};
	std::vector<Event> events;
	for (const std::string &bytes : network.sent) {
		// The header is 1 + 4 + 1 + 4 + 1 = 11 bytes, which puts the event number at byte 5, the
		// size at byte 10 and the payload at byte 11.
		ASSERT_EQ(bytes.size(), 11u + 24u);
		EXPECT_EQ(uint8_t(bytes[10]), 24);
		events.push_back({uint8_t(bytes[5]), bytes.substr(11)});
	}
	EXPECT_EQ(events[0].number, kaBrittleFracture::EVENT_SHATTER);
	EXPECT_EQ(events[1].number, kaBrittleFracture::EVENT_PROJECT_DECAL);
	float first;
	memcpy(&first, events[0].payload.data(), 4);
	EXPECT_EQ(first, point.x) << "the point's bit pattern";

	// a late client: more than five seconds old, the events rebuild the glass
	LoadGlass("");
	// Replayed in the order sent, so the decal meets glass that is already shattered, as it did on
	// the server.
	for (const Event &e : events) {
		kaBitMsg msg;
		msg.Init(reinterpret_cast<const byte *>(e.payload.data()), int(e.payload.size()));
		// Init() names the buffer and SetSize() how many of its bytes are there to be read.
		msg.SetSize(int(e.payload.size()));
		EXPECT_TRUE(G()->ClientReceiveEvent(e.number, gameLocal.time - 6000, msg));
	}
	EXPECT_TRUE(G()->IsBroken());
	// The lists hold indexes, which agree because both panes were cut from the same seed. No tic
	// has run since the replay, so the old shards are still in the list.
	EXPECT_EQ(Dropped(), server);
	EXPECT_GT(Decals(), 0) << "an old decal is made without its sound";
}

TEST_F(Glass, DisabledFractureRefusesDecalsAndBreaksOnActivation) {
	LoadGlass("\"disableFracture\" \"1\"");
	Shoot(kaVec3(0, 0, 100));
	EXPECT_EQ(Decals(), 0);
	G()->Damage(nullptr, nullptr, kaVec3(0, 0, -1), "damage_break", 1.0f, 0);
	EXPECT_FALSE(G()->IsBroken()) << "killed, it does not break";
	G()->ApplyImpulse(nullptr, 0, Centre(0), kaVec3(0, 0, -100));
	EXPECT_TRUE(Dropped().empty());
	// The damage took the health while fracture was off; activation turns fracture on, finds no
	// health left and breaks the glass at once.
	Activate("glass", nullptr);
	EXPECT_FALSE(G()->IsFractureDisabled());
	EXPECT_TRUE(G()->IsBroken()) << "its health is gone";
	Shoot(kaVec3(0, 0, 100));
	EXPECT_GT(Decals(), 0);
}

TEST_F(Glass, ASaveKeepsTheShardsTheirDecalsAndNeighbours) {
	LoadGlass("");
	Shoot(kaVec3(10, 10, 100));
	G()->Break();
	G()->Shatter(kaVec3(-10, 0, 100), kaVec3(0, 0, -100), gameLocal.time);
	Tics(1);
	const std::string image = SaveImage(G());
	const int shards = G()->GetNumShards();
	const int decals = Decals();
	const std::vector<int> dropped = Dropped();
	std::vector<std::vector<int>> neighbours;
	// Pointers do not survive a load, so neighbours are compared by index. The order of the links
	// is kept, so a save that reordered them would show.
	auto indexes = [](const shard_s &s) {
		std::vector<int> out;
		for (int j = 0; j < s.adjacent.Num(); j++) {
			for (int k = 0; k < G()->GetNumShards(); k++) {
				if (&G()->GetShard(k) == s.adjacent[j]) {
					out.push_back(k);
				}
			}
		}
		return out;
	};
	for (int i = 0; i < shards; i++) {
		neighbours.push_back(indexes(G()->GetShard(i)));
	}
	const std::string saved = SaveGameBytes();

	kaFile_Memory file("save", saved.data(), int(saved.size()));
	ASSERT_TRUE(game->InitFromSaveGame("maps/test.map", renderWorld, nullptr, &file));
	// Runs until a step reports that nothing is left to restore.
	while (game->RestoreVisualsStep(64)) {
	}
	ASSERT_TRUE(G());
	EXPECT_EQ(G()->GetNumShards(), shards);
	EXPECT_EQ(Decals(), decals);
	EXPECT_EQ(Dropped(), dropped);
	EXPECT_TRUE(G()->IsBroken());
	for (int i = 0; i < shards; i++) {
		EXPECT_EQ(indexes(G()->GetShard(i)), neighbours[i]) << i;
		const shard_s &s = G()->GetShard(i);
		// The pointer must lead to the model in use after the load: a dropped shard has the one of
		// its own rigid body, a fixed one is part i of the glass's physics.
		EXPECT_EQ(s.shardClip, s.dropTime >= 0 ? s.rigidPhysics.GetClipModel() : G()->GetPhysics()->GetClipModel(i));
	}
	// Saving the restored glass must give the same bytes again, which also covers state not
	// compared above.
	EXPECT_EQ(SaveImage(G()), image);
	// the restored glass goes on: its dropped shards go in time
	RunFor(5100);
	// 5100 ms is past the life of a dropped shard, so exactly those leave the list and the hanging
	// ones stay.
	EXPECT_EQ(G()->GetNumShards(), shards - int(dropped.size()));
}

}  // namespace
