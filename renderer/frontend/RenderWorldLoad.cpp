// World-geometry files: a map's models, shadow models, inter-area portals and
// area tree, read from "<map>.proc" into a render world; the static entity
// that draws each area; keeping an unchanged map across a reload; and freeing
// the world again.
//
// The file is outside input. Besides the negative counts the format itself
// refuses, a count that asks for more items than the bytes left in the file
// could hold, an index outside its vertexes, a portal naming an area that
// does not exist and a node tree that is not a tree (a child that points
// back, one node under two parents, a descent deeper than the walks over the
// tree can afford) end the load with the file and line, so that nothing
// later reads out of bounds, loops or recurses without end.
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "framework/session/Session.h"
#include "kalib/Lexer.h"
#include "kalib/geometry/Winding.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/frontend/ViewRender.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"

static const char *const PROC_FILE_ID = "mapProcFile003";
static const int PROC_LEXER_FLAGS = LEXER_NO_STRING_CONCAT | LEXER_NO_DOLLAR_DIRECTIVES;

// The fewest bytes each item can take in the text: "(0 0 0 0 0 0 0 0)" for a
// vertex, "(0 0 0)" for a shadow vertex or a portal point, "0 " for an index,
// "{m 0 0}" for a surface,
// "(0 0 0 0) 0 0 " for a node, "0 0 0 " for an empty portal and
// "model{_area0 0}" for the model every area needs.
static const int MIN_VERTEX_BYTES = 17;
static const int MIN_POINT_BYTES = 7;
static const int MIN_INDEX_BYTES = 2;
static const int MIN_NODE_BYTES = 14;
static const int MIN_PORTAL_BYTES = 6;
static const int MIN_AREA_BYTES = 15;
static const int MIN_SURFACE_BYTES = 7;

// How deep the area tree may go: the walks over it recurse at every node
// that splits what they carry.
const int MAX_AREA_NODE_DEPTH = 1024;

static const char *const PORTAL_SKY_MATERIALS[] = {"textures/smf/portal_sky", "textures/editor/portal_sky"};

// ------------------------------------------------------------ reading helpers

namespace {

// The lexer of one file with the number of bytes the file holds, so that a
// count can be held against what is left of it.
struct procSource_t {
	kaLexer &lex;
	int fileLength;

	int BytesLeft() const { return fileLength - lex.GetFileOffset(); }
	// A count the format takes as read: negative, or more items than the rest
	// of the file holds, is the lexer error "<reader>: bad <what>".
	int Count(const char *reader, const char *what, int minItemBytes) {
		const int count = lex.ParseInt();
		if (count < 0 || int64_t(count) * minItemBytes > int64_t(BytesLeft()) + minItemBytes) {
			lex.Error("%s: bad %s", reader, what);
		}
		return count;
	}
};

// A model section being read: "{" and the name make a new empty model, which
// belongs to the reader until it is registered, so that a load abandoned in
// the middle frees it.
class modelSection_t {
public:
	explicit modelSection_t(kaLexer &lex) {
		kaToken name;
		lex.ExpectTokenString("{");
		lex.ExpectAnyToken(&name);
		model = renderModelManager->AllocModel();
		model->InitEmpty(name.c_str());
	}
	~modelSection_t() { renderModelManager->FreeModel(model); }
	modelSection_t(const modelSection_t &) = delete;
	modelSection_t &operator=(const modelSection_t &) = delete;
	// A surface of the material with empty triangles; it joins the model at
	// once, so that an error further on leaves nothing unowned.
	srfTriangles_s *AddSurface(const kaMaterial *material) {
		modelSurface_t surf;
		surf.id = 0;
		surf.material = material;
		surf.geometry = R_AllocStaticTriSurf();
		model->AddSurface(surf);
		return surf.geometry;
	}
	kaRenderModel *Release() {
		kaRenderModel *done = model;
		model = nullptr;
		return done;
	}
	kaRenderModel *model = nullptr;
};

// Static storage for count records of the given size, cleared; null for none.
template <class record_t>
record_t *AllocRecords(kaLexer &lex, const char *reader, int count) {
	if (count == 0) {
		return nullptr;
	}
	if (int64_t(count) * int64_t(sizeof(record_t)) > INT_MAX) {
		lex.Error("%s: %i records do not fit in memory", reader, count);
	}
	return static_cast<record_t *>(R_ClearedStaticAlloc(count * int(sizeof(record_t))));
}

template <class record_t>
void ReleaseRecords(record_t *&records) {
	if (records) {
		R_StaticFree(records);
		records = nullptr;
	}
}

// The surface's indexes of triangles over its vertexes, checked as they are read.
void ParseIndexes(kaLexer &lex, const char *reader, srfTriangles_s *tri, int numIndexes) {
	R_AllocStaticTriSurfIndexes(tri, numIndexes);
	if (numIndexes > 0 && !tri->indexes) {
		lex.Error("%s: %i indexes do not fit in memory", reader, numIndexes);
	}
	for (int i = 0; i < numIndexes; i++) {
		const int index = lex.ParseInt();
		if (index < 0 || index >= tri->numVerts) {
			lex.Error("%s: index %i out of range 0 to %i", reader, index, tri->numVerts - 1);
		}
		tri->indexes[i] = index;
	}
	tri->numIndexes = numIndexes;
}

}  // namespace

