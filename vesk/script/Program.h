// The game's compiled script program: type records, definitions with their
// name index, the fixed arrays of functions and statements, the compiled
// files and the global data area. It compiles source text, remembers the
// state after the start-up compilation so that a map restart returns to it
// cheaply, writes and reads its section of a save game, and computes the
// checksum that ties a save game to the program that wrote it.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kalib/containers/BlockAlloc.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/containers/List.h"
#include "kalib/containers/StaticList.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/script/Opcodes.h"
#include "vesk/script/ProgramImmediates.h"
#include "vesk/script/ScriptTypes.h"

// A definition name with its hash, so that a name looked up and added more
// than once is hashed once; made from the text wherever a plain name is given.
struct kaDefName {
	kaDefName(const char *name) : text(name), hash(kaStr::Hash(name)) {}
	const char *text;
	int hash;
};

class kaProgram {
public:
	static constexpr int MAX_FUNCS = 3584;
	static constexpr int MAX_STATEMENTS = 131072;
	static constexpr int MAX_GLOBALS = 296608;
	// Save games of builds below this carry the older checksum.
	static constexpr int CHECKSUM_BUILD = 1305;

	kaProgram();
	~kaProgram();
	kaProgram(const kaProgram &) = delete;
	kaProgram &operator=(const kaProgram &) = delete;

	// Compiles the main script file from scratch and fixes the start-up state.
	void Startup(const char *defaultScript);
	// Empties the program and makes statement 0 and the return and "sys" definitions.
	void BeginCompilation();
	// Fixes the marks and the restart image of the global data area.
	void FinishCompilation();
	// Text typed at the console prints its errors and answers false; other
	// text raises them as a game error.
	bool CompileText(const char *source, const char *text, int length, bool console);
	bool CompileText(const char *source, const char *text, bool console);
	const function_t *CompileFunction(const char *functionName, const char *text);
	void CompileFile(const char *filename);
	void FreeData();
	// Back to the state at the end of the start-up compilation.
	void Restart();
	void CompileStats();

	// Types.
	kaTypeDef *AllocType(const kaTypeDef &type);
	kaTypeDef *AllocType(etype_t etype, kaVarDef *edef, const char *ename, int esize, kaTypeDef *related);
	// The newest equal record of the same name, else (with allocate) a new copy.
	kaTypeDef *GetType(const kaTypeDef &type, bool allocate);
	// The function type of the name, return type, "self" (null for none)
	// and parameters: the newest equal record, as GetType finds it, else a
	// new one; the parameter lists are only read.
	kaTypeDef *GetFunctionType(const char *name, kaTypeDef *returnType, kaTypeDef *self,
		const kaList<kaTypeDef *> &parmTypes, const kaList<kaStr> &parmNames);
	kaTypeDef *FindType(const char *name) const;
	int NumTypes() const { return types.Num(); }
	kaTypeDef *GetTypeByIndex(int index) const { return types[index]; }

	// Definitions.
	kaVarDef *GetDefList(const kaDefName &name) const;
	void AddDefToNameList(kaVarDef *def, const kaDefName &name);
	kaVarDef *AllocVarDef(kaTypeDef *type, const kaDefName &name, kaVarDef *scope);
	kaVarDef *AllocDef(kaTypeDef *type, const kaDefName &name, kaVarDef *scope, bool constant);
	// The definition of name visible from scope; with a type, a visible
	// definition of another type is a compile error.
	kaVarDef *GetDef(const kaTypeDef *type, const kaDefName &name, const kaVarDef *scope) const;
	void FreeDef(kaVarDef *d, const kaVarDef *scope);
	// A temporary ("<RESULT>") of type in scope that is neither a nor b and
	// is free again, else a new one.
	kaVarDef *FindFreeResultDef(kaTypeDef *type, kaVarDef *scope, const kaVarDef *a, const kaVarDef *b);
	int NumVarDefs() const { return varDefs.Num(); }
	kaVarDef *GetVarDef(int index) const { return varDefs[index]; }
	// Immediates by kind and value, so that equal ones are found without a
	// walk over every immediate. Kinds without a value to compare, and a NaN,
	// are not indexed: Lookup answers false for them.
	bool LookupImmediate(const kaTypeDef *type, const eval_s &eval, const char *text, kaVarDef **found) const;
	void IndexImmediate(kaVarDef *def);

	// Zero-filled bytes of the global data area.
	byte *ReserveMem(int size);

