#pragma once

#include <QString>

// Start-up of the skin: the compiled-in resources, overridden by files in overrideFolder (the
// executable's folder + "skin/Tavrin4to8_korv/"). False when the resource index is missing.
bool InitSkinResources(const QString& overrideFolder);

// The override folder beside the running executable.
QString DefaultSkinOverrideFolder();
