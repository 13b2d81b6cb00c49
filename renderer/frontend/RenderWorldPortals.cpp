// The areas and portals of a render world: which area holds a point or a
// box, portal handles and their blocking bits, the connection stamps behind
// AreasAreConnected, the area references of entity and light definitions, and
// the floods through portals that decide what a view sees, what a light
// reaches and which areas a frustum touches.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "framework/files/DemoFile.h"
#include "framework/session/Session.h"
#include "kalib/geometry/Winding.h"
#include "kalib/services/Common.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/material/Material.h"

// The render-demo command that replays a portal's new blocking bits.
static const int DC_SET_PORTAL_STATE = 12;

// Material registers are evaluated on the stack; they must stay far below 1 MiB.
static const int MAX_FOG_REGISTERS = 4096;

// ------------------------------------------------------------ queries

int kaRenderWorldLocal::NumAreas() const {
	return numPortalAreas;
}

int kaRenderWorldLocal::NumPortals() const {
	return numInterAreaPortals;
}

// Walks down from node 0 until a child is zero or negative. Child 0 is solid and gives -1, and a
// negative child is a leaf, so -4 gives area 3. A point exactly on a plane goes to children[1],
// since only a distance above zero counts as front. Without a loaded tree the answer is -1 too.
int kaRenderWorldLocal::PointInArea(const kaVec3 &point) const {
	if (!areaNodes) {
		return -1;
	}
	int nodeNum = 0;
	while (true) {
		const areaNode_t &node = areaNodes[nodeNum];
		nodeNum = node.plane.Distance(point) > 0.0f ? node.children[0] : node.children[1];
		if (nodeNum == 0) {
			return -1;
		}
		if (nodeNum < 0) {
			const int areaNum = -1 - nodeNum;
			if (areaNum >= numPortalAreas) {
				common->Error("kaRenderWorld::PointInArea: area out of range");
			}
			return areaNum;
		}
	}
}

// Walks the tree from a node (or a leaf) and appends the areas the box touches.
static void BoundsInAreas_r(const areaNode_t *nodes, int nodeNum, const kaBounds &bounds, int *areas,
	int &numAreas, int maxAreas) {
	const kaVec3 center = bounds.GetCenter();
	const kaVec3 extents = bounds[1] - center;
	do {
		if (nodeNum < 0) {
			const int areaNum = -1 - nodeNum;
			// Several leaves can belong to one area, so the output array is searched first and
			// each area is listed once.
			for (int i = 0; i < numAreas; i++) {
				if (areas[i] == areaNum) {
					return;
				}
			}
			// A full array drops further areas silently. A caller that gets maxAreas back cannot
			// tell whether the list is complete.
			if (numAreas < maxAreas) {
				areas[numAreas++] = areaNum;
			}
			return;
		}
		const areaNode_t &node = nodes[nodeNum];
		const kaVec3 &n = node.plane.Normal();
		const float d = node.plane.Distance(center);
		// Half the box's extent along the plane normal. With extents (8, 8, 8) and normal (1, 0,
		// 0) e is 8; a center 8.05 in front gives d - e = 0.05, which is within the 0.1 margin, so
		// both sides are visited.
		const float e = std::fabs(extents.x * n.x) + std::fabs(extents.y * n.y) + std::fabs(extents.z * n.z);
		if (d - e > 0.1f) {
			nodeNum = node.children[0];
		} else if (d + e < -0.1f) {
			nodeNum = node.children[1];
		} else {
			// Recursion takes the back side and the loop goes on with the front. A solid child
			// must be skipped here, because a call with 0 would start again at the root. The
			// do-while tests for 0 only after a step for the same reason: the first nodeNum is the
			// root itself.
			if (node.children[1] != 0) {
				BoundsInAreas_r(nodes, node.children[1], bounds, areas, numAreas, maxAreas);
				if (numAreas >= maxAreas) {
					return;
				}
			}
			nodeNum = node.children[0];
		}
	} while (nodeNum != 0);
}

int kaRenderWorldLocal::BoundsInAreas(const kaBounds &bounds, int *areas, int maxAreas) const {
	assert(areas);
	// Inverted bounds, such as a cleared box, would give negative extents, so they are reported
	// and touch nothing. A box of zero size passes.
	if (bounds[0].x > bounds[1].x || bounds[0].y > bounds[1].y || bounds[0].z > bounds[1].z) {
		common->Warning("kaRenderWorld::BoundsInAreas() called with invalid bounds: { { %f %f %f }, { %f %f %f } } !",
			bounds[0].x, bounds[0].y, bounds[0].z, bounds[1].x, bounds[1].y, bounds[1].z);
		return 0;
	}
	if (!areaNodes) {
		return 0;
	}
	int numAreas = 0;
	BoundsInAreas_r(areaNodes, 0, bounds, areas, numAreas, maxAreas);
	return numAreas;
}

int kaRenderWorldLocal::NumPortalsInArea(int areaNum) {
	if (areaNum < 0 || areaNum >= numPortalAreas) {
		common->Error("kaRenderWorld::NumPortalsInArea: bad areanum %i", areaNum);
	}
	int count = 0;
	for (const portal_s *p = portalAreas[areaNum].portals; p; p = p->next) {
		count++;
	}
	return count;
}

