// The window's save-game record. A saved GUI is read back over the same GUI
// built again from its file: the file decides which windows, variables,
// scripts, time-line events, named events and registers exist, the record
// only their values. Only the transitions are made from the record; each
// names its variable by the owning window's name and the variable's code
// until the desktop resolves them once the whole tree has been read.
//
// Every length and count is trusted no further than the bytes the file
// still holds: a record that claims more is abandoned with the file left
// after a short read, which the user interface reports as a failed read.
#include <cstring>
#include <type_traits>

#include "framework/session/Session.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "ui/GuiScript.h"
#include "ui/SimpleWindow.h"
#include "ui/Window.h"

// The interpolator of a transition is stored as its 128 bytes: 32 floats
// and one int, which lie alike on every host we build for.
static const int TRANSITION_INTERP_BYTES = 128;
static_assert(sizeof(kaInterpolateAccelDecelLinear<kaVec4>) == TRANSITION_INTERP_BYTES,
	"a transition's interpolator is 128 bytes");
static_assert(std::is_trivially_copyable<kaInterpolateAccelDecelLinear<kaVec4>>::value,
	"a transition's interpolator is plain data");

// The smallest transition record: its code alone.
static const int TRANSITION_RECORD_MIN = 4;

static int BytesLeft(kaFile *f) {
	return f->Length() - f->Tell();
}

static void WriteRect(kaFile *f, const kaRectangle &r) {
	f->WriteVec4(r.ToVec4());
}

static void ReadRect(kaFile *f, kaRectangle &r) {
	kaVec4 v = r.ToVec4();
	f->ReadVec4(v);
	r.FromVec4(v);
}

static void ReadSignedChar(kaFile *f, signed char &value) {
	char c = char(value);
	f->ReadChar(c);
	value = static_cast<signed char>(c);
}

// The child of this window's children with that index, or null.
static kaWindow *ChildByIndex(const kaList<kaWindow *> &children, int index) {
	for (int i = 0; i < children.Num(); i++) {
		if (children[i]->childIndex == index) {
			return children[i];
		}
	}
	return nullptr;
}

static void WriteChildIndex(kaFile *f, const kaWindow *child) {
	f->WriteInt(child ? child->childIndex : -1);
}

// A stored child index becomes the field's window only when this window has
// such a child; otherwise the field keeps what the GUI file gave it.
static void ReadChildIndex(kaFile *f, const kaList<kaWindow *> &children, kaWindow *&field) {
	int index = -1;
	f->ReadInt(index);
	kaWindow *child = index >= 0 ? ChildByIndex(children, index) : nullptr;
	if (child) {
		field = child;
	}
}

// ------------------------------------------------------------ strings and transitions

void kaWindow::WriteSaveGameString(const char *string, kaFile *savefile) {
	const int length = int(strlen(string));
	savefile->WriteInt(length);
	savefile->Write(string, length);
}

bool kaWindow::ReadSaveGameString(kaStr &string, kaFile *savefile) {
	int length = 0;
	savefile->ReadInt(length);
	if (length < 0) {
		common->Warning("kaWindow::ReadSaveGameString: invalid length");
		string.Empty();
		return true;
	}
	if (length > BytesLeft(savefile)) {
		string.Empty();
		WinVar_AbandonRecord(savefile);
		return false;
	}
	string.Fill(' ', length);
	if (length) {
		savefile->Read(&string[0], length);
	}
	return true;
}

void kaWindow::WriteSaveGameTransition(kaTransitionData &trans, kaFile *savefile) {
	drawWin_t owner = {nullptr, nullptr};
	kaWindow *desktop = Desktop();
	const int offset = trans.data ? desktop->GetWinVarOffset(trans.data, &owner) : -1;
	const char *ownerName = owner.window ? owner.window->GetName() : owner.simple ? owner.simple->name.c_str() : "";
	drawWin_t *found = offset != -1 ? desktop->FindChildByName(ownerName) : nullptr;
	if (!found || (!found->window && !found->simple)) {
		savefile->WriteInt(-1);
		return;
	}
	savefile->WriteInt(offset);
	WriteSaveGameString(ownerName, savefile);
	unsigned char bytes[TRANSITION_INTERP_BYTES];
	memcpy(bytes, &trans.interp, sizeof(bytes));
	savefile->Write(bytes, sizeof(bytes));
}

void kaWindow::ReadSaveGameTransition(kaTransitionData &trans, kaFile *savefile) {
	int offset = -1;
	savefile->ReadInt(offset);
	if (offset == -1) {
		return;
	}
	kaStr ownerName;
	ReadSaveGameString(ownerName, savefile);
	unsigned char bytes[TRANSITION_INTERP_BYTES];
	if (savefile->Read(bytes, sizeof(bytes)) == int(sizeof(bytes))) {
		memcpy(&trans.interp, bytes, sizeof(bytes));
	}
	trans.data = nullptr;
	trans.offset = offset;
	if (ownerName.Length()) {
		// a stand-in that FixupTransitions replaces by the variable it names
		kaWinStr *standIn = new kaWinStr;
		*standIn = ownerName;
		trans.data = standIn;
	}
}

