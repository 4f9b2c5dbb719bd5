/*
 * Turns an ErrorInfo into the text the user sees. ComposeMessage joins the parts in a fixed order
 * and takes the wording from GenericDescription. Neither keeps state, so the error box and the
 * report on Quit show the same message.
 */
#include "services/error.h"

namespace wos {

// The views point at string literals, so they stay valid for the whole run; a number in a gap,
// such as 9, gets the empty default.
std::string_view GenericDescription(int gencode) {
  switch (gencode) {
    case 0: return "Unknown error";
    case 1: return "Argument error";
    case 2: return "Bound error";
    case 3: return "String overflow";
    case 4: return "Numeric overflow";
    case 5: return "Zero divisor";
    case 6: return "Numeric error";
    case 7: return "Syntax error";
    case 8: return "Operation too complex";
    case 11: return "Memory low";
    case 12: return "Undefined function";
    case 13: return "No exported method";
    case 14: return "Variable does not exist";
    case 15: return "Alias does not exist";
    case 16: return "No exported variable";
    case 17: return "Illegal characters in alias";
    case 18: return "Alias already in use";
    case 20: return "Create error";
    case 21: return "Open error";
    case 22: return "Close error";
    case 23: return "Read error";
    case 24: return "Write error";
    case 25: return "Print error";
    case 30: return "Operation not supported";
    case 31: return "Limit exceeded";
    case 32: return "Corruption detected";
    case 33: return "Data type error";
    case 34: return "Data width error";
    case 35: return "Workarea not in use";
    case 36: return "Workarea not indexed";
    case 37: return "Exclusive required";
    case 38: return "Lock required";
    case 39: return "Write not allowed";
    case 40: return "Append lock failed";
    case 41: return "Lock failure";
    default: return "";
  }
}

std::string ComposeMessage(const ErrorInfo& info) {
  std::string msg = info.warning ? "Warning " : "Error ";
  msg += info.subsystem.empty() ? "???" : info.subsystem;
  msg += info.subcode != 0 ? "/" + std::to_string(info.subcode) : "/???";
  std::string_view description = GenericDescription(info.gencode);
  // Without a description its two leading blanks go too: gencode 9 with "BASE" and subcode 1 gives
  // "Error BASE/1".
  if (!description.empty()) {
    msg += "  ";
    msg += description;
  }
  // A file name wins when the operation is set as well.
  if (!info.filename.empty()) {
    msg += ": " + info.filename;
  } else if (!info.operation.empty()) {
    msg += ": " + info.operation;
  }
  if (info.os_code != 0) {
    // The box breaks its lines at this "\n"; ComposeReport turns it into a blank.
    msg += "\n(DOS Error " + std::to_string(info.os_code) + ")";
  }
  return msg;
}

}  // namespace wos