	// The "$name" entity global: the entity number plus one, 0 for none (-1).
	void SetEntity(const char *name, int entityNumber);
	// An event's entity result: the entity number plus one, 0 for none (-1).
	void ReturnEntity(int entityNumber);

	// Functions and statements.
	function_t &AllocFunction(kaVarDef *def);
	function_t *GetFunction(int index) { return &functions[index]; }
	int GetFunctionIndex(const function_t *func) const { return int(func - functions.Ptr()); }
	int NumFunctions() const { return functions.Num(); }
	statement_s *AllocStatement();
	// A statement to change; the interpreter resolves it again before it
	// runs, and the ones before it that may run together with it.
	statement_s &GetStatement(int index) {
		if (index - RUN_REACH < numResolved) {
			numResolved = index > RUN_REACH ? index - RUN_REACH : 0;
		}
		return statements[index];
	}
	const statement_s &GetStatement(int index) const { return statements[index]; }
	int NumStatements() const { return statements.Num(); }
	// The statement array; it never moves, new statements go after the old.
	const statement_s *Statements() const { return statements.Ptr(); }
	// The statement the interpreter runs at the index, resolved on first use
	// after the statements changed; null outside the program. The records
	// never move.
	const resolvedStatement_s *ResolvedStatement(int index) {
		if (unsigned(index) < unsigned(numResolved)) {
			return &resolved[index];
		}
		return ResolveStatement(index);
	}
	// The statements from 0 whose records are current.
	int NumResolvedStatements() const { return numResolved; }
	// A script function by its qualified name ("ns::name", "object::name").
	const function_t *FindFunction(const char *name) const;
	// A member function of the object type or one of its superclasses.
	const function_t *FindFunction(const char *name, const kaTypeDef *type) const;

	// Files.
	int GetFilenum(const char *name);
	const char *GetFilename(int num) const;
	int NumFilenames() const { return fileList.Num(); }

	// The global data area.
	int NumVariables() const { return numVariables; }
	const byte *Variables() const { return variables; }
	byte *Variables() { return variables; }
	int RestartImageLength() const { return variableDefaults.Num(); }

	// The save-game section. The stream is the game's save-game writer (or
	// reader) or anything with its typed operations.
	template <class SaveGame>
	void Save(SaveGame *savefile) const;
	template <class RestoreGame>
	bool Restore(RestoreGame *savefile);
	// The MD4 block checksum over the statements' 20-byte records; the old
	// variant is that of save games written before CHECKSUM_BUILD.
	unsigned int CalculateChecksum(bool oldVersion) const;

	// A compilation that fails leaves the program as it found it: what it made
	// is removed and the older records it changed are put back. The compiler
	// reports those records before it changes them.
	void BeforeChange(kaTypeDef *type);
	void BeforeChange(function_t *func);

	kaVarDef *returnDef = nullptr;
	kaVarDef *returnStringDef = nullptr;
	kaVarDef *sysDef = nullptr;

private:
	kaList<kaStr> fileList;
	kaStr filename;
	int filenum = 0;

	int numVariables = 0;
	alignas(16) byte variables[MAX_GLOBALS];
	kaStaticList<byte, MAX_GLOBALS> variableDefaults;

	kaStaticList<function_t, MAX_FUNCS> functions;
	kaStaticList<statement_s, MAX_STATEMENTS> statements;
	// The resolved form of the first numResolved statements; made on first use.
	std::unique_ptr<resolvedStatement_s[]> resolved;
	int numResolved = 0;
	kaList<kaTypeDef *> types;
	kaHashIndex typeNameHash;       // positions in types by name, newest first
	kaHashIndex typeSignatureHash;  // the same by name, kind, related and first parameter type
	kaList<kaVarDefName *> varDefNames;
	kaHashIndex varDefNameHash;
	// the temporaries' name entry: looked up by the first search for a free
	// temporary after the first temporary is made, then kept, and later
	// temporaries join it without the name's search (entries live until
	// FreeData, which clears it)
	kaVarDefName *resultNames = nullptr;
	kaList<kaVarDef *> varDefs;
	// the definitions' memory: a compile makes tens of thousands, and they
	// never move, as statements and chains point at them
	struct VarDefMemory {
		alignas(kaVarDef) unsigned char bytes[sizeof(kaVarDef)];
	};
	kaBlockAlloc<VarDefMemory, 512> varDefPool;
	kaImmediateIndex immediateIndex;
	// the key of the immediate being looked up, kept so that its memory is reused
	mutable kaImmediateIndex::Key immediateKey;

	int markFunctions = 0;
	int markStatements = 0;
	int markTypes = 0;
	int markDefs = 0;
	int markFiles = 0;

