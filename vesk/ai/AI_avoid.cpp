// Obstacle avoidance: which solid things are in the monster's way, their
// outlines together with the nearby walls, and the path tree that walks
// around them toward the seek position.
#include "vesk/ai/AI_avoid.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "kalib/Color.h"
#include "kalib/bv/Box.h"
#include "kalib/containers/BlockAlloc.h"
#include "kalib/math/Bits.h"
#include "kalib/math/Lanes.h"
#include "vesk/Game_local.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "vesk/gamesys/FrameCost.h"
#include "vesk/world/Moveable.h"

namespace {

const int MAX_LISTED_CLIP_MODELS = 4096;
const float OVERCLIP_OUTSIDE = 0.5f;
const float GOAL_REACHED_SQR = 0.1f;
const float BACKWARD_PENALTY = 100.0f;
// A path holds at most one node per node in use, and a step of the tree
// growth may add two beyond the limit.
const int MAX_PATH_NODES = AVOID_MAX_NODES + 2;

// A node of the path tree; a path runs from the root through the parents.
struct pathNode_s {
	int side;  // 1 walks the outline with rising point order, 0 falling
	kaVec2 pos;
	kaVec2 delta;
	float goalDistSqr;
	int obstacle;
	int edgeNum;  // -1 when the leg goes straight to the seek position
	int depth;
	int number;  // the order of its making in its search, from 0
	// the unit line through pos and the parent's, made when first asked
	mutable bool legLineMade;
	mutable kaVec3 legLine;
	pathNode_s *parent;
	pathNode_s *children[2];
	pathNode_s *queueNext;

	void Init() {
		side = 0;
		pos.Zero();
		delta.Zero();
		obstacle = -1;
		edgeNum = -1;
		depth = 0;
		number = 0;
		legLineMade = false;
		parent = nullptr;
		children[0] = children[1] = nullptr;
		queueNext = nullptr;
	}
};

typedef kaBlockAlloc<pathNode_s, 128> nodePool_t;

pathNode_s *NewNode(nodePool_t &pool) {
	pathNode_s *node = pool.Alloc();
	node->Init();
	return node;
}

void FreePathTree_r(nodePool_t &pool, pathNode_s *node) {
	if (!node) {
		return;
	}
	FreePathTree_r(pool, node->children[0]);
	FreePathTree_r(pool, node->children[1]);
	pool.Free(node);
}

bool SignBit(float f) {
	return std::signbit(f);
}

float LineDistance(const kaVec3 &line, const kaVec2 &p) {
	return line.x * p.x + line.y * p.y + line.z;
}

// The corner after corner j of n, and the edge after or before edge e of n
// (side 1 or 0), for j and e in [0, n): without the division a remainder
// takes, in the search's loops over corners.
inline int NextCorner(int j, int n) {
	assert(j >= 0 && j < n);
	return j + 1 < n ? j + 1 : 0;
}
inline int StepEdge(int e, int side, int n) {
	assert(e >= 0 && e < n && (side == 0 || side == 1));
	return side ? NextCorner(e, n) : (e > 0 ? e - 1 : n - 1);
}

bool BoundsOverlap(const kaVec2 a[2], const kaVec2 b[2]) {
	return !(a[0].x > b[1].x || a[0].y > b[1].y || a[1].x < b[0].x || a[1].y < b[0].y);
}

// The push-out's margins: the outline the crossings are walked along is
// pushed out by the first, the outlines it crosses by the second.
const float PUSH_GROWTH[2] = { 0.5f, 0.2f };

// An outline kept from one search to the next (see OutlineCache), with the
// outline pushed out by each of the push-out's margins, made when first
// asked: in a crowd the same outline is pushed out again for each monster
// that meets it in a tic, and the same outline pushes out the same.
struct keptOutline_s {
	// first, beside the obstacle's bounds: the gathering reads it of every
	// kept outline it takes
	bool hasOutline = false;
	// whether every point of the outline is finite, found when it is made:
	// a leg's bounds test refuses an outline only then (see MayCross)
	bool finitePoints = false;
	mutable bool grownMade[2] = { false, false };
	obstacle_s obstacle;
	mutable kaWinding2D grown[2];

	void Remade() { grownMade[0] = grownMade[1] = false; }
};

bool Finite(const kaVec2 b[2]) {
	return std::isfinite(b[0].x) && std::isfinite(b[0].y) && std::isfinite(b[1].x) && std::isfinite(b[1].y);
}

bool FinitePoints(const kaWinding2D &w) {
	for (int j = 0; j < w.GetNumPoints(); j++) {
		if (!std::isfinite(w[j].x) || !std::isfinite(w[j].y)) {
			return false;
		}
	}
	return true;
}

// The obstacles of one search with a grid over their bounds. A crowd makes
// every step of the search (a point's obstacle, a leg's first obstacle, the
// outlines overlapping an outline) a loop over the whole crowd; through the
// grid a query reads only the obstacles whose cells meet its own, in rising
// order as the loop over them all did, so each answer stays the loop's.
// An obstacle's cells make a rectangle, so the grid is kept as its rows and
// its columns: the obstacles whose rows meet the query's rows and whose
// columns meet its columns are those a cell of both holds. The cells an
// obstacle reaches along an axis are a run from its first to its last, which
// meets the query's run when it starts at or before the query's last cell
// and ends at or after its first; so each axis keeps, for every cell, the
// obstacles starting at or before it and those ending at or after it, and a
// query of any size reads two masks an axis.
class ObstacleField {
public:
	// kept, when given, names the kept outline each obstacle was copied from
	// (none for the others); reach, when given, the bounds the grid's cells
	// divide (else the obstacles' own): a search's, whose every query lies
	// in them, spares a pass over the obstacles. Any cells serve, as long as
	// a cell's number rises with the coordinate: the obstacles beyond the
	// reach fall in its edge cells.
	ObstacleField(const obstacle_s *list, int count, bool grid, const keptOutline_s *const *keptFrom = nullptr,
		const kaVec2 *reach = nullptr)
		: obstacles(list), num(count), kept(keptFrom) {
		gridded = grid && count > MIN_GRIDDED && count <= AVOID_MAX_OBSTACLES;
		if (!gridded) {
			return;
		}
		if (reach && Finite(reach) && reach[0].x <= reach[1].x && reach[0].y <= reach[1].y) {
			SetCells(reach[0], reach[1]);
		} else {
			CellsOverObstacles();
		}
		if (!gridded) {
			return;
		}
		// the words the obstacles use, each a grid of its own
		words = (num + 63) / 64;
		for (int axis = 0; axis < 2; axis++) {
			memset(startsBy[axis], 0, words * sizeof(startsBy[axis][0]));
			memset(endsFrom[axis], 0, words * sizeof(endsFrom[axis][0]));
		}
		for (int i = 0; i < num; i++) {
			int cells[4];
			// a bound that is not finite meets queries the grid cannot place
			if (!BoundsCells(obstacles[i].bounds, cells)) {
				gridded = false;
				return;
			}
			const uint64_t bit = uint64_t(1) << (i % 64);
			for (int axis = 0; axis < 2; axis++) {
				const int first = cells[axis];
				const int last = cells[2 + axis];
				// bounds turned inside out reach no cell
				if (first <= last) {
					startsBy[axis][i / 64][first] |= bit;
					endsFrom[axis][i / 64][last] |= bit;
				}
			}
		}
		for (int axis = 0; axis < 2; axis++) {
			for (int w = 0; w < words; w++) {
				uint64_t *starts = startsBy[axis][w];
				uint64_t *ends = endsFrom[axis][w];
				for (int c = 1; c < CELLS; c++) {
					starts[c] |= starts[c - 1];
					ends[CELLS - 1 - c] |= ends[CELLS - c];
				}
			}
		}
	}

