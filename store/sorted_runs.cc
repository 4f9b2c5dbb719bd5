// Sorting in bounded memory (see sorted_runs.h).
#include "store/sorted_runs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/byte_order.h"
#include "services/error.h"
#include "services/scratch_file.h"
#include "services/subcodes.h"
#include "store/seq_writer.h"

namespace wos {
namespace {

constexpr size_t kSpillBufferBytes = size_t{256} << 10;
constexpr size_t kMergeBufferBytes = size_t{64} << 10;  // per run being merged

// One sorted run in a temporary file.
struct TempRun {
  std::unique_ptr<ScratchFile> scratch;
  uint64_t records = 0;
};

// The temporary files of one sort; every one left is closed and removed
// when the sort ends, whatever its outcome.
class TempFiles {
 public:
  explicit TempFiles(FileSystem& fs) : fs_(fs) {}
  TempFiles(const TempFiles&) = delete;
  TempFiles& operator=(const TempFiles&) = delete;

  // A new empty run file named "wftem<k>.tmp", k not naming an existing file.
  StoreStatus Create(TempRun** out) {
    auto run = std::make_unique<TempRun>();
    int os_code = 0;
    run->scratch = ScratchFile::Create(fs_, "wftem", &next_number_, &os_code);
    if (!run->scratch) return StoreStatus::Fail(kErrCreate, kSubCreateIndex, os_code);
    *out = run.get();
    runs_.push_back(std::move(run));
    return StoreStatus::Ok();
  }

  void Drop(TempRun* run) { run->scratch.reset(); }

 private:
  FileSystem& fs_;
  int next_number_ = 0;
  std::vector<std::unique_ptr<TempRun>> runs_;
};

// A source of pairs in key order.
class PairStream {
 public:
  virtual ~PairStream() = default;
  // The next pair; the key stays valid until the next call. False at the end
  // or on a failure (status()).
  virtual bool Next(const uint8_t** key, uint32_t* recno) = 0;
  virtual void Rewind() = 0;
  StoreStatus status() const { return status_; }

 protected:
  StoreStatus status_;
};

// Sorts records of `record_size` bytes (key first) by key, equal keys in
// buffer order. The first 8 key bytes are compared as one number.
struct SortItem {
  uint64_t prefix;
  uint32_t index;
};

// The order of the keys of two items: below, at or above 0.
struct KeyCompare {
  const uint8_t* base;
  size_t record_size;
  size_t rest;  // key bytes after the prefix

