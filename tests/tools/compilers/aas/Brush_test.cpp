/*
 * Exercises brushes, convex solids held as lists of planes, and the linked lists that carry them.
 * Boxes are built first, then cut, merged, chopped, expanded or written out, and the results are
 * judged by bounds, volume and side count. Brushes used alone sit in a unique_ptr, while brushes
 * put in a list are released through the list's Free. The last two tests go through the fake
 * services instead: one reads a written map back, the other drives the clock behind the progress
 * line.
 */
#include "tools/compilers/aas/Brush.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kalib/MapFile.h"
#include "support/host/TestHost.h"
#include "tools/compilers/aas/AASMaps.h"

namespace {

using aas_test::Box;
using aas_test::BoxBrush;

class Brush : public aas_test::MapTest {
protected:
	// BoxBrush hands back a raw pointer; wrapping it here makes the test its owner. Brushes meant
	// for a list call BoxBrush directly, because the list frees them.
	static std::unique_ptr<kaBrush> Cube(const kaBounds &b) { return std::unique_ptr<kaBrush>(BoxBrush(b)); }
	// Adds up each brush on its own, so overlapping brushes count twice. The sum therefore equals
	// the covered space only if the pieces are disjoint, which is what the subtraction test relies
	// on.
	static float ListVolume(const kaBrushList &list) {
		float v = 0.0f;
		for (const kaBrush *b = list.Head(); b; b = b->Next()) {
			v += b->GetVolume();
		}
		return v;
	}
	// Compares bounds alone, in any list order, so it identifies a piece fully only where the
	// pieces are boxes.
	static bool HasBrushWithBounds(const kaBrushList &list, const kaBounds &bounds) {
		for (const kaBrush *b = list.Head(); b; b = b->Next()) {
			if (b->GetBounds().Compare(bounds, 0.01f)) {
				return true;
			}
		}
		return false;
	}
};

TEST_F(Brush, FromBoundsMakesSixRectanglesInAxisOrder) {
	const kaBounds box = Box(-16, -16, 0, 16, 16, 72);
	std::unique_ptr<kaBrush> b = Cube(box);
	ASSERT_EQ(b->GetNumSides(), 6);
	// Minimum side before maximum side, axis by axis. The map test at the end expects the same
	// order in its text.
	const kaVec3 normals[6] = {kaVec3(-1, 0, 0), kaVec3(1, 0, 0), kaVec3(0, -1, 0), kaVec3(0, 1, 0),
		kaVec3(0, 0, -1), kaVec3(0, 0, 1)};
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(b->GetSide(i)->GetPlane().Normal(), normals[i]) << i;
		ASSERT_NE(b->GetSide(i)->GetWinding(), nullptr);
		EXPECT_EQ(b->GetSide(i)->GetWinding()->GetNumPoints(), 4) << i;
	}
	EXPECT_TRUE(b->WindingsValid());
	EXPECT_TRUE(b->GetBounds().Compare(box, 0.001f));
	EXPECT_FLOAT_EQ(b->GetVolume(), 32.0f * 32.0f * 72.0f);

	// beyond the world limit on any axis
	for (int axis = 0; axis < 3; axis++) {
		// A fresh copy per pass, so that just one axis is out of range and each axis is shown to
		// be checked by itself.
		kaBounds far = box;
		far[1][axis] = 131100.0f;
		kaBrush brush;
		EXPECT_FALSE(brush.FromBounds(far)) << axis;
	}
}

TEST_F(Brush, FromSidesRefusesPlanesThatDoNotClose) {
	kaList<kaBrushSide *> sides;
	// A plane holds the points where normal * point + distance is zero, so these two are z = 64
	// facing up and z = 0 facing down. The slab between them has no end in x and y.
	sides.Append(new kaBrushSide(kaPlane(0, 0, 1, -64), -1));
	sides.Append(new kaBrushSide(kaPlane(0, 0, -1, 0), -1));
	kaBrush b;
	EXPECT_FALSE(b.FromSides(sides));
	// The sides pass to the brush even when the call fails: the list comes back empty and the
	// brush holds both, so the caller must not delete them.
	EXPECT_EQ(sides.Num(), 0);
	EXPECT_EQ(b.GetNumSides(), 2);
}

