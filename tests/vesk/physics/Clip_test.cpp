// The clip world: the sector tree, the searches for clip models and entities
// touching a box, and the translation, rotation, motion, contents and
// contacts queries against the world model and the linked clip models.
#include "PhysicsFixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kalib/math/Angles.h"
#include "vesk/physics/Physics_Static.h"

namespace {

const kaBounds kSmall(kaVec3(-2, -2, -2), kaVec3(2, 2, 2));
const kaBounds kUnit(kaVec3(-1, -1, -1), kaVec3(1, 1, 1));

class ClipTest : public PhysicsTest {
protected:
	// The statistics line, and the counters reset.
	std::string Statistics() {
		services.common.Clear();
		clip.PrintStatistics();
		return Printed();
	}
	static std::string Counts(int t, int r, int render, int contents, int contacts) {
		char text[128];
		snprintf(text, sizeof(text), "t = %-3d, r = %-3d, m = %-3d, render = %-3d, contents = %-3d, contacts = %-3d\n", t,
			r, 0, render, contents, contacts);
		return text;
	}
	// A clip model of no entity to move through the world.
	kaClipModel *Mover(const kaBounds &bounds) {
		models.push_back(std::make_unique<kaClipModel>(BoxTrm(bounds)));
		return models.back().get();
	}
	trace_t Translate(const kaVec3 &start, const kaVec3 &end, const kaClipModel *mdl = nullptr,
		const kaEntity *pass = nullptr, int mask = CONTENTS_SOLID | CONTENTS_BODY) {
		trace_t trace;
		clip.Translation(trace, start, end, mdl, mat3_identity, mask, pass);
		return trace;
	}
};

}  // namespace

TEST_F(ClipTest, InitPrintsTheMapSizeAndTheLargestSector) {
	services.common.Clear();
	clip.Init();
	EXPECT_EQ(Printed(), "map bounds are (1024.0, 1024.0, 528.0)\nmax clip sector is (64.0, 64.0, 33.0)\n");
	EXPECT_EQ(clip.GetWorldBounds(), kaBounds(kaVec3(-512, -512, -16), kaVec3(512, 512, 512)));
	EXPECT_EQ(clip.DefaultClipModel()->GetBounds(), cm_test::Cube(8));
	EXPECT_TRUE(clip.DefaultClipModel()->IsTraceModel());
}

TEST_F(ClipTest, TouchingSearchesListEnabledModelsOfTheMaskOnceEach) {
	PhysEntity *ent = Spawn(40);
	// absolute bounds 95 to 105 (grown by 1 when linked)
	kaClipModel *a = Box(ent, cm_test::Cube(4), kaVec3(100, 100, 100));
	kaClipModel *list[8];
	struct Case {
		kaBounds bounds;
		int mask;
		int found;
	} cases[] = {
		{kaBounds(kaVec3(106, 100, 100), kaVec3(110, 101, 101)), -1, 1},  // grown by 1, it touches at 105
		{kaBounds(kaVec3(107, 100, 100), kaVec3(110, 101, 101)), -1, 0},
		{kaBounds(kaVec3(90, 90, 90), kaVec3(110, 110, 110)), CONTENTS_BODY, 1},
		{kaBounds(kaVec3(90, 90, 90), kaVec3(110, 110, 110)), CONTENTS_SOLID, 0},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(clip.ClipModelsTouchingBounds(c.bounds, c.mask, list, 8), c.found) << ::testing::PrintToString(c.bounds);
	}
	a->Disable();
	EXPECT_EQ(clip.ClipModelsTouchingBounds(cases[2].bounds, -1, list, 8), 0);
	a->Enable();
	// bounds of a place that is not a number touch nothing
	const float nan = std::numeric_limits<float>::quiet_NaN();
	EXPECT_EQ(clip.ClipModelsTouchingBounds(kaBounds(kaVec3(nan, 100, 100), kaVec3(110, 110, 110)), -1, list, 8), 0);
	EXPECT_EQ(clip.Contents(kaVec3(nan, 100, 100), nullptr, mat3_identity, -1, nullptr), 0);

	// a second model of the same entity, a third of another
	Box(ent, cm_test::Cube(4), kaVec3(100, 100, 110), 1);
	Box(Spawn(41), cm_test::Cube(4), kaVec3(100, 110, 100));
	const kaBounds all(kaVec3(90, 90, 90), kaVec3(120, 120, 120));
	EXPECT_EQ(clip.ClipModelsTouchingBounds(all, -1, list, 8), 3);
	kaEntity *ents[8];
	EXPECT_EQ(clip.EntitiesTouchingBounds(all, -1, ents, 8), 2);
	EXPECT_TRUE(game.warnings.empty());

	EXPECT_EQ(clip.ClipModelsTouchingBounds(all, -1, list, 2), 2);
	EXPECT_TRUE(Warned("kaClip::ClipModelsTouchingBounds_r: max count"));
	EXPECT_EQ(clip.EntitiesTouchingBounds(all, -1, ents, 1), 1);
	EXPECT_TRUE(Warned("kaClip::EntitiesTouchingBounds: max count"));
}

// The searches pass the parts of the sector tree without links. With a model
// in every sector (of contents the searches leave out) nothing is passed, so
// that is the whole walk: after models are linked, moved, relinked and
// unlinked, both give the same models in the same order, and those are the
// models whose bounds touch the box.
TEST_F(ClipTest, TouchingSearchesPassEmptySectorsWithoutChangingTheList) {
	std::vector<kaClipModel *> boxes;
	unsigned seed = 7;
	auto next = [&seed](float lo, float hi) {
		seed = seed * 1103515245u + 12345u;
		return lo + (hi - lo) * float((seed >> 8) & 0xFFFF) / 65535.0f;
	};
	auto place = [&] { return kaVec3(next(-500, 500), next(-500, 500), next(-10, 500)); };
	for (int i = 0; i < 60; i++) {
		const float h = next(1, i % 10 ? 20 : 150);
		boxes.push_back(Box(Spawn(40 + i), kaBounds(kaVec3(-h, -h, -h), kaVec3(h, h, h)), place(), i));
	}
	for (int i = 0; i < 60; i += 3) {
		boxes[size_t(i)]->Link(clip, boxes[size_t(i)]->GetEntity(), i, place(), mat3_identity);
	}
	for (int i = 1; i < 60; i += 4) {
		boxes[size_t(i)]->Unlink();
	}
	boxes[2]->Link(clip);
	boxes[5]->Link(clip);

	kaClipModel *everywhere = Box(Spawn(200), kaBounds(kaVec3(-600, -600, -100), kaVec3(600, 600, 600)), vec3_origin);
	everywhere->SetContents(CONTENTS_WATER);
	everywhere->Link(clip);
	for (int q = 0; q < 80; q++) {
		const kaVec3 at = place(), size(next(0, q % 8 ? 100 : 900), next(0, 100), next(0, 300));
		const kaBounds query(at - size, at + size);
		kaClipModel *whole[64], *passing[64];
		everywhere->Link(clip);
		const int numWhole = clip.ClipModelsTouchingBounds(query, CONTENTS_BODY, whole, 64);
		everywhere->Unlink();
		const int numPassing = clip.ClipModelsTouchingBounds(query, CONTENTS_BODY, passing, 64);
		ASSERT_EQ(numPassing, numWhole) << q;
		for (int i = 0; i < numWhole; i++) {
			ASSERT_EQ(passing[i], whole[i]) << q << " " << i;
		}
		int touching = 0;
		for (const kaClipModel *box : boxes) {
			touching += box->IsLinked() && box->GetAbsBounds().IntersectsBounds(query.Expand(1.0f)) ? 1 : 0;
		}
		EXPECT_EQ(numPassing, touching) << q;
	}
}

