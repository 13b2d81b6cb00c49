// The collision file: finished models as text, written next to a map under
// the development path the first time the map is built and read on the next
// load while the map's geometry is unchanged; and the node tree of the map's
// world-geometry file, read while the map's models are built.
//
// The reader refuses a file it cannot trust (a bad token, a count beyond what
// the file can hold, an index out of range, a tree too deep) with a warning
// that names the file and line, and takes back every model the file gave, so
// that the map is built from its sources instead.
#include <climits>
#include <cstddef>
#include <cstring>

#include "cm/CollisionModel_local.h"
#include "kalib/Heap.h"
#include "kalib/Lexer.h"
#include "kalib/MapFile.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "renderer/material/Material.h"

namespace {

const char *const CM_FILE_EXT = "cm";
const char *const CM_FILEID = "CM";
const char *const CM_FILEVERSION = "1.00";
const char *const PROC_FILE_EXT = "proc";
const char *const PROC_FILE_ID = "mapProcFile003";

const int CM_LEXER_FLAGS = LEXER_NO_STRING_CONCAT | LEXER_NO_DOLLAR_DIRECTIVES;
// Errors inside a file are warnings: the file is refused, not the load.
const int CM_READ_FLAGS = CM_LEXER_FLAGS | LEXER_ERRORS_AS_WARNINGS;

// The fewest bytes the text of one record takes, so that a count can be
// checked against the file before anything is allocated for it: a vertex
// "(0 0 0)", an edge "(0 0)0 0", a brush plane "(0 0 0)0", a node of the
// world-geometry tree "(0 0 0 0)0 0".
const int MIN_VERTEX_TEXT = 7;
const int MIN_EDGE_TEXT = 8;
const int MIN_PLANE_TEXT = 8;
const int MIN_PROC_NODE_TEXT = 13;
// A memory total in the file is only a sizing hint; one beyond this many
// times the file's size is ignored.
const int MAX_STORE_PER_FILE_BYTE = 4;
// Deeper trees than this are refused: every walk of a model recurses.
const int CM_MAX_TREE_DEPTH = 1024;

inline cm_polygon_t *RecordOf(cm_polygonRef_t *ref) {
	return ref->polygon;
}
inline cm_brush_t *RecordOf(cm_brushRef_t *ref) {
	return ref->brush;
}

// Hands every polygon or brush of the subtree (by the node list given) not
// yet stamped with checkCount to visit, stamping it first, in the order the
// file holds them: a node's own list, then the subtree of children[0], then
// that of children[1].
template <class Ref, class Visit>
void ForEachNewRecord(cm_node_t *node, Ref *cm_node_t::*list, int checkCount, Visit visit) {
	for (Ref *ref = node->*list; ref; ref = ref->next) {
		auto *record = RecordOf(ref);
		if (record && record->checkCount != checkCount) {
			record->checkCount = checkCount;
			visit(record);
		}
	}
	if (node->axis != -1) {
		ForEachNewRecord(node->children[0], list, checkCount, visit);
		ForEachNewRecord(node->children[1], list, checkCount, visit);
	}
}

// Whether count records of at least minText bytes each can lie in a file of
// fileLength bytes.
bool CountFits(int count, int minText, int fileLength) {
	return count >= 0 && int64_t(count) * minText <= int64_t(fileLength);
}

// Reads "{" and a count of records of at least minText bytes each that a
// file of fileLength bytes can hold; false after an error (what names the
// count in the message).
bool ReadSectionCount(kaLexer *src, int minText, int fileLength, const char *what, int &count) {
	if (!src->ExpectTokenString("{")) {
		return false;
	}
	count = src->ParseInt();
	if (src->HadError()) {
		return false;
	}
	if (!CountFits(count, minText, fileLength)) {
		src->Error("%s", what);
		return false;
	}
	return true;
}

}  // namespace

// ------------------------------------------------------------ writing

void kaCollisionModelManagerLocal::WriteNodes(kaFile *fp, cm_node_t *node) {
	fp->WriteFloatString("\t( %d %f )\n", node->axis, node->dist);
	if (node->axis != -1) {
		WriteNodes(fp, node->children[0]);
		WriteNodes(fp, node->children[1]);
	}
}

