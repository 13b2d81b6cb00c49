// The type-info tools' walk over the member tables, the game-state file and
// its comparison, and their console commands.
#include "vesk/commands/TypeInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/decl/DeclManager.h"
#include "framework/services/UserInterface.h"
#include "kalib/Dict.h"
#include "kalib/Lexer.h"
#include "kalib/bv/Bounds.h"
#include "kalib/containers/LinkList.h"
#include "kalib/containers/StaticList.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Interpolate.h"
#include "kalib/math/MatX.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Quat.h"
#include "kalib/math/VecX.h"
#include "kalib/math/Vector.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "renderer/models/Model.h"
#include "vesk/Game_local.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/entities/Entity.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics.h"
#include "vesk/physics/Physics_AF.h"
#include "vesk/script/ScriptVariable.h"

namespace {

// The generated tables: empty in this build, only their terminators.
const classTypeEntry emptyClassTypeInfo[] = {
	{nullptr, nullptr, 0, nullptr},
};
const enumTypeEntry emptyEnumTypeInfo[] = {
	{nullptr, nullptr},
};
// The tables in use. They are never null and each ends at the entry whose typeName is null, which
// is the only thing that stops the searches below.
const classTypeEntry *classTypeInfo = emptyClassTypeInfo;
const enumTypeEntry *enumTypeInfo = emptyEnumTypeInfo;

const uint32_t UNINITIALIZED = 0xcdcdcdcd;
// what a pointer member occupies in this build's objects
const int POINTER_SIZE = int(sizeof(void *));

// Counts up to the terminator. The chain walks use the count as their limit, so a table whose
// super types form a loop cannot hang them.
int NumClassEntries() {
	int n = 0;
	while (classTypeInfo[n].typeName) {
		n++;
	}
	return n;
}

// Whether the table leads from the type up to the base, without warnings.
bool InTableChain(const char *typeName, const char *base) {
	// The limit is inclusive, so with an empty table one pass still runs and a name still matches
	// itself. A chain without a loop ends by itself before the limit is reached.
	for (int steps = 0; steps <= NumClassEntries(); steps++) {
		if (!strcmp(typeName, base)) {
			return true;
		}
		// A name that is not in the table is an ordinary answer here, since the walk asks about
		// pointer targets such as plain numbers too. IsSubclassOf warns in that case.
		const classTypeEntry *c = kaTypeInfoTools::FindClassInfo(typeName);
		if (!c || !c->superType[0]) {
			return false;
		}
		typeName = c->superType;
	}
	return false;
}

// Whether a game class of that name is, or derives from, the base.
bool IsGameClass(const char *typeName, const kaTypeInfo &base) {
	// The program's own class registry is asked first, so game classes are recognised even while
	// the tables are empty; the tables add names the registry cannot answer for.
	const kaTypeInfo *type = kaClass::GetClass(typeName);
	return (type && type->IsType(base)) || InTableChain(typeName, base.classname);
}

// The six characters compared are the prefix "kaDecl", so a name such as kaDeclSkin passes without
// a table entry. A yes makes WritePointerTarget cast the target to kaDecl, so only types derived
// from it may pass.
bool IsDeclClass(const char *typeName) {
	return !kaStr::Cmpn(typeName, "kaDecl", 6) || !strcmp(typeName, "kaMaterial") ||
		!strcmp(typeName, "kaSoundShader") || InTableChain(typeName, "kaDecl");
}

// The figure's parts that a pointer leads to and that are walked once.
bool IsWalkedThroughPointer(const char *typeName) {
	// Fourteen is the length of "kaAFConstraint", so the constraint kinds whose names begin that
	// way match by prefix.
	return !strcmp(typeName, "kaAFBody") || !strcmp(typeName, "kaAFTree") || !strcmp(typeName, "kaClipModel") ||
		!kaStr::Cmpn(typeName, "kaAFConstraint", 14) || InTableChain(typeName, "kaAFConstraint");
}

// A template type's name and its arguments: "kaList< kaVec3 >" gives
// "kaList" and "kaVec3"; false for a type that is no template.
bool SplitTemplate(const kaStr &type, kaStr &name, kaStr &arguments) {
	// The first opening and the last closing bracket are paired, which keeps nested templates
	// whole: "kaList< kaList< int > >" gives "kaList" and "kaList< int >". A bracket at position 0
	// has no name before it and is refused.
	const int open = type.Find('<');
	const int close = type.Last('>');
	if (open <= 0 || close < open) {
		return false;
	}
	name = type.Left(open);
	name.StripTrailingWhitespace();
	arguments = type.Mid(open + 1, close - open - 1);
	arguments.StripLeading(' ');
	arguments.StripTrailingWhitespace();
	return true;
}

// The last argument after a comma outside angle brackets; the rest stays.
bool SplitLastArgument(kaStr &arguments, kaStr &last) {
	// The scan runs from the right, so a closing bracket enters a nested template and an opening
	// one leaves it. "kaList< int >, 16" gives "16" as the last argument and leaves "kaList< int
	// >".
	int depth = 0;
	for (int i = arguments.Length() - 1; i >= 0; i--) {
		const char c = arguments[i];
		depth += c == '>' ? 1 : c == '<' ? -1 : 0;
		if (c == ',' && depth == 0) {
			last = arguments.Right(arguments.Length() - i - 1);
			last.StripLeading(' ');
			arguments = arguments.Left(i);
			arguments.StripTrailingWhitespace();
			return true;
		}
	}
	return false;
}

// Where a static list's elements begin after its count: pointers and
// eight-byte numbers are aligned to their size.
int StaticListElementOffset(const kaStr &elementType) {
	const bool wide = elementType[elementType.Length() - 1] == '*' || elementType == "double" ||
		elementType == "long" || elementType == "unsigned long" || elementType == "signed long";
	const int align = wide ? int(alignof(void *)) : int(alignof(int));
	// Rounds the four-byte count up to the alignment: with 8 it is (4 + 7) / 8 * 8 = 8, with 4 it
	// is (4 + 3) / 4 * 4 = 4.
	return (int(sizeof(int)) + align - 1) / align * align;
}

// The text goes through va because the kaStr is a temporary that dies at the end of the statement;
// returning its own c_str would leave a dangling pointer.
const char *FloatText(float f) {
	return va("%s", kaStr(f).c_str());
}

// Reads four bytes, so the caller must know that the variable is at least that large.
uint32_t FirstWord(const void *p) {
	uint32_t word;
	memcpy(&word, p, sizeof(word));
	return word;
}

// Copies the bytes into a local value, which needs no alignment or matching type at the address.
// It suits plain values only; types that manage storage of their own, such as kaStr, are read in
// place by the walk.
template <typename T>
T Load(const void *p) {
	T value;
	memcpy(&value, p, sizeof(value));
	return value;
}

// Up to four member names for one class. Slots left out of an initializer are null, and IsListed
// passes over them.
struct namedVariables_t {
	const char *scope;
	const char *names[4];
};

// Members holding renderer handles, listed under the class that declares them. InitVariable leaves
// them untouched, WriteGameStateVariable omits them, and VerifyVariable reports no difference in
// them.
const namedVariables_t renderHandles[] = {
	{"kaClipModel", {"renderModelHandle"}},
	{"kaFXLocalAction", {"lightDefHandle", "modelDefHandle"}},
	{"kaEntity", {"modelDefHandle"}},
	{"kaLight", {"lightDefHandle"}},
	{"kaAFEntity_Gibbable", {"skeletonModelDefHandle"}},
	{"kaAFEntity_SteamPipe", {"steamModelHandle"}},
	{"kaItem", {"itemShellHandle"}},
	{"kaExplodingBarrel", {"particleModelDefHandle", "lightDefHandle"}},
	{"kaProjectile", {"lightDefHandle"}},
	{"kaQRVProjectile", {"secondModelDefHandle"}},
	{"kaSmokeParticles", {"renderEntityHandle"}},
	{"kaWeapon", {"muzzleFlashHandle", "worldMuzzleFlashHandle", "guiLightHandle", "nozzleGlowHandle"}},
};

// Members whose values may differ after a load without being reported. Unlike the render handles
// they get no protection from InitVariable, which overwrites them like other values.
const namedVariables_t allowedToChange[] = {
	{"kaAnimator", {"forceUpdate", "lastTransformTime", "AFPoseTime", "frameBounds"}},
	{"kaClipModel", {"touchCount"}},
	{"kaEntity", {"numPVSAreas", "renderView"}},
	{"kaBrittleFracture", {"changed"}},
	{"renderEntity_t", {"origin", "axis", "bounds"}},
};

// The table is taken by reference to keep its length, so a table can grow without a count to
// maintain. Names compare without regard to case, and the search goes on after a matching scope,
// so a scope may have several rows.
template <size_t N>
bool IsListed(const namedVariables_t (&table)[N], const char *scope, const char *name) {
	for (const namedVariables_t &entry : table) {
		if (kaStr::Icmp(scope, entry.scope) != 0) {
			continue;
		}
		for (const char *listed : entry.names) {
			if (listed && !kaStr::Icmp(name, listed)) {
				return true;
			}
		}
	}
	return false;
}

// The declared type without its qualifiers, words joined by single blanks.
kaStr NormalizedType(const char *type) {
	// Only whole words are dropped: "mutable class kaClipModel *" becomes "kaClipModel *", while a
	// type name that merely contains one of these words stays as it is. The type comparisons in
	// the walk rely on this form.
	static const char *const dropped[] = {"const", "mutable", "class", "struct", "union"};
	kaStr out;
	const char *p = type;
	while (*p) {
		while (*p == ' ' || *p == '\t') p++;
		const char *start = p;
		while (*p && *p != ' ' && *p != '\t') p++;
		const kaStr word = kaStr(start).Left(int(p - start));
		// An empty word comes from blanks at the end of the text; skipping it keeps a trailing
		// blank out of the result.
		if (!word.Length() || std::find_if(std::begin(dropped), std::end(dropped),
								  [&](const char *d) { return word == d; }) != std::end(dropped)) {
			continue;
		}
		if (out.Length()) out += " ";
		out += word;
	}
	return out;
}

// A class or enumeration named inside the scope, else by the bare name.
template <typename Entry>
const Entry *FindScoped(const Entry *(*find)(const char *), const char *scope, const kaStr &type) {
	// The scoped name goes first so that two classes can each have a nested type of the same name.
	// For scope "kaEntity" and type "entityFlags_s" it looks for "kaEntity::entityFlags_s".
	const kaStr scoped = va("%s::%s", scope, type.c_str());
	const Entry *found = find(scoped);
	return found ? found : find(type);
}

}  // namespace

