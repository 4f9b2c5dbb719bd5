// The merge: a reader of line pieces, the record walk, and the three places
// the merged bytes go (data.txt, a comparison with an existing data.txt,
// nowhere when only counting).
#include "app/merge_downloads.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <memory>
#include <string_view>

#include "app/accession_repeats.h"
#include "app/input_check.h"
#include "services/one_line.h"

namespace wos {

namespace {

constexpr size_t kBlock = 64 * 1024;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kDownload = "data.txt";

// ---------------------------------------------------------------------------
// The lines of a file, in pieces of at most kBlock bytes so that a line of
// any length is streamed. A piece carries no line end: the LF, the CR of a
// CR LF and a CR that ends the file are removed; a lone CR inside a line
// stays. A UTF-8 byte-order mark at the start of the file is skipped.
struct Piece {
  std::string_view text;
  bool starts_line = false;
  bool ends_line = false;
};

class PieceReader {
 public:
  explicit PieceReader(File& file) : file_(file), buf_(kBlock) {}

  // The next piece; false after the last one (or on a read failure).
  bool Next(Piece* piece) {
    while (true) {
      const char* begin = buf_.data() + pos_;
      const size_t avail = len_ - pos_;
      if (const void* lf = std::memchr(begin, '\n', avail)) {
        const size_t n = static_cast<size_t>(static_cast<const char*>(lf) - begin);
        Deliver(piece, begin, n, true);
        pos_ += n + 1;
        return true;
      }
      if (eof_) {
        if (avail == 0 && at_line_start_) return false;
        Deliver(piece, begin, avail, true);
        pos_ = len_;
        return true;
      }
      if (avail == buf_.size()) {  // a full block inside one line
        const size_t n = begin[avail - 1] == '\r' ? avail - 1 : avail;
        *piece = {std::string_view(begin, n), at_line_start_, false};
        at_line_start_ = false;
        pos_ += n;
        return true;
      }
      Refill();
    }
  }

  bool failed() const { return failed_; }

 private:
  void Deliver(Piece* piece, const char* begin, size_t n, bool ends) {
    if (n > 0 && begin[n - 1] == '\r') --n;
    *piece = {std::string_view(begin, n), at_line_start_, ends};
    at_line_start_ = ends;
  }

  // Moves the unread bytes to the front and reads more behind them.
  void Refill() {
    std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
    const int64_t got = file_.ReadAt(offset_, buf_.data() + len_, buf_.size() - len_);
    if (got <= 0) {
      eof_ = true;
      failed_ = got < 0;
      return;
    }
    if (offset_ == 0 && std::string_view(buf_.data(), std::min<size_t>(got, 3)) == kUtf8Mark) {
      pos_ = kUtf8Mark.size();
    }
    offset_ += static_cast<uint64_t>(got);
    len_ += static_cast<size_t>(got);
  }

  File& file_;
  std::vector<char> buf_;
  size_t pos_ = 0;
  size_t len_ = 0;
  uint64_t offset_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  bool at_line_start_ = true;
};

// ---------------------------------------------------------------------------
// Where the merged bytes go. A record is written as it is read; RewindTo
// takes back everything after a position (a repeated record).
class MergeSink {
 public:
  virtual ~MergeSink() = default;
  virtual void Write(std::string_view bytes) = 0;
  virtual uint64_t Position() const = 0;
  virtual void RewindTo(uint64_t position) = 0;
  // After the last write: false when the bytes could not be written.
  virtual bool Finish() = 0;
};

// Into a file, in blocks; a rewind behind the written blocks lets later
// writes overwrite them, and Finish cuts the file at the end of the merge.
class FileSink : public MergeSink {
 public:
  explicit FileSink(File& file) : file_(file) {}
  void Write(std::string_view bytes) override {
    pending_.append(bytes);
    if (pending_.size() >= kBlock) Flush();
  }
  uint64_t Position() const override { return flushed_ + pending_.size(); }
  void RewindTo(uint64_t position) override {
    if (position >= flushed_) {
      pending_.resize(static_cast<size_t>(position - flushed_));
    } else {
      pending_.clear();
      flushed_ = position;
    }
  }
  bool Finish() override {
    Flush();
    if (!file_.Truncate(flushed_)) ok_ = false;
    return ok_;
  }

 private:
  void Flush() {
    if (pending_.empty()) return;
    if (file_.WriteAt(flushed_, pending_.data(), pending_.size()) !=
        static_cast<int64_t>(pending_.size())) {
      ok_ = false;
    }
    flushed_ += pending_.size();
    pending_.clear();
  }

