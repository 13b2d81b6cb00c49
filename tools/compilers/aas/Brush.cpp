/*
 * Builds convex brushes from planes, then cuts, subtracts, merges, bevels and expands them, and
 * writes them out as map files. A brush is the space behind its sides' planes; a side's winding,
 * where it has one, is the polygon left of its plane once the other sides have clipped it.
 * Transform and ExpandForAxialBox move planes and must then rebuild the windings through
 * CreateWindings, while Split makes those of its pieces itself. Chop and Merge first number the
 * planes through CreatePlaneList, since touching brushes are recognised by plane numbers that
 * differ just in the lowest bit. Lists link brushes through a pointer inside the brush, so a brush
 * can sit in one list at a time.
 */
#include "tools/compilers/aas/Brush.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"

namespace {

// The least depth, in units, that a brush must reach on both sides of a plane before Split cuts
// it.
const float BRUSH_EPSILON = 0.1f;
const float BRUSH_PLANE_NORMAL_EPSILON = 0.00001f;
const float BRUSH_PLANE_DIST_EPSILON = 0.01f;
// Side pieces that reach this little past a split plane are kept on both
// sides, so that a brush whose face nearly touches the plane stays closed.
const float OUTPUT_OVERLAP_DIST = 0.12f;
const float BRUSH_BEVEL_EPSILON = 0.1f;

// Windings start out huge, so planes that fail to enclose a volume show up here as bounds beyond
// the world limit.
bool OutsideWorld(const kaBounds &b) {
	for (int i = 0; i < 3; i++) {
		if (b[0][i] < -MAX_WORLD_COORD || b[1][i] > MAX_WORLD_COORD) {
			return true;
		}
	}
	return false;
}

}  // namespace

void DisplayRealTimeString(const char *format, ...) {
	// One clock for all callers: text that comes within 500 ms of the last printed text is
	// dropped, not queued.
	static int lastUpdateTime = 0;
	const int now = int(sys->Core_RealMicroseconds() / 1000);
	if (now > lastUpdateTime + 500) {
		char text[1024];
		va_list args;
		va_start(args, format);
		vsnprintf(text, sizeof(text), format, args);
		va_end(args);
		common->Printf("%s", text);
		lastUpdateTime = now;
	}
}

// ---------------------------------------------------------------- sides

kaBrushSide::kaBrushSide() : flags(0), planeNum(-1), plane(0.0f, 0.0f, 0.0f, 0.0f), winding(nullptr) {}

kaBrushSide::kaBrushSide(const kaPlane &plane, int planeNum)
	: flags(0), planeNum(planeNum), plane(plane), winding(nullptr) {}

kaBrushSide::~kaBrushSide() { delete winding; }

// Takes ownership of w. It must not be the winding already held, because that one is deleted
// first; null just drops the winding.
void kaBrushSide::SetWinding(kaWinding *w) {
	delete winding;
	winding = w;
}

kaBrushSide *kaBrushSide::Copy() const {
	kaBrushSide *side = new kaBrushSide(plane, planeNum);
	side->flags = flags;
	side->winding = winding ? winding->Copy() : nullptr;
	return side;
}

// Cuts the winding with no tolerance. The pieces keep this side's plane, number and flags, and the
// side itself is unchanged. A half with no area comes back as null, and kaBrush::Split relies on
// that to decide where its overlap strip is needed.
int kaBrushSide::Split(const kaPlane &splitPlane, kaBrushSide **front, kaBrushSide **back) const {
	assert( winding );
	*front = *back = nullptr;
	kaWinding *frontWinding = nullptr, *backWinding = nullptr;
	winding->Split(splitPlane, 0.0f, &frontWinding, &backWinding);
	if (frontWinding) {
		*front = new kaBrushSide(plane, planeNum);
		(*front)->flags = flags;
		(*front)->winding = frontWinding;
	}
	if (backWinding) {
		*back = new kaBrushSide(plane, planeNum);
		(*back)->flags = flags;
		(*back)->winding = backWinding;
	}
	if (frontWinding && backWinding) {
		return SIDE_CROSS;
	}
	return frontWinding ? SIDE_FRONT : SIDE_BACK;
}

// ---------------------------------------------------------------- brushes

kaBrush::kaBrush()
	: next(nullptr), entityNum(0), primitiveNum(0), flags(0), windingsValid(false), contents(0),
	  planeSide(0), savedPlaneSide(0) {
	bounds.Clear();
	sides.SetGranularity(16);
}

kaBrush::~kaBrush() { sides.DeleteContents(true); }