  int operator()(const SortItem& a, const SortItem& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    if (rest == 0) return 0;
    return std::memcmp(base + a.index * record_size + 8, base + b.index * record_size + 8, rest);
  }
};

// The first 8 bytes of a key (those beyond `prefix_len` as 0) as one number.
uint64_t PrefixOf(const uint8_t* key, int prefix_len) {
  uint64_t prefix = 0;
  for (int b = 0; b < 8; ++b) prefix = (prefix << 8) | (b < prefix_len ? key[b] : 0);
  return prefix;
}

// Records that share a few keys (an index of names over addresses: a few
// hundred names for a hundred thousand records) are sorted by their
// distinct keys, then placed in buffer order under each. `items` are the
// records' in buffer order. False, with *items unchanged, when the keys are
// not that few.
bool SortByDistinctKeys(const std::vector<uint8_t>& records, int key_length, size_t record_size,
                        const KeyCompare& compare, std::vector<SortItem>* items) {
  constexpr size_t kFewest = 4096;  // below this many records a sort is as quick
  const size_t count = items->size();
  if (count < kFewest) return false;
  const size_t most = count / 16;
  std::unordered_map<std::string_view, uint32_t> groups;
  groups.reserve(most + 1);
  std::vector<uint32_t> group_of(count);
  std::vector<SortItem> firsts;  // the first item of each distinct key
  for (size_t i = 0; i < count; ++i) {
    const std::string_view key(reinterpret_cast<const char*>(records.data() + i * record_size),
                               static_cast<size_t>(key_length));
    const auto [at, added] = groups.try_emplace(key, static_cast<uint32_t>(firsts.size()));
    if (added) {
      if (firsts.size() == most) return false;
      firsts.push_back((*items)[i]);
    }
    group_of[i] = at->second;
  }
  std::vector<uint32_t> by_key(firsts.size());
  for (uint32_t g = 0; g < by_key.size(); ++g) by_key[g] = g;
  std::sort(by_key.begin(), by_key.end(),
            [&](uint32_t a, uint32_t b) { return compare(firsts[a], firsts[b]) < 0; });
  // The place of each key's first record, then every record after the
  // ones before it with its key.
  std::vector<size_t> records_of(firsts.size(), 0);
  for (uint32_t g : group_of) ++records_of[g];
  std::vector<size_t> start(firsts.size(), 0);
  size_t at = 0;
  for (uint32_t g : by_key) {
    start[g] = at;
    at += records_of[g];
  }
  // In place: item i is record i's, so it can be made again from the record.
  const int prefix_len = std::min(key_length, 8);
  for (size_t i = 0; i < count; ++i) {
    (*items)[start[group_of[i]]++] = {PrefixOf(records.data() + i * record_size, prefix_len),
                                      static_cast<uint32_t>(i)};
  }
  return true;
}

void SortRecords(const std::vector<uint8_t>& records, int key_length, size_t record_size,
                 std::vector<SortItem>* items) {
  const size_t count = records.size() / record_size;
  const int prefix_len = std::min(key_length, 8);
  items->resize(count);
  for (size_t i = 0; i < count; ++i) {
    (*items)[i] = {PrefixOf(records.data() + i * record_size, prefix_len), static_cast<uint32_t>(i)};
  }
  const KeyCompare compare{records.data(), record_size,
                           key_length > 8 ? static_cast<size_t>(key_length - 8) : 0};
  if (SortByDistinctKeys(records, key_length, record_size, compare, items)) return;
  std::sort(items->begin(), items->end(), [&](const SortItem& a, const SortItem& b) {
    const int c = compare(a, b);
    return c != 0 ? c < 0 : a.index < b.index;
  });
}

// Keeps the first item of each run of equal keys.
void DropEqualKeys(const std::vector<uint8_t>& records, int key_length, size_t record_size,
                   std::vector<SortItem>* items) {
  size_t kept = 0;
  for (size_t i = 0; i < items->size(); ++i) {
    const SortItem item = (*items)[i];
    if (kept > 0) {
      const SortItem& last = (*items)[kept - 1];
      if (last.prefix == item.prefix &&
          std::memcmp(records.data() + last.index * record_size,
                      records.data() + item.index * record_size, key_length) == 0) {
        continue;
      }
    }
    (*items)[kept++] = item;
  }
  items->resize(kept);
}

// The sorted run still in memory (the whole sort when nothing was spilled).
class MemoryStream : public PairStream {
 public:
  MemoryStream(const std::vector<uint8_t>& records, const std::vector<SortItem>& items,
               size_t record_size, int key_length)
      : records_(records), items_(items), record_size_(record_size), key_length_(key_length) {}

  bool Next(const uint8_t** key, uint32_t* recno) override {
    if (pos_ >= items_.size()) return false;
    const uint8_t* rec = records_.data() + items_[pos_++].index * record_size_;
    *key = rec;
    *recno = GetLe32(rec + key_length_);
    return true;
  }
  void Rewind() override { pos_ = 0; }

 private:
  const std::vector<uint8_t>& records_;
  const std::vector<SortItem>& items_;
  size_t record_size_;
  int key_length_;
  size_t pos_ = 0;
};

// Reads the records of a run file through a buffer.
class RunReader {
 public:
  RunReader(TempRun& run, size_t record_size)
      : run_(run),
        record_size_(record_size),
        chunk_(std::max<size_t>(1, kMergeBufferBytes / record_size) * record_size) {}