// The trace models touching bounds, read from the list of linked models and
// sorted, come in the order the search of the tree lists them, as models
// move, turn off, change contents and leave between the searches (the last
// linked first in a leaf); a search that would list more than the list
// holds is refused.
TEST_F(ClipTest, TraceModelsTouchingBoundsComeInTheTreeSearchsOrder) {
	unsigned seed = 11;
	auto next = [&seed](float lo, float hi) {
		seed = seed * 1103515245u + 12345u;
		return lo + (hi - lo) * float((seed >> 8) & 0xFFFF) / 65535.0f;
	};
	// on a grid of 32 now and then, and half sizes one short of a power of
	// two (the clip world grows bounds by 1), so that bounds end on the
	// sectors' splits
	auto place = [&] {
		kaVec3 at(next(-500, 500), next(-500, 500), next(-10, 500));
		if ((seed >> 16) % 2 == 0) at = kaVec3(std::floor(at.x / 32) * 32, std::floor(at.y / 32) * 32, std::floor(at.z / 32) * 32);
		return at;
	};
	auto half = [&](float most) {
		const float h = next(1, most);
		return (seed >> 16) % 2 ? h : std::max(7.0f, float((1 << int(std::log2(h + 1))) - 1));
	};
	std::vector<kaClipModel *> boxes;
	for (int i = 0; i < 120; i++) {
		const float h = half(i % 10 ? 40 : 200);
		boxes.push_back(Box(Spawn(40 + i), kaBounds(kaVec3(-h, -h, -h), kaVec3(h, h, h)), place(), i));
	}
	int compared = 0;
	for (int q = 0; q < 120; q++) {
		for (int k = 0; k < 10; k++) {
			kaClipModel *box = boxes[size_t(next(0, 119.99f))];
			switch (int(next(0, 4.99f))) {
			case 0: box->Link(clip, box->GetEntity(), box->GetId(), place(), mat3_identity); break;
			case 1: box->Unlink(); break;
			case 2: box->IsEnabled() ? box->Disable() : box->Enable(); break;
			case 3: box->SetContents(box->GetContents() == CONTENTS_BODY ? CONTENTS_WATER : CONTENTS_BODY); break;
			default: box->Link(clip); break;
			}
		}
		const kaVec3 at = place(), size(half(q % 8 ? 500 : 900), half(500), half(300));
		const kaBounds query(at - size, at + size);
		kaClipModel *tree[128], *read[128];
		const int numTree = clip.ClipModelsTouchingBounds(query, CONTENTS_BODY, tree, 128);
		const int numRead = clip.TraceModelsTouchingBounds(query, CONTENTS_BODY, read, 128);
		ASSERT_EQ(numRead, numTree) << q;
		for (int i = 0; i < numTree; i++) {
			ASSERT_EQ(read[i], tree[i]) << q << " " << i;
		}
		compared += numTree;
		if (numTree > 1) {
			EXPECT_EQ(clip.TraceModelsTouchingBounds(query, CONTENTS_BODY, read, numTree - 1), -1) << q;
		}
	}
	EXPECT_GT(compared, 300);
}

// A model linked again into the leaves it is in, linked or unlinked just
// before, keeps its links, yet every search meets it as if they were made
// anew: each box has a twin of other contents at the same place whose links
// are always freed (SetPosition) before it is linked, moved just after it;
// through short steps (most staying in their leaves), steps over the
// sectors' splits, turns, unlinks and relinks in place, the boxes' searches
// list them as the twins' searches list the twins.
TEST_F(ClipTest, ModelsLinkedAgainInTheirLeavesAreSearchedAsIfLinkedAnew) {
	unsigned seed = 5;
	auto next = [&seed](float lo, float hi) {
		seed = seed * 1103515245u + 12345u;
		return lo + (hi - lo) * float((seed >> 8) & 0xFFFF) / 65535.0f;
	};
	const int numBoxes = 48;
	std::vector<kaClipModel *> boxes, twins;
	std::vector<kaVec3> at;
	for (int i = 0; i < numBoxes; i++) {
		// packed in a corner of the map, so that the boxes share leaves
		at.emplace_back(next(-150, 150), next(-150, 150), next(10, 120));
		const float h = next(4, i % 8 ? 20 : 70);
		const kaBounds size(kaVec3(-h, -h, 0), kaVec3(h, h, 2 * h));
		PhysEntity *ent = Spawn(40 + i);
		boxes.push_back(Box(ent, size, at.back(), 2 * i));
		twins.push_back(Box(ent, size, at.back(), 2 * i + 1));
		twins.back()->SetContents(CONTENTS_WATER);
	}
	const kaMat3 turned = kaAngles(0, 30, 0).ToMat3();
	auto ids = [](kaClipModel **list, int num) {
		std::vector<int> id;
		for (int i = 0; i < num; i++) {
			id.push_back(list[i]->GetId() / 2);
		}
		return id;
	};
	int listed = 0;
	for (int round = 0; round < 150; round++) {
		for (int k = 0; k < 12; k++) {
			const size_t i = size_t(next(0, numBoxes - 0.01f));
			kaClipModel *box = boxes[i], *twin = twins[i];
			const int what = int(next(0, 9.99f));
			const kaMat3 &axis = what == 7 ? turned : mat3_identity;
			if (what <= 6 || what == 7) {
				const float step = what == 6 ? 40.0f : 3.0f;
				at[i] += kaVec3(next(-step, step), next(-step, step), next(-step, step) * 0.5f);
			}
			if (what == 8) {
				box->Unlink();
				twin->SetPosition(twin->GetOrigin(), twin->GetAxis());
				continue;
			}
			if (what == 9) {
				box->Link(clip);
				twin->SetPosition(twin->GetOrigin(), twin->GetAxis());
				twin->Link(clip);
				continue;
			}
			// as a moving model steps: unlinked, then linked where it went
			if (what % 2) {
				box->Unlink();
			}
			box->Link(clip, box->GetEntity(), box->GetId(), at[i], axis);
			twin->SetPosition(at[i], axis);
			twin->Link(clip);
		}
		const kaVec3 c(next(-200, 200), next(-200, 200), next(0, 150)), e(next(0, 150), next(0, 150), next(0, 80));
		const kaBounds query(c - e, c + e);
		kaClipModel *a[128], *b[128];
		const int numBoxesListed = clip.ClipModelsTouchingBounds(query, CONTENTS_BODY, a, 128);
		const int numTwinsListed = clip.ClipModelsTouchingBounds(query, CONTENTS_WATER, b, 128);
		ASSERT_EQ(ids(a, numBoxesListed), ids(b, numTwinsListed)) << round;
		const int numBoxesRead = clip.TraceModelsTouchingBounds(query, CONTENTS_BODY, a, 128);
		const int numTwinsRead = clip.TraceModelsTouchingBounds(query, CONTENTS_WATER, b, 128);
		ASSERT_EQ(ids(a, numBoxesRead), ids(b, numTwinsRead)) << round;
		int touching = 0;
		for (const kaClipModel *box : boxes) {
			touching += box->IsLinked() && box->GetAbsBounds().IntersectsBounds(query.Expand(1.0f)) ? 1 : 0;
		}
		EXPECT_EQ(numBoxesListed, touching) << round;
		listed += numBoxesListed;
	}
	EXPECT_GT(listed, 600);
}

