// The manager's model table, the allocation of a model's records, the map's
// load and free, the trace-model model, the model queries and printouts.
#include <climits>
#include <cstddef>
#include <cstring>

#include "cm/CollisionModel_local.h"
#include "framework/decl/DeclManager.h"
#include "kalib/Heap.h"
#include "kalib/MapFile.h"
#include "kalib/math/Math.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"
#include "renderer/material/Material.h"

// Keeps a table of collision models in which a handle is simply an index, and fills it when a map
// is loaded. LoadMap frees what was there, sets up the hash and the reusable trace-model model,
// then BuildModels either reads a collision file or builds a model per map entity and writes the
// file. Nodes and references are carved from chunks owned by their model, polygons and brushes
// from its store or the heap, and FreeModel releases them in dependency order. LoadModel adds
// single models to the same table later. SetupTrmModel rewrites one preallocated model in place,
// so that a trace model can be used like any other without allocating.
kaCollisionModelManagerLocal collisionModelManagerLocal;
kaCollisionModelManager *collisionModelManager = &collisionModelManagerLocal;

namespace {

// References come in chunks of 8 while a model has fewer than 8 of a kind.
const int REF_CHUNK_SMALL = 8;
// The chunk size follows the reference count at the moment of the call, but it matters only when a
// new chunk has to be made. Starting from an empty model, references 1 to 8 fill one chunk of 8;
// the ninth sees a count of 8 and opens a chunk of 256.
const int REF_CHUNK_LARGE = 256;

// Polygon and brush references are walked alike: the node's list of a kind
// and the record a reference points at.
cm_polygonRef_t *&NodeList(cm_node_t *node, cm_polygonRef_t *) {
	// The unnamed second parameter only selects the overload; RemoveReferences_r passes a null
	// pointer of the wanted type. The list head is returned by reference, so a caller could also
	// relink it.
	return node->polygons;
}
cm_brushRef_t *&NodeList(cm_node_t *node, cm_brushRef_t *) {
	return node->brushes;
}
cm_polygon_t *&Record(cm_polygonRef_t *ref) {
	return ref->polygon;
}
cm_brush_t *&Record(cm_brushRef_t *ref) {
	return ref->brush;
}

// Takes a reference from the head chunk, making a new chunk of chunkSize
// references when it is exhausted.
template <class Chunk, class Ref>
Ref *AllocReference(Chunk *&chunks, int chunkSize) {
	// Only the head chunk is looked at. A new chunk is made only once the head has nothing left,
	// so the older chunks behind it are used up and are kept on the list merely to be freed.
	if (!chunks || !chunks->nextRef) {
		Chunk *chunk = static_cast<Chunk *>(Mem_Alloc(int(sizeof(Chunk) + chunkSize * sizeof(Ref))));
		Ref *refs = reinterpret_cast<Ref *>(chunk + 1);
		// Clearing the block also ends the free list: the loop below links entries 0 to chunkSize
		// - 2, and the last one keeps its null next. With a chunkSize of 1 the loop does nothing
		// and the single entry is already terminated.
		memset(static_cast<void *>(refs), 0, chunkSize * sizeof(Ref));
		for (int i = 0; i < chunkSize - 1; i++) {
			refs[i].next = &refs[i + 1];
		}
		chunk->nextRef = refs;
		chunk->next = chunks;
		chunks = chunk;
	}
	Ref *ref = chunks->nextRef;
	chunks->nextRef = ref->next;
	ref->next = nullptr;
	return ref;
}

// Empties every reference to rec below node. (A brush filed on both sides of
// a plane has several; leaving one would free it twice.)
template <class Ref, class Rec>
void RemoveReferences_r(cm_node_t *node, Rec *rec) {
	// The search is limited to nodes touched by the record's bounds, so the bounds must still be
	// readable and must be those the record was filed with. This has to run before the record is
	// freed.
	CM_VisitNodesInBounds(node, rec->bounds, [&](cm_node_t *n) {
		for (Ref *ref = NodeList(n, static_cast<Ref *>(nullptr)); ref; ref = ref->next) {
			if (Record(ref) == rec) {
				// The reference stays linked with a null record instead of being unlinked, which
				// keeps the walk over the list simple. Code that walks node lists therefore has to
				// test for null, as FreeTree_r, TrmFromModel_r and FindPolygon_r do.
				Record(ref) = nullptr;
			}
		}
		return false;
	});
}

}  // namespace

// ------------------------------------------------------------ the manager

kaCollisionModelManagerLocal::kaCollisionModelManagerLocal()
	: emptyWorld(), emptyWorldRoot(), cm_vertexHash(nullptr), cm_edgeHash(nullptr), cm_windingList(nullptr),
	  cm_outList(nullptr), cm_tmpList(nullptr), parseFileLength(0), cm_color(1.0f, 0.0f, 0.0f, 0.5f) {
	cm_modelBounds.Zero();
	// An axis of -1 marks a leaf. The empty world is a single leaf without polygons or brushes, so
	// a tree walk over it ends at once and never follows its null children.
	emptyWorldRoot.axis = -1;
	emptyWorld.name = "worldMap";
	emptyWorld.bounds.Zero();
	emptyWorld.rootNode = &emptyWorldRoot;
	translationStats = rotationStats = cm_testStats_t{0, 999999, 0, 0};
	Clear();
}

kaCollisionModelManagerLocal::~kaCollisionModelManagerLocal() {}

// The building scratch and the debug state are not the map's: they stay.
void kaCollisionModelManagerLocal::Clear() {
	mapName.Clear();
	mapFileTime = 0;
	mapFingerprint = 0;
	mapLoaded = false;
	checkCount = 0;
	maxModels = 0;
	numModels = 0;
	// Pointers are only dropped here, not freed. With a map loaded, FreeMap must release the table
	// and its models before it calls this, or they would be lost.
	models = nullptr;
	memset(trmPolygons, 0, sizeof(trmPolygons));
	trmBrushes[0] = nullptr;
	trmMaterial = nullptr;
	trmModelHoldsBox = false;
	trmFilledFrom = nullptr;
	trmKeptFrom = nullptr;
	numProcNodes = 0;
	procNodes = nullptr;
	getContacts = false;
	contacts = nullptr;
	maxContacts = 0;
	numContacts = 0;
}

// Linear search that ignores case and skips empty slots. Handle 0 is a valid result, so a miss is
// -1 and callers must test for a handle >= 0.
cmHandle_t kaCollisionModelManagerLocal::FindModel(const char *name) const {
	for (int i = 0; i < numModels; i++) {
		if (models[i] && !models[i]->name.Icmp(name)) {
			return i;
		}
	}
	return -1;
}

