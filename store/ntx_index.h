// An index file: a balanced tree of (key, record number) entries in pages of
// 1024 bytes, ordered by key in unsigned byte order, equal keys in the order
// they were entered (record-number order after a build).
//
// The file layout is documented at the top of ntx_format.cc.
#ifndef WOSDB_STORE_NTX_INDEX_H_
#define WOSDB_STORE_NTX_INDEX_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "services/file_system.h"
#include "store/ntx_entry.h"
#include "store/status.h"

namespace wos {

class NtxIndex {
 public:
  using EntrySource = NtxEntrySource;

  virtual ~NtxIndex() = default;

  // `file` gets the extension ".ntx" when it has none (Create and Open).
  // Creates `file` (replacing an existing one) and builds the index from
  // `source`. With `unique` only the first pair of each run of equal keys is
  // kept. Sorts in bounded memory (runs merged). On failure returns nullptr,
  // removes the file and sets *status: 20/1006 (file or temporary file not
  // creatable) and 24/1011 (write) with the OS code, 34/1026 for a key
  // length outside 1..256.
  static std::unique_ptr<NtxIndex> Create(FileSystem& fs, const std::string& file,
                                          std::string_view key_text, int key_length, bool unique,
                                          const EntrySource& source, StoreStatus* status);
  static std::unique_ptr<NtxIndex> Create(FileSystem& fs, const std::string& file,
                                          std::string_view key_text, int key_length, bool unique,
                                          const EntrySource& source, StoreStatus* status,
                                          const NtxBuildLimits& limits);
  // Opens an existing index file. Missing file: 21/1003 with the OS code; an
  // unreadable or inconsistent header: 32/1012.
  static std::unique_ptr<NtxIndex> Open(FileSystem& fs, const std::string& file,
                                        StoreStatus* status);

  virtual const std::string& file_name() const = 0;
  virtual const std::string& key_text() const = 0;
  virtual int key_length() const = 0;
  virtual bool unique() const = 0;

  // Cursor movement. Each returns the record number of the entry the cursor
  // is on afterwards, or 0 when there is none (empty index, past the end).
  virtual uint32_t First() = 0;
  virtual uint32_t Last() = 0;
  // Next entry after the cursor; 0 past the last (the cursor is then off).
  virtual uint32_t Next() = 0;
  // Previous entry; 0 before the first (the cursor stays on the first).
  // With the cursor off (past the end), the last entry.
  virtual uint32_t Prev() = 0;
  // Puts the cursor on the entry (key, recno); false when there is none.
  // Cheap when the cursor is already there; otherwise a search, which scans
  // a run of equal keys only when its record numbers are out of order.
  virtual bool Position(std::string_view key, uint32_t recno) = 0;
  // Cursor to the first entry whose key begins with `prefix` (a prefix longer
  // than the key length is cut to it); its record number, or 0.
  virtual uint32_t Seek(std::string_view prefix) = 0;

  // Adds an entry after the existing entries with an equal key; the cursor
  // is then on it. A unique index that already holds an equal key leaves it
  // out (returns ok, the cursor is off). Keys are cut or blank-filled to the
  // key length (also for Position and Remove).
  virtual StoreStatus Insert(std::string_view key, uint32_t recno) = 0;
  // Removes the entry (key, recno); the cursor is off afterwards. Not found:
  // 32/1012 in a non-unique index, ok in a unique one (the record may have
  // been left out).
  virtual StoreStatus Remove(std::string_view key, uint32_t recno) = 0;
  // Discards every entry and builds anew from `source` (after a pack).
  virtual StoreStatus Rebuild(const EntrySource& source) = 0;
  // Writes pending pages and the header (the header only when it changed;
  // its change counter grows by one each time). A failed write keeps the
  // pages pending and gives 24/1011 with the OS code.
  virtual StoreStatus Flush() = 0;

  // The outcome of the latest operation: a damaged page met while moving the
  // cursor makes the move give 0 (or false) and leaves 32/1012 here.
  virtual StoreStatus last_status() const = 0;
};

}  // namespace wos

#endif  // WOSDB_STORE_NTX_INDEX_H_
