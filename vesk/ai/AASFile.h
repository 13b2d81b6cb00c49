// The area-awareness data of one monster size class: the space a monster of
// that size can stand and move in, cut into convex areas held in a binary
// space partition, the links ("reachabilities") between the areas, and the
// clusters and portals the routing works on. The compiler builds it and
// writes it as text; the game loads one file per size class and map and
// queries it (vesk/ai/AAS.h).
//
// Numbering: edges, faces, areas, nodes, portals and clusters count from 1,
// element 0 of each being an all-zero dummy, so that 0 means "none" (area 0 is
// solid space). Planes, vertices and the three index lists count from 0.
// Planes come in opposite pairs: planeNum ^ 1 is the same plane facing the
// other way. A negative edge index entry walks its edge from the second vertex
// to the first; a positive face index entry means the area lies on the front
// side of the face's plane.
#pragma once

#include <cstdint>

#include "kalib/Dict.h"
#include "kalib/Str.h"
#include "kalib/bv/Bounds.h"
#include "kalib/containers/List.h"
#include "kalib/containers/PlaneSet.h"
#include "kalib/math/Vector.h"
#include "vesk/AASAreaContents.h"

class kaFile;
class kaLexer;

#define AAS_FILEID "ZelkAAS"
#define AAS_FILEVERSION "1.07"

// area flags (aasArea_s::flags)
const int AREA_FLOOR = 0x1;            // the area has a floor
const int AREA_GAP = 0x2;              // no floor of its own: a gap to fall through
const int AREA_LEDGE = 0x4;            // the area lies at a ledge
const int AREA_CENTER_GOAL = 0x10;     // the goal point is the plain centre
const int AREA_REACHABLE_WALK = 0x40;  // a walking monster can reach the area
const int AREA_REACHABLE_FLY = 0x80;   // a flying monster can reach the area

// area contents (aasArea_s::contents): AREACONTENTS_* of AASAreaContents.h

// face flags (aasFace_s::flags)
const int FACE_SOLID = 0x1;  // borders solid space
const int FACE_FLOOR = 0x4;  // borders solid space and is walked on

// travel flags: a link's travelType holds one of the link kinds; an area's
// travelFlags holds TRAVEL_WATER or TRAVEL_AIR. TRAVEL_INVALID marks a link or
// an area the routing has closed.
const int TRAVEL_INVALID = 0x1;
const int TRAVEL_WALK = 0x2;
const int TRAVEL_TYPE_4 = 0x4;  // an area flag the travel-time estimate treats as full speed
const int TRAVEL_WALK_OFF_LEDGE = 0x8;
const int TRAVEL_BARRIER_JUMP = 0x10;
const int TRAVEL_TYPE_20 = 0x20;  // a further link kind the path following passes on
const int TRAVEL_SWIM = 0x80;
const int TRAVEL_WATER_JUMP = 0x100;
const int TRAVEL_FLY = 0x800;
const int TRAVEL_SPECIAL = 0x1000;  // a link with a key/value dictionary
const int TRAVEL_WATER = 0x200000;
const int TRAVEL_AIR = 0x400000;

// The most links that may leave one area: a link's place in its area's list
// is a byte.
const int MAX_REACH_PER_AREA = 256;
// The deepest area tree a file may hold. Deeper trees are refused: the tree
// walks recurse once per level, and no compiled map comes near this.
const int AAS_MAX_TREE_DEPTH = 1024;
// From this depth on a trace's fixed stack may run out; such files load with
// a warning.
const int AAS_TREE_DEPTH_WARNING = 129;

struct aasEdge_s {
	int vertexNum[2];  // start and end
};

struct aasFace_s {
	uint16_t planeNum;
	uint16_t flags;
	int numEdges;
	int firstEdge;  // first entry in edgeIndex
	short areas[2];  // the area on the front and on the back side of the plane
};

class kaReachability;