// On success the table owns the model and FreeMap or RemoveModelsFrom will free it. On -1 (no
// table, or a full one) ownership stays with the caller, which is why BuildModels and LoadModel
// free the model themselves.
cmHandle_t kaCollisionModelManagerLocal::AddModel(cm_model_t *model) {
	if (!models || numModels >= maxModels) {
		return -1;
	}
	models[numModels] = model;
	// Packs the finished node tree, so the tree has to be complete before a model is added.
	// FreeModel undoes this with CM_FreePackedTree.
	CM_PackTree(model);
	return numModels++;
}

void kaCollisionModelManagerLocal::RemoveModelsFrom(int first) {
	// Frees from the top down, so that numModels never counts a slot that has already been
	// released. Handles below first stay valid; those from first upward do not.
	while (numModels > first) {
		numModels--;
		if (models[numModels]) {
			FreeModel(models[numModels]);
			models[numModels] = nullptr;
		}
	}
}

cm_model_t *kaCollisionModelManagerLocal::QueryModel(const char *query, cmHandle_t handle) {
	// A handle equal to maxModels passes, because LoadMap allocates one slot more than maxModels.
	// Without a map maxModels is 0, so handle 0 gets through here and is caught by the test for a
	// null table below.
	if (handle < 0 || handle > CM_MAX_MODELS || handle > maxModels) {
		common->Printf("kaCollisionModelManagerLocal::%s: invalid model handle\n", query);
		return nullptr;
	}
	// Handle 0 is never reported as invalid while a table exists: if its slot is empty, SpaceModel
	// answers with the empty world.
	if (models && handle == 0) {
		return SpaceModel(0);
	}
	if (!models || !models[handle]) {
		common->Printf("kaCollisionModelManagerLocal::%s: invalid model\n", query);
		return nullptr;
	}
	return models[handle];
}

cm_model_t *kaCollisionModelManagerLocal::SpaceModel(cmHandle_t handle) {
	// No range or null-table test is made here; the caller must have done both, as QueryModel
	// does.
	return models[handle] ? models[handle] : &emptyWorld;
}

// ------------------------------------------------------------ allocation

int kaCollisionModelManagerLocal::PolygonSize(int numEdges) {
	// The edge numbers trail the struct, so the size is the offset of the edges array plus one int
	// per edge.
	const int size = int(offsetof(cm_polygon_t, edges) + numEdges * sizeof(int));
	// Rounds up to a multiple of 8, so that polygons carved one after another from a store keep
	// their alignment. A raw size of 60 gives 67 & ~7 = 64, while 64 gives 71 & ~7 = 64 and stays
	// as it is.
	return (size + 7) & ~7;
}

int kaCollisionModelManagerLocal::BrushSize(int numPlanes) {
	return int(offsetof(cm_brush_t, planes) + numPlanes * sizeof(kaPlane));
}

cm_model_t *kaCollisionModelManagerLocal::AllocModel() {
	return new cm_model_t();  // value-initialised: every field zero, the name empty
}

cm_node_t *kaCollisionModelManagerLocal::AllocNode(cm_model_t *model, int chunkSize) {
	if (!model->nodeChunks || !model->nodeChunks->nextNode) {
		// each node is cleared when it is handed out
		cm_nodeChunk_t *chunk = static_cast<cm_nodeChunk_t *>(
			Mem_Alloc(int(sizeof(cm_nodeChunk_t) + chunkSize * sizeof(cm_node_t))));
		cm_node_t *nodes = reinterpret_cast<cm_node_t *>(chunk + 1);
		for (int i = 0; i < chunkSize - 1; i++) {
			// Unused nodes are chained through their parent field, so a free list needs no storage
			// of its own.
			nodes[i].parent = &nodes[i + 1];
		}
		nodes[chunkSize - 1].parent = nullptr;
		chunk->nextNode = nodes;
		chunk->next = model->nodeChunks;
		model->nodeChunks = chunk;
	}
	cm_node_t *node = model->nodeChunks->nextNode;
	// The next free node must be read from parent before the memset below wipes it.
	model->nodeChunks->nextNode = node->parent;
	// The node comes back with axis 0, which is not a leaf. Whoever wants a leaf must set axis to
	// -1, as SetupTrmModelStructure does, or tree walks would follow null children.
	memset(static_cast<void *>(node), 0, sizeof(*node));
	return node;
}

cm_polygonRef_t *kaCollisionModelManagerLocal::AllocPolygonReference(cm_model_t *model, int chunkSize) {
	return AllocReference<cm_polygonRefChunk_t, cm_polygonRef_t>(model->polygonRefChunks, chunkSize);
}

cm_brushRef_t *kaCollisionModelManagerLocal::AllocBrushReference(cm_model_t *model, int chunkSize) {
	return AllocReference<cm_brushRefChunk_t, cm_brushRef_t>(model->brushRefChunks, chunkSize);
}

cm_store_t *CM_AllocStore(int bytes) {
	// Header and payload are one heap block, so a single Mem_Free of the store in FreeModel
	// releases each record carved from it.
	cm_store_t *store = static_cast<cm_store_t *>(Mem_Alloc(int(sizeof(cm_store_t)) + bytes));
	store->bytesRemaining = bytes;
	store->next = reinterpret_cast<byte *>(store + 1);
	return store;
}

cm_polygon_t *kaCollisionModelManagerLocal::AllocPolygon(cm_model_t *model, int numEdges) {
	const int size = PolygonSize(numEdges);
	// Counted the same way whether the record comes from the store or the heap; FreePolygon takes
	// both tallies back.
	model->numPolygons++;
	model->polygonMemory += size;
	cm_polygon_t *poly;
	// A store that is missing or too short is not an error: the polygon simply gets a heap block
	// of its own. FreePolygon later tells the two cases apart by address with CM_InStore.
	if (model->polygonStore && model->polygonStore->bytesRemaining >= size) {
		poly = reinterpret_cast<cm_polygon_t *>(model->polygonStore->next);
		model->polygonStore->next += size;
		model->polygonStore->bytesRemaining -= size;
	} else {
		poly = static_cast<cm_polygon_t *>(Mem_Alloc(size));
	}
	// Identities start at 1, since a new model's counter is zero, and a number is not handed out
	// again when its polygon is freed. GetModelPolygon looks polygons up by it. The other fields
	// are left unset for the caller to fill.
	poly->identity = ++model->nextPolygonIdentity;
	return poly;
}

