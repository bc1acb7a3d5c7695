// --database: the SQLite file that show and items read in place of the
// built-in sample.
#include <filesystem>

#include "apps/command.h"
#include "host/connection.h"
#include "host/support.h"

namespace ostrel::app {

void addDatabaseOption(CLI::App& command, std::string& file) {
  command.add_option("--database", file,
                     "An SQLite database file to read (the sample schema's tables) in place "
                     "of the built-in sample; it is never written to");
}

void useDatabase(const std::string& file) {
  if (file.empty()) return;
  const std::u16string path =
      std::filesystem::absolute(std::filesystem::path(automation::fromUtf8(file))).u16string();
  host::putSetting("OSTREL_DATABASE", path);
  // The host's connection string names the file, unless the environment
  // gives one of its own.
  if (host::setting("OSTREL_LOCAL_CNN").empty()) {
    host::putSetting("OSTREL_LOCAL_CNN",
                     u"Provider=SQLite;Data Source=" + host::connectionValue(path));
  }
}

}  // namespace ostrel::app
