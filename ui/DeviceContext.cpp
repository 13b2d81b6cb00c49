// The device context's screen geometry, clip stack and picture drawing; its
// fonts and text are in DeviceContextText.cpp.
#include "ui/DeviceContext.h"

#include <cmath>
#include <cstdio>

#include "framework/decl/DeclManager.h"
#include "framework/services/RenderSystem.h"
#include "renderer/material/Material.h"

// Turns rectangles on a virtual screen of 640 by 480 into textured quads for the render system.
// DrawMaterial shows the usual path: set the colour, cut the rectangle and its texture coordinates
// against the clip stack, build four vertices, then move them through the transform and the
// scaling. Clip rectangles are therefore in virtual coordinates, before either step. Init has to
// run before drawing because it finds the materials. SetSize or CstSetSize chooses the main scale
// and offset, and SetMenuScaleFix lays a second pair over them.
kaList<fontInfoEx_t> kaDeviceContext::fonts;

// Shared by all contexts and given their values in Init, so code that runs earlier cannot rely on
// them.
kaVec4 kaDeviceContext::colorPurple;
kaVec4 kaDeviceContext::colorOrange;
kaVec4 kaDeviceContext::colorYellow;
kaVec4 kaDeviceContext::colorGreen;
kaVec4 kaDeviceContext::colorBlue;
kaVec4 kaDeviceContext::colorRed;
kaVec4 kaDeviceContext::colorWhite;
kaVec4 kaDeviceContext::colorBlack;
kaVec4 kaDeviceContext::colorNone;

// Eight buffers are used in turn, so one print call can hold up to eight results; the ninth
// overwrites the first. The mask wraps 7 to 0 and works only while the count is a power of two.
const char *kaRectangle::String() const {
	static char buffers[8][48];
	static int index = 0;
	char *s = buffers[index];
	index = (index + 1) & 7;
	snprintf(s, sizeof(buffers[0]), "%.2f %.2f %.2f %.2f", x, y, w, h);
	return s;
}

const kaMaterial *GuiFindMaterial(const char *name) {
	const kaMaterial *material = declManager->FindMaterial(name);
	if (material && material->sort != SORT_GUI) {
		// This changes the shared material itself, so its other users see the new sort as well.
		const_cast<kaMaterial *>(material)->sort = SORT_GUI;
	}
	return material;
}

kaDeviceContext::kaDeviceContext()
	: whiteMaterial(nullptr),
	  xScale(1.0f),
	  yScale(1.0f),
	  xOffset(0.0f),
	  yOffset(0.0f),
	  scalingEnabled(false),
	  virtualHeight(480.0f),
	  virtualWidth(640.0f),
	  cursorIndex(CURSOR_ARROW),
	  clippingEnabled(true),
	  overstrike(false),
	  transformAxis(mat3_identity),
	  transformOrigin(vec3_origin),
	  menuScaleX(1.0f),
	  menuScaleY(1.0f),
	  menuOffsetX(0.0f),
	  menuOffsetY(0.0f),
	  activeFontIndex(-1),
	  glyphSetIndex(-1) {
	for (const kaMaterial *&m : cursorMaterials) m = nullptr;
	for (const kaMaterial *&m : scrollBarMaterials) m = nullptr;
	clipRects.SetGranularity(16);
}

// The menu scale and offset are left alone; only SetMenuScaleFix sets those back.
void kaDeviceContext::ResetScale() {
	xScale = yScale = 1.0f;
	xOffset = yOffset = 0.0f;
	virtualHeight = 480.0f;
	virtualWidth = 640.0f;
	scalingEnabled = false;
}

