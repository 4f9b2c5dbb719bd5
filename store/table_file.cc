// Table file access; see dbf_format.cc for the layout.
//
// Invariants:
//   (1) Records 1 .. file_records_ are in the file in full; the records
//       file_records_ + 1 .. file_records_ + pending_records_ are in
//       pending_, contiguous, except the first pending_skip_ bytes of the
//       first of them, which are in the file already (its whole image is
//       in straddle_). pending_ goes to the file where it ends on a block
//       boundary of the file (the kernel's page cache copies whole,
//       aligned blocks fastest), and all of it at every Flush.
//   (2) The read caches (two blocks, one isolated record) mirror records
//       of the file (never pending ones); every in-place write updates each
//       cached copy. A block that held the whole table when it was loaded
//       keeps the records changed in place in it (marked_first ..
//       marked_last) until it is loaded anew, before the file is read
//       where they lie, and at every Flush.
//   (3) In-place writes of a run of consecutive records (a visit that
//       changes records in record order) collect in dirty_ and reach the
//       file in one piece: when the run is about 64 KB, when a write falls
//       outside it, before the file is read where the run lies, and at
//       every Flush. The file holds the records of the run only after
//       that; the caches and dirty_ hold them at once.
#include "store/table_file.h"

#include <algorithm>
#include <cstring>

#include "services/error.h"
#include "services/subcodes.h"

