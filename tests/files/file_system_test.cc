// The sharing and naming rules that both file systems keep, run against
// each; then what only the real directory has (directories, other
// processes, permissions).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "services/error.h"
#include "services/mem_file_system.h"
#include "services/posix_file_system.h"

namespace wos {
namespace {

namespace stdfs = std::filesystem;

// A fresh directory under the system's temporary directory, removed after.
class TempDir {
 public:
  TempDir() {
    std::string templ = (stdfs::temp_directory_path() / "wosfs-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer. On failure
    // it returns null and path_ stays empty, which users of the class assert against before
    // touching the disk.
    char* made = ::mkdtemp(templ.data());
    if (made != nullptr) path_ = made;
  }
  ~TempDir() {
    if (path_.empty()) return;
    // The error_code overloads keep the destructor from throwing. Owner rights are added first
    // because a directory without them could not be listed or emptied.
    std::error_code ec;
    stdfs::permissions(path_, stdfs::perms::owner_all,
                       stdfs::perm_options::add, ec);
    stdfs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

void WriteDiskFile(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed when the statement ends and the bytes
  // can be read by the next line of a test.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Appends the bytes at the file's current end and closes the file on return, which also gives up
// its hold on the name. The result is empty when the open succeeded and otherwise carries the
// code, so that a failed ASSERT_EQ against "" prints it.
std::string Write(FileSystem& fs, const std::string& name, OpenMode mode,
                  const std::string& bytes) {
  int os_code = 0;
  std::unique_ptr<File> f = fs.Open(name, mode, &os_code);
  if (!f) return "open failed " + std::to_string(os_code);
  f->WriteAt(f->Size(), bytes.data(), bytes.size());
  return "";
}

// One file system under test. make gets the fixture's temporary directory, which the memory
// version ignores.
struct Backend {
  const char* name;
  std::function<std::unique_ptr<FileSystem>(const std::string& dir)> make;
};

// googletest finds this overload by argument-dependent lookup and prints the name for a parameter
// instead of its raw bytes.
void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

// Runs each TEST_P once per Backend, with a new directory and a new file system for every test. An
// expectation added here must therefore hold for memory and disk alike.
class FileSystemContract : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    fs_ = GetParam().make(dir_.path());
  }
  // Declared before fs_ so that it is destroyed after it: the file system goes first, then its
  // directory.
  TempDir dir_;
  std::unique_ptr<FileSystem> fs_;
};

TEST_P(FileSystemContract, CreateWriteReadBack) {
  int os_code = 0;
  std::unique_ptr<File> f = fs_->Open("t.dbf", OpenMode::kCreateExclusive,
                                      &os_code);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->WriteAt(0, "hello world", 11), 11);
  // Overwrites bytes 6 to 10 in place, so the size stays 11.
  EXPECT_EQ(f->WriteAt(6, "WORLD", 5), 5);
  EXPECT_EQ(f->Size(), 11);
  char buf[32] = {};
  // A read that passes the end is short, not an error: 11 bytes less the offset 3 leaves 8 of the
  // 32 asked for. At or beyond the end the count is 0.
  EXPECT_EQ(f->ReadAt(3, buf, sizeof buf), 8);
  EXPECT_EQ(std::string(buf, 8), "lo WORLD");
  EXPECT_EQ(f->ReadAt(11, buf, 4), 0);
  EXPECT_EQ(f->ReadAt(500, buf, 4), 0);
  EXPECT_TRUE(f->Truncate(5));
  EXPECT_EQ(f->Size(), 5);
  // The create mode holds the file exclusively, so it has to be closed before it is read through a
  // second open.
  f.reset();
  EXPECT_EQ(ReadWholeFile(*fs_, "t.dbf"), "hello");
  // A missing file reads as "", the same as an empty one; callers that must tell them apart need
  // another call.
  EXPECT_EQ(ReadWholeFile(*fs_, "missing.dbf"), "");
  // Creating again truncates.
  f = fs_->Open("t.dbf", OpenMode::kCreateExclusive, &os_code);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), 0);
}

TEST_P(FileSystemContract, SharingRules) {
  ASSERT_EQ(Write(*fs_, "a.dbf", OpenMode::kCreateExclusive, "abc"), "");
  struct Case {
    OpenMode held;
    OpenMode second;
    bool second_opens;
  };
  // The rule is not symmetric. An exclusive holder keeps out every second open tried here, yet a
  // shared reader does not keep out a later exclusive open.
  const Case kCases[] = {
      {OpenMode::kReadWriteExclusive, OpenMode::kReadWriteExclusive, false},
      {OpenMode::kReadWriteExclusive, OpenMode::kCreateExclusive, false},
      {OpenMode::kReadWriteExclusive, OpenMode::kReadShared, false},
      {OpenMode::kCreateExclusive, OpenMode::kReadShared, false},
      {OpenMode::kReadShared, OpenMode::kReadShared, true},
      {OpenMode::kReadShared, OpenMode::kReadWriteExclusive, true},
  };
  for (const Case& c : kCases) {
    // Tens digit for the mode held, units digit for the second one, so one number names the
    // failing pair.
    SCOPED_TRACE(static_cast<int>(c.held) * 10 + static_cast<int>(c.second));
    ASSERT_EQ(Write(*fs_, "a.dbf", OpenMode::kCreateExclusive, "abc"), "");
    int os_code = 0;
    std::unique_ptr<File> first = fs_->Open("a.dbf", c.held, &os_code);
    ASSERT_NE(first, nullptr);
    // Creating has just emptied the file; the bytes are put back so that the check on the holder's
    // contents works for this row too.
    if (c.held == OpenMode::kCreateExclusive) first->WriteAt(0, "abc", 3);
    // Cleared so that the 0 expected after a successful open cannot be a leftover from the first
    // one.
    os_code = 0;
    std::unique_ptr<File> second = fs_->Open("a.dbf", c.second, &os_code);
    EXPECT_EQ(second != nullptr, c.second_opens);
    EXPECT_EQ(os_code, c.second_opens ? 0 : kOsSharingViolation);
    // Matters most for the refused create: it must be turned away before it truncates, or the
    // holder would lose "abc".
    if (!c.second_opens) {
      char b[3];
      EXPECT_EQ(first->ReadAt(0, b, 3), 3);  // the holder's file is intact
      EXPECT_EQ(std::string(b, 3), "abc");
    }
  }
}

TEST_P(FileSystemContract, RemoveRules) {
  ASSERT_EQ(Write(*fs_, "x.ntx", OpenMode::kCreateExclusive, "1"), "");
  int os_code = 0;
  std::unique_ptr<File> held =
      fs_->Open("x.ntx", OpenMode::kReadWriteExclusive, &os_code);
  ASSERT_NE(held, nullptr);
  // A held file cannot be removed even by the process that holds it, although POSIX itself would
  // allow the unlink.
  EXPECT_FALSE(fs_->Remove("x.ntx", &os_code));
  EXPECT_EQ(os_code, kOsSharingViolation);
  EXPECT_TRUE(fs_->IsPlainFile("x.ntx"));
  held.reset();
  EXPECT_TRUE(fs_->Remove("x.ntx", &os_code));
  EXPECT_FALSE(fs_->IsPlainFile("x.ntx"));
  EXPECT_FALSE(fs_->Remove("x.ntx", &os_code));
  EXPECT_EQ(os_code, kOsFileNotFound);
}

TEST_P(FileSystemContract, RefusedNames) {
  struct Case {
    std::string name;
    int os_code;
  };
  // Only the empty name counts as missing; the rest are denied because they could leave the
  // directory or are no plain name. The last one needs the explicit length 3, since a string built
  // from the bare literal would end at the zero byte and become "a".
  const Case kCases[] = {
      {"", kOsFileNotFound},
      {".", kOsAccessDenied},
      {"..", kOsAccessDenied},
      {"../escape.txt", kOsAccessDenied},
      {"sub/file.txt", kOsAccessDenied},
      {"/etc/passwd", kOsAccessDenied},
      {std::string("a\0b", 3), kOsAccessDenied},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (OpenMode mode : {OpenMode::kReadShared, OpenMode::kReadWriteExclusive,
                          OpenMode::kCreateExclusive}) {
      int os_code = 0;
      EXPECT_EQ(fs_->Open(c.name, mode, &os_code), nullptr);
      EXPECT_EQ(os_code, c.os_code);
    }
    // Remove has to give the same code as Open for each name, so a caller can treat both alike.
    int os_code = 0;
    EXPECT_FALSE(fs_->Remove(c.name, &os_code));
    EXPECT_EQ(os_code, c.os_code);
    EXPECT_FALSE(fs_->IsPlainFile(c.name));
  }
}

TEST_P(FileSystemContract, MissingFiles) {
  // The create mode is left out because it would make the file.
  for (OpenMode mode : {OpenMode::kReadShared, OpenMode::kReadWriteExclusive}) {
    int os_code = 0;
    EXPECT_EQ(fs_->Open("data.txt", mode, &os_code), nullptr);
    EXPECT_EQ(os_code, kOsFileNotFound);
  }
  EXPECT_FALSE(fs_->IsPlainFile("data.txt"));
}

TEST_P(FileSystemContract, ListPlainFilesSkipsHiddenNames) {
  for (const char* name : {"b.txt", "a.dbf", ".hidden", "C.NTX"}) {
    ASSERT_EQ(Write(*fs_, name, OpenMode::kCreateExclusive, "x"), "");
  }
  // The order is by byte value, so the upper-case "C.NTX" comes before "a.dbf". ".hidden" could be
  // created, but it is neither listed nor reported as a plain file.
  EXPECT_EQ(fs_->ListPlainFiles(),
            (std::vector<std::string>{"C.NTX", "a.dbf", "b.txt"}));
  EXPECT_FALSE(fs_->IsPlainFile(".hidden"));
  EXPECT_TRUE(fs_->IsPlainFile("C.NTX"));
  // Names are case-sensitive in both file systems, so "c.ntx" is not "C.NTX".
  EXPECT_FALSE(fs_->IsPlainFile("c.ntx"));
}

TEST_P(FileSystemContract, ReadSharedCannotWrite) {
  ASSERT_EQ(Write(*fs_, "r.txt", OpenMode::kCreateExclusive, "abc"), "");
  int os_code = 0;
  std::unique_ptr<File> f = fs_->Open("r.txt", OpenMode::kReadShared, &os_code);
  ASSERT_NE(f, nullptr);
  // Accepts 0 as well as -1, so the backends may differ in how they signal the refusal as long as
  // last_os_code is set.
  EXPECT_LT(f->WriteAt(0, "z", 1), 1);
  EXPECT_NE(f->last_os_code(), 0);
  f.reset();
  EXPECT_EQ(ReadWholeFile(*fs_, "r.txt"), "abc");
}

TEST_P(FileSystemContract, TodayIsADate) {
  // The date comes from outside the test, so only its ranges can be checked.
  Date d = fs_->Today();
  EXPECT_GE(d.year, 2000);
  EXPECT_GE(d.month, 1);
  EXPECT_LE(d.month, 12);
  EXPECT_GE(d.day, 1);
  EXPECT_LE(d.day, 31);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, FileSystemContract,
    ::testing::Values(
        Backend{"Mem",
                [](const std::string&) -> std::unique_ptr<FileSystem> {
                  return std::make_unique<MemFileSystem>();
                }},
        Backend{"Posix",
                [](const std::string& dir) -> std::unique_ptr<FileSystem> {
                  return std::make_unique<PosixFileSystem>(dir);
                }}),
    [](const ::testing::TestParamInfo<Backend>& param_info) {
      // Names the instances after the backend instead of an index, as in SharingRules/Posix.
      // googletest requires these names to be unique and made of letters, digits and underscores.
      return std::string(param_info.param.name);
    });

TEST(MemFileSystemTest, WriteBudgetSimulatesAFullDisk) {
  MemFileSystem fs;
  // The budget counts bytes over successive writes: "abc" takes 3 of 4, "def" gets only its "d" in
  // and returns 1, and the next write returns -1. A budget of -1 lifts the limit again.
  fs.SetWriteBudget(4);
  int os_code = 0;
  std::unique_ptr<File> f = fs.Open("f", OpenMode::kCreateExclusive, &os_code);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->WriteAt(0, "abc", 3), 3);
  EXPECT_EQ(f->WriteAt(3, "def", 3), 1);
  EXPECT_EQ(f->last_os_code(), kOsDiskFull);
  EXPECT_EQ(f->WriteAt(4, "g", 1), -1);
  EXPECT_EQ(fs.GetFile("f"), "abcd");
  fs.SetWriteBudget(-1);
  // Offset 4 is right behind "abcd", so the write that failed can be repeated on the same open
  // file once there is room.
  EXPECT_EQ(f->WriteAt(4, "efg", 3), 3);
  EXPECT_EQ(fs.GetFile("f"), "abcdefg");
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  TempDir dir_;
  // Initialized from dir_, which therefore has to stay declared above it. SetUp checks the path
  // only after this object has been built.
  PosixFileSystem fs_{dir_.path()};
};