void kaDeviceContext::Init() {
	ResetScale();
	whiteMaterial = GuiFindMaterial("guis/assets/white.tga");
	SetupFonts();

	colorPurple = kaVec4(1, 0, 1, 1);
	colorOrange = kaVec4(1, 1, 0, 1);
	colorYellow = kaVec4(0, 1, 1, 1);
	colorGreen = kaVec4(0, 1, 0, 1);
	colorBlue = kaVec4(0, 0, 1, 1);
	colorRed = kaVec4(1, 0, 0, 1);
	colorWhite = kaVec4(1, 1, 1, 1);
	colorBlack = kaVec4(0, 0, 0, 1);
	colorNone = kaVec4(0, 0, 0, 0);
	activeFontIndex = 0;
	glyphSetIndex = -1;

	cursorMaterials[CURSOR_ARROW] = GuiFindMaterial("ui/assets/guicursor_arrow.tga");
	cursorMaterials[CURSOR_HAND] = GuiFindMaterial("ui/assets/guicursor_hand.tga");
	// The order must follow the SCROLLBAR constants, since the position here is also the index
	// GetScrollBarImage is asked for.
	static const char *const scrollBarNames[SCROLLBAR_COUNT] = {
		"ui/assets/scrollbarh.tga",
		"ui/assets/scrollbarv.tga",
		"ui/assets/scrollbar_thumb.tga",
		"ui/assets/scrollbar_right.tga",
		"ui/assets/scrollbar_left.tga",
		"ui/assets/scrollbar_up.tga",
		"ui/assets/scrollbar_down.tga",
	};
	for (int i = 0; i < SCROLLBAR_COUNT; i++) {
		scrollBarMaterials[i] = GuiFindMaterial(scrollBarNames[i]);
	}

	clippingEnabled = true;
	overstrike = true;
	cursorIndex = CURSOR_ARROW;
	transformAxis = mat3_identity;
	transformOrigin = vec3_origin;
	SetMenuScaleFix(false);
}

void kaDeviceContext::Shutdown() {
	clipRects.Clear();
	// The font list is shared by all contexts, so this empties it for the others too. Clear then
	// resets the indexes kept for it.
	fonts.Clear();
	Clear();
}

void kaDeviceContext::Clear() {
	activeFontIndex = -1;
	glyphSetIndex = -1;
}

// ------------------------------------------------------------ screen geometry

void kaDeviceContext::SetSize(float width, float height) {
	ResetScale();
	if (width == 640.0f && height == 480.0f) {
		return;
	}
	if (width > 0.0f && height > 0.0f) {
		scalingEnabled = true;
		// A GUI 320 wide gets the scale 2, so its x of 100 lands at 200 on the virtual screen. A
		// zero or negative size keeps the scale at 1.
		xScale = 640.0f * (1.0f / width);
		yScale = 480.0f * (1.0f / height);
	}
}

void kaDeviceContext::SetMenuScaleFix(bool enable) {
	if (!enable) {
		menuScaleX = menuScaleY = 1.0f;
		menuOffsetX = menuOffsetY = 0.0f;
		return;
	}
	const int width = renderSystem->GetScreenWidth();
	const int height = renderSystem->GetScreenHeight();
	if (width < 1 || height < 1) {
		return;  // no aspect yet: the values stay as they are
	}
	const float aspect = float(width) / float(height);
	if (aspect > 1.4f) {
		// On a 1920 by 1080 screen the aspect is about 1.78 and the scale 0.75. The offset is then
		// 0.25 * 320 = 80, which centres a 4:3 picture with 80 units free on each side.
		menuScaleX = (4.0f / 3.0f) / aspect;
		menuScaleY = 1.0f;
		menuOffsetX = (1.0f - menuScaleX) * 320.0f;
		menuOffsetY = 0.0f;
	} else if (aspect < 1.24f) {
		menuScaleX = 1.0f;
		// On a square screen the scale is 0.75 and the offset 0.25 * 240 = 60, which leaves bands
		// above and below.
		menuScaleY = aspect / (4.0f / 3.0f);
		menuOffsetX = 0.0f;
		menuOffsetY = (1.0f - menuScaleY) * 240.0f;
	}
}

void CstAdjustParmsForAnchor(int anchor, float &scaleX, float &scaleY, float &offsetX, float &offsetY) {
	// The scales are both input and output, so the incoming values are kept for the offsets below.
	const float sx = scaleX;
	const float sy = scaleY;
	// columns: the scale of each axis is sx/sy or 1; the offset places the
	// scaled screen at the start (0), the middle (1) or the end (2) of the axis
	struct Row {
		bool fullX, fullY;
		int placeX, placeY;
	};
	static const Row rows[15] = {
		{false, false, 0, 0}, {false, false, 1, 0}, {false, false, 2, 0},
		{false, false, 0, 1}, {false, false, 1, 1}, {false, false, 2, 1},
		{false, false, 0, 2}, {false, false, 1, 2}, {false, false, 2, 2},
		{true, false, 0, 0}, {true, false, 0, 1}, {true, false, 0, 2},
		{false, true, 0, 0}, {false, true, 1, 0}, {false, true, 2, 0},
	};
	// An anchor outside the table gets the first row, the top left corner.
	const Row &row = anchor >= 0 && anchor < 15 ? rows[anchor] : rows[0];
	scaleX = row.fullX ? 1.0f : sx;
	scaleY = row.fullY ? 1.0f : sy;
	// With sx at 0.75 the middle offset is 80 and the end offset 160. The offset is worked out
	// from sx even where the axis keeps the scale 1, so a row with a full axis must have place 0
	// on that axis.
	offsetX = row.placeX == 0 ? 0.0f : row.placeX == 1 ? (1.0f - sx) * 320.0f : (1.0f - sx) * 640.0f;
	offsetY = row.placeY == 0 ? 0.0f : row.placeY == 1 ? (1.0f - sy) * 240.0f : (1.0f - sy) * 480.0f;
}

