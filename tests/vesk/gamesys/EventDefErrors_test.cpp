// Problems found while the event definitions are constructed wait until the
// event system starts, which then fails with the most recent one.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestServices.h"
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/Event.h"
#include "vesk/gamesys/GameCore.h"

namespace {

std::string InitError() {
	try {
		kaEvent::Init();
	} catch (const kaException &e) {
		return e.error;
	}
	return "";
}

TEST(EventDefErrors, AreRaisedWhenTheEventSystemStarts) {
	ScopedServices services;
	kaCommon *oldCommon = common;
	common = &services.common;
	ASSERT_FALSE(kaEventDef::eventError);

	static const kaEventDef badLetter("ev", "x");
	EXPECT_TRUE(kaEventDef::eventError);
	EXPECT_STREQ(kaEventDef::eventErrorMsg, "kaEventDef::kaEventDef : Invalid arg format 'x' string for 'ev' event.");
	EXPECT_EQ(kaEventDef::FindEvent("ev"), nullptr);
	EXPECT_FALSE(badLetter.HasValidSignature());

	// "remove" is defined without arguments by the class system
	ASSERT_EQ(kaEventDef::FindEvent("remove"), &EV_SafeRemove);
	const int before = kaEventDef::NumEventCommands();
	static const kaEventDef otherFormat("remove", "d");
	EXPECT_STREQ(kaEventDef::eventErrorMsg,
		"kaEvent 'remove' defined twice with same name but differing format strings ('d'!='').");
	EXPECT_EQ(kaEventDef::NumEventCommands(), before);

	EXPECT_EQ(InitError(), kaEventDef::eventErrorMsg);
	EXPECT_FALSE(kaEvent::initialized);

	// past MAX_EVENTS definitions the rest stay unregistered
	static std::vector<std::string> names;
	static std::vector<std::unique_ptr<kaEventDef>> defs;
	for (int i = kaEventDef::NumEventCommands(); i <= MAX_EVENTS; i++) {
		names.push_back("filler" + std::to_string(i));
	}
	for (const std::string &name : names) {
		defs.push_back(std::make_unique<kaEventDef>(name.c_str()));
	}
	EXPECT_EQ(kaEventDef::NumEventCommands(), MAX_EVENTS);
	EXPECT_STREQ(kaEventDef::eventErrorMsg, "numEventDefs >= MAX_EVENTS");
	EXPECT_EQ(kaEventDef::FindEvent(names.back().c_str()), nullptr);
	EXPECT_EQ(InitError(), "numEventDefs >= MAX_EVENTS");

	common = oldCommon;
}

}  // namespace