TEST_F(ClipTest, TraceModelsTouchingBoundsLeaveAModelLinkedWithBoundsNotFiniteToTheTreeSearch) {
	// the list's order says nothing of where such a model is linked: the
	// search answers -1 while it is linked so, and the list again once it is
	// linked at a finite place
	const kaBounds query(kaVec3(-200, -200, -200), kaVec3(200, 200, 200));
	kaClipModel *near = Box(Spawn(40), kUnit, kaVec3(10, 10, 10), 1);
	kaClipModel *odd = Box(Spawn(41), kUnit, kaVec3(20, 20, 20), 2);
	// a place gone not-a-number passes every bounds test of the search
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const kaVec3 places[] = {kaVec3(nan, 20, 20), kaVec3(20, nan, 20), kaVec3(20, 20, nan)};
	kaClipModel *list[8];
	for (const kaVec3 &at : places) {
		odd->Link(clip, odd->GetEntity(), odd->GetId(), at, mat3_identity);
		EXPECT_EQ(clip.TraceModelsTouchingBounds(query, CONTENTS_BODY, list, 8), -1);
		odd->Link(clip, odd->GetEntity(), odd->GetId(), kaVec3(20, 20, 20), mat3_identity);
		ASSERT_EQ(clip.TraceModelsTouchingBounds(query, CONTENTS_BODY, list, 8), 2);
		EXPECT_TRUE((list[0] == near && list[1] == odd) || (list[0] == odd && list[1] == near));
	}
}

namespace {

// Whether two traces agree to the bit in everything a caller reads.
bool SameTrace(const trace_t &a, const trace_t &b) {
	auto same = [](const auto &x, const auto &y) { return memcmp(&x, &y, sizeof(x)) == 0; };
	const contactInfo_t &c = a.contact, &d = b.contact;
	return same(a.fraction, b.fraction) && same(a.endPos, b.endPos) && same(a.endAxis, b.endAxis) &&
		c.type == d.type && same(c.point, d.point) && same(c.normal, d.normal) && same(c.dist, d.dist) &&
		c.contents == d.contents && c.material == d.material && c.modelFeature == d.modelFeature &&
		c.trmFeature == d.trmFeature && c.entityNum == d.entityNum && c.id == d.id;
}

}  // namespace

// The translation as the search of the whole swept bounds answers it: the
// world, then every model that search lists traced in its order, the first
// of the nearest kept and a hit at once ending it.
trace_t WholeSearchTranslation(kaClip &clip, const kaVec3 &start, const kaVec3 &end, const kaClipModel *mdl,
	int mask) {
	trace_t results;
	clip.TranslationModel(results, start, end, mdl, mat3_identity, mask, 0, vec3_origin, mat3_identity);
	results.contact.entityNum = results.fraction != 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
	results.contact.id = 0;
	if (results.fraction == 0.0f) {
		return results;
	}
	kaBounds swept;
	if (mdl) {
		swept.FromBoundsTranslation(mdl->GetBounds(), start, mat3_identity, results.endPos - start);
	} else {
		swept.FromPointTranslation(start, results.endPos - start);
	}
	std::vector<kaClipModel *> list(MAX_GENTITIES);
	const int num = clip.ClipModelsTouchingBounds(swept, mask, list.data(), MAX_GENTITIES);
	for (int i = 0; i < num; i++) {
		const kaClipModel *touch = list[size_t(i)];
		trace_t trace;
		clip.TranslationModel(trace, start, end, mdl, mat3_identity, mask, touch->Handle(), touch->GetOrigin(),
			touch->GetAxis());
		if (trace.fraction < results.fraction) {
			results = trace;
			results.contact.entityNum = gameCore->GetEntityNumber(touch->GetEntity());
			results.contact.id = touch->GetId();
			if (results.fraction == 0.0f) {
				break;
			}
		}
	}
	return results;
}

TEST_F(ClipTest, TranslationsAnswerAsTheSearchOfTheWholeSweptBounds) {
	// Scenes on a grid of 8 units, so that faces lie on the sectors' splits
	// (multiples of 64 on x and y) and many movements meet two models at the
	// same fraction, whose first in that search must win; large models span
	// leaves that the movements pass by before they meet them.
	unsigned seed = 11;
	auto next = [&seed](int n) {
		seed = seed * 1103515245u + 12345u;
		return int((seed >> 8) % unsigned(n));
	};
	auto grid = [&](int lo, int hi) { return float(8 * (lo + next(hi - lo + 1))); };
	std::vector<PhysEntity *> ents;
	for (int i = 0; i < 120; i++) {
		ents.push_back(Spawn(40 + i));
	}
	const float halves[] = {7.0f, 15.0f, 23.0f, 31.0f, 63.0f, 127.0f};
	int ties = 0, hits = 0;
	for (int scene = 0; scene < 100; scene++) {
		models.clear();
		const int count = 10 + next(scene % 4 ? 50 : 90);
		for (int i = 0; i < count; i++) {
			const float h = halves[next(i % 7 ? 4 : 6)];
			const kaVec3 size(h, halves[next(4)], halves[next(4)]);
			const kaVec3 at(grid(-56, 24), grid(-56, 56), grid(4, 56));
			Box(ents[size_t(i)], kaBounds(-size, size), at, i);
		}
		// rows of boxes side by side across x and y, their near faces level
		for (int i = count; i < count + 20; i += 5) {
			const int axis = next(2);
			const float h = halves[next(5)];
			kaVec3 at(grid(-56, 24), grid(-56, 56), grid(4, 40));
			for (int j = i; j < i + 5; j++) {
				Box(ents[size_t(j)], kaBounds(-kaVec3(h, h, h), kaVec3(h, h, h)), at, j);
				at[axis ^ 1] += 2.0f * h + 2.0f;
			}
		}
		const kaClipModel *movers[] = {nullptr, Mover(kUnit), Mover(kaBounds(kaVec3(-16, -16, -28), kaVec3(16, 16, 28))),
			Mover(kaBounds(kaVec3(-7, -15, 0), kaVec3(7, 15, 63)))};
		for (int q = 0; q < 60; q++) {
			const kaClipModel *mover = movers[q % 4];
			const kaVec3 start(grid(-56, 24), grid(-56, 56), grid(4, 56));
			kaVec3 end = start;
			if (q % 3) {
				// along an axis, or two
				end[next(3)] += grid(-60, 60);
				end[next(3)] += q % 3 == 2 ? grid(-60, 60) : 0.0f;
			} else {
				end += kaVec3(float(next(1601) - 800), float(next(1601) - 800), float(next(1001) - 500)) * 0.731f;
			}
			const trace_t expected = WholeSearchTranslation(clip, start, end, mover, CONTENTS_SOLID | CONTENTS_BODY);
			const trace_t got = Translate(start, end, mover);
			ASSERT_TRUE(SameTrace(got, expected)) << scene << " " << q << " got " << got.fraction << " entity "
												  << got.contact.entityNum << ", expected " << expected.fraction
												  << " entity " << expected.contact.entityNum;
			hits += expected.contact.entityNum >= 40 && expected.contact.entityNum < 160;
			// another model hit at the same fraction: a tie the search order settled
			for (const auto &model : models) {
				if (model->IsLinked() && model->GetEntity() && expected.fraction < 1.0f &&
					gameCore->GetEntityNumber(model->GetEntity()) != expected.contact.entityNum) {
					trace_t alone;
					clip.TranslationModel(alone, start, end, mover, mat3_identity, CONTENTS_SOLID | CONTENTS_BODY,
						model->Handle(), model->GetOrigin(), model->GetAxis());
					ties += alone.fraction == expected.fraction;
				}
			}
		}
	}
	// the scenes do reach what they are made for
	EXPECT_GT(hits, 1000);
	EXPECT_GT(ties, 50);
}

