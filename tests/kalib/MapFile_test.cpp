/*
 * Feeds map text through an in-memory file service into kaMapFile and checks the entities, brushes
 * and patches that come out, for both current and older syntax. The fixture sets up the dictionary
 * pools and math tables before a test body runs; ParseText then stores the text as a file and
 * parses it, and Brush and Patch reach into the result. Other tests write a map and read it back,
 * edit the entity list, compare checksums and texture vectors, and follow file times for reloads.
 * Malformed text has to raise a format error that names its place.
 */
#include "kalib/MapFile.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Caught.h"
#include "support/TestServices.h"

using tavro_test::Caught;
using tavro_test::Failure;

namespace {

// Maps are locals of the test bodies, so they are destroyed before TearDown shuts the dictionary
// pools down. A map kept as a fixture member would outlive the pools that its key/value pairs draw
// on.
class MapFile : public ServicesTest {
protected:
	void SetUp() override {
		kaDict::Init();
		kaMath::Init();  // planes from points are normalised with the table square root
	}
	void TearDown() override { kaDict::Shutdown(); }

	// Reads text as maps/<name>.map.
	bool ParseText(kaMapFile &map, const std::string &text, const char *name = "test") {
		// The fixed file time of 100 is what GetFileTime is compared with later. Using the same
		// name again stores the new text under the same path, which the malformed cases rely on.
		services.files.AddFile(std::string("maps/") + name + ".map", text, 100);
		return map.Parse((std::string("maps/") + name + ".map").c_str());
	}
	// The entity and primitive must exist, because the pointer is used at once; tests assert the
	// counts first where these are in question. A wrong type is recorded as a failure but does not
	// stop the helper from returning.
	static const kaMapBrush *Brush(const kaMapFile &map, int entity, int primitive) {
		const kaMapPrimitive *p = map.GetEntity(entity)->GetPrimitive(primitive);
		EXPECT_EQ(p->GetType(), kaMapPrimitive::TYPE_BRUSH);
		return static_cast<const kaMapBrush *>(p);
	}
	static const kaMapPatch *Patch(const kaMapFile &map, int entity, int primitive) {
		const kaMapPrimitive *p = map.GetEntity(entity)->GetPrimitive(primitive);
		EXPECT_EQ(p->GetType(), kaMapPrimitive::TYPE_PATCH);
		return static_cast<const kaMapPatch *>(p);
	}
};

// The patch header reads as width 3, height 2, then 4 horizontal and 5 vertical subdivisions. Its
// matrix therefore has three groups of two points, one group for each column. The points are in
// world coordinates, around the entity origin 100 200 300.
const char kVersion2Map[] =
	"Version 2\n"
	"// entity 0\n"
	"{\n"
	"\"classname\" \"worldspawn\"\n"
	"\"lonely\"\n"
	"// primitive 0\n"
	"{\n"
	" brushDef3\n"
	" {\n"
	"  \"solid\" \"1\"\n"
	"  ( 0 0 1 -64 ) ( ( 0.0078125 0 0.5 ) ( 0 0.0078125 0 ) ) \"textures/base/floor\" 0 0 0\n"
	"  ( 0 0 -1 0 ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) \"textures/base/floor\" 0 0 0\n"
	" }\n"
	"}\n"
	"}\n"
	"// entity 1\n"
	"{\n"
	"\"classname\" \"func_static\"\n"
	"\"name\" \"Pipe\"\n"
	"\"origin\" \"100 200 300\"\n"
	"{\n"
	" patchDef3\n"
	" {\n"
	"  \"textures/base/pipe\"\n"
	"  ( 3 2 4 5 0 0 0 )\n"
	"  (\n"
	"   (  ( 100 200 300 0 0 ) ( 100 200 310 0 1 ) )\n"
	"   (  ( 110 200 300 0.5 0 ) ( 110 200 310 0.5 1 ) )\n"
	"   (  ( 120 200 300 1 0 ) ( 120 200 310 1 1 ) )\n"
	"  )\n"
	"  \"ignored\" \"pair\"\n"
	" }\n"
	"}\n"
	"}\n";

TEST_F(MapFile, ReadsVersionTwoBrushesAndPatches) {
	kaMapFile map;
	ASSERT_TRUE(ParseText(map, kVersion2Map));
	EXPECT_STREQ(map.GetName(), "maps/test");
	EXPECT_EQ(map.GetFileTime(), 100);
	EXPECT_TRUE(map.HasPrimitiveData());
	ASSERT_EQ(map.GetNumEntities(), 2);

	const kaMapEntity *world = map.GetEntity(0);
	EXPECT_STREQ(world->keyValues.GetString("classname"), "worldspawn");
	// a key with no value on its line gets an empty one
	ASSERT_NE(world->keyValues.FindKey("lonely"), nullptr);
	// The default "x" tells the two cases apart: a missing key would give "x", while a key stored
	// with an empty value gives "".
	EXPECT_STREQ(world->keyValues.GetString("lonely", "x"), "");
	const kaMapBrush *brush = Brush(map, 0, 0);
	EXPECT_STREQ(brush->keyValues.GetString("solid"), "1");
	ASSERT_EQ(brush->GetNumSides(), 2);
	EXPECT_STREQ(brush->GetSide(0)->GetMaterial(), "textures/base/floor");
	// Exact comparison works here because the four plane numbers are read directly, not computed
	// from points.
	EXPECT_TRUE(brush->GetSide(0)->GetPlane() == kaPlane(0, 0, 1, -64));
	kaVec3 row0, row1;
	brush->GetSide(0)->GetTextureMatrix(row0, row1);
	EXPECT_EQ(row0, kaVec3(0.0078125f, 0, 0.5f));
	EXPECT_EQ(row1, kaVec3(0, 0.0078125f, 0));

	ASSERT_EQ(map.GetEntity(1)->GetNumPrimitives(), 1);
	const kaMapPatch *patch = Patch(map, 1, 0);
	EXPECT_STREQ(patch->GetMaterial(), "textures/base/pipe");
	EXPECT_TRUE(patch->GetExplicitlySubdivided());
	EXPECT_EQ(patch->GetHorzSubdivisions(), 4);
	EXPECT_EQ(patch->GetVertSubdivisions(), 5);
	// The vertex indices below are row * width + column, so a wrong size has to stop the test
	// before they are used.
	ASSERT_EQ(patch->width, 3);
	ASSERT_EQ(patch->height, 2);
	// columns in the file, rows inside each; positions relative to the entity origin
	EXPECT_EQ(patch->verts[0 * 3 + 1].xyz, kaVec3(10, 0, 0));
	// Row 1, column 2 is the second point of the third group: (120 200 310) less the origin (100
	// 200 300) gives (20 0 10).
	EXPECT_EQ(patch->verts[1 * 3 + 2].xyz, kaVec3(20, 0, 10));
	EXPECT_EQ(patch->verts[1 * 3 + 2].st, kaVec2(1, 1));
	EXPECT_STREQ(patch->keyValues.GetString("ignored"), "pair");
	// The stored name is "Pipe", so this lookup succeeds only if case is ignored.
	EXPECT_EQ(map.FindEntity("PIPE"), map.GetEntity(1));
	EXPECT_EQ(map.FindEntity("nothing"), nullptr);
}

TEST_F(MapFile, OlderSyntaxesAndVersions) {
	// no version line: version 1, materials get their folder; the three-point brush
	// form, the older side syntax and patchDef2
	const char text[] =
		"{\n"
		"\"classname\" \"worldspawn\"\n"
		"{\n"
		"brushDef\n"
		"{\n"
		"( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) ( ( 1 0 0 ) ( 0 1 0 ) ) base/ceiling\n"
		"}\n"
		"}\n"
		"{\n"
		"( 0 0 0 ) ( 0 64 0 ) ( 64 0 0 ) base/floor 0 0 0 0.5 0.5 0 0 0\n"
		"}\n"
		"{\n"
		"patchDef2\n"
		"{\n"
		"base/curve\n"
		"( 1 1 0 0 0 )\n"
		"(\n"
		"( ( 1 2 3 4 5 ) )\n"
		")\n"
		"}\n"
		"}\n"
		"}\n";
	kaMapFile map;
	ASSERT_TRUE(ParseText(map, text));
	ASSERT_EQ(map.GetEntity(0)->GetNumPrimitives(), 3);
	const kaMapBrush *pointBrush = Brush(map, 0, 0);
	// The file says base/ceiling; the textures/ folder is added on reading because the map is
	// older than version 2. The plane below is compared with tolerances since it is computed from
	// three points and normalised.
	EXPECT_STREQ(pointBrush->GetSide(0)->GetMaterial(), "textures/base/ceiling");
	// normal (p1 - p2) x (p3 - p2) = (-64, 0, 0) x (-64, 64, 0), down; distance 64
	EXPECT_TRUE(pointBrush->GetSide(0)->GetPlane().Compare(kaPlane(0, 0, -1, 64), 1e-6f, 1e-4f))
		<< pointBrush->GetSide(0)->GetPlane().Normal().x;
	const kaMapBrush *old = Brush(map, 0, 1);
	EXPECT_STREQ(old->GetSide(0)->GetMaterial(), "textures/base/floor");
	kaVec3 row0, row1;
	old->GetSide(0)->GetTextureMatrix(row0, row1);
	// The side's shift and rotation are zero, so only the diagonal is filled: the scale of 0.5
	// becomes 0.03125 and the offsets in the third column stay 0.
	EXPECT_EQ(row0, kaVec3(0.03125f, 0, 0));
	EXPECT_EQ(row1, kaVec3(0, 0.03125f, 0));
	EXPECT_EQ(old->keyValues.GetNumKeyVals(), 0);
	const kaMapPatch *patch = Patch(map, 0, 2);
	EXPECT_FALSE(patch->GetExplicitlySubdivided());
	EXPECT_STREQ(patch->GetMaterial(), "textures/base/curve");
	EXPECT_EQ(patch->verts[0].xyz, kaVec3(1, 2, 3));

	// "Version" and a word reads as version 0
	kaMapFile worded;
	// Version 0 counts as older than 2, so even a quoted material in a brushDef3 gets its folder:
	// "m" becomes "textures/m".
	ASSERT_TRUE(ParseText(worded,
		"Version two\n{\n{\nbrushDef3\n{\n( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"m\"\n}\n}\n}\n", "worded"));
	EXPECT_STREQ(Brush(worded, 0, 0)->GetSide(0)->GetMaterial(), "textures/m");
}

TEST_F(MapFile, WrittenFileReadsBackEqual) {
	kaMapFile map;
	ASSERT_TRUE(ParseText(map, kVersion2Map));
	ASSERT_TRUE(map.Write("maps/out.map", "map", true));
	// The message is 24 characters long, so finding it at size - 24 proves it was the last thing
	// printed.
	EXPECT_EQ(services.common.printed.rfind("writing maps/out.map...\n"), services.common.printed.size() - 24);
	const std::string written = services.files.files["maps/out.map"].bytes;
	EXPECT_EQ(written.substr(0, 10), "Version 2\n");
	EXPECT_NE(written.find("  ( 0 0 1 -64 ) ( ( 0.0078125 0 0.5 ) ( 0 0.0078125 0 ) ) \"textures/base/floor\" 0 0 0\n"),
		std::string::npos);
	EXPECT_NE(written.find("  ( 3 2 4 5 0 0 0 )\n"), std::string::npos);
	// Vertices are held relative to the entity origin, so writing must add it back: the stored (0
	// 0 0) comes out as 100 200 300. Without that, reading the file again would subtract the
	// origin twice.
	EXPECT_NE(written.find("   (  ( 100 200 300 0 0 ) ( 100 200 310 0 1 ) )\n"), std::string::npos) << written;

	kaMapFile back;
	ASSERT_TRUE(back.Parse("maps/out.map"));
	ASSERT_EQ(back.GetNumEntities(), 2);
	// Equal checksums stand for equal geometry only if they are not trivially zero, hence the
	// check that follows.
	EXPECT_EQ(back.GetGeometryCRC(), map.GetGeometryCRC());
	EXPECT_NE(map.GetGeometryCRC(), 0u);
	EXPECT_STREQ(Brush(back, 0, 0)->GetSide(0)->GetMaterial(), "textures/base/floor");
	EXPECT_TRUE(Brush(back, 0, 0)->GetSide(0)->GetPlane() == kaPlane(0, 0, 1, -64));
	const kaMapPatch *patch = Patch(back, 1, 0);
	// Six is the whole patch, 3 columns by 2 rows.
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(patch->verts[i].xyz, Patch(map, 1, 0)->verts[i].xyz) << i;
	}
	EXPECT_EQ(back.GetEntity(0)->keyValues.GetNumKeyVals(), map.GetEntity(0)->keyValues.GetNumKeyVals());