cm_brush_t *kaCollisionModelManagerLocal::AllocBrush(cm_model_t *model, int numPlanes) {
	const int size = BrushSize(numPlanes);
	model->numBrushes++;
	model->brushMemory += size;
	if (model->brushStore && model->brushStore->bytesRemaining >= size) {
		cm_brush_t *brush = reinterpret_cast<cm_brush_t *>(model->brushStore->next);
		model->brushStore->next += size;
		model->brushStore->bytesRemaining -= size;
		return brush;
	}
	return static_cast<cm_brush_t *>(Mem_Alloc(size));
}

void kaCollisionModelManagerLocal::AddPolygonToNode(cm_model_t *model, cm_node_t *node, cm_polygon_t *p) {
	cm_polygonRef_t *pref =
		AllocPolygonReference(model, model->numPolygonRefs < REF_CHUNK_SMALL ? REF_CHUNK_SMALL : REF_CHUNK_LARGE);
	pref->polygon = p;
	// New references go to the front of the list, so a node's polygons are walked in the reverse
	// of the order they were added.
	pref->next = node->polygons;
	node->polygons = pref;
	model->numPolygonRefs++;
}

void kaCollisionModelManagerLocal::AddBrushToNode(cm_model_t *model, cm_node_t *node, cm_brush_t *b) {
	cm_brushRef_t *bref =
		AllocBrushReference(model, model->numBrushRefs < REF_CHUNK_SMALL ? REF_CHUNK_SMALL : REF_CHUNK_LARGE);
	bref->brush = b;
	bref->next = node->brushes;
	node->brushes = bref;
	model->numBrushRefs++;
}

// A record carved from the model's store goes with the store; one that came
// from the heap (the store was too small for it) goes back at once.
void kaCollisionModelManagerLocal::FreePolygon(cm_model_t *model, cm_polygon_t *poly) {
	model->numPolygons--;
	// The size is worked out again from numEdges, so the tally balances as long as that is still
	// the count given to AllocPolygon. It has to be read before the record is freed.
	model->polygonMemory -= PolygonSize(poly->numEdges);
	if (!CM_InStore(model->polygonStore, poly)) {
		Mem_Free(poly);
	}
}

void kaCollisionModelManagerLocal::FreeBrush(cm_model_t *model, cm_brush_t *brush) {
	model->numBrushes--;
	model->brushMemory -= BrushSize(brush->numPlanes);
	if (!CM_InStore(model->brushStore, brush)) {
		Mem_Free(brush);
	}
}

void kaCollisionModelManagerLocal::RemovePolygonReferences_r(cm_node_t *node, cm_polygon_t *p) {
	RemoveReferences_r<cm_polygonRef_t>(node, p);
}

void kaCollisionModelManagerLocal::RemoveBrushReferences_r(cm_node_t *node, cm_brush_t *b) {
	RemoveReferences_r<cm_brushRef_t>(node, b);
}

void kaCollisionModelManagerLocal::FreeTree_r(cm_model_t *model, cm_node_t *headNode, cm_node_t *node) {
	// a polygon or brush reached from several nodes is freed once: its other
	// references are emptied first
	while (cm_polygonRef_t *pref = node->polygons) {
		if (cm_polygon_t *p = pref->polygon) {
			// This also empties pref itself, but p was copied out beforehand and stays usable for
			// FreePolygon. The search starts at headNode, because the other references may lie in
			// branches outside this node.
			RemovePolygonReferences_r(headNode, p);
			FreePolygon(model, p);
		}
		node->polygons = pref->next;
		FreePolygonReference(pref);
	}
	while (cm_brushRef_t *bref = node->brushes) {
		if (cm_brush_t *b = bref->brush) {
			RemoveBrushReferences_r(headNode, b);
			FreeBrush(model, b);
		}
		node->brushes = bref->next;
		FreeBrushReference(bref);
	}
	// Only inner nodes have children. The node's own lists are already empty at this point, and
	// both subtrees are gone before the node itself is given up.
	if (node->axis != -1) {
		FreeTree_r(model, headNode, node->children[0]);
		node->children[0] = nullptr;
		FreeTree_r(model, headNode, node->children[1]);
		node->children[1] = nullptr;
	}
	FreeNode(node);
}

void kaCollisionModelManagerLocal::FreeModel(cm_model_t *model) {
	// The order matters from here to the end. The tree is walked first, because its nodes and
	// references live in the chunks and its records may live in the stores; only then can the
	// chunks, the stores and finally the model be released. A model without a root skips the walk
	// but still gives back its other memory.
	CM_FreePackedTree(model);
	if (model->rootNode) {
		FreeTree_r(model, model->rootNode, model->rootNode);
	}
	while (cm_polygonRefChunk_t *chunk = model->polygonRefChunks) {
		model->polygonRefChunks = chunk->next;
		Mem_Free(chunk);
	}
	while (cm_brushRefChunk_t *chunk = model->brushRefChunks) {
		model->brushRefChunks = chunk->next;
		Mem_Free(chunk);
	}
	while (cm_nodeChunk_t *chunk = model->nodeChunks) {
		model->nodeChunks = chunk->next;
		Mem_Free(chunk);
	}
	Mem_Free(model->polygonStore);
	Mem_Free(model->brushStore);
	Mem_Free(model->edges);
	Mem_Free(model->vertices);
	delete model;
}

// ------------------------------------------------------------ the map

// Each entity's geometry and model name, in the map's order. The map's own
// geometry CRC folds the entities together unordered, so that two doors
// mirrored about a plane cancel out whatever their size; here each entity
// counts in its place.
uint32_t kaCollisionModelManagerLocal::MapFingerprint(const kaMapFile *mapFile) {
	// Each value is fed in as four bytes, lowest first, and each byte is xored in and then
	// multiplied. The shifts fix the byte order independently of the machine, and the
	// multiplication makes a value's position count, so equal contributions no longer cancel.
	uint32_t hash = 2166136261u;
	auto mix = [&hash](uint32_t value) {
		for (int i = 0; i < 4; i++) {
			hash = (hash ^ ((value >> (8 * i)) & 0xffu)) * 16777619u;
		}
	};
	mix(uint32_t(mapFile->GetNumEntities()));
	for (int i = 0; i < mapFile->GetNumEntities(); i++) {
		const kaMapEntity *entity = mapFile->GetEntity(i);
		mix(entity->GetGeometryCRC());
		// The number of primitives and the model name are mixed in beside the geometry CRC, so a
		// change in either normally shows even where that CRC stays the same.
		mix(uint32_t(entity->GetNumPrimitives()));
		for (const char *c = entity->keyValues.GetString("model"); *c; c++) {
			mix(uint32_t(uint8_t(*c)));
		}
	}
	return hash ? hash : 1;  // 0 is the collision file's "not checked"
}