// ------------------------------------------------------------ sections

kaRenderModel *kaRenderWorldLocal::ParseModel(kaLexer *src) {
	static const char *const reader = "R_ParseModel";
	procSource_t in = {*src, procFileLength};
	modelSection_t building(*src);
	const int numSurfaces = in.Count(reader, "numSurfaces", MIN_SURFACE_BYTES);
	for (int i = 0; i < numSurfaces; i++) {
		kaToken token;
		src->ExpectTokenString("{");
		src->ExpectAnyToken(&token);
		const kaMaterial *material = declManager->FindMaterial(token.c_str(), true);
		material->AddReference();
		srfTriangles_s *tri = building.AddSurface(material);

		const int numVerts = in.Count(reader, "numVerts", MIN_VERTEX_BYTES);
		const int numIndexes = in.Count(reader, "numIndexes", MIN_INDEX_BYTES);
		if (numIndexes % 3 != 0) {
			src->Error("%s: bad numIndexes", reader);
		}
		R_AllocStaticTriSurfVerts(tri, numVerts);
		if (numVerts > 0 && !tri->verts) {
			src->Error("%s: %i vertexes do not fit in memory", reader, numVerts);
		}
		tri->numVerts = numVerts;
		for (int j = 0; j < numVerts; j++) {
			float vec[8];
			src->Parse1DMatrix(8, vec);
			kaDrawVert &v = tri->verts[j];
			memset(static_cast<void *>(&v), 0, sizeof(v));
			v.xyz.Set(vec[0], vec[1], vec[2]);
			v.st.Set(vec[3], vec[4]);
			v.normal.Set(vec[5], vec[6], vec[7]);
		}
		ParseIndexes(*src, reader, tri, numIndexes);
		src->ExpectTokenString("}");
	}
	src->ExpectTokenString("}");
	building.model->FinishSurfaces();
	return building.Release();
}

