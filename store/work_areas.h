// The numbered work areas and every record, structure and index operation
// the routines call. One work area is current; each holds at most one open
// table with its current record, record buffer, flags and open indexes.
//
// Work area state (per area):
//
//   empty --DBUSEAREA/DBCREATE--> open, at top (phantom when N = 0)
//   open  --DBGOTO/DBSKIP/DBSEEK/DBGOTOP/DBGOBOTTOM--> positioned
//   open  --field write/DBDELETE/DBRECALL--> buffer changed
//   open  --DBAPPEND--> on new record N (buffer changed, appended)
//   open  --DBCLOSEAREA/DBCLOSEALL/DBUSEAREA--> empty (commit, header)
//
// Invariant: a changed record buffer is written back (and every open index
// brought up to date) before the record pointer moves, before a pack and on
// close.
//
// Failures go to the ErrorHandler as the error report describes them; an
// operation repeats its failed step on Retry and gives its failure result
// on Default.
#ifndef WOSDB_STORE_WORK_AREAS_H_
#define WOSDB_STORE_WORK_AREAS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/error.h"
#include "services/file_system.h"
#include "services/settings.h"
#include "services/transfer_table.h"
#include "services/value.h"
#include "store/dbf_format.h"  // FieldDef

namespace wos {

inline constexpr int kMaxWorkArea = 65534;

class WorkArea;  // store/work_area.h

class WorkAreas final : public TransferTable {
 public:
  WorkAreas(FileSystem& fs, ErrorHandler& errors, Settings& settings);
  ~WorkAreas() override;  // closes all tables
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;

  // --- Selection, opening, closing ---------------------------------------
  // Selects area `area` (1..65534; 0 selects the lowest-numbered free one).
  void DBSELECTAREA(int area);
  void DBSELECTAREA(std::string_view area);  // "1" ... "9"
  int current_area() const { return current_; }
  // DBUSEAREA(.F., NIL, file, NIL, NIL, .F.): closes the current area's
  // table, opens `file` (".dbf" added) exclusively with the default alias,
  // goes to the top. Returns true when the table is open.
  bool DBUSEAREA(const std::string& file);
  void DBCLOSEAREA();
  void DBCLOSEALL();  // then area 1 is current
  bool IsOpen() const;  // a table is open in the current area

  // --- Navigation and flags ----------------------------------------------
  void DBGOTOP() override;
  void DBGOBOTTOM();
  void DBGOTO(int64_t recno);
  void DBSKIP(int64_t n = 1) override;
  bool Eof() const override;  // EOF(): at the phantom record (true with no table)
  bool Bof() const;
  bool FOUND() const;
  int64_t RECNO() const;
  int64_t LASTREC() const;
  int64_t RECCOUNT() const { return LASTREC(); }
  int FCOUNT() const;
  std::string FIELDNAME(int pos) const;  // upper case; "" out of range

  // --- Records -----------------------------------------------------------
  bool DBAPPEND() override;
  // Appends whole records (the table's record length each, the deletion
  // flag first) to the current area's table in one operation, as DBAPPEND
  // and the writes of every field of each would; the area then stands on
  // the last. For a bulk load that encodes its records itself.
  bool DBAPPENDRECORDS(std::string_view records);
  // Reads records first .. last of the current area's table whole into
  // *records in one operation (1 <= first <= last <= LASTREC()), as DBGOTO
  // and reads of every field of each would; the area then stands on the
  // last. false when one cannot be read: *records holds those before it,
  // and the area stands on the record before it (or on the phantom), for
  // a DBGOTO and a field read that report the failure. For a bulk read.
  bool DBREADRECORDS(int64_t first, int64_t last, std::string* records);
  void DBDELETE();
  void DBRECALL();  // clears the current record's deletion mark
  bool Deleted() override;  // the current record is marked deleted
  void DBPACK();   // __DBPACK
  // DBEVAL(block, for, NIL, NIL, NIL, .F.): every record from the top.
  void DBEVAL(const std::function<void()>& block,
              const std::function<bool()>& condition = nullptr);
  // __DBLOCATE(for, NIL, NIL, NIL, .F.): first match from the top.
  void DBLOCATE(const std::function<bool()>& condition);

