/*
 * Checks calls made by name: a small automation class binds its methods into a type library, and
 * invoke() looks one up there, converts the Variant arguments to the C++ parameter types and hands
 * the result back as a Variant. By-reference results travel back through the caller's argument
 * list. Failed lookups and conversions are compared by error number, which errorNumberOf takes
 * from the exception.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/automation.h"
#include "platform/dictionary.h"

namespace stovial {
namespace {

class Calculator : public AutomationObject {
 public:
  // Built once on first use and kept until the program ends, so typeLibrary() can hand out its
  // address. The order of the add calls is the order describe() prints.
  static const TypeLibrary& library() {
    static const TypeLibrary lib = [] {
      TypeLibrary l("Calculator", {"{00000000-0000-0000-0000-000000000001}"});
      l.add(bindMethod("Add", &Calculator::Add, {"a", "b"}));
      l.add(bindMethod("Swap", &Calculator::Swap, {"x", "y"}));
      // The final 1 leaves extra optional; a plain Variant does not show that by its type, as
      // Count's std::optional does.
      l.add(bindMethod("Describe", &Calculator::Describe, {"name", "extra"}, 1));
      l.add(bindMethod("Count", &Calculator::Count, {"limit"}));
      l.add(bindMethod("Fill", &Calculator::Fill, {"target"}));
      return l;
    }();
    return lib;
  }
  const TypeLibrary* typeLibrary() const override { return &library(); }

  int32_t Add(int32_t a, int32_t b) { return a + b; }
  // The old text is copied before x is overwritten, because y takes its length: "hello" and 42
  // become "42" and 5.
  void Swap(std::string& x, int32_t& y) {
    std::string old = x;
    x = std::to_string(y);
    y = static_cast<int32_t>(old.size());
  }
  std::string Describe(std::string name, Variant extra) {
    return extra.isMissing() ? name + " (no extra)" : name + " " + extra.toText();
  }
  int16_t Count(std::optional<int32_t> limit) { return static_cast<int16_t>(limit ? *limit : -1); }
  bool Fill(DictionaryPtr& target) {
    target = Dictionary::create();
    target->Add("k", "v");
    return true;
  }
};

// Gives 0 when f raises nothing, so an expected error that never comes shows as a mismatch. Other
// exception types pass through.
int32_t errorNumberOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const AutomationError& e) {
    return e.number();
  }
  return 0;
}

TEST(Dispatch, CallsByNameWithoutRegardToCase) {
  Calculator calc;
  EXPECT_EQ(calc.invoke("add", {Variant(2), Variant("3")}).toInt32(), 5);
  // The half goes to the even neighbour, so 2.5 becomes 2 and the sum is 2, not 3.
  EXPECT_EQ(calc.invoke("ADD", {Variant(2.5), Variant(0)}).toInt32(), 2);  // CLng of 2.5
}

TEST(Dispatch, WritesByReferenceValuesBack) {
  Calculator calc;
  Arguments args{Variant("hello"), Variant(42)};
  calc.invoke("Swap", args);
  EXPECT_EQ(args[0].toText(), "42");
  EXPECT_EQ(args[1].toInt32(), 5);

  Arguments out{Variant()};
  EXPECT_TRUE(calc.invoke("Fill", out).toBool());
  auto dict = out[0].as<Dictionary>();
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict->Item("k").toText(), "v");
}

TEST(Dispatch, OptionalArgumentsMayBeOmitted) {
  Calculator calc;
  EXPECT_EQ(calc.invoke("Describe", {Variant("a")}).toText(), "a (no extra)");
  EXPECT_EQ(calc.invoke("Describe", {Variant("a"), Variant::missing()}).toText(), "a (no extra)");
  EXPECT_EQ(calc.invoke("Describe", {Variant("a"), Variant(1)}).toText(), "a 1");
  EXPECT_EQ(calc.invoke("Count", {}).toInt32(), -1);
  EXPECT_EQ(calc.invoke("Count", {Variant(7)}).toInt32(), 7);
}

TEST(Dispatch, PlatformErrorsForBadCalls) {
  Calculator calc;
  EXPECT_EQ(errorNumberOf([&] { calc.invoke("Subtract", {}); }), vberr::kMemberNotFound);
  EXPECT_EQ(errorNumberOf([&] { calc.invoke("Add", {Variant(1)}); }), vberr::kWrongArgumentCount);
  EXPECT_EQ(errorNumberOf([&] {
              calc.invoke("Add", {Variant(1), Variant(2), Variant(3)});
            }),
            vberr::kWrongArgumentCount);
  // Two arguments are passed, but a missing one for a required parameter counts as not given.
  EXPECT_EQ(errorNumberOf([&] { calc.invoke("Add", {Variant::missing(), Variant(2)}); }), vberr::kWrongArgumentCount);
  EXPECT_EQ(errorNumberOf([&] { calc.invoke("Add", {Variant("x"), Variant(2)}); }), vberr::kTypeMismatch);
  // 3e9 is a number but lies above 2147483647, the largest 32-bit value, hence overflow and not a
  // type mismatch.
  EXPECT_EQ(errorNumberOf([&] { calc.invoke("Add", {Variant(3e9), Variant(2)}); }), vberr::kOverflow);
  AutomationObject plain;
  EXPECT_EQ(errorNumberOf([&] { plain.invoke("Add", {}); }), vberr::kMemberNotFound);
}

TEST(Dispatch, DescribesOperationsInInterfaceOrder) {
  EXPECT_EQ(Calculator::library().describe(),
            "#  Add(a: 32-bit, b: 32-bit) -> 32-bit\n"
            "#  Swap(x: text, by ref, y: 32-bit, by ref) -> none\n"
            "#  Describe(name: text, extra: Variant, optional) -> text\n"
            "#  Count(limit: 32-bit, optional) -> 16-bit\n"
            "#  Fill(target: Dictionary, by ref) -> Boolean\n");
}

TEST(Dispatch, AnswersItsInterfaceIdentities) {
  Calculator calc;
  EXPECT_TRUE(calc.queryInterface("{00000000-0000-0000-0000-000000000001}"));
  EXPECT_FALSE(calc.queryInterface("{00000000-0000-0000-0000-000000000002}"));
}

}  // namespace
}  // namespace stovial
