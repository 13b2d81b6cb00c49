// The clip world's queries: translations, rotations and motions of points
// and clip models, contents and contacts, against the world model and the
// linked clip models of the entities, and against single models.
#include "vesk/physics/Clip.h"

#include <algorithm>

#include "framework/services/RenderWorld.h"
#include "renderer/material/Material.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/physics/Physics.h"

namespace {

// Clip models move at most this far in one trace; longer moves are refused.
const float MAX_TRACE_TRANSLATION = 4096.0f;

// The contact of a clip model's trace names its entity and its id.
void NameContact(trace_t &trace, const kaClipModel *touch) {
	trace.contact.entityNum = gameCore->GetEntityNumber(touch->GetEntity());
	trace.contact.id = touch->GetId();
}

// The bounds a point or trace model sweeps moving by the translation.
void SweptBounds(const kaTraceModel *trm, const kaVec3 &start, const kaMat3 &trmAxis, const kaVec3 &translation,
	kaBounds &bounds) {
	if (!trm) {
		bounds.FromPointTranslation(start, translation);
		return;
	}
	bounds.FromBoundsTranslation(trm->bounds, start, trmAxis, translation);
}

// The moving shape's box about its origin.
kaBounds ShapeBounds(const kaTraceModel *trm, const kaMat3 &trmAxis) {
	kaBounds shape;
	if (trm) {
		shape.FromTransformedBounds(trm->bounds, vec3_origin, trmAxis);
	} else {
		shape.Zero();
	}
	return shape;
}

// Whether a shape with the box about its origin, moved from start towards
// end up to the fraction, can meet a model inside the bounds: the path of
// its origin against the bounds grown by the shape (and by the clip world's
// epsilon, so that what the collision model calls touching is kept).
bool CanReach(const kaBounds &shape, const kaVec3 &start, const kaVec3 &end, float fraction, const kaBounds &bounds) {
	const kaBounds reach(bounds[0] - shape[1] - vec3_boxEpsilon, bounds[1] - shape[0] + vec3_boxEpsilon);
	return reach.LineIntersection(start, start + (end - start) * fraction);
}

// Whether the trace model is an upright box: the box's eight corners and
// faces whose normals lie along the axes, as a box is set up.
bool IsUprightBox(const kaTraceModel *trm) {
	if (!trm || trm->type != TRMS_BOX || trm->numVerts != 8 || trm->numPolys != 6) {
		return false;
	}
	for (int i = 0; i < trm->numVerts; i++) {
		for (int k = 0; k < 3; k++) {
			const float c = trm->verts[i][k];
			if (c != trm->bounds[0][k] && c != trm->bounds[1][k]) {
				return false;
			}
		}
	}
	for (int i = 0; i < trm->numPolys; i++) {
		const kaVec3 &n = trm->polys[i].normal;
		if (int(n.x == 0.0f) + int(n.y == 0.0f) + int(n.z == 0.0f) != 2) {
			return false;
		}
	}
	return true;
}

// How far apart on an axis two upright boxes must be, and how far apart
// their faces on the other axes, for PushedApart: far above what the
// collision model's rounding blurs between them.
const float APART_GAP = 0.125f;
const float APART_FACES = 0.01f;

// Whether an upright box at start, pushed along the axis `along` (delta has
// no other part), and an upright box at origin have no contact. They have
// none when on another axis they are wholly apart and the push does not
// close the gap: every contact the collision model reports, the quarter unit
// short of the surface included, needs one box's feature to meet the other
// box's face or edge moved along the push. That holds to the bit only while
// the features it tests are not in one plane with the push, where the
// crossing tests it asks come out of rounding: the faces on the axes across
// the push must not lie level with each other's.
bool PushedApart(const kaBounds &box, const kaVec3 &start, int along, const kaBounds &other, const kaVec3 &origin) {
	bool apart = false;
	for (int k = 0; k < 3; k++) {
		if (k == along) {
			continue;
		}
		const float lo = start[k] + box[0][k], hi = start[k] + box[1][k];
		const float otherLo = origin[k] + other[0][k], otherHi = origin[k] + other[1][k];
		if (hi + APART_GAP < otherLo || lo - APART_GAP > otherHi) {
			apart = true;
			continue;
		}
		for (const float face : {lo, hi}) {
			if (kaMath::Fabs(face - otherLo) <= APART_FACES || kaMath::Fabs(face - otherHi) <= APART_FACES) {
				return false;
			}
		}
	}
	return apart;
}

// The axis of a push along one axis only, or -1.
int PushAxis(const kaVec3 &delta) {
	const int zeros = int(delta.x == 0.0f) + int(delta.y == 0.0f) + int(delta.z == 0.0f);
	if (zeros != 2) {
		return -1;
	}
	return delta.x != 0.0f ? 0 : (delta.y != 0.0f ? 1 : 2);
}

// The world's part of a trace names the world when something was hit.
void NameWorldContact(trace_t &trace) {
	trace.contact.entityNum = trace.fraction != 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
	trace.contact.id = 0;
}

}  // namespace