TEST_F(ClipTest, TranslationsAfterModelsMoveAnswerAsTheSearchOfTheWholeSweptBounds) {
	// Boxes moved about, one at a time, some taken out and put back: each
	// sector's link counts follow those that come and go, while the search
	// along the path passes sectors by them. Pairs start side by side, so
	// that one leaves the other alone in their sectors; each round moves
	// through where boxes were and where they are.
	unsigned seed = 7;
	auto next = [&seed](int n) {
		seed = seed * 1103515245u + 12345u;
		return int((seed >> 8) % unsigned(n));
	};
	// small boxes, most within one leaf, a pair's two mostly in the same
	auto place = [&]() { return kaVec3(float(next(401) - 200), float(next(401) - 200), float(16 + next(200))); };
	const kaClipModel *mover = Mover(kaBounds(kaVec3(-4, -4, -6), kaVec3(4, 4, 6)));
	std::vector<kaClipModel *> boxes;
	std::vector<kaVec3> at;
	for (int i = 0; i < 40; i++) {
		const float h = float(2 + next(8));
		at.push_back(i % 2 ? at.back() + kaVec3(0, 2.0f * h + 4.0f, 0) : place());
		boxes.push_back(Box(Spawn(40 + i), kaBounds(-kaVec3(h, h, h), kaVec3(h, h, h)), at.back(), i));
	}
	int hits = 0, movedHits = 0;
	for (int round = 0; round < 200; round++) {
		const size_t i = size_t(next(40));
		const kaVec3 was = at[i];
		kaClipModel *box = boxes[i];
		if (round % 5 == 4 && box->IsLinked()) {
			box->Unlink();
		} else {
			at[i] = place();
			box->Link(clip, box->GetEntity(), box->GetId(), at[i], mat3_identity);
		}
		const kaVec3 neighbour = at[i ^ 1];
		const kaVec3 targets[] = {was, at[i], neighbour, place()};
		for (const kaVec3 &target : targets) {
			const kaVec3 start = place();
			const kaVec3 end = start + (target - start) * 1.5f;
			const trace_t expected = WholeSearchTranslation(clip, start, end, mover, CONTENTS_SOLID | CONTENTS_BODY);
			const trace_t got = Translate(start, end, mover);
			ASSERT_TRUE(SameTrace(got, expected)) << round << " got " << got.fraction << " entity "
												  << got.contact.entityNum << ", expected " << expected.fraction
												  << " entity " << expected.contact.entityNum;
			const bool hit = expected.contact.entityNum >= 40 && expected.contact.entityNum < 80;
			hits += hit;
			movedHits += hit && expected.contact.entityNum == 40 + int(i) && &target == &targets[1];
		}
	}
	// the movements do meet boxes, the moved ones among them
	EXPECT_GT(hits, 300);
	EXPECT_GT(movedHits, 50);
}

TEST_F(ClipTest, ATieGoesToTheModelTheWholeSweptSearchListsFirst) {
	// The box moves down the diagonal x + y = 200 and meets the faces x =
	// 100 of two boxes at once. The search of its swept bounds lists the
	// large one first, in the leaf at their top corner (301, 301), which the
	// box passes far off; along the path both are met first in a leaf of
	// x 128 to 192, where the one linked later comes first.
	PhysEntity *large = Spawn(40), *small = Spawn(41);
	const kaBounds box(kaVec3(-16, -16, -28), kaVec3(16, 16, 28));
	const kaVec3 start(-100, 300, 100), end(300, -100, 100);
	for (bool largeLinkedFirst : {true, false}) {
		models.clear();
		for (int i = 0; i < 2; i++) {
			if ((i == 0) == largeLinkedFirst) {
				Box(large, kaBounds(kaVec3(-100, -92, -50), kaVec3(100, 92, 50)), kaVec3(200, 208, 100));
			} else {
				Box(small, kaBounds(kaVec3(-25, -33, -50), kaVec3(25, 33, 50)), kaVec3(125, 83, 100));
			}
		}
		const kaClipModel *mover = Mover(box);
		const trace_t expected = WholeSearchTranslation(clip, start, end, mover, CONTENTS_SOLID | CONTENTS_BODY);
		trace_t alone;
		clip.TranslationModel(alone, start, end, mover, mat3_identity, -1, models[1]->Handle(), models[1]->GetOrigin(),
			mat3_identity);
		ASSERT_EQ(alone.fraction, expected.fraction) << "no tie";
		EXPECT_EQ(expected.contact.entityNum, 40);
		EXPECT_TRUE(SameTrace(Translate(start, end, mover), expected)) << largeLinkedFirst;
	}
}

TEST_F(ClipTest, RenderModelsOffTheMovingShapesPathAreTracedWithinItsRadius) {
	// a thin mover tall enough that its radius reaches the body beside the
	// diagonal, which its box passes 28 units off
	PhysRenderWorld renderWorld;
	game.renderWorld = &renderWorld;
	renderWorld.AddEntity(3, kaBounds(kaVec3(-5, -5, -30), kaVec3(5, 5, 30)));
	modelTrace_s hit = modelTrace_s();
	hit.fraction = 0.75f;
	hit.point = kaVec3(100, 100, 100);
	hit.normal = kaVec3(0, -1, 0);
	hit.jointNumber = 2;
	renderWorld.hits[3] = hit;
	PhysEntity *monster = Spawn(50, "monster");
	const kaVec3 start(-200, -200, 100), end(200, 200, 100);

	// a render model linked of other contents that takes the searched ones
	// while linked (first, while no render model of them was ever linked),
	// linked as a render model, and a box linked first that becomes one
	enum { CONTENTS_GIVEN_WHILE_LINKED, LINKED_AS_RENDER, LOADED_WHILE_LINKED };
	for (int way : {CONTENTS_GIVEN_WHILE_LINKED, LINKED_AS_RENDER, LOADED_WHILE_LINKED}) {
		const kaClipModel *mover = Mover(kaBounds(kaVec3(-1, -1, -1), kaVec3(1, 1, 30)));
		kaClipModel *body;
		if (way == LOADED_WHILE_LINKED) {
			body = Box(monster, kSmall, kaVec3(120, 80, 100));
			body->SetContents(CONTENTS_RENDERMODEL);
			body->LoadModel(3);
		} else {
			body = new kaClipModel(3);
			models.emplace_back(body);
			if (way == CONTENTS_GIVEN_WHILE_LINKED) {
				body->SetContents(0);
			}
			body->Link(clip, Ent(monster), 0, kaVec3(120, 80, 100), mat3_identity);
			if (way == CONTENTS_GIVEN_WHILE_LINKED) {
				body->SetContents(CONTENTS_RENDERMODEL);
			}
		}
		Statistics();
		trace_t trace = Translate(start, end, mover, nullptr, CONTENTS_RENDERMODEL);
		EXPECT_EQ(trace.fraction, 0.75f) << way;
		EXPECT_EQ(trace.contact.entityNum, 50);
		EXPECT_EQ(Statistics(), Counts(1, 0, 1, 0, 0));
		// a trace model again: the box passes it by
		body->LoadModel(BoxTrm(kSmall));
		EXPECT_EQ(Translate(start, end, mover, nullptr, CONTENTS_RENDERMODEL).fraction, 1.0f);
		models.clear();
	}
	game.renderWorld = nullptr;
}

