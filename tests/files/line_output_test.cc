/*
 * Checks how LineOutput sends text to the console, an alternate file and a printer file. Each
 * destination has its own switch, and each file is set or closed separately from its switch, so
 * text reaches a file only while one is open and its switch is on. Files live in a MemFileSystem
 * and create errors go to a scripted handler, which lets the tests compare exact bytes and choose
 * the answer to a failure. Contents are mostly compared after the file is closed.
 */
#include "services/line_output.h"

#include <gtest/gtest.h>

#include <string>

#include "services/mem_file_system.h"
#include "services/text_sink.h"
#include "support/write_log.h"
#include "support/scripted_errors.h"

namespace wos {
namespace {

using ::wos::testing::ScriptedErrors;
using Answer = ScriptedErrors::Answer;

// The mark that ends an alternate file when it is closed; printer files get none.
const std::string kEof(1, '\x1a');

class LineOutputTest : public ::testing::Test {
 protected:
  MemFileSystem fs;
  ScriptedErrors errors;
  StringSink screen;
  // Built from the three members above, so it has to stay declared after them; it is also
  // destroyed before them.
  LineOutput out{fs, errors, &screen};
};

TEST(ParseSwitchTest, Table) {
  struct Case {
    const char* value;
    std::optional<bool> want;
  };
  // Only the start of the value counts, in either case: "onward" is on and "offx" is off. Two
  // letters decide for on but three for off, so "of" is no answer, and a leading blank is not
  // skipped.
  const Case kCases[] = {
      {"on", true},     {"ON", true},        {"On", true},   {"oN", true},
      {"onward", true}, {"off", false},      {"OFF", false}, {"oFf", false},
      {"offx", false},  {"of", std::nullopt}, {"o", std::nullopt},
      {"", std::nullopt}, {" on", std::nullopt}, {"yes", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParseSwitch(c.value), c.want);
  }
}

TEST_F(LineOutputTest, PrinterFileHoldsExactlyTheLines) {
  out.SetPrinterFile("coocc.dat");
  out.SetPrinter(true);
  out.QOUT("DL");
  out.QOUT("LABELS:");
  out.QQOUT("x");
  out.QQOUT();
  out.SetPrinterFile("");
  // QOUT puts the line end before its text, so the file begins with one and does not end with one.
  // QQOUT adds its text to the current line, and without an argument adds nothing.
  EXPECT_EQ(fs.GetFile("coocc.dat"), "\r\nDL\r\nLABELS:x");
  EXPECT_TRUE(errors.raised().empty());
}

// A capture file of many lines reaches the file in writes that end on its
// 64 KB boundaries, with exactly the bytes sent.
TEST(CaptureWrites, ReachTheFileOnBlockBoundaries) {
  MemFileSystem mem;
  WriteLog fs(mem);
  ScriptedErrors errors;
  LineOutput out(fs, errors, nullptr);
  out.SetAlternateFile("abstract.txt");
  out.SetAlternate(true);
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    // Lengths vary from 0 to 96, and every fifth line is 50 times as long, up to 4800 bytes, so
    // lines cross the block boundaries at many different offsets.
    const std::string line(static_cast<size_t>(i % 97) * (i % 5 == 0 ? 50 : 1), 'x');
    out.QOUT(line);
    expected += "\r\n" + line;
  }
  out.SetAlternateFile("");
  EXPECT_EQ(mem.GetFile("abstract.txt"), expected + kEof);
  // The log sits between LineOutput and the memory files and sees each single write; the contents
  // alone would not show where the writes were split.
  EXPECT_EQ(BlockWriteFault(fs.writes("abstract.txt"), 0), "");
}

TEST_F(LineOutputTest, CaptureOfNoLines) {
  out.SetPrinterFile("p.dat");
  out.SetAlternateFile("a.txt");
  out.SetPrinter(true);
  out.SetAlternate(true);
  out.CloseAll();
  // Setting the file creates it, so it exists although no line was sent.
  EXPECT_TRUE(fs.Exists("p.dat"));
  EXPECT_EQ(fs.GetFile("p.dat"), "");
  EXPECT_EQ(fs.GetFile("a.txt"), kEof);
}

TEST_F(LineOutputTest, EmptyQoutAlone) {
  out.SetPrinterFile("p.dat");
  out.SetPrinter(true);
  out.QOUT();
  out.CloseAll();
  EXPECT_EQ(fs.GetFile("p.dat"), "\r\n");
}

TEST_F(LineOutputTest, DestinationsAndTheirSettings) {
  out.SetAlternateFile("temp.txt");
  out.SetPrinterFile("batch.txt");
  // Both files are open but their switches are still off; the console is on from the start.
  out.QOUT("console only");
  out.SetAlternate(true);
  out.QOUT("console and alternate");
  out.SetConsole(false);
  out.SetPrinter(true);
  out.QOUT("both files");
  out.SetAlternate(false);
  // Joins the printer's last line, giving "both filesprinter". The alternate file, switched off
  // just before, does not get it.
  out.QQOUT("printer");
  out.SetPrinter(false);
  out.QOUT("nowhere");
  out.CloseAll();
  EXPECT_EQ(screen.text(), "\r\nconsole only\r\nconsole and alternate");
  EXPECT_EQ(fs.GetFile("temp.txt"),
            "\r\nconsole and alternate\r\nboth files" + kEof);
  EXPECT_EQ(fs.GetFile("batch.txt"), "\r\nboth filesprinter");
}

TEST_F(LineOutputTest, PrinterSwitchedOffAndOnAppends) {
  out.SetPrinterFile("wc10.vec");
  out.SetPrinter(true);
  out.QOUT("one");
  // Leaves the file open, so switching on again continues it instead of creating it anew.
  out.SetPrinter(false);
  out.QOUT("lost");
  out.SetPrinter(true);
  out.QOUT("two");
  out.CloseAll();
  EXPECT_EQ(fs.GetFile("wc10.vec"), "\r\none\r\ntwo");
}

TEST_F(LineOutputTest, NewPrinterFileClosesTheOldOneUnchanged) {
  // The switch may be set before a file is named, and it stays on when the file changes.
  out.SetPrinter(true);
  out.SetPrinterFile("coocc.dat");
  out.QOUT("coocc");
  // Old contents must disappear when the file is set, before a line is sent, as the check for ""
  // below shows.
  fs.SetFile("cosine.dat", "stale");
  out.SetPrinterFile("cosine.dat");
  EXPECT_EQ(fs.GetFile("coocc.dat"), "\r\ncoocc");
  EXPECT_EQ(fs.GetFile("cosine.dat"), "");
  out.QOUT("cos");
  out.CloseAll();
  EXPECT_EQ(fs.GetFile("coocc.dat"), "\r\ncoocc");
  EXPECT_EQ(fs.GetFile("cosine.dat"), "\r\ncos");
}

TEST_F(LineOutputTest, NewAlternateFileClosesTheOldOneWithItsMark) {
  out.SetAlternate(true);
  out.SetAlternateFile("labels.sps");
  out.QOUT("a");
  out.SetAlternateFile("temp.txt");
  out.QOUT("b");
  out.SetAlternateFile("");
  // The switch is still on, but with no alternate file open the text is dropped for that
  // destination.
  out.QOUT("c");
  out.SetAlternateFile("");  // none open: nothing happens
  out.CloseAll();
  EXPECT_EQ(fs.GetFile("labels.sps"), "\r\na" + kEof);
  EXPECT_EQ(fs.GetFile("temp.txt"), "\r\nb" + kEof);
}

TEST_F(LineOutputTest, ClosingWhatIsNotOpenWritesNothing) {
  out.SetAlternateFile("");
  out.SetPrinterFile("");
  out.SetAlternate(true);
  out.SetPrinter(true);
  out.SetConsole(false);
  out.QOUT("dropped");
  out.CloseAll();
  EXPECT_TRUE(fs.ListPlainFiles().empty());
  EXPECT_EQ(screen.text(), "");
}

TEST_F(LineOutputTest, DefaultExtensions) {
  struct Case {
    const char* name;
    bool printer;
    const char* file;
  };
  // The default extension, .prn or .txt, is added only to a name without a dot; "b." has one and
  // stays as it is.
  const Case kCases[] = {
      {"report", true, "report.prn"},  {"report", false, "report.txt"},
      {"a.sps", true, "a.sps"},        {"a.sps", false, "a.sps"},
      {"b.", true, "b."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.printer) {
      out.SetPrinterFile(c.name);
      out.SetPrinterFile("");
    } else {
      out.SetAlternateFile(c.name);
      out.SetAlternateFile("");
    }
    EXPECT_TRUE(fs.Exists(c.file));
  }
}

TEST_F(LineOutputTest, ManyLinesReachTheFileInOrder) {
  out.SetAlternateFile("temp.txt");
  out.SetAlternate(true);
  out.SetConsole(false);
  std::string want;
  for (int i = 0; i < 20000; ++i) {
    // The number makes each line different, so a lost, repeated or swapped block would show in the
    // comparison.
    std::string line = "n" + std::to_string(i) + " abstract text";
    out.QOUT(line);
    want += "\r\n" + line;
  }
  out.SetAlternateFile("");
  EXPECT_EQ(fs.GetFile("temp.txt"), want + kEof);
}

// Answers from the script, releasing a file that another user held when the
// report comes up (so that a retry finds it free).
class ReleasingErrors : public ErrorHandler {
 public:
  ReleasingErrors(ScriptedErrors& inner, std::unique_ptr<File>& held)
      : inner_(inner), held_(held) {}
  Choice Raise(const ErrorInfo& info) override {
    // Has to come before the answer is returned, because a retry opens the file again right after
    // it. Later calls find the pointer empty and do nothing.
    held_.reset();
    return inner_.Raise(info);
  }

