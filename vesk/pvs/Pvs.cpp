// The potentially-visible sets: the portal and area tables built when a map
// loads, and the current sets that the game's queries take and free.
#include "vesk/pvs/Pvs.h"

#include <cstdint>
#include <cstring>

#include "framework/services/RenderWorld.h"
#include "kalib/Color.h"
#include "kalib/Timer.h"
#include "vesk/Game_local.h"

namespace {

// how far a point or box must be off a plane to count as on one side
const float PVS_EPSILON = 0.1f;
// Room for the planes of one passage, shared by its two AddPassageBoundaries calls. An edge adds
// at most one plane, so two four-sided windings need 8 at most.
const int MAX_PASSAGE_BOUNDS = 128;
// a separating plane needs an edge and a point this far apart
const float MIN_BOUNDARY_NORMAL = 0.01f;
// Planes this close in normal and distance count as the same one, so near-duplicates do not use up
// the passage's room.
const float BOUNDARY_NORMAL_EPSILON = 0.001f;
const float BOUNDARY_DIST_EPSILON = 0.01f;
const float DRAW_OFFSET = 4.0f;

// Bit sets live in 32-bit words and are read a byte or a word at a time.
byte *AllocBits(int longs) {
	// The trailing () zeroes the words, so a new set is empty. At least one word is allocated, and
	// allocating words rather than bytes keeps the set aligned for Words.
	uint32_t *words = new uint32_t[longs > 0 ? longs : 1]();
	return reinterpret_cast<byte *>(words);
}
void FreeBits(byte *bits) {
	// Cast back to the type it was allocated as, which delete[] requires. A null set is accepted,
	// so callers free without testing.
	delete[] reinterpret_cast<uint32_t *>(bits);
}
// Meant for sets from AllocBits and for rows of areaPVS; those start at a multiple of
// areaVisBytes, itself a multiple of four, so they are aligned too.
uint32_t *Words(byte *bits) {
	return reinterpret_cast<uint32_t *>(bits);
}
// Bit 13 is bit 5 of byte 1 (13 >> 3 = 1, 13 & 7 = 5). The number is not checked against the size
// of the set: callers must do that first.
bool TestBit(const byte *bits, int n) {
	return (bits[n >> 3] & (1 << (n & 7))) != 0;
}
void SetBit(byte *bits, int n) {
	bits[n >> 3] |= byte(1 << (n & 7));
}
void ClearBit(byte *bits, int n) {
	bits[n >> 3] &= byte(~(1 << (n & 7)));
}

}  // namespace

// One step of sight: in through one portal, out through a portal of the area it leads into. The
// set is null when the second portal is not in the first one's mightSee.
struct pvsPassage_s {
	byte *canSee = nullptr;  // the portals visible through the passage, or null
};

// A portal as seen from one area, so an opening listed by both its areas has two of these, one for
// each direction. Its index in pvsPortals is its bit number in the portal sets.
struct pvsPortal_s {
	int areaNum = 0;  // the area the portal leads into
	kaWinding *w = nullptr;
	kaBounds bounds;
	kaPlane plane;  // faces back into the area the portal belongs to
	pvsPassage_s *passages = nullptr;  // one per portal of areaNum
	// Set by PassagePVS once vis is final; from then on floods from other portals may use vis to
	// narrow their own search.
	bool done = false;
	// Holds the result of the front flood first, then is cleared and rebuilt by PassagePVS as the
	// exact answer.
	byte *vis = nullptr;
	// The upper limit for vis: the passage flood starts from this set and can only take portals
	// away from it.
	byte *mightSee = nullptr;
};

struct pvsArea_s {
	int numPortals = 0;
	// Encloses the area's portals, not its geometry; an area without portals keeps cleared bounds.
	kaBounds bounds;
	pvsPortal_s **portals = nullptr;
};

// One depth of the passage flood. The levels form a list that is kept between branches and between
// source portals, so each depth is allocated once.
struct pvsStack_s {
	pvsStack_s *next = nullptr;
	byte *mightSee = nullptr;
};

kaPVS::kaPVS() {
	for (pvsCurrent_t &current : currentPVS) {
		// An index of -1 is what marks a slot as free; AllocCurrentPVS looks for nothing else.
		current.handle.i = -1;
		current.handle.h = 0;
		current.pvs = nullptr;
	}
}

kaPVS::~kaPVS() {
	Shutdown();
}

// Counts per area, which gives the size of pvsPortals, as CreatePVSData walks the areas in the
// same way.
int kaPVS::GetPortalCount() const {
	int count = 0;
	for (int i = 0; i < numAreas; i++) {
		count += gameRenderWorld->NumPortalsInArea(i);
	}
	return count;
}