// Rebuilds every winding and the bounds from the planes alone. A side whose plane does not touch
// the solid ends with a null winding but stays in the brush, so code that walks the sides has to
// test for null. False means that nothing was left or that the brush is not enclosed within the
// world.
bool kaBrush::CreateWindings() {
	bounds.Clear();
	for (int i = 0; i < sides.Num(); i++) {
		kaBrushSide *side = sides[i];
		side->SetWinding(nullptr);
		kaWinding *w = new kaWinding(side->plane.Normal(), side->plane.Dist());
		for (int j = 0; j < sides.Num() && w; j++) {
			if (i != j) {
				// The other plane is flipped because Clip keeps what is in front, while the solid
				// lies behind its planes. Null means that nothing was left, which ends the loop.
				w = w->Clip(-sides[j]->plane, BRUSH_EPSILON, true);
			}
		}
		side->winding = w;
		if (w) {
			for (int j = 0; j < w->GetNumPoints(); j++) {
				bounds.AddPoint((*w)[j].ToVec3());
			}
		}
	}
	if (bounds.IsCleared() || OutsideWorld(bounds)) {
		return false;
	}
	windingsValid = true;
	return true;
}

// Recomputes the bounds from the windings as they stand, without clipping them again. An empty or
// unbounded result is an error; the source brush, if given, is written to a map file first.
void kaBrush::BoundBrush(const kaBrush *sourceBrush) {
	assert( windingsValid );
	bounds.Clear();
	for (int i = 0; i < sides.Num(); i++) {
		const kaWinding *w = sides[i]->winding;
		if (!w) {
			continue;
		}
		for (int j = 0; j < w->GetNumPoints(); j++) {
			bounds.AddPoint((*w)[j].ToVec3());
		}
	}
	const bool empty = bounds.IsCleared();
	if (empty || OutsideWorld(bounds)) {
		if (sourceBrush) {
			// The map is local to this block, so its destructor finishes and closes the file
			// before the error is raised.
			kaBrushMap map("error_brush", "_original");
			map.WriteBrush(sourceBrush);
		}
		if (empty) {
			common->Error("kaBrush::BoundBrush: brush %d on entity %d without windings", primitiveNum, entityNum);
		}
		common->Error("kaBrush::BoundBrush: brush %d on entity %d is unbounded", primitiveNum, entityNum);
	}
}

// The brush takes over the sides and deletes them later, so the caller's list is emptied to leave
// them with one owner.
bool kaBrush::FromSides(kaList<kaBrushSide *> &sideList) {
	for (int i = 0; i < sideList.Num(); i++) {
		AddSide(sideList[i]);
	}
	sideList.Clear();
	return CreateWindings();
}

// Makes a brush without thickness: the winding's plane facing both ways, plus a plane through each
// edge that is long enough.
bool kaBrush::FromWinding(const kaWinding &w, const kaPlane &windingPlane) {
	AddSide(new kaBrushSide(windingPlane, -1));
	AddSide(new kaBrushSide(-windingPlane, -1));

	int axis = 0;
	const kaVec3 &n = windingPlane.Normal();
	if (kaMath::Fabs(n[1]) > kaMath::Fabs(n[axis])) {
		axis = 1;
	}
	if (kaMath::Fabs(n[2]) > kaMath::Fabs(n[axis])) {
		axis = 2;
	}
	kaVec3 axialNormal(0.0f, 0.0f, 0.0f);
	// The edge planes run along the main axis nearest the normal rather than along the normal
	// itself. A winding with normal (0.6, 0, 0.8) gets edge planes parallel to z.
	axialNormal[axis] = n[axis] > 0.0f ? 1.0f : -1.0f;

	const int numPoints = w.GetNumPoints();
	for (int i = 0; i < numPoints; i++) {
		const int j = (i + 1) % numPoints;
		kaVec3 normal = (w[j].ToVec3() - w[i].ToVec3()).Cross(axialNormal);
		// The length before normalising is that of the edge seen along the axis; under half a unit
		// it gives no dependable direction.
		if (normal.Normalize() < 0.5f) {
			continue;
		}
		kaPlane plane;
		plane.SetNormal(normal);
		plane.FitThroughPoint(w[j].ToVec3());
		AddSide(new kaBrushSide(plane, -1));
	}
	// Two facing planes and fewer than two edge planes cannot make a brush. The sides are deleted,
	// so a failed brush is left empty.
	if (sides.Num() < 4) {
		sides.DeleteContents(true);
		return false;
	}
	// The first side alone gets a winding, so the bounds computed next are those of the winding
	// itself.
	sides[0]->winding = w.Copy();
	windingsValid = true;
	BoundBrush();
	return true;
}

// Normals point outwards and a point p lies inside where normal * p + d <= 0. For x from 0 to 32
// the planes are (-1, 0, 0, 0) and (1, 0, 0, -32).
bool kaBrush::FromBounds(const kaBounds &b) {
	for (int axis = 0; axis < 3; axis++) {
		kaVec3 normal(0.0f, 0.0f, 0.0f);
		normal[axis] = -1.0f;
		AddSide(new kaBrushSide(kaPlane(normal.x, normal.y, normal.z, b[0][axis]), -1));
		normal[axis] = 1.0f;
		AddSide(new kaBrushSide(kaPlane(normal.x, normal.y, normal.z, -b[1][axis]), -1));
	}
	return CreateWindings();
}