portalInfo_s kaRenderWorldLocal::GetPortal(int areaNum, int portalNum) {
	if (areaNum < 0 || areaNum >= numPortalAreas) {
		common->Error("kaRenderWorld::GetPortal: areaNum > numAreas");
	}
	const portal_s *p = portalAreas[areaNum].portals;
	for (int i = 0; p && i < portalNum; i++) {
		p = p->next;
	}
	// A portalNum past the end leaves p null, but a negative one skips the loop and leaves p on
	// the first portal, so it needs its own test.
	if (!p || portalNum < 0) {
		common->Error("kaRenderWorld::GetPortal: portalNum > numPortals");
	}
	portalInfo_s info;
	info.areas[0] = areaNum;
	info.areas[1] = p->intoArea;
	info.w = p->w;
	info.blockingBits = p->doublePortal->blockingBits;
	// Handles are the index in doublePortals plus one, which keeps 0 free for "no portal": index 2
	// becomes handle 3. Both sides of a portal share one handle. SetPortalState and GetPortalState
	// undo the offset.
	info.portalHandle = static_cast<int>(p->doublePortal - doublePortals) + 1;
	return info;
}

int kaRenderWorldLocal::FindPortal(const kaBounds &b) const {
	for (int i = 0; i < numInterAreaPortals; i++) {
		const kaWinding *w = doublePortals[i].portals[0]->w;
		kaBounds wb;
		wb.Clear();
		for (int j = 0; j < w->GetNumPoints(); j++) {
			wb.AddPoint((*w)[j].ToVec3());
		}
		// Compares the box around the opening, not the opening itself, so a slanted portal can
		// match a box that only comes near it. Boxes that merely touch count as overlapping, and
		// the lowest index wins when several match.
		if (wb[1].x >= b[0].x && wb[1].y >= b[0].y && wb[1].z >= b[0].z && b[1].x >= wb[0].x && b[1].y >= wb[0].y
			&& b[1].z >= wb[0].z) {
			return i + 1;
		}
	}
	return 0;
}

// ------------------------------------------------------------ portal states and connections

void kaRenderWorldLocal::FloodConnectedAreas(portalArea_s *area, int portalAttributeIndex) {
	// The stamp doubles as the visited mark that ends the recursion on loops of areas. A caller
	// must therefore advance connectedAreaNum first; with an old number the start area could
	// return at once and nothing would be renewed.
	if (area->connectedAreaNum[portalAttributeIndex] == connectedAreaNum) {
		return;
	}
	area->connectedAreaNum[portalAttributeIndex] = connectedAreaNum;
	for (const portal_s *p = area->portals; p; p = p->next) {
		if (!(p->doublePortal->blockingBits & (1 << portalAttributeIndex))) {
			FloodConnectedAreas(&portalAreas[p->intoArea], portalAttributeIndex);
		}
	}
}

// All bits are cleared before the first flood, since a flood reads portals far from its start.
// Every area then floods with a fresh number, and the last area of a connected group sets the
// group's final stamp. From a counter of 0, with areas 0 and 1 joined and 2 apart, attribute 0
// ends as 4, 4 and 7.
void kaRenderWorldLocal::ClearPortalStates() {
	for (int i = 0; i < numInterAreaPortals; i++) {
		doublePortals[i].blockingBits = 0;
	}
	for (int i = 0; i < numPortalAreas; i++) {
		for (int j = 0; j < 3; j++) {
			connectedAreaNum++;
			FloodConnectedAreas(&portalAreas[i], j);
		}
	}
}

void kaRenderWorldLocal::SetPortalState(int portal, int blockingBits) {
	if (portal == 0) {
		return;
	}
	if (portal < 1 || portal > numInterAreaPortals) {
		kaLib::Error(CAUSE_OUT_OF_RANGE, "SetPortalState: bad portal number %i", portal);
	}
	doublePortal_s &dp = doublePortals[portal - 1];
	const int old = dp.blockingBits;
	// An unchanged state costs no flood and puts no record in a demo.
	if (old == blockingBits) {
		return;
	}
	// The new bits must be stored before the floods below, which read them to decide whether this
	// portal can be passed.
	dp.blockingBits = blockingBits;
	for (int j = 0; j < 3; j++) {
		if ((old ^ blockingBits) & (1 << j)) {
			connectedAreaNum++;
			// One flood from the first area is enough. After opening, it runs through the portal
			// and gives both sides the same new stamp. After closing, only the near side is
			// renewed, and the far side keeps its old, now different stamp unless another open
			// path reaches it. Going from bits 0 to 1 refloods attribute 0 alone.
			FloodConnectedAreas(&portalAreas[dp.portals[1]->intoArea], j);
		}
	}
	kaDemoFile *demo = session->RenderDemoWriteFile();
	if (demo && session->RenderDemoWorld() == this) {
		demo->WriteInt(1);
		demo->WriteInt(DC_SET_PORTAL_STATE);
		demo->WriteInt(portal);
		demo->WriteInt(blockingBits);
	}
}

