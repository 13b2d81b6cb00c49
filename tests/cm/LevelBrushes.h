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
	for (int i = 0; i < count; i++) {
		const kaVec3 lo(float(cell(rng)) * 32.0f, float(cell(rng)) * 32.0f, float(cell(rng) / 4) * 32.0f);
		kaVec3 size;
		switch (kind(rng)) {
		case 0: size.Set(float(span(rng)) * 32.0f, float(span(rng)) * 32.0f, float(thin(rng)) * 16.0f); break;
		case 1: size.Set(float(span(rng)) * 32.0f, float(thin(rng)) * 16.0f, float(span(rng)) * 16.0f); break;
		default: size.Set(float(thin(rng)) * 32.0f, float(thin(rng)) * 32.0f, float(span(rng)) * 32.0f); break;
		}
		out.push_back(kaBounds(lo, lo + size));
	}
	return out;
}
