// The in-memory FileSystem, with the sharing rules of the real one: an
// exclusive open excludes every other open of the file (exclusive or shared)
// and its removal; shared opens exclude nothing. A removed file stays
// readable through handles that are still open, as on disk.
#include "services/mem_file_system.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "services/error.h"
#include "services/file_name.h"

namespace wos {

// The contents of one file, owned jointly by the map entry and the open handles, so that removing
// the name leaves the bytes to those handles.
struct MemFileSystem::Node {
  std::string data;
  std::atomic<int> exclusive_opens{0};  // a file may be closed on another thread
};

namespace {

using Node = MemFileSystem::Node;

class MemFile : public File {
 public:
  MemFile(std::shared_ptr<Node> node, bool writable, bool exclusive,
          std::shared_ptr<int64_t> budget)
      : node_(std::move(node)),
        writable_(writable),
        exclusive_(exclusive),
        budget_(std::move(budget)) {
    // Open builds the handle while it holds the mutex, so its test of this count and the raise
    // here are one step to other opens.
    if (exclusive_) ++node_->exclusive_opens;
  }
  ~MemFile() override {
    // Runs without the file system's mutex, which is why the count is atomic.
    if (exclusive_) --node_->exclusive_opens;
  }
  // A copy would lower the count a second time for a single raise.
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  int64_t ReadAt(uint64_t offset, void* buf, size_t n) override {
    const std::string& data = node_->data;
    if (offset >= data.size()) return 0;
    size_t count = std::min<uint64_t>(n, data.size() - offset);
    std::memcpy(buf, data.data() + offset, count);
    return static_cast<int64_t>(count);
  }

  int64_t WriteAt(uint64_t offset, const void* buf, size_t n) override {
    if (!writable_) {
      last_os_code_ = kOsAccessDenied;
      return -1;
    }
    size_t count = n;
    // A negative budget means no limit. With 10 left, a write of 25 stores 10 and returns 10 with
    // the disk-full code set; the next write returns -1. Overwritten bytes are charged like new
    // ones.
    if (*budget_ >= 0 && static_cast<uint64_t>(*budget_) < n) {
      count = static_cast<size_t>(*budget_);
    }
    if (count > 0) {
      std::string& data = node_->data;
      // A write beyond the end fills the gap with zeros: 3 bytes at offset 10 of a 4-byte file
      // make it 13 long, with bytes 4 to 9 zero.
      if (data.size() < offset + count) data.resize(offset + count, '\0');
      std::memcpy(data.data() + offset, buf, count);
      if (*budget_ >= 0) *budget_ -= static_cast<int64_t>(count);
    }
    if (count < n) {
      last_os_code_ = kOsDiskFull;
      if (count == 0) return -1;
    }
    return static_cast<int64_t>(count);
  }

  int64_t Size() override { return static_cast<int64_t>(node_->data.size()); }

  bool Truncate(uint64_t size) override {
    if (!writable_) {
      last_os_code_ = kOsAccessDenied;
      return false;
    }
    // Can also lengthen the file with zeros; neither direction touches the budget.
    node_->data.resize(size, '\0');
    return true;
  }

  int last_os_code() const override { return last_os_code_; }

 private:
  std::shared_ptr<Node> node_;
  bool writable_;
  bool exclusive_;
  // One counter for the file system and its handles, so SetWriteBudget also reaches files already
  // open.
  std::shared_ptr<int64_t> budget_;
  int last_os_code_ = 0;
};

}  // namespace

MemFileSystem::MemFileSystem() : write_budget_(std::make_shared<int64_t>(-1)) {}

MemFileSystem::~MemFileSystem() = default;

std::unique_ptr<File> MemFileSystem::Open(const std::string& name,
                                          OpenMode mode, int* os_code) {
  int dummy = 0;
  if (os_code == nullptr) os_code = &dummy;
  *os_code = CheckFileName(name);
  if (*os_code != 0) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = files_.find(name);
  if (it != files_.end() && it->second->exclusive_opens > 0) {
    *os_code = kOsSharingViolation;
    return nullptr;
  }
  if (CreatesFile(mode)) {
    if (it == files_.end()) {
      it = files_.emplace(name, std::make_shared<Node>()).first;
    }
    // Empties the existing node instead of replacing it, so shared handles opened earlier see the
    // file become empty.
    it->second->data.clear();
  } else if (it == files_.end()) {
    *os_code = kOsFileNotFound;
    return nullptr;
  }
  bool shared = mode == OpenMode::kReadShared;
  // Every mode but kReadShared gives a handle that is both writable and exclusive.
  return std::make_unique<MemFile>(it->second, !shared, !shared,
                                   write_budget_);
}

bool MemFileSystem::Remove(const std::string& name, int* os_code) {
  int dummy = 0;
  if (os_code == nullptr) os_code = &dummy;
  *os_code = CheckFileName(name);
  if (*os_code != 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = files_.find(name);
  if (it == files_.end()) {
    *os_code = kOsFileNotFound;
    return false;
  }
  if (it->second->exclusive_opens > 0) {
    *os_code = kOsSharingViolation;
    return false;
  }
  // Drops only the map's reference to the node.
  files_.erase(it);
  return true;
}

std::vector<std::string> MemFileSystem::ListPlainFiles() {
  std::vector<std::string> names;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [name, node] : files_) {
    // Names with a leading dot are left out here and in IsPlainFile, though Open and Exists can
    // still find them.
    if (name[0] != '.') names.push_back(name);
  }
  return names;
}

bool MemFileSystem::IsPlainFile(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  return CheckFileName(name) == 0 && name[0] != '.' && files_.count(name) != 0;
}

EntryKind MemFileSystem::KindOf(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An entry in kinds_ takes precedence over what files_ holds under the name.
  auto it = kinds_.find(name);
  if (it != kinds_.end()) return it->second;
  return files_.count(name) != 0 ? EntryKind::kPlainFile : EntryKind::kNone;
}

void MemFileSystem::SetFile(const std::string& name, std::string contents) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reuses the node, so open handles see the new contents. The name check, the sharing rules and
  // the budget are all bypassed.
  auto& node = files_[name];
  if (!node) node = std::make_shared<Node>();
  node->data = std::move(contents);
}

std::string MemFileSystem::GetFile(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = files_.find(name);
  // A missing file and an empty one both give an empty string; Exists tells them apart.
  return it == files_.end() ? std::string() : it->second->data;
}

bool MemFileSystem::Exists(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return files_.count(name) != 0;
}

// Any negative value is stored as -1, no limit.
void MemFileSystem::SetWriteBudget(int64_t bytes) {
  *write_budget_ = bytes < 0 ? -1 : bytes;
}

// Gives an empty string when the open fails, as it does while another handle holds the file
// exclusively.
std::string ReadWholeFile(FileSystem& fs, const std::string& name) {
  int os_code = 0;
  std::unique_ptr<File> file = fs.Open(name, OpenMode::kReadShared, &os_code);
  if (!file) return std::string();
  std::string contents;
  char chunk[64 * 1024];
  for (;;) {
    // The offset is what has been gathered so far, so a short read simply continues. An error ends
    // the loop like the end of the file, keeping the bytes already read.
    int64_t got = file->ReadAt(contents.size(), chunk, sizeof chunk);
    if (got <= 0) break;
    contents.append(chunk, static_cast<size_t>(got));
  }
  return contents;
}

}  // namespace wos