int kaRenderWorldLocal::GetPortalState(int portal) {
	if (portal == 0) {
		return 0;
	}
	if (portal < 1 || portal > numInterAreaPortals) {
		kaLib::Error(CAUSE_OUT_OF_RANGE, "GetPortalState: bad portal number %i", portal);
	}
	return doublePortals[portal - 1].blockingBits;
}

bool kaRenderWorldLocal::AreasAreConnected(int areaNum1, int areaNum2, portalConnection_t connection) {
	// PointInArea answers -1 for solid or no map, so such a result may be passed straight in and
	// is connected to nothing, not even to another -1.
	if (areaNum1 == -1 || areaNum2 == -1) {
		return false;
	}
	if (areaNum1 < 0 || areaNum1 >= numPortalAreas || areaNum2 < 0 || areaNum2 >= numPortalAreas) {
		common->Error("kaRenderWorldLocal::AreAreasConnected: bad parms: %i, %i", areaNum1, areaNum2);
	}
	int attribute = 0;
	int value = static_cast<int>(connection);
	// Turns the single connection bit into its index: 4 is halved twice and gives attribute 2. The
	// check after the loop rejects all else: 3 gives index 1, but 1 << 1 is 2; 0 gives index 0,
	// but 1 << 0 is 1; 8 gives index 3, which has no stamp.
	while (value > 1) {
		value >>= 1;
		attribute++;
	}
	if (attribute > 2 || (1 << attribute) != static_cast<int>(connection)) {
		common->Error("kaRenderWorldLocal::AreasAreConnected: bad connection number: %i\n",
			static_cast<int>(connection));
	}
	// Equal stamps mean one flood reached both areas, so no walk is needed here. This relies on
	// ClearPortalStates and SetPortalState keeping the stamps current.
	return portalAreas[areaNum1].connectedAreaNum[attribute] == portalAreas[areaNum2].connectedAreaNum[attribute];
}

void kaRenderWorldLocal::ShowPortals() {}

// ------------------------------------------------------------ area references

void kaRenderWorldLocal::AddEntityRefToArea(kaRenderEntityLocal *def, portalArea_s *area) {
	if (!def) {
		common->Error("kaRenderWorldLocal::AddEntityRefToArea: NULL def");
	}
	areaReference_s *ref = areaReferenceAllocator.Alloc();
	tr.pc.c_entityReferences++;
	ref->entity = def;
	ref->light = nullptr;
	ref->area = area;
	ref->ownerNext = def->entityRefs;
	def->entityRefs = ref;
	// at the end of the area's list
	ref->areaNext = &area->entityRefs;
	// The sentinel's areaPrev is the list's tail and has to be read before the next line
	// overwrites it. On an empty list the sentinel points to itself, so the same four assignments
	// work without a special case.
	ref->areaPrev = area->entityRefs.areaPrev;
	ref->areaNext->areaPrev = ref;
	ref->areaPrev->areaNext = ref;
}

void kaRenderWorldLocal::AddLightRefToArea(kaRenderLightLocal *light, portalArea_s *area) {
	areaReference_s *ref = areaReferenceAllocator.Alloc();
	ref->light = light;
	ref->entity = nullptr;
	ref->area = area;
	ref->ownerNext = light->references;
	light->references = ref;
	tr.pc.c_lightReferences++;
	// at the front of the area's list
	ref->areaPrev = &area->lightRefs;
	ref->areaNext = area->lightRefs.areaNext;
	ref->areaNext->areaPrev = ref;
	ref->areaPrev->areaNext = ref;
}

namespace {

// One push of a definition's volume down the area tree.
struct volumePush_t {
	kaRenderWorldLocal *world;
	// Either of def and light may be null; a reference is made for whichever is set.
	kaRenderEntityLocal *def;
	kaRenderLightLocal *light;
	int numPoints;
	const kaVec3 *points;
	// A sphere around the points that settles most plane tests with one distance instead of one
	// per point.
	kaVec3 center;
	float radius;
};

}  // namespace

// The walk starts at node 0, which as a child would mean solid: the first
// step is taken here, the rest by the child loop.
static void PushVolumeIntoNode(const volumePush_t &push, int nodeNum);

static void PushVolumeIntoChild(const volumePush_t &push, int child) {
	if (child == 0) {
		return;
	}
	if (child > 0) {
		PushVolumeIntoNode(push, child);
		return;
	}
	kaRenderWorldLocal &world = *push.world;
	portalArea_s &area = world.portalAreas[-1 - child];
	// The view serial marks areas this push has already reached, so a definition gets one
	// reference per area however many leaves it touches. PushVolumeIntoTree does not advance
	// tr.viewSerial itself: its caller must do so before each push, or areas marked earlier, also
	// by AddAreaRefs, are skipped.
	if (area.viewCount == tr.viewSerial) {
		return;
	}
	area.viewCount = tr.viewSerial;
	if (push.def) {
		world.AddEntityRefToArea(push.def, &area);
	}
	if (push.light) {
		world.AddLightRefToArea(push.light, &area);
	}
}

