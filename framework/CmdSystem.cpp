/*
 * Buffers console text and runs it command by command. BufferCommandText either runs text at once
 * or puts it at the front or end of the buffer, and ExecuteCommandBuffer takes lines from the
 * front until the buffer is empty, a wait holds it or the line limit is reached. Both ways meet in
 * ExecuteTokenized, which limits nesting and then tries the registered commands first and the
 * console variables second. An executed file is not run on the spot: its text goes to the front of
 * the buffer, followed by a mark that takes the file off execStack once everything before it has
 * been consumed.
 */
#include "kalib/services/CmdSystem.h"

#include <cstdarg>
#include <cstring>

#include "framework/NameHash.h"
#include "kalib/Lib.h"
#include "kalib/containers/List.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"

// Counts one level of nesting for its lifetime.
class DepthGuard {
public:
	// In the body, depth is the parameter, which refers to the same counter as the member, so the
	// caller's variable is what goes up.
	explicit DepthGuard(int &depth) : depth(depth) { depth++; }
	~DepthGuard() { depth--; }
	// A copy would lower the counter a second time when it is destroyed.
	DepthGuard(const DepthGuard &) = delete;
	DepthGuard &operator=(const DepthGuard &) = delete;

private:
	int &depth;
};

// One registered command.
struct commandDef_s {
	kaStr name;
	cmdFunction_t function = nullptr;
	int flags = 0;
	kaStr description;
	argCompletion_t argCompletion = nullptr;
	// The link kaNameHash chains the definitions with.
	commandDef_s *hashNext = nullptr;

	const char *GetName() const { return name.c_str(); }
};

class kaCmdSystemLocal : public kaCmdSystem {
public:
	static constexpr int MAX_CMD_BUFFER = 0x10000;
	// Files executed inside one another; deeper nesting is refused.
	static constexpr int MAX_EXEC_DEPTH = 32;
	// Commands run at once from inside commands run at once.
	static constexpr int MAX_NOW_DEPTH = 32;
	// Lines one ExecuteCommandBuffer runs at most; the rest waits for the next.
	static constexpr int MAX_LINES_PER_EXECUTE = 0x20000;

	void Init() override;
	void Shutdown() override;

	void AddCommand(const char *cmdName, cmdFunction_t function, int flags,
		const char *description, argCompletion_t argCompletion = nullptr) override;
	void RemoveCommand(const char *cmdName) override;
	void RemoveFlaggedCommands(int flags) override;

	void CommandCompletion(void (*callback)(const char *s)) override;
	void ArgCompletion(const char *cmdString, void (*callback)(const char *s)) override;

	void BufferCommandText(cmdExecution_t exec, const char *text) override;
	void ExecuteCommandBuffer() override;

	void SetupReloadEngine(const kaCmdArgs &args) override;
	bool PostReloadEngine() override;

	// The "exec" command: the file's text goes in front of the buffer.
	void ExecuteFile(const char *fileName);
	// Only positive counts have an effect, since ExecuteCommandBuffer tests for more than zero.
	void Wait(int frames) { wait = frames; }

private:
	// An exec'd file's text is followed by this byte, which no text given to
	// the buffer holds; reaching it ends the file's execution.
	static constexpr char END_OF_FILE_MARK = '\0';

	void ExecuteCommandText(const char *text);
	// Runs a command unless commands are nested too deep.
	void ExecuteTokenized(const kaCmdArgs &args);
	void ExecuteTokenizedString(const kaCmdArgs &args);
	// Tokenizes the next line of the buffer and consumes it with its end.
	void TakeLine(kaCmdArgs &args);
	bool MakeRoom(int length, bool atFront);
	bool InsertText(const char *text, int length, bool endMark);
	bool AppendText(const char *text, int length);
	void RemoveDef(commandDef_s *def);

	// Owns the definitions; the hash indexes the same objects, so both must change together, as in
	// AddCommand and RemoveDef.
	kaList<commandDef_s *> commands;
	kaNameHash<commandDef_s, &commandDef_s::hashNext> hash;

	// the buffered text lies in textBuf[textStart .. textEnd); the byte after
	// the buffer ends a line that fills it
	char textBuf[MAX_CMD_BUFFER + 1];
	// 0 <= textStart <= textEnd <= MAX_CMD_BUFFER holds between calls. Taking a line only advances
	// textStart; text is moved just when MakeRoom needs the space.
	int textStart = 0;
	int textEnd = 0;
	int wait = 0;
	// Counts commands that are running now, while bufferDepth counts the calls of
	// ExecuteCommandBuffer inside one another.
	int nowDepth = 0;
	int bufferDepth = 0;
	// the files being executed, innermost last
	kaStrList execStack;

