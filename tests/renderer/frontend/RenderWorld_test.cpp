// The render world's definitions, their handles and update history, the
// interaction table, decal and overlay entry points and RenderScene, with GL
// marked running but no context and the rest of the front end standing in.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/files/DemoFile.h"
#include "framework/session/Session.h"
#include "kalib/CmdArgs.h"
#include "kalib/geometry/Winding.h"
#include "kalib/services/Common.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/material/Material.h"
#include "support/Caught.h"
#include "support/RendererDoubles.h"
#include "support/TestRenderModel.h"

namespace {

using tavro_test::FakeMaterial;
using tavro_test::RendererServices;
using tavro_test::TestRenderModel;

// A session that records a render demo into a file nobody reads.
class RecordingSession : public tavro_test::TestSession {
public:
	// A write file that is not null is what tells the world that a demo is being recorded. The
	// test must also set the world, which is null until then.
	kaDemoFile *RenderDemoWriteFile() override { return &demo; }
	kaRenderWorld *RenderDemoWorld() override { return world; }
	kaDemoFile demo;
	kaRenderWorld *world = nullptr;
};

// An entity callback that reports no change. The tests need its presence and its address, not its
// work.
bool NothingChanged(renderEntity_s *, const renderView_s *) {
	return false;
}

class RenderWorld : public ::testing::Test {
protected:
	void SetUp() override {
		// The renderer is brought up before the world, since the world is allocated from it and
		// listed in it. TearDown goes the other way and frees the world before the renderer shuts
		// down.
		tr.Init();
		R_InitFrameData();
		world = static_cast<kaRenderWorldLocal *>(tr.AllocRenderWorld());
	}
	void TearDown() override {
		tr.FreeRenderWorld(world);
		tr.Shutdown();
		// These globals outlive the fixture. StartGL and single tests change them, so they are put
		// back here, which also happens when a test stops early, and the next test starts from the
		// same state.
		glConfig = glconfig_t();
		session = oldSession;
		com_ticNumber = 0;
	}
	// A zeroed record with the least a definition needs: a model and a proper axis. A zero axis
	// would collapse the model to a point. The model belongs to the fixture and outlives the world
	// that refers to it.
	renderEntity_s Entity() {
		renderEntity_s re{};
		re.hModel = &model;
		re.axis = mat3_identity;
		return re;
	}
	// A point light with a radius of 100 on each axis and no material or prelight model; the tests
	// that need those set them.
	renderLight_s Light() {
		renderLight_s rl{};
		rl.axis = mat3_identity;
		rl.pointLight = true;
		rl.lightRadius.Set(100.0f, 100.0f, 100.0f);
		return rl;
	}
	renderView_s View() {
		renderView_s view{};
		view.width = SCREEN_WIDTH;
		view.height = SCREEN_HEIGHT;
		view.fov_x = 90.0f;
		view.fov_y = 73.7f;
		view.viewAxis = mat3_identity;
		return view;
	}
	// GL running with the whole 1280x720 frame as the crop.
	void StartGL() {
		// Only the fields are set, so code that asks whether GL is running goes on although no
		// context exists. The crop holds a width and height of 1280 by 720, while the viewport
		// made from it ends at the inclusive pixel 1279 by 719.
		glConfig.isInitialized = true;
		glConfig.vidWidth = 1280;
		glConfig.vidHeight = 720;
		tr.cropStack[0] = {0, 0, 1280, 720};
		tr.currentRenderCrop = 0;
	}
	// Runs the call expecting a drop error; returns its text.
	std::string ErrorOf(const std::function<void()> &call) {
		// Emptied first, so that the text returned cannot be left over from an earlier error in
		// the same test.
		services.services.common.lastError.clear();
		EXPECT_THROW(call(), kaException);
		return services.services.common.lastError;
	}

	// Members are built in this order and destroyed in reverse. The services come first, so
	// oldSession picks up the session as it stands once they are in place, and the model lasts
	// until after TearDown has freed the world.
	RendererServices services;
	kaSession *const oldSession = session;  // a test may record through its own
	TestRenderModel model{"models/box.ase"};
	kaRenderWorldLocal *world = nullptr;
};

TEST_F(RenderWorld, StartsEmpty) {
	EXPECT_EQ(world->mapTimeStamp, -1);
	EXPECT_EQ(world->entityDefs.Num(), 0);
	EXPECT_EQ(world->lightDefs.Num(), 0);
	EXPECT_EQ(world->interactionTable, nullptr);
	EXPECT_FALSE(world->generateAllInteractionsCalled);
	ASSERT_EQ(tr.renderWorlds.Num(), 1);
	EXPECT_EQ(tr.renderWorlds[0], world);
}

TEST_F(RenderWorld, LowestFreeHandleIsReused) {
	const renderEntity_s re = Entity();
	const renderLight_s rl = Light();
	// Fills slots 0 to 4 in both lists, which count their handles separately. With 1 and 3 freed,
	// the next entities get 1, then 3, and only then the new slot 5; the lights, with just 3
	// freed, get 3 and then 5.
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(world->AddEntityDef(&re), i);
		EXPECT_EQ(world->AddLightDef(&rl), i);
	}
	world->FreeEntityDef(3);
	world->FreeEntityDef(1);
	world->FreeLightDef(3);
	// Freeing empties the slot and leaves the list's length alone, so other handles stay valid.
	EXPECT_EQ(world->entityDefs[3], nullptr);
	EXPECT_EQ(world->AddEntityDef(&re), 1);
	EXPECT_EQ(world->AddEntityDef(&re), 3);
	EXPECT_EQ(world->AddEntityDef(&re), 5);
	EXPECT_EQ(world->AddLightDef(&rl), 3);
	EXPECT_EQ(world->AddLightDef(&rl), 5);

