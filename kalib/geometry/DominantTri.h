// The dominant triangle of a vertex: of the triangles that share the vertex, the
// one whose corners give it its unsmoothed tangent frame. The renderer keeps one
// per vertex of a surface drawn with unsmoothed tangents; the tangent kernel reads
// them as a plain array.
#pragma once

struct dominantTri_s {
	// the other two corners of the triangle
	int vert2;
	int vert3;
	// the factors of the first tangent, the second tangent and the normal
	float normalizationScale[3];
};

static_assert(sizeof(dominantTri_s) == 20, "dominantTri_s layout");