TEST_F(Brush, FromWindingMakesAFlatBrushAroundThePolygon) {
	kaWinding square;
	square.AddPoint(kaVec3(0, 0, 0));
	square.AddPoint(kaVec3(64, 0, 0));
	square.AddPoint(kaVec3(64, 64, 0));
	square.AddPoint(kaVec3(0, 64, 0));
	kaBrush b;
	ASSERT_TRUE(b.FromWinding(square, kaPlane(0, 0, -1, 0)));
	EXPECT_EQ(b.GetNumSides(), 6);  // the plane, its reverse and one side per edge
	// The plane and its reverse coincide, so the brush has no height; the bounds run from z = 0 to
	// z = 0.
	EXPECT_TRUE(b.GetBounds().Compare(Box(0, 0, 0, 64, 64, 0), 0.001f));

	kaWinding sliver;
	sliver.AddPoint(kaVec3(0, 0, 0));
	sliver.AddPoint(kaVec3(0.1f, 0, 0));
	sliver.AddPoint(kaVec3(0.1f, 0.1f, 0));
	kaBrush thin;
	// All edges are shorter than 0.15 units. Unlike the failed FromSides above, this refusal
	// leaves no sides in the brush.
	EXPECT_FALSE(thin.FromWinding(sliver, kaPlane(0, 0, -1, 0)));
	EXPECT_EQ(thin.GetNumSides(), 0);
}

TEST_F(Brush, TransformRotatesThenMoves) {
	std::unique_ptr<kaBrush> b = Cube(Box(0, 0, 0, 64, 32, 16));
	// a quarter turn about z: x goes to y
	const kaMat3 quarter(0, 1, 0, -1, 0, 0, 0, 0, 1);
	// The turn takes (x, y) to (-y, x), so x spans -32 to 0 and y spans 0 to 64; the move then
	// gives x from 68 to 100. Moving first would have put the box at y from 100 to 164.
	ASSERT_TRUE(b->Transform(kaVec3(100, 0, 0), quarter));
	EXPECT_TRUE(b->GetBounds().Compare(Box(68, 0, 0, 100, 64, 16), 0.01f)) << b->GetBounds()[0].ToString();
}

TEST_F(Brush, SplitKeepsNearlyFlushBrushesWhole) {
	const kaPlane up(0, 0, 1, 0);
	// The second box reaches 0.09 in front of the plane and still counts as wholly behind it,
	// which avoids cutting off a paper-thin piece.
	struct Case {
		kaBounds box;
		int side;
	} cases[] = {
		{Box(0, 0, -0.05f, 64, 64, 0.05f), SIDE_FRONT},  // both tests pass: front wins
		{Box(0, 0, -10, 64, 64, 0.09f), SIDE_BACK},
		{Box(0, 0, 8, 64, 64, 16), SIDE_FRONT},
	};
	for (const Case &c : cases) {
		std::unique_ptr<kaBrush> b = Cube(c.box);
		kaBrush *front, *back;
		EXPECT_EQ(b->Split(up, 0, &front, &back), c.side) << c.box[1].z;
		EXPECT_EQ(front != nullptr, c.side == SIDE_FRONT);
		EXPECT_EQ(back != nullptr, c.side == SIDE_BACK);
		// The piece returned for an uncut brush is a separate one, since b is freed as well. The
		// output not used is null, which delete accepts.
		delete front;
		delete back;
	}
}

TEST_F(Brush, SplitThroughTheMiddleMakesTwoClosedHalves) {
	std::unique_ptr<kaBrush> b = Cube(Box(-32, -32, -32, 32, 32, 32));
	b->SetContents(5);
	b->SetEntityNum(3);
	kaBrush *front, *back;
	ASSERT_EQ(b->Split(kaPlane(1, 0, 0, 0), 6, &front, &back), SIDE_CROSS);
	std::unique_ptr<kaBrush> f(front), k(back);
	ASSERT_EQ(f->GetNumSides(), 6);
	ASSERT_EQ(k->GetNumSides(), 6);
	// Each half loses the face lying wholly on the other side and gains the cut face at the end: 6
	// - 1 + 1 sides, the new one at index 5.
	const kaBrushSide *fm = f->GetSide(5), *km = k->GetSide(5);
	EXPECT_TRUE(fm->GetFlags() & SFL_SPLIT);
	EXPECT_TRUE(km->GetFlags() & SFL_SPLIT);
	// The cut face must point out of its half. The back half uses the plane as given, number 6;
	// the front half needs the reversed plane, number 7.
	EXPECT_EQ(fm->GetPlaneNum(), 7);
	EXPECT_EQ(km->GetPlaneNum(), 6);
	EXPECT_EQ(fm->GetPlane().Normal(), kaVec3(-1, 0, 0));
	EXPECT_TRUE(f->GetBounds().Compare(Box(0, -32, -32, 32, 32, 32), 0.001f));
	EXPECT_TRUE(k->GetBounds().Compare(Box(-32, -32, -32, 0, 32, 32), 0.001f));
	// Splitting leaves the source brush as it was, so its volume can still be compared: 131072 for
	// each half, 262144 together.
	EXPECT_NEAR(f->GetVolume() + k->GetVolume(), b->GetVolume(), 1.0f);
	EXPECT_EQ(f->GetContents(), 5);
	EXPECT_EQ(k->GetEntityNum(), 3);

	// without outputs only the side is reported
	EXPECT_EQ(b->Split(kaPlane(1, 0, 0, 0), 6, nullptr, nullptr), SIDE_CROSS);
}

