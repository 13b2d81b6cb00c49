/*
 * Turns a skin's text into an ordered list of material pairs and answers lookups from it. Parse
 * hands Decl_ParseBody a callback that appends one mapping per pair. RemapShaderBySkin then scans
 * that list from the front, comparing names without regard to case.
 */
#include "framework/decl/DeclSkin.h"

#include "framework/decl/DeclParse.h"

namespace {

// Materials are declarations first (they derive from kaDecl alone).
const char *MaterialName(const kaMaterial *material) {
	return reinterpret_cast<const kaDecl *>(material)->GetName();
}

}  // namespace

size_t kaDeclSkin::Size() const {
	return sizeof(kaDeclSkin) + size_t(mappings.Allocated());
}

const char *kaDeclSkin::DefaultDefinition() const {
	return "{ }";
}

void kaDeclSkin::FreeData() {
	mappings.Clear();
}

bool kaDeclSkin::Parse(const char *text, const int textLength) {
	return Decl_ParseBody(*this, text, textLength, [this](kaLexer &src, const kaToken &from) {
		kaToken to;
		if (from.type == TT_PUNCTUATION && from != "*") {
			src.Warning("expected a material name in skin '%s', found '%s'", GetName(), from.c_str());
			return false;
		}
		if (!Decl_ReadValue(src, from, to)) {
			return false;
		}
		skinMapping_t map;
		// The wildcard is kept as an empty name, which is what the lookup tests for.
		map.from = from == "*" ? "" : from.c_str();
		map.to = !to.Icmp("_remove") ? nullptr : declManager->FindMaterial(to);
		mappings.Append(map);
		return true;
	});
}

const kaMaterial *kaDeclSkin::RemapShaderBySkin(const kaMaterial *shader) const {
	if (!shader) {
		return nullptr;
	}
	const skinMapping_t *wildcard = nullptr;
	for (int i = 0; i < mappings.Num(); i++) {
		const skinMapping_t &map = mappings[i];
		if (map.from.IsEmpty()) {
			// A wildcard is only remembered, so a named mapping further down still wins; of
			// several wildcards the first counts.
			if (!wildcard) {
				wildcard = &map;
			}
		} else if (!map.from.Icmp(MaterialName(shader))) {
			return map.to;
		}
	}
	return wildcard ? wildcard->to : shader;
}
