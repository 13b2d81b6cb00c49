// Type records and definitions: the kind-restricted accessors, function
// tables with overrides, qualified names and the one-line descriptions.
#include <functional>
#include <utility>

#include "ScriptFixture.h"
#include "kalib/services/File.h"

namespace {

// Checks type records in two ways: some tests build kaTypeDef objects by hand on the stack, while
// the others compile a short script and look up the resulting types, functions and definitions in
// the program that the base fixture empties for each test. Compilation has to succeed before any
// lookup, so those tests assert an empty error text first. Descriptions are printed into a memory
// file by Info and compared as whole strings.
class ScriptTypesTest : public ScriptTest {
protected:
	// The instruction number matters for jump definitions, which hold only a relative offset; the
	// other descriptions checked here are printed with the default 0.
	std::string Info(const kaVarDef *def, int instruction = 0) {
		kaFile_Memory file("info");
		def->PrintInfo(&file, instruction);
		std::string out(size_t(file.Length()), '\0');
		// Printing leaves the file position behind the text, so it must go back to the start
		// before the read.
		file.Seek(0, FS_SEEK_SET);
		file.Read(&out[0], file.Length());
		return out;
	}
};

TEST_F(ScriptTypesTest, KindRestrictedAccessorsRefuseOtherKinds) {
	kaTypeDef floatType(ev_float, nullptr, "f", 4, nullptr);
	kaTypeDef field(ev_field, nullptr, "float field", 4, &type_float);
	struct Case {
		std::function<void()> call;
		const char *message;
	};
	// The lambdas capture floatType and field by reference, so both must outlive the loop below.
	// Messages are matched whole, down to the space some of them have before the colon.
	const Case cases[] = {
		{[&] { floatType.SuperClass(); }, "kaTypeDef::SuperClass : tried to get superclass of a non-object type"},
		{[&] { floatType.ReturnType(); }, "kaTypeDef::ReturnType: tried to get return type on non-function type"},
		{[&] { floatType.SetReturnType(&type_void); },
			"kaTypeDef::SetReturnType: tried to set return type on non-function type"},
		{[&] { floatType.FieldType(); }, "kaTypeDef::FieldType: tried to get field type on non-field type"},
		{[&] { floatType.SetFieldType(&type_void); },
			"kaTypeDef::SetFieldType: tried to set return type on non-function type"},
		{[&] { floatType.PointerType(); }, "kaTypeDef::PointerType: tried to get pointer type on non-pointer"},
		{[&] { floatType.SetPointerType(&type_void); }, "kaTypeDef::SetPointerType: tried to set type on non-pointer"},
		{[&] { floatType.AddFunctionParm(&type_float, "x"); },
			"kaTypeDef::AddFunctionParm : tried to add parameter on non-function type"},
		{[&] { floatType.AddField(&field, "x"); }, "kaTypeDef::AddField : tried to add field to non-object type"},
		// AddField wants a field type
		{[&] { kaTypeDef obj(ev_object, nullptr, "o", 0, &type_object); obj.AddField(&type_float, "x"); },
			"kaTypeDef::FieldType: tried to get field type on non-field type"},
	};
	for (const Case &c : cases) {
		try {
			c.call();
			// Reached only when the call returned without throwing; it records the failure and
			// lets the remaining cases run.
			ADD_FAILURE() << c.message;
		} catch (const kaCompileError &e) {
			EXPECT_STREQ(e.error, c.message);
		}
	}
}

TEST_F(ScriptTypesTest, MembersGrowTheObjectByTheirValueSize) {
	kaTypeDef base(ev_object, nullptr, "base", 0, &type_object);
	kaTypeDef stringField(ev_field, nullptr, "string field", 4, &type_string);
	kaTypeDef baseField(ev_field, nullptr, "base field", 4, &base);
	base.AddField(&stringField, "s");
	// The field record's own size is 4, but the object grows by the size of the type the field
	// holds: 0 + 128 for a string.
	EXPECT_EQ(base.Size(), 128);
	// an object member is a reference of 4 bytes
	base.AddField(&baseField, "other");
	EXPECT_EQ(base.Size(), 132);
	// A derived type starts at its superclass's size, here 132, so that its own members would
	// follow the inherited ones.
	kaTypeDef derived(ev_object, nullptr, "derived", base.Size(), &base);
	EXPECT_TRUE(derived.Inherits(&type_object));
	EXPECT_TRUE(derived.Inherits(&base));
	EXPECT_FALSE(base.Inherits(&derived));
	EXPECT_FALSE(type_float.Inherits(&type_float));
}

TEST_F(ScriptTypesTest, AMovedRecordEqualsACopy) {
	// the memory report counts a record's heap bytes, so a moved record
	// must hold exactly what a copy holds
	kaTypeDef func(ev_function, nullptr, "f", 4, &type_float);
	// Room for three parameters but only two added: a move that merely took over the spare room
	// could report more bytes than a copy.
	func.ReserveParameters(3);
	func.AddFunctionParm(&type_string, "a long parameter name beyond the inline buffer");
	func.AddFunctionParm(&type_float, "b");
	// The copy must be taken before the move, since func's contents can't be relied on afterwards.
	const kaTypeDef copy(func);
	const kaTypeDef moved(std::move(func));
	EXPECT_TRUE(moved.MatchesType(copy));
	EXPECT_STREQ(moved.Name(), "f");
	EXPECT_EQ(moved.Size(), copy.Size());
	EXPECT_EQ(moved.Allocated(), copy.Allocated());
	ASSERT_EQ(moved.NumParameters(), 2);
	EXPECT_STREQ(moved.GetParmName(0), copy.GetParmName(0));
	EXPECT_EQ(moved.GetParmType(1), &type_float);
}

TEST_F(ScriptTypesTest, OverridesTakeTheInheritedPlaceInTheFunctionTable) {
	const char *text =
		"object base { void a() { } void b(float x) { } };\n"
		"object derived : base { void b(float x) { } void a(float y) { } void c() { } };\n";
	ASSERT_EQ(Compile(text), "");
	const kaTypeDef *base = program.FindType("base");
	const kaTypeDef *derived = program.FindType("derived");
	ASSERT_TRUE(base && derived);
	ASSERT_EQ(base->NumFunctions(), 2);
	// b overrides in place; a with another signature and c are appended
	ASSERT_EQ(derived->NumFunctions(), 4);
	EXPECT_STREQ(derived->GetFunction(0)->Name(), "base::a");
	EXPECT_STREQ(derived->GetFunction(1)->Name(), "derived::b");
	EXPECT_STREQ(derived->GetFunction(2)->Name(), "derived::a");
	EXPECT_STREQ(derived->GetFunction(3)->Name(), "derived::c");
	// A function's number is its index in this table, and -1 means it isn't there.
	EXPECT_EQ(derived->GetFunctionNumber(derived->GetFunction(2)), 2);
	EXPECT_EQ(derived->GetFunctionNumber(nullptr), -1);
	// Both versions of b take one float, yet the strict comparison tells their types apart; the
	// looser one accepts them as the same virtual function.
	EXPECT_TRUE(derived->GetFunction(1)->type->MatchesVirtualFunction(*base->GetFunction(1)->type));
	EXPECT_FALSE(derived->GetFunction(1)->type->MatchesType(*base->GetFunction(1)->type));
}

TEST_F(ScriptTypesTest, GlobalNamesQualifyByScope) {
	ASSERT_EQ(Compile("namespace outer { namespace inner { void f() { } } }\n"
	                  "object thing { void g(); };\nvoid thing::g() { }\n"),
		"");
	EXPECT_STREQ(program.FindFunction("outer::inner::f")->Name(), "outer::inner::f");
	EXPECT_STREQ(program.FindFunction("thing::g")->Name(), "thing::g");
	// The definition is looked up by its bare name, and GlobalName adds the enclosing namespaces.
	EXPECT_STREQ(program.GetDefList("f")->GlobalName(), "outer::inner::f");
}

TEST_F(ScriptTypesTest, PrintInfoDescribesKindPlaceAndValue) {
	ASSERT_EQ(Compile("float g;\n"
	                  "void f(float x) { vector v; g = 2.5; v = '1 2 3'; while (g) { g = x; } }\n"),
		"");
	// The number depends on what was defined earlier: sysDef has 5 and g, the script's first
	// global, has 6.
	EXPECT_EQ(Info(program.GetDefList("g")), "float global[6]");
	EXPECT_EQ(Info(program.GetDefList("x")), "float stack[0]");
	EXPECT_EQ(Info(program.GetDefList("f")), "const function f");
	EXPECT_EQ(Info(program.sysDef), "void global[5]");
	// Immediates of other kinds, such as jump offsets, share this name and are passed over; 2.5 is
	// the only float constant in the script.
	for (const kaVarDef *d : DefsNamed("<IMMEDIATE>")) {
		if (d->Type() == ev_float) {
			EXPECT_EQ(Info(d), "const float 2.500000");
		} else if (d->Type() == ev_vector) {
			EXPECT_EQ(Info(d), "const vector '1 2 3'");
		}
	}
	// a string constant: tab as \x09, a quote as itself, newline as \n
	kaVarDef *constant = program.AllocDef(&type_string, "<IMMEDIATE>", &def_namespace, true);
	constant->SetString("tab\there \"q\"\n", true);
	EXPECT_EQ(Info(constant), "const string \"tab\\x09here \"q\"\\n\"");

	// a jump shows its target with the target's place
	const function_t *f = program.FindFunction("f");
	for (int i = f->firstStatement; i < f->firstStatement + f->numStatements; i++) {
		const statement_s &st = program.GetStatement(i);
		if (st.op == OP_GOTO) {
			const int target = i + st.a->value.jumpOffset;
			EXPECT_EQ(Info(st.a, i), "const address " + std::to_string(target) + " [test.script(2)]");
		}
	}
}

}  // namespace