// The output file of the two callbacks that write to one. It is set before such a walk and cleared
// after it.
kaFile *kaTypeInfoTools::fp = nullptr;
// Reaches InitVariable through this static because the callback signature has no room for it.
int kaTypeInfoTools::initValue = 0;
// The callback that receives each line of the walk. An entry point must set it before calling
// WriteClass_r; as it and the other statics are shared, two walks cannot overlap.
WriteVariableType_t kaTypeInfoTools::Write = nullptr;
// Set only while CompareGameState runs; without it VerifyVariable does nothing.
kaLexer *kaTypeInfoTools::src = nullptr;
// Set at an entity's first difference to silence the rest of that entity, and cleared before the
// next one is walked.
bool kaTypeInfoTools::typeError = false;

// ------------------------------------------------------------ lookups

void kaTypeInfoTools::SetTables(const classTypeEntry *classes, const enumTypeEntry *enums) {
	// The tables are referenced, not copied, so they must outlive their use and end in a null
	// name. Passing null goes back to the empty ones.
	classTypeInfo = classes ? classes : emptyClassTypeInfo;
	enumTypeInfo = enums ? enums : emptyEnumTypeInfo;
}

// A linear, case-sensitive search that gives the first match, or null for a name that is not
// listed.
const classTypeEntry *kaTypeInfoTools::FindClassInfo(const char *typeName) {
	for (const classTypeEntry *c = classTypeInfo; c->typeName; c++) {
		if (!strcmp(c->typeName, typeName)) {
			return c;
		}
	}
	return nullptr;
}

