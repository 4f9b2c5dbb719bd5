// The index: a B-tree on disk (page layout at the top of ntx_format.cc) with
// a bounded page cache, a cursor, and insertion and removal with page splits,
// borrowing and merging.
//
// Cursor: path_ holds one frame per level from the root down. The last frame
// names the entry the cursor is on; every frame above it names the child
// index taken in its page (child i holds the keys between entries i-1 and i).
// An empty path_ means the cursor is off.
//
// Damaged files: every page is checked when read (offset within the file,
// count, slot offsets, leaf or inner with all children alike) and every page
// must stand at the depth the tree's height gives it, so a descent ends after
// at most `height_` pages; a walk longer than the entries the file could hold
// means shared pages and stops. Such faults make the operation fail with
// 32/1012 in last_status().
#include "store/ntx_index.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "services/error.h"
#include "services/file_name.h"
#include "services/subcodes.h"
#include "store/ntx_build.h"
#include "store/ntx_format.h"

namespace wos {
namespace {

using ntx::Header;
using ntx::kPageSize;
using ntx::Node;

constexpr size_t kCacheLimit = 512;  // pages kept between operations
constexpr size_t kFlushBatchBytes = size_t{64} << 10;

StoreStatus Corrupt() { return StoreStatus::Fail(kErrCorruption, kSubCorruption); }

class NtxFile final : public NtxIndex {
 public:
  NtxFile(FileSystem& fs, std::string name, std::unique_ptr<File> file, Header header,
          uint64_t file_end, NtxBuildLimits limits)
      : fs_(fs),
        name_(std::move(name)),
        file_(std::move(file)),
        header_(std::move(header)),
        file_end_(file_end),
        limits_(limits) {}

  ~NtxFile() override { (void)Flush(); }

  const std::string& file_name() const override { return name_; }
  const std::string& key_text() const override { return header_.key_text; }
  int key_length() const override { return header_.key_length; }
  bool unique() const override { return header_.unique; }
  StoreStatus last_status() const override { return status_; }

  // Reads the height of the tree along its leftmost path.
  StoreStatus MeasureHeight();
  // Builds the tree from `source` and writes the header; the file is empty
  // or cut to nothing before.
  StoreStatus Build(const EntrySource& source);

  uint32_t First() override;
  uint32_t Last() override;
  uint32_t Next() override;
  uint32_t Prev() override;
  bool Position(std::string_view key, uint32_t recno) override;
  uint32_t Seek(std::string_view prefix) override;
  StoreStatus Insert(std::string_view key, uint32_t recno) override;
  StoreStatus Remove(std::string_view key, uint32_t recno) override;
  StoreStatus Rebuild(const EntrySource& source) override;
  StoreStatus Flush() override;

 private:
  struct Frame {
    uint32_t page;
    int idx;
  };
  struct CachedPage {
    Node node;
    bool leaf = true;
    bool dirty = false;
    uint64_t last_use = 0;
  };

  int L() const { return header_.key_length; }
  int M() const { return header_.max_entries; }
  const char* KeyAt(const CachedPage* p, int i) const {
    return p->node.keys.data() + static_cast<size_t>(i) * L();
  }
  std::string FitKey(std::string_view key) const {
    std::string k(key.substr(0, L()));
    k.resize(L(), ' ');
    return k;
  }

  // Pages.
  // Reads a page; a tree page's child pointers must be all zero (a leaf) or
  // none zero. A free page is only a link in the free chain (its first
  // slot's child), so the rest of its slots are not judged.
  CachedPage* LoadRaw(uint32_t offset, bool tree_page = true);
  CachedPage* LoadAt(uint32_t offset, size_t depth);
  StoreStatus WriteDirtyPages();
  void Trim();
  CachedPage* AllocPage(uint32_t* offset);
  void FreePage(uint32_t offset, CachedPage* page);

