// The program: the layout after BeginCompilation, definitions and their
// storage, scoping, the limits, restart to the start-up state, the checksum
// and the save-game section.
#include <string>
#include <vector>

#include "SaveStreams.h"
#include "ScriptFixture.h"
#include "kalib/MD4.h"
#include "support/Caught.h"

namespace {

using Lines = std::vector<std::string>;

// Adds a second, independent way to the checksum: Records spells out the bytes and Checksum hashes
// them, so a test can set the result beside what CalculateChecksum returns for the same program.
class ProgramTest : public ScriptTest {
protected:
	// The statements' 20-byte records as the checksum takes them; flagged
	// object calls carry flaggedC in place of their argument size.
	std::string Records(bool replaceFlagged, int flaggedC) {
		std::string out;
		// Writes the low byte first, whatever the byte order of the machine, as the expected
		// checksums must not depend on it.
		auto put16 = [&out](unsigned v) {
			out += char(v & 0xFF);
			out += char((v >> 8) & 0xFF);
		};
		// Operands enter the records as definition numbers, not addresses, so equal programs give
		// equal bytes in different runs. An absent operand becomes -1.
		auto index = [](const kaVarDef *d) { return d ? d->index : -1; };
		for (int i = 0; i < program.NumStatements(); i++) {
			const statement_s &st = program.GetStatement(i);
			put16(st.op);
			// Two zero bytes widen the opcode to four. With three operands of four bytes and two
			// 16-bit fields for line and file, that makes 4 + 12 + 4 = 20.
			put16(0);
			out += LeBytes(index(st.a));
			out += LeBytes(index(st.b));
			// An object call without an argument size is not counted as flagged, so its record
			// keeps the -1 that index gives for null.
			const bool flagged = st.op == OP_OBJECTCALL && st.flags == 1 && st.c;
			out += LeBytes(replaceFlagged && flagged ? flaggedC : index(st.c));
			put16(st.linenumber);
			put16(st.file);
		}
		return out;
	}
	static unsigned Checksum(const std::string &records) {
		return MD4_BlockChecksum(records.data(), int(records.size()));
	}
};

TEST_F(ProgramTest, BeginCompilationLaysOutTheReturnValuesAndSys) {
	// 12 bytes for the vector return value and 128 for the string one make 140.
	EXPECT_EQ(program.NumVariables(), 140);
	EXPECT_EQ(program.returnDef->value.bytePtr, program.Variables());
	EXPECT_EQ(program.returnStringDef->value.bytePtr, program.Variables() + 12);
	// sys sits at offset 140, which is also the number of bytes in use: it has an address but
	// takes no storage.
	EXPECT_EQ(program.sysDef->value.bytePtr, program.Variables() + 140);
	EXPECT_EQ(program.sysDef->Type(), ev_void);
	// Statement 0 exists before any script is compiled, so the counts and checksum records in the
	// tests below include it.
	ASSERT_EQ(program.NumStatements(), 1);
	EXPECT_EQ(StatementText(program.GetStatement(0)), "RETURN");
	// the vector return value brings its three components
	EXPECT_EQ(program.NumVarDefs(), 6);
	EXPECT_STREQ(program.GetVarDef(1)->Name(), "<RETURN>_x");
}

// The components are further names for the vector's own bytes. Four definitions appear, but
// storage grows by three floats only, and writing v_y changes v.
TEST_F(ProgramTest, VectorGlobalIsFourDefinitionsOverTwelveBytes) {
	const int before = program.NumVariables();
	const int defs = program.NumVarDefs();
	kaVarDef *v = program.AllocDef(&type_vector, "v", &def_namespace, false);
	EXPECT_EQ(program.NumVariables(), before + 12);
	ASSERT_EQ(program.NumVarDefs(), defs + 4);
	const char *names[] = {"v_x", "v_y", "v_z"};
	for (int i = 0; i < 3; i++) {
		// The vector itself takes number defs, so its components are the three numbers after it.
		const kaVarDef *c = program.GetVarDef(defs + 1 + i);
		EXPECT_STREQ(c->Name(), names[i]);
		EXPECT_STREQ(c->TypeDef()->Name(), "vector float");
		EXPECT_EQ(c->value.bytePtr, v->value.bytePtr + 4 * i);
	}
}

TEST_F(ProgramTest, NamesResolveToTheNearestScope) {
	// declared in the namespace first: a later global does not see it
	ASSERT_EQ(Compile("namespace ns { float v; float get() { return v; } }\n"
	                  "float v;\n"
	                  "float get() { return v; }\n"
	                  "float qualified() { return ns::v; }\n"),
		"");
	// ns::get takes the v of its own namespace, while the global get takes the global v, although
	// ns::v was declared earlier.
	EXPECT_EQ(Statements("ns::get"), (Lines{"RETURN ns::v", "RETURN"}));
	EXPECT_EQ(Statements("get"), (Lines{"RETURN v", "RETURN"}));
	EXPECT_EQ(Statements("qualified"), (Lines{"RETURN ns::v", "RETURN"}));
	// A missing name in a known namespace and a missing namespace both end in null, not in an
	// error.
	EXPECT_EQ(program.FindFunction("ns::nothing"), nullptr);
	EXPECT_EQ(program.FindFunction("nothing::get"), nullptr);
	EXPECT_EQ(Compile("float a; vector a;"), "Type mismatch on redeclaration of a");
}

TEST_F(ProgramTest, FunctionTypesHoldTheirParametersAsDeclared) {
	ASSERT_EQ(Compile("object o { float f(float a, vector b, entity c); void g(); };\n"
	                  "float o::f(float a, vector b, entity c) { return a; }\n"
	                  "void o::g() { }\n"
	                  "float h(float x, string y) { return x; }\n"
	                  "void k() { }\n"),
		"");
	struct Case {
		const char *function;
		std::vector<std::string> names;
	};
	for (const Case &c : {Case{"o::f", {"self", "a", "b", "c"}}, Case{"o::g", {"self"}},
		     Case{"h", {"x", "y"}}, Case{"k", {}}}) {
		// A member function has its object as a first parameter named self, so o::f declares three
		// parameters and holds four, and o::g declares none and holds one.
		const kaTypeDef *type = program.FindFunction(c.function)->type;
		ASSERT_EQ(type->NumParameters(), int(c.names.size())) << c.function;
		// the same record built a parameter at a time: the memory report
		// counts the same bytes
		kaTypeDef oneByOne(ev_function, nullptr, type->Name(), type->Size(), type->ReturnType());
		// Reads the parameters back in order and feeds them to the second record, which must end
		// up equal in signature and in allocated size.
		for (int i = 0; i < type->NumParameters(); i++) {
			EXPECT_EQ(type->GetParmName(i), c.names[size_t(i)]) << c.function;
			oneByOne.AddFunctionParm(type->GetParmType(i), type->GetParmName(i));
		}
		EXPECT_TRUE(type->MatchesType(oneByOne)) << c.function;
		EXPECT_EQ(type->Allocated(), oneByOne.Allocated()) << c.function;
	}
	EXPECT_EQ(program.FindFunction("o::f")->type->GetParmType(0), program.FindType("o"));
	// Counting self as 0 and a as 1, number 2 is the vector b.
	EXPECT_EQ(program.FindFunction("o::f")->type->GetParmType(2), &type_vector);
}

TEST_F(ProgramTest, LimitsStopTheCompilation) {
	std::string prototypes;
	// The <= makes 3585 prototypes, one more than the 3584 allowed.
	for (int i = 0; i <= kaProgram::MAX_FUNCS; i++) {
		prototypes += "void f" + std::to_string(i) + "();\n";
	}
	EXPECT_EQ(Compile(prototypes), "Exceeded maximum allowed number of functions (3584)");

	// Starting over keeps what the previous limit used up out of the next one.
	program.BeginCompilation();
	std::string strings = "string s0";
	// A string takes 128 bytes. The loop ends at s2317, giving 2318 strings or 296704 bytes, above
	// the limit of 296608 even without the 140 bytes of the return values. With those, 2316
	// strings reach 296588 and the next one no longer fits.
	for (int i = 1; i * 128 < kaProgram::MAX_GLOBALS; i++) {
		strings += ", s" + std::to_string(i);
	}
	const tavro_test::caught_t file =
		tavro_test::Caught([&] { program.CompileText("test.script", (strings + ";").c_str(), false); });
	EXPECT_EQ(file, ERR_GAME) << "a file's compile error ends as the game's";
	EXPECT_EQ(file.text, "Error: file test.script, line 1: Exceeded global memory size (296608 bytes)\n\n");

	program.BeginCompilation();
	const tavro_test::caught_t statements = tavro_test::Caught([&] {
		// The loop has no exit of its own; only the error thrown at the limit ends it.
		for (;;) {
			program.AllocStatement();
		}
	});
	EXPECT_EQ(statements, ERR_COMPILE);
	EXPECT_EQ(statements.text, "Exceeded maximum allowed number of statements (131072)");
	// The refused statement is not counted, so the number stays exactly at the limit.
	EXPECT_EQ(program.NumStatements(), kaProgram::MAX_STATEMENTS);
}

TEST_F(ProgramTest, ChecksumFoldsTheStatementRecords) {
	ASSERT_EQ(Compile("float g;\nvoid f(float x) { g = x + 1; }\n"), "");
	ASSERT_EQ(Statements("f"), (Lines{"ADD_F x, 1, r4", "STORE_F r4, g", "RETURN"}));
	// definitions: 0-3 the vector return value, 4 the string one, 5 sys,
	// 6 g, 7 f, 8 x, 9 the immediate 1, 10 the temporary
	const int records[][7] = {
		{0, -1, -1, -1, 0, 0},
		{OP_ADD_F, 8, 9, 10, 2, 0},
		{OP_STORE_F, 10, 6, -1, 2, 0},
		{OP_RETURN, -1, -1, -1, 2, 0},
	};
	std::string bytes;
	// The columns are opcode, operands a, b and c, line, and file. STORE_F has its source in a and
	// its target in b, hence 10 and then 6 for storing the temporary in g.
	for (const auto &r : records) {
		// One byte holds the opcode, as the table has only 123 rows. The three zeros after it are
		// its high byte and the two filler bytes.
		bytes += char(r[0]);
		bytes += std::string(3, '\0');
		bytes += LeBytes(r[1]) + LeBytes(r[2]) + LeBytes(r[3]);
		bytes += char(r[4]);
		bytes += '\0';
		bytes += char(r[5]);
		bytes += '\0';
	}
	EXPECT_EQ(program.CalculateChecksum(false), Checksum(bytes));
	// The check above uses MD4_BlockChecksum on both sides and would not notice a change in it.
	// This fixed value would, and save games carry this number.
	EXPECT_EQ(program.CalculateChecksum(false), 0x4151670eu);
	// nothing flagged: both variants agree
	EXPECT_EQ(program.CalculateChecksum(true), program.CalculateChecksum(false));
}

TEST_F(ProgramTest, OldChecksumReplacesFlaggedObjectCalls) {
	const char *text =
		"object o { void m(float a); void caller(); };\n"
		"void o::caller() { m(1); }\n"
		"void o::m(float a) { }\n";
	ASSERT_EQ(Compile(text), "");
	const Lines caller = Statements("o::caller");
	// The argument size #8 covers self and one float, four bytes each.
	ASSERT_EQ(caller, (Lines{"PUSH_OBJ self", "PUSH_F 1", "OBJECTCALL self, vt0, #8", "RETURN"}));
	// compiled while m had its prototype's parameter size but no body
	EXPECT_EQ(program.GetStatement(program.FindFunction("o::caller")->firstStatement + 2).flags, 1);
	// no zero argument size in the program: the flagged record carries -1
	EXPECT_EQ(program.CalculateChecksum(true), Checksum(Records(true, -1)));
	// The two variants differ in a single field here: the call's third operand is the number of
	// the size-8 definition in one and -1 in the other.
	EXPECT_NE(program.CalculateChecksum(true), program.CalculateChecksum(false));
	EXPECT_EQ(program.CalculateChecksum(false), Checksum(Records(false, 0)));

	// a thread of a function without parameters makes the zero argument size
	ASSERT_EQ(Compile("void none() { }\nvoid starter() { thread none(); }\n"), "");
	// Looks for the argument size 0 among the immediates. Its definition number is what the old
	// variant now puts into the flagged record in place of -1.
	const kaVarDef *zero = nullptr;
	for (const kaVarDef *d : DefsNamed("<IMMEDIATE>")) {
		if (d->Type() == ev_argsize && d->value.argSize == 0) {
			zero = d;
		}
	}
	ASSERT_TRUE(zero);
	EXPECT_EQ(program.CalculateChecksum(true), Checksum(Records(true, zero->index)));
}

TEST_F(ProgramTest, AStartUpAfterAnotherMakesTheSameTemporaries) {
	// the program keeps its temporaries' chain across compiles, so a second
	// start-up (which frees everything first) must find them anew
	services.files.AddFile("script/main.script",
		"float f(float a, float b) { return (a + b) * (a - b) + f(a * b, a / b); }\n"
		"vector g(vector v) { return v * 2 + v * 3; }\n");
	program.Startup("script/main.script");
	// The records hold operand numbers, so comparing them also shows whether the temporaries
	// received the same definitions in the same order.
	const std::string first = Records(false, 0);
	const int defs = program.NumVarDefs();
	program.Startup("script/main.script");
	EXPECT_EQ(Records(false, 0), first);
	EXPECT_EQ(program.NumVarDefs(), defs);
}

TEST_F(ProgramTest, RestartReturnsToTheStartUpState) {
	services.files.AddFile("script/main.script", "float kept = 3; object base { float a; };\n");
	program.Startup("script/main.script");
	const int vars = program.NumVariables();
	const int defs = program.NumVarDefs();
	const int statements = program.NumStatements();
	const int functions = program.NumFunctions();
	const int types = program.NumTypes();
	const int files = program.NumFilenames();
	// A copy is needed, since the script compiled next and the write below change the storage that
	// Variables points to.
	std::string image(reinterpret_cast<const char *>(program.Variables()), size_t(vars));

	const char *mapScript = "float added; object extra : base { vector v; };\nvoid main() { kept = 5; }\n";
	services.files.AddFile("maps/test.script", mapScript);
	program.CompileFile("maps/test.script");
	// Without growth here, the comparisons after Restart would prove nothing.
	ASSERT_GT(program.NumVariables(), vars);
	// Definitions 0 to 5 come from BeginCompilation, so 6 is the first that the start-up script
	// adds. Changing its value means that Restart cannot merely cut off the new bytes; it has to
	// put the old contents back as well.
	program.GetVarDef(6)->value.bytePtr[0] = 0x7F;

	program.Restart();
	EXPECT_EQ(program.NumVariables(), vars);
	EXPECT_EQ(program.RestartImageLength(), vars);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(program.Variables()), size_t(vars)), image);
	EXPECT_EQ(program.NumVarDefs(), defs);
	EXPECT_EQ(program.NumStatements(), statements);
	EXPECT_EQ(program.NumFunctions(), functions);
	EXPECT_EQ(program.NumTypes(), types);
	EXPECT_EQ(program.NumFilenames(), files);
	// The names must be gone too, not only the counts: a lookup that still found main would lead
	// to a function the program no longer has.
	EXPECT_EQ(program.FindFunction("main"), nullptr);
	EXPECT_EQ(program.GetDefList("added"), nullptr);
	// the same map script compiles again on the restarted program
	program.CompileFile("maps/test.script");
	EXPECT_NE(program.FindFunction("main"), nullptr);
}

