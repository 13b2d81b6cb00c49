// The user-interface manager: GUIs by file path, shared or copied, aged over
// level loads, reloaded when their files change, listed; the one device
// context every GUI draws through.
#include "framework/decl/DeclManager.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "kalib/services/Sys.h"
#include "renderer/material/Material.h"
#include "ui/ListGUI.h"
#include "ui/UserInterfaceLocal.h"
#include "ui/Window.h"

kaUserInterfaceManagerLocal uiManagerLocal;
// Code that knows just the interface goes through this pointer, while the GUI code uses the object
// itself for its device context and lists.
kaUserInterfaceManager *uiManager = &uiManagerLocal;

kaUserInterfaceManagerLocal::kaUserInterfaceManagerLocal() {
	guis.SetGranularity(16);
	demoGuis.SetGranularity(16);
}

kaUserInterfaceManagerLocal::~kaUserInterfaceManagerLocal() {
	// The GUIs themselves are deleted by Shutdown, which has to run before this; here the lists
	// are merely emptied.
	guis.Clear();
	demoGuis.Clear();
}

void kaUserInterfaceManagerLocal::Init() {
	screenRect = kaRectangle(0.0f, 0.0f, 640.0f, 480.0f);
	dc.Init();
}

void kaUserInterfaceManagerLocal::Shutdown() {
	// The windows hold a pointer to the device context, so they are deleted while it is still up.
	guis.DeleteContents(true);
	demoGuis.DeleteContents(true);
	dc.Shutdown();
}

void kaUserInterfaceManagerLocal::Touch(const char *name) {
	kaUserInterfaceLocal *gui = static_cast<kaUserInterfaceLocal *>(Alloc());
	// A failed load never entered the list, so it has no other owner and is deleted here. A
	// successful one belongs to the list.
	if (!gui->InitFromFile(name)) {
		delete gui;
	}
}

void kaUserInterfaceManagerLocal::WritePrecacheCommands(kaFile *f) {
	for (int i = 0; i < guis.Num(); i++) {
		common->Printf("touchGui %s\n", guis[i]->Name());
		f->Printf("touchGui %s\n", guis[i]->Name());
	}
}

void kaUserInterfaceManagerLocal::SetSize(float width, float height) {
	dc.SetSize(width, height);
}

void kaUserInterfaceManagerLocal::BeginLevelLoad() {
	for (int i = 0; i < guis.Num(); i++) {
		const kaWindow *desktop = guis[i]->GetDesktop();
		// Menus keep their counts and so outlive the level change. The others start from zero, and
		// FindGui raises the count of those the new level asks for; a GUI loaded meanwhile starts
		// at one.
		if (!desktop || !(desktop->GetFlags() & WIN_MENUGUI)) {
			guis[i]->refs = 0;
		}
	}
}

bool kaUserInterfaceManagerLocal::NamedByMaterial(const kaUserInterface *gui) {
	if (!declManager) {
		return false;
	}
	const int count = declManager->GetNumDecls(DECL_MATERIAL);
	for (int i = 0; i < count; i++) {
		const kaMaterial *material = declManager->MaterialByIndex(i, false);
		// This compares the object and not its file name, so a private copy of the same file is
		// not kept alive by a material that uses the shared one.
		if (material && material->gui == gui) {
			return true;
		}
	}
	return false;
}

void kaUserInterfaceManagerLocal::EndLevelLoad() {
	for (int i = 0; i < guis.Num(); i++) {
		// The cheap count is tested first, which spares the walk over the materials for GUIs in
		// use. A GUI that a material points to stays even without references, since deleting it
		// would leave that pointer dangling.
		if (guis[i]->refs == 0 && !NamedByMaterial(guis[i])) {
			delete guis[i];
			guis.RemoveIndex(i);
			// Removal moves the next GUI into this index, so the loop steps back to avoid skipping
			// it.
			i--;
		}
	}
	sys->SetInteractiveIngameGuiActive(false, nullptr);
}