static void PushVolumeIntoNode(const volumePush_t &push, int nodeNum) {
	kaRenderWorldLocal &world = *push.world;
	const areaNode_t &node = world.areaNodes[nodeNum];
	// everything below is one area that this push already reached
	if (r_useNodeCommonChildren.GetBool() && node.commonChildrenArea >= 0
		&& world.portalAreas[node.commonChildrenArea].viewCount == tr.viewSerial) {
		return;
	}
	const float d = node.plane.Distance(push.center);
	if (d >= push.radius) {
		PushVolumeIntoChild(push, node.children[0]);
		return;
	}
	if (d <= -push.radius) {
		PushVolumeIntoChild(push, node.children[1]);
		return;
	}
	// The sphere crosses the plane, but the points may still lie on one side, and then so does
	// their convex hull. The loop stops once both sides are found. A point on the plane counts as
	// front.
	bool front = false, back = false;
	for (int i = 0; i < push.numPoints && !(front && back); i++) {
		if (node.plane.Distance(push.points[i]) >= 0.0f) {
			front = true;
		} else {
			back = true;
		}
	}
	if (front) {
		PushVolumeIntoChild(push, node.children[0]);
	}
	if (back) {
		PushVolumeIntoChild(push, node.children[1]);
	}
}

void kaRenderWorldLocal::PushVolumeIntoTree(kaRenderEntityLocal *def, kaRenderLightLocal *light, int numPoints,
	const kaVec3 points[]) {
	if (!areaNodes || numPoints < 1) {
		return;
	}
	volumePush_t push = {this, def, light, numPoints, points, vec3_origin, 0.0f};
	for (int i = 0; i < numPoints; i++) {
		push.center += points[i];
	}
	push.center *= 1.0f / numPoints;
	for (int i = 0; i < numPoints; i++) {
		const float dist = (points[i] - push.center).Length();
		if (dist > push.radius) {
			push.radius = dist;
		}
	}
	PushVolumeIntoNode(push, 0);
}

// ------------------------------------------------------------ floods through portals

// Whether the portal was passed on the way to this level.
static bool PortalInStack(const portal_s *p, const portalStack_s *ps) {
	// Compares one-sided portals, so the opposite side of the same opening counts as a different
	// portal. The root's null p matches nothing.
	for (const portalStack_s *check = ps; check; check = check->next) {
		if (check->p == p) {
			return true;
		}
	}
	return false;
}

// Whether a flood from the point may pass the portal: the point is at most
// 0.1 behind the opening's plane (d is its distance in front) and the portal
// is not on the path already.
static bool PortalFacesPoint(const portal_s *p, const kaVec3 &point, const portalStack_s *ps, float &d) {
	d = p->plane.Distance(point);
	return d >= -0.1f && !PortalInStack(p, ps);
}

// The next level for a portal passed without clipping: the same rectangle and planes.
static void PassUnclipped(portalStack_s &newStack, portal_s *p, const portalStack_s *ps) {
	// The whole level is copied first and then its links are replaced. The new level points at ps,
	// which lives in the calling flood's frame, so it is valid only while that call runs.
	newStack = *ps;
	newStack.p = p;
	newStack.next = ps;
	newStack.depth = ps->depth + 1;
}

bool kaRenderWorldLocal::MayPassPortal(const portalStack_s *ps) {
	// Levels 0 to 63 may pass a portal, as long as the budget lasts. FlowViewThroughPortals and
	// FlowLightThroughPortals refill the budget before each flood. Because a true answer spends
	// one passage, callers ask this last, after the tests that could still reject the portal.
	if (ps->depth < MAX_PORTAL_FLOOD_DEPTH && floodPassesLeft > 0) {
		floodPassesLeft--;
		return true;
	}
	if (!floodLimitWarned) {
		floodLimitWarned = true;
		common->Warning("%s: a flood through the portals stopped after %i portals in a row or %i in all",
			mapName.c_str(), MAX_PORTAL_FLOOD_DEPTH, MAX_PORTAL_FLOOD_PASSES);
	}
	return false;
}

// The planes from an origin through the edges of an opening, facing away
// from it; edges too short to give a plane are left out.
static void AddEdgePlanes(portalStack_s &ps, const kaVec3 &origin, const kaWinding &w) {
	const int numPoints = w.GetNumPoints();
	// Capping at 20 leaves the last of the 21 slots for the portal's own plane. An opening with
	// more points loses some edge planes, which makes the volume wider, never narrower.
	const int count = numPoints < MAX_PORTAL_PLANES ? numPoints : MAX_PORTAL_PLANES;
	ps.numPortalPlanes = 0;
	for (int i = 0; i < count; i++) {
		// Wraps at the real point count, not at the capped one: with 24 points the last edge used
		// runs from point 19 to point 20, not back to 0.
		const int j = i + 1 == numPoints ? 0 : i + 1;
		const kaVec3 a = origin - w[i].ToVec3();
		const kaVec3 b = origin - w[j].ToVec3();
		kaVec3 normal = b.Cross(a);
		if (normal.Normalize() < 0.01f) {
			continue;
		}
		ps.portalPlanes[ps.numPortalPlanes++] = kaPlane(normal.x, normal.y, normal.z, -(normal * origin));
	}
}