// ------------------------------------------------------------ the window record

void kaWindow::WriteToSaveGame(kaFile *savefile) {
	WriteSaveGameString(cmd, savefile);
	savefile->WriteFloat(actualX);
	savefile->WriteFloat(actualY);
	savefile->WriteInt(childIndex);
	savefile->WriteUnsignedInt(flags);
	savefile->WriteInt(lastTimeRun);
	WriteRect(savefile, drawRect);
	WriteRect(savefile, clientRect);
	savefile->WriteVec2(transformOrigin);
	savefile->WriteUnsignedChar(fontIndex);
	savefile->WriteInt(timeLine);
	savefile->WriteFloat(offsetX);
	savefile->WriteFloat(offsetY);
	savefile->WriteUnsignedChar(cursorKind);
	savefile->WriteFloat(forceAspectWidth);
	savefile->WriteFloat(forceAspectHeight);
	savefile->WriteFloat(matScaleX);
	savefile->WriteFloat(matScaleY);
	savefile->WriteFloat(borderSize);
	savefile->WriteChar(char(textAlign));
	savefile->WriteFloat(textAlignX);
	savefile->WriteFloat(textAlignY);
	savefile->WriteChar(char(textShadow));
	savefile->WriteVec2(shear);
	WriteSaveGameString(name, savefile);
	WriteSaveGameString(comment, savefile);

	noTime.WriteToSaveGame(savefile);
	visible.WriteToSaveGame(savefile);
	rect.WriteToSaveGame(savefile);
	backColor.WriteToSaveGame(savefile);
	matColor.WriteToSaveGame(savefile);
	foreColor.WriteToSaveGame(savefile);
	hoverColor.WriteToSaveGame(savefile);
	borderColor.WriteToSaveGame(savefile);
	textScale.WriteToSaveGame(savefile);
	noEvents.WriteToSaveGame(savefile);
	rotate.WriteToSaveGame(savefile);
	text.WriteToSaveGame(savefile);
	backGroundName.WriteToSaveGame(savefile);
	hideCursor.WriteToSaveGame(savefile);
	cstAnchor.WriteToSaveGame(savefile);
	cstAnchorTo.WriteToSaveGame(savefile);
	cstAnchorFactor.WriteToSaveGame(savefile);
	savefile->WriteBool(cstNoClipBackground);

	for (int i = 0; i < definedVars.Num(); i++) {
		definedVars[i]->WriteToSaveGame(savefile);
	}
	WriteRect(savefile, textRect);
	WriteChildIndex(savefile, focusedChild);
	WriteChildIndex(savefile, captureChild);
	WriteChildIndex(savefile, overChild);

	for (kaGuiScriptList *list : scripts) {
		if (list) {
			list->WriteToSaveGame(savefile);
		}
	}
	for (int i = 0; i < timeLineEvents.Num(); i++) {
		kaTimeLineEvent *event = timeLineEvents[i];
		savefile->WriteBool(event->pending);
		savefile->WriteInt(event->time);
		if (event->eventScripts) {
			event->eventScripts->WriteToSaveGame(savefile);
		}
	}
	savefile->WriteInt(transitions.Num());
	for (int i = 0; i < transitions.Num(); i++) {
		WriteSaveGameTransition(transitions[i], savefile);
	}
	for (int i = 0; i < namedEvents.Num(); i++) {
		WriteSaveGameString(namedEvents[i]->name, savefile);
		if (namedEvents[i]->eventScripts) {
			namedEvents[i]->eventScripts->WriteToSaveGame(savefile);
		}
	}
	regList.WriteToSaveGame(savefile);

	for (int i = 0; i < drawWindows.Num(); i++) {
		if (drawWindows[i].simple) {
			drawWindows[i].simple->WriteToSaveGame(savefile);
		} else {
			drawWindows[i].window->WriteToSaveGame(savefile);
		}
	}
}