int kaClip::GetTraceClipModels(const kaBounds &bounds, int contentMask, const kaEntity *passEntity,
	kaClipModel **clipModelList) {
	const int num = ClipModelsTouchingBounds(bounds, contentMask, clipModelList, MAX_GENTITIES);
	RemovePassModels(clipModelList, num, passEntity);
	return num;
}

int kaClip::GetTranslationClipModels(const kaBounds &bounds, const kaTraceModel *trm, const kaMat3 &trmAxis,
	const kaVec3 &start, const kaVec3 &delta, float fraction, int contentMask, const kaEntity *passEntity,
	kaClipModel **clipModelList) {
	if (!clipSectors || !clipSectors->numLinks) {
		return 0;
	}
	const int num =
		ClipModelsAlongPath(bounds, ShapeBounds(trm, trmAxis), start, delta, fraction, contentMask, clipModelList);
	if (num < 0) {
		return GetTraceClipModels(bounds, contentMask, passEntity, clipModelList);
	}
	RemovePassModels(clipModelList, num, passEntity);
	return num;
}

void kaClip::RemovePassModels(kaClipModel **clipModelList, int num, const kaEntity *passEntity) const {
	if (!passEntity) {
		return;
	}
	// what the pass entity's first clip model ignores is ignored too
	const kaEntity *passOwner = nullptr;
	const kaPhysics *passPhysics = gameCore->GetPhysics(passEntity);
	if (passPhysics && passPhysics->GetNumClipModels() > 0) {
		passOwner = passPhysics->GetClipModel(0)->GetOwner();
	}
	for (int i = 0; i < num; i++) {
		const kaClipModel *cm = clipModelList[i];
		if (cm->entity == passEntity || (passOwner && cm->entity == passOwner)) {
			clipModelList[i] = nullptr;
		} else if (cm->owner && (cm->owner == passEntity || cm->owner == passOwner)) {
			clipModelList[i] = nullptr;
		}
	}
}

const kaTraceModel *kaClip::TraceModelForClipModel(const kaClipModel *mdl) const {
	if (!mdl) {
		return nullptr;
	}
	if (!mdl->IsTraceModel()) {
		if (mdl->entity) {
			gameCore->Error("TraceModelForClipModel: clip model %d on '%s' is not a trace model\n", mdl->id,
				gameCore->GetEntityName(mdl->entity));
		}
		gameCore->Error("TraceModelForClipModel: clip model %d is not a trace model\n", mdl->id);
	}
	return kaClipModel::GetCachedTraceModel(mdl->traceModelIndex);
}

bool kaClip::IsWorld(const kaEntity *ent) {
	return ent && gameCore->GetEntityNumber(ent) == ENTITYNUM_WORLD;
}

void kaClip::EmptyTrace(trace_t &results, const kaVec3 &end, const kaMat3 &endAxis) {
	results.fraction = 1.0f;
	results.endPos = end;
	results.endAxis = endAxis;
	results.contact = contactInfo_t();
	results.contact.entityNum = ENTITYNUM_NONE;
}

bool kaClip::TestHugeTranslation(trace_t &results, const kaClipModel *mdl, const kaVec3 &start, const kaVec3 &end,
	const kaMat3 &trmAxis) const {
	if (!mdl || (end - start).LengthSqr() <= MAX_TRACE_TRANSLATION * MAX_TRACE_TRANSLATION) {
		return false;
	}
	// refused where it stands, naming nothing it could have hit
	results.fraction = 0.0f;
	results.endPos = start;
	results.endAxis = trmAxis;
	results.contact = contactInfo_t();
	results.contact.point = start;
	results.contact.entityNum = ENTITYNUM_NONE;
	if (mdl->entity) {
		gameCore->Warning("huge translation for clip model %d on entity %d '%s'\n", mdl->id,
			gameCore->GetEntityNumber(mdl->entity), gameCore->GetEntityName(mdl->entity));
	} else {
		gameCore->Warning("huge translation for clip model %d\n", mdl->id);
	}
	gameCore->Warning("  from (%.2f %.2f %.2f) to (%.2f %.2f %.2f)\n", start.x, start.y, start.z, end.x, end.y,
		end.z);
	return true;
}