void kaCollisionModelManagerLocal::LoadMap(const kaMapFile *mapFile) {
	if (!mapFile) {
		common->Error("kaCollisionModelManagerLocal::LoadMap: NULL mapFile");
	}
	// the same time stamp alone is not the same map: a map written again
	// within a second (or by a file system without times) keeps its stamp, and
	// then the collision file written from the map before is no more its own
	// (its geometry CRC may not tell: mirrored brushes cancel out in it)
	bool rewritten = false;
	// Three outcomes for a map of the same name: equal time and equal fingerprint keep the loaded
	// models; equal time but another fingerprint rebuilds without reading the collision file;
	// another time reloads and may use the file, which is then checked by its geometry CRC. A map
	// of another name takes the last course too.
	if (mapLoaded && !mapName.Icmp(mapFile->GetName())) {
		if (mapFile->GetFileTime() == mapFileTime) {
			if (MapFingerprint(mapFile) == mapFingerprint) {
				common->DPrintf("Using loaded version\n");
				return;
			}
			rewritten = true;
		}
		common->DPrintf("Reloading modified map\n");
	}
	FreeMap();

	Clear();
	maxModels = CM_MAX_MODELS;
	// One slot more than maxModels, so that index maxModels is valid as well. The table is cleared
	// because FreeMap and the queries recognise an unused slot by its null pointer.
	models = static_cast<cm_model_t **>(Mem_ClearedAlloc(int((maxModels + 1) * sizeof(cm_model_t *))));
	// loaded from here on, so that FreeMap releases what an error leaves; the
	// name comes last, so that a map whose build was cut short is never kept
	mapLoaded = true;
	// The hash is needed only while models are being built and is shut down again at the end. If
	// an error ends the load in between, FreeMap does it.
	SetupHash();
	SetupTrmModelStructure();
	BuildModels(mapFile, !rewritten);

	mapName = mapFile->GetName();
	mapFileTime = mapFile->GetFileTime();
	mapFingerprint = MapFingerprint(mapFile);
	ShutdownHash();
}

void kaCollisionModelManagerLocal::BuildModels(const kaMapFile *mapFile, bool readFile) {
	const int startTime = kaLib::sys->GetMilliseconds();
	// readFile is false when the map changed under the same time stamp. The file is then not even
	// opened, and the build below replaces it.
	if (!readFile || !LoadCollisionModelFile(mapFile->GetName(), mapFile->GetGeometryCRC())) {
		if (!mapFile->GetNumEntities()) {
			return;
		}
		// The proc nodes are loaded before the entities are turned into models and dropped right
		// afterwards; they are not kept with the map.
		LoadProcBSP(mapFile->GetName());
		for (int i = 0; i < mapFile->GetNumEntities(); i++) {
			// An entity without a collision model takes no slot. If entities 0 and 2 give models
			// and entity 1 does not, their handles are 0 and 1, so a handle is not an entity
			// number.
			cm_model_t *model = CollisionModelForMapEntity(mapFile->GetEntity(i));
			if (!model) {
				continue;
			}
			if (AddModel(model) < 0) {
				FreeModel(model);
				common->Error("kaCollisionModelManagerLocal::BuildModels: more than %d collision models",
					CM_MAX_MODELS);
			}
		}
		FreeProcNodes();
		WriteCollisionModelsToFile(mapFile->GetName(), 0, numModels, mapFile->GetGeometryCRC());
	}
	const int endTime = kaLib::sys->GetMilliseconds();
	common->Printf("collision data:\n");
	common->Printf("%6i models\n", numModels);
	cm_model_t info;
	AccumulateModelInfo(&info);
	PrintModelInfo(&info);
	common->Printf("%u msec to load collision data.\n", unsigned(endTime - startTime));
}

void kaCollisionModelManagerLocal::FreeMap() {
	if (!mapLoaded) {
		// Nothing was allocated for a map, so resetting the fields is enough. This also makes a
		// second call in a row harmless.
		Clear();
		return;
	}
	// Runs over maxModels and not numModels; unused slots are null and are skipped.
	for (int i = 0; i < maxModels; i++) {
		if (models[i]) {
			FreeModel(models[i]);
		}
	}
	// Must come before the table is freed, because it finds the trace-model model through the
	// table.
	FreeTrmModelStructure();
	Mem_Free(models);
	FreeProcNodes();
	Clear();
	ShutdownHash();
}

cmHandle_t kaCollisionModelManagerLocal::LoadModel(const char *modelName, const bool precache) {
	// Three sources are tried in turn: the table, the model's collision file and, unless only
	// precaching, the render model. A return of 0 means that none of them gave a model, which is
	// how TrmFromModel reads it.
	const cmHandle_t handle = FindModel(modelName);
	if (handle >= 0) {
		return handle;
	}
	// Without a loaded map both counts are 0, so this test also stops a load that has no table to
	// go into.
	if (numModels >= maxModels) {
		common->Error("kaCollisionModelManagerLocal::LoadModel: no free slots\n");
	}
	// A CRC of 0 asks for the file to be taken without a check. The file adds its models to the
	// table itself, so the name is looked up again; a file that holds only other names is reported
	// and the search goes on.
	if (LoadCollisionModelFile(modelName, 0)) {
		const cmHandle_t loaded = FindModel(modelName);
		if (loaded >= 0) {
			return loaded;
		}
		common->Warning("kaCollisionModelManagerLocal::LoadModel: collision file for '%s' contains different model",
			modelName);
	}
	if (precache) {
		return 0;
	}
	cm_model_t *model = LoadRenderModel(modelName);
	if (!model) {
		return 0;
	}
	const cmHandle_t added = AddModel(model);
	if (added < 0) {
		FreeModel(model);
		return 0;
	}
	return added;
}

// ------------------------------------------------------------ materials

const kaMaterial *CM_AsMaterial(const kaDecl *decl, const char *name) {
	const kaMaterial *material = dynamic_cast<const kaMaterial *>(decl);
	// A null declaration passes through silently as null. The warning is only for one that exists
	// but has another type.
	if (decl && !material) {
		common->Warning("kaCollisionModelManagerLocal: declaration '%s' is not a material: taken as none", name);
	}
	return material;
}

