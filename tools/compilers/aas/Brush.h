// Convex brushes of the area-awareness compiler: closed volumes bounded by
// planes, each plane carrying the polygon of the brush's face on it. A brush
// lies behind each of its side planes (the normals point out of the brush).
// kaBrushList chains brushes through their next fields; kaBrushMap writes
// brushes as a map file for looking at them in an editor.
#pragma once

#include "kalib/Str.h"
#include "kalib/bv/Bounds.h"
#include "kalib/containers/List.h"
#include "kalib/containers/PlaneSet.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Plane.h"

class kaFile;

// The compiler's progress line: printed only when half a second has passed
// since the last one, so that running counts overwrite themselves cheaply.
void DisplayRealTimeString(const char *format, ...) KA_PRINTF_LIKE(1, 2);

// side flags
const int SFL_SPLIT = 0x0001;          // made by a split: never a splitter candidate
const int SFL_BEVEL = 0x0002;          // a bevel plane added for box expansion
const int SFL_USED_SPLITTER = 0x0004;  // has served as a splitter: never a candidate again

// brush flags
const int BFL_NO_VALID_SPLITTERS = 0x0001;
const int BFL_PATCH = 0x1000;

// brush plane-side codes of the splitter statistics
const int BRUSH_PLANESIDE_FRONT = 1;
const int BRUSH_PLANESIDE_BACK = 2;
const int BRUSH_PLANESIDE_BOTH = (BRUSH_PLANESIDE_FRONT | BRUSH_PLANESIDE_BACK);
const int BRUSH_PLANESIDE_FACING = 4;

class kaBrushSide {
	friend class kaBrush;
	friend class kaBrushList;

public:
	kaBrushSide();
	kaBrushSide(const kaPlane &plane, int planeNum);
	~kaBrushSide();
	kaBrushSide(const kaBrushSide &) = delete;
	kaBrushSide &operator=(const kaBrushSide &) = delete;

	int GetFlags() const { return flags; }
	void SetFlag(int flag) { flags |= flag; }
	void RemoveFlag(int flag) { flags &= ~flag; }
	const kaPlane &GetPlane() const { return plane; }
	void SetPlaneNum(int num) { planeNum = num; }
	int GetPlaneNum() const { return planeNum; }
	const kaWinding *GetWinding() const { return winding; }
	// Takes the winding over.
	void SetWinding(kaWinding *w);

	kaBrushSide *Copy() const;
	// SIDE_CROSS, SIDE_FRONT or SIDE_BACK; the pieces are new sides.
	int Split(const kaPlane &splitPlane, kaBrushSide **front, kaBrushSide **back) const;

private:
	int flags;
	int planeNum;
	kaPlane plane;
	kaWinding *winding;
};

class kaBrush {
	friend class kaBrushList;

public:
	kaBrush();
	~kaBrush();
	kaBrush(const kaBrush &) = delete;
	kaBrush &operator=(const kaBrush &) = delete;

	int GetFlags() const { return flags; }
	void SetFlag(int flag) { flags |= flag; }
	void RemoveFlag(int flag) { flags &= ~flag; }
	void SetEntityNum(int num) { entityNum = num; }
	int GetEntityNum() const { return entityNum; }
	void SetPrimitiveNum(int num) { primitiveNum = num; }
	int GetPrimitiveNum() const { return primitiveNum; }
	void SetContents(int c) { contents = c; }
	int GetContents() const { return contents; }
	void SetPlaneSide(int s) { planeSide = s; }
	int GetPlaneSide() const { return planeSide; }
	void SetSavedPlaneSide(int s) { savedPlaneSide = s; }
	int GetSavedPlaneSide() const { return savedPlaneSide; }
	bool WindingsValid() const { return windingsValid; }
	const kaBounds &GetBounds() const { return bounds; }
	int GetNumSides() const { return sides.Num(); }
	kaBrushSide *GetSide(int i) const { return sides[i]; }
	kaBrush *Next() const { return next; }