void kaClip::TranslationWorld(trace_t &results, const kaVec3 &start, const kaVec3 &end, const kaTraceModel *trm,
	const kaMat3 &trmAxis, int contentMask, const kaEntity *passEntity) {
	if (IsWorld(passEntity)) {
		EmptyTrace(results, end, trmAxis);
		return;
	}
	numTranslations++;
	collisionModelManager->Translation(&results, start, end, trm, trmAxis, contentMask, 0, vec3_origin,
		mat3_identity);
	NameWorldContact(results);
}

void kaClip::RotationWorld(trace_t &results, const kaVec3 &start, const kaRotation &rotation,
	const kaTraceModel *trm, const kaMat3 &trmAxis, int contentMask, const kaEntity *passEntity) {
	if (IsWorld(passEntity)) {
		EmptyTrace(results, start, trmAxis * rotation.ToMat3());
		return;
	}
	numRotations++;
	collisionModelManager->Rotation(&results, start, rotation, trm, trmAxis, contentMask, 0, vec3_origin,
		mat3_identity);
	NameWorldContact(results);
}

void kaClip::TranslationCandidates(trace_t &results, const kaVec3 &start, const kaVec3 &end,
	const kaTraceModel *trm, const kaMat3 &trmAxis, int contentMask, kaClipModel **clipModelList, int num) {
	if (num == 0) {
		return;  // not even the shape's box is needed
	}
	// a candidate the moving shape cannot reach on its way (up to the world's
	// hit) is not handed to the collision model. Not only the way up to the
	// nearest hit so far: a face met at a grazing angle stops the move a
	// quarter unit off its plane, which can lie far before the face along
	// the move, so a model the move reaches only past that hit can still stop
	// it nearer.
	const float reach = results.fraction;
	const kaBounds shape = ShapeBounds(trm, trmAxis);
	float radius = -1.0f;  // not needed yet
	for (int i = 0; i < num; i++) {
		kaClipModel *touch = clipModelList[i];
		if (!touch) {
			continue;
		}
		trace_t trace;
		if (touch->renderModelHandle != -1) {
			numRenderModelTraces++;
			// render models are traced with the radius of the trace model
			if (radius < 0.0f) {
				radius = trm ? trm->bounds.GetRadius() : 0.0f;
			}
			TraceRenderModel(trace, start, end, radius, trmAxis, touch);
		} else {
			if (!CanReach(shape, start, end, reach, touch->absBounds)) {
				continue;
			}
			numTranslations++;
			collisionModelManager->Translation(&trace, start, end, trm, trmAxis, contentMask, touch->Handle(),
				touch->origin, touch->axis);
		}
		if (trace.fraction < results.fraction) {
			results = trace;
			NameContact(results, touch);
			if (results.fraction == 0.0f) {
				break;
			}
		}
	}
}

void kaClip::RotationCandidates(trace_t &results, const kaVec3 &start, const kaRotation &rotation,
	const kaTraceModel *trm, const kaMat3 &trmAxis, int contentMask, kaClipModel **clipModelList, int num) {
	for (int i = 0; i < num; i++) {
		kaClipModel *touch = clipModelList[i];
		// render models are never turned against
		if (!touch || touch->renderModelHandle != -1) {
			continue;
		}
		numRotations++;
		trace_t trace;
		collisionModelManager->Rotation(&trace, start, rotation, trm, trmAxis, contentMask, touch->Handle(),
			touch->origin, touch->axis);
		if (trace.fraction < results.fraction) {
			results = trace;
			NameContact(results, touch);
			if (results.fraction == 0.0f) {
				break;
			}
		}
	}
}