TEST_F(ProgramTest, FunctionsOfOneNameAndSignatureShareTheirTypeRecord) {
	// a record keeps the parameter names of the declaration that made it
	ASSERT_EQ(Compile("object o { float f(float a, vector b); };\n"
	                  "float o::f(float a, vector b) { return a; }\n"
	                  "namespace n1 { float g(float a, entity e) { return a; } }\n"
	                  "namespace n2 { float g(float b, entity f) { return 2; } }\n"
	                  "namespace n3 { float g(float a, float e) { return a; } }\n"
	                  "namespace n4 { vector g(float a, entity e) { return '0 0 0'; } }\n"
	                  "namespace n5 { float g(float a) { return a; } }\n"
	                  "object p { float g(float a, entity e); };\n"
	                  "float p::g(float a, entity e) { return a; }\n"
	                  "namespace n6 { void h() { } }\n"
	                  "namespace n7 { void h() { } }\n"),
		"");
	const kaTypeDef *f = program.FindFunction("o::f")->type;
	// self, a and b: the prototype and the body together leave one set of parameters.
	ASSERT_EQ(f->NumParameters(), 3);
	EXPECT_EQ(f->GetParmName(1), kaStr("a"));
	EXPECT_EQ(f->GetParmName(2), kaStr("b"));
	struct Case {
		const char *a, *b;
		bool shared;
	};
	// Only n2 differs from n1 in nothing but parameter names, and it shares the record. The others
	// differ in a parameter type (n3), the return type (n4), the number of parameters (n5) or the
	// added self (p). The last pair shows sharing without parameters.
	for (const Case &c : {Case{"n1::g", "n2::g", true}, Case{"n1::g", "n3::g", false}, Case{"n1::g", "n4::g", false},
		     Case{"n1::g", "n5::g", false}, Case{"n1::g", "p::g", false}, Case{"n6::h", "n7::h", true}}) {
		EXPECT_EQ(program.FindFunction(c.a)->type == program.FindFunction(c.b)->type, c.shared) << c.a << " " << c.b;
	}
	// n2 declared this parameter as b, but n1 made the shared record first, so the name reads a.
	EXPECT_EQ(program.FindFunction("n2::g")->type->GetParmName(0), kaStr("a"));
	EXPECT_EQ(program.FindFunction("p::g")->type->GetParmType(0), program.FindType("p"));
}

