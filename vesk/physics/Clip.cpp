// The clip world: the sector tree, the searches for clip models and entities
// touching a box, the contact features, the statistics and debug drawing.
#include "vesk/physics/Clip.h"

#include <algorithm>
#include <cstring>

#include "framework/services/RenderWorld.h"
#include "kalib/Color.h"
#include "kalib/Lib.h"
#include "kalib/services/Common.h"
#include "renderer/material/Material.h"
#include "vesk/gamesys/GameCore.h"

namespace {

// How much wider than the shape a search along a path takes its reach, for
// the rounding of the path's positions.
const float PATH_MARGIN = 1.0f;
// A path that moves less than this on an axis is taken as still on it: its
// positions stay within the margin of its start there.
const float PATH_STILL = 1.0f / 1024.0f;

// The top corner of where the two bounds overlap.
kaVec3 LowerTop(const kaBounds &a, const kaBounds &b) {
	return kaVec3(std::min(a[1][0], b[1][0]), std::min(a[1][1], b[1][1]), std::min(a[1][2], b[1][2]));
}

}  // namespace

kaBlockAlloc<clipLink_s, 1024> &kaClip::ClipLinkAllocator() {
	static kaBlockAlloc<clipLink_s, 1024> *allocator = new kaBlockAlloc<clipLink_s, 1024>;
	return *allocator;
}

kaClip::kaClip()
	: numClipSectors(0), clipSectors(nullptr), worldBounds(bounds_zero), touchCount(-1), numTranslations(0),
	  numRotations(0), numMotions(0), numRenderModelTraces(0), numContents(0), numContacts(0) {}

kaClip::~kaClip() {
	UnlinkParkedModels();
	delete[] clipSectors;
}

void kaClip::UnlinkParkedModels() {
	std::vector<kaClipModel *> parked;
	for (kaClipModel *model : linkedModels) {
		if (model->unsearched & kaClipModel::PARKED) {
			parked.push_back(model);
		}
	}
	for (kaClipModel *model : parked) {
		model->UnlinkLinks();
	}
}

void kaClip::Init() {
	UnlinkParkedModels();
	delete[] clipSectors;
	clipSectors = new clipSector_s[MAX_SECTORS];
	memset(static_cast<void *>(clipSectors), 0, MAX_SECTORS * sizeof(clipSector_s));
	numClipSectors = 0;
	touchCount = -1;
	linkedModels.clear();

	// a map without a world model has a tree that covers a point
	const cmHandle_t world = collisionModelManager->LoadModel("worldMap", false);
	if (!collisionModelManager->GetModelBounds(world, worldBounds)) {
		worldBounds.Zero();
	}
	kaVec3 maxSector = vec3_origin;
	CreateClipSectors_r(0, worldBounds, maxSector)->parentOffset = 0;
	const kaVec3 size = worldBounds[1] - worldBounds[0];
	common->Printf("map bounds are (%1.1f, %1.1f, %1.1f)\n", size[0], size[1], size[2]);
	common->Printf("max clip sector is (%1.1f, %1.1f, %1.1f)\n", maxSector[0], maxSector[1], maxSector[2]);

	kaTraceModel trm;
	trm.SetupBox(kaBounds(kaVec3(-8, -8, -8), kaVec3(8, 8, 8)));
	defaultClipModel.LoadModel(trm);

	numTranslations = numRotations = numMotions = numRenderModelTraces = numContents = numContacts = 0;
}

void kaClip::Shutdown() {
	UnlinkParkedModels();
	delete[] clipSectors;
	clipSectors = nullptr;
	numClipSectors = 0;
	linkedModels.clear();
	defaultClipModel.FreeModel();
	ClipLinkAllocator().Shutdown();
}

void kaClip::RetakeDefaultClipModel() {
	if (!defaultClipModel.IsTraceModel()) {
		return;
	}
	// the old index names an entry of the cache that is gone
	defaultClipModel.traceModelIndex = -1;
	kaTraceModel trm;
	trm.SetupBox(kaBounds(kaVec3(-8, -8, -8), kaVec3(8, 8, 8)));
	defaultClipModel.LoadModel(trm);
}

