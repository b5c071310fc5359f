#include "runtime/legacy/DebugWebView.h"

namespace kestrane {

DebugWebView::~DebugWebView() = default;

}  // namespace kestrane
