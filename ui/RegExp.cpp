// Registers: the binding of window variables to slots of the register
// array, filled from the GUI file and exchanged with the variables around
// every evaluation.
#include "ui/RegExp.h"

#include <cassert>

#include "framework/files/DemoFile.h"
#include "kalib/LangDict.h"
#include "kalib/Parser.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "ui/Window.h"
#include "ui/Winvar.h"

// Slots each type takes, indexed by the type number, so the entries must stay in the order of the
// type constants. A type with 0 has no slots.
const int kaRegister::REGCOUNT[NUMTYPES] = {4, 1, 1, 1, 0, 2, 3, 4};

kaRegister::kaRegister() : enabled(false), type(-1), regCount(0), regs{0, 0, 0, 0}, var(nullptr) {}

// Strings start disabled because they have no numeric form: the exchange with the register array
// has no case for them and would end in a fatal error.
kaRegister::kaRegister(const char *p, int t)
	: enabled(t != STRING), type(short(t)), name(p), regCount(0), regs{0, 0, 0, 0}, var(nullptr) {
	assert(t >= 0 && t < NUMTYPES);
	regCount = REGCOUNT[t];
}

// The exchange methods cast var with static_cast, trusting its class to match the type. This check
// at binding time is what makes that valid; a null or unsuitable variable gives false and leaves
// the register unbound.
bool kaRegister::Fits(int type, const kaWinVar *var) {
	switch (type) {
	case VEC4: return dynamic_cast<const kaWinVec4 *>(var) != nullptr;
	case FLOAT: return dynamic_cast<const kaWinFloat *>(var) != nullptr;
	case BOOL: return dynamic_cast<const kaWinBool *>(var) != nullptr;
	case INT: return dynamic_cast<const kaWinInt *>(var) != nullptr;
	case STRING: return dynamic_cast<const kaWinStr *>(var) != nullptr;
	case VEC2: return dynamic_cast<const kaWinVec2 *>(var) != nullptr;
	case VEC3: return dynamic_cast<const kaWinVec3 *>(var) != nullptr;
	case RECTANGLE: return dynamic_cast<const kaWinRectangle *>(var) != nullptr;
	default: return false;
	}
}

// Copies the variable into the array before evaluation. regs holds indexes into that array, not
// values: a VEC2 of (3, 5) with regs 8 and 9 sets registers[8] to 3 and registers[9] to 5.
void kaRegister::SetToRegs(float *registers) {
	if (!enabled || !var || var->NeedsUpdate() || !var->GetEval()) {
		return;
	}
	kaVec4 v(0, 0, 0, 0);
	switch (type) {
	case VEC4: v = static_cast<kaWinVec4 *>(var)->Value(); break;
	case RECTANGLE: v = static_cast<kaWinRectangle *>(var)->ToVec4(); break;
	case VEC2: v.x = static_cast<kaWinVec2 *>(var)->Value().x; v.y = static_cast<kaWinVec2 *>(var)->Value().y; break;
	case VEC3: {
		const kaVec3 &v3 = *static_cast<kaWinVec3 *>(var);
		v.x = v3.x;
		v.y = v3.y;
		v.z = v3.z;
		break;
	}
	case FLOAT: v.x = *static_cast<kaWinFloat *>(var); break;
	// Integers travel as floats, which hold whole numbers exactly only up to 16777216.
	case INT: v.x = float(int(*static_cast<kaWinInt *>(var))); break;
	case BOOL: v.x = *static_cast<kaWinBool *>(var) ? 1.0f : 0.0f; break;
	default: common->FatalError("kaRegister::SetToRegs: bad reg type");
	}
	for (int i = 0; i < regCount; i++) {
		registers[regs[i]] = v[i];
	}
}

// The way back after evaluation, under the same conditions as SetToRegs. Any nonzero value makes a
// BOOL true.
void kaRegister::GetFromRegs(float *registers) {
	if (!enabled || !var || var->NeedsUpdate() || !var->GetEval()) {
		return;
	}
	kaVec4 v(0, 0, 0, 0);
	for (int i = 0; i < regCount; i++) {
		v[i] = registers[regs[i]];
	}
	switch (type) {
	case VEC4: *static_cast<kaWinVec4 *>(var) = v; break;
	case RECTANGLE: *static_cast<kaWinRectangle *>(var) = v; break;
	case VEC2: *static_cast<kaWinVec2 *>(var) = kaVec2(v.x, v.y); break;
	case VEC3: *static_cast<kaWinVec3 *>(var) = kaVec3(v.x, v.y, v.z); break;
	case FLOAT: *static_cast<kaWinFloat *>(var) = v.x; break;
	case INT: *static_cast<kaWinInt *>(var) = WinVar_FloatToInt(v.x); break;
	case BOOL: *static_cast<kaWinBool *>(var) = v.x != 0.0f; break;
	default: common->FatalError("kaRegister::GetFromRegs: bad reg type");
	}
}