	// Calls visit(i) for the obstacles that may overlap the bounds, in
	// rising order, until it answers true; whether one did.
	template <class Visit>
	bool Any(const kaVec2 bounds[2], Visit visit) const {
		int cells[4];
		if (!gridded || !BoundsCells(bounds, cells)) {
			for (int i = 0; i < num; i++) {
				if (visit(i)) {
					return true;
				}
			}
			return false;
		}
		// query bounds turned inside out ask of their first cell alone
		const int x0 = cells[0], x1 = std::max(x0, cells[2]);
		const int y0 = cells[1], y1 = std::max(y0, cells[3]);
		return VisitCells(x0, x1, y0, y1, visit);
	}

	// Any for the bounds of a single point: its cell found once an axis.
	template <class Visit>
	bool AnyAt(const kaVec2 &point, Visit visit) const {
		if (!gridded || !std::isfinite(point.x) || !std::isfinite(point.y)) {
			for (int i = 0; i < num; i++) {
				if (visit(i)) {
					return true;
				}
			}
			return false;
		}
		const int x = Cell(point.x, 0);
		const int y = Cell(point.y, 1);
		return VisitCells(x, x, y, y, visit);
	}

	// The obstacles that may overlap the bounds, in rising order, into list
	// (room for num); how many. The caller's tests then run in its own loop
	// instead of a call for each obstacle.
	int Candidates(const kaVec2 bounds[2], int *list) const {
		int n = 0;
		Any(bounds, [&](int i) {
			list[n++] = i;
			return false;
		});
		return n;
	}

	// Whether a ray from start along dir can meet obstacle i's outline
	// (kaWinding2D::RayMayIntersect, for outlines of finite points).
	bool MayCross(int i, const kaVec2 &start, const kaVec2 &dir) const {
		return i >= AVOID_MAX_OBSTACLES || kaWinding2D::RayMayIntersect(obstacles[i].bounds, start, dir) ||
			!HasFinitePoints(i);
	}

private:
	// Whether obstacle i's outline has finite points only (the bounds' refusal
	// holds for those alone): kept with its kept outline, else found when
	// first needed in this search. Out of line, so that the bounds' test
	// above stays in its callers' loops.
	[[gnu::noinline]] bool HasFinitePoints(int i) const {
		const keptOutline_s *k = kept ? kept[i] : nullptr;
		if (k) {
			return k->finitePoints;
		}
		const uint64_t bit = uint64_t(1) << (i % 64);
		if (!(pointsChecked[i / 64] & bit)) {
			pointsChecked[i / 64] |= bit;
			finitePoints[i / 64] |= FinitePoints(obstacles[i].winding) ? bit : 0;
		}
		return finitePoints[i / 64] & bit;
	}

public:
	// Obstacle i's outline pushed out by PUSH_GROWTH[g]: its kept outline's
	// where it has one, else made in scratch.
	const kaWinding2D &Grown(int i, int g, kaWinding2D &scratch) const {
		const keptOutline_s *k = kept ? kept[i] : nullptr;
		if (!k) {
			scratch = obstacles[i].winding;
			scratch.Expand(PUSH_GROWTH[g]);
			return scratch;
		}
		if (!k->grownMade[g]) {
			k->grown[g] = k->obstacle.winding;
			k->grown[g].Expand(PUSH_GROWTH[g]);
			k->grownMade[g] = true;
		}
		return k->grown[g];
	}

	const obstacle_s *const obstacles;
	const int num;

private:
	const keptOutline_s *const *const kept;

	// The cells over the obstacles' bounds, unless one is not finite.
	void CellsOverObstacles() {
		kaVec2 lo(kaMath::INFINITY, kaMath::INFINITY), hi(-kaMath::INFINITY, -kaMath::INFINITY);
		for (int i = 0; i < num && gridded; i++) {
			const kaVec2 *b = obstacles[i].bounds;
			// a bound that is not finite meets queries the grid cannot place
			gridded = Finite(b);
			lo.x = std::min(lo.x, b[0].x);
			lo.y = std::min(lo.y, b[0].y);
			hi.x = std::max(hi.x, b[1].x);
			hi.y = std::max(hi.y, b[1].y);
		}
		if (gridded) {
			SetCells(lo, hi);
		}
	}

	void SetCells(const kaVec2 &lo, const kaVec2 &hi) {
		origin = lo;
		scale.x = float(CELLS) / std::max(hi.x - lo.x, 1.0f);
		scale.y = float(CELLS) / std::max(hi.y - lo.y, 1.0f);
		cellOrigin = laneFloat_t{origin.x, origin.y, origin.x, origin.y};
		cellScale = laneFloat_t{scale.x, scale.y, scale.x, scale.y};
	}

	// The obstacles reaching columns x0 to x1 and rows y0 to y1, in rising
	// order, until visit answers true.
	template <class Visit>
	bool VisitCells(int x0, int x1, int y0, int y1, Visit visit) const {
		for (int w = 0; w < words; w++) {
			const uint64_t inColumns = startsBy[0][w][x1] & endsFrom[0][w][x0];
			const uint64_t inRows = startsBy[1][w][y1] & endsFrom[1][w][y0];
			for (uint64_t bits = inColumns & inRows; bits; bits &= bits - 1) {
				if (visit(w * 64 + kaBits::LowestSetBit(bits))) {
					return true;
				}
			}
		}
		return false;
	}

	static const int CELLS = 32;
	static const int WORDS = AVOID_MAX_OBSTACLES / 64;
	// below this many the loop over them all is as quick
	static const int MIN_GRIDDED = 8;

	// Rises with v, so that bounds that overlap share a cell.
	int Cell(float v, int axis) const {
		const float f = (v - origin[axis]) * scale[axis];
		if (!(f >= 0.0f)) {
			return 0;
		}
		return f >= float(CELLS) ? CELLS - 1 : int(f);
	}

	// Whether the bounds are finite and, when they are, the cells of their
	// minimum x, y and maximum x, y, all four in the lanes of one of the
	// compiler's generic vectors with each lane's steps those of Cell.
	bool BoundsCells(const kaVec2 b[2], int cells[4]) const {
		static_assert(sizeof(kaVec2) == 2 * sizeof(float), "bounds packed x, y");
		laneFloat_t v;
		memcpy(&v, b, sizeof(v));
		// v - v is 0 exactly for a finite v, not a number for the rest
		const laneInt_t finite = (v - v) == kaLanes::Splat(0.0f);
		if (!(finite[0] & finite[1] & finite[2] & finite[3])) {
			return false;
		}
		const laneFloat_t at = (v - cellOrigin) * cellScale;
		const laneInt_t below = ~(at >= kaLanes::Splat(0.0f));
		const laneInt_t beyond = at >= kaLanes::Splat(float(CELLS));
		// the edge cells' numbers where Cell takes them, else the coordinate's
		// own, which truncates as Cell's conversion does
		const laneFloat_t last = kaLanes::Splat(float(CELLS - 1));
		const laneInt_t kept = (laneInt_t)at & ~below & ~beyond;
		const laneFloat_t clamped = (laneFloat_t)(kept | ((laneInt_t)last & beyond & ~below));
		const laneInt_t c = __builtin_convertvector(clamped, laneInt_t);
		memcpy(cells, &c, sizeof(c));
		return true;
	}

