#pragma once

class WindowImplBase;

// BOOTSTRAP, to be replaced by the tuning controller: until the controller hands the response
// graph its curves, the demo run shows the curves of all eight outputs of a default profile on
// the main window's "equalizer", with channel 1 current. Nothing else calls it.
// False when the window has no response graph.
bool ShowDefaultProfileCurves(WindowImplBase& window);
