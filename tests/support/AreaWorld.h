// Areas, area tree and portals of a render world built by hand, for tests of
// the code that walks them.
#pragma once

#include <vector>

#include "kalib/geometry/Winding.h"
#include "renderer/FrameData.h"
#include "renderer/frontend/RenderWorldLocal.h"

namespace tavro_test {

// A portal opening as a square on a plane x = const, from y0 to y1 and z0 to
// z1, its points clockwise as seen from the -X side.
struct portalSpec_t {
	int area1, area2;
	float x, y0, y1, z0, z1;
};

inline portal_s *AddPortalSide(kaRenderWorldLocal *world, int from, int into, kaWinding *w, const kaPlane &plane,
	doublePortal_s *dp) {
	portal_s *p = static_cast<portal_s *>(R_ClearedStaticAlloc(sizeof(portal_s)));
	p->intoArea = into;
	p->w = w;
	p->plane = plane;
	p->doublePortal = dp;
	p->next = world->portalAreas[from].portals;
	world->portalAreas[from].portals = p;
	return p;
}

// Empty areas, the tree and open portals; the world frees all but the portal sides.
inline void BuildAreas(kaRenderWorldLocal *world, int numAreas, const areaNode_t *nodes, int numNodes,
	const std::vector<portalSpec_t> &portals) {
	world->numPortalAreas = numAreas;
	world->portalAreas = static_cast<portalArea_s *>(R_ClearedStaticAlloc(numAreas * sizeof(portalArea_s)));
	world->areaScreenRect = static_cast<kaScreenRect *>(R_ClearedStaticAlloc(numAreas * sizeof(kaScreenRect)));
	for (int i = 0; i < numAreas; i++) {
		portalArea_s &area = world->portalAreas[i];
		area.areaNum = i;
		area.entityRefs.areaNext = area.entityRefs.areaPrev = &area.entityRefs;
		area.lightRefs.areaNext = area.lightRefs.areaPrev = &area.lightRefs;
	}
	world->numAreaNodes = numNodes;
	world->areaNodes = static_cast<areaNode_t *>(R_ClearedStaticAlloc(numNodes * sizeof(areaNode_t)));
	for (int i = 0; i < numNodes; i++) {
		world->areaNodes[i] = nodes[i];
	}
	const int numPortals = static_cast<int>(portals.size());
	world->numInterAreaPortals = numPortals;
	world->doublePortals =
		static_cast<doublePortal_s *>(R_ClearedStaticAlloc((numPortals ? numPortals : 1) * sizeof(doublePortal_s)));
	for (int i = 0; i < numPortals; i++) {
		const portalSpec_t &s = portals[i];
		kaWinding *w = new kaWinding(4);
		w->AddPoint(kaVec3(s.x, s.y0, s.z0));
		w->AddPoint(kaVec3(s.x, s.y1, s.z0));
		w->AddPoint(kaVec3(s.x, s.y1, s.z1));
		w->AddPoint(kaVec3(s.x, s.y0, s.z1));
		const kaPlane plane(-1.0f, 0.0f, 0.0f, s.x);
		doublePortal_s &dp = world->doublePortals[i];
		dp.portals[0] = AddPortalSide(world, s.area1, s.area2, w, plane, &dp);
		dp.portals[1] = AddPortalSide(world, s.area2, s.area1, w->Reverse(), -plane, &dp);
	}
	world->ClearPortalStates();
}

// Frees the portal sides and their openings, which the tests own.
inline void FreePortals(kaRenderWorldLocal *world) {
	for (int i = 0; i < world->numPortalAreas; i++) {
		for (portal_s *p = world->portalAreas[i].portals, *next; p; p = next) {
			next = p->next;
			delete p->w;
			R_StaticFree(p);
		}
		world->portalAreas[i].portals = nullptr;
	}
}

}  // namespace tavro_test
