// The publications-by-institutions matrix as its fill leaves it, held
// sparse: per record of `matrix` the fields that are not zero, with the
// values the table gives back for them. The analysis sums its columns and
// writes "matrix.txt" from it instead of decoding every padded field of the
// table again (a record of 1,000 institutions has 1,000 fields and one to a
// few values).
#ifndef WOSDB_APP_INSTITUTION_MATRIX_H_
#define WOSDB_APP_INSTITUTION_MATRIX_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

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
    Values(const InstitutionMatrix* m, const Held* begin, const Held* end)
        : m_(m), begin_(begin), end_(end) {}
    size_t size() const { return static_cast<size_t>(end_ - begin_); }
    bool empty() const { return begin_ == end_; }
    Entry operator[](size_t k) const { return *Iterator(m_, begin_ + k); }
    Iterator begin() const { return Iterator(m_, begin_); }
    Iterator end() const { return Iterator(m_, end_); }

   private:
    const InstitutionMatrix* m_;
    const Held* begin_;
    const Held* end_;
  };

  // The bytes it holds at most: 8 for each entry, 4 for each record, and
  // the distinct values (300,000 publications of three addresses take
  // about a third of it; the vectors may reserve up to twice what they
  // hold). A fill beyond gives the matrix up (usable() false), and the
  // analysis reads the table.
  static constexpr size_t kMaxBytes = size_t{24} << 20;

  explicit InstitutionMatrix(int columns) : columns_(columns) {}

  int columns() const { return columns_; }
  int64_t records() const { return static_cast<int64_t>(starts_.size()); }
  bool usable() const { return usable_; }

  // Starts the next record (all zeros).
  void StartRecord();
  // Sets a value of the record just started; a column given twice keeps
  // the last value. A +0 is not kept.
  void Set(int column, double value);
  // The values of record `r` (from 0) other than +0, by ascending column.
  Values Record(int64_t r) const;

  // The sum of every column's values in record order.
  std::vector<double> ColumnSums() const;

  // The comma-delimited line of record `r` as the delimited export writes
  // the fields N(width, decimals): every field's number text without its
  // leading blanks, zeros included. No line end.
  void DelimitedLine(int64_t r, int width, int decimals, std::string* line) const;

 private:
  int columns_;
  bool usable_ = true;
  // Gives up the matrix when one more entry or record would pass the bound.
  bool WithinBound(size_t more_entries, size_t more_records, size_t more_values);
  // The place of `value` among the distinct values (bit for bit), added
  // when new; false when that would pass the bound.
  bool PlaceOf(double value, uint32_t* place);

  std::vector<uint32_t> starts_;  // first entry of each record
  std::vector<Held> entries_;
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