const enumTypeEntry *kaTypeInfoTools::FindEnumInfo(const char *typeName) {
	for (const enumTypeEntry *e = enumTypeInfo; e->typeName; e++) {
		if (!strcmp(e->typeName, typeName)) {
			return e;
		}
	}
	return nullptr;
}

bool kaTypeInfoTools::IsSubclassOf(const char *typeName, const char *superType) {
	// a chain longer than the table has a loop in it
	for (int steps = 0; steps <= NumClassEntries(); steps++) {
		// The comparison comes before the lookup, so the base itself need not be in the table, and
		// no warning is given once it is reached.
		if (!strcmp(typeName, superType)) {
			return true;
		}
		const classTypeEntry *c = FindClassInfo(typeName);
		if (!c) {
			common->Warning("super class %s not found", typeName);
			return false;
		}
		if (!c->superType[0]) {
			return false;
		}
		typeName = c->superType;
	}
	return false;
}

const char *kaTypeInfoTools::GetTypeVariableName(const char *typeName, int offset) {
	// One static buffer holds the result, so the next call overwrites it.
	static char name[1024];
	const classTypeEntry *c = FindClassInfo(typeName);
	// Climbs while the class has no variables of its own or its first one lies above the offset,
	// because such an offset belongs to a base class. If the chain runs out, the name is unknown.
	while (c && (!c->variables[0].name || c->variables[0].offset > offset)) {
		c = c->superType[0] ? FindClassInfo(c->superType) : nullptr;
	}
	if (!c) {
		return "<unknown>";
	}
	int i = 0;
	while (c->variables[i].name && c->variables[i].offset < offset) {
		i++;
	}
	// the variable before the first at or above the offset, or the last one
	if (i == 0) {
		snprintf(name, sizeof(name), "%s::<unknown>", c->typeName);
	} else {
		snprintf(name, sizeof(name), "%s::%s", c->typeName, c->variables[i - 1].name);
	}
	return name;
}

// Makes a string fit on one line of output. Null passes through as null. The result lives in one
// of four buffers used in turn, so it holds until the fourth call after it; the kaDict case needs
// two at once.
const char *kaTypeInfoTools::OutputString(const char *string) {
	static const int SIZE = 16384;
	static char buffers[4][SIZE];
	static int next = 0;
	if (!string) {
		return nullptr;
	}
	char *out = buffers[next];
	next = (next + 1) & 3;
	int n = 0;
	// A pass may write two characters. The last one starts at SIZE - 4 at the latest and ends at
	// SIZE - 2, which leaves room for the terminator; longer text is cut off.
	for (const char *p = string; *p && n < SIZE - 3; p++) {
		// CompareGameState reads the file with string escapes turned off, so these two-character
		// forms come back unchanged and can be compared directly with a fresh result.
		const char escaped = *p == '\t' ? 't' : *p == '\n' ? 'n' : *p == '\v' ? 'v' : *p == '\r' ? 'r' : *p == '\\' ? '\\' : 0;
		if (escaped) {
			out[n++] = '\\';
			out[n++] = escaped;
		} else {
			out[n++] = *p;
		}
	}
	out[n] = '\0';
	return out;
}

bool kaTypeInfoTools::ParseTemplateArguments(kaLexer &lexer, kaStr &arguments) {
	arguments.Clear();
	if (!lexer.ExpectTokenString("<")) {
		return false;
	}
	// The opening bracket has been read already, so the depth starts at 1. Inner brackets become
	// part of the text and the outer closing one does not: "< kaList < int > , 4 >" gives "kaList
	// < int > , 4".
	int depth = 1;
	kaToken token;
	while (depth > 0 && lexer.ReadToken(&token)) {
		if (token == "<") {
			depth++;
		} else if (token == ">") {
			if (--depth == 0) {
				break;
			}
		}
		if (arguments.Length()) arguments += " ";
		arguments += token;
	}
	return true;
}

// Only the scope and the name decide; the unnamed parameters let the callbacks hand over their
// arguments as they got them.
bool kaTypeInfoTools::IsRenderHandleVariable(const char *name, const char *, const char *scope, const char *,
	const char *, const char *) {
	return IsListed(renderHandles, scope, name);
}

bool kaTypeInfoTools::IsAllowedToChangedFromSaveGames(const char *name, const char *, const char *scope,
	const char *prefix, const char *, const char *) {
	// The 49 characters are the whole literal, so this matches what lies inside member objects of
	// the figure's physics, whatever class those belong to. Direct members have a prefix that ends
	// at "physicsObj." and are caught by the scope test below instead.
	if (!kaStr::Icmpn(prefix, "kaAFEntity_Base::af.kaAF::physicsObj.kaPhysics_AF", 49)) {
		return true;
	}
	if (!kaStr::Icmp(scope, "kaPhysics_AF")) {
		return true;
	}
	return IsListed(allowedToChange, scope, name);
}

// ------------------------------------------------------------ the callbacks

void kaTypeInfoTools::CheckNaN(const char *varName, const char *scope, const char *prefix, const char *postfix,
	const char *value) {
	// Works on the printed text, not the number: a value such as "1.#INF" is recognised by what
	// follows the first '#'. It only warns, and the callers write the value all the same.
	const char *hash = strchr(value, '#');
	if (!hash) {
		return;
	}
	for (const char *special : {"INF", "IND", "NAN", "QNAN", "SNAN"}) {
		if (!kaStr::Icmpn(hash + 1, special, int(strlen(special)))) {
			common->Warning("%s%s::%s%s = \"%s\"", prefix, scope, varName, postfix, value);
			return;
		}
	}
}

void kaTypeInfoTools::PrintVariable(const char *varName, const char *, const char *scope, const char *prefix,
	const char *postfix, const char *value, const void *, int) {
	common->Printf("%s%s::%s%s = \"%s\"\n", prefix, scope, varName, postfix, value);
}

void kaTypeInfoTools::WriteVariable(const char *varName, const char *, const char *scope, const char *prefix,
	const char *postfix, const char *value, const void *, int) {
	CheckNaN(varName, scope, prefix, postfix, value);
	fp->Printf("%s%s::%s%s = \"%s\"\n", prefix, scope, varName, postfix, value);
}

