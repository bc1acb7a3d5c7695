// Connection strings read as the providers read them, and shown without
// their secrets.
#include "host/connection.h"

#include <gtest/gtest.h>

#include "automation/text.h"

namespace ostrel::host {
namespace {

TEST(ConnectionString, ReadsQuotedValuesBracesAndDoubledEquals) {
  // The two literals join into one string. Blanks around keys and values are dropped, and the
  // empty piece in ";;" makes no entry, so six entries remain.
  const auto entries = parseConnection(
      u" Provider = SQLOLEDB ;Password=\"a;b\"\"c\" ;x==y=1;;User ID='it''s';"
      u"Extended Properties={k=v;w}}z};Flag");
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].key, u"Provider");
  EXPECT_EQ(entries[0].value, u"SQLOLEDB");
  EXPECT_EQ(entries[1].key, u"Password");
  // Inside double quotes the ";" does not end the value, and a doubled quote stands for one.
  EXPECT_EQ(entries[1].value, u"a;b\"c");
  // In "x==y=1" the doubled "=" is a literal one in the key; the next single "=" starts the value.
  EXPECT_EQ(entries[2].key, u"x=y");
  EXPECT_EQ(entries[2].value, u"1");
  EXPECT_EQ(entries[3].value, u"it's");
  EXPECT_EQ(entries[4].key, u"Extended Properties");
  // The braces protect "=" and ";", and "}}" gives one "}".
  EXPECT_EQ(entries[4].value, u"k=v;w}z");
  // A piece without "=" is still an entry, with an empty value.
  EXPECT_EQ(entries[5].key, u"Flag");
  EXPECT_EQ(entries[5].value, u"");
}

TEST(ConnectionString, AValueWrittenInIsReadBackAsItWas) {
  struct Case {
    std::u16string_view value;
    std::u16string_view written;
  };
  // A value stays bare if it can be read back that way, even with "=" or backslashes in it. A ";",
  // a quote of either kind, a blank at either end or an opening brace brings double quotes, with
  // inner double quotes doubled.
  const Case cases[] = {
      {u"/data/ostrel.db", u"/data/ostrel.db"},
      {u"C:\\Data\\a=b.db", u"C:\\Data\\a=b.db"},
      {u"/data/a;b.db", u"\"/data/a;b.db\""},
      {u"/data/say \"hi\".db", u"\"/data/say \"\"hi\"\".db\""},
      {u"/data/it's.db", u"\"/data/it's.db\""},
      {u"/data/end ", u"\"/data/end \""},
      {u"/data/end\t", u"\"/data/end\t\""},
      {u" /data/a.db", u"\" /data/a.db\""},
      {u"{braced}", u"\"{braced}\""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(automation::toUtf8(c.value));
    const std::u16string written = connectionValue(c.value);
    EXPECT_EQ(written, c.written);
    // The entry after the value shows where the value ended. Written bare, "/data/a;b.db" would
    // split at its ";" and give four entries instead of three.
    const auto entries = parseConnection(u"Provider=SQLite;Data Source=" + written + u";X=1");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].value, c.value);
    EXPECT_EQ(entries[2].key, u"X");
  }
}

TEST(ConnectionString, SecretKeysEndInPasswordOrPwd) {
  // Case does not matter, and text may precede the ending, as in "ProxyPwd".
  for (const char16_t* key : {u"Password", u"PWD", u"pwd", u"Jet OLEDB:Database Password",
                              u"Jet OLEDB:New Database Password", u"ProxyPwd"}) {
    EXPECT_TRUE(isSecretKey(key)) << automation::toUtf8(key);
  }
  // "Password Policy" contains the word but does not end in it, so its value stays visible.
  for (const char16_t* key : {u"User ID", u"Password Policy", u"Pw", u"Persist Security Info"}) {
    EXPECT_FALSE(isSecretKey(key)) << automation::toUtf8(key);
  }
}

TEST(ConnectionString, MasksEverySecretWholeAndKeepsTheRest) {
  struct Case {
    const char16_t* text;
    const char16_t* shown;
  };
  // The mask has eight asterisks whatever the length of the value, and blanks around it stay. An
  // unquoted value ends at the first ";", so "pwd =a;b" leaves "b" as the next piece. Nested
  // strings are unquoted, masked and quoted again: "{Driver={d}};Pwd={a}}}}b}};Mode=1}" holds
  // "Driver={d};Pwd={a}}b};Mode=1", whose Pwd is masked before the remaining "}" is doubled again.
  const Case cases[] = {
      {u"Provider=SQLOLEDB;Password=s3cret;User ID=sa",
       u"Provider=SQLOLEDB;Password=********;User ID=sa"},
      // A quoted value with ";" inside: nothing of its tail is left.
      {u"Data Source=x;Pwd=\"a;b;c\";Initial Catalog=erp",
       u"Data Source=x;Pwd=********;Initial Catalog=erp"},
      {u"Pwd='it''s;x'", u"Pwd=********"},
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=abc;Mode=Share",
       u"Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=********;Mode=Share"},
      {u"Driver={SQL Server};PWD={p;w}}d};Server=s", u"Driver={SQL Server};PWD=********;Server=s"},
      {u" pwd = a b ;x=1", u" pwd = ******** ;x=1"},
      {u"Data Source=x; pwd =a;b", u"Data Source=x; pwd =********;b"},
      {u"Data Source=x;", u"Data Source=x;"},
      // A quote that never closes hides everything after it.
      {u"Password=\"abc;User ID=sa", u"Password=********"},
      {u"Provider=SQLite;Data Source=ostrel-sample.db",
       u"Provider=SQLite;Data Source=ostrel-sample.db"},
      {u"", u""},
      // What follows a closing quote belongs to the secret too.
      {u"Password=\"q\"tail;x=1", u"Password=********;x=1"},
      {u"Pwd='a' more ;x=1", u"Pwd=******** ;x=1"},
      // A value that is a connection string of its own keeps its form.
      {u"Provider=MSDASQL;Extended Properties=\"DSN=x;PWD=s3cret\";User ID=sa",
       u"Provider=MSDASQL;Extended Properties=\"DSN=x;PWD=********\";User ID=sa"},
      {u"Extended Properties={Driver={d}};Pwd={a}}}}b}};Mode=1}",
       u"Extended Properties={Driver={d}};Pwd=********;Mode=1}"},
      {u"Extended Properties='DSN=x;Password=''q'''",
       u"Extended Properties='DSN=x;Password=********'"},
      {u"Extended Properties=\"DSN=x;Mode=1\"", u"Extended Properties=\"DSN=x;Mode=1\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(automation::toUtf8(maskConnectionSecrets(c.text)), automation::toUtf8(c.shown))
        << automation::toUtf8(c.text);
  }
}

}  // namespace
}  // namespace ostrel::host