void kaPVS::Init() {
	// Drops the tables of the previous map first, so Init can be called again without leaking
	// them.
	Shutdown();
	numAreas = gameRenderWorld ? gameRenderWorld->NumAreas() : 0;
	if (numAreas <= 0) {
		numAreas = 0;
		return;
	}
	connectedAreas = new bool[numAreas]();
	areaQueue = new int[numAreas]();

	// Rounded up to whole 32-bit words: 40 areas give (40 + 31) & ~31 = 64 bits, so 8 bytes and 2
	// words.
	areaVisBytes = (((numAreas + 31) & ~31) >> 3);
	areaVisLongs = areaVisBytes / int(sizeof(uint32_t));
	// without portals every area sees every other
	areaPVS = AllocBits(numAreas * areaVisLongs);
	memset(areaPVS, 0xFF, size_t(numAreas) * size_t(areaVisBytes));

	numPortals = GetPortalCount();
	portalVisBytes = (((numPortals + 31) & ~31) >> 3);
	portalVisLongs = portalVisBytes / int(sizeof(uint32_t));

	// Every slot becomes free and gets a set sized for this map's areas. The sets then stay
	// allocated while slots are taken and freed.
	for (pvsCurrent_t &current : currentPVS) {
		current.handle.i = -1;
		current.handle.h = 0;
		FreeBits(current.pvs);
		current.pvs = AllocBits(areaVisLongs);
	}

	kaTimer timer;
	timer.Start();
	// The order matters, as each stage reads what the one before left: rough sets from the portal
	// planes, a flood that drops unreachable portals, the result copied as the new limit, the
	// exact passage flood, then the sets folded into area rows. The portal data can go after that,
	// since queries read areaPVS alone.
	CreatePVSData();
	FrontPortalPVS();
	CopyPortalPVSToMightSee();
	PassagePVS();
	const int totalVisibleAreas = AreaPVSFromPortalPVS();
	DestroyPVSData();
	timer.Stop();

	gameLocal.Printf("%5u msec to calculate PVS\n", timer.Milliseconds());
	gameLocal.Printf("%5d areas\n", numAreas);
	gameLocal.Printf("%5d portals\n", numPortals);
	gameLocal.Printf("%5d areas visible on average\n", totalVisibleAreas / numAreas);
	const int size = numAreas * areaVisBytes;
	if (size > 1023) {
		gameLocal.Printf("%5d KB PVS data\n", size >> 10);
	} else {
		gameLocal.Printf("%5d bytes PVS data\n", size);
	}
}

// Pointers are nulled and counts zeroed, so a second call does nothing more, and area lookups in a
// set answer false because no area number is below zero areas.
void kaPVS::Shutdown() {
	delete[] connectedAreas;
	connectedAreas = nullptr;
	delete[] areaQueue;
	areaQueue = nullptr;
	FreeBits(areaPVS);
	areaPVS = nullptr;
	// the slots keep their indexes until the next Init
	for (pvsCurrent_t &current : currentPVS) {
		FreeBits(current.pvs);
		current.pvs = nullptr;
	}
	numAreas = 0;
	numPortals = 0;
	areaVisBytes = areaVisLongs = 0;
	portalVisBytes = portalVisLongs = 0;
}

// ---------------------------------------------------------------- building

void kaPVS::CreatePVSData() {
	// Returning here leaves pvsAreas null, which is how DestroyPVSData knows there is nothing to
	// free.
	if (!numPortals) {
		return;
	}
	pvsPortals = new pvsPortal_s[numPortals];
	pvsAreas = new pvsArea_s[numAreas];
	pvsPortal_s **portalPtrs = new pvsPortal_s *[numPortals];

	int cp = 0;
	for (int i = 0; i < numAreas; i++) {
		pvsArea_s &area = pvsAreas[i];
		area.bounds.Clear();
		// Each area gets a slice of one shared array: if area 0 has 3 portals, area 1's list
		// starts at entry 3. The slices hold pointers into pvsPortals, so subtracting pvsPortals
		// from an entry gives the portal's number.
		area.portals = portalPtrs + cp;
		const int n = gameRenderWorld->NumPortalsInArea(i);
		for (int j = 0; j < n; j++) {
			const portalInfo_s portal = gameRenderWorld->GetPortal(i, j);
			pvsPortal_s &p = pvsPortals[cp++];
			// an area outside the table is treated as this one: it adds nothing
			p.areaNum = portal.areas[1] >= 0 && portal.areas[1] < numAreas ? portal.areas[1] : i;
			// The portal keeps its own copy of the winding, deleted in DestroyPVSData.
			p.w = portal.w->Copy();
			p.w->GetBounds(p.bounds);
			p.w->GetPlane(p.plane);
			// the plane faces back into the area the portal belongs to
			p.plane = -p.plane;
			p.vis = AllocBits(portalVisLongs);
			p.mightSee = AllocBits(portalVisLongs);
			p.done = false;
			area.portals[area.numPortals++] = &p;
			area.bounds.AddBounds(p.bounds);
		}
	}
}

