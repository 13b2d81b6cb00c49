// Any bytes as the inventory's save image, read into a fresh inventory as a
// loaded player's is. Whatever the bytes, the read ends in the restore error
// or reads through: counts below 0 and recharge class names longer than a
// record holds are refused, larger counts read only as far as the bytes go.
// What was read is written again, read back into another inventory and must
// write the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QuietCommon.h"
#include "kalib/Dict.h"
#include "kalib/services/File.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/player/Inventory.h"

namespace {

std::string Image(const kaInventory &inv) {
	kaFile_Memory file("image");
	{
		kaSaveGame savefile(&file);
		inv.Save(&savefile);
	}
	return std::string(file.GetDataPtr(), size_t(file.Length()));
}

// Reads the bytes into the inventory; false on the restore error.
bool Read(const char *bytes, size_t size, kaInventory &inv) {
	kaFile_Memory file("image", bytes, int(size));
	kaRestoreGame restore(&file);
	try {
		inv.Restore(&restore);
	} catch (const kaException &) {
		return false;
	}
	return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static QuietCommon quiet;
	static bool started = false;
	// the restore error reaches the game's common object
	kaLib::common = common = &quiet;
	if (!started) {
		kaDict::Init();
		started = true;
	}
	kaInventory inv;
	if (!Read(reinterpret_cast<const char *>(data), size, inv)) {
		return 0;
	}
	const std::string image = Image(inv);
	kaInventory again;
	if (!Read(image.data(), image.size(), again) || Image(again) != image) {
		abort();
	}
	return 0;
}
