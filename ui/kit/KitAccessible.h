#pragma once

// Tells screen readers what the kit's controls are. Qt would announce every button that keeps
// a state as a check box and a drop-down list by its value; the kit's buttons are announced in
// their role (push, toggle, radio, check box) with the state that role has, and a drop-down list
// by its name with its value as the value. Installed once, before the first window is built.
void InstallKitAccessibility();
