// The script declarations of the registered events.
#include "vesk/script/EventDeclarations.h"

#include <algorithm>
#include <vector>

#include "vesk/gamesys/Event.h"
#include "vesk/script/Compiler.h"

namespace {

bool IsScriptName(const char *name) {
	auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
	if (!letter(name[0])) {
		return false;
	}
	for (const char *p = name + 1; *p; p++) {
		if (!letter(*p) && !(*p >= '0' && *p <= '9')) {
			return false;
		}
	}
	return true;
}

// Why the event cannot be declared; null when it can.
const char *Undeclarable(const kaEventDef *ev) {
	if (!IsScriptName(ev->GetName())) {
		return "not a script name";
	}
	const int returnLetter = ev->GetReturnLetter();
	if (returnLetter < 0 || returnLetter > 255 || !kaCompiler::GetTypeForEventArg(char(returnLetter))) {
		return "return type";
	}
	for (const char *p = ev->GetFormatspec(); *p; p++) {
		if (!kaCompiler::GetTypeForEventArg(*p)) {
			return "argument type";
		}
	}
	return nullptr;
}

}  // namespace

kaStr ScriptEventDeclarations() {
	std::vector<const kaEventDef *> events;
	for (int i = 0; i < kaEventDef::NumEventCommands(); i++) {
		events.push_back(kaEventDef::GetEventCommand(i));
	}
	std::sort(events.begin(), events.end(),
		[](const kaEventDef *a, const kaEventDef *b) { return strcmp(a->GetName(), b->GetName()) < 0; });

	kaStr text = "// The script events of the game, one for each registered event definition.\n"
	             "// Written by mkdefs: do not edit.\n\n";
	for (const kaEventDef *ev : events) {
		const char *reason = Undeclarable(ev);
		if (reason) {
			text += kaStr::Format("// %s (\"%s\", %s)\n", ev->GetName(), ev->GetFormatspec(), reason);
			continue;
		}
		text += kaStr::Format("scriptEvent %s %s(",
			kaCompiler::GetTypeForEventArg(char(ev->GetReturnLetter()))->Name(), ev->GetName());
		const char *format = ev->GetFormatspec();
		for (int i = 0; format[i]; i++) {
			text += kaStr::Format("%s%s parm%d", i ? ", " : "", kaCompiler::GetTypeForEventArg(format[i])->Name(), i + 1);
		}
		text += ");\n";
	}
	return text;
}
