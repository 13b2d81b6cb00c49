// The clip world and its clip models.
//
// A clip model is the collision shape of one part of an entity: a trace model
// (a convex primitive that can itself be moved through the world), a
// collision model of the map loaded by name, or a render entity, traced
// against its render model only. Equal trace models share one entry of a
// process-wide cache that also holds their mass properties.
//
// The clip world keeps the clip models of the entities in a fixed binary tree
// of sectors over the map's bounds, built once per map, and answers every
// trace, contents and contacts query of the game against the map's world
// model (the collision model manager's model 0) and the linked clip models:
// it chooses the candidates and keeps the nearest result, while the collision
// model manager does the geometry.
//
// Queries must not be nested: each search stamps the clip models it lists,
// and the collision model manager keeps its trace work in static storage.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "cm/CollisionModel.h"
#include "kalib/bv/Bounds.h"
#include "kalib/containers/BlockAlloc.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/containers/List.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Rotation.h"
#include "kalib/math/Vector.h"

class kaClip;
class kaEntity;
class kaMaterial;
class kaRestoreGame;
class kaSaveGame;
struct clipLink_s;
struct clipSector_s;

// Clip models grow by this on every side when linked and searched for.
extern const kaVec3 vec3_boxEpsilon;

// One cached trace model with its mass properties at density 1.
struct trmCache_s {
	kaTraceModel trm;
	int refCount;
	float volume;
	kaVec3 centerOfMass;
	kaMat3 inertiaTensor;
};

class kaClipModel {
	friend class kaClip;

public:
	// Enabled, no entity, id 0, no owner, at the origin with the identity
	// axis, zero bounds, contents CONTENTS_BODY, no shape, unlinked.
	kaClipModel();
	explicit kaClipModel(const char *name);
	explicit kaClipModel(const kaTraceModel &trm);
	// Contents CONTENTS_RENDERMODEL and the render entity's bounds.
	explicit kaClipModel(const int renderModelHandle);
	// The source's state and shape (a trace model shares its cache entry);
	// the copy is not linked.
	explicit kaClipModel(const kaClipModel *model);
	~kaClipModel();
	kaClipModel(const kaClipModel &) = delete;
	kaClipModel &operator=(const kaClipModel &) = delete;

	// Each releases the trace model held before. False when the collision
	// model manager has no model of the name (the bounds become zero).
	bool LoadModel(const char *name);
	void LoadModel(const kaTraceModel &trm);
	void LoadModel(const int renderModelHandle);

	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	// Links the model into every leaf sector its bounds touch; a model with
	// cleared bounds stays unlinked. The entity must be set.
	void Link(kaClip &clp);
	void Link(kaClip &clp, kaEntity *ent, int newId, const kaVec3 &newOrigin, const kaMat3 &newAxis,
		int renderModelHandle = -1);
	// Out of the clip world for every search; a model that is not a render
	// model keeps its links in place, unsearched, until it is linked again.
	void Unlink();
	// Unlinks, then moves the model; the caller links it again.
	void SetPosition(const kaVec3 &newOrigin, const kaMat3 &newAxis);

	void SetEntity(kaEntity *newEntity) { entity = newEntity; }
	kaEntity *GetEntity() const { return entity; }
	void SetId(int newId) { id = newId; }
	int GetId() const { return id; }
	void SetOwner(kaEntity *newOwner) { owner = newOwner; }
	kaEntity *GetOwner() const { return owner; }
	const kaBounds &GetBounds() const { return bounds; }
	const kaBounds &GetAbsBounds() const { return absBounds; }
	const kaVec3 &GetOrigin() const { return origin; }
	const kaMat3 &GetAxis() const { return axis; }
	void SetContents(int newContents) {
		contents = newContents;
		changeCount++;
		TagLinks();
	}
	int GetContents() const { return contents; }
	void SetMaterial(const kaMaterial *newMaterial) { material = newMaterial; }
	const kaMaterial *GetMaterial() const { return material; }
	// A disabled model stays linked and is skipped by every query.
	void Enable() {
		unsearched &= uint8_t(~DISABLED);
		TagLinks();
	}
	void Disable() {
		unsearched |= DISABLED;
		TagLinks();
	}
	bool IsEnabled() const { return !(unsearched & DISABLED); }
	bool IsTraceModel() const { return traceModelIndex != -1; }
	bool IsRenderModel() const { return renderModelHandle != -1; }
	bool IsLinked() const { return clipLinks != nullptr && !(unsearched & PARKED); }
	int GetRenderModelHandle() const { return renderModelHandle; }
	int GetTraceModelIndex() const { return traceModelIndex; }