	bool gridded;
	int words = 0;
	laneFloat_t cellOrigin, cellScale;
	mutable uint64_t pointsChecked[AVOID_MAX_OBSTACLES / 64] = {};
	mutable uint64_t finitePoints[AVOID_MAX_OBSTACLES / 64] = {};
	kaVec2 origin, scale;
	// by axis (columns along x, rows along y) and word, the obstacles whose
	// bounds start in each cell or before it, and those whose bounds end in
	// it or after it
	uint64_t startsBy[2][WORDS][CELLS];
	uint64_t endsFrom[2][WORDS][CELLS];
};

// A leg's length, found when first asked: most legs' tests never need it.
class LegLength {
public:
	explicit LegLength(const kaVec2 &delta) : delta(delta) {}
	float operator()() const {
		if (!made) {
			length = delta.Length();
			made = true;
		}
		return length;
	}

private:
	const kaVec2 &delta;
	mutable bool made = false;
	mutable float length = 0.0f;
};

// The box of a leg: [start - 1, start + 1] grown by delta on its side.
inline void LegBounds(const kaVec2 &start, const kaVec2 &delta, kaVec2 bounds[2]) {
	bounds[0] = start - kaVec2(1, 1);
	bounds[1] = start + kaVec2(1, 1);
	for (int i = 0; i < 2; i++) {
		if (SignBit(delta[i])) {
			bounds[0][i] += delta[i];
		} else {
			bounds[1][i] += delta[i];
		}
	}
}

void DebugLine(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end) {
	if (gameRenderWorld) {
		gameRenderWorld->DebugLine(color, start, end, gameLocal.msec, false);
	}
}

void DebugArrow(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end) {
	if (gameRenderWorld) {
		gameRenderWorld->DebugArrow(color, start, end, 1, gameLocal.msec);
	}
}

void DrawWinding(const kaVec4 &color, const kaWinding2D &w, float height) {
	for (int j = 0; j < w.GetNumPoints(); j++) {
		const kaVec2 &a = w[j];
		const kaVec2 &b = w[(j + 1) % w.GetNumPoints()];
		DebugLine(color, kaVec3(a.x, a.y, height), kaVec3(b.x, b.y, height));
	}
}

// The first obstacle but skip that the leg start + delta runs into before
// its end: the scale along delta, the obstacle and the edge it enters by.
bool GetFirstBlockingObstacle(const ObstacleField &field, int skipObstacle, const kaVec2 &startPos,
	const kaVec2 &delta, float &blockingScale, int &blockingObstacle, int &blockingEdgeNum) {
	kaVec2 bounds[2];
	LegBounds(startPos, delta, bounds);
	const LegLength dist(delta);
	blockingScale = kaMath::INFINITY;
	blockingObstacle = -1;
	blockingEdgeNum = -1;
	int candidates[AVOID_MAX_OBSTACLES];
	const int numCandidates = field.num <= AVOID_MAX_OBSTACLES ? field.Candidates(bounds, candidates) : -1;
	// every obstacle when the list has no room for them
	const int count = numCandidates < 0 ? field.num : numCandidates;
	for (int c = 0; c < count; c++) {
		const int i = numCandidates < 0 ? c : candidates[c];
		const obstacle_s &obstacle = field.obstacles[i];
		if (i == skipObstacle || !BoundsOverlap(bounds, obstacle.bounds) || !field.MayCross(i, startPos, delta)) {
			continue;
		}
		float scale1;
		float scale2;
		int edgeNums[2];
		if (obstacle.winding.RayIntersection(startPos, delta, scale1, scale2, edgeNums)) {
			if (scale1 < blockingScale && dist() * scale1 > -0.01f && dist() * scale2 > 0.01f) {
				blockingScale = scale1;
				blockingObstacle = i;
				blockingEdgeNum = edgeNums[0];
			}
		}
	}
	return blockingScale < 1.0f;
}

// Whether the segment start-end crosses a leg of the path ending at node.
bool LineIntersectsPath(const kaVec2 &start, const kaVec2 &end, const pathNode_s *node) {
	const kaVec3 plane1 = kaWinding2D::Line2DFromPoints(start, end, true);
	// a node's side of the line, found once: it is the parent's side of one
	// leg and the child's of the next
	bool side = SignBit(LineDistance(plane1, node->pos));
	for (; node->parent; node = node->parent) {
		const bool parentSide = SignBit(LineDistance(plane1, node->parent->pos));
		const bool sameSide = side == parentSide;
		side = parentSide;
		if (sameSide) {
			continue;
		}
		// the line of a leg, asked again for each node grown beyond it
		if (!node->legLineMade) {
			node->legLine = kaWinding2D::Line2DFromPoints(node->pos, node->parent->pos, true);
			node->legLineMade = true;
		}
		if (SignBit(LineDistance(node->legLine, start)) != SignBit(LineDistance(node->legLine, end))) {
			return true;
		}
	}
	return false;
}

// The node's leg along its obstacle's edge, or straight for the seek
// position when the edge turns that way and the way is free; false when the
// node repeats an edge of its own path.
bool GetPathNodeDelta(pathNode_s *node, const obstacle_s *obstacles, const kaVec2 &seekPos, bool blocked) {
	const kaWinding2D &w = obstacles[node->obstacle].winding;
	const int numPoints = w.GetNumPoints();
	if (numPoints == 0) {
		return false;
	}
	// step past corners that coincide with the start; an outline whose every
	// corner does has no leg to give
	int tries = 0;
	for (;;) {
		const int k = node->side ? NextCorner(node->edgeNum, numPoints) : node->edgeNum;
		node->delta = w[k] - node->pos;
		if (node->delta.LengthSqr() > 0.01f) {
			break;
		}
		if (++tries >= numPoints) {
			return false;
		}
		node->edgeNum = StepEdge(node->edgeNum, node->side, numPoints);
	}

	if (!blocked) {
		const kaVec2 seekDelta = seekPos - node->pos;
		const float turn = float(2 * node->side - 1) * (node->delta.x * seekDelta.y - node->delta.y * seekDelta.x);
		if (turn >= 0.0f && !LineIntersectsPath(node->pos, seekPos, node)) {
			node->delta = seekDelta;
			node->edgeNum = -1;
			return true;
		}
	}
	if (node->edgeNum == -1) {
		return true;
	}

	// the same edge, overlapping along the leg, earlier on the path
	const kaVec2 &dir = node->delta;
	const float a0 = node->pos * dir;
	const float a1 = (node->pos + node->delta) * dir;
	for (const pathNode_s *n = node->parent; n; n = n->parent) {
		if (n->obstacle != node->obstacle || n->edgeNum != node->edgeNum) {
			continue;
		}
		const float b0 = n->pos * dir;
		const float b1 = (n->pos + n->delta) * dir;
		const bool beyond = (b0 > a0 && b0 > a1 && b1 > a0 && b1 > a1) || (b0 < a0 && b0 < a1 && b1 < a0 && b1 < a1);
		if (!beyond) {
			return false;
		}
	}
	return true;
}

pathNode_s *AddChild(nodePool_t &pool, pathNode_s *node, int side, int &numMade) {
	pathNode_s *child = NewNode(pool);
	child->number = numMade++;
	child->side = side;
	child->parent = node;
	child->pos = node->pos + node->delta;
	child->depth = node->depth + 1;
	node->children[side] = child;
	return child;
}

pathNode_s *BuildPathTree(nodePool_t &pool, const ObstacleField &field, const kaBounds &clipBounds,
	const kaVec2 &startPos, const kaVec2 &seekPos, obstaclePath_s &path) {
	const obstacle_s *obstacles = field.obstacles;
	pathNode_s *root = NewNode(pool);
	int numMade = 1;
	root->pos = startPos;
	root->delta = seekPos - startPos;
	if (pool.GetAllocCount() >= AVOID_MAX_NODES) {
		return root;
	}
	int bestDepth = 64;
	pathNode_s *queueFirst = root;
	pathNode_s *queueLast = root;
	const auto enqueue = [&](pathNode_s *node) {
		queueLast->queueNext = node;
		queueLast = node;
	};

	for (pathNode_s *node = queueFirst; node; node = node->queueNext) {
		if (node->depth > 2 * bestDepth) {
			continue;
		}
		const kaVec2 end = node->pos + node->delta;
		if (end.x - clipBounds[0].x < AVOID_CLIP_EPSILON || clipBounds[1].x - end.x < AVOID_CLIP_EPSILON ||
			end.y - clipBounds[0].y < AVOID_CLIP_EPSILON || clipBounds[1].y - end.y < AVOID_CLIP_EPSILON) {
			continue;
		}

		float scale;
		int obstacle;
		int edgeNum;
		if (GetFirstBlockingObstacle(field, node->obstacle, node->pos, node->delta, scale, obstacle, edgeNum)) {
			if (!path.firstObstacle) {
				path.firstObstacle = obstacles[obstacle].entity;
			}
			node->delta *= scale;
			// from free space both ways around the new obstacle
			const int firstSide = node->edgeNum == -1 ? 0 : node->side;
			const int lastSide = node->edgeNum == -1 ? 1 : node->side;
			for (int side = firstSide; side <= lastSide; side++) {
				pathNode_s *child = AddChild(pool, node, side, numMade);
				child->obstacle = obstacle;
				child->edgeNum = edgeNum;
				if (GetPathNodeDelta(child, obstacles, seekPos, true)) {
					enqueue(child);
				}
			}
		} else {
			pathNode_s *child = AddChild(pool, node, node->side, numMade);
			if (node->edgeNum == -1) {
				// this path reaches the seek position
				if (node->depth < bestDepth) {
					bestDepth = node->depth;
				}
			} else {
				const int numPoints = obstacles[node->obstacle].winding.GetNumPoints();
				child->obstacle = node->obstacle;
				child->edgeNum = StepEdge(node->edgeNum, node->side, numPoints);
				if (GetPathNodeDelta(child, obstacles, seekPos, false)) {
					enqueue(child);
				}
			}
		}
		if (pool.GetAllocCount() >= AVOID_MAX_NODES) {
			break;
		}
	}
	return root;
}

void DrawPathTree(const pathNode_s *root, float height) {
	for (const pathNode_s *node = root; node; node = node->queueNext) {
		const kaVec3 start(node->pos.x, node->pos.y, height);
		const pathNode_s *child = node->children[0] ? node->children[0] : node->children[1];
		if (!child) {
			continue;
		}
		const kaVec4 &color = node->edgeNum == -1 ? colorYellow : (node->children[0] ? colorRed : colorBlue);
		DebugArrow(color, start, kaVec3(child->pos.x, child->pos.y, height));
	}
}

// Keeps of each path only the part up to its node nearest the seek
// position; branching nodes are kept.
void PrunePathTree(nodePool_t &pool, pathNode_s *root, const kaVec2 &seekPos) {
	pathNode_s *node = root;
	while (node) {
		// down to a leaf, slot 0 first
		node->goalDistSqr = (seekPos - node->pos).LengthSqr();
		while (node->children[0] || node->children[1]) {
			node = node->children[0] ? node->children[0] : node->children[1];
			node->goalDistSqr = (seekPos - node->pos).LengthSqr();
		}

		pathNode_s *bestNode = node;
		for (pathNode_s *n = node->parent; n && !(n->children[0] && n->children[1]); n = n->parent) {
			if (n->goalDistSqr < bestNode->goalDistSqr) {
				bestNode = n;
			}
		}
		for (pathNode_s *&child : bestNode->children) {
			FreePathTree_r(pool, child);
			child = nullptr;
		}

		// on to the next unvisited slot-1 branch
		pathNode_s *n = bestNode;
		node = nullptr;
		for (; n->parent; n = n->parent) {
			if (n->parent->children[1] && n->parent->children[1] != n) {
				node = n->parent->children[1];
				break;
			}
		}
	}
}

// Whether obstacle i blocks the straight leg from start to candidate (delta
// long segLength, within bounds); touching the candidate's own outline at
// its corner is fine.
bool BlocksLeg(const ObstacleField &field, int i, const pathNode_s *start, const pathNode_s *candidate,
	const kaVec2 &delta, const LegLength &segLength, const kaVec2 bounds[2]) {
	if (!BoundsOverlap(bounds, field.obstacles[i].bounds) || !field.MayCross(i, start->pos, delta)) {
		return false;
	}
	float scales[2];
	if (!field.obstacles[i].winding.RayIntersection(start->pos, delta, scales[0], scales[1])) {
		return false;
	}
	bool blocks = false;
	for (float scale : scales) {
		if (scale < 0.0f || scale > 1.0f) {
			continue;
		}
		if (i == candidate->obstacle && scale * segLength() >= segLength() - 0.5f) {
			continue;
		}
		blocks = true;
	}
	return blocks;
}

// The answers of the straight legs tried while one search's paths are
// straightened. The paths to the leaves share their first nodes, so a leg
// between two of them is tried again for each leaf beyond; whether it is
// blocked depends only on its two nodes, so the first answer is kept.
class LegAnswers {
public:
	// Whether the leg between the nodes is blocked: 1 or 0, -1 when not known.
	int Find(const pathNode_s *from, const pathNode_s *to) const {
		const uint32_t key = Key(from, to);
		for (uint32_t n = 0, slot = Slot(key); n < MAX_PROBES; n++, slot = (slot + 1) % SLOTS) {
			if (keys[slot] == key) {
				return answers[slot];
			}
			if (keys[slot] == 0) {
				return -1;
			}
		}
		return -1;
	}
	// Keeps the answer unless the slots near its own are full.
	void Keep(const pathNode_s *from, const pathNode_s *to, bool blocked) {
		const uint32_t key = Key(from, to);
		for (uint32_t n = 0, slot = Slot(key); n < MAX_PROBES; n++, slot = (slot + 1) % SLOTS) {
			if (keys[slot] == 0) {
				keys[slot] = key;
				answers[slot] = blocked;
				return;
			}
		}
	}

private:
	static const uint32_t SLOTS = 1024;
	static const uint32_t MAX_PROBES = 16;
	// never 0, which marks a free slot
	static uint32_t Key(const pathNode_s *from, const pathNode_s *to) {
		return (uint32_t(from->number) << 16 | uint32_t(to->number & 0xFFFF)) + 1;
	}
	static uint32_t Slot(uint32_t key) { return (key * 2654435761u) >> 22; }