// The opening clipped to the inside of the planes; false when nothing is
// left or the opening has more points than a fixed winding holds.
static bool ClipToStack(kaFixedWinding &w, const kaWinding &opening, const kaPlane *planes, int numPlanes,
	float epsilon) {
	if (opening.GetNumPoints() > 64) {
		return false;
	}
	w = opening;
	for (int i = 0; i < numPlanes; i++) {
		// Stack planes have their positive side outside, while the clip keeps the positive side,
		// hence the negation.
		if (!w.ClipInPlace(-planes[i], epsilon)) {
			return false;
		}
	}
	return w.GetNumPoints() > 0;
}

kaScreenRect kaRenderWorldLocal::ScreenRectFromWinding(const kaWinding *w, const viewEntity_s *space) {
	const viewDef_s *view = tr.currentView;
	kaScreenRect rect;
	rect.Clear();
	for (int i = 0; i < w->GetNumPoints(); i++) {
		kaVec3 world, ndc;
		R_LocalPointToGlobal(space->modelMatrix, (*w)[i].ToVec3(), world);
		R_GlobalToNormalizedDeviceCoordinates(world, ndc);
		// Pixels are relative to the viewport's corner, as x1 and y1 are not added. In a viewport
		// from 100 to 740, ndc x of -1 gives 0 and ndc x of 0 gives 320.
		rect.AddPoint((ndc.x + 1.0f) * 0.5f * (view->viewport.x2 - view->viewport.x1),
			(ndc.y + 1.0f) * 0.5f * (view->viewport.y2 - view->viewport.y1));
	}
	rect.Expand();
	return rect;
}

bool kaRenderWorldLocal::PortalIsFoggedOut(const portal_s *p) {
	const kaRenderLightLocal *light = p->doublePortal->fogLight;
	if (!light) {
		return false;
	}
	const kaMaterial *shader = light->lightShader;
	// without a stage there is no opacity to go by: the portal stays open
	if (!shader || shader->stageCount < 1 || shader->registerCount < 1) {
		return false;
	}
	assert(shader->registerCount <= MAX_FOG_REGISTERS);
	if (shader->registerCount > MAX_FOG_REGISTERS) {
		return false;
	}
	float registers[MAX_FOG_REGISTERS];
	shader->EvaluateRegisters(registers, light->parms.shaderParms, tr.currentView, light->parms.soundEmitter);
	const int alphaRegister = shader->stages[0].colorRegisters[3];
	const float a = alphaRegister >= 0 && alphaRegister < shader->registerCount ? registers[alphaRegister] : 0.0f;
	// Makes f * z reach 0.5 at the fog's opaque depth, with view z negative ahead of the eye. An
	// alpha of 1000 gives f = -0.0005, so z = -1000 is just fogged out. An alpha of 1 or less is
	// not taken as a distance and uses -0.001, which is depth 500.
	const float f = a > 1.0f ? -0.5f / a : -0.001f;
	const kaWinding *w = p->w;
	if (w->GetNumPoints() == 0) {
		return true;
	}
	const float *m = tr.currentView->worldSpace.modelViewMatrix;
	for (int i = 0; i < w->GetNumPoints(); i++) {
		const kaVec3 v = (*w)[i].ToVec3();
		const float z = m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14];
		// One point nearer than the opaque depth keeps the whole portal open.
		if (f * z < 0.5f) {
			return false;
		}
	}
	return true;
}

void kaRenderWorldLocal::FloodViewThroughArea_r(const kaVec3 &origin, int areaNum, const portalStack_s *ps) {
	portalArea_s *area = &portalAreas[areaNum];
	// An area can be reached along several paths. Each visit adds the references again, culled by
	// that path's own planes, and widens the area's rectangle, so something hidden through one
	// doorway can still be found through another.
	AddAreaRefs(areaNum, ps);
	if (areaScreenRect[areaNum].IsEmpty()) {
		areaScreenRect[areaNum] = ps->rect;
	} else {
		areaScreenRect[areaNum].Union(ps->rect);
	}
	for (portal_s *p = area->portals; p; p = p->next) {
		if (p->doublePortal->blockingBits & PORTAL_BLOCKS_VIEW) {
			continue;
		}
		float d;
		if (!PortalFacesPoint(p, origin, ps, d)) {
			continue;
		}
		portalStack_s newStack;
		if (d < 1.0f) {
			// the eye is almost in the opening: nothing to clip by
			if (MayPassPortal(ps)) {
				PassUnclipped(newStack, p, ps);
				FloodViewThroughArea_r(origin, p->intoArea, &newStack);
			}
			continue;
		}
		kaFixedWinding w;
		// The order matters: clipping rejects cheaply before fog evaluates material registers, and
		// MayPassPortal comes last because it uses up budget.
		if (!ClipToStack(w, *p->w, ps->portalPlanes, ps->numPortalPlanes, 0.0f) || PortalIsFoggedOut(p) ||
			!MayPassPortal(ps)) {
			continue;
		}
		newStack.p = p;
		newStack.next = ps;
		newStack.depth = ps->depth + 1;
		newStack.rect = ScreenRectFromWinding(&w, &tr.worldSpace);
		// The rectangle was expanded after projection and could otherwise reach past the opening
		// before it.
		newStack.rect.Intersect(ps->rect);
		AddEdgePlanes(newStack, origin, w);
		// The eye is on this plane's positive side, so like the edge planes it has its outside
		// there and cuts off what lies in front of the opening. It must stay last:
		// CullLightByPortals leaves out the last plane.
		newStack.portalPlanes[newStack.numPortalPlanes++] = p->plane;
		FloodViewThroughArea_r(origin, p->intoArea, &newStack);
	}
}