struct aasArea_s {
	int numFaces;
	int firstFace;  // first entry in faceIndex
	kaBounds bounds;
	kaVec3 center;  // the area's reachable goal point
	uint16_t flags;
	uint16_t contents;
	short cluster;         // cluster number, or minus the portal number of a portal area
	short clusterAreaNum;  // number of the area inside its cluster
	int travelFlags;       // TRAVEL_WATER or TRAVEL_AIR, with TRAVEL_INVALID while closed
	kaReachability *reach;      // links leaving the area, through next
	kaReachability *rev_reach;  // links arriving in it, through rev_next
};

struct aasNode_s {
	uint16_t planeNum;
	int children[2];  // front, back: > 0 a node, < 0 minus an area, 0 solid
};

struct aasPortal_s {
	short areaNum;
	short clusters[2];        // the clusters joined, front and back
	short clusterAreaNum[2];  // the portal area's number inside each
	uint16_t largestAreaTravelTime;  // set up by the routing, not stored
};

struct aasCluster_s {
	int numAreas;
	int numReachableAreas;  // the first areas of the cluster, those with links
	int numPortals;
	int firstPortal;  // first entry in portalIndex
};

// One link from an area to the next: a plain record.
class kaReachability {
public:
	int travelType;   // one travel flag, with TRAVEL_INVALID while an obstacle closes it
	short toAreaNum;
	short fromAreaNum;
	kaVec3 start;     // where the move starts, in the source area
	kaVec3 end;       // where it ends, in the destination area
	int edgeNum;      // the edge it crosses, 0 for none
	uint16_t travelTime;
	// routing state, set up by the routing and never stored
	uint8_t number;        // place in the source area's list
	uint8_t disableCount;  // obstacles that close the link
	kaReachability *next;      // next link leaving the same area
	kaReachability *rev_next;  // next link arriving in the same area
	// this link's row of times through the source area: one entry per link
	// entering it, in the order of its reversed list
	uint16_t *areaTravelTimes;

	// Copies the stored fields (type, destination, points, edge, time).
	void CopyBase(const kaReachability &reach);
};

// A link whose type, without the invalid mark, is TRAVEL_SPECIAL: it carries
// key/value pairs.
class kaReachability_Special : public kaReachability {
public:
	kaDict dict;
};

// A new link of the kind its type asks for, every field zero.
kaReachability *AAS_NewReachability(int travelType);
// Frees a link made by AAS_NewReachability (with its dictionary).
void AAS_DeleteReachability(kaReachability *reach);

bool Reachability_Write(kaFile *fp, const kaReachability *reach);
bool Reachability_Read(kaLexer &src, kaReachability *reach);
bool Reachability_Special_Write(kaFile *fp, const kaReachability_Special *reach);
bool Reachability_Special_Read(kaLexer &src, kaReachability_Special *reach);

// The settings of one size class: the boxes the data serves, the compiler's
// switches, the type's file extension, gravity, movement limits and travel
// times. gravityDir, invGravityDir and gravityValue always follow gravity.
class kaAASSettings {
public:
	static const int MAX_BOUNDING_BOXES = 4;

	kaAASSettings();

	// Reads the brace-enclosed block of a settings file or an AAS file; the
	// lexer reports what is wrong (as warnings where its flags say so).
	bool FromParser(kaLexer &src);
	// A stand-alone settings file; a failure is a drop error naming it.
	bool FromFile(const kaStr &fileName);
	// The entity definition of a type; a missing key is a drop error.
	bool FromDict(const char *name, const kaDict *dict);
	bool WriteToFile(kaFile *fp) const;
	// Whether the bounds fit inside the first box.
	bool ValidForBounds(const kaBounds &bounds) const;
	// Whether entities of the class use this type.
	bool ValidEntity(const char *classname) const;

	int numBoundingBoxes;
	kaBounds boundingBoxes[MAX_BOUNDING_BOXES];
	bool usePatches;
	bool writeBrushMap;
	bool playerFlood;
	bool noOptimize;  // set by the compiler's command line only
	bool allowSwimReachabilities;
	bool allowFlyReachabilities;
	kaStr fileExtension;
	kaVec3 gravity;
	kaVec3 gravityDir;
	kaVec3 invGravityDir;
	float gravityValue;
	float maxStepHeight;
	float maxBarrierHeight;
	float maxWaterJumpHeight;
	float maxFallHeight;
	float minFloorCos;
	int tt_barrierJump;
	int tt_startCrouching;
	int tt_waterJump;
	int tt_startWalkOffLedge;

private:
	void SetGravity(const kaVec3 &g);
	bool ParseBool(kaLexer &src, bool &b);
	bool ParseInt(kaLexer &src, int &i);
	bool ParseFloat(kaLexer &src, float &f);
	bool ParseVector(kaLexer &src, kaVec3 &vec);
	bool ParseBBoxes(kaLexer &src);
};

