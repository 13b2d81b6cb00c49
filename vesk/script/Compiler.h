// The script compiler: turns one source text into definitions and statements
// of the program. One compiler is made for each text the program compiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kalib/Parser.h"
#include "vesk/script/Opcodes.h"
#include "vesk/script/ScriptTypes.h"

class kaProgram;
struct kaDefName;

class kaCompiler {
public:
	explicit kaCompiler(kaProgram &program);
	~kaCompiler() = default;
	kaCompiler(const kaCompiler &) = delete;
	kaCompiler &operator=(const kaCompiler &) = delete;

	// Compiles one source held in memory; throws kaCompileError with a
	// located message ("Error: file %s, line %d: %s\n") on failure.
	void CompileFile(const char *text, int length, const char *filename, bool toConsole);

	// The instruction set, 123 rows and a terminating row with a null name.
	static const opcode_s opcodes[];

	// Blocks, parentheses and expressions nest at most this deep; a compile
	// error stops a source that nests further before the stack runs out.
	static constexpr int MAX_NESTING = 128;

	// The script type of an event's argument or return letter (0 for no
	// return value); null for a letter scripts cannot declare.
	static kaTypeDef *GetTypeForEventArg(char argType);

private:
	kaProgram &program;

	kaParser parser;
	kaParser *parserPtr;
	const bool *punctuationValid;  // by the lexer's punctuation id: a mark of the language
	kaToken token;
	kaTypeDef *immediateType = nullptr;
	eval_s immediate;

	bool eof = false;
	bool console = false;
	bool threadCall = false;
	int braceDepth = 0;
	int loopDepth = 0;
	int lineNumber = 0;
	int fileNumber = 0;
	int tokenFileNumber = -1;  // the file of the current token; -1 before the first
	int fileScriptChanges = -1;  // the parser's script changes when tokenFileNumber was asked
	int nesting = 0;  // blocks and expressions being compiled inside each other
	// the rows by binding level of the operator text the current token is;
	// null for a token that is no operator
	const opcode_s *const *tokenOperators = nullptr;

	kaVarDef *scope;
	const kaVarDef *memberScope = nullptr;
	// a function declaration's parameters while they are read, kept between
	// declarations so that reading them allocates nothing
	kaList<kaTypeDef *> parmTypesRead;
	kaStrList parmNamesRead;

	// Raises the nesting for one recursive step; over the bound is an error.
	class NestingScope {
	public:
		// in line: every statement and expression opens one
		NestingScope(kaCompiler &c, const char *what) : compiler(c) {
			if (compiler.nesting >= MAX_NESTING) {
				compiler.Error("%s nested more than %d deep", what, MAX_NESTING);
			}
			compiler.nesting++;
		}
		~NestingScope() { compiler.nesting--; }
		NestingScope(const NestingScope &) = delete;
		NestingScope &operator=(const NestingScope &) = delete;

	private:
		kaCompiler &compiler;
	};

	[[noreturn]] void Error(const char *fmt, ...) const KA_PRINTF_LIKE(2, 3);
	void Warning(const char *fmt, ...) const KA_PRINTF_LIKE(2, 3);

