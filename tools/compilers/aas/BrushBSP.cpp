/*
 * Sorts convex brushes into a BSP tree whose leaves carry contents, then links the leaves by
 * portals, the polygons through which neighbouring cells touch. Build cuts space along a coarse
 * grid and grows a subtree in each cell that holds brushes; Portalize then pushes the portals of a
 * surrounding box down from the root. Flooding, portal merging and melting walk those portals, so
 * they need Portalize first, and LeakFile needs the depths a flood left behind. A portal sits in
 * the chains of both its nodes, its plane normal pointing into node 0. Merging leaves can make one
 * leaf the child of several nodes, which the destructor sorts out before freeing.
 */
#include "tools/compilers/aas/BrushBSP.h"

#include <cassert>
#include <cmath>
#include <memory>
#include <vector>

#include "kalib/MapFile.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"

namespace {

const float BSP_GRID_SIZE = 512.0f;
// Serves twice: as the tolerance of the bounds test against a candidate plane, and as the depth a
// face must reach on both sides before it counts as split.
const float SPLITTER_EPSILON = 0.1f;
const float VERTEX_MELT_EPSILON = 0.1f;
const int VERTEX_MELT_HASH_SIZE = 32;
const float PORTAL_PLANE_NORMAL_EPSILON = 0.00001f;
const float PORTAL_PLANE_DIST_EPSILON = 0.01f;
// Moves the six outer portals away from the brush bounds, so cells at the edge of the tree reach
// this far past the outermost brushes.
const float OUTSIDE_PADDING = 32.0f;
const float MIN_BRUSH_VOLUME = 1.0f;
// A brush that fills most of the world would be cut into hundreds of millions
// of grid cells; past this many the grid stops cutting and the cells left grow
// their trees whole, which gives the same leaves more slowly.
const int MAX_GRID_CELLS = 65536;

// One child is enough to look at: a split sets both children together, and a node turned into a
// leaf has both cleared.
bool IsLeaf(const kaBrushBSPNode *node) { return node->GetChild(0) == nullptr; }

// Unlinks the portal from both its nodes.
void Unlink(kaBrushBSPPortal *p) {
	// Both nodes must be set. Afterwards the portal still owns its winding and can be linked
	// again, since AddToNodes demands that both node slots are empty.
	p->RemoveFromNode(p->GetNode(0));
	p->RemoveFromNode(p->GetNode(1));
}

// The portal's plane facing the node.
kaPlane PlaneToward(const kaBrushBSPPortal *p, const kaBrushBSPNode *node) {
	// The stored normal points into node 0, so it is negated for the other node. With the result,
	// points inside the node have positive distances, which is what the clipping and convexity
	// tests rely on.
	return p->GetNode(0) == node ? p->GetPlane() : -p->GetPlane();
}

// Plane numbers come in pairs, a plane and its opposite differing only in the lowest bit: 6 and 7
// are one pair, 7 and 8 are not.
bool SamePlanePair(int planeNum1, int planeNum2) { return (planeNum1 & ~1) == (planeNum2 & ~1); }

}  // namespace

// ---------------------------------------------------------------- portals

kaBrushBSPPortal::kaBrushBSPPortal()
	: plane(0.0f, 0.0f, 0.0f, 0.0f), planeNum(-1), winding(nullptr), nodes{nullptr, nullptr},
	  next{nullptr, nullptr}, flags(0), faceNum(0) {}

kaBrushBSPPortal::~kaBrushBSPPortal() { delete winding; }

// Puts the portal at the head of both chains. Each chain has its own link: next[0] continues the
// chain of the front node, next[1] that of the back node, so a walk must pick the link by the side
// its node is on.
void kaBrushBSPPortal::AddToNodes(kaBrushBSPNode *front, kaBrushBSPNode *back) {
	if (nodes[0] || nodes[1]) {
		common->Error("AddToNode: already included");
	}
	assert( front && back );
	nodes[0] = front;
	next[0] = front->portals;
	front->portals = this;
	nodes[1] = back;
	next[1] = back->portals;
	back->portals = this;
}

// Walks the chain through a pointer to the link itself, so the head and a portal in the middle are
// taken out the same way. Only the slot of this node is cleared; the portal stays in the chain of
// its other node. Loops that unlink while walking must fetch the next portal first.
void kaBrushBSPPortal::RemoveFromNode(kaBrushBSPNode *l) {
	kaBrushBSPPortal **pp = &l->portals;
	for (;;) {
		kaBrushBSPPortal *t = *pp;
		if (!t) {
			common->Error("kaBrushBSPPortal::RemoveFromNode: portal not in node");
		}
		if (t == this) {
			break;
		}
		if (t->nodes[0] == l) {
			// The chain goes on through the link of the side on which t touches this node, which
			// can differ from one portal to the next.
			pp = &t->next[0];
		} else if (t->nodes[1] == l) {
			pp = &t->next[1];
		} else {
			common->Error("kaBrushBSPPortal::RemoveFromNode: portal not bounding node");
		}
	}
	if (nodes[0] == l) {
		*pp = next[0];
		nodes[0] = nullptr;
	} else if (nodes[1] == l) {
		*pp = next[1];
		nodes[1] = nullptr;
	} else {
		common->Error("kaBrushBSPPortal::RemoveFromNode: mislinked portal");
	}
}

// Plane, number and winding order turn together, so the polygon still agrees with its normal. The
// exclusive or picks the partner in the plane pair: 6 becomes 7 and 7 becomes 6.
void kaBrushBSPPortal::Flip() {
	plane = -plane;
	planeNum ^= 1;
	winding->ReverseSelf();
}

// Leaves this portal and its links as they are. The pieces are new portals in no chain, each
// owning its winding; a side without a piece gets null.
int kaBrushBSPPortal::Split(const kaPlane &splitPlane, kaBrushBSPPortal **front, kaBrushBSPPortal **back) {
	*front = *back = nullptr;
	kaWinding *frontWinding = nullptr, *backWinding = nullptr;
	winding->Split(splitPlane, 0.1f, &frontWinding, &backWinding);
	for (int i = 0; i < 2; i++) {
		kaWinding *w = i == 0 ? frontWinding : backWinding;
		if (!w) {
			continue;
		}
		kaBrushBSPPortal *p = new kaBrushBSPPortal;
		p->plane = plane;
		p->planeNum = planeNum;
		p->flags = flags;
		p->winding = w;
		(i == 0 ? *front : *back) = p;
	}
	if (frontWinding && backWinding) {
		return SIDE_CROSS;
	}
	return frontWinding ? SIDE_FRONT : SIDE_BACK;
}

// ---------------------------------------------------------------- nodes

kaBrushBSPNode::kaBrushBSPNode()
	: plane(0.0f, 0.0f, 0.0f, 0.0f), volume(nullptr), contents(0), parent(nullptr), children{nullptr, nullptr},
	  portals(nullptr), flags(0), areaNum(0), occupied(0) {}

// A portal is shared by two nodes, so the node that goes first only unlinks it and the one that
// goes last deletes it. Children are not freed here; Free_r does that.
kaBrushBSPNode::~kaBrushBSPNode() {
	brushList.Free();
	delete volume;
	while (portals) {
		kaBrushBSPPortal *p = portals;
		p->RemoveFromNode(this);
		if (!p->nodes[0] && !p->nodes[1]) {
			delete p;
		}
	}
}

// The union of the contents of the brushes left in the node; with no brushes the contents are 0.
void kaBrushBSPNode::SetContentsFromBrushes() {
	contents = 0;
	for (const kaBrush *b = brushList.Head(); b; b = b->Next()) {
		contents |= b->GetContents();
	}
}

void kaBrushBSPNode::RemoveFlagRecurse(int flag) {
	RemoveFlag(flag);
	for (int i = 0; i < 2; i++) {
		if (children[i]) {
			children[i]->RemoveFlagRecurse(flag);
		}
	}
}