	// Rises whenever the model's shape, place, contents or links change, so
	// that what is made from them can be kept while it stays the same. A
	// count that wraps would take 2^32 changes of one model.
	uint32_t ChangeCount() const { return changeCount; }
	// Where a keeper of what is made from the model (one at a time: the
	// last to set it) notes its place for the model; a new or copied model
	// has none.
	struct keptSlot_s {
		const void *keeper = nullptr;
		int index = -1;
	};
	keptSlot_s &KeptSlot() const { return keptSlot; }

	// The handle to hand the collision model manager: the model loaded by
	// name, or the manager's trace-model slot filled with this trace model.
	cmHandle_t Handle() const;
	// The cached trace model; null for a model that is not one.
	const kaTraceModel *GetTraceModel() const;
	// The game error for a model that is not a trace model.
	void GetMassProperties(const float density, float &mass, kaVec3 &centerOfMass, kaMat3 &inertiaTensor) const;

	// The collision model manager's handle of the named model; 0 when none.
	static cmHandle_t CheckModel(const char *name);

	// The trace-model cache, shared by every clip model of every map.
	static int AllocTraceModel(const kaTraceModel &trm);
	static void FreeTraceModel(int traceModelIndex);
	static kaTraceModel *GetCachedTraceModel(int traceModelIndex);
	static int GetTraceModelHashKey(const kaTraceModel &trm);
	// The clip models holding the entry; -1 for an index outside the cache.
	static int GetTraceModelRefCount(int traceModelIndex);
	// Deletes every entry; at map shutdown, once every clip model is gone.
	static void ClearTraceModelCache();
	static int TraceModelCacheSize();
	// The whole cache, written before any object of a save game; reading
	// replaces the cache, and the restored clip models take their references.
	static void SaveTraceModels(kaSaveGame *savefile);
	static void RestoreTraceModels(kaRestoreGame *savefile);

private:
	// What the searches read of every model they pass, first and together
	// (64 bytes): a crowd's searches pass hundreds of models each.
	// why every search passes the model, none when it is searched: it is
	// disabled, or it is unlinked with its links kept where they are until
	// it is linked again (or its links are freed), passed as if it had none
	static const uint8_t DISABLED = 1;
	static const uint8_t PARKED = 2;
	uint8_t unsearched;
	// whether the bounds it was linked with are finite (the order below then
	// says where a search lists it), made when it is linked
	bool linkedFinite;
	int contents;
	int touchCount;
	int traceModelIndex;
	kaEntity *entity;
	// while it has links, the bounds each of them keeps
	kaBounds absBounds;
	// where a search of bounds reaching above the model's lists it, made when
	// it is linked (kaClip::LinkOrder)
	uint64_t topOrder;
	clipLink_s *clipLinks;

	int id;
	kaEntity *owner;
	kaVec3 origin;
	kaMat3 axis;
	kaBounds bounds;
	const kaMaterial *material;
	cmHandle_t collisionModelHandle;
	int renderModelHandle;
	bool linkedAsRender;  // whether the sectors count the links as a render model's
	kaClip *linkedIn;     // the clip world whose list of linked models holds it, or none
	uint32_t changeCount;
	mutable keptSlot_s keptSlot;