  void Rewind() {
    file_pos_ = 0;
    buffer_.clear();
    buf_pos_ = 0;
  }

  // The next record, or nullptr at the end (or on a read failure: *status).
  const uint8_t* Next(StoreStatus* status) {
    if (buf_pos_ + record_size_ > buffer_.size()) {
      buffer_.resize(chunk_);
      const int64_t got = run_.scratch->file().ReadAt(file_pos_, buffer_.data(), chunk_);
      if (got < 0) {
        *status = StoreStatus::Fail(kErrRead, kSubRead, run_.scratch->file().last_os_code());
        buffer_.clear();
        return nullptr;
      }
      const size_t whole = static_cast<size_t>(got) / record_size_ * record_size_;
      buffer_.resize(whole);
      file_pos_ += whole;
      buf_pos_ = 0;
      if (whole == 0) return nullptr;
    }
    const uint8_t* rec = buffer_.data() + buf_pos_;
    buf_pos_ += record_size_;
    return rec;
  }

 private:
  TempRun& run_;
  size_t record_size_;
  size_t chunk_;
  uint64_t file_pos_ = 0;
  std::vector<uint8_t> buffer_;
  size_t buf_pos_ = 0;
};

// k-way merge of run files; equal keys come from the earlier run first.
class MergeStream : public PairStream {
 public:
  MergeStream(const std::vector<TempRun*>& runs, size_t record_size, int key_length)
      : key_length_(key_length) {
    readers_.reserve(runs.size());
    for (TempRun* run : runs) readers_.emplace_back(*run, record_size);
    heads_.resize(readers_.size());
    Rewind();
  }

  void Rewind() override {
    heap_.clear();
    pending_ = -1;
    for (size_t i = 0; i < readers_.size(); ++i) {
      readers_[i].Rewind();
      Advance(static_cast<int>(i));
    }
  }

  bool Next(const uint8_t** key, uint32_t* recno) override {
    if (pending_ >= 0) {
      Advance(pending_);
      pending_ = -1;
    }
    if (!status_.ok() || heap_.empty()) return false;
    std::pop_heap(heap_.begin(), heap_.end(), Later{this});
    const int run = heap_.back();
    heap_.pop_back();
    *key = heads_[run];
    *recno = GetLe32(heads_[run] + key_length_);
    pending_ = run;  // its buffer must stay valid until the next call
    return true;
  }

 private:
  // Heap order: the top is the smallest key, ties to the lowest run.
  struct Later {
    const MergeStream* self = nullptr;
    bool operator()(int a, int b) const { return self->Compare(b, a); }
  };
  bool Compare(int a, int b) const {  // true when run a's head goes first
    const int c = std::memcmp(heads_[a], heads_[b], key_length_);
    return c != 0 ? c < 0 : a < b;
  }

  void Advance(int run) {
    heads_[run] = readers_[run].Next(&status_);
    if (heads_[run] == nullptr) return;
    heap_.push_back(run);
    std::push_heap(heap_.begin(), heap_.end(), Later{this});
  }

  int key_length_;
  std::vector<RunReader> readers_;
  std::vector<const uint8_t*> heads_;
  std::vector<int> heap_;
  int pending_ = -1;
};

// Passes on the first pair of each run of equal keys.
class UniqueStream : public PairStream {
 public:
  UniqueStream(PairStream& inner, int key_length) : inner_(inner), key_length_(key_length) {}

  bool Next(const uint8_t** key, uint32_t* recno) override {
    while (inner_.Next(key, recno)) {
      if (has_last_ && std::memcmp(last_.data(), *key, key_length_) == 0) continue;
      last_.assign(reinterpret_cast<const char*>(*key), key_length_);
      has_last_ = true;
      return true;
    }
    status_ = inner_.status();
    return false;
  }
  void Rewind() override {
    inner_.Rewind();
    has_last_ = false;
    status_ = StoreStatus::Ok();
  }

