// The inventory: the record, the ammunition rules, armour drain, ammunition
// recharge, weapons leaving the player, pickup notices, the carry-over of a
// map change and the save image.
#include "vesk/player/Inventory.h"
#include "vesk/net/EventQueue.h"

#include <cassert>
#include <cstring>

#include "kalib/BitMsg.h"
#include "kalib/LangDict.h"
#include "kalib/services/Common.h"
#include "vesk/Game_local.h"
#include "vesk/SysCvar.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Player.h"
#include "vesk/script/ScriptTypes.h"
#include "vesk/weapons/Weapon.h"

namespace {

// A weapon class without a definition is warned of once in the process
// (classes of another game's data are listed by some definitions).
bool warnedMissingWeaponDef = false;

// One flag serves every class, so after the first missing definition later ones go unreported,
// even those of other classes. The callers carry on without the definition.
void WarnMissingWeaponDef(const char *weaponClassname) {
	if (!warnedMissingWeaponDef) {
		warnedMissingWeaponDef = true;
		gameLocal.Warning("Unknown weapon in decl '%s' (not present in this game's data; CiN-only weapons are "
						  "unavailable)",
			weaponClassname);
	}
}

// Every number of the carry-over is written as decimal text.
void SetInt(kaDict &dict, const char *key, int value) {
	// The key is often itself a va result, as in the clip loop of GetPersistantData, so this
	// relies on va keeping an earlier result intact through a second call.
	dict.Set(key, va("%i", value));
}

const char *WeaponClassOfSlot(const kaDict &spawnArgs, int slot) {
	return spawnArgs.GetString(va("def_weapon%d", slot));
}

// A count of entries from a carry-over dictionary: every entry it writes
// has a key of its own, so a count beyond the keys there are (or below 0)
// cannot have come from it and is cut down.
int CarriedCount(const kaDict &dict, const char *key) {
	// A dictionary of 40 keys that claims 1000 entries is read as 40, which bounds the loops and
	// allocations that follow. Entries that are not there then take the reader's default.
	const int count = dict.GetInt(key, "0");
	if (count < 0) {
		return 0;
	}
	return count < dict.GetNumKeyVals() ? count : dict.GetNumKeyVals();
}

// The format needs exactly one integer and must be the one WriteStringList was given. A missing
// entry is appended as the text "default", so the list still gets the length of the count.
void ReadStringList(const kaDict &dict, const char *countKey, const char *entryFormat, kaList<kaStr> &list) {
	const int count = CarriedCount(dict, countKey);
	for (int i = 0; i < count; i++) {
		list.Append(dict.GetString(va(entryFormat, i), "default"));
	}
}

// Two PDAs become "pda_0", "pda_1" and "pdas" = "2". Higher-numbered entries already in the
// dictionary are not removed; the count decides how many are read back.
void WriteStringList(kaDict &dict, const char *countKey, const char *entryFormat, const kaList<kaStr> &list) {
	for (int i = 0; i < list.Num(); i++) {
		dict.Set(va(entryFormat, i), list[i].c_str());
	}
	SetInt(dict, countKey, list.Num());
}

// The count goes first because RestoreStringList has to know how many strings follow.
void SaveStringList(kaSaveGame *savefile, const kaList<kaStr> &list) {
	savefile->WriteInt(list.Num());
	for (int i = 0; i < list.Num(); i++) {
		savefile->WriteString(list[i].c_str());
	}
}

// A negative count means the stream is out of step or damaged, so it ends in an error instead of
// passing as an empty list. The text names the list in that message.
int RestoreCount(kaRestoreGame *savefile, const char *what) {
	int count = 0;
	savefile->ReadInt(count);
	if (count < 0) {
		savefile->Error("kaInventory::Restore: %s count %d", what, count);
	}
	return count;
}

// Strings are appended in saved order, behind whatever the list already holds.
void RestoreStringList(kaRestoreGame *savefile, const char *what, kaList<kaStr> &list) {
	const int count = RestoreCount(savefile, what);
	kaStr text;
	for (int i = 0; i < count; i++) {
		savefile->ReadString(text);
		list.Append(text);
	}
}

// Number 0 passes, since it is a legal index into the count table; HasAmmo handles it separately
// as needing no ammunition.
bool ValidAmmo(ammo_t type) {
	return type >= 0 && type < AMMO_TYPE_COUNT;
}

}  // namespace

