// kaDrawVert: the vertex of every renderable triangle surface. Arrays of it are
// copied, cached and handed to the vector kernels and the GPU as raw memory, so the
// field order and widths below are fixed: position, texture coordinates, normal,
// the two tangents, then four colour bytes, 60 bytes in all.
#pragma once

#include <cstddef>

#include "kalib/math/Vector.h"

class kaDrawVert {
public:
	kaVec3 xyz;
	kaVec2 st;
	kaVec3 normal;
	// tangents[0] runs along increasing s, tangents[1] along increasing t
	kaVec3 tangents[2];
	unsigned char color[4];

	// Makes normal and tangents a right-handed orthonormal frame: the first tangent
	// keeps its direction within the normal's plane, the second is rebuilt from the
	// two. A first tangent parallel to the normal leaves both tangents zero.
	void Normalize();
	// this = a + f * (b - a) for every field, without renormalising; the colour bytes
	// are truncated, not rounded. The target may be a or b.
	void LerpAll(const kaDrawVert &a, const kaDrawVert &b, float f);
};

static_assert(sizeof(kaDrawVert) == 60, "kaDrawVert layout");
static_assert(offsetof(kaDrawVert, xyz) == 0 && offsetof(kaDrawVert, st) == 12, "kaDrawVert layout");
static_assert(offsetof(kaDrawVert, normal) == 20 && offsetof(kaDrawVert, tangents) == 32, "kaDrawVert layout");
static_assert(offsetof(kaDrawVert, color) == 56, "kaDrawVert layout");