void kaWindow::ReadFromSaveGame(kaFile *savefile) {
	transitions.Clear();
	const int version = session->GetSaveGameVersion();
	// the tree decides which window is the desktop, whatever the record's
	// flags say: the desktop alone resolves the transitions, exactly once
	const bool desktop = IsDesktop();

	ReadSaveGameString(cmd, savefile);
	savefile->ReadFloat(actualX);
	savefile->ReadFloat(actualY);
	savefile->ReadInt(childIndex);
	savefile->ReadUnsignedInt(flags);
	flags = desktop ? flags | WIN_DESKTOP : flags & ~WIN_DESKTOP;
	savefile->ReadInt(lastTimeRun);
	ReadRect(savefile, drawRect);
	ReadRect(savefile, clientRect);
	savefile->ReadVec2(transformOrigin);
	savefile->ReadUnsignedChar(fontIndex);
	savefile->ReadInt(timeLine);
	savefile->ReadFloat(offsetX);
	savefile->ReadFloat(offsetY);
	savefile->ReadUnsignedChar(cursorKind);
	savefile->ReadFloat(forceAspectWidth);
	savefile->ReadFloat(forceAspectHeight);
	savefile->ReadFloat(matScaleX);
	savefile->ReadFloat(matScaleY);
	savefile->ReadFloat(borderSize);
	ReadSignedChar(savefile, textAlign);
	savefile->ReadFloat(textAlignX);
	savefile->ReadFloat(textAlignY);
	ReadSignedChar(savefile, textShadow);
	savefile->ReadVec2(shear);
	ReadSaveGameString(name, savefile);
	ReadSaveGameString(comment, savefile);

	noTime.ReadFromSaveGame(savefile);
	visible.ReadFromSaveGame(savefile);
	rect.ReadFromSaveGame(savefile);
	backColor.ReadFromSaveGame(savefile);
	matColor.ReadFromSaveGame(savefile);
	foreColor.ReadFromSaveGame(savefile);
	hoverColor.ReadFromSaveGame(savefile);
	borderColor.ReadFromSaveGame(savefile);
	textScale.ReadFromSaveGame(savefile);
	noEvents.ReadFromSaveGame(savefile);
	rotate.ReadFromSaveGame(savefile);
	// a stored empty text leaves the parsed one
	text.ReadFromSaveGame(savefile);
	backGroundName.ReadFromSaveGame(savefile);
	if (version >= 17) {
		hideCursor.ReadFromSaveGame(savefile);
	} else {
		hideCursor = false;
	}
	if (version > 17) {
		cstAnchor.ReadFromSaveGame(savefile);
		cstAnchorTo.ReadFromSaveGame(savefile);
		cstAnchorFactor.ReadFromSaveGame(savefile);
		savefile->ReadBool(cstNoClipBackground);
	}

	for (int i = 0; i < definedVars.Num(); i++) {
		definedVars[i]->ReadFromSaveGame(savefile);
	}
	ReadRect(savefile, textRect);
	ReadChildIndex(savefile, children, focusedChild);
	ReadChildIndex(savefile, children, captureChild);
	ReadChildIndex(savefile, children, overChild);

	for (kaGuiScriptList *list : scripts) {
		if (list) {
			list->ReadFromSaveGame(savefile);
		}
	}
	for (int i = 0; i < timeLineEvents.Num(); i++) {
		kaTimeLineEvent *event = timeLineEvents[i];
		savefile->ReadBool(event->pending);
		savefile->ReadInt(event->time);
		if (event->eventScripts) {
			event->eventScripts->ReadFromSaveGame(savefile);
		}
	}
	ReadTransitions(savefile);
	for (int i = 0; i < namedEvents.Num(); i++) {
		ReadSaveGameString(namedEvents[i]->name, savefile);
		if (namedEvents[i]->eventScripts) {
			namedEvents[i]->eventScripts->ReadFromSaveGame(savefile);
		}
	}
	regList.ReadFromSaveGame(savefile, expressionRegisters.Num());

	for (int i = 0; i < drawWindows.Num(); i++) {
		if (drawWindows[i].simple) {
			drawWindows[i].simple->ReadFromSaveGame(savefile);
		} else {
			drawWindows[i].window->ReadFromSaveGame(savefile);
		}
	}
	if (desktop) {
		FixupTransitions();
	}
}

// The stored transitions, each appended only when it names a variable; a
// count the rest of the file cannot hold is refused before anything is made.
void kaWindow::ReadTransitions(kaFile *savefile) {
	int count = 0;
	savefile->ReadInt(count);
	if (count < 0 || count > BytesLeft(savefile) / TRANSITION_RECORD_MIN) {
		WinVar_AbandonRecord(savefile);
		return;
	}
	for (int i = 0; i < count; i++) {
		kaTransitionData trans;
		trans.data = nullptr;
		trans.offset = 0;
		ReadSaveGameTransition(trans, savefile);
		if (trans.data) {
			transitions.Append(trans);
		}
	}
}

// ------------------------------------------------------------ demo records

// A window has no demo record: a GUI read from a render demo is made afresh
// from its state dictionary with an empty desktop, over which a window
// record, which holds values only, could not be read.
void kaWindow::ReadFromDemoFile(kaDemoFile *, bool) {}
void kaWindow::WriteToDemoFile(kaDemoFile *) {}
