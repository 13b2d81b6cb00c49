// The console: every printed text lands in the scroll-back; the last lines
// show over the game for a few seconds; while open it takes keys and
// characters for its edit line, whose lines run as commands.
#include "framework/Console.h"

#include <cstring>

#include "framework/EventLoop.h"
#include "framework/KeyInput.h"
#include "framework/async/AsyncNetwork.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/RenderSystem.h"
#include "kalib/containers/List.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"

static kaCVar con_notifyTime("con_notifyTime", "3", CVAR_SYSTEM | CVAR_FLOAT | CVAR_ARCHIVE,
	"seconds the newest console lines stay over the game");

namespace {

// The virtual screen and the small glyphs the console is drawn with.
const int SCREEN_W = 640;
const int SCREEN_H = 480;
const int CHAR_W = 8;
const int CHAR_H = 16;
// Visible characters of a line: the screen less a glyph on either side.
const int LINE_WIDTH = SCREEN_W / CHAR_W - 2;
// Lines the scroll-back keeps; older ones are dropped.
const int TOTAL_LINES = 1024;
const int NUM_NOTIFY_LINES = 4;
const int MAX_EDIT_LINE = 256;
const int MAX_HISTORY = 32;
const int PAGE_LINES = 8;

const char *const CHARSET_MATERIAL = "gfx/console_chars";
const char *const BACKGROUND_MATERIAL = "_white";

// The edit line: text with a cursor, and the completion of commands,
// variables and arguments.
class kaEditField {
public:
	void Clear() {
		text.Clear();
		cursor = 0;
	}
	const char *Text() const { return text.c_str(); }
	int Cursor() const { return cursor; }
	void SetText(const char *s) {
		text = s;
		if (text.Length() > MAX_EDIT_LINE - 1) {
			text.CapLength(MAX_EDIT_LINE - 1);
		}
		cursor = text.Length();
	}

	// The Backspace key's character 8 comes with the key, which has taken a
	// character back already: it is no text and takes nothing more.
	void CharEvent(int ch) {
		if (ch < ' ' || ch == 127 || ch > 255 || text.Length() >= MAX_EDIT_LINE - 1) {
			return;
		}
		const char one[2] = {char(ch), '\0'};
		text.Insert(one, cursor);
		cursor++;
	}

	void KeyDownEvent(int key) {
		switch (key) {
			case K_BACKSPACE: Backspace(); break;
			case K_DEL:
				if (cursor < text.Length()) {
					text = text.Left(cursor) + text.Right(text.Length() - cursor - 1);
				}
				break;
			case K_LEFTARROW: cursor = cursor > 0 ? cursor - 1 : 0; break;
			case K_RIGHTARROW: cursor = cursor < text.Length() ? cursor + 1 : cursor; break;
			case K_HOME: cursor = 0; break;
			case K_END: cursor = text.Length(); break;
			case K_TAB: AutoComplete(); break;
			default: break;
		}
	}

	void AutoComplete();

private:
	void Backspace() {
		if (cursor > 0) {
			text = text.Left(cursor - 1) + text.Right(text.Length() - cursor);
			cursor--;
		}
	}