void kaTypeInfoTools::WriteGameStateVariable(const char *varName, const char *varType, const char *scope,
	const char *prefix, const char *postfix, const char *value, const void *, int) {
	CheckNaN(varName, scope, prefix, postfix, value);
	if (IsRenderHandleVariable(varName, varType, scope, prefix, postfix, value) ||
		IsAllowedToChangedFromSaveGames(varName, varType, scope, prefix, postfix, value)) {
		return;
	}
	fp->Printf("%s%s::%s%s = \"%s\"\n", prefix, scope, varName, postfix, value);
}

void kaTypeInfoTools::InitVariable(const char *varName, const char *varType, const char *scope, const char *prefix,
	const char *postfix, const char *value, const void *varPtr, int size) {
	// Lines without bytes of their own to fill, such as list counts and the names of pointer
	// targets, come with a null address and are left alone.
	if (varPtr && size > 0 && !IsRenderHandleVariable(varName, varType, scope, prefix, postfix, value)) {
		// memset uses only the low byte of initValue and repeats it: a value of 1 turns a
		// four-byte integer into 0x01010101, not 1.
		memset(const_cast<void *>(varPtr), initValue, size_t(size));
	}
}

void kaTypeInfoTools::VerifyVariable(const char *varName, const char *varType, const char *scope,
	const char *prefix, const char *postfix, const char *value, const void *, int) {
	if (typeError || !src) {
		return;
	}
	// Values are matched by position: the text before the equals sign is skipped without comparing
	// the name, so the walk has to visit the variables in the order of the file.
	src->SkipUntilString("=");
	kaToken token;
	src->ExpectTokenType(TT_STRING, 0, &token);
	if (token.Cmp(value) != 0 && !IsRenderHandleVariable(varName, varType, scope, prefix, postfix, value) &&
		!IsAllowedToChangedFromSaveGames(varName, varType, scope, prefix, postfix, value)) {
		src->Warning("state diff for %s%s::%s%s\n%s\n%s", prefix, scope, varName, postfix, token.c_str(), value);
		// One difference per entity is reported. The lines left over are passed by
		// CompareGameState, which skips ahead to the closing brace.
		typeError = true;
	}
}

// ------------------------------------------------------------ the walk

void kaTypeInfoTools::WriteClass_r(const void *classPtr, const char *className, const char *classType,
	const char *scope, const char *prefix, int pointerDepth) {
	// A class missing from the table writes nothing and gives no warning, so with the empty tables
	// a walk produces no lines.
	const classTypeEntry *c = FindClassInfo(classType);
	if (!c) {
		return;
	}
	if (c->superType[0]) {
		// Base members come first. The address is passed on unchanged, so a base is taken to begin
		// where the object begins.
		WriteClass_r(classPtr, className, c->superType, scope, prefix, pointerDepth);
	}
	for (const classVariableEntry *v = c->variables; v->name; v++) {
		const void *at = static_cast<const uint8_t *>(classPtr) + v->offset;
		// The scope handed on is the class that declares the member, not the object's own class.
		// The handle and exception lists depend on this, as they name the declaring class.
		WriteVariable_r(at, v->name, v->type, c->typeName, prefix, pointerDepth);
	}
}

