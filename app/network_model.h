// A collaboration network as the network step computes it from the
// addresses: institutions (or countries) as nodes, and every pair that
// shares at least one publication as an edge.
//
//   publications  the publications that name the node (full count)
//   fractional    the sum of its shares: each publication spreads one unit
//                 over its addresses, accumulated at 3 decimals as the
//                 matrix table holds them
//   shared        the publications both nodes of an edge have in common
//   cooccurrence  the sum over publications of the product of the shares
//   cosine        cooccurrence / sqrt(sum of squares a * sum of squares b)
#ifndef WOSDB_APP_NETWORK_MODEL_H_
#define WOSDB_APP_NETWORK_MODEL_H_

#include <cstdint>
#include <string>
#include <vector>

namespace wos {

struct NetworkNode {
  std::string label;     // the name as the analysis forms it ('UnivAmsterdam')
  std::string readable;  // the first address form that gave it ('Univ Amsterdam')
  int64_t publications = 0;
  double fractional = 0;
  double sum_of_squares = 0;
};

struct NetworkEdge {
  int32_t a = 0;  // node indexes, a < b
  int32_t b = 0;
  int64_t shared = 0;
  double cooccurrence = 0;
  double cosine = 0;
};

struct Network {
  std::string kind;  // "institutions" or "countries"
  std::vector<NetworkNode> nodes;  // in name order
  std::vector<NetworkEdge> edges;  // by a, then b
  int64_t publications = 0;        // publications counted (with addresses, not left out)
  std::vector<std::string> left_out;  // record keys of the publications above the cap
};

}  // namespace wos

#endif  // WOSDB_APP_NETWORK_MODEL_H_