namespace wos {

namespace {

constexpr int64_t kBlockBytes = 64 * 1024;
constexpr uint64_t kFileBlock = 64 * 1024;  // appends reach the file on its boundaries

}  // namespace

int64_t RecordsPerBlock(int record_length) {
  return std::max<int64_t>(1, kBlockBytes / std::max(record_length, 1));
}

TableFile::TableFile(FileSystem& fs, std::unique_ptr<File> file, std::string name)
    : fs_(fs), file_(std::move(file)), name_(std::move(name)) {}

TableFile::~TableFile() { (void)Flush(); }

int TableFile::last_os_code() const { return file_->last_os_code(); }

uint64_t TableFile::OffsetOf(int64_t recno) const {
  return static_cast<uint64_t>(header_length_) +
         static_cast<uint64_t>(record_length_) * static_cast<uint64_t>(recno - 1);
}

StoreStatus TableFile::WriteAt(uint64_t offset, const char* data, size_t n) {
  const int64_t put = file_->WriteAt(offset, data, n);
  if (put != static_cast<int64_t>(n)) {
    return StoreStatus::Fail(kErrWrite, kSubWrite, file_->last_os_code());
  }
  return StoreStatus::Ok();
}

std::unique_ptr<TableFile> TableFile::Create(FileSystem& fs, const std::string& name,
                                             const std::vector<FieldDef>& fields,
                                             StoreFailure* failure) {
  const std::string file_name = WithExtension(name, ".dbf");
  *failure = StoreFailure{};
  failure->file = file_name;
  std::vector<FieldDef> defs = NormaliseFields(fields);
  const int64_t record_length = [&] {
    int64_t r = 1;
    for (const FieldDef& f : defs) r += f.width;
    return r;
  }();
  if (defs.size() > static_cast<size_t>(kMaxFields) || record_length > kMaxRecordLength) {
    failure->status = StoreStatus::Fail(kErrCreate, kSubTooManyFields);
    return nullptr;
  }
  int os = 0;
  std::unique_ptr<File> f = fs.Open(file_name, OpenMode::kCreateExclusive, &os);
  if (!f) {
    failure->status = StoreStatus::Fail(kErrCreate, kSubCreate, os);
    failure->can_retry = failure->can_default = true;
    return nullptr;
  }
  std::unique_ptr<TableFile> t(new TableFile(fs, std::move(f), file_name));
  t->fields_ = std::move(defs);
  t->header_length_ = HeaderLength(t->fields_.size());
  t->record_length_ = static_cast<int>(record_length);
  t->has_memo_ = std::any_of(t->fields_.begin(), t->fields_.end(),
                             [](const FieldDef& d) { return d.type == 'M'; });
  std::string bytes = EncodeTableHeader(t->has_memo_, fs.Today(), 0, t->header_length_,
                                        t->record_length_);
  bytes += EncodeDescriptors(t->fields_);
  bytes.push_back(kEndOfFile);
  failure->status = t->WriteAt(0, bytes.data(), bytes.size());
  if (!failure->status.ok()) return nullptr;
  if (t->has_memo_) {
    failure->file = MemoFileName(file_name);
    t->memo_ = MemoFile::Create(fs, failure->file, &failure->status);
    if (!t->memo_) {
      failure->can_retry = failure->status.gencode == kErrCreate;
      return nullptr;
    }
  }
  return t;
}

std::unique_ptr<TableFile> TableFile::Open(FileSystem& fs, const std::string& name,
                                           bool exclusive, StoreFailure* failure) {
  const std::string file_name = WithExtension(name, ".dbf");
  *failure = StoreFailure{};
  failure->file = file_name;
  int os = 0;
  const OpenMode mode = exclusive ? OpenMode::kReadWriteExclusive : OpenMode::kReadShared;
  std::unique_ptr<File> f = fs.Open(file_name, mode, &os);
  if (!f) {
    failure->status = StoreStatus::Fail(kErrOpen, kSubOpen, os);
    failure->can_retry = failure->can_default = true;
    return nullptr;
  }
  std::unique_ptr<TableFile> t(new TableFile(fs, std::move(f), file_name));
  t->exclusive_ = exclusive;
  const int64_t size = t->file_->Size();
  // The header length is at most 65535, so one read covers every header.
  std::string head(static_cast<size_t>(std::clamp<int64_t>(size, 0, 65535)), '\0');
  const int64_t got = head.empty() ? 0 : t->file_->ReadAt(0, head.data(), head.size());
  head.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  TableLayout layout;
  switch (DecodeTableLayout(head, size, &layout)) {
    case HeaderFault::kNone:
      break;
    case HeaderFault::kShort:
      failure->status = StoreStatus::Fail(kErrRead, kSubRead, t->file_->last_os_code());
      failure->can_retry = failure->can_default = true;
      return nullptr;
    case HeaderFault::kVersion:
      failure->status = StoreStatus::Fail(kErrCorruption, kSubCorruption);
      failure->can_retry = failure->can_default = true;
      return nullptr;
    case HeaderFault::kFieldType:
    case HeaderFault::kRecordLength:
    case HeaderFault::kInconsistent:
      failure->status = StoreStatus::Fail(kErrCorruption, kSubCorruption);
      failure->can_default = true;
      return nullptr;
  }
  t->fields_ = std::move(layout.fields);
  t->header_length_ = layout.header_length;
  t->record_length_ = layout.record_length;
  t->has_memo_ = layout.has_memo;
  t->file_records_ = (size - t->header_length_) / t->record_length_;
  // No record starts with 0x1A (its first byte is the deletion flag), so a
  // last "record" that does is the end-of-file byte, possibly followed by
  // stray bytes; with a record length of 1 it would otherwise be counted.
  if (t->file_records_ > 0) {
    char flag = 0;
    if (t->file_->ReadAt(t->OffsetOf(t->file_records_), &flag, 1) == 1 && flag == kEndOfFile) {
      --t->file_records_;
    }
  }
  if (t->has_memo_) {
    failure->file = MemoFileName(file_name);
    t->memo_ = MemoFile::Open(fs, failure->file, mode, &failure->status);
    if (!t->memo_) {
      failure->can_retry = failure->can_default = true;
      return nullptr;
    }
  }
  return t;
}

char* TableFile::CachedRecord(int64_t recno) {
  const size_t r = static_cast<size_t>(record_length_);
  for (CachedBlock& b : blocks_) {
    if (b.Holds(recno)) {
      b.last_use = ++uses_;
      return b.bytes.data() + static_cast<size_t>(recno - b.first) * r;
    }
  }
  return single_.Holds(recno) ? single_.bytes.data() : nullptr;
}

// A read right after one of the latest two, or just past a cached block,
// goes on a sequential visit.
bool TableFile::ContinuesAStream(int64_t recno) const {
  for (int64_t last : last_reads_) {
    if (recno == last + 1) return true;
  }
  for (const CachedBlock& b : blocks_) {
    if (b.count > 0 && recno == b.first + b.count) return true;
  }
  return false;
}

StoreStatus TableFile::LoadBlock(int64_t recno, CachedBlock& block) {
  StoreStatus marked = WriteMarked(block);
  if (!marked.ok()) return marked;
  block.whole = false;
  const bool whole_block = &block != &single_;
  int64_t n = whole_block ? RecordsPerBlock(record_length_) : 1;
  n = std::min(n, file_records_ - recno + 1);
  block.bytes.resize(static_cast<size_t>(n * record_length_));
  int64_t got = 0;
  StoreStatus st = ReadBlock(recno, n, block.bytes.data(), &got);
  if (!st.ok() || got < 1) {
    block.count = 0;
    return st.ok() ? StoreStatus::Fail(kErrRead, kSubRead, file_->last_os_code()) : st;
  }
  block.first = recno;
  block.count = got;
  block.last_use = ++uses_;
  return StoreStatus::Ok();
}

void TableFile::DropCache() {
  for (CachedBlock& b : blocks_) {
    b.count = 0;
    b.whole = false;
  }
  single_.count = 0;
  last_reads_[0] = last_reads_[1] = -1;
}

// A sequential read loads a whole block into the least recently used block
// slot; an isolated read loads one record, so a visit in key order does not
// read 64 KB per record, nor push out the block of a visit in record order.
// A table of at most a block is loaded whole at its first read, and its
// records changed in place stay in that block until it is written (see
// WriteMarked): a visit of it in key order that counts into its records
// then costs no read nor write per record.
StoreStatus TableFile::Read(int64_t recno, char* dst) {
  const size_t r = static_cast<size_t>(record_length_);
  if (recno > file_records_) {
    const int64_t k = recno - file_records_ - 1;
    if (k < 0 || k >= pending_records_) return StoreStatus::Fail(kErrRead, kSubRead);
    std::memcpy(dst, PendingRecord(k), r);
    return StoreStatus::Ok();
  }
  if (recno < 1) return StoreStatus::Fail(kErrRead, kSubRead);
  const char* cached = CachedRecord(recno);
  if (cached == nullptr) {
    CachedBlock* slot = &single_;
    const bool small = file_records_ <= RecordsPerBlock(record_length_);
    if (small || ContinuesAStream(recno)) {
      slot = blocks_[0].last_use <= blocks_[1].last_use ? &blocks_[0] : &blocks_[1];
    }
    const int64_t from = small ? 1 : recno;
    StoreStatus st = LoadBlock(from, *slot);
    if (!st.ok()) return st;
    if (!slot->Holds(recno)) return StoreStatus::Fail(kErrRead, kSubRead, file_->last_os_code());
    slot->whole = small && slot->count == file_records_;
    cached = slot->bytes.data() + static_cast<size_t>(recno - from) * r;
  }
  std::memcpy(dst, cached, r);
  if (recno != last_reads_[0]) {
    last_reads_[1] = last_reads_[0];
    last_reads_[0] = recno;
  }
  return StoreStatus::Ok();
}

StoreStatus TableFile::Write(int64_t recno, const char* src) {
  const size_t r = static_cast<size_t>(record_length_);
  if (recno > file_records_) {
    const int64_t k = recno - file_records_ - 1;
    if (k > pending_records_ || k < 0) return StoreStatus::Fail(kErrWrite, kSubWrite);
    if (k == pending_records_) {
      int64_t taken = 0;
      return Append(src, 1, &taken);
    }
    if (k > 0 || pending_skip_ == 0) {
      std::memcpy(pending_.data() + k * static_cast<int64_t>(r) - pending_skip_, src, r);
      return StoreStatus::Ok();
    }
    // The record that straddles the file's end: its head is in the file.
    const size_t skip = static_cast<size_t>(pending_skip_);
    StoreStatus st = WriteAt(OffsetOf(recno), src, skip);
    if (!st.ok()) return st;
    std::memcpy(straddle_.data(), src, r);
    std::memcpy(pending_.data(), src + skip, r - skip);
    return StoreStatus::Ok();
  }
  if (recno < 1) return StoreStatus::Fail(kErrWrite, kSubWrite);
  // Every cached copy of the record follows the write.
  for (CachedBlock& b : blocks_) {
    if (b.Holds(recno)) std::memcpy(b.bytes.data() + (recno - b.first) * r, src, r);
  }
  if (single_.Holds(recno)) std::memcpy(single_.bytes.data(), src, r);
  for (CachedBlock& b : blocks_) {
    if (!b.whole || !b.Holds(recno)) continue;
    b.marked_first = b.marked_last < b.marked_first ? recno : std::min(b.marked_first, recno);
    b.marked_last = std::max(b.marked_last, recno);
    return StoreStatus::Ok();
  }
  const int64_t dirty_end = dirty_first_ + dirty_records_;
  if (dirty_records_ > 0 && recno >= dirty_first_ && recno < dirty_end) {
    std::memcpy(dirty_.data() + (recno - dirty_first_) * r, src, r);
    return StoreStatus::Ok();
  }
  if (dirty_records_ == 0 || recno != dirty_end) {
    StoreStatus st = FlushDirty();
    if (!st.ok()) return st;
    dirty_first_ = recno;
  }
  dirty_.insert(dirty_.end(), src, src + r);
  ++dirty_records_;
  if (static_cast<int64_t>(dirty_.size()) >= kBlockBytes) return FlushDirty();
  return StoreStatus::Ok();
}

StoreStatus TableFile::Append(const char* src, int64_t n, int64_t* taken) {
  const int64_t r = record_length_;
  *taken = 0;
  // Room for a block and the record that crosses its end, so that the
  // records collect without moving (the buffers go round through the file).
  const size_t most = static_cast<size_t>(kFileBlock) + 2 * static_cast<size_t>(r);
  if (pending_.capacity() < most) pending_.reserve(most);
  while (*taken < n) {
    // The records that bring the buffer to the next block boundary of the
    // file, at least one.
    const uint64_t start = PendingOffset();
    const uint64_t boundary = (start / kFileBlock + 1) * kFileBlock;
    const uint64_t end = start + pending_.size();
    const int64_t room =
        end < boundary ? static_cast<int64_t>((boundary - end + r - 1) / r) : 1;
    const int64_t k = std::min(room, n - *taken);
    const char* from = src + *taken * r;
    pending_.insert(pending_.end(), from, from + k * r);
    pending_records_ += k;
    *taken += k;
    if (start + pending_.size() >= boundary) {
      StoreStatus st = FlushTo(boundary);
      if (!st.ok()) return st;
    }
  }
  return StoreStatus::Ok();
}

uint64_t TableFile::PendingOffset() const {
  return OffsetOf(file_records_ + 1) + static_cast<uint64_t>(pending_skip_);
}

const char* TableFile::PendingRecord(int64_t k) const {
  if (k == 0 && pending_skip_ > 0) return straddle_.data();
  return pending_.data() + k * record_length_ - pending_skip_;
}

// Writes pending_ up to file offset `boundary` (inside it); the rest stays.
StoreStatus TableFile::FlushTo(uint64_t boundary) {
  StoreStatus dirty = FlushDirty();
  if (!dirty.ok()) return dirty;
  const uint64_t start = PendingOffset();
  const size_t n = static_cast<size_t>(boundary - start);
  const int64_t r = record_length_;
  const uint64_t covered = boundary - OffsetOf(file_records_ + 1);
  const int64_t whole = static_cast<int64_t>(covered / static_cast<uint64_t>(r));
  const int64_t skip = static_cast<int64_t>(covered % static_cast<uint64_t>(r));
  tail_.assign(pending_.begin() + static_cast<std::ptrdiff_t>(n), pending_.end());
  std::vector<char> straddle;  // the record that will straddle the end
  const bool new_straddle = skip > 0 && (whole > 0 || pending_skip_ == 0);
  if (new_straddle) {
    const char* rec = PendingRecord(whole);
    straddle.assign(rec, rec + r);
  }
  pending_.resize(n);
  // The file may take the buffer as it is (a file written behind).
  file_->WriteTaking(start, pending_);
  if (!pending_.empty()) {
    pending_.insert(pending_.end(), tail_.begin(), tail_.end());
    return StoreStatus::Fail(kErrWrite, kSubWrite, file_->last_os_code());
  }
  pending_.swap(tail_);
  if (new_straddle) straddle_.swap(straddle);
  file_records_ += whole;
  pending_records_ -= whole;
  pending_skip_ = skip;
  return StoreStatus::Ok();
}

StoreStatus TableFile::WriteMarked(CachedBlock& block) {
  if (block.marked_last < block.marked_first) return StoreStatus::Ok();
  const size_t r = static_cast<size_t>(record_length_);
  const StoreStatus st =
      WriteAt(OffsetOf(block.marked_first),
              block.bytes.data() + static_cast<size_t>(block.marked_first - block.first) * r,
              static_cast<size_t>(block.marked_last - block.marked_first + 1) * r);
  block.marked_first = 0;
  block.marked_last = -1;
  return st;
}

StoreStatus TableFile::FlushDirty() {
  for (CachedBlock& b : blocks_) {
    StoreStatus st = WriteMarked(b);
    if (!st.ok()) return st;
  }
  if (dirty_records_ == 0) return StoreStatus::Ok();
  const StoreStatus st = WriteAt(OffsetOf(dirty_first_), dirty_.data(), dirty_.size());
  dirty_records_ = 0;
  dirty_.clear();
  return st;
}

StoreStatus TableFile::Flush() {
  StoreStatus dirty = FlushDirty();
  if (!dirty.ok()) return dirty;
  if (pending_records_ == 0) return StoreStatus::Ok();
  // The file may take the buffer as it is (a file written behind).
  file_->WriteTaking(PendingOffset(), pending_);
  if (!pending_.empty()) {
    return StoreStatus::Fail(kErrWrite, kSubWrite, file_->last_os_code());
  }
  file_records_ += pending_records_;
  pending_records_ = 0;
  pending_skip_ = 0;
  return StoreStatus::Ok();
}

StoreStatus TableFile::RewriteHeader() {
  StoreStatus st = Flush();
  if (!st.ok()) return st;
  char previous[kDbfHeaderSize];
  const int64_t got = file_->ReadAt(0, previous, sizeof(previous));
  const std::string header = EncodeTableHeader(
      has_memo_, fs_.Today(), static_cast<uint32_t>(file_records_), header_length_,
      record_length_,
      got == kDbfHeaderSize ? std::string_view(previous, sizeof(previous))
                            : std::string_view());
  st = WriteAt(0, header.data(), header.size());
  if (!st.ok()) return st;
  // A file that writes behind has taken every write by now.
  if (memo_ != nullptr) st = memo_->WriteHeader();
  if (st.ok() && memo_ != nullptr) st = memo_->Settle();
  if (st.ok() && !file_->Settle()) st = StoreStatus::Fail(kErrWrite, kSubWrite, last_os_code());
  if (!st.ok() || !exclusive_) return st;
  const uint64_t end = OffsetOf(file_records_ + 1);
  const char eof = kEndOfFile;
  st = WriteAt(end, &eof, 1);
  if (!st.ok()) return st;
  if (!file_->Truncate(end + 1)) return StoreStatus::Fail(kErrWrite, kSubWrite, last_os_code());
  return StoreStatus::Ok();
}

StoreStatus TableFile::ReadBlock(int64_t first, int64_t n, char* dst, int64_t* got) {
  *got = 0;
  n = std::min(n, file_records_ - first + 1);
  if (n <= 0 || first < 1) return StoreStatus::Ok();
  const bool marked = std::any_of(std::begin(blocks_), std::end(blocks_), [&](const CachedBlock& b) {
    return b.marked_first <= b.marked_last && first <= b.marked_last && b.marked_first < first + n;
  });
  if (marked ||
      (dirty_records_ > 0 && first < dirty_first_ + dirty_records_ && dirty_first_ < first + n)) {
    StoreStatus st = FlushDirty();
    if (!st.ok()) return st;
  }
  const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(record_length_);
  const int64_t read = file_->ReadAt(OffsetOf(first), dst, bytes);
  if (read < 0) return StoreStatus::Fail(kErrRead, kSubRead, file_->last_os_code());
  *got = read / record_length_;
  return StoreStatus::Ok();
}

// Records are read a block ahead of the positions they are written to (a
// kept record never moves up), so in-place compaction never overwrites a
// record that has not been visited yet.
StoreStatus TableFile::Pack(
    const std::function<PackAction(char* record, StoreStatus* st)>& visit) {
  StoreStatus st = Flush();
  if (!st.ok()) return st;
  DropCache();
  const size_t r = static_cast<size_t>(record_length_);
  const int64_t per_block = RecordsPerBlock(record_length_);
  std::vector<char> in(static_cast<size_t>(per_block) * r);
  std::vector<char> out;
  int64_t out_first = 1;  // position of out's first record
  int64_t kept = 0;
  auto flush_out = [&]() -> StoreStatus {
    if (out.empty()) return StoreStatus::Ok();
    StoreStatus s = WriteAt(OffsetOf(out_first), out.data(), out.size());
    out.clear();
    return s;
  };
  const int64_t total = file_records_;
  for (int64_t first = 1; first <= total; first += per_block) {
    int64_t got = 0;
    st = ReadBlock(first, per_block, in.data(), &got);
    if (!st.ok()) return st;
    if (got == 0) break;
    for (int64_t k = 0; k < got; ++k) {
      char* rec = in.data() + k * r;
      const int64_t recno = first + k;
      const PackAction action = visit(rec, &st);
      if (!st.ok()) return st;
      if (action == PackAction::kDrop) continue;
      ++kept;
      if (kept == recno && action == PackAction::kKeep) {
        st = flush_out();
        if (!st.ok()) return st;
        continue;
      }
      if (out.empty()) out_first = kept;
      out.insert(out.end(), rec, rec + r);
      if (static_cast<int64_t>(out.size()) >= kBlockBytes) {
        st = flush_out();
        if (!st.ok()) return st;
      }
    }
  }
  st = flush_out();
  if (!st.ok()) return st;
  const bool removed = kept < total;
  file_records_ = kept;
  return removed ? RewriteHeader() : StoreStatus::Ok();
}

RecordScanner::RecordScanner(TableFile& table) : table_(table) {
  status_ = table_.Flush();
  block_.resize(static_cast<size_t>(RecordsPerBlock(table_.record_length())) *
                static_cast<size_t>(table_.record_length()));
}

bool RecordScanner::Next(const char** record, int64_t* recno) {
  if (!status_.ok()) return false;
  if (next_ >= block_first_ + block_count_) {
    block_first_ = next_;
    status_ = table_.ReadBlock(next_, RecordsPerBlock(table_.record_length()), block_.data(),
                               &block_count_);
    if (!status_.ok() || block_count_ == 0) return false;
  }
  *record = block_.data() + (next_ - block_first_) * table_.record_length();
  *recno = next_++;
  return true;
}

}  // namespace wos
