/*
 * Exercises the component host's transaction handling through small probe objects whose calls run
 * a test's lambda. A test creates a probe by its registered id, enlists journal-writing resources
 * in the current transaction from inside the call, votes, and then compares the journal, where the
 * order of "commit" and "rollback" entries shows how and when each transaction ended. The fixture
 * owns the host, the scope that makes it current and the journal that the resources refer to.
 * Later sections reuse it for votes in nested calls, units of work opened inside a call, read-only
 * sessions, effects that end after the resources, and reports to the operator.
 */
#include "platform/host.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/lib_mts.h"

namespace stovial {
namespace {

// A component with no behaviour of its own: the test supplies what happens during the call, so one
// class can be registered under several transaction attributes.
class Probe : public Component {
 public:
  void run(const std::function<void()>& body) {
    // inCall makes this object the running one while the body executes, which is what lets
    // currentTransaction and GetObjectContext inside the lambda answer for it. Calling the body
    // directly would leave both as they are outside the call.
    return inCall(*this, [&] { body(); });
  }
};

// Stands in for a database session. It keeps a reference to the journal, so the journal must
// outlive the transaction that holds the resource.
class FakeResource : public TransactionResource {
 public:
  explicit FakeResource(std::vector<std::string>& journal, std::string name)
      : journal_(journal), name_(std::move(name)) {}
  void commit() override { journal_.push_back(name_ + " commit"); }
  void rollback() override { journal_.push_back(name_ + " rollback"); }

 private:
  std::vector<std::string>& journal_;
  std::string name_;
};

class HostTransactions : public ::testing::Test {
 protected:
  HostTransactions() : scope_(host_) {
    // The three ids differ in their attribute alone, so a difference between two tests comes from
    // the attribute and not from the class.
    host_.registry().add("Test.Requires", TransactionAttribute::Requires, [] { return std::make_shared<Probe>(); });
    host_.registry().add("Test.Supports", TransactionAttribute::Supports, [] { return std::make_shared<Probe>(); });
    host_.registry().add("Test.None", TransactionAttribute::None, [] { return std::make_shared<Probe>(); });
  }

  // Creates the object without going through the running call's context. A requires-object made
  // this way starts its own transaction even inside another call, while one made by inner joins
  // the caller's.
  std::shared_ptr<Probe> plain(const std::string& progId) { return CreateObjectAs<Probe>(progId); }
  // Needs a running call, because GetObjectContext gives nothing outside one and its result is
  // used here directly.
  std::shared_ptr<Probe> inner(const std::string& progId) {
    return std::dynamic_pointer_cast<Probe>(GetObjectContext()->CreateInstance(progId));
  }
  // Enlists a fake resource in the running call's transaction.
  void enlist(const std::string& name) {
    auto transaction = currentTransaction();
    // A fatal assertion leaves this helper only. With no transaction the failure is recorded and
    // the test body carries on.
    ASSERT_TRUE(transaction);
    // The name is both the key within the transaction and the prefix of the journal entries, so
    // resource(name) and the journal speak of the same resource.
    transaction->enlist(name, std::make_shared<FakeResource>(journal_, name));
  }

