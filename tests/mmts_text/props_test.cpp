// The session property string reader: tokenizers and key lookup.
#include <gtest/gtest.h>

#include "tests/mmts_text/text_harness.h"

namespace ostrel::testing::text {
namespace {

using MMTS::GetKeyToken;
using MMTS::GetPropsValue;
using MMTS::GetValueToken;
using MMTS::SplitToken;

// Tests the session property reader from its smallest part up: first the cut at a delimiter, then
// key and value tokens, then whole lookups by key. The tokenizers take their text by reference and
// leave the unread rest in it, so a walk over a string alternates key and value calls on one
// variable. Lookups get the string from a fake session store, which the tests register on a
// recording host with addStore. Every test of the fixture starts with a fixed locale and no
// pending error, and must end with no object of the fixture's host alive.
class PropsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    automation::setLocaleForTesting("en-US");
    automation::clearPendingError();
  }
  void TearDown() override {
    automation::clearPendingError();
    EXPECT_EQ(host.live(), 0);
  }
  RecordingHost host;
};

struct Cut {
  std::u16string text;
  std::u16string delimiter;
  // What the call returns; the delimiter itself belongs to neither piece nor rest.
  std::u16string piece;
  // What the call leaves behind in its text argument.
  std::u16string rest;
};

// Without a delimiter the whole text is the piece and the rest is empty. The empty text and a lone
// "=" therefore look the same to the caller: both give two empty strings.
TEST_F(PropsTest, SplitTokenCutsAtTheFirstDelimiterInAnyWidth) {
  const Cut cases[] = {
      {u"abc", u"=", u"abc", u""},
      {u"=abc", u"=", u"", u"abc"},
      {u"a=b=c", u"=", u"a", u"b=c"},
      {u"=", u"=", u"", u""},
      {u"", u"=", u"", u""},
      {u" a = b ", u"=", u" a ", u" b "},
      {u"a\uFF1Db", u"=", u"a", u"b"},      // full-width equals sign
      {u"x\uFF1By;z", u";", u"x", u"y;z"},  // full-width semicolon comes first
      {u"x;y\uFF1Bz", u";", u"x", u"y\uFF1Bz"},
      {u"a\uFF5Db}", u"}", u"a", u"b}"},  // full-width closing brace
      {u";;", u";", u"", u";"},
      {u"\t=\t", u"=", u"\t", u"\t"},
  };
  for (const Cut& c : cases) {
    // SplitToken shortens its argument, so it works on a copy and the table entry stays whole for
    // the failure messages.
    std::u16string text = c.text;
    const std::u16string piece = SplitToken(text, c.delimiter);
    EXPECT_EQ(u8(piece), u8(c.piece)) << "text '" << u8(c.text) << "'";
    EXPECT_EQ(u8(text), u8(c.rest)) << "text '" << u8(c.text) << "'";
  }
}

TEST_F(PropsTest, SplitTokenReturnsWithNoErrorPending) {
  // An error left by the caller must be gone even after a cut that succeeds.
  automation::setPendingError(callerError());
  std::u16string text = u"a=b";
  EXPECT_EQ(u8(SplitToken(text, u"=")), "a");
  EXPECT_EQ(automation::pendingError().number, 0);
}