	// a file that cannot be opened
	kaMapFile empty;
	// A map that was never parsed has no entities, yet writing it succeeds and leaves just the
	// version line. The name has no extension, so the one passed as the second argument is added.
	EXPECT_TRUE(empty.Write("maps/empty", "map", false));
	EXPECT_EQ(services.files.files["maps/empty.map"].bytes, "Version 2\n");
}

TEST_F(MapFile, GeometryChecksum) {
	const char sides[] =
		"Version 2\n{\n{\nbrushDef3\n{\n"
		"( 0 0 1 -64 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"a\"\n"
		"( 0 0 1 -64 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"a\"\n"
		"}\n}\n{\nbrushDef3\n{\n"
		"( 1 0 0 8 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"ab\"\n"
		"}\n}\n}\n";
	kaMapFile map;
	ASSERT_TRUE(ParseText(map, sides));
	// two equal sides cancel out
	EXPECT_EQ(Brush(map, 0, 0)->GetGeometryCRC(), 0u);
	// float patterns of 1, 0, 0, 8 and the material: 'a' << 0 ^ 'b' << 1
	const unsigned expected = 0x3f800000u ^ 0x41000000u ^ (unsigned('a') ^ (unsigned('b') << 1));
	// Traced through: 0x3f800000 ^ 0x41000000 is 0x7e800000, and 0x61 ^ 0xc4 is 0xa5, so the
	// result is 0x7e8000a5. The zero components of the plane contribute nothing.
	EXPECT_EQ(Brush(map, 0, 1)->GetGeometryCRC(), expected);
	// The first brush contributes 0, which leaves the map with the second brush's value.
	EXPECT_EQ(map.GetGeometryCRC(), expected);
	// the checksum stays when the primitives go
	map.RemovePrimitiveData();
	EXPECT_FALSE(map.HasPrimitiveData());
	EXPECT_EQ(map.GetEntity(0)->GetNumPrimitives(), 0);
	EXPECT_EQ(map.GetGeometryCRC(), expected);
	// Only this explicit call recomputes the value, and with no primitives left it becomes 0.
	// Calling it after dropping the geometry therefore loses the checksum of the file that was
	// read.
	map.SetGeometryCRC();
	EXPECT_EQ(map.GetGeometryCRC(), 0u);
}

