// Clip models: their shapes, their links into the clip world's sectors, their
// save records, and the cache of trace models they share.
#include "vesk/physics/Clip.h"

#include <algorithm>
#include <cmath>

#include "framework/services/RenderWorld.h"
#include "kalib/math/Math.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"

const kaVec3 vec3_boxEpsilon(1.0f, 1.0f, 1.0f);

namespace {

// A save game's cache entry: the trace model, the volume, the centre of mass
// and the inertia tensor.
const int SAVED_TRACE_MODEL_BYTES = 2828;
const int SAVED_CACHE_ENTRY_BYTES = SAVED_TRACE_MODEL_BYTES + 4 + 12 + 36;

const char *EntityName(const kaEntity *ent) {
	return ent ? gameCore->GetEntityName(ent) : "";
}

// The side of a split that bounds lie on: 0 the upper, 1 the lower, -1 both.
// A model is linked into the upper side when its top reaches the split.
inline int SplitSide(const kaBounds &b, const clipSector_s *node) {
	if (b[0][node->axis] > node->dist) {
		return 0;
	}
	return b[1][node->axis] < node->dist ? 1 : -1;
}

}  // namespace

kaList<trmCache_s *> &kaClipModel::TraceModelCache() {
	static kaList<trmCache_s *> *cache = [] {
		kaList<trmCache_s *> *list = new kaList<trmCache_s *>;
		list->SetGranularity(16);
		return list;
	}();
	return *cache;
}

kaHashIndex &kaClipModel::TraceModelHash() {
	static kaHashIndex *hash = new kaHashIndex(1024, 1024);
	return *hash;
}

kaClipModel::kaClipModel() {
	Init();
}

kaClipModel::kaClipModel(const char *name) {
	Init();
	LoadModel(name);
}

kaClipModel::kaClipModel(const kaTraceModel &trm) {
	Init();
	LoadModel(trm);
}

kaClipModel::kaClipModel(const int renderModelHandle) {
	Init();
	contents = CONTENTS_RENDERMODEL;
	LoadModel(renderModelHandle);
}

kaClipModel::kaClipModel(const kaClipModel *model) {
	Init();
	unsearched = model->unsearched & DISABLED;
	entity = model->entity;
	id = model->id;
	owner = model->owner;
	origin = model->origin;
	axis = model->axis;
	bounds = model->bounds;
	absBounds = model->absBounds;
	material = model->material;
	contents = model->contents;
	collisionModelHandle = model->collisionModelHandle;
	if (model->traceModelIndex != -1) {
		LoadModel(*GetCachedTraceModel(model->traceModelIndex));
	}
	renderModelHandle = model->renderModelHandle;
}

kaClipModel::~kaClipModel() {
	UnlinkLinks();
	FreeModel();
}

void kaClipModel::Init() {
	unsearched = 0;
	entity = nullptr;
	id = 0;
	owner = nullptr;
	origin.Zero();
	axis.Identity();
	bounds.Zero();
	absBounds.Zero();
	material = nullptr;
	contents = CONTENTS_BODY;
	collisionModelHandle = 0;
	traceModelIndex = -1;
	renderModelHandle = -1;
	clipLinks = nullptr;
	touchCount = -1;
	linkedAsRender = false;
	linkedIn = nullptr;
	topOrder = ~uint64_t(0);
	linkedFinite = false;
	changeCount = 0;
	keptSlot = keptSlot_s();
}

void kaClipModel::FreeModel() {
	if (traceModelIndex != -1) {
		FreeTraceModel(traceModelIndex);
		traceModelIndex = -1;
	}
}

bool kaClipModel::LoadModel(const char *name) {
	changeCount++;
	FreeModel();
	renderModelHandle = -1;
	RecountRenderLinks();
	collisionModelHandle = collisionModelManager->LoadModel(name, false);
	if (!collisionModelHandle) {
		bounds.Zero();
		return false;
	}
	collisionModelManager->GetModelBounds(collisionModelHandle, bounds);
	collisionModelManager->GetModelContents(collisionModelHandle, contents);
	TagLinks();
	return true;
}

void kaClipModel::LoadModel(const kaTraceModel &trm) {
	changeCount++;
	FreeModel();
	renderModelHandle = -1;
	RecountRenderLinks();
	collisionModelHandle = 0;
	traceModelIndex = AllocTraceModel(trm);
	bounds = trm.bounds;
}

