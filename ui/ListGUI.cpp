// The list GUI: entries by id, mirrored into the GUI state for a list window,
// and the selection the window writes back read as an id.
#include "ui/ListGUI.h"

#include "kalib/Dict.h"
#include "kalib/services/Common.h"

kaListGUILocal::kaListGUILocal() : gui(nullptr), highWater(0), stateUpdates(true) {
	SetGranularity(16);
	ids.SetGranularity(16);
}

void kaListGUILocal::Config(kaUserInterface *g, const char *name) {
	gui = g;
	listName = name ? name : "";
}

int kaListGUILocal::FindId(int id) const {
	int first = -1;
	// the newest index of a key comes first: the lowest one is the answer
	for (int i = idHash.First(id); i != -1; i = idHash.Next(i)) {
		if (ids[i] == id && (first < 0 || i < first)) {
			first = i;
		}
	}
	return first;
}

void kaListGUILocal::Add(int id, const char *text) {
	const int i = FindId(id);
	if (i >= 0) {
		(*this)[i] = text;
	} else {
		Append(text);
		idHash.Add(id, ids.Append(id));
	}
	StateUpdate();
}

void kaListGUILocal::Push(const char *text) {
	const int id = ids.Num();
	Append(text);
	idHash.Add(id, ids.Append(id));
	StateUpdate();
}

bool kaListGUILocal::Del(int id) {
	const int i = FindId(id);
	if (i < 0) {
		return false;
	}
	RemoveIndex(i);
	ids.RemoveIndex(i);
	idHash.RemoveIndex(id, i);
	StateUpdate();
	return true;
}

void kaListGUILocal::Clear() {
	kaList<kaStr>::Clear();
	ids.Clear();
	idHash.Clear();
	if (gui) {
		StateUpdate();
	}
}

void kaListGUILocal::StateUpdate() {
	if (!stateUpdates || !gui) {
		return;
	}
	const int n = Num();
	for (int i = 0; i < n; i++) {
		gui->SetStateString(va("%s_item_%i", listName.c_str(), i), (*this)[i]);
	}
	for (int i = n; i < highWater; i++) {
		gui->SetStateString(va("%s_item_%i", listName.c_str(), i), "");
	}
	highWater = n;
	gui->StateChanged(com_frameTime, false);
}

int kaListGUILocal::GetSelection(char *buffer, int size, int k) const {
	if (buffer && size > 0) {
		buffer[0] = '\0';
	}
	if (!gui) {
		return -1;
	}
	const int sel = gui->State().GetInt(va("%s_sel_%i", listName.c_str(), k), "-1");
	// the window writes no negative line but -1, but the state is anyone's
	if (sel < 0 || sel >= ids.Num()) {
		return -1;
	}
	if (buffer && size > 0) {
		kaStr::snPrintf(buffer, size, "%s", gui->State().GetString(va("%s_item_%i", listName.c_str(), sel), ""));
	}
	const int id = ids[sel];
	gui->SetStateInt(va("%s_selid_0", listName.c_str()), id);
	return id;
}

void kaListGUILocal::SetSelection(int index) {
	if (!gui) {
		return;
	}
	gui->SetStateInt(va("%s_sel_0", listName.c_str()), index);
	StateUpdate();
}

int kaListGUILocal::GetNumSelections() {
	return gui ? gui->State().GetInt(va("%s_numsel", listName.c_str()), "0") : 0;
}

void kaListGUILocal::SetStateChanges(bool enable) {
	stateUpdates = enable;
	StateUpdate();
}

void kaListGUILocal::Shutdown() {
	gui = nullptr;
	listName.Clear();
	Clear();
}