TEST_F(Brush, SubtractLeavesThePiecesOutside) {
	std::unique_ptr<kaBrush> a = Cube(Box(0, 0, 0, 64, 64, 64));
	kaBrushList list;

	std::unique_ptr<kaBrush> disjoint = Cube(Box(100, 0, 0, 164, 64, 64));
	// False means that nothing was cut, and then the list gets no copy of the brush either.
	EXPECT_FALSE(a->Subtract(disjoint.get(), list));
	EXPECT_TRUE(list.IsEmpty());

	std::unique_ptr<kaBrush> around = Cube(Box(-8, -8, -8, 72, 72, 72));
	// True with an empty list means that nothing remains. A caller has to look at the result as
	// well as the list to tell this from the disjoint case.
	EXPECT_TRUE(a->Subtract(around.get(), list));
	EXPECT_TRUE(list.IsEmpty());

	std::unique_ptr<kaBrush> corner = Cube(Box(32, 32, 32, 96, 96, 96));
	EXPECT_TRUE(a->Subtract(corner.get(), list));
	EXPECT_EQ(list.Num(), 3);
	// 262144 - 32768 = 229376. The sum would come out larger if the three pieces overlapped.
	EXPECT_NEAR(ListVolume(list), 64.0f * 64 * 64 - 32.0f * 32 * 32, 1.0f);
	list.Free();
}

TEST_F(Brush, TryMergeJoinsOnlyConvexUnions) {
	// The L shape touches along y from 32 to 64 only, so a convex brush around both would take in
	// space that neither fills.
	struct Case {
		const char *what;
		kaBounds second;
		bool merges;
	} cases[] = {
		{"shared face", Box(64, 0, 0, 128, 64, 64), true},
		{"L shape", Box(64, 32, 0, 128, 96, 64), false},
		{"0.2 apart", Box(64.2f, 0, 0, 128, 64, 64), false},
	};
	for (const Case &c : cases) {
		kaBrushList list;
		kaBrush *a = BoxBrush(Box(0, 0, 0, 64, 64, 64));
		kaBrush *b = BoxBrush(c.second);
		b->SetContents(2);
		list.AddToTail(a);
		list.AddToTail(b);
		kaPlaneSet planes;
		// The planes are collected from both brushes before the merge is tried, and anew for each
		// case because the second brush differs.
		list.CreatePlaneList(planes);
		EXPECT_EQ(a->TryMerge(b, planes), c.merges) << c.what;
		if (c.merges) {
			// Of twelve sides the two touching ones vanish and four coplanar pairs become one
			// each, which leaves six.
			EXPECT_EQ(a->GetNumSides(), 6) << c.what;
			EXPECT_TRUE(a->GetBounds().Compare(Box(0, 0, 0, 128, 64, 64), 0.001f)) << c.what;
			EXPECT_EQ(a->GetContents(), 3);
		} else {
			EXPECT_TRUE(a->GetBounds().Compare(Box(0, 0, 0, 64, 64, 64), 0.001f)) << c.what;
		}
		// A merge changes a but leaves b in the list, so Free releases both whatever the outcome.
		list.Free();
	}
}

TEST_F(Brush, MergeCollapsesARowOfCubes) {
	kaBrushList list;
	// The first two cubes added, 2 and 0, do not touch, so merging list neighbours in one pass
	// would not be enough. Four cubes become one in three merges.
	for (int i : {2, 0, 3, 1}) {
		list.AddToTail(BoxBrush(Box(64.0f * i, 0, 0, 64.0f * (i + 1), 64, 64)));
	}
	list.Merge(nullptr);
	ASSERT_EQ(list.Num(), 1);
	EXPECT_TRUE(list.Head()->GetBounds().Compare(Box(0, 0, 0, 256, 64, 64), 0.001f));
	EXPECT_NE(services.common.printed.find("     3 brushes merged"), std::string::npos);
	list.Free();
}

// Refuses every pair, so overlapping brushes must stay as they are.
bool NeverChop(const kaBrush *, const kaBrush *) { return false; }