void kaRegister::WriteToSaveGame(kaFile *f) {
	f->WriteBool(enabled);
	f->WriteShort(type);
	f->WriteInt(regCount);
	// All four indexes are written whatever regCount is, so this part of the record has the same
	// layout for each type.
	for (int i = 0; i < 4; i++) {
		f->WriteUnsignedShort(regs[i]);
	}
	WinVar_WriteString(f, name);
	// No flag records whether a variable follows. ReadFromSaveGame decides by its own var, so the
	// register must be bound the same way when saving and loading.
	if (var) {
		var->WriteToSaveGame(f);
	}
}

void kaRegister::ReadFromSaveGame(kaFile *f, int registerCount) {
	// The record is read into copies first, so that one that doesn't fit leaves the register as
	// the GUI file set it up.
	bool readEnabled = enabled;
	short readType = type;
	int readCount = regCount;
	unsigned short readRegs[4] = {regs[0], regs[1], regs[2], regs[3]};
	kaStr readName = name;
	f->ReadBool(readEnabled);
	f->ReadShort(readType);
	f->ReadInt(readCount);
	for (int i = 0; i < 4; i++) {
		f->ReadUnsignedShort(readRegs[i]);
	}
	WinVar_ReadString(f, readName);
	// Type and count must match, and each index in use must lie inside the window's register
	// array, because the exchange methods index it unchecked. With 40 registers, index 39 passes
	// and 40 rejects the record.
	bool fits = readType == type && readCount == regCount;
	for (int i = 0; fits && i < readCount; i++) {
		fits = readRegs[i] < registerCount;
	}
	if (fits) {
		enabled = readEnabled && type != STRING;
		for (int i = 0; i < 4; i++) {
			regs[i] = readRegs[i];
		}
		name = readName;
	}
	// Read even if the record was rejected, since the variable's data is in the stream either way
	// and the next register starts behind it.
	if (var) {
		var->ReadFromSaveGame(f);
	}
}

// Unlike the saved game record, this one holds the name as a hash string and leaves out the
// variable's value.
void kaRegister::WriteToDemoFile(kaDemoFile *f) {
	f->WriteBool(enabled);
	f->WriteShort(type);
	f->WriteInt(regCount);
	for (int i = 0; i < 4; i++) {
		f->WriteUnsignedShort(regs[i]);
	}
	f->WriteHashString(name);
}

// Takes over the fields unchecked; kaRegisterList::ReadFromDemoFile tests the count and type
// before it keeps the register.
void kaRegister::ReadFromDemoFile(kaDemoFile *f) {
	f->ReadBool(enabled);
	f->ReadShort(type);
	f->ReadInt(regCount);
	for (int i = 0; i < 4; i++) {
		f->ReadUnsignedShort(regs[i]);
	}
	name = f->ReadHashString();
}

// ------------------------------------------------------------ the list

kaRegisterList::kaRegisterList() {
	regs.SetGranularity(4);
	regHash.Clear(32, 4);
	regHash.SetGranularity(4);
}

kaRegisterList::~kaRegisterList() {
	Reset();
}

void kaRegisterList::AddReg(const char *name, int type, kaVec4 defaults, kaWindow *win, kaWinVar *var) {
	// A register already present wins over the defaults, so this can't overwrite what the GUI file
	// has set.
	if (FindReg(name)) {
		return;
	}
	kaRegister *reg = new kaRegister(name, type);
	reg->var = kaRegister::Fits(type, var) ? var : nullptr;
	for (int i = 0; i < reg->regCount; i++) {
		// Each default becomes a constant of the window's expressions, and the register keeps the
		// slot index returned for it.
		reg->regs[i] = static_cast<unsigned short>(win->ExpressionConstant(defaults[i]));
	}
	const int index = regs.Append(reg);
	// The hash stores positions in regs, so removing or reordering entries there would make the
	// lookup wrong.
	regHash.Add(regHash.MakeKey(name, false), index);
}

