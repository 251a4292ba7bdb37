#pragma once

#include <QString>
#include <string>

class EqualizerManager;
class QWidget;
class CUpdateFwWnd;
class CForceUpdateWnd;

// The two firmware update windows, each run modally over parent with the tuning controller (its
// device link, dialogs and whole-device backup). *open names the window while it runs (null
// again afterwards), so the main window can reach it: the processor's return, a disconnect, the
// main window closing.

// The user's update; a non-empty path is put into the file field as if chosen.
int OpenUpdateFwWnd(QWidget* parent, EqualizerManager& eq, const QString& path, CUpdateFwWnd** open);
// The forced update with the two image files; completed says whether it ended whole.
int RunForceUpdateWnd(QWidget* parent, EqualizerManager& eq, const std::string& mcuPath, const std::string& flashPath,
                      bool& completed, CForceUpdateWnd** open);