// An explicit stack: the connected region can hold every leaf of a map.
void kaBrushBSPNode::RemoveFlagFlood(int flag) {
	std::vector<kaBrushBSPNode *> stack{this};
	RemoveFlag(flag);
	while (!stack.empty()) {
		kaBrushBSPNode *node = stack.back();
		stack.pop_back();
		for (kaBrushBSPPortal *p = node->portals; p; p = p->NextOn(node)) {
			kaBrushBSPNode *other = p->Other(node);
			// Spreads only through nodes that still have the flag, so the flagged region must hang
			// together through portals. Clearing the flag before pushing keeps a node from going
			// on the stack twice.
			if (other && (other->flags & flag)) {
				other->RemoveFlag(flag);
				stack.push_back(other);
			}
		}
	}
}

void kaBrushBSPNode::RemoveFlagRecurseFlood(int flag) {
	RemoveFlag(flag);
	if (!children[0]) {
		RemoveFlagFlood(flag);
		return;
	}
	children[0]->RemoveFlagRecurseFlood(flag);
	children[1]->RemoveFlagRecurseFlood(flag);
}

// Combines the sides of the portal windings. A winding on or across the plane decides at once;
// otherwise one portal in front and another behind make a crossing. A node without portals gives
// SIDE_BACK.
int kaBrushBSPNode::PlaneSide(const kaPlane &plane, float epsilon) const {
	bool front = false, back = false;
	for (const kaBrushBSPPortal *p = portals; p; p = p->NextOn(this)) {
		const int side = p->winding->PlaneSide(plane, epsilon);
		if (side == SIDE_ON || side == SIDE_CROSS) {
			return side;
		}
		if (side == SIDE_FRONT) {
			if (back) {
				return SIDE_CROSS;
			}
			front = true;
		} else {
			if (front) {
				return SIDE_CROSS;
			}
			back = true;
		}
	}
	return front ? SIDE_FRONT : SIDE_BACK;
}

// Without portals the bounds come back cleared.
kaBounds kaBrushBSPNode::GetPortalBounds() const {
	kaBounds bounds;
	bounds.Clear();
	for (const kaBrushBSPPortal *p = portals; p; p = p->NextOn(this)) {
		for (int i = 0; i < p->winding->GetNumPoints(); i++) {
			bounds.AddPoint((*p->winding)[i].ToVec3());
		}
	}
	return bounds;
}

// Averages the portal centers and checks that this point lies on the inner side of every portal
// plane, as it must in a convex cell. A leaf without portals passes.
bool kaBrushBSPNode::TestLeafNode() const {
	kaVec3 center(0.0f, 0.0f, 0.0f);
	int n = 0;
	for (const kaBrushBSPPortal *p = portals; p; p = p->NextOn(this)) {
		center += p->winding->GetCenter();
		n++;
	}
	if (n == 0) {
		return true;
	}
	center *= 1.0f / float(n);
	for (const kaBrushBSPPortal *p = portals; p; p = p->NextOn(this)) {
		if (PlaneToward(p, this).Distance(center) < 0.0f) {
			return false;
		}
	}
	return true;
}

// Cuts a portalized leaf in two. The plane's polygon is clipped by the leaf's portals first; if
// nothing of it is left, the plane misses the leaf and false is returned before the node has been
// changed.
bool kaBrushBSPNode::Split(const kaPlane &splitPlane, int splitPlaneNum) {
	kaWinding *mid = new kaWinding(splitPlane.Normal(), splitPlane.Dist());
	for (kaBrushBSPPortal *p = portals; p && mid; p = p->NextOn(this)) {
		mid = mid->Clip(PlaneToward(p, this), kaBrushBSPNode::ON_EPSILON, false);
	}
	if (!mid) {
		return false;
	}

	for (int i = 0; i < 2; i++) {
		children[i] = new kaBrushBSPNode;
		children[i]->contents = contents;
		children[i]->flags = flags;
		children[i]->parent = this;
	}

	// Each turn takes the head portal off the chain and links its pieces to the children, not to
	// this node, so the chain runs empty.
	while (portals) {
		kaBrushBSPPortal *p = portals;
		kaBrushBSPPortal *front, *back;
		p->Split(splitPlane, &front, &back);
		// The pieces keep the side their parent portal had. Swapping the nodes would make the
		// plane normal point out of node 0.
		if (p->nodes[1] == this) {
			if (front) {
				front->AddToNodes(p->nodes[0], children[0]);
			}
			if (back) {
				back->AddToNodes(p->nodes[0], children[1]);
			}
		} else {
			if (front) {
				front->AddToNodes(children[0], p->nodes[1]);
			}
			if (back) {
				back->AddToNodes(children[1], p->nodes[1]);
			}
		}
		Unlink(p);
		delete p;
	}

	// The clipped polygon becomes the portal between the halves, with the front child as node 0 to
	// match the plane's normal.
	kaBrushBSPPortal *p = new kaBrushBSPPortal;
	p->plane = splitPlane;
	p->planeNum = splitPlaneNum;
	p->winding = mid;
	p->AddToNodes(children[0], children[1]);

	plane = splitPlane;
	return true;
}

// ---------------------------------------------------------------- the tree

kaBrushBSP::kaBrushBSP()
	: root(nullptr), outside(nullptr), numGridCells(0), numSplits(0), numGridCellSplits(0), numPrunedSplits(0),
	  numPortals(0), solidLeafNodes(0), outsideLeafNodes(0), insideLeafNodes(0), numMergedPortals(0),
	  numInsertedPoints(0), leakOrigin(0.0f, 0.0f, 0.0f), brushMapContents(0), brushMap(nullptr),
	  chopAllowed(nullptr), mergeAllowed(nullptr) {
	treeBounds.Clear();
	portalPlanes.SetGranularity(16);
}

// The order matters: a leaf merged from several may hang below several nodes, and Free_r would
// delete it once for each of them. Dropping the extra references first leaves every node with a
// single owner.
kaBrushBSP::~kaBrushBSP() {
	RemoveMultipleLeafNodeReferences_r(root);
	Free_r(root);
	delete outside;
	delete brushMap;
}

void kaBrushBSP::RemoveMultipleLeafNodeReferences_r(kaBrushBSPNode *node) {
	if (!node) {
		return;
	}
	// a node whose two children became one leaf (the root after merging its
	// halves, which no node above can replace) names it once
	if (node->children[1] && node->children[1] == node->children[0]) {
		node->children[1] = nullptr;
	}
	for (int i = 0; i < 2; i++) {
		kaBrushBSPNode *child = node->children[i];
		if (!child) {
			continue;
		}
		// The parent pointer names the one owner of a shared leaf; any other node pointing at it
		// lets go.
		if (child->parent != node) {
			node->children[i] = nullptr;
		} else {
			RemoveMultipleLeafNodeReferences_r(child);
		}
	}
}

// Children before their node, since the node's destructor does not touch them.
void kaBrushBSP::Free_r(kaBrushBSPNode *node) {
	if (!node) {
		return;
	}
	Free_r(node->children[0]);
	Free_r(node->children[1]);
	delete node;
}

// To be called before Build, which writes the volumes of leaves that have one of these content
// bits and closes the map when it is done.
void kaBrushBSP::WriteBrushMap(const kaStr &fileName, const kaStr &ext, int contents) {
	delete brushMap;
	brushMap = new kaBrushMap(fileName, ext);
	brushMapContents = contents;
}

