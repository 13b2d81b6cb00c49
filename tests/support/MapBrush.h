// One axial box brush as a map source writes it: six planes facing out, each
// with the trigger material, for fixtures that write map text.
#pragma once

#include <string>

#include "kalib/math/Vector.h"

inline std::string BoxBrushText(const kaVec3 &mins, const kaVec3 &maxs) {
	std::string text = "{\n brushDef3\n {\n";
	for (int axis = 0; axis < 3; axis++) {
		for (int side = 0; side < 2; side++) {
			kaVec3 normal = vec3_origin;
			normal[axis] = side ? -1.0f : 1.0f;
			const float dist = side ? mins[axis] : -maxs[axis];
			text += std::string("  ( ") + normal.ToString(0) + " " + std::to_string(int(dist)) +
					" ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) \"textures/trigger\" 0 0 0\n";
		}
	}
	return text + " }\n}";
}
