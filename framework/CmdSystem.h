// Console commands: registration, the command buffer and argument completion.
#pragma once

class kaCmdArgs;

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

	// A name already registered with the same handler is ignored; with another
	// handler the registration is refused with a message.
	virtual void AddCommand(const char *cmdName, cmdFunction_t function, int flags,
		const char *description, argCompletion_t argCompletion = nullptr) = 0;
	// Runs the text at once, or puts it before or after what the buffer holds.
	virtual void BufferCommandText(cmdExecution_t exec, const char *text) = 0;

	// Offers "<command> 0" and "<command> 1".
	static void ArgCompletion_Boolean(const kaCmdArgs &args, void (*callback)(const char *s));
};

extern kaCmdSystem *cmdSystem;
