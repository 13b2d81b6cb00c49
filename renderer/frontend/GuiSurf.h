// GUIs drawn onto world surfaces: the GUI's 640 x 480 virtual screen is laid
// over a surface through its texture coordinates (one unit of s spans the
// GUI's width, one unit of t its height) and drawn into the current view.
#pragma once

#include "kalib/math/Vector.h"
#include "renderer/FrameData.h"

class kaUserInterface;
struct srfTriangles_s;

// axis[0] and axis[1]: the change of position per unit of s and of t over the
// first triangle; axis[2]: that triangle's unit normal; origin: the point of the
// whole texture units nearest below the centre of the surface's st range. All
// zero when the first triangle's texture coordinates are collinear.
void R_SurfaceToTextureAxis(const srfTriangles_s *tri, kaVec3 &origin, kaVec3 axis[3]);

// Has the GUI draw itself onto the draw surface in the current view.
void R_RenderGuiSurf(kaUserInterface *gui, drawSurf_t *drawSurf);
