#pragma once
// Where a failure is said: the step that was abandoned and what went wrong. The program's sink
// writes it to stderr and the error log, once for each distinct step and message; it is called
// on the window thread.

#include <functional>
#include <string_view>

namespace pelorin {

using ErrorSink = std::function<void(std::string_view step, std::string_view what)>;

}  // namespace pelorin
