#include "app/line_table.h"

#include <algorithm>

#include "app/import_areas.h"
#include "app/import_publications.h"
#include "app/rewrite_ahead.h"
#include "services/text_transfer.h"

namespace wos::isi {

void JoinStep(std::string& joined, std::string_view next) {
  TrimTrailingBlanks(joined);
  if (EndsWith(joined, kBreakMarker)) {
    joined.resize(joined.size() - 3);
  } else {
    joined.push_back(' ');
  }
  joined.append(next);
}

void OpenEmpty(WorkAreas& db, const std::string& table) {
  db.DBUSEAREA(table);
  db.DBEVAL([&db] { db.DBDELETE(); });
  db.DBPACK();
}

int FieldOfType(WorkAreas& db, int area, std::string_view name, char type, int* width) {
  const int previous = db.current_area();
  db.DBSELECTAREA(area);
  int pos = db.FieldPos(name);
  const std::vector<FieldDef>* fields = db.Fields();
  if (pos > 0 && fields != nullptr && (*fields)[static_cast<size_t>(pos - 1)].type == type) {
    if (width != nullptr) *width = (*fields)[static_cast<size_t>(pos - 1)].width;
  } else {
    pos = 0;
  }
  db.DBSELECTAREA(previous);
  return pos;
}

std::string RecordKey(int64_t number) { return "n" + LTRIM(TRIM(STR(Number::Int(number)))); }

std::string Fit(std::string_view s, size_t width) {
  if (width == kWhole) return std::string(s);
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

void FeedRecord(ImportRecords& feed, std::string_view table,
                std::initializer_list<std::string_view> values) {
  feed.Record(table, std::span<const std::string_view>(values.begin(), values.size()));
}

std::optional<LineRecordLayout> LineRecordLayoutOf(const WorkAreas& db) {
  const std::vector<FieldDef>* fields = db.Fields();
  if (fields == nullptr || static_cast<int>(fields->size()) < std::max(kTagPos, kValuePos)) {
    return std::nullopt;
  }
  const FieldDef& tag = (*fields)[kTagPos - 1];
  const FieldDef& value = (*fields)[kValuePos - 1];
  if (tag.type != 'C' || value.type != 'C') return std::nullopt;
  const FieldDef& last = fields->back();  // records end with their last field
  return LineRecordLayout{static_cast<size_t>(last.offset + last.width),
                          static_cast<size_t>(tag.offset), static_cast<size_t>(tag.width),
                          static_cast<size_t>(value.offset), static_cast<size_t>(value.width)};
}

LineStage LoadLineTable(Runtime& rt, RewriteAhead* ahead, bool table_beside) {
  WorkAreas& db = rt.db;
  rt.Say(13, 1, "Processing. Please wait.");
  db.DBSELECTAREA(kAreaLines);
  OpenEmpty(db, "data");
  // When a thread could not keep the line table whole, or the file holds
  // other bytes than the stage read, the stage again from the file, on this
  // thread.
  if (ahead != nullptr && ahead->beside()) {
    // The rewritten bytes as they are written; the progress counts the
    // download's bytes read for them (the size of "data2.txt" is not known
    // yet).
    LineReader reader([ahead](std::string& block) { return ahead->Fill(block); }, kLineWidth);
    const LineStage built = ImportSplitWithPublications(
        rt, reader, FileSizeOf(rt.fs, "data.txt"), table_beside, [ahead] { return ahead->read(); });
    if (!ahead->Finish() || !built.lines) return LoadLineTable(rt, nullptr, false);
    db.DBGOTOP();
    return built;
  }
  const int handle = rt.files.FOPEN("data2.txt");
  if (handle >= 0) {
    LineReader reader(rt.files, handle, kLineWidth);
    const LineStage built =
        ImportSplitWithPublications(rt, reader, FileSizeOf(rt.fs, "data2.txt"), table_beside);
    rt.files.FCLOSE(handle);
    if (!built.lines) return LoadLineTable(rt, nullptr, false);
    db.DBGOTOP();
    return built;
  } else {
    // The text transfer reports the missing file; whatever it imports
    // (after a retry) is split in place.
    DBSDFImport(db, "data2.txt");
    db.DBGOTOP();
    while (!db.Eof()) {
      const std::string line = Value(db);
      db.Put("fieldn", SUBSTR(line, 1, 3));
      db.Put("data", SUBSTR(line, 4));
      db.DBSKIP(1);
    }
  }
  db.DBGOTOP();
  return {};
}

}  // namespace wos::isi
