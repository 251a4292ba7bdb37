#pragma once

#include <string>

namespace platform {

// Where the tool keeps "config.ini" and writes its debug log. The working directory comes first,
// as it always has; the user's own folders (the XDG base directories) take over when the working
// directory cannot hold the files, for example when the tool is started from a read-only folder.
struct UserFolders {
  std::string work;    // the working directory
  std::string config;  // $XDG_CONFIG_HOME/tavrin, else $HOME/.config/tavrin; empty without either
  std::string state;   // $XDG_STATE_HOME/tavrin, else $HOME/.local/state/tavrin; empty without either

  // The folders of this process, from its working directory and its environment.
  static UserFolders FromEnvironment();

  // The folder of config.ini: the one that already holds the file (the working directory first),
  // else the working directory while files can be created there, else the configuration folder.
  std::string ConfigFolder() const;

  // Switches the debug log on when "savelog.ini" is in the working directory or in the
  // configuration folder (where a user puts it whose working directory is read-only). The log,
  // "save.log", goes beside a marker in the working directory, and to the state folder when it
  // cannot be created there or the marker is in the configuration folder.
  // Returns the log's path; empty while the log stays off.
  std::string StartDebugLog() const;
};

// Whether files can be created in dir.
bool IsWritableFolder(const std::string& dir);

// Creates dir and its missing parents, new ones readable by their owner only. True when dir
// exists afterwards.
bool MakeFolders(const std::string& dir);

}  // namespace platform