bool kaDeviceContext::CstGetParams(int anchor, int anchorTo, float factor, kaVec2 &scale, kaVec2 &offset) {
	offset.Set(0.0f, 0.0f);
	int width = 0, height = 0;
	renderSystem->GetGLSettings(width, height);
	// Without a screen size the result is an unscaled screen, and the false answer becomes
	// scalingEnabled in CstSetSize.
	if (width < 1 || height < 1) {
		scale.Set(1.0f, 1.0f);
		return false;
	}
	const float aspect = float(width) / float(height);
	float virtualW, virtualH;
	// The virtual screen grows along the longer side only. At 1920 by 1080 it is about 853 by 480,
	// giving the scales 0.75 and 1; at 1000 by 1000 it is 640 by 640, giving 1 and 0.75.
	if (aspect >= 1.3333334f) {
		virtualW = 480.0f * aspect;
		virtualH = 480.0f;
	} else {
		virtualW = 640.0f;
		virtualH = 640.0f / aspect;
	}
	const float sx = 640.0f / virtualW;
	const float sy = 480.0f / virtualH;

	float r1[4] = {sx, sy, 0.0f, 0.0f};
	CstAdjustParmsForAnchor(anchor, r1[0], r1[1], r1[2], r1[3]);
	// -1 means there is no second anchor, and the factor is then not used.
	if (anchorTo == -1) {
		scale.Set(r1[0], r1[1]);
		offset.Set(r1[2], r1[3]);
		return true;
	}
	float r2[4] = {sx, sy, 0.0f, 0.0f};
	CstAdjustParmsForAnchor(anchorTo, r2[0], r2[1], r2[2], r2[3]);
	const float f = factor < 0.0f ? 0.0f : factor > 1.0f ? 1.0f : factor;
	float blend[4];
	for (int i = 0; i < 4; i++) {
		// Scales and offsets are blended alike. Going from the left anchor to the right one at sx
		// 0.75, a factor of 0.25 gives the x offset 0.25 * 160 = 40.
		blend[i] = (1.0f - f) * r1[i] + f * r2[i];
	}
	scale.Set(blend[0], blend[1]);
	offset.Set(blend[2], blend[3]);
	return true;
}

void kaDeviceContext::CstSetSize(int anchor, int anchorTo, float factor) {
	virtualHeight = 480.0f;
	virtualWidth = 640.0f;
	kaVec2 scale, offset;
	scalingEnabled = CstGetParams(anchor, anchorTo, factor, scale, offset);
	xScale = scale.x;
	yScale = scale.y;
	xOffset = offset.x;
	yOffset = offset.y;
}

// Positions take scale and offset, sizes only the scale. With xScale 0.5, xOffset 10, menuScaleX
// 0.75 and menuOffsetX 80, an x of 100 becomes 80 + 0.75 * 60 = 125 and a w of 100 becomes 37.5.
// Any pointer may be null.
void kaDeviceContext::AdjustCoords(float *x, float *y, float *w, float *h) const {
	if (x) *x = menuOffsetX + menuScaleX * (xOffset + xScale * *x);
	if (y) *y = menuOffsetY + menuScaleY * (yOffset + yScale * *y);
	if (w) *w = *w * xScale * menuScaleX;
	if (h) *h = *h * yScale * menuScaleY;
}

// ------------------------------------------------------------ clipping

void kaDeviceContext::PushClipRect(const kaRectangle &r) {
	clipRects.Append(r);
}

void kaDeviceContext::PushClipRect(float x, float y, float w, float h) {
	clipRects.Append(kaRectangle(x, y, w, h));
}

void kaDeviceContext::PopClipRect() {
	// A pop on an empty stack does nothing.
	if (clipRects.Num()) {
		clipRects.RemoveIndex(clipRects.Num() - 1);
	}
}

