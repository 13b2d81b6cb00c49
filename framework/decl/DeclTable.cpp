/*
 * Reads a table's flags and values, then samples them at a fractional index. Parse takes the flags
 * in any order before the inner brace, and falls back to MakeDefault on each failure. TableLookup
 * brings the scaled index into range first, then picks or blends entries.
 */
#include "framework/decl/DeclTable.h"

#include <cmath>

#include "framework/decl/DeclParse.h"

size_t kaDeclTable::Size() const {
	return sizeof(kaDeclTable) + size_t(values.Allocated());
}

const char *kaDeclTable::DefaultDefinition() const {
	return "{ { 0 } }";
}

void kaDeclTable::FreeData() {
	// Parse only turns these flags on, so old settings would otherwise carry over into the next
	// parse.
	clamp = snap = false;
	values.Clear();
}

bool kaDeclTable::Parse(const char *text, const int textLength) {
	kaLexer src;
	if (!Decl_OpenBody(src, *this, text, textLength)) {
		MakeDefault();
		return false;
	}
	kaToken token;
	for (;;) {
		if (!src.ReadToken(&token)) {
			src.Warning("missing the values of table '%s'", GetName());
			MakeDefault();
			return false;
		}
		if (!token.Icmp("snap")) {
			snap = true;
		} else if (!token.Icmp("clamp")) {
			clamp = true;
		} else if (token == "{") {
			break;
		} else {
			src.Warning("unknown table keyword '%s'", token.c_str());
			MakeDefault();
			return false;
		}
	}
	for (;;) {
		bool errorFlag = false;
		const float v = src.ParseFloat(&errorFlag);
		if (errorFlag || !std::isfinite(v)) {
			src.Warning("bad value in table '%s'", GetName());
			MakeDefault();
			return false;
		}
		values.Append(v);
		if (!src.ReadToken(&token) || (token != "," && token != "}")) {
			src.Warning("expected ',' or '}' in table '%s'", GetName());
			MakeDefault();
			return false;
		}
		if (token == "}") {
			break;
		}
	}
	if (!src.ExpectTokenString("}") || src.HadError()) {
		MakeDefault();
		return false;
	}
	return true;
}

float kaDeclTable::TableLookup(float index) const {
	const int num = values.Num();
	if (num <= 0 || !std::isfinite(index)) {
		return num > 0 ? values[0] : 0.0f;
	}
	// With the five values 0, 0.7, 1, 0.7, 0, index 0.5 scales to 2.5 and gives 0.85, halfway
	// between 1 and 0.7.
	float scaled = index * float(num);
	if (clamp) {
		if (scaled <= 0.0f) {
			return values[0];
		}
		// Stopping at the last entry keeps i + 1 below inside the list.
		if (scaled >= float(num - 1)) {
			return values[num - 1];
		}
	} else {
		if (!std::isfinite(scaled)) {
			return values[0];
		}
		// wrap into [0, num), also for negative indexes
		scaled = std::fmod(scaled, float(num));
		if (scaled < 0.0f) {
			scaled += float(num);
		}
		// A tiny negative remainder plus num can round up to num itself, one past the last entry.
		if (scaled >= float(num)) {
			scaled = 0.0f;
		}
	}
	const int i = int(scaled);
	if (snap) {
		return values[i];
	}
	const float frac = scaled - float(i);
	const int next = clamp ? i + 1 : (i + 1) % num;
	return values[i] + (values[next] - values[i]) * frac;
}

void kaDeclTable::Print() const {
	common->Printf("table %s%s%s, %d values:", GetName(), clamp ? " clamp" : "", snap ? " snap" : "", values.Num());
	for (int i = 0; i < values.Num(); i++) {
		common->Printf(" %g", values[i]);
	}
	common->Printf("\n");
}
