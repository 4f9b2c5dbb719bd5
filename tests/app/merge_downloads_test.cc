// Several downloads into data.txt: the merged bytes, the counts of each
// input, the refusals (nothing written) and the existing data.txt.
#include "app/merge_downloads.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "services/mem_file_system.h"

namespace wos {
namespace {

using Status = MergeOutcome::Status;

// The header ends its lines with LF only, so the tests can tell a merge that rewrites line ends
// from one that copies them. The merge keeps the header of the first input and adds no blank line
// after it.
const std::string kHeader = "FN Clarivate Analytics Web of Science\nVR 1.0\n";

// A record with its lines joined by `eol`.
std::string Record(const std::string& ut, const std::string& eol = "\n") {
  // Only the UT and the title depend on the argument, so two calls with the same `ut` give equal
  // records. The C1 line has its author group and the record has authors, address and UT, so it
  // adds nothing to the counts of what is lacking.
  return "PT J" + eol + "AU Smith, J" + eol + "C1 [Smith, J] Univ A, Leiden, Netherlands." + eol +
         "TI Title of " + ut + eol + "UT " + ut + eol + "ER" + eol;
}

// The same record as the merge writes it: CR LF, a blank line after it.
std::string Merged(const std::string& ut) { return Record(ut, "\r\n") + "\r\n"; }

// The text of kHeader with CR LF. It has to be kept in step with kHeader, because the expected
// merges are built from this one and the inputs from the other.
const std::string kMergedHeader = "FN Clarivate Analytics Web of Science\r\nVR 1.0\r\n";

// Inputs and output live in two separate in-memory stores. A merge can therefore be judged by what
// `folder` holds, and an empty listing there means that nothing was written or left behind.
struct Fixture {
  MemInputFiles inputs;
  MemFileSystem folder;