// Rotates about the world origin first and then moves. The order matters, as the shift of d is
// measured along the rotated normal. With neither to do, the windings are left alone and the
// result is true.
bool kaBrush::Transform(const kaVec3 &origin, const kaMat3 &axis) {
	bool transformed = false;
	if (axis.Compare(mat3_identity) == false) {
		for (int i = 0; i < sides.Num(); i++) {
			kaPlane &plane = sides[i]->plane;
			const kaVec3 n = plane.Normal();
			kaVec3 rotated;
			for (int j = 0; j < 3; j++) {
				rotated[j] = n[0] * axis[0][j] + n[1] * axis[1][j] + n[2] * axis[2][j];
			}
			plane.SetNormal(rotated);
		}
		transformed = true;
	}
	if (origin != kaVec3(0.0f, 0.0f, 0.0f)) {
		for (int i = 0; i < sides.Num(); i++) {
			kaPlane &plane = sides[i]->plane;
			plane.d -= plane.Normal() * origin;
		}
		transformed = true;
	}
	return transformed ? CreateWindings() : true;
}

// Adds up pyramids from one corner to each side, a third of height times area. For a cube of 32
// the three sides at the corner add 0 and the other three 32 * 1024 each, so the result is 32768.
float kaBrush::GetVolume() const {
	const kaWinding *first = nullptr;
	for (int i = 0; i < sides.Num() && !first; i++) {
		first = sides[i]->winding;
	}
	if (!first) {
		return 0.0f;
	}
	const kaVec3 corner = (*first)[0].ToVec3();
	float volume = 0.0f;
	for (int i = 0; i < sides.Num(); i++) {
		const kaWinding *w = sides[i]->winding;
		if (w) {
			volume += -sides[i]->plane.Distance(corner) * w->GetArea();
		}
	}
	return volume * (1.0f / 3.0f);
}

// Copies the sides and their windings deeply. The copy is in no list, and its brush flags and
// plane side marks start at their initial values.
kaBrush *kaBrush::Copy() const {
	kaBrush *b = new kaBrush;
	b->entityNum = entityNum;
	b->primitiveNum = primitiveNum;
	b->contents = contents;
	b->windingsValid = windingsValid;
	b->bounds = bounds;
	for (int i = 0; i < sides.Num(); i++) {
		b->AddSide(sides[i]->Copy());
	}
	return b;
}