const kaMaterial *CM_FindMaterial(const char *name) {
	return CM_AsMaterial(declManager->FindType(DECL_MATERIAL, name, true), name);
}

// ------------------------------------------------------------ the trace-model model

void kaCollisionModelManagerLocal::SetupTrmModelStructure() {
	// looked up before anything is allocated, so a missing material leaves
	// nothing half made behind the fatal error
	const kaDecl *trmDecl = declManager->FindType(DECL_MATERIAL, "_tracemodel", false);
	if (!trmDecl) {
		common->FatalError("_tracemodel material not found");
	}
	trmMaterial = CM_AsMaterial(trmDecl, "_tracemodel");

	cm_model_t *model = AllocModel();
	models[CM_TRACE_MODEL_HANDLE] = model;
	trmModelHoldsBox = false;
	// The tree is a single leaf, so everything SetupTrmModel links in is reached at the root.
	model->rootNode = AllocNode(model, 1);
	model->rootNode->axis = -1;
	model->maxVertices = TRM_MAX_VERTS;
	model->vertices = static_cast<cm_vertex_t *>(Mem_ClearedAlloc(int(model->maxVertices * sizeof(cm_vertex_t))));
	// One entry more than the limit, because edges are numbered from 1: polygons store the number
	// with a sign for the direction, and 0 could not carry one.
	model->maxEdges = TRM_MAX_EDGES + 1;
	model->edges = static_cast<cm_edge_t *>(Mem_ClearedAlloc(int(model->maxEdges * sizeof(cm_edge_t))));

	for (int i = 0; i < TRM_MAX_POLYS; i++) {
		// The first pass makes one chunk with TRM_MAX_POLYS references and the later passes use it
		// up.
		trmPolygons[i] = AllocPolygonReference(model, TRM_MAX_POLYS);
		// Allocated for the largest edge count allowed and then set to zero edges. Each later
		// setup can change numEdges within that room without a new allocation. The brush below is
		// made for TRM_MAX_POLYS planes for the same reason.
		cm_polygon_t *poly = AllocPolygon(model, TRM_MAX_POLYEDGES);
		poly->bounds.Clear();
		poly->plane.Zero();
		poly->checkCount = 0;
		// -1 has all bits set, so the polygon shares a bit with any contents mask that is not
		// zero.
		poly->contents = -1;
		poly->material = trmMaterial;
		poly->numEdges = 0;
		trmPolygons[i]->polygon = poly;
	}
	trmBrushes[0] = AllocBrushReference(model, 1);
	cm_brush_t *brush = AllocBrush(model, TRM_MAX_POLYS);
	brush->primitiveIndex = 0;
	brush->bounds.Clear();
	brush->checkCount = 0;
	brush->contents = -1;
	brush->material = nullptr;
	brush->numPlanes = 0;
	trmBrushes[0]->brush = brush;
}

void kaCollisionModelManagerLocal::FreeTrmModelStructure() {
	if (!models || !models[CM_TRACE_MODEL_HANDLE]) {
		return;
	}
	cm_model_t *model = models[CM_TRACE_MODEL_HANDLE];
	// All the preallocated polygons are freed here, including those the current trace model does
	// not use and which are therefore not linked to the root.
	for (int i = 0; i < TRM_MAX_POLYS; i++) {
		FreePolygon(model, trmPolygons[i]->polygon);
	}
	FreeBrush(model, trmBrushes[0]->brush);
	// The records are gone, so the lists must be emptied, or FreeTree_r would reach the same
	// polygons and brush and free them again. The references themselves go with their chunks in
	// FreeModel.
	model->rootNode->polygons = nullptr;
	model->rootNode->brushes = nullptr;
	FreeModel(model);
	models[CM_TRACE_MODEL_HANDLE] = nullptr;
	trmModelHoldsBox = false;
}

void kaCollisionModelManagerLocal::FillTrmModelGeometry(cm_model_t *model, const kaTraceModel &trm,
	const kaMaterial *material) {
	// Writes only what can differ between two boxes: points, normals, planes, bounds and material.
	// The counts, edge ends, polygon loops and list links must already be in place, either from
	// the full setup or from the box before.
	for (int i = 0; i < trm.numVerts; i++) {
		model->vertices[i].point = trm.verts[i];
		model->vertices[i].sideValid = 0;
	}
	for (int i = 1; i <= trm.numEdges; i++) {
		model->edges[i].normal = trm.edges[i].normal;
		model->edges[i].sideValid = 0;
	}
	for (int i = 0; i < trm.numPolys; i++) {
		cm_polygon_t *poly = trmPolygons[i]->polygon;
		poly->plane.SetNormal(trm.polys[i].normal);
		poly->plane.SetDist(trm.polys[i].dist);
		poly->bounds = trm.polys[i].bounds;
		poly->material = material;
	}
	if (trm.isConvex) {
		cm_brush_t *brush = trmBrushes[0]->brush;
		for (int i = 0; i < trm.numPolys; i++) {
			// Copies the planes set by the loop above, so that loop has to come first. A trace
			// model that is not convex gets no planes, and SetupTrmModel does not link its brush.
			brush->planes[i] = trmPolygons[i]->polygon->plane;
		}
		brush->bounds = trm.bounds;
	}
	model->bounds = trm.bounds;
	model->isConvex = trm.isConvex;
}

