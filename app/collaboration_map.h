// The collaboration map of a network, as inline SVG for the report page.
//
// Only the top nodes by publications are drawn (ties: the larger fractional
// count, then name order), with the edges among them; when there are more
// of those than a map shows readably, the strongest by cosine are kept.
// Graphviz's force-directed layout places the nodes (neato's stress
// majorisation), with a fixed start so the same network always gives the same map;
// the SVG itself is written here:
//
//   node   a circle, its area proportional to the publications
//   edge   a line, wider and darker with the cosine; weakest drawn first
//   label  the readable name beside the node, for the top nodes whose label
//          fits without overlapping another label or node; every node
//          carries its name and counts as a tooltip (<title>)
#ifndef WOSDB_APP_COLLABORATION_MAP_H_
#define WOSDB_APP_COLLABORATION_MAP_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/network_model.h"

namespace wos {

// The most nodes a map draws, whatever it is asked: neato's time grows with
// the square of the nodes (about a second at this size), and a map of more
// does not read anyway. (Graphviz's faster engines, fdp and sfdp, do not
// give the same layout twice in one process.)
constexpr int64_t kMapNodeLimit = 500;

struct MapOptions {
  int64_t top = 100;           // nodes drawn (at most kMapNodeLimit); <= 0 draws none
  int64_t edges_per_node = 5;  // edges drawn: at most this many per node drawn
  int64_t labels = 40;         // labels tried, in order of publications
  double width = 960;          // the SVG's view box
  double height = 720;
};

struct MapPoint {
  double x = 0;
  double y = 0;
};

// What the map shows and what it leaves out.
struct CollaborationMap {
  std::string svg;          // the <svg> element; empty when nothing is drawn
  int64_t nodes_total = 0;  // the network's nodes
  int64_t nodes_drawn = 0;
  int64_t edges_total = 0;        // the network's edges
  int64_t edges_among_drawn = 0;  // edges whose both nodes are drawn
  int64_t edges_drawn = 0;
  int64_t labels_drawn = 0;
  bool layout_failed = false;  // Graphviz gave no layout: nodes on a circle
};

// The name a node is shown by: its readable form, else its label.
inline const std::string& ShownName(const NetworkNode& node) {
  return node.readable.empty() ? node.label : node.readable;
}

// An edge's cosine as the map ranks and draws it: within [0, 1], and 0 for
// a value that is not a number (which would break any ordering).
inline double UnitStrength(double cosine) {
  return std::isnan(cosine) ? 0.0 : std::clamp(cosine, 0.0, 1.0);
}
inline double Strength(const NetworkEdge& edge) { return UnitStrength(edge.cosine); }

// The indexes of the nodes drawn, in drawing rank (most publications first).
std::vector<int32_t> MapNodes(const Network& network, int64_t top);

// The indexes of the edges among `nodes` (as MapNodes gives them) that are
// drawn: strongest cosine first (ties: more shared publications, then the
// edge's order), at most `limit`.
std::vector<int32_t> MapEdges(const Network& network, const std::vector<int32_t>& nodes,
                              int64_t limit);

// Node centres from Graphviz for `count` nodes with radii `radii` (points)
// and the edges (pairs of positions in 0 .. count-1, with their cosines).
// Returns false, leaving `points` empty, when the layout engine fails.
struct LayoutEdge {
  int32_t a = 0;
  int32_t b = 0;
  double cosine = 0;
};
bool LayOutNodes(const std::vector<double>& radii, const std::vector<LayoutEdge>& edges,
                 std::vector<MapPoint>* points);

// An axis-aligned box; labels and nodes are kept apart by these.
struct MapBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool Overlaps(const MapBox& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

// The whole map of `network`.
CollaborationMap DrawCollaborationMap(const Network& network, const MapOptions& options);

}  // namespace wos

#endif  // WOSDB_APP_COLLABORATION_MAP_H_