	kaRenderEntityLocal *def = world->entityDefs[3];
	EXPECT_EQ(def->world, world);
	EXPECT_EQ(def->GetIndex(), 3);
	EXPECT_EQ(world->lightDefs[5]->GetIndex(), 5);
	// The pointer leads to the definition's own record, not to a copy.
	EXPECT_EQ(world->GetRenderEntity(3), &def->parms);
}

TEST_F(RenderWorld, HandlesRunFrom0To10000) {
	const renderEntity_s re = Entity();
	const renderLight_s rl = Light();
	// Updating a handle beyond the end lengthens the list to reach it. Handle 10000 gives 10001
	// slots, and those in between stay null until somebody uses them.
	world->UpdateEntityDef(10000, &re);
	world->UpdateLightDef(10000, &rl);
	EXPECT_EQ(world->entityDefs.Num(), 10001);
	EXPECT_EQ(world->lightDefs.Num(), 10001);
	EXPECT_NE(world->entityDefs[10000], nullptr);
	EXPECT_EQ(world->entityDefs[9999], nullptr);

	// The first handle past either end of the range. Both are refused with an out of range error
	// before the list is lengthened, as its unchanged length shows afterwards.
	for (int handle : {10001, -1}) {
		const std::string n = std::to_string(handle);
		EXPECT_EQ(tavro_test::Caught([&] { world->UpdateEntityDef(handle, &re); }),
			tavro_test::FailureText(ERR_DROP, CAUSE_OUT_OF_RANGE, "kaRenderWorld::UpdateEntityDef: index = " + n));
		EXPECT_EQ(tavro_test::Caught([&] { world->UpdateLightDef(handle, &rl); }),
			tavro_test::FailureText(ERR_DROP, CAUSE_OUT_OF_RANGE, "kaRenderWorld::UpdateLightDef: index = " + n));
	}
	EXPECT_EQ(world->entityDefs.Num(), 10001);
}

TEST_F(RenderWorld, EntityNeedsModelOrCallback) {
	renderEntity_s re = Entity();
	re.hModel = nullptr;
	// The message names UpdateEntityDef because adding an entity goes through the update to make
	// its definition.
	EXPECT_EQ(ErrorOf([&] { world->AddEntityDef(&re); }), "kaRenderWorld::UpdateEntityDef: NULL hModel");
	// A callback can take the place of the model, so the same record is now accepted without one.
	re.callback = NothingChanged;
	const int handle = world->AddEntityDef(&re);
	ASSERT_NE(world->entityDefs[handle], nullptr);
	EXPECT_EQ(world->entityDefs[handle]->parms.callback, &NothingChanged);
}