// A value in braces is read in two cuts. For "  { x ; y } ;b=2" the leading spaces go, the group
// up to "}" gives " x ; y ", trimmed to "x ; y", and whatever stands before the next ";" is
// dropped, leaving "b=2". Without an opening brace the first ";" ends the value.
TEST_F(PropsTest, KeyAndValueTokens) {
  struct Token {
    bool key;  // GetKeyToken, else GetValueToken
    std::u16string text;
    std::u16string token;
    std::u16string rest;
  };
  const Token cases[] = {
      {true, u" Language = en ;", u"Language", u" en ;"},
      {true, u"=x", u"", u"x"},
      {true, u"\tk\t = v", u"\tk\t", u" v"},  // tabs are not trimmed
      {true, u"flag", u"flag", u""},
      {false, u"  {x}", u"x", u""},
      {false, u"{", u"", u""},
      {false, u"{x;y} z;Note=a=b", u"x;y", u"Note=a=b"},
      {false, u"  { x ; y } ;b=2", u"x ; y", u"b=2"},
      {false, u"{x;y", u"x;y", u""},
      {false, u"{x}junk;b=2", u"x", u"b=2"},
      {false, u"{a=b\uFF5Dc;d", u"a=b", u"d"},    // full-width brace closes the group
      {false, u"\uFF5Bx;y}", u"\uFF5Bx", u"y}"},  // only U+007B opens a group
      {false, u" a}{b ;c", u"a}{b", u"c"},
      {false, u" x { y ;", u"x { y", u""},
      {false, u"\ta\t;b", u"\ta\t", u"b"},
      {false, u"", u"", u""},
      {false, u"   ", u"", u""},
  };
  for (const Token& c : cases) {
    std::u16string text = c.text;
    const std::u16string token = c.key ? GetKeyToken(text) : GetValueToken(text);
    EXPECT_EQ(u8(token), u8(c.token)) << (c.key ? "key" : "value") << " of '" << u8(c.text) << "'";
    EXPECT_EQ(u8(text), u8(c.rest)) << (c.key ? "key" : "value") << " of '" << u8(c.text) << "'";
  }
}

// One string is carried through all passes, so a wrong rest in one pass shows up in the next. The
// last row reads from exhausted text, which gives an empty key and an empty value instead of an
// error.
TEST_F(PropsTest, WorkedExamplePassByPass) {
  std::u16string working = u"UserID=163; Language = en ;Memo={x;y} z;Note=a=b";
  const std::u16string expected[][3] = {
      {u"UserID", u"163", u" Language = en ;Memo={x;y} z;Note=a=b"},
      {u"Language", u"en", u"Memo={x;y} z;Note=a=b"},
      {u"Memo", u"x;y", u"Note=a=b"},
      {u"Note", u"a=b", u""},
      {u"", u"", u""},
  };
  int pass = 0;
  for (const auto& step : expected) {
    ++pass;
    // The key must be read first: it takes the text through "=" away and leaves the value at the
    // front.
    EXPECT_EQ(u8(GetKeyToken(working)), u8(step[0])) << "pass " << pass;
    EXPECT_EQ(u8(GetValueToken(working)), u8(step[1])) << "pass " << pass;
    EXPECT_EQ(u8(working), u8(step[2])) << "pass " << pass;
  }
}

struct Lookup {
  std::u16string props;
  std::u16string key;
  std::u16string value;
};

// Empty text is the answer both for a missing key and for a key without a value, such as "flag".
// In "a=1;=x;b=2" the second pass reads an empty key and stops there, so the value that follows
// it, "x", is the answer for "b" as well as for "".
TEST_F(PropsTest, GetPropsValueFindsTheFirstMatchingEntry) {
  const std::u16string example = u"UserID=163; Language = en ;Memo={x;y} z;Note=a=b";
  const Lookup cases[] = {
      {example, u"Language", u"en"},
      {example, u"memo", u"x;y"},
      {example, u"Note", u"a=b"},
      {example, u"UserID", u"163"},
      {example, u"Missing", u""},
      {example, u" Language", u""},  // the key asked for is not trimmed
      {u"", u"Language", u""},
      {u"", u"", u""},
      {u"LANGUAGE=en;", u"Language", u"en"},
      {u"a=1;;b=2", u"b", u""},     // the second entry's key is ";b"
      {u"a=1;=x;b=2", u"b", u"x"},  // an empty key ends the search
      {u"a=1;=x;b=2", u"", u"x"},
      {u"a=1;b=2", u"", u""},
      {u"a={x;y", u"a", u"x;y"},
      {u"a={x}junk;b=2", u"a", u"x"},
      {u"a={x}junk;b=2", u"b", u"2"},
      {u"a={x}junk;b=2", u"junk", u""},
      {u"a=  { x ; y } ;b=2", u"a", u"x ; y"},
      {u"a=1;flag", u"flag", u""},
      {u"a=1;flag", u"a", u"1"},
      {u"Memo=x\uFF1By;", u"Memo", u"x"},
      {u"Language\uFF1Dzh\uFF1BUserID=1", u"UserID", u"1"},
      {u"x=1;x=2", u"X", u"1"},
      {u"\tLanguage=en", u"Language", u""},  // a tab belongs to the key
      {u"Language\t=en", u"Language", u""},
      {u"\uFF2C\uFF41\uFF4E\uFF47=zh;Lang=en", u"Lang", u"en"},  // full-width letters differ
      {u"Cl\u00E9=v", u"CL\u00C9", u"v"},                        // upper-cased beyond ASCII
      {u"k=a=b;c", u"k", u"a=b"},
      {u"k= v ; w ", u"k", u"v"},
  };
  Value props;
  // The store keeps a pointer to props and reads it at each call, so the assignment in the loop
  // changes its answer without a new registration.
  addStore(host, &props);
  for (const Lookup& c : cases) {
    props = Value::text(c.props);
    EXPECT_EQ(u8(GetPropsValue(c.key)), u8(c.value))
        << "key '" << u8(c.key) << "' in '" << u8(c.props) << "'";
    EXPECT_EQ(automation::pendingError().number, 0);
  }
}

