// The brush BSP of the area-awareness compiler: a binary space partition of a
// map's brushes whose leaves are convex cells of space, each filled by brush
// contents or empty. The world is first cut on a 512-unit grid, then each grid
// cell grows its own BSP from the planes of its brush sides. Portals link the
// leaves where they touch; the portal graph is flooded from the map's
// entities to find the space inside the level, and tidied by merging and
// melting before it becomes areas and faces.
#pragma once

#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/containers/PlaneSet.h"
#include "kalib/containers/VectorSet.h"
#include "tools/compilers/aas/Brush.h"

class kaMapFile;
class kaBrushBSPNode;

// node flags; the low bits carry the area flags of the stored areas
const int NODE_VISITED = 1 << 30;
const int NODE_DONE = int(1u << 31);

class kaBrushBSPPortal {
	friend class kaBrushBSP;
	friend class kaBrushBSPNode;

public:
	kaBrushBSPPortal();
	~kaBrushBSPPortal();
	kaBrushBSPPortal(const kaBrushBSPPortal &) = delete;
	kaBrushBSPPortal &operator=(const kaBrushBSPPortal &) = delete;

	void AddToNodes(kaBrushBSPNode *front, kaBrushBSPNode *back);
	void RemoveFromNode(kaBrushBSPNode *l);
	void Flip();
	// SIDE_CROSS, SIDE_FRONT or SIDE_BACK; the pieces are new portals on no node.
	int Split(const kaPlane &splitPlane, kaBrushBSPPortal **front, kaBrushBSPPortal **back);

	const kaPlane &GetPlane() const { return plane; }
	void SetPlaneNum(int num) { planeNum = num; }
	int GetPlaneNum() const { return planeNum; }
	const kaWinding *GetWinding() const { return winding; }
	kaBrushBSPNode *GetNode(int side) const { return nodes[side]; }
	kaBrushBSPPortal *Next(int side) const { return next[side]; }
	// The portal after this one in the chain of node n.
	kaBrushBSPPortal *NextOn(const kaBrushBSPNode *n) const { return next[nodes[1] == n]; }
	// The node on the far side from n.
	kaBrushBSPNode *Other(const kaBrushBSPNode *n) const { return nodes[nodes[0] == n]; }
	int GetFlags() const { return flags; }
	void SetFlag(int flag) { flags |= flag; }
	void RemoveFlag(int flag) { flags &= ~flag; }
	void SetFaceNum(int num) { faceNum = num; }
	int GetFaceNum() const { return faceNum; }

private:
	kaPlane plane;
	int planeNum;
	kaWinding *winding;
	kaBrushBSPNode *nodes[2];
	kaBrushBSPPortal *next[2];
	int flags;
	int faceNum;
};

class kaBrushBSPNode {
	friend class kaBrushBSP;
	friend class kaBrushBSPPortal;

public:
	kaBrushBSPNode();
	~kaBrushBSPNode();
	kaBrushBSPNode(const kaBrushBSPNode &) = delete;
	kaBrushBSPNode &operator=(const kaBrushBSPNode &) = delete;

	void SetContentsFromBrushes();
	// Splits a leaf and its portals into two children; false when the plane
	// misses the leaf.
	bool Split(const kaPlane &splitPlane, int splitPlaneNum);
	// The side of the node's portal hull: SIDE_FRONT, SIDE_BACK or SIDE_CROSS.
	int PlaneSide(const kaPlane &plane, float epsilon = ON_EPSILON) const;
	kaBounds GetPortalBounds() const;
	bool TestLeafNode() const;

	const kaPlane &GetPlane() const { return plane; }
	void SetContents(int c) { contents = c; }
	int GetContents() const { return contents; }
	int GetFlags() const { return flags; }
	void SetFlag(int flag) { flags |= flag; }
	void RemoveFlag(int flag) { flags &= ~flag; }
	void RemoveFlagFlood(int flag);
	void RemoveFlagRecurse(int flag);
	void RemoveFlagRecurseFlood(int flag);
	kaBrushBSPNode *GetChild(int index) const { return children[index]; }
	kaBrushBSPNode *GetParent() const { return parent; }
	kaBrushBSPPortal *GetPortals() const { return portals; }
	void SetAreaNum(int num) { areaNum = num; }
	int GetAreaNum() const { return areaNum; }
	int GetOccupied() const { return occupied; }
	const kaBrushList &GetBrushList() const { return brushList; }

private:
	kaPlane plane;
	kaBrush *volume;
	int contents;
	kaBrushList brushList;
	kaBrushBSPNode *parent;
	kaBrushBSPNode *children[2];
	kaBrushBSPPortal *portals;
	int flags;
	int areaNum;
	int occupied;

	static constexpr float ON_EPSILON = 0.1f;
};

struct splitterStats_s {
	int numFront;
	int numBack;
	int numSplits;
	int numFacing;
	int epsilonBrushes;
};

class kaBrushBSP {
public:
	kaBrushBSP();
	~kaBrushBSP();
	kaBrushBSP(const kaBrushBSP &) = delete;
	kaBrushBSP &operator=(const kaBrushBSP &) = delete;