  Host host_;
  // Declared after host_ so that it is built once the host exists and destroyed before the host
  // goes.
  HostScope scope_;
  std::vector<std::string> journal_;
};

// The transaction ends as run returns, so the journal is already complete when the expectation
// reads it.
TEST_F(HostTransactions, RootCommitsWhenItsCallReturns) {
  plain("Test.Requires")->run([&] {
    enlist("db");
    foundation::MTS_SetComplete();
  });
  EXPECT_EQ(journal_, std::vector<std::string>{"db commit"});
}

// Silence counts as consent: without a vote the result is the same as after an explicit complete.
TEST_F(HostTransactions, RootWithoutVoteCommits) {
  plain("Test.Requires")->run([&] { enlist("db"); });
  EXPECT_EQ(journal_, std::vector<std::string>{"db commit"});
}

TEST_F(HostTransactions, AbortVoteRollsBack) {
  plain("Test.Requires")->run([&] {
    enlist("db");
    foundation::MTS_SetAbort();
  });
  EXPECT_EQ(journal_, std::vector<std::string>{"db rollback"});
}

// A vote is a state that the next vote replaces. Abort followed by complete in the same call
// therefore commits.
TEST_F(HostTransactions, LastVoteDecides) {
  plain("Test.Requires")->run([&] {
    enlist("db");
    foundation::MTS_SetAbort();
    foundation::MTS_SetComplete();
  });
  EXPECT_EQ(journal_, std::vector<std::string>{"db commit"});
}

TEST_F(HostTransactions, ErrorEscapingTheRootRollsBack) {
  auto root = plain("Test.Requires");
  EXPECT_THROW(root->run([&] {
    enlist("db");
    // Voting complete before the throw shows that an error leaving the root outweighs the vote.
    foundation::MTS_SetComplete();
    throw AutomationError(5, "test", "boom");
  }),
               AutomationError);
  EXPECT_EQ(journal_, std::vector<std::string>{"db rollback"});
}

// The child is created through the context and so shares the root's transaction. Once its call has
// returned, its abort can't be undone by the root: the root's complete vote then ends in
// kTransactionAborted, raised out of run, so that the root's caller doesn't take the rollback for
// a success.
TEST_F(HostTransactions, InnerObjectJoinsAndItsAbortDoomsTheRoot) {
  auto root = plain("Test.Requires");
  try {
    root->run([&] {
      auto outer = currentTransaction();
      auto child = inner("Test.Requires");
      child->run([&] {
        EXPECT_EQ(currentTransaction(), outer);
        enlist("db");
        foundation::MTS_SetAbort();
      });
      // The mark is there as soon as the child's call returns, so a root can look at it before it
      // votes.
      EXPECT_TRUE(outer->doomed());
      foundation::MTS_SetComplete();
    });
    ADD_FAILURE() << "a doomed transaction was reported as a success";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), kTransactionAborted);
  }
  EXPECT_EQ(journal_, std::vector<std::string>{"db rollback"});
}

// A supports-object created through the context enlists in the root's transaction. Its complete
// vote ends nothing, which the empty journal inside the root's call proves.
TEST_F(HostTransactions, InnerCompleteLeavesTheRootToDecide) {
  plain("Test.Requires")->run([&] {
    inner("Test.Supports")->run([&] {
      enlist("db");
      foundation::MTS_SetComplete();
    });
    EXPECT_TRUE(journal_.empty());  // nothing ends before the root's call returns
  });
  EXPECT_EQ(journal_, std::vector<std::string>{"db commit"});
}

// Two independent transactions nest here. The inner root commits when its own call returns, while
// the outer one is still open, and the later abort reaches "outer" alone.
TEST_F(HostTransactions, PlainRequiresObjectStartsItsOwn) {
  plain("Test.Requires")->run([&] {
    auto outer = currentTransaction();
    enlist("outer");
    plain("Test.Requires")->run([&] {
      EXPECT_NE(currentTransaction(), outer);
      enlist("own");
    });
    EXPECT_EQ(journal_, std::vector<std::string>{"own commit"});
    foundation::MTS_SetAbort();
  });
  // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
  // separate macro arguments.
  EXPECT_EQ(journal_, (std::vector<std::string>{"own commit", "outer rollback"}));
}

// A context and a transaction are separate things: the supports-object has the first without the
// second when no caller brings a transaction.
TEST_F(HostTransactions, PlainSupportsObjectHasNone) {
  plain("Test.Supports")->run([&] {
    EXPECT_TRUE(GetObjectContext());
    EXPECT_FALSE(currentTransaction());
    EXPECT_FALSE(GetObjectContext()->IsInTransaction());
    // A requires-object it creates through its context becomes a root of its own.
    inner("Test.Requires")->run([&] { enlist("child"); });
    EXPECT_EQ(journal_, std::vector<std::string>{"child commit"});
  });
}

