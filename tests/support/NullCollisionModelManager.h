// A collision model manager without models: every look-up finds nothing (the
// handle 0, no bounds), traces hit nothing and nothing is in contact. Doubles
// derive from it and answer what they watch. Header only.
#pragma once

#include <cstring>

#include "cm/CollisionModel.h"
#include "kalib/math/Rotation.h"

namespace tavro_test {

// Gives fixed answers to the collision interface, so code that traces and tests contents can run
// with no map loaded. Translation and Rotation both pass their end pose to Unblocked, which fills
// in the caller's trace record. The model queries answer false and leave their output arguments as
// they were, so a caller must look at the return value before reading them. The class keeps no
// state, so calls may come in any order and none affects a later one.
class NullCollisionModelManager : public kaCollisionModelManager {
public:
	void LoadMap(const kaMapFile *) override {}
	void FreeMap() override {}
	cmHandle_t LoadModel(const char *, const bool) override { return 0; }
	cmHandle_t SetupTrmModel(const kaTraceModel &, const kaMaterial *) override { return 0; }
	bool TrmFromModel(const char *, kaTraceModel &) override { return false; }
	const char *GetModelName(cmHandle_t) const override { return ""; }
	bool GetModelBounds(cmHandle_t, kaBounds &) const override { return false; }
	bool GetModelContents(cmHandle_t, int &) const override { return false; }
	bool GetModelVertex(cmHandle_t, int, kaVec3 &) const override { return false; }
	bool GetModelEdge(cmHandle_t, int, kaVec3 &, kaVec3 &) const override { return false; }
	bool GetModelPolygon(cmHandle_t, int, kaFixedWinding &) const override { return false; }
	void Translation(trace_t *results, const kaVec3 &, const kaVec3 &end, const kaTraceModel *, const kaMat3 &trmAxis,
		int, cmHandle_t, const kaVec3 &, const kaMat3 &) override {
		Unblocked(results, end, trmAxis);
	}
	// The end pose is worked out here, since the caller passes only the start: the point is turned
	// by the rotation and the model's axis is multiplied by its matrix.
	void Rotation(trace_t *results, const kaVec3 &start, const kaRotation &rotation, const kaTraceModel *,
		const kaMat3 &trmAxis, int, cmHandle_t, const kaVec3 &, const kaMat3 &) override {
		Unblocked(results, rotation * start, trmAxis * rotation.ToMat3());
	}
	int Contents(const kaVec3 &, const kaTraceModel *, const kaMat3 &, int, cmHandle_t, const kaVec3 &,
		const kaMat3 &) override {
		return 0;
	}
	// The contact array is not written; the count of 0 is what keeps a caller from reading it.
	int Contacts(contactInfo_t *, const int, const kaVec3 &, const kaVec6 &, const float, const kaTraceModel *,
		const kaMat3 &, int, cmHandle_t, const kaVec3 &, const kaMat3 &) override {
		return 0;
	}
	void DebugOutput(const kaVec3 &) override {}
	void DrawModel(cmHandle_t, const kaVec3 &, const kaMat3 &, const kaVec3 &, const float) override {}
	void ModelInfo(cmHandle_t) override {}
	void ListModels() override {}
	bool WriteCollisionModelForMapEntity(const kaMapEntity *, const char *, const bool) override { return false; }

private:
	// The whole move made: nothing was hit.
	static void Unblocked(trace_t *results, const kaVec3 &endPos, const kaMat3 &endAxis) {
		// This has to come before the assignments, which it would otherwise wipe. It clears the
		// fields not set below, so a record reused from an earlier trace keeps no old hit.
		memset(results, 0, sizeof(*results));
		// The fraction is the share of the move that was made. Left at the 0 from the memset, it
		// would read as a move stopped at its start.
		results->fraction = 1.0f;
		results->endPos = endPos;
		results->endAxis = endAxis;
	}
};

}  // namespace tavro_test