// The result is both the bit number in weaponBits and the index into clipCounts, so the
// "def_weapon" keys must stay in the same order for as long as those values are kept.
int WeaponSlotForClass(const kaDict &spawnArgs, const char *weaponClassname, bool ignoreCase) {
	for (int i = 0; i < MAX_WEAPONS; i++) {
		const char *slotClass = WeaponClassOfSlot(spawnArgs, i);
		if ((ignoreCase ? kaStr::Icmp(slotClass, weaponClassname) : kaStr::Cmp(slotClass, weaponClassname)) == 0) {
			return i;
		}
	}
	return -1;
}

// Clear leaves the recharge records alone, so they are zeroed here. Otherwise RechargeAmmo would
// work from uninitialised intervals.
kaInventory::kaInventory() {
	memset(ammoRecharge, 0, sizeof(ammoRecharge));
	Clear();
}

// Shared by the constructor, the destructor and RestoreInventory. The recharge records survive it
// and are reset by InitRechargeAmmo.
void kaInventory::Clear() {
	maxHealth = 0;
	weaponBits = 0;
	powerupBits = 0;
	armor = 0;
	maxArmor = 0;
	memset(ammoCounts, 0, sizeof(ammoCounts));
	memset(powerupExpiry, 0, sizeof(powerupExpiry));
	depleteArmor = 0;
	depleteRate = 0.0f;
	depleteAmount = 0;
	nextDepleteTime = 0;
	// -1 and 0 differ: 0 is a clip that was emptied, which HasEmptyClipCannotRefill looks for,
	// while -1 leaves the filling to the next load.
	for (int &clip : clipCounts) {
		clip = -1;
	}

	// The list holds plain pointers, so the dictionaries must be deleted before the list is
	// emptied or they would leak.
	for (int i = 0; i < items.Num(); i++) {
		delete items[i];
	}
	items.Clear();

	memset(pdasViewed, 0, sizeof(pdasViewed));
	pdas.Clear();
	videos.Clear();
	emails.Clear();
	selPDA = selEmail = selVideo = selAudio = 0;
	pdaOpened = false;
	turkeyScore = false;

	levelTriggers.Clear();
	pickupNotices.Clear();
	objectives.Clear();
	nextNoticeTime = 0;
	nextNoticeLine = 1;
	noticeBatchStartTime = 0;

	ammoPulse = weaponPulse = armorPulse = false;
	lastWeaponNoticeTime = 0;
	lastAmmoUseTime = 0;
}

// ---------------------------------------------------------------- ammunition

ammo_t kaInventory::AmmoIndexForAmmoClass(const char *ammoClassName) const {
	return kaWeapon::GetAmmoNumForName(ammoClassName);
}

// For "ammo_cindral" the key is "max_ammo_cindral". Without the key the result is 0, which callers
// read differently: recharge and the Cindral branch of Give take it as no limit, while the general
// ammunition branch of Give then refuses ammunition at a count of 0.
int kaInventory::MaxAmmoForAmmoClass(const kaPlayer *owner, const char *ammoClassName) const {
	return owner->spawnArgs.GetInt(va("max_%s", ammoClassName), "0");
}

const char *kaInventory::AmmoPickupNameForIndex(ammo_t ammonum) const {
	return kaWeapon::GetAmmoPickupNameForNum(ammonum);
}

int kaInventory::WeaponIndexForAmmoClass(const kaDict &spawnArgs, const char *ammoClassName) const {
	for (int i = 0; i < MAX_WEAPONS; i++) {
		// Slots whose class has no definition are passed over silently, and the ammunition class
		// is compared without regard to case.
		const kaDict *def = gameLocal.FindEntityDefDict(WeaponClassOfSlot(spawnArgs, i), false);
		if (def && kaStr::Icmp(def->GetString("ammoType"), ammoClassName) == 0) {
			return i;
		}
	}
	return -1;
}