TEST_F(Brush, ChopKeepsTheSmallerFragmentation) {
	struct Case {
		const char *what;
		kaBounds second;
		kaBrushPredicate allowed;
		std::vector<kaBounds> result;
	} cases[] = {
		// the poking brush falls into one piece, the other would into three
		{"poke", Box(32, 16, 0, 96, 48, 64), nullptr, {Box(0, 0, 0, 64, 64, 64), Box(64, 16, 0, 96, 48, 64)}},
		{"not allowed", Box(32, 16, 0, 96, 48, 64), NeverChop,
			{Box(0, 0, 0, 64, 64, 64), Box(32, 16, 0, 96, 48, 64)}},
		{"inside", Box(16, 16, 16, 48, 48, 48), nullptr, {Box(0, 0, 0, 64, 64, 64)}},
		// three pieces either way: too much fragmentation, both stay
		{"corner", Box(32, 32, 32, 96, 96, 96), nullptr, {Box(0, 0, 0, 64, 64, 64), Box(32, 32, 32, 96, 96, 96)}},
		{"touching", Box(64, 0, 0, 128, 64, 64), nullptr, {Box(0, 0, 0, 64, 64, 64), Box(64, 0, 0, 128, 64, 64)}},
	};
	for (const Case &c : cases) {
		// Both orders are tried because the choice of which brush to cut must depend on the
		// fragment counts, not on the place in the list.
		for (bool outerFirst : {true, false}) {
			kaBrushList list;
			kaBrush *outer = BoxBrush(Box(0, 0, 0, 64, 64, 64));
			kaBrush *other = BoxBrush(c.second);
			list.AddToTail(outerFirst ? outer : other);
			list.AddToTail(outerFirst ? other : outer);
			list.Chop(c.allowed);
			EXPECT_EQ(list.Num(), int(c.result.size())) << c.what << outerFirst;
			for (const kaBounds &b : c.result) {
				EXPECT_TRUE(HasBrushWithBounds(list, b)) << c.what << outerFirst << " " << b[0].ToString();
			}
			list.Free();
		}
	}
}

TEST_F(Brush, BevelsAndExpansion) {
	std::unique_ptr<kaBrush> box = Cube(Box(0, 0, 0, 64, 64, 64));
	box->AddBevelsForAxialBox();
	// A box already has all six axial planes, so no bevel is added.
	EXPECT_EQ(box->GetNumSides(), 6);

	// a wedge sloping down along x lacks the +x and +z planes
	kaList<kaBrushSide *> sides;
	sides.Append(new kaBrushSide(kaPlane(-1, 0, 0, 0), -1));
	sides.Append(new kaBrushSide(kaPlane(0, -1, 0, 0), -1));
	sides.Append(new kaBrushSide(kaPlane(0, 1, 0, -64), -1));
	sides.Append(new kaBrushSide(kaPlane(0, 0, -1, 0), -1));
	kaPlane slope(1, 0, 1, 0);
	// The normal gets unit length before the distance is fitted; through (64, 0, 0) that distance
	// is about -45.25. The slope then meets x = 0 at z = 64.
	slope.Normalize(false);
	slope.FitThroughPoint(kaVec3(64, 0, 0));
	sides.Append(new kaBrushSide(slope, -1));
	kaBrush wedge;
	ASSERT_TRUE(wedge.FromSides(sides));
	wedge.AddBevelsForAxialBox();
	ASSERT_EQ(wedge.GetNumSides(), 7);
	EXPECT_EQ(wedge.GetSide(5)->GetPlane(), kaPlane(1, 0, 0, -64));
	EXPECT_EQ(wedge.GetSide(6)->GetPlane(), kaPlane(0, 0, 1, -64));
	EXPECT_TRUE(wedge.GetSide(5)->GetFlags() & SFL_BEVEL);
	// The added planes touch the wedge just along an edge, so there is no polygon to store. Code
	// walking the sides must expect a null winding.
	EXPECT_EQ(wedge.GetSide(5)->GetWinding(), nullptr);

	// every plane moves out by the box's reach
	box->ExpandForAxialBox(Box(-16, -16, 0, 16, 16, 72));
	// A plane moves by the box's reach against its normal. The top stays at 64 because the box
	// reaches 0 down, while the bottom drops to -72 because it reaches 72 up.
	EXPECT_TRUE(box->GetBounds().Compare(Box(-16, -16, -72, 80, 80, 64), 0.001f)) << box->GetBounds()[0].ToString();
}