  File& file_;
  std::string pending_;
  uint64_t flushed_ = 0;
  bool ok_ = true;
};

// Compares the merge with an existing file without writing. Bytes that a
// rewind takes back no longer count: only the first difference at or
// before the current position is kept.
class CompareSink : public MergeSink {
 public:
  explicit CompareSink(File& file) : file_(file), size_(file.Size()) {}
  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (size_ < 0 || pos_ >= static_cast<uint64_t>(size_)) {  // past the existing file's end
        Differ();
        pos_ += bytes.size();
        return;
      }
      if (pos_ < window_start_ || pos_ >= window_start_ + window_.size()) Load();
      const uint64_t in_window = window_start_ + window_.size() - pos_;
      if (in_window == 0) {  // the existing file is shorter
        Differ();
        pos_ += bytes.size();
        return;
      }
      const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes.size(), in_window));
      if (std::memcmp(bytes.data(), window_.data() + (pos_ - window_start_), n) != 0) Differ();
      pos_ += n;
      bytes.remove_prefix(n);
    }
  }
  uint64_t Position() const override { return pos_; }
  void RewindTo(uint64_t position) override {
    pos_ = position;
    if (first_difference_ >= position) first_difference_ = kNone;
  }
  // Read failures count as a difference; Finish is true either way.
  bool Finish() override { return true; }
  bool Equal() const {
    return first_difference_ == kNone && size_ >= 0 && pos_ == static_cast<uint64_t>(size_);
  }

 private:
  static constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
  void Differ() { first_difference_ = std::min(first_difference_, pos_); }
  void Load() {
    window_.resize(kBlock);
    const int64_t got = file_.ReadAt(pos_, window_.data(), window_.size());
    window_.resize(got > 0 ? static_cast<size_t>(got) : 0);
    window_start_ = pos_;
  }

  File& file_;
  int64_t size_;
  std::string window_;
  uint64_t window_start_ = 0;
  uint64_t pos_ = 0;
  uint64_t first_difference_ = kNone;
};

// Counting only.
class NullSink : public MergeSink {
 public:
  void Write(std::string_view) override {}
  uint64_t Position() const override { return 0; }
  void RewindTo(uint64_t) override {}
  bool Finish() override { return true; }
};

// ---------------------------------------------------------------------------
// The record walk over the inputs, one after the other.

std::string_view TrimmedBothEnds(std::string_view s) {
  const size_t start = s.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return s.substr(start, s.find_last_not_of(' ') - start + 1);
}

bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

class RecordWalk {
 public:
  // The records with a UT go to `later`, which finds the repeats after the
  // walk (counted by the caller then).
  RecordWalk(MergeSink& sink, AccessionRepeats* later) : sink_(sink), later_(later) {}
  // The repeats are known (`known`, in record order, from a walk before):
  // they are dropped and counted as they come.
  RecordWalk(MergeSink& sink, const std::vector<AccessionRepeat>* known)
      : sink_(sink), known_(known) {}

  // Walks one input; false when it could not be read to its end.
  bool Walk(File& file, const std::string& name, bool first_file, InputCounts* counts) {
    names_.push_back(name);
    first_records_.push_back(records_);
    counts_ = counts;
    counts_->file = name;
    in_header_ = first_file;
    PieceReader reader(file);
    Piece piece;
    bool ended = false;
    while (!ended && reader.Next(&piece)) ended = Take(piece);
    if (in_record_) EndRecord();
    return !reader.failed();
  }

  void Finish() { sink_.Write("EF"); }

  // The records with a UT walked so far.
  uint32_t records() const { return records_; }

  // False when the records differ from those of the walk that found the
  // known repeats, which walked `records` with a UT (an input changed in
  // between).
  bool AsKnown(uint32_t records) const {
    return !changed_ && records_ == records &&
           (known_ == nullptr || next_repeat_ == known_->size());
  }

 private:
  // One piece; true at the end line "EF".
  bool Take(const Piece& piece) {
    const bool whole = piece.starts_line && piece.ends_line;
    if (piece.starts_line && StartsWith(piece.text, "PT ")) {
      if (in_record_) EndRecord();
      BeginRecord();
    } else if (whole && TrimmedBothEnds(piece.text) == "EF") {
      return true;
    }
    if (in_record_) {
      if (piece.starts_line) LookAtLine(piece.text, piece.ends_line);
      Copy(piece);
      if (whole && TrimmedBothEnds(piece.text) == "ER") EndRecord();
    } else if (in_header_ && !(whole && TrimmedBothEnds(piece.text).empty())) {
      Copy(piece);
    }
    return false;
  }

