// Raw file operations by handle, and the removal of files by name pattern.
//
// Each handle reads and writes through a BufferedFile: the download is read
// 100 bytes per FREAD and written back at the same rate, and one system call
// per call would dominate the run. Reads are served from a read-ahead window
// of kWindow bytes; writes collect in a write-behind buffer of kWindow bytes
// that is written out when it is full, before any read of the same handle,
// at FCLOSE and at CloseAll. A failed write-out is remembered: later FWRITEs
// on that handle return 0 and FCLOSE returns false.
#include "services/raw_files.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "services/ascii.h"

namespace wos {
namespace {

constexpr size_t kWindow = 64 * 1024;

class BufferedFile : public File {
 public:
  BufferedFile(std::unique_ptr<File> file, bool writable)
      : file_(std::move(file)), writable_(writable) {}
  ~BufferedFile() override { Flush(); }
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  int64_t ReadAt(uint64_t offset, void* buf, size_t n) override {
    Flush();
    if (n >= kWindow) return file_->ReadAt(offset, buf, n);
    bool hit = offset >= window_start_ &&
               offset + n <= window_start_ + window_.size();
    if (!hit && !Refill(offset)) return -1;
    size_t skip = static_cast<size_t>(offset - window_start_);
    size_t count = std::min(n, window_.size() - skip);
    std::memcpy(buf, window_.data() + skip, count);
    return static_cast<int64_t>(count);
  }

  // Contiguous writes collect until they reach the next kWindow boundary
  // of the file, where they go out (the kernel copies whole aligned blocks
  // fastest); the pieces of one call all go out or the call returns 0.
  int64_t WriteAt(uint64_t offset, const void* buf, size_t n) override {
    if (!writable_ || failed_) return 0;
    window_.clear();  // the read-ahead may hold the bytes being replaced
    if (offset != pending_start_ + pending_.size()) {
      if (!Flush()) return 0;
      pending_start_ = offset;
    }
    const char* bytes = static_cast<const char*>(buf);
    size_t left = n;
    while (left > 0) {
      const uint64_t end = pending_start_ + pending_.size();
      const size_t room = static_cast<size_t>(kWindow - end % kWindow);
      if (pending_.empty() && left >= room + kWindow) {
        // Straight from the caller's bytes up to the last boundary in them.
        const size_t whole = room + (left - room) / kWindow * kWindow;
        const int64_t put = file_->WriteAt(end, bytes, whole);
        if (put < static_cast<int64_t>(whole)) {
          failed_ = true;
          return 0;
        }
        pending_start_ = end + whole;
        bytes += whole;
        left -= whole;
        continue;
      }
      const size_t take = std::min(left, room);
      pending_.append(bytes, take);
      bytes += take;
      left -= take;
      if (take == room && !Flush()) return 0;
    }
    return static_cast<int64_t>(n);
  }

  int64_t Size() override {
    Flush();
    return file_->Size();
  }

  bool Truncate(uint64_t size) override {
    window_.clear();
    return Flush() && file_->Truncate(size);
  }

  int last_os_code() const override { return file_->last_os_code(); }

  bool Settle() override { return Flush() && file_->Settle(); }

  // Writes out the pending bytes; false once any write-out has failed.
  bool Flush() {
    if (!pending_.empty() && !failed_) {
      int64_t put = file_->WriteAt(pending_start_, pending_.data(),
                                   pending_.size());
      if (put < static_cast<int64_t>(pending_.size())) failed_ = true;
    }
    pending_start_ += pending_.size();
    pending_.clear();
    return !failed_;
  }

 private:
  bool Refill(uint64_t offset) {
    window_.resize(kWindow);
    int64_t got = file_->ReadAt(offset, window_.data(), kWindow);
    window_.resize(got > 0 ? static_cast<size_t>(got) : 0);
    window_start_ = offset;
    return got >= 0;
  }