// A child process that runs `take` (true when it got what it wanted),
// tells the parent, and keeps what it took until Release().
class HoldingChild {
 public:
  // Uses two pipes: over ready_ the child reports one byte, 'y' or 'n', and over done_ it waits
  // for the parent's word to end. take runs after the fork, so whatever it changes through
  // captured references changes in the child's memory only.
  explicit HoldingChild(const std::function<bool()>& take) {
    if (::pipe(ready_) != 0 || ::pipe(done_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // The result of take has to be reported before the wait on done_, as the parent is blocked
      // until this byte arrives. The child then leaves through _exit, which skips the destructors
      // and googletest code it inherited from the parent.
      char c = take() ? 'y' : 'n';
      (void)!::write(ready_[1], &c, 1);
      (void)!::read(done_[0], &c, 1);
      ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has finished take, so a test can go on knowing that the lock is in
    // place or was refused. If fork fails, pid_ is -1 and took_ is false without a read.
    took_ = pid_ > 0 && ::read(ready_[0], &c, 1) == 1 && c == 'y';
  }
  // Release comes first because it still writes to done_; only then are the pipe ends closed. Ends
  // left at -1 by a failed pipe call merely make close return an error.
  ~HoldingChild() {
    Release();
    for (int fd : {ready_[0], ready_[1], done_[0], done_[1]}) ::close(fd);
  }
  // A copy would signal the same child and close the same descriptors a second time.
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;

  bool took() const { return took_; }
  // Returns only after the child has exited, at which point the kernel has closed its files and
  // dropped its locks. May be called early by a test and again by the destructor.
  void Release() {
    if (pid_ <= 0) return;
    (void)!::write(done_[1], "x", 1);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Marks the child as collected: later calls do nothing and cannot wait on a process id that
    // has been reused.
    pid_ = -1;
  }

 private:
  int ready_[2] = {-1, -1};
  int done_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool took_ = false;
};

TEST_F(PosixFileSystemTest, DirectoriesAreNotFiles) {
  // The name looks like a table's, so only the kind of the entry can cause the refusals below,
  // including that of the create mode.
  ASSERT_EQ(::mkdir((dir_ / "sub.dbf").c_str(), 0755), 0);
  for (OpenMode mode : {OpenMode::kReadShared, OpenMode::kReadWriteExclusive,
                        OpenMode::kCreateExclusive}) {
    int os_code = 0;
    EXPECT_EQ(fs_.Open("sub.dbf", mode, &os_code), nullptr);
    EXPECT_EQ(os_code, kOsAccessDenied);
  }
  int os_code = 0;
  EXPECT_FALSE(fs_.Remove("sub.dbf", &os_code));
  EXPECT_TRUE(stdfs::is_directory(dir_ / "sub.dbf"));
  EXPECT_FALSE(fs_.IsPlainFile("sub.dbf"));
  EXPECT_TRUE(fs_.ListPlainFiles().empty());
}

TEST_F(PosixFileSystemTest, AFifoDoesNotHang) {
  // A plain blocking open of a FIFO for reading waits for a writer. No one writes here, so an Open
  // that did the same would never return.
  ASSERT_EQ(::mkfifo((dir_ / "data.txt").c_str(), 0644), 0);
  int os_code = 0;
  EXPECT_EQ(fs_.Open("data.txt", OpenMode::kReadShared, &os_code), nullptr);
  EXPECT_EQ(os_code, kOsAccessDenied);
  EXPECT_FALSE(fs_.IsPlainFile("data.txt"));
}

TEST_F(PosixFileSystemTest, AnotherProcessHoldingTheFile) {
  WriteDiskFile(dir_ / "cs.dbf", "table");
  std::unique_ptr<File> held;  // set in the child only, kept while it waits
  HoldingChild holder([this, &held] {
    // This object is gone when the lambda returns, while held lives on in the child. The hold on
    // the file thus has to belong to the File, not to the file system that opened it.
    PosixFileSystem other(dir_.path());
    int code = 0;
    held = other.Open("cs.dbf", OpenMode::kReadWriteExclusive, &code);
    return held != nullptr;
  });
  ASSERT_TRUE(holder.took());
  for (OpenMode mode : {OpenMode::kReadShared, OpenMode::kReadWriteExclusive,
                        OpenMode::kCreateExclusive}) {
    int os_code = 0;
    EXPECT_EQ(fs_.Open("cs.dbf", mode, &os_code), nullptr);
    EXPECT_EQ(os_code, kOsSharingViolation);
  }
  int os_code = 0;
  EXPECT_FALSE(fs_.Remove("cs.dbf", &os_code));
  EXPECT_EQ(os_code, kOsSharingViolation);
  // Needed before the reads below: it waits for the child's exit, so they cannot race with a lock
  // that is still held.
  holder.Release();
  // Released: usable again, contents untouched by the refused create.
  EXPECT_EQ(ReadWholeFile(fs_, "cs.dbf"), "table");
  EXPECT_TRUE(fs_.Remove("cs.dbf", &os_code));
}

TEST_F(PosixFileSystemTest, ReadOnlyFileIsNotRemoved) {
  WriteDiskFile(dir_ / "ro.dbf", "x");
  // On POSIX, unlink asks for write permission on the directory, not on the file, so a bare unlink
  // would succeed here. Refusing is a rule of this file system.
  ASSERT_EQ(::chmod((dir_ / "ro.dbf").c_str(), 0444), 0);
  int os_code = 0;
  EXPECT_FALSE(fs_.Remove("ro.dbf", &os_code));
  EXPECT_EQ(os_code, kOsAccessDenied);
  EXPECT_TRUE(stdfs::exists(dir_ / "ro.dbf"));
  ASSERT_EQ(::chmod((dir_ / "ro.dbf").c_str(), 0644), 0);
  EXPECT_TRUE(fs_.Remove("ro.dbf", &os_code));
  EXPECT_FALSE(stdfs::exists(dir_ / "ro.dbf"));
}

TEST_F(PosixFileSystemTest, UnreadableFileIsListedButNotOpened) {
  WriteDiskFile(dir_ / "data.txt", "PT J\n");
  // Mode 0 stops the open but not the listing, since finding out an entry's kind needs no
  // permission on the file itself.
  ASSERT_EQ(::chmod((dir_ / "data.txt").c_str(), 0), 0);
  // The superuser passes permission checks, so the refusal cannot be seen when running as root.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  EXPECT_TRUE(fs_.IsPlainFile("data.txt"));
  int os_code = 0;
  EXPECT_EQ(fs_.Open("data.txt", OpenMode::kReadShared, &os_code), nullptr);
  EXPECT_EQ(os_code, kOsAccessDenied);
}

TEST_F(PosixFileSystemTest, SymlinkedFilesAreFollowedForReadingOnly) {
  WriteDiskFile(dir_ / "real.txt", "bytes");
  // The target is relative and is resolved from the link's own directory, not from the directory
  // the test runs in.
  ASSERT_EQ(::symlink("real.txt", (dir_ / "data.txt").c_str()), 0);
  EXPECT_TRUE(fs_.IsPlainFile("data.txt"));
  EXPECT_EQ(fs_.KindOf("data.txt"), EntryKind::kPlainFile);
  EXPECT_EQ(ReadWholeFile(fs_, "data.txt"), "bytes");
  EXPECT_EQ(fs_.ListPlainFiles(),
            (std::vector<std::string>{"data.txt", "real.txt"}));
}

// Every name a whole run writes (tables, memo, index, capture and text
// files, the index build's spill files) as a link to a file outside the
// directory: writable, read-only, or missing. No open for writing follows
// it, and removing the name removes the link; the outside stays as it was.
TEST(PosixFileSystemLinks, NoOutputNameWritesThroughALink) {
  const char* kNames[] = {
      "abstract.txt", "af.dbf",      "au.dbf",      "au.ntx",       "au8.ntx",
      "au9.ntx",      "batch.txt",   "coocc.dat",   "coocc.dbf",    "core.dbf",
      "core.dbt",     "cosine.dat",  "cosine.dbf",  "country.ntx",  "cr.dbf",
      "cs.dbf",       "cs1.dbf",     "csau.dbf",    "data.dbf",     "data2.txt",
      "de.dbf",       "em.dbf",      "id.dbf",      "labels.sps",   "matrix.dbf",
      "matrix.txt",   "matrix2.dbf", "nr.ntx",      "sc.dbf",       "sc.ntx",
      "temp.dbf",     "temp.txt",    "ucountry.ntx", "wc.dbf",      "wc10.dbf",
      "wc10.vec",     "words.dbf",   "words.ntx",   "words.txt",    "wftem0.tmp",
  };
  // A writable target would show bytes overwritten or cut, a read-only one checks that its mode
  // changes nothing, and a missing one would show a file created through the dangling link.
  enum class Target { kWritable, kReadOnly, kMissing };
  TempDir outside;
  ASSERT_FALSE(outside.path().empty());
  for (Target target : {Target::kWritable, Target::kReadOnly, Target::kMissing}) {
    for (const char* name : kNames) {
      SCOPED_TRACE(std::string(name) + " target " + std::to_string(static_cast<int>(target)));
      // New for every name and target, whereas outside is shared by all rounds and has its victim
      // rebuilt each time.
      TempDir dir;
      ASSERT_FALSE(dir.path().empty());
      const std::string victim = outside / "victim";
      std::error_code ec;
      // Clears the victim of the round before; the error is ignored because there may be none.
      stdfs::remove(victim, ec);
      if (target != Target::kMissing) {
        WriteDiskFile(victim, "VICTIM");
        ::chmod(victim.c_str(), target == Target::kReadOnly ? 0444 : 0644);
      }
      ASSERT_EQ(::symlink(victim.c_str(), (dir / name).c_str()), 0);
      PosixFileSystem fs(dir.path());
      for (OpenMode mode : {OpenMode::kCreateExclusive, OpenMode::kReadWriteExclusive}) {
        int os_code = 0;
        std::unique_ptr<File> f = fs.Open(name, mode, &os_code);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(os_code, kOsAccessDenied);
      }
      int os_code = 0;
      // Succeeds for the read-only target too, because it is the link that is removed. A read-only
      // file under its own name is refused, as ReadOnlyFileIsNotRemoved shows.
      EXPECT_TRUE(fs.Remove(name, &os_code));
      // is_symlink looks at the name itself. exists would follow it and report false for a
      // dangling link that was still there.
      EXPECT_FALSE(stdfs::is_symlink(dir / name));
      if (target == Target::kMissing) {
        EXPECT_FALSE(stdfs::exists(victim));
      } else {
        std::ifstream in(victim, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, "VICTIM");
      }
      // Created anew after the removal, the name is a file of the folder.
      std::unique_ptr<File> f = fs.Open(name, OpenMode::kCreateExclusive, &os_code);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->WriteAt(0, "new", 3), 3);
      f.reset();
      // symlink_status does not follow links, so a link to a regular file would fail this check.
      EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(dir / name)));
      // Counts all entries outside, so a stray file under another name is caught as well: none for
      // the missing target, otherwise just the victim.
      EXPECT_EQ(std::distance(stdfs::directory_iterator(outside.path()),
                              stdfs::directory_iterator()),
                target == Target::kMissing ? 0 : 1);
      ::chmod(victim.c_str(), 0644);
    }
  }
}

