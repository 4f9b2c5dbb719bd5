// wosgen: writes a synthetic but realistic Web of Science "Plain text"
// download, for tests, benchmarks and the bundled demo.
//
//   wosgen --records N [--seed S] [--institutions K] [--lf] [--bom]
//          [--noise] [--bytes B] [--out FILE]
//
// Layout of the output (the order of a real download):
//
//   FN Clarivate Analytics Web of Science
//   VR 1.0
//   PT J                         one block per record ...
//   AU / AF / TI / SO / SE / LA / DT / DE / ID / AB / C1 / C3 / RP / EM /
//   FU / FX / CR / NR / TC / Z9 / U1 / U2 / PU / PI / PA / SN / J9 / JI /
//   PY / PD / VL / IS / BP / EP / DI / PG / WC / SC / GA / UT / PM
//   ER
//   (blank line)
//   EF
//
// A value that runs over several lines continues on lines that begin with
// three blanks. AB is always one line (800 to 2500 characters); each C1
// address and each CR reference has a line of its own.
//
// Institutions: the first comma part of an address. --institutions K (default
// 200) fixes how many distinct names the download uses; the list depends on K
// only, and no two names agree once case, blanks and "&" are ignored. Records
// pick 1 to 6 addresses with a skewed (Zipf-like) choice of institution, so a
// few institutions are frequent. Record i (counted from 0) also carries
// institution i while i < K, so when N >= K every institution occurs in at
// least one author address and no institution column of the later analysis
// is all zero.
//
// The output is a pure function of the options: the same options give the
// same bytes on every run and machine (own random generator, no library
// distributions). It is built in a buffer and written in large chunks, so
// memory stays bounded whatever the size.
//
// --bytes B writes records until at least B bytes are out (--records is then
// ignored); --bom starts the file with a UTF-8 byte-order mark; --noise
// adds bytes 254/255, non-ASCII UTF-8 names and now and then a very long
// line; --lf writes LF line ends instead of CR LF.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/ascii.h"
#include "services/categories.h"

namespace {

// ---------------------------------------------------------------------------
// Random numbers: xoshiro256** seeded by splitmix64.

class Rng {
 public:
  // One seed becomes four state words: SplitMix moves its argument on by reference, so each turn
  // of the loop gives another word. An all-zero state would make Next return zero for ever. That
  // cannot arise here, since SplitMix turns four different counter values into four different
  // words; seed 0 works like any other.
  explicit Rng(uint64_t seed) {
    for (uint64_t& word : state_) word = SplitMix(seed);
  }

  // The result comes from state_[1] before anything changes, and t saves the shifted old word
  // before the exclusive-ors overwrite it. The later steps build on one another, so a different
  // order gives a different sequence and with it different output for the same seed.
  uint64_t Next() {
    const uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }
  // 0 .. n-1 (n > 0).
  uint64_t Below(uint64_t n) { return Next() % n; }
  // lo .. hi inclusive.
  int Range(int lo, int hi) {
    // Both ends can occur: Range(3, 40) asks Below for 0 .. 37 and returns 3 .. 40. It needs lo <=
    // hi; with hi = lo - 1 Below would divide by zero.
    return lo + static_cast<int>(Below(static_cast<uint64_t>(hi - lo + 1)));
  }
  // Below(100) gives 0 .. 99, so p = 30 is true for 30 of the 100 values, p = 0 for none and p =
  // 100 for all. A call uses up one random number whatever the answer.
  bool Percent(int p) { return Below(100) < static_cast<uint64_t>(p); }
  // The top 53 bits fit a double exactly. Scaled by 2^-53 the largest value is 1 - 2^-53, so 1.0
  // itself does not occur; SkewedPicker and the casts to int count on that.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // A value in [0, 1) that is mostly small: the product of three uniforms.
  double Skewed() {
    // Separate statements fix the order of the three draws, which C++ leaves open within one
    // expression. The mean is 1/2 * 1/2 * 1/2 = 1/8, so Skewed() * 400 is about 50 on average and
    // at most 399 as an integer.
    double x = Unit();
    x *= Unit();
    x *= Unit();
    return x;
  }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    // The list must not be empty, or Below divides by zero. The result refers into the list, so it
    // is valid as long as the list is.
    return items[Below(items.size())];
  }

 private:
  // k must lie in 1 .. 63, because a 64-bit shift by 64 is undefined; Next passes 7 and 45.
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  // x is the counter and moves on by a fixed odd step at each call; the mixing works on the copy
  // z. Unsigned arithmetic wraps modulo 2^64, and the mixing relies on it.
  static uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  uint64_t state_[4];
};

// Index 0 .. weights.size()-1 with the given relative weights.
int PickWeighted(Rng& rng, const std::vector<int>& weights) {
  // The draw u lies in 0 .. total-1 and is reduced by each weight it passes. With {70, 6, 4, 20}
  // and u = 73, the first weight leaves 3, which is below 6, so the index is 1. The weights need
  // not add up to 100, but their sum must be above zero.
  int total = 0;
  for (int w : weights) total += w;
  int u = static_cast<int>(rng.Below(static_cast<uint64_t>(total)));
  for (size_t i = 0; i < weights.size(); ++i) {
    if (u < weights[i]) return static_cast<int>(i);
    u -= weights[i];
  }
  // Since u starts below the sum, the loop has returned by now for weights that are zero or more.
  return static_cast<int>(weights.size()) - 1;
}

// ---------------------------------------------------------------------------
// Word lists.

using Words = std::vector<std::string>;

// Common family names of many countries (with a particle, an apostrophe and
// a capitalised particle among them); no list of particular people.
const Words kSurnames = {
    "Smith",     "Jones",        "Garcia",   "Chen",     "Wang",      "Li",       "Zhang",
    "Kumar",     "Singh",        "Tanaka",   "Suzuki",   "Kim",       "Park",     "Lee",
    "Nguyen",    "Martin",       "Bernard",  "Dubois",   "Rossi",     "Bianchi",  "Ferrari",
    "Schmidt",   "Schneider",    "Fischer",  "Weber",    "Meyer",     "Wagner",   "Becker",
    "Hoffmann",  "Jansen",       "de Vries", "van Dijk", "Bakker",    "Visser",   "Peters",
    "Andersen",  "Nielsen",      "Hansen",   "Larsen",   "Johansson", "Karlsson", "Nilsson",
    "Novak",     "Horvath",      "Kowalski", "Nowak",    "Ivanov",    "Petrov",   "Silva",
    "Santos",    "Oliveira",     "Pereira",  "Costa",    "Lopez",     "Gonzalez", "Rodriguez",
    "Fernandez", "Perez",        "Sanchez",  "Ramirez",  "Brown",     "Taylor",   "Wilson",
    "Davies",    "Evans",        "Thomas",   "Roberts",  "Walker",    "Wright",   "Thompson",
    "White",     "Hughes",       "Edwards",  "Green",    "Hall",      "Wood",     "Harris",
    "Clarke",    "Schulz",       "Koch",     "Peeters",  "Lambert",   "Wolf",     "Mulder",
    "O'Brien",   "Van Den Berg", "Murphy",   "Kelly",    "Walsh",     "Byrne"};

