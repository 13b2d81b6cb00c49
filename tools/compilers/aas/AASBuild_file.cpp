// Brushes from the map source: the brushes of the world and of the obstacle
// entities, the bezier patches cut into thin brushes when the size class
// asks for them, and the culling of brush sides that lie wholly in the solid
// space of the map's compiled world geometry, so that the brush BSP never
// splits along them.
#include <cmath>

#include "framework/ContentsFlags.h"
#include "kalib/Heap.h"
#include "kalib/Lexer.h"
#include "kalib/MapFile.h"
#include "kalib/math/Angles.h"
#include "kalib/services/Common.h"
#include "framework/decl/DeclManager.h"
#include "renderer/material/Material.h"
#include "tools/compilers/aas/AASBuild.h"
#include "vesk/ai/AASFile.h"

// Turns map primitives into brushes and then flags brush sides that a node tree read from the
// .proc file shows to be buried. The brush list travels by value through AddBrushesForMapFile, the
// entity function and the brush or patch function, each returning the list that its caller must
// keep. LoadProcBSP fills procNodes and numProcNodes, which ClipBrushSidesWithProcBSP reads
// through a recursive walk. DeleteProcBSP frees them and has to run before another load. With no
// nodes loaded, clipping leaves the list untouched.
static const float PLANE_CLEAN_EPSILON = 0.0001f;
static const float QUAD_EPSILON = 0.1f;
static const float PROC_SPLIT_EPSILON = 0.1f;
static const int MAX_PROC_NODES = 1 << 24;

int kaAASBuild::ContentsForAAS(int contents) {
	// Solid wins over the rest: a water brush that also carries CONTENTS_MONSTERCLIP comes out as
	// AREACONTENTS_SOLID alone. A result of 0 tells the callers to drop the primitive.
	if (contents & (CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_AAS_SOLID)) {
		return AREACONTENTS_SOLID;
	}
	int c = 0;
	if (contents & CONTENTS_WATER) {
		c |= AREACONTENTS_WATER;
	}
	if (contents & CONTENTS_AREAPORTAL) {
		c |= AREACONTENTS_CLUSTERPORTAL;
	}
	if (contents & CONTENTS_AAS_OBSTACLE) {
		c |= AREACONTENTS_OBSTACLE;
	}
	return c;
}

static int MaterialContents(const char *materialName) {
	const kaMaterial *material = declManager->FindMaterial(materialName, true);
	return material ? material->contentsFlags : 0;
}

// An axial normal made exactly axial; true when it was changed.
static bool CleanNormal(kaVec3 &normal) {
	int nonZero = 0;
	for (int i = 0; i < 3; i++) {
		if (normal[i] != 0.0f) {
			nonZero++;
		}
	}
	// With one nonzero component the direction is already axial and only its length can be off:
	// (0, 0.99999, 0) becomes (0, 1, 0) and reports a change, while an exact (0, 1, 0) reports
	// none.
	if (nonZero == 1) {
		for (int i = 0; i < 3; i++) {
			if (normal[i] != 0.0f && normal[i] != 1.0f && normal[i] != -1.0f) {
				normal[i] = normal[i] > 0.0f ? 1.0f : -1.0f;
				return true;
			}
		}
		return false;
	}
	// A component can round to exactly 1 while the others keep tiny remains, as in (1, 0.000001,
	// 0); the remains are zeroed here.
	for (int i = 0; i < 3; i++) {
		if (std::fabs(normal[i]) == 1.0f) {
			const int j = (i + 1) % 3, k = (i + 2) % 3;
			const bool changed = normal[j] != 0.0f || normal[k] != 0.0f;
			normal[j] = normal[k] = 0.0f;
			return changed;
		}
	}
	return false;
}

static void CleanPlane(kaPlane &plane) {
	if (CleanNormal(plane.Normal())) {
		// The distance is touched only after the normal changed, and only when nearly whole:
		// 63.99995 becomes 64, but 63.9 stays as it is.
		const float rounded = std::floor(plane.d + 0.5f);
		if (std::fabs(plane.d - rounded) < PLANE_CLEAN_EPSILON) {
			plane.d = rounded;
		}
	}
}

