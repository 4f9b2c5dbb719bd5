// The publications-by-institutions matrix as its fill leaves it, held
// sparse: per record of `matrix` the fields that are not zero, with the
// values the table gives back for them. The analysis sums its columns and
// writes "matrix.txt" from it instead of decoding every padded field of the
// table again (a record of 1,000 institutions has 1,000 fields and one to a
// few values).
//
// The records are read in record order, as often as needed. Beyond 1 MB of
// them they go to a temporary file of the run's folder ("wfmat<k>.tmp",
// removed when the matrix goes), so the matrix holds at most that much
// whatever the download's size, and the distinct values.
#ifndef WOSDB_APP_INSTITUTION_MATRIX_H_
#define WOSDB_APP_INSTITUTION_MATRIX_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/file_system.h"
#include "services/scratch_file.h"

namespace wos {

class InstitutionMatrix {
 public:
  struct Entry {
    int32_t column;  // from 0
    double value;    // as read back from the field
  };

 private:
  // An entry as held: the value by its place among the distinct values (a
  // matrix of shares has few of them).
  struct Held {
    int32_t column;
    uint32_t value;
  };

 public:
  // The values of one record, by ascending column.
  class Values {
   public:
    class Iterator {
     public:
      Iterator(const InstitutionMatrix* m, const Held* at) : m_(m), at_(at) {}
      Entry operator*() const { return {at_->column, m_->values_[at_->value]}; }
      Iterator& operator++() {
        ++at_;
        return *this;
      }
      bool operator!=(const Iterator& other) const { return at_ != other.at_; }

     private:
      const InstitutionMatrix* m_;
      const Held* at_;
    };
    Values() = default;
    Values(const InstitutionMatrix* m, const Held* begin, const Held* end)
        : m_(m), begin_(begin), end_(end) {}
    size_t size() const { return static_cast<size_t>(end_ - begin_); }
    bool empty() const { return begin_ == end_; }
    Entry operator[](size_t k) const { return *Iterator(m_, begin_ + k); }
    Iterator begin() const { return Iterator(m_, begin_); }
    Iterator end() const { return Iterator(m_, end_); }

   private:
    const InstitutionMatrix* m_ = nullptr;
    const Held* begin_ = nullptr;
    const Held* end_ = nullptr;
  };

  // The records from the first, one at a time. A matrix may have several
  // readers; none may outlive it or read while records are added.
  class Reader {
   public:
    explicit Reader(const InstitutionMatrix& m) : m_(m) {}
    // The values of the next record, good until the next call. False past
    // the last record, or when the temporary file cannot be read back
    // (failed()).
    bool Next(Values* values);
    bool failed() const { return failed_; }

   private:
    // The next n words of the records, from the file, then from memory.
    bool Take(uint32_t* words, size_t n);

    const InstitutionMatrix& m_;
    int64_t next_ = 0;        // the record Next gives
    uint64_t file_word_ = 0;  // the next word of the file
    size_t memory_word_ = 0;  // the next word of those held
    std::vector<uint32_t> block_;
    size_t block_at_ = 0;
    std::vector<uint32_t> words_;
    std::vector<Held> record_;
    bool failed_ = false;
  };

  // The bytes the distinct values may take (each about 56 with its place in
  // the map). A fill beyond, or one whose temporary file fails, gives the
  // matrix up (usable() false), and the analysis reads the table.
  static constexpr size_t kMaxValueBytes = size_t{4} << 20;
  // The records' bytes held in memory before they go to the file.
  static constexpr size_t kHeldBytes = size_t{1} << 20;

  // `temps` takes the temporary file (none: every record held in memory)
  // once the records pass `held_bytes`.
  explicit InstitutionMatrix(int columns, FileSystem* temps = nullptr,
                             size_t held_bytes = kHeldBytes)
      : columns_(columns), temps_(temps), held_bytes_(held_bytes) {}

  int columns() const { return columns_; }
  int64_t records() const { return records_; }
  bool usable() const { return usable_; }

  // Starts the next record (all zeros).
  void StartRecord();
  // Sets a value of the record just started; a column given twice keeps
  // the last value. A +0 is not kept.
  void Set(int column, double value);

  // The sum of every column's values in record order; false when the
  // records cannot be read back.
  bool ColumnSums(std::vector<double>* sums) const;

  // The comma-delimited line of a record's values as the delimited export
  // writes the fields N(width, decimals): every field's number text without
  // its leading blanks, zeros included. No line end.
  void DelimitedLine(const Values& values, int width, int decimals, std::string* line) const;

 private:
  // Gives the matrix up: frees what it holds and removes its file.
  void GiveUp();
  // The place of `value` among the distinct values (bit for bit), added
  // when new; false when that would pass the bound.
  bool PlaceOf(double value, uint32_t* place);
  // The record being filled into the records held, and those to the file
  // once they pass kHeldBytes.
  void EndRecord();

  int columns_;
  FileSystem* temps_;
  size_t held_bytes_;
  bool usable_ = true;
  int64_t records_ = 0;
  // The records before the current one: per record its count of entries,
  // then column and place of each. The first file_words_ are in the file.
  std::vector<uint32_t> held_;
  std::unique_ptr<ScratchFile> file_;
  uint64_t file_words_ = 0;
  int next_name_ = 0;
  std::vector<Held> current_;  // the record being filled
  std::vector<double> values_;
  std::unordered_map<uint64_t, uint32_t> places_;  // a value's bits -> its place
  // ",0.000" for every column, made at the first line of a field's form
  // (DelimitedLine is for one caller at a time).
  struct Zeros {
    int field_width = -1;
    int decimals = -1;
    size_t width = 0;  // of one ",0.000"
    std::string run;
  };
  mutable Zeros zeros_;
};

}  // namespace wos

#endif  // WOSDB_APP_INSTITUTION_MATRIX_H_