// The memory figures a collision file carries size the reader's stores. They
// are counted as a build with 8-byte pointers lays the records out, whatever
// the writer's own pointer size, so that every build writes the same file: a
// store so sized is never too small for a 4-byte-pointer reader, and a store
// too small for a reader only sends the rest of its records to the heap.
namespace {
constexpr int FILE_POLYGON_HEADER = 64;  // bytes before a polygon's edge numbers
constexpr int FILE_BRUSH_HEADER = 48;    // bytes before a brush's planes

int FilePolygonSize(int numEdges) {
	return (FILE_POLYGON_HEADER + numEdges * int(sizeof(int)) + 7) & ~7;
}

int FileBrushSize(int numPlanes) {
	return FILE_BRUSH_HEADER + numPlanes * int(sizeof(kaPlane));
}

static_assert(sizeof(void *) != 8 || offsetof(cm_polygon_t, edges) == FILE_POLYGON_HEADER,
	"a collision file's polygon memory figure follows the polygon record");
static_assert(sizeof(void *) != 8 || offsetof(cm_brush_t, planes) == FILE_BRUSH_HEADER,
	"a collision file's brush memory figure follows the brush record");
}  // namespace

int kaCollisionModelManagerLocal::CountPolygonMemory(cm_node_t *node) const {
	int memory = 0;
	ForEachNewRecord(node, &cm_node_t::polygons, checkCount,
		[&](cm_polygon_t *p) { memory += FilePolygonSize(p->numEdges); });
	return memory;
}

void kaCollisionModelManagerLocal::WritePolygons(kaFile *fp, cm_node_t *node) {
	ForEachNewRecord(node, &cm_node_t::polygons, checkCount, [&](cm_polygon_t *p) {
		fp->WriteFloatString("\t%d (", p->numEdges);
		for (int i = 0; i < p->numEdges; i++) {
			fp->WriteFloatString(" %d", p->edges[i]);
		}
		const kaVec3 &n = p->plane.Normal();
		fp->WriteFloatString(" ) ( %f %f %f ) %f", n.x, n.y, n.z, p->plane.Dist());
		fp->WriteFloatString(" ( %f %f %f )", p->bounds[0].x, p->bounds[0].y, p->bounds[0].z);
		fp->WriteFloatString(" ( %f %f %f )", p->bounds[1].x, p->bounds[1].y, p->bounds[1].z);
		fp->WriteFloatString(" \"%s\"\n", p->material ? p->material->GetName() : "");
	});
}

int kaCollisionModelManagerLocal::CountBrushMemory(cm_node_t *node) const {
	int memory = 0;
	ForEachNewRecord(node, &cm_node_t::brushes, checkCount, [&](cm_brush_t *b) { memory += FileBrushSize(b->numPlanes); });
	return memory;
}

void kaCollisionModelManagerLocal::WriteBrushes(kaFile *fp, cm_node_t *node) {
	ForEachNewRecord(node, &cm_node_t::brushes, checkCount, [&](cm_brush_t *b) {
		fp->WriteFloatString("\t%d {\n", b->numPlanes);
		for (int i = 0; i < b->numPlanes; i++) {
			const kaVec3 &n = b->planes[i].Normal();
			fp->WriteFloatString("\t\t( %f %f %f ) %f\n", n.x, n.y, n.z, b->planes[i].Dist());
		}
		fp->WriteFloatString("\t} ( %f %f %f )", b->bounds[0].x, b->bounds[0].y, b->bounds[0].z);
		fp->WriteFloatString(" ( %f %f %f ) \"%s\"\n", b->bounds[1].x, b->bounds[1].y, b->bounds[1].z,
			StringFromContents(b->contents));
	});
}

