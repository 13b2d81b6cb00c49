// Drawing a GUI onto a surface of the view being built.
#include "framework/services/UserInterface.h"
#include "renderer/GuiModel.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/GuiSurf.h"
#include "renderer/frontend/ViewSurfaces.h"

// GUIs drawn from within a GUI's drawing nest no deeper than this.
static const int MAX_GUI_DEPTH = 4;

// GUI coordinates (x 0..640, y 0..480) to the surface's model space.
static void GuiModelMatrix(const kaVec3 &origin, const kaVec3 axis[3], float m[16]) {
	const kaVec3 columns[4] = {axis[0] * (1.0f / 640.0f), axis[1] * (1.0f / 480.0f), axis[2], origin};
	for (int col = 0; col < 4; col++) {
		m[col * 4 + 0] = columns[col].x;
		m[col * 4 + 1] = columns[col].y;
		m[col * 4 + 2] = columns[col].z;
		m[col * 4 + 3] = col == 3 ? 1.0f : 0.0f;
	}
}

void R_RenderGuiSurf(kaUserInterface *gui, drawSurf_t *drawSurf) {
	if (r_skipGuiShaders.GetInteger() == 1 || tr.guiDepth >= MAX_GUI_DEPTH || !tr.currentView) {
		return;
	}
	tr.pc.c_guiSurfs++;

	kaVec3 origin, axis[3];
	R_SurfaceToTextureAxis(drawSurf->geo, origin, axis);
	float guiMatrix[16], modelMatrix[16];
	GuiModelMatrix(origin, axis, guiMatrix);
	myGlMultMatrix(guiMatrix, drawSurf->space->modelMatrix, modelMatrix);

	tr.guiDepth++;
	tr.frameGuiModel->Clear();
	gui->Redraw(tr.currentView->renderView.time);
	tr.frameGuiModel->EmitToCurrentView(modelMatrix, drawSurf->space->weaponDepthHack);
	tr.frameGuiModel->Clear();
	tr.guiDepth--;
}