// UTF-8 bytes are written as hex escapes. The last name is split into two literals because a hex
// escape takes in all hex digits that follow: "\xB1ez" would read the "e" as part of the number.
const Words kNoisySurnames = {"M\xC3\xBCller",
                              "S\xC3\xA1nchez",
                              "\xC3\x98stergaard",
                              "G\xC3\xB6tz",
                              "Fran\xC3\xA7ois",
                              "\xC5\xA0imkov\xC3\xA1",
                              "J\xC3\xA4rvinen",
                              "Ib\xC3\xA1\xC3\xB1"
                              "ez"};

// MakeAuthors and Reference take the first byte of an entry as the initial, so each name has to
// begin with an ASCII letter.
const Words kGivenNames = {
    "John",   "Mary",  "Wei",    "Hiroshi", "Anna",   "Peter",   "Maria",   "Thomas", "Laura",
    "Jan",    "Sofia", "Lars",   "Pierre",  "Giulia", "Ahmed",   "Fatima",  "Carlos", "Ana",
    "Ivan",   "Olga",  "Rajesh", "Priya",   "Min",    "Jin",     "Ji-Hoon", "Yuki",   "Kenji",
    "Elena",  "Marco", "Paolo",  "Henrik",  "Ingrid", "Michael", "Sarah",   "David",  "Emma",
    "Robert", "Linda", "James",  "Susan",   "Paul",   "Klaus",   "Richard", "Stefan", "Xiaoming",
    "Yan",    "Hao",   "Mei",    "George",  "Daniel", "Willem",  "Luc"};

// The entries stay in lower case, as Sentence raises the first letter of the whole title. A word
// can be drawn more than once for the same title.
const Words kTitleWords = {"analysis",      "citation",
                           "network",       "networks",
                           "science",       "scientific",
                           "research",      "impact",
                           "indicators",    "journal",
                           "journals",      "collaboration",
                           "international", "patterns",
                           "structure",     "dynamics",
                           "evolution",     "model",
                           "models",        "empirical",
                           "evidence",      "study",
                           "co-authorship", "institutions",
                           "universities",  "knowledge",
                           "diffusion",     "innovation",
                           "policy",        "measurement",
                           "bibliometric",  "scientometric",
                           "h-index",       "performance",
                           "ranking",       "rankings",
                           "mapping",       "clusters",
                           "topics",        "emerging",
                           "fields",        "interdisciplinarity",
                           "similarity",    "cosine",
                           "matrix",        "of",
                           "the",           "in",
                           "and",           "a",
                           "for",           "on",
                           "with",          "between",
                           "across",        "towards",
                           "new",           "large-scale",
                           "comparative",   "approach",
                           "data",          "quality",
                           "growth",        "nanotechnology",
                           "polymer",       "thin",
                           "films",         "cells",
                           "protein",       "climate",
                           "water",         "energy",
                           "materials",     "graphene",
                           "catalysis"};

// Serves both the DE and the ID line. An entry must not contain a semicolon, which KeywordList
// uses to separate the keywords.
const Words kKeywords = {"citation analysis",
                         "h-index",
                         "co-authorship",
                         "bibliometrics",
                         "scientometrics",
                         "research evaluation",
                         "journal impact factor",
                         "network analysis",
                         "cosine similarity",
                         "institutional collaboration",
                         "patents",
                         "innovation systems",
                         "triple helix",
                         "science mapping",
                         "altmetrics",
                         "peer review",
                         "open access",
                         "research policy",
                         "knowledge diffusion",
                         "interdisciplinarity",
                         "self-assembly",
                         "thin films",
                         "block copolymers",
                         "X-ray scattering",
                         "machine learning",
                         "text mining",
                         "social network analysis",
                         "university rankings",
                         "research funding",
                         "mobility"};

// Used for the AB and FX values. The list holds no full stops, because the callers put one after
// each sentence.
const Words kAbstractWords = {"the",
                              "of",
                              "and",
                              "in",
                              "to",
                              "a",
                              "is",
                              "for",
                              "we",
                              "that",
                              "this",
                              "with",
                              "are",
                              "on",
                              "by",
                              "as",
                              "be",
                              "from",
                              "results",
                              "study",
                              "analysis",
                              "data",
                              "citation",
                              "network",
                              "method",
                              "approach",
                              "model",
                              "show",
                              "paper",
                              "based",
                              "between",
                              "institutions",
                              "authors",
                              "journals",
                              "indicators",
                              "impact",
                              "measure",
                              "compare",
                              "significant",
                              "relation",
                              "structure",
                              "field",
                              "level",
                              "national",
                              "global",
                              "local",
                              "collaboration",
                              "patterns",
                              "evidence",
                              "using",
                              "propose",
                              "new",
                              "set",
                              "large",
                              "sample",
                              "period",
                              "years",
                              "growth",
                              "decline",
                              "higher",
                              "lower",
                              "correlation",
                              "cosine",
                              "similarity",
                              "matrix",
                              "distribution",
                              "observed",
                              "expected",
                              "differences",
                              "citations",
                              "papers"};

// The text fields are written as they stand under the tags of the same letters, and j9 is also the
// source name in the cited references. They must not be null, because they are turned into strings
// without a check.
struct Journal {
  const char* so;
  const char* j9;
  const char* ji;
  const char* pu;
  const char* pi;
  const char* pa;
  const char* sn;
  // WriteCategories subtracts 1 and indexes without a range check, so a position must lie between
  // 1 and the size of kCategories. The list needs at least one entry, since more text may be
  // joined to it with "; ".
  std::vector<int> categories;  // 1-based positions in kCategories
};

