// kaListGUILocal: the list GUI. Entries and their ids live here; every
// change (while state updates are on) rewrites the GUI's "item" keys, blanks
// those the previous mirror wrote beyond the new end and tells the GUI its
// state changed. Ids are also filed in a hash index, so that replacing or
// deleting by id does not walk the whole list.
#pragma once

#include "framework/services/UserInterface.h"
#include "kalib/Str.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/containers/List.h"

class kaListGUILocal : public kaListGUI, private kaList<kaStr> {
public:
	kaListGUILocal();

	void Config(kaUserInterface *gui, const char *name) override;
	void Add(int id, const char *text) override;
	void Push(const char *text) override;
	bool Del(int id) override;
	void Clear() override;
	int Num() override { return kaList<kaStr>::Num(); }
	int GetSelection(char *buffer, int size, int k = 0) const override;
	void SetSelection(int index) override;
	int GetNumSelections() override;
	bool IsConfigured() const override { return gui != nullptr; }
	void SetStateChanges(bool enable) override;
	void Shutdown() override;

	int HighWater() const { return highWater; }
	int Id(int index) const { return ids[index]; }
	const char *Text(int index) const { return (*this)[index].c_str(); }

private:
	// The position of the first entry with that id, -1 when none.
	int FindId(int id) const;
	// Rewrites the GUI's item keys and tells it the state changed.
	void StateUpdate();

	kaUserInterface *gui;
	kaStr listName;
	int highWater;
	kaList<int> ids;
	bool stateUpdates;
	kaHashIndex idHash;
};
