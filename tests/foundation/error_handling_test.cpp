/*
 * Pins down the error sink: the text it builds, what it logs and what it raises again. An error is
 * pending while a catch block is handling it; Err_HandleError called there logs it and raises it
 * wrapped, and called elsewhere it writes a note and returns. withTrap does the same around a body
 * and adds cleanup. The first test spells out the message layout in full, and later tests mostly
 * build their expected text with Err_FormatMessage, so a change of layout shows up there first.
 */
#include <gtest/gtest.h>

#include "foundation/lib_error_handling.h"
#include "support/test_host.h"

namespace stovial::foundation {
namespace {

const std::string kCrLf = "\r\n";

// Runs `f` and returns a copy of the error it raised. When nothing is raised the test is marked as
// failed but goes on, with an error numbered 0 and empty texts; exceptions of other types pass
// through.
AutomationError capture(const std::function<void()>& f) {
  try {
    f();
  } catch (const AutomationError& e) {
    return e;
  }
  ADD_FAILURE() << "nothing raised";
  return AutomationError(0, "", "");
}

TEST(ErrFormatMessage, BuildsTheWrappedText) {
  struct Case {
    int32_t number;
    Information info;
    std::string expected;
  };
  // The number is printed as unsigned hexadecimal without padding: -1 gives 0xFFFFFFFF and 9 gives
  // 0x9. Missing information leaves the INFO line out, while an empty text keeps it as " INFO: .";
  // a number such as 12 is turned into text.
  const Case cases[] = {
      {static_cast<int32_t>(0x800403F2), std::nullopt,
       kCrLf + "ERROR 0x800403F2" + kCrLf + " METHOD: L" + kCrLf + " DESC: D." + kCrLf},
      {static_cast<int32_t>(0x800403F1), Variant("more"),
       kCrLf + "ERROR 0x800403F1" + kCrLf + " METHOD: L" + kCrLf + " DESC: D." + kCrLf + " INFO: more." + kCrLf},
      {5, Variant(""), kCrLf + "ERROR 0x5" + kCrLf + " METHOD: L" + kCrLf + " DESC: D." + kCrLf + " INFO: ." + kCrLf},
      {-1, std::nullopt, kCrLf + "ERROR 0xFFFFFFFF" + kCrLf + " METHOD: L" + kCrLf + " DESC: D." + kCrLf},
      {9, Variant(12), kCrLf + "ERROR 0x9" + kCrLf + " METHOD: L" + kCrLf + " DESC: D." + kCrLf + " INFO: 12." + kCrLf},
      {0, std::nullopt, kCrLf + "ERROR 0x0" + kCrLf + " METHOD: L" + kCrLf + " DESC: D." + kCrLf},
  };
  for (const auto& c : cases) EXPECT_EQ(Err_FormatMessage("D", c.number, "L", c.info), c.expected) << c.number;
  // A description that ends in a full stop gets a second one.
  EXPECT_NE(Err_FormatMessage("Done.", 1, "L").find(" DESC: Done.."), std::string::npos);
}

class ErrorSink : public ::testing::Test {
 protected:
  testing::TestHost host_;
};

// Called outside a catch block, the sink has no error to raise. It logs the fixed text with number
// 0 and level 0, and the label serves as the source.
TEST_F(ErrorSink, NothingPendingWritesOneEntryAndReturns) {
  bool ranOn = false;
  Err_HandleError("Lib_Test.Notable", Variant("detail"));
  ranOn = true;
  EXPECT_TRUE(ranOn);
  ASSERT_EQ(host_.logEntries().size(), 1u);
  EXPECT_EQ(host_.logEntries()[0].source, "Lib_Test.Notable");
  EXPECT_EQ(host_.logEntries()[0].message,
            Err_FormatMessage("Not an actual error", 0, "Lib_Test.Notable", Variant("detail")));
  EXPECT_EQ(host_.logEntries()[0].level, 0);
}

// Number, source, help file and help context pass through unchanged; the description alone is
// replaced by the wrapped text.
TEST_F(ErrorSink, PendingErrorIsRaisedAgainWrapped) {
  ErrInfo original{static_cast<int32_t>(0x800403F1), "Stovial.Inner", "User is not authorized", "help.chm", 77};
  AutomationError e = capture([&] {
    try {
      throw AutomationError(original);
    } catch (...) {
      // Has to be called inside the handler, while the exception is still the current one. The
      // wrapped error leaves the catch block from here and is what `capture` receives.
      Err_HandleError("Stovial.User Authorization", Variant("user alice"));
    }
  });
  EXPECT_EQ(e.number(), static_cast<int32_t>(0x800403F1));
  EXPECT_EQ(e.source(), "Stovial.Inner");
  EXPECT_EQ(e.info().HelpFile, "help.chm");
  EXPECT_EQ(e.info().HelpContext, 77);
  EXPECT_EQ(e.description(), kCrLf + "ERROR 0x800403F1" + kCrLf + " METHOD: Stovial.User Authorization" + kCrLf +
                                 " DESC: User is not authorized." + kCrLf + " INFO: user alice." + kCrLf);
  // The logged message wraps the already wrapped text once more.
  ASSERT_EQ(host_.logEntries().size(), 1u);
  // With an error pending, the entry carries the source of the error and not the label.
  EXPECT_EQ(host_.logEntries()[0].source, "Stovial.Inner");
  EXPECT_EQ(host_.logEntries()[0].message,
            Err_FormatMessage(e.description(), e.number(), "Stovial.User Authorization", Variant("user alice")));
}

// The inner trap wraps "Type mismatch" first, and the outer one takes that whole message as its
// description. Both levels write to the log, hence two entries for one error.
TEST_F(ErrorSink, NestedTrapsWrapTheInnerText) {
  Trap inner{"Inner.Proc", {}, {}, false};
  Trap outer{"Outer.Proc", {}, {}, false};
  AutomationError e = capture(
      [&] { withTrap(outer, [&] { withTrap(inner, [&] { throw AutomationError(13, "VB", "Type mismatch"); }); }); });
  std::string innerText = Err_FormatMessage("Type mismatch", 13, "Inner.Proc");
  EXPECT_EQ(e.description(), Err_FormatMessage(innerText, 13, "Outer.Proc"));
  EXPECT_EQ(host_.logEntries().size(), 2u);
}

// Without a log component the entry cannot be written. That second failure must not take the place
// of the error being reported, which still arrives wrapped once with its own number.
TEST_F(ErrorSink, MissingLogComponentStillRaisesOnce) {
  host_.removeLog();
  AutomationError e = capture([&] {
    try {
      throw AutomationError(7, "src", "Out of memory");
    } catch (...) {
      Err_HandleError("L");
    }
  });
  EXPECT_EQ(e.description(), Err_FormatMessage("Out of memory", 7, "L"));
  EXPECT_NO_THROW(Err_HandleError("L"));  // nothing pending, nothing logged, no failure
}

TEST_F(ErrorSink, TrapCleansUpVotesAndInformsTheSink) {
  bool closed = false;
  AutomationError e = capture([&] {
    // The information is given as a function and ends up in the INFO part of the message, which
    // lets a caller report values it had when the body failed, such as the statement being run.
    // The body returns int, so the trap is also tried with a body that has a result.
    withTrap({"Lib_Test.Proc", [] { return Information("executing: 'x'"); }, [&] { closed = true; }, false},
             [&]() -> int { throw AutomationError(-2147217900, "Provider", "Syntax error"); });
  });
  EXPECT_TRUE(closed);
  EXPECT_EQ(e.description(),
            Err_FormatMessage("Syntax error", -2147217900, "Lib_Test.Proc", Variant("executing: 'x'")));
}

// An error raised by the cleanup gets out as it is, without label or wrapping, and error 5 of the
// body is lost. A cleanup that can fail therefore hides the reason for the failure.
TEST_F(ErrorSink, FailingCleanupReplacesTheError) {
  AutomationError e = capture([&] {
    withTrap({"L", {}, [] { throw AutomationError(91, "close", "Object variable not set"); }, false},
             [] { throw AutomationError(5, "body", "first"); });
  });
  EXPECT_EQ(e.number(), 91);
  EXPECT_EQ(e.description(), "Object variable not set");
}

// Fills `info` and returns instead of raising. Even with nothing pending the description is a full
// message, built around an empty text and the number 0.
TEST_F(ErrorSink, ErrGetErrorInfoWithNothingPending) {
  ErrInfo info;
  Err_GetErrorInfo("L", std::nullopt, info);
  EXPECT_EQ(info.Number, 0);
  EXPECT_EQ(info.Description, Err_FormatMessage("", 0, "L"));
}

// Reports whatever errors the test puts in it. It has both bases because the function under test
// takes a plain object, and the provider error interface is what sets a connection apart from the
// object at the end of the next test.
class FakeConnection : public AutomationObject, public ProviderErrorSource {
 public:
  std::vector<ProviderError> errors;
  std::vector<ProviderError> providerErrors() const override { return errors; }
};

// A null pointer, a connection without errors and an object that is no connection all give an
// empty text. Otherwise the errors follow in their stored order, counted from 1, with the
// provider's number in signed decimal between square brackets.
TEST(ErrGetConnectionErrors, ListsPendingProviderErrors) {
  FakeConnection connection;
  EXPECT_EQ(Err_GetConnectionErrors(nullptr), "");
  EXPECT_EQ(Err_GetConnectionErrors(&connection), "");
  connection.errors = {{"Invalid column name 'X'", -2147217900}, {"Statement not prepared", 8180}};
  EXPECT_EQ(
      Err_GetConnectionErrors(&connection),
      "Error(s) from connection object:  (1)Invalid column name 'X'[-2147217900] (2)Statement not prepared[8180]");
  AutomationObject notAConnection;
  EXPECT_EQ(Err_GetConnectionErrors(&notAConnection), "");
}

}  // namespace
}  // namespace stovial::foundation
