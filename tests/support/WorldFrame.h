// One frame of a render world on a test's GL context: the 640 x 480 view from
// an eye, drawn at the context's size, and its pixels read back.
#pragma once

#include <cstdint>
#include <vector>

#include "renderer/RenderSystemLocal.h"
#include "support/EglContext.h"

namespace tavro_test {

// The 640 x 480 view of the world from the eye along the axis, at the time.
inline renderView_s ScreenView(const kaVec3 &eye, const kaMat3 &axis, int time) {
	renderView_s view{};
	view.width = SCREEN_WIDTH;
	view.height = SCREEN_HEIGHT;
	view.fov_x = 90.0f;
	view.fov_y = 73.74f;
	view.viewOrigin = eye;
	view.viewAxis = axis;
	view.time = time;
	return view;
}

// One frame of the view drawn at width x height; its pixels bottom row first.
inline std::vector<uint8_t> DrawFrame(kaRenderWorld *world, const renderView_s &view, EglContext &context,
	int width, int height) {
	tr.BeginFrame(width, height);
	world->RenderScene(&view);
	tr.EndFrame(nullptr, nullptr);
	return context.ReadPixels();
}

}  // namespace tavro_test