TEST_F(ClipTest, HugeMovesOfClipModelsAreRefusedWhilePointsTraceAnyDistance) {
	// a point falls 10,100 units onto the floor
	trace_t point = Translate(kaVec3(-400, 0, 100), kaVec3(-400, 0, -10000));
	EXPECT_LT(point.fraction, 0.01f);
	EXPECT_NEAR(point.endPos.z, 0.0f, 0.3f);
	EXPECT_EQ(point.contact.entityNum, ENTITYNUM_WORLD);

	PhysEntity *ent = Spawn(40, "rocket");
	kaClipModel *own = Box(ent, kSmall, kaVec3(-400, 0, 100), 2);
	const kaVec3 start(-400, 0, 100), end(-400, 5000, 100);
	trace_t refused = Translate(start, end, own);
	EXPECT_TRUE(clip.Translation(refused, start, end, own, mat3_identity, CONTENTS_SOLID, nullptr));
	EXPECT_EQ(refused.fraction, 0.0f);
	EXPECT_EQ(refused.endPos, start);
	EXPECT_EQ(refused.contact.point, start);
	// the refusal names no entity: entity 0 is the first client
	EXPECT_EQ(refused.contact.entityNum, ENTITYNUM_NONE);
	EXPECT_EQ(game.warnings[0], "huge translation for clip model 2 on entity 40 'rocket'\n");
	EXPECT_EQ(game.warnings[1], "  from (-400.00 0.00 100.00) to (-400.00 5000.00 100.00)\n");

	game.warnings.clear();
	trace_t loose;
	clip.Motion(loose, start, end, kaRotation(start, kaVec3(0, 0, 1), 10), Mover(kSmall), mat3_identity,
		CONTENTS_SOLID, nullptr);
	EXPECT_EQ(loose.fraction, 0.0f);
	EXPECT_EQ(game.warnings[0], "huge translation for clip model 0\n");
	EXPECT_EQ(Statistics(), Counts(1, 0, 0, 0, 0));  // the point's world trace only
}

TEST_F(ClipTest, TheWorldAsPassEntityLeavesOnlyEntitiesToBlock) {
	PhysEntity *world = Spawn(ENTITYNUM_WORLD, "world");
	trace_t free = Translate(kaVec3(-400, 0, 100), kaVec3(-400, 0, -100), nullptr, Ent(world));
	EXPECT_EQ(free.fraction, 1.0f);
	EXPECT_EQ(free.endPos, kaVec3(-400, 0, -100));
	// nothing hit names no entity, not client 0
	EXPECT_EQ(free.contact.entityNum, ENTITYNUM_NONE);
	EXPECT_EQ(Statistics(), Counts(0, 0, 0, 0, 0));

	PhysEntity *crate = Spawn(40);
	Box(crate, kSmall, kaVec3(-400, 0, -50), 6);
	trace_t blocked = Translate(kaVec3(-400, 0, 100), kaVec3(-400, 0, -100), nullptr, Ent(world));
	EXPECT_NEAR(blocked.endPos.z, -48.0f, 0.3f);
	EXPECT_EQ(blocked.contact.entityNum, 40);
	EXPECT_EQ(blocked.contact.id, 6);
}

TEST_F(ClipTest, AMapWithoutWorldGeometryBlocksOnlyItsEntities) {
	clip.Shutdown();
	cm.FreeMap();
	LoadEmptyMap();
	clip.Init();
	const kaVec3 start(0, 0, 100), end(0, 0, -100);
	const kaClipModel *movers[] = {nullptr, Mover(kSmall)};
	for (const kaClipModel *mdl : movers) {
		trace_t tr;
		EXPECT_FALSE(clip.Translation(tr, start, end, mdl, mat3_identity, -1, nullptr));
		EXPECT_EQ(tr.endPos, end);
		EXPECT_EQ(tr.contact.entityNum, ENTITYNUM_NONE);
		EXPECT_FALSE(clip.Translation(tr, start, start, mdl, mat3_identity, -1, nullptr)) << "standing still";
		EXPECT_EQ(clip.Contents(start, mdl, mat3_identity, -1, nullptr), 0);
	}
	Box(Spawn(40), kSmall, kaVec3(0, 0, 0));
	trace_t tr;
	EXPECT_TRUE(clip.Translation(tr, start, end, nullptr, mat3_identity, -1, nullptr));
	EXPECT_EQ(tr.contact.entityNum, 40);
}

TEST_F(ClipTest, AWorldHitBoundsTheSearchAndANearerEntityWins) {
	PhysEntity *beyond = Spawn(40);
	Box(beyond, kSmall, kaVec3(400, 0, 100));
	const kaVec3 start(0, 0, 100), end(512, 0, 100);
	trace_t wall = Translate(start, end);
	EXPECT_NEAR(wall.fraction, 0.5f, 0.01f);
	EXPECT_EQ(wall.contact.entityNum, ENTITYNUM_WORLD);
	EXPECT_EQ(wall.contact.id, 0);
	EXPECT_EQ(Statistics(), Counts(1, 0, 0, 0, 0));  // the entity beyond was not even gathered

	PhysEntity *nearer = Spawn(41);
	Box(nearer, kSmall, kaVec3(100, 0, 100), 3);
	trace_t hit = Translate(start, end);
	EXPECT_NEAR(hit.endPos.x, 98.0f, 0.3f);
	EXPECT_EQ(hit.contact.entityNum, 41);
	EXPECT_EQ(hit.contact.id, 3);
	EXPECT_EQ(Statistics(), Counts(2, 0, 0, 0, 0));
}

TEST_F(ClipTest, ACandidateHitAtOnceEndsTheSearch) {
	// both in the leaf x 0-64, y 0-64, z 17-50, where models linked later
	// are met first
	PhysEntity *ent = Spawn(40);
	const kaVec3 start(16.9f, 20, 30), end(60, 20, 30);
	for (bool nearLinkedLast : {true, false}) {
		models.clear();
		if (nearLinkedLast) {
			Box(ent, kSmall, kaVec3(40, 20, 30), 1);
			Box(ent, kSmall, kaVec3(20, 20, 30), 0);
		} else {
			Box(ent, kSmall, kaVec3(20, 20, 30), 0);
			Box(ent, kSmall, kaVec3(40, 20, 30), 1);
		}
		Statistics();
		trace_t trace = Translate(start, end, Mover(kUnit));
		EXPECT_EQ(trace.fraction, 0.0f);
		EXPECT_EQ(trace.contact.id, 0);
		// the world, the near box and, when met first, the far one
		EXPECT_EQ(Statistics(), Counts(nearLinkedLast ? 2 : 3, 0, 0, 0, 0)) << nearLinkedLast;
	}
}

