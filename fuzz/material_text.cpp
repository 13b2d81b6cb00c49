// Any text as a material declaration: parsed (falling back to the default
// definition on errors), its registers evaluated for one surface and printed,
// then freed.
#include <cstdint>
#include <vector>

#include "QuietCommon.h"
#include "kalib/services/CVarSystem.h"
#include "renderer/FrameData.h"
#include "renderer/material/Material.h"
#include "support/DeclRecord.h"
#include "support/NullDeclManager.h"
#include "support/NullImageManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	kaLib::common = &quiet;
	common = &quiet;
	static bool started = (kaLib::Init(), kaLib::cvarSystem = cvarSystem, cvarSystem->Init(), true);
	(void)started;
	// no declarations and no images: no tables, no images
	static tavro_test::NullDeclManager noDecls;
	static tavro_test::NullImageManager noImages;
	declManager = &noDecls;
	globalImages = &noImages;
	kaMaterial material;
	tavro_test::DeclRecord record(&material, "fuzz/material", DECL_MATERIAL, 0);
	material.base = &record;
	try {
		material.Parse(reinterpret_cast<const char *>(data), int(size));
		std::vector<float> registers(size_t(material.registerCount) + 1);
		float parms[MAX_ENTITY_SHADER_PARMS] = {};
		viewDef_s view = {};
		view.floatTime = 1.5f;
		if (material.ops || material.registerValues) {
			material.EvaluateRegisters(registers.data(), parms, &view, nullptr);
		}
		material.Print();
	} catch (const kaException &) {
	}
	material.FreeData();
	return 0;
}