// With no definition both the type and the required amount come back as 0, which HasAmmo reports
// as -1, the same as a weapon that needs no ammunition. The output pointer may be null.
ammo_t kaInventory::AmmoIndexForWeaponClass(const char *weaponClassname, int *ammoRequired) const {
	const kaDict *def = gameLocal.FindEntityDefDict(weaponClassname, false);
	if (!def) {
		WarnMissingWeaponDef(weaponClassname);
		if (ammoRequired) {
			*ammoRequired = 0;
		}
		return 0;
	}
	if (ammoRequired) {
		*ammoRequired = def->GetInt("ammoRequired");
	}
	return kaWeapon::GetAmmoNumForName(def->GetString("ammoType"));
}

int kaInventory::HasAmmo(ammo_t type, int amount) const {
	// This comes before the range check and the division: it answers for weapons that use no
	// ammunition and keeps an amount of 0 from dividing by zero.
	if (type == 0 || amount == 0) {
		return -1;
	}
	// a number from outside the table (an old save's) names no ammunition
	if (!ValidAmmo(type)) {
		return 0;
	}
	if (ammoCounts[type] < 0) {
		return -1;
	}
	// Whole shots only: 10 rounds at 3 a shot give 3, and 2 rounds give 0.
	return ammoCounts[type] / amount;
}

// The reserve is counted in shots and the clip in its own stored count: 10 rounds at 1 a shot with
// 6 in the clip give 16. The clip is left out when there is no owner or the owner has no slot of
// exactly that class name.
int kaInventory::HasAmmo(const char *weaponClassname, bool includeClip, const kaPlayer *owner) const {
	int ammoRequired = 0;
	const ammo_t type = AmmoIndexForWeaponClass(weaponClassname, &ammoRequired);
	int shots = HasAmmo(type, ammoRequired);
	if (includeClip && owner) {
		const int slot = WeaponSlotForClass(owner->spawnArgs, weaponClassname, false);
		if (slot >= 0) {
			shots += clipCounts[slot];
		}
	}
	return shots;
}

bool kaInventory::UseAmmo(ammo_t type, int amount) {
	// Only 0 refuses. The -1 of unlimited ammunition is non-zero and passes, and a count smaller
	// than the amount divides to 0, so a partial shot is not taken.
	if (!HasAmmo(type, amount)) {
		return false;
	}
	// An unlimited count must stay below 0, so it is neither reduced nor does its use set
	// lastAmmoUseTime.
	if (ValidAmmo(type) && ammoCounts[type] >= 0) {
		ammoCounts[type] = SaturatedInt(int64_t(ammoCounts[type]) - amount);
		lastAmmoUseTime = gameLocal.time;
	}
	return true;
}

// True needs a clip at exactly 0, a definition with a non-zero "minclipsize" and a reserve worth
// fewer shots than that size. A clip of -1 is still to be filled and does not count as empty.
bool kaInventory::HasEmptyClipCannotRefill(const char *weaponClassname, const kaPlayer *owner) const {
	const int slot = WeaponSlotForClass(owner->spawnArgs, weaponClassname, false);
	if (slot < 0 || clipCounts[slot] != 0) {
		return false;
	}
	const kaDict *def = gameLocal.FindEntityDefDict(weaponClassname, false);
	if (!def) {
		return false;
	}
	const int minClipSize = def->GetInt("minclipsize");
	if (!minClipSize) {
		return false;
	}
	const ammo_t type = kaWeapon::GetAmmoNumForName(def->GetString("ammoType"));
	// With a "minclipsize" of 4 and 1 round a shot, a reserve of 3 gives true and a reserve of 4
	// gives false.
	return HasAmmo(type, def->GetInt("ammoRequired")) < minClipSize;
}

