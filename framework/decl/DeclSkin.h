// Skins: material replacements for a model.
//
//   skin skins/crate_burnt {
//       "textures/crate" "textures/crate_burnt"
//       "textures/label" "_remove"        // the surface is not drawn
//       "*" "textures/black"              // every other material
//   }
#pragma once

#include "framework/decl/DeclManager.h"
#include "kalib/Str.h"
#include "kalib/containers/List.h"

class kaDeclSkin : public kaDecl {
public:
	size_t Size() const override;
	const char *DefaultDefinition() const override;
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override;

	// The material the skin puts in place of shader: the shader itself when
	// the skin does not remap it, null when the surface is removed.
	const kaMaterial *RemapShaderBySkin(const kaMaterial *shader) const;

private:
	struct skinMapping_t {
		kaStr from;  // empty: every material
		const kaMaterial *to;
	};
	kaList<skinMapping_t> mappings;
};
