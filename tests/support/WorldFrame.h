// One frame of a render world on a test's GL context: the 640 x 480 view from
// an eye, drawn at the context's size, and its pixels read back; the point a
// pixel shows and the level a lit surface has there.
#pragma once

#include <algorithm>
#include <cmath>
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

// The point of the plane that the view shows at the centre of pixel (x, y)
// of a width x height frame, rows counted from the bottom as read back.
inline kaVec3 PointAtPixel(const renderView_s &view, int width, int height, int x, int y, const kaPlane &plane) {
	const float right = (2.0f * (float(x) + 0.5f) / float(width) - 1.0f) * tanf(view.fov_x * 0.5f * kaMath::M_DEG2RAD);
	const float up = (2.0f * (float(y) + 0.5f) / float(height) - 1.0f) * tanf(view.fov_y * 0.5f * kaMath::M_DEG2RAD);
	const kaVec3 dir = view.viewAxis[0] - right * view.viewAxis[1] + up * view.viewAxis[2];
	return view.viewOrigin - plane.Distance(view.viewOrigin) / (plane.Normal() * dir) * dir;
}

// The level a grey texel of a diffuse-mapped surface on the flat normal map
// shows under a grey light of the default material (even in its box, without
// falloff): the texel times the light's level times the light scale times the
// cosine of the light's angle to the surface, clamped to white.
inline int LitLevel(int texel, const kaVec3 &point, const kaVec3 &normal, const kaVec3 &lightOrigin,
	float light = 1.0f) {
	kaVec3 toLight = lightOrigin - point;
	toLight.Normalize();
	const float lit = float(texel) / 255.0f * light * r_lightScale.GetFloat() * std::max(normal * toLight, 0.0f);
	return int(std::lround(255.0f * std::min(lit, 1.0f)));
}

}  // namespace tavro_test