TEST_F(RenderWorld, UpdatesKeepPlacementHistory) {
	renderEntity_s re = Entity();
	re.origin.Set(10.0f, 0.0f, 0.0f);
	// Creation happens in tic 7, but neither update tic takes that number: both start at -1000, a
	// time long past, so a new entity does not seem to have just moved. Only lastModifiedFrame
	// records the creation.
	com_ticNumber = 7;
	tr.frameNumber = 3;
	const int handle = world->AddEntityDef(&re);
	kaRenderEntityLocal *def = world->entityDefs[handle];
	EXPECT_EQ(def->prevOrigin, vec3_origin);
	EXPECT_EQ(def->prevAxis, mat3_identity);
	EXPECT_EQ(def->prevUpdateTic, -1000);
	EXPECT_EQ(def->lastUpdateTic, -1000);
	EXPECT_EQ(def->lastModifiedFrame, 3);
	// Element 12 is the x of the translation, as the matrix is stored column by column in the
	// manner of GL.
	EXPECT_EQ(def->modelMatrix[12], 10.0f);

	// the same record again changes nothing
	tr.frameNumber = 4;
	world->UpdateEntityDef(handle, &re);
	EXPECT_EQ(def->lastModifiedFrame, 3);
	EXPECT_EQ(def->lastUpdateTic, -1000);

	com_ticNumber = 8;
	// A move shifts the history by one step. The old origin 10 becomes prevOrigin, the old
	// lastUpdateTic of -1000 becomes prevUpdateTic, and the present tic 8 becomes lastUpdateTic.
	re.origin.Set(20.0f, 0.0f, 0.0f);
	world->UpdateEntityDef(handle, &re);
	EXPECT_EQ(def->prevOrigin, kaVec3(10.0f, 0.0f, 0.0f));
	EXPECT_EQ(def->prevUpdateTic, -1000);
	EXPECT_EQ(def->lastUpdateTic, 8);
	EXPECT_EQ(def->lastModifiedFrame, 4);
	EXPECT_EQ(def->modelMatrix[12], 20.0f);

	com_ticNumber = 9;
	const kaMat3 turned(kaVec3(0, 1, 0), kaVec3(-1, 0, 0), kaVec3(0, 0, 1));
	// Only the axis changes, yet origin and axis are shifted together. prevOrigin becomes 20, the
	// same as the present origin, and so no longer shows the earlier move from 10.
	re.axis = turned;
	world->UpdateEntityDef(handle, &re);
	EXPECT_EQ(def->prevOrigin, kaVec3(20.0f, 0.0f, 0.0f));
	EXPECT_EQ(def->prevAxis, mat3_identity);
	EXPECT_EQ(def->prevUpdateTic, 8);
	EXPECT_EQ(def->lastUpdateTic, 9);

	// a change of parameters only leaves the history alone
	tr.frameNumber = 5;
	re.shaderParms[0] = 0.5f;
	world->UpdateEntityDef(handle, &re);
	EXPECT_EQ(def->prevUpdateTic, 8);
	EXPECT_EQ(def->lastUpdateTic, 9);
	EXPECT_EQ(def->lastModifiedFrame, 5);
	EXPECT_EQ(def->parms.shaderParms[0], 0.5f);

	// forceUpdate makes even the same record a change
	tr.frameNumber = 6;
	// The first of these updates already differs from the stored record by the flag itself. Only
	// the second, in frame 7, passes an identical record and shows that the flag alone is enough.
	re.forceUpdate = 1;
	world->UpdateEntityDef(handle, &re);
	tr.frameNumber = 7;
	world->UpdateEntityDef(handle, &re);
	EXPECT_EQ(def->lastModifiedFrame, 7);
}

TEST_F(RenderWorld, CallbackEntityInPlaceOnlyDropsItsInstance) {
	renderEntity_s re = Entity();
	re.callback = NothingChanged;
	re.callbackData = &re;
	tr.frameNumber = 2;
	const int handle = world->AddEntityDef(&re);
	kaRenderEntityLocal *def = world->entityDefs[handle];
	// The fixture's model fills in for an instance that the callback would have made, so that the
	// test can see the pointer being cleared.
	def->dynamicModel = &model;
	const int callbacks = tr.pc.c_entityDefCallbacks;

	tr.frameNumber = 3;
	re.shaderParms[1] = 2.0f;
	// Only a parameter differs, so the update takes the short way: it counts a callback update,
	// drops the instance and stores the new record, but keeps the frame of the last full update,
	// 2, although the present frame is 3.
	world->UpdateEntityDef(handle, &re);
	EXPECT_EQ(tr.pc.c_entityDefCallbacks, callbacks + 1);
	EXPECT_EQ(def->dynamicModel, nullptr);
	EXPECT_EQ(def->parms.shaderParms[1], 2.0f);
	EXPECT_EQ(def->lastModifiedFrame, 2) << "references and matrix are kept";

	re.bounds[1].x = 5.0f;
	world->UpdateEntityDef(handle, &re);
	EXPECT_EQ(def->lastModifiedFrame, 3) << "new bounds need new references";
}

