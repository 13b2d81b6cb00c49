// A render world that holds nothing and answers neutrally (one area, no
// portals, nothing hit). Doubles derive from it and override what their
// test watches; header only, it needs no renderer.
#pragma once

#include "framework/services/RenderWorld.h"

// Takes the place of a loaded render world for code that adds entities, asks about areas or
// traces. Nothing given to it is kept: a definition added is gone at once, and debug shapes and
// decals are dropped. Queries answer from constants, apart from GetPortal, which echoes the area
// it was asked about. Traces report a miss and do not fill in their result record, so callers must
// test the return value first.
class NullRenderWorld : public kaRenderWorld {
public:
	bool InitFromMap(const char *) override { return false; }
	// Each call returns the handle 0, so two entities share one, and GetRenderEntity(0) is null
	// even right after an add. A test that tells entities apart has to override this and hand out
	// its own numbers.
	int AddEntityDef(const renderEntity_s *) override { return 0; }
	void UpdateEntityDef(int, const renderEntity_s *) override {}
	void FreeEntityDef(int) override {}
	const renderEntity_s *GetRenderEntity(int) const override { return nullptr; }
	// Lights behave as entities do: the handle is 0 each time, and looking it up gives null.
	int AddLightDef(const renderLight_s *) override { return 0; }
	void UpdateLightDef(int, const renderLight_s *) override {}
	void FreeLightDef(int) override {}
	const renderLight_s *GetRenderLight(int) const override { return nullptr; }
	void GenerateAllInteractions() override {}
	bool CheckAreaForPortalSky(int) override { return false; }
	void ProjectDecalOntoWorld(const kaFixedWinding &, const kaVec3 &, bool, float, const kaMaterial *, int) override {}
	void ProjectDecal(int, const kaFixedWinding &, const kaVec3 &, bool, float, const kaMaterial *, int) override {}
	void ProjectOverlay(int, const kaPlane[2], const kaMaterial *) override {}
	void RemoveDecals(int) override {}
	void SetRenderView(const renderView_s *) override {}
	void RenderScene(const renderView_s *) override {}
	int NumPortals() const override { return 0; }
	int FindPortal(const kaBounds &) const override { return 0; }
	void SetPortalState(int, int) override {}
	int GetPortalState(int) override { return 0; }
	// False for each pair, even an area paired with itself.
	bool AreasAreConnected(int, int, portalConnection_t) override { return false; }
	// With one area, 0 is the only valid index, and PointInArea returns it for each point, however
	// far out. Code that indexes an array by area therefore stays within a size of 1.
	int NumAreas() const override { return 1; }
	int PointInArea(const kaVec3 &) const override { return 0; }
	// Reports no areas, although PointInArea places each point in area 0. The list is not written,
	// so none of its entries may be read.
	int BoundsInAreas(const kaBounds &, int *, int) const override { return 0; }
	int NumPortalsInArea(int) override { return 0; }
	// Both sides name the area asked about, so GetPortal(3, 0) gives the areas 3 and 3, and
	// following the portal leads back to the same place. A loop bounded by NumPortalsInArea does
	// not get here, as that count is 0.
	portalInfo_s GetPortal(int areaNum, int) override { return portalInfo_s{{areaNum, areaNum}, nullptr, 0, 0}; }
	// The -1 values mark a miss; a pair of zeros could be taken for a hit at the GUI's corner.
	guiTraceResult_s GuiTrace(int, const kaVec3 &, const kaVec3 &) const override { return {-1, -1, 0}; }
	bool ModelTrace(modelTrace_s &, int, const kaVec3 &, const kaVec3 &, float) const override { return false; }
	bool Trace(modelTrace_s &, const kaVec3 &, const kaVec3 &, float, bool, bool) const override { return false; }
	bool FastWorldTrace(modelTrace_s &, const kaVec3 &, const kaVec3 &) const override { return false; }
	void StartWritingDemo(kaDemoFile *) override {}
	void StopWritingDemo() override {}
	// The view and the time behind the two pointers are not written, so they hold whatever the
	// caller put there.
	bool ProcessDemoCommand(kaDemoFile *, renderView_s *, int *) override { return false; }
	void RegenerateWorld() override {}
	void DebugClearLines(int) override {}
	void DebugLine(const kaVec4 &, const kaVec3 &, const kaVec3 &, const int, const bool) override {}
	void DebugArrow(const kaVec4 &, const kaVec3 &, const kaVec3 &, int, const int) override {}
	void DebugWinding(const kaVec4 &, const kaWinding &, const kaVec3 &, const kaMat3 &, const int, const bool) override {}
	void DebugCircle(const kaVec4 &, const kaVec3 &, const kaVec3 &, const float, const int, const int,
		const bool) override {}
	void DebugSphere(const kaVec4 &, const kaSphere &, const int, bool) override {}
	void DebugBounds(const kaVec4 &, const kaBounds &, const kaVec3 &, const int) override {}
	void DebugBox(const kaVec4 &, const kaBox &, const int) override {}
	void DebugFrustum(const kaVec4 &, const kaFrustum &, const bool, const int) override {}
	void DebugCone(const kaVec4 &, const kaVec3 &, const kaVec3 &, float, float, const int) override {}
	void DebugAxis(const kaVec3 &, const kaMat3 &) override {}
	void DebugClearPolygons(int) override {}
	void DebugPolygon(const kaVec4 &, const kaWinding &, const int, const bool) override {}
	void DrawText(const char *, const kaVec3 &, float, const kaVec4 &, const kaMat3 &, const int, const int,
		bool) override {}
	void DebugScreenRect(const kaVec4 &, const kaScreenRect &, const viewDef_s *, const int) override {}
};
