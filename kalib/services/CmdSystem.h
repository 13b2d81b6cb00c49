// Console commands: registration, the command buffer and argument completion.
#pragma once

#include "kalib/CmdArgs.h"
#include "kalib/Str.h"

// Command flags.
enum cmdFlags_t {
	CMD_FL_ALL = -1,
	CMD_FL_CHEAT = 0x1,     // only allowed with cheats on
	CMD_FL_SYSTEM = 0x2,    // a system command
	CMD_FL_RENDERER = 0x4,
	CMD_FL_SOUND = 0x8,
	CMD_FL_GAME = 0x10,
	CMD_FL_TOOL = 0x20,
};

// How text given to BufferCommandText is run.
enum cmdExecution_t {
	CMD_EXEC_NOW,     // run before returning
	CMD_EXEC_INSERT,  // put in front of the buffer
	CMD_EXEC_APPEND,  // add at the end of the buffer
};

typedef void (*cmdFunction_t)(const kaCmdArgs &args);
// Offers each completion of the argument text to the callback.
typedef void (*argCompletion_t)(const kaCmdArgs &args, void (*callback)(const char *s));

class kaCmdSystem {
public:
	virtual ~kaCmdSystem() {}

	// Registers the command system's own commands.
	virtual void Init() = 0;
	// Forgets every command and empties the buffer.
	virtual void Shutdown() = 0;

	// A name (in any case) already registered with the same handler is
	// ignored; with another handler the registration is refused with a message.
	virtual void AddCommand(const char *cmdName, cmdFunction_t function, int flags,
		const char *description, argCompletion_t argCompletion = nullptr) = 0;
	virtual void RemoveCommand(const char *cmdName) = 0;
	// Removes every command that carries one of the flags.
	virtual void RemoveFlaggedCommands(int flags) = 0;

	// Offers every command name.
	virtual void CommandCompletion(void (*callback)(const char *s)) = 0;
	// Offers the completions of a partial console line's arguments.
	virtual void ArgCompletion(const char *cmdString, void (*callback)(const char *s)) = 0;

	// CMD_EXEC_NOW runs the text as one command line at once; the other modes
	// put it before or after what the buffer holds, as lines split at line
	// ends and at ';' outside double quotes. Text that does not fit the buffer
	// is dropped with a message.
	virtual void BufferCommandText(cmdExecution_t exec, const char *text) = 0;
	// Runs the buffered lines until the buffer is empty or a "wait" holds it.
	virtual void ExecuteCommandBuffer() = 0;

	// Queues "reloadEngine" and keeps the arguments, which PostReloadEngine
	// runs as a command once the reload is done.
	virtual void SetupReloadEngine(const kaCmdArgs &args) = 0;
	// False when no command was kept.
	virtual bool PostReloadEngine() = 0;

	// Offers "<command> 0" and "<command> 1".
	static void ArgCompletion_Boolean(const kaCmdArgs &args, void (*callback)(const char *s));
	// Offers "<command> <n>" for each n from min to max.
	template <int min, int max>
	static void ArgCompletion_Integer(const kaCmdArgs &args, void (*callback)(const char *s)) {
		for (int i = min; i <= max; i++) {
			callback(va("%s %d", args.Argv(0), i));
		}
	}
	// Offers "<command> <s>" for each text of a null-terminated list.
	template <const char **strings>
	static void ArgCompletion_String(const kaCmdArgs &args, void (*callback)(const char *s)) {
		for (int i = 0; strings[i]; i++) {
			callback(va("%s %s", args.Argv(0), strings[i]));
		}
	}
	// Offers "<command> <name>" for each file below folder whose name ends in
	// one of the extensions (a null-terminated list of texts after stripFolder),
	// and each subfolder, in the folder that the argument typed so far names.
	// With stripFolder the names are relative to folder (an int: the last named
	// argument before the extensions must not be promoted).
	static void ArgCompletion_FolderExtension(const kaCmdArgs &args, void (*callback)(const char *s),
		const char *folder, int stripFolder, ...);
	// The names of the declarations of one type (defined with the declaration manager).
	template <int type>
	static void ArgCompletion_Decl(const kaCmdArgs &args, void (*callback)(const char *s));
	// The map names: ".map" files below "maps/".
	static void ArgCompletion_MapName(const kaCmdArgs &args, void (*callback)(const char *s));
	// The model names: ".lwo", ".ase", ".md5mesh" and ".ma" files below "models/".
	static void ArgCompletion_ModelName(const kaCmdArgs &args, void (*callback)(const char *s));
};

extern kaCmdSystem *cmdSystem;