// Sorts the brush to one side of the plane or cuts it in two. Pieces are new brushes owned by the
// caller, and this brush is unchanged; when it lies on one side, that piece is a full copy and the
// other is null. Passing null for both pointers just asks for the side.
int kaBrush::Split(const kaPlane &plane, int planeNum, kaBrush **front, kaBrush **back) const {
	assert( windingsValid );
	assert( (front == nullptr) == (back == nullptr) );
	if (front) {
		*front = *back = nullptr;
	}

	const int res = bounds.PlaneSide(plane, -BRUSH_EPSILON);
	if (res == SIDE_FRONT) {
		if (front) {
			*front = Copy();
		}
		return SIDE_FRONT;
	}
	if (res == SIDE_BACK) {
		if (back) {
			*back = Copy();
		}
		return SIDE_BACK;
	}

	// per-side distances on the heap: a brush may carry many sides and the
	// compiler may run on a small stack
	std::vector<float> maxDist(sides.Num(), -10.0f), minDist(sides.Num(), 10.0f);
	float maxFront = 0.0f, maxBack = 0.0f;
	for (int i = 0; i < sides.Num(); i++) {
		const kaWinding *w = sides[i]->winding;
		if (!w) {
			continue;
		}
		for (int j = 0; j < w->GetNumPoints(); j++) {
			const float dist = plane.Distance((*w)[j].ToVec3());
			if (dist > maxDist[i]) {
				maxDist[i] = dist;
			}
			if (dist < minDist[i]) {
				minDist[i] = dist;
			}
		}
		if (maxDist[i] > maxFront) {
			maxFront = maxDist[i];
		}
		if (minDist[i] < maxBack) {
			maxBack = minDist[i];
		}
	}

	// Tested before the front, so a brush thinner than the tolerance on both sides of the plane
	// counts as behind it.
	if (maxFront < BRUSH_EPSILON) {
		if (back) {
			*back = Copy();
		}
		return SIDE_BACK;
	}
	if (maxBack > -BRUSH_EPSILON) {
		if (front) {
			*front = Copy();
		}
		return SIDE_FRONT;
	}

	// The cut face: the whole split plane clipped down to the part inside the brush.
	kaWinding *mid = new kaWinding(plane.Normal(), plane.Dist());
	for (int i = 0; i < sides.Num() && mid; i++) {
		mid = mid->Clip(-sides[i]->plane, BRUSH_EPSILON, false);
	}
	if (mid) {
		if (mid->IsTiny()) {
			delete mid;
			mid = nullptr;
		} else if (mid->IsHuge()) {
			const kaVec3 size = bounds[1] - bounds[0];
			common->Warning("brush %d on entity %d is unbounded"
				"( %1.2f %1.2f %1.2f )-( %1.2f %1.2f %1.2f )-( %1.2f %1.2f %1.2f )",
				primitiveNum, entityNum, bounds[0][0], bounds[0][1], bounds[0][2], bounds[1][0], bounds[1][1],
				bounds[1][2], size[0], size[1], size[2]);
			delete mid;
			mid = nullptr;
		}
	}

	if (!mid) {
		// Without a usable cut face the brush stays whole and goes where it reaches farther: 3
		// units in front against 1 behind gives the front. A tie goes to the back.
		if (maxFront > -maxBack) {
			if (front) {
				*front = Copy();
			}
			return SIDE_FRONT;
		}
		if (back) {
			*back = Copy();
		}
		return SIDE_BACK;
	}

	if (!front) {
		delete mid;
		return SIDE_CROSS;
	}

	kaBrush *f = new kaBrush;
	kaBrush *b = new kaBrush;
	for (kaBrush *piece : {f, b}) {
		piece->contents = contents;
		piece->entityNum = entityNum;
		piece->primitiveNum = primitiveNum;
	}

	for (int i = 0; i < sides.Num(); i++) {
		const kaBrushSide *side = sides[i];
		if (!side->winding) {
			continue;
		}
		// Sides well clear of the plane go to one piece; those near or across it are cut. Sides
		// without a winding were skipped above, so neither piece inherits them.
		if (minDist[i] >= BRUSH_EPSILON) {
			f->AddSide(side->Copy());
		} else if (maxDist[i] <= -BRUSH_EPSILON) {
			b->AddSide(side->Copy());
		} else {
			kaBrushSide *frontSide, *backSide;
			side->Split(plane, &frontSide, &backSide);
			if (frontSide) {
				f->AddSide(frontSide);
			} else if (maxDist[i] > -BRUSH_EPSILON) {
				// the part less than the overlap behind the split plane
				frontSide = side->Copy();
				// The overlap is wider than the 0.1 tolerance, so something is left to keep. A
				// side reaching from 0.05 to 8 units behind the plane gives the front piece its
				// strip from 0.05 to 0.12.
				frontSide->winding = frontSide->winding->Clip(
					kaPlane(plane.a, plane.b, plane.c, plane.d + OUTPUT_OVERLAP_DIST), 0.01f, true);
				assert( frontSide->winding );
				f->AddSide(frontSide);
			}
			if (backSide) {
				b->AddSide(backSide);
			} else if (minDist[i] < BRUSH_EPSILON) {
				// the part less than the overlap in front of the split plane
				backSide = side->Copy();
				backSide->winding = backSide->winding->Clip(
					kaPlane(-plane.a, -plane.b, -plane.c, OUTPUT_OVERLAP_DIST - plane.d), 0.01f, true);
				assert( backSide->winding );
				b->AddSide(backSide);
			}
		}
	}

	// The front piece lies in front of the plane, so its new side must face backwards: flipped
	// plane, reversed winding and the paired number, such as 7 for plane 6. The back piece takes
	// over mid itself.
	kaBrushSide *frontMid = new kaBrushSide(-plane, planeNum ^ 1);
	frontMid->winding = mid->Reverse();
	frontMid->flags = SFL_SPLIT;
	f->AddSide(frontMid);
	kaBrushSide *backMid = new kaBrushSide(plane, planeNum);
	backMid->winding = mid;
	backMid->flags = SFL_SPLIT;
	b->AddSide(backMid);

	f->windingsValid = b->windingsValid = true;
	f->BoundBrush(this);
	b->BoundBrush(this);
	*front = f;
	*back = b;
	return SIDE_CROSS;
}

// Cuts this brush by b's planes in turn, collecting what lies outside b. False, with an empty
// list, means that the brushes do not intersect. True with an empty list means that this brush
// lies wholly inside b. Otherwise the fragments belong to the caller, and this brush is untouched.
bool kaBrush::Subtract(const kaBrush *b, kaBrushList &list) const {
	list.Clear();
	const kaBrush *in = this;
	for (int i = 0; i < b->sides.Num() && in; i++) {
		kaBrush *front, *back;
		in->Split(b->sides[i]->plane, b->sides[i]->planeNum, &front, &back);
		// Intermediate remainders belong to this loop, but the brush being subtracted from does
		// not.
		if (in != this) {
			delete in;
		}
		if (front) {
			list.AddToTail(front);
		}
		in = back;
	}
	// Nothing is left behind one of b's planes, so the two do not meet and the fragments cut so
	// far are thrown away.
	if (!in) {
		list.Free();
		return false;
	}
	// What is left behind all of b's planes is the intersection, which the result leaves out.
	delete in;
	return true;
}

