#pragma once

namespace kestrane {

class APICallTable;

// One function per API family, each defined in that family's own file. The
// runtime is a static library, so families are registered by these calls rather
// than by static initialisers that a linker could leave out.
void registerApplicationCalls(APICallTable& table);
void registerLayerCalls(APICallTable& table);
void registerFileCalls(APICallTable& table);
void registerCommonRuntimeCalls(APICallTable& table);

}  // namespace kestrane
