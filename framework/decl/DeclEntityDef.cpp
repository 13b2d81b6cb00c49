/*
 * Parses entity and map definitions into a dictionary of keys and lays them over the keys of the
 * parent named by "inherit". Looking up the parent can parse it in turn, so Parse may be
 * re-entered; a shared chain of the definitions in progress detects cycles and limits the depth.
 * The definition's own keys have to be read completely before the merge.
 */
#include "framework/decl/DeclEntityDef.h"

#include <vector>

#include "framework/decl/DeclParse.h"

namespace {

// The definitions being parsed, outermost first: a parent found here is an
// inheritance cycle. The depth also bounds the recursion of long chains.
std::vector<const kaDecl *> &Parsing() {
	static std::vector<const kaDecl *> chain;
	return chain;
}
const size_t MAX_INHERIT_DEPTH = 64;

// Ties the push and pop to the scope, so every return from Parse takes its entry off the chain
// again. A copy would pop a second time, hence the deleted copy operations.
struct ParsingScope {
	explicit ParsingScope(const kaDecl *decl) { Parsing().push_back(decl); }
	~ParsingScope() { Parsing().pop_back(); }
	ParsingScope(const ParsingScope &) = delete;
	ParsingScope &operator=(const ParsingScope &) = delete;
};

// The parent's keys under the definition's own; "inherit" names it.
void Inherit(kaLexer &src, const kaDecl &self, const char *parentName, kaDict &dict) {
	// The definition itself is already on the chain and is skipped here; inheriting from itself
	// gets its own message below. If a inherits b and b inherits a, parsing a leads to b, which
	// finds a on the chain and keeps just its own keys.
	for (const kaDecl *d : Parsing()) {
		if (d != &self && !kaStr::Icmp(d->GetName(), parentName) && d->GetType() == self.GetType()) {
			src.Warning("%s '%s' inherits from '%s', which inherits from it: the cycle is cut here",
				declManager->GetDeclNameFromType(self.GetType()), self.GetName(), parentName);
			return;
		}
	}
	if (!kaStr::Icmp(self.GetName(), parentName)) {
		src.Warning("%s '%s' inherits from itself", declManager->GetDeclNameFromType(self.GetType()), self.GetName());
		return;
	}
	// The chain includes this definition, so the 64th one in a row is parsed without its parent.
	if (Parsing().size() >= MAX_INHERIT_DEPTH) {
		src.Warning("%s '%s': inheritance deeper than %d", declManager->GetDeclNameFromType(self.GetType()),
			self.GetName(), int(MAX_INHERIT_DEPTH));
		return;
	}
	const kaDecl *decl = declManager->FindType(self.GetType(), parentName, false);
	// The cast gives null both for a missing parent and for a declaration of another class, so one
	// test covers both.
	const kaDeclEntityDef *parent = dynamic_cast<const kaDeclEntityDef *>(decl);
	if (!parent) {
		src.Warning("%s '%s' inherits from '%s', which does not exist",
			declManager->GetDeclNameFromType(self.GetType()), self.GetName(), parentName);
		return;
	}
	// The parent's keys go in first and the own keys are copied over them, so the own value wins.
	kaDict merged(parent->dict);
	merged.Copy(dict);
	dict = merged;
}

}  // namespace

size_t kaDeclEntityDef::Size() const {
	return sizeof(kaDeclEntityDef) + size_t(dict.Allocated());
}

const char *kaDeclEntityDef::DefaultDefinition() const {
	return "{ \"DEFAULTED\" \"1\" }";
}

void kaDeclEntityDef::FreeData() {
	dict.Clear();
}

bool kaDeclEntityDef::Parse(const char *text, const int textLength) {
	kaLexer src;
	if (!Decl_OpenBody(src, *this, text, textLength)) {
		MakeDefault();
		return false;
	}
	ParsingScope scope(this);
	kaToken key, value;
	for (;;) {
		const int read = Decl_ReadBodyToken(src, *this, key);
		if (read < 0) {
			MakeDefault();
			return false;
		}
		if (!read) {
			break;
		}
		if (key.type == TT_PUNCTUATION || !Decl_ReadValue(src, key, value)) {
			if (key.type == TT_PUNCTUATION) {
				src.Warning("expected a key, found '%s'", key.c_str());
			}
			MakeDefault();
			return false;
		}
		dict.Set(key, value);
	}
	if (src.HadError()) {
		MakeDefault();
		return false;
	}

	const kaKeyValue *inherit = dict.FindKey("inherit");
	if (inherit) {
		// This has to be a copy: Inherit assigns a new dictionary to dict, after which the
		// key-value pointer may no longer be valid.
		const kaStr parentName = inherit->GetValue();
		Inherit(src, *this, parentName, dict);
		dict.Set("inherit", parentName);
	}
	// Set last, because the merge can bring in the parent's "classname", which holds the parent's
	// name.
	dict.Set("classname", GetName());
	return true;
}

void kaDeclEntityDef::Print() const {
	common->Printf("%s '%s', %d keys:\n", declManager->GetDeclNameFromType(GetType()), GetName(),
		dict.GetNumKeyVals());
	for (int i = 0; i < dict.GetNumKeyVals(); i++) {
		common->Printf("  \"%s\"  \"%s\"\n", dict.GetKeyVal(i)->GetKey().c_str(), dict.GetKeyVal(i)->GetValue().c_str());
	}
}