 private:
  PairStream& inner_;
  int key_length_;
  std::string last_;
  bool has_last_ = false;
};

// Writes the pairs of a stream to a new run file.
StoreStatus WriteRun(PairStream& in, TempFiles& temps, size_t record_size, int key_length,
                     TempRun** out) {
  StoreStatus st = temps.Create(out);
  if (!st.ok()) return st;
  SeqWriter writer((*out)->scratch->file(), 0, kSpillBufferBytes);
  std::vector<uint8_t> rec(record_size);
  const uint8_t* key;
  uint32_t recno;
  while (in.Next(&key, &recno)) {
    std::memcpy(rec.data(), key, key_length);
    PutLe32(rec.data() + key_length, recno);
    st = writer.Append(rec.data(), record_size);
    if (!st.ok()) return st;
    ++(*out)->records;
  }
  if (!in.status().ok()) return in.status();
  return writer.Flush();
}

// Gathers the pairs into sorted runs.
class RunCollector {
 public:
  RunCollector(TempFiles& temps, int key_length, bool unique, size_t run_bytes)
      : temps_(temps),
        key_length_(key_length),
        unique_(unique),
        record_size_(key_length + 4),
        run_records_(std::max<size_t>(1, run_bytes / (record_size_ + sizeof(SortItem)))) {}

  StoreStatus Add(const uint8_t* key, uint32_t recno) {
    Append(key, recno);
    ++total_;
    if (records_.size() == run_records_ * record_size_) return Spill();
    return StoreStatus::Ok();
  }

  // Sorts what is left in memory, or spills it when runs were spilled
  // before and lets go of the run's memory.
  StoreStatus Finish() {
    if (runs_.empty()) {
      SortRecords(records_, key_length_, record_size_, &items_);
      if (unique_) DropEqualKeys(records_, key_length_, record_size_, &items_);
      return StoreStatus::Ok();
    }
    if (!records_.empty()) {
      StoreStatus st = Spill();
      if (!st.ok()) return st;
    }
    std::vector<uint8_t>().swap(records_);
    std::vector<SortItem>().swap(items_);
    return StoreStatus::Ok();
  }

  bool in_memory() const { return runs_.empty(); }
  uint64_t total() const { return total_; }
  size_t record_size() const { return record_size_; }
  const std::vector<uint8_t>& records() const { return records_; }
  const std::vector<SortItem>& items() const { return items_; }
  std::vector<TempRun*>& runs() { return runs_; }

 private:
  void Append(const uint8_t* key, uint32_t recno) {
    // The whole run's room at once: its pages are only taken as it fills,
    // and it is never copied to grow.
    if (records_.capacity() == 0) records_.reserve(run_records_ * record_size_);
    records_.insert(records_.end(), key, key + key_length_);
    uint8_t number[4];
    PutLe32(number, recno);
    records_.insert(records_.end(), number, number + 4);
  }

  // Sorts the records and writes them to a new run file.
  StoreStatus Spill() {
    SortRecords(records_, key_length_, record_size_, &items_);
    if (unique_) DropEqualKeys(records_, key_length_, record_size_, &items_);
    MemoryStream in(records_, items_, record_size_, key_length_);
    TempRun* run = nullptr;
    StoreStatus st = WriteRun(in, temps_, record_size_, key_length_, &run);
    if (!st.ok()) return st;
    runs_.push_back(run);
    records_.clear();
    items_.clear();
    return StoreStatus::Ok();
  }

