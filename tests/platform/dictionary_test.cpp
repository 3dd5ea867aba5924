/*
 * Checks the two keyed containers, whose rules differ in ways that are easy to mix up. Dictionary
 * takes numbers and texts alike as keys, compares texts by a selectable mode, returns Empty for a
 * missing key and hands out zero-based arrays. Collection counts from one, treats a number as a
 * position and a text as a key that ignores case, and raises an error for what it cannot find.
 * Both keep insertion order, also after removals. The helpers at the top turn a raised error into
 * its number and an array into plain texts for comparison.
 */
#include "platform/dictionary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/automation.h"

namespace stovial {
namespace {

// Runs f and gives the number of the AutomationError it raises, or 0 if it returns normally, so
// tables can use 0 for "no error". Other exceptions pass through and fail the test.
int32_t errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const AutomationError& e) {
    return e.number();
  }
  return 0;
}

// Both bounds are inclusive, so an empty array with bounds 0 and -1 gives no texts. Types are lost
// on the way: the number 2 and the text "2" look the same here.
std::vector<std::string> texts(const VariantArray& a) {
  std::vector<std::string> out;
  for (int32_t i = a.lowerBound(); i <= a.upperBound(); ++i) out.push_back(a.at(i).toText());
  return out;
}

using Texts = std::vector<std::string>;

TEST(Dictionary, KeepsInsertionOrderThroughRemoveAndAdd) {
  Dictionary d;
  for (const char* k : {"d", "b", "a", "c"}) d.Add(k, std::string(k) + "1");
  EXPECT_EQ(texts(d.Keys()), (Texts{"d", "b", "a", "c"}));
  // Removing "b" moves "a" and "c" one place forward, so anything that maps keys to positions has
  // to follow. Adding "b" again puts it at the end, not in its old place.
  d.Remove("b");
  EXPECT_EQ(texts(d.Keys()), (Texts{"d", "a", "c"}));
  EXPECT_EQ(texts(d.Items()), (Texts{"d1", "a1", "c1"}));
  d.Add("b", "b2");
  EXPECT_EQ(texts(d.Keys()), (Texts{"d", "a", "c", "b"}));
  // Lookups after the removal still find the item of each key.
  EXPECT_EQ(d.Item("c").toText(), "c1");
  EXPECT_EQ(d.Item("b").toText(), "b2");
  // Taking out the first entry shifts all the others, the hardest case for the lookup that
  // follows.
  d.Remove("d");
  EXPECT_EQ(d.Item("a").toText(), "a1");
  EXPECT_EQ(d.Count(), 3);
}

TEST(Dictionary, AddOfAnExistingKeyRaises457AndChangesNothing) {
  Dictionary d;
  d.Add("k", 1);
  EXPECT_EQ(errorOf([&] { d.Add("k", 2); }), vberr::kDuplicateKey);
  EXPECT_EQ(d.Count(), 1);
  EXPECT_EQ(d.Item("k").toInt32(), 1);
  // Once removed, the key is free and Add accepts it again.
  d.Remove("k");
  d.Add("k", 3);
  EXPECT_EQ(d.Item("k").toInt32(), 3);
}