void kaPVS::DestroyPVSData() {
	if (!pvsAreas) {
		return;
	}
	// the areas' portal lists are one array, starting at the first area's
	delete[] pvsAreas[0].portals;
	// The shared list had to be deleted first, since its address is kept in the first area.
	delete[] pvsAreas;
	pvsAreas = nullptr;
	for (int i = 0; i < numPortals; i++) {
		FreeBits(pvsPortals[i].vis);
		FreeBits(pvsPortals[i].mightSee);
		delete pvsPortals[i].w;
	}
	delete[] pvsPortals;
	pvsPortals = nullptr;
}

// Walks from area to area through portals in mightSee, marking them in vis. The mark also ends the
// recursion, as a portal already in vis is not entered again. Portals that pass the plane tests
// but cannot be reached through other such portals are left out.
void kaPVS::FloodFrontPortalPVS_r(pvsPortal_s *portal, int areaNum) const {
	const pvsArea_s &area = pvsAreas[areaNum];
	for (int i = 0; i < area.numPortals; i++) {
		const pvsPortal_s *p = area.portals[i];
		const int n = int(p - pvsPortals);
		if (!TestBit(portal->mightSee, n) || TestBit(portal->vis, n)) {
			continue;
		}
		SetBit(portal->vis, n);
		FloodFrontPortalPVS_r(portal, p->areaNum);
	}
}

// Portal p2 goes into p1's mightSee when some of p2 lies in front of p1's plane and some of p1
// lies behind p2's plane. Boxes are tested first because they are cheap, then the winding points
// where a box does not settle it.
void kaPVS::FrontPortalPVS() const {
	for (int i = 0; i < numPortals; i++) {
		pvsPortal_s &p1 = pvsPortals[i];
		for (int j = 0; j < numAreas; j++) {
			const pvsArea_s &area = pvsAreas[j];
			const int areaSide = area.bounds.PlaneSide(p1.plane, PVS_EPSILON);
			if (areaSide == SIDE_BACK) {
				continue;
			}
			for (int n = 0; n < area.numPortals; n++) {
				const pvsPortal_s &p2 = *area.portals[n];
				// a whole area in front puts each of its portals in front
				const int side = areaSide == SIDE_FRONT ? SIDE_FRONT : p2.bounds.PlaneSide(p1.plane, PVS_EPSILON);
				if (side == SIDE_BACK) {
					continue;
				}
				const int p1Side = p1.bounds.PlaneSide(p2.plane, PVS_EPSILON);
				if (p1Side == SIDE_FRONT) {
					continue;
				}
				// A box can straddle a plane that its winding does not reach, so one real point
				// must be in front. A portal tested against itself has all distances near 0, none
				// above 0.1, and so is not in its own set.
				if (side != SIDE_FRONT) {
					int k = 0;
					for (; k < p2.w->GetNumPoints(); k++) {
						if (p1.plane.Distance((*p2.w)[k].ToVec3()) > PVS_EPSILON) {
							break;
						}
					}
					if (k >= p2.w->GetNumPoints()) {
						continue;
					}
				}
				// The same check the other way round: at least one point of p1 must be behind p2's
				// plane.
				if (p1Side != SIDE_BACK) {
					int k = 0;
					for (; k < p1.w->GetNumPoints(); k++) {
						if (p2.plane.Distance((*p1.w)[k].ToVec3()) < -PVS_EPSILON) {
							break;
						}
					}
					if (k >= p1.w->GetNumPoints()) {
						continue;
					}
				}
				SetBit(p1.mightSee, int(&p2 - pvsPortals));
			}
		}
	}
	// The flood starts in the area the portal leads into, not in the one it belongs to.
	for (int i = 0; i < numPortals; i++) {
		FloodFrontPortalPVS_r(&pvsPortals[i], pvsPortals[i].areaNum);
	}
}

void kaPVS::CopyPortalPVSToMightSee() const {
	// The flooded sets are subsets of the plane-tested ones, so this narrows mightSee before the
	// costly passage work.
	for (int i = 0; i < numPortals; i++) {
		memcpy(pvsPortals[i].mightSee, pvsPortals[i].vis, size_t(portalVisBytes));
	}
}