clipSector_s *kaClip::CreateClipSectors_r(const int depth, const kaBounds &bounds, kaVec3 &maxSector) {
	clipSector_s *anode = &clipSectors[numClipSectors++];
	if (depth == MAX_SECTOR_DEPTH) {
		anode->axis = -1;
		anode->children[0] = anode->children[1] = nullptr;
		for (int i = 0; i < 3; i++) {
			if (bounds[1][i] - bounds[0][i] > maxSector[i]) {
				maxSector[i] = bounds[1][i] - bounds[0][i];
			}
		}
		return anode;
	}
	const kaVec3 size = bounds[1] - bounds[0];
	if (size[0] >= size[1] && size[0] >= size[2]) {
		anode->axis = 0;
	} else if (size[1] >= size[0] && size[1] >= size[2]) {
		anode->axis = 1;
	} else {
		anode->axis = 2;
	}
	anode->dist = 0.5f * (bounds[1][anode->axis] + bounds[0][anode->axis]);

	kaBounds front = bounds;
	kaBounds back = bounds;
	front[0][anode->axis] = back[1][anode->axis] = anode->dist;
	anode->children[0] = CreateClipSectors_r(depth + 1, front, maxSector);
	anode->children[1] = CreateClipSectors_r(depth + 1, back, maxSector);
	anode->children[0]->parentOffset = int(anode->children[0] - anode);
	anode->children[1]->parentOffset = int(anode->children[1] - anode);
	return anode;
}

void kaClip::ClipModelsTouchingBounds_r(const clipSector_s *node, listParms_s &parms) const {
	// a part of the tree without links adds nothing; the rest is walked in
	// the same order as the whole tree would be
	while (node->axis != -1) {
		if (!node->numLinks) {
			return;
		}
		// children[0] is the next sector in the array; children[1] is far
		// off, so its load starts before the side is known
		Prefetch(node->children[1]);
		const int axis = node->axis;
		const float dist = node->dist;
		// bit 0 wholly above, bit 1 wholly below (the bounds are ordered, so
		// never both): the child is taken by index, not by a branch that
		// follows the searches at random
		const unsigned sides = unsigned(parms.bounds[0][axis] > dist) | (unsigned(parms.bounds[1][axis] < dist) << 1);
		// a child without links adds nothing: it is not even read
		const int above = node->numLinksAbove;
		const int below = node->numLinks - above;
		if (sides == 0) {
			if (above) {
				ClipModelsTouchingBounds_r(node->children[0], parms);
			}
			if (!below) {
				return;
			}
			node = node->children[1];
			continue;
		}
		const unsigned side = sides >> 1;
		if (!(side ? below : above)) {
			return;
		}
		node = node->children[side];
	}
	if (!ListSectorLinks(node, parms)) {
		gameCore->Warning("kaClip::ClipModelsTouchingBounds_r: max count");
	}
}

bool kaClip::ListSectorLinks(const clipSector_s *leaf, listParms_s &parms) const {
	for (const clipLink_s *link = leaf->clipLinks; link; link = link->nextInSector) {
		// the contents first, then the bounds, both from the link: in a
		// crowd most links are of models of other contents (or out of the
		// searches), and the model is read only for those left
		if (!(link->contents & parms.contentMask)) {
			continue;
		}
		const kaBounds &b = link->absBounds;
		if (b[0][0] > parms.bounds[1][0] || b[1][0] < parms.bounds[0][0] || b[0][1] > parms.bounds[1][1] ||
			b[1][1] < parms.bounds[0][1] || b[0][2] > parms.bounds[1][2] || b[1][2] < parms.bounds[0][2]) {
			continue;
		}
		kaClipModel *check = link->clipModel;
		if (check->touchCount == touchCount) {
			continue;
		}
		if (parms.count >= parms.maxCount) {
			return false;
		}
		check->touchCount = touchCount;
		parms.list[parms.count++] = check;
	}
	return true;
}

