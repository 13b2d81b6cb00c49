// Gravitational subdivision and leaf merging. Every leaf of the portalized
// tree is classified by the portals on its border: floor portals (solid
// ground under it) and gap portals (open space below). A leaf with both is
// split by vertical planes through the edges of its gaps until each part is
// ground or falling space. After the ledges, neighbouring leaves whose
// contents and flags agree are merged back wherever the union stays convex.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kalib/services/Common.h"
#include "tools/compilers/aas/AASBuild.h"
#include "vesk/ai/AASFile.h"

// Sorts leaves by what lies under them, splits those with both ground and drop, and later merges
// neighbours that agree. GravitationalSubdivision first lets SetPortalFlags_r mark FACE_FLOOR on
// portals, because the leaf splitting counts those marks. The AREA_FLOOR and AREA_GAP flags it
// leaves on the nodes, together with AREA_LEDGE, then decide which leaves MergeLeafNodes may join.
static const float GRAVSUBDIV_EPSILON = 0.1f;
static const float MIN_EDGE_NORMAL_LENGTH = 0.2f;
// Both are scratch bits and can share a value because one is set on portals and the other on
// nodes. Each is cleared again by the code that uses it.
static const int PORTAL_CHECKED = int(1u << 31);
static const int NODE_MERGED = int(1u << 31);

// The portal normal seen from the node on the given side: pointing out of it.
static kaVec3 PortalNormal(const kaBrushBSPPortal *portal, int side) {
	return side ? -portal->GetPlane().Normal() : portal->GetPlane().Normal();
}

static int PortalSide(const kaBrushBSPPortal *portal, const kaBrushBSPNode *node) {
	return portal->GetNode(1) == node ? 1 : 0;
}

void kaAASBuild::SetPortalFlags_r(kaBrushBSPNode *node) {
	if (!node || (node->GetContents() & AREACONTENTS_SOLID)) {
		return;
	}
	if (node->GetChild(0)) {
		SetPortalFlags_r(node->GetChild(0));
		SetPortalFlags_r(node->GetChild(1));
		return;
	}
	for (kaBrushBSPPortal *p = node->GetPortals(); p; p = p->NextOn(node)) {
		const int side = PortalSide(p, node);
		if (!(p->GetNode(!side)->GetContents() & AREACONTENTS_SOLID)) {
			continue;
		}
		// The normal is turned to point into this leaf, so pointing up means that the solid lies
		// beneath. With a minFloorCos of 0.7, a surface tilted 30 degrees (cosine 0.87) is floor
		// and one tilted 60 degrees (0.5) is not.
		if (PortalNormal(p, side) * settings->invGravityDir > settings->minFloorCos) {
			p->SetFlag(FACE_FLOOR);
		} else {
			p->SetFlag(FACE_SOLID);
		}
	}
}

// Uses the same slope test as a floor but with open space across the portal. The answer depends on
// the side asked from, since the leaf below sees the normal reversed, so it is computed on demand
// and not stored on the portal.
bool kaAASBuild::PortalIsGap(const kaBrushBSPPortal *portal, int side) const {
	if (portal->GetNode(!side)->GetContents() & AREACONTENTS_SOLID) {
		return false;
	}
	return PortalNormal(portal, side) * settings->invGravityDir > settings->minFloorCos;
}

void kaAASBuild::GravSubdiv_r(kaBrushBSPNode *node) {
	if (!node || (node->GetContents() & AREACONTENTS_SOLID)) {
		return;
	}
	// A leaf that gets split here handles its new children itself, so this walk does not descend
	// into them.
	if (!node->GetChild(0)) {
		GravSubdivLeafNode(node);
		return;
	}
	GravSubdiv_r(node->GetChild(0));
	GravSubdiv_r(node->GetChild(1));
}