TEST_F(ClipTest, ThePassEntityItsModelsOwnerAndWhatEitherOwnsAreIgnored) {
	PhysEntity *pass = Spawn(40, "player");
	PhysEntity *owner = Spawn(41, "owner");
	PhysEntity *other = Spawn(42, "other");
	// the pass entity's clip model 0 is owned by the owner
	kaPhysics_Static passPhysics;
	passPhysics.SetSelf(Ent(pass));
	kaClipModel *passModel = new kaClipModel(BoxTrm(kSmall));
	passModel->SetOwner(Ent(owner));
	passPhysics.SetClipModel(passModel, 1.0f);
	passPhysics.SetOrigin(kaVec3(-300, 300, 300));
	pass->physics = &passPhysics;

	struct Case {
		const char *what;
		PhysEntity *entity;
		PhysEntity *owner;
		bool blocks;
	} cases[] = {
		{"the pass entity's", pass, nullptr, false},
		{"owned by the pass entity", other, pass, false},
		{"the owner's", owner, nullptr, false},
		{"owned by the owner", other, owner, false},
		{"another's", other, nullptr, true},
	};
	const kaVec3 start(-300, 0, 100), end(-300, 200, 100);
	for (const Case &c : cases) {
		models.clear();
		Box(c.entity, kSmall, kaVec3(-300, 100, 100))->SetOwner(c.owner ? Ent(c.owner) : nullptr);
		const kaVec3 inside(-300, 100, 100);
		EXPECT_EQ(Translate(start, end, nullptr, Ent(pass)).fraction < 1.0f, c.blocks) << c.what;
		EXPECT_EQ(clip.Contents(inside, nullptr, mat3_identity, -1, Ent(pass)) != 0, c.blocks) << c.what;
		contactInfo_t contacts[4];
		kaVec6 dir;
		dir.Zero();
		dir[1] = 1;
		EXPECT_EQ(clip.Contacts(contacts, 4, kaVec3(-300, 96.9f, 100), dir, 1.0f, Mover(kUnit), mat3_identity, -1,
				Ent(pass)) > 0,
			c.blocks)
			<< c.what;
	}
	pass->physics = nullptr;
}

TEST_F(ClipTest, RenderModelsAreTracedForTheirJointsButNeverTurnedAgainst) {
	PhysRenderWorld renderWorld;
	game.renderWorld = &renderWorld;
	renderWorld.AddEntity(3, kaBounds(kaVec3(-10, -10, 0), kaVec3(10, 10, 60)));
	modelTrace_s hit = modelTrace_s();
	hit.fraction = 0.25f;
	hit.point = kaVec3(-300, -10, 30);
	hit.normal = kaVec3(0, -1, 0);
	hit.material = cm_test::MaterialWith("textures/flesh", CONTENTS_BODY);
	hit.jointNumber = 5;
	renderWorld.hits[3] = hit;

	PhysEntity *monster = Spawn(50, "monster");
	kaClipModel *body = new kaClipModel(3);
	models.emplace_back(body);
	body->Link(clip, Ent(monster), 0, kaVec3(-300, 0, 0), mat3_identity);

	trace_t trace = Translate(kaVec3(-300, -40, 30), kaVec3(-300, 80, 30), nullptr, nullptr, CONTENTS_RENDERMODEL);
	EXPECT_EQ(trace.fraction, 0.25f);
	EXPECT_EQ(trace.endPos, hit.point);
	EXPECT_EQ(trace.contact.type, CONTACT_TRM_VERTEX);
	EXPECT_EQ(trace.contact.entityNum, 50);
	EXPECT_EQ(trace.contact.id, ~5);
	EXPECT_EQ(trace.contact.contents, CONTENTS_BODY);
	EXPECT_FLOAT_EQ(trace.contact.dist, 10.0f);
	EXPECT_EQ(Statistics(), Counts(1, 0, 1, 0, 0));

	// a segment that misses the bounds asks the render world nothing
	Translate(kaVec3(-300, -40, 100), kaVec3(-300, 80, 100), nullptr, nullptr, CONTENTS_RENDERMODEL);
	EXPECT_EQ(renderWorld.modelTraces, 1);

	// an arm along x turned a quarter towards +y sweeps through the body
	trace_t turned;
	const kaVec3 pivot(-300, -20, 30);
	Statistics();
	clip.Rotation(turned, pivot, kaRotation(pivot, kaVec3(0, 0, 1), -90), Mover(kaBounds(kaVec3(0, -1, -1),
		kaVec3(40, 1, 1))), mat3_identity, CONTENTS_RENDERMODEL, nullptr);
	EXPECT_EQ(turned.fraction, 1.0f);
	EXPECT_EQ(turned.contact.entityNum, ENTITYNUM_NONE);
	EXPECT_EQ(Statistics(), Counts(0, 1, 0, 0, 0));
	game.renderWorld = nullptr;
}

// Render models beside a tall, thin mover's path, off its box but within its
// radius, each given the searched contents only once linked: every one is
// traced, though none lies in a sector the box's path reaches; a search of
// other contents traces none of them.
TEST_F(ClipTest, RenderModelsGivenTheSearchedContentsWhileLinkedAreTracedBesideThePath) {
	PhysRenderWorld renderWorld;
	game.renderWorld = &renderWorld;
	renderWorld.AddEntity(3, kaBounds(kaVec3(-3, -3, -30), kaVec3(3, 3, 30)));
	const kaClipModel *mover = Mover(kaBounds(kaVec3(-1, -1, -1), kaVec3(1, 1, 60)));
	const kaVec3 start(-200, -200, 100), end(200, 200, 100);
	// the map's leaves are 64 units across: each body lies in a leaf two
	// over from one the diagonal crosses, some 57 units off it
	std::vector<kaVec3> at;
	for (int k = -3; k <= 0; k++) {
		at.emplace_back(64.0f * float(k) + 136.0f, 64.0f * float(k) + 56.0f, 100.0f);
		at.emplace_back(64.0f * float(k) + 56.0f, 64.0f * float(k) + 136.0f, 100.0f);
	}
	for (size_t i = 0; i < at.size(); i++) {
		models.push_back(std::make_unique<kaClipModel>(3));
		kaClipModel *body = models.back().get();
		body->SetContents(0);
		body->Link(clip, Ent(Spawn(60 + int(i), "monster")), 0, at[i], mat3_identity);
		body->SetContents(CONTENTS_RENDERMODEL);
	}
	EXPECT_EQ(Translate(start, end, mover, nullptr, CONTENTS_RENDERMODEL).fraction, 1.0f);
	EXPECT_EQ(renderWorld.modelTraces, int(at.size()));
	renderWorld.modelTraces = 0;
	EXPECT_EQ(Translate(start, end, mover, nullptr, CONTENTS_BODY).fraction, 1.0f);
	EXPECT_EQ(renderWorld.modelTraces, 0);
	game.renderWorld = nullptr;
}

TEST_F(ClipTest, MotionIsATranslationThenARotationAtThePositionReached) {
	const kaVec3 start(-300, 0, 50), end(-300, 0, -50);
	const kaBounds box(kaVec3(-8, -8, -8), kaVec3(8, 8, 8));
	kaClipModel *mover = Mover(box);

	// no turn: the translation
	trace_t motion, translation;
	clip.Motion(motion, start, end, kaRotation(start, kaVec3(0, 0, 1), 0), mover, mat3_identity, CONTENTS_SOLID, nullptr);
	clip.Translation(translation, start, end, mover, mat3_identity, CONTENTS_SOLID, nullptr);
	EXPECT_EQ(motion.fraction, translation.fraction);
	EXPECT_EQ(motion.endPos, translation.endPos);

	// no move: the rotation
	trace_t rotation;
	const kaRotation turn(start, kaVec3(0, 0, 1), 45);
	clip.Motion(motion, start, start, turn, mover, mat3_identity, CONTENTS_SOLID, nullptr);
	clip.Rotation(rotation, start, turn, mover, mat3_identity, CONTENTS_SOLID, nullptr);
	EXPECT_EQ(motion.fraction, 1.0f);
	EXPECT_TRUE(motion.endAxis.Compare(rotation.endAxis, 1e-5f));

	// falls onto the floor, then turns freely about the vertical there: the
	// translation's end and contact, the turned axis, and the larger fraction
	EXPECT_TRUE(clip.Motion(motion, start, end, turn, mover, mat3_identity, CONTENTS_SOLID, nullptr));
	EXPECT_EQ(motion.fraction, 1.0f);
	EXPECT_EQ(motion.endPos, translation.endPos);
	EXPECT_EQ(motion.contact.entityNum, ENTITYNUM_WORLD);
	EXPECT_TRUE(motion.contact.normal.Compare(kaVec3(0, 0, 1), 1e-4f));
	EXPECT_TRUE(motion.endAxis.Compare(turn.ToMat3(), 1e-5f)) << ::testing::PrintToString(motion.endAxis);

	// neither: nothing met, and nothing named
	motion.contact.entityNum = 0;
	EXPECT_FALSE(clip.Motion(motion, start, start, kaRotation(start, kaVec3(0, 0, 1), 0), mover, mat3_identity,
		CONTENTS_SOLID, nullptr));
	EXPECT_EQ(motion.fraction, 1.0f);
	EXPECT_EQ(motion.contact.entityNum, ENTITYNUM_NONE);
}

