// mkroom <plan.room> <output>
// Reads a room plan (see RoomSource.h) and writes <output>.map, the map source
// file, and <output>.proc, its world geometry (see RoomWorld.h).
#include "kalib/MapFile.h"
#include "tools/mkroom/RoomWorld.h"
#include "tools/toolservices/ToolServices.h"

int main(int argc, char **argv) {
	return RunSourceTool("mkroom", "<plan.room> <output>", argc, argv,
		[](const std::string &text, const char *source, const std::string &output) {
			ToolCommon().quiet = true;
			const kaRoomPlan plan = ParseRoomSource(text, source);
			const kaRoomWorld world = BuildRoomWorld(plan);
			kaMapFile map;
			FillMapFile(map, plan, world);
			if (!map.Write((output + ".map").c_str(), "map", false) || !ToolFileSystem().AllWritten()) {
				kaLib::common->Error("cannot write %s.map", output.c_str());
			}
			WriteWholeFile(output + ".proc", WriteProcText(world));
			return std::to_string(plan.rooms.size()) + " rooms, " + std::to_string(world.portals.size()) +
				" portals, " + std::to_string(map.GetNumEntities()) + " entities";
		});
}