// A stack with no portal passed, clipping to the view's scissor and planes.
static void RootViewStack(portalStack_s &ps, int numPlanes, const kaPlane *planes) {
	ps.p = nullptr;
	ps.next = nullptr;
	ps.depth = 0;
	ps.rect = tr.currentView->scissor;
	ps.numPortalPlanes = numPlanes;
	for (int i = 0; i < numPlanes; i++) {
		ps.portalPlanes[i] = planes[i];
	}
}

void kaRenderWorldLocal::FlowViewThroughPortals(const kaVec3 &origin, int numPlanes, const kaPlane *planes) {
	portalStack_s ps;
	RootViewStack(ps, numPlanes, planes);
	// The area is also negative when r_usePortals is off. Entities and lights are then still
	// culled by the view's own planes, just not by portals.
	if (tr.currentView->areaNum < 0) {
		// the eye is outside the world: everything may be seen
		for (int i = 0; i < numPortalAreas; i++) {
			areaScreenRect[i] = tr.currentView->scissor;
			AddAreaRefs(i, &ps);
		}
		return;
	}
	for (int i = 0; i < numPortalAreas; i++) {
		areaScreenRect[i].Clear();
	}
	floodPassesLeft = MAX_PORTAL_FLOOD_PASSES;
	FloodViewThroughArea_r(origin, tr.currentView->areaNum, &ps);
}

void kaRenderWorldLocal::BuildConnectedAreas_r(int areaNum) {
	bool *connected = tr.currentView->connectedAreas;
	// Each area is entered once, so this walk needs no depth or pass limit, unlike the view flood.
	if (connected[areaNum]) {
		return;
	}
	connected[areaNum] = true;
	for (const portal_s *p = portalAreas[areaNum].portals; p; p = p->next) {
		if (!(p->doublePortal->blockingBits & PORTAL_BLOCKS_VIEW)) {
			BuildConnectedAreas_r(p->intoArea);
		}
	}
}

void kaRenderWorldLocal::BuildConnectedAreas() {
	viewDef_s *view = tr.currentView;
	view->connectedAreas = static_cast<bool *>(R_FrameAlloc(numPortalAreas * static_cast<int>(sizeof(bool))));
	if (view->areaNum < 0) {
		for (int i = 0; i < numPortalAreas; i++) {
			view->connectedAreas[i] = true;
		}
		return;
	}
	for (int i = 0; i < numPortalAreas; i++) {
		view->connectedAreas[i] = false;
	}
	BuildConnectedAreas_r(view->areaNum);
}

void kaRenderWorldLocal::FindViewLightsAndEntities() {
	viewDef_s *view = tr.currentView;
	view->viewLights = nullptr;
	view->viewEntitys = nullptr;
	// The area comes from initialViewAreaOrigin while the flood below starts at viewOrigin, and
	// the two may differ. It has to be set before BuildConnectedAreas and the flood, which both
	// start from it.
	view->areaNum = r_usePortals.GetBool() ? PointInArea(view->initialViewAreaOrigin) : -1;
	BuildConnectedAreas();
	// A new serial makes area marks from earlier views and volume pushes stale before AddAreaRefs
	// sets its own.
	tr.viewSerial++;
	if (!r_singleArea.GetBool()) {
		FlowViewThroughPortals(view->renderView.viewOrigin, 5, view->frustum);
		return;
	}
	if (view->areaNum < 0) {
		return;
	}
	static int lastPrintedAreaNum = 0;
	if (view->areaNum != lastPrintedAreaNum) {
		lastPrintedAreaNum = view->areaNum;
		common->Printf("entering portal area %i\n", view->areaNum);
	}
	portalStack_s ps;
	RootViewStack(ps, 5, view->frustum);
	AddAreaRefs(view->areaNum, &ps);
}

void kaRenderWorldLocal::AddAreaRefs(int areaNum, const portalStack_s *ps) {
	portalAreas[areaNum].viewCount = tr.viewSerial;
	AddAreaEntityRefs(areaNum, ps);
	AddAreaLightRefs(areaNum, ps);
}

bool kaRenderWorldLocal::CullEntityByPortals(const kaRenderEntityLocal *entity, const portalStack_s *ps) {
	return R_CullLocalBox(entity->referenceBounds, entity->modelMatrix, ps->numPortalPlanes, ps->portalPlanes);
}