// Either the class or the slot may be left out, but not both. A slot given by the caller is used
// as it is; a class is looked up without regard to case, and an unknown one is an error.
void kaInventory::Drop(const kaDict &spawnArgs, const char *weaponClassname, int weaponIndex) {
	assert(weaponIndex != -1 || weaponClassname);
	if (weaponIndex == -1) {
		weaponIndex = WeaponSlotForClass(spawnArgs, weaponClassname, true);
		if (weaponIndex == -1) {
			gameLocal.Error("Unknown weapon '%s'", weaponClassname);
		}
	}
	assert(weaponIndex >= 0 && weaponIndex < MAX_WEAPONS);
	if (!weaponClassname) {
		weaponClassname = WeaponClassOfSlot(spawnArgs, weaponIndex);
	}
	// The bit is cleared before the definition is looked up, so the weapon leaves the player even
	// if its class has no definition. Slot 3 clears the value 8.
	weaponBits &= ~(1 << weaponIndex);
	const kaDict *def = gameLocal.FindEntityDefDict(weaponClassname, false);
	if (!def) {
		WarnMissingWeaponDef(weaponClassname);
		return;
	}
	const ammo_t type = kaWeapon::GetAmmoNumForName(def->GetString("ammoType"));
	// Weapons with type 0 keep their clip entry. For the others the reserve is shared by type, so
	// another owned weapon of the same ammunition loses its reserve too, but not its clip.
	if (type != 0) {
		// all ammunition of the type leaves with the weapon
		clipCounts[weaponIndex] = -1;
		ammoCounts[type] = 0;
	}
}

// ---------------------------------------------------------------- armour and recharge

void kaInventory::UpdateArmor() {
	// Armour at or below the floor does not drain. The scheduled time is left as it stands here;
	// Give sets it to 0 when armour is picked up.
	if (depleteArmor == 0 || armor <= depleteArmor) {
		return;
	}
	// The first call only sets the time, so a full interval passes before the first loss. At time
	// 10000 with a rate of 2.0 the next step is due after 12000.
	if (nextDepleteTime == 0) {
		nextDepleteTime = SaturatedAdd(gameLocal.time, ScriptFloatToInt(depleteRate * 1000.0f));
	} else if (gameLocal.time > nextDepleteTime) {
		// The step may overshoot the floor and is then cut back to it: 102 less 5 with a floor of
		// 100 leaves 100. However late the call comes, one call takes one step.
		armor -= depleteAmount;
		if (armor < depleteArmor) {
			armor = depleteArmor;
		}
		nextDepleteTime = SaturatedAdd(gameLocal.time, ScriptFloatToInt(depleteRate * 1000.0f));
	}
}

// Rebuilds the records from the owner's keys. Zeroing them first drops earlier classes and makes
// lastRechargeTime 0, so RechargeAmmo starts timing afresh.
void kaInventory::InitRechargeAmmo(const kaPlayer *owner) {
	memset(ammoRecharge, 0, sizeof(ammoRecharge));
	const kaDict &args = owner->spawnArgs;
	const int prefixLength = int(strlen("ammorecharge_"));
	for (const kaKeyValue *kv = args.MatchPrefix("ammorecharge_"); kv; kv = args.MatchPrefix("ammorecharge_", kv)) {
		// The key "ammorecharge_ammo_cindral" leaves "ammo_cindral", the name later used to find
		// the maximum.
		const char *ammoClass = kv->GetKey().c_str() + prefixLength;
		const ammo_t n = kaWeapon::GetAmmoNumForName(ammoClass);
		if (strlen(ammoClass) > size_t(MAX_AMMO_CLASS_LENGTH)) {
			gameLocal.Error("Ammo class of '%s' is longer than %d characters", kv->GetKey().c_str(),
				MAX_AMMO_CLASS_LENGTH);
		}
		// The key's value is seconds for one unit of ammunition: "0.5" gives 500 ms. A value that
		// ends up below 1 ms turns the recharge off.
		ammoRecharge[n].interval = ScriptFloatToInt(float(atof(kv->GetValue().c_str()) * 1000.0));
		kaStr::Copynz(ammoRecharge[n].ammoClass, ammoClass, sizeof(ammoRecharge[n].ammoClass));
	}
}