void kaClip::ClipModelsAlongPath_r(const clipSector_s *node, float t0, float t1, pathParms_s &parms) const {
	while (node->axis != -1) {
		if (!node->numLinks) {
			return;
		}
		Prefetch(node->children[1]);
		const int axis = node->axis;
		const float dist = node->dist;
		const int above = node->numLinksAbove;
		bool toAbove = above != 0;
		bool toBelow = node->numLinks != above;
		// the parts of the path from which the shape reaches each side; the
		// leaves test the links against the box. Render models are traced
		// along the whole path widened by a radius: where they are, the
		// box's sides are taken
		float a0 = t0, a1 = t1, b0 = t0, b1 = t1;
		if (!node->numRenderLinks) {
			const float inverse = parms.inverse[axis];
			const float s = parms.start[axis];
			const float fromAbove = (dist - parms.reachAbove[axis] - s) * inverse;
			const float fromBelow = (dist + parms.reachBelow[axis] - s) * inverse;
			const bool rising = inverse > 0.0f, falling = inverse < 0.0f;
			a0 = rising ? std::max(t0, fromAbove) : t0;
			a1 = falling ? std::min(t1, fromAbove) : t1;
			b0 = falling ? std::max(t0, fromBelow) : t0;
			b1 = rising ? std::min(t1, fromBelow) : t1;
			const bool still = !rising && !falling;
			toAbove &= a0 <= a1 && (!still || s + parms.reachAbove[axis] >= dist);
			toBelow &= b0 <= b1 && (!still || s - parms.reachBelow[axis] <= dist);
		} else {
			toAbove &= !(parms.list.bounds[1][axis] < dist);
			toBelow &= !(parms.list.bounds[0][axis] > dist);
		}
		if (toAbove && toBelow) {
			ClipModelsAlongPath_r(node->children[0], a0, a1, parms);
		} else if (toAbove) {
			node = node->children[0];
			t0 = a0;
			t1 = a1;
			continue;
		} else if (!toBelow) {
			return;
		}
		node = node->children[1];
		t0 = b0;
		t1 = b1;
	}
	parms.full |= !ListSectorLinks(node, parms.list);
}

int kaClip::ClipModelsAlongPath(const kaBounds &bounds, const kaBounds &shape, const kaVec3 &start,
	const kaVec3 &delta, float fraction, int contentMask, kaClipModel **clipModelList) {
	pathParms_s parms;
	if (!StartSearch(bounds, contentMask, clipModelList, MAX_PATH_MODELS, parms.list)) {
		return 0;
	}
	parms.full = false;
	parms.start = start;
	const kaVec3 margin(PATH_MARGIN, PATH_MARGIN, PATH_MARGIN);
	parms.reachAbove = shape[1] + vec3_boxEpsilon + margin;
	parms.reachBelow = vec3_boxEpsilon + margin - shape[0];
	for (int i = 0; i < 3; i++) {
		parms.inverse[i] = kaMath::Fabs(delta[i]) < PATH_STILL ? 0.0f : 1.0f / delta[i];
	}
	ClipModelsAlongPath_r(clipSectors, 0.0f, fraction, parms);
	if (parms.full) {
		return -1;
	}
	// the leaves hold models the shape passes by; render models are traced
	// along the whole path widened by a radius, and kept
	const kaVec3 end = start + delta * fraction;
	int num = 0;
	for (int i = 0; i < parms.list.count; i++) {
		kaClipModel *model = clipModelList[i];
		const kaBounds reach(model->absBounds[0] - parms.reachAbove, model->absBounds[1] + parms.reachBelow);
		if (model->renderModelHandle != -1 || reach.LineIntersection(start, end)) {
			clipModelList[num++] = model;
		}
	}
	// a model may be met first in a leaf after the one the search of the
	// bounds meets it in, when the path passes that one by
	SortInSearchOrder(clipModelList, num, parms.list.bounds);
	return num;
}