// Finds planes that separate the two windings. For each edge of source it tries the planes through
// that edge and a point of pass, and keeps the first that has source on one side and pass on the
// other. Sight through both windings cannot leave the space these planes enclose.
void kaPVS::AddPassageBoundaries(const kaWinding &source, const kaWinding &pass, bool flipClip, kaPlane *bounds,
	int &numBounds, int maxBounds) const {
	const int numSource = source.GetNumPoints();
	const int numPass = pass.GetNumPoints();
	for (int i = 0; i < numSource; i++) {
		const int l = (i + 1) % numSource;
		const kaVec3 v1 = source[l].ToVec3() - source[i].ToVec3();
		for (int j = 0; j < numPass; j++) {
			const kaVec3 v2 = pass[j].ToVec3() - source[i].ToVec3();
			kaVec3 normal = v1.Cross(v2);
			const float length = normal.Length();
			// The point lies almost on the line of the edge, so the two span no usable plane.
			if (length < MIN_BOUNDARY_NORMAL) {
				continue;
			}
			normal *= 1.0f / length;
			float dist = normal * pass[j].ToVec3();

			// the plane must hold the source behind it
			bool flipTest = false;
			bool found = false;
			for (int k = 0; k < numSource; k++) {
				if (k == i || k == l) {
					continue;
				}
				const float d = source[k].ToVec3() * normal - dist;
				if (d < -PVS_EPSILON) {
					found = true;
					break;
				}
				if (d > PVS_EPSILON) {
					flipTest = true;
					found = true;
					break;
				}
			}
			if (!found) {
				continue;  // the plane holds the source
			}
			// Turned so that source is behind the plane; normal and distance change sign together,
			// which keeps it the same plane.
			if (flipTest) {
				normal = -normal;
				dist = -dist;
			}

			// and the whole pass winding in front of it
			bool front = false;
			bool behind = false;
			for (int k = 0; k < numPass; k++) {
				if (k == j) {
					continue;
				}
				const float d = pass[k].ToVec3() * normal - dist;
				if (d < -PVS_EPSILON) {
					behind = true;
					break;
				}
				if (d > PVS_EPSILON) {
					front = true;
				}
			}
			// A point behind means the plane cuts pass; no point clearly in front means pass lies
			// in the plane. Neither separates the windings.
			if (behind || !front) {
				continue;
			}

			// The fourth plane value is the negated distance: x = 5 with normal (1,0,0) becomes
			// (1,0,0,-5), and flipped (-1,0,0,5). CreatePassages swaps the windings in its second
			// call and flips there, so in both calls the front is the target's side.
			const kaPlane plane = flipClip ? kaPlane(-normal.x, -normal.y, -normal.z, dist)
										   : kaPlane(normal.x, normal.y, normal.z, -dist);
			int k = 0;
			for (; k < numBounds; k++) {
				if (plane.Compare(bounds[k], BOUNDARY_NORMAL_EPSILON, BOUNDARY_DIST_EPSILON)) {
					break;
				}
			}
			// An equal plane is already stored, so this edge is done and the next one is tried.
			if (k < numBounds) {
				break;
			}
			// A dropped plane makes the passage wider, so more portals may count as visible but
			// none is lost.
			if (numBounds >= maxBounds) {
				gameLocal.Warning("max passage boundaries.");
				break;
			}
			bounds[numBounds++] = plane;
			break;
		}
	}
}

void kaPVS::CreatePassages() const {
	kaPlane passageBounds[MAX_PASSAGE_BOUNDS];
	int sides[MAX_PASSAGE_BOUNDS];
	int totalBytes = 0;

	for (int i = 0; i < numPortals; i++) {
		pvsPortal_s &source = pvsPortals[i];
		const pvsArea_s &area = pvsAreas[source.areaNum];
		// Indexed like the portal list of the area that source leads into; FloodPassagePVS_r and
		// DestroyPassages rely on the two matching.
		source.passages = new pvsPassage_s[area.numPortals > 0 ? area.numPortals : 1];

		for (int j = 0; j < area.numPortals; j++) {
			const pvsPortal_s &target = *area.portals[j];
			const int targetNum = int(&target - pvsPortals);
			pvsPassage_s &passage = source.passages[j];
			if (!TestBit(source.mightSee, targetNum)) {
				passage.canSee = nullptr;
				continue;
			}
			passage.canSee = AllocBits(portalVisLongs);
			totalBytes += portalVisBytes;

			int numBounds = 0;
			AddPassageBoundaries(*source.w, *target.w, false, passageBounds, numBounds, MAX_PASSAGE_BOUNDS);
			AddPassageBoundaries(*target.w, *source.w, true, passageBounds, numBounds, MAX_PASSAGE_BOUNDS);

			// Candidates must be possible for both portals. Byte 2, bit 3 is portal 2 * 8 + 3 =
			// 19, the same numbering as in TestBit.
			for (int byteNum = 0; byteNum < portalVisBytes; byteNum++) {
				const int canSee = source.mightSee[byteNum] & target.mightSee[byteNum];
				if (!canSee) {
					continue;
				}
				for (int bit = 0; bit < 8; bit++) {
					if (!(canSee & (1 << bit))) {
						continue;
					}
					const pvsPortal_s &p = pvsPortals[byteNum * 8 + bit];
					// Such a portal leads back into the area the source already opens on, and
					// AreaPVSFromPortalPVS marks that area through the source itself.
					if (p.areaNum == source.areaNum) {
						continue;
					}
					int front = 0;
					int k = 0;
					for (; k < numBounds; k++) {
						sides[k] = p.bounds.PlaneSide(passageBounds[k], PVS_EPSILON);
						// Wholly behind one plane is enough to be out of sight through this
						// passage.
						if (sides[k] == SIDE_BACK) {
							break;
						}
						if (sides[k] == SIDE_FRONT) {
							front++;
						}
					}
					if (k < numBounds) {
						continue;
					}
					// When the box is in front of every plane the portal is visible without
					// clipping; that includes a passage with no planes, where 0 equals 0.
					if (front != numBounds) {
						// Clipped on a copy, because the portal's winding is needed whole for
						// other passages. The cuts add up: some part must remain in front of all
						// the planes together, not just of each in turn.
						kaFixedWinding winding = *p.w;
						for (k = 0; k < numBounds; k++) {
							if (sides[k] == SIDE_CROSS && !winding.ClipInPlace(passageBounds[k], PVS_EPSILON)) {
								break;
							}
						}
						if (k < numBounds) {
							continue;
						}
					}
					SetBit(passage.canSee, byteNum * 8 + bit);
				}
			}
			// Set apart from the loop, which cannot reach it: a portal is not in its own mightSee.
			SetBit(passage.canSee, targetNum);
		}
	}
	if (totalBytes > 1023) {
		gameLocal.Printf("%5d KB passage memory used to build PVS\n", totalBytes >> 10);
	} else {
		gameLocal.Printf("%5d bytes passage memory used to build PVS\n", totalBytes);
	}
}