void kaRenderWorldLocal::AddAreaEntityRefs(int areaNum, const portalStack_s *ps) {
	const viewDef_s *view = tr.currentView;
	const areaReference_s *head = &portalAreas[areaNum].entityRefs;
	for (const areaReference_s *ref = head->areaNext; ref != head; ref = ref->areaNext) {
		kaRenderEntityLocal *entity = ref->entity;
		if (r_singleEntity.GetInteger() >= 0 && r_singleEntity.GetInteger() != entity->index) {
			continue;
		}
		// Done before the suppression tests, so faded decals also go from an entity this view does
		// not show.
		R_FreeEntityDefFadedDecals(entity, view->renderView.time);
		if (!r_skipSuppress.GetBool()) {
			const int viewId = view->renderView.viewId;
			// An id of 0 means no restriction. With hideInViewId 3 the entity is missing from view
			// 3 only; with onlyInViewId 3 it appears in view 3 only.
			if ((entity->parms.hideInViewId && entity->parms.hideInViewId == viewId)
				|| (entity->parms.onlyInViewId && entity->parms.onlyInViewId != viewId)) {
				continue;
			}
		}
		if (!r_useEntityCulling.GetBool() || !CullEntityByPortals(entity, ps)) {
			viewEntity_s *vEnt = R_SetEntityDefViewEntity(entity);
			// An entity has one record per view, so its scissor grows to cover every opening
			// through which it was found.
			vEnt->scissorRect.Union(ps->rect);
		}
	}
}

bool LightCastsShadows(const kaMaterial *shader) {
	if (!shader) {
		return false;
	}
	// The force flag is tested first and therefore wins over the no-shadow flag and over the fog,
	// blend and ambient kinds.
	if (shader->materialFlags & MF_FORCESHADOWS) {
		return true;
	}
	return !(shader->materialFlags & MF_NOSHADOWS) && !shader->fogLight && !shader->blendLight
		&& !shader->ambientLight;
}

bool kaRenderWorldLocal::CullLightByPortals(const kaRenderLightLocal *light, const portalStack_s *ps) {
	const int culling = r_useLightCulling.GetInteger();
	if (culling == 0) {
		return false;
	}
	if (culling >= 2) {
		// any face of the light volume the eye looks at that is still in the opening
		for (int i = 0; i < 6; i++) {
			const kaWinding *face = light->frustumWindings[i];
			// Frustum planes face outward, so a negative distance means the eye is on the inner
			// side of the face. A line of sight that enters the volume leaves it through such a
			// face, so the others need no test.
			if (light->frustum[i].Distance(tr.currentView->renderView.viewOrigin) >= 0.0f || !face) {
				continue;
			}
			kaFixedWinding w;
			// The last plane, the opening's own or at the root the last view plane, is left out.
			// Four edges and the portal plane make 5, of which 4 clip.
			const int numPlanes = ps->numPortalPlanes >= 2 ? ps->numPortalPlanes - 1 : 0;
			if (ClipToStack(w, *face, ps->portalPlanes, numPlanes, 0.1f)) {
				return false;
			}
		}
		return true;
	}
	if (ps->numPortalPlanes < 2) {
		return false;
	}
	const srfTriangles_s *tri = light->frustumTris;
	for (int i = 0; i < ps->numPortalPlanes - 1; i++) {
		const kaPlane &plane = ps->portalPlanes[i];
		int j = 0;
		const int numVerts = tri ? tri->numVerts : 0;
		// The light is culled when one plane has every vertex on its outer side. A light without
		// frustumTris has no vertex to stay inside and is culled at the first plane.
		while (j < numVerts && plane.Distance(tri->verts[j].xyz) >= 0.0f) {
			j++;
		}
		if (j == numVerts) {
			tr.pc.c_box_cull_out++;
			return true;
		}
	}
	return false;
}

void kaRenderWorldLocal::AddAreaLightRefs(int areaNum, const portalStack_s *ps) {
	const viewDef_s *view = tr.currentView;
	const areaReference_s *head = &portalAreas[areaNum].lightRefs;
	for (const areaReference_s *ref = head->areaNext; ref != head; ref = ref->areaNext) {
		kaRenderLightLocal *light = ref->light;
		if (r_singleLight.GetInteger() >= 0 && r_singleLight.GetInteger() != light->index) {
			continue;
		}
		// a shadowing light in an area the eye cannot reach through open portals
		if (r_useLightCulling.GetInteger() >= 3 && !light->parms.noShadows && LightCastsShadows(light->lightShader)
			&& light->areaNum >= 0 && light->areaNum < numPortalAreas && !view->connectedAreas[light->areaNum]) {
			continue;
		}
		if (CullLightByPortals(light, ps)) {
			continue;
		}
		viewLight_s *vLight = R_SetLightDefViewLight(light);
		vLight->scissorRect.Union(ps->rect);
	}
}

// ------------------------------------------------------------ light and frustum floods

