// The collision model showing itself: its models drawn as debug arrows and
// polygons, a timed benchmark of traces from a point, the console variables
// that drive both, and the conversion between contents flags and their names.
#include <cstdio>
#include <cstring>

#include "cm/CollisionModel_local.h"
#include "framework/services/RenderWorld.h"
#include "framework/session/Session.h"
#include "kalib/Color.h"
#include "kalib/Heap.h"
#include "kalib/Lexer.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Math.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"

namespace {

// Offers "<command> <name>" for every contents name, "none" included.
void ArgCompletion_ContentsName(const kaCmdArgs &args, void (*callback)(const char *s)) {
	// The table has no count here: a null name ends it, so every list of contents names must keep
	// that last entry.
	for (int i = 0; cm_contentsNameByIndex[i]; i++) {
		callback(va("%s %s", args.Argv(0), cm_contentsNameByIndex[i]));
	}
}

// DrawNodePolygons uses the integer value as an index into cm_contentsFlagByIndex, so the name
// table and the flag table must keep the same order.
kaCVar cm_drawMask("cm_drawMask", "none", CVAR_GAME, "collision mask",
	const_cast<const char **>(cm_contentsNameByIndex), ArgCompletion_ContentsName);
kaCVar cm_drawColor("cm_drawColor", "1 0 0 .5", CVAR_GAME, "color used to draw the collision models");
kaCVar cm_drawFilled("cm_drawFilled", "0", CVAR_GAME | CVAR_BOOL, "draw filled polygons");
kaCVar cm_drawInternal("cm_drawInternal", "1", CVAR_GAME | CVAR_BOOL, "draw internal edges green");
kaCVar cm_drawNormals("cm_drawNormals", "0", CVAR_GAME | CVAR_BOOL, "draw polygon and edge normals");
kaCVar cm_backFaceCull("cm_backFaceCull", "0", CVAR_GAME | CVAR_BOOL, "cull back facing polygons");
// registered for the console; nothing reads it
kaCVar cm_debugCollision("cm_debugCollision", "0", CVAR_GAME | CVAR_BOOL, "debug the collision detection");

kaCVar cm_testCollision("cm_testCollision", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar cm_testRotation("cm_testRotation", "1", CVAR_GAME | CVAR_BOOL, "");
kaCVar cm_testModel("cm_testModel", "0", CVAR_GAME | CVAR_INTEGER, "");
kaCVar cm_testTimes("cm_testTimes", "1000", CVAR_GAME | CVAR_INTEGER, "");
// When set, one random point serves every run of a batch; when clear, each run gets its own.
kaCVar cm_testRandomMany("cm_testRandomMany", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar cm_testOrigin("cm_testOrigin", "0 0 0", CVAR_GAME, "");
kaCVar cm_testReset("cm_testReset", "0", CVAR_GAME | CVAR_BOOL, "");
kaCVar cm_testBox("cm_testBox", "-16 -16 0 16 16 64", CVAR_GAME, "");
kaCVar cm_testBoxRotation("cm_testBoxRotation", "0 0 0", CVAR_GAME, "");
kaCVar cm_testWalk("cm_testWalk", "1", CVAR_GAME | CVAR_BOOL, "");
// Bounds each component of the end point's offset, not the distance: with 1024 a trace can reach
// about 1774 units, towards a corner of the cube.
kaCVar cm_testLength("cm_testLength", "1024", CVAR_GAME | CVAR_FLOAT, "");
kaCVar cm_testRadius("cm_testRadius", "64", CVAR_GAME | CVAR_FLOAT, "");
kaCVar cm_testAngle("cm_testAngle", "60", CVAR_GAME | CVAR_FLOAT, "");

// The benchmark's run count comes from the console: it is held to this many.
const int CM_MAX_TEST_TIMES = 100000;

// DrawNodePolygons checks its index against this, so it must change together with the tables.
const int NUM_CONTENTS_NAMES = 15;  // entries of the name table before its end

// A model-space point or direction placed in the world.
kaVec3 ToWorld(const kaVec3 &p, const kaVec3 &origin, const kaMat3 &axis) {
	return (axis.IsIdentity() ? p : p * axis) + origin;
}
kaVec3 TurnToWorld(const kaVec3 &d, const kaMat3 &axis) {
	return axis.IsIdentity() ? d : d * axis;
}

// The count goes up here, so DebugOutput has to fold a time in before it divides by the count for
// the average.
void FoldTime(cm_testStats_t &stats, int time) {
	stats.total += time;
	if (time < stats.min) {
		stats.min = time;
	}
	if (time > stats.max) {
		stats.max = time;
	}
	stats.count++;
}

}  // namespace

// ------------------------------------------------------------ contents names

int kaCollisionModelManagerLocal::ContentsFromString(const char *string) {
	// a name that is not in the table adds nothing; neither does text the
	// lexer cannot read
	kaLexer src(string, int(strlen(string)), "ContentsFromString", LEXER_NO_ERRORS | LEXER_NO_WARNINGS);
	kaToken token;
	int contents = 0;
	while (src.ReadToken(&token)) {
		if (token == ",") {
			continue;
		}
		// Starts at 1 because entry 0 is "none", which therefore adds no bits. Icmp gives 0 for a
		// match whatever the case of the letters.
		for (int i = 1; cm_contentsNameByIndex[i]; i++) {
			if (!token.Icmp(cm_contentsNameByIndex[i])) {
				contents |= cm_contentsFlagByIndex[i];
				break;
			}
		}
	}
	return contents;
}

const char *kaCollisionModelManagerLocal::StringFromContents(const int contents) {
	// The buffer is shared by all calls: the text holds only until the next call, so a caller must
	// use or copy it first.
	static char contentsString[1024];
	contentsString[0] = '\0';
	int length = 0;
	// A zero flag ends this walk, and bits that have no name in the table are left out of the
	// text.
	for (int i = 1; cm_contentsFlagByIndex[i]; i++) {
		if (!(contents & cm_contentsFlagByIndex[i])) {
			continue;
		}
		// The length so far is both the write position and the sign that a comma is due: names of
		// 5 and 10 letters give 5, then 5 + 1 + 10 = 16.
		length += kaStr::snPrintf(contentsString + length, int(sizeof(contentsString)) - length, "%s%s",
			length ? "," : "", cm_contentsNameByIndex[i]);
	}
	return contentsString;
}

// ------------------------------------------------------------ drawing

// Debug geometry goes into the render world the game draws into.
kaRenderWorld *kaCollisionModelManagerLocal::DebugWorld() const {
	return session ? session->RenderWorld() : nullptr;
}

void kaCollisionModelManagerLocal::DrawModel(cmHandle_t handle, const kaVec3 &modelOrigin, const kaMat3 &modelAxis,
	const kaVec3 &viewOrigin, const float radius) {
	DrawModel(DebugWorld(), handle, modelOrigin, modelAxis, viewOrigin, radius);
}

void kaCollisionModelManagerLocal::DrawModel(kaRenderWorld *world, cmHandle_t handle, const kaVec3 &modelOrigin,
	const kaMat3 &modelAxis, const kaVec3 &viewOrigin, const float radius) {
	if (!world || !models || handle < 0 || handle > CM_MAX_MODELS || handle > maxModels || !models[handle]) {
		return;
	}
	if (cm_drawColor.IsModified()) {
		// A string with fewer than four numbers changes only the leading components; the others
		// keep their earlier values.
		sscanf(cm_drawColor.GetString(), "%f %f %f %f", &cm_color.x, &cm_color.y, &cm_color.z, &cm_color.w);
		cm_drawColor.ClearModified();
	}
	const kaVec3 v = viewOrigin - modelOrigin;
	// The dot products with the axis rows undo the turn that ToWorld applies, given an orthonormal
	// axis. Culling and the radius test then work in model space, where the planes and bounds are
	// stored.
	const kaVec3 viewPos(v * modelAxis[0], v * modelAxis[1], v * modelAxis[2]);
	// A new count makes every earlier stamp on polygons and edges stale at once. Without it,
	// whatever the previous walk stamped would be skipped.
	checkCount++;
	cm_model_t *model = models[handle];
	DrawNodePolygons(world, model, model->rootNode, modelOrigin, modelAxis, viewPos, radius);
}

void kaCollisionModelManagerLocal::DrawNodePolygons(kaRenderWorld *world, cm_model_t *model, cm_node_t *node,
	const kaVec3 &origin, const kaMat3 &axis, const kaVec3 &viewOrigin, const float radius) {
	int mask = cm_drawMask.GetInteger();
	// An index outside the table falls back to entry 0 rather than reading past the end.
	mask = cm_contentsFlagByIndex[mask >= 0 && mask < NUM_CONTENTS_NAMES ? mask : 0];
	const kaBounds near(viewOrigin - kaVec3(radius, radius, radius), viewOrigin + kaVec3(radius, radius, radius));
	while (true) {
		for (cm_polygonRef_t *pref = node->polygons; pref; pref = pref->next) {
			cm_polygon_t *p = pref->polygon;
			if (!p || p->checkCount == checkCount || !(p->contents & mask)) {
				continue;
			}
			// A radius of 0 means no limit: neither this test nor the plane tests below leave
			// anything out.
			if (radius != 0.0f && !p->bounds.IntersectsBounds(near)) {
				continue;
			}
			DrawPolygon(world, model, p, origin, axis, viewOrigin);
			p->checkCount = checkCount;
		}
		// An axis of -1 marks a leaf. Inner nodes can hold polygons too, which is why the list is
		// drawn before this test.
		if (node->axis == -1) {
			return;
		}
		// children[0] lies on the greater side of the plane. With dist 100 and radius 64, a view
		// coordinate of 170 visits only children[0], 30 only children[1], and 120 both.
		if (radius != 0.0f && viewOrigin[node->axis] > node->dist + radius) {
			node = node->children[0];
		} else if (radius != 0.0f && viewOrigin[node->axis] < node->dist - radius) {
			node = node->children[1];
		} else {
			// Only a node whose both sides are needed costs a level of recursion; the loop itself
			// carries on into children[0].
			DrawNodePolygons(world, model, node->children[1], origin, axis, viewOrigin, radius);
			node = node->children[0];
		}
	}
}

void kaCollisionModelManagerLocal::DrawPolygon(kaRenderWorld *world, cm_model_t *model, cm_polygon_t *p,
	const kaVec3 &origin, const kaMat3 &axis, const kaVec3 &viewOrigin) {
	const kaVec3 &normal = p->plane.Normal();
	if (cm_backFaceCull.GetBool()) {
		const cm_edge_t &edge = model->edges[CM_EdgeIndex(p->edges[0])];
		// Any vertex of the polygon will do, since all lie on its plane. For a floor at z 0 with
		// its normal up and a view at z -10, the product is 10, so the view is behind and the
		// polygon is skipped.
		if ((model->vertices[edge.vertexNums[0]].point - viewOrigin) * normal > 0.0f) {
			return;
		}
	}
	if (cm_drawNormals.GetBool()) {
		kaVec3 center = vec3_origin;
		for (int i = 0; i < p->numEdges; i++) {
			const int edgeNum = p->edges[i];
			// The sign of an edge number gives its direction. For an edge with vertices 3 and 7, a
			// positive number starts at 3 and a negative one at 7, so taking each edge's start
			// counts every corner once.
			center += model->vertices[model->edges[CM_EdgeIndex(edgeNum)].vertexNums[edgeNum < 0]].point;
		}
		center *= 1.0f / float(p->numEdges);
		const kaVec3 start = ToWorld(center, origin, axis);
		world->DebugArrow(colorMagenta, start, start + TurnToWorld(normal, axis) * 5.0f, 1);
	}
	if (!cm_drawFilled.GetBool()) {
		for (int i = 0; i < p->numEdges; i++) {
			cm_edge_t *edge = &model->edges[CM_EdgeIndex(p->edges[i])];
			// Neighbouring polygons share edges, so the stamp keeps a shared edge from being drawn
			// twice. Its arrow follows the direction of the first polygon to reach it.
			if (edge->checkCount == checkCount) {
				continue;
			}
			edge->checkCount = checkCount;
			DrawEdge(world, model, p->edges[i], origin, axis);
		}
		return;
	}
	kaFixedWinding winding;
	// Going from the last edge to the first gives a winding that runs opposite to the polygon's
	// own edge order.
	for (int i = p->numEdges - 1; i >= 0; i--) {
		const int edgeNum = p->edges[i];
		const kaVec3 &v = model->vertices[model->edges[CM_EdgeIndex(edgeNum)].vertexNums[edgeNum < 0]].point;
		winding.AddPoint(ToWorld(v, origin, axis));
	}
	world->DebugPolygon(cm_color, winding, 0, false);
}

void kaCollisionModelManagerLocal::DrawEdge(kaRenderWorld *world, cm_model_t *model, int edgeNum,
	const kaVec3 &origin, const kaMat3 &axis) {
	const cm_edge_t &edge = model->edges[CM_EdgeIndex(edgeNum)];
	const bool reversed = edgeNum < 0;
	const kaVec3 start = ToWorld(model->vertices[edge.vertexNums[reversed]].point, origin, axis);
	const kaVec3 end = ToWorld(model->vertices[edge.vertexNums[!reversed]].point, origin, axis);
	// Turning cm_drawInternal off hides only the edge itself; its normal is still drawn below when
	// cm_drawNormals is set.
	if (edge.internal) {
		if (cm_drawInternal.GetBool()) {
			world->DebugArrow(colorGreen, start, end, 1);
		}
	} else if (edge.numUsers > 2) {
		world->DebugArrow(colorBlue, start, end, 1);
	} else {
		world->DebugArrow(cm_color, start, end, 1);
	}
	if (cm_drawNormals.GetBool()) {
		const kaVec3 mid = (start + end) * 0.5f;
		world->DebugArrow(colorCyan, mid, mid + TurnToWorld(edge.normal, axis) * 5.0f, 1);
	}
}

// ------------------------------------------------------------ the trace benchmark

void kaCollisionModelManagerLocal::DebugOutput(const kaVec3 &origin) {
	if (!cm_testCollision.GetBool()) {
		return;
	}
	int numTests = cm_testTimes.GetInteger();
	numTests = numTests < 0 ? 0 : (numTests > CM_MAX_TEST_TIMES ? CM_MAX_TEST_TIMES : numTests);
	// Freed at the very end, so a return added in between must free it too.
	kaVec3 *testend = static_cast<kaVec3 *>(Mem_Alloc(int(numTests * sizeof(kaVec3))));

	if (cm_testReset.GetBool()) {
		// The high starting minimum lets the first timed batch replace it.
		translationStats = rotationStats = cm_testStats_t{0, 999999, 0, 0};
		cm_testReset.SetBool(false);
	}
	kaVec3 start;
	if (cm_testWalk.GetBool()) {
		start = origin;
		// Keeps the point, rounded to two decimals, so that clearing cm_testWalk later repeats the
		// traces from the last place visited.
		cm_testOrigin.SetString(va("%1.2f %1.2f %1.2f", start.x, start.y, start.z));
	} else {
		// Zeroed first so that numbers missing from the string count as 0.
		start.Zero();
		sscanf(cm_testOrigin.GetString(), "%f %f %f", &start.x, &start.y, &start.z);
	}
	kaBounds bounds;
	bounds.Zero();
	sscanf(cm_testBox.GetString(), "%f %f %f %f %f %f", &bounds[0].x, &bounds[0].y, &bounds[0].z, &bounds[1].x,
		&bounds[1].y, &bounds[1].z);
	kaAngles boxAngles(0.0f, 0.0f, 0.0f);
	sscanf(cm_testBoxRotation.GetString(), "%f %f %f", &boxAngles[0], &boxAngles[1], &boxAngles[2]);
	const kaMat3 boxAxis = boxAngles.ToMat3();
	const kaMat3 modelAxis = mat3_identity;
	kaTraceModel itm;
	itm.SetupBox(bounds);
	const int contentMask = CONTENTS_SOLID | CONTENTS_PLAYERCLIP;
	const cmHandle_t model = cm_testModel.GetInteger();

	// The fixed seed gives the same points on each call while the settings stay the same, which
	// makes the timings comparable.
	kaRandom random(0);
	auto randomPoint = [&](float scale) {
		// Drawn one statement at a time because C++ leaves the order of evaluating function
		// arguments open, and another order would give other points.
		const float x = random.NextSignedFloat();
		const float y = random.NextSignedFloat();
		const float z = random.NextSignedFloat();
		return start + kaVec3(x, y, z) * scale;
	};
	auto fillEndPoints = [&](float scale) {
		if (cm_testRandomMany.GetBool()) {
			const kaVec3 end = randomPoint(scale);
			for (int i = 0; i < numTests; i++) {
				testend[i] = end;
			}
		} else {
			for (int i = 0; i < numTests; i++) {
				testend[i] = randomPoint(scale);
			}
		}
	};
	const kaStr runs =
		numTests >= 10000 ? kaStr(va("%3dK", numTests / 1000)) : kaStr(va("%4d", numTests));

	// The points are made before the clock is read, so the time covers the traces alone. It is the
	// time of the whole batch, not of one trace.
	fillEndPoints(cm_testLength.GetFloat());
	trace_t trace;
	int timer = kaLib::sys->GetMilliseconds();
	for (int i = 0; i < numTests; i++) {
		Translation(&trace, start, testend[i], &itm, boxAxis, contentMask, model, vec3_origin, modelAxis);
	}
	timer = kaLib::sys->GetMilliseconds() - timer;
	FoldTime(translationStats, timer);
	common->Printf("%s translations: %4u milliseconds, (min = %u, max = %u, av = %1.1f)\n", runs.c_str(),
		unsigned(timer), unsigned(translationStats.min), unsigned(translationStats.max),
		float(translationStats.total) / float(translationStats.count));

	// Reuses the buffer, which is possible only because the translations are finished with it.
	fillEndPoints(cm_testRadius.GetFloat());
	if (cm_testRotation.GetBool()) {
		// The rotations are built ahead of the timed loop, again to keep their cost out of the
		// result.
		kaRotation *rotations = new kaRotation[numTests > 0 ? numTests : 1];
		for (int i = 0; i < numTests; i++) {
			const float x = random.NextSignedFloat();
			const float y = random.NextSignedFloat();
			const float z = random.NextFloat();
			kaVec3 rotationAxis(x, y, z);
			rotationAxis.Normalize();
			rotations[i] = kaRotation(testend[i], rotationAxis, cm_testAngle.GetFloat());
		}
		timer = kaLib::sys->GetMilliseconds();
		for (int i = 0; i < numTests; i++) {
			// The start is the same point the rotation was built with, so the box turns in place
			// instead of swinging around a distant centre.
			Rotation(&trace, testend[i], rotations[i], &itm, boxAxis, contentMask, model, vec3_origin, modelAxis);
		}
		timer = kaLib::sys->GetMilliseconds() - timer;
		FoldTime(rotationStats, timer);
		common->Printf("%s rotation: %4d milliseconds, (min = %d, max = %d, av = %1.1f)\n", runs.c_str(), timer,
			rotationStats.min, rotationStats.max, float(rotationStats.total) / float(rotationStats.count));
		delete[] rotations;
	}
	Mem_Free(testend);
}