  // --- Fields (names without regard to case) -----------------------------
  // The fields of the current area's table; nullptr when none is open.
  const std::vector<FieldDef>* Fields() const;
  // 1-based position of the field, 0 when the table has no such field.
  int FieldPos(std::string_view name) const override;
  // The same fields for the text transfer; false when no table is open.
  bool TransferFields(std::vector<TransferField>* fields) const override;
  // Reads: a C field gives its w bytes (trailing blanks included), a memo
  // field its text, an N field its Number (see Number::FromField). An unknown
  // name raises BASE/1003 "Variable does not exist" and gives "" / 0.
  std::string Str(std::string_view name);
  Number Num(std::string_view name);
  std::string StrAt(int pos) override;
  Number NumAt(int pos) override;
  // The same text as Str / StrAt without a copy. The view is good only
  // until the next operation on the work areas (any call that may move a
  // record pointer, write a field or read another field may change or free
  // the bytes it points to); copy it to keep it.
  std::string_view StrView(std::string_view name);
  std::string_view StrView(int pos);
  // Writes into the current record's buffer (nothing at the phantom record):
  // a string into a C field (cut or padded) or an M field (memo written at
  // once); a Number into an N field (asterisks and DBFNTX/1021 when too wide).
  // A value of the wrong kind raises DBFNTX/1020.
  void Put(std::string_view name, std::string_view value);
  void Put(std::string_view name, const Number& value);
  void PutAt(int pos, std::string_view value) override;
  void PutAt(int pos, const Number& value) override;

  // --- Structure tables and copying --------------------------------------
  // __DBCREATE(file, NIL, ...): the empty structure table, open here.
  bool DBCREATE(const std::string& file);
  // __DBCREATE(file, from, ...): the table described by the rows of `from`,
  // empty and open here; `from` closed.
  bool DBCREATE(const std::string& file, const std::string& from);
  bool DBCOPYXSTRUCT(const std::string& file);  // __DBCOPYXSTRUCT
  bool DBCOPYSTRUCT(const std::string& file);   // __DBCOPYSTRUCT(file, {})
  bool DBCOPY(const std::string& file);         // __DBCOPY(file, {}, ...)

  // --- Indexes -----------------------------------------------------------
  // Key texts: a field name or upper(field name), in any case. `unique`
  // absent: the unique setting decides.
  bool DBCREATEINDEX(const std::string& file, const std::string& key_text,
                     std::optional<bool> unique = std::nullopt);
  bool ORDLISTADD(const std::string& file);
  void ORDLISTCLEAR();
  bool DBSEEK(std::string_view value);

  Settings& settings() { return settings_; }
  ErrorHandler& errors() override { return errors_; }
  FileSystem& fs() override { return fs_; }

 private:
  // Sets the operation name shown in error reports for its lifetime.
  class OpScope {
   public:
    OpScope(WorkAreas& db, const char* op) : db_(db), saved_(db.op_) { db.op_ = op; }
    ~OpScope() { db_.op_ = saved_; }
    OpScope(const OpScope&) = delete;
    OpScope& operator=(const OpScope&) = delete;

   private:
    WorkAreas& db_;
    const char* saved_;
  };

  WorkArea* Current() const;                 // nullptr when empty
  // The current area; raises "Workarea not in use" for the running
  // operation (or `op`) and gives nullptr when no table is open.
  WorkArea* RequireCurrent();
  WorkArea* RequireCurrent(const char* op);
  // Closes the current area's table (commit, header, indexes), if any.
  void CloseCurrent();
  // Opens `file` in the current area, with the default alias or none.
  bool OpenInCurrent(const std::string& file, bool with_alias);
  // Creates `file` with `fields` and leaves it open in the current area
  // under the alias made from its base name.
  bool CreateInCurrent(const std::string& file, const std::vector<FieldDef>& fields);
  int LowestFreeArea() const;
  // True while `area` is still the open table of work area `number`.
  bool StillOpen(int number, const WorkArea* area) const;
  bool AliasInUse(const std::string& alias) const;
  bool AliasAcceptable(const std::string& alias);

  const char* op_ = "";  // the operation running, for error reports

  FileSystem& fs_;
  ErrorHandler& errors_;
  Settings& settings_;
  int current_ = 1;
  std::map<int, std::unique_ptr<WorkArea>> areas_;  // open areas only
  // Current() is on every field access: the last lookup is kept until the
  // current number or the set of open areas changes.
  uint64_t areas_generation_ = 0;
  mutable uint64_t cached_generation_ = ~uint64_t{0};
  mutable int cached_number_ = 0;
  mutable WorkArea* cached_ = nullptr;
};

}  // namespace wos

#endif  // WOSDB_STORE_WORK_AREAS_H_
