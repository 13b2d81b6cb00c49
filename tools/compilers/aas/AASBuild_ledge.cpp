// Ledge subdivision. A monster standing near the edge of a floor partly
// hangs over the drop. Every such floor edge becomes a ledge: a thin volume
// along it, as deep as the first box of the size class, whose planes split
// the leaves it reaches so that the overhanging part becomes a leaf of its
// own, flagged as a ledge.
#include <cmath>
#include <vector>

#include "kalib/services/Common.h"
#include "tools/compilers/aas/AASBuild.h"
#include "vesk/ai/AASFile.h"

// Finds floor edges with a drop beyond them and cuts the nearby leaves so that the strip along
// each edge is flagged AREA_LEDGE. It needs the FACE_FLOOR marks on the portals. LedgeSubdivision
// first collects all edges in ledges, where AddLedge joins those that continue each other, and
// only then starts splitting. LedgeSubdiv turns each ledge into a volume and floods it through
// neighbouring leaves. Both phases use NODE_VISITED, so it is cleared between them.
static const float LEDGE_EPSILON = 0.1f;
static const float LEDGE_TEST_OFFSET = 0.05f;

kaLedge::kaLedge(const kaVec3 &v1, const kaVec3 &v2, const kaVec3 &gravityDir, kaBrushBSPNode *n) {
	start = v1;
	end = v2;
	node = n;
	numPlanes = 4;
	numExpandedPlanes = 0;
	numSplitPlanes = 0;
	// For an edge from (0,0,0) to (64,0,0) with gravity down, plane 0 is vertical with normal
	// (0,-1,0), pointing back over the floor. Plane 1 holds the edge and faces up. Planes 2 and 3
	// cap the ends at x = 0 and x = 64, facing outwards.
	planes[0].Normal() = (v1 - v2).Cross(gravityDir);
	planes[0].Normalize();
	planes[0].FitThroughPoint(v1);
	planes[1].Normal() = (v1 - v2).Cross(planes[0].Normal());
	planes[1].Normalize();
	planes[1].FitThroughPoint(v1);
	planes[2].Normal() = v1 - v2;
	planes[2].Normalize();
	planes[2].FitThroughPoint(v1);
	planes[3].Normal() = v2 - v1;
	planes[3].Normalize();
	planes[3].FitThroughPoint(v2);
}

// Only grows the ledge: with ends at 0 and 64 on a line, a point at 96 moves the end there, while
// one at 32 changes nothing.
void kaLedge::AddPoint(const kaVec3 &v) {
	if (planes[2].Distance(v) > 0.0f) {
		start = v;
		planes[2].FitThroughPoint(start);
	}
	if (planes[3].Distance(v) > 0.0f) {
		end = v;
		planes[3].FitThroughPoint(end);
	}
}

// Tests only the position along the edge; AddLedge checks the distance from the line itself with
// planes 0 and 1. The tolerance lets ledges that meet end to end count as touching.
bool kaLedge::PointBetweenBounds(const kaVec3 &v) const {
	return planes[2].Distance(v) < LEDGE_EPSILON && planes[3].Distance(v) < LEDGE_EPSILON;
}

// Sets planes i + j along +axis and i + 1 - j along -axis (j = 1 when the
// ledge runs towards +axis), the first through start and the second through end.
static void AxialBevelPair(kaPlane *planes, int i, int axis, const kaVec3 &start, const kaVec3 &end) {
	// Choosing the sign by direction makes both normals face away from the segment. From x = 0 to
	// x = 64, the start plane faces -x and the end plane +x.
	const int j = end[axis] > start[axis] ? 1 : 0;
	planes[i + j].Zero();
	planes[i + j].Normal()[axis] = 1.0f;
	planes[i + 1 - j].Zero();
	planes[i + 1 - j].Normal()[axis] = -1.0f;
	planes[i].FitThroughPoint(start);
	planes[i + 1].FitThroughPoint(end);
}

