/*
 * Keeps a mostly zero matrix as a run of 32-bit words and gives it back record by record. Set
 * fills the current record; the next StartRecord moves that record behind the held words, which go
 * to a temporary file once they reach a limit. Each distinct double is stored once, and the
 * records refer to it by its place. A Reader takes the words of the file first, then those held,
 * then the current record, which is the order they were added in. When the values pass their bound
 * or the file cannot be written, the matrix is given up, and later calls of StartRecord and Set do
 * nothing.
 */
#include "app/institution_matrix.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "services/value.h"

namespace wos {

namespace {

// What a distinct value costs: its place in the array and its entry in the
// map of places (about).
constexpr size_t kBytesPerValue = sizeof(double) + 48;
constexpr size_t kWordBytes = sizeof(uint32_t);
// The words read from the file at a time (64 KB).
constexpr size_t kBlockWords = size_t{16} << 10;
static_assert(sizeof(int32_t) == kWordBytes && sizeof(uint32_t) == kWordBytes);

// +0 is what an absent entry stands for; a -0 read back from an edited
// field is kept as it was read.
bool Kept(double value) { return value != 0 || std::signbit(value); }

}  // namespace

// Swapping with an empty container gives the memory back, which clear() need not do.
void InstitutionMatrix::GiveUp() {
  usable_ = false;
  records_ = 0;
  std::vector<uint32_t>().swap(held_);
  std::vector<Held>().swap(current_);
  std::vector<double>().swap(values_);
  std::unordered_map<uint64_t, uint32_t>().swap(places_);
  file_.reset();
  file_words_ = 0;
}

bool InstitutionMatrix::PlaceOf(double value, uint32_t* place) {
  // Looked up by its bits, since by value a NaN would never be found again and would take a new
  // place each time.
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  if (const auto it = places_.find(bits); it != places_.end()) {
    *place = it->second;
    return true;
  }
  // At 56 bytes a value, 74,898 distinct values fit in the 4 MB, and the next new one gives the
  // matrix up.
  if ((values_.size() + 1) * kBytesPerValue > kMaxValueBytes) {
    GiveUp();
    return false;
  }
  *place = static_cast<uint32_t>(values_.size());
  values_.push_back(value);
  places_.emplace(bits, *place);
  return true;
}

void InstitutionMatrix::EndRecord() {
  // Room once for what is held before it goes to the file, and one record.
  const size_t most = held_bytes_ / kWordBytes + 1 + 2 * static_cast<size_t>(columns_);
  if (temps_ != nullptr && held_.capacity() < most) held_.reserve(most);
  // A record with places 0 and 1 at columns 2 and 5 becomes the words 2, 2, 0, 5, 1.
  held_.push_back(static_cast<uint32_t>(current_.size()));
  for (const Held& e : current_) {
    held_.push_back(static_cast<uint32_t>(e.column));
    held_.push_back(e.value);
  }
  if (temps_ == nullptr || held_.size() * kWordBytes < held_bytes_) return;
  int os_code = 0;
  if (!file_) file_ = ScratchFile::Create(*temps_, "wfmat", &next_name_, &os_code);
  const size_t bytes = held_.size() * kWordBytes;
  if (!file_ ||
      file_->file().WriteAt(file_words_ * kWordBytes, held_.data(), bytes) !=
          static_cast<int64_t>(bytes)) {
    GiveUp();
    return;
  }
  // Whole records go out together, so the file ends where a record ends, and what is held next
  // starts with a count.
  file_words_ += held_.size();
  held_.clear();
}

void InstitutionMatrix::StartRecord() {
  if (!usable_) return;
  if (records_ > 0) EndRecord();
  // EndRecord may have given the matrix up; going on would count a record in it again.
  if (!usable_) return;
  current_.clear();
  ++records_;
}

void InstitutionMatrix::Set(int column, double value) {
  if (!usable_ || records_ == 0) return;
  auto at = std::lower_bound(current_.begin(), current_.end(), column,
                             [](const Held& e, int c) { return e.column < c; });
  const bool present = at != current_.end() && at->column == column;
  if (!Kept(value)) {
    if (present) current_.erase(at);
    return;
  }
  const size_t offset = static_cast<size_t>(at - current_.begin());
  uint32_t place = 0;
  if (!PlaceOf(value, &place)) return;
  if (present) {
    current_[offset].value = place;
    return;
  }
  current_.insert(current_.begin() + static_cast<std::ptrdiff_t>(offset), Held{column, place});
}

bool InstitutionMatrix::Reader::Take(uint32_t* words, size_t n) {
  // A record may run over the end of a block, so the loop copies what is left of it, reads the
  // next one and goes on.
  while (n > 0) {
    if (block_at_ < block_.size()) {
      const size_t k = std::min(n, block_.size() - block_at_);
      std::copy_n(block_.data() + block_at_, k, words);
      block_at_ += k;
      words += k;
      n -= k;
      continue;
    }
    if (file_word_ < m_.file_words_) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(kBlockWords, m_.file_words_ - file_word_));
      block_.resize(k);
      block_at_ = 0;
      if (m_.file_->file().ReadAt(file_word_ * kWordBytes, block_.data(), k * kWordBytes) !=
          static_cast<int64_t>(k * kWordBytes)) {
        failed_ = true;
        return false;
      }
      file_word_ += k;
      continue;
    }
    if (memory_word_ + n > m_.held_.size()) {
      failed_ = true;
      return false;
    }
    std::copy_n(m_.held_.data() + memory_word_, n, words);
    memory_word_ += n;
    return true;
  }
  return true;
}