// The bytes the variable covers, or -1 for a type the walk cannot handle.
int kaTypeInfoTools::WriteVariable_r(const void *varPtr, const char *varName, const char *varType,
	const char *scope, const char *prefix, int pointerDepth) {
	kaStr type = NormalizedType(varType);
	// An array is walked element by element: "float[3]" becomes three floats at offsets 0, 4 and 8
	// and returns 12. The size each call returns is the step to the next element, so it must be
	// the real footprint in memory.
	const int bracket = type.Last('[');
	if (bracket > 0 && type[type.Length() - 1] == ']') {
		const int count = atoi(type.c_str() + bracket + 1);
		kaStr element = type.Left(bracket);
		element.StripTrailingWhitespace();
		int total = 0;
		for (int i = 0; i < count; i++) {
			const int size = WriteVariable_r(static_cast<const uint8_t *>(varPtr) + total, va("%s[%d]", varName, i),
				element, scope, prefix, pointerDepth);
			// An element of unknown size gives no address for the next one, so the array ends here
			// with the bytes covered so far.
			if (size < 0) {
				break;
			}
			total += size;
		}
		return total;
	}

	int pointers = 0;
	// Takes off the stars and counts them: "kaEntity *" leaves "kaEntity" and 1. The comparisons
	// below then see the bare type.
	while (type.Length() && type[type.Length() - 1] == '*') {
		type.CapLength(type.Length() - 1);
		type.StripTrailingWhitespace();
		pointers++;
	}
	for (int i = 0; i < pointers; i++) {
		if (!varPtr || uintptr_t(varPtr) == UNINITIALIZED) {
			common->Warning("%s%s::%s%s references uninitialized memory", prefix, scope, varName, "");
			return -1;
		}
		// Each pass follows one level, so afterwards varPtr is the address of the final target
		// rather than of the member.
		varPtr = Load<const void *>(varPtr);
		if (!varPtr) {
			Write(varName, varType, scope, prefix, "", "<NULL>", nullptr, 0);
			// The member is still one pointer wide although it leads nowhere, so an array of
			// pointers goes on after a null.
			return POINTER_SIZE;
		}
		if (uintptr_t(varPtr) == UNINITIALIZED) {
			common->Warning("%s%s::%s%s references uninitialized memory", prefix, scope, varName, "");
			return -1;
		}
	}

	if (pointers) {
		int size = 0;
		// Entities, physics objects, decls and the like are dealt with first. For other targets,
		// such as an int or a kaStr, the call returns false and the target is written below like a
		// plain value.
		if (WritePointerTarget(varPtr, varName, varType, type, scope, prefix, pointerDepth, size)) {
			return size < 0 ? -1 : POINTER_SIZE;
		}
	}
	kaStr templateName, arguments;
	if (SplitTemplate(type, templateName, arguments)) {
		const int size = WriteTemplate_r(varPtr, varName, varType, templateName, arguments, scope, prefix, pointerDepth);
		return size < 0 ? -1 : (pointers ? POINTER_SIZE : size);
	}

	kaStr value;
	int size = -1;
	if (type == "char" || type == "unsigned char" || type == "byte" || type == "bool") {
		value = va("%d", Load<uint8_t>(varPtr));
		size = 1;
	} else if (type == "signed char") {
		value = va("%d", Load<int8_t>(varPtr));
		size = 1;
	} else if (type == "short" || type == "signed short") {
		value = va("%d", Load<int16_t>(varPtr));
		size = 2;
	} else if (type == "unsigned short" || type == "word") {
		value = va("%d", Load<uint16_t>(varPtr));
		size = 2;
	} else if (type == "int" || type == "signed int" || type == "unsigned int" || type == "dword" ||
			   type == "qhandle_t" || type == "cmHandle_t") {
		// The unsigned kinds are read as signed too, so a dword with all bits set is written as
		// -1.
		value = va("%d", Load<int32_t>(varPtr));
		size = 4;
	} else if (type == "long" || type == "signed long") {
		value = va("%ld", Load<long>(varPtr));
		// Taken from the compiler because it differs by platform: long has 4 bytes on 64-bit
		// Windows and 8 on 64-bit Linux.
		size = int(sizeof(long));
	} else if (type == "unsigned long") {
		value = va("%lu", Load<unsigned long>(varPtr));
		size = int(sizeof(unsigned long));
	} else if (!kaStr::Cmpn(type, "signed ", 7) || !kaStr::Cmpn(type, "unsigned ", 9)) {
		// Reached by spellings not handled above, such as "unsigned long long", so this test has
		// to follow the known ones. The size stays -1.
		value = va("<unknown type '%s'>", type.c_str());
	} else if (type == "float") {
		value = kaStr(Load<float>(varPtr));
		size = 4;
	} else if (type == "double") {
		// Printed with float precision, so two doubles that round to the same float give the same
		// text.
		value = kaStr(float(Load<double>(varPtr)));
		size = 8;
	} else if (type == "kaVec2") {
		value = Load<kaVec2>(varPtr).ToString(8);
		size = int(sizeof(kaVec2));
	} else if (type == "kaVec3") {
		value = Load<kaVec3>(varPtr).ToString(8);
		size = int(sizeof(kaVec3));
	} else if (type == "kaVec4") {
		value = Load<kaVec4>(varPtr).ToString(8);
		size = int(sizeof(kaVec4));
	} else if (type == "kaVec5") {
		value = Load<kaVec5>(varPtr).ToString(8);
		size = int(sizeof(kaVec5));
	} else if (type == "kaVec6") {
		value = Load<kaVec6>(varPtr).ToString(8);
		size = int(sizeof(kaVec6));
	} else if (type == "kaAngles") {
		value = Load<kaAngles>(varPtr).ToString(8);
		size = int(sizeof(kaAngles));
	} else if (type == "kaQuat") {
		value = Load<kaQuat>(varPtr).ToString(8);
		size = int(sizeof(kaQuat));
	} else if (type == "kaMat2") {
		value = Load<kaMat2>(varPtr).ToString(8);
		size = int(sizeof(kaMat2));
	} else if (type == "kaMat3") {
		value = Load<kaMat3>(varPtr).ToString(8);
		size = int(sizeof(kaMat3));
	} else if (type == "kaMat4") {
		value = Load<kaMat4>(varPtr).ToString(8);
		size = int(sizeof(kaMat4));
	} else if (type == "kaMat5") {
		value = Load<kaMat5>(varPtr).ToString(8);
		size = int(sizeof(kaMat5));
	} else if (type == "kaMat6") {
		value = Load<kaMat6>(varPtr).ToString(8);
		size = int(sizeof(kaMat6));
	} else if (type == "kaVecX") {
		// Used in place rather than through Load, since a byte copy would duplicate an object that
		// refers to separate storage. A null float pointer means there are no elements to print.
		const kaVecX *v = static_cast<const kaVecX *>(varPtr);
		value = v->ToFloatPtr() ? v->ToString(8) : "<NULL>";
		size = int(sizeof(kaVecX));
	} else if (type == "kaMatX") {
		const kaMatX *m = static_cast<const kaMatX *>(varPtr);
		value = m->ToFloatPtr() ? m->ToString(8) : "<NULL>";
		size = int(sizeof(kaMatX));
	} else if (type == "kaBounds") {
		const kaBounds b = Load<kaBounds>(varPtr);
		// Only the x axis is tested: a minimum above the maximum marks bounds that contain
		// nothing.
		value = b[0][0] > b[1][0] ? kaStr("<cleared>") : kaStr(va("(%s)-(%s)", b[0].ToString(8), b[1].ToString(8)));
		size = int(sizeof(kaBounds));
	} else if (type == "kaStr") {
		value = OutputString(static_cast<const kaStr *>(varPtr)->c_str());
		size = int(sizeof(kaStr));
	} else if (type == "kaStrList") {
		const kaStrList *list = static_cast<const kaStrList *>(varPtr);
		for (int i = 0; i < list->Num(); i++) {
			// One line goes out for each string, and the function returns right after the loop. An
			// empty list falls through to the common write below, which prints "<empty>".
			Write(varName, varType, scope, prefix, va("[%d]", i), OutputString((*list)[i].c_str()), nullptr, 0);
		}
		if (list->Num()) {
			return pointers ? POINTER_SIZE : int(sizeof(kaStrList));
		}
		value = "<empty>";
		size = int(sizeof(kaStrList));
	} else if (type == "kaUserInterface") {
		value = static_cast<const kaUserInterface *>(varPtr)->Name();
		size = POINTER_SIZE;
	} else if (type == "kaRenderModel") {
		value = static_cast<const kaRenderModel *>(varPtr)->Name();
		size = POINTER_SIZE;
	} else if (type == "kaEntity::entityFlags_s" || (type == "entityFlags_s" && !strcmp(scope, "kaEntity"))) {
		// The order must follow the bits of ToBits, as the index is the bit number: 5 sets bits 0
		// and 2, which are ".notarget" and ".takedamage".
		static const char *const flags[] = {".notarget", ".noknockback", ".takedamage", ".hidden", ".bindOrientated",
			".solidForTeam", ".forcePhysicsUpdate", ".selected", ".neverDormant", ".isDormant", ".hasAwakened",
			".networkSync"};
		const uint16_t bits = static_cast<const entityFlags_s *>(varPtr)->ToBits();
		for (int i = 0; i < 12; i++) {
			Write(varName, varType, scope, prefix, flags[i], (bits & (1 << i)) ? "true" : "false", nullptr, 0);
		}
		return pointers ? POINTER_SIZE : int(sizeof(entityFlags_s));
	} else if (type == "kaScriptBool") {
		const kaScriptBool *b = static_cast<const kaScriptBool *>(varPtr);
		// The link is tested before the value is read, because an unlinked script variable has no
		// value to show.
		value = !b->IsLinked() ? "<not linked>" : (bool(*b) ? "true" : "false");
		size = int(sizeof(kaScriptBool));
	} else if (type == "kaDict") {
		const kaDict *dict = static_cast<const kaDict *>(varPtr);
		for (int i = 0; i < dict->GetNumKeyVals(); i++) {
			const kaKeyValue *kv = dict->GetKeyVal(i);
			// Kept in a kaStr because va is called again for the index before the pair is written.
			const kaStr pair = va("'%s'  '%s'", OutputString(kv->GetKey().c_str()), OutputString(kv->GetValue().c_str()));
			Write(varName, varType, scope, prefix, va("[%d]", i), pair, varPtr, int(sizeof(kaDict)));
		}
		if (dict->GetNumKeyVals()) {
			return int(sizeof(kaDict));
		}
		value = "<empty>";
		size = int(sizeof(kaDict));
	} else if (const classTypeEntry *c = FindScoped(FindClassInfo, scope, type)) {
		// The prefix grows into a path: member "af" of kaAFEntity_Base gives
		// "kaAFEntity_Base::af.", and the members inside are printed after it.
		WriteClass_r(varPtr, varName, c->typeName, scope, va("%s%s::%s.", prefix, scope, varName), pointerDepth);
		// The table's size is used rather than the sum of the members, so padding is counted and
		// array steps stay right.
		return pointers ? POINTER_SIZE : c->size;
	} else if (const enumTypeEntry *e = FindScoped(FindEnumInfo, scope, type)) {
		const int v = Load<int32_t>(varPtr);
		// The number stands when no listed name has this value; with several names for one value,
		// the first is taken.
		value = va("%d", v);
		for (const enumValueEntry *ev = e->values; ev->name; ev++) {
			if (ev->value == v) {
				value = ev->name;
				break;
			}
		}
		size = 4;
	} else if (pointers) {
		value = va("<pointer type '%s' not listed>", type.c_str());
	} else {
		value = va("<unknown type '%s'>", type.c_str());
	}

	Write(varName, varType, scope, prefix, "", value, size > 0 ? varPtr : nullptr, size);
	// Only the first four bytes are looked at, and only in values of at least that size, so the
	// read stays inside the variable.
	if (size >= 4 && FirstWord(varPtr) == UNINITIALIZED) {
		common->Warning("%s%s::%s%s uses uninitialized memory", prefix, scope, varName, "");
	}
	if (size < 0) {
		return -1;
	}
	// A caller stepping through an array or list moves by the pointer's width, not by the size of
	// the target.
	return pointers ? POINTER_SIZE : size;
}