void kaInventory::RechargeAmmo(const kaPlayer *owner) {
	for (int n = 0; n < AMMO_TYPE_COUNT; n++) {
		AmmoRecharge_t &recharge = ammoRecharge[n];
		if (recharge.interval < 1) {
			continue;
		}
		if (recharge.lastRechargeTime == 0) {
			recharge.lastRechargeTime = gameLocal.time;
		}
		// a restored record's time may lie anywhere in the int range
		const int64_t elapsed = int64_t(gameLocal.time) - recharge.lastRechargeTime;
		// A last time that lies ahead of the game time makes the elapsed time negative, so the
		// type waits here until the clock has caught up.
		if (elapsed < recharge.interval) {
			continue;
		}
		// With an interval of 500, a last time of 1000 and a game time of 2300, two steps are
		// given and the last time becomes 2000. The remaining 300 ms count toward the next step,
		// so uneven tics lose no ammunition.
		const int64_t steps = elapsed / recharge.interval;
		ammoCounts[n] = SaturatedInt(ammoCounts[n] + steps);
		const int maxAmmo = MaxAmmoForAmmoClass(owner, recharge.ammoClass);
		// A maximum of 0, as from a missing key, sets no limit.
		if (maxAmmo >= 1 && ammoCounts[n] > maxAmmo) {
			ammoCounts[n] = maxAmmo;
		}
		// at most the elapsed time: the record stays at or before now
		recharge.lastRechargeTime = int(recharge.lastRechargeTime + recharge.interval * steps);
	}
}

// ---------------------------------------------------------------- pickup notices

void kaInventory::AddPickupName(const char *name, const char *icon, kaPlayer *owner) {
	// the name as passed in is compared, before its translation
	if (pickupNotices.Num() && kaStr::Icmp(pickupNotices[pickupNotices.Num() - 1].name.c_str(), name) == 0) {
		// A repeat of the newest notice adds nothing to the list and sends no event either.
		return;
	}
	kaItemInfo &info = pickupNotices.Alloc();
	// A name starting with "#str_" is a language key and is replaced by its text; other names are
	// shown as they are.
	info.name = kaStr::Cmpn(name, "#str_", 5) == 0 ? common->GetLanguageDict()->GetString(name) : name;
	info.icon = icon;

	if (gameLocal.isServer && owner) {
		byte msgBuf[MAX_EVENT_PARAM_SIZE];
		kaBitMsg msg;
		msg.Init(msgBuf, sizeof(msgBuf));
		// the terminator takes the buffer's last byte
		msg.WriteString(name, MAX_EVENT_PARAM_SIZE - 1, true);
		// The message carries the name as passed in, not the server's translation, and leaves out
		// the icon.
		owner->ServerSendEvent(kaPlayer::EVENT_PICKUPNAME, &msg, false, -1);
	}
}

// ---------------------------------------------------------------- carry-over