kaBrushList kaAASBuild::AddBrushesForMapBrush(const kaMapBrush *mapBrush, const kaVec3 &origin, const kaMat3 &axis,
	int entityNum, int primitiveNum, kaBrushList brushList) {
	int contents = 0;
	kaList<kaBrushSide *> sideList;
	for (int i = 0; i < mapBrush->GetNumSides(); i++) {
		const kaMapBrushSide *mapSide = mapBrush->GetSide(i);
		// Contents of the sides are combined, so a single solid side makes the whole brush solid.
		contents |= MaterialContents(mapSide->GetMaterial());
		kaPlane plane = mapSide->GetPlane();
		CleanPlane(plane);
		sideList.Append(new kaBrushSide(plane, -1));
	}

	contents = ContentsForAAS(contents);
	// The contents are known only after the last side has been read, so the sides already exist
	// here and must be freed before the brush is skipped.
	if (!contents) {
		sideList.DeleteContents(true);
		return brushList;
	}

	kaBrush *brush = new kaBrush;
	brush->SetContents(contents);
	if (!brush->FromSides(sideList)) {
		common->Warning("brush primitive %d on entity %d is degenerate", primitiveNum, entityNum);
		sideList.DeleteContents(true);
		delete brush;
		return brushList;
	}
	brush->SetEntityNum(entityNum);
	brush->SetPrimitiveNum(primitiveNum);
	// The brush is built in the entity's own space and placed last, so the plane cleaning above
	// works on the numbers stored in the map.
	brush->Transform(origin, axis);
	brushList.AddToTail(brush);
	return brushList;
}

// The plane through three points with its normal cleaned; false when they
// lie on a line.
static bool TrianglePlane(const kaVec3 &p1, const kaVec3 &p2, const kaVec3 &p3, kaPlane &plane) {
	kaVec3 normal = (p2 - p1).Cross(p3 - p1);
	const float lengthSqr = normal.LengthSqr();
	// The cross product's length is twice the triangle's area, so only an exact zero is refused;
	// thin slivers pass. For (0,0,0), (4,0,0), (0,4,0) it is (0,0,16), which scales to (0,0,1).
	if (lengthSqr == 0.0f) {
		return false;
	}
	normal *= kaMath::InvSqrt(lengthSqr);
	CleanNormal(normal);
	plane.Normal() = normal;
	// The distance is fitted after the cleaning, so p1 lies on the final plane and not on the one
	// before the normal was snapped.
	plane.FitThroughPoint(p1);
	return true;
}

kaBrushList kaAASBuild::AddBrushesForMapPatch(const kaMapPatch *mapPatch, const kaVec3 &origin, const kaMat3 &axis,
	int entityNum, int primitiveNum, kaBrushList brushList) {
	const int contents = ContentsForAAS(MaterialContents(mapPatch->GetMaterial()));
	if (!contents) {
		return brushList;
	}

	kaSurface_Patch mesh(*mapPatch);
	if (mapPatch->GetExplicitlySubdivided()) {
		mesh.SubdivideExplicit(mapPatch->GetHorzSubdivisions(), mapPatch->GetVertSubdivisions(), false, true);
	} else {
		mesh.Subdivide(24.0f, 24.0f, -1.0f, false);
	}
	// Brushes are made per cell between neighbouring rows and columns, so fewer than two of either
	// leaves no cell.
	if (mesh.width < 2 || mesh.height < 2) {
		common->Warning("patch primitive %d on entity %d is completely degenerate", primitiveNum, entityNum);
		return brushList;
	}

	int numBrushes = 0;
	// Builds one brush from a flat piece of the mesh. A piece that gives no valid brush is dropped
	// without ending the patch, and only kept pieces count in numBrushes.
	auto makeBrush = [&](const kaWinding &w, const kaPlane &plane) {
		kaBrush *brush = new kaBrush;
		brush->SetContents(contents);
		if (!brush->FromWinding(w, plane)) {
			delete brush;
			return;
		}
		brush->SetEntityNum(entityNum);
		brush->SetPrimitiveNum(primitiveNum);
		brush->SetFlag(BFL_PATCH);
		brush->Transform(origin, axis);
		brushList.AddToTail(brush);
		numBrushes++;
	};

	const int width = mesh.width;
	for (int i = 0; i < width - 1; i++) {
		for (int j = 0; j < mesh.height - 1; j++) {
			// Vertices are stored row by row. With width 3, i = 1 and j = 1 the corners are verts
			// 4, 5, 8 and 7, in order round the cell.
			const kaVec3 &p1 = mesh.verts[j * width + i].xyz;
			const kaVec3 &p2 = mesh.verts[j * width + i + 1].xyz;
			const kaVec3 &p3 = mesh.verts[(j + 1) * width + i + 1].xyz;
			const kaVec3 &p4 = mesh.verts[(j + 1) * width + i].xyz;
			kaPlane plane;
			if (TrianglePlane(p1, p2, p3, plane)) {
				// A fourth corner 0.05 off the plane still gives one quad brush; one 0.5 off gives
				// two triangles that share the edge p1 to p3.
				if (std::fabs(plane.Distance(p4)) < QUAD_EPSILON) {
					kaFixedWinding quad;
					quad.AddPoint(p1);
					quad.AddPoint(p2);
					quad.AddPoint(p3);
					quad.AddPoint(p4);
					makeBrush(quad, plane);
					continue;
				}
				kaFixedWinding tri;
				tri.AddPoint(p1);
				tri.AddPoint(p2);
				tri.AddPoint(p3);
				makeBrush(tri, plane);
			}
			// Reached for a bent cell and also when p1, p2 and p3 are on a line, so a cell with
			// one collapsed half still yields the other.
			if (TrianglePlane(p1, p3, p4, plane)) {
				kaFixedWinding tri;
				tri.AddPoint(p1);
				tri.AddPoint(p3);
				tri.AddPoint(p4);
				makeBrush(tri, plane);
			}
		}
	}
	if (!numBrushes) {
		common->Warning("patch primitive %d on entity %d is completely degenerate", primitiveNum, entityNum);
	}
	return brushList;
}

