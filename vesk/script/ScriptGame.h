// What the script machine needs of the game beyond the game core's seam:
// an entity as a game object (events are called and posted on it, save games
// refer to it), the script object an entity carries, and the game's debugger
// hook that runs before every statement. The game object installs itself in
// `scriptGame` when it starts; until then the null object below answers.
#pragma once

class kaClass;
class kaEntity;
class kaInterpreter;
class kaProgram;
class kaScriptObject;

class kaScriptGame {
public:
	virtual ~kaScriptGame() {}

	// The entity as the game object it is; null for null.
	virtual kaClass *EntityObject(kaEntity *ent) const = 0;
	// The entity's script object; null when the entity has none.
	virtual kaScriptObject *GetScriptObject(kaEntity *ent) const = 0;
	// The debugger's look at the statement about to run; true when a
	// debugger took it (then the statement trace stays quiet).
	virtual bool UpdateGameDebugger(kaInterpreter *interpreter, const kaProgram *program,
		int instructionPointer) = 0;
	// Whether a debugger looks at the statements at all; without one the
	// interpreter asks nothing per statement.
	virtual bool DebuggerAttached() const = 0;
};

// No entities and no debugger.
class kaScriptGameNull : public kaScriptGame {
public:
	kaClass *EntityObject(kaEntity *) const override { return nullptr; }
	kaScriptObject *GetScriptObject(kaEntity *) const override { return nullptr; }
	bool UpdateGameDebugger(kaInterpreter *, const kaProgram *, int) override { return false; }
	bool DebuggerAttached() const override { return false; }
};

extern kaScriptGame *scriptGame;
