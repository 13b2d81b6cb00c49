// Any bytes as the world-geometry file the area-awareness compiler reads to
// cull brush sides: its node tree is walked with the side windings of a few
// box brushes, some inside the world's solid space and some outside.
#include <cstdint>

#include "FuzzServices.h"
#include "kalib/Lib.h"
#include "tools/compilers/aas/AASBuild.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	FuzzFileServices(data, size, false);
	kaAASBuild builder;
	kaBrushList brushes;
	for (int i = 0; i < 4; i++) {
		const kaVec3 lo(float(i) * 80.0f - 160.0f, float(i % 2) * 64.0f - 32.0f, float(i) * 16.0f);
		kaBrush *b = new kaBrush;
		b->FromBounds(kaBounds(lo, lo + kaVec3(64, 48, 40)));
		b->SetContents(1);
		brushes.AddToTail(b);
	}
	try {
		if (builder.LoadProcBSP("maps/fuzz", 0)) {
			builder.ClipBrushSidesWithProcBSP(brushes);
		}
	} catch (const kaException &) {
	}
	builder.DeleteProcBSP();
	brushes.Free();
	return 0;
}