void kaCollisionModelManagerLocal::WriteCollisionModel(kaFile *fp, cm_model_t *model) {
	fp->WriteFloatString("collisionModel \"%s\" {\n", model->name.c_str());
	fp->WriteFloatString("\tvertices { /* numVertices = */ %d\n", model->numVertices);
	for (int i = 0; i < model->numVertices; i++) {
		const kaVec3 &v = model->vertices[i].point;
		fp->WriteFloatString("\t/* %d */ ( %f %f %f )\n", i, v.x, v.y, v.z);
	}
	fp->WriteFloatString("\t}\n");
	fp->WriteFloatString("\tedges { /* numEdges = */ %d\n", model->numEdges);
	for (int i = 0; i < model->numEdges; i++) {
		const cm_edge_t &e = model->edges[i];
		fp->WriteFloatString("\t/* %d */ ( %d %d ) %d %d\n", i, e.vertexNums[0], e.vertexNums[1], e.internal,
			e.numUsers);
	}
	fp->WriteFloatString("\t}\n");
	fp->WriteFloatString("\tnodes {\n");
	WriteNodes(fp, model->rootNode);
	fp->WriteFloatString("\t}\n");
	checkCount++;
	fp->WriteFloatString("\tpolygons /* polygonMemory = */ %d {\n", CountPolygonMemory(model->rootNode));
	checkCount++;
	WritePolygons(fp, model->rootNode);
	fp->WriteFloatString("\t}\n");
	checkCount++;
	fp->WriteFloatString("\tbrushes /* brushMemory = */ %d {\n", CountBrushMemory(model->rootNode));
	checkCount++;
	WriteBrushes(fp, model->rootNode);
	fp->WriteFloatString("\t}\n");
	fp->WriteFloatString("}\n");
}

namespace {

// The file's text is made in memory and written in one piece, so that a
// write that stops short (a full disk) is seen. False when the file could
// not be opened or not wholly written; *opened tells which.
bool WriteWholeFile(const kaStr &name, kaFile_Memory &text, bool *opened) {
	kaFile *fp = fileSystem->OpenFileWrite(name.c_str(), "fs_devpath");
	*opened = fp != nullptr;
	if (!fp) {
		return false;
	}
	const int written = fp->Write(text.GetDataPtr(), text.Length());
	fileSystem->CloseFile(fp);
	return written == text.Length();
}

void WriteHeader(kaFile *fp, unsigned int mapFileCRC) {
	fp->WriteFloatString("%s \"%s\"\n\n", CM_FILEID, CM_FILEVERSION);
	fp->WriteFloatString("%u\n\n", mapFileCRC);
}

}  // namespace

void kaCollisionModelManagerLocal::WriteCollisionModelsToFile(const char *filename, int firstModel, int lastModel,
	unsigned int mapFileCRC) {
	kaStr name = filename;
	name.SetFileExtension(CM_FILE_EXT);
	common->Printf("writing %s\n", name.c_str());
	kaFile_Memory text(name.c_str());
	WriteHeader(&text, mapFileCRC);
	for (int i = firstModel; i < lastModel; i++) {
		WriteCollisionModel(&text, models[i]);
	}
	bool opened;
	if (!WriteWholeFile(name, text, &opened)) {
		common->Warning(opened ? "kaCollisionModelManagerLocal::WriteCollisionModelsToFile: Error writing file %s\n"
							   : "kaCollisionModelManagerLocal::WriteCollisionModelsToFile: Error opening file %s\n",
			name.c_str());
	}
}

bool kaCollisionModelManagerLocal::WriteCollisionModelForMapEntity(const kaMapEntity *mapEnt, const char *filename,
	const bool testTraceModel) {
	SetupHash();
	cm_model_t *model = CollisionModelForMapEntity(mapEnt);
	if (!model) {
		return false;
	}
	model->name = filename;

	kaStr name = filename;
	name.SetFileExtension(CM_FILE_EXT);
	common->Printf("writing %s\n", name.c_str());
	kaFile_Memory text(name.c_str());
	WriteHeader(&text, 0);
	WriteCollisionModel(&text, model);
	bool opened;
	const bool written = WriteWholeFile(name, text, &opened);
	if (!opened) {
		common->Printf("kaCollisionModelManagerLocal::WriteCollisionModelForMapEntity: Error opening file %s\n",
			name.c_str());
	} else if (!written) {
		common->Printf("kaCollisionModelManagerLocal::WriteCollisionModelForMapEntity: Error writing file %s\n",
			name.c_str());
	} else if (testTraceModel) {
		// only to report what would not fit a trace model
		kaTraceModel trm;
		TrmFromModel(model, trm);
	}
	FreeModel(model);
	return written;
}