kaRenderModel *kaRenderWorldLocal::ParseShadowModel(kaLexer *src) {
	static const char *const reader = "R_ParseShadowModel";
	procSource_t in = {*src, procFileLength};
	modelSection_t building(*src);
	srfTriangles_s *tri = building.AddSurface(tr.fallbackMaterial);

	const int numVerts = in.Count(reader, "numVerts", MIN_POINT_BYTES);
	const int noCaps = in.Count(reader, "noCaps", MIN_INDEX_BYTES);
	const int noFrontCaps = in.Count(reader, "noFrontCaps", MIN_INDEX_BYTES);
	const int numIndexes = in.Count(reader, "numIndexes", MIN_INDEX_BYTES);
	const int planeBits = src->ParseInt();
	// the back end draws the first noCaps or noFrontCaps indexes of the volume
	if (numIndexes % 3 != 0 || noCaps % 3 != 0 || noFrontCaps % 3 != 0 || noCaps > noFrontCaps ||
		noFrontCaps > numIndexes) {
		src->Error("%s: bad index counts %i %i %i", reader, noCaps, noFrontCaps, numIndexes);
	}
	tri->numShadowIndexesNoCaps = noCaps;
	tri->numShadowIndexesNoFrontCaps = noFrontCaps;
	tri->shadowCapPlaneBits = planeBits;

	R_AllocStaticTriSurfShadowVerts(tri, numVerts);
	if (numVerts > 0 && !tri->shadowVertexes) {
		src->Error("%s: %i vertexes do not fit in memory", reader, numVerts);
	}
	tri->numVerts = numVerts;
	tri->bounds.Clear();
	for (int j = 0; j < numVerts; j++) {
		float vec[3];
		src->Parse1DMatrix(3, vec);
		tri->shadowVertexes[j].xyz.Set(vec[0], vec[1], vec[2], 1.0f);
		tri->bounds.AddPoint(kaVec3(vec[0], vec[1], vec[2]));
	}
	ParseIndexes(*src, reader, tri, numIndexes);
	src->ExpectTokenString("}");
	return building.Release();
}

void kaRenderWorldLocal::SetupAreaRefs() {
	connectedAreaNum = 0;
	for (int i = 0; i < numPortalAreas; i++) {
		portalArea_s &area = portalAreas[i];
		area.areaNum = i;
		area.entityRefs.areaNext = area.entityRefs.areaPrev = &area.entityRefs;
		area.lightRefs.areaNext = area.lightRefs.areaPrev = &area.lightRefs;
	}
}

// One side of a portal at the front of its area's chain.
static portal_s *LinkPortalSide(portalArea_s &from, int intoArea, kaWinding *w, doublePortal_s *dp) {
	portal_s *p = static_cast<portal_s *>(R_ClearedStaticAlloc(sizeof(portal_s)));
	p->intoArea = intoArea;
	p->w = w;
	w->GetPlane(p->plane);
	p->doublePortal = dp;
	p->next = from.portals;
	from.portals = p;
	return p;
}

void kaRenderWorldLocal::ParseInterAreaPortals(kaLexer *src) {
	static const char *const reader = "R_ParseInterAreaPortals";
	procSource_t in = {*src, procFileLength};
	src->ExpectTokenString("{");
	if (portalAreas) {
		src->Error("%s: a second interAreaPortals section", reader);
	}
	// every area needs its model in the same file, and an entity handle
	const int areas = src->ParseInt();
	if (areas < 0 || areas > MAX_DEF_HANDLES || int64_t(areas) * MIN_AREA_BYTES > procFileLength) {
		src->Error("%s: bad numPortalAreas", reader);
	}
	portalAreas = AllocRecords<portalArea_s>(*src, reader, areas);
	areaScreenRect = AllocRecords<kaScreenRect>(*src, reader, areas);
	numPortalAreas = areas;
	SetupAreaRefs();

	const int portals = in.Count(reader, "numInterAreaPortals", MIN_PORTAL_BYTES);
	doublePortals = AllocRecords<doublePortal_s>(*src, reader, portals);
	// a portal counts once both its sides are linked: a file that fails part-way
	// leaves no portal without its sides
	numInterAreaPortals = 0;
	for (int i = 0; i < portals; i++) {
		const int numPoints = in.Count(reader, "numPoints", MIN_POINT_BYTES);
		const int a1 = src->ParseInt();
		const int a2 = src->ParseInt();
		if (a1 < 0 || a1 >= numPortalAreas || a2 < 0 || a2 >= numPortalAreas) {
			src->Error("%s: portal %i joins areas %i and %i of %i", reader, i, a1, a2, numPortalAreas);
		}
		// the winding is the reader's until its portal holds it
		std::unique_ptr<kaWinding> w(new kaWinding(numPoints));
		for (int j = 0; j < numPoints; j++) {
			float vec[3];
			src->Parse1DMatrix(3, vec);
			w->AddPoint(kaVec3(vec[0], vec[1], vec[2]));
		}
		doublePortal_s &dp = doublePortals[i];
		// the first side leads from area1 into area2 through the winding as read
		dp.portals[0] = LinkPortalSide(portalAreas[a1], a2, w.release(), &dp);
		dp.portals[1] = LinkPortalSide(portalAreas[a2], a1, dp.portals[0]->w->Reverse(), &dp);
		numInterAreaPortals = i + 1;
	}
	src->ExpectTokenString("}");
	if (areaNodes) {
		CheckNodeAreas(src);
	}
}