// A pointer's target that is named rather than walked, or walked once:
// false when the pointer's base type is none of them.
bool kaTypeInfoTools::WritePointerTarget(const void *target, const char *varName, const char *varType,
	const kaStr &type, const char *scope, const char *prefix, int pointerDepth, int &size) {
	size = POINTER_SIZE;
	const char *value;
	if (type == "kaAnim") {
		value = static_cast<const kaAnim *>(target)->Name();
	} else if (IsGameClass(type, kaPhysics::Type)) {
		value = static_cast<const kaPhysics *>(target)->GetClassname();
	} else if (IsGameClass(type, kaEntity::Type)) {
		const kaEntity *ent = static_cast<const kaEntity *>(target);
		// An entity is named instead of walked: entities refer to one another, and following them
		// could lead through much of the game and back again.
		value = va("entity %d: '%s'", ent->entityNumber, ent->name.c_str());
	} else if (IsDeclClass(type)) {
		value = static_cast<const kaDecl *>(target)->GetName();
	} else if (IsWalkedThroughPointer(type)) {
		// further pointers inside are not followed
		if (pointerDepth == 0) {
			// The arrow in the prefix tells a followed pointer from a member object, which gets a
			// dot. At depth 1 a further pointer of this kind writes no line, which ends cycles
			// between a figure's parts.
			WriteClass_r(target, varName, type, scope, va("%s%s::%s->", prefix, scope, varName), pointerDepth + 1);
		}
		return true;
	} else {
		return false;
	}
	// The null address keeps InitVariable from overwriting the target.
	Write(varName, varType, scope, prefix, "", value, nullptr, 0);
	return true;
}