cmHandle_t kaCollisionModelManagerLocal::SetupTrmModel(const kaTraceModel &trm, const kaMaterial *material) {
	if (!models || !models[CM_TRACE_MODEL_HANDLE]) {
		return CM_TRACE_MODEL_HANDLE;  // no map: the handle names no model
	}
	if (!material) {
		material = trmMaterial;
	}
	cm_model_t *model = models[CM_TRACE_MODEL_HANDLE];
	// a box after a box: the edges' ends, the loops and the lists stand
	const bool isBox =
		trm.type == TRMS_BOX && trm.numVerts == 8 && trm.numEdges == 12 && trm.numPolys == 6 && trm.isConvex;
	// The same box passed repeatedly gets cheaper. The first call does the full setup and notes
	// its address in trmFilledFrom; the second refills the geometry and, seeing that address
	// again, keeps a copy; from the third on, an unchanged box returns after a comparison. A box
	// that changed is refilled and kept anew, and one from another address drops the copy.
	if (isBox && trmModelHoldsBox) {
		// The address alone proves nothing, since the object may have been altered or another may
		// now live there, so the contents are compared too. The stored address is only compared,
		// never followed.
		if (&trm == trmKeptFrom && SameAsKeptBox(trm, material)) {
			return CM_TRACE_MODEL_HANDLE;
		}
		FillTrmModelGeometry(model, trm, material);
		trmKeptFrom = nullptr;
		if (&trm == trmFilledFrom) {
			KeepBox(trm, material);
			trmKeptFrom = &trm;
		}
		trmFilledFrom = &trm;
		return CM_TRACE_MODEL_HANDLE;
	}
	// Cleared before the structure is touched, so that after an early return below the next box
	// gets the full setup.
	trmModelHoldsBox = false;
	model->rootNode->polygons = nullptr;
	model->rootNode->brushes = nullptr;
	// The lists were just emptied, so an invalid trace model or one without polygons leaves a
	// model in which a tree walk finds nothing.
	if (trm.type == TRMS_INVALID || !trm.numPolys) {
		return CM_TRACE_MODEL_HANDLE;
	}

	model->numVertices = trm.numVerts;
	for (int i = 1; i <= trm.numEdges; i++) {
		cm_edge_t &edge = model->edges[i];
		edge.vertexNums[0] = trm.edges[i].v[0];
		edge.vertexNums[1] = trm.edges[i].v[1];
		edge.internal = 0;
	}
	model->numEdges = trm.numEdges;
	model->numPolygons = trm.numPolys;
	for (int i = 0; i < trm.numPolys; i++) {
		cm_polygon_t *poly = trmPolygons[i]->polygon;
		poly->numEdges = trm.polys[i].numEdges;
		for (int j = 0; j < trm.polys[i].numEdges; j++) {
			poly->edges[j] = trm.polys[i].edges[j];
		}
		// Each reference is put in front, so the root lists the polygons from last to first. Only
		// the first numPolys references are linked; the rest stay unused.
		trmPolygons[i]->next = model->rootNode->polygons;
		model->rootNode->polygons = trmPolygons[i];
	}
	if (trm.isConvex) {
		trmBrushes[0]->brush->numPlanes = trm.numPolys;
		trmBrushes[0]->next = model->rootNode->brushes;
		model->rootNode->brushes = trmBrushes[0];
	}
	FillTrmModelGeometry(model, trm, material);
	trmModelHoldsBox = isBox;
	trmFilledFrom = &trm;
	trmKeptFrom = nullptr;
	return CM_TRACE_MODEL_HANDLE;
}

// By bytes: a float's sign and payload count, so that equal means the filling
// would store the same bits (the structs have no padding). The first
// vertices differ first between boxes of different sizes.
bool kaCollisionModelManagerLocal::SameAsKeptBox(const kaTraceModel &trm, const kaMaterial *material) const {
	const cm_keptBox_t &kept = trmKeptBox;
	// The comparison of the edges starts at entry 1, because entry 0 is not used. The fields
	// compared here must be the ones KeepBox copies and FillTrmModelGeometry reads; a field left
	// out would let a changed box pass as unchanged.
	return material == kept.material && memcmp(trm.verts, kept.verts, sizeof(kept.verts)) == 0 &&
		   memcmp(&trm.edges[1], kept.edges, sizeof(kept.edges)) == 0 &&
		   memcmp(trm.polys, kept.polys, sizeof(kept.polys)) == 0 &&
		   memcmp(&trm.bounds, &kept.bounds, sizeof(kept.bounds)) == 0;
}

void kaCollisionModelManagerLocal::KeepBox(const kaTraceModel &trm, const kaMaterial *material) {
	cm_keptBox_t &kept = trmKeptBox;
	memcpy(kept.verts, trm.verts, sizeof(kept.verts));
	memcpy(kept.edges, &trm.edges[1], sizeof(kept.edges));
	memcpy(kept.polys, trm.polys, sizeof(kept.polys));
	kept.bounds = trm.bounds;
	kept.material = material;
}

// ------------------------------------------------------------ custom trace models

bool kaCollisionModelManagerLocal::TrmFromModel(const char *modelName, kaTraceModel &trm) {
	// Precaching is off, so a model without a collision file may still be built from its render
	// model.
	const cmHandle_t handle = collisionModelManager->LoadModel(modelName, false);
	if (!handle) {
		common->Printf("kaCollisionModelManagerLocal::TrmFromModel: model %s not found.\n", modelName);
		return false;
	}
	return TrmFromModel(models[handle], trm);
}

bool kaCollisionModelManagerLocal::TrmFromModel_r(kaTraceModel &trm, cm_node_t *node) {
	while (true) {
		for (cm_polygonRef_t *pref = node->polygons; pref; pref = pref->next) {
			cm_polygon_t *p = pref->polygon;
			// A polygon filed in several nodes carries the current checkCount after its first
			// visit and is skipped from then on. The caller must raise checkCount before the walk.
			// Null records are emptied references.
			if (!p || p->checkCount == checkCount) {
				continue;
			}
			p->checkCount = checkCount;
			if (trm.numPolys >= TRM_MAX_POLYS || p->numEdges > TRM_MAX_POLYEDGES) {
				return false;
			}
			trmPoly_s &tp = trm.polys[trm.numPolys];
			tp.bounds = p->bounds;
			tp.normal = p->plane.Normal();
			tp.dist = p->plane.Dist();
			tp.numEdges = p->numEdges;
			for (int i = 0; i < p->numEdges; i++) {
				// The signed edge numbers are copied unchanged, which works because the caller
				// copies the edge table index for index.
				tp.edges[i] = p->edges[i];
			}
			trm.numPolys++;
		}
		if (node->axis == -1) {
			break;
		}
		// Recurses into one child and loops on the other, so the stack grows only with steps into
		// children[1].
		if (!TrmFromModel_r(trm, node->children[1])) {
			return false;
		}
		node = node->children[0];
	}
	return true;
}