// Grows this brush to cover the other when their union is convex. Boxes spanning x 0 to 32 and 32
// to 64, with equal y and z, become one from 0 to 64. The plane numbers of both must come from the
// same plane set. The other brush is not changed; on success the caller disposes of it.
bool kaBrush::TryMerge(const kaBrush *brush, const kaPlaneSet &) {
	for (int i = 0; i < 3; i++) {
		if (bounds[0][i] > brush->bounds[1][i] + 0.1f || bounds[1][i] < brush->bounds[0][i] - 0.1f) {
			return false;
		}
	}
	if (sides.Num() == 0 || brush->sides.Num() == 0) {
		return false;
	}

	// exactly one side of this brush must face a side of the other
	int shared = -1;
	for (int i = 0; i < sides.Num(); i++) {
		for (int j = 0; j < brush->sides.Num(); j++) {
			if ((sides[i]->planeNum ^ brush->sides[j]->planeNum) == 1) {
				if (shared != -1) {
					return false;
				}
				shared = sides[i]->planeNum;
				break;
			}
		}
	}
	if (shared == -1) {
		return false;
	}

	// every point of either brush lies behind the other's remaining planes
	for (int pass = 0; pass < 2; pass++) {
		const kaBrush *b1 = pass == 0 ? this : brush;
		const kaBrush *b2 = pass == 0 ? brush : this;
		for (int i = 0; i < b1->sides.Num(); i++) {
			const kaBrushSide *s1 = b1->sides[i];
			// The shared plane is left out in both directions, because it vanishes in the merged
			// brush and the other brush lies in front of it.
			if ((s1->planeNum & ~1) == (shared & ~1)) {
				continue;
			}
			for (int j = 0; j < b2->sides.Num(); j++) {
				const kaBrushSide *s2 = b2->sides[j];
				if ((s2->planeNum & ~1) == (shared & ~1) || !s2->winding) {
					continue;
				}
				for (int k = 0; k < s2->winding->GetNumPoints(); k++) {
					if (s1->plane.Distance((*s2->winding)[k].ToVec3()) > 0.1f) {
						return false;
					}
				}
			}
		}
	}

	for (int j = 0; j < brush->sides.Num(); j++) {
		const kaBrushSide *other = brush->sides[j];
		int i;
		for (i = 0; i < sides.Num(); i++) {
			if ((sides[i]->planeNum & ~1) == (other->planeNum & ~1)) {
				break;
			}
		}
		if (i < sides.Num()) {
			// Where both brushes have a side on the plane, a flag survives only if both sides
			// carry it.
			sides[i]->flags &= other->flags;
		} else {
			AddSide(other->Copy());
		}
	}

	// Drops the side that faced the other brush; were it kept, it would cut the merged brush back
	// to its old extent.
	for (int i = 0; i < sides.Num(); i++) {
		for (int j = 0; j < brush->sides.Num(); j++) {
			if ((sides[i]->planeNum ^ brush->sides[j]->planeNum) == 1) {
				delete sides[i];
				sides.RemoveIndex(i);
				i--;
				break;
			}
		}
	}

	contents |= brush->contents;
	CreateWindings();
	BoundBrush();
	return true;
}

// Direction counts: a plane facing the opposite way is not equal, even if it lies in the same
// place.
bool kaBrush::HasEqualPlane(const kaPlane &plane) const {
	for (int i = 0; i < sides.Num(); i++) {
		const kaPlane &p = sides[i]->plane;
		if (kaMath::Fabs(plane.d - p.d) > 0.1f) {
			continue;
		}
		if (kaMath::Fabs(plane.a - p.a) > 0.001f || kaMath::Fabs(plane.b - p.b) > 0.001f ||
			kaMath::Fabs(plane.c - p.c) > 0.001f) {
			continue;
		}
		return true;
	}
	return false;
}