	bool reloadPending = false;
	// The command to run after the reload; it counts only while reloadPending is set.
	kaCmdArgs postReload;
};

static kaCmdSystemLocal cmdSystemLocal;
kaCmdSystem *cmdSystem = &cmdSystemLocal;

// ------------------------------------------------------------ the commands

static void Exec_f(const kaCmdArgs &args) {
	if (args.Argc() != 2) {
		common->Printf("exec <filename> : execute a script file\n");
		return;
	}
	cmdSystemLocal.ExecuteFile(args.Argv(1));
}

static void ArgCompletion_ConfigName(const kaCmdArgs &args, void (*callback)(const char *s)) {
	kaCmdSystem::ArgCompletion_FolderExtension(args, callback, "", true, ".cfg", nullptr);
}

static void Echo_f(const kaCmdArgs &args) {
	common->Printf("%s\n", args.Args());
}

static void Wait_f(const kaCmdArgs &args) {
	// "wait" alone means one frame. An argument that is not a number reads as 0 and does not wait.
	cmdSystemLocal.Wait(args.Argc() == 2 ? atoi(args.Argv(1)) : 1);
}

static void Quit_f(const kaCmdArgs &) {
	common->Quit();
}

void kaCmdSystemLocal::Init() {
	AddCommand("exec", Exec_f, CMD_FL_SYSTEM, "executes a command script", ArgCompletion_ConfigName);
	AddCommand("echo", Echo_f, CMD_FL_SYSTEM, "prints text");
	AddCommand("wait", Wait_f, CMD_FL_SYSTEM, "delays the remaining buffered commands one or more frames");
	AddCommand("quit", Quit_f, CMD_FL_SYSTEM, "asks to close the content");
}

void kaCmdSystemLocal::Shutdown() {
	for (int i = 0; i < commands.Num(); i++) {
		delete commands[i];
	}
	commands.Clear();
	hash.Clear();
	textStart = textEnd = 0;
	wait = 0;
	nowDepth = 0;
	execStack.Clear();
	reloadPending = false;
	postReload.Clear();
}

// ------------------------------------------------------------ registration

void kaCmdSystemLocal::AddCommand(const char *cmdName, cmdFunction_t function, int flags,
	const char *description, argCompletion_t argCompletion) {
	if (!cmdName || !cmdName[0]) {
		return;
	}
	// The first definition stays, with its flags and description. Adding the same function again
	// is silently accepted, so registration code may run twice; a different function gets a
	// message.
	if (const commandDef_s *existing = hash.Find(cmdName)) {
		if (existing->function != function) {
			common->Printf("kaCmdSystemLocal::AddCommand: %s already defined\n", cmdName);
		}
		return;
	}
	commandDef_s *def = new commandDef_s;
	def->name = cmdName;
	def->function = function;
	def->flags = flags;
	def->description = description ? description : "";
	def->argCompletion = argCompletion;
	commands.Append(def);
	hash.Add(def);
}

// Both containers are left before the delete, because the hash still needs the definition's name
// and link to take it out.
void kaCmdSystemLocal::RemoveDef(commandDef_s *def) {
	hash.Remove(def);
	commands.Remove(def);
	delete def;
}

void kaCmdSystemLocal::RemoveCommand(const char *cmdName) {
	if (commandDef_s *def = cmdName ? hash.Find(cmdName) : nullptr) {
		RemoveDef(def);
	}
}

void kaCmdSystemLocal::RemoveFlaggedCommands(int flags) {
	// Runs backwards because RemoveDef shortens the list; going forwards would skip the entry
	// after each one removed.
	for (int i = commands.Num() - 1; i >= 0; i--) {
		if (commands[i]->flags & flags) {
			RemoveDef(commands[i]);
		}
	}
}

// -------------------------------------------------------------- completion

void kaCmdSystemLocal::CommandCompletion(void (*callback)(const char *s)) {
	for (int i = 0; i < commands.Num(); i++) {
		callback(commands[i]->GetName());
	}
}

void kaCmdSystemLocal::ArgCompletion(const char *cmdString, void (*callback)(const char *s)) {
	kaCmdArgs args;
	args.TokenizeString(cmdString, false);
	const commandDef_s *def = args.Argc() ? hash.Find(args.Argv(0)) : nullptr;
	if (def && def->argCompletion) {
		def->argCompletion(args, callback);
	}
}