void kaRenderWorldLocal::ParseNodes(kaLexer *src) {
	static const char *const reader = "R_ParseNodes";
	procSource_t in = {*src, procFileLength};
	src->ExpectTokenString("{");
	if (areaNodes) {
		src->Error("%s: a second nodes section", reader);
	}
	const int count = in.Count(reader, "numAreaNodes", MIN_NODE_BYTES);
	areaNodes = AllocRecords<areaNode_t>(*src, reader, count);
	numAreaNodes = count;
	// the depth of every node: 0 while no parent has named it, -1 under a
	// parent the root does not reach (such nodes are never walked)
	kaList<int> depth;
	depth.AssureSize(count, 0);
	if (count > 0) {
		depth[0] = 1;
	}
	for (int i = 0; i < count; i++) {
		areaNode_t &node = areaNodes[i];
		float vec[4];
		src->Parse1DMatrix(4, vec);
		node.plane = kaPlane(vec[0], vec[1], vec[2], vec[3]);
		for (int &child : node.children) {
			child = src->ParseInt();
			if (child <= 0) {
				continue;
			}
			// a node comes after its parent and has only one
			if (child <= i || child >= count || depth[child] != 0) {
				src->Error("%s: node %i has a bad child %i", reader, i, child);
			}
			depth[child] = depth[i] > 0 ? depth[i] + 1 : -1;
			if (depth[child] > MAX_AREA_NODE_DEPTH) {
				src->Error("%s: the area tree is deeper than %i nodes", reader, MAX_AREA_NODE_DEPTH);
			}
		}
	}
	src->ExpectTokenString("}");
	if (portalAreas) {
		CheckNodeAreas(src);
	}
}

void kaRenderWorldLocal::CheckNodeAreas(kaLexer *src) {
	for (int i = 0; i < numAreaNodes; i++) {
		for (const int child : areaNodes[i].children) {
			if (child < 0 && -1 - child >= numPortalAreas) {
				src->Error("R_ParseNodes: node %i leads to area %i of %i", i, -1 - child, numPortalAreas);
			}
		}
	}
}

int kaRenderWorldLocal::CommonChildrenArea_r(areaNode_t *node) {
	int nums[2];
	for (int i = 0; i < 2; i++) {
		const int child = node->children[i];
		nums[i] = child <= 0 ? -1 - child : CommonChildrenArea_r(&areaNodes[child]);
	}
	int common = nums[0] == -1 ? nums[1] : nums[0];
	if (common != (nums[1] == -1 ? nums[0] : nums[1])) {
		common = -2;
	}
	node->commonChildrenArea = common;
	return common;
}

// ------------------------------------------------------------ the world