// Cuts the rectangle in place and answers true when nothing is left to draw. With clipping off or
// an empty stack it answers false without looking at the size.
bool kaDeviceContext::ClippedCoords(float *x, float *y, float *w, float *h, float *s1, float *t1, float *s2,
	float *t2) const {
	if (!clippingEnabled || clipRects.Num() == 0) {
		return false;
	}
	// the bottom entry is the GUI's whole screen and is never applied
	for (int c = clipRects.Num() - 1; c > 0; c--) {
		// Leaving here for an empty rectangle also keeps w0 and h0 above zero for the divisions
		// below.
		if (*w <= 0.0f || *h <= 0.0f) {
			break;
		}
		const kaRectangle &r = clipRects[c];
		// The texture coordinates are cut in proportion to the rectangle as it was before this
		// clip entry.
		const float x0 = *x, y0 = *y, w0 = *w, h0 = *h;
		if (*x < r.x) {
			*w -= r.x - *x;
			*x = r.x;
		} else if (*x > r.x + r.w) {
			*x = *y = *w = *h = 0.0f;
		}
		if (*y < r.y) {
			*h -= r.y - *y;
			*y = r.y;
		} else if (*y > r.y + r.h) {
			*x = *y = *w = *h = 0.0f;
		}
		// Both branches end the rectangle at the right edge of the clip: r.w - x + r.x is the same
		// as that edge minus x. The height below works the same way.
		if (*w > r.w) {
			*w = r.w - *x + r.x;
		} else if (*x + *w > r.x + r.w) {
			*w = r.Right() - *x;
		}
		if (*h > r.h) {
			*h = r.h - *y + r.y;
		} else if (*y + *h > r.y + r.h) {
			*h = r.Bottom() - *y;
		}
		// a rectangle wholly left of or above the clip comes out with a
		// negative size, which would draw mirrored over the hidden part
		if (*w <= 0.0f || *h <= 0.0f) {
			*x = *y = *w = *h = 0.0f;
			return true;
		}
		// Callers without a picture pass no texture coordinates. Those given are written back for
		// each entry, so the next one goes on from the part already cut.
		if (s1 && s2 && t1 && t2 && w0 > 0.0f) {
			// The fractions say where the new edges lie in the old rectangle. With x 80 and w 50
			// cut at a left edge of 100, a is 20 / 50 = 0.4 and b is 1, so s from 0 to 1 becomes
			// 0.4 to 1.
			const float a = (*x - x0) / w0;
			const float b = (*x + *w - x0) / w0;
			const float c1 = (*y - y0) / h0;
			const float d = (*y + *h - y0) / h0;
			const float olds1 = *s1, olds2 = *s2, oldt1 = *t1, oldt2 = *t2;
			*s1 = olds1 * (1.0f - a) + olds2 * a;
			*s2 = olds1 * (1.0f - b) + olds2 * b;
			*t1 = oldt1 * (1.0f - c1) + oldt2 * c1;
			*t2 = oldt1 * (1.0f - d) + oldt2 * d;
		}
	}
	return *w == 0.0f || *h == 0.0f;
}

// ------------------------------------------------------------ transform

void kaDeviceContext::SetTransformInfo(const kaVec3 &origin, const kaMat3 &axis) {
	transformOrigin = origin;
	transformAxis = axis;
}

void kaDeviceContext::GetTransformInfo(kaVec3 &origin, kaMat3 &axis) const {
	origin = transformOrigin;
	axis = transformAxis;
}

// The tolerance keeps tiny rounding errors in the matrix from counting as a transform.
bool kaDeviceContext::TransformIsIdentity() const {
	return transformAxis.Compare(mat3_identity, 1e-6f);
}

// The point about the origin through the matrix, taken as a row vector.
void kaDeviceContext::ApplyTransform(kaVec3 &point) const {
	const kaVec3 &o = transformOrigin;
	const kaMat3 &m = transformAxis;
	// The incoming depth is taken as 0, which is what BuildQuad sets.
	const float dx = point.x - o.x, dy = point.y - o.y, dz = 0.0f - o.z;
	point.Set(o.x + dx * m[0][0] + dy * m[1][0] + dz * m[2][0], o.y + dx * m[0][1] + dy * m[1][1] + dz * m[2][1],
		o.z + dx * m[0][2] + dy * m[1][2] + dz * m[2][2]);
}

// The same formula as in AdjustCoords for positions; the two have to stay in step. The depth is
// not scaled.
void kaDeviceContext::ApplyScaling(kaVec3 &point) const {
	point.x = menuOffsetX + menuScaleX * (xOffset + xScale * point.x);
	point.y = menuOffsetY + menuScaleY * (yOffset + yScale * point.y);
}

