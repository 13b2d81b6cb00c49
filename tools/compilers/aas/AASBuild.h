// The area-awareness compiler: turns a map source file into one area file per
// monster size class. The brushes of the map are expanded by the size class's
// box and cut into a brush BSP; the leaves inside the level are split where
// floor meets drop and along ledges, merged back where that keeps them
// convex, stored as areas and faces, linked by reachabilities, grouped into
// clusters and written. The console commands runAAS, runAASDir and runReach
// drive it.
#pragma once

#include "kalib/Lib.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"
#include "tools/compilers/aas/Brush.h"
#include "tools/compilers/aas/BrushBSP.h"

class kaAASFileLocal;
class kaAASSettings;
class kaCmdArgs;
class kaHashIndex;
class kaLexer;
class kaMapBrush;
class kaMapEntity;
class kaMapFile;
class kaMapPatch;

// One node of the world-geometry BSP of the map's compiled world file. A
// child above 0 is a node, 0 is solid, below 0 an open leaf.
struct procNode_t {
	kaPlane plane;
	int children[2];
};

// A straight stretch of floor edge with the planes that bound the space a
// monster overhangs there; a point lies inside when it is behind every plane.
class kaLedge {
public:
	static const int MAX_PLANES = 8;

	kaLedge() {}
	kaLedge(const kaVec3 &v1, const kaVec3 &v2, const kaVec3 &gravityDir, kaBrushBSPNode *n);

	void AddPoint(const kaVec3 &v);
	bool PointBetweenBounds(const kaVec3 &v) const;
	void CreateBevels(const kaVec3 &gravityDir);
	void Expand(const kaBounds &bounds, float maxStepHeight);
	// The part of the winding inside the volume, new; null when none.
	kaWinding *ChopWinding(const kaWinding *winding) const;

	kaVec3 start;
	kaVec3 end;
	kaBrushBSPNode *node;
	int numExpandedPlanes;
	int numSplitPlanes;
	int numPlanes;
	kaPlane planes[MAX_PLANES];
};

class kaAASBuild {
public:
	kaAASBuild();
	~kaAASBuild();
	kaAASBuild(const kaAASBuild &) = delete;
	kaAASBuild &operator=(const kaAASBuild &) = delete;

	bool Build(const kaStr &fileName, const kaAASSettings *settings);
	bool BuildReachability(const kaStr &fileName, const kaAASSettings *settings);
	void Shutdown();

	// the build's results, kept until the next build
	const kaAASFileLocal *GetFile() const { return file; }
	int NumGravSubdivisions() const { return numGravSubdivisions; }
	int NumMergedLeafNodes() const { return numMergedLeafNodes; }
	int NumLedgeSubdivisions() const { return numLedgeSubdivisions; }
	const kaList<kaLedge> &GetLedges() const { return ledges; }

	// The stages, open to the tests that drive them one by one.
	static int ContentsForAAS(int contents);
	kaBrushList AddBrushesForMapFile(const kaMapFile *mapFile, kaBrushList brushList);
	bool LoadProcBSP(const char *name, fileTime_t minFileTime);
	void DeleteProcBSP();
	void ClipBrushSidesWithProcBSP(kaBrushList &brushList);
	int NumProcNodes() const { return numProcNodes; }
	bool CheckForEntities(const kaMapFile *mapFile, kaList<kaStr> &classNames) const;
	void UseSettings(const kaAASSettings *s) { settings = s; }
	void GravitationalSubdivision(kaBrushBSP &bsp);
	void MergeLeafNodes(kaBrushBSP &bsp);
	void WriteLedgeMap(const kaStr &fileName, const kaStr &ext);
	void LedgeSubdivision(kaBrushBSP &bsp);
	bool StoreFile(const kaBrushBSP &bsp);

	static bool MergeAllowed(const kaBrush *b1, const kaBrush *b2);
	static bool ExpandedChopAllowed(const kaBrush *b1, const kaBrush *b2);
	static bool ExpandedMergeAllowed(const kaBrush *b1, const kaBrush *b2);

private:
	const kaAASSettings *settings;
	kaAASFileLocal *file;
	procNode_t *procNodes;
	int numProcNodes;
	int numGravSubdivisions;
	int numMergedLeafNodes;
	int numLedgeSubdivisions;
	kaList<kaLedge> ledges;
	kaBrushMap *ledgeMap;

	// the vertex and edge hashes of one StoreFile
	struct storeHash_s;
	storeHash_s *store;

	// brushes from the map source
	kaBrushList AddBrushesForMapBrush(const kaMapBrush *mapBrush, const kaVec3 &origin, const kaMat3 &axis,
		int entityNum, int primitiveNum, kaBrushList brushList);
	kaBrushList AddBrushesForMapPatch(const kaMapPatch *mapPatch, const kaVec3 &origin, const kaMat3 &axis,
		int entityNum, int primitiveNum, kaBrushList brushList);
	kaBrushList AddBrushesForMapEntity(const kaMapEntity *mapEnt, int entityNum, kaBrushList brushList);
	void ParseProcNodes(kaLexer &src);
	bool ChoppedAwayByProcBSP(int nodeNum, kaFixedWinding *w, const kaVec3 &normal, const kaVec3 &origin,
		float radius) const;

	void ChangeMultipleBoundingBoxContents_r(kaBrushBSPNode *node, int mask);

	// gravitational subdivision and leaf merging
	void SetPortalFlags_r(kaBrushBSPNode *node);
	bool PortalIsGap(const kaBrushBSPPortal *portal, int side) const;
	void GravSubdiv_r(kaBrushBSPNode *node);
	void GravSubdivLeafNode(kaBrushBSPNode *node);
	void MergeLeafNodes_r(kaBrushBSP &bsp, kaBrushBSPNode *node);
	bool MergeWithAdjacentLeafNodes(kaBrushBSP &bsp, kaBrushBSPNode *node);
	bool AllGapsLeadToOtherNode(const kaBrushBSPNode *nodeWithGaps, const kaBrushBSPNode *otherNode) const;

	// ledges
	void FindLedges_r(kaBrushBSPNode *root, kaBrushBSPNode *node);
	void FindLeafNodeLedges(kaBrushBSPNode *root, kaBrushBSPNode *node);
	bool IsLedgeSide_r(kaBrushBSPNode *node, kaFixedWinding *w, const kaPlane &plane, const kaVec3 &normal,
		const kaVec3 &origin, float radius) const;
	void AddLedge(const kaVec3 &v1, const kaVec3 &v2, kaBrushBSPNode *node);
	void LedgeSubdiv(kaBrushBSPNode *root);
	void LedgeSubdivLeafNodes_r(kaBrushBSPNode *node, const kaLedge &ledge);
	void LedgeSubdivFlood_r(kaBrushBSPNode *node, const kaLedge &ledge);

	// storing
	void SetSizeEstimate(const kaBrushBSP &bsp);
	int StoreTree_r(kaBrushBSPNode *node);
	bool GetAreaForLeafNode(kaBrushBSPNode *node, int &areaNum);
	bool GetFaceForPortal(kaBrushBSPPortal *portal, int side, int &faceNum);
	bool GetEdge(const kaVec3 &v1, const kaVec3 &v2, int &edgeNum, int v1num);
	bool GetVertex(const kaVec3 &v, int &vertexNum);
};

// Whether the options name a switch; sets it and returns the index of the
// last argument, the map name.
int ParseOptions(const kaCmdArgs &args, kaAASSettings &settings);