	void Init();
	void FreeModel();
	// The contents a search of the leaves meets in each link: the model's
	// while it is searched, none while it is not. Written on every change of
	// either, so that a leaf's search refuses most links without reading
	// their models.
	int SearchedContents() const { return unsearched ? 0 : contents; }
	void TagLinks();
	void Link_r(clipSector_s *node, uint64_t stamp);
	// Frees the links and leaves the clip world's list, whether it is
	// linked or only out of the searches.
	void UnlinkLinks();
	// Whether the bounds now held link into the very leaves the links are in.
	bool LinksSameLeaves(const clipSector_s *root) const;
	// Links again into the leaves it is in, leaving what unlinking and
	// linking would, without freeing and making the links.
	void RelinkInPlace(kaClip &clp);
	// Into the clip world's list of linked models by its order, out of it.
	void JoinLinkedModels();
	void LeaveLinkedModels();
	// Counts the links as a render model's, or no longer, when the model
	// changes kind while linked.
	void RecountRenderLinks();
	static void ReadTraceModels(kaRestoreGame *savefile);

	// made on first use and never destroyed, so that clip models that die
	// with other static objects at exit still find them
	static kaList<trmCache_s *> &TraceModelCache();
	static kaHashIndex &TraceModelHash();
};

// One sector of the clip world's tree: a split on an axis, or a leaf (axis
// -1) with the links of the clip models in it.
struct clipSector_s {
	int axis;
	float dist;
	clipSector_s *children[2];  // 0 at or above dist, 1 at or below it
	clipLink_s *clipLinks;
	int parentOffset;           // how many sectors before this its parent is; 0 at the root
	int numLinks;               // clip links in the leaves below, so searches pass empty parts
	int numLinksAbove;          // those below children[0]: a search takes no child without links
	int numRenderLinks;         // those of render models, which a search along a path never passes

	// null at the root
	clipSector_s *Parent() { return parentOffset ? this - parentOffset : nullptr; }
};

// One clip model in one leaf sector: in the sector's doubly linked list and
// the model's singly linked list. The link keeps the model's bounds, which
// stay as they were while it is linked, and its contents while it is
// searched, so that a search passes the models of other contents or out of
// its bounds without reading them.
struct clipLink_s {
	// what a search of the leaf reads, first and together
	kaBounds absBounds;  // the clip model's, when it was linked
	int contents;        // the model's while it is searched, else 0 (kaClipModel::SearchedContents)
	clipLink_s *nextInSector;
	kaClipModel *clipModel;
	clipSector_s *sector;
	clipLink_s *prevInSector;
	clipLink_s *nextLink;
	// when its model was linked: a leaf takes new links at its head, so its
	// list runs from the newest stamp to the oldest
	uint64_t stamp;
};

class kaClip {
	friend class kaClipModel;

public:
	static const int MAX_SECTOR_DEPTH = 12;
	static const int MAX_SECTORS = (1 << (MAX_SECTOR_DEPTH + 1)) - 1;
	// A search along a path that finds more takes the bounds' search instead.
	static const int MAX_PATH_MODELS = 256;

	kaClip();
	~kaClip();
	kaClip(const kaClip &) = delete;
	kaClip &operator=(const kaClip &) = delete;

	// Builds the sector tree over the loaded map's world model.
	void Init();
	// Frees the tree, the default clip model's trace model and every link
	// block; after every entity is gone.
	void Shutdown();

