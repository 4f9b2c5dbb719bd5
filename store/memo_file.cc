// Memo file reading and writing; the block layout is described at the top
// of dbf_format.cc.
#include "store/memo_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "services/error.h"
#include "services/subcodes.h"
#include "store/dbf_format.h"

namespace wos {

namespace {

constexpr size_t kPiece = 64 * 1024;

uint64_t RoundUpToBlock(uint64_t offset) {
  return (offset + kMemoBlockSize - 1) / kMemoBlockSize * kMemoBlockSize;
}

}  // namespace

MemoFile::MemoFile(std::unique_ptr<File> file, std::string name)
    : file_(std::move(file)), name_(std::move(name)) {}

MemoFile::~MemoFile() { (void)WriteHeader(); }

// Bytes that fail to go out stay to go out with the next flush.
StoreStatus MemoFile::FlushAppends() {
  if (appends_.empty()) return StoreStatus::Ok();
  StoreStatus st = WriteAll(appends_at_, appends_.data(), appends_.size());
  if (!st.ok()) return st;
  appends_at_ += appends_.size();
  appends_.clear();
  return st;
}

// Texts appended past the end of the file collect, each from its block
// with the blocks' unused bytes zero as the file's holes would read, and go
// out where they reach a kPiece boundary of the file (the kernel copies
// whole aligned blocks fastest). A text that fails to go out is taken back
// (the texts before it stay to go out with the next flush).
StoreStatus MemoFile::Append(uint64_t offset, std::string_view text) {
  // A text of 511 bytes modulo the block size spills its second 0x1A into
  // the next block, where the next text starts over it.
  const uint64_t buffered_end = appends_at_ + appends_.size();
  if (appends_.empty() || offset < appends_at_ ||
      (offset > buffered_end && offset - buffered_end >= kMemoBlockSize)) {
    StoreStatus st = FlushAppends();
    if (!st.ok()) return st;
    appends_at_ = offset;
  }
  const size_t before = appends_.size();
  appends_.resize(static_cast<size_t>(offset - appends_at_), '\0');
  appends_.append(text);
  appends_.append(2, kEndOfFile);
  const uint64_t boundary = (appends_at_ / kPiece + 1) * kPiece;
  if (appends_at_ + appends_.size() >= boundary) {
    const size_t n = static_cast<size_t>(boundary - appends_at_);
    StoreStatus st = WriteAll(appends_at_, appends_.data(), n);
    if (!st.ok()) {
      appends_.resize(before);
      return st;
    }
    appends_.erase(0, n);
    appends_at_ = boundary;
  }
  end_ = std::max(end_, offset + text.size() + 2);
  return StoreStatus::Ok();
}

StoreStatus MemoFile::WriteHeader() {
  StoreStatus flushed = FlushAppends();
  if (!flushed.ok()) return flushed;
  if (!header_behind_) return StoreStatus::Ok();
  char head[4];
  PutLe32(head, static_cast<uint32_t>(std::min<uint64_t>(next_free_, UINT32_MAX)));
  StoreStatus st = WriteAll(0, head, sizeof(head));
  if (st.ok()) header_behind_ = false;
  return st;
}

std::unique_ptr<MemoFile> MemoFile::Create(FileSystem& fs, const std::string& name,
                                           StoreStatus* status) {
  int os = 0;
  std::unique_ptr<File> f = fs.Open(name, OpenMode::kCreateExclusive, &os);
  if (!f) {
    *status = StoreStatus::Fail(kErrCreate, kSubCreateMemo, os);
    return nullptr;
  }
  std::unique_ptr<MemoFile> memo(new MemoFile(std::move(f), name));
  const std::string header = EncodeMemoHeader(1);
  *status = memo->WriteAll(0, header.data(), header.size());
  if (!status->ok()) return nullptr;
  memo->next_free_ = 1;
  return memo;
}

std::unique_ptr<MemoFile> MemoFile::Open(FileSystem& fs, const std::string& name,
                                         OpenMode mode, StoreStatus* status) {
  int os = 0;
  std::unique_ptr<File> f = fs.Open(name, mode, &os);
  if (!f) {
    *status = StoreStatus::Fail(kErrOpen, kSubOpenMemo, os);
    return nullptr;
  }
  std::unique_ptr<MemoFile> memo(new MemoFile(std::move(f), name));
  *status = memo->LoadNextFree();
  if (!status->ok()) return nullptr;
  return memo;
}

// The next free block comes from the header. A damaged header (block 0,
// or a block beyond the end of the file) would make the next text overwrite
// the header or leave a huge hole, so the end of the file is used instead.
StoreStatus MemoFile::LoadNextFree() {
  const int64_t size = file_->Size();
  if (size < 0) return StoreStatus::Fail(kErrRead, kSubRead, file_->last_os_code());
  const uint64_t end_block = std::max<uint64_t>(
      1, RoundUpToBlock(static_cast<uint64_t>(size)) / kMemoBlockSize);
  char head[4] = {0, 0, 0, 0};
  const int64_t got = file_->ReadAt(0, head, sizeof(head));
  end_ = static_cast<uint64_t>(size);
  uint64_t stated = got == 4 ? GetLe32(head) : 0;
  next_free_ = (stated >= 1 && stated <= end_block) ? stated : end_block;
  return StoreStatus::Ok();
}

StoreStatus MemoFile::WriteAll(uint64_t offset, const void* data, size_t n) {
  window_.clear();
  const int64_t put = file_->WriteAt(offset, data, n);
  if (put > 0) end_ = std::max(end_, offset + static_cast<uint64_t>(put));
  if (put != static_cast<int64_t>(n)) {
    return StoreStatus::Fail(kErrWrite, kSubWrite, file_->last_os_code());
  }
  return StoreStatus::Ok();
}

StoreStatus MemoFile::Settle() {
  StoreStatus st = FlushAppends();
  if (!st.ok()) return st;
  if (!file_->Settle()) return StoreStatus::Fail(kErrWrite, kSubWrite, file_->last_os_code());
  return StoreStatus::Ok();
}

StoreStatus MemoFile::Read(uint64_t block, std::string* text) {
  text->clear();
  if (block == 0) return StoreStatus::Ok();
  StoreStatus flushed = FlushAppends();
  if (!flushed.ok()) return flushed;
  if (block > UINT64_MAX / kMemoBlockSize) return StoreStatus::Ok();
  const uint64_t limit = rebuild_base_ != 0 ? rebuild_base_ : UINT64_MAX;
  uint64_t offset = block * kMemoBlockSize;
  const auto in_window = [&] {
    return offset >= window_at_ && offset - window_at_ < window_.size();
  };
  // A text that starts where the one read last ended (in one of the next
  // two blocks) is read with the file's next kPiece bytes, which the texts
  // after it are then taken from.
  if (!in_window() && ahead_ != 0 && offset >= ahead_ && offset - ahead_ < 2 * kMemoBlockSize &&
      offset < limit) {
    window_.resize(static_cast<size_t>(std::min<uint64_t>(kPiece, limit - offset)));
    const int64_t got = file_->ReadAt(offset, window_.data(), window_.size());
    if (got < 0) {
      window_.clear();
      return StoreStatus::Fail(kErrRead, kSubRead, file_->last_os_code());
    }
    window_.resize(static_cast<size_t>(got));
    window_at_ = offset;
  }
  ahead_ = 0;
  if (in_window()) {
    const char* from = window_.data() + (offset - window_at_);
    const size_t n = window_.size() - static_cast<size_t>(offset - window_at_);
    if (const void* end = std::memchr(from, kEndOfFile, n)) {
      const size_t length = static_cast<size_t>(static_cast<const char*>(end) - from);
      text->assign(from, length);
      ahead_ = offset + length + 1;
      return StoreStatus::Ok();
    }
    text->assign(from, n);
    offset += n;
  }
  // Most texts are short: the first read is of a few blocks, and each
  // further read twice the one before, up to kPiece, so a text costs
  // about its own length in reads.
  size_t piece_size = 8 * kMemoBlockSize;
  std::vector<char> piece(piece_size);
  while (offset < limit) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(piece_size, limit - offset));
    const int64_t got = file_->ReadAt(offset, piece.data(), want);
    if (got < 0) return StoreStatus::Fail(kErrRead, kSubRead, file_->last_os_code());
    if (got == 0) break;
    const char* end = static_cast<const char*>(
        std::memchr(piece.data(), kEndOfFile, static_cast<size_t>(got)));
    if (end != nullptr) {
      text->append(piece.data(), static_cast<size_t>(end - piece.data()));
      ahead_ = offset + static_cast<uint64_t>(end - piece.data()) + 1;
      break;
    }
    text->append(piece.data(), static_cast<size_t>(got));
    offset += static_cast<uint64_t>(got);
    if (piece_size < static_cast<size_t>(kPiece)) {
      piece_size = std::min<size_t>(piece_size * 2, static_cast<size_t>(kPiece));
      piece.resize(piece_size);
    }
  }
  return StoreStatus::Ok();
}

