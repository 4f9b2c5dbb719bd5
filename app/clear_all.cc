#include "app/runtime.h"

namespace wos {

void ClearAll(Runtime& rt) {
  rt.db.DBCLOSEALL();
  // No entry format is ever set, and the routines keep their variables as
  // locals, so there is nothing to clear or release here.
  rt.console.READKILL();
  rt.console.GETLIST();
  rt.out.SetAlternate(false);
  rt.out.SetAlternateFile("");
}

void EndRun(Runtime& rt) {
  rt.db.DBCLOSEALL();
  rt.out.CloseAll();
  rt.files.CloseAll();
}

}  // namespace wos
