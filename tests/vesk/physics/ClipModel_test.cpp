// Clip models: the shared trace-model cache, shapes by name, trace model and
// render entity, linking into the sectors, mass properties, and the save
// records of clip models and of the cache.
#include "PhysicsFixture.h"

#include <functional>

#include "kalib/math/Angles.h"
#include "vesk/physics/Physics_Static.h"

namespace {

class ClipModelTest : public PhysicsTest {
protected:
	// Clip models of every linked model touching the box, in search order.
	std::vector<kaClipModel *> Touching(const kaBounds &bounds, int mask = -1) {
		kaClipModel *list[MAX_GENTITIES];
		const int n = clip.ClipModelsTouchingBounds(bounds, mask, list, MAX_GENTITIES);
		return std::vector<kaClipModel *>(list, list + n);
	}
	const kaBounds unitBox{kaVec3(-4, -4, -4), kaVec3(4, 4, 4)};
};

}  // namespace

TEST_F(ClipModelTest, EqualTraceModelsShareOneCacheEntryThatOutlivesItsUsers) {
	const int before = kaClipModel::TraceModelCacheSize();
	int index;
	{
		kaClipModel a(BoxTrm(unitBox));
		kaClipModel b(BoxTrm(unitBox));
		index = a.GetTraceModelIndex();
		EXPECT_EQ(b.GetTraceModelIndex(), index);
		EXPECT_EQ(kaClipModel::GetTraceModelRefCount(index), 2);
		EXPECT_EQ(kaClipModel::TraceModelCacheSize(), before + int(sizeof(kaTraceModel)));
	}
	// kept with no users, and found again by the next equal shape
	EXPECT_EQ(kaClipModel::GetTraceModelRefCount(index), 0);
	kaClipModel c(BoxTrm(unitBox));
	EXPECT_EQ(c.GetTraceModelIndex(), index);
	EXPECT_EQ(kaClipModel::GetTraceModelRefCount(index), 1);
	kaClipModel other(BoxTrm(kaBounds(kaVec3(-4, -4, -4), kaVec3(4, 4, 5))));
	EXPECT_NE(other.GetTraceModelIndex(), index);
}

TEST_F(ClipModelTest, ReleasingMoreThanWasTakenWarnsEachTimeAndKeepsTheCountAtZero) {
	int index;
	{
		kaClipModel a(BoxTrm(unitBox));
		index = a.GetTraceModelIndex();
	}
	kaClipModel::FreeTraceModel(index);
	kaClipModel::FreeTraceModel(index);
	kaClipModel::FreeTraceModel(-1);
	kaClipModel::FreeTraceModel(1000);
	EXPECT_EQ(game.warnings, std::vector<std::string>(4, "kaClipModel::FreeTraceModel: tried to free uncached trace model"));
	EXPECT_EQ(kaClipModel::GetTraceModelRefCount(index), 0);
}

TEST_F(ClipModelTest, ShapesComeByNameByTraceModelAndByRenderEntity) {
	kaClipModel model;
	EXPECT_FALSE(model.LoadModel("no such model"));
	EXPECT_EQ(model.GetBounds(), bounds_zero);
	EXPECT_FALSE(model.IsTraceModel());

	ASSERT_TRUE(model.LoadModel("door"));
	EXPECT_TRUE(model.GetBounds().Compare(cm_test::Cube(16), 0.01f)) << ::testing::PrintToString(model.GetBounds());
	EXPECT_EQ(model.GetContents(), CONTENTS_SOLID);
	EXPECT_EQ(model.Handle(), kaClipModel::CheckModel("door"));

	model.LoadModel(BoxTrm(unitBox));
	EXPECT_TRUE(model.IsTraceModel());
	EXPECT_EQ(model.GetBounds(), unitBox);
	EXPECT_EQ(model.Handle(), CM_TRACE_MODEL_HANDLE);

	PhysRenderWorld renderWorld;
	renderWorld.AddEntity(7, kaBounds(kaVec3(0, 0, 0), kaVec3(10, 20, 30)));
	game.renderWorld = &renderWorld;
	kaClipModel rendered(7);
	EXPECT_TRUE(rendered.IsRenderModel());
	EXPECT_EQ(rendered.GetContents(), CONTENTS_RENDERMODEL);
	EXPECT_EQ(rendered.GetBounds(), kaBounds(kaVec3(0, 0, 0), kaVec3(10, 20, 30)));
	game.renderWorld = nullptr;
	// loading a trace model released the one held before
	EXPECT_EQ(kaClipModel::GetTraceModelRefCount(model.GetTraceModelIndex()), 1);
}

