// The view's clock on a game time group's clock for the work of one entity.
// A file of its own: both the model pass and the draw surfaces use it, and
// test programs replace either of them.
#include "framework/services/Game.h"
#include "renderer/frontend/ViewSurfaces.h"

kaViewTimeGroup::kaViewTimeGroup(viewDef_s *view, int timeGroup, bool select) : view(nullptr) {
	if (select) {
		game->SelectTimeGroup(timeGroup);
	}
	if (!view || !timeGroup) {
		return;
	}
	this->view = view;
	savedTime = view->renderView.time;
	savedFloatTime = view->floatTime;
	view->renderView.time = game->GetTimeGroupTime(timeGroup);
	view->floatTime = view->renderView.time * 0.001f;
}

kaViewTimeGroup::~kaViewTimeGroup() {
	if (view) {
		view->renderView.time = savedTime;
		view->floatTime = savedFloatTime;
	}
}