  // Cursor.
  void BeginMove() {
    status_ = StoreStatus::Ok();
    steps_ = 0;
  }
  uint32_t Fail(StoreStatus st) {
    if (status_.ok()) status_ = st;
    path_.clear();
    return 0;
  }
  uint32_t Off() {
    path_.clear();
    return 0;
  }
  bool InPath(uint32_t page) const {
    return std::any_of(path_.begin(), path_.end(),
                       [page](const Frame& f) { return f.page == page; });
  }
  uint32_t Settle(const CachedPage* p);
  uint32_t DescendFirst(uint32_t page);
  uint32_t DescendLast(uint32_t page);
  uint32_t UpForward();
  uint32_t UpBack();
  uint32_t StepBack();
  bool CountStep(int direction);
  // Descends from the root to a leaf, in each page to the first entry for
  // which `before` is false; path_ ends at that leaf position.
  template <typename Before>
  bool DescendTo(const Before& before);
  // After DescendTo: the cursor on the entry at the leaf position, or on the
  // one before it.
  uint32_t SettleAtGap();
  uint32_t SettleBeforeGap();
  bool Locate(const std::string& key, uint32_t recno);

  // Tree changes.
  void SplitUpward(std::vector<uint32_t>* spare);
  StoreStatus RebalanceUpward(size_t depth);
  StoreStatus Finish(StoreStatus st) {
    Trim();
    if (!st.ok() && status_.ok()) status_ = st;
    return st;
  }