void kaRenderWorldLocal::ClearWorld() {
	// without areas there are no portal sides; nodes read from a file go
	ReleaseRecords(portalAreas);
	ReleaseRecords(areaScreenRect);
	ReleaseRecords(doublePortals);
	ReleaseRecords(areaNodes);
	numInterAreaPortals = 0;
	numPortalAreas = 1;
	portalAreas = static_cast<portalArea_s *>(R_ClearedStaticAlloc(sizeof(portalArea_s)));
	areaScreenRect = static_cast<kaScreenRect *>(R_ClearedStaticAlloc(sizeof(kaScreenRect)));
	SetupAreaRefs();
	numAreaNodes = 1;
	areaNodes = static_cast<areaNode_t *>(R_ClearedStaticAlloc(sizeof(areaNode_t)));
	// every point lies in front of the plane, in area 0
	areaNodes[0].plane = kaPlane(0.0f, 0.0f, 0.0f, 1.0f);
	areaNodes[0].children[0] = -1;
	areaNodes[0].children[1] = -1;
	areaNodes[0].commonChildrenArea = 0;
}

void kaRenderWorldLocal::AddWorldModelEntities() {
	for (int i = 0; i < numPortalAreas; i++) {
		kaRenderEntityLocal *def = new kaRenderEntityLocal;
		int slot = 0;
		while (slot < entityDefs.Num() && entityDefs[slot]) {
			slot++;
		}
		if (slot == entityDefs.Num()) {
			entityDefs.Append(def);
		} else {
			entityDefs[slot] = def;
		}
		def->world = this;
		def->index = slot;

		// a missing model is not made: it would stay registered as a default cube
		kaRenderModel *model = renderModelManager->CheckModel(va("_area%i", i));
		def->parms.hModel = model;
		if (!model || model->IsDefaultModel() || !model->IsStaticWorldModel()) {
			kaLib::Error(CAUSE_BAD_FORMAT, "kaRenderWorldLocal::InitFromMap: bad area model lookup");
		}
		for (int j = 0; j < model->NumSurfaces() && !def->needsPortalSky; j++) {
			const kaMaterial *material = model->Surface(j)->material;
			for (const char *sky : PORTAL_SKY_MATERIALS) {
				def->needsPortalSky |= material && strcmp(material->GetName(), sky) == 0;
			}
		}
		def->referenceBounds = model->Bounds();
		def->parms.axis = mat3_identity;
		def->parms.origin = vec3_origin;
		R_AxisToModelMatrix(def->parms.axis, def->parms.origin, def->modelMatrix);
		for (int p = 0; p < 4; p++) {
			def->parms.shaderParms[p] = 1.0f;
		}
		AddEntityRefToArea(def, &portalAreas[i]);
	}
}

bool kaRenderWorldLocal::CheckAreaForPortalSky(int areaNum) {
	assert(areaNum >= 0 && areaNum < numPortalAreas);
	const areaReference_s *head = &portalAreas[areaNum].entityRefs;
	for (const areaReference_s *ref = head->areaNext; ref != head; ref = ref->areaNext) {
		assert(ref->area == &portalAreas[areaNum]);
		if (ref->entity && ref->entity->needsPortalSky) {
			return true;
		}
	}
	return false;
}

void kaRenderWorldLocal::TouchWorldModels() {
	for (int i = 0; i < localModels.Num(); i++) {
		renderModelManager->CheckModel(localModels[i]->Name());
	}
}

