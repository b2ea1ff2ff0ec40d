// The two groups of checks of the kit's Windows platform under Wine.
#pragma once

namespace kyt::wine {

// Windows made through the platform: creation order, a refused creation, other threads'
// posts and sends, coordinates of the hit test, dropped paths, the quit code, a gone window.
void CheckPlatformWindows();

// Pictures decoded by GDI+ and a paint into a DIB: scaling, alpha, fills, text, clips.
void CheckPlatformCanvas();

}  // namespace kyt::wine
