// The whole compiled program pinned by a digest: every statement, definition
// (name, type, scope, storage and constant value), function record, type,
// file name and the global data, after compiling the sample game's scripts,
// a text of the benchmark's shape and the compiler fuzz seeds (errors with
// their file and line included). Save games key script state by these, so a
// faster compiler must leave every one of them as it was.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "kalib/MD4.h"
#include "vesk/gamesys/Event.h"
#include "vesk/script/EventDeclarations.h"

namespace {

const kaEventDef EV_DigestOn("digestOn", "s", 'f');
const kaEventDef EV_DigestMove("digestMove", "vf", 'v');

std::string ReadSource(const std::string &path) {
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

// The common declarations of the events these scripts call only, so that an
// event added to the engine leaves the digests alone: those of the units and
// the seeds, and with the weapons' and the monster's those of the sample game.
const char *const calledEvents[] = {" waitFrame(", " animState(", " setState(", " idleAnim(", " playCycle(",
	" Off(", " startSound(", " digestOn(", " digestMove("};
const char *const weaponEvents[] = {" weaponState(", " weaponRising(", " weaponReady(", " weaponOutOfAmmo(",
	" weaponReloading(", " weaponLowering(", " weaponHolstered(", " playAnim(", " animDone(", " ammoInClip(",
	" ammoAvailable(", " clipSize(", " useAmmo(", " addToClip(", " launchProjectiles(", " autoReload(",
	// and those the monster's script calls
	" allowMovement(", " canSee(", " moveToEntity(", " distanceTo(", " stopMove(", " faceEntity(", " setEnemy(", " testMeleeAttack(",
	// and the grabber's, and those the ranged monster's adds
	" grabber(", " getCombatNode(", " attackMissile(",
	// and the PDA's
	" getOwner(", " getPreviousWeapon(", " inPDA(", " openPDA(", " selectWeapon("};

std::string Declarations(bool withWeapon) {
	std::istringstream all(ScriptEventDeclarations().c_str());
	std::string text, line;
	const auto called = [&line](const char *name) { return line.find(name) != std::string::npos; };
	while (std::getline(all, line)) {
		if (line.compare(0, 12, "scriptEvent ") == 0 &&
			(std::any_of(std::begin(calledEvents), std::end(calledEvents), called) ||
				(withWeapon && std::any_of(std::begin(weaponEvents), std::end(weaponEvents), called)))) {
			text += line + "\n";
		}
	}
	return text;
}

class CompileDigestTest : public ScriptTest {
protected:
	// Every record of the program as text; pointers become indexes.
	std::string Render() {
		std::string out;
		char buf[256];
		auto index = [](const kaVarDef *d) { return d ? d->index : -1; };
		auto put = [&out, &buf](const char *fmt, auto... args) {
			snprintf(buf, sizeof(buf), fmt, args...);
			out += buf;
		};
		for (int i = 0; i < program.NumStatements(); i++) {
			const statement_s &st = program.GetStatement(i);
			put("s %d %d %d %d %d %d %d\n", st.op, st.flags, st.linenumber, st.file, index(st.a), index(st.b),
				index(st.c));
		}
		const byte *base = program.Variables();
		for (int i = 0; i < program.NumVarDefs(); i++) {
			const kaVarDef *d = program.GetVarDef(i);
			put("d %d %s %s %d %d %d ", d->index, d->Name(), d->TypeDef() ? d->TypeDef()->Name() : "-",
				index(d->scope), d->state, d->useCount);
			if (d->FunctionRecord()) {
				put("f%d\n", program.GetFunctionIndex(d->FunctionRecord()));
			} else if (d->state == vs_stack) {
				put("@%d\n", d->value.stackOffset);
			} else if (d->scope && d->scope->Type() == ev_object) {
				put("+%d\n", d->value.ptrOffset);
			} else if (d->Type() == ev_jumpoffset || d->Type() == ev_argsize || d->Type() == ev_virtualfunction) {
				put("=%d\n", d->value.jumpOffset);
			} else if (d->value.bytePtr >= base && d->value.bytePtr < base + kaProgram::MAX_GLOBALS) {
				put("g%d\n", int(d->value.bytePtr - base));
			} else {
				put("?\n");
			}
		}
		for (int i = 0; i < program.NumFunctions(); i++) {
			const function_t *f = program.GetFunction(i);
			put("f %s %d %d %d %d %d %d %d |", f->Name(), index(f->def), f->firstStatement, f->numStatements,
				f->parmTotal, f->locals, f->filenum, f->eventdef ? 1 : 0);
			for (int j = 0; j < f->parmSize.Num(); j++) {
				put(" %d", f->parmSize[j]);
			}
			out += "\n";
		}
		for (int i = 0; i < program.NumTypes(); i++) {
			const kaTypeDef *t = program.GetTypeByIndex(i);
			put("t %s %d %d %d %d\n", t->Name(), t->Type(), t->Size(), t->NumParameters(), index(t->def));
		}
		for (int i = 0; i < program.NumFilenames(); i++) {
			put("n %s\n", program.GetFilename(i));
		}
		out.append(reinterpret_cast<const char *>(base), size_t(program.NumVariables()));
		return out;
	}

	unsigned Digest() {
		const std::string records = Render();
		return MD4_BlockChecksum(records.data(), int(records.size()));
	}
};

// Units of the benchmark's shape, with namespaces, vectors, strings,
// entities, events, threads, compound operators and folded constants.
std::string Units(int count) {
	std::string text;
	char buf[2048];
	for (int i = 0; i < count; i++) {
		snprintf(buf, sizeof(buf),
			"float helper%d(float a, float b) {\n\treturn (a * 2 + b) / 3 %% 7;\n}\n"
			"object thing%d {\n\tfloat health;\n\tvector origin;\n\tstring label;\n\tvoid init();\n"
			"\tfloat think(float dt);\n};\n"
			"void thing%d::init() {\n\thealth = 100;\n\torigin = '1 2 3' * 2 - '0 0 1';\n\tlabel = \"thing%d\";\n}\n"
			"float thing%d::think(float dt) {\n\tfloat i;\n\tfloat total;\n\tboolean b;\n\ttotal = -4 + 3 * 2;\n"
			"\tfor (i = 0; i < 10; i++) {\n\t\tif (health > 50 && dt < 1 || !b) {\n\t\t\ttotal += i * dt;\n"
			"\t\t} else {\n\t\t\ttotal -= 1; origin_x = total;\n\t\t}\n\t}\n"
			"\twhile (total > 100) {\n\t\ttotal = total / 2; total |= 1; total &= ~2;\n\t}\n"
			"\tdo { total--; } while (total >= 3 && total != 4);\n"
			"\t$light%d.digestOn(label);\n\torigin = $mover.digestMove(origin, total);\n"
			"\tthread helper%d(health, dt);\n"
			"\treturn total + helper%d(health, int(dt));\n}\n"
			"namespace ns%d { float shared = %d; void run(thing%d t) { t.init(); shared = t.think(shared); } }\n\n",
			i, i, i, i, i, i % 3, i, i, i, i % 4, i);
		text += buf;
	}
	return text;
}

TEST_F(CompileDigestTest, TheWholeProgramStaysWhatItWas) {
	services.files.AddFile("script/vorn_defs.script", Declarations(true));

	// the sample game's scripts, as the game includes them
	const std::string dir = std::string(TAVRO_SOURCE_DIR) + "/content/src/base/";
	for (const char *name : {"script/player.script", "script/actor.script", "script/monster.script",
			 "script/weapon_test.script", "script/weapon_grabber.script", "script/weapon_pda.script",
			 "script/vorn_main.script"}) {
		services.files.AddFile(name, ReadSource(dir + name));
	}
	ASSERT_EQ(CompileAsFile(ReadSource(dir + "script/vorn_main.script"), "script/vorn_main.script"), "");
	const unsigned sample = Digest();

	services.files.AddFile("script/vorn_defs.script", Declarations(false));
	program.BeginCompilation();
	ASSERT_EQ(CompileAsFile(Units(40), "script/units.script"), "");
	const unsigned units = Digest();

	// the fuzz seeds, each compiled on a fresh program as console text;
	// the errors' messages go into the digest with the records
	std::vector<std::filesystem::path> seeds;
	for (const auto &entry : std::filesystem::directory_iterator(std::string(TAVRO_SOURCE_DIR) +
		                                                     "/fuzz/seeds/script_compile")) {
		seeds.push_back(entry.path());
	}
	std::sort(seeds.begin(), seeds.end());
	std::string all;
	for (const auto &seed : seeds) {
		program.BeginCompilation();
		all += seed.filename().string() + ": " + CompileAsFile(ReadSource(seed.string()), "seed.script") + "\n";
		all += Render();
	}
	const unsigned seedDigest = MD4_BlockChecksum(all.data(), int(all.size()));

	EXPECT_EQ(sample, 0xcbce92dcu) << std::hex << sample;
	EXPECT_EQ(units, 0x308166aeu) << std::hex << units;
	EXPECT_EQ(seedDigest, 0x63148ad8u) << std::hex << seedDigest;
}

}  // namespace
