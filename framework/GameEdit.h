// The game's editing interface, as far as the render system reads the world
// entity's spawn arguments. Null when the game offers none.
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