	// Each fills the trace and returns whether something was hit. A null
	// clip model traces a point. The pass entity, its models and the models
	// it owns are ignored.
	bool Translation(trace_t &results, const kaVec3 &start, const kaVec3 &end, const kaClipModel *mdl,
		const kaMat3 &trmAxis, int contentMask, const kaEntity *passEntity);
	bool Rotation(trace_t &results, const kaVec3 &start, const kaRotation &rotation, const kaClipModel *mdl,
		const kaMat3 &trmAxis, int contentMask, const kaEntity *passEntity);
	// A translation, then the rotation about the position reached.
	bool Motion(trace_t &results, const kaVec3 &start, const kaVec3 &end, const kaRotation &rotation,
		const kaClipModel *mdl, const kaMat3 &trmAxis, int contentMask, const kaEntity *passEntity);
	int Contacts(contactInfo_t *contacts, const int maxContacts, const kaVec3 &start, const kaVec6 &dir,
		const float depth, const kaClipModel *mdl, const kaMat3 &trmAxis, int contentMask,
		const kaEntity *passEntity);
	int Contents(const kaVec3 &start, const kaClipModel *mdl, const kaMat3 &trmAxis, int contentMask,
		const kaEntity *passEntity);
	// Against the clip models of entities only.
	bool TranslationEntities(trace_t &results, const kaVec3 &start, const kaVec3 &end, const kaClipModel *mdl,
		const kaMat3 &trmAxis, int contentMask, const kaEntity *passEntity);

	// Against one collision model at the origin and axis given.
	void TranslationModel(trace_t &results, const kaVec3 &start, const kaVec3 &end, const kaClipModel *mdl,
		const kaMat3 &trmAxis, int contentMask, cmHandle_t model, const kaVec3 &modelOrigin,
		const kaMat3 &modelAxis);
	void RotationModel(trace_t &results, const kaVec3 &start, const kaRotation &rotation, const kaClipModel *mdl,
		const kaMat3 &trmAxis, int contentMask, cmHandle_t model, const kaVec3 &modelOrigin,
		const kaMat3 &modelAxis);
	int ContactsModel(contactInfo_t *contacts, const int maxContacts, const kaVec3 &start, const kaVec6 &dir,
		const float depth, const kaClipModel *mdl, const kaMat3 &trmAxis, int contentMask, cmHandle_t model,
		const kaVec3 &modelOrigin, const kaMat3 &modelAxis);
	int ContentsModel(const kaVec3 &start, const kaClipModel *mdl, const kaMat3 &trmAxis, int contentMask,
		cmHandle_t model, const kaVec3 &modelOrigin, const kaMat3 &modelAxis);
	// What a physics object's clip model at the position meets: the other
	// clip model where it stands when one is given, else the world and
	// every clip model linked in it.
	int ContentsWith(const kaVec3 &start, const kaClipModel *mdl, const kaMat3 &trmAxis, const kaClipModel *other);

	// The enabled clip models of the contents whose bounds touch the bounds
	// grown by vec3_boxEpsilon, each once.
	int ClipModelsTouchingBounds(const kaBounds &bounds, int contentMask, kaClipModel **clipModelList, int maxCount);
	// Of the models ClipModelsTouchingBounds lists, the trace models of
	// entities, in the order it lists them; -1 when it would list more than
	// maxCount. For bounds over most of the linked models (a monster's
	// obstacles over a room of them): it reads every linked model once and
	// sorts those it keeps by where the search meets them, instead of
	// walking every leaf and link in the bounds.
	int TraceModelsTouchingBounds(const kaBounds &bounds, int contentMask, kaClipModel **clipModelList, int maxCount);
	// Their entities, each once, in the order their first model was found.
	int EntitiesTouchingBounds(const kaBounds &bounds, int contentMask, kaEntity **entityList, int maxCount);

	// The model feature a contact names, as world-space points.
	bool GetModelContactFeature(const contactInfo_t &contact, const kaClipModel *clipModel,
		kaFixedWinding &winding) const;
	// The collision model manager and render-world calls since the last print.
	void PrintStatistics();
	void DrawClipModels(const kaVec3 &eye, const float radius, const kaEntity *passEntity);
	bool DrawModelContactFeature(const contactInfo_t &contact, const kaClipModel *clipModel, int lifetime) const;