	kaStr text;
	int cursor = 0;
};

// Completion callbacks carry no context: the offers go to one list.
kaStrList *completionMatches;
const char *completionPrefix;

void CollectMatch(const char *s) {
	if (kaStr::Icmpn(s, completionPrefix, int(strlen(completionPrefix))) != 0) {
		return;
	}
	for (int i = 0; i < completionMatches->Num(); i++) {
		if ((*completionMatches)[i].Icmp(s) == 0) {
			return;
		}
	}
	completionMatches->Append(kaStr(s));
}

int CompareNoCase(const kaStr *a, const kaStr *b) {
	return a->Icmp(b->c_str());
}

void kaEditField::AutoComplete() {
	kaStr typed = text.Left(cursor);
	const bool argument = typed.Find(' ') >= 0;
	if (!typed.Length()) {
		return;
	}
	kaStrList matches;
	completionMatches = &matches;
	completionPrefix = typed.c_str();
	if (argument) {
		cmdSystem->ArgCompletion(typed.c_str(), CollectMatch);
		cvarSystem->ArgCompletion(typed.c_str(), CollectMatch);
	} else {
		cmdSystem->CommandCompletion(CollectMatch);
		cvarSystem->CommandCompletion(CollectMatch);
	}
	completionMatches = nullptr;
	if (!matches.Num()) {
		return;
	}
	if (matches.Num() == 1) {
		SetText(argument ? matches[0].c_str() : va("%s ", matches[0].c_str()));
		return;
	}
	// several: the text they share, and the list of them
	matches.Sort(CompareNoCase);
	int shared = matches[0].Length();
	for (int i = 1; i < matches.Num(); i++) {
		int n = 0;
		while (n < shared && n < matches[i].Length() &&
			kaStr::Icmpn(matches[0].c_str() + n, matches[i].c_str() + n, 1) == 0) {
			n++;
		}
		shared = n;
	}
	SetText(matches[0].Left(shared).c_str());
	common->Printf("]%s\n", Text());
	for (int i = 0; i < matches.Num(); i++) {
		common->Printf("    %s\n", matches[i].c_str());
	}
}

class kaConsoleLocal : public kaConsole {
public:
	void Init() override;
	void Shutdown() override;
	void Print(const char *text) override;
	bool ProcessEvent(const sysEvent_t *event, bool forceAccept) override;
	bool Active() const override { return open; }
	void Close() override {
		open = false;
		display = 0;
	}
	void ClearNotifyLines() override {
		for (int &t : lineTimes) {
			t = NEVER;
		}
	}
	void Draw(bool forceFullScreen) override;

	int NumLines() const { return numLines; }
	const char *Line(int i) const { return At(i).c_str(); }
	const char *EditText() const { return edit.Text(); }

private:
	static const int NEVER = -1000000;

	// Line i of the scroll-back, 0 the oldest; the ring slot it lives in.
	int Slot(int i) const { return (firstLine + i) % TOTAL_LINES; }
	kaStr &At(int i) { return ring[Slot(i)]; }
	const kaStr &At(int i) const { return ring[Slot(i)]; }
	kaStr &Current() { return At(numLines - 1); }

	void NewLine();
	void KeyDown(int key);
	void RunEditLine();
	void HistoryStep(int step);
	void DrawLines(int bottom, int first, int count) const;
	void DrawBackground(int height) const;
	void DrawEditLine(int y) const;
	void DrawNotify() const;
	void SCR_DrawAsyncStats() const;
	void LoadGraphics() override;
	void FindMaterials();
	int Now() const { return eventLoop->Milliseconds(); }