// Needs the portals and area lists, so it has to run before DestroyPVSData.
void kaPVS::DestroyPassages() const {
	for (int i = 0; i < numPortals; i++) {
		pvsPortal_s &p = pvsPortals[i];
		const pvsArea_s &area = pvsAreas[p.areaNum];
		for (int j = 0; j < area.numPortals; j++) {
			FreeBits(p.passages[j].canSee);
		}
		delete[] p.passages;
		p.passages = nullptr;
	}
}

// Follows chains of portals from source. prevStack->mightSee holds what can still be seen through
// the chain so far; each portal of the next area found in it is marked in source->vis, and the set
// is narrowed by that passage before going deeper. Returns the level used at this depth.
pvsStack_s *kaPVS::FloodPassagePVS_r(pvsPortal_s *source, const pvsPortal_s *portal, pvsStack_s *prevStack,
	int depth) const {
	pvsStack_s *stack = prevStack->next;
	// A level left by an earlier branch is reused as it is, since the loop below overwrites all
	// its words before they are read.
	if (!stack) {
		stack = new pvsStack_s;
		stack->mightSee = AllocBits(portalVisLongs);
		prevStack->next = stack;
	}
	const pvsArea_s &area = pvsAreas[portal->areaNum];
	for (int i = 0; i < area.numPortals; i++) {
		const pvsPassage_s &passage = portal->passages[i];
		if (!passage.canSee) {
			continue;
		}
		const pvsPortal_s *p = area.portals[i];
		const int n = int(p - pvsPortals);
		if (!TestBit(prevStack->mightSee, n)) {
			continue;
		}
		SetBit(source->vis, n);

		const uint32_t *prevMightSee = Words(prevStack->mightSee);
		const uint32_t *passageVis = Words(passage.canSee);
		const uint32_t *portalVis = Words(p->vis);
		const uint32_t *sourceVis = Words(source->vis);
		uint32_t *mightSee = Words(stack->mightSee);
		uint32_t more = 0;
		// With 0111 left so far, a passage of 0110 and 0010 already in the source's vis, mightSee
		// becomes 0110 and more is 0100: one portal is still to be found, so the flood goes on.
		// With more at 0 the chain can add nothing new.
		for (int j = 0; j < portalVisLongs; j++) {
			mightSee[j] = prevMightSee[j] & passageVis[j];
			// Whatever source sees beyond p must also be visible from p, so a finished portal's
			// vis is a tighter limit.
			if (p->done) {
				mightSee[j] &= portalVis[j];
			}
			more |= mightSee[j] & ~sourceVis[j];
		}
		// a line of sight crosses each portal once: a deeper chain is a
		// cycle of passages, which adds nothing
		if (more && depth < numPortals) {
			FloodPassagePVS_r(source, p, stack, depth + 1);
		}
	}
	return stack;
}

void kaPVS::PassagePVS() const {
	// also without portals, which prints the passage memory as 0 bytes
	CreatePassages();
	if (!numPortals) {
		return;
	}
	pvsStack_s *stack = new pvsStack_s;
	stack->mightSee = AllocBits(portalVisLongs);
	for (int i = 0; i < numPortals; i++) {
		pvsPortal_s &source = pvsPortals[i];
		// vis still holds the front flood. It must be emptied, as the passage flood reads it as
		// the portals found so far and would stop early.
		memset(source.vis, 0, size_t(portalVisBytes));
		memcpy(stack->mightSee, source.mightSee, size_t(portalVisBytes));
		FloodPassagePVS_r(&source, &source, stack, 0);
		// Set after the flood, not before: until then vis is incomplete and would wrongly narrow
		// the search.
		source.done = true;
	}
	while (stack) {
		pvsStack_s *next = stack->next;
		FreeBits(stack->mightSee);
		delete stack;
		stack = next;
	}
	DestroyPassages();
}