// Replaces the end caps in planes 2 and 3 that AddPoint and PointBetweenBounds rely on, so it may
// run only once all merging is done, and before Expand. An edge along x or y ends with 6 planes, a
// diagonal one with 8.
void kaLedge::CreateBevels(const kaVec3 &gravityDir) {
	kaBounds bounds;
	bounds.Clear();
	bounds.AddPoint(start);
	bounds.AddPoint(end);
	const kaVec3 size = bounds[1] - bounds[0];

	planes[0].Normal() = (start - end).Cross(gravityDir);
	planes[0].Normalize();
	planes[0].FitThroughPoint(start);

	// The longer horizontal extent gets the first pair of bevels; the other axis gets one only if
	// the edge also runs along it.
	const int i = size[1] > size[0] ? 1 : 0;
	AxialBevelPair(planes, 1, i, start, end);
	numExpandedPlanes = 3;
	const int k = !i;
	if (std::fabs(size[k]) > 0.01f) {
		AxialBevelPair(planes, 3, k, start, end);
		numExpandedPlanes = 5;
	}

	// Taken before Expand and placed outside the expanded range, so this plane stays at the edge
	// while plane 0 moves back over the floor.
	planes[numExpandedPlanes] = -planes[0];
	numSplitPlanes = numExpandedPlanes + 1;

	// This plane and its opposite bound the volume above and below. They come after numSplitPlanes
	// and so are not used to split leaves.
	planes[numSplitPlanes].Normal() = (start - end).Cross(planes[0].Normal());
	planes[numSplitPlanes].Normalize();
	planes[numSplitPlanes].FitThroughPoint(start);
	planes[numSplitPlanes + 1] = -planes[numSplitPlanes];
	numPlanes = numSplitPlanes + 2;
}

void kaLedge::Expand(const kaBounds &bounds, float maxStepHeight) {
	for (int i = 0; i < numExpandedPlanes; i++) {
		kaVec3 v;
		for (int j = 0; j < 3; j++) {
			// Picks the box corner that pushes the plane outwards. For normal (0,-1,0) and a box
			// from -16 to 16, the product is -16, so d drops by 16 and the plane moves 16 units
			// along its normal.
			v[j] = planes[i].Normal()[j] > 0.0f ? bounds[0][j] : bounds[1][j];
		}
		planes[i].d += planes[i].Normal() * v;
	}
	// For a level edge this raises the top by the step height and lowers the bottom by one unit,
	// so the floor itself lies inside the volume.
	planes[numSplitPlanes].d -= maxStepHeight;
	planes[numSplitPlanes + 1].d -= 1.0f;
}

// Works on a copy and hands the rest to the caller, who must delete it; null means nothing was
// inside. The planes face outwards, hence the negation to keep what lies behind them.
kaWinding *kaLedge::ChopWinding(const kaWinding *winding) const {
	kaWinding *w = winding->Copy();
	for (int i = 0; i < numPlanes && w; i++) {
		w = w->Clip(-planes[i], LEDGE_EPSILON, true);
	}
	return w;
}

// Whether the winding has a part inside the ledge's volume.
static bool ReachesIntoLedge(const kaLedge &ledge, const kaWinding *w) {
	kaWinding *piece = ledge.ChopWinding(w);
	delete piece;
	return piece != nullptr;
}

// Pushes the polygon down the tree and returns true once a piece in a leaf that is not solid has a
// point beyond the given plane. Pieces in solid leaves count for nothing. The winding passed in is
// cut up on the way.
bool kaAASBuild::IsLedgeSide_r(kaBrushBSPNode *node, kaFixedWinding *w, const kaPlane &plane, const kaVec3 &normal,
	const kaVec3 &origin, float radius) const {
	if (!node) {
		return false;
	}
	kaFixedWinding back;
	while (node->GetChild(0) && node->GetChild(1)) {
		const float dist = node->GetPlane().Distance(origin);
		int side;
		if (dist > radius) {
			side = SIDE_FRONT;
		} else if (dist < -radius) {
			side = SIDE_BACK;
		} else {
			side = w->Split(&back, node->GetPlane(), LEDGE_EPSILON);
		}
		if (side == SIDE_FRONT) {
			node = node->GetChild(0);
		} else if (side == SIDE_BACK) {
			node = node->GetChild(1);
		} else if (side == SIDE_ON) {
			node = node->GetPlane().Normal() * normal > 0.0f ? node->GetChild(0) : node->GetChild(1);
		} else {
			if (IsLedgeSide_r(node->GetChild(1), &back, plane, normal, origin, radius)) {
				return true;
			}
			node = node->GetChild(0);
		}
	}
	if (node->GetContents() & AREACONTENTS_SOLID) {
		return false;
	}
	for (int i = 0; i < w->GetNumPoints(); i++) {
		if (plane.Distance((*w)[i].ToVec3()) > 0.0f) {
			return true;
		}
	}
	return false;
}