// The lists, interpolators and entity references; the bytes the variable
// covers, or -1.
int kaTypeInfoTools::WriteTemplate_r(const void *varPtr, const char *varName, const char *varType,
	const kaStr &name, kaStr arguments, const char *scope, const char *prefix, int pointerDepth) {
	const uint8_t *bytes = static_cast<const uint8_t *>(varPtr);
	if (name == "kaList") {
		// every list has the same record, whatever it holds
		const kaList<uint8_t> *list = static_cast<const kaList<uint8_t> *>(varPtr);
		Write(varName, varType, scope, prefix, ".num", va("%d", list->Num()), nullptr, 0);
		Write(varName, varType, scope, prefix, ".granularity", va("%d", list->GetGranularity()), nullptr, 0);
		const uint8_t *element = list->Ptr();
		for (int i = 0; i < list->Num() && element; i++) {
			// Elements are stepped by the size the walk returns. The first one it cannot measure
			// ends the list, but the list's own size below is still right.
			const int size = WriteVariable_r(element, va("%s[%d]", varName, i), arguments, scope, prefix, pointerDepth);
			if (size < 0) {
				break;
			}
			element += size;
		}
		// The elements lie in separate storage, so the variable itself covers only the list
		// record.
		return int(sizeof(kaList<uint8_t>));
	}
	if (name == "kaStaticList") {
		kaStr capacity;
		// The capacity is cut off the arguments, which leaves the bare element type: "kaVec3, 8"
		// becomes "kaVec3" and "8". This is why arguments is passed by value.
		SplitLastArgument(arguments, capacity);
		const int num = Load<int32_t>(varPtr);
		Write(varName, varType, scope, prefix, ".num", va("%d", num), nullptr, 0);
		int offset = StaticListElementOffset(arguments);
		const int count = atoi(capacity);
		// Both limits are needed: the stored count says how many elements are in use, and the
		// capacity keeps a bad count from running past the array.
		for (int i = 0; i < num && i < count; i++) {
			const int size = WriteVariable_r(bytes + offset, va("%s[%d]", varName, i), arguments, scope, prefix,
				pointerDepth);
			if (size < 0) {
				break;
			}
			offset += size;
		}
		return offset;
	}
	if (name == "kaLinkList") {
		Write(varName, varType, scope, prefix, "", va("<unknown type '%s<%s>'>", name.c_str(), arguments.c_str()),
			nullptr, 0);
		// The contents are not walked, but the size is known, so an array of link lists can still
		// be stepped through.
		return int(sizeof(kaLinkList<int>));
	}
	if (name == "kaEntityPtr") {
		const kaEntity *ent = static_cast<const kaEntityPtr<kaEntity> *>(varPtr)->GetEntity();
		Write(varName, varType, scope, prefix, "",
			ent ? va("entity %d: '%s'", ent->entityNumber, ent->name.c_str()) : "<NULL>", nullptr, 0);
		return int(sizeof(kaEntityPtr<kaEntity>));
	}
	auto line = [&](const char *postfix, const char *value) {
		Write(varName, varType, scope, prefix, postfix, value, nullptr, 0);
	};
	auto number = [](int v) { return va("%d", v); };
	if (name == "kaExtrapolate") {
		// One body serves the four value types; text is the formatter that suits the start value
		// and the speeds. The result is the size of the whole record.
		auto write = [&](const auto *e, auto text) {
			line(".extrapolationType", number(e->GetExtrapolationType()));
			line(".startTime", FloatText(e->GetStartTime()));
			line(".duration", FloatText(e->GetDuration()));
			line(".startValue", text(e->GetStartValue()));
			line(".baseSpeed", text(e->GetBaseSpeed()));
			line(".speed", text(e->GetSpeed()));
			return int(sizeof(*e));
		};
		auto vector = [](const auto &v) { return v.ToString(8); };
		if (arguments == "int") {
			return write(static_cast<const kaExtrapolate<int> *>(varPtr), number);
		}
		if (arguments == "float") {
			return write(static_cast<const kaExtrapolate<float> *>(varPtr), FloatText);
		}
		if (arguments == "kaVec3") {
			return write(static_cast<const kaExtrapolate<kaVec3> *>(varPtr), vector);
		}
		if (arguments == "kaAngles") {
			return write(static_cast<const kaExtrapolate<kaAngles> *>(varPtr), vector);
		}
		line("", va("<unknown template argument type '%s' for kaExtrapolate>", arguments.c_str()));
		// Without the argument type the record's size is unknown, so an array or list of these
		// stops here.
		return -1;
	}
	if (name == "kaInterpolate") {
		if (arguments == "int" || arguments == "float") {
			const bool isInt = arguments == "int";
			auto write = [&](const auto *in) {
				line(".startTime", FloatText(in->GetStartTime()));
				line(".duration", FloatText(in->GetDuration()));
				// The lambda is compiled for int and float alike and both branches must be valid
				// for each, hence the casts.
				line(".startValue", isInt ? number(int(in->GetStartValue())) : FloatText(float(in->GetStartValue())));
				line(".endValue", isInt ? number(int(in->GetEndValue())) : FloatText(float(in->GetEndValue())));
				return int(sizeof(*in));
			};
			return isInt ? write(static_cast<const kaInterpolate<int> *>(varPtr))
						 : write(static_cast<const kaInterpolate<float> *>(varPtr));
		}
		line("", va("<unknown template argument type '%s' for kaInterpolate>", arguments.c_str()));
		return -1;
	}
	// the sine interpolator keeps the same record as the linear one
	if (name == "kaInterpolateAccelDecelLinear" || name == "kaInterpolateAccelDecelSine") {
		if (arguments == "int" || arguments == "float") {
			const bool isInt = arguments == "int";
			auto write = [&](const auto *in) {
				line(".startTime", FloatText(in->GetStartTime()));
				line(".accelTime", FloatText(in->GetAcceleration()));
				// The record's middle phase is worked out from the total: a duration of 1000 with
				// 200 of acceleration and 300 of deceleration leaves 500.
				line(".linearTime", FloatText(in->GetDuration() - in->GetAcceleration() - in->GetDeceleration()));
				line(".decelTime", FloatText(in->GetDeceleration()));
				line(".startValue", isInt ? number(int(in->GetStartValue())) : FloatText(float(in->GetStartValue())));
				line(".endValue", isInt ? number(int(in->GetEndValue())) : FloatText(float(in->GetEndValue())));
				return int(sizeof(*in));
			};
			return isInt ? write(static_cast<const kaInterpolateAccelDecelLinear<int> *>(varPtr))
						 : write(static_cast<const kaInterpolateAccelDecelLinear<float> *>(varPtr));
		}
		line("", va("<unknown template argument type '%s' for %s>", arguments.c_str(), name.c_str()));
		return -1;
	}
	line("", va("<unknown type '%s<%s>'>", name.c_str(), arguments.c_str()));
	return -1;
}

// ------------------------------------------------------------ entry points

void kaTypeInfoTools::PrintType(const void *typePtr, const char *typeName) {
	fp = nullptr;
	Write = PrintVariable;
	WriteClass_r(typePtr, "", typeName, "", "", 0);
}

// The file stays the caller's: it must be open for writing and is not closed here, only forgotten
// after the walk.
void kaTypeInfoTools::WriteTypeToFile(kaFile *file, const void *typePtr, const char *typeName) {
	fp = file;
	Write = WriteVariable;
	WriteClass_r(typePtr, "", typeName, "", "", 0);
	fp = nullptr;
}

void kaTypeInfoTools::InitTypeVariables(const void *typePtr, const char *typeName, int value) {
	initValue = value;
	Write = InitVariable;
	WriteClass_r(typePtr, "", typeName, "", "", 0);
}