// Each journal is equally likely, both as the source of a record and as the source of a cited
// reference. Adding, removing or moving an entry changes the output of existing seeds.
const std::vector<Journal> kJournals = {
    {"JOURNAL OF INFORMETRICS",
     "J INFORMETR",
     "J. Informetr.",
     "ELSEVIER SCI LTD",
     "OXFORD",
     "THE BOULEVARD, LANGFORD LANE, KIDLINGTON, OXFORD OX5 1GB, OXON, ENGLAND",
     "1751-1577",
     {107, 40}},
    {"SCIENTOMETRICS",
     "SCIENTOMETRICS",
     "Scientometrics",
     "SPRINGER",
     "DORDRECHT",
     "VAN GODEWIJCKSTRAAT 30, 3311 GZ DORDRECHT, NETHERLANDS",
     "0138-9130",
     {107, 40}},
    {"JOURNAL OF THE AMERICAN SOCIETY FOR INFORMATION SCIENCE AND TECHNOLOGY",
     "J AM SOC INF SCI TEC",
     "J. Am. Soc. Inf. Sci. Technol.",
     "WILEY-BLACKWELL",
     "HOBOKEN",
     "111 RIVER ST, HOBOKEN 07030-5774, NJ USA",
     "1532-2882",
     {39, 107}},
    {"RESEARCH POLICY",
     "RES POLICY",
     "Res. Policy",
     "ELSEVIER SCIENCE BV",
     "AMSTERDAM",
     "PO BOX 211, 1000 AE AMSTERDAM, NETHERLANDS",
     "0048-7333",
     {114, 173}},
    {"SCIENCE AND PUBLIC POLICY",
     "SCI PUBL POLICY",
     "Sci. Public Policy",
     "OXFORD UNIV PRESS",
     "OXFORD",
     "GREAT CLARENDON ST, OXFORD OX2 6DP, ENGLAND",
     "0302-3427",
     {77, 173, 190}},
    {"TECHNOLOGICAL FORECASTING AND SOCIAL CHANGE",
     "TECHNOL FORECAST SOC",
     "Technol. Forecast. Soc. Chang.",
     "ELSEVIER SCIENCE INC",
     "NEW YORK",
     "360 PARK AVE SOUTH, NEW YORK, NY 10010-1710 USA",
     "0040-1625",
     {22, 173}},
    {"JOURNAL OF POLYMER SCIENCE PART B-POLYMER PHYSICS",
     "J POLYM SCI POL PHYS",
     "J. Polym. Sci. Pt. B-Polym. Phys.",
     "WILEY",
     "HOBOKEN",
     "111 RIVER ST, HOBOKEN 07030-5774, NJ USA",
     "0887-6266",
     {176}},
    {"PHYSICAL REVIEW LETTERS",
     "PHYS REV LETT",
     "Phys. Rev. Lett.",
     "AMER PHYSICAL SOC",
     "COLLEGE PK",
     "ONE PHYSICS ELLIPSE, COLLEGE PK, MD 20740-3844 USA",
     "0031-9007",
     {169}},
    {"NANO LETTERS",
     "NANO LETT",
     "Nano Lett.",
     "AMER CHEMICAL SOC",
     "WASHINGTON",
     "1155 16TH ST, NW, WASHINGTON, DC 20036 USA",
     "1530-6984",
     {31, 143, 121, 164, 166}},
    {"RESEARCH EVALUATION",
     "RES EVALUAT",
     "Res. Eval.",
     "OXFORD UNIV PRESS",
     "OXFORD",
     "GREAT CLARENDON ST, OXFORD OX2 6DP, ENGLAND",
     "0958-2029",
     {107}},
    {"MINERVA",
     "MINERVA",
     "Minerva",
     "SPRINGER",
     "DORDRECHT",
     "VAN GODEWIJCKSTRAAT 30, 3311 GZ DORDRECHT, NETHERLANDS",
     "0026-4695",
     {54, 99, 201}},
    {"WATER RESEARCH",
     "WATER RES",
     "Water Res.",
     "PERGAMON-ELSEVIER SCIENCE LTD",
     "OXFORD",
     "THE BOULEVARD, LANGFORD LANE, KIDLINGTON, OXFORD OX5 1GB, ENGLAND",
     "0043-1354",
     {64, 66, 76, 222}},
    {"ENVIRONMENT & PLANNING A",
     "ENVIRON PLANN A",
     "Environ. Plan. A",
     "PION LTD",
     "LONDON",
     "207 BRONDESBURY PARK, LONDON NW2 5JN, ENGLAND",
     "0308-518X",
     {76, 89, 173}},
    {"PSYCHOLOGICAL SCIENCE",
     "PSYCHOL SCI",
     "Psychol. Sci.",
     "SAGE PUBLICATIONS INC",
     "THOUSAND OAKS",
     "2455 TELLER RD, THOUSAND OAKS, CA 91320 USA",
     "0956-7976",
     {187}},
    {"JOURNAL OF RESEARCH & PRACTICE IN INFORMATION TECHNOLOGY",
     "J RES PRACT INF TECH",
     "J. Res. Pract. Inf. Technol.",
     "AUSTRALIAN COMPUTER SOC INC",
     "DARLINGHURST",
     "LEVEL 3, 160 CLARENCE ST, SYDNEY, NSW 2000, AUSTRALIA",
     "1443-458X",
     {39, 42}},
};

// Literals without a comma between them join into one, so this list has three entries.
const std::vector<std::string_view> kSeries = {"Lecture Notes in Computer Science",
                                               "Proceedings of the International "
                                               "Conference on Scientometrics and Informetrics",
                                               "Advances in Library "
                                               "Administration and Organization"};

// The fixed list of subject categories of the category profile.
using wos::kCategories;

// Research areas ("SC") for a category, a coarse grouping good enough here.
std::string ResearchArea(std::string_view category) {
  // The first match wins, so the order of the tests matters: a name with both "COMPUTER" and
  // "INFORMATION SCIENCE" counts as Computer Science, and one with both "PHYSICS" and "POLYMER" as
  // Physics. The search is for upper-case text, so the name has to come in before MixedCase has
  // changed it.
  if (category.find("COMPUTER") != std::string_view::npos) return "Computer Science";
  if (category.find("INFORMATION SCIENCE") != std::string_view::npos)
    return "Information Science & Library Science";
  if (category.find("PHYSICS") != std::string_view::npos) return "Physics";
  if (category.find("POLYMER") != std::string_view::npos) return "Polymer Science";
  if (category.find("CHEMISTRY") != std::string_view::npos) return "Chemistry";
  if (category.find("ENGINEERING") != std::string_view::npos) return "Engineering";
  if (category.find("PSYCHOLOGY") != std::string_view::npos) return "Psychology";
  if (category.find("MATERIALS") != std::string_view::npos) return "Materials Science";
  if (category.find("ENVIRONMENT") != std::string_view::npos)
    return "Environmental Sciences & Ecology";
  return "Science & Technology - Other Topics";
}

// "COMPUTER SCIENCE, THEORY & METHODS" -> "Computer Science, Theory & Methods".
std::string MixedCase(std::string_view upper) {
  std::string out(upper);
  // True when the next character begins a word and keeps its capital. A blank or a hyphen sets it
  // again, so "PART B-POLYMER" becomes "Part B-Polymer"; short words get no exception, and "OF"
  // becomes "Of".
  bool start = true;
  for (char& c : out) {
    if (!start) c = wos::AsciiLower(c);
    start = (c == ' ' || c == '-');
  }
  return out;
}

// ---------------------------------------------------------------------------
// Institutions.

struct Place {
  // City and country together identify a place, as Cambridge appears both in England and in the
  // USA. City is also what replaces the "%" in a name pattern.
  const char* city;
  const char* country;
  const char* state;  // US state code, "" elsewhere
  // Filled together with state; Address reads it only for a place that has a state.
  const char* zip;
};