// ------------------------------------------------------------ reading

bool kaCollisionModelManagerLocal::ParseVertices(kaLexer *src, cm_model_t *model) {
	if (model->vertices) {
		src->Error("ParseVertices: vertices given twice");
		return false;
	}
	int count;
	if (!ReadSectionCount(src, MIN_VERTEX_TEXT, parseFileLength, "ParseVertices: bad numVertices", count)) {
		return false;
	}
	model->maxVertices = model->numVertices = count;
	model->vertices = static_cast<cm_vertex_t *>(Mem_ClearedAlloc(int(count * sizeof(cm_vertex_t))));
	for (int i = 0; i < count; i++) {
		if (!src->Parse1DMatrix(3, model->vertices[i].point.ToFloatPtr()) || src->HadError()) {
			return false;
		}
	}
	return src->ExpectTokenString("}") && !src->HadError();
}

bool kaCollisionModelManagerLocal::ParseEdges(kaLexer *src, cm_model_t *model) {
	if (model->edges) {
		src->Error("ParseEdges: edges given twice");
		return false;
	}
	int count;
	if (!ReadSectionCount(src, MIN_EDGE_TEXT, parseFileLength, "ParseEdges: bad numEdges", count)) {
		return false;
	}
	model->maxEdges = model->numEdges = count;
	model->edges = static_cast<cm_edge_t *>(Mem_ClearedAlloc(int(count * sizeof(cm_edge_t))));
	for (int i = 0; i < count; i++) {
		cm_edge_t &edge = model->edges[i];
		src->ExpectTokenString("(");
		edge.vertexNums[0] = src->ParseInt();
		edge.vertexNums[1] = src->ParseInt();
		src->ExpectTokenString(")");
		edge.internal = static_cast<unsigned short>(src->ParseInt());
		edge.numUsers = static_cast<unsigned short>(src->ParseInt());
		if (src->HadError()) {
			return false;
		}
		for (const int v : edge.vertexNums) {
			if (v < 0 || v >= model->numVertices) {
				src->Error("ParseEdges: edge %d has bad vertex %d", i, v);
				return false;
			}
		}
		model->numInternalEdges += edge.internal;
	}
	return src->ExpectTokenString("}") && !src->HadError();
}

cm_node_t *kaCollisionModelManagerLocal::ParseNodes(kaLexer *src, cm_model_t *model, cm_node_t *parent, int depth) {
	if (depth > CM_MAX_TREE_DEPTH) {
		src->Error("ParseNodes: tree deeper than %d", CM_MAX_TREE_DEPTH);
		return nullptr;
	}
	model->numNodes++;
	cm_node_t *node = AllocNode(model, model->numNodes < 8 ? 8 : 256);
	node->brushes = nullptr;
	node->polygons = nullptr;
	node->parent = parent;
	node->children[0] = node->children[1] = nullptr;
	src->ExpectTokenString("(");
	node->axis = src->ParseInt();
	node->dist = src->ParseFloat();
	src->ExpectTokenString(")");
	if (src->HadError()) {
		return nullptr;
	}
	if (node->axis < -1 || node->axis > 2) {
		src->Error("ParseNodes: bad axis %d", node->axis);
		return nullptr;
	}
	if (node->axis != -1) {
		node->children[0] = ParseNodes(src, model, node, depth + 1);
		if (!node->children[0]) {
			return nullptr;
		}
		node->children[1] = ParseNodes(src, model, node, depth + 1);
		if (!node->children[1]) {
			return nullptr;
		}
	}
	return node;
}