TEST_F(RenderWorld, LightIsRederivedOnlyForShapeChanges) {
	// One changed field per case. `moved` says whether that change must mark the light as moved,
	// which costs it its prelight model. Parameters, ids and the specular flag do not alter the
	// lit volume or its shadows.
	struct Case {
		const char *change;
		std::function<void(renderLight_s &)> apply;
		bool moved;
	};
	TestRenderModel prelight("prelight");
	const std::vector<Case> cases = {
		{"shaderParms", [](renderLight_s &l) { l.shaderParms[0] = 0.5f; }, false},
		{"lightId", [](renderLight_s &l) { l.lightId = 4; }, false},
		{"noSpecular", [](renderLight_s &l) { l.noSpecular = true; }, false},
		{"hideInViewId", [](renderLight_s &l) { l.hideInViewId = 2; }, false},
		{"pointLight", [](renderLight_s &l) { l.pointLight = false; }, true},
		{"material", [](renderLight_s &l) { l.material = FakeMaterial(3); }, true},
		{"origin", [](renderLight_s &l) { l.origin.x = 1.0f; }, true},
		{"lightRadius", [](renderLight_s &l) { l.lightRadius.z = 1.0f; }, true},
		{"noShadows", [](renderLight_s &l) { l.noShadows = true; }, true},
		{"prelightModel", [](renderLight_s &l) { l.prelightModel = nullptr; }, true},
	};
	for (const Case &c : cases) {
		renderLight_s rl = Light();
		rl.material = FakeMaterial(2);
		rl.prelightModel = &prelight;
		const int handle = world->AddLightDef(&rl);
		kaRenderLightLocal *light = world->lightDefs[handle];
		light->lightShader = rl.material;  // as the derivation resolves it

		// The change is made to the caller's record after the light was added, so the update sees
		// exactly one field that differs from what is stored.
		c.apply(rl);
		world->UpdateLightDef(handle, &rl);
		EXPECT_EQ(light->lightHasMoved, c.moved) << c.change;
		// The new record is stored in either case; a light that has not moved still takes over its
		// new id.
		EXPECT_EQ(light->parms.lightId, rl.lightId) << c.change;
		EXPECT_EQ(light->parms.prelightModel, c.moved ? nullptr : rl.prelightModel) << c.change;
		// Each case needs a fresh definition, because a light once marked as moved stays so.
		world->FreeLightDef(handle);
	}
}

TEST_F(RenderWorld, MovedLightNeverGetsItsPrelightModelBack) {
	TestRenderModel prelight("prelight");
	renderLight_s rl = Light();
	rl.prelightModel = &prelight;
	const int handle = world->AddLightDef(&rl);
	kaRenderLightLocal *light = world->lightDefs[handle];
	EXPECT_EQ(light->parms.prelightModel, &prelight);
	rl.origin.x = 64.0f;
	world->UpdateLightDef(handle, &rl);
	// Back at the place where it was added. The prelight model would fit again, and the caller
	// still passes it, but the mark is permanent and the model stays dropped.
	rl.origin.x = 0.0f;
	world->UpdateLightDef(handle, &rl);
	world->UpdateLightDef(handle, &rl);
	EXPECT_TRUE(light->lightHasMoved);
	EXPECT_EQ(light->parms.prelightModel, nullptr);
	// The last update repeated the same origin and so left the history alone. Had it been taken as
	// another move, prevOrigin would now be 0.
	EXPECT_EQ(light->prevOrigin, kaVec3(64.0f, 0.0f, 0.0f));
}

TEST_F(RenderWorld, SkippedUpdatesMakeNoDefinition) {
	r_skipUpdates.SetBool(true);
	const renderEntity_s re = Entity();
	const renderLight_s rl = Light();
	// The first call adds a slot and the skipped update leaves it empty. Slot 0 is then still the
	// lowest free one, so the second call gets the same handle, and the list stays one long.
	EXPECT_EQ(world->AddEntityDef(&re), 0);
	EXPECT_EQ(world->AddEntityDef(&re), 0);
	EXPECT_EQ(world->AddLightDef(&rl), 0);
	// The skip comes before the list is lengthened and before the update is counted, so handle 4
	// leaves no trace.
	world->UpdateEntityDef(4, &re);
	EXPECT_EQ(world->entityDefs.Num(), 1);
	EXPECT_EQ(world->entityDefs[0], nullptr);
	EXPECT_EQ(world->lightDefs[0], nullptr);
	EXPECT_EQ(tr.pc.c_entityUpdates, 0);
}

TEST_F(RenderWorld, RecordingDemoForgetsArchivedDefinitions) {
	renderEntity_s re = Entity();
	renderLight_s rl = Light();
	const int entity = world->AddEntityDef(&re);
	const int light = world->AddLightDef(&rl);
	// Set by hand, as if both definitions had already been written to a demo.
	world->entityDefs[entity]->archived = true;
	world->lightDefs[light]->archived = true;

	re.origin.x = 1.0f;
	rl.origin.x = 1.0f;
	world->UpdateEntityDef(entity, &re);
	world->UpdateLightDef(light, &rl);
	EXPECT_TRUE(world->entityDefs[entity]->archived) << "nothing is recorded";

	// From here a demo file is open. A changed definition must lose its mark, or the demo would go
	// on with the old record.
	RecordingSession recording;
	recording.world = world;
	session = &recording;
	re.origin.x = 2.0f;
	rl.origin.x = 2.0f;
	world->UpdateEntityDef(entity, &re);
	world->UpdateLightDef(light, &rl);
	EXPECT_FALSE(world->entityDefs[entity]->archived);
	EXPECT_FALSE(world->lightDefs[light]->archived);
	// Freed while the recording session is still in place, so the freeing runs with a demo open as
	// well.
	world->FreeEntityDef(entity);
	world->FreeLightDef(light);
	// The recording session is local and ends with this function, before TearDown runs, so the
	// global must stop pointing at it here.
	session = oldSession;
}

