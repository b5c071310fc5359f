/*
 * Web view that writes a log line when it is destroyed.
 */
#include "runtime/legacy/DebugWebView.h"

#include "runtime/legacy/StructuredLog.h"

namespace kestrane {

DebugWebView::~DebugWebView() { StructuredLog::info("deallocating DebugWebView"); }

}  // namespace kestrane