	const kaBounds &GetWorldBounds() const { return worldBounds; }
	// A 16-unit box for physics objects that have no clip model of their own.
	kaClipModel *DefaultClipModel() { return &defaultClipModel; }

private:
	struct listParms_s {
		kaBounds bounds;
		int contentMask;
		kaClipModel **list;
		int count;
		int maxCount;
	};

	// A search along a translation: the box's sectors from which the moving
	// shape can reach the links, the path start + t * delta for t up to the
	// fraction searched.
	struct pathParms_s {
		listParms_s list;
		kaVec3 start;
		kaVec3 reachAbove;  // how far above its origin the shape reaches, with the margins
		kaVec3 reachBelow;  // and below it
		kaVec3 inverse;     // 1 / delta; 0 on an axis the path stays still on
		bool full;          // more links than the list holds
	};

	int numClipSectors;
	clipSector_s *clipSectors;
	// every clip model with links in the tree, by topOrder: most models a
	// search lists come in that order
	std::vector<kaClipModel *> linkedModels;
	// Frees the links of the models out of the searches whose links are kept
	// (none is linked to the outside), before the tree goes.
	void UnlinkParkedModels();
	static bool ByTopOrder(const kaClipModel *a, const kaClipModel *b) { return a->topOrder < b->topOrder; }
	std::vector<std::pair<uint64_t, kaClipModel *>> orderScratch;
	// the stamp of the next model linked; an order key holds a leaf's index
	// (MAX_SECTORS < 2^13) above a stamp of LINK_STAMP_BITS
	static const int LINK_STAMP_BITS = 50;
	static constexpr uint64_t LINK_STAMP_MASK = (uint64_t(1) << LINK_STAMP_BITS) - 1;
	static_assert(MAX_SECTORS < (1 << (63 - LINK_STAMP_BITS)), "a leaf's index fits above a stamp");
	uint64_t nextLinkStamp = 0;
	kaBounds worldBounds;
	kaClipModel defaultClipModel;
	int touchCount;
	// the calls to the collision model manager and the render world
	int numTranslations;
	int numRotations;
	int numMotions;
	int numRenderModelTraces;
	int numContents;
	int numContacts;

