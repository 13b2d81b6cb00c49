// The collision model: the engine's description of everything that blocks
// movement. The manager holds the collision models of the loaded map (handle 0
// the world, then one per brush or patch entity, then the render models
// loaded on request) and answers translation and rotation traces, contents
// tests and contact queries of trace models or points against them. A model
// is never moved: each query names the model's origin and axis, is brought
// into the model's frame and answers in world space. The caller (the clip
// world) fills the contact's entity number and id.
#pragma once

#include "framework/ContentsFlags.h"
#include "kalib/bv/Bounds.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Rotation.h"
#include "kalib/math/Vector.h"

class kaMapEntity;
class kaMapFile;
class kaMaterial;

// The index of a model in the manager's table.
typedef int cmHandle_t;

// Map and render models take handles 0 to CM_MAX_MODELS - 1; the one slot
// after them holds the trace-model model that SetupTrmModel refills.
const int CM_MAX_MODELS = 2048;
const int CM_TRACE_MODEL_HANDLE = CM_MAX_MODELS;

// A trace keeps this far from what it hits.
const float CM_CONTACT_EPSILON = 0.25f;
// Longest translation of a trace model a single query accepts.
const float CM_MAX_TRANSLATION = 4096.0f;

enum contactType_t {
	CONTACT_NONE,          // nothing
	CONTACT_EDGE,          // a trace-model edge and a model edge (or a polygon pierced by an edge)
	CONTACT_MODEL_VERTEX,  // a model vertex and a trace-model polygon
	CONTACT_TRM_VERTEX,    // a trace-model vertex and a model polygon (or inside a brush)
};

struct contactInfo_t {
	int type;  // contactType_t
	kaVec3 point;
	kaVec3 normal;  // unit, faces the trace model
	float dist;     // normal * x = dist on the contact plane
	int contents;
	const kaMaterial *material;
	int modelFeature;  // vertex index, signed edge number or polygon identity, by type
	int trmFeature;    // trace-model vertex, edge or polygon index, by type
	int entityNum;     // the clip world's
	int id;            // the clip world's
};

struct trace_s {
	float fraction;  // 0 to 1; 1 when nothing was hit
	kaVec3 endPos;
	kaMat3 endAxis;
	contactInfo_t contact;  // meaningful when fraction < 1
};
typedef trace_s trace_t;

class kaCollisionModelManager {
public:
	virtual ~kaCollisionModelManager() {}

	// Loads or builds every model of the map.
	virtual void LoadMap(const kaMapFile *mapFile) = 0;
	virtual void FreeMap() = 0;

	// The handle of the named model, loading it when needed; 0 (the world's
	// handle) when it cannot be had.
	virtual cmHandle_t LoadModel(const char *modelName, const bool precache) = 0;
	// The trace model as the model of CM_TRACE_MODEL_HANDLE; a null material
	// means "_tracemodel".
	virtual cmHandle_t SetupTrmModel(const kaTraceModel &trm, const kaMaterial *material) = 0;
	// A custom trace model from a small closed collision model.
	virtual bool TrmFromModel(const char *modelName, kaTraceModel &trm) = 0;

	virtual const char *GetModelName(cmHandle_t model) const = 0;
	virtual bool GetModelBounds(cmHandle_t model, kaBounds &bounds) const = 0;
	virtual bool GetModelContents(cmHandle_t model, int &contents) const = 0;
	virtual bool GetModelVertex(cmHandle_t model, int vertexNum, kaVec3 &vertex) const = 0;
	virtual bool GetModelEdge(cmHandle_t model, int edgeNum, kaVec3 &start, kaVec3 &end) const = 0;
	virtual bool GetModelPolygon(cmHandle_t model, int polygonNum, kaFixedWinding &winding) const = 0;

	// Moves a trace model (a point when trm is null) from start to end.
	virtual void Translation(trace_t *results, const kaVec3 &start, const kaVec3 &end, const kaTraceModel *trm,
		const kaMat3 &trmAxis, int contentMask, cmHandle_t model, const kaVec3 &modelOrigin,
		const kaMat3 &modelAxis) = 0;
	// Turns a trace model (a point when trm is null) by the rotation.
	virtual void Rotation(trace_t *results, const kaVec3 &start, const kaRotation &rotation,
		const kaTraceModel *trm, const kaMat3 &trmAxis, int contentMask, cmHandle_t model,
		const kaVec3 &modelOrigin, const kaMat3 &modelAxis) = 0;
	// The contents a trace model (a point when trm is null) placed at start touches.
	virtual int Contents(const kaVec3 &start, const kaTraceModel *trm, const kaMat3 &trmAxis, int contentMask,
		cmHandle_t model, const kaVec3 &modelOrigin, const kaMat3 &modelAxis) = 0;
	// The contacts met moving the trace model depth along the linear part of dir.
	virtual int Contacts(contactInfo_t *contacts, const int maxContacts, const kaVec3 &start, const kaVec6 &dir,
		const float depth, const kaTraceModel *trm, const kaMat3 &trmAxis, int contentMask, cmHandle_t model,
		const kaVec3 &modelOrigin, const kaMat3 &modelAxis) = 0;

	virtual void DebugOutput(const kaVec3 &origin) = 0;
	virtual void DrawModel(cmHandle_t model, const kaVec3 &modelOrigin, const kaMat3 &modelAxis,
		const kaVec3 &viewOrigin, const float radius) = 0;
	// One model's statistics, or of all with -1.
	virtual void ModelInfo(cmHandle_t model) = 0;
	virtual void ListModels() = 0;
	virtual bool WriteCollisionModelForMapEntity(const kaMapEntity *mapEnt, const char *filename,
		const bool testTraceModel = true) = 0;
};

extern kaCollisionModelManager *collisionModelManager;