TEST_F(ClipTest, ContentsGatherEveryModelsMaskedContentsTestingEachKindOnce) {
	PhysEntity *pool = Spawn(40);
	Box(pool, cm_test::Cube(8), kaVec3(-300, 0, 100))->SetContents(CONTENTS_WATER);
	Box(pool, cm_test::Cube(8), kaVec3(-300, 0, 104), 1)->SetContents(CONTENTS_WATER);
	Box(Spawn(41), cm_test::Cube(8), kaVec3(-300, 4, 100))->SetContents(CONTENTS_TRIGGER);
	const kaVec3 inside(-300, 2, 102);
	Statistics();
	EXPECT_EQ(clip.Contents(inside, nullptr, mat3_identity, CONTENTS_WATER | CONTENTS_TRIGGER, nullptr),
		CONTENTS_WATER | CONTENTS_TRIGGER);
	// the world, one of the water boxes and the trigger
	EXPECT_EQ(Statistics(), Counts(0, 0, 0, 3, 0));
	EXPECT_EQ(clip.Contents(inside, nullptr, mat3_identity, CONTENTS_WATER, nullptr), CONTENTS_WATER);
	EXPECT_EQ(clip.Contents(kaVec3(-300, 0, -8), Mover(kUnit), mat3_identity, -1, nullptr), CONTENTS_SOLID);
}

TEST_F(ClipTest, ContactsNameTheWorldAndTheEntitiesTheyBelongTo) {
	PhysEntity *step = Spawn(40);
	// a box half over a step: the floor under one half, the step's top level
	// with the floor under the other
	Box(step, kaBounds(kaVec3(0, -16, -16), kaVec3(32, 16, 0)), kaVec3(-300, 0, 0), 4);
	kaVec6 down;
	down.Zero();
	down[2] = -1;
	contactInfo_t contacts[32];
	const int n = clip.Contacts(contacts, 32, kaVec3(-300, 0, 8.1f), down, 1.0f, Mover(cm_test::Cube(8)),
		mat3_identity, CONTENTS_SOLID | CONTENTS_BODY, nullptr);
	int world = 0, onStep = 0;
	for (int i = 0; i < n; i++) {
		if (contacts[i].entityNum == ENTITYNUM_WORLD && contacts[i].id == 0) {
			world++;
		} else if (contacts[i].entityNum == 40 && contacts[i].id == 4) {
			onStep++;
		}
	}
	EXPECT_GT(world, 0);
	EXPECT_GT(onStep, 0);
	EXPECT_EQ(world + onStep, n);
	EXPECT_EQ(clip.Contacts(contacts, 1, kaVec3(-300, 0, 8.1f), down, 1.0f, Mover(cm_test::Cube(8)), mat3_identity,
		CONTENTS_SOLID | CONTENTS_BODY, nullptr), 1);
}

namespace {

bool SameContact(const contactInfo_t &c, const contactInfo_t &d) {
	auto same = [](const auto &x, const auto &y) { return memcmp(&x, &y, sizeof(x)) == 0; };
	return c.type == d.type && same(c.point, d.point) && same(c.normal, d.normal) && same(c.dist, d.dist) &&
		c.contents == d.contents && c.material == d.material && c.modelFeature == d.modelFeature &&
		c.trmFeature == d.trmFeature && c.entityNum == d.entityNum && c.id == d.id;
}

// The contacts as asking the world and then every model the grown box
// touches answers them, in that order.
int EveryModelsContacts(kaClip &clip, contactInfo_t *contacts, int max, const kaVec3 &start, const kaVec6 &dir,
	float depth, const kaClipModel *mdl, int mask) {
	int count = clip.ContactsModel(contacts, max, start, dir, depth, mdl, mat3_identity, mask, 0, vec3_origin,
		mat3_identity);
	for (int i = 0; i < count; i++) {
		contacts[i].entityNum = ENTITYNUM_WORLD;
		contacts[i].id = 0;
	}
	kaBounds bounds = mdl->GetBounds() + start;
	bounds.ExpandSelf(depth);
	std::vector<kaClipModel *> list(MAX_GENTITIES);
	const int num = clip.ClipModelsTouchingBounds(bounds, mask, list.data(), MAX_GENTITIES);
	for (int i = 0; i < num && count < max; i++) {
		const kaClipModel *touch = list[size_t(i)];
		const int n = clip.ContactsModel(contacts + count, max - count, start, dir, depth, mdl, mat3_identity, mask,
			touch->Handle(), touch->GetOrigin(), touch->GetAxis());
		for (int j = 0; j < n; j++, count++) {
			contacts[count].entityNum = gameCore->GetEntityNumber(touch->GetEntity());
			contacts[count].id = touch->GetId();
		}
	}
	return count;
}

}  // namespace