int kaPVS::AreaPVSFromPortalPVS() const {
	// Leaves the rows as Init filled them, with every bit set.
	if (!numPortals) {
		return 0;
	}
	memset(areaPVS, 0, size_t(numAreas) * size_t(areaVisBytes));
	int totalVisibleAreas = 0;
	for (int i = 0; i < numAreas; i++) {
		byte *row = areaPVS + i * areaVisBytes;
		// An area sees itself, even when it has no portals.
		SetBit(row, i);
		const pvsArea_s &area = pvsAreas[i];
		if (!area.numPortals) {
			continue;
		}
		// everything the area's portals see, and the portals themselves
		uint32_t *vis = Words(area.portals[0]->vis);
		// The first portal's vis serves as the sum for the whole area and is overwritten, so no
		// later step may read it as that portal's own set. Other areas are unaffected, as a portal
		// belongs to one area.
		for (int j = 1; j < area.numPortals; j++) {
			const uint32_t *other = Words(area.portals[j]->vis);
			for (int k = 0; k < portalVisLongs; k++) {
				vis[k] |= other[k];
			}
		}
		for (int j = 0; j < area.numPortals; j++) {
			SetBit(area.portals[0]->vis, int(area.portals[j] - pvsPortals));
		}
		// Turns portals into areas: if area 0 has one portal, into area 1, which sees a portal
		// into area 3, the row holds areas 0, 1 and 3.
		for (int j = 0; j < numPortals; j++) {
			if (TestBit(area.portals[0]->vis, j)) {
				SetBit(row, pvsPortals[j].areaNum);
			}
		}
		for (int j = 0; j < numAreas; j++) {
			totalVisibleAreas += TestBit(row, j);
		}
	}
	return totalVisibleAreas;
}

// ---------------------------------------------------------------- connected areas

void kaPVS::GetConnectedAreas(int srcArea, bool *areas) const {
	// Breadth-first search through portals that do not block the view at the time of the call.
	// Areas already true in the array are taken as visited and not entered, so the caller clears
	// it for a fresh search or leaves it to add to an earlier one.
	if (srcArea < 0 || srcArea >= numAreas) {
		return;
	}
	// An area is marked before it is queued, so it enters at most once and numAreas entries are
	// enough. The queue is a member shared by all calls, so two threads must not search at once.
	int *queue = areaQueue;
	int head = 0;
	int tail = 0;
	areas[srcArea] = true;
	queue[tail++] = srcArea;
	while (head < tail) {
		const int curArea = queue[head++];
		const int n = gameRenderWorld->NumPortalsInArea(curArea);
		for (int i = 0; i < n; i++) {
			const portalInfo_s portal = gameRenderWorld->GetPortal(curArea, i);
			if (portal.blockingBits & PORTAL_BLOCKS_VIEW) {
				continue;
			}
			const int other = portal.areas[1];
			if (other < 0 || other >= numAreas || areas[other]) {
				continue;
			}
			areas[other] = true;
			queue[tail++] = other;
		}
	}
}

void kaPVS::FloodConnectedAreas(int srcArea) const {
	GetConnectedAreas(srcArea, connectedAreas);
}

// Cuts a set down to the areas that open portals connect to at least one source. areaPVS is built
// once and ignores closed portals; this is where their present state comes in.
void kaPVS::KeepConnected(byte *set, const int *sourceAreas, int numSourceAreas) const {
	memset(connectedAreas, 0, size_t(numAreas));
	for (int i = 0; i < numSourceAreas; i++) {
		const int area = sourceAreas[i];
		// A source already marked was reached by an earlier flood, which also went on to
		// everything reachable from it.
		if (area >= 0 && area < numAreas && !connectedAreas[area]) {
			FloodConnectedAreas(area);
		}
	}
	for (int i = 0; i < numAreas; i++) {
		if (!connectedAreas[i]) {
			ClearBit(set, i);
		}
	}
}

// ---------------------------------------------------------------- current sets

int kaPVS::GetPVSArea(const kaVec3 &point) const {
	return gameRenderWorld->PointInArea(point);
}

int kaPVS::GetPVSAreas(const kaBounds &bounds, int *areas, int maxAreas) const {
	return gameRenderWorld->BoundsInAreas(bounds, areas, maxAreas);
}

// Takes the first free slot and stamps it with the check value. The bits are still those of the
// last user, so each caller fills the set. Running out is an error, so every handle taken has to
// go back through FreeCurrentPVS.
pvsHandle_t kaPVS::AllocCurrentPVS(unsigned int h) const {
	for (int i = 0; i < MAX_CURRENT_PVS; i++) {
		if (currentPVS[i].handle.i == -1) {
			currentPVS[i].handle.i = i;
			currentPVS[i].handle.h = h;
			return currentPVS[i].handle;
		}
	}
	gameLocal.Error("kaPVS::AllocCurrentPVS: no free PVS left");
}

// The check value catches a slot that was taken again for something else: after slot 2 passes from
// area 5 to area 7, the old handle with value 5 no longer matches.
bool kaPVS::ValidHandle(pvsHandle_t handle) const {
	// a freed slot keeps its check value: a handle to it is refused all the same
	return handle.i >= 0 && handle.i < MAX_CURRENT_PVS && currentPVS[handle.i].handle.i == handle.i &&
		currentPVS[handle.i].handle.h == handle.h;
}

