/*
 * Turns one computed network into six text files for graph tools, and a list of record keys into a
 * seventh. WriteNetworkFiles formats the shared numbers once, then hands each format writer its
 * own OutFile, so one file's failure does not stop the next. Labels and other free text pass
 * through CleanText before a format's own quoting or escaping, which can therefore work byte by
 * byte. Nodes are known by their position in the network plus one in every format, so the node and
 * edge files agree only when written from the same unchanged network.
 */
#include "app/network_files.h"

#include <charconv>
#include <cmath>
#include <memory>

#include "services/text_list.h"

namespace wos {

namespace {

constexpr const char* kEol = "\r\n";

// A file written front to back through a buffer; keeps its first failure.
class OutFile {
 public:
  // A failed open or truncation leaves ok_ false, and later text is then dropped without touching
  // file_. Truncating matters when the name already holds a longer file: writes start at offset 0
  // and would leave its tail behind the new text.
  OutFile(FileSystem& fs, const std::string& name) {
    int os_code = 0;
    file_ = fs.Open(name, OpenMode::kCreateExclusive, &os_code);
    ok_ = file_ != nullptr && file_->Truncate(0);
  }
  // The piece is appended before the size is tested, so the buffer may pass kBlock by the length
  // of one piece.
  OutFile& operator<<(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kBlock) Flush();
    return *this;
  }
  // Must be called to finish a file: there is no flush on destruction, so text still in the buffer
  // would be lost and a failure would go unreported.
  bool Close() {
    Flush();
    file_.reset();
    return ok_;
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  void Flush() {
    if (ok_ && !buffer_.empty()) {
      // A short write counts as a failure. The offset moves on even then, which does no harm
      // because ok_ stops any later write.
      ok_ = file_->WriteAt(offset_, buffer_.data(), buffer_.size()) ==
            static_cast<int64_t>(buffer_.size());
      offset_ += buffer_.size();
    }
    // Cleared after a failure too, so a file that cannot be written does not gather its whole text
    // in memory.
    buffer_.clear();
  }

  std::unique_ptr<File> file_;
  std::string buffer_;
  uint64_t offset_ = 0;
  bool ok_ = false;
};

// The length of the UTF-8 sequence at the front of `s` (1 to 4), or 0 when
// it does not start with a valid one (overlong forms and surrogates
// included).
size_t Utf8Length(std::string_view s) {
  // Unsigned bytes, as a plain char may be negative and the range tests below would fail. `s` must
  // not be empty, since b(0) is read unchecked.
  const auto b = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
  const auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to 0.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;
    if (c == 0xED && b(1) >= 0xA0) return 0;
    if (c == 0xEF && b(1) == 0xBF && b(2) >= 0xBE) return 0;  // U+FFFE, U+FFFF
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;
    // F4 90 and up would lie above U+10FFFF, the last code point.
    if (c == 0xF4 && b(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

// Pajek labels stand between double quotes with no escape: a quote inside
// becomes an apostrophe, a backslash (an escape to some readers) a slash.
std::string PajekLabel(std::string_view label) {
  // Cleaning first also turns line breaks into blanks, keeping a vertex on one line. Replacing
  // single bytes cannot damage a longer character, whose bytes are all 0x80 or above.
  std::string out = CleanText(label);
  for (char& c : out) {
    if (c == '"') c = '\'';
    if (c == '\\') c = '/';
  }
  return out;
}

// Escapes both kinds of quote, so the result fits an attribute value as well as element text.
std::string XmlText(std::string_view text) {
  std::string out;
  for (char c : CleanText(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// RFC 4180: a field holding a comma, a quote or a blank at either end is
// quoted, with its quotes doubled. `quote_also` adds characters that need it.
std::string QuotedField(std::string_view text, std::string_view quote_also = "") {
  // The test runs on the cleaned text: a tab or line break is a blank by then, so it cannot split
  // a row or column, and one at either end causes quoting. For example, A "B", C becomes "A ""B"",
  // C".
  const std::string clean = CleanText(text);
  const bool needs = clean.find_first_of(std::string(",\"") + std::string(quote_also)) !=
                         std::string::npos ||
                     (!clean.empty() && (clean.front() == ' ' || clean.back() == ' '));
  if (!needs) return clean;
  std::string out = "\"";
  for (char c : clean) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// From a node's index, counted from 0, to its number in the files, counted from 1.
std::string Id(int32_t index) { return std::to_string(index + 1); }

// The number texts every file shares, formatted once.
struct NumberTexts {
  TextList fractional;    // per node
  TextList cosine;        // per edge
  TextList cooccurrence;  // per edge

  // Texts are added in the order of the nodes and edges, so entry k belongs to net.nodes[k] or
  // net.edges[k]; the writers rely on this.
  explicit NumberTexts(const Network& net) {
    for (const NetworkNode& n : net.nodes) fractional.Add(NumberText(n.fractional));
    for (const NetworkEdge& e : net.edges) {
      cosine.Add(NumberText(e.cosine));
      cooccurrence.Add(NumberText(e.cooccurrence));
    }
  }
};

void WritePajek(OutFile& f, const Network& net, const NumberTexts& t) {
  f << "*Vertices " << std::to_string(net.nodes.size()) << kEol;
  for (size_t k = 0; k < net.nodes.size(); ++k) {
    f << Id(static_cast<int32_t>(k)) << " \"" << PajekLabel(net.nodes[k].label) << "\"" << kEol;
  }
  f << "*Edges" << kEol;
  for (size_t k = 0; k < net.edges.size(); ++k) {
    const NetworkEdge& e = net.edges[k];
    f << Id(e.a) << " " << Id(e.b) << " " << t.cosine[k] << kEol;
  }
}

void GraphmlKey(OutFile& f, const char* name, const char* for_what, const char* type) {
  f << "  <key id=\"" << name << "\" for=\"" << for_what << "\" attr.name=\"" << name
    << "\" attr.type=\"" << type << "\"/>\n";
}

// `value` goes out as it stands, so free text must come through XmlText first; number texts need
// no escaping.
void GraphmlData(OutFile& f, const char* key, std::string_view value) {
  f << "<data key=\"" << key << "\">" << value << "</data>";
}

void WriteGraphml(OutFile& f, const Network& net, const NumberTexts& t,
                  const std::string& settings) {
  f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n";
  GraphmlKey(f, "settings", "graph", "string");
  GraphmlKey(f, "label", "node", "string");
  GraphmlKey(f, "readable", "node", "string");
  GraphmlKey(f, "publications", "node", "long");
  GraphmlKey(f, "fractional", "node", "double");
  GraphmlKey(f, "weight", "edge", "double");
  GraphmlKey(f, "shared", "edge", "long");
  GraphmlKey(f, "cooccurrence", "edge", "double");
  GraphmlKey(f, "cosine", "edge", "double");
  f << "  <graph id=\"" << XmlText(net.kind) << "\" edgedefault=\"undirected\">\n    ";
  GraphmlData(f, "settings", XmlText(settings));
  f << "\n";
  for (size_t k = 0; k < net.nodes.size(); ++k) {
    const NetworkNode& n = net.nodes[k];
    f << "    <node id=\"" << Id(static_cast<int32_t>(k)) << "\">";
    GraphmlData(f, "label", XmlText(n.label));
    GraphmlData(f, "readable", XmlText(n.readable));
    GraphmlData(f, "publications", std::to_string(n.publications));
    GraphmlData(f, "fractional", t.fractional[k]);
    f << "</node>\n";
  }
  for (size_t k = 0; k < net.edges.size(); ++k) {
    const NetworkEdge& e = net.edges[k];
    f << "    <edge source=\"" << Id(e.a) << "\" target=\"" << Id(e.b) << "\">";
    // The cosine is written twice, as weight and under its own name.
    GraphmlData(f, "weight", t.cosine[k]);
    GraphmlData(f, "shared", std::to_string(e.shared));
    GraphmlData(f, "cooccurrence", t.cooccurrence[k]);
    GraphmlData(f, "cosine", t.cosine[k]);
    f << "</edge>\n";
  }
  f << "  </graph>\n</graphml>\n";
}

void WriteNodesCsv(OutFile& f, const Network& net, const NumberTexts& t) {
  f << "Id,Label,Readable,Publications,Fractional" << kEol;
  for (size_t k = 0; k < net.nodes.size(); ++k) {
    const NetworkNode& n = net.nodes[k];
    f << Id(static_cast<int32_t>(k)) << "," << QuotedField(n.label) << ","
      << QuotedField(n.readable) << "," << std::to_string(n.publications) << ","
      << t.fractional[k] << kEol;
  }
}

void WriteEdgesCsv(OutFile& f, const Network& net, const NumberTexts& t) {
  f << "Source,Target,Type,Weight,Shared,Cooccurrence" << kEol;
  for (size_t k = 0; k < net.edges.size(); ++k) {
    const NetworkEdge& e = net.edges[k];
    f << Id(e.a) << "," << Id(e.b) << ",Undirected," << t.cosine[k] << ","
      << std::to_string(e.shared) << "," << t.cooccurrence[k] << kEol;
  }
}

void WriteVosviewerMap(OutFile& f, const Network& net, const NumberTexts& t) {
  f << "id\tlabel\tdescription\tweight<Publications>\tweight<Fractional count>" << kEol;
  for (size_t k = 0; k < net.nodes.size(); ++k) {
    const NetworkNode& n = net.nodes[k];
    // A semicolon also forces quotes here, unlike in the CSV files.
    f << Id(static_cast<int32_t>(k)) << "\t" << QuotedField(n.label, ";") << "\t"
      << QuotedField(n.readable, ";") << "\t"
      << std::to_string(n.publications) << "\t" << t.fractional[k] << kEol;
  }
}

void WriteVosviewerNetwork(OutFile& f, const Network& net) {
  for (const NetworkEdge& e : net.edges) {
    // The strength of a link is the whole number of shared publications, not the cosine the other
    // edge files use as weight.
    f << Id(e.a) << "\t" << Id(e.b) << "\t" << std::to_string(e.shared) << kEol;
  }
}

}  // namespace

std::string CleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    // A result of 0 implies a first byte of 0x80 or above, as ASCII always gives 1. Only that one
    // byte is then converted, and reading resumes at the next, so a broken sequence costs no valid
    // text after it. For example, a lone E9 becomes C3 A9.
    const size_t n = Utf8Length(text);
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (n == 0) {
      // Latin-1: U+0080 ... U+00FF in two bytes.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
      text.remove_prefix(1);
      continue;
    }
    if (n == 1 && (c < 0x20 || c == 0x7F)) {
      out += ' ';
    } else {
      out.append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
  return out;
}

std::string NumberText(double x) {
  // Infinities and NaN have no plain decimal form, so they are written as 0.
  if (!std::isfinite(x)) return "0";
  // Fixed notation can be long: the largest doubles take 309 digits and the smallest over 320
  // decimals, which still fit.
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// The order is part of the contract: WriteNetworkFiles picks each name by its position.
std::vector<std::string> NetworkFileNames(const std::string& kind) {
  return {kind + ".net",           kind + ".graphml",
          kind + "_nodes.csv",     kind + "_edges.csv",
          kind + "_vosviewer_map.txt", kind + "_vosviewer_network.txt"};
}

bool WriteNetworkFiles(FileSystem& fs, const Network& net, const std::string& settings) {
  const std::vector<std::string> names = NetworkFileNames(net.kind);
  bool ok = true;
  const auto write = [&](const std::string& name, const auto& body) {
    OutFile f(fs, name);
    body(f);
    // Close() stands first so that it runs even after an earlier file failed; the other way round,
    // && would skip it and leave that file's last block unwritten.
    ok = f.Close() && ok;
  };
  const NumberTexts texts(net);
  write(names[0], [&](OutFile& f) { WritePajek(f, net, texts); });
  write(names[1], [&](OutFile& f) { WriteGraphml(f, net, texts, settings); });
  write(names[2], [&](OutFile& f) { WriteNodesCsv(f, net, texts); });
  write(names[3], [&](OutFile& f) { WriteEdgesCsv(f, net, texts); });
  write(names[4], [&](OutFile& f) { WriteVosviewerMap(f, net, texts); });
  write(names[5], [&](OutFile& f) { WriteVosviewerNetwork(f, net); });
  return ok;
}

// With no keys the file is still created, and left empty.
bool WriteLeftOut(FileSystem& fs, const std::vector<std::string>& keys) {
  OutFile f(fs, kLeftOutFile);
  for (const std::string& key : keys) f << CleanText(key) << kEol;
  return f.Close();
}

}  // namespace wos