TEST_F(PosixFileSystemTest, WritingRefusesAFileWithAnotherNameOrNoWriteBit) {
  WriteDiskFile(dir_ / "cs.dbf", "table");
  // A hard link gives the same file a second name, so cutting or writing "cs.dbf" would change
  // "other" as well. Both writing modes must refuse it, while reading stays allowed.
  ASSERT_EQ(::link((dir_ / "cs.dbf").c_str(), (dir_ / "other").c_str()), 0);
  WriteDiskFile(dir_ / "ro.dbf", "kept");
  ASSERT_EQ(::chmod((dir_ / "ro.dbf").c_str(), 0444), 0);
  for (const char* name : {"cs.dbf", "ro.dbf"}) {
    for (OpenMode mode : {OpenMode::kCreateExclusive, OpenMode::kReadWriteExclusive}) {
      SCOPED_TRACE(name);
      int os_code = 0;
      EXPECT_EQ(fs_.Open(name, mode, &os_code), nullptr);
      EXPECT_EQ(os_code, kOsAccessDenied);
    }
    EXPECT_NE(ReadWholeFile(fs_, name), "");  // reading is fine, nothing was cut
  }
  EXPECT_EQ(ReadWholeFile(fs_, "other"), "table");
}

TEST_F(PosixFileSystemTest, KindsOfNames) {
  WriteDiskFile(dir_ / "file", "x");
  ASSERT_EQ(::mkdir((dir_ / "dir").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir_ / "device").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (dir_ / "dangling").c_str()), 0);
  struct Case {
    const char* name;
    EntryKind want;
  };
  // Links are followed: "device" counts as what /dev/null is, and "dangling" is as good as
  // missing. A name with a slash gives kNone rather than an error.
  const Case kCases[] = {
      {"file", EntryKind::kPlainFile}, {"dir", EntryKind::kDirectory},
      {"fifo", EntryKind::kNamedPipe}, {"device", EntryKind::kDevice},
      {"dangling", EntryKind::kNone},  {"missing", EntryKind::kNone},
      {"a/b", EntryKind::kNone},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs_.KindOf(c.name), c.want);
  }
}