TEST_F(ProgramTest, FailedCompilationLeavesTheProgramAsItWas) {
	ASSERT_EQ(Compile("object base { void m() { } };\nnamespace a { void shared() { } }\n"), "");
	const int vars = program.NumVariables();
	const int defs = program.NumVarDefs();
	const int statements = program.NumStatements();
	const int functions = program.NumFunctions();
	const int types = program.NumTypes();
	const function_t *shared = program.FindFunction("a::shared");

	// a new member of an old object, a function sharing an old type record,
	// then an error
	const char *broken =
		"void base::extra() { }\nnamespace b { void shared() { } }\nfloat g;\nvoid broken() { nothing = 1; }\n";
	// The error comes in the last function, after base::extra, b::shared and g have been declared,
	// so there is something of each sort to take back.
	EXPECT_EQ(Compile(broken), "Unknown value \"nothing\"");
	EXPECT_EQ(program.NumVariables(), vars);
	EXPECT_EQ(program.NumVarDefs(), defs);
	EXPECT_EQ(program.NumStatements(), statements);
	EXPECT_EQ(program.NumFunctions(), functions);
	EXPECT_EQ(program.NumTypes(), types);
	EXPECT_EQ(program.FindType("base")->NumFunctions(), 1);
	// b::shared uses the same type record as a::shared. After the failure the record has to point
	// at the definition of a::shared again, not at one that was removed.
	EXPECT_EQ(shared->type->def, shared->def);
	EXPECT_EQ(program.GetDefList("g"), nullptr);

	// the same declarations, mended, compile on the program as it was
	EXPECT_EQ(Compile("void base::extra() { }\nnamespace b { void shared() { } }\nfloat g;\n"), "");
	// m and the new extra; a leftover from the failed attempt would make it three.
	EXPECT_EQ(program.FindType("base")->NumFunctions(), 2);
}