// A brush that cannot bound a cell (no windings, no volume, beyond the world)
// would stop the build on an assertion or an error halfway; it is left out
// instead. Flat patch brushes carry one winding by design and stay.
void kaBrushBSP::RemoveDegenerateBrushes(kaBrushList &list) {
	kaBrushList keep;
	// The next brush is read first, because the current one is either chained into another list or
	// deleted.
	for (kaBrush *b = list.Head(), *next; b; b = next) {
		next = b->Next();
		bool usable = b->WindingsValid() && !b->GetBounds().IsCleared();
		for (int i = 0; i < 3 && usable; i++) {
			usable = b->GetBounds()[0][i] >= -MAX_WORLD_COORD && b->GetBounds()[1][i] <= MAX_WORLD_COORD;
		}
		if (usable && !(b->GetFlags() & BFL_PATCH)) {
			int withWinding = 0;
			for (int i = 0; i < b->GetNumSides(); i++) {
				withWinding += b->GetSide(i)->GetWinding() != nullptr;
			}
			// Fewer than four faces cannot enclose a volume, and a brush under one cubic unit is
			// dropped as well.
			usable = withWinding >= 4 && b->GetVolume() >= MIN_BRUSH_VOLUME;
		}
		if (usable) {
			keep.AddToTail(b);
		} else {
			common->Warning("brush primitive %d on entity %d is degenerate", b->GetPrimitiveNum(), b->GetEntityNum());
			delete b;
		}
	}
	list = keep;
}

// Takes the brushes over: the list is passed by value but its copy chains the same brushes, and
// they are freed while the tree grows. The caller must not use or free them afterwards.
void kaBrushBSP::Build(kaBrushList brushList, int skipContents, kaBrushPredicate chopAllowed,
	kaBrushPredicate mergeAllowed) {
	RemoveDegenerateBrushes(brushList);
	common->Printf("[Brush BSP]\n");
	common->Printf("%6d brushes\n", brushList.Num());

	numGridCells = 1;  // the root, until the grid cuts it
	this->chopAllowed = chopAllowed;
	this->mergeAllowed = mergeAllowed;

	treeBounds = brushList.GetBounds();
	root = new kaBrushBSPNode;
	root->brushList = brushList;
	root->volume = new kaBrush;
	// The volume is a box brush as large as the whole cell. It is split along with the brushes, so
	// every node under construction knows its own shape.
	root->volume->FromBounds(treeBounds);
	root->parent = nullptr;

	kaList<kaBrushBSPNode *> gridCells;
	gridCells.SetGranularity(16);
	BuildGrid_r(gridCells, root);
	// While the grid was cut this counted all cells, for the limit; from here on it counts only
	// the cells that hold brushes.
	numGridCells = gridCells.Num();
	common->Printf("\r%6d grid cells\n", gridCells.Num());

	common->Printf("\r%6d %%", 0);
	for (int i = 0; i < gridCells.Num(); i++) {
		DisplayRealTimeString("\r%6d", i * 100 / gridCells.Num());
		ProcessGridCell(gridCells[i], skipContents);
	}
	common->Printf("\r%6d %%\n", 100);
	common->Printf("\r%6d splits\n", numSplits);

	delete brushMap;
	brushMap = nullptr;
}

// Cuts the node at multiples of the grid size until no axis has room for another cut, and collects
// the cells that still hold brushes. A cell without brushes becomes an empty leaf at once and
// needs no further work.
void kaBrushBSP::BuildGrid_r(kaList<kaBrushBSPNode *> &gridCells, kaBrushBSPNode *node) {
	if (node->brushList.IsEmpty()) {
		delete node->volume;
		node->volume = nullptr;
		node->children[0] = node->children[1] = nullptr;
		return;
	}

	if (numGridCells >= MAX_GRID_CELLS) {
		gridCells.Append(node);
		return;
	}
	const kaBounds &bounds = node->volume->GetBounds();
	int axis;
	float dist = 0.0f;
	for (axis = 0; axis < 3; axis++) {
		const float min = bounds[0][axis], max = bounds[1][axis];
		const float half = (max - min) * 0.5f;
		// Finds the next grid line above min, or above the middle when the cell is more than two
		// grid steps wide, so that wide cells are roughly halved instead of sliced from one end.
		// From -1000 to 1000, half is 1000, the start is 0 and the cut lies at 512. From 100 to
		// 700, half is 300, the start stays at 100 and the cut is again 512.
		dist = BSP_GRID_SIZE * (std::floor((min + (half > BSP_GRID_SIZE ? half : 0.0f)) / BSP_GRID_SIZE) + 1.0f);
		// The cut must leave more than a unit on both sides. This also ends the recursion: a cell
		// from 100 to 512 gets 512 again, which is not below 511.
		if (dist > min + 1.0f && dist < max - 1.0f) {
			break;
		}
	}
	if (axis >= 3) {
		gridCells.Append(node);
		return;
	}

	numSplits++;
	numGridCells++;
	kaVec3 normal(0.0f, 0.0f, 0.0f);
	normal[axis] = 1.0f;
	// The last number is the negated distance, so a cut at x = 512 is (1, 0, 0, -512). The
	// distance is a whole multiple of the grid size, so the cast to int loses nothing.
	node->plane = kaPlane(normal.x, normal.y, normal.z, -float(int(dist)));

	for (int i = 0; i < 2; i++) {
		node->children[i] = new kaBrushBSPNode;
		node->children[i]->parent = node;
	}
	// Plane number -1 marks faces that belong to no plane of the list; the splitter search passes
	// over negative numbers.
	node->volume->Split(node->plane, -1, &node->children[0]->volume, &node->children[1]->volume);
	// No splitter search has run yet, so there are no saved plane sides to use and the last
	// argument is false.
	node->brushList.Split(node->plane, -1, node->children[0]->brushList, node->children[1]->brushList, false);
	// the grid planes are never chosen again
	node->children[0]->brushList.SetFlagOnFacingBrushSides(node->plane, SFL_USED_SPLITTER);
	node->children[1]->brushList.SetFlagOnFacingBrushSides(node->plane, SFL_USED_SPLITTER);
	// The children have pieces of their own by now, so the uncut brushes and the volume can go.
	node->brushList.Free();
	delete node->volume;
	node->volume = nullptr;

	BuildGrid_r(gridCells, node->children[0]);
	BuildGrid_r(gridCells, node->children[1]);
}

// Grows the subtree of one cell. Brushes are chopped and planes gathered per cell, which keeps the
// splitter search to the planes that occur there.
void kaBrushBSP::ProcessGridCell(kaBrushBSPNode *node, int skipContents) {
	numGridCellSplits = 0;
	node->brushList.Chop(chopAllowed);
	kaPlaneSet planeList;
	// Must follow the chopping, which replaces brushes by pieces; the plane numbers used below
	// index this list.
	node->brushList.CreatePlaneList(planeList);
	// One array serves the whole recursion, because FindSplitter resets it at the start of each
	// search and nothing reads it afterwards.
	std::unique_ptr<bool[]> testedSplitters(new bool[planeList.Num() > 0 ? planeList.Num() : 1]);
	BuildBrushBSP_r(node, planeList, testedSplitters.get(), skipContents);
}