pvsHandle_t kaPVS::SetupCurrentPVS(const kaVec3 &source, pvsType_t type) const {
	return SetupCurrentPVS(GetPVSArea(source), type);
}

pvsHandle_t kaPVS::SetupCurrentPVS(const kaBounds &source, pvsType_t type) const {
	int areas[MAX_BOUNDS_AREAS];
	const int num = GetPVSAreas(source, areas, MAX_BOUNDS_AREAS);
	return SetupCurrentPVS(areas, num, type);
}

pvsHandle_t kaPVS::SetupCurrentPVS(int sourceArea, pvsType_t type) const {
	const pvsHandle_t handle = AllocCurrentPVS(unsigned(sourceArea));
	byte *set = currentPVS[handle.i].pvs;
	// A source outside the map sees nothing, yet the caller still gets a valid handle that it must
	// free.
	if (sourceArea < 0 || sourceArea >= numAreas) {
		memset(set, 0, size_t(areaVisBytes));
		return handle;
	}
	// Starts from every area, so KeepConnected alone decides. Bits past the last area stay set,
	// but queries compare the area with numAreas before reading a bit.
	if (type == PVS_CONNECTED_AREAS) {
		memset(set, 0xFF, size_t(areaVisBytes));
	} else {
		memcpy(set, areaPVS + sourceArea * areaVisBytes, size_t(areaVisBytes));
	}
	// Closed portals are ignored for this type, so the stored row is the answer.
	if (type == PVS_ALL_PORTALS_OPEN) {
		return handle;
	}
	KeepConnected(set, &sourceArea, 1);
	return handle;
}

pvsHandle_t kaPVS::SetupCurrentPVS(const int *sourceAreas, int numSourceAreas, pvsType_t type) const {
	unsigned int h = 0;
	// Combined by exclusive or, so the order of the areas does not matter: 3 and 5 give 6 either
	// way round.
	for (int i = 0; i < numSourceAreas; i++) {
		h ^= unsigned(sourceAreas[i]);
	}
	const pvsHandle_t handle = AllocCurrentPVS(h);
	byte *set = currentPVS[handle.i].pvs;
	// The count is tested before the first entry is read; an empty list gives an empty set, again
	// with a handle to free.
	if (numSourceAreas <= 0 || sourceAreas[0] < 0 || sourceAreas[0] >= numAreas) {
		memset(set, 0, size_t(areaVisBytes));
		return handle;
	}
	if (type == PVS_CONNECTED_AREAS) {
		memset(set, 0xFF, size_t(areaVisBytes));
	} else {
		memcpy(set, areaPVS + sourceAreas[0] * areaVisBytes, size_t(areaVisBytes));
		uint32_t *words = Words(set);
		// an area outside the map adds nothing
		for (int i = 1; i < numSourceAreas; i++) {
			if (sourceAreas[i] < 0 || sourceAreas[i] >= numAreas) {
				continue;
			}
			const uint32_t *row = Words(areaPVS + sourceAreas[i] * areaVisBytes);
			for (int j = 0; j < areaVisLongs; j++) {
				words[j] |= row[j];
			}
		}
	}
	if (type == PVS_ALL_PORTALS_OPEN) {
		return handle;
	}
	KeepConnected(set, sourceAreas, numSourceAreas);
	return handle;
}

// The union goes into a third slot. Both inputs stay taken, so the caller still frees them as well
// as the result.
pvsHandle_t kaPVS::MergeCurrentPVS(pvsHandle_t pvs1, pvsHandle_t pvs2) const {
	if (!ValidHandle(pvs1) || !ValidHandle(pvs2)) {
		gameLocal.Error("kaPVS::MergeCurrentPVS: invalid handle");
	}
	const pvsHandle_t handle = AllocCurrentPVS(pvs1.h ^ pvs2.h);
	uint32_t *words = Words(currentPVS[handle.i].pvs);
	const uint32_t *set1 = Words(currentPVS[pvs1.i].pvs);
	const uint32_t *set2 = Words(currentPVS[pvs2.i].pvs);
	for (int i = 0; i < areaVisLongs; i++) {
		words[i] = set1[i] | set2[i];
	}
	return handle;
}

void kaPVS::FreeCurrentPVS(pvsHandle_t handle) const {
	if (!ValidHandle(handle)) {
		gameLocal.Error("kaPVS::FreeCurrentPVS: invalid handle");
	}
	// Resetting the index is enough to free the slot; the bits stay allocated for the next user.
	// Freeing the same handle twice fails ValidHandle and ends in the error above.
	currentPVS[handle.i].handle.i = -1;
}

bool kaPVS::InCurrentPVS(pvsHandle_t handle, const kaVec3 &target) const {
	if (!ValidHandle(handle)) {
		gameLocal.Error("kaPVS::InCurrentPVS: invalid handle");
	}
	return InCurrentPVS(handle, GetPVSArea(target));
}