	uint32_t keys[SLOTS] = {};
	uint8_t answers[SLOTS] = {};
};

// The straightened path from the root to the leaf: from each point the
// farthest later node reachable in a straight line. Whether a leg is blocked
// does not depend on which obstacle blocks it, so the obstacle that blocked
// the last leg tried is asked first: the legs tried one after the other from
// a point mostly run into the same one.
int OptimizePath(const pathNode_s *root, const pathNode_s *leaf, const ObstacleField &field, LegAnswers &legs,
	kaVec2 *optimizedPath) {
	// only the first length entries are read
	const pathNode_s *chain[MAX_PATH_NODES];
	chain[0] = leaf;
	int length = 0;
	for (const pathNode_s *n = leaf; n && length < MAX_PATH_NODES; n = n->parent) {
		chain[length++] = n;
	}
	// root first
	for (int i = 0; i < length / 2; i++) {
		const pathNode_s *t = chain[i];
		chain[i] = chain[length - 1 - i];
		chain[length - 1 - i] = t;
	}
	(void)root;

	int numPoints = 0;
	int lastBlocker = -1;
	optimizedPath[numPoints++] = chain[0]->pos;
	for (int s = 0; s < length - 1;) {
		const pathNode_s *start = chain[s];
		int next = s + 1;
		for (int c = length - 1; c > s + 1; c--) {
			const pathNode_s *candidate = chain[c];
			if (candidate->obstacle == start->obstacle) {
				continue;
			}
			const int known = legs.Find(start, candidate);
			bool blocked = known == 1;
			if (known == -1) {
				const kaVec2 delta = candidate->pos - start->pos;
				const LegLength segLength(delta);
				kaVec2 bounds[2];
				LegBounds(start->pos, delta, bounds);
				blocked = lastBlocker != -1 && BlocksLeg(field, lastBlocker, start, candidate, delta, segLength, bounds);
				if (!blocked) {
					blocked = field.Any(bounds, [&](int i) {
						if (!BlocksLeg(field, i, start, candidate, delta, segLength, bounds)) {
							return false;
						}
						lastBlocker = i;
						return true;
					});
				}
				legs.Keep(start, candidate, blocked);
			}
			if (!blocked) {
				next = c;
				break;
			}
		}
		optimizedPath[numPoints++] = chain[next]->pos;
		s = next;
	}
	return numPoints;
}

float PathLength(const kaVec2 *points, int numPoints, const kaVec2 &curDir) {
	float length = 0.0f;
	for (int i = 0; i < numPoints - 1; i++) {
		length += (points[i + 1] - points[i]).Length();
	}
	// turning back costs extra
	if (numPoints > 1 && (points[1] - points[0]) * curDir < 0.0f) {
		length += BACKWARD_PENALTY;
	}
	return length;
}

bool FindOptimalPath(const pathNode_s *root, const ObstacleField &field, float height, const kaVec3 &curDir,
	kaVec3 &seekPos) {
	kaVec2 optimizedPath[MAX_PATH_NODES];
	LegAnswers legs;
	const kaVec2 dir = curDir.ToVec2();
	const auto secondPoint = [&](int numPoints) { return optimizedPath[numPoints > 1 ? 1 : 0]; };

	seekPos = kaVec3(0, 0, height);
	const pathNode_s *bestNode = root;
	float bestLength = kaMath::INFINITY;
	bool optimizedPathCalculated = false;
	bool pathToGoalExists = false;

	// depth first, slot 0 first
	const pathNode_s *node = root;
	while (node) {
		pathToGoalExists |= node->goalDistSqr < GOAL_REACHED_SQR;
		if (node->goalDistSqr <= bestNode->goalDistSqr) {
			if (std::fabs(node->goalDistSqr - bestNode->goalDistSqr) >= GOAL_REACHED_SQR) {
				bestNode = node;
				optimizedPathCalculated = false;
			} else {
				if (!optimizedPathCalculated) {
					const int n = OptimizePath(root, bestNode, field, legs, optimizedPath);
					bestLength = PathLength(optimizedPath, n, dir);
					seekPos.ToVec2() = secondPoint(n);
				}
				const int n = OptimizePath(root, node, field, legs, optimizedPath);
				const float length = PathLength(optimizedPath, n, dir);
				if (length < bestLength) {
					bestNode = node;
					bestLength = length;
					seekPos.ToVec2() = secondPoint(n);
				}
				optimizedPathCalculated = true;
			}
		}

		if (node->children[0]) {
			node = node->children[0];
		} else if (node->children[1]) {
			node = node->children[1];
		} else {
			// up to the first ancestor with an unvisited slot-1 child
			const pathNode_s *from = node;
			node = nullptr;
			for (; from->parent; from = from->parent) {
				if (from->parent->children[1] && from->parent->children[1] != from) {
					node = from->parent->children[1];
					break;
				}
			}
		}
	}

	if (!pathToGoalExists) {
		seekPos.ToVec2() = root->children[0] ? root->children[0]->pos : root->pos;
		return false;
	}
	if (!optimizedPathCalculated) {
		const int n = OptimizePath(root, bestNode, field, legs, optimizedPath);
		seekPos.ToVec2() = secondPoint(n);
	}
	if (ai_showObstacleAvoidance.GetBool()) {
		const int n = OptimizePath(root, bestNode, field, legs, optimizedPath);
		for (int i = 0; i < n - 1; i++) {
			DebugArrow(colorCyan, kaVec3(optimizedPath[i].x, optimizedPath[i].y, height + 4.0f),
				kaVec3(optimizedPath[i + 1].x, optimizedPath[i + 1].y, height + 4.0f));
		}
	}
	return true;
}

// The outline of the model's box seen along gravity, clockwise from above,
// grown by the box grow (relative to its origin), with its bounds; false when
// the box shows fewer than three corners. The outline before growing is drawn
// at the height when obstacle avoidance is shown.
bool MakeOutline(const kaClipModel &model, const kaVec3 &gravityNormal, const kaVec2 grow[2], obstacle_s &obstacle,
	float drawHeight) {
	const kaBox obBox(model.GetBounds(), model.GetOrigin(), model.GetAxis());
	kaVec3 silVerts[6];
	const int numVerts = obBox.GetParallelProjectionSilhouetteVerts(gravityNormal, silVerts);
	obstacle.winding.Clear();
	for (int j = 0; j < numVerts; j++) {
		obstacle.winding.AddPoint(silVerts[j].ToVec2());
	}
	if (numVerts < 3) {
		return false;
	}
	// the outline steps want it clockwise seen from above
	if (obstacle.winding.GetArea() > 0.0f) {
		kaWinding2D reversed;
		for (int j = numVerts - 1; j >= 0; j--) {
			reversed.AddPoint(obstacle.winding[j]);
		}
		obstacle.winding = reversed;
	}
	if (ai_showObstacleAvoidance.GetBool()) {
		DrawWinding(colorWhite, obstacle.winding, drawHeight);
	}
	obstacle.winding.ExpandForAxialBox(grow);
	obstacle.winding.GetBounds(obstacle.bounds);
	return true;
}

// The interval of the bounds along the direction.
inline void ProjectBounds(const kaBounds &b, const kaVec3 &dir, float &low, float &high) {
	const kaVec3 center = (b[0] + b[1]) * 0.5f;
	const kaVec3 extents = b[1] - center;
	const float c = center * dir;
	const float r = std::fabs(extents.x * dir.x) + std::fabs(extents.y * dir.y) + std::fabs(extents.z * dir.z);
	low = c - r;
	high = c + r;
}

// The outlines of the models met by the searches. In a crowd each monster's
// search outlines every other monster each tic while each moves once, so an
// outline is kept from one search to the next and made again only when its
// inputs changed: the box, its place and turn, gravity and the box it is
// grown by, compared bit for bit (the same inputs make the same outline).
// The model notes where its kept outline is (its kept slot), and while its
// change count stays the one the outline was made at, its box, place and turn
// are those the outline was made from: then only gravity and the growth are
// compared, without a look-up or the box's compare; and as a crowd's
// searches bring the same gravity and growth, those are compared once a
// search, each entry noting the pose it was last found made for. The
// model's height along the up direction (its bounds' interval, for the step
// and head room test) is kept with the count in the same way.
class OutlineCache {
public:
	// Forgets every outline once too many are kept (models gone since leave
	// theirs behind); before a search gathers its obstacles, so that the
	// outlines it takes stay in place until it ends.
	void BeginSearch() {
		if (numEntries >= MAX_ENTRIES) {
			numEntries = 0;
		}
	}