  void Copy(const Piece& piece) {
    sink_.Write(piece.text);
    if (piece.ends_line) sink_.Write(kLineEnd);
  }

  void BeginRecord() {
    in_header_ = false;
    in_record_ = true;
    start_ = sink_.Position();
    ut_.clear();
    has_ut_ = has_authors_ = has_address_ = false;
    field_.clear();
  }

  // The tags that the audit counts; a continuation line belongs to the
  // field of the tag above it. A UT line longer than a piece (`whole`
  // false) is no accession number and gives the record none.
  void LookAtLine(std::string_view line, bool whole) {
    const bool continuation = StartsWith(line, "   ");
    if (!continuation && line.size() >= 3 && line[2] == ' ') field_ = line.substr(0, 2);
    if (continuation || line.size() < 3 || line[2] != ' ') {
      if (continuation && field_ == "C1") CountAddress(line.substr(3));
      return;
    }
    const std::string_view value = line.substr(3);
    if (field_ == "UT" && !has_ut_) {
      if (!whole) return;
      ut_ = std::string(TrimmedBothEnds(value));
      has_ut_ = !ut_.empty();
    } else if (field_ == "AU") {
      has_authors_ = true;
    } else if (field_ == "RP") {
      has_address_ = true;
    } else if (field_ == "C1") {
      CountAddress(value);
    }
  }

  void CountAddress(std::string_view value) {
    value = TrimmedBothEnds(value);
    if (value.empty()) return;
    has_address_ = true;
    if (value[0] != '[') ++counts_->addresses_without_group;
  }

  void EndRecord() {
    in_record_ = false;
    ++counts_->records;
    if (!has_authors_) ++counts_->without_authors;
    if (!has_address_) ++counts_->without_address;
    if (has_ut_ && records_ < std::numeric_limits<uint32_t>::max()) ++records_;
    if (!has_ut_) {
      ++counts_->without_ut;
    } else if (later_ != nullptr) {
      later_->Add(ut_);
    } else if (const AccessionRepeat* repeat = KnownRepeat()) {
      ++counts_->duplicates;
      counts_->duplicate_records.push_back({ut_, names_[InputOf(repeat->first)]});
      sink_.RewindTo(start_);
      return;
    }
    sink_.Write(kLineEnd);
  }

  // The known repeat that the record just ended is, or null; the record is
  // numbered among those with a UT, as the repeats are.
  const AccessionRepeat* KnownRepeat() {
    const uint32_t record = records_ - 1;
    if (known_ == nullptr || next_repeat_ >= known_->size()) return nullptr;
    const AccessionRepeat& repeat = (*known_)[next_repeat_];
    if (repeat.record != record) {
      changed_ = changed_ || repeat.record < record;
      return nullptr;
    }
    ++next_repeat_;
    changed_ = changed_ || repeat.ut != ut_;
    return &repeat;
  }

  // The input that holds record number `record`.
  size_t InputOf(uint32_t record) const {
    const auto after = std::upper_bound(first_records_.begin(), first_records_.end(), record);
    return after == first_records_.begin() ? 0
                                           : static_cast<size_t>(after - first_records_.begin()) - 1;
  }

  MergeSink& sink_;
  AccessionRepeats* const later_ = nullptr;
  const std::vector<AccessionRepeat>* const known_ = nullptr;
  size_t next_repeat_ = 0;
  bool changed_ = false;
  std::vector<std::string> names_;
  std::vector<uint32_t> first_records_;  // of each input walked
  uint32_t records_ = 0;                 // with a UT, walked so far
  InputCounts* counts_ = nullptr;
  bool in_header_ = false;
  bool in_record_ = false;
  uint64_t start_ = 0;
  std::string ut_;
  std::string field_;
  bool has_ut_ = false;
  bool has_authors_ = false;
  bool has_address_ = false;
};

// Walks every input in turn, each into its entry of `counts`. "" or the
// message of a failure.
std::string WalkEach(InputFiles& inputs, const std::vector<std::string>& paths, RecordWalk& walk,
                     std::vector<InputCounts>* counts) {
  counts->assign(paths.size(), InputCounts());
  for (size_t i = 0; i < paths.size(); ++i) {
    std::unique_ptr<File> file = inputs.OpenRead(paths[i]);
    if (file == nullptr || !walk.Walk(*file, paths[i], i == 0, &(*counts)[i])) {
      return "wosdb: " + OneLine(paths[i]) + ": read error";
    }
  }
  return "";
}

