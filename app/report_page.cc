/*
 * Builds the page report.html as one string of HTML and writes it to the run's folder.
 * WriteReportPage has ReportPageInputOf gather the table counts, results, audit and options, and
 * ReportPage joins three sections made from them: inputs, statistics and networks. The section
 * builders only read that input, while gathering it also updates the audit kept in the run's
 * results. Names taken from the data pass through HtmlEscaped where they enter the markup; fixed
 * texts are written as ready HTML, with their entities in place.
 */
#include "app/report_page.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/collaboration_map.h"
#include "app/html_text.h"
#include "app/network_options.h"
#include "services/value.h"
#include "services/written_files.h"

namespace wos {

namespace {

// The tables the page counts, with what one record of each stands for.
struct CountedTable {
  // The file name without its ".dbf", which ReportPageInputOf adds; InputsSection matches on the
  // bare name.
  const char* table;
  const char* record;
};
// ReportPageInputOf walks this list, so it decides which files are looked for and in which order
// the page shows them. A table missing here is not counted, even if it stands in the folder.
constexpr CountedTable kCountedTables[] = {
    {"core", "publications"},
    {"au", "authors (AU lines)"},
    {"af", "full author names (AF lines)"},
    {"cs", "addresses"},
    {"csau", "author-address links"},
    {"cr", "cited references"},
    {"de", "author keywords"},
    {"id", "keywords"},
    {"wc", "subject categories"},
    {"words", "distinct institution names"},
    {"matrix", "publications with addresses (rows of the matrix)"},
};

// Between the two names of a pair.
constexpr const char* kDash = " \xE2\x80\x93 ";

// The institution limit of the analysis (the matrix takes no more names).
constexpr int64_t kInstitutionLimit = 1022;

// The class names n, lists, note and stop are written by the builders below, so a rename has to be
// made in both places. For map names, the white stroke is painted under the fill and keeps the
// text readable across lines.
const char kStyle[] =
    "body{font-family:system-ui,sans-serif;margin:1.5em auto;max-width:68em;padding:0 1em;"
    "color:#222;line-height:1.4}"
    "h1{font-size:1.6em}h2{margin-top:1.6em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "th,td{padding:.15em .6em;border-bottom:1px solid #eee;text-align:left}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    ".lists{display:flex;flex-wrap:wrap;gap:0 2em}.lists table{font-size:.88em}"
    ".note{color:#555}.stop{background:#fff4e0;border:1px solid #e0b060;padding:.5em}"
    "svg.map{width:100%;height:auto;border:1px solid #ddd;background:#fcfcfc}"
    "svg.map line{stroke:#4a6fa5}"
    "svg.map circle{fill:#d9603b;fill-opacity:.85;stroke:#fff;stroke-width:1}"
    "svg.map text{font-size:11px;fill:#222;paint-order:stroke;stroke:#fff;stroke-width:3px;"
    "stroke-linejoin:round}";

std::string Count(int64_t n) { return std::to_string(n); }

// The report screen's number text: three decimals.
std::string ReportText(double x) { return LTRIM(STR(Number::Float(x, 6), 6, 3)); }

// Cell escapes its text, but NumberCell does not: its callers pass digits or ready markup, such as
// the "&lt;" of the Pearson range. Text from the data must go through Cell or be escaped first.
std::string Cell(const std::string& text) { return "<td>" + HtmlEscaped(text) + "</td>"; }
std::string NumberCell(const std::string& text) { return "<td class=\"n\">" + text + "</td>"; }
// Takes ready HTML, so a caller escapes what it puts in. Without a class name the paragraph
// carries no class attribute.
std::string Paragraph(const std::string& html, const char* cls = nullptr) {
  return cls == nullptr ? "<p>" + html + "</p>\n"
                        : "<p class=\"" + std::string(cls) + "\">" + html + "</p>\n";
}

// The names go in unescaped, which suits the literals passed here.
std::string HeadRow(std::initializer_list<const char*> names) {
  std::string row = "<thead><tr>";
  for (const char* name : names) row += std::string("<th>") + name + "</th>";
  return row + "</tr></thead>\n";
}

// One row per input file of the audit.
std::string InputRows(const AuditCounts& audit) {
  // The same count has two meanings: in a merged run the repeated records were dropped, otherwise
  // they are still in the data, and the column heading says which.
  std::string html =
      "<table id=\"downloads\">\n" +
      HeadRow({"file", "records", audit.merged ? "duplicates dropped" : "duplicates", "without UT",
               "without authors", "without any address", "addresses without an author group"}) +
      "<tbody>\n";
  for (const InputCounts& in : audit.inputs) {
    html += "<tr>" + Cell(in.file) + NumberCell(Count(in.records)) +
            NumberCell(Count(in.duplicates)) + NumberCell(Count(in.without_ut)) +
            NumberCell(Count(in.without_authors)) + NumberCell(Count(in.without_address)) +
            NumberCell(Count(in.addresses_without_group)) + "</tr>\n";
  }
  return html + "</tbody></table>\n";
}

std::string AuditPart(const AuditCounts& audit) {
  std::string html;
  // No inputs means that the run analysed tables that were already there. The table of found
  // counts below does not depend on this and can still appear.
  if (audit.inputs.empty()) {
    html += Paragraph(
        "No download was imported in this run: the tables of an earlier run were "
        "analysed.");
  } else {
    html += Paragraph(audit.merged ? Count(static_cast<int64_t>(audit.inputs.size())) +
                                         " downloads merged into data.txt (a record repeated by "
                                         "its UT is dropped):"
                                   : "The download data.txt as it is (repeated records are "
                                     "counted but kept):");
    html += InputRows(audit);
  }
  struct Found {
    const char* id;
    const char* what;
    int64_t count;
  };
  const Found found[] = {
      {"institutions", "Institutions found", audit.institutions},
      {"countries", "Countries found", audit.countries},
      {"publications-without-address", "Publications without an address",
       audit.publications_without_address},
  };
  std::string rows;
  for (const Found& f : found) {
    // A negative count stands for one that was not taken and gets no row; a count of 0 is a result
    // and is shown.
    if (f.count < 0) continue;
    rows += "<tr id=\"found-" + std::string(f.id) + "\"><th>" + f.what + "</th>" +
            NumberCell(Count(f.count)) + "</tr>\n";
  }
  // The table is wrapped around the rows only when there are some, so the page never holds an
  // empty one.
  if (!rows.empty()) html += "<table id=\"found\">\n<tbody>\n" + rows + "</tbody></table>\n";
  return html;
}

std::string InputsSection(const ReportPageInput& input) {
  std::string html = "<section id=\"inputs\">\n<h2>Inputs</h2>\n" + AuditPart(input.audit);
  // The section is closed here as well, after the audit part, so the page's markup stays balanced
  // when no table was found.
  if (input.tables.empty()) {
    return html + Paragraph("There are no tables in the folder.") + "</section>\n";
  }
  html += Paragraph("The tables of the run&#39;s folder, with their record counts:");
  html += "<table id=\"tables\">\n" + HeadRow({"table", "records", "one record per"}) + "<tbody>\n";
  for (const FolderTable& t : input.tables) {
    // Stays empty for a table that kCountedTables does not describe; the row is still written with
    // its count.
    const char* record = "";
    for (const CountedTable& c : kCountedTables) {
      if (t.table == c.table) record = c.record;
    }
    html += "<tr>" + Cell(t.table) + NumberCell(Count(t.records)) + Cell(record) + "</tr>\n";
  }
  return html + "</tbody></table>\n</section>\n";
}

// The pointer leads into input.tables and holds only as long as that vector is unchanged; null
// when the table is not in the list.
const FolderTable* FindTable(const ReportPageInput& input, const char* name) {
  for (const FolderTable& t : input.tables) {
    if (t.table == name) return &t;
  }
  return nullptr;
}

// What ended the run early, if anything.
std::string StopNote(const ReportPageInput& input) {
  // The causes are tested from the particular to the general: the institution limit, no addresses,
  // a column of zeros, and last the mere absence of statistics. Moving the last test up would hide
  // the others, since a run stopped early can lack statistics too. An empty string means that the
  // final report was reached.
  const RunResults* r = input.results;
  const EarlyEnd why = r == nullptr ? EarlyEnd::kNone : r->early_end;
  // Either sign of the limit is enough, the flag or the recorded early end.
  if (r != nullptr && (r->limit_stop || why == EarlyEnd::kInstitutionLimit)) {
    // The words table holds one record per distinct institution name, so its count is the number
    // that passed the limit. Without the table the sentence is written without a number.
    const FolderTable* words = FindTable(input, "words");
    const std::string names = words != nullptr ? Count(words->records) + " " : "";
    // Networks can exist although the analysis stopped, and the reader is then told why lists and
    // maps still follow.
    const std::string below = r->networks.empty() ? ""
                                                  : " The lists and maps below come from the "
                                                    "network step, which has no such limit.";
    return Paragraph("The run stopped at the institution limit: the addresses name " + names +
                         "distinct institutions, more than the analysis takes (" +
                         Count(kInstitutionLimit) +
                         "), so no matrix, co-occurrence or cosine tables and no statistics "
                         "were made in this run." +
                         below,
                     "stop");
  }
  if (why == EarlyEnd::kNoAddresses) {
    return Paragraph("The publications have no addresses: there is nothing to analyse.", "stop");
  }
  if (why == EarlyEnd::kZeroColumn) {
    return Paragraph(
        "The analysis stopped at a column of zeros (two institution names that agree "
        "in their first 50 characters share one variable; the screen named it), so "
        "the statistics and the analysis&#39;s export files were not made.",
        "stop");
  }
  // Missing results end up here too, because a null pointer leaves the early end at kNone above.
  if (r == nullptr || !r->statistics) {
    return Paragraph(
        "The analysis stopped before its final report, so the statistics are "
        "missing.",
        "stop");
  }
  return "";
}

// All four texts go in as they are, so value and meaning may hold entities and must already be
// escaped where needed.
std::string StatisticRow(const char* id, const char* what, const std::string& value,
                         const std::string& meaning) {
  return "<tr id=\"" + std::string(id) + "\"><th>" + what + "</th>" + NumberCell(value) + "<td>" +
         meaning + "</td></tr>\n";
}

std::string StatisticsSection(const ReportPageInput& input) {
  std::string html = "<section id=\"statistics\">\n<h2>Statistics of the final report</h2>\n";
  html += StopNote(input);
  // Without statistics the section consists of its heading and the stop note, and is closed here.
  if (input.results == nullptr || !input.results->statistics) return html + "</section>\n";
  const ReportStatistics& s = *input.results->statistics;
  html += Paragraph("Over " + Count(s.institutions) + " institutions and " + Count(s.publications) +
                    " publications with addresses.");
  html += "<table id=\"report\">\n<tbody>\n";
  html += StatisticRow("mean-cosine", "Mean cosine", ReportText(s.mean_cosine),
                       "The mean cosine over all pairs of institutions, the pairs that never "
                       "publish together counted with their cosine of 0: how densely the "
                       "institutions of this set collaborate as a whole.");
  html += StatisticRow("mean-positive-cosine", "Mean cosine without zeros",
                       ReportText(s.mean_positive_cosine),
                       "The mean over the pairs that share at least one publication (cosine "
                       "&gt; 0): how strongly the institutions that do collaborate are tied.");
  html += StatisticRow("pearson-range", "Pearson&#39;s r = 0",
                       ReportText(s.lower) + " &lt; cosine &lt; " + ReportText(s.upper),
                       "Within this range of the cosine, Pearson&#39;s correlation between two "
                       "institutions&#39; columns can be zero; a cosine above the upper bound "
                       "goes with a positive correlation, so it is a threshold for drawing the "
                       "cosine network. " +
                           HtmlEscaped("(Vrant & Kravenhusen, JASIST, 2009.) "));
  return html + "</tbody></table>\n</section>\n";
}

// The indexes of the first `top` of `items` by `key` (descending), ties in
// their order.
template <typename Item, typename Key>
std::vector<int32_t> TopIndexes(const std::vector<Item>& items, size_t top, Key key) {
  // Indexes are sorted instead of the items, so the network keeps its order and edges can go on
  // naming nodes by position.
  std::vector<int32_t> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  // Keeps the middle iterator of the partial sort inside the vector when fewer items exist than
  // were asked for.
  top = std::min(top, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(top), order.end(),
                    [&](int32_t a, int32_t b) {
                      const auto ka = key(items[a]), kb = key(items[b]);
                      // partial_sort does not keep equal items in order, so the index decides ties
                      // and the result is the same on each run: keys 5, 9, 5 with a top of 2 give
                      // indexes 1 and 0. The key must not be NaN, which would compare as equal to
                      // everything and break the ordering.
                      return ka != kb ? ka > kb : a < b;
                    });
  order.resize(top);
  return order;
}

// The start of one of the page's ranked lists, up to its first row.
std::string ListStart(const std::string& id, const std::string& title,
                      std::initializer_list<const char*> columns) {
  // Leaves the div, the table and its body open; NodeTable and PairTable close them after their
  // rows.
  return "<div>\n<h3>" + title + "</h3>\n<table id=\"" + id + "\">\n" + HeadRow(columns) +
         "<tbody>\n";
}

std::string NodeTable(const Network& network, const std::string& id, const std::string& title,
                      const std::vector<int32_t>& order) {
  std::string html = ListStart(id, title, {"#", "name", "publications", "fractional"});
  // The number shown is the place in the ranking, so nodes with equal counts still get different
  // numbers.
  for (size_t k = 0; k < order.size(); ++k) {
    const NetworkNode& node = network.nodes[order[k]];
    // The tooltip gives the name as the analysis's tables hold it.
    html += "<tr>" + NumberCell(Count(static_cast<int64_t>(k) + 1)) + "<td title=\"" +
            HtmlEscaped(node.label) + "\">" + HtmlEscaped(ShownName(node)) + "</td>" +
            NumberCell(Count(node.publications)) + NumberCell(FixedText(node.fractional, 3)) +
            "</tr>\n";
  }
  return html + "</tbody></table>\n</div>\n";
}

// The ends of an edge are positions in network.nodes, so both must lie from 0 to one below the
// node count before they are used as indexes.
bool ValidEdge(const Network& network, const NetworkEdge& e) {
  const auto n = static_cast<int32_t>(network.nodes.size());
  return e.a >= 0 && e.b >= 0 && e.a < n && e.b < n;
}

std::string PairTable(const Network& network, const std::string& id, const std::string& title,
                      const std::vector<int32_t>& order) {
  std::string html = ListStart(id, title, {"#", "pair", "cosine", "shared"});
  for (size_t k = 0; k < order.size(); ++k) {
    const NetworkEdge& e = network.edges[order[k]];
    // Tested before the nodes are fetched. The row number comes from the place in the ranking, so
    // the number of an edge passed over is not given to the next one.
    if (!ValidEdge(network, e)) continue;
    const NetworkNode& a = network.nodes[e.a];
    const NetworkNode& b = network.nodes[e.b];
    html += "<tr>" + NumberCell(Count(static_cast<int64_t>(k) + 1)) + "<td title=\"" +
            HtmlEscaped(a.label + kDash + b.label) + "\">" +
            HtmlEscaped(ShownName(a) + kDash + ShownName(b)) + "</td>" +
            NumberCell(FixedText(e.cosine, 3)) + NumberCell(Count(e.shared)) + "</tr>\n";
  }
  return html + "</tbody></table>\n</div>\n";
}

std::string MapNote(const Network& network, const CollaborationMap& map, int64_t top) {
  std::string note;
  // Both tests are needed: asking for more than the limit changes nothing when the whole network
  // fits within it, and the reader needs no explanation then.
  if (top > kMapNodeLimit && map.nodes_total > kMapNodeLimit) {
    note += Count(top) + " were asked for, but a map draws at most " + Count(kMapNodeLimit) + ". ";
  }
  note += "The map shows " + Count(map.nodes_drawn) + " of the " + Count(map.nodes_total) + " " +
          HtmlEscaped(network.kind) + " (those with the most publications) and " +
          Count(map.edges_drawn) + " of the " + Count(map.edges_among_drawn) + " pairs among them";
  // The strongest pairs are mentioned only when some pairs between drawn circles were dropped.
  // Pairs with an undrawn end are a separate loss, told by the sentence on left-out nodes.
  if (map.edges_drawn < map.edges_among_drawn) note += " (the strongest by cosine)";
  note += "; the network has " + Count(map.edges_total) + " pairs in all. ";
  // With 500 nodes and 120 of them drawn, this reports 380 as left out.
  if (map.nodes_drawn < map.nodes_total) {
    note += Count(map.nodes_total - map.nodes_drawn) + " " + HtmlEscaped(network.kind) +
            " and the pairs with one of them are left out. ";
  }
  note += "A circle&#39;s area grows with the publications, a line&#39;s width with the cosine; " +
          Count(map.labels_drawn) +
          " names are written beside their circle, and every circle "
          "and line names itself when the pointer rests on it.";
  if (map.layout_failed) note += " The layout engine failed: the circles stand on a ring.";
  return note;
}

// What the network holds, from what, and what its settings left out.
std::string NetworkSummary(const Network& network, const ReportPageInput& input) {
  std::string text = Count(static_cast<int64_t>(network.nodes.size())) + " " +
                     HtmlEscaped(network.kind) + " and " +
                     Count(static_cast<int64_t>(network.edges.size())) +
                     " pairs that share at least one publication, from " +
                     Count(network.publications) + " publications with addresses.";
  // Each entry of left_out stands for one publication, so its size is the count to show.
  if (!network.left_out.empty()) {
    text += " Left out as naming more institutions than --max-institutions allows: " +
            Count(static_cast<int64_t>(network.left_out.size())) + " publications.";
  }
  return text + " Network settings: " + HtmlEscaped(NetworkSettingsText(input.network)) + ".";
}

std::string NetworkSection(const Network& network, const ReportPageInput& input,
                           const CollaborationMap& map, int64_t top) {
  // The kind is also the stem of the element ids ("top-", "fractional-", "pairs-cosine-" and so
  // on), so two networks on one page need different kinds to keep the ids unique.
  const std::string kind = HtmlEscaped(network.kind);
  // A negative setting becomes 0 before the cast; cast as it is, it would wrap to a huge unsigned
  // number and list everything. At 0 the lists keep their headings but have no rows.
  const size_t rows = static_cast<size_t>(std::max<int64_t>(input.list_top, 0));
  std::string html = "<section id=\"" + kind + "\">\n<h2>Collaboration of " + kind + "</h2>\n";
  html += Paragraph(NetworkSummary(network, input));
  html += "<h3>Map of the " + kind + "</h3>\n";
  html += Paragraph(MapNote(network, map, top), "note");
  // The drawing is markup and goes in unescaped.
  html += "<div class=\"map\" id=\"map-" + kind + "\">\n" + map.svg + "</div>\n";
  // Names the length asked for, not the rows present: a network of 7 nodes under a setting of 20
  // still reads "the first 20".
  html +=
      Paragraph("The lists give the first " + Count(static_cast<int64_t>(rows)) +
                    " of each ranking (ties in name order); the tooltip of a name is the name as "
                    "the analysis&#39;s tables hold it.",
                "note");
  html += "<div class=\"lists\">\n";
  html += NodeTable(
      network, "top-" + kind, "By publications",
      TopIndexes(network.nodes, rows, [](const NetworkNode& n) { return n.publications; }));
  html += NodeTable(network, "fractional-" + kind, "By fractional count",
                    TopIndexes(network.nodes, rows, [](const NetworkNode& n) {
                      // TopIndexes needs keys that compare, so a fractional count that is not a
                      // number ranks as 0, among the last. The table cell still receives the
                      // node's own value.
                      return std::isnan(n.fractional) ? 0.0 : n.fractional;
                    }));
  html += PairTable(network, "pairs-cosine-" + kind, "Pairs by cosine",
                    TopIndexes(network.edges, rows, Strength));
  html += PairTable(network, "pairs-shared-" + kind, "Pairs by shared publications",
                    TopIndexes(network.edges, rows, [](const NetworkEdge& e) { return e.shared; }));
  html += "</div>\n";
  return html + "</section>\n";
}

std::string NetworkSections(const ReportPageInput& input) {
  // Covers both a run without results and one whose network step gave nothing; the section keeps
  // its place with a note.
  if (input.results == nullptr || input.results->networks.empty()) {
    return "<section id=\"networks\">\n<h2>Collaboration</h2>\n" +
           Paragraph("No collaboration network was computed in this run.", "note") + "</section>\n";
  }
  // Maps that the run already made are used where they exist; null means that each map is drawn
  // here instead.
  const std::vector<CollaborationMap>* drawn =
      input.results->maps.valid() ? &input.results->maps.get() : nullptr;
  std::string html;
  for (size_t i = 0; i < input.results->networks.size(); ++i) {
    const Network& network = input.results->networks[i];
    // Worked out for ready-made maps too, because MapNote compares options.top with the drawing
    // limit. A map made earlier must have been drawn from the same options for its note to be
    // true.
    const MapOptions options = ReportMapOptions(network, input.map_top);
    // Maps and networks are matched by position, so both lists must have the same order. A network
    // beyond the end of the list of maps is drawn on the spot.
    const CollaborationMap map = drawn != nullptr && i < drawn->size()
                                     ? (*drawn)[i]
                                     : DrawCollaborationMap(network, options);
    html += NetworkSection(network, input, map, options.top);
  }
  return html;
}

// Takes the count from the table's header instead of opening the table: a dBASE file keeps its
// record count in bytes 4 to 7. Returns -1 when the file cannot be opened or is too short, which
// the caller can tell from an empty table's 0.
int64_t HeaderRecordCount(FileSystem& fs, const std::string& file) {
  int os_code = 0;
  std::unique_ptr<File> f = fs.Open(file, OpenMode::kReadShared, &os_code);
  if (f == nullptr) return -1;
  unsigned char bytes[4];
  if (f->ReadAt(4, bytes, 4) != 4) return -1;
  // The low byte comes first: 16, 39, 0, 0 gives 16 + 39 * 256 = 10000. Each byte is widened
  // before its shift, so a high top byte cannot turn the count negative.
  return static_cast<int64_t>(bytes[0]) | static_cast<int64_t>(bytes[1]) << 8 |
         static_cast<int64_t>(bytes[2]) << 16 | static_cast<int64_t>(bytes[3]) << 24;
}

}  // namespace

// Only joins strings and touches no file, so the page can be made from a hand-filled input.
std::string ReportPage(const ReportPageInput& input) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Institution analysis</title>\n<style>" +
      std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>Institution analysis</h1>\n";
  html += InputsSection(input);
  html += StatisticsSection(input);
  html += NetworkSections(input);
  return html + "</body>\n</html>\n";
}

MapOptions ReportMapOptions(const Network& network, int64_t map_top) {
  // Fields other than top keep their defaults.
  MapOptions options;
  // Countries are few; their map shows them all.
  options.top = network.kind == "countries" ? static_cast<int64_t>(network.nodes.size()) : map_top;
  return options;
}

ReportPageInput ReportPageInputOf(Runtime& rt) {
  ReportPageInput input;
  for (const CountedTable& c : kCountedTables) {
    const std::string file = std::string(c.table) + ".dbf";
    // A stopped run may not have made every table, so a missing one is left out of the list
    // without an error.
    if (!rt.fs.IsPlainFile(file)) continue;
    const int64_t records = HeaderRecordCount(rt.fs, file);
    // An empty table is listed with 0 records; one whose header could not be read is not listed.
    if (records >= 0) input.tables.push_back({c.table, records});
  }
  // The input borrows the run's results, so it must not be used after they are gone.
  input.results = rt.results;
  input.map_top = rt.Options().map_top;
  input.network = rt.Options().network;
  if (rt.results != nullptr) {
    // This copy stands when the file system is not a WrittenFiles, since the names of the written
    // files are then not to be had.
    input.audit = rt.results->audit;
    // The audit takes the end-of-run counts after the run; the page takes
    // them now, from what the run wrote so far, into the run's audit, which
    // so keeps what it need not count again (data.txt's records, cs and
    // core's addresses).
    if (const auto* written = dynamic_cast<const WrittenFiles*>(&rt.fs)) {
      TakeRunCounts(rt.fs, written->Names(), &rt.results->audit);
      // Copied again, because the counts went into the run's audit after the first copy was made.
      input.audit = rt.results->audit;
    }
  }
  return input;
}

void WriteReportPage(Runtime& rt) {
  // The whole page is built before the file is created, so its text is complete when writing
  // begins.
  const std::string page = ReportPage(ReportPageInputOf(rt));
  int os_code = 0;
  std::unique_ptr<File> f = rt.fs.Open("report.html", OpenMode::kCreateExclusive, &os_code);
  // The page is an extra to the run: when the file cannot be created the run goes on without it
  // and no error is raised.
  if (f == nullptr) return;
  // A short write counts as a failure, so that a page cut off in the middle is not left in the
  // folder.
  if (f->WriteAt(0, page.data(), page.size()) != static_cast<int64_t>(page.size())) {
    // Closed before it is removed, since some systems refuse to delete a file that is still open.
    f.reset();
    rt.fs.Remove("report.html", &os_code);
  }
}

}  // namespace wos