bool kaCollisionModelManagerLocal::ParsePolygons(kaLexer *src, cm_model_t *model) {
	if (!model->rootNode || model->polygonStore) {
		src->Error("ParsePolygons: polygons before the nodes, or given twice");
		return false;
	}
	kaToken token;
	if (src->CheckTokenType(TT_NUMBER, 0, &token)) {
		const int bytes = token.GetIntValue();
		if (bytes > 0 && int64_t(bytes) <= int64_t(parseFileLength) * MAX_STORE_PER_FILE_BYTE) {
			model->polygonStore = CM_AllocStore(bytes);
		}
	}
	if (!src->ExpectTokenString("{")) {
		return false;
	}
	// each record is read whole and checked before a polygon is made of it
	int edges[CM_MAX_POLYGON_EDGES];
	while (!src->CheckTokenString("}")) {
		const int numEdges = src->ParseInt();
		if (src->HadError()) {
			return false;
		}
		if (numEdges < 1 || numEdges > CM_MAX_POLYGON_EDGES) {
			src->Error("ParsePolygons: polygon with %d edges", numEdges);
			return false;
		}
		src->ExpectTokenString("(");
		for (int i = 0; i < numEdges; i++) {
			edges[i] = src->ParseInt();
		}
		src->ExpectTokenString(")");
		kaVec3 normal;
		src->Parse1DMatrix(3, normal.ToFloatPtr());
		const float dist = src->ParseFloat();
		kaBounds bounds;
		src->Parse1DMatrix(3, bounds[0].ToFloatPtr());
		src->Parse1DMatrix(3, bounds[1].ToFloatPtr());
		src->ExpectTokenType(TT_STRING, 0, &token);
		if (src->HadError()) {
			return false;
		}
		for (int i = 0; i < numEdges; i++) {
			const int e = edges[i];
			if (e == 0 || e == INT_MIN || CM_EdgeIndex(e) >= model->numEdges) {
				src->Error("ParsePolygons: bad edge number %d", e);
				return false;
			}
		}
		cm_polygon_t *p = AllocPolygon(model, numEdges);
		p->numEdges = numEdges;
		memcpy(p->edges, edges, numEdges * sizeof(int));
		p->plane.SetNormal(normal);
		p->plane.SetDist(dist);
		p->bounds = bounds;
		p->material = CM_FindMaterial(token.c_str());
		p->contents = p->material ? p->material->contentsFlags : 0;
		p->checkCount = 0;
		R_FilterPolygonIntoTree(model, model->rootNode, nullptr, p);
	}
	ReverseNodeLists_r(model->rootNode, true);
	return !src->HadError();
}

bool kaCollisionModelManagerLocal::ParseBrushes(kaLexer *src, cm_model_t *model) {
	if (!model->rootNode || model->brushStore) {
		src->Error("ParseBrushes: brushes before the nodes, or given twice");
		return false;
	}
	kaToken token;
	if (src->CheckTokenType(TT_NUMBER, 0, &token)) {
		const int bytes = token.GetIntValue();
		if (bytes > 0 && int64_t(bytes) <= int64_t(parseFileLength) * MAX_STORE_PER_FILE_BYTE) {
			model->brushStore = CM_AllocStore(bytes);
		}
	}
	if (!src->ExpectTokenString("{")) {
		return false;
	}
	kaList<kaPlane> planes;
	while (!src->CheckTokenString("}")) {
		const int numPlanes = src->ParseInt();
		if (src->HadError()) {
			return false;
		}
		if (!CountFits(numPlanes, MIN_PLANE_TEXT, parseFileLength)) {
			src->Error("ParseBrushes: brush with %d planes", numPlanes);
			return false;
		}
		planes.SetNum(numPlanes);
		src->ExpectTokenString("{");
		for (int i = 0; i < numPlanes && !src->HadError(); i++) {
			kaVec3 normal;
			src->Parse1DMatrix(3, normal.ToFloatPtr());
			planes[i].SetNormal(normal);
			planes[i].SetDist(src->ParseFloat());
		}
		src->ExpectTokenString("}");
		kaBounds bounds;
		src->Parse1DMatrix(3, bounds[0].ToFloatPtr());
		src->Parse1DMatrix(3, bounds[1].ToFloatPtr());
		// the contents as names, or in older files as a number
		int contents = 0;
		if (src->ReadToken(&token)) {
			if (token.type == TT_NUMBER || token == "-") {
				src->UnreadToken(&token);
				contents = src->ParseInt();
			} else {
				contents = ContentsFromString(token.c_str());
			}
		} else {
			src->Error("ParseBrushes: missing contents");
		}
		if (src->HadError()) {
			return false;
		}
		cm_brush_t *b = AllocBrush(model, numPlanes);
		b->numPlanes = numPlanes;
		for (int i = 0; i < numPlanes; i++) {
			b->planes[i] = planes[i];
		}
		b->bounds = bounds;
		b->contents = contents;
		b->primitiveIndex = 0;
		b->material = nullptr;
		b->checkCount = 0;
		R_FilterBrushIntoTree(model, model->rootNode, nullptr, b);
	}
	ReverseNodeLists_r(model->rootNode, false);
	return !src->HadError();
}