StoreStatus MemoFile::Write(std::string_view text, uint64_t* block) {
  const uint64_t b = next_free_;
  const uint64_t offset = b * kMemoBlockSize;
  StoreStatus st;
  if (offset >= end_ || (!appends_.empty() && offset >= appends_at_)) {
    st = Append(offset, text);
  } else {
    // Over bytes already in the file, which stay between the texts.
    st = FlushAppends();
    std::string bytes(text);
    bytes.append(2, kEndOfFile);
    if (st.ok()) st = WriteAll(offset, bytes.data(), bytes.size());
  }
  if (!st.ok()) return st;
  next_free_ = b + MemoBlocksFor(text.size());
  header_behind_ = true;
  *block = b;
  return StoreStatus::Ok();
}

void MemoFile::BeginRebuild() {
  (void)FlushAppends();  // a failure shows again in the copies' writes
  window_.clear();
  const int64_t size = std::max<int64_t>(file_->Size(), kMemoBlockSize);
  rebuild_base_ = RoundUpToBlock(static_cast<uint64_t>(size));
  rebuild_used_ = 0;
}

StoreStatus MemoFile::CopyForRebuild(uint64_t old_block, uint64_t* new_block) {
  *new_block = 0;
  if (old_block == 0 || old_block > UINT64_MAX / kMemoBlockSize) return StoreStatus::Ok();
  uint64_t from = old_block * kMemoBlockSize;
  const uint64_t start = RoundUpToBlock(rebuild_used_);
  uint64_t to = rebuild_base_ + start;
  std::vector<char> piece(kPiece);
  bool ended = false;
  while (!ended && from < rebuild_base_) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, rebuild_base_ - from));
    const int64_t got = file_->ReadAt(from, piece.data(), want);
    if (got < 0) return StoreStatus::Fail(kErrRead, kSubRead, file_->last_os_code());
    if (got == 0) break;
    size_t n = static_cast<size_t>(got);
    if (const void* end = std::memchr(piece.data(), kEndOfFile, n)) {
      n = static_cast<size_t>(static_cast<const char*>(end) - piece.data());
      ended = true;
    }
    if (n > 0 || !ended) {
      StoreStatus st = WriteAll(to, piece.data(), n);
      if (!st.ok()) return st;
    }
    from += static_cast<uint64_t>(got);
    to += n;
  }
  if (to == rebuild_base_ + start) return StoreStatus::Ok();  // an empty text
  const char eof = kEndOfFile;
  StoreStatus st = WriteAll(to, &eof, 1);
  if (!st.ok()) return st;
  rebuild_used_ = to + 1 - rebuild_base_;
  *new_block = 1 + start / kMemoBlockSize;
  return StoreStatus::Ok();
}