bool kaCollisionModelManagerLocal::TrmFromModel(const cm_model_t *model, kaTraceModel &trm) {
	const char *failure = nullptr;
	if (model->numVertices > TRM_MAX_VERTS) {
		failure = "kaCollisionModelManagerLocal::TrmFromModel: model %s has too many vertices.\n";
	} else if (model->numEdges > TRM_MAX_EDGES + 1) {
		failure = "kaCollisionModelManagerLocal::TrmFromModel: model %s has too many edges.\n";
	}
	if (!failure) {
		trm.type = TRMS_CUSTOM;
		trm.numVerts = 0;
		trm.numEdges = 1;
		trm.numPolys = 0;
		trm.bounds.Clear();
		checkCount++;
		if (!TrmFromModel_r(trm, model->rootNode)) {
			// The walk fails for two reasons but returns a single false. A full polygon array
			// means too many polygons; otherwise the polygon being looked at had too many edges.
			failure = trm.numPolys >= TRM_MAX_POLYS
				? "kaCollisionModelManagerLocal::TrmFromModel: model %s has too many polygons.\n"
				: "kaCollisionModelManagerLocal::TrmFromModel: model %s has a polygon with too many edges.\n";
		}
	}
	if (!failure) {
		for (int i = 0; i < model->numVertices; i++) {
			trm.verts[i] = model->vertices[i].point;
			trm.bounds.AddPoint(trm.verts[i]);
		}
		trm.numVerts = model->numVertices;
		for (int i = 0; i < model->numEdges; i++) {
			trm.edges[i].v[0] = model->edges[i].vertexNums[0];
			trm.edges[i].v[1] = model->edges[i].vertexNums[1];
		}
		// Drops entry 0 from the count, though it was copied so that the numbers stay the same. A
		// cube has a model count of 13 and ends with trm.numEdges 12, its valid edge numbers being
		// 1 to 12.
		trm.numEdges = model->numEdges - 1;

		// a closed hull uses every edge twice
		int edgeUsers[TRM_MAX_EDGES + 1] = {};
		for (int i = 0; i < trm.numPolys && !failure; i++) {
			for (int j = 0; j < trm.polys[i].numEdges; j++) {
				const int e = trm.polys[i].edges[j];
				// Checked before the number is used as an index into edgeUsers. INT_MIN is refused
				// first, because its magnitude does not fit in an int.
				if (e == INT_MIN || CM_EdgeIndex(e) > trm.numEdges) {
					failure = "kaCollisionModelManagerLocal::TrmFromModel: model %s has dangling edges, the model has "
							  "to be an enclosed hull.\n";
					break;
				}
				edgeUsers[CM_EdgeIndex(e)]++;
			}
		}
		for (int i = 1; i <= trm.numEdges && !failure; i++) {
			// One use means an open border, three mean that polygons share an edge beyond a simple
			// hull, and none means a stray edge; each is refused. The cube passes: 6 polygons with
			// 4 edges make 24 uses, two for each of the 12 edges.
			if (edgeUsers[i] != 2) {
				failure = "kaCollisionModelManagerLocal::TrmFromModel: model %s has dangling edges, the model has to be "
						  "an enclosed hull.\n";
			}
		}
	}
	if (failure) {
		// The failure text is itself the format string, so each message must hold exactly one %s
		// for the model name. By now trm may be partly filled, so callers must not use it after
		// false.
		common->Printf(failure, model->name.c_str());
		PrintModelInfo(model);
		return false;
	}

	trm.isConvex = true;
	for (int i = 0; i < trm.numPolys && trm.isConvex; i++) {
		for (int j = 0; j < trm.numVerts; j++) {
			// The dot product minus dist is the vertex's distance in front of the plane. A convex
			// hull has no vertex in front of any of its planes, with 0.01 allowed for rounding:
			// 0.005 still passes, 0.02 makes the model concave.
			if (trm.polys[i].normal * trm.verts[j] - trm.polys[i].dist > 0.01f) {
				trm.isConvex = false;
				break;
			}
		}
	}
	trm.offset = trm.bounds.GetCenter();
	trm.GenerateEdgeNormals();
	return true;
}

// ------------------------------------------------------------ queries

namespace {

// A handle of a model the model queries answer for: in range, held and
// below the model count (so never the trace-model handle).
const cm_model_t *HeldModel(const kaCollisionModelManagerLocal &m, cmHandle_t handle) {
	if (handle < 0 || handle > CM_MAX_MODELS || handle >= m.numModels || !m.models || !m.models[handle]) {
		return nullptr;
	}
	return m.models[handle];
}

// The polygon of that identity in the subtree, or null.
const cm_polygon_t *FindPolygon_r(const cm_node_t *node, int identity) {
	while (node) {
		// No checkCount stamp is needed, unlike in TrmFromModel_r: meeting a polygon twice does no
		// harm, as the first match ends the search.
		for (const cm_polygonRef_t *pref = node->polygons; pref; pref = pref->next) {
			if (pref->polygon && pref->polygon->identity == identity) {
				return pref->polygon;
			}
		}
		if (node->axis == -1) {
			break;
		}
		if (const cm_polygon_t *p = FindPolygon_r(node->children[1], identity)) {
			return p;
		}
		node = node->children[0];
	}
	return nullptr;
}

}  // namespace

const char *kaCollisionModelManagerLocal::GetModelName(cmHandle_t model) const {
	const cm_model_t *m = HeldModel(*this, model);
	if (!m) {
		common->Printf("kaCollisionModelManagerLocal::GetModelName: invalid model handle\n");
		return "";
	}
	// The pointer refers to the model's own string, so it must not be kept after the model is
	// freed. An invalid handle gives an empty string and not null.
	return m->name.c_str();
}

bool kaCollisionModelManagerLocal::GetModelBounds(cmHandle_t model, kaBounds &bounds) const {
	const cm_model_t *m = HeldModel(*this, model);
	if (!m) {
		// On failure bounds is left as it was; the other model queries treat their output
		// arguments the same way.
		common->Printf("kaCollisionModelManagerLocal::GetModelBounds: invalid model handle\n");
		return false;
	}
	bounds = m->bounds;
	return true;
}

bool kaCollisionModelManagerLocal::GetModelContents(cmHandle_t model, int &contents) const {
	const cm_model_t *m = HeldModel(*this, model);
	if (!m) {
		common->Printf("kaCollisionModelManagerLocal::GetModelContents: invalid model handle\n");
		return false;
	}
	contents = m->contents;
	return true;
}

bool kaCollisionModelManagerLocal::GetModelVertex(cmHandle_t model, int vertexNum, kaVec3 &vertex) const {
	const cm_model_t *m = HeldModel(*this, model);
	if (!m) {
		common->Printf("kaCollisionModelManagerLocal::GetModelVertex: invalid model handle\n");
		return false;
	}
	if (vertexNum < 0 || vertexNum >= m->numVertices) {
		common->Printf("kaCollisionModelManagerLocal::GetModelVertex: invalid vertex number\n");
		return false;
	}
	vertex = m->vertices[vertexNum].point;
	return true;
}

