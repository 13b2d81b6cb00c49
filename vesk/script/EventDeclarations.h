// The common declarations every script source starts with: one
// "scriptEvent" line for each registered event that the language can
// declare, sorted by name, written into "script/vorn_defs.script" by the
// mkdefs tool.
#pragma once

#include "kalib/Str.h"

// The text of the declarations. Events with an argument or return letter no
// script can declare (a trace), or a name that is no script name, are listed
// in comments instead.
kaStr ScriptEventDeclarations();