kaBrushBSPNode *kaBrushBSP::BuildBrushBSP_r(kaBrushBSPNode *node, const kaPlaneSet &planeList, bool *testedSplitters,
	int skipContents) {
	splitterStats_s stats;
	// Besides the plane number, the search leaves in each brush the side it has to the winning
	// plane. SetSplitterUsed and the brush split below depend on that.
	const int planeNum = FindSplitter(node, planeList, testedSplitters, stats);

	if (planeNum == -1) {
		// No plane divides the cell any more, so it becomes a leaf holding the union of its
		// brushes' contents. The volume is written before it is freed.
		node->SetContentsFromBrushes();
		if (brushMap && (node->contents & brushMapContents)) {
			brushMap->WriteBrush(node->volume);
		}
		node->brushList.Free();
		delete node->volume;
		node->volume = nullptr;
		node->children[0] = node->children[1] = nullptr;
		return node;
	}

	numSplits++;
	numGridCellSplits++;
	SetSplitterUsed(node, planeNum);

	node->plane = planeList[planeNum];
	for (int i = 0; i < 2; i++) {
		node->children[i] = new kaBrushBSPNode;
		node->children[i]->parent = node;
	}
	node->volume->Split(node->plane, -1, &node->children[0]->volume, &node->children[1]->volume);
	// Passing true reuses the sides saved by FindSplitter instead of classifying the brushes
	// again.
	node->brushList.Split(node->plane, -1, node->children[0]->brushList, node->children[1]->brushList, true);
	node->brushList.Free();
	delete node->volume;
	node->volume = nullptr;

	node->children[0] = BuildBrushBSP_r(node->children[0], planeList, testedSplitters, skipContents);
	node->children[1] = BuildBrushBSP_r(node->children[1], planeList, testedSplitters, skipContents);

	// two leaves of the skip contents make one
	if (node->children[0]->contents & node->children[1]->contents & skipContents) {
		// Both leaves must share a skip bit: with skip contents 1, leaves of contents 1 and 3 join
		// into a leaf of contents 3, while 1 and 2 stay apart. A node that stays split keeps
		// contents 0 and so fails the test one level up, whereas a joined one can join again with
		// its sibling.
		node->contents = node->children[0]->contents | node->children[1]->contents;
		delete node->children[0];
		delete node->children[1];
		node->children[0] = node->children[1] = nullptr;
		numSplits--;
		numGridCellSplits--;
	}
	return node;
}

// Retires the plane and its opposite in the brushes that have a face on it, found by the facing
// bit of the saved side. Must run after FindSplitter and while the node still has its brushes.
void kaBrushBSP::SetSplitterUsed(kaBrushBSPNode *node, int planeNum) {
	for (kaBrush *b = node->brushList.Head(); b; b = b->Next()) {
		if (!(b->GetSavedPlaneSide() & BRUSH_PLANESIDE_FACING)) {
			continue;
		}
		int numValidBrushSides = 0;
		for (int i = 0; i < b->GetNumSides(); i++) {
			kaBrushSide *side = b->GetSide(i);
			if (SamePlanePair(side->GetPlaneNum(), planeNum)) {
				side->SetFlag(SFL_USED_SPLITTER);
			} else if (!(side->GetFlags() & (SFL_SPLIT | SFL_USED_SPLITTER))) {
				numValidBrushSides++;
			}
		}
		// With no candidate face left the whole brush is flagged, so later searches skip it
		// without looking at its sides.
		if (numValidBrushSides == 0) {
			b->SetFlag(BFL_NO_VALID_SPLITTERS);
		}
	}
}

// Says on which side of the candidate plane the brush lies and adds its share to the statistics.
// The cheap bounds test comes first and settles brushes that are clear of the plane.
int kaBrushBSP::BrushSplitterStats(const kaBrush *brush, int planeNum, const kaPlaneSet &planeList,
	const bool *testedSplitters, splitterStats_s &stats) {
	const kaPlane &plane = planeList[planeNum];

	const int res = brush->GetBounds().PlaneSide(plane, SPLITTER_EPSILON);
	if (res == SIDE_FRONT) {
		stats.numFront++;
		return BRUSH_PLANESIDE_FRONT;
	}
	if (res == SIDE_BACK) {
		stats.numBack++;
		return BRUSH_PLANESIDE_BACK;
	}
	if (brush->GetNumSides() == 0) {
		return BRUSH_PLANESIDE_BOTH;
	}

	for (int i = 0; i < brush->GetNumSides(); i++) {
		const int sideNum = brush->GetSide(i)->GetPlaneNum();
		if (SamePlanePair(sideNum, planeNum)) {
			stats.numFacing++;
			// A brush lies behind its own side planes. If it has this very plane it is at the
			// back; if it has the opposite one it is in front. Either way the plane touches a face
			// and does not cut the brush.
			if (sideNum == planeNum) {
				stats.numBack++;
				return BRUSH_PLANESIDE_BACK | BRUSH_PLANESIDE_FACING;
			}
			stats.numFront++;
			return BRUSH_PLANESIDE_FRONT | BRUSH_PLANESIDE_FACING;
		}
	}

	const int splitsBefore = stats.numSplits;
	float brushFront = 0.0f, brushBack = 0.0f;
	for (int i = 0; i < brush->GetNumSides(); i++) {
		const kaBrushSide *side = brush->GetSide(i);
		// Faces that were made by a split, have served already or were tried earlier in this
		// search do not add to the split count.
		if (side->GetFlags() & (SFL_SPLIT | SFL_USED_SPLITTER)) {
			continue;
		}
		const int sideNum = side->GetPlaneNum();
		if (sideNum < 0 || testedSplitters[sideNum] || testedSplitters[sideNum ^ 1]) {
			continue;
		}
		const kaWinding *w = side->GetWinding();
		if (!w) {
			continue;
		}
		float dFront = 0.0f, dBack = 0.0f;
		for (int j = 0; j < w->GetNumPoints(); j++) {
			const float d = plane.Distance((*w)[j].ToVec3());
			if (d > dFront) {
				dFront = d;
			} else if (d < dBack) {
				dBack = d;
			}
		}
		// A face with points at distances -3 and 5 counts as split; one from -0.05 to 5 only
		// touches the plane within the tolerance and does not.
		if (dFront > SPLITTER_EPSILON && dBack < -SPLITTER_EPSILON) {
			stats.numSplits++;
		}
		if (dFront > brushFront) {
			brushFront = dFront;
		} else if (dBack < brushBack) {
			brushBack = dBack;
		}
	}
	// a split that leaves a sliver thinner than a unit
	if (stats.numSplits > splitsBefore && (brushFront < 1.0f || brushBack > -1.0f)) {
		stats.epsilonBrushes++;
	}
	return BRUSH_PLANESIDE_BOTH;
}

// Scores each candidate plane of the node once and returns the number of the best, or -1 when none
// divides the node. The brushes then hold their side to the winner in savedPlaneSide; planeSide is
// scratch space that every candidate overwrites.
int kaBrushBSP::FindSplitter(kaBrushBSPNode *node, const kaPlaneSet &planeList, bool *testedSplitters,
	splitterStats_s &bestStats) {
	for (int i = 0; i < planeList.Num(); i++) {
		testedSplitters[i] = false;
	}
	int bestSplitter = -1;
	int bestValue = -99999999;

	for (kaBrush *brush = node->brushList.Head(); brush; brush = brush->Next()) {
		if (brush->GetFlags() & BFL_NO_VALID_SPLITTERS) {
			continue;
		}
		for (int i = 0; i < brush->GetNumSides(); i++) {
			const kaBrushSide *side = brush->GetSide(i);
			if (side->GetFlags() & (SFL_SPLIT | SFL_USED_SPLITTER)) {
				continue;
			}
			const int planeNum = side->GetPlaneNum();
			if (planeNum < 0 || testedSplitters[planeNum] || testedSplitters[planeNum ^ 1]) {
				continue;
			}
			// A plane and its opposite cut the node in the same way, so trying one settles both.
			testedSplitters[planeNum] = testedSplitters[planeNum ^ 1] = true;

			const kaPlane &plane = planeList[planeNum];
			// A plane that does not pass through the cell would leave one child without volume.
			// With null pointers the split only classifies.
			if (node->volume->Split(plane, planeNum, nullptr, nullptr) != SIDE_CROSS) {
				continue;
			}

			splitterStats_s stats = {0, 0, 0, 0, 0};
			// A facing brush is worth 20 points for the plane types below PLANETYPE_ZEROX and 15
			// for the rest, so those types win when the other counts are alike.
			const int typeFactor = plane.Type() < PLANETYPE_ZEROX ? 20 : 15;
			int remaining = node->brushList.NumSides();
			bool abandoned = false;
			for (kaBrush *b = node->brushList.Head(); b; b = b->Next()) {
				if (b->GetFlags() & BFL_NO_VALID_SPLITTERS) {
					b->SetPlaneSide(BRUSH_PLANESIDE_BOTH);
				} else {
					b->SetPlaneSide(BrushSplitterStats(b, planeNum, planeList, testedSplitters, stats));
				}
				// A brush adds at most one to numFacing and has at least one side when it does, so
				// the sides still to come are an upper bound for what the score can gain.
				remaining -= b->GetNumSides();
				// even the best outcome for the rest cannot win
				if (typeFactor * (stats.numFacing + remaining) - 10 * stats.numSplits - 1000 * stats.epsilonBrushes <
					bestValue) {
					// Breaking off leaves planeSide half updated, which does no harm because it is
					// saved only for a new best plane.
					abandoned = true;
					break;
				}
			}
			if (abandoned) {
				continue;
			}
			const int balance = stats.numFront - stats.numBack;
			// Faces on the plane count for it; split faces, imbalance and slivers count against
			// it. With factor 20, 3 facing, 2 splits, 6 in front and 4 behind, the value is 60 -
			// 20 - 2 = 38; a single sliver brush would bring it down to -962.
			const int value = typeFactor * stats.numFacing - 10 * stats.numSplits - (balance < 0 ? -balance : balance) -
				1000 * stats.epsilonBrushes;
			// On equal values the plane found first stays.
			if (value > bestValue) {
				bestStats = stats;
				for (kaBrush *b = node->brushList.Head(); b; b = b->Next()) {
					b->SetSavedPlaneSide(b->GetPlaneSide());
				}
				bestSplitter = planeNum;
				bestValue = value;
			}
		}
	}
	return bestSplitter;
}

