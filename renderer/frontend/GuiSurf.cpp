/*
 * Solves the linear map from a surface's texture coordinates to its positions, so that a GUI
 * screen can be laid over it, and hands two text commands on to uiManager.
 */
#include "renderer/frontend/GuiSurf.h"

#include <algorithm>
#include <cmath>

#include "framework/services/UserInterface.h"
#include "kalib/CmdArgs.h"
#include "kalib/Str.h"
#include "kalib/services/Common.h"
#include "renderer/RenderCommands.h"
#include "renderer/frontend/TriSurf.h"

void R_SurfaceToTextureAxis(const srfTriangles_s *tri, kaVec3 &origin, kaVec3 axis[3]) {
	float sMin = 999999.0f, tMin = 999999.0f;
	float sMax = -999999.0f, tMax = -999999.0f;
	for (int i = 0; i < tri->numVerts; i++) {
		const kaVec2 &st = tri->verts[i].st;
		sMin = std::min(sMin, st.x);
		sMax = std::max(sMax, st.x);
		tMin = std::min(tMin, st.y);
		tMax = std::max(tMax, st.y);
	}

	// Only the first triangle sets the axes, so the surface needs at least three indexes; the st
	// range above covers every vertex.
	const kaDrawVert &a = tri->verts[tri->indexes[0]];
	const kaDrawVert &b = tri->verts[tri->indexes[1]];
	const kaDrawVert &c = tri->verts[tri->indexes[2]];
	const kaVec2 d0 = b.st - a.st;
	const kaVec2 d1 = c.st - a.st;
	const float area = d0.x * d1.y - d0.y * d1.x;
	if (area == 0.0f) {
		origin.Zero();
		axis[0].Zero();
		axis[1].Zero();
		axis[2].Zero();
		return;
	}

	// The edges satisfy ab = d0.x * axis[0] + d0.y * axis[1], and ac likewise with d1. Cramer's
	// rule solves the pair, with area as the determinant.
	const float inva = 1.0f / area;
	const kaVec3 ab = b.xyz - a.xyz;
	const kaVec3 ac = c.xyz - a.xyz;
	axis[0] = inva * (d1.y * ab - d0.y * ac);
	axis[1] = inva * (d0.x * ac - d1.x * ab);

	kaPlane plane;
	plane.FromPoints(a.xyz, b.xyz, c.xyz);
	axis[2] = plane.Normal();

	// the GUI's screen starts at whole texture units, so tiled st keeps the
	// GUI's placement on the texture
	const double s = std::floor((double(sMin) + double(sMax)) * 0.5);
	// A range of 0..1 has centre 0.5 and gives 0; 2..3 gives 2, and -1..0 gives -1.
	const double t = std::floor((double(tMin) + double(tMax)) * 0.5);
	origin = a.xyz + axis[0] * float(s - a.st.x) + axis[1] * float(t - a.st.y);
}

void R_ReloadGuis_f(const kaCmdArgs &args) {
	const bool all = !kaStr::Icmp(args.Argv(1), "all");
	common->Printf(all ? "Reloading all gui files...\n" : "Checking for changed gui files...\n");
	uiManager->Reload(all);
}

void R_ListGuis_f(const kaCmdArgs &) {
	uiManager->ListGuis();
}