void kaAASBuild::AddLedge(const kaVec3 &v1, const kaVec3 &v2, kaBrushBSPNode *node) {
	int merged = -1;
	for (int i = 0; i < ledges.Num(); i++) {
		const kaLedge &ledge = ledges[i];
		bool onLine = true;
		for (int j = 0; j < 2; j++) {
			if (std::fabs(ledge.planes[j].Distance(v1)) > LEDGE_EPSILON ||
				std::fabs(ledge.planes[j].Distance(v2)) > LEDGE_EPSILON) {
				onLine = false;
			}
		}
		if (!onLine || (!ledge.PointBetweenBounds(v1) && !ledge.PointBetweenBounds(v2))) {
			continue;
		}
		// Suppose ledges cover 0 to 32 and 64 to 96 on one line. Adding 32 to 64 stretches the
		// first to 64, then the second is folded in, giving 0 to 96, and removed. An edge has two
		// ends to connect, so the search stops there.
		if (merged == -1) {
			ledges[i].AddPoint(v1);
			ledges[i].AddPoint(v2);
			merged = i;
		} else {
			const kaVec3 start = ledges[i].start, end = ledges[i].end;
			ledges[merged].AddPoint(start);
			ledges[merged].AddPoint(end);
			ledges.RemoveIndex(i);
			break;
		}
	}
	if (merged == -1) {
		ledges.Append(kaLedge(v1, v2, settings->gravityDir, node));
	}
}

void kaAASBuild::FindLeafNodeLedges(kaBrushBSPNode *root, kaBrushBSPNode *node) {
	const float stepHeight = settings->maxStepHeight;
	const kaVec3 &gravityDir = settings->gravityDir;
	for (kaBrushBSPPortal *p = node->GetPortals(); p; p = p->NextOn(node)) {
		if (!(p->GetFlags() & FACE_FLOOR)) {
			continue;
		}
		// the test plane's normal points out of the leaf, through the floor
		kaPlane plane;
		// Either way the points run in the same sense as seen from the leaf, so the edge normals
		// below point away from the floor. Only the reversed copy is owned here.
		kaWinding *reversed = nullptr;
		const kaWinding *w;
		if (p->GetNode(1) == node) {
			plane = p->GetPlane();
			reversed = p->GetWinding()->Reverse();
			w = reversed;
		} else {
			plane = -p->GetPlane();
			w = p->GetWinding();
		}
		for (int i = 0; i < w->GetNumPoints(); i++) {
			const kaVec3 &v1 = (*w)[i].ToVec3();
			const kaVec3 &v2 = (*w)[(i + 1) % w->GetNumPoints()].ToVec3();
			kaVec3 normal = (v2 - v1).Cross(gravityDir);
			// Normalize returns the old length, so edges with a horizontal run under half a unit
			// are ignored.
			if (normal.Normalize() < 0.5f) {
				continue;
			}
			// a polygon hanging below the edge, just outside it
			kaFixedWinding winding;
			winding.AddPoint(v1 + normal * LEDGE_TEST_OFFSET);
			winding.AddPoint(v2 + normal * LEDGE_TEST_OFFSET);
			winding.AddPoint(winding[1].ToVec3() + gravityDir * (stepHeight + 1.0f));
			winding.AddPoint(winding[0].ToVec3() + gravityDir * (stepHeight + 1.0f));

			kaBounds bounds;
			winding.GetBounds(bounds);
			const kaVec3 half = (bounds[1] - bounds[0]) * 0.5f;
			const kaVec3 origin = bounds[0] + half;
			const float radius = half.Length() + LEDGE_EPSILON;

			// With a step height of 16 the polygon hangs 17 units down and, on a level floor, the
			// plane lies 16 below it. Ground 10 units down leaves no open piece beyond the plane,
			// so that is a step. Open space past 16 makes it a ledge.
			plane.FitThroughPoint(v1 + gravityDir * stepHeight);
			if (IsLedgeSide_r(root, &winding, plane, normal, origin, radius)) {
				AddLedge(v1, v2, node);
			}
		}
		delete reversed;
	}
}

void kaAASBuild::FindLedges_r(kaBrushBSPNode *root, kaBrushBSPNode *node) {
	if (!node || (node->GetContents() & AREACONTENTS_SOLID)) {
		return;
	}
	if (node->GetChild(0)) {
		FindLedges_r(root, node->GetChild(0));
		FindLedges_r(root, node->GetChild(1));
		return;
	}
	if (node->GetFlags() & NODE_VISITED) {
		return;
	}
	FindLeafNodeLedges(root, node);
	node->SetFlag(NODE_VISITED);
}