TEST_F(MapFile, WorldOptions) {
	// These follow the world, so they are entities 1 to 5. The generated names in the cases are
	// the class name plus that index.
	const std::string lights = "{ \"classname\" \"light\" }\n{ \"classname\" \"light\" }\n"
							   "{ \"classname\" \"func_group\" { brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"g\"\n } } }\n"
							   "{ \"classname\" \"info_null\" \"name\" \"kept\" }\n"
							   "{ \"classname\" \"light\" }\n";
	struct Case {
		const char *options;
		std::vector<std::string> names;  // "name" of each remaining entity
		// -1 skips the check, for the case where the world is removed and entity 0 is something
		// else.
		int worldPrimitives;
	};
	// Removal comes before naming: with the lights and info_null gone, the group moves from index
	// 3 to 1 and becomes func_group1. Class names match without regard to case, and a key that
	// merely begins with removeEntities works too. An existing name is kept and the world gets
	// none. Moving func_groups takes their brushes into the world but leaves the emptied entity in
	// the list. When the world itself is removed, its naming option no longer takes effect.
	const Case cases[] = {
		{ "", { "", "", "", "", "kept", "" }, 1 },
		{ "\"forceEntityNames\" \"1\"", { "", "light1", "light2", "func_group3", "kept", "light5" }, 1 },
		{ "\"removeEntities\" \"LIGHT\" \"removeEntities2\" \"info_null\" \"forceEntityNames\" \"1\"",
			{ "", "func_group1" }, 1 },
		{ "\"moveFuncGroups\" \"1\"", { "", "", "", "", "kept", "" }, 2 },
		{ "\"removeEntities\" \"worldspawn\" \"forceEntityNames\" \"1\"", { "", "", "", "kept", "" }, -1 },
	};
	for (const Case &c : cases) {
		const std::string text = std::string("{ \"classname\" \"worldspawn\" ") + c.options +
			" { brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"w\"\n } } }\n" + lights;
		kaMapFile map;
		ASSERT_TRUE(ParseText(map, text)) << c.options;
		std::vector<std::string> names;
		for (int i = 0; i < map.GetNumEntities(); i++) {
			names.push_back(map.GetEntity(i)->keyValues.GetString("name"));
		}
		// Comparing whole vectors checks the number and order of the remaining entities as well as
		// their names.
		EXPECT_EQ(names, c.names) << c.options;
		if (c.worldPrimitives >= 0) {
			EXPECT_EQ(map.GetEntity(0)->GetNumPrimitives(), c.worldPrimitives) << c.options;
		}
	}

	// every brush side and patch takes the override
	kaMapFile overridden;
	// The override is an empty string on purpose: the presence of the key decides, not whether its
	// value has text. It is set on the world but also reaches the patch of entity 1.
	ASSERT_TRUE(ParseText(overridden,
		"Version 2 { \"classname\" \"worldspawn\" \"overrideMaterial\" \"\" "
		"{ brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"w\"\n } } }\n"
		"{ { patchDef2 { \"p\" ( 1 1 0 0 0 ) ( ( ( 0 0 0 0 0 ) ) ) } } }\n"));
	EXPECT_STREQ(Brush(overridden, 0, 0)->GetSide(0)->GetMaterial(), "");
	EXPECT_STREQ(Patch(overridden, 1, 0)->GetMaterial(), "");
}