kaBrushList kaAASBuild::AddBrushesForMapEntity(const kaMapEntity *mapEnt, int entityNum, kaBrushList brushList) {
	if (mapEnt->GetNumPrimitives() < 1) {
		return brushList;
	}

	const kaVec3 origin = mapEnt->keyValues.GetVector("origin", "0 0 0");
	kaMat3 axis;
	// The rotation matrix takes precedence; the single angle is read only when GetMatrix reports
	// failure, and 0 then means no turn.
	if (!mapEnt->keyValues.GetMatrix("rotation", "1 0 0 0 1 0 0 0 1", axis)) {
		const float angle = mapEnt->keyValues.GetFloat("angle");
		axis = angle != 0.0f ? kaAngles(0.0f, angle, 0.0f).ToMat3() : mat3_identity;
	}

	// The index i goes along as the primitive number. Skipped patches still use up an index, so
	// the numbers in warnings match the order in the map entity.
	for (int i = 0; i < mapEnt->GetNumPrimitives(); i++) {
		const kaMapPrimitive *prim = mapEnt->GetPrimitive(i);
		if (prim->GetType() == kaMapPrimitive::TYPE_BRUSH) {
			brushList = AddBrushesForMapBrush(static_cast<const kaMapBrush *>(prim), origin, axis, entityNum, i,
				brushList);
		} else if (prim->GetType() == kaMapPrimitive::TYPE_PATCH && settings->usePatches) {
			brushList = AddBrushesForMapPatch(static_cast<const kaMapPatch *>(prim), origin, axis, entityNum, i,
				brushList);
		}
	}
	return brushList;
}

kaBrushList kaAASBuild::AddBrushesForMapFile(const kaMapFile *mapFile, kaBrushList brushList) {
	common->Printf("[Brush Load]\n");
	// Entity 0 is taken whatever its class name, and the loop starts at 1 so that it is not added
	// twice.
	brushList = AddBrushesForMapEntity(mapFile->GetEntity(0), 0, brushList);
	for (int i = 1; i < mapFile->GetNumEntities(); i++) {
		const kaMapEntity *ent = mapFile->GetEntity(i);
		if (!kaStr::Icmp(ent->keyValues.GetString("classname"), "func_aas_obstacle")) {
			brushList = AddBrushesForMapEntity(ent, i, brushList);
		}
	}
	common->Printf("%6d brushes\n", brushList.Num());
	return brushList;
}

void kaAASBuild::DeleteProcBSP() {
	if (procNodes) {
		Mem_Free(procNodes);
		procNodes = nullptr;
	}
	numProcNodes = 0;
}

void kaAASBuild::ParseProcNodes(kaLexer &src) {
	src.ExpectTokenString("{");
	const int count = src.ParseInt();
	if (count < 0) {
		src.Error("kaAASBuild::ParseProcNodes: bad numProcNodes");
		return;
	}
	// a count no world file comes near is refused before the room is taken
	if (count > MAX_PROC_NODES) {
		src.Error("kaAASBuild::ParseProcNodes: bad numProcNodes");
		return;
	}
	numProcNodes = count;
	// A count of 0 still allocates one cleared node, so the pointer alone does not show that there
	// is a tree; the clipper tests numProcNodes too.
	procNodes = static_cast<procNode_t *>(Mem_ClearedAlloc(int(sizeof(procNode_t)) * (count ? count : 1)));
	for (int i = 0; i < numProcNodes; i++) {
		procNode_t &node = procNodes[i];
		src.Parse1DMatrix(4, node.plane.ToFloatPtr());
		node.children[0] = src.ParseInt();
		node.children[1] = src.ParseInt();
		// children lie after their parent; one that does not, or names no
		// node, is taken as open space, so the walk ends and culls nothing
		for (int c = 0; c < 2; c++) {
			// For node 5 of 10, child 7 is kept while 3, 5 and 10 become -1. Zero and negative
			// values are leaves, solid and open space, and pass unchanged. Growing indices are
			// what guarantees that the walk cannot loop.
			if (node.children[c] > 0 && (node.children[c] <= i || node.children[c] >= numProcNodes)) {
				node.children[c] = -1;
			}
		}
	}
	src.ExpectTokenString("}");
}