// Going through the context isn't enough to join: the attribute None keeps the object out of the
// caller's transaction even though one is running.
TEST_F(HostTransactions, NoneObjectCreatedThroughContextHasNoTransaction) {
  plain("Test.Requires")->run([&] { inner("Test.None")->run([&] { EXPECT_FALSE(currentTransaction()); }); });
}

// Neither the transaction nor the vote survives the call. The abort of the first run rolls back
// "first", and the second run on the same object starts afresh and commits without voting.
TEST_F(HostTransactions, EachOutermostCallOfTheRootIsItsOwnTransaction) {
  auto root = plain("Test.Requires");
  root->run([&] {
    enlist("first");
    foundation::MTS_SetAbort();
  });
  root->run([&] { enlist("second"); });
  EXPECT_EQ(journal_, (std::vector<std::string>{"first rollback", "second commit"}));
}

// A unit is decided when its body ends: a normal return commits it at once, an error rolls it back
// and travels on to the caller. Both happen while the outer transaction is still open, and neither
// changes its outcome.
TEST_F(HostTransactions, NewTransactionUnitEndsOnItsOwn) {
  plain("Test.Requires")->run([&] {
    enlist("outer");
    runInNewTransaction([&] { enlist("unit-1"); });
    EXPECT_THROW(runInNewTransaction([&] {
                   enlist("unit-2");
                   throw AutomationError(5, "test", "item failed");
                 }),
                 AutomationError);
    EXPECT_EQ(journal_, (std::vector<std::string>{"unit-1 commit", "unit-2 rollback"}));
  });
  EXPECT_EQ(journal_.back(), "outer commit");
}

// With no call running there is nobody to vote for. Both votes must return quietly, and they must
// not create a context or a transaction.
TEST_F(HostTransactions, VotesOutsideAnyContextDoNothing) {
  EXPECT_FALSE(GetObjectContext());
  foundation::MTS_SetAbort();
  foundation::MTS_SetComplete();
  EXPECT_FALSE(currentTransaction());
}

TEST_F(HostTransactions, FailingCommitRollsBackTheRestAndRaises) {
  // Its rollback writes nothing, so whatever the journal holds afterwards is about the other
  // resource.
  struct FailingResource : TransactionResource {
    void commit() override { throw AutomationError(-1, "db", "disk full"); }
    void rollback() override {}
  };
  auto root = plain("Test.Requires");
  EXPECT_THROW(root->run([&] {
    currentTransaction()->enlist("bad", std::make_shared<FailingResource>());
    enlist("good");
  }),
               AutomationError);
  // "bad" fails before "good" has had its turn, so "good" is rolled back and never shows a commit.
  EXPECT_EQ(journal_, std::vector<std::string>{"good rollback"});
}

// An id that was never registered in this host raises an error; the caller doesn't have to test
// for an empty object.
TEST_F(HostTransactions, UnknownProgIdRaises429) {
  try {
    CreateObject("No.Such");
    FAIL();
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), 429);
  }
}

TEST_F(HostTransactions, ApplicationObjectThroughTheContext) {
  host_.application()->SetValue("I18NMessageManager", Variant("texts"));
  plain("Test.Supports")->run([&] {
    auto app = GetObjectContext()->Item("Application").as<ApplicationObject>();
    ASSERT_TRUE(app);
    // Stored with capitals and read in lower case: the names of application values are matched
    // without regard to case. It also shows that the object found through the context is the
    // host's own application object.
    EXPECT_EQ(app->Value("i18nmessagemanager").toText(), "texts");
  });
}

}  // namespace
}  // namespace stovial

namespace stovial {
namespace {

// A resource that always claims to block other writers, while the test chooses whether it has
// changed data. The pair of answers decides its fate when a new unit starts: a blocking resource
// without changes can end early, one with changes has to wait for its transaction.
class ReadOnlyLock : public TransactionResource {
 public:
  ReadOnlyLock(std::vector<std::string>& journal, std::string name, bool wrote)
      : journal_(journal), name_(std::move(name)), wrote_(wrote) {}
  void commit() override { journal_.push_back(name_ + " commit"); }
  void rollback() override { journal_.push_back(name_ + " rollback"); }
  bool changedData() const override { return wrote_; }
  bool blocksOtherWriters() const override { return true; }