TEST_F(RenderWorld, BadHandlesPrintAndGiveNothing) {
	const renderEntity_s re = Entity();
	const renderLight_s rl = Light();
	world->AddEntityDef(&re);
	world->AddEntityDef(&re);
	world->AddLightDef(&rl);
	world->AddLightDef(&rl);
	// Two slots in each list with the second one emptied. Handle 2 is then the first past the end
	// and handle 1 is in range but null, the two kinds of bad handle tried below.
	world->FreeEntityDef(1);
	world->FreeLightDef(1);
	services.TakePrinted();

	// The calls that return nothing are wrapped to give a null pointer, so that one loop can check
	// both result and message. The wording differs from function to function, so each text is
	// written out in full.
	struct Case {
		std::function<const void *()> call;
		const char *printed;
	};
	const std::vector<Case> cases = {
		{[&] { world->FreeEntityDef(-1); return nullptr; }, "kaRenderWorld::FreeEntityDef: handle -1 > 2\n"},
		{[&] { world->FreeEntityDef(2); return nullptr; }, "kaRenderWorld::FreeEntityDef: handle 2 > 2\n"},
		{[&] { world->FreeEntityDef(1); return nullptr; }, "kaRenderWorld::FreeEntityDef: handle 1 is NULL\n"},
		{[&] { world->FreeLightDef(5); return nullptr; }, "kaRenderWorld::FreeLightDef: invalid handle 5 [0, 2]\n"},
		{[&] { world->FreeLightDef(1); return nullptr; }, "kaRenderWorld::FreeLightDef: handle 1 is NULL\n"},
		{[&] { return world->GetRenderEntity(2); }, "kaRenderWorld::GetRenderEntity: invalid handle 2 [0, 2]\n"},
		{[&] { return world->GetRenderEntity(1); }, "kaRenderWorld::GetRenderEntity: handle 1 is NULL\n"},
		{[&] { return world->GetRenderLight(2); }, "kaRenderWorld::GetRenderLight: handle 2 > 2\n"},
		{[&] { return world->GetRenderLight(1); }, "kaRenderWorld::GetRenderLight: handle 1 is NULL\n"},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.call(), nullptr) << c.printed;
		EXPECT_EQ(services.TakePrinted(), c.printed);
	}
	EXPECT_NE(world->GetRenderLight(0), nullptr);
}

TEST_F(RenderWorld, InteractionTableHoldsEveryInteraction) {
	const renderEntity_s re = Entity();
	const renderLight_s rl = Light();
	world->AddEntityDef(&re);
	world->AddEntityDef(&re);
	world->AddLightDef(&rl);
	kaRenderEntityLocal *entity = world->entityDefs[1];
	kaRenderLightLocal *light = world->lightDefs[0];
	// An interaction linked by hand between entity 1 and light 0, as the only member of both
	// lists. Both chains must be set, since freeing is expected to empty them from either side.
	kaInteraction *inter = world->interactionAllocator.Alloc();
	*inter = kaInteraction();
	inter->numSurfaces = -1;
	inter->entityDef = entity;
	inter->lightDef = light;
	entity->firstInteraction = entity->lastInteraction = inter;
	light->firstInteraction = light->lastInteraction = inter;

	world->GenerateAllInteractions();
	EXPECT_EQ(world->interactionTable, nullptr) << "nothing without GL";
	EXPECT_FALSE(world->generateAllInteractionsCalled);
	EXPECT_EQ(services.TakePrinted(), "");

	StartGL();
	// The clock moves on by 3000 between readings, which the message gives as 3 milliseconds.
	tavro_test::hostGL.clockStep = 3000;
	world->GenerateAllInteractions();
	EXPECT_TRUE(world->generateAllInteractionsCalled);
	ASSERT_NE(world->interactionTable, nullptr);
	// The table leaves room for 100 more definitions each way: 2 entities + 100 columns and 1
	// light + 100 rows. An entry is found at light index * width + entity index, so light 0 with
	// entity 1 is entry 1.
	EXPECT_EQ(world->interactionTableWidth, 102);
	EXPECT_EQ(world->interactionTableHeight, 101);
	EXPECT_EQ(world->interactionTable[0 * 102 + 1], inter);
	EXPECT_EQ(world->interactionTable[0 * 102 + 0], nullptr);
	// 10302 entries of one pointer each, or 82416 bytes where a pointer takes 8.
	const int tableBytes = 102 * 101 * int(sizeof(kaInteraction *));
	EXPECT_EQ(services.TakePrinted(),
		"kaRenderWorld::GenerateAllInteractions, msec = 3, staticAllocCount = 0.\n"
		"interactionTable size: " + std::to_string(tableBytes) + " bytes\n"
		"1 interaction take " + std::to_string(sizeof(kaInteraction)) + " bytes\n");
	world->GenerateAllInteractions();
	EXPECT_EQ(world->interactionTable[0 * 102 + 1], inter) << "a second call builds the table afresh";

	world->FreeInteractions();
	EXPECT_EQ(entity->firstInteraction, nullptr);
	EXPECT_EQ(light->firstInteraction, nullptr);
	EXPECT_EQ(light->lastInteraction, nullptr);
	// The table itself stays in place with its entry cleared, so a later lookup finds nothing
	// rather than a freed interaction.
	EXPECT_EQ(world->interactionTable[1], nullptr);
	EXPECT_EQ(world->interactionAllocator.GetAllocCount(), 0);
}

