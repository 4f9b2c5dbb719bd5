// The memo file of a table: texts in blocks of 512 bytes after a header
// block (layout at the top of dbf_format.cc). Texts are appended at the
// next free block; a pack rebuilds the file from the texts still
// referenced.
#ifndef WOSDB_STORE_MEMO_FILE_H_
#define WOSDB_STORE_MEMO_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/file_system.h"
#include "store/status.h"

namespace wos {

class MemoFile {
 public:
  // Creates (or replaces) `name` with its header block. On failure returns
  // nullptr and sets *status (20/1005 create error, 24/1011 short write).
  static std::unique_ptr<MemoFile> Create(FileSystem& fs, const std::string& name,
                                          StoreStatus* status);
  // Opens an existing memo file; 21/1002 with the OS code on failure.
  static std::unique_ptr<MemoFile> Open(FileSystem& fs, const std::string& name,
                                        OpenMode mode, StoreStatus* status);

  const std::string& name() const { return name_; }

  // The text starting at `block`, up to its first 0x1A or the end of the
  // file, read in pieces of at most 64 KB; a block beyond the file gives "".
  StoreStatus Read(uint64_t block, std::string* text);
  // Writes `text` and 0x1A 0x1A at the next free block and advances it;
  // the header's next free block follows at WriteHeader (or the close).
  StoreStatus Write(std::string_view text, uint64_t* block);
  // The next free block into the header, when texts were written since.
  StoreStatus WriteHeader();
  // Every write so far on the file (see File::Settle).
  StoreStatus Settle();

  // Pack: the texts still referenced are copied, each with one 0x1A, behind
  // the current end of the file; FinishRebuild moves them to block 1 and
  // cuts the file. Copies go in pieces of at most 64 KB.
  void BeginRebuild();
  StoreStatus CopyForRebuild(uint64_t old_block, uint64_t* new_block);
  StoreStatus FinishRebuild();

 private:
  MemoFile(std::unique_ptr<File> file, std::string name);

 public:
  ~MemoFile();  // writes the header when it is behind (errors are not reported here)
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

 private:
  StoreStatus WriteAll(uint64_t offset, const void* data, size_t n);
  StoreStatus LoadNextFree();
  StoreStatus Append(uint64_t offset, std::string_view text);
  StoreStatus FlushAppends();

  std::unique_ptr<File> file_;
  std::string name_;
  uint64_t next_free_ = 1;
  uint64_t end_ = 0;          // the file's end, the texts collected included
  std::string appends_;       // texts collected to go out at appends_at_
  uint64_t appends_at_ = 0;
  bool header_behind_ = false;  // texts written since the header was
  uint64_t rebuild_base_ = 0;  // offset of the rebuilt texts during a pack
  uint64_t rebuild_used_ = 0;  // bytes of them written so far
  // Reads in the file's order of the texts take them from a window of the
  // file (emptied by every write); ahead_ is the offset just past the end
  // mark of the text read last (0: none).
  std::vector<char> window_;
  uint64_t window_at_ = 0;
  uint64_t ahead_ = 0;
};

}  // namespace wos

#endif  // WOSDB_STORE_MEMO_FILE_H_