 private:
  std::vector<std::string>& journal_;
  std::string name_;
  bool wrote_;
};

// A unit that writes could otherwise wait for a lock held by the very call that started it. So
// "read", which blocks writers but changed nothing, commits before the unit's body runs. "written"
// has changes to protect and "server" blocks nobody, so both stay until the outer call ends.
TEST_F(HostTransactions, NewUnitEndsTheCallersReadOnlyWriterLocksFirst) {
  plain("Test.Requires")->run([&] {
    auto outer = currentTransaction();
    outer->enlist("read", std::make_shared<ReadOnlyLock>(journal_, "read", false));
    outer->enlist("written", std::make_shared<ReadOnlyLock>(journal_, "written", true));
    enlist("server");  // blocks no other writer: stays
    runInNewTransaction([&] { EXPECT_EQ(journal_, std::vector<std::string>{"read commit"}); });
    // An ended resource also leaves its transaction. That is why the final journal shows "read
    // commit" once and not a second time at the outer end.
    EXPECT_FALSE(outer->resource("read"));
    EXPECT_TRUE(outer->resource("written"));
  });
  EXPECT_EQ(journal_, (std::vector<std::string>{"read commit", "written commit", "server commit"}));
}

// The same early end, asked for directly and without opening a unit. The transaction itself goes
// on: the call still sees the same one, and "written" commits with it later.
TEST_F(HostTransactions, EndingTheReadOnlySessionsLeavesTheCallInItsTransaction) {
  plain("Test.Requires")->run([&] {
    auto outer = currentTransaction();
    outer->enlist("read", std::make_shared<ReadOnlyLock>(journal_, "read", false));
    outer->enlist("written", std::make_shared<ReadOnlyLock>(journal_, "written", true));
    endReadOnlySessions();
    EXPECT_EQ(journal_, std::vector<std::string>{"read commit"});
    EXPECT_FALSE(outer->resource("read"));
    EXPECT_TRUE(outer->resource("written"));
    EXPECT_EQ(currentTransaction(), outer);
  });
  EXPECT_EQ(journal_, (std::vector<std::string>{"read commit", "written commit"}));
  EXPECT_NO_THROW(endReadOnlySessions()) << "outside any call: nothing to end";
}

}  // namespace
}  // namespace stovial

namespace stovial {
namespace {

// How a call's transaction ends: the journal of its one resource, and whether the call raised
// "transaction aborted".
struct Outcome {
  std::string journal;
  bool aborted = false;
};

// The using declaration makes inner public. The case lambdas below receive the fixture as a
// HostVotes reference, and through a reference to the base class a derived test may not reach a
// protected member.
class HostVotes : public HostTransactions {
 public:
  using HostTransactions::inner;