void kaInventory::GetPersistantData(kaDict &dict) const {
	// Maximum health and armour, the drain settings, powerups, notices and objectives are not
	// written. RestoreInventory takes the maximums and drain settings from the keys of the
	// dictionary it is given; the others start empty after its Clear.
	SetInt(dict, "armor", armor);
	for (int n = 0; n < AMMO_TYPE_COUNT; n++) {
		// Numbers without a name have no key to go under. RestoreInventory skips the same ones,
		// which keep the 0 set by Clear.
		if (const char *ammoClass = kaWeapon::GetAmmoNameForNum(n)) {
			SetInt(dict, ammoClass, ammoCounts[n]);
		}
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		SetInt(dict, va("clip%i", i), clipCounts[i]);
	}

	// only items with "inv_" keys go, numbered among themselves
	int num = 0;
	for (int i = 0; i < items.Num(); i++) {
		const kaDict *item = items[i];
		bool written = false;
		for (const kaKeyValue *kv = item->MatchPrefix("inv_"); kv; kv = item->MatchPrefix("inv_", kv)) {
			// The first item's "inv_name" becomes "item_0 inv_name". The space ends the number, so
			// a search for "item_1 " does not also find the keys of item 10.
			dict.Set(va("item_%i %s", num, kv->GetKey().c_str()), kv->GetValue().c_str());
			written = true;
		}
		// Adds 1 only if the item wrote a key. Items without such keys take no number, so the
		// numbering has no gaps and the count matches it.
		num += written;
	}
	SetInt(dict, "items", num);

	for (int i = 0; i < 4; i++) {
		SetInt(dict, va("pdasViewed_%i", i), pdasViewed[i]);
	}
	SetInt(dict, "selPDA", selPDA);
	SetInt(dict, "selVideo", selVideo);
	SetInt(dict, "selEmail", selEmail);
	SetInt(dict, "selAudio", selAudio);
	SetInt(dict, "pdaOpened", pdaOpened);
	SetInt(dict, "turkeyScore", turkeyScore);
	WriteStringList(dict, "pdas", "pda_%i", pdas);
	WriteStringList(dict, "videos", "video_%i", videos);
	WriteStringList(dict, "emails", "email_%i", emails);
	// The whole mask goes as one number: slots 0 and 2 give "5". The bits mean the same weapons
	// after the change only if the slots name the same classes.
	SetInt(dict, "weapon_bits", weaponBits);

	SetInt(dict, "levelTriggers", levelTriggers.Num());
	for (int i = 0; i < levelTriggers.Num(); i++) {
		dict.Set(va("levelTrigger_Level_%i", i), levelTriggers[i].levelName.c_str());
		dict.Set(va("levelTrigger_Trigger_%i", i), levelTriggers[i].triggerName.c_str());
	}
}

void kaInventory::RestoreInventory(kaPlayer *owner, const kaDict &dict) {
	// Frees the previous items and empties the lists that are appended to below, so restoring
	// again does not double them.
	Clear();

	maxHealth = dict.GetInt("maxhealth", "100");
	armor = dict.GetInt("armor", "50");
	maxArmor = dict.GetInt("maxarmor", "100");
	depleteArmor = dict.GetInt("deplete_armor", "0");
	depleteRate = dict.GetFloat("deplete_rate", "2.0");
	depleteAmount = dict.GetInt("deplete_ammount", "1");

	for (int n = 0; n < AMMO_TYPE_COUNT; n++) {
		if (const char *ammoClass = kaWeapon::GetAmmoNameForNum(n)) {
			ammoCounts[n] = dict.GetInt(ammoClass, "0");
		}
	}
	for (int i = 0; i < MAX_WEAPONS; i++) {
		clipCounts[i] = dict.GetInt(va("clip%i", i), "-1");
	}

	const int numItems = CarriedCount(dict, "items");
	for (int j = 0; j < numItems; j++) {
		kaDict *item = new kaDict;
		// Copied into a string of its own because the va buffer would be reused while the keys are
		// being matched.
		const kaStr prefix = va("item_%i ", j);
		for (const kaKeyValue *kv = dict.MatchPrefix(prefix.c_str()); kv; kv = dict.MatchPrefix(prefix.c_str(), kv)) {
			kaStr key = kv->GetKey();
			// Takes the number off again, so the item holds "inv_name" as it did before the
			// change.
			key.StripLeadingOnce(prefix.c_str());
			key.StripTrailingOnce(prefix.c_str());
			item->Set(key.c_str(), kv->GetValue().c_str());
		}
		items.Append(item);
	}

	for (int i = 0; i < 4; i++) {
		pdasViewed[i] = dict.GetInt(va("pdasViewed_%i", i), "0");
	}
	selPDA = dict.GetInt("selPDA", "0");
	selEmail = dict.GetInt("selEmail", "0");
	selVideo = dict.GetInt("selVideo", "0");
	selAudio = dict.GetInt("selAudio", "0");
	pdaOpened = dict.GetInt("pdaOpened", "0") != 0;
	turkeyScore = dict.GetInt("turkeyScore", "0") != 0;
	ReadStringList(dict, "pdas", "pda_%i", pdas);
	ReadStringList(dict, "videos", "video_%i", videos);
	ReadStringList(dict, "emails", "email_%i", emails);

	weaponBits = dict.GetInt("weapon_bits", "0");
	const char *weapons = dict.GetString(g_skill.GetInteger() >= 3 ? "weapon_nightmare" : "weapon", "");
	// The carried bits are set first, so in single player the starting weapons already owned are
	// skipped and the rest are added. The dictionary also serves as the spawn arguments and must
	// hold the "def_weapon" keys. No weapon is selected and the HUD stays quiet.
	Give(owner, dict, "weapon", weapons, nullptr, false);

	const int numTriggers = CarriedCount(dict, "levelTriggers");
	for (int i = 0; i < numTriggers; i++) {
		kaLevelTriggerInfo &trigger = levelTriggers.Alloc();
		trigger.levelName = dict.GetString(va("levelTrigger_Level_%i", i), "");
		trigger.triggerName = dict.GetString(va("levelTrigger_Trigger_%i", i), "");
	}
}

