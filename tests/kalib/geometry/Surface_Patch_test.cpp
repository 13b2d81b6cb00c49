/*
 * Checks how a grid of control points is stored, resized and turned into a triangle mesh.
 * MakePatch fills a grid from a function of column and row, and the tests subdivide it and compare
 * the vertices with a Bezier evaluation in double precision or a closed formula. The layout tests
 * depend on call order: a patch must be expanded before it is resized or collapsed. The fixture
 * supplies services.common, which records error and warning text, so limits are checked by message
 * as well as by size.
 */
#include "kalib/geometry/Surface_Patch.h"

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/TestServices.h"

namespace {

const bool mathReady = (kaMath::Init(), true);

// A control grid of w x h with room for maxW x maxH, point (i, j) from the function.
kaSurface_Patch MakePatch(int w, int h, const std::function<kaVec3(int, int)> &point, int maxW = 0, int maxH = 0) {
	// A maximum of 0 means no spare room: the grid's own size is used.
	kaSurface_Patch patch(maxW ? maxW : w, maxH ? maxH : h);
	// The size must be set before the loop, since it leaves exactly w * h vertices packed with
	// stride w, which is how they are indexed below.
	patch.SetSize(w, h);
	for (int j = 0; j < h; j++) {
		for (int i = 0; i < w; i++) {
			kaDrawVert &v = patch.verts[j * w + i];
			// Normals, tangents and colors start at zero, so a normal found later was generated by
			// the patch.
			memset(&v, 0, sizeof(v));
			v.xyz = point(i, j);
			v.st.Set(float(i), float(j));
		}
	}
	return patch;
}

// Multiples of 8 are exact in float, so positions that are only moved around can be compared with
// ==.
kaVec3 Lattice(int i, int j) {
	return kaVec3(float(i) * 8.0f, float(j) * 8.0f, 0.0f);
}

// The quadratic bezier patch at (u, v) in double precision.
kaVec3 BezierPoint(const kaSurface_Patch &control, double u, double v) {
	// The three weights sum to 1; at u = 0.5 they are 0.25, 0.5 and 0.25, so the middle control
	// point pulls the curve without lying on it.
	const double bu[3] = { (1 - u) * (1 - u), 2 * u * (1 - u), u * u };
	const double bv[3] = { (1 - v) * (1 - v), 2 * v * (1 - v), v * v };
	double p[3] = { 0, 0, 0 };
	for (int k = 0; k < 3; k++) {
		for (int l = 0; l < 3; l++) {
			// Only the first 3 x 3 block is read, and the stride is width, so the control patch
			// must not be in its expanded layout.
			const kaVec3 &c = control.verts[l * control.width + k].xyz;
			for (int n = 0; n < 3; n++) {
				p[n] += bu[k] * bv[l] * c[n];
			}
		}
	}
	return kaVec3(float(p[0]), float(p[1]), float(p[2]));
}

class SurfacePatch : public ServicesTest {};

TEST_F(SurfacePatch, SetSizeChecksTheMaxima) {
	struct Case { int w, h; const char *error; };
	const Case cases[] = {
		{ 3, 3, nullptr },
		{ 5, 4, nullptr },
		{ 0, 3, "kaSurface_Patch::SetSize: invalid patchWidth" },
		{ 6, 3, "kaSurface_Patch::SetSize: invalid patchWidth" },
		{ 3, 0, "kaSurface_Patch::SetSize: invalid patchHeight" },
		{ 3, 5, "kaSurface_Patch::SetSize: invalid patchHeight" },
	};
	for (const Case &c : cases) {
		kaSurface_Patch patch(5, 4);
		// Before SetSize the vertex list covers the maxima, 5 * 4 = 20; afterwards it shrinks to
		// the size in use.
		EXPECT_EQ(patch.verts.Num(), 20);
		if (!c.error) {
			patch.SetSize(c.w, c.h);
			EXPECT_EQ(patch.verts.Num(), c.w * c.h);
			EXPECT_EQ(patch.width, c.w);
			EXPECT_EQ(patch.height, c.h);
			continue;
		}
		try {
			patch.SetSize(c.w, c.h);
			// Reached only if the bad size raised no error; without this line such a case would
			// pass silently.
			ADD_FAILURE() << c.w << " x " << c.h << " accepted";
		} catch (const TestFatalError &e) {
			EXPECT_EQ(std::string(e.what()), c.error);
		}
	}
}

TEST_F(SurfacePatch, LayoutChangesKeepColumnsAndRows) {
	kaSurface_Patch patch = MakePatch(3, 2, Lattice, 5, 4);
	const kaSurface_Patch before = patch;
	// Expand and Collapse must alternate, and calling either in the wrong state is a fatal error.
	// Both misuses are tried on the same patch, which still has to hold its points afterwards.
	EXPECT_THROW(patch.Collapse(), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaSurface_Patch::Collapse: patch not expanded");
	patch.Expand();
	EXPECT_THROW(patch.Expand(), TestFatalError);
	EXPECT_EQ(services.common.lastError, "kaSurface_Patch::Expand: patch alread expanded");
	ASSERT_EQ(patch.verts.Num(), 20);
	// The arguments are height, then width. The first call only adds rows; the second widens the
	// stride from 5 to 9, so the second row has to move from index 5 to index 9.
	patch.ResizeExpanded(6, 5);
	patch.ResizeExpanded(6, 9);
	EXPECT_EQ(patch.maxWidth, 9);
	EXPECT_EQ(patch.maxHeight, 6);
	for (int j = 0; j < 2; j++) {
		for (int i = 0; i < 3; i++) {
			EXPECT_EQ(patch.verts[j * 9 + i].xyz, Lattice(i, j)) << i << " " << j;
		}
	}
	// Collapsing packs the rows back to stride 3 and drops the unused room, so six vertices remain
	// in their first order.
	patch.Collapse();
	ASSERT_EQ(patch.verts.Num(), 6);
	for (int n = 0; n < 6; n++) {
		EXPECT_EQ(patch.verts[n].xyz, before.verts[n].xyz) << n;
	}
}

TEST_F(SurfacePatch, SubdivideExplicitSamplesTheCurve) {
	auto bowl = [](int i, int j) { return kaVec3(float(i) * 10.0f, float(j) * 7.0f, float((i == 1) + (j == 1)) * 20.0f + float(i)); };
	kaSurface_Patch patch = MakePatch(3, 3, bowl);
	const kaSurface_Patch control = patch;
	// Four steps in each direction give 4 + 1 = 5 columns and rows, and 4 * 4 cells of two
	// triangles give 96 indexes, with one edge index for each.
	patch.SubdivideExplicit(4, 4, false, false);
	ASSERT_EQ(patch.width, 5);
	ASSERT_EQ(patch.height, 5);
	EXPECT_EQ(patch.maxWidth, 5);
	EXPECT_EQ(patch.verts.Num(), 25);
	EXPECT_EQ(patch.indexes.Num(), 96);
	EXPECT_EQ(patch.edgeIndexes.Num(), 96);
	EXPECT_EQ(patch.verts[0].xyz, control.verts[0].xyz);
	for (int j = 0; j < 5; j++) {
		for (int i = 0; i < 5; i++) {
			const kaVec3 want = BezierPoint(control, i / 4.0, j / 4.0);
			EXPECT_TRUE(patch.verts[j * 5 + i].xyz.Compare(want, 1e-4f)) << i << " " << j;
		}
	}
	EXPECT_TRUE(patch.verts[24].st.Compare(kaVec2(2, 2), 1e-6f));

	// two patches side by side share their border column
	kaSurface_Patch wide = MakePatch(5, 3, Lattice);
	// Five columns are two curves sharing column 2, so two steps each make 2 * 2 + 1 = 5 columns,
	// and index 4 is still the last control column.
	wide.SubdivideExplicit(2, 2, false, false);
	EXPECT_EQ(wide.width, 5);
	EXPECT_EQ(wide.height, 3);
	EXPECT_EQ(wide.verts[4].xyz, Lattice(4, 0));
	// and straight ones lose their interior columns and rows
	wide = MakePatch(5, 3, Lattice);
	wide.SubdivideExplicit(2, 2, true, true);
	EXPECT_EQ(wide.width, 2);
	EXPECT_EQ(wide.height, 2);
	EXPECT_EQ(wide.indexes.Num(), 6);
	EXPECT_TRUE(services.common.printed.empty());
}

TEST_F(SurfacePatch, SubdivideInsertsWhereTheCurveBends) {
	// straight across the rows; the middle column stands 100 units off each row's chord
	auto arch = [](int i, int j) { return kaVec3(float(i) * 50.0f, float(j) * 10.0f, i == 1 ? 100.0f : 0.0f); };
	kaSurface_Patch patch = MakePatch(3, 3, arch);
	// The curve rises 50 above its chord, more than the allowed 24, so it is split once. Each half
	// then strays only 37.5 - 25 = 12.5 and is left alone, giving five columns; the straight
	// middle row is removed.
	patch.Subdivide(24, 24, -1, false);
	ASSERT_EQ(patch.width, 5);
	ASSERT_EQ(patch.height, 2);
	EXPECT_EQ(patch.indexes.Num(), 24);
	// every column sits on the curve z = 200 t (1 - t)
	const float z[5] = { 0, 37.5f, 50, 37.5f, 0 };
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(patch.verts[i].xyz, kaVec3(25.0f * float(i), 0, z[i])) << i;
		EXPECT_EQ(patch.verts[5 + i].xyz, kaVec3(25.0f * float(i), 20, z[i])) << i;
	}

	// the same arch with a length limit keeps splitting until no segment is longer
	patch = MakePatch(3, 3, arch);
	patch.Subdivide(24, 24, 20, false);
	// The curve is longer than its two chords through the apex, about 141 units together, so
	// segments of at most 20 need at least eight pieces.
	EXPECT_GT(patch.width, 7);
	EXPECT_EQ(patch.height, 2);
	for (int i = 0; i + 1 < patch.width; i++) {
		EXPECT_LE((patch.verts[i + 1].xyz - patch.verts[i].xyz).Length(), 20.0f) << i;
		// The control points are evenly spaced in x, so x / 100 is the curve parameter t and the
		// height can be checked wherever a split fell.
		EXPECT_NEAR(patch.verts[i].xyz.z, 200.0f * (patch.verts[i].xyz.x / 100.0f) * (1.0f - patch.verts[i].xyz.x / 100.0f), 1e-3f) << i;
	}

	// a flat, regular lattice needs nothing and keeps only its corners
	kaSurface_Patch flat = MakePatch(3, 3, Lattice);
	flat.Subdivide(24, 24, -1, true);
	EXPECT_EQ(flat.width, 2);
	EXPECT_EQ(flat.height, 2);
	EXPECT_EQ(flat.indexes.Num(), 6);
	for (int n = 0; n < 4; n++) {
		EXPECT_EQ(flat.verts[n].normal, kaVec3(0, 0, 1)) << n;
	}
}

TEST_F(SurfacePatch, NormalsAcrossTheSeamOfATube) {
	// an octagonal tube around z: column 8 coincides with column 0
	auto tube = [](int i, int j) {
		// Wrapping with i % 8 makes column 8 equal to column 0 bit for bit, instead of nearly
		// equal through cosf of a full turn.
		const float a = float(i % 8) * kaMath::TWO_PI / 8.0f;
		return kaVec3(10.0f * cosf(a), 10.0f * sinf(a), float(j) * 10.0f);
	};
	kaSurface_Patch patch = MakePatch(9, 3, tube);
	patch.GenerateNormals();
	for (int i = 0; i < 9; i++) {
		const kaVec3 radial = kaVec3(tube(i, 1).x, tube(i, 1).y, 0) / 10.0f;
		const kaVec3 &n = patch.verts[9 + i].normal;
		EXPECT_NEAR(n * radial, 1.0f, 1e-5f) << i << " " << n.ToString(5);
	}
	// These are the first and last vertex of the middle row; if the seam were treated as two open
	// borders, their normals would lean apart.
	EXPECT_TRUE(patch.verts[9].normal.Compare(patch.verts[17].normal, 1e-6f));
}

TEST_F(SurfacePatch, IndexesNeedTwoColumnsAndTwoRows) {
	struct Case { int w, h, indexes; };
	const Case cases[] = { { 1, 3, 0 }, { 3, 1, 0 }, { 2, 2, 6 }, { 3, 2, 12 } };
	for (const Case &c : cases) {
		kaSurface_Patch patch = MakePatch(c.w, c.h, Lattice);
		// The count is 6 * (w - 1) * (h - 1), so a single row or column yields no triangles, while
		// 3 x 2 yields 12 indexes.
		patch.GenerateIndexes();
		EXPECT_EQ(patch.indexes.Num(), c.indexes) << c.w << " x " << c.h;
	}
	// two triangles per cell, cell by cell down each column
	kaSurface_Patch patch = MakePatch(2, 3, Lattice);
	patch.GenerateIndexes();
	// The cell with corners 0, 1, 2, 3 is split along 0-3 into (0, 3, 1) and (0, 2, 3); the next
	// row repeats this with 2 added.
	const int want[] = { 0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5 };
	for (int n = 0; n < 12; n++) {
		EXPECT_EQ(patch.indexes[n], want[n]) << n;
	}
	EXPECT_TRUE(patch.IsConnected());
}

TEST_F(SurfacePatch, TessellationStaysBounded) {
	// The arch bends across the columns and the vault along the rows, so a warning shows which
	// direction ran into the limit.
	auto arch = [](int i, int j) { return kaVec3(float(i) * 50.0f, float(j) * 10.0f, i == 1 ? 100.0f : 0.0f); };
	auto vault = [](int i, int j) { return kaVec3(float(i) * 10.0f, float(j) * 50.0f, j == 1 ? 1e30f : 0.0f); };
	struct Case { const char *name; std::function<kaVec3(int, int)> point; float error, length; const char *warning; };
	const Case cases[] = {
		{ "no error allowed", arch, 0.0f, -1.0f, "WARNING: kaSurface_Patch::Subdivide: stopped at 257 columns\n" },
		{ "tiny segments", arch, 24.0f, 0.01f, "WARNING: kaSurface_Patch::Subdivide: stopped at 257 columns\n"
			"WARNING: kaSurface_Patch::Subdivide: stopped at 257 rows\n" },
		{ "huge coordinates", vault, 24.0f, -1.0f, "WARNING: kaSurface_Patch::Subdivide: stopped at 257 rows\n" },
	};
	for (const Case &c : cases) {
		services.common.Clear();
		kaSurface_Patch patch = MakePatch(3, 3, c.point);
		// With no error allowed only the bent direction keeps splitting, so one warning is
		// expected. The tiny length limit applies to straight rows too, so both directions stop at
		// the cap.
		patch.Subdivide(c.error, c.error, c.length, false);
		EXPECT_LE(patch.width, kaSurface_Patch::MAX_TESSELLATED_SIZE) << c.name;
		EXPECT_LE(patch.height, kaSurface_Patch::MAX_TESSELLATED_SIZE) << c.name;
		EXPECT_EQ(patch.verts.Num(), patch.width * patch.height) << c.name;
		EXPECT_EQ(services.common.printed, c.warning) << c.name;
	}

	struct Steps { int horz, vert, width, height; };
	// A request for 100000 steps is cut to 257 columns, while zero and negative counts act as one
	// step, which gives 2 x 2. Both cases must print a warning.
	const Steps steps[] = { { 100000, 2, 257, 3 }, { 0, -3, 2, 2 } };
	for (const Steps &s : steps) {
		services.common.Clear();
		kaSurface_Patch patch = MakePatch(3, 3, arch);
		patch.SubdivideExplicit(s.horz, s.vert, false, false);
		EXPECT_EQ(patch.width, s.width) << s.horz;
		EXPECT_EQ(patch.height, s.height) << s.vert;
		// rfind with position 0 can match only at the start, so this tests the prefix and leaves
		// the rest of the message open.
		EXPECT_EQ(services.common.printed.rfind("WARNING: kaSurface_Patch::SubdivideExplicit: ", 0), 0u) << s.horz;
	}

	// an even-sized grid has a last row and column without a partner
	kaSurface_Patch even = MakePatch(4, 4, Lattice);
	even.Subdivide(24, 24, -1, false);
	EXPECT_EQ(even.width, 2);
	EXPECT_EQ(even.height, 2);
}

}  // namespace