  TempFiles& temps_;
  int key_length_;
  bool unique_;
  size_t record_size_;
  size_t run_records_;
  std::vector<uint8_t> records_;
  std::vector<SortItem> items_;
  std::vector<TempRun*> runs_;
  uint64_t total_ = 0;
};

// Merges consecutive groups of runs until at most `fan_in` are left.
StoreStatus ReduceRuns(TempFiles& temps, std::vector<TempRun*>* runs, size_t record_size,
                       int key_length, bool unique, int fan_in) {
  const size_t group = static_cast<size_t>(std::max(2, fan_in));
  while (runs->size() > group) {
    std::vector<TempRun*> next;
    for (size_t first = 0; first < runs->size(); first += group) {
      const size_t last = std::min(runs->size(), first + group);
      std::vector<TempRun*> part(runs->begin() + first, runs->begin() + last);
      if (part.size() == 1) {
        next.push_back(part[0]);
        continue;
      }
      MergeStream merged(part, record_size, key_length);
      UniqueStream distinct(merged, key_length);
      PairStream& in = unique ? static_cast<PairStream&>(distinct) : merged;
      TempRun* out = nullptr;
      StoreStatus st = WriteRun(in, temps, record_size, key_length, &out);
      if (!st.ok()) return st;
      for (TempRun* run : part) temps.Drop(run);
      next.push_back(out);
    }
    *runs = std::move(next);
  }
  return StoreStatus::Ok();
}

}  // namespace

class SortedRuns::State {
 public:
  State(FileSystem& fs, int key_length, bool unique, size_t run_bytes, int fan_in)
      : temps_(fs),
        collector_(temps_, key_length, unique, run_bytes),
        key_length_(key_length),
        unique_(unique),
        fan_in_(fan_in) {}

  StoreStatus Add(const uint8_t* key, uint32_t number) { return collector_.Add(key, number); }

  StoreStatus Finish() {
    StoreStatus st = collector_.Finish();
    if (!st.ok()) return st;
    if (collector_.in_memory()) {
      memory_.emplace(collector_.records(), collector_.items(), collector_.record_size(), key_length_);
      stream_ = &*memory_;
      return StoreStatus::Ok();
    }
    std::vector<TempRun*>& runs = collector_.runs();
    st = ReduceRuns(temps_, &runs, collector_.record_size(), key_length_, unique_, fan_in_);
    if (!st.ok()) return st;
    merged_.emplace(runs, collector_.record_size(), key_length_);
    stream_ = &*merged_;
    if (unique_) {
      distinct_.emplace(*merged_, key_length_);
      stream_ = &*distinct_;
    }
    return StoreStatus::Ok();
  }

  StoreStatus Count(uint64_t* count) {
    if (collector_.in_memory()) {
      *count = collector_.items().size();
      return StoreStatus::Ok();
    }
    if (!unique_) {
      *count = collector_.total();
      return StoreStatus::Ok();
    }
    *count = 0;
    const uint8_t* key;
    uint32_t number;
    while (stream_->Next(&key, &number)) ++*count;
    const StoreStatus st = stream_->status();
    stream_->Rewind();
    return st;
  }

  PairStream* stream() const { return stream_; }
  uint64_t added() const { return collector_.total(); }

 private:
  TempFiles temps_;
  RunCollector collector_;
  int key_length_;
  bool unique_;
  int fan_in_;
  std::optional<MemoryStream> memory_;
  std::optional<MergeStream> merged_;
  std::optional<UniqueStream> distinct_;
  PairStream* stream_ = nullptr;
};

SortedRuns::SortedRuns(FileSystem& fs, int key_length, bool unique, size_t run_bytes, int fan_in)
    : state_(std::make_unique<State>(fs, key_length, unique, run_bytes, fan_in)) {}

SortedRuns::~SortedRuns() = default;

StoreStatus SortedRuns::Add(const uint8_t* key, uint32_t number) { return state_->Add(key, number); }

StoreStatus SortedRuns::Finish() { return state_->Finish(); }

StoreStatus SortedRuns::Count(uint64_t* count) { return state_->Count(count); }

bool SortedRuns::Next(const uint8_t** key, uint32_t* number) {
  return state_->stream() != nullptr && state_->stream()->Next(key, number);
}

void SortedRuns::Rewind() {
  if (state_->stream() != nullptr) state_->stream()->Rewind();
}

StoreStatus SortedRuns::status() const {
  return state_->stream() != nullptr ? state_->stream()->status() : StoreStatus::Ok();
}

uint64_t SortedRuns::added() const { return state_->added(); }

}  // namespace wos
