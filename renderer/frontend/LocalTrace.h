// Ray and swept-sphere queries against the rendered triangles of one surface,
// in the surface's own (model) space. The render world's traces transform
// their segment into each candidate model and call this once per surface.
#pragma once

#include "kalib/math/Vector.h"

struct srfTriangles_s;

// The first triangle a segment enters from its front side.
struct localTrace_t {
	float fraction;    // along the segment, 0 at start; 1 when nothing was hit
	// Set only when something was hit:
	kaVec3 point;      // where the segment meets the triangle's plane
	kaVec3 normal;     // of the triangle's face plane
	int indexes[3];    // the triangle's vertex indexes, in the surface's order
};

// Traces start to end, swept with radius (0 for an exact ray). Derives the
// surface's face planes when they are not current; nothing else changes.
// Surfaces of 1048576 vertexes or more are not traced (the result is a miss).
localTrace_t R_LocalTrace(const kaVec3 &start, const kaVec3 &end, const float radius, srfTriangles_s *tri);
