// The class tree and its depth-first numbers, with four classes of the test's
// own: kaTestB and kaTestC below kaClass, kaTestD below kaTestB. A build may
// link a few of the game's own classes below kaClass as well (which objects
// the linker takes differs between builds); they are numbered after the
// test's, which were registered last, and counted as "others".
#include <string>

#include <gtest/gtest.h>

#include "kalib/CmdArgs.h"
#include "support/TestServices.h"
#include "vesk/gamesys/Class.h"

namespace {

class kaTestB : public kaClass {
public:
	KA_GAME_CLASS(kaTestB);
};
class kaTestC : public kaClass {
public:
	KA_GAME_CLASS(kaTestC);
};
class kaTestD : public kaTestB {
public:
	KA_GAME_CLASS(kaTestD);
};

}  // namespace

// D's record is constructed before its superclass's
KA_GAME_CLASS_DEFINE(kaTestD, kaTestB)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(kaTestB, kaClass)
KA_GAME_CLASS_END
KA_GAME_CLASS_DEFINE(kaTestC, kaClass)
KA_GAME_CLASS_END

namespace {

// Only kaClass has a map of its own: one entry for each of the three events
// (its two and the entities' "activate").
std::string MapBytes() {
	return std::to_string(3 * sizeof(eventCallback_t));
}

class TypeNumbering : public ::testing::Test {
protected:
	void SetUp() override {
		oldCommon = common;
		common = &services.common;
	}
	void TearDown() override {
		kaEvent::Shutdown();
		kaClass::Shutdown();
		common = oldCommon;
	}
	void Start() {
		kaEvent::Init();
		kaClass::Init();
	}

	ScopedServices services;
	kaCommon *oldCommon;
};

// The game classes the program linked besides the test's own: leaves below kaClass.
int Others() {
	return kaClass::GetNumTypes() - 4;
}

std::string Count() {
	return std::to_string(kaClass::GetNumTypes());
}

TEST_F(TypeNumbering, IsDepthFirstWithTheLatestChildFirst) {
	EXPECT_EQ(kaTestD::Type.superType, &kaTestB::Type);
	Start();
	ASSERT_GE(Others(), 0);
	struct Case {
		const kaTypeInfo *type;
		int number;
		int last;
	};
	const Case cases[] = {
		{&kaClass::Type, 0, 3 + Others()},
		{&kaTestC::Type, 1, 1},
		{&kaTestB::Type, 2, 3},
		{&kaTestD::Type, 3, 3},
	};
	for (const Case &c : cases) {
		EXPECT_EQ(c.type->typeNumber, c.number) << c.type->classname;
		EXPECT_EQ(c.type->lastDescendant, c.last) << c.type->classname;
		EXPECT_EQ(kaClass::GetType(c.number), c.type);
	}
	for (int i = 4; i < kaClass::GetNumTypes(); i++) {
		EXPECT_EQ(kaClass::GetType(i)->superType, &kaClass::Type) << kaClass::GetType(i)->classname;
	}
	EXPECT_EQ(kaClass::GetType(-1), nullptr);
	EXPECT_EQ(kaClass::GetType(kaClass::GetNumTypes()), nullptr);
	// floor(log2(count)) + 1: 3 bits for 4 to 7 classes
	int bits = 0;
	while ((1 << bits) <= kaClass::GetNumTypes()) {
		bits++;
	}
	EXPECT_EQ(kaClass::GetTypeNumBits(), bits);
	EXPECT_EQ(services.common.printed,
		"Initializing event system\n...3 event definitions\n"
		"Initializing class hierarchy\n..." + Count() + " classes, " + MapBytes() + " bytes for event callbacks\n");
}

TEST_F(TypeNumbering, KindsAreRangesOfNumbers) {
	Start();
	EXPECT_TRUE(kaTestD::Type.IsType(kaTestB::Type));
	EXPECT_TRUE(kaTestD::Type.IsType(kaClass::Type));
	EXPECT_TRUE(kaTestD::Type.IsType(kaTestD::Type));
	EXPECT_FALSE(kaTestC::Type.IsType(kaTestB::Type));
	EXPECT_FALSE(kaTestB::Type.IsType(kaTestD::Type));
	EXPECT_FALSE(kaClass::Type.IsType(kaTestC::Type));
}

TEST_F(TypeNumbering, ClassesAreFoundByExactName) {
	for (bool started : {false, true}) {
		SCOPED_TRACE(started ? "after Init" : "before Init");
		if (started) {
			Start();
		}
		EXPECT_EQ(kaClass::GetClass("kaClass"), &kaClass::Type);
		EXPECT_EQ(kaClass::GetClass("kaTestB"), &kaTestB::Type);
		EXPECT_EQ(kaClass::GetClass("kaTestD"), &kaTestD::Type);
		EXPECT_EQ(kaClass::GetClass("kaTestA"), nullptr);
		EXPECT_EQ(kaClass::GetClass("kaTestE"), nullptr);
		EXPECT_EQ(kaClass::GetClass("katestb"), nullptr);
		EXPECT_EQ(kaClass::CreateInstance("kaTestX"), nullptr);
	}
}

TEST_F(TypeNumbering, ARestartNumbersTheSameWay) {
	Start();
	kaClass::Init();
	EXPECT_NE(services.common.printed.find("Initializing class hierarchy\n...already initialized\n"),
		std::string::npos);
	kaClass::Shutdown();
	EXPECT_EQ(kaTestD::Type.typeNumber, 0);
	EXPECT_EQ(kaTestD::Type.handlerMap, nullptr);
	EXPECT_EQ(kaClass::GetNumTypes(), 0);

	services.common.Clear();
	kaClass::Init();
	EXPECT_EQ(services.common.printed,
		"Initializing class hierarchy\n..." + Count() + " classes, " + MapBytes() + " bytes for event callbacks\n");
	EXPECT_EQ(kaTestC::Type.typeNumber, 1);
	EXPECT_EQ(kaTestB::Type.typeNumber, 2);
	EXPECT_EQ(kaTestD::Type.typeNumber, 3);
	EXPECT_EQ(kaClass::Type.lastDescendant, 3 + Others());
}

TEST_F(TypeNumbering, ListClassesPrintsEveryRecord) {
	const kaCmdArgs args;
	kaClass::ListClasses_f(args);
	const std::string header =
		"Classname                Superclass               Type   Subclasses\n" + std::string(70, '-') + "\n";
	EXPECT_EQ(services.common.printed, header + "...0 classes");

	Start();
	services.common.Clear();
	kaClass::ListClasses_f(args);
	const std::string &printed = services.common.printed;
	EXPECT_EQ(printed.rfind(header + "kaClass                  NULL                          0      " +
							   std::to_string(3 + Others()) + "\n",
				  0),
		0u)
		<< printed;
	for (const char *line : {"kaTestB                  kaClass                       2      1\n",
			 "kaTestC                  kaClass                       1      0\n",
			 "kaTestD                  kaTestB                       3      0\n"}) {
		EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
	}
	EXPECT_EQ(printed.substr(printed.size() - (4 + Count().size() + 8)), "\n..." + Count() + " classes") << printed;
}

}  // namespace
