// The collaboration networks built ahead of the network step. Once the
// import has written cs (for an analysis of earlier tables: when the
// counting begins), a thread of its own reads cs in a store of its own,
// names each address's institution as the counting will name it in cs1,
// builds and filters both networks, and then draws the report page's maps,
// while the run goes on with the category profile and the counting. The
// maps, which take the same time at every size of download, are then
// ready by the end of most runs instead of being waited for.
//
// The network step takes the networks when it comes to them: the same
// networks, files and maps as its own pass over cs1 gives. When the thread
// does not start (fewer than three threads, no page to draw for) or gives
// up (an error of its store, a table cs not as the import makes it, the
// sort's temporary files), the step makes its own pass, as before.
#ifndef WOSDB_APP_NETWORKS_AHEAD_H_
#define WOSDB_APP_NETWORKS_AHEAD_H_

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "app/collaboration_map.h"
#include "app/network_model.h"
#include "app/network_step.h"
#include "app/runtime.h"
#include "app/thesaurus.h"

namespace wos {

namespace isi {
class ImportThread;
}

class NetworksAhead {
 public:
  // The run's (rt.networks_ahead) while it lives.
  explicit NetworksAhead(Runtime& rt);
  // Stops the thread at its next check and waits for it.
  ~NetworksAhead();
  NetworksAhead(const NetworksAhead&) = delete;
  NetworksAhead& operator=(const NetworksAhead&) = delete;

  // Starts the thread on the tables as they are now, once per run; a later
  // call does nothing.
  void Start();
  // Waits for the networks; none when the thread did not start or gave up.
  // Once networks are given, maps() holds the maps drawn of them, in their
  // order.
  std::optional<PreparedNetworks> Take();
  std::shared_future<std::vector<CollaborationMap>> maps() const { return maps_; }

 private:
  void Work(WorkAreas& db);
  std::optional<PreparedNetworks> Build(WorkAreas& db);

  Runtime& rt_;
  NetworksAhead* const previous_;
  // What the thread works with, taken from the run when it starts.
  NetworkOptions options_;
  Thesaurus thesaurus_;
  int decimals_ = 0;
  int64_t map_top_ = 0;
  bool tried_ = false;
  std::atomic<bool> stop_{false};
  std::promise<std::optional<PreparedNetworks>> built_;
  std::promise<std::vector<CollaborationMap>> drawn_;
  std::future<std::optional<PreparedNetworks>> networks_;
  std::shared_future<std::vector<CollaborationMap>> maps_;
  std::unique_ptr<isi::ImportThread> thread_;
};

}  // namespace wos

#endif  // WOSDB_APP_NETWORKS_AHEAD_H_