TEST_F(RenderWorld, InteractionTableIsDroppedWhenOutgrown) {
	StartGL();
	const renderEntity_s re = Entity();
	const renderLight_s rl = Light();
	world->AddEntityDef(&re);
	world->AddLightDef(&rl);
	world->GenerateAllInteractions();
	ASSERT_EQ(world->interactionTableWidth, 101);
	services.TakePrinted();
	// With one entity at the time of building, the table has 101 columns. The loop fills exactly
	// that many slots; the 102nd entity no longer has a column, and the whole table is dropped
	// rather than enlarged.
	while (world->entityDefs.Num() < 101) {
		world->AddEntityDef(&re);
	}
	EXPECT_NE(world->interactionTable, nullptr) << "101 slots still fit";
	world->AddEntityDef(&re);
	EXPECT_EQ(world->interactionTable, nullptr);
	EXPECT_EQ(services.TakePrinted(),
		"kaRenderWorldLocal::ResizeInteractionTable: overflowed interactionTableWidth, dumping\n");

	// a light slot beyond the height, reached by an update of a far handle
	world->GenerateAllInteractions();
	ASSERT_EQ(world->interactionTableHeight, 101);
	services.TakePrinted();
	// The one light gave 101 rows, and handle 200 needs 201. The table is checked when an update
	// lengthens the list, not only when a definition is added.
	world->UpdateLightDef(200, &rl);
	EXPECT_EQ(world->interactionTable, nullptr);
	EXPECT_EQ(services.TakePrinted(),
		"kaRenderWorldLocal::ResizeInteractionTable: overflowed interactionTableWidth, dumping\n");
}

TEST_F(RenderWorld, DecalAndOverlayCallsCheckTheirHandles) {
	renderEntity_s re = Entity();
	world->AddEntityDef(&re);
	world->AddEntityDef(&re);
	// Leaves slot 1 in range but empty, and 2 as the first handle past the end. The first is
	// passed over silently, the second is an error.
	world->FreeEntityDef(1);
	const kaFixedWinding winding;
	const kaPlane planes[2] = {};
	EXPECT_EQ(tavro_test::Caught([&] { world->ProjectOverlay(2, planes, nullptr); }),
		tavro_test::FailureText(ERR_DROP, CAUSE_OUT_OF_RANGE, "kaRenderWorld::ProjectOverlay: index = 2"));
	EXPECT_EQ(tavro_test::Caught([&] { world->ProjectDecal(-1, winding, vec3_origin, false, 0, nullptr, 0); }),
		tavro_test::FailureText(ERR_DROP, CAUSE_OUT_OF_RANGE, "kaRenderWorld::ProjectDecal: index = -1"));
	EXPECT_EQ(tavro_test::Caught([&] { world->RemoveDecals(5); }), tavro_test::Failure(ERR_DROP, CAUSE_OUT_OF_RANGE));
	// an empty slot does nothing
	world->ProjectOverlay(1, planes, nullptr);
	world->ProjectDecal(1, winding, vec3_origin, false, 0, nullptr, 0);
	world->RemoveDecals(1);
}

TEST_F(RenderWorld, OverlaysOnlyOnCachedInstances) {
	TestRenderModel animated("animated", DM_CACHED);
	// Allocated on the heap because the entity deletes it; the animated model around it is local
	// and is not deleted.
	animated.instance = new TestRenderModel("animated instance");  // the entity owns it
	renderEntity_s re = Entity();
	const int still = world->AddEntityDef(&re);
	re.hModel = &animated;
	const int moving = world->AddEntityDef(&re);
	const kaPlane planes[2] = {};
	// Both entities get the same call. The still one has a static model and ends up without an
	// overlay, and that is no error.
	world->ProjectOverlay(still, planes, nullptr);
	world->ProjectOverlay(moving, planes, nullptr);
	EXPECT_EQ(world->entityDefs[still]->overlay, nullptr);
	EXPECT_NE(world->entityDefs[moving]->overlay, nullptr);
	// RemoveDecals takes the overlay away too, although its name speaks of decals alone.
	world->RemoveDecals(moving);
	EXPECT_EQ(world->entityDefs[moving]->overlay, nullptr);
}

