// Small hand-built triangle surfaces for renderer tests.
#pragma once

#include <cstring>
#include <initializer_list>

#include "renderer/frontend/TriSurf.h"

namespace tavro_test {

struct SurfVert {
	float x, y, z, s, t;
};

// A static surface (between R_InitTriSurfData and R_ShutdownTriSurfData) with
// those positions and texture coordinates, everything else zero.
inline srfTriangles_s *MakeTriSurf(std::initializer_list<SurfVert> verts, std::initializer_list<int> indexes) {
	srfTriangles_s *tri = R_AllocStaticTriSurf();
	R_AllocStaticTriSurfVerts(tri, int(verts.size()));
	R_AllocStaticTriSurfIndexes(tri, int(indexes.size()));
	tri->numVerts = int(verts.size());
	tri->numIndexes = int(indexes.size());
	if (tri->verts) memset(static_cast<void *>(tri->verts), 0, verts.size() * sizeof(kaDrawVert));
	int n = 0;
	for (const SurfVert &v : verts) {
		tri->verts[n].xyz.Set(v.x, v.y, v.z);
		tri->verts[n++].st.Set(v.s, v.t);
	}
	n = 0;
	for (int index : indexes) tri->indexes[n++] = index;
	return tri;
}

}  // namespace tavro_test