void kaClipModel::LoadModel(const int handle) {
	changeCount++;
	FreeModel();
	renderModelHandle = handle;
	RecountRenderLinks();
	collisionModelHandle = 0;
	const kaRenderWorld *renderWorld = gameCore->GetRenderWorld();
	if (handle != -1 && renderWorld) {
		const renderEntity_s *renderEntity = renderWorld->GetRenderEntity(handle);
		if (renderEntity) {
			bounds = renderEntity->bounds;
		}
	}
}

cmHandle_t kaClipModel::CheckModel(const char *name) {
	return collisionModelManager->LoadModel(name, false);
}

void kaClipModel::Save(kaSaveGame *savefile) const {
	savefile->WriteBool(IsEnabled());
	savefile->WriteObject(entity ? gameCore->EntityObject(entity) : nullptr);
	savefile->WriteInt(id);
	savefile->WriteObject(owner ? gameCore->EntityObject(owner) : nullptr);
	savefile->WriteVec3(origin);
	savefile->WriteMat3(axis);
	savefile->WriteBounds(bounds);
	savefile->WriteBounds(absBounds);
	savefile->WriteMaterial(material);
	savefile->WriteInt(contents);
	savefile->WriteString(collisionModelHandle >= 0 ? collisionModelManager->GetModelName(collisionModelHandle) : "");
	savefile->WriteInt(traceModelIndex);
	savefile->WriteInt(renderModelHandle);
	savefile->WriteBool(IsLinked());
	// the clip world's query stamp is not kept across a save: what a restore
	// gives it, so that a state does not depend on how many queries ran
	savefile->WriteInt(-1);
}

void kaClipModel::Restore(kaRestoreGame *savefile) {
	UnlinkLinks();
	FreeModel();
	changeCount++;

	kaClass *object;
	bool enabled;
	savefile->ReadBool(enabled);
	unsearched = enabled ? 0 : DISABLED;
	savefile->ReadObject(object);
	entity = object ? gameCore->AsEntity(object) : nullptr;
	// a clip model belongs to the entity whose restore reads it: one linked
	// for another would stay in the clip world after that one went
	kaClass *restoring = savefile->RestoringObject();
	kaEntity *holder = restoring ? gameCore->AsEntity(restoring) : nullptr;
	if (entity && holder && entity != holder) {
		savefile->Error("a clip model of entity '%s' names another entity, a '%s', as its own",
			gameCore->GetEntityName(holder), object->GetClassname());
	}
	savefile->ReadInt(id);
	savefile->ReadObject(object);
	owner = object ? gameCore->AsEntity(object) : nullptr;
	savefile->ReadVec3(origin);
	savefile->ReadMat3(axis);
	savefile->ReadBounds(bounds);
	savefile->ReadBounds(absBounds);
	savefile->ReadMaterial(material);
	savefile->ReadInt(contents);
	kaStr collisionModelName;
	savefile->ReadString(collisionModelName);
	collisionModelHandle =
		collisionModelName.Length() ? collisionModelManager->LoadModel(collisionModelName.c_str(), false) : -1;

	// the reference is taken only for an entry the restored cache holds
	int index;
	savefile->ReadInt(index);
	if (index >= 0) {
		if (index >= TraceModelCache().Num()) {
			savefile->Error("kaClipModel::Restore: trace model index %d outside the cache of %d", index,
				TraceModelCache().Num());
		}
		TraceModelCache()[index]->refCount++;
		traceModelIndex = index;
	}

	// render entities are made again by their owners
	savefile->ReadInt(renderModelHandle);
	renderModelHandle = -1;
	bool linked;
	savefile->ReadBool(linked);
	savefile->ReadInt(touchCount);
	touchCount = -1;
	clipLinks = nullptr;

	if (linked) {
		if (!entity) {
			savefile->Error("kaClipModel::Restore: linked clip model %d without an entity", id);
		}
		Link(gameCore->GetClip());
	}
}

void kaClipModel::Link(kaClip &clp) {
	// a clip model is found through its owner: one without (a physics object
	// restored from a save that named none) stays out of the clip world
	if (!entity || bounds.IsCleared()) {
		UnlinkLinks();
		changeCount++;
		return;
	}
	// the links are left alone until it is known where the new bounds go
	// (unlinking reads none of the bounds)
	// the exact test keeps unrotated models off the transformed-bounds path
	if (axis == mat3_identity) {
		absBounds = bounds + origin;
	} else {
		absBounds.FromTransformedBounds(bounds, origin, axis);
	}
	absBounds[0] -= vec3_boxEpsilon;
	absBounds[1] += vec3_boxEpsilon;
	const bool asRender = renderModelHandle != -1;
	if (clipLinks && linkedIn == &clp && asRender == linkedAsRender && LinksSameLeaves(clp.clipSectors)) {
		RelinkInPlace(clp);
		return;
	}
	UnlinkLinks();
	changeCount++;
	linkedAsRender = asRender;
	if (clp.clipSectors) {
		Link_r(clp.clipSectors, clp.nextLinkStamp++);
		linkedIn = &clp;
		JoinLinkedModels();
	}
}