// ---------------------------------------------------------------- save games

void kaInventory::Save(kaSaveGame *savefile) const {
	// Values go out without names or tags, so the order here is the format. A field added, removed
	// or moved must change in Restore at the same place, or what follows is read into the wrong
	// fields.
	savefile->WriteInt(maxHealth);
	savefile->WriteInt(weaponBits);
	savefile->WriteInt(powerupBits);
	savefile->WriteInt(armor);
	savefile->WriteInt(maxArmor);
	savefile->WriteInt(lastAmmoUseTime);
	savefile->WriteInt(depleteArmor);
	savefile->WriteFloat(depleteRate);
	savefile->WriteInt(depleteAmount);
	savefile->WriteInt(nextDepleteTime);
	// The fixed tables are written without a length. Changing the number of ammunition types,
	// weapon slots or powerups therefore changes the layout of the save.
	for (int count : ammoCounts) {
		savefile->WriteInt(count);
	}
	for (int clip : clipCounts) {
		savefile->WriteInt(clip);
	}
	for (int expiry : powerupExpiry) {
		savefile->WriteInt(expiry);
	}

	savefile->WriteInt(items.Num());
	for (int i = 0; i < items.Num(); i++) {
		savefile->WriteDict(items[i]);
	}

	for (int viewed : pdasViewed) {
		savefile->WriteInt(viewed);
	}
	savefile->WriteInt(selPDA);
	savefile->WriteInt(selVideo);
	savefile->WriteInt(selEmail);
	savefile->WriteInt(selAudio);
	savefile->WriteBool(pdaOpened);
	savefile->WriteBool(turkeyScore);
	SaveStringList(savefile, pdas);
	SaveStringList(savefile, pdaItemNames);
	SaveStringList(savefile, videos);
	SaveStringList(savefile, emails);

	savefile->WriteInt(nextNoticeTime);
	savefile->WriteInt(nextNoticeLine);
	savefile->WriteInt(noticeBatchStartTime);
	savefile->WriteInt(pickupNotices.Num());
	for (int i = 0; i < pickupNotices.Num(); i++) {
		savefile->WriteString(pickupNotices[i].icon.c_str());
		savefile->WriteString(pickupNotices[i].name.c_str());
	}
	savefile->WriteInt(objectives.Num());
	for (int i = 0; i < objectives.Num(); i++) {
		savefile->WriteString(objectives[i].screenshot.c_str());
		savefile->WriteString(objectives[i].text.c_str());
		savefile->WriteString(objectives[i].title.c_str());
	}
	savefile->WriteInt(levelTriggers.Num());
	for (int i = 0; i < levelTriggers.Num(); i++) {
		savefile->WriteString(levelTriggers[i].levelName.c_str());
		savefile->WriteString(levelTriggers[i].triggerName.c_str());
	}

	savefile->WriteBool(ammoPulse);
	savefile->WriteBool(weaponPulse);
	savefile->WriteBool(armorPulse);
	savefile->WriteInt(lastWeaponNoticeTime);
	for (const AmmoRecharge_t &recharge : ammoRecharge) {
		savefile->WriteInt(recharge.interval);
		savefile->WriteInt(recharge.lastRechargeTime);
		savefile->WriteString(recharge.ammoClass);
	}
}