TEST_F(ClipModelTest, ACopySharesTheSourcesTraceModelAndIsNotLinked) {
	PhysEntity *ent = Spawn(40);
	kaClipModel *source = Box(ent, unitBox, kaVec3(10, 0, 20), 3);
	source->SetOwner(Ent(ent));
	source->SetContents(CONTENTS_WATER);
	kaClipModel copy(source);
	EXPECT_EQ(copy.GetTraceModelIndex(), source->GetTraceModelIndex());
	EXPECT_EQ(kaClipModel::GetTraceModelRefCount(source->GetTraceModelIndex()), 2);
	EXPECT_FALSE(copy.IsLinked());
	EXPECT_EQ(copy.GetEntity(), Ent(ent));
	EXPECT_EQ(copy.GetOwner(), Ent(ent));
	EXPECT_EQ(copy.GetId(), 3);
	EXPECT_EQ(copy.GetOrigin(), kaVec3(10, 0, 20));
	EXPECT_EQ(copy.GetAbsBounds(), source->GetAbsBounds());
	EXPECT_EQ(copy.GetContents(), CONTENTS_WATER);
}

TEST_F(ClipModelTest, LinkingPlacesTheGrownBoundsInEveryLeafTheyTouchOnce) {
	PhysEntity *ent = Spawn(40);
	// the root splits x at 0: this box straddles it
	kaClipModel *straddling = Box(ent, unitBox, kaVec3(0, 100, 100));
	EXPECT_EQ(straddling->GetAbsBounds(), kaBounds(kaVec3(-5, 95, 95), kaVec3(5, 105, 105)));
	EXPECT_EQ(Touching(kaBounds(kaVec3(-3, 100, 100), kaVec3(-2, 101, 101))), std::vector<kaClipModel *>{straddling});
	EXPECT_EQ(Touching(kaBounds(kaVec3(2, 100, 100), kaVec3(3, 101, 101))), std::vector<kaClipModel *>{straddling});
	// a box over both halves lists it once
	EXPECT_EQ(Touching(kaBounds(kaVec3(-3, 100, 100), kaVec3(3, 101, 101))).size(), 1u);

	straddling->Unlink();
	EXPECT_FALSE(straddling->IsLinked());
	EXPECT_TRUE(Touching(kaBounds(kaVec3(-10, 90, 90), kaVec3(10, 110, 110))).empty());

	// rotated models link their transformed bounds
	kaClipModel *turned = Box(ent, kaBounds(kaVec3(-8, -1, -1), kaVec3(8, 1, 1)), vec3_origin);
	turned->Link(clip, Ent(ent), 0, kaVec3(0, 200, 100), kaAngles(0, 90, 0).ToMat3());
	EXPECT_TRUE(turned->GetAbsBounds().Compare(kaBounds(kaVec3(-2, 191, 98), kaVec3(2, 209, 102)), 0.01f))
		<< ::testing::PrintToString(turned->GetAbsBounds());
}

TEST_F(ClipModelTest, AModelWithClearedBoundsIsNeverLinkedNorFound) {
	PhysEntity *ent = Spawn(40);
	kaClipModel model;
	kaBounds cleared;
	cleared.Clear();
	model.LoadModel(BoxTrm(cleared));
	model.Link(clip, Ent(ent), 0, vec3_origin, mat3_identity);
	EXPECT_FALSE(model.IsLinked());
	EXPECT_TRUE(Touching(kaBounds(kaVec3(-100, -100, -100), kaVec3(100, 100, 100))).empty());
}

TEST_F(ClipModelTest, SetPositionUnlinksUntilTheOwnerLinksAgain) {
	PhysEntity *ent = Spawn(40);
	kaClipModel *model = Box(ent, unitBox, vec3_origin);
	model->SetPosition(kaVec3(0, 0, 300), mat3_identity);
	EXPECT_FALSE(model->IsLinked());
	model->Link(clip);
	EXPECT_EQ(Touching(kaBounds(kaVec3(0, 0, 300), kaVec3(0, 0, 300))), std::vector<kaClipModel *>{model});
}

