// The subcodes of the errors the store and the services raise, by name.
//
// A subcode says which failure of its subsystem it is; the same number may
// mean different failures in different subsystems (1010 is a read error of
// a table but an ill-formed alias of DBCMD), so each name belongs to the
// subsystems listed above its group. The generic codes are in error.h.
#ifndef WOSDB_SERVICES_SUBCODES_H_
#define WOSDB_SERVICES_SUBCODES_H_

namespace wos {

// DBFNTX (tables, memo files, index files), SDF and DELIM (text transfer)
// and FILE (raw files) for the file they read or write.
inline constexpr int kSubOpen = 1001;  // the table file, text file or raw file
inline constexpr int kSubOpenMemo = 1002;
inline constexpr int kSubOpenIndex = 1003;
inline constexpr int kSubCreate = 1004;  // the table file, text file or raw file
inline constexpr int kSubCreateMemo = 1005;
inline constexpr int kSubCreateIndex = 1006;  // or its temporary run file
inline constexpr int kSubRead = 1010;
inline constexpr int kSubWrite = 1011;
inline constexpr int kSubCorruption = 1012;
inline constexpr int kSubDataType = 1020;
inline constexpr int kSubDataWidth = 1021;
inline constexpr int kSubTooManyFields = 1021;  // a create error: the header cannot hold them
inline constexpr int kSubExclusiveRequired = 1023;
inline constexpr int kSubKey = 1026;  // a key of a type or length an index cannot take
inline constexpr int kSubNotIndexed = 1201;

// DBCMD (argument and work-area checks).
inline constexpr int kSubIllegalAlias = 1010;
inline constexpr int kSubAliasInUse = 1011;
inline constexpr int kSubStructure = 1014;  // a structure table DBCREATE cannot use
inline constexpr int kSubNotInUse = 2001;

// BASE (values and variables).
inline constexpr int kSubNoVariable = 1003;

// TERM (capture files).
inline constexpr int kSubCreateAlternate = 2013;
inline constexpr int kSubCreatePrinter = 2014;

}  // namespace wos

#endif  // WOSDB_SERVICES_SUBCODES_H_