bool kaClipModel::LinksSameLeaves(const clipSector_s *root) const {
	// the leaves of the links in the order Link_r made them: it takes each
	// new link at the head of the model's list
	static const int MAX_RELINKED = 16;
	const clipSector_s *leaves[MAX_RELINKED];
	int left = 0;
	for (const clipLink_s *link = clipLinks; link; link = link->nextLink) {
		if (left == MAX_RELINKED) {
			return false;
		}
		leaves[left++] = link->sector;
	}
	// Link_r's walk with the same tests, the upper side of a split first,
	// meeting each of those leaves in turn and no other
	const clipSector_s *pending[kaClip::MAX_SECTOR_DEPTH + 1];
	int numPending = 0;
	const clipSector_s *node = root;
	for (;;) {
		while (node->axis != -1) {
			const int side = SplitSide(absBounds, node);
			if (side == -1) {
				pending[numPending++] = node->children[1];
				node = node->children[0];
			} else {
				node = node->children[side];
			}
		}
		if (left == 0 || leaves[--left] != node) {
			return false;
		}
		if (numPending == 0) {
			return left == 0;
		}
		node = pending[--numPending];
	}
}

void kaClipModel::RelinkInPlace(kaClip &clp) {
	// what unlinking and linking again into the same leaves would leave: each
	// link at the head of its leaf with the new bounds and stamp, the leaves'
	// counts as they were, the model in the list of linked models by its
	// new order
	changeCount += 2;
	unsearched &= uint8_t(~PARKED);
	const uint64_t stamp = clp.nextLinkStamp++;
	const int searched = SearchedContents();
	for (clipLink_s *link = clipLinks; link; link = link->nextLink) {
		link->absBounds = absBounds;
		link->contents = searched;
		link->stamp = stamp;
		if (link->prevInSector) {
			link->prevInSector->nextInSector = link->nextInSector;
			if (link->nextInSector) {
				link->nextInSector->prevInSector = link->prevInSector;
			}
			clipSector_s *leaf = link->sector;
			link->prevInSector = nullptr;
			link->nextInSector = leaf->clipLinks;
			leaf->clipLinks->prevInSector = link;
			leaf->clipLinks = link;
		}
	}
	LeaveLinkedModels();
	linkedIn = &clp;
	JoinLinkedModels();
}

void kaClipModel::JoinLinkedModels() {
	topOrder = linkedIn->TopLinkOrder(this);
	linkedFinite = true;
	for (int i = 0; i < 3; i++) {
		linkedFinite &= std::isfinite(absBounds[0][i]) && std::isfinite(absBounds[1][i]);
	}
	std::vector<kaClipModel *> &list = linkedIn->linkedModels;
	list.insert(std::upper_bound(list.begin(), list.end(), this, kaClip::ByTopOrder), this);
}

void kaClipModel::LeaveLinkedModels() {
	if (!linkedIn) {
		return;
	}
	// among the models of the same order; a list cleared since holds none
	// of them
	std::vector<kaClipModel *> &list = linkedIn->linkedModels;
	auto it = std::lower_bound(list.begin(), list.end(), this, kaClip::ByTopOrder);
	while (it != list.end() && (*it)->topOrder == topOrder && *it != this) {
		++it;
	}
	if (it != list.end() && *it == this) {
		list.erase(it);
	}
	linkedIn = nullptr;
}

void kaClipModel::Link(kaClip &clp, kaEntity *ent, int newId, const kaVec3 &newOrigin, const kaMat3 &newAxis,
	int handle) {
	changeCount++;
	entity = ent;
	id = newId;
	origin = newOrigin;
	axis = newAxis;
	if (handle != -1) {
		renderModelHandle = handle;
		const kaRenderWorld *renderWorld = gameCore->GetRenderWorld();
		const renderEntity_s *renderEntity = renderWorld ? renderWorld->GetRenderEntity(handle) : nullptr;
		if (renderEntity) {
			bounds = renderEntity->bounds;
		}
	}
	Link(clp);
}