// An unlinked model may keep its links for a link at the same place; they go
// with the tree, whether it is shut down or made again, and the model links
// into the new tree like any other.
TEST_F(ClipModelTest, AnUnlinkedModelLinksIntoATreeMadeAgain) {
	PhysEntity *ent = Spawn(40);
	const kaBounds here(kaVec3(0, 0, 100), kaVec3(0, 0, 100));
	for (bool shutDown : {false, true}) {
		kaClipModel *model = Box(ent, unitBox, kaVec3(0, 0, 100));
		kaClipModel *kept = Box(ent, unitBox, kaVec3(0, 0, 100), 1);
		model->Unlink();
		EXPECT_FALSE(model->IsLinked());
		EXPECT_EQ(Touching(here), std::vector<kaClipModel *>{kept});
		kept->Unlink();
		if (shutDown) {
			clip.Shutdown();
		}
		clip.Init();
		EXPECT_TRUE(Touching(here).empty());
		model->Link(clip);
		EXPECT_EQ(Touching(here), std::vector<kaClipModel *>{model}) << shutDown;
		model->Unlink();
		EXPECT_TRUE(Touching(here).empty());
	}
}

TEST_F(ClipModelTest, MassPropertiesScaleTheCachedOnesByDensity) {
	kaClipModel box(BoxTrm(kaBounds(kaVec3(0, 0, 0), kaVec3(2, 3, 4))));
	float mass;
	kaVec3 center;
	kaMat3 inertia;
	box.GetMassProperties(2.0f, mass, center, inertia);
	EXPECT_NEAR(mass, 48.0f, 1e-3f);
	EXPECT_TRUE(center.Compare(kaVec3(1, 1.5f, 2), 1e-4f));
	// the box's inertia about its centre: m (b² + c²) / 12 on x
	EXPECT_NEAR(inertia[0][0], 48.0f * (9.0f + 16.0f) / 12.0f, 1e-2f);

	kaClipModel named("door");
	EXPECT_EQ(GameError([&] { named.GetMassProperties(1.0f, mass, center, inertia); }),
		"kaClipModel::GetMassProperties: clip model 0 on '' is not a trace model\n");
}

TEST_F(ClipModelTest, AShapelessModelWarnsAndAnswersTheWorldHandle) {
	PhysEntity *ent = Spawn(42, "crate");
	kaClipModel model;
	model.SetEntity(Ent(ent));
	model.SetId(5);
	EXPECT_EQ(model.Handle(), 0);
	EXPECT_EQ(game.warnings,
		std::vector<std::string>{"kaClipModel::Handle: clip model 5 on 'crate' (2a) is not a collision or trace model"});
}

TEST_F(ClipModelTest, ARestoredModelIsLinkedAgainAndTheCacheCountsItsUsers) {
	PhysEntity *ent = Spawn(40);
	kaPhysics_Static linked, loose;
	linked.SetSelf(Ent(ent));
	loose.SetSelf(Ent(ent));
	linked.SetClipModel(new kaClipModel(BoxTrm(unitBox)), 1.0f);
	linked.SetOrigin(kaVec3(50, 60, 70));
	linked.SetAxis(kaAngles(0, 30, 0).ToMat3());
	kaClipModel *looseModel = new kaClipModel(BoxTrm(unitBox));
	loose.SetClipModel(looseModel, 1.0f);
	looseModel->Unlink();
	const int index = linked.GetClipModel()->GetTraceModelIndex();

	const std::string bytes = Save({ent, &linked, &loose}, [&](kaSaveGame &f) {
		f.WriteObject(&linked);
		f.WriteObject(&loose);
	});
	linked.UnlinkClip();

	kaPhysics_Static *restoredLinked = nullptr, *restoredLoose = nullptr;
	Restore(bytes, [&](kaRestoreGame &f) {
		kaClass *obj;
		f.ReadObject(obj);
		restoredLinked = Restored<kaPhysics_Static>(obj);
		f.ReadObject(obj);
		restoredLoose = Restored<kaPhysics_Static>(obj);
	});
	const kaClipModel *a = restoredLinked->GetClipModel();
	EXPECT_TRUE(a->IsLinked());
	EXPECT_FALSE(restoredLoose->GetClipModel()->IsLinked());
	EXPECT_EQ(a->GetOrigin(), kaVec3(50, 60, 70));
	EXPECT_EQ(a->GetAxis(), kaAngles(0, 30, 0).ToMat3());
	EXPECT_EQ(a->GetRenderModelHandle(), -1);
	EXPECT_EQ(a->GetTraceModelIndex(), index);
	// the two restored models only
	EXPECT_EQ(kaClipModel::GetTraceModelRefCount(index), 2);
	EXPECT_EQ(Touching(kaBounds(kaVec3(50, 60, 70), kaVec3(50, 60, 70))), std::vector<kaClipModel *>{
		const_cast<kaClipModel *>(a)});
	// the restored entity is the clip model's
	EXPECT_EQ(Phys(a->GetEntity())->name, "entity40");

	// the clip world's box was taken again from the restored cache
	EXPECT_EQ(clip.DefaultClipModel()->GetBounds(), cm_test::Cube(8));
	EXPECT_EQ(kaClipModel::GetTraceModelRefCount(clip.DefaultClipModel()->GetTraceModelIndex()), 1);
}