bool kaCollisionModelManagerLocal::ParseCollisionModel(kaLexer *src) {
	if (numModels >= maxModels) {
		src->Error("LoadModel: no free slots");
		return false;
	}
	cm_model_t *model = AllocModel();
	models[numModels++] = model;
	kaToken token;
	if (!src->ExpectTokenType(TT_STRING, 0, &token)) {
		return false;
	}
	model->name = token;
	if (!src->ExpectTokenString("{")) {
		return false;
	}
	while (!src->CheckTokenString("}")) {
		if (!src->ExpectAnyToken(&token)) {
			return false;
		}
		bool ok;
		if (token == "vertices") {
			ok = ParseVertices(src, model);
		} else if (token == "edges") {
			ok = ParseEdges(src, model);
		} else if (token == "nodes") {
			if (model->rootNode) {
				src->Error("ParseCollisionModel: nodes given twice");
				return false;
			}
			ok = src->ExpectTokenString("{") != 0;
			cm_node_t *root = ok ? ParseNodes(src, model, nullptr, 0) : nullptr;
			ok = root && src->ExpectTokenString("}") && !src->HadError();
			model->rootNode = ok ? root : nullptr;
		} else if (token == "polygons") {
			ok = ParsePolygons(src, model);
		} else if (token == "brushes") {
			ok = ParseBrushes(src, model);
		} else {
			src->Error("ParseCollisionModel: bad token \"%s\"", token.c_str());
			ok = false;
		}
		if (!ok || src->HadError()) {
			return false;
		}
	}
	if (!model->rootNode) {
		src->Error("ParseCollisionModel: model %s has no nodes", model->name.c_str());
		return false;
	}
	checkCount++;
	CalculateEdgeNormals(model, model->rootNode);
	FinishModelStatistics(model);
	CM_PackTree(model);
	return true;
}

bool kaCollisionModelManagerLocal::LoadCollisionModelFile(const char *name, unsigned int mapFileCRC) {
	kaStr fileName = name;
	fileName.SetFileExtension(CM_FILE_EXT);
	const int length = fileSystem->ReadFile(fileName.c_str(), nullptr);
	if (length < 0 || !models) {
		return false;
	}
	kaLexer src(fileName.c_str(), CM_READ_FLAGS);
	if (!src.IsLoaded()) {
		return false;
	}
	kaToken token;
	if (!src.ReadToken(&token) || token != CM_FILEID) {
		common->Warning("%s is not an CM file.", fileName.c_str());
		return false;
	}
	if (!src.ReadToken(&token) || token != CM_FILEVERSION) {
		common->Warning("%s has version %s instead of %s", fileName.c_str(), token.c_str(), CM_FILEVERSION);
		return false;
	}
	if (!src.ReadToken(&token) || token.type != TT_NUMBER || !(token.subtype & TT_INTEGER)) {
		common->Warning("%s has no map file CRC", fileName.c_str());
		return false;
	}
	const unsigned int crc = token.GetUnsignedIntValue();
	if (mapFileCRC && crc != mapFileCRC) {
		common->Printf("%s is out of date\n", fileName.c_str());
		return false;
	}

	parseFileLength = length;
	const int firstModel = numModels;
	while (src.ReadToken(&token)) {
		bool ok = false;
		if (token == "collisionModel") {
			ok = ParseCollisionModel(&src);
		} else {
			src.Error("kaCollisionModelManagerLocal::LoadCollisionModelFile: bad token \"%s\"", token.c_str());
		}
		if (!ok) {
			// nothing of a file that could not be read stays in the table
			RemoveModelsFrom(firstModel);
			return false;
		}
	}
	return true;
}