TEST_F(Brush, ListOperationsKeepOrderAndCounts) {
	kaBrushList a, b;
	kaBrush *b1 = BoxBrush(Box(0, 0, 0, 1, 1, 1), 1);
	kaBrush *b2 = BoxBrush(Box(0, 0, 0, 2, 2, 2), 2);
	kaBrush *b3 = BoxBrush(Box(0, 0, 0, 3, 3, 3), 3);
	a.AddToTail(b1);
	b.AddToTail(b2);
	b.AddToTail(b3);
	a.AddToFront(b);  // moved one at a time: reversed ahead of the old head
	EXPECT_TRUE(b.IsEmpty());
	ASSERT_EQ(a.Num(), 3);
	EXPECT_EQ(a.NumSides(), 18);
	EXPECT_EQ(a.Head(), b3);
	EXPECT_EQ(b3->Next(), b2);
	EXPECT_EQ(b2->Next(), b1);

	a.Remove(b2);
	a.Remove(b2);  // absent: nothing happens
	EXPECT_EQ(a.Num(), 2);
	EXPECT_EQ(a.NumSides(), 12);
	// Remove unlinks a brush without freeing it, so b2 can go back in, now at the tail: b3, b1,
	// b2.
	a.AddToTail(b2);
	EXPECT_EQ(b1->Next(), b2);
	EXPECT_TRUE(a.GetBounds().Compare(Box(0, 0, 0, 3, 3, 3), 0.0f));

	kaBrushList copy = a.Copy();
	EXPECT_EQ(copy.Num(), 3);
	EXPECT_EQ(copy.Head()->GetPrimitiveNum(), 3);
	// The copy has brushes of its own; freeing them leaves those of a usable below.
	copy.Free();
	EXPECT_EQ(copy.Num(), 0);
	a.Delete(b3);
	EXPECT_EQ(a.Head(), b1);
	a.Free();
}

TEST_F(Brush, BrushMapIsReadBackByTheMapReader) {
	kaBrushList list;
	list.AddToTail(BoxBrush(Box(-16, -16, 0, 16, 16, 72)));
	list.WriteBrushMap("maps/room.map", "_box");
	// Must stop the test on failure, as the lookup below would otherwise create an empty file
	// entry. The suffix goes between the name and its extension.
	ASSERT_EQ(services.files.files.count("maps/room_box.map"), 1u);
	const std::string &text = services.files.files["maps/room_box.map"].bytes;
	const char *tail = " ( ( 0.031250 0 0 ) ( 0 0.031250 0 ) ) textures/washroom/btile01 0 0 0\n";
	const std::string expected = std::string("Version 2.00\n{\n\"classname\" \"worldspawn\"\n"
		"// primitive 0\n{\nbrushDef3\n{\n") +
		" ( -1 0 0 -16 )" + tail + " ( 1 0 0 -16 )" + tail + " ( 0 -1 0 -16 )" + tail + " ( 0 1 0 -16 )" + tail +
		" ( 0 0 -1 0 )" + tail + " ( 0 0 1 -72 )" + tail + "}\n}\n}\n";
	EXPECT_EQ(text, expected);
	EXPECT_NE(services.common.printed.find("writing maps/room_box.map...\n"), std::string::npos);

	kaMapFile map;
	ASSERT_TRUE(map.Parse("maps/room_box.map"));
	ASSERT_EQ(map.GetNumEntities(), 1);
	ASSERT_EQ(map.GetEntity(0)->GetNumPrimitives(), 1);
	// The cast checks nothing; it holds because the primitive was written as a brushDef3.
	const kaMapBrush *mb = static_cast<const kaMapBrush *>(map.GetEntity(0)->GetPrimitive(0));
	ASSERT_EQ(mb->GetNumSides(), 6);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(mb->GetSide(i)->GetPlane(), list.Head()->GetSide(i)->GetPlane()) << i;
		EXPECT_STREQ(mb->GetSide(i)->GetMaterial(), "textures/washroom/btile01");
	}
	list.Free();
}

TEST_F(Brush, ProgressLineIsPrintedAtMostTwiceASecond) {
	// The clock is set by hand, so the result does not depend on how fast the test runs. The
	// second call comes at the same instant and is dropped, not kept for later; the third comes
	// 501 ms on and is printed.
	tavro_test::testHost.realMicroseconds = 1000000000;
	DisplayRealTimeString("\r%6d", 1);
	DisplayRealTimeString("\r%6d", 2);
	tavro_test::testHost.realMicroseconds += 501000;
	DisplayRealTimeString("\r%6d", 3);
	EXPECT_EQ(services.common.printed, "\r     1\r     3");
	// The host is shared with other tests, so the clock is put back.
	tavro_test::testHost.realMicroseconds = 0;
}

}  // namespace
