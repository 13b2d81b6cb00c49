// The level of box brushes the collision-model and brush BSP benchmarks build
// and the collision file test writes: slabs, walls and pillars on a 32-unit
// grid, many of them touching or overlapping, from a fixed seed; corners up to
// cells grid cells from the middle, spans up to longest cells.
#pragma once

#include <random>
#include <vector>

#include "kalib/bv/Bounds.h"

inline std::vector<kaBounds> LevelBrushes(int count, int cells = 64, int longest = 12) {
	std::mt19937 rng(9);
	std::uniform_int_distribution<int> cell(-cells, cells), kind(0, 2), span(2, longest), thin(1, 2);
	std::vector<kaBounds> out;
	// one draw a statement: the order in which a call's arguments are
	// evaluated differs between targets, and the level must not
	auto draw = [&](std::uniform_int_distribution<int> &d, float scale) { return float(d(rng)) * scale; };
	for (int i = 0; i < count; i++) {
		const float x = draw(cell, 32.0f);
		const float y = draw(cell, 32.0f);
		const float z = float(cell(rng) / 4) * 32.0f;
		float a, b, c;
		switch (kind(rng)) {  // a slab, a wall, a pillar
		case 0: a = draw(span, 32.0f); b = draw(span, 32.0f); c = draw(thin, 16.0f); break;
		case 1: a = draw(span, 32.0f); b = draw(thin, 16.0f); c = draw(span, 16.0f); break;
		default: a = draw(thin, 32.0f); b = draw(thin, 32.0f); c = draw(span, 32.0f); break;
		}
		const kaVec3 lo(x, y, z);
		out.push_back(kaBounds(lo, lo + kaVec3(a, b, c)));
	}
	return out;
}