  // The second field, "run/data.txt", is the output's path as seen from the inputs, while `folder`
  // knows the same file as "data.txt". The path serves to recognize an input that is the output
  // itself.
  MergeOutcome Merge(std::vector<std::string> paths, bool force = false) {
    return MergeDownloads(inputs, folder, {std::move(paths), "run/data.txt", force});
  }
};

TEST(MergeDownloadsTest, MergedBytesAndCountsOfEachInput) {
  // One list entry per input in `files`, `records` and `duplicates`, in the same order. `records`
  // counts what was read, repeats included: in the first case {2, 2} read less {0, 1} repeated
  // leaves the three records of `merged`.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string merged;
    std::vector<int64_t> records;
    std::vector<int64_t> duplicates;
  };
  // The expected bytes are spelled out in full, so separators and the final EF without a line end
  // are checked too. In the case of a repeat within one file, four records are read; the blanks
  // around "UT  WOS:1 " do not make it another UT, so it is dropped, while both records without UT
  // stay and three are written.
  const std::vector<Case> cases = {
      {"two files with overlapping records: the first of each UT kept",
       {{"a.txt", kHeader + Record("WOS:1") + "\n" + Record("WOS:2") + "\nEF"},
        {"b.txt", kHeader + Record("WOS:2") + "\n" + Record("WOS:3") + "\nEF\n"}},
       kMergedHeader + Merged("WOS:1") + Merged("WOS:2") + Merged("WOS:3") + "EF",
       {2, 2},
       {0, 1}},
      {"a byte-order mark in the second file, CR LF in the first",
       {{"a.txt", "FN Clarivate Analytics Web of Science\r\nVR 1.0\r\n" + Record("WOS:1", "\r\n") +
                      "\r\nEF"},
        {"b.txt", "\xEF\xBB\xBF" + kHeader + Record("WOS:2") + "\nEF"}},
       kMergedHeader + Merged("WOS:1") + Merged("WOS:2") + "EF",
       {1, 1},
       {0, 0}},
      {"LF and CR LF mixed within one file, a last line without its end",
       {{"a.txt", "FN Clarivate Analytics Web of Science\r\nVR 1.0\n" + Record("WOS:1", "\r\n") +
                      Record("WOS:2", "\n") + "EF"}},
       kMergedHeader + Merged("WOS:1") + Merged("WOS:2") + "EF",
       {2},
       {0}},
      {"a file of one record without header or end line",
       {{"one.txt", "PT J\nUT WOS:9\nER"}},
       "PT J\r\nUT WOS:9\r\nER\r\n\r\nEF",
       {1},
       {0}},
      {"a repeat within one file, records without UT never dropped",
       {{"a.txt", "PT J\nER\nPT J\nUT WOS:1\nER\nPT J\nER\nPT J\nUT  WOS:1 \nER\nEF"}},
       "PT J\r\nER\r\n\r\nPT J\r\nUT WOS:1\r\nER\r\n\r\nPT J\r\nER\r\n\r\nEF",
       {4},
       {1}},
      {"a record without ER ends at the next PT; lines after EF are not copied",
       {{"a.txt", "PT J\nUT WOS:1\nPT J\nUT WOS:2\nER\nEF\nPT J\nUT WOS:3\nER\n"}},
       "PT J\r\nUT WOS:1\r\n\r\nPT J\r\nUT WOS:2\r\nER\r\n\r\nEF",
       {2},
       {0}},
      {"the second file's header and blank lines are not copied; a lone CR stays",
       {{"a.txt", kHeader + "\n\n" + "PT J\nTI A\rB\nER\n"},
        {"b.txt", "FN Other\nVR 2.0\n\nPT B\nER\n"}},
       kMergedHeader + "PT J\r\nTI A\rB\r\nER\r\n\r\nPT B\r\nER\r\n\r\nEF",
       {1, 1},
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    std::vector<std::string> paths;
    // The order of `files` becomes the order of the paths, and that order decides whose header is
    // kept and which record of a repeated UT counts as the first.
    for (const auto& [name, bytes] : c.files) {
      f.inputs.SetFile(name, bytes);
      paths.push_back(name);
    }
    const MergeOutcome outcome = f.Merge(paths);
    ASSERT_EQ(outcome.status, Status::kWritten) << outcome.message;
    EXPECT_EQ(f.folder.GetFile("data.txt"), c.merged);
    // This must stop the test on failure, because the loop below indexes `counts` by the number of
    // files.
    ASSERT_EQ(outcome.counts.size(), c.files.size());
    for (size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(outcome.counts[i].file, c.files[i].first);
      EXPECT_EQ(outcome.counts[i].records, c.records[i]) << i;
      EXPECT_EQ(outcome.counts[i].duplicates, c.duplicates[i]) << i;
    }
  }
}

// The repeats of b.txt are listed in the order read: WOS:2, WOS:1, WOS:1. The last one also
// repeats a record of b.txt itself, yet its first file is still a.txt, since a dropped record
// never becomes the first holder of its UT.
TEST(MergeDownloadsTest, DuplicatesNameTheirUtAndTheFileThatHadThemFirst) {
  Fixture f;
  f.inputs.SetFile("a.txt", kHeader + Record("WOS:1") + Record("WOS:2") + "EF");
  f.inputs.SetFile("b.txt", kHeader + Record("WOS:2") + Record("WOS:1") + Record("WOS:1") + "EF");
  const MergeOutcome outcome = f.Merge({"a.txt", "b.txt"});
  ASSERT_EQ(outcome.status, Status::kWritten);
  const InputCounts& b = outcome.counts[1];
  EXPECT_EQ(b.records, 3);
  EXPECT_EQ(b.duplicates, 3);
  ASSERT_EQ(b.duplicate_records.size(), 3u);
  EXPECT_EQ(b.duplicate_records[0].ut, "WOS:2");
  EXPECT_EQ(b.duplicate_records[0].first_file, "a.txt");
  EXPECT_EQ(b.duplicate_records[2].ut, "WOS:1");
  EXPECT_EQ(b.duplicate_records[2].first_file, "a.txt");
  EXPECT_EQ(f.folder.GetFile("data.txt"), kMergedHeader + Merged("WOS:1") + Merged("WOS:2") + "EF");
}

// Record 1 has three addresses, of which Univ B lacks a group. Record 2 has no UT, but its RP line
// is enough for it not to count as lacking an address. Record 3 lacks both authors and address.
// Record 4 adds Univ D as the second address without a group, which gives the 2 below; the RP
// address is not counted there.
TEST(MergeDownloadsTest, CountsWhatTheAuditReports) {
  Fixture f;
  f.inputs.SetFile("a.txt",
                   "PT J\nAU Smith, J\nC1 [Smith, J] Univ A, X, USA.\n   Univ B, Y, USA.\n"
                   "   [Doe, J] Univ C, Z, USA.\nUT WOS:1\nER\n"  // one address without a group
                   "PT J\nAU Doe, J\nRP Doe, J (reprint author), Univ C, Z, USA.\nER\n"  // no UT
                   "PT J\nTI Anonymous\nUT WOS:3\nER\n"                                  // nothing
                   "PT J\nAU Roe, R\nC1 Univ D, W, USA.\nUT WOS:4\nER\nEF");
  const MergeOutcome outcome = f.Merge({"a.txt"});
  ASSERT_EQ(outcome.status, Status::kWritten);
  const InputCounts& c = outcome.counts[0];
  EXPECT_EQ(c.records, 4);
  EXPECT_EQ(c.without_ut, 1);
  EXPECT_EQ(c.without_authors, 1);
  EXPECT_EQ(c.without_address, 1);
  EXPECT_EQ(c.addresses_without_group, 2);
}

TEST(MergeDownloadsTest, LinesLongerThanAReadBlockAreCopiedWhole) {
  // A CR LF split across the reader's 64 KB blocks, and a line of 200000
  // bytes: the merge streams them without cutting or losing a byte.
  for (size_t lead : {65534u, 65535u, 65536u}) {  // the CR at this offset
    // With the CR at 65534 the pair ends the first block of 65536 bytes, at 65535 the CR is the
    // last byte of one block and the LF the first of the next, and at 65536 the pair opens the
    // second block.
    SCOPED_TRACE(lead);
    // Five bytes of "PT J\n" and three of "TI " come before the x's, so lead - 8 of them put the
    // CR exactly at offset `lead`. A change to the first line of the download has to change the 5
    // as well.
    const std::string ti = "TI " + std::string(lead - 5 - 3, 'x');  // after "PT J\n"
    // This line is longer than three blocks, so at least two whole blocks hold neither its start
    // nor its end.
    const std::string ab = "AB " + std::string(200000, 'y');
    Fixture f;
    f.inputs.SetFile("a.txt", "PT J\n" + ti + "\r\n" + ab + "\r\nUT WOS:1\r\nER\r\nEF");
    ASSERT_EQ(f.Merge({"a.txt"}).status, Status::kWritten);
    EXPECT_EQ(f.folder.GetFile("data.txt"),
              "PT J\r\n" + ti + "\r\n" + ab + "\r\nUT WOS:1\r\nER\r\n\r\nEF");
  }
}

TEST(MergeDownloadsTest, AUtLineLongerThanAReadBlockDropsNothing) {
  // Two UT lines alike in their first 64 KB but different after it are no
  // repeat; such a line is no accession number, and the record counts as one
  // without UT.
  const std::string ut = "UT " + std::string(70000, 'u');
  Fixture f;
  f.inputs.SetFile("a.txt", "PT J\n" + ut + "1\nER\nPT J\n" + ut + "2\nER\nEF");
  const MergeOutcome outcome = f.Merge({"a.txt"});
  ASSERT_EQ(outcome.status, Status::kWritten);
  EXPECT_EQ(outcome.counts[0].duplicates, 0);
  EXPECT_EQ(outcome.counts[0].without_ut, 2);
  EXPECT_EQ(f.folder.GetFile("data.txt"),
            "PT J\r\n" + ut + "1\r\nER\r\n\r\nPT J\r\n" + ut + "2\r\nER\r\n\r\nEF");
}

// Each kind of wrong file is recognized by its content and gets its own message. The valid
// good.txt comes first in the loop, so the check of a later input has to come before the first
// byte is written.
TEST(MergeDownloadsTest, FilesThatAreNotDownloadsAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* name;
    // Values with NUL bytes are built with an explicit length; from the literal alone the string
    // would end at the first NUL, and the UTF-16 and spreadsheet cases would test other bytes than
    // those shown.
    std::string bytes;
    std::string message;
  };
  const std::string ending = ", not a Web of Science plain-text download";
  // A byte-order mark followed by blanks and line ends still counts as empty. In notes.txt a PT
  // line does exist, but not as the first line, which is not enough. The line feed in the last
  // name appears as "?", so the message stays on one line.
  const std::vector<Case> cases = {
      {"empty.txt", "", "wosdb: empty.txt: is empty" + ending},
      {"blank.txt", "\xEF\xBB\xBF \r\n\n", "wosdb: blank.txt: is empty" + ending},
      {"tab.txt", "PT\tAU\tBA\tTI\nJ\tSmith, J\t\tA title\n",
       "wosdb: tab.txt: looks like a tab-delimited export" + ending},
      {"utf16.txt", std::string("\xFF\xFEP\0T\0\t\0", 8),
       "wosdb: utf16.txt: looks like UTF-16 text (a tab-delimited export?)" + ending},
      {"ris.ris", "TY  - JOUR\nAU  - Smith, J\nER  - \n", "wosdb: ris.ris: looks like a RIS export" + ending},
      {"refs.bib", "\n@article{ WOS:1,\nAuthor = {Smith, J},\n}\n",
       "wosdb: refs.bib: looks like a BibTeX export" + ending},
      {"sheet.xlsx", std::string("PK\x03\x04\x14\0\x06\0", 8),
       "wosdb: sheet.xlsx: looks like a spreadsheet" + ending},
      {"sheet.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10),
       "wosdb: sheet.xls: looks like a spreadsheet" + ending},
      {"page.html", "<!DOCTYPE html>\n<html>", "wosdb: page.html: looks like a web page (HTML)" + ending},
      {"paper.pdf", std::string("%PDF-1.7\n\0\0\xE2\xE3", 13), "wosdb: paper.pdf: looks like a PDF document" + ending},
      {"utf16be.txt", std::string("\0P\0T\0\t", 6),
       "wosdb: utf16be.txt: looks like UTF-16 text (a tab-delimited export?)" + ending},
      {"notes.txt", "Some notes\nPT J\n", "wosdb: notes.txt: does not begin with an FN or PT line" + ending},
      {"two\nlines.txt", "", "wosdb: two?lines.txt: is empty" + ending},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.inputs.SetFile("good.txt", kHeader + Record("WOS:1") + "EF");
    f.inputs.SetFile(c.name, c.bytes);
    const MergeOutcome outcome = f.Merge({"good.txt", c.name});
    EXPECT_EQ(outcome.status, Status::kRefused);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_TRUE(f.folder.ListPlainFiles().empty());
  }
  // One fixture serves all the cases below, because a refused merge leaves the folder as empty as
  // it was.
  Fixture f;
  f.inputs.SetFile("good.txt", kHeader + Record("WOS:1") + "EF");
  f.inputs.AddDirectory("dir");
  f.inputs.AddUnreadable("locked.txt");
  // The ending about the download format is missing for a file that does not exist or cannot be
  // read: nothing is known of its content, so only the failure is reported.
  const std::vector<std::pair<std::string, std::string>> others = {
      {"dir", "wosdb: dir: is a directory" + ending},
      {"gone.txt", "wosdb: gone.txt: no such file"},
      {"locked.txt", "wosdb: locked.txt: cannot be read"},
  };
  for (const auto& [path, message] : others) {
    SCOPED_TRACE(path);
    // Here the bad input comes first and the good one second, the reverse of the loop above.
    const MergeOutcome outcome = f.Merge({path, "good.txt"});
    EXPECT_EQ(outcome.status, Status::kRefused);
    EXPECT_EQ(outcome.message, message);
    EXPECT_TRUE(f.folder.ListPlainFiles().empty());
  }
}

// The comparison is with the complete merge, byte for byte and length included. A run repeated
// with the same inputs thus needs no --force, while any other data.txt is kept until the user
// gives it.
TEST(MergeDownloadsTest, AnExistingDataTxtIsReplacedOnlyWhenEqualOrForced) {
  const std::string a = kHeader + Record("WOS:1") + Record("WOS:2") + "EF";
  const std::string b = kHeader + Record("WOS:2") + Record("WOS:3") + "EF";
  const std::string merged = kMergedHeader + Merged("WOS:1") + Merged("WOS:2") + Merged("WOS:3") + "EF";
  struct Case {
    const char* what;
    std::string existing;
    bool force;
    Status status;
    std::string after;
  };
  // The differing cases cover a last byte changed at equal length, extra bytes after a full match,
  // and a mere prefix, so neither a check of length nor one that stops at the shorter text would
  // pass. In the forced case the old file is longer than the merge, so none of its tail may
  // survive.
  const std::vector<Case> cases = {
      {"equal to the merge (a dropped duplicate compared too): left as it is", merged, false,
       Status::kUnchanged, merged},
      {"differs in one byte: refused", merged.substr(0, merged.size() - 1) + "X", false, Status::kRefused,
       merged.substr(0, merged.size() - 1) + "X"},
      {"longer than the merge: refused", merged + "\r\n", false, Status::kRefused, merged + "\r\n"},
      {"shorter than the merge: refused", merged.substr(0, 20), false, Status::kRefused, merged.substr(0, 20)},
      {"differs, --force: replaced", "old bytes of a longer earlier download" + merged, true,
       Status::kWritten, merged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.inputs.SetFile("a.txt", a);
    f.inputs.SetFile("b.txt", b);
    f.folder.SetFile("data.txt", c.existing);
    const MergeOutcome outcome = f.Merge({"a.txt", "b.txt"}, c.force);
    EXPECT_EQ(outcome.status, c.status) << outcome.message;
    // The content is checked for every status; for a refusal it shows that the user's file was not
    // touched.
    EXPECT_EQ(f.folder.GetFile("data.txt"), c.after);
    if (c.status == Status::kRefused) {
      EXPECT_EQ(outcome.message,
                "wosdb: data.txt in the folder differs from the merge of the FILEs; give --force to "
                "replace it");
    } else {
      // The counts are also filled in when data.txt is left unchanged, so a caller can report
      // repeats without a write having taken place.
      EXPECT_EQ(outcome.counts[1].duplicates, 1);
    }
  }
}

// --force allows replacing data.txt but not reading it as an input of its own merge, so the
// refusal must come even with `force` set. As the two stores of the fixture are separate, only the
// path shows that both are one file.
TEST(MergeDownloadsTest, TheFoldersOwnDataTxtIsNotAnInput) {
  Fixture f;
  f.inputs.SetFile("run/data.txt", kHeader + Record("WOS:1") + "EF");
  const MergeOutcome outcome = f.Merge({"run/data.txt"}, true);
  EXPECT_EQ(outcome.status, Status::kRefused);
  EXPECT_NE(outcome.message.find("the folder's own data.txt"), std::string::npos);
  EXPECT_TRUE(f.folder.ListPlainFiles().empty());
}

TEST(MergeDownloadsTest, AWriteFailureIsReportedAndLeavesNoHalfMerge) {
  // A cut data.txt left behind would be imported by the next run without
  // FILEs as if it were the whole download.
  for (bool force : {false, true}) {
    SCOPED_TRACE(force);
    Fixture f;
    f.inputs.SetFile("a.txt", kHeader + Record("WOS:1") + "EF");
    // The forced case begins with an earlier download. After the failed write that one is gone
    // too: the folder ends up without any data.txt, not with the old one.
    if (force) f.folder.SetFile("data.txt", "an earlier download");
    // Ten bytes are less than the first header line, so the write fails while the merge is still
    // in its header.
    f.folder.SetWriteBudget(10);
    const MergeOutcome outcome = f.Merge({"a.txt"}, force);
    EXPECT_EQ(outcome.status, Status::kFailed);
    EXPECT_EQ(outcome.message, "wosdb: data.txt: write error");
    EXPECT_TRUE(f.folder.ListPlainFiles().empty());
  }
  // The temporary files of the search for repeats, in a merge too large for
  // memory, fail alike.
  Fixture f;
  std::string download = kHeader;
  // All 60000 UTs differ, so no record is dropped. What matters is the number of records, which
  // makes the search for repeats use files.
  for (int r = 0; r < 60'000; ++r) download += "PT J\nUT WOS:" + std::to_string(r) + "\nER\n";
  f.inputs.SetFile("a.txt", download + "EF");
  f.folder.SetWriteBudget(1000);
  const MergeOutcome outcome = f.Merge({"a.txt"});
  EXPECT_EQ(outcome.status, Status::kFailed);
  // The message tells this failure from a write error on data.txt itself, though both give kFailed
  // and leave the folder empty.
  EXPECT_EQ(outcome.message, "wosdb: data.txt: the merge's temporary files cannot be written");
  EXPECT_TRUE(f.folder.ListPlainFiles().empty());
}

// The repeat is included in the 3 records and reported as 1 duplicate, as in a merge, but there is
// no output to drop it from. The name passed to CountDownload is what appears as `first_file`,
// since with one input the first holder is that input itself.
TEST(MergeDownloadsTest, CountingADownloadDropsNothing) {
  MemInputFiles inputs;
  inputs.SetFile("data.txt", kHeader + Record("WOS:1") + Record("WOS:1") + "PT J\nER\nEF");
  InputCounts counts;
  MemFileSystem temps;
  ASSERT_TRUE(CountDownload(*inputs.OpenRead("data.txt"), "data.txt", temps, &counts));
  EXPECT_EQ(counts.records, 3);
  EXPECT_EQ(counts.duplicates, 1);
  EXPECT_EQ(counts.without_ut, 1);
  ASSERT_EQ(counts.duplicate_records.size(), 1u);
  EXPECT_EQ(counts.duplicate_records[0].first_file, "data.txt");
}

// Counts the temporary files made through it.
class CountedCreates : public FileSystemOver {
 public:
  using FileSystemOver::FileSystemOver;
  std::unique_ptr<File> Open(const std::string& name, OpenMode mode, int* os_code) override {
    // Counted before the call is passed on, so an attempt that fails counts too. Opens that create
    // nothing are left out.
    if (CreatesFile(mode)) ++creates;
    return FileSystemOver::Open(name, mode, os_code);
  }
  int creates = 0;
};

// The merge and the count find the repeats after a walk; on downloads too
// large for one sorted run they spill. Against a set of the UTs seen: the
// merge drops the repeats of any earlier input, names the input that had
// each first, and writes the rest; the count of one input finds its own
// repeats; no temporary file is left.
TEST(MergeDownloadsTest, RepeatsAreThoseOfASetOfTheUtsSeen) {
  // The small size is to be handled without temporary files and the large one with them; the
  // results have to be the same in kind, and the check of `creates` at the end shows that both
  // ways were really taken.
  for (const int records : {40, 90'000}) {
    SCOPED_TRACE(std::to_string(records) + " records");
    // The fixed seed keeps the data the same from run to run, so a failure can be repeated.
    std::mt19937 random(11);
    // One number gives a different UT in each form: 7 becomes "ISI:000000007", "7" or "BCI:BCI7",
    // and the two WOS forms differ by a single zero. A search that compared only the numbers would
    // report repeats that are none.
    const char* forms[] = {"WOS:%015u", "ISI:%09u", "%u", "MEDLINE:%u", "BCI:BCI%u", "WOS:0%015u"};
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
    std::vector<std::string> downloads(names.size(), kHeader);
    std::map<std::string, std::string> first_file;     // UT -> the input that had it first
    std::vector<std::vector<std::string>> repeats(names.size());  // UT of each repeat
    // Repeats within one input alone, as CountDownload should find them. `repeats` also holds
    // those of earlier inputs, as the merge should.
    std::vector<std::vector<std::string>> own_repeats(names.size());
    std::vector<std::set<std::string>> own(names.size());
    std::vector<std::string> first_files_of_repeats;
    int kept = 0;
    char ut[64];
    for (int r = 0; r < records; ++r) {
      // Splits the records into three runs in order: with 40 records, 0 to 13 go to a.txt, 14 to
      // 26 to b.txt and the rest to c.txt. The input never goes back, so this loop meets the UTs
      // in the order the merge reads them, and `first_file` depends on that.
      const size_t input = static_cast<size_t>(r) * names.size() / static_cast<size_t>(records);
      // Numbers are drawn from half as many values as there are records, in six forms: for 40
      // records that is 20 numbers and 120 possible UTs, few enough for repeats to occur.
      std::snprintf(ut, sizeof ut, forms[random() % 6], static_cast<unsigned>(random() % (records / 2)));
      downloads[input] += "PT J\nUT " + std::string(ut) + "\nER\n";
      if (!own[input].insert(ut).second) own_repeats[input].push_back(ut);
      // When the UT is already there, emplace leaves the entry alone, so `it->second` names the
      // input that had it first, even if that is the current one.
      if (const auto [it, added] = first_file.emplace(ut, names[input]); added) {
        ++kept;
      } else {
        repeats[input].push_back(ut);
        first_files_of_repeats.push_back(it->second);
      }
    }
    Fixture f;
    for (size_t i = 0; i < names.size(); ++i) f.inputs.SetFile(names[i], downloads[i] + "EF\n");
    // The wrapper passes everything on to f.folder, so the files are looked up there afterwards.
    // The merge is called directly because the fixture's Merge would go past the counter.
    CountedCreates folder(f.folder);
    const MergeOutcome merged = MergeDownloads(f.inputs, folder, {names, "run/data.txt", false});
    ASSERT_EQ(merged.status, Status::kWritten);
    // `first_files_of_repeats` is one list over all inputs, so this index runs on from input to
    // input and must not be reset within the loop.
    size_t next_first = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      const InputCounts& c = merged.counts[i];
      EXPECT_EQ(c.duplicates, static_cast<int64_t>(repeats[i].size()));
      // The sizes must agree before the entries are compared, or the loop below would index past
      // the end of the shorter list.
      ASSERT_EQ(c.duplicate_records.size(), repeats[i].size());
      for (size_t k = 0; k < repeats[i].size(); ++k) {
        ASSERT_EQ(c.duplicate_records[k].ut, repeats[i][k]) << k;
        ASSERT_EQ(c.duplicate_records[k].first_file, first_files_of_repeats[next_first++]) << k;
      }

      // A new file system for each count, so a temporary file left over can only come from that
      // count.
      MemFileSystem disk;
      InputCounts counted;
      ASSERT_TRUE(CountDownload(*f.inputs.OpenRead(names[i]), names[i], disk, &counted));
      ASSERT_EQ(counted.duplicate_records.size(), own_repeats[i].size());
      for (size_t k = 0; k < own_repeats[i].size(); ++k) {
        ASSERT_EQ(counted.duplicate_records[k].ut, own_repeats[i][k]) << k;
      }
      EXPECT_TRUE(disk.ListPlainFiles().empty());
    }
    const std::string data = f.folder.GetFile("data.txt");
    size_t written = 0;
    // Each written record begins with "PT J", and neither the header nor any UT form contains it,
    // so the number of matches is the number of records.
    for (size_t p = data.find("PT J"); p != std::string::npos; p = data.find("PT J", p + 1)) ++written;
    EXPECT_EQ(written, static_cast<size_t>(kept));
    // The 1000 only separates the two sizes used here, 40 and 90000; it is not the limit at which
    // the sort begins to use files.
    EXPECT_EQ(folder.creates > 1, records > 1000);  // data.txt, and the sort's files
    EXPECT_EQ(f.folder.ListPlainFiles(), std::vector<std::string>{"data.txt"});
  }
}

// Inputs whose bytes change between the walk that finds the repeats and the
// one that writes: no merge is left, rather than one with the wrong records.
TEST(MergeDownloadsTest, AnInputThatChangesWhileMergedLeavesNoMerge) {
  class Changing : public InputFiles {
   public:
    Kind Stat(const std::string&) override { return Kind::kPlain; }
    std::unique_ptr<File> OpenRead(const std::string& path) override {
      MemInputFiles files;
      // Opens one and two, the first look and the walk for repeats, see `first_`; the third, which
      // writes, sees `later_`. If the merge came to open its inputs more or fewer times before
      // writing, the 2 would have to follow, or the change would fall into another phase.
      files.SetFile(path, opens_++ < 2 ? first_ : later_);
      return files.OpenRead(path);
    }
    bool SameFile(const std::string& a, const std::string& b) override { return a == b; }
    std::string first_, later_;
    int opens_ = 0;  // the first look at the input opens it too
  };
  // Another UT repeated, the repeat gone, one record more.
  for (const std::string& later : {Record("WOS:2") + Record("WOS:2"),
                                   Record("WOS:1") + Record("WOS:2"),
                                   Record("WOS:1") + Record("WOS:1") + Record("WOS:1")}) {
    // A new object for each case, because `opens_` has to start at zero for the switch to come at
    // the right open.
    Changing inputs;
    inputs.first_ = kHeader + Record("WOS:1") + Record("WOS:1") + "EF";
    // The first walk saw two records, the second a repeat of WOS:1. With WOS:2 twice, the number
    // of records and the place of the repeat are unchanged, so only comparing the UT itself
    // reveals the change; the second case keeps just the number of records, and the third breaks
    // that too.
    inputs.later_ = kHeader + later + "EF";
    MemFileSystem folder;
    const MergeOutcome outcome = MergeDownloads(inputs, folder, {{"a.txt"}, "run/data.txt", false});
    EXPECT_EQ(outcome.status, Status::kFailed);
    EXPECT_EQ(outcome.message, "wosdb: an input changed while it was merged");
    EXPECT_TRUE(folder.ListPlainFiles().empty());
  }
}

TEST(MergeDownloadsTest, ACountWhoseTemporaryFilesFailIsNoCount) {
  std::string download = kHeader;
  // Only 500 UTs occur among the 60000 records, so 59500 are repeats. Few distinct UTs do not
  // spare the count its temporary files.
  for (int r = 0; r < 60'000; ++r) download += "PT J\nUT WOS:" + std::to_string(r % 500) + "\nER\n";
  MemInputFiles inputs;
  inputs.SetFile("data.txt", download + "EF\n");
  MemFileSystem temps;
  temps.SetWriteBudget(1000);
  InputCounts counts;
  // The result is false as a whole: a caller must not use `counts` then, even though the records
  // themselves could be read.
  EXPECT_FALSE(CountDownload(*inputs.OpenRead("data.txt"), "data.txt", temps, &counts));
  EXPECT_TRUE(temps.ListPlainFiles().empty());
}

}  // namespace
}  // namespace wos
