// items: the sample items and their BOMs, as a table, CSV or JSON.
#include "apps/command.h"
#include "host/display.h"
#include "host/export.h"
#include "host/output_format.h"
#include "host/viewer.h"

namespace ostrel::app {

namespace {

using automation::Value;

// The items and the BOMs, each as the database lists them.
struct ItemList {
  // The writers read cells by position, so these column orders must match the two selects in
  // Items::run.
  Rows items;  // ItemID, Number, Name, Model, Class, ATPRows
  Rows boms;   // BomID, BomNumber, ItemID, ATPRows

  // The BOMs of an item.
  std::vector<const std::vector<Value>*> bomsOf(const std::u16string& item) const {
    // The pointers lead into boms.rows and hold only while this list lives unchanged. IDs are
    // compared as cell text, and an item without BOMs gives an empty vector.
    std::vector<const std::vector<Value>*> out;
    for (const auto& b : boms.rows) {
      if (textOf(b[2]) == item) out.push_back(&b);
    }
    return out;
  }
};

void printTable(const Rows& rows, std::vector<bool> right) {
  host::TextTable table;
  table.headings = rows.fields;
  table.right = std::move(right);
  for (const auto& row : rows.rows) {
    auto& line = table.rows.emplace_back();
    for (const auto& v : row) line.push_back(textOf(v));
  }
  print(host::renderTable(table));
}

void writeTable(const ItemList& list) {
  print("Items\n");
  // One flag for each column, in the order of the select: six for the items, four for the BOMs.
  printTable(list.items, {true, false, false, false, true, true});
  print("\nBills of materials (--bom; used for items of class 7)\n");
  printTable(list.boms, {true, false, true, true});
}

void writeCsv(const ItemList& list) {
  std::vector<std::u16string> heading = list.items.fields;
  heading.push_back(u"BomIDs");
  printData(host::csvRecord(heading));
  for (const auto& row : list.items.rows) {
    std::vector<std::u16string> record;
    for (const auto& v : row) record.push_back(textOf(v));
    // BOM IDs share one field, separated by blanks: BOMs 11 and 12 give "11 12". An item without
    // BOMs still gets an empty field, so each record is as long as the heading.
    std::u16string ids;
    for (const auto* b : list.bomsOf(textOf(row[0]))) {
      ids += (ids.empty() ? u"" : u" ") + textOf((*b)[0]);
    }
    record.push_back(ids);
    printData(host::csvRecord(record));
  }
}

// Numbers as numbers, texts as strings.
void writeJson(const ItemList& list) {
  // The cell's text goes out unquoted, so this suits only columns that hold numbers. An empty cell
  // becomes null, since a bare gap would not be valid JSON.
  auto number = [](const Value& v) {
    const std::u16string t = textOf(v);
    return t.empty() ? std::string("null") : automation::toUtf8(t);
  };
  const auto& rows = list.items.rows;
  printData("{\"items\": [");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    // The separator goes before each item, not after it, so no comma trails the last one.
    printData(std::string(r == 0 ? "\n" : ",\n") + "  {\"id\": " + number(row[0]) +
              ", \"number\": " + host::jsonString(textOf(row[1])) +
              ", \"name\": " + host::jsonString(textOf(row[2])) + ", \"model\": " +
              host::jsonString(textOf(row[3])) + ", \"class\": " + number(row[4]) +
              ", \"atpRows\": " + number(row[5]) + ", \"boms\": [");
    const auto boms = list.bomsOf(textOf(row[0]));
    for (std::size_t b = 0; b < boms.size(); ++b) {
      printData(std::string(b == 0 ? "" : ", ") + "{\"id\": " + number((*boms[b])[0]) +
                ", \"number\": " + host::jsonString(textOf((*boms[b])[1])) +
                ", \"atpRows\": " + number((*boms[b])[3]) + "}");
    }
    printData("]}");
  }
  // Without items the output closes on the same line, as {"items": []}; otherwise the bracket gets
  // a line of its own.
  printData(rows.empty() ? "]}\n" : "\n]}\n");
}

constexpr host::FormatWriters<const ItemList&> kWriters{writeTable, writeCsv, writeJson};

class Items final : public Command {
 public:
  // The parser writes into format_ through a reference, so this object must stay at its address
  // until parsing is over; addItems keeps it on the heap.
  Items(CLI::App& app, std::string& database)
      : Command(app.add_subcommand("items", "List the sample items and their BOMs.")) {
    addDatabaseOption(*this->app(), database);
    this->app()
        ->add_option("--format", format_, "table (default), csv or json")
        ->check(CLI::IsMember(host::outputFormatNames()));
  }

  int run() override {
    // Both queries finish before anything is written, so one that raises leaves no partial list on
    // standard output.
    const ItemList list{
        query(u"select i.FItemID as ItemID, i.FNumber as Number, i.FName as Name, i.FModel as "
              u"Model, i.FErpClsID as Class, (select count(*) from ICItemATP a where a.FItemID "
              u"= i.FItemID) as ATPRows from t_ICItem i order by i.FItemID"),
        query(u"select b.FInterID as BomID, b.FBomNumber as BomNumber, b.FItemID as ItemID, "
              u"(select count(*) from ICItemATP a where a.FBomInterID = b.FInterID) as ATPRows "
              u"from ICBom b order by b.FInterID")};
    // The dereference relies on the IsMember check, which lets only known format names through,
    // and on the default being the first of them.
    kWriters[*host::outputFormatNamed(std::string_view(format_))](list);
    return kDone;
  }

 private:
  std::string format_{host::kOutputFormats[0].name};
};

}  // namespace

std::unique_ptr<Command> addItems(CLI::App& app, std::string& database) {
  return std::make_unique<Items>(app, database);
}

}  // namespace ostrel::app