TEST_F(ProgramTest, SaveRightAfterStartUpIsSixteenBytes) {
	services.files.AddFile("script/main.script", "float kept = 3;\n");
	program.Startup("script/main.script");
	TestSaveGame save;
	program.Save(&save);
	// Four fields of four bytes: the number of files compiled after start-up, the -1 that ends the
	// list of changed bytes, the size of the global data, and the checksum.
	const std::string expected = LeBytes(0) + LeBytes(-1) + LeBytes(program.NumVariables()) +
	                             LeBytes(int(program.CalculateChecksum(false)));
	EXPECT_EQ(save.Bytes(), expected);
}

TEST_F(ProgramTest, SaveAndRestoreCarryTheChangesAfterStartUp) {
	services.files.AddFile("script/main.script", "float kept = 3;\n");
	services.files.AddFile("maps/m.script", "float added = 7; void main() { kept = added; }\n");
	program.Startup("script/main.script");
	program.CompileFile("maps/m.script");
	kaVarDef *kept = program.GetDefList("kept");
	kaVarDef *added = program.GetDefList("added");
	const float keptValue = 11, addedValue = 13;
	// The values are written straight into the storage and differ from what the scripts assign (3,
	// 5 or 7), so only the save game can bring them back.
	memcpy(kept->value.bytePtr, &keptValue, 4);
	memcpy(added->value.bytePtr, &addedValue, 4);
	const std::string before(reinterpret_cast<const char *>(program.Variables()), size_t(program.NumVariables()));
	TestSaveGame save;
	program.Save(&save);
	const std::string bytes = save.Bytes();
	// Only maps/m.script is counted, not the start-up script. Its name follows its length, 13,
	// without a closing zero.
	EXPECT_EQ(bytes.substr(0, 4), LeBytes(1));
	EXPECT_EQ(bytes.substr(4, 4 + 13), LeBytes(13) + "maps/m.script");

	// Restart drops the map script, so Restore has to compile it again from the saved name before
	// the changed bytes have a place to go. Finding main afterwards shows that it did.
	program.Restart();
	TestRestoreGame restore(bytes);
	EXPECT_TRUE(program.Restore(&restore));
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(program.Variables()), size_t(program.NumVariables())),
		before);
	EXPECT_NE(program.FindFunction("main"), nullptr);

	// a program that differs from the one that wrote the save game
	program.Restart();
	std::string tampered = bytes;
	// The checksum is the last field, so only it is altered. The XOR with a nonzero value is
	// certain to change the byte.
	tampered[tampered.size() - 1] ^= 0x5A;
	TestRestoreGame mismatched(tampered);
	EXPECT_FALSE(program.Restore(&mismatched));
	// Stops the test if there is no warning, as back() on an empty vector is undefined.
	ASSERT_FALSE(services.common.warnings.empty());
	EXPECT_EQ(services.common.warnings.back(), "WARNING: Real Script checksum didn't match the one from the savegame!");
}