// Adds planes that touch the brush without changing its shape, so that pushing the planes out
// later does not let sharp edges run out too far. The new sides have no winding and no plane
// number yet.
void kaBrush::AddBevelsForAxialBox() {
	assert( windingsValid );

	// the axial planes
	for (int axis = 0; axis < 3; axis++) {
		for (int dir = -1; dir <= 1; dir += 2) {
			int i;
			for (i = 0; i < sides.Num(); i++) {
				const float n = sides[i]->plane.Normal()[axis];
				if ((dir < 0 && n <= -0.9999f) || (dir > 0 && n >= 0.9999f)) {
					break;
				}
			}
			if (i < sides.Num()) {
				continue;
			}
			kaVec3 normal(0.0f, 0.0f, 0.0f);
			normal[axis] = float(dir);
			const float d = dir < 0 ? bounds[0][axis] : -bounds[1][axis];
			kaBrushSide *side = new kaBrushSide(kaPlane(normal.x, normal.y, normal.z, d), -1);
			side->flags |= SFL_BEVEL;
			AddSide(side);
		}
	}
	// All six axial directions are now present, so six sides means a plain box, which needs no
	// edge bevels.
	if (sides.Num() == 6) {
		return;
	}

	// the edge bevels, from the sides that have windings
	const int numSides = sides.Num();
	for (int i = 0; i < numSides; i++) {
		const kaWinding *w = sides[i]->winding;
		if (!w) {
			continue;
		}
		for (int j = 0; j < w->GetNumPoints(); j++) {
			const int k = (j + 1) % w->GetNumPoints();
			kaVec3 vec = (*w)[j].ToVec3() - (*w)[k].ToVec3();
			if (vec.Normalize() < 0.5f) {
				continue;
			}
			bool axial = false;
			for (int a = 0; a < 3; a++) {
				if (vec[a] == 1.0f || vec[a] == -1.0f || (vec[a] == 0.0f && vec[(a + 1) % 3] == 0.0f)) {
					axial = true;
				}
			}
			// Bevels along an axial edge would be axial planes, and those are already there.
			if (axial) {
				continue;
			}
			for (int axis = 0; axis < 3; axis++) {
				for (int dir = -1; dir <= 1; dir += 2) {
					kaVec3 unit(0.0f, 0.0f, 0.0f);
					unit[axis] = float(dir);
					// The plane through the edge and parallel to an axis. A length under 0.5 means
					// that the edge runs within 30 degrees of that axis.
					kaVec3 normal = vec.Cross(unit);
					if (normal.Normalize() < 0.5f) {
						continue;
					}
					kaPlane plane;
					plane.SetNormal(normal);
					plane.FitThroughPoint((*w)[j].ToVec3());
					if (HasEqualPlane(plane)) {
						continue;
					}
					// the plane must touch the brush without cutting it
					bool usable = true;
					for (int s = 0; s < sides.Num() && usable; s++) {
						const kaWinding *sw = sides[s]->winding;
						if (!sw) {
							continue;
						}
						float minBack = 0.0f;
						for (int p = 0; p < sw->GetNumPoints(); p++) {
							const float dist = plane.Distance((*sw)[p].ToVec3());
							if (dist > BRUSH_BEVEL_EPSILON) {
								usable = false;
								break;
							}
							if (dist < minBack) {
								minBack = dist;
							}
						}
						// The whole winding lies in the plane, so the bevel would repeat an
						// existing face.
						if (minBack > -BRUSH_BEVEL_EPSILON) {
							usable = false;
						}
					}
					if (!usable) {
						continue;
					}
					kaBrushSide *side = new kaBrushSide(plane, -1);
					side->flags |= SFL_BEVEL;
					AddSide(side);
				}
			}
		}
	}
}

// Grows the brush so that a box with the given bounds touches the old brush exactly when the box's
// origin touches the new one. Bevels must be in place before the planes move.
void kaBrush::ExpandForAxialBox(const kaBounds &b) {
	AddBevelsForAxialBox();
	for (int i = 0; i < sides.Num(); i++) {
		kaPlane &plane = sides[i]->plane;
		for (int axis = 0; axis < 3; axis++) {
			// Uses the box corner that meets the plane first. For a box with z from 0 to 72, an
			// upward plane stays put, while a downward one has its d lowered by 72 and so moves
			// down 72 units.
			plane.d += plane.Normal()[axis] * (plane.Normal()[axis] > 0.0f ? b[0][axis] : b[1][axis]);
		}
	}
	if (!CreateWindings()) {
		common->Error("kaBrush::ExpandForAxialBox: brush %d on entity %d imploded", primitiveNum, entityNum);
	}
}

// Also removes bevels that have no winding, so it must not run between adding bevels and
// expanding. False means that too few sides remain to enclose a volume.
bool kaBrush::RemoveSidesWithoutWinding() {
	for (int i = 0; i < sides.Num(); i++) {
		if (!sides[i]->winding) {
			delete sides[i];
			sides.RemoveIndex(i);
			i--;
		}
	}
	return sides.Num() >= 4;
}

// ---------------------------------------------------------------- lists

kaBrushList::kaBrushList() : head(nullptr), tail(nullptr), numBrushes(0), numBrushSides(0) {}

void kaBrushList::AddToTail(kaBrush *brush) {
	brush->next = nullptr;
	if (tail) {
		tail->next = brush;
	}
	tail = brush;
	if (!head) {
		head = brush;
	}
	numBrushes++;
	numBrushSides += brush->sides.Num();
}

void kaBrushList::AddToFront(kaBrush *brush) {
	brush->next = head;
	head = brush;
	if (!tail) {
		tail = brush;
	}
	numBrushes++;
	numBrushSides += brush->sides.Num();
}

// Moves the brushes over in order and leaves the source list empty. The next pointer is read first
// because adding a brush overwrites it.
void kaBrushList::AddToTail(kaBrushList &list) {
	for (kaBrush *b = list.head, *next; b; b = next) {
		next = b->next;
		AddToTail(b);
	}
	list.Clear();
}

// Brushes go to the front one by one, which reverses them: a, b put before c gives b, a, c.
void kaBrushList::AddToFront(kaBrushList &list) {
	for (kaBrush *b = list.head, *next; b; b = next) {
		next = b->next;
		AddToFront(b);
	}
	list.Clear();
}

// Unlinks the brush without deleting it, so the caller owns it again. A brush that is not in the
// list changes nothing.
void kaBrushList::Remove(kaBrush *brush) {
	kaBrush *last = nullptr;
	for (kaBrush *b = head; b; b = b->next) {
		if (b == brush) {
			if (last) {
				last->next = b->next;
			} else {
				head = b->next;
			}
			if (b == tail) {
				tail = last;
			}
			numBrushes--;
			numBrushSides -= brush->sides.Num();
			return;
		}
		last = b;
	}
}

