// Two geometry utilities of the front end: the closed surface of a convex
// volume given by its planes (a light's frustum), and the reordering of a
// triangle list into runs of edge-adjacent triangles for vertex reuse.
#pragma once

#include "renderer/frontend/TriSurf.h"

class kaWinding;

// The most planes a polytope may have.
const int MAX_POLYTOPE_PLANES = 6;

// One face per plane (normals pointing out of the volume), fanned into
// triangles. When windings is given, entry i receives a heap copy of face i
// for every face that is not empty; the others are left as they were.
srfTriangles_s *R_PolytopeSurface(int numPlanes, const kaPlane *planes, kaWinding **windings);
// Reorders the triangles in place when r_orderIndexes is set.
void R_OrderIndexes(int numIndexes, glIndex_t *indexes);