bool kaCollisionModelManagerLocal::GetModelEdge(cmHandle_t model, int edgeNum, kaVec3 &start, kaVec3 &end) const {
	const cm_model_t *m = HeldModel(*this, model);
	if (!m) {
		common->Printf("kaCollisionModelManagerLocal::GetModelEdge: invalid model handle\n");
		return false;
	}
	// The sign is ignored, so 5 and -5 give the same start and end. INT_MIN has no positive int
	// counterpart and is mapped to INT_MAX, which is never below the edge count and so fails the
	// test.
	const int e = edgeNum == INT_MIN ? INT_MAX : CM_EdgeIndex(edgeNum);
	if (e >= m->numEdges) {
		common->Printf("kaCollisionModelManagerLocal::GetModelEdge: invalid edge number\n");
		return false;
	}
	start = m->vertices[m->edges[e].vertexNums[0]].point;
	end = m->vertices[m->edges[e].vertexNums[1]].point;
	return true;
}

// polygonNum is the polygon identity a contact reports; the winding gets the
// polygon's corners in its edge order.
bool kaCollisionModelManagerLocal::GetModelPolygon(cmHandle_t model, int polygonNum, kaFixedWinding &winding) const {
	const cm_model_t *m = nullptr;
	// HeldModel refuses the trace-model handle, but contacts can name polygons of that model, so
	// it is fetched from its slot directly once a table exists.
	if (model == CM_TRACE_MODEL_HANDLE) {
		m = models && maxModels ? models[CM_TRACE_MODEL_HANDLE] : nullptr;
	} else {
		m = HeldModel(*this, model);
	}
	if (!m) {
		common->Printf("kaCollisionModelManagerLocal::GetModelPolygon: invalid model handle\n");
		return false;
	}
	const cm_polygon_t *p = FindPolygon_r(m->rootNode, polygonNum);
	if (!p) {
		// An unknown identity returns false without a message, and the winding is not touched.
		return false;
	}
	winding.Clear();
	for (int i = 0; i < p->numEdges; i++) {
		const int e = p->edges[i];
		const cm_edge_t &edge = m->edges[CM_EdgeIndex(e)];
		// e < 0 becomes the index 0 or 1. For e = 7 the corner is the edge's vertexNums[0]; for e
		// = -7 the edge is walked backwards and the corner is vertexNums[1]. Taking one corner per
		// edge gives each corner once.
		winding.AddPoint(m->vertices[edge.vertexNums[e < 0]].point);
	}
	return true;
}

// ------------------------------------------------------------ information

void kaCollisionModelManagerLocal::PrintModelInfo(const cm_model_t *model) {
	common->Printf("%6i vertices (%i KB)\n", model->numVertices,
		int((model->numVertices * sizeof(cm_vertex_t)) >> 10));
	common->Printf("%6i edges (%i KB)\n", model->numEdges, int((model->numEdges * sizeof(cm_edge_t)) >> 10));
	common->Printf("%6i polygons (%i KB)\n", model->numPolygons, model->polygonMemory >> 10);
	common->Printf("%6i brushes (%i KB)\n", model->numBrushes, model->brushMemory >> 10);
	common->Printf("%6i nodes (%i KB)\n", model->numNodes, int((model->numNodes * sizeof(cm_node_t)) >> 10));
	common->Printf("%6i polygon refs (%i KB)\n", model->numPolygonRefs,
		int((model->numPolygonRefs * sizeof(cm_polygonRef_t)) >> 10));
	common->Printf("%6i brush refs (%i KB)\n", model->numBrushRefs,
		int((model->numBrushRefs * sizeof(cm_brushRef_t)) >> 10));
	common->Printf("%6i internal edges\n", model->numInternalEdges);
	common->Printf("%6i sharp edges\n", model->numSharpEdges);
	common->Printf("%6i contained polygons removed\n", model->numRemovedPolygons);
	common->Printf("%6i polygons merged\n", model->numMergedPolygons);
	common->Printf("%6i KB total memory used\n", model->usedMemory >> 10);
}

void kaCollisionModelManagerLocal::AccumulateModelInfo(cm_model_t *model) {
	// The counters are zeroed first, because the callers pass a freshly declared local and not a
	// model from AllocModel. Only the figures PrintModelInfo shows are set; the rest of the model
	// is not meaningful.
	model->numVertices = model->numEdges = model->numPolygons = model->polygonMemory = 0;
	model->numBrushes = model->brushMemory = model->numNodes = model->numBrushRefs = 0;
	model->numPolygonRefs = model->numInternalEdges = model->numSharpEdges = 0;
	model->numRemovedPolygons = model->numMergedPolygons = model->usedMemory = 0;
	for (int i = 0; i < numModels; i++) {
		const cm_model_t *m = models[i];
		if (!m) {
			continue;
		}
		model->numVertices += m->numVertices;
		model->numEdges += m->numEdges;
		model->numPolygons += m->numPolygons;
		model->polygonMemory += m->polygonMemory;
		model->numBrushes += m->numBrushes;
		model->brushMemory += m->brushMemory;
		model->numNodes += m->numNodes;
		model->numBrushRefs += m->numBrushRefs;
		model->numPolygonRefs += m->numPolygonRefs;
		model->numInternalEdges += m->numInternalEdges;
		model->numSharpEdges += m->numSharpEdges;
		model->numRemovedPolygons += m->numRemovedPolygons;
		model->numMergedPolygons += m->numMergedPolygons;
		model->usedMemory += m->usedMemory;
	}
}

void kaCollisionModelManagerLocal::ModelInfo(cmHandle_t model) {
	// -1 stands for the sum over the models in the table. The local model only carries the figures
	// and is never added to the table.
	if (model == -1) {
		cm_model_t info;
		AccumulateModelInfo(&info);
		PrintModelInfo(&info);
		return;
	}
	if (!models || model < 0 || model > CM_MAX_MODELS || model > maxModels) {
		common->Printf("kaCollisionModelManagerLocal::ModelInfo: invalid model handle\n");
		return;
	}
	if (!models[model]) {
		common->Printf("kaCollisionModelManagerLocal::ModelInfo: invalid model\n");
		return;
	}
	PrintModelInfo(models[model]);
}

void kaCollisionModelManagerLocal::ListModels() {
	int totalMemory = 0;
	for (int i = 0; i < numModels; i++) {
		const cm_model_t *m = models[i];
		if (!m) {
			continue;
		}
		common->Printf("%4d: %5d KB   %s\n", i, m->usedMemory >> 10, m->name.c_str());
		totalMemory += m->usedMemory;
	}
	// The sum is kept in bytes and shifted once, so it can exceed the sum of the rows: two models
	// of 1536 bytes print 1 KB each, but 3 KB in total.
	common->Printf("%4d KB in %d models\n", totalMemory >> 10, numModels);
}