void kaAASBuild::GravSubdivLeafNode(kaBrushBSPNode *node) {
	if ((node->GetFlags() & (AREA_FLOOR | AREA_GAP)) || !node->GetPortals()) {
		return;
	}

	int floors = 0;
	for (kaBrushBSPPortal *p = node->GetPortals(); p; p = p->NextOn(node)) {
		if (p->GetFlags() & FACE_FLOOR) {
			floors++;
		}
	}

	kaPlaneSet planeList;
	planeList.SetGranularity(16);
	int gaps = 0;
	for (kaBrushBSPPortal *p1 = node->GetPortals(); p1; p1 = p1->NextOn(node)) {
		if (!PortalIsGap(p1, PortalSide(p1, node))) {
			continue;
		}
		gaps++;
		// Without any floor the leaf is falling space as soon as one gap is found, and no planes
		// are needed.
		if (!floors) {
			node->SetFlag(AREA_GAP);
			break;
		}
		const kaWinding *w1 = p1->GetWinding();
		int checked = 0;
		for (int i = 0; i < w1->GetNumPoints() && checked < floors; i++) {
			const kaVec3 &v1 = (*w1)[i].ToVec3();
			const kaVec3 &v2 = (*w1)[(i + 1) % w1->GetNumPoints()].ToVec3();
			kaPlane plane;
			// Crossing the edge with the up direction gives a horizontal normal, hence a vertical
			// plane. Its length is the edge's horizontal run: an edge of (64, 0, 32) gives (0,
			// -64, 0), length 64. Edges with a run below 0.2 have no usable direction and are
			// skipped.
			plane.Normal() = (v2 - v1).Cross(settings->invGravityDir);
			const float lengthSqr = plane.Normal().LengthSqr();
			if (lengthSqr < MIN_EDGE_NORMAL_LENGTH * MIN_EDGE_NORMAL_LENGTH) {
				continue;
			}
			plane.Normal() *= kaMath::InvSqrt(lengthSqr);
			plane.FitThroughPoint(v1);

			const int gapSide = w1->PlaneSide(plane, GRAVSUBDIV_EPSILON);
			if (gapSide == SIDE_ON) {
				break;
			}
			for (kaBrushBSPPortal *p2 = node->GetPortals(); p2; p2 = p2->NextOn(node)) {
				if (!(p2->GetFlags() & FACE_FLOOR) || (p2->GetFlags() & PORTAL_CHECKED)) {
					continue;
				}
				const kaWinding *w2 = p2->GetWinding();
				// A floor must lie wholly on the other side of the plane from the gap. With the
				// gap in front, floor points at 0, 0, -64, -64 give min 0 and max 64, so the plane
				// is a candidate. Points from -16 to -64 leave min at its start of 0.2: the floor
				// is separate but does not touch, and no plane is added.
				float min = 2.0f * GRAVSUBDIV_EPSILON, max = GRAVSUBDIV_EPSILON;
				bool disqualified = false;
				for (int j = 0; j < w2->GetNumPoints(); j++) {
					const float d = plane.Distance((*w2)[j].ToVec3());
					if (gapSide == SIDE_FRONT ? d >= GRAVSUBDIV_EPSILON : d <= -GRAVSUBDIV_EPSILON) {
						disqualified = true;
						break;
					}
					min = std::min(min, std::fabs(d));
					max = std::max(max, std::fabs(d));
				}
				if (disqualified) {
					continue;
				}
				// the floor touches the plane and reaches away from it
				if (min < GRAVSUBDIV_EPSILON && max > GRAVSUBDIV_EPSILON) {
					planeList.FindPlane(plane, 0.00001f, 0.1f);
				}
				// Marked even when no plane was added, since this edge already separates the floor
				// from the gap. Later edges of the same gap then skip it.
				p2->SetFlag(PORTAL_CHECKED);
				checked++;
			}
		}
		// The marks hold for one gap only; the next gap has to test every floor again.
		for (kaBrushBSPPortal *p2 = node->GetPortals(); p2; p2 = p2->NextOn(node)) {
			p2->RemoveFlag(PORTAL_CHECKED);
		}
	}

	if (!gaps || !floors) {
		if (floors) {
			node->SetFlag(AREA_FLOOR);
		}
		return;
	}
	// Ground and gap are both present but no gap edge parts them, so the leaf stays whole and gets
	// neither flag.
	if (!planeList.Num()) {
		return;
	}

	// the candidates by the number of portals they cross, fewest first; the
	// order found breaks ties
	std::vector<int> candidates, splits;
	// Planes are stored in pairs with their opposites, and both of a pair cut alike, so every
	// second one is enough.
	for (int i = 0; i < planeList.Num(); i += 2) {
		int numSplits = 0;
		for (kaBrushBSPPortal *p = node->GetPortals(); p; p = p->NextOn(node)) {
			if (p->GetWinding()->PlaneSide(planeList[i], GRAVSUBDIV_EPSILON) == SIDE_CROSS) {
				numSplits++;
			}
		}
		candidates.push_back(i);
		splits.push_back(numSplits);
	}
	std::vector<size_t> order(candidates.size());
	for (size_t i = 0; i < order.size(); i++) {
		order[i] = i;
	}
	std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return splits[a] < splits[b]; });

	// A refused split moves on to the next candidate. After a success the rest are dropped, as
	// each child gathers planes from its own portals.
	for (size_t k : order) {
		if (node->Split(planeList[candidates[k]], -1)) {
			numGravSubdivisions++;
			DisplayRealTimeString("\r%6d", numGravSubdivisions);
			GravSubdivLeafNode(node->GetChild(0));
			GravSubdivLeafNode(node->GetChild(1));
			return;
		}
	}
}

