#include "kalib/geometry/DrawVert.h"

#include <cstdint>

void kaDrawVert::Normalize() {
	normal.Normalize();
	tangents[1].Cross(normal, tangents[0]);
	tangents[1].Normalize();
	tangents[0].Cross(tangents[1], normal);
	tangents[0].Normalize();
}

namespace {

// The float-to-unsigned conversion of the 32-bit target: negative values (and NaN)
// give 0 and values beyond the range saturate; only the low byte is kept.
unsigned char TruncateColor(float value) {
	if (!(value > 0.0f)) {
		return 0;
	}
	if (value >= 4294967296.0f) {
		return 0xFF;
	}
	return (unsigned char)(uint32_t(value) & 0xFF);
}

}  // namespace

void kaDrawVert::LerpAll(const kaDrawVert &a, const kaDrawVert &b, float f) {
	xyz = a.xyz + f * (b.xyz - a.xyz);
	st = a.st + f * (b.st - a.st);
	normal = a.normal + f * (b.normal - a.normal);
	tangents[0] = a.tangents[0] + f * (b.tangents[0] - a.tangents[0]);
	tangents[1] = a.tangents[1] + f * (b.tangents[1] - a.tangents[1]);
	for (int i = 0; i < 4; i++) {
		const int diff = int(b.color[i]) - int(a.color[i]);
		color[i] = TruncateColor(float(a.color[i]) + f * float(diff));
	}
}
