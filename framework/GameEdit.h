// The game's editing interface, as far as the render system reads the world
// entity's spawn arguments. Until the game's tool interface is built, a null
// one without entities stands behind the pointer (vesk/GameEditNull.cpp); it
// is null only in programs that link the engine without the game.
#pragma once

class kaDict;
class kaEntity;

class kaGameEdit {
public:
	virtual ~kaGameEdit() {}

	virtual kaEntity *FindEntity(const char *name) const = 0;
	virtual const kaDict *EntityGetSpawnArgs(kaEntity *ent) const = 0;
};

extern kaGameEdit *gameEdit;