// Completions are whole command lines, not just the argument, so the command's name is put in
// front.
void kaCmdSystem::ArgCompletion_Boolean(const kaCmdArgs &args, void (*callback)(const char *s)) {
	callback(va("%s 0", args.Argv(0)));
	callback(va("%s 1", args.Argv(0)));
}

// Offers the folders and then the matching files below the folder typed so far. The extensions
// must end with a null pointer, or the loop reads past the arguments. stripFolder is an int
// because va_start needs a last parameter whose type the default promotions leave unchanged.
void kaCmdSystem::ArgCompletion_FolderExtension(const kaCmdArgs &args, void (*callback)(const char *s),
	const char *folder, int stripFolder, ...) {
	kaFileSystem *fs = kaLib::fileSystem;
	if (!fs) {
		return;
	}
	// the folder that the argument typed so far names, below the given one
	kaStr typed = args.Argv(1);
	typed.BackSlashesToSlashes();
	// Cuts the unfinished file name off: "sub/lev" leaves "sub/". A text without a slash gives an
	// empty folder, provided Last returns -1 for it.
	kaStr typedFolder = typed.Left(typed.Last('/') + 1);
	kaStr search = folder;
	kaStr shown;
	// The given folder is implied and not shown: with "maps/" and "sub/lev" typed, "maps/sub" is
	// searched and the offers read "sub/...".
	if (stripFolder) {
		search += typedFolder;
		shown = typedFolder;
	} else if (typedFolder.IcmpPrefixPath(folder) == 0) {
		search = typedFolder;
		shown = typedFolder;
	} else {
		shown = folder;
	}
	search.StripTrailing('/');

	kaFileList *dirs = fs->ListFiles(search.c_str(), "/", true);
	if (dirs) {
		for (int i = 0; i < dirs->GetNumFiles(); i++) {
			callback(va("%s %s%s/", args.Argv(0), shown.c_str(), dirs->GetFile(i)));
		}
		fs->FreeFileList(dirs);
	}
	va_list exts;
	va_start(exts, stripFolder);
	for (const char *ext = va_arg(exts, const char *); ext; ext = va_arg(exts, const char *)) {
		kaFileList *files = fs->ListFiles(search.c_str(), ext, true);
		if (!files) {
			// Going on, rather than returning, gives the other extensions their turn and makes
			// sure va_end is reached.
			continue;
		}
		for (int i = 0; i < files->GetNumFiles(); i++) {
			callback(va("%s %s%s", args.Argv(0), shown.c_str(), files->GetFile(i)));
		}
		fs->FreeFileList(files);
	}
	va_end(exts);
}

void kaCmdSystem::ArgCompletion_MapName(const kaCmdArgs &args, void (*callback)(const char *s)) {
	ArgCompletion_FolderExtension(args, callback, "maps/", true, ".map", nullptr);
}

void kaCmdSystem::ArgCompletion_ModelName(const kaCmdArgs &args, void (*callback)(const char *s)) {
	ArgCompletion_FolderExtension(args, callback, "models/", false, ".lwo", ".ase", ".md5mesh", ".ma", nullptr);
}

// ---------------------------------------------------------------- the buffer

bool kaCmdSystemLocal::MakeRoom(int length, bool atFront) {
	const int used = textEnd - textStart;
	if (length > MAX_CMD_BUFFER - used) {
		common->Printf("kaCmdSystemLocal::BufferCommandText: buffer overflow, %d bytes of text dropped\n", length);
		return false;
	}
	// Shifts the text just far enough: with 8 bytes at 2 to 10 and a length of 5, they move to 5
	// to 13, leaving 0 to 5 free. The ranges may overlap, hence memmove.
	if (atFront && textStart < length) {
		memmove(textBuf + length, textBuf + textStart, size_t(used));
		textStart = length;
		textEnd = length + used;
	} else if (!atFront && MAX_CMD_BUFFER - textEnd < length) {
		memmove(textBuf, textBuf + textStart, size_t(used));
		textStart = 0;
		textEnd = used;
	}
	return true;
}

// Inserted and appended text always ends its last line, so that it never
// runs into the text after it.
static bool NeedsLineEnd(const char *text, int length) {
	// Testing for zero first keeps an empty text from reading the byte before it; such a text
	// simply becomes an empty line.
	return length == 0 || (text[length - 1] != '\n' && text[length - 1] != '\r');
}

