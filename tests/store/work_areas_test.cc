/*
 * Drives the table engine through its public calls and checks three things: where the record
 * pointer and its flags stand, which errors were raised, and which bytes ended up in the files. A
 * test usually builds a table with Create, which leaves it closed, or OneFieldTable, which leaves
 * it open. Errors are collected as "subsystem/gencode/subcode" strings and answered from a script;
 * with nothing scripted, the tests expect the failing call to give up and return. Changes reach
 * the file only once a record is left, so tests that compare bytes close the area or move first.
 */
#include "store/work_areas.h"

#include <gtest/gtest.h>

#include "services/value.h"
#include "store/dbf_format.h"
#include "tests/store/store_fixture.h"

namespace wos::testing {
namespace {

using WorkAreasTest = StoreTest;

TEST_F(WorkAreasTest, EmptyAreaAnswersAndRefuses) {
  // A string of digits selects the area by number, not by alias.
  db.DBSELECTAREA("3");
  EXPECT_EQ(db.current_area(), 3);
  EXPECT_TRUE(db.Eof());
  EXPECT_FALSE(db.FOUND());
  EXPECT_EQ(db.RECNO(), 0);
  EXPECT_EQ(db.LASTREC(), 0);
  EXPECT_EQ(db.FCOUNT(), 0);
  EXPECT_EQ(db.FIELDNAME(1), "");
  EXPECT_FALSE(db.DBAPPEND());
  // Exactly one error shows that the queries above answered with neutral values silently; just the
  // append needs an open table and raises.
  ASSERT_EQ(errors.raised().size(), 1u);
  const ErrorInfo& e = errors.raised()[0];
  EXPECT_EQ(e.subsystem, "DBCMD");
  EXPECT_EQ(e.gencode, 35);
  EXPECT_EQ(e.subcode, 2001);
  EXPECT_TRUE(e.can_default);
  EXPECT_FALSE(e.can_retry);
  EXPECT_EQ(e.operation, "DBAPPEND");
}

TEST_F(WorkAreasTest, MissingTableRaisesOpenError) {
  EXPECT_FALSE(db.DBUSEAREA("cs"));
  ASSERT_EQ(Raised(), std::vector<std::string>{"DBFNTX/21/1001"});
  const ErrorInfo& e = errors.raised()[0];
  // The name was given without an extension, so the error must carry the completed file name.
  EXPECT_EQ(e.filename, "cs.dbf");
  EXPECT_EQ(e.os_code, kOsFileNotFound);
  EXPECT_TRUE(e.can_retry && e.can_default);
  EXPECT_EQ(e.caller, "DBUSEAREA");
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(WorkAreasTest, RetryRepeatsTheOpen) {
  // Retry repeats the open; the memo file is still missing, so the second
  // attempt fails as well and the scripted Default then gives up.
  errors.Script(ScriptedErrors::Answer::kRetry);
  // A field of type M makes the table need a second file, mm.dbt. With only that one removed, the
  // open gets past the .dbf and fails with subcode 1002 instead of 1001.
  Create("mm", {{"T", 'M', 10, 0, 0}});
  const std::string memo = fs.GetFile("mm.dbt");
  int os = 0;
  ASSERT_TRUE(fs.Remove("mm.dbt", &os));
  EXPECT_FALSE(db.DBUSEAREA("mm"));  // retry fails again, then default
  EXPECT_EQ(Raised(), (std::vector<std::string>{"DBFNTX/21/1002", "DBFNTX/21/1002"}));
  EXPECT_EQ(errors.raised()[0].filename, "mm.dbt");
  fs.SetFile("mm.dbt", memo);
  // The same area must accept the table once the memo file is back, so the two failed attempts may
  // leave nothing behind that blocks a later open.
  EXPECT_TRUE(db.DBUSEAREA("mm"));
}

TEST_F(WorkAreasTest, NavigationFlags) {
  OneFieldTable("t", 1, {"a", "b", "c"});
  // The steps build on each other: each starts at the position and flags the previous one left, so
  // their order matters. With three records the phantom record is 4. Running off the end by a skip
  // sets only eof, while a DBGOTO outside 1 to 3 sets both flags. Skipping back past the start
  // stays on record 1 with bof set.
  struct Step {
    const char* what;
    std::function<void()> op;
    int64_t recno;
    bool eof, bof;
  } steps[] = {
      {"goto 3", [&] { db.DBGOTO(3); }, 3, false, false},
      {"skip past end", [&] { db.DBSKIP(1); }, 4, true, false},
      {"skip at phantom", [&] { db.DBSKIP(1); }, 4, true, false},
      {"skip back from phantom", [&] { db.DBSKIP(-1); }, 3, false, false},
      {"goto 0", [&] { db.DBGOTO(0); }, 4, true, true},
      {"goto 7", [&] { db.DBGOTO(7); }, 4, true, true},
      {"goto -2", [&] { db.DBGOTO(-2); }, 4, true, true},
      {"top", [&] { db.DBGOTOP(); }, 1, false, false},
      {"skip back from 1", [&] { db.DBSKIP(-1); }, 1, false, true},
      {"skip 0 keeps flags", [&] { db.DBSKIP(0); }, 1, false, true},
      {"skip -5 from 3", [&] { db.DBGOTO(3); db.DBSKIP(-5); }, 1, false, true},
      {"skip 2", [&] { db.DBSKIP(2); }, 3, false, false},
      {"bottom", [&] { db.DBGOBOTTOM(); }, 3, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.op();
    EXPECT_EQ(db.RECNO(), s.recno);
    EXPECT_EQ(db.Eof(), s.eof);
    EXPECT_EQ(db.Bof(), s.bof);
    // Plain movement never counts as a successful search.
    EXPECT_FALSE(db.FOUND());
  }
  EXPECT_TRUE(errors.raised().empty());
}

TEST_F(WorkAreasTest, EmptyTableStandsAtPhantom) {
  Create("em", {{"A", 'C', 2, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("em"));
  // The unary plus turns each lambda into a plain function pointer. Without it the two would have
  // different types and the braced list could not be deduced.
  for (auto op : {+[](WorkAreas& w) { w.DBGOTOP(); }, +[](WorkAreas& w) { w.DBGOBOTTOM(); }}) {
    op(db);
    // The phantom is one past the last record, so with no records it is number 1, and both ends
    // are reached at once.
    EXPECT_EQ(db.RECNO(), 1);
    EXPECT_TRUE(db.Eof());
    EXPECT_TRUE(db.Bof());
  }
  // Writing at the phantom record does nothing.
  db.Put("a", "zz");
  db.DBDELETE();
  db.DBCLOSEAREA();
  // 32 bytes of header, 32 for the one field, 2 closing bytes and the 0x1A end mark make 67; a
  // record written by mistake would add 3 more.
  EXPECT_EQ(fs.GetFile("em.dbf").size(), 67u);
}

TEST_F(WorkAreasTest, AppendCommitsWhenLeavingTheRecord) {
  Create("t", {{"A", 'C', 3, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("t"));
  const size_t empty = fs.GetFile("t.dbf").size();
  ASSERT_TRUE(db.DBAPPEND());
  EXPECT_EQ(db.LASTREC(), 1);
  EXPECT_EQ(db.RECNO(), 1);
  EXPECT_FALSE(db.Eof());
  db.Put("A", "xy");
  // The value is padded to the field width of 3 and can be read back before anything is in the
  // file.
  EXPECT_EQ(db.Str("a"), "xy ");
  EXPECT_EQ(fs.GetFile("t.dbf").size(), empty);  // not written yet
  // Appending again leaves record 1 and so commits it; the close below does the same for record 2.
  db.DBAPPEND();
  db.Put("a", "abcdef");
  db.DBCLOSEAREA();
  const std::string f = fs.GetFile("t.dbf");
  // Records start at byte 66 and open with a flag byte, blank when not deleted. "xy" is padded to
  // "xy " and "abcdef" is cut to "abc".
  EXPECT_EQ(f.substr(66), " xy  abc\x1A");
  // Bytes 4 to 7 of the header hold the record count, low byte first.
  EXPECT_EQ(GetLe32(&f[4]), 2u);
}

TEST_F(WorkAreasTest, UnchangedTableIsNotRewritten) {
  OneFieldTable("t", 2, {"aa", "bb"});
  db.DBCLOSEAREA();
  std::string f = fs.GetFile("t.dbf");
  // Any rewrite of the header date would replace this odd value, so comparing the whole file at
  // the end reveals even a write that changes no record.
  f[1] = 99;  // a marker in the date
  fs.SetFile("t.dbf", f);
  ASSERT_TRUE(db.DBUSEAREA("t"));
  // Reading a field in every record must not mark the table as changed.
  db.DBEVAL([&] { (void)db.Str("val"); });
  db.DBCLOSEAREA();
  EXPECT_EQ(fs.GetFile("t.dbf"), f);
}

TEST_F(WorkAreasTest, ChangedRecordWrittenInPlace) {
  OneFieldTable("t", 2, {"aa", "bb", "cc"});
  db.DBGOTO(2);
  db.Put("val", "XY");
  // Leaving record 2 writes it back; its neighbours must keep their bytes.
  db.DBGOTO(1);
  db.DBCLOSEAREA();
  EXPECT_EQ(fs.GetFile("t.dbf").substr(66), " aa XY cc\x1A");
}

TEST_F(WorkAreasTest, NumericFieldsRoundAndOverflow) {
  Create("n", {{"A", 'N', 12, 3, 0}, {"B", 'N', 6, 3, 0}, {"C", 'N', 4, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("n"));
  db.DBAPPEND();
  // Rounding comes before the width check: 99.9996 with 3 decimals becomes 100.000, which needs 7
  // places and overflows a field of 6, though 99.999 would fit. A number that does not fit is
  // stored as asterisks and raises an error as well.
  struct Case {
    const char* field;
    Number value;
    std::string stored;
    bool width_error;
  } cases[] = {
      {"a", Dbl(0.5, 1), "       0.500", false},
      {"a", Dbl(-1.25, 2), "      -1.250", false},
      {"c", Int(7), "   7", false},
      {"c", Int(12345), "****", true},
      {"b", Dbl(99.9996, 4), "******", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.stored);
    errors.clear();
    db.Put(c.field, c.value);
    const int pos = db.FieldPos(c.field);
    // FieldPos counts from 1 and the field list from 0. The list is used below because the error
    // names the field as the table holds it, not as the caller spelled it.
    const FieldDef& f = (*db.Fields())[pos - 1];
    db.DBSKIP(0);  // commit and read back from the file
    db.DBGOTO(1);
    EXPECT_EQ(db.Str(c.field), c.stored);
    ASSERT_EQ(errors.raised().size(), c.width_error ? 1u : 0u);
    if (c.width_error) {
      EXPECT_EQ(Raised()[0], "DBFNTX/34/1021");
      EXPECT_EQ(errors.raised()[0].operation, f.name);
    }
  }
}

TEST_F(WorkAreasTest, StoredThirdsRoundAtEachStore) {
  Create("n", {{"X", 'N', 12, 3, 0}});
  ASSERT_TRUE(db.DBUSEAREA("n"));
  db.DBAPPEND();
  // A third is cut to the field's 3 decimals when stored, so reading gives exactly 0.333 and the
  // lost digits do not come back.
  db.Put("x", Dbl(1.0 / 3.0, 6));
  Number n = db.Num("x");
  EXPECT_FALSE(n.is_int);
  EXPECT_DOUBLE_EQ(n.d, 0.333);
  // Of the 12 places, 3 decimals and the point leave 8.
  EXPECT_EQ(n.width, 8);
  EXPECT_EQ(n.decimals, 3);
  db.Put("x", Dbl(n.d + 1.0 / 3.0, 6));
  // 0.333 plus a third is 0.66633, stored as 0.666. Had the first store kept full precision, the
  // sum would have rounded to 0.667.
  EXPECT_DOUBLE_EQ(db.Num("x").d, 0.666);
}

TEST_F(WorkAreasTest, WrongKindsAndUnknownNames) {
  Create("kk", {{"C", 'C', 3, 0, 0}, {"N", 'N', 3, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("kk"));
  db.DBAPPEND();
  db.Put("c", "abc");
  db.Put("c", Int(5));   // not stored
  db.Put("n", "12");     // not stored
  EXPECT_EQ(db.Str("c"), "abc");
  // The refused number leaves the field as the append made it, blank over its full width.
  EXPECT_EQ(db.Str("n"), "   ");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"DBFNTX/33/1020", "DBFNTX/33/1020"}));
  errors.clear();
  // Retry looks the name up again and raises the same error a second time; Quit then ends the run.
  // This error offers no default, so the script must end in something other than giving up.
  errors.Script(ScriptedErrors::Answer::kRetry);
  errors.Script(ScriptedErrors::Answer::kQuit);
  EXPECT_THROW(db.Str("nosuch"), RunEnd);
  ASSERT_EQ(Raised(), (std::vector<std::string>{"BASE/14/1003", "BASE/14/1003"}));
  EXPECT_EQ(errors.raised()[0].operation, "NOSUCH");
  EXPECT_TRUE(errors.raised()[0].can_retry);
  EXPECT_FALSE(errors.raised()[0].can_default);
}

TEST_F(WorkAreasTest, FieldNamesMatchWithoutCase) {
  // The same checks run on a table of 3 fields and one of 40, so the lookup must behave alike for
  // small and large field lists.
  std::vector<FieldDef> many;
  for (int i = 1; i <= 40; ++i) many.push_back({"v" + std::to_string(i), 'N', 5, 0, 0});
  for (const auto& fields : {std::vector<FieldDef>(many.begin(), many.begin() + 3), many}) {
    SCOPED_TRACE(fields.size());
    Create("ff", fields);
    ASSERT_TRUE(db.DBUSEAREA("ff"));
    EXPECT_EQ(db.FCOUNT(), static_cast<int>(fields.size()));
    EXPECT_EQ(db.FieldPos("v3"), 3);
    EXPECT_EQ(db.FieldPos("V3"), 3);
    // Positions start at 1, which leaves 0 free to mean not found. FIELDNAME answers an empty
    // string just outside both ends.
    EXPECT_EQ(db.FieldPos("v0"), 0);
    EXPECT_EQ(db.FIELDNAME(2), "V2");
    EXPECT_EQ(db.FIELDNAME(0), "");
    EXPECT_EQ(db.FIELDNAME(static_cast<int>(fields.size()) + 1), "");
    db.DBCLOSEAREA();
  }
}

TEST_F(WorkAreasTest, AliasRules) {
  // The alias comes from the file's base name. Of the single letters tried, l is accepted and a, k
  // and m are refused; a leading digit or a hyphen is refused too, a leading underscore is not.
  struct Case {
    const char* table;
    const char* error;  // "" when the open succeeds
  } cases[] = {
      {"cs", ""},          {"_x1", ""},          {"l", ""},
      {"a", "DBCMD/17/1010"}, {"k", "DBCMD/17/1010"}, {"m", "DBCMD/17/1010"},
      {"1abc", "DBCMD/17/1010"}, {"my-table", "DBCMD/17/1010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    errors.clear();
    Create(c.table, {{"A", 'C', 1, 0, 0}});
    db.DBSELECTAREA(1);
    EXPECT_EQ(db.DBUSEAREA(c.table), *c.error == '\0');
    EXPECT_EQ(Raised(), *c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    // Area 1 still holds table l when the first refused name is tried, so the old table must be
    // closed even when the new one is not accepted.
    EXPECT_EQ(db.IsOpen(), *c.error == '\0');
  }
  db.DBSELECTAREA(1);
  ASSERT_TRUE(db.DBUSEAREA("cs"));
  // Another file with the same base name.
  Create("cs.tab", {{"A", 'C', 1, 0, 0}});
  db.DBSELECTAREA(2);
  errors.clear();
  // The extension is dropped, so this file also asks for alias CS, which area 1 holds. A duplicate
  // gets its own error, distinct from a malformed name.
  EXPECT_FALSE(db.DBUSEAREA("cs.tab"));
  EXPECT_EQ(Raised(), std::vector<std::string>{"DBCMD/18/1011"});
  EXPECT_EQ(errors.raised()[0].operation, "CS");
}

TEST_F(WorkAreasTest, SelectAreas) {
  Create("t", {{"A", 'C', 1, 0, 0}});
  db.DBSELECTAREA(1);
  ASSERT_TRUE(db.DBUSEAREA("t"));
  // Zero asks for a free area; area 1 is taken, so this gives 2.
  db.DBSELECTAREA(0);
  EXPECT_EQ(db.current_area(), 2);
  db.DBSELECTAREA("9");
  EXPECT_EQ(db.current_area(), 9);
  // Not a number, so it is looked up as an alias, without regard to case.
  db.DBSELECTAREA("T");
  EXPECT_EQ(db.current_area(), 1);
  db.DBSELECTAREA(5);
  db.DBCLOSEALL();
  // Closing everything also resets the selection, here from 5 back to 1.
  EXPECT_EQ(db.current_area(), 1);
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(WorkAreasTest, EvalAndLocateVisitDeletedRecords) {
  OneFieldTable("t", 1, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  db.DBGOTO(2);
  db.DBDELETE();
  std::vector<int64_t> seen;
  // The second argument filters the visited records. Record 2 passes although it is marked
  // deleted, and the pass ends at the phantom.
  db.DBEVAL([&] { seen.push_back(db.RECNO()); },
            [&] { return db.RECNO() == 2 || db.RECNO() == 5; });
  EXPECT_EQ(seen, (std::vector<int64_t>{2, 5}));
  EXPECT_TRUE(db.Eof());
  struct Case {
    std::function<bool()> condition;
    int64_t recno;
    bool found;
  } cases[] = {
      {[&] { return db.RECNO() == 4 || db.RECNO() == 9; }, 4, true},
      {[&] { return db.Deleted(); }, 2, true},
      {[&] { return false; }, 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recno);
    // Each search starts at the top, not at the current record: the second case finds record 2
    // although the first stopped at 4. A failed search ends at the phantom, 11, with eof set.
    db.DBLOCATE(c.condition);
    EXPECT_EQ(db.RECNO(), c.recno);
    EXPECT_EQ(db.FOUND(), c.found);
    EXPECT_EQ(db.Eof(), !c.found);
  }
  EXPECT_EQ(db.LASTREC(), 10);
}

TEST_F(WorkAreasTest, EvalGoesOnInItsOwnAreaAndStopsWhenClosed) {
  OneFieldTable("t", 1, {"a", "b", "c"});
  Create("other", {{"A", 'C', 1, 0, 0}});
  db.DBSELECTAREA(2);
  ASSERT_TRUE(db.DBUSEAREA("other"));
  db.DBSELECTAREA(1);
  std::string seen;
  // The evaluation must step through the area it started in, whatever the block selects. The block
  // picks area 1 itself before reading, since its previous round left area 2 selected.
  db.DBEVAL([&] {
    db.DBSELECTAREA(1);
    seen += db.Str("val");
    db.DBSELECTAREA(2);  // left selected by the block
    db.DBAPPEND();
  });
  EXPECT_EQ(seen, "abc");
  // No area is selected between the evaluation and this check, so it also shows that the block's
  // last selection stays in force.
  EXPECT_EQ(db.LASTREC(), 3);  // area 2 got one record per visited record
  db.DBSELECTAREA(1);
  EXPECT_TRUE(db.Eof());
  seen.clear();
  db.DBEVAL([&] {
    seen += db.Str("val");
    // With its table gone the evaluation stops after this round, without an error.
    db.DBCLOSEAREA();
  });
  EXPECT_EQ(seen, "a");
  EXPECT_TRUE(errors.raised().empty());
}

TEST_F(WorkAreasTest, PackRenumbersKeptRecords) {
  OneFieldTable("t", 1, {"1", "2", "3", "4", "5"});
  for (int64_t r : {2, 4}) {
    db.DBGOTO(r);
    db.DBDELETE();
    db.DBDELETE();  // deleting again changes nothing
  }
  // No move follows the delete of record 4, yet pack must honour it.
  db.DBPACK();
  EXPECT_EQ(db.LASTREC(), 3);
  EXPECT_EQ(db.RECNO(), 1);
  std::string values;
  db.DBEVAL([&] { values += db.Str("val"); });
  EXPECT_EQ(values, "135");
  const std::string f = fs.GetFile("t.dbf");
  // The file is shortened too: the three kept records move up and the end mark follows directly.
  EXPECT_EQ(f.substr(66), " 1 3 5\x1A");
  EXPECT_EQ(GetLe32(&f[4]), 3u);
}

TEST_F(WorkAreasTest, EmptyingWithMemo) {
  Create("core", {{"NR", 'C', 4, 0, 0}, {"AB", 'M', 10, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("core"));
  for (int i = 0; i < 3; ++i) {
    db.DBAPPEND();
    // 700 characters exceed a 512-byte block, so each text takes two.
    db.Put("ab", std::string(700, 'x'));
  }
  db.DBEVAL([&] { db.DBDELETE(); });
  db.DBPACK();
  EXPECT_EQ(db.LASTREC(), 0);
  db.DBGOTOP();
  EXPECT_TRUE(db.Eof());
  EXPECT_EQ(fs.GetFile("core.dbf").size(), 32u * 2 + 34 + 1);
  // With no record left, the memo file shrinks to a bare header whose next free block is 1.
  EXPECT_EQ(fs.GetFile("core.dbt"), EncodeMemoHeader(1));
}

TEST_F(WorkAreasTest, MemoBlocksAndPackRebuild) {
  Create("core", {{"AB", 'M', 10, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("core"));
  const std::string t511(511, 'a'), t512(512, 'b'), big(200000, 'c');
  // Block 0 is the header and texts start on 512-byte boundaries, so the block number in each
  // record shows how many blocks the texts before it took. An empty text takes no block and leaves
  // the field blank.
  struct Case {
    std::string text;
    std::string block_field;
  } cases[] = {
      {t511, "         1"},  // next free becomes 2
      {t512, "         2"},  // overwrites the second 0x1A; next free 4
      {"", "          "},
      {big, "         4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    db.DBAPPEND();
    db.Put("ab", c.text);
    db.DBSKIP(0);
    EXPECT_EQ(db.Str("ab"), c.text);
  }
  db.DBCLOSEAREA();
  std::string f = fs.GetFile("core.dbf");
  for (size_t i = 0; i < 4; ++i) {
    // Records of 11 bytes, a flag and ten digits, follow the 66-byte header.
    EXPECT_EQ(f.substr(34 + 32 + 11 * i + 1, 10), cases[i].block_field) << i;
  }
  std::string memo = fs.GetFile("core.dbt");
  EXPECT_EQ(memo[512 + 511], 0x1A);
  EXPECT_EQ(memo.substr(1024, 512), t512);
  // The memo file begins with the next free block number: 200000 characters and an end mark need
  // 391 blocks, so it is 4 + 391 = 395.
  EXPECT_EQ(GetLe32(memo.data()), 4u + 200000 / 512 + 1);
  // A second text for record 1 goes to the end; pack drops the old one and
  // the texts of deleted records.
  ASSERT_TRUE(db.DBUSEAREA("core"));
  db.DBGOTO(1);
  db.Put("ab", "second");
  db.DBGOTO(2);
  db.DBDELETE();
  db.DBPACK();
  std::vector<std::string> texts;
  db.DBEVAL([&] { texts.push_back(db.Str("ab")); });
  EXPECT_EQ(texts, (std::vector<std::string>{"second", "", big}));
  db.DBCLOSEAREA();
  memo = fs.GetFile("core.dbt");
  // "second" + 0x1A in block 1, the big text from block 2 with one 0x1A.
  EXPECT_EQ(memo.size(), 1024u + big.size() + 1);
  // Rounding the size up to whole blocks gives 393, which agrees with a text of 391 blocks
  // starting at block 2.
  EXPECT_EQ(GetLe32(memo.data()), (memo.size() + 511) / 512);
  EXPECT_EQ(memo.substr(512, 7), "second\x1A");
  EXPECT_EQ(memo.substr(1024, 3), "ccc");
  f = fs.GetFile("core.dbf");
  EXPECT_EQ(f.substr(66), std::string(" ") + "         1" + " " + std::string(10, ' ') + " " +
                              "         2" + "\x1A");
}

TEST_F(WorkAreasTest, DamagedMemoFieldsReadSafely) {
  Create("core", {{"AB", 'M', 10, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("core"));
  db.DBAPPEND();
  db.Put("ab", "text");
  db.DBCLOSEAREA();
  std::string f = fs.GetFile("core.dbf");
  // A block number is right-aligned digits after blanks. A blank or letter after the digits raises
  // an error, while a well-formed number past the end of the file quietly reads as empty text.
  struct Case {
    std::string field;
    std::string text;
    std::vector<std::string> errors;
  } cases[] = {
      {"         1", "text", {}},
      {"  1 1     ", "", {"DBFNTX/32/1012"}},
      {"9999999999", "", {}},   // beyond the file
      {"        1x", "", {"DBFNTX/32/1012"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Byte 67 is the memo field of record 1, just after the header and the flag byte.
    f.replace(67, 10, c.field);
    fs.SetFile("core.dbf", f);
    errors.clear();
    // A bad memo field does not keep the table from opening; it matters only when the text is
    // read.
    ASSERT_TRUE(db.DBUSEAREA("core"));
    EXPECT_EQ(db.Str("ab"), c.text);
    EXPECT_EQ(Raised(), c.errors);
    db.DBCLOSEAREA();
  }
  // A text without terminator runs to the end of the file.
  std::string memo = fs.GetFile("core.dbt");
  // Keeps just the header block, so the new text starts at block 1.
  memo.resize(512);
  memo += std::string(100000, 'q');
  fs.SetFile("core.dbt", memo);
  f.replace(67, 10, "         1");
  fs.SetFile("core.dbf", f);
  ASSERT_TRUE(db.DBUSEAREA("core"));
  EXPECT_EQ(db.Str("ab"), std::string(100000, 'q'));
}

TEST_F(WorkAreasTest, DamagedTableFilesAreRefused) {
  Create("g", {{"A", 'C', 3, 0, 0}});
  const std::string good = fs.GetFile("g.dbf");
  // Gives a copy of the good file with one byte changed, so each case has a single fault.
  auto with = [&](size_t at, char c) {
    std::string s = good;
    s[at] = c;
    return s;
  };
  // Files too short for their header or field list raise 23/1010; those whose contents contradict
  // each other raise 32/1012. For instance, widening the field from 3 to 4 makes a record 5 bytes
  // long while the header still says 4. The last column tells whether a retry is offered.
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
    bool retry;
  } cases[] = {
      {"empty file", "", "DBFNTX/23/1010", true},
      {"cut header", good.substr(0, 20), "DBFNTX/23/1010", true},
      {"bad version", with(0, 0x05), "DBFNTX/32/1012", true},
      {"bad type", with(32 + 11, 'Q'), "DBFNTX/32/1012", false},
      {"cut descriptors", good.substr(0, 50), "DBFNTX/23/1010", true},
      {"header length past end", with(9, 0x40), "DBFNTX/32/1012", false},
      {"header length one off", with(8, static_cast<char>(good[8] + 1)), "DBFNTX/32/1012", false},
      {"record length one off", with(10, static_cast<char>(good[10] + 1)), "DBFNTX/32/1012", false},
      {"field width one off", with(32 + 16, 4), "DBFNTX/32/1012", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs.SetFile("g.dbf", c.bytes);
    errors.clear();
    EXPECT_FALSE(db.DBUSEAREA("g"));
    ASSERT_EQ(Raised(), std::vector<std::string>{c.error});
    EXPECT_EQ(errors.raised()[0].filename, "g.dbf");
    EXPECT_EQ(errors.raised()[0].can_retry, c.retry);
    EXPECT_FALSE(db.IsOpen());
  }
}

TEST_F(WorkAreasTest, TableWithoutFields) {
  Create("z", {});
  EXPECT_EQ(fs.GetFile("z.dbf").size(), 35u);
  ASSERT_TRUE(db.DBUSEAREA("z"));
  EXPECT_EQ(db.FCOUNT(), 0);
  for (int i = 0; i < 3; ++i) db.DBAPPEND();
  db.DBGOTO(2);
  db.DBDELETE();
  db.DBPACK();
  EXPECT_EQ(db.LASTREC(), 2);
  db.DBCLOSEAREA();
  // A record without fields is just its flag byte, so the two kept records are two blanks before
  // the end mark.
  EXPECT_EQ(fs.GetFile("z.dbf").substr(34), "  \x1A");
}

TEST_F(WorkAreasTest, PackNeedsExclusiveUse) {
  OneFieldTable("t", 1, {"a"});
  db.DBCLOSEAREA();
  // The table is opened again after this change so that it is held in shared mode.
  settings.exclusive = false;
  ASSERT_TRUE(db.DBUSEAREA("t"));
  EXPECT_THROW(db.DBPACK(), RunEnd);  // neither retry nor default
  EXPECT_EQ(Raised(), std::vector<std::string>{"DBFNTX/37/1023"});
}

TEST_F(WorkAreasTest, WriteErrorOnFullDisk) {
  Create("t", {{"A", 'C', 100, 0, 0}});
  ASSERT_TRUE(db.DBUSEAREA("t"));
  fs.SetWriteBudget(1000);
  // Appended records are gathered before they are written, so the failure can surface in the loop
  // or only at the close; both sit inside the check.
  EXPECT_THROW(
      {
        for (int i = 0; i < 2000; ++i) {
          db.DBAPPEND();
          db.Put("a", "x");
        }
        db.DBCLOSEAREA();
      },
      RunEnd);
  ASSERT_FALSE(errors.raised().empty());
  EXPECT_EQ(Raised().back(), "DBFNTX/24/1011");
  EXPECT_EQ(errors.raised().back().filename, "t.dbf");
  EXPECT_FALSE(errors.raised().back().can_retry || errors.raised().back().can_default);
}

// Whole records appended at once leave the table, its index and the area
// as appends field by field do: blocks of uneven sizes past the 64 KB
// buffer, with and without an index open.
TEST_F(WorkAreasTest, WholeRecordsAppendLikeFieldWrites) {
  const std::vector<FieldDef> fields = {{"TAG", 'C', 3, 0, 0}, {"TEXT", 'C', 210, 0, 0}};
  // 7919 shares no factor with 1000, so the 1000 texts all differ and arrive unsorted (0, 919,
  // 838, ...), which makes the index insert keys in the middle.
  auto text = [](int i) { return "line " + std::to_string((i * 7919) % 1000); };
  for (bool indexed : {false, true}) {
    SCOPED_TRACE(indexed);
    Create("byfield", fields);
    Create("whole", fields);
    ASSERT_TRUE(db.DBUSEAREA("byfield"));
    if (indexed) {
      ASSERT_TRUE(db.DBCREATEINDEX("byfield", "text"));
    }
    for (int i = 0; i < 1000; ++i) {
      db.DBAPPEND();
      db.Put("tag", std::to_string(i % 100));
      db.Put("text", text(i));
    }
    db.DBCLOSEAREA();
    ASSERT_TRUE(db.DBUSEAREA("whole"));
    if (indexed) {
      ASSERT_TRUE(db.DBCREATEINDEX("whole", "text"));
    }
    std::string block;
    // The inner loop advances i. Block sizes run 1, 4, 13, 40, 121, 364, ...; the 364 records
    // alone are 77896 bytes, more than the buffer holds.
    for (int i = 0, size = 1; i < 1000; size = size * 3 % 400 + 1) {
      block.clear();
      for (int k = 0; k < size && i < 1000; ++k, ++i) {
        // One flag byte, 3 for TAG and 210 for TEXT make 214, so the fields start at offsets 1 and
        // 4.
        std::string record(214, ' ');
        const std::string tag = std::to_string(i % 100);
        const std::string t = text(i);
        record.replace(1, tag.size(), tag);
        record.replace(4, t.size(), t);
        block += record;
      }
      ASSERT_TRUE(db.DBAPPENDRECORDS(block));
      // By now i counts all records added, so the area must stand on the last one of the block.
      EXPECT_EQ(db.RECNO(), i);
      EXPECT_EQ(db.LASTREC(), i);
      EXPECT_FALSE(db.Eof());
      EXPECT_EQ(TRIM(db.Str("text")), text(i - 1));
    }
    db.DBCLOSEAREA();
    EXPECT_TRUE(errors.raised().empty());
    EXPECT_EQ(fs.GetFile("whole.dbf"), fs.GetFile("byfield.dbf"));
    if (indexed) {
      EXPECT_EQ(fs.GetFile("whole.ntx"), fs.GetFile("byfield.ntx"));
    }
  }
}

// A full disk stops a run of whole records with the error a run of
// DBAPPEND gives.
TEST_F(WorkAreasTest, WholeRecordsReportTheWriteErrorOfDbappend) {
  // Caller and operation are part of the text, so the two runs match only if the block append
  // reports itself exactly as single appends do.
  auto describe = [](const ErrorInfo& e) {
    return e.subsystem + "/" + std::to_string(e.gencode) + "/" + std::to_string(e.subcode) +
           " " + e.filename + " op=" + e.operation + " caller=" + e.caller +
           (e.can_retry || e.can_default ? " answerable" : "");
  };
  std::vector<std::string> seen;
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole);
    Create("t", {{"A", 'C', 100, 0, 0}});
    ASSERT_TRUE(db.DBUSEAREA("t"));
    fs.SetWriteBudget(1000);
    EXPECT_THROW(
        {
          if (whole) db.DBAPPENDRECORDS(std::string(101 * 2000, ' '));
          for (int i = 0; i < 2000 && !whole; ++i) db.DBAPPEND();
          db.DBCLOSEAREA();
        },
        RunEnd);
    ASSERT_FALSE(errors.raised().empty());
    seen.push_back(describe(errors.raised().back()));
    // Lifts the limit so the next round can create its table; the area is closed as well because
    // the exception may have left it open.
    fs.SetWriteBudget(-1);
    db.DBCLOSEALL();
  }
  EXPECT_EQ(seen[0].substr(0, 20), "DBFNTX/24/1011 t.dbf");
  EXPECT_EQ(seen[1], seen[0]);
}

// Whole records read at once are the records field reads give; records
// not in the file (still in the append buffer, or cut off) stop the read
// short for the usual reads, and the area stands where those go on.
TEST_F(WorkAreasTest, WholeRecordsReadLikeFieldReads) {
  std::vector<std::string> values;
  for (int i = 1; i <= 900; ++i) values.push_back("v" + std::to_string(i));
  OneFieldTable("t", 80, values);
  db.DBCLOSEAREA();
  ASSERT_TRUE(db.DBUSEAREA("t"));
  std::string records;
  ASSERT_TRUE(db.DBREADRECORDS(2, 700, &records));
  // Both ends are included: 2 to 700 is 699 records, each a flag byte and 80 characters.
  ASSERT_EQ(records.size(), 699u * 81);
  EXPECT_EQ(db.RECNO(), 700);
  for (int64_t r = 2; r <= 700; ++r) {
    db.DBGOTO(r);
    ASSERT_EQ(records.substr(static_cast<size_t>(r - 2) * 81, 81), " " + db.Str("val")) << r;
  }
  // A range that ends just before it starts is a valid empty read; record 0 or a record past the
  // last one is not.
  EXPECT_TRUE(db.DBREADRECORDS(5, 4, &records));
  EXPECT_TRUE(records.empty());
  EXPECT_FALSE(db.DBREADRECORDS(0, 3, &records));
  EXPECT_FALSE(db.DBREADRECORDS(899, 901, &records));
  // A record changed in place is read as changed.
  db.DBGOTO(10);
  db.Put("val", "changed");
  ASSERT_TRUE(db.DBREADRECORDS(9, 11, &records));
  // Record 10 is the second of the three, at offset 81. TRIM removes trailing blanks only, so the
  // leading flag byte remains.
  EXPECT_EQ(TRIM(records.substr(81, 81)), " changed");
  // Appended records wait in the buffer: the read stops before them.
  db.DBAPPEND();
  db.Put("val", "new");
  db.DBAPPEND();
  EXPECT_FALSE(db.DBREADRECORDS(899, 902, &records));
  // Records 899 and 900 are delivered even though the call returns false, so a caller can use them
  // and continue from 901 with single reads.
  EXPECT_EQ(records.size(), 2u * 81);
  EXPECT_EQ(db.RECNO(), 900);
  db.DBGOTO(901);
  EXPECT_EQ(TRIM(db.Str("val")), "new");
  db.DBCLOSEAREA();
  // A file cut short under the open table: the records that are still
  // there, then a stop.
  ASSERT_TRUE(db.DBUSEAREA("t"));
  const std::string bytes = fs.GetFile("t.dbf");
  const size_t header = bytes.size() - 902 * 81 - 1;
  // Cuts the file 40 bytes into record 501. A partial record does not count, so the read must end
  // with 500.
  fs.SetFile("t.dbf", bytes.substr(0, header + 500 * 81 + 40));
  EXPECT_FALSE(db.DBREADRECORDS(400, 600, &records));
  EXPECT_EQ(records.size(), 101u * 81);  // records 400 to 500
  EXPECT_EQ(db.RECNO(), 500);
}

}  // namespace
}  // namespace wos::testing