void kaTypeInfoTools::WriteGameState(const char *fileName) {
	fp = fileSystem->OpenFileWrite(fileName);
	if (!fp) {
		common->Warning("couldn't open %s", fileName);
		return;
	}
	Write = WriteGameStateVariable;
	int written = 0;
	// Slots can be empty, so the number written to the file is the slot and not a running count;
	// CompareGameState finds the entity again by it.
	for (int i = 0; i < gameLocal.numEntities; i++) {
		kaEntity *ent = gameLocal.entities[i];
		if (!ent) {
			continue;
		}
		// This header is a format that CompareGameState parses token by token: the word "entity",
		// an integer, the class name and an opening brace. A change here needs the same change
		// there.
		fp->Printf("\nentity %d %s {\n", i, ent->GetClassname());
		WriteClass_r(ent, "", ent->GetClassname(), ent->GetClassname(), "", 0);
		fp->Printf("}\n");
		written++;
	}
	fileSystem->CloseFile(fp);
	fp = nullptr;
	common->Printf("%d entities written\n", written);
}

void kaTypeInfoTools::CompareGameState(const char *fileName) {
	kaLexer *lexer = new kaLexer(LEXER_NO_STRING_ESCAPES);
	if (!lexer->LoadFile(fileName)) {
		common->Warning("couldn't load %s", fileName);
		delete lexer;
		return;
	}
	src = lexer;
	fp = nullptr;
	Write = VerifyVariable;
	// a token of the wrong kind is the lexer's drop error: the lexer goes too
	try {
		kaToken token;
		// Ends at the first token that is not "entity", which includes the end of the file.
		while (src->CheckTokenString("entity")) {
			src->ExpectTokenType(TT_NUMBER, TT_INTEGER, &token);
			const int entityNum = token.GetIntValue();
			if (entityNum < 0 || entityNum >= gameLocal.numEntities) {
				src->Warning("entity number %d out of range", entityNum);
				break;
			}
			typeError = false;
			kaEntity *ent = gameLocal.entities[entityNum];
			if (!ent) {
				src->Warning("entity %d is not spawned", entityNum);
				src->SkipBracedSection(true);
				continue;
			}
			src->ExpectTokenType(TT_NAME, 0, &token);
			// The slot may now hold another entity. Walking a different class against these lines
			// would compare unrelated values, so the entity is passed over.
			if (token.Cmp(ent->GetClassname()) != 0) {
				src->Warning("entity %d has wrong type", entityNum);
				src->SkipBracedSection(true);
				continue;
			}
			src->ExpectTokenString("{");
			WriteClass_r(ent, "", ent->GetClassname(), ent->GetClassname(), "", 0);
			// Leaves the lexer behind this entity's block whether the walk read every line or
			// stopped at a difference.
			if (!src->SkipUntilString("}")) {
				src->Warning("entity %d missing trailing }", entityNum);
				break;
			}
		}
	} catch (...) {
		delete lexer;
		// The static must not keep pointing at the deleted lexer. The exception then goes on to
		// the caller.
		src = nullptr;
		throw;
	}
	delete lexer;
	src = nullptr;
}

// ------------------------------------------------------------ commands

void kaTypeInfoTools::ListTypeInfo_f(const kaCmdArgs &args) {
	std::vector<const classTypeEntry *> classes;
	for (const classTypeEntry *c = classTypeInfo; c->typeName; c++) {
		classes.push_back(c);
	}
	if (!kaStr::Icmp(args.Argv(1), "size")) {
		// Pointers are sorted, so the table itself keeps its order. The sort is stable: classes of
		// equal size stay in table order.
		std::stable_sort(classes.begin(), classes.end(),
			[](const classTypeEntry *a, const classTypeEntry *b) { return a->size < b->size; });
	} else {
		std::stable_sort(classes.begin(), classes.end(),
			[](const classTypeEntry *a, const classTypeEntry *b) { return kaStr::Icmp(a->typeName, b->typeName) < 0; });
	}
	common->Printf("%-32s : %-32s size (B)\n", "type name", "super type name");
	for (const classTypeEntry *c : classes) {
		common->Printf("%-32s : %-32s %d\n", c->typeName, c->superType, c->size);
	}
}

namespace {

// Both commands build the name here, so the same argument leads them to the same file.
kaStr GameStateFileName(const kaCmdArgs &args) {
	kaStr name = args.Argc() > 1 ? args.Argv(1) : "GameState.txt";
	name.SetFileExtension("gameState.txt");
	return name;
}

}  // namespace

void kaTypeInfoTools::WriteGameState_f(const kaCmdArgs &args) {
	WriteGameState(GameStateFileName(args));
}

void kaTypeInfoTools::CompareGameState_f(const kaCmdArgs &args) {
	CompareGameState(GameStateFileName(args));
}

// Load, save and load again; the program quits however that went.
void kaTypeInfoTools::TestSaveGame_f(const kaCmdArgs &args) {
	if (args.Argc() < 2) {
		common->Printf("testSaveGame <mapName>\n");
		return;
	}
	kaStr name = args.Argv(1);
	try {
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, va("map %s", name.c_str()));
		// Done only after the map command, which needs the real path. The slashes would otherwise
		// split the save name: "a/b" is saved and loaded as "test_a_b".
		name.Replace("\\", "_");
		name.Replace("/", "_");
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, va("saveGame test_%s", name.c_str()));
		cmdSystem->BufferCommandText(CMD_EXEC_NOW, va("loadGame test_%s", name.c_str()));
	} catch (const kaException &) {
		// the quit below still runs
	}
	cmdSystem->BufferCommandText(CMD_EXEC_NOW, "quit");
}

void PrintType(const void *typePtr, const char *typeName) {
	kaTypeInfoTools::PrintType(typePtr, typeName);
}

void WriteTypeToFile(kaFile *fp, const void *typePtr, const char *typeName) {
	kaTypeInfoTools::WriteTypeToFile(fp, typePtr, typeName);
}

// The object is written to although the pointer is const, so it must not be one that was defined
// const.
void InitTypeVariables(const void *typePtr, const char *typeName, int value) {
	kaTypeInfoTools::InitTypeVariables(typePtr, typeName, value);
}
