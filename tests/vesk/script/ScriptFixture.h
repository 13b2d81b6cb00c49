// A fixture for the script program and its compiler: the service doubles
// installed in the engine's pointers, the game's program emptied for each
// test, files in memory (an empty "script/vorn_defs.script" unless a test
// writes one), and statement lists rendered as text so that tests compare
// the emitted code:
//
//   "ADD_F x, y, r8"   an operation with its operands; an empty one is "-",
//                      trailing empty ones are left out
//   5, '1 2 3', "s"    float, vector and string immediates
//   @+3, #4, vt0       jump offsets, argument sizes, function-table indexes
//   r8                 a result temporary at frame offset 8
//   ret, rets          the program's return definitions (value, string)
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/services/Sys.h"
#include "support/TestServices.h"
#include "vesk/script/Compiler.h"
#include "vesk/script/Program.h"

class ScriptTest : public ::testing::Test {
protected:
	void SetUp() override {
		oldCommon = common;
		oldSys = sys;
		oldFiles = fileSystem;
		common = &services.common;
		sys = &services.sys;
		fileSystem = &services.files;
		services.files.AddFile("script/vorn_defs.script", "");
		program.BeginCompilation();
	}
	void TearDown() override {
		program.FreeData();
		common = oldCommon;
		sys = oldSys;
		fileSystem = oldFiles;
	}

	// Compiles the text as console input: "" on success, else the error
	// message without its "Error: " frame.
	std::string Compile(const std::string &text) {
		services.common.printed.clear();
		if (program.CompileText("test.script", text.c_str(), true)) {
			return "";
		}
		std::string message = services.common.printed;
		if (message.compare(0, 7, "Error: ") == 0) {
			message.erase(0, 7);
		}
		while (!message.empty() && message.back() == '\n') {
			message.pop_back();
		}
		return message;
	}

	// Compiles the text as a file: "" on success, else the game error's text.
	std::string CompileAsFile(const std::string &text, const char *name = "test.script") {
		try {
			program.CompileText(name, text.c_str(), false);
		} catch (const kaException &e) {
			return e.error;
		}
		return "";
	}

	static std::string Operand(const kaVarDef *d) {
		if (!d) {
			return "-";
		}
		char buf[160];
		const std::string name = d->Name();
		if (name == "<IMMEDIATE>") {
			float v[3];
			switch (d->Type()) {
			case ev_float:
				memcpy(v, d->value.bytePtr, 4);
				snprintf(buf, sizeof(buf), "%g", v[0]);
				return buf;
			case ev_vector:
				memcpy(v, d->value.bytePtr, 12);
				snprintf(buf, sizeof(buf), "'%g %g %g'", v[0], v[1], v[2]);
				return buf;
			case ev_string:
				return "\"" + std::string(reinterpret_cast<const char *>(d->value.bytePtr)) + "\"";
			case ev_jumpoffset:
				snprintf(buf, sizeof(buf), "@%+d", d->value.jumpOffset);
				return buf;
			case ev_argsize:
				snprintf(buf, sizeof(buf), "#%d", d->value.argSize);
				return buf;
			case ev_virtualfunction:
				snprintf(buf, sizeof(buf), "vt%d", d->value.virtualFunction);
				return buf;
			default:
				return "<IMMEDIATE?>";
			}
		}
		if (name == "<RESULT>") {
			snprintf(buf, sizeof(buf), "r%d", d->value.stackOffset);
			return buf;
		}
		if (name == "<RETURN>") {
			return d->Type() == ev_string ? "rets" : "ret";
		}
		return d->state == vs_stack ? d->Name() : d->GlobalName();
	}

	static std::string StatementText(const statement_s &st) {
		std::string text = kaCompiler::opcodes[st.op].opname;
		const kaVarDef *ops[3] = {st.a, st.b, st.c};
		int last = 2;
		while (last >= 0 && !ops[last]) {
			last--;
		}
		for (int i = 0; i <= last; i++) {
			text += (i ? ", " : " ") + Operand(ops[i]);
		}
		return text;
	}

	// The statements of a compiled function, by its qualified name.
	std::vector<std::string> Statements(const char *function) {
		std::vector<std::string> out;
		const function_t *func = program.FindFunction(function);
		EXPECT_TRUE(func) << function;
		if (func) {
			for (int i = 0; i < func->numStatements; i++) {
				out.push_back(StatementText(program.GetStatement(func->firstStatement + i)));
			}
		}
		return out;
	}

	// The definitions named so, oldest first.
	std::vector<const kaVarDef *> DefsNamed(const char *name) {
		std::vector<const kaVarDef *> out;
		for (int i = 0; i < program.NumVarDefs(); i++) {
			if (strcmp(program.GetVarDef(i)->Name(), name) == 0) {
				out.push_back(program.GetVarDef(i));
			}
		}
		return out;
	}

	ScopedServices services;
	kaProgram &program = GameProgram();

private:
	kaCommon *oldCommon = nullptr;
	kaSys *oldSys = nullptr;
	kaFileSystem *oldFiles = nullptr;
};