// The whole trace is compared: one lookup creates one store, calls GetProperty twice with the same
// arguments and destroys the store. A further call, or a store kept for later, would fail the
// test.
TEST_F(PropsTest, GetPropsValueReadsThePropertyStringOncePerCall) {
  Value props = Value::text(u"UserID=1;Language=en");
  addStore(host, &props);
  EXPECT_EQ(u8(GetPropsValue(u"Language")), "en");
  EXPECT_EQ(traceOf(host, kStore), (std::vector<std::string>{
                                       "VornSession.PropertyStore:create",
                                       "VornSession.PropertyStore.GetProperty call(ref Text "
                                       "\"PropsString\", ref I4)",
                                       "VornSession.PropertyStore.GetProperty call(ref Text "
                                       "\"PropsString\", ref I4)",
                                       "VornSession.PropertyStore:destroy",
                                   }));
}

// Whatever goes wrong while reading, the caller gets empty text, no exception and no pending
// error, just as for a missing key.
TEST_F(PropsTest, GetPropsValueGivesEmptyTextWhenThePropertyStringCannotBeRead) {
  struct Broken {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture and receive the host and the value
    // as arguments.
    void (*arrange)(RecordingHost&, Value&);
  };
  const Broken cases[] = {
      {"store not registered", [](RecordingHost&, Value&) {}},
      {"store cannot be created",
       [](RecordingHost& h, Value& p) { addStore(h, &p).refuseCreation(); }},
      {"store raises",
       [](RecordingHost& h, Value& p) {
         addStore(h, &p).fail(u"GetProperty", hostError(-2147467259, u"Store", u"down"));
       }},
      {"second read raises",
       [](RecordingHost& h, Value& p) {
         // The first read succeeds here, and the result must still be empty.
         addStore(h, &p).fail(u"GetProperty", hostError(7, u"Store", u"late"), 2);
       }},
      {"property string is Null",
       [](RecordingHost& h, Value& p) {
         addStore(h, &p);
         // Takes effect although the store is already registered, because the store holds a
         // pointer to this value.
         p = Value::null();
       }},
  };
  for (const Broken& c : cases) {
    // A host for each case keeps the registrations and arranged failures of one case out of the
    // next.
    RecordingHost local;
    Value props = Value::text(u"Language=en");
    c.arrange(local, props);
    automation::setPendingError(callerError());
    // Differs from the expected result, so a call that assigns nothing cannot pass.
    std::u16string value = u"unset";
    EXPECT_NO_THROW(value = GetPropsValue(u"Language")) << c.what;
    EXPECT_EQ(u8(value), "") << c.what;
    EXPECT_EQ(automation::pendingError().number, 0) << c.what;
    EXPECT_EQ(local.live(), 0) << c.what;
  }
}

}  // namespace
}  // namespace ostrel::testing::text