	// The gravity and the box growth of the search to gather, before it asks
	// for outlines: a new pose when they differ from the last one's.
	void SetPose(const kaVec3 &gravityNormal, const kaVec2 grow[2]) {
		pose_s p;
		p.gravity = gravityNormal;
		p.grow[0] = grow[0];
		p.grow[1] = grow[1];
		if (poseNumber == 0 || memcmp(&p, &pose, sizeof(p)) != 0) {
			pose = p;
			up = -gravityNormal;
			// 0 names no pose; past the last number every entry is
			// forgotten, so that none noted before the wrap can be taken
			// for the new pose that comes to bear its number
			if (++poseNumber == 0) {
				numEntries = 0;
				++poseNumber;
			}
		}
	}

	// The kept outline of the model for the pose set, made again when its
	// inputs changed, null when none can be kept (outlines drawn are made
	// afresh each time); height gets the model's interval along up
	// (-gravity) when one is.
	const keptOutline_s *Get(const kaClipModel &model, float drawHeight, float height[2]) {
		if (ai_showObstacleAvoidance.GetBool()) {
			return nullptr;
		}
		entry_s &entry = Entry(model);
		const uint32_t count = model.ChangeCount();
		if (entry.made && entry.count == count && entry.poseNumber == poseNumber) {
			height[0] = entry.height[0];
			height[1] = entry.height[1];
			return &entry.outline;
		}
		input_s input;
		input.pose = pose;
		input.bounds = model.GetBounds();
		input.origin = model.GetOrigin();
		input.axis = model.GetAxis();
		entry.count = count;
		// the linked bounds change only with the count, but are not made
		// from the inputs alone: found again on every change
		ProjectBounds(model.GetAbsBounds(), up, entry.height[0], entry.height[1]);
		height[0] = entry.height[0];
		height[1] = entry.height[1];
		entry.poseNumber = poseNumber;
		if (!entry.made || memcmp(&entry.input, &input, sizeof(input)) != 0) {
			entry.input = input;
			entry.made = true;
			entry.outline.hasOutline =
				MakeOutline(model, pose.gravity, pose.grow, entry.outline.obstacle, drawHeight);
			entry.outline.finitePoints = entry.outline.hasOutline && FinitePoints(entry.outline.obstacle.winding);
			entry.outline.Remade();
		}
		return &entry.outline;
	}