void kaAASBuild::LedgeSubdivFlood_r(kaBrushBSPNode *node, const kaLedge &ledge) {
	if (node->GetFlags() & NODE_VISITED) {
		return;
	}
	// A leaf already flagged by an earlier ledge is not cut again, but the flood still passes
	// through it.
	if (!(node->GetFlags() & AREA_LEDGE)) {
		for (kaBrushBSPPortal *p = node->GetPortals(); p; p = p->NextOn(node)) {
			if (!(p->GetFlags() & FACE_FLOOR) || !ReachesIntoLedge(ledge, p->GetWinding())) {
				continue;
			}
			for (int i = 0; i < ledge.numSplitPlanes; i++) {
				if (node->PlaneSide(ledge.planes[i], LEDGE_EPSILON) != SIDE_CROSS) {
					continue;
				}
				if (!node->Split(ledge.planes[i], -1)) {
					continue;
				}
				numLedgeSubdivisions++;
				DisplayRealTimeString("\r%6d", numLedgeSubdivisions);
				// Ledge planes face outwards, so child 0 is the part outside the volume and is
				// closed to the flood. Child 1 goes on to the remaining planes. The return is
				// needed because this node is no longer a leaf.
				node->GetChild(0)->SetFlag(NODE_VISITED);
				LedgeSubdivFlood_r(node->GetChild(1), ledge);
				return;
			}
			// No split plane divides the leaf any further and its floor reaches into the volume,
			// so the whole leaf is ledge.
			node->SetFlag(AREA_LEDGE);
			break;
		}
	}
	node->SetFlag(NODE_VISITED);

	// gathered first, flooded after: the flood splits portals
	std::vector<kaBrushBSPNode *> nodeList;
	for (kaBrushBSPPortal *p = node->GetPortals(); p; p = p->NextOn(node)) {
		kaBrushBSPNode *other = p->Other(node);
		if ((other->GetContents() & AREACONTENTS_SOLID) || !ReachesIntoLedge(ledge, p->GetWinding())) {
			continue;
		}
		nodeList.push_back(other);
	}
	for (kaBrushBSPNode *n : nodeList) {
		// A neighbour may have been split by the flood since it was gathered, so the call descends
		// to its present leaves.
		LedgeSubdivLeafNodes_r(n, ledge);
	}
}

void kaAASBuild::LedgeSubdivLeafNodes_r(kaBrushBSPNode *node, const kaLedge &ledge) {
	if (!node) {
		return;
	}
	if (!node->GetChild(0)) {
		LedgeSubdivFlood_r(node, ledge);
		return;
	}
	LedgeSubdivLeafNodes_r(node->GetChild(0), ledge);
	LedgeSubdivLeafNodes_r(node->GetChild(1), ledge);
}

void kaAASBuild::LedgeSubdiv(kaBrushBSPNode *root) {
	(void)root;
	for (int i = 0; i < ledges.Num(); i++) {
		kaLedge &ledge = ledges[i];
		ledge.CreateBevels(settings->gravityDir);
		ledge.Expand(settings->boundingBoxes[0], settings->maxStepHeight);

		// Writing the ledge volumes is optional and happens only after WriteLedgeMap has set up
		// the map, which must precede the subdivision.
		if (ledgeMap) {
			kaList<kaBrushSide *> sides;
			for (int j = 0; j < ledge.numPlanes; j++) {
				sides.Append(new kaBrushSide(ledge.planes[j], -1));
			}
			kaBrush *brush = new kaBrush;
			if (brush->FromSides(sides)) {
				ledgeMap->WriteBrush(brush);
			}
			sides.DeleteContents(true);
			delete brush;
		}

		// The stored node was a leaf when the edge was found; earlier ledges may have split it,
		// and the descent allows for that.
		LedgeSubdivLeafNodes_r(ledge.node, ledge);
		// Each ledge needs a fresh flood, so the marks of this one are cleared before the next
		// begins.
		ledge.node->RemoveFlagRecurseFlood(NODE_VISITED);
	}
}

void kaAASBuild::WriteLedgeMap(const kaStr &fileName, const kaStr &ext) {
	delete ledgeMap;
	ledgeMap = new kaBrushMap(fileName, ext);
	ledgeMap->SetTexture("textures/base_trim/bluetex4q_ed");
}

void kaAASBuild::LedgeSubdivision(kaBrushBSP &bsp) {
	kaBrushBSPNode *root = bsp.GetRootNode();
	numLedgeSubdivisions = 0;
	ledges.Clear();
	common->Printf("[Ledge Subdivision]\n");
	root->RemoveFlagRecurse(NODE_VISITED);
	FindLedges_r(root, root);
	// The search has marked the leaves it examined; left in place, the marks would make the flood
	// return at once.
	root->RemoveFlagRecurse(NODE_VISITED);
	common->Printf("\r%6d ledges\n", ledges.Num());
	LedgeSubdiv(root);
	common->Printf("\r%6d subdivisions\n", numLedgeSubdivisions);
}
