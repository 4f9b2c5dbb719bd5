#include "app/collaboration_map.h"

#include <dlfcn.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "app/html_text.h"

namespace wos {

namespace {

// Sizes in the SVG's units (CSS pixels at 100 % zoom).
constexpr double kMinRadius = 3;
constexpr double kMaxRadius = 22;
constexpr double kMargin = 8;
constexpr double kFontSize = 11;
constexpr size_t kLabelChars = 28;
constexpr double kPointsPerInch = 72;

// An estimate of how wide `text` is drawn in a sans-serif face at
// kFontSize, in ems per character class as common faces have them (narrow
// letters and punctuation, lower case, upper case, wide letters, CJK). Labels
// are kept apart by boxes of this width, so it errs on the wide side.
double LabelWidth(const std::string& text) {
  double ems = 0;
  for (uint32_t c : CodePoints(text)) {
    if (c >= 0x2E80) {
      ems += 1.0;
    } else if (c < 0x80 && std::string_view(" .,:;'!|()[]ijlrtf-/").find(static_cast<char>(c)) !=
                               std::string_view::npos) {
      ems += 0.36;
    } else if (c == 'M' || c == 'W' || c == 'm' || c == 'w' || c == '@' || c == '%') {
      ems += 0.92;
    } else if ((c >= 'A' && c <= 'Z') || c >= 0x80) {
      ems += 0.74;
    } else {
      ems += 0.6;
    }
  }
  return ems * kFontSize + 2;
}

// Circle radius: its area grows with the publications.
double Radius(int64_t publications, int64_t most) {
  if (most <= 0) return kMinRadius;
  const double share = std::sqrt(static_cast<double>(std::max<int64_t>(publications, 0)) /
                                 static_cast<double>(most));
  return kMinRadius + (kMaxRadius - kMinRadius) * share;
}

// Graphviz takes and keeps char* names; these are its attribute texts.
char* Text(const char* text) { return const_cast<char*>(text); }

// A context with neato's layout plugin alone, loaded from the library's
// plugin folder; null when it cannot be loaded. The whole set of plugins
// (text layout, renderers, and the font, image and window libraries they
// need) maps several MB of libraries that a layout of fixed-size nodes
// without labels never uses.
GVC_t* LayoutOnlyContext() {
#ifdef WOSDB_NEATO_PLUGIN
  void* library = dlopen(WOSDB_NEATO_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static lt_symlist_t builtins[] = {{"gvplugin_neato_layout_LTX_library", nullptr},
                                    {nullptr, nullptr}};
  builtins[0].address = dlsym(library, builtins[0].name);
  if (builtins[0].address == nullptr) return nullptr;
  return gvContextPlugins(builtins, 0);
#else
  return nullptr;
#endif
}

// Graphviz's context, with its layout plugin loaded, made once for the
// process and kept: freeing it loses a block inside the library, and
// loading the plugins again for every map costs time. neato keeps no state
// in it between layouts (the same graph gives the same layout every time).
// Without the plugin alone, every plugin the library's configuration names.
GVC_t* Context() {
  static GVC_t* const context = [] {
    GVC_t* c = LayoutOnlyContext();
    return c != nullptr ? c : gvContext();
  }();
  return context;
}

class GraphvizLayout {
 public:
  GraphvizLayout() : gvc_(Context()) {}
  ~GraphvizLayout() {
    if (graph_ != nullptr) {
      if (laid_out_) gvFreeLayout(gvc_, graph_);
      agclose(graph_);
    }
  }
  GraphvizLayout(const GraphvizLayout&) = delete;
  GraphvizLayout& operator=(const GraphvizLayout&) = delete;

  bool Run(const std::vector<double>& radii, const std::vector<LayoutEdge>& edges,
           std::vector<MapPoint>* points) {
    if (gvc_ == nullptr) return false;
    graph_ = agopen(Text("map"), Agundirected, nullptr);
    SetGraphAttributes();
    AddNodes(radii);
    AddEdges(edges);
    laid_out_ = gvLayout(gvc_, graph_, "neato") == 0;
    if (!laid_out_) return false;
    points->clear();
    for (Agnode_t* node : nodes_) points->push_back({ND_coord(node).x, ND_coord(node).y});
    return true;
  }

 private:
  void SetGraphAttributes() {
    // A fixed start makes the layout the same on every run.
    agattr(graph_, AGRAPH, Text("start"), Text("7"));
    agattr(graph_, AGRAPH, Text("overlap"), Text("prism"));
    agattr(graph_, AGRAPH, Text("sep"), Text("+4"));
    agattr(graph_, AGRAPH, Text("pack"), Text("true"));
    agattr(graph_, AGRAPH, Text("splines"), Text("false"));
    agattr(graph_, AGNODE, Text("shape"), Text("circle"));
    agattr(graph_, AGNODE, Text("fixedsize"), Text("true"));
    agattr(graph_, AGNODE, Text("label"), Text(""));
    width_ = agattr(graph_, AGNODE, Text("width"), Text("0.1"));
    height_ = agattr(graph_, AGNODE, Text("height"), Text("0.1"));
    len_ = agattr(graph_, AGEDGE, Text("len"), Text("1"));
  }

  void AddNodes(const std::vector<double>& radii) {
    nodes_.reserve(radii.size());
    for (size_t k = 0; k < radii.size(); ++k) {
      const std::string name = "n" + std::to_string(k);
      Agnode_t* node = agnode(graph_, Text(name.c_str()), 1);
      const std::string size = FixedText(2 * radii[k] / kPointsPerInch, 3);
      agxset(node, width_, Text(size.c_str()));
      agxset(node, height_, Text(size.c_str()));
      nodes_.push_back(node);
    }
  }

  // Stronger pairs are drawn closer: 0.4 inch apart at cosine 1, 2 at 0.
  void AddEdges(const std::vector<LayoutEdge>& edges) {
    for (const LayoutEdge& edge : edges) {
      Agedge_t* e = agedge(graph_, nodes_[edge.a], nodes_[edge.b], nullptr, 1);
      const double cosine = UnitStrength(edge.cosine);
      const std::string len = FixedText(0.4 + 1.6 * (1 - cosine), 3);
      agxset(e, len_, Text(len.c_str()));
    }
  }

  GVC_t* gvc_;
  Agraph_t* graph_ = nullptr;
  bool laid_out_ = false;
  Agsym_t* width_ = nullptr;
  Agsym_t* height_ = nullptr;
  Agsym_t* len_ = nullptr;
  std::vector<Agnode_t*> nodes_;
};

// Nodes on a circle, when Graphviz cannot lay them out.
std::vector<MapPoint> CirclePoints(size_t count) {
  std::vector<MapPoint> points;
  const double radius = 40.0 * std::sqrt(static_cast<double>(count) + 1);
  for (size_t k = 0; k < count; ++k) {
    const double angle = 2 * M_PI * static_cast<double>(k) / static_cast<double>(count);
    points.push_back({radius * std::cos(angle), -radius * std::sin(angle)});
  }
  return points;
}

// Layout coordinates (y upwards) into the view box (y downwards), keeping
// the aspect and leaving room for the largest circle.
void FitIntoView(std::vector<MapPoint>& points, double width, double height) {
  if (points.empty()) return;
  double min_x = points[0].x, max_x = min_x, min_y = points[0].y, max_y = min_y;
  for (const MapPoint& p : points) {
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
  }
  const double inset = kMaxRadius + kMargin;
  const double room_x = width - 2 * inset, room_y = height - 2 * inset;
  const double span_x = max_x - min_x, span_y = max_y - min_y;
  double scale = 1;
  if (span_x > 0 || span_y > 0) {
    scale = std::min(span_x > 0 ? room_x / span_x : 1e9, span_y > 0 ? room_y / span_y : 1e9);
  }
  const double offset_x = (width - span_x * scale) / 2;
  const double offset_y = (height - span_y * scale) / 2;
  for (MapPoint& p : points) {
    p = {offset_x + (p.x - min_x) * scale, offset_y + (max_y - p.y) * scale};
  }
}

struct Label {
  double x = 0;  // the text's anchor point
  double y = 0;  // its baseline
  const char* anchor = "start";
  std::string text;
};

// Where a label may stand beside a circle of radius r at (cx, cy), `gap`
// further out than the nearest places: right, left, above, below, then
// beyond the corners of the circle's box.
std::vector<Label> LabelPlaces(double cx, double cy, double r, double gap,
                               const std::string& text) {
  const double out = r + gap;
  return {
      {cx + out + 3, cy + 4, "start", text},
      {cx - out - 3, cy + 4, "end", text},
      {cx, cy - out - 4, "middle", text},
      {cx, cy + out + kFontSize + 1, "middle", text},
      {cx + out + 1, cy - out - 4, "start", text},
      {cx + out + 1, cy + out + kFontSize + 1, "start", text},
      {cx - out - 1, cy - out - 4, "end", text},
      {cx - out - 1, cy + out + kFontSize + 1, "end", text},
  };
}

MapBox LabelBox(const Label& label, double w) {
  const char a = label.anchor[0];
  const double left = a == 's' ? label.x : a == 'e' ? label.x - w : label.x - w / 2;
  return {left, label.y - kFontSize, left + w, label.y + 4};
}

bool Fits(const MapBox& box, const MapBox& view, const std::vector<MapBox>& taken) {
  if (box.left < view.left || box.right > view.right || box.top < view.top ||
      box.bottom > view.bottom) {
    return false;
  }
  for (const MapBox& t : taken) {
    if (box.Overlaps(t)) return false;
  }
  return true;
}

// Labels for the first `wanted` nodes whose text fits, in the places of
// LabelPlaces (near ones first, then a little further out), clear of the
// labels placed before and of every circle's box (its own as well), inside
// the view box.
std::vector<Label> PlaceLabels(const std::vector<std::string>& names,
                               const std::vector<MapPoint>& points,
                               const std::vector<double>& radii, int64_t wanted, double width,
                               double height) {
  std::vector<MapBox> taken;
  for (size_t k = 0; k < points.size(); ++k) {
    taken.push_back({points[k].x - radii[k], points[k].y - radii[k], points[k].x + radii[k],
                     points[k].y + radii[k]});
  }
  const MapBox view{0, 0, width, height};
  std::vector<Label> labels;
  const size_t tries = std::min(points.size(), static_cast<size_t>(std::max<int64_t>(wanted, 0)));
  for (size_t k = 0; k < tries; ++k) {
    const std::string text = ShortenedText(names[k], kLabelChars);
    const double w = LabelWidth(text);
    bool placed = false;
    for (double gap : {0.0, 8.0}) {
      for (const Label& place : LabelPlaces(points[k].x, points[k].y, radii[k], gap, text)) {
        const MapBox box = LabelBox(place, w);
        if (placed || !Fits(box, view, taken)) continue;
        labels.push_back(place);
        taken.push_back(box);
        placed = true;
      }
    }
  }
  return labels;
}

std::string EdgeElement(const MapPoint& a, const MapPoint& b, double cosine,
                        const std::string& title) {
  const double strength = cosine;
  return "<line class=\"edge\" x1=\"" + FixedText(a.x, 1) + "\" y1=\"" + FixedText(a.y, 1) +
         "\" x2=\"" + FixedText(b.x, 1) + "\" y2=\"" + FixedText(b.y, 1) + "\" stroke-width=\"" +
         FixedText(0.6 + 3.4 * strength, 2) + "\" stroke-opacity=\"" +
         FixedText(0.25 + 0.6 * strength, 2) + "\"><title>" + HtmlEscaped(title) +
         "</title></line>\n";
}

std::string NodeElement(const MapPoint& p, double radius, const std::string& title) {
  return "<circle class=\"node\" cx=\"" + FixedText(p.x, 1) + "\" cy=\"" + FixedText(p.y, 1) +
         "\" r=\"" + FixedText(radius, 1) + "\"><title>" + HtmlEscaped(title) +
         "</title></circle>\n";
}

std::string LabelElement(const Label& label) {
  return "<text class=\"label\" x=\"" + FixedText(label.x, 1) + "\" y=\"" + FixedText(label.y, 1) +
         "\" text-anchor=\"" + label.anchor + "\">" + HtmlEscaped(label.text) + "</text>\n";
}

std::string NodeTitle(const NetworkNode& node) {
  return ShownName(node) + ": " + std::to_string(node.publications) + " publications, " +
         FixedText(node.fractional, 3) + " fractional";
}

// Everything the SVG is written from, in drawing positions 0 .. n-1.
struct MapDrawing {
  std::vector<int32_t> nodes;     // network indexes by position
  std::vector<int32_t> edges;     // network edge indexes, strongest first
  std::vector<int32_t> position;  // network index -> position, or -1
  std::vector<double> radii;
  std::vector<MapPoint> points;
};

std::string MapSvg(const Network& network, const MapDrawing& d, const MapOptions& options,
                   CollaborationMap& map) {
  std::vector<std::string> names;
  for (int32_t index : d.nodes) names.push_back(ShownName(network.nodes[index]));
  const std::vector<Label> labels =
      PlaceLabels(names, d.points, d.radii, options.labels, options.width, options.height);
  map.labels_drawn = static_cast<int64_t>(labels.size());
  std::string svg = "<svg class=\"map\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                    FixedText(options.width, 0) + " " + FixedText(options.height, 0) +
                    "\" role=\"img\" data-nodes=\"" + std::to_string(d.nodes.size()) +
                    "\" data-edges=\"" + std::to_string(d.edges.size()) + "\">\n";
  svg += "<g class=\"edges\">\n";
  for (auto it = d.edges.rbegin(); it != d.edges.rend(); ++it) {
    const NetworkEdge& e = network.edges[*it];
    const std::string title = names[d.position[e.a]] + " \xE2\x80\x93 " + names[d.position[e.b]] +
                              ": cosine " + FixedText(e.cosine, 3) + ", " +
                              std::to_string(e.shared) + " shared";
    svg += EdgeElement(d.points[d.position[e.a]], d.points[d.position[e.b]], Strength(e), title);
  }
  svg += "</g>\n<g class=\"nodes\">\n";
  // Largest last, so small circles are not hidden under large ones.
  for (size_t k = d.nodes.size(); k-- > 0;) {
    svg += NodeElement(d.points[k], d.radii[k], NodeTitle(network.nodes[d.nodes[k]]));
  }
  svg += "</g>\n<g class=\"labels\">\n";
  for (const Label& label : labels) svg += LabelElement(label);
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace

std::vector<int32_t> MapNodes(const Network& network, int64_t top) {
  std::vector<int32_t> order(network.nodes.size());
  std::iota(order.begin(), order.end(), 0);
  const size_t kept =
      static_cast<size_t>(std::clamp<int64_t>(top, 0, static_cast<int64_t>(order.size())));
  const auto before = [&network](int32_t x, int32_t y) {
    const NetworkNode& a = network.nodes[x];
    const NetworkNode& b = network.nodes[y];
    if (a.publications != b.publications) return a.publications > b.publications;
    if (a.fractional != b.fractional) return a.fractional > b.fractional;
    return x < y;  // the nodes are in name order
  };
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                    before);
  order.resize(kept);
  return order;
}

namespace {

// The edges whose both nodes are among `nodes`, in the network's order.
std::vector<int32_t> EdgesAmong(const Network& network, const std::vector<int32_t>& nodes) {
  std::vector<bool> drawn(network.nodes.size(), false);
  for (int32_t index : nodes) drawn[index] = true;
  const auto valid = [&](int32_t k) { return k >= 0 && static_cast<size_t>(k) < drawn.size(); };
  std::vector<int32_t> edges;
  for (size_t k = 0; k < network.edges.size(); ++k) {
    const NetworkEdge& e = network.edges[k];
    if (e.a != e.b && valid(e.a) && valid(e.b) && drawn[e.a] && drawn[e.b]) {
      edges.push_back(static_cast<int32_t>(k));
    }
  }
  return edges;
}

std::vector<int32_t> StrongestFirst(const Network& network, std::vector<int32_t> edges,
                                    int64_t limit) {
  const auto stronger = [&network](int32_t x, int32_t y) {
    const NetworkEdge& a = network.edges[x];
    const NetworkEdge& b = network.edges[y];
    if (Strength(a) != Strength(b)) return Strength(a) > Strength(b);
    if (a.shared != b.shared) return a.shared > b.shared;
    return x < y;
  };
  const size_t kept =
      static_cast<size_t>(std::clamp<int64_t>(limit, 0, static_cast<int64_t>(edges.size())));
  std::partial_sort(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(kept), edges.end(),
                    stronger);
  edges.resize(kept);
  return edges;
}

}  // namespace

std::vector<int32_t> MapEdges(const Network& network, const std::vector<int32_t>& nodes,
                              int64_t limit) {
  return StrongestFirst(network, EdgesAmong(network, nodes), limit);
}

bool LayOutNodes(const std::vector<double>& radii, const std::vector<LayoutEdge>& edges,
                 std::vector<MapPoint>* points) {
  points->clear();
  if (radii.empty()) return true;
  // Graphviz reports through its own error stream; the map notes a failed
  // layout instead.
  agseterr(AGMAX);
  GraphvizLayout layout;
  const bool ok = layout.Run(radii, edges, points);
  if (!ok) points->clear();
  return ok;
}

CollaborationMap DrawCollaborationMap(const Network& network, const MapOptions& options) {
  CollaborationMap map;
  map.nodes_total = static_cast<int64_t>(network.nodes.size());
  map.edges_total = static_cast<int64_t>(network.edges.size());
  MapDrawing d;
  d.nodes = MapNodes(network, std::min(options.top, kMapNodeLimit));
  map.nodes_drawn = static_cast<int64_t>(d.nodes.size());
  if (d.nodes.empty()) return map;
  std::vector<int32_t> among = EdgesAmong(network, d.nodes);
  map.edges_among_drawn = static_cast<int64_t>(among.size());
  d.edges = StrongestFirst(network, std::move(among), options.edges_per_node * map.nodes_drawn);
  map.edges_drawn = static_cast<int64_t>(d.edges.size());
  d.position.assign(network.nodes.size(), -1);
  for (size_t k = 0; k < d.nodes.size(); ++k) d.position[d.nodes[k]] = static_cast<int32_t>(k);
  const int64_t most = network.nodes[d.nodes[0]].publications;
  for (int32_t index : d.nodes) d.radii.push_back(Radius(network.nodes[index].publications, most));
  std::vector<LayoutEdge> layout_edges;
  for (int32_t k : d.edges) {
    const NetworkEdge& e = network.edges[k];
    layout_edges.push_back({d.position[e.a], d.position[e.b], Strength(e)});
  }
  if (!LayOutNodes(d.radii, layout_edges, &d.points)) {
    map.layout_failed = true;
    d.points = CirclePoints(d.nodes.size());
  }
  FitIntoView(d.points, options.width, options.height);
  map.svg = MapSvg(network, d, options, map);
  return map;
}

}  // namespace wos