	void Clear() {
		numEntries = 0;
		blocks.clear();
	}

private:
	static const size_t MAX_ENTRIES = 4096;
	// what the search brings, kept apart so that it alone can be compared
	struct pose_s {
		kaVec3 gravity;
		kaVec2 grow[2];
	};
	struct input_s {
		kaBounds bounds;
		kaVec3 origin;
		kaMat3 axis;
		pose_s pose;
	};
	// compared with memcmp: floats only, no padding between them
	static_assert(sizeof(input_s) == 25 * sizeof(float), "input_s has padding");
	// What a search reads of a kept entry (the model, count, pose, height,
	// and the outline's first fields) first, on the entry's first cache line;
	// the inputs, read only when the count or the pose changed, last.
	struct alignas(64) entry_s {
		const kaClipModel *model = nullptr;
		uint32_t count = 0;
		uint32_t poseNumber = 0;
		float height[2] = { 0.0f, 0.0f };
		bool made = false;
		keptOutline_s outline;
		input_s input;
	};

	// The model's entry, through its kept slot when the slot names one of
	// this cache's made for it, else a new one.
	entry_s &Entry(const kaClipModel &model) {
		kaClipModel::keptSlot_s &slot = model.KeptSlot();
		if (slot.keeper == this && slot.index >= 0 && size_t(slot.index) < numEntries) {
			entry_s &kept = At(size_t(slot.index));
			if (kept.model == &model) {
				return kept;
			}
		}
		if (numEntries == blocks.size() * BLOCK) {
			blocks.emplace_back(new entry_s[BLOCK]);
		}
		slot.keeper = this;
		slot.index = int(numEntries);
		entry_s &entry = At(numEntries++);
		entry = entry_s();
		entry.model = &model;
		return entry;
	}

	entry_s &At(size_t i) { return blocks[i / BLOCK][i % BLOCK]; }

