// The work areas of the import and the steps of ISI that its error reports
// show.
#ifndef WOSDB_APP_IMPORT_AREAS_H_
#define WOSDB_APP_IMPORT_AREAS_H_

namespace wos::isi {

// Every stage: the line table `data`, and core.
constexpr int kAreaLines = 1;
constexpr int kAreaCore = 2;

// The publication builder: the name lists.
constexpr int kAreaAu = 3;
constexpr int kAreaAf = 4;
constexpr int kAreaEm = 5;

// The address stage (and the cited references of its walk); CSAU works in
// csau and in the two name tables with their indexes on the names.
constexpr int kAreaCsau = 3;
constexpr int kAreaCs = 5;
constexpr int kAreaCr = 6;
constexpr int kAreaAfByName = 8;  // af, index "au8" on au
constexpr int kAreaAuByName = 9;  // au, index "au9" on upper(au)

// The list tables (au first in each, for its structure) and core, whose
// lists fill them in one visit: de, core, id, wc.
constexpr int kAreaListTable = 1;
constexpr int kAreaListCore = 2;
constexpr int kAreaListId = 3;
constexpr int kAreaListWc = 4;

// The reference strings: core, and au with its index "nr".
constexpr int kAreaStringCore = 1;
constexpr int kAreaStringAu = 2;

// The steps of ISI, as the "Called from" lines of an error report give them.
constexpr int kStepIntroduction = 1;     // the introduction screen
constexpr int kStepCheckDownload = 2;    // "data.txt" present, or the retry question
constexpr int kStepRewrite = 3;          // "data.txt" into "data2.txt"
constexpr int kStepGenerate = 4;         // the empty tables
constexpr int kStepLineTable = 5;        // "data2.txt" into the line table
constexpr int kStepPublications = 6;     // core, au, af and em
constexpr int kStepFullNameIndex = 7;    // af's index "au"
constexpr int kStepAddresses = 8;        // cs, csau and cr in one walk
constexpr int kStepReferences = 9;       // the cited-reference stage's screen
constexpr int kStepListTables = 10;      // de, id, wc and the reference strings
constexpr int kStepAbstracts = 11;       // "abstract.txt"
constexpr int kStepCategoryProfile = 12;  // the close-down, then SC09

}  // namespace wos::isi

#endif  // WOSDB_APP_IMPORT_AREAS_H_
