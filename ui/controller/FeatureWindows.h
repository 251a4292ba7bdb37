#pragma once

#include <QString>
#include <QStringList>
#include <string>

class CControlUI;
class CMenuWnd;

// The windows the tuning controller opens or closes but does not know: the firmware update
// windows, the input mixer, the scene list and the tools. ui/windows implements it and the main
// window hands it to the controller, so the controller never reaches up into the windows room.
// The defaults stand for a tool without those windows: nothing is open, nothing to do.
class FeatureWindows {
 public:
  virtual ~FeatureWindows() = default;

  // Closes the window with result 1 when it is open.
  virtual void CloseUpdateWindow();
  virtual void CloseMixerWindow();

  // A forced update is waiting for the processor to come back after its first image.
  virtual bool IsForceUpdateWindowOpen() const;
  // Lets that window go on with its next step.
  virtual void ContinueForceUpdate();

  // Opens a pop-up menu of the skin at the sender's lower-left corner, closing the one that is
  // open; the window keeps it. Null when it cannot be built.
  virtual CMenuWnd* OpenMenu(const QString& file, CControlUI* sender);
  // Installer mode: the advanced menu offers its tools.
  virtual bool IsInstallerMode() const;
  // The scene list in one of its modes (load, save as, delete), run modally over the main
  // window; returns its result, -1 when there is no such window.
  enum class SceneListMode { kLoad = 0, kSaveAs = 1, kDelete = 2 };
  virtual int OpenSceneList(SceneListMode mode);
  // Runs the forced-update window modally over the main window with the two image files.
  // Returns the modal result (0 without such a window); completed says whether the whole
  // forced update ended.
  virtual int RunForceUpdateWindow(const std::string& mcuPath, const std::string& flashPath, bool& completed);
  // An update window's worker is at work: the device belongs to it until it ends.
  virtual bool IsUpdateRunning() const;
  // What a filter list would change on an output, shown before anything changes: a summary and
  // one line per mapped, clamped or ignored line. Returns 1 when the user applies it, 0 for
  // Cancel (and without such a window); a report that cannot be applied offers only Cancel.
  struct FilterReport {
    QString summary;
    QStringList lines;
    bool canApply = true;
  };
  virtual int ShowFilterReport(const FilterReport& report);
};
