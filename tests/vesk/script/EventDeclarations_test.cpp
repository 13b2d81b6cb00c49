// The common declarations written from the registered events: their lines,
// the events left out, and the whole text compiling as every source's start.
#include "ScriptFixture.h"
#include "vesk/gamesys/Event.h"
#include "vesk/script/EventDeclarations.h"

namespace {

const kaEventDef EV_DeclsAim("declsAim", "vsfdEe", 'v');
const kaEventDef EV_DeclsPlain("declsPlain");
const kaEventDef EV_DeclsTraced("declsTraced", "et", 'f');
const kaEventDef EV_DeclsOdd("declsOdd", "d", 't');
const kaEventDef EV_DeclsBracketed("<declsbracketed>");

class EventDeclarationsTest : public ScriptTest {};

TEST_F(EventDeclarationsTest, OneLinePerDeclarableEvent) {
	const std::string text = ScriptEventDeclarations().c_str();
	const char *lines[] = {
		"scriptEvent vector declsAim(vector parm1, string parm2, float parm3, float parm4, entity parm5, entity parm6);\n",
		"scriptEvent void declsPlain();\n",
		"// declsTraced (\"et\", argument type)\n",
		"// declsOdd (\"d\", return type)\n",
		"// <declsbracketed> (\"\", not a script name)\n",
	};
	for (const char *line : lines) {
		EXPECT_NE(text.find(line), std::string::npos) << line;
	}
	// sorted by name
	EXPECT_LT(text.find("declsAim("), text.find("declsPlain("));
}

TEST_F(EventDeclarationsTest, TheWholeTextCompilesBeforeEverySource) {
	const std::string text = ScriptEventDeclarations().c_str();
	services.files.AddFile("script/vorn_defs.script", text);
	ASSERT_EQ(CompileAsFile("void main() { $player.declsPlain(); }\n"), "");
	const kaVarDef *aim = program.GetDefList("declsAim");
	ASSERT_TRUE(aim && aim->FunctionRecord());
	EXPECT_EQ(aim->FunctionRecord()->eventdef, &EV_DeclsAim);
	// every declarable registered event is declared, and a second source
	// repeats the declarations without error
	int declared = 0;
	for (int i = 0; i < kaEventDef::NumEventCommands(); i++) {
		const kaVarDef *def = program.GetDefList(kaEventDef::GetEventCommand(i)->GetName());
		declared += def && def->FunctionRecord() && def->FunctionRecord()->eventdef == kaEventDef::GetEventCommand(i);
	}
	int lines = 0;
	for (size_t pos = text.find("scriptEvent "); pos != std::string::npos; pos = text.find("scriptEvent ", pos + 1)) {
		lines++;
	}
	EXPECT_EQ(declared, lines);
	EXPECT_GE(declared, 2);
	EXPECT_EQ(CompileAsFile("void second() { }\n", "maps/second.script"), "");
}

}  // namespace