// ---------------------------------------------------------------- portalization

void kaBrushBSP::Portalize() {
	common->Printf("[Portalize BSP]\n");
	// Each split adds two nodes to the root: 5 splits with 1 pruned make 4 * 2 + 1 = 9 nodes.
	common->Printf("%6d nodes\n", (numSplits - numPrunedSplits) * 2 + 1);
	numPortals = 0;
	MakeOutsidePortals();
	MakeTreePortals_r(root);
	common->Printf("\r%6d nodes portalized\n", numPortals);
}

void kaBrushBSP::MakeOutsidePortals() {
	const kaBounds bounds = treeBounds.Expand(OUTSIDE_PADDING);
	for (int i = 0; i < 3; i++) {
		// Cleared bounds have their minimum above their maximum and stay so after the padding;
		// they mean that there were no brushes.
		if (bounds[0][i] > bounds[1][i]) {
			common->Error("empty BSP tree");
		}
	}

	outside = new kaBrushBSPNode;

	kaBrushBSPPortal *p[6];
	for (int i = 0; i < 3; i++) {
		kaVec3 normal(0.0f, 0.0f, 0.0f);
		normal[i] = 1.0f;
		p[i] = new kaBrushBSPPortal;
		// The six planes face into the box, so the root is the front node and the outside node the
		// back one.
		p[i]->plane = kaPlane(normal, bounds[0][i]);
		p[i]->winding = new kaWinding(p[i]->plane);
		p[i]->AddToNodes(root, outside);

		normal[i] = -1.0f;
		p[i + 3] = new kaBrushBSPPortal;
		// For the upper face the normal is negated and so is the distance: the face x = 544
		// becomes normal -1 with distance -544.
		p[i + 3]->plane = kaPlane(normal, -bounds[1][i]);
		p[i + 3]->winding = new kaWinding(p[i + 3]->plane);
		p[i + 3]->AddToNodes(root, outside);
	}
	for (int i = 0; i < 6; i++) {
		// Each polygon starts far larger than the box, and clipping by the other five planes cuts
		// it down to one face.
		for (int j = 0; j < 6 && p[i]->winding; j++) {
			if (j != i) {
				p[i]->winding = p[i]->winding->Clip(p[j]->plane, 0.1f, false);
			}
		}
	}
}

void kaBrushBSP::MakeTreePortals_r(kaBrushBSPNode *node) {
	// Despite its name, this counts the nodes visited.
	numPortals++;
	DisplayRealTimeString("\r%6d", numPortals);

	const kaBounds bounds = node->GetPortalBounds();
	for (int i = 0; i < 3; i++) {
		if (bounds[0][i] < -MAX_WORLD_COORD || bounds[1][i] > MAX_WORLD_COORD) {
			// Only a warning; the node is portalized all the same.
			common->Warning("node with unbounded volume");
			break;
		}
	}
	if (IsLeaf(node)) {
		return;
	}
	// The order is fixed: the dividing portal is clipped by the node's own portals, which
	// SplitNodePortals then moves to the children. The children in turn need those portals before
	// their own turn comes.
	MakeNodePortal(node);
	SplitNodePortals(node);
	MakeTreePortals_r(node->children[0]);
	MakeTreePortals_r(node->children[1]);
}

kaWinding *kaBrushBSP::BaseWindingForNode(kaBrushBSPNode *node) {
	kaWinding *w = new kaWinding(node->plane.Normal(), node->plane.Dist());
	for (kaBrushBSPNode *n = node, *p = node->parent; p && w; n = p, p = p->parent) {
		// Climbs to the root and keeps the part of the polygon on this node's side of each
		// ancestor: child 0 lies in front of the plane, child 1 behind it.
		w = w->Clip(p->children[0] == n ? p->plane : -p->plane, 0.001f, false);
	}
	return w;
}

// Builds the portal between the two children from the node's splitting plane, cut down by the
// ancestors' planes and then by the portals around the node. If nothing or only a tiny polygon is
// left, the children get no portal between them.
void kaBrushBSP::MakeNodePortal(kaBrushBSPNode *node) {
	kaWinding *w = BaseWindingForNode(node);
	for (kaBrushBSPPortal *p = node->portals; p && w;) {
		kaPlane plane;
		kaBrushBSPPortal *next = nullptr;
		if (p->nodes[0] == node) {
			plane = p->plane;
			next = p->next[0];
		} else if (p->nodes[1] == node) {
			plane = -p->plane;
			next = p->next[1];
		} else {
			common->Error("MakeNodePortal: mislinked portal");
		}
		w = w->Clip(plane, 0.1f, false);
		p = next;
	}
	if (!w) {
		return;
	}
	if (w->IsTiny()) {
		delete w;
		return;
	}
	kaBrushBSPPortal *portal = new kaBrushBSPPortal;
	portal->plane = node->plane;
	portal->winding = w;
	portal->AddToNodes(node->children[0], node->children[1]);
}

// Hands the node's portals to its children, dividing those that the splitting plane crosses.
// Afterwards the node's own chain is empty.
void kaBrushBSP::SplitNodePortals(kaBrushBSPNode *node) {
	for (kaBrushBSPPortal *p = node->portals, *nextPortal; p; p = nextPortal) {
		int side = 0;
		if (p->nodes[0] == node) {
			side = 0;
		} else if (p->nodes[1] == node) {
			side = 1;
		} else {
			common->Error("kaBrushBSP::SplitNodePortals: mislinked portal");
		}
		// Read before the unlinking, which takes the portal out of the chain.
		nextPortal = p->next[side];
		kaBrushBSPNode *other = p->nodes[!side];
		Unlink(p);

		kaWinding *frontWinding = nullptr, *backWinding = nullptr;
		p->winding->Split(node->plane, 0.001f, &frontWinding, &backWinding);
		// Tiny pieces are dropped. If that leaves one piece the portal moves over unsplit, and if
		// it leaves none the portal is deleted.
		if (frontWinding && frontWinding->IsTiny()) {
			delete frontWinding;
			frontWinding = nullptr;
		}
		if (backWinding && backWinding->IsTiny()) {
			delete backWinding;
			backWinding = nullptr;
		}

		if (!frontWinding && !backWinding) {
			delete p;
			continue;
		}
		if (!backWinding || !frontWinding) {
			// one piece: the portal keeps its whole winding
			delete frontWinding;
			delete backWinding;
			kaBrushBSPNode *child = node->children[backWinding ? 1 : 0];
			if (side == 0) {
				p->AddToNodes(child, other);
			} else {
				p->AddToNodes(other, child);
			}
			continue;
		}

		kaBrushBSPPortal *np = new kaBrushBSPPortal;
		np->plane = p->plane;
		np->planeNum = p->planeNum;
		np->flags = p->flags;
		np->faceNum = p->faceNum;
		np->winding = backWinding;
		delete p->winding;
		// The old portal becomes the front piece and the new one the back piece. Both keep the
		// side the node had, so their normals still point into node 0.
		p->winding = frontWinding;
		if (side == 0) {
			p->AddToNodes(node->children[0], other);
			np->AddToNodes(node->children[1], other);
		} else {
			p->AddToNodes(other, node->children[0]);
			np->AddToNodes(other, node->children[1]);
		}
	}
}

