// Every call into a connection is made under the database's lock, also the
// finalising of a statement that the database does not keep (a second
// statement of a text already kept): the connection is opened without
// SQLite's own locking, and a statement finalised while another thread is in
// the connection corrupts the connection's list of statements. Linux only:
// the program is linked with its sqlite3_finalize wrapped (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/sqlite.h"

namespace {

// Armed with a database, the next finalising asks another thread to run a
// query on that database and waits a while for it: under the lock the query
// cannot get in until the finalising is over.
std::atomic<ostrel::host::sqlite::Database*> armed{nullptr};
std::thread probe;
std::mutex probeMutex;
std::condition_variable probeDone;
bool probeFinished = false;
bool finishedWhileFinalising = false;

}  // namespace

extern "C" int __real_sqlite3_finalize(sqlite3_stmt* statement);

extern "C" int __wrap_sqlite3_finalize(sqlite3_stmt* statement) {
  if (auto* database = statement ? armed.exchange(nullptr) : nullptr) {
    probe = std::thread([database] {
      database->query(u"SELECT 1");
      std::lock_guard lock(probeMutex);
      probeFinished = true;
      probeDone.notify_all();
    });
    std::unique_lock lock(probeMutex);
    finishedWhileFinalising =
        probeDone.wait_for(lock, std::chrono::milliseconds(500), [] { return probeFinished; });
  }
  return __real_sqlite3_finalize(statement);
}

namespace ostrel {
namespace {

TEST(SqliteDatabase, AStatementItDoesNotKeepIsFinalisedUnderItsLock) {
  auto database =
      host::sqlite::Database::inMemory("CREATE TABLE t(a); INSERT INTO t VALUES (1), (2);");
  auto first = database->open(u"SELECT a FROM t");
  auto second = database->open(u"SELECT a FROM t");  // the same text while the first is out
  first.reset();                                     // kept for the next time
  armed = database.get();
  second.reset();  // the text is kept already: this statement is finalised
  ASSERT_TRUE(probe.joinable()) << "the second statement was not finalised";
  probe.join();
  EXPECT_TRUE(probeFinished);
  EXPECT_FALSE(finishedWhileFinalising)
      << "another thread's query ran in the connection while a statement was being finalised";
}

}  // namespace
}  // namespace ostrel