void kaAASBuild::GravitationalSubdivision(kaBrushBSP &bsp) {
	numGravSubdivisions = 0;
	common->Printf("[Gravitational Subdivision]\n");
	SetPortalFlags_r(bsp.GetRootNode());
	GravSubdiv_r(bsp.GetRootNode());
	common->Printf("\r%6d subdivisions\n", numGravSubdivisions);
}

// A floor leaf that absorbs a gap leaf becomes plain floor, so this makes sure that no gap towards
// a third leaf is lost in the merge.
bool kaAASBuild::AllGapsLeadToOtherNode(const kaBrushBSPNode *nodeWithGaps, const kaBrushBSPNode *otherNode) const {
	for (kaBrushBSPPortal *p = nodeWithGaps->GetPortals(); p; p = p->NextOn(nodeWithGaps)) {
		const int side = PortalSide(p, nodeWithGaps);
		if (PortalIsGap(p, side) && p->GetNode(!side) != otherNode) {
			return false;
		}
	}
	return true;
}

bool kaAASBuild::MergeWithAdjacentLeafNodes(kaBrushBSP &bsp, kaBrushBSPNode *node) {
	bool merged = false;
	bool again;
	do {
		again = false;
		for (kaBrushBSPPortal *p = node->GetPortals(); p; p = p->NextOn(node)) {
			const int side = PortalSide(p, node);
			kaBrushBSPNode *other = p->GetNode(!side);
			if (node->GetContents() != other->GetContents()) {
				continue;
			}
			if ((node->GetFlags() & AREA_LEDGE) != (other->GetFlags() & AREA_LEDGE)) {
				continue;
			}
			if ((node->GetFlags() & AREA_FLOOR) && (other->GetFlags() & AREA_GAP)) {
				if (!AllGapsLeadToOtherNode(other, node)) {
					continue;
				}
			} else if ((node->GetFlags() & AREA_GAP) && (other->GetFlags() & AREA_FLOOR)) {
				if (!AllGapsLeadToOtherNode(node, other)) {
					continue;
				}
			}
			// Read before the merge, after which the other node should not be relied on.
			const int otherFlags = other->GetFlags();
			if (bsp.TryMergeLeafNodes(p, side)) {
				node->SetFlag(otherFlags);
				// Floor overrides gap in the joined leaf. A NODE_MERGED bit taken over from the
				// neighbour does no damage, because the caller sets it on this node anyway.
				if (node->GetFlags() & AREA_FLOOR) {
					node->RemoveFlag(AREA_GAP);
				}
				merged = true;
				numMergedLeafNodes++;
				DisplayRealTimeString("\r%6d", numMergedLeafNodes);
				// The merge changes the portal list being walked, so the search starts again from
				// its head.
				again = true;
				break;
			}
		}
	} while (again);
	return merged;
}

void kaAASBuild::MergeLeafNodes_r(kaBrushBSP &bsp, kaBrushBSPNode *node) {
	if (!node || (node->GetContents() & AREACONTENTS_SOLID) || (node->GetFlags() & NODE_MERGED)) {
		return;
	}
	if (!node->GetChild(0)) {
		MergeWithAdjacentLeafNodes(bsp, node);
		node->SetFlag(NODE_MERGED);
		return;
	}
	MergeLeafNodes_r(bsp, node->GetChild(0));
	MergeLeafNodes_r(bsp, node->GetChild(1));
}

void kaAASBuild::MergeLeafNodes(kaBrushBSP &bsp) {
	numMergedLeafNodes = 0;
	common->Printf("[Merge Leaf Nodes]\n");
	MergeLeafNodes_r(bsp, bsp.GetRootNode());
	// The scratch bit goes first, and pruning waits until the recursive walk has returned and no
	// longer holds node pointers.
	bsp.GetRootNode()->RemoveFlagRecurse(NODE_MERGED);
	bsp.PruneMergedTree_r(bsp.GetRootNode());
	common->Printf("\r%6d leaf nodes merged\n", numMergedLeafNodes);
}
