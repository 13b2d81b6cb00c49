// The register machine of window expressions: the three-address operations a
// window compiles its expressions into, and the registers that bind window
// variables to slots of the float register array. Register 0 always holds
// the GUI time in milliseconds while operations run.
#pragma once

#include <cstdint>

#include "kalib/Str.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/containers/List.h"
#include "kalib/math/Vector.h"
#include "renderer/material/Material.h"

class kaDemoFile;
class kaFile;
class kaParser;
class kaWinVar;
class kaWindow;

// A window's operations and registers are limited like a material's:
// MAX_EXPRESSION_OPS and MAX_EXPRESSION_REGISTERS (4096 each).

enum wexpOpType_t {
	WEXP_ADD,
	WEXP_SUBTRACT,
	WEXP_MULTIPLY,
	WEXP_DIVIDE,
	WEXP_MOD,
	WEXP_TABLE,
	WEXP_GT,
	WEXP_GE,
	WEXP_LT,
	WEXP_LE,
	WEXP_EQ,
	WEXP_NE,
	WEXP_AND,
	WEXP_OR,
	WEXP_VAR,
	WEXP_VARS,
	WEXP_VARF,
	WEXP_VARI,
	WEXP_VARB,
	WEXP_COND,
	WEXP_COUNT
};

// One operation: c = a op b (d is the conditional's else-register). For the
// variable operations a holds the variable, or before fix-up (b == -2) a
// heap copy of its name; for the table operation the table's index.
struct wexpOp_t {
	wexpOpType_t opType;
	intptr_t a;
	int b, c, d;
};

class kaRegister {
public:
	enum REGTYPE { VEC4 = 0, FLOAT, BOOL, INT, STRING, VEC2, VEC3, RECTANGLE, NUMTYPES };
	static const int REGCOUNT[NUMTYPES];

	kaRegister();
	kaRegister(const char *name, int type);

	// Whether a variable is of the class a register of that type binds; a
	// GUI file can name a variable of another kind, whose register then
	// stays without one.
	static bool Fits(int type, const kaWinVar *var);

	// Unbound variables with their evaluation flag set exchange their value
	// with the registers; every other register is left alone.
	void SetToRegs(float *registers);
	void GetFromRegs(float *registers);
	void WriteToSaveGame(kaFile *f);
	// Reads a record over this register; fields that do not fit the register
	// the GUI file made (another type, count or an index outside the window's
	// registers) are ignored and the parsed ones kept.
	void ReadFromSaveGame(kaFile *f, int registerCount);
	void WriteToDemoFile(kaDemoFile *f);
	void ReadFromDemoFile(kaDemoFile *f);

	bool enabled;
	short type;
	kaStr name;
	int regCount;
	unsigned short regs[4];
	kaWinVar *var;
};

class kaRegisterList {
public:
	kaRegisterList();
	~kaRegisterList();
	kaRegisterList(const kaRegisterList &) = delete;
	kaRegisterList &operator=(const kaRegisterList &) = delete;

	// A register of constants; nothing when the name has one already.
	void AddReg(const char *name, int type, kaVec4 defaults, kaWindow *win, kaWinVar *var);
	// A register read from the parser: a string token, or regCount
	// expressions separated by commas.
	void AddReg(const char *name, int type, kaParser *src, kaWindow *win, kaWinVar *var);
	kaRegister *FindReg(const char *name);
	void SetToRegs(float *registers);
	void GetFromRegs(float *registers);
	void Reset();
	int Num() const { return regs.Num(); }
	kaRegister *operator[](int i) const { return regs[i]; }
	void WriteToSaveGame(kaFile *f);
	void ReadFromSaveGame(kaFile *f, int registerCount);
	void WriteToDemoFile(kaDemoFile *f);
	void ReadFromDemoFile(kaDemoFile *f);

private:
	void FillFromParser(kaRegister *reg, kaParser *src, kaWindow *win, bool translate);
	kaList<kaRegister *> regs;
	kaHashIndex regHash;
};
