// The immediates' open table: what is filed is found after the table grew
// and after removals moved the runs of colliding keys back, a removal takes
// out only its own definition, and a key filed again points at the newer one.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vesk/script/ProgramImmediates.h"
#include "vesk/script/ScriptTypes.h"

namespace {

kaImmediateIndex::Key FloatKey(const kaTypeDef *type, float value) {
	kaImmediateIndex::Key key;
	key.type = type;
	memcpy(&key.words[0], &value, sizeof(value));
	return key;
}

kaImmediateIndex::Key StringKey(const kaTypeDef *type, const std::string &text) {
	kaImmediateIndex::Key key;
	key.type = type;
	key.text = text;
	return key;
}

TEST(ProgramImmediatesTest, KeysStayFoundThroughGrowthAndRemovals) {
	// small whole floats share their low bits, so their slots crowd together
	const int count = 3000;
	std::unique_ptr<kaVarDef[]> defs(new kaVarDef[count]);
	std::vector<kaImmediateIndex::Key> keys;
	for (int i = 0; i < count; i++) {
		keys.push_back(i % 5 == 4 ? StringKey(&type_string, "s" + std::to_string(i))
		                          : FloatKey(i % 2 ? &type_float : &type_vector, float(i / 2)));
	}
	kaImmediateIndex index;
	for (int i = 0; i < count; i++) {
		index.Set(keys[size_t(i)], &defs[i]);
	}
	ASSERT_EQ(index.Num(), count);
	for (int i = 0; i < count; i += 3) {
		index.Remove(keys[size_t(i)], &defs[i]);
	}
	for (int i = 0; i < count; i++) {
		EXPECT_EQ(index.Find(keys[size_t(i)]), i % 3 ? &defs[i] : nullptr) << i;
	}
	EXPECT_EQ(index.Num(), count - (count + 2) / 3);
}

TEST(ProgramImmediatesTest, RemovalTakesOnlyItsDefinitionAndSetReplaces) {
	kaVarDef first, second;
	kaImmediateIndex index;
	const kaImmediateIndex::Key one = FloatKey(&type_float, 1.0f);
	const kaImmediateIndex::Key text = StringKey(&type_string, "one");
	EXPECT_EQ(index.Find(one), nullptr);
	index.Remove(one, &first);  // on an empty table

	index.Set(one, &first);
	index.Set(text, &first);
	index.Remove(one, &second);
	EXPECT_EQ(index.Find(one), &first);

	index.Set(one, &second);
	EXPECT_EQ(index.Find(one), &second);
	EXPECT_EQ(index.Num(), 2);
	EXPECT_EQ(index.Find(FloatKey(&type_vector, 1.0f)), nullptr);
	EXPECT_EQ(index.Find(StringKey(&type_string, "on")), nullptr);

	index.Clear();
	EXPECT_EQ(index.Find(one), nullptr);
	EXPECT_EQ(index.Find(text), nullptr);
	EXPECT_EQ(index.Num(), 0);
}

}  // namespace