bool kaClip::Translation(trace_t &results, const kaVec3 &start, const kaVec3 &end, const kaClipModel *mdl,
	const kaMat3 &trmAxis, int contentMask, const kaEntity *passEntity) {
	if (TestHugeTranslation(results, mdl, start, end, trmAxis)) {
		return true;
	}
	const kaTraceModel *trm = TraceModelForClipModel(mdl);
	TranslationWorld(results, start, end, trm, trmAxis, contentMask, passEntity);
	if (results.fraction == 0.0f) {
		return true;
	}

	// the world's hit bounds the search for entities
	kaBounds traceBounds;
	SweptBounds(trm, start, trmAxis, results.endPos - start, traceBounds);
	kaClipModel *clipModelList[MAX_GENTITIES];
	const int num = GetTranslationClipModels(traceBounds, trm, trmAxis, start, end - start, results.fraction,
		contentMask, passEntity, clipModelList);
	TranslationCandidates(results, start, end, trm, trmAxis, contentMask, clipModelList, num);
	return results.fraction < 1.0f;
}

bool kaClip::TranslationEntities(trace_t &results, const kaVec3 &start, const kaVec3 &end, const kaClipModel *mdl,
	const kaMat3 &trmAxis, int contentMask, const kaEntity *passEntity) {
	if (TestHugeTranslation(results, mdl, start, end, trmAxis)) {
		return true;
	}
	const kaTraceModel *trm = TraceModelForClipModel(mdl);
	EmptyTrace(results, end, trmAxis);

	kaBounds traceBounds;
	SweptBounds(trm, start, trmAxis, end - start, traceBounds);
	kaClipModel *clipModelList[MAX_GENTITIES];
	const int num = GetTranslationClipModels(traceBounds, trm, trmAxis, start, end - start, 1.0f, contentMask,
		passEntity, clipModelList);
	TranslationCandidates(results, start, end, trm, trmAxis, contentMask, clipModelList, num);
	return results.fraction < 1.0f;
}

bool kaClip::Rotation(trace_t &results, const kaVec3 &start, const kaRotation &rotation, const kaClipModel *mdl,
	const kaMat3 &trmAxis, int contentMask, const kaEntity *passEntity) {
	const kaTraceModel *trm = TraceModelForClipModel(mdl);
	RotationWorld(results, start, rotation, trm, trmAxis, contentMask, passEntity);
	if (results.fraction == 0.0f) {
		return true;
	}

	kaBounds traceBounds;
	if (!trm) {
		traceBounds.FromPointRotation(start, rotation);
	} else {
		traceBounds.FromBoundsRotation(trm->bounds, start, trmAxis, rotation);
	}
	kaClipModel *clipModelList[MAX_GENTITIES];
	const int num = GetTraceClipModels(traceBounds, contentMask, passEntity, clipModelList);
	RotationCandidates(results, start, rotation, trm, trmAxis, contentMask, clipModelList, num);
	return results.fraction < 1.0f;
}

bool kaClip::Motion(trace_t &results, const kaVec3 &start, const kaVec3 &end, const kaRotation &rotation,
	const kaClipModel *mdl, const kaMat3 &trmAxis, int contentMask, const kaEntity *passEntity) {
	assert( rotation.GetOrigin() == start );
	if (TestHugeTranslation(results, mdl, start, end, trmAxis)) {
		return true;
	}
	if (!mdl || rotation.GetAngle() == 0.0f || rotation.GetVec() == vec3_origin) {
		if (start != end) {
			return Translation(results, start, end, mdl, trmAxis, contentMask, passEntity);
		}
		EmptyTrace(results, start, trmAxis);
		return false;
	}
	if (start == end) {
		return Rotation(results, start, rotation, mdl, trmAxis, contentMask, passEntity);
	}

	const kaTraceModel *trm = TraceModelForClipModel(mdl);
	kaClipModel *clipModelList[MAX_GENTITIES];
	int num = -1;  // not gathered yet

	// the translation, with candidates from the bounds the whole motion sweeps
	trace_t translationalTrace;
	TranslationWorld(translationalTrace, start, end, trm, trmAxis, contentMask, passEntity);
	if (translationalTrace.fraction != 0.0f) {
		kaBounds traceBounds;
		traceBounds.FromBoundsRotation(trm->bounds, start, trmAxis, rotation);
		const kaVec3 dir = translationalTrace.endPos - start;
		for (int i = 0; i < 3; i++) {
			if (dir[i] < 0.0f) {
				traceBounds[0][i] += dir[i];
			} else {
				traceBounds[1][i] += dir[i];
			}
		}
		num = GetTraceClipModels(traceBounds, contentMask, passEntity, clipModelList);
		TranslationCandidates(translationalTrace, start, end, trm, trmAxis, contentMask, clipModelList, num);
	}

	// the rotation about the position reached
	const kaVec3 reached = translationalTrace.endPos;
	kaRotation endRotation = rotation;
	endRotation.SetOrigin(reached);
	trace_t rotationalTrace;
	RotationWorld(rotationalTrace, reached, endRotation, trm, trmAxis, contentMask, passEntity);
	if (rotationalTrace.fraction != 0.0f) {
		if (num < 0) {
			kaBounds traceBounds;
			traceBounds.FromBoundsRotation(trm->bounds, reached, trmAxis, endRotation);
			num = GetTraceClipModels(traceBounds, contentMask, passEntity, clipModelList);
		}
		RotationCandidates(rotationalTrace, reached, endRotation, trm, trmAxis, contentMask, clipModelList, num);
	}

	if (rotationalTrace.fraction >= 1.0f) {
		results = translationalTrace;
		results.endAxis = rotationalTrace.endAxis;
	} else {
		results = rotationalTrace;
	}
	results.fraction = std::max(translationalTrace.fraction, rotationalTrace.fraction);
	return translationalTrace.fraction < 1.0f || rotationalTrace.fraction < 1.0f;
}