uint64_t kaClip::SearchOrder(const kaClipModel *model, const kaBounds &searched) const {
	// the search lists the model in the first leaf it reaches holding it: the
	// leaf at the top corner of where the model and the search overlap, as
	// the search takes the upper side of every split first
	const clipSector_s *node = LeafAtTop(LowerTop(model->absBounds, searched));
	uint64_t place = 0;
	for (const clipLink_s *link = node->clipLinks; link && link->clipModel != model; link = link->nextInSector) {
		place++;
	}
	return (uint64_t(node - clipSectors) << 32) | place;
}

void kaClip::SortInSearchOrder(kaClipModel **clipModelList, int num, const kaBounds &searched) const {
	uint64_t order[MAX_PATH_MODELS];
	// each model's place from the stamps of its own few links, in the order
	// its place in the leaf's list gives; the leaves' lists, which in a crowd
	// hold most of it, are walked only when a stamp ran past what a key holds
	bool stamped = true;
	for (int i = 0; i < num; i++) {
		order[i] = LinkOrder(clipModelList[i], searched);
		stamped &= order[i] != ~uint64_t(0);
	}
	if (!stamped) {
		for (int i = 0; i < num; i++) {
			order[i] = SearchOrder(clipModelList[i], searched);
		}
	}
	// few, and mostly in order already
	for (int i = 1; i < num; i++) {
		const uint64_t key = order[i];
		kaClipModel *model = clipModelList[i];
		int j = i;
		for (; j > 0 && order[j - 1] > key; j--) {
			order[j] = order[j - 1];
			clipModelList[j] = clipModelList[j - 1];
		}
		order[j] = key;
		clipModelList[j] = model;
	}
}

int kaClip::ClipModelsTouchingBounds(const kaBounds &bounds, int contentMask, kaClipModel **clipModelList,
	int maxCount) {
	listParms_s parms;
	if (!StartSearch(bounds, contentMask, clipModelList, maxCount, parms)) {
		return 0;
	}
	ClipModelsTouchingBounds_r(clipSectors, parms);
	return parms.count;
}

int kaClip::TraceModelsTouchingBounds(const kaBounds &bounds, int contentMask, kaClipModel **clipModelList,
	int maxCount) {
	listParms_s parms;
	if (!StartSearch(bounds, contentMask, clipModelList, maxCount, parms)) {
		return 0;
	}
	const kaBounds &s = parms.bounds;
	// the linked models come by topOrder: those the search reaches above keep
	// it and go to the list in that order; the others, with an order of
	// their own, are sorted apart and merged in
	std::vector<std::pair<uint64_t, kaClipModel *>> &apart = orderScratch;
	apart.clear();
	int listed = 0;
	int num = 0;
	for (kaClipModel *model : linkedModels) {
		// the tests of ListSectorLinks, on the bounds the links were made
		// with, which the model keeps beside its other fields read here; the
		// contents first, which refuse about half a crowd's models (the
		// bounds reach over most of it)
		if (model->unsearched || !(model->contents & contentMask)) {
			continue;
		}
		const kaBounds &b = model->absBounds;
		if (b[0][0] > s[1][0] || b[1][0] < s[0][0] || b[0][1] > s[1][1] || b[1][1] < s[0][1] || b[0][2] > s[1][2] ||
			b[1][2] < s[0][2]) {
			continue;
		}
		if (++listed > maxCount) {
			return -1;
		}
		if (model->traceModelIndex == -1 || !model->entity) {
			continue;
		}
		// a bound that is not finite is linked where the order below does
		// not say
		if (!model->linkedFinite) {
			return -1;
		}
		const uint64_t order = LinkOrder(model, s);
		if (order == ~uint64_t(0)) {
			return -1;
		}
		if (order == model->topOrder) {
			clipModelList[num++] = model;
		} else {
			apart.emplace_back(order, model);
		}
	}
	if (apart.empty()) {
		return num;
	}
	std::sort(apart.begin(), apart.end());
	// merged from the back, into the room the models apart take
	int i = num - 1;
	int j = int(apart.size()) - 1;
	for (int k = num + j; j >= 0; k--) {
		if (i >= 0 && clipModelList[i]->topOrder > apart[size_t(j)].first) {
			clipModelList[k] = clipModelList[i--];
		} else {
			clipModelList[k] = apart[size_t(j--)].second;
		}
	}
	return num + int(apart.size());
}

