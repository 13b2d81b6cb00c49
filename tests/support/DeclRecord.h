// The record behind one declaration, for tests, fuzz targets and benchmarks
// that parse declarations without a declaration manager: it keeps the name,
// type, index and text, and re-parses the owner's default definition when a
// parse asks for it.
#pragma once

#include <cstring>
#include <string>

#include "framework/decl/DeclManager.h"

namespace tavro_test {

class DeclRecord : public kaDeclBase {
public:
	DeclRecord(kaDecl *owner, const std::string &name, declType_t type, int index)
		: owner(owner), name(name), type(type), index(index) {}
	const char *GetName() const override { return name.c_str(); }
	declType_t GetType() const override { return type; }
	declState_t GetState() const override { return defaulted ? DS_DEFAULTED : DS_PARSED; }
	bool IsImplicit() const override { return false; }
	bool IsValid() const override { return true; }
	void Invalidate() override {}
	void Reload() override {}
	void EnsureNotPurged() override {}
	int Index() const override { return index; }
	int GetLineNum() const override { return 1; }
	const char *GetFileName() const override { return "materials/test.mtr"; }
	void GetText(char *out) const override { strcpy(out, text.c_str()); }
	int GetTextLength() const override { return int(text.size()); }
	void SetText(const char *t) override { text = t; }
	bool ReplaceSourceFileText() override {
		replaced++;
		return true;
	}
	bool SourceFileChanged() const override { return false; }
	void MakeDefault() override {
		defaulted = true;
		owner->FreeData();
		const std::string body = owner->DefaultDefinition();
		owner->Parse(body.c_str(), int(body.size()));
	}
	bool EverReferenced() const override { return true; }
	bool SetDefaultText() override { return false; }
	const char *DefaultDefinition() const override { return "{ }"; }
	bool Parse(const char *, const int) override { return true; }
	void FreeData() override {}
	size_t Size() const override { return 0; }
	void List() const override {}
	void Print() const override {}

	kaDecl *owner;
	std::string name;
	declType_t type;
	int index;
	std::string text;
	bool defaulted = false;
	int replaced = 0;
};

}  // namespace tavro_test