void kaBrushList::Delete(kaBrush *brush) {
	for (kaBrush *b = head; b; b = b->next) {
		if (b == brush) {
			Remove(brush);
			delete brush;
			return;
		}
	}
}

void kaBrushList::Free() {
	for (kaBrush *b = head, *next; b; b = next) {
		next = b->next;
		delete b;
	}
	head = tail = nullptr;
	numBrushes = numBrushSides = 0;
}

kaBrushList kaBrushList::Copy() const {
	kaBrushList list;
	for (const kaBrush *b = head; b; b = b->next) {
		list.AddToTail(b->Copy());
	}
	return list;
}

kaBounds kaBrushList::GetBounds() const {
	kaBounds b;
	b.Clear();
	for (const kaBrush *brush = head; brush; brush = brush->next) {
		b.AddBounds(brush->bounds);
	}
	return b;
}

// Fills both lists with new brushes and leaves this list as it was. The two lists are cleared
// without deleting their brushes, so whatever they held must have another owner.
void kaBrushList::Split(const kaPlane &plane, int planeNum, kaBrushList &frontList, kaBrushList &backList,
	bool useBrushSavedPlaneSide) {
	frontList.Clear();
	backList.Clear();
	for (const kaBrush *b = head; b; b = b->next) {
		// With saved sides in use, a brush with neither side bit set goes whole to the back
		// without being tested against the plane.
		if (useBrushSavedPlaneSide && (b->savedPlaneSide & BRUSH_PLANESIDE_BOTH) == 0) {
			backList.AddToTail(b->Copy());
			continue;
		}
		kaBrush *front, *back;
		b->Split(plane, planeNum, &front, &back);
		if (front) {
			frontList.AddToTail(front);
		}
		if (back) {
			backList.AddToTail(back);
		}
	}
}

// Writes the numbers into the sides, so they are valid for this plane set until the next call.
// Planes within the tolerances share a number, which lets later code compare integers instead of
// floats.
void kaBrushList::CreatePlaneList(kaPlaneSet &planeList) const {
	// room for 512 planes, never fewer than it holds
	if (planeList.NumAllocated() < 512) {
		planeList.Resize(512, 128);
	} else {
		planeList.SetGranularity(128);
	}
	for (kaBrush *b = head; b; b = b->next) {
		for (int i = 0; i < b->sides.Num(); i++) {
			kaBrushSide *side = b->sides[i];
			side->planeNum = planeList.FindPlane(side->plane, BRUSH_PLANE_NORMAL_EPSILON, BRUSH_PLANE_DIST_EPSILON);
		}
	}
}

namespace {

// Whether a side of b1 lies on the opposite plane of a side of b2: they touch there.
bool BrushesTouch(const kaBrush *b1, const kaBrush *b2) {
	for (int i = 0; i < b1->GetNumSides(); i++) {
		for (int j = 0; j < b2->GetNumSides(); j++) {
			if ((b1->GetSide(i)->GetPlaneNum() ^ b2->GetSide(j)->GetPlaneNum()) == 1) {
				return true;
			}
		}
	}
	return false;
}

bool BoundsOverlap(const kaBounds &a, const kaBounds &b) {
	for (int i = 0; i < 3; i++) {
		// Boxes that merely share a face do not overlap.
		if (a[0][i] >= b[1][i] || a[1][i] <= b[0][i]) {
			return false;
		}
	}
	return true;
}

}  // namespace

// Removes overlaps by replacing one brush of each overlapping pair with its fragments. The head is
// tested against the brushes after it; if it survives, it moves to keep. Overlaps remain where the
// predicate forbids both cuts or where a cut would give too many pieces.
void kaBrushList::Chop(kaBrushPredicate chopAllowed) {
	kaPlaneSet planeList;
	CreatePlaneList(planeList);
	kaBrushList keep;

	while (head) {
		kaBrush *b1 = head;
		bool b1Gone = false;
		for (kaBrush *b2 = b1->next, *next; b2; b2 = next) {
			next = b2->next;
			if (!BoundsOverlap(b1->bounds, b2->bounds) || BrushesTouch(b1, b2)) {
				continue;
			}
			kaBrushList sub1, sub2;
			// Stands for a cut that is not allowed, so that it loses the comparison of piece
			// counts below.
			int c1 = 999999, c2 = 999999;
			if (!chopAllowed || chopAllowed(b2, b1)) {
				if (!b1->Subtract(b2, sub1)) {
					continue;
				}
				// Cut, yet nothing left outside: b1 lies wholly inside b2 and is redundant.
				if (sub1.IsEmpty()) {
					Delete(b1);
					b1Gone = true;
					break;
				}
				c1 = sub1.Num();
			}
			if (!chopAllowed || chopAllowed(b1, b2)) {
				if (!b2->Subtract(b1, sub2)) {
					sub1.Free();
					sub2.Free();
					continue;
				}
				if (sub2.IsEmpty()) {
					sub1.Free();
					Delete(b2);
					continue;
				}
				c2 = sub2.Num();
			}
			if (sub1.IsEmpty() && sub2.IsEmpty()) {
				continue;
			}
			// Limits fragmentation: an overlap is resolved only if one of the cuts gives at most
			// two pieces. With 6 and 4 pieces, both brushes stay whole.
			if (c1 > 2 && c2 > 2) {
				sub1.Free();
				sub2.Free();
				continue;
			}
			if (c1 < c2) {
				sub2.Free();
				AddToTail(sub1);
				Delete(b1);
				b1Gone = true;
				break;
			}
			// Fragments of b2 lie outside b1, so b1 need not meet them, but at the tail they are
			// still tested against the other brushes.
			sub1.Free();
			AddToTail(sub2);
			Delete(b2);
		}
		if (!b1Gone) {
			Remove(b1);
			keep.AddToTail(b1);
		}
	}
	*this = keep;
}