// ------------------------------------------------------------ pictures

void kaDeviceContext::BuildQuad(kaDrawVert verts[4], float x, float y, float w, float h, float s1, float t1,
	float s2, float t2) const {
	// The corners run from top left to top right, bottom right and bottom left. The indexes in
	// SubmitQuad rely on this order.
	const float corners[4][4] = {
		{x, y, s1, t1}, {x + w, y, s2, t1}, {x + w, y + h, s2, t2}, {x, y + h, s1, t2},
	};
	for (int i = 0; i < 4; i++) {
		kaDrawVert &v = verts[i];
		v.xyz.Set(corners[i][0], corners[i][1], 0.0f);
		v.st.Set(corners[i][2], corners[i][3]);
		v.normal.Set(0.0f, 0.0f, 1.0f);
		v.tangents[0].Set(1.0f, 0.0f, 0.0f);
		v.tangents[1].Set(0.0f, 1.0f, 0.0f);
		v.color[0] = v.color[1] = v.color[2] = v.color[3] = 255;
	}
}

void kaDeviceContext::SubmitQuad(kaDrawVert verts[4], const kaMaterial *material, bool clip) {
	// Two triangles that share the diagonal from corner 0 to corner 2.
	static const int indexes[6] = {3, 0, 2, 2, 0, 1};
	renderSystem->DrawStretchPic(verts, indexes, 4, 6, material, clip, 0.0f, 0.0f, 640.0f, 480.0f);
}

void kaDeviceContext::DrawStretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
	const kaMaterial *material, bool useScaling) {
	kaDrawVert verts[4];
	BuildQuad(verts, x, y, w, h, s1, t1, s2, t2);
	const bool transformed = !TransformIsIdentity();
	for (int i = 0; i < 4; i++) {
		// The transform comes first because its origin is in unscaled GUI coordinates.
		if (transformed) ApplyTransform(verts[i].xyz);
		if (useScaling) ApplyScaling(verts[i].xyz);
	}
	SubmitQuad(verts, material, transformed);
}

void kaDeviceContext::DrawStretchPicRotated(float x, float y, float w, float h, float s1, float t1, float s2,
	float t2, const kaMaterial *material, float angle, bool useScaling) {
	kaDrawVert verts[4];
	BuildQuad(verts, x, y, w, h, s1, t1, s2, t2);
	const bool transformed = !TransformIsIdentity();
	// The centre is that of the rectangle as passed in, before any transform is applied to the
	// corners.
	const float cx = x + w * 0.5f, cy = y + h * 0.5f;
	const float c = cosf(angle), s = sinf(angle);
	for (int i = 0; i < 4; i++) {
		kaVec3 &p = verts[i].xyz;
		if (transformed) ApplyTransform(p);
		const float dx = p.x - cx, dy = p.y - cy;
		// With y growing downwards a positive angle turns anticlockwise: at a quarter turn a point
		// 10 to the right of the centre ends 10 above it.
		p.x = cx + dx * c + dy * s;
		p.y = cy - dx * s + dy * c;
		if (useScaling) ApplyScaling(p);
	}
	SubmitQuad(verts, material, angle != 0.0f);
}

// One axis of a material's coordinates: a negative scale flips the size, a
// negative size runs the texture coordinates backwards (a mirrored picture).
static void MaterialAxis(float &size, float scale, float &c1, float &c2) {
	if (scale < 0.0f) {
		size = -size;
		scale = -scale;
	}
	// A size of -64 with scale 2 becomes 64 with coordinates from 2 to 0. If both are negative the
	// flips cancel and the picture is not mirrored.
	if (size < 0.0f) {
		size = -size;
		c1 = scale;
		c2 = 0.0f;
	} else {
		c1 = 0.0f;
		c2 = scale;
	}
}

static void MaterialCoords(float &w, float &h, float scaleX, float scaleY, float &s1, float &t1, float &s2,
	float &t2) {
	MaterialAxis(w, scaleX, s1, s2);
	MaterialAxis(h, scaleY, t1, t2);
}

void kaDeviceContext::DrawMaterial(float x, float y, float w, float h, const kaMaterial *material,
	const kaVec4 &color, float scaleX, float scaleY) {
	renderSystem->SetColor(color);
	float s1, t1, s2, t2;
	// This has to come before clipping: it makes negative sizes positive, and ClippedCoords treats
	// a negative size as empty.
	MaterialCoords(w, h, scaleX, scaleY, s1, t1, s2, t2);
	if (ClippedCoords(&x, &y, &w, &h, &s1, &t1, &s2, &t2)) {
		return;
	}
	DrawStretchPic(x, y, w, h, s1, t1, s2, t2, material, true);
}