TEST_F(MapFile, EntityEditing) {
	kaMapFile map;
	ASSERT_TRUE(ParseText(map, kVersion2Map));
	// The map takes ownership once the entity is added, so the test never deletes it.
	kaMapEntity *added = new kaMapEntity;
	added->keyValues.Set("classname", "light");
	EXPECT_EQ(map.AddEntity(added), 2);
	map.RemoveEntities("FUNC_STATIC");
	ASSERT_EQ(map.GetNumEntities(), 2);
	// Removing func_static at index 1 closes the gap, so the added light moves from index 2 to 1.
	// Indices held across a removal are no longer valid.
	EXPECT_EQ(map.GetEntity(1), added);
	// an entity that is not in the list is still deleted (the sanitizers see a leak otherwise)
	map.RemoveEntity(new kaMapEntity);
	// This deletes the entity, so the pointer must not be used after it.
	map.RemoveEntity(added);
	EXPECT_EQ(map.GetNumEntities(), 1);
	map.RemoveAllEntities();
	EXPECT_EQ(map.GetNumEntities(), 0);
	EXPECT_FALSE(map.HasPrimitiveData());
}

TEST_F(MapFile, RegionFilesAndReloads) {
	services.files.AddFile("maps/level.reg", "{ \"classname\" \"worldspawn\" \"region\" \"1\" }", 50);
	services.files.AddFile("maps/level.map", "{ \"classname\" \"worldspawn\" }", 60);
	kaMapFile map;
	// Although .map is asked for, the .reg beside it wins, as the region key and the time 50 show.
	ASSERT_TRUE(map.Parse("maps/level.map"));
	EXPECT_STREQ(map.GetEntity(0)->keyValues.GetString("region"), "1");
	EXPECT_EQ(map.GetFileTime(), 50);
	// The second argument turns the region file off, so the .map is read even though the name ends
	// in .reg. The new contents replace the earlier entities.
	ASSERT_TRUE(map.Parse("maps/level.reg", true));
	EXPECT_FALSE(map.GetEntity(0)->keyValues.FindKey("region"));
	EXPECT_FALSE(map.NeedsReload());
	// The map was read at time 60, so 61 makes it out of date.
	services.files.files["maps/level.map"].time = 61;
	EXPECT_TRUE(map.NeedsReload());
	services.files.files.erase("maps/level.map");
	EXPECT_TRUE(map.NeedsReload());
	services.files.files.erase("maps/level.reg");
	// With neither file left, parsing returns false quietly; the checks below confirm that no
	// warning or error was issued. A missing file is thus told apart from a malformed one, which
	// raises.
	EXPECT_FALSE(map.Parse("maps/level"));
	EXPECT_TRUE(map.NeedsReload());
	EXPECT_TRUE(services.common.warnings.empty());
	EXPECT_EQ(services.common.errorCount, 0);
	// an empty file is a map without entities
	services.files.AddFile("maps/none.map", "");
	EXPECT_TRUE(map.Parse("maps/none"));
	EXPECT_EQ(map.GetNumEntities(), 0);
	EXPECT_EQ(map.GetGeometryCRC(), 0u);
}