// The state of a trace through the areas: the caller fills the inputs.
struct aasTrace_s {
	// in
	int flags;          // area flags that stop the trace
	int travelFlags;    // area travel flags that stop the trace
	int maxAreas;       // capacity of areas and points
	int getOutOfSolid;  // solid met before any area is passed through
	// out
	float fraction;       // how far along the segment it stopped
	kaVec3 endpos;        // where it stopped
	int planeNum;         // the plane hit, facing against the travel
	int lastAreaNum;      // the last area passed through, 0 for none
	int blockingAreaNum;  // the area that stopped it, 0 for none
	int numAreas;         // areas passed and recorded
	int *areas;           // may be null: the areas passed, in order
	kaVec3 *points;       // may be null: where each was entered

	aasTrace_s() {
		flags = travelFlags = maxAreas = getOutOfSolid = 0;
		fraction = 0.0f;
		endpos.Zero();
		planeNum = lastAreaNum = blockingAreaNum = numAreas = 0;
		areas = nullptr;
		points = nullptr;
	}
};

// The data and its queries. The lists are the compiler's to fill directly;
// the game reads them through the queries and the accessors.
class kaAASFile {
public:
	kaAASFile();
	virtual ~kaAASFile();
	kaAASFile(const kaAASFile &) = delete;
	kaAASFile &operator=(const kaAASFile &) = delete;

	virtual kaVec3 EdgeCenter(int edgeNum) const = 0;
	virtual kaVec3 FaceCenter(int faceNum) const = 0;
	virtual kaVec3 AreaCenter(int areaNum) const = 0;
	// EdgeBounds alone takes a signed edge number.
	virtual kaBounds EdgeBounds(int edgeNum) const = 0;
	virtual kaBounds FaceBounds(int faceNum) const = 0;
	virtual kaBounds AreaBounds(int areaNum) const = 0;
	// The area that holds the point, 0 in solid space.
	virtual int PointAreaNum(const kaVec3 &origin) const = 0;
	// The best area at or near the point that has one of the area flags and
	// none of the excluded travel flags, 0 when none lies within the bounds.
	virtual int PointReachableAreaNum(const kaVec3 &origin, const kaBounds &searchBounds, const int areaFlags,
		const int excludeTravelFlags) const = 0;
	virtual int BoundsReachableAreaNum(const kaBounds &bounds, const int areaFlags,
		const int excludeTravelFlags) const = 0;
	// Moves the point onto every face plane of the area it lies behind.
	virtual void PushPointIntoAreaNum(int areaNum, kaVec3 &point) const = 0;
	// True when something stopped the segment.
	virtual bool Trace(aasTrace_s &trace, const kaVec3 &start, const kaVec3 &end) const = 0;
	virtual void PrintInfo() const = 0;

	const kaStr &GetName() const { return name; }
	unsigned int GetCRC() const { return crc; }
	int GetNumAreas() const { return areas.Num(); }
	aasArea_s &GetArea(int index) { return areas[index]; }
	const aasArea_s &GetArea(int index) const { return areas[index]; }
	aasPortal_s &GetPortal(int index) { return portals[index]; }
	const aasPortal_s &GetPortal(int index) const { return portals[index]; }
	const aasCluster_s &GetCluster(int index) const { return clusters[index]; }
	const kaAASSettings &GetSettings() const { return settings; }

	kaStr name;
	unsigned int crc;
	kaPlaneSet planeList;
	kaList<kaVec3> vertices;
	kaList<aasEdge_s> edges;
	kaList<int> edgeIndex;
	kaList<aasFace_s> faces;
	kaList<int> faceIndex;
	kaList<aasArea_s> areas;
	kaList<aasNode_s> nodes;
	kaList<aasPortal_s> portals;
	kaList<int> portalIndex;
	kaList<aasCluster_s> clusters;
	kaAASSettings settings;
};