void kaDeviceContext::DrawMaterialRotated(float x, float y, float w, float h, const kaMaterial *material,
	const kaVec4 &color, float scaleX, float scaleY, float angle) {
	renderSystem->SetColor(color);
	float s1, t1, s2, t2;
	MaterialCoords(w, h, scaleX, scaleY, s1, t1, s2, t2);
	// Only an upright picture is cut, because an upright clip rectangle cannot be applied to the
	// corners of a turned one by changing x, y, w and h.
	if (angle == 0.0f && ClippedCoords(&x, &y, &w, &h, &s1, &t1, &s2, &t2)) {
		return;
	}
	DrawStretchPicRotated(x, y, w, h, s1, t1, s2, t2, material, angle, true);
}

void kaDeviceContext::DrawFilledRect(float x, float y, float w, float h, const kaVec4 &color) {
	if (color.w == 0.0f) {
		return;
	}
	renderSystem->SetColor(color);
	if (ClippedCoords(&x, &y, &w, &h)) {
		return;
	}
	// All corners use the same texture point, so the fill has one even colour.
	DrawStretchPic(x, y, w, h, 0, 0, 0, 0, whiteMaterial, true);
}

void kaDeviceContext::DrawRect(float x, float y, float w, float h, float size, const kaVec4 &color) {
	if (color.w == 0.0f) {
		return;
	}
	renderSystem->SetColor(color);
	// The rectangle is cut before the border is made, so the border runs along the cut edges
	// instead of vanishing with the hidden part.
	if (ClippedCoords(&x, &y, &w, &h)) {
		return;
	}
	// The sides leave out the corners, which the top and bottom strips cover, so a translucent
	// border is not blended twice there. With h 100 and size 2 each side is 96 high.
	DrawStretchPic(x, y + size, size, h - 2.0f * size, 0, 0, 0, 0, whiteMaterial, true);
	DrawStretchPic(x + w - size, y + size, size, h - 2.0f * size, 0, 0, 0, 0, whiteMaterial, true);
	DrawStretchPic(x, y, w, size, 0, 0, 0, 0, whiteMaterial, true);
	DrawStretchPic(x, y + h - size, w, size, 0, 0, 0, 0, whiteMaterial, true);
}

void kaDeviceContext::DrawMaterialRect(float x, float y, float w, float h, float size, const kaMaterial *material,
	const kaVec4 &color) {
	if (color.w == 0.0f) {
		return;
	}
	renderSystem->SetColor(color);
	// Each strip goes through DrawMaterial and is clipped by itself, so a strip outside the clip
	// is missing, unlike in DrawRect.
	DrawMaterial(x, y, size, h, material, color);
	DrawMaterial(x + w - size, y, size, h, material, color);
	DrawMaterial(x, y, w, size, material, color);
	DrawMaterial(x, y + h - size, w, size, material, color);
}

void kaDeviceContext::SetCursor(int n) {
	// Anything but the two known cursors becomes the arrow, which keeps the index valid for
	// cursorMaterials.
	cursorIndex = n == CURSOR_ARROW || n == CURSOR_HAND ? n : CURSOR_ARROW;
}

void kaDeviceContext::DrawCursor(float *x, float *y, float size) {
	// The clamped position is written back through the pointers, so the caller's cursor stays on
	// the virtual screen too.
	const auto clamp = [](float v, float limit) { return v < 0.0f ? 0.0f : v >= limit ? limit : v; };
	*x = clamp(*x, virtualWidth);
	*y = clamp(*y, virtualHeight);
	renderSystem->SetColor(colorWhite);
	// Scaling is applied here and switched off in the call. The position takes only the menu scale
	// and offset, while the size takes xScale and yScale as well.
	DrawStretchPic(menuOffsetX + menuScaleX * *x, menuOffsetY + menuScaleY * *y, menuScaleX * size * xScale,
		menuScaleY * size * yScale, 0.0f, 0.0f, 1.0f, 1.0f, cursorMaterials[cursorIndex], false);
}

const kaMaterial *kaDeviceContext::GetScrollBarImage(int n) const {
	// An index out of range gives the first image instead of reading past the array.
	return n >= 0 && n < SCROLLBAR_COUNT ? scrollBarMaterials[n] : scrollBarMaterials[0];
}