bool kaCmdSystemLocal::InsertText(const char *text, int length, bool endMark) {
	const bool lineEnd = NeedsLineEnd(text, length);
	// Counted in full before any byte is written: "echo" from a file needs 4 + 1 + 1 = 6 bytes,
	// for the text, its line end and the mark.
	const int total = length + (lineEnd ? 1 : 0) + (endMark ? 1 : 0);
	if (!MakeRoom(total, true)) {
		return false;
	}
	textStart -= total;
	char *out = textBuf + textStart;
	for (int i = 0; i < length; i++) {
		// a file's NUL bytes must not read as the end mark
		*out++ = text[i] == END_OF_FILE_MARK ? '\n' : text[i];
	}
	if (lineEnd) {
		*out++ = '\n';
	}
	if (endMark) {
		*out++ = END_OF_FILE_MARK;
	}
	return true;
}

bool kaCmdSystemLocal::AppendText(const char *text, int length) {
	const bool lineEnd = NeedsLineEnd(text, length);
	if (!MakeRoom(length + (lineEnd ? 1 : 0), false)) {
		return false;
	}
	// The text was measured with strlen, so it cannot contain the end mark.
	memcpy(textBuf + textEnd, text, size_t(length));
	textEnd += length;
	if (lineEnd) {
		textBuf[textEnd++] = '\n';
	}
	return true;
}

void kaCmdSystemLocal::BufferCommandText(cmdExecution_t exec, const char *text) {
	if (!text) {
		return;
	}
	switch (exec) {
		case CMD_EXEC_NOW:
			// Runs the text as a single command, past the buffer and past any wait; TakeLine is
			// not involved, so its splitting at ';' and line ends does not happen here.
			ExecuteCommandText(text);
			break;
		case CMD_EXEC_INSERT:
			InsertText(text, int(strlen(text)), false);
			break;
		case CMD_EXEC_APPEND:
			AppendText(text, int(strlen(text)));
			break;
	}
}

void kaCmdSystemLocal::TakeLine(kaCmdArgs &args) {
	// a line ends at a line end, the end of a file's text, or a ';' outside
	// double quotes; a "//" comment outside quotes runs to the line end
	int i = textStart;
	// Starts afresh with each line, and a line end is tested before quotes, so a missing closing
	// quote cannot swallow the following lines.
	bool quoted = false;
	for (; i < textEnd; i++) {
		const char c = textBuf[i];
		if (c == '\n' || c == '\r' || c == END_OF_FILE_MARK) {
			break;
		}
		if (c == '"') {
			quoted = !quoted;
		} else if (!quoted && c == ';') {
			// A "//" opens a comment only at the start of the command or after a space or tab, so
			// a//b stays one word. Skipping to the line end keeps a ';' within the comment from
			// starting a new command; the comment's text is still part of what TokenizeString
			// gets.
			break;
		} else if (!quoted && c == '/' && i + 1 < textEnd && textBuf[i + 1] == '/'
			&& (i == textStart || textBuf[i - 1] == ' ' || textBuf[i - 1] == '\t')) {
			while (i < textEnd && textBuf[i] != '\n' && textBuf[i] != '\r' && textBuf[i] != END_OF_FILE_MARK) {
				i++;
			}
			break;
		}
	}
	// tokenized in place: the line end is a terminator for the moment
	const char end = textBuf[i];
	// When the text ends without a line end, i equals textEnd, which may be the extra byte behind
	// a full buffer. The old byte is put back right after tokenizing.
	textBuf[i] = '\0';
	args.TokenizeString(textBuf + textStart, false);
	textBuf[i] = end;
	// the end mark stays: the loop takes it as a step of its own
	textStart = (i < textEnd && end != END_OF_FILE_MARK) ? i + 1 : i;
}

void kaCmdSystemLocal::ExecuteCommandBuffer() {
	if (bufferDepth >= MAX_NOW_DEPTH) {
		return;  // a command running the buffer from inside the buffer, too deep
	}
	const DepthGuard depth(bufferDepth);
	// Local to the call, so a command that runs the buffer again does not overwrite the arguments
	// it was itself called with.
	kaCmdArgs args;
	// The limit ends the call even if a script keeps inserting itself; what is left stays buffered
	// for the next call.
	for (int lines = 0; textStart < textEnd && lines < MAX_LINES_PER_EXECUTE; lines++) {
		// Each call uses up one count. After "wait 3" this call and the next two stop here, and
		// the call after those goes on with the text.
		if (wait > 0) {
			// the rest of the buffer waits for a later frame
			wait--;
			break;
		}
		// Files are inserted at the front, so marks turn up innermost first. If a.cfg executes
		// b.cfg, the buffer holds b's text, a mark, the rest of a and a mark, and the stack is
		// popped in the same order.
		if (textBuf[textStart] == END_OF_FILE_MARK) {
			textStart++;
			if (execStack.Num()) {
				execStack.RemoveIndex(execStack.Num() - 1);
			}
			continue;
		}
		// The line is consumed before it runs, because the command may itself insert text: in
		// "exec a; echo b" the text of a has to land in front of "echo b".
		TakeLine(args);
		ExecuteTokenized(args);
	}
	if (textStart == textEnd) {
		// Starting at the front again gives later appends the whole buffer without moving text.
		textStart = textEnd = 0;
	}
}