void kaBrushList::Merge(kaBrushPredicate mergeAllowed) {
	common->Printf("[Brush Merge]\n");
	common->Printf("%6d original brushes\n", numBrushes);

	kaPlaneSet planeList;
	CreatePlaneList(planeList);

	int numMerges = 0;
	for (kaBrush *b1 = head; b1; b1 = b1->next) {
		for (kaBrush *b2 = head; b2;) {
			if (b2 == b1 || (mergeAllowed && !mergeAllowed(b1, b2)) || !b1->TryMerge(b2, planeList)) {
				b2 = b2->next;
				continue;
			}
			// the merge may have changed b1's side count
			Delete(b2);
			numMerges++;
			DisplayRealTimeString("\r%6d", numMerges);
			// The grown b1 may now fit brushes it was refused before, so the search starts again
			// from the head.
			b2 = head;
		}
	}
	// the merged brushes' side counts changed in place
	numBrushSides = 0;
	for (kaBrush *b = head; b; b = b->next) {
		numBrushSides += b->sides.Num();
	}
	common->Printf("\r%6d brushes merged\n", numMerges);
}

// Sides with a winding are judged by whether its points lie on the plane, the others by comparing
// the planes themselves.
void kaBrushList::SetFlagOnFacingBrushSides(const kaPlane &plane, int flag) {
	for (kaBrush *b = head; b; b = b->next) {
		if (kaMath::Fabs(b->bounds.PlaneDistance(plane)) > 0.1f) {
			continue;
		}
		for (int i = 0; i < b->sides.Num(); i++) {
			kaBrushSide *side = b->sides[i];
			if (side->winding) {
				if (side->winding->PlaneSide(plane, 0.1f) == SIDE_ON) {
					side->flags |= flag;
				}
			} else if (side->plane.Compare(plane, BRUSH_PLANE_NORMAL_EPSILON, BRUSH_PLANE_DIST_EPSILON)) {
				side->flags |= flag;
			}
		}
	}
}

void kaBrushList::WriteBrushMap(const kaStr &fileName, const kaStr &ext) const {
	kaBrushMap map(fileName, ext);
	map.WriteBrushList(*this);
}

// ---------------------------------------------------------------- brush map

kaBrushMap::kaBrushMap(const kaStr &fileName, const kaStr &ext) : fp(nullptr), brushCount(0) {
	// The extension is stripped before the suffix goes on, so "error_brush" with "_original" gives
	// "error_brush_original.map".
	kaStr path = fileName;
	path.StripFileExtension();
	path += ext;
	path.SetFileExtension("map");
	common->Printf("writing %s...\n", path.c_str());
	fp = fileSystem->OpenFileWrite(path.c_str(), "fs_devpath");
	if (!fp) {
		common->Error("Couldn't open %s\n", path.c_str());
	}
	texture = "textures/washroom/btile01";
	fp->WriteFloatString("Version %1.2f\n", 2.0f);
	fp->WriteFloatString("{\n");
	// The entity stays open for the brushes that follow; the destructor writes its closing brace,
	// so the file is complete only once this object is gone.
	fp->WriteFloatString("\"classname\" \"worldspawn\"\n");
}

kaBrushMap::~kaBrushMap() {
	if (fp) {
		fp->WriteFloatString("}\n");
		fileSystem->CloseFile(fp);
	}
}

// Writes planes, not windings, so sides without a winding are included too.
void kaBrushMap::WriteBrush(const kaBrush *brush) {
	if (!fp) {
		return;
	}
	fp->WriteFloatString("// primitive %d\n{\nbrushDef3\n{\n", brushCount++);
	for (int i = 0; i < brush->GetNumSides(); i++) {
		const kaPlane &plane = brush->GetSide(i)->GetPlane();
		fp->WriteFloatString(" ( %f %f %f %f ) ", plane.a, plane.b, plane.c, plane.d);
		fp->WriteFloatString("( ( 0.031250 0 0 ) ( 0 0.031250 0 ) ) %s 0 0 0\n", texture.c_str());
	}
	fp->WriteFloatString("}\n}\n");
}

void kaBrushMap::WriteBrushList(const kaBrushList &list) {
	if (!fp) {
		return;
	}
	for (const kaBrush *b = list.Head(); b; b = b->Next()) {
		WriteBrush(b);
	}
}
