// Tables: a list of values looked up at a fractional index, for material
// expressions and effects.
//
//   table sinTable { [snap] [clamp] { 0, 0.7, 1, 0.7, 0 } }
#pragma once

#include "framework/decl/DeclManager.h"
#include "kalib/containers/List.h"

class kaDeclTable : public kaDecl {
public:
	size_t Size() const override;
	const char *DefaultDefinition() const override;
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override;
	void Print() const override;

	// The value at index scaled by the number of values: a clamped table
	// keeps to its first and last values, others wrap around; a snapped table
	// takes the entry below, others interpolate to the next one.
	float TableLookup(float index) const;

	bool IsClamped() const { return clamp; }
	bool IsSnapped() const { return snap; }
	const kaList<float> &Values() const { return values; }

private:
	bool clamp = false;
	bool snap = false;
	kaList<float> values;
};