// Institutions keep pointers into this list, so it must stay unchanged while the program runs. Its
// order also decides which names BuildInstitutions makes first, and so which ones a short list
// contains.
const std::vector<Place> kPlaces = {
    {"Amsterdam", "Netherlands", "", ""},
    {"Leiden", "Netherlands", "", ""},
    {"Utrecht", "Netherlands", "", ""},
    {"Berlin", "Germany", "", ""},
    {"Munich", "Germany", "", ""},
    {"Heidelberg", "Germany", "", ""},
    {"London", "England", "", ""},
    {"Oxford", "England", "", ""},
    {"Cambridge", "England", "", ""},
    {"Edinburgh", "Scotland", "", ""},
    {"Paris", "France", "", ""},
    {"Lyon", "France", "", ""},
    {"Madrid", "Spain", "", ""},
    {"Barcelona", "Spain", "", ""},
    {"Rome", "Italy", "", ""},
    {"Milan", "Italy", "", ""},
    {"Vienna", "Austria", "", ""},
    {"Zurich", "Switzerland", "", ""},
    {"Leuven", "Belgium", "", ""},
    {"Copenhagen", "Denmark", "", ""},
    {"Stockholm", "Sweden", "", ""},
    {"Helsinki", "Finland", "", ""},
    {"Oslo", "Norway", "", ""},
    {"Warsaw", "Poland", "", ""},
    {"Prague", "Czech Republic", "", ""},
    {"Budapest", "Hungary", "", ""},
    {"Moscow", "Russia", "", ""},
    {"Beijing", "Peoples R China", "", ""},
    {"Shanghai", "Peoples R China", "", ""},
    {"Wuhan", "Peoples R China", "", ""},
    {"Tokyo", "Japan", "", ""},
    {"Kyoto", "Japan", "", ""},
    {"Seoul", "South Korea", "", ""},
    {"Singapore", "Singapore", "", ""},
    {"Sydney", "Australia", "", ""},
    {"Melbourne", "Australia", "", ""},
    {"Toronto", "Canada", "", ""},
    {"Montreal", "Canada", "", ""},
    {"Sao Paulo", "Brazil", "", ""},
    {"Mexico City", "Mexico", "", ""},
    {"Santiago", "Chile", "", ""},
    {"Delhi", "India", "", ""},
    {"Bangalore", "India", "", ""},
    {"Tehran", "Iran", "", ""},
    {"Istanbul", "Turkey", "", ""},
    {"Cairo", "Egypt", "", ""},
    {"Cape Town", "South Africa", "", ""},
    {"Luxembourg", "Luxembourg", "", ""},
    {"Stanford", "USA", "CA", "94305"},
    {"Berkeley", "USA", "CA", "94720"},
    {"Los Angeles", "USA", "CA", "90095"},
    {"Cambridge", "USA", "MA", "02139"},
    {"Boston", "USA", "MA", "02115"},
    {"New York", "USA", "NY", "10027"},
    {"Chicago", "USA", "IL", "60637"},
    {"Atlanta", "USA", "GA", "30332"},
    {"Seattle", "USA", "WA", "98195"},
    {"Austin", "USA", "TX", "78712"},
    {"Ann Arbor", "USA", "MI", "48109"},
    {"Bloomington", "USA", "IN", "47405"},
    {"Philadelphia", "USA", "PA", "19104"},
    {"Pittsburgh", "USA", "PA", "15213"},
    {"College Stn", "USA", "TX", "77843"},
    {"Murray Hill", "USA", "NJ", "07974"},
};

// Returns a reference into kPlaces, not a copy, so that the caller can keep its address. A pair
// that is not in the list yields the first place, Amsterdam, without any message; check the
// spelling when adding a fixed institution.
const Place& FindPlace(std::string_view city, std::string_view country) {
  for (const Place& p : kPlaces) {
    if (city == p.city && country == p.country) return p;
  }
  return kPlaces.front();
}

struct Institution {
  std::string name;
  // Points into kPlaces and is not owned; it is valid for the whole run.
  const Place* place;
};

// Names that every list starts with: an apostrophe, an "&", an upper-case
// name, and a few frequent ones.
struct FixedInstitution {
  const char* name;
  const char* city;
  const char* country;
};
// The order counts twice: SkewedPicker gives the front entries the highest weight, and with K
// below 20 only the first K of them are used. City and country must match an entry of kPlaces
// exactly.
const std::vector<FixedInstitution> kFixedInstitutions = {
    {"Univ Amsterdam", "Amsterdam", "Netherlands"},
    {"MAX PLANCK INST", "Munich", "Germany"},
    {"Texas A&M Univ", "College Stn", "USA"},
    {"King's Coll London", "London", "England"},
    {"Leiden Univ", "Leiden", "Netherlands"},
    {"Harvard Univ", "Cambridge", "USA"},
    {"Stanford Univ", "Stanford", "USA"},
    {"Univ Oxford", "Oxford", "England"},
    {"Chinese Acad Sci", "Beijing", "Peoples R China"},
    {"CNRS", "Paris", "France"},
    {"MIT", "Cambridge", "USA"},
    {"Katholieke Univ Leuven", "Leuven", "Belgium"},
    {"Natl Univ Singapore", "Singapore", "Singapore"},
    {"Univ Toronto", "Toronto", "Canada"},
    {"ETH", "Zurich", "Switzerland"},
    {"Univ Calif Berkeley", "Berkeley", "USA"},
    {"Indiana Univ", "Bloomington", "USA"},
    {"Georgia Inst Technol", "Atlanta", "USA"},
    {"Univ Luxembourg", "Luxembourg", "Luxembourg"},
    {"AT&T Bell Labs", "Murray Hill", "USA"},
};

// Patterns for the further names: "%" stands for the city.
const std::vector<std::string_view> kNamePatterns = {
    "Univ %",           "% Univ",         "Tech Univ %",
    "% Med Ctr",        "% Inst Technol", "Natl Res Council %",
    "Free Univ %",      "% Sch Econ",     "Polytech Univ %",
    "% Childrens Hosp", "Acad Sci %",     "% Business Sch"};

// Upper case without blanks and "&": two names with the same key would give
// the same institution name after the import's normalisation.
std::string NameKey(std::string_view name) {
  // "AT&T Bell Labs" gives "ATTBELLLABS". The key serves for comparison only; the list keeps the
  // name as it was spelled.
  std::string key;
  for (char c : name) {
    if (c == ' ' || c == '&') continue;
    key += wos::AsciiUpper(c);
  }
  return key;
}

// Returns exactly count names, on which the picker and the record index rely. Names arrive in the
// same order whatever the count, so a shorter list is the beginning of a longer one and raising K
// leaves the earlier institutions in place.
std::vector<Institution> BuildInstitutions(int count) {
  std::vector<Institution> list;
  std::set<std::string> keys;
  auto add = [&](std::string name, const Place* place) {
    // Once the list is full, further calls do nothing, so the loops below need no exit of their
    // own in mid-round.
    if (static_cast<int>(list.size()) >= count) return;
    // The first holder of a key keeps it. A city that occurs twice, such as Cambridge, therefore
    // gives one institution per pattern and not two.
    if (!keys.insert(NameKey(name)).second) return;
    list.push_back({std::move(name), place});
  };
  for (const FixedInstitution& f : kFixedInstitutions) {
    add(f.name, &FindPlace(f.city, f.country));
  }
  // Further names: every pattern with every place, places and patterns
  // interleaved so that a short list is varied; then numbered campuses
  // ("Univ Paris 3") for as many as asked.
  const size_t places = kPlaces.size(), patterns = kNamePatterns.size();
  // One round offers 64 places times 12 patterns, or 768 names, less those already taken. Each
  // further round adds a new number to the names, so new ones keep coming and the loop reaches any
  // count.
  for (int round = 0; static_cast<int>(list.size()) < count; ++round) {
    for (size_t j = 0; j < places * patterns; ++j) {
      const Place& place = kPlaces[j % places];
      // The place changes at every step and the pattern shifts by one after each pass over the
      // places, so a round meets every pair once. j = 0 gives "Univ Amsterdam" and j = 1 "Leiden
      // Univ", both already in the fixed list and skipped; j = 2 gives "Tech Univ Utrecht". At j =
      // 64 Amsterdam returns with pattern 1 as "Amsterdam Univ".
      std::string name(kNamePatterns[(j % places + j / places) % patterns]);
      // Each pattern must contain a "%": without one, find returns npos and replace throws.
      name.replace(name.find('%'), 1, place.city);
      // The first round has no number, so the second, with round = 1, starts at 2.
      if (round > 0) name += " " + std::to_string(round + 1);
      add(std::move(name), &place);
    }
  }
  return list;
}