void kaCmdSystemLocal::ExecuteFile(const char *fileName) {
	kaStr path = fileName;
	// The extension is added before the comparison, so that "a" and "a.cfg" count as the same
	// file. A file may run again once its mark has been passed.
	path.DefaultFileExtension(".cfg");
	for (int i = 0; i < execStack.Num(); i++) {
		if (execStack[i].IcmpPath(path.c_str()) == 0) {
			common->Printf("exec: %s is already being executed; not run again\n", path.c_str());
			return;
		}
	}
	if (execStack.Num() >= MAX_EXEC_DEPTH) {
		common->Printf("exec: %s not run: scripts nested more than %d deep\n", path.c_str(), MAX_EXEC_DEPTH);
		return;
	}
	kaFileSystem *fs = kaLib::fileSystem;
	void *buffer = nullptr;
	// Without a file system buffer stays null, and the exec fails with the message below.
	const int length = fs ? fs->ReadFile(path.c_str(), &buffer) : -1;
	if (!buffer) {
		common->Printf("couldn't exec %s\n", path.c_str());
		return;
	}
	common->Printf("execing %s\n", path.c_str());
	// The stack grows only if the text and its mark went in; an entry without a mark would never
	// be taken off in its turn and would block the file from later execs.
	if (InsertText(static_cast<const char *>(buffer), length, true)) {
		execStack.Append(path);
	}
	// The text has been copied into the buffer by now.
	fs->FreeFile(buffer);
}

// ----------------------------------------------------------------- dispatch

void kaCmdSystemLocal::ExecuteCommandText(const char *text) {
	kaCmdArgs args;
	args.TokenizeString(text, false);
	ExecuteTokenized(args);
}

void kaCmdSystemLocal::ExecuteTokenized(const kaCmdArgs &args) {
	// Guards the stack against commands that run commands at once without end: with 32 of them
	// active, the next is refused with a message.
	if (nowDepth >= MAX_NOW_DEPTH) {
		common->Printf("kaCmdSystemLocal: commands nested more than %d deep; '%s' not run\n",
			MAX_NOW_DEPTH, args.Argv(0));
		return;
	}
	const DepthGuard depth(nowDepth);
	ExecuteTokenizedString(args);
}

void kaCmdSystemLocal::ExecuteTokenizedString(const kaCmdArgs &args) {
	// Blank lines, and the empty line between '\r' and '\n', end up here.
	if (!args.Argc()) {
		return;
	}
	// Commands come before variables, so a variable with the name of a command cannot be reached
	// by typing it.
	if (const commandDef_s *def = hash.Find(args.Argv(0))) {
		if ((def->flags & (CMD_FL_CHEAT | CMD_FL_TOOL)) && Com_IsMultiplayer()
			&& !cvarSystem->GetCVarBool("net_allowCheats")) {
			common->Printf("Command '%s' not valid in multiplayer mode.\n", args.Argv(0));
			return;
		}
		if (def->function) {
			// The function may remove its own command and so delete def, which is why def is not
			// touched after the call.
			def->function(args);
		}
		return;
	}
	if (cvarSystem->Command(args)) {
		return;
	}
	common->Printf("Unknown command '%s'\n", args.Argv(0));
}

// ------------------------------------------------------------ engine reload

void kaCmdSystemLocal::SetupReloadEngine(const kaCmdArgs &args) {
	// The reload is queued, not run here, so commands already buffered come first. The arguments
	// are stored separately for PostReloadEngine.
	BufferCommandText(CMD_EXEC_APPEND, "reloadEngine\n");
	postReload = args;
	reloadPending = true;
}

bool kaCmdSystemLocal::PostReloadEngine() {
	if (!reloadPending) {
		return false;
	}
	reloadPending = false;
	if (!postReload.Argc()) {
		return false;
	}
	// Copied and cleared before running, because the command may call SetupReloadEngine again;
	// clearing afterwards would wipe the newly stored arguments.
	const kaCmdArgs args = postReload;
	postReload.Clear();
	ExecuteTokenized(args);
	// True says that a stored command was handed on, not that it was known or succeeded.
	return true;
}