	kaVarDef *AllocVectorDef(kaVarDef *def, kaTypeDef *type, const char *name, kaVarDef *scope, bool constant);
	void TakeGlobalSlice(kaVarDef *def, int size);
	kaVarDef *ComponentDef(const char *name, char axis, kaTypeDef *type, kaVarDef *scope, bool constant,
		bool withStorage);
	// The program as a compilation found it.
	struct CompileMark {
		int functions = 0;
		int statements = 0;
		int types = 0;
		int defs = 0;
		int files = 0;
		int variables = 0;
	};
	CompileMark compileMark;
	bool compiling = false;
	std::vector<std::pair<kaTypeDef *, kaTypeDef>> changedTypes;
	std::unordered_set<const kaTypeDef *> newTypes;
	std::vector<std::pair<function_t *, function_t>> changedFunctions;

	kaVarDef *ArgSizeZeroImmediate() const;
	const resolvedStatement_s *ResolveStatement(int index);
	void CheckUndefinedFunctions() const;
	kaVarDefName *NameEntry(const kaDefName &name) const;
	kaTypeDef *AddType(kaTypeDef *type);
	kaTypeDef *AddType(kaTypeDef *type, int signatureKey);
	kaTypeDef *FindMatchingType(const kaTypeDef &type, int signatureKey) const;
	int SignatureKey(const kaTypeDef &type) const;
	// Lists grow by doubling, so that making many definitions stays linear.
	template <class T>
	static void Reserve(kaList<T> &list) {
		if (list.Num() == list.NumAllocated()) {
			list.Resize(list.Num() < 16 ? 16 : list.Num() * 2);
		}
	}
	void DeleteDef(kaVarDef *def);
	// Runs the definition's destructor and gives its memory back to the pool.
	void DestroyDef(kaVarDef *def);
	// Deletes what was made after the counts.
	void CutBack(int numTypes, int numDefs, int numFunctions, int numStatements, int numFiles);
	void BeginUndo();
	void EndUndo();
	void Undo();
};

// The program the game object owns; every script object, the interpreter and
// the game's script calls use it.
kaProgram &GameProgram();

// ---------------------------------------------------------------- save games

template <class SaveGame>
void kaProgram::Save(SaveGame *savefile) const {
	savefile->WriteInt(fileList.Num() - markFiles);
	for (int i = markFiles; i < fileList.Num(); i++) {
		savefile->WriteString(fileList[i].c_str());
	}
	// only the bytes that differ from the start-up image
	const int imageLength = variableDefaults.Num();
	for (int i = 0; i < imageLength; i++) {
		if (variables[i] != variableDefaults[i]) {
			savefile->WriteInt(i);
			savefile->WriteByte(variables[i]);
		}
	}
	savefile->WriteInt(-1);
	savefile->WriteInt(numVariables);
	for (int i = imageLength; i < numVariables; i++) {
		savefile->WriteByte(variables[i]);
	}
	savefile->WriteInt(int(CalculateChecksum(false)));
}

template <class RestoreGame>
bool kaProgram::Restore(RestoreGame *savefile) {
	int num = 0;
	savefile->ReadInt(num);
	for (int i = 0; i < num; i++) {
		kaStr scriptName;
		savefile->ReadString(scriptName);
		CompileFile(scriptName.c_str());
	}
	int index = -1;
	for (savefile->ReadInt(index); index >= 0; savefile->ReadInt(index)) {
		if (index >= MAX_GLOBALS) {
			savefile->Error("kaProgram::Restore: global data offset %d is outside the %d bytes of script data",
				index, MAX_GLOBALS);
		}
		byte value = 0;
		savefile->ReadByte(value);
		variables[index] = value;
		index = -1;
	}
	num = 0;
	savefile->ReadInt(num);
	if (num > MAX_GLOBALS) {
		savefile->Error("kaProgram::Restore: %d bytes of script data exceed the %d bytes of the program", num,
			MAX_GLOBALS);
	}
	for (int i = variableDefaults.Num(); i < num; i++) {
		byte value = 0;
		savefile->ReadByte(value);
		variables[i] = value;
	}
	int saved_checksum = 0;
	savefile->ReadInt(saved_checksum);
	const unsigned int checksum = CalculateChecksum(savefile->GetBuildNumber() < CHECKSUM_BUILD);
	if (unsigned(saved_checksum) != checksum) {
		gameCore->Warning("WARNING: Real Script checksum didn't match the one from the savegame!");
		return false;
	}
	return true;
}
