/*
 * Owns the kernel implementations and decides which one SIMDProcessor points to. Init has to run
 * before InitProcessor, which falls back on the generic object; the chosen processor is created
 * once and reused, while a forced call only switches the active pointer.
 */
#include "kalib/math/Simd.h"

#include "kalib/math/Simd_Generic.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"

kaSIMDProcessor *SIMDProcessor = nullptr;
kaSIMDProcessor *kaSIMD::generic = nullptr;
kaSIMDProcessor *kaSIMD::processor = nullptr;

void kaSIMD::Init() {
	// started already: the processor a caller chose stays active
	if (generic) {
		return;
	}
	generic = new kaSIMD_Generic;
	generic->processorId = CPUID_GENERIC;
	processor = nullptr;
	SIMDProcessor = generic;
}

// The kind of processor the feature bits ask for; the generic one when none applies.
static kaSIMDProcessor *ChooseProcessor(int id) {
	if (id & CPUID_ALTIVEC) {
		return new kaSIMD_AltiVec;
	}
	// Tested before plain SSE, because a host with both bits would otherwise stop at the lesser
	// match.
	if ((id & CPUID_SSE) && (id & CPUID_SSE2)) {
		return new kaSIMD_SSE2;
	}
	if (id & CPUID_SSE) {
		return new kaSIMD_SSE;
	}
	return kaSIMD::generic;
}

void kaSIMD::InitProcessor(const char *module, bool forceGeneric) {
	const int id = kaLib::sys->GetProcessorId();
	kaSIMDProcessor *candidate;
	if (forceGeneric) {
		candidate = generic;
	} else {
		if (!processor) {
			processor = ChooseProcessor(id);
			processor->processorId = id;
		}
		candidate = processor;
	}
	if (candidate != SIMDProcessor) {
		SIMDProcessor = candidate;
		kaLib::common->Printf("%s using %s for SIMD processing\n", module, candidate->GetName());
	}
	if (id & CPUID_SSE) {
		kaLib::sys->FPU_SetFTZ(true);
		kaLib::sys->FPU_SetDAZ(true);
	}
}

void kaSIMD::Shutdown() {
	// The chosen processor may be the generic object itself, so this test keeps it from being
	// deleted twice.
	if (processor != generic) {
		delete processor;
	}
	delete generic;
	processor = nullptr;
	generic = nullptr;
	SIMDProcessor = nullptr;
}
