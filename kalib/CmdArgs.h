// The argument vector of a console command line: at most 64 arguments, their
// texts packed with their terminators into one 2048-byte buffer.
#pragma once

class kaCmdArgs {
public:
	static const int MAX_COMMAND_ARGS = 64;
	static const int MAX_COMMAND_STRING = 2048;

	kaCmdArgs() {}
	kaCmdArgs(const char *text, bool keepAsStrings) { TokenizeString(text, keepAsStrings); }
	kaCmdArgs(const kaCmdArgs &args) { *this = args; }
	// The copy points into its own buffer, so it outlives the source's next use.
	kaCmdArgs &operator=(const kaCmdArgs &args);

	int Argc() const { return argc; }
	// "" at or beyond the count.
	const char *Argv(int arg) const { return arg >= 0 && arg < argc ? argv[arg] : ""; }
	// Arguments start..end joined by blanks in a shared 2048-byte buffer; end
	// below 0 or past the last is the last. With escape each argument is in
	// double quotes and its backslashes are doubled.
	const char *Args(int start = 1, int end = -1, bool escapeArgs = false) const;

	// Splits the text with the engine's lexical rules; "-" before a number
	// joins it unless keepAsStrings, and "$name" is the value of that console
	// variable unless expandCVars is false (for text from the network).
	void TokenizeString(const char *text, bool keepAsStrings, bool expandCVars = true);
	void AppendArg(const char *text);
	void Clear() { argc = 0; }
	const char **GetArgs(int *count);

private:
	int argc = 0;
	char *argv[MAX_COMMAND_ARGS];
	char tokenized[MAX_COMMAND_STRING];
};