// The folder lock: held by another process, the folder is refused; once
// that process ends it can be taken again. No file appears in the folder.
TEST_F(PosixFileSystemTest, TakeFolderIsRefusedWhileAnotherProcessHoldsIt) {
  // The second child lives only for this call; its destructor ends it on return, so a lock it
  // obtained is gone again before the next check.
  auto take_in_another_process = [this] {
    HoldingChild other([this] { return TakeFolder(dir_.path()); });
    return other.took();
  };
  // The folder is taken in children only, so the test process never holds it and the end of a
  // child is what frees it.
  HoldingChild first([this] { return TakeFolder(dir_.path()); });
  ASSERT_TRUE(first.took());
  EXPECT_FALSE(take_in_another_process());
  first.Release();
  EXPECT_TRUE(take_in_another_process());
  EXPECT_TRUE(fs_.ListPlainFiles().empty());
}

TEST(OsCodeFromErrnoTest, Table) {
  struct Case {
    int err;
    int want;
  };
  // Several errors share a code: EACCES, EPERM, EISDIR, EROFS and ELOOP all give 5, ENOSPC and
  // EDQUOT both give 112. EWOULDBLOCK, the answer to a non-blocking request for a lock someone
  // else holds, gives 32. EIO and EMFILE have no code of their own here and pass through
  // unchanged.
  const Case kCases[] = {
      {ENOENT, 2},  {ENOTDIR, 3},     {EACCES, 5},   {EPERM, 5},
      {EISDIR, 5},  {EROFS, 5},       {ELOOP, 5},       {EWOULDBLOCK, 32}, {ENOSPC, 112},
      {EDQUOT, 112}, {EIO, EIO},      {EMFILE, EMFILE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(OsCodeFromErrno(c.err), c.want);
  }
}

}  // namespace
}  // namespace wos
