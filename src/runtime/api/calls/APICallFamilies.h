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
void registerNavigationBarCalls(APICallTable& table);
void registerModalCalls(APICallTable& table);
void registerWebViewCalls(APICallTable& table);
void registerTabBarCalls(APICallTable& table);
void registerStylingCalls(APICallTable& table);
void registerDrawerCalls(APICallTable& table);
void registerMapViewCalls(APICallTable& table);
void registerPhotoCalls(APICallTable& table);
void registerAudioCalls(APICallTable& table);
void registerScreenCalls(APICallTable& table);
void registerStatusBarCalls(APICallTable& table);
void registerInitialViewCalls(APICallTable& table);
void registerAnimationCalls(APICallTable& table);
void registerCameraCalls(APICallTable& table);

}  // namespace kestrane