TEST_F(RenderWorld, RenderSceneNeedsGLAndTheFrontEnd) {
	const renderView_s view = View();
	// 2D drawing waiting in the frame's GUI model
	tr.frameGuiModel->verts.Append(kaDrawVert());
	world->RenderScene(&view);
	EXPECT_EQ(tr.primaryView, nullptr);
	StartGL();
	// GL is now marked as running, so it is the skipped front end alone that makes RenderScene
	// return before it sets the view or the main world.
	r_skipFrontEnd.SetBool(true);
	world->RenderScene(&view);
	EXPECT_EQ(tr.primaryView, nullptr);
	EXPECT_EQ(tr.mainWorld, nullptr);
	EXPECT_EQ(tr.frameGuiModel->verts.Num(), 1) << "2D drawing is not flushed";

	r_skipFrontEnd.SetBool(false);
	world->RenderScene(&view);
	EXPECT_NE(tr.primaryView, nullptr);
	EXPECT_EQ(tr.frameGuiModel->verts.Num(), 0);
}

TEST_F(RenderWorld, RenderSceneRefusesBadFieldsOfView) {
	StartGL();
	// Zero, negative and not a number, in one angle at a time. NAN compares false with everything,
	// so a check for "zero or less" would let it through; the test holds that it is refused too.
	const float cases[][2] = {{90.0f, 0.0f}, {0.0f, 60.0f}, {-10.0f, 60.0f}, {90.0f, NAN}};
	for (const auto &fov : cases) {
		renderView_s view = View();
		view.fov_x = fov[0];
		view.fov_y = fov[1];
		char expected[128];
		// Formatted with the same pattern, so that the text for NAN agrees however the platform's
		// library spells it.
		snprintf(expected, sizeof(expected), "kaRenderWorld::RenderScene: bad FOVs: %f, %f", fov[0], fov[1]);
		EXPECT_EQ(ErrorOf([&] { world->RenderScene(&view); }), expected);
	}
	EXPECT_EQ(tr.primaryView, nullptr);
}

TEST_F(RenderWorld, RenderSceneMakesTheViewDefinition) {
	StartGL();
	renderView_s view = View();
	view.time = 1500;
	view.viewOrigin.Set(1.0f, 2.0f, 3.0f);
	// The clock advances 2000 between readings, so the front end's total must grow by 2
	// milliseconds. The total builds up over scenes, which is why its earlier value is saved
	// below.
	tavro_test::hostGL.clockStep = 2000;
	const int frontEnd = tr.pc.frontEndMsec;
	world->RenderScene(&view);

	const viewDef_s *parms = tr.primaryView;
	ASSERT_NE(parms, nullptr);
	EXPECT_EQ(tr.mainWorld, world);
	// The caller's view is copied to two places, the renderer's main view and the view definition.
	// Later changes of the local record do not reach this scene.
	EXPECT_EQ(tr.mainRenderView.time, 1500);
	EXPECT_EQ(parms->renderWorld, world);
	EXPECT_EQ(parms->renderView.time, 1500);
	EXPECT_FALSE(parms->renderView.forceUpdate);
	EXPECT_EQ(parms->viewport.x1, 0);
	// The corners are inclusive, so a width of 1280 ends at 1279 and a height of 720 at 719.
	EXPECT_EQ(parms->viewport.x2, 1279);
	EXPECT_EQ(parms->viewport.y2, 719);
	EXPECT_EQ(parms->scissor.x1, 0);
	EXPECT_EQ(parms->scissor.y1, 0);
	EXPECT_EQ(parms->scissor.x2, 1279);
	EXPECT_EQ(parms->scissor.y2, 719);
	EXPECT_FALSE(parms->isSubview);
	EXPECT_FALSE(parms->isMirror);
	EXPECT_EQ(parms->initialViewAreaOrigin, view.viewOrigin);
	// The view's time is in milliseconds; 1500 becomes 1.5 seconds for the materials.
	EXPECT_FLOAT_EQ(parms->floatTime, 1.5f);
	EXPECT_FLOAT_EQ(tr.frameTimeSeconds, 1.5f);
	EXPECT_EQ(tr.pc.frontEndMsec, frontEnd + 2);

	// a left-handed axis mirrors; a screenshot forces the update
	view.viewAxis[1] = -view.viewAxis[1];
	tr.screenshotActive = true;
	world->RenderScene(&view);
	EXPECT_TRUE(tr.primaryView->isMirror);
	EXPECT_TRUE(tr.primaryView->renderView.forceUpdate);
	// The forced update goes into the view definition's copy only. The main view keeps what the
	// caller asked for.
	EXPECT_FALSE(tr.mainRenderView.forceUpdate);
	tr.screenshotActive = false;
}