 protected:
  // Runs the body in the outermost call of a new root with a single resource enlisted. The body
  // receives the root so that it can call the same object again. Clearing the journal first lets
  // one test use this for several cases.
  Outcome outcome(const std::function<void(Probe& root)>& body) {
    journal_.clear();
    auto root = plain("Test.Requires");
    Outcome result;
    try {
      root->run([&] {
        enlist("db");
        body(*root);
      });
    } catch (const AutomationError& e) {
      // Other automation errors fail the test here and show their description, so they can't pass
      // for an aborted transaction unnoticed.
      EXPECT_EQ(e.number(), kTransactionAborted) << e.description();
      result.aborted = true;
    }
    // The check for an empty journal is needed because back() on an empty vector is undefined. An
    // empty string then means that the resource was never ended.
    result.journal = journal_.empty() ? "" : journal_.back();
    return result;
  }
};

// Votes belong to an object and count when its outermost call returns, so calls nested on the same
// object merely replace one another's vote. An abort that stands when another object's call
// returns dooms the shared transaction. An error is raised only where the root wanted a commit and
// can't have it, which is why the two columns for journal and error vary separately.
TEST_F(HostVotes, TheLastVoteOfAnObjectsOutermostCallDecides) {
  using foundation::MTS_SetAbort;
  using foundation::MTS_SetComplete;
  struct Case {
    const char* what;
    std::function<void(HostVotes&, Probe&)> body;
    const char* journal;
    bool aborted;
  };
  const Case cases[] =
      {
          {"same-object inner abort, outer complete",
           [](HostVotes&, Probe& root) {
    // This call is nested in the root's own outermost call, so the complete that follows replaces
    // its abort and the transaction commits.
    root.run([] { MTS_SetAbort(); });
    MTS_SetComplete();
           },
           "db commit", false},
          {"same-object inner complete, outer abort",
           [](HostVotes&, Probe& root) {
    root.run([] { MTS_SetComplete(); });
    MTS_SetAbort();
           },
           "db rollback", false},
             {"same-object inner abort, outer silent",
              [](HostVotes&, Probe& root) { root.run([] { MTS_SetAbort(); }); }, "db rollback", false},
             {"sub-object abort, root complete",
              [](HostVotes& t, Probe&) {
    // The child's outermost call ends with the abort standing. The root's complete comes too late
    // and turns into an error.
    t.inner("Test.Supports")->run([] { MTS_SetAbort(); });
    MTS_SetComplete();
              },
              "db rollback", true},
      {"sub-object abort then complete in its nested call",
       [](HostVotes& t, Probe&) {
    auto child = t.inner("Test.Requires");
    child->run([&] {
      MTS_SetAbort();
      // Still inside the child's outermost call, so this vote replaces the abort before it takes
      // effect. The root stays silent and the transaction commits.
      child->run([] { MTS_SetComplete(); });
    });
       },
       "db commit", false},
      {"sub-object abort, root abort",
       [](HostVotes& t, Probe&) {
    t.inner("Test.Requires")->run([] { MTS_SetAbort(); });
    // The root asks for the rollback itself, so it gets what it wanted and no error is raised,
    // although the child had aborted already.
    MTS_SetAbort();
       },
       "db rollback", false},
      };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = outcome([&](Probe& root) { c.body(*this, root); });
    EXPECT_EQ(o.journal, c.journal);
    EXPECT_EQ(o.aborted, c.aborted);
  }
}

// While a unit is open it takes the place of the transaction an object was working in, for the
// root called again as well as for a child that had joined earlier. Otherwise work done through
// such objects would be written in the outer transaction and survive the rollback of its item.
TEST_F(HostVotes, AUnitCoversCallsOnObjectsAlreadyInACall) {
  auto root = plain("Test.Requires");
  std::shared_ptr<Probe> child;
  root->run([&] {
    auto outer = currentTransaction();
    child = inner("Test.Requires");  // joined the outer transaction before the units
    for (const char* item : {"first", "second"}) {
      try {
        runInNewTransaction([&] {
          auto unit = currentTransaction();
          root->run([&] {
            EXPECT_EQ(currentTransaction(), unit);
            enlist(item);
          });
          child->run([&] { EXPECT_EQ(currentTransaction(), unit); });
          // The second item fails after its work is done, so one pass shows a commit and the other
          // a rollback of the same steps.
          if (std::string(item) == "second") throw AutomationError(5, "test", "item failed");
        });
      } catch (const AutomationError&) {
      }
      // The item was enlisted in the unit, so the outer transaction never held it, whichever way
      // the unit ended.
      EXPECT_FALSE(outer->resource(item));
    }
    EXPECT_EQ(journal_, (std::vector<std::string>{"first commit", "second rollback"}));
    enlist("outer");
  });
  EXPECT_EQ(journal_.back(), "outer commit");
}

TEST_F(HostVotes, AnAbortInsideAUnitEndsTheUnitOnly) {
  auto root = plain("Test.Requires");
  root->run([&] {
    enlist("outer");
    // The same object votes abort in the unit: the unit rolls back without an error.
    EXPECT_TRUE(runInNewTransaction([&] { enlist("kept"); }));
    // The abort comes from a nested call on the root object while the unit's own body ends
    // normally. The unit can't commit as asked, so it rolls back and raises an error.
    EXPECT_THROW(runInNewTransaction([&] {
                   enlist("dropped");
                   root->run([] { foundation::MTS_SetAbort(); });
                 }),
                 AutomationError);
    // Here the unit's body casts the vote itself. That is a wish and not a failure, so the unit
    // rolls back and reports it by returning false.
    EXPECT_FALSE(runInNewTransaction([&] {
      enlist("voted");
      foundation::MTS_SetAbort();
    }));
    EXPECT_FALSE(currentTransaction()->doomed());
  });
  EXPECT_EQ(journal_, (std::vector<std::string>{"kept commit", "dropped rollback", "voted rollback", "outer commit"}));
}

// A supports-object created outside any transaction isn't bound to that state. Each call takes the
// transaction of whoever makes it: none at first, then the root's, then the unit's.
TEST_F(HostVotes, APlainSupportsObjectWorksInItsCallersTransaction) {
  auto helper = plain("Test.Supports");
  helper->run([&] { EXPECT_FALSE(currentTransaction()); });
  plain("Test.Requires")->run([&] {
    auto outer = currentTransaction();
    helper->run([&] {
      EXPECT_EQ(currentTransaction(), outer);
      enlist("helper");
    });
    runInNewTransaction([&] {
      auto unit = currentTransaction();
      helper->run([&] { EXPECT_EQ(currentTransaction(), unit); });
    });
  });
  EXPECT_EQ(journal_, std::vector<std::string>{"helper commit"});
}

// An object created inside a unit belongs to that unit's transaction. After the unit has ended the
// object could only work without a transaction, so the call is refused before its body runs.
TEST_F(HostVotes, AnObjectOfAnEndedUnitRefusesCalls) {
  plain("Test.Requires")->run([&] {
    std::shared_ptr<Probe> made;
    runInNewTransaction([&] { made = inner("Test.Supports"); });
    try {
      made->run([] { ADD_FAILURE() << "ran without its transaction"; });
      ADD_FAILURE() << "no error";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), kTransactionEnded);
      EXPECT_NE(e.description().find("unit of work"), std::string::npos) << e.description();
    }
  });
}

}  // namespace
}  // namespace stovial

