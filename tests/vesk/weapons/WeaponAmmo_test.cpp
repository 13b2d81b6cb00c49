// The ammunition types by class name and number: the game's table, then
// the tables of the base game's and the mod's directories, the numbers'
// range, the reverse look-up by the number's text, and the pickup names.
#include <string>

#include "kalib/services/CVarSystem.h"
#include "vesk/game/GameFixture.h"
#include "vesk/weapons/Weapon.h"

namespace {

class AmmoTypesTest : public GameTest {
protected:
	void Start(const char *defs) {
		Add("def/ammo.def", defs);
		ASSERT_EQ(StartGame(), "");
	}
	void TearDown() override {
		cvarSystem->SetCVarString("fs_game_base", "");
		cvarSystem->SetCVarString("fs_game", "");
		GameTest::TearDown();
	}
};

const char *const TABLES =
	"entityDef ammo_types { \"ammo_shells\" \"1\" \"ammo_lead\" \"03\" \"ammo_nails\" \"3\" \"ammo_x\" \"16\""
	" \"ammo_neg\" \"-2\" \"ammo_twin\" \"5\" \"ammo_twin2\" \"5\" }\n"
	"entityDef ammo_types_basedir { \"ammo_base\" \"7\" \"ammo_both\" \"8\" }\n"
	"entityDef ammo_types_moddir { \"ammo_mod\" \"9\" \"ammo_both\" \"10\" }\n"
	"entityDef ammo_names { \"AMMO_SHELLS\" \"Shells\" \"ammo_base\" \"Base rounds\" }\n";

TEST_F(AmmoTypesTest, NamesGiveTheirNumbersOrTheMessage) {
	Start(TABLES);
	cvarSystem->SetCVarString("fs_game_base", "basedir");
	cvarSystem->SetCVarString("fs_game", "moddir");
	const struct {
		const char *name;
		int num;
		const char *error;
		errorCause_t cause;  // of the error, when there is one
	} cases[] = {
		{"", 0, "", CAUSE_UNSPECIFIED},
		{"ammo_shells", 1, "", CAUSE_UNSPECIFIED},
		{"AMMO_SHELLS", 1, "", CAUSE_UNSPECIFIED},
		{"ammo_lead", 3, "", CAUSE_UNSPECIFIED},
		{"ammo_base", 7, "", CAUSE_UNSPECIFIED},
		{"ammo_mod", 9, "", CAUSE_UNSPECIFIED},
		{"ammo_both", 8, "", CAUSE_UNSPECIFIED},  // the base game's table before the mod's
		{"ammo_x", 0, "Ammo type 'ammo_x' value out of range.  Maximum ammo types is 16.\n", CAUSE_OUT_OF_RANGE},
		{"ammo_neg", 0, "Ammo type 'ammo_neg' value out of range.  Maximum ammo types is 16.\n", CAUSE_OUT_OF_RANGE},
		{"ammo_gone", 0, "Unknown ammo type 'ammo_gone'", CAUSE_NOT_FOUND},
	};
	for (const auto &c : cases) {
		ammo_t num = -1;
		const tavro_test::caught_t caught = GameFailure([&] { num = kaWeapon::GetAmmoNumForName(c.name); });
		if (c.error[0]) {
			EXPECT_EQ(caught, tavro_test::FailureText(ERR_GAME, c.cause, c.error)) << c.name;
		} else {
			EXPECT_FALSE(caught.raised) << c.name << ": " << caught.text;
			EXPECT_EQ(num, c.num) << c.name;
		}
	}

	// without the base game's directory the mod's table answers
	cvarSystem->SetCVarString("fs_game_base", "");
	EXPECT_EQ(kaWeapon::GetAmmoNumForName("ammo_both"), 10);
	cvarSystem->SetCVarString("fs_game", "");
	EXPECT_EQ(GameFailure([] { kaWeapon::GetAmmoNumForName("ammo_mod"); }),
		tavro_test::FailureText(ERR_GAME, CAUSE_NOT_FOUND, "Unknown ammo type 'ammo_mod'"));
}

// The reverse look-up compares the number's text: "03" is not found for 3,
// a number two names share gives the first; the pickup name is found by
// the class name in any case.
TEST_F(AmmoTypesTest, NumbersGiveTheirFirstNameAndItsPickupText) {
	Start(TABLES);
	cvarSystem->SetCVarString("fs_game_base", "basedir");
	EXPECT_STREQ(kaWeapon::GetAmmoNameForNum(1), "ammo_shells");
	EXPECT_STREQ(kaWeapon::GetAmmoNameForNum(3), "ammo_nails");
	EXPECT_STREQ(kaWeapon::GetAmmoNameForNum(5), "ammo_twin");
	EXPECT_STREQ(kaWeapon::GetAmmoNameForNum(7), "ammo_base");
	EXPECT_EQ(kaWeapon::GetAmmoNameForNum(9), nullptr) << "the mod's directory is not set";
	EXPECT_EQ(kaWeapon::GetAmmoNameForNum(2), nullptr);
	EXPECT_EQ(kaWeapon::GetAmmoNameForNum(-5), nullptr);
	EXPECT_STREQ(kaWeapon::GetAmmoPickupNameForNum(1), "Shells");
	EXPECT_STREQ(kaWeapon::GetAmmoPickupNameForNum(7), "Base rounds");
	EXPECT_STREQ(kaWeapon::GetAmmoPickupNameForNum(3), "");
	EXPECT_STREQ(kaWeapon::GetAmmoPickupNameForNum(2), "");
}

TEST_F(AmmoTypesTest, WithoutTheTablesEveryLookUpStops) {
	Start("entityDef unrelated { }\n");
	EXPECT_EQ(GameError([] { kaWeapon::GetAmmoNumForName(""); }),
		"Could not find entity definition for 'ammo_types'\n");
	EXPECT_EQ(GameError([] { kaWeapon::GetAmmoNameForNum(1); }), "Could not find entity definition for 'ammo_types'\n");
	EXPECT_EQ(GameError([] { kaWeapon::GetAmmoPickupNameForNum(1); }),
		"Could not find entity definition for 'ammo_names'\n");
}

}  // namespace