	// Tokens.
	void NextToken();
	int TokenFileNumber() {
		if (parserPtr->ScriptChanges() == fileScriptChanges && tokenFileNumber >= 0) {
			return tokenFileNumber;
		}
		return ScriptFileNumber();
	}
	int ScriptFileNumber();
	void ReadVectorLiteral();
	template <size_t N>
	void ExpectToken(const char (&string)[N]) {
		if (!TokenIs(string)) {
			ExpectFailed(string);
		}
		NextToken();
	}
	template <size_t N>
	bool CheckToken(const char (&string)[N]) {
		if (!TokenIs(string)) {
			return false;
		}
		NextToken();
		return true;
	}
	[[noreturn]] void ExpectFailed(const char *string) const;
	void ParseName(kaStr &name);
	void SkipToSemicolon();
	void SkipOutOfFunction();
	// The current token's text is the string, as strcmp finds them equal: the
	// same bytes up to the string's terminator, which the token has at its
	// length (or at a NUL inside it). Most tokens differ in length, and
	// fail on it without a byte read.
	bool TokenIs(const char *string, int length) const {
		const char *text = token.c_str();
		if (token.Length() != length && (token.Length() < length || text[length] != '\0')) {
			return false;
		}
		for (int i = 0; i < length; i++) {
			if (text[i] != string[i]) {
				return false;
			}
		}
		return true;
	}
	// The bits of the first n bytes of a word loaded from memory.
	static constexpr uint64_t LeadingBytesMask(size_t n) {
		uint64_t mask = 0;
		for (size_t i = 0; i < n; i++) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
			mask |= uint64_t(0xff) << (56 - 8 * i);
#else
			mask |= uint64_t(0xff) << (8 * i);
#endif
		}
		return mask;
	}
	// A string of up to seven characters is compared with its terminator at
	// once: the token's first eight bytes (its buffer always holds them),
	// masked to the string's length and terminator, are the string's.
	template <size_t N>
	bool TokenIs(const char (&string)[N]) const {
		static_assert(kaStr::STR_ALLOC_BASE >= 8, "a token's buffer holds eight bytes");
		if constexpr (N <= 8) {
			constexpr uint64_t mask = LeadingBytesMask(N);
			uint64_t expected = 0, text;
			memcpy(&expected, string, N);
			memcpy(&text, token.c_str(), 8);
			return (text & mask) == expected;
		} else {
			return TokenIs(string, int(N - 1));
		}
	}

	// Types.
	kaTypeDef *CheckType() const;
	kaTypeDef *ParseType();

	// Immediates.
	kaVarDef *FindImmediate(const kaTypeDef *type, const eval_s *eval, const char *string) const;
	kaVarDef *GetImmediate(kaTypeDef *type, const eval_s *eval, const char *string);
	kaVarDef *ParseImmediate();
	kaVarDef *VirtualFunctionConstant(kaVarDef *func);
	kaVarDef *JumpConstant(int distance);
	kaVarDef *ArgSizeConstant(int size);

	// Expressions.
	kaVarDef *GetExpression(int priority);
	// The operators of one binding level that follow the expression e.
	kaVarDef *ApplyOperators(int priority, kaVarDef *e);
	kaVarDef *GetTerm();
	kaVarDef *ParseValue();
	kaVarDef *LookupDef(const kaDefName &name, const kaVarDef *baseobj);
	kaVarDef *SelfMemberAccess(const kaDefName &name);
	bool TypeMatches(etype_t type1, etype_t type2) const { return type1 == type2; }
	// The operator family the current token starts at the binding level.
	const opcode_s *FindOperatorRow(int priority) const {
		return token.type == TT_PUNCTUATION && tokenOperators ? tokenOperators[priority] : nullptr;
	}
	const opcode_s *const *OperatorsOfToken() const;
	const opcode_s *MatchOperands(const opcode_s *op, etype_t a, etype_t b, etype_t c) const;
	kaVarDef *EmitBinary(const opcode_s *op, kaVarDef *e, kaVarDef *right);

	// Calls.
	kaVarDef *ParseFunctionCall(kaVarDef *func);
	// The event a call names: a function with an event definition, not
	// called as a thread.
	const kaEventDef *CalledEvent(kaVarDef *func) const;
	kaVarDef *ParseEventCall(kaVarDef *object, kaVarDef *func);
	kaVarDef *ParseObjectCall(kaVarDef *object, kaVarDef *func);
	kaVarDef *ParseSysObjectCall(kaVarDef *func);
	kaVarDef *EmitFunctionParms(int op, kaVarDef *func, int firstParm, int startParmSize, kaVarDef *object);

	// Code.
	kaVarDef *EmitOpcode(const opcode_s *op, kaVarDef *var_a, kaVarDef *var_b);
	kaVarDef *EmitOpcode(int op, kaVarDef *var_a, kaVarDef *var_b) { return EmitOpcode(&opcodes[op], var_a, var_b); }
	statement_s *AppendStatement(int op);
	kaVarDef *OptimizeOpcode(const opcode_s *op, kaVarDef *var_a, kaVarDef *var_b);
	// Whether a statement emitted in the function being compiled names def.
	bool NamedByStatement(const kaVarDef *def) const;
	bool EmitPush(kaVarDef *expression, const kaTypeDef *funcArg);

	// Declarations.
	void ParseDefs();
	void ParseNamespace(kaVarDef *newScope);
	void ParseObjectDef(const char *objname);
	kaTypeDef *ParseFunction(kaTypeDef *returnType, const char *name);
	void ParseFunctionDef(kaTypeDef *returnType, const char *name);
	void EmitAncestorCall(kaVarDef *func, kaTypeDef *objectType, const char *functionName);
	void ParseVariableDef(kaTypeDef *type, const char *name);
	void ParseEventDef(kaTypeDef *type, const char *name);

	// Statements.
	void ParseStatement();
	void ParseReturnStatement();
	void ParseWhileStatement();
	void ParseForStatement();
	void ParseDoWhileStatement();
	void ParseIfStatement();
	void PatchLoop(int start, int continuePos);
	void PatchJump(statement_s &st, kaVarDef *statement_s::*operand, int from, int to);
};