void kaClipModel::Link_r(clipSector_s *node, uint64_t stamp) {
	while (node->axis != -1) {
		const int side = SplitSide(absBounds, node);
		if (side == -1) {
			Link_r(node->children[0], stamp);
			node = node->children[1];
		} else {
			node = node->children[side];
		}
	}
	clipLink_s *link = kaClip::ClipLinkAllocator().Alloc();
	link->absBounds = absBounds;
	link->contents = SearchedContents();
	link->clipModel = this;
	link->sector = node;
	link->stamp = stamp;
	link->prevInSector = nullptr;
	link->nextInSector = node->clipLinks;
	if (node->clipLinks) {
		node->clipLinks->prevInSector = link;
	}
	node->clipLinks = link;
	link->nextLink = clipLinks;
	clipLinks = link;
	for (clipSector_s *up = node, *from = nullptr; up; from = up, up = up->Parent()) {
		up->numLinks++;
		up->numRenderLinks += linkedAsRender;
		if (from && from == up->children[0]) {
			up->numLinksAbove++;
		}
	}
}

void kaClipModel::RecountRenderLinks() {
	// the path searches count a render model's links: a model out of the
	// searches must not come to be counted so
	if (unsearched & PARKED) {
		UnlinkLinks();
	}
	const bool render = renderModelHandle != -1;
	if (!clipLinks || render == linkedAsRender) {
		return;
	}
	for (const clipLink_s *link = clipLinks; link; link = link->nextLink) {
		for (clipSector_s *up = link->sector; up; up = up->Parent()) {
			up->numRenderLinks += render ? 1 : -1;
		}
	}
	linkedAsRender = render;
}

void kaClipModel::Unlink() {
	// out of every search at once, its links left in place for the Link that
	// most often follows (a moving model unlinks itself for its own step):
	// when its new bounds go to the same leaves they are moved, not made
	// again. The path searches count a render model's links, so that one
	// goes at once.
	if (clipLinks && linkedIn && !linkedAsRender) {
		changeCount++;
		unsearched |= PARKED;
		TagLinks();
		return;
	}
	UnlinkLinks();
}

void kaClipModel::TagLinks() {
	const int searched = SearchedContents();
	for (clipLink_s *link = clipLinks; link; link = link->nextLink) {
		link->contents = searched;
	}
}

void kaClipModel::UnlinkLinks() {
	changeCount++;
	unsearched &= uint8_t(~PARKED);
	clipLink_s *next;
	for (clipLink_s *link = clipLinks; link; link = next) {
		next = link->nextLink;
		if (link->prevInSector) {
			link->prevInSector->nextInSector = link->nextInSector;
		} else {
			link->sector->clipLinks = link->nextInSector;
		}
		if (link->nextInSector) {
			link->nextInSector->prevInSector = link->prevInSector;
		}
		for (clipSector_s *up = link->sector, *from = nullptr; up; from = up, up = up->Parent()) {
			up->numLinks--;
			up->numRenderLinks -= linkedAsRender;
			if (from && from == up->children[0]) {
				up->numLinksAbove--;
			}
		}
		kaClip::ClipLinkAllocator().Free(link);
	}
	clipLinks = nullptr;
	LeaveLinkedModels();
}

void kaClipModel::SetPosition(const kaVec3 &newOrigin, const kaMat3 &newAxis) {
	changeCount++;
	if (clipLinks) {
		UnlinkLinks();
	}
	origin = newOrigin;
	axis = newAxis;
}

cmHandle_t kaClipModel::Handle() const {
	assert( renderModelHandle == -1 );
	if (collisionModelHandle) {
		return collisionModelHandle;
	}
	if (traceModelIndex != -1) {
		return collisionModelManager->SetupTrmModel(*GetCachedTraceModel(traceModelIndex), material);
	}
	gameCore->Warning("kaClipModel::Handle: clip model %d on '%s' (%x) is not a collision or trace model", id,
		EntityName(entity), entity ? gameCore->GetEntityNumber(entity) : ENTITYNUM_NONE);
	return 0;
}

const kaTraceModel *kaClipModel::GetTraceModel() const {
	return traceModelIndex != -1 ? GetCachedTraceModel(traceModelIndex) : nullptr;
}