// ---------------------------------------------------------------- flood and outside

// Depth first, with an explicit stack that visits the portals in chain order
// and gives every node the depth of the recursive walk: the flood reaches
// every open leaf of a map, too deep for the call stack.
void kaBrushBSP::FloodThroughPortals_r(kaBrushBSPNode *node, int contents, int depth) {
	if (!node) {
		common->Error("FloodThroughPortals_r: NULL node\n");
	}
	if (node->occupied) {
		common->Error("FloodThroughPortals_r: node already occupied\n");
	}
	struct Frame {
		kaBrushBSPNode *node;
		kaBrushBSPPortal *portal;
	};
	std::vector<Frame> stack;
	node->occupied = depth;
	stack.push_back({node, node->portals});
	while (!stack.empty()) {
		Frame &top = stack.back();
		kaBrushBSPPortal *p = top.portal;
		if (!p) {
			stack.pop_back();
			continue;
		}
		kaBrushBSPNode *n = top.node;
		// The frame is advanced before the push, because push_back may move the stack's storage
		// and leave the reference to the top dangling.
		top.portal = p->NextOn(n);
		kaBrushBSPNode *other = p->Other(n);
		if (!other || other->occupied || (other->contents & contents)) {
			continue;
		}
		other->occupied = n->occupied + 1;
		stack.push_back({other, other->portals});
	}
}

// Walks down to the leaf holding the point, a point on a plane going to the front, and floods from
// there. False when that leaf has the blocking contents or an earlier flood already reached it.
bool kaBrushBSP::FloodFromOrigin(const kaVec3 &origin, int contents) {
	kaBrushBSPNode *node = root;
	while (node && !IsLeaf(node)) {
		node = node->children[node->plane.Distance(origin) >= 0.0f ? 0 : 1];
	}
	if (!node || (node->contents & contents) || node->occupied) {
		return false;
	}
	FloodThroughPortals_r(node, contents, 1);
	return true;
}

// Floods from the entities of the listed classes and succeeds when at least one of them lies in
// open space and none reaches the outside node. Needs Portalize, which makes that node.
bool kaBrushBSP::FloodFromEntities(const kaMapFile *mapFile, int contents, const kaList<kaStr> &classNames) {
	outside->occupied = 0;
	bool inside = false;
	int i;
	const char *className = "";
	for (i = 1; i < mapFile->GetNumEntities(); i++) {
		const kaMapEntity *entity = mapFile->GetEntity(i);
		kaVec3 origin;
		if (!entity->keyValues.GetVector("origin", "", origin)) {
			continue;
		}
		if (!entity->keyValues.GetString("classname", "", &className)) {
			continue;
		}
		int j;
		for (j = 0; j < classNames.Num(); j++) {
			if (classNames[j].Icmp(className) == 0) {
				break;
			}
		}
		if (j >= classNames.Num()) {
			continue;
		}
		// Raised by a unit, so that an origin resting on a floor is looked up in the space above
		// it.
		origin.z += 1.0f;
		if (FloodFromOrigin(origin, contents)) {
			inside = true;
		}
		// The first entity that gets out ends the search. Its origin is kept for LeakFile, and i
		// and className still name it in the warning below.
		if (outside->occupied) {
			leakOrigin = origin;
			break;
		}
	}
	if (!inside) {
		common->Warning("no entities inside");
		return false;
	}
	if (outside->occupied) {
		common->Warning("reached outside from entity %d (%s)", i, className);
		return false;
	}
	return true;
}

void kaBrushBSP::RemoveOutside_r(kaBrushBSPNode *node, int contents) {
	if (!node) {
		return;
	}
	if (!IsLeaf(node)) {
		RemoveOutside_r(node->children[0], contents);
		RemoveOutside_r(node->children[1], contents);
		return;
	}
	if (node->occupied) {
		insideLeafNodes++;
	} else if (node->contents & contents) {
		solidLeafNodes++;
	} else {
		outsideLeafNodes++;
		// A leaf neither reached nor solid lies outside the map and is filled with the contents,
		// so later passes treat it as solid.
		node->contents |= contents;
	}
}

bool kaBrushBSP::RemoveOutside(const kaMapFile *mapFile, int contents, const kaList<kaStr> &classNames) {
	common->Printf("[Remove Outside]\n");
	solidLeafNodes = outsideLeafNodes = insideLeafNodes = 0;
	// On a leak, or with no entity inside, the contents of the tree stay as they were.
	if (!FloodFromEntities(mapFile, contents, classNames)) {
		return false;
	}
	RemoveOutside_r(root, contents);
	common->Printf("%6d solid leaf nodes\n", solidLeafNodes);
	common->Printf("%6d outside leaf nodes\n", outsideLeafNodes);
	common->Printf("%6d inside leaf nodes\n", insideLeafNodes);
	return true;
}

// Writes the points of a path from the outside back to the entity that leaked. Does nothing unless
// a flood has reached the outside.
void kaBrushBSP::LeakFile(const kaStr &fileName) {
	if (!outside || !outside->occupied) {
		return;
	}
	kaStr path = fileName;
	path.SetFileExtension("lin");
	common->Printf("writing %s...\n", path.c_str());
	kaFile *f = fileSystem->OpenFileWrite(path.c_str(), "fs_devpath");
	if (!f) {
		common->Error("Couldn't open %s\n", path.c_str());
	}
	// back along falling flood depths, from the outside to the entity's leaf
	kaBrushBSPNode *node = outside;
	while (node->occupied > 1) {
		int best = node->occupied;
		kaBrushBSPPortal *bestPortal = nullptr;
		for (kaBrushBSPPortal *p = node->portals; p; p = p->NextOn(node)) {
			const int occupied = p->Other(node)->occupied;
			// Takes the neighbour with the lowest depth; 0 means never reached. From depth 7 with
			// neighbours at 6, 3 and 0 the step goes to 3, so the line can be shorter than the
			// flood's own path. Depth falls with each step, which ends the loop at 1, the entity's
			// leaf.
			if (occupied && occupied < best) {
				best = occupied;
				bestPortal = p;
			}
		}
		if (!bestPortal) {
			break;
		}
		const kaVec3 center = bestPortal->winding->GetCenter();
		f->Printf("%f %f %f\n", center.x, center.y, center.z);
		node = bestPortal->Other(node);
	}
	f->Printf("%f %f %f\n", leakOrigin.x, leakOrigin.y, leakOrigin.z);
	fileSystem->CloseFile(f);
}