TEST_F(ClipModelTest, DamagedModelRecordsAndCachesAreTheRestoreError) {
	PhysEntity *ent = Spawn(40);
	kaPhysics_Static physics;
	physics.SetSelf(Ent(ent));
	physics.SetClipModel(new kaClipModel(BoxTrm(unitBox)), 1.0f);
	// the physics first: a failed restore deletes its objects in table order
	const std::string good = Save({&physics, ent}, [&](kaSaveGame &f) { f.WriteObject(&physics); });

	// the record's last fields: trace model index, render handle, linked
	// flag, touch count; then the static object's two flags and the entity's
	// slot and name
	const size_t entityRecord = 4 + 4 + strlen("entity40");
	const size_t indexAt = good.size() - entityRecord - 2 - 4 - 1 - 4 - 4;
	auto patched = [&](size_t at, int value) {
		std::string bytes = good;
		memcpy(&bytes[at], &value, 4);
		return bytes;
	};
	// the cache's count (the clip world's box and this one), then a box
	const size_t countAt = good.find(std::string("\x02\0\0\0\x01\0\0\0\x08\0\0\0", 12));
	ASSERT_NE(countAt, std::string::npos);
	struct Case {
		std::string bytes;
		const char *reader;  // the reader the error names
		int entries;  // the cache the load leaves: the entries read whole, or the box alone
	} cases[] = {
		{patched(indexAt, 7), "kaClipModel::Restore", 2},
		{patched(countAt, -1), "kaClipModel::RestoreTraceModels", 1},
		{patched(countAt, 1 << 20), "kaClipModel::RestoreTraceModels", 1},
		// the first entry's number of vertices: the entry fails half-read
		{patched(countAt + 8, 1 << 20), "kaRestoreGame::ReadTraceModel", 1},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(GameFailure([&] { Restore(c.bytes, [](kaRestoreGame &f) {
			kaClass *obj;
			f.ReadObject(obj);
		}); }), tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, c.reader));
		// the clip world's box is a box of the cache the load left
		ASSERT_TRUE(clip.DefaultClipModel()->IsTraceModel());
		EXPECT_EQ(clip.DefaultClipModel()->GetTraceModel()->bounds, cm_test::Cube(8));
		EXPECT_EQ(kaClipModel::GetTraceModelRefCount(clip.DefaultClipModel()->GetTraceModelIndex()), 1);
		EXPECT_EQ(kaClipModel::TraceModelCacheSize(), c.entries * int(sizeof(kaTraceModel))) << c.reader;
	}

	// any other negative index names no trace model
	kaClass *obj = nullptr;
	Restore(patched(indexAt, -5), [&](kaRestoreGame &f) { f.ReadObject(obj); });
	EXPECT_FALSE(Restored<kaPhysics_Static>(obj)->GetClipModel()->IsTraceModel());
}