// Reads in exactly the order Save writes, including the icon before the name of a notice and the
// screenshot, text and title of an objective. It does not call Clear, so list entries already
// present would stay in front.
void kaInventory::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(maxHealth);
	savefile->ReadInt(weaponBits);
	savefile->ReadInt(powerupBits);
	savefile->ReadInt(armor);
	savefile->ReadInt(maxArmor);
	savefile->ReadInt(lastAmmoUseTime);
	savefile->ReadInt(depleteArmor);
	savefile->ReadFloat(depleteRate);
	savefile->ReadInt(depleteAmount);
	savefile->ReadInt(nextDepleteTime);
	for (int &count : ammoCounts) {
		savefile->ReadInt(count);
	}
	for (int &clip : clipCounts) {
		savefile->ReadInt(clip);
	}
	for (int &expiry : powerupExpiry) {
		savefile->ReadInt(expiry);
	}

	const int numItems = RestoreCount(savefile, "item");
	for (int i = 0; i < numItems; i++) {
		kaDict *item = new kaDict;
		// The list owns the dictionary before it is filled, so Clear can free it even if the read
		// does not finish.
		items.Append(item);
		savefile->ReadDict(item);
	}

	for (int &viewed : pdasViewed) {
		savefile->ReadInt(viewed);
	}
	savefile->ReadInt(selPDA);
	savefile->ReadInt(selVideo);
	savefile->ReadInt(selEmail);
	savefile->ReadInt(selAudio);
	savefile->ReadBool(pdaOpened);
	savefile->ReadBool(turkeyScore);
	RestoreStringList(savefile, "PDA", pdas);
	RestoreStringList(savefile, "PDA item", pdaItemNames);
	RestoreStringList(savefile, "video", videos);
	RestoreStringList(savefile, "e-mail", emails);

	savefile->ReadInt(nextNoticeTime);
	savefile->ReadInt(nextNoticeLine);
	savefile->ReadInt(noticeBatchStartTime);
	const int numNotices = RestoreCount(savefile, "pickup notice");
	for (int i = 0; i < numNotices; i++) {
		kaItemInfo &info = pickupNotices.Alloc();
		savefile->ReadString(info.icon);
		savefile->ReadString(info.name);
	}
	const int numObjectives = RestoreCount(savefile, "objective");
	for (int i = 0; i < numObjectives; i++) {
		kaObjectiveInfo &objective = objectives.Alloc();
		savefile->ReadString(objective.screenshot);
		savefile->ReadString(objective.text);
		savefile->ReadString(objective.title);
	}
	const int numTriggers = RestoreCount(savefile, "level trigger");
	for (int i = 0; i < numTriggers; i++) {
		kaLevelTriggerInfo &trigger = levelTriggers.Alloc();
		savefile->ReadString(trigger.levelName);
		savefile->ReadString(trigger.triggerName);
	}

	savefile->ReadBool(ammoPulse);
	savefile->ReadBool(weaponPulse);
	savefile->ReadBool(armorPulse);
	savefile->ReadInt(lastWeaponNoticeTime);
	kaStr ammoClass;
	for (AmmoRecharge_t &recharge : ammoRecharge) {
		savefile->ReadInt(recharge.interval);
		savefile->ReadInt(recharge.lastRechargeTime);
		savefile->ReadString(ammoClass);
		// The record's array has room for 127 characters and the terminator. A longer name is an
		// error because cutting it would make RechargeAmmo look up the maximum of another class.
		if (ammoClass.Length() > MAX_AMMO_CLASS_LENGTH) {
			savefile->Error("kaInventory::Restore: ammo class '%s' is longer than %d characters", ammoClass.c_str(),
				MAX_AMMO_CLASS_LENGTH);
		}
		kaStr::Copynz(recharge.ammoClass, ammoClass.c_str(), sizeof(recharge.ammoClass));
	}
}