 private:
  ScriptedErrors& inner_;
  // Refers to the test's own pointer, so resetting it closes the handle the test holds.
  std::unique_ptr<File>& held_;
};

TEST(LineOutputCreateTest, FailureIsReportedThenRetriedOrGivenUp) {
  struct Case {
    bool printer;
    Answer answer;
    int subcode;
    const char* file;
    std::string want;  // the file's bytes at the end
  };
  // With the default answer the output goes without that file and the old bytes "held" survive.
  // With a retry the file is created and "held" is replaced by the line, plus the mark for the
  // alternate file.
  const Case kCases[] = {
      {true, Answer::kDefault, 2014, "cosine.dat", "held"},
      {false, Answer::kDefault, 2013, "labels.sps", "held"},
      {true, Answer::kRetry, 2014, "cosine.dat", "\r\nline"},
      {false, Answer::kRetry, 2013, "labels.sps", "\r\nline" + kEof},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) +
                 (c.answer == Answer::kRetry ? " retry" : " default"));
    MemFileSystem fs;
    fs.SetFile(c.file, "held");
    int os_code = 0;
    std::unique_ptr<File> other =
        fs.Open(c.file, OpenMode::kReadWriteExclusive, &os_code);
    ASSERT_NE(other, nullptr);
    ScriptedErrors scripted;
    scripted.Script(c.answer);
    ReleasingErrors errors(scripted, other);
    LineOutput out(fs, errors, nullptr);
    if (c.printer) {
      out.SetPrinterFile(c.file);
      out.SetPrinter(true);
    } else {
      out.SetAlternateFile(c.file);
      out.SetAlternate(true);
    }
    out.QOUT("line");
    out.CloseAll();