	kaBrush *Copy() const;
	// Each builds the windings and bounds; false for a brush without volume or
	// beyond the world limit. FromSides takes the sides over and empties the list.
	bool FromSides(kaList<kaBrushSide *> &sideList);
	bool FromWinding(const kaWinding &w, const kaPlane &windingPlane);
	bool FromBounds(const kaBounds &bounds);
	bool Transform(const kaVec3 &origin, const kaMat3 &axis);
	float GetVolume() const;
	// The parts of this brush outside b, as new brushes in list; false when
	// the two do not intersect.
	bool Subtract(const kaBrush *b, class kaBrushList &list) const;
	// SIDE_CROSS, SIDE_FRONT or SIDE_BACK; front and back are both given or both null.
	int Split(const kaPlane &plane, int planeNum, kaBrush **front, kaBrush **back) const;
	// Joins the brush into this one when the union is convex; the caller deletes it.
	bool TryMerge(const kaBrush *brush, const kaPlaneSet &planeList);
	void AddBevelsForAxialBox();
	void ExpandForAxialBox(const kaBounds &bounds);
	bool CreateWindings();
	// Rebuilds the bounds from the windings; a brush without points or beyond
	// the world limit ends the compile (after writing sourceBrush, when given).
	void BoundBrush(const kaBrush *sourceBrush = nullptr);
	// Drops the sides without a winding; true when at least 4 remain.
	bool RemoveSidesWithoutWinding();

private:
	kaBrush *next;
	int entityNum;
	int primitiveNum;
	int flags;
	bool windingsValid;
	int contents;
	int planeSide;
	int savedPlaneSide;
	kaBounds bounds;
	kaList<kaBrushSide *> sides;

	void AddSide(kaBrushSide *side) { sides.Append(side); }
	bool HasEqualPlane(const kaPlane &plane) const;
};

typedef bool (*kaBrushPredicate)(const kaBrush *b1, const kaBrush *b2);

class kaBrushList {
public:
	kaBrushList();
	~kaBrushList() {}

	kaBrush *Head() const { return head; }
	int Num() const { return numBrushes; }
	int NumSides() const { return numBrushSides; }
	bool IsEmpty() const { return numBrushes == 0; }
	// Forgets the brushes without freeing them.
	void Clear() {
		head = tail = nullptr;
		numBrushes = numBrushSides = 0;
	}

	void AddToTail(kaBrush *brush);
	void AddToFront(kaBrush *brush);
	// Move every brush of the list here and empty it.
	void AddToTail(kaBrushList &list);
	void AddToFront(kaBrushList &list);
	void Remove(kaBrush *brush);
	void Delete(kaBrush *brush);
	void Free();
	kaBrushList Copy() const;
	kaBounds GetBounds() const;
	void Split(const kaPlane &plane, int planeNum, kaBrushList &frontList, kaBrushList &backList,
		bool useBrushSavedPlaneSide = false);
	// Cuts overlapping brushes apart; chopAllowed(b1, b2) says whether b1 may cut b2.
	void Chop(kaBrushPredicate chopAllowed);
	void Merge(kaBrushPredicate mergeAllowed);
	void CreatePlaneList(kaPlaneSet &planeList) const;
	void SetFlagOnFacingBrushSides(const kaPlane &plane, int flag);
	void WriteBrushMap(const kaStr &fileName, const kaStr &ext) const;

private:
	kaBrush *head;
	kaBrush *tail;
	int numBrushes;
	int numBrushSides;
};

class kaBrushMap {
public:
	kaBrushMap(const kaStr &fileName, const kaStr &ext);
	~kaBrushMap();
	kaBrushMap(const kaBrushMap &) = delete;
	kaBrushMap &operator=(const kaBrushMap &) = delete;

	void SetTexture(const kaStr &textureName) { texture = textureName; }
	void WriteBrush(const kaBrush *brush);
	void WriteBrushList(const kaBrushList &list);

private:
	kaFile *fp;
	kaStr texture;
	int brushCount;
};
