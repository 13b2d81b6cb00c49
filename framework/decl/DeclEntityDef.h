// Entity definitions: the spawn arguments of a class of entities, and map
// definitions, which are written the same way.
//
//   entityDef monster_test {
//       "inherit"     "monster_base"    // the parent's keys first, then these
//       "spawnclass"  "kaAI"
//       "use_aas"     "aas48"
//   }
//   mapDef testdm { "name" "#str_04000" "size0" "120000000" "deathmatch" "1" }
#pragma once

#include "framework/decl/DeclManager.h"
#include "kalib/Dict.h"

class kaDeclEntityDef : public kaDecl {
public:
	size_t Size() const override;
	const char *DefaultDefinition() const override;
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override;
	void Print() const override;

	// The keys: the parent's (through "inherit", which may chain), then the
	// definition's own over them, and "classname" with the definition's name.
	kaDict dict;
};
