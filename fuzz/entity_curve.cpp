// The curve of an entity's "curve_" key on arbitrary values: every kind of
// curve, any point count, truncated or malformed point lists; the curve is
// then evaluated across its keys.
//
// Input: one byte that picks the curve kind, then the key's value.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "QuietCommon.h"
#include "vesk/entities/Entity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon common;
	kaLib::common = &common;
	if (size < 1) {
		return 0;
	}
	static const char *const keys[] = {"curve_CatmullRomSpline", "curve_nubs", "curve_nurbs", "curve_bspline"};
	const char *key = keys[data[0] % 4];
	const std::string value(reinterpret_cast<const char *>(data + 1), size - 1);
	try {
		std::unique_ptr<kaCurve_Spline<kaVec3>> spline(SplineFromKey(key, value.c_str()));
		const int num = spline->GetNumValues();
		if (num > 0) {
			const float end = spline->GetTime(num - 1);
			for (float t = -50.0f; t <= end + 50.0f; t += 25.0f) {
				spline->GetCurrentValue(t);
			}
		}
	} catch (const kaException &) {
	}
	return 0;
}