bool kaPVS::InCurrentPVS(pvsHandle_t handle, const kaBounds &target) const {
	if (!ValidHandle(handle)) {
		gameLocal.Error("kaPVS::InCurrentPVS: invalid handle");
	}
	int areas[MAX_BOUNDS_AREAS];
	const int num = GetPVSAreas(target, areas, MAX_BOUNDS_AREAS);
	return InCurrentPVS(handle, areas, num);
}

bool kaPVS::InCurrentPVS(pvsHandle_t handle, int targetArea) const {
	if (!ValidHandle(handle)) {
		gameLocal.Error("kaPVS::InCurrentPVS: invalid handle");
	}
	// The range test must come first, as it guards the bit read; a target outside the map counts
	// as not visible.
	return targetArea >= 0 && targetArea < numAreas && TestBit(currentPVS[handle.i].pvs, targetArea);
}

bool kaPVS::InCurrentPVS(pvsHandle_t handle, const int *targetAreas, int numTargetAreas) const {
	if (!ValidHandle(handle)) {
		gameLocal.Error("kaPVS::InCurrentPVS: invalid handle");
	}
	// One visible area is enough, so a box that spans several areas is seen as soon as any of them
	// is.
	for (int i = 0; i < numTargetAreas; i++) {
		const int area = targetAreas[i];
		if (area >= 0 && area < numAreas && TestBit(currentPVS[handle.i].pvs, area)) {
			return true;
		}
	}
	return false;
}

bool kaPVS::CheckAreasForPortalSky(pvsHandle_t handle, const kaVec3 &origin) const {
	// A bad handle answers false here instead of raising an error as in InCurrentPVS. The origin
	// serves just to rule out points outside the map; the areas searched are those of the set.
	if (!ValidHandle(handle) || GetPVSArea(origin) < 0) {
		return false;
	}
	for (int i = 0; i < numAreas; i++) {
		if (TestBit(currentPVS[handle.i].pvs, i) && gameRenderWorld->CheckAreaForPortalSky(i)) {
			return true;
		}
	}
	return false;
}

// ---------------------------------------------------------------- debug drawing

void kaPVS::DrawPortals(const byte *set, const int *sourceAreas, int numSourceAreas) const {
	// Outlines the portals of each area in the set, red for source areas and cyan for the rest,
	// moved off the portal plane by DRAW_OFFSET.
	for (int i = 0; i < numAreas; i++) {
		if (!TestBit(set, i)) {
			continue;
		}
		bool source = false;
		for (int j = 0; j < numSourceAreas; j++) {
			source |= sourceAreas[j] == i;
		}
		const kaVec4 &color = source ? colorRed : colorCyan;
		const int n = gameRenderWorld->NumPortalsInArea(i);
		for (int j = 0; j < n; j++) {
			const portalInfo_s portal = gameRenderWorld->GetPortal(i, j);
			const kaWinding &w = *portal.w;
			kaPlane plane;
			w.GetPlane(plane);
			const kaVec3 offset = plane.Normal() * DRAW_OFFSET;
			// The remainder joins the last point to the first, which closes the outline.
			for (int k = 0; k < w.GetNumPoints(); k++) {
				gameRenderWorld->DebugLine(color, w[k].ToVec3() + offset,
					w[(k + 1) % w.GetNumPoints()].ToVec3() + offset, 0, false);
			}
		}
	}
}

void kaPVS::DrawPVS(const kaVec3 &source, pvsType_t type) const {
	const int sourceArea = GetPVSArea(source);
	if (sourceArea < 0) {
		return;
	}
	// Needs a free slot for the length of the call and gives it back after drawing.
	const pvsHandle_t handle = SetupCurrentPVS(sourceArea, type);
	DrawPortals(currentPVS[handle.i].pvs, &sourceArea, 1);
	FreeCurrentPVS(handle);
}

void kaPVS::DrawPVS(const kaBounds &source, pvsType_t type) const {
	int areas[MAX_BOUNDS_AREAS];
	const int num = GetPVSAreas(source, areas, MAX_BOUNDS_AREAS);
	// Returns before a slot is taken, so there is nothing to free.
	if (!num) {
		return;
	}
	const pvsHandle_t handle = SetupCurrentPVS(areas, num, type);
	DrawPortals(currentPVS[handle.i].pvs, areas, num);
	FreeCurrentPVS(handle);
}

// Draws a set the caller already holds and leaves the handle taken. The source point picks the
// area shown in red and does not change the set.
void kaPVS::DrawCurrentPVS(pvsHandle_t handle, const kaVec3 &source) const {
	if (!ValidHandle(handle)) {
		gameLocal.Error("kaPVS::DrawCurrentPVS: invalid handle");
	}
	const int sourceArea = GetPVSArea(source);
	if (sourceArea < 0) {
		return;
	}
	DrawPortals(currentPVS[handle.i].pvs, &sourceArea, 1);
}