    // One report in total: after giving up, the later QOUT and CloseAll raise nothing more for
    // that destination.
    ASSERT_EQ(scripted.raised().size(), 1u);
    const ErrorInfo& info = scripted.raised()[0];
    EXPECT_EQ(info.subsystem, "TERM");
    EXPECT_EQ(info.gencode, kErrCreate);
    EXPECT_EQ(info.subcode, c.subcode);
    EXPECT_EQ(info.filename, c.file);
    EXPECT_EQ(info.os_code, kOsSharingViolation);
    EXPECT_TRUE(info.can_retry);
    EXPECT_TRUE(info.can_default);
    EXPECT_EQ(fs.GetFile(c.file), c.want);
  }
}

TEST_F(LineOutputTest, QuitAtTheCreateErrorEndsTheRun) {
  out.SetAlternateFile("");  // nothing open
  errors.Script(Answer::kQuit);
  // The slash makes the file system refuse the name with kOsAccessDenied, and the quit answer
  // leaves SetPrinterFile as a RunEnd exception.
  EXPECT_THROW(out.SetPrinterFile("bad/name.dat"), RunEnd);
  ASSERT_EQ(errors.raised().size(), 1u);
  EXPECT_EQ(errors.raised()[0].os_code, kOsAccessDenied);
}

TEST_F(LineOutputTest, AFailedWriteIsNotReported) {
  // Room for 5 bytes: the line end takes 2 and "abc" the other 3. The rest of the line and all of
  // "more" are lost without a call to the error handler, unlike a failed create.
  fs.SetWriteBudget(5);
  out.SetPrinterFile("p.dat");
  out.SetPrinter(true);
  out.QOUT("abcdefgh");
  out.QOUT("more");
  out.CloseAll();
  EXPECT_TRUE(errors.raised().empty());
  EXPECT_EQ(fs.GetFile("p.dat"), "\r\nabc");
}

}  // namespace
}  // namespace wos