// Moves the rebuilt texts down to block 1 (the target always lies before
// the source, so copying front to back is safe), then writes the header
// and cuts the file after the last text.
StoreStatus MemoFile::FinishRebuild() {
  std::vector<char> piece(kPiece);
  for (uint64_t done = 0; done < rebuild_used_;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, rebuild_used_ - done));
    const int64_t got = file_->ReadAt(rebuild_base_ + done, piece.data(), n);
    if (got != static_cast<int64_t>(n)) {
      return StoreStatus::Fail(kErrRead, kSubRead, file_->last_os_code());
    }
    StoreStatus st = WriteAll(kMemoBlockSize + done, piece.data(), n);
    if (!st.ok()) return st;
    done += n;
  }
  const uint64_t size = kMemoBlockSize + rebuild_used_;
  next_free_ = RoundUpToBlock(size) / kMemoBlockSize;
  std::string previous(kMemoBlockSize, '\0');
  const int64_t got = file_->ReadAt(0, previous.data(), previous.size());
  const std::string header = EncodeMemoHeader(
      static_cast<uint32_t>(next_free_),
      got == kMemoBlockSize ? std::string_view(previous) : std::string_view());
  StoreStatus st = WriteAll(0, header.data(), header.size());
  if (st.ok()) header_behind_ = false;
  rebuild_base_ = 0;
  rebuild_used_ = 0;
  if (!st.ok()) return st;
  if (!file_->Truncate(size)) return StoreStatus::Fail(kErrWrite, kSubWrite, file_->last_os_code());
  end_ = size;
  return StoreStatus::Ok();
}

}  // namespace wos