void kaRegisterList::FillFromParser(kaRegister *reg, kaParser *src, kaWindow *win, bool translate) {
	if (reg->type == kaRegister::STRING) {
		kaToken tok;
		// The token is consumed even when no variable is bound, so that parsing goes on at the
		// right place.
		if (src->ReadToken(&tok) && reg->var) {
			const kaLangDict *lang = translate ? common->GetLanguageDict() : nullptr;
			const char *text = lang ? lang->GetString(tok.c_str()) : tok.c_str();
			reg->var->Init(text, win);
		}
		return;
	}
	// Each component is an expression of its own, with commas between them but none after the
	// last: a rectangle takes four expressions and three commas.
	for (int i = 0; i < reg->regCount; i++) {
		reg->regs[i] = static_cast<unsigned short>(win->ParseExpression(src, nullptr));
		if (i < reg->regCount - 1) {
			src->ExpectTokenString(",");
		}
	}
}

void kaRegisterList::AddReg(const char *name, int type, kaParser *src, kaWindow *win, kaWinVar *var) {
	kaRegister *reg = FindReg(name);
	if (!reg) {
		reg = new kaRegister(name, type);
		reg->var = kaRegister::Fits(type, var) ? var : nullptr;
		FillFromParser(reg, src, win, true);
		const int index = regs.Append(reg);
		regHash.Add(regHash.MakeKey(name, false), index);
		return;
	}
	// A repeated definition keeps the register and its first type; the type argument is ignored.
	// Only the binding and the contents are replaced, and a string is taken as written, without
	// the dictionary.
	reg->var = kaRegister::Fits(reg->type, var) ? var : nullptr;
	FillFromParser(reg, src, win, false);
}

kaRegister *kaRegisterList::FindReg(const char *name) {
	const int key = regHash.MakeKey(name, false);
	// Different names can share a key, so each candidate's name is compared as well. Key and
	// comparison both ignore case.
	for (int i = regHash.First(key); i != -1; i = regHash.Next(i)) {
		if (regs[i]->name.Icmp(name) == 0) {
			return regs[i];
		}
	}
	return nullptr;
}

void kaRegisterList::SetToRegs(float *registers) {
	for (int i = 0; i < regs.Num(); i++) {
		regs[i]->SetToRegs(registers);
	}
}

void kaRegisterList::GetFromRegs(float *registers) {
	for (int i = 0; i < regs.Num(); i++) {
		regs[i]->GetFromRegs(registers);
	}
}

// The list owns its registers and deletes them here. The hash has to be emptied with them, as its
// positions would point at nothing.
void kaRegisterList::Reset() {
	regs.DeleteContents(true);
	regHash.Clear();
}

void kaRegisterList::WriteToSaveGame(kaFile *f) {
	f->WriteInt(regs.Num());
	for (int i = 0; i < regs.Num(); i++) {
		regs[i]->WriteToSaveGame(f);
	}
}

void kaRegisterList::ReadFromSaveGame(kaFile *f, int registerCount) {
	int num = 0;
	f->ReadInt(num);
	// the window's registers come from its GUI file: a record holds no more
	for (int i = 0; i < num && i < regs.Num(); i++) {
		// Records are matched by position, not by name, so the registers must be in the order they
		// had when saved.
		regs[i]->ReadFromSaveGame(f, registerCount);
	}
}

void kaRegisterList::WriteToDemoFile(kaDemoFile *f) {
	f->WriteInt(regs.Num());
	for (int i = 0; i < regs.Num(); i++) {
		regs[i]->WriteToDemoFile(f);
	}
}

void kaRegisterList::ReadFromDemoFile(kaDemoFile *f) {
	int num = 0;
	f->ReadInt(num);
	regs.DeleteContents(true);
	for (int i = 0; i < num; i++) {
		kaRegister *reg = new kaRegister();
		reg->ReadFromDemoFile(f);
		// regs has room for four indexes, so a larger count would make the exchange methods run
		// past its end.
		if (reg->regCount < 0 || reg->regCount > 4 || reg->type < 0 || reg->type >= kaRegister::NUMTYPES) {
			delete reg;  // a damaged record: the stream holds no more that can be trusted
			break;
		}
		regs.Append(reg);
	}
}
