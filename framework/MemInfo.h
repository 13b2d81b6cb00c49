// The memory report record: the subsystems fill in their totals for one report.
#pragma once

#include "kalib/Str.h"

struct MemInfo_t {
	kaStr filebase;  // the report's file name without extension

	int total = 0;
	int assetTotals = 0;

	// bytes by kind of asset
	int imageAssetsTotal = 0;
	int modelAssetsTotal = 0;
	int soundAssetsTotal = 0;
};