namespace stovial {
namespace {

// A resource or effect that writes what happens to it into a journal.
class JournalResource : public TransactionResource {
 public:
  JournalResource(std::vector<std::string>& journal, std::string name, bool wrote, bool failsCommit = false)
      : journal_(journal), name_(std::move(name)), wrote_(wrote), failsCommit_(failsCommit) {}
  void commit() override {
    // Raised before the journal is written, so a failed commit leaves no entry of its own.
    if (failsCommit_) throw AutomationError(-1, "db", "disk full");
    journal_.push_back(name_ + " commit");
  }
  void rollback() override { journal_.push_back(name_ + " rollback"); }
  bool changedData() const override { return wrote_; }

 private:
  std::vector<std::string>& journal_;
  std::string name_;
  bool wrote_, failsCommit_;
};

// Both methods are noexcept, as an effect runs when the outcome is already settled. An exception
// leaving one would terminate the program.
class JournalEffect : public TransactionEffect {
 public:
  JournalEffect(std::vector<std::string>& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  void commit() noexcept override { journal_.push_back(name_ + " commit"); }
  void rollback() noexcept override { journal_.push_back(name_ + " rollback"); }

 private:
  std::vector<std::string>& journal_;
  std::string name_;
};

// The members are added as mail-1, writer-1, reader, mail-2, writer-2, an order that matches none
// of the expected journals. Readers end first, then the writers in the order enlisted, then the
// effects in theirs. When writer-2 fails, the reader and writer-1 have already committed and stay
// so, writer-2 gets no rollback, and the effects roll back because the transaction as a whole did
// not succeed.
TEST_F(HostTransactions, ReadersEndFirstTheWritersLastAndTheEffectsAfterThem) {
  struct Case {
    const char* what;
    bool abort;
    bool secondWriterFails;
    std::vector<std::string> journal;
  };
  const Case cases[] = {
      {"commit",
       false,
       false,
       {"reader commit", "writer-1 commit", "writer-2 commit", "mail-1 commit", "mail-2 commit"}},
      {"rollback",
       true,
       false,
       {"reader rollback", "writer-1 rollback", "writer-2 rollback", "mail-1 rollback", "mail-2 rollback"}},
      {"failing commit", false, true, {"reader commit", "writer-1 commit", "mail-1 rollback", "mail-2 rollback"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    journal_.clear();
    auto body = [&] {
      auto t = currentTransaction();
      t->addEffect(std::make_shared<JournalEffect>(journal_, "mail-1"));
      t->enlist("writer-1", std::make_shared<JournalResource>(journal_, "writer-1", true));
      t->enlist("reader", std::make_shared<JournalResource>(journal_, "reader", false));
      t->addEffect(std::make_shared<JournalEffect>(journal_, "mail-2"));
      t->enlist("writer-2", std::make_shared<JournalResource>(journal_, "writer-2", true, c.secondWriterFails));
      if (c.abort) foundation::MTS_SetAbort();
    };
    if (c.secondWriterFails)
      EXPECT_THROW(plain("Test.Requires")->run(body), AutomationError);
    else
      plain("Test.Requires")->run(body);
    EXPECT_EQ(journal_, c.journal);
  }
}

TEST_F(HostTransactions, EffectsOfATransactionThatNeverEndedRollBackAndAnEndedOneTakesNoMore) {
  {
    // Destroyed at the end of this block without having been ended, which must count as a rollback
    // for its effects.
    Transaction t;
    t.addEffect(std::make_shared<JournalEffect>(journal_, "mail"));
  }
  EXPECT_EQ(journal_, std::vector<std::string>{"mail rollback"});
  Transaction ended;
  ended.end(true);
  try {
    ended.addEffect(std::make_shared<JournalEffect>(journal_, "late"));
    ADD_FAILURE() << "an ended transaction took an effect";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), kTransactionEnded);
  }
}

// currentTransaction answers for the running object and is empty in a call with the attribute
// None. innermostTransaction looks outwards past such calls to the nearest one that has a
// transaction: here the root's at first, then the unit's or the nested root's while one of them is
// open.
TEST_F(HostTransactions, TheInnermostTransactionIsFoundPastCallsWithoutOne) {
  EXPECT_FALSE(innermostTransaction());
  plain("Test.None")->run([&] { EXPECT_FALSE(innermostTransaction()); });
  plain("Test.Requires")->run([&] {
    auto root = currentTransaction();
    auto none = inner("Test.None");
    none->run([&] {
      EXPECT_FALSE(currentTransaction());
      EXPECT_EQ(innermostTransaction(), root);
      plain("Test.Supports")->run([&] { EXPECT_EQ(innermostTransaction(), root); });
      runInNewTransaction([&] {
        auto unit = currentTransaction();
        none->run([&] { EXPECT_EQ(innermostTransaction(), unit); });
      });
      plain("Test.Requires")->run([&] {
        auto own = currentTransaction();
        none->run([&] { EXPECT_EQ(innermostTransaction(), own); });
      });
    });
  });
}

// A report must not get lost or raise. "one" reaches the host's function. "fails" makes that
// function throw, and "two" goes to a host that has none, so both end up on standard error as
// "warning: source: message".
TEST_F(HostTransactions, ReportsToTheOperatorGoToTheHostsReportOrStandardError) {
  std::vector<std::string> reports;
  host_.setOperatorReport([&](const std::string& source, const std::string& message) {
    if (message == "fails") throw AutomationError(-1, "log", "cannot write");
    reports.push_back(source + ": " + message);
  });
  ::testing::internal::CaptureStderr();
  reportToOperator("Test", "one");
  reportToOperator("Test", "fails");
  {
    Host other;  // no report set
    // Puts the other host in front of the fixture's host until the block ends.
    HostScope scope(other);
    reportToOperator("Other", "two");
  }
  std::string standardError = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(reports, std::vector<std::string>{"Test: one"});
  EXPECT_EQ(standardError, "warning: Test: fails\nwarning: Other: two\n");
}

}  // namespace
}  // namespace stovial