uint64_t kaClip::LowerLinkOrder(const kaClipModel *model, const kaBounds &searched) const {
	return OrderInLeaf(model, LeafAtTop(LowerTop(model->absBounds, searched)));
}

uint64_t kaClip::TopLinkOrder(const kaClipModel *model) const {
	return OrderInLeaf(model, LeafAtTop(model->absBounds[1]));
}

const clipSector_s *kaClip::LeafAtTop(const kaVec3 &top) const {
	// a search takes the upper side of every split first, and a model is
	// linked on the upper side when its top reaches the split
	const clipSector_s *node = clipSectors;
	while (node->axis != -1) {
		node = node->children[top[node->axis] < node->dist ? 1 : 0];
	}
	return node;
}

uint64_t kaClip::OrderInLeaf(const kaClipModel *model, const clipSector_s *leaf) const {
	// the model's own few links rather than the leaf's list, which in a
	// crowd holds most of it; a later stamp sorts first, as in the leaf
	for (const clipLink_s *link = model->clipLinks; link; link = link->nextLink) {
		if (link->sector == leaf) {
			if (link->stamp > LINK_STAMP_MASK) {
				return ~uint64_t(0);
			}
			return (uint64_t(leaf - clipSectors) << LINK_STAMP_BITS) | (LINK_STAMP_MASK - link->stamp);
		}
	}
	return ~uint64_t(0);
}

bool kaClip::StartSearch(const kaBounds &bounds, int contentMask, kaClipModel **clipModelList, int maxCount,
	listParms_s &parms) {
	// inverted bounds, or a place gone not-a-number, touch nothing
	if (!(bounds[0][0] <= bounds[1][0] && bounds[0][1] <= bounds[1][1] && bounds[0][2] <= bounds[1][2])) {
		return false;
	}
	parms.bounds[0] = bounds[0] - vec3_boxEpsilon;
	parms.bounds[1] = bounds[1] + vec3_boxEpsilon;
	parms.contentMask = contentMask;
	parms.list = clipModelList;
	parms.count = 0;
	parms.maxCount = maxCount;
	touchCount++;
	return clipSectors != nullptr;
}

int kaClip::EntitiesTouchingBounds(const kaBounds &bounds, int contentMask, kaEntity **entityList, int maxCount) {
	kaClipModel *clipModelList[MAX_GENTITIES];
	const int count = ClipModelsTouchingBounds(bounds, contentMask, clipModelList, MAX_GENTITIES);
	int entCount = 0;
	for (int i = 0; i < count; i++) {
		kaEntity *ent = clipModelList[i]->entity;
		int j;
		for (j = 0; j < entCount && entityList[j] != ent; j++) {
		}
		if (j < entCount) {
			continue;
		}
		if (entCount >= maxCount) {
			gameCore->Warning("kaClip::EntitiesTouchingBounds: max count");
			return entCount;
		}
		entityList[entCount++] = ent;
	}
	return entCount;
}