// A malformed map is a format error that names the file and the line it stopped at.
TEST_F(MapFile, MalformedFilesRaiseErrorsWithTheirPlace) {
	const std::string patch = "{ \"classname\" \"worldspawn\"\n{\npatchDef2\n{\n\"m\"\n";
	struct Case {
		std::string text;
		const char *error;  // the file and line it names, and the text where it is fixed
	};
	const Case cases[] = {
		{ "x", "file maps/bad.map, line 1:" },
		{ "{ \"classname\" \"worldspawn\"", "file maps/bad.map, line 1: kaMapEntity::Parse: EOF without closing brace" },
		{ "{\n{", "file maps/bad.map, line 2:" },
		{ "{ { brushDef3 { ( 0 0 1 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"m\" } } }",
			"file maps/bad.map, line 1: expected float value, found ')'" },
		{ "{ { brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ) \"m\" } } }",
			"file maps/bad.map, line 1: expected '(' but found ')'" },
		{ "{ { brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) )\n\"m\" } } }",
			"file maps/bad.map, line 1: kaMapBrush::Parse: unable to read brush side material" },
		{ "{ { brushDef3 { key \"v\" } } }",
			"file maps/bad.map, line 1:" },
		{ "{ { brushDef3 { \"key\"\n\"v\" } } }",
			"file maps/bad.map, line 1:" },
		{ "{ { brushDef3 { ( 0 0 1 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"m\"",
			"file maps/bad.map, line 1: kaMapBrush::Parse: unexpected EOF" },
		{ "{ { ( 0 0 0 ) ( 1 0 0 ) }", "file maps/bad.map, line 1: expected '(' but found '}'" },
		{ "{ { patchDef3 { \"m\" ( 1 1 0 0 0 ) } } }",
			"file maps/bad.map, line 1: expected float value, found ')'" },
		{ patch + "( 0 3 0 0 0 )", "file maps/bad.map, line 6:" },
		{ patch + "( 3 -2 0 0 0 )", "file maps/bad.map, line 6:" },
		{ patch + "( 100000 3 0 0 0 )", "file maps/bad.map, line 6:" },
		{ patch + "( 3 1e30 0 0 0 )", "file maps/bad.map, line 6:" },
		{ patch + "( 1 1 0 0 0 ) x", "file maps/bad.map, line 6:" },
		{ patch + "( 1 1 0 0 0 ) ( x", "file maps/bad.map, line 6:" },
		{ patch + "( 1 1 0 0 0 ) ( ( ( 1 2 3 ) ) )", "file maps/bad.map, line 6: expected float value, found ')'" },
		{ patch + "( 1 1 0 0 0 ) ( ( ( 1 2 3 4 5 ) x",
			"file maps/bad.map, line 6:" },
		{ patch + "( 1 1 0 0 0 ) ( ( ( 1 2 3 4 5 ) ) x",
			"file maps/bad.map, line 6:" },
	};
	for (const Case &c : cases) {
		kaMapFile map;
		// Kind, cause and text are all compared: the error must be a drop with a bad-format cause,
		// which the fatal count below backs up.
		EXPECT_EQ(Caught([&] { ParseText(map, c.text, "bad"); }), Failure(ERR_DROP, CAUSE_BAD_FORMAT, c.error))
			<< c.text;
		EXPECT_EQ(services.common.fatalCount, 0);
	}
}

