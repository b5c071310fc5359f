#pragma once

// `kestrane run` on a preview edition whose bundle carries a development
// server: the bundle's folder named by the Info.plist key
// "KestraneDevelopmentServer" is served on 127.0.0.1 (any free port), and once
// the start page has loaded the run goes on as its user would: it types the
// server's link into the page's link field and presses Connect. The page
// fetches the application dictionary from the server and hands it to the
// runtime, which starts the application; its pages come from the server.

#include <filesystem>
#include <functional>
#include <optional>

namespace kestrane::demo {

// The Info.plist key naming the bundle's development-server folder.
inline constexpr const char* kDevelopmentServerKey = "KestraneDevelopmentServer";

// The development-server folder of the main bundle: only for a preview
// edition, only a folder inside the bundle; nothing otherwise.
std::optional<std::filesystem::path> developmentServerFolder();

// Serves `folder`, runs the application loop and plays the user on the start
// page; `started` runs once the application's first page has loaded. Answers
// the exit status: 1 when the server cannot listen.
int runPreview(int argc, char** argv, const std::filesystem::path& folder, std::function<void()> started);

}  // namespace kestrane::demo
