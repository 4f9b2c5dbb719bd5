// The error box's layout: where the box and its parts stand on the screen.
// The box is shown and its keys are run by Console::ErrorBox.
#ifndef WOSDB_SERVICES_ERROR_BOX_H_
#define WOSDB_SERVICES_ERROR_BOX_H_

#include <string>
#include <string_view>
#include <vector>

namespace wos {

// Where the error box and its parts stand on a screen of `rows` x `cols`:
// the message broken into lines (at most rows - 4 of them), the frame's
// corners, the inner width and the column of the first choice's leading
// blank.
struct BoxLayout {
  std::vector<std::string> lines;
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  int width = 0;  // inner width W
  int choices_col = 0;
  int choices_width = 0;
};
BoxLayout LayoutErrorBox(std::string_view message, const std::vector<std::string>& choices,
                         int rows, int cols);

}  // namespace wos

#endif  // WOSDB_SERVICES_ERROR_BOX_H_