void kaClipModel::GetMassProperties(const float density, float &mass, kaVec3 &centerOfMass,
	kaMat3 &inertiaTensor) const {
	if (traceModelIndex == -1) {
		gameCore->Error("kaClipModel::GetMassProperties: clip model %d on '%s' is not a trace model\n", id,
			EntityName(entity));
	}
	const trmCache_s *entry = TraceModelCache()[traceModelIndex];
	mass = entry->volume * density;
	centerOfMass = entry->centerOfMass;
	inertiaTensor = density * entry->inertiaTensor;
}

int kaClipModel::GetTraceModelHashKey(const kaTraceModel &trm) {
	const kaVec3 &v = trm.bounds[0];
	return (trm.type << 8) ^ (trm.numVerts << 4) ^ (trm.numEdges << 2) ^ trm.numPolys ^ int(kaMath::FloatBits(v.x)) ^
		int(kaMath::FloatBits(v.y)) ^ int(kaMath::FloatBits(v.z));
}

int kaClipModel::AllocTraceModel(const kaTraceModel &trm) {
	kaList<trmCache_s *> &cache = TraceModelCache();
	kaHashIndex &hash = TraceModelHash();
	const int key = GetTraceModelHashKey(trm);
	for (int i = hash.First(key); i >= 0; i = hash.Next(i)) {
		if (cache[i]->trm == trm) {
			cache[i]->refCount++;
			return i;
		}
	}
	trmCache_s *entry = new trmCache_s;
	entry->trm = trm;
	entry->trm.GetMassProperties(1.0f, entry->volume, entry->centerOfMass, entry->inertiaTensor);
	entry->refCount = 1;
	const int index = cache.Append(entry);
	hash.Add(key, index);
	return index;
}

void kaClipModel::FreeTraceModel(int index) {
	kaList<trmCache_s *> &cache = TraceModelCache();
	if (index < 0 || index >= cache.Num() || cache[index]->refCount <= 0) {
		gameCore->Warning("kaClipModel::FreeTraceModel: tried to free uncached trace model");
		return;
	}
	cache[index]->refCount--;
}

kaTraceModel *kaClipModel::GetCachedTraceModel(int index) {
	return &TraceModelCache()[index]->trm;
}

int kaClipModel::GetTraceModelRefCount(int index) {
	const kaList<trmCache_s *> &cache = TraceModelCache();
	return index >= 0 && index < cache.Num() ? cache[index]->refCount : -1;
}

void kaClipModel::ClearTraceModelCache() {
	TraceModelCache().DeleteContents(true);
	TraceModelHash().Free();
}

int kaClipModel::TraceModelCacheSize() {
	return TraceModelCache().Num() * int(sizeof(kaTraceModel));
}

void kaClipModel::SaveTraceModels(kaSaveGame *savefile) {
	const kaList<trmCache_s *> &cache = TraceModelCache();
	savefile->WriteInt(cache.Num());
	for (int i = 0; i < cache.Num(); i++) {
		const trmCache_s *entry = cache[i];
		savefile->WriteTraceModel(entry->trm);
		savefile->WriteFloat(entry->volume);
		savefile->WriteVec3(entry->centerOfMass);
		savefile->WriteMat3(entry->inertiaTensor);
	}
}

void kaClipModel::RestoreTraceModels(kaRestoreGame *savefile) {
	ClearTraceModelCache();
	// the clip world's box was taken from the cache this replaces: it takes
	// its entry again whether the load goes on or fails
	try {
		ReadTraceModels(savefile);
	} catch (...) {
		gameCore->GetClip().RetakeDefaultClipModel();
		throw;
	}
	gameCore->GetClip().RetakeDefaultClipModel();
}

void kaClipModel::ReadTraceModels(kaRestoreGame *savefile) {
	int num;
	savefile->ReadInt(num);
	if (num < 0 || num > savefile->BytesLeft() / SAVED_CACHE_ENTRY_BYTES) {
		savefile->Error("kaClipModel::RestoreTraceModels: invalid count %d", num);
	}
	kaList<trmCache_s *> &cache = TraceModelCache();
	cache.Resize(num);
	for (int i = 0; i < num; i++) {
		// an entry joins the cache only once it is read whole: a save cut
		// inside one leaves no half-read entry behind
		trmCache_s entry;
		savefile->ReadTraceModel(entry.trm);
		savefile->ReadFloat(entry.volume);
		savefile->ReadVec3(entry.centerOfMass);
		savefile->ReadMat3(entry.inertiaTensor);
		entry.refCount = 0;
		cache.Append(new trmCache_s(entry));
		TraceModelHash().Add(GetTraceModelHashKey(entry.trm), i);
	}
}