// Zipf-like choice: institution i has weight 1 / (i + 1).
class SkewedPicker {
 public:
  explicit SkewedPicker(int count) {
    // Keeps running sums of the weights, which Pick can search by halving. For count = 3 they are
    // 1, 1.5 and 1.833, so institution 0 gets 1 / 1.833, or about 55 percent of the draws. The
    // count must be above zero, since Pick reads the last sum.
    double total = 0;
    for (int i = 0; i < count; ++i) {
      total += 1.0 / (i + 1);
      cumulative_.push_back(total);
    }
  }
  int Pick(Rng& rng) const {
    // Finds the first running sum above u. With sums 1, 1.5 and 1.833 and u = 1.2, mid = 1 lowers
    // hi to 1, then mid = 0 raises lo to 1, and the answer is 1. As hi starts at the last index
    // and not behind it, the result is a valid index in any case.
    const double u = rng.Unit() * cumulative_.back();
    size_t lo = 0, hi = cumulative_.size() - 1;
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (cumulative_[mid] > u) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return static_cast<int>(lo);
  }

 private:
  std::vector<double> cumulative_;
};

// The second part of each address. The entries contain no comma, so the parts of an address keep
// their positions.
const Words kDepartments = {"Dept Phys",     "Dept Comp Sci",       "Amsterdam Sch Commun Res",
                            "Dept Chem",     "Sch Business",        "Ctr Sci & Technol Studies",
                            "Fac Med",       "Inst Informat",       "Dept Polymer Sci & Engn",
                            "Dept Econ",     "Sch Informat & Comp", "Dept Math",
                            "Dept Sociol",   "Lab Mol Biol",        "Dept Elect Engn",
                            "Grad Sch Educ", "Dept Psychol",        "Ctr Res Innovat",
                            "Div Mat Sci",   "Dept Environm Sci",   "Sch Publ Hlth"};

// ---------------------------------------------------------------------------
// Output: a buffer written in large chunks.

class Output {
 public:
  // The file is borrowed: this class writes to it but does not close it. eol_ views a string
  // literal, which lives as long as the program.
  Output(FILE* file, bool crlf) : file_(file), eol_(crlf ? "\r\n" : "\n") {
    // A chunk is written out once a line has taken the buffer past kChunk. The extra 65536 bytes
    // leave room for that line, up to the 60000 characters of a long abstract, without a new
    // allocation.
    buffer_.reserve(kChunk + 65536);
  }
  // A safety net for text that is still buffered. An error found here can no longer be asked for,
  // so main calls Flush itself before it reads failed().
  ~Output() { Flush(); }

  // A tag line, or a continuation line when `tag` is empty.
  void Line(std::string_view tag, std::string_view value) {
    buffer_.append(tag.empty() ? std::string_view("   ") : tag);
    // With two-letter tags this blank puts the text in the fourth column, level with the three
    // blanks of a continuation line. An empty value gets no blank, so "ER" stands alone on its
    // line.
    if (!tag.empty() && !value.empty()) buffer_ += ' ';
    buffer_.append(value);
    EndLine();
  }
  // Adds neither a line end nor a check of the buffer size; it suits short pieces such as the
  // byte-order mark.
  void Raw(std::string_view text) { buffer_.append(text); }
  void EndLine() {
    buffer_.append(eol_);
    // The check comes after the line end, so regular writes to the file hold whole lines.
    if (buffer_.size() >= kChunk) Flush();
  }
  void Flush() {
    if (buffer_.empty()) return;
    // A short write sets failed_, which stays set for the rest of the run, and the work goes on;
    // the caller asks for the result at the end.
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      failed_ = true;
    }
    // Counted and cleared even after a failed write. This keeps the buffer bounded, and total()
    // goes on growing, so a run with --bytes still ends when the disk is full.
    written_ += buffer_.size();
    buffer_.clear();
  }
  // Includes what is still in the buffer, so the size test for --bytes is exact after each record
  // and does not move in steps of a chunk.
  uint64_t total() const { return written_ + buffer_.size(); }
  bool failed() const { return failed_; }

 private:
  static constexpr size_t kChunk = 1 << 20;
  FILE* file_;
  std::string_view eol_;
  std::string buffer_;
  uint64_t written_ = 0;
  bool failed_ = false;
};