// ------------------------------------------------------------ the world-geometry BSP

void kaCollisionModelManagerLocal::FreeProcNodes() {
	Mem_Free(procNodes);
	procNodes = nullptr;
	numProcNodes = 0;
}

// Only a tree can be walked safely: every child node comes after its parent
// in the file and has one parent, so every walk ends, and none goes deeper
// than the tree depth limit.
bool kaCollisionModelManagerLocal::ParseProcNodes(kaLexer *src) {
	int count;
	if (!ReadSectionCount(src, MIN_PROC_NODE_TEXT, parseFileLength, "ParseProcNodes: bad numProcNodes", count)) {
		return false;
	}
	procNodes = static_cast<cm_procNode_t *>(Mem_ClearedAlloc(int(count * sizeof(cm_procNode_t))));
	numProcNodes = count;
	for (int i = 0; i < count; i++) {
		cm_procNode_t &node = procNodes[i];
		src->Parse1DMatrix(4, node.plane.ToFloatPtr());
		node.children[0] = src->ParseInt();
		node.children[1] = src->ParseInt();
		if (src->HadError()) {
			return false;
		}
	}
	if (!src->ExpectTokenString("}")) {
		return false;
	}
	// depth of each node, 0 while no parent has named it
	int *depth = static_cast<int *>(Mem_ClearedAlloc(int(count * sizeof(int))));
	bool ok = true;
	for (int i = 0; i < count && ok; i++) {
		for (const int child : procNodes[i].children) {
			if (child <= 0) {
				continue;
			}
			if (child <= i || child >= count || depth[child]) {
				src->Error("ParseProcNodes: node %d has bad child %d", i, child);
				ok = false;
				break;
			}
			depth[child] = depth[i] + 1;
			if (depth[child] > CM_MAX_TREE_DEPTH) {
				src->Error("ParseProcNodes: tree deeper than %d", CM_MAX_TREE_DEPTH);
				ok = false;
				break;
			}
		}
	}
	Mem_Free(depth);
	return ok;
}

void kaCollisionModelManagerLocal::LoadProcBSP(const char *name) {
	kaStr fileName = name;
	fileName.SetFileExtension(PROC_FILE_EXT);
	const int length = fileSystem->ReadFile(fileName.c_str(), nullptr);
	kaLexer src(CM_READ_FLAGS);
	if (length < 0 || !src.LoadFile(fileName.c_str())) {
		common->Warning("kaCollisionModelManagerLocal::LoadProcBSP: couldn't load %s", fileName.c_str());
		return;
	}
	kaToken token;
	if (!src.ReadToken(&token) || token.Icmp(PROC_FILE_ID)) {
		common->Warning("kaCollisionModelManagerLocal::LoadProcBSP: bad id '%s' instead of '%s'", token.c_str(),
			PROC_FILE_ID);
		return;
	}
	parseFileLength = length;
	while (src.ReadToken(&token)) {
		if (token == "model" || token == "shadowModel" || token == "interAreaPortals") {
			src.SkipBracedSection(true);
			if (src.HadError()) {
				break;
			}
			continue;
		}
		if (token == "nodes") {
			if (!ParseProcNodes(&src)) {
				FreeProcNodes();  // a tree that cannot be trusted chops nothing
			}
			return;
		}
		src.Error("kaCollisionModelManagerLocal::LoadProcBSP: bad token \"%s\"", token.c_str());
		break;
	}
}
