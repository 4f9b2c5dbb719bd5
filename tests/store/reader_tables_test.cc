// Writes sample tables for the checks with other readers of the format
// (tests/scripts/dbf_readers.sh): into the directory named by the
// environment variable WOS_READER_DIR, with "expected.json" describing
// every field and record. Skipped when the variable is not set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "services/posix_file_system.h"
#include "support/scripted_errors.h"
#include "store/table_file.h"
#include "store/work_areas.h"

namespace wos {
namespace {

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Writes the JSON description of the table open in the current area.
std::string Describe(WorkAreas& db, const std::string& name) {
  std::ostringstream js;
  // The result is one object member without outer braces, so that the caller can join several into
  // one JSON object.
  js << JsonString(name) << ": {\"fields\": [";
  const auto& fields = *db.Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    js << (i ? ", " : "") << "[" << JsonString(f.name) << ", " << JsonString(std::string(1, f.type))
       << ", " << f.width << ", " << f.decimals << "]";
  }
  js << "], \"records\": [";
  bool first = true;
  db.DBEVAL([&] {
    js << (first ? "" : ", ") << "{\"deleted\": " << (db.Deleted() ? "true" : "false")
       << ", \"values\": [";
    for (size_t i = 0; i < fields.size(); ++i) {
      js << (i ? ", " : "");
      if (fields[i].type == 'N') {
        // Numbers go out unquoted, other types, memo texts included, as strings. StrAt and NumAt
        // count fields from 1, the vector from 0.
        js << db.NumAt(static_cast<int>(i + 1)).AsDouble();
      } else {
        js << JsonString(db.StrAt(static_cast<int>(i + 1)));
      }
    }
    js << "]}";
    first = false;
  });
  js << "]}";
  return js.str();
}

Number Num(double v, int decimals) { return Number{false, 0, v, 10, decimals}; }

TEST(ReaderTables, WriteSamples) {
  const char* dir = std::getenv("WOS_READER_DIR");
  if (dir == nullptr) GTEST_SKIP() << "WOS_READER_DIR not set";
  PosixFileSystem fs(dir);
  Settings settings;
  testing::ScriptedErrors errors;
  WorkAreas db(fs, errors, settings);
  std::vector<std::string> parts;
  // The close and reopen before Describe make the description come from the stored table, not from
  // the state fill left behind. A failed ASSERT returns from this lambda alone, so that table adds
  // no part and the next make still runs.
  auto make = [&](const std::string& name, const std::vector<FieldDef>& fields,
                  const std::function<void()>& fill) {
    StoreFailure failure;
    ASSERT_NE(TableFile::Create(fs, name, fields, &failure), nullptr) << name;
    ASSERT_TRUE(db.DBUSEAREA(name));
    fill();
    db.DBCLOSEAREA();
    ASSERT_TRUE(db.DBUSEAREA(name));
    parts.push_back(Describe(db, name));
    db.DBCLOSEAREA();
  };
  make("plain", {{"nr", 'C', 8, 0, 0}, {"au", 'C', 80, 0, 0}, {"aunr", 'N', 4, 0, 0},
                 {"share", 'N', 12, 3, 0}},
       [&] {
         const char* names[] = {"Smith J", "Jones K", "Muller T"};
         for (int i = 0; i < 3; ++i) {
           db.DBAPPEND();
           db.Put("nr", "n" + std::to_string(i + 1));
           db.Put("au", names[i]);
           db.Put("aunr", Number{true, i + 1, 0.0, 10, 0});
           // The shares are 1/3, which three decimals cannot hold exactly, then -1.25 and 1/5.
           db.Put("share", Num(i == 1 ? -1.25 : 1.0 / (i + 3), 6));
         }
         db.DBGOTO(2);
         db.DBDELETE();
       });
  make("memo", {{"nr", 'C', 8, 0, 0}, {"ab", 'M', 10, 0, 0}}, [&] {
    // The last text has 1504 bytes, more than two memo blocks of 512, and its different ending
    // exposes a reader that stops early.
    const std::string texts[] = {"A short abstract.", "", std::string(1500, 'x') + " end"};
    for (const std::string& t : texts) {
      db.DBAPPEND();
      db.Put("nr", "n" + std::to_string(db.RECNO()));
      db.Put("ab", t);
    }
  });
  make("wide", {{"w300", 'C', 300, 0, 0}, {"w1000", 'C', 1000, 0, 0}}, [&] {
    db.DBAPPEND();
    // Both widths exceed 255, the most a single byte can state; the differing last character makes
    // a cut field visible.
    db.Put("w300", std::string(299, 'a') + "b");
    db.Put("w1000", std::string(999, 'c') + "d");
  });
  // Without fields a record is just its deletion flag, and its "values" list is empty.
  make("nofields", {}, [&] {
    db.DBAPPEND();
    db.DBAPPEND();
  });
  // The temporary stream closes the file at the end of this statement.
  std::ofstream(std::string(dir) + "/expected.json") << "{" << [&] {
    std::string all;
    for (size_t i = 0; i < parts.size(); ++i) all += (i ? ",\n" : "\n") + parts[i];
    return all;
  }() << "\n}\n";
  EXPECT_TRUE(errors.raised().empty());
}

}  // namespace
}  // namespace wos