TEST_F(MapFile, TextureVectors) {
	struct Case {
		kaPlane plane;
		kaVec3 origin;
		kaVec4 s, t;
	};
	// the matrix rows (0.5 0.25 8) and (0 2 0)
	const Case cases[] = {
		// up: texS = (0, 1, 0), texT = (1, 0, 0)
		{ kaPlane(0, 0, 1, 0), kaVec3(0, 0, 0), kaVec4(0.25f, 0.5f, 0, 8), kaVec4(2, 0, 0, 0) },
		{ kaPlane(0, 0, 1, 0), kaVec3(4, 8, 0), kaVec4(0.25f, 0.5f, 0, 13), kaVec4(2, 0, 0, 8) },
		// along x: texS = (0, 1, 0), texT = (0, 0, -1)
		{ kaPlane(1, 0, 0, 0), kaVec3(0, 0, 0), kaVec4(0, 0.5f, -0.25f, 8), kaVec4(0, 0, -2, 0) },
	};
	for (const Case &c : cases) {
		// The origin is written ahead of the brush as an entity key. The plane distance is a
		// literal 0 in the text, so the fourth number of a case's plane is not used.
		const std::string text = "Version 2 { \"origin\" \"" + std::to_string(c.origin.x) + " " +
			std::to_string(c.origin.y) + " " + std::to_string(c.origin.z) + "\" { brushDef3 { ( " +
			std::to_string(c.plane.a) + " " + std::to_string(c.plane.b) + " " + std::to_string(c.plane.c) +
			" 0 ) ( ( 0.5 0.25 8 ) ( 0 2 0 ) ) \"m\"\n } } }";
		kaMapFile map;
		ASSERT_TRUE(ParseText(map, text));
		kaVec4 v[2];
		Brush(map, 0, 0)->GetSide(0)->GetTextureVectors(v);
		// The fourth component is the offset, so it is compared along with the direction.
		for (int i = 0; i < 4; i++) {
			EXPECT_NEAR(v[0][i], c.s[i], 1e-5f) << text << " s" << i;
			EXPECT_NEAR(v[1][i], c.t[i], 1e-5f) << text << " t" << i;
		}
	}
}

}  // namespace