bool kaAASBuild::LoadProcBSP(const char *name, fileTime_t minFileTime) {
	kaStr fileName = name;
	fileName.SetFileExtension("proc");
	kaLexer src(fileName.c_str(), LEXER_NO_STRING_CONCAT | LEXER_NO_DOLLAR_DIRECTIVES);
	if (!src.IsLoaded()) {
		common->Warning("kaAASBuild::LoadProcBSP: couldn't load %s", fileName.c_str());
		return false;
	}
	// An outdated file is refused without a warning, since its nodes could hide sides that now
	// border open space.
	if (src.GetFileTime() < minFileTime) {
		return false;
	}

	kaToken token;
	if (!src.ReadToken(&token) || token.Icmp("mapProcFile003")) {
		common->Warning("kaAASBuild::LoadProcBSP: bad id '%s' instead of '%s'", token.c_str(), "mapProcFile003");
		return false;
	}
	// Reading stops after the nodes section. A file that ends without one still counts as loaded,
	// and procNodes is left as it was.
	while (src.ReadToken(&token)) {
		if (token == "model" || token == "shadowModel" || token == "interAreaPortals") {
			src.SkipBracedSection();
		} else if (token == "nodes") {
			ParseProcNodes(src);
			break;
		} else {
			src.Error("kaAASBuild::LoadProcBSP: bad token \"%s\"", token.c_str());
			break;
		}
	}
	return true;
}

// True only if every fragment of the winding ends in solid space. The winding is cut in place,
// while origin and radius stay those of the whole side; that sphere still encloses each fragment,
// so the quick front and back tests hold for them too.
bool kaAASBuild::ChoppedAwayByProcBSP(int nodeNum, kaFixedWinding *w, const kaVec3 &normal, const kaVec3 &origin,
	float radius) const {
	kaFixedWinding back;
	// the given node is always tested, the root 0 included
	do {
		const procNode_t &node = procNodes[nodeNum];
		const float dist = node.plane.Normal() * origin + node.plane.d;
		int side;
		if (dist > radius) {
			side = SIDE_FRONT;
		} else if (dist < -radius) {
			side = SIDE_BACK;
		} else {
			side = w->Split(&back, node.plane, PROC_SPLIT_EPSILON);
		}
		if (side == SIDE_FRONT) {
			nodeNum = node.children[0];
		} else if (side == SIDE_BACK) {
			nodeNum = node.children[1];
		} else if (side == SIDE_ON) {
			// A winding lying in the node's plane goes to the child its own normal faces, because
			// the space in front of the side decides whether it is buried.
			nodeNum = node.plane.Normal() * normal > 0.0f ? node.children[0] : node.children[1];
		} else {
			// The winding has parts on both sides here, so one open leaf already settles the
			// answer.
			if (node.children[0] < 0 || node.children[1] < 0) {
				return false;
			}
			// A back child of 0 is solid and needs no visit. The front part is left in w and
			// continues in the loop.
			if (node.children[1] > 0 && !ChoppedAwayByProcBSP(node.children[1], &back, normal, origin, radius)) {
				return false;
			}
			nodeNum = node.children[0];
		}
	} while (nodeNum > 0);
	return nodeNum == 0;
}

void kaAASBuild::ClipBrushSidesWithProcBSP(kaBrushList &brushList) {
	if (!procNodes || !numProcNodes) {
		return;
	}
	int clippedSides = 0;
	for (kaBrush *brush = brushList.Head(); brush; brush = brush->Next()) {
		for (int i = 0; i < brush->GetNumSides(); i++) {
			kaBrushSide *side = brush->GetSide(i);
			// a side too large for the walk is kept as a splitter
			if (!side->GetWinding() || side->GetWinding()->GetNumPoints() > MAX_POINTS_ON_WINDING) {
				continue;
			}
			// The walk cuts its winding, so it gets a copy and the side keeps its own.
			kaFixedWinding w(*side->GetWinding());
			kaBounds bounds;
			w.GetBounds(bounds);
			const kaVec3 origin = (bounds[1] + bounds[0]) * 0.5f;
			// A 64 by 64 axial square has a diagonal of 90.5, giving a radius of 45.25 plus 0.1.
			// The margin leaves planes within the split tolerance to Split instead of the sphere
			// test.
			const float radius = (bounds[1] - bounds[0]).Length() * 0.5f + PROC_SPLIT_EPSILON;
			if (ChoppedAwayByProcBSP(0, &w, side->GetPlane().Normal(), origin, radius)) {
				// The side is flagged, not removed, so the brush keeps its full shape.
				side->SetFlag(SFL_USED_SPLITTER);
				clippedSides++;
			}
		}
	}
	common->Printf("%6d brush sides clipped\n", clippedSides);
}