bool InstitutionMatrix::Reader::Next(Values* values) {
  if (failed_ || !m_.usable_ || next_ >= m_.records_) return false;
  // The last record is still in current_, as only the next StartRecord moves it to the held words.
  if (next_ == m_.records_ - 1) {
    const Held* first = m_.current_.data();
    *values = Values(&m_, first, first + m_.current_.size());
  } else {
    uint32_t count = 0;
    if (!Take(&count, 1)) return false;
    words_.resize(2 * static_cast<size_t>(count));
    if (!Take(words_.data(), words_.size())) return false;
    record_.resize(count);
    for (size_t k = 0; k < count; ++k) {
      record_[k] = Held{static_cast<int32_t>(words_[2 * k]), words_[2 * k + 1]};
    }
    *values = Values(&m_, record_.data(), record_.data() + record_.size());
  }
  ++next_;
  return true;
}

bool InstitutionMatrix::ColumnSums(std::vector<double>* sums) const {
  sums->assign(static_cast<size_t>(columns_), 0.0);
  Reader reader(*this);
  Values values;
  while (reader.Next(&values)) {
    for (const Entry e : values) (*sums)[static_cast<size_t>(e.column)] += e.value;
  }
  // Next also returns false at the normal end, so failed() tells the two apart; after a failed
  // read the sums hold only a part.
  return !reader.failed();
}

void InstitutionMatrix::DelimitedLine(const Values& values, int width, int decimals,
                                      std::string* line) const {
  if (zeros_.field_width != width || zeros_.decimals != decimals) {
    Number zero;
    zero.is_int = false;
    const std::string text = "," + LTRIM(FormatNumber(zero, width, decimals));
    zeros_ = {width, decimals, text.size(), std::string()};
    zeros_.run.reserve(text.size() * static_cast<size_t>(columns_));
    for (int c = 0; c < columns_; ++c) zeros_.run += text;
  }
  int column = 0;
  // The zeros of the columns up to `end`, each after a comma but the first.
  auto fill_to = [&](int end) {
    if (end <= column) return;
    const size_t bytes = static_cast<size_t>(end - column) * zeros_.width;
    if (column == 0) {
      line->append(zeros_.run, 1, bytes - 1);
    } else {
      line->append(zeros_.run, 0, bytes);
    }
    column = end;
  };
  // With 4 columns and 0.5 at column 2 in N(12,3), the first fill gives "0.000,0.000", the value
  // adds ",0.500" and the last fill ",0.000".
  for (const Entry e : values) {
    fill_to(e.column);
    if (column > 0) line->push_back(',');
    Number x;
    x.is_int = false;
    x.d = e.value;
    line->append(LTRIM(FormatNumber(x, width, decimals)));
    ++column;
  }
  fill_to(columns_);
}

}  // namespace wos