TEST_F(ProgramTest, RestoreOfAnOlderBuildComparesTheOldChecksum) {
	services.files.AddFile("script/main.script",
		"object o { void m(float a); void caller(); };\nvoid o::caller() { m(1); }\nvoid o::m(float a) { }\n");
	// The script has a flagged object call, so the two checksum variants differ. With a script
	// where they agree, both restores would succeed and the build number would not matter.
	program.Startup("script/main.script");
	TestSaveGame save;
	program.Save(&save);
	TestRestoreGame current(save.Bytes(), 1305);
	EXPECT_TRUE(program.Restore(&current));
	// the save game holds the current variant, which the old one does not match
	TestRestoreGame older(save.Bytes(), 1304);
	EXPECT_FALSE(program.Restore(&older));
}

TEST_F(ProgramTest, FilesCompileWithTheirReports) {
	services.files.AddFile("script/main.script", "void main() { }\n");
	program.Startup("script/main.script");
	const std::string &printed = services.common.printed;
	const size_t init = printed.find("Initializing scripts\n");
	const size_t compiled = printed.find("Compiled 'script/main.script': 0 ms\n");
	const size_t stats = printed.find("----- Compile stats -----\nMemory usage:\n     Strings: 1, ");
	EXPECT_NE(init, std::string::npos) << printed;
	EXPECT_NE(compiled, std::string::npos) << printed;
	EXPECT_NE(stats, std::string::npos) << printed;
	// The three reports must come in this order: start, compiled file, statistics.
	EXPECT_TRUE(init < compiled && compiled < stats);
	// The two statements are statement 0 and the RETURN of main. The 144 bytes are the 140 of the
	// return values and 4 that compiling main adds.
	for (const char *line : {"  Statements: 2, ", "   Functions: 1, ", "   Variables: 144 bytes\n", "    Mem used: ",
		     " Static data: ", "   Allocated: ", " Thread size: "}) {
		EXPECT_NE(printed.find(line), std::string::npos) << line;
	}
	// The list of loaded files goes to the developer output, which is collected apart from the
	// normal one.
	EXPECT_NE(services.common.dprinted.find("Files loaded:\n   script/main.script\n"),
		std::string::npos);

	EXPECT_EQ(tavro_test::Caught([&] { program.CompileFile("script/missing.script"); }),
		tavro_test::FailureText(ERR_GAME, CAUSE_NOT_FOUND, "Couldn't load script/missing.script\n"));
}