bool kaRenderWorldLocal::InitFromMap(const char *name) {
	if (!name || !name[0]) {
		FreeWorld();
		mapName.Clear();
		ClearWorld();
		return true;
	}
	tr.allowNoSpecular = false;
	kaStr filename = name;
	filename.SetFileExtension("proc");
	fileTime_t timeStamp = FILE_NOT_FOUND_TIMESTAMP;
	const int length = fileSystem->ReadFile(filename.c_str(), nullptr, &timeStamp);

	if (mapName == name) {
		if (timeStamp != FILE_NOT_FOUND_TIMESTAMP && int(timeStamp) == mapTimeStamp) {
			common->Printf("kaRenderWorldLocal::InitFromMap: retaining existing map\n");
			FreeDefs();
			TouchWorldModels();
			AddWorldModelEntities();
			ClearPortalStates();
			return true;
		}
		common->Printf("kaRenderWorldLocal::InitFromMap: timestamp has changed, reloading.\n");
	}

	FreeWorld();
	kaLexer src(PROC_LEXER_FLAGS);
	if (!src.LoadFile(filename.c_str())) {
		common->Printf("kaRenderWorldLocal::InitFromMap: %s not found\n", filename.c_str());
		ClearWorld();
		return false;
	}
	mapName = name;
	mapTimeStamp = int(timeStamp);
	procFileLength = length > 0 ? length : 0;
	if (session->RenderDemoWriteFile()) {
		WriteLoadMap();
	}

	kaToken token;
	if (!src.ReadToken(&token) || token.Icmp(PROC_FILE_ID) != 0) {
		common->Printf("kaRenderWorldLocal::InitFromMap: bad id '%s' instead of '%s'\n", token.c_str(), PROC_FILE_ID);
		FreeWorld();
		return false;
	}
	// a file that fails part-way leaves the one-area world, freed under a name
	// that a second load of the same file cannot take for a retained map
	try {
		ParseSections(&src);
		AddWorldModelEntities();
	} catch (const kaException &) {
		FreeWorld();
		ClearWorld();
		throw;
	}
	ClearPortalStates();
	return true;
}

void kaRenderWorldLocal::ParseSections(kaLexer *src) {
	kaToken token;
	while (src->ReadToken(&token)) {
		if (token == "model") {
			kaRenderModel *model = ParseModel(src);
			renderModelManager->AddModel(model);
			localModels.Append(model);
		} else if (token == "shadowModel") {
			kaRenderModel *model = ParseShadowModel(src);
			renderModelManager->AddModel(model);
			localModels.Append(model);
		} else if (token == "interAreaPortals") {
			ParseInterAreaPortals(src);
		} else if (token == "nodes") {
			ParseNodes(src);
		} else {
			src->Error("kaRenderWorldLocal::InitFromMap: bad token \"%s\"", token.c_str());
		}
	}
	if (!numPortalAreas) {
		ClearWorld();
	}
	if (areaNodes) {
		CommonChildrenArea_r(&areaNodes[0]);
	}
}

// ------------------------------------------------------------ freeing

void kaRenderWorldLocal::FreeDefs() {
	generateAllInteractionsCalled = false;
	ResizeInteractionTable();
	for (int i = 0; i < lightDefs.Num(); i++) {
		if (lightDefs[i] && lightDefs[i]->world == this) {
			FreeLightDef(i);
			lightDefs[i] = nullptr;
		}
	}
	for (int i = 0; i < entityDefs.Num(); i++) {
		if (entityDefs[i] && entityDefs[i]->world == this) {
			FreeEntityDef(i);
			entityDefs[i] = nullptr;
		}
	}
	R_ParticleLightsForgetWorld(this);
}

void kaRenderWorldLocal::FreeWorld() {
	FreeDefs();
	for (int i = 0; i < numPortalAreas; i++) {
		portalArea_s &area = portalAreas[i];
		for (portal_s *p = area.portals, *next; p; p = next) {
			next = p->next;
			delete p->w;
			R_StaticFree(p);
		}
		area.portals = nullptr;
		if (area.lightRefs.areaNext != &area.lightRefs) {
			common->Error("FreeWorld: unexpected remaining lightRefs");
		}
		if (area.entityRefs.areaNext != &area.entityRefs) {
			common->Error("FreeWorld: unexpected remaining entityRefs");
		}
	}
	ReleaseRecords(portalAreas);
	ReleaseRecords(areaScreenRect);
	ReleaseRecords(doublePortals);
	ReleaseRecords(areaNodes);
	numPortalAreas = numInterAreaPortals = numAreaNodes = 0;
	for (int i = 0; i < localModels.Num(); i++) {
		renderModelManager->RemoveModel(localModels[i]);
		delete localModels[i];
	}
	localModels.Clear();
	areaReferenceAllocator.Shutdown();
	interactionAllocator.Shutdown();
	areaNumRefAllocator.Shutdown();
	floodLimitWarned = false;
	mapName = "<FREED>";
}
