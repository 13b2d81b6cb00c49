// The benchmark level of box brushes shared by the collision-model build and
// the brush BSP build: slabs, walls and pillars on a 32-unit grid, many of them
// touching or overlapping, from a fixed seed.
#pragma once

#include <random>
#include <vector>

#include "kalib/bv/Bounds.h"

inline std::vector<kaBounds> LevelBrushes(int count) {
	std::mt19937 rng(9);
	std::uniform_int_distribution<int> cell(-64, 64), kind(0, 2), span(2, 12), thin(1, 2);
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