// Whatever its shape, place, contents or links are made from, a change of it
// raises the change count, so that what was made from the model before is
// not taken for it again; a copy has a count and a kept slot of its own.
TEST_F(ClipModelTest, EveryChangeOfShapePlaceOrLinksRaisesTheChangeCount) {
	PhysEntity *ent = Spawn(40);
	PhysRenderWorld renderWorld;
	renderWorld.AddEntity(7, kaBounds(kaVec3(0, 0, 0), kaVec3(10, 20, 30)));
	game.renderWorld = &renderWorld;
	kaClipModel *model = Box(ent, unitBox, vec3_origin);
	const std::string saved = Save({ent}, [&](kaSaveGame &f) { model->Save(&f); });
	const kaTraceModel other = BoxTrm(kaBounds(kaVec3(-2, -2, -2), kaVec3(6, 6, 6)));
	const struct {
		const char *change;
		std::function<void()> make;
	} cases[] = {
		{ "SetPosition", [&] { model->SetPosition(kaVec3(0, 0, 50), mat3_identity); } },
		{ "Link", [&] { model->Link(clip); } },
		{ "Link at", [&] { model->Link(clip, Ent(ent), 0, kaVec3(10, 0, 0), kaAngles(0, 30, 0).ToMat3()); } },
		{ "Link a render entity", [&] { model->Link(clip, Ent(ent), 0, vec3_origin, mat3_identity, 7); } },
		{ "Unlink", [&] { model->Unlink(); } },
		{ "LoadModel trace model", [&] { model->LoadModel(other); } },
		{ "LoadModel name", [&] { model->LoadModel("door"); } },
		{ "LoadModel no such name", [&] { model->LoadModel("no such model"); } },
		{ "LoadModel render entity", [&] { model->LoadModel(7); } },
		{ "SetContents", [&] { model->SetContents(CONTENTS_WATER); } },
		{ "Restore", [&] { Restore(saved, [&](kaRestoreGame &f) { model->Restore(&f); }); } },
	};
	for (const auto &c : cases) {
		const uint32_t before = model->ChangeCount();
		c.make();
		EXPECT_NE(model->ChangeCount(), before) << c.change;
	}
	model->KeptSlot().keeper = this;
	model->KeptSlot().index = 3;
	const kaClipModel copy(model);
	EXPECT_EQ(copy.KeptSlot().keeper, nullptr);
	EXPECT_EQ(copy.KeptSlot().index, -1);
	game.renderWorld = nullptr;
}

// A leaf's search reads a model's contents, and whether it is searched at
// all, from its links: after every change of either while the model has
// links (parked ones too, taken up again by a link in place), the searches
// of every mask meet the model exactly when its own state says they should.
TEST_F(ClipModelTest, LeafSearchesMeetEveryChangeOfContentsAndSearchability) {
	PhysEntity *ent = Spawn(40);
	kaClipModel *model = Box(ent, unitBox, kaVec3(20, 0, 0));
	const kaBounds around(kaVec3(0, -20, -20), kaVec3(40, 20, 20));
	const struct {
		const char *change;
		std::function<void()> make;
	} cases[] = {
		{ "SetContents water", [&] { model->SetContents(CONTENTS_WATER); } },
		{ "SetContents body", [&] { model->SetContents(CONTENTS_BODY); } },
		{ "Disable", [&] { model->Disable(); } },
		{ "Enable", [&] { model->Enable(); } },
		{ "Unlink", [&] { model->Unlink(); } },
		{ "SetContents while unlinked", [&] { model->SetContents(CONTENTS_WATER); } },
		{ "Link in place", [&] { model->Link(clip); } },
		{ "Disable", [&] { model->Disable(); } },
		{ "Unlink while disabled", [&] { model->Unlink(); } },
		{ "Link in place while disabled", [&] { model->Link(clip); } },
		{ "Enable", [&] { model->Enable(); } },
		{ "LoadModel name while linked", [&] { model->LoadModel("door"); } },
		{ "SetContents none", [&] { model->SetContents(0); } },
		{ "SetContents both", [&] { model->SetContents(CONTENTS_WATER | CONTENTS_BODY); } },
	};
	const int masks[] = { CONTENTS_BODY, CONTENTS_WATER, CONTENTS_SOLID, -1 };
	for (const auto &c : cases) {
		c.make();
		for (const int mask : masks) {
			const bool met = model->IsLinked() && model->IsEnabled() && (model->GetContents() & mask) != 0;
			EXPECT_EQ(Touching(around, mask).size(), met ? 1u : 0u) << c.change << " mask " << mask;
		}
	}
}
