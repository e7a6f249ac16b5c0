// A build without libedit: a terminal is read as it comes, with the terminal's own line editing.
#include "system/line_editor.h"

namespace quavix::os {

bool StartLineEditor() { return false; }

std::ptrdiff_t ReadEditedLine(char* /*buffer*/, std::size_t /*size*/) { return 0; }

}  // namespace quavix::os