void kaUserInterfaceManagerLocal::Reload(bool all) {
	// The count is taken beforehand, so GUIs appended during the pass are not reloaded as well;
	// the second bound covers a list that shrinks.
	const int count = guis.Num();
	for (int i = 0; i < count && i < guis.Num(); i++) {
		kaUserInterfaceLocal *gui = guis[i];
		if (!all) {
			fileTime_t stamp = 0;
			fileSystem->ReadFile(gui->Name(), nullptr, &stamp);
			// The stamp stays 0 if the file system sets none, and the GUI is then left as it is.
			if (stamp <= gui->fileTime) {
				continue;
			}
		}
		// Name points into the string that InitFromFile assigns to, so the path is copied first.
		const kaStr path = gui->Name();
		gui->InitFromFile(path);
		common->Printf("reloading %s.\n", path.c_str());
	}
}

void kaUserInterfaceManagerLocal::ListGuis() const {
	common->Printf("\n   size   refs   name\n");
	int copies = 0, unique = 0;
	double total = 0.0;
	for (int i = 0; i < guis.Num(); i++) {
		kaUserInterfaceLocal *gui = guis[i];
		const int size = gui->Size();
		total += size;
		// The two groups go by whether the GUI is interactive, not by its uniqued flag.
		if (gui->IsInteractive()) {
			unique++;
		} else {
			copies++;
		}
		common->Printf("%6.1fk %4i (%s) %s ( %i transitions )\n", size / 1024.0, gui->refs,
			gui->IsInteractive() ? "unique" : "copy", gui->Name(),
			gui->GetDesktop() ? gui->GetDesktop()->NumTransitions() : 0);
	}
	common->Printf("===========\n  %i total Guis ( %i copies, %i unique ), %.2f total Mbytes", guis.Num(), copies,
		unique, total / 1048576.0);
}

bool kaUserInterfaceManagerLocal::CheckGui(const char *qpath) const {
	kaFile *file = fileSystem->OpenFileRead(qpath);
	if (!file) {
		return false;
	}
	fileSystem->CloseFile(file);
	return true;
}

kaUserInterface *kaUserInterfaceManagerLocal::Alloc() {
	return new kaUserInterfaceLocal();
}

void kaUserInterfaceManagerLocal::DeAlloc(kaUserInterface *gui) {
	const int i = guis.FindIndex(static_cast<kaUserInterfaceLocal *>(gui));
	// A GUI that is not in this list, such as one from a demo, is left untouched.
	if (gui && i >= 0) {
		delete guis[i];
		guis.RemoveIndex(i);
	}
}

kaUserInterface *kaUserInterfaceManagerLocal::FindGui(const char *qpath, bool loadIfMissing, bool needUnique,
	bool forceShared) {
	for (int i = 0; i < guis.Num(); i++) {
		kaUserInterfaceLocal *gui = guis[i];
		if (kaStr::Icmp(gui->Name(), qpath) != 0) {
			continue;
		}
		// An interactive GUI holds state of its own, so it is shared only when forceShared asks
		// for it. Otherwise the search stops at this first match and a separate copy is loaded,
		// provided loadIfMissing is set.
		if (forceShared || (!needUnique && !gui->IsInteractive())) {
			gui->refs++;
			return gui;
		}
		break;
	}
	if (!loadIfMissing) {
		return nullptr;
	}
	kaUserInterfaceLocal *gui = static_cast<kaUserInterfaceLocal *>(Alloc());
	if (!gui->InitFromFile(qpath)) {
		delete gui;
		return nullptr;
	}
	// The new GUI already counts one reference from its constructor. It is marked as a private
	// copy only if one was asked for and sharing was not forced.
	gui->SetUniqued(needUnique && !forceShared);
	return gui;
}

kaUserInterface *kaUserInterfaceManagerLocal::FindDemoGui(const char *qpath) {
	for (int i = 0; i < demoGuis.Num(); i++) {
		if (kaStr::Icmp(demoGuis[i]->Name(), qpath) == 0) {
			return demoGuis[i];
		}
	}
	return nullptr;
}

kaListGUI *kaUserInterfaceManagerLocal::AllocListGUI() const {
	return new kaListGUILocal;
}

void kaUserInterfaceManagerLocal::FreeListGUI(kaListGUI *listgui) {
	delete listgui;
}