int kaClip::Contacts(contactInfo_t *contacts, const int maxContacts, const kaVec3 &start, const kaVec6 &dir,
	const float depth, const kaClipModel *mdl, const kaMat3 &trmAxis, int contentMask,
	const kaEntity *passEntity) {
	const kaTraceModel *trm = TraceModelForClipModel(mdl);
	int count = 0;
	if (!IsWorld(passEntity)) {
		numContacts++;
		count = collisionModelManager->Contacts(contacts, maxContacts, start, dir, depth, trm, trmAxis, contentMask,
			0, vec3_origin, mat3_identity);
		for (int i = 0; i < count; i++) {
			contacts[i].entityNum = ENTITYNUM_WORLD;
			contacts[i].id = 0;
		}
	}
	if (count >= maxContacts) {
		return count;
	}

	kaBounds traceBounds;
	if (!trm) {
		traceBounds[0] = start;
		traceBounds[1] = start;
	} else {
		traceBounds.FromTransformedBounds(trm->bounds, start, trmAxis);
	}
	traceBounds.ExpandSelf(depth);
	kaClipModel *clipModelList[MAX_GENTITIES];
	const int num = GetTraceClipModels(traceBounds, contentMask, passEntity, clipModelList);
	if (num == 0) {
		return count;
	}
	// the contacts are those of the shape pushed by the depth along the
	// direction; an upright box pushed along an axis has none with an
	// upright box it stays apart from
	const kaVec3 delta = (start + kaVec3(dir[0], dir[1], dir[2]) * depth) - start;
	const int along = trmAxis == mat3_identity && IsUprightBox(trm) ? PushAxis(delta) : -1;
	for (int i = 0; i < num; i++) {
		const kaClipModel *touch = clipModelList[i];
		if (!touch || touch->renderModelHandle != -1) {
			continue;
		}
		if (along >= 0 && touch->axis == mat3_identity) {
			// the crowd's boxes share one cached trace model, already asked
			const kaTraceModel *other = touch->GetTraceModel();
			if (other && PushedApart(trm->bounds, start, along, other->bounds, touch->origin) &&
				(other == trm || IsUprightBox(other))) {
				continue;
			}
		}
		numContacts++;
		const int n = collisionModelManager->Contacts(contacts + count, maxContacts - count, start, dir, depth,
			trm, trmAxis, contentMask, touch->Handle(), touch->origin, touch->axis);
		for (int j = 0; j < n; j++) {
			contacts[count].entityNum = gameCore->GetEntityNumber(touch->entity);
			contacts[count].id = touch->id;
			count++;
		}
		if (count >= maxContacts) {
			break;
		}
	}
	return count;
}