bool kaClip::GetModelContactFeature(const contactInfo_t &contact, const kaClipModel *clipModel,
	kaFixedWinding &winding) const {
	winding.Clear();
	cmHandle_t handle = 0;
	if (clipModel) {
		if (clipModel->renderModelHandle != -1) {
			winding += kaVec5(contact.point, kaVec2(0.0f, 0.0f));
			return true;
		}
		if (clipModel->traceModelIndex != -1) {
			handle = collisionModelManager->SetupTrmModel(
				*kaClipModel::GetCachedTraceModel(clipModel->traceModelIndex), clipModel->material);
		} else {
			handle = clipModel->collisionModelHandle;
		}
	}

	if (handle != -1) {
		kaVec3 start, end;
		switch (contact.type) {
		case CONTACT_EDGE:
			if (collisionModelManager->GetModelEdge(handle, contact.modelFeature, start, end)) {
				winding += start;
				winding += end;
			}
			break;
		case CONTACT_MODEL_VERTEX:
			if (collisionModelManager->GetModelVertex(handle, contact.modelFeature, start)) {
				winding += start;
			}
			break;
		case CONTACT_TRM_VERTEX:
			collisionModelManager->GetModelPolygon(handle, contact.modelFeature, winding);
			break;
		default:
			break;
		}
	}

	if (clipModel) {
		for (int i = 0; i < winding.GetNumPoints(); i++) {
			kaVec3 &p = winding[i].ToVec3();
			p = p * clipModel->axis + clipModel->origin;
		}
	}
	return true;
}

void kaClip::PrintStatistics() {
	common->Printf("t = %-3d, r = %-3d, m = %-3d, render = %-3d, contents = %-3d, contacts = %-3d\n",
		numTranslations, numRotations, numMotions, numRenderModelTraces, numContents, numContacts);
	numTranslations = numRotations = numMotions = numRenderModelTraces = numContents = numContacts = 0;
}

void kaClip::DrawClipModels(const kaVec3 &eye, const float radius, const kaEntity *passEntity) {
	const kaVec3 extent(radius, radius, radius);
	kaClipModel *clipModelList[MAX_GENTITIES];
	const int num = ClipModelsTouchingBounds(kaBounds(eye - extent, eye + extent), -1, clipModelList, MAX_GENTITIES);
	kaRenderWorld *renderWorld = gameCore->GetRenderWorld();
	for (int i = 0; i < num; i++) {
		const kaClipModel *clipModel = clipModelList[i];
		if (clipModel->entity == passEntity) {
			continue;
		}
		if (clipModel->renderModelHandle != -1) {
			if (renderWorld) {
				renderWorld->DebugBounds(colorCyan, clipModel->absBounds, vec3_origin, 0);
			}
		} else {
			collisionModelManager->DrawModel(clipModel->Handle(), clipModel->origin, clipModel->axis, eye, radius);
		}
	}
}

bool kaClip::DrawModelContactFeature(const contactInfo_t &contact, const kaClipModel *clipModel,
	int lifetime) const {
	kaRenderWorld *renderWorld = gameCore->GetRenderWorld();
	kaFixedWinding winding;
	if (!renderWorld || !GetModelContactFeature(contact, clipModel, winding)) {
		return false;
	}
	kaMat3 axis = contact.normal.ToMat3();
	const int numPoints = winding.GetNumPoints();
	if (numPoints == 1) {
		const kaVec3 p = winding[0].ToVec3();
		renderWorld->DebugLine(colorCyan, p, p + 2.0f * axis[0], lifetime);
		renderWorld->DebugLine(colorWhite, p - axis[1], p + axis[1], lifetime);
		renderWorld->DebugLine(colorWhite, p - axis[2], p + axis[2], lifetime);
	} else {
		for (int i = 0; i < numPoints; i++) {
			renderWorld->DebugLine(colorCyan, winding[i].ToVec3(), winding[(i + 1) % numPoints].ToVec3(), lifetime);
		}
	}
	const kaVec3 textOrigin = winding.GetCenter() + 4.0f * axis[2];
	axis[0] = -axis[0];
	axis[2] = -axis[2];
	renderWorld->DrawText(contact.material ? contact.material->GetName() : "", textOrigin, 0.1f, colorWhite, axis, 1,
		5000);
	return true;
}