TEST_F(ClipTest, ACrowdsContactsAndShortMovesAnswerAsAskingEveryModel) {
	// A packed crowd of upright boxes on the floor, touching, a hair or a
	// few units apart, some lifted off the floor or standing on another. One
	// of them, taken out, asks for its contacts as a walking monster does
	// (down by the contact epsilon) and along the floor and askew, and makes
	// the short moves of a walk: along an axis, beside a neighbour's face,
	// towards and away from it, diagonal, a hair.
	unsigned seed = 3;
	auto next = [&seed](int n) {
		seed = seed * 1103515245u + 12345u;
		return int((seed >> 8) % unsigned(n));
	};
	const float gaps[] = {0.0f, 0.1f, 0.124f, 0.125f, 0.126f, 0.24f, 0.25f, 0.26f, 0.5f, 1.0f, 1.9f, 2.0f, 2.1f,
		3.0f, 8.0f};
	auto gap = [&]() { return gaps[next(15)]; };
	const kaBounds body(kaVec3(-16, -16, 0), kaVec3(16, 16, 56));
	std::vector<PhysEntity *> ents;
	for (int i = 0; i < 50; i++) {
		ents.push_back(Spawn(40 + i));
	}
	const kaVec3 dirs[] = {kaVec3(0, 0, -1), kaVec3(1, 0, 0), kaVec3(0, -1, 0), kaVec3(0.6f, 0.8f, 0),
		kaVec3(0.48f, -0.6f, -0.64f)};
	const float depths[] = {CM_CONTACT_EPSILON, 1.0f, 3.0f};
	const float lengths[] = {0.01f, 0.3f, 1.0f, 2.5f, 6.0f, 20.0f};
	const int mask = CONTENTS_SOLID | CONTENTS_BODY;
	int contactsFromEntities = 0, entityHits = 0;
	for (int scene = 0; scene < 30; scene++) {
		models.clear();
		std::vector<kaVec3> at;
		float y = -200.0f;
		for (int row = 0; row < 5; row++) {
			float x = -200.0f;
			for (int col = 0; col < 8; col++) {
				const float lift = next(4) == 0 ? gap() : 0.0f;
				at.push_back(kaVec3(x, y + (next(3) == 0 ? gap() : 0.0f), lift));
				x += 32.0f + gap();
			}
			y += 32.0f + gap();
		}
		for (int i = 0; i < 10; i++) {
			const kaVec3 below = at[size_t(next(40))];
			at.push_back(below + kaVec3(float(next(33) - 16), float(next(33) - 16), 56.0f + (next(2) ? gap() : 0.0f)));
		}
		std::vector<kaClipModel *> boxes;
		for (size_t i = 0; i < at.size(); i++) {
			boxes.push_back(Box(ents[i], body, at[i], int(i)));
		}
		const kaClipModel *mover = Mover(body);
		for (int q = 0; q < 40; q++) {
			const size_t self = size_t(next(int(at.size())));
			boxes[self]->Unlink();
			kaVec6 dir;
			dir.Zero();
			dir.SubVec3(0) = dirs[q % 5 == 4 ? 1 + next(4) : 0];
			const float depth = depths[q % 3 == 2 ? next(3) : 0];
			contactInfo_t got[16], expected[16];
			const int max = q % 7 == 6 ? 2 : 16;
			const int n = clip.Contacts(got, max, at[self], dir, depth, mover, mat3_identity, mask, nullptr);
			ASSERT_EQ(n, EveryModelsContacts(clip, expected, max, at[self], dir, depth, mover, mask)) << scene << " " << q;
			for (int i = 0; i < n; i++) {
				ASSERT_TRUE(SameContact(got[i], expected[i])) << scene << " " << q << " " << i;
				contactsFromEntities += got[i].entityNum >= 40;
			}
			for (int m = 0; m < 4; m++) {
				kaVec3 move;
				if (m == 0) {
					move = dirs[1 + next(4)];
				} else {
					move.Set(float(next(3) - 1), float(next(3) - 1), m == 3 ? float(next(3) - 1) : 0.0f);
					move[next(3)] *= 0.01f * float(next(3));
				}
				const kaVec3 end = at[self] + move * lengths[next(6)];
				const trace_t want = WholeSearchTranslation(clip, at[self], end, mover, mask);
				const trace_t trace = Translate(at[self], end, mover);
				ASSERT_TRUE(SameTrace(trace, want)) << scene << " " << q << " " << m << " got " << trace.fraction
												   << " entity " << trace.contact.entityNum << ", expected "
												   << want.fraction << " entity " << want.contact.entityNum;
				entityHits += want.contact.entityNum >= 40 && want.contact.entityNum < 90;
			}
			boxes[self]->Link(clip, Ent(ents[self]), int(self), at[self], mat3_identity);
		}
	}
	// the crowd does touch and block the one that asks
	EXPECT_GT(contactsFromEntities, 1000);
	EXPECT_GT(entityHits, 1500);
}

TEST_F(ClipTest, StatisticsCountTheCallsSinceThePreviousPrint) {
	PhysEntity *ent = Spawn(40);
	Box(ent, kSmall, kaVec3(-300, 0, 100));
	Translate(kaVec3(-300, -50, 100), kaVec3(-300, 50, 100));
	trace_t trace;
	const kaVec3 pivot(-300, -20, 100);
	clip.Rotation(trace, pivot, kaRotation(pivot, kaVec3(0, 0, 1), -90), Mover(kaBounds(kaVec3(0, -1, -1),
		kaVec3(40, 1, 1))), mat3_identity, -1, nullptr);
	EXPECT_LT(trace.fraction, 1.0f);
	clip.Contents(kaVec3(-300, 0, 100), nullptr, mat3_identity, -1, nullptr);
	EXPECT_EQ(Statistics(), Counts(2, 2, 0, 2, 0));
	EXPECT_EQ(Statistics(), Counts(0, 0, 0, 0, 0));
}

TEST_F(ClipTest, AClipModelThatIsNoTraceModelCannotBeMoved) {
	PhysEntity *ent = Spawn(40, "lift");
	kaClipModel door("door");
	EXPECT_EQ(GameError([&] { Translate(vec3_origin, kaVec3(0, 0, 10), &door); }),
		"TraceModelForClipModel: clip model 0 is not a trace model\n");
	door.SetEntity(Ent(ent));
	door.SetId(2);
	EXPECT_EQ(GameError([&] { clip.Contents(vec3_origin, &door, mat3_identity, -1, nullptr); }),
		"TraceModelForClipModel: clip model 2 on 'lift' is not a trace model\n");
}

TEST_F(ClipTest, ContactFeaturesAreWorldPointsOfTheModelHit) {
	PhysEntity *ent = Spawn(40);
	kaClipModel *block = Box(ent, cm_test::Cube(8), kaVec3(-300, 0, 100));
	trace_t trace = Translate(kaVec3(-300, 0, 150), kaVec3(-300, 0, 50));
	ASSERT_EQ(trace.contact.entityNum, 40);
	ASSERT_EQ(trace.contact.type, CONTACT_TRM_VERTEX);
	kaFixedWinding winding;
	ASSERT_TRUE(clip.GetModelContactFeature(trace.contact, block, winding));
	// the block's top face, where the block stands
	ASSERT_EQ(winding.GetNumPoints(), 4);
	for (int i = 0; i < 4; i++) {
		EXPECT_NEAR(winding[i].z, 108.0f, 1e-3f);
		EXPECT_NEAR(fabsf(winding[i].x + 300.0f), 8.0f, 1e-3f);
	}

	PhysRenderWorld renderWorld;
	game.renderWorld = &renderWorld;
	EXPECT_TRUE(clip.DrawModelContactFeature(trace.contact, block, 100));
	EXPECT_EQ(renderWorld.lines, 4);
	ASSERT_EQ(renderWorld.texts.size(), 1u);

	kaClipModel rendered(9);
	ASSERT_TRUE(clip.GetModelContactFeature(trace.contact, &rendered, winding));
	ASSERT_EQ(winding.GetNumPoints(), 1);
	EXPECT_EQ(winding[0].ToVec3(), trace.contact.point);
	EXPECT_TRUE(clip.DrawModelContactFeature(trace.contact, &rendered, 100));
	EXPECT_EQ(renderWorld.lines, 4 + 3);
	game.renderWorld = nullptr;
}

TEST_F(ClipTest, DrawingShowsTheModelsNearTheEyeButThePassEntitys) {
	PhysRenderWorld renderWorld;
	game.renderWorld = &renderWorld;
	renderWorld.AddEntity(3, cm_test::Cube(10));
	PhysEntity *monster = Spawn(40), *player = Spawn(1);
	kaClipModel *body = new kaClipModel(3);
	models.emplace_back(body);
	body->Link(clip, Ent(monster), 0, kaVec3(-300, 0, 100), mat3_identity);
	kaClipModel *playerBody = new kaClipModel(3);
	models.emplace_back(playerBody);
	playerBody->Link(clip, Ent(player), 0, kaVec3(-300, 50, 100), mat3_identity);
	Box(Spawn(41), kSmall, kaVec3(300, 300, 300));  // too far
	clip.DrawClipModels(kaVec3(-300, 20, 100), 128.0f, Ent(player));
	EXPECT_EQ(renderWorld.boxes, 1);
	game.renderWorld = nullptr;
}