	// Builds the tree from the list, taking its brushes over.
	void Build(kaBrushList brushList, int skipContents, kaBrushPredicate chopAllowed,
		kaBrushPredicate mergeAllowed);
	// Before Build: the cells of the leaves with these contents go to a brush map.
	void WriteBrushMap(const kaStr &fileName, const kaStr &ext, int contents);

	void Portalize();
	// Floods from the entities of the given classes and makes every leaf the
	// flood did not reach solid; false when nothing stands inside or the map leaks.
	bool RemoveOutside(const kaMapFile *mapFile, int contents, const kaList<kaStr> &classNames);
	// Writes the path of the leak, when the flood reached the outside.
	void LeakFile(const kaStr &fileName);
	void PruneTree(int contents);

	void MergePortals(int skipContents);
	bool TryMergeLeafNodes(kaBrushBSPPortal *portal, int side);
	void PruneMergedTree_r(kaBrushBSPNode *node);
	void MeltPortals(int skipContents);

	kaBrushBSPNode *GetRootNode() const { return root; }
	kaBrushBSPNode *GetOutsideNode() const { return outside; }
	const kaBounds &GetTreeBounds() const { return treeBounds; }

	// counts of the last passes
	int NumSplits() const { return numSplits; }
	int NumGridCells() const { return numGridCells; }
	int NumPortals() const { return numPortals; }
	int NumPrunedSplits() const { return numPrunedSplits; }
	int NumMergedPortals() const { return numMergedPortals; }
	int NumInsertedPoints() const { return numInsertedPoints; }
	int SolidLeafNodes() const { return solidLeafNodes; }
	int OutsideLeafNodes() const { return outsideLeafNodes; }
	int InsideLeafNodes() const { return insideLeafNodes; }
	const kaVec3 &LeakOrigin() const { return leakOrigin; }

	bool FloodFromOrigin(const kaVec3 &origin, int contents);

private:
	kaBrushBSPNode *root;
	kaBrushBSPNode *outside;
	kaBounds treeBounds;
	kaPlaneSet portalPlanes;
	int numGridCells;
	int numSplits;
	int numGridCellSplits;
	int numPrunedSplits;
	int numPortals;
	int solidLeafNodes;
	int outsideLeafNodes;
	int insideLeafNodes;
	int numMergedPortals;
	int numInsertedPoints;
	kaVec3 leakOrigin;
	int brushMapContents;
	kaBrushMap *brushMap;
	kaBrushPredicate chopAllowed;
	kaBrushPredicate mergeAllowed;

	void RemoveMultipleLeafNodeReferences_r(kaBrushBSPNode *node);
	void Free_r(kaBrushBSPNode *node);
	void BuildGrid_r(kaList<kaBrushBSPNode *> &gridCells, kaBrushBSPNode *node);
	void ProcessGridCell(kaBrushBSPNode *node, int skipContents);
	kaBrushBSPNode *BuildBrushBSP_r(kaBrushBSPNode *node, const kaPlaneSet &planeList, bool *testedSplitters,
		int skipContents);
	int FindSplitter(kaBrushBSPNode *node, const kaPlaneSet &planeList, bool *testedSplitters,
		splitterStats_s &bestStats);
	int BrushSplitterStats(const kaBrush *brush, int planeNum, const kaPlaneSet &planeList,
		const bool *testedSplitters, splitterStats_s &stats);
	void SetSplitterUsed(kaBrushBSPNode *node, int planeNum);
	void RemoveDegenerateBrushes(kaBrushList &list);

	void MakeOutsidePortals();
	void MakeTreePortals_r(kaBrushBSPNode *node);
	void MakeNodePortal(kaBrushBSPNode *node);
	void SplitNodePortals(kaBrushBSPNode *node);
	kaWinding *BaseWindingForNode(kaBrushBSPNode *node);

	bool FloodFromEntities(const kaMapFile *mapFile, int contents, const kaList<kaStr> &classNames);
	void FloodThroughPortals_r(kaBrushBSPNode *node, int contents, int depth);
	void RemoveOutside_r(kaBrushBSPNode *node, int contents);
	void PruneTree_r(kaBrushBSPNode *node, int contents);

	void SetPortalPlanes();
	void SetPortalPlanes_r(kaBrushBSPNode *node, kaPlaneSet &planeList);
	void MergePortals_r(kaBrushBSPNode *node, int skipContents);
	void MergeLeafNodePortals(kaBrushBSPNode *node, int skipContents);
	void UpdateTreeAfterMerge_r(kaBrushBSPNode *node, const kaBounds &bounds, kaBrushBSPNode *oldNode,
		kaBrushBSPNode *newNode);

	void RemoveLeafNodeColinearPoints(kaBrushBSPNode *node);
	void RemoveColinearPoints_r(kaBrushBSPNode *node, int skipContents);
	void MeltFlood_r(kaBrushBSPNode *node, int skipContents, kaBounds &bounds, kaVectorSet<kaVec3, 3> &vertexList);
	void MeltLeafNodePortals(kaBrushBSPNode *node, int skipContents, kaVectorSet<kaVec3, 3> &vertexList);
	void MeltPortals_r(kaBrushBSPNode *node, int skipContents, kaVectorSet<kaVec3, 3> &vertexList);
};