  std::unique_ptr<File> file_;
  std::vector<char> window_;  // read-ahead bytes from window_start_
  uint64_t window_start_ = 0;
  std::string pending_;       // write-behind bytes from pending_start_
  uint64_t pending_start_ = 0;
  bool writable_;
  bool failed_ = false;  // a write-out failed
};

bool HasWildcard(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

char Fold(char c, bool fold_case) {
  return fold_case ? AsciiUpper(c) : c;
}

// Greedy match with one backtrack point (the last '*'): O(|pattern| * |name|)
// at worst, never exponential.
bool MatchPlain(std::string_view pattern, std::string_view name,
                bool fold_case) {
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' ||
                Fold(pattern[p], fold_case) == Fold(name[n], fold_case))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name,
                   bool fold_case) {
  if (MatchPlain(pattern, name, fold_case)) return true;
  // "name.*" also stands for a name without any extension.
  bool any_extension = pattern.size() >= 2 &&
                       pattern.substr(pattern.size() - 2) == ".*";
  return any_extension && name.find('.') == std::string_view::npos &&
         MatchPlain(pattern.substr(0, pattern.size() - 2), name, fold_case);
}

RawFiles::RawFiles(FileSystem& fs) : fs_(fs) {}

RawFiles::~RawFiles() { CloseAll(); }

bool RawFiles::FILE(std::string_view pattern) {
  if (pattern.empty()) return false;
  if (!HasWildcard(pattern)) return fs_.IsPlainFile(std::string(pattern));
  for (const std::string& name : fs_.ListPlainFiles()) {
    if (WildcardMatch(pattern, name, true)) return true;
  }
  return false;
}

int RawFiles::FOPEN(const std::string& name) {
  last_os_code_ = 0;
  std::unique_ptr<File> file = fs_.Open(name, OpenMode::kReadShared, &last_os_code_);
  if (!file) return -1;
  int handle = next_handle_++;
  handles_[handle].file =
      std::make_unique<BufferedFile>(std::move(file), false);
  return handle;
}

int RawFiles::FCREATE(const std::string& name) {
  last_os_code_ = 0;
  std::unique_ptr<File> file =
      fs_.Open(name, OpenMode::kCreateExclusive, &last_os_code_);
  if (!file) return -1;
  int handle = next_handle_++;
  handles_[handle].file = std::make_unique<BufferedFile>(std::move(file), true);
  return handle;
}

int64_t RawFiles::FREAD(int handle, std::string& buf, int64_t count) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || count <= 0 || buf.empty()) return 0;
  size_t want = static_cast<size_t>(
      std::min<uint64_t>(static_cast<uint64_t>(count), buf.size()));
  int64_t got = it->second.file->ReadAt(it->second.pos, buf.data(), want);
  if (got <= 0) return 0;
  it->second.pos += static_cast<uint64_t>(got);
  return got;
}

int64_t RawFiles::FWRITE(int handle, std::string_view data) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || data.empty()) return 0;
  int64_t put = it->second.file->WriteAt(it->second.pos, data.data(),
                                         data.size());
  if (put <= 0) return 0;
  it->second.pos += static_cast<uint64_t>(put);
  return put;
}

int64_t RawFiles::FWRITE(int handle, std::string_view data, int64_t count) {
  if (count <= 0) return 0;
  if (static_cast<uint64_t>(count) < data.size()) {
    data = data.substr(0, static_cast<size_t>(count));
  }
  return FWRITE(handle, data);
}

bool RawFiles::FCLOSE(int handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return false;
  bool ok = it->second.file->Settle();
  handles_.erase(it);
  return ok;
}

int RawFiles::FERASE(const std::string& name) {
  last_os_code_ = 0;
  return fs_.Remove(name, &last_os_code_) ? 0 : -1;
}

void RawFiles::EraseMatching(std::string_view pattern) {
  for (const std::string& name : fs_.ListPlainFiles()) {
    if (!WildcardMatch(pattern, name, true)) continue;
    int os_code = 0;
    fs_.Remove(name, &os_code);  // a file in use or read-only stays
  }
}

void RawFiles::CloseAll() {
  for (auto& [handle, entry] : handles_) {
    entry.file->Settle();
  }
  handles_.clear();
}

}  // namespace wos