void kaBrushBSP::PruneTree_r(kaBrushBSPNode *node, int contents) {
	if (!node || IsLeaf(node)) {
		return;
	}
	// Children first, so that a pair turned into a leaf can join with its own sibling in the same
	// pass.
	PruneTree_r(node->children[0], contents);
	PruneTree_r(node->children[1], contents);
	if (!(node->children[0]->contents & node->children[1]->contents & contents)) {
		return;
	}
	node->contents = node->children[0]->contents | node->children[1]->contents;
	for (int i = 0; i < 2; i++) {
		kaBrushBSPNode *child = node->children[i];
		while (kaBrushBSPPortal *p = child->portals) {
			const int side = p->nodes[1] == child;
			kaBrushBSPNode *other = p->nodes[!side];
			Unlink(p);
			// A portal between the two children lies inside the joined leaf and goes away. The
			// others move up to the node on the side they had, and since they leave the child's
			// chain the loop ends.
			if (other == node->children[!i]) {
				delete p;
			} else if (side == 0) {
				p->AddToNodes(node, other);
			} else {
				p->AddToNodes(other, node);
			}
		}
	}
	delete node->children[0];
	delete node->children[1];
	node->children[0] = node->children[1] = nullptr;
	numPrunedSplits++;
}

void kaBrushBSP::PruneTree(int contents) {
	numPrunedSplits = 0;
	common->Printf("[Prune BSP]\n");
	PruneTree_r(root, contents);
	common->Printf("%6d splits pruned\n", numPrunedSplits);
}

// ---------------------------------------------------------------- merging

void kaBrushBSP::SetPortalPlanes_r(kaBrushBSPNode *node, kaPlaneSet &planeList) {
	if (!node) {
		return;
	}
	for (kaBrushBSPPortal *p = node->portals; p; p = p->NextOn(node)) {
		// A portal is met from both of its nodes, and the second visit finds the number already
		// set.
		if (p->planeNum == -1) {
			p->planeNum = planeList.FindPlane(p->plane, PORTAL_PLANE_NORMAL_EPSILON, PORTAL_PLANE_DIST_EPSILON);
		}
	}
	SetPortalPlanes_r(node->children[0], planeList);
	SetPortalPlanes_r(node->children[1], planeList);
}

void kaBrushBSP::SetPortalPlanes() { SetPortalPlanes_r(root, portalPlanes); }

void kaBrushBSP::MergePortals(int skipContents) {
	numMergedPortals = 0;
	common->Printf("[Merge Portals]\n");
	// The merging below compares plane numbers, so these must be assigned first.
	SetPortalPlanes();
	MergePortals_r(root, skipContents);
	common->Printf("%6d portals merged\n", numMergedPortals);
}

void kaBrushBSP::MergePortals_r(kaBrushBSPNode *node, int skipContents) {
	if (!node || (node->contents & skipContents)) {
		return;
	}
	if (IsLeaf(node)) {
		MergeLeafNodePortals(node, skipContents);
		return;
	}
	MergePortals_r(node->children[0], skipContents);
	MergePortals_r(node->children[1], skipContents);
}

// Joins portals of one leaf in three steps, from the surest to the most particular. A join deletes
// a portal and changes the chain, so the scan starts over after each one until a full scan finds
// nothing.
void kaBrushBSP::MergeLeafNodePortals(kaBrushBSPNode *node, int skipContents) {
	// The absorbed portal also leaves the chain of its other node, so that neighbour loses this
	// link to the leaf.
	auto mergeInto = [this](kaBrushBSPPortal *p2) {
		Unlink(p2);
		delete p2;
		numMergedPortals++;
	};

	// portals to the same neighbour become their convex hull
	for (bool restart = true; restart;) {
		restart = false;
		for (kaBrushBSPPortal *p1 = node->portals; p1 && !restart; p1 = p1->NextOn(node)) {
			for (kaBrushBSPPortal *p2 = p1->NextOn(node); p2; p2 = p2->NextOn(node)) {
				if (p2->Other(node) == p1->Other(node)) {
					p1->winding->AddToConvexHull(p2->winding, p1->plane.Normal(), 0.1f);
					mergeInto(p2);
					restart = true;
					break;
				}
			}
		}
	}

	// all portals of one plane against skip contents become one
	for (bool restart = true; restart;) {
		restart = false;
		for (kaBrushBSPPortal *p1 = node->portals; p1 && !restart; p1 = p1->NextOn(node)) {
			if (!(p1->Other(node)->contents & skipContents)) {
				continue;
			}
			std::vector<kaBrushBSPPortal *> onPlane;
			bool allSkip = true;
			for (kaBrushBSPPortal *p2 = node->portals; p2; p2 = p2->NextOn(node)) {
				if (p2 == p1 || !SamePlanePair(p2->planeNum, p1->planeNum)) {
					continue;
				}
				// One portal on this plane that leads to open space forbids the join, since the
				// common hull could cover that opening.
				if (!(p2->Other(node)->contents & skipContents)) {
					allSkip = false;
					break;
				}
				// Collected first and merged afterwards, so the chain does not change while it is
				// being walked.
				onPlane.push_back(p2);
			}
			if (!allSkip || onPlane.empty()) {
				continue;
			}
			for (kaBrushBSPPortal *p2 : onPlane) {
				p1->winding->AddToConvexHull(p2->winding, p1->plane.Normal(), 0.1f);
				mergeInto(p2);
			}
			restart = true;
		}
	}

	// pairs against skip contents that join into one convex polygon
	for (bool restart = true; restart;) {
		restart = false;
		for (kaBrushBSPPortal *p1 = node->portals; p1 && !restart; p1 = p1->NextOn(node)) {
			if (!(p1->Other(node)->contents & skipContents)) {
				continue;
			}
			for (kaBrushBSPPortal *p2 = p1->NextOn(node); p2; p2 = p2->NextOn(node)) {
				if (!(p2->Other(node)->contents & skipContents) || !SamePlanePair(p2->planeNum, p1->planeNum)) {
					continue;
				}
				std::unique_ptr<kaWinding> reversed;
				const kaWinding *w2 = p2->winding;
				// The planes are known to be of one pair, so different numbers mean opposite
				// normals and opposite winding order. The merge gets a reversed copy, which is
				// freed at the end of the turn.
				if (p2->planeNum != p1->planeNum) {
					reversed.reset(p2->winding->Reverse());
					w2 = reversed.get();
				}
				kaWinding *joined = p1->winding->TryMerge(*w2, p1->plane.Normal(), false);
				if (joined) {
					delete p1->winding;
					p1->winding = joined;
					mergeInto(p2);
					restart = true;
					break;
				}
			}
		}
	}
}

// Joins the leaf on the other side of the portal into the one on the given side when their union
// is convex. On success the portal passed in and the second leaf are deleted, so the caller must
// not use either again; on failure nothing has changed.
bool kaBrushBSP::TryMergeLeafNodes(kaBrushBSPPortal *portal, int side) {
	kaBrushBSPNode *node1 = portal->nodes[side];
	kaBrushBSPNode *node2 = portal->nodes[side ^ 1];

	// the union must stay convex both ways
	for (int pass = 0; pass < 2; pass++) {
		const kaBrushBSPNode *n1 = pass == 0 ? node1 : node2;
		const kaBrushBSPNode *n2 = pass == 0 ? node2 : node1;
		for (const kaBrushBSPPortal *a = n1->portals; a; a = a->NextOn(n1)) {
			// Portals between the two leaves vanish in the union, so they do not take part in the
			// test.
			if (a->Other(n1) == n2) {
				continue;
			}
			const kaPlane plane = PlaneToward(a, n1);
			for (const kaBrushBSPPortal *b = n2->portals; b; b = b->NextOn(n2)) {
				if (b->Other(n2) == n1) {
					continue;
				}
				for (int k = 0; k < b->winding->GetNumPoints(); k++) {
					// Points of one leaf may lie up to 0.1 behind a plane of the other: -0.05
					// passes, -0.5 refuses the merge.
					if (plane.Distance((*b->winding)[k].ToVec3()) < -0.1f) {
						return false;
					}
				}
			}
		}
	}

	for (kaBrushBSPPortal *p = node1->portals, *next; p; p = next) {
		next = p->NextOn(node1);
		if (p->Other(node1) == node2) {
			Unlink(p);
			delete p;
		}
	}
	while (kaBrushBSPPortal *p = node2->portals) {
		const int s = p->nodes[1] == node2;
		kaBrushBSPNode *other = p->nodes[!s];
		Unlink(p);
		if (s == 0) {
			p->AddToNodes(node1, other);
		} else {
			p->AddToNodes(other, node1);
		}
	}

	kaBounds bounds;
	bounds.Clear();
	for (const kaBrushBSPPortal *p = node1->portals; p; p = p->NextOn(node1)) {
		kaBounds b;
		p->winding->GetBounds(b);
		bounds.AddBounds(b);
	}
	// Every reference to the second leaf must be replaced before it is deleted. The surviving leaf
	// may now be a child of several nodes, while its parent pointer still names only one.
	UpdateTreeAfterMerge_r(root, bounds, node2, node1);
	delete node2;
	return true;
}

