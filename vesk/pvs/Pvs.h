// Potentially-visible sets: for every render area of the map, the areas that
// some line of sight through the portals might reach, worked out once when a
// map loads from the render world's areas and portals. Queries go through up
// to eight current sets at a time: a set holds the visible areas of one area,
// of several areas (those an entity's bounds touch) or the union of two sets,
// and is named by a handle that also carries a check value, so that a handle
// kept after its set was freed and the slot taken again is refused.
//
// The build is conservative: it tests portals against each other with
// bounds, planes and clipped windings and marks an area visible when a line
// of sight might exist; it never works out exact occlusion.
#pragma once

#include "kalib/bv/Bounds.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"
#include "vesk/PvsHandle.h"

struct pvsCurrent_t {
	pvsHandle_t handle;
	byte *pvs = nullptr;
};

enum pvsType_t {
	PVS_NORMAL = 0,       // the visible areas that open portals still reach
	PVS_ALL_PORTALS_OPEN, // the visible areas as if every portal were open
	PVS_CONNECTED_AREAS,  // every area that open portals reach, seen or not
};

struct pvsPortal_s;
struct pvsArea_s;
struct pvsStack_s;

class kaPVS {
public:
	static const int MAX_CURRENT_PVS = 8;
	// a query by bounds looks at this many areas at most
	static const int MAX_BOUNDS_AREAS = 16;

	kaPVS();
	~kaPVS();
	kaPVS(const kaPVS &) = delete;
	kaPVS &operator=(const kaPVS &) = delete;

	// Builds the tables from the game's render world.
	void Init();
	void Shutdown();

	// Floods from the area through the portals that do not block the view and
	// sets the flag of every area reached; the caller clears the flags.
	void GetConnectedAreas(int srcArea, bool *areas) const;

	// The area that holds the point, -1 outside all areas.
	int GetPVSArea(const kaVec3 &point) const;
	// The areas the bounds touch, at most maxAreas of them.
	int GetPVSAreas(const kaBounds &bounds, int *areas, int maxAreas) const;

	pvsHandle_t SetupCurrentPVS(const kaVec3 &source, pvsType_t type = PVS_NORMAL) const;
	pvsHandle_t SetupCurrentPVS(const kaBounds &source, pvsType_t type = PVS_NORMAL) const;
	pvsHandle_t SetupCurrentPVS(int sourceArea, pvsType_t type = PVS_NORMAL) const;
	pvsHandle_t SetupCurrentPVS(const int *sourceAreas, int numSourceAreas, pvsType_t type = PVS_NORMAL) const;
	pvsHandle_t MergeCurrentPVS(pvsHandle_t pvs1, pvsHandle_t pvs2) const;
	void FreeCurrentPVS(pvsHandle_t handle) const;

	bool InCurrentPVS(pvsHandle_t handle, const kaVec3 &target) const;
	bool InCurrentPVS(pvsHandle_t handle, const kaBounds &target) const;
	bool InCurrentPVS(pvsHandle_t handle, int targetArea) const;
	bool InCurrentPVS(pvsHandle_t handle, const int *targetAreas, int numTargetAreas) const;

	// Whether an area of the set shows the portal sky; false for a bad handle.
	bool CheckAreasForPortalSky(pvsHandle_t handle, const kaVec3 &origin) const;

	// Debug lines along the portals of the visible areas, 4 units in front of
	// each portal: red those of the source areas, cyan the others.
	void DrawPVS(const kaVec3 &source, pvsType_t type = PVS_NORMAL) const;
	void DrawPVS(const kaBounds &source, pvsType_t type = PVS_NORMAL) const;
	void DrawCurrentPVS(pvsHandle_t handle, const kaVec3 &source) const;

	int NumAreas() const { return numAreas; }

private:
	int numAreas = 0;
	int numPortals = 0;
	bool *connectedAreas = nullptr;
	int *areaQueue = nullptr;
	byte *areaPVS = nullptr;
	// slots taken and freed by the const queries, as the render world's are
	mutable pvsCurrent_t currentPVS[MAX_CURRENT_PVS];

	// bytes and 32-bit words of a portal and of an area bit set
	int portalVisBytes = 0;
	int portalVisLongs = 0;
	int areaVisBytes = 0;
	int areaVisLongs = 0;

	// build-time data
	pvsPortal_s *pvsPortals = nullptr;
	pvsArea_s *pvsAreas = nullptr;

	int GetPortalCount() const;
	void CreatePVSData();
	void DestroyPVSData();
	void CopyPortalPVSToMightSee() const;
	void FloodFrontPortalPVS_r(pvsPortal_s *portal, int areaNum) const;
	void FrontPortalPVS() const;
	pvsStack_s *FloodPassagePVS_r(pvsPortal_s *source, const pvsPortal_s *portal, pvsStack_s *prevStack,
		int depth) const;
	void PassagePVS() const;
	void AddPassageBoundaries(const kaWinding &source, const kaWinding &pass, bool flipClip, kaPlane *bounds,
		int &numBounds, int maxBounds) const;
	void CreatePassages() const;
	void DestroyPassages() const;
	int AreaPVSFromPortalPVS() const;
	void FloodConnectedAreas(int srcArea) const;
	pvsHandle_t AllocCurrentPVS(unsigned int h) const;
	bool ValidHandle(pvsHandle_t handle) const;
	void DrawPortals(const byte *set, const int *sourceAreas, int numSourceAreas) const;
	// Clears every bit whose area the open portals do not reach from the sources.
	void KeepConnected(byte *set, const int *sourceAreas, int numSourceAreas) const;
};