// Writes `text` as a tag line and continuation lines, wrapped at blanks so
// that no line holds more than about `width` characters of text.
void Wrapped(Output& out, std::string_view tag, std::string_view text, size_t width = 70) {
  // Stays true until a line has been written; it selects the tag for the first line and three
  // blanks for the others.
  bool first = true;
  while (!text.empty()) {
    size_t cut = text.size();
    if (cut > width) {
      // A blank at position width still leaves exactly width characters before it. "thin films of
      // polymer" with width 10 breaks at position 10 into "thin films" and "of polymer". When no
      // blank lies in reach, or just one at the very start, the line runs on to the next blank or
      // to the end, so a long word stays whole. A cut of 0 would remove nothing and the loop would
      // not end.
      cut = text.rfind(' ', width);
      if (cut == std::string_view::npos || cut == 0) cut = text.find(' ', width);
      if (cut == std::string_view::npos) cut = text.size();
    }
    out.Line(first ? tag : "", text.substr(0, cut));
    first = false;
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  // An empty text still produces its line, with the bare tag.
  if (first) out.Line(tag, "");
}

// ---------------------------------------------------------------------------
// One record.

struct Options {
  // -1 means that the option was not given. It differs from 0, which asks for a download with
  // header and end mark but no records.
  int64_t records = -1;
  uint64_t seed = 1;
  int institutions = 200;
  bool crlf = true;
  bool bom = false;
  bool noise = false;
  // 0 means no size limit, and the number of records decides; any other value takes precedence
  // over records.
  uint64_t bytes = 0;
  // Null selects standard output. Otherwise it points to the argument text from the command line,
  // which is not copied.
  const char* out = nullptr;
};

// One person in the three spellings a record needs: short_name for AU and RP, full_name for AF and
// the groups in C1, and email for EM. email holds only the part before the "@"; Write adds the
// domain.
struct Author {
  std::string short_name;  // "Smith, J"
  std::string full_name;   // "Smith, John"
  std::string email;
};

// The result is text and keeps leading zeros, so it has exactly count characters.
std::string Digits(Rng& rng, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('0' + rng.Below(10));
  return s;
}

std::string Capitalised(std::string word) {
  if (!word.empty()) word[0] = wos::AsciiUpper(word[0]);
  return word;
}

std::string LowerAscii(std::string s) {
  for (char& c : s) c = wos::AsciiLower(c);
  return s;
}

// Holds what lasts over the whole run: one random stream shared by all parts of a record, the
// institutions and the picker for them. Write makes one record and must be called with 0, 1, 2 and
// so on for the institutions to be covered. Because every draw moves the common stream, adding or
// moving one changes the rest of the output for that seed.
class RecordWriter {
 public:
  // Options and output are kept by reference and must outlive the writer. The list and the picker
  // are built from the same count, so a picked index fits institutions_.
  RecordWriter(const Options& options, Output& out)
      : options_(options),
        out_(out),
        rng_(options.seed),
        institutions_(BuildInstitutions(options.institutions)),
        picker_(options.institutions) {}

  void Write(int64_t index);

 private:
  std::vector<Author> MakeAuthors(int64_t index);
  std::vector<int> PickInstitutions(int64_t index);
  std::string Sentence(const Words& words, int min_words, int max_words);
  std::string KeywordList(int min_count, int max_count, bool upper);
  std::string Address(const Institution& inst);
  void WriteTitle(int64_t index);
  void WriteAbstract(int64_t index);
  void WriteAddresses(const std::vector<Author>& authors, const std::vector<int>& insts);
  void WriteReferences(int count);
  std::string Reference();
  void WriteSourceFields(const Journal& journal, int references);
  void WriteCategories(const Journal& journal);

  const Options& options_;
  Output& out_;
  Rng rng_;
  std::vector<Institution> institutions_;
  SkewedPicker picker_;
  // Filled by WriteAddresses and read by Write afterwards. The texts have no final full stop, as
  // the RP line adds its own.
  std::vector<std::string> addresses_;  // the current record's, for RP
};

std::vector<Author> RecordWriter::MakeAuthors(int64_t index) {
  // The count is 1 to 10 and an upper limit, because a repeated short name is skipped below. The
  // first author cannot be a repeat, so the list is never empty; WriteAddresses and the RP line
  // rely on that.
  const int count = 1 + PickWeighted(rng_, {20, 25, 20, 12, 8, 6, 4, 2, 2, 1});
  std::vector<Author> authors;
  std::set<std::string> seen;
  for (int i = 0; i < count; ++i) {
    // Without --noise the condition stops at once and draws no number. With it, the first author
    // of every tenth record gets a non-ASCII name for certain, so even a small file contains some.
    const bool noisy = options_.noise && (rng_.Percent(15) || (index % 10 == 0 && i == 0));
    const std::string& surname = noisy ? rng_.Pick(kNoisySurnames) : rng_.Pick(kSurnames);
    const std::string& given = rng_.Pick(kGivenNames);
    // Drawn even if no middle initial is used, so an author without one uses up as many numbers as
    // an author with one.
    const std::string& middle = rng_.Pick(kGivenNames);
    const bool has_middle = rng_.Percent(30);
    Author a;
    a.short_name = surname + ", " + given[0] + (has_middle ? std::string(1, middle[0]) : "");
    // Two people may share a surname and initials; the second is dropped so that a record does not
    // list the same AU name twice.
    if (!seen.insert(a.short_name).second) continue;
    a.full_name =
        surname + ", " + given + (has_middle ? " " + std::string(1, middle[0]) + "." : "");
    a.email = LowerAscii(std::string(1, given[0]) + "." + surname);
    for (char& c : a.email) {
      // Works byte by byte: "O'Brien" with the initial J becomes "j.o_brien", and the two bytes of
      // the "\xC3\xBC" in a noisy surname become two underscores.
      if (c == ' ' || c == '\'' || static_cast<unsigned char>(c) >= 0x80) c = '_';
    }
    authors.push_back(std::move(a));
  }
  return authors;
}

std::vector<int> RecordWriter::PickInstitutions(int64_t index) {
  const int count = 1 + PickWeighted(rng_, {40, 25, 15, 10, 6, 4});
  std::vector<int> insts;
  // Gives record i its institution i. This entry comes first and counts towards the total, so it
  // is present even when the count is 1; later records draw all their institutions from the
  // picker.
  if (index < options_.institutions) insts.push_back(static_cast<int>(index));
  while (static_cast<int>(insts.size()) < count) insts.push_back(picker_.Pick(rng_));
  // The covering institution need not always come first.
  if (insts.size() > 1) std::swap(insts[0], insts[rng_.Below(insts.size())]);
  return insts;
}

std::string RecordWriter::Sentence(const Words& words, int min_words, int max_words) {
  // Words are joined by single blanks and may repeat. No full stop is added, because titles have
  // none; callers that need one append it.
  const int count = rng_.Range(min_words, max_words);
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i > 0) s += ' ';
    s += rng_.Pick(words);
  }
  return Capitalised(s);
}

// Distinct keywords joined by "; ", in upper case for the "ID" list.
std::string RecordWriter::KeywordList(int min_count, int max_count, bool upper) {
  const int count = rng_.Range(min_count, max_count);
  std::set<std::string> seen;
  std::string list;
  for (int i = 0; i < count; ++i) {
    std::string k = rng_.Pick(kKeywords);
    // A repeated keyword is skipped and not replaced, so the list can be shorter than min_count.
    // It holds at least one entry, as the first draw is always new.
    if (!seen.insert(k).second) continue;
    for (char& c : k) {
      if (upper) c = wos::AsciiUpper(c);
    }
    list += (list.empty() ? "" : "; ") + k;
  }
  return list;
}

// Gives "Harvard Univ, Dept Math, Cambridge, MA 02139 USA" for a place with a state and "Leiden
// Univ, Dept Math, Leiden, Netherlands" for others. The institution has to stay in front, since
// the first comma part is taken as its name. The full stop is left to the callers.
std::string RecordWriter::Address(const Institution& inst) {
  std::string a = inst.name + ", " + rng_.Pick(kDepartments) + ", " + inst.place->city + ", ";
  if (inst.place->state[0] != '\0') {
    a += std::string(inst.place->state) + " " + inst.place->zip + " USA";
  } else {
    a += inst.place->country;
  }
  return a;
}

void RecordWriter::WriteTitle(int64_t index) {
  std::string title = Sentence(kTitleWords, 6, 24);
  // The added text is cut after "\xB6" because the "d" that follows is a hex digit and would
  // become part of the escape.
  if (options_.noise && rng_.Percent(20))
    title +=
        " in Schr\xC3\xB6"
        "dinger's na\xC3\xAFve sense";
  // Every tenth record gets the bytes for certain, the others in 5 of 100 cases. They go in before
  // Wrapped is called, so they count as text when the lines are broken.
  if (options_.noise && (index % 10 == 0 || rng_.Percent(5))) {
    // Stray bytes 255 and 254 inside a value.
    title.insert(title.size() / 2, rng_.Percent(50) ? "\xFF\xFE" : "\xFE");
  }
  Wrapped(out_, "TI", title);
}