	kaStr ring[TOTAL_LINES];     // the scroll-back; the newest line is being written
	int lineTimes[TOTAL_LINES];  // when each slot's line was last written
	int firstLine = 0;           // the slot of the oldest line
	int numLines = 0;            // 0 until Init
	int visible = 0;      // visible characters in the current line
	int display = 0;      // lines scrolled back from the bottom
	bool open = false;
	kaEditField edit;
	kaStrList history;
	int historyLine = 0;  // the entry shown, history.Num() for the new line
	const kaMaterial *charSet = nullptr;
	const kaMaterial *background = nullptr;
	bool materialsFound = false;
};

void kaConsoleLocal::Init() {
	for (kaStr &line : ring) {
		line.Clear();
	}
	ClearNotifyLines();
	firstLine = 0;
	numLines = 1;
	lineTimes[0] = Now();
	visible = 0;
	display = 0;
	open = false;
	edit.Clear();
	history.Clear();
	historyLine = 0;
	charSet = background = nullptr;
	materialsFound = false;
}

// Looked up on the first draw: the console starts before anything is drawn,
// and while no declaration types are registered it draws with no materials.
void kaConsoleLocal::FindMaterials() {
	if (materialsFound || !declManager->GetNumDeclTypes()) {
		return;
	}
	materialsFound = true;
	charSet = declManager->FindMaterial(CHARSET_MATERIAL);
	background = declManager->FindMaterial(BACKGROUND_MATERIAL);
}

void kaConsoleLocal::LoadGraphics() {
	materialsFound = false;
	FindMaterials();
}

void kaConsoleLocal::Shutdown() {
	for (kaStr &line : ring) {
		line.FreeData();
	}
	numLines = 0;
	history.Clear();
	edit.Clear();
	open = false;
	charSet = background = nullptr;
}

void kaConsoleLocal::NewLine() {
	if (numLines == TOTAL_LINES) {
		firstLine = (firstLine + 1) % TOTAL_LINES;  // the oldest line makes room
	} else {
		numLines++;
	}
	Current().Clear();
	lineTimes[Slot(numLines - 1)] = Now();
	visible = 0;
	if (display > 0 && display < numLines - 1) {
		display++;  // a reader scrolled back keeps seeing the same lines
	}
}

void kaConsoleLocal::Print(const char *text) {
	if (!numLines || !text) {
		return;  // not started
	}
	for (const char *s = text; *s; s++) {
		if (kaStr::IsColor(s)) {
			Current() += s[0];
			Current() += s[1];
			s++;
			continue;
		}
		if (*s == '\n') {
			NewLine();
			continue;
		}
		if (*s == '\r') {
			Current().Clear();
			visible = 0;
			continue;
		}
		if (visible == LINE_WIDTH) {
			NewLine();
		}
		Current() += *s;
		visible++;
		lineTimes[Slot(numLines - 1)] = Now();
	}
}

// ------------------------------------------------------------------ input

bool kaConsoleLocal::ProcessEvent(const sysEvent_t *event, bool forceAccept) {
	if (!event) {
		return false;
	}
	const bool key = event->evType == SE_KEY;
	if (key && event->evValue2 &&
		(event->evValue == sys->GetConsoleKey(false) || event->evValue == sys->GetConsoleKey(true))) {
		if (open) {
			Close();
		} else {
			open = true;
		}
		return true;
	}
	if (!open && !forceAccept) {
		return false;
	}
	if (event->evType == SE_CHAR) {
		// the console key's character comes with its key; it is no text
		if (event->evValue != sys->GetConsoleKey(false) && event->evValue != sys->GetConsoleKey(true)) {
			edit.CharEvent(event->evValue);
		}
		return true;
	}
	if (key) {
		if (event->evValue2) {
			KeyDown(event->evValue);
		}
		return true;
	}
	return false;
}

void kaConsoleLocal::KeyDown(int key) {
	switch (key) {
		case K_ENTER:
		case K_KP_ENTER: RunEditLine(); break;
		case K_UPARROW: HistoryStep(-1); break;
		case K_DOWNARROW: HistoryStep(1); break;
		case K_PGUP:
		case K_MWHEELUP: display += key == K_PGUP ? PAGE_LINES : 2; break;
		case K_PGDN:
		case K_MWHEELDOWN: display -= key == K_PGDN ? PAGE_LINES : 2; break;
		case K_ESCAPE: Close(); break;
		default: edit.KeyDownEvent(key); break;
	}
	if (display > numLines - 1) {
		display = numLines - 1;
	}
	if (display < 0) {
		display = 0;
	}
}

void kaConsoleLocal::RunEditLine() {
	const kaStr line = edit.Text();
	common->Printf("]%s\n", line.c_str());
	edit.Clear();
	display = 0;
	if (!line.Length()) {
		return;
	}
	cmdSystem->BufferCommandText(CMD_EXEC_APPEND, va("%s\n", line.c_str()));
	if (!history.Num() || history[history.Num() - 1] != line) {
		if (history.Num() == MAX_HISTORY) {
			history.RemoveIndex(0);
		}
		history.Append(line);
	}
	historyLine = history.Num();
}

void kaConsoleLocal::HistoryStep(int step) {
	const int next = historyLine + step;
	if (next < 0 || next > history.Num()) {
		return;
	}
	historyLine = next;
	edit.SetText(next == history.Num() ? "" : history[next].c_str());
}

// ------------------------------------------------------------------ drawing

void kaConsoleLocal::DrawBackground(int height) const {
	renderSystem->SetColor4(0.0f, 0.0f, 0.0f, 0.85f);
	renderSystem->DrawStretchPic(0.0f, 0.0f, float(SCREEN_W), float(height), 0.0f, 0.0f, 1.0f, 1.0f, background);
	renderSystem->SetColor4(1.0f, 1.0f, 1.0f, 1.0f);
}

// count lines ending with the one first lines back from the newest complete
// line, the lowest at bottom.
void kaConsoleLocal::DrawLines(int bottom, int first, int count) const {
	const kaVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
	int y = bottom;
	for (int i = numLines - 1 - first; i >= 0 && count > 0; i--, count--) {
		renderSystem->DrawSmallStringExt(CHAR_W, y, At(i).c_str(), white, false, charSet);
		y -= CHAR_H;
	}
}

void kaConsoleLocal::DrawEditLine(int y) const {
	const kaVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
	renderSystem->DrawSmallChar(0, y, ']', charSet);
	// a line longer than the screen shows its end around the cursor
	const int width = LINE_WIDTH - 1;
	const int start = edit.Cursor() > width ? edit.Cursor() - width : 0;
	kaStr shown = edit.Text() + start;
	shown.CapLength(width);
	renderSystem->DrawSmallStringExt(CHAR_W, y, shown.c_str(), white, true, charSet);
	if (com_ticNumber & 16) {
		renderSystem->DrawSmallChar(CHAR_W * (1 + edit.Cursor() - start), y, '_', charSet);
	}
}

void kaConsoleLocal::DrawNotify() const {
	const int now = Now();
	const int shownMsec = int(con_notifyTime.GetFloat() * 1000.0f);
	const kaVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
	int y = 0;
	const int first = numLines - 1 - NUM_NOTIFY_LINES;
	for (int i = first < 0 ? 0 : first; i < numLines - 1; i++) {
		const int written = lineTimes[Slot(i)];
		if (written == NEVER || now - written > shownMsec) {
			continue;
		}
		renderSystem->DrawSmallStringExt(CHAR_W, y, At(i).c_str(), white, false, charSet);
		y += CHAR_H;
	}
}

// The network statistics (com_showAsyncStats), right-aligned from the top:
// a server's total rates, each connected client's rates and compressions
// and its average outgoing rate; a client's prediction, rates and packet loss.
void kaConsoleLocal::SCR_DrawAsyncStats() const {
	kaStrList lines;
	const kaAsyncServer &server = kaAsyncNetwork::server;
	if (server.IsActive()) {
		lines.Append(va("server out %d KB/s in %d KB/s", server.GetOutgoingRate() >> 10, server.GetIncomingRate() >> 10));
		for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
			const int outRate = server.GetClientOutgoingRate(i), inRate = server.GetClientIncomingRate(i);
			if (server.IsClientInGame(i) && outRate != -1 && inRate != -1) {
				lines.Append(va("client %d: out %d B/s (%2.1f%%) in %d B/s (%2.1f%%)", i, outRate,
					double(server.GetClientOutgoingCompression(i)), inRate, double(server.GetClientIncomingCompression(i))));
			}
		}
		kaStr average;
		server.GetAsyncStatsAvgMsg(average);
		lines.Append(average);
	}
	const kaAsyncClient &client = kaAsyncNetwork::client;
	if (client.IsActive() && client.GetState() >= CS_CONNECTED) {
		lines.Append(va("prediction %d msec", client.GetPrediction()));
		lines.Append(va("out %d B/s (%2.1f%%) in %d B/s (%2.1f%%)", client.GetOutgoingRate(),
			double(client.GetOutgoingCompression()), client.GetIncomingRate(), double(client.GetIncomingCompression())));
		lines.Append(va("packet loss %2.1f%%", double(client.GetIncomingPacketLoss())));
	}
	const kaVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
	for (int i = 0; i < lines.Num(); i++) {
		const int x = SCREEN_W - CHAR_W * (lines[i].Length() + 1);
		renderSystem->DrawSmallStringExt(x < 0 ? 0 : x, CHAR_H * i, lines[i].c_str(), white, false, charSet);
	}
}

void kaConsoleLocal::Draw(bool forceFullScreen) {
	if (!numLines) {
		return;
	}
	FindMaterials();
	if (com_showAsyncStats.GetBool()) {
		SCR_DrawAsyncStats();
	}
	if (!forceFullScreen && !open) {
		DrawNotify();
		return;
	}
	const int height = forceFullScreen ? SCREEN_H : SCREEN_H / 2;
	DrawBackground(height);
	const int editY = height - 2 * CHAR_H;
	DrawEditLine(editY);
	// the line being written shows once it holds text
	const bool partial = At(numLines - 1).Length() > 0;
	const int rows = editY / CHAR_H;
	DrawLines(editY - CHAR_H, display + (partial ? 0 : 1), rows);
}

kaConsoleLocal consoleLocal;

}  // namespace

kaConsole *console = &consoleLocal;

int Con_NumLines() {
	return consoleLocal.NumLines();
}
const char *Con_Line(int i) {
	return consoleLocal.Line(i);
}
const char *Con_EditText() {
	return consoleLocal.EditText();
}