	clipSector_s *CreateClipSectors_r(const int depth, const kaBounds &bounds, kaVec3 &maxSector);
	// A search's list and its bounds grown by vec3_boxEpsilon, its stamp
	// taken; false when the bounds touch nothing or there are no sectors.
	bool StartSearch(const kaBounds &bounds, int contentMask, kaClipModel **clipModelList, int maxCount,
		listParms_s &parms);
	void ClipModelsTouchingBounds_r(const clipSector_s *node, listParms_s &parms) const;
	// Lists the leaf's links in the bounds; false when the list was full.
	bool ListSectorLinks(const clipSector_s *leaf, listParms_s &parms) const;
	void ClipModelsAlongPath_r(const clipSector_s *node, float t0, float t1, pathParms_s &parms) const;
	// The models the search of the bounds lists that a shape moved along the
	// path up to the fraction can reach, and perhaps some it nearly can, in
	// the order of that search, render models all kept; -1 when the leaves
	// passed hold more than MAX_PATH_MODELS.
	int ClipModelsAlongPath(const kaBounds &bounds, const kaBounds &shape, const kaVec3 &start, const kaVec3 &delta,
		float fraction, int contentMask, kaClipModel **clipModelList);
	// Where the search of the bounds first lists the model: its leaf's place
	// in the tree, then the link's place in the leaf.
	uint64_t SearchOrder(const kaClipModel *model, const kaBounds &searched) const;
	// The same order from the model's links, which a search tests: the leaf,
	// then the link's stamp, newest first (as the leaf lists them); all ones
	// when the leaf it names holds none of them.
	// Inline for its common answer: a model below the search's top keeps its
	// topOrder, which the crowd's list asks of most of its models.
	uint64_t LinkOrder(const kaClipModel *model, const kaBounds &searched) const {
		// the leaf at the top corner of where the links' bounds and the search
		// overlap: a search takes the upper side of every split first, and a
		// model is linked on the upper side when its top reaches the split
		const kaBounds &b = model->absBounds;
		if (b[1][0] <= searched[1][0] && b[1][1] <= searched[1][1] && b[1][2] <= searched[1][2]) {
			return model->topOrder;
		}
		return LowerLinkOrder(model, searched);
	}
	// LinkOrder for a model whose top reaches above the search's.
	uint64_t LowerLinkOrder(const kaClipModel *model, const kaBounds &searched) const;
	// The model's order in the leaf at the top corner of its links' bounds,
	// that of every search whose bounds reach above them.
	uint64_t TopLinkOrder(const kaClipModel *model) const;
	// The leaf a search reaches first among those holding the point: the
	// descent both orders share.
	const clipSector_s *LeafAtTop(const kaVec3 &top) const;
	uint64_t OrderInLeaf(const kaClipModel *model, const clipSector_s *leaf) const;
	void SortInSearchOrder(kaClipModel **clipModelList, int num, const kaBounds &searched) const;
	// Nulls the models the pass entity's clip models ignore.
	void RemovePassModels(kaClipModel **clipModelList, int num, const kaEntity *passEntity) const;
	// The candidates of a translation: along its path where that can be kept
	// in order, else those touching the bounds it sweeps.
	int GetTranslationClipModels(const kaBounds &bounds, const kaTraceModel *trm, const kaMat3 &trmAxis,
		const kaVec3 &start, const kaVec3 &delta, float fraction, int contentMask, const kaEntity *passEntity,
		kaClipModel **clipModelList);
	int GetTraceClipModels(const kaBounds &bounds, int contentMask, const kaEntity *passEntity,
		kaClipModel **clipModelList);
	const kaTraceModel *TraceModelForClipModel(const kaClipModel *mdl) const;
	bool TestHugeTranslation(trace_t &results, const kaClipModel *mdl, const kaVec3 &start, const kaVec3 &end,
		const kaMat3 &trmAxis) const;
	void TraceRenderModel(trace_t &trace, const kaVec3 &start, const kaVec3 &end, const float radius,
		const kaMat3 &trmAxis, kaClipModel *touch);
	// The world's part of a translation or rotation into results; a pass
	// entity that is the world skips it.
	void TranslationWorld(trace_t &results, const kaVec3 &start, const kaVec3 &end, const kaTraceModel *trm,
		const kaMat3 &trmAxis, int contentMask, const kaEntity *passEntity);
	void RotationWorld(trace_t &results, const kaVec3 &start, const kaRotation &rotation, const kaTraceModel *trm,
		const kaMat3 &trmAxis, int contentMask, const kaEntity *passEntity);
	// The nearest hit of the candidates moved from start to end, into results.
	void TranslationCandidates(trace_t &results, const kaVec3 &start, const kaVec3 &end, const kaTraceModel *trm,
		const kaMat3 &trmAxis, int contentMask, kaClipModel **clipModelList, int num);
	void RotationCandidates(trace_t &results, const kaVec3 &start, const kaRotation &rotation,
		const kaTraceModel *trm, const kaMat3 &trmAxis, int contentMask, kaClipModel **clipModelList, int num);
	// Makes the default clip model's box again from the trace-model cache
	// that a save-game load replaced.
	void RetakeDefaultClipModel();
	// A trace that met nothing: no contact, and no entity named by it.
	static void EmptyTrace(trace_t &results, const kaVec3 &end, const kaMat3 &endAxis);
	static bool IsWorld(const kaEntity *ent);

	// every clip world's links, made on first use and never destroyed
	static kaBlockAlloc<clipLink_s, 1024> &ClipLinkAllocator();
};