	// in blocks that stay in place while others are added, reused once the
	// entries are forgotten
	static const size_t BLOCK = 64;
	std::vector<std::unique_ptr<entry_s[]>> blocks;
	size_t numEntries = 0;
	pose_s pose;
	kaVec3 up;
	uint32_t poseNumber = 0;
};


// Moveables stand in the way like any other entity that is not an actor.
bool IsMoveable(const kaEntity *ent) {
	return ent->IsType(kaMoveable::Type);
}

// A wall edge's ends, its vertex numbers and its outward normal.
struct wallEdge_s {
	kaVec3 start;
	kaVec3 end;
	int verts[2];
	kaVec2 dir;
	kaVec2 normal;
};

void ReadWallEdge(const kaAAS *aas, int edgeNum, wallEdge_s &edge) {
	aas->GetEdge(edgeNum, edge.start, edge.end);
	aas->GetEdgeVertexNumbers(edgeNum, edge.verts);
	edge.dir = edge.end.ToVec2() - edge.start.ToVec2();
	edge.dir.Normalize();
	edge.normal = kaVec2(edge.dir.y, -edge.dir.x);
}

void AddWallObstacles(const kaAAS *aas, int areaNum, const kaBounds &clipBounds, float halfBoxSize,
	obstacle_s *obstacles, int &numObstacles, int maxObstacles) {
	int wallEdges[AVOID_MAX_WALL_EDGES];
	const int numWallEdges = aas->GetWallEdges(areaNum, clipBounds, TRAVEL_WALK, wallEdges, AVOID_MAX_WALL_EDGES);
	aas->SortWallEdges(wallEdges, numWallEdges);

	int lastVerts[2] = { 0, 0 };
	kaVec2 lastEdgeNormal(0, 0);
	// each edge is read once: the next edge read for one is the following
	// turn's own
	wallEdge_s edge;
	wallEdge_s next;
	if (numWallEdges > 0) {
		ReadWallEdge(aas, wallEdges[0], next);
	}
	for (int i = 0; i < numWallEdges && numObstacles < maxObstacles; i++) {
		edge = next;
		const kaVec3 &start = edge.start;
		const kaVec3 &end = edge.end;
		const int *verts = edge.verts;
		const kaVec2 &edgeDir = edge.dir;
		const kaVec2 &edgeNormal = edge.normal;

		int nextVerts[2] = { 0, 0 };
		kaVec2 nextEdgeNormal(0, 0);
		if (i < numWallEdges - 1) {
			ReadWallEdge(aas, wallEdges[i + 1], next);
			nextVerts[0] = next.verts[0];
			nextVerts[1] = next.verts[1];
			nextEdgeNormal = next.normal;
		}

		kaVec2 p[4];
		p[0] = end.ToVec2() + edgeDir;
		p[1] = start.ToVec2() - edgeDir;
		p[2] = p[1] - halfBoxSize * edgeNormal;
		p[3] = p[0] - halfBoxSize * edgeNormal;
		// joined edges meet without overlapping
		if (lastVerts[1] == verts[0]) {
			p[1] = start.ToVec2();
			p[2] -= halfBoxSize * lastEdgeNormal;
		}
		if (verts[1] == nextVerts[0]) {
			p[0] = end.ToVec2();
			p[3] -= halfBoxSize * nextEdgeNormal;
		}
		obstacle_s &obstacle = obstacles[numObstacles++];
		obstacle.winding.Clear();
		for (const kaVec2 &point : p) {
			obstacle.winding.AddPoint(point);
		}
		obstacle.winding.GetBounds(obstacle.bounds);
		obstacle.entity = nullptr;

		lastVerts[0] = verts[0];
		lastVerts[1] = verts[1];
		lastEdgeNormal = edgeNormal;
	}
}

// The obstacles near the way, with the kept outline each was copied from
// (none for walls).
int GetObstacles(OutlineCache &outlines, const kaPhysics *physics, const kaAAS *aas, const kaEntity *ignore, int areaNum,
	const kaVec3 &startPos, const kaVec3 &seekPos, obstacle_s *obstacles, const keptOutline_s **kept, int maxObstacles,
	kaBounds &clipBounds) {
	int numObstacles = 0;
	const kaBounds &box = physics->GetBounds();
	const kaVec2 expBounds[2] = { box[0].ToVec2() - kaVec2(1, 1), box[1].ToVec2() + kaVec2(1, 1) };
	const kaVec3 up = -physics->GetGravityNormal();
	float low;
	float high;
	ProjectBounds(physics->GetAbsBounds(), up, low, high);
	const float stepHeight = aas->GetSettings() ? aas->GetSettings()->maxStepHeight : 0.0f;

	clipBounds.Clear();
	clipBounds.AddPoint(startPos);
	clipBounds.AddPoint(seekPos);
	clipBounds.ExpandSelf(256.0f);

	// the bounds reach over most of a crowd: the trace models of entities
	// among the linked models, in the order the search of the bounds meets
	// them, else that search
	kaClipModel *clipModelList[MAX_LISTED_CLIP_MODELS];
	int numListed = gameLocal.clip.TraceModelsTouchingBounds(clipBounds, physics->GetClipMask(), clipModelList,
		MAX_LISTED_CLIP_MODELS);
	if (numListed < 0) {
		numListed = gameLocal.clip.ClipModelsTouchingBounds(clipBounds, physics->GetClipMask(), clipModelList,
			MAX_LISTED_CLIP_MODELS);
	}
	const kaVec3 &ownVelocity = physics->GetLinearVelocity();
	const bool ownMoving = ownVelocity.LengthSqr() > 100.0f;
	const kaVec3 &gravityNormal = physics->GetGravityNormal();
	outlines.SetPose(gravityNormal, expBounds);
	for (int i = 0; i < numListed && numObstacles < maxObstacles; i++) {
		const kaClipModel *clipModel = clipModelList[i];
		kaEntity *obEnt = clipModel->GetEntity();
		if (!clipModel->IsTraceModel() || !obEnt) {
			continue;
		}
		if (obEnt->IsType(kaActor::Type)) {
			if (obEnt == ignore || obEnt->GetPhysics() == physics || obEnt->health < 1) {
				continue;
			}
			// walking the same way, it clears the way itself
			if (ownMoving) {
				const kaVec3 &v = obEnt->GetPhysics()->GetLinearVelocity();
				if (v.LengthSqr() > 100.0f && v * ownVelocity > 0.0f) {
					continue;
				}
			}
		} else if (!IsMoveable(obEnt)) {
			continue;
		}

		// the kept outline first, which keeps the model's height with it;
		// one made for a model passed over stays kept like any other
		float obHeight[2];
		const keptOutline_s *outline = outlines.Get(*clipModel, startPos.z, obHeight);
		if (!outline) {
			ProjectBounds(clipModel->GetAbsBounds(), up, obHeight[0], obHeight[1]);
		}
		// stepped over, or passed under
		if (obHeight[1] < low + stepHeight || obHeight[0] > high) {
			continue;
		}

		obstacle_s &obstacle = obstacles[numObstacles];
		if (outline) {
			if (!outline->hasOutline) {
				continue;
			}
			obstacle.winding = outline->obstacle.winding;
			obstacle.bounds[0] = outline->obstacle.bounds[0];
			obstacle.bounds[1] = outline->obstacle.bounds[1];
		} else if (!MakeOutline(*clipModel, gravityNormal, expBounds, obstacle, startPos.z)) {
			continue;
		}
		kept[numObstacles] = outline;
		obstacle.entity = obEnt;
		numObstacles++;
	}

	if (numObstacles == 0) {
		return 0;
	}
	// a free straight move needs no change of the route
	float scale;
	int obstacle;
	int edgeNum;
	const ObstacleField field(obstacles, numObstacles, false);
	if (PointInsideObstacle(obstacles, numObstacles, startPos.ToVec2()) == -1 &&
		!GetFirstBlockingObstacle(field, -1, startPos.ToVec2(), (seekPos - startPos).ToVec2(), scale, obstacle,
			edgeNum)) {
		return 0;
	}

	const int numEntities = numObstacles;
	AddWallObstacles(aas, areaNum, clipBounds, (expBounds[1].x - expBounds[0].x) * 0.5f, obstacles, numObstacles,
		maxObstacles);
	for (int i = numEntities; i < numObstacles; i++) {
		kept[i] = nullptr;
	}

	if (ai_showObstacleAvoidance.GetBool()) {
		for (int i = 0; i < numObstacles; i++) {
			DrawWinding(colorGreen, obstacles[i].winding, startPos.z);
		}
	}
	return numObstacles;
}

}  // namespace

struct kaObstacleAvoidance::state_s {
	nodePool_t nodes;
	OutlineCache outlines;
	// a search's obstacles and the kept outline each was copied from, here
	// rather than made anew on the stack for every search
	obstacle_s obstacles[AVOID_MAX_OBSTACLES];
	const keptOutline_s *kept[AVOID_MAX_OBSTACLES];
};

kaObstacleAvoidance::kaObstacleAvoidance() : state(new state_s) {}

kaObstacleAvoidance::~kaObstacleAvoidance() = default;

void kaObstacleAvoidance::Clear() {
	state->nodes.Shutdown();
	state->outlines.Clear();
}

int kaObstacleAvoidance::NodesInUse() const {
	return state->nodes.GetAllocCount();
}