int kaClip::Contents(const kaVec3 &start, const kaClipModel *mdl, const kaMat3 &trmAxis, int contentMask,
	const kaEntity *passEntity) {
	const kaTraceModel *trm = TraceModelForClipModel(mdl);
	int contents = 0;
	if (!IsWorld(passEntity)) {
		numContents++;
		contents = collisionModelManager->Contents(start, trm, trmAxis, contentMask, 0, vec3_origin, mat3_identity);
	}

	kaBounds traceBounds;
	if (!trm) {
		traceBounds[0] = start;
		traceBounds[1] = start;
	} else if (trmAxis == mat3_identity) {
		traceBounds = trm->bounds + start;
	} else {
		traceBounds.FromTransformedBounds(trm->bounds, start, trmAxis);
	}
	kaClipModel *clipModelList[MAX_GENTITIES];
	const int num = GetTraceClipModels(traceBounds, -1, passEntity, clipModelList);
	for (int i = 0; i < num; i++) {
		const kaClipModel *touch = clipModelList[i];
		if (!touch || touch->renderModelHandle != -1) {
			continue;
		}
		// nothing to learn from a model whose contents are all found already
		if (!(touch->contents & contentMask) || (contents & touch->contents) == touch->contents) {
			continue;
		}
		numContents++;
		if (collisionModelManager->Contents(start, trm, trmAxis, -1, touch->Handle(), touch->origin, touch->axis)) {
			contents |= touch->contents & contentMask;
		}
	}
	return contents;
}

void kaClip::TranslationModel(trace_t &results, const kaVec3 &start, const kaVec3 &end, const kaClipModel *mdl,
	const kaMat3 &trmAxis, int contentMask, cmHandle_t model, const kaVec3 &modelOrigin, const kaMat3 &modelAxis) {
	const kaTraceModel *trm = TraceModelForClipModel(mdl);
	numTranslations++;
	collisionModelManager->Translation(&results, start, end, trm, trmAxis, contentMask, model, modelOrigin,
		modelAxis);
}

void kaClip::RotationModel(trace_t &results, const kaVec3 &start, const kaRotation &rotation,
	const kaClipModel *mdl, const kaMat3 &trmAxis, int contentMask, cmHandle_t model, const kaVec3 &modelOrigin,
	const kaMat3 &modelAxis) {
	const kaTraceModel *trm = TraceModelForClipModel(mdl);
	numRotations++;
	collisionModelManager->Rotation(&results, start, rotation, trm, trmAxis, contentMask, model, modelOrigin,
		modelAxis);
}

int kaClip::ContactsModel(contactInfo_t *contacts, const int maxContacts, const kaVec3 &start, const kaVec6 &dir,
	const float depth, const kaClipModel *mdl, const kaMat3 &trmAxis, int contentMask, cmHandle_t model,
	const kaVec3 &modelOrigin, const kaMat3 &modelAxis) {
	const kaTraceModel *trm = TraceModelForClipModel(mdl);
	numContacts++;
	return collisionModelManager->Contacts(contacts, maxContacts, start, dir, depth, trm, trmAxis, contentMask,
		model, modelOrigin, modelAxis);
}

int kaClip::ContentsModel(const kaVec3 &start, const kaClipModel *mdl, const kaMat3 &trmAxis, int contentMask,
	cmHandle_t model, const kaVec3 &modelOrigin, const kaMat3 &modelAxis) {
	const kaTraceModel *trm = TraceModelForClipModel(mdl);
	numContents++;
	return collisionModelManager->Contents(start, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);
}

int kaClip::ContentsWith(const kaVec3 &start, const kaClipModel *mdl, const kaMat3 &trmAxis,
	const kaClipModel *other) {
	if (other) {
		return ContentsModel(start, mdl, trmAxis, -1, other->Handle(), other->GetOrigin(), other->GetAxis());
	}
	return Contents(start, mdl, trmAxis, -1, nullptr);
}

void kaClip::TraceRenderModel(trace_t &trace, const kaVec3 &start, const kaVec3 &end, const float radius,
	const kaMat3 &trmAxis, kaClipModel *touch) {
	trace.fraction = 1.0f;
	if (!touch->absBounds.Expand(radius).LineIntersection(start, end)) {
		return;
	}
	const kaRenderWorld *renderWorld = gameCore->GetRenderWorld();
	modelTrace_s modelTrace;
	if (!renderWorld || !renderWorld->ModelTrace(modelTrace, touch->renderModelHandle, start, end, radius)) {
		return;
	}
	trace.fraction = modelTrace.fraction;
	trace.endPos = modelTrace.point;
	trace.endAxis = trmAxis;
	trace.contact = contactInfo_t();
	trace.contact.type = CONTACT_TRM_VERTEX;
	trace.contact.point = modelTrace.point;
	trace.contact.normal = modelTrace.normal;
	trace.contact.dist = modelTrace.point * modelTrace.normal;
	trace.contact.material = modelTrace.material;
	trace.contact.contents = modelTrace.material ? modelTrace.material->contentsFlags : 0;
	// the hit joint, as the contact id the calling trace reports
	touch->id = ~modelTrace.jointNumber;
}