// Walks every input into `sink`, the repeats found first by a walk that
// writes nothing, so that memory holds no set of the UTs seen. "" or the
// message of a failure.
std::string WalkInputs(InputFiles& inputs, const std::vector<std::string>& paths,
                       FileSystem& temps, MergeSink& sink, std::vector<InputCounts>* counts) {
  std::vector<AccessionRepeat> repeats;
  uint32_t records = 0;
  {
    NullSink nowhere;
    AccessionRepeats later(temps);
    RecordWalk search(nowhere, &later);
    if (std::string error = WalkEach(inputs, paths, search, counts); !error.empty()) return error;
    if (!later.Finish(&repeats)) return "wosdb: data.txt: the merge's temporary files cannot be written";
    records = search.records();
  }
  RecordWalk walk(sink, &repeats);
  if (std::string error = WalkEach(inputs, paths, walk, counts); !error.empty()) return error;
  if (!walk.AsKnown(records)) return "wosdb: an input changed while it was merged";
  walk.Finish();
  return sink.Finish() ? "" : "wosdb: data.txt: write error";
}

MergeOutcome Outcome(MergeOutcome::Status status, std::string message) {
  MergeOutcome outcome;
  outcome.status = status;
  outcome.message = std::move(message);
  return outcome;
}

// The first input that is refused, as an outcome; nullopt when all are
// downloads.
std::optional<MergeOutcome> RefuseInputs(InputFiles& inputs, const MergeRequest& request) {
  for (const std::string& path : request.inputs) {
    const InputLook look = LookAt(inputs, path);
    if (look != InputLook::kDownload) {
      return Outcome(MergeOutcome::Status::kRefused, RefusalText(path, look));
    }
    if (!request.run_download_path.empty() && inputs.SameFile(path, request.run_download_path)) {
      return Outcome(MergeOutcome::Status::kRefused,
                     "wosdb: " + OneLine(path) +
                         ": is the folder's own data.txt; start wosdb without FILE arguments to "
                         "use it as it is");
    }
  }
  return std::nullopt;
}

}  // namespace

MergeOutcome MergeDownloads(InputFiles& inputs, FileSystem& folder, const MergeRequest& request) {
  if (std::optional<MergeOutcome> refused = RefuseInputs(inputs, request)) return *refused;
  MergeOutcome outcome;
  int os_code = 0;
  if (!request.force && folder.IsPlainFile(std::string(kDownload))) {
    std::unique_ptr<File> existing = folder.Open(std::string(kDownload), OpenMode::kReadShared, &os_code);
    if (existing == nullptr) return Outcome(MergeOutcome::Status::kFailed, "wosdb: data.txt: cannot be read");
    CompareSink compare(*existing);
    std::string error = WalkInputs(inputs, request.inputs, folder, compare, &outcome.counts);
    if (!error.empty()) return Outcome(MergeOutcome::Status::kFailed, error);
    if (!compare.Equal()) {
      return Outcome(MergeOutcome::Status::kRefused,
                     "wosdb: data.txt in the folder differs from the merge of the FILEs; give "
                     "--force to replace it");
    }
    outcome.status = MergeOutcome::Status::kUnchanged;
    return outcome;
  }
  std::unique_ptr<File> out = folder.Open(std::string(kDownload), OpenMode::kCreateExclusive, &os_code);
  if (out == nullptr) return Outcome(MergeOutcome::Status::kFailed, "wosdb: data.txt: cannot be created");
  FileSink sink(*out);
  std::string error = WalkInputs(inputs, request.inputs, folder, sink, &outcome.counts);
  if (!error.empty()) {
    // A cut merge is no download: the next run would import it as one.
    out.reset();
    folder.Remove(std::string(kDownload), &os_code);
    return Outcome(MergeOutcome::Status::kFailed, error);
  }
  outcome.status = MergeOutcome::Status::kWritten;
  return outcome;
}

bool CountDownload(File& file, const std::string& name, FileSystem& temps, InputCounts* counts) {
  NullSink sink;
  AccessionRepeats later(temps);
  RecordWalk walk(sink, &later);
  std::vector<AccessionRepeat> repeats;
  if (!walk.Walk(file, name, true, counts) || !later.Finish(&repeats)) return false;
  counts->duplicates = static_cast<int64_t>(repeats.size());
  for (AccessionRepeat& r : repeats) counts->duplicate_records.push_back({std::move(r.ut), name});
  return true;
}

}  // namespace wos