void RecordWriter::WriteAbstract(int64_t index) {
  size_t length = static_cast<size_t>(rng_.Range(800, 2500));
  // Records 1, 26, 51 and so on are long for certain, so a file of two records already has a long
  // line. The normal length is drawn first in any case.
  if (options_.noise && (index % 25 == 1 || rng_.Percent(2))) {
    length = static_cast<size_t>(rng_.Range(20000, 60000));  // very long line
  }
  std::string ab;
  while (ab.size() < length) {
    if (!ab.empty()) ab += ' ';
    ab += Sentence(kAbstractWords, 8, 25) + ".";
  }
  // The loop has made at least length characters, so this only cuts, possibly in the middle of a
  // word. Blanks at the new end are removed, then the last character is replaced by a full stop.
  // The text is not empty here: the length is 800 or more and the first character is a letter, so
  // back() is valid.
  ab.resize(length);
  while (!ab.empty() && ab.back() == ' ') ab.pop_back();
  ab.back() = '.';
  out_.Line("AB", ab);
}

void RecordWriter::WriteAddresses(const std::vector<Author>& authors,
                                  const std::vector<int>& insts) {
  addresses_.clear();
  // Drawn once per record, so its addresses either all end in a full stop or all lack one.
  const bool period = rng_.Percent(70);
  // Marks the authors who already stand in a group. One author may be in several groups, as the
  // earlier addresses do not look at the marks.
  std::vector<bool> placed(authors.size(), false);
  for (size_t k = 0; k < insts.size(); ++k) {
    std::string address = Address(institutions_[static_cast<size_t>(insts[k])]);
    // Stored before the full stop is added; otherwise an address in the RP line could end in two.
    addresses_.push_back(address);
    if (period) address += ".";
    std::string line;
    // One address in ten has no author group in brackets.
    if (rng_.Percent(90)) {
      // Author group: one to three authors; the last address takes everyone
      // not yet placed.
      std::string group;
      for (size_t a = 0; a < authors.size(); ++a) {
        // Takes each author with a chance of 40 percent, but at the last address exactly those
        // without a mark. A record with one address therefore names all its authors in that group.
        const bool take = (k + 1 == insts.size()) ? !placed[a] : rng_.Percent(40);
        if (!take) continue;
        placed[a] = true;
        group += (group.empty() ? "" : "; ") + authors[a].full_name;
      }
      // Chance may choose nobody, or all may be placed before the last address. One author is then
      // named again, so that no empty brackets are written.
      if (group.empty()) group = authors[rng_.Below(authors.size())].full_name;
      line = "[" + group + "] ";
    }
    out_.Line(k == 0 ? "C1" : "", line + address);
  }
}

std::string RecordWriter::Reference() {
  const Journal& j = rng_.Pick(kJournals);
  // Journal and year are drawn before the kind, even though the first is not used by every kind.
  const std::string year = std::to_string(rng_.Range(1955, 2024));
  // Kind 0 is a plain journal reference, 1 has no author, 2 is a patent and 3 is a journal
  // reference with a DOI, at 70, 6, 4 and 20 percent.
  const int kind = PickWeighted(rng_, {70, 6, 4, 20});
  if (kind == 1) return year + ", WORLD DEV REP";  // no author, begins with the year
  std::string author = rng_.Pick(kSurnames) + " ";
  // A statement of its own, so that the surname is drawn before the initial.
  author += rng_.Pick(kGivenNames)[0];
  for (char& c : author) {
    // Cited names carry no apostrophe: "O'Brien J" becomes "O Brien J".
    if (c == '\'') c = ' ';
  }
  if (kind == 2) return author + ", " + year + ", " + Digits(rng_, 7);  // patent
  // Builds for example "Smith J, 1999, RES POLICY, V28, P117"; the appended parts are separate
  // statements, which keeps the order of the draws.
  std::string ref = author + ", " + year + ", " + j.j9 + ", V";
  ref += std::to_string(rng_.Range(1, 120)) + ", P";
  ref += std::to_string(rng_.Range(1, 3000));
  if (kind == 3) {
    std::string prefix;
    for (char c : LowerAscii(j.j9)) {
      // Skips blanks and stops at four letters, so "J INFORMETR" gives "jinf".
      if (c >= 'a' && c <= 'z' && prefix.size() < 4) prefix += c;
    }
    ref += ", DOI 10." + Digits(rng_, 4) + "/" + prefix + ".";
    ref += Digits(rng_, 6);
  }
  return ref;
}

void RecordWriter::WriteReferences(int count) {
  for (int i = 0; i < count; ++i) out_.Line(i == 0 ? "CR" : "", Reference());
}

void RecordWriter::WriteCategories(const Journal& journal) {
  std::string wc, sc;
  std::set<std::string> areas;
  for (int c : journal.categories) {
    // The positions in Journal count from 1, the array from 0.
    const std::string_view name = kCategories[static_cast<size_t>(c - 1)];
    wc += (wc.empty() ? "" : "; ") + MixedCase(name);
    const std::string area = ResearchArea(name);
    // Several categories can fall into the same area, which is then listed once, at the place of
    // its first category. SC can therefore have fewer entries than WC.
    if (areas.insert(area).second) sc += (sc.empty() ? "" : "; ") + area;
  }
  if (rng_.Percent(8)) wc += "; Green & Sustainable Science & Technology";  // not listed
  Wrapped(out_, "WC", wc);
  Wrapped(out_, "SC", sc);
}

void RecordWriter::WriteSourceFields(const Journal& journal, int references) {
  const int tc = static_cast<int>(rng_.Skewed() * 400);
  const int u1 = rng_.Range(0, 30);
  out_.Line("NR", std::to_string(references));
  out_.Line("TC", std::to_string(tc));
  // Drawn as an addition to TC, so Z9 is never the smaller number; U2 is built on U1 in the same
  // way.
  out_.Line("Z9", std::to_string(tc + rng_.Range(0, 5)));
  out_.Line("U1", std::to_string(u1));
  out_.Line("U2", std::to_string(u1 + rng_.Range(0, 60)));
  out_.Line("PU", journal.pu);
  out_.Line("PI", journal.pi);
  out_.Line("PA", journal.pa);
  out_.Line("SN", journal.sn);
  out_.Line("J9", journal.j9);
  out_.Line("JI", journal.ji);
  static const Words kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::string pd = rng_.Pick(kMonths);
  // Days stop at 28, which exists in every month.
  if (rng_.Percent(40)) pd += " " + std::to_string(rng_.Range(1, 28));
  const int bp = rng_.Range(1, 2900);
  const int pages = rng_.Range(3, 40);
  out_.Line("PD", pd);
  out_.Line("PY", std::to_string(rng_.Range(1995, 2024)));
  out_.Line("VL", std::to_string(rng_.Range(1, 120)));
  if (rng_.Percent(85)) out_.Line("IS", std::to_string(rng_.Range(1, 12)));
  out_.Line("BP", std::to_string(bp));
  // First and last page both count: from page 100 with 12 pages the last is 111, and PG agrees
  // with BP and EP.
  out_.Line("EP", std::to_string(bp + pages - 1));
  out_.Line("DI", "10." + Digits(rng_, 4) + "/" + Digits(rng_, 8));
  out_.Line("PG", std::to_string(pages));
}