// Numbers are equal by value whatever their type, so 16-bit 1, 32-bit 1 and 1.0 are one key. A
// number never equals its text, not even in text compare, which ignores case but not a trailing
// blank. Objects are equal only if they are the same instance.
TEST(Dictionary, KeyIdentity) {
  struct Case {
    std::string label;
    Variant first, second;
    bool sameKey;
    // Rows that leave this out compare in binary mode.
    CompareMode mode = CompareMode::Binary;
  };
  auto object = Dictionary::create();
  std::vector<Case> cases = {
      {"16-bit and 32-bit", Variant(int16_t{1}), Variant(int32_t{1}), true},
      {"32-bit and double", Variant(int32_t{1}), Variant(1.0), true},
      {"byte and 16-bit", Variant(uint8_t{7}), Variant(int16_t{7}), true},
      {"0 and -0", Variant(0.0), Variant(-0.0), true},
      {"different numbers", Variant(int32_t{1}), Variant(1.5), false},
      {"number and its text", Variant(int32_t{1}), Variant("1"), false},
      {"double and its text", Variant(1.0), Variant("1"), false},
      {"texts in other case, binary", Variant("a"), Variant("A"), false},
      {"texts in other case, text compare", Variant("a"), Variant("A"), true, CompareMode::Text},
      {"texts with a blank, text compare", Variant("a"), Variant("a "), false, CompareMode::Text},
      {"number and text, text compare", Variant(int16_t{1}), Variant("1"), false, CompareMode::Text},
      {"same object", Variant(object), Variant(object), true},
      {"different objects", Variant(object), Variant(Dictionary::create()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Dictionary d(c.mode);
    d.Add(c.first, "first");
    EXPECT_EQ(d.Exists(c.second), c.sameKey);
    // Looking up an absent key must not add it; otherwise the Add on the next line would raise a
    // duplicate error for keys that differ.
    EXPECT_EQ(d.Item(c.second).isEmpty(), !c.sameKey);
    EXPECT_EQ(errorOf([&] { d.Add(c.second, "second"); }), c.sameKey ? vberr::kDuplicateKey : 0);
    EXPECT_EQ(d.Count(), c.sameKey ? 1 : 2);
  }
}

// Under text compare "ALPHA" finds the entry "Alpha": SetItem replaces its item but leaves the key
// as first spelled. The 16-bit key likewise comes back as Int16, although it would match an equal
// number of another type.
TEST(Dictionary, KeysKeepTheirKindAndSpelling) {
  Dictionary d(CompareMode::Text);
  d.Add("Alpha", 1);
  d.Add(int16_t{2}, 2);
  d.SetItem("ALPHA", 10);
  VariantArray keys = d.Keys();
  EXPECT_EQ(keys.at(0).toText(), "Alpha");
  EXPECT_EQ(keys.at(1).type(), VarType::Int16);
  EXPECT_EQ(d.Item("alpha").toInt32(), 10);
}

// Reading is free of side effects, unlike ItemRef, which creates the entry.
TEST(Dictionary, ItemOfAMissingKeyReturnsEmptyAndAddsNothing) {
  Dictionary d;
  d.Add("a", 1);
  EXPECT_TRUE(d.Item("b").isEmpty());
  // The number is looked up as a key, not as a position.
  EXPECT_TRUE(d.Item(2).isEmpty());
  EXPECT_FALSE(d.Exists("b"));
  EXPECT_EQ(d.Count(), 1);
}

// A replaced item keeps its place and may change its type, here from number to text; only a new
// key goes to the end.
TEST(Dictionary, SetItemAddsOrReplacesInPlace) {
  Dictionary d;
  d.Add("a", 1);
  d.Add("b", 2);
  d.SetItem("a", "one");
  d.SetItem("c", 3);
  EXPECT_EQ(texts(d.Keys()), (Texts{"a", "b", "c"}));
  EXPECT_EQ(texts(d.Items()), (Texts{"one", "2", "3"}));
}

// ItemRef gives access to the stored item itself, so an assignment through the reference is seen
// by Item. The reference is last used before the next Add.
TEST(Dictionary, ItemRefAddsEmptyAndEditsTheStoredItem) {
  Dictionary d;
  Variant& added = d.ItemRef("n");
  EXPECT_TRUE(added.isEmpty());
  EXPECT_TRUE(d.Exists("n"));
  added = 5;
  EXPECT_EQ(d.Item("n").toInt32(), 5);
  d.Add("list", Variant(VariantArray(std::vector<Variant>{Variant("x")})));
  // The push has to reach the stored array and not a copy; its upper bound then goes from 0 to 1.
  d.ItemRef("list").array().push_back("y");
  EXPECT_EQ(d.Item("list").array().upperBound(), 1);
  EXPECT_EQ(d.Count(), 2);
}

TEST(Dictionary, RemoveOfAMissingKeyRaises) {
  Dictionary d;
  d.Add("a", 1);
  EXPECT_EQ(errorOf([&] { d.Remove("b"); }), vberr::kKeyNotFound);
  // The default mode is binary, so "A" does not find "a".
  EXPECT_EQ(errorOf([&] { d.Remove("A"); }), vberr::kKeyNotFound);
  EXPECT_EQ(d.Count(), 1);
}

TEST(Dictionary, KeysAndItemsAreZeroBased) {
  Dictionary d;
  VariantArray none = d.Keys();
  EXPECT_EQ(none.lowerBound(), 0);
  // With an upper bound below the lower one, a loop over the bounds does not run at all.
  EXPECT_EQ(none.upperBound(), -1);
  EXPECT_EQ(d.Items().upperBound(), -1);
  // The keys 10 and 20 are far from the positions 0 and 1, so the checks below cannot confuse the
  // two.
  d.Add(int32_t{10}, "ten");
  d.Add(int32_t{20}, "twenty");
  for (const VariantArray& a : {d.Keys(), d.Items()}) {
    EXPECT_EQ(a.lowerBound(), 0);
    EXPECT_EQ(a.upperBound(), 1);
  }
  EXPECT_EQ(d.Keys().at(1).toInt32(), 20);
  EXPECT_EQ(d.Items().at(1).toText(), "twenty");
}

TEST(Dictionary, RemoveAllEmptiesTheDictionary) {
  Dictionary d;
  d.Add("a", 1);
  d.Add("b", 2);
  d.RemoveAll();
  EXPECT_EQ(d.Count(), 0);
  EXPECT_FALSE(d.Exists("a"));
  EXPECT_EQ(d.Keys().upperBound(), -1);
  // This would raise a duplicate error if RemoveAll had left the old key behind in the lookup.
  d.Add("a", 3);
  EXPECT_EQ(d.Item("a").toInt32(), 3);
}

// The mode decides which keys are equal. Switching it with entries present could make stored keys
// such as "a" and "A" collide, so it is refused and the old mode stays in force until RemoveAll.
TEST(Dictionary, CompareModeChangesOnlyWhileEmpty) {
  Dictionary d;
  EXPECT_EQ(d.compareMode(), CompareMode::Binary);
  d.setCompareMode(CompareMode::Text);
  EXPECT_EQ(d.compareMode(), CompareMode::Text);
  d.Add("a", 1);
  EXPECT_EQ(errorOf([&] { d.setCompareMode(CompareMode::Binary); }), vberr::kInvalidProcedureCall);
  EXPECT_EQ(d.compareMode(), CompareMode::Text);
  EXPECT_TRUE(d.Exists("A"));
  d.RemoveAll();
  d.setCompareMode(CompareMode::Binary);
  d.Add("a", 1);
  EXPECT_FALSE(d.Exists("A"));
}

// An array or a missing argument is a type mismatch, and the refused Add leaves no entry behind.
TEST(Dictionary, KeysThatCannotBeKeys) {
  Dictionary d;
  Variant array(VariantArray(std::vector<Variant>{Variant(1)}));
  EXPECT_EQ(errorOf([&] { d.Add(array, 1); }), vberr::kTypeMismatch);
  EXPECT_EQ(errorOf([&] { d.Add(Variant::missing(), 1); }), vberr::kTypeMismatch);
  EXPECT_EQ(d.Count(), 0);
}

// The Variant shares the object instead of copying it, so what is added through the outer
// dictionary shows up in inner.
TEST(Dictionary, ItemsHoldObjectsByReference) {
  auto outer = Dictionary::create();
  auto inner = Dictionary::create();
  outer->Add("inner", Variant(inner));
  outer->Item("inner").as<Dictionary>()->Add("x", 1);
  EXPECT_EQ(inner->Count(), 1);
  EXPECT_EQ(outer->Item("inner").toObject(), inner);
  EXPECT_EQ(Variant(outer).typeName(), "Dictionary");
}

// ---- Collection -----------------------------------------------------------------------------

TEST(Collection, OneBasedPositionsInInsertionOrder) {
  Collection c;
  c.Add("a");
  c.Add("b", "KeyB");
  c.Add("c");
  EXPECT_EQ(c.Count(), 3);
  struct Case {
    Variant index;
    std::string item;
  };
  // A number of any type is a position, 3.0 included, while a text is a key, found whatever its
  // case.
  for (const auto& k : std::vector<Case>{{Variant(int32_t{1}), "a"},
                                         {Variant(int16_t{2}), "b"},
                                         {Variant(3.0), "c"},
                                         {Variant(uint8_t{1}), "a"},
                                         {Variant("keyb"), "b"}}) {
    SCOPED_TRACE(k.item);
    EXPECT_EQ(c.Item(k.index).toText(), k.item);
  }
}

// Positions and keys fail with different errors. The text "1" is a key and does not reach the
// first item, and Null has an error of its own. Item and Remove must agree on each case, and no
// failed Remove may change the count.
TEST(Collection, MissingIndexesAndKeys) {
  Collection c;
  c.Add("a", "one");
  struct Case {
    std::string label;
    Variant indexOrKey;
    int32_t error;
  };
  for (const auto& k : std::vector<Case>{{"index 0", Variant(0), vberr::kSubscriptOutOfRange},
                                         {"index past the end", Variant(2), vberr::kSubscriptOutOfRange},
                                         {"negative index", Variant(-1), vberr::kSubscriptOutOfRange},
                                         {"missing key", Variant("two"), vberr::kInvalidProcedureCall},
                                         {"numeric text is a key", Variant("1"), vberr::kInvalidProcedureCall},
                                         {"Null", Variant::null(), vberr::kInvalidUseOfNull}}) {
    SCOPED_TRACE(k.label);
    EXPECT_EQ(errorOf([&] { (void)c.Item(k.indexOrKey); }), k.error);
    EXPECT_EQ(errorOf([&] { c.Remove(k.indexOrKey); }), k.error);
  }
  EXPECT_EQ(c.Count(), 1);
  EXPECT_EQ(errorOf([] { (void)Collection().Item(1); }), vberr::kSubscriptOutOfRange);
}

TEST(Collection, KeysIgnoreCaseAndMustBeUnique) {
  Collection c;
  c.Add(1, "Name");
  EXPECT_TRUE(c.ContainsKey("NAME"));
  EXPECT_TRUE(c.ContainsKey("name"));
  EXPECT_FALSE(c.ContainsKey("name "));
  // The empty text matches no key.
  EXPECT_FALSE(c.ContainsKey(""));
  EXPECT_EQ(c.Item("nAmE").toInt32(), 1);
  EXPECT_EQ(errorOf([&] { c.Add(2, "NAME"); }), vberr::kDuplicateKey);
  EXPECT_EQ(c.Count(), 1);
  // Items without keys may be added any number of times.
  c.Add(3);
  c.Add(4);
  EXPECT_EQ(c.Count(), 3);
}

// From a, b, c, d the key "b" removes the second item, which moves c to position 2. Removing
// position 1 then leaves c and d at 1 and 2. The keys must keep pointing at their items through
// both shifts.
TEST(Collection, RemoveByKeyAndByIndexShiftsPositions) {
  Collection c;
  c.Add("a", "A");
  c.Add("b", "B");
  c.Add("c", "C");
  c.Add("d");
  c.Remove("b");
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.Item(2).toText(), "c");
  EXPECT_FALSE(c.ContainsKey("B"));
  c.Remove(1);
  EXPECT_EQ(c.Item(1).toText(), "c");
  EXPECT_EQ(c.Item("C").toText(), "c");
  EXPECT_EQ(c.Item(2).toText(), "d");
  // A removed key may be used again.
  c.Add("a2", "A");
  EXPECT_EQ(c.Item("a").toText(), "a2");
  // The reused key brings back no old position: its item is appended at the end.
  EXPECT_EQ(c.items().back().toText(), "a2");
}

// Null and arrays are valid items, though Null is refused as an index. The two items without a key
// are reached by position.
TEST(Collection, ItemsOfAnyKind) {
  Collection c;
  auto d = Dictionary::create();
  c.Add(Variant(d), "dict");
  c.Add(Variant::null());
  c.Add(Variant(VariantArray(std::vector<Variant>{Variant(1)})));
  EXPECT_EQ(c.Item("DICT").toObject(), d);
  EXPECT_TRUE(c.Item(2).isNull());
  EXPECT_TRUE(c.Item(3).isArray());
  EXPECT_EQ(Variant(Collection::create()).typeName(), "Collection");
}

}  // namespace
}  // namespace stovial