// The area-awareness file's reader, writer, derived data and queries.
//
// A file read from disk is checked whole before anything uses it: every
// number that indexes a list lies inside that list, the node tree has no
// cycle and no node two parents, and the tree is at most AAS_MAX_TREE_DEPTH
// deep. The queries rely on that and do not check again.

class kaAASFileLocal : public kaAASFile {
public:
	kaAASFileLocal();
	~kaAASFileLocal() override;

	kaVec3 EdgeCenter(int edgeNum) const override;
	kaVec3 FaceCenter(int faceNum) const override;
	kaVec3 AreaCenter(int areaNum) const override;
	kaBounds EdgeBounds(int edgeNum) const override;
	kaBounds FaceBounds(int faceNum) const override;
	kaBounds AreaBounds(int areaNum) const override;
	int PointAreaNum(const kaVec3 &origin) const override;
	int PointReachableAreaNum(const kaVec3 &origin, const kaBounds &searchBounds, const int areaFlags,
		const int excludeTravelFlags) const override;
	int BoundsReachableAreaNum(const kaBounds &bounds, const int areaFlags,
		const int excludeTravelFlags) const override;
	void PushPointIntoAreaNum(int areaNum, kaVec3 &point) const override;
	bool Trace(aasTrace_s &trace, const kaVec3 &start, const kaVec3 &end) const override;
	void PrintInfo() const override;

	// Reads the file; false (with warnings naming it) when it is missing, of
	// another kind or version, out of date for the map (a CRC of 0 takes any),
	// or damaged.
	bool Load(const kaStr &fileName, unsigned int mapFileCRC);
	// Writes the file under the development path; failing to open it is a
	// drop error.
	bool Write(const kaStr &fileName, unsigned int mapFileCRC);

	int MemorySize() const;
	void ReportRoutingEfficiency() const;
	// Empties every list, the links of the areas freed with them.
	void Clear();
	// Fills every area's goal point and bounds.
	void FinishAreas();
	// Frees every link and clears both lists of every area.
	void DeleteReachabilities();
	// Empties the portals and clusters and puts their dummies back.
	void DeleteClusters();
	// Builds every area's list of arriving links anew from the leaving ones.
	void LinkReversedReachability();
	// Keeps only the geometry the run time uses: the faces areas list, the
	// edge loops of floor faces and the vertices of those edges, renumbered
	// in order of first use; links keep naming the edges they cross.
	void Optimize();
	int NumReachabilities() const;
	// The depth of the node tree, the root counting 1.
	int MaxTreeDepth() const;

	kaVec3 AreaReachableGoal(int areaNum) const;
	int AreaContentsTravelFlags(int areaNum) const;

private:
	// what the reader has seen of each section, to refuse one given twice
	int sectionsRead;
	// the length of the text being read, which bounds the room a count makes
	int textLength;

	int BoundsReachableAreaNum_r(int nodeNum, const kaBounds &bounds, const int areaFlags,
		const int excludeTravelFlags) const;
	void MaxTreeDepth_r(int nodeNum, int &depth, int &maxDepth) const;

	bool ParseIndex(kaLexer &src, kaList<int> &list);
	bool ParsePlanes(kaLexer &src);
	bool ParseVertices(kaLexer &src);
	bool ParseEdges(kaLexer &src);
	bool ParseFaces(kaLexer &src);
	bool ParseReachabilities(kaLexer &src, int areaNum);
	bool ParseAreas(kaLexer &src);
	bool ParseNodes(kaLexer &src);
	bool ParsePortals(kaLexer &src);
	bool ParseClusters(kaLexer &src);
	bool ParseSection(kaLexer &src, const kaStr &keyword, bool &known);
	// The header, the sections, the checks and the derived data.
	bool ParseFile(kaLexer &src, unsigned int mapFileCRC);
	// The checks of a whole file: a warning naming the file and the first
	// fault found, and false, when any number points outside its list.
	bool Validate() const;
	bool ValidateTree() const;
};