void kaRenderWorldLocal::FloodLightThroughArea_r(kaRenderLightLocal *light, int areaNum, const portalStack_s *ps) {
	AddLightRefToArea(light, &portalAreas[areaNum]);
	const portalStack_s *root = ps;
	while (root->next) {
		root = root->next;
	}
	// Blocking bits are not consulted, so a closed portal still passes light references and
	// SetPortalState has no need to rebuild them.
	for (portal_s *p = portalAreas[areaNum].portals; p; p = p->next) {
		float d;
		if (!PortalFacesPoint(p, light->globalLightOrigin, ps, d)) {
			continue;
		}
		portalStack_s newStack;
		if (d < 1.0f) {
			if (MayPassPortal(ps)) {
				PassUnclipped(newStack, p, ps);
				FloodLightThroughArea_r(light, p->intoArea, &newStack);
			}
			continue;
		}
		// the light's own volume ends somewhere, unlike a view frustum
		kaFixedWinding w;
		// The edge planes of a level bound direction but not distance, so each opening is also
		// clipped to the root's six light planes. The second clip reads from a copy, because
		// ClipToStack writes its result into w.
		if (!ClipToStack(w, *p->w, ps->portalPlanes, ps->numPortalPlanes, 0.0f)
			|| !ClipToStack(w, kaFixedWinding(w), root->portalPlanes, root->numPortalPlanes, 0.0f)
			|| !MayPassPortal(ps)) {
			continue;
		}
		newStack.p = p;
		newStack.next = ps;
		newStack.depth = ps->depth + 1;
		newStack.rect.Clear();
		AddEdgePlanes(newStack, light->globalLightOrigin, w);
		FloodLightThroughArea_r(light, p->intoArea, &newStack);
	}
}

void kaRenderWorldLocal::FlowLightThroughPortals(kaRenderLightLocal *light) {
	if (light->areaNum == -1) {
		return;
	}
	// Zeroing makes this a root: no portal, no level below, depth 0. The light flood does not use
	// the rectangle.
	portalStack_s ps = {};
	ps.numPortalPlanes = 6;
	for (int i = 0; i < 6; i++) {
		ps.portalPlanes[i] = light->frustum[i];
	}
	floodPassesLeft = MAX_PORTAL_FLOOD_PASSES;
	FloodLightThroughArea_r(light, light->areaNum, &ps);
}

areaNumRef_s *kaRenderWorldLocal::FloodFrustumAreas_r(const kaFrustum &frustum, int areaNum, const kaBounds &bounds,
	areaNumRef_s *areas) {
	for (const portal_s *p = portalAreas[areaNum].portals; p; p = p->next) {
		bool listed = false;
		// The result list is also the visited set, so an area is entered once, by the first path
		// that finds it, and loops of areas end.
		for (const areaNumRef_s *a = areas; a && !listed; a = a->next) {
			listed = a->areaNum == p->intoArea;
		}
		if (listed || p->plane.Distance(frustum.GetOrigin()) < -0.1f
			|| frustum.PlaneSide(p->plane, 0.0f) != SIDE_CROSS) {
			continue;
		}
		kaBounds newBounds;
		if (!frustum.ProjectionBounds(*p->w, newBounds)) {
			continue;
		}
		// Bounds are in the frustum's own space: x is the distance, y and z run from -1 to 1
		// across it. Intersecting them narrows the view to what every opening so far lets through.
		for (int axis = 0; axis < 3; axis++) {
			newBounds[0][axis] = std::max(newBounds[0][axis], bounds[0][axis]);
			newBounds[1][axis] = std::min(newBounds[1][axis], bounds[1][axis]);
		}
		if (newBounds[0].x > newBounds[1].x || newBounds[0].y > newBounds[1].y || newBounds[0].z > newBounds[1].z) {
			continue;
		}
		// The opening limits the near end and the sides, but the frustum goes on behind it. An
		// opening at 200 to 220 in a frustum ending at 1000 leaves 200 to 1000 for the next area.
		newBounds[1].x = frustum.GetFarDistance();
		areaNumRef_s *a = areaNumRefAllocator.Alloc();
		a->areaNum = p->intoArea;
		a->next = areas;
		// The area is on the list before the recursion, and the grown list comes back, so the
		// remaining portals here skip whatever was found deeper.
		areas = FloodFrustumAreas_r(frustum, p->intoArea, newBounds, a);
	}
	return areas;
}

areaNumRef_s *kaRenderWorldLocal::FloodFrustumAreas(const kaFrustum &frustum, areaNumRef_s *areas) {
	kaBounds bounds;
	bounds[0].Set(frustum.GetNearDistance(), -1.0f, -1.0f);
	bounds[1].Set(frustum.GetFarDistance(), 1.0f, 1.0f);
	areaNumRef_s *list = areas;
	// Only the areas given by the caller are starting points. New ones are pushed in front of
	// them, so this walk does not meet them, and an empty list stays empty.
	for (const areaNumRef_s *a = areas; a; a = a->next) {
		list = FloodFrustumAreas_r(frustum, a->areaNum, bounds, list);
	}
	return list;
}
