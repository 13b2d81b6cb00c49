// Materials parsed in a test: a declaration record that holds the text and
// re-parses the default definition, a declaration manager with table and
// particle declarations, the recording image manager, and helpers that show
// compiled operation lists as text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/decl/DeclTable.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/FileSystem.h"
#include "renderer/material/Material.h"
#include "support/DeclRecord.h"
#include "support/RecordingImages.h"
#include "support/RendererDoubles.h"

namespace tavro_test {

using TestDeclRecord = DeclRecord;

// Declarations of other types by name: tables parsed from their text (by
// default the two values 10 and 20), anything else a plain declaration.
class MaterialDecls : public TestDeclManager {
public:
	const kaDecl *FindType(declType_t type, const char *name, bool makeDefault) override {
		for (auto &e : entries) {
			if (e.record->type == type && e.record->name == name) {
				return e.decl.get();
			}
		}
		return makeDefault ? Add(name, type) : nullptr;
	}
	int GetNumDecls(declType_t type) override {
		int count = 0;
		for (auto &e : entries) count += e.record->type == type;
		return count;
	}
	const kaDecl *DeclByIndex(declType_t type, int index, bool) override {
		for (auto &e : entries) {
			if (e.record->type == type && e.record->index == index) {
				return e.decl.get();
			}
		}
		return nullptr;
	}
	kaDecl *Add(const std::string &name, declType_t type, const std::string &text = "table t { { 10, 20 } }") {
		const int count = GetNumDecls(type);
		Entry e;
		e.decl.reset(type == DECL_TABLE ? new kaDeclTable : new kaDecl);
		e.record = std::make_unique<DeclRecord>(e.decl.get(), name, type, count);
		e.decl->base = e.record.get();
		if (type == DECL_TABLE) {
			e.decl->Parse(text.c_str(), int(text.size()));
		}
		entries.push_back(std::move(e));
		return entries.back().decl.get();
	}
	struct Entry {
		std::unique_ptr<kaDecl> decl;
		std::unique_ptr<DeclRecord> record;
	};
	std::vector<Entry> entries;
};

// A material with its record, parsed from a body text.
class TestMaterial : public kaMaterial {
public:
	explicit TestMaterial(const std::string &name = "textures/test") : record(this, name, DECL_MATERIAL, 0) {
		base = &record;
	}
	~TestMaterial() override { FreeData(); }
	bool ParseText(const std::string &text) {
		FreeData();
		record.text = text;
		return Parse(text.c_str(), int(text.size()));
	}
	TestDeclRecord record;
};

class MaterialTest : public ::testing::Test {
protected:
	MaterialTest() {
		declManager = &decls;
		globalImages = &images;
		oldFileSystem = fileSystem;
		fileSystem = &services.services.files;
	}
	~MaterialTest() override { fileSystem = oldFileSystem; }

	const std::vector<std::string> &Warnings() { return services.services.common.warnings; }

	// The operations as "c = a NAME b" lines.
	static std::string Ops(const kaMaterial &m) {
		std::string out;
		for (int i = 0; i < m.opCount; i++) {
			const expressionOp_t &op = m.ops[i];
			out += std::to_string(op.c) + " = " + std::to_string(op.a) + " " +
				(op.opType < OP_TYPE_SOUND ? opNames[op.opType] + 8 : "SOUND") + " " + std::to_string(op.b) + "\n";
		}
		return out;
	}

	RendererServices services;
	MaterialDecls decls;
	RecordingImages images;

private:
	kaFileSystem *oldFileSystem;
};

}  // namespace tavro_test
