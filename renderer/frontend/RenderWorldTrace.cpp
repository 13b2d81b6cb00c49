// Render-world traces against the world's models and GUIs, and debug drawing.
// Not built yet: traces hit nothing and debug drawing draws nothing.
#include "renderer/frontend/RenderWorldLocal.h"

guiTraceResult_s kaRenderWorldLocal::GuiTrace(int, const kaVec3 &, const kaVec3 &) const {
	guiTraceResult_s result = {-1.0f, -1.0f, 0};
	return result;
}
bool kaRenderWorldLocal::ModelTrace(modelTrace_s &trace, int, const kaVec3 &, const kaVec3 &, float) const {
	trace.fraction = 1.0f;
	return false;
}
bool kaRenderWorldLocal::Trace(modelTrace_s &trace, const kaVec3 &, const kaVec3 &end, float, bool,
	bool) const {
	trace.fraction = 1.0f;
	trace.point = end;
	return false;
}
bool kaRenderWorldLocal::FastWorldTrace(modelTrace_s &trace, const kaVec3 &, const kaVec3 &) const {
	trace = modelTrace_s();
	trace.fraction = 1.0f;
	return false;
}
void kaRenderWorldLocal::DebugClearLines(int) {}
void kaRenderWorldLocal::DebugLine(const kaVec4 &, const kaVec3 &, const kaVec3 &, const int, const bool) {}
void kaRenderWorldLocal::DebugArrow(const kaVec4 &, const kaVec3 &, const kaVec3 &, int, const int) {}
void kaRenderWorldLocal::DebugWinding(const kaVec4 &, const kaWinding &, const kaVec3 &, const kaMat3 &,
	const int, const bool) {}
void kaRenderWorldLocal::DebugCircle(const kaVec4 &, const kaVec3 &, const kaVec3 &, const float, const int,
	const int, const bool) {}
void kaRenderWorldLocal::DebugSphere(const kaVec4 &, const kaSphere &, const int, bool) {}
void kaRenderWorldLocal::DebugBounds(const kaVec4 &, const kaBounds &, const kaVec3 &, const int) {}
void kaRenderWorldLocal::DebugBox(const kaVec4 &, const kaBox &, const int) {}
void kaRenderWorldLocal::DebugFrustum(const kaVec4 &, const kaFrustum &, const bool, const int) {}
void kaRenderWorldLocal::DebugCone(const kaVec4 &, const kaVec3 &, const kaVec3 &, float, float, const int) {}
void kaRenderWorldLocal::DebugAxis(const kaVec3 &, const kaMat3 &) {}
void kaRenderWorldLocal::DebugClearPolygons(int) {}
void kaRenderWorldLocal::DebugPolygon(const kaVec4 &, const kaWinding &, const int, const bool) {}
void kaRenderWorldLocal::DrawText(const char *, const kaVec3 &, float, const kaVec4 &, const kaMat3 &,
	const int, const int, bool) {}
void kaRenderWorldLocal::DebugScreenRect(const kaVec4 &, const kaScreenRect &, const viewDef_s *, const int) {}