TEST_F(RenderWorld, LockedSurfacesKeepTheLastUnlockedScene) {
	StartGL();
	renderView_s view = View();
	view.time = 1000;
	world->RenderScene(&view);
	// Entry 0 holds the last scene drawn without the lock, and entry 1 the latest scene in any
	// case. While locked, entry 0 stands still and is what gets drawn.
	EXPECT_EQ(tr.lockedViews[0].renderView.time, 1000);

	r_lockSurfaces.SetBool(true);
	view.time = 2000;
	view.viewOrigin.Set(50.0f, 0.0f, 0.0f);
	world->RenderScene(&view);
	EXPECT_EQ(tr.primaryView->renderView.time, 1000) << "the locked scene";
	// Only the clock is taken from the new view, 2000 milliseconds being 2 seconds, so animated
	// materials go on while the geometry stands still.
	EXPECT_FLOAT_EQ(tr.primaryView->floatTime, 2.0f) << "at the new time";
	EXPECT_EQ(tr.primaryView->renderWorld, world);
	EXPECT_EQ(tr.lockedViews[1].renderView.viewOrigin, view.viewOrigin);
	EXPECT_EQ(tr.lockedViews[0].renderView.time, 1000);
}

TEST_F(RenderWorld, SurfaceMaterialsAfterSkinAndCustomMaterial) {
	// Four materials told apart by a few fields: one without stages that draws nothing, one drawn,
	// one drawn with a deformation, and one to put in place of others.
	kaMaterial blank, drawn, deforming, custom;
	drawn.stageCount = 1;
	deforming.stageCount = 1;
	deforming.deformKind = DFRM_SPRITE;
	custom.entityGuiSlot = 1;
	// No material stays no material, even with a custom one at hand. A material that draws nothing
	// is also kept as it is, so the custom one never makes an invisible surface visible.
	EXPECT_EQ(R_RemapShaderBySkin(nullptr, nullptr, &custom), nullptr);
	EXPECT_EQ(R_RemapShaderBySkin(&blank, nullptr, &custom), &blank) << "draws nothing";
	EXPECT_EQ(R_RemapShaderBySkin(&drawn, nullptr, &custom), &custom);
	// A deforming surface gives null instead of the custom material, so the caller leaves it out.
	// GuiTrace depends on this for its deforming surface.
	EXPECT_EQ(R_RemapShaderBySkin(&deforming, nullptr, &custom), nullptr);
	EXPECT_EQ(R_RemapShaderBySkin(&drawn, nullptr, nullptr), &drawn);

	const kaMaterial *material = &blank;
	// With neither a global material nor r_materialOverride set, the answer is false and the
	// material is left as it was.
	EXPECT_FALSE(R_GlobalShaderOverride(&material));
	material = &drawn;
	EXPECT_FALSE(R_GlobalShaderOverride(&material));
	r_materialOverride.SetString("textures/test");
	EXPECT_TRUE(R_GlobalShaderOverride(&material));
	EXPECT_EQ(material, FakeMaterial(1));
	EXPECT_EQ(services.decls.asked.back(), "textures/test (default)");
	// The variable set above still names a material, so this shows that the view's global material
	// comes before it.
	tr.mainRenderView.globalMaterial = &custom;
	material = &drawn;
	EXPECT_TRUE(R_GlobalShaderOverride(&material));
	EXPECT_EQ(material, &custom);
	// The renderer's view is global and `custom` ends with this test, so the pointer is cleared
	// before that.
	tr.mainRenderView.globalMaterial = nullptr;
}

TEST_F(RenderWorld, ListCommandsShowTheMainWorld) {
	const renderEntity_s re = Entity();
	const renderLight_s rl = Light();
	for (int i = 0; i < 3; i++) {
		world->AddEntityDef(&re);
	}
	world->AddLightDef(&rl);
	world->AddLightDef(&rl);
	world->FreeEntityDef(1);
	world->FreeLightDef(0);
	// Cleared by hand to see that the list prints NULL in place of a material name.
	world->lightDefs[1]->lightShader = nullptr;  // no material could be found
	services.TakePrinted();

	R_ListRenderEntityDefs_f(kaCmdArgs());
	EXPECT_EQ(services.TakePrinted(), "") << "no main world";
	// The commands list the main world, which RenderScene would set; here it is set directly so
	// that no scene is needed.
	tr.mainWorld = world;
	// Freed slots keep their line, so the numbers printed match the handles, but they are left out
	// of the total: three slots, two active.
	R_ListRenderEntityDefs_f(kaCmdArgs());
	EXPECT_EQ(services.TakePrinted(),
		"   0:   0 intr  0 refs models/box.ase\n"
		"   1: FREED\n"
		"   2:   0 intr  0 refs models/box.ase\n"
		"total active: 2\n");
	R_ListRenderLightDefs_f(kaCmdArgs());
	EXPECT_EQ(services.TakePrinted(),
		"   0: FREED\n"
		"   1:   0 intr  0 refs NULL\n"
		"1 lightDefs, 0 interactions, 0 areaRefs\n");
}

}  // namespace