  FileSystem& fs_;
  std::string name_;
  std::unique_ptr<File> file_;
  Header header_;
  bool header_dirty_ = false;
  uint64_t file_end_;
  NtxBuildLimits limits_;
  int height_ = 1;
  std::unordered_map<uint32_t, std::unique_ptr<CachedPage>> cache_;
  uint64_t tick_ = 0;
  std::vector<Frame> path_;
  std::string cur_key_;
  uint32_t cur_recno_ = 0;
  int64_t steps_ = 0;
  StoreStatus status_;
};

// --- Pages -------------------------------------------------------------------

NtxFile::CachedPage* NtxFile::LoadRaw(uint32_t offset, bool tree_page) {
  auto it = cache_.find(offset);
  if (it != cache_.end()) {
    it->second->last_use = ++tick_;
    return it->second.get();
  }
  if (!ntx::IsPageOffset(offset, file_end_)) {
    status_ = Corrupt();
    return nullptr;
  }
  uint8_t buf[kPageSize];
  const int64_t got = file_->ReadAt(offset, buf, kPageSize);
  if (got != kPageSize) {
    status_ = got < 0 ? StoreStatus::Fail(kErrRead, kSubRead, file_->last_os_code()) : Corrupt();
    return nullptr;
  }
  auto page = std::make_unique<CachedPage>();
  if (!ntx::DecodeNode(buf, L(), M(), &page->node).empty()) {
    status_ = Corrupt();
    return nullptr;
  }
  const auto& child = page->node.child;
  const size_t zeros = static_cast<size_t>(std::count(child.begin(), child.end(), 0u));
  if (tree_page && zeros != 0 && zeros != child.size()) {
    status_ = Corrupt();
    return nullptr;
  }
  page->leaf = zeros != 0;
  page->last_use = ++tick_;
  CachedPage* raw = page.get();
  cache_.emplace(offset, std::move(page));
  return raw;
}

NtxFile::CachedPage* NtxFile::LoadAt(uint32_t offset, size_t depth) {
  if (depth >= static_cast<size_t>(height_)) {
    status_ = Corrupt();
    return nullptr;
  }
  CachedPage* p = LoadRaw(offset);
  if (p != nullptr && p->leaf != (depth + 1 == static_cast<size_t>(height_))) {
    status_ = Corrupt();
    return nullptr;
  }
  return p;
}

StoreStatus NtxFile::MeasureHeight() {
  height_ = ntx::kMaxHeight;
  uint32_t page = header_.root;
  for (int depth = 0; depth < ntx::kMaxHeight; ++depth) {
    CachedPage* p = LoadRaw(page);
    if (p == nullptr) return status_;
    if (p->leaf) {
      height_ = depth + 1;
      return StoreStatus::Ok();
    }
    page = p->node.child[0];
  }
  return Corrupt();
}

// Writes every dirty page, runs of adjacent pages in one write each.
StoreStatus NtxFile::WriteDirtyPages() {
  std::vector<uint32_t> dirty;
  for (const auto& [offset, page] : cache_) {
    if (page->dirty) dirty.push_back(offset);
  }
  std::sort(dirty.begin(), dirty.end());
  std::vector<uint8_t> batch;
  uint64_t batch_start = 0;
  auto write_batch = [&]() -> StoreStatus {
    if (batch.empty()) return StoreStatus::Ok();
    if (file_->WriteAt(batch_start, batch.data(), batch.size()) !=
        static_cast<int64_t>(batch.size())) {
      return StoreStatus::Fail(kErrWrite, kSubWrite, file_->last_os_code());
    }
    batch.clear();
    return StoreStatus::Ok();
  };
  for (uint32_t offset : dirty) {
    if (!batch.empty() &&
        (batch_start + batch.size() != offset || batch.size() >= kFlushBatchBytes)) {
      StoreStatus st = write_batch();
      if (!st.ok()) return st;
    }
    if (batch.empty()) batch_start = offset;
    const size_t at = batch.size();
    batch.resize(at + kPageSize);
    ntx::EncodeNode(cache_[offset]->node, L(), M(), batch.data() + at);
  }
  StoreStatus st = write_batch();
  if (!st.ok()) return st;
  for (uint32_t offset : dirty) cache_[offset]->dirty = false;
  return StoreStatus::Ok();
}

// Between operations: keeps the cache at kCacheLimit pages, least recently
// used pages going first (dirty ones are written before).
void NtxFile::Trim() {
  if (cache_.size() <= kCacheLimit) return;
  if (!WriteDirtyPages().ok()) return;  // keep everything rather than lose changes
  std::vector<std::pair<uint64_t, uint32_t>> by_use;
  by_use.reserve(cache_.size());
  for (const auto& [offset, page] : cache_) by_use.emplace_back(page->last_use, offset);
  std::sort(by_use.begin(), by_use.end());
  const size_t drop = cache_.size() - kCacheLimit / 2;
  for (size_t i = 0; i < drop; ++i) cache_.erase(by_use[i].second);
}

NtxFile::CachedPage* NtxFile::AllocPage(uint32_t* offset) {
  CachedPage* p = nullptr;
  if (header_.free_page != 0) {
    // A free page that is also in use on the path (a damaged chain) is refused.
    if (InPath(header_.free_page) || header_.free_page == header_.root) {
      status_ = Corrupt();
      return nullptr;
    }
    p = LoadRaw(header_.free_page, /*tree_page=*/false);
    if (p == nullptr) return nullptr;
    *offset = header_.free_page;
    header_.free_page = p->node.child[0] == *offset ? 0 : p->node.child[0];
  } else {
    if (file_end_ + kPageSize > UINT32_MAX) {
      status_ = StoreStatus::Fail(kErrWrite, kSubWrite);
      return nullptr;
    }
    *offset = static_cast<uint32_t>(file_end_);
    file_end_ += kPageSize;
    auto page = std::make_unique<CachedPage>();
    p = page.get();
    cache_.emplace(*offset, std::move(page));
  }
  header_dirty_ = true;
  p->node = Node{};
  p->node.child.push_back(0);
  p->leaf = true;
  p->dirty = true;
  p->last_use = ++tick_;
  return p;
}

void NtxFile::FreePage(uint32_t offset, CachedPage* page) {
  page->node = Node{};
  page->node.child.push_back(header_.free_page);
  page->leaf = header_.free_page == 0;
  page->dirty = true;
  header_.free_page = offset;
  header_dirty_ = true;
}

StoreStatus NtxFile::Flush() {
  StoreStatus st = WriteDirtyPages();
  if (!st.ok()) return st;
  if (!header_dirty_) return StoreStatus::Ok();
  ++header_.change_counter;
  uint8_t page[kPageSize];
  ntx::EncodeHeader(header_, page);
  if (file_->WriteAt(0, page, kPageSize) != kPageSize || !file_->Settle()) {
    return StoreStatus::Fail(kErrWrite, kSubWrite, file_->last_os_code());
  }
  header_dirty_ = false;
  return StoreStatus::Ok();
}

StoreStatus NtxFile::Build(const EntrySource& source) {
  cache_.clear();
  path_.clear();
  header_dirty_ = false;
  // A zeroed header first: until the real one is written last, the file
  // does not open as an index.
  uint8_t page[kPageSize] = {};
  if (file_->WriteAt(0, page, kPageSize) != kPageSize) {
    return StoreStatus::Fail(kErrWrite, kSubWrite, file_->last_os_code());
  }
  ntx::BuildResult built;
  StoreStatus st = ntx::BuildTree(fs_, *file_, L(), header_.unique, source, limits_, &built);
  if (!st.ok()) return st;
  header_.root = built.root;
  header_.free_page = 0;
  file_end_ = built.file_end;
  height_ = built.height;
  header_dirty_ = true;
  return Flush();
}

StoreStatus NtxFile::Rebuild(const EntrySource& source) {
  status_ = StoreStatus::Ok();
  if (!file_->Truncate(0)) {
    return Finish(StoreStatus::Fail(kErrWrite, kSubWrite, file_->last_os_code()));
  }
  file_end_ = 0;
  return Finish(Build(source));
}

// --- Cursor ------------------------------------------------------------------

uint32_t NtxFile::Settle(const CachedPage* p) {
  const int i = path_.back().idx;
  cur_key_.assign(KeyAt(p, i), L());
  cur_recno_ = p->node.recno[i];
  return cur_recno_;
}

// A walk visits each entry once in a sound tree: a cursor that gets further
// from where it was put (by First, Last, Seek, a search) than the file could
// hold entries is walking pages shared between subtrees.
bool NtxFile::CountStep(int direction) {
  steps_ += direction;
  const int64_t limit = static_cast<int64_t>(file_end_ / kPageSize) * M() + 1;
  return steps_ <= limit && steps_ >= -limit;
}

uint32_t NtxFile::DescendFirst(uint32_t page) {
  for (;;) {
    CachedPage* p = LoadAt(page, path_.size());
    if (p == nullptr) return Fail(status_);
    path_.push_back({page, 0});
    if (!p->leaf) {
      page = p->node.child[0];
      continue;
    }
    if (p->node.count() > 0) return Settle(p);
    return UpForward();
  }
}

uint32_t NtxFile::DescendLast(uint32_t page) {
  for (;;) {
    CachedPage* p = LoadAt(page, path_.size());
    if (p == nullptr) return Fail(status_);
    const int k = p->node.count();
    path_.push_back({page, k});
    if (!p->leaf) {
      page = p->node.child[k];
      continue;
    }
    if (k > 0) {
      path_.back().idx = k - 1;
      return Settle(p);
    }
    return UpBack();
  }
}

// The subtree of the last frame is done: on to the next entry above it.
uint32_t NtxFile::UpForward() {
  path_.pop_back();
  while (!path_.empty()) {
    CachedPage* p = LoadAt(path_.back().page, path_.size() - 1);
    if (p == nullptr) return Fail(status_);
    if (path_.back().idx < p->node.count()) return Settle(p);
    path_.pop_back();
  }
  return Off();
}

uint32_t NtxFile::UpBack() {
  path_.pop_back();
  while (!path_.empty()) {
    CachedPage* p = LoadAt(path_.back().page, path_.size() - 1);
    if (p == nullptr) return Fail(status_);
    if (path_.back().idx > 0) {
      --path_.back().idx;
      return Settle(p);
    }
    path_.pop_back();
  }
  return Off();
}

uint32_t NtxFile::First() {
  BeginMove();
  path_.clear();
  const uint32_t r = DescendFirst(header_.root);
  Trim();
  return r;
}

uint32_t NtxFile::Last() {
  BeginMove();
  path_.clear();
  const uint32_t r = DescendLast(header_.root);
  Trim();
  return r;
}

uint32_t NtxFile::Next() {
  status_ = StoreStatus::Ok();
  if (path_.empty()) return 0;
  if (!CountStep(1)) return Fail(Corrupt());
  CachedPage* p = LoadAt(path_.back().page, path_.size() - 1);
  if (p == nullptr) return Fail(status_);
  const int i = ++path_.back().idx;
  uint32_t r;
  if (!p->leaf) {
    r = DescendFirst(p->node.child[i]);
  } else if (i < p->node.count()) {
    r = Settle(p);
  } else {
    r = UpForward();
  }
  Trim();
  return r;
}

uint32_t NtxFile::StepBack() {
  CachedPage* p = LoadAt(path_.back().page, path_.size() - 1);
  if (p == nullptr) return Fail(status_);
  const int i = path_.back().idx;
  if (!p->leaf) return DescendLast(p->node.child[i]);
  if (i > 0) {
    --path_.back().idx;
    return Settle(p);
  }
  return UpBack();
}

uint32_t NtxFile::Prev() {
  status_ = StoreStatus::Ok();
  if (path_.empty()) return Last();  // from past the end to the last entry
  if (!CountStep(-1)) return Fail(Corrupt());
  const std::vector<Frame> saved = path_;
  const std::string saved_key = cur_key_;
  const uint32_t saved_recno = cur_recno_;
  const uint32_t r = StepBack();
  if (r == 0 && status_.ok()) {  // before the first: stay on it
    path_ = saved;
    ++steps_;
    cur_key_ = saved_key;
    cur_recno_ = saved_recno;
  }
  Trim();
  return r;
}

template <typename Before>
bool NtxFile::DescendTo(const Before& before) {
  path_.clear();
  uint32_t page = header_.root;
  for (;;) {
    // A page met twice on one path (a damaged file) would be changed twice.
    CachedPage* p = InPath(page) ? nullptr : LoadAt(page, path_.size());
    if (p == nullptr) {
      Fail(InPath(page) ? Corrupt() : status_);
      return false;
    }
    int lo = 0;
    int hi = p->node.count();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (before(KeyAt(p, mid), p->node.recno[mid])) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    path_.push_back({page, lo});
    if (p->leaf) return true;
    page = p->node.child[lo];
  }
}

uint32_t NtxFile::SettleAtGap() {
  CachedPage* p = LoadAt(path_.back().page, path_.size() - 1);
  if (p == nullptr) return Fail(status_);
  if (path_.back().idx < p->node.count()) return Settle(p);
  return UpForward();
}

uint32_t NtxFile::SettleBeforeGap() {
  CachedPage* p = LoadAt(path_.back().page, path_.size() - 1);
  if (p == nullptr) return Fail(status_);
  if (path_.back().idx > 0) {
    --path_.back().idx;
    return Settle(p);
  }
  return UpBack();
}

uint32_t NtxFile::Seek(std::string_view prefix) {
  BeginMove();
  const size_t n = std::min(prefix.size(), static_cast<size_t>(L()));
  const std::string_view want = prefix.substr(0, n);
  auto before = [&](const char* key, uint32_t) { return std::memcmp(key, want.data(), n) < 0; };
  uint32_t r = 0;
  if (DescendTo(before)) {
    r = SettleAtGap();
    if (r != 0 && std::memcmp(cur_key_.data(), want.data(), n) != 0) r = Off();
  }
  Trim();
  return r;
}

// Puts the cursor on (key, recno). Equal keys usually stand in record-number
// order, so a descent by (key, recno) finds it at once; otherwise the run of
// equal keys is scanned.
bool NtxFile::Locate(const std::string& key, uint32_t recno) {
  steps_ = 0;
  auto by_pair = [&](const char* k, uint32_t r) {
    const int c = std::memcmp(k, key.data(), L());
    return c < 0 || (c == 0 && r < recno);
  };
  if (!DescendTo(by_pair)) return false;
  if (SettleAtGap() != 0 && cur_recno_ == recno && cur_key_ == key) return true;
  if (!status_.ok()) return false;
  auto by_key = [&](const char* k, uint32_t) { return std::memcmp(k, key.data(), L()) < 0; };
  if (!DescendTo(by_key)) return false;
  for (uint32_t r = SettleAtGap(); r != 0 && cur_key_ == key; r = Next()) {
    if (r == recno) return true;
  }
  Off();
  return false;
}

bool NtxFile::Position(std::string_view key, uint32_t recno) {
  status_ = StoreStatus::Ok();
  const std::string k = FitKey(key);
  if (!path_.empty() && cur_recno_ == recno && cur_key_ == k) return true;
  const bool found = Locate(k, recno);
  Trim();
  return found;
}

// --- Changes -----------------------------------------------------------------

StoreStatus NtxFile::Insert(std::string_view key_in, uint32_t recno) {
  status_ = StoreStatus::Ok();
  const std::string key = FitKey(key_in);
  auto not_after = [&](const char* k, uint32_t) { return std::memcmp(k, key.data(), L()) <= 0; };
  if (!DescendTo(not_after)) return Finish(status_);
  if (header_.unique) {  // the entry before the insertion point holds an equal key?
    const std::vector<Frame> at = path_;
    steps_ = 0;
    const uint32_t before = SettleBeforeGap();
    if (!status_.ok()) return Finish(status_);
    if (before != 0 && cur_key_ == key) {
      path_.clear();
      return Finish(StoreStatus::Ok());
    }
    path_ = at;
  }
  // Every page the insertion splits gets its new sibling (and a full root
  // its new parent) before anything changes, so a failure leaves the tree
  // as it was.
  size_t full = 0;
  for (size_t d = path_.size(); d-- > 0;) {
    CachedPage* p = LoadRaw(path_[d].page);
    if (p == nullptr) return Finish(status_);
    if (p->node.count() < M()) break;
    ++full;
  }
  std::vector<uint32_t> spare;
  for (size_t n = full + (full == path_.size() ? 1 : 0); n > 0; --n) {
    uint32_t offset = 0;
    CachedPage* page = AllocPage(&offset);
    if (page == nullptr) {
      for (uint32_t back : spare) FreePage(back, LoadRaw(back));
      path_.clear();
      return Finish(status_);
    }
    spare.push_back(offset);
  }
  CachedPage* leaf = LoadAt(path_.back().page, path_.size() - 1);
  if (leaf == nullptr) return Finish(status_);
  const int i = path_.back().idx;
  leaf->node.keys.insert(static_cast<size_t>(i) * L(), key);
  leaf->node.recno.insert(leaf->node.recno.begin() + i, recno);
  leaf->node.child.push_back(0);
  leaf->dirty = true;
  SplitUpward(&spare);
  // The new entry is the last one with its key: the cursor goes onto it.
  steps_ = 0;
  if (DescendTo(not_after)) SettleBeforeGap();
  return Finish(status_);
}

// Splits the pages of path_ that hold more than M entries, from the leaf up,
// into the `spare` pages (allocated for it; all in the cache).
void NtxFile::SplitUpward(std::vector<uint32_t>* spare) {
  auto take = [&](uint32_t* offset) {
    *offset = spare->back();
    spare->pop_back();
    return cache_[*offset].get();
  };
  for (size_t d = path_.size(); d-- > 0;) {
    CachedPage* p = cache_[path_[d].page].get();
    const int k = p->node.count();
    if (k <= M()) return;
    uint32_t right_off = 0;
    CachedPage* right = take(&right_off);
    Node& left = p->node;
    const int m = k / 2;  // left keeps m entries, entry m moves up
    const size_t Lz = static_cast<size_t>(L());
    right->node.keys.assign(left.keys, (m + 1) * Lz, std::string::npos);
    right->node.recno.assign(left.recno.begin() + m + 1, left.recno.end());
    right->node.child.assign(left.child.begin() + m + 1, left.child.end());
    right->leaf = p->leaf;
    const std::string sep_key = left.keys.substr(m * Lz, Lz);
    const uint32_t sep_recno = left.recno[m];
    left.keys.resize(m * Lz);
    left.recno.resize(m);
    left.child.resize(m + 1);
    p->dirty = true;
    if (d == 0) {  // a new root above the two halves
      uint32_t root_off = 0;
      CachedPage* root = take(&root_off);
      root->node.keys = sep_key;
      root->node.recno = {sep_recno};
      root->node.child = {path_[0].page, right_off};
      root->leaf = false;
      header_.root = root_off;
      header_dirty_ = true;
      ++height_;
      return;
    }
    CachedPage* parent = cache_[path_[d - 1].page].get();
    const int ci = path_[d - 1].idx;
    parent->node.keys.insert(ci * Lz, sep_key);
    parent->node.recno.insert(parent->node.recno.begin() + ci, sep_recno);
    parent->node.child.insert(parent->node.child.begin() + ci + 1, right_off);
    parent->dirty = true;
  }
}

StoreStatus NtxFile::Remove(std::string_view key_in, uint32_t recno) {
  status_ = StoreStatus::Ok();
  const std::string key = FitKey(key_in);
  if (!Locate(key, recno)) {
    if (!status_.ok()) return Finish(status_);
    return Finish(header_.unique ? StoreStatus::Ok() : Corrupt());
  }
  const size_t at = path_.size() - 1;
  CachedPage* p = LoadAt(path_[at].page, at);
  if (p == nullptr) return Finish(status_);
  const int i = path_[at].idx;
  const size_t Lz = static_cast<size_t>(L());
  if (!p->leaf) {
    // Take the entry's predecessor, the last entry of the rightmost leaf of
    // the child before it, into its place.
    uint32_t page = p->node.child[i];
    CachedPage* leaf = nullptr;
    for (;;) {
      leaf = InPath(page) ? nullptr : LoadAt(page, path_.size());
      if (leaf == nullptr) return Finish(status_.ok() ? Corrupt() : status_);
      const int k = leaf->node.count();
      path_.push_back({page, k});
      if (leaf->leaf) break;
      page = leaf->node.child[k];
    }
    const int last = leaf->node.count() - 1;
    if (last < 0) return Finish(Corrupt());
    std::memcpy(p->node.keys.data() + i * Lz, KeyAt(leaf, last), Lz);
    p->node.recno[i] = leaf->node.recno[last];
    leaf->node.keys.resize(last * Lz);
    leaf->node.recno.pop_back();
    leaf->node.child.pop_back();
    leaf->dirty = true;
    p->dirty = true;
  } else {
    p->node.keys.erase(i * Lz, Lz);
    p->node.recno.erase(p->node.recno.begin() + i);
    p->node.child.pop_back();
    p->dirty = true;
  }
  StoreStatus st = RebalanceUpward(path_.size() - 1);
  path_.clear();
  return Finish(st);
}

// Pages of path_ below M / 2 entries borrow from a sibling or merge with it,
// from `depth` up; a root left without entries gives way to its only child.
StoreStatus NtxFile::RebalanceUpward(size_t depth) {
  const int min = M() / 2;
  const size_t Lz = static_cast<size_t>(L());
  for (size_t d = depth; d > 0; --d) {
    CachedPage* n = LoadRaw(path_[d].page);
    if (n == nullptr) return status_;
    if (n->node.count() >= min) break;
    CachedPage* parent = LoadRaw(path_[d - 1].page);
    if (parent == nullptr) return status_;
    Node& up = parent->node;
    const int ci = path_[d - 1].idx;
    if (ci > up.count()) return Corrupt();
    const uint32_t left_off = ci > 0 ? up.child[ci - 1] : 0;
    const uint32_t right_off = ci < up.count() ? up.child[ci + 1] : 0;
    if ((left_off != 0 && InPath(left_off)) || (right_off != 0 && InPath(right_off)) ||
        (left_off != 0 && left_off == right_off)) {
      return Corrupt();  // siblings shared with the path: a damaged file
    }
    CachedPage* left = left_off != 0 ? LoadAt(left_off, d) : nullptr;
    CachedPage* right = right_off != 0 ? LoadAt(right_off, d) : nullptr;
    if (!status_.ok()) return status_;
    parent->dirty = n->dirty = true;
    if (left != nullptr && left->node.count() > min) {  // borrow from the left
      Node& l = left->node;
      const int a = l.count();
      n->node.keys.insert(0, up.keys, (ci - 1) * Lz, Lz);
      n->node.recno.insert(n->node.recno.begin(), up.recno[ci - 1]);
      n->node.child.insert(n->node.child.begin(), l.child[a]);
      std::memcpy(up.keys.data() + (ci - 1) * Lz, l.keys.data() + (a - 1) * Lz, Lz);
      up.recno[ci - 1] = l.recno[a - 1];
      l.keys.resize((a - 1) * Lz);
      l.recno.pop_back();
      l.child.pop_back();
      left->dirty = true;
      return StoreStatus::Ok();
    }
    if (right != nullptr && right->node.count() > min) {  // borrow from the right
      Node& r = right->node;
      n->node.keys.append(up.keys, ci * Lz, Lz);
      n->node.recno.push_back(up.recno[ci]);
      n->node.child.push_back(r.child[0]);
      std::memcpy(up.keys.data() + ci * Lz, r.keys.data(), Lz);
      up.recno[ci] = r.recno[0];
      r.keys.erase(0, Lz);
      r.recno.erase(r.recno.begin());
      r.child.erase(r.child.begin());
      right->dirty = true;
      return StoreStatus::Ok();
    }
    // Merge: the left page of the pair takes the separator and the right one.
    if (left == nullptr && right == nullptr) break;  // an only child: nothing to merge with
    const int sep = left != nullptr ? ci - 1 : ci;
    CachedPage* keep = left != nullptr ? left : n;
    CachedPage* gone = left != nullptr ? n : right;
    const uint32_t gone_off = up.child[sep + 1];
    keep->node.keys.append(up.keys, sep * Lz, Lz);
    keep->node.keys += gone->node.keys;
    keep->node.recno.push_back(up.recno[sep]);
    keep->node.recno.insert(keep->node.recno.end(), gone->node.recno.begin(),
                            gone->node.recno.end());
    keep->node.child.insert(keep->node.child.end(), gone->node.child.begin(),
                            gone->node.child.end());
    keep->dirty = true;
    up.keys.erase(sep * Lz, Lz);
    up.recno.erase(up.recno.begin() + sep);
    up.child.erase(up.child.begin() + sep + 1);
    FreePage(gone_off, gone);
  }
  CachedPage* root = LoadRaw(header_.root);
  if (root == nullptr) return status_;
  if (root->node.count() == 0 && !root->leaf) {
    const uint32_t old = header_.root;
    header_.root = root->node.child[0];
    header_dirty_ = true;
    --height_;
    FreePage(old, root);
  }
  return StoreStatus::Ok();
}

}  // namespace

// --- Creating and opening ----------------------------------------------------

std::unique_ptr<NtxIndex> NtxIndex::Create(FileSystem& fs, const std::string& file,
                                           std::string_view key_text, int key_length, bool unique,
                                           const EntrySource& source, StoreStatus* status) {
  return Create(fs, file, key_text, key_length, unique, source, status, NtxBuildLimits{});
}

std::unique_ptr<NtxIndex> NtxIndex::Create(FileSystem& fs, const std::string& file,
                                           std::string_view key_text, int key_length, bool unique,
                                           const EntrySource& source, StoreStatus* status,
                                           const NtxBuildLimits& limits) {
  if (key_length < 1 || key_length > kNtxMaxKeyLength) {
    *status = StoreStatus::Fail(kErrDataWidth, kSubKey);
    return nullptr;
  }
  const std::string name = WithExtension(file, ".ntx");
  int os_code = 0;
  std::unique_ptr<File> f = fs.Open(name, OpenMode::kCreateExclusive, &os_code);
  if (!f) {
    *status = StoreStatus::Fail(kErrCreate, kSubCreateIndex, os_code);
    return nullptr;
  }
  Header header;
  header.key_length = key_length;
  header.max_entries = NtxMaxEntries(key_length);
  header.key_text = std::string(key_text.substr(0, ntx::kKeyTextSize));
  header.unique = unique;
  auto index = std::make_unique<NtxFile>(fs, name, std::move(f), header, 0, limits);
  *status = index->Build(source);
  if (!status->ok()) {
    index.reset();  // closes the file before it is removed
    (void)fs.Remove(name, &os_code);
    return nullptr;
  }
  return index;
}

std::unique_ptr<NtxIndex> NtxIndex::Open(FileSystem& fs, const std::string& file,
                                         StoreStatus* status) {
  const std::string name = WithExtension(file, ".ntx");
  int os_code = 0;
  std::unique_ptr<File> f = fs.Open(name, OpenMode::kReadWriteExclusive, &os_code);
  if (!f) {
    *status = StoreStatus::Fail(kErrOpen, kSubOpenIndex, os_code);
    return nullptr;
  }
  const int64_t size = f->Size();
  uint8_t page[kPageSize];
  Header header;
  if (size < kPageSize || f->ReadAt(0, page, kPageSize) != kPageSize ||
      !ntx::DecodeHeader(page, static_cast<uint64_t>(size), &header).empty()) {
    *status = Corrupt();
    return nullptr;
  }
  auto index = std::make_unique<NtxFile>(fs, name, std::move(f), header,
                                         static_cast<uint64_t>(size), NtxBuildLimits{});
  *status = index->MeasureHeight();
  if (!status->ok()) {
    *status = Corrupt();
    return nullptr;
  }
  return index;
}

}  // namespace wos