// The order of the statements fixes the order of the tags as well as that of the random draws.
// Authors and institutions are drawn before the first line is written, because several later
// fields share them.
void RecordWriter::Write(int64_t index) {
  const std::vector<Author> authors = MakeAuthors(index);
  const std::vector<int> insts = PickInstitutions(index);
  const Journal& journal = rng_.Pick(kJournals);
  out_.Line("PT", rng_.Percent(90) ? "J" : "S");
  for (size_t i = 0; i < authors.size(); ++i) out_.Line(i == 0 ? "AU" : "", authors[i].short_name);
  for (size_t i = 0; i < authors.size(); ++i) out_.Line(i == 0 ? "AF" : "", authors[i].full_name);
  WriteTitle(index);
  Wrapped(out_, "SO", journal.so);
  if (rng_.Percent(10)) Wrapped(out_, "SE", rng_.Pick(kSeries));
  out_.Line("LA", rng_.Percent(92) ? "English" : (rng_.Percent(50) ? "German" : "Spanish"));
  out_.Line("DT",
            rng_.Percent(80) ? "Article" : (rng_.Percent(50) ? "Review" : "Proceedings Paper"));
  if (rng_.Percent(85)) Wrapped(out_, "DE", KeywordList(3, 7, false));
  // The keywords are drawn anew, so DE and ID may overlap.
  if (rng_.Percent(85)) Wrapped(out_, "ID", KeywordList(3, 10, true));
  WriteAbstract(index);
  // Must come before the RP line, which picks from the addresses_ that this call fills.
  WriteAddresses(authors, insts);
  if (rng_.Percent(30)) {
    std::string c3;
    for (int i : insts) c3 += (c3.empty() ? "" : "; ") + institutions_[static_cast<size_t>(i)].name;
    Wrapped(out_, "C3", c3);
  }
  const char* role = rng_.Percent(60) ? " (reprint author), " : " (corresponding author), ";
  // Both lists have at least one entry here: MakeAuthors returns one or more authors, and
  // PickInstitutions one or more institutions.
  const Author& reprint = authors[rng_.Below(authors.size())];
  std::string rp = reprint.short_name + role + addresses_[rng_.Below(addresses_.size())] + ".";
  // One in ten records with several addresses names a second contact, the first author with the
  // last address. This may be the same person as before.
  if (addresses_.size() > 1 && rng_.Percent(10)) {
    rp += "; " + authors[0].short_name + role + addresses_.back() + ".";
  }
  out_.Line("RP", rp);
  std::string em;
  // Lists at most the first three authors.
  for (size_t i = 0; i < authors.size() && i < 3; ++i) {
    em += (em.empty() ? "" : "; ") + authors[i].email + "@example.org";
  }
  Wrapped(out_, "EM", em);
  if (rng_.Percent(40)) {
    std::string fu = "National Science Foundation [" + Digits(rng_, 7);
    fu += "]; European Research Council [ERC-" + Digits(rng_, 6) + "]";
    Wrapped(out_, "FU", fu);
    Wrapped(out_, "FX", Sentence(kAbstractWords, 20, 60) + ".");
  }
  // Skewed() * 51 is cut to 0 .. 50, so a record has 10 to 60 references. The same number goes to
  // the NR line, which must equal the number of CR lines.
  const int references = 10 + static_cast<int>(rng_.Skewed() * 51);
  WriteReferences(references);
  WriteSourceFields(journal, references);
  WriteCategories(journal);
  // Two digits or letters are never drawn in one expression here, so the parts come from the
  // stream in the order in which they stand.
  std::string ga = Digits(rng_, 1);
  ga += static_cast<char>('A' + rng_.Below(26));
  ga += static_cast<char>('A' + rng_.Below(26));
  ga += Digits(rng_, 2);
  out_.Line("GA", ga);
  out_.Line("UT", "WOS:000" + Digits(rng_, 12));
  if (rng_.Percent(30)) out_.Line("PM", Digits(rng_, 8));
  out_.Line("ER", "");
  // The blank line that follows each record.
  out_.EndLine();
}

// ---------------------------------------------------------------------------
// Command line.

void Usage() {
  std::fputs(
      "usage: wosgen --records N [--seed S] [--institutions K] [--lf] [--bom]\n"
      "              [--noise] [--bytes B] [--out FILE]\n",
      stderr);
}

bool ParseCount(const char* text, uint64_t max, uint64_t* value) {
  // strtoull itself accepts leading blanks and a sign, and would turn "-1" into a huge number.
  // Asking for a digit first rules these out, along with an empty text and an option that has no
  // value after it.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old error must be
  // removed first. The test of *end rejects text after the digits, such as "12x".
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || v > max) return false;
  *value = v;
  return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  // A value that ParseCount refuses fails its branch, matches none of the others and ends in the
  // last else, so a bad value and an unknown option give the same result. Each accepted value
  // moves i on by one more. When an option is repeated, the last one counts.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    uint64_t v = 0;
    if (arg == "--lf") {
      o->crlf = false;
    } else if (arg == "--bom") {
      o->bom = true;
    } else if (arg == "--noise") {
      o->noise = true;
    } else if (arg == "--records" && ParseCount(next, 1ULL << 40, &v)) {
      o->records = static_cast<int64_t>(v), ++i;
    } else if (arg == "--seed" && ParseCount(next, UINT64_MAX, &v)) {
      o->seed = v, ++i;
    } else if (arg == "--institutions" && ParseCount(next, 100000, &v) && v > 0) {
      o->institutions = static_cast<int>(v), ++i;
    } else if (arg == "--bytes" && ParseCount(next, 1ULL << 44, &v)) {
      o->bytes = v, ++i;
    } else if (arg == "--out" && next != nullptr) {
      o->out = next, ++i;
    } else {
      return false;
    }
  }
  // One of the two must be given. "--bytes 0" alone is refused, because 0 means that no size was
  // set.
  return o->records >= 0 || o->bytes > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage();
    // Status 2 stands for a wrong command line, 1 for a failure to open or write the file.
    return 2;
  }
  // Binary mode, so that Windows does not turn LF into CR LF and both kinds of line end reach the
  // file as chosen.
  FILE* file = options.out != nullptr ? std::fopen(options.out, "wb") : stdout;
  if (file == nullptr) {
    std::perror(options.out);
    return 1;
  }
  bool failed = false;
  {
    Output out(file, options.crlf);
    if (options.bom) out.Raw("\xEF\xBB\xBF");
    out.Line("FN", "Clarivate Analytics Web of Science");
    out.Line("VR", "1.0");
    RecordWriter writer(options, out);
    // The size is tested between records, so the last record is complete and the file usually ends
    // somewhat above B. The header counts too: with --bytes 10 the FN line alone is enough and no
    // record is written.
    for (int64_t i = 0; options.bytes > 0 ? out.total() < options.bytes : i < options.records;
         ++i) {
      writer.Write(i);
    }
    out.Line("EF", "");
    // The last chunk is written here, before failed() is read; asked earlier, it would miss an
    // error in that chunk.
    out.Flush();
    failed = out.failed();
  }
  // The C library may hold data of its own, so an error such as a full disk can show up as late as
  // this call. Standard output is flushed and not closed.
  if (options.out != nullptr ? std::fclose(file) != 0 : std::fflush(file) != 0) failed = true;
  if (failed) {
    std::fputs("wosgen: write failed\n", stderr);
    return 1;
  }
  return 0;
}