namespace {

// Whether obstacle i holds the point (bounds and outline).
bool Holds(const ObstacleField &field, int i, const kaVec2 &point) {
	const kaVec2 *bounds = field.obstacles[i].bounds;
	if (point.x < bounds[0].x || point.y < bounds[0].y || point.x > bounds[1].x || point.y > bounds[1].y) {
		return false;
	}
	return field.obstacles[i].winding.PointInside(point, 0.1f);
}

int PointInside(const ObstacleField &field, const kaVec2 &point) {
	int found = -1;
	field.AnyAt(point, [&](int i) {
		if (!Holds(field, i, point)) {
			return false;
		}
		found = i;
		return true;
	});
	return found;
}

// Whether any obstacle holds the point. Which one does not matter here, so
// hint, the obstacle that held the last point asked, is asked first and set
// to the one found: the points tried one after another along the outlines
// of a crowd mostly lie in the same neighbour.
bool Held(const ObstacleField &field, const kaVec2 &point, int &hint) {
	if (hint != -1 && Holds(field, hint, point)) {
		return true;
	}
	const int found = PointInside(field, point);
	if (found != -1) {
		hint = found;
	}
	return found != -1;
}

void PointOutside(const ObstacleField &field, kaVec2 &point, int *obstacle, int *edgeNum) {
	const obstacle_s *obstacles = field.obstacles;
	const int numObstacles = field.num;
	*obstacle = -1;
	*edgeNum = -1;
	const int inside = PointInside(field, point);
	if (inside == -1) {
		return;
	}
	const kaWinding2D &w = obstacles[inside].winding;
	// a point inside a wall stays put
	if (!obstacles[inside].entity) {
		return;
	}

	// the edge nearest to the point
	int bestEdge = 0;
	float bestd = kaMath::INFINITY;
	kaVec3 bestPlane(0, 0, 0);
	for (int j = 0; j < w.GetNumPoints(); j++) {
		const kaVec3 plane = kaWinding2D::Line2DFromPoints(w[j], w[NextCorner(j, w.GetNumPoints())], true);
		const float d = -LineDistance(plane, point);
		if (d < bestd) {
			bestd = d;
			bestEdge = j;
			bestPlane = plane;
		}
	}
	const kaVec2 candidate = point + bestPlane.ToVec2() * (bestd + OVERCLIP_OUTSIDE);
	int hint = inside;
	if (!Held(field, candidate, hint)) {
		point = candidate;
		*obstacle = inside;
		*edgeNum = bestEdge;
		return;
	}

	// through the overlapping obstacles, breadth first, for the nearest spot
	// on an outline that no other covers
	int queue[AVOID_MAX_OBSTACLES];
	bool visited[AVOID_MAX_OBSTACLES] = {};
	int queueStart = 0;
	int queueEnd = 0;
	queue[queueEnd++] = inside;
	visited[inside] = true;
	float bestDistSqr = kaMath::INFINITY;
	kaVec2 bestPoint(0, 0);
	int bestObstacle = -1;
	int bestEdgeNum = -1;
	const int count = numObstacles < AVOID_MAX_OBSTACLES ? numObstacles : AVOID_MAX_OBSTACLES;
	while (queueStart < queueEnd) {
		const int q = queue[queueStart++];
		kaWinding2D scratch1;
		const kaWinding2D &w1 = field.Grown(q, 0, scratch1);
		field.Any(obstacles[q].bounds, [&](int i) {
			if (i >= count) {
				return true;  // the rest are past count too
			}
			if (visited[i] || !BoundsOverlap(obstacles[q].bounds, obstacles[i].bounds)) {
				return false;
			}
			visited[i] = true;
			queue[queueEnd++] = i;
			kaWinding2D scratch2;
			const kaWinding2D &w2 = field.Grown(i, 1, scratch2);
			for (int j = 0; j < w1.GetNumPoints(); j++) {
				const kaVec2 dir = w1[NextCorner(j, w1.GetNumPoints())] - w1[j];
				float scales[2];
				int edgeNums[2];
				if (!w2.RayIntersection(w1[j], dir, scales[0], scales[1], edgeNums)) {
					continue;
				}
				for (int k = 0; k < 2; k++) {
					// only a nearer point free of every obstacle counts
					const kaVec2 p = w1[j] + scales[k] * dir;
					const float distSqr = (p - point).LengthSqr();
					if (!(distSqr < bestDistSqr) || Held(field, p, hint)) {
						continue;
					}
					bestDistSqr = distSqr;
					bestPoint = p;
					bestObstacle = i;
					bestEdgeNum = edgeNums[k];
				}
			}
			return false;
		});
		if (bestObstacle != -1) {
			point = bestPoint;
			*obstacle = bestObstacle;
			*edgeNum = bestEdgeNum;
			return;
		}
	}
	gameLocal.Warning("GetPointOutsideObstacles: no valid point found");
}

}  // namespace

int PointInsideObstacle(const obstacle_s *obstacles, int numObstacles, const kaVec2 &point) {
	return PointInside(ObstacleField(obstacles, numObstacles, false), point);
}

void GetPointOutsideObstacles(const obstacle_s *obstacles, int numObstacles, kaVec2 &point, int *obstacle,
	int *edgeNum) {
	PointOutside(ObstacleField(obstacles, numObstacles, true), point, obstacle, edgeNum);
}

namespace {

// FindPathAmongObstacles, with the kept outline each obstacle was copied
// from where it was (kept may be null).
bool FindPathAmong(kaObstacleAvoidance &avoidance, const obstacle_s *obstacles, const keptOutline_s *const *kept,
	int numObstacles, const kaBounds &clipBounds, const kaVec3 &start, const kaVec3 &seek, float height,
	const kaVec3 &curDir, obstaclePath_s &path) {
	nodePool_t &pool = avoidance.State().nodes;
	const kaVec2 reach[2] = { clipBounds[0].ToVec2(), clipBounds[1].ToVec2() };
	const ObstacleField field(obstacles, numObstacles, true, kept, reach);
	int insideObstacle;
	int insideEdge;
	kaVec2 startPos = path.startPosOutside.ToVec2();
	PointOutside(field, startPos, &insideObstacle, &insideEdge);
	if (insideObstacle != -1) {
		path.startPosObstacle = obstacles[insideObstacle].entity;
	}
	path.startPosOutside.ToVec2() = startPos;
	kaVec2 seekPos = path.seekPosOutside.ToVec2();
	PointOutside(field, seekPos, &insideObstacle, &insideEdge);
	if (insideObstacle != -1) {
		path.seekPosObstacle = obstacles[insideObstacle].entity;
	}
	path.seekPosOutside.ToVec2() = seekPos;

	// both pushed out of one obstacle onto the same spot: no way through
	if ((seekPos - startPos).LengthSqr() < 1.0f && (seek.ToVec2() - start.ToVec2()).LengthSqr() > 4.0f) {
		return false;
	}

	pathNode_s *root = BuildPathTree(pool, field, clipBounds, startPos, seekPos, path);
	if (ai_showObstacleAvoidance.GetBool()) {
		DrawPathTree(root, height);
	}
	PrunePathTree(pool, root, seekPos);
	const bool found = FindOptimalPath(root, field, height, curDir, path.seekPos);
	FreePathTree_r(pool, root);
	return found;
}

}  // namespace

bool FindPathAmongObstacles(kaObstacleAvoidance &avoidance, const obstacle_s *obstacles, int numObstacles,
	const kaBounds &clipBounds, const kaVec3 &start, const kaVec3 &seek, float height, const kaVec3 &curDir,
	obstaclePath_s &path) {
	return FindPathAmong(avoidance, obstacles, nullptr, numObstacles, clipBounds, start, seek, height, curDir, path);
}

bool kaAI::FindPathAroundObstacles(const kaPhysics *physics, const kaAAS *aas, const kaEntity *ignore,
	const kaVec3 &startPos, const kaVec3 &seekPos, obstaclePath_s &path) {
	const kaFrameCostScope cost(gameLocal.frameCost, FRAME_COST_ROUTING);
	path.seekPos = seekPos;
	path.firstObstacle = nullptr;
	path.startPosOutside = startPos;
	path.startPosObstacle = nullptr;
	path.seekPosOutside = seekPos;
	path.seekPosObstacle = nullptr;
	if (!aas || !aas->GetSettings()) {
		return true;
	}

	const kaVec3 &boxMax = aas->GetSettings()->boundingBoxes[0][1];
	const kaBounds bounds(-boxMax, kaVec3(boxMax.x, boxMax.y, 32.0f));
	const int areaNum =
		aas->PointReachableAreaNum(path.startPosOutside, bounds, AREA_REACHABLE_WALK | AREA_REACHABLE_FLY);
	aas->PushPointIntoAreaNum(areaNum, path.startPosOutside);

	kaBounds clipBounds;
	kaObstacleAvoidance &avoidance = gameLocal.obstacleAvoidance;
	obstacle_s *obstacles = avoidance.State().obstacles;
	const keptOutline_s **kept = avoidance.State().kept;
	OutlineCache &outlines = avoidance.State().outlines;
	outlines.BeginSearch();
	const int numObstacles = GetObstacles(outlines, physics, aas, ignore, areaNum, path.startPosOutside,
		path.seekPosOutside, obstacles, kept, AVOID_MAX_OBSTACLES, clipBounds);
	return FindPathAmong(avoidance, obstacles, kept, numObstacles, clipBounds, startPos, seekPos,
		physics->GetOrigin().z, physics->GetLinearVelocity(), path);
}

void kaAI::FreeObstacleAvoidanceNodes() {
	gameLocal.obstacleAvoidance.Clear();
}

int kaAI::ObstacleAvoidanceNodesInUse() {
	return gameLocal.obstacleAvoidance.NodesInUse();
}
