// The thesaurus file and the network options: what is accepted, and the
// message for what is not.
#include "app/thesaurus.h"

#include <gtest/gtest.h>

#include "app/network_options.h"
#include "services/input_files.h"
#include "services/mem_file_system.h"

namespace wos::testing {
namespace {

// One text mixes CRLF, LF and a last line with no line end, and seven lines come down to three
// pairs: the header, the comment and the blank line give none, and the repeated pair counts once.
// Blanks around a name are trimmed, while the one inside "Univ X" stays.
TEST(ThesaurusTest, ReadsPairsSkippingCommentsEmptyLinesAndTheHeader) {
  ThesaurusEntries entries;
  const std::string text =
      "label\treplace by\r\n"
      "# variants of one institute\r\n"
      "\r\n"
      "  InstSciInformat \t InstScientificInformation\r\n"
      "InstSciInformation\tInstScientificInformation\n"
      "InstSciInformat\tInstScientificInformation\n"  // repeated alike: fine
      "UnivX\tUniv X";                                 // no line end at the end
  ASSERT_EQ(ParseThesaurus(text, "t.txt", &entries), "");
  const ThesaurusEntries want = {{"InstSciInformat", "InstScientificInformation"},
                                 {"InstSciInformation", "InstScientificInformation"},
                                 {"UnivX", "Univ X"}};
  EXPECT_EQ(entries, want);
  const Thesaurus t(entries);
  // Apply swaps a listed name for its replacement. A name that is only a replacement, or is not
  // listed, comes back as it was.
  EXPECT_EQ(t.Apply("InstSciInformation"), "InstScientificInformation");
  EXPECT_EQ(t.Apply("InstScientificInformation"), "InstScientificInformation");
  EXPECT_EQ(t.Apply("UnivY"), "UnivY");
  // A byte-order mark before VOSviewer's header leaves the header a header.
  ASSERT_EQ(ParseThesaurus("\xEF\xBB\xBFlabel\treplace by\r\nA\tB\r\n", "t.txt", &entries), "");
  // The three pairs of the first parse are gone: a parse replaces what entries held and does not
  // add to it.
  EXPECT_EQ(entries, (ThesaurusEntries{{"A", "B"}}));
}

TEST(ThesaurusTest, RefusesWhatIsNotAThesaurusWithTheLine) {
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } kCases[] = {
      {"empty", "", "The thesaurus t.txt holds no name to replace."},
      {"comments only", "# nothing\r\n\r\n", "The thesaurus t.txt holds no name to replace."},
      {"header only", "label\treplace by\n", "The thesaurus t.txt holds no name to replace."},
      {"no tab", "A\tB\nUniv A  Univ B\n",
       "The thesaurus t.txt, line 2: no tab between the name and the name to use instead."},
      {"two tabs", "A\tB\tC\n", "The thesaurus t.txt, line 1: more than one tab; a line holds two names."},
      {"empty name", "\tB\n", "The thesaurus t.txt, line 1: the name before the tab is empty."},
      {"empty replacement", "A\t  \n",
       "The thesaurus t.txt, line 1: the name after the tab is empty."},
      {"binary", std::string("A\tB\n\x01\x02\0\x03", 8),
       "The thesaurus t.txt, line 2: not a text file (control byte 1)."},
      {"zero byte", std::string("A\tB\0", 4),
       "The thesaurus t.txt, line 1: not a text file (control byte 0)."},
      {"two replacements", "A\tB\n# c\nA\tC\n",
       "The thesaurus t.txt, line 3: 'A' already has another name to use instead."},
      {"header not first", "A\tB\nlabel\treplace by\n", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Filled beforehand, so that the check below shows a refused text clears old pairs instead of
    // leaving them in use.
    ThesaurusEntries entries = {{"old", "pair"}};
    EXPECT_EQ(ParseThesaurus(c.text, "t.txt", &entries), c.message);
    // Only "header not first" skips this check: past the first line, the header's words are
    // accepted like any other pair.
    if (!c.message.empty()) {
      EXPECT_TRUE(entries.empty());
    }
  }
}

// Options that name no thesaurus load without a message and stay without entries. For bad.txt the
// good first line is not kept either: one faulty line refuses the whole file.
TEST(ThesaurusTest, TheCommandLinesCheckLoadsTheEntriesIntoTheOptions) {
  MemInputFiles files;
  files.SetFile("dir/t.txt", "# variants\nA\tB\n");
  files.SetFile("bad.txt", "A\tB\nC D\n");
  NetworkOptions none;
  EXPECT_EQ(LoadThesaurusOption(files, &none), "");
  EXPECT_TRUE(none.thesaurus_entries.empty());
  NetworkOptions good{.thesaurus = "dir/t.txt"};
  EXPECT_EQ(LoadThesaurusOption(files, &good), "");
  EXPECT_EQ(good.thesaurus_entries, (ThesaurusEntries{{"A", "B"}}));
  NetworkOptions bad{.thesaurus = "bad.txt"};
  EXPECT_EQ(LoadThesaurusOption(files, &bad),
            "The thesaurus bad.txt, line 2: no tab between the name and the name to use instead.");
  EXPECT_TRUE(bad.thesaurus_entries.empty());
  NetworkOptions missing{.thesaurus = "none.txt"};
  EXPECT_EQ(LoadThesaurusOption(files, &missing),
            "The thesaurus none.txt does not exist or cannot be read.");
}

// The same path through a MemFileSystem, with the same message for a missing file. The last load
// only looks for the part of the message that shows the parser's line number came through.
TEST(ThesaurusTest, LoadsAFileOrSaysItIsMissing) {
  MemFileSystem fs;
  ThesaurusEntries entries;
  EXPECT_EQ(LoadThesaurus(fs, "none.txt", &entries),
            "The thesaurus none.txt does not exist or cannot be read.");
  fs.SetFile("t.txt", "A\tB\r\n");
  EXPECT_EQ(LoadThesaurus(fs, "t.txt", &entries), "");
  EXPECT_EQ(entries, (ThesaurusEntries{{"A", "B"}}));
  fs.SetFile("t.txt", "A B\r\n");
  EXPECT_NE(LoadThesaurus(fs, "t.txt", &entries).find("line 1: no tab"), std::string::npos);
}

// Both texts are compared whole, so a new setting or a changed default has to be entered here too.
TEST(NetworkOptionsTest, SettingsTextNamesEverySetting) {
  EXPECT_EQ(NetworkSettingsText({}),
            "min-publications 1, top all, min-shared 1, max-institutions no limit, thesaurus none");
  // Designated initializers must follow the order in which NetworkOptions declares its fields. The
  // double hyphen in the file name comes out with a space between the hyphens.
  EXPECT_EQ(NetworkSettingsText({.min_publications = 2, .top = 50, .min_shared = 3,
                                 .max_per_publication = 100, .thesaurus = "my--names.txt"}),
            "min-publications 2, top 50, min-shared 3, max-institutions 100, thesaurus my- -names.txt");
}

}  // namespace
}  // namespace wos::testing
