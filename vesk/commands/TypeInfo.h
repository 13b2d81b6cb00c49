// Type-info tools: a debugging aid for save games. Tables that describe the
// member variables of the game's classes as text (type, name, offset, size)
// let the tools walk an object member by member and turn every variable into
// a line of text. On that walk: the state of every entity written into a text
// file, the live game compared against such a file, an object's variables
// filled with a byte, an object printed.
//
// This build's tables are empty (each holds only its terminating entry), so
// a walk finds no class: a game state holds each entity's line and braces.
#pragma once

#include "kalib/CmdArgs.h"
#include "kalib/Str.h"

class kaFile;
class kaLexer;

struct classVariableEntry {
	const char *type;  // the declared type, "*" per pointer level, "[n]" for arrays
	const char *name;  // NULL ends a class's variables
	int offset;
	int size;
};

struct classTypeEntry {
	const char *typeName;  // NULL ends the table
	const char *superType;  // empty for a root class
	int size;
	const classVariableEntry *variables;
};

struct enumValueEntry {
	const char *name;  // NULL ends an enumeration's values
	int value;
};

struct enumTypeEntry {
	const char *typeName;  // NULL ends the table
	const enumValueEntry *values;
};

// What the walk does with each variable: name, type, declaring class,
// enclosing path, member suffix, value text, address, size.
typedef void (*WriteVariableType_t)(const char *varName, const char *varType, const char *scope,
	const char *prefix, const char *postfix, const char *value, const void *varPtr, int size);

class kaTypeInfoTools {
public:
	// Walks by other tables (generated ones); null for this build's empty ones.
	static void SetTables(const classTypeEntry *classes, const enumTypeEntry *enums);
	static const classTypeEntry *FindClassInfo(const char *typeName);
	static const enumTypeEntry *FindEnumInfo(const char *typeName);
	static bool IsSubclassOf(const char *typeName, const char *superType);
	// "class::variable" of the member at that offset, in a static buffer.
	static const char *GetTypeVariableName(const char *typeName, int offset);
	// Tabs, line ends and backslashes escaped; one of four static buffers.
	static const char *OutputString(const char *string);
	static bool ParseTemplateArguments(kaLexer &src, kaStr &arguments);

	static void PrintType(const void *typePtr, const char *typeName);
	static void WriteTypeToFile(kaFile *fp, const void *typePtr, const char *typeName);
	static void InitTypeVariables(const void *typePtr, const char *typeName, int value);

	// Every entity's state into the file under the save path.
	static void WriteGameState(const char *fileName);
	// The live game against a written state; differences are lexer warnings.
	static void CompareGameState(const char *fileName);

	// The console commands' functions; the game registers them.
	static void ListTypeInfo_f(const kaCmdArgs &args);
	static void WriteGameState_f(const kaCmdArgs &args);
	static void CompareGameState_f(const kaCmdArgs &args);
	static void TestSaveGame_f(const kaCmdArgs &args);

	// Render handles change with every load; these variables may change too.
	static bool IsRenderHandleVariable(const char *name, const char *type, const char *scope, const char *prefix,
		const char *postfix, const char *value);
	static bool IsAllowedToChangedFromSaveGames(const char *name, const char *type, const char *scope,
		const char *prefix, const char *postfix, const char *value);

private:
	static kaFile *fp;
	static int initValue;
	static WriteVariableType_t Write;
	static kaLexer *src;
	static bool typeError;

	static void PrintVariable(const char *varName, const char *varType, const char *scope, const char *prefix,
		const char *postfix, const char *value, const void *varPtr, int size);
	static void WriteVariable(const char *varName, const char *varType, const char *scope, const char *prefix,
		const char *postfix, const char *value, const void *varPtr, int size);
	static void WriteGameStateVariable(const char *varName, const char *varType, const char *scope,
		const char *prefix, const char *postfix, const char *value, const void *varPtr, int size);
	static void InitVariable(const char *varName, const char *varType, const char *scope, const char *prefix,
		const char *postfix, const char *value, const void *varPtr, int size);
	static void VerifyVariable(const char *varName, const char *varType, const char *scope, const char *prefix,
		const char *postfix, const char *value, const void *varPtr, int size);

	static int WriteVariable_r(const void *varPtr, const char *varName, const char *varType, const char *scope,
		const char *prefix, int pointerDepth);
	static bool WritePointerTarget(const void *target, const char *varName, const char *varType, const kaStr &type,
		const char *scope, const char *prefix, int pointerDepth, int &size);
	static int WriteTemplate_r(const void *varPtr, const char *varName, const char *varType, const kaStr &name,
		kaStr arguments, const char *scope, const char *prefix, int pointerDepth);
	static void WriteClass_r(const void *classPtr, const char *className, const char *classType,
		const char *scope, const char *prefix, int pointerDepth);
	static void CheckNaN(const char *varName, const char *scope, const char *prefix, const char *postfix,
		const char *value);
};

void PrintType(const void *typePtr, const char *typeName);
void WriteTypeToFile(kaFile *fp, const void *typePtr, const char *typeName);
void InitTypeVariables(const void *typePtr, const char *typeName, int value);