// Looks for the old leaf only where the bounds of the merged leaf reach. Going down one side is
// done in the loop; recursion is needed only when the bounds are on or across a plane, for which
// the tolerance of 2 units is generous on purpose of finding all references.
void kaBrushBSP::UpdateTreeAfterMerge_r(kaBrushBSPNode *node, const kaBounds &bounds, kaBrushBSPNode *oldNode,
	kaBrushBSPNode *newNode) {
	while (node && node->children[0]) {
		for (int i = 0; i < 2; i++) {
			if (node->children[i] == oldNode) {
				node->children[i] = newNode;
			}
		}
		const int side = bounds.PlaneSide(node->plane, 2.0f);
		if (side == SIDE_FRONT) {
			node = node->children[0];
		} else if (side == SIDE_BACK) {
			node = node->children[1];
		} else {
			UpdateTreeAfterMerge_r(node->children[0], bounds, oldNode, newNode);
			node = node->children[1];
		}
	}
}

// Removes nodes whose two children have become the same leaf by putting the leaf in their place,
// from the bottom up so that the effect can climb. The root has no node above it and is left to
// the destructor.
void kaBrushBSP::PruneMergedTree_r(kaBrushBSPNode *node) {
	if (!node || IsLeaf(node)) {
		return;
	}
	PruneMergedTree_r(node->children[0]);
	PruneMergedTree_r(node->children[1]);
	for (int i = 0; i < 2; i++) {
		kaBrushBSPNode *child = node->children[i];
		if (!child || IsLeaf(child) || child->children[0] != child->children[1]) {
			continue;
		}
		kaBrushBSPNode *leaf = child->children[0];
		node->children[i] = leaf;
		// The parent pointer moves only when it named the node about to go. If the leaf belongs to
		// another node, that one stays its owner.
		if (leaf->parent == child) {
			leaf->parent = node;
		}
		child->children[0] = child->children[1] = nullptr;
		delete child;
	}
}

// ---------------------------------------------------------------- melting

void kaBrushBSP::RemoveLeafNodeColinearPoints(kaBrushBSPNode *node) {
	for (kaBrushBSPPortal *p = node->portals; p; p = p->NextOn(node)) {
		p->winding->RemoveColinearPoints(p->plane.Normal(), 0.1f);
	}
}

void kaBrushBSP::RemoveColinearPoints_r(kaBrushBSPNode *node, int skipContents) {
	if (!node || (node->contents & skipContents)) {
		return;
	}
	if (IsLeaf(node)) {
		RemoveLeafNodeColinearPoints(node);
		return;
	}
	RemoveColinearPoints_r(node->children[0], skipContents);
	RemoveColinearPoints_r(node->children[1], skipContents);
}

// Gathers the portal vertices inside the bounds from this leaf and the leaves connected to it. The
// visited flags it leaves behind must be cleared before the next flood.
void kaBrushBSP::MeltFlood_r(kaBrushBSPNode *node, int skipContents, kaBounds &bounds,
	kaVectorSet<kaVec3, 3> &vertexList) {
	node->flags |= NODE_VISITED;
	for (const kaBrushBSPPortal *p = node->portals; p; p = p->NextOn(node)) {
		// When the other leaf was visited, this portal's points were already gathered from there.
		if (p->Other(node)->flags & NODE_VISITED) {
			continue;
		}
		for (int i = 0; i < p->winding->GetNumPoints(); i++) {
			const kaVec3 point = (*p->winding)[i].ToVec3();
			if (bounds.ContainsPoint(point)) {
				vertexList.FindVector(point, VERTEX_MELT_EPSILON);
			}
		}
	}
	for (const kaBrushBSPPortal *p = node->portals; p; p = p->NextOn(node)) {
		kaBrushBSPNode *other = p->Other(node);
		if ((other->flags & NODE_VISITED) || (other->contents & skipContents)) {
			continue;
		}
		kaBounds b;
		p->winding->GetBounds(b);
		// The flood passes only through portals that touch the bounds, which keeps it near the
		// portal being melted.
		if (!b.IntersectsBounds(bounds)) {
			continue;
		}
		MeltFlood_r(other, skipContents, bounds, vertexList);
	}
}

// Inserts into each portal of the leaf the nearby vertices that lie on its edges, so that
// neighbouring polygons share their vertices along common edges.
void kaBrushBSP::MeltLeafNodePortals(kaBrushBSPNode *node, int skipContents, kaVectorSet<kaVec3, 3> &vertexList) {
	if (node->flags & NODE_DONE) {
		return;
	}
	node->flags |= NODE_DONE;
	for (kaBrushBSPPortal *p = node->portals; p; p = p->NextOn(node)) {
		// The portal was handled when the leaf on its other side was done.
		if (p->Other(node)->flags & NODE_DONE) {
			continue;
		}
		kaBounds bounds;
		p->winding->GetBounds(bounds);
		// Adds 2 * 32 * 0.1 = 6.4 units on each side. Even a flat portal then has bounds 12.8
		// units thick, and 32 hash divisions of that are 0.4 wide, well above the melting
		// tolerance.
		bounds.ExpandSelf(2.0f * VERTEX_MELT_HASH_SIZE * VERTEX_MELT_EPSILON);
		vertexList.Init(bounds[0], bounds[1], VERTEX_MELT_HASH_SIZE, 128);
		MeltFlood_r(node, skipContents, bounds, vertexList);
		// The visited leaves are connected through portals to this one, so a flood from here
		// reaches and clears them all.
		node->RemoveFlagFlood(NODE_VISITED);
		for (int i = 0; i < vertexList.Num(); i++) {
			if (p->winding->InsertPointIfOnEdge(vertexList[i], p->plane, 0.1f)) {
				numInsertedPoints++;
			}
		}
	}
	DisplayRealTimeString("\r%6d", numInsertedPoints);
}

void kaBrushBSP::MeltPortals_r(kaBrushBSPNode *node, int skipContents, kaVectorSet<kaVec3, 3> &vertexList) {
	if (!node || (node->contents & skipContents)) {
		return;
	}
	if (IsLeaf(node)) {
		MeltLeafNodePortals(node, skipContents, vertexList);
		return;
	}
	MeltPortals_r(node->children[0], skipContents, vertexList);
	MeltPortals_r(node->children[1], skipContents, vertexList);
}

void kaBrushBSP::MeltPortals(int skipContents) {
	kaVectorSet<kaVec3, 3> vertexList;
	numInsertedPoints = 0;
	common->Printf("[Melt Portals]\n");
	// Must come before the melting: the points inserted there lie on straight edges, and this step
	// would take them out again.
	RemoveColinearPoints_r(root, skipContents);
	MeltPortals_r(root, skipContents, vertexList);
	// Leaves marked done would be skipped by a later call.
	root->RemoveFlagRecurse(NODE_DONE);
	common->Printf("\r%6d points inserted\n", numInsertedPoints);
}
