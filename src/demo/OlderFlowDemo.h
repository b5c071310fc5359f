#pragma once

// `kestrane run --older-flow`: the older feature-based flow at work. Nothing
// in the product makes the older flow's feature root, so this demonstration
// does: it plays the maker's older server and client API on 127.0.0.1:4567
// (the bundle's "Server" folder), puts a feature root in a window, shows the
// app-selection screen over it and then goes through the flow as its user
// would, printing the older flow's state as a tree at the points that matter.
// The tabs show the features' own pages, which call the native side through
// the older page bridge and show its answers as lines (their status text).

#include <string>

namespace kestrane::demo {

// Starts the older server and runs the application loop with the older flow
// until the application terminates. Answers the exit status: 1 when the
// server cannot listen.
int runOlderFlow(int argc, char** argv);

// The older flow as it stands: the screens over the root, the tab bar, the
// view history and every cached page controller.
std::string olderFlowTreeText(const std::string& reason);
// The tree on the standard output, written at once.
void printOlderFlowTree(const std::string& reason);

}  // namespace kestrane::demo