TEST_F(ProgramTest, EntityNamesAreGlobalsTheGameSets) {
	ASSERT_EQ(Compile("void f() { entity e; e = $door; }"), "");
	const kaVarDef *door = program.GetDefList("$door");
	ASSERT_TRUE(door);
	int value;
	// The name is passed without the $ that scripts write, and the number is stored plus one: 5
	// becomes 6, and -1 becomes 0, the value for no entity.
	program.SetEntity("door", 5);
	memcpy(&value, door->value.bytePtr, 4);
	EXPECT_EQ(value, 6);
	program.SetEntity("door", -1);
	memcpy(&value, door->value.bytePtr, 4);
	EXPECT_EQ(value, 0);
	// a name no script uses changes nothing
	program.SetEntity("window", 3);
	// The return value uses the same encoding, so entity 9 is stored as 10.
	program.ReturnEntity(9);
	memcpy(&value, program.returnDef->value.bytePtr, 4);
	EXPECT_EQ(value, 10);
}

TEST_F(ProgramTest, RestoreRefusesOffsetsOutsideTheGlobalData) {
	program.FinishCompilation();
	struct Case {
		std::string bytes;
		const char *offset;  // the offset or size the error names
	};
	// The first input lists no files and then a changed byte at offset 296608, one past the last
	// valid offset 296607. The second ends the list of changes at once with -1 and gives a data
	// size one above the limit. Both must be refused before anything outside the global data is
	// touched.
	const Case cases[] = {
		{LeBytes(0) + LeBytes(296608) + "\x01", " 296608 "},
		{LeBytes(0) + LeBytes(-1) + LeBytes(296609), " 296609 "},
	};
	for (const Case &c : cases) {
		TestRestoreGame restore(c.bytes);
		EXPECT_EQ(tavro_test::Caught([&] { program.Restore(&restore); }),
			tavro_test::Failure(ERR_GAME, CAUSE_BAD_FORMAT, c.offset));
	}
}

}  // namespace
